// When the frame's tooltip support shows and hides the bubble, on the
// headless layer's manual clock with synthetic mouse events.
#include <gtest/gtest.h>

#include "mvui/panes/TooltipSupport.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/tests/TreeHelpers.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using MvUiTest::HeadlessFrame;
using MvUiTest::Leaf;
using MvUiTest::RecordingTooltips;
using Sys::Win::ScopedHeadless;

namespace {

// Answers its text only while ready, as a point-dependent tooltip may.
struct Shy : Leaf {
    bool ready = false;
    const char16_t* getTooltip(const Point& p, Rect& area) override {
        // Null means no text for now, which differs from a view that has no tooltip set at all.
        return ready ? View::getTooltip(p, area) : nullptr;
    }
};

struct TooltipFixture : ::testing::Test {
    // Declared first, so the manual clock is there before the frame is built and outlasts it.
    ScopedHeadless headless;
    HeadlessFrame f{200, 100};
    MvLib::SharedRef<Leaf> a = MvLib::makeRef<Leaf>();
    MvLib::SharedRef<Leaf> b = MvLib::makeRef<Leaf>();
    MvLib::SharedRef<Leaf> plain = MvLib::makeRef<Leaf>();
    // Borrowed from the frame and valid only while tooltips stay enabled. Turning them off
    // releases the support, so ask the frame again after that.
    TooltipSupport* support = nullptr;
    RecordingTooltips* bubble = nullptr;
    void SetUp() override {
        a->setViewSize(Rect(10, 10, 60, 40));
        a->setTooltip(u"Alpha");
        // Shares the edge x = 60 with the first leaf, so the mouse can pass from one tooltip
        // straight to the next.
        b->setViewSize(Rect(60, 10, 110, 40));
        // The text holds a backslash and an n, not a line break, and reaches the bubble in that
        // form.
        b->setTooltip(u"Beta\\nline");
        plain->setViewSize(Rect(120, 10, 170, 40));
        f->addView(a.get());
        f->addView(b.get());
        f->addView(plain.get());
        f->enableTooltips(true);
        support = f->getTooltipSupport();
        ASSERT_NE(support, nullptr);
        ASSERT_EQ(f.platform().tooltips.size(), 1u);
        bubble = f.platform().tooltips[0].get();
    }
    void move(double x, double y) {
        // The platform's cursor and the event carry the same point, so both sources agree on where
        // the mouse is.
        f.platform().cursor = Point(x, y);
        f.mouseMoved(x, y, 0);
    }
    void wait(unsigned ms) { headless.platform.advance(ms); }
    // Over a until its tooltip shows and the guard has passed.
    void showA() {
        move(20, 20);
        wait(1000);
        wait(100);
        // A fatal failure here only leaves this helper; the calling test runs on.
        ASSERT_EQ(support->getState(), TooltipSupport::kShown);
    }
};

TEST_F(TooltipFixture, HoverShowGuardAndHide) {
    move(20, 20);
    EXPECT_EQ(support->getState(), TooltipSupport::kWaiting);
    EXPECT_EQ(support->getView(), a.get());
    // Stops one millisecond short to pin the delay at exactly 1000 ms.
    wait(999);
    EXPECT_FALSE(bubble->shown);
    wait(1);
    EXPECT_TRUE(bubble->shown);
    EXPECT_EQ(bubble->text, u"Alpha");
    EXPECT_EQ(bubble->area, Rect(10, 10, 60, 40));
    EXPECT_EQ(bubble->icon, kTooltipNoIcon);
    EXPECT_EQ(bubble->title, u"");
    EXPECT_EQ(support->getState(), TooltipSupport::kJustShown);
    // The guard ignores moves inside the area.
    move(30, 30);
    EXPECT_EQ(support->getState(), TooltipSupport::kJustShown);
    wait(100);
    EXPECT_EQ(support->getState(), TooltipSupport::kShown);
    // Once the guard is over no timer is needed; the next change comes from a mouse event.
    EXPECT_FALSE(support->getTimer()->isRunning());
    // Table of moves from (30, 30) while shown: under 2 units keeps it
    // (the test is half open, so 2 down or left still keeps it).
    struct Case {
        double x, y;
        bool hides;
    };
    // The points all lie inside the leaf, so hiding comes from the distance and not from leaving
    // the view. One axis is enough: (32, 30) is 2 to the right and hides, (28, 28) is 2 back on
    // both and stays, (27, 30) is 3 back and hides.
    const Case cases[] = {{31, 31, false}, {29, 29, false}, {28, 28, false},
                          {32, 30, true},  {30, 32, true},  {27, 30, true}};
    for (const Case& c : cases) {
        // Shown afresh at (30, 30).
        move(5, 5);
        move(30, 30);
        // Covers the full delay of 1000 ms plus the guard of 100 ms.
        wait(1100);
        ASSERT_EQ(support->getState(), TooltipSupport::kShown) << c.x << "," << c.y;
        move(c.x, c.y);
        EXPECT_EQ(support->getState(), c.hides ? TooltipSupport::kHiding : TooltipSupport::kShown)
            << c.x << "," << c.y;
        if (!c.hides) continue;
        // While hiding, the bubble stays up for 200 ms.
        wait(199);
        EXPECT_TRUE(bubble->shown);
        wait(1);
        EXPECT_FALSE(bubble->shown);
        EXPECT_EQ(support->getState(), TooltipSupport::kIdle);
    }
}

TEST_F(TooltipFixture, NextViewWhileShownTakesFiftyMs) {
    showA();
    move(70, 20);
    EXPECT_EQ(support->getView(), b.get());
    EXPECT_EQ(support->getState(), TooltipSupport::kWaiting);
    wait(49);
    // The old text stays up during the short wait and is then replaced, with no gap between the
    // two.
    EXPECT_EQ(bubble->text, u"Alpha");
    wait(1);
    EXPECT_EQ(bubble->text, u"Beta\\nline");
    EXPECT_EQ(bubble->area, Rect(60, 10, 110, 40));
    // A view without text: the shown one hides 200 ms later.
    move(130, 20);
    // The view is dropped at once although its bubble is still up. The new bubble's guard has only
    // just begun, but it does not hold back a move out of the area.
    EXPECT_EQ(support->getView(), nullptr);
    wait(200);
    EXPECT_FALSE(bubble->shown);
    EXPECT_EQ(support->getState(), TooltipSupport::kIdle);
}

TEST_F(TooltipFixture, LeavingBeforeTheDelayShowsNothing) {
    move(20, 20);
    wait(500);
    // Halfway through the delay, so the pending wait has to be cancelled. The 2000 ms below run
    // well past the time it would have fired.
    move(130, 20);  // no tooltip here
    EXPECT_EQ(support->getState(), TooltipSupport::kIdle);
    EXPECT_FALSE(support->getTimer()->isRunning());
    wait(2000);
    EXPECT_EQ(bubble->shows, 0);
}

TEST_F(TooltipFixture, NullTextIsAskedAgainEvery100Ms) {
    auto shy = MvLib::makeRef<Shy>();
    shy->setViewSize(Rect(10, 50, 60, 90));
    shy->setTooltip(u"Later");
    f->addView(shy.get());
    move(20, 60);
    wait(1000);
    EXPECT_EQ(support->getState(), TooltipSupport::kWaiting);
    EXPECT_EQ(bubble->shows, 0);
    // Asked at 1000 ms and then at 1100, 1200 and 1300, each time without an answer. The text
    // becomes available just after that, and the next question at 1400 ms shows it.
    wait(300);
    shy->ready = true;
    wait(99);
    EXPECT_EQ(bubble->shows, 0);
    wait(1);
    EXPECT_EQ(bubble->text, u"Later");
}

TEST_F(TooltipFixture, ClickCancelsUntilTheMouseReenters) {
    showA();
    f.click(30, 30, kLButton);
    // A click skips the 200 ms of hiding.
    EXPECT_FALSE(bubble->shown);
    EXPECT_EQ(support->getState(), TooltipSupport::kIdle);
    // Still inside the clicked leaf, so no new wait begins and the count stays at 1.
    move(35, 35);
    wait(3000);
    EXPECT_EQ(bubble->shows, 1);
    move(5, 5);  // the frame itself
    move(20, 20);
    wait(1000);
    EXPECT_EQ(bubble->shows, 2);
}

TEST_F(TooltipFixture, LeavingTheWindowOrLosingFocusHidesAtOnce) {
    showA();
    // The point is outside the frame, which is 200 wide. No time passes before the checks, so the
    // bubble has to go at once.
    f.mouseExited(250, 20);
    EXPECT_FALSE(bubble->shown);
    EXPECT_EQ(support->getState(), TooltipSupport::kIdle);
    move(70, 20);
    // The bubble is down, so the next view gets the full delay again and not the 50 ms one.
    wait(1100);
    ASSERT_TRUE(bubble->shown);
    f->onWindowFocusChanged(false);
    EXPECT_FALSE(bubble->shown);
    EXPECT_FALSE(support->getTimer()->isRunning());
}

TEST_F(TooltipFixture, RemovedViewIsForgotten) {
    move(20, 20);
    // Removed during its wait. The fixture still holds the leaf, so it is the support that has to
    // let go of it.
    f->removeView(a.get());
    EXPECT_EQ(support->getView(), nullptr);
    wait(2000);
    EXPECT_EQ(bubble->shows, 0);
    // Off releases the support; on makes a new one with the next bubble.
    f->enableTooltips(false);
    EXPECT_EQ(f->getTooltipSupport(), nullptr);
    f->enableTooltips(true);
    // The platform's list keeps the first bubble, so the new one is the second entry.
    EXPECT_EQ(f.platform().tooltips.size(), 2u);
}

}  // namespace
