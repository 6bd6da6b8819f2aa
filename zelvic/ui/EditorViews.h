#pragma once
// The editor window's own widgets: text buttons, the timed toggle of MIDI
// select, tabbed and folding panes, and the panes of the window, which show
// the sound set's headline facts until their full forms replace them.
#include <string>
#include <vector>

#include "mvui/Layout.h"
#include "mvui/ParamDisplay.h"
#include "mvui/ViewContainer.h"
#include "zelvic/ui/EditorPane.h"

namespace ZV {
class Zelvic;
}

namespace ZV::Ui {

class PluginUi;

// A toggle that shows its state as the second frame of its background,
// with an optional text over it.
class TextButton : public MvUi::TextLabel {
  public:
    TextButton(MvUi::ControlListener* listener, int tag, std::u16string text);
    MvUi::Point& getPreferredSize(MvUi::Point& out) override;
    void draw(MvUi::DrawContext& context) override;
    void applyStyle(const MvUi::Style& style) override;
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;

    // The text's colour over the lit frame.
    MvUi::Color activeFontColor = MvUi::Color(255, 255, 255, 255);
};

// Latches on a click; held for the hold time it acts as a momentary switch.
class TimedToggle : public TextButton {
  public:
    TimedToggle(MvUi::ControlListener* listener, int tag);
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onMouseUp(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    int onKeyDown(const MvUi::KeyCode& key) override;
    int onKeyUp(const MvUi::KeyCode& key) override;

    int64_t pressTime = 0;  // 100-ns units of the toolkit's clock; 0 when no press
    uint32_t holdTime = 1000;
    // The toolkit's monotonic clock; tests give a manual one.
    static int64_t (*clock)();

  private:
    void endPress();
};

// Pages of which one shows; the header holds the tab buttons and whatever
// extra controls are appended to it. Header position 4 draws no header.
class TabbedPane : public MvUi::ViewContainer {
  public:
    TabbedPane(MvUi::ControlListener* listener, int headerPosition);
    void addTab(const std::u16string& title, MvUi::View* page);
    void addPage(MvUi::View* page, TextButton* button);
    void selectTab(int index);
    int selectedTab() const { return selected_; }
    MvUi::ViewPane* header() const { return header_; }
    MvUi::View* page(int index) const;
    int pageCount() const { return int(pages_.size()); }

    void layout() override;
    MvUi::Point& computePreferredSize(MvUi::Point& out) override;
    int onMouseDown(const MvUi::Point& where, const MvUi::ButtonState& buttons) override;

  private:
    MvUi::ViewPane* header_;
    std::vector<MvUi::View*> pages_;
    std::vector<TextButton*> buttons_;
    int selected_ = -1;
    int headerPosition_;
};

// A titled header over its content.
class FoldingPane : public MvUi::ViewContainer {
  public:
    FoldingPane(MvUi::View* content, const std::u16string& title, int flags);
    void layout() override;
    MvUi::Point& computePreferredSize(MvUi::Point& out) override;
    MvUi::View* content() const { return content_; }
    int getExpandFlags() override { return expand_; }

  private:
    MvUi::ViewPane* header_;
    MvUi::View* content_;
    int expand_;
};

// The head bar: the performance's name and the main tab buttons.
class HeadView : public EditorPane {
  public:
    HeadView(PluginUi& editor, MvUi::ViewPane* tabButtons);
    int notify(MvUi::Notified* sender, const char* message) override;
    void refresh();

  private:
    MvUi::TextLabel* name_;
};

// The program slots: each slot's channel and program.
class SlotEditor : public EditorPane {
  public:
    explicit SlotEditor(PluginUi& editor);
    void refresh();
};

}  // namespace ZV::Ui
