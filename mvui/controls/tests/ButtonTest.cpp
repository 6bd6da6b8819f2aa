// Bitmap buttons: kick, toggle, timed toggle, text overlay, check box and
// trigger button, as listener sequences on synthetic events, with the
// window layer's manual clock for holds and repeats.
#include <gtest/gtest.h>

#include "mvui/controls/Button.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/testing/TestStyle.h"
#include "mvui/tests/ControlHelpers.h"
#include "mvui/tests/TreeHelpers.h"
#include "sys/win/Headless.h"

using namespace MvUiTest;
using Sys::Win::ScopedHeadless;

namespace {

// Stacks the frames downwards in one bitmap, so frame n starts at n times frameHeight; frameShown
// divides by the same height to get n back.
MvLib::SharedRef<MultiBitmap> strip(double w, double frameHeight, int frames) {
    return MvLib::makeRef<MultiBitmap>(testBitmap(w, frameHeight * frames).get(), frames);
}

KeyCode key(uint8_t vk, uint8_t modifiers = 0, uint32_t character = 0) {
    KeyCode k;
    k.virtualKey = vk;
    k.modifiers = modifiers;
    k.character = character;
    return k;
}

// The frame drawn: the source rectangle's top over the frame height.
int frameShown(View& v, double frameHeight) {
    // This is a real draw with its side effects, which the range check in
    // ThreeFrameButtonsRedrawOnEnterAndExit uses. Only the first bitmap counts: with a height of
    // 20, a source top of 20 is frame 1. No bitmap gives -1.
    RecordingContext ctx(Rect(0, 0, 200, 200));
    v.draw(ctx);
    for (const Call& c : ctx.calls)
        if (c.op == "drawBitmap") return int(c.src.top / frameHeight);
    return -1;
}

// Members are built in this order and destroyed in reverse, so the headless platform is there
// before the frame and outlives it.
struct ButtonFixture : ::testing::Test {
    ScopedTestSupport support;
    ScopedHeadless headless;
    HeadlessFrame f{200, 200};
    RecordingListener l;
    MvLib::SharedRef<MultiBitmap> two = strip(40, 20, 2);
    MvLib::SharedRef<MultiBitmap> three = strip(40, 20, 3);
    template <class B>
    B* put(MvLib::SharedRef<B> b) {
        // Every button put here takes the same rectangle, so 20,20 is inside and 100,100 outside.
        // Overlap does no harm, because the tests call the handlers directly and not through the
        // frame.
        b->setViewSize(Rect(10, 10, 50, 30));
        b->setBackground(two.get());
        f->addView(b.get());
        // put returns a bare pointer; this reference keeps it valid until the fixture goes.
        held.push_back(b);
        return b.get();
    }
    std::vector<MvLib::SharedRef<View>> held;
};

TEST_F(ButtonFixture, NewButtons) {
    auto kick = KickButton::create(&l, 1);
    auto check = CheckBox::create(&l, 2, u"x");
    auto trigg = TriggButton::create(&l, 3, 500);
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, kick->typeId), "button");
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, check->typeId), "checkbox");
    EXPECT_TRUE(kick->isFocusable());
    EXPECT_TRUE(ToggleButton::create(&l, 4)->isFocusable());
    EXPECT_EQ(kick->styleFlags, 0u);
    EXPECT_EQ(check->boxGap, 2.0);
    // The 500 passed to create is the delay before the first repeat; the period between repeats
    // has its own default.
    EXPECT_EQ(trigg->repeatPeriod, 300);
    EXPECT_EQ(TimedToggleButton::create(&l, 5)->holdTime, 1000u);
    auto text = TextToggleButton::create(&l, 6, u"Go");
    EXPECT_EQ(text->fontColor, Color(0, 0, 0, 255));
    EXPECT_EQ(text->activeFontColor, Color(255, 255, 255, 255));
    EXPECT_EQ(text->textAlign, 1);
    // Compares addresses: a new button shares the default font and does not copy it.
    EXPECT_EQ(text->font.get(), &kDefaultFont);
}

TEST_F(ButtonFixture, KickReportsOnReleaseInsideAndOutside) {
    auto* b = put(KickButton::create(&l, 1));
    EXPECT_EQ(b->onMouseDown(Point(20, 20), kLButton), kMouseHandledCapture);
    // The value is 1 from the press on, but the listener hears of it only at the release, as the
    // drag test further down shows.
    EXPECT_EQ(b->value, 1.0);
    EXPECT_EQ(b->onMouseUp(Point(20, 20), kLButton), kMouseHandledCapture);
    EXPECT_EQ(l.take(), (Calls{"begin 1", "changed 1", "changed 0", "end 1"}));
    EXPECT_FALSE(b->isEditing());
    b->onMouseDown(Point(20, 20), kLButton);
    b->onMouseMoved(Point(60, 20), kLButton);  // right edge excluded
    b->onMouseUp(Point(60, 20), kLButton);
    // A release outside drops the change to 1 and reports only the return to 0.
    EXPECT_EQ(l.take(), (Calls{"begin 1", "changed 0", "end 1"}));
    // Other buttons are not taken.
    EXPECT_EQ(b->onMouseDown(Point(20, 20), kRButton), kMouseNotHandled);
    // A refused press must not leave a begin without its end.
    EXPECT_TRUE(l.take().empty());
}

TEST_F(ButtonFixture, KickWithARangeAboveZeroReportsTwiceEvenOutside) {
    auto* b = put(KickButton::create(&l, 1));
    b->min = 0.5;
    b->value = 0.5;
    for (const Point& release : {Point(20, 20), Point(100, 100)}) {
        b->onMouseDown(Point(20, 20), kLButton);
        b->onMouseMoved(release, kLButton);
        b->onMouseUp(release, kLButton);
        // With a minimum of 0 a release outside gives one change; with 0.5 it gives two, both
        // reporting 0.5. A release inside gives 1 and then 0.5.
        const std::string first = release.x == 20 ? "changed 1" : "changed 0.5";
        EXPECT_EQ(l.take(), (Calls{"begin 1", first, "changed 0.5", "end 1"})) << release;
    }
}

TEST_F(ButtonFixture, DraggingOutShowsTheOffFrameWithoutReports) {
    auto* b = put(KickButton::create(&l, 1));
    b->onMouseDown(Point(20, 20), kLButton);
    EXPECT_EQ(frameShown(*b, 20), 1);
    // Cleared after the press, so the single invalidation counted below belongs to the move out.
    f.platform().invalidated.clear();
    b->onMouseMoved(Point(100, 20), kLButton);
    EXPECT_EQ(frameShown(*b, 20), 0);
    EXPECT_EQ(f.platform().invalidated.size(), 1u);
    b->onMouseMoved(Point(30, 15), kLButton);
    EXPECT_EQ(frameShown(*b, 20), 1);
    // Leaving and coming back changed the picture twice, yet only the press has reached the
    // listener.
    EXPECT_EQ(l.take(), (Calls{"begin 1"}));
}

// In the table, 1 means the key was taken and -1 that it was left to others. The kick button takes
// plain Return only, the toggle Return and Space; a modifier or a character makes both refuse.
TEST_F(ButtonFixture, KeysOfKickAndToggle) {
    auto* kick = put(KickButton::create(&l, 1));
    auto* toggle = put(ToggleButton::create(&l, 2));
    struct Case {
        KeyCode k;
        int kick, toggle;
    } cases[] = {
        {key(kVKeyReturn), 1, 1},          {key(kVKeySpace), -1, 1}, {key(kVKeyReturn, 1), -1, -1},  // Shift
        {key(kVKeySpace, 8), -1, -1},       // Control
        {key(kVKeyReturn, 0, 13), -1, -1},  // with a character
        {key(0, 0, 'A'), -1, -1},
    };
    for (const Case& c : cases) {
        // Both start each case at off; otherwise the second key the toggle takes would switch it
        // back to 0.
        kick->value = 0;
        toggle->value = 0;
        EXPECT_EQ(kick->onKeyDown(c.k), c.kick) << int(c.k.virtualKey) << " " << int(c.k.modifiers);
        EXPECT_EQ(kick->onKeyUp(c.k), c.kick);
        EXPECT_EQ(toggle->onKeyDown(c.k), c.toggle) << int(c.k.virtualKey) << " " << int(c.k.modifiers);
        EXPECT_EQ(toggle->value, c.toggle == 1 ? 1.0 : 0.0);
    }
    // The kick reports once, for Return. The toggle reports twice, for Return and for Space, and
    // has nothing to add on key up.
    EXPECT_EQ(l.take(), (Calls{"begin 1", "changed 1", "changed 0", "end 1", "begin 2", "changed 1", "end 2",
                               "begin 2", "changed 1", "end 2"}));
    // A press is ignored while Return holds the kick button.
    kick->onKeyDown(key(kVKeyReturn));
    EXPECT_EQ(kick->onMouseDown(Point(20, 20), kLButton), kMouseNotHandled);
    // Losing the focus releases it.
    kick->looseFocus();
    EXPECT_FALSE(kick->keyHeld);
    EXPECT_FALSE(kick->isEditing());
    // Losing the focus counts as a release inside: both changes are reported and the bracket is
    // closed.
    EXPECT_EQ(l.take(), (Calls{"begin 1", "changed 1", "changed 0", "end 1"}));
}

TEST_F(ButtonFixture, ToggleByClick) {
    auto* t = put(ToggleButton::create(&l, 2));
    // The toggle acts on the press and takes no capture, so no release is needed to complete it.
    EXPECT_EQ(t->onMouseDown(Point(20, 20), kLButton), kMouseHandled);
    EXPECT_EQ(t->onMouseDown(Point(20, 20), kLButton), kMouseHandled);
    EXPECT_EQ(t->onMouseDown(Point(20, 20), kRButton), kMouseNotHandled);
    EXPECT_EQ(l.take(), (Calls{"begin 2", "changed 1", "end 2", "begin 2", "changed 0", "end 2"}));
}

TEST_F(ButtonFixture, TimedToggleSpringsBackAfterTheHoldTime) {
    auto* t = put(TimedToggleButton::create(&l, 3));
    // The hold time is 1000 ms and the limit is included: 999 stays on, 1000 springs back, and a
    // release at once stays on.
    struct Case {
        uint32_t heldMs;
        double after;
    } cases[] = {{999, 1.0}, {1000, 0.0}, {0, 1.0}};
    for (const Case& c : cases) {
        t->value = 0;
        EXPECT_EQ(t->onMouseDown(Point(20, 20), kLButton), kMouseHandledCapture);
        EXPECT_EQ(t->value, 1.0);
        headless.platform.advance(c.heldMs);
        EXPECT_EQ(t->onMouseUp(Point(20, 20), kLButton), kMouseNotHandled);
        EXPECT_EQ(t->value, c.after) << c.heldMs;
        // The press time returns to 0 on both outcomes, so the next press is timed afresh.
        EXPECT_EQ(t->pressTime, 0);
    }
    // Empties the log of the clicks above, so that the last check sees the key presses alone.
    l.take();
    // By key; a second key down while held is ignored.
    t->value = 0;
    EXPECT_EQ(t->onKeyDown(key(kVKeySpace)), 1);
    EXPECT_EQ(t->onKeyDown(key(kVKeyReturn)), -1);
    headless.platform.advance(1500);
    EXPECT_EQ(t->onKeyUp(key(kVKeySpace)), 1);
    EXPECT_EQ(t->value, 0.0);
    // The key was already released, so a second key up finds nothing held and is refused.
    EXPECT_EQ(t->onKeyUp(key(kVKeySpace)), -1);
    EXPECT_EQ(l.take(), (Calls{"begin 3", "changed 1", "end 3", "begin 3", "changed 0", "end 3"}));
    // Without a hold time a click only latches.
    t->holdTime = 0;
    // With nothing to time, the press asks for no capture, unlike the presses above.
    EXPECT_EQ(t->onMouseDown(Point(20, 20), kLButton), kMouseHandled);
    EXPECT_EQ(t->pressTime, 0);
}

TEST_F(ButtonFixture, ThreeFrameButtonsRedrawOnEnterAndExit) {
    auto* b2 = put(KickButton::create(&l, 1));
    auto* b3 = put(KickButton::create(&l, 2));
    b3->setBackground(three.get());
    f.platform().invalidated.clear();
    b2->onMouseEntered(Point(20, 20), 0);
    // Two frames hold no hover picture, so entering such a button asks for no redraw.
    EXPECT_TRUE(f.platform().invalidated.empty());
    EXPECT_EQ(frameShown(*b2, 20), 0);
    b2->onMouseExited(Point(0, 0), 0);
    EXPECT_TRUE(f.platform().invalidated.empty());
    b3->onMouseEntered(Point(20, 20), 0);
    EXPECT_EQ(f.platform().invalidated.size(), 1u);
    // The frames seen here are off 0, off under the mouse 1, on under the mouse 2 and on without
    // the mouse 1, so frame 1 serves two states.
    EXPECT_EQ(frameShown(*b3, 20), 1);
    b3->value = 1;
    EXPECT_EQ(frameShown(*b3, 20), 2);
    b3->onMouseExited(Point(0, 0), 0);
    EXPECT_EQ(f.platform().invalidated.size(), 2u);
    EXPECT_EQ(frameShown(*b3, 20), 1);
    b3->value = 0;
    EXPECT_EQ(frameShown(*b3, 20), 0);
    // Drawing keeps the value in range.
    b3->value = 7;
    // Called only for its draw, which brings the value of 7 down to the maximum of 1.
    frameShown(*b3, 20);
    EXPECT_EQ(b3->value, 1.0);
}

TEST_F(ButtonFixture, TextOverlayFontsColoursAndSize) {
    // Counted and made first: the button keeps a reference to its font.
    auto bigRef = MvLib::makeRef<Font>(u"Arial", 20, 0);
    Font& big = *bigRef;
    auto b = TextToggleButton::create(&l, 4, u"Play");
    b->setViewSize(Rect(10, 10, 90, 40));
    TestStyle style;
    style.fontValue = &big;
    style.fontColorValue = Color(1, 2, 3, 255);
    style.marginsValue = Point(8, 1);
    style.alignmentValue = 4;  // right
    b->applyStyle(style);
    EXPECT_EQ(b->font.get(), &big);
    EXPECT_EQ(b->activeFont.get(), &big);
    EXPECT_EQ(b->fontColor, Color(1, 2, 3, 255));
    EXPECT_EQ(b->textMargin, Point(8, 1));
    EXPECT_EQ(b->textAlign, 2);
    // Text size plus margins plus 6, or the brush when larger, rounded up.
    const Point t = big.getStringSize(u"Play", true);
    Point size;
    b->getPreferredSize(size);
    // A margin of 8 on both sides makes 16 and the extra 6 goes to the width only; the vertical
    // margin of 1 adds 2 to the height.
    EXPECT_EQ(size, Point(std::ceil(t.x + 16 + 6), std::ceil(t.y + 2)));
    auto tall = strip(10, 60, 2);
    b->setBackground(tall.get());
    b->getPreferredSize(size);
    // Each frame is 10 by 60: too narrow to widen the button, but taller than the text. The height
    // is that of one frame, not the 120 of the whole strip.
    EXPECT_EQ(size, Point(std::ceil(t.x + 16 + 6), 60));
    // Drawn in the rectangle inset by the margins, off then on.
    for (double v : {0.0, 1.0}) {
        b->value = v;
        RecordingContext ctx(Rect(0, 0, 200, 200));
        b->draw(ctx);
        ASSERT_EQ(ctx.calls.back().op, "drawString");
        EXPECT_EQ(ctx.calls.back().text, u"Play");
        // The style's one colour serves both states, so off and on look alike here, while the
        // defaults checked below differ.
        EXPECT_EQ(ctx.calls.back().fontColor, Color(1, 2, 3, 255));
    }
    // Restyled with a skin that has none of it: the defaults come back.
    b->applyStyle(TestStyle());
    EXPECT_EQ(b->fontColor, Color(0, 0, 0, 255));
    EXPECT_EQ(b->activeFontColor, Color(255, 255, 255, 255));
    EXPECT_EQ(b->font.get(), &kDefaultFont);
    EXPECT_EQ(b->textMargin, Point(0, 0));
    EXPECT_EQ(b->textAlign, 1);
    for (auto [v, colour] :
         {std::pair{0.0, Color(0, 0, 0, 255)}, std::pair{1.0, Color(255, 255, 255, 255)}}) {
        b->value = v;
        RecordingContext ctx(Rect(0, 0, 200, 200));
        b->draw(ctx);
        EXPECT_EQ(ctx.calls.back().fontColor, colour) << v;
    }
    // Left bit first.
    style.alignmentValue = 5;
    b->applyStyle(style);
    // The value 5 holds the right bit, 4, and the left bit as well; left wins and gives 0.
    EXPECT_EQ(b->textAlign, 0);
}

TEST_F(ButtonFixture, CheckBoxLayoutAndClicks) {
    auto box = strip(12, 12, 2);
    auto c = CheckBox::create(&l, 5, u"Loop");
    c->setViewSize(Rect(10, 0, 110, 20));
    c->setBackground(box.get());
    f->addView(c.get());
    // The box is 12 high in a view of 20, so it starts at (20 - 12) / 2 = 4. It stands one unit in
    // from the left edge, and the text starts one unit after it, at 24.
    EXPECT_EQ(c->getBoxRect(), Rect(11, 4, 23, 16));
    EXPECT_EQ(c->getTextRect(), Rect(24, 0, 110, 20));
    RecordingContext ctx(Rect(0, 0, 200, 200));
    c->draw(ctx);
    // Stops the test here if a call is absent, since the lines below index both.
    ASSERT_EQ(ctx.calls.size(), 2u);
    EXPECT_EQ(ctx.calls[0].rect, Rect(11, 4, 23, 16));
    EXPECT_EQ(ctx.calls[1].text, u"Loop");
    // A click on the text does nothing; on the box it toggles.
    EXPECT_EQ(c->onMouseDown(Point(40, 10), kLButton), kMouseNotHandled);
    EXPECT_TRUE(l.take().empty());
    EXPECT_EQ(c->onMouseDown(Point(23, 10), kLButton), kMouseNotHandled);  // right edge excluded
    // The top-left corner belongs to the box, while its right edge, tried above, does not.
    EXPECT_EQ(c->onMouseDown(Point(11, 4), kLButton), kMouseHandled);
    EXPECT_EQ(l.take(), (Calls{"begin 5", "changed 1", "end 5"}));
    // Keys need no hit on the box; this second toggle brings the value back to 0.
    EXPECT_EQ(c->onKeyDown(key(kVKeySpace)), 1);
    EXPECT_EQ(c->value, 0.0);
    // Box plus text plus the gap; the taller of the two.
    const Point t = kDefaultFont.getStringSize(u"Loop", true);
    Point size;
    c->getPreferredSize(size);
    EXPECT_EQ(size, Point(12 + t.x + 2, std::max(12.0, t.y)));
    // Without a brush no box takes a click.
    c->setBackground(nullptr);
    EXPECT_EQ(c->getBoxRect(), Rect());
    // An empty rectangle contains no point, not even its own corner at 0,0.
    EXPECT_EQ(c->onMouseDown(Point(0, 0), kLButton), kMouseNotHandled);
}

struct TriggFixture : ButtonFixture {
    TriggButton* b = nullptr;
    // Made anew before each test, with tag 6, a first delay of 500 ms and the default period of
    // 300 ms.
    void SetUp() override { b = put(TriggButton::create(&l, 6, 500)); }
};

TEST_F(TriggFixture, RepeatsAfterTheDelayThenByPeriod) {
    EXPECT_EQ(b->onMouseDown(Point(20, 20), kLButton), kMouseHandledCapture);
    EXPECT_EQ(l.take(), (Calls{"begin 6", "changed 1"}));
    // Advancing by 499 and then 1 pins the first repeat to exactly 500 ms; the pair of 299 and 1
    // does the same for the period.
    headless.platform.advance(499);
    EXPECT_TRUE(l.take().empty());
    headless.platform.advance(1);
    EXPECT_EQ(l.take(), (Calls{"changed 1"}));
    headless.platform.advance(299);
    EXPECT_TRUE(l.take().empty());
    headless.platform.advance(1);
    EXPECT_EQ(l.take(), (Calls{"changed 1"}));
    // With Shift held at a repeat, the next come every 30 ms.
    f.platform().buttons = kShift;
    // The 300 ms wait already running is finished first. Only the repeat that sees Shift shortens
    // the next one, so 90 ms then bring three.
    headless.platform.advance(300);
    EXPECT_EQ(l.take(), (Calls{"changed 1"}));
    headless.platform.advance(90);
    EXPECT_EQ(l.take(), (Calls{"changed 1", "changed 1", "changed 1"}));
    f.platform().buttons = 0;
    // Letting go of Shift works the same way: one more repeat comes after 30 ms, and the one after
    // it takes 300 again.
    headless.platform.advance(30);
    EXPECT_EQ(l.take(), (Calls{"changed 1"}));
    headless.platform.advance(300);
    EXPECT_EQ(l.take(), (Calls{"changed 1"}));
    // Held outside, the repeats report the released value.
    b->onMouseMoved(Point(100, 100), kLButton);
    headless.platform.advance(300);
    EXPECT_EQ(l.take(), (Calls{"changed 0"}));
    b->onMouseUp(Point(100, 100), kLButton);
    // The release reports 0 once more, although the last repeat has just done so, and then closes
    // the bracket.
    EXPECT_EQ(l.take(), (Calls{"changed 0", "end 6"}));
    EXPECT_FALSE(b->repeatTimer);
    // Long enough for several periods, so silence shows that the timer is really gone.
    headless.platform.advance(2000);
    EXPECT_TRUE(l.take().empty());
}

TEST_F(TriggFixture, NoRepeatWithANegativeDelay) {
    b->repeatDelay = -1;
    b->onMouseDown(Point(20, 20), kLButton);
    headless.platform.advance(3000);
    b->onMouseUp(Point(20, 20), kLButton);
    // A negative delay turns off the repeats only; press and release report as usual.
    EXPECT_EQ(l.take(), (Calls{"begin 6", "changed 1", "changed 0", "end 6"}));
}

TEST_F(TriggFixture, ReturnHeldThenFocusLostStops) {
    // The button must hold the frame's focus, or clearing the focus below would not reach it.
    f->setFocusView(b);
    EXPECT_EQ(b->onKeyDown(key(kVKeyReturn)), 1);
    headless.platform.advance(500);
    EXPECT_EQ(l.take(), (Calls{"begin 6", "changed 1", "changed 1"}));
    f->setFocusView(nullptr);
    EXPECT_FALSE(b->repeatTimer);
    EXPECT_FALSE(b->keyHeld);
    // The focus loss ends the press as a release would, with the change to 0 and the closing end.
    EXPECT_EQ(l.take(), (Calls{"changed 0", "end 6"}));
    headless.platform.advance(2000);
    EXPECT_TRUE(l.take().empty());
    // Return down and up by key.
    b->onKeyDown(key(kVKeyReturn));
    EXPECT_EQ(b->onKeyUp(key(kVKeyReturn)), 1);
    EXPECT_FALSE(b->repeatTimer);
    EXPECT_EQ(l.take(), (Calls{"begin 6", "changed 1", "changed 0", "end 6"}));
}

}  // namespace
