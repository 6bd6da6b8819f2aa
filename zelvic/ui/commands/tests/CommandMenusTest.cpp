// The command menus' trees and enabling, the control dispatcher and the
// window's keyboard shortcuts.
#include <gtest/gtest.h>

#include <string>

#include "mvlib/Text.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/Knob.h"
#include "mvui/dialogs/MessageBox.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/FramePlatform.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/CommandMenus.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

std::string u8(std::u16string_view s) {
    std::string out;
    MvLib::toUtf8(out, s);
    return out;
}

// "title tag" per entry, "-" for separators, sub-menus in brackets.
std::string dump(const MvUi::OptionMenu& m) {
    // The recursion starts with its own empty string, so "; " also joins the entries inside the
    // brackets and never leads a list. The separator test comes first and the sub-menu test
    // second; the tag of an entry that opens a sub-menu is therefore left out.
    std::string s;
    for (const auto& e : m.entries) {
        if (!s.empty()) s += "; ";
        if (e->isSeparator())
            s += "-";
        else if (e->subMenu)
            s += u8(e->title) + " [" + dump(*e->subMenu) + "]";
        else
            s += u8(e->title) + " " + std::to_string(e->tag);
    }
    return s;
}

// The enabled command tags of a menu, in display order.
std::string enabled(const MvUi::OptionMenu& m) {
    std::string s;
    for (const auto& e : m.entries) {
        if (e->isSeparator()) continue;
        // A sub-menu counts by its contents: its own enabled flag isn't read, and its name is left
        // out when nothing inside is enabled. "Sort[9 10]" therefore means that both sort commands
        // are on, while a menu whose Swap entries are both off shows no "Swap" at all.
        if (e->subMenu) {
            const std::string inner = enabled(*e->subMenu);
            if (!inner.empty()) s += (s.empty() ? "" : " ") + u8(e->title) + "[" + inner + "]";
        } else if (e->isEnabled()) {
            s += (s.empty() ? "" : " ") + std::to_string(e->tag);
        }
    }
    return s;
}

bool on(const MvUi::OptionMenu& m, int32_t tag) {
    // A tag that the menu doesn't have reads as disabled, because commandEntry() then gives null.
    // TheFiveTreesInDisplayOrder pins the tags that the other tests rely on.
    const MvUi::MenuItem* e = commandEntry(m, tag);
    return e && e->isEnabled();
}

MvUi::FramePlatform* headlessPart() {
    return new MvUiTest::HeadlessPlatform;
}

// Holds a plug-in with an empty bank and an editor over it, with no window open. Tests that need
// items call fill(), and those that need views call ui.open().
struct Menus : ::testing::Test {
    Menus() {
        MvUi::setFramePlatformFactory(&headlessPart);
        // Must come before newBank(): with automatic items off the bank starts empty, which
        // AnEmptyBankLeavesOnlyTheLoadsAndNewItems asserts first.
        plugin->settings().autoCreateSoundItems = false;
        plugin->newBank();
    }
    ~Menus() override {
        // The settings are the test program's, shared by its plug-ins.
        plugin->settings().autoCreateSoundItems = autoCreate;
        // PreviewVolumeSetsTheSamplersPercentAndTheAuditionGroup writes this setting, so it would
        // otherwise carry over into the next test.
        plugin->settings().previewVolume = previewVolume;
        // Members are destroyed after this body, so ui goes away with the factory already reset.
        // The tests that open a window close it themselves before they end.
        MvUi::setFramePlatformFactory(nullptr);
    }

    // A performance, slot, program with one group and split, a wave with a
    // loop, and a 2 x 2 matrix, all selected.
    void fill() {
        wave = EngineTest::sineWave(440, 1000);
        wave->loops.push_back(MvPlug::Loop{});
        wave->loops.back().start = 100;
        wave->loops.back().end = 200;
        // The range now covers the whole wave, which keeps "Cut region" (21) off until a test
        // narrows it.
        wave->end = wave->frames();
        bound = EngineTest::install(*plugin, *wave);
        matrix = MvLib::makeRef<WaveMatrix>(u"M");
        matrix->setColumnCount(2);
        matrix->setRowCount(2);
        matrix->cell(0, 0).setWave(*wave);
        {
            // The lock covers just the change to the bank's list. It's gone before the selections
            // below, since those call their listeners, and listeners are to run with the engine
            // mutex free.
            Zelvic::Lock lock(*plugin);
            plugin->addWaveMatrix(matrix.get());
        }
        // Outer items go first: slot 0, group 0 and split 0 are plain indices, which mean
        // something only within the performance, program and group selected before them.
        ui.performances.selectItem(bound.performance.get(), true);
        ui.slots.select(0, true);
        ui.programs.selectItem(bound.program.get(), true);
        ui.groups.select(0, true);
        ui.splits.select(0, true);
        ui.waves.selectItem(wave.get(), true);
        ui.loops.select(0, true);
        ui.matrices.selectItem(matrix.get(), true);
        // Column 0, row 0 is the cell that was given the wave above; the other three were not
        // given one.
        ui.cells.select(CellPoint{0, 0}, true);
    }
    // Enabling is worked out at this call and stored in the entries' flags. After a change to the
    // bank or the selection a test must call it again, or enabled() and on() read the old flags.
    void open(MvUi::OptionMenu& m) { ui.updateMenuStates(&m); }
    // Gives the Editor base, through which beginEdit() and endEdit() are called here; another test
    // writes ui.Editor::beginEdit() for the same purpose.
    Editor& editor() { return ui; }

    // The order of these members matters. The plug-in is built before ui, which refers to it, and
    // is destroyed after it. The two saved settings are read in between, before the constructor
    // body changes anything.
    EngineTest::Plugin plugin;
    const bool autoCreate = plugin->settings().autoCreateSoundItems;
    const int32_t previewVolume = plugin->settings().previewVolume;
    PluginUi ui{*plugin};
    MvLib::SharedRef<MvPlug::Wave> wave;
    EngineTest::Bound bound;
    MvLib::SharedRef<WaveMatrix> matrix;
};

}  // namespace

// Pins titles, order and tags together. Tags are numbered per menu and need not follow the display
// order: in the group menu "Layers to matrix" is 17 but stands between 7 and 19. Sub-menu entries
// share their menu's numbering, as "By key" 9 and "By name" 10 do, so code must look a command up
// by tag, not by position.
TEST_F(Menus, TheFiveTreesInDisplayOrder) {
    struct Case {
        MvUi::OptionMenu* menu;
        int32_t tag;
        const char* tree;
    } cases[] = {
        {ui.bankMenu.get(), 13,
         "Load bank 0; Save bank 1; Save bank as 2; Clear bank 3; -; Load performance 4; Save performance 5; "
         "Save performance as 6; Duplicate performance 7; New performance 8; New perf+slot+program 9; "
         "Delete performance 10; -; Re-order performances/programs 11; Delete unused 12"},
        {ui.programMenu.get(), 14,
         "Load program 0; Save program 1; Save program As 2; Duplicate program 3; New program 4; "
         "Delete program 5; -; Duplicate channel slot(s) 6; Add channel slot 7; Remove channel slot(s) 8"},
        {ui.groupMenu.get(), 15,
         "New group 0; Duplicate group(s) 1; Delete group(s) 2; -; Select all 3; Clear selection 4; -; "
         "Separate 5; Splits to groups 6; Combine groups 7; Layers to matrix 17; Merge matrices 18; -; "
         "Reset fade regions 19; -; Auto re-map 8; -; Sort [By key 9; By name 10]; -; Load wave 11; "
         "Edit wave 12"},
        {ui.waveMenu.get(), 17,
         "Load Wave 0; Save Wave 1; Save Wave As 2; Duplicate Wave 3; Unload Wave 4; Unload Unused Waves 5; "
         "-; "
         "Load Replacement Wave 6; Replace Mappings 7; -; Add Loop 8; Delete Loop 9; Assign Loop 10; "
         "Copy Loops 11; Replace Loops 12; -; Layout Slices 13; Delete All Slices 14; Slices To Waves 15; -; "
         "Detect Pitch 16; Detect Tempo 17; Normalize 18; DC Remove 19; Trim 20; Cut region 21; "
         "Duplicate Range 22; Reverse 23; Reverse Range 24; Mono<->Stereo 25; Swap L<->R 26"},
        {ui.matrixMenu.get(), 19,
         "Load Wave Matrix 0; Save Wave Matrix 1; Save Wave Matrix As 2; Duplicate Wave Matrix 3; "
         "New Wave Matrix 4; Delete Wave Matrix 5; Delete Unused Matrices 6; -; Delete [Row(s) 7; Column(s) "
         "8]; "
         "Reverse [Row(s) 9; Column(s) 10]; Swap [Row(s) 11; Column(s) 12]; Rotate [Row(s) 13; Column(s) "
         "14]; "
         "Distribute [Row(s) 15; Column(s) 16]; -; Load wave 17; Edit wave 18"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.menu, nullptr);
        EXPECT_EQ(dump(*c.menu), c.tree);
        EXPECT_EQ(c.menu->tag, c.tag);
        EXPECT_EQ(c.menu->styleFlags, kCommandMenuStyle);
        // The cast turns &ui into a pointer to its ControlListener base, so the same base pointer
        // is compared on both sides.
        EXPECT_EQ(c.menu->getListener(), static_cast<MvUi::ControlListener*>(&ui));
    }
}

TEST_F(Menus, AnEmptyBankLeavesOnlyTheLoadsAndNewItems) {
    ASSERT_TRUE(plugin->isEmpty());
    open(*ui.bankMenu);
    // These are Load bank, Load performance, New performance and New perf+slot+program, with the
    // re-order entry (11) on as well. In the program menu even Load program and New program are
    // off.
    EXPECT_EQ(enabled(*ui.bankMenu), "0 4 8 9 11");
    open(*ui.programMenu);
    EXPECT_EQ(enabled(*ui.programMenu), "");
    open(*ui.matrixMenu);
    EXPECT_EQ(enabled(*ui.matrixMenu), "0 4");
}

// The difference between the two strings is what an open group blocks: in the bank menu 3, 8, 9,
// 10 and 12, in the program menu 4 to 8, in the group menu just 2, in the wave menu 4 and 9, and
// in the matrix menu 4, 5, 7 and 8. These commands add, delete or clear items, whereas saves and
// changes to an item's contents stay on.
TEST_F(Menus, AnOpenEditGroupOfOtherKindsDisablesWhatNeedsCommands) {
    fill();
    struct Case {
        MvUi::OptionMenu* menu;
        const char* before;
        const char* during;
    } cases[] = {
        // Everything new is modified: the "Save" entries are on.
        {ui.bankMenu.get(), "0 1 2 3 4 5 6 7 8 9 10 11 12", "0 1 2 4 5 6 7 11"},
        {ui.programMenu.get(), "0 1 2 3 4 5 6 7 8", "0 1 2 3"},
        // One group of one split: no "Select all", no "Auto re-map".
        {ui.groupMenu.get(), "0 1 2 4 17 18 Sort[9 10] 11 12", "0 1 4 17 18 Sort[9 10] 11 12"},
        {ui.waveMenu.get(), "0 1 2 3 4 5 6 8 9 10 16 17 18 19 20 22 23 24 25",
         "0 1 2 3 5 6 8 10 16 17 18 19 20 22 23 24 25"},
        {ui.matrixMenu.get(), "0 1 2 3 4 5 6 Delete[7 8] Reverse[9 10] Rotate[13 14] Distribute[15 16] 17 18",
         "0 1 2 3 6 Reverse[9 10] Rotate[13 14] Distribute[15 16] 17 18"},
    };
    for (const Case& c : cases) {
        open(*c.menu);
        EXPECT_EQ(enabled(*c.menu), c.before) << c.menu->tag;
    }
    // A contents edit makes onlySetChangesPending() false, which is the condition that blocks the
    // commands. The assertion below makes sure that the second pass really runs in that state.
    editor().beginEdit(Edit::GroupContents);
    ASSERT_FALSE(ui.onlySetChangesPending());
    for (const Case& c : cases) {
        open(*c.menu);
        EXPECT_EQ(enabled(*c.menu), c.during) << c.menu->tag;
    }
    editor().endEdit();
    // A list-kind group still allows them.
    editor().beginEdit(Edit::GroupList);
    open(*ui.bankMenu);
    EXPECT_TRUE(on(*ui.bankMenu, 3));
    editor().endEdit();
}

TEST_F(Menus, CutRegionFollowsTheNarrowedRangeAndCopyLoopsTheLoops) {
    fill();
    // fill() put one loop on the wave and selected it. The list is emptied and handed to ui.loops
    // again, so that the selection doesn't go on naming a loop that is gone.
    wave->loops.clear();
    ui.loops.setContainer(wave->loops);
    struct Case {
        std::uint32_t start, end;
        // The wave has 1000 frames. The range 0 to 1000 is all of it, so there is nothing to cut;
        // moving either end is enough, even by the single frame of 0 to 999.
        bool cut;
    } cases[] = {{0, 1000, false}, {10, 1000, true}, {0, 999, true}};
    for (const Case& c : cases) {
        wave->start = c.start;
        wave->end = c.end;
        open(*ui.waveMenu);
        EXPECT_EQ(on(*ui.waveMenu, 21), c.cut) << c.start << " " << c.end;
        EXPECT_FALSE(on(*ui.waveMenu, 11));
    }
    // Two selected waves and a loop on the current one.
    auto second = EngineTest::sineWave(220, 500);
    {
        Zelvic::Lock lock(*plugin);
        plugin->addWave(second.get());
    }
    wave->loops.push_back(MvPlug::Loop{});
    // The second argument false adds to the selection instead of replacing it. Selecting the first
    // wave again afterwards makes it the current one, and that is the wave that has the loop.
    ui.waves.selectItem(second.get(), false);
    ui.waves.selectItem(wave.get(), false);
    open(*ui.waveMenu);
    EXPECT_TRUE(on(*ui.waveMenu, 11));
    // "Replace Mappings" (7) needs more than one selected wave: with the single wave of fill() it
    // is off.
    EXPECT_TRUE(on(*ui.waveMenu, 7));
    EXPECT_FALSE(on(*ui.waveMenu, 8)) << "one wave only";
}

TEST_F(Menus, CombineGroupsOnAPreviewProgramWhileDuplicateIsNot) {
    fill();
    EngineTest::addGroup(bound, *wave);
    // The group was added to the program behind the selection's back, so the selection is given
    // the list again before index 1 is used.
    ui.groups.setContainer(bound.program->groups());
    ui.groups.select(0, true);
    ui.groups.select(1, false);
    open(*ui.groupMenu);
    EXPECT_TRUE(on(*ui.groupMenu, 7));
    EXPECT_TRUE(on(*ui.groupMenu, 1));
    // Puts the selected program into the scratch bank as well. That alone must change nothing: an
    // item counts as a preview only while an Edit::Preview group is open too, as the next steps
    // show.
    ui.scratchBank.addProgram(bound.program.get());
    open(*ui.groupMenu);
    EXPECT_TRUE(on(*ui.groupMenu, 1)) << "a scratch item is no preview while no preview runs";
    ui.Editor::beginEdit(Edit::Preview);
    open(*ui.groupMenu);
    EXPECT_TRUE(on(*ui.groupMenu, 7));
    // Duplicate (1) and New group (0) would add groups to the preview program and are off, while
    // Combine (7) stays on.
    EXPECT_FALSE(on(*ui.groupMenu, 1));
    EXPECT_FALSE(on(*ui.groupMenu, 0));
    ui.Editor::endEdit();
    ui.scratchBank.programs().clear();
}

TEST_F(Menus, NoCurrentWaveLeavesLoadAndUnloadUnused) {
    fill();
    // Clears the selection but leaves the wave in the bank. "Unload Unused Waves" (5) goes by the
    // bank's list and so stays on; once that list is emptied below, only "Load Wave" (0) remains.
    ui.waves.clear();
    open(*ui.waveMenu);
    EXPECT_EQ(enabled(*ui.waveMenu), "0 5");
    {
        Zelvic::Lock lock(*plugin);
        plugin->waves().clear();
    }
    open(*ui.waveMenu);
    EXPECT_EQ(enabled(*ui.waveMenu), "0");
}

TEST_F(Menus, GroupRulesOverSplitsFadesAndSelections) {
    fill();
    Group& g = *bound.group;
    open(*ui.groupMenu);
    // Tags used here: 5 Separate, 6 Splits to groups, 7 Combine groups, 8 Auto re-map, 19 Reset
    // fade regions.
    EXPECT_FALSE(on(*ui.groupMenu, 6)) << "one split";
    EXPECT_FALSE(on(*ui.groupMenu, 5)) << "the first split without a context key";
    EXPECT_FALSE(on(*ui.groupMenu, 19)) << "fades equal the ranges";
    EXPECT_FALSE(on(*ui.groupMenu, 7));
    // One more split turns on 6 and 8, and a fade edge that differs from the range turns on 19.
    // Separate (5) also needs a key to cut at: with no context key it takes the selected split's,
    // so the split at 40 serves where the first one did not.
    g.addWaveSplit(*wave, 40);
    g.fade.lowKey = 5;
    ui.splits.select(1, true);
    open(*ui.groupMenu);
    EXPECT_TRUE(on(*ui.groupMenu, 6));
    EXPECT_TRUE(on(*ui.groupMenu, 5));
    EXPECT_TRUE(on(*ui.groupMenu, 19));
    EXPECT_TRUE(on(*ui.groupMenu, 8));
    // A context key on the group's low key cannot separate.
    ui.contextPoint.key = std::uint8_t(g.range.lowKey);
    open(*ui.groupMenu);
    EXPECT_FALSE(on(*ui.groupMenu, 5));
    ui.contextPoint.key = 0xFF;
    ui.groups.clear();
    open(*ui.groupMenu);
    // Only "New group" and "Select all" can do without a selected group. "Select all" (3) was off
    // as long as the program's one group was selected already.
    EXPECT_EQ(enabled(*ui.groupMenu), "0 3");
}

TEST_F(Menus, AButtonsCopySharesTheEntriesAndTheirFlags) {
    fill();
    // The copy holds the same entry objects, not duplicates of them. Flags updated through either
    // menu are therefore seen through both, and the lines below check this in each direction.
    MvUi::OptionMenu button(*ui.bankMenu);
    EXPECT_EQ(button.entries.front().get(), ui.bankMenu->entries.front().get());
    open(button);
    const std::string viaButton = enabled(*ui.bankMenu);
    plugin->newBank();
    open(*ui.bankMenu);
    EXPECT_EQ(enabled(button), enabled(*ui.bankMenu));
    EXPECT_NE(enabled(button), viaButton);
    // Other controls are left alone.
    auto other = MvLib::makeRef<MvUi::OptionMenu>(&ui, 12, 0, 0u);
    other->addEntry(u"x", 3);
    other->entries[0]->flags = MvUi::MenuItem::kDisabled;
    ui.updateMenuStates(other.get());
    EXPECT_FALSE(other->entries[0]->isEnabled());
}

// ---- Dispatch -------------------------------------------------------------------

namespace {

// Adds controls without a window, a Shift state that the test sets, and a message presenter that
// records each question and replies at once.
struct Dispatch : Menus {
    Dispatch() {
        // The function reads the member when it is called, so a test can change the state between
        // two presses.
        ui.buttonState = [this] { return state; };
        previousPresenter = MvUi::setMessagePresenter([this](const MvUi::MessageRequest& r) {
            asked.push_back(u8(r.title) + "|" + u8(r.text));
            // The reply is the index of the pressed button: for the yes/no questions here 0 is Yes
            // and 1 is No.
            return MvUi::MessageReply{answer, {}, {}};
        });
    }
    // The presenter set above captures this fixture, so it must be taken out before the fixture's
    // members are gone.
    ~Dispatch() override { MvUi::setMessagePresenter(previousPresenter); }
    // A button press (value 1) or release (0) of a control with the tag.
    void press(int32_t tag, double value = 1.0) {
        auto b = MvLib::makeRef<MvUi::KickButton>(&ui, tag);
        b->setValue(value);
        // The editor's handler is called directly, so a press works with no window open.
        ui.valueChanged(b.get());
    }
    std::string chosen(const MvUi::OptionMenu& m) {
        const MvUi::MenuItem* e = m.getCurrentEntry();
        return e ? u8(e->title) : "";
    }

    MvUi::ButtonState state = 0;
    int answer = 0;
    std::vector<std::string> asked;
    MvUi::MessagePresenter previousPresenter;
};

}  // namespace

// The tags in this table are those of the buttons, not of the menu entries. Button 1 runs "Save
// bank as" with Shift held, which is entry 2 of the bank menu.
TEST_F(Dispatch, ButtonsChooseTheirEntryWithTheLiveShiftState) {
    fill();
    struct Case {
        int32_t tag;
        bool shift;
        MvUi::OptionMenu* menu;
        const char* entry;
    } cases[] = {
        {0, false, ui.bankMenu.get(), "Load bank"},
        {1, true, ui.bankMenu.get(), "Save bank as"},
        {2, true, ui.bankMenu.get(), "Save performance as"},
        {4, false, ui.matrixMenu.get(), "Load Wave Matrix"},
        {5, true, ui.matrixMenu.get(), "Save Wave Matrix As"},
        {8, false, ui.programMenu.get(), "Load program"},
        {9, true, ui.programMenu.get(), "Save program As"},
    };
    for (const Case& c : cases) {
        // Forgets the entry chosen before, since several rows share a menu. Without it the check
        // after the release would see the previous row's title.
        c.menu->clearCurrent();
        state = c.shift ? MvUi::ButtonState(MvUi::kShift) : 0;
        press(c.tag, 0.0);
        EXPECT_EQ(chosen(*c.menu), "") << "a release runs nothing: " << c.tag;
        press(c.tag);
        EXPECT_EQ(chosen(*c.menu), c.entry) << c.tag;
    }
}

TEST_F(Dispatch, ADisabledEntryDoesNothing) {
    // An empty bank and nothing to undo: "Save bank as" is disabled.
    state = MvUi::kShift;
    press(1);
    // The entry isn't made current either, so chosen() gives an empty string.
    EXPECT_EQ(chosen(*ui.bankMenu), "");
    EXPECT_TRUE(asked.empty());
}

TEST_F(Dispatch, PerfDeleteDeletesThePerformanceOrWithShiftAsksToClearTheBank) {
    fill();
    auto second = MvLib::makeRef<Performance>(u"Second");
    {
        Zelvic::Lock lock(*plugin);
        plugin->addPerformance(second.get());
    }
    // There are two performances now, with the second selected. A plain press deletes that one
    // without a question and leaves the one from fill().
    ui.performances.selectItem(second.get(), true);
    press(3);
    EXPECT_EQ(plugin->performances().size(), 1u);
    EXPECT_TRUE(asked.empty());

    state = MvUi::kShift;
    answer = 1;  // No
    press(3);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Clear bank?|Really clear bank? This cannot be undone.");
    EXPECT_FALSE(plugin->isEmpty());
    answer = 0;  // Yes
    press(3);
    EXPECT_EQ(asked.size(), 2u);
    // The bank is truly empty here, as the fixture has autoCreateSoundItems off and the cleared
    // bank gets no performance of its own.
    EXPECT_TRUE(plugin->isEmpty());
}

TEST_F(Dispatch, TabButtonsSwitchTheMainPage) {
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    auto* tabs = dynamic_cast<MvUi::TabbedPane*>(ui.findView(kTabsKey));
    ASSERT_NE(tabs, nullptr);
    // Every value change acts, a release too.
    press(21, 0.0);
    EXPECT_EQ(tabs->getSelected(), 1);
    press(20);
    EXPECT_EQ(tabs->getSelected(), 0);
    ui.close();
    press(21);  // no tabs: nothing
}

TEST_F(Dispatch, GotoMatrixMakesAMatrixOfTheSplitsWaveAndShowsIt) {
    fill();
    // The new matrix takes its name from the wave, so the wave needs a known one.
    wave->name = u"Kick";
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    auto* editorTabs = dynamic_cast<MvUi::TabbedPane*>(ui.findView(kEditorTabsKey));
    ASSERT_NE(editorTabs, nullptr);
    const std::size_t before = plugin->waveMatrices().size();
    const std::size_t steps = ui.undoActions().size();
    press(25);
    ASSERT_EQ(plugin->waveMatrices().size(), before + 1);
    WaveMatrix& made = *plugin->waveMatrices().back();
    EXPECT_EQ(made.name, u"Kick");
    EXPECT_EQ(&made.cell(0, 0).wave(), wave.get());
    EXPECT_EQ(&bound.group->splits()[0].waveMatrix(), &made);
    EXPECT_EQ(editorTabs->getSelected(), 2);
    EXPECT_EQ(ui.currentMatrix, &made);
    // Making the matrix and pointing the split at it form one undo step, so the single undo()
    // below removes the matrix and gives the split its wave back.
    EXPECT_EQ(ui.undoActions().size(), steps + 1);
    // Again on the same split: it has its matrix, nothing new.
    press(25);
    EXPECT_EQ(plugin->waveMatrices().size(), before + 1);
    ui.undo();
    EXPECT_EQ(plugin->waveMatrices().size(), before);
    EXPECT_EQ(&bound.group->splits()[0].wave(), wave.get());

    // A matrix of that name exists: the unique form.
    made.name = u"Kick";
    {
        Zelvic::Lock lock(*plugin);
        plugin->addWaveMatrix(MvLib::makeRef<WaveMatrix>(u"Kick").get());
    }
    press(25);
    EXPECT_NE(plugin->waveMatrices().back()->name, u"Kick");
    // The name must be made unique but still begin with the wave's name.
    EXPECT_EQ(plugin->waveMatrices().back()->name.substr(0, 4), u"Kick");
    // Goto wave on a plain split shows the wave editor.
    ui.undo();
    press(24);
    EXPECT_EQ(editorTabs->getSelected(), 1);
    EXPECT_EQ(ui.currentWave, wave.get());
    ui.close();
}

TEST_F(Dispatch, PreviewVolumeSetsTheSamplersPercentAndTheAuditionGroup) {
    auto knob = MvLib::makeRef<MvUi::AnimKnob>(&ui, kTagPreviewVolume);
    struct Case {
        double v;
        // The percentage is cut off, not rounded: 0.999 gives 99. The audition group's amp keeps
        // the knob's exact value.
        int percent;
    } cases[] = {{0.5, 50}, {0.999, 99}, {0.0, 0}, {1.0, 100}};
    for (const Case& c : cases) {
        // Cleared for each row, so the modified flag checked at the end comes from this row's
        // change.
        ui.previewGroup.clearModified();
        knob->setValue(c.v);
        ui.valueChanged(knob.get());
        EXPECT_EQ(plugin->settings().previewVolume, c.percent) << c.v;
        EXPECT_FLOAT_EQ(ui.previewGroup.amp, float(c.v));
        EXPECT_TRUE(ui.previewGroup.isModified());
    }
}

TEST_F(Dispatch, UndoRedoShortcutsNeedExactlyControl) {
    UiTest::Log log;
    int target = 1;
    auto action = MvLib::makeRef<UiTest::IntAction>(log, "a", target, 2);
    ui.perform(action.get());
    ASSERT_EQ(target, 2);
    // The rows run in order on the same undo queue, so each expected target builds on the row
    // before: undo takes it from 2 to 1, and the later redo back to 2. Modifier 8 is Control and 1
    // is Shift; a result of 1 means handled and -1 not handled.
    struct Case {
        uint32_t character;
        uint8_t virtualKey, modifiers;
        int result, target;
    } cases[] = {
        {'Z', 0, 8 | 1, -1, 2},                                         // Ctrl+Shift+Z is neither
        {'Z', 0, 8, 1, 1},      {'Z', 0, 8, 1, 1},                      // nothing left to undo: still handled
        {'Y', 0, 8 | 2, -1, 1}, {'Y', 0, 8, 1, 2}, {'Z', 4, 8, -1, 2},  // a virtual key is not handled
        {'Q', 0, 8, -1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui.onKeyDown(MvUi::KeyCode{c.character, c.virtualKey, c.modifiers}, nullptr), c.result)
            << char(c.character) << int(c.modifiers);
        EXPECT_EQ(target, c.target) << char(c.character) << int(c.modifiers);
    }
    // The shortcuts act on the key going down; the release is reported as not handled.
    EXPECT_EQ(ui.onKeyUp(MvUi::KeyCode{'Z', 0, 8}, nullptr), -1);
}

TEST_F(Dispatch, TheMKeyHoldsTheMidiSelectButton) {
    ui.open(reinterpret_cast<void*>(uintptr_t(7)));
    auto* button = dynamic_cast<MvUi::Control*>(ui.findView(kMidiSelectKey));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(ui.onKeyDown(MvUi::KeyCode{'M', 0, 1}, ui.frame()), -1) << "Shift+M is not the shortcut";
    // Through the frame, which asks the editor as its keyboard hook.
    EXPECT_EQ(ui.frame()->onKeyDown(MvUi::KeyCode{'M', 0, 0}), 1);
    EXPECT_EQ(button->getValue(), 1);
    EXPECT_TRUE(ui.midiSelectOn());
    // The key's repeats while held press nothing more.
    EXPECT_EQ(ui.frame()->onKeyDown(MvUi::KeyCode{'M', 0, 0}), 1);
    EXPECT_EQ(button->getValue(), 1);
    EXPECT_EQ(ui.frame()->onKeyUp(MvUi::KeyCode{'M', 0, 0}), 1);
    EXPECT_EQ(button->getValue(), 1) << "a quick tap latches";
    EXPECT_TRUE(ui.midiSelectOn());
    // Without a frame the key goes to no view.
    EXPECT_EQ(ui.onKeyDown(MvUi::KeyCode{'M', 0, 0}, nullptr), -1);
    ui.close();
    EXPECT_FALSE(ui.midiSelectOn()) << "closing the window ends it";
}
