// The arpeggiator: orders of the patterns over octaves, the step grid at
// the tempo, gate time 1.0 as legato, latch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "velisa/engine/tests/VoiceRig.h"

namespace {

using VoiceRig::Rig;

// Both vectors grow together: slices[n] is the index, counted from the start of the run, of the
// slice after which keys[n] was first seen as the newest voice.
struct Played {
    std::vector<int> keys;
    std::vector<int> slices;
};

// Slices of the part; every new voice is a note the arpeggiator played.
Played run(Rig& r, int slices) {
    Played p;
    int lastStamp = -1;
    for (int s = 0; s < slices; ++s) {
        r.slice(0);
        VelisaPartVoices& v = r.pv(0);
        if (v.count == 0) continue;
        // Only the last voice is looked at, so two notes begun in one slice would count as one.
        // Steps of 5512.5 samples against slices of 64 keep them apart.
        const VelisaVoice& newest = v.voice[v.count - 1];
        // The stamp, not the key, tells a new note from one still sounding, so the doubled G of
        // "Up-Down 2" counts twice.
        if (newest.stamp != lastStamp) {
            lastStamp = newest.stamp;
            p.keys.push_back(newest.key);
            p.slices.push_back(s);
        }
    }
    return p;
}

void arpeggiate(Rig& r, int pattern, int octaves) {
    r.wave(0, 0, VoiceRig::kSine);
    r.setSteps(0, 742, 10, 17);  // "1/16"
    r.setSteps(0, 741, pattern, 7);
    r.setSteps(0, 743, octaves - 1, 5);
    // Octaves count from 1 and the choice from 0, so two octaves are choice 1 of 0..5.
    r.set(0, 737, 1.0f);
    r.v->setTransport(120.0, 0.0, false);
}

constexpr int C = 60, E = 64, G = 67;

TEST(VelisaArp, PatternsOverOctaves) {
    struct Case {
        const char* what;
        int pattern, octaves;
        // Keys are pressed in the order listed. "As Played" keeps E, C, G, while "Down" sorts the
        // same presses to G, E, C. The expected lists run past one cycle to show how the pattern
        // wraps.
        std::vector<int> pressed, expected;
    } cases[] = {
        {"Up-Down", 2, 1, {C, E, G}, {C, E, G, E, C, E, G, E}},
        {"Up-Down 2", 3, 1, {C, E, G}, {C, E, G, G, E, C, C, E, G}},
        {"Up over two octaves", 0, 2, {C, E, G}, {C, E, G, C + 12, E + 12, G + 12, C, E}},
        {"Down", 1, 1, {E, C, G}, {G, E, C, G}},
        {"Down-Up", 4, 1, {C, E, G}, {G, E, C, E, G, E}},
        {"As Played", 6, 1, {E, C, G}, {E, C, G, E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        arpeggiate(r, c.pattern, c.octaves);
        for (int k : c.pressed) r.v->noteOn(0, 0, k, 100, false, false);
        // Key presses only fill the arpeggiator's list; no voice may start before a slice runs.
        EXPECT_EQ(r.pv(0).count, 0);
        // Eight notes take 44100 samples, or 689.06 slices, rounded up to 690. The last slice
        // already passes the next boundary and may add a ninth note, so only the expected length
        // is compared.
        const Played p = run(r, static_cast<int>(std::ceil(c.expected.size() * 5512.5 / 64)));
        ASSERT_GE(p.keys.size(), c.expected.size());
        EXPECT_EQ(std::vector<int>(p.keys.begin(), p.keys.begin() + static_cast<long>(c.expected.size())),
                  c.expected);
    }
}

TEST(VelisaArp, StepsAtSixteenthsStartInTheSliceThatPassesTheBoundary) {
    Rig r;
    arpeggiate(r, 0, 1);
    for (int k : {C, E, G}) r.v->noteOn(0, 0, k, 100, false, false);
    const Played p = run(r, 9 * 87);
    ASSERT_GE(p.slices.size(), 9u);
    // 120 BPM, a sixteenth is 0.25 quarter notes: 5512.5 samples at 44100 Hz.
    EXPECT_EQ(0.25 * 60.0 / 120.0 * 44100.0, 5512.5);
    EXPECT_EQ(p.slices[0], 0);
    for (int n = 1; n < 9; ++n) {
        SCOPED_TRACE(n);
        const double boundary = n * 5512.5;
        // The first boundary, 5512.5, falls in slice 86, samples 5504 to 5568. The remainder must
        // carry over: steps of 87 whole slices would put note 2 in slice 173 instead of 172.
        const int s = p.slices[static_cast<std::size_t>(n)];
        EXPECT_LT(64.0 * s, boundary);
        EXPECT_GE(64.0 * (s + 1), boundary);
    }
}

TEST(VelisaArp, GateTimeOnePlaysLegatoInMonoModes) {
    for (float gate : {1.0f, 0.5f}) {
        SCOPED_TRACE(gate);
        Rig r;
        arpeggiate(r, 0, 1);
        r.set(0, 22, 0.0f);  // "Mono Legato"
        r.set(0, 739, gate);
        for (int k : {C, E, G}) r.v->noteOn(0, 0, k, 100, false, false);
        int maxCount = 0;
        bool released = false, ended = false;
        std::vector<double> targets;
        // 430 slices are 27520 samples: the fifth note, due at 22050, is heard and the sixth, due
        // at 27562.5, is not.
        for (int s = 0; s < 5 * 86; ++s) {
            r.slice(0);
            const VelisaPartVoices& v = r.pv(0);
            maxCount = std::max(maxCount, v.count);
            ended |= maxCount > 0 && v.count == 0;
            if (v.count > 0) {
                released |= !v.voice[0].gated();
                // A legato voice is kept from note to note, so the notes show as changes of its
                // target pitch, which is the key times 8192.
                const double t = v.voice[v.count - 1].targetPitch;
                if (targets.empty() || targets.back() != t) targets.push_back(t);
            }
        }
        if (gate == 1.0f) {
            EXPECT_EQ(maxCount, 1);
            EXPECT_FALSE(released);
            EXPECT_FALSE(ended);
            EXPECT_EQ(targets,
                      (std::vector<double>{C * 8192.0, E * 8192.0, G * 8192.0, C * 8192.0, E * 8192.0}));
        } else {
            // Each note is released within its step and the next one starts anew.
            EXPECT_TRUE(released);
            EXPECT_TRUE(ended);
        }
    }
}

TEST(VelisaArp, LatchKeepsTheListUntilANewKeyAlone) {
    Rig r;
    arpeggiate(r, 0, 1);
    r.set(0, 740, 1.0f);
    for (int k : {C, E, G}) r.v->noteOn(0, 0, k, 100, false, false);
    for (int k : {C, E, G}) r.v->noteOff(0, 0, k, false);
    EXPECT_EQ(r.pv(0).arp.count, 3);
    // 344 slices are 22016 samples, just short of the fifth note at 22050, so exactly four notes
    // are expected.
    Played p = run(r, 4 * 86);
    EXPECT_EQ(p.keys, (std::vector<int>{C, E, G, C}));
    r.v->noteOn(0, 0, 62, 100, false, false);
    EXPECT_EQ(r.pv(0).arp.count, 1);
    // Each run starts with no stamp known, so a voice of the old list that is still the newest
    // after the first slice would show up here as a wrong key.
    p = run(r, 3 * 87);
    ASSERT_FALSE(p.keys.empty());
    for (int k : p.keys) EXPECT_EQ(k, 62);
    // Without latch a released key leaves the list.
    r.set(0, 740, 0.0f);
    r.v->noteOn(0, 0, C, 100, false, false);
    r.v->noteOn(0, 0, E, 100, false, false);
    // Key 62 is still down, so the check compares with the count before the release and not with a
    // fixed size.
    const int before = r.pv(0).arp.count;
    r.v->noteOff(0, 0, C, false);
    EXPECT_EQ(r.pv(0).arp.count, before - 1);
}

}  // namespace
