// The split pane's layout, separator drags, saved ratio and cursors, with
// synthetic events on a headless frame.
#include <gtest/gtest.h>

#include "mvui/panes/SplitPane.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUi;
using MvUiTest::HeadlessFrame;

namespace {

// A leaf with a fixed preferred size.
struct Sized : View {
    Point preferred;
    Sized(double w, double h) : preferred(w, h) {}
    Point& getPreferredSize(Point& out) override { return out = preferred; }
};

struct SplitFixture : ::testing::Test {
    HeadlessFrame f{200, 300};
    MvLib::SharedRef<Sized> top = MvLib::makeRef<Sized>(40, 50);
    MvLib::SharedRef<Sized> bottom = MvLib::makeRef<Sized>(60, 30);
    MvLib::SharedRef<SplitPane> pane =
        MvLib::SharedRef<SplitPane>::adopt(SplitPane::create(top.get(), bottom.get(), 0.6));
    void SetUp() override {
        pane->getSeparator()->lineWidth = 2;  // 6 high, as the built-in skin makes it
        pane->setViewSize(Rect(0, 0, 200, 300));
        f->addView(pane.get());
        lay(*pane);
    }
    // What the next draw does; the frame's own flow layout is kept out.
    static void lay(SplitPane& p) {
        if (p.layoutValid) return;
        p.layout();
        p.layoutValid = true;
    }
    void expectLayout(double sepTop, double sepBottom) {
        EXPECT_EQ(top->viewRect, Rect(0, 0, 200, sepTop));
        EXPECT_EQ(pane->getSeparator()->viewRect, Rect(0, sepTop, 200, sepBottom));
        EXPECT_EQ(bottom->viewRect, Rect(0, sepBottom, 200, 300));
        EXPECT_EQ(bottom->mouseArea, bottom->viewRect);
    }
};

TEST_F(SplitFixture, ChildrenAndPreferredSize) {
    EXPECT_EQ(pane->children.size(), 3u);
    EXPECT_EQ(pane->getFirst(), top.get());
    EXPECT_EQ(pane->getSecond(), bottom.get());
    EXPECT_TRUE(pane->getSeparator()->isTransparent());
    Point p;
    EXPECT_EQ(pane->computePreferredSize(p), Point(60, 86));
    auto plain = MvLib::makeRef<SplitPane::Separator>(SplitPane::kStacked);
    EXPECT_EQ(plain->getPreferredSize(p), Point(5, 5));
    pane->orientation = SplitPane::kSideBySide;
    EXPECT_EQ(pane->computePreferredSize(p), Point(106, 50));
}

TEST_F(SplitFixture, StackedLayoutDragAndSavedRatio) {
    expectLayout(176, 182);  // 294 × 0.6 = 176.4
    EXPECT_EQ(f.mouseDown(100, 179), kMouseHandledCapture);
    EXPECT_EQ(pane->getSeparator()->state & SplitPane::Separator::kDragging, SplitPane::Separator::kDragging);
    f.mouseMoved(150, 199);  // only the pane's axis counts
    f.mouseUp(150, 199);
    EXPECT_EQ(pane->getSeparator()->state & SplitPane::Separator::kDragging, 0u);
    EXPECT_DOUBLE_EQ(pane->getRatio(), 196.0 / 294.0);
    lay(*pane);
    expectLayout(196, 202);

    pane->tag = 7;
    pane->setSavesState(true);
    ViewState saved;
    saved.saveFrom(f.frame.get());
    int stored = 0;
    ASSERT_TRUE(saved.getInt(7, stored));
    EXPECT_EQ(stored, 66);
    pane->setRatio(0.1);
    lay(*pane);
    saved.restoreTo(f.frame.get());
    EXPECT_DOUBLE_EQ(pane->getRatio(), 0.66);
    lay(*pane);  // restored on a laid-out pane: laid out again
    expectLayout(194, 200);
}

TEST_F(SplitFixture, PreferredExtentsAndRatiosBeyondTheEnds) {
    struct Case {
        double firstPref, secondPref, ratio, sepTop;
    };
    const Case cases[] = {
        {50, 150, 0.6, 144},   // the second's preferred height wins
        {200, 150, 0.6, 144},  // over the first's as well
        {200, 30, 0.6, 200},   // the first's wins over the ratio
        {50, 30, 1.7, 264},    // beyond the end: the second keeps 30
        {50, 30, -0.5, 50},    // before the start: the first keeps 50
    };
    for (const Case& c : cases) {
        top->preferred.y = c.firstPref;
        bottom->preferred.y = c.secondPref;
        pane->setRatio(c.ratio);
        lay(*pane);
        expectLayout(c.sepTop, c.sepTop + 6);
    }
    // Dragged past the bottom: a ratio above 1, held by the second's extent.
    top->preferred.y = 50;
    bottom->preferred.y = 30;
    pane->setRatio(0.6);
    lay(*pane);
    f.mouseDown(100, 179);
    f.mouseMoved(100, 400);
    f.mouseUp(100, 400);
    EXPECT_GT(pane->getRatio(), 1.0);
    lay(*pane);
    expectLayout(264, 270);
}

TEST_F(SplitFixture, RightPressAndTinyPane) {
    EXPECT_EQ(pane->getSeparator()->onMouseDown(Point(100, 179), kRButton), kMouseNotHandled);
    EXPECT_EQ(pane->getSeparator()->onMouseDown(Point(100, 179), kLButton | kRButton), kMouseNotHandled);
    EXPECT_EQ(pane->getSeparator()->state, 0u);
    // A pane no larger than its separator keeps its ratio.
    pane->setViewSize(Rect(0, 0, 200, 6));
    lay(*pane);
    pane->moveSeparator(pane->getSeparator(), Point(0, 3));
    EXPECT_DOUBLE_EQ(pane->getRatio(), 0.6);
}

TEST_F(SplitFixture, Cursors) {
    auto& cursors = f.platform().cursors;
    f.mouseMoved(100, 100, 0);
    cursors.clear();
    f.mouseMoved(100, 179, 0);
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(cursors.back(), kCursorVSize);
    f.mouseMoved(100, 100, 0);
    EXPECT_EQ(cursors.back(), kCursorDefault);
    // Removed while hovered: the arrow comes back.
    f.mouseMoved(100, 179, 0);
    EXPECT_EQ(cursors.back(), kCursorVSize);
    f->removeView(pane.get());
    EXPECT_EQ(cursors.back(), kCursorDefault);

    // Side by side: the west-east cursor and the x axis.
    auto left = MvLib::makeRef<Sized>(20, 10);
    auto right = MvLib::makeRef<Sized>(20, 10);
    auto side = MvLib::SharedRef<SplitPane>::adopt(SplitPane::create(left.get(), right.get(), 0.5));
    side->orientation = SplitPane::kSideBySide;
    side->getSeparator()->orientation = SplitPane::kSideBySide;
    side->setViewSize(Rect(0, 0, 105, 100));
    f->addView(side.get());
    lay(*side);
    EXPECT_EQ(side->getSeparator()->viewRect, Rect(50, 0, 55, 100));
    EXPECT_EQ(right->viewRect, Rect(55, 0, 105, 100));
    f.mouseMoved(52, 50, 0);
    EXPECT_EQ(cursors.back(), kCursorHSize);
    f.mouseDown(52, 50);
    f.mouseMoved(62, 80);
    f.mouseUp(62, 80);
    EXPECT_DOUBLE_EQ(side->getRatio(), 60.0 / 100.0);
}

}  // namespace
