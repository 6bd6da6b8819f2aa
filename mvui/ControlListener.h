#pragma once
// The listener interface of controls. Listeners tell controls apart by tag.
namespace MvUi {

class Control {
  public:
    virtual ~Control() = default;
    int tag = 0;
};

class ControlListener {
  public:
    virtual ~ControlListener() = default;
    virtual void valueChanged(Control&) {}
    virtual bool modifierClicked(Control&, int /*buttons*/) { return false; }
    virtual void beginEdit(Control&) {}
    virtual void endEdit(Control&) {}
};

}  // namespace MvUi
