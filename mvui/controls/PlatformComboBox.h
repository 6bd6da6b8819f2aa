#pragma once
// The native editable combo box that lies over a combo box while it has
// the keyboard focus. The platform layer installs the factory; without
// one no native control opens.
#include <functional>
#include <string>

#include "mvui/view/BaseObject.h"

namespace MvUi {

class ComboBox;

class PlatformComboBox : public BaseObject {
  public:
    using Factory = std::function<MvLib::SharedRef<PlatformComboBox>(ComboBox& combo)>;

    // The copy of the edit field's text, kept after every change.
    virtual const std::u16string& getText() const = 0;
    virtual void setText(const std::u16string& text) = 0;
    virtual void openList() = 0;
    virtual bool isListOpen() const = 0;
    // False once the window is gone.
    virtual bool hasWindow() const = 0;
    // The combo box no longer hears from the window.
    virtual void detach() = 0;

    // Returns the previous factory.
    static Factory setFactory(Factory factory);
    // Null without a factory.
    static MvLib::SharedRef<PlatformComboBox> create(ComboBox& combo);
    // The width of the system's vertical scroll bar arrow, which the
    // closed combo box gives its drop-down button; the platform layer
    // sets the system's value.
    static double& arrowWidth();
};

}  // namespace MvUi
