// Zoom steps of a zoomed view inside its scroll pane, on a headless frame:
// the scroll position after each step, the wheel and the buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "mvui/controls/Button.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "zelvic/ui/panes/ZoomPane.h"

using namespace ZV::Ui;
using MvUi::Point;
using MvUi::Rect;

namespace {

// 150 units a level, levels 0 to 4 on each axis.
class LevelView : public ZoomedView {
  public:
    // Steps are counted before the throw, and the levels move only after it, so a throwing call
    // raises steps but leaves lx and ly as they were. Levels are clamped to 0..4.
    void zoom(int dx, int dy) override {
        ++steps;
        if (throwNext) throw std::runtime_error("zoom failed");
        lx = std::clamp(lx + dx, 0, 4);
        ly = std::clamp(ly + dy, 0, 4);
        zoomChanged();
        // The hook runs after zoomChanged but still inside zoom, while the record of the step
        // exists. The layout that a paint brings about therefore counts as part of the step.
        if (afterZoom) afterZoom();
    }
    Point& getPreferredSize(Point& out) override {
        // The shift doubles the size with each level: level 2 gives 150 * 4 = 600 units and level
        // 3 gives 1200. The anchor tests rely on this doubling.
        out = Point(150.0 * (1 << lx), 150.0 * (1 << ly));
        return out;
    }
    void onSizeChanged() override {
        ++resizes;
        // The comparison adds 1 only while a zoom record exists, which separates resizes made by a
        // step from those of plain layout.
        resizedInStep += zoomRecord() != nullptr;
        ZoomedView::onSizeChanged();
    }
    // Overriding one overload hides the others of that name, so the using line below is needed for
    // calls that also pass a wheel axis. The distance is noted before the base class acts on it.
    bool onWheel(const Point& where, double distance, const MvUi::ButtonState& buttons) override {
        plainWheels.push_back(distance);
        return ZoomedView::onWheel(where, distance, buttons);
    }
    using ZoomedView::onWheel;

    int lx = 2, ly = 2, steps = 0, resizes = 0, resizedInStep = 0;
    bool throwNext = false;
    std::vector<double> plainWheels;
    std::function<void()> afterZoom;
};

struct ZoomPaneTest : ::testing::Test {
    // Declared first, so the frame is destroyed after the pane and the view that refer to it.
    MvUiTest::HeadlessFrame frame{300, 300};
    MvLib::SharedRef<LevelView> view = MvLib::makeRef<LevelView>();
    MvLib::SharedRef<ZoomScrollPane> pane =
        MvLib::SharedRef<ZoomScrollPane>::adopt(ZoomScrollPane::create(view.get()));
    // Borrowed from the pane, and valid only while the pane lives.
    MvUi::ScrollPane::ScrollContainer* c = nullptr;

    // The 600 x 600 view is larger than the 200 x 200 pane, so there is room to scroll on both
    // axes. The first paint comes before the hook is set and before the tests read any geometry.
    ZoomPaneTest() {
        frame->addView(pane.get());
        pane->setViewSize(Rect(0, 0, 200, 200));
        frame.paint();
        c = pane->getScrollContainer();
        // What the window's paint does inside the step on screen.
        view->afterZoom = [this] { frame.paint(); };
    }
    double viewportWidth() const { return c->viewport().getWidth(); }
    // The x buttons live in the horizontal scroller area, the y buttons in the vertical one. The
    // result is null if the area has no child with the tag or the child is no control.
    MvUi::Control* button(int tag) {
        const bool x = tag == ZoomScrollPane::kZoomInXTag || tag == ZoomScrollPane::kZoomOutXTag;
        auto* area = x ? pane->getHorizontalScrollerArea() : pane->getVerticalScrollerArea();
        return dynamic_cast<MvUi::Control*>(area->getChildByTag(tag));
    }
};

TEST_F(ZoomPaneTest, ButtonsSitInTheScrollerAreasWithTheirClasses) {
    const struct {
        int tag;
        const char* cls;
    } cases[] = {{0, "zoom-in-x"}, {1, "zoom-in-y"}, {2, "zoom-out-x"}, {3, "zoom-out-y"}};
    for (const auto& k : cases) {
        MvUi::Control* b = button(k.tag);
        ASSERT_NE(b, nullptr) << k.tag;
        EXPECT_STREQ(MvUi::StyleNames::name(MvUi::StyleNames::kClasses, b->classId), k.cls);
    }
    // The x buttons follow the bar, zoom-out first.
    const auto& h = pane->getHorizontalScrollerArea()->children;
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[1]->tag, 2);
    EXPECT_EQ(h[2]->tag, 0);
    ASSERT_GT(view->viewRect.getWidth(), viewportWidth());
}

TEST_F(ZoomPaneTest, AButtonActsOnItsPressedReportOnly) {
    const struct {
        int tag;
        // The levels expected after each press, carried over from one case to the next: from 2,2
        // the x level goes up, then the y level, then each comes down again.
        int lx, ly;
    } cases[] = {{0, 3, 2}, {1, 3, 3}, {2, 2, 3}, {3, 2, 2}};
    for (const auto& k : cases) {
        MvUi::Control* b = button(k.tag);
        b->value = 1.0;
        pane->valueChanged(b);
        b->value = 0.0;
        pane->valueChanged(b);  // the release: nothing
        EXPECT_EQ(view->lx, k.lx) << k.tag;
        EXPECT_EQ(view->ly, k.ly) << k.tag;
    }
    EXPECT_EQ(view->steps, 4);
    // Tag 7 belongs to none of the four buttons, so even a pressed value must not cause a step.
    MvUi::Control stray(nullptr, 7);
    stray.value = 1.0;
    pane->valueChanged(&stray);
    EXPECT_EQ(view->steps, 4);
}

TEST_F(ZoomPaneTest, AnchorKeepsTheContentUnderItInPlace) {
    // An offset of 50 keeps the expected position far from both ends of the doubled content, so no
    // clamping at an edge can blur the result.
    c->setScrollOffset(Point(50, 0));
    const Rect o = pane->getVisibleArea();
    ASSERT_EQ(o.left, 50);
    const Point a(o.left + o.getWidth() / 2, o.top + 20);  // the middle of the viewport
    view->zoomBy(1, 0, a);                                 // the width doubles
    ASSERT_EQ(view->viewRect.getWidth(), 1200);
    // The hook's paint resizes the view once while the record is still there; without that, the
    // pane would have no anchor to scroll by.
    EXPECT_EQ(view->resizedInStep, 1);
    // The anchored content moves from a.x to 2 * a.x and must keep its distance from the left
    // edge. With a viewport 180 wide, a.x is 50 + 90 = 140, its content lands at 280, and the new
    // left edge is 280 - 90 = 190.
    EXPECT_DOUBLE_EQ(pane->getVisibleArea().left, 2 * a.x - (a.x - o.left));
    EXPECT_DOUBLE_EQ(pane->getVisibleArea().getWidth(), o.getWidth());
    EXPECT_EQ(view->zoomRecord(), nullptr);
}

TEST_F(ZoomPaneTest, WithoutAnAnchorTheOldVisibleSizeStaysCentred) {
    c->setScrollOffset(Point(60, 0));
    const Rect o = pane->getVisibleArea();
    const double w0 = view->viewRect.getWidth();
    // The message carries no position, so this step runs without an anchor.
    view->notify(nullptr, kMsgZoomInX);
    const double w1 = view->viewRect.getWidth();
    ASSERT_EQ(w1, 2 * w0);
    // The same share of the scrollable distance, the same visible size.
    const Rect n = pane->getVisibleArea();
    // The scroll pane keeps whole pixels.
    EXPECT_NEAR(n.left, o.left / (w0 - o.getWidth()) * (w1 - o.getWidth()), 0.5);
    EXPECT_DOUBLE_EQ(n.getWidth(), o.getWidth());
}

TEST_F(ZoomPaneTest, AResizeOutsideAStepDoesNotScroll) {
    c->setScrollOffset(Point(40, 0));
    pane->setViewSize(Rect(0, 0, 260, 200));
    frame.paint();
    EXPECT_GT(view->resizes, 0);
    // Layout alone opens no step, so the view is resized with no record to scroll by.
    EXPECT_EQ(view->resizedInStep, 0);
    EXPECT_EQ(view->zoomRecord(), nullptr);
}

TEST_F(ZoomPaneTest, NoRecordSurvivesAThrowingZoom) {
    view->throwNext = true;
    EXPECT_THROW(view->zoomBy(1, 1, Point(10, 10)), std::runtime_error);
    EXPECT_EQ(view->zoomRecord(), nullptr);
    view->throwNext = false;
    // A second step shows that the failed one left nothing behind to block it. The level is 3
    // because the throw came before any level changed.
    view->zoomBy(1, 0, Point());
    EXPECT_EQ(view->lx, 3);
}

TEST_F(ZoomPaneTest, WheelNotchesZoomByAxisAndModifiers) {
    // dx and dy are the level changes expected from d notches. Control zooms both axes and
    // outweighs Shift, Shift alone sends the vertical wheel to y, and Alt changes nothing.
    const struct {
        int axis;
        double d;
        MvUi::ButtonState mods;
        int dx, dy;
    } cases[] = {
        {MvUi::kVerticalWheel, 1.0, 0, 1, 0},
        {MvUi::kVerticalWheel, -2.0, 0, -2, 0},
        {MvUi::kHorizontalWheel, 1.0, 0, 0, 1},
        {MvUi::kVerticalWheel, 1.0, MvUi::kShift, 0, 1},
        {MvUi::kVerticalWheel, 1.0, MvUi::kControl, 1, 1},
        {MvUi::kVerticalWheel, 1.0, MvUi::kControl | MvUi::kShift, 1, 1},
        {MvUi::kVerticalWheel, 1.0, MvUi::kAlt, 1, 0},
        {MvUi::kVerticalWheel, 1.7, 0, 1, 0},  // truncated toward zero
        {MvUi::kVerticalWheel, 0.5, 0, 0, 0},
    };
    for (const auto& k : cases) {
        // Each case starts from level 2, which leaves two levels either way, so the case of -2
        // notches ends at 0 without being clamped.
        view->lx = view->ly = 2;
        frame.paint();
        view->plainWheels.clear();
        const bool handled = view->onWheel(Point(30, 30), k.axis, k.d, k.mods);
        EXPECT_EQ(view->lx, 2 + k.dx) << k.d << " " << k.mods;
        EXPECT_EQ(view->ly, 2 + k.dy) << k.d << " " << k.mods;
        // The plain handler always hears of it, the horizontal wheel negated.
        ASSERT_EQ(view->plainWheels.size(), 1u);
        EXPECT_EQ(view->plainWheels[0], k.axis == MvUi::kHorizontalWheel ? -k.d : k.d);
        // Only a whole notch counts as handled: 1.7 zooms by one level and returns true, 0.5 zooms
        // by none and returns false.
        EXPECT_EQ(handled, std::abs(k.d) >= 1.0);
    }
}

TEST_F(ZoomPaneTest, LessThanANotchScrollsThePane) {
    view->ly = 3;
    frame.paint();
    c->setScrollOffset(Point(0, 100));
    const double top = pane->getVisibleArea().top;
    Point inside;
    // The wheel is sent in frame coordinates. With the pane scrolled to 100, content at y 120 lies
    // 20 below the top of the visible part.
    view->localToFrame(inside, Point(120, 120));
    EXPECT_TRUE(frame.wheel(inside.x, inside.y, -0.5, MvUi::kVerticalWheel));
    EXPECT_EQ(view->ly, 3);
    EXPECT_NE(pane->getVisibleArea().top, top);
    // The same frame position still lies over the view after the scroll, and a whole notch now
    // zooms instead of scrolling.
    frame.wheel(inside.x, inside.y, 1.0, MvUi::kVerticalWheel);
    EXPECT_EQ(view->lx, 3);
}

TEST_F(ZoomPaneTest, RecomputeSizeWithoutAParentIsDropped) {
    LevelView loose;
    EXPECT_EQ(loose.notify(&loose, MvUi::kMsgRecomputeSize), 0);
    loose.zoomBy(1, 0, Point());  // neither parent nor frame: an empty visible part
    EXPECT_EQ(loose.lx, 3);
    EXPECT_TRUE(loose.isDirty());
}

}  // namespace
