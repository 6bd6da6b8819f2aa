// MIDI select with the engine processing on its own thread: notes select the
// slot, group, split and wave that sound them.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "tests/support/AllocGuard.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/ui/core/MidiSelect.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

// The audio thread: serves one event at a time through processEvents and a
// block, and counts what that allocated.
struct AudioThread {
    explicit AudioThread(Zelvic& z) : z(z), thread([this] { run(); }) { waitServed(1); }
    ~AudioThread() {
        stop = true;
        thread.join();
    }
    void run() {
        EngineTest::Render r(64);
        r.record = false;
        for (int i = 0; i < 4; ++i) {
            Zelvic::Lock lock(z);
            r.block(z, 64);
        }
        ++served;
        while (!stop) {
            const std::uint32_t ev = request.exchange(0);
            if (!ev) {
                std::this_thread::yield();
                continue;
            }
            const auto e =
                MvPlug::MidiEvent::make(std::uint8_t(ev), std::uint8_t(ev >> 8), std::uint8_t(ev >> 16), 0);
            const std::size_t before = MvTest::allocationCount();
            {
                Zelvic::Lock lock(z);
                z.processEvents(&e, 1);
                r.block(z, 64);
            }
            allocations += MvTest::allocationCount() - before;
            ++served;
        }
    }
    void waitServed(int n) {
        while (served.load() < n) std::this_thread::yield();
    }
    // A note-on, processed before this returns.
    void note(int channel, int key, int velocity) {
        const int s = served.load();
        request = std::uint32_t(0x90 | channel) | std::uint32_t(key) << 8 | std::uint32_t(velocity) << 16;
        waitServed(s + 1);
    }
    Zelvic& z;
    std::atomic<std::uint32_t> request{0};
    std::atomic<int> served{0};
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> allocations{0};
    std::thread thread;
};

struct MidiSelectTest : ::testing::Test {
    MidiSelectTest() {
        wave = EngineTest::sineWave(440, 4000);
        second = EngineTest::sineWave(220, 4000);
        bound = EngineTest::install(z(), *wave, 0);
        {
            Zelvic::Lock lock(z());
            z().addWave(second.get());
        }
        // A layer over the same keys on its own wave.
        EngineTest::addGroup(bound, *second);
        bound.group->addWaveSplit(*second, 64);
        ui.performances.selectItem(bound.performance.get(), true);
    }
    Zelvic& z() { return *fx.plugin; }
    void play(int channel, int key, int velocity) {
        audio->note(channel, key, velocity);
        ui.midiSelectTask()->onIdle();
    }
    std::string selection() {
        std::string s = std::to_string(ui.slots.current) + "/" + std::to_string(ui.groups.current) + "/" +
                        std::to_string(ui.splits.current) + "/";
        s += ui.currentWave == wave.get() ? "w1" : ui.currentWave == second.get() ? "w2" : "-";
        return s;
    }

    UiTest::Fixture fx;
    PluginUi ui{z()};
    MvLib::SharedRef<MvPlug::Wave> wave, second;
    EngineTest::Bound bound;
    std::unique_ptr<AudioThread> audio = std::make_unique<AudioThread>(z());
};

}  // namespace

TEST_F(MidiSelectTest, NotesSelectSlotGroupSplitAndWaveAndLayersAlternate) {
    ui.enableMidiSelect(true);
    ASSERT_TRUE(ui.midiSelectOn());
    ui.groups.clear();
    // The layers alternate on repeated notes, then start again at the first.
    play(0, 60, 100);
    EXPECT_EQ(selection(), "0/0/0/w1");
    play(0, 60, 100);
    EXPECT_EQ(selection(), "0/1/0/w2");
    play(0, 70, 100);
    EXPECT_EQ(selection(), "0/0/1/w2") << "the split at or below the key";
    EXPECT_EQ(ui.groups.indices.size(), 1u);

    // Velocity 0 and an open edit group change nothing.
    const std::string before = selection();
    play(0, 60, 0);
    EXPECT_EQ(selection(), before);
    static_cast<Editor&>(ui).beginEdit(Edit::GroupContents);
    play(0, 60, 100);
    EXPECT_EQ(selection(), before);
    static_cast<Editor&>(ui).endEdit();
    // A note on a channel no slot plays: nothing reaches the editor.
    play(5, 60, 100);
    EXPECT_EQ(selection(), before);
    EXPECT_EQ(audio->allocations.load(), 0u) << "the audio side allocates nothing";
}

TEST_F(MidiSelectTest, ASlotOnChannel16TakesEveryChannel) {
    auto program = MvLib::makeRef<Program>(u"Omni");
    auto group = MvLib::makeRef<Group>(u"O");
    group->addWaveSplit(*second, 0);
    group->aeg.release = 0;
    program->addGroup(group.get());
    auto slot = MvLib::makeRef<ProgramSlot>(ProgramSlot::AllChannels, program.get(), 0);
    {
        Zelvic::Lock lock(z());
        z().addProgram(program.get());
        bound.performance->addSlot(slot.get());
    }
    ui.enableMidiSelect(true);
    play(9, 40, 100);
    EXPECT_EQ(ui.slots.current, 1);
    EXPECT_EQ(ui.currentProgram, program.get());
    EXPECT_EQ(ui.groups.current, 0);
    EXPECT_EQ(ui.currentWave, second.get());
    // Channel 0 is played by both: the search goes on from the last match,
    // whose one group is used up, starts again at the first slot and walks
    // its two layers before it comes back.
    std::string walk;
    for (int i = 0; i < 4; ++i) {
        play(0, 40, 100);
        walk += std::to_string(ui.slots.current) + ":" + std::to_string(ui.groups.current) + " ";
    }
    EXPECT_EQ(walk, "0:0 0:1 1:0 0:0 ");
    EXPECT_EQ(audio->allocations.load(), 0u);
}

TEST_F(MidiSelectTest, OffStopsListeningAtOnce) {
    ui.enableMidiSelect(true);
    play(0, 60, 100);
    ui.enableMidiSelect(false);
    EXPECT_FALSE(ui.midiSelectOn());
    EXPECT_EQ(ui.midiSelectTask(), nullptr);
    ui.groups.clear();
    audio->note(0, 60, 100);
    EXPECT_TRUE(ui.groups.empty());
    // Switching on twice keeps the one running.
    ui.enableMidiSelect(true);
    PluginUi::MidiSelect* running = ui.midiSelectTask();
    ui.enableMidiSelect(true);
    EXPECT_EQ(ui.midiSelectTask(), running);
}

TEST_F(MidiSelectTest, AGroupWithASwitcherIsSelectedOnlyWhereItWouldSound) {
    // The layer sounds only while key 5 is held.
    auto switcher = MvLib::makeRef<Switcher>();
    switcher->keyLo = 0;
    switcher->keyHi = 10;
    switcher->keyDown = 5;
    Group& layer = *bound.program->groups()[1];
    {
        Zelvic::Lock lock(z());
        layer.setSwitcher(switcher.get());
    }
    ui.enableMidiSelect(true);
    ui.groups.clear();
    play(0, 60, 100);
    EXPECT_EQ(selection(), "0/0/0/w1");
    play(0, 60, 100);
    EXPECT_EQ(selection(), "0/0/0/w1") << "the layer's switcher refuses the note";

    // Once key 5 is down the layer takes its turn again.
    play(0, 5, 100);
    std::set<int> chosen;
    for (int i = 0; i < 2; ++i) {
        play(0, 60, 100);
        chosen.insert(ui.groups.current);
    }
    EXPECT_EQ(chosen, (std::set<int>{0, 1}));

    // A switcher that is off tests nothing.
    const int served = audio->served.load();
    audio->request = std::uint32_t(0x80) | 5u << 8;  // key 5 up
    audio->waitServed(served + 1);
    {
        Zelvic::Lock lock(z());
        switcher->enabled = false;
    }
    chosen.clear();
    for (int i = 0; i < 2; ++i) {
        play(0, 60, 100);
        chosen.insert(ui.groups.current);
    }
    EXPECT_EQ(chosen, (std::set<int>{0, 1}));
}
