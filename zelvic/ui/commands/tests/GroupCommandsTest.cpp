// The group, split and cell commands over the frame's bank: each makes one
// undo step whose undo and redo give back the bytes before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "mvlib/Text.h"
#include "zelvic/docs/AutoMapper.h"
#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/tests/CommandSteps.h"

using namespace ZV;
using namespace ZV::Ui;
using UiTest::BankState;
using UiTest::oneStep;
using UiTest::refused;
using UiTest::UndoFrame;

namespace {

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
    Program& p = *f.programs[0];
    ASSERT_EQ(f.e.currentProgram, &p);

    oneStep(f, [&] { f.e.newGroup(u"New Group"); });
    oneStep(f, [&] { f.e.newGroup(u"New Group"); });
    EXPECT_EQ(groupNames(p),
              (std::vector<std::u16string>{u"G0", u"G1", u"G2", u"New Group", u"New Group (1)"}));
    // The second new group, at index 4, is selected alone.
    EXPECT_EQ(f.e.groups.indices, (std::set<unsigned>{4}));
    EXPECT_EQ(p.groups()[4]->splits().size(), 1u);

    // Two groups with the same name make the naming visible: the first copy becomes "Pad (1)", and
    // the second must also avoid that one and becomes "Pad (2)".
    f.groups[0]->name = u"Pad";
    f.groups[2]->name = u"Pad";
    f.selectGroups({0, 2}, 2);
    oneStep(f, [&] { f.e.duplicateGroups(); });
    const auto names = groupNames(p);
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[5], u"Pad (1)");
    EXPECT_EQ(names[6], u"Pad (2)");
    EXPECT_EQ(p.groups()[5]->splits(), f.groups[0]->splits()) << "copies in selection order";
    EXPECT_NE(p.groups()[5].get(), f.groups[0].get());

    // Indices 0 and 2 are the two groups called "Pad". The selection falls back to index 0 of the
    // shortened list, and the copies remain under their own names.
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
    f.e.groups.clear();
    refused(f, [&] { f.e.addSplit(40); });
    refused(f, [&] { f.e.deleteSplit(); });
    // Deselected, but still at the current index.
    f.selectGroups({0}, 0);
    // Deselecting leaves the current element in place, so a command that looked only at
    // currentElement() would still act. The commands must check that the group is selected.
    f.e.groups.deselect(f.groups[0].get());
    ASSERT_NE(f.e.groups.currentElement(), nullptr);
    refused(f, [&] { f.e.addSplit(40); });
    refused(f, [&] { f.e.deleteSplit(); });
    refused(f, [&] { f.e.duplicateSplit(); });
    refused(f, [&] { f.e.moveCells(1, 0); });
    // Having no program is expressed by the Program::none() object rather than by a null pointer,
    // and the group commands must refuse it.
    f.e.currentProgram = &Program::none();
    refused(f, [&] { f.e.newGroup(u"New Group"); });
    refused(f, [&] { f.e.duplicateGroups(); });
    refused(f, [&] { f.e.deleteGroups(); });
}

// The views that hear of a new group or split rebuild themselves: they are
// told with the engine mutex free, or the audio thread's blocks go silent.
TEST(GroupCommands, NewGroupsAndSplitsAreToldWithTheEngineMutexFree) {
    UndoFrame f;
    f.selectSlot(0, 0);
    f.selectGroups({0}, 0);
    std::vector<bool> free;
    auto probe = [&] {
        bool got = false;
        // The lock is tried from a second thread, as the audio thread would do. A try on the
        // thread that runs the command could say nothing useful, because a recursive mutex lets
        // its owner in again. The join makes the result ready before it is stored.
        std::thread audio([&] { got = Zelvic::TryLock(f.z).owns(); });
        audio.join();
        free.push_back(got);
    };
    auto groupsHeard = f.e.groups.listen([&](GroupSelection&) { probe(); });
    auto splitsHeard = f.e.splits.listen([&](SplitSelection&) { probe(); });
    auto eventsHeard = f.e.listen([&](const Event&) { probe(); });
    f.e.newGroup(u"New Group");
    // newGroup() left the new group selected, so the first one is chosen again for the split
    // commands.
    f.selectGroups({0}, 0);
    f.e.addSplit(40);
    f.e.deleteSplit();
    // Makes sure that the listeners were really called; with no calls at all the check below would
    // pass as well.
    EXPECT_GE(free.size(), 4u);
    EXPECT_EQ(std::count(free.begin(), free.end(), false), 0);
}

TEST(SplitCommands, AddAndDeleteSplits) {
    UndoFrame f;
    f.selectSlot(0, 0);
    f.selectGroups({0}, 0);
    Group& g = *f.groups[0];  // splits at 0 (looped) and 60 (sliced)

    // Key 40 falls inside the split that runs from 0 to 59. The new split takes over that split's
    // wave and loops and is sorted in between 0 and 60.
    oneStep(
        f, [&] { f.e.addSplit(40); }, [&] { EXPECT_EQ(f.e.splits.current, 0) << "a valid selection stays"; });
    EXPECT_EQ(splitKeys(g), (std::vector<int>{0, 40, 60}));
    EXPECT_EQ(&g.splits()[1].wave(), f.waves[0].get()) << "cut from the split below";
    EXPECT_EQ(g.splits()[1].sustainLoop, g.splits()[0].sustainLoop);

    // Index 2 is the split at 60, the last one. Once it is deleted the current index would lie
    // past the end, so it moves down to 1.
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
    // A group is never left without a split here; the replacement has neither wave nor matrix.
    EXPECT_FALSE(f.groups[1]->splits()[0].hasSound());
}

TEST(SplitCommands, AssignWaveAndMatrix) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Group& g = *f.groups[1];  // one split on the plain wave
    Split& s = g.splits()[0];

    // The split had the plain wave. With the looped wave its sustain and release loops are set to
    // the first loop, 0, and a matrix sets the sustain loop back to -1.
    oneStep(f, [&] { f.e.assign(&g, s, f.waves[0].get()); });
    EXPECT_EQ(&s.wave(), f.waves[0].get());
    EXPECT_EQ(s.sustainLoop, 0);
    EXPECT_EQ(s.releaseLoop, 0);
    // Assigning what the split already plays must not leave an empty step in the undo queue.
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
    // The two splits now differ in key and fine tuning, which a copy leaves alone. Their contents
    // are otherwise the same, so there is nothing to exchange and the command refuses.
    target.setFine(12);  // keys, fine and root may differ
    refused(f, [&] { f.e.copySplit(&b, target, true); });

    f.e.splits.select(1, true);  // a's sliced split at 60
    // Copies by value, because the exchange overwrites both splits and the expected waves must be
    // known afterwards.
    const Split sliced = a.splits()[1];
    const Split looped = target;
    oneStep(f, [&] { f.e.copySplit(&b, target, true); });
    EXPECT_EQ(&b.splits()[1].wave(), &sliced.wave());
    EXPECT_EQ(&a.splits()[1].wave(), &looped.wave());
    EXPECT_EQ(b.splits()[1].key, 72);
    EXPECT_EQ(a.splits()[1].key, 60);
    // Undoes the exchange, so that the one-way copy below starts from two different splits again.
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
    const Cell c00 = m.cell(0, 0), c10 = m.cell(1, 0);

    // The matrix has two columns and a point is written as column, row. One step left from column
    // 0 therefore lands on column 1 of the same row, and the two cells change places.
    f.e.cells.select(CellPoint{0, 0}, true);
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
    // The argument false adds the cell, so both columns of row 0 are selected. Each cell moves one
    // to the right and the last comes round to column 0; the selected points stay the same.
    f.e.cells.select(CellPoint{1, 0}, false);
    const Cell c01 = m.cell(0, 1);
    oneStep(
        f, [&] { f.e.moveCells(1, 0); },
        [&] {
            EXPECT_EQ(f.e.cells.indices, (std::set<CellPoint>{CellPoint{0, 0}, CellPoint{1, 0}}));
        });
    EXPECT_EQ(m.cell(1, 0), c00);
    EXPECT_EQ(m.cell(0, 0), c10);
    // The other row is not selected and must keep its contents.
    EXPECT_EQ(m.cell(0, 1), c01);
}

TEST(GroupCommands, ResetFadesAndTheSplitCopyButton) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Group& g = *f.groups[0];  // splits at 0 and 60
    // Any difference from the group's range counts as a fade. The reset copies the range over it,
    // after which a second reset has nothing to do.
    g.fade = KeyRange{10, 100, 20, 110};
    f.selectGroups({0}, 0);
    oneStep(f, [&] { f.e.resetFadeRegions(); });
    EXPECT_EQ(g.fade, g.range);
    refused(f, [&] { f.e.resetFadeRegions(); });  // no fades left

    f.e.splits.select(1, true);
    // The copy starts one key above its source, so the split at 60 gives one at 61. If a split
    // already starts on that key the command refuses.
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

namespace {

// Puts a group of the given key range, playing wave from its low key, into P0.
Group& addRangeGroup(UndoFrame& f, const char16_t* name, int low, int high, MvPlug::Wave& wave) {
    auto g = MvLib::makeRef<Group>(name);
    g->setWave(wave);
    g->setHighKey(std::int8_t(high));
    g->setLowKey(std::int8_t(low));
    // The group is built before the lock is taken, so the engine waits only for the change to the
    // program's list. The program then holds the group, which keeps the returned reference valid
    // after the local one ends. P0 has three groups at first, so the first group added this way
    // gets index 3.
    Zelvic::Lock lock(f.z);
    f.programs[0]->addGroup(g.get());
    return *g;
}

}  // namespace

TEST(GroupCommands, SeparateCutsTheGroupAtTheKey) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Program& p = *f.programs[0];
    Group& g = addRangeGroup(f, u"Keys", 36, 60, *f.waves[0]);
    g.addWaveSplit(*f.waves[2], 48);
    f.selectGroups({3}, 3);
    // A copy of the whole group, to compare with after the undo.
    const Group before = g;

    // The group covers 36 to 60. A cut at 36 would leave the lower part empty, and 61 and 20 lie
    // outside the range.
    for (int key : {36, 61, 20}) refused(f, [&] { f.e.separateGroup(std::int8_t(key)); });
    // The split at 36 sounds up to 47, so a cut at 40 goes through it: it stays in the lower part
    // and starts again at 40 in the upper one. The split at 48 lies wholly above the cut and moves
    // to the new group.
    oneStep(
        f, [&] { f.e.separateGroup(40); },
        [&] {
            ASSERT_EQ(p.groups().size(), 5u);
            EXPECT_EQ(f.e.groups.indices, (std::set<unsigned>{4})) << "the new part alone";
        });
    const Group& part = *p.groups()[4];
    EXPECT_EQ(g.range.lowKey, 36);
    EXPECT_EQ(g.range.highKey, 39);
    EXPECT_EQ(splitKeys(g), (std::vector<int>{36}));
    EXPECT_EQ(part.range.lowKey, 40);
    EXPECT_EQ(part.range.highKey, 60);
    EXPECT_EQ(splitKeys(part), (std::vector<int>{40, 48}));
    EXPECT_EQ(&part.splits()[0].wave(), f.waves[0].get()) << "the split over the cut is in both halves";
    // The new group is named after the wave of its first split, not after the group that it was
    // cut from.
    EXPECT_EQ(part.name, u"looped");
    f.e.undo();
    EXPECT_EQ(p.groups().size(), 4u);
    EXPECT_EQ(g, before);
    EXPECT_EQ(splitKeys(g), (std::vector<int>{36, 48}));

    f.e.groups.clear();
    refused(f, [&] { f.e.separateGroup(40); });
}

TEST(GroupCommands, SplitsToGroupsNamesEachAfterItsSound) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Program& p = *f.programs[0];
    Group& g = *f.groups[0];  // looped from 0, sliced from 60
    // The group now has splits at 0, 60 and 90, and the first and last play the same wave, so the
    // third new group needs a number after its name.
    g.addWaveSplit(*f.waves[0], 90);
    f.selectGroups({0}, 0);
    oneStep(
        f, [&] { f.e.splitsToGroups(); },
        [&] {
            EXPECT_EQ(f.e.groups.indices, (std::set<unsigned>{0})) << "the group after it, not the new ones";
        });
    EXPECT_EQ(groupNames(p),
              (std::vector<std::u16string>{u"G1", u"G2", u"looped", u"sliced", u"looped (1)"}));
    // Each new group ends one key below the next split, and the last one keeps the old group's
    // high key, 127.
    const std::vector<std::pair<int, int>> ranges{{0, 59}, {60, 89}, {90, 127}};
    for (std::size_t i = 0; i < 3; ++i) {
        const Group& part = *p.groups()[2 + i];
        EXPECT_EQ(part.range.lowKey, ranges[i].first) << i;
        EXPECT_EQ(part.range.highKey, ranges[i].second) << i;
        EXPECT_EQ(part.splits().size(), 1u);
    }

    // Groups of one split each: nothing to do.
    f.selectGroups({2, 3}, 2);
    refused(f, [&] { f.e.splitsToGroups(); });
}

TEST(GroupCommands, CombineAsksOnlyWhenGroupsOverlap) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Program& p = *f.programs[0];
    Group& a = addRangeGroup(f, u"A", 36, 47, *f.waves[0]);
    Group& b = addRangeGroup(f, u"B", 48, 60, *f.waves[2]);
    // Only the first group gets a narrower velocity range, so the check below can tell whose range
    // the combined group takes.
    a.setHighVelocity(100);
    f.selectGroups({3, 4}, 4);
    oneStep(f, [&] { f.e.combineGroups(); });
    EXPECT_TRUE(f.e.asked.empty());
    // P0 had five groups; the two selected ones give way to one, which takes the place of the
    // first at index 3.
    ASSERT_EQ(p.groups().size(), 4u);
    const Group& c = *p.groups()[3];
    EXPECT_EQ(c.name, u"A");
    EXPECT_EQ(c.range.lowKey, 36);
    EXPECT_EQ(c.range.highKey, 60);
    EXPECT_EQ(c.range.highVelocity, 100) << "the first group's velocity range";
    EXPECT_EQ(splitKeys(c), (std::vector<int>{36, 48}));
    EXPECT_EQ(&c.splits()[1].wave(), f.waves[2].get());
    f.e.undo();

    // Both groups now contain key 47, where before they met at 47 and 48 without sharing a key.
    // One shared key is enough for the question to be asked.
    b.setLowKey(47);
    f.selectGroups({3, 4}, 3);
    // 1 is No, which must leave bank and undo queue as they were; 0, set further down, is Yes.
    f.e.answers = {1};
    refused(f, [&] { f.e.combineGroups(); });
    EXPECT_EQ(f.e.asked, (std::vector<std::u16string>{u"Really combine?"}));
    f.e.answers = {0};
    oneStep(f, [&] { f.e.combineGroups(); });
    EXPECT_EQ(splitKeys(*p.groups()[3]), (std::vector<int>{36, 47}));
}

TEST(GroupCommands, AutoMapWithAStoredPreset) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Program& p = *f.programs[0];
    auto c4 = f.soxWave("Pad_C4", "sine 262", 1);
    auto e4 = f.soxWave("Pad_E4", "sine 330", 1);
    {
        Zelvic::Lock lock(f.z);
        f.z.addWave(c4.get());
        f.z.addWave(e4.get());
    }
    Group& g = addRangeGroup(f, u"Pads", 0, 127, *c4);
    g.addWaveSplit(*e4, 64);
    const std::u16string path = MvLib::fromUtf8((f.dir / "pads.ini").string());
    AutoMapOptions options;
    // A wave name is split into tokens: in "Pad_C4" the first, "Pad", is ignored and the second,
    // "C4", sets the root key.
    options.tokenRoles = {AutoMapper::Ignore, AutoMapper::SetRoot};
    // With merging off, each of the two waves gets a group of its own.
    options.mergeGroups = false;
    AutoMapPreset(path, options).save();
    // The options are read back from the file, so the mapping below depends on what was stored and
    // not on the object that wrote it.
    AutoMapPreset stored(path);
    stored.load();
    ASSERT_EQ(stored.tokenRoles, options.tokenRoles);

    f.z.settings().autoMapHighKey = 100;  // only the octave offset reads the note names
    f.selectGroups({3}, 3);
    oneStep(
        f, [&] { f.e.autoMap(stored); },
        [&] {
            EXPECT_EQ(f.e.groups.indices, (std::set<unsigned>{3, 4})) << "exactly the new groups";
        });
    // The one selected group gives way to two, so four groups become five.
    ASSERT_EQ(p.groups().size(), 5u);
    // The roots are 60 for C4 and 64 for E4. The keys between them are shared out: 61 and 62 go to
    // the lower wave, 63 to the upper one.
    EXPECT_EQ(p.groups()[3]->range.lowKey, 60);
    EXPECT_EQ(p.groups()[3]->range.highKey, 62);
    EXPECT_EQ(p.groups()[4]->range.lowKey, 63);
    EXPECT_EQ(p.groups()[4]->range.highKey, 64);
    EXPECT_EQ(&p.groups()[4]->splits()[0].wave(), e4.get());

    f.e.groups.clear();
    refused(f, [&] { f.e.autoMap(stored); });
}

namespace {
// Compares the group's address without following it, so it may be asked about a group that has
// already been freed. The lock keeps the voice list still while it is read.
bool playsGroup(Zelvic& z, const Group* g) {
    Zelvic::Lock lock(z);
    for (Voice* v = z.voicesBegin(); v != z.activeVoiceEnd(); ++v)
        if (v->isActive() && v->group == g) return true;
    return false;
}
}  // namespace

// The groups that leave the program go on sounding while a step holds them;
// once none does, the queue's release stops their voices before it frees them.
TEST(GroupCommands, SplitsToGroupsWithNotesSounding) {
    // With a queue size of 0 no step is kept, so the old group is released straight away; with
    // size 1 the step keeps it alive and its voices may go on.
    for (int size : {0, 1}) {
        SCOPED_TRACE(size);
        UiTest::Fixture fx;
        Zelvic& z = *fx.plugin;
        z.settings().undoQueueSize = size;
        auto wave = EngineTest::sineWave(220, 44100);
        auto bound = EngineTest::install(z, *wave, 0);
        bound.group->addWaveSplit(*wave, 64);
        fx.editor.performances.selectItem(bound.performance.get(), true);
        fx.editor.slots.select(0, true);
        fx.editor.groups.select(0, true);
        Group* doomed = bound.group.get();
        // Drops the test's own reference. From here on the program, and later an undo step, decide
        // how long the group lives; the raw pointer serves only for comparison.
        bound.group.reset();

        EngineTest::Render r(64);
        z.sendNoteOn(0, 60, 100);
        z.sendNoteOn(0, 70, 100);
        // Renders some blocks so that the two notes have become active voices before the group is
        // taken out of the program.
        for (int i = 0; i < 4; ++i) r.block(z, 64);
        ASSERT_GT(EngineTest::activeVoices(z), 0);
        ASSERT_TRUE(playsGroup(z, doomed));
        fx.editor.splitsToGroups();
        EXPECT_EQ(fx.editor.undoActions().size(), std::size_t(size));
        ASSERT_EQ(bound.program->groups().size(), 2u);
        EXPECT_NE(bound.program->groups()[0].get(), doomed);
        // Gives the engine further blocks after the command, so the check sees the voices as they
        // are once rendering has gone on.
        for (int i = 0; i < 8; ++i) r.block(z, 64);
        EXPECT_EQ(playsGroup(z, doomed), size == 1);
        // Key 72 lies above the split at 64, so it belongs to the second of the two new groups.
        z.sendNoteOn(0, 72, 100);
        for (int i = 0; i < 4; ++i) r.block(z, 64);
        EXPECT_TRUE(playsGroup(z, bound.program->groups()[1].get())) << "the new groups play";
    }
}
