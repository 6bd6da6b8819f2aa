#pragma once
// A view with a numeric value within a range that reports changes to one
// listener. A control needs drawing while its value differs from the
// value it was last marked clean at.
#include <cstdint>

#include "mvui/controls/ControlListener.h"
#include "mvui/view/View.h"

namespace MvUi {

class Control : public View {
  public:
    explicit Control(ControlListener* listener = nullptr, int tag = 0, uint32_t styleFlags = 0);
    Control(const Control& other);

    void setDirty(bool dirty) override;
    bool isDirty() override;
    bool drawsFocusOnTop() override { return false; }
    // Always true: the ring goes under the control.
    bool getFocusPath(GraphicsPath& path) override;
    // Asks the listener when the mask holds one of 0x4F.
    bool modifierClicked(const ButtonState& buttons) override;
    // Clamped to [min, max]; a NaN becomes max. Neither redraws nor notifies.
    virtual void setValue(double v);
    virtual bool isEditing() { return flags & kEditing; }

    void setValueAndNotify(double v);
    // The toggle of buttons, one whole edit gesture.
    void bounceValueAndNotify();
    // 0 for an empty range.
    double getNormalizedValue() const;
    void setNormalizedValue(double x);
    // A left-button Control-click restores the default.
    bool resetOnDefaultClick(const ButtonState& buttons);
    void beginEdit();
    void endEdit();
    void notifyValueChanged();

    double getValue() const { return value; }
    ControlListener* getListener() const { return listener; }
    void setListener(ControlListener* l) { listener = l; }

    double min = 0.0;
    double max = 1.0;
    double lastDrawnValue = 1.0;
    double defaultValue = 0.5;
    double increment = double(0.1f);
    ControlListener* listener;
    double value = 0.0;
    uint32_t styleFlags;
};

}  // namespace MvUi
