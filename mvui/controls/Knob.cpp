/*
 * Turns pointer drags, wheel steps and arrow keys into a knob's value and shows that value as one
 * frame of a background strip. A press opens the edit gesture, records the starting state and
 * fixes the drag as linear or circular; moves work the value out from that state and the pointer,
 * and the release closes the gesture.
 */
#include "mvui/controls/Knob.h"

#include <cmath>
#include <numbers>

#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"

namespace MvUi {

const char KnobBase::kKnobModeKey[] = "MvUi::KnobBase::knob-mode";

KnobBase::KnobBase(ControlListener* l, int tag)
    : Control(l, tag, 0), FocusView<KnobBase>(static_cast<View&>(*this)) {
    typeId = StyleNames::intern(StyleNames::kTypes, "knob");
}

KnobBase::~KnobBase() = default;

int KnobBase::onMouseDown(const Point& where, const ButtonState& buttons) {
    if ((buttons & kButtonsMask) != kLButton) return kMouseNotHandled;
    beginEdit();
    if (buttons & kControl) {
        if (defaultValue != value) {
            setValue(defaultValue);
            notifyValueChanged();
        }
        // No drag follows on this path, so the gesture is closed here.
        endEdit();
        return kMouseHandled;
    }
    dragStart = where;
    angularValue = lastDrawnValue;
    dragAnchor = value;
    dragPixels = 200.0;
    valuePerPixel = (max - min) * 0.005;
    dragButtons = buttons;
    const bool modeLinear = frame && frame->getProperty(kKnobModeKey, 0) == kLinear;
    const bool alt = buttons & kAlt;
    // Alt swaps the mode: a linear frame with Alt gives a circular drag, a circular one with Alt a
    // linear drag.
    const bool linear = modeLinear != alt;
    if (linear) {
        if (buttons & kShift) dragPixels = fineFactor * 200.0;
        valuePerPixel = (max - min) / dragPixels;
    } else {
        angularValue = valueFromPoint(where - viewRect.getTopLeft());
    }
    linearDrag = linear;
    // With lastPoint equal to where, the call below returns at once, so a press alone leaves the
    // value as it was.
    lastPoint = where;
    return onMouseMoved(where, buttons);
}

int KnobBase::onMouseMoved(const Point& where, const ButtonState& buttons) {
    if ((buttons & kButtonsMask) != kLButton || (where.x == lastPoint.x && where.y == lastPoint.y))
        return kMouseHandledCapture;
    lastPoint = where;
    if (linearDrag) {
        const double d = (dragStart.y - where.y) + (where.x - dragStart.x);
        if (buttons != dragButtons) {
            const double pixels = buttons & kShift ? fineFactor * 200.0 : 200.0;
            const double perPixel = (max - min) / pixels;
            // Shifts the anchor so that the value does not jump when Shift changes mid-drag. With
            // range 0 to 1, fineFactor 10, anchor 0 and d = 50 the value is 0.25; the new step
            // yields only 0.025, so the anchor becomes 0.225.
            dragAnchor += (valuePerPixel - perPixel) * d;
            dragPixels = pixels;
            valuePerPixel = perPixel;
            dragButtons = buttons;
        }
        setValue(valuePerPixel * d + dragAnchor);
    } else {
        setValue(valueFromPoint(where - viewRect.getTopLeft()));
        const double half = (max - min) * 0.5;
        // A leap of over half the range means the pointer crossed the gap between the ends. Going
        // from 0.9 to 0.1 holds the value at max; angularValue stays 0.9, so the hold lasts until
        // the pointer's value is back within half a range of it.
        if (angularValue - value > half)
            setValue(max);
        else if (value - angularValue > half)
            setValue(min);
        else
            angularValue = value;
    }
    if (value != lastDrawnValue) notifyValueChanged();
    if (isDirty()) invalidate();
    return kMouseHandledCapture;
}

int KnobBase::onMouseUp(const Point&, const ButtonState&) {
    endEdit();
    return kMouseHandledCapture;
}

int KnobBase::onKeyDown(const KeyCode& key) {
    return sliderKeyDown(key);
}

bool KnobBase::onWheel(const Point&, const int&, double distance, const ButtonState& buttons) {
    return sliderWheel(distance, buttons);
}

void KnobBase::applyStyle(const Style& style) {
    Control::applyStyle(style);
    Point inset;
    if (style.getMargins(inset, 0)) knobInset = inset;
}

double KnobBase::valueFromPoint(const Point& p) const {
    const double cx = viewRect.getWidth() / 2;
    const double cy = viewRect.getHeight() / 2;
    const double rx = cx - knobInset.x;
    const double ry = cy - knobInset.y;
    if (!(rx > 0) || !(ry > 0) || max == min) return min;
    constexpr double pi = std::numbers::pi;
    const double range = angleRange;
    // Dividing by the radii lets an oval knob act as a round one. The middle of the sweep is
    // subtracted, so 0 is mid-travel. With the default angles a point straight right is 0 − 270
    // degrees, wrapped to 90, and 90 / 270 + 0.5 gives position 0.83.
    double a = std::atan2((p.y - cy) / ry, (p.x - cx) / rx) - (startAngle + angleRange / 2);
    while (a < -pi) a += 2 * pi;
    while (a >= pi) a -= 2 * pi;
    double position;
    if (a > range / 2)
        position = 1;
    else if (a < -range / 2)
        position = 0;
    else
        position = a / range + 0.5;
    return min + (max - min) * position;
}

AnimKnob::AnimKnob(ControlListener* l, int tag) : KnobBase(l, tag) {}

AnimKnob::~AnimKnob() = default;

MvLib::SharedRef<AnimKnob> AnimKnob::create(ControlListener* listener, int tag) {
    return MvLib::makeRef<AnimKnob>(listener, tag);
}

// Rounds to the nearest frame: 101 frames at a quarter of the range give 25.5, cut to 25. An empty
// range would divide by zero, hence frame 0.
int AnimKnob::frameFor(int frameCount) const {
    if (max == min) return 0;
    return int((frameCount - 1) * (value - min) / (max - min) + 0.5);
}

void AnimKnob::draw(DrawContext& context) {
    if (!background) return;
    background->draw(context, viewRect, frameFor(background->getFrameCount()), Point(0, 0), 1.0f);
}

}  // namespace MvUi
