#pragma once
// Controls that show text: the value through a formatter, or a stored
// label text; the measuring and one-line drawing that the text widgets
// share.
#include <functional>
#include <string>

#include "mvui/controls/Control.h"
#include "mvui/draw/Font.h"

namespace MvUi {

class ParamDisplay : public Control {
  public:
    // Style flag bits read by the text widgets.
    enum : uint32_t {
        kShiftStart = 0x1,
        kVerticalText = 0x2,
        kMenuBit = 0x200,
        kNoText = 0x800,
        kDoubleClickStart = 0x2000,
        kComboBit = 0x8000,
        kLowerCase = 0x10000,
    };
    using Formatter = std::function<bool(double value, std::u16string& text)>;

    ParamDisplay(ControlListener* listener, int tag, uint32_t styleFlags);
    explicit ParamDisplay(uint32_t styleFlags = 0);
    ParamDisplay(const ParamDisplay& other);
    ~ParamDisplay() override;

    int getExpandFlags() override;
    void draw(DrawContext& context) override;
    void applyStyle(const Style& style) override;

    Point measureText(std::u16string_view text, int count) const;
    Point preferredSizeFor(std::u16string_view text, int count) const;
    void drawText(DrawContext& context, std::u16string_view text, const Rect& r, int alignment);
    void drawValue(DrawContext& context);
    void drawBackground(DrawContext& context, const Rect& r, int frame);
    void notifyLooseFocus();
    // The text of the value: the formatter's, else "%2.2f".
    std::u16string formatValue() const;

    // An opaque grey at half the colour's brightness.
    static Color greyed(const Color& c);
    // "%2.2f" in the classic number form, whatever the locale.
    static std::u16string formatDecimal(double v);
    // Every character in its lower-case form.
    static std::u16string lowerCase(std::u16string_view text);

    Formatter valueFormatter;
    MvLib::SharedRef<Font> font;
    Color fontColor;
    const char16_t* placeholder = u"-";
    Point textInsets;
    int32_t textAlignment = 1;
    bool antialiasText = true;
};

class TextLabel : public ParamDisplay {
  public:
    TextLabel(ControlListener* listener, int tag, std::u16string text, int widthInChars, uint32_t styleFlags);
    explicit TextLabel(std::u16string text = {}, int widthInChars = 0, uint32_t styleFlags = 0);
    ~TextLabel() override;
    static MvLib::SharedRef<TextLabel> create(std::u16string text, int widthInChars = 0,
                                              uint32_t styleFlags = 0);

    Point& getPreferredSize(Point& out) override;
    void draw(DrawContext& context) override;
    void applyStyle(const Style& style) override;
    virtual const std::u16string& getText() const { return text; }
    virtual void setText(const std::u16string& t);

    std::u16string text;
    int32_t widthInChars = 0;
};

struct PrefixNumbered {
    // The title with its running number in front ("%0*d %s"), or the
    // title itself when numbering is off or the index is negative.
    std::u16string numberTitle(std::u16string_view title, int index) const;

    int32_t digits = 0;
    int32_t first = 0;
};

}  // namespace MvUi
