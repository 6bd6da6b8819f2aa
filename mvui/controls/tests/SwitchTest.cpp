// Switches, rockers, movie bitmaps and level meters: the values and frames
// by pointer and key, the rocker's return timer on the manual clock, and
// the meter's unlit steps.
#include <gtest/gtest.h>

#include "mvui/controls/Switch.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/tests/ControlHelpers.h"
#include "mvui/tests/TreeHelpers.h"
#include "mvui/view/IdleTask.h"
#include "sys/win/Headless.h"

using namespace MvUiTest;
using Sys::Win::ScopedHeadless;

namespace {

// The frames are stacked downwards: strip(30, 80, 4) makes a bitmap 30 by 320, and frame 2 starts
// at 160.
MvLib::SharedRef<MultiBitmap> strip(double w, double frameHeight, int frames) {
    return MvLib::makeRef<MultiBitmap>(testBitmap(w, frameHeight * frames).get(), frames);
}

// The source rectangle's top of each call: the frame drawn.
std::vector<double> frameTops(const RecordingContext& ctx) {
    std::vector<double> out;
    // A context keeps the calls of every draw made into it, so several draws into one context give
    // one list in drawing order.
    for (const Call& c : ctx.calls) out.push_back(c.src.top);
    return out;
}

struct SwitchFixture : ::testing::Test {
    ScopedTestSupport support;
    RecordingListener l;
};

TEST_F(SwitchFixture, VerticalSwitchCellsAndKeys) {
    auto bmp = strip(30, 80, 4);  // cells of 20 px
    auto s = make<Switch>(&l, 3, 0u);
    s->setViewSize(Rect(10, 100, 40, 180));
    s->setBackground(bmp.get());
    EXPECT_TRUE(s->isFocusable());
    EXPECT_EQ(s->defaultValue, 0.0);
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, s->typeId), "switch");
    // Offsets from the view's top at 100. Offset 39 lies in cell 1 of 0 to 3 and gives 1/3;
    // offsets beyond either end count as the nearest cell.
    const std::pair<double, double> clicks[] = {{0, 0},        {19, 0},       {20, 1.0 / 3}, {39, 1.0 / 3},
                                                {40, 2.0 / 3}, {59, 2.0 / 3}, {60, 1},       {79, 1},
                                                {95, 1},       {-5, 0}};
    for (auto [offset, expected] : clicks) {
        // 0.5 belongs to none of the four cells, so a click that changed nothing would fail on
        // each row.
        s->setValue(0.5);
        EXPECT_EQ(s->onMouseDown(Point(20, 100 + offset), kLButton), kMouseHandledCapture);
        EXPECT_DOUBLE_EQ(s->value, expected) << offset;
        s->onMouseUp(Point(20, 100 + offset), kLButton);
        EXPECT_FALSE(s->isEditing());
    }
    // Down steps through the frames and stops at the last.
    s->setValue(0);
    l.take();
    std::vector<double> seen;
    // Four presses for three steps: the last finds the switch at its end, is answered with -1 and
    // reports nothing, which is why only three brackets follow.
    for (int i = 0; i < 4; ++i) {
        const int answer = s->onKeyDown(KeyCode{0, kVKeyDown, 0});
        EXPECT_EQ(answer, i < 3 ? 1 : -1);
        seen.push_back(s->value);
    }
    EXPECT_EQ(seen, (std::vector<double>{1.0 / 3, 2.0 / 3, 1, 1}));
    EXPECT_EQ(l.take(), (Calls{"begin 3", "changed 0.333333", "end 3", "begin 3", "changed 0.666667", "end 3",
                               "begin 3", "changed 1", "end 3"}));
    EXPECT_EQ(s->onKeyDown(KeyCode{0, kVKeyUp, 0}), 1);
    EXPECT_DOUBLE_EQ(s->value, 2.0 / 3);
    EXPECT_EQ(s->onKeyDown(KeyCode{0, kVKeyUp, 1}), -1);  // a modifier
    // Control-click to 0, inside the brackets.
    l.take();
    // Offset 70 would pick the last cell, so the 0 can only come from the default. The press
    // closes its own bracket and asks for no capture.
    EXPECT_EQ(s->onMouseDown(Point(20, 170), kLButton | kControl), kMouseHandled);
    EXPECT_EQ(s->value, 0.0);
    EXPECT_EQ(l.take(), (Calls{"begin 3", "changed 0", "end 3"}));
    EXPECT_EQ(s->onMouseDown(Point(20, 170), kRButton), kMouseNotHandled);
    // The frame drawn, and inverted.
    s->setValue(2.0 / 3);
    RecordingContext ctx(Rect(0, 0, 300, 300));
    s->draw(ctx);
    s->styleFlags = Switch::kInverted;
    s->draw(ctx);
    // 2/3 of the range is frame 2, at 160; inverted it is frame 3 - 2 = 1, at 80.
    EXPECT_EQ(frameTops(ctx), (std::vector<double>{160, 80}));
    // Inverted clicks: the first cell is max.
    s->onMouseDown(Point(20, 105), kLButton);
    EXPECT_EQ(s->value, 1.0);
    s->onMouseUp(Point(20, 105), kLButton);
}

TEST_F(SwitchFixture, EmptyRangeAndMissingBrushAreHarmless) {
    auto s = make<Switch>(&l, 1, 0u);
    s->setViewSize(Rect(0, 0, 30, 80));
    EXPECT_EQ(s->onKeyDown(KeyCode{0, kVKeyDown, 0}), -1);  // no brush
    // With no frames to choose from, even a press near the bottom leaves the value.
    s->onMouseDown(Point(5, 70), kLButton);
    EXPECT_EQ(s->value, 0.0);
    auto bmp = strip(30, 80, 4);
    s->setBackground(bmp.get());
    // With min equal to max there is no position to work out, and frame 0 is drawn.
    s->min = s->max = 0;
    RecordingContext ctx(Rect(0, 0, 300, 300));
    s->draw(ctx);
    EXPECT_EQ(frameTops(ctx), (std::vector<double>{0}));
    auto movie = make<MovieBitmap>(&l, 2);
    movie->setViewSize(Rect(0, 0, 30, 80));
    movie->setBackground(bmp.get());
    movie->min = movie->max = 1;
    movie->setValue(1);
    movie->draw(ctx);
    // Opens the range to 0..1 again for the three values below.
    movie->min = 0;
    for (double v : {0.0, 0.5, 1.0}) {
        movie->setValue(v);
        movie->draw(ctx);
    }
    // The context still holds the switch's draw, so the first 0 is the switch and the second the
    // movie with its empty range. Then 0, 0.5 and 1 draw frames 0, 2 and 3.
    EXPECT_EQ(frameTops(ctx), (std::vector<double>{0, 0, 0, 160, 240}));
}

// Members are destroyed in reverse order, so the rocker goes before the manual clock and before
// the listener in the base fixture.
struct RockerFixture : SwitchFixture {
    ScopedHeadless headless;
    MvLib::SharedRef<RockerSwitch> h = RockerSwitch::create(&l, 5, RockerSwitch::kHorizontal);
    MvLib::SharedRef<MultiBitmap> bmp = strip(40, 20, 3);
    void SetUp() override {
        h->setViewSize(Rect(0, 0, 40, 20));
        h->setBackground(bmp.get());
    }
    double shown() {
        RecordingContext ctx(Rect(0, 0, 100, 100));
        h->draw(ctx);
        // Frames are 20 high, so this is the frame's number: 0 for -1, 1 for the middle, 2 for +1.
        // at() throws if nothing was drawn.
        return ctx.calls.at(0).src.top / 20;
    }
};

TEST_F(RockerFixture, PressDragOutAndBack) {
    EXPECT_EQ(h->min, -1.0);
    EXPECT_STREQ(StyleNames::name(StyleNames::kClasses, h->classId), "rocker");
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(h->onMouseDown(Point(10, 10), kLButton), kMouseHandledCapture);
    EXPECT_EQ(h->value, -1.0);
    EXPECT_EQ(shown(), 0);
    h->onMouseMoved(Point(60, 10), kLButton);  // out: the value at the press
    EXPECT_EQ(h->value, 0.0);
    h->onMouseMoved(Point(30, 20), kLButton);  // the right half, edge included
    EXPECT_EQ(shown(), 2);
    h->onMouseUp(Point(30, 20), kLButton);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(l.take(), (Calls{"begin 5", "changed -1", "changed 0", "changed 1", "end 5"}));
    EXPECT_EQ(h->onMouseDown(Point(10, 10), kRButton), kMouseNotHandled);
}

TEST_F(RockerFixture, WheelRocksAndReturnsAfterTheLastEvent) {
    EXPECT_TRUE(h->onWheel(Point(5, 5), 1.0, 0));
    EXPECT_EQ(h->value, -1.0);
    headless.platform.advance(150);
    EXPECT_TRUE(h->onWheel(Point(5, 5), 2.0, 0));  // same way: the timer restarts, nothing new
    // 300 ms since the first event but only 150 since the second. The return is due 200 ms after
    // the last one, so the edit is still open.
    headless.platform.advance(150);
    EXPECT_EQ(l.take(), (Calls{"begin 5", "changed -1"}));
    EXPECT_TRUE(h->isEditing());
    headless.platform.advance(50);
    EXPECT_EQ(l.take(), (Calls{"changed 0", "end 5"}));
    EXPECT_FALSE(h->isEditing());
    EXPECT_FALSE(h->returnTimer);
    // The timer fires once: further time brings no second return.
    headless.platform.advance(400);
    EXPECT_TRUE(l.take().empty());
    // A horizontal tilt to the right reaches the rocker negated: +1 is max.
    h->onWheel(Point(5, 5), kHorizontalWheel, 1.0, 0);
    EXPECT_EQ(h->value, 1.0);
    headless.platform.advance(200);
    EXPECT_EQ(l.take(), (Calls{"begin 5", "changed 1", "changed 0", "end 5"}));
}

TEST_F(RockerFixture, ArrowKeysByOrientation) {
    auto v = RockerSwitch::create(&l, 6, RockerSwitch::kVertical);
    struct Case {
        RockerSwitch* r;
        uint8_t key;
        int answer;
        // Null in the rows whose key is refused; it is read only when the answer is 1.
        const char* reported;
    } cases[] = {{h.get(), kVKeyLeft, 1, "changed -1"}, {h.get(), kVKeyRight, 1, "changed 1"},
                 {h.get(), kVKeyUp, -1, nullptr},       {v.get(), kVKeyUp, 1, "changed -1"},
                 {v.get(), kVKeyDown, 1, "changed 1"},  {v.get(), kVKeyLeft, -1, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.r->onKeyDown(KeyCode{0, c.key, 0}), c.answer) << int(c.key);
        if (c.answer == 1) {
            // Releasing the key brings the rocker back to the middle and closes the edit that the
            // press opened.
            EXPECT_EQ(c.r->onKeyUp(KeyCode{0, c.key, 0}), 1);
            EXPECT_EQ(l.take(), (Calls{"begin " + std::to_string(c.r->tag), c.reported, "changed 0",
                                       "end " + std::to_string(c.r->tag)}));
        }
        EXPECT_EQ(c.r->value, 0.0);
    }
    // The loop empties the log only for accepted keys, so this also shows that the refused ones
    // reported nothing.
    EXPECT_TRUE(l.take().empty());
    EXPECT_EQ(h->onKeyDown(KeyCode{0, kVKeyLeft, 8}), -1);
    EXPECT_EQ(h->onKeyUp(KeyCode{0, kVKeyHome, 0}), -1);
}

TEST(VuMeter, UnlitTenths) {
    ScopedTestSupport support;
    auto vu = VuMeter::create(4);
    EXPECT_EQ(vu->styleFlags, 2u);
    EXPECT_EQ(vu->listener, nullptr);
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, vu->typeId), "vumeter");
    auto bmp = strip(10, 100, 2);
    // The view is as tall as one frame, so heights in the view and in the bitmap are the same
    // numbers.
    vu->setViewSize(Rect(0, 0, 10, 100));
    vu->setBackground(bmp.get());
    // The level goes to whole tenths: 0.64 lights 6 and leaves 40 px unlit, 0.66 lights 7. The
    // halves 0.05 and 0.95 stay at the lower tenth.
    const std::pair<double, double> cases[] = {{0.5, 50}, {0.6, 40}, {0.64, 40}, {0.66, 30},  {0.95, 10},
                                               {0.96, 0}, {1.0, 0},  {0.0, 100}, {0.05, 100}, {1.5, 0}};
    for (auto [v, unlit] : cases) {
        vu->value = v;
        RecordingContext ctx(Rect(0, 0, 100, 100));
        vu->draw(ctx);
        // Frame 1 (unlit) over the top, frame 0 (lit) below from the same height.
        std::vector<Rect> src, dest;
        for (const Call& c : ctx.calls) {
            src.push_back(c.src);
            dest.push_back(c.rect);
        }
        std::vector<Rect> wantSrc, wantDest;
        // A part without height is not drawn at all, so a full or an empty meter makes a single
        // call.
        if (unlit > 0) {
            // Adding 100 to the source selects frame 1. For 0.6, source 100 to 140 covers the top
            // 40 px, and source 40 to 100 fills the rest.
            wantSrc.push_back(Rect(0, 100, 10, 100 + unlit));
            wantDest.push_back(Rect(0, 0, 10, unlit));
        }
        if (unlit < 100) {
            wantSrc.push_back(Rect(0, unlit, 10, 100));
            wantDest.push_back(Rect(0, unlit, 10, 100));
        }
        EXPECT_EQ(src, wantSrc) << v;
        EXPECT_EQ(dest, wantDest) << v;
    }
    // Relies on 1.5 being the last row of the table.
    EXPECT_EQ(vu->value, 1.0);  // stored clamped
}

TEST(VuMeter, OneRepaintPerIdleTick) {
    ScopedHeadless headless;
    HeadlessFrame f;
    auto vu = VuMeter::create(0);
    vu->setViewSize(Rect(10, 10, 20, 60));
    f->addView(vu.get());
    ASSERT_TRUE(IdleTask::Updater::shared() && IdleTask::Updater::shared()->contains(vu.get()));
    // Uses up any repaint due from attaching the meter, so that the list cleared next starts from
    // a settled state.
    IdleTask::Updater::shared()->tick();
    f.platform().invalidated.clear();
    // Two changes between ticks must end in one repaint of the whole meter; setting the value does
    // not repaint by itself.
    vu->value = 0.3;
    vu->value = 0.4;
    IdleTask::Updater::shared()->tick();
    IdleTask::Updater::shared()->tick();  // nothing new
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(10, 10, 20, 60)});
    f->removeView(vu.get());
    // Passes whether the shared updater has gone with its last view or lives on without this one.
    EXPECT_FALSE(IdleTask::Updater::shared() && IdleTask::Updater::shared()->contains(vu.get()));
}

}  // namespace
