// Edits, undos and redos of every change kind while a second thread renders
// notes of the edited groups and waves: nothing is freed under a voice, and
// the audio path allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <utility>

#include "tests/support/AllocGuard.h"
#include "zelvic/engine/Voice.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/core/SelectionSet.h"
#include "zelvic/ui/core/Snapshots.h"
#include "zelvic/ui/tests/UndoFrame.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

// Plays notes on the two slots' channels and counts what rendering allocated.
struct NotePlayer {
    explicit NotePlayer(Zelvic& z) : z(z), thread([this] { run(); }) {}
    ~NotePlayer() {
        stop = true;
        thread.join();
    }
    void run() {
        EngineTest::Render r(64);
        r.record = false;
        std::mt19937 rng(5);
        // Warm up: the first blocks make the engine's buffers.
        for (int i = 0; i < 4; ++i) {
            Zelvic::Lock lock(z);
            r.block(z, 64);
        }
        for (int n = 0; !stop; ++n) {
            MvPlug::MidiEvent events[2];
            const auto key = std::uint8_t(std::uniform_int_distribution<int>(24, 110)(rng));
            const auto channel = std::uint8_t(n % 2);
            events[0] = MvPlug::MidiEvent::make(std::uint8_t(0x90 | channel), key, 100, 0);
            events[1] = MvPlug::MidiEvent::make(std::uint8_t(0x80 | channel), std::uint8_t(key - 12), 0, 8);
            const std::size_t before = MvTest::allocationCount();
            {
                Zelvic::Lock lock(z);
                z.processEvents(events, n % 3 == 0 ? 2 : 0);
                r.block(z, 64);
                const int playing = EngineTest::activeVoices(z);
                if (playing > mostVoices) mostVoices = playing;
            }
            allocations += MvTest::allocationCount() - before;
            ++blocks;
        }
    }
    void waitBlocks(int n) {
        const int until = blocks + n;
        while (blocks < until) std::this_thread::yield();
    }
    Zelvic& z;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<std::size_t> allocations{0};
    std::atomic<int> mostVoices{0};
    std::thread thread;
};

}  // namespace

TEST(SnapshotThreads, ScriptedEditsUndosAndRedosUnderRendering) {
    UiTest::UndoFrame f;
    // The scripted rows stand in for commands and hold the mutex around all
    // they do, selections included: not the editor's own way, not checked.
    struct Unchecked {
        void (*saved)() = std::exchange(ZV::Ui::selectionTellsHook, nullptr);
        ~Unchecked() { ZV::Ui::selectionTellsHook = saved; }
    } unchecked;
    // A render thread holds the mutex here, so the frame's probe would see it.
    f.notices.reset();
    const auto& rows = UiTest::editRows();
    std::mt19937 rng(1234);
    {
        NotePlayer player(f.z);
        player.waitBlocks(2);
        for (int i = 0; i < 1000; ++i) {
            const int what = std::uniform_int_distribution<int>(0, 9)(rng);
            if (what < 6) {
                // The rows write plain fields the render reads: held apart by the engine mutex.
                Zelvic::Lock lock(f.z);
                UiTest::runRow(f, rows[std::uniform_int_distribution<std::size_t>(0, rows.size() - 1)(rng)],
                               rng);
            } else if (what < 8)
                f.e.undo();
            else
                f.e.redo();
            if (i % 50 == 0) player.waitBlocks(1);
        }
        player.waitBlocks(2);
        EXPECT_GT(player.blocks.load(), 20);
        EXPECT_GT(player.mostVoices.load(), 2) << "notes sounded";
        EXPECT_EQ(player.allocations.load(), 0u) << "the audio path allocated";
    }
    EXPECT_GT(f.e.undoActions().size(), 100u);
}

TEST(SnapshotVoices, VoicesFollowAnEditAfterAnUndoThatGaveBackTheCount) {
    UiTest::UndoFrame f;
    f.selectSlot(0, 0);
    f.selectGroups({1}, 1);
    Group& g = *f.groups[1];
    EngineTest::Render r(64);
    f.z.sendNoteOn(0, 60, 100);
    r.block(f.z, 64);
    auto voiceOf = [&]() -> Voice* {
        for (Voice* v = f.z.voicesBegin(); v != f.z.activeVoiceEnd(); ++v)
            if (v->isActive() && v->group == &g) return v;
        return nullptr;
    };
    ASSERT_NE(voiceOf(), nullptr);
    auto edit = [&](float amp) {
        Editor::ChangeScope scope(f.e, Edit::GroupSoundParams);
        g.amp = amp;
    };
    const int count = g.modCount();
    edit(0.2f);
    r.block(f.z, 64);
    ASSERT_EQ(voiceOf()->groupChange, g.changeCount());
    // Between two blocks: undo gives back the count, a new edit takes the
    // same count again. The voice must still see a change.
    f.e.undo();
    edit(0.9f);
    EXPECT_EQ(g.modCount(), count + 1);
    EXPECT_NE(voiceOf()->groupChange, g.changeCount());
    r.block(f.z, 64);
    EXPECT_EQ(voiceOf()->groupChange, g.changeCount());
}

TEST(SnapshotVoices, UndoOfASampleEditStopsTheVoicesOfTheWave) {
    UiTest::UndoFrame f;
    f.selectSlot(0, 0);
    f.selectWaves({0}, 0);
    MvPlug::Wave& w = *f.waves[0];
    EngineTest::Render r(64);
    auto playing = [&](const MvPlug::Wave* wave) {
        int n = 0;
        for (Voice* v = f.z.voicesBegin(); v != f.z.activeVoiceEnd(); ++v)
            n += v->isActive() && v->wave == wave;
        return n;
    };
    {
        Editor::ChangeScope scope(f.e, Edit::WaveData);
        *w.samples.sampleAt(0, 5) = 0.75f;
    }
    f.z.sendNoteOn(0, 30, 100);  // G0's first split and G1
    r.block(f.z, 64);
    ASSERT_GT(playing(&w), 0);
    const int others = playing(f.waves[2].get());
    ASSERT_GT(others, 0);
    f.e.undo();
    EXPECT_EQ(playing(&w), 0);
    EXPECT_EQ(playing(f.waves[2].get()), others);
    EXPECT_NE(*w.samples.sampleAt(0, 5), 0.75f);
}
