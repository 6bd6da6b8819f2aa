// The records through which the editor's panes see voices and channels.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
