#pragma once
// A combo box: one entry of a list model with a drop-down arrow, and a
// native editable combo box over it while it has the focus.
#include <array>
#include <functional>

#include "mvui/controls/ParamDisplay.h"
#include "mvui/controls/PlatformComboBox.h"
#include "mvui/tables/ListBox.h"
#include "mvui/view/FocusView.h"

namespace MvUi {

class ComboBox : public ParamDisplay, public FocusView<ComboBox>, public PrefixNumbered {
  public:
    using CharFilter = std::function<bool(char16_t ch)>;

    // The model is not owned.
    ComboBox(ListModel<ComboBox>* model, ControlListener* listener, int tag, int widthInChars,
             uint32_t styleFlags);
    ~ComboBox() override;

    Point& getPreferredSize(Point& out) override;
    void draw(DrawContext& context) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onKeyDown(const KeyCode& key) override;
    void applyStyle(const Style& style) override;
    int onMouseEntered(const Point& where, const ButtonState& buttons) override;
    int onMouseExited(const Point& where, const ButtonState& buttons) override;
    void onSizeChanged() override {}
    void looseFocus() override;
    void takeFocus() override;
    bool getFocusPath(GraphicsPath&) override { return true; }
    bool isTextEntry() override { return true; }
    void setValue(double v) override;

    // The entry's text, or the typed text for no entry, a disabled box or
    // an index the model no longer has.
    const std::u16string& getText();
    void setSelectedIndex(int index) { setValue(index); }
    void selectNone() { setValue(-1); }
    // From the native control: the user picked an entry.
    void selectNotify(int index);
    void setTypedText(const std::u16string& text);
    void updateRange();
    // From the native control: ends the edit, committing when accepted.
    void endEdit(bool accepted);
    void commitText(PlatformComboBox& native);
    Rect getEditRect();
    int numEntries();

    CharFilter charFilter;
    std::array<Color, 3> listColors{Color(127, 127, 127, 255), Color(255, 255, 255, 255),
                                    Color(0, 0, 0, 255)};
    Color arrowColor = Color(0, 0, 0, 255);
    Color buttonFrameColor = Color(100, 100, 100, 255);
    std::array<Color, 2> buttonGradient{Color(255, 255, 255, 255), Color(127, 127, 127, 255)};
    Color buttonOpenColor = Color(127, 127, 127, 255);
    bool liveUpdate = false;
    bool commitUnchanged = false;
    bool acceptOnFocusLoss = true;
    std::u16string typedText;
    MvLib::SharedRef<PlatformComboBox> nativeCombo;
    ListModel<ComboBox>* model;
    int32_t widthInChars;
    int32_t selectedIndex = -1;
    bool accepted = false;
    uint8_t buttonState = 0;

  private:
    bool holdsFocus();
    void drawArrowButton(DrawContext& context);
};

}  // namespace MvUi
