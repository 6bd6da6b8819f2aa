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

}  // namespace
