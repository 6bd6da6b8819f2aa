#pragma once
// Text edits: a label typed over through a native edit while editing; a
// numeric edit that also slides by drag, keys and wheel; and a sliding
// edit that edits another control's value.
#include "mvui/controls/ParamDisplay.h"
#include "mvui/controls/PlatformTextEdit.h"
#include "mvui/controls/Slider.h"
#include "mvui/view/FocusView.h"

namespace MvUi {

class TextEdit : public TextLabel, public FocusView<TextEdit> {
  public:
    using Parser = std::function<bool(const std::u16string& text, double& value)>;
    using CharFilter = std::function<bool(char16_t ch)>;

    TextEdit(ControlListener* listener, int tag, std::u16string text, int widthInChars, uint32_t styleFlags);
    ~TextEdit() override;

    void draw(DrawContext& context) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onKeyDown(const KeyCode& key) override;
    using TextLabel::onWheel;
    bool onWheel(const Point& where, const int& axis, double distance, const ButtonState& buttons) override;
    void onSizeChanged() override {}
    void looseFocus() override;
    void takeFocus() override;
    void removed(ViewContainer* parent) override;
    bool isTextEntry() override { return true; }
    void setValue(double v) override;
    bool isEditing() override { return (flags & kEditing) || nativeEdit; }
    void setText(const std::u16string& text) override;

    // Two decimals in the classic number form; the parser reads a number
    // from the start of the text and ignores the rest.
    static void setDecimalFormat(TextEdit& edit);
    static bool parseDecimal(const std::u16string& text, double& value);
    // The value truncated toward zero as a signed byte, or as a whole
    // number; both read a 32-bit whole number from the start of the text
    // (leading blanks skipped, the rest ignored) and clamp nothing.
    static void setByteFormat(TextEdit& edit);
    static void setIntFormat(TextEdit& edit);
    static bool formatByte(double value, std::u16string& text);
    static bool formatInt(double value, std::u16string& text);
    static bool parseInt(const std::u16string& text, double& value);

    void openNativeEdit();
    // From the native edit: ends the edit, committing when accepted.
    using TextLabel::endEdit;
    void endEdit(bool accepted);
    void commitText(PlatformTextEdit& native);
    Rect getEditRect();

    Parser valueParser;
    CharFilter charFilter;
    bool liveUpdate = false;
    bool acceptOnFocusLoss = true;
    MvLib::SharedRef<PlatformTextEdit> nativeEdit;
    bool accepted = false;

  protected:
    // Stores a shown text, lower-cased when flagged, and mirrors it into
    // an open native edit.
    void storeText(const std::u16string& t);
    bool holdsFocus();
};

class SlidingTextEdit : public TextEdit, public _Slider<SlidingTextEdit, 0> {
  public:
    SlidingTextEdit(ControlListener* listener, int tag, std::u16string text, int widthInChars);
    ~SlidingTextEdit() override;
    static MvLib::SharedRef<SlidingTextEdit> create(ControlListener* listener, int tag, std::u16string text,
                                                    int widthInChars);

    void draw(DrawContext& context) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onMouseUp(const Point& where, const ButtonState& buttons) override;
    int onMouseMoved(const Point& where, const ButtonState& buttons) override;
    int onKeyDown(const KeyCode& key) override;
    bool onWheel(const Point& where, const int& axis, double distance, const ButtonState& buttons) override;

    float fineDivisor = 10.0f;
    double dragStep = 10.0;
    Point dragAnchor;
};

class SlidingTextProxy : public SlidingTextEdit, private ControlListener {
  public:
    SlidingTextProxy(Control* target, int tag, int widthInChars);
    ~SlidingTextProxy() override;

    void draw(DrawContext& context) override;
    bool isDirty() override;
    void setValue(double v) override;
    using SlidingTextEdit::modifierClicked;

    MvLib::SharedRef<Control> target;

  private:
    void valueChanged(Control*) override;
    bool modifierClicked(Control*, uint32_t) override { return false; }
    void beginEdit(Control*) override;
    void endEdit(Control*) override;
};

}  // namespace MvUi
