/*
 * Implements the controls of a plug-in editor: buttons, film-strip displays, knobs, text fields,
 * menus, meters and sliders. The interactive ones turn mouse or key input into a new value,
 * bracket it with beginEdit and endEdit for the host, and tell the listener through changed.
 * Drawing is separate: a control counts as dirty when it was marked so or when its value differs
 * from the one last drawn, and draw ends by clearing that state. Drags run through followMouse,
 * which is given callbacks for movement and for the end of the drag. Bitmaps and sub menus are
 * shared by reference count, so a remember in a constructor or setter has its forget in the
 * destructor or on replacement.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sys/vstgui/MenuPopup.h"
#include "sys/vstgui/VstGui.h"
#include "sys/vstsdk/AEffGUIEditor.h"

namespace VSTGUI {

namespace {


// An exact, case-sensitive comparison. The isTypeOf methods test their own class name with it and
// then ask their base class, so a slider answers yes to "CSlider", "CControl" and whatever CView
// accepts.
bool named(const char* name, const char* mine) {
    return std::strcmp(name, mine) == 0;
}

// The first byte carries the length mark and the top bits, the following ones six bits each under
// 0x80. For 0xE9 the two-byte case applies: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& s, uint32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// -1 means that the caller did not pass the button state, so the context is asked. Without a
// context the result is 0, and the mouse handlers then return because no button is down.
int32_t currentButtons(CDrawContext* ctx, int32_t buttons) {
    return buttons == -1 ? (ctx ? ctx->getMouseButtons() : 0) : buttons;
}

}  // namespace

//------------------------------------------------------------------------
CControl::CControl(const CRect& r, CControlListener* l, int32_t t, CBitmap* b)
    : CView(r), listener(l), tag(t) {
    setBackground(b);
}

CControl::~CControl() {
    if (background) background->forget();
}

void CControl::setBackground(CBitmap* b) {
    // The new bitmap is remembered before the old one is forgotten. If both are the same object
    // and this control holds the last reference, the other order would destroy it before use.
    if (b) b->remember();
    if (background) background->forget();
    background = b;
    setDirty();
}

// The upper limit is applied first, so the lower one wins if the two are ever crossed.
void CControl::bounceValue() {
    if (value > vmax) value = vmax;
    if (value < vmin) value = vmin;
}

bool CControl::isDirty() const {
    // The comparison lets code assign value directly and still get a redraw, which the mouse
    // handlers here rely on.
    return dirty || value != drawnValue;
}

void CControl::setDirty(bool d) {
    dirty = d;
    // Marking dirty stores a number far outside normal ranges as the drawn value, so isDirty stays
    // true whatever value becomes. Clearing stores the present value, which is why draw methods
    // clear last, after bounceValue may have changed it.
    drawnValue = d ? -1e30f : value;
}

bool CControl::isTypeOf(const char* name) const {
    return named(name, "CControl") || CView::isTypeOf(name);
}

// Sent with the control's tag, and without effect while the control has no frame or the frame no
// editor. Each beginEdit needs its endEdit on every way out of a gesture.
void CControl::beginEdit() {
    if (frame && frame->getEditor()) frame->getEditor()->beginEdit(tag);
}

void CControl::endEdit() {
    if (frame && frame->getEditor()) frame->getEditor()->endEdit(tag);
}

// ctx may be null: CTextEdit::close passes nullptr. A listener that draws must be ready for that.
void CControl::changed(CDrawContext* ctx) {
    if (listener) listener->valueChanged(ctx, this);
}

bool CControl::onWheel(CDrawContext* ctx, const CPoint&, float distance) {
    if (!mouseEnabled) return false;
    const float old = value;
    value += distance * wheelInc;
    bounceValue();
    // Compared after limiting, so turning the wheel further at the end of the range sends nothing.
    // With value 0.95, a step of 0.1 and a maximum of 1, the first notch gives 1 and reports it,
    // the next one reports nothing. The event still counts as handled.
    if (value != old) {
        beginEdit();
        changed(ctx);
        endEdit();
    }
    return true;
}

bool CControl::checkDefaultValue(CDrawContext* ctx, int32_t buttons) {
    // Control and the left button: back to the default value.
    if ((buttons & (kLButton | kControl)) != (kLButton | kControl)) return false;
    const float old = value;
    value = defaultValue;
    // True is returned even if the value was the default already: the click has been used up, and
    // the caller must not start a drag with it. The edit bracket is complete in here, so callers
    // test this before their own beginEdit.
    if (value != old) {
        beginEdit();
        changed(ctx);
        endEdit();
    }
    return true;
}

void CControl::drawBackground(CDrawContext* ctx, const CRect& dest, const CPoint& src) {
    if (!background) return;
    if (transparent)
        background->drawTransparent(ctx, dest, src);
    else
        background->draw(ctx, dest, src);
}

//------------------------------------------------------------------------
COnOffButton::COnOffButton(const CRect& r, CControlListener* l, int32_t t, CBitmap* b, int32_t s)
    : CControl(r, l, t, b), style(s) {}

bool COnOffButton::isTypeOf(const char* name) const {
    return named(name, "COnOffButton") || CControl::isTypeOf(name);
}

void COnOffButton::draw(CDrawContext* ctx) {
    bounceValue();
    // The bitmap holds two images, one above the other. With a height of 40 the off image starts
    // at 0 and the on image at 20.
    const int32_t h = background ? background->getHeight() / 2 : 0;
    drawBackground(ctx, size, CPoint(0, value > 0.5f ? h : 0));
    setDirty(false);
}

void COnOffButton::mouse(CDrawContext* ctx, CPoint&, int32_t buttons) {
    buttons = currentButtons(ctx, buttons);
    if (!mouseEnabled || !(buttons & kLButton)) return;
    // Uses the same 0.5 threshold as draw, so a click always leaves the state that is shown.
    value = value > 0.5f ? vmin : vmax;
    beginEdit();
    // The two orders differ if the listener draws the control itself, which clears the dirty
    // state. With kPostListenerUpdate the control is marked again afterwards and gets drawn once
    // more; otherwise the listener's drawing is enough.
    if (style & kPostListenerUpdate) {
        changed(ctx);
        setDirty();
    } else {
        setDirty();
        changed(ctx);
    }
    endEdit();
}

//------------------------------------------------------------------------
CKickButton::CKickButton(const CRect& r, CControlListener* l, int32_t t, int32_t h, CBitmap* b,
                         const CPoint& o)
    : CControl(r, l, t, b), offset(o), heightOfOneImage(h) {}

bool CKickButton::isTypeOf(const char* name) const {
    return named(name, "CKickButton") || CControl::isTypeOf(name);
}

void CKickButton::draw(CDrawContext* ctx) {
    bounceValue();
    // The source point starts at offset and moves down by one image while pressed, so the bitmap
    // may have other content above or beside the button's two images.
    drawBackground(ctx, size, CPoint(offset.h, offset.v + (value > 0.5f ? heightOfOneImage : 0)));
    setDirty(false);
}

void CKickButton::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    buttons = currentButtons(ctx, buttons);
    if (!mouseEnabled || !(buttons & kLButton)) return;
    // Copied into the callbacks below, so one press uses the same two values from start to end.
    const float rest = vmin, press = vmax;
    beginEdit();
    value = size.pointOnOrInside(where) ? press : rest;
    changed(ctx);
    followMouse(
        this, ctx, where, buttons,
        [this, rest, press](CDrawContext* c, const CPoint& p, int32_t) {
            const float v = size.pointOnOrInside(p) ? press : rest;
            // Movement events come often; the listener hears only of crossings of the button's
            // edge, in either direction.
            if (v != value) {
                value = v;
                changed(c);
            }
        },
        [this, rest](CDrawContext* c, const CPoint&, int32_t) {
            // If the mouse was let go outside, the move callback has already set the rest value
            // and reported it, so it is not reported twice.
            if (value != rest) {
                value = rest;
                changed(c);
            }
            endEdit();
        },
        [this, rest] {
            value = rest;
            endEdit();
        });
}

//------------------------------------------------------------------------
CMovieBitmap::CMovieBitmap(const CRect& r, CControlListener* l, int32_t t, int32_t n, int32_t h, CBitmap* b,
                           const CPoint& o)
    : CControl(r, l, t, b), offset(o), subPixmaps(std::max(1, n)), heightOfOneImage(h) {}

bool CMovieBitmap::isTypeOf(const char* name) const {
    return named(name, "CMovieBitmap") || CControl::isTypeOf(name);
}

// Maps the value to the nearest image, with the first at vmin and the last at vmax. Five images
// and 0.6 in a range of 0 to 1 give 0.6 * 4 + 0.5 = 2.9, so image 2. An empty range gives image 0,
// and the constructor keeps subPixmaps at 1 or more, so the factor is never negative.
int32_t CMovieBitmap::frameIndex() const {
    const float span = vmax - vmin;
    const float norm = span > 0 ? (std::clamp(value, vmin, vmax) - vmin) / span : 0;
    return int32_t(norm * float(subPixmaps - 1) + 0.5f);
}

void CMovieBitmap::draw(CDrawContext* ctx) {
    // The value is limited for the picture only, inside frameIndex; unlike the knob's draw, this
    // one leaves an out-of-range value as it is.
    drawBackground(ctx, size, CPoint(offset.h, offset.v + frameIndex() * heightOfOneImage));
    setDirty(false);
}

//------------------------------------------------------------------------
CAnimKnob::CAnimKnob(const CRect& r, CControlListener* l, int32_t t, int32_t n, int32_t h, CBitmap* b,
                     const CPoint& o)
    : CControl(r, l, t, b), offset(o), subPixmaps(std::max(1, n)), heightOfOneImage(h) {}

bool CAnimKnob::isTypeOf(const char* name) const {
    return named(name, "CAnimKnob") || CControl::isTypeOf(name);
}

int32_t CAnimKnob::frameIndex() const {
    const float span = vmax - vmin;
    const float norm = span > 0 ? (std::clamp(value, vmin, vmax) - vmin) / span : 0;
    // Adding 0.5 before the cast rounds to the nearest image. With 64 images, the middle of the
    // range gives 31.5 + 0.5 = 32.
    return int32_t(norm * float(subPixmaps - 1) + 0.5f);
}

void CAnimKnob::draw(CDrawContext* ctx) {
    bounceValue();
    drawBackground(ctx, size, CPoint(offset.h, offset.v + frameIndex() * heightOfOneImage));
    setDirty(false);
}

void CAnimKnob::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    buttons = currentButtons(ctx, buttons);
    if (!mouseEnabled || !(buttons & kLButton)) return;
    if (checkDefaultValue(ctx, buttons)) return;
    const float span = vmax - vmin;
    // Read once at the press, so a drag keeps its mode. 0 jumps to the angle clicked, 2 follows
    // straight mouse movement, and any other mode turns relative to the angle at the press.
    const int32_t mode = AEffGUIEditor::getKnobMode();
    // Halves are kept, as the centre of an odd-sized knob lies between two pixels.
    const double cx = (size.left + size.right) / 2.0, cy = (size.top + size.bottom) / 2.0;
    // Angle of a point from straight down, clockwise, over the knob's 270 degrees.
    auto angleValue = [cx, cy](const CPoint& p) {
        double a = std::atan2(p.h - cx, -(p.v - cy)) * 180.0 / M_PI;  // 0 up, 90 right
        // The scale starts at the lower left, 135 degrees before straight up. Up gives 135 / 270 =
        // 0.5 and right gives 225 / 270 = 0.83. Angles in the open quarter at the bottom are
        // pulled to the nearer end, 0 or 1.
        a = std::clamp(a + 135.0, 0.0, 270.0);
        return float(a / 270.0);
    };
    beginEdit();
    CPoint anchor = where;
    float anchorValue = value;
    float anchorAngle = angleValue(where);
    bool zoom = (buttons & kShift) != 0;
    if (mode == 0) {
        // Circular: the knob jumps to the angle clicked.
        const float v = vmin + angleValue(where) * span;
        // Set even if the value does not change. Together with anchorAngle, taken at the same
        // point, it makes the first movement continue from the clicked angle without a step.
        anchorValue = v;
        if (v != value) {
            value = v;
            changed(ctx);
        }
    }
    // The lambda has its own copies of the anchors and of zoom, and mutable lets it carry changes
    // from one movement to the next. The limits and the value are read through this.
    auto moved = [=, this](CDrawContext* c, const CPoint& p, int32_t now) mutable {
        const bool z = (now & kShift) != 0;
        if (z != zoom) {
            // Shift changed mid-drag: go on from here at the new scale.
            zoom = z;
            anchor = p;
            anchorValue = value;
            anchorAngle = angleValue(p);
        }
        float v;
        if (mode == 2) {
            const float pixels = float(range) * (zoom ? zoomFactor : 1.0f);
            // Right and up both raise the value, as v grows downwards. With range 200, 30 pixels
            // right and 20 up count as 50 and add a quarter of the span; with Shift the same way
            // is divided by zoomFactor.
            v = anchorValue + float((p.h - anchor.h) - (p.v - anchor.v)) / pixels * span;
        } else {
            // In mode 0 without Shift, the anchors cancel out and the value is that of the
            // pointer's angle. After a change of Shift, or in the relative mode, the difference
            // from the anchor remains.
            const float delta = angleValue(p) - anchorAngle;
            v = anchorValue + delta * span / (zoom ? zoomFactor : 1.0f);
        }
        // The anchors stay put at the limits, so in the linear mode a pointer dragged 40 pixels
        // too far has to come back those 40 before the value moves again.
        v = std::clamp(v, vmin, vmax);
        if (v != value) {
            value = v;
            changed(c);
        }
    };
    followMouse(
        this, ctx, where, buttons, moved, [this](CDrawContext*, const CPoint&, int32_t) { endEdit(); },
        [this] { endEdit(); });
}

//------------------------------------------------------------------------
CParamDisplay::CParamDisplay(const CRect& r, CBitmap* b, int32_t s) : CControl(r, nullptr, 0, b), style(s) {}

bool CParamDisplay::isTypeOf(const char* name) const {
    return named(name, "CParamDisplay") || CControl::isTypeOf(name);
}

void CParamDisplay::draw(CDrawContext* ctx) {
    // stringConvert gets the buffer without a length, so a converter must keep its text within
    // these 256 bytes, the terminator included.
    char text[256] = "";
    if (stringConvert)
        stringConvert(value, text);
    else
        std::snprintf(text, sizeof text, "%2.2f", double(value));
    drawText(ctx, text);
    setDirty(false);
}

// Paints from back to front: bitmap or fill, frame, shadow, text. With null or empty text it
// paints just the background and frame, which CTextEdit uses to put its own text on top.
void CParamDisplay::drawText(CDrawContext* ctx, const char* text, bool withBackground) {
    if (style & kNoDrawStyle) return;
    if (withBackground && !transparent) {
        // A bitmap object without a loaded image falls back to the plain fill, so old text is
        // still covered.
        if (background && background->isLoaded()) {
            background->draw(ctx, size, CPoint());
        } else {
            ctx->setFillColor(backColor);
            ctx->fillRect(size);
        }
        if (!(style & kNoFrame)) {
            ctx->setFrameColor(frameColor);
            ctx->drawRect(size);
        }
    }
    if ((style & kNoTextStyle) || !text || !*text) return;
    ctx->setFont(fontId, 0, txtFace);
    if (style & kShadowText) {
        // The shadow goes first, one pixel right and down, so that the text itself covers it.
        CRect s = size;
        s.offset(1, 1);
        ctx->setFontColor(shadowColor);
        ctx->drawString(text, s, false, horiAlign);
    }
    ctx->setFontColor(fontColor);
    ctx->drawString(text, size, false, horiAlign);
}

CTextLabel::CTextLabel(const CRect& r, const char* t, CBitmap* b, int32_t s) : CParamDisplay(r, b, s) {
    setText(t);
}

bool CTextLabel::isTypeOf(const char* name) const {
    return named(name, "CTextLabel") || CParamDisplay::isTypeOf(name);
}

void CTextLabel::setText(const char* t) {
    const std::string n = cutUtf8(t ? t : "", 255);
    // Text is not part of the value, so isDirty can't notice a change by itself. Setting the same
    // text again causes no redraw.
    if (n != text) setDirty();
    text = n;
}

void CTextLabel::draw(CDrawContext* ctx) {
    drawText(ctx, text.c_str());
    setDirty(false);
}

//------------------------------------------------------------------------
CTextEdit::CTextEdit(const CRect& r, CControlListener* l, int32_t t, const char* txt, CBitmap* b, int32_t s)
    : CParamDisplay(r, b, s) {
    // The base constructor sets no listener and tag 0, as a plain display reports nothing; a text
    // field does, so both are filled in here.
    listener = l;
    tag = t;
    wantsFocus = true;
    setText(txt);
}

bool CTextEdit::isTypeOf(const char* name) const {
    return named(name, "CTextEdit") || CParamDisplay::isTypeOf(name);
}

// Changes the committed text but not a running edit: the field goes on showing edit, and a commit
// that differs replaces what was set here. Escape brings the new text to view.
void CTextEdit::setText(const char* t) {
    const std::string n = cutUtf8(t ? t : "", kMaxText);
    if (n != text) setDirty();
    text = n;
}

// The buffer must have room for kMaxText + 1 bytes.
void CTextEdit::getText(char* buffer) const {
    copyText(buffer, kMaxText + 1, text.c_str());
}

void CTextEdit::draw(CDrawContext* ctx) {
    if (editing && allSelected && !edit.empty()) {
        // Selected: the text in the back colour on the font colour.
        drawText(ctx, nullptr);
        ctx->setFont(fontId, 0, txtFace);
        // Held to the field's width, so the band of a long text does not run over the frame.
        const int32_t w = std::min(ctx->getStringWidth(edit.c_str()), size.width() - 2);
        CRect band(size.left + 1, size.top + 2, size.left + 1 + w + 2, size.bottom - 2);
        // In a field 100 wide with text 40 wide, the band covers 1 to 43 from the left edge. Right
        // alignment moves it by 56, to 57 to 99, and centring by 28, to 29 to 71.
        if (horiAlign == kRightText) band.offset(size.width() - 4 - w, 0);
        if (horiAlign == kCenterText) band.offset((size.width() - 4 - w) / 2, 0);
        ctx->setFillColor(fontColor);
        ctx->fillRect(band);
        ctx->setFontColor(backColor);
        ctx->drawString(edit.c_str(), size, false, horiAlign);
        setDirty(false);
        // Returns before the caret is drawn: while all is selected there is no insertion point to
        // show.
        return;
    }
    const char* shown = editing ? edit.c_str() : text.c_str();
    if (textInset <= 0) {
        drawText(ctx, shown);
    } else {
        drawText(ctx, nullptr);
        // drawText places text by the member size, so size is narrowed for that one call and put
        // back. The background is painted before, at full width; otherwise the inset margins would
        // keep old pixels.
        const CRect whole = size;
        size.inset(textInset, 0);
        drawText(ctx, shown, false);
        size = whole;
    }
    if (editing) {
        // The caret after the last character, in the font colour.
        ctx->setFont(fontId, 0, txtFace);
        const int32_t w = ctx->getStringWidth(edit.c_str());
        int32_t x = size.left + 2 + w;
        if (horiAlign == kRightText) x = size.right - 2;
        // The middle of the field plus half the text width: edges at 0 and 100 with text 40 wide
        // give 70, where the centred text ends.
        if (horiAlign == kCenterText) x = (size.left + size.right + w) / 2;
        ctx->setFrameColor(fontColor);
        ctx->moveTo(CPoint(x, size.top + 2));
        ctx->lineTo(CPoint(x, size.bottom - 2));
    }
    setDirty(false);
}

void CTextEdit::mouse(CDrawContext* ctx, CPoint&, int32_t buttons) {
    buttons = currentButtons(ctx, buttons);
    // A click in a field already being edited does nothing; restarting would throw away the typed
    // text.
    if (!mouseEnabled || !(buttons & kLButton) || editing) return;
    if ((style & kDoubleClickStyle) && !(buttons & kDoubleClick)) return;
    takeFocus(ctx);
}

void CTextEdit::takeFocus(CDrawContext*) {
    if (editing) return;
    editing = true;
    returnPressed = false;
    allSelected = false;
    // Typing works on this copy, and text keeps the old content until close commits, which is what
    // lets Escape undo the edit.
    edit = text;
    if (frame) frame->setFocusView(this);
    setDirty();
}

void CTextEdit::looseFocus(CDrawContext*) {
    close(true);
}

void CTextEdit::close(bool commit) {
    if (!editing) return;
    // Cleared before the focus is given up. If that leads to looseFocus, its close(true) returns
    // at once; otherwise Escape could end in a commit.
    editing = false;
    if (frame && frame->getFocusView() == this) frame->setFocusView(nullptr);
    setDirty();
    // The listener is called only for a real change, and after text is updated, so getText already
    // returns the new content.
    if (commit && edit != text) {
        text = edit;
        changed(nullptr);
    }
}

// Returns 1 for a key used here and -1 when no edit is running, so that the caller can pass the
// key on.
int32_t CTextEdit::onKeyDown(vst2::VstKeyCode& k) {
    if (!editing) return -1;
    // Alt must be up as well, since some keyboards report AltGr as Control and Alt together.
    if (k.virt == 0 && (k.character == 'a' || k.character == 'A') &&
        (k.modifier & (MODIFIER_CONTROL | MODIFIER_ALTERNATE)) == MODIFIER_CONTROL) {
        allSelected = true;
        setDirty();
        return 1;
    }
    switch (k.virt) {
        case VKEY_RETURN:
        case VKEY_ENTER:
            // Set before close, so a listener called from there can tell Return from a mere loss
            // of focus.
            returnPressed = true;
            close(true);
            return 1;
        case VKEY_ESCAPE:
            close(false);
            return 1;
        case VKEY_BACK:
        case VKEY_DELETE:
            if (allSelected) {
                allSelected = false;
                edit.clear();
                setDirty();
                return 1;
            }
            if (k.virt == VKEY_BACK) {
                // One character back, all its UTF-8 bytes.
                std::size_t n = edit.size();
                while (n > 0 && (static_cast<unsigned char>(edit[n - 1]) & 0xC0) == 0x80) --n;
                // The loop has passed the continuation bytes, which have the form 10xxxxxx; this
                // takes the lead byte too. For 0xC3 0xA9 at the end, n goes from 2 to 1 in the
                // loop and to 0 here. Cutting a single byte would leave broken UTF-8.
                if (n > 0) --n;
                edit.resize(n);
                setDirty();
            }
            return 1;  // Delete: the caret is at the end, nothing follows it
        default:
            break;
    }
    // Keys with a code of their own that still type a character.
    static const char typed[] = " 0123456789*+ -./";
    if (k.virt == VKEY_SPACE) k.character = ' ';
    // The table starts with a filler, hence the + 1: the code 14 above VKEY_NUMPAD0 reads position
    // 15, the point. The blank at position 13 means no mapping, and that key keeps the character
    // it came with. The result is written to the caller's key record.
    if (k.virt >= VKEY_NUMPAD0 && k.virt <= VKEY_DIVIDE && typed[k.virt - VKEY_NUMPAD0 + 1] != ' ')
        k.character = typed[k.virt - VKEY_NUMPAD0 + 1];
    if ((k.virt == 0 || k.virt == VKEY_SPACE || (k.virt >= VKEY_NUMPAD0 && k.virt <= VKEY_DIVIDE)) &&
        k.character >= 0x20 && (k.modifier & (MODIFIER_CONTROL | MODIFIER_ALTERNATE)) == 0) {
        std::string more;
        appendUtf8(more, uint32_t(k.character));
        // Typing replaces the selection, so the old text goes before the length is checked.
        if (allSelected) edit.clear();
        allSelected = false;
        // The limit counts bytes, and a character goes in whole or not at all, so no partial UTF-8
        // sequence is stored. A key refused for length is still used up.
        if (edit.size() + more.size() <= kMaxText) edit += more;
        setDirty();
        return 1;
    }
    // Any other key ends the selection and goes nowhere else while editing.
    if (k.virt != VKEY_SHIFT && k.virt != VKEY_CONTROL && k.virt != VKEY_ALT && allSelected) {
        allSelected = false;
        setDirty();
    }
    return 1;
}

int32_t CTextEdit::onKeyUp(vst2::VstKeyCode&) {
    // Matches onKeyDown during an edit. The release of the Return or Escape that closed it gives
    // -1, as editing is already false.
    return editing ? 1 : -1;
}

//------------------------------------------------------------------------
COptionMenu::COptionMenu(const CRect& r, CControlListener* l, int32_t t, CBitmap* b, CBitmap* h, int32_t s)
    : CParamDisplay(r, b, 0), menuStyle(s), highlight(h) {
    listener = l;
    tag = t;
    // With no entries the range is 0 to 0; addEntry and removeEntry keep vmax at the last index
    // from then on.
    vmax = 0;
    if (highlight) highlight->remember();
}

COptionMenu::~COptionMenu() {
    removeAllEntry();
    if (highlight) highlight->forget();
}

bool COptionMenu::isTypeOf(const char* name) const {
    return named(name, "COptionMenu") || CParamDisplay::isTypeOf(name);
}

bool COptionMenu::addEntry(const char* t, int32_t index) {
    // A full menu refuses the entry. Otherwise an index that is negative or past the end appends.
    if (int32_t(entries.size()) >= kMaxEntries) return false;
    Entry e;
    e.text = cutUtf8(t ? t : "", 255);
    if (index < 0 || index > int32_t(entries.size()))
        entries.push_back(std::move(e));
    else
        entries.insert(entries.begin() + index, std::move(e));
    vmax = float(entries.size() - 1);
    return true;
}

bool COptionMenu::addEntry(COptionMenu* sub, const char* t) {
    // The text entry is added first and the sub menu attached to it afterwards, so a refused entry
    // takes no reference. Nesting must not form a circle, because flatten descends into every sub
    // menu.
    if (!sub || sub == this || !addEntry(t)) return false;
    sub->remember();
    entries.back().sub = sub;
    return true;
}

bool COptionMenu::removeEntry(int32_t index) {
    if (index < 0 || index >= int32_t(entries.size())) return false;
    // Gives back the reference taken when the sub menu was added.
    if (entries[index].sub) entries[index].sub->forget();
    entries.erase(entries.begin() + index);
    vmax = entries.empty() ? 0 : float(entries.size() - 1);
    // Keeps current within the list: with three entries and the last one current, removing one
    // moves current from 2 to 1, and an emptied menu ends at -1.
    if (current >= int32_t(entries.size())) current = int32_t(entries.size()) - 1;
    return true;
}

void COptionMenu::removeAllEntry() {
    for (Entry& e : entries)
        if (e.sub) e.sub->forget();
    entries.clear();
    current = -1;
    vmax = 0;
    // The remembered menu may be one of the sub menus just released, so the pointer must not
    // outlive them.
    lastMenu = nullptr;
}

// The pointer belongs to the entry and is good only until the entries change.
const char* COptionMenu::getEntry(int32_t index) const {
    return index >= 0 && index < int32_t(entries.size()) ? entries[index].text.c_str() : nullptr;
}

COptionMenu* COptionMenu::getSubMenu(int32_t index) const {
    return index >= 0 && index < int32_t(entries.size()) ? entries[index].sub : nullptr;
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparator) {
    if (!countSeparator) {
        // index counts only entries that are not separators.
        int32_t seen = -1;
        for (int32_t i = 0; i < int32_t(entries.size()); ++i)
            if (entries[i].text != "-" && ++seen == index) {
                index = i;
                break;
            }
        if (seen != index) return false;
    }
    if (index < 0 || index >= int32_t(entries.size())) return false;
    // Selects without notifying the listener and, unlike setValue, without switching a check mark.
    current = index;
    value = float(index);
    setDirty();
    return true;
}

int32_t COptionMenu::getCurrent() const {
    return current;
}

bool COptionMenu::checkEntry(int32_t index, bool checked) {
    if (index < 0 || index >= int32_t(entries.size())) return false;
    entries[index].checked = checked;
    return true;
}

bool COptionMenu::isCheckEntry(int32_t index) const {
    return index >= 0 && index < int32_t(entries.size()) && entries[index].checked;
}

void COptionMenu::setValue(float v) {
    const int32_t i = int32_t(std::lround(v));
    // An index outside the list leaves selection, value and marks as they were.
    if (i < 0 || i >= int32_t(entries.size())) return;
    current = i;
    // In this style, setting a value toggles the entry's mark, so setting the same index twice
    // puts it back.
    if (menuStyle & kMultipleCheckStyle) entries[i].checked = !entries[i].checked;
    value = v;
    setDirty();
}

COptionMenu* COptionMenu::getLastItemMenu(int32_t& index) const {
    // Before any choice, or after removeAllEntry, the result is null and the index -1.
    index = lastMenu ? lastResult : -1;
    return lastMenu;
}

std::string COptionMenu::shownText(int32_t index) const {
    std::string s;
    if (prefixNumbers > 0) {
        char n[16];
        // Numbers count from 1 and are padded with zeros: prefixNumbers 2 and index 4 give "05 ".
        // The width is held to 9 to suit the 16-byte buffer.
        std::snprintf(n, sizeof n, "%0*d ", std::min(prefixNumbers, 9), index + 1);
        s = n;
    }
    // With multiple checks each entry has its own mark; in plain check style the mark goes with
    // current. It is put in front of the number.
    const bool check = (menuStyle & kMultipleCheckStyle) ? entries[index].checked
                                                         : ((menuStyle & kCheckStyle) && index == current);
    if (check) s = "\xE2\x9C\x93 " + s;
    return s + entries[index].text;
}

void COptionMenu::draw(CDrawContext* ctx) {
    const char* t = current >= 0 && !(style & kNoTextStyle) ? getEntry(current) : "";
    drawText(ctx, t);
    setDirty(false);
}

void COptionMenu::mouse(CDrawContext* ctx, CPoint&, int32_t buttons) {
    buttons = currentButtons(ctx, buttons);
    if (!mouseEnabled || !(buttons & (kLButton | kRButton))) return;
    lastButton = buttons;
    takeFocus(ctx);
}

void COptionMenu::flatten(std::vector<std::string>& choices,
                          std::vector<std::pair<COptionMenu*, int32_t>>& map, const std::string& path) {
    for (int32_t i = 0; i < int32_t(entries.size()); ++i) {
        if (entries[i].sub) {
            // An entry with a sub menu is no choice itself; the sub menu's entries take its place,
            // with its text as a path before theirs. An empty sub menu adds nothing.
            entries[i].sub->flatten(choices, map, path + entries[i].text + " \xE2\x96\xB8 ");
            continue;
        }
        choices.push_back(entries[i].text == "-" ? "-" : path + shownText(i));
        // Grows in step with choices, so the position the popup returns leads straight to the menu
        // and entry it came from.
        map.emplace_back(this, i);
    }
}

void COptionMenu::takeFocus(CDrawContext* ctx) {
    std::vector<std::string> choices;
    std::vector<std::pair<COptionMenu*, int32_t>> map;
    flatten(choices, map, "");
    // Under the control, or over it in popup style; the current entry is
    // the default in check style. Either button's release chooses.
    const CRect r = frameRect();
    const int32_t shownCurrent = (menuStyle & kCheckStyle) ? current : -1;
    lastButton = 0;
    const int chosen = runMenuPopup(frame, CPoint(r.left, (menuStyle & kPopupStyle) ? r.top : r.bottom),
                                    choices, shownCurrent, itemsPerColumn);
    // A negative result means nothing was chosen; leaving here sends no edit and keeps the earlier
    // choice.
    if (chosen < 0 || chosen >= int32_t(map.size())) return;
    auto [menu, index] = map[std::size_t(chosen)];
    if (menu->entries[std::size_t(index)].text == "-") return;  // a separator is no choice
    // Recorded in this menu and in the one that owns the entry, so getLastItemMenu answers on
    // either of them. It is done before the listener runs, which may ask.
    lastMenu = menu;
    lastResult = index;
    menu->lastMenu = menu;
    menu->lastResult = index;
    beginEdit();
    menu->setValue(float(index));
    if (listener) {
        CDrawContext temp(frame, nullptr);
        // The listener gets the menu that owns the entry, which may be a sub menu, while the edit
        // bracket uses this control's tag. A temporary context stands in when the caller had none.
        listener->valueChanged(ctx ? ctx : &temp, menu);
    }
    endEdit();
}

//------------------------------------------------------------------------
CVuMeter::CVuMeter(const CRect& r, CBitmap* on, CBitmap* off, int32_t n, int32_t s)
    : CControl(r, nullptr, 0, nullptr),
      onBitmap(on),
      offBitmap(off),
      nbLed(std::max(1, n)),
      style(s),
      rectOn(r),
      rectOff(r) {
    if (onBitmap) onBitmap->remember();
    if (offBitmap) offBitmap->remember();
}

CVuMeter::~CVuMeter() {
    if (onBitmap) onBitmap->forget();
    if (offBitmap) offBitmap->forget();
}

bool CVuMeter::isTypeOf(const char* name) const {
    return named(name, "CVuMeter") || CControl::isTypeOf(name);
}

void CVuMeter::setValue(float v) {
    // Falls back by the decrease step at most per value set.
    if (v < value && decrease > 0) v = std::max(v, value - decrease);
    // A rise is taken at once. With decrease 0.1, going from 0.9 to 0.2 stores 0.8, then 0.7 on
    // the next call, so the speed of the fall depends on how often values are set.
    value = v;
}

void CVuMeter::draw(CDrawContext* ctx) {
    bounceValue();
    const float span = vmax - vmin;
    float norm = span > 0 ? (value - vmin) / span : 0;
    // Whole LEDs only.
    norm = std::floor(norm * float(nbLed) + 0.5f) / float(nbLed);
    // Both rectangles start as the whole meter and are cut at one shared coordinate, so they meet
    // without gap or overlap. With ten LEDs, 0.47 becomes floor(5.2) / 10 = 0.5.
    rectOn = rectOff = size;
    if (style & kHorizontal) {
        const int32_t x = size.left + int32_t(float(size.width()) * norm + 0.5f);
        rectOn.right = x;
        rectOff.left = x;
    } else {
        // Measured up from the bottom, as a vertical meter fills upwards: bottom 200, height 100
        // and half lit give 150.
        const int32_t y = size.bottom - int32_t(float(size.height()) * norm + 0.5f);
        rectOn.top = y;
        rectOff.bottom = y;
    }
    auto part = [&](CBitmap* b, const CRect& rr, bool lit) {
        if (rr.isEmpty()) return;
        // Both bitmaps picture the whole meter, so each part is taken from the place in the bitmap
        // where it stands in the control.
        const CPoint src(rr.left - size.left, rr.top - size.top);
        if (b) {
            if (transparent)
                b->drawTransparent(ctx, rr, src);
            else
                b->draw(ctx, rr, src);
        } else if (!lit) {
            // Without an off bitmap the dark part is filled black, which wipes LEDs lit before.
            // Without an on bitmap the lit part is left undrawn.
            ctx->setFillColor(kBlackCColor);
            ctx->fillRect(rr);
        }
    };
    part(offBitmap, rectOff, false);
    part(onBitmap, rectOn, true);
    setDirty(false);
}

//------------------------------------------------------------------------
CSlider::CSlider(const CRect& r, CControlListener* l, int32_t t, int32_t iMinPos, int32_t iMaxPos, CBitmap* h,
                 CBitmap* b, const CPoint& o, int32_t s)
    : CControl(r, l, t, b), handle(h), offset(o), minPos(iMinPos), maxPos(iMaxPos), style(s) {
    if (handle) {
        handle->remember();
        handleWidth = handle->getWidth();
        handleHeight = handle->getHeight();
    }
    // A style with no direction becomes horizontal. With both bits set horizontal wins too, since
    // the other methods test just that bit.
    if (!(style & (kHorizontal | kVertical))) style |= kHorizontal;
}

CSlider::~CSlider() {
    if (handle) handle->forget();
}

bool CSlider::isTypeOf(const char* name) const {
    return named(name, "CSlider") || CControl::isTypeOf(name);
}

CRect CSlider::handleRect() const {
    const float span = vmax - vmin;
    float norm = span > 0 ? (std::clamp(value, vmin, vmax) - vmin) / span : 0;
    const bool horizontal = (style & kHorizontal) != 0;
    // Left and top styles put the minimum there; right and bottom the other end.
    if ((horizontal && (style & kRight)) || (!horizontal && (style & kBottom))) norm = 1 - norm;
    const int32_t travel = maxPos - minPos;
    // Pixel position of the handle's left or top edge. With minPos 10, maxPos 110 and a value a
    // quarter up the range, it is 10 + 25 = 35; with kRight the mirrored position is 85.
    const int32_t pos = minPos + int32_t(norm * float(travel) + 0.5f);
    CRect h;
    if (horizontal) {
        h.left = size.left + offsetHandle.h + pos;
        h.top = size.top + offsetHandle.v;
    } else {
        h.left = size.left + offsetHandle.h;
        h.top = size.top + offsetHandle.v + pos;
    }
    h.right = h.left + handleWidth;
    h.bottom = h.top + handleHeight;
    return h;
}

// The reverse of handleRect, with the same mirroring, so both must change together: position 35 of
// 10 to 110 gives a quarter of the range. Positions outside the travel give the nearer end, and a
// travel of zero or less counts as 0 before mirroring.
float CSlider::valueAt(int32_t pos) const {
    const int32_t travel = maxPos - minPos;
    float norm = travel > 0 ? float(pos - minPos) / float(travel) : 0;
    norm = std::clamp(norm, 0.0f, 1.0f);
    const bool horizontal = (style & kHorizontal) != 0;
    if ((horizontal && (style & kRight)) || (!horizontal && (style & kBottom))) norm = 1 - norm;
    return vmin + norm * (vmax - vmin);
}

void CSlider::draw(CDrawContext* ctx) {
    bounceValue();
    // Drawn offscreen and copied in one piece, so the handle never flickers.
    COffscreenContext off(frame, size.width(), size.height(), kBlackCColor);
    const CRect local(0, 0, size.width(), size.height());
    if (background) {
        if (transparent)
            background->drawTransparent(&off, local, offset);
        else
            background->draw(&off, local, offset);
    }
    if (handle) {
        CRect h = handleRect();
        // handleRect answers in the coordinates of size, while the offscreen picture starts at 0,
        // 0.
        h.offset(-size.left, -size.top);
        if (transparentHandle)
            handle->drawTransparent(&off, h, CPoint());
        else
            handle->draw(&off, h, CPoint());
    }
    off.copyFrom(ctx, size, CPoint());
    setDirty(false);
}

void CSlider::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    buttons = currentButtons(ctx, buttons);
    if (!mouseEnabled || !(buttons & kLButton)) return;
    if (checkDefaultValue(ctx, buttons)) return;
    const bool horizontal = (style & kHorizontal) != 0;
    // Gives the pointer's place along the slider's axis on the scale of minPos and maxPos, so it
    // can go to valueAt once the grip is taken off.
    auto coord = [this, horizontal](const CPoint& p) {
        return horizontal ? p.h - size.left - offsetHandle.h : p.v - size.top - offsetHandle.v;
    };
    const CRect h = handleRect();
    const int32_t handleSize = horizontal ? handleWidth : handleHeight;
    // Where on the handle it was taken: a free click centres it under the mouse.
    int32_t grip = handleSize / 2;
    if (!freeClick) {
        if (!h.pointInside(where)) return;
        // Keeps the handle from jumping when taken off-centre: gripped 5 pixels in, a pointer at
        // 40 puts its edge at 35.
        grip = horizontal ? where.h - h.left : where.v - h.top;
    }
    // Comes after the early returns, so a press beside the handle leaves no edit open.
    beginEdit();
    int32_t anchor = coord(where);
    float anchorValue = value;
    bool zoom = (buttons & kShift) != 0;
    auto apply = [=, this](CDrawContext* c, const CPoint& p, int32_t now) mutable {
        const bool z = (now & kShift) != 0;
        if (z != zoom) {
            zoom = z;
            anchor = coord(p);
            anchorValue = value;
        }
        float v;
        if (zoom) {
            const int32_t travel = std::max(1, maxPos - minPos);
            // Shift moves relative to the anchor: 20 pixels on a travel of 100 with a zoomFactor
            // of 10 change the value by 0.02 of the range. The travel is at least 1 to avoid
            // dividing by zero.
            float d = float(coord(p) - anchor) / float(travel) / zoomFactor * (vmax - vmin);
            if ((horizontal && (style & kRight)) || (!horizontal && (style & kBottom))) d = -d;
            v = anchorValue + d;
        } else {
            // Without Shift the position is absolute, so letting go of Shift brings the handle
            // back under the pointer.
            v = valueAt(coord(p) - grip);
        }
        v = std::clamp(v, vmin, vmax);
        if (v != value) {
            value = v;
            changed(c);
        }
    };
    // A free click moves the handle at once. With Shift held it stays, and only later movement
    // changes the value, in fine steps.
    if (freeClick && !zoom) apply(ctx, where, buttons);
    followMouse(
        this, ctx, where, buttons, apply, [this](CDrawContext*, const CPoint&, int32_t) { endEdit(); },
        [this] { endEdit(); });
}

// Adds its direction bit to whatever style is passed; kRight still selects the mirrored scale.
CHorizontalSlider::CHorizontalSlider(const CRect& r, CControlListener* l, int32_t t, int32_t a, int32_t b,
                                     CBitmap* h, CBitmap* bg, const CPoint& o, int32_t s)
    : CSlider(r, l, t, a, b, h, bg, o, s | kHorizontal) {}

// The style passed must not contain kHorizontal, which would take precedence over the bit added
// here. kBottom mirrors the scale.
CVerticalSlider::CVerticalSlider(const CRect& r, CControlListener* l, int32_t t, int32_t a, int32_t b,
                                 CBitmap* h, CBitmap* bg, const CPoint& o, int32_t s)
    : CSlider(r, l, t, a, b, h, bg, o, s | kVertical) {}

}  // namespace VSTGUI
