#pragma once
// The native single-line edit that lies over a text edit while it is
// being edited. The platform layer installs the factory; without one no
// native edit opens.
#include <functional>
#include <string>

#include "mvui/draw/Font.h"
#include "mvui/view/BaseObject.h"
#include "mvui/view/Geometry.h"

namespace MvUi {

class TextEdit;

class PlatformTextEdit : public BaseObject {
  public:
    // What the native edit is made with.
    struct Request {
        Rect rect;  // frame coordinates
        Font* font = nullptr;
        Color fontColor;
        int alignment = 1;  // 0 left, 1 centred, 2 right
        std::u16string text;
        bool selectAll = true;
        int maxLength = 255;
    };
    using Factory = std::function<MvLib::SharedRef<PlatformTextEdit>(TextEdit& edit, const Request& request)>;

    // The copy of the window's text, kept after every change.
    virtual const std::u16string& getText() const = 0;
    virtual void setText(const std::u16string& text) = 0;
    // False once the window is gone.
    virtual bool hasWindow() const = 0;
    // The edit no longer hears from the window.
    virtual void detach() = 0;

    // Returns the previous factory.
    static Factory setFactory(Factory factory);
    // Null without a factory.
    static MvLib::SharedRef<PlatformTextEdit> create(TextEdit& edit, const Request& request);
};

}  // namespace MvUi
