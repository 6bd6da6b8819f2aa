/*
 * Keeps a control's value within its limits, tells when it needs redrawing and reports edits to
 * the listener. Setting a value is silent; the methods that notify report it as well, and
 * beginEdit and endEdit bracket the reports of one user action.
 */
#include "mvui/controls/Control.h"

#include <cmath>

#include "mvui/draw/UiSupport.h"
#include "mvui/view/Frame.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {

Control::Control(ControlListener* l, int tag_, uint32_t style) : listener(l), styleFlags(style) {
    tag = tag_;
    setTransparent(false);
    setMouseEnabled(true);
}

Control::Control(const Control& o)
    : View(o),
      min(o.min),
      max(o.max),
      lastDrawnValue(o.lastDrawnValue),
      defaultValue(o.defaultValue),
      increment(o.increment),
      listener(o.listener),
      value(o.value),
      styleFlags(o.styleFlags) {}

void Control::setDirty(bool dirty) {
    View::setDirty(dirty);
    // Makes the last drawn value differ from value: -1, or 0 when value is itself -1. The same
    // comparison lets isDirty catch a value assigned without setDirty.
    if (dirty)
        lastDrawnValue = value == -1.0 ? 0.0 : -1.0;
    else
        lastDrawnValue = value;
}

bool Control::isDirty() {
    return lastDrawnValue != value || View::isDirty();
}

bool Control::getFocusPath(GraphicsPath& path) {
    if (!isFocusable()) return true;
    Rect r;
    if (parent)
        parent->getVisibleRect(r, viewRect);
    else if (frame)
        frame->getVisibleRect(r, viewRect);
    if (!r.isEmpty()) {
        const double w = frame ? frame->focusWidth : 0;
        path.addRect(r);
        // The visible part and the same rectangle grown by focusWidth outline the ring: 10 to 50
        // with width 2 adds 8 to 52.
        path.addRect(Rect(r.left - w, r.top - w, r.right + w, r.bottom + w));
    }
    return true;
}

bool Control::modifierClicked(const ButtonState& buttons) {
    if (!listener || !(buttons & kModifierClickMask)) return false;
    return listener->modifierClicked(this, buttons);
}

void Control::setValue(double v) {
    // NaN fails both comparisons below and would be stored as it is, so it becomes max first.
    if (std::isnan(v))
        v = max;
    else if (v < min)
        v = min;
    else if (v > max)
        v = max;
    if (v != value) value = v;
}

void Control::setValueAndNotify(double v) {
    if (v == value) return;
    setValue(v);
    notifyValueChanged();
}

void Control::bounceValueAndNotify() {
    // A value between the limits goes to max: 0.4 in 0 to 1 becomes 1, and the next call gives 0.
    setValue(value == max ? min : max);
    invalidate();
    beginEdit();
    notifyValueChanged();
    endEdit();
}

double Control::getNormalizedValue() const {
    const double range = max - min;
    return range == 0 ? 0.0 : (value - min) / range;
}

void Control::setNormalizedValue(double x) {
    // With min 2 and max 6, 0.25 becomes 3.
    if (x >= 1)
        x = 1;
    else if (x <= 0)
        x = 0;
    setValue(min + (max - min) * x);
}

bool Control::resetOnDefaultClick(const ButtonState& buttons) {
    if ((buttons & kButtonsMask) != kLButton || !(buttons & kControl)) return false;
    if (defaultValue != value) {
        setValue(defaultValue);
        notifyValueChanged();
    }
    // True even when the value was the default already, so the caller can treat the click as used.
    return true;
}

void Control::beginEdit() {
    flags |= kEditing;
    if (listener) listener->beginEdit(this);
}

void Control::endEdit() {
    if (listener) listener->endEdit(this);
    // Cleared after the call, just as beginEdit sets it before, so the listener finds the flag set
    // both times.
    flags &= ~uint32_t(kEditing);
}

void Control::notifyValueChanged() {
    if (listener) listener->valueChanged(this);
}

}  // namespace MvUi
