// The wave menu's unload and replace and the loop list commands, each run as
// one step of the undo queue over the frame's bank.
#include <gtest/gtest.h>

#include <functional>

#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/tests/UndoFrame.h"

using namespace ZV;
using namespace ZV::Ui;
using MvPlug::Loop;
using MvPlug::LoopList;
using UiTest::BankState;
using UiTest::UndoFrame;

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// The sustain and release loop of a split, as indices into its wave's loop list; -1 stands for no
// loop.
std::pair<std::int32_t, std::int32_t> loopsOf(const Split& s) {
    return {s.sustainLoop, s.releaseLoop};
}

// Runs the command; it must be exactly one undo step that undo, redo and a
// second undo walk back and forth. The state is left after the command.
void oneStep(UndoFrame& f, const std::function<void()>& command,
             const std::function<void()>& rightAfter = {}) {
    const BankState before = f.state();
    const auto queued = f.e.undoActions().size();
    command();
    // For checks on what undo and redo do not keep, such as the selected loop: it has to run
    // before the first undo.
    if (rightAfter) rightAfter();
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's own
    // checks still run.
    ASSERT_EQ(f.e.undoActions().size(), queued + 1) << "one step";
    const BankState after = f.state();
    // Without a real change the undo and redo comparisons below would hold trivially.
    EXPECT_FALSE(after.image == before.image);
    f.e.undo();
    EXPECT_TRUE(f.state() == before) << "undo";
    f.e.redo();
    EXPECT_TRUE(f.state() == after) << "redo";
    // The second round shows that redo left the step fit to be undone again, not merely that the
    // state looked right once.
    f.e.undo();
    EXPECT_TRUE(f.state() == before) << "second undo";
    f.e.redo();
}

// Runs the command and checks that it changed and recorded nothing.
void nothing(UndoFrame& f, const std::function<void()>& command) {
    const BankState before = f.state();
    const auto queued = f.e.undoActions().size();
    command();
    EXPECT_EQ(f.e.undoActions().size(), queued);
    EXPECT_TRUE(f.state() == before);
    // The placeholder is shared by everything that has no wave. A loop added to it would outlive
    // this frame and turn up in later tests.
    EXPECT_EQ(MvPlug::Wave::none().loops.size(), 0u) << "the placeholder stays empty";
}

}  // namespace

TEST(WaveCommands, UnloadSendsItsSplitsToNone) {
    UndoFrame f;
    f.selectWaves({2}, 2);
    oneStep(f, [&] { f.e.unloadWaves(); });
    EXPECT_EQ(f.z.waves().size(), 3u);
    // The split itself stays in its group and plays the placeholder instead of the unloaded wave.
    EXPECT_EQ(&f.groups[1]->splits()[0].wave(), &MvPlug::Wave::none());
}

TEST(WaveCommands, ReplaceAsksOnceAndTheRememberTickSetsTheSetting) {
    struct Row {
        int answer;
        bool remember;
        // The setting holds 0 to ask, 1 to copy and 2 not to copy.
        std::int32_t setting;  // afterwards
        bool copied;
    };
    // Answer 0 is yes and 1 is no. With the tick, yes is stored as 1 and no as 2; without it the
    // setting stays 0, yet the answer still holds for this one replacement.
    for (const Row r :
         {Row{0, true, 1, true}, Row{1, true, 2, false}, Row{0, false, 0, true}, Row{1, false, 0, false}}) {
        SCOPED_TRACE(testing::Message() << r.answer << " " << r.remember);
        UndoFrame f;
        // The settings outlive the plug-in: every row starts from asking.
        f.z.settings().copyLoopsWhenReplacingWave = 0;
        MvPlug::Wave* looped = f.waves[0].get();
        MvPlug::Wave* plain = f.waves[2].get();
        f.e.answers = {r.answer};
        f.e.rememberTick = r.remember;
        // The last argument takes the old wave out of the bank, leaving 3 of 4. The test below
        // passes false and keeps all 4.
        oneStep(f, [&] { f.e.replaceWave(looped, plain, true); });
        ASSERT_EQ(f.e.asked.size(), 1u);
        EXPECT_EQ(f.e.asked[0], u"Copy loops?");
        EXPECT_EQ(f.e.texts[0], u"Wave looped has loops. Copy to replacement wave plain?");
        EXPECT_EQ(f.z.settings().copyLoopsWhenReplacingWave, r.setting);
        EXPECT_EQ(plain->loops.size(), r.copied ? 2u : 0u);
        EXPECT_EQ(f.z.waves().size(), 3u) << "the old wave left the bank";
        EXPECT_EQ(&f.groups[0]->splits()[0].wave(), plain);
        // The split's indices must fit the new wave. With the loops copied, index 0 exists there;
        // without them the wave has no loops, so both fall to -1.
        EXPECT_EQ(loopsOf(f.groups[0]->splits()[0]),
                  r.copied ? std::make_pair(0, 0) : std::make_pair(-1, -1));
    }
}

TEST(WaveCommands, ARememberedYesCopiesWithoutAsking) {
    UndoFrame f;
    f.z.settings().copyLoopsWhenReplacingWave = 1;
    oneStep(f, [&] { f.e.replaceWave(f.waves[3].get(), f.waves[2].get(), false); });
    EXPECT_TRUE(f.e.asked.empty());
    ASSERT_EQ(f.waves[2]->loops.size(), 1u);
    EXPECT_STREQ(f.waves[2]->loops[0].name, "c");
    EXPECT_EQ(f.z.waves().size(), 4u);
    f.z.settings().copyLoopsWhenReplacingWave = 2;
    f.e.replaceWave(f.waves[0].get(), f.waves[1].get(), false);
    EXPECT_TRUE(f.e.asked.empty()) << "the replacement has loops already: nothing to ask";
    // The settings outlive the plug-in, so asking is switched on again for the tests that follow.
    f.z.settings().copyLoopsWhenReplacingWave = 0;
}

TEST(WaveCommands, ReplaceMappingsMovesTheOthersToTheCurrentWave) {
    UndoFrame f;
    // A remembered no: the command neither stops to ask nor copies loops to the current wave.
    f.z.settings().copyLoopsWhenReplacingWave = 2;
    // Wave 3 is the current one and so the target; waves 0 and 2 give up their splits to it. Wave
    // 1 is left out as the control.
    f.selectWaves({0, 2, 3}, 3);
    oneStep(f, [&] { f.e.replaceMappings(); });
    f.z.settings().copyLoopsWhenReplacingWave = 0;
    EXPECT_EQ(f.z.waves().size(), 4u) << "all stay loaded";
    MvPlug::Wave* cell = f.waves[3].get();
    EXPECT_EQ(&f.groups[0]->splits()[0].wave(), cell);
    EXPECT_EQ(&f.groups[1]->splits()[0].wave(), cell);
    EXPECT_EQ(&f.groups[2]->splits()[1].wave(), cell);
    EXPECT_EQ(&f.groups[0]->splits()[1].wave(), f.waves[1].get()) << "the unselected wave keeps its split";
    EXPECT_EQ(&f.matrix->cell(1, 0).wave(), cell);
}

TEST(LoopCommands, CopyAndReplaceLoopsClampToTheTarget) {
    for (bool replace : {false, true}) {
        UndoFrame f;
        {
            Lock lock(f.z);
            // Its end at 90000 lies beyond the target's last frame, so an unclamped copy would
            // show.
            f.waves[3]->loops.push_back(Loop("far", 100, 90000, Loop::Forward));
        }
        f.selectWaves({0, 3}, 3);
        oneStep(f, [&] { f.e.copyLoops(replace); });
        const auto& l = f.waves[0]->loops;
        // The target has two loops of its own and receives two: four when they are added, two when
        // they replace the old ones. Either way the copies stand last, in their source order.
        ASSERT_EQ(l.size(), replace ? 2u : 4u);
        EXPECT_STREQ(l[l.size() - 2].name, "c");
        EXPECT_EQ(l.back().end, f.waves[0]->frames()) << "clamped to the target";
        EXPECT_STREQ(l[0].name, replace ? "c" : "sus");
    }
    UndoFrame f;
    f.selectWaves({3}, 3);
    // The current wave is the source. With nothing else selected there is no target.
    nothing(f, [&] { f.e.copyLoops(false); });
}

TEST(LoopCommands, AddLoop) {
    UndoFrame f;
    // No position on a wave without loops: Forward over the play range.
    f.selectWaves({2}, 2);
    MvPlug::Wave& plain = *f.waves[2];
    // unsigned(-1) means that no position is given.
    oneStep(
        f, [&] { f.e.addLoop(unsigned(-1)); }, [&] { EXPECT_EQ(f.e.loops.current, 0); });
    ASSERT_EQ(plain.loops.size(), 1u);
    EXPECT_STREQ(plain.loops[0].name, "loop 1");
    EXPECT_EQ(plain.loops[0].mode, Loop::Forward);
    EXPECT_EQ(plain.loops[0].start, plain.start);
    EXPECT_EQ(plain.loops[0].end, plain.end);

    // Inside the slice area: a slice up to the next slice, before it.
    f.selectWaves({1}, 1);
    MvPlug::Wave& sliced = *f.waves[1];
    // The new slice starts at 800, between the slices at 700 and 1400, so it takes index 2 and
    // ends where the next begins. Its name comes from the new number of loops, not from its place.
    oneStep(
        f, [&] { f.e.addLoop(800); }, [&] { EXPECT_EQ(f.e.loops.current, 2); });
    ASSERT_EQ(sliced.loops.size(), 4u);
    EXPECT_STREQ(sliced.loops[2].name, "Slc 4");
    EXPECT_EQ(sliced.loops[2].mode, Loop::Slice);
    EXPECT_EQ(sliced.loops[2].start, 800u);
    EXPECT_EQ(sliced.loops[2].end, 1400u);
    EXPECT_EQ(f.groups[3]->splits().size(), 4u) << "the slice group is laid out again";

    // A position past the wave still gives an ordered loop.
    f.selectWaves({2}, 2);
    oneStep(f, [&] { f.e.addLoop(999999); });
    // The wave already has the loop from the first step, so the new one is at index 1. A start
    // beyond the end would be a range no player can run through.
    EXPECT_LE(plain.loops[1].start, plain.loops[1].end);
}

TEST(LoopCommands, DuplicateMarksTheName) {
    // The mark needs a free character in the loop's name: "loop 12" becomes "loop 12+", while nine
    // characters leave no room and the copy keeps the name as it is.
    for (auto [name, copy] : {std::pair{"loop 12", "loop 12+"}, std::pair{"ninechars", "ninechars"}}) {
        UndoFrame f;
        {
            Lock lock(f.z);
            f.waves[0]->loops[0] = Loop(name, 100, 900, Loop::Forward);
        }
        f.selectWaves({0}, 0);
        f.e.loops.select(0, true);
        oneStep(
            f, [&] { f.e.duplicateLoop(); }, [&] { EXPECT_EQ(f.e.loops.current, 1); });
        ASSERT_EQ(f.waves[0]->loops.size(), 3u);
        EXPECT_STREQ(f.waves[0]->loops[1].name, copy);
        EXPECT_STREQ(f.waves[0]->loops[2].name, "rel") << "inserted after its original";
    }
}

TEST(LoopCommands, DeleteRepointsTheSplits) {
    UndoFrame f;
    {
        Lock lock(f.z);
        // Points the split at the second loop, "rel", so that deleting the first one has an index
        // to shift.
        f.groups[0]->splits()[0].sustainLoop = 1;
    }
    f.selectWaves({0}, 0);
    f.e.loops.select(0, true);
    oneStep(f, [&] { f.e.deleteLoops(); });
    ASSERT_EQ(f.waves[0]->loops.size(), 1u);
    // Loop 1 moved down to 0 and the split followed it. Left at 1, the index would lie past the
    // end of a list with one entry.
    EXPECT_EQ(f.groups[0]->splits()[0].sustainLoop, 0);
}

TEST(LoopCommands, MergingTwoSlicesSelectsTheMergedOne) {
    UndoFrame f;
    MvPlug::Wave& w = *f.waves[1];
    f.selectWaves({1}, 1);
    // The later slice is passed first, so the order of the arguments does not matter to the range:
    // the result takes the lower index and runs from the earlier start, 700, to the later end,
    // 2205.
    oneStep(
        f, [&] { f.e.mergeLoops(w.loops[2], w.loops[1]); },
        [&] { EXPECT_EQ(f.e.loops.current, 1) << "found by its index after the deletion"; });
    ASSERT_EQ(w.loops.size(), 2u);
    EXPECT_STREQ(w.loops[1].name, "s3");
    EXPECT_EQ(w.loops[1].start, 700u);
    EXPECT_EQ(w.loops[1].end, 2205u);
    // The layout group has one split per slice, so it shrinks from three to two along with them.
    EXPECT_EQ(f.groups[3]->splits().size(), 2u);
}

TEST(LoopCommands, DropSwapsOrCopies) {
    for (bool swap : {true, false}) {
        UndoFrame f;
        f.selectWaves({0}, 0);
        f.e.loops.select(0, true);  // "sus" 100..900
        MvPlug::Wave& cell = *f.waves[3];
        // The target loop takes on "sus" in both cases. Only a swap also sends "c" back to the
        // wave the loop came from.
        oneStep(f, [&] { f.e.dropLoop(&cell, cell.loops[0], swap); });
        EXPECT_STREQ(cell.loops[0].name, "sus");
        EXPECT_EQ(cell.loops[0].end, 900u);
        EXPECT_STREQ(f.waves[0]->loops[0].name, swap ? "c" : "sus");
    }
    UndoFrame f;
    f.selectWaves({0}, 0);
    f.e.loops.select(0, true);
    // Dropped on itself, a loop has nothing to swap with, so no step may be recorded.
    nothing(f, [&] { f.e.dropLoop(f.waves[0].get(), f.waves[0]->loops[0], true); });
}

TEST(LoopCommands, RefusedWithoutAWaveOrALoop) {
    UndoFrame f;
    f.e.waves.clear();
    ASSERT_EQ(f.e.currentWave, &MvPlug::Wave::none());
    Loop outside("x", 0, 10, Loop::Forward);
    // The lambdas hold f and outside by reference and look up their loops when called, so the same
    // table can run twice, first without a wave and then without a selected loop.
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"add", [&] { f.e.addLoop(unsigned(-1)); }},
        {"add at", [&] { f.e.addLoop(10); }},
        {"delete", [&] { f.e.deleteLoops(); }},
        {"duplicate", [&] { f.e.duplicateLoop(); }},
        {"merge", [&] { f.e.mergeLoops(outside, outside); }},
        {"drop", [&] { f.e.dropLoop(f.waves[0].get(), f.waves[0]->loops[0], true); }},
        {"redo layout", [&] { f.e.redoLayout(); }},
        {"replace mappings", [&] { f.e.replaceMappings(); }},
        {"copy", [&] { f.e.copyLoops(true); }},
    };
    for (auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        nothing(f, command);
    }
    // A wave, but no loop selected.
    f.selectWaves({0}, 0);
    f.e.loops.clear();
    for (auto& [name, command] : commands) {
        // These commands work without a selected loop, so only delete, duplicate, merge and drop
        // remain. The filter goes by the names in the table: a new entry that needs no loop must
        // be left out here too.
        if (std::string(name).starts_with("add") || std::string(name).starts_with("redo") ||
            std::string(name).starts_with("replace") || std::string(name) == "copy")
            continue;
        SCOPED_TRACE(std::string("no loop: ") + name);
        nothing(f, command);
    }
}
