/*
 * Adds a common layer, vgcFamily, to several VSTGUI controls and builds the label, button, switch,
 * knob and picture classes on it. Their mouse methods first ask commonMouse, which deals with
 * disabled controls and the right button, and go on only if it returns false. Special gestures
 * reach the listener through the control's value: a right click makes it negative, a double click
 * may add 5 and a file drop adds 7. A control may also own an overlay label, which is drawn after
 * its own picture.
 */
#include "podo/gui/Controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "podo/gui/TextMenu.h"

using namespace VSTGUI;

namespace {


// A rectangle from a corner and a size; a negative size extends the other way.
CRect fromCorner(CCoord x, CCoord y, CCoord w, CCoord h) {
    // Margins wider than a label give a negative width: 8 on each side of a width of 10 leaves -6.
    // Sorting the edges keeps left <= right and top <= bottom.
    return CRect(std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h));
}

}  // namespace

//------------------------------------------------------------------------
template <class Base>
vgcFamily<Base>::~vgcFamily() {
    delete overlay;
}

template <class Base>
void vgcFamily<Base>::makeOverlay(int32_t lines, int32_t width, int32_t lineHeight) {
    // The overlay is centred on the control's right edge and its last line ends at the bottom
    // edge, unless that would start left of or above the control. The rectangle covers one line
    // only, as the label draws further lines below it. For a control 100 by 40 with 2 lines of 60
    // by 12, it is (70, 16) to (130, 28), and line two ends at 40.
    const CRect& r = this->size;
    const CCoord x0 = std::max(r.right - width / 2, r.left);
    const CCoord y0 = std::max(r.bottom - lines * lineHeight, r.top);
    const CRect at(x0 + std::min(0, width), y0 + std::min(0, lineHeight), x0 + std::max(0, width),
                   y0 + std::max(0, lineHeight));
    // The control owns its overlay, so a second call replaces the first label.
    delete overlay;
    overlay = new vgcTextLabel(at, this->tag, lines, kShadowText);
    for (int32_t i = 0; i < std::min(lines, 3); ++i) overlay->setLineColor(vgcColors::kOverlayLine[i], i);
    overlay->setShadowColor(vgcColors::kOverlayShadow);
    // kNumStandardFonts is just past the ids that setFontAndSize accepts, so the font stays as it
    // is and only the size is set.
    overlay->setFontAndSize(kNumStandardFonts, lineHeight);
    overlay->setTransparency(true);
}

// Returns true when the press is dealt with and the caller must stop. A value of -1 in buttons
// means the state has to be read from the context; as buttons is a reference, the caller sees the
// state that was read.
template <class Base>
bool vgcFamily<Base>::commonMouse(CDrawContext* ctx, int32_t& buttons) {
    if (this->value < 0 || !this->mouseEnabled) return true;
    if (buttons == -1) buttons = ctx ? ctx->getMouseButtons() : 0;
    if ((buttons & kRButton) && this->listener) {
        // Maps 0..1 to -1..-2, so that even 0 becomes negative: 0.25 is reported as -1.25, and the
        // same formula turns it back. The value is not restored here, and while it is negative the
        // first test swallows further presses.
        this->value = -1 - this->value;
        this->listener->valueChanged(ctx, this);
        return true;
    }
    return false;
}

// Lets the listener see value + by during the call, then takes it off again. 0.3 raised by 5 is
// seen as 5.3 and returns to 0.3, but if the listener stored 0.8 meanwhile, that is below 5 and
// stays. The listener must not be null.
template <class Base>
void vgcFamily<Base>::reportRaised(CDrawContext* ctx, float by) {
    this->value += by;
    this->listener->valueChanged(ctx, this);
    if (this->value >= by) this->value -= by;
}

// Takes only the first item, and only if it is a file. The listener has to read the path during
// valueChanged, since it is cleared right afterwards. Without a listener the drop is refused.
template <class Base>
bool vgcFamily<Base>::onDrop(CDragContainer* drag, const CPoint&) {
    if (!drag) return false;
    int32_t n = 0, type = CDragContainer::kUnknown;
    void* item = drag->first(n, type);
    if (!item || type != CDragContainer::kFile) return false;
    setDroppedFile(static_cast<const char*>(item));
    bool accepted = false;
    if (this->listener) {
        CDrawContext ctx(this->frame, nullptr);
        reportRaised(&ctx, 7);
        accepted = true;
    }
    // The path lives in the drag, which is gone after this call.
    setDroppedFile(nullptr);
    return accepted;
}

template <class Base>
void vgcFamily<Base>::drawOverlay(CDrawContext* ctx) {
    if (overlay) overlay->draw(ctx);
}

// The template's bodies are in this source file, so each base class used elsewhere needs its line
// here or the program will not link.
template class vgcFamily<CTextLabel>;
template class vgcFamily<CControl>;
template class vgcFamily<COnOffButton>;
template class vgcFamily<CKickButton>;
template class vgcFamily<CMovieBitmap>;
template class vgcFamily<CAnimKnob>;
template class vgcFamily<CTextEdit>;
template class vgcFamily<COptionMenu>;

//------------------------------------------------------------------------
vgcTextLabel::vgcTextLabel(const CRect& r, int32_t t, int32_t lines, int32_t s)
    : vgcFamily<CTextLabel>(r, nullptr, nullptr, s) {
    tag = t;
    setMouseEnabled(false);
    // The arrays for text, capacity and colour are used for three lines at most.
    lineCount = std::clamp(lines, 0, 3);
    setBackColor(vgcColors::kBackground);
    setHoriAlign(kCenterText);
    setFont(kVgcDefaultFont);
}

vgcTextLabel::~vgcTextLabel() {
    for (char* t : lineText) delete[] t;
}

// Gives an empty string, never null, for a line that is out of range or has no text.
const char* vgcTextLabel::getLineText(int32_t line) const {
    return line >= 0 && line < lineCount && lineText[line] ? lineText[line] : "";
}

uint32_t vgcTextLabel::getLineCapacity(int32_t line) const {
    return line >= 0 && line < 3 ? lineCapacity[line] : 0;
}

// Colours are kept for all three lines whatever the line count, so they can be set ahead and
// outlast a lower count.
CColor vgcTextLabel::getLineColor(int32_t line) const {
    return line >= 0 && line < 3 ? lineColor[line] : CColor{};
}

// An id or size out of range leaves that setting unchanged, so a caller can set one without the
// other.
void vgcTextLabel::setFontAndSize(int32_t id, int32_t s) {
    if (id >= 0 && id < kNumStandardFonts && id != fontId) {
        fontId = id;
        setDirty();
    }
    if (s >= 0) fontSize = s;
}

void vgcTextLabel::setLineColor(CColor c, int32_t line) {
    if (line < 0 || line >= 3 || lineColor[line] == c) return;
    lineColor[line] = c;
    setDirty();
}

// The buffer only grows: "12345" takes 6 bytes, and a later "ab" reuses them. Null empties the
// line but keeps its buffer. The text must not come from the same line's buffer, because it is
// copied with memcpy.
void vgcTextLabel::setLineText(const char* t, int32_t line) {
    if (line < 0 || line >= lineCount) return;
    if (t) {
        const std::size_t n = std::strlen(t);
        if (lineCapacity[line] < n + 1) {
            delete[] lineText[line];
            lineText[line] = new char[n + 1];
            lineCapacity[line] = uint32_t(n + 1);
        }
        std::memcpy(lineText[line], t, n + 1);
    } else if (lineText[line]) {
        lineText[line][0] = 0;
    }
    setDirty();
}

void vgcTextLabel::setLineNumber(int32_t number, int32_t line) {
    if (line < 0 || line >= lineCount) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    setLineText(text, line);
}

void vgcTextLabel::clearLines() {
    for (int32_t i = 0; i < 3; ++i) setLineText(nullptr, i);
}

// Lowering the count frees the dropped lines. Pointer and capacity must be reset together, or a
// later setLineText would take the old capacity as still usable. Lines added again start empty.
void vgcTextLabel::setLineCount(int32_t n) {
    n = std::clamp(n, 0, 3);
    for (int32_t i = n; i < lineCount; ++i) {
        delete[] lineText[i];
        lineText[i] = nullptr;
        lineCapacity[i] = 0;
    }
    lineCount = n;
}

void vgcTextLabel::draw(CDrawContext* ctx) {
    ctx->setFont(fontId, fontSize, txtFace);
    const CCoord w = size.width(), h = size.height();
    // size is the cell of one line, and line i lies i heights further down. All cells are painted
    // before any text, so that a cell does not cover an outline or shifted text reaching in from
    // its neighbour.
    for (int32_t i = 0; i < lineCount; ++i) {
        const CRect cell = fromCorner(size.left + margins.left, size.top + margins.top + i * h,
                                      w - margins.left - margins.right, h - margins.top - margins.bottom);
        if (background) {
            background->draw(ctx, cell, CPoint());
        } else if (!transparent) {
            ctx->setFillColor(backColor);
            ctx->fillRect(cell);
        }
    }
    for (int32_t i = 0; i < lineCount; ++i) {
        if (!lineText[i] || !*lineText[i]) continue;
        CRect r = fromCorner(size.left + margins.left, size.top + margins.top + i * h,
                             w - margins.left - margins.right, h - margins.top - margins.bottom);
        r.offset(textOffset.h, textOffset.v);
        if (style & kShadowText) {
            // An outline: one pixel out on each side.
            static const CPoint around[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            // The outline is the same text drawn four times in the shadow colour; the real text
            // has to come last to lie on top.
            ctx->setFontColor(shadowColor);
            for (const CPoint& d : around) {
                CRect s = r;
                s.offset(d.h, d.v);
                ctx->drawString(lineText[i], s, false, horiAlign);
            }
        }
        ctx->setFontColor(lineColor[i]);
        ctx->drawString(lineText[i], r, false, horiAlign);
    }
    drawOverlay(ctx);
    setDirty(false);
}

// A double click raises the value by 5 before the report if the style asks for it. Unlike
// reportRaised, nothing here takes the 5 off afterwards.
void vgcTextLabel::mouse(CDrawContext* ctx, CPoint&, int32_t buttons) {
    if (commonMouse(ctx, buttons) || !(buttons & kLButton)) return;
    if ((style & kDoubleClickStyle) && (buttons & kDoubleClick)) setValue(value + 5);
    if (listener) listener->valueChanged(ctx, this);
}

//------------------------------------------------------------------------
vgcControl::vgcControl(const CRect& r, CControlListener* l, int32_t t) : vgcFamily<CControl>(r, l, t) {}

void vgcControl::draw(CDrawContext*) {
    setDirty(false);
}

void vgcControl::mouse(CDrawContext* ctx, CPoint&, int32_t buttons) {
    if (commonMouse(ctx, buttons)) return;
    if (listener) listener->valueChanged(ctx, this);
}

// The names are a fixed list and the base class is not asked, so a further base name has to be
// added here.
bool vgcControl::isTypeOf(const char* name) const {
    return std::strcmp(name, "vgcControl") == 0 || std::strcmp(name, "CControl") == 0 ||
           std::strcmp(name, "CView") == 0;
}

vgcArea::vgcArea(const CRect& r, CControlListener* l, int32_t t) : vgcControl(r, l, t) {
    setTransparency(true);
}

// A bitmap wins over the fill colour. The constructor makes the area transparent, so without a
// bitmap it paints nothing until transparency is turned off.
void vgcArea::draw(CDrawContext* ctx) {
    if (background) {
        drawBackground(ctx, size, CPoint());
    } else if (!transparent) {
        ctx->setFillColor(fillColor);
        ctx->fillRect(size);
    }
    setDirty(false);
}

//------------------------------------------------------------------------
vgcOnOffButton::vgcOnOffButton(const CRect& r, CControlListener* l, int32_t t, CBitmap* b)
    : vgcFamily<COnOffButton>(r, l, t, b, 0) {}

void vgcOnOffButton::draw(CDrawContext* ctx) {
    COnOffButton::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

void vgcOnOffButton::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    if (commonMouse(ctx, buttons)) return;
    COnOffButton::mouse(ctx, where, buttons);
}

//------------------------------------------------------------------------
bool vgcOnOffSwitch::isFlagSet(int32_t bit) const {
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    return bit >= 0 && bit < 32 && (flags >> bit) & 1u;
}

void vgcOnOffSwitch::setFlag(int32_t bit, bool on) {
    if (bit < 0 || bit >= 32) return;
    if (on)
        flags |= 1u << bit;
    else
        flags &= ~(1u << bit);
    setDirty();
}

// Without flags the value picks one of four frames: 0 is off, 0.33 gives 1 (pressed while off),
// 0.66 gives 2 (pressed while on) and 1 gives 3 (on). A set flag overrides this and the highest
// one wins: bit 0 shows frame 4, bit 2 frame 6.
int32_t vgcOnOffSwitch::frameIndex() const {
    const float v = std::clamp(value, vmin, vmax);
    int32_t index = int32_t(v * 3.33333f);
    for (int32_t i = std::min(flagCount, 32) - 1; i >= 0; --i)
        if (isFlagSet(i)) {
            index = i + 4;
            break;
        }
    return std::clamp(index, 0, flagCount + 3);
}

void vgcOnOffSwitch::draw(CDrawContext* ctx) {
    bounceValue();
    if (background) {
        // The bitmap stacks the four value frames and one for each flag, all of equal height.
        const int32_t h = background->getHeight() / (flagCount + 4);
        drawBackground(ctx, size, CPoint(0, h * frameIndex()));
    }
    drawOverlay(ctx);
    setDirty(false);
}

void vgcOnOffSwitch::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    if (commonMouse(ctx, buttons) || !(buttons & kLButton)) return;
    // old is what a press that ends outside goes back to; press is the in-between value whose
    // frame shows the switch held down.
    const float old = value;
    const float press = old < 0.5f ? 0.33f : 0.66f;
    // Must be matched by one endEdit, which both the release and the cancel handler below call.
    beginEdit();
    // Pressed while the mouse is over the switch, until the buttons change;
    // where they change decides.
    followMouse(
        this, ctx, where, buttons,
        [this, old, press](CDrawContext*, const CPoint& p, int32_t) {
            const float v = size.pointOnOrInside(p) ? press : old;
            if (v != value) {
                value = v;
                setDirty();
            }
        },
        [this, old, press, framed = ctx && ctx->getFrame()](CDrawContext* c, const CPoint& p, int32_t) {
            // Only a release over the switch toggles it and tells the listener: from 0, press is
            // 0.33 and the result 1. A release elsewhere, or a press that came without a frame,
            // puts the old value back unreported.
            if (framed && size.pointOnOrInside(p)) {
                value = press < 0.5f ? 1.0f : 0.0f;
                if (listener) listener->valueChanged(c, this);
            } else {
                value = old;
            }
            setDirty();
            endEdit();
        },
        [this, old] {
            value = old;
            setDirty();
            endEdit();
        });
}

//------------------------------------------------------------------------
vgcKickButton::vgcKickButton(const CRect& r, CControlListener* l, int32_t t, int32_t h, CBitmap* b,
                             const CPoint& o)
    : vgcFamily<CKickButton>(r, l, t, h, b, o) {}

void vgcKickButton::draw(CDrawContext* ctx) {
    CKickButton::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

void vgcKickButton::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    if (commonMouse(ctx, buttons)) return;
    CKickButton::mouse(ctx, where, buttons);
}

//------------------------------------------------------------------------
vgcMovieBitmap::vgcMovieBitmap(const CRect& r, CControlListener* l, int32_t t, int32_t n, int32_t h,
                               CBitmap* b, const CPoint& o)
    : vgcFamily<CMovieBitmap>(r, l, t, n, h, b, o) {}

void vgcMovieBitmap::draw(CDrawContext* ctx) {
    // After a right click the value is negative and picks no frame, so only the overlay is drawn.
    if (value >= 0) CMovieBitmap::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

void vgcMovieBitmap::mouse(CDrawContext* ctx, CPoint&, int32_t buttons) {
    if (commonMouse(ctx, buttons)) return;
    if (listener) listener->valueChanged(ctx, this);
}

//------------------------------------------------------------------------
vgcAnimKnob::vgcAnimKnob(const CRect& r, CControlListener* l, int32_t t, CBitmap* b)
    : vgcFamily<CAnimKnob>(r, l, t, kFrames, b ? b->getHeight() / kFrames : 0, b) {
    setZoomFactor(15);
    setTransparency(true);
}

void vgcAnimKnob::draw(CDrawContext* ctx) {
    CAnimKnob::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

void vgcAnimKnob::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    if (commonMouse(ctx, buttons)) return;
    // A double click is reported once with 5 added and does not reach the knob's own handling;
    // without a listener it is treated like any other press.
    if ((buttons & kLButton) && (buttons & kDoubleClick) && listener) {
        reportRaised(ctx, 5);
        return;
    }
    CAnimKnob::mouse(ctx, where, buttons);
}
