// The scroll bar (geometry, paging and stepping with their repeat on the
// manual clock, thumb drags, the wheel, hover parts, drawing read off the
// recording context) and the scroll pane (layout, offsets, keeping the
// ratio, scrolling rectangles into view, wheel routing, drag autoscroll,
// the middle-button grab and fling, saved state, preferred size).
#include <gtest/gtest.h>

#include "mvui/panes/ScrollPane.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/testing/TestStyle.h"
#include "mvui/tests/TreeHelpers.h"
#include "sys/win/Headless.h"

using namespace MvUiTest;
using Sys::Win::ScopedHeadless;
using Bar = ScrollPane::Scrollbar;

namespace {

// The bar reports changes only; it brackets no edit.
struct Values : ControlListener {
    std::vector<double> seen;
    void valueChanged(Control* c) override { seen.push_back(c->value); }
    std::vector<double> take() { return std::exchange(seen, {}); }
};

struct BarFixture : ::testing::Test {
    ScopedTestSupport support;
    ScopedHeadless headless;
    Values values;
    // A vertical bar 10 × 200 showing a quarter of its content.
    MvLib::SharedRef<Bar> bar = MvLib::makeRef<Bar>(nullptr, -2, Bar::kVertical);
    void SetUp() override {
        bar->setViewSize(Rect(0, 0, 10, 200));
        bar->visibleFraction = 0.25;
        bar->listener = &values;
    }
};

TEST_F(BarFixture, Geometry) {
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, bar->typeId), "scroller");
    EXPECT_STREQ(StyleNames::name(StyleNames::kClasses, bar->classId), "vertical-scroller");
    EXPECT_EQ(bar->increment, 0.5);
    EXPECT_EQ(bar->getExpandFlags(), 3);
    EXPECT_EQ(bar->trackRect, Rect(2, 10, 8, 190));
    EXPECT_EQ(bar->getThumbRect().getHeight(), 45);
    bar->value = 0.5;
    EXPECT_EQ(bar->getThumbRect(), Rect(2, 77.5, 8, 122.5));
    bar->visibleFraction = 0.01;
    EXPECT_EQ(bar->getThumbRect().getHeight(), 9);
    bar->visibleFraction = 0;  // the content fits: the thumb fills the track
    EXPECT_EQ(bar->getThumbRect(), Rect(2, 10, 8, 190));
    Point size;
    EXPECT_EQ(bar->getPreferredSize(size), Point(10, 29));
    auto h = MvLib::makeRef<Bar>(nullptr, -1, Bar::kHorizontal);
    EXPECT_STREQ(StyleNames::name(StyleNames::kClasses, h->classId), "horizontal-scroller");
    EXPECT_EQ(h->getPreferredSize(size), Point(29, 10));
    // The built-in skin's 7 px line and 2/2 margins.
    TestStyle style;
    style.frameWidthValue = 7;
    style.marginsValue = Point(2, 2);
    h->applyStyle(style);
    EXPECT_EQ(h->getPreferredSize(size), Point(32.5, 11));
    h->setViewSize(Rect(0, 0, 200, 11));
    EXPECT_EQ(h->trackRect, Rect(11, 2, 189, 9));
}

TEST_F(BarFixture, HitParts) {
    bar->thumbRect = bar->getThumbRect();  // 10 to 55
    struct Case {
        Point p;
        int part;
    } cases[] = {{{5, 5}, Bar::kPartDecrement},   {{5, 20}, Bar::kPartThumb},
                 {{5, 100}, Bar::kPartTrack},     {{5, 195}, Bar::kPartIncrement},
                 {{1, 100}, Bar::kPartTrack},     {{5, 1}, Bar::kPartTrack},
                 {{5, 198}, Bar::kPartTrack},     {{5, 55}, Bar::kPartTrack},
                 {{5, 7.5}, Bar::kPartDecrement}, {{5, 8}, Bar::kPartTrack}};
    for (const Case& c : cases) EXPECT_EQ(bar->hitPart(c.p), c.part) << c.p;
}

TEST_F(BarFixture, PagingRepeatsAndStopsAtTheThumb) {
    // A press low on the track pages down at once, after 250 ms, then every 80 ms.
    EXPECT_EQ(bar->onMouseDown(Point(5, 150), kLButton), kMouseHandledCapture);
    EXPECT_NEAR(bar->value, 0.225, 1e-12);
    headless.platform.advance(249);
    EXPECT_EQ(values.take().size(), 1u);
    headless.platform.advance(1);
    EXPECT_NEAR(bar->value, 0.45, 1e-12);
    headless.platform.advance(80);
    EXPECT_NEAR(bar->value, 0.675, 1e-12);
    headless.platform.advance(80);
    EXPECT_NEAR(bar->value, 0.9, 1e-12);
    // The thumb (45 long from 10 + 135 × 0.9) now covers y 150: paging stops.
    headless.platform.advance(800);
    EXPECT_EQ(values.take().size(), 3u);
    EXPECT_NEAR(bar->value, 0.9, 1e-12);
    EXPECT_EQ(bar->onMouseUp(Point(5, 150), kLButton), kMouseHandledCapture);
    EXPECT_FALSE(bar->timer);
    EXPECT_EQ(bar->repeatStep, 0);
    // An arrow steps by a tenth of the fraction and runs to the end.
    bar->value = 0.5;
    bar->onMouseDown(Point(5, 5), kLButton);
    EXPECT_NEAR(bar->value, 0.475, 1e-12);
    headless.platform.advance(250 + 80 * 30);
    EXPECT_EQ(bar->value, 0.0);
    bar->onMouseUp(Point(5, 5), kLButton);
    values.take();
    headless.platform.advance(1000);
    EXPECT_TRUE(values.take().empty());
    // Other buttons, and content that fits, take the press without effect.
    EXPECT_EQ(bar->onMouseDown(Point(5, 150), kRButton), kMouseHandled);
    bar->visibleFraction = 0;
    EXPECT_EQ(bar->onMouseDown(Point(5, 150), kLButton), kMouseHandled);
    EXPECT_EQ(bar->value, 0.0);
    EXPECT_FALSE(bar->timer);
}

TEST_F(BarFixture, ThumbDragKeepsItsGrabPoint) {
    bar->value = 0.5;  // thumb 77.5 to 122.5
    EXPECT_EQ(bar->onMouseDown(Point(5, 80), kLButton), kMouseHandledCapture);
    EXPECT_TRUE(bar->dragging);
    EXPECT_EQ(bar->value, 0.5);
    bar->onMouseMoved(Point(5, 80 + 27), kLButton);  // 27 of 135 px of travel
    EXPECT_NEAR(bar->value, 0.7, 1e-12);
    bar->onMouseMoved(Point(5, 400), kLButton);
    EXPECT_EQ(bar->value, 1.0);
    bar->onMouseMoved(Point(5, -50), kLButton);
    EXPECT_EQ(bar->value, 0.0);
    bar->onMouseUp(Point(5, -50), kLButton);
    ASSERT_EQ(values.seen.size(), 3u);
    // A thumb that fills its track does not move.
    bar->visibleFraction = 1e-9;
    bar->setViewSize(Rect(0, 0, 10, 24));  // a 4-pixel track under a 9-pixel thumb
    bar->onMouseDown(Point(5, 12), kLButton);
    bar->onMouseMoved(Point(5, 20), kLButton);
    EXPECT_EQ(bar->value, 0.0);
}

TEST_F(BarFixture, WheelByHalfTheFraction) {
    bar->value = 0.5;
    EXPECT_TRUE(bar->onWheel(Point(5, 5), kVerticalWheel, 1.0, 0));
    EXPECT_NEAR(bar->value, 0.375, 1e-12);
    EXPECT_TRUE(bar->onWheel(Point(5, 5), kVerticalWheel, 1.0, kShift));
    EXPECT_DOUBLE_EQ(bar->value, 0.375 - 0.25 * double(0.1f) * 0.5);
    EXPECT_EQ(values.take().size(), 2u);
    // A horizontal bar turns the vertical wheel around.
    auto h = MvLib::makeRef<Bar>(nullptr, -1, Bar::kHorizontal);
    h->visibleFraction = 0.25;
    h->value = 0.5;
    h->onWheel(Point(5, 5), kVerticalWheel, 1.0, 0);
    EXPECT_NEAR(h->value, 0.625, 1e-12);
    // Content that fits: taken, nothing changes; a disabled bar does not take it.
    h->visibleFraction = 0;
    EXPECT_TRUE(h->onWheel(Point(5, 5), kVerticalWheel, 1.0, 0));
    EXPECT_NEAR(h->value, 0.625, 1e-12);
    h->setEnabled(false);
    EXPECT_FALSE(h->onWheel(Point(5, 5), kVerticalWheel, 1.0, 0));
}

TEST_F(BarFixture, HoverPartsMarkDirtyOncePerChange) {
    bar->invalidate();
    EXPECT_EQ(bar->onMouseEntered(Point(5, 20), 0), kMouseNotHandled);
    EXPECT_EQ(bar->hoverPart, Bar::kPartThumb);
    EXPECT_TRUE(bar->isDirty());
    bar->invalidate();
    bar->onMouseMoved(Point(5, 30), 0);
    EXPECT_FALSE(bar->isDirty());
    bar->onMouseMoved(Point(5, 100), 0);
    EXPECT_EQ(bar->hoverPart, Bar::kPartTrack);
    EXPECT_TRUE(bar->isDirty());
    bar->invalidate();
    bar->onMouseMoved(Point(5, 195), 0);
    EXPECT_EQ(bar->hoverPart, Bar::kPartIncrement);
    bar->invalidate();
    EXPECT_EQ(bar->onMouseExited(Point(50, 50), 0), kMouseNotHandled);
    EXPECT_EQ(bar->hoverPart, Bar::kPartTrack);
    EXPECT_TRUE(bar->isDirty());
}

TEST_F(BarFixture, DrawsTrackThumbAndArrows) {
    bar->value = 0.5;
    bar->hoverPart = Bar::kPartIncrement;
    RecordingContext ctx(Rect(0, 0, 100, 300));
    bar->draw(ctx);
    std::vector<const Call*> lines, polygons;
    for (const Call& c : ctx.calls) (c.op == "lineTo" ? lines : polygons).push_back(&c);
    ASSERT_EQ(lines.size(), 2u);
    // Round caps stay inside: the lines are inset by half the thickness.
    EXPECT_EQ(lines[0]->points, (std::vector<Point>{Point(5, 13), Point(5, 187)}));
    EXPECT_EQ(lines[0]->frameColor, Color(0, 0, 0, 255));
    EXPECT_EQ(lines[0]->lineWidth, 6);
    EXPECT_EQ(lines[0]->drawMode, kAntiAliasing);
    EXPECT_EQ(lines[1]->points, (std::vector<Point>{Point(5, 80.5), Point(5, 119.5)}));
    EXPECT_EQ(lines[1]->frameColor, Color(127, 127, 127, 255));
    ASSERT_EQ(polygons.size(), 4u);
    EXPECT_EQ(polygons[0]->points, (std::vector<Point>{Point(5, 2), Point(2, 8), Point(8, 8)}));
    EXPECT_EQ(polygons[1]->points, (std::vector<Point>{Point(5, 198), Point(2, 192), Point(8, 192)}));
    EXPECT_EQ(polygons[0]->fillColor, Color(0, 0, 0, 255));
    EXPECT_EQ(polygons[2]->fillColor, Color(127, 127, 127, 255));
    EXPECT_EQ(polygons[3]->fillColor, Color(255, 255, 255, 255));  // under the pointer
    EXPECT_EQ(ctx.lineStyle.lineCap, LineStyle::kLineCapRound);
}

// ---- The pane ---------------------------------------------------------------

struct Content : ViewContainer {
    Point pref;
    explicit Content(Point p) : pref(p) {}
    Point& getPreferredSize(Point& out) override { return out = pref; }
    void layout() override {}
};

struct PaneFixture : ::testing::Test {
    ScopedTestSupport support;
    ScopedHeadless headless;
    HeadlessFrame f{400, 400};
    MvLib::SharedRef<ScrollPane> pane;
    MvLib::SharedRef<Content> content;
    ScrollPane::ScrollContainer* box = nullptr;
    void build(Point pref, uint32_t flags, Rect at = Rect(0, 0, 100, 100)) {
        content = MvLib::makeRef<Content>(pref);
        pane = MvLib::makeRef<ScrollPane>(content.get(), flags);
        box = pane->getScrollContainer();
        f->addView(pane.get());
        pane->setViewSize(at);
        pane->layout();
    }
};

TEST_F(PaneFixture, PartsAndTags) {
    build(Point(300, 400), ScrollPane::kHorizontalBar | ScrollPane::kVerticalBar);
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, pane->typeId), "scrollpane");
    ASSERT_EQ(pane->children.size(), 3u);
    EXPECT_EQ(pane->children[0].get(), box);
    EXPECT_TRUE(box->isTransparent());
    EXPECT_EQ(pane->getContentView(), content.get());
    EXPECT_EQ(pane->getHorizontalScrollerArea()->tag, -3);
    EXPECT_EQ(pane->getVerticalScrollerArea()->tag, -4);
    EXPECT_EQ(pane->getHorizontalScrollbar()->tag, -1);
    EXPECT_EQ(pane->getVerticalScrollbar()->listener, static_cast<ControlListener*>(box));
    EXPECT_STREQ(StyleNames::name(StyleNames::kClasses, pane->getVerticalScrollerArea()->classId),
                 "vertical-scroller-area");
    MvLib::SharedRef<ScrollPane> bare = MvLib::makeRef<ScrollPane>(nullptr, ScrollPane::kVerticalBar);
    EXPECT_FALSE(bare->getHorizontalScrollerArea());
    EXPECT_FALSE(bare->getHorizontalScrollbar());
    auto extra = MvLib::makeRef<Leaf>();
    bare->addToHorizontalScrollerArea(extra.get());
    EXPECT_FALSE(extra->getParent());
    EXPECT_FALSE(bare->isChild(extra.get()));
    bare->addToVerticalScrollerArea(extra.get());
    EXPECT_TRUE(bare->getVerticalScrollerArea()->isDirectChild(extra.get()));
    EXPECT_EQ(bare->getVerticalScrollerArea()->children.front().get(), bare->getVerticalScrollbar());
}

TEST_F(PaneFixture, LayoutWithAndWithoutAutoHide) {
    const uint32_t both = ScrollPane::kHorizontalBar | ScrollPane::kVerticalBar;
    build(Point(80, 50), both | ScrollPane::kAutoHideBars);
    EXPECT_FALSE(pane->getHorizontalScrollerArea()->isVisible());
    EXPECT_FALSE(pane->getVerticalScrollerArea()->isVisible());
    EXPECT_EQ(box->viewport(), Rect(0, 0, 100, 100));
    EXPECT_EQ(content->viewRect, Rect(0, 0, 100, 100));
    EXPECT_EQ(box->offset, Point(0, 0));
    f->removeView(pane.get());
    build(Point(80, 50), both);
    // The bars' areas: a 29 × 10 bar, a 10 × 29 one.
    EXPECT_TRUE(pane->getHorizontalScrollerArea()->isVisible());
    EXPECT_EQ(box->viewport(), Rect(0, 0, 90, 90));
    EXPECT_EQ(pane->getHorizontalScrollerArea()->viewRect, Rect(0, 90, 90, 100));
    EXPECT_EQ(pane->getVerticalScrollerArea()->viewRect, Rect(90, 0, 100, 90));
    EXPECT_EQ(content->viewRect, Rect(0, 0, 90, 90));
    // With a vertical bar only the content is as wide as the viewport.
    f->removeView(pane.get());
    build(Point(300, 400), ScrollPane::kVerticalBar);
    EXPECT_EQ(content->viewRect, Rect(0, 0, 90, 400));
    EXPECT_DOUBLE_EQ(pane->getVerticalScrollbar()->visibleFraction, 0.25);
}

TEST_F(PaneFixture, OffsetsAreRoundedAndClamped) {
    build(Point(300, 400), ScrollPane::kHorizontalBar | ScrollPane::kVerticalBar | ScrollPane::kAutoHideBars);
    // Both bars show: a 90 × 90 viewport. Make it 100 × 100 for the round numbers.
    box->mouseArea = Rect(0, 0, 100, 100);
    box->setScrollOffset(Point(-5, 3.5));
    EXPECT_EQ(box->offset, Point(0, 4));
    EXPECT_EQ(box->viewRect, Rect(0, -4, 300, 396));
    box->setScrollOffset(Point(250.2, 300.6));
    EXPECT_EQ(box->offset, Point(200, 300));
    EXPECT_EQ(box->viewRect, Rect(-200, -300, 100, 100));
    EXPECT_EQ(box->getScrollRatio(), Point(1, 1));
    EXPECT_EQ(box->getMaxOffset(), Point(200, 300));
}

TEST_F(PaneFixture, TheRatioStaysWhenTheContentShrinks) {
    build(Point(50, 1000), ScrollPane::kVerticalBar);
    box->setScrollOffset(Point(0, 450));
    EXPECT_EQ(box->offset.y, 450);  // of 900
    content->pref = Point(50, 500);
    content->setViewSize(Rect(0, 0, 90, 500));
    EXPECT_EQ(box->offset.y, 200);  // of 400
    // A new layout keeps it too, and the bar follows.
    pane->layout();
    EXPECT_EQ(box->offset.y, 200);
    EXPECT_DOUBLE_EQ(pane->getVerticalScrollbar()->value, 0.5);
}

TEST_F(PaneFixture, MakeRectVisibleCentres) {
    build(Point(50, 1000), ScrollPane::kVerticalBar);
    pane->makeRectVisible(Rect(0, 150, 10, 170));
    EXPECT_EQ(box->offset.y, 110);
    EXPECT_DOUBLE_EQ(pane->getVerticalScrollbar()->value, 110.0 / 900);
    pane->makeRectVisible(Rect(0, 120, 10, 200));  // already shown
    EXPECT_EQ(box->offset.y, 110);
    pane->makeRectVisible(Rect(0, 900, 10, 1300));  // taller: centred, then clamped
    EXPECT_EQ(box->offset.y, 900);
    // Through a descendant's makeRectVisible and "ShowView".
    auto inner = MvLib::makeRef<Content>(Point(10, 10));
    inner->setViewSize(Rect(0, 400, 50, 500));
    auto leaf = MvLib::makeRef<Leaf>();
    leaf->setViewSize(Rect(0, 20, 10, 40));  // content 420 to 440
    inner->addView(leaf.get());
    content->addView(inner.get());
    leaf->showView();
    EXPECT_EQ(box->offset.y, 380);
    box->setScrollOffset(Point(0, 0));
    leaf->makeRectVisible(Rect(0, 700, 10, 720));
    EXPECT_EQ(box->offset.y, 660);
    // A scroll bar's "ShowView" is no content of the pane's.
    box->setScrollOffset(Point(0, 0));
    pane->getVerticalScrollbar()->showView();
    EXPECT_EQ(box->offset.y, 0);
}

TEST_F(PaneFixture, ARectangleAskedBeforeTheFirstLayoutIsShownAfterIt) {
    content = MvLib::makeRef<Content>(Point(50, 1000));
    pane = MvLib::makeRef<ScrollPane>(content.get(), ScrollPane::kVerticalBar);
    box = pane->getScrollContainer();
    f->addView(pane.get());
    pane->makeRectVisible(Rect(0, 150, 10, 170));
    ASSERT_TRUE(pane->pendingRect);
    pane->setViewSize(Rect(0, 0, 100, 100));
    pane->layout();
    EXPECT_EQ(box->offset.y, 110);
    EXPECT_FALSE(pane->pendingRect);
}

TEST_F(PaneFixture, BarsMoveTheContent) {
    build(Point(50, 1000), ScrollPane::kVerticalBar);
    pane->getVerticalScrollerArea()->layout();  // places the bar in its area
    Bar* bar = pane->getVerticalScrollbar();
    EXPECT_DOUBLE_EQ(bar->visibleFraction, 0.1);
    ASSERT_GT(bar->trackRect.getHeight(), 20);
    // Paging once from below the thumb: 0.9 of a tenth of the 900-pixel scroll.
    const Rect t = bar->getThumbRect();
    bar->onMouseDown(Point(t.getCenter().x, t.bottom + 20), kLButton);
    bar->onMouseUp(Point(t.getCenter().x, t.bottom + 20), kLButton);
    EXPECT_EQ(box->offset.y, 81);
    // Dragging the thumb to the end of its track shows the end of the content.
    const Rect now = bar->getThumbRect();
    bar->onMouseDown(now.getCenter(), kLButton);
    bar->onMouseMoved(Point(now.getCenter().x, 1000), kLButton);
    bar->onMouseUp(Point(now.getCenter().x, 1000), kLButton);
    EXPECT_EQ(box->offset.y, 900);
    EXPECT_EQ(pane->getVisibleArea(), Rect(0, 900, 90, 1000));
}

TEST_F(PaneFixture, WheelGoesToTheBarOfItsAxis) {
    build(Point(1000, 50), ScrollPane::kHorizontalBar);
    EXPECT_FALSE(pane->onWheel(Point(50, 20), kVerticalWheel, 1.0, 0));
    EXPECT_TRUE(pane->onWheel(Point(50, 20), kHorizontalWheel, -1.0, 0));
    // Half the visible fraction of 0.1 of a 900-pixel scroll: 45 px.
    EXPECT_EQ(box->offset.x, 45);
    f->removeView(pane.get());
    build(Point(50, 1000), ScrollPane::kVerticalBar);
    EXPECT_TRUE(f.wheel(50, 20, -1.0));
    EXPECT_EQ(box->offset.y, 45);
    // A content view that takes the wheel comes first.
    auto leaf = MvLib::makeRef<Leaf>();
    leaf->setViewSize(Rect(0, 0, 90, 1000));
    content->addView(leaf.get());
    EXPECT_TRUE(f.wheel(50, 20, -1.0));
    EXPECT_EQ(box->offset.y, 45);
}

TEST_F(PaneFixture, DragAutoscrollNearTheEdge) {
    build(Point(50, 1000), ScrollPane::kVerticalBar | ScrollPane::kDragAutoscroll);
    box->onDragMove(nullptr, Point(40, 95));  // 5 px above the bottom edge
    EXPECT_TRUE(box->autoscrolling);
    headless.platform.advance(499);
    EXPECT_EQ(box->offset.y, 0);
    headless.platform.advance(1);
    // The 20 px square around the pointer, (85, 105), centred.
    EXPECT_EQ(box->offset.y, 45);
    headless.platform.advance(199);
    EXPECT_EQ(box->offset.y, 45);
    headless.platform.advance(1);
    EXPECT_EQ(box->offset.y, 90);
    // Into the inner zone: it stops.
    box->onDragMove(nullptr, Point(40, 89));
    EXPECT_FALSE(box->autoscrolling);
    EXPECT_FALSE(box->timer);
    headless.platform.advance(1000);
    EXPECT_EQ(box->offset.y, 90);
    // The drop ends it too.
    box->onDragMove(nullptr, Point(40, 2));
    EXPECT_TRUE(box->timer);
    box->onDrop(nullptr, Point(40, 2));
    EXPECT_FALSE(box->timer);
    EXPECT_FALSE(box->autoscrolling);
    // Without the flag nothing scrolls.
    f->removeView(pane.get());
    build(Point(50, 1000), ScrollPane::kVerticalBar);
    box->onDragMove(nullptr, Point(40, 95));
    EXPECT_FALSE(box->timer);
}

TEST_F(PaneFixture, MiddleButtonGrabAndFling) {
    build(Point(50, 1000), ScrollPane::kVerticalBar);
    box->setScrollOffset(Point(0, 500));
    f.platform().cursors.clear();
    EXPECT_EQ(box->onMouseDown(Point(40, 40), kMButton), kMouseHandledCapture);
    EXPECT_TRUE(box->grabbing);
    headless.platform.advance(100);
    EXPECT_EQ(box->onMouseMoved(Point(40, 70), kMButton), kMouseHandledCapture);
    EXPECT_EQ(box->offset.y, 470);  // the content follows the pointer
    EXPECT_DOUBLE_EQ(pane->getVerticalScrollbar()->value, 470.0 / 900);
    EXPECT_DOUBLE_EQ(box->velocity.y, 0.15);  // (0 + 30 / 100) / 2
    // A slow release ends the grab.
    EXPECT_EQ(box->onMouseUp(Point(40, 70), kMButton), kMouseHandledCapture);
    EXPECT_TRUE(box->grabbing);  // 0.0225 is not below 0.01
    EXPECT_DOUBLE_EQ(box->velocity.y, 0.6);
    EXPECT_EQ(f.platform().cursors, (std::vector<int>{4, 4, 0}));
    // The fling: 50 ms steps of 100 × velocity, halved each time.
    headless.platform.advance(50);
    EXPECT_EQ(box->offset.y, 410);
    headless.platform.advance(50);
    EXPECT_EQ(box->offset.y, 380);
    headless.platform.advance(50);
    EXPECT_EQ(box->offset.y, 365);
    // A new press stops it at once.
    box->onMouseDown(Point(40, 40), kMButton);
    EXPECT_FALSE(box->timer);
    box->onMouseUp(Point(40, 40), kMButton);
    EXPECT_FALSE(box->grabbing);
    headless.platform.advance(500);
    EXPECT_EQ(box->offset.y, 365);
    // Velocity below the threshold: the fling ends by itself.
    box->onMouseDown(Point(40, 40), kMButton);
    headless.platform.advance(1000);
    box->onMouseMoved(Point(40, 41), kMButton);
    box->onMouseUp(Point(40, 41), kMButton);
    EXPECT_FALSE(box->grabbing);
    // Another button, or a press a child captures, is no grab.
    EXPECT_NE(box->onMouseDown(Point(40, 40), kLButton), kMouseHandledCapture);
    EXPECT_FALSE(box->grabbing);
    auto leaf = MvLib::makeRef<Leaf>();
    leaf->downAnswer = kMouseHandledCapture;
    leaf->setViewSize(Rect(0, 0, 90, 1000));
    content->addView(leaf.get());
    EXPECT_EQ(box->onMouseDown(Point(40, 40), kMButton), kMouseHandledCapture);
    EXPECT_FALSE(box->grabbing);
}

TEST_F(PaneFixture, SavedState) {
    build(Point(1000, 1000), ScrollPane::kHorizontalBar | ScrollPane::kVerticalBar);
    pane->tag = 7;
    box->mouseArea = Rect(0, 0, 200.5, 100);
    box->setScrollOffset(Point(12, 40));
    ViewState state;
    pane->saveState(state);
    const int* first = nullptr;
    const int* end = nullptr;
    ASSERT_TRUE(state.find(7, first, end));
    EXPECT_EQ(std::vector<int>(first, end), (std::vector<int>{12, 40, 212, 140}));
    pane->restoreState(state);
    ASSERT_TRUE(pane->pendingRect);
    EXPECT_EQ(*pane->pendingRect, Rect(12, 40, 212, 140));
    EXPECT_FALSE(pane->layoutValid);
    pane->pendingRect.reset();
    ViewState three;
    int* p = three.allocate(7, 3);
    p[0] = p[1] = p[2] = 5;
    pane->restoreState(three);
    EXPECT_FALSE(pane->pendingRect);
}

TEST_F(PaneFixture, PreferredSizeAndExpandFlags) {
    build(Point(80, 50), ScrollPane::kVerticalBar);
    Point size;
    pane->computePreferredSize(size);
    EXPECT_EQ(size, Point(80 + 10, 29));  // the content's width, the bar area's height
    EXPECT_EQ(pane->getExpandFlags(), 2 | content->getExpandFlags());
    TestStyle style;
    style.marginsValue = Point(2, 3);
    style.frameWidthValue = 1;
    pane->applyStyle(style);
    EXPECT_TRUE(pane->hasStyle(ScrollPane::kBorder));
    EXPECT_EQ(pane->frameColor, Color(0, 0, 0, 255));
    pane->computePreferredSize(size);
    EXPECT_EQ(size, Point(90 + 4 + 2, 29 + 6 + 2));
    pane->applyStyle(TestStyle());
    EXPECT_TRUE(pane->hasStyle(ScrollPane::kBorder));  // a skin never clears it
    EXPECT_EQ(pane->insets, Point(0, 0));
    EXPECT_EQ(pane->getAvailableContentSize(), Point(100 - 2 - 10, -1));
}

}  // namespace
