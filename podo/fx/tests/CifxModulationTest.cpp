// Chorus, flanger, phaser, tremolo, auto-pan, auto-wah and stereo image on
// their outputs: line sizes, dry and wet paths, feedback, the phaser's rest
// frequency, LFO period and slew, the wah's band and the image's delay.
#include <gtest/gtest.h>

#include "podo/fx/CIFXModulation.h"
#include "podo/fx/CIFXTypes.h"
#include "podo/fx/tests/CifxModelRun.h"

using namespace CifxModel;

namespace {

std::unique_ptr<CIFX> make(int type, float rate = 44100.0f, CIFXVariant v = CIFXVariant::MultiEffect) {
    auto fx = createCIFX(type, v, rate);
    EXPECT_TRUE(fx);
    return fx;
}

Stereo same(const std::vector<float>& x) {
    return {x, x};
}

std::vector<float> tail(const std::vector<float>& x, int from) {
    return {x.begin() + from, x.end()};
}

TEST(CifxModulation, LineSizesAtTwoRates) {
    const struct {
        int type;
        float rate;
        int len, r;
    } cases[] = {
        {19, 44100, 1988, 1323}, {19, 48000, 2163, 1440}, {20, 44100, 444, 132}, {20, 48000, 483, 144}};
    for (const auto& c : cases) {
        auto fx = make(c.type, c.rate);
        const auto* comb = dynamic_cast<const CIFXCombPr*>(fx.get());
        ASSERT_TRUE(comb);
        EXPECT_EQ(comb->lineLength(), c.len) << c.type << " " << c.rate;
        EXPECT_EQ(comb->lineLength() - 3, c.len - 3);
        EXPECT_EQ(comb->readBase(), c.r);
    }
    for (float rate : {44100.0f, 48000.0f}) {
        auto fx = make(16, rate);
        fx->setParameters(0.0f, 0.5f, 0.5f);
        const auto* image = dynamic_cast<const CIFXSImage*>(fx.get());
        EXPECT_EQ(image->bufferBytes(), static_cast<size_t>(rate / 100) * 4);
        EXPECT_EQ(image->delayLength(), static_cast<int>(rate / 100));
    }
}

// Depth 0 is the dry signal; Depth 1 with Width 0 the line alone, M - r
// samples late (15 ms).
TEST(CifxModulation, ChorusDepthZeroIsDryAndDepthOneIsWetOnly) {
    for (float rate : {44100.0f, 48000.0f}) {
        const int n = 8000, settle = 4000;
        const auto x = noise(n, 3);
        auto dry = make(19, rate);
        Stereo a = same(x);
        run(*dry, a, fixed(n, 64, {0.3f, 0.7f, 0.0f}), rate);
        auto wet = make(19, rate);
        Stereo b = same(x);
        run(*wet, b, fixed(n, 64, {0.3f, 0.0f, 1.0f}), rate);
        const int lag = rate == 44100.0f ? 662 : 720;
        for (int i = settle; i < n; ++i) {
            ASSERT_EQ(a.l[i], x[i]) << i;
            ASSERT_EQ(a.r[i], x[i]) << i;
            ASSERT_NEAR(b.l[i], x[i - lag], 1e-6) << i;
            ASSERT_NEAR(b.r[i], x[i - lag], 1e-6) << i;
        }
    }
}

// Width 0 holds the read 309 samples behind; each echo returns 0.9 of the
// one before, the output halving dry plus wet.
TEST(CifxModulation, FlangerFeedbackOneFeedsBackNineTenths) {
    const int n = 4000;
    std::vector<float> x(n, 0.0f);
    x[2000] = 1.0f;
    auto fx = make(20);
    Stereo io = same(x);
    run(*fx, io, fixed(n, 64, {0.5f, 0.0f, 1.0f}), 44100.0f);
    const auto p = measure("peaks", {io.l}, {"0.01"});
    ASSERT_EQ(p.size(), 2u * 7);
    const double expect[][2] = {{2000, 0.5}, {2309, 0.5}, {2618, 0.45}, {2927, 0.405}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(p[2 * k], expect[k][0]);
        EXPECT_NEAR(p[2 * k + 1], expect[k][1], 1e-6);
    }
}

// Width 0: all four stages at 50 Hz whatever the LFO does; the transfer
// estimated from noise is that of four first-order all-passes at 50 Hz with
// the feedback loop.
TEST(CifxModulation, PhaserWidthZeroSitsAtFiftyHertz) {
    const int n = 1 << 17, settle = 4096;
    const auto x = noise(n, 5, 0.5f);
    for (float fb : {0.0f, 0.5f}) {
        auto fx = make(21);
        Stereo io = same(x);
        run(*fx, io, fixed(n, 64, {0.8f, 0.0f, fb}), 44100.0f);
        const auto d =
            measure("allpassdev", {tail(x, settle), tail(io.l, settle)}, {"44100", "50", fb ? "0.5" : "0"});
        ASSERT_EQ(d.size(), 1u);
        EXPECT_LT(d[0], 0.05) << fb;
        // The band around 50 Hz is not that of a chain at another frequency.
        const auto off =
            measure("allpassdev", {tail(x, settle), tail(io.l, settle)}, {"44100", "80", fb ? "0.5" : "0"});
        EXPECT_GT(off[0], 0.1);
    }
}

// Square wave, Depth 1: the gain swings between 0 and 1 once per note length
// and slews 0.0003 per sample, 3334 samples for a full swing.
TEST(CifxModulation, TremoloSquarePeriodIsTheNoteLengthAndSlews) {
    const int n = 5 * 22050;
    auto fx = make(23);
    Stereo io = same(std::vector<float>(n, 1.0f));
    run(*fx, io, fixed(n, 64, {1.0f, 15.0f / 26.0f, 1.0f}), 44100.0f);  // "1/4": one beat
    std::vector<int> rises;
    for (int i = 1; i < n; ++i)
        if (io.l[i - 1] < 0.5f && io.l[i] >= 0.5f) rises.push_back(i);
    ASSERT_GE(rises.size(), 4u);
    for (size_t k = 1; k < rises.size(); ++k) EXPECT_NEAR(rises[k] - rises[k - 1], 22050, 64);
    EXPECT_NEAR(double(rises.back() - rises.front()) / (rises.size() - 1), 22050.0, 20.0);
    // One full rise from 0 to 1.
    const int r = rises[2];
    int lo = r, hi = r;
    while (io.l[lo] > 0.0f) --lo;
    while (io.l[hi] < 1.0f) ++hi;
    EXPECT_NEAR(hi - lo, 3334, 1);
    EXPECT_EQ(io.l, io.r);
}

TEST(CifxModulation, AutoPanDepthZeroHoldsBothChannelsAtHalf) {
    const auto x = noise(3000, 9);
    for (float wave : {0.0f, 0.4f, 1.0f}) {
        auto fx = make(24);
        Stereo io = same(x);
        run(*fx, io,
            schedule(3000, 44100, 4,
                     [&] {
                         Ranges r;
                         r.lo[0] = r.hi[0] = wave;
                         r.lo[2] = r.hi[2] = 0.0f;
                         return r;
                     }()),
            44100.0f);
        for (int i = 0; i < 3000; ++i) {
            ASSERT_EQ(io.l[i], 0.5f * x[i]);
            ASSERT_EQ(io.r[i], 0.5f * x[i]);
        }
    }
}

// Center 0: the band between the low-passes at about 47 and 56 Hz; Center 1:
// about 3.9 to 5.3 kHz.
TEST(CifxModulation, AutoWahBandFollowsCenter) {
    const int n = 1 << 17, settle = 4096;
    const auto x = noise(n, 11, 0.5f);
    const struct {
        float center;
        double lo, hi;
    } cases[] = {{0.0f, 40.0, 65.0}, {1.0f, 3500.0, 5800.0}};
    for (const auto& c : cases) {
        auto fx = make(17);
        Stereo io = same(x);
        run(*fx, io, fixed(n, 64, {0.5f, 0.0f, c.center}), 44100.0f);
        const auto f = measure("peakfreq", {tail(x, settle), tail(io.l, settle)}, {"44100"});
        ASSERT_EQ(f.size(), 1u);
        EXPECT_GT(f[0], c.lo) << c.center;
        EXPECT_LT(f[0], c.hi) << c.center;
    }
}

TEST(CifxModulation, StereoImageDelaysOneSideAndWideZeroIsMono) {
    const int n = 6000;
    const auto x = noise(n, 12);
    for (auto [time, lag] : {std::pair{0.0f, 441.0}, std::pair{1.0f, -441.0}}) {
        auto fx = make(16);
        Stereo io = same(x);
        run(*fx, io, fixed(n, 64, {time, 0.5f, 0.5f}), 44100.0f);
        const auto l = measure("lag", {io.l, io.r}, {"1000"});
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0], lag) << time;
    }
    // Time 0.5 and Wide 0.5 pass the input; Wide 0 gives the mono mix.
    const auto y = noise(n, 13);
    auto pass = make(16);
    Stereo io{x, y};
    run(*pass, io, fixed(n, 64, {0.5f, 0.5f, 0.5f}), 44100.0f);
    for (int i = 2000; i < n; ++i) {
        ASSERT_NEAR(io.l[i], x[i], 1e-6);
        ASSERT_NEAR(io.r[i], y[i], 1e-6);
    }
    auto mono = make(16);
    io = {x, y};
    run(*mono, io, fixed(n, 64, {0.5f, 0.5f, 0.0f}), 44100.0f);
    for (int i = 2000; i < n; ++i) {
        ASSERT_FLOAT_EQ(io.l[i], 0.5f * (x[i] + y[i]));
        ASSERT_EQ(io.l[i], io.r[i]);
    }
}

}  // namespace
