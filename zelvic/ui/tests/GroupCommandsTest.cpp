// The group, split and cell commands over the frame's bank: each makes one
// undo step whose undo and redo give back the bytes before and after.
#include <gtest/gtest.h>

#include <functional>

#include "zelvic/ui/Mappings.h"
#include "zelvic/ui/tests/UndoFrame.h"

using namespace ZV;
using namespace ZV::Ui;
using UiTest::BankState;
using UiTest::UndoFrame;

namespace {

// Runs the command, then checks one new step, undo, redo and undo again.
BankState oneStep(UndoFrame& f, const std::function<void()>& command,
                  const std::function<void()>& check = {}) {
    // The snapshot comes before the command so that the undo check has the earlier state. The
    // change is looked for in the image alone, while undo and redo must match the whole BankState.
    const BankState before = f.state();
    const std::size_t steps = f.e.cursor();
    command();
    EXPECT_EQ(f.e.cursor(), steps + 1) << "one step";
    // The list must end at the new step, so any undone steps left beyond the cursor have to be
    // dropped when a command runs. CopyAndSwapKeepTheKeys depends on this when it copies right
    // after an undo.
    EXPECT_EQ(f.e.undoActions().size(), steps + 1);
    // The check runs before undo and redo, so it sees the selection as the command itself left it.
    if (check) check();
    const BankState after = f.state();
    EXPECT_FALSE(after.image == before.image) << "the command shows in the state image";
    f.e.undo();
    EXPECT_TRUE(f.state() == before) << "undo";
    f.e.redo();
    EXPECT_TRUE(f.state() == after) << "redo";
    // The step is left redone, so the caller's later checks read the command's result as redo
    // rebuilt it. A caller that wants the old state back calls undo itself.
    return after;
}

// Runs a command that must be refused: no step, no change.
void refused(UndoFrame& f, const std::function<void()>& command) {
    const BankState before = f.state();
    const std::size_t steps = f.e.cursor();
    command();
    EXPECT_EQ(f.e.cursor(), steps);
    EXPECT_TRUE(f.state() == before);
}

std::vector<std::u16string> groupNames(const Program& p) {
    std::vector<std::u16string> out;
    for (const auto& g : p.groups()) out.push_back(g->name);
    return out;
}

std::vector<int> splitKeys(const Group& g) {
    std::vector<int> out;
    for (const Split& s : g.splits()) out.push_back(s.key);
    return out;
}

}  // namespace

TEST(GroupCommands, NewDuplicateAndDeleteGroups) {
    UndoFrame f;
    f.selectSlot(0, 0);
    // This reference is read after several undos and redos, so the steps must edit the program in
    // place and not replace the object.
    Program& p = *f.programs[0];
    ASSERT_EQ(f.e.currentProgram, &p);

    oneStep(f, [&] { f.e.newGroup(u"New Group"); });
    oneStep(f, [&] { f.e.newGroup(u"New Group"); });
    EXPECT_EQ(groupNames(p),
              (std::vector<std::u16string>{u"G0", u"G1", u"G2", u"New Group", u"New Group (1)"}));
    // The three groups of the fixture have indices 0 to 2 and the two new ones 3 and 4, so only
    // the newest is selected.
    EXPECT_EQ(f.e.groups.indices, (std::set<unsigned>{4}));
    EXPECT_EQ(p.groups()[4]->splits().size(), 1u);

    // The names are set directly, without a step, so oneStep's first snapshot already holds them.
    // With two groups called Pad, the first copy takes "Pad (1)" and the second must move on to
    // "Pad (2)".
    f.groups[0]->name = u"Pad";
    f.groups[2]->name = u"Pad";
    f.selectGroups({0, 2}, 2);
    oneStep(f, [&] { f.e.duplicateGroups(); });
    const auto names = groupNames(p);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[5], u"Pad (1)");
    EXPECT_EQ(names[6], u"Pad (2)");
    EXPECT_EQ(p.groups()[5]->splits(), f.groups[0]->splits()) << "copies in selection order";
    // Equal splits in a different object: a copy must not share the group it came from.
    EXPECT_NE(p.groups()[5].get(), f.groups[0].get());

    f.selectGroups({0, 2}, 0);
    oneStep(
        f, [&] { f.e.deleteGroups(); }, [&] { EXPECT_EQ(f.e.groups.indices, (std::set<unsigned>{0})); });
    EXPECT_EQ(groupNames(p),
              (std::vector<std::u16string>{u"G1", u"New Group", u"New Group (1)", u"Pad (1)", u"Pad (2)"}));
    EXPECT_EQ(f.programs[1]->groups().front().get(), f.groups[1].get()) << "the shared group stays in P1";
}

TEST(GroupCommands, RefusedWithoutProgramOrGroup) {
    UndoFrame f;
    f.selectSlot(0, 0);
    // The program is still current here, so these three refusals come from the empty selection and
    // not from a missing program.
    f.e.groups.clear();
    refused(f, [&] { f.e.addSplit(40); });
    refused(f, [&] { f.e.deleteSplit(); });
    refused(f, [&] { f.e.moveCells(1, 0); });
    // No program is expressed by the address of Program::none(), not by a null pointer. The group
    // selection is still empty from above.
    f.e.currentProgram = &Program::none();
    refused(f, [&] { f.e.newGroup(u"New Group"); });
    refused(f, [&] { f.e.duplicateGroups(); });
    refused(f, [&] { f.e.deleteGroups(); });
}

TEST(SplitCommands, AddAndDeleteSplits) {
    UndoFrame f;
    f.selectSlot(0, 0);
    f.selectGroups({0}, 0);
    Group& g = *f.groups[0];  // splits at 0 (looped) and 60 (sliced)

    oneStep(
        f, [&] { f.e.addSplit(40); }, [&] { EXPECT_EQ(f.e.splits.current, 0) << "a valid selection stays"; });
    EXPECT_EQ(splitKeys(g), (std::vector<int>{0, 40, 60}));
    // The new key 40 falls between 0 and 60, so the wave and the sustain loop come from the split
    // at 0.
    EXPECT_EQ(&g.splits()[1].wave(), f.waves[0].get()) << "cut from the split below";
    EXPECT_EQ(g.splits()[1].sustainLoop, g.splits()[0].sustainLoop);

    // Index 2 is the split at 60, the last one. Once it is gone index 2 no longer exists, so the
    // selection must fall back to 1.
    f.e.splits.select(2, true);
    oneStep(
        f, [&] { f.e.deleteSplit(); }, [&] { EXPECT_EQ(f.e.splits.current, 1); });
    EXPECT_EQ(splitKeys(g), (std::vector<int>{0, 40}));

    // The only split of a group gives way to one default split.
    f.selectGroups({1}, 1);
    f.e.splits.select(0, true);
    oneStep(
        f, [&] { f.e.deleteSplit(); }, [&] { EXPECT_EQ(f.e.splits.current, 0); });
    ASSERT_EQ(f.groups[1]->splits().size(), 1u);
    EXPECT_FALSE(f.groups[1]->splits()[0].hasSound());
}

TEST(SplitCommands, AssignWaveAndMatrix) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Group& g = *f.groups[1];  // one split on the plain wave
    // The reference is kept through undo and redo, so the split has to stay at the same place in
    // memory.
    Split& s = g.splits()[0];

    oneStep(f, [&] { f.e.assign(&g, s, f.waves[0].get()); });
    EXPECT_EQ(&s.wave(), f.waves[0].get());
    EXPECT_EQ(s.sustainLoop, 0);
    EXPECT_EQ(s.releaseLoop, 0);
    // Assigning what the split already plays must not leave an empty step in the undo list.
    refused(f, [&] { f.e.assign(&g, s, f.waves[0].get()); });

    oneStep(f, [&] { f.e.assign(&g, s, f.matrix.get()); });
    EXPECT_EQ(s.kind(), Split::KindMatrix);
    EXPECT_EQ(&s.waveMatrix(), f.matrix.get());
    EXPECT_EQ(s.sustainLoop, -1);
    refused(f, [&] { f.e.assign(&g, s, f.matrix.get()); });
}

TEST(SplitCommands, CopyAndSwapKeepTheKeys) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Group& a = *f.groups[0];
    Group& b = *f.groups[2];  // its split at 72 plays the looped wave, as does a's first
    f.selectGroups({0}, 0);

    f.e.splits.select(0, true);
    Split& target = b.splits()[1];
    ASSERT_EQ(&target.wave(), &a.splits()[0].wave());
    // Set outside any step, so that target differs from a's first split by more than its key. The
    // swap is still refused because both have the same contents otherwise.
    target.setFine(12);  // keys, fine and root may differ
    refused(f, [&] { f.e.copySplit(&b, target, true); });

    f.e.splits.select(1, true);  // a's sliced split at 60
    // Both splits are copied by value, since the swap overwrites the originals that the checks
    // compare against.
    const Split sliced = a.splits()[1];
    const Split looped = target;
    oneStep(f, [&] { f.e.copySplit(&b, target, true); });
    EXPECT_EQ(&b.splits()[1].wave(), &sliced.wave());
    EXPECT_EQ(&a.splits()[1].wave(), &looped.wave());
    EXPECT_EQ(b.splits()[1].key, 72);
    EXPECT_EQ(a.splits()[1].key, 60);
    // Takes the swap back so that the one-way copy starts from the same two splits.
    f.e.undo();

    // Alt: only the target receives the dragged split's contents.
    oneStep(f, [&] { f.e.copySplit(&b, b.splits()[1], false); });
    EXPECT_EQ(&b.splits()[1].wave(), &sliced.wave());
    EXPECT_EQ(&a.splits()[1].wave(), &sliced.wave());
}

TEST(CellCommands, MoveCellsWrapsAround) {
    UndoFrame f;
    f.e.matrices.selectItem(f.matrix.get(), true);
    WaveMatrix& m = *f.matrix;
    // Copies, not references, because the moves overwrite these cells.
    const Cell c00 = m.cell(0, 0), c10 = m.cell(1, 0);

    f.e.cells.select(CellPoint{0, 0}, true);
    // The row is two cells wide, so column 0 moved by -1 wraps to column 1. The single cell
    // changes places with the one it lands on, and the selection follows it.
    oneStep(
        f, [&] { f.e.moveCells(-1, 0); },
        [&] {
            EXPECT_EQ(f.e.cells.indices, (std::set<CellPoint>{CellPoint{1, 0}}));
        });
    EXPECT_EQ(m.cell(1, 0), c00);
    EXPECT_EQ(m.cell(0, 0), c10);
    f.e.undo();

    // A whole selected row moved right rotates: the wrapping cell is not exchanged.
    f.e.cells.select(CellPoint{0, 0}, true);
    f.e.cells.select(CellPoint{1, 0}, false);
    const Cell c01 = m.cell(0, 1);
    // Both cells move at once: (0,0) goes to (1,0) and (1,0) wraps to (0,0). Exchanging them one
    // after the other would swap them twice and end where it began, which oneStep would report as
    // no change.
    oneStep(
        f, [&] { f.e.moveCells(1, 0); },
        [&] {
            EXPECT_EQ(f.e.cells.indices, (std::set<CellPoint>{CellPoint{0, 0}, CellPoint{1, 0}}));
        });
    EXPECT_EQ(m.cell(1, 0), c00);
    EXPECT_EQ(m.cell(0, 0), c10);
    // Wrapping stays within the row, so the row below keeps its cell.
    EXPECT_EQ(m.cell(0, 1), c01);
}

TEST(GroupCommands, ResetFadesAndTheSplitCopyButton) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Group& g = *f.groups[0];  // splits at 0 and 60
    // The fade is made to differ from the range first, as otherwise the reset would change nothing
    // and oneStep would fail.
    g.fade = KeyRange{10, 100, 20, 110};
    f.selectGroups({0}, 0);
    oneStep(f, [&] { f.e.resetFadeRegions(); });
    EXPECT_EQ(g.fade, g.range);

    f.e.splits.select(1, true);
    // The copy starts one key above its source, so 60 gives 61.
    oneStep(f, [&] { f.e.duplicateSplit(); });
    EXPECT_EQ(splitKeys(g), (std::vector<int>{0, 60, 61}));
    EXPECT_EQ(&g.splits()[2].wave(), &g.splits()[1].wave());
    f.e.splits.select(1, true);
    refused(f, [&] { f.e.duplicateSplit(); });  // a split starts at 61 already

    // At the group's high key the group grows by one key.
    g.setHighKey(61);
    f.e.splits.select(2, true);
    oneStep(f, [&] { f.e.duplicateSplit(); });
    EXPECT_EQ(splitKeys(g), (std::vector<int>{0, 60, 61, 62}));
    EXPECT_EQ(g.range.highKey, 62);
}
