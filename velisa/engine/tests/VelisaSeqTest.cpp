// The step sequencer: lanes on input notes and keys, the grid and its
// repeat, swing, held steps, stopping, note orders and the sync modes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "velisa/engine/VelisaTables.h"
#include "velisa/engine/tests/VoiceRig.h"

namespace {

using VoiceRig::Rig;

struct SeqRig : Rig {
    explicit SeqRig(int part = 0) : part_(part) {
        for (int p = 0; p < 16; ++p) {
            set(p, 18, p < 2 ? 1.0f : 0.0f);
            set(p, 19, 0.0f);
            wave(p, 0, VoiceRig::kSine);
            set(p, 22, 8 / 64.0f);
            set(p, 37, 1.0f);
            set(p, 39, 4 / 7.0f);  // "1/16"
            set(p, 40, 0.0f);
            set(p, 41, 0.0f);
            setLength(p, 16);
            set(p, 44, 0.0f);
            set(p, 45, 0.0f);
            set(p, 46, 1.0f);  // root pitch off
            set(p, 47, 0.0f);
            for (int l = 0; l < 5; ++l) {
                set(p, lane(l) + 128, l == 0 ? 1.0f : 0.0f);
                for (int s = 0; s < 64; ++s) step(p, l, s, 0, 1.0f);
            }
        }
        v->setTransport(120.0, 0.0, false);
    }
    static int lane(int l) { return 48 + 130 * l; }
    void setLength(int p, int n) { set(p, 42, (n - 1) / 63.0f); }
    void step(int p, int l, int s, int code, float volume) {
        set(p, lane(l) + 2 * s, (code + 48) / 100.0f);
        set(p, lane(l) + 2 * s + 1, volume);
    }
    void base(int p, int l, int b) { set(p, lane(l) + 129, b / 132.0f); }
    // One slice of the part as render runs it: the sequencer first.
    void tick(int p = -1) {
        const int part = p < 0 ? part_ : p;
        v->tickSequencer(part, 64);
        slice(part);
    }
    // Gated voices' keys.
    std::vector<int> sounding(int p = 0) {
        std::vector<int> k;
        for (int i = 0; i < pv(p).count; ++i)
            if (pv(p).voice[i].gated()) k.push_back(pv(p).voice[i].key);
        return k;
    }
    // Beat positions at which the newest gated voice changed its key.
    std::vector<std::pair<double, int>> onsets(int slices, int p = 0) {
        std::vector<std::pair<double, int>> out;
        int lastStamp = -1;
        for (int i = 0; i < slices; ++i) {
            const double at = v->beatPosition();
            tick(p);
            const VelisaPartVoices& q = pv(p);
            for (int j = 0; j < q.count; ++j)
                if (q.voice[j].gated() && q.voice[j].stamp != lastStamp && j == q.count - 1) {
                    lastStamp = q.voice[j].stamp;
                    out.push_back({at, q.voice[j].key});
                }
        }
        return out;
    }
    int part_;
};

TEST(VelisaSeq, InputNotesAndBaseKeys) {
    SeqRig r;
    // Base 129, the second input note: silent with one key held.
    r.base(0, 0, 129);
    r.v->noteOn(0, 0, 60, 100, false, false);
    EXPECT_EQ(r.pv(0).seq.count, 1);
    EXPECT_EQ(r.pv(0).count, 0);  // collected, not sounding
    for (int i = 0; i < 200; ++i) r.tick();
    EXPECT_TRUE(r.sounding().empty());
    r.v->noteOn(0, 0, 64, 100, false, false);
    for (int i = 0; i < 100; ++i) r.tick();
    EXPECT_EQ(r.sounding(), std::vector<int>{64});
    r.v->killPartVoices(0);
    // "Note Down" with 60 and 64: base 128 plays from 64.
    r.set(0, 38, 1.0f);
    r.base(0, 0, 128);
    r.v->noteOn(0, 0, 60, 100, false, false);
    r.v->noteOn(0, 0, 64, 100, false, false);
    r.tick();
    EXPECT_EQ(r.sounding(), std::vector<int>{64});
    // "Note Up": from 60; a base key plays base + code.
    r.v->killPartVoices(0);
    r.set(0, 38, 0.5f);
    r.v->noteOn(0, 0, 64, 100, false, false);
    r.v->noteOn(0, 0, 60, 100, false, false);
    r.tick();
    EXPECT_EQ(r.sounding(), std::vector<int>{60});
    r.v->killPartVoices(0);
    r.base(0, 0, 50);
    r.step(0, 0, 0, 7, 1.0f);
    r.v->noteOn(0, 0, 72, 100, false, false);
    r.tick();
    EXPECT_EQ(r.sounding(), std::vector<int>{57});
}

TEST(VelisaSeq, TheGridRepeatsAndSwingDelaysOddSteps) {
    SeqRig r;
    r.base(0, 0, 40);
    for (int s = 0; s < 16; ++s) r.step(0, 0, s, s, 1.0f);
    r.v->noteOn(0, 0, 60, 100, false, false);
    // 16 sixteenths at 120 BPM: 4 quarter notes, 2 s; a slice is 64 samples.
    const double slice = 64 * 120.0 / 60.0 / 44100.0;
    const auto on = r.onsets(static_cast<int>(8.5 / slice));
    ASSERT_GE(on.size(), 33u);
    for (int i = 0; i < 33; ++i) {
        EXPECT_EQ(on[static_cast<std::size_t>(i)].second, 40 + i % 16) << i;
        EXPECT_NEAR(on[static_cast<std::size_t>(i)].first, 0.25 * i, slice) << i;
    }
    // Swing 1.0: every second step waits two thirds of a step.
    r.v->killPartVoices(0);
    r.set(0, 41, 1.0f);
    r.v->setTransport(120.0, 0.0, false);
    r.v->noteOn(0, 0, 60, 100, false, false);
    const auto sw = r.onsets(static_cast<int>(2.1 / slice));
    ASSERT_GE(sw.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const double want = 0.25 * i + (i % 2 ? 0.25 * 2.0 / 3.0 : 0.0);
        EXPECT_NEAR(sw[static_cast<std::size_t>(i)].first, want, slice) << i;
    }
}

TEST(VelisaSeq, HeldStepsRestsAndStopping) {
    SeqRig r;
    r.base(0, 0, 128);
    r.step(0, 0, 0, 0, 1.0f);
    r.step(0, 0, 1, 49, 0.25f);  // hold at a quarter of the volume
    r.step(0, 0, 2, 51, 1.0f);   // rest
    r.v->noteOn(0, 0, 60, 127, false, false);
    r.tick();
    ASSERT_EQ(r.sounding(), std::vector<int>{60});
    const int stamp = r.pv(0).voice[0].stamp;
    while (r.v->sequencer(0).last == 0) r.tick();
    ASSERT_EQ(r.v->sequencer(0).shownStep, 1);
    const int i = r.v->findVoiceByAge(0, stamp);
    ASSERT_GE(i, 0);
    EXPECT_TRUE(r.pv(0).voice[i].gated());
    const int curve = VelisaShared::config().velocityCurve;
    EXPECT_FLOAT_EQ(r.pv(0).voice[i].targetVelocity, VelisaTables::velocityCurve[curve][64] / 127.0f);
    while (r.v->sequencer(0).last == 1) r.tick();
    EXPECT_TRUE(r.sounding().empty());
    // Releasing the last key with latch off stops the sequence at the next step.
    while (r.v->sequencer(0).last != 0) r.tick();
    ASSERT_EQ(r.sounding(), std::vector<int>{60});
    r.v->noteOff(0, 0, 60, false);
    r.tick();
    EXPECT_EQ(r.sounding(), std::vector<int>{60});
    for (int k = 0; k < 100; ++k) r.tick();
    EXPECT_TRUE(r.sounding().empty());
    EXPECT_EQ(r.v->sequencer(0).current, -1);
    // With latch on the sequence goes on after the key is released.
    r.set(0, 45, 1.0f);
    r.v->noteOn(0, 0, 62, 127, false, false);
    r.v->noteOff(0, 0, 62, false);
    for (int k = 0; k < 300; ++k) r.tick();
    EXPECT_EQ(r.pv(0).seq.count, 1);
    EXPECT_NE(r.v->sequencer(0).current, -1);
}

TEST(VelisaSeq, SyncModesPlaceTheStart) {
    SeqRig r;
    r.base(0, 0, 128);
    r.base(1, 0, 128);
    // Part 1 runs from beat 0; part 2 joins later.
    r.v->noteOn(0, 0, 60, 100, false, false);
    for (int k = 0; k < 100; ++k) r.tick(0);  // about 0.29 quarter notes: step 1
    const int current = static_cast<int>(std::floor(r.v->beatPosition() / 0.25)) % 16;
    struct Case {
        float sync;
        int offset;
    } cases[] = {{0.0f, 0}, {0.5f, 0}, {1.0f, (current + 1) % 16}};
    for (const Case& c : cases) {
        r.v->killPartVoices(1);
        r.set(1, 44, c.sync);
        r.v->noteOn(1, 1, 64, 100, false, false);
        EXPECT_EQ(r.v->sequencer(1).startOffset, c.offset) << c.sync;
    }
    // Alone with the host playing: FIRST starts at the next step.
    r.v->killPartVoices(-1);
    r.v->setTransport(120.0, 1.1, true);
    r.set(1, 44, 0.5f);
    r.v->noteOn(1, 1, 64, 100, false, false);
    EXPECT_EQ(r.v->sequencer(1).startOffset, 5);
    EXPECT_DOUBLE_EQ(r.v->beatPosition(), 1.1);
    // Alone and stopped: the position returns to 0 and a step plays at once.
    r.v->killPartVoices(-1);
    r.v->setTransport(120.0, 3.3, false);
    r.v->noteOn(1, 1, 64, 100, false, false);
    EXPECT_EQ(r.v->beatPosition(), 0.0);
    EXPECT_EQ(r.v->sequencer(1).current, -1);
    r.tick(1);
    EXPECT_EQ(r.sounding(1), std::vector<int>{64});
}

}  // namespace
