/*
 * Compares the delay with reference output at three sample rates, then pins the details one by
 * one: length arithmetic, echo positions, spread, feedback, channel routing, in-place use and
 * copying. Most tests describe a setting as a DlCase and send it through run, which applies it to
 * a new delay, prepares that and processes the signal in blocks. Position tests set the rate to
 * 100 Hz, where the line is short enough to count echoes by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "mvplug/fx/Delay.h"
#include "mvplug/fx/tests/FxRef.h"

using namespace MvPlug::FX;
using FxTest::Planar;

namespace {

// Filled by position from brace lists, so the order of the fields matters. Under tempo sync, time
// is a division index over 23, so 12 / 23 picks "1/4".
struct DlCase {
    Delay::Sync sync;
    Delay::Mode mode;
    float time, feedback, spread, wet, dry;
};

void apply(Delay& d, const DlCase& c) {
    d.sync = c.sync;
    d.mode = c.mode;
    d.time = c.time;
    d.feedback = c.feedback;
    d.spread = c.spread;
    d.wet = c.wet;
    d.dry = c.dry;
}

Planar run(const DlCase& c, AudioSetup& setup, const Planar& in, int block = 500, bool inPlace = false) {
    // A new delay for each run, so no echo leaks from one case into the next.
    Delay d;
    apply(d, c);
    d.prepare(setup);
    return FxTest::runBlocks(d, setup, in, block, nullptr, 0.0, inPlace);
}

Planar run(const DlCase& c, double rate, const Planar& in, double tempo = 120) {
    AudioSetup setup;
    FxTest::setRate(setup, rate);
    setup.tempo = tempo;
    return run(c, setup, in);
}

// Returns -1 for silence. The test against zero is exact, so it finds an echo only where the dry
// signal is off; otherwise it would find the impulse itself.
int firstNonZero(const std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST(Delay, MatchesReferenceOverNoiseAndSweep) {
    // Times short enough for echoes and feedback within the 4096 frames.
    const DlCase cases[] = {
        {Delay::None, Delay::Mono, 0.08f, 0.6f, 0.0f, 1.0f, 0.0f},
        {Delay::None, Delay::Stereo, 0.06f, 0.5f, 0.5f, 0.7f, 0.5f},
        {Delay::None, Delay::PingPong, 0.05f, 0.8f, -0.3f, 1.0f, 1.0f},
        {Delay::Tempo, Delay::Stereo, 22.0f / 23, 0.5f, 0.2f, 1.0f, 0.0f},  // "1/128" and "1/128T"
        {Delay::Tempo, Delay::PingPong, 21.0f / 23, 0.9f, 0.0f, 0.5f, 0.5f},
        {Delay::None, Delay::Mono, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f},  // full line length
    };
    std::vector<FxTest::RefJob> jobs;
    std::vector<Planar> outs;
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (const DlCase& c : cases)
            for (int sig = 0; sig < 2; ++sig) {
                Planar in = sig ? FxTest::sweepAndNoise(4096, rate) : FxTest::stereoNoise(4096);
                // Signals vary fastest, then cases, then rates, with 12 jobs per rate: job 14 is
                // the second case at 48 kHz over noise.
                outs.push_back(run(c, rate, in, 150.0));
                jobs.push_back({"delay",
                                {{"sync", c.sync},
                                 {"mode", c.mode},
                                 {"time", c.time},
                                 {"feedback", c.feedback},
                                 {"spread", c.spread},
                                 {"wet", c.wet},
                                 {"dry", c.dry},
                                 {"rate", rate},
                                 {"tempo", 150.0}},
                                in,
                                500,
                                {}});
            }
    auto refs = FxTest::reference(jobs);
    for (size_t j = 0; j < jobs.size(); ++j)
        EXPECT_LE(FxTest::relError(outs[j], refs[j]), 1e-6) << "job " << j;
}

TEST(Delay, DelayLengths) {
    // Unsynced lengths follow 3 s times time squared: 0.5 gives 0.25 * 132300 = 33075. Synced ones
    // divide the sample rate by tempo times the division's factor: "1/4T" at 120 BPM is 3 cycles
    // per second, and 44100 / 3 = 14700.
    const struct {
        Delay::Sync sync;
        float time;
        double rate, tempo;
        int32_t samples;
    } cases[] = {
        {Delay::None, 0.5f, 44100, 120, 33075},
        {Delay::None, 1.0f, 44100, 120, 132300},
        {Delay::None, 0.0f, 44100, 120, 0},
        {Delay::Tempo, 12.0f / 23, 44100, 120, 22050},  // "1/4"
        {Delay::Tempo, 13.0f / 23, 44100, 120, 14700},  // "1/4T"
        {Delay::Tempo, 0.0f, 44100, 120, 1411200},      // "16/1": 32 s
        {Delay::Tempo, 12.0f / 23, 44100, 0, 0},        // no tempo: the longest echo
        {Delay::Tempo, 12.0f / 23, 44100, -60, 0},
        {Delay::Tempo, 5.0f, 44100, 120, 459},       // index held at "1/128T": 44100 / 96
        {Delay::None, 1e6f, 44100, 120, INT32_MAX},  // saturates instead of overflowing
    };
    for (auto& c : cases) {
        Delay d;
        d.sync = c.sync;
        d.time = c.time;
        AudioSetup setup;
        FxTest::setRate(setup, c.rate);
        setup.tempo = c.tempo;
        // The length depends on the settings and the setup alone, so no prepare is needed here.
        EXPECT_EQ(d.delaySamples(setup), c.samples) << c.time << " " << c.tempo;
    }
}

TEST(Delay, EchoPositionsOnAShortLine) {
    // At 100 Hz the line is 300 samples long.
    AudioSetup setup;
    FxTest::setRate(setup, 100);
    const struct {
        Delay::Sync sync;
        float time;
        int echo;
    } cases[] = {{Delay::None, 0.0f, 300},    // a delay of 0 reads the full line back
                 {Delay::None, 0.5f, 75},     // 0.25 * 3 * 100
                 {Delay::Tempo, 0.0f, 200}};  // "16/1" at 120 BPM: 3200 samples, wraps to 200
    for (auto& c : cases) {
        // Wet only and without feedback, so the first non-zero sample is the first echo. The 400
        // frames reach past the latest one, at 300.
        Planar out = run({c.sync, Delay::Mono, c.time, 0.0f, 0.0f, 1, 0}, setup, {FxTest::impulse(400)});
        EXPECT_EQ(firstNonZero(out[0]), c.echo) << c.time;
    }
}

TEST(Delay, SpreadMovesTheChannelsApart) {
    AudioSetup setup;
    Delay d;
    d.mode = Delay::Stereo;
    // Solves 3 * 44100 * time * time = 1000, so time is about 0.087.
    d.time = std::sqrt(1000.0f / (3 * 44100));  // D = 1000 (as the float arithmetic gives)
    d.spread = 1.0f;
    d.feedback = 0.0f;
    // Read back because rounding may give 999 or 1001. The expected positions, about 500 and 1500,
    // follow the actual value.
    const int D = d.delaySamples(setup);
    ASSERT_NEAR(D, 1000, 1);
    d.prepare(setup);
    Planar out = FxTest::runBlocks(d, setup, {FxTest::impulse(2000), FxTest::impulse(2000)}, 512);
    EXPECT_EQ(firstNonZero(out[0]), D - D / 2);
    EXPECT_EQ(firstNonZero(out[1]), D + D / 2);
}

TEST(Delay, MonoModeSendsTheMeanToBothChannels) {
    Planar in = FxTest::stereoNoise(3000);
    // The spread of 0.7 must have no effect in this mode, or the channels would differ.
    Planar out = run({Delay::None, Delay::Mono, 0.05f, 0.5f, 0.7f, 1.0f, 1.0f}, 44100, in);
    EXPECT_EQ(out[0], out[1]);
    // With wet at 0 the dry path is left alone, and it too carries the mean rather than each
    // channel's own input.
    Planar dry = run({Delay::None, Delay::Mono, 0.05f, 0.5f, 0.0f, 0.0f, 1.0f}, 44100, in);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(dry[0][i], in[0][i] * 0.5f + in[1][i] * 0.5f);
}

TEST(Delay, FeedbackAboveOneGrows) {
    AudioSetup setup;
    FxTest::setRate(setup, 100);
    // Each trip round the 300-sample line multiplies by 1.5, giving 1, 1.5, 2.25 and 3.375 at
    // frames 300, 600, 900 and 1200. Holding feedback to 1 would fail here.
    Planar out = run({Delay::None, Delay::Mono, 0.0f, 1.5f, 0.0f, 1, 0}, setup, {FxTest::impulse(1300)});
    EXPECT_FLOAT_EQ(out[0][300], 1.0f);
    EXPECT_FLOAT_EQ(out[0][600], 1.5f);
    EXPECT_FLOAT_EQ(out[0][1200], 1.5f * 1.5f * 1.5f);
}

TEST(Delay, InPlaceEqualsSeparateBuffers) {
    Planar in = FxTest::stereoNoise(3000);
    for (auto mode : {Delay::Mono, Delay::Stereo, Delay::PingPong}) {
        AudioSetup s1, s2;
        // At 44.1 kHz a time of 0.04 is about 212 frames, so echoes land inside the 512-frame
        // block being overwritten. Both runs agree only if input samples are read before output
        // replaces them.
        DlCase c{Delay::None, mode, 0.04f, 0.7f, 0.4f, 0.8f, 0.6f};
        EXPECT_EQ(run(c, s1, in, 512, false), run(c, s2, in, 512, true)) << mode;
    }
}

TEST(Delay, UnknownModeWritesNothing) {
    AudioSetup setup;
    Delay d;
    d.mode = static_cast<Delay::Mode>(3);
    d.prepare(setup);
    Planar out(2, std::vector<float>(64, 7.0f));
    // Processed in place, so a call that writes nothing leaves the 7s standing.
    Planar got = FxTest::runBlocks(d, setup, out, 64, nullptr, 0, true);
    EXPECT_EQ(got, out);
    // The write position stands still too, so the line does not move on.
    EXPECT_EQ(d.core()->write, 0u);
}

TEST(Delay, PingPongAlternatesAndRunsOnOneChannel) {
    AudioSetup setup;
    FxTest::setRate(setup, 100);
    // Impulse in the left only: echoes at 300 (left), 600 (right), 900 (left, times feedback).
    Planar out = run({Delay::None, Delay::PingPong, 0.0f, 0.5f, 0.0f, 1, 0}, setup,
                     {FxTest::impulse(1000), std::vector<float>(1000, 0.0f)});
    EXPECT_FLOAT_EQ(out[0][300], 0.5f);  // the mean of the two inputs
    // Crossing to the right costs no feedback. The factor of 0.5 comes in on the way back to the
    // left, which gives 0.25 at 900.
    EXPECT_FLOAT_EQ(out[1][600], 0.5f);
    EXPECT_FLOAT_EQ(out[0][900], 0.25f);
    EXPECT_EQ(firstNonZero(out[1]), 600);
    Planar one = run({Delay::None, Delay::PingPong, 0.0f, 0.5f, 0.0f, 1, 0}, setup, {FxTest::impulse(1000)});
    EXPECT_FLOAT_EQ(one[0][300], 1.0f);
    // One feedback factor by frame 900, not two, so the pass through the absent right channel
    // still takes its 300 frames.
    EXPECT_FLOAT_EQ(one[0][900], 0.5f);
}

TEST(Delay, CopiesReferToTheirOwnSyncAndHaveNoCore) {
    AudioSetup setup;
    Delay a;
    a.prepare(setup);
    a.time = 0.25f;
    Delay b(a);
    // time holds a pointer to the sync of its own delay. Copied as it stands, the pointer would
    // follow a's sync and dangle once a is gone.
    EXPECT_EQ(b.time.sync, &b.sync);
    EXPECT_EQ(b.time.value, 0.25f);
    // The core stays with a, so a copy needs its own prepare before it runs.
    EXPECT_EQ(b.core(), nullptr);
    Delay c;
    c = a;
    EXPECT_EQ(c.time.sync, &c.sync);
    EXPECT_EQ(c.core(), nullptr);
}

TEST(Delay, RateZeroPrepares) {
    AudioSetup setup;
    // Three seconds at rate 0 come to no samples at all, so prepare and the modes have to cope
    // with a line that has no natural length.
    FxTest::setRate(setup, 0);
    Planar out = run({Delay::Tempo, Delay::Stereo, 0.5f, 0.5f, 0.5f, 1, 1}, setup, FxTest::stereoNoise(64));
    for (auto& ch : out)
        for (float v : ch) ASSERT_TRUE(std::isfinite(v));
}
