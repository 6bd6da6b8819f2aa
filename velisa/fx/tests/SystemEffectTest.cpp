// The send chorus and reverb: against their numpy models, their sizes, the
// chorus spread, the reverb's pre-delay, level and decay, and their texts.
#include <gtest/gtest.h>

#include "podo/fx/tests/CifxModelRun.h"
#include "velisa/fx/SystemEffect.h"

using namespace CifxModel;

namespace {

// Drives the send chorus and reverb through runSend and compares what comes out with reference
// models, measured curves or exact numbers. The cases template renders one signal through an
// effect and stores it beside the job that describes the same run, so worstRelative can compare
// the two. runSend processes in place and sets rate and parameters again before each block, under
// a guard against allocation. Effects are therefore built for their rate by make beforehand, and
// the frames of the blocks must not add up to more than the buffers hold.
void runSend(SystemEffect& fx, Stereo& io, const std::vector<Block>& blocks, float rate) {
    int pos = 0;
    for (const Block& b : blocks) {
        MvTest::AllocGuard guard;
        fx.setSampleRate(rate);
        fx.setParameters(b.p[0], b.p[1], b.p[2], b.p[3]);
        fx.process(io.l.data() + pos, io.r.data() + pos, b.frames);
        pos += b.frames;
    }
}

// Builds the effect with its buffers for the given rate, outside runSend's guard.
template <class T>
std::unique_ptr<T> make(float rate = 44100.0f) {
    auto fx = createSystemEffect<T>(rate);
    EXPECT_TRUE(fx);
    return fx;
}

// A single 1 at index at, which must lie below n; the output is then the effect's impulse
// response.
std::vector<float> impulse(int n, int at = 0) {
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    x[at] = 1.0f;
    return x;
}

// The two vectors are paired by index: ours[i] is the effect's output for jobs[i].
struct Cases {
    std::vector<Job> jobs;
    std::vector<Stereo> ours;
};

template <class T>
Cases cases(const char* algo, bool flaw, int count = 4) {
    Cases c;
    uint32_t seed = 300;
    for (float rate : {44100.0f, 48000.0f})
        for (int signal = 0; signal < 2; ++signal, ++seed) {
            // The break leaves only the inner loop, but the size no longer changes, so the next
            // rate stops at once too. With count 1 only the first signal at 44100 Hz is rendered;
            // with 4 the seeds run from 300 to 303.
            if (static_cast<int>(c.jobs.size()) == count) break;
            Job job;
            job.algo = algo;
            job.synth = true;
            job.rate = rate;
            // The flaw goes into the model's job only; the effect under test runs the same way
            // with or without it.
            job.flaw = flaw;
            const int n = 4096;
            job.in = signal == 0 ? Stereo{noise(n, seed), noise(n, seed + 1, 0.5f)}
                                 : Stereo{bursts(n, seed), sine(n, rate, 330.0, 0.7f)};
            job.blocks = schedule(n, rate, seed);
            auto fx = make<T>(rate);
            Stereo out = job.in;
            runSend(*fx, out, job.blocks, rate);
            c.ours.push_back(std::move(out));
            c.jobs.push_back(std::move(job));
        }
    return c;
}

TEST(SystemEffect, ChorusAndReverbMatchNumpyModels) {
    for (const char* algo : {"syschorus", "sysreverb"}) {
        // The fourth letter tells the names apart: 'c' in syschorus, 'r' in sysreverb.
        const Cases c = algo[3] == 'c' ? cases<SystemChorus>(algo, false) : cases<SystemReverb>(algo, false);
        std::string where;
        EXPECT_LE(worstRelative(c.jobs, c.ours, &where), 1e-6) << algo << " " << where;
        // Two silent outputs would agree perfectly, so the first render must also be audible.
        EXPECT_GT(peak(c.ours[0]), 0.01f);
        // The counter-check: a model with the flaw must differ by over 1e-4, a hundred times the
        // tolerance above, or the comparison could not notice a wrong effect.
        const Cases wrong =
            algo[3] == 'c' ? cases<SystemChorus>(algo, true, 1) : cases<SystemReverb>(algo, true, 1);
        EXPECT_GT(worstRelative(wrong.jobs, wrong.ours, &where), 1e-4) << algo;
    }
}

TEST(SystemEffect, Sizes) {
    auto chorus = make<SystemChorus>(44100.0f);
    EXPECT_EQ(chorus->lineLength(), 1988);
    // 1323 samples are 30 ms at 44100 Hz.
    EXPECT_EQ(chorus->readBase(), 1323);
    // The lengths are primes. Those for 48000 Hz are the next prime above the scaled length, not a
    // rounded product: 601 * 48000 / 44100 is 654.1, which gives 659.
    const std::vector<int> net44 = {601, 691, 773, 919, 1093, 1187, 1297, 1483, 1693, 2011, 2687, 3313};
    const std::vector<int> net48 = {659, 757, 853, 1009, 1193, 1297, 1423, 1619, 1847, 2203, 2927, 3607};
    for (float rate : {44100.0f, 48000.0f}) {
        auto reverb = make<SystemReverb>(rate);
        // Both capacities are 150 ms, the longest pre-delay.
        EXPECT_EQ(reverb->preDelayCapacity(), rate == 44100.0f ? 6615 : 7200);
        std::vector<int> lens;
        for (int i = 0; i < 12; ++i) lens.push_back(reverb->network().lineLength(i));
        EXPECT_EQ(lens, rate == 44100.0f ? net44 : net48);
    }
}

// Spread 0: both channels' delays move in phase; Spread 1: half a cycle
// apart. The delay curves come from the phase of a sine through each channel.
TEST(SystemEffect, ChorusSpreadSetsTheRightLfoAhead) {
    const int n = 88200;
    const auto x = sine(n, 44100.0, 1000.0, 0.5f);
    for (auto [spread, sign] : {std::pair{0.0f, 1.0}, std::pair{1.0f, -1.0}}) {
        auto fx = make<SystemChorus>();
        // Both channels get the same sine, so a difference between the outputs can only come from
        // the chorus.
        Stereo io{x, x};
        runSend(*fx, io, fixed(n, 64, {0.3f, 0.5f, spread, 1.0f}), 44100.0f);
        const auto m = measure("phasecorr", {io.l, io.r, x}, {"44100", "1000"});
        ASSERT_EQ(m.size(), 3u);
        EXPECT_NEAR(m[0], sign, 0.02) << spread;
        EXPECT_GT(m[1], 50.0);  // the delay swings by tens of samples
        if (spread == 0.0f) {
            // The same once Spread has ramped from 0.5 to 0 (the right phase,
            // rebuilt from index plus fraction, keeps fewer fraction bits).
            for (int i = 2000; i < n; ++i) ASSERT_NEAR(io.l[i], io.r[i], 1e-4f) << i;
        }
    }
}

// Pre-delay 1 shifts the whole response by 6615 samples ("150.0 ms"); Level
// 0.5 applies 0.25 ("-12.04 dB").
TEST(SystemEffect, ReverbPreDelayAndLevel) {
    // The impulse waits 2048 samples so that parameter ramps from the defaults are over before it
    // enters.
    const int settle = 2048, n = 20000;
    auto render = [&](float pre, float level) {
        auto fx = make<SystemReverb>();
        Stereo io{impulse(settle + n, settle), impulse(settle + n, settle)};
        runSend(*fx, io, fixed(settle + n, 64, {pre, 0.5f, 0.5f, level}), 44100.0f);
        return io;
    };
    const Stereo direct = render(0.0f, 1.0f), late = render(1.0f, 1.0f), quiet = render(0.0f, 0.5f);
    EXPECT_GT(peak(direct), 0.01f);
    for (int i = 0; i < settle + n; ++i) {
        // Compared for exact equality: the pre-delay must move the response by whole samples
        // without touching the values.
        ASSERT_EQ(late.l[i], i >= 6615 ? direct.l[i - 6615] : 0.0f) << i;
        ASSERT_NEAR(quiet.l[i], 0.25f * direct.l[i], 1e-7f) << i;
        ASSERT_NEAR(quiet.r[i], 0.25f * direct.r[i], 1e-7f) << i;
    }
    auto fx = make<SystemReverb>();
    fx->setParameters(1.0f, 0.0f, 0.5f, 0.5f);
    char text[kCIFXDisplaySize];
    fx->getParameterDisplay(0, text);
    EXPECT_STREQ(text, "150.0 ms");
    fx->getParameterDisplay(3, text);
    EXPECT_STREQ(text, "-12.04 dB");
    // The parameter reads back as the gain in use, 0.5 squared, not as the value that was set.
    EXPECT_FLOAT_EQ(fx->getParameter(3), 0.25f);
}

TEST(SystemEffect, ReverbDecayMatchesTime) {
    for (float time : {0.2f, 0.5f, 1.0f}) {
        // The expected decay time in seconds: 0.2 gives (0.196 + 0.02) * 5 = 1.08, and 1 gives 5.
        const double rt = (0.98 * time + 0.02) * 5.0;
        // Rendering stops after 0.8 of the decay time plus 0.3 s, about 51300 samples for 1.08 s.
        const int n = static_cast<int>(44100 * (rt * 0.8 + 0.3));
        auto fx = make<SystemReverb>();
        Stereo io{impulse(n), impulse(n)};
        runSend(*fx, io, fixed(n, 64, {0.0f, time, 1.0f, 1.0f}), 44100.0f);
        const auto m = measure("rt60", {io.l}, {"44100"});
        ASSERT_EQ(m.size(), 1u);
        EXPECT_NEAR(m[0], rt, 0.1 * rt) << time;
    }
}

TEST(SystemEffect, DisplayTexts) {
    const struct {
        bool chorus;
        int index;
        float value;
        const char* text;
    } cases[] = {
        {true, 0, 0.0f, "0.10 Hz"},   {true, 0, 1.0f, "20.00 Hz"}, {true, 1, 0.5f, "50.0 %"},
        {true, 2, 0.25f, "25.0 %"},   {true, 3, 1.0f, "0.00 dB"},  {true, 3, 0.0f, "-oo"},
        {false, 0, 0.5f, "37.5 ms"},  {false, 0, 0.0f, "0.0 ms"},  {false, 1, 0.0f, "0.10 sec"},
        {false, 1, 1.0f, "5.00 sec"}, {false, 2, 0.75f, "75.0 %"}, {false, 3, 0.5f, "-12.04 dB"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<SystemEffect> fx;
        if (c.chorus)
            fx = make<SystemChorus>();
        else
            fx = make<SystemReverb>();
        // The four parameters get the same value, so the index alone decides which text is
        // checked.
        fx->setParameters(c.value, c.value, c.value, c.value);
        char text[kCIFXDisplaySize];
        fx->getParameterDisplay(c.index, text);
        EXPECT_STREQ(text, c.text) << c.chorus << " " << c.index << " " << c.value;
    }
}

// Before any buffers exist process does nothing; rates not prepared for and
// values out of range are refused without allocating.
TEST(SystemEffect, UnpreparedAndOutOfRangeInputs) {
    // Constructed directly and not through make, so no rate has been prepared.
    SystemChorus idle;
    float l[4] = {1, 2, 3, 4}, r[4] = {1, 2, 3, 4};
    idle.process(l, r, 4);
    EXPECT_EQ(l[3], 4.0f);
    EXPECT_FALSE(idle.ready());

    auto fx = make<SystemReverb>(44100.0f);
    {
        MvTest::AllocGuard guard;
        fx->setSampleRate(96000.0f);
        fx->setSampleRate(NAN);
        // Out-of-range values end at the nearer limit, infinity at 1, and NaN reads back as 0.
        fx->setParameters(NAN, 2.0f, -1.0f, INFINITY);
    }
    EXPECT_EQ(fx->sampleRate(), 44100.0f);
    EXPECT_EQ(fx->getParameter(0), 0.0f);
    EXPECT_EQ(fx->getParameter(1), 1.0f);
    EXPECT_EQ(fx->getParameter(2), 0.0f);
    EXPECT_EQ(fx->getParameter(3), 1.0f);
    // Preparing a rate is the step that may allocate, so it stands outside the guard; 150 ms at
    // 96000 Hz are 14400 samples.
    ASSERT_TRUE(fx->prepareForRate(96000.0f));
    EXPECT_EQ(fx->preDelayCapacity(), 14400);
}

}  // namespace
