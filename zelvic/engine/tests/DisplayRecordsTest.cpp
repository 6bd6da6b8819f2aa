// The records through which the editor's panes see voices and channels.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

#include "zelvic/engine/tests/EngineTestSupport.h"

using namespace ZV;
using namespace EngineTest;
using MvPlug::MidiEvent;

namespace {

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

TEST(DisplayRecords, ANoteShowsInItsVoiceAndChannelUntilItEnds) {
    auto wave = sineWave(300, 20000);
    Plugin z;
    z->setSampleRate(44100);
    z->setBlockSize(256);
    Bound s = install(*z, *wave, 2);
    Render r(256);
    const MidiEvent on = MidiEvent::make(0x92, 64, 90, 10);
    z->processEvents(&on, 1);
    r.block(*z, 256);

    VoiceState v;
    ASSERT_TRUE(z->displayRecords().readVoice(0, v));
    EXPECT_TRUE(v.active);
    EXPECT_EQ(v.key, 64);
    EXPECT_EQ(v.velocity, 90);
    EXPECT_EQ(v.channel, 2);
    EXPECT_EQ(v.group, address(s.group.get()));
    EXPECT_EQ(v.slot, address(s.slot.get()));
    EXPECT_EQ(v.wave, address(wave.get()));
    EXPECT_GT(v.position, 0.0);
    EXPECT_NE(v.serial, 0u);
    ChannelState c;
    ASSERT_TRUE(z->displayRecords().readChannel(2, c));
    EXPECT_TRUE(c.isHeld(64));
    EXPECT_FALSE(c.isHeld(63));
    EXPECT_FALSE(c.isHeld(200));
    const std::uint32_t activity = c.activity;
    EXPECT_GT(activity, 0u);

    r.block(*z, 256);
    z->displayRecords().readChannel(2, c);
    EXPECT_EQ(c.activity, activity);  // nothing moved on the channel

    const MidiEvent off = MidiEvent::make(0x82, 64, 0, 0);
    z->processEvents(&off, 1);
    for (int b = 0; b < 400 && activeVoices(*z) > 0; ++b) r.block(*z, 256);
    ASSERT_EQ(activeVoices(*z), 0);
    z->displayRecords().readVoice(0, v);
    EXPECT_FALSE(v.active);
    z->displayRecords().readChannel(2, c);
    EXPECT_FALSE(c.isHeld(64));
    EXPECT_GT(c.activity, activity);
}

TEST(DisplayRecords, StoppingAllVoicesClearsTheirRecords) {
    auto wave = sineWave(300, 200000);
    Plugin z;
    install(*z, *wave);
    Render r(128);
    for (std::uint8_t k = 60; k < 64; ++k) {
        const MidiEvent on = MidiEvent::make(0x90, k, 100, 0);
        z->processEvents(&on, 1);
    }
    r.block(*z, 128);
    z->stopAllVoices();
    for (int i = 0; i < 4; ++i) {
        VoiceState v;
        z->displayRecords().readVoice(i, v);
        EXPECT_FALSE(v.active) << i;
    }
}

TEST(DisplayRecords, OutOfRangeIndicesAreRefused) {
    Plugin z;
    VoiceState v;
    ChannelState c;
    EXPECT_FALSE(z->displayRecords().readVoice(-1, v));
    EXPECT_FALSE(z->displayRecords().readVoice(DisplayRecords::VoiceRecords, v));
    EXPECT_FALSE(z->displayRecords().readChannel(DisplayRecords::ChannelRecords, c));
    EXPECT_TRUE(z->displayRecords().readVoice(DisplayRecords::AuditionRecord, v));
    EXPECT_FALSE(v.active);
}

// Unread, the records are left as they were; turning them on writes every
// one anew at once, before any block: then and after further blocks they
// read as those of an engine that kept them throughout. Between, notes end
// (voices past the active range too), another starts and the held keys move.
TEST(DisplayRecords, RecordsTurnedOnReadAsIfKeptThroughout) {
    auto wave = sineWave(300, 200000);
    Plugin kept, unread;
    Bound bound[2];
    for (Plugin* z : {&kept, &unread}) {
        (*z)->setBlockSize(128);
        bound[z == &unread] = install(**z, *wave, 1);
    }
    // Each engine's own group and slot, as the same numbers.
    auto own = [&](VoiceState& v, int k) {
        v.group = v.group == address(bound[k].group.get()) ? 1 : v.group;
        v.slot = v.slot == address(bound[k].slot.get()) ? 1 : v.slot;
    };
    Render rk(128), ru(128);
    auto play = [&](std::initializer_list<MidiEvent> events, int blocks) {
        for (Plugin* z : {&kept, &unread}) {
            (*z)->processEvents(events.begin(), unsigned(events.size()));
            for (int b = 0; b < blocks; ++b) (z == &kept ? rk : ru).block(**z, 128);
        }
    };
    auto expectSame = [&](const char* when) {
        for (int i = 0; i < DisplayRecords::VoiceRecords; ++i) {
            VoiceState a, b;
            ASSERT_TRUE(kept->displayRecords().readVoice(i, a));
            ASSERT_TRUE(unread->displayRecords().readVoice(i, b));
            EXPECT_EQ(a.active, b.active) << when << ", voice " << i;
            if (!a.active) continue;
            own(a, 0);
            own(b, 1);
            EXPECT_EQ(std::tie(a.serial, a.group, a.slot, a.wave, a.key, a.velocity, a.channel),
                      std::tie(b.serial, b.group, b.slot, b.wave, b.key, b.velocity, b.channel))
                << when << ", voice " << i;
            EXPECT_EQ(a.position, b.position) << when << ", voice " << i;
            EXPECT_EQ(a.sequencerPhases, b.sequencerPhases) << when << ", voice " << i;
        }
        for (int c = 0; c < DisplayRecords::ChannelRecords; ++c) {
            ChannelState a, b;
            kept->displayRecords().readChannel(c, a);
            unread->displayRecords().readChannel(c, b);
            EXPECT_EQ(a.heldKeys, b.heldKeys) << when << ", channel " << c;
        }
    };
    // Voices 0 to 4 on channel 1; channel 2 holds a key that no slot plays.
    play({MidiEvent::make(0x91, 60, 90, 0), MidiEvent::make(0x91, 64, 91, 5),
          MidiEvent::make(0x91, 67, 92, 9), MidiEvent::make(0x91, 71, 93, 20),
          MidiEvent::make(0x91, 40, 94, 30), MidiEvent::make(0x92, 67, 80, 40)},
         4);
    expectSame("kept");
    unread->keepDisplayRecords(false);
    // While nobody reads, voice 5 starts and ends with voice 4 (the active
    // range shrinks below both), voice 1 ends, and channel 2's keys move.
    play({MidiEvent::make(0x91, 48, 95, 0), MidiEvent::make(0x81, 64, 0, 10),
          MidiEvent::make(0x81, 40, 0, 20), MidiEvent::make(0x81, 48, 0, 30),
          MidiEvent::make(0x82, 67, 0, 40), MidiEvent::make(0x92, 71, 81, 50)},
         20);
    VoiceState v;
    unread->displayRecords().readVoice(4, v);
    ASSERT_TRUE(v.active) << "the fixture's records wait while unread";
    unread->keepDisplayRecords(true);
    expectSame("turned on");
    play({MidiEvent::make(0x91, 50, 96, 7)}, 3);
    expectSame("blocks later");
}

// Once an editor object exists, its panes are the readers: the records are
// kept from the first window's opening to the last one's closing.
TEST(DisplayRecords, AnEditorObjectKeepsThemWhileAWindowIsOpen) {
    struct Headless : EditorObject {};
    Zelvic::setEditorFactory(
        [](Zelvic&) -> std::unique_ptr<EditorObject> { return std::make_unique<Headless>(); });
    auto wave = sineWave(300, 200000);
    Plugin z;
    Zelvic::setEditorFactory(nullptr);
    install(*z, *wave);
    Render r(128);
    std::uint8_t key = 50;
    // Whether a note started now shows after a block.
    auto shows = [&] {
        const MidiEvent on = MidiEvent::make(0x90, ++key, 100, 0);
        z->processEvents(&on, 1);
        r.block(*z, 128);
        for (int i = 0; i < Zelvic::VoiceCount; ++i) {
            VoiceState v;
            if (z->displayRecords().readVoice(i, v) && v.active && v.key == key) return true;
        }
        return false;
    };
    const struct {
        const char* step;
        void (Zelvic::*call)();
        bool shows;
    } steps[] = {
        {"made", nullptr, false},
        {"opened", &Zelvic::editorOpened, true},
        {"a second window opened", &Zelvic::editorOpened, true},
        {"one closed", &Zelvic::editorClosed, true},
        {"the last closed", &Zelvic::editorClosed, false},
        {"a closing too many", &Zelvic::editorClosed, false},
        {"opened again", &Zelvic::editorOpened, true},
    };
    for (const auto& s : steps) {
        if (s.call) ((*z).*s.call)();
        EXPECT_EQ(shows(), s.shows) << s.step;
    }
}

// The pane side reads while the audio thread renders: under TSan a direct
// read of a voice would be reported, and each record read is whole (every
// note here has velocity = key).
TEST(DisplayRecords, ReadsWhileAnotherThreadRendersSeeWholeRecords) {
    auto wave = sineWave(300, 4000);
    Plugin z;
    z->setBlockSize(64);
    install(*z, *wave);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        Render r(64);
        r.record = false;
        for (int b = 0; b < 600; ++b) {
            const std::uint8_t k = std::uint8_t(20 + (b * 7) % 90);
            const MidiEvent on = MidiEvent::make(0x90, k, k, 0);
            const MidiEvent off = MidiEvent::make(0x80, std::uint8_t(20 + ((b - 3) * 7) % 90), 0, 0);
            z->processEvents(&on, 1);
            if (b >= 3) z->processEvents(&off, 1);
            r.block(*z, 64);
        }
        done.store(true);
    });
    int seen = 0, mismatched = 0;
    while (!done.load()) {
        for (int i = 0; i < Zelvic::VoiceCount; ++i) {
            VoiceState v;
            if (!z->displayRecords().readVoice(i, v) || !v.active) continue;
            ++seen;
            mismatched += v.key != v.velocity;
        }
        ChannelState c;
        z->displayRecords().readChannel(0, c);
    }
    audio.join();
    // The last notes still sound.
    for (int i = 0; i < Zelvic::VoiceCount; ++i) {
        VoiceState v;
        if (z->displayRecords().readVoice(i, v) && v.active) {
            ++seen;
            mismatched += v.key != v.velocity;
        }
    }
    EXPECT_EQ(mismatched, 0);
    EXPECT_GT(seen, 0);
}

}  // namespace
