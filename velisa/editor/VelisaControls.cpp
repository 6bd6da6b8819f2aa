/*
 * Draws the editor's labels, switches, drop lists, buttons, text fields and knobs and turns mouse
 * input into values for their listeners. The variants with an overlay create it in their
 * constructor, draw their base class first, then the overlay's lines on top, and clear the dirty
 * flag last. A right click on a label, switch, button or knob sends the value v as -1 - v, so a
 * value from 0 to 1 arrives negative and the listener can tell it from an ordinary change. Margins
 * are shared by the background and the text, but each uses them differently.
 */
#include "velisa/editor/VelisaControls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace VSTGUI;

namespace {

// A rectangle from a corner and a size; a negative size extends the other way.
CRect fromCorner(CCoord x, CCoord y, CCoord w, CCoord h) {
    // An x of 10 with a width of -4 gives left 6 and right 10, so margins larger than the control
    // still make an ordered rectangle.
    return CRect(std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h));
}

// -1 means that the caller gave no buttons. It has every bit set and would pass as a right click
// if it were tested directly, so each mouse method resolves it first. Without a context no button
// counts as pressed.
int32_t buttonsNow(CDrawContext* ctx, int32_t buttons) {
    return buttons == -1 ? (ctx ? ctx->getMouseButtons() : 0) : buttons;
}

}  // namespace

//------------------------------------------------------------------------
vgcLabel::vgcLabel(const CRect& r, CControlListener* l, int32_t t, CBitmap* b, const char* s)
    : CParamDisplay(r, b, 0) {
    listener = l;
    tag = t;
    // A label reacts to the mouse if it has someone to tell and a tag to be known by; otherwise it
    // is plain text.
    setMouseEnabled(l && t >= 0);
    setHoriAlign(kCenterText);
    setFont(kVgcFont);
    setFontColor(vgcColors::kText);
    setBackColor(vgcColors::kBackground);
    ::VSTGUI::copyText(text, sizeof text, s);
}

vgcLabel::~vgcLabel() = default;

// Takes no size: the destination must have room for the whole text and its terminator.
void vgcLabel::copyText(char* destination) const {
    if (destination) std::memcpy(destination, text, std::strlen(text) + 1);
}

void vgcLabel::setNumber(int32_t n) {
    // Enough for the longest 32-bit number, -2147483648, with its terminator.
    char s[16];
    std::snprintf(s, sizeof s, "%d", n);
    setText(s);
}

void vgcLabel::setText(const char* t) {
    ::VSTGUI::copyText(text, sizeof text, t);
    setDirty();
}

void vgcLabel::setMargins(const CRect& m) {
    margins = m;
}

void vgcLabel::clearMargins() {
    margins = CRect();
}

void vgcLabel::useAllMargins(bool on) {
    allMargins = on;
}

// The right and bottom margins shorten the background, while left and top move the text. With a
// width of 100, left 10 and right 20, the background is 80 wide and the text runs from 10 to 100,
// or to 80 when all margins are used.
void vgcLabel::draw(CDrawContext* ctx) {
    const CCoord w = size.width(), h = size.height();
    const CRect back = fromCorner(size.left, size.top, w - margins.right, h - margins.bottom);
    if (background) {
        background->draw(ctx, back, CPoint());
    } else if (!transparent) {
        ctx->setFillColor(backColor);
        ctx->fillRect(back);
    }
    const CRect textRect =
        allMargins
            ? fromCorner(size.left + margins.left, size.top + margins.top, w - margins.left - margins.right,
                         h - margins.top - margins.bottom)
            : fromCorner(size.left + margins.left, size.top + margins.top, w - margins.left, h - margins.top);
    ctx->setFont(fontId, 0, txtFace);
    ctx->setFontColor(fontColor);
    ctx->drawString(text, textRect, false, horiAlign);
    setDirty(false);
}

void vgcLabel::mouse(CDrawContext* ctx, CPoint&, int32_t buttons) {
    if (!mouseEnabled || tag < 0 || !listener) return;
    buttons = buttonsNow(ctx, buttons);
    if (buttons & kRButton) {
        // Applying the same formula again gives the old value back: 0 is sent as -1, and -1 - (-1)
        // is 0.
        value = -1 - value;
        listener->valueChanged(ctx, this);
    } else if (buttons & kLButton) {
        // The listener gets 1 for a double click, if the style asks for it, and 0 for a single
        // one. The value returns to 0 afterwards, so a click leaves no state behind.
        value = (style & kDoubleClickStyle) && (buttons & kDoubleClick) ? 1.0f : 0.0f;
        listener->valueChanged(ctx, this);
        value = 0;
    }
}

//------------------------------------------------------------------------
vgcOverlayLabel::vgcOverlayLabel(CView* o, const CRect& r, int32_t lines)
    : vgcLabel(r, nullptr, -1, nullptr, nullptr), owner(o), lineCount(std::clamp(lines, 0, kMaxLines)) {
    // The base was built without a listener and with tag -1, so the overlay takes no mouse input
    // of its own.
    setShadowColor(vgcColors::kShadow);
    setTxtFace(kNormalFace);
}

// Gives an empty string for a line out of range, so the result can be used without a null test.
const char* vgcOverlayLabel::getLineText(int32_t line) const {
    return line >= 0 && line < lineCount ? lineText[line] : "";
}

CColor vgcOverlayLabel::getLineColor(int32_t line) const {
    return line >= 0 && line < kMaxLines ? lineColor[line] : CColor{};
}

// Does not mark anything dirty; the new text appears when the owning control is next drawn.
void vgcOverlayLabel::setLineText(int32_t line, const char* t) {
    if (line < 0 || line >= lineCount) return;
    ::VSTGUI::copyText(lineText[line], sizeof lineText[line], t);
}

void vgcOverlayLabel::clearLines() {
    for (auto& l : lineText) l[0] = 0;
}

void vgcOverlayLabel::setFontAndSize(int32_t id, int32_t s) {
    fontId = id;
    fontSize = s;
}

void vgcOverlayLabel::setLineColor(int32_t line, CColor c) {
    if (line >= 0 && line < lineCount) lineColor[line] = c;
}

void vgcOverlayLabel::draw(CDrawContext* ctx) {
    ctx->setFont(fontId, fontSize, txtFace);
    ctx->setFontColor(shadowColor);
    auto cell = [&](int32_t i) {
        return fromCorner(size.left + margins.left, size.top + margins.top - i * lineHeight,
                          cellWidth - margins.right, lineHeight - margins.bottom);
    };
    // An outline one pixel out on each side, under every line.
    static const CPoint around[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (int32_t i = 0; i < lineCount; ++i) {
        if (!lineText[i][0]) continue;
        for (const CPoint& d : around) {
            CRect r = cell(i);
            r.offset(d.h, d.v);
            ctx->drawString(lineText[i], r, false, horiAlign);
        }
    }
    for (int32_t i = 0; i < lineCount; ++i) {
        if (!lineText[i][0]) continue;
        ctx->setFontColor(lineColor[i]);
        ctx->drawString(lineText[i], cell(i), false, horiAlign);
    }
    setDirty(false);
}

// dx and dy are counted from the right and bottom edges. For a control of 40 by 20 with 15 and 3
// the margins are 25 and 17, so the lowest line starts 15 pixels before the right edge and 3 above
// the bottom.
void vgcOverlayOwner::makeOverlay(CView* owner, int32_t lines, int32_t dx, int32_t dy) {
    const CRect& r = owner->getViewSize();
    overlay = std::make_unique<vgcOverlayLabel>(owner, r, lines);
    overlay->setMargins(CRect(r.width() - dx, r.height() - dy, 0, 0));
}

vgcLabelOv::vgcLabelOv(const CRect& r, CControlListener* l, int32_t t, CBitmap* b, const char* s,
                       int32_t lines)
    : vgcLabel(r, l, t, b, s) {
    makeOverlay(this, lines, 15, 3);
}

vgcLabelOv::~vgcLabelOv() = default;

// The base has to draw first, or its background would cover the overlay's lines.
void vgcLabelOv::draw(CDrawContext* ctx) {
    vgcLabel::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

//------------------------------------------------------------------------
vgcSwitch::vgcSwitch(const CRect& r, CControlListener* l, int32_t t, CBitmap* b)
    : CControl(r, l, t, b), frameHeight(b ? b->getHeight() / 4 : 0) {
    setMouseEnabled(true);
}

void vgcSwitch::draw(CDrawContext* ctx) {
    bounceValue();
    // A bitmap of fewer than four rows has no frames to show.
    if (background && frameHeight > 0) {
        // The bitmap holds four frames: off, off pressed, on pressed, on. The values 0, 0.33, 0.67
        // and 1 times 3.33333 are cut to 0, 1, 2 and 3.
        const int32_t index = std::clamp(int32_t(value * 3.33333f), 0, 3);
        const CPoint src(0, index * frameHeight);
        if (transparent)
            background->drawTransparent(ctx, size, src);
        else
            background->draw(ctx, size, src);
    }
    setDirty(false);
}

void vgcSwitch::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    if (!mouseEnabled) return;
    buttons = buttonsNow(ctx, buttons);
    if (buttons & kRButton) {
        if (listener) {
            value = -1 - value;
            listener->valueChanged(ctx, this);
        }
        return;
    }
    if (!(buttons & kLButton)) return;
    const float rest = value < 0.5f ? 0.0f : 1.0f;
    // The pressed value stays on its own side of 0.5, so at release it still tells which state the
    // switch came from: 0 goes to 0.33 and then to 1, and 1 goes to 0.67 and then to 0.
    const float press = value < 0.5f ? 0.33f : 0.67f;
    // Each way the press can finish, by release or by cancel, calls endEdit once to match this.
    beginEdit();
    // Pressed while the mouse is over it; where the buttons change decides.
    followMouse(
        this, ctx, where, buttons,
        [this, rest, press](CDrawContext*, const CPoint& p, int32_t) {
            value = size.pointOnOrInside(p) ? press : rest;
            setDirty();
        },
        [this, rest, press](CDrawContext* c, const CPoint& p, int32_t) {
            if (size.pointOnOrInside(p)) {
                value = press < 0.5f ? 1.0f : 0.0f;
                if (listener) listener->valueChanged(c, this);
            } else {
                // Released outside, the switch goes back to its old state and the listener hears
                // nothing.
                value = rest;
            }
            setDirty();
            endEdit();
        },
        [this, rest] {
            value = rest;
            setDirty();
            endEdit();
        });
}

vgcSwitchOv::vgcSwitchOv(const CRect& r, CControlListener* l, int32_t t, CBitmap* b, int32_t lines)
    : vgcSwitch(r, l, t, b) {
    makeOverlay(this, lines, 17, 3);
}

vgcSwitchOv::~vgcSwitchOv() = default;

void vgcSwitchOv::draw(CDrawContext* ctx) {
    vgcSwitch::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

//------------------------------------------------------------------------
vgcDropList::vgcDropList(const CRect& r, CControlListener* l, int32_t t, CBitmap* b)
    : COptionMenu(r, l, t, b, nullptr, kCheckStyle) {
    setHoriAlign(kCenterText);
    setFont(kVgcFont);
    setFontColor(vgcColors::kText);
    setBackColor(vgcColors::kBackground);
}

vgcDropList::~vgcDropList() = default;

// Uses the same margin rules as vgcLabel::draw, so a change there belongs here too. With no
// entries or no current one, the background is drawn alone.
void vgcDropList::draw(CDrawContext* ctx) {
    const CCoord w = size.width(), h = size.height();
    const CRect back = fromCorner(size.left, size.top, w - margins.right, h - margins.bottom);
    if (background) {
        background->draw(ctx, back, CPoint());
    } else if (!transparent) {
        ctx->setFillColor(backColor);
        ctx->fillRect(back);
    }
    const int32_t at = getCurrent();
    if (at >= 0 && getNbEntries() > 0) {
        const CRect textRect =
            allMargins ? fromCorner(size.left + margins.left, size.top + margins.top,
                                    w - margins.left - margins.right, h - margins.top - margins.bottom)
                       : fromCorner(size.left + margins.left, size.top + margins.top, w - margins.left,
                                    h - margins.top);
        ctx->setFont(fontId, 0, txtFace);
        ctx->setFontColor(fontColor);
        const char* entry = getEntry(at);
        ctx->drawString(entry ? entry : "", textRect, false, horiAlign);
    }
    setDirty(false);
}

vgcDropListOv::vgcDropListOv(const CRect& r, CControlListener* l, int32_t t, CBitmap* b, int32_t lines)
    : vgcDropList(r, l, t, b) {
    makeOverlay(this, lines, 15, 3);
}

vgcDropListOv::~vgcDropListOv() = default;

void vgcDropListOv::draw(CDrawContext* ctx) {
    vgcDropList::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

//------------------------------------------------------------------------
bool vgcReportRightClick(CControl& c, CDrawContext* ctx, int32_t buttons) {
    // True means that the click is used up and the caller must not pass it to its base class. A
    // disabled control or one without a listener gives false, and its base class then handles the
    // click. A value of 0.25 is sent as -1.25.
    if (!(buttons & kRButton) || !c.getMouseEnabled() || !c.getListener()) return false;
    c.setValue(-1 - c.getValue());
    c.getListener()->valueChanged(ctx, &c);
    return true;
}

void vgcPushButtonOv::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    buttons = buttonsNow(ctx, buttons);
    if (!vgcReportRightClick(*this, ctx, buttons)) CKickButton::mouse(ctx, where, buttons);
}

void vgcToggleButton::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    buttons = buttonsNow(ctx, buttons);
    if (!vgcReportRightClick(*this, ctx, buttons)) COnOffButton::mouse(ctx, where, buttons);
}

void vgcToggleButtonOv::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    buttons = buttonsNow(ctx, buttons);
    if (!vgcReportRightClick(*this, ctx, buttons)) COnOffButton::mouse(ctx, where, buttons);
}

void vgcKnobOv::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    buttons = buttonsNow(ctx, buttons);
    if (!vgcReportRightClick(*this, ctx, buttons)) CAnimKnob::mouse(ctx, where, buttons);
}

//------------------------------------------------------------------------
vgcPushButtonOv::vgcPushButtonOv(const CRect& r, CControlListener* l, int32_t t, CBitmap* b, int32_t lines)
    : CKickButton(r, l, t, b ? b->getHeight() / 2 : 0, b, CPoint()) {
    makeOverlay(this, lines, 17, 3);
}

vgcPushButtonOv::~vgcPushButtonOv() = default;

void vgcPushButtonOv::draw(CDrawContext* ctx) {
    // The bitmap is two images high, so without a bitmap, or with one a single row high, the image
    // height is 0 and the overlay is drawn alone.
    if (heightOfOneImage > 0) CKickButton::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

vgcToggleButtonOv::vgcToggleButtonOv(const CRect& r, CControlListener* l, int32_t t, CBitmap* b,
                                     int32_t lines)
    : COnOffButton(r, l, t, b, 0) {
    makeOverlay(this, lines, 17, 3);
}

vgcToggleButtonOv::~vgcToggleButtonOv() = default;

void vgcToggleButtonOv::draw(CDrawContext* ctx) {
    // Half of a bitmap with fewer than two rows is an image of height 0, so the base is skipped.
    // Without a bitmap it is still called.
    if (!background || background->getHeight() >= 2) COnOffButton::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

vgcTextFieldOv::vgcTextFieldOv(const CRect& r, CControlListener* l, int32_t t, const char* s, CBitmap* b,
                               int32_t lines)
    : CTextEdit(r, l, t, s, b, 0) {
    setFont(kVgcFont);
    setFontColor(vgcColors::kText);
    setBackColor(vgcColors::kField);
    setHoriAlign(kRightText);
    makeOverlay(this, lines, 15, 3);
}

vgcTextFieldOv::~vgcTextFieldOv() = default;

void vgcTextFieldOv::draw(CDrawContext* ctx) {
    CTextEdit::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

vgcKnobOv::vgcKnobOv(const CRect& r, CControlListener* l, int32_t t, int32_t frames, CBitmap* b,
                     int32_t lines)
    : CAnimKnob(r, l, t, frames, b && frames > 0 ? b->getHeight() / frames : 0, b, CPoint()),
      framesValid(frames > 0 && heightOfOneImage > 0) {
    setTransparency(true);
    makeOverlay(this, lines, 7, 7);
}

vgcKnobOv::~vgcKnobOv() = default;

// A strip 640 high with 64 frames has images of 10 rows, while one 40 high gives 40 / 64 = 0 and
// makes framesValid false. The overlay is drawn in both cases.
void vgcKnobOv::draw(CDrawContext* ctx) {
    // No frames (a count of 0, or a strip shorter than its count): nothing to show.
    if (framesValid) CAnimKnob::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}
