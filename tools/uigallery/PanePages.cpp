/*
 * Builds the gallery's pages of split, tabbed and folding panes, filled with coloured panels that
 * carry a word each. The three builders share one pattern: they create a pane around fresh panels,
 * set its state and hand it to the board with a caption and a rectangle. foldOne works later, on
 * the finished board: it finds its pane by type and by order among the children, so it depends on
 * the order in which folds places them.
 */
#include "tools/uigallery/PanePages.h"

#include "mvui/controls/ParamDisplay.h"
#include "mvui/panes/Animation.h"
#include "mvui/panes/FoldingPane.h"
#include "mvui/panes/SplitPane.h"
#include "mvui/panes/TabbedPane.h"

namespace Gallery {

using namespace MvUi;

namespace {

// A framed panel of one colour with a word in it: pages that can be told
// apart at a glance.
class Panel : public View {
  public:
    Panel(Color fill, std::u16string word, Point preferred = Point(40, 30))
        : fill_(fill), word_(std::move(word)), preferred_(preferred) {}
    Point& getPreferredSize(Point& out) override { return out = preferred_; }
    int getExpandFlags() override { return 3; }
    // The fill has to come first, since it would cover the frame and the word if it were drawn
    // later.
    void draw(DrawContext& c) override {
        c.setFillColor(fill_);
        c.drawRect(viewRect, kDrawFilled);
        c.setFrameColor(Color(20, 20, 20, 255));
        c.setLineWidth(1);
        c.drawRect(viewRect, kDrawStroked);
        c.setFontColor(Color(20, 20, 20, 255));
        c.drawString(word_, viewRect, TextAlign(1), true);
    }

  private:
    Color fill_;
    std::u16string word_;
    Point preferred_;
};

MvLib::SharedRef<Panel> panel(uint8_t r, uint8_t g, uint8_t b, const char16_t* word) {
    return MvLib::makeRef<Panel>(Color(r, g, b, 255), word);
}

}  // namespace

void splits(Board& b) {
    // adopt takes over the reference that create hands back. The references returned by panel()
    // end with this statement, so the pane has to take its own hold on both panels inside create.
    auto stacked = MvLib::SharedRef<SplitPane>::adopt(
        SplitPane::create(panel(190, 210, 230, u"first").get(), panel(230, 210, 170, u"second").get(), 0.6));
    b.place(10, 10, u"stacked, 0.6", stacked.get(), 140, 120);
    auto side = MvLib::SharedRef<SplitPane>::adopt(
        SplitPane::create(panel(200, 230, 190, u"left").get(), panel(230, 190, 200, u"right").get(), 0.3));
    side->orientation = SplitPane::kSideBySide;
    // The pane and its separator each have an orientation, so both are set.
    side->getSeparator()->orientation = SplitPane::kSideBySide;
    b.place(170, 10, u"side by side, 0.3", side.get(), 150, 120);
}

void tabs(Board& b) {
    auto top = TabbedPane::create(TabbedPane::kHeaderTop);
    top->addTab(panel(190, 210, 230, u"first page").get(), u"One");
    top->addTab(panel(230, 210, 170, u"second page").get(), u"Two");
    top->addTab(panel(200, 230, 190, u"third page").get(), u"Three");
    // Tabs count from 0, so 1 opens Two, the page the caption calls second.
    top->selectTab(1);
    b.place(10, 10, u"header on top, second open", top.get(), 180, 120);
    auto left = TabbedPane::create(TabbedPane::kHeaderLeft);
    left->addTab(panel(230, 190, 200, u"A").get(), u"A");
    left->addTab(panel(190, 230, 230, u"B").get(), u"B");
    b.place(210, 10, u"header on the left", left.get(), 130, 120);
}

void folds(Board& b) {
    auto open = MvLib::SharedRef<FoldingPane>::adopt(
        FoldingPane::create(panel(190, 210, 230, u"content").get(), u"Expanded", FoldingPane::kHeaderLeft));
    b.place(10, 10, u"expanded", open.get(), 150, 120);
    auto shut = MvLib::SharedRef<FoldingPane>::adopt(
        FoldingPane::create(panel(230, 210, 170, u"content").get(), u"Folded", FoldingPane::kHeaderLeft));
    b.place(180, 10, u"folded", shut.get(), 150, 120);
    auto topHeader = MvLib::SharedRef<FoldingPane>::adopt(
        FoldingPane::create(panel(200, 230, 190, u"content").get(), u"On top", FoldingPane::kHeaderTop));
    b.place(10, 150, u"header on top", topHeader.get(), 320, 70);
}

void foldOne(Frame& frame, Board& board) {
    int seen = 0;
    for (auto& child : board.children) {
        auto* pane = dynamic_cast<FoldingPane*>(child.get());
        // A child that is no folding pane, such as a caption, stops the test before ++seen and is
        // not counted. Of Expanded, Folded and On top, the second is Folded.
        if (!pane || ++seen != 2) continue;
        // Laid out first, as a drawn pane would be: folding takes the
        // content's present width away.
        pane->layout();
        pane->fold();
        frame.getAnimator()->notify(nullptr, kMsgTimerFired);
        pane->invalidate();
        break;
    }
    board.invalidate();
}

}  // namespace Gallery
