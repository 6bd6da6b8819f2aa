// The reverbs: prime line lengths at two rates, pre-delays, the gate
// reverb's comb gains and the decay of the network reverbs measured by
// Schroeder integration.
#include <gtest/gtest.h>

#include "podo/fx/CIFXReverbs.h"
#include "podo/fx/CIFXTypes.h"
#include "podo/fx/tests/CifxModelRun.h"

using namespace CifxModel;

namespace {

// These tests look at the reverbs from two sides: line lengths, pre-delays and comb gains are read
// from the concrete classes by dynamic_cast, while decay is measured on impulse responses rendered
// through run() with wet-only set, so that the dry impulse stays out. Instances come from make(),
// which gives the multi-effect variant at 44100 Hz unless told otherwise. The last test checks the
// parameter texts of both variants.
std::unique_ptr<CIFX> make(int type, float rate = 44100.0f, CIFXVariant v = CIFXVariant::MultiEffect) {
    auto fx = createCIFX(type, v, rate);
    EXPECT_TRUE(fx);
    return fx;
}

TEST(CifxReverbs, PrimeLineLengthsAtTwoRates) {
    const std::vector<int> gateCombs48 = {659, 757, 853, 919, 1009, 1163};
    const std::vector<int> gateAllPasses48 = {379, 127, 41, 67, 59, 47, 37, 37};
    const std::vector<int> netMulti44 = {601, 691, 773, 839, 919, 997, 1061, 1093, 1129, 1151, 1171, 1187};
    // Each 48 kHz network length is the first prime above the 44.1 kHz one scaled by 48000/44100:
    // 773 gives 841.4 and so 853, although 839 is nearer.
    const std::vector<int> netMulti48 = {659, 757, 853, 919, 1009, 1087, 1163, 1193, 1229, 1259, 1277, 1297};
    const std::vector<int> netSynth44 = {601, 691, 773, 919, 1093, 1187, 1297, 1483, 1693, 2011, 2687, 3313};
    const std::vector<int> netSynth48 = {659, 757, 853, 1009, 1193, 1297, 1423, 1619, 1847, 2203, 2927, 3607};
    for (float rate : {44100.0f, 48000.0f}) {
        auto gate = make(30, rate);
        // A cast to a reference throws on the wrong class, so a changed type number fails the test
        // instead of yielding a null pointer.
        const auto& g = dynamic_cast<const CIFXGateReverb&>(*gate);
        std::vector<int> combs, aps;
        for (int i = 0; i < 6; ++i) combs.push_back(g.combLength(i));
        for (int i = 0; i < 8; ++i) aps.push_back(g.allPassLength(i));
        if (rate == 44100.0f) {
            EXPECT_EQ(combs,
                      std::vector<int>(CIFXGateReverb::kCombLengths, CIFXGateReverb::kCombLengths + 6));
            EXPECT_EQ(aps,
                      std::vector<int>(CIFXGateReverb::kAllPassLengths, CIFXGateReverb::kAllPassLengths + 8));
        } else {
            EXPECT_EQ(combs, gateCombs48);
            EXPECT_EQ(aps, gateAllPasses48);
        }
        for (CIFXVariant v : {CIFXVariant::MultiEffect, CIFXVariant::Synthesizer})
            for (int type : {31, 32, 33}) {
                auto fx = make(type, rate, v);
                // The three network reverbs share one set of lengths; it depends on variant and
                // rate, not on the type.
                const auto& net = dynamic_cast<const CIFXFdnReverbPr&>(*fx).network();
                std::vector<int> lens;
                for (int i = 0; i < 12; ++i) lens.push_back(net.lineLength(i));
                const bool multi = v == CIFXVariant::MultiEffect;
                EXPECT_EQ(lens, rate == 44100.0f ? (multi ? netMulti44 : netSynth44)
                                                 : (multi ? netMulti48 : netSynth48));
            }
    }
    const struct {
        int type;
        float rate;
        // Expected samples: 15 ms for type 31, where 661.5 becomes 662 at 44100 Hz, 40 ms for type
        // 32 and none for type 33.
        int P;
    } pre[] = {{31, 44100, 662}, {32, 44100, 1764}, {33, 44100, 0}, {31, 48000, 720}, {32, 48000, 1920}};
    for (const auto& c : pre) {
        auto fx = make(c.type, c.rate);
        EXPECT_EQ(dynamic_cast<const CIFXFdnReverbPr&>(*fx).preDelayLength(), c.P) << c.type;
    }
}

TEST(CifxReverbs, GateCombGainsAndTimeZero) {
    auto fx = make(30);
    const auto& g = dynamic_cast<const CIFXGateReverb&>(*fx);
    for (float time : {0.2f, 0.5f, 1.0f}) {
        // The gains are read with no process() in between, so setParameters must update them at
        // once. The expected gain makes a comb lose 60 dB in about 5 * time seconds: at 0.5 that
        // is 110250 samples, and 110250 / length passes multiply up to 10^-3.
        fx->setParameters(time, 0.5f, 0.5f);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(g.combGain(i),
                            std::pow(10.0, -3.0 * g.combLength(i) / (4.999999 * time * 44100.0 + 1e-6)));
    }
    // At time 0 only the 1e-6 is left in the divisor; the exponent becomes so large and negative
    // that the power underflows to exactly 0, hence the exact comparison.
    fx->setParameters(0.0f, 0.5f, 1.0f);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g.combGain(i), 0.0f);
    // One pass through each comb: the combs' part of the response ends with
    // the longest comb, so the response of an impulse matches the one of the
    // same impulse through combs without feedback. Here: after the longest
    // comb and all-pass chains the output keeps decaying, never growing.
    const int n = 20000;
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    Stereo io{x, x};
    run(*fx, io, fixed(n, 64, {0.0f, 0.5f, 1.0f}), 44100.0f, true);
    // Without this a silent output would pass the check of the late part.
    EXPECT_GT(peak(io), 0.0f);
    float late = 0.0f;
    for (int i = 15000; i < n; ++i) late = std::max(late, std::fabs(io.l[i]));
    EXPECT_LT(late, 1e-3f);
}

// RT60 by Schroeder integration of the impulse response, band-passed around
// 500 Hz with Tone 1 so that the damping stays out: within 10 % of
// (0.98 Time + 0.02) * 5 s.
TEST(CifxReverbs, NetworkDecayMatchesTime) {
    const float rate = 44100.0f;
    for (int type : {31, 32, 33})
        for (float time : {0.2f, 0.5f, 1.0f}) {
            // Time 0.2 gives 1.08 s, 0.5 gives 2.55 s and 1.0 gives 5 s.
            const double rt = (0.98 * time + 0.02) * 5.0;
            // Long enough for 48 dB of the decay plus 0.3 s. At 1.0 that is 4.3 s, so the
            // recording ends before the full 60 dB are reached.
            const int n = static_cast<int>(rate * (rt * 0.8 + 0.3));
            std::vector<float> x(n, 0.0f);
            x[0] = 1.0f;
            auto fx = make(type, rate);
            Stereo io{x, x};
            // The second parameter is Tone, held at 1 as the RT60 measurement needs.
            run(*fx, io, fixed(n, 64, {time, 1.0f, 1.0f}), rate, true);
            const auto m = measure("rt60", {io.l}, {"44100"});
            ASSERT_EQ(m.size(), 1u);
            EXPECT_NEAR(m[0], rt, 0.1 * rt) << type << " " << time;
        }
}

TEST(CifxReverbs, DisplayTexts) {
    const auto M = CIFXVariant::MultiEffect, S = CIFXVariant::Synthesizer;
    // The third parameter's text follows a different gain per group: the value itself for the
    // multi-effect gate, its square for the synthesizer's gate (0.5 gives 0.25, -12.04 dB), half
    // the value for the multi-effect networks, and half the square for the synthesizer's (0.5
    // gives 0.125, -18.06 dB). Zero reads "-oo". The synthesizer also puts a space before "sec"
    // and "%". The networks' time starts at 0.10 s because of the 0.02 * 5 s offset.
    const struct {
        int type;
        CIFXVariant v;
        int index;
        float value;
        const char* text;
    } cases[] = {
        {30, M, 0, 1.0f, "5.00sec"},   {30, M, 0, 0.0f, "0.00sec"},   {30, M, 1, 0.5f, "50.0%"},
        {30, M, 2, 0.5f, "-6.02 dB"},  {30, M, 2, 0.0f, "-oo"},       {30, S, 0, 1.0f, "5.00 sec"},
        {30, S, 1, 0.5f, "50.0 %"},    {30, S, 2, 0.5f, "-12.04 dB"}, {31, M, 0, 0.0f, "0.10sec"},
        {31, M, 0, 1.0f, "5.00sec"},   {32, M, 1, 0.25f, "25.0%"},    {33, M, 2, 1.0f, "-6.02 dB"},
        {31, M, 2, 0.5f, "-12.04 dB"}, {32, S, 0, 0.0f, "0.10 sec"},  {33, S, 1, 0.25f, "25.0 %"},
        {31, S, 2, 1.0f, "-6.02 dB"},  {32, S, 2, 0.5f, "-18.06 dB"}, {33, S, 2, 0.0f, "-oo"},
    };
    for (const auto& c : cases) {
        auto fx = make(c.type, 44100.0f, c.v);
        fx->setParameters(c.value, c.value, c.value);
        char text[kCIFXDisplaySize];
        fx->getParameterDisplay(c.index, c.value, text);
        EXPECT_STREQ(text, c.text) << c.type << " " << c.index << " " << c.value;
    }
}

}  // namespace
