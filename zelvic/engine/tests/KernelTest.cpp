#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "tests/support/Fixtures.h"
#include "zelvic/engine/PlaybackKernels.h"

using namespace ZV;
using namespace ZV::Playback;

namespace {

// A signal with 64 zero guard samples on either side, as waves keep them.
struct Guarded {
    explicit Guarded(std::size_t n) : data(n + 128, 0.0f) {
        std::uint32_t x = 12345;
        for (std::size_t i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            data[64 + i] = float(int(x >> 8) % 20001 - 10000) / 10000.0f;
        }
        length = std::uint32_t(n);
    }
    const float* s() const { return data.data() + 64; }
    std::vector<float> data;
    std::uint32_t length;
};

std::string join(const std::vector<double>& v) {
    std::ostringstream o;
    o.precision(17);
    for (double x : v) o << x << ' ';
    return o.str();
}
std::string join(const float* v, std::size_t n) {
    std::ostringstream o;
    o.precision(9);
    for (std::size_t i = 0; i < n; ++i) o << v[i] << ' ';
    return o.str();
}

std::vector<double> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

std::vector<double> positions(double lo, double hi, int n) {
    std::vector<double> p;
    std::uint32_t x = 99;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        p.push_back(lo + (hi - lo) * double(x >> 8) / double(1 << 24));
    }
    p.push_back(lo);
    p.push_back(std::floor(lo) + 3.0);  // a whole position
    return p;
}

std::vector<double> oracle(const std::string& script, const Guarded& g, const std::vector<double>& pos,
                           const std::string& extra = "") {
    MvTest::TempDir d;
    MvTest::writeFile(d / "s.txt", join(g.s(), g.length));
    MvTest::writeFile(d / "p.txt", join(pos));
    const auto r = MvTest::python(
        "import sys, numpy as np\ns = np.loadtxt(sys.argv[1]).astype(np.float64)\n"
        "p = np.loadtxt(sys.argv[2])\n" +
            script + "\nprint(' '.join(repr(float(v)) for v in out))\n",
        {(d / "s.txt").string(), (d / "p.txt").string(), extra});
    EXPECT_EQ(r.status, 0) << r.err;
    return numbers(r.out);
}

}  // namespace

TEST(Kernels, DraftAgainstNumpyInterp) {
    Guarded g(500);
    const auto pos = positions(0, 498, 300);
    const auto ref = oracle("out = np.interp(p, np.arange(len(s)), s)", g, pos);
    ASSERT_EQ(ref.size(), pos.size());
    for (std::size_t i = 0; i < pos.size(); ++i)
        EXPECT_NEAR(Draft{}(g.s(), std::int64_t(pos[i]), pos[i], 1, g.length), ref[i], 2e-6) << pos[i];
}

TEST(Kernels, HermiteAgainstACatmullRomSpline) {
    Guarded g(500);
    const auto pos = positions(1, 497, 300);
    const auto ref = oracle(
        "from scipy.interpolate import CubicHermiteSpline\n"
        "x = np.arange(len(s))\n"
        "d = np.zeros_like(s); d[1:-1] = (s[2:] - s[:-2]) / 2\n"
        "out = CubicHermiteSpline(x, s, d)(p)",
        g, pos);
    ASSERT_EQ(ref.size(), pos.size());
    for (std::size_t i = 0; i < pos.size(); ++i)
        EXPECT_NEAR(Hermite{}(g.s(), std::int64_t(pos[i]), pos[i], 1, g.length), ref[i], 5e-6) << pos[i];
}

TEST(Kernels, WindowedSincAgainstTheFormula) {
    Guarded g(400);
    struct Case {
        int halfWidth;
        double increment;
    } cases[] = {{32, 1.0}, {32, 2.5}, {64, 0.5}, {64, 1.7}, {128, 1.0}, {128, 3.0}};
    for (const Case& c : cases) {
        const auto pos = positions(0, 399.9, 60);
        // The formula in float64 by numpy, with the single-precision pi.
        std::vector<double> fast, lo, hi;
        for (double p : pos) {
            const std::int64_t n = std::int64_t(p);
            int l = -c.halfWidth, h = c.halfWidth;
            if (c.halfWidth == 128) {
                l = -int(std::min<std::int64_t>(n + 64, 128));
                h = int(std::min<std::int64_t>(std::int64_t(g.length) - 1 - n + 64, 128));
            } else if (n - c.halfWidth < -64 || n + c.halfWidth > std::int64_t(g.length) + 63) {
                continue;  // outside what the narrower kernels may read
            }
            double f;
            switch (c.halfWidth) {
                case 32:
                    f = Sinc<32, false>{}(g.s(), n, p, c.increment, g.length);
                    break;
                case 64:
                    f = Sinc<64, false>{}(g.s(), n, p, c.increment, g.length);
                    break;
                default:
                    f = Sinc<128, true>{}(g.s(), n, p, c.increment, g.length);
                    break;
            }
            const double r = sincReference(g.s(), n, p - double(n), c.increment, c.halfWidth, l, h);
            EXPECT_NEAR(f, r, 1e-6) << c.halfWidth << " " << p;
            fast.push_back(r);
            lo.push_back(l);
            hi.push_back(h);
            (void)f;
        }
        std::vector<double> kept;
        for (double p : pos) {
            const std::int64_t n = std::int64_t(p);
            if (c.halfWidth != 128 &&
                (n - c.halfWidth < -64 || n + c.halfWidth > std::int64_t(g.length) + 63))
                continue;
            kept.push_back(p);
        }
        MvTest::TempDir d;
        MvTest::writeFile(d / "b.txt", join(lo) + "\n" + join(hi) + "\n");
        const auto ref = oracle(
            "b = np.loadtxt(sys.argv[3])\n"
            "pi = float(np.float32(np.pi)); N = " +
                std::to_string(c.halfWidth) + "; inc = " + std::to_string(c.increment) +
                "\n"
                "c = min(1.0, 1.0 / max(abs(inc), 1e-25))\n"
                "g = np.concatenate([np.zeros(64), s, np.zeros(64)])\n"
                "out = []\n"
                "for i, q in enumerate(np.atleast_1d(p)):\n"
                "    n = int(q); t = max(q - n, 1e-25)\n"
                "    k = np.arange(int(b[0][i]), int(b[1][i]) + 1); x = k - t\n"
                "    w = np.sin(pi * c * x) / (pi * x) * (0.5 + 0.5 * np.cos(pi * x / N))\n"
                "    out.append(np.sum(w * g[n + k + 64]))\n",
            g, kept, (d / "b.txt").string());
        ASSERT_EQ(ref.size(), fast.size());
        for (std::size_t i = 0; i < ref.size(); ++i)
            EXPECT_NEAR(fast[i], ref[i], 1e-9) << c.halfWidth << " " << i;
    }
}

namespace {

struct LoopRun {
    explicit LoopRun(int n) : zeros(std::size_t(n), 0.0f), ones(std::size_t(n), 1.0f), out(std::size_t(n)) {}
    Rows rows() {
        return Rows{ones.data(), ones.data(), zeros.data(), zeros.data(),
                    direction.empty() ? zeros.data() : direction.data()};
    }
    std::vector<float> zeros, ones, out, direction;
};

}  // namespace

TEST(Kernels, LoopModesMoveThePosition) {
    Guarded g(1000);
    Source src;
    src.channel[0] = src.channel[1] = g.s();
    src.length = g.length;
    struct Case {
        int mode;
        double loopStart, loopEnd, position, increment;
        float direction;
        int samples;
        double expectPosition;
        float expectDirection;
        int expectProduced;
    } cases[] = {
        {Forward, 100, 200, 199.0, 2.5, 0, 1, 101.5, 0, 1},         // crosses le by 1.5: ls + 1.5
        {Backward, 100, 200, 101.0, 2.5, -1, 1, 200.0, -1, 1},      // reaches ls: exactly le
        {Bidirectional, 100, 200, 198.0, 2.5, 0, 1, 200.5, -1, 1},  // at le: turns, stays
        {Bidirectional, 100, 200, 101.0, 2.5, -1, 1, 98.5, 0, 1},   // at ls: turns, stays
        {Slice, 100, 200, 198.0, 2.5, 0, 5, 0.0, 0, 1},             // slice end: the voice ends
        {None, 0, 1000, 998.0, 1.5, 0, 5, 0.0, 0, 2},               // end marker: ends
        {Forward, 100, 200, 150.0, 1.0, 0, 10, 160.0, 0, 10},
    };
    for (const Case& c : cases) {
        LoopRun run(c.samples);
        Range r;
        r.mode = c.mode;
        r.start = 0;
        r.end = 1000;
        r.loopStart = c.loopStart;
        r.loopEnd = c.loopEnd;
        r.baseIncrement = c.increment;
        State st{c.position, c.direction};
        float* out[2] = {run.out.data(), run.out.data()};
        bool ended = false;
        const int m = play(st, src, run.rows(), r, out, c.samples, ended, Draft{});
        EXPECT_EQ(m, c.expectProduced) << c.mode << " " << c.position;
        EXPECT_DOUBLE_EQ(st.position, c.expectPosition) << c.mode << " " << c.position;
        EXPECT_EQ(st.direction, c.expectDirection) << c.mode << " " << c.position;
        EXPECT_EQ(ended, m < c.samples || (c.mode == None && c.expectPosition == 0) || c.mode == Slice);
    }
    // Modulated bounds: an end below start + 1 is held there, a start past end - 2 too.
    LoopRun run(1);
    std::vector<float> le(1, -150.0f), ls(1, 2000.0f);
    Range r;
    r.mode = Forward;
    r.end = 1000;
    r.loopStart = 100;
    r.loopEnd = 200;
    r.baseIncrement = 1;
    State st{100.5, 0};
    float* out[2] = {run.out.data(), run.out.data()};
    bool ended;
    Rows rows{run.ones.data(), run.ones.data(), run.zeros.data(), le.data(), run.zeros.data()};
    play(st, src, rows, r, out, 1, ended, Draft{});
    EXPECT_DOUBLE_EQ(st.position, 100.5);  // le held at ls + 1 = 101: 101.5 wraps to ls + 0.5
    State st2{997.0, 0};
    Rows rows2{run.ones.data(), run.ones.data(), ls.data(), run.zeros.data(), run.zeros.data()};
    play(st2, src, rows2, r, out, 1, ended, Draft{});
    EXPECT_DOUBLE_EQ(st2.position, 998.0);  // ls 998 = end - 2, le 999: wrapped to ls
}

TEST(Kernels, TheSilentKernelKeepsTime) {
    Guarded g(1000);
    Source src;
    src.channel[0] = src.channel[1] = g.s();
    src.length = g.length;
    Range r;
    r.mode = Forward;
    r.end = 1000;
    r.loopStart = 100;
    r.loopEnd = 300;
    r.baseIncrement = 1.37;
    LoopRun run(256);
    float* out[2] = {run.out.data(), run.out.data()};
    State a{90, 0}, b{90, 0};
    bool e1, e2;
    play(a, src, run.rows(), r, out, 256, e1, Hermite{});
    play(b, src, run.rows(), r, out, 256, e2, Draft{}, true);
    EXPECT_EQ(a.position, b.position);
    for (float x : run.out) EXPECT_EQ(x, 0.0f);
}

TEST(Kernels, PanAndMixLawsByRmsRatio) {
    const int n = 512;
    std::vector<float> sig(n), zero(n, 0.0f);
    for (int i = 0; i < n; ++i) sig[std::size_t(i)] = std::sin(0.05f * float(i));
    auto rms = [](const std::vector<float>& v) {
        double s = 0;
        for (float x : v) s += double(x) * x;
        return std::sqrt(s / double(v.size()));
    };
    const double r0 = rms(sig);
    struct Case {
        float pan;
        double left, right;
    } cases[] = {{0, 1, 1}, {-1, 1, 0}, {1, 0, 1}, {0.5f, 0.5, 1}, {-0.25f, 1, 0.75}};
    for (const Case& c : cases) {
        std::vector<float> l = sig, r(n);
        float* b[2] = {l.data(), r.data()};
        panConstant(b, 1, 2, n, c.pan);  // mono to stereo
        EXPECT_NEAR(rms(l) / r0, c.left, 1e-6) << c.pan;
        EXPECT_NEAR(rms(r) / r0, c.right, 1e-6) << c.pan;
        std::vector<float> l2 = sig, r2 = sig;
        float* b2[2] = {l2.data(), r2.data()};
        panVarying(b2, 2, 2, n, 0, zero.data() + 0);
        std::vector<float> rowPan(n, c.pan);
        l2 = sig, r2 = sig;
        panVarying(b2, 2, 2, n, 0, rowPan.data());  // stereo to stereo, pan from the row
        EXPECT_NEAR(rms(l2) / r0, c.left, 1e-6) << c.pan;
        EXPECT_NEAR(rms(r2) / r0, c.right, 1e-6) << c.pan;
    }
    // Stereo into a mono destination: the average of both channels at gain g.
    std::vector<float> d(n, 0.0f);
    std::vector<float> l = sig, r = sig;
    float* src[2] = {l.data(), r.data()};
    float* dst[2] = {d.data(), nullptr};
    mixConstant(dst, 1, src, 2, 0, n, 0.5f);
    EXPECT_NEAR(rms(d) / r0, 0.5, 1e-6);
    // A send level above 1 is clamped to 1.
    std::vector<float> d2(n, 0.0f), d3(n, 0.0f), row(n, 0.7f);
    float* dst2[2] = {d2.data(), d3.data()};
    float* mono[2] = {l.data(), l.data()};
    sendVarying(dst2, 2, mono, 1, 0, n, 0.6f, row.data());
    EXPECT_NEAR(rms(d2) / r0, 1.0, 1e-6);
    EXPECT_NEAR(rms(d3) / r0, 1.0, 1e-6);
}

// Rows that hold still may be read once: the same samples and end state as
// reading them per sample, in every loop mode, for mono and stereo, with
// the end of the wave near and past 2^31 frames (positions take another path there).
TEST(Kernels, FixedLoopRowsMatchPerSampleRows) {
    Guarded left(3000), right(3000);
    for (int i = 0; i < 3000; ++i) right.data[std::size_t(64 + i)] = -0.5f * left.s()[i] + 0.1f;
    const int n = 400;
    std::vector<float> amp(n), moving(n), steady(n, 1.37f);
    for (int i = 0; i < n; ++i) {
        amp[std::size_t(i)] = 0.5f + 0.4f * std::sin(float(i) * 0.05f);
        moving[std::size_t(i)] = 1.0f + 0.3f * std::sin(float(i) * 0.02f);
    }
    // A ratio that holds still over the call takes one step throughout.
    for (const std::vector<float>* ratioRow : {&moving, &steady})
        for (double end : {2990.0, 3e9})
            for (int mode : {None, Forward, Backward, Bidirectional, Slice, PinnedSlice})
                for (int channels = 1; channels <= 2; ++channels)
                    for (float dir : {0.0f, -1.0f, 1.0f}) {
                        SCOPED_TRACE(testing::Message()
                                     << "mode " << mode << " channels " << channels << " dir " << dir
                                     << " end " << end << (ratioRow == &steady ? " steady" : ""));
                        const std::vector<float>& ratio = *ratioRow;
                        Source src;
                        src.channel[0] = left.s();
                        src.channel[1] = right.s();
                        src.channels = channels;
                        src.length = 3000;
                        Range r;
                        r.mode = mode;
                        r.start = 10;
                        r.end = end;
                        r.loopStart = 500;
                        r.loopEnd = 620;
                        r.baseIncrement = 1.7;
                        const float ls = 13.0f, le = -7.0f;
                        std::vector<float> lsRow(n, ls), leRow(n, le), dirRow(n, dir);
                        const Rows perSample{amp.data(),   ratio.data(),  lsRow.data(),
                                             leRow.data(), dirRow.data(), false};
                        const Rows fixed{amp.data(), ratio.data(), &ls, &le, &dir, true};
                        // The voice says when its ratio row holds one value,
                        // and may then write only the first.
                        const Rows told{amp.data(), ratio.data(), &ls, &le, &dir, true, true};
                        std::vector<float> firstOnly(n, std::nanf(""));
                        firstOnly[0] = ratio[0];
                        const Rows toldFirst{amp.data(), firstOnly.data(), &ls, &le, &dir, true, true};
                        auto render = [&](const Rows& rows, auto interp, State& st, std::vector<float>& a,
                                          std::vector<float>& b, bool& ended) {
                            float* out[2] = {a.data(), b.data()};
                            return play(st, src, rows, r, out, n, ended, interp);
                        };
                        // Hermite's eight lanes sum a moving ratio's steps among
                        // themselves: the positions keep within a few units in
                        // their last place, the samples within what that does.
                        auto check = [&](auto interp, bool exact) {
                            std::vector<float> a1(n), b1(n), a2(n), b2(n);
                            State s1{540.25, dir < 0 ? -1.0f : 0.0f}, s2 = s1;
                            bool e1, e2;
                            const int m1 = render(perSample, interp, s1, a1, b1, e1);
                            const int m2 = render(fixed, interp, s2, a2, b2, e2);
                            EXPECT_EQ(m1, m2);
                            EXPECT_EQ(e1, e2);
                            EXPECT_EQ(s1.direction, s2.direction);
                            if (exact) {
                                EXPECT_EQ(s1.position, s2.position);
                                EXPECT_EQ(a1, a2);
                                if (channels == 2) {
                                    EXPECT_EQ(b1, b2);
                                }
                            } else {
                                EXPECT_NEAR(s1.position, s2.position, 1e-9);
                                for (int i = 0; i < n; ++i) {
                                    const std::size_t k = std::size_t(i);
                                    ASSERT_NEAR(a1[k], a2[k], 1e-6f) << i;
                                    if (channels == 2) {
                                        ASSERT_NEAR(b1[k], b2[k], 1e-6f) << i;
                                    }
                                }
                            }
                            if (ratioRow != &steady) return;
                            for (const Rows* rows : {&told, &toldFirst}) {
                                std::vector<float> a3(n), b3(n);
                                State s3{540.25, dir < 0 ? -1.0f : 0.0f};
                                bool e3;
                                EXPECT_EQ(render(*rows, interp, s3, a3, b3, e3), m1);
                                EXPECT_EQ(e3, e1);
                                EXPECT_EQ(s3.position, s1.position);
                                EXPECT_EQ(a3, a1);
                                if (channels == 2) {
                                    EXPECT_EQ(b3, b1);
                                }
                            }
                        };
                        check(Draft{}, true);
                        check(Hermite{}, ratioRow == &steady);
                        check(Sinc<32, false>{}, true);
                    }
}

// Pan, volume and the mix in one pass give the very samples of the three
// passes they stand for, for every channel layout, and leave the samples
// past the call alone: calls of whole groups of eight, of groups and a
// few, and of a few alone.
TEST(Kernels, OnePassMixMatchesPanVolumeAndMix) {
    const int most = 203, offset = 5, guard = 9;
    std::vector<float> left(most), right(most);
    for (int i = 0; i < most; ++i) {
        left[std::size_t(i)] = std::sin(0.07f * float(i)) * 0.9f;
        right[std::size_t(i)] = std::cos(0.031f * float(i)) * 0.6f;
    }
    struct Case {
        int sc, dc;
        float pan;
    } cases[] = {{1, 1, 0.3f}, {1, 2, 0.0f}, {1, 2, -0.45f}, {2, 1, 0.7f},
                 {2, 1, 0.0f}, {2, 2, 0.2f}, {2, 2, 0.0f},   {2, 2, -1.3f}};
    // A gain of 1 and the centre take shorter loops.
    for (const int n : {most, 16, 5})
        for (const float g : {0.61f, 1.0f})
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << c.sc << " to " << c.dc << " pan " << c.pan << " gain " << g << " n " << n);
                const float volume = 0.83f;
                const std::size_t size = std::size_t(n + offset + guard);
                std::vector<float> d0(size, 0.125f), d1(size, -0.25f), e0 = d0, e1 = d1;
                // The three passes on a copy.
                std::vector<float> l = left, r = right;
                float* buf[2] = {l.data(), r.data()};
                panConstant(buf, c.sc, c.dc, n, c.pan);
                for (int ch = 0; ch < c.dc; ++ch)
                    for (int i = 0; i < n; ++i) buf[ch][i] *= volume;
                float* expected[2] = {d0.data(), d1.data()};
                mixConstant(expected, c.dc, buf, c.dc, offset, n, g);
                // One pass, leaving the voice's buffers alone.
                std::vector<float> l2 = left, r2 = right;
                float* buf2[2] = {l2.data(), r2.data()};
                float* got[2] = {e0.data(), e1.data()};
                panMixConstant(got, c.dc, buf2, c.sc, offset, n, c.pan, volume, g);
                EXPECT_EQ(e0, d0);
                EXPECT_EQ(e1, d1);
                EXPECT_EQ(l2, left);
                EXPECT_EQ(r2, right);
            }
}

// Moving pan and volume in one pass give the samples of panVarying, the
// volume pass and the mix, for every layout; the rows run past both ends
// of their clamps. A row left out holds still (a row of zeros).
TEST(Kernels, OnePassMovingMixMatchesPanVolumeAndMix) {
    const int n = 203, offset = 3;
    std::vector<float> left(n), right(n), panRow(n), volumeRow(n), zero(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        left[std::size_t(i)] = std::sin(0.07f * float(i)) * 0.9f;
        right[std::size_t(i)] = std::cos(0.031f * float(i)) * 0.6f;
        panRow[std::size_t(i)] = 1.4f * std::sin(0.05f * float(i));
        volumeRow[std::size_t(i)] = 0.7f * std::cos(0.043f * float(i));
    }
    struct Case {
        int sc, dc;
        float pan, volume;
        bool panMoves, volumeMoves;
    } cases[] = {
        {1, 1, 0.3f, 0.5f, true, true},    {1, 2, 0.0f, 0.8f, true, true},   {1, 2, -0.45f, 0.2f, true, true},
        {2, 1, 0.7f, 0.6f, true, true},    {2, 2, 0.2f, 0.9f, true, true},   {2, 2, -0.9f, 0.1f, true, true},
        {1, 2, -0.45f, 0.7f, false, true}, {2, 1, 0.35f, 0.4f, false, true}, {2, 2, 0.6f, 0.3f, false, true},
        {1, 1, 0.3f, 0.5f, false, true},   {1, 2, 0.15f, 0.7f, true, false}, {2, 1, -0.2f, 0.4f, true, false},
        {2, 2, 0.25f, 0.66f, true, false}, {2, 2, -0.3f, 0.8f, false, false}};
    for (const float g : {0.61f, 1.0f})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.sc << " to " << c.dc << " pan " << c.pan << " moving "
                                            << c.panMoves << c.volumeMoves << " gain " << g);
            const std::vector<float>& pr = c.panMoves ? panRow : zero;
            const std::vector<float>& vr = c.volumeMoves ? volumeRow : zero;
            std::vector<float> d0(n + offset, 0.125f), d1(n + offset, -0.25f), e0 = d0, e1 = d1;
            std::vector<float> l = left, r = right;
            float* buf[2] = {l.data(), r.data()};
            panVarying(buf, c.sc, c.dc, n, c.pan, pr.data());
            for (int ch = 0; ch < c.dc; ++ch)
                for (int i = 0; i < n; ++i) buf[ch][i] *= clamp01(c.volume + vr[std::size_t(i)]);
            float* expected[2] = {d0.data(), d1.data()};
            mixConstant(expected, c.dc, buf, c.dc, offset, n, g);
            std::vector<float> l2 = left, r2 = right;
            float* buf2[2] = {l2.data(), r2.data()};
            float* got[2] = {e0.data(), e1.data()};
            panMixVarying(got, c.dc, buf2, c.sc, offset, n, c.pan, c.panMoves ? panRow.data() : nullptr,
                          c.volumeMoves ? c.volume : clamp01(c.volume),
                          c.volumeMoves ? volumeRow.data() : nullptr, g);
            EXPECT_EQ(e0, d0);
            EXPECT_EQ(e1, d1);
            EXPECT_EQ(l2, left);
            EXPECT_EQ(r2, right);
        }
}

// A ratio that holds over the call lets positions come from a start and a
// count instead of one addition after another. That must give the very
// positions of the additions: across binades (where the rounding step
// changes), at an increment half way between two steps of the position's
// grid (where the steps alternate), from position 0, for stretches of any
// length between loop wraps, for voices that end inside the call and for
// calls of a few samples. The silent kernel keeps the same time.
TEST(Kernels, SteadyRatioRunsKeepTheOneByOneSteps) {
    const std::uint32_t frames = 1u << 17;
    Guarded left(frames), right(frames);
    for (std::uint32_t i = 0; i < frames; ++i) right.data[64 + i] = 0.25f - 0.75f * left.s()[i];
    struct Case {
        const char* what;
        int mode;
        double position, base;
        float ratio;
        int samples;
        double loopStart = 500, loopEnd = 620, end = 100000;
    } cases[] = {
        {"crosses 1024", None, 1020.3, 1.0717, 1.0f, 203},
        {"a run's last step reaches 1024", None, 1002.6715, 1.0717, 1.0f, 64},
        {"tie, odd grid position", None, 900 + 0x1p-43, 1 + 0x1p-44, 1.0f, 64},
        {"tie, even grid position", None, 900, 1 + 0x1p-44, 1.0f, 64},
        {"tie after a binade", None, 1023.5 + 0x1p-43, 1 + 0x1p-43, 1.0f, 61},
        {"from 0", None, 0, 1.0717, 1.0f, 250},
        {"far in", None, 70000.3, 44100.0 / 48000.0, 1.41421354f, 255},
        {"just below 2048", None, 2047.999, 0.5, 1.0f, 37},
        {"fast", None, 5000.125, 1.97, 4.0f, 256},
        {"slow", None, 3000.7, 0.01, 1.0f, 129},
        {"forward loop wraps", Forward, 101.7, 1.37, 1.0f, 256, 100, 137},
        {"a forward loop the call does not reach", Forward, 260.3, 1.37, 1.0f, 64, 100, 600},
        {"a forward loop reached at the call's last step", Forward, 313.1, 1.37, 1.0f, 64, 300, 400},
        {"a slice the call does not reach", PinnedSlice, 140.1, 1.5, 1.0f, 64, 100, 300},
        {"bidirectional", Bidirectional, 101.7, 1.37, 1.0f, 256, 100, 163},
        {"slice ends", Slice, 120.1, 1.5, 1.0f, 256, 100, 300},
        {"end inside", None, 2900.5, 1.0717, 1.0f, 256, 0, 0, 3100},
        {"a call of three", None, 1020.3, 1.0717, 1.0f, 3},
        {"a call of one", None, 3000.7, 0.5, 1.0f, 1},
        {"a call of eleven across a loop end", Forward, 610.2, 1.37, 1.0f, 11},
    };
    for (const Case& c : cases)
        for (int channels = 1; channels <= 2; ++channels) {
            SCOPED_TRACE(testing::Message() << c.what << ", channels " << channels);
            Source src;
            src.channel[0] = left.s();
            src.channel[1] = right.s();
            src.channels = channels;
            src.length = frames;
            Range r;
            r.mode = c.mode;
            r.start = 0;
            r.end = c.end;
            r.loopStart = c.loopStart;
            r.loopEnd = c.loopEnd;
            r.baseIncrement = c.base;
            const int n = c.samples;
            const std::size_t count = std::size_t(n);
            std::vector<float> amp(count), ratio(count, c.ratio), zero(count, 0.0f);
            for (int i = 0; i < n; ++i) amp[std::size_t(i)] = 0.5f + 0.4f * std::sin(float(i) * 0.05f);
            const float fixed0 = 0;
            const Rows perSample{amp.data(), ratio.data(), zero.data(), zero.data(), zero.data(), false};
            const Rows scanned{amp.data(), ratio.data(), &fixed0, &fixed0, &fixed0, true};
            const Rows told{amp.data(), ratio.data(), &fixed0, &fixed0, &fixed0, true, true};
            struct Result {
                std::vector<float> a, b;
                State st;
                int produced;
                bool ended;
            };
            auto render = [&](const Rows& rows, auto interp, bool silent) {
                Result x{std::vector<float>(count), std::vector<float>(count), {c.position, 0}, 0, false};
                float* out[2] = {x.a.data(), x.b.data()};
                x.produced = play(x.st, src, rows, r, out, n, x.ended, interp, silent);
                return x;
            };
            auto check = [&](auto interp) {
                const Result want = render(perSample, interp, false);
                for (const Rows* rows : {&scanned, &told}) {
                    const Result got = render(*rows, interp, false);
                    EXPECT_EQ(got.produced, want.produced);
                    EXPECT_EQ(got.ended, want.ended);
                    EXPECT_EQ(got.st.position, want.st.position);
                    EXPECT_EQ(got.st.direction, want.st.direction);
                    EXPECT_EQ(got.a, want.a);
                    if (channels == 2) {
                        EXPECT_EQ(got.b, want.b);
                    }
                }
                const Result quiet = render(told, interp, true);
                EXPECT_EQ(quiet.produced, want.produced);
                EXPECT_EQ(quiet.st.position, want.st.position);
            };
            check(Hermite{});
            check(Draft{});
        }
}

#if ZV_PLAYBACK_WIDE
// The eight-lane run gives, lane by lane, the single form's samples at the
// run's positions pos + j * d (d a step of the position's grid, the run in
// one binade): for mono and stereo, steps that give each lane its own taps,
// steps below one sample and a run far into the wave. A step of 1 and one
// just past it with a fraction near 1 put a group's last position 7 and 8
// samples past its first; the last cases end at the wave's end. Counts
// that are no multiple of eight end on a part of a group: nothing past it
// is written.
TEST(Kernels, WideHermiteRunMatchesTheSingleForm) {
    if (!wideLanes) GTEST_SKIP() << "no 256-bit lanes here";
    Guarded left(100000), right(100000);
    for (std::uint32_t i = 0; i < right.length; ++i) right.data[64 + i] = 0.25f - 0.75f * left.s()[i];
    struct Case {
        double position, step;
        int count;
    } cases[] = {{1024.3, 1.7, 64},  {1.0, 0.0117, 64},     {3.25, 0.01, 40}, {1030.5 + 0x1p-40, 1.0717, 256},
                 {70000.3, 3.96875, 96}, {513.9, 0.5, 8},
                 {3000.999, 1.0, 64},    {3000.999, 1.001, 64}, {99991.9, 0.96875, 8},
                 {513.9, 0.5, 4},        {1024.3, 1.7, 12},     {70000.3, 3.96875, 45},
                 {3000.999, 1.001, 23},  {99995.9, 0.96875, 4}, {513.9, 0.5, 1},
                 {3000.999, 1.0, 7},     {1024.3, 1.7, 2},      {99997.1, 0.5, 3}};
    for (const Case& c : cases)
        for (bool stereo : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.position << " step " << c.step << (stereo ? " stereo" : ""));
            const double d = (c.position + c.step) - c.position;
            ASSERT_LT(std::ilogb(c.position + d * c.count), std::ilogb(c.position) + 1);
            const std::size_t count = std::size_t(c.count);
            constexpr float untouched = -7.0f;
            std::vector<float> amp(count + 8, 1.0f), a(count + 8, untouched), b(count + 8, untouched);
            for (std::size_t j = 0; j < count; ++j) amp[j] = 0.5f + 0.4f * std::sin(float(j) * 0.05f);
            hermiteRun8(left.s(), stereo ? right.s() : nullptr, a.data(), stereo ? b.data() : nullptr, amp.data(),
                        c.count, c.position, d);
            for (std::size_t j = 0; j < count; ++j) {
                const double p = c.position + double(j) * d;
                const std::int64_t n = std::int64_t(p);
                ASSERT_EQ(a[j], Hermite{}(left.s(), n, p, d, left.length) * amp[j]) << j;
                if (stereo) {
                    ASSERT_EQ(b[j], Hermite{}(right.s(), n, p, d, right.length) * amp[j]) << j;
                }
            }
            for (std::size_t j = count; j < count + 8; ++j) {
                ASSERT_EQ(a[j], untouched) << j;
                ASSERT_EQ(b[j], untouched) << j;
            }
        }
}

// Moving ratios: the eight-lane kernel sums each group's steps among
// themselves, so its positions may leave the additions one by one by a few
// units in their last place, never by a step. Against the steps one by one:
// the end position within a bound far below the smallest step, each sample
// within what a last-place move of its position does to it. Steps below
// one (the taps from one window) and above, a group that spans its window
// exactly, ratios of very different sizes side by side, from 0, across a
// binade, far into the wave, a held stop and a single group.
TEST(Kernels, WideChainedHermiteKeepsToTheOneByOneSteps) {
    if (!wideLanes) GTEST_SKIP() << "no 256-bit lanes here";
    const std::uint32_t frames = 1u << 21;
    Guarded left(frames), right(frames);
    for (std::uint32_t i = 0; i < frames; ++i) right.data[64 + i] = 0.25f - 0.75f * left.s()[i];
    struct Case {
        const char* what;
        double position, base;
        float (*ratio)(int);
        int count = 256;
    } cases[] = {
        {"vibrato", 3000.7, 0.9, [](int i) { return 1.0f + 0.01f * std::sin(float(i) * 0.05f); }},
        {"a bend past one", 5000.125, 1.2, [](int i) { return 1.0f + float(i) / 256.0f; }},
        {"eight steps over just under eight samples", 700.01, 1.0, [](int i) { return 0.99f + 0.0001f * float(i % 5); }},
        {"sizes far apart", 4000.3, 1.3, [](int i) { return i % 3 ? 0.001f : 3.0f; }},
        {"from 0", 0.0, 0.5, [](int i) { return 1.0f + 0.3f * std::sin(float(i) * 0.11f); }},
        {"across a binade", 1020.3, 0.7, [](int i) { return 1.0f + 0.2f * std::sin(float(i) * 0.07f); }},
        {"far in", 1500000.6, 2.5, [](int i) { return 1.0f + 0.4f * std::sin(float(i) * 0.03f); }},
        {"a stop", 2000.5, 1.0, [](int) { return 0.0f; }},
        {"one group", 900.9, 0.8, [](int i) { return 1.0f + 0.1f * float(i); }, 8},
    };
    for (const Case& c : cases)
        for (bool stereo : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (stereo ? " stereo" : ""));
            const std::size_t count = std::size_t(c.count);
            std::vector<float> amp(count), ratio(count), a(count), b(count), wantA(count), wantB(count);
            double stepMax = 0, pos = c.position;
            for (std::size_t j = 0; j < count; ++j) {
                amp[j] = 0.5f + 0.4f * std::sin(float(j) * 0.05f);
                ratio[j] = c.ratio(int(j));
                const double inc = double(ratio[j]) * c.base;
                stepMax = std::max(stepMax, inc);
                const std::int64_t n = std::int64_t(pos);
                wantA[j] = Hermite{}(left.s(), n, pos, inc, frames) * amp[j];
                wantB[j] = Hermite{}(right.s(), n, pos, inc, frames) * amp[j];
                pos += inc;
            }
            const double got = hermiteChained8(left.s(), stereo ? right.s() : nullptr, a.data(),
                                               stereo ? b.data() : nullptr, amp.data(), ratio.data(), c.count,
                                               c.position, c.base, 0, stepMax);
            EXPECT_NEAR(got, pos, 1e-14 * double(count) * std::max(pos, 1.0));
            for (std::size_t j = 0; j < count; ++j) {
                ASSERT_NEAR(a[j], wantA[j], 1e-6f) << j;
                if (stereo) {
                    ASSERT_NEAR(b[j], wantB[j], 1e-6f) << j;
                }
            }
        }
}
#endif

// Forward loops of a few steps, down to one sample: the fast paths chain the
// positions through the wraps. Each sample and the end position against the
// steps one by one with the wrap as fmod takes it: loops shorter than the
// call, steps longer than the loop, a step landing on the loop end at the
// call's last step, a start past the loop, loops far into the wave, moving
// ratios, calls shorter than a lane group, the loop modes that wrap forward,
// a step half way between two of the position's grid (the sums alternate)
// and a loop across a binade, where the grid step changes at 1024 and back
// at each wrap.
TEST(Kernels, ShortLoopsWrapAsTheOneByOneSteps) {
    const std::uint32_t frames = 1u << 21;
    Guarded left(frames), right(frames);
    for (std::uint32_t i = 0; i < frames; ++i) right.data[64 + i] = 0.25f - 0.75f * left.s()[i];
    struct Case {
        const char* what;
        double loopStart, loopEnd, position, base;
        int samples = 256;
        bool moving = false;
        int mode = Forward;
        float direction = 0, startRow = 0, endRow = 0;
    } cases[] = {
        {"one sample, slow", 100, 101, 100.2, 0.37},
        {"one sample, a step of one", 100, 101, 100.5, 1.0},
        {"one sample, steps past it", 100, 101, 100.5, 2.5},
        {"a step of twice the loop: the overshoot is one loop", 100, 101, 100.0, 2.0},
        {"two samples", 100, 102, 100.0, 1.7},
        {"two samples, moving", 100, 102, 101.3, 0.9, 256, true},
        {"shorter than the call", 100, 137, 101.7, 1.37},
        {"just under the short bound", 100, 180, 120.1, 1.26},
        {"just over the short bound", 100, 180, 120.1, 1.24},
        {"wraps onto the start at the last step", 200, 216, 200.0, 1.0},
        {"ends at the wave's last frame", frames - 40.0, frames - 1.0, frames - 30.5, 1.3},
        {"starts past the loop", 100, 120, 300.75, 1.1},
        {"far in", 1000000, 1000003, 1000001.5, 0.9173},
        {"far in, moving", 1048570, 1048580, 1048575.1, 1.0717, 256, true},
        {"fractional bounds", 100, 103, 101.0, 0.7, 256, false, Forward, 0, 0.25f, -0.5f},
        {"fewer than eight", 100, 102, 100.0, 1.3, 7},
        {"thirteen, moving", 100, 104, 103.9, 1.3, 13, true},
        {"bidirectional held forward", 100, 105, 101.0, 1.1, 256, false, Bidirectional, 1},
        {"backward held forward", 100, 105, 101.0, 0.8, 256, true, Backward, 1},
        {"a tie step", 900, 1000, 900 + 0x1p-43, 1 + 0x1p-44},
        {"across a binade", 1000, 1050, 1000.3, 1.0717},
    };
    for (const Case& c : cases)
        for (int channels = 1; channels <= 2; ++channels) {
            SCOPED_TRACE(testing::Message() << c.what << ", channels " << channels);
            Source src;
            src.channel[0] = left.s();
            src.channel[1] = right.s();
            src.channels = channels;
            src.length = frames;
            Range r;
            r.mode = c.mode;
            r.start = 0;
            r.end = frames;
            r.loopStart = c.loopStart;
            r.loopEnd = c.loopEnd;
            r.baseIncrement = c.base;
            const int n = c.samples;
            const std::size_t count = std::size_t(n);
            std::vector<float> amp(count), ratio(count, 1.0f), lsRow(count, c.startRow),
                leRow(count, c.endRow), dirRow(count, c.direction);
            for (int i = 0; i < n; ++i) {
                amp[std::size_t(i)] = 0.5f + 0.4f * std::sin(float(i) * 0.05f);
                if (c.moving) ratio[std::size_t(i)] = 1.0f + 0.3f * std::sin(float(i) * 0.11f);
            }
            const double ls = c.loopStart + double(c.startRow), le = c.loopEnd + double(c.endRow);
            auto check = [&](auto interp) {
                std::vector<float> wantA(count), wantB(count);
                double pos = c.position;
                for (std::size_t i = 0; i < count; ++i) {
                    const double inc = double(ratio[i]) * c.base;
                    const std::int64_t k = std::int64_t(pos);
                    wantA[i] = interp(left.s(), k, pos, inc, frames) * amp[i];
                    wantB[i] = interp(right.s(), k, pos, inc, frames) * amp[i];
                    pos += inc;
                    if (pos >= le) pos = ls + std::fmod(pos - le, le - ls);
                }
                const Rows perSample{amp.data(),   ratio.data(),  lsRow.data(),
                                     leRow.data(), dirRow.data(), false};
                const Rows fixed{amp.data(),    ratio.data(), lsRow.data(), leRow.data(),
                                 dirRow.data(), true,         !c.moving};
                for (const Rows* rows : {&perSample, &fixed}) {
                    std::vector<float> a(count), b(count);
                    float* out[2] = {a.data(), b.data()};
                    State st{c.position, 0};
                    bool ended = true;
                    EXPECT_EQ(play(st, src, *rows, r, out, n, ended, interp), n);
                    EXPECT_FALSE(ended);
                    EXPECT_EQ(st.position, pos) << (rows == &fixed ? "fixed" : "per sample");
                    EXPECT_EQ(a, wantA) << (rows == &fixed ? "fixed" : "per sample");
                    if (channels == 2) {
                        EXPECT_EQ(b, wantB) << (rows == &fixed ? "fixed" : "per sample");
                    }
                }
            };
            check(Hermite{});
            check(Draft{});
        }
}
