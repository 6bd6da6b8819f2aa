// Distortion, bitcrusher, compressor, saturation and Gloubi.
#include <gtest/gtest.h>

#include <cmath>

#include "mvplug/fx/Bitcrusher.h"
#include "mvplug/fx/Compressor.h"
#include "mvplug/fx/Distortion.h"
#include "mvplug/fx/Saturation.h"
#include "mvplug/fx/tests/FxRef.h"

using namespace MvPlug::FX;
using FxTest::Planar;

namespace {

// One setting of one effect. The parameter map goes to both Any::pick() and the reference, with
// fxRate for the bitcrusher's own rate. The amplitudes scale the noise used as modulation rows.
struct Job {
    std::string algo;
    std::map<std::string, double> params;
    float rowAmp1, rowAmp2;  // 0: no such row
};

// A wrapper of the job's kind with its settings; keys as in the reference.
struct Any {
    Distortion dist;
    Bitcrusher crush;
    Compressor comp;
    Saturation sat;
    Gloubi glou;
    // Applies the job's settings to the member that fits and returns a pointer to it, so the Any
    // must outlive the run. A name that matches no branch selects Gloubi.
    Effect* pick(const Job& j) {
        // Missing keys take the fallback written at the call here, not the value the wrapper was
        // constructed with.
        auto get = [&](const char* k, float d) {
            auto it = j.params.find(k);
            return it == j.params.end() ? d : static_cast<float>(it->second);
        };
        Effect* e;
        if (j.algo == "distortion") {
            dist.drive = get("drive", 0.5f), dist.feedback = get("feedback", 0.0f);
            e = &dist;
        } else if (j.algo == "bitcrusher") {
            crush.bits = static_cast<int32_t>(get("bits", 16)), crush.rate = get("fxRate", 0.5f);
            e = &crush;
        } else if (j.algo == "compressor") {
            comp.threshold = get("threshold", 0.5f), comp.ratio = get("ratio", 0.5f);
            e = &comp;
        } else if (j.algo == "saturation") {
            sat.threshold = get("threshold", 0.5f), sat.gain = get("gain", 1.0f);
            e = &sat;
        } else {
            glou.gain = get("gain", 1.0f);
            e = &glou;
        }
        e->wet = get("wet", 1.0f);
        e->dry = get("dry", 0.0f);
        return e;
    }
};

// Uses a new effect and the default setup for each job, so neither envelope, feedback nor held
// samples carry over from the previous one.
Planar runOne(const Job& j, const Planar& in, const FxTest::Rows* rows) {
    Any any;
    Effect* e = any.pick(j);
    AudioSetup s;
    e->prepare(s);
    return FxTest::runBlocks(*e, s, in, 500, rows);
}

}  // namespace

TEST(ShaperEffects, MatchReferenceOverNoiseAndSweep) {
    const Job kJobs[] = {
        {"distortion", {{"drive", 0.5}, {"feedback", 0.3}, {"wet", 0.8}, {"dry", 0.4}}, 0, 0},
        {"distortion", {{"drive", 0.2}, {"feedback", 0.6}}, 0.4f, 0.5f},
        {"distortion", {{"drive", 0.0}, {"feedback", 0.0}}, 0, 0},
        {"bitcrusher", {{"bits", 6}, {"fxRate", 0.37}}, 0, 0},
        {"bitcrusher", {{"bits", 12}, {"fxRate", 0.8}}, 9.0f, 0.5f},
        {"bitcrusher", {{"bits", 32}, {"fxRate", 1.0}}, 0, 0},
        {"compressor", {{"threshold", 0.3}, {"ratio", 0.7}, {"dry", 0.2}}, 0, 0},
        {"compressor", {{"threshold", 0.5}, {"ratio", 0.5}}, 0.3f, 0.4f},
        {"compressor", {{"threshold", 0.0}, {"ratio", 1.0}}, 0, 0},  // the gain reaches its floor
        {"saturation", {{"threshold", 0.5}, {"gain", 1.5}, {"wet", 0.7}, {"dry", 0.3}}, 0, 0},
        {"saturation", {{"threshold", 0.2}, {"gain", 2.0}}, 0.5f, 1.0f},
        {"gloubi", {{"gain", 1.0}}, 0, 0},
        {"gloubi", {{"gain", 4.0}}, 0, 0},
    };
    std::vector<FxTest::RefJob> jobs;
    std::vector<Planar> outs;
    for (const Job& j : kJobs)
        for (int sig = 0; sig < 3; ++sig) {
            // Noise and a sweep, then both louder than full scale.
            Planar in = sig == 0 ? FxTest::stereoNoise(4096)
                                 : FxTest::sweepAndNoise(4096, 44100, sig == 1 ? 1.0f : 4.0f);
            FxTest::Rows rows;
            if (j.rowAmp1) rows.r1 = FxTest::noise(4096, 21, j.rowAmp1);
            if (j.rowAmp2) rows.r2 = FxTest::noise(4096, 22, j.rowAmp2);
            // Decides the entry point: with rows runBlocks() calls process(), without them
            // processImpl(). The table covers both for each effect but Gloubi, which has no
            // modulated job.
            const bool modulated = j.rowAmp1 || j.rowAmp2;
            outs.push_back(runOne(j, in, modulated ? &rows : nullptr));
            jobs.push_back({j.algo, j.params, in, 500, rows});
        }
    auto refs = FxTest::reference(jobs);
    for (size_t k = 0; k < jobs.size(); ++k) {
        // Integer steps must agree exactly.
        if (jobs[k].algo == "bitcrusher") {
            EXPECT_EQ(outs[k], refs[k]) << "job " << k;
        } else {
            // The curves run in floating point, so a small relative difference is allowed here.
            EXPECT_LE(FxTest::relError(outs[k], refs[k]), 1e-6) << jobs[k].algo << " job " << k;
        }
    }
}

TEST(Distortion, FoldsAtTheThreshold) {
    const struct {
        float drive, in, out;
    } cases[] = {{1.0f, 0.3f, 0.1f}, {1.0f, 0.1f, 0.1f},   {1.0f, -0.3f, -0.1f},
                 {1.0f, 0.2f, 0.2f},  // exactly h passes
                 {0.5f, 0.1f, 0.1f}, {0.5f, 0.15f, 0.05f}, {0.0f, 0.001f, 0.001f}};
    // Up to h = 0.2 * t a sample passes; above it the sample is mirrored at h. With drive 1, h is
    // 0.2 and 0.3 becomes 0.4 - 0.3 = 0.1. With drive 0.5, h is 0.1 and 0.15 becomes 0.05. The
    // table holds the values before make-up gain.
    for (auto& c : cases) {
        Distortion d;
        d.drive = c.drive;
        const float in = c.in;
        float out = 0;
        const float* ip[1] = {&in};
        float* op[1] = {&out};
        d.processImpl(ip, op, 0, 1, 1);
        // Make-up gain (2 - t)^2.
        const float t = std::max(c.drive, 0.01f);
        EXPECT_NEAR(out, c.out * (2 - t) * (2 - t), 1e-6) << c.drive << " " << c.in;
    }
    // Wet 0, dry 1, no feedback: the input unchanged.
    Distortion d;
    d.wet = 0.0f;
    d.dry = 1.0f;
    Planar in = FxTest::stereoNoise(100);
    AudioSetup s;
    EXPECT_EQ(FxTest::runBlocks(d, s, in, 100), in);
}

TEST(Bitcrusher, StepsAndRates) {
    const struct {
        int32_t bits;
        float in, out;
    } q[] = {{16, 0.00002f, 0.0f},
             {16, 0.0001f, 3.0f / 32768},
             {16, -0.0001f, -3.0f / 32768},
             {16, -0.00002f, 0.0f},
             {1, 0.9f, 0.0f},
             {0, 0.9f, 0.0f},
             {-5, -0.9f, 0.0f},
             {40, 0.5f, 0.5f},
             {32, 0.75f, 0.75f},
             {32, 3.0f, 1.0f},
             {16, 1e6f, 65535.99997f}};  // products saturate
    // A sample is scaled by 2^(bits - 1), cut towards zero and scaled back: at 16 bits 0.0001 *
    // 32768 = 3.28 becomes 3, and the negative input becomes -3. Depths below 1 act like 1, and 40
    // acts like 32. The scaled value stops at the int32_t limit, so 1e6 returns 2147483647 / 32768
    // = 65535.99997.
    for (auto& c : q) EXPECT_FLOAT_EQ(Bitcrusher::quantize(c.in, c.bits), c.out) << c.bits << " " << c.in;

    auto taken = [](float rate) {
        AudioSetup s;
        Bitcrusher b;
        b.rate = rate;
        b.prepare(s);
        std::vector<float> ramp(8);
        // Multiples of 1/8 are all different and survive the quantizing, so each output value
        // tells which frame was being held.
        for (int i = 0; i < 8; ++i) ramp[i] = 0.125f * (i + 1);
        Planar out = FxTest::runBlocks(b, s, {ramp}, 8);
        return out[0];
    };
    // Rate 1 takes every frame; 0.5 the first two, then every second; 0 only the first.
    EXPECT_EQ(taken(1.0f), (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f}));
    // Frames 0, 1, 3, 5 and 7 are taken; the ones between repeat the sample before them.
    EXPECT_EQ(taken(0.5f), (std::vector<float>{0.125f, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1.0f}));
    EXPECT_EQ(taken(0.0f), std::vector<float>(8, 0.125f));
    // A huge row value is held, not overflowed.
    Bitcrusher b;
    AudioSetup s;
    b.prepare(s);
    // 3e9 does not fit an int32_t, and converting such a float would be undefined behaviour. The
    // result is that of the greatest depth, 32.
    const float in = 0.3f, r1 = 3e9f, r2 = 0.0f;
    float out = 0;
    const float* ip[1] = {&in};
    float* op[1] = {&out};
    b.process(ip, op, 0, 1, 1, &r1, &r2);
    EXPECT_FLOAT_EQ(out, Bitcrusher::quantize(0.3f, 32));
}

TEST(Compressor, SteadyStateGains) {
    // The settled gain is 1 - (e - threshold) * ratio, within 0..1. In mono e is the level times
    // 1.4142: 0.5 gives 0.7071, an excess of 0.2071 and a gain of 0.8964. In stereo the channels
    // are summed first, so full scale gives e = 2 and a gain of 1 - 1 * 0.4 = 0.6.
    const struct {
        float threshold, ratio, level;
        int channels;
        float gain;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, 1, 1.0f - (0.5f * 1.4142f - 0.5f) * 0.5f},            // 0.8964
        {0.5f, 0.0f, 0.9f, 1, 1.0f},                                             // ratio 0: no reduction
        {1.0f, 0.4f, 1.0f, 2, 1.0f - (2.0f * 0.7071f * 1.4142f - 1.0f) * 0.4f},  // full-scale stereo: e = 2
        {0.0f, 1.0f, 2.5f / 1.4142f, 1, 0.0f},  // an excess beyond the ratio's reach mutes, never inverts
        {0.9f, 0.5f, 0.2f, 2, 1.0f},            // below the threshold
    };
    for (auto& c : cases) {
        Compressor comp;
        comp.threshold = c.threshold;
        comp.ratio = c.ratio;
        AudioSetup s;
        comp.prepare(s);
        Planar in(c.channels, std::vector<float>(2000, c.level));
        Planar out = FxTest::runBlocks(comp, s, in, 500);
        // The last of 2000 constant frames is read, long after the envelope has settled.
        EXPECT_NEAR(out[0][1999] / c.level, c.gain, 1e-4) << c.threshold << " " << c.ratio;
        if (c.threshold == 0.5f && c.ratio == 0.5f) {
            EXPECT_NEAR(comp.envelope, 0.7071, 1e-4);
        }
    }
    // Silence: the envelope falls by 0.3 per frame and the gain returns to 1.
    Compressor comp;
    AudioSetup s;
    comp.prepare(s);
    FxTest::runBlocks(comp, s, {std::vector<float>(100, 0.9f)}, 100);
    const float env = comp.envelope;
    // Continues with the same compressor and no new prepare(), so the envelope starts from its
    // loud value. Each silent frame multiplies it by 0.3, which leaves 0.027 of it after three.
    Planar out = FxTest::runBlocks(comp, s, {std::vector<float>(3, 0.0f)}, 3);
    EXPECT_NEAR(comp.envelope, env * 0.3f * 0.3f * 0.3f, 1e-6);
    out = FxTest::runBlocks(comp, s,
                            {
                                std::vector<float>(50, 0.0f),
                            },
                            50);
    // Another 50 frames shrink it by 0.3^50, about 7e-27. The gain is then exactly 1, as the
    // envelope lies under the threshold.
    EXPECT_LT(comp.envelope, 1e-20f);
    EXPECT_EQ(Compressor::gainFor(comp.envelope, 0.5f, 0.5f), 1.0f);
}

TEST(Saturation, CurvePoints) {
    const struct {
        float threshold, x, y;
    } cases[] = {{0.5f, 0.05f, 0.05f},     {0.5f, 0.5f, 0.43402f}, {0.5f, 2.0f, 0.55f}, {0.5f, -2.0f, -0.55f},
                 {0.5f, -0.5f, -0.43402f}, {0.0f, 0.5f, 0.4f},     {0.0f, 1.0f, 0.5f},  {0.0f, 7.0f, 0.5f}};
    for (auto& c : cases) {
        // a is the knee. Up to a the curve is a straight line; from there to 1 it is a + (x - a) /
        // (1 + ((x - a) / (1 - a))^2); beyond 1 it stays at (1 + a) / 2. For threshold 0.5, a =
        // 0.1, and x = 0.5 gives 0.1 + 0.4 / 1.1975 = 0.434, while x = 2 gives 0.55. Negative
        // inputs mirror this.
        const float a = std::clamp(c.threshold, 0.0f, 1.0f) * 0.2f;
        EXPECT_NEAR(Saturation::shape(c.x, a), c.y, 1e-5) << c.threshold << " " << c.x;
    }
    auto run = [](float gain) {
        Saturation s;
        s.gain = gain;
        AudioSetup st;
        return FxTest::runBlocks(s, st, FxTest::stereoNoise(500), 500);
    };
    // Gain is held to 0..3: 5 acts like 3, and -1 acts like 0 and mutes instead of inverting.
    EXPECT_EQ(run(5.0f), run(3.0f));
    EXPECT_EQ(run(-1.0f), Planar(2, std::vector<float>(500, 0.0f)));
}

TEST(Gloubi, ShapeProperties) {
    EXPECT_EQ(Gloubi::shape(0.0f), 0.0f);
    for (float x : {0.1f, 0.5f, 1.0f, 3.0f}) {
        const float pos = Gloubi::shape(x), neg = Gloubi::shape(-x);
        EXPECT_GT(pos, 0.0f);
        EXPECT_LT(pos, 1.0f);
        EXPECT_NE(neg, -pos) << x;  // asymmetric
    }
    // Far beyond the float range of its exponentials it stays a number.
    for (float x : {200.0f, -200.0f, 1e30f, -1e30f}) EXPECT_TRUE(std::isfinite(Gloubi::shape(x))) << x;
    Gloubi g;
    g.gain = 0.0f;
    AudioSetup s;
    // Gain 0 sends 0 into the curve, and shape(0) is exactly 0, so the output is exact silence.
    EXPECT_EQ(FxTest::runBlocks(g, s, FxTest::stereoNoise(100), 100),
              Planar(2, std::vector<float>(100, 0.0f)));
}
