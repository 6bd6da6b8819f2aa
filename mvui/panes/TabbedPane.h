#pragma once
// One of several pages at a time, with a header of tab buttons that
// switches between them. Only the selected page is in the view tree; the
// others are held but not attached. A button's tag is its tab's index.
#include <string>
#include <vector>

#include "mvui/controls/Button.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {

class TabbedPane : public ViewContainer {
  public:
    enum HeaderPosition : int {
        kHeaderLeft = 0,
        kHeaderRight = 1,
        kHeaderTop = 2,
        kHeaderBottom = 3,
        kNoHeader = 4
    };

    class TabSwitcher : public ControlListener {
      public:
        // Opens the tab of the control's tag on the pane holding its header.
        void valueChanged(Control* control) override;
    };

    // A toggle with a title; dragging something over it opens its tab.
    class TabButton : public _TxtOverlay<_Toggle<_BitmapButton>> {
      public:
        explicit TabButton(std::u16string title);
        int onDragEnter(DragContainer* data, const Point& where) override;
    };

    struct Tab {
        MvLib::SharedRef<View> page;
        MvLib::SharedRef<Control> button;
    };

    explicit TabbedPane(int headerPosition);
    ~TabbedPane() override;
    static MvLib::SharedRef<TabbedPane> create(int headerPosition) {
        return MvLib::makeRef<TabbedPane>(headerPosition);
    }

    // False for a null page or button.
    bool addTab(View* page, Control* button);
    bool addTab(View* page, std::u16string title);
    // True when a page is shown afterwards; out of range shows none.
    bool selectTab(int index);
    bool removeTab(View* page);
    bool removeAllTabs();
    ViewPane* getHeader() const { return header_.get(); }
    int getTabCount() const { return int(tabs.size()); }
    View* getTabView(int index) const;
    int getSelected() const { return selected; }
    int getHeaderPosition() const { return headerPosition; }

    int getExpandFlags() override;
    void applyStyle(const Style& style) override;
    bool forEachChild(const std::function<bool(View*)>& fn) override;
    void saveState(ViewState& state) override;
    void restoreState(const ViewState& state) override;
    void drawBackgroundRect(DrawContext& context, const Rect& update) override;
    void layout() override;
    Point& computePreferredSize(Point& out) override;

    Point margins;
    std::vector<Tab> tabs;
    TabSwitcher switcher;
    int selected = -1;
    int headerPosition;

  private:
    MvLib::SharedRef<ViewPane> header_;
};

}  // namespace MvUi
