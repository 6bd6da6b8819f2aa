// The editor pane's table of numbered controls.
#include <gtest/gtest.h>

#include <string>

#include "mvlib/RefCounted.h"
#include "mvplug/params/Param.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/skin/StyleNames.h"
#include "zelvic/ui/panes/EditorPane.h"

using namespace ZV::Ui;

namespace {

// Counts how often the pane marks a control dirty and lets a test fake an edit in progress. The
// switching tests read the count to tell a real change of state from a repeated call.
class CountingControl : public MvUi::Control {
  public:
    using Control::Control;
    // Only calls with true are counted, so clearing the flag leaves the count alone. The base
    // still gets the call, as the control's own state depends on it.
    void setDirty(bool dirty) override {
        if (dirty) ++marked;
        Control::setDirty(dirty);
    }
    // Answers from a plain field, so ValuesByTag can enter and leave the editing state without
    // focus or key input.
    bool isEditing() override { return editing; }
    int marked = 0;
    bool editing = false;
};

// A test starts with a fresh pane whose table has room for the tags 0 to 3. The last constructor
// argument comes back as the expand flags.
struct EditorPaneTest : ::testing::Test {
    MvLib::SharedRef<EditorPane> pane =
        MvLib::SharedRef<EditorPane>::adopt(new EditorPane(nullptr, 4, nullptr, 3));
    // Makes the control a child of the pane but does not register it: until the test calls
    // pane->add with it, a lookup by tag does not find it.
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
    // Runs from one below the table to one past its end: -1 and 4 must give null just as the empty
    // places 0 to 3 do.
    for (int t = -1; t <= 4; ++t) EXPECT_EQ(pane->control(t), nullptr) << t;
    EXPECT_TRUE(pane->enabledState());
}

TEST_F(EditorPaneTest, RegistrationByTag) {
    // Tags 4 and -1 lie just outside a table of four. Adding such a control must neither grow the
    // table nor land in another tag's place.
    auto first = make(1), second = make(1), atCount = make(4), negative = make(-1);
    EXPECT_EQ(pane->add(first.get()), first.get());
    EXPECT_EQ(pane->add(second.get()), second.get());
    EXPECT_EQ(pane->control(1), second.get());  // the second registration wins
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
    // The repeated call must not mark again, which is why both counts below are 1 and not 2.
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
    // Switched on the control itself, not through the pane. Its count is still 0 further down, so
    // neither this call nor the range switch that finds it off already marks it.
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
    // Bounds beyond both ends of the table are accepted. Controls 1 and 2 are off and get one more
    // mark, to 2 and 1.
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
    // The upper limit for the values below: 99 is later clamped to this 10.
    c->max = 10.0;
    pane->add(c.get());
    // The calls pass a bool, an int and a double in turn; all must arrive as the same kind of
    // number, with true as 1.0.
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
    // The listener has been attached since before the first value, so this shows that neither
    // setValue nor setValueUnlessEditing tells it.
    EXPECT_EQ(listener.calls, 0);
    pane->setValueAndNotify(0, 3);  // unchanged: nobody is told
    pane->setValueAndNotify(0, 5);
    EXPECT_EQ(c->getValue(), 5.0);
    EXPECT_EQ(listener.calls, 1);
    pane->setValue(3, 1);  // nobody registered
}

using Ms50 = MvPlug::Param<float, 0, 50, MvPlug::MsTraits, 0>;

// Gives an empty string when no formatter is set, so a missing formatter shows up as a failed
// comparison and not as a crash.
std::u16string shown(const MvUi::TextEdit& edit, double v) {
    std::u16string out;
    if (edit.valueFormatter) edit.valueFormatter(v, out);
    return out;
}
// Returns -99 both for a missing parser and for a refused text, even if the parser wrote to v
// before it refused. No case expects -99, so the two cannot pass as a result.
double read(const MvUi::TextEdit& edit, const char16_t* text) {
    double v = -99.0;
    return edit.valueParser && edit.valueParser(text, v) ? v : -99.0;
}

// Each way of binding gives the range, the default and the value; the
// text ways also the formatter and parser, the parameter ones the tooltip.
TEST_F(EditorPaneTest, BindingRangesAndTexts) {
    // The parameter holds 20 when it is bound; the two parameter ways must take that over as
    // default and as value.
    Ms50 ms{20.0f};
    MvPlug::ParamWrapper<Ms50> param(&ms, u"att", u"Attack time");
    enum Way { kAdd, kAddText, kSetRange, kSetRangeAndText };
    // A null tooltip also stands for a way that does not register the control, so the lookup of
    // tag 2 must then fail. The parsed value is not looked at when text is null.
    struct Case {
        Way way;
        double min, max, def;
        const char16_t* tooltip;
        const char16_t* text;  // of 12.5; null for a plain control
        double parsed;         // of "7.25 ms"
    } cases[] = {
        {kAdd, 0, 50, 20, u"Attack time", nullptr, 0},
        {kAddText, 0, 50, 20, u"Attack time", u"12.5ms", 7.25},
        {kSetRange, -4, 40, 30, nullptr, nullptr, 0},
        {kSetRangeAndText, -4, 40, 30, nullptr, u"12.50", 7.25},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.way));
        // A new pane for each way: otherwise tag 2 registered by an earlier case would still be
        // found in the setRange cases.
        pane = MvLib::SharedRef<EditorPane>::adopt(new EditorPane(nullptr, 4, nullptr, 3));
        auto edit = MvLib::makeRef<MvUi::SlidingTextEdit>(nullptr, 2, u"", 4);
        pane->addView(edit.get());
        // A range that would clamp the default if it were set first.
        edit->min = 0.0;
        edit->max = 1.0;
        // A formatter left from an earlier binding must not survive.
        edit->valueFormatter = [](double, std::u16string& out) {
            out = u"stale";
            return true;
        };
        switch (k.way) {
            case kAdd:
                EXPECT_EQ(pane->add(static_cast<MvUi::Control*>(edit.get()), param), edit.get());
                break;
            case kAddText:
                EXPECT_EQ(pane->addText(edit.get(), param), edit.get());
                break;
            case kSetRange:
                pane->setRange(*edit, -4, 40, 30);
                break;
            case kSetRangeAndText:
                pane->setRangeAndText(*edit, -4, 40, 30);
                break;
        }
        EXPECT_EQ(edit->min, k.min);
        EXPECT_EQ(edit->max, k.max);
        EXPECT_EQ(edit->defaultValue, k.def);
        EXPECT_EQ(edit->getValue(), k.def);
        if (k.tooltip) {
            EXPECT_EQ(edit->tooltip, param.name());
            EXPECT_EQ(pane->control(2), edit.get());
        } else {
            EXPECT_EQ(edit->tooltip, nullptr);
            EXPECT_EQ(pane->control(2), nullptr);
        }
        if (k.text) {
            // The same 12.5 reads "12.5ms" through the parameter and "12.50" through
            // setRangeAndText. Both parsers must accept a number followed by a space and a unit.
            EXPECT_EQ(shown(*edit, 12.5), k.text);
            EXPECT_EQ(read(*edit, u"7.25 ms"), k.parsed);
        } else {
            EXPECT_EQ(shown(*edit, 12.5), u"stale");
        }
    }
}

// The low half of the word keeps the tag and the high half holds the host index plus one: index 5
// on tag 3 gives 0x60003, index 0 gives 0x10003, and -1 leaves the bare 3.
TEST_F(EditorPaneTest, ParameterValuesCarryTheHostSlotInTheTagWord) {
    Ms50 ms{12.0f};
    MvPlug::ParamWrapper<Ms50> plain(&ms, u"att", u"Attack time");
    MvPlug::AssignableParamWrapper<Ms50> assignable(&ms, u"att", u"Attack time");
    // The order of the rows matters, as the word carries over from one to the next: the closing -1
    // shows that the slot set by 5 is cleared again.
    struct Case {
        int hostIndex;  // -2: a parameter the host cannot be given
        int32_t tagWord;
    } cases[] = {{-2, 0x10003}, {-1, 3}, {0, 0x10003}, {5, 0x60003}, {-1, 3}};
    auto c = make(3);
    c->max = 50.0;
    pane->add(c.get());
    c->tag = 0x10003;  // a slot from before, which a plain parameter leaves alone
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hostIndex);
        // Raised in every round, from 13 to 17, so that a call that failed to pass the value on
        // would leave the old one and be noticed.
        ms.value += 1.0f;
        if (k.hostIndex == -2) {
            pane->setParamValue(3, plain);
        } else {
            assignable.hostIndex = k.hostIndex;
            pane->setParamValue(3, assignable);
        }
        EXPECT_EQ(c->getValue(), double(ms.value));
        EXPECT_EQ(c->tag, k.tagWord);
        EXPECT_EQ(pane->control(3), c.get());
    }
    // A tag word with a slot registers under its low half.
    auto slotted = make(0x50001);
    pane->add(slotted.get());
    EXPECT_EQ(pane->control(1), slotted.get());
    pane->setParamValue(2, assignable);  // nobody registered
}

}  // namespace
