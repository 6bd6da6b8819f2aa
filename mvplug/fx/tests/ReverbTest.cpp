/*
 * Tests the reverb against the reference and against properties that can be read off its output:
 * when the first echo arrives, what clamped settings do, and how calls are divided. run() builds a
 * new reverb for a case, prepares it and returns its whole output, so two runs differ only in the
 * arguments given. Tests that need control over the offset or the block size drive a Reverb
 * themselves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mvplug/fx/Reverb.h"
#include "mvplug/fx/tests/FxRef.h"

using namespace MvPlug::FX;
using FxTest::Planar;

namespace {

struct RvCase {
    float roomSize, damp, width, lowCut, highCut, wet, dry;
};

void apply(Reverb& r, const RvCase& c) {
    r.roomSize = c.roomSize;
    r.damp = c.damp;
    r.width = c.width;
    r.lowCut = c.lowCut;
    r.highCut = c.highCut;
    r.wet = c.wet;
    r.dry = c.dry;
}

// Names the settings for the reference, with the rate that the wrapper receives through its setup.
std::map<std::string, double> params(const RvCase& c, double rate) {
    return {{"roomSize", c.roomSize}, {"damp", c.damp}, {"width", c.width}, {"lowCut", c.lowCut},
            {"highCut", c.highCut},   {"wet", c.wet},   {"dry", c.dry},     {"rate", rate}};
}

Planar run(const RvCase& c, double rate, const Planar& in, int block = 500) {
    AudioSetup setup;
    FxTest::setRate(setup, rate);
    // Set before prepare(). No call can be longer than the signal, so here the reverb never has to
    // split one.
    setup.blockSize = static_cast<int>(in[0].size());
    Reverb r;
    apply(r, c);
    r.prepare(setup);
    return FxTest::runBlocks(r, setup, in, block);
}

// The frame of the first sample that is not exactly zero, or -1 if there is none.
int firstNonZero(const std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f) return static_cast<int>(i);
    return -1;
}

// The base setting. With dry at 0 the output is the reverb alone, so the time before the first
// echo is exactly zero.
const RvCase kPlain{0.8f, 0.3f, 0.5f, 0.1f, 0.9f, 1, 0};

}  // namespace

TEST(Reverb, MatchesReferenceOverNoiseAndSweep) {
    const RvCase settings[] = {
        {2.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1, 0},          // room above 1, undamped, wide
        {-1.0f, 1.0f, 0.0f, 0.2f, 0.6f, 0.5f, 0.5f},   // no recirculation, frozen stores, mono
        {0.5f, 0.5f, -0.5f, 0.05f, 0.7f, 0.8f, 0.2f},  // swapped channels
    };
    std::vector<FxTest::RefJob> jobs;
    std::vector<Planar> outs;
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int sig = 0; sig < 2; ++sig) {
            Planar in = sig ? FxTest::sweepAndNoise(4096, rate) : FxTest::stereoNoise(4096);
            outs.push_back(run(kPlain, rate, in));
            jobs.push_back({"reverb", params(kPlain, rate), in, 500, {}});
        }
    for (const RvCase& c : settings) {
        Planar in = FxTest::stereoNoise(4096);
        // The calls are 700 frames instead of 500, and the reference is told the same length.
        outs.push_back(run(c, 44100, in, 700));
        jobs.push_back({"reverb", params(c, 44100), in, 700, {}});
    }
    auto refs = FxTest::reference(jobs);
    for (size_t j = 0; j < jobs.size(); ++j)
        EXPECT_LE(FxTest::relError(outs[j], refs[j]), 1e-6) << "job " << j;
}

TEST(Reverb, FirstArrivalsLieAtTheShortestCombScaledToTheRate) {
    // Rate, channel 0's first arrival, channel 1's.
    const struct {
        double rate;
        int ch0, ch1;
    } cases[] = {{44100, 1116, 1139}, {48000, 1214, 1239}, {96000, 2429, 2479}, {22050, 558, 569}};
    for (auto& c : cases) {
        // Lengths scale by rate / 44100 and are cut to whole frames: 1116 * 48000 / 44100 = 1214.7
        // gives 1214.
        EXPECT_EQ(Reverb::lineLength(1116, c.rate), c.ch0);
        EXPECT_EQ(Reverb::lineLength(1139, c.rate), c.ch1);
        const int n = c.ch1 + 10;
        // The impulse sits at frame 0, so the index of the first echo is the delay itself. Ten
        // frames past channel 1's arrival are enough to see both.
        Planar out = run(kPlain, c.rate, {FxTest::impulse(n), FxTest::impulse(n)});
        EXPECT_EQ(firstNonZero(out[0]), c.ch0) << c.rate;
        EXPECT_EQ(firstNonZero(out[1]), c.ch1) << c.rate;
    }
}

TEST(Reverb, SilenceGivesSilence) {
    Planar out = run(kPlain, 44100, Planar(2, std::vector<float>(3000, 0.0f)));
    // An exact test: even a tiny constant left in the output would fail it.
    for (auto& ch : out) EXPECT_EQ(firstNonZero(ch), -1);
}

TEST(Reverb, ClampedRoomSizeAndWidthForms) {
    Planar in = FxTest::stereoNoise(3000);
    RvCase a = kPlain, b = kPlain;
    a.roomSize = 1.0f;
    b.roomSize = 7.0f;
    // 7 acts as 1 and, below, -3 acts as 0, so roomSize is held to 0..1 before use.
    EXPECT_EQ(run(a, 44100, in), run(b, 44100, in));
    a.roomSize = 0.0f;
    b.roomSize = -3.0f;
    EXPECT_EQ(run(a, 44100, in), run(b, 44100, in));
    RvCase mono = kPlain;
    mono.width = 0.0f;
    Planar m = run(mono, 44100, in);
    // Width 0 gives both channels the same mix, although their inputs and line lengths differ.
    EXPECT_EQ(m[0], m[1]);
}

TEST(Reverb, CallWithOffsetTouchesOnlyItsRange) {
    AudioSetup setup;
    setup.blockSize = 256;
    Reverb r;
    apply(r, kPlain);
    r.prepare(setup);
    Planar in = FxTest::stereoNoise(256);
    // The value 7 marks untouched frames, so a write before frame 100 or from 150 on would show.
    Planar out(2, std::vector<float>(256, 7.0f));
    const float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    r.processImpl(ip, op, 100, 50, 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            if (i < 100 || i >= 150)
                ASSERT_EQ(out[c][i], 7.0f);
            else
                ASSERT_EQ(out[c][i], 0.0f);  // no echo has arrived yet
}

TEST(Reverb, CallsBeyondTheBlockSizeRunInPieces) {
    Planar in = FxTest::stereoNoise(3000);
    AudioSetup small, large;
    small.blockSize = 100;
    large.blockSize = 3000;
    Reverb a, b;
    apply(a, kPlain);
    apply(b, kPlain);
    a.prepare(small);
    b.prepare(large);
    // For a, each call of 1000 frames exceeds its block size of 100; for b it fits within 3000.
    // Equal output means the state carries over between pieces just as between calls.
    EXPECT_EQ(FxTest::runBlocks(a, small, in, 1000), FxTest::runBlocks(b, large, in, 1000));
}

TEST(Reverb, WetOneDryZeroLeavesTheCoreOutput) {
    Planar in = FxTest::stereoNoise(2000);
    RvCase c = kPlain;
    Planar a = run(c, 44100, in);
    c.wet = 0.5f;
    c.dry = 0.25f;
    Planar b = run(c, 44100, in);
    // Both runs start from a fresh reverb and the same input, so their wet signals are identical.
    // Exact equality shows that wet and dry are applied after the reverb and do not reach its
    // feedback.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(b[ch][i], a[ch][i] * 0.5f + in[ch][i] * 0.25f);
}
