/*
 * Checks onset detection and tempo finding at three levels. Hand-written onset lists drive
 * induceTempo directly, so its results can be predicted from the intervals alone. Audio made by
 * sox or filled in by hand drives detectOnsets, which is compared with a numpy script, with known
 * attack times, or with itself under other settings. estimateTempo is then run from samples to
 * tempo on rhythms of known speed. The audio tests need sox, and the reference comparison needs
 * python with numpy.
 */
#include "mvplug/analysis/OnsetAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "mvplug/analysis/tests/PlanarSamples.h"

namespace {

using MvPlug::Onsets::detectOnsets;
using MvPlug::Onsets::estimateTempo;
using MvPlug::Onsets::induceTempo;
using MvPlug::Onsets::Onset;
using MvPlugTest::Planar;

// Equal strengths leave the spacing as the only thing that tells the onsets apart.
std::vector<Onset> evenOnsets(unsigned count, std::uint32_t spacing) {
    std::vector<Onset> v;
    for (unsigned i = 0; i < count; ++i) v.push_back({i * spacing, 1.0f});
    return v;
}

TEST(TempoInduction, CandidatesFromIntervals) {
    struct Case {
        const char* name;
        std::vector<Onset> onsets;
        std::vector<float> expect;  // leading candidates, in order
        std::size_t size;           // total candidates expected, or 0 to skip the check
    };
    // Half-second onsets give intervals of 0.5, 1, 1.5, 2 and 2.5 s, or 120, 60, 40, 30 and 24
    // BPM. Slow ones are doubled until they reach 60: 40 becomes 80, 30 becomes 60 and 24 becomes
    // 96. That explains the five candidates and why 60 appears twice.
    const Case cases[] = {
        {"nine every half second", evenOnsets(9, 22050), {120, 60, 60, 80, 96}, 5},
        {"seventeen every quarter second", evenOnsets(17, 11025), {120, 240}, 0},
        {"two 0.05 s apart", {{1000, 1}, {1000 + 2205, 1}}, {}, 0},
        {"one onset", {{1000, 1}}, {}, 0},
        {"none", {}, {}, 0},
        {"only an interval beyond 2.5 s", {{0, 1}, {44100 * 3, 1}}, {}, 0},
        // A single interval forms one cluster that nothing relates to: score 0, no candidate.
        {"one interval", {{0, 1}, {22050, 1}}, {}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<float> got = induceTempo(44100, c.onsets);
        // An empty expectation means no candidate at all may come back, not that the check is
        // skipped.
        if (c.expect.empty()) {
            EXPECT_TRUE(got.empty()) << c.name;
            continue;
        }
        // Fatal, because the loop below indexes got by the length of the expected list.
        ASSERT_GE(got.size(), c.expect.size()) << c.name;
        if (c.size) {
            EXPECT_EQ(got.size(), c.size) << c.name;
        }
        for (std::size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_NEAR(got[i], c.expect[i], 1e-3) << c.name << " " << i;
    }
}

TEST(TempoInduction, JitteredIntervalsStillCluster) {
    // Onsets within a few milliseconds of a 0.6 s grid: 100 BPM first.
    std::vector<Onset> onsets;
    // In frames: the largest shift, 120, is about 2.7 ms at 44100 Hz, against a beat of 26460
    // frames.
    const int jitter[] = {0, 90, -60, 30, -120, 70, 0, -40, 110, -10, 50, -90};
    // A negative jitter wraps when it is converted to unsigned, but the sum wraps back: for i = 2
    // it is 72920 - 60 = 72860.
    for (unsigned i = 0; i < 12; ++i) onsets.push_back({std::uint32_t(20000 + i * 26460 + jitter[i]), 1.0f});
    const std::vector<float> got = induceTempo(44100, onsets);
    ASSERT_FALSE(got.empty());
    EXPECT_NEAR(got[0], 100.0f, 0.5f);
}

// Independent rendering of the detector with numpy's FFT, over the raw file.
const char* kOnsetReference = R"(
import numpy as np, sys
f32 = np.float32
path, C, R, S, E, D, F = sys.argv[1], *map(int, sys.argv[2:8]); mu = float(sys.argv[8])
x = np.fromfile(path, '<f4').reshape(-1, C)
if mu <= 0: mu = 3.0
if F == 0: B = 256
else:
    q = (F * 256) // (R // 2); B = 256 if q >= 256 else max(q, 1)
K = (E - S + 512 + 63) // 64
j = np.arange(512)
w = (f32(0.54) - f32(0.46) * np.cos((2 * np.pi * j).astype(f32) * f32(1 / 511))).astype(f32)
mono = np.zeros(x.shape[0], f32)
for c in range(C): mono = (mono + x[:, c] * f32(1 / C)).astype(f32)
flux = np.zeros(K); prev = np.zeros(B)
for k in range(K):
    p = S - 512 + 64 * k
    fr = np.zeros(512)
    if p >= S:
        n = min(p + 512, E) - p
        fr[:n] = w[:n] * mono[p:p + n]
    X = np.fft.rfft(fr)
    mag = np.abs(X[:256]); mag[0] = np.hypot(X[0].real, X[256].real)
    flux[k] = np.maximum(0, mag[:B] - prev).sum(); prev = mag[:B]
r = np.zeros(K)
for i in range(K):
    lo = max(0, i - 16); hi = min(i + 16, K - 1)
    T = flux[lo:hi + 1].sum() / (hi - lo) * mu
    r[i] = flux[i] - T if T <= flux[i] else 0
for i in range(K - 1):
    if r[i + 1] >= r[i]: r[i] = 0
out = []; Q = 0; i = 0
while i < K:
    if r[i] == 0: i += 1; continue
    V = r[i]; P = S + 64 * max(0, i - 8); i += 1
    while i < K and r[i] != 0: P += int(64 * r[i] / V); i += 1
    if not out or P - Q > D: out.append([P, V]); Q = P
    elif V > out[-1][1]: out[-1] = [P, V]; Q = P
print(' '.join('%d %.9g' % (p, v) for p, v in out))
)";

// Runs the script on the same raw file the samples came from and parses its pairs of position and
// strength. The argument order must match the script's sys.argv. The script steps a 512-frame
// window by 64 frames, sums the rises in magnitude, keeps peaks above a local mean times mu, and
// merges onsets no more than d frames apart.
std::vector<Onset> referenceOnsets(const std::string& path, const Planar& p, std::uint32_t start,
                                   std::uint32_t end, std::uint32_t d, std::uint32_t f, float mu) {
    const auto r = MvTest::python(
        kOnsetReference, {path, std::to_string(p.channels), std::to_string(p.rate), std::to_string(start),
                          std::to_string(end), std::to_string(d), std::to_string(f), std::to_string(mu)});
    // A function that returns a value cannot use the fatal form. If the script fails, its error
    // text is reported and the onsets read are whatever it printed.
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<Onset> v;
    Onset o;
    while (in >> o.position >> o.strength) v.push_back(o);
    return v;
}

// Positions are compared exactly while strengths need a tolerance, so they are split here.
std::vector<std::uint32_t> positions(const std::vector<Onset>& onsets) {
    std::vector<std::uint32_t> v;
    for (const Onset& o : onsets) v.push_back(o.position);
    return v;
}

// Clicks made by sox: one short burst every `period` seconds after `lead` seconds.
Planar clickTrain(const std::string& path, std::uint32_t rate, unsigned channels, double period,
                  unsigned clicks, double lead) {
    // A burst is six cycles of 1500 Hz, padded with silence to one period. repeat counts the extra
    // copies, hence clicks - 1. The last pad adds the lead in front and 0.3 s of silence behind,
    // so click i starts at lead + i * period.
    return MvPlugTest::soxSignal(
        path, rate, channels,
        {"synth", "0.004", "square", "1500", "pad", "0", std::to_string(period - 0.004), "repeat",
         std::to_string(clicks - 1), "pad", std::to_string(lead), "0.3"});
}

TEST(OnsetDetection, ClickTrainsAgainstReferenceAndTruePositions) {
    MvTest::TempDir dir;
    struct Case {
        const char* name;
        std::uint32_t rate;
        unsigned channels;
        double period, lead;
        unsigned clicks;
        std::uint32_t startFrames;  // region start; clicks before it must not be reported
        std::uint32_t freqLimit;
        float mu;
    };
    // The rows vary rate, channels, region, frequency limit and multiplier. A multiplier of 0 or
    // below selects 3.0 in the reference. The 300 Hz limit at 22050 Hz leaves 300 * 256 / 11025,
    // cut to 6 bins.
    const Case cases[] = {
        {"half-second clicks", 44100, 1, 0.5, 0.2, 9, 0, 0, 0.0f},
        {"quarter-second clicks, stereo", 48000, 2, 0.25, 0.1, 17, 0, 5000, 3.0f},
        {"region starts late", 44100, 1, 0.3, 0.05, 10, 30000, 0, 2.0f},
        {"low bins only", 22050, 1, 0.4, 0.15, 6, 0, 300, -1.0f},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = (dir / ("clicks" + std::to_string(index++) + ".f32")).string();
        const Planar p = clickTrain(path, c.rate, c.channels, c.period, c.clicks, c.lead);
        // Minimum distance of a tenth of a second, shorter than the shortest click period in the
        // table, so no click may swallow its neighbour.
        const std::uint32_t d = c.rate / 10;
        const auto got = detectOnsets(p.view(c.startFrames, p.frames), d, c.freqLimit, c.mu);
        const auto ref = referenceOnsets(path, p, c.startFrames, p.frames, d, c.freqLimit, c.mu);
        EXPECT_EQ(positions(got), positions(ref)) << c.name;
        // Stops at the shorter list, because the comparison above does not end the test when the
        // lengths differ.
        for (std::size_t i = 0; i < std::min(got.size(), ref.size()); ++i)
            EXPECT_NEAR(got[i].strength, ref[i].strength, 1e-3 * ref[i].strength) << c.name << " " << i;

        std::vector<std::uint32_t> truth;
        for (unsigned i = 0; i < c.clicks; ++i) {
            const auto t = std::uint32_t(std::lround((c.lead + i * c.period) * c.rate));
            // In the late region the clicks fall at 2205, 15435, 28665, 41895 and so on. The first
            // three lie before frame 30000, leaving seven of the ten.
            if (t >= c.startFrames) truth.push_back(t);
        }
        ASSERT_EQ(got.size(), truth.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Reported at the start of a frame that already holds the attack, then moved later.
            EXPECT_GE(got[i].position + 512, truth[i]) << c.name << " " << i;
            // One hop of 64 frames is the most a report may trail its click. The lower bound above
            // adds 512 to the position instead of subtracting it from the truth, which could wrap
            // below zero.
            EXPECT_LT(got[i].position, truth[i] + 64) << c.name << " " << i;
            EXPECT_GE(got[i].position, c.startFrames) << c.name;
            EXPECT_GT(got[i].strength, 0.0f);
        }
    }
}

TEST(OnsetDetection, SilenceAndEmptyRegions) {
    Planar silent(44100, 2, 44100);
    EXPECT_TRUE(detectOnsets(silent.view(), 4410, 0, 3.0f).empty());
    EXPECT_TRUE(estimateTempo(silent.view(), 0, 3.0f).empty());
    Planar p(4000, 1, 44100);
    // A burst right where the empty regions begin or end: a detector that read past its region
    // would find it. The last check covers the whole signal and shows that the burst can be
    // detected.
    for (std::uint32_t i = 2000; i < 2100; ++i) p.at(0, i) = 0.9f;
    EXPECT_TRUE(detectOnsets(p.view(2000, 2000), 4410, 0, 3.0f).empty());
    EXPECT_TRUE(detectOnsets(p.view(3000, 2000), 4410, 0, 3.0f).empty());
    EXPECT_EQ(detectOnsets(p.view(), 4410, 0, 3.0f).size(), 1u);
}

TEST(OnsetDetection, EquivalentSettings) {
    MvTest::TempDir dir;
    Planar p = MvPlugTest::soxSignal(
        (dir / "mix.f32").string(), 44100, 1,
        {"synth", "2", "sine", "60", "sine", "5000", "remix", "1,2", "tremolo", "3", "100"});
    const auto at = [&](std::uint32_t f, float mu) { return positions(detectOnsets(p.view(), 4410, f, mu)); };
    EXPECT_EQ(at(0, 0.0f), at(0, 3.0f));
    EXPECT_EQ(at(0, -2.0f), at(0, 3.0f));
    EXPECT_EQ(at(22050, 3.0f), at(0, 3.0f));  // at or above half the rate: all bins
    // A bin is 22050 / 256 = 86.1 Hz wide. 172 Hz gives 1.997, cut to 1, and 1 Hz gives 0, raised
    // to 1.
    EXPECT_EQ(at(1, 1.5f), at(172, 1.5f));    // both below two bin widths: bin 0 only
    // Guards the equalities above: they would also hold if the limit were ignored.
    EXPECT_NE(at(1, 1.5f), at(0, 1.5f));
}

TEST(OnsetDetection, CloseAttacksKeepTheStronger) {
    // Attack pairs 3000 frames apart; D decides whether both are kept.
    struct Case {
        float first, second;
        std::uint32_t d;
        std::size_t count;
        bool laterWins;
    };
    // At 4410 frames the pair is too close and one attack must go, whichever order the loud and
    // soft ones come in. At 1000 frames both stay.
    const Case cases[] = {
        {0.2f, 0.9f, 4410, 1, true},
        {0.9f, 0.2f, 4410, 1, false},
        {0.9f, 0.2f, 1000, 2, false},
    };
    for (const Case& c : cases) {
        Planar p(30000, 1, 44100);
        for (std::uint32_t i = 0; i < 200; ++i) {
            // Flipping sign every 10 frames makes a 2205 Hz square wave, 200 frames long.
            p.at(0, 10000 + i) = c.first * ((i / 10) % 2 ? 1.0f : -1.0f);
            p.at(0, 13000 + i) = c.second * ((i / 10) % 2 ? 1.0f : -1.0f);
        }
        // A short minimum distance yields both attacks first, so the survivor can be identified by
        // position without assuming where the detector reports it.
        const auto all = detectOnsets(p.view(), 1000, 0, 3.0f);
        ASSERT_EQ(all.size(), 2u);
        const auto got = detectOnsets(p.view(), c.d, 0, 3.0f);
        ASSERT_EQ(got.size(), c.count) << c.d;
        if (c.count == 1) {
            EXPECT_EQ(got[0].position, all[c.laterWins ? 1 : 0].position);
        }
    }
}

TEST(TempoEstimation, SoxPatternsGiveTheirTempo) {
    MvTest::TempDir dir;
    // Clicks every 0.5 s and every 0.25 s.
    Planar half = clickTrain((dir / "half.f32").string(), 44100, 1, 0.5, 9, 0.2);
    auto got = estimateTempo(half.view(), 0, 0.0f);
    ASSERT_GE(got.size(), 5u);
    // These indices follow the order that nine half-second onsets gave in CandidatesFromIntervals:
    // 120, two at 60, then 80 and 96.
    EXPECT_NEAR(got[0], 120.0f, 0.5f);
    EXPECT_NEAR(got[3], 80.0f, 0.5f);
    EXPECT_NEAR(got[4], 96.0f, 0.5f);
    // Beats of exactly one second fold to 60 BPM; the frame grid moves the
    // onsets by a few frames, so they land either side of the fold.
    for (unsigned i : {1u, 2u})
        EXPECT_TRUE(std::fabs(got[i] - 60.0f) < 0.5f || std::fabs(got[i] - 120.0f) < 0.5f) << got[i];

    // The same 0.25 s spacing as the seventeen-onset case, now in stereo and with a frequency
    // limit; 120 must still lead 240.
    Planar quarter = clickTrain((dir / "quarter.f32").string(), 44100, 2, 0.25, 17, 0.2);
    got = estimateTempo(quarter.view(), 5000, 0.0f);
    ASSERT_GE(got.size(), 2u);
    EXPECT_NEAR(got[0], 120.0f, 0.5f);
    EXPECT_NEAR(got[1], 240.0f, 1.0f);

    // A drum-like bar at 100 BPM: decaying low thump on the beats, noise bursts between.
    const std::string kick = (dir / "kick.wav").string(), hat = (dir / "hat.wav").string();
    // Both sounds fill exactly 0.6 s, one beat at 100 BPM: the kick lasts 0.15 s plus 0.45 s of
    // padding, the hat starts at 0.3 s, lasts 0.05 s and is followed by 0.25 s.
    MvTest::sox({"-n", "-r", "44100", "-c", "1", kick, "synth", "0.15", "sine", "120-50", "fade", "q",
                 "0.002", "0.15", "0.14", "pad", "0", "0.45"});
    MvTest::sox({"-n", "-r", "44100", "-c", "1", hat, "synth", "0.05", "whitenoise", "fade", "q", "0.001",
                 "0.05", "0.045", "vol", "0.3", "pad", "0.3", "0.25"});
    const std::string beat = (dir / "beat.wav").string();
    MvTest::sox({"-m", kick, hat, beat});
    const std::string bar = (dir / "bar.f32").string();
    // Eleven repeats make twelve beats, 7.2 s in all. Mixing before repeating keeps kick and hat
    // aligned on every beat.
    MvTest::sox({beat, "-t", "f32", bar, "repeat", "11"});
    const Planar drums = MvPlugTest::fromInterleaved(MvTest::readFile(bar), 1, 44100);
    got = estimateTempo(drums.view(), 0, 0.0f);
    ASSERT_FALSE(got.empty());
    // The offbeat hats are also 0.6 s apart, so they support the beat, but they add 0.3 s
    // intervals that must not take first place.
    EXPECT_NEAR(got[0], 100.0f, 1.0f);
}

}  // namespace
