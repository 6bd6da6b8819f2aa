// The delays on their outputs: line and delay sizes, echo positions and
// feedback measured with scipy, the stereo and ping-pong offsets, the first
// pass after a reset, and lines that hold no earlier signal.
#include <gtest/gtest.h>

#include "podo/fx/CIFXDelays.h"
#include "podo/fx/CIFXTypes.h"
#include "podo/fx/tests/CifxModelRun.h"

using namespace CifxModel;

namespace {

const CIFXDelayPr& delayOf(const std::unique_ptr<CIFX>& fx) {
    return dynamic_cast<const CIFXDelayPr&>(*fx);
}

std::unique_ptr<CIFX> make(int type, float rate = 44100.0f, CIFXVariant v = CIFXVariant::MultiEffect) {
    auto fx = createCIFX(type, v, rate);
    EXPECT_TRUE(fx);
    return fx;
}

std::vector<float> impulse(int n, int at = 0) {
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    x[at] = 1.0f;
    return x;
}

TEST(CifxDelays, SizesAtTwoRates) {
    const struct {
        int type;
        float rate;
        double tempo;
        float time;
        int len, D, extra;
    } cases[] = {
        {26, 44100, 120, 0.45f, 264600, 11025, 0},    {26, 48000, 120, 0.45f, 288000, 12000, 0},
        {26, 44100, 40, 0.0f, 264600, 264600, 0},     {26, 44100, 30, 0.0f, 264600, 264600, 0},
        {27, 44100, 120, 0.45f, 264600, 11025, 309},  {27, 48000, 120, 0.45f, 288000, 12000, 336},
        {28, 44100, 120, 0.45f, 264600, 11025, 5513}, {28, 48000, 140, 1.0f, 288000, 857, 429},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto fx = make(c.type, c.rate);
        fx->setTempo(c.tempo);
        fx->setParameters(c.time, 0.5f, 0.5f);
        EXPECT_EQ(delayOf(fx).lineLength(), c.len);
        EXPECT_EQ(delayOf(fx).delayLength(), c.D);
        EXPECT_EQ(delayOf(fx).extraLength(), c.extra);
    }
    // A tempo of 30 is raised to 40.
    auto fx = make(26);
    fx->setTempo(30.0);
    EXPECT_EQ(fx->tempo(), 40.0);
}

// An impulse at 120 BPM, Time "1/8": echoes every 11025 samples, each 0.9 of
// the one before at Feedback 1; the first D samples are silent with wet-only.
TEST(CifxDelays, EchoesAtTheNoteLengthDecayByNineTenths) {
    const int n = 40000;
    auto fx = make(26);
    Stereo io{impulse(n), impulse(n)};
    run(*fx, io, fixed(n, 64, {0.45f, 1.0f, 1.0f}), 44100.0f, true);
    const auto p = measure("peaks", {io.l}, {"1e-3"});
    ASSERT_EQ(p.size(), 6u);
    const double expect[][2] = {{11025, 1.0}, {22050, 0.9}, {33075, 0.81}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(p[2 * k], expect[k][0]);
        EXPECT_NEAR(p[2 * k + 1], expect[k][1], 1e-6);
    }
    EXPECT_EQ(io.l, io.r);
}

// At 40 BPM "1/1" fills the whole line; a tempo of 30 gives the same echo.
TEST(CifxDelays, LongestNoteValueAtTheLowestTempo) {
    const int n = 265000;
    for (double tempo : {40.0, 30.0}) {
        auto fx = make(26);
        Stereo io{impulse(n), impulse(n)};
        run(*fx, io, fixed(n, 64, {0.0f, 0.0f, 1.0f}, tempo), 44100.0f, true);
        const auto p = measure("peaks", {io.l}, {"1e-3"});
        ASSERT_EQ(p.size(), 2u) << tempo;
        EXPECT_EQ(p[0], 264600);
    }
}

// The synthesizer feeds back 0.95 and damps at 5120 Hz: measured on a low
// tone burst, which the damping leaves almost whole.
TEST(CifxDelays, SynthesizerEchoesDecayByNinetyFiveHundredths) {
    const int n = 50000, burst = 2000;
    std::vector<float> x(n, 0.0f);
    for (int i = 0; i < burst; ++i)
        x[i] = static_cast<float>(std::sin(2 * M_PI * 150.0 * i / 44100.0) *
                                  (0.5 - 0.5 * std::cos(2 * M_PI * i / burst)));
    auto fx = make(26, 44100.0f, CIFXVariant::Synthesizer);
    Stereo io{x, x};
    run(*fx, io, fixed(n, 64, {0.45f, 1.0f, 1.0f}), 44100.0f);
    const auto rms = measure("windows", {io.l}, {"0", "11025", "4", "2200"});
    ASSERT_EQ(rms.size(), 4u);
    for (int k = 2; k < 4; ++k) EXPECT_NEAR(rms[k] / rms[k - 1], 0.95, 0.002) << k;
    // Multi-effect for comparison: 0.9.
    auto multi = make(26);
    io = {x, x};
    run(*multi, io, fixed(n, 64, {0.45f, 1.0f, 1.0f}), 44100.0f);
    const auto m = measure("windows", {io.l}, {"0", "11025", "4", "2200"});
    EXPECT_NEAR(m[3] / m[2], 0.9, 1e-4);
}

// Stereo delay: right echoes 7 ms (309 samples) after the left ones, the left
// ones at 0.775. Ping-pong: the right channel at D/2, D/2 + D, ...
TEST(CifxDelays, StereoAndPingPongOffsets) {
    const int n = 30000;
    auto st = make(27);
    Stereo io{impulse(n), impulse(n)};
    run(*st, io, fixed(n, 64, {0.45f, 1.0f, 1.0f}), 44100.0f, true);
    auto l = measure("peaks", {io.l}, {"1e-3"});
    auto r = measure("peaks", {io.r}, {"1e-3"});
    ASSERT_EQ(l.size(), 4u);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(l[0], 11025);
    EXPECT_NEAR(l[1], 0.775, 1e-6);
    EXPECT_EQ(l[2], 22050);
    EXPECT_EQ(r[0], 11025 + 309);
    EXPECT_NEAR(r[1], 1.0, 1e-6);
    EXPECT_EQ(r[2], 22050 + 309);
    EXPECT_NEAR(r[3], 0.9, 1e-6);

    auto pp = make(28);
    io = {impulse(n), impulse(n)};
    run(*pp, io, fixed(n, 64, {0.45f, 1.0f, 1.0f}), 44100.0f, true);
    l = measure("peaks", {io.l}, {"1e-3"});
    r = measure("peaks", {io.r}, {"1e-3"});
    ASSERT_EQ(l.size(), 4u);
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(l[0], 11025);
    EXPECT_EQ(r[0], 5513);
    EXPECT_EQ(r[2], 5513 + 11025);
    EXPECT_EQ(r[4], 5513 + 22050);
    EXPECT_NEAR(r[1], 1.0, 1e-6);
    EXPECT_NEAR(r[3], 1.0, 1e-6);
    EXPECT_NEAR(r[5], 0.9, 1e-6);
}

// After a reset the lines' old contents are hidden: the first D samples play
// no echo (silence with wet-only, the dry signal otherwise).
TEST(CifxDelays, FirstPassAfterResetPlaysNoEcho) {
    for (int type : {26, 27, 28}) {
        SCOPED_TRACE(type);
        const int n = 30000, D = 11025;
        for (bool wet : {true, false}) {
            auto fx = make(type);
            const auto x = noise(n, 21);
            Stereo io{x, x};
            run(*fx, io, fixed(n, 64, {0.45f, 0.8f, 1.0f}), 44100.0f, wet);
            fx->reset();
            Stereo after{noise(D, 22), noise(D, 23)};
            const Stereo in = after;
            run(*fx, after, fixed(D, 64, {0.45f, 0.8f, 1.0f}), 44100.0f, wet);
            for (int i = 0; i < D; ++i) {
                if (type == 28 && i >= 5513) break;  // the half line plays from D/2
                ASSERT_EQ(after.l[i], wet ? 0.0f : in.l[i]) << i;
                ASSERT_EQ(after.r[i], wet ? 0.0f : in.r[i]) << i;
            }
        }
    }
}

// Lines are zeroed when they are made and when an instance is renewed: after
// re-preparing at another rate (the same memory reused) or a renew, a delay
// that grows past the written part plays silence, not the earlier signal.
TEST(CifxDelays, LinesHoldNoEarlierSignal) {
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode);
        auto fx = make(27, 48000.0f);
        const int n = 60000;
        Stereo io{noise(n, 31), noise(n, 32)};
        run(*fx, io, fixed(n, 64, {0.0f, 1.0f, 1.0f}, 60.0, 48000.0), 48000.0f, true);
        if (mode == 0)
            ASSERT_TRUE(fx->prepareForRate(44100.0f));
        else
            fx->renew();
        const float rate = mode == 0 ? 44100.0f : 48000.0f;
        // A short delay ends the first pass; then the longest one reads
        // positions never written since.
        Stereo quiet{std::vector<float>(40000, 0.0f), std::vector<float>(40000, 0.0f)};
        std::vector<Block> blocks = fixed(3000, 64, {1.0f, 1.0f, 1.0f}, 60.0, rate);
        for (Block b : fixed(37000, 64, {0.0f, 1.0f, 1.0f}, 60.0, rate)) blocks.push_back(b);
        run(*fx, quiet, blocks, rate, true);
        EXPECT_EQ(peak(quiet), 0.0f);
    }
}

TEST(CifxDelays, DisplayTexts) {
    const struct {
        CIFXVariant v;
        int index;
        float value;
        const char* text;
    } cases[] = {
        {CIFXVariant::MultiEffect, 0, 0.0f, "1/1 note"},   {CIFXVariant::MultiEffect, 0, 0.45f, "1/8 note"},
        {CIFXVariant::MultiEffect, 0, 1.0f, "1/64T note"}, {CIFXVariant::MultiEffect, 1, 1.0f, "100.0%"},
        {CIFXVariant::MultiEffect, 1, 0.5f, "50.0%"},      {CIFXVariant::MultiEffect, 2, 1.0f, "0.00 dB"},
        {CIFXVariant::MultiEffect, 2, 0.5f, "-6.02 dB"},   {CIFXVariant::MultiEffect, 2, 0.0f, "-oo"},
        {CIFXVariant::Synthesizer, 0, 0.45f, "1/8 note"},  {CIFXVariant::Synthesizer, 1, 1.0f, "95.0 %"},
        {CIFXVariant::Synthesizer, 1, 0.6f, "34.2 %"},     {CIFXVariant::Synthesizer, 2, 0.5f, "-12.04 dB"},
        {CIFXVariant::Synthesizer, 2, 0.0f, "-oo"},
    };
    for (int type : {26, 27, 28})
        for (const auto& c : cases) {
            auto fx = make(type, 44100.0f, c.v);
            fx->setParameters(c.value, c.value, c.value);
            char text[kCIFXDisplaySize];
            fx->getParameterDisplay(c.index, c.value, text);
            EXPECT_STREQ(text, c.text) << type << " " << c.index << " " << c.value;
        }
}

}  // namespace
