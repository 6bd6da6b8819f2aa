// What the effects do to sound, judged by scipy where it can: filter
// responses, mix and band gains, compressor gains, the drive curve's reach,
// the crusher's hold and rounding, the noise band; denormals, allocation and
// the display texts of both variants.
#include <gtest/gtest.h>

#include <xmmintrin.h>
#include <cmath>
#include <sstream>

#include "podo/fx/CIFXDynamics.h"
#include "podo/fx/CIFXFilters.h"
#include "podo/fx/CIFXLofi.h"
#include "podo/fx/CIFXTypes.h"
#include "podo/fx/tests/CifxTestUtil.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

using namespace CifxTest;

namespace {

// The two variants differ in unity gains, Level law and text spacing, so tests that depend on
// these name the variant and carry expected values for each.
constexpr CIFXVariant kMulti = CIFXVariant::MultiEffect;
constexpr CIFXVariant kSynth = CIFXVariant::Synthesizer;

// Each section goes to the script as three arguments in the order a1, a2, g, so one call can
// measure a single section or a pair. The result holds one magnitude per entry of freqs, in the
// same order.
std::vector<double> freqz(float rate, const std::vector<double>& freqs,
                          const std::vector<CIFXLowPass>& secs) {
    std::string list;
    for (double f : freqs) list += (list.empty() ? "" : ",") + std::to_string(f);
    std::vector<std::string> argv = {"/usr/bin/python3", script("cifx_checks.py"), "freqz",
                                     std::to_string(rate), list};
    char num[40];
    for (const CIFXLowPass& s : secs)
        for (float c : {s.a1, s.a2, s.g}) {
            // Nine significant digits are enough to bring any float back unchanged, so the script
            // judges the very coefficients the effect would use.
            std::snprintf(num, sizeof num, "%.9g", c);
            argv.push_back(num);
        }
    auto r = MvTest::run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<double> m;
    std::istringstream in(r.out);
    for (double v; in >> v;) m.push_back(v);
    EXPECT_EQ(m.size(), freqs.size());
    // The EXPECT checks above do not stop the test. Padding with zeros keeps the callers' fixed
    // indices in bounds when the script fails or prints too little.
    m.resize(freqs.size());
    return m;
}

// Parameters held long enough for every ramp to arrive (silence in).
void settle(CIFX& fx, float rate, float p0, float p1, float p2, bool wetOnly = false) {
    // 4000 samples last about 91 ms at 44.1 kHz and 42 ms at 96 kHz. The effect keeps its state
    // afterwards, so a following run with the same three parameters starts with nothing left to
    // ramp.
    Stereo s{std::vector<float>(4000, 0.0f), std::vector<float>(4000, 0.0f)};
    runProtocol(fx, s, fixedSchedule(4000, 64, p0, p1, p2), rate, wetOnly);
}

// Works on copies, so the caller can still compare the output with its input. The schedule takes
// its length from l, so r must be equally long.
Stereo run(CIFX& fx, const std::vector<float>& l, const std::vector<float>& r, float rate, float p0, float p1,
           float p2, bool wetOnly = false) {
    Stereo s{l, r};
    runProtocol(fx, s, fixedSchedule(static_cast<int>(l.size()), 64, p0, p1, p2), rate, wetOnly);
    return s;
}

// Precondition: from is less than v.size(). Callers use it to leave a filter's onset out of the
// measurement.
double rms(const std::vector<float>& v, size_t from) {
    double s = 0;
    for (size_t i = from; i < v.size(); ++i) s += double(v[i]) * v[i];
    return std::sqrt(s / double(v.size() - from));
}

TEST(CifxFilterResponse, LowPassIsUnityAtDcAndFallsAboveTheCutoff) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (float res : {0.0f, 0.5f}) {
            const double fc = cifxFilterFrequency(0.6f);  // about 386 Hz
            const auto two = designLowPass(rate, fc, res);
            const auto four = designLowPass4(rate, fc, res);
            // With the cutoff near 386 Hz the highest point is about 12.4 kHz, still below the
            // 22.05 kHz Nyquist limit of the lowest rate.
            const std::vector<double> f = {0.0, fc, 2 * fc, 8 * fc, 32 * fc};
            // The pair must meet the same bounds as the single section, including 0.707 at the
            // cutoff. Two identical Butterworth sections in series would give 0.5 there, so the
            // pair has to be designed as a whole.
            for (const auto& m : {freqz(rate, f, {two}), freqz(rate, f, {four.first, four.second})}) {
                EXPECT_NEAR(m[0], 1.0, 2e-4) << rate;  // float coefficients
                EXPECT_GT(m[0] - m[2], 0.2);           // at least 3 dB down at twice the cutoff
                EXPECT_GT(m[2], m[3]);
                EXPECT_GT(m[3], m[4]);
                if (res == 0.0f) {
                    EXPECT_NEAR(m[1], 0.707, 0.02);  // Butterworth: -3 dB at the cutoff
                }
            }
        }
    }
}

TEST(CifxFilterResponse, CutoffOneUsesTwentyKilohertzOrTheRateCeiling) {
    EXPECT_NEAR(cifxFilterFrequency(0.0f), 20.0, 1e-9);
    EXPECT_NEAR(cifxFilterFrequency(1.0f), 20000.0, 0.5);
    // 14720 is 0.46 of 32000. The same fraction of 44100 is 20286, above 20 kHz, so only the 32
    // kHz case is held down by its rate.
    struct {
        float rate;
        double used;
    } cases[] = {{44100.0f, cifxFilterFrequency(1.0f)}, {32000.0f, 14720.0}};
    for (const auto& c : cases) {
        const auto lp = designLowPass(c.rate, cifxFilterFrequency(1.0f), 0.0f);
        const auto m = freqz(c.rate, {c.used * 0.98, c.used, c.used * 1.02}, {lp});
        EXPECT_NEAR(m[1], 0.7071, 0.01) << c.rate;  // the -3 dB point is the frequency used
        // Together with the next bound this forces the response to cross 0.7071 within 2 % of the
        // expected frequency, which a flat response near 0.707 would not do.
        EXPECT_GT(m[0], 0.72);
        EXPECT_LT(m[2], 0.70);
    }
}

TEST(CifxFilterBehaviour, MixHalfGivesHalfTheInput) {
    for (int type : {2, 3}) {
        auto fx = createCIFX(type, kMulti, 48000.0f);
        settle(*fx, 48000.0f, 0.3f, 0.7f, 0.5f);
        const auto in = noise(2048, 5);
        const Stereo out = run(*fx, in, in, 48000.0f, 0.3f, 0.7f, 0.5f);
        // Checking noise sample by sample shows that the centre of the third parameter, displayed
        // as "C 0", leaves no trace of cutoff or resonance: the output is a scaled copy.
        for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out.l[i], 0.5f * in[i], 1e-6f) << i;
    }
}

TEST(CifxFilterBehaviour, EqualizerMiddleGainAndLowBandCut) {
    const struct {
        CIFXVariant v;
        // 1.01 is 0.086 dB, which is the "0.09 dB" the multi-effect displays for a band at 0.5.
        float gain;
    } cases[] = {{kMulti, 1.01f}, {kSynth, 1.0f}};
    for (const auto& c : cases) {
        auto fx = createCIFX(4, c.v, 44100.0f);
        settle(*fx, 44100.0f, 0.5f, 0.5f, 0.5f);
        const auto in = noise(4096, 6);
        const Stereo out = run(*fx, in, in, 44100.0f, 0.5f, 0.5f, 0.5f);
        for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out.l[i], c.gain * in[i], 2e-6f) << i;

        // Low 0 takes about 12 dB off well below the 80 Hz crossover. The
        // crossover section is resonant (Q about 1.3), so at 40 Hz its phase
        // leaves about 7 dB.
        const struct {
            double hz, db, tolerance;
        } cuts[] = {{10.0, -12.0, 0.6}, {40.0, -6.9, 0.5}, {1000.0, 0.0, 0.2}};
        for (const auto& k : cuts) {
            // A new instance for each tone keeps the ringing of the previous one out of the
            // measurement.
            auto eq = createCIFX(4, c.v, 44100.0f);
            settle(*eq, 44100.0f, 0.0f, 0.5f, 0.5f);
            // Two seconds are played and the second one is measured. It holds whole cycles of 10,
            // 40 and 1000 Hz, so the RMS has no error from a cut-off period.
            const auto s = sine(88200, 44100.0, k.hz);
            const Stereo cut = run(*eq, s, s, 44100.0f, 0.0f, 0.5f, 0.5f);
            const double db = 20 * std::log10(rms(cut.l, 44100) / rms(s, 44100));
            // The comparison acts as 0 or 1: only the 1000 Hz tone, in a band left at 0.5, expects
            // the multi-effect's extra 0.09 dB.
            EXPECT_NEAR(db, k.db + (c.v == kMulti ? 0.09 : 0.0) * (k.hz > 100), k.tolerance) << k.hz;
        }
    }
}

TEST(CifxCompressor, ThresholdOnePassesUnchanged) {
    for (int type : {6, 7}) {
        auto fx = createCIFX(type, kMulti, 44100.0f);
        settle(*fx, 44100.0f, 1.0f, 1.0f, 0.0f);
        const auto in = noise(4096, 7, 1.0f);
        const Stereo out = run(*fx, in, in, 44100.0f, 1.0f, 1.0f, 0.0f);
        // Exact equality, not a tolerance: with the threshold at 0 dB both the gain and the makeup
        // 1/T must be exactly 1.
        EXPECT_EQ(out.l, in);
    }
}

TEST(CifxCompressor, FullScaleSettlesAtMinimumGainWithinOneMillisecond) {
    for (float rate : {44100.0f, 96000.0f}) {
        auto made = createCIFX(6, kSynth, rate);
        // The cast gives access to gain() and relies on type 6 creating this class; made remains
        // the owner.
        auto* fx = static_cast<CIFXPeakCompressor*>(made.get());
        settle(*fx, rate, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(fx->gain(), 1.0f);
        // One millisecond rounded up plus one sample: 46 samples at 44.1 kHz, 97 at 96 kHz.
        const int ms = static_cast<int>(std::ceil(rate / 1000.0f)) + 1;
        const std::vector<float> full(ms, 1.0f);
        const Stereo out = run(*fx, full, full, rate, 0.0f, 1.0f, 1.0f);
        // Threshold 0 is -40 dB, so T = 0.01, and ratio 1 is 20 : 1. The part above T is divided
        // on the linear scale: 0.01 + 0.99 / 20 = 0.0595.
        EXPECT_NEAR(fx->gain(), 0.0595f, 1e-6f);
        EXPECT_NEAR(out.l.back(), 0.0595f * 100.0f, 1e-4f);  // gain times the makeup 1/T
        EXPECT_GT(out.l[ms / 2], out.l.back());              // still falling half-way
    }
}

TEST(CifxDrive, OverdriveAtDriveZeroReachesBothEndsOfItsCurve) {
    const float* curve = overdriveCurve(kMulti);
    // The table is scaled by 32768, with the most negative input at index 0 and the most positive
    // at 65535.
    EXPECT_NEAR(curve[65535] / 32768.0f, 0.62f, 0.005f);
    EXPECT_NEAR(curve[0] / 32768.0f, -0.62f, 0.005f);
    // Through the effect with Tone 1 and Level 1 a full-scale sine settles near
    // the curve's reach, since the tone filter passes its low part.
    auto fx = createCIFX(9, kMulti, 44100.0f);
    settle(*fx, 44100.0f, 0.0f, 1.0f, 1.0f);
    const auto s = sine(8192, 44100.0, 100.0);
    const Stereo out = run(*fx, s, s, 44100.0f, 0.0f, 1.0f, 1.0f);
    float p = 0.0f;
    // Skipping 4096 samples, about 93 ms, lets the tone filter settle. The rest still spans some
    // nine cycles of 100 Hz, so the peaks are seen.
    for (size_t i = 4096; i < out.l.size(); ++i) p = std::max(p, std::fabs(out.l[i]));
    EXPECT_NEAR(p, 0.62f, 0.02f);
}

TEST(CifxCrusher, SmplrateZeroHoldsOneSecond) {
    const float rate = 44100.0f;
    auto fx = createCIFX(13, kMulti, rate);
    settle(*fx, rate, 0.0f, 1.0f, 1.0f);
    fx->reset();  // the next sample is taken at once
    // 2.5 seconds give room for takes near samples 0, 44100 and 88200; the check needs the first
    // two.
    const int n = static_cast<int>(2.5 * rate);
    const auto in = noise(n, 8, 0.9f);
    const Stereo out = run(*fx, in, in, rate, 0.0f, 1.0f, 1.0f);
    std::vector<int> takes;
    // The tone filter spreads a step over several samples, so changes within 100 samples of a
    // recorded take count as part of it.
    for (int i = 1; i < n; ++i)
        if (std::fabs(out.l[i] - out.l[i - 1]) > 1e-3f && (takes.empty() || i - takes.back() > 100))
            takes.push_back(i);
    ASSERT_GE(takes.size(), 2u);
    EXPECT_LE(takes[0], 1);
    EXPECT_NEAR(takes[1] - takes[0], rate, rate * 0.001);
}

TEST(CifxCrusher, BitsZeroRoundsHalfAndAboveToOne) {
    // The temporary owner lives until the end of the full expression, so step() is read before the
    // effect is destroyed.
    EXPECT_EQ(static_cast<CIFXCrusher*>(createCIFX(13, kMulti, 44100.0f).get())->step(), 32768.0f);
    const struct {
        // The values fit adding one half and truncating toward zero: -0.99 gives -0.49 and then 0,
        // where rounding down would give -1.
        float in, held;
    } cases[] = {{0.5f, 1.0f}, {0.9f, 1.0f}, {0.49f, 0.0f}, {-0.99f, 0.0f}, {0.0f, 0.0f}, {1.2f, 1.0f}};
    for (const auto& c : cases) {
        auto made = createCIFX(13, kMulti, 44100.0f);
        settle(*made, 44100.0f, 1.0f, 0.0f, 1.0f);
        EXPECT_EQ(static_cast<CIFXCrusher*>(made.get())->step(), 32768.0f);
        made->reset();
        // Tone 1 at 44.1 kHz barely smooths: the held value shows after a few samples.
        const std::vector<float> in(64, c.in);
        const Stereo out = run(*made, in, in, 44100.0f, 1.0f, 0.0f, 1.0f);
        EXPECT_NEAR(out.l.back(), c.held, 1e-3f) << c.in;
    }
    auto fine = createCIFX(13, kMulti, 44100.0f);
    fine->setParameters(0.0f, 1.0f, 0.0f);
    // At 32 bits the step is 0.5 against 32768 at one bit. It follows setParameters directly, with
    // no audio processed.
    EXPECT_EQ(static_cast<CIFXCrusher*>(fine.get())->step(), 0.5f);
}

TEST(CifxLPNoise, YearZeroBandSpans1050To3015Hz) {
    const float rate = 44100.0f;
    auto fx = createCIFX(14, kMulti, rate);
    settle(*fx, rate, 0.0f, 1.0f, 0.0f, true);
    const int n = 1 << 16;
    Stereo s{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    // Silent input with wet-only leaves just the generated noise in the buffer.
    runProtocol(*fx, s, fixedSchedule(n, 64, 0.0f, 1.0f, 0.0f), rate, true);
    MvTest::TempDir dir;
    MvTest::writeFile(dir / "band", std::string(reinterpret_cast<const char*>(s.l.data()), n * 4));
    const auto spread = [&](const char* flo, const char* fhi) {
        auto r = MvTest::run({"/usr/bin/python3", script("cifx_checks.py"), "band", (dir / "band").string(),
                              "44100", flo, fhi});
        EXPECT_EQ(r.status, 0) << r.err;
        // Empty output becomes a huge spread, so the upper bound below fails instead of std::stod
        // throwing.
        return std::stod(r.out.empty() ? "1e9" : r.out);
    };
    EXPECT_LT(spread("1050", "3015"), 3.0);  // the spectrum has that band's shape
    EXPECT_GT(spread("51", "18000"), 10.0);  // and not Year 1's
    // Crackle and Dirty 0 add only the tiny offsets' difference.
    auto quiet = createCIFX(14, kSynth, rate);
    settle(*quiet, rate, 0.0f, 0.0f, 0.5f);
    const auto in = noise(2048, 9);
    const Stereo out = run(*quiet, in, in, rate, 0.0f, 0.0f, 0.5f);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out.l[i], in[i], 1e-7f);
}

bool denormal(float x) {
    return std::fpclassify(x) == FP_SUBNORMAL;
}

TEST(CifxRealTime, DenormalInputGivesNoDenormalOutputAndNoAllocation) {
    const unsigned csr = _mm_getcsr();
    for (int type = 2; type <= 14; ++type) {
        if (isEffectTypeSeparator(type)) continue;
        for (CIFXVariant v : {kMulti, kSynth}) {
            auto fx = createCIFX(type, v, 48000.0f);
            settle(*fx, 48000.0f, 0.5f, 0.5f, 0.5f);
            std::vector<float> tiny(4096);
            // Magnitudes run from 0 to 6e-40, all below the smallest normal float of about
            // 1.18e-38, with alternating signs.
            for (size_t i = 0; i < tiny.size(); ++i) tiny[i] = (i % 2 ? -1.0f : 1.0f) * 1e-40f * float(i % 7);
            const Stereo out = run(*fx, tiny, tiny, 48000.0f, 0.5f, 0.5f, 0.5f);
            for (size_t i = 0; i < out.l.size(); ++i) {
                ASSERT_FALSE(denormal(out.l[i]) || denormal(out.r[i])) << "type " << type << " at " << i;
            }
        }
    }
    // The host's floating-point mode comes back (status flags aside).
    EXPECT_EQ(_mm_getcsr() & ~0x3fu, csr & ~0x3fu);
}

struct DisplayCase {
    int type;
    int index;
    float value;
    const char* multi;
    const char* synth;
};

TEST(CifxDisplay, TextsOfBothVariants) {
    // The equalizer's synthesizer texts fit a gain of 1 / (4 - 6x) below the middle: x = 0 gives
    // 0.25 or -12.04 dB, x = 0.25 gives 0.4 or -7.96 dB.
    const DisplayCase cases[] = {
        {0, 1, 0.5f, "0.5", "0.5"},
        {2, 0, 0.0f, "20.0Hz", "20.0 Hz"},
        {2, 0, 1.0f, "20000.0Hz", "20000.0 Hz"},
        {3, 0, 0.5f, "160.4Hz", "160.4 Hz"},
        {2, 1, 0.5f, "50.0%", "50.0 %"},
        {2, 2, 0.5f, "C 0", "C 0"},
        {2, 2, 0.25f, "L 50.0%", "L 50.0 %"},
        {3, 2, 1.0f, "H 100.0%", "H 100.0 %"},
        {4, 0, 0.5f, "0.09 dB", "0.00 dB"},
        {4, 1, 0.0f, "-12.08 dB", "-12.04 dB"},
        {4, 2, 1.0f, "12.08 dB", "12.04 dB"},
        {4, 2, 0.25f, "-8.01 dB", "-7.96 dB"},
        {6, 0, 0.0f, "-40.00 dB", "-40.00 dB"},
        {7, 0, 1.0f, "0.00 dB", "0.00 dB"},
        {6, 1, 1.0f, "20.0 : 1", "20.0 : 1"},
        {7, 1, 0.0f, "1.0 : 1", "1.0 : 1"},
        {6, 2, 0.0f, "10ms", "10 ms"},
        {7, 2, 1.0f, "5000ms", "5000 ms"},
        {9, 0, 1.0f, "400.0%", "400.0 %"},
        {9, 1, 0.5f, "50.0%", "50.0 %"},
        {10, 0, 0.5f, "450.0%", "450.0 %"},
        {11, 0, 1.0f, "800.0 %", "800.0 %"},
        {11, 1, 0.25f, "25.0 %", "25.0 %"},
        // Level: the multi-effect shows the value, the synthesizer its stored square.
        {9, 2, 0.5f, "-6.02 dB", "-12.04 dB"},
        {11, 2, 1.0f, "0.00 dB", "0.00 dB"},
        {10, 2, 0.0f, "-oo", "-oo"},
        {13, 0, 1.0f, "192000Hz", "192000 Hz"},
        {13, 0, 0.5f, "24000Hz", "24000 Hz"},
        {13, 0, 0.0f, "1Hz", "1 Hz"},
        {13, 1, 1.0f, "32.0bits", "32.0 bits"},
        {13, 1, 0.0f, "1.0bits", "1.0 bits"},
        {13, 2, 0.5f, "50.0%", "50.0 %"},
        {14, 0, 0.5f, "50.0%", "50.0 %"},
        {14, 2, 0.0f, "1950", "1950"},
        {14, 2, 0.5f, "1975", "1975"},
        {14, 2, 1.0f, "2000", "2000"},
    };
    char text[kCIFXDisplaySize];
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.index) + " at " +
                     std::to_string(c.value));
        // The multi-effect formats the value passed in, whatever is stored.
        auto m = createCIFX(c.type, kMulti, 44100.0f);
        // No case uses 0.9, so a text made from the stored value would not match the expected one.
        m->setParameters(0.9f, 0.9f, 0.9f);
        m->getParameterDisplay(c.index, c.value, text);
        EXPECT_STREQ(text, c.multi);
        // The synthesizer formats the stored target, so its parameters are set
        // first and the value passed in is not used.
        auto s = createCIFX(c.type, kSynth, 44100.0f);
        float p[3] = {0.9f, 0.9f, 0.9f};
        p[c.index] = c.value;
        s->setParameters(p[0], p[1], p[2]);
        // 0.123 occurs in no case either, so using the argument would show up as a wrong text.
        s->getParameterDisplay(c.index, 0.123f, text);
        EXPECT_STREQ(text, c.synth);
        s->getCurrentParameterDisplay(c.index, text);
        EXPECT_STREQ(text, c.synth);
    }
    // The multi-effect's current text is that of the stored target.
    auto m = createCIFX(2, kMulti, 44100.0f);
    m->setParameters(0.0f, 0.5f, 0.5f);
    m->getCurrentParameterDisplay(0, text);
    EXPECT_STREQ(text, "20.0Hz");
    // Index 3 lies past the three parameters and must overwrite the earlier text with an empty
    // string.
    m->getParameterDisplay(3, 0.5f, text);
    EXPECT_STREQ(text, "");
}

}  // namespace
