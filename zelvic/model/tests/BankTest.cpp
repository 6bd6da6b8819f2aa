/*
 * Pins down what the bank model's copies, assignments and comparisons take along and what they
 * leave behind, from a slot up through programs and performances to a whole bank. A plain copy
 * shares its child objects, while a copy made with a new name clones them. Equality skips some
 * state, such as play counters and certain automation numbers, so several checks compare equal
 * objects that still differ in a field. The shared none objects stand for nothing: containers skip
 * them and touching them leaves them unmodified.
 */
#include "zelvic/model/Bank.h"

#include <gtest/gtest.h>

#include "TestWaves.h"

using namespace ZV;
using MvLib::makeRef;
using ZVTest::makeWave;

TEST(ProgramSlot, CopyAssignAndCompare) {
    // Channels count from 0, so 16 is shown as Ch17. A slot on it also answers channel 3, so 16
    // does not stand for a single channel.
    ProgramSlot omni(16, &Program::none(), 0);
    EXPECT_EQ(omni.name, u"Ch17");
    EXPECT_TRUE(omni.playsChannel(3));
    EXPECT_EQ(ProgramSlot().name, u"Ch01");

    auto prog = makeRef<Program>(u"P");
    ProgramSlot a(2, prog.get(), 1);
    a.amp.value = 0.5f;
    a.amp.automation = 5;
    a.sends[0] = {3, {0.25f}, 9, true};
    a.polyphony = 8;
    // The copy constructor resets the amp's automation from 5 to -1 but keeps the send's 9. The
    // copy still equals its source, so equality does not look at the amp's automation.
    ProgramSlot copy(a);
    EXPECT_EQ(copy.amp.automation, -1);
    EXPECT_EQ(copy.sends[0].automation, 9);
    EXPECT_EQ(copy.polyphony, 8u);
    EXPECT_EQ(copy, a);

    // Assignment follows other rules than copying: pan keeps the target's own automation 7, the
    // send's automation is overwritten with 9, and polyphony stays at the target's 0 although the
    // source has 8.
    ProgramSlot target;
    target.pan.automation = 7;
    target = a;
    EXPECT_EQ(target.pan.automation, 7);  // keeps its own
    EXPECT_EQ(target.amp.automation, -1);
    EXPECT_EQ(target.sends[0].automation, 9);
    EXPECT_EQ(target.polyphony, 0u);  // not assigned
    EXPECT_EQ(target.program(), prog.get());

    // A send's automation (9 against 1) does not count for equality, but its level (0.25 against
    // 0.3) does.
    ProgramSlot b(a);
    b.sends[0].automation = 1;
    EXPECT_EQ(b, a);
    b.sends[0].level.value = 0.3f;
    EXPECT_NE(b, a);
}

TEST(ProgramSlot, ModifiedThroughProgramAndPolyphonyText) {
    auto prog = makeRef<Program>(u"P");
    prog->setFileInfo(MvLib::FS::FileInfo(u"/nonexistent/P.zvprog", 1, 1));
    ProgramSlot s(0, prog.get(), 0);
    // A slot reports itself modified when its program is, so clearing the slot's own flag is not
    // enough while the program stays touched.
    prog->touch();
    EXPECT_TRUE(s.isModified());
    s.clearModified();
    EXPECT_TRUE(s.isModified());  // the program's own state stays
    // The none slot is shared by all its users, so a touch must not leave it looking as if it had
    // something to save.
    ProgramSlot::none().touch();
    EXPECT_FALSE(ProgramSlot::none().isModified());

    EXPECT_EQ(ProgramSlot::formatPolyphony(0), u"-");
    EXPECT_EQ(ProgramSlot::formatPolyphony(12), u"12");
    // Each parse starts with n at 5, so a 5 afterwards shows that rejected text leaves the
    // caller's value alone. The last case has too many digits for 32 bits, whose largest value is
    // 4294967295. Zero means no limit, which is why both "unlimited" and "-" give 0 and 0 is
    // written as "-".
    struct {
        const char16_t* text;
        bool ok;
        std::uint32_t n;
    } cases[] = {{u"unlimited", true, 0}, {u"-", true, 0},   {u"12", true, 12},         {u"x", false, 5},
                 {u"", false, 5},         {u"-3", false, 5}, {u"99999999999", false, 5}};
    for (auto c : cases) {
        std::uint32_t n = 5;
        EXPECT_EQ(ProgramSlot::parsePolyphony(c.text, n), c.ok);
        EXPECT_EQ(n, c.n);
    }
}

TEST(Program, CopiesShareOrCloneGroups) {
    auto g = makeRef<Group>(u"G");
    Program p(u"P");
    p.addGroup(g.get());
    // The round-robin position belongs to one object: a copy starts again at 0, equality ignores
    // the 4 against 0, and the assignment further down keeps the target's 2.
    p.roundRobin = 4;
    Program copy(p);
    EXPECT_EQ(copy.roundRobin, 0);
    EXPECT_EQ(copy, p);
    EXPECT_EQ(copy.groups()[0].get(), g.get());
    // Copying under a new name clones the groups, so setting the low key to 10 in the clone leaves
    // the group g at 0. With a plain copy the edit would show in both programs.
    Program renamed(p, u"Q");
    EXPECT_NE(renamed, p);
    EXPECT_NE(renamed.groups()[0].get(), g.get());
    renamed.groups()[0]->setLowKey(10);
    EXPECT_EQ(g->range.lowKey, 0);
    Program target;
    target.roundRobin = 2;
    target = p;
    EXPECT_EQ(target.roundRobin, 2);
    Program::none().touch();
    EXPECT_FALSE(Program::none().isModified());
}

TEST(Program, SliceGroupsMoveUpByTheFirstOctaveShiftThatFits) {
    struct Case {
        int slices, end;
        std::vector<std::pair<int, int>> ranges;  // low and high key of each group
    } cases[] = {
        {21, 127, {{36, 56}}},            // slices end at key 20
        {101, 127, {{24, 124}}},          // 36 would pass 127
        {121, 127, {{0, 120}}},           // no shift fits
        {30, 19, {{36, 55}, {36, 45}}},   // the slices left over go to a second group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slices);
        auto w = makeWave(u"Beat", std::vector<MvPlug::Loop::Mode>(std::size_t(c.slices), MvPlug::Loop::Slice));
        Program p(u"P");
        p.addSliceGroups(*w, 0, std::int8_t(c.end));
        ASSERT_EQ(p.groups().size(), c.ranges.size());
        // Counts the slices used so far. The first split of each group must continue at this
        // number, 0 and then 20 in the two-group case, and the final total must equal the slice
        // count, so none is dropped between groups.
        int slice = 0;
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            const Group& g = *p.groups()[i];
            EXPECT_EQ(g.name, u"Beat");
            EXPECT_EQ(g.tuning, TuningFixed);
            EXPECT_EQ(g.range.lowKey, c.ranges[i].first);
            EXPECT_EQ(g.range.highKey, c.ranges[i].second);
            EXPECT_EQ(g.fade.highKey, g.range.highKey);
            // This must stop the test when it fails, as front() and back() on an empty vector are
            // undefined.
            ASSERT_FALSE(g.splits().empty());
            EXPECT_EQ(g.splits().front().key, g.range.lowKey);
            EXPECT_EQ(g.splits().back().key, g.range.highKey);
            EXPECT_EQ(g.splits().front().sustainLoop, slice);
            slice += int(g.splits().size());
        }
        EXPECT_EQ(slice, c.slices);
    }
    // A wave without slices, or no room for one, adds nothing.
    auto plain = makeWave(u"Plain", {MvPlug::Loop::Forward});
    Program p(u"P");
    p.addSliceGroups(*plain, 0, 127);
    auto sliced = makeWave(u"S", {MvPlug::Loop::Slice});
    // The key range starts at 10 and ends at 5, so it has no key for even one slice.
    p.addSliceGroups(*sliced, 10, 5);
    EXPECT_TRUE(p.groups().empty());
}

TEST(Performance, CopiesAndEquality) {
    auto s = makeRef<ProgramSlot>();
    Performance p(u"Perf");
    p.addSlot(s.get());
    Performance copy(p);
    EXPECT_EQ(copy, p);
    Performance renamed(p, u"Other");
    EXPECT_NE(renamed, p);
    EXPECT_NE(renamed.slots()[0].get(), s.get());
    // The slot is added a second time, yet one removal empties the list, so a duplicate add leaves
    // no entry behind.
    p.addSlot(s.get());
    p.removeSlot(s.get());
    EXPECT_TRUE(p.slots().empty());
    // With no slots left, the size is the four UTF-16 characters of "Perf" at two bytes each plus
    // a fixed 128.
    EXPECT_EQ(p.memUsage(), 2 * (4u) + 128);
}

TEST(Bank, AddSkipsNoneAndDuplicates) {
    Bank b;
    auto p = makeRef<Program>(u"P");
    b.addProgram(p.get()).addProgram(p.get()).addProgram(&Program::none());
    EXPECT_EQ(b.programs().size(), 1u);
    b.addWave(&MvPlug::Wave::none()).addPerformance(&Performance::none()).addWaveMatrix(&WaveMatrix::none());
    EXPECT_TRUE(b.waves().empty());

    // Made with plain new instead of makeRef, so the test owns this reference itself and has to
    // give it up with release() at the end.
    WaveMatrix* m = new WaveMatrix(u"M");
    auto w = makeWave(u"w");
    m->cell(0, 0).setWave(*w);
    auto g = makeRef<Group>();
    g->addSplit(Split(*m, 0));
    auto q = makeRef<Program>(u"Q");
    q->addGroup(g.get());
    // Adding the program with its waves does not reach through the matrix its split plays, so the
    // wave list stays empty until the matrix itself is added with its waves.
    b.addProgramWithWaves(q.get());
    EXPECT_EQ(b.programs().size(), 2u);
    EXPECT_TRUE(b.waves().empty());
    b.addWaveMatrixWithWaves(m);
    EXPECT_EQ(b.waves().size(), 1u);
    EXPECT_EQ(b.waveMatrices().size(), 1u);
    m->release();
}

TEST(Bank, RemovePerformanceMovesCurrent) {
    Bank b;
    auto A = makeRef<Performance>(u"A"), B = makeRef<Performance>(u"B"), C = makeRef<Performance>(u"C");
    b.addPerformance(A.get()).addPerformance(B.get()).addPerformance(C.get());
    b.currentPerformance = A.get();
    // Removal picks a new current performance even when another one was removed. Taking B out of
    // A, B, C selects C, which moved into its place. Taking out C, then the last entry, selects A,
    // the new last one.
    b.removePerformance(B.get());
    EXPECT_EQ(b.currentPerformance, C.get());
    b.removePerformance(C.get());
    EXPECT_EQ(b.currentPerformance, A.get());
    b.removePerformance(B.get());  // not listed: nothing
    EXPECT_EQ(b.currentPerformance, A.get());
    b.removePerformance(A.get());
    EXPECT_EQ(b.currentPerformance, &Performance::none());
    EXPECT_FALSE(b.hasCurrentPerformance());
}

TEST(Bank, MergeCopyMoveAndClear) {
    Bank b(u"B");
    auto A = makeRef<Performance>(u"A");
    auto p = makeRef<Program>(u"P");
    auto w = makeWave(u"w");
    b.addPerformance(A.get()).addProgram(p.get()).addWave(w.get());
    b.currentPerformance = A.get();
    b.programChangeMode = ProgChangeMode::Program;
    b.externalControllers[3] = {7, 64};
    b.automationOffsets[1] = 0.5f;
    b.outputs[5].setStereo(true);

    Bank copy(b);
    EXPECT_EQ(copy.programs()[0].get(), p.get());
    // Merging a bank with the same contents adds nothing, since entries are matched by object and
    // the copy shares them.
    copy.merge(b);
    EXPECT_EQ(copy.programs().size(), 1u);
    EXPECT_EQ(copy.currentPerformance, A.get());

    Bank empty;
    empty.merge(b);
    EXPECT_EQ(empty.currentPerformance, A.get());
    EXPECT_EQ(empty.programChangeMode, ProgChangeMode::Performance);  // fields are not merged

    Bank own;
    // With false as second argument the output buses stay at their defaults, while the controllers
    // and the current performance are still taken over.
    own.assign(b, false);
    EXPECT_EQ(own.outputs, OutputBusTable());
    EXPECT_EQ(own.externalControllers[3].ctrl, 7);
    EXPECT_EQ(own.currentPerformance, A.get());

    Bank moved(std::move(copy));
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(moved.waves().size(), 1u);
    EXPECT_EQ(moved.performances().size(), 1u);

    // Clearing drops the lists, the name and the current performance but keeps the settings:
    // program change mode, controllers, automation offsets and outputs.
    b.clear();
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.programChangeMode, ProgChangeMode::Program);
    EXPECT_EQ(b.externalControllers[3].offset, 64);
    EXPECT_EQ(b.automationOffsets[1], 0.5f);
    EXPECT_EQ(b.outputs[5].channels, 2);
    EXPECT_TRUE(b.name.empty());
    EXPECT_FALSE(b.hasCurrentPerformance());
}

TEST(Bank, FindByPath) {
    Bank b;
    auto w = makeWave(u"w");
    w->setFileInfo(MvLib::FS::FileInfo(u"C:\\Samples\\Kick.wav", 1, 1));
    b.addWave(w.get());
    // Paths match regardless of letter case and slash direction, but over their full length: one
    // extra character at the end is a miss.
    EXPECT_EQ(b.findExistingWave(MvLib::FS::FileInfo(u"c:/samples/KICK.WAV", 1, 1)), w.get());
    EXPECT_EQ(b.findExistingWave(MvLib::FS::FileInfo(u"c:/samples/KICK.WAVx", 1, 1)), nullptr);
    EXPECT_EQ(b.findExistingProgram(MvLib::FS::FileInfo(u"c:/samples/KICK.WAV", 1, 1)), nullptr);
    EXPECT_EQ(LoadFilter::loadedNothing().findExistingWave(w->fileInfo), nullptr);
    std::u16string target = u"t";
    EXPECT_TRUE(SaveFilter::overwriteAll().mayOverwrite(u"x", target, 0));
    EXPECT_FALSE(SaveFilter::overwriteNone().mayOverwrite(u"x", target, 1));
    EXPECT_EQ(target, u"t");
}
