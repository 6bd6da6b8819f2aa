#pragma once
// Mix-in of controls stepped by the wheel and the arrow keys: fine steps
// with Shift, and the complete notifying change. The wheel acts only on a
// control that holds the focus, so that it scrolls the pane otherwise.
#include <cstdint>

#include "mvui/controls/Control.h"
#include "mvui/view/Frame.h"
#include "mvui/view/KeyCode.h"

namespace MvUi {

template <class Derived, int32_t Variant>
class _Slider {
  public:
    void setValueNotify(double v) {
        Control& c = control();
        if (v == c.value) return;
        c.invalidate();
        c.beginEdit();
        c.setValue(v);
        c.notifyValueChanged();
        c.endEdit();
    }

    float fineFactor = 10.0f;

  protected:
    bool sliderWheel(double distance, const ButtonState& buttons) {
        Control& c = control();
        Frame* f = c.getFrame();
        if (!c.isAttached() || !f) return false;
        View* focus = f->getFocusView();
        if (!focus || (focus != &c && !c.isChild(focus))) return false;
        double delta = distance;
        if (buttons & kShift) delta /= fineFactor;
        setValueNotify(c.value + c.increment * delta);
        return true;
    }

    int sliderKeyDown(const KeyCode& key) {
        double delta;
        switch (key.virtualKey) {
            case kVKeyLeft:
            case kVKeyDown:
                delta = -1;
                break;
            case kVKeyUp:
            case kVKeyRight:
                delta = 1;
                break;
            default:
                return -1;
        }
        if (key.isShift()) delta /= fineFactor;
        Control& c = control();
        setValueNotify(c.value + c.increment * delta);
        return 1;
    }

  private:
    Control& control() { return *static_cast<Derived*>(this); }
};

}  // namespace MvUi
