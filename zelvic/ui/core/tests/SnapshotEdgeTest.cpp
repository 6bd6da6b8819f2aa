// The snapshots' edge cases over the frame's bank: what is recorded, what
// is touched, what undo selects, and the snapshots that find their element
// or switcher gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "zelvic/fx/Insert.h"
#include "zelvic/ui/core/Snapshots.h"
#include "zelvic/ui/tests/UndoFrame.h"

using namespace ZV;
using namespace ZV::Ui;
using UiTest::UndoFrame;

namespace {

// Runs edits against the frame's bank and checks the snapshots kept of them. An edit goes from
// beginEdit, which fills the pending list from what is selected, to endEdit, which drops snapshots
// that found no change and leaves the rest as one undo step; Editor::ChangeScope spans the same
// two calls. Tests read the pending list before the end or the step after it, then follow values,
// selection and modification counts through undo and redo.
struct SnapshotEdge : ::testing::Test {
    UndoFrame f;
    Editor& e = f.e;
    // The snapshots of the one step the last edit group left.
    std::vector<UiAction*> step() {
        std::vector<UiAction*> out;
        if (e.undoActions().empty()) return out;
        UiAction* a = e.undoActions().back().get();
        // Several snapshots of one edit come wrapped in a RestoreMultiple, while a lone one may be
        // the step itself; both give the same flat list. The undo list keeps ownership.
        if (auto* m = dynamic_cast<Editor::RestoreMultiple*>(a))
            for (auto& s : m->actions) out.push_back(s.get());
        else
            out.push_back(a);
        return out;
    }
    // Leaves the edit open, so the caller has to call endEdit. Read the pointers before that: the
    // editor owns them and drops unchanged ones there.
    std::vector<UiAction*> pendingAfterBegin(Edit kind) {
        e.beginEdit(kind);
        std::vector<UiAction*> out;
        for (auto& a : e.pendingActions()) out.push_back(a.get());
        return out;
    }
};

}  // namespace

TEST_F(SnapshotEdge, OneOfThreeGroupsChangedKeepsThreeCopiesAndTouchesOne) {
    f.selectSlot(0, 0);
    f.selectGroups({0, 1, 2}, 2);
    const int counts[3] = {f.groups[0]->modCount(), f.groups[1]->modCount(), f.groups[2]->modCount()};
    {
        Editor::ChangeScope scope(e, Edit::GroupContents);
        f.groups[2]->pan = 0.7f;
    }
    auto s = step();
    ASSERT_EQ(s.size(), 1u);
    auto* items = dynamic_cast<Editor::RestoreItems<GroupSelection, Group>*>(s[0]);
    ASSERT_NE(items, nullptr);
    // One snapshot covers the whole selection and so copies three groups, while the count goes up
    // just for groups[2], the one that differs from its copy at the end.
    EXPECT_EQ(items->copies.size(), 3u);
    EXPECT_EQ(f.groups[0]->modCount(), counts[0]);
    EXPECT_EQ(f.groups[1]->modCount(), counts[1]);
    EXPECT_EQ(f.groups[2]->modCount(), counts[2] + 1);
    // Undo selects the current group alone.
    e.undo();
    EXPECT_EQ(f.groups[2]->pan, Group(u"x").pan);
    EXPECT_EQ(e.groups.indices.size(), 1u);
    EXPECT_EQ(e.groups.currentElement(), f.groups[2].get());
    EXPECT_EQ(f.groups[2]->modCount(), counts[2]);
}

TEST_F(SnapshotEdge, ParameterBlocksGiveBackTheGroupsOwnCount) {
    for (Edit kind : {Edit::GroupSoundParams, Edit::GroupRangeParams}) {
        f.selectSlot(0, 0);
        f.selectGroups({1}, 1);
        // A starting count other than zero tells giving back the old count from clearing it: 5
        // becomes 6 with the edit and 5 again with undo, and the group still counts as modified.
        f.groups[1]->setModCount(5);
        {
            Editor::ChangeScope scope(e, kind);
            f.groups[1]->amp = 0.01f * float(kind);
            f.groups[1]->coarse = std::int8_t(kind);
        }
        EXPECT_EQ(f.groups[1]->modCount(), 6);
        e.undo();
        EXPECT_EQ(f.groups[1]->modCount(), 5) << int(kind);
        EXPECT_TRUE(f.groups[1]->isModified());
        e.redo();
        EXPECT_EQ(f.groups[1]->modCount(), 6);
        e.undo();
    }
}

TEST_F(SnapshotEdge, NoGroupSelectedLeavesAnEmptyBlockSnapshotThatIsDropped) {
    f.selectSlot(0, 0);
    e.groups.clear();
    // The parameter-block kind adds a snapshot even with no group to record; endEdit then finds
    // nothing to undo in it and makes no step.
    auto p = pendingAfterBegin(Edit::GroupSoundParams);
    ASSERT_EQ(p.size(), 1u);
    e.endEdit();
    EXPECT_TRUE(e.undoActions().empty());
    // The item kinds record nothing on an empty selection.
    for (Edit kind : {Edit::GroupContents, Edit::GroupSwitch, Edit::GroupInsertEffect, Edit::SplitContents}) {
        EXPECT_TRUE(pendingAfterBegin(kind).empty()) << int(kind);
        e.endEdit();
    }
}

TEST_F(SnapshotEdge, LoopListsOfThreeWavesTouchOnlyTheChangedOnes) {
    f.selectWaves({0, 1, 3}, 3);
    // counts[2] belongs to waves[3], not waves[2]: the array follows the selection {0, 1, 3}.
    const int counts[3] = {f.waves[0]->modCount(), f.waves[1]->modCount(), f.waves[3]->modCount()};
    {
        Editor::ChangeScope scope(e, Edit::LoopList);
        // Loop lists get a snapshot per selected wave, unlike GroupContents with its single
        // snapshot of several copies. The two whose lists end unchanged are dropped, which leaves
        // one in the step.
        EXPECT_EQ(e.pendingActions().size(), 3u);
        f.waves[1]->loops.pop_back();
    }
    EXPECT_EQ(step().size(), 1u);
    EXPECT_EQ(f.waves[0]->modCount(), counts[0]);
    EXPECT_EQ(f.waves[1]->modCount(), counts[1] + 1);
    EXPECT_EQ(f.waves[3]->modCount(), counts[2]);
    e.undo();
    EXPECT_EQ(f.waves[1]->loops.size(), 3u);
    EXPECT_EQ(f.waves[1]->modCount(), counts[1]);
}

TEST_F(SnapshotEdge, SplitWaveInfoRecordsOnlyTheRealSide) {
    f.selectSlot(0, 0);
    // G2's first split plays the matrix: its cell (0, 0) wave is recorded.
    f.selectGroups({2}, 2);
    e.splits.select(0, true);
    auto p = pendingAfterBegin(Edit::SplitWaveInfo);
    ASSERT_EQ(p.size(), 1u);
    auto* partial = dynamic_cast<Editor::RestorePartial<MvPlug::Wave, MvPlug::WaveInfoBase>*>(p[0]);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->parent, f.waves[3].get());
    const auto root = f.waves[3]->rootKey;
    // Read with the edit already open, and still the old count: it goes up by one at endEdit, once
    // the changed root key is found.
    const int count = f.waves[3]->modCount();
    f.waves[3]->rootKey = 40;
    e.endEdit();
    EXPECT_EQ(f.waves[3]->modCount(), count + 1);
    e.undo();
    EXPECT_EQ(f.waves[3]->rootKey, root);
    EXPECT_EQ(f.waves[3]->modCount(), count);
    EXPECT_EQ(MvPlug::Wave::none().modCount(), 0);
    // A wave split: its wave alone, never the "<none>" wave.
    f.selectGroups({0}, 0);
    e.splits.select(1, true);
    p = pendingAfterBegin(Edit::SplitWaveInfo);
    ASSERT_EQ(p.size(), 1u);
    using Partial = Editor::RestorePartial<MvPlug::Wave, MvPlug::WaveInfoBase>;
    EXPECT_EQ(dynamic_cast<Partial*>(p[0])->parent, f.waves[1].get());
    e.endEdit();
}

TEST_F(SnapshotEdge, TwoDeletedGroupsComeBackInPlace) {
    f.selectSlot(0, 0);
    Program& p0 = *f.programs[0];
    p0.setModCount(3);
    const auto before = p0.groups();
    {
        Editor::ChangeScope scope(e, Edit::GroupList);
        // Declared after the scope and so destroyed before it: the engine mutex is free again by
        // the time the scope ends the edit.
        Zelvic::Lock lock(f.z);
        // Erasing index 1 first removes groups 0 and 1. Starting with index 0 would shift the
        // list, and index 1 would then be group 2.
        p0.groups().erase(p0.groups().begin() + 1);
        p0.groups().erase(p0.groups().begin());
    }
    ASSERT_EQ(p0.groups().size(), 1u);
    EXPECT_EQ(p0.modCount(), 4);
    e.undo();
    EXPECT_EQ(p0.groups(), before);
    EXPECT_EQ(p0.modCount(), 3);
    EXPECT_EQ(e.groups.indices.size(), 1u);
    EXPECT_EQ(e.groups.currentElement(), before.back().get());
}

// The selection's listeners rebuild views: undo and redo tell them with the
// engine mutex free, or the audio thread's blocks would go silent meanwhile.
TEST_F(SnapshotEdge, UndoAndRedoTellTheSelectionWithTheEngineMutexFree) {
    f.selectSlot(0, 0);
    f.selectGroups({0, 1, 2}, 2);
    std::vector<bool> free;
    auto probe = e.groups.listen([&](GroupSelection&) {
        bool got = false;
        // Tried from a second thread because the thread running undo might hold the mutex itself.
        // Joining before got is read keeps the two threads from racing on it.
        std::thread audio([&] { got = Zelvic::TryLock(f.z).owns(); });
        audio.join();
        free.push_back(got);
    });
    {
        Editor::ChangeScope scope(e, Edit::GroupContents);
        f.groups[2]->pan = 0.7f;
    }
    {
        Editor::ChangeScope scope(e, Edit::GroupList);
        Zelvic::Lock lock(f.z);
        f.programs[0]->groups().erase(f.programs[0]->groups().begin());
    }
    free.clear();
    e.undo();
    e.undo();
    e.redo();
    e.redo();
    // Two undos and two redos with at least one notice apiece make four; without this the check
    // below could pass for lack of notices.
    EXPECT_GE(free.size(), 4u);
    EXPECT_EQ(std::count(free.begin(), free.end(), false), 0);
}

TEST_F(SnapshotEdge, AnUnchangedListIsDroppedAndLeavesItsParent) {
    f.selectSlot(0, 0);
    const int count = f.programs[0]->modCount();
    {
        Editor::ChangeScope scope(e, Edit::GroupList);
        auto& g = f.programs[0]->groups();
        // Two swaps give the original order back. What counts is the list at the end of the edit,
        // not the writes in between.
        std::swap(g[0], g[1]);
        std::swap(g[0], g[1]);
    }
    EXPECT_TRUE(e.undoActions().empty());
    EXPECT_EQ(f.programs[0]->modCount(), count);
}

TEST_F(SnapshotEdge, UndoOfFourCellsSelectsThemTheLastCurrent) {
    e.matrices.selectItem(f.matrix.get(), true);
    e.cells.clear();
    for (CellPoint p : {CellPoint{0, 0}, CellPoint{1, 0}, CellPoint{0, 1}, CellPoint{1, 1}})
        e.cells.select(p, false);
    {
        Editor::ChangeScope scope(e, Edit::MatrixCells);
        for (Cell& c : f.matrix->cells()) c.releaseLoop = 0;
    }
    // Narrowing the selection to one cell first means that the four cells selected after the undo
    // must come from the snapshot.
    e.cells.clear();
    e.cells.select(CellPoint{0, 0}, false);
    e.undo();
    EXPECT_EQ(e.cells.indices.size(), 4u);
    // The index set's order: the last of it is current.
    EXPECT_TRUE(e.cells.current == *e.cells.indices.rbegin());
    EXPECT_EQ(f.matrix->cell(0, 0).releaseLoop, -1);
}

TEST_F(SnapshotEdge, ANaNParameterCountsAsChanged) {
    f.selectSlot(0, 0);
    e.sendEffects.select(0, true);
    FX::Effect& unit = *e.sendEffects.currentElement();
    auto p = pendingAfterBegin(Edit::SendEffect);
    ASSERT_EQ(p.size(), 1u);
    // isUndoable compares the live unit with the recorded state at the moment of the call, so it
    // turns true within the same open edit.
    EXPECT_FALSE(p[0]->isUndoable(e));
    unit.param(0).setValue(std::numeric_limits<double>::quiet_NaN());
    // Makes sure that the parameter took the NaN as it is. NaN equals nothing, itself included,
    // and a test such as abs(now - before) > eps is false for it and would lose this edit.
    ASSERT_TRUE(std::isnan(unit.param(0).value()));
    EXPECT_TRUE(p[0]->isUndoable(e));
    e.endEdit();
}

TEST_F(SnapshotEdge, GroupCopiesEqualTheirOriginal) {
    // The switcher and the insert are compared by what they hold.
    for (auto& g : f.groups) {
        const Group copy(*g);
        EXPECT_TRUE(copy == *g);
    }
    Group copy(*f.groups[0]);
    // The copy has its own switcher: were it shared, this write would change both groups and they
    // would still compare equal.
    copy.switcher()->keyLo = 3;
    EXPECT_FALSE(copy == *f.groups[0]);
    copy = *f.groups[0];
    copy.setInsert(
        MvLib::SharedRef<FX::Insert>::adopt(FX::Insert::create(int(FX::InsertType::Chorus))).get());
    EXPECT_FALSE(copy == *f.groups[0]);
}

TEST_F(SnapshotEdge, SendUnitSnapshotNeedsAUnit) {
    f.selectSlot(0, 0);
    e.sendEffects.select(4, true);  // an empty place
    EXPECT_TRUE(pendingAfterBegin(Edit::SendEffect).empty());
    e.endEdit();
    e.sendEffects.select(1, true);
    EXPECT_EQ(pendingAfterBegin(Edit::SendEffect).size(), 1u);
    e.endEdit();
}

TEST_F(SnapshotEdge, AnElementOutsideItsListIsLeftAlone) {
    f.selectSlot(0, 0);
    f.selectGroups({0}, 0);
    e.splits.select(1, true);
    {
        Editor::ChangeScope scope(e, Edit::SplitContents);
        e.splits.currentElement()->setFine(9);
    }
    auto* sub = dynamic_cast<Editor::RestoreSubItem<SplitSelection>*>(step().at(0));
    ASSERT_NE(sub, nullptr);
    // Read after the edit, so it includes the edit's own increment. An undo that touched the group
    // would take it back by one.
    const int count = f.groups[0]->modCount();
    f.groups[0]->splits().pop_back();
    const auto splits = f.groups[0]->splits();
    e.undo();
    EXPECT_EQ(f.groups[0]->splits(), splits);
    EXPECT_EQ(f.groups[0]->modCount(), count);
}

TEST_F(SnapshotEdge, ASwitcherSnapshotOfAGroupWithoutOneDoesNothing) {
    f.selectSlot(0, 0);
    f.selectGroups({0}, 0);
    {
        Editor::ChangeScope scope(e, Edit::GroupSwitch);
        f.groups[0]->switcher()->rangeHi = 20;
    }
    ASSERT_EQ(step().size(), 1u);
    const int count = f.groups[0]->modCount();
    // With no switcher to restore, the undo still moves the step over to redo, but leaves the
    // group and its count alone.
    f.groups[0]->setSwitcher(nullptr);
    e.undo();
    EXPECT_EQ(f.groups[0]->switcher(), nullptr);
    EXPECT_EQ(f.groups[0]->modCount(), count);
    // A new switcher of the group takes the recorded settings.
    f.groups[0]->setSwitcher(MvLib::makeRef<Switcher>().get());
    e.redo();
    // 100 and not the edit's 20: the undo had no switcher to trade settings with, so the step
    // still carried those from before the edit, and redo wrote them.
    EXPECT_EQ(f.groups[0]->switcher()->rangeHi, 100);
}

TEST_F(SnapshotEdge, SampleDataKeepsTheEditedWaveModifiedAfterRedo) {
    f.selectWaves({0}, 0);
    const int start = f.waves[0]->modCount();
    {
        Editor::ChangeScope scope(e, Edit::WaveData);
        *f.waves[0]->samples.sampleAt(0, 10) = 0.25f;
    }
    EXPECT_EQ(f.waves[0]->modCount(), start + 1);
    e.undo();
    EXPECT_EQ(f.waves[0]->modCount(), start);
    EXPECT_NE(*f.waves[0]->samples.sampleAt(0, 10), 0.25f);
    e.redo();
    EXPECT_EQ(f.waves[0]->modCount(), start + 1);
    EXPECT_EQ(*f.waves[0]->samples.sampleAt(0, 10), 0.25f);
    // Samples that end as they began leave no step and the count as it was.
    const int count = f.waves[0]->modCount();
    const std::size_t steps = e.undoActions().size();
    {
        Editor::ChangeScope scope(e, Edit::WaveData);
        *f.waves[0]->samples.sampleAt(0, 10) = 0.5f;
        *f.waves[0]->samples.sampleAt(0, 10) = 0.25f;
    }
    EXPECT_EQ(e.undoActions().size(), steps);
    EXPECT_EQ(f.waves[0]->modCount(), count);
}

TEST_F(SnapshotEdge, RecordLoopFindsTheLoopByValue) {
    f.selectWaves({0}, 0);
    e.beginEdit(Edit::Unspecified);
    e.recordLoop(MvPlug::Loop("nope", 1, 2, MvPlug::Loop::Forward));
    EXPECT_TRUE(e.pendingActions().empty());
    // A copy, not a reference: it has to keep the old end while loops[1].end becomes 1900, to be
    // compared after the undo.
    const MvPlug::Loop second = f.waves[0]->loops[1];
    e.recordLoop(second);
    ASSERT_EQ(e.pendingActions().size(), 1u);
    auto* sub = dynamic_cast<Editor::RestoreSubItem<LoopSelection>*>(e.pendingActions()[0].get());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->index, 1u);
    EXPECT_EQ(sub->kind, std::uint8_t(Edit::LoopContents));
    f.waves[0]->loops[1].end = 1900;
    e.endEdit();
    e.undo();
    EXPECT_EQ(f.waves[0]->loops[1], second);
    EXPECT_EQ(e.loops.current, 1);
}
