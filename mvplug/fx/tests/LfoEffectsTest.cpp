/*
 * Tests the LFO by itself and then the phaser, chorus, flanger and alien wah that swing with one.
 * The LFO must match the reference bit for bit; the effects must do so within a relative 1e-6,
 * with and without modulation rows. The other tests pin down limits, stereo behaviour and internal
 * state through core(). Each run uses its own effect and setup, with settings applied before
 * prepare(), so no state leaks from one comparison into the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mvplug/fx/AlienWah.h"
#include "mvplug/fx/Chorus.h"
#include "mvplug/fx/EffectLfo.h"
#include "mvplug/fx/Phaser.h"
#include "mvplug/fx/tests/FxRef.h"

using namespace MvPlug::FX;
using FxTest::Planar;

namespace {

// Not zero, so that an LFO which ignored the transport position would start at the wrong phase and
// miss the reference.
constexpr double kPos0 = 123457.0;  // transport position of the first call

std::vector<float> rowOf(int n, float amp, uint32_t seed) {
    return FxTest::noise(n, seed, amp);
}

// One setting of one effect. The same map feeds make() and the reference, so its keys must suit
// both. The effect's speed is called fxRate because the key rate means the sample rate.
struct Job {
    std::string algo;
    std::map<std::string, double> params;
    bool rows;
};

// Builds the wrapper for a job, with its parameters applied.
Effect* make(const Job& j, Phaser& ph, Chorus& ch, Flanger& fl, AlienWah& aw) {
    // A key the job lacks leaves the wrapper's own default in place. wet and dry are the
    // exception: they fall back to 1 and 0 below.
    auto get = [&](const char* k, float d) {
        auto it = j.params.find(k);
        return it == j.params.end() ? d : static_cast<float>(it->second);
    };
    Effect* e = nullptr;
    if (j.algo == "phaser") {
        ph.rate = get("fxRate", ph.rate), ph.feedback = get("feedback", ph.feedback),
        ph.spread = get("spread", ph.spread);
        e = &ph;
    } else if (j.algo == "chorus" || j.algo == "flanger") {
        // Flanger is a Chorus, so one reference serves both for the shared settings. feedback
        // exists on the flanger; setting it for a chorus job changes nothing, because fl is then
        // not the effect that runs.
        Chorus& c = j.algo == "chorus" ? ch : fl;
        c.rate = get("fxRate", c.rate), c.depth = get("depth", c.depth), c.delay = get("delay", c.delay);
        fl.feedback = get("feedback", fl.feedback);
        e = &c;
    } else {
        aw.rate = get("fxRate", aw.rate), aw.feedback = get("feedback", aw.feedback),
        aw.delay = get("delay", aw.delay);
        e = &aw;
    }
    e->wet = get("wet", 1.0f);
    e->dry = get("dry", 0.0f);
    // Points to one of the caller's four objects, which must outlive its use.
    return e;
}

}  // namespace

TEST(EffectLfo, PhaseAndValuesMatchReferenceExactly) {
    const struct {
        float rate;
        double rate2, pos;
        float rowAmp;
    } cases[] = {{0.27651f, 44100, 0, 0},         {0.8f, 48000, 98765, 0},  {-0.3f, 44100, 5000, 0},
                 {0.5f, 96000, 1e9, 0},           {0.3f, 44100, 777, 3e5f}, {1.0f, 44100, 31, 2e6f},
                 {0.05f, 48000, 12345678.0, 0.9f}};
    std::vector<FxTest::RefJob> jobs;
    std::vector<std::vector<float>> got;
    for (auto& c : cases) {
        AudioSetup s;
        FxTest::setRate(s, c.rate2);
        s.samplePosition = c.pos;
        EffectLfo lfo;
        // setup() turns the rate into a phase increment, and place() then derives the phase from
        // the transport position, so the order matters.
        lfo.setup(s, c.rate);
        lfo.place(s);
        std::vector<float> row = c.rowAmp ? rowOf(4096, c.rowAmp, 9) : std::vector<float>();
        std::vector<float> v;
        for (int f = 0; f < 4096; ++f) {
            // Set ahead of step(), which adds it to that frame's advance. value is read
            // afterwards, so the first entry already lies one step past the placed phase.
            lfo.rateMod = row.empty() ? 0.0f : row[f];
            lfo.step();
            v.push_back(lfo.value);
        }
        got.push_back(v);
        // The silent input merely gives the reference its length; the LFO's values come back as
        // channel 0.
        jobs.push_back({"lfo",
                        {{"lfoRate", c.rate}, {"rate", c.rate2}, {"pos", c.pos}},
                        Planar(1, std::vector<float>(4096, 0.0f)),
                        4096,
                        {row, {}}});
    }
    auto refs = FxTest::reference(jobs);
    // Compared without tolerance: the phase is an integer, so a single unit of difference would
    // add up over the frames.
    for (size_t j = 0; j < jobs.size(); ++j) EXPECT_EQ(got[j], refs[j][0]) << "case " << j;
}

TEST(EffectLfo, EdgeCases) {
    AudioSetup s;
    EffectLfo lfo;
    lfo.setup(s, 0.27651f);
    EXPECT_EQ(lfo.value, 0.0f);  // phase 0
    // A full cycle is 2^32, the range of the unsigned phase, so 2^30 is a quarter and 3 * 2^30
    // three quarters.
    lfo.phase = 1u << 30;
    EXPECT_EQ(lfo.output(), 1.0f);  // a quarter cycle
    lfo.phase = 3u << 30;
    EXPECT_EQ(lfo.output(), -1.0f);
    // 0.5 Hz at 44.1 kHz: trunc(0.5 / 44100 * 2^32).
    EXPECT_NEAR(lfo.increment, 48695, 5);
    // A negative rate stands still.
    lfo.setup(s, -0.5f);
    // The increment keeps its sign, so it is step() that has to hold the phase instead of running
    // backwards.
    EXPECT_LT(lfo.increment, 0);
    const uint32_t p = lfo.phase;
    for (int i = 0; i < 10; ++i) lfo.step();
    EXPECT_EQ(lfo.phase, p);
    // A rate offset below 1 in magnitude truncates to nothing.
    lfo.setup(s, 0.27651f);
    // The copy starts from the same phase, so the two can differ only through their offsets.
    EffectLfo other = lfo;
    lfo.rateMod = 0.99f;
    other.rateMod = -0.99f;
    lfo.step();
    other.step();
    EXPECT_EQ(lfo.phase, other.phase);
    // The same transport position gives the same phase, whatever came before.
    s.samplePosition = 4321;
    // The phase follows from position and increment, not from the steps taken so far. After a jump
    // in the transport the LFO therefore lands where continuous playback would have brought it.
    lfo.place(s);
    const uint32_t placed = lfo.phase;
    for (int i = 0; i < 100; ++i) lfo.step();
    lfo.setup(s, 0.27651f);
    lfo.place(s);
    EXPECT_EQ(lfo.phase, placed);
    // A rate far beyond 200 Hz saturates instead of overflowing.
    lfo.setup(s, 3.0f);
    // INT32_MAX is just under half a cycle of 2^32 per frame.
    EXPECT_EQ(lfo.increment, INT32_MAX);
}

TEST(LfoEffects, MatchReferenceOverNoiseAndSweep) {
    const Job kJobs[] = {
        {"phaser", {{"fxRate", 0.5}, {"feedback", 0.7}, {"spread", 0.5}, {"dry", 1.0}}, false},
        {"phaser", {{"fxRate", 0.3}, {"feedback", 0.4}, {"spread", 2.0}, {"wet", 0.6}, {"dry", 0.4}}, true},
        {"chorus", {{"fxRate", 0.4}, {"depth", 0.6}, {"delay", 0.3}, {"wet", 0.7}, {"dry", 0.5}}, false},
        {"chorus", {{"fxRate", 0.2}, {"depth", 0.3}, {"delay", 0.5}}, true},
        {"flanger",
         {{"fxRate", 0.3}, {"depth", 0.2}, {"delay", 0.1}, {"feedback", 0.8}, {"dry", 1.0}},
         false},
        {"flanger", {{"fxRate", 0.6}, {"depth", 0.5}, {"delay", 0.0}, {"feedback", 0.3}}, true},
        {"alienwah", {{"fxRate", 0.4}, {"feedback", 0.5}, {"delay", 5.0}, {"dry", 0.5}}, false},
        {"alienwah", {{"fxRate", 0.6}, {"feedback", 1.0}, {"delay", 2.5}, {"wet", 0.3}}, true},
    };
    std::vector<FxTest::RefJob> jobs;
    std::vector<Planar> outs;
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (const Job& j : kJobs)
            for (int sig = 0; sig < 3; ++sig) {
                // Stereo noise, a sweep with noise, and mono noise.
                Planar in = sig == 0   ? FxTest::stereoNoise(4096)
                            : sig == 1 ? FxTest::sweepAndNoise(4096, rate)
                                       : Planar{FxTest::noise(4096, 5)};
                FxTest::Rows rows;
                // At 0.5 Hz and 44.1 kHz the increment is about 48695, so a row reaching 40000
                // changes the speed strongly from frame to frame.
                if (j.rows) {
                    // Row 1 in whole phase units, row 2 a small parameter offset.
                    rows.r1 = rowOf(4096, 40000.0f, 11);
                    rows.r2 = rowOf(4096, 0.3f, 12);
                }
                AudioSetup setup;
                FxTest::setRate(setup, rate);
                Phaser ph;
                Chorus ch;
                Flanger fl;
                AlienWah aw;
                Effect* e = make(j, ph, ch, fl, aw);
                e->prepare(setup);
                outs.push_back(FxTest::runBlocks(*e, setup, in, 500, j.rows ? &rows : nullptr, kPos0));
                // A copy, since the table entry serves further rates and signals. The wrapper gets
                // these two values through the setup and runBlocks(); the reference needs them as
                // parameters.
                auto params = j.params;
                params["rate"] = rate;
                params["pos"] = kPos0;
                jobs.push_back({j.algo, params, in, 500, rows});
            }
    auto refs = FxTest::reference(jobs);
    for (size_t j = 0; j < jobs.size(); ++j)
        EXPECT_LE(FxTest::relError(outs[j], refs[j]), 1e-6) << jobs[j].algo << " job " << j;
}

TEST(Phaser, SettingsAtTheirLimits) {
    AudioSetup s;
    Phaser ph;
    ph.prepare(s);
    EXPECT_NEAR(ph.core()->dmin, 0.0399, 1e-4);
    EXPECT_NEAR(ph.core()->dmax, 0.1995, 1e-4);
    Planar in = FxTest::stereoNoise(2000);
    // Compares settings by their whole output. Exact equality of 2.0 with 1.0 and of -1.0 with 0.0
    // shows that feedback is held to 0..1.
    auto run = [&](float fb, float spread) {
        AudioSetup st;
        Phaser p;
        p.feedback = fb;
        p.spread = spread;
        p.dry = 1.0f;
        p.prepare(st);
        return FxTest::runBlocks(p, st, in, 500);
    };
    EXPECT_EQ(run(2.0f, 0.5f), run(1.0f, 0.5f));
    EXPECT_EQ(run(-1.0f, 0.5f), run(0.0f, 0.5f));
    // Spread 0: both channels sweep alike, so equal inputs give equal outputs.
    {
        AudioSetup st;
        Phaser p;
        p.spread = 0.0f;
        p.prepare(st);
        Planar out = FxTest::runBlocks(p, st, {in[0], in[0]}, 500);
        EXPECT_EQ(out[0], out[1]);
    }
    // Spread 2 halts channel 0's LFO at its placed phase.
    {
        AudioSetup st;
        st.samplePosition = 1000;
        Phaser p;
        p.spread = 2.0f;
        p.prepare(st);
        // Calls processImpl() directly because runBlocks() would overwrite samplePosition with its
        // own start of 0, and the test needs position 1000.
        const float* ip[1] = {in[0].data()};
        float out[500];
        float* op[1] = {out};
        p.processImpl(ip, op, 0, 500, 1);
        EXPECT_EQ(p.core()->lfo[0].increment, 0);
        // With an increment of 0 the position adds nothing, so the placed phase is 0 even at frame
        // 1000.
        EXPECT_EQ(p.core()->lfo[0].phase, 0u);
        // One channel: channel 1's state is untouched.
        for (float v : p.core()->stage[1]) EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(p.core()->fb[1], 0.0f);
    }
}

TEST(Chorus, StereoSignsDepthZeroAndFlangerLimits) {
    Planar in = FxTest::stereoNoise(3000);
    {
        AudioSetup s;
        Chorus c;
        c.prepare(s);
        Planar out = FxTest::runBlocks(c, s, in, 512);
        // The two inputs are different noises, so an exact negation means that both outputs come
        // from one shared wet signal and that no dry part is mixed in.
        for (int i = 0; i < 3000; ++i) ASSERT_EQ(out[1][i], -out[0][i]);
    }
    {
        // Depth 0 at 48 kHz, delay 0: a fixed 1 ms = 48-sample delay.
        AudioSetup s;
        FxTest::setRate(s, 48000);
        Chorus c;
        c.depth = 0.0f;
        c.delay = 0.0f;
        c.prepare(s);
        Planar out = FxTest::runBlocks(c, s, {FxTest::impulse(200, 10)}, 64);
        // The impulse enters at frame 10 and leaves 48 frames later, at 58, with its level
        // unchanged.
        for (int i = 0; i < 200; ++i) EXPECT_NEAR(out[0][i], i == 58 ? 1.0f : 0.0f, 1e-6) << i;
    }
    // Feedback is held to 0..1 here as well: 3 sounds like 1, and -2 like 0.
    auto flange = [&](float fb) {
        AudioSetup s;
        Flanger f;
        f.feedback = fb;
        f.prepare(s);
        return FxTest::runBlocks(f, s, in, 512);
    };
    EXPECT_EQ(flange(3.0f), flange(1.0f));
    EXPECT_EQ(flange(-2.0f), flange(0.0f));
    EXPECT_EQ(Chorus::rateToHz(0.0f), 0.1);
    EXPECT_NEAR(Chorus::rateToHz(1.0f), 10.0, 1e-12);
}

TEST(AlienWah, FeedbackDelayAndRing) {
    Planar in = FxTest::stereoNoise(1000);
    auto run = [&](float fb, float delayMs, AlienWah* keep = nullptr) {
        AudioSetup s;
        AlienWah a;
        a.feedback = fb;
        a.delay = delayMs;
        a.dry = 0.5f;
        a.prepare(s);
        Planar out = FxTest::runBlocks(a, s, in, 256);
        if (keep) {
            keep->delay = a.delay;
            keep->prepare(s);
            FxTest::runBlocks(*keep, s, in, 256);
        }
        return out;
    };
    // Feedback base below 0: no ring at all, 3 x wet + x dry, undelayed.
    Planar flat = run(-4.0f, 5.0f);
    // The wet and dry products stay separate because the comparison is exact; a single factor of
    // 3.5 could round differently.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(flat[c][i], in[c][i] * 3.0f * 1.0f + in[c][i] * 0.5f);
    AudioSetup s;
    AlienWah a;
    a.prepare(s);
    // 2205 frames are 50 ms at 44.1 kHz, the longest delay the ring can hold.
    EXPECT_EQ(a.core()->ring[0].size(), 2205u);
    const float* ip[2] = {in[0].data(), in[1].data()};
    Planar out(2, std::vector<float>(1000));
    float* op[2] = {out[0].data(), out[1].data()};
    // The four calls walk on through the same buffers, at offsets 0, 10, 20 and 920. delay is
    // changed between them without another prepare(), so each call has to take it in itself.
    a.processImpl(ip, op, 0, 10, 2);
    EXPECT_EQ(a.core()->length, 220u);
    a.delay = 0.0f;
    a.processImpl(ip, op, 10, 10, 2);
    // The write position has to come back when the length shrinks, or it would lie outside the new
    // length.
    EXPECT_EQ(a.core()->index, 0u);
    // 500 ms would be 22050 frames, ten times the ring.
    a.delay = 500.0f;  // beyond the ring: held to it
    a.processImpl(ip, op, 20, 900, 2);
    EXPECT_EQ(a.core()->length, 2205u);
    a.delay = -3.0f;
    a.processImpl(ip, op, 920, 10, 2);
    EXPECT_EQ(a.core()->length, 0u);
    // The start phase changes nothing audible.
    AudioSetup s1, s2;
    AlienWah p1, p2;
    p2.phase = 0.7f;
    p1.prepare(s1);
    p2.prepare(s2);
    EXPECT_EQ(FxTest::runBlocks(p1, s1, in, 256), FxTest::runBlocks(p2, s2, in, 256));
}
