// The keyboard mapper pane on a headless frame: its controls and their
// enabling, the program box's list and renames, the program's bounds as
// undo steps, the saved view state, the keys and the drag modifiers.
#include <gtest/gtest.h>

#include "mvlib/Text.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/Switcher.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/ProxyControls.h"
#include "zelvic/ui/panes/mapper/GroupExtraControls.h"
#include "zelvic/ui/panes/mapper/KeyboardMapperPane.h"
#include "zelvic/ui/panes/mapper/SwitchingEditor.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using Pane = KeyboardMapperPane;

namespace {

// Turns UTF-16 text into a std::string, so that a program's file path can be searched with
// std::string::find.
std::string u8(std::u16string_view s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

// One user gesture on a control: begin, value, end.
void gesture(MvUi::ControlListener& listener, MvUi::Control& control, double v) {
    // The listener receives only the control and no number, so the value has to be in the control
    // before valueChanged is called.
    control.setValue(v);
    listener.beginEdit(&control);
    listener.valueChanged(&control);
    listener.endEdit(&control);
}

// A pane attached to a headless frame, over an engine that holds the current program with its
// groups and a second program, "Q", for name clashes. Tests drive the pane through its listener
// and delegate methods and then read the model or the undo position.
struct MapperPane {
    explicit MapperPane(int groups = 2) : z(*plugin), current(z, ui, groups) {
        other = MvLib::makeRef<Program>(u"Q");
        {
            // The program list is changed under the engine's lock. The block ends the lock before
            // the pane is built.
            Zelvic::Lock lock(z);
            z.addProgram(other.get());
        }
        ui.setFrameProperty(&*hf);
        pane = MvLib::makeRef<Pane>(ui);
        hf->addView(pane.get());
    }
    // Runs before the members are destroyed: the timer is stopped and the views leave the frame
    // while the ui and the engine they refer to still exist.
    ~MapperPane() {
        ui.dragTimer().stop();
        hf->removeAll();
    }
    // Takes a tag the pane has, 0 to 12. The expectation only puts the tag into the report and
    // does not end the call.
    MvUi::Control& c(int tag) {
        MvUi::Control* control = pane->control(tag);
        EXPECT_NE(control, nullptr) << tag;
        return *control;
    }
    void move(int tag, double v) { gesture(*pane, c(tag), v); }
    void rename(int index, const std::u16string& text) {
        // Goes the way the program box does, through the pane's setItemText, so the index is one
        // into the box's list and not a program number.
        pane->setItemText(index, text, *pane->programBox());
    }
    // Looks up the style name registered for the view's id. A view without one gives an empty
    // string, which still compares cleanly with an expected name.
    static std::string id(const MvUi::View& v) {
        const char* n = MvUi::StyleNames::name(MvUi::StyleNames::kIds, v.id);
        return n ? n : "";
    }
    // The position in the undo history. A test takes it before an action and expects one more
    // after it, or the same number if nothing was recorded.
    std::size_t steps() const { return ui.cursor(); }
    // Finds a program by identity, not by name, because renames change the names. Gives -1 if the
    // engine does not hold it.
    int indexOf(const Program* p) {
        const auto& list = z.programs();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == p) return int(i);
        return -1;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. z refers to the plugin, ui is built on z, current uses both, and the reference to
    // the pane is dropped before the ui goes.
    EngineTest::Plugin plugin;
    MvUiTest::HeadlessFrame hf{900, 500};
    Zelvic& z;
    PluginUi ui{z};
    UiTest::CurrentProgram current;
    MvLib::SharedRef<Program> other;
    MvLib::SharedRef<Pane> pane;
};

TEST(KeyboardMapperPane, ControlsCarryTheirSkinIdsAndTheViewItsTag) {
    MapperPane f;
    const char* ids[] = {"map-force-fixed",  "map-velocity",           "map-high-to-low",
                         "map-autoremap",    "keymapper-program-slot", "keymapper-program",
                         "program-low-key",  "program-high-key",       "program-low-vel",
                         "program-high-vel", "program-interpolation",  "key-switch-button",
                         "grid-on-off"};
    // Fatal on purpose: with another count, the loop below would ask for tags or names that do not
    // exist. The names stand in tag order, so ids[t] belongs to tag t.
    ASSERT_EQ(f.pane->controlCount(), 13u);
    for (int t = 0; t < 13; ++t) EXPECT_EQ(f.id(f.c(t)), std::string(ids[t])) << t;
    // The same tag is the key under which the pane's view state is saved and found.
    EXPECT_EQ(f.pane->tag, int(MvPlug::fourCC("KMPE")));
    EXPECT_EQ(f.id(*f.pane), std::string("keymap-editor"));
    EXPECT_EQ(f.id(*f.pane->groupMenu()), std::string("group-menu"));
    EXPECT_FALSE(f.pane->switchingEditor()->isVisible());
}

TEST(KeyboardMapperPane, NoneProgramLeavesOnlyTheSlotAndProgramBoxes) {
    MapperPane f;
    for (int t = 0; t < 13; ++t) EXPECT_TRUE(f.c(t).isEnabled()) << t;
    // Written straight into the model, which sends no event, so update() has to fetch it into the
    // control.
    f.current.program->range.lowKey = 40;
    f.pane->update();
    EXPECT_EQ(f.c(Pane::kLowKey).getValue(), 40);
    {
        Zelvic::Lock lock(f.z);
        f.current.slot->setProgram(&Program::none());
    }
    // The slot is selected again after its program was replaced, and the program selection is
    // emptied, so that the ui no longer holds the old program as current.
    f.ui.slots.select(0, true);
    f.ui.programs.clear();
    f.pane->update();
    for (int t = 0; t < 13; ++t) EXPECT_EQ(f.c(t).isEnabled(), t == Pane::kSlot || t == Pane::kProgram) << t;
    // With no program the bounds are disabled but not refreshed: the low key still shows the last
    // program's 40.
    EXPECT_EQ(f.c(Pane::kLowKey).getValue(), 40);

    f.ui.slots.clear();
    f.pane->update();
    // "No slot" is a shared sentinel object and not null, hence the comparison by address.
    ASSERT_EQ(f.ui.currentSlot, &ProgramSlot::none());
    for (int t = 0; t < 13; ++t) EXPECT_FALSE(f.c(t).isEnabled()) << t;
}

TEST(KeyboardMapperPane, ProgramBoxListsNamesAndNumbersThemByTheSetting) {
    MapperPane f;
    MvUi::ComboBox& box = *f.pane->programBox();
    ASSERT_EQ(f.pane->numItems(box), int(f.z.programs().size()));
    EXPECT_EQ(f.pane->getItemText(f.indexOf(f.other.get()), box), u"Q");
    EXPECT_EQ(f.pane->getItemText(7, box), Program::none().name);
    EXPECT_EQ(box.digits, 0);
    f.z.settings().showProgramNumbers = true;
    // The setting is a plain field, so the event is what makes the pane read it again. The box
    // then goes from 0 digits to 3.
    f.ui.notify(Event{SettingChangedKind, 34, nullptr});
    EXPECT_EQ(box.digits, 3);
    // Program numbers count from zero and are padded to the box's three digits, so index 0 reads
    // "000".
    EXPECT_EQ(box.numberTitle(u"P", 0), u"000 P");
    auto* slot = dynamic_cast<MvUi::ComboBox*>(&f.c(Pane::kSlot));
    ASSERT_NE(slot, nullptr);
    // Slots, unlike programs, are shown counting from one: index 0 reads "01".
    EXPECT_EQ(f.pane->getItemText(0, *slot), u"01");
}

TEST(KeyboardMapperPane, RenameIsUniqueOneStepAndRefusesNoName) {
    MapperPane f;
    const std::size_t before = f.steps();
    const int p = f.indexOf(f.current.program.get());
    // The program is already called P, so this must not leave an undo step.
    f.rename(p, u"P");
    EXPECT_EQ(f.steps(), before);
    // The other program holds this name, so the rename succeeds with a number added: "Q" becomes
    // "Q (1)".
    f.rename(p, u"Q");
    EXPECT_EQ(f.current.program->name, u"Q (1)");
    EXPECT_EQ(f.steps(), before + 1);
    // The file path follows the name that was finally given, number included.
    EXPECT_NE(u8(f.current.program->fileInfo.path).find("Q (1)"), std::string::npos);
    // The name becomes part of a file path, where an empty name, "." and ".." cannot name a file.
    // The old name stays and no step is recorded.
    for (const char16_t* bad : {u"", u".", u".."}) {
        f.rename(p, bad);
        EXPECT_EQ(f.current.program->name, u"Q (1)");
    }
    EXPECT_EQ(f.steps(), before + 1);
    f.ui.undo();
    EXPECT_EQ(f.current.program->name, u"P");
}

TEST(KeyboardMapperPane, BoundsAndInterpolationAreOneStepEach) {
    MapperPane f;
    // Pairs a control's tag with the program field it must write. The readers convert to int so
    // that one function type fits them all.
    const struct {
        int tag;
        int value;
        std::function<int(const Program&)> read;
    } cases[] = {
        {Pane::kLowKey, 36, [](const Program& p) { return int(p.range.lowKey); }},
        {Pane::kHighKey, 96, [](const Program& p) { return int(p.range.highKey); }},
        {Pane::kLowVelocity, 10, [](const Program& p) { return int(p.range.lowVelocity); }},
        {Pane::kHighVelocity, 100, [](const Program& p) { return int(p.range.highVelocity); }},
        {Pane::kInterpolation, 2, [](const Program& p) { return int(p.interpolation); }},
    };
    for (const auto& k : cases) {
        // Read afresh in each round. As each round ends with an undo, the next one starts from the
        // untouched program.
        const int old = k.read(*f.current.program);
        const std::size_t before = f.steps();
        f.move(k.tag, k.value);
        EXPECT_EQ(k.read(*f.current.program), k.value) << k.tag;
        EXPECT_EQ(f.steps(), before + 1) << k.tag;
        f.ui.undo();
        EXPECT_EQ(k.read(*f.current.program), old) << k.tag;
    }
}

TEST(KeyboardMapperPane, ViewStateRestoresTogglesAndUpdatePutsFlagsBack) {
    MapperPane f;
    f.move(Pane::kVelocityLayers, 1);
    f.move(Pane::kGrid, 1);
    MvUi::ViewState saved;
    f.pane->saveState(saved);
    const int* first = nullptr;
    const int* end = nullptr;
    ASSERT_TRUE(saved.find(f.pane->tag, first, end));
    ASSERT_EQ(end - first, 6);
    // Positions 0 to 2 are the toggles with those tags, 3 is the switching editor's visibility, 4
    // the grid and 5 the remapping after a drop. The two moves above account for the ones at
    // positions 1 and 4.
    EXPECT_EQ(std::vector<int>(first, end), (std::vector<int>{0, 1, 0, 0, 1, 1}));

    MvUi::ViewState three;
    // allocate returns room for that many ints under the tag, to be filled in before the state is
    // restored.
    int* v = three.allocate(f.pane->tag, 3);
    v[0] = 1, v[1] = 0, v[2] = 1;
    f.pane->restoreState(three);
    EXPECT_EQ(f.c(0).getValue(), 1);
    EXPECT_EQ(f.c(1).getValue(), 0);
    EXPECT_EQ(f.c(2).getValue(), 1);
    // A state of three values reaches only the first three toggles, so the grid stays on. The
    // velocity flag also stays true although its control now shows 0.
    EXPECT_EQ(f.c(Pane::kGrid).getValue(), 1);
    EXPECT_TRUE(f.pane->velocityLayers());
    // update() writes the remembered flags back over the controls: tag 0 returns from 1 to 0 and
    // tag 1 from 0 to 1, while tag 2 keeps the restored 1.
    f.pane->update();
    EXPECT_EQ(f.c(0).getValue(), 0);
    EXPECT_EQ(f.c(1).getValue(), 1);
    EXPECT_EQ(f.c(2).getValue(), 1);

    MvUi::ViewState six;
    v = six.allocate(f.pane->tag, 6);
    // Gives {0, 0, 0, 1, 0, 1}: switching editor shown, grid off, remapping on.
    for (int i = 0; i < 6; ++i) v[i] = i >= 3 ? (i == 4 ? 0 : 1) : 0;
    f.pane->restoreState(six);
    EXPECT_TRUE(f.pane->switchingEditor()->isVisible());
    EXPECT_FALSE(f.pane->showGrid());
    // Restoring the grid also writes the setting, not just the control.
    EXPECT_FALSE(f.z.settings().showKeymapperGrid);
    EXPECT_TRUE(f.pane->remapAfterDrop());

    MvUi::ViewState two;
    // Two values are too few and are ignored as a whole: tag 0 keeps its 0 although the state
    // holds 1.
    v = two.allocate(f.pane->tag, 2);
    v[0] = v[1] = 1;
    f.pane->restoreState(two);
    EXPECT_EQ(f.c(0).getValue(), 0);
}

TEST(KeyboardMapperPane, KeysAndDragModifiers) {
    MapperPane f;
    MvUi::KeyCode ctrlA;
    ctrlA.character = 65;
    // 8 is the Ctrl modifier. Together with character 65, "A", it selects all groups, two in this
    // fixture.
    ctrlA.modifiers = 8;
    EXPECT_EQ(f.pane->onKeyDown(ctrlA), 1);
    EXPECT_EQ(f.ui.groups.indices.size(), 2u);
    MvUi::KeyCode other;
    other.character = 66;
    // -1 means the key was not used, 1 that it was.
    EXPECT_EQ(f.pane->onKeyDown(other), -1);
    MvUi::KeyCode del;
    del.virtualKey = MvUi::kVKeyDelete;
    EXPECT_EQ(f.pane->onKeyDown(del), 1);
    EXPECT_TRUE(f.current.program->groups().empty());
    f.ui.groups.clear();
    // With no groups left, the shortcut still counts as handled and the selection stays empty.
    EXPECT_EQ(f.pane->onKeyDown(ctrlA), 1);
    EXPECT_TRUE(f.ui.groups.indices.empty());

    // Alt inverts the setting, not the toggle's remembered flag.
    f.move(Pane::kForceFixed, 1);
    // The toggle is now 1 and the setting false, so the two can be told apart: inverting the
    // setting gives 1, inverting the toggle would give 0.
    f.z.settings().forceFixedKeyMapping = false;
    f.pane->applyDragModifiers(2 | 8);
    EXPECT_EQ(f.c(Pane::kForceFixed).getValue(), 1);
    EXPECT_EQ(f.c(Pane::kVelocityLayers).getValue(), 1);
    // Ctrl changes only what the velocity control shows; the remembered flag stays off, which is
    // what lets syncToggles restore the control.
    EXPECT_FALSE(f.pane->velocityLayers());
    f.move(Pane::kForceFixed, 0);
    // Alt alone, with the toggle now at 0: the result is again 1, as it comes from the setting.
    f.pane->applyDragModifiers(2);
    EXPECT_EQ(f.c(Pane::kForceFixed).getValue(), 1);
    f.pane->syncToggles();
    EXPECT_EQ(f.c(Pane::kForceFixed).getValue(), 0);
    EXPECT_EQ(f.c(Pane::kVelocityLayers).getValue(), 0);
}

TEST(KeyboardMapperPane, SmallestSizeHidesTheExtraRowAndGivesTheRowsTheirControls) {
    MapperPane f;
    EXPECT_TRUE(f.pane->extraControls()->isVisible());
    f.ui.largeLayout = true;
    // Setting the field changes nothing visible by itself; the event makes the pane lay itself
    // out. With the field true the extra row hides and control 12 of the group rows' header shows
    // instead, and false swaps them back.
    f.ui.notify(Event{kEventLayoutChanged, 0, nullptr});
    EXPECT_FALSE(f.pane->extraControls()->isVisible());
    EXPECT_TRUE(f.pane->groupPane()->context.header->controls.at(12)->isVisible());
    f.ui.largeLayout = false;
    f.ui.notify(Event{kEventLayoutChanged, 0, nullptr});
    EXPECT_TRUE(f.pane->extraControls()->isVisible());
    EXPECT_FALSE(f.pane->groupPane()->context.header->controls.at(12)->isVisible());
}

// ---- The play settings' row ---------------------------------------------------------

struct ExtraRow : MapperPane {
    // Three groups, so that a choice reaching only the current or the first group is noticed. The
    // base has built the pane by the time its row is fetched.
    ExtraRow() : MapperPane(3) {
        row = dynamic_cast<KeyboardMapper::GroupExtraControls*>(pane->extraControls());
        EXPECT_NE(row, nullptr);
    }
    // The row hands out plain controls; the tests need the menu type to choose entries as a user
    // would.
    MvUi::OptionMenu& menu(int tag) {
        auto* m = dynamic_cast<MvUi::OptionMenu*>(row->control(tag));
        EXPECT_NE(m, nullptr) << tag;
        return *m;
    }
    KeyboardMapper::GroupExtraControls* row = nullptr;
};

TEST(GroupExtraControls, OneChoiceSetsEverySelectedGroupInOneStep) {
    ExtraRow f;
    // Nothing is selected yet, and the row's controls depend on a selection.
    for (int t = 0; t < 7; ++t) EXPECT_FALSE(f.row->control(t)->isEnabled()) << t;
    f.ui.groups.selectAll();
    for (int t = 0; t < 7; ++t) EXPECT_TRUE(f.row->control(t)->isEnabled()) << t;
    const std::size_t before = f.steps();
    f.menu(2).chooseAt(2);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(f.current.group(i).polyMode, 2) << i;
    EXPECT_EQ(f.steps(), before + 1);
    f.ui.undo();
    // The expected value comes from a fresh Group, so the test does not depend on what the default
    // is.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(f.current.group(i).polyMode, Group().polyMode) << i;

    // Each tag writes its own field (the undo may have left another selection).
    f.ui.groups.selectAll();
    // Tag 2 was covered above and tag 5, the output menu, has its own test. For these five menus
    // the stored value equals the index of the entry.
    const struct {
        int tag, index;
        std::function<int(const Group&)> read;
        int want;
    } cases[] = {
        {0, 5, [](const Group& g) { return int(g.tuning); }, 5},
        {1, 3, [](const Group& g) { return int(g.playMode); }, 3},
        {3, 2, [](const Group& g) { return int(g.notePriority); }, 2},
        {4, 8, [](const Group& g) { return int(g.chokeGroup); }, 8},
        {6, 4, [](const Group& g) { return int(g.interpolation); }, 4},
    };
    for (const auto& k : cases) {
        f.menu(k.tag).chooseAt(k.index);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(k.read(f.current.group(i)), k.want) << k.tag;
    }
    // The row shows the current group again after another selection.
    f.ui.groups.select(1, true);
    EXPECT_EQ(f.row->control(0)->getValue(), 5);
}

TEST(GroupExtraControls, OutputMenuOffersTheSlotEntryOnceAndItStores12) {
    ExtraRow f;
    MvUi::OptionMenu& out = f.menu(5);
    int channelEntries = 0;
    // The comparison adds 1 for a match and 0 otherwise, so a second "<ch>" entry would show as 2.
    for (int i = 0; i < out.getNumEntries(); ++i) channelEntries += out.getEntryAt(i)->title == u"<ch>";
    EXPECT_EQ(channelEntries, 1);
    f.ui.groups.selectAll();
    for (std::size_t i = 0; i < 3; ++i) f.current.group(i).output = 0;
    // The outputs were written directly into the groups, so the menu has to be told to read them
    // again.
    f.row->update();
    ASSERT_NE(out.getCurrentEntry(), nullptr);
    EXPECT_EQ(out.getCurrentEntry()->tag, 0);
    // Chosen by tag because this entry's tag, its position and the stored value are separate
    // things: the tag is NoIndex, the groups receive 12.
    out.chooseByTag(OutputBus::NoIndex);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(f.current.group(i).output, 12) << i;
}

// ---- The switching editor ----------------------------------------------------------

struct Switching : MapperPane {
    Switching() : MapperPane(3) {
        editor = dynamic_cast<KeyboardMapper::SwitchingEditor*>(pane->switchingEditor());
        EXPECT_NE(editor, nullptr);
    }
    MvUi::Control& s(int tag) { return *editor->control(tag); }
    // The switching editor, not the pane, is the listener of these controls.
    void press(int tag, double v) { gesture(*editor, s(tag), v); }
    KeyboardMapper::SwitchingEditor* editor = nullptr;
};

TEST(SwitchingEditor, EnableCreatesMissingSwitchersAsTheirOwnSteps) {
    Switching f;
    auto existing = MvLib::makeRef<Switcher>();
    existing->enabled = false;
    f.current.group(1).setSwitcher(existing.get());
    f.ui.groups.selectAll();
    // Makes group 1 current and keeps the others selected. The controls show the current group,
    // whose switcher is disabled, hence the 0 below.
    f.ui.groups.select(1, false);
    EXPECT_EQ(f.s(0).getValue(), 0);
    EXPECT_FALSE(f.s(4).isEnabled());
    // A count unlike a fresh one, so that the undo can be seen to restore it: creation takes it
    // from 7 to 8.
    f.current.group(0).setModCount(7);
    const std::size_t before = f.steps();
    f.press(0, 1);
    // Both creations land in the gesture's edit group: one step.
    EXPECT_EQ(f.steps(), before + 1);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_NE(f.current.group(i).switcher(), nullptr) << i;
        EXPECT_TRUE(f.current.group(i).switcher()->enabled) << i;
    }
    // A group that already has a switcher keeps that object and only has it enabled.
    EXPECT_EQ(f.current.group(1).switcher(), existing.get());
    EXPECT_EQ(f.s(0).getValue(), 1);
    EXPECT_TRUE(f.s(4).isEnabled());

    // Undo back to group 0's creation: its switcher and count go back.
    Switcher* made = f.current.group(0).switcher();
    f.ui.undo();
    EXPECT_EQ(f.current.group(0).switcher(), nullptr);
    EXPECT_EQ(f.current.group(0).modCount(), 7);
    f.ui.redo();
    // Compared by address: redo must bring back the same switcher, not an equal new one.
    EXPECT_EQ(f.current.group(0).switcher(), made);
    EXPECT_EQ(f.current.group(0).modCount(), 8);

    // Remove takes it away as a step; a released toggle does nothing.
    f.ui.groups.select(0, true);
    f.press(1, 0);
    EXPECT_NE(f.current.group(0).switcher(), nullptr);
    f.press(1, 1);
    EXPECT_EQ(f.current.group(0).switcher(), nullptr);
    f.ui.undo();
    EXPECT_EQ(f.current.group(0).switcher(), made);
}

TEST(SwitchingEditor, FieldsSkipGroupsWithoutSwitcherAndSourceCodesShift) {
    Switching f;
    f.ui.groups.select(0, true);
    f.press(0, 1);
    f.ui.groups.selectAll();
    // Group 0 becomes current while groups 1 and 2, which have no switcher, stay selected. Edits
    // must pass over them and not create one.
    f.ui.groups.select(0, false);
    ASSERT_EQ(f.current.group(1).switcher(), nullptr);
    // Control values and stored sources differ in the upper part of the list: 24 is stored as 21,
    // while 7 is stored as 7. update() applies the reverse, so a stored 21 shows as 24.
    f.press(2, 24);
    EXPECT_EQ(f.current.group(0).switcher()->source, 21);
    f.press(2, 7);
    EXPECT_EQ(f.current.group(0).switcher()->source, 7);
    f.current.group(0).switcher()->source = 21;
    f.editor->update();
    EXPECT_EQ(f.s(2).getValue(), 24);
    EXPECT_EQ(f.current.group(1).switcher(), nullptr);

    f.press(10, 4);
    f.press(11, 2);
    f.press(8, 90.5);
    f.press(12, 36);
    const Switcher& sw = *f.current.group(0).switcher();
    EXPECT_EQ(sw.seqLength, 4);
    EXPECT_EQ(sw.seqPos, 2);
    EXPECT_FLOAT_EQ(sw.bpmLo, 90.5f);
    EXPECT_EQ(sw.keyLo, 36);

    // Key fields: -1 shows as no text; a text that is no note name is refused.
    auto* key = dynamic_cast<MvUi::SlidingTextEdit*>(&f.s(13));
    ASSERT_NE(key, nullptr);
    f.editor->update();
    EXPECT_EQ(key->getValue(), -1);
    // Starts with a letter so that the formatter is seen to clear the text and not just leave it
    // empty.
    std::u16string text = u"x";
    ASSERT_TRUE(key->valueFormatter);
    EXPECT_TRUE(key->valueFormatter(-1, text));
    EXPECT_EQ(text, u"");
    ASSERT_TRUE(key->valueParser);
    // Starts at 40 to show what the parser writes: empty text sets -1, the value for no key,
    // whereas refused text returns false and leaves the 40 alone.
    double parsed = 40;
    EXPECT_TRUE(key->valueParser(u"", parsed));
    EXPECT_EQ(parsed, -1);
    parsed = 40;
    EXPECT_FALSE(key->valueParser(u"nonsense", parsed));
    EXPECT_EQ(parsed, 40);
}

}  // namespace
