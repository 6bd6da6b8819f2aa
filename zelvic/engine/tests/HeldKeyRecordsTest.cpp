// The held keys the channel records publish, through the events that change them.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "zelvic/engine/tests/EngineTestSupport.h"

using namespace ZV;
using namespace EngineTest;
using MvPlug::MidiEvent;

namespace {

// The channel counts from 0 and must stay within 0 to 15, since it is or-ed into the low half of
// the status byte: channel 3 gives 0x93.
MidiEvent on(int channel, int key, int velocity = 100) {
    return MidiEvent::make(std::uint8_t(0x90 | channel), std::uint8_t(key), std::uint8_t(velocity), 0);
}
MidiEvent off(int channel, int key) {
    return MidiEvent::make(std::uint8_t(0x80 | channel), std::uint8_t(key), 0, 0);
}
MidiEvent cc(int channel, int number, int value) {
    return MidiEvent::make(std::uint8_t(0xB0 | channel), std::uint8_t(number), std::uint8_t(value), 0);
}

// Each step's events go in one block; then channels 0 and 3 publish the keys
// listed, and every record (omni too) the keys its channel table holds.
TEST(DisplayRecords, HeldKeysFollowNotesPedalAndAllNotesOff) {
    // Nine steps of 256 frames render 2304 frames, far fewer than the wave holds, so the test does
    // not depend on a voice reaching the wave's end.
    auto wave = sineWave(300, 400000);
    Plugin z;
    z->setSampleRate(44100);
    z->setBlockSize(256);
    install(*z, *wave);
    Render r(256);
    // State carries over from step to step, so held0 and held3 are totals and the order matters.
    // Before the pedal step keys 1 and 63 are down; 70 is pressed and released and 1 is released,
    // which leaves 63 alone although the pedal is on.
    struct Step {
        const char* what;
        std::vector<MidiEvent> events;
        std::set<int> held0, held3;
    } steps[] = {
        {"notes on either side of a word", {on(0, 63), on(0, 64), on(3, 0), on(3, 127)}, {63, 64}, {0, 127}},
        {"nothing moves", {}, {63, 64}, {0, 127}},
        {"note off, and on with velocity 0", {off(0, 64), on(3, 127, 0)}, {63}, {0}},
        {"a key pressed again", {on(0, 63, 20), on(0, 1)}, {1, 63}, {0}},
        {"the pedal keeps voices, not keys", {cc(0, 64, 127), on(0, 70), off(0, 70), off(0, 1)}, {63}, {0}},
        {"pedal up", {cc(0, 64, 0)}, {63}, {0}},
        {"all notes off on one channel", {on(3, 40), on(3, 100), cc(3, 123, 0)}, {63}, {}},
        {"all sound off", {on(0, 5), cc(0, 120, 0)}, {}, {}},
        {"after the clear", {on(3, 64), on(0, 127)}, {127}, {64}},
    };
    for (const Step& s : steps) {
        // A step without events still renders a block, so the records must keep the set when
        // nothing changes.
        if (!s.events.empty()) z->processEvents(s.events.data(), unsigned(s.events.size()));
        r.block(*z, 256);
        for (int c = 0; c < DisplayRecords::ChannelRecords; ++c) {
            ChannelState st;
            // Without a record there is nothing to compare, so a failed read ends the test.
            ASSERT_TRUE(z->displayRecords().readChannel(c, st)) << s.what;
            // Channels other than 0 and 3 have no list and are compared with the engine's key
            // table alone.
            const std::set<int>* listed = c == 0 ? &s.held0 : c == 3 ? &s.held3 : nullptr;
            for (int k = 0; k < 128; ++k) {
                EXPECT_EQ(st.isHeld(unsigned(k)), z->channel(c).isKeyDown(std::uint8_t(k)))
                    << s.what << ": channel " << c << " key " << k;
                if (listed) {
                    EXPECT_EQ(st.isHeld(unsigned(k)), listed->count(k) == 1)
                        << s.what << ": channel " << c << " key " << k;
                }
            }
        }
    }
}

}  // namespace
