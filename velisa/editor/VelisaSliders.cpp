/*
 * Draws the editor's hand-made controls and turns presses on them into listener reports through
 * the inherited value field. A press first resolves its buttons, then the key and the pad share
 * one press-and-release path, while the sliders report right clicks and leave dragging to their
 * VSTGUI base class. The sliders and the meter map value to pixels themselves and assemble the
 * picture from two halves of one bitmap, and the overlay variants add their caption after that.
 * The envelope graph works on two sliders it is handed: the first one's value sets where the
 * second begins, and the curve is drawn between their knobs.
 */
#include "velisa/editor/VelisaSliders.h"

#include <algorithm>

#include "velisa/engine/VelisaTables.h"

using namespace VSTGUI;

namespace {

// The mouse methods default buttons to -1, which means the state has to be asked of the context.
// Without a context no button counts as held, so the press does nothing.
int32_t buttonsNow(CDrawContext* ctx, int32_t buttons) {
    return buttons == -1 ? (ctx ? ctx->getMouseButtons() : 0) : buttons;
}

void drawPart(CBitmap& b, CDrawContext* ctx, const CRect& dest, const CPoint& src, bool transparent) {
    if (dest.isEmpty()) return;
    if (transparent)
        b.drawTransparent(ctx, dest, src);
    else
        b.draw(ctx, dest, src);
}

}  // namespace

//------------------------------------------------------------------------
vgcHotSpot::vgcHotSpot(const CRect& r, CControlListener* l, int32_t t) : CControl(r, l, t, nullptr) {
    setMouseEnabled(true);
    value = 2;
}

void vgcHotSpot::draw(CDrawContext*) {
    setDirty(false);
}

void vgcHotSpot::mouse(CDrawContext* ctx, CPoint&, int32_t buttons) {
    // A negative tag marks a spot that has nothing to report, so the click is dropped before the
    // listener is looked at.
    if (!mouseEnabled || tag < 0) return;
    buttons = buttonsNow(ctx, buttons);
    if (listener && (buttons & kLButton)) listener->valueChanged(ctx, this);
}

//------------------------------------------------------------------------
// The press of a key or a pad: the hit position, then 0 on the release,
// which the frame's events bring (nothing waits for it); rest is the value
// the control keeps after the release.
template <class Control>
static void pressAt(Control& c, CDrawContext* ctx, const CPoint& where, float hit, int32_t buttons,
                    CControlListener* listener, float& value, float rest) {
    // A right click is told apart by its sign: a value from 0 to 1 becomes one from -1 to -2, for
    // instance 0.25 turns into -1.25. The same formula applied again gives 0.25 back. No edit is
    // opened and the mouse is not followed.
    if (buttons & kRButton) {
        if (listener) {
            value = -1 - value;
            listener->valueChanged(ctx, &c);
        }
        return;
    }
    if (!(buttons & kLButton)) return;
    // Opens the edit that exactly one of the two callbacks below has to close. This function
    // returns while the button may still be down, and the callbacks hold references to the control
    // and its value, so the control must outlive the gesture.
    c.beginEdit();
    value = hit;
    if (listener) listener->valueChanged(ctx, &c);
    followMouse(
        &c, ctx, where, buttons, nullptr,
        [&c, listener, &value, rest](CDrawContext* at, const CPoint&, int32_t) {
            // The listener reads the value from the control, so 0 has to be in place before the
            // call and the resting value may follow only after it.
            value = 0;
            if (listener) listener->valueChanged(at, &c);
            value = rest;
            c.setDirty();
            c.endEdit();
        },
        [&c, &value, rest] {
            // This ending restores the resting value and closes the edit without telling the
            // listener.
            value = rest;
            c.endEdit();
        });
}

// The bitmap holds two key images stacked vertically, so one image is half its height; without a
// bitmap the height is 0.
vgcKeyButton::vgcKeyButton(const CRect& r, CControlListener* l, int32_t t, CBitmap* b)
    : CKickButton(r, l, t, b ? b->getHeight() / 2 : 0, b, CPoint()) {
    value = 0;
}

vgcKeyButton::~vgcKeyButton() = default;

// Adding 1 keeps the top pixel row above 0, the value that stands for a release. With top 10 and
// height 50, row 10 gives 1/50 = 0.02 and row 59 gives 1. Positions further down are capped at 1,
// and a key without height reports 1.
float vgcKeyButton::positionValue(const CPoint& p) const {
    const CCoord h = size.height();
    return h > 0 ? std::min(1.0f, float(p.v - size.top + 1) / float(h)) : 1.0f;
}

void vgcKeyButton::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    if (!mouseEnabled) return;
    buttons = buttonsNow(ctx, buttons);
    pressAt(*this, ctx, where, positionValue(where), buttons, listener, value, 0.0f);
}

vgcDrumPad::vgcDrumPad(const CRect& r, CControlListener* l, int32_t t, CBitmap* b)
    : COnOffButton(r, l, t, b, 0) {
    value = 0;
}

vgcDrumPad::~vgcDrumPad() = default;

// The same measure as the key's, taken from left to right: on a pad 40 wide the first column gives
// 0.025 and the last one 1.
float vgcDrumPad::positionValue(const CPoint& p) const {
    const CCoord w = size.width();
    return w > 0 ? std::min(1.0f, float(p.h - size.left + 1) / float(w)) : 1.0f;
}

void vgcDrumPad::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    if (!mouseEnabled) return;
    buttons = buttonsNow(ctx, buttons);
    // After the release it stays lit, unreported.
    pressAt(*this, ctx, where, positionValue(where), buttons, listener, value, 1.0f);
}

//------------------------------------------------------------------------
vgcLevelMeter::vgcLevelMeter(const CRect& r, CControlListener* l, int32_t t, CBitmap* b)
    : CVuMeter(r, b, nullptr, 1, kHorizontal) {
    // The CVuMeter constructor takes neither listener nor tag, so both are set here. The meter
    // accepts clicks only when it has a listener and a tag that is not negative.
    listener = l;
    tag = t;
    setMouseEnabled(l && t >= 0);
    setDecreaseStepValue(0);
}

vgcLevelMeter::~vgcLevelMeter() = default;

void vgcLevelMeter::draw(CDrawContext* ctx) {
    bounceValue();
    const float span = vmax - vmin;
    const float v = span > 0 ? (value - vmin) / span : 0;
    const int32_t w = onBitmap ? onBitmap->getWidth() : 0, h = onBitmap ? onBitmap->getHeight() : 0;
    rectOff = rectOn = size;
    // Both edges scale with the bitmap's width, not the control's. The lit edge uses w + 1, so
    // truncation can never leave it short of the unlit one: with w = 100 and v = 0.995 the unlit
    // part starts at 99 and the lit part ends at 100.
    rectOff.left = size.left + int32_t(float(w) * v);
    rectOn.right = size.left + int32_t(float(w + 1) * v);
    // Two rows are the least that can be split into an unlit and a lit half. The rectangles above
    // are updated even when nothing is drawn, because litRect and unlitRect hand them out.
    if (onBitmap && h >= 2) {
        drawPart(*onBitmap, ctx, rectOff, CPoint(int32_t(float(w) * v), 0), transparent);
        drawPart(*onBitmap, ctx, rectOn, CPoint(0, h / 2), transparent);
    }
    setDirty(false);
}

void vgcLevelMeter::mouse(CDrawContext* ctx, CPoint&, int32_t buttons) {
    if (!mouseEnabled || !listener) return;
    buttons = buttonsNow(ctx, buttons);
    if (buttons & kLButton) listener->valueChanged(ctx, this);
}

//------------------------------------------------------------------------
namespace {

int32_t widthOf(CBitmap* b) {
    return b ? b->getWidth() : 0;
}
int32_t heightOf(CBitmap* b) {
    return b ? b->getHeight() : 0;
}

}  // namespace

// The limits keep the whole handle inside the control. With a width of 100 and a handle of 11 the
// centre travels from 5 to 94, so the left edge runs from 0 to 89 and the right one ends at 100.
vgcHSlider::vgcHSlider(const CRect& r, CControlListener* l, int32_t t, CBitmap* h, CBitmap* b)
    : CHorizontalSlider(r, l, t, widthOf(h) / 2, r.width() - (widthOf(h) - 1) / 2 - 1, h, b, CPoint(),
                        kHorizontal | kLeft) {
    // The travel is of the handle's centre; its left edge lies half a handle before.
    setOffsetHandle(CPoint(-(handleWidth / 2), 0));
    setDrawTransparentHandle(false);
}

vgcHSlider::vgcHSlider(const CRect& r, CControlListener* l, int32_t t, CBitmap* h, CBitmap* b, bool free)
    : vgcHSlider(r, l, t, h, b) {
    setFreeClick(free);
}

void vgcHSlider::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    buttons = buttonsNow(ctx, buttons);
    // The right click is offered first; only a press that was not taken as one reaches the base
    // class and moves the handle.
    if (!vgcReportRightClick(*this, ctx, buttons)) CHorizontalSlider::mouse(ctx, where, buttons);
}

// With the numbers 100 and 11 a value of 0.5 gives -5 + 5 + int(89 * 0.5) = 44. An empty value
// range puts the handle at the left end instead of dividing by zero.
int32_t vgcHSlider::handlePosition() const {
    const float span = vmax - vmin;
    const float v = span > 0 ? (std::clamp(value, vmin, vmax) - vmin) / span : 0;
    return offsetHandle.h + minPos + int32_t(float(maxPos - minPos) * v);
}

void vgcHSlider::draw(CDrawContext* ctx) {
    bounceValue();
    const int32_t x = handlePosition();
    const CCoord w = size.width(), h = size.height();
    if (background) {
        // The offscreen context is the frame's: without one nothing is drawn.
        if (frame) {
            COffscreenContext off(frame, w, h, kBlackCColor);
            // Offscreen coordinates start at 0, so the slider's own position is left out until the
            // final copy. The track changes from filled to empty at the handle's left edge, and
            // the handle is drawn last to cover that seam.
            drawPart(*background, &off, CRect(x, 0, w, h), CPoint(x, 0), transparent);
            drawPart(*background, &off, CRect(0, 0, x, h), CPoint(0, h), transparent);
            if (handle)
                drawPart(*handle, &off,
                         CRect(x, offsetHandle.v, x + handleWidth, offsetHandle.v + handleHeight), CPoint(),
                         transparentHandle);
            off.copyFrom(ctx, size, CPoint());
        }
    } else if (handle) {
        // With no background the handle goes straight to the target context and needs the slider's
        // position added. What lies behind stays visible, which the envelope graph relies on for
        // its two handles.
        const CRect hr(size.left + x, size.top + offsetHandle.v, size.left + x + handleWidth,
                       size.top + offsetHandle.v + handleHeight);
        drawPart(*handle, ctx, hr, CPoint(), transparentHandle);
    }
    setDirty(false);
}

vgcVSlider::vgcVSlider(const CRect& r, CControlListener* l, int32_t t, CBitmap* h, CBitmap* b)
    : CVerticalSlider(r, l, t, heightOf(h) / 2, r.height() - (heightOf(h) - 1) / 2 - 1, h, b, CPoint(),
                      kVertical | kBottom) {
    setOffsetHandle(CPoint(0, -(handleHeight / 2)));
    setDrawTransparentHandle(false);
}

void vgcVSlider::mouse(CDrawContext* ctx, CPoint& where, int32_t buttons) {
    buttons = buttonsNow(ctx, buttons);
    if (!vgcReportRightClick(*this, ctx, buttons)) CVerticalSlider::mouse(ctx, where, buttons);
}

int32_t vgcVSlider::handlePosition() const {
    const float span = vmax - vmin;
    const float v = span > 0 ? (std::clamp(value, vmin, vmax) - vmin) / span : 0;
    // Pixel rows grow downwards, hence 1 - v. With a height of 100 and a handle of 11, value 0
    // puts the top edge at 89 and value 1 at 0.
    return offsetHandle.v + minPos + int32_t(float(maxPos - minPos) * (1 - v));
}

void vgcVSlider::draw(CDrawContext* ctx) {
    bounceValue();
    const int32_t y = handlePosition();
    const CCoord w = size.width(), h = size.height();
    if (frame) {
        COffscreenContext off(frame, w, h, kBlackCColor);
        if (background) {
            drawPart(*background, &off, CRect(0, 0, w, y), CPoint(0, 0), transparent);
            // The filled column starts one control width to the right in the bitmap, so the part
            // from the handle down is read from x = w at the same row.
            drawPart(*background, &off, CRect(0, y, w, h), CPoint(w, y), transparent);
        }
        if (handle)
            drawPart(*handle, &off, CRect(offsetHandle.h, y, offsetHandle.h + handleWidth, y + handleHeight),
                     CPoint(), transparentHandle);
        off.copyFrom(ctx, size, CPoint());
    }
    setDirty(false);
}

vgcHSliderOv::vgcHSliderOv(const CRect& r, CControlListener* l, int32_t t, CBitmap* h, CBitmap* b,
                           int32_t lines)
    : vgcHSlider(r, l, t, h, b) {
    makeOverlay(this, lines, 17, 2);
}

vgcHSliderOv::~vgcHSliderOv() = default;

void vgcHSliderOv::draw(CDrawContext* ctx) {
    vgcHSlider::draw(ctx);
    // The caption comes after the slider, whose copy covers its whole area and would otherwise
    // paint over it.
    drawOverlay(ctx);
    setDirty(false);
}

vgcHSliderDragOv::vgcHSliderDragOv(const CRect& r, CControlListener* l, int32_t t, CBitmap* h, CBitmap* b,
                                   int32_t lines)
    : vgcHSlider(r, l, t, h, b, false) {
    makeOverlay(this, lines, 0, -2);
    overlay->setMargins(CRect(6, r.height() + 2, 0, 0));
}

vgcHSliderDragOv::~vgcHSliderDragOv() = default;

void vgcHSliderDragOv::draw(CDrawContext* ctx) {
    vgcHSlider::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

vgcVSliderOv::vgcVSliderOv(const CRect& r, CControlListener* l, int32_t t, CBitmap* h, CBitmap* b,
                           int32_t lines)
    : vgcVSlider(r, l, t, h, b) {
    makeOverlay(this, lines, 13, -1);
}

vgcVSliderOv::~vgcVSliderOv() = default;

void vgcVSliderOv::draw(CDrawContext* ctx) {
    vgcVSlider::draw(ctx);
    drawOverlay(ctx);
    setDirty(false);
}

//------------------------------------------------------------------------
vgcEnvelopeGraph::vgcEnvelopeGraph(const CRect& r, CBitmap* b, vgcHSlider* h0, vgcHSlider* h1)
    : CControl(r, nullptr, -1, b), handle{h0, h1} {
    // The knob size is taken from the second slider alone; without it both sizes stay 0.
    if (h1) {
        knobWidth = h1->getHandleWidth();
        knobHeight = h1->getHandleHeight();
    }
    // Handle 1 goes first because setting handle 0's value computes handleX[1] and moves handle 1.
    // In the other order that position would be reset to 0 and the move would use a width not yet
    // filled in.
    for (int32_t i : {1, 0}) {
        handleSpan[i] = handle[i] ? handle[i]->getViewSize().width() : knobWidth;
        handleX[i] = 0;
        setHandleValue(i, 0);
        setHandleLevel(i, 1);
    }
}

void vgcEnvelopeGraph::moveHandle(int32_t i) {
    if (!handle[i]) return;
    const CRect r(size.left + handleX[i], size.top + handleY[i], size.left + handleX[i] + handleSpan[i],
                  size.top + handleY[i] + knobHeight);
    // The clickable area has to move along with the view, or clicks would still land at the old
    // place.
    handle[i]->setViewSize(r);
    handle[i]->setMouseableArea(r);
    handle[i]->setDirty();
}

void vgcEnvelopeGraph::setHandleValue(int32_t i, float v) {
    if (i < 0 || i > 1) return;
    if (handle[i]) {
        handle[i]->setValue(v);
        handle[i]->setDirty();
    }
    if (i == 0) {
        // Handle 1 starts one pixel after handle 0's knob. With a knob of 10, a span of 60 and v =
        // 0.5 that is 10 + 25 + 1 = 36.
        handleX[1] = handle[0] ? knobWidth + int32_t(float(handleSpan[0] - knobWidth) * v) + 1 : 1;
        moveHandle(1);
    }
    setDirty();
}

void vgcEnvelopeGraph::setHandleLevel(int32_t i, float level) {
    if (i < 0 || i > 1) return;
    // Level 1 is the top edge and level 0 the lowest place where the knob still fits: height 50,
    // knob 10 and level 0.25 give 40 * 0.75 = 30.
    handleY[i] = int32_t(float(size.height() - knobHeight) * (1 - level));
    moveHandle(i);
    setDirty();
}

// The knob's left edge relative to the graph; its travel is the slider's span less one knob.
int32_t vgcEnvelopeGraph::knobX(int32_t i) const {
    const float v = handle[i] ? handle[i]->getValue() : 0;
    return handleX[i] + int32_t(v * float(handleSpan[i] - knobWidth));
}

void vgcEnvelopeGraph::draw(CDrawContext* ctx) {
    if (background) background->draw(ctx, size, CPoint());
    ctx->setFrameColor(vgcColors::kGraphLine);
    const CCoord left = size.left, top = size.top;
    const CCoord centre0 = top + handleY[0] + knobHeight / 2;
    if (handle[0]) {
        ctx->moveTo(CPoint(left, size.bottom - 1));
        ctx->lineTo(CPoint(left + knobX(0), centre0));
    }
    if (handle[1]) {
        // The second segment runs from the right edge of the first knob to the left edge of the
        // second. When the knobs touch or overlap, v is not positive, the loop is skipped and a
        // straight line remains.
        const CPoint s(left + (handle[0] ? knobX(0) + knobWidth : handleX[0]), centre0);
        const CPoint e(left + knobX(1), top + handleY[1] + knobHeight / 2);
        const int32_t v = e.h - s.h, dy = e.v - s.v;
        ctx->moveTo(s);
        for (int32_t i = 0; i < v; ++i) {
            // One step has no span to index over: it stays at the start height.
            const int32_t index = v > 1 ? 1 + (v - 1 - i) * 255 / (v - 1) : 256;
            // The table is read backwards from 256 to 1, so it needs at least 257 entries. With v
            // = 5 the indices begin 256, 192 and end at 1. A table value of 1 keeps the start
            // height and 0 reaches the end height.
            const float c = VelisaTables::envelopeCurve[index];
            ctx->lineTo(CPoint(s.h + i, s.v + int32_t((1 - c) * float(dy) + 0.5f)));
        }
        ctx->lineTo(e);
        if (sustainLine) {
            ctx->moveTo(CPoint(left + knobX(1) + knobWidth, e.v));
            ctx->lineTo(CPoint(size.right - 1, e.v));
        }
    }
    // The graph draws the sliders itself, after the lines, so the knobs lie on top of the curve.
    for (vgcHSlider* h : handle)
        if (h) h->draw(ctx);
    setDirty(false);
}
