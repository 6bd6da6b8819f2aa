/*
 * Checks the modulation sources of a voice: the LFO with its step tables, the random generator,
 * the fast power of two and the envelope. Expected values are mostly worked out again here from
 * the sample rate and tempo instead of being stored. The LFO and the envelope follow one pattern:
 * prepare turns parameters into per-sample steps and clears pending amounts, advance or start sets
 * the starting point, and an apply call later works the pending amounts in and clears them.
 */
#include "mvplug/dsp/Modulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "mvplug/params/FreqParam.h"
#include "mvplug/params/TempoSync.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

using namespace MvPlug::Modulation;
using MvPlug::Filters::FreqParam;

namespace {

// One LFO cycle is the full range of a 32-bit phase, so a frequency becomes an increment as Hz /
// rate * 2^32. At 44100 Hz, 1 Hz gives 97391.5, cut to 97391.
constexpr double kTwo32 = 4294967296.0;

Context at(double rate, double tempo = 120) {
    Context c;
    c.secondsPerSample = 1.0 / rate;
    // Scales per-sample steps worked out for 44.1 kHz: at 48 kHz the ratio is 0.91875, so a stage
    // takes more samples but the same time.
    c.rateRatio = 44100.0 / rate;
    c.tempo = tempo;
    return c;
}

StepParams steps(std::vector<signed char> v, bool smooth = false) {
    StepParams p;
    p.values = std::move(v);
    p.smooth = smooth;
    return p;
}

}  // namespace

TEST(LFO, ConstructionAndDefaults) {
    LFO lfo;
    EXPECT_EQ(lfo.increment, 255);
    EXPECT_EQ(lfo.phase, 0u);
    EXPECT_EQ(lfo.rateMultiplier, 1.0f);
    LFO::_Params p;
    EXPECT_NEAR(p.rate, 0.2765f, 1e-4);
    EXPECT_NEAR(LFO::_Params::_RateTraits::toHz(p.rate), 0.5f, 1e-5);
    EXPECT_EQ(p.mode, 0);
    EXPECT_EQ(p.fadein, 0.0f);
}

TEST(LFO, IncrementInNormalAndTempoMode) {
    LFO lfo;
    LFO::_Params p;
    p.rate = 1;
    lfo.pendingIncrement = 77;
    lfo.prepare(at(44100), p);
    // Exactly 200 Hz would give 19478309; the surplus of 0.00005 Hz adds about 5. The 77 set above
    // must be gone, and without a fade-in the level starts at 1.
    EXPECT_EQ(lfo.increment, 19478314);  // 200.00005 Hz
    EXPECT_EQ(lfo.pendingIncrement, 0);
    EXPECT_EQ(lfo.fadeLevel, 1.0f);
    EXPECT_EQ(lfo.fadeStep, 0.0f);
    // A negative rate runs the phase backwards at the same speed.
    p.rate = -1;
    lfo.prepare(at(44100), p);
    EXPECT_EQ(lfo.increment, -19478314);

    // Tempo: row 12 (a quarter note) at 120 is 2 Hz, at 48 kHz too.
    p.mode = LFO::Tempo;
    // In tempo mode the rate holds a row number divided by 23.
    p.rate = 12.0f / 23;
    for (double rate : {44100.0, 48000.0}) {
        lfo.prepare(at(rate), p);
        EXPECT_EQ(lfo.increment, static_cast<std::int32_t>(2.0 / rate * kTwo32)) << rate;
    }
    // The tempo changes: only tempo mode follows it.
    Context c = at(44100, 60);
    lfo.updateTempo(c, p);
    EXPECT_EQ(lfo.increment, static_cast<std::int32_t>(1.0 / 44100 * kTwo32));
    // The default mode is not Tempo, so the new tempo of 200 must leave the increment alone.
    LFO::_Params normal;
    const std::int32_t before = lfo.increment;
    lfo.updateTempo(at(44100, 200), normal);
    EXPECT_EQ(lfo.increment, before);

    // Step-synced: a tempo division covers one step.
    StepLFO s;
    StepParams sp = steps(std::vector<signed char>(16, 10));
    sp.mode = LFO::Tempo;
    sp.rate = 12.0f / 23;
    sp.stepsync = 1;
    // With 16 steps the whole table takes 16 divisions: 2 Hz / 16 = 0.125 Hz for a full cycle.
    s.setShape(at(44100), sp);
    EXPECT_EQ(s.rateMultiplier, 1.0f / 16);
    EXPECT_EQ(s.increment, static_cast<std::int32_t>(2.0 / 16 / 44100 * kTwo32));
    sp.stepsync = 0;
    s.setShape(at(44100), sp);
    EXPECT_EQ(s.rateMultiplier, 1.0f);

    // The rate conversions.
    EXPECT_FLOAT_EQ(LFO::rateIncrement(441, at(44100)), 0.01f * float(kTwo32));
    EXPECT_EQ(LFO::rateIncrementU32(441, at(44100)), static_cast<std::uint32_t>(0.01 * kTwo32));
}

TEST(LFO, FadeIn) {
    LFO lfo;
    LFO::_Params p;
    p.fadein = 0.5f;
    lfo.prepare(at(48000), p);
    const double seconds = FreqParam::toKHz(0.5f);
    // The number that toKHz returns is read here as seconds. Multiplied out, the step is 1 /
    // (seconds * 48000), which adds up to 1 over the fade-in time.
    EXPECT_NEAR(lfo.fadeStep, 1.0 / (seconds * 44100) * (44100.0 / 48000), 1e-9);
    EXPECT_EQ(lfo.fadeLevel, 0.0f);
}

TEST(LFO, StartPhase) {
    LFO lfo, other;
    LFO::_Params p;
    p.rate = 0.5f;
    p.pos = 0.25f;
    Context c = at(44100);
    c.samplePosition = 123457;
    c.songPosition = 5.5;
    lfo.prepare(c, p);
    lfo.counter = 9;
    // The flag asks for a restart: the phase becomes pos alone, 0.25 of 2^32 = 0x40000000,
    // whatever the transport position, and the counter is cleared.
    lfo.advance(c, p, true, nullptr);
    EXPECT_EQ(lfo.phase, 0x40000000u);
    EXPECT_EQ(lfo.counter, 0);

    other.phase = 0x12345678u;
    // Without a restart, an LFO passed as the last argument gives its phase, and pos is not added.
    lfo.advance(c, p, false, &other);
    EXPECT_EQ(lfo.phase, 0x12345678u);

    // Free running: where the LFO would be after samplePosition samples.
    lfo.advance(c, p, false, nullptr);
    // fmod drops the whole cycles first, because converting a double outside the range of uint32_t
    // is undefined. The later unsigned sum may wrap, which is just the next cycle.
    const double wraps = std::fmod(double(lfo.increment) * c.samplePosition, kTwo32);
    EXPECT_EQ(lfo.phase, static_cast<std::uint32_t>(0x40000000u + static_cast<std::uint32_t>(wraps)));

    // Tempo mode: a half note at song position 5.5 has done 2.75 cycles.
    p.mode = LFO::Tempo;
    p.rate = 10.0f / 23;
    p.pos = 0;
    lfo.prepare(c, p);
    lfo.advance(c, p, false, nullptr);
    EXPECT_NEAR(lfo.phase / kTwo32, 0.75, 1e-6);

    lfo.increment = 100;
    lfo.pendingIncrement = -30;
    lfo.applyPendingIncrement();
    EXPECT_EQ(lfo.increment, 70);
    EXPECT_EQ(lfo.pendingIncrement, 0);
    // The top byte of the phase picks one of the 256 table entries, here 0xAB = 171.
    lfo.phase = 0xAB123456u;
    EXPECT_EQ(lfo.stepIndex(), 0xAB);
}

TEST(LFO, StepTables) {
    StepLFO s;
    // The steps share the 256 entries equally, so two steps get 128 each.
    s.setShape(at(44100), steps({127, -127}));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s.table[i], i < 128 ? 127 : -127) << i;
    // Smooth tables run in a straight line from one step to the next, and from the last back to
    // the first, hence 0 at entry 192. Entry 32 is a quarter of the way: 0.75 * 127 - 0.25 * 127 =
    // 63.5, cut to 63.
    s.setShape(at(44100), steps({127, -127}, true));
    EXPECT_EQ(s.table[0], 127);
    EXPECT_EQ(s.table[64], 0);
    EXPECT_EQ(s.table[128], -127);
    EXPECT_EQ(s.table[192], 0);
    EXPECT_EQ(s.table[32], static_cast<signed char>(int((1 - 0.25f) * 127 + 0.25f * -127)));
    s.setShape(at(44100), steps({}));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s.table[i], 0);
    s.setShape(at(44100), steps({1, 2, 3, 4, 5, 6, 7, 8}));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s.table[i], i / 32 + 1) << i;

    struct {
        std::size_t n;
        int order;
    } orders[] = {{0, 0}, {8, 1}, {16, 2}, {32, 3}, {64, 4}, {128, 5}};
    // Order 0 is an empty table; from order 1 on, the size is 4 * 2^order, as in 4 * 8 = 32 for
    // order 3.
    for (auto& o : orders) EXPECT_EQ(steps(std::vector<signed char>(o.n)).tableOrder(), o.order);
    // Written out as try and catch because EXPECT_THROW would not compare the message.
    try {
        steps(std::vector<signed char>(12)).tableOrder();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "should not reach");
    }

    StepParams p = steps({1, 2, 3, 4, 5, 6, 7, 8});
    // Growing from 8 to 32 repeats a value four times; shrinking back takes one in four and so
    // restores the original.
    p.resizeTable(3);
    ASSERT_EQ(p.values.size(), 32u);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(p.values[i], static_cast<signed char>(i / 4 + 1)) << i;
    p.resizeTable(1);
    EXPECT_EQ(p.values, (std::vector<signed char>{1, 2, 3, 4, 5, 6, 7, 8}));
    p.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    p.resizeTable(1);  // every second value, from the first
    EXPECT_EQ(p.values, (std::vector<signed char>{1, 3, 5, 7, 9, 11, 13, 15}));
    p.resizeTable(1);
    EXPECT_EQ(p.values.size(), 8u);
    p.resizeTable(0);
    EXPECT_TRUE(p.values.empty());
    // Nothing is left to repeat after order 0, so the 16 new values are zeros.
    p.resizeTable(2);
    EXPECT_EQ(p.values, std::vector<signed char>(16, 0));

    p.values.assign(8, 0);
    p.fillStandardShape(3);
    EXPECT_EQ(p.values, (std::vector<signed char>{127, 127, 127, 127, -127, -127, -127, -127}));
    for (int shape = 0; shape < 5; ++shape) {
        p.fillStandardShape(shape);
        const float* t = LFO::shapeTable(shape);
        // Entries 0, 32, 64 and so on of the shape spread 8 values over a 256-entry cycle; the
        // product is cut towards zero, not rounded.
        for (std::size_t k = 0; k < 8; ++k)
            EXPECT_EQ(p.values[k], static_cast<signed char>(int(t[k * 32] * 127))) << shape << " " << k;
    }
    p.values.assign(128, 0);
    // Shape 5 is noise. The bound 114 is 0.9 * 127 = 114.3 cut to a whole number, and over 100 of
    // the 127 neighbouring pairs must differ.
    p.fillStandardShape(5);
    int distinct = 0;
    for (std::size_t k = 0; k < 128; ++k) {
        EXPECT_LE(std::abs(int(p.values[k])), 114);
        distinct += k > 0 && p.values[k] != p.values[k - 1];
    }
    EXPECT_GT(distinct, 100);
}

// The generator's sequence, the rule written again in Python.
TEST(Random, SequenceMatchesPythonAndIsPerThread) {
    // Python integers do not overflow, so the script masks the sum to 32 bits and turns the result
    // into a signed value by hand. The state a and b carries over from one number to the next.
    auto r = MvTest::python(
        "import struct\n"
        "a, b = 0xEFCDAB89, 0x67452301\n"
        "for n in range(20):\n"
        "    for rnd in range(32):\n"
        "        for s in range(8):\n"
        "            b ^= a\n"
        "            if s == 7: v = a\n"
        "            a = (a + b) & 0xffffffff\n"
        "    v = v - (1 << 32) if v >= (1 << 31) else v\n"
        "    print(v)\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    Random g;
    std::vector<float> mine;
    for (long long v; in >> v;) {
        const float x = g.next();
        mine.push_back(x);
        // The scale maps 2^31 to about 0.9, which is where the limit below comes from.
        EXPECT_EQ(x, static_cast<float>(v) * 4.1909515e-10f);
        EXPECT_LT(std::fabs(x), 0.9f);
    }
    EXPECT_EQ(mine.size(), 20u);

    // Each thread draws from its own generator, in the same order.
    std::vector<float> t1, t2;
    std::thread a([&] {
        for (int i = 0; i < 20; ++i) t1.push_back(MvPlug::Modulation::random());
    });
    std::thread b([&] {
        for (int i = 0; i < 20; ++i) t2.push_back(MvPlug::Modulation::random());
    });
    // Both threads must have ended before their vectors are read.
    a.join();
    b.join();
    EXPECT_EQ(t1, mine);
    EXPECT_EQ(t2, mine);
}

TEST(Fast2, WorkedValuesAndErrorBound) {
    EXPECT_EQ(fast2(0.5f), 1.4150575f);
    EXPECT_EQ(fast2(-1), 0.5f);
    EXPECT_EQ(fast2(-2), 0.25f);
    // Exactly four times the value at 0.5: the whole part 2 scales by a power of two, and only the
    // fraction is approximated. Whole numbers therefore come out exact, as the loop below checks.
    EXPECT_EQ(fast2(2.5f), 5.6602302f);
    EXPECT_EQ(fast2(0), 1.0f);
    EXPECT_EQ(fast2(1), 2.0f);
    for (int n = -20; n <= 20; ++n) EXPECT_EQ(fast2(float(n)), std::ldexp(1.0f, n)) << n;
    double worst = 0;
    for (float x = -12; x <= 12; x += 0.001f)
        worst = std::max(worst, std::fabs(fast2(x) / std::exp2(double(x)) - 1));
    EXPECT_LT(worst, 0.003);
    EXPECT_GT(worst, 0.001);  // an approximation, not the library power
    // 2^-126 is the smallest normal float, so the result must not drop to 0 there.
    EXPECT_GT(fast2(-126), 0.0f);
}

TEST(Envelope, SetUp) {
    Envelope e;
    EXPECT_EQ(e.unity, 1.0f);
    EXPECT_EQ(e.stage, 0);
    e.start();
    EXPECT_EQ(e.stage, 1);
    EXPECT_EQ(e.level, 0.0);

    const Context c = at(48000);
    const double rr = 44100.0 / 48000;
    // The step that covers a distance of 1 in the given time at 44.1 kHz. A decay multiplies it by
    // the distance it really travels.
    auto step = [](float t) { return 1.0 / (double(FreqParam::toKHz(t)) * 44100); };
    Envelope::Params p;
    p.attack = 0.3f;
    p.decay1 = 0.4f;
    p.level1 = 1.0f;
    p.decay2 = 0.5f;
    p.sustain = 0.5f;
    p.release = 0.0f;
    // Leftovers of an earlier note, which prepare must clear.
    e.pendingAttack = 0.2f;
    e.flag = 1;
    e.gain = 3;
    e.prepare(c, p);
    EXPECT_NEAR(e.attackStep, step(0.3f) * rr, 1e-6 * (step(0.3f) * rr));
    // A level1 of 1 is lowered to 0.99 so that the first decay has 0.01 to travel; the second then
    // covers 0.99 - 0.5 = 0.49.
    EXPECT_EQ(e.level1, 0.99);
    EXPECT_NEAR(e.decay1Step, step(0.4f) * 0.01 * rr, 1e-6 * (step(0.4f) * 0.01 * rr));
    EXPECT_EQ(e.endLevel, 0.5);
    EXPECT_NEAR(e.decay2Step, step(0.5f) * 0.49 * rr, 1e-6 * (step(0.5f) * 0.49 * rr));
    EXPECT_NEAR(e.releaseStep, step(0.08f) * rr, 1e-6 * (step(0.08f) * rr));  // a release of 0 counts as 0.08
    EXPECT_NEAR(FreqParam::toHz(0.08f), 0.73f, 0.01f);                        // ms
    EXPECT_EQ(e.gain, 1.0);
    EXPECT_EQ(e.flag, 0);
    EXPECT_EQ(e.pendingAttack, 0.0f);

    // Sustain at level 1 with a second decay: the end level moves 0.01 away.
    p.decay1 = 0;
    p.level1 = 0.6f;
    p.sustain = 0.6f;
    e.prepare(at(44100), p);
    EXPECT_EQ(e.level1, double(0.6f));
    EXPECT_NEAR(e.endLevel, 0.59, 1e-7);
    p.attack = 0;
    e.prepare(at(44100), p);
    EXPECT_EQ(e.attackStep, 1.0);  // no time: at once

    // Replaces the release time by a fixed 5 ms, about 220 samples at 44.1 kHz, and enters stage 5
    // directly.
    e.fastRelease(at(44100));
    EXPECT_EQ(e.stage, 5);
    EXPECT_NEAR(e.releaseStep, 1.0 / (0.005 * 44100), 1e-7);

    // A pending time amount of 0.1 doubles the stages' speed.
    e.prepare(at(44100), p);
    const double a = e.attackStep, d1 = e.decay1Step, d2 = e.decay2Step, r = e.releaseStep;
    e.pendingAttack = 0.1f;
    e.pendingDecay = -0.1f;
    e.pendingLevel = 0.25f;
    // Amounts act as powers of two: 0.1 gives a factor of 2 and -0.1 a factor of 0.5. pendingDecay
    // covers both decays and the release, while pendingLevel is added to the gain, 1 + 0.25.
    e.applyPendingGains();
    EXPECT_DOUBLE_EQ(e.attackStep, a * 2);
    EXPECT_DOUBLE_EQ(e.decay1Step, d1 * 0.5);
    EXPECT_DOUBLE_EQ(e.decay2Step, d2 * 0.5);
    EXPECT_DOUBLE_EQ(e.releaseStep, r * 0.5);
    EXPECT_EQ(e.gain, 1.25);
    EXPECT_EQ(e.pendingAttack, 0.0f);
    EXPECT_EQ(e.pendingDecay, 0.0f);
    EXPECT_EQ(e.pendingLevel, 0.0f);

    Envelope::Params base, mod;
    base.attack = FreqParam::fromHz(100);
    mod.attack = FreqParam::fromHz(50);
    mod.release = -FreqParam::fromHz(10);
    base.release = FreqParam::fromHz(5);
    mod.level1 = -0.25f;
    // Times are added as times, not as parameter values: 100 + 50 = 150, and 5 - 10 is held at 0.
    // Levels are plain sums with no upper limit, so sustain can reach 2.
    const auto m = Envelope::Params::modulated(base, mod);
    EXPECT_NEAR(FreqParam::toHz(m.attack), 150, 0.01);
    EXPECT_EQ(m.release, 0.0f);  // subtracting more than the time leaves none
    EXPECT_EQ(m.level1, 0.75f);
    EXPECT_EQ(m.sustain, 2.0f);
}

TEST(Modulation, NoAllocationAtVoiceStartOrPerChunk) {
    StepParams sp = steps({10, 20, 30, 40, 50, 60, 70, 80}, true);
    sp.mode = LFO::Tempo;
    sp.stepsync = 1;
    StepLFO s;
    LFO lfo;
    Envelope e;
    Envelope::Params p;
    const Context c = at(96000);
    // The step values were allocated above; from here on, the calls made at voice start and per
    // chunk must manage without the heap.
    MvTest::AllocGuard guard;
    s.setShape(c, sp);
    s.advance(c, sp, false, nullptr);
    lfo.prepare(c, sp);
    lfo.advance(c, sp, false, &s);
    lfo.updateTempo(c, sp);
    lfo.applyPendingIncrement();
    e.prepare(c, p);
    e.start();
    e.applyPendingGains();
    e.fastRelease(c);
    (void)MvPlug::Modulation::random();
}
