// The keyboard mapper's group and split rows over a bank built in code: the
// shared controls, edits through them as undo steps, and the events the
// rows follow.
#include <gtest/gtest.h>

#include <functional>

#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "zelvic/model/WaveMatrix.h"
#include "zelvic/ui/panes/mapper/MapperRows.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace ZV::Ui::KeyboardMapper;
using MvUi::Point;
using MvUi::Rect;

namespace {

// Builds a program whose groups each hold two splits of one wave, puts the group pane over it in a
// headless frame, and gives the tests short ways to reach rows and play gestures. The pane keeps
// one set of header controls and one set of split controls for all rows, so a test first points
// the set at a row with setProxy, then edits or reads it. An edit goes through beginEdit,
// valueChanged and endEdit, and the tests check the model, the undo list and the value the control
// shows afterwards. Split rows can be reached only once their group row is expanded.
struct Mapper {
    explicit Mapper(int count = 3)
        : hf(900, 400), z(*fx.plugin), e(fx.editor), wave(EngineTest::sineWave(440, 64, 44100, 255)) {
        {
            Zelvic::Lock lock(z);
            z.addWave(wave.get());
        }
        UiTest::CurrentProgram current(z, e, count);
        // Takes its own reference, since current ends with this constructor while the tests go on
        // using the program.
        program = current.program;
        for (auto& g : program->groups()) {
            g->addWaveSplit(*wave, 0);
            g->addWaveSplit(*wave, 60);
        }
        pane = MvLib::makeRef<GroupPane>(e);
        hf->addView(pane.get());
        // The rows that row(i), headerOf and splitRow hand out come from this call, so the groups
        // and splits have to be in place before it.
        pane->rebuild();
    }
    // Members go in reverse order, so the frame outlives the editor and the pane reference.
    // Emptying it here takes the pane out while the editor and the program it shows still exist.
    ~Mapper() { hf->removeAll(); }
    Group& group(std::size_t i) { return *program->groups()[i]; }
    GroupView& row(std::size_t i) { return *pane->row(i); }
    GroupControlPaneData& header() { return *pane->context.header; }
    SplitViewData& splitData() { return *pane->context.sub; }
    // One gesture on a control of the pane, drawn for the row: begin,
    // change, end.
    template <typename Data>
    void edit(Data& data, ProxyRowBase& row, int tag, double v) {
        // Must come before setValue: pointing the set at a row loads that row's values into the
        // controls and would overwrite a value set earlier.
        data.setProxy(&row);
        MvUi::Control* c = data.controls.at(tag);
        // A failed ASSERT leaves only this helper, not the calling test, which carries on with its
        // own checks.
        ASSERT_NE(c, nullptr) << tag;
        c->setValue(v);
        data.beginEdit(c);
        data.valueChanged(c);
        data.endEdit(c);
    }
    ProxyRowBase& headerOf(std::size_t i) {
        // The first child of a group row is its header. The cast is unchecked, so this holds only
        // while the rows are built in that order.
        return *static_cast<ProxyRowBase*>(row(i).children.front().get());
    }
    SplitView& splitRow(std::size_t g, std::size_t s) {
        // The group row must be expanded first, as the sub-pane holds the split rows. An index
        // past the last split throws from at().
        return *static_cast<SplitView*>(row(g).subPane()->children.at(s).get());
    }
    void editSplit(SplitView& r, int tag, double v) { edit(splitData(), r, tag, v); }

    // The order of these members matters: z and e are bound to objects inside fx, and the wave,
    // program and pane are released before the fixture they belong to. The test support comes
    // first so that it is set up before the frame and outlives everything else.
    MvUiTest::ScopedTestSupport support;
    MvUiTest::HeadlessFrame hf;
    UiTest::Fixture fx;
    Zelvic& z;
    UiTest::ScriptedEditor& e;
    MvLib::SharedRef<MvPlug::Wave> wave;
    MvLib::SharedRef<Program> program;
    MvLib::SharedRef<GroupPane> pane;
};

}  // namespace

TEST(MapperRows, HeaderAndSplitControlsCarryTheirTagsAndTooltips) {
    Mapper m;
    struct Entry {
        int tag;
        const char16_t* tooltip;
    };
    const Entry header[] = {{1, u"Mute"},
                            {2, u"Solo"},
                            {3, u"Group name"},
                            {4, u"Group low key"},
                            {5, u"Group high key"},
                            {6, u"Group low velocity"},
                            {7, u"Group high velocity"},
                            {8, u"Group key shift. Transposes all played notes"},
                            {9, u"Group tune. Transposes all played notes"},
                            {10, u"Determines how the groups pitch changes by input MIDI key"}};
    for (const Entry& e : header) {
        MvUi::Control* c = m.header().controls.at(e.tag);
        ASSERT_NE(c, nullptr) << e.tag;
        EXPECT_EQ(std::u16string(c->tooltip), e.tooltip) << e.tag;
    }
    for (int tag = 0; tag < GroupControlPaneData::kControls; ++tag)
        EXPECT_NE(m.header().controls.at(tag), nullptr) << tag;
    // Tag 2 is an empty slot in the split set, so code that walks the controls by tag has to
    // expect a null there.
    for (int tag : {0, 1, 3, 4, 5, 6, 7}) EXPECT_NE(m.splitData().controls.at(tag), nullptr) << tag;
    EXPECT_EQ(m.splitData().controls.at(2), nullptr);
    ASSERT_EQ(m.splitData().commandButtons.size(), 4u);
    std::vector<int> tags;
    for (auto* b : m.splitData().commandButtons) tags.push_back(b->tag);
    // The buttons are kept in the order they were added, not by tag: 23 comes before 22.
    EXPECT_EQ(tags, (std::vector<int>{23, 22, 24, 25}));
    auto* scale = dynamic_cast<MvUi::OptionMenu*>(m.header().controls.at(10));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->getNumEntries(), 11);
}

TEST(MapperRows, HeaderEditsReachEverySelectedGroupAsOneStep) {
    Mapper m;
    m.e.groups.select(0, true);
    m.e.groups.toggle(1);
    m.e.groups.toggle(2);
    // Counted after the setup, so the check below measures only what the rename adds.
    const std::size_t queued = m.e.undoActions().size();
    auto* name = dynamic_cast<MvUi::TextLabel*>(m.header().controls.at(3));
    ASSERT_NE(name, nullptr);
    // The edit is made through the first row, yet it reaches all three groups because they are
    // selected. The gesture is spelled out since the edit helper sets a number, not a text.
    m.header().setProxy(&m.headerOf(0));
    name->setText(u"Pads");
    m.header().beginEdit(name);
    m.header().valueChanged(name);
    m.header().endEdit(name);
    // Each unique among the program's groups, in index order.
    EXPECT_EQ(m.group(0).name, u"Pads");
    // Group 0 takes "Pads" first. Group 1 then finds it taken and gets "(1)", and group 2 finds
    // both taken and gets "(2)".
    EXPECT_EQ(m.group(1).name, u"Pads (1)");
    EXPECT_EQ(m.group(2).name, u"Pads (2)");
    ASSERT_EQ(m.e.undoActions().size(), queued + 1);
    EXPECT_EQ(m.e.undoActions().back()->kind, std::uint8_t(Edit::GroupRangeParams));
    m.e.undo();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(m.group(i).name, u"G" + std::u16string(1, char16_t(u'0' + i)));
    // Another group's name is taken: the numbered form.
    m.e.groups.select(2, true);
    m.header().setProxy(&m.headerOf(2));
    name->setText(u"G0");
    m.header().beginEdit(name);
    m.header().valueChanged(name);
    m.header().endEdit(name);
    EXPECT_EQ(m.group(2).name, u"G0 (1)");

    // One tune drag over three selected groups, from any row, is one step.
    m.e.groups.select(0, true);
    // This relies on select having replaced the old selection, which was group 2 alone. Had it
    // stayed selected, the second toggle would drop it and the drag would miss it.
    m.e.groups.toggle(1);
    m.e.groups.toggle(2);
    MvUi::Control* tune = m.header().controls.at(9);
    m.header().setProxy(&m.headerOf(2));
    const std::size_t steps = m.e.undoActions().size();
    // One begin and one end enclose three changes, 5, 12 and 20. The groups end at 20, and a
    // single undo goes back to 0 rather than to 12.
    m.header().beginEdit(tune);
    for (int v : {5, 12, 20}) {
        tune->setValue(v);
        m.header().valueChanged(tune);
    }
    m.header().endEdit(tune);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(m.group(i).fine, 20) << i;
    EXPECT_EQ(m.e.undoActions().size(), steps + 1);
    m.e.undo();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(m.group(i).fine, 0) << i;
}

TEST(MapperRows, KeyAndVelocitySettersClampAndTheEditShowsTheValueKept) {
    Mapper m;
    m.e.groups.select(0, true);
    Group& g = m.group(0);
    // Sets the bound for the next edit: a low key of 100 is asked for while the high key is 70.
    // The test asks only that the range stays ordered and that the control shows what was kept,
    // not which key gave way.
    g.setHighKey(70);
    m.edit(m.header(), m.headerOf(0), 4, 100);  // low key above the high key
    EXPECT_LE(g.range.lowKey, g.range.highKey);
    EXPECT_EQ(m.header().controls.at(4)->getValue(), g.range.lowKey);
    m.edit(m.header(), m.headerOf(0), 8, -12);
    EXPECT_EQ(g.coarse, -12);
    // Output 12 is the slot's: shown as "<ch>".
    g.output = 12;
    // The output was written straight to the group, so the row is loaded again to bring the menu
    // up to date.
    m.header().setProxy(&m.headerOf(0));
    OutputMenu& out = *m.header().outputMenu;
    ASSERT_NE(out.getEntryAt(out.getIntValue()), nullptr);
    EXPECT_EQ(out.getEntryAt(out.getIntValue())->title, u"<ch>");
    // Only the title is special: the menu still reports the real output number, 12.
    EXPECT_EQ(out.currentOutput(), 12);
}

TEST(MapperRows, MenusAndValueEditsSetTheirGroupFields) {
    Mapper m;
    m.e.groups.select(1, true);
    // The field readers below capture this reference, so each reads the group when called, after
    // the edit, and not when the table is built.
    const Group& g = m.group(1);
    struct Case {
        int tag;
        double value;
        std::function<int()> field;
    } cases[] = {
        {8, -12, [&] { return g.coarse; }},
        {9, 25, [&] { return g.fine; }},
        {10, 5, [&] { return g.tuning; }},
        {11, 2, [&] { return g.playMode; }},
        {12, 1, [&] { return g.polyMode; }},
        {13, 2, [&] { return g.notePriority; }},
        {14, 3, [&] { return g.chokeGroup; }},
        {16, 4, [&] { return g.interpolation; }},
        {6, 20, [&] { return g.range.lowVelocity; }},
        {7, 100, [&] { return g.range.highVelocity; }},
    };
    // The edits pile up on one group, so the order counts where fields bound each other: low
    // velocity goes to 20 before high velocity goes to 100, and neither crosses the other.
    for (const Case& c : cases) {
        m.edit(m.header(), m.headerOf(1), c.tag, c.value);
        EXPECT_EQ(c.field(), int(c.value)) << c.tag;
        // Loading the row shows the value again.
        m.header().setProxy(&m.headerOf(0));
        // Going to row 0 and back makes the controls load from the group, so the check below sees
        // the stored value and not what the edit left in the control.
        m.header().setProxy(&m.headerOf(1));
        EXPECT_EQ(m.header().controls.at(c.tag)->getValue(), c.value) << c.tag;
    }
    EXPECT_EQ(m.group(0).coarse, 0);  // only the selected group
}

TEST(MapperRows, MuteAndSoloButtonsPerformTheirActions) {
    Mapper m;
    // Nothing happens while no group is selected.
    const std::size_t none = m.e.undoActions().size();
    // Neither the mute button nor a plain value edit has an effect here: the group stays unmuted,
    // its low key stays 0 and no undo step is added.
    m.edit(m.header(), m.headerOf(1), 1, 1);
    m.edit(m.header(), m.headerOf(1), 4, 90);
    EXPECT_EQ(m.group(1).muteValue(), 0);
    EXPECT_EQ(m.group(1).range.lowKey, 0);
    EXPECT_EQ(m.e.undoActions().size(), none);
    m.e.groups.select(1, true);
    m.edit(m.header(), m.headerOf(1), 2, 1);
    EXPECT_TRUE(m.group(1).isSolo());
    // Soloing group 1 mutes the others with the solo bit alone, so the whole value can be
    // compared.
    EXPECT_EQ(m.group(0).muteValue(), MvPlug::Soloable::MutedBySolo);
    EXPECT_EQ(m.e.undoActions().back()->kind, std::uint8_t(Edit::GroupMuteSolo));
    m.edit(m.header(), m.headerOf(2), 1, 1);
    // Group 1 is still soloed, so group 2 may carry the solo bit as well; the mask picks out the
    // user's mute.
    EXPECT_EQ(m.group(2).muteValue() & MvPlug::Soloable::MutedByUser, MvPlug::Soloable::MutedByUser);
    // The first undo takes back the mute of group 2, the second the solo of group 1, which also
    // clears the bits the solo had set on the other groups.
    m.e.undo();
    m.e.undo();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(m.group(i).soloBits, 0) << i;
    // The header shows the row's group.
    m.group(1).setMuted(true);
    m.header().setProxy(&m.headerOf(1));
    EXPECT_EQ(m.header().controls.at(1)->getValue(), 1);
    m.header().setProxy(&m.headerOf(0));
    EXPECT_EQ(m.header().controls.at(1)->getValue(), 0);
}

TEST(MapperRows, SplitRowsEditKeyRootFineAndLoops) {
    Mapper m;
    m.e.groups.select(0, true);
    // Expanding creates the sub-pane with one row per split; the split rows used below do not
    // exist before it.
    m.row(0).setExpanded(true);
    ASSERT_NE(m.row(0).subPane(), nullptr);
    ASSERT_EQ(m.row(0).subPane()->children.size(), 2u);
    Group& g = m.group(0);
    // The first split's key stays; the second is held below the high key.
    m.editSplit(m.splitRow(0, 1), 0, 127);
    EXPECT_LE(g.splits()[1].key, g.range.highKey);
    EXPECT_EQ(m.splitData().controls.at(0)->getValue(), g.splits()[1].key);
    // A root drag from no root at all starts at 60.
    m.hf.platform().buttons = MvUi::kLButton;
    // The left button held down is what makes this a drag. The 20 asked for is not used: with no
    // root of its own, the split begins at 60.
    m.editSplit(m.splitRow(0, 1), 3, 20);
    // Released at once, so the edits that follow are not taken for drags.
    m.hf.platform().buttons = 0;
    EXPECT_EQ(g.splits()[1].root(), 60);
    EXPECT_EQ(m.splitData().controls.at(3)->getValue(), 60);
    EXPECT_TRUE(g.splits()[1].hasOwnRoot());
    m.editSplit(m.splitRow(0, 1), 4, 12);
    EXPECT_EQ(g.splits()[1].fine(), 12);
    // Clearing the override shows the wave's own root and fine again.
    m.editSplit(m.splitRow(0, 1), 5, 0);
    EXPECT_FALSE(g.splits()[1].hasOwnRoot());
    // The wave's root is compared as a signed 8-bit value, so a stored 255 would show as -1.
    EXPECT_EQ(m.splitData().controls.at(3)->getValue(), std::int8_t(m.wave->rootKey));
    // Baking writes the split's own root into its wave.
    m.editSplit(m.splitRow(0, 1), 3, 72);
    EXPECT_TRUE(g.splits()[1].hasOwnRoot());
    // The same control does both jobs: 0 drops the split's own root, 1 moves it into the wave.
    // Afterwards the split has no override and the wave holds the 72, which every split using that
    // wave now shares.
    m.editSplit(m.splitRow(0, 1), 5, 1);
    EXPECT_FALSE(g.splits()[1].hasOwnRoot());
    EXPECT_EQ(m.wave->rootKey, 72);
    // Loop entries are one above the loop index (0: none).
    SplitViewData& d = m.splitData();
    d.setProxy(&m.splitRow(0, 1));
    for (int tag : {6, 7}) {
        // With the value 1 both boxes pick loop 0, the first one. The field is written directly,
        // so the edit helper, which goes through setValue, cannot be used here.
        MvUi::Control* c = d.controls.at(tag);
        c->value = 1;  // the box lists no loops while the pane is not shown
        d.beginEdit(c);
        d.valueChanged(c);
        d.endEdit(c);
    }
    EXPECT_EQ(g.splits()[1].sustainLoop, 0);
    EXPECT_EQ(g.splits()[1].releaseLoop, 0);
    // The wave box lists the bank's waves, then its matrices.
    auto* box = dynamic_cast<MvUi::ComboBox*>(m.splitData().controls.at(1));
    ASSERT_NE(box, nullptr);
    // Only the total is checked here, so the order of the two kinds does not matter.
    EXPECT_EQ(m.splitData().numItems(*box), int(m.z.waves().size() + m.z.waveMatrices().size()));
}

TEST(MapperRows, AnotherGroupsSplitEventRebuildsNothing) {
    Mapper m;
    m.row(0).setExpanded(true);
    MvUi::View* first = &m.splitRow(0, 0);
    {
        // The event names its sender by the address of the group's split list. Rows compare that
        // address with their own group's, so group 1's event must leave the rows of group 0
        // standing.
        const Event ev{std::uint8_t(Edit::SplitList), 0, &m.group(1).splits()};
        m.e.notify(ev);
    }
    EXPECT_EQ(&m.splitRow(0, 0), first);
    {
        const Event ev{std::uint8_t(Edit::SplitList), 0, &m.group(0).splits()};
        m.e.notify(ev);
    }
    EXPECT_NE(m.row(0).subPane(), nullptr);
    // The rows may be new objects after the group's own event, so only their presence and number
    // are checked.
    EXPECT_EQ(m.row(0).subPane()->children.size(), 2u);
    // A group-list event rebuilds the rows, keeping those of the groups that stay.
    GroupView* kept = &m.row(0);
    {
        const Event ev{std::uint8_t(Edit::GroupList), 0, nullptr};
        m.e.notify(ev);
    }
    // The same address means the row object was reused, so its expanded state and anything
    // pointing at it survive a list change.
    EXPECT_EQ(&m.row(0), kept);
}

TEST(MapperRows, ControlsCarryTheirSkinIds) {
    Mapper m;
    // A missing view or an id without a name gives an empty string, so a control that lacks its id
    // fails the comparison instead of crashing the test.
    auto id = [](const MvUi::View* v) {
        const char* n = v ? MvUi::StyleNames::name(MvUi::StyleNames::kIds, v->id) : nullptr;
        return std::string(n ? n : "");
    };
    const std::pair<int, const char*> header[] = {
        {0, "group-expand"},        {1, "group-mute"},       {2, "group-solo"},      {3, "group-name"},
        {4, "group-low-key"},       {5, "group-high-key"},   {6, "group-low-vel"},   {7, "group-high-vel"},
        {8, "group-shift"},         {9, "group-tune"},       {10, "group-keyscale"}, {11, "group-trigger"},
        {12, "group-mode"},         {13, "group-note-prio"}, {14, "group-choke"},    {15, "group-output"},
        {16, "group-interpolation"}};
    for (auto [tag, name] : header) EXPECT_EQ(id(m.header().controls.at(tag)), name) << tag;
    const std::pair<int, const char*> split[] = {{0, "split-key"},           {1, "split-wave"},
                                                 {3, "split-wave-root"},     {4, "split-wave-fine"},
                                                 {5, "split-root-override"}, {6, "split-sustain-loop"},
                                                 {7, "split-release-loop"}};
    for (auto [tag, name] : split) EXPECT_EQ(id(m.splitData().controls.at(tag)), name) << tag;
    const char* buttons[] = {"split-delete", "split-duplicate", "split-goto-wave", "split-goto-matrix"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(id(m.splitData().commandButtons[i]), buttons[i]);
    // From "Mode" on, the controls follow the editor's larger sizes; the
    // test editor has none, so they show.
    EXPECT_TRUE(m.header().controls.at(16)->isVisible());
}

TEST(MapperRows, WaveBoxListsMatricesThenWavesAndLoopsFromNone) {
    Mapper m;
    auto matrix = MvLib::makeRef<WaveMatrix>();
    matrix->name = u"Mx";
    // Never added to the bank; the local reference keeps it alive for the last check.
    auto gone = EngineTest::sineWave(220, 64, 44100, 255);
    gone->name = u"Gone";
    {
        Zelvic::Lock lock(m.z);
        m.z.addWaveMatrix(matrix.get());
    }
    m.wave->loops.emplace_back("Sus", 0, 32, MvPlug::Loop::Forward);
    m.e.groups.select(0, true);
    m.row(0).setExpanded(true);
    SplitViewData& d = m.splitData();
    auto* box = dynamic_cast<MvUi::ComboBox*>(d.controls.at(1));
    auto* loops = dynamic_cast<MvUi::ComboBox*>(d.controls.at(6));
    ASSERT_TRUE(box && loops);
    d.setProxy(&m.splitRow(0, 1));
    // Matrices take entries 0 to matrices - 1 and waves follow, so wave i is entry matrices + i.
    // With one matrix and one wave, the matrix is entry 0 and the wave entry 1.
    const int matrices = int(m.z.waveMatrices().size());
    const int waves = int(m.z.waves().size());
    EXPECT_EQ(d.numItems(*box), matrices + waves);
    EXPECT_EQ(d.getItemText(matrices - 1, *box), u"Mx");
    int own = -1;
    for (int i = 0; i < waves; ++i)
        if (m.z.waves()[std::size_t(i)].get() == m.wave.get()) own = matrices + i;
    // Stops here if the wave is not in the bank, as -1 would be no valid entry for the checks
    // below.
    ASSERT_GE(own, 0);
    EXPECT_EQ(d.getItemText(own, *box), m.wave->name);
    EXPECT_EQ(box->getValue(), own);
    EXPECT_EQ(d.getItemText(0, *loops), u"<no>");
    EXPECT_EQ(d.getItemText(1, *loops), u"Sus");
    // The wave has one loop, so entry 5 is past the end and reads as no loop.
    EXPECT_EQ(d.getItemText(5, *loops), u"<no>");

    Group& g = m.group(0);
    // Choosing a matrix entry plays the matrix, a wave entry the wave.
    m.editSplit(m.splitRow(0, 1), 1, matrices - 1);
    EXPECT_EQ(g.splits()[1].kind(), Split::KindMatrix);
    EXPECT_EQ(&g.splits()[1].waveMatrix(), matrix.get());
    EXPECT_EQ(g.splits()[1].sustainLoop, -1);
    m.editSplit(m.splitRow(0, 1), 1, own);
    EXPECT_EQ(&g.splits()[1].wave(), m.wave.get());
    // "<no>" is loop -1, and so is a box with no entry chosen.
    for (double v : {0.0, -1.0}) {
        // Starts from a real loop, so a -1 afterwards can only come from the edit.
        g.splits()[1].sustainLoop = 0;
        d.setProxy(&m.splitRow(0, 1));
        MvUi::Control* c = d.controls.at(6);
        // Entry 0 gives loop 0 - 1 = -1. An empty choice of -1 must also end at -1, not at -2.
        c->value = v;  // the box lists no loops while the pane is not shown
        d.beginEdit(c);
        d.valueChanged(c);
        d.endEdit(c);
        EXPECT_EQ(g.splits()[1].sustainLoop, -1) << v;
    }

    // A wave that is not in the bank shows its name, with no entry chosen.
    g.splits()[0].setWave(*gone);
    d.setProxy(&m.splitRow(0, 0));
    // The box has no entry for this wave, so the name comes from the split's wave itself and not
    // from the list.
    EXPECT_EQ(box->getValue(), -1);
    EXPECT_EQ(box->getText(), u"Gone");
}
