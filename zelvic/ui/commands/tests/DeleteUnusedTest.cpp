// Deleting unused programs, wave matrices and waves: the question, the
// cleared undo queue, the three list events and what a level removes.
#include <gtest/gtest.h>

#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/tests/UndoFrame.h"

using namespace ZV;
using namespace ZV::Ui;
using UiTest::UndoFrame;

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// The frame plus an orphan wave, a wave that only a program without a slot
// plays, that program, and a matrix nothing maps. Only the bank holds them.
struct UnusedFrame : UndoFrame {
    UnusedFrame() {
        auto orphan = soxWave("orphan", "sine 100", 1);
        auto programOnly = soxWave("programOnly", "sine 200", 1);
        auto g = MvLib::makeRef<Group>(u"G");
        g->setWave(*programOnly);
        auto p = MvLib::makeRef<Program>(u"P unused");
        p->addGroup(g.get());
        auto m = MvLib::makeRef<WaveMatrix>(u"M unused");
        // Taken once the waves, group, program and matrix are built, so the engine is held up just
        // for the additions to its bank.
        Lock lock(z);
        z.addWave(orphan.get());
        z.addWave(programOnly.get());
        z.addProgram(p.get());
        z.addWaveMatrix(m.get());
        // The additions themselves mark the bank as modified. Clearing that here lets a test tell
        // that a later change came from the command.
        z.clearModified();
    }
    bool hasWave(const char16_t* name) {
        for (auto& w : z.waves())
            if (w->name == name) return true;
        return false;
    }
    std::vector<int> events;
    // Declared after events, so it is built later and destroyed earlier: the callback never writes
    // to a vector that is gone.
    Notifier<const Event>::Subscription subscription =
        e.listen([this](const Event& ev) { events.push_back(ev.kind); });
};

}  // namespace

// Levels 0 and 1 each remove one kind. At level 0 "programOnly" survives because the unused
// program still counts as a user of it; at level 2 that program goes first, so its wave becomes
// unused in the same run.
TEST(DeleteUnused, Levels) {
    struct Row {
        int level;
        const char16_t* word;
        std::size_t programs, matrices;
        bool orphan, programOnly;
    };
    for (const Row r : {Row{0, u"waves", 4, 2, false, true}, Row{1, u"matrices", 4, 1, true, true},
                        Row{2, u"programs, matrices and waves", 3, 1, false, false}}) {
        SCOPED_TRACE(r.level);
        UnusedFrame f;
        // Unloading a wave puts a step in the undo queue, so there is something for the command to
        // clear.
        f.selectWaves({2}, 2);
        f.e.unloadWaves();
        ASSERT_TRUE(f.e.canUndo());
        f.e.answers = {0};
        // Drops the events that the unload sent; only those of deleteUnused() are to be counted.
        f.events.clear();
        f.e.deleteUnused(r.level);
        ASSERT_EQ(f.e.asked.size(), 1u);
        EXPECT_EQ(f.e.asked[0], u"Delete unused items");
        EXPECT_EQ(f.e.texts[0], std::u16string(u"Delete unused ") + r.word +
                                    u"? This will clear the undo queue and cannot be undone.");
        EXPECT_FALSE(f.e.canUndo()) << "the queue is cleared";
        EXPECT_TRUE(f.e.undoActions().empty());
        // The program, wave and matrix lists are each told once, in this order, even when the
        // level removes items of one kind only.
        EXPECT_EQ(f.events, (std::vector<int>{2, 6, 8}));
        EXPECT_EQ(f.z.programs().size(), r.programs);
        EXPECT_EQ(f.z.waveMatrices().size(), r.matrices);
        EXPECT_EQ(f.hasWave(u"orphan"), r.orphan);
        EXPECT_EQ(f.hasWave(u"programOnly"), r.programOnly) << "level 2 removes the program, then its wave";
        EXPECT_TRUE(f.z.Bank::isModified());
        EXPECT_EQ(f.z.programs().end() - f.z.programs().begin(), std::ptrdiff_t(r.programs));
        for (auto& p : f.programs)
            EXPECT_NE(std::find_if(f.z.programs().begin(), f.z.programs().end(),
                                   [&](const auto& q) { return q.get() == p.get(); }),
                      f.z.programs().end())
                << "used programs stay";
    }
}

TEST(DeleteUnused, AWaveOnlyTheUndoQueueHoldsGoes) {
    UndoFrame f;
    f.z.settings().copyLoopsWhenReplacingWave = 2;
    MvPlug::Wave* plain = f.waves[2].get();
    // Waves 2 and 3 are selected with 3 as the current one, so the mappings of wave 2 move to wave
    // 3. After that, wave 2 is held by the bank, the undo step and the frame.
    f.selectWaves({2, 3}, 3);
    f.e.replaceMappings();
    f.z.settings().copyLoopsWhenReplacingWave = 0;
    f.waves.erase(f.waves.begin() + 2);  // the frame's own reference
    ASSERT_EQ(f.z.waves().size(), 4u);
    f.e.answers = {0};
    f.e.deleteUnused(0);
    ASSERT_EQ(f.z.waves().size(), 3u);
    // The pointer is only compared, never followed, since its wave may have been freed by now.
    for (auto& w : f.z.waves()) EXPECT_NE(w.get(), plain);
}

TEST(DeleteUnused, NoKeepsEverythingAndNothingUnusedTouchesNothing) {
    UnusedFrame f;
    f.selectWaves({0}, 0);
    f.e.unloadWaves();
    f.events.clear();
    f.e.answers = {1};
    f.e.deleteUnused(2);
    EXPECT_TRUE(f.e.canUndo()) << "no keeps the queue";
    EXPECT_EQ(f.z.programs().size(), 4u);
    EXPECT_TRUE(f.events.empty());

    UndoFrame g;
    // Sets the modification count to 0, so the last check can show that a run which finds nothing
    // unused adds nothing to it, although the three list events are still sent.
    g.z.clearModified();
    const auto sizes = [&] {
        return std::array{g.z.programs().size(), g.z.waves().size(), g.z.waveMatrices().size()};
    };
    const auto before = sizes();
    g.e.answers = {0};
    std::vector<int> events;
    auto sub = g.e.listen([&](const Event& ev) { events.push_back(ev.kind); });
    g.e.deleteUnused(2);
    EXPECT_EQ(events, (std::vector<int>{2, 6, 8}));
    EXPECT_EQ(sizes(), before);
    EXPECT_EQ(g.z.Bank::modCount(), 0) << "the bank's own count stays";
}
