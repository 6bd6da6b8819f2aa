/*
 * Checks the filter against reference output for noise and sweeps, then pins its coefficients at
 * the ends of their ranges, exact silence, and what reset and update do to its state. Tests take a
 * filter from made and drive it through run, which processes a copy of the signal in place, block
 * by block, so filter state carries across blocks while the caller's input stays as it was.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mvplug/fx/BasslineFilter.h"
#include "mvplug/fx/tests/FxRef.h"
#include "tests/support/AllocGuard.h"

using namespace MvPlug::FX;
using FxTest::Planar;

namespace {

Planar run(BasslineFilter& f, Planar buf, const FxTest::Rows& rows, int block = 500) {
    const int n = static_cast<int>(buf[0].size());
    std::vector<float*> p;
    for (auto& c : buf) p.push_back(c.data());
    for (int s = 0; s < n; s += block) {
        const int k = std::min(block, n - s);
        // The guard spans the process call alone; the pointer list is built before it. Rows
        // advance with s because process reads them from the call's first frame, and an empty row
        // is passed as null.
        MvTest::AllocGuard guard;
        f.process(p.data(), s, k, static_cast<int>(buf.size()),
                  rows.r1.empty() ? nullptr : rows.r1.data() + s,
                  rows.r2.empty() ? nullptr : rows.r2.data() + s);
    }
    return buf;
}

// The filter after the processor's set-up: targets, then (when asked) a reset.
BasslineFilter made(float v, float r, bool reset) {
    BasslineFilter f;
    f.update(v, r);
    // Has to follow update, since it jumps the smoothers to the targets that update has just set.
    if (reset) f.reset();
    return f;
}

}  // namespace

TEST(BasslineFilter, MatchesReferenceOverNoiseAndSweep) {
    const struct {
        float v, r;
        bool reset;
        float row1, row2;
    } cases[] = {{0.3f, 0.0f, true, 0, 0},       {0.5f, 0.8f, true, 0, 0},    {0.8f, 1.0f, false, 0, 0},
                 {0.2f, 0.5f, true, 0.2f, 0.3f}, {1.0f, 0.9f, true, 0.5f, 0}, {0.0f, 0.3f, false, 0, 0.5f}};
    std::vector<FxTest::RefJob> jobs;
    std::vector<Planar> outs;
    for (auto& c : cases)
        for (int sig = 0; sig < 3; ++sig) {
            // Signals vary fastest, so job 7 is the third case with the sweep at normal level.
            Planar in = sig == 0 ? FxTest::stereoNoise(4096)
                        : sig == 1
                            ? FxTest::sweepAndNoise(4096, 44100)
                            : FxTest::sweepAndNoise(4096, 44100, 3.0f);  // voices summed past full scale
            FxTest::Rows rows;
            if (c.row1) rows.r1 = FxTest::noise(4096, 31, c.row1);
            if (c.row2) rows.r2 = FxTest::noise(4096, 32, c.row2);
            BasslineFilter f = made(c.v, c.r, c.reset);
            outs.push_back(run(f, in, rows));
            // The block of 500 has to match run's default, which made the output above.
            jobs.push_back(
                {"bassline", {{"v", c.v}, {"r", c.r}, {"reset", c.reset ? 1.0 : 0.0}}, in, 500, rows});
        }
    auto refs = FxTest::reference(jobs);
    for (size_t j = 0; j < jobs.size(); ++j)
        EXPECT_LE(FxTest::relError(outs[j], refs[j]), 1e-6) << "job " << j;
}

TEST(BasslineFilter, CoefficientsAtTheEnds) {
    std::vector<float> one(1, 0.0f);
    // Resonance 0: no feedback, unit gain.
    BasslineFilter f = made(0.5f, 0.0f, true);
    run(f, {one}, {});
    EXPECT_EQ(f.K, 0.0f);
    EXPECT_EQ(f.G, 1.0f);
    // Resonance 1 at full cutoff: K = P, G = P / 17 * 8, w = 0.1767767, b = 0.3295841.
    f = made(1.0f, 1.0f, true);
    // Set directly to pin the cutoff at exactly 1. The reset brings the smoother there, so a
    // single frame is enough to make the final coefficients.
    f.cutoff = 1.0f;
    f.reset();
    run(f, {one}, {});
    const float w = 0.1767767f;
    const float P =
        (((((w + 7198.6997f) * w - 5837.7915f) * w - 476.47308f) * w + 614.9561f) * w + 213.87126f) * w +
        16.998793f;
    EXPECT_NEAR(f.b, 0.3295841f, 1e-6);
    EXPECT_NEAR(f.K, P, 1e-3);
    EXPECT_NEAR(f.G, P / 17 * 8, 1e-3);
    EXPECT_NEAR(f.p, 0.994124f, 1e-6);
    // Cutoff plus modulation is held to 20 Hz .. 22050 Hz.
    for (float row : {-5.0f, 5.0f}) {
        BasslineFilter g = made(0.5f, 0.5f, true);
        // A push of 5 either way leaves the range whatever the cutoff is. The lower end is 20 /
        // 22050 = 0.000907.
        std::vector<float> r1(5000, row);
        run(g, {std::vector<float>(5000, 0.0f)}, {r1, {}});
        EXPECT_NEAR(g.lastCutoff, row < 0 ? 0.0009070295f : 1.0f, 1e-6);
    }
    // The smoothers settle and the coefficients stop being remade.
    BasslineFilter h = made(0.4f, 0.6f, false);
    run(h, {std::vector<float>(20000, 0.0f)}, {});
    // Exact equality: the smoother has to land on its target, not just come close.
    EXPECT_EQ(h.lastCutoff, h.cutoff);
    EXPECT_EQ(h.lastResonance, h.resonance);
}

TEST(BasslineFilter, SilenceStaysSilent) {
    for (float r : {0.0f, 0.5f, 1.0f}) {
        BasslineFilter f = made(0.7f, r, false);
        Planar out = run(f, Planar(2, std::vector<float>(2000, 0.0f)), {});
        // The comparison is exact, so even a tiny offset or a self-started oscillation fails, at
        // resonance 1 as well.
        EXPECT_EQ(out, Planar(2, std::vector<float>(2000, 0.0f)));
    }
}

TEST(BasslineFilter, ResetClearsMemoriesAndJumpsTheSmoothers) {
    BasslineFilter f = made(0.6f, 0.7f, false);
    // Fills the memories first, so that the zeros below are reset's doing.
    run(f, FxTest::stereoNoise(500), {});
    f.reset();
    EXPECT_EQ(f.ch[0].y4, 0.0f);
    EXPECT_EQ(f.ch[1].hpOut, 0.0f);
    EXPECT_EQ(f.cutoffSmoother.current, static_cast<double>(f.cutoff));
    EXPECT_EQ(f.resonanceSmoother.current, static_cast<double>(f.resonance));
    // An update keeps the memories.
    run(f, FxTest::stereoNoise(100), {});
    const float y4 = f.ch[0].y4;
    f.update(0.2f, 0.1f);
    EXPECT_EQ(f.ch[0].y4, y4);
}
