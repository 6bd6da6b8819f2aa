/*
 * Checks the equalizer against the reference models and against facts that need no reference: unit
 * gains merely delay, a closed low band is silent, coefficients glide. Settings go into the
 * wrapper and the rate into the setup first, then prepare() takes them in and runBlocks() drives
 * the audio through. A setting changed after prepare(), as in the glide test, is approached
 * gradually during the following calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mvplug/fx/Equalizer.h"
#include "mvplug/fx/tests/FxRef.h"

using namespace MvPlug::FX;
using FxTest::Planar;

namespace {

struct EqCase {
    float lowFreq, highFreq, lowGain, midGain, highGain, wet, dry;
};

const EqCase kEqCases[] = {
    {0.20976f, 0.5f, 1, 1, 1, 1, 0},  // defaults: a pure delay
    {0.20976f, 0.5f, 0, 1, 0, 1, 0},  // the reverb's band-pass
    {0.1f, 0.7f, 0.5f, 2.0f, 0.25f, 0.7f, 0.3f},
    {0.0f, 0.3f, 1, 1, 0, 1, 0},            // low crossover closed
    {-0.2f, 1.0f, 1.5f, 0.5f, 1, 1, 0.5f},  // negative value: negative coefficient
};

void apply(Equalizer& eq, const EqCase& c) {
    eq.lowFreq = c.lowFreq;
    eq.highFreq = c.highFreq;
    eq.lowGain = c.lowGain;
    eq.midGain = c.midGain;
    eq.highGain = c.highGain;
    eq.wet = c.wet;
    eq.dry = c.dry;
}

// The keys are the names the reference reads. The rate is added here because the wrapper gets it
// through AudioSetup, not as a setting.
std::map<std::string, double> params(const EqCase& c, double rate) {
    return {
        {"lowFreq", c.lowFreq},   {"highFreq", c.highFreq}, {"lowGain", c.lowGain}, {"midGain", c.midGain},
        {"highGain", c.highGain}, {"wet", c.wet},           {"dry", c.dry},         {"rate", rate}};
}

}  // namespace

TEST(Equalizer, MatchesReferenceOverNoiseAndSweep) {
    std::vector<FxTest::RefJob> jobs;
    std::vector<Planar> outs;
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (const EqCase& c : kEqCases)
            for (int sig = 0; sig < 2; ++sig) {
                Planar in = sig ? FxTest::sweepAndNoise(4096, rate) : FxTest::stereoNoise(4096);
                AudioSetup setup;
                FxTest::setRate(setup, rate);
                setup.blockSize = 4096;
                Equalizer eq;
                // Must precede prepare(), which puts the coefficients straight on their targets.
                // Set later, they would glide and the first frames would pass through moving
                // filters.
                apply(eq, c);
                eq.prepare(setup);
                // 4096 frames in calls of 500 make eight full calls and one of 96, so filter state
                // has to carry over the call boundaries.
                outs.push_back(FxTest::runBlocks(eq, setup, in, 500));
                jobs.push_back({"equalizer", params(c, rate), in, 500, {}});
            }
    auto refs = FxTest::reference(jobs);
    for (size_t j = 0; j < jobs.size(); ++j)
        EXPECT_LE(FxTest::relError(outs[j], refs[j]), 1e-6) << "job " << j;
}

TEST(Equalizer, UnitGainsGiveTheInputThreeSamplesLate) {
    // The bands add up to the delayed input wherever the crossovers lie, even crossed over with lo
    // = 0.5 and hi = 0.2.
    for (float lo : {0.0f, 0.1f, 0.5f})
        for (float hi : {0.2f, 0.9f}) {
            AudioSetup setup;
            Equalizer eq;
            eq.lowFreq = lo;
            eq.highFreq = hi;
            eq.prepare(setup);
            Planar in = FxTest::stereoNoise(1024);
            Planar out = FxTest::runBlocks(eq, setup, in, 256);
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[c][i], 0.0f, 1e-6);
                for (int i = 3; i < 1024; ++i) ASSERT_NEAR(out[c][i], in[c][i - 3], 1e-6) << lo << " " << hi;
            }
        }
}

TEST(Equalizer, CoefficientsAndGlide) {
    AudioSetup setup;
    Equalizer eq;
    eq.prepare(setup);
    // The defaults' targets at 44.1 kHz, with no glide from prepare.
    EXPECT_NEAR(eq.core()->s1.current, std::sin(M_PI * 880 / 44100), 1e-4);
    // The default highFreq of 0.5 lies at 5000 Hz: sin(pi * 5000 / 44100) = 0.34871.
    EXPECT_NEAR(eq.core()->s2.current, 0.34871, 1e-5);
    const double from = eq.core()->s1.current;
    const double to = static_cast<float>(std::sin(M_PI * 5000 / 44100));
    eq.lowFreq = 0.5f;  // 5000 Hz
    Planar in43(1, std::vector<float>(43, 0.0f));
    // The input is silent because the glide advances with frames, not with signal. The expected
    // figures fit a step of 1% of the remaining distance per frame: 1 - 0.99^43 = 0.351 here, and
    // 1 - 0.99^100 = 0.634 after the next 57 frames.
    FxTest::runBlocks(eq, setup, in43, 43);
    EXPECT_NEAR((eq.core()->s1.current - from) / (to - from), 0.35, 0.005);
    Planar in57(1, std::vector<float>(57, 0.0f));
    FxTest::runBlocks(eq, setup, in57, 57);
    EXPECT_NEAR((eq.core()->s1.current - from) / (to - from), 0.634, 0.005);
}

TEST(Equalizer, ClosedLowCrossoverSilencesTheLowBand) {
    AudioSetup setup;
    Equalizer eq;
    eq.lowFreq = 0.0f;
    eq.midGain = 0.0f;
    eq.highGain = 0.0f;
    eq.prepare(setup);
    // lowGain keeps its default, so the silence comes from the crossover coefficient sin(0) = 0
    // and not from a gain. That is why exact zeros are expected.
    Planar out = FxTest::runBlocks(eq, setup, FxTest::stereoNoise(512), 512);
    for (auto& ch : out)
        for (float v : ch) ASSERT_EQ(v, 0.0f);
}

TEST(Equalizer, RateZeroIsNotANumberFree) {
    AudioSetup setup;
    // Makes samplePeriod and rateRatio infinite, since both divide by the rate.
    FxTest::setRate(setup, 0.0);
    Equalizer eq;
    eq.prepare(setup);
    Planar out = FxTest::runBlocks(eq, setup, FxTest::stereoNoise(64), 64);
    for (auto& ch : out)
        for (float v : ch) ASSERT_TRUE(std::isfinite(v));
}
