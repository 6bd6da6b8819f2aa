// The editor pane's table of numbered controls.
#include <gtest/gtest.h>

#include "mvlib/RefCounted.h"
#include "mvui/StyleNames.h"
#include "zelvic/ui/EditorPane.h"

using namespace ZV::Ui;

namespace {

// Counts how often a control is marked dirty, so a test can tell a real change from a call that
// changed nothing.
class CountingControl : public MvUi::Control {
  public:
    using Control::Control;
    void setDirty(bool dirty) override {
        // Only marking counts; clearing the flag is passed on uncounted.
        if (dirty) ++marked;
        Control::setDirty(dirty);
    }
    // A plain flag stands in for a user's gesture, so ValuesByTag can switch editing on and off.
    bool isEditing() override { return editing; }
    int marked = 0;
    bool editing = false;
};

struct EditorPaneTest : ::testing::Test {
    // adopt takes over the reference that new gives. The 4 is the size of the control table, the 3
    // the expand flags.
    MvLib::SharedRef<EditorPane> pane =
        MvLib::SharedRef<EditorPane>::adopt(new EditorPane(nullptr, 4, nullptr, 3));
    // Makes the control a child view only; it is not found by tag until the test also calls add().
    MvLib::SharedRef<CountingControl> make(int tag) {
        auto c = MvLib::makeRef<CountingControl>(nullptr, tag);
        pane->addView(c.get());
        return c;
    }
};

TEST_F(EditorPaneTest, ConstructionGivesTheDefaultLayoutAndTheEditorClass) {
    EXPECT_NE(pane->getLayout(), nullptr);
    EXPECT_EQ(pane->getExpandFlags(), 3);
    EXPECT_STREQ(MvUi::StyleNames::name(MvUi::StyleNames::kClasses, pane->classId), "editor");
    EXPECT_EQ(pane->controlCount(), 4u);
    // Runs from one below the table to one past its end: empty and out-of-range tags both give
    // null.
    for (int t = -1; t <= 4; ++t) EXPECT_EQ(pane->control(t), nullptr) << t;
    EXPECT_TRUE(pane->enabledState());
}

TEST_F(EditorPaneTest, RegistrationByTag) {
    auto first = make(1), second = make(1), atCount = make(4), negative = make(-1);
    EXPECT_EQ(pane->add(first.get()), first.get());
    EXPECT_EQ(pane->add(second.get()), second.get());
    EXPECT_EQ(pane->control(1), second.get());  // the second registration wins
    // Tags run from 0 to 3 here, so 4 is refused a place, yet add() still hands the control back
    // and the table does not grow.
    EXPECT_EQ(pane->add(atCount.get()), atCount.get());
    pane->add(negative.get());
    EXPECT_EQ(pane->controlCount(), 4u);
    for (int t : {0, 2, 3}) EXPECT_EQ(pane->control(t), nullptr) << t;
}

TEST_F(EditorPaneTest, SwitchingAllMarksOnlyOnAChangeOfState) {
    auto a = make(0), b = make(2);
    pane->add(a.get());
    pane->add(b.get());
    pane->setEnabled(true);  // already so
    EXPECT_EQ(a->marked + b->marked, 0);
    pane->setEnabled(false);
    // The repeat must add no mark, hence the counts of 1 below.
    pane->setEnabled(false);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(a->marked, 1);
    EXPECT_EQ(b->marked, 1);
    EXPECT_FALSE(pane->enabledState());
    pane->setEnabled(true);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(a->marked, 2);
}

TEST_F(EditorPaneTest, RangeAndTagSwitchesMarkOnlyChangedControls) {
    MvLib::SharedRef<CountingControl> c[4];
    for (int t = 0; t < 4; ++t) pane->add((c[t] = make(t)).get());
    // Switching the control directly marks nothing, so the counts below come from the pane alone.
    c[2]->setEnabled(false);
    pane->setEnabledRange(1, 4, false);  // 1 and 3 change, 2 was off already
    EXPECT_EQ(c[0]->marked, 0);
    EXPECT_EQ(c[1]->marked, 1);
    EXPECT_EQ(c[2]->marked, 0);
    EXPECT_EQ(c[3]->marked, 1);
    EXPECT_TRUE(c[0]->isEnabled());
    EXPECT_FALSE(c[3]->isEnabled());
    pane->setEnabledTag(3, false);
    EXPECT_EQ(c[3]->marked, 1);
    pane->setEnabledTag(3, true);
    EXPECT_EQ(c[3]->marked, 2);
    pane->setEnabledTag(7, true);  // no such control
    // The range overshoots the table at both ends. Controls 1 and 2 go from off to on, so their
    // counts rise from 1 to 2 and from 0 to 1.
    pane->setEnabledRange(-2, 9, true);
    EXPECT_EQ(c[1]->marked, 2);
    EXPECT_EQ(c[2]->marked, 1);
    EXPECT_TRUE(pane->enabledState());  // range switches leave the remembered state alone
}

TEST_F(EditorPaneTest, ValuesByTag) {
    struct Listener : MvUi::ControlListener {
        int calls = 0;
        void valueChanged(MvUi::Control*) override { ++calls; }
    } listener;
    auto c = make(0);
    c->setListener(&listener);
    c->max = 10.0;
    pane->add(c.get());
    // A bool, an int and a double are all accepted; true arrives as 1.0.
    pane->setValue(0, true);
    EXPECT_EQ(c->getValue(), 1.0);
    pane->setValue(0, 4);
    EXPECT_EQ(c->getValue(), 4.0);
    pane->setValue(0, 2.5);
    EXPECT_EQ(c->getValue(), 2.5);
    pane->setValue(0, 99);  // the control clamps
    EXPECT_EQ(c->getValue(), 10.0);
    c->editing = true;
    pane->setValueUnlessEditing(0, 3.0);
    EXPECT_EQ(c->getValue(), 10.0);
    c->editing = false;
    pane->setValueUnlessEditing(0, 3.0);
    EXPECT_EQ(c->getValue(), 3.0);
    // None of the setValue calls told the listener, not even the clamped one.
    EXPECT_EQ(listener.calls, 0);
    pane->setValueAndNotify(0, 3);  // unchanged: nobody is told
    pane->setValueAndNotify(0, 5);
    EXPECT_EQ(c->getValue(), 5.0);
    EXPECT_EQ(listener.calls, 1);
    // Tag 3 is inside the table but empty, so the call must simply do nothing.
    pane->setValue(3, 1);  // nobody registered
}

}  // namespace
