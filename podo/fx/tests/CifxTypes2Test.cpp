// The modulation, delay and reverb types in the type table: their classes,
// display texts in both variants, the reset and renew of their state, and
// inputs that must not upset them (extreme tempi, song positions before the
// start, values out of range).
#include <gtest/gtest.h>

#include <typeinfo>

#include "podo/fx/CIFXTypes.h"
#include "podo/fx/tests/CifxModelRun.h"

using namespace CifxModel;

namespace {

const int kTypes[] = {16, 17, 19, 20, 21, 23, 24, 26, 27, 28, 30, 31, 32, 33};

TEST(CifxTypes2, ClassOfEachType) {
    const struct {
        int type;
        const char* cls;
    } cases[] = {{15, "10CIFXSImage"},      {16, "10CIFXSImage"},     {17, "11CIFXAutoWah"},
                 {18, "10CIFXChorus"},      {19, "10CIFXChorus"},     {20, "11CIFXFlanger"},
                 {21, "10CIFXPhaser"},      {22, "11CIFXTremolo"},    {23, "11CIFXTremolo"},
                 {24, "11CIFXAutoPan"},     {25, "9CIFXDelay"},       {26, "9CIFXDelay"},
                 {27, "15CIFXStereoDelay"}, {28, "11CIFXPPDelay"},    {29, "14CIFXGateReverb"},
                 {30, "14CIFXGateReverb"},  {31, "14CIFXRoomReverb"}, {32, "14CIFXHallReverb"},
                 {33, "16CIFXSpringReverb"}};
    for (CIFXVariant v : {CIFXVariant::MultiEffect, CIFXVariant::Synthesizer})
        for (const auto& c : cases) {
            auto fx = createCIFX(c.type, v, 48000.0f);
            ASSERT_TRUE(fx);
            const CIFX& ref = *fx;
            EXPECT_STREQ(typeid(ref).name(), c.cls);
            EXPECT_TRUE(fx->ready());
        }
}

TEST(CifxTypes2, DisplayTextsOfBothVariants) {
    const auto M = CIFXVariant::MultiEffect, S = CIFXVariant::Synthesizer;
    const struct {
        int type;
        CIFXVariant v;
        int index;
        float value;
        const char* text;
    } cases[] = {
        {19, M, 0, 0.0f, "0.10Hz"},
        {19, M, 0, 1.0f, "20.00Hz"},
        {19, M, 1, 0.5f, "50.0%"},
        {19, M, 2, 1.0f, "100.0%"},
        {19, S, 0, 0.0f, "0.10 Hz"},
        {19, S, 0, 1.0f, "20.00 Hz"},
        {19, S, 2, 0.25f, "25.0 %"},
        {20, M, 0, 0.0f, "8/1 note"},
        {20, M, 0, 1.0f, "1/32T note"},
        {20, M, 2, 0.5f, "50.0%"},
        {20, S, 0, 0.5f, "1/4D note"},
        {20, S, 1, 0.5f, "50.0 %"},
        {21, M, 0, 15.0f / 26, "1/4 note"},
        {21, M, 1, 0.1f, "10.0%"},
        {21, S, 2, 0.1f, "10.0 %"},
        {23, M, 0, 0.17f, "Triangle"},
        {23, M, 0, 0.16f, "Sine"},
        {23, M, 0, 0.5f, "Sawtooth"},
        {23, M, 0, 1.0f, "Square"},
        {23, M, 1, 0.0f, "8/1 note"},
        {23, M, 2, 1.0f, "100.0%"},
        {24, S, 0, 0.17f, "Triangle"},
        {24, S, 0, 0.0f, "Sine"},
        {24, S, 2, 0.5f, "50.0 %"},
        {17, M, 0, 1.0f, "1/32T note"},
        {17, M, 1, 0.5f, "50.0%"},
        {17, M, 2, 0.0f, "46.7Hz"},
        {17, M, 2, 1.0f, "3937.9Hz"},
        {17, S, 2, 0.5f, "348.6 Hz"},
        {17, S, 1, 1.0f, "100.0 %"},
        {16, M, 0, 0.0f, "R 10.0ms"},
        {16, M, 0, 1.0f, "L 10.0ms"},
        {16, M, 0, 0.5f, "0ms"},
        {16, M, 0, 0.25f, "R 5.0ms"},
        {16, M, 1, 0.0f, "L 100.0%"},
        {16, M, 1, 0.75f, "R 50.0%"},
        {16, M, 1, 0.5f, "C 0"},
        {16, M, 2, 0.5f, "100.0%"},
        {16, M, 2, 1.0f, "200.0%"},
        {16, S, 0, 0.0f, "R 10.0 ms"},
        {16, S, 0, 1.0f, "L 10.0 ms"},
        {16, S, 0, 0.5f, "0 ms"},
        {16, S, 1, 0.0f, "L 100.0 %"},
        {16, S, 1, 1.0f, "R 100.0 %"},
        {16, S, 1, 0.5f, "C 0"},
        {16, S, 2, 0.25f, "50.0 %"},
    };
    for (const auto& c : cases) {
        auto fx = createCIFX(c.type, c.v, 44100.0f);
        fx->setParameters(c.value, c.value, c.value);
        char text[kCIFXDisplaySize];
        fx->getParameterDisplay(c.index, c.value, text);
        EXPECT_STREQ(text, c.text) << c.type << " " << c.index << " " << c.value;
        // The multi-effect formats the value passed in, whatever is stored.
        if (c.v == M) {
            fx->setParameters(0.3f, 0.3f, 0.3f);
            fx->getParameterDisplay(c.index, c.value, text);
            EXPECT_STREQ(text, c.text);
        }
    }
}

// After reset (or renew, which also zeros the lines) silence in gives silence
// out: no state of the earlier signal sounds.
TEST(CifxTypes2, ResetAndRenewLeaveNoEarlierSignal) {
    for (int type : kTypes)
        for (int mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(std::to_string(type) + (mode ? " renew" : " reset"));
            auto fx = createCIFX(type, CIFXVariant::MultiEffect, 44100.0f);
            Stereo io{noise(20000, 1), noise(20000, 2)};
            run(*fx, io, fixed(20000, 64, {0.6f, 0.7f, 0.9f}, 300.0), 44100.0f);
            if (mode == 0) {
                MvTest::AllocGuard guard;
                fx->reset();
            } else {
                MvTest::AllocGuard guard;
                fx->renew();
            }
            Stereo quiet{std::vector<float>(30000, 0.0f), std::vector<float>(30000, 0.0f)};
            run(*fx, quiet, fixed(30000, 64, {0.6f, 0.7f, 0.9f}, 300.0), 44100.0f);
            // The phaser's feedback carries its tiny offset (1.1e-7) in silence.
            EXPECT_LE(peak(quiet), type == 21 ? 1e-6f : 0.0f);
        }
}

// Tempi far out of the usual range, positions before the start or far into a
// song, values out of range and NaN: the output stays finite and every read
// stays on its line (the sanitizer build checks the latter).
TEST(CifxTypes2, ExtremeTempiPositionsAndValuesGiveFiniteOutput) {
    const double tempi[] = {1e300, 1e-300, 40.0, NAN, INFINITY};
    const double positions[] = {-1e9, -3.7, 1e15, NAN, -INFINITY, 0.25};
    const float values[] = {NAN, 2.0f, -1.0f, INFINITY, 1.0f, 0.0f};
    for (int type : kTypes)
        for (CIFXVariant v : {CIFXVariant::MultiEffect, CIFXVariant::Synthesizer}) {
            SCOPED_TRACE(type);
            auto fx = createCIFX(type, v, 44100.0f);
            Stereo io{noise(64 * 30, 5), noise(64 * 30, 6)};
            int pos = 0;
            for (int k = 0; k < 30; ++k, pos += 64) {
                MvTest::AllocGuard guard;
                fx->setSampleRate(44100.0f);
                fx->setTempo(tempi[k % 5]);
                fx->setSongPosition(positions[k % 6]);
                fx->setParameters(values[k % 6], values[(k + 1) % 6], values[(k + 2) % 6]);
                fx->process(io.l.data() + pos, io.r.data() + pos, 64);
            }
            for (int i = 0; i < 64 * 30; ++i) {
                ASSERT_TRUE(std::isfinite(io.l[i])) << i;
                ASSERT_TRUE(std::isfinite(io.r[i])) << i;
            }
            EXPECT_TRUE(std::isfinite(fx->tempo()));
        }
}

// Lines are made at creation and when the owner re-prepares off the audio
// thread: a rate change on the audio path is refused by the classes with
// lines, taken by those that only recompute, and never allocates.
TEST(CifxTypes2, RateChangesOnTheAudioPathNeverAllocate) {
    for (int type : kTypes) {
        SCOPED_TRACE(type);
        auto fx = createCIFX(type, CIFXVariant::MultiEffect, 44100.0f);
        Stereo io{noise(256, 7), noise(256, 8)};
        {
            MvTest::AllocGuard guard;
            fx->setSampleRate(96000.0f);
        }
        const bool lines = type != 17 && type != 21 && type != 23 && type != 24;
        EXPECT_EQ(fx->sampleRate(), lines ? 44100.0f : 96000.0f);
        ASSERT_TRUE(fx->prepareForRate(96000.0f));
        run(*fx, io, fixed(256, 64, {0.5f, 0.5f, 0.5f}), 96000.0f);
        EXPECT_EQ(fx->sampleRate(), 96000.0f);
    }
}

}  // namespace
