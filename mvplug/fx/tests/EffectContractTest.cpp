// What every effect wrapper promises, whatever its algorithm.
#include <gtest/gtest.h>

#include <cmath>

#include "mvplug/fx/AlienWah.h"
#include "mvplug/fx/Bitcrusher.h"
#include "mvplug/fx/Chorus.h"
#include "mvplug/fx/Compressor.h"
#include "mvplug/fx/Delay.h"
#include "mvplug/fx/Distortion.h"
#include "mvplug/fx/Equalizer.h"
#include "mvplug/fx/Phaser.h"
#include "mvplug/fx/Reverb.h"
#include "mvplug/fx/Saturation.h"
#include "mvplug/fx/tests/FxRef.h"
#include "tests/support/AllocGuard.h"

using namespace MvPlug::FX;
using FxTest::Planar;

namespace {

// Which row reaches the algorithm and a value that changes its output at
// once (0: the algorithm takes no rows).
// Algorithms without a core keep their running state through prepare.
template <class T>
constexpr bool kKeepsStateThroughPrepare = false;
// An effect named true here skips PreparingAgainLeavesOneCleanState. Saturation and Gloubi also do
// nothing in prepare, but they hold no running state, so they stay at false and take the test.
template <>
constexpr bool kKeepsStateThroughPrepare<Distortion> = true;
template <>
constexpr bool kKeepsStateThroughPrepare<Compressor> = true;
template <>
constexpr bool kKeepsStateThroughPrepare<Bitcrusher> = true;

// The general form serves Equalizer, Reverb, Delay and Gloubi. A new effect that reads rows needs
// its own specialization, or the row test skips it without failing.
template <class T>
struct Traits {
    static constexpr int row = 0;
    static constexpr float value = 0;
    static void setUp(T&) {}
};
template <>
struct Traits<Phaser> {
    static constexpr int row = 2;
    static constexpr float value = 0.9f;  // feedback
    // Starting from 0, the row value alone brings feedback in, so the two runs differ clearly.
    static void setUp(Phaser& p) { p.feedback = 0.0f; }
};
template <>
struct Traits<Chorus> {
    static constexpr int row = 2;
    static constexpr float value = -1.0f;  // LFO amount
    // Short delays, so that frame 64 already reads the line's content.
    static void setUp(Chorus& c) { c.depth = 0.01f, c.delay = 0.0f; }
};
template <>
struct Traits<Flanger> {
    static constexpr int row = 1;
    // Acts on the LFO's rate, so it shows up through the phase of later frames rather than in the
    // frame it belongs to.
    static constexpr float value = 2e8f;  // LFO phase units
    static void setUp(Flanger& c) { c.depth = 0.01f, c.delay = 0.0f; }
};
template <>
struct Traits<AlienWah> {
    static constexpr int row = 2;
    static constexpr float value = -5.0f;  // feedback base
    static void setUp(AlienWah&) {}
};

template <>
struct Traits<Distortion> {
    static constexpr int row = 1;
    static constexpr float value = 0.4f;  // drive
    static void setUp(Distortion&) {}
};
template <>
struct Traits<Bitcrusher> {
    static constexpr int row = 1;
    static constexpr float value = -12.0f;  // bits
    static void setUp(Bitcrusher& b) { b.rate = 1.0f; }
};
template <>
struct Traits<Compressor> {
    static constexpr int row = 2;
    static constexpr float value = 0.5f;  // ratio
    static void setUp(Compressor& c) { c.threshold = 0.0f; }
};
template <>
struct Traits<Saturation> {
    static constexpr int row = 2;
    static constexpr float value = 1.0f;  // gain
    static void setUp(Saturation&) {}
};

template <class T>
class EffectContract : public ::testing::Test {
  protected:
    T make() {
        // Returned before any prepare, so each test prepares the effect itself. The dry share of
        // 0.5 puts the direct path under test along with the wet one.
        T fx;
        Traits<T>::setUp(fx);
        fx.dry = 0.5f;
        return fx;
    }
};

using AllEffects = ::testing::Types<Equalizer, Reverb, Delay, Phaser, Chorus, Flanger, AlienWah, Distortion,
                                    Bitcrusher, Compressor, Saturation, Gloubi>;
TYPED_TEST_SUITE(EffectContract, AllEffects);

AudioSetup setupAt(double rate) {
    AudioSetup s;
    FxTest::setRate(s, rate);
    // At least as long as the blocks used below, the largest of which is 512 frames.
    s.blockSize = 4096;
    return s;
}

// A delay short enough to echo within the test signals.
void shorten(Delay& d) {
    // Without tempo sync this is 3 * 0.03 * 0.03 = 2.7 ms: 119 frames at 44.1 kHz and 259 at 96
    // kHz.
    d.time = 0.03f;
}
// Does nothing for the other effects. Overload resolution prefers the plain function above for a
// Delay, so one test body can call shorten for any type.
template <class T>
void shorten(T&) {}

}  // namespace

// Null rows and rows of zeros may take different template instantiations, as in Saturation, yet
// the results have to match bit for bit. Each effect has its own setup and starts from the same
// state.
TYPED_TEST(EffectContract, ZeroRowsGiveThePlainOutput) {
    Planar in = FxTest::stereoNoise(3000);
    AudioSetup s1 = setupAt(48000), s2 = setupAt(48000);
    TypeParam a = this->make(), b = this->make();
    shorten(a), shorten(b);
    a.prepare(s1);
    b.prepare(s2);
    FxTest::Rows zeros{std::vector<float>(3000, 0.0f), std::vector<float>(3000, 0.0f)};
    EXPECT_EQ(FxTest::runBlocks(a, s1, in, 512), FxTest::runBlocks(b, s2, in, 512, &zeros));
}

TYPED_TEST(EffectContract, FrameCountZeroWritesNothing) {
    AudioSetup s = setupAt(44100);
    TypeParam fx = this->make();
    fx.prepare(s);
    Planar in = FxTest::stereoNoise(16);
    // The 7s show up any write, including one at the offset of 4. Both entry points are tried,
    // since process need not go through processImpl.
    Planar out(2, std::vector<float>(16, 7.0f));
    const float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    MvTest::AllocGuard guard;
    fx.processImpl(ip, op, 4, 0, 2);
    fx.process(ip, op, 4, 0, 2, nullptr, nullptr);
    for (auto& ch : out)
        for (float v : ch) EXPECT_EQ(v, 7.0f);
}

TYPED_TEST(EffectContract, PreparingAgainLeavesOneCleanState) {
    // A run-time test, so the body below still has to compile for the skipped types.
    if (kKeepsStateThroughPrepare<TypeParam>) GTEST_SKIP() << "running state survives prepare";
    Planar in = FxTest::stereoNoise(2000);
    AudioSetup s44 = setupAt(44100), s96 = setupAt(96000), fresh96 = setupAt(96000);
    TypeParam used = this->make(), fresh = this->make();
    shorten(used), shorten(fresh);
    used.prepare(s44);
    FxTest::runBlocks(used, s44, in, 500);
    // Moves from 44.1 to 96 kHz with a tail still sounding, then prepares a second time. Old line
    // lengths, contents or positions that survived would make the output differ from that of the
    // fresh effect.
    used.prepare(s96);
    used.prepare(s96);
    fresh.prepare(fresh96);
    EXPECT_EQ(FxTest::runBlocks(used, s96, in, 500), FxTest::runBlocks(fresh, fresh96, in, 500));
}

// Two equal effects run 64 frames alike, then go on from offset 64 with rows that differ in
// element 0 alone, so the first differing sample shows which frame that element reached. An effect
// that indexed its rows by offset + k would skip element 0 and show no difference.
TYPED_TEST(EffectContract, RowValueKReachesFrameOffsetPlusK) {
    if (Traits<TypeParam>::row == 0) GTEST_SKIP() << "takes no rows";
    Planar in = FxTest::stereoNoise(256);
    AudioSetup s1 = setupAt(44100), s2 = setupAt(44100);
    TypeParam a = this->make(), b = this->make();
    a.prepare(s1);
    b.prepare(s2);
    Planar outA(2, std::vector<float>(256, 0.0f)), outB = outA;
    const float* ip[2] = {in[0].data(), in[1].data()};
    float* pa[2] = {outA[0].data(), outA[1].data()};
    float* pb[2] = {outB[0].data(), outB[1].data()};
    a.processImpl(ip, pa, 0, 64, 2);
    b.processImpl(ip, pb, 0, 64, 2);
    // Both setups move by the 64 frames already played, so that a transport-locked LFO goes on
    // from where it was.
    s1.samplePosition = s2.samplePosition = 64;  // the transport moved on
    std::vector<float> zeros(128, 0.0f), hit = zeros;
    hit[0] = Traits<TypeParam>::value;
    const bool first = Traits<TypeParam>::row == 1;
    // The row not under test is passed as null, so this also covers calls with a single row.
    a.process(ip, pa, 64, 128, 2, first ? zeros.data() : nullptr, first ? nullptr : zeros.data());
    b.process(ip, pb, 64, 128, 2, first ? hit.data() : nullptr, first ? nullptr : hit.data());
    // Stays at -1 when the outputs are equal, which the lower bound of 64 then reports as a
    // failure.
    int diff = -1;
    for (int i = 0; i < 256 && diff < 0; ++i)
        if (outA[0][i] != outB[0][i]) diff = i;
    // LFO rate offsets act on the phase advance after the frame's value.
    EXPECT_GE(diff, 64);
    // Effects tested through row 1 get two frames of slack, though Flanger is the one that changes
    // its LFO rate; those tested through row 2 must respond at frame 64 itself.
    EXPECT_LE(diff, first ? 66 : 64);
}

TYPED_TEST(EffectContract, DenormalsAreFlushed) {
    AudioSetup s = setupAt(44100);
    TypeParam fx = this->make();
    shorten(fx);
    fx.prepare(s);
    // 1e-39 lies below the smallest normal float, about 1.18e-38, so the noise itself is
    // subnormal. Zeros and normal values both pass the check below.
    Planar in = FxTest::stereoNoise(2000, 1e-39f);
    Planar out = FxTest::runBlocks(fx, s, in, 500);
    for (auto& ch : out)
        for (float v : ch) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
}

TYPED_TEST(EffectContract, InputsWellAboveFullScaleStayFinite) {
    AudioSetup s = setupAt(44100);
    TypeParam fx = this->make();
    shorten(fx);
    fx.prepare(s);
    Planar in = FxTest::stereoNoise(4096, 16.0f);
    // Offsets of up to 2 push parameters out of their ranges. For Saturation, a threshold of 0.5
    // can reach -1.5 or 2.5 before the clamp brings it back to 0..1.
    FxTest::Rows rows{FxTest::noise(4096, 41, 2.0f), FxTest::noise(4096, 42, 2.0f)};
    Planar out = FxTest::runBlocks(fx, s, in, 512, &rows);
    for (auto& ch : out)
        for (float v : ch) ASSERT_TRUE(std::isfinite(v));
}
