// Knobs: the press, both drags, the wheel and keys with and without the
// focus, and the frame shown, against a listener that records the calls.
#include <gtest/gtest.h>

#include <cmath>

#include "mvui/controls/Knob.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/testing/TestStyle.h"
#include "mvui/tests/ControlHelpers.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUiTest;

namespace {

// A 40 × 40 knob at (20, 20) in a headless frame; its centre is (40, 40).
struct KnobFixture : ::testing::Test {
    HeadlessFrame f{200, 200};
    RecordingListener l;
    MvLib::SharedRef<AnimKnob> knob = AnimKnob::create(&l, 7);
    void SetUp() override {
        knob->setViewSize(Rect(20, 20, 60, 60));
        f->addView(knob.get());
    }
    void linear() { f->setProperty(KnobBase::kKnobModeKey, KnobBase::kLinear); }
};

TEST_F(KnobFixture, NewKnob) {
    EXPECT_EQ(knob->styleFlags, 0u);
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, knob->typeId), "knob");
    EXPECT_TRUE(knob->isFocusable());
    EXPECT_EQ(knob->fineFactor, 10.0f);
    EXPECT_FLOAT_EQ(knob->startAngle, 3 * M_PI / 4);
    EXPECT_FLOAT_EQ(knob->angleRange, 3 * M_PI / 2);
}

TEST_F(KnobFixture, ControlClickGoesToTheDefault) {
    EXPECT_EQ(f.mouseDown(40, 40, kLButton | kControl), kMouseHandled);
    EXPECT_EQ(l.take(), (Calls{"begin 7", "changed 0.5", "end 7"}));
    EXPECT_FALSE(knob->isEditing());
    // Already there: only the brackets.
    EXPECT_EQ(f.mouseDown(40, 40, kLButton | kControl), kMouseHandled);
    EXPECT_EQ(l.take(), (Calls{"begin 7", "end 7"}));
}

TEST_F(KnobFixture, OtherButtonsAreIgnored) {
    for (ButtonState b : std::initializer_list<ButtonState>{kRButton, kMButton, kLButton | kRButton,
                                                            kLButton | kMButton | kControl}) {
        EXPECT_EQ(knob->onMouseDown(Point(40, 40), b), kMouseNotHandled) << b;
        EXPECT_EQ(knob->onMouseMoved(Point(40, 10), b), kMouseHandledCapture) << b;
    }
    EXPECT_TRUE(l.take().empty());
    EXPECT_EQ(knob->value, 0.0);
}

TEST_F(KnobFixture, LinearDragScalesAndShiftMidDragKeepsTheValue) {
    linear();
    struct Case {
        ButtonState press;
        Point to;
        double expected;
    } cases[] = {
        {kLButton, Point(40, -160), 1.0},            // 200 px up
        {kLButton, Point(240, 40), 1.0},             // 200 px right
        {kLButton, Point(140, 40), 0.5},             // 100 px right
        {kLButton, Point(-10, -10), 0.0},            // up 50, left 50: cancels
        {kLButton | kShift, Point(40, -160), 0.1},   // 2000 px for the range
        {kLButton | kShift, Point(40, -1960), 1.0},  //
        {kLButton, Point(40, 240), 0.0},             // clamped
    };
    for (const Case& c : cases) {
        knob->setValue(0);
        EXPECT_EQ(knob->onMouseDown(Point(40, 40), c.press), kMouseHandledCapture);
        knob->onMouseMoved(c.to, c.press);
        EXPECT_NEAR(knob->value, c.expected, 1e-12) << c.to.x << "," << c.to.y;
        knob->onMouseUp(c.to, c.press);
        EXPECT_FALSE(knob->isEditing());
    }
    // Shift pressed after 100 px: no jump, then a tenth of the speed.
    knob->setValue(0);
    l.take();
    knob->onMouseDown(Point(40, 40), kLButton);
    knob->onMouseMoved(Point(40, -60), kLButton);
    EXPECT_NEAR(knob->value, 0.5, 1e-12);
    knob->onMouseMoved(Point(40, -60), kLButton | kShift);  // the same point: not a move
    knob->onMouseMoved(Point(40, -61), kLButton | kShift);
    EXPECT_NEAR(knob->value, 0.505, 1e-12);  // as without Shift
    knob->onMouseMoved(Point(40, -160), kLButton | kShift);
    EXPECT_NEAR(knob->value, 0.5545, 1e-12);
    knob->onMouseMoved(Point(40, -161), kLButton);  // released: full speed again
    EXPECT_NEAR(knob->value, 0.555, 1e-12);
    knob->onMouseUp(Point(40, -161), kLButton);
    const Calls calls = l.take();
    EXPECT_EQ(calls.front(), "begin 7");
    EXPECT_EQ(calls.back(), "end 7");
    EXPECT_EQ(calls.size(), 6u);  // four changes between the brackets
}

TEST_F(KnobFixture, AltChoosesTheOtherMode) {
    // Circular by default; Alt makes it linear (a press does not jump).
    knob->onMouseDown(Point(40, 40), kLButton | kAlt);
    knob->onMouseMoved(Point(40, 0), kLButton | kAlt);
    EXPECT_NEAR(knob->value, 0.2, 1e-12);
    knob->onMouseUp(Point(40, 0), kLButton | kAlt);
    // Linear mode with Alt turns circularly: straight above gives 0.5.
    linear();
    knob->setValue(0);
    knob->onMouseDown(Point(40, 40), kLButton | kAlt);
    knob->onMouseMoved(Point(40, 21), kLButton | kAlt);
    EXPECT_NEAR(knob->value, 0.5, 1e-6);
    knob->onMouseUp(Point(40, 21), kLButton | kAlt);
    // Any other mode value is circular (a property keeps its first value
    // until it is removed).
    f->setProperty(KnobBase::kKnobModeKey, 0);
    f->setProperty(KnobBase::kKnobModeKey, 5);
    knob->setValue(0);
    knob->onMouseDown(Point(40, 40), kLButton);
    knob->onMouseMoved(Point(40, 21), kLButton);
    EXPECT_NEAR(knob->value, 0.5, 1e-6);
}

TEST_F(KnobFixture, CircularAnglesAndTheBottomGap) {
    struct Case {
        Point p;  // relative to the knob's corner
        double expected;
    } cases[] = {{Point(20, 0), 0.5},     {Point(0, 40), 0.0},      {Point(40, 40), 1.0},
                 {Point(0, 20), 1.0 / 6}, {Point(40, 20), 5.0 / 6}, {Point(19, 39), 0.0},
                 {Point(21, 39), 1.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(knob->valueFromPoint(c.p), c.expected, 1e-6) << c.p.x << "," << c.p.y;

    // The press changes nothing; the first move takes the angle.
    knob->setValue(0.3);
    l.take();
    EXPECT_EQ(f.mouseDown(40, 40), kMouseHandledCapture);
    EXPECT_EQ(knob->value, 0.3);
    EXPECT_EQ(l.take(), (Calls{"begin 7"}));
    f.mouseMoved(60, 40);  // 3 o'clock
    EXPECT_NEAR(knob->value, 0.8333333, 1e-6);
    f.mouseMoved(45, 59);  // into the gap, right of the bottom: max
    EXPECT_EQ(knob->value, 1.0);
    f.mouseMoved(35, 59);  // through the gap to its left side: stays at max
    EXPECT_EQ(knob->value, 1.0);
    f.mouseMoved(20, 30);  // still more than half the range away
    EXPECT_EQ(knob->value, 1.0);
    f.mouseMoved(50, 20);  // back near the top: follows again
    EXPECT_GT(knob->value, 0.5);
    EXPECT_LT(knob->value, 1.0);
    f.mouseUp(50, 20);
    EXPECT_EQ(l.lines.back(), "end 7");
    EXPECT_FALSE(knob->isEditing());
}

TEST_F(KnobFixture, InsetAndEmptyRangeGivePositionZero) {
    knob->knobInset = Point(10, 10);
    EXPECT_NEAR(knob->valueFromPoint(Point(20, 10)), 0.5, 1e-6);
    knob->knobInset = Point(20, 0);  // reaches the middle
    EXPECT_EQ(knob->valueFromPoint(Point(0, 40)), 0.0);
    EXPECT_EQ(knob->valueFromPoint(Point(40, 40)), 0.0);
    knob->knobInset = Point();
    knob->min = knob->max = 2;
    knob->setValue(2);
    EXPECT_EQ(knob->valueFromPoint(Point(40, 40)), 2.0);
    EXPECT_EQ(knob->frameFor(31), 0);
    knob->onMouseDown(Point(40, 40), kLButton);
    knob->onMouseMoved(Point(60, 60), kLButton);
    EXPECT_EQ(knob->value, 2.0);
}

TEST_F(KnobFixture, WheelAndArrowsNeedTheFocus) {
    EXPECT_FALSE(f.wheel(40, 40, 1));
    EXPECT_EQ(knob->value, 0.0);
    f.click(40, 40, kLButton | kControl);  // gives the focus, value 0.5
    ASSERT_EQ(f->getFocusView(), knob.get());
    l.take();
    EXPECT_TRUE(f.wheel(40, 40, 1));
    EXPECT_NEAR(knob->value, 0.6, 1e-7);
    EXPECT_EQ(l.take(), (Calls{"begin 7", "changed 0.6", "end 7"}));
    EXPECT_TRUE(f.wheel(40, 40, -2, kHorizontalWheel, kShift));  // the axis plays no part
    EXPECT_NEAR(knob->value, 0.58, 1e-7);
    struct Case {
        uint8_t key;
        uint8_t modifiers;
        double delta;
    } keys[] = {{kVKeyUp, 0, 0.1},     {kVKeyRight, 0, 0.1}, {kVKeyDown, 0, -0.1},
                {kVKeyLeft, 1, -0.01}, {kVKeyUp, 1, 0.01},   {kVKeyLeft, 8, -0.1}};
    for (const Case& k : keys) {
        const double before = knob->value;
        EXPECT_EQ(knob->onKeyDown(KeyCode{0, k.key, k.modifiers}), 1);
        EXPECT_NEAR(knob->value - before, k.delta, 1e-7) << int(k.key);
    }
    EXPECT_EQ(knob->onKeyDown(KeyCode{0, kVKeyHome, 0}), -1);
    EXPECT_EQ(knob->onKeyDown(KeyCode{'a', 0, 0}), -1);
}

TEST_F(KnobFixture, StripFrameByValue) {
    ScopedTestSupport support;
    auto strip = MvLib::makeRef<MultiBitmap>(testBitmap(40, 31 * 40).get(), 31);
    knob->setBackground(strip.get());
    const std::pair<double, double> cases[] = {{0.5, 15}, {1.0, 30}, {0.017, 1}, {0.0, 0}, {0.016, 0}};
    for (auto [v, frame] : cases) {
        knob->setValue(v);
        RecordingContext ctx(Rect(0, 0, 200, 200));
        knob->draw(ctx);
        ASSERT_EQ(ctx.calls.size(), 1u);
        EXPECT_EQ(ctx.calls[0].rect, Rect(20, 20, 60, 60));
        EXPECT_EQ(ctx.calls[0].src, Rect(0, frame * 40, 40, frame * 40 + 40)) << v;
    }
    knob->setBackground(nullptr);
    RecordingContext none(Rect(0, 0, 200, 200));
    knob->draw(none);
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(KnobFixture, StyleMarginsBecomeTheInset) {
    TestStyle style;
    knob->knobInset = Point(3, 3);
    knob->applyStyle(style);
    EXPECT_EQ(knob->knobInset, Point(3, 3));
    style.marginsValue = Point(4, 6);
    knob->applyStyle(style);
    EXPECT_EQ(knob->knobInset, Point(4, 6));
}

}  // namespace
