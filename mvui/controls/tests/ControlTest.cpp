// Controls: range and clamping, dirty by value, the edit gestures and the
// clicks that every control shares, checked against a mock listener.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "mvui/controls/Control.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUiTest;
using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;

namespace {

// A plain gmock mock: a call to a method without any expectation only prints a warning, but once a
// method has one, an extra or mismatched call to it fails the test.
struct MockListener : ControlListener {
    MOCK_METHOD(void, valueChanged, (Control*), (override));
    MOCK_METHOD(bool, modifierClicked, (Control*, uint32_t), (override));
    MOCK_METHOD(void, beginEdit, (Control*), (override));
    MOCK_METHOD(void, endEdit, (Control*), (override));
};

TEST(Control, NewControlAndDirtyByValue) {
    auto c = make<Control>(nullptr, 12, 0x44u);
    EXPECT_EQ(c->tag, 12);
    EXPECT_EQ(c->styleFlags, 0x44u);
    EXPECT_EQ(c->value, 0.0);
    EXPECT_EQ(c->min, 0.0);
    EXPECT_EQ(c->max, 1.0);
    EXPECT_EQ(c->defaultValue, 0.5);
    // This is 0.1f widened to double, so an exact comparison with 0.1 would fail.
    EXPECT_EQ(c->increment, 0.10000000149011612);
    EXPECT_FALSE(c->isTransparent());
    EXPECT_TRUE(c->isMouseEnabled());
    EXPECT_TRUE(c->isDirty());  // last drawn 1.0, value 0.0
    c->setDirty(false);
    EXPECT_FALSE(c->isDirty());
    // After setDirty(false) the last drawn value equals the value, so nothing but the new value
    // makes the control dirty here.
    c->setValue(0.3);
    EXPECT_TRUE(c->isDirty());
    c->setDirty(false);
    c->setDirty(true);
    // setDirty(true) works by storing a last drawn value that cannot equal the current one: −1
    // against 0.3.
    EXPECT_EQ(c->lastDrawnValue, -1.0);
    // A value of −1 needs another mark that differs from it.
    c->min = -2;
    // The lower min has to be set first. With min 0 the value would be clamped to 0, and −1 would
    // still serve as the mark.
    c->setValue(-1.0);
    c->setDirty(true);
    EXPECT_EQ(c->lastDrawnValue, 0.0);
    EXPECT_TRUE(c->isDirty());
    // The view's own dirty bit counts too.
    c->setDirty(false);
    // The qualified call goes past the Control version, so value and last drawn value stay equal
    // and only the base class flag can answer.
    c->View::setDirty(true);
    EXPECT_TRUE(c->isDirty());
}

TEST(Control, SetValueClampsAndTakesMaxForNaN) {
    const std::pair<double, double> cases[] = {{2.0, 1.0},          {-5.0, 0.0},     {0.25, 0.25},
                                               {std::nan(""), 1.0}, {INFINITY, 1.0}, {-INFINITY, 0.0}};
    for (auto [given, stored] : cases) {
        // A fresh control for each case, so that a value left by the one before cannot pass for
        // the right result.
        auto c = make<Control>();
        c->setValue(given);
        EXPECT_EQ(c->value, stored) << given;
    }
    const std::pair<double, double> normalized[] = {
        {1.5, 4.0}, {-0.2, 2.0}, {0.5, 3.0}, {1.0, 4.0}, {0, 2.0}};
    for (auto [given, stored] : normalized) {
        auto c = make<Control>();
        c->min = 2;
        c->max = 4;
        // With min 2 and max 4, a normalized n lands at 2 + 2n: 0.5 gives 3, while 1.5 would give
        // 5 and is held at 4.
        c->setNormalizedValue(given);
        EXPECT_EQ(c->value, stored) << given;
        // Reading back follows the stored value, not the given one: after 1.5 it answers 1.0.
        EXPECT_EQ(c->getNormalizedValue(), (stored - 2) / 2);
    }
    // An empty range answers 0, never NaN.
    auto empty = make<Control>();
    empty->min = empty->max = 3;
    // The plain formula would be (3 − 3) / (3 − 3) here.
    empty->setValue(3);
    EXPECT_EQ(empty->getNormalizedValue(), 0.0);
}

TEST(Control, SetValueAndNotifyOnlyOnChange) {
    // Declared before the control, so it is destroyed after it and the control's plain listener
    // pointer stays valid throughout.
    MockListener l;
    auto c = make<Control>(&l);
    EXPECT_CALL(l, valueChanged(c.get())).Times(1);
    c->setValueAndNotify(0.0);  // unchanged: silent
    c->setValueAndNotify(0.7);
    EXPECT_EQ(c->value, 0.7);
}

TEST(Control, BounceIsOneWholeGesture) {
    HeadlessFrame f;
    MockListener l;
    auto c = make<Control>(&l, 3);
    c->setViewSize(Rect(10, 10, 20, 20));
    f->addView(c.get());
    // Drops whatever adding the view recorded, so the list compared below holds only what comes
    // later.
    f.platform().invalidated.clear();
    {
        // Expectations made in this scope must be met in the order written, even though the calls
        // come after the scope ends.
        InSequence seq;
        // The editing state is already on when the listener hears of the start, and at endEdit it
        // is still on; it drops only after that call returns.
        EXPECT_CALL(l, beginEdit(c.get())).WillOnce([](Control* x) { EXPECT_TRUE(x->isEditing()); });
        // The new value is stored before the listener is told, so a listener may read it from the
        // control.
        EXPECT_CALL(l, valueChanged(c.get())).WillOnce([](Control* x) { EXPECT_EQ(x->value, 1.0); });
        EXPECT_CALL(l, endEdit(c.get()));
        EXPECT_CALL(l, beginEdit(c.get()));
        EXPECT_CALL(l, valueChanged(c.get())).WillOnce([](Control* x) { EXPECT_EQ(x->value, 0.0); });
        EXPECT_CALL(l, endEdit(c.get())).WillOnce([](Control* x) { EXPECT_TRUE(x->isEditing()); });
    }
    c->setValue(0.4);  // anywhere but max: to max
    c->bounceValueAndNotify();
    EXPECT_FALSE(c->isEditing());
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(10, 10, 20, 20)});  // redrawn at once
    c->bounceValueAndNotify();                                                     // at max: to min
}

TEST(Control, ResetClickRestoresTheDefault) {
    MockListener l;
    auto c = make<Control>(&l);
    struct Case {
        ButtonState buttons;
        bool matched;
    } cases[] = {{kLButton | kControl, true},          {kLButton, false},
                 {kRButton | kControl, false},         {kLButton | kRButton | kControl, false},
                 {kLButton | kControl | kShift, true}, {kControl, false}};
    EXPECT_CALL(l, valueChanged(c.get())).Times(1);  // only the first match changes the value
    // Left must be the only button and Control must be held. Shift may be added, but a second
    // button may not. The Shift case still answers true although the value is already 0.5.
    for (const Case& x : cases) EXPECT_EQ(c->resetOnDefaultClick(x.buttons), x.matched) << x.buttons;
    EXPECT_EQ(c->value, 0.5);
}

TEST(Control, ModifierClicksAskTheListener) {
    MockListener l;
    auto c = make<Control>(&l);
    EXPECT_CALL(l, modifierClicked(c.get(), kRButton)).WillOnce(Return(true));
    EXPECT_CALL(l, modifierClicked(c.get(), kLButton | kShift)).WillOnce(Return(false));
    EXPECT_CALL(l, modifierClicked(c.get(), kMButton)).Times(0);
    EXPECT_CALL(l, modifierClicked(c.get(), kLButton)).Times(0);
    // For a right press, or a left press with a modifier, the listener's answer is passed on as
    // the result. A middle press or a plain left press is refused without asking it.
    EXPECT_TRUE(c->modifierClicked(kRButton));
    EXPECT_FALSE(c->modifierClicked(kLButton | kShift));
    EXPECT_FALSE(c->modifierClicked(kMButton));
    EXPECT_FALSE(c->modifierClicked(kLButton));
    auto alone = make<Control>();
    EXPECT_FALSE(alone->modifierClicked(kRButton));
}

TEST(Control, EditBracketsWithoutAListener) {
    auto c = make<Control>();
    // With no listener the brackets must still keep the editing state, and the notification
    // between them must cope without a receiver.
    c->beginEdit();
    EXPECT_TRUE(c->isEditing());
    c->notifyValueChanged();
    c->endEdit();
    EXPECT_FALSE(c->isEditing());
}

TEST(Control, FocusPathIsTheVisiblePartAndItsRing) {
    HeadlessFrame f;
    f->focusWidth = 2;
    auto box = make<Box>();
    box->setViewSize(Rect(10, 10, 50, 50));
    auto c = make<Control>();
    // These are the box's coordinates. The box is 40 wide and high, so of 30 to 60 only 30 to 40
    // is visible.
    c->setViewSize(Rect(30, 30, 60, 60));
    f->addView(box.get());
    box->addView(c.get());
    TestPath unfocusable;
    // A control that cannot take the focus also answers true, so callers must look at the path to
    // learn whether there is anything to draw.
    EXPECT_TRUE(c->getFocusPath(unfocusable));
    EXPECT_TRUE(unfocusable.ops.empty());
    c->setFocusable(true);
    TestPath path;
    EXPECT_TRUE(c->getFocusPath(path));
    // Two closed outlines: the visible part, then the same rectangle grown by the focus width of
    // 2, from 28 to 42. The ring is not clipped and passes the box's edge at 40.
    EXPECT_EQ(path.ops, (std::vector<std::string>{"M 30,30", "L 40,30", "L 40,40", "L 30,40", "Z", "M 28,28",
                                                  "L 42,28", "L 42,42", "L 28,42", "Z"}));
    // Wholly clipped away: an empty path, still answered true.
    c->setViewSize(Rect(60, 60, 70, 70));
    TestPath gone;
    EXPECT_TRUE(c->getFocusPath(gone));
    EXPECT_TRUE(gone.ops.empty());
}

TEST(Control, CopyKeepsValueAndListener) {
    MockListener l;
    auto c = make<Control>(&l, 4, 9);
    c->min = -1;
    // min is lowered before this, or −0.5 would be clamped to 0 and the copy would prove less.
    c->setValue(-0.5);
    c->defaultValue = 0.1;
    auto copy = MvLib::makeRef<Control>(*c);
    EXPECT_EQ(copy->value, -0.5);
    EXPECT_EQ(copy->min, -1);
    EXPECT_EQ(copy->defaultValue, 0.1);
    // The copy reports to the same listener object, so that object must outlive both controls.
    EXPECT_EQ(copy->listener, &l);
    EXPECT_EQ(copy->styleFlags, 9u);
    EXPECT_EQ(copy->tag, 4);
}

}  // namespace
