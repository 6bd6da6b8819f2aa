#pragma once
// Test support: a native combo box driven from a script. Installed for a
// scope, it fills its list from the model and plays choices, cancels,
// typing, Return, Escape and Tab the way the platform's control does.
#include <vector>

#include "mvui/controls/ComboBox.h"

namespace MvUiTest {

using namespace MvUi;

class FakeComboBox : public PlatformComboBox {
  public:
    explicit FakeComboBox(ComboBox& combo);
    ~FakeComboBox() override;

    const std::u16string& getText() const override { return text_; }
    void setText(const std::u16string& text) override;
    void openList() override { listOpen_ = true; }
    bool isListOpen() const override { return listOpen_; }
    bool hasWindow() const override { return open_; }
    void detach() override { combo_ = nullptr; }

    // The list closed with a choice; the edit shows the entry's text.
    void choose(int index);
    // The list closed without one.
    void cancel();
    // Each character through the box's filter; a live box commits after
    // every change.
    void type(std::u16string_view chars);
    void replaceAll(const std::u16string& text);
    void pressReturn();
    void pressEscape();
    // As a Tab key event to the frame; answers what the frame answered.
    int pressTab(bool shift = false);
    // The face as the control paints it over the closed or open list.
    void paintFace(DrawContext& context);

    std::vector<std::u16string> entries;  // the list as filled, numbered
    int selected = -1;
    int textSets = 0;

  private:
    void changed();
    ComboBox* combo_;
    std::u16string text_;
    bool open_ = true;
    bool listOpen_ = false;
};

class ScopedFakeComboBoxes {
  public:
    ScopedFakeComboBoxes();
    ~ScopedFakeComboBoxes();
    ScopedFakeComboBoxes(const ScopedFakeComboBoxes&) = delete;
    ScopedFakeComboBoxes& operator=(const ScopedFakeComboBoxes&) = delete;

    FakeComboBox* last() const { return made.empty() ? nullptr : made.back().get(); }
    std::vector<MvLib::SharedRef<FakeComboBox>> made;

  private:
    PlatformComboBox::Factory previous_;
};

}  // namespace MvUiTest
