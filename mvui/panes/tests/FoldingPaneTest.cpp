// The folding pane: measures, layout, folding through the frame's
// animator on the manual clock, and the saved state.
#include <gtest/gtest.h>

#include "mvui/panes/Animation.h"
#include "mvui/panes/FoldingPane.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/tests/TreeHelpers.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using MvUiTest::Box;
using MvUiTest::HeadlessFrame;
using MvUiTest::Log;
using Sys::Win::ScopedHeadless;

namespace {

// Content with a fixed preferred size that logs the messages it gets.
struct Content : View {
    Point preferred;
    Log* log;
    Content(Log* l, double w, double h) : preferred(w, h), log(l) {}
    Point& getPreferredSize(Point& out) override { return out = preferred; }
    // Bit 1 stands for width and bit 2 for height, so this content asks for extra room both ways.
    // The pane's own flags are derived from it.
    int getExpandFlags() override { return 3; }
    int notify(Notified* sender, const char* message) override {
        // Logs just the two animation names, so other messages do not disturb the expected lists;
        // all of them still go on to View.
        if (message == kFoldAnimation || message == kUnfoldAnimation) log->add(message);
        return View::notify(sender, message);
    }
};

struct FoldFixture : ::testing::Test {
    MvUiTest::ScopedTestSupport support;
    ScopedHeadless headless;
    HeadlessFrame f{400, 300};
    Log log;
    // The pane's parent. It logs what the pane passes upwards, which is how the tests see whether
    // a layout request left the pane.
    MvLib::SharedRef<Box> box = MvLib::makeRef<Box>(&log, "box");
    MvLib::SharedRef<Content> content = MvLib::makeRef<Content>(&log, 300, 200);
    // create() hands its reference to the caller, so adopt() takes it over without adding another.
    MvLib::SharedRef<FoldingPane> pane = MvLib::SharedRef<FoldingPane>::adopt(
        FoldingPane::create(content.get(), u"Title", FoldingPane::kHeaderLeft));
    void SetUp() override {
        // With these numbers the pane is 4 + 20 + 2 + 300 + 4 = 330 wide and 2 + 200 + 2 = 204
        // high, the sizes used throughout.
        pane->margins = Point(4, 2);
        pane->spacing = 2;
        // Written straight into the cache, so the header measures 20 × 100 whatever its title and
        // switch would need.
        pane->getHeader()->cachedPreferredSize = Point(20, 100);
        box->setViewSize(Rect(0, 0, 400, 300));
        f->addView(box.get());
        pane->setViewSize(Rect(0, 0, 330, 204));
        box->addView(pane.get());
        pane->layout();
        // Drops what the setup logged, so each test starts with an empty log.
        log.take();
    }
    Point preferred() {
        Point p;
        return pane->computePreferredSize(p);
    }
    Point minimum() {
        Point p;
        return pane->getMinimumSize(p);
    }
    double switchValue() { return pane->getHeader()->getSwitch()->getValue(); }
    void tick() { headless.platform.advance(16); }
    // Without the size-change reports.
    std::vector<std::string> told() {
        // Reading empties the log, so each call reports what happened since the last read. The
        // counter below does the same.
        std::vector<std::string> out;
        for (auto& l : log.take())
            if (l != "box kMsgViewSizeChanged") out.push_back(l);
        return out;
    }
    int recomputesUp() {
        int n = 0;
        for (auto& l : log.take()) n += l == "box kMsgRecomputeSize";
        return n;
    }
};

TEST_F(FoldFixture, BuiltAndLaidOut) {
    EXPECT_EQ(pane->children.size(), 2u);
    EXPECT_EQ(pane->getContent(), content.get());
    EXPECT_EQ(switchValue(), 1.0);
    EXPECT_TRUE(pane->getHeader()->getSwitch()->isFocusable());
    EXPECT_EQ(pane->getHeader()->getTitle()->text, u"Title");
    EXPECT_TRUE(pane->isExpanded());
    EXPECT_EQ(preferred(), Point(330, 204));
    EXPECT_EQ(minimum(), Point(330, 204));
    // The header is stretched from its preferred 100 to the full inner height of 200. The content
    // begins at 4 + 20 + 2 = 26.
    EXPECT_EQ(pane->getHeader()->viewRect, Rect(4, 2, 24, 202));
    EXPECT_EQ(content->viewRect, Rect(26, 2, 326, 202));
    EXPECT_EQ(pane->getExpandFlags(), 3);
    content->setVisible(false);
    // Hidden content gives up its width and the spacing, 4 + 20 + 4 = 28, but its height still
    // counts. The minimum below ignores the hiding.
    EXPECT_EQ(preferred(), Point(28, 204));
    EXPECT_EQ(minimum(), Point(330, 204));
    EXPECT_EQ(pane->getExpandFlags(), 2);  // no extra width when folded on the left
    content->setVisible(true);

    struct Case {
        unsigned side;
        Rect header, content;
    };
    const Case cases[] = {
        {FoldingPane::kHeaderRight, Rect(306, 2, 326, 202), Rect(4, 2, 304, 202)},
        {FoldingPane::kHeaderTop, Rect(4, 2, 326, 102), Rect(4, 104, 326, 202)},
        {FoldingPane::kHeaderBottom, Rect(4, 102, 326, 202), Rect(4, 2, 326, 100)},
    };
    // At the right the header starts at 330 - 4 - 20 = 306. At the top or bottom it takes 100 of
    // the inner 200, which with the spacing leaves the content 98, less than it prefers.
    for (const Case& c : cases) {
        auto inner = MvLib::makeRef<Content>(&log, 300, 200);
        auto other = MvLib::SharedRef<FoldingPane>::adopt(FoldingPane::create(inner.get(), u"T", c.side));
        other->margins = Point(4, 2);
        other->spacing = 2;
        other->getHeader()->cachedPreferredSize = Point(20, 100);
        other->setViewSize(Rect(0, 0, 330, 204));
        other->layout();
        EXPECT_EQ(other->getHeader()->viewRect, c.header) << c.side;
        EXPECT_EQ(inner->viewRect, c.content) << c.side;
    }
}

TEST_F(FoldFixture, FoldAndUnfoldThroughTheAnimator) {
    pane->fold();
    EXPECT_EQ(switchValue(), 0.0);
    EXPECT_TRUE(pane->isAnimating());
    EXPECT_TRUE(content->isVisible());  // until the animation ends
    EXPECT_EQ(preferred(), Point(330, 204));
    // While the animation runs the pane asks for no extra room in either direction, although its
    // content does.
    EXPECT_EQ(pane->getExpandFlags(), 0);
    // The answer 1 means the pane took the message itself. The next line checks that the box was
    // not asked for a layout, which would interfere with the running animation.
    EXPECT_EQ(pane->notify(pane.get(), kMsgRecomputeSize), 1);
    EXPECT_EQ(recomputesUp(), 0);
    tick();
    EXPECT_FALSE(pane->isAnimating());
    EXPECT_FALSE(content->isVisible());
    // The pane shrinks by the content's width, 330 - 300 = 30. That keeps the spacing, so it is 2
    // more than the preferred width of 28.
    EXPECT_EQ(pane->viewRect, Rect(0, 0, 30, 204));
    // The content hears the name, then the ancestors lay out again.
    EXPECT_EQ(told(), (std::vector<std::string>{"Fold", "box kMsgRecomputeSize"}));
    EXPECT_FALSE(pane->isExpanded());
    // Folding a folded pane only moves the switch.
    pane->getHeader()->getSwitch()->setValue(1.0);
    // The switch was set to 1 first so that the call has something to change. No animation starts
    // because the content is already hidden.
    pane->fold();
    EXPECT_EQ(switchValue(), 0.0);
    EXPECT_FALSE(pane->isAnimating());

    // The switch's listener unfolds.
    Control* sw = pane->getHeader()->getSwitch();
    sw->setValue(1.0);
    // Calls the listener by hand, as setting the value in code does not count on a notification.
    pane->getHeader()->valueChanged(sw);
    EXPECT_TRUE(pane->isAnimating());
    EXPECT_FALSE(content->isVisible());  // hidden while the pane grows
    tick();
    EXPECT_TRUE(content->isVisible());
    // The full width is back, so the pane grew by the same 300 it gave up when folding.
    EXPECT_EQ(pane->viewRect, Rect(0, 0, 330, 204));
    EXPECT_EQ(told(), (std::vector<std::string>{"Unfold", "box kMsgRecomputeSize"}));
}

TEST_F(FoldFixture, UnfoldDuringAFoldEndsFolded) {
    pane->fold();
    // Moves the switch but does not turn the running fold around. The fold completes, so
    // afterwards the switch reads 1 while the content is hidden.
    pane->unfold();
    EXPECT_EQ(switchValue(), 1.0);
    tick();
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(switchValue(), 1.0);
    // No second animation was queued behind the fold.
    EXPECT_FALSE(f->getAnimator()->isTimerRunning());
}

TEST_F(FoldFixture, WithoutSizeOrAnimatorAtOnce) {
    // Never laid out: hidden at once, the ancestors asked for a layout.
    auto c2 = MvLib::makeRef<Content>(&log, 50, 50);
    auto fresh =
        MvLib::SharedRef<FoldingPane>::adopt(FoldingPane::create(c2.get(), u"T", FoldingPane::kHeaderTop));
    box->addView(fresh.get());
    log.take();
    fresh->fold();
    EXPECT_FALSE(c2->isVisible());
    EXPECT_FALSE(fresh->isAnimating());
    EXPECT_EQ(recomputesUp(), 1);
    // The frame does have an animator here; the missing size alone makes the pane skip it.
    EXPECT_EQ(f->getAnimator()->size(), 0u);
    fresh->unfold();
    EXPECT_TRUE(c2->isVisible());
    // Sized but not in a frame: no animator, so no animation that could end.
    auto c3 = MvLib::makeRef<Content>(&log, 50, 50);
    auto loose =
        MvLib::SharedRef<FoldingPane>::adopt(FoldingPane::create(c3.get(), u"T", FoldingPane::kHeaderTop));
    // The opposite case: a size but no frame. If the pane waited for an animation here, the
    // content would never change its visibility.
    loose->setViewSize(Rect(0, 0, 100, 100));
    loose->fold();
    EXPECT_FALSE(loose->isAnimating());
    EXPECT_FALSE(c3->isVisible());
    loose->unfold();
    EXPECT_FALSE(loose->isAnimating());
    EXPECT_TRUE(c3->isVisible());
}

TEST_F(FoldFixture, SavedState) {
    // The tag is the key of the saved entry, and the pane has to be told to save its state as
    // well.
    pane->tag = 4;
    pane->setSavesState(true);
    ViewState expanded;
    expanded.saveFrom(f.frame.get());
    // A value that is never saved, so the check below cannot pass on a leftover.
    int v = -1;
    ASSERT_TRUE(expanded.getInt(4, v));
    EXPECT_EQ(v, 1);
    ViewState folded;
    *folded.allocate(4, 1) = 0;
    folded.restoreTo(f.frame.get());
    // Restoring folds through the animator, so the pane reports its new state after a tick and not
    // right after restoreTo().
    tick();
    EXPECT_FALSE(pane->isExpanded());
    ViewState saved;
    saved.saveFrom(f.frame.get());
    ASSERT_TRUE(saved.getInt(4, v));
    EXPECT_EQ(v, 0);
    ViewState{}.restoreTo(f.frame.get());  // no entry: nothing changes
    tick();
    EXPECT_FALSE(pane->isExpanded());
    ViewState other;
    *other.allocate(4, 1) = 5;
    other.restoreTo(f.frame.get());
    tick();
    // The stored 5 shows that a value other than 1 also means expanded; 0 is the folded state.
    EXPECT_TRUE(pane->isExpanded());
}

}  // namespace
