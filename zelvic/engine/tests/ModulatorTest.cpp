#include "zelvic/engine/Modulators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// A rate sum at its clamp plus the increment passes 32 bits signed: the
// phase still moves by their sum, one step, a stretch or frozen alike.
TEST(Modulators, RateSumsPastThirtyTwoBitsKeepTheClockRunning) {
    VoiceLfo l;
    LfoParams p;
    p.type = 1;
    p.rate = 1.0f;
    l.setup(at(44100), p);
    l.restart(at(44100), p, 1, nullptr);
    ASSERT_GT(l.increment, 0);
    const std::uint32_t step = std::uint32_t(std::int64_t(2147483647) + l.increment);
    std::uint32_t phase = l.phase;
    l.rateSum = 1e10f;
    l.step();
    EXPECT_EQ(l.phase, phase + step);
    phase = l.phase;
    l.rateSum = 1e10f;
    l.stepBy(4);
    EXPECT_EQ(l.phase, phase + 4 * step);
    l.rateSum = 1e10f;
    l.freeze();
    EXPECT_EQ(l.increment, 2147483647);
    EXPECT_FALSE(l.still());
}

// A clock nobody reads takes n steps at once: each of the increment plus the
// rate sum, none below zero, and the sum held to 32 bits.
TEST(Modulators, IdleClocksTakeTheStepsOfTheirSums) {
    struct Case {
        float rateSum;
        std::int32_t increment;
        std::uint32_t step;
    } cases[] = {
        {0.0f, 1000, 1000},  {-0.0f, 1000, 1000},   {0.0f, -1000, 0},    {0.0f, 0, 0},
        {500.0f, -1000, 0},  {3000.0f, -1000, 2000}, {1e10f, 1000, 2147484647u}, {-1e10f, 1000, 0},
    };
    for (const Case& c : cases) {
        VoiceLfo l;
        LfoParams p;
        l.setup(at(44100), p);
        l.restart(at(44100), p, 1, nullptr);
        l.increment = c.increment;
        l.rateSum = c.rateSum;
        const std::uint32_t phase = l.phase;
        detail::advanceIdle(l, 7);
        EXPECT_EQ(l.phase, phase + 7 * c.step) << c.rateSum << " " << c.increment;
    }
}

// A fade-in taken in stretches of any length is the fade of single steps,
// bit for bit, and its level stays within a rounding of k x step at step k
// (a running float sum drifts by up to 1e-3 over a fade of seconds).
TEST(Modulators, LfoFadeInStretchesMatchesSingleStepsAndTheProduct) {
    struct Case {
        float fadeIn;
        int chunk;
    };
    for (const Case c : {Case{0.05f, 1}, Case{0.3f, 7}, Case{0.6f, 32}, Case{0.8f, 100}, Case{0.8f, 1000}}) {
        LfoParams p;
        p.fadeIn = c.fadeIn;
        p.rate = 0.5f;
        VoiceLfo single, chunked;
        for (VoiceLfo* l : {&single, &chunked}) {
            l->setup(at(48000), p);
            l->restart(at(48000), p, 1, nullptr);
        }
        const float step = single.fadeStep;
        ASSERT_GT(step, 0.0f);
        std::int64_t k = 0;
        while (chunked.fadeStep > 0 && k < 100000000) {
            for (int i = 0; i < c.chunk; ++i) single.step();
            chunked.stepBy(c.chunk);
            k += c.chunk;
            ASSERT_EQ(chunked.fadeLevel, single.fadeLevel) << c.fadeIn << " after " << k;
            ASSERT_EQ(chunked.phase, single.phase) << c.fadeIn << " after " << k;
            ASSERT_EQ(chunked.output, single.output) << c.fadeIn << " after " << k;
            if (chunked.fadeStep > 0) {
                ASSERT_NEAR(chunked.fadeLevel, double(k) * step, 2e-7) << c.fadeIn << " after " << k;
            }
        }
        EXPECT_EQ(chunked.fadeLevel, 1.0f);
        EXPECT_EQ(single.fadeStep, 0.0f);
        EXPECT_NEAR(double(k), 1.0 / step, c.chunk + 1.0);
    }
}

TEST(Modulators, TimeToSamples) {
    EXPECT_EQ(timeToSamples(0), 1.0f);
    EXPECT_NEAR(timeToSamples(0.5f), seconds(0.5) * 44100, 0.5);
    EXPECT_NEAR(timeToSamples(-0.5f), -seconds(0.5) * 44100, 0.5);
    EXPECT_NEAR(timeToSamples(3.0f), seconds(1.0) * 44100, 1.0);  // clamped to 1
}

namespace {

// The course of a segment envelope, sample by sample, in double: each
// segment's level runs linearly from where the last one ended, for as many
// steps as its float step size needs to cover the segment.
struct SegmentReference {
    double level;
    int segment;
    bool turned;
};

std::vector<SegmentReference> segmentCourse(const SegmentEnvelope& e, const EnvelopeParams& p, int samples,
                                            int releaseAt) {
    const double levels[4] = {p.level0, p.level1, p.level2, p.level3};
    std::vector<SegmentReference> out;
    double start = p.level0, level = p.level0, delta = levels[1] - levels[0];
    double step = e.steps[0];
    int segment = 1;
    long k = 0;
    bool moving = true;
    for (int i = 0; i < samples; ++i) {
        bool turned = false;
        if (i == releaseAt && !e.oneShot) {
            start = level;
            delta = levels[3] - level;
            step = e.steps[2];
            segment = 3;
            k = 0;
            moving = true;
        }
        if (moving && step > 0) {
            ++k;
            const double phase = double(k) * step;
            level = std::clamp(start + delta * phase, 0.0, 1.0);
            if (phase >= 1.0) {
                turned = true;
                if (segment >= 2 && (!e.oneShot || segment == 3)) {
                    moving = false;
                } else {
                    start = level;
                    delta = levels[segment + 1] - levels[segment];
                    step = e.steps[segment];
                    ++segment;
                    k = 0;
                }
            }
        }
        out.push_back({level, segment, turned});
    }
    return out;
}

}  // namespace

// Segment shapes (rises, falls, a one-shot, a release mid-segment and after
// the sustain): the level follows the straightforward course, each turn lands
// on the reference's sample or next to it, and taking the steps in jumps of
// any length gives the same state bit for bit as taking them one by one.
TEST(Modulators, SegmentEnvelopeShapesFollowTheReference) {
    struct Case {
        float level0, level1, level2, level3, time1, time2, time3;
        bool oneShot;
        int releaseAt;
        double rate;
    } cases[] = {
        {0, 1, 0.5f, 0, 0.2f, 0.3f, 0.25f, false, 20000, 48000},       // release after the sustain
        {1, 0, 0.3f, 1, 0.15f, 0.1f, 0.2f, false, 3000, 44100},        // release within the first segment
        {0.2f, 0.9f, 0.9f, 0, 0.05f, 0.4f, 0.1f, false, -1, 96000},    // held for good
        {0, 1, 0, 0.5f, 0.1f, 0.1f, 0.12f, true, 500, 48000},          // one-shot: release does nothing
        {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, false, 40, 48000},  // flat, shortest times
        {0, 1, 1, 0, 0.45f, 0.2f, 0.45f, false, 60000, 22050},         // long segments
    };
    for (const Case& c : cases) {
        EnvelopeParams p;
        p.level0 = c.level0;
        p.level1 = c.level1;
        p.level2 = c.level2;
        p.level3 = c.level3;
        p.time1 = c.time1;
        p.time2 = c.time2;
        p.time3 = c.time3;
        SegmentEnvelope e;
        e.setup(at(c.rate), p);
        if (c.oneShot) e.makeOneShot();
        e.trigger();
        const int samples = 120000;
        const auto ref = segmentCourse(e, p, samples, c.releaseAt);
        std::vector<int> turns, refTurns;
        for (int i = 0; i < samples; ++i) {
            if (i == c.releaseAt) e.release();
            e.advance();
            ASSERT_NEAR(e.level, ref[std::size_t(i)].level, 2e-6) << "case " << &c - cases << " at " << i;
            if (e.turned) turns.push_back(i);
            if (ref[std::size_t(i)].turned) refTurns.push_back(i);
        }
        ASSERT_EQ(turns.size(), refTurns.size()) << "case " << &c - cases;
        for (std::size_t t = 0; t < turns.size(); ++t)
            EXPECT_NEAR(turns[t], refTurns[t], 1) << "case " << &c - cases;

        // Jumps against single steps, release included.
        SegmentEnvelope one, jumps;
        one.setup(at(c.rate), p);
        jumps.setup(at(c.rate), p);
        if (c.oneShot) one.makeOneShot(), jumps.makeOneShot();
        one.trigger();
        jumps.trigger();
        // Every other jump ends at the next turn or one step beside it, as the
        // control-rate stretches do.
        for (int i = 0, n = 1, r = 0; i < samples; i += n, ++r) {
            n = r % 2 ? (i * 7 + 13) % 97 + 1 : std::max(1, std::min(jumps.stepsToTurn(), 5000) + r % 3 - 1);
            if (c.releaseAt >= i && c.releaseAt < i + n) {
                one.release();
                jumps.release();
            }
            for (int j = 0; j < n; ++j) one.step();
            jumps.stepBy(n);
            ASSERT_EQ(jumps.level, one.level) << "case " << &c - cases << " at " << i + n;
            ASSERT_EQ(jumps.phase, one.phase) << "case " << &c - cases << " at " << i + n;
            ASSERT_EQ(jumps.output, one.output) << "case " << &c - cases << " at " << i + n;
            ASSERT_EQ(jumps.segment, one.segment) << "case " << &c - cases << " at " << i + n;
            ASSERT_EQ(jumps.turned, one.turned) << "case " << &c - cases << " at " << i + n;
        }
    }
}

// The steps to a segment's turn: one more than the ceiling of the steps
// left, whole quotients and fractions, the shortest and longest.
TEST(Modulators, SegmentStepsToTurnTakeTheCeilingOfTheStepsLeft) {
    struct Case {
        float phase, stepSize;
    } cases[] = {
        {0.5f, 0.125f},  {0.0f, 0.25f},    {0.3f, 0.07f},   {0.0f, 1.0f / 3.0f}, {0.99f, 0.5f},
        {0.75f, 0.25f},  {0.1f, 3e-6f},    {0.0f, 2e-7f},   {0.999999f, 0.5f},   {0.2f, 0.8f},
        {0.0f, 1.5f},    {0.6f, 1e-3f},    {0.0f, 1e-6f},   {0.5f, 5e-7f},
    };
    for (const Case& c : cases) {
        SegmentEnvelope e;
        e.turned = 0;
        e.phase = c.phase;
        e.stepSize = c.stepSize;
        const float left = (1.0f - c.phase) / c.stepSize;
        const int want = left < 1e6f ? int(std::ceil(left)) + 1 : 1 << 20;
        EXPECT_EQ(e.stepsToTurn(), want) << c.phase << " " << c.stepSize;
    }
    SegmentEnvelope e;
    e.stepSize = 0.1f;
    e.turned = 1;
    EXPECT_EQ(e.stepsToTurn(), 1);
    e.turned = 0;
    e.stepSize = 0;
    EXPECT_EQ(e.stepsToTurn(), 1 << 20);
}

// The amplitude envelope's stages in runs of any length, with the time sum
// moving between runs: the outputs equal those of single steps bit for bit,
// and each stage ends where a plain running sum in double ends it, or one
// sample beside it.
TEST(Modulators, AegRunsMatchStepsAndTheRunningSum) {
    struct Case {
        float attack, decay1, level1, decay2, sustain, release;
        bool oneShot;
        int releaseAt;
        float timeSum;  // from sample 5000 on
    } cases[] = {
        {0.3f, 0.2f, 0.5f, 0.3f, 0.2f, 0.25f, false, 30000, 0},
        {0.1f, 0.4f, 1.0f, 0.2f, 0.6f, 0.5f, false, 8000, 0.05f},    // level1 of 1 with a decay1 time
        {0.05f, 0.1f, 0.3f, 0.2f, 0.8f, 0.3f, false, 20000, -0.1f},  // decay2 rises to the sustain
        {0.2f, 0.2f, 0.5f, 0.2f, 0.0f, 0.2f, false, -1, 0},          // sustain 0 ends by itself
        {0.1f, 0.1f, 0.7f, 0.1f, 0.5f, 0.1f, true, 2000, 0.02f},     // one-shot: holds after its decays
        {0, 0, 1.0f, 0, 1.0f, 0, false, 100, 0},                     // shortest times
    };
    for (const Case& c : cases) {
        AmpEnvelopeParams p;
        p.attack = c.attack;
        p.decay1 = c.decay1;
        p.level1 = c.level1;
        p.decay2 = c.decay2;
        p.sustain = c.sustain;
        p.release = c.release;
        AmpEnvelope one, runs;
        one.setup(at(48000), p);
        runs.setup(at(48000), p);
        if (c.oneShot) one.makeOneShot(), runs.makeOneShot();
        one.trigger();
        runs.trigger();
        const float g = 0.75f;
        std::vector<float> stepped, ran(300);
        std::vector<int> stageEnds;
        // Release and the time sum take effect where a run starts.
        int releasedAt = -1, summedFrom = -1;
        int i = 0;
        for (int n = 7; i < 200000 && one.stage != AmpEnvelope::Free; n = n * 5 % 293 + 1) {
            if (c.releaseAt >= i && c.releaseAt < i + n) {
                one.release();
                runs.release();
                releasedAt = i;
            }
            if (i >= 5000) {
                if (summedFrom < 0) summedFrom = i;
                one.timeSum() = runs.timeSum() = c.timeSum;
            }
            const int stepped0 = int(stepped.size());
            for (int j = 0; j < n; ++j) {
                const int stage = one.stage;
                one.step();
                stepped.push_back(g * one.output);
                if (one.stage != stage) stageEnds.push_back(i + j);
                if (one.stage == AmpEnvelope::Free) break;
            }
            const int m = runs.run(ran.data(), n, g);
            ASSERT_EQ(m, int(stepped.size()) - stepped0) << "case " << &c - cases << " at " << i;
            for (int j = 0; j < m; ++j)
                ASSERT_EQ(ran[std::size_t(j)], stepped[std::size_t(stepped0 + j)])
                    << "case " << &c - cases << " at " << i + j;
            ASSERT_EQ(runs.stage, one.stage);
            ASSERT_EQ(runs.level, one.level);
            i += m;
        }
        // A one-shot envelope holds where its decays end.
        EXPECT_EQ(one.stage, c.oneShot ? AmpEnvelope::Release : AmpEnvelope::Free) << "case " << &c - cases;

        // The same course as a running sum.
        std::vector<int> sumEnds;
        AmpEnvelope s;
        s.setup(at(48000), p);
        if (c.oneShot) s.makeOneShot();
        s.trigger();
        double level = 0;
        int stage = AmpEnvelope::AttackStage;
        for (int t = 0; t < i; ++t) {
            if (t == releasedAt && !s.flag) stage = AmpEnvelope::Release;
            const double f = summedFrom >= 0 && t >= summedFrom ? double(fastExp2(10.0f * c.timeSum)) : 1.0;
            const int before = stage;
            switch (stage) {
                case AmpEnvelope::AttackStage:
                    level += s.attackStep;
                    if (level >= 1.0) level = 1.0, stage = AmpEnvelope::Decay1;
                    break;
                case AmpEnvelope::Decay1:
                    level -= f * s.decay1Step;
                    if (level <= s.level1) level = s.level1, stage = AmpEnvelope::Decay2;
                    break;
                case AmpEnvelope::Decay2: {
                    const bool down = s.endLevel <= s.level1;
                    level += down ? -f * s.decay2Step : f * s.decay2Step;
                    if (down ? level <= s.endLevel : level >= s.endLevel) {
                        level = s.endLevel;
                        stage = s.flag || s.endLevel == 0 ? AmpEnvelope::Release : AmpEnvelope::Sustain;
                    }
                    break;
                }
                case AmpEnvelope::Release:
                    level -= f * s.releaseStep;
                    if (level <= 0) level = 0, stage = AmpEnvelope::Free;
                    break;
                default:
                    break;
            }
            if (stage != before) sumEnds.push_back(t);
        }
        ASSERT_EQ(stageEnds.size(), sumEnds.size()) << "case " << &c - cases;
        for (std::size_t t = 0; t < sumEnds.size(); ++t)
            EXPECT_NEAR(stageEnds[t], sumEnds[t], 1) << "case " << &c - cases << " end " << t;
    }
}

// The near runs take the same steps, stages and state as the single steps;
// only amp within a stage may differ, by float roundings of the level.
TEST(Modulators, AegNearRunsKeepTheStepsAndStayClose) {
    struct Case {
        float attack, decay1, level1, decay2, sustain, release;
        int releaseAt, retriggerAt;
        float ampSum;  // above 0 the product passes 1 and is clamped
    } cases[] = {
        {0.3f, 0.2f, 0.5f, 0.3f, 0.2f, 0.25f, 30000, -1, 0},
        {0.02f, 0.03f, 0.4f, 0.02f, 0.3f, 0.02f, 900, -1, 0},  // stages of a few dozen steps
        {0, 0, 1.0f, 0, 1.0f, 0, 100, -1, 0},                  // shortest times
        {0.2f, 0.2f, 0.5f, 0.2f, 0.0f, 0.2f, -1, -1, 0},       // sustain 0 ends by itself
        {0.1f, 0.1f, 0.7f, 0.1f, 0.5f, 0.1f, 3000, 1500, 0},   // retriggered in the decay
        {0.15f, 0.1f, 0.9f, 0.2f, 0.8f, 0.15f, 12000, -1, 0.6f},
        {0.15f, 0.1f, 0.9f, 0.2f, 0.8f, 0.15f, 12000, -1, -1.2f},  // below 0: silent
    };
    for (const Case& c : cases) {
        AmpEnvelopeParams p;
        p.attack = c.attack;
        p.decay1 = c.decay1;
        p.level1 = c.level1;
        p.decay2 = c.decay2;
        p.sustain = c.sustain;
        p.release = c.release;
        AmpEnvelope one, near;
        one.setup(at(48000), p);
        near.setup(at(48000), p);
        one.trigger();
        near.trigger();
        one.ampSum() = near.ampSum() = c.ampSum;
        const float g = 0.75f;
        std::vector<float> stepped, ran(300);
        double worst = 0;
        int i = 0;
        for (int n = 7; i < 200000 && one.stage != AmpEnvelope::Free; n = n * 5 % 293 + 1) {
            if (c.releaseAt >= i && c.releaseAt < i + n) one.release(), near.release();
            if (c.retriggerAt >= i && c.retriggerAt < i + n) one.trigger(), near.trigger();
            stepped.clear();
            for (int j = 0; j < n; ++j) {
                one.step();
                stepped.push_back(g * one.output);
                if (one.stage == AmpEnvelope::Free) break;
            }
            const int m = near.runNear(ran.data(), n, g);
            ASSERT_EQ(m, int(stepped.size())) << "case " << &c - cases << " at " << i;
            ASSERT_EQ(near.stage, one.stage) << "case " << &c - cases << " at " << i;
            ASSERT_EQ(near.level, one.level) << "case " << &c - cases << " at " << i;
            ASSERT_EQ(near.output, one.output) << "case " << &c - cases << " at " << i;
            for (int j = 0; j < m; ++j)
                worst = std::max(worst, double(std::fabs(ran[std::size_t(j)] - stepped[std::size_t(j)])));
            i += m;
        }
        EXPECT_EQ(one.stage, AmpEnvelope::Free) << "case " << &c - cases;
        EXPECT_LT(worst, 2e-7) << "case " << &c - cases;
    }
}

#if ZV_RAMP_WIDE
// The wide runs give every sample what the one-lane form gives it, exactly,
// at every length: the groups taken four a turn, the odd groups after them
// and the last group laid over the one before; the squares' run without the
// clamp wherever no product reaches the top.
TEST(Modulators, WideRunsMatchTheOneLaneFormAtEveryLength) {
    if (!detail::wideRamp) GTEST_SKIP() << "no 256-bit lanes";
    struct Line {
        float b, s, gk, g;
    } lines[] = {{0.9f, -0.0013f, 0.8f, 0.75f}, {0.01f, 0.0021f, 1.3f, 0.5f}, {0.7f, 1e-7f, 2.0f, 0.9f},
                 {0.02f, 0.003f, 0.9f, 1.0f}};
    for (const Line& l : lines)
        for (int m = 8; m <= 600; ++m) {
            std::vector<float> want(std::size_t(m), 0.0f), got(std::size_t(m) + 1, -1.0f), row(std::size_t(m) + 1, -1.0f);
            bool below = true;
            for (int j = 0; j < m; ++j) {
                const float v = l.b + float(j) * l.s, x = v * v * l.gk;
                want[std::size_t(j)] = x < l.g ? x : l.g;
                below = below && x < l.g;
            }
            for (const bool clamp : {true, false}) {
                if (!clamp && !below) continue;
                detail::squaresRun8(got.data(), m, l.b, l.s, l.gk, l.g, clamp);
                for (int j = 0; j < m; ++j)
                    ASSERT_EQ(got[std::size_t(j)], want[std::size_t(j)]) << "squares " << clamp << ", m " << m << " at " << j;
                ASSERT_EQ(got[std::size_t(m)], -1.0f) << "m " << m;
            }
            if (m > int(detail::counts.size())) continue;
            detail::rampRun8(row.data(), m, l.b, l.s, detail::counts.data());
            for (int j = 0; j < m; ++j)
                ASSERT_EQ(row[std::size_t(j)], l.b + l.s * float(j)) << "line, m " << m << " at " << j;
            ASSERT_EQ(row[std::size_t(m)], -1.0f) << "m " << m;
        }
}
#endif
