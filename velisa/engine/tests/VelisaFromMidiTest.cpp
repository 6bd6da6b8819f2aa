// The synthesizer played as a host plays it: every case starts with MIDI
// bytes into processEvents and judges what processReplacing gives back, the
// voices that sound and the program the messages changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "velisa/engine/tests/RenderRig.h"
#include "velisa/files/VelisaAssign.h"

namespace {

using namespace VelisaProgram;
using VelisaTest::Events;

constexpr int C = 60, E = 64, G = 67;
constexpr int kBlock = 256;

struct Player : VelisaTest::RenderRig {
    Player() {
        velisaAssignments().resetMidiAssignments(true);
        set(0, 735, 0.0f);  // a short release: a released note is gone within 10 ms
        settle();
    }
    ~Player() { velisaAssignments().resetMidiAssignments(true); }
    // One block that opens with these messages (status, data 1, data 2).
    void send(std::vector<std::vector<int>> messages) {
        Events e;
        for (const auto& m : messages) e.add(0, m[0], m[1], m.size() > 2 ? m[2] : 0);
        block(kBlock, &e);
    }
    // The loudest sample of the main pair over n blocks.
    float play(int blocks) {
        float p = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            block(kBlock);
            p = std::max({p, peak(0), peak(1)});
        }
        return p;
    }
    static int blocksOf(double seconds) { return static_cast<int>(seconds * 44100 / kBlock) + 1; }
    int gated(int part) {
        int n = 0;
        for (int i = 0; i < pv(part).count; ++i)
            n += pv(part).voice[i].gated() && !pv(part).voice[i].killed();
        return n;
    }
    float value(int part, int local) const { return param(v->programData(), index(part, local)); }
    // Frequency of the main left output over n blocks, by its rising zero crossings.
    double frequency(int blocks) {
        std::vector<float> x;
        for (int b = 0; b < blocks; ++b) {
            block(kBlock);
            x.insert(x.end(), out[0].begin(), out[0].end());
        }
        int first = -1, last = -1, n = 0;
        for (std::size_t i = 1; i < x.size(); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
                if (first < 0) first = static_cast<int>(i);
                last = static_cast<int>(i);
                ++n;
            }
        return n > 1 ? (n - 1) * 44100.0 / (last - first) : 0.0;
    }
};

// Arpeggio notes end with the chord's keys, whatever the voice mode; with
// the gate at 1.0 a polyphonic part holds one note at a time.
TEST(VelisaFromMidi, ArpeggioNotesEndWithTheirKeysInEveryVoiceMode) {
    struct Case {
        const char* what;
        float voiceLimit, gate;
    } cases[] = {
        {"poly", 8 / 64.0f, 0.5f},           {"poly, gate 1.0", 8 / 64.0f, 1.0f},
        {"Mono Legato", 0.0f, 0.5f},         {"Mono Legato, gate 1.0", 0.0f, 1.0f},
        {"Mono Retrigger", 1 / 64.0f, 0.5f}, {"Mono Retrigger, gate 1.0", 1 / 64.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player r;
        r.set(0, 22, c.voiceLimit);
        r.set(0, 737, 1.0f);        // on
        r.set(0, 742, 10 / 17.0f);  // "1/16": 5512.5 samples at 120 BPM
        r.set(0, 739, c.gate);
        r.send({{0x90, C, 100}, {0x90, E, 100}, {0x90, G, 100}});
        int mostGated = 0;
        float sounding = 0.0f;
        for (int b = 0; b < 6 * 22; ++b) {  // six steps
            sounding = std::max(sounding, r.play(1));
            mostGated = std::max(mostGated, r.gated(0));
        }
        EXPECT_GT(sounding, 0.01f);
        EXPECT_EQ(mostGated, 1);
        // Released while a note still holds its gate (3 ms into a step).
        r.send({{0x80, C, 0}, {0x80, E, 0}, {0x80, G, 0}});
        EXPECT_EQ(r.gated(0), 0);
        r.play(Player::blocksOf(0.1));
        EXPECT_EQ(r.pv(0).count, 0);
        EXPECT_LT(r.play(Player::blocksOf(2.5)), 1e-9f);
    }
}

// With latch on the arpeggio plays on after the keys are released; a key
// pressed alone then starts a new list.
TEST(VelisaFromMidi, ALatchedArpeggioPlaysOnUntilANewKeyAlone) {
    Player r;
    r.set(0, 22, 8 / 64.0f);
    r.set(0, 737, 1.0f);
    r.set(0, 740, 1.0f);        // latch
    r.set(0, 742, 10 / 17.0f);  // "1/16"
    r.send({{0x90, C, 100}, {0x90, E, 100}});
    r.send({{0x80, C, 0}, {0x80, E, 0}});
    std::vector<int> keys;
    int lastStamp = -1;
    auto listen = [&](int blocks) {
        keys.clear();
        for (int b = 0; b < blocks; ++b) {
            r.play(1);
            const VelisaPartVoices& v = r.pv(0);
            if (v.count > 0 && v.voice[v.count - 1].stamp != lastStamp) {
                lastStamp = v.voice[v.count - 1].stamp;
                keys.push_back(v.voice[v.count - 1].key);
            }
        }
    };
    listen(4 * 21);
    EXPECT_EQ(keys, (std::vector<int>{C, E, C, E}));
    r.send({{0x90, G, 100}});
    listen(3 * 22);
    ASSERT_FALSE(keys.empty());
    for (int k : keys) EXPECT_EQ(k, G);
}

// Channel messages from the host's event list, each judged by the sound or
// the program it leaves.
TEST(VelisaFromMidi, ControllersOfTheChannel) {
    {
        SCOPED_TRACE("sustain holds a released note until the pedal is up");
        Player r;
        r.send({{0xB0, 64, 127}, {0x90, 69, 100}});
        r.send({{0x80, 69, 0}});
        EXPECT_GT(r.play(Player::blocksOf(0.5)), 0.01f);
        r.send({{0xB0, 64, 0}});
        r.play(Player::blocksOf(0.05));
        EXPECT_LT(r.play(4), 1e-6f);
    }
    {
        SCOPED_TRACE("sostenuto holds the notes sounding when it went down, not later ones");
        Player r;
        r.set(0, 22, 8 / 64.0f);
        r.send({{0x90, 69, 100}});
        r.send({{0xB0, 66, 127}, {0x90, 72, 100}});
        r.send({{0x80, 69, 0}, {0x80, 72, 0}});
        r.play(Player::blocksOf(0.2));
        ASSERT_EQ(r.pv(0).count, 1);
        EXPECT_EQ(r.pv(0).voice[0].key, 69);
        r.send({{0xB0, 66, 0}});
        r.play(Player::blocksOf(0.05));
        EXPECT_EQ(r.pv(0).count, 0);
    }
    {
        SCOPED_TRACE("expression 0 fades a sounding note");
        Player r;
        r.send({{0x90, 69, 100}});
        const float loud = r.play(Player::blocksOf(0.2));
        r.send({{0xB0, 11, 0}});
        r.play(Player::blocksOf(0.3));
        EXPECT_LT(r.play(Player::blocksOf(0.1)), loud * 0.01f);
    }
    {
        SCOPED_TRACE("controller 7 drives the part's volume through the factory assignment");
        Player r;
        r.send({{0x90, 69, 100}});
        const float loud = r.play(Player::blocksOf(0.2));
        r.send({{0xB0, 7, 0}});
        EXPECT_FLOAT_EQ(r.value(0, 20), 0.0f);
        r.play(Player::blocksOf(0.3));
        EXPECT_LT(r.play(Player::blocksOf(0.1)), loud * 0.01f);
    }
    {
        SCOPED_TRACE("RPN 0 sets a bend range of 12, and a full bend plays an octave up");
        Player r;
        r.send({{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 12}, {0x90, 69, 100}});
        EXPECT_FLOAT_EQ(r.value(0, 704), 0.5f);
        EXPECT_NEAR(r.frequency(Player::blocksOf(0.3)), 440.0, 2.0);
        r.send({{0xE0, 127, 127}});
        r.play(Player::blocksOf(0.1));
        EXPECT_NEAR(r.frequency(Player::blocksOf(0.3)), 880.0, 4.0);
        // Reset all controllers centres the bend again.
        r.send({{0xB0, 121, 0}});
        r.play(Player::blocksOf(0.1));
        EXPECT_NEAR(r.frequency(Player::blocksOf(0.3)), 440.0, 2.0);
    }
    {
        SCOPED_TRACE("the event codes: note-on velocity, note-off velocity, pressure");
        Player r;
        ASSERT_TRUE(r.v->assignChannel(128, 21, 0.0f, 1.0f, false));  // pan
        ASSERT_TRUE(r.v->assignChannel(129, 25, 0.0f, 1.0f, false));  // chorus send
        ASSERT_TRUE(r.v->assignChannel(131, 26, 0.2f, 0.6f, false));  // reverb send
        r.send({{0x90, 69, 100}});
        EXPECT_FLOAT_EQ(r.value(0, 21), 100 / 127.0f);
        r.send({{0x80, 69, 64}, {0xD0, 127}});
        EXPECT_FLOAT_EQ(r.value(0, 25), 64 / 127.0f);
        EXPECT_FLOAT_EQ(r.value(0, 26), 0.6f);
    }
    {
        SCOPED_TRACE("NRPN 0x0120 sets the cutoff");
        Player r;
        r.send({{0xB0, 99, 1}, {0xB0, 98, 0x20}, {0xB0, 6, 0}});
        EXPECT_FLOAT_EQ(r.value(0, 721), 0.0f);
    }
    struct Stop {
        const char* what;
        int controller;
        double within;  // seconds until silence
    } stops[] = {{"all sound off", 120, 0.0},
                 {"all notes off", 123, 0.05},
                 {"mono on", 126, 0.0},
                 {"poly on", 127, 0.0}};
    for (const Stop& c : stops) {
        SCOPED_TRACE(c.what);
        Player r;
        r.send({{0x90, 69, 100}, {0xB0, 64, 127}});
        EXPECT_GT(r.play(4), 0.01f);
        r.send({{0xB0, c.controller, 0}});
        if (c.within > 0) r.play(Player::blocksOf(c.within));
        EXPECT_LT(r.play(4), 1e-6f);
        EXPECT_EQ(r.pv(0).count, 0);
    }
}

// A message for one part of a link group plays every part of it; omni off
// sends every channel to the selected part.
TEST(VelisaFromMidi, LinkGroupsAndTheSelectedPart) {
    Player r;
    for (int p = 0; p < 4; ++p) r.set(p, 18, 1.0f);
    r.set(1, 19, 1.0f);
    r.set(2, 19, 1.0f);
    r.send({{0x92, 60, 100}});
    for (int p = 0; p < 4; ++p) EXPECT_EQ(r.pv(p).count, p < 3 ? 1 : 0) << p;
    r.send({{0x90, 60, 0}});
    for (int p = 0; p < 3; ++p) EXPECT_EQ(r.gated(p), 0) << p;
    r.send({{0xB0, 120, 0}});
    // Omni off: single-part mode, channel 5 reaches the selected part 4 only.
    r.set(1, 19, 0.0f);
    r.set(2, 19, 0.0f);
    putI32(const_cast<uint8_t*>(r.v->programData()), kSelectedPart, 3);
    r.send({{0xB0, 124, 0}, {0x94, 64, 90}});
    EXPECT_TRUE(r.v->target().global.priorityMode);
    for (int p = 0; p < 16; ++p) EXPECT_EQ(r.pv(p).count, p == 3 ? 1 : 0) << p;
    EXPECT_GT(r.play(2), 0.01f);
    r.send({{0xB0, 125, 0}});
    EXPECT_FALSE(r.v->target().global.priorityMode);
}

// A drum part's notes: a second note of the same mute group cuts the first,
// a note outside the group leaves it.
TEST(VelisaFromMidi, DrumNotesAndTheirMuteGroups) {
    Player r;
    r.set(1, 18, 1.0f);
    r.makeDrum(1);
    for (int n = 0; n < 3; ++n) r.drumParam(1, n, 0, VoiceRig::kDrum / 16384.0f);
    r.drumParam(1, 0, 13, 0.5f);  // notes 0 and 1 (keys 24, 25) in group A
    r.drumParam(1, 1, 13, 0.5f);
    r.v->reapplyLayer(1);
    r.set(1, 22, 8 / 64.0f);
    r.settle();
    r.send({{0x91, 24, 110}});
    EXPECT_GT(r.play(1), 0.01f);
    ASSERT_EQ(r.pv(1).count, 1);
    r.send({{0x91, 26, 110}});  // no group
    EXPECT_EQ(r.pv(1).count, 2);
    r.send({{0x91, 25, 110}});  // group A: key 24's voice goes
    r.play(1);
    std::vector<int> keys;
    for (int i = 0; i < r.pv(1).count; ++i) keys.push_back(r.pv(1).voice[i].key);
    EXPECT_EQ(keys, (std::vector<int>{26, 25}));
    // A key outside the kit's notes after transposition plays nothing.
    r.send({{0x91, 23, 110}, {0x91, 89, 110}});
    EXPECT_EQ(r.pv(1).count, 2);
}

// The step sequencer plays from a held key and stops with its release; a
// part joining with sync "next step" starts on the running part's next step.
TEST(VelisaFromMidi, TheSequencerFollowsTheKeysAndItsSync) {
    Player r;
    for (int p = 0; p < 2; ++p) {
        r.set(p, 18, 1.0f);
        r.set(p, 22, 8 / 64.0f);
        r.set(p, 37, 1.0f);        // on
        r.set(p, 39, 4 / 7.0f);    // "1/16"
        r.set(p, 42, 15 / 63.0f);  // 16 steps
        r.set(p, 46, 1.0f);        // root pitch off
        for (int l = 0; l < 5; ++l) r.set(p, 48 + 130 * l + 128, l == 0 ? 1.0f : 0.0f);
        r.set(p, 48 + 129, 128 / 132.0f);  // lane 1 plays the first input note
        for (int s = 0; s < 16; ++s) {
            r.set(p, 48 + 2 * s, 48 / 100.0f);
            r.set(p, 48 + 2 * s + 1, 1.0f);
        }
    }
    r.set(1, 44, 1.0f);
    r.send({{0x90, 60, 100}});
    // Every sixteenth a new voice on key 60.
    int starts = 0, lastStamp = -1;
    for (int b = 0; b < Player::blocksOf(1.0); ++b) {
        r.play(1);
        const VelisaPartVoices& v = r.pv(0);
        if (v.count > 0 && v.voice[v.count - 1].stamp != lastStamp) {
            lastStamp = v.voice[v.count - 1].stamp;
            EXPECT_EQ(v.voice[v.count - 1].key, 60);
            ++starts;
        }
    }
    EXPECT_GE(starts, 7);
    EXPECT_LE(starts, 9);
    const int current = static_cast<int>(std::floor(r.v->beatPosition() / 0.25)) % 16;
    r.send({{0x91, 64, 100}});
    EXPECT_EQ(r.v->sequencer(1).startOffset, (current + 1) % 16);
    r.send({{0x80, 60, 0}, {0x81, 64, 0}});
    r.play(Player::blocksOf(0.3));
    EXPECT_LT(r.play(Player::blocksOf(0.5)), 1e-6f);
}

// An assignment to the part's switch, set from the editor's menu, turns the
// part off and on from a controller.
TEST(VelisaFromMidi, AControllerOnThePartSwitch) {
    Player r;
    ASSERT_TRUE(r.v->assignChannel(80, 18, 0.0f, 1.0f, false));
    r.send({{0x90, 69, 100}});
    EXPECT_GT(r.play(2), 0.01f);
    r.send({{0xB0, 80, 0}});
    EXPECT_EQ(r.value(0, 18), 0.0f);
    r.play(Player::blocksOf(0.05));
    EXPECT_LT(r.play(2), 1e-6f);
    r.send({{0xB0, 80, 127}, {0x90, 69, 100}});
    EXPECT_GT(r.play(2), 0.01f);
}

}  // namespace
