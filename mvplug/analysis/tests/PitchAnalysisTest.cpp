/*
 * Checks the key estimate and the two boundary searches that share its header. Hand-made sawtooth
 * waves pin down exact results, and degenerate windows must give NoKey. Tones from sox are
 * compared with a numpy version of the estimator that reads the same raw file, so those cases need
 * both tools. The zero crossing and quiet frame searches use small hand-filled buffers where the
 * expected frame can be counted off.
 */
#include "mvplug/analysis/PitchAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "mvplug/analysis/tests/PlanarSamples.h"

namespace {

using MvPlug::FrameRange;
using MvPlug::Pitch::detectPitch;
using MvPlug::Pitch::findQuietPoint;
using MvPlug::Pitch::findZeroCrossing;
using MvPlug::Pitch::NoKey;
using MvPlugTest::Planar;

// Independent float32 rendering of the estimator, reading the raw
// interleaved file sox wrote.
const char* kPitchReference = R"(
import numpy as np, sys
f32 = np.float32
path, C, R, S, E, ls, le = sys.argv[1], *map(int, sys.argv[2:])
x = np.fromfile(path, '<f4').reshape(-1, C)
F = x.shape[0]
L = max(E - S, 0); W = R // 20
if L >= 2 * W: N, base, M = W, S + (L - 2 * W) // 2, F
elif L >= W: N, base, M = W, S + (L - W) // 2, W
elif ls >= 0: base = ls; N = M = max(le - ls, 0)
else: N, base, M = L, S, F
def note_of(ch):
    idx = base + (np.arange(2 * N - 1) % M)
    xs = np.where(idx < F, x[np.minimum(idx, F - 1), ch], 0).astype(f32)
    d = np.zeros(N, f32)
    for tau in range(1, N):
        diff = xs[:N] - xs[tau:tau + N]
        d[tau] = np.dot(diff, diff)
    s = f32(0)
    with np.errstate(all='ignore'):
        for tau in range(1, N):
            s = f32(s + d[tau]); d[tau] = f32(f32(tau) / s) * d[tau]
        k = int(np.argmin(d[1:]))
        r = f32(k)
        if 1 < k < N - 1:
            y0, y1, y2 = d[k - 1], d[k], d[k + 1]
            best, t = f32(100000), f32(0)
            while t < 2:
                v = y0 + (t / f32(2)) * (t * (y0 - f32(2) * y1 + y2) - f32(3) * y0 + f32(4) * y1 - y2)
                if v >= best:
                    r = f32(k) + (t - f32(0.005)) - f32(0.5); break
                best = v; t = f32(t + f32(0.005))
        f = f32(R) / (f32(0.5) * r)
        return f32(57) + f32(12) * np.log(f * f32(0.0022727272)) / np.log(f32(2))
if N < 2 or C == 0: print(255, 0); sys.exit()
with np.errstate(all='ignore'):
    note = note_of(0) if C == 1 else (note_of(0) + note_of(1)) * f32(0.5)
if not np.isfinite(note): print(255, 0); sys.exit()
key = int(np.trunc(note + f32(0.5)))
key = (key + 128) % 256 - 128
if key % 256 == 0: print(255, 0)
else: print(key % 256, int(np.trunc((note - f32(key)) * f32(100))))
)";

TEST(PitchAnalysis, SawtoothOfFortyFrames) {
    // Period 40 at 8 kHz over 1200 frames: minimum at lag 40, parabola falls to t = 2.
    for (unsigned channels : {1u, 2u}) {
        Planar p(1200, channels, 8000);
        for (unsigned c = 0; c < channels; ++c)
            for (std::uint32_t i = 0; i < p.frames; ++i) p.at(c, i) = (i % 40) / 20.0f - 1.0f;
        // The window is 8000 / 20 = 400 frames and starts at frame 200. Lag 40 is the 40th
        // difference value, index 39, and later multiples tie with it, so the first one wins. 8000
        // / (0.5 * 39) = 410.3 Hz gives note 55.79, which rounds to key 56 with -21 cents.
        const auto e = detectPitch(p.view(), nullptr);
        // Both channels hold the same wave, so the mean of their notes equals the mono result.
        EXPECT_EQ(e.rootKey, 56) << channels;
        EXPECT_EQ(e.cents, -21) << channels;
    }
}

TEST(PitchAnalysis, ShortRegionReadsWrapInsideTheFirstLoop) {
    // Ten sawtooth periods in the loop; the region and the rest of the wave are noise.
    Planar p(3000, 1, 8000);
    std::uint32_t seed = 1;
    for (std::uint32_t i = 0; i < p.frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Uses the top 24 bits of the generator, scaled to -1 up to just below 1. The fixed seed
        // makes each run the same.
        p.at(0, i) = (i >= 1000 && i < 1400) ? (i % 40) / 20.0f - 1.0f : (seed >> 8) / 8388608.0f - 1.0f;
    }
    // 400 frames are ten whole periods, so reads that pass the loop end and wrap to its start
    // continue the wave without a jump. A read outside the loop would bring in noise and spoil the
    // match.
    const FrameRange loop{1000, 1400};
    // 100 frames are fewer than the 400 of a twentieth of a second at 8 kHz, which is what brings
    // the loop into use.
    const auto e = detectPitch(p.view(0, 100), &loop);
    EXPECT_EQ(e.rootKey, 56);
    EXPECT_EQ(e.cents, -21);
}

TEST(PitchAnalysis, SilenceAndTinyWindowsGiveNoKey) {
    Planar silent(4000, 2, 44100);
    // In silence every difference is zero, so the normalisation divides zero by zero and no finite
    // note comes out.
    auto e = detectPitch(silent.view(), nullptr);
    EXPECT_EQ(e.rootKey, NoKey);
    EXPECT_EQ(e.cents, 0);
    Planar p(100, 1, 44100);
    for (std::uint32_t i = 0; i < p.frames; ++i) p.at(0, i) = std::sin(i * 0.3f);
    // Regions of 0 and 1 frames leave no lag to compare, even though the samples themselves hold a
    // tone.
    for (std::uint32_t len : {0u, 1u}) {
        e = detectPitch(p.view(10, 10 + len), nullptr);
        EXPECT_EQ(e.rootKey, NoKey) << len;
        EXPECT_EQ(e.cents, 0) << len;
    }
    // An empty loop still replaces the short region as the window, and its zero length must end in
    // NoKey as well.
    const FrameRange emptyLoop{20, 20};
    EXPECT_EQ(detectPitch(p.view(10, 11), &emptyLoop).rootKey, NoKey);
}

// Tones made by sox against the reference, over every window rule.
TEST(PitchAnalysis, AgreesWithReferenceOnSoxTones) {
    MvTest::TempDir dir;
    struct Case {
        const char* name;
        std::uint32_t rate;
        unsigned channels;
        std::vector<std::string> synth;
        std::uint32_t start, end;  // end 0: the whole signal
        int loopStart, loopEnd;    // -1: no loop
        int expectKey;             // -1: only compare with the reference
    };
    // A twentieth of a second is 2205 frames at 44100 Hz. The rows cover regions of at least twice
    // that, such as 1000..4000 between one and two times, and shorter ones with and without a
    // loop.
    const Case cases[] = {
        // A decaying tone, as an instrument gives: the first period wins.
        {"440 Hz decaying",
         44100,
         1,
         {"synth", "0.5", "sine", "440", "fade", "t", "0", "0.5", "0.5"},
         0,
         0,
         -1,
         -1,
         69},
        {"middle C decaying",
         48000,
         2,
         {"synth", "0.5", "sine", "261.63", "fade", "t", "0", "0.5", "0.5"},
         0,
         0,
         -1,
         -1,
         60},
        // 100.23 frames: nine periods (902 frames) fit best, three octaves and more below.
        {"440 Hz, a multiple wins", 44100, 1, {"synth", "0.5", "sine", "440"}, 0, 0, -1, -1, 31},
        {"middle C at 48k", 48000, 1, {"synth", "0.3", "sawtooth", "261.63"}, 0, 0, -1, -1, -1},
        {"saw 110 between W and 2W", 44100, 1, {"synth", "0.5", "sawtooth", "110"}, 1000, 4000, -1, -1, -1},
        {"stereo two tones, mean",
         44100,
         2,
         {"synth", "0.5", "sine", "440", "sine", "330"},
         0,
         0,
         -1,
         -1,
         -1},
        {"four channels, only two count",
         22050,
         4,
         {"synth", "0.4", "sine", "300", "sine", "300", "sine", "3000", "whitenoise"},
         0,
         0,
         -1,
         -1,
         -1},
        {"short region uses the loop",
         44100,
         1,
         {"synth", "0.1", "square", "500", "pad", "0", "0.1"},
         100,
         500,
         3000,
         4410,
         -1},
        {"short region, no loop", 44100, 1, {"synth", "0.1", "sine", "900"}, 200, 1500, -1, -1, -1},
        {"square 200 at 8k", 8000, 1, {"synth", "0.5", "square", "200"}, 0, 0, -1, -1, -1},
        // 8 Hz folded into a 2000-frame loop: note about -0.4, which is no key.
        {"note near zero", 8000, 1, {"synth", "0.5", "sine", "8"}, 0, 100, 0, 2000, NoKey},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A numbered file for each case keeps the tones apart, and the reference reads exactly the
        // file loaded here.
        const std::string path = (dir / ("tone" + std::to_string(index++) + ".f32")).string();
        const Planar p = MvPlugTest::soxSignal(path, c.rate, c.channels, c.synth);
        const std::uint32_t end = c.end ? c.end : p.frames;
        // Without a loop, -1 converts to a huge frame number, but the pointer passed below is then
        // null and the range goes unused.
        const FrameRange loop{std::uint32_t(c.loopStart), std::uint32_t(c.loopEnd)};
        const auto e = detectPitch(p.view(c.start, end), c.loopStart >= 0 ? &loop : nullptr);
        const auto r =
            MvTest::python(kPitchReference,
                           {path, std::to_string(c.channels), std::to_string(c.rate), std::to_string(c.start),
                            std::to_string(end), std::to_string(c.loopStart), std::to_string(c.loopEnd)});
        // Ends the test when the script fails, since the zeros in refKey and refCents would
        // otherwise be compared as if they were its answer.
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        int refKey = 0, refCents = 0;
        in >> refKey >> refCents;
        EXPECT_EQ(e.rootKey, refKey) << c.name;
        EXPECT_NEAR(e.cents, refCents, 1) << c.name;  // truncation may land either side
        // NoKey is 255, so the last row is checked here too: a note of -0.4 plus 0.5 truncates to
        // 0, which the reference reports as 255.
        if (c.expectKey >= 0) {
            EXPECT_EQ(e.rootKey, c.expectKey) << c.name;
        }
    }
}

TEST(ZeroCrossing, BoundariesAndDirections) {
    Planar p(8, 1, 44100);
    const float v[] = {0.5f, 0.4f, -0.1f, -0.2f, 0.0f, 0.3f, -0.3f, 0.2f};
    for (std::uint32_t i = 0; i < 8; ++i) p.at(0, i) = v[i];
    // Forward, the answer is the first frame with the new sign: 0.4 at frame 1 turns to -0.1 at
    // frame 2.
    EXPECT_EQ(findZeroCrossing(p.view(), 0, 1), 2u);
    // The starting frame serves only as the first sign to compare with, so the crossing into frame
    // 2 is not reported again.
    EXPECT_EQ(findZeroCrossing(p.view(), 2, 1), 4u);   // -0.2 to 0.0 crosses: 0.0 is not negative
    EXPECT_EQ(findZeroCrossing(p.view(), 4, 1), 6u);   // 0.0 to 0.3 does not
    EXPECT_EQ(findZeroCrossing(p.view(), 5, -1), 3u);  // backward the answer is the frame past the change
    EXPECT_EQ(findZeroCrossing(p.view(), 3, -1), 1u);
    EXPECT_EQ(findZeroCrossing(p.view(), 1, -1), 0u);  // nothing found: the boundary
    EXPECT_EQ(findZeroCrossing(p.view(), 7, 1), 8u);   // forward from the last frame
    EXPECT_EQ(findZeroCrossing(p.view(), 0, -1), 0u);
    // One step reaches only frame 1, while the sign changes at frame 2, which the next check
    // reaches with two steps.
    EXPECT_EQ(findZeroCrossing(p.view(), 0, 1, 1), 8u);  // the limit runs out first
    EXPECT_EQ(findZeroCrossing(p.view(), 0, 1, 2), 2u);
}

TEST(ZeroCrossing, StereoChannelsAgreeWithinTheRateTolerance) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t tol;
    };
    // The tolerances match 16 frames at 44100 Hz scaled to the rate and truncated: 48000 * 16 /
    // 44100 = 17.4 gives 17.
    const Case cases[] = {{44100, 16}, {48000, 17}, {22050, 8}, {88200, 32}};
    for (const Case& c : cases) {
        // Tests the last gap that is accepted and the first that is not.
        for (std::uint32_t gap : {c.tol, c.tol + 1}) {
            // Left crosses at 100 and 300; right at 100 + gap and 300.
            Planar p(400, 2, c.rate);
            for (std::uint32_t i = 0; i < p.frames; ++i) {
                p.at(0, i) = (i < 100 || i >= 300) ? -0.5f : 0.5f;
                p.at(1, i) = (i < 100 + gap || i >= 300) ? -0.5f : 0.5f;
            }
            // Within the tolerance the answer is the later of the two crossings. One frame more
            // and the pair at 100 is passed over for frame 300, where both channels change
            // together.
            const std::uint32_t expect = gap <= c.tol ? 100 + gap : 300;
            EXPECT_EQ(findZeroCrossing(p.view(), 50, 1), expect) << c.rate << " gap " << gap;
        }
    }
    // The ten-frame case at 44.1 kHz, and a third channel that never takes part.
    Planar p(400, 3, 44100);
    for (std::uint32_t i = 0; i < p.frames; ++i) {
        p.at(0, i) = i < 200 ? -1.0f : 1.0f;
        p.at(1, i) = i < 210 ? -1.0f : 1.0f;
        // Changes sign at every frame, so it would disturb the result if it were taken into
        // account.
        p.at(2, i) = (i % 2) ? -1.0f : 1.0f;
    }
    EXPECT_EQ(findZeroCrossing(p.view(), 0, 1), 210u);
    // Going backward, the right channel changes first, at 209, and the left at 199. The answer is
    // again the crossing met last, so it depends on the direction.
    EXPECT_EQ(findZeroCrossing(p.view(), 399, -1), 199u);
}

TEST(QuietPoint, LevelAveragesChannelsAndTheLimitCountsFrames) {
    Planar p(20, 2, 44100);
    // Both channels are far from quiet everywhere else, so only frames 10 and 15 can matter.
    for (std::uint32_t i = 0; i < p.frames; ++i) p.at(0, i) = p.at(1, i) = 0.5f;
    p.at(0, 10) = 0.008f;  // mean 0.004: quiet
    p.at(1, 10) = 0.0f;
    p.at(0, 15) = 0.006f;  // mean 0.005: not quiet
    p.at(1, 15) = 0.004f;
    EXPECT_EQ(findQuietPoint(p.view(), 5, 1), 10u);
    // Five steps from frame 5 just reach frame 10, so the limit includes the last frame it allows.
    EXPECT_EQ(findQuietPoint(p.view(), 5, 1, 5), 10u);
    EXPECT_EQ(findQuietPoint(p.view(), 5, 1, 4), 20u);  // frames 6..9 only: the boundary
    // Passes frame 15 on the way without stopping, which shows that a mean of 0.005 is not quiet
    // enough.
    EXPECT_EQ(findQuietPoint(p.view(), 19, -1), 10u);
    // Only frames 13, 12 and 11 are tried, so the answer is the backward boundary, 0, and not the
    // frame where the search stopped.
    EXPECT_EQ(findQuietPoint(p.view(), 14, -1, 3), 0u);
    EXPECT_EQ(findQuietPoint(p.view(), 0, -1), 0u);
    EXPECT_EQ(findQuietPoint(p.view(), 20, 1), 20u);
    EXPECT_EQ(findQuietPoint(p.view(), 16, 1), 20u);  // reaching the boundary reads a guard zero
}

}  // namespace
