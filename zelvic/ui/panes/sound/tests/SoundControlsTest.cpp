// The sound controls panel on a headless frame: the control table and its
// twins, the builder steps, edits over several groups as undo steps, rate
// forms, sequencer tables and the insert effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "mvui/controls/Knob.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/dialogs/MessageBox.h"
#include "mvui/panes/FoldingPane.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/FakeMenu.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/testing/TestStyle.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/model/Modulation.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/ValueFormats.h"
#include "zelvic/ui/panes/sound/SectionRows.h"
#include "zelvic/ui/panes/sound/SoundControls.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

std::string u8(std::u16string_view s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

// The members are built in the order they are declared: the plugin before z, which refers into it,
// then the user interface on top of z, and the groups of current after both. Reordering the
// declarations would hand out references to objects not yet built.
struct Panel {
    explicit Panel(int groups = 3) : z(*plugin), current(z, ui, groups) {
        ui.setFrameProperty(&*hf);
        // The first group is current, all are selected.
        for (int i = groups - 1; i >= 0; --i) ui.groups.select(i, false);
        pane = MvLib::makeRef<SoundControls>(ui);
        hf->addView(pane.get());
    }
    // The frame is declared before ui and so outlives it. Emptying the frame here takes the panel
    // out while everything the panel refers to still exists.
    ~Panel() { hf->removeAll(); }
    MvUi::Control& c(int tag) {
        MvUi::Control* control = pane->control(tag);
        EXPECT_NE(control, nullptr) << tag;
        return *control;
    }
    std::string text(int tag) { return u8(static_cast<MvUi::TextEdit&>(c(tag)).getText()); }
    // One gesture: begin, the values in turn, end.
    void gesture(int tag, std::initializer_list<double> values) {
        MvUi::Control& control = c(tag);
        // The begin and end calls bracket the values as a mouse drag would. valueChanged is called
        // by hand after each setValue, in the place of the control's own notification, so the
        // number of notifications is exactly the number of values.
        pane->beginEdit(&control);
        for (double v : values) {
            control.setValue(v);
            pane->valueChanged(&control);
        }
        pane->endEdit(&control);
    }
    void move(int tag, double v) { gesture(tag, {v}); }
    void type(int tag, const std::u16string& typed) {
        auto& e = static_cast<MvUi::TextEdit&>(c(tag));
        double v = 0;
        // The field's own parser makes the value, so a test follows the same path as typed text. A
        // failed ASSERT leaves only this helper, not the test that called it; the move is then
        // skipped.
        ASSERT_TRUE(e.valueParser(typed, v)) << u8(typed);
        move(tag, v);
    }
    Group& group(int i) { return current.group(std::size_t(i)); }

    EngineTest::Plugin plugin;
    MvUiTest::HeadlessFrame hf{900, 700};
    Zelvic& z;
    PluginUi ui{z};
    UiTest::CurrentProgram current;
    MvLib::SharedRef<SoundControls> pane;
};

// Takes the panel's place as a control's listener, so that notifications can be counted without
// the panel acting on them.
struct CountingListener : MvUi::ControlListener {
    void valueChanged(MvUi::Control*) override { ++changes; }
    int changes = 0;
};

}  // namespace

TEST(SoundControlTable, TwinsAndTheTagsWithout) {
    Panel f(1);
    EXPECT_EQ(f.pane->controlCount(), 240u);
    // The tags below 33 that have a partner 33 higher. The ten left out, such as 3, 4, 17 and 18,
    // have a control of their own and nothing at tag + 33.
    const std::set<int> paired = {0,  1,  2,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                  14, 15, 16, 19, 20, 21, 22, 26, 27, 28, 29};
    for (int t = 0; t < 33; ++t) {
        // twinOf works on the number alone and answers for tags without a partner too: 3 gives 36
        // although control(36) is null. Whoever follows a twin therefore has to cope with a null
        // control.
        EXPECT_EQ(SoundControls::twinOf(t), t + 33);
        EXPECT_EQ(SoundControls::twinOf(t + 33), t);
        EXPECT_NE(f.pane->control(t), nullptr) << t;
        EXPECT_EQ(f.pane->control(t + 33) != nullptr, paired.count(t) == 1) << t + 33;
    }
    for (int t : {66, 100, 239, -1}) EXPECT_EQ(SoundControls::twinOf(t), -1);
    // Fields stand for their knob; a field without one stands for itself.
    EXPECT_EQ(f.pane->fieldTag(41), 8);
    EXPECT_EQ(f.pane->fieldTag(70), 70);
    EXPECT_EQ(f.pane->fieldTag(8), 8);

    // No twin: nothing else moves.
    const double before = f.c(4).getValue();
    f.pane->mirrorToTwin(3, 77);
    f.pane->mirrorToTwin(17, 2);
    EXPECT_EQ(f.c(4).getValue(), before);
    EXPECT_EQ(f.c(3).getValue(), 0);
    // A knob moves its field, a field its knob.
    f.pane->mirrorToTwin(8, 0.5);
    EXPECT_EQ(f.text(41), "449.4ms");
    f.pane->mirrorToTwin(41, 0.25);
    EXPECT_EQ(f.c(8).getValue(), 0.25);
    // From 66 on nothing is mirrored.
    const double amp2 = f.c(74).getValue();
    f.pane->mirrorToTwin(66 + 8, 0.9);
    f.pane->mirrorToTwin(66, 0.9);
    EXPECT_EQ(f.c(74).getValue(), amp2);
    EXPECT_EQ(f.c(33 + 66 - 66).getValue(), f.c(33).getValue());
}

TEST(SoundControlTable, BuilderStepsRegisterInsideTheTableOnly) {
    // Valid tags run from 0 to 239, so 240 is the first one past the end. 47 is 14 + 33, the field
    // that belongs to the cutoff knob.
    SoundControlTable table(nullptr, 240);
    CountingListener listener;
    auto inside = MvUi::AnimKnob::create(&listener, 14);
    auto outside = MvUi::AnimKnob::create(&listener, 240);
    auto edit = MvUi::SlidingTextEdit::create(&listener, 47, u"", 6);
    setupCutoffKnob(table, inside.get());
    setupBipolarKnob(table, outside.get());
    setupCutoffEdit(table, edit.get());
    EXPECT_EQ(table.control(14), inside.get());
    EXPECT_EQ(table.control(47), edit.get());
    // Goes through the whole table, so a control registered under a wrong tag or in two places
    // would be found.
    for (int t = 0; t < 240; ++t) {
        if (t == 14 || t == 47) continue;
        EXPECT_EQ(table.control(t), nullptr) << t;
    }
    // Range still set on the control past the table; value 0 within range.
    EXPECT_EQ(outside->min, -1.0);
    EXPECT_EQ(outside->max, 1.0);
    EXPECT_EQ(outside->getValue(), 0.0);
    // The start value 0 lies below this range and ends up at the minimum. The field reads 20.00 Hz
    // there, which agrees with 20000 times the square of the value; the amount test below shows
    // 5000 Hz for 0.5 in the same way.
    EXPECT_NEAR(inside->min, 0.0316228, 1e-6);
    EXPECT_NEAR(inside->getValue(), 0.0316228, 1e-6);
    EXPECT_EQ(u8(edit->getText()), "20.00 Hz");
    // Setting a range, a first value or a text while building must not look like an edit.
    EXPECT_EQ(listener.changes, 0);
}

TEST(SoundControlTable, SetValueNotifyTellsOnlyOfChanges) {
    Panel f(1);
    CountingListener knob, field;
    // With counters as listeners the panel hears nothing, so the counts below come from
    // setValueNotify alone. One call gives one notification for the knob and one for the field,
    // because the twin changes as well.
    f.c(8).setListener(&knob);
    f.c(41).setListener(&field);
    f.pane->setValueNotify(8, 0.5);
    EXPECT_EQ(knob.changes, 1);
    EXPECT_EQ(field.changes, 1);
    EXPECT_EQ(f.text(41), "449.4ms");
    // The same value again changes neither control, so both counts stay at 1.
    f.pane->setValueNotify(8, 0.5);
    EXPECT_EQ(knob.changes, 1);
    EXPECT_EQ(field.changes, 1);
    // The counters are declared after f and are destroyed before it. The panel goes back in as the
    // listener, or the controls would be left pointing at dead objects while f is torn down.
    f.c(8).setListener(f.pane.get());
    f.c(41).setListener(f.pane.get());
}

TEST(SoundControls, VolumeDragOverThreeGroupsIsOneUndoStep) {
    Panel f(3);
    // Three different start values, 0.1, 0.2 and 0.3, so the undo at the end has to bring back
    // each group's own value and not one value for all. The panel shows the first, since group 0
    // is current.
    for (int i = 0; i < 3; ++i) f.group(i).amp = 0.1f * float(i + 1);
    f.pane->updateFromModel(false);
    EXPECT_NEAR(f.c(0).getValue(), 0.1, 1e-6);
    const std::size_t steps = f.ui.cursor();
    MvUi::Control& knob = f.c(0);
    f.pane->beginEdit(&knob);
    for (double v : {0.3, 0.6, 0.8}) {
        knob.setValue(v);
        f.pane->valueChanged(&knob);
        EXPECT_EQ(f.text(33), v == 0.3 ? "0.30" : v == 0.6 ? "0.60" : "0.80");
        // The value is written as it is, not as an offset: after 0.3 the three groups are equal
        // although they started apart.
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(f.group(i).amp, float(v)) << i;
    }
    f.pane->endEdit(&knob);
    EXPECT_EQ(f.pane->editDepth(), 0);
    // Three values between one begin and one end leave a single step on the undo history.
    EXPECT_EQ(f.ui.cursor(), steps + 1);
    f.ui.undo();
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(f.group(i).amp, 0.1f * float(i + 1)) << i;
    EXPECT_NEAR(f.c(0).getValue(), 0.1, 1e-6);
    EXPECT_EQ(f.text(33), "0.10");
}

TEST(SoundControls, TypedTimesAndFieldsWriteTheirFields) {
    Panel f(2);
    f.type(41, u"500ms");
    EXPECT_EQ(f.text(41), "500.0ms");
    // 41 is the field of knob 8. Typing into it moves the knob too, and the model takes the
    // field's value as a float in both selected groups.
    EXPECT_DOUBLE_EQ(f.c(8).getValue(), f.c(41).getValue());
    for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(f.group(i).aeg.attack, float(f.c(41).getValue()));
    f.type(41, u"0");
    // Zero has a form of its own, "0ms", and not the one decimal that 500 gets.
    EXPECT_EQ(f.text(41), "0ms");
    EXPECT_EQ(f.group(1).aeg.attack, 0.0f);

    // One row per kind of field: the tag, a value, and the model's field.
    struct Row {
        int tag;
        double v;
        std::function<double(Group&)> field;
    };
    // Rows 35 and 47 go in through the text fields of knobs 2 and 14, the others through the tag
    // itself. The sums show the spacing of repeated blocks: sequencers lie 10 tags apart, so 84 +
    // 20 is the third one's, and sends lie 3 apart, so 116 + 3 is the second one's.
    const Row rows[] = {
        {1, -0.5, [](Group& g) { return g.pan; }},
        {35, 0.25, [](Group& g) { return g.velocity; }},
        {3, 63, [](Group& g) { return g.velocityOffset; }},
        {4, 3, [](Group& g) { return g.velocityCurve; }},
        {47, 0.5, [](Group& g) { return g.filter.freq; }},
        {18, 2, [](Group& g) { return g.filter.type; }},
        {17, 1, [](Group& g) { return g.filter.slope; }},
        {27, 0.75, [](Group& g) { return g.lfo2.amp; }},
        {30, 3, [](Group& g) { return g.lfo2.type; }},
        {68, -0.5, [](Group& g) { return g.env1.level1; }},
        {81, 0.4, [](Group& g) { return g.env2.time3; }},
        {84 + 20, 0.3, [](Group& g) { return g.seq3.amp; }},
        {116 + 3, 0.7, [](Group& g) { return g.sends[1].level; }},
        {117 + 6, 1, [](Group& g) { return g.sends[2].preFader; }},
    };
    for (const Row& r : rows) {
        f.move(r.tag, r.v);
        // Both sides are compared as floats, because the model keeps floats and 0.4 as a double
        // would not equal the stored value.
        for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(float(r.field(f.group(i))), float(r.v)) << r.tag;
    }
}

TEST(SoundControls, RateModeSwitchesTheFieldsForm) {
    Panel f(1);
    // Set before the mode changes. Switching mode changes only how the value is written, so 12 /
    // 23 then reads as "1/4" in field 52, the partner of 19.
    f.move(19, 12.0 / 23.0);
    f.move(25, 1);
    EXPECT_EQ(f.group(0).lfo1.mode, 1);
    EXPECT_EQ(f.text(52), "1/4");
    // The tempo parser accepts the lower-case t and the field writes the name back in its own
    // form. Turning the mode off brings the Hz form back.
    f.type(52, u"1/8t");
    EXPECT_EQ(f.text(52), "1/8T");
    f.move(25, 0);
    EXPECT_NE(f.text(52).find(" Hz"), std::string::npos) << f.text(52);
    // The sequencers' rate fields follow their own mode.
    f.move(82, 2);
    f.move(88, 1);
    EXPECT_EQ(f.group(0).seq1.mode, 1);
    std::u16string division;
    formatTempo(f.c(83).getValue(), division);
    EXPECT_EQ(f.text(83), u8(division));
    EXPECT_EQ(f.text(83).find("Hz"), std::string::npos);
}

TEST(SoundControls, SequencerTablesAndTheirControls) {
    Panel f(3);
    // Off: its fields are disabled; the tempo unit follows the mode only.
    for (int t = 83; t <= 91; ++t) EXPECT_FALSE(f.c(t).isEnabled()) << t;
    // Menu entry 2 gives 16 steps. The table is created in all three groups, not just in the
    // current one.
    f.move(82, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.group(i).seq1.values.size(), 16u) << i;
    // Everything from 83 to 91 comes alive except 90, which waits for the mode at 88 to become 1.
    for (int t = 83; t <= 91; ++t) EXPECT_EQ(f.c(t).isEnabled(), t != 90) << t;
    f.move(88, 1);
    EXPECT_TRUE(f.c(90).isEnabled());
    // Off again, 90 stays enabled because only the mode decides about it, while 83 is disabled and
    // the tables are emptied.
    f.move(82, 0);
    EXPECT_TRUE(f.c(90).isEnabled());
    EXPECT_FALSE(f.c(83).isEnabled());
    EXPECT_TRUE(f.group(2).seq1.values.empty());

    // Init fills the first group and gives the others the same data.
    f.move(82 + 10, 3);
    // A table of another length and content in the last group, so that equality below can only
    // come from copying the first group's 32 entries over it.
    f.group(2).seq2.values.assign(8, 5);
    for (int shape : {0, 5}) {
        f.move(89 + 10, shape);
        const auto& first = f.group(0).seq2.values;
        ASSERT_EQ(first.size(), 32u);
        // At least one entry must differ from zero; otherwise a fill that did nothing would pass
        // the comparison between the groups.
        EXPECT_NE(std::count(first.begin(), first.end(), 0), 32) << shape;
        for (int i = 1; i < 3; ++i) EXPECT_EQ(f.group(i).seq2.values, first) << shape << " " << i;
    }
    // The fill menu shows its caption again.
    EXPECT_EQ(f.c(89 + 10).getValue(), -1);
    // Growing keeps the contents stretched.
    const auto before = f.group(0).seq2.values;
    f.move(82 + 10, 4);
    ASSERT_EQ(f.group(0).seq2.values.size(), 64u);
    EXPECT_EQ(f.group(0).seq2.values[0], before[0]);
    EXPECT_EQ(f.group(0).seq2.values[62], before[31]);
}

TEST(SoundControls, EventsRefreshExceptDuringItsOwnGesture) {
    Panel f(1);
    // The model is written behind the panel's back, and the event is what makes the panel read it
    // again.
    f.group(0).amp = 0.9f;
    f.ui.notify(Event{22, 0, nullptr});
    EXPECT_NEAR(f.c(0).getValue(), 0.9, 1e-6);
    EXPECT_EQ(f.text(33), "0.90");
    MvUi::Control& knob = f.c(15);
    // A gesture on an unrelated knob is open while both events arrive. The panel keeps showing 0.9
    // although the model says 0.2, so a refresh cannot pull controls away during a drag.
    f.pane->beginEdit(&knob);
    f.group(0).amp = 0.2f;
    f.ui.notify(Event{22, 0, nullptr});
    f.ui.notify(Event{25, 0, nullptr});
    EXPECT_NEAR(f.c(0).getValue(), 0.9, 1e-6);
    f.pane->endEdit(&knob);
    // Once the gesture has ended, the next event brings the panel up to date again.
    f.ui.notify(Event{25, 0, nullptr});
    EXPECT_NEAR(f.c(0).getValue(), 0.2, 1e-6);
    // Another group becomes current: the panel follows.
    f.group(0).amp = 0.4f;
    // With no group selected there is nothing to show, so the control is disabled and reads 0.
    // Selecting the group again brings in the 0.4 that was written just before.
    f.ui.groups.clear();
    EXPECT_FALSE(f.c(0).isEnabled());
    EXPECT_EQ(f.c(0).getValue(), 0.0);
    f.ui.groups.select(0, true);
    EXPECT_TRUE(f.c(0).isEnabled());
    EXPECT_NEAR(f.c(0).getValue(), 0.4, 1e-6);
}

TEST(SoundControls, InsertEffectsAreOwnStepsPerGroup) {
    Panel f(2);
    const std::size_t steps = f.ui.cursor();
    f.move(SoundControls::kInsert, 4);  // Phaser
    FX::Insert* a = f.group(0).insert();
    FX::Insert* b = f.group(1).insert();
    ASSERT_TRUE(a && b);
    // Each group owns a unit of its own. One shared unit would also pass the type checks below, so
    // the pointers are compared.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->type, 4);
    EXPECT_EQ(b->type, 4);
    EXPECT_EQ(f.ui.cursor(), steps + 1);
    for (int p = 0; p < 2; ++p) {
        ASSERT_GT(a->paramCount, p);
        EXPECT_EQ(u8(f.pane->insertLabel(p)->getText()), p == 0 ? "Rate" : "Feedback");
        MvUi::Control& field = f.c(SoundControls::kInsertParam + p);
        EXPECT_TRUE(field.isEnabled());
        // The fields take their range from the unit, so it has to be set again whenever the type
        // changes.
        EXPECT_EQ(field.min, a->param(p).minimum());
        EXPECT_EQ(field.max, a->param(p).maximum());
    }
    // A parameter edit reaches both units.
    MvUi::Control& p0 = f.c(SoundControls::kInsertParam);
    // The middle of the range is a value that no limit can alter on its way to the units.
    const double v = (p0.min + p0.max) / 2;
    f.move(SoundControls::kInsertParam, v);
    EXPECT_FLOAT_EQ(float(a->param(0).value()), float(v));
    EXPECT_FLOAT_EQ(float(b->param(0).value()), float(v));
    // The same type again changes nothing.
    f.move(SoundControls::kInsert, 4);
    // Choosing the type already in place must keep the unit; a new one would lose the parameter
    // value just set. Two steps are on the history by now: the type and the parameter.
    EXPECT_EQ(f.group(0).insert(), a);
    EXPECT_EQ(f.ui.cursor(), steps + 2);
    // None: no units, fields disabled, labels back to "--".
    f.move(SoundControls::kInsert, 0);
    EXPECT_EQ(f.group(0).insert(), nullptr);
    EXPECT_EQ(f.group(1).insert(), nullptr);
    for (int p = 0; p < 2; ++p) {
        EXPECT_FALSE(f.c(SoundControls::kInsertParam + p).isEnabled());
        EXPECT_EQ(u8(f.pane->insertLabel(p)->getText()), "--");
    }
    f.ui.undo();
    // Undo brings back the very same units, as the pointers show, so they are kept for the history
    // and not built anew. The panel's menu and fields follow without any further call.
    EXPECT_EQ(f.group(0).insert(), a);
    EXPECT_EQ(f.group(1).insert(), b);
    EXPECT_EQ(f.c(SoundControls::kInsert).getValue(), 4);
    EXPECT_TRUE(f.c(SoundControls::kInsertParam).isEnabled());
}

// The labels name each type's parameters in words, not by document key, and
// a one-parameter unit leaves the second field as for no unit.
TEST(SoundControls, InsertParameterLabelsPerType) {
    const struct {
        int type;
        const char* first;
        const char* second;
    } cases[] = {
        {1, "Freq", "Res"},           {2, "Bits", "Rate"},      {3, "Threshold", "Slope"},
        {4, "Rate", "Feedback"},      {5, "Rate", "Width"},     {6, "Rate", "Feedback"},
        {7, "Threshold", "Feedback"}, {8, "Threshold", "Gain"}, {9, "Gain", "--"},
        {10, "Rate", "Feedback"},
    };
    Panel f(1);
    // The same panel goes through the types in turn, so every label also has to replace the one
    // left by the type before. Type 9 comes after types with two parameters and must reset the
    // second label to "--".
    for (const auto& c : cases) {
        f.move(SoundControls::kInsert, c.type);
        ASSERT_NE(f.group(0).insert(), nullptr) << c.type;
        EXPECT_EQ(u8(f.pane->insertLabel(0)->getText()), c.first) << c.type;
        EXPECT_EQ(u8(f.pane->insertLabel(1)->getText()), c.second) << c.type;
        // Turned into a std::string first, because comparing two character pointers would compare
        // addresses and not the text.
        EXPECT_EQ(f.c(SoundControls::kInsertParam + 1).isEnabled(), std::string(c.second) != "--") << c.type;
    }
}

namespace {

const MvUi::Rect kViewRect(0, 0, 100, 54);  // inner area 96 x 50 from (2, 2)
// Inner area 98 x 50 from (2, 2); the envelope's curve keeps half a handle
// (4) off its edges: 90 x 42 from (6, 6), a time unit 30.
const MvUi::Rect kEnvViewRect(0, 0, 102, 54);

// The handles the view drew: the curve's corners (the lines after the middle line).
std::vector<MvUi::Point> drawnHandles(SoundControls::EnvView& view) {
    // The recorder keeps the drawing calls instead of painting. Drawing also refreshes the points
    // in the view, so tests call this helper before they press on a handle that has moved.
    MvUiTest::RecordingContext rc(MvUi::Rect(0, 0, 200, 100));
    view.drawRect(rc, view.viewRect);
    const auto lines = rc.of("lineTo");
    // One line is the middle line of the grid and three join the four handles.
    EXPECT_EQ(lines.size(), 4u);
    std::vector<MvUi::Point> corners;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // A recorded line holds its start and end. Only the first curve segment contributes its
        // start; for the others it is the previous segment's end.
        if (i == 1) corners.push_back(lines[i].points.front());
        corners.push_back(lines[i].points.back());
    }
    EXPECT_EQ(corners.size(), 4u);
    // The stored points must be the drawn ones, because a press is tested against the stored
    // points.
    for (std::size_t k = 0; k < corners.size() && k < 4; ++k) EXPECT_EQ(corners[k], view.points[k]);
    return corners;
}

struct EnvPanel : Panel {
    EnvPanel() : Panel(2) {
        for (int i = 0; i < 2; ++i) {
            // Both envelopes are set in group 0 alone. Group 1 keeps its defaults, so a test can
            // see a drag reach it as well.
            EnvelopeParams& e = i == 0 ? group(0).env1 : group(0).env2;
            e.level0 = 0, e.level1 = 1, e.level2 = 0.5f, e.level3 = -1;
            e.time1 = 0.5f, e.time2 = 0.25f, e.time3 = 1;
        }
        pane->updateFromModel(false);
        for (int i = 0; i < 2; ++i) {
            // The size is given by hand since no layout runs here, and the drawing that follows
            // fills in the handle positions for the first press.
            pane->envView(i)->viewRect = kEnvViewRect;
            drawnHandles(*pane->envView(i));
        }
    }
    void drag(int i, MvUi::Point from, std::initializer_list<MvUi::Point> to) {
        auto& v = *pane->envView(i);
        ASSERT_EQ(v.onMouseDown(from, MvUi::kLButton), MvUi::kMouseHandledCapture);
        for (const auto& p : to) v.onMouseMoved(p, MvUi::kLButton);
        // The release happens at the last point of the drag, or at the pressed point if the drag
        // had no moves.
        v.onMouseUp(to.size() ? *std::prev(to.end()) : from, 0);
    }
};

}  // namespace

TEST(EnvelopeView, DrawsFourHandlesFromTheFields) {
    EnvPanel f;
    auto& v = *f.pane->envView(0);
    EXPECT_EQ(std::string(MvUi::StyleNames::name(MvUi::StyleNames::kIds, v.id)), "mod-env-view");
    MvUi::Point size;
    EXPECT_EQ(v.getPreferredSize(size), MvUi::Point(100, 54));
    EXPECT_EQ(v.getExpandFlags(), 3);
    // x0 6, middle 27, half height 21, a time unit 30.
    const std::vector<MvUi::Point> expected = {{6, 27}, {21, 6}, {28.5, 16.5}, {58.5, 48}};
    EXPECT_EQ(drawnHandles(v), expected);
    MvUiTest::RecordingContext rc(MvUi::Rect(0, 0, 200, 100));
    v.drawRect(rc, v.viewRect);
    const auto rects = rc.of("drawRect");
    ASSERT_EQ(rects.size(), 5u);  // the frame, then a square per handle
    EXPECT_EQ(rects[0].rect, MvUi::Rect(2, 2, 100, 52));
    // Handle 2 has its centre at (21, 6), and four to each side make this square. Its top at 2
    // just meets the frame, which is the tightest fit at the upper edge.
    EXPECT_EQ(rects[2].rect, MvUi::Rect(17, 2, 25, 10));
    // Every handle inside the inner area, also those at the top and bottom levels.
    for (std::size_t i = 1; i < rects.size(); ++i) {
        EXPECT_GE(rects[i].rect.left, 2) << i;
        EXPECT_GE(rects[i].rect.top, 2) << i;
        EXPECT_LE(rects[i].rect.right, 100) << i;
        EXPECT_LE(rects[i].rect.bottom, 52) << i;
    }
    EXPECT_EQ(rects[4].frameColor, MvUi::Color(255, 255, 255, 255));
}

TEST(EnvelopeView, HitTestIsHalfOpenAndTheLowerNumberWins) {
    EnvPanel f;
    auto& v = *f.pane->envView(0);
    struct Case {
        MvUi::Point at;
        int grabbed;
    };
    // The square of handle 2 runs from 17 to 25 across and from 2 to 10 down. The corner (17, 2)
    // belongs to it, x 25 and y 10 do not, and (60, 40) is clear of all the handles.
    const Case cases[] = {
        {{21, 6}, 2},  {{17, 2}, 2},  {{24.9, 9.9}, 2}, {{25, 6}, 0},
        {{21, 10}, 0}, {{60, 40}, 0}, {{6, 27}, 1},
    };
    for (const Case& c : cases) {
        const int r = v.onMouseDown(c.at, MvUi::kLButton);
        EXPECT_EQ(v.dragIndex, c.grabbed) << c.at.x << "," << c.at.y;
        EXPECT_EQ(r, c.grabbed ? MvUi::kMouseHandledCapture : MvUi::kMouseNotHandled);
        v.onMouseUp(c.at, 0);
        // A hit opens edits that the release has to close, and a miss must not open any, so
        // nothing may be left open either way.
        EXPECT_FALSE(f.ui.isEditing());
    }
    // Handles 1 and 2 on one spot: 1 is grabbed.
    f.move(71, 0);
    f.move(68, 0);
    drawnHandles(v);
    v.onMouseDown(MvUi::Point(6, 27), MvUi::kLButton);
    EXPECT_EQ(v.dragIndex, 1);
    v.onMouseUp(MvUi::Point(6, 27), 0);
}

TEST(EnvelopeView, DraggingMovesTheFieldsOfItsEnvelopeAsOneStep) {
    EnvPanel f;
    const std::size_t steps = f.ui.cursor();
    // Handle 3 far above the top: L2 stops at 1; T2 from handle 2's x.
    f.drag(0, {28.5, 16.5}, {{30, -10}, {34, -80}});
    EXPECT_EQ(f.text(69), "1.00");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(f.group(i).env1.level2, 1.0f) << i;
        EXPECT_FLOAT_EQ(f.group(i).env1.time2, float((34 - 21) / (102.0 / 3))) << i;
    }
    // The drag edits a level and a time, yet leaves one step, because the second edit opens inside
    // the first.
    EXPECT_EQ(f.ui.cursor(), steps + 1);
    EXPECT_EQ(f.pane->editDepth(), 0);
    f.ui.undo();
    EXPECT_EQ(f.group(0).env1.level2, 0.5f);
    EXPECT_EQ(f.group(0).env1.time2, 0.25f);
    EXPECT_EQ(f.text(69), "0.50");

    // Handle 1: only L0 moves.
    const EnvelopeParams before = f.group(0).env1;
    // 13.5 above the middle of a 54 high view is half way up, so level 0.5. The x of 40 has no
    // effect, since the first handle has no time.
    f.drag(0, {6, 27}, {{40, 27 - 13.5}});
    EnvelopeParams after = f.group(0).env1;
    EXPECT_FLOAT_EQ(after.level0, 0.5f);
    // With level0 put back, the whole structure has to equal the old one, which covers all other
    // fields in one comparison.
    after.level0 = before.level0;
    EXPECT_EQ(after, before);
    EXPECT_EQ(drawnHandles(*f.pane->envView(0))[0].x, 6);

    // ENV2's view drives ENV2's fields only.
    const EnvelopeParams env1 = f.group(0).env1;
    drawnHandles(*f.pane->envView(1));
    // Handle 4 ends on the middle line, so its level is 0, and its time is (50 - 28.5) / 34,
    // counted from handle 3.
    f.drag(1, {58.5, 48}, {{50, 27}});
    EXPECT_EQ(f.group(0).env2.level3, 0.0f);
    EXPECT_FLOAT_EQ(f.group(0).env2.time3, float((50 - 28.5) / (102.0 / 3)));
    EXPECT_EQ(f.group(1).env2.level3, 0.0f);
    EXPECT_EQ(f.group(0).env1, env1);
    EXPECT_EQ(f.c(78).getValue(), 0.0);
}

TEST(EnvelopeView, TakesItsLineColourFromTheStyle) {
    EnvPanel f;
    auto& v = *f.pane->envView(0);
    MvUiTest::TestStyle none;
    // A style that sets no colour leaves the white default. The last step of the test repeats this
    // after red, to show that the colour in use is kept and not reset to white.
    v.applyStyle(none);
    EXPECT_EQ(v.lineColor, MvUi::Color(255, 255, 255, 255));
    MvUiTest::TestStyle red;
    red.frameColorValue = MvUi::Color(255, 0, 0, 255);
    v.applyStyle(red);
    EXPECT_EQ(v.lineColor, MvUi::Color(255, 0, 0, 255));
    v.applyStyle(none);
    EXPECT_EQ(v.lineColor, MvUi::Color(255, 0, 0, 255));
}

namespace {

struct SeqPanel : Panel {
    SeqPanel() : Panel(2) {
        move(82, 2);  // 16 steps
        // The tables are set to zero in both groups so that any entry a stroke touches stands out.
        for (int i = 0; i < 2; ++i) group(i).seq1.values.assign(16, 0);
        view().viewRect = kViewRect;
    }
    SoundControls::SeqView& view() { return *pane->seqView(0); }
    // A point over step s (of 16) at height dy inside the inner area.
    static MvUi::Point at(double s, double dy) { return MvUi::Point(2 + s * 96 / 15, 2 + dy); }
};

}  // namespace

TEST(StepSequencerView, APressSetsTheStepUnderIt) {
    SeqPanel f;
    const std::size_t steps = f.ui.cursor();
    EXPECT_EQ(f.view().onMouseDown(SeqPanel::at(5, 0), MvUi::kLButton), MvUi::kMouseHandledCapture);
    f.view().onMouseUp(SeqPanel::at(5, 0), 0);
    std::vector<std::int8_t> expected(16, 0);
    // Height 0 is the top of the inner area and gives the full 127.
    expected[5] = 127;
    EXPECT_EQ(f.group(0).seq1.values, expected);
    EXPECT_EQ(f.group(1).seq1.values, std::vector<std::int8_t>(16, 0));  // the current group only
    EXPECT_EQ(f.ui.cursor(), steps + 1);
    // Beside the last step, in the border: the last step only.
    f.view().onMouseDown(MvUi::Point(99, 53), MvUi::kLButton);
    f.view().onMouseUp(MvUi::Point(99, 53), 0);
    expected[15] = -127;
    EXPECT_EQ(f.group(0).seq1.values, expected);
    // The right button, and an empty table, are not taken.
    EXPECT_EQ(f.view().onMouseDown(SeqPanel::at(3, 0), MvUi::kRButton), MvUi::kMouseNotHandled);
    // The left button has to be the only one; held together with the right it is refused, and no
    // edit may be opened.
    EXPECT_EQ(f.view().onMouseDown(SeqPanel::at(3, 0), MvUi::kLButton | MvUi::kRButton),
              MvUi::kMouseNotHandled);
    EXPECT_FALSE(f.ui.isEditing());
    EXPECT_EQ(f.group(0).seq1.values, expected);
    // Switching the sequencer off empties the table, and with nothing to draw on, the press is
    // left to others.
    f.move(82, 0);
    EXPECT_EQ(f.view().onMouseDown(SeqPanel::at(3, 0), MvUi::kLButton), MvUi::kMouseNotHandled);
    EXPECT_FALSE(f.ui.isEditing());
}

TEST(StepSequencerView, AStrokeFillsTheStepsBetweenOnALine) {
    SeqPanel f;
    // One long move from step 2 to step 9, as when the mouse runs faster than its events arrive.
    // The six steps between have to be filled in.
    f.view().onMouseDown(SeqPanel::at(2, 10), MvUi::kLButton);
    f.view().onMouseMoved(SeqPanel::at(9, 40), MvUi::kLButton);
    f.view().onMouseUp(SeqPanel::at(9, 40), 0);
    // The same geometry in numpy: ends from the heights, the rest on the line.
    const auto r = MvTest::python(R"(
import numpy as np
half = 25.0
a = np.trunc((half - 10) * 127 / half); b = np.trunc((half - 40) * 127 / half)
v = np.zeros(16)
v[2] = a; v[9] = b
s = np.arange(3, 9)
v[3:9] = np.trunc(a + (b - a) * (s - 2) / 7.0)
print(" ".join(str(int(x)) for x in v))
)");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ours;
    // Built with single blanks like the script's join. The script's print adds the line end that
    // is appended in the comparison.
    for (auto x : f.group(0).seq1.values) ours += (ours.empty() ? "" : " ") + std::to_string(int(x));
    EXPECT_EQ(ours + "\n", r.out);
    // The press, the jump and the filled steps are one edit, so a single undo clears them all.
    f.ui.undo();
    EXPECT_EQ(f.group(0).seq1.values, std::vector<std::int8_t>(16, 0));
}

TEST(StepSequencerView, DrawsBarsFromTheTable) {
    SeqPanel f;
    f.group(0).seq1.values.assign(16, 0);
    // Both extremes, at the first and the last step, so that the height of the bars and the
    // horizontal ends are checked together.
    f.group(0).seq1.values[0] = 127;
    f.group(0).seq1.values[15] = -127;
    MvUiTest::RecordingContext rc(MvUi::Rect(0, 0, 200, 100));
    f.view().drawRect(rc, f.view().viewRect);
    // Bars (96 - 16 + 1) / 16 wide, one apart; the first lineTo is the middle line.
    const auto lines = rc.of("lineTo");
    ASSERT_EQ(lines.size(), 1u + 16u);
    const double bar = (96.0 - 16 + 1) / 16;
    // A bar is drawn as a thick line, so its width is the line width, 5.0625 here. The line runs
    // through the centre of the bar, hence bar / 2 in the positions, and ends at 2 or 52, the
    // edges of the inner area.
    EXPECT_EQ(lines[1].lineWidth, bar);
    EXPECT_EQ(lines[1].points.back(), MvUi::Point(2 + bar / 2, 2));
    EXPECT_EQ(lines[16].points.back(), MvUi::Point(2 + bar / 2 + 15 * (bar + 1), 52));
}

namespace {

constexpr int row(int r, int o) {
    // A row takes seven tags. The tests use offset 0 for the source, 1 for the destination, 2 for
    // the amount, 4 for the second source and 5 for its amount.
    return SoundControls::kModRows + 7 * r + o;
}

std::uint8_t dest(const char16_t* name) {
    return ZV::Modulation::indexOfDestination(name);
}

}  // namespace

TEST(ModulationRows, SourceMenuValuesSkipTheSubMenus) {
    Panel f(1);
    // Menu entries that open sub menus take up values of their own. Value 20 is still source 20,
    // but 24 is source 21 and 40 is source 37, three behind.
    f.move(row(0, 0), 24);
    EXPECT_EQ(f.group(0).modulation[0].source, 21);
    EXPECT_EQ(u8(ZV::Modulation::sourceDisplayName(21)), "Ext Ctrl 1");
    f.move(row(0, 4), 40);
    EXPECT_EQ(f.group(0).modulation[0].via, 37);
    f.move(row(1, 0), 20);
    EXPECT_EQ(f.group(0).modulation[1].source, 20);
    // The other direction: 37 in the model has to be shown as entry 40.
    f.group(0).modulation[2].source = 37;
    f.pane->updateFromModel(false);
    EXPECT_EQ(f.c(row(2, 0)).getValue(), 40);
    EXPECT_EQ(f.c(row(0, 0)).getValue(), 24);
}

TEST(ModulationRows, AmountFormsFollowTheDestination) {
    Panel f(1);
    struct Case {
        const char16_t* destination;
        double amount;
        const char* shown;
    };
    // The stored number is the same kind of value throughout; only the text depends on the
    // destination. Without a destination there is no sign, with one even zero carries a plus.
    const Case cases[] = {
        {u"--", 0.5, "0.50"},
        {u"AEG Attack", 1.5, "+1.50"},
        {u"Volume", -0.25, "-0.25"},
        {u"Volume", 0, "+0.00"},
        {u"Pitch", 6350, "+6350 Ct"},
        {u"Pitch", -200, "-200 Ct"},
        {u"Filter Freq", 0.5, "+5000 Hz"},
        {u"LFO1 Rate", -0.5, "-2.77 Hz"},
        {u"Delay", 0.5, "+449.4ms"},
    };
    for (const Case& c : cases) {
        auto& s = f.group(0).modulation[3];
        s.destination = dest(c.destination);
        s.amount = float(c.amount);
        f.pane->updateFromModel(false);
        EXPECT_EQ(f.text(row(3, 2)), c.shown) << u8(c.destination);
        // The range of the field changes along with the text, so both ends are compared for each
        // destination.
        const auto& range = ZV::Modulation::amountRange(s.destination);
        EXPECT_EQ(f.c(row(3, 2)).min, range.min);
        EXPECT_EQ(f.c(row(3, 2)).max, range.max);
    }
    // Typed text goes through the destination's parser and is limited.
    f.group(0).modulation[3].destination = dest(u"Pitch");
    f.pane->updateFromModel(false);
    f.type(row(3, 2), u"99999");
    // The parser accepts the number as typed, and the end of the Pitch range then decides what is
    // stored.
    EXPECT_EQ(f.group(0).modulation[3].amount, 12700.0f);
    // The insert parameters take the unit's own form, signed.
    f.move(SoundControls::kInsert, 4);
    auto* unit = f.group(0).insert();
    ASSERT_TRUE(unit);
    // This destination has no fixed form, as it depends on the unit in the group, so a unit is
    // inserted first. The expected text is the unit's own for the largest value, with a minus in
    // front.
    f.group(0).modulation[3].destination = ZV::Modulation::DstInsertPar1;
    f.group(0).modulation[3].amount = -float(unit->param(0).maximum());
    f.pane->updateFromModel(false);
    std::u16string magnitude;
    unit->param(0).textFunction()(unit->param(0).maximum(), magnitude);
    EXPECT_EQ(f.text(row(3, 2)), "-" + u8(magnitude));
    EXPECT_EQ(f.c(row(3, 2)).min, -unit->param(0).maximum());
}

TEST(ModulationRows, ADestinationChangeKeepsTheAmountsPlace) {
    Panel f(2);
    f.move(row(0, 2), 0.5);
    // Both amounts are set while the row has no destination, one half way up the range and the
    // other at its lower end.
    f.move(row(0, 5), -1);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(f.group(i).modulation[0].amount, 0.5f);
    const std::size_t steps = f.ui.cursor();
    f.move(row(0, 1), dest(u"Pitch"));
    EXPECT_EQ(f.ui.cursor(), steps + 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(f.group(i).modulation[0].destination, dest(u"Pitch")) << i;
        // The place within the range is kept and not the number: 0.5 of 12700 is 6350, and -1
        // becomes -12700. The destination and both amounts change in one step, so one undo has to
        // restore all three.
        EXPECT_FLOAT_EQ(f.group(i).modulation[0].amount, 6350.0f) << i;
        EXPECT_FLOAT_EQ(f.group(i).modulation[0].amountVia, -12700.0f) << i;
    }
    EXPECT_EQ(f.text(row(0, 2)), "+6350 Ct");
    f.ui.undo();
    EXPECT_EQ(f.group(1).modulation[0].amount, 0.5f);
    EXPECT_EQ(f.text(row(0, 2)), "0.50");
}

namespace {

SoundControls::ModSourceView* sourcePaneOf(MvUi::Control& c) {
    // The cast gives null if the control lies directly in some other kind of container; the first
    // tests on the result are there to catch that.
    return dynamic_cast<SoundControls::ModSourceView*>(c.parent);
}

int rightClick(SoundControls::ModSourceView& pane) {
    // One pixel inside the corner, where the pane itself and none of its controls is hit.
    return pane.onMouseDown(MvUi::Point(pane.viewRect.left + 1, pane.viewRect.top + 1), MvUi::kRButton);
}

}  // namespace

TEST(AssignMenu, FillsTheFirstEmptySlotOfEverySelectedGroup) {
    Panel f(2);
    MvUiTest::ScopedFakeMenus menus;
    auto* lfo1 = sourcePaneOf(f.c(19));
    ASSERT_TRUE(lfo1);
    EXPECT_EQ(lfo1->source, 4);
    EXPECT_EQ(sourcePaneOf(f.c(8))->source, 1);
    ASSERT_TRUE(sourcePaneOf(f.c(66)));
    EXPECT_EQ(sourcePaneOf(f.c(66))->source, 2);
    auto& slots = f.group(0).modulation;
    // Slots 0 and 2 are used and slot 1 is the gap that has to be found. Slot 2 is fed by another
    // source, so its destination must stay free in this menu.
    slots[0] = {4, 0, dest(u"Pitch"), 100, 0, false, true};
    slots[2] = {1, 0, dest(u"Pan"), 0.5f, 0, false, true};
    const std::size_t steps = f.ui.cursor();
    // The heading and the separator take positions 0 and 1 and the destination "--" is not
    // offered, so a destination stands one position after its own number.
    menus.answers = {dest(u"Filter Freq") + 1};
    EXPECT_LT(rightClick(*lfo1), MvUi::kMouseHandledCapture) << "a press that opened the menu is not handled";
    ASSERT_EQ(menus.shown.size(), 1u);
    const auto& items = menus.shown[0].items;
    ASSERT_EQ(items.size(), 35u);  // heading, separator, the 33 destinations
    EXPECT_EQ(u8(items[0].text), "Effect to");
    EXPECT_TRUE(items[0].greyed);
    EXPECT_TRUE(items[1].separator);
    for (std::size_t i = 2; i < items.size(); ++i) {
        // Only Pitch is already fed by source 4. It is checked and greyed so that the same pair
        // cannot be added twice; Pan, fed by source 1, stays open.
        const bool fed = i == std::size_t(dest(u"Pitch")) + 1;
        EXPECT_EQ(items[i].checked, fed) << i;
        EXPECT_EQ(items[i].greyed, fed) << i;
    }
    // Slot 1 is expected in both groups although slot 0 was filled in group 0 only, so the groups
    // stay in step and the panel's row stands for the same slot in each.
    for (int i = 0; i < 2; ++i) {
        const ModulationSlot& s = f.group(i).modulation[1];
        EXPECT_EQ(s.source, 4) << i;
        EXPECT_EQ(s.destination, dest(u"Filter Freq")) << i;
        EXPECT_EQ(s.amount, 0.25f) << i;
        EXPECT_TRUE(s.enabled);
    }
    EXPECT_EQ(f.ui.cursor(), steps + 1);
    // The panel heard of it: the row shows the new slot.
    EXPECT_EQ(f.c(row(1, 1)).getValue(), dest(u"Filter Freq"));
    // "Pitch" from another source: 200 cents, in the next empty slot.
    menus.answers = {dest(u"Pitch") + 1};
    rightClick(*sourcePaneOf(f.c(8)));
    // Slots 0 to 2 are taken by now, so the entry lands in slot 3. The starting amount depends on
    // the destination: 200 for Pitch, 0.25 for the filter.
    EXPECT_EQ(f.group(0).modulation[3].amount, 200.0f);
    EXPECT_EQ(f.group(0).modulation[3].source, 1);
    f.ui.undo();
    EXPECT_EQ(f.group(0).modulation[3], ModulationSlot{});
    // Cancelled: nothing; a left click: no menu.
    menus.answers = {-1};
    rightClick(*lfo1);
    EXPECT_EQ(f.group(0).modulation[3], ModulationSlot{});
    const std::size_t shown = menus.shown.size();
    lfo1->onMouseDown(MvUi::Point(lfo1->viewRect.left + 1, lfo1->viewRect.top + 1), MvUi::kLButton);
    EXPECT_EQ(menus.shown.size(), shown);
    // All slots used: no menu.
    for (auto& s : slots) s = {5, 0, 1, 0.1f, 0, false, true};
    rightClick(*lfo1);
    EXPECT_EQ(menus.shown.size(), shown);
    f.ui.groups.clear();
    rightClick(*lfo1);
    EXPECT_EQ(menus.shown.size(), shown);
}

// A page's pane takes extra height (expand flags 2). A right click on a free
// spot of it, sent through the frame, opens the menu once and nothing else:
// no other menu, and no view under the page takes the press.
TEST(AssignMenu, ARightClickThroughTheFrameOpensOneMenuOnly) {
    // The layout measures text: a recording back end for the fonts.
    MvUiTest::ScopedTestSupport support;
    Panel f(1);
    MvUiTest::ScopedFakeMenus menus;
    auto* lfo1 = sourcePaneOf(f.c(19));
    ASSERT_TRUE(lfo1);
    EXPECT_EQ(lfo1->getExpandFlags(), 2);
    f.hf->setViewSize(MvUi::Rect(0, 0, 1000, 700));
    f.pane->setViewSize(MvUi::Rect(0, 0, 1000, 700));
    // Returning false lets the visit go on to the end, so each container that is found gets laid
    // out and the page has its real size and place.
    f.pane->visit([](MvUi::View* v) {
        if (auto* c = dynamic_cast<MvUi::ViewContainer*>(v)) c->layout();
        return false;
    });
    MvUi::Point at;
    // The press goes through the frame, so the point has to be in the frame's coordinates and the
    // frame has to find the pane by itself.
    lfo1->localToFrame(at, MvUi::Point(lfo1->viewRect.left + 1, lfo1->viewRect.top + 1));
    // The menu is cancelled, so only its opening is under test; a second menu would show up in the
    // count below.
    menus.answers = {-1};
    f.hf.mouseDown(at.x, at.y, MvUi::kRButton);
    f.hf.mouseUp(at.x, at.y, MvUi::kRButton);
    ASSERT_EQ(menus.shown.size(), 1u);
    EXPECT_EQ(u8(menus.shown[0].items.at(0).text), "Effect to");
    EXPECT_EQ(f.group(0).modulation[0], ModulationSlot{});
}

namespace {

struct PresetPanel : Panel {
    PresetPanel() : Panel(3) {
        auto& list = z.modulationPresets();
        // The list is emptied and pointed at a temporary folder before any preset is written, so
        // the tests depend on no presets found elsewhere and leave none behind.
        list.presets.clear();
        list.folder = MvLib::FS::fromNative(dir.path().string());
        // Questions and errors are written down and answered from the queue. With the queue empty
        // the answer is No, so an unexpected question cannot delete anything.
        previous = MvUi::setMessagePresenter([this](const MvUi::MessageRequest& r) {
            asked.push_back(u8(r.title) + ": " + u8(r.text));
            const std::u16string a = answers.empty() ? u"&No" : answers.front();
            if (!answers.empty()) answers.pop_front();
            return MvUi::MessageReply{-1, a, {}};
        });
    }
    // The presenter holds a pointer to this object, so the former one has to return before the
    // members go.
    ~PresetPanel() { MvUi::setMessagePresenter(previous); }
    void press(int tag) {
        MvUi::Control& b = c(tag);
        pane->beginEdit(&b);
        // A button goes to 1 and back to 0 in one gesture, and the panel hears of both. An action
        // that did not ignore the 0 would run twice for each press.
        b.setValue(1);
        pane->valueChanged(&b);
        b.setValue(0);
        pane->valueChanged(&b);
        pane->endEdit(&b);
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& p : z.modulationPresets()) out.push_back(u8(p.name));
        return out;
    }
    std::vector<std::string> files() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            out.push_back(e.path().filename());
        // The order of a directory listing is not defined, so it is sorted to be comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string boxText() { return u8(pane->presetBox()->getText()); }

    MvTest::TempDir dir;
    MvUi::MessagePresenter previous;
    std::deque<std::u16string> answers;  // button labels
    std::vector<std::string> asked;
};

}  // namespace

TEST(ModulationPresets, UniqueNames) {
    struct Case {
        std::vector<const char16_t*> taken;
        const char16_t* base;
        const char* expected;
    };
    // A number is replaced only if it stands in brackets after a blank. "Lead (3) copy" loses its
    // tail with the number, "x (1) (2)" loses only the last one, and the last two cases do not
    // match and are extended.
    const Case cases[] = {
        {{}, u"New preset", "New preset"},
        {{u"New preset"}, u"New preset", "New preset (1)"},
        {{u"New preset", u"New preset (1)"}, u"New preset", "New preset (2)"},
        {{u"Lead (3) copy"}, u"Lead (3) copy", "Lead (1)"},
        {{u"x (1) (2)"}, u"x (1) (2)", "x (1) (1)"},
        {{u"a (7)"}, u"a (7)", "a (1)"},
        {{u"c ()"}, u"c ()", "c () (1)"},
        {{u"d(2)"}, u"d(2)", "d(2) (1)"},
    };
    MvTest::TempDir dir;
    for (const Case& c : cases) {
        ZV::ModulationPresetList list(MvLib::FS::fromNative(dir.path().string()), u"none", u".modulation");
        // The paths only supply names, as the list takes each name from its path; nothing has to
        // exist there.
        for (const char16_t* n : c.taken)
            list.presets.emplace_back(u"/nowhere/" + std::u16string(n) + u".modulation");
        EXPECT_EQ(u8(SoundControls::uniqueName(c.base, list)), c.expected) << u8(c.base);
    }
}

TEST(ModulationPresets, AddActsOncePerPressAndWritesReadableFiles) {
    PresetPanel f;
    f.group(0).modulation[0] = {4, 0, dest(u"Pitch"), 200, 0, false, true};
    // Each press delivers two value changes, so three presses making exactly three presets shows
    // that the release is ignored.
    for (int i = 0; i < 3; ++i) f.press(SoundControls::kPresetCreate);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"New preset", "New preset (1)", "New preset (2)"}));
    EXPECT_EQ(f.files(), (std::vector<std::string>{"New preset (1).modulation", "New preset (2).modulation",
                                                   "New preset.modulation"}));
    EXPECT_EQ(f.pane->presetBox()->getValue(), 2);
    EXPECT_EQ(f.boxText(), "New preset (2)");
    // A reader that shares no code with the program: UTF-16 text, one section, and in strict mode
    // any key that appears twice is an error. optionxform is replaced because it would otherwise
    // turn the keys to lower case.
    const auto r = MvTest::python(R"(
import configparser, sys, glob, os
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.modulation"))):
    c = configparser.ConfigParser(strict=True)
    c.optionxform = str
    with open(path, encoding="utf-16") as fh:
        c.read_file(fh)
    s = c[c.sections()[0]]
    first = [k for k in s if k.startswith("Dest")][0]
    print(os.path.basename(path), len(c.sections()), s[first])
)",
                                  {f.dir.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "New preset (1).modulation 1 Pitch\nNew preset (2).modulation 1 Pitch\nNew preset.modulation 1 "
              "Pitch\n");
}

TEST(ModulationPresets, APresetThatCannotBeWrittenIsReportedAndNotListed) {
    PresetPanel f;
    // A file where the presets' folder should be: nothing can be written there.
    { std::ofstream(f.dir.path() / "file") << "x"; }
    f.z.modulationPresets().folder = MvLib::FS::fromNative((f.dir.path() / "file").string());
    f.press(SoundControls::kPresetCreate);
    ASSERT_EQ(f.asked.size(), 1u);
    // Only the start of the message is compared; what follows comes from the exception and depends
    // on the system.
    EXPECT_EQ(f.asked[0].rfind("Error: Could not create modulation preset", 0), 0u) << f.asked[0];
    EXPECT_TRUE(f.names().empty());
    EXPECT_EQ(f.pane->presetBox()->getValue(), -1);
}

TEST(ModulationPresets, ChoosingCopiesIntoEverySelectedGroupAndEditsMarkTheBox) {
    PresetPanel f;
    f.group(0).modulation[5] = {6, 0, dest(u"Volume"), 0.5f, 0, false, true};
    f.press(SoundControls::kPresetCreate);
    // Cleared after saving, so the 6 found below can only come from the preset.
    f.group(0).modulation[5] = {};
    auto& box = *f.pane->presetBox();
    const std::size_t steps = f.ui.cursor();
    f.move(SoundControls::kPresets, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.group(i).modulation[5].source, 6) << i;
    // Three groups are changed by one choice, and one undo step covers them.
    EXPECT_EQ(f.ui.cursor(), steps + 1);
    EXPECT_EQ(f.c(row(5, 1)).getValue(), dest(u"Volume"));
    // An edit marks the table; taking the focus unmarks it for typing.
    f.move(row(5, 2), 0.25);
    EXPECT_EQ(f.boxText(), "*New preset");
    // The second edit must not add a second star.
    f.move(row(5, 2), 0.3);
    EXPECT_EQ(f.boxText(), "*New preset");
    f.pane->notify(&box, MvUi::kMsgNewFocusView);
    EXPECT_EQ(f.boxText(), "New preset");
    // Confirming the name stores the table into that preset.
    f.pane->setItemText(box.selectedIndex, u"New preset", box);
    ASSERT_EQ(f.names().size(), 1u);
    EXPECT_FLOAT_EQ(f.z.modulationPresets()[0].slots[5].amount, 0.3f);
    // The "Apply" button copies the current group's table to the others.
    f.group(0).modulation[6] = {5, 0, dest(u"Pan"), 0.5f, 0, false, true};
    f.press(SoundControls::kPresetApply);
    for (int i = 1; i < 3; ++i) EXPECT_EQ(f.group(i).modulation, f.group(0).modulation) << i;
    // Another selection clears the box.
    f.ui.groups.select(1, true);
    EXPECT_EQ(box.getValue(), -1);
}

TEST(ModulationPresets, TypedNamesAndRenames) {
    PresetPanel f;
    auto& box = *f.pane->presetBox();
    f.group(0).modulation[0] = {4, 0, dest(u"Pitch"), 100, 0, false, true};
    // A new name adds a preset and selects it.
    f.pane->setItemText(-1, u"Lead", box);
    EXPECT_EQ(f.names(), std::vector<std::string>{"Lead"});
    EXPECT_EQ(box.getValue(), 0);
    // Names that cannot be file names are refused.
    for (const char16_t* bad : {u"", u".", u"..", u"a/b", u"a\\b"}) f.pane->setItemText(0, bad, box);
    EXPECT_EQ(f.names(), std::vector<std::string>{"Lead"});
    EXPECT_FALSE(box.charFilter(u'/'));
    EXPECT_TRUE(box.charFilter(u'a'));
    // Renaming the shown preset moves its file.
    f.pane->setItemText(0, u"Bass", box);
    EXPECT_EQ(f.names(), std::vector<std::string>{"Bass"});
    EXPECT_EQ(f.files(), std::vector<std::string>{"Bass.modulation"});
    // A name another preset has: the table goes into that one, no second entry.
    f.pane->setItemText(-1, u"Pad", box);
    f.group(0).modulation[0].amount = 300;
    f.pane->setItemText(1, u"Bass", box);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Bass", "Pad"}));
    EXPECT_EQ(f.files(), (std::vector<std::string>{"Bass.modulation", "Pad.modulation"}));
    EXPECT_EQ(f.z.modulationPresets()[0].slots[0].amount, 300.0f);
    // The box has moved from Pad to Bass, the preset that was really written. Pad still has its
    // entry and its file.
    EXPECT_EQ(box.getValue(), 0);
}

TEST(ModulationPresets, DeleteAsksFirst) {
    PresetPanel f;
    f.press(SoundControls::kPresetCreate);
    f.press(SoundControls::kPresetCreate);
    f.answers = {u"&No"};
    // The second preset is selected after the two presses, so the question has to name that one,
    // and No leaves both in place.
    f.press(SoundControls::kPresetDelete);
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0], "Delete preset?: Really delete preset \"New preset (1)\"? (This cannot be undone)");
    EXPECT_EQ(f.names().size(), 2u);
    f.answers = {u"&Yes"};
    f.press(SoundControls::kPresetDelete);
    EXPECT_EQ(f.names(), std::vector<std::string>{"New preset"});
    // Deleting the last entry moves the selection back to the one before it, so the next press
    // asks about "New preset" without anything being chosen in between.
    EXPECT_EQ(f.files(), std::vector<std::string>{"New preset.modulation"});
    f.answers = {u"&Yes"};
    f.press(SoundControls::kPresetDelete);
    EXPECT_TRUE(f.names().empty());
    EXPECT_TRUE(f.files().empty());
    EXPECT_EQ(f.pane->presetBox()->getValue(), -1);
    // Nothing selected: no question.
    f.press(SoundControls::kPresetDelete);
    // Three questions in all: one refused and two accepted. The last press finds no selection and
    // returns before asking.
    EXPECT_EQ(f.asked.size(), 3u);
}

TEST(StepSequencerView, PlayheadsOfTheVoicesThatPlayTheGroup) {
    EngineTest::Plugin plugin;
    MvUiTest::HeadlessFrame hf{900, 700};
    Zelvic& z = *plugin;
    PluginUi ui{z};
    auto wave = EngineTest::sineWave(440, 44100 * 4);
    EngineTest::Bound b = EngineTest::install(z, *wave);
    ui.setFrameProperty(&*hf);
    // The selections go from the outside in, performance, slot, then group; the check that follows
    // makes sure that the group shown is the one that will sound.
    ui.performances.selectItem(b.performance.get(), true);
    ui.slots.select(0, true);
    ui.groups.select(0, true);
    ASSERT_EQ(ui.groups.currentElement(), b.group.get());
    b.group->seq3.values.assign(16, 50);
    b.group->seq3.rate = 0.5f;  // a few hertz: the two voices' phases part
    auto pane = MvLib::makeRef<SoundControls>(ui);
    hf->addView(pane.get());
    // SEQ3's page is shown: the view idles only while it is.
    auto* column = static_cast<MvUi::ViewContainer*>(pane->getContentView());
    for (auto& child : column->children)
        if (child->tag == int(MvPlug::fourCC("ENVP")))
            static_cast<MvUi::TabbedPane*>(static_cast<MvUi::FoldingPane*>(child.get())->getContent())
                ->selectTab(4);
    SoundControls::SeqView& view = *pane->seqView(2);
    ASSERT_TRUE(view.isAttached());
    view.viewRect = kViewRect;
    auto playheads = [&] {
        MvUiTest::RecordingContext rc(MvUi::Rect(0, 0, 200, 100));
        view.drawRect(rc, view.viewRect);
        std::set<double> xs;
        // A playhead is recognised by its width of 1 and by running the full height, from 0 to 54.
        // The middle line and the bars begin at y 27 and drop out.
        for (const auto& c : rc.of("lineTo"))
            if (c.lineWidth == 1 && c.points[0].y == 0 && c.points[1].y == 54) xs.insert(c.points[0].x);
        return xs;
    };
    EngineTest::Render render(256);
    // The second note starts 40 blocks of 256 samples after the first, so the two voices stand at
    // different places in the table.
    z.sendNoteOn(0, 60, 100);
    for (int i = 0; i < 40; ++i) render.block(z, 256);
    z.sendNoteOn(0, 64, 100);
    for (int i = 0; i < 10; ++i) render.block(z, 256);
    // Each voice's third sequencer, by its own record.
    std::set<double> expected;
    for (int i = 0; i < ZV::DisplayRecords::VoiceRecords; ++i) {
        ZV::VoiceState s;
        if (z.displayRecords().readVoice(i, s) && s.active && s.group == std::uintptr_t(b.group.get()))
            expected.insert(2 + double(s.sequencerPhases[2]) / 4294967296.0 * 96);
    }
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(playheads(), expected);
    // Stopped: the next drawing has none.
    z.stopAllVoices();
    // One more block is rendered after the stop before the view is asked again, so that the voice
    // records can reflect it.
    render.block(z, 256);
    view.onIdle();
    EXPECT_TRUE(playheads().empty());
    hf->removeAll();
}

namespace {
// A view of a fixed preferred size, so that the layout alone decides where it goes.
struct Sized : MvUi::View {
    explicit Sized(MvUi::Point size) : size(size) {}
    MvUi::Point& getPreferredSize(MvUi::Point& out) override { return out = size; }
    MvUi::Point size;
};
}  // namespace

// The sections stand side by side while the width holds them and wrap
// below the tallest of the row when it does not; the preferred height
// follows the width, and without one each section stands alone.
TEST(SectionRows, WrapAtTheGivenWidth) {
    auto* rows = new SectionRows;
    MvLib::SharedRef<MvUi::ViewPane> pane =
        MvLib::SharedRef<MvUi::ViewPane>::adopt(new MvUi::ViewPane(rows, 1));
    rows->margins = MvUi::Point(2, 2);
    rows->spacing = 4;
    for (MvUi::Point p : {MvUi::Point(300, 200), MvUi::Point(150, 120), MvUi::Point(160, 250),
                          MvUi::Point(280, 180), MvUi::Point(300, 400)})
        pane->addView(MvLib::makeRef<Sized>(p).get());
    auto place = [&](double width) {
        rows->wrapWidth = width;
        // The preferred size is cached from the previous width and has to be dropped, or the
        // height would belong to the old arrangement.
        pane->cachedPreferredSize = MvUi::Point();
        MvUi::Point pref;
        pane->getPreferredSize(pref);
        pane->setViewSize(MvUi::Rect(0, 0, width, pref.y));
        pane->layout();
        std::vector<MvUi::Rect> out;
        for (const auto& child : pane->children) out.push_back(child->viewRect);
        return std::pair(pref, out);
    };
    // At 905 the fourth section lacks one pixel and moves down. The first row is then as tall as
    // its tallest, 250, so the next starts at 2 + 250 + 4 = 256, and the total is 256 + 400 + 2 =
    // 658. At 200 and at 0 the sections are stacked, and the heights, four gaps and two margins
    // come to 1170.
    const struct {
        double width;
        std::vector<MvUi::Rect> rects;
        double height;
    } cases[] = {
        // Four fit in 2 + 300 + 4 + 150 + 4 + 160 + 4 + 280 + 2 = 906.
        {1000,
         {{2, 2, 302, 202}, {306, 2, 456, 122}, {460, 2, 620, 252}, {624, 2, 904, 182}, {2, 256, 302, 656}},
         658},
        // Exactly the width of the first four: they still share a row.
        {906,
         {{2, 2, 302, 202}, {306, 2, 456, 122}, {460, 2, 620, 252}, {624, 2, 904, 182}, {2, 256, 302, 656}},
         658},
        {905,
         {{2, 2, 302, 202}, {306, 2, 456, 122}, {460, 2, 620, 252}, {2, 256, 282, 436}, {286, 256, 586, 656}},
         658},
        // Narrower than one section: one to a row.
        {200,
         {{2, 2, 302, 202}, {2, 206, 152, 326}, {2, 330, 162, 580}, {2, 584, 282, 764}, {2, 768, 302, 1168}},
         1170},
        {0,
         {{2, 2, 302, 202}, {2, 206, 152, 326}, {2, 330, 162, 580}, {2, 584, 282, 764}, {2, 768, 302, 1168}},
         1170},
    };
    for (const auto& c : cases) {
        const auto [pref, rects] = place(c.width);
        EXPECT_EQ(pref.y, c.height) << c.width;
        ASSERT_EQ(rects.size(), c.rects.size());
        for (std::size_t i = 0; i < rects.size(); ++i)
            EXPECT_EQ(rects[i], c.rects[i]) << c.width << " #" << i;
    }
    // A hidden section takes no room.
    pane->children[1]->setVisible(false);
    // Without the second section the third moves to 306 and the fourth to 306 + 160 + 4 = 470, so
    // it now fits into the first row at a width where it had wrapped before.
    EXPECT_EQ(place(905).second[3], MvUi::Rect(470, 2, 750, 182));
}
