#include "zelvic/engine/Modulators.h"

#include <gtest/gtest.h>

#include <cmath>

#include "zelvic/engine/Voice.h"

using namespace ZV;

namespace {

// Seconds of a normalized time: 10^(L + sqrt(v) (H - L)), L = log10 0.00001, H = log10 38.
double seconds(double v) {
    return std::pow(10.0, -5.0 + std::sqrt(v) * (std::log10(38.0) + 5.0));
}

MvPlug::Modulation::Context at(double rate) {
    MvPlug::Modulation::Context c;
    c.secondsPerSample = 1.0 / rate;
    c.rateRatio = 44100.0 / rate;
    return c;
}

}  // namespace

TEST(Modulators, FastExp2) {
    for (float x : {-3.0f, -1.0f, 0.0f, 1.0f, 7.0f}) EXPECT_EQ(fastExp2(x), std::exp2(x)) << x;
    for (float x = -10.0f; x < 10.0f; x += 0.0137f) EXPECT_NEAR(fastExp2(x) / std::exp2(x), 1.0, 0.0027) << x;
}

TEST(Modulators, AegStageLengthsFollowTheTimeScale) {
    struct Case {
        double rate;
        float attack, decay1, level1, release;
    } cases[] = {
        {44100, 0.3f, 0.2f, 0.5f, 0.25f}, {48000, 0.1f, 0.4f, 0.3f, 0.5f}, {96000, 0.45f, 0.15f, 0.7f, 0.2f}};
    for (const Case& c : cases) {
        AmpEnvelope a;
        AmpEnvelopeParams p;
        p.attack = c.attack;
        p.decay1 = c.decay1;
        p.level1 = c.level1;
        p.decay2 = 0;
        p.sustain = c.level1;  // decay2 of 0: sustain reached at once
        p.release = c.release;
        a.setup(at(c.rate), p);
        a.trigger();
        int n = 0;
        while (a.stage == AmpEnvelope::AttackStage) a.step(), ++n;
        EXPECT_NEAR(n, seconds(c.attack) * c.rate, 1.0) << "attack at " << c.rate;
        n = 0;
        while (a.stage == AmpEnvelope::Decay1) a.step(), ++n;
        EXPECT_NEAR(n, seconds(c.decay1) * c.rate, 1.0) << "decay1 at " << c.rate;
        while (a.stage == AmpEnvelope::Decay2) a.step();
        EXPECT_EQ(a.stage, AmpEnvelope::Sustain);
        a.release();
        n = 0;
        while (a.stage == AmpEnvelope::Release) a.step(), ++n;
        // The release rate is made for a fall from 1.0: from level1 it takes level1 of the time.
        EXPECT_NEAR(n, seconds(c.release) * c.rate * c.level1, 1.0) << "release at " << c.rate;
        EXPECT_EQ(a.output, 0.0f);
    }
}

TEST(Modulators, AegEdgeCases) {
    AmpEnvelope a;
    AmpEnvelopeParams p;
    p.sustain = 0;
    p.decay2 = 0.1f;
    p.level1 = 1.0f;
    p.decay1 = 0.1f;
    a.setup(at(44100), p);
    EXPECT_NEAR(a.level1, 0.99, 1e-6);  // level1 1.0 with a decay1 time
    a.trigger();
    for (int i = 0; i < 1000000 && a.stage != AmpEnvelope::Free; ++i) a.step();
    EXPECT_EQ(a.stage, AmpEnvelope::Free);  // sustain 0 ends the voice by itself
    AmpEnvelope o;
    o.setup(at(44100), AmpEnvelopeParams{});
    o.makeOneShot();
    o.trigger();
    for (int i = 0; i < 10; ++i) o.step();
    o.release();
    const double level = o.level;
    for (int i = 0; i < 1000; ++i) o.step();
    EXPECT_EQ(o.level, level);  // a one-shot envelope stays where it is
}

TEST(Modulators, EnvelopeSegmentsAndRelease) {
    SegmentEnvelope e;
    EnvelopeParams p;
    p.level0 = 0;
    p.level1 = 1;
    p.level2 = 0.5f;
    p.level3 = 0;
    p.time1 = 0.2f;
    p.time2 = 0.3f;
    p.time3 = 0.25f;
    e.setup(at(48000), p);
    e.trigger();
    int n = 0;
    while (e.segment == 1) e.step(), ++n;
    EXPECT_NEAR(n, seconds(0.2) * 48000, 1.0);
    n = 0;
    while (e.stepSize != 0) e.step(), ++n;
    EXPECT_NEAR(n, seconds(0.3) * 48000, 1.0);
    EXPECT_NEAR(e.level, 0.5f, 1e-3);  // holds at level2
    for (int i = 0; i < 100; ++i) e.step();
    EXPECT_NEAR(e.level, 0.5f, 1e-3);
    e.release();
    n = 0;
    while (e.stepSize != 0) e.step(), ++n;
    EXPECT_NEAR(n, seconds(0.25) * 48000, 1.0);
    EXPECT_NEAR(e.level, 0.0f, 1e-3);
    EXPECT_NEAR(e.output, 0.0f, 1e-6);
}

TEST(Modulators, LfoFadeRateSumAndTable) {
    VoiceLfo l;
    LfoParams p;
    p.type = 1;  // sine
    p.fadeIn = 0.1f;
    l.setup(at(44100), p);
    l.restart(at(44100), p, 1, nullptr);
    EXPECT_EQ(l.fadeLevel, 0.0f);
    int n = 0;
    while (l.fadeStep > 0) l.step(), ++n;
    EXPECT_NEAR(n, seconds(0.1) * 44100, 1.0);
    // A negative rate sum beyond the increment freezes the phase.
    const std::uint32_t phase = l.phase;
    l.rateSum = -float(l.increment) * 2;
    l.step();
    EXPECT_EQ(l.phase, phase);
    // Without a fade the depth is full at once; the output follows the table.
    p.fadeIn = 0;
    p.pos = 0.25f;
    p.rate = 0;
    p.type = 0;  // triangle: 1.0 a quarter into the cycle
    l.setup(at(44100), p);
    l.restart(at(44100), p, 1, nullptr);
    l.rateSum = 0;
    l.step();
    EXPECT_FLOAT_EQ(l.output, 1.0f);
}

TEST(Modulators, TimeToSamples) {
    EXPECT_EQ(timeToSamples(0), 1.0f);
    EXPECT_NEAR(timeToSamples(0.5f), seconds(0.5) * 44100, 0.5);
    EXPECT_NEAR(timeToSamples(-0.5f), -seconds(0.5) * 44100, 0.5);
    EXPECT_NEAR(timeToSamples(3.0f), seconds(1.0) * 44100, 1.0);  // clamped to 1
}
