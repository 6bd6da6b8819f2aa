/*
 * Turns presses, arrow keys and the wheel into values, and values into frames of the background
 * picture. Input handlers set the value first, then notify the listener and ask for a repaint as
 * needed; the draw methods work out the frame from the value. An edit may be opened in one handler
 * and closed in another: by the release for the mouse, by onKeyUp for the rocker's keys, and by
 * the timer's message for its wheel.
 */
#include "mvui/controls/Switch.h"

#include <algorithm>
#include <cmath>

#include "mvui/skin/StyleNames.h"
#include "mvui/view/KeyCode.h"

namespace MvUi {

namespace {

// The frame of a normalized position among n frames; an empty range is
// position 0.
int frameOf(double position, int n) {
    // Adding 0.5 before the cut rounds to the nearest frame: position 0.6 among 5 frames is 2.4,
    // so frame 2.
    return int((n - 1) * position + 0.5);
}

// Callers must have checked that the view has a background.
void drawFrame(View& v, DrawContext& context, int frame) {
    v.background->draw(context, v.viewRect, frame, Point(0, 0), 1.0f);
}

}  // namespace

Switch::Switch(ControlListener* l, int tag, uint32_t style)
    : Control(l, tag, style), FocusView<Switch>(static_cast<View&>(*this)) {
    defaultValue = 0.0;
    typeId = StyleNames::intern(StyleNames::kTypes, "switch");
}

Switch::~Switch() = default;

void Switch::draw(DrawContext& context) {
    if (!background) return;
    const double p = getNormalizedValue();
    drawFrame(*this, context, frameOf(inverted() ? 1 - p : p, frames()));
}

int Switch::onMouseDown(const Point& where, const ButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseNotHandled;
    beginEdit();
    // Control with the left button alone restores the default. Nothing is captured, so the edit is
    // closed here instead of in onMouseUp.
    if ((buttons & kButtonsMask) == kLButton && (buttons & kControl)) {
        if (defaultValue != value) {
            setValue(defaultValue);
            notifyValueChanged();
        }
        endEdit();
        return kMouseHandled;
    }
    return onMouseMoved(where, buttons);
}

int Switch::onMouseMoved(const Point& where, const ButtonState& buttons) {
    const int n = frames();
    // Fewer than two frames would make n - 1 zero below. The test also covers a missing
    // background, for which frames() gives 0, so the picture can be used from here on.
    if (!(buttons & kLButton) || n < 2) return kMouseHandledCapture;
    const bool horizontal = styleFlags & kHorizontal;
    const Point size = background->getSize();
    const double cell = (horizontal ? size.x : size.y) / n;
    if (!(cell > 0)) return kMouseHandledCapture;
    const double offset = horizontal ? where.x - viewRect.left : where.y - viewRect.top;
    // The cell under the pointer, spread over [0, 1]. With 3 cells of 30, an offset of 45 lies in
    // cell 1 and gives 0.5; an offset of 100 gives 1.5, which the clamp brings back to 1.
    double position = double(int(offset / cell)) / (n - 1);
    if (inverted()) position = 1 - position;
    position = std::clamp(position, 0.0, 1.0);
    setValue(min + (max - min) * position);
    if (isDirty()) {
        notifyValueChanged();
        invalidate();
    }
    return kMouseHandledCapture;
}

int Switch::onMouseUp(const Point&, const ButtonState&) {
    endEdit();
    return kMouseHandledCapture;
}

int Switch::onKeyDown(const KeyCode& key) {
    const int n = frames();
    if (key.modifiers != 0 || n < 2) return -1;
    // A value between two frames counts as the nearest one, and the step is taken from there.
    int index = frameOf(getNormalizedValue(), n);
    if (key.character == 0 && key.virtualKey == kVKeyUp && index > 0)
        --index;
    else if (key.character == 0 && key.virtualKey == kVKeyDown && index < n - 1)
        ++index;
    // With a range of 0 to 10 and 5 frames, index 3 gives 7.5.
    setValue(min + (max - min) * index / (n - 1));
    if (!isDirty()) return -1;
    invalidate();
    beginEdit();
    notifyValueChanged();
    endEdit();
    return 1;
}

RockerSwitch::RockerSwitch(ControlListener* l, int tag, uint32_t style)
    : Control(l, tag, style), FocusView<RockerSwitch>(static_cast<View&>(*this)) {
    min = -1.0;
    max = 1.0;
    typeId = StyleNames::intern(StyleNames::kTypes, "switch");
    setStyleClass("rocker");
}

RockerSwitch::~RockerSwitch() {
    // The timer was made with this control as its target, so it must not run on after the control
    // is gone.
    if (returnTimer) returnTimer->stop();
}

MvLib::SharedRef<RockerSwitch> RockerSwitch::create(ControlListener* l, int tag, uint32_t style) {
    return MvLib::makeRef<RockerSwitch>(l, tag, style);
}

void RockerSwitch::draw(DrawContext& context) {
    // The range of -1 to 1 set in the constructor makes this frame 0, 1 or 2, with the centre at
    // 1.
    if (background) drawFrame(*this, context, int(value) + 1);
}

int RockerSwitch::onMouseDown(const Point& where, const ButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseNotHandled;
    flags |= kEditing;
    // Must be stored before the first move is handled: it is the value that returns when the
    // pointer leaves the control.
    pressValue = value;
    if (listener) listener->beginEdit(this);
    return onMouseMoved(where, buttons);
}

int RockerSwitch::onMouseMoved(const Point& where, const ButtonState& buttons) {
    if (!(buttons & kLButton)) return kMouseHandledCapture;
    double target = pressValue;
    const Rect& r = viewRect;
    if (where.x >= r.left && where.x <= r.right && where.y >= r.top && where.y <= r.bottom) {
        const Point c = r.getCenter();
        // The middle line belongs to the low half: in a control from 0 to 40, a pointer at 20
        // gives min and one at 21 gives max.
        const bool low = (styleFlags & kHorizontal) ? where.x <= c.x : where.y <= c.y;
        target = low ? min : max;
    }
    setValue(target);
    if (isDirty()) {
        notifyValueChanged();
        invalidate();
    }
    return kMouseHandledCapture;
}

int RockerSwitch::onMouseUp(const Point&, const ButtonState&) {
    setValue(centre());
    if (isDirty()) invalidate();
    endEdit();
    return kMouseHandledCapture;
}

bool RockerSwitch::onWheel(const Point&, double distance, const ButtonState&) {
    setValue(distance > 0 ? min : max);
    if (isDirty()) {
        invalidate();
        beginEdit();
        notifyValueChanged();
    }
    if (!returnTimer) returnTimer = MvLib::makeRef<GUITimer>(this, kReturnPeriod);
    // Stopping before starting begins the period afresh, so the rocker springs back after the last
    // wheel step and not after the first.
    returnTimer->stop();
    returnTimer->start();
    return true;
}

int RockerSwitch::notify(Notified* sender, const char* message) {
    // Testing returnTimer first keeps a null sender from matching when there is no timer.
    if (returnTimer && sender == returnTimer.get()) {
        setValue(centre());
        notifyValueChanged();
        endEdit();
        // The sender goes away with the last reference: keep it for the call.
        MvLib::SharedRef<GUITimer> timer = std::move(returnTimer);
        timer->stop();
        return 1;
    }
    return Control::notify(sender, message);
}

int RockerSwitch::onKeyDown(const KeyCode& key) {
    if (key.modifiers != 0) return -1;
    double target;
    const bool h = styleFlags & kHorizontal, v = styleFlags & kVertical;
    if (h && key.virtualKey == kVKeyLeft)
        target = -1;
    else if (h && key.virtualKey == kVKeyRight)
        target = 1;
    else if (v && key.virtualKey == kVKeyUp)
        target = -1;
    else if (v && key.virtualKey == kVKeyDown)
        target = 1;
    else
        return -1;
    setValue(target);
    invalidate();
    // The edit stays open while the key is down; onKeyUp centres the rocker, reports that and then
    // ends it.
    beginEdit();
    notifyValueChanged();
    return 1;
}

int RockerSwitch::onKeyUp(const KeyCode& key) {
    if (key.modifiers != 0) return -1;
    switch (key.virtualKey) {
        case kVKeyLeft:
        case kVKeyRight:
        case kVKeyUp:
        case kVKeyDown:
            break;
        default:
            return -1;
    }
    setValue(centre());
    invalidate();
    notifyValueChanged();
    endEdit();
    return 1;
}

MovieBitmap::MovieBitmap(ControlListener* l, int tag) : Control(l, tag, 0) {}

MovieBitmap::~MovieBitmap() = default;

void MovieBitmap::draw(DrawContext& context) {
    if (background) drawFrame(*this, context, frameOf(getNormalizedValue(), background->getFrameCount()));
}

VuMeter::VuMeter(int tag) : Control(nullptr, tag, 2) {
    typeId = StyleNames::intern(StyleNames::kTypes, "vumeter");
    setWantsIdle(true);
}

VuMeter::~VuMeter() = default;

MvLib::SharedRef<VuMeter> VuMeter::create(int tag) {
    return MvLib::makeRef<VuMeter>(tag);
}

void VuMeter::onIdle() {
    // A steady level asks for no repaint.
    if (value != lastDrawnValue) invalidate();
}

void VuMeter::draw(DrawContext& context) {
    if (!background) return;
    setValue(value);
    const double p = getNormalizedValue();
    const double h = background->getSize().y;
    // The unlit share in whole segments. With 10 segments, a level of 0.73 and a height of 104, 3
    // segments are unlit: 31.2, which becomes row 31. Without segments the whole meter is unlit.
    double unlit = segments > 0 ? double(int(segments * (1 - p) + 0.5)) / segments * h : h;
    // On a whole row: a step inside a row would resample the whole lit part.
    unlit = std::floor(unlit + 0.5);
    const Rect& r = viewRect;
    // An empty part is not drawn.
    if (unlit > 0)
        background->draw(context, Rect(r.left, r.top, r.right, r.top + unlit), 1, Point(0, 0), 1.0f);
    // The lit part starts as far down in the picture as it does on the view, so the two frames
    // meet without a shift.
    if (r.top + unlit < r.bottom)
        background->draw(context, Rect(r.left, r.top + unlit, r.right, r.bottom), 0, Point(0, unlit), 1.0f);
}

}  // namespace MvUi
