// The group menu's commands over an open editor: the sorts, the separate
// from the button, the split entries and the loop sub-menus.
#include <gtest/gtest.h>

#include <cstring>

#include "mvui/testing/FakeMenu.h"
#include "zelvic/docs/tests/DocTestSupport.h"
#include "zelvic/ui/commands/CommandMenus.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

// Both fields start at -1, which is neither the unset key 0xFF nor the 60 and 100 the test passes,
// so a callback that never ran shows up as a failed check.
struct ContextPointSeen {
    int key = -1, velocity = -1;
};

struct GroupMenuTest : OpenEditor {
    Program& program() { return *ui->currentProgram; }

    // Groups of the current program: one split of a three-loop wave each.
    Group* addGroup(const std::u16string& name, std::int8_t low, std::int8_t high) {
        // The group gets its range and split before anything else knows it, so the lock is needed
        // only to put it into the program. The raw pointer returned stays good through the
        // program's reference, since the local one ends here.
        auto group = MvLib::makeRef<Group>(name);
        group->range.lowKey = low;
        group->range.highKey = high;
        // The first call makes the wave and adds it to the plugin; later groups share it. This
        // block's lock ends with it, before the one below is taken.
        if (!wave) {
            wave = DocTest::makeWave(u"Loops", 400,
                                     {MvPlug::Loop::Forward, MvPlug::Loop::Forward, MvPlug::Loop::Forward});
            Zelvic::Lock lock(*plugin);
            plugin->addWave(wave.get());
        }
        group->addWaveSplit(*wave, low);
        Zelvic::Lock lock(*plugin);
        program().addGroup(group.get());
        return group.get();
    }
    void selectGroups(std::initializer_list<int> positions, int current) {
        // The current position is skipped in the loop and selected last, so it goes in once: {0,
        // 1} with current 0 selects 1, then 0.
        ui->groups.clear();
        for (int p : positions)
            if (p != current) ui->groups.select(p, false);
        ui->groups.select(current, false);
    }
    void choose(int tag) { ui->chooseMenuEntry(*ui->groupMenu, tag); }
    std::string ranges() {
        std::string s;
        for (const auto& g : program().groups())
            s += (s.empty() ? "" : " ") + std::to_string(g->range.lowKey) + ".." +
                 std::to_string(g->range.highKey);
        return s;
    }
    std::string groupNames() {
        std::string s;
        for (const auto& g : program().groups()) s += (s.empty() ? "" : " ") + u8(g->name);
        return s;
    }

    MvLib::SharedRef<MvPlug::Wave> wave;
};

}  // namespace

// The groups start as b, B, a, so both sorts have something to move. Tag 9's order matches low
// key, then high key: 0..20, 0..40, 20..60. Tag 10's matches the names by character code: B is 66,
// a 97, b 98.
TEST_F(GroupMenuTest, SortsAreOneUndoStepAndKeepSelectedPositions) {
    ASSERT_TRUE(program().groups().empty());
    addGroup(u"b", 0, 40);
    addGroup(u"B", 20, 60);
    addGroup(u"a", 0, 20);
    selectGroups({0, 1}, 0);
    ui->clearUndoQueue();
    struct Case {
        int tag;
        const char* ranges;
        const char* names;
    };
    const Case cases[] = {
        {9, "0..20 0..40 20..60", "a b B"},
        {10, "20..60 0..20 0..40", "B a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        selectGroups({0, 1}, 0);
        // The second case starts from the first one's sorted order, because the redo below leaves
        // it in place; the order to come back to is therefore read anew.
        const std::string before = groupNames();
        const std::size_t steps = ui->cursor();
        choose(c.tag);
        EXPECT_EQ(ranges(), c.ranges);
        EXPECT_EQ(groupNames(), c.names);
        EXPECT_EQ(ui->cursor(), steps + 1);
        // The selection holds positions, not groups: after tag 9 positions 0 and 1 hold a and b,
        // where b and B were before.
        EXPECT_EQ(ui->groups.indices, (std::set<unsigned>{0, 1}));
        ui->undo();
        EXPECT_EQ(groupNames(), before);
        ui->redo();
        EXPECT_EQ(groupNames(), c.names);
    }
}

TEST_F(GroupMenuTest, EntriesActOnTheCurrentGroupAndSplit) {
    Group* group = addGroup(u"Keys", 36, 72);
    {
        // The group is already in the program here, so unlike in addGroup the split is added under
        // the lock.
        Zelvic::Lock lock(*plugin);
        group->addWaveSplit(*wave, 50);
    }
    selectGroups({0}, 0);
    ui->splits.select(1, true);

    // From the button no key is under the mouse: the split's start key.
    ASSERT_EQ(ui->contextPoint.key, 0xFF);
    // Tag 5 cuts the group at key 50, the start of the selected split 1: the lower part ends at 50
    // - 1 = 49 and the upper one keeps the old high key 72.
    choose(5);
    ASSERT_EQ(program().groups().size(), 2u);
    EXPECT_EQ(ranges(), "36..49 50..72");

    choose(0);
    ASSERT_EQ(program().groups().size(), 3u);
    EXPECT_EQ(program().groups().back()->name, u"New Group");
}

TEST_F(GroupMenuTest, LoopSubMenusListTheWavesLoopsAndSetTheSplit) {
    addGroup(u"Keys", 36, 72);
    selectGroups({0}, 0);
    ui->splits.select(0, true);
    Split& split = program().groups()[0]->splits()[0];

    MvUi::OptionMenu menu(nullptr, kTagSplitMenu, 0);
    auto sustain = MvLib::makeRef<MvUi::OptionMenu>();
    auto release = MvLib::makeRef<MvUi::OptionMenu>();
    MvUi::MenuItem* sustainItem = menu.addSubMenu(sustain.get(), u"Sustain Loop");
    MvUi::MenuItem* releaseItem = menu.addSubMenu(release.get(), u"Release Loop");
    sustainItem->tag = 15;
    releaseItem->tag = 16;
    const std::vector<std::u16string> names = {u"one", u"two", u"three"};

    // The number of entries follows the wave's loops, not the names: three names with a wave
    // without loops give nothing, not even the entry for no loop.
    ui->fillLoopMenu(releaseItem, MvPlug::Wave::none(), -1, names);
    EXPECT_EQ(release->getNumEntries(), 0);

    // Entry 0 stands for no loop, -1, so loop i sits at entry i + 1: three loops make four
    // entries, and the current loop 1 is entry 2.
    ui->fillLoopMenu(sustainItem, *wave, 1, names);
    ui->fillLoopMenu(releaseItem, *wave, -1, names);
    ASSERT_EQ(release->getNumEntries(), 4);
    EXPECT_EQ(release->getEntryAt(0)->title, u"<none>");
    EXPECT_EQ(release->getEntryAt(3)->title, u"three");
    EXPECT_EQ(release->getEntryAt(3)->tag, 16);
    int index = -1;
    sustain->getCurrentMenu(index);
    EXPECT_EQ(index, 2);

    struct Case {
        MvUi::OptionMenu* sub;
        int entry;
        std::int32_t sustainLoop, releaseLoop;
    };
    // Starting both at 0 makes each case change something, and the cases build on each other: (0,
    // 0) goes to (0, -1), then (0, 2), then (1, 2).
    split.sustainLoop = split.releaseLoop = 0;
    const Case cases[] = {{release.get(), 0, 0, -1}, {release.get(), 3, 0, 2}, {sustain.get(), 2, 1, 2}};
    for (const Case& c : cases) {
        menu.setCurrentEntry(c.sub->getEntryAt(c.entry));
        const std::size_t steps = ui->cursor();
        ui->onGroupMenu(menu);
        EXPECT_EQ(split.sustainLoop, c.sustainLoop) << c.entry;
        EXPECT_EQ(split.releaseLoop, c.releaseLoop) << c.entry;
        EXPECT_EQ(ui->cursor(), steps + 1);
    }
}

TEST_F(GroupMenuTest, TheSplitContextMenuLeadsWithItsOwnEntriesThenTheGroupMenus) {
    MvUiTest::ScopedFakeMenus menus;
    addGroup(u"Keys", 36, 72);
    selectGroups({0}, 0);
    ui->splits.select(0, true);
    Split& split = program().groups()[0]->splits()[0];
    std::strcpy(wave->loops[0].name, "one");
    std::strcpy(wave->loops[1].name, "two");
    std::strcpy(wave->loops[2].name, "three");
    split.sustainLoop = 1;

    ContextPointSeen seen;
    menus.whileOpen = [&] { seen = {ui->contextPoint.key, ui->contextPoint.velocity}; };
    // The answer is queued before the call, as showSplitMenu comes back only when the menu is done
    // with. -1 serves where the test just looks at the menu, an entry's id where it picks one.
    menus.answers.push_back(-1);
    ui->showSplitMenu(60, 100);
    ASSERT_EQ(menus.shown.size(), 1u);
    const auto& items = menus.shown[0].items;
    ASSERT_GT(items.size(), 6u);
    const char16_t* const own[] = {u"Add split", u"Delete split", u"Sustain Loop", u"Release Loop"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(items[i].text, own[i]);
    EXPECT_TRUE(items[4].separator);
    EXPECT_EQ(items[5].text, u"New group") << "then the group menu's entries";
    EXPECT_EQ(items.size(), 5 + std::size_t(ui->groupMenu->getNumEntries()));
    ASSERT_EQ(items[2].subItems.size(), 4u);
    EXPECT_EQ(items[2].subItems[0].text, u"<none>");
    EXPECT_EQ(items[2].subItems[3].text, u"three");
    EXPECT_TRUE(items[2].subItems[2].checked) << "the split's sustain loop";
    EXPECT_EQ(seen.key, 60);
    EXPECT_EQ(seen.velocity, 100);
    EXPECT_EQ(ui->contextPoint.key, 0xFF) << "only while the menu is open";

    // "Release Loop" > "two" sets the split's release loop, one undo step.
    const std::size_t steps = ui->cursor();
    // Entry 2 is loop 1, because the entry for no loop comes first. items refers into menus.shown,
    // so the id is read before the menu is shown again.
    menus.answers.push_back(items[3].subItems[2].id);
    ui->showSplitMenu(60, 100);
    EXPECT_EQ(split.releaseLoop, 1);
    EXPECT_EQ(ui->cursor(), steps + 1);

    // A wave without loops gives empty loop menus, both disabled.
    wave->loops.clear();
    menus.answers.push_back(-1);
    ui->showSplitMenu(60, 100);
    // The split still holds loop 1 for both while the wave has none left, so this menu is built
    // with indices past the end of the loops.
    EXPECT_TRUE(menus.shown.back().items[2].subItems.empty());
    EXPECT_TRUE(menus.shown.back().items[2].greyed);
    EXPECT_TRUE(menus.shown.back().items[3].greyed);
}
