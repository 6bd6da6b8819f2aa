#pragma once
// The listener interface of controls. Listeners tell controls apart by tag.
#include <cstdint>

namespace MvUi {

class Control;

class ControlListener {
  public:
    virtual ~ControlListener() = default;
    virtual void valueChanged(Control*) {}
    // True when the listener consumed the click.
    virtual bool modifierClicked(Control*, uint32_t /*buttons*/) { return false; }
    virtual void beginEdit(Control*) {}
    virtual void endEdit(Control*) {}
};

}  // namespace MvUi
