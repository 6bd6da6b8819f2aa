#pragma once
// A content view beside or below a header bar whose switch folds the
// content away along the header's axis and brings it back, through the
// frame's animator. The content's visibility changes when the animation
// ends; the folded state is saved with the view state.
#include <string>

#include "mvui/controls/Button.h"
#include "mvui/controls/ParamDisplay.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {

// The names of the pane's animations and what the content is told.
extern const char kFoldAnimation[];
extern const char kUnfoldAnimation[];

class FoldingPane : public ViewContainer {
  public:
    enum HeaderSide : uint32_t {
        kHeaderLeft = 0x08,
        kHeaderRight = 0x10,
        kHeaderTop = 0x20,
        kHeaderBottom = 0x40
    };

    class Separator : public ViewPane, public ControlListener {
      public:
        Separator(FoldingPane* pane, Layout* layout, int expandFlags, const std::u16string& title);
        // 0 folds, anything else unfolds.
        void valueChanged(Control* c) override;
        Control* getSwitch() const { return static_cast<Control*>(children[0].get()); }
        TextLabel* getTitle() const { return static_cast<TextLabel*>(children[1].get()); }
        FoldingPane* pane;
    };

    FoldingPane(View* content, const std::u16string& title, unsigned flags);
    // One reference, for the caller.
    static FoldingPane* create(View* content, const std::u16string& title, unsigned flags);

    void fold();
    void unfold();
    bool isExpanded();
    Separator* getHeader() const { return static_cast<Separator*>(children.front().get()); }
    View* getContent() const { return children.back().get(); }
    bool isAnimating() const { return animating; }

    int getTitleAlignment() const { return getHeader()->getTitle()->textAlignment; }
    void setTitleAlignment(int a) { getHeader()->getTitle()->textAlignment = a; }
    Color getTitleColor() const { return getHeader()->getTitle()->fontColor; }
    void setTitleColor(Color c) { getHeader()->getTitle()->fontColor = c; }
    Font* getTitleFont() const { return getHeader()->getTitle()->font.get(); }
    void setTitleFont(Font* f) { getHeader()->getTitle()->font = f; }

    Point& getMinimumSize(Point& out) override;
    int getExpandFlags() override;
    void applyStyle(const Style& style) override;
    void saveState(ViewState& state) override;
    void restoreState(const ViewState& state) override;
    void layout() override;
    Point& computePreferredSize(Point& out) override;
    int notify(Notified* sender, const char* message) override;

    bool animated = false;
    Point margins;
    double spacing = 0.0;
    uint32_t sideFlags;

  private:
    Point measure(bool full);
    // Changes the size towards target through the animator; without one,
    // the content's visibility changes at once.
    void change(bool folding, const Rect& target);

    bool animating = false;
};

}  // namespace MvUi
