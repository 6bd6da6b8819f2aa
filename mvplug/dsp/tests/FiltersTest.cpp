#include "mvplug/dsp/Filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/ParamText.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

using namespace MvPlug::Filters;
using MvPlug::Modulation::Context;

namespace {

Context contextAt(double rate) {
    Context c;
    c.secondsPerSample = 1.0 / rate;
    c.rateRatio = 44100.0 / rate;
    return c;
}

FilterSettings settings(int type, int slope, float freq, float res, float drive = 0) {
    FilterSettings s;
    s.type = static_cast<std::int8_t>(type);
    s.slope = static_cast<std::int8_t>(slope);
    s.freq = freq;
    s.res = res;
    s.drive = drive;
    return s;
}

// Runs silence until the smoothed values reach their targets (the
// coefficients then stop changing), leaving the history clear.
void settle(FilterStage& st, const Context& ctx) {
    float zero[1] = {0};
    float* ch[1] = {zero};
    for (int i = 0; i < 20000; ++i) {
        zero[0] = 0;
        st.filterFrame(ctx, ch, 0, 1, 0, 0, 0);
    }
    for (auto& c : st.history)
        for (auto& h : c) h = {};
}

std::vector<float> render(FilterStage& st, const Context& ctx, std::vector<float> in) {
    float* ch[1] = {in.data()};
    std::vector<float> zeros(in.size(), 0.0f);
    st.process(ctx, ch, static_cast<int>(in.size()), 1, zeros.data(), zeros.data(), zeros.data());
    return in;
}

std::vector<float> noise(std::size_t n, std::uint32_t seed) {
    std::vector<float> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    return v;
}

// Plans n frames of a cutoff row under held resonance and drive (step 8)
// and filters io by the plan in one lane; false where the stage takes none.
bool planAndRun(FilterStage& st, const Context& ctx, int n, const float* row, float resonance, float* io,
                SteppedPlan& plan) {
    if (!st.plan(ctx, n, row, 0, nullptr, resonance, nullptr, 0.0f, 8, plan)) return false;
    const FilterStage::Lane lane{io, st.history[0], &plan};
    FilterStage::runLanes(&lane, 1);
    return true;
}

void writeFloats(const std::filesystem::path& p, const std::vector<float>& v) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
}

}  // namespace

TEST(FilterStage, SetupCommitAndCurve) {
    FilterStage st;
    EXPECT_EQ(st.cutoffSmoothing.a, 0.9900000095367432);
    EXPECT_EQ(st.cutoffSmoothing.b, 0.009999990463256836);
    EXPECT_EQ(st.resonanceSmoothing.state, 0.0);
    struct {
        float freq, fraction;
    } cuts[] = {{1, 0.9070295f}, {0.5f, 0.2267574f}, {-0.5f, -0.2267574f}, {0, 0}};
    for (auto& c : cuts) {
        st.setup(settings(1, 1, c.freq, 0.3f, 0.2f));
        EXPECT_FLOAT_EQ(st.cutoff, c.fraction) << c.freq;
    }
    EXPECT_EQ(st.resonance, 0.3f);
    EXPECT_EQ(st.drive, 0.2f);
    EXPECT_EQ(st.type, 1);
    st.pendingCutoff = 0.1f;
    st.pendingDrive = -0.2f;
    st.commit();
    EXPECT_FLOAT_EQ(st.cutoff, 0.1f);
    EXPECT_FLOAT_EQ(st.drive, 0.0f);
    EXPECT_EQ(st.pendingCutoff, 0.0f);
    EXPECT_EQ(st.pendingDrive, 0.0f);

    // Set-up drops pending modulation and the last values, but keeps the memory.
    st.history[0][0].y1 = 0.25f;
    st.lastCutoff = 0.4f;
    st.pendingResonance = 0.5f;
    st.setup(settings(2, 0, 0.5f, 0.1f));
    EXPECT_EQ(st.history[0][0].y1, 0.25f);
    EXPECT_EQ(st.lastCutoff, 0.0f);
    EXPECT_EQ(st.pendingResonance, 0.0f);

    EXPECT_FLOAT_EQ(FilterStage::resonanceCurve(0), 1.4142135f);
    EXPECT_FLOAT_EQ(FilterStage::resonanceCurve(1), 1.0f / 3.0f);
}

TEST(FilterStage, OffOrEmptyPassesUntouched) {
    const Context ctx = contextAt(44100);
    for (int type : {0, 3}) {
        FilterStage st;
        st.setup(settings(type, 1, 0.2f, 0.5f));
        std::vector<float> in = noise(64, 7), buf = in;
        float* ch[1] = {buf.data()};
        std::vector<float> mods(64, 0.3f);
        st.process(ctx, ch, type == 0 ? 64 : 0, 1, mods.data(), mods.data(), mods.data());
        EXPECT_EQ(buf, in) << type;
        EXPECT_EQ(st.lastCutoff, 0.0f) << "kernel ran for type " << type;
    }
}

TEST(FilterStage, KernelEdgeCases) {
    const Context ctx = contextAt(44100);
    const std::vector<float> in = noise(3000, 3);
    struct Case {
        const char* what;
        int type, slope;
        float res;
        float gain;  // the settled output is gain * input
    } cases[] = {{"band pass at resonance 0 passes", 3, 1, 0, 1},
                 {"notch at resonance 0 silences", 4, 1, 0, 0},
                 {"all-pass at resonance 0 inverts", 8, 1, 0, -1}};
    for (auto& c : cases) {
        FilterStage st;
        st.setup(settings(c.type, c.slope, 0.4f, c.res));
        auto out = render(st, ctx, in);
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], c.gain * in[i]) << c.what << " at " << i;
    }

    // Drive shaper on the low-pass family: g = (2 - |x|) d + (1 - d), x -> g x g.
    for (float d : {0.0f, 1.0f, 0.5f}) {
        FilterStage st;
        st.setup(settings(3, 1, 0.4f, 0, d));  // band pass at resonance 0: b0 = 1
        float x[1] = {0.5f};
        float* ch[1] = {x};
        st.filterFrame(ctx, ch, 0, 1, 0, 0, 0);
        const float g = (2 - 0.5f) * d + (1 - d);
        EXPECT_FLOAT_EQ(x[0], g * 0.5f * g) << d;
    }
    {
        FilterStage st;
        st.setup(settings(3, 1, 0.4f, 0, 1));
        float x[1] = {0.5f};
        float* ch[1] = {x};
        st.filterFrame(ctx, ch, 0, 1, 0, 0, 0);
        EXPECT_FLOAT_EQ(x[0], 1.125f);
    }

    // Quarter of the sample rate, resonance 0: unit gain at zero frequency.
    {
        FilterStage st;
        st.setup(settings(1, 1, std::sqrt(0.5f * 22050.0f / 20000.0f), 0));
        settle(st, ctx);
        EXPECT_NEAR(st.lastCutoff * 3.142857f, 3.142857f / 2, 1e-6);
        EXPECT_NEAR(st.b0 + st.b1 + st.b2, 1 + st.a1 + st.a2, 1e-6);
        std::vector<float> dc(4000, 0.75f);
        auto out = render(st, ctx, dc);
        EXPECT_NEAR(out.back(), 0.75f, 1e-5);
    }

    // One-pole low pass: y = (1 - p) x + p y1.
    {
        FilterStage st;
        st.setup(settings(1, 2, 0.3f, 0));
        settle(st, ctx);
        const float p = std::exp(st.lastCutoff * -3.142857f);
        EXPECT_FLOAT_EQ(st.b0, 1 - p);
        EXPECT_FLOAT_EQ(st.a1, -p);
        float y1 = 0;
        auto out = render(st, ctx, in);
        for (std::size_t i = 0; i < 100; ++i) {
            y1 = (1 - p) * in[i] + p * y1;
            ASSERT_NEAR(out[i], y1, 1e-6) << i;
        }
    }
}

TEST(FilterStage, SmoothingAndChangeTest) {
    const Context ctx = contextAt(44100);
    FilterStage st;
    st.setup(settings(1, 1, 0.6f, 0.2f));
    float x[1] = {0};
    float* ch[1] = {x};
    // From state 0 the smoothed cutoff climbs 1 % of the remaining distance per frame.
    double expect = 0;
    for (int i = 0; i < 5; ++i) {
        st.filterFrame(ctx, ch, 0, 1, 0, 0, 0);
        expect = double(st.cutoff) * st.cutoffSmoothing.b + st.cutoffSmoothing.a * expect;
        EXPECT_EQ(st.lastCutoff, static_cast<float>(expect)) << i;
    }
    settle(st, ctx);
    EXPECT_EQ(st.lastCutoff, st.cutoff);
    // Settled: the coefficients are not recomputed, so tampering with them sticks.
    st.b0 = 0.5f;
    st.filterFrame(ctx, ch, 0, 1, 0, 0, 0);
    EXPECT_EQ(st.b0, 0.5f);
    // A drive change alone does not count for the low-pass family ...
    st.drive = 0.3f;
    st.filterFrame(ctx, ch, 0, 1, 0, 0, 0);
    EXPECT_EQ(st.b0, 0.5f);
    // ... but a per-frame modulation of the cutoff does.
    st.filterFrame(ctx, ch, 0, 1, 0.01f, 0, 0);
    EXPECT_NE(st.b0, 0.5f);

    // For the shelves a drive change is a change.
    FilterStage sh;
    sh.setup(settings(5, 1, 0.3f, 0.5f, 0.5f));
    settle(sh, ctx);
    sh.b0 = 0.5f;
    sh.filterFrame(ctx, ch, 0, 1, 0, 0, 0.1f);
    EXPECT_NE(sh.b0, 0.5f);
}

TEST(FilterStage, NoAllocationPerFrameOrBlock) {
    const Context ctx = contextAt(48000);
    FilterStage st;
    st.setup(settings(7, 0, 0.3f, 0.5f, 0.4f));
    std::vector<float> l = noise(512, 1), r = noise(512, 2), mod(512, 0.001f);
    float* ch[2] = {l.data(), r.data()};
    MvTest::AllocGuard guard;
    for (int block = 0; block < 8; ++block) st.process(ctx, ch, 512, 2, mod.data(), mod.data(), mod.data());
}

// The block loop keeps its state in registers; it must give the frame
// loop's results bit for bit, for every kind, slope and channel count, with
// moving and with still modulation, across block boundaries.
TEST(FilterStage, BlockEqualsFrameByFrame) {
    const Context ctx = contextAt(48000);
    for (int type = 1; type <= 8; ++type)
        for (int slope = 0; slope < 3; ++slope)
            for (int channels = 1; channels <= 2; ++channels)
                for (int moving = 0; moving < 2; ++moving) {
                    SCOPED_TRACE(testing::Message() << "type " << type << " slope " << slope << " channels "
                                                    << channels << " moving " << moving);
                    FilterStage a, b;
                    a.setup(settings(type, slope, 0.4f, 0.6f, 0.3f));
                    b = a;
                    const int n = 6000;  // long enough for the smoothing to reach still targets
                    std::vector<float> l = noise(n, 3), r = noise(n, 4), cm(n), rm(n), dm(n);
                    for (int i = 0; i < n; ++i) {
                        cm[std::size_t(i)] = moving ? 0.2f * std::sin(float(i) * 0.01f) : 0.05f;
                        rm[std::size_t(i)] = moving ? 0.3f * std::cos(float(i) * 0.02f) : -0.1f;
                        dm[std::size_t(i)] = moving ? 0.1f * std::sin(float(i) * 0.03f) : 0.2f;
                    }
                    std::vector<float> l2 = l, r2 = r;
                    float* fa[2] = {l.data(), r.data()};
                    for (int i = 0; i < n; ++i)
                        a.filterFrame(ctx, fa, i, channels, cm[std::size_t(i)], rm[std::size_t(i)],
                                      dm[std::size_t(i)]);
                    for (int start = 0; start < n; start += 256) {
                        const int len = std::min(256, n - start);
                        float* fb[2] = {l2.data() + start, r2.data() + start};
                        if (moving)
                            b.process(ctx, fb, len, channels, cm.data() + start, rm.data() + start,
                                      dm.data() + start);
                        else
                            b.process(ctx, fb, len, channels, cm[0], rm[0], dm[0]);
                    }
                    ASSERT_EQ(0, std::memcmp(l.data(), l2.data(), sizeof(float) * std::size_t(n)));
                    ASSERT_EQ(0, std::memcmp(r.data(), r2.data(), sizeof(float) * std::size_t(n)));
                    EXPECT_EQ(0, std::memcmp(&a.history, &b.history, sizeof a.history));
                    EXPECT_EQ(a.b0, b.b0);
                    EXPECT_EQ(a.a2, b.a2);
                }
}

// The control-rate form (coefficients every 8 frames, as the voices take
// them, interpolated) against the exact per-frame form: a fast sweep of
// every kind down to 20 Hz, at a middle and at a ringing resonance, stays
// within -60 dB of it (RMS of the difference against RMS of the signal), and
// with still targets that the smoothing has reached both are the same bit
// for bit.
TEST(FilterStage, SteppedCoefficientsFollowTheExactForm) {
    const Context ctx = contextAt(48000);
    for (const float resonance : {0.5f, 0.98f})
        for (int type = 1; type <= 8; ++type)
            for (int slope = 0; slope < 3; ++slope)
                for (int channels = 1; channels <= 2; ++channels) {
                    SCOPED_TRACE(testing::Message() << "type " << type << " slope " << slope << " channels "
                                                    << channels << " resonance " << resonance);
                    FilterStage a, b;
                    a.setup(settings(type, slope, 0.3f, resonance, 0.2f));
                    b = a;
                    const int n = 48000;
                    std::vector<float> l = noise(n, 5), r = noise(n, 6), cm(n), rm(n), dm(n);
                    for (int i = 0; i < n; ++i) {
                        // one sweep a second over most of the range, resonance and drive moving too
                        cm[std::size_t(i)] = 0.5f * std::sin(float(i) * 1.3e-4f) + 0.3f;
                        rm[std::size_t(i)] = 0.1f * std::cos(float(i) * 2e-4f);
                        dm[std::size_t(i)] = 0.1f * std::sin(float(i) * 3e-4f);
                    }
                    std::vector<float> l2 = l, r2 = r;
                    for (int start = 0; start < n; start += 256) {
                        const int len = std::min(256, n - start);
                        float* fa[2] = {l.data() + start, r.data() + start};
                        float* fb[2] = {l2.data() + start, r2.data() + start};
                        a.process(ctx, fa, len, channels, cm.data() + start, rm.data() + start,
                                  dm.data() + start);
                        b.process(ctx, fb, len, channels, cm.data() + start, rm.data() + start,
                                  dm.data() + start, 8);
                    }
                    for (int c = 0; c < channels; ++c) {
                        const std::vector<float>& x = c ? r : l;
                        const std::vector<float>& y = c ? r2 : l2;
                        double sig = 0, diff = 0;
                        for (int i = 0; i < n; ++i) {
                            sig += double(x[std::size_t(i)]) * x[std::size_t(i)];
                            diff += std::pow(double(x[std::size_t(i)]) - y[std::size_t(i)], 2);
                        }
                        EXPECT_LT(10 * std::log10(diff / sig), -60.0) << "channel " << c;
                    }
                    // Still targets: once both have settled they filter alike.
                    std::vector<float> s1 = noise(4096, 7), s2 = s1;
                    for (int k = 0; k < 40; ++k) {
                        std::vector<float> z1(256, 0.0f), z2(256, 0.0f);
                        float* f1[2] = {z1.data(), z1.data()};
                        float* f2[2] = {z2.data(), z2.data()};
                        a.process(ctx, f1, 256, 1, 0.1f, 0.0f, 0.0f);
                        b.process(ctx, f2, 256, 1, 0.1f, 0.0f, 0.0f, 4);
                    }
                    a.history[0][0] = b.history[0][0] = {};
                    a.history[0][1] = b.history[0][1] = {};
                    float* g1[1] = {s1.data()};
                    float* g2[1] = {s2.data()};
                    a.process(ctx, g1, 4096, 1, 0.1f, 0.0f, 0.0f);
                    b.process(ctx, g2, 4096, 1, 0.1f, 0.0f, 0.0f, 4);
                    EXPECT_EQ(a.b0, b.b0);
                    EXPECT_EQ(0, std::memcmp(s1.data(), s2.data(), sizeof(float) * s1.size()));
                    // The same targets given as rows, over both channels, in stretches of 8.
                    for (auto& h : a.history) h[0] = h[1] = {};
                    for (auto& h : b.history) h[0] = h[1] = {};
                    std::vector<float> t1 = noise(4096, 8), u1 = noise(4096, 9), t2 = t1, u2 = u1;
                    std::vector<float> held(4096, 0.1f), zero(4096, 0.0f);
                    float* h1[2] = {t1.data(), u1.data()};
                    float* h2[2] = {t2.data(), u2.data()};
                    a.process(ctx, h1, 4096, 2, held.data(), zero.data(), zero.data());
                    b.process(ctx, h2, 4096, 2, held.data(), zero.data(), zero.data(), 8);
                    EXPECT_EQ(t1, t2);
                    EXPECT_EQ(u1, u2);
                }
}

// Below 220 Hz the stepped form filters every frame as the exact form does:
// every kind and slope, one and two channels, rows or held values, steps
// shorter and longer than a stretch, calls of many stretches, and a call
// that rises out of that range filters alike up to the stretch it leaves
// it in.
TEST(FilterStage, SteppedBelowTheFloorIsTheExactForm) {
    const Context ctx = contextAt(48000);
    struct Mods {
        int kind;  // 0: three rows, 1: a cutoff row, 2: values
        int step, call;
    } forms[] = {{0, 8, 256}, {1, 8, 256}, {2, 8, 256}, {1, 8, 300}, {0, 100, 300}, {1, 3, 70}};
    for (int type = 1; type <= 8; ++type)
        for (int slope = 0; slope < 3; ++slope)
            for (int channels = 1; channels <= 2; ++channels)
                for (const Mods& f : forms) {
                    SCOPED_TRACE(testing::Message()
                                 << "type " << type << " slope " << slope << " channels " << channels
                                 << " mods " << f.kind << " step " << f.step << " call " << f.call);
                    FilterStage exact, stepped;
                    // 0.05 is 50 Hz: a sweep of +-0.004 stays under the floor.
                    exact.setup(settings(type, slope, 0.05f, 0.6f, 0.2f));
                    stepped = exact;
                    const int n = 3000;
                    std::vector<float> l = noise(n, 21), r = noise(n, 22), cm(n), rm(n), dm(n);
                    for (int i = 0; i < n; ++i) {
                        cm[std::size_t(i)] = f.kind == 2 ? 0.002f : 0.004f * std::sin(float(i) * 3e-3f);
                        rm[std::size_t(i)] = f.kind == 0 ? 0.2f * std::cos(float(i) * 2e-3f) : 0.1f;
                        dm[std::size_t(i)] = f.kind == 0 ? 0.1f * std::sin(float(i) * 4e-3f) : 0.1f;
                    }
                    std::vector<float> l2 = l, r2 = r;
                    for (int start = 0; start < n; start += f.call) {
                        const int len = std::min(f.call, n - start);
                        float* fa[2] = {l.data() + start, r.data() + start};
                        float* fb[2] = {l2.data() + start, r2.data() + start};
                        const float* c = cm.data() + start;
                        if (f.kind == 0) {
                            exact.process(ctx, fa, len, channels, c, rm.data() + start, dm.data() + start);
                            stepped.process(ctx, fb, len, channels, c, rm.data() + start, dm.data() + start,
                                            f.step);
                        } else if (f.kind == 1) {
                            exact.process(ctx, fa, len, channels, c, 0.1f, 0.1f);
                            stepped.process(ctx, fb, len, channels, c, 0.1f, 0.1f, f.step);
                        } else {
                            exact.process(ctx, fa, len, channels, 0.002f, 0.1f, 0.1f);
                            stepped.process(ctx, fb, len, channels, 0.002f, 0.1f, 0.1f, f.step);
                        }
                    }
                    ASSERT_EQ(0, std::memcmp(l.data(), l2.data(), sizeof(float) * std::size_t(n)));
                    ASSERT_EQ(0, std::memcmp(r.data(), r2.data(), sizeof(float) * std::size_t(n)));
                    EXPECT_EQ(0, std::memcmp(&exact.history, &stepped.history, sizeof exact.history));
                    EXPECT_EQ(exact.cutoffSmoothing.state, stepped.cutoffSmoothing.state);
                    EXPECT_EQ(exact.resonanceSmoothing.state, stepped.resonanceSmoothing.state);
                    EXPECT_EQ(exact.lastCutoff, stepped.lastCutoff);
                    const float ce[5] = {exact.b0, exact.b1, exact.b2, exact.a1, exact.a2};
                    const float cs[5] = {stepped.b0, stepped.b1, stepped.b2, stepped.a1, stepped.a2};
                    EXPECT_EQ(0, std::memcmp(ce, cs, sizeof ce));

                    // A call that rises out of the range: alike up to the
                    // stretch that leaves it.
                    std::vector<float> rise(256), x = noise(256, 23), y = x;
                    for (int i = 0; i < 256; ++i) rise[std::size_t(i)] = i < 100 ? 0.002f : 0.3f;
                    float* fx[2] = {x.data(), x.data()};
                    float* fy[2] = {y.data(), y.data()};
                    exact.process(ctx, fx, 256, 1, rise.data(), 0.1f, 0.1f);
                    stepped.process(ctx, fy, 256, 1, rise.data(), 0.1f, 0.1f, f.step);
                    const int alike = 100 / f.step * f.step;
                    EXPECT_EQ(0, std::memcmp(x.data(), y.data(), sizeof(float) * std::size_t(alike)));
                }
}

// A cutoff row with resonance and drive given once filters as the three rows
// do, frame for frame, before and after the resonance's smoothing settles.
TEST(FilterStage, StillResonanceAndDriveMatchTheirRows) {
    const Context ctx = contextAt(48000);
    for (int type = 1; type <= 8; ++type)
        for (int slope = 0; slope < 3; ++slope)
            for (int channels = 1; channels <= 2; ++channels)
                for (int step : {1, 8}) {
                    SCOPED_TRACE(testing::Message() << "type " << type << " slope " << slope << " channels "
                                                    << channels << " step " << step);
                    FilterStage a, b;
                    a.setup(settings(type, slope, 0.3f, 0.5f, 0.2f));
                    b = a;
                    const int n = 20000;
                    std::vector<float> l = noise(n, 11), r = noise(n, 12), cm(n), rm(n, 0.05f), dm(n, 0.1f);
                    for (int i = 0; i < n; ++i) cm[std::size_t(i)] = 0.4f * std::sin(float(i) * 3e-4f);
                    std::vector<float> l2 = l, r2 = r;
                    for (int start = 0; start < n; start += 256) {
                        const int len = std::min(256, n - start);
                        float* fa[2] = {l.data() + start, r.data() + start};
                        float* fb[2] = {l2.data() + start, r2.data() + start};
                        a.process(ctx, fa, len, channels, cm.data() + start, rm.data() + start,
                                  dm.data() + start, step);
                        b.process(ctx, fb, len, channels, cm.data() + start, 0.05f, 0.1f, step);
                    }
                    EXPECT_EQ(l, l2);
                    EXPECT_EQ(r, r2);
                    EXPECT_EQ(a.resonanceSmoothing.state, b.resonanceSmoothing.state);
                    EXPECT_EQ(a.b0, b.b0);
                }
}

// Every kind against scipy: the settled coefficients against the formulas in
// double precision, the rendering against lfilter of the stage's own
// coefficients, the impulse response against freqz, and noise against
// lfilter of coefficients made with the exact sine and cosine.
TEST(FilterStage, MatchesScipy) {
    struct Case {
        int type, slope;
        float freq, res, drive;
        double rate;
    } cases[] = {
        {1, 0, 0.3f, 0.0f, 0, 44100},     {1, 1, 0.5f, 0.7f, 0, 44100},     {1, 1, 0.8f, 1.0f, 0, 48000},
        {1, 2, 0.4f, 0.0f, 0, 44100},     {2, 0, 0.3f, 0.5f, 0, 44100},     {2, 1, 0.6f, 0.2f, 0, 96000},
        {2, 2, 0.4f, 0.0f, 0, 44100},     {3, 1, 0.4f, 0.3f, 0, 44100},     {3, 0, 0.5f, 1.0f, 0, 48000},
        {4, 1, 0.4f, 0.5f, 0, 44100},     {4, 0, 0.2f, 0.9f, 0, 44100},     {5, 1, 0.3f, 0.5f, 0.5f, 44100},
        {5, 0, 0.5f, 1.0f, -0.5f, 48000}, {6, 1, 0.5f, 0.5f, 0.5f, 44100},  {6, 1, 0.3f, 0.2f, -0.8f, 44100},
        {7, 1, 0.4f, 0.5f, 0.3f, 44100},  {7, 0, 0.6f, 0.8f, -0.2f, 96000}, {8, 1, 0.4f, 0.5f, 0, 44100},
        {8, 0, 0.7f, 0.3f, 0, 48000},     {1, 1, 0.95f, 0.5f, 0, 44100},    {8, 1, 0.93f, 0.6f, 0, 44100},
        {7, 1, 0.9f, 0.4f, 0.5f, 44100},
    };
    MvTest::TempDir dir;
    std::ostringstream list;
    int idx = 0;
    for (auto& c : cases) {
        const Context ctx = contextAt(c.rate);
        FilterStage st;
        st.setup(settings(c.type, c.slope, c.freq, c.res, c.drive));
        settle(st, ctx);
        const std::vector<float> in = noise(4096, 11 + idx);
        std::vector<float> impulse(4096, 0.0f);
        impulse[0] = 1;
        const auto ir = render(st, ctx, impulse);
        for (auto& ch : st.history)
            for (auto& h : ch) h = {};
        const auto out = render(st, ctx, in);
        writeFloats(dir / (std::to_string(idx) + ".in"), in);
        writeFloats(dir / (std::to_string(idx) + ".out"), out);
        writeFloats(dir / (std::to_string(idx) + ".ir"), ir);
        char line[512];
        std::snprintf(line, sizeof line, "%d %d %d %.9g %.9g %.9g %.17g %.9g %.9g %.9g %.9g %.9g\n", idx,
                      c.type, c.slope, st.lastCutoff, st.lastResonance, st.lastDrive, ctx.rateRatio, st.b0,
                      st.b1, st.b2, st.a1, st.a2);
        list << line;
        ++idx;
    }
    MvTest::writeFile(dir / "cases.txt", list.str());

    const std::string script = R"PY(
import sys, numpy as np
from scipy import signal
d = sys.argv[1]
f32 = np.float32
PI = float(f32(3.142857)); SQ2 = float(np.sqrt(f32(2))); THIRD = float(f32(1/np.sqrt(f32(3)))**2)
def fsin(x):
    t = x*x; return x*(((((t*-2.39e-8+2.7526e-6)*t-0.000198409)*t+0.008333332)*t-0.16666667)*t+1)
def fcos(x):
    t = x*x; return ((((t*-2.605e-7+2.47609e-5)*t-0.0013888397)*t+0.04166664)*t-0.5)*t+1
def coefs(typ, slope, c, r, dr, rr, sin, cos):
    w = rr*(c*PI); s = sin(w); k = cos(w); T = float(f32(0.70711356)) if slope == 0 else 1.0
    q = lambda v: SQ2 - np.sqrt(v)*(SQ2 - THIRD)
    if typ in (1, 2) and slope == 2:
        if typ == 1: p = np.exp(c*-PI); return [1-p, 0, 0], [1, -p, 0]
        p = np.exp((1-c)*-PI); return [p-1, 0, 0], [1, p, 0]
    if typ in (1, 2):
        al = s*(q(T*r)*0.5); be = (1-al)*0.5/(al+1); ga = (be+0.5)*k
        a0 = ((be+0.5) - ga)*0.25 if typ == 1 else ((be+0.5) + ga)*0.25
        return [2*a0, (4 if typ == 1 else -4)*a0, 2*a0], [1, -2*ga, 2*be]
    if typ in (3, 4):
        al = s/(r*2*T); g = 1/(al+1)
        if typ == 3: return [g*al, 0, -al*g], [1, k*-2*g, (1-al)*g]
        return [g, k*-2*g, g], [1, k*-2*g, (1-al)*g]
    if typ in (5, 6):
        A = 10**(dr*0.3); S = min(max(r, 1e-4), 1)
        B = (s*0.5)*np.sqrt((1/S-1)*(1/A+A)+2)*(np.sqrt(A)*2)
        if typ == 5:
            a0 = (A-1)*k + (A+1) + B
            return [((A+1)-(A-1)*k+B)*A/a0, ((A-1)-(A+1)*k)*(A*2)/a0, ((A+1)-(A-1)*k-B)*A/a0], \
                   [1, ((A+1)*k+(A-1))*-2/a0, ((A-1)*k+(A+1)-B)/a0]
        a0 = (A+1) - (A-1)*k + B
        return [((A+1)+(A-1)*k+B)*A/a0, ((A+1)*k+(A-1))*(A*-2)/a0, ((A+1)+(A-1)*k-B)*A/a0], \
               [1, ((A-1)-(A+1)*k)*2/a0, ((A+1)-(A-1)*k-B)/a0]
    if typ == 7:
        A = 10**dr; al = s/(r*2*T); g = 1/(al/A+1)
        return [(al*A+1)*g, k*-2*g, (1-al*A)*g], [1, k*-2*g, (1-al/A)*g]
    al = s/(r*2); g = 1/(al+1)
    return [(1-al)*g, k*-2*g, g*(al+1)], [1, k*-2*g, (1-al)*g]
def run(b, a, x, slope):
    y = signal.lfilter(b, a, x)
    return signal.lfilter(b, a, y) if slope == 0 else y
for line in open(d + '/cases.txt'):
    v = line.split(); i, typ, slope = int(v[0]), int(v[1]), int(v[2])
    c, r, dr, rr = map(float, v[3:7]); mine = np.array(list(map(float, v[7:12])))
    x = np.fromfile('%s/%d.in' % (d, i), dtype=np.float32).astype(float)
    y = np.fromfile('%s/%d.out' % (d, i), dtype=np.float32).astype(float)
    ir = np.fromfile('%s/%d.ir' % (d, i), dtype=np.float32).astype(float)
    bf, af = coefs(typ, slope, c, r, dr, rr, fsin, fcos)
    fast = np.array(bf + af[1:])
    coef_err = np.max(np.abs(mine - fast)) / max(1.0, np.max(np.abs(fast)))
    mb, ma = list(mine[:3]), [1.0] + list(mine[3:])
    scale = max(np.max(np.abs(y)), 1e-9)
    struct_err = np.max(np.abs(run(mb, ma, x, slope) - y)) / scale
    w, h = signal.freqz(mb, ma, worN=512, whole=False)
    h = h**2 if slope == 0 else h
    H = np.fft.rfft(ir)[:2048:4]
    resp_err = np.max(np.abs(np.abs(H) - np.abs(h))) / max(np.max(np.abs(h)), 1e-9)
    be, ae = coefs(typ, slope, c, r, dr, rr, np.sin, np.cos)
    exact_err = np.max(np.abs(run(be, ae, x, slope) - y)) / scale
    trig_err = abs(fsin(rr*c*PI) - np.sin(rr*c*PI)) + abs(fcos(rr*c*PI) - np.cos(rr*c*PI))
    print(i, coef_err, struct_err, resp_err, exact_err, trig_err)
)PY";
    auto r = MvTest::python(script, {dir.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    int n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        std::istringstream ls(line);
        int i;
        double coefErr, structErr, respErr, exactErr, trigErr;
        ls >> i >> coefErr >> structErr >> respErr >> exactErr >> trigErr;
        const auto& c = cases[i];
        SCOPED_TRACE(testing::Message() << "type " << c.type << " slope " << c.slope << " freq " << c.freq
                                        << " res " << c.res << " rate " << c.rate);
        EXPECT_LT(coefErr, 1e-6);    // single precision against double
        EXPECT_LT(structErr, 2e-5);  // the difference equation itself
        EXPECT_LT(respErr, 5e-5);    // 4096 taps of a decaying response
        // The fast sine and cosine are the only approximation left; their
        // error grows with the angle (outside the range they were fitted for).
        EXPECT_LT(exactErr, 2e-5 + 20 * trigErr);
    }
    EXPECT_EQ(n, static_cast<int>(std::size(cases)));
}

// Planned calls filtered up to eight channels to a vector give what each
// stage's own stepped call gives, bit for bit: samples, history, coefficients
// and the smoothing, for every biquad kind and slope, mono and stereo stages
// side by side, modulation held, a cutoff row, or every row (with drive).
TEST(FilterStage, LanesFilterAsEachStageAlone) {
    const Context ctx = contextAt(48000);
    const int types[] = {LowPass, HighPass, BandPass, Notch, Peak, AllPass};
    const int n = 200;  // not a whole number of stretches
    std::vector<float> cm(n), rm(n), dm(n);
    for (int i = 0; i < n; ++i) {
        // Above the bottom of the range, where plans decline.
        cm[std::size_t(i)] = 0.3f * std::sin(float(i) * 0.03f) + 0.32f;
        rm[std::size_t(i)] = 0.2f * std::cos(float(i) * 0.02f);
        dm[std::size_t(i)] = 0.3f * std::sin(float(i) * 0.05f);
    }
    for (int slope = 0; slope < 3; ++slope)
        for (int form = 0; form < 3; ++form)
            for (int mix = 0; mix < 4; ++mix) {
                SCOPED_TRACE(testing::Message() << "slope " << slope << " form " << form << " mix " << mix);
                // mix 0: eight mono stages, 1: four stereo, 2: stereo, mono,
                // mono, 3: seven lanes of stereo and mono stages.
                constexpr int S = 8;
                const int channelsOf[4][S] = {{1, 1, 1, 1, 1, 1, 1, 1},
                                              {2, 2, 2, 2, 0, 0, 0, 0},
                                              {2, 1, 1, 0, 0, 0, 0, 0},
                                              {2, 1, 2, 1, 1, 0, 0, 0}};
                FilterStage lanes[S], alone[S];
                std::vector<float> io[S][2], ref[S][2];
                for (int v = 0; v < S; ++v) {
                    const int type = types[(v + form + slope) % 6];
                    lanes[v].setup(settings(type, slope, 0.2f + 0.05f * float(v), 0.3f + 0.08f * float(v),
                                            form == 2 ? 0.2f : 0.0f));
                    // Past the first frame after set-up, which plans decline.
                    std::vector<float> warm = noise(64, 40 + std::uint32_t(v));
                    float* w[2] = {warm.data(), warm.data()};
                    lanes[v].process(ctx, w, 64, 1, 0.0f, 0.0f, 0.0f, 8);
                    alone[v] = lanes[v];
                    for (int c = 0; c < 2; ++c) {
                        io[v][c] = noise(n, 10 * std::uint32_t(v) + std::uint32_t(c));
                        ref[v][c] = io[v][c];
                    }
                }
                // Mono stages also mix the forms of their modulation.
                auto formOf = [&](int v) { return mix == 0 ? (form + v) % 3 : form; };
                auto rowsOf = [&](int v, int k) -> const float* {
                    const int f = formOf(v);
                    return k == 0   ? (f ? cm.data() : nullptr)
                           : f == 2 ? (k == 1 ? rm.data() : dm.data())
                                    : nullptr;
                };
                SteppedPlan plans[S];
                FilterStage::Lane l[S];
                int count = 0;
                // Planned together (their smoothing side by side), or one by one.
                FilterStage* planned[S];
                FilterStage::PlanJob jobs[S];
                int together = 0;
                for (int v = 0; v < S; ++v) {
                    const int channels = channelsOf[mix][v];
                    if (!channels) continue;
                    if (mix != 2) {
                        ASSERT_TRUE(lanes[v].plannable(
                            n, 8, rowsOf(v, 0) ? *std::min_element(cm.begin(), cm.end()) : 0.1f));
                        planned[together] = &lanes[v];
                        jobs[together++] = {rowsOf(v, 0), 0.1f, rowsOf(v, 1), 0.05f,
                                            rowsOf(v, 2), 0.0f, &plans[v]};
                    } else {
                        ASSERT_TRUE(lanes[v].plan(ctx, n, rowsOf(v, 0), 0.1f, rowsOf(v, 1), 0.05f,
                                                  rowsOf(v, 2), 0.0f, 8, plans[v]));
                    }
                }
                if (together) FilterStage::planLanes(ctx, planned, jobs, together, n, 8);
                // The four-lane form on copies of the frames and histories.
                std::vector<float> fourIo[S][2];
                FilterStage::History fourHist[S][2][2];
                FilterStage::Lane four[S];
                for (int v = 0; v < S; ++v) {
                    const int channels = channelsOf[mix][v];
                    if (!channels) continue;
                    for (int c = 0; c < channels; ++c) {
                        fourIo[v][c] = io[v][c];
                        std::memcpy(fourHist[v][c], lanes[v].history[c], sizeof fourHist[v][c]);
                        four[count] = {fourIo[v][c].data(), fourHist[v][c], &plans[v]};
                        l[count++] = {io[v][c].data(), lanes[v].history[c], &plans[v]};
                    }
                    float* r[2] = {ref[v][0].data(), ref[v][1].data()};
                    if (formOf(v) == 0)
                        alone[v].process(ctx, r, n, channels, 0.1f, 0.05f, 0.0f, 8);
                    else if (formOf(v) == 1)
                        alone[v].process(ctx, r, n, channels, cm.data(), 0.05f, 0.0f, 8);
                    else
                        alone[v].process(ctx, r, n, channels, cm.data(), rm.data(), dm.data(), 8);
                }
                FilterStage::runLanes(l, count);
                FilterStage::runLanesDefault(four, count);
                for (int v = 0; v < S; ++v) {
                    const int channels = channelsOf[mix][v];
                    for (int c = 0; c < channels; ++c) {
                        EXPECT_EQ(io[v][c], ref[v][c]) << "stage " << v << " channel " << c;
                        EXPECT_EQ(fourIo[v][c], ref[v][c]) << "four lanes: stage " << v << " channel " << c;
                        EXPECT_EQ(0, std::memcmp(fourHist[v][c], alone[v].history[c], sizeof fourHist[v][c]))
                            << "four lanes: stage " << v << " channel " << c;
                    }
                    EXPECT_EQ(0, std::memcmp(lanes[v].history, alone[v].history, sizeof lanes[v].history));
                    EXPECT_EQ(lanes[v].b0, alone[v].b0);
                    EXPECT_EQ(lanes[v].a2, alone[v].a2);
                    EXPECT_EQ(lanes[v].lastCutoff, alone[v].lastCutoff);
                    EXPECT_EQ(lanes[v].cutoffSmoothing.state, alone[v].cutoffSmoothing.state);
                }
            }
    // The forms a plan declines, leaving the stage as it was.
    SteppedPlan p;
    for (int type : {int(Off), int(LowShelf), int(HighShelf)}) {
        FilterStage s;
        s.setup(settings(type, 0, 0.3f, 0.5f));
        s.lastCutoff = 0.1f;
        EXPECT_FALSE(s.plan(ctx, 64, nullptr, 0.1f, nullptr, 0, nullptr, 0, 8, p)) << type;
    }
    FilterStage fresh;
    fresh.setup(settings(LowPass, 0, 0.3f, 0.5f));
    EXPECT_FALSE(fresh.plan(ctx, 64, nullptr, 0.1f, nullptr, 0, nullptr, 0, 8, p))
        << "first frame after set-up";
    fresh.lastCutoff = 0.1f;
    EXPECT_FALSE(fresh.plan(ctx, 64, nullptr, 0.1f, nullptr, 0, nullptr, 0, 1, p)) << "exact form";
    EXPECT_FALSE(fresh.plan(ctx, SteppedPlan::MaxFrames + 1, nullptr, 0.1f, nullptr, 0, nullptr, 0, 8, p))
        << "more than a plan holds";
    // A cutoff near the bottom of its range, held, reached by a row, or
    // where the smoothing still is.
    std::vector<float> falling(64);
    for (int k = 0; k < 64; ++k) falling[std::size_t(k)] = -0.0016f * float(k);
    const float bottom = 0.005f - fresh.cutoff;
    EXPECT_FALSE(fresh.plan(ctx, 64, nullptr, bottom, nullptr, 0, nullptr, 0, 8, p)) << "held low";
    EXPECT_FALSE(fresh.plan(ctx, 64, falling.data(), 0, nullptr, 0, nullptr, 0, 8, p)) << "row falling low";
    fresh.lastCutoff = 0.005f;
    EXPECT_FALSE(fresh.plan(ctx, 64, nullptr, 0.1f, nullptr, 0, nullptr, 0, 8, p)) << "smoothing low";
    EXPECT_EQ(fresh.cutoffSmoothing.state, 0.0);
}

// runLanes against a plain filter of each lane by its plan alone, on plans
// made by hand: runs of stretches that every lane holds starting anywhere
// among the groups of four and eight stretches the rows are turned in,
// stretches that only some lanes hold, partial last stretches, every count
// of lanes, one and two sections, b2 as b0 or not.
TEST(FilterStage, LanesFollowHandMadePlansOfAnyHoldPattern) {
    struct Case {
        int frames, step;
        const char* allHold;  // per stretch: 'h' every lane holds, 's' some, '.' none
    } cases[] = {
        {256, 4, ".....hh.hhhhhhhhhhhh.s..s...hhhh.............hhhhh...ss.......hh"},
        {250, 8, "hhhhh...hhhhhhhhhhhhhs.hh......h"},
        {200, 8, "....hhhhs...h.....hh.hhhh"},
        {61, 8, "h.hhhhhh"},
    };
    std::uint32_t seed = 7;
    auto uniform = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (static_cast<float>(seed >> 8) / 16777216.0f);
    };
    for (const Case& t : cases)
        for (int sections = 1; sections <= 2; ++sections)
            for (bool even : {true, false})
                for (int count = 1; count <= 8; ++count)
                    for (bool wide : {true, false}) {
                        SCOPED_TRACE(testing::Message()
                                     << "frames " << t.frames << " step " << t.step << " sections "
                                     << sections << " even " << even << " lanes " << count
                                     << (wide ? "" : " four-lane form"));
                        const int stretches = (t.frames + t.step - 1) / t.step;
                        ASSERT_EQ(int(std::strlen(t.allHold)), stretches);
                        SteppedPlan plans[8];
                        FilterStage::History hist[8][2], want[8][2];
                        std::vector<float> io[8], ref[8];
                        FilterStage::Lane lanes[8];
                        for (int l = 0; l < count; ++l) {
                            SteppedPlan& p = plans[l];
                            p.frames = t.frames;
                            p.step = t.step;
                            p.sections = sections;
                            p.evenEnds = even;
                            // A stable low-pass of its own that drifts; a held
                            // stretch starts where the one before it ends.
                            float b[5] = {uniform(0.05f, 0.15f), uniform(0.15f, 0.3f), 0,
                                          uniform(-1.1f, -0.9f), uniform(0.25f, 0.35f)};
                            b[2] = even ? b[0] : uniform(0.05f, 0.15f);
                            for (int j = 0; j < stretches; ++j) {
                                const char kind = t.allHold[j];
                                p.hold[j] = kind == 'h' || (kind == 's' && l % 2 == 0);
                                float d[5];
                                for (int c = 0; c < 5; ++c) d[c] = p.hold[j] ? 0.0f : uniform(-1e-4f, 1e-4f);
                                if (even) d[2] = d[0];
                                if (!p.hold[j] && uniform(0, 1) < 0.3f)  // a jump at the stretch's start
                                    for (float& c : b) c *= uniform(0.97f, 1.03f);
                                if (even) b[2] = b[0];
                                const int length = std::min(t.step, t.frames - j * t.step);
                                for (int c = 0; c < 5; ++c) {
                                    p.start[c][j] = b[c];
                                    p.delta[c][j] = d[c];
                                    for (int k = 0; k < length; ++k) b[c] += d[c];
                                }
                            }
                            for (int j = stretches; j % 4 != 0; ++j)
                                for (int c = 0; c < 5; ++c) p.start[c][j] = p.delta[c][j] = 0;
                            io[l] = noise(std::size_t(t.frames), 90 + std::uint32_t(l));
                            ref[l] = io[l];
                            for (int s = 0; s < 2; ++s)
                                hist[l][s] = want[l][s] = {uniform(-0.5f, 0.5f), uniform(-0.5f, 0.5f),
                                                           uniform(-0.5f, 0.5f), uniform(-0.5f, 0.5f)};
                            lanes[l] = {io[l].data(), hist[l], &p};
                            // The lane alone: its coefficients from the stretch's
                            // start, one step before every frame where it moves.
                            float c[5] = {};
                            for (int k = 0; k < t.frames; ++k) {
                                const int j = k / t.step;
                                if (k % t.step == 0)
                                    for (int i = 0; i < 5; ++i) c[i] = p.start[i][j];
                                if (!p.hold[j])
                                    for (int i = 0; i < 5; ++i) c[i] += p.delta[i][j];
                                float x = ref[l][std::size_t(k)];
                                for (int s = 0; s < sections; ++s) {
                                    FilterStage::History& h = want[l][s];
                                    const float y = (((h.x2 * c[2] + h.x1 * c[1]) - h.y2 * c[4]) + c[0] * x) -
                                                    h.y1 * c[3];
                                    h = {x, h.x1, y, h.y1};
                                    x = y;
                                }
                                ref[l][std::size_t(k)] = x;
                            }
                        }
                        if (wide)
                            FilterStage::runLanes(lanes, count);
                        else
                            FilterStage::runLanesDefault(lanes, count);
                        for (int l = 0; l < count; ++l) {
                            EXPECT_EQ(io[l], ref[l]) << "lane " << l;
                            EXPECT_EQ(0,
                                      std::memcmp(hist[l], want[l], sizeof(FilterStage::History) * sections))
                                << "lane " << l;
                        }
                    }
}

// The planning for 256-bit vectors (planLanes where the processor has them)
// and the default form give the same plans and leave the stages alike:
// held values, slow rows (long spans), fast rows, all three rows, partial
// stretches, stretches other than the pieces' length, calls in a row.
TEST(FilterStage, BothFormsOfThePlanningAgree) {
    const Context ctx = contextAt(48000);
    struct Case {
        int type, slope, frames, step;
        int form;  // 0 values, 1 a slow cutoff row, 2 a fast one, 3 all rows
    } cases[] = {{LowPass, 1, 256, 8, 1}, {HighPass, 0, 256, 8, 1}, {LowPass, 0, 200, 8, 2},
                 {HighPass, 1, 61, 8, 0}, {LowPass, 1, 256, 4, 1},  {BandPass, 2, 256, 8, 3},
                 {Peak, 0, 100, 8, 2},    {LowPass, 2, 256, 16, 3}, {Notch, 1, 256, 8, 1}};
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "type " << t.type << " slope " << t.slope << " frames " << t.frames
                                        << " step " << t.step << " form " << t.form);
        constexpr int S = 5, calls = 6;
        FilterStage wide[S], plain[S];
        for (int v = 0; v < S; ++v) {
            wide[v].setup(settings(t.type, t.slope, 0.4f + 0.08f * float(v), 0.2f + 0.15f * float(v)));
            std::vector<float> warm(64, 0.0f);
            float* w[1] = {warm.data()};
            wide[v].process(ctx, w, 64, 1, 0.0f, 0.0f, 0.0f, 8);
            plain[v] = wide[v];
        }
        const int n = t.frames * calls;
        std::vector<float> cm(std::size_t(n) * S), rm(cm.size()), dm(cm.size());
        for (int v = 0; v < S; ++v)
            for (int i = 0; i < n; ++i) {
                const std::size_t at = std::size_t(v * n + i);
                cm[at] = t.form == 1 ? -3e-6f * float(i) * float(v + 1)
                                     : 0.2f * std::sin(float(i) * 0.01f * float(v + 1));
                rm[at] = 0.1f * std::cos(float(i) * 0.02f);
                dm[at] = 0.2f * std::sin(float(i) * 0.03f);
            }
        for (int call = 0; call < calls; ++call) {
            SteppedPlan a[S], b[S];
            FilterStage::PlanJob ja[S], jb[S];
            FilterStage *sa[S], *sb[S];
            for (int v = 0; v < S; ++v) {
                const std::size_t at = std::size_t(v * n + call * t.frames);
                const float* c = t.form ? cm.data() + at : nullptr;
                const float* r = t.form == 3 ? rm.data() + at : nullptr;
                const float* d = t.form == 3 ? dm.data() + at : nullptr;
                ja[v] = {c, 0.05f, r, 0.1f, d, 0.0f, &a[v]};
                jb[v] = {c, 0.05f, r, 0.1f, d, 0.0f, &b[v]};
                sa[v] = &wide[v];
                sb[v] = &plain[v];
            }
            FilterStage::planLanes(ctx, sa, ja, S, t.frames, t.step);
            FilterStage::planLanesDefault(ctx, sb, jb, S, t.frames, t.step);
            const int rows = ((t.frames + t.step - 1) / t.step + 3) & ~3;
            for (int v = 0; v < S; ++v) {
                for (int c = 0; c < 5; ++c) {
                    EXPECT_EQ(0, std::memcmp(a[v].start[c], b[v].start[c], sizeof(float) * std::size_t(rows)))
                        << "call " << call << " stage " << v << " coefficient " << c;
                    EXPECT_EQ(0, std::memcmp(a[v].delta[c], b[v].delta[c], sizeof(float) * std::size_t(rows)))
                        << "call " << call << " stage " << v << " coefficient " << c;
                }
                EXPECT_EQ(0, std::memcmp(a[v].hold, b[v].hold, std::size_t(rows - 3)));
                EXPECT_EQ(a[v].evenEnds, b[v].evenEnds);
                EXPECT_EQ(wide[v].cutoffSmoothing.state, plain[v].cutoffSmoothing.state);
                EXPECT_EQ(wide[v].resonanceSmoothing.state, plain[v].resonanceSmoothing.state);
                EXPECT_EQ(wide[v].b0, plain[v].b0);
                EXPECT_EQ(wide[v].a1, plain[v].a1);
                EXPECT_EQ(wide[v].lastCutoff, plain[v].lastCutoff);
            }
        }
    }
}

// Stages whose held values the smoothing has reached, planned beside stages
// that still move and into plans that held another call's rows, filter as
// each stage's stepped call alone does, bit for bit; so does a settled stage
// whose held value has just changed. Lengths with and without a partial
// stretch.
TEST(FilterStage, SettledStagesPlanAsTheyFilterAlone) {
    const Context ctx = contextAt(48000);
    struct Case {
        int type, slope, channels, frames;
        float drive;
    } cases[] = {{LowPass, 0, 1, 256, 0.0f}, {HighPass, 1, 2, 200, 0.3f}, {Peak, 1, 1, 256, 0.2f},
                 {BandPass, 2, 2, 61, 0.0f}, {AllPass, 0, 1, 100, 0.1f},  {LowPass, 1, 1, 80, 0.0f},
                 {HighPass, 0, 1, 120, 0.0f}};
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "type " << t.type << " slope " << t.slope << " channels "
                                        << t.channels << " frames " << t.frames);
        // Stage 0 settled on 0.1, stage 1 settled but given 0.12 now, stage 2
        // with a moving row.
        FilterStage lanes[3], alone[3];
        for (int v = 0; v < 3; ++v) {
            lanes[v].setup(settings(t.type, t.slope, 0.4f + 0.1f * float(v), 0.5f, t.drive));
            std::vector<float> warm(256, 0.0f);
            float* w[2] = {warm.data(), warm.data()};
            for (int k = 0; k < (v < 2 ? 40 : 1); ++k) lanes[v].process(ctx, w, 256, 1, 0.1f, 0.05f, 0.0f, 8);
            for (auto& h : lanes[v].history) h[0] = h[1] = {};
            alone[v] = lanes[v];
        }
        const float c0 = MvPlug::clamp(lanes[0].cutoff + 0.1f, 0.0009070295f, 0.90702945f);
        ASSERT_EQ(lanes[0].lastCutoff, c0) << "the smoothing has reached its target";
        const int n = t.frames;
        std::vector<float> row(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) row[std::size_t(i)] = 0.1f + 0.2f * std::sin(float(i) * 0.02f);
        const float values[3] = {0.1f, 0.12f, 0.0f};
        SteppedPlan plans[3];
        for (SteppedPlan& p : plans) {
            std::fill_n(&p.start[0][0], 5 * SteppedPlan::MaxStretches, std::nanf(""));
            std::fill_n(&p.delta[0][0], 5 * SteppedPlan::MaxStretches, std::nanf(""));
            std::fill_n(p.hold, SteppedPlan::MaxStretches, false);
        }
        FilterStage* stages[3] = {&lanes[0], &lanes[1], &lanes[2]};
        FilterStage::PlanJob jobs[3];
        for (int v = 0; v < 3; ++v)
            jobs[v] = {v == 2 ? row.data() : nullptr, values[v], nullptr, 0.05f, nullptr, 0.0f, &plans[v]};
        // Stereo stages take two lanes: two and one side by side.
        const int together = t.channels == 2 ? 2 : 3;
        FilterStage::planLanes(ctx, stages, jobs, together, n, 8);
        if (together == 2) FilterStage::planLanes(ctx, stages + 2, jobs + 2, 1, n, 8);
        // The settled plan: the coefficients in use held over every stretch,
        // the rows' padding to four stretches zero.
        const int stretches = (n + 7) / 8;
        const float held[5] = {lanes[0].b0, lanes[0].b1, lanes[0].b2, lanes[0].a1, lanes[0].a2};
        for (int j = 0; j < ((stretches + 3) & ~3); ++j) {
            for (int c = 0; c < 5; ++c) {
                EXPECT_EQ(plans[0].start[c][j], j < stretches ? held[c] : 0.0f)
                    << "stretch " << j << " c " << c;
                EXPECT_EQ(plans[0].delta[c][j], 0.0f) << "stretch " << j << " c " << c;
            }
            if (j < stretches) {
                EXPECT_TRUE(plans[0].hold[j]) << "stretch " << j;
            }
        }
        std::vector<float> io[3][2], ref[3][2];
        for (int v = 0; v < 3; ++v)
            for (int c = 0; c < 2; ++c)
                io[v][c] = ref[v][c] = noise(std::size_t(n), 60 + 2 * std::uint32_t(v) + std::uint32_t(c));
        for (int first = 0; first < 3; first += together) {
            FilterStage::Lane l[4];
            int count = 0;
            for (int v = first; v < std::min(3, first + together); ++v)
                for (int c = 0; c < t.channels; ++c)
                    l[count++] = {io[v][c].data(), lanes[v].history[c], &plans[v]};
            FilterStage::runLanes(l, count);
        }
        for (int v = 0; v < 3; ++v) {
            float* r[2] = {ref[v][0].data(), ref[v][1].data()};
            if (v == 2)
                alone[v].process(ctx, r, n, t.channels, row.data(), 0.05f, 0.0f, 8);
            else
                alone[v].process(ctx, r, n, t.channels, values[v], 0.05f, 0.0f, 8);
            for (int c = 0; c < t.channels; ++c)
                EXPECT_EQ(io[v][c], ref[v][c]) << "stage " << v << " channel " << c;
            EXPECT_EQ(0, std::memcmp(lanes[v].history, alone[v].history, sizeof lanes[v].history)) << v;
            EXPECT_EQ(lanes[v].b0, alone[v].b0) << v;
            EXPECT_EQ(lanes[v].a1, alone[v].a1) << v;
            EXPECT_EQ(lanes[v].lastCutoff, alone[v].lastCutoff) << v;
            EXPECT_EQ(lanes[v].cutoffSmoothing.state, alone[v].cutoffSmoothing.state) << v;
        }
    }
}

// A low- or high-pass whose coefficients still are those of a band-pass
// (b2 not b0) filters planned, beside stages whose b2 is their b0, as it
// does alone: held there (settled), moving away (another value), under a
// row; eight lanes to a vector and fewer.
TEST(FilterStage, CoefficientsOfAnotherKindPlanAsTheyFilterAlone) {
    const Context ctx = contextAt(48000);
    const int n = 120;
    std::vector<float> row(n);
    for (int i = 0; i < n; ++i) row[std::size_t(i)] = 0.1f + 0.1f * std::sin(float(i) * 0.05f);
    for (int type : {int(LowPass), int(HighPass)})
        for (int form = 0; form < 3; ++form)
            for (int count : {8, 3}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " form " << form << " lanes " << count);
                FilterStage lanes[8], alone[8];
                for (int v = 0; v < count; ++v) {
                    // The odd stages were band-passes until now.
                    lanes[v].setup(settings(v % 2 ? BandPass : type, 0, 0.4f + 0.02f * float(v), 0.5f));
                    std::vector<float> warm(256, 0.0f);
                    float* w[1] = {warm.data()};
                    for (int k = 0; k < 40; ++k) lanes[v].process(ctx, w, 256, 1, 0.1f, 0.0f, 0.0f, 8);
                    // The kind alone changes: the coefficients and the smoothing stay.
                    lanes[v].type = static_cast<std::int8_t>(type);
                    alone[v] = lanes[v];
                }
                ASSERT_NE(lanes[1].b0, lanes[1].b2);
                SteppedPlan plans[8];
                FilterStage* stages[8];
                FilterStage::PlanJob jobs[8];
                const float value = form == 1 ? 0.15f : 0.1f;
                const float* cutoffRow = form == 2 ? row.data() : nullptr;
                FilterStage::Lane l[8];
                std::vector<float> io[8], ref[8];
                for (int v = 0; v < count; ++v) {
                    ASSERT_TRUE(lanes[v].plannable(n, 8, 0.1f));
                    stages[v] = &lanes[v];
                    jobs[v] = {cutoffRow, value, nullptr, 0.0f, nullptr, 0.0f, &plans[v]};
                    io[v] = ref[v] = noise(n, 90 + std::uint32_t(v));
                    l[v] = {io[v].data(), lanes[v].history[0], &plans[v]};
                }
                FilterStage::planLanes(ctx, stages, jobs, count, n, 8);
                FilterStage::runLanes(l, count);
                for (int v = 0; v < count; ++v) {
                    float* r[1] = {ref[v].data()};
                    if (cutoffRow)
                        alone[v].process(ctx, r, n, 1, cutoffRow, 0.0f, 0.0f, 8);
                    else
                        alone[v].process(ctx, r, n, 1, value, 0.0f, 0.0f, 8);
                    EXPECT_EQ(io[v], ref[v]) << "stage " << v;
                    EXPECT_EQ(0, std::memcmp(lanes[v].history, alone[v].history, sizeof lanes[v].history)) << v;
                }
            }
}

// Below the floor of the stepped form a stage takes a plan only where the
// smoothing has reached every frame's targets, held or a row that holds:
// then the plan filters as its stepped call does, bit for bit. A row that
// moves once, or another resonance, is not reached.
TEST(FilterStage, LowCutoffsReachedPlanAsTheyFilterAlone) {
    const Context ctx = contextAt(48000);
    for (int slope = 0; slope < 2; ++slope)
        for (int channels = 1; channels <= 2; ++channels) {
            SCOPED_TRACE(testing::Message() << "slope " << slope << " channels " << channels);
            FilterStage settled;
            settled.setup(settings(LowPass, slope, 0.0866f, 0.4f));  // 150 Hz
            std::vector<float> warm(256, 0.0f);
            float* w[2] = {warm.data(), warm.data()};
            for (int b = 0; b < 40; ++b) settled.process(ctx, w, 256, channels, 0.0f, 0.05f, 0.0f, 8);
            const int n = 200;
            std::vector<float> row(n, 0.0f), moving = row;
            moving[77] = 1e-4f;
            ASSERT_FALSE(settled.plannable(n, 8, 0.0f)) << "the cutoff is below the floor";
            EXPECT_TRUE(settled.reached(nullptr, 0.0f, 0.05f, 0.0f, n));
            EXPECT_TRUE(settled.reached(row.data(), 0.5f, 0.05f, 0.0f, n));
            EXPECT_FALSE(settled.reached(moving.data(), 0.0f, 0.05f, 0.0f, n));
            EXPECT_FALSE(settled.reached(nullptr, 0.0f, 0.1f, 0.0f, n));
            const float* const cutoffRows[2] = {nullptr, row.data()};
            for (const float* cutoffRow : cutoffRows) {
                FilterStage planned = settled, alone = settled;
                std::vector<float> io[2], ref[2];
                for (int c = 0; c < 2; ++c) io[c] = ref[c] = noise(n, 90 + std::uint32_t(c));
                SteppedPlan plan;
                FilterStage* stage = &planned;
                const FilterStage::PlanJob job{cutoffRow, 0.0f, nullptr, 0.05f, nullptr, 0.0f, &plan};
                FilterStage::planLanes(ctx, &stage, &job, 1, n, 8);
                FilterStage::Lane l[2];
                for (int c = 0; c < channels; ++c) l[c] = {io[c].data(), planned.history[c], &plan};
                FilterStage::runLanes(l, channels);
                float* r[2] = {ref[0].data(), ref[1].data()};
                if (cutoffRow)
                    alone.process(ctx, r, n, channels, cutoffRow, 0.05f, 0.0f, 8);
                else
                    alone.process(ctx, r, n, channels, 0.0f, 0.05f, 0.0f, 8);
                for (int c = 0; c < channels; ++c) EXPECT_EQ(io[c], ref[c]) << "channel " << c;
                EXPECT_EQ(0, std::memcmp(planned.history, alone.history, sizeof planned.history));
                EXPECT_EQ(planned.b0, alone.b0);
                EXPECT_EQ(planned.cutoffSmoothing.state, alone.cutoffSmoothing.state);
            }
        }
}

// A plan whose cutoff row holds where the smoothing has settled, then moves
// (inside a stretch, on a stretch's edge, late in the call, only within the
// clamp, or slowly enough for long spans), finds the first moving frame as
// the single-stage stepped form does: the same samples, smoothing and
// coefficients.
TEST(FilterStage, PlansFindWhereAHeldRowMoves) {
    const Context ctx = contextAt(48000);
    struct Case {
        float held, next;
        int at;
        float drift;  // per frame from at on
    } cases[] = {{0.1f, 0.2f, 1, 0},         {0.1f, 0.2f, 5, 0},      {0.1f, 0.2f, 8, 0},
                 {0.1f, 0.2f, 13, 0},        {0.1f, 0.2f, 130, 0},    {0.1f, 0.2f, 199, 0},
                 {0.1f, 0.1f, 0, 0},         {1.0f, 0.9f, 50, 0},     {1.0f, 0.5f, 77, 0},
                 {1.0f, 0.95f, 3, 0},        {0.1f, 0.1f, 20, 1e-6f}, {0.1f, 0.1f, 3, -2e-6f},
                 {0.1f, 0.10001f, 64, 1e-6f}};
    const int n = 200;
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message()
                     << "held " << t.held << " next " << t.next << " at " << t.at << " drift " << t.drift);
        FilterStage planned;
        planned.setup(settings(LowPass, 1, 0.5f, 0.3f));
        std::vector<float> held(256, t.held), row(n, t.held);
        for (int k = t.at; k < n; ++k) row[std::size_t(k)] = t.next + t.drift * float(k - t.at);
        for (int b = 0; b < 40; ++b) {
            std::vector<float> warm = noise(256, std::uint32_t(b));
            float* w[1] = {warm.data()};
            planned.process(ctx, w, 256, 1, held.data(), 0.05f, 0.0f, 8);
        }
        FilterStage alone = planned;
        std::vector<float> io = noise(n, 77), ref = io;
        SteppedPlan plan;
        ASSERT_TRUE(planAndRun(planned, ctx, n, row.data(), 0.05f, io.data(), plan));
        float* r[1] = {ref.data()};
        alone.process(ctx, r, n, 1, row.data(), 0.05f, 0.0f, 8);
        EXPECT_EQ(io, ref);
        EXPECT_EQ(planned.cutoffSmoothing.state, alone.cutoffSmoothing.state);
        EXPECT_EQ(planned.lastCutoff, alone.lastCutoff);
        EXPECT_EQ(planned.b0, alone.b0);
        EXPECT_EQ(planned.a1, alone.a1);
    }
}

// A cutoff row that jumps and then holds, over calls in a row until the
// smoothing settles on it: the stretch where it settles (anywhere in a call,
// at any place in a group of four) ends the planning's run of whole pieces
// as it ends the single-stage stepped form's, bit for bit.
TEST(FilterStage, PlansSettleWhereTheSteppedFormSettles) {
    const Context ctx = contextAt(48000);
    const int n = 256, calls = 14;
    for (int v = 0; v < 12; ++v) {
        const float from = 0.3f + 0.01f * float(v), to = from + 0.0f + 0.013f * float(v);
        SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
        FilterStage planned;
        // No resonance: its smoothing stays put from the first stretch.
        planned.setup(settings(v % 2 ? HighPass : LowPass, v % 3 == 0 ? 0 : 1, 0.0f, 0.0f));
        std::vector<float> held(n, from);
        for (int b = 0; b < 40; ++b) {
            std::vector<float> warm = noise(n, std::uint32_t(b));
            float* w[1] = {warm.data()};
            planned.process(ctx, w, n, 1, held.data(), 0.0f, 0.0f, 8);
        }
        FilterStage alone = planned;
        std::vector<float> row(n, to);
        bool settled = false;
        for (int call = 0; call < calls; ++call) {
            std::vector<float> io = noise(n, 300 + std::uint32_t(call)), ref = io;
            SteppedPlan plan;
            ASSERT_TRUE(planAndRun(planned, ctx, n, row.data(), 0.0f, io.data(), plan));
            float* r[1] = {ref.data()};
            alone.process(ctx, r, n, 1, row.data(), 0.0f, 0.0f, 8);
            ASSERT_EQ(io, ref) << "call " << call;
            ASSERT_EQ(planned.cutoffSmoothing.state, alone.cutoffSmoothing.state) << "call " << call;
            ASSERT_EQ(planned.lastCutoff, alone.lastCutoff) << "call " << call;
            ASSERT_EQ(planned.b0, alone.b0) << "call " << call;
            settled = settled || planned.reached(row.data(), 0, 0.0f, 0.0f, n);
        }
        EXPECT_TRUE(settled) << "the smoothing settles within the calls";
    }
}

// A cutoff that moves slowly takes one line of coefficients over four
// stretches (the four with the same steps), a fast one a line per stretch; a
// move that speeds up inside a call switches from the one to the other, and
// below the floor of the long spans a slow move keeps the short ones. Each
// stays close to the exact form, and the single-stage stepped form gives
// the same samples bit for bit.
TEST(FilterStage, SlowMovesTakeLongSpansFastOnesStretches) {
    const Context ctx = contextAt(48000);
    constexpr int calls = 60, n = 256 * calls;
    struct Case {
        int type, slope;
        float freq, res;
        double slow, fast;  // the cutoff's relative move per frame before and after switchAt
        int switchAt;
        bool longSpans;  // whether the slow part takes them
        double bound;    // dB against the exact form
    } cases[] = {
        {LowPass, 1, 0.6f, 0.5f, -5e-6, 0, n, true, -110},
        {LowPass, 0, 0.6f, 0.98f, 8e-6, 0, n, true, -100},
        {HighPass, 0, 0.5f, 0.3f, -4e-6, 0, n, true, -110},
        {LowPass, 1, 0.6f, 0.98f, -5e-6, -1e-4, 50 * 256 + 128, true, -100},
        {HighPass, 1, 0.5f, 0.5f, 5e-6, 3e-5, 40 * 256 + 77, true, -100},
        {LowPass, 1, 0.6f, 0.5f, 0, -1e-4, 0, false, -100},
        {LowPass, 1, 0.15f, 0.98f, -3e-5, 0, n, false, -70},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "type " << t.type << " slope " << t.slope << " freq " << t.freq
                                        << " slow " << t.slow << " fast " << t.fast << " at " << t.switchAt);
        FilterStage planned, exact, stepped;
        planned.setup(settings(t.type, t.slope, t.freq, t.res));
        exact = planned;
        const float base = planned.cutoff;
        std::vector<float> zero(256, 0.0f);
        for (int b = 0; b < 100; ++b) {
            std::vector<float> w1 = noise(256, std::uint32_t(b)), w2 = w1;
            float* f1[1] = {w1.data()};
            float* f2[1] = {w2.data()};
            planned.process(ctx, f1, 256, 1, zero.data(), 0.0f, 0.0f, 8);
            exact.process(ctx, f2, 256, 1, zero.data(), 0.0f, 0.0f);
        }
        stepped = planned;
        std::vector<float> io = noise(n, 3), ref = io, alone = io, row(n);
        double logCutoff = 0;  // of the row, against base
        for (int k = 0; k < n; ++k) {
            logCutoff += k < t.switchAt ? t.slow : t.fast;
            row[std::size_t(k)] = float(double(base) * std::exp(logCutoff) - double(base));
        }
        int longSpans[2] = {}, shortSpans[2] = {};  // in the slow part, in the fast part past its first span
        for (int call = 0; call < calls; ++call) {
            const int at = 256 * call;
            SteppedPlan plan;
            ASSERT_TRUE(planAndRun(planned, ctx, 256, row.data() + at, 0.0f, io.data() + at, plan));
            float* r[1] = {ref.data() + at};
            exact.process(ctx, r, 256, 1, row.data() + at, 0.0f, 0.0f);
            // The single-stage stepped form takes the same spans.
            float* s[1] = {alone.data() + at};
            stepped.process(ctx, s, 256, 1, row.data() + at, 0.0f, 0.0f, 8);
            if (call == 0) continue;  // the move starting
            for (int j = 0; j + 4 <= 32; j += 4) {
                const int k0 = at + j * 8;
                const bool slowPart = k0 + 32 <= t.switchAt, fastPart = k0 >= t.switchAt + 32;
                if (!slowPart && !fastPart) continue;
                // One line: the same steps, and starts on the line.
                bool same = true;
                for (int c = 0; c < 5; ++c)
                    for (int i = 1; i < 4; ++i)
                        same = same && plan.delta[c][j + i] == plan.delta[c][j] &&
                               plan.start[c][j + i] == plan.start[c][j] + float(8 * i) * plan.delta[c][j];
                (same ? longSpans : shortSpans)[fastPart ? 1 : 0]++;
            }
        }
        if (t.switchAt > 0) {
            if (t.longSpans) {
                EXPECT_GT(longSpans[0], 0);
                EXPECT_EQ(shortSpans[0], 0) << "slow spans on short stretches";
            } else {
                EXPECT_EQ(longSpans[0], 0) << "long spans below their floor";
            }
        }
        if (t.switchAt < n) {
            EXPECT_EQ(longSpans[1], 0) << "fast spans on long stretches";
            EXPECT_GT(shortSpans[1], 0);
        }
        EXPECT_EQ(io, alone);
        EXPECT_EQ(planned.b0, stepped.b0);
        EXPECT_EQ(planned.a2, stepped.a2);
        double sig = 0, diff = 0;
        for (int i = 0; i < n; ++i) {
            sig += double(ref[std::size_t(i)]) * ref[std::size_t(i)];
            diff += std::pow(double(ref[std::size_t(i)]) - io[std::size_t(i)], 2);
        }
        const double db = 10 * std::log10(diff / sig);
        EXPECT_LT(db, t.bound);
        std::printf("  %.1f dB, long spans %d short %d / fast long %d short %d\n", db, longSpans[0],
                    shortSpans[0], longSpans[1], shortSpans[1]);
    }
}

// A cutoff row made of straight lines, as control-rate rows are, is smoothed
// by the stepped form (alone and planned) as the exact form smooths it frame
// by frame, up to rounding: lines over whole calls, corners where a span of
// four stretches starts, and corners inside a span (at stretch ends), which
// that span must not take as one line. Kinds that take the spans and one
// that does not.
TEST(FilterStage, CutoffLinesSmoothAsTheExactForm) {
    const Context ctx = contextAt(48000);
    constexpr int calls = 12, len = 256;
    struct Shape {
        std::vector<int> corners;  // frames of a call where the line turns
    } shapes[] = {{{}}, {{64, 128}}, {{40, 200}}, {{8, 88, 248}}};
    for (int type : {int(LowPass), int(HighPass), int(BandPass)})
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(testing::Message() << "type " << type << " corners " << shape.corners.size()
                                            << (shape.corners.empty() ? 0 : shape.corners[0]));
            FilterStage exact, stepped, planned;
            exact.setup(settings(type, type == HighPass ? 0 : 1, 0.5f, 0.3f));
            // Long enough for the resonance's smoothing to settle, as the spans want.
            for (int b = 0; b < 100; ++b) {
                std::vector<float> warm = noise(256, std::uint32_t(b));
                float* w[1] = {warm.data()};
                exact.process(ctx, w, 256, 1, 0.0f, 0.0f, 0.0f);
            }
            stepped = planned = exact;
            // Each call's row: from its last value, slopes changing at the corners.
            std::vector<float> row(len);
            float value = 0;
            for (int call = 0; call < calls; ++call) {
                std::size_t c = 0;
                float slope = (call % 2 ? -1.5e-4f : 2e-4f) * float(1 + call % 3);
                for (int k = 0; k < len; ++k) {
                    if (c < shape.corners.size() && k == shape.corners[c]) {
                        slope = -0.7f * slope + 3e-5f * float(c + 1);
                        ++c;
                    }
                    value += slope;
                    row[std::size_t(k)] = value;
                }
                std::vector<float> a = noise(len, std::uint32_t(call)), b = a, p = a;
                float* fa[1] = {a.data()};
                float* fb[1] = {b.data()};
                exact.process(ctx, fa, len, 1, row.data(), 0.0f, 0.0f);
                stepped.process(ctx, fb, len, 1, row.data(), 0.0f, 0.0f, 8);
                SteppedPlan plan;
                ASSERT_TRUE(planAndRun(planned, ctx, len, row.data(), 0.0f, p.data(), plan));
                const double want = exact.cutoffSmoothing.state;
                EXPECT_NEAR(stepped.cutoffSmoothing.state, want, 1e-6 * want) << "call " << call;
                EXPECT_EQ(planned.cutoffSmoothing.state, stepped.cutoffSmoothing.state) << "call " << call;
                EXPECT_EQ(p, b) << "call " << call;
            }
        }
}

// Slow cutoff rows over whole calls, as envelope-only calls give them: a
// straight line (which plans smooth in closed form over the whole call), and
// rows that only look straight from their ends: a corner in the middle that
// brings the row back to where it started, corners in the first and last
// stretch, a row that holds at the value the smoothing reached before it
// moves; and straight lines that long spans must not take: one too fast,
// one below their floor (1.1 kHz) where the short stretches' exact ends
// keep the biquad's rounding in check. Planned and alone the
// stepped form gives the same samples and states bit for bit, the states
// those of the exact form up to rounding and the samples close to it.
// Calls of 256 frames, of a few frames more (whose whole pieces number
// those of 256) and of 512.
TEST(FilterStage, SlowLinesOverWholeCallsSmoothAsTheExactForm) {
    const Context ctx = contextAt(48000);
    constexpr int calls = 10;
    struct Shape {
        const char* name;
        // The row of a call of n frames, from its value before the call (v,
        // against the stage's cutoff c) at frame k.
        float (*at)(float v, float c, int k, int n);
        bool longSpans;  // whether it takes them
        float freq = 0.45f;
        double bound = -90;  // dB against the exact form
    } shapes[] = {
        {"line", [](float v, float c, int k, int) { return v + 6e-6f * c * float(k + 1); }, true},
        {"falling line", [](float v, float c, int k, int) { return v - 4e-6f * c * float(k + 1); }, true},
        {"there and back",
         [](float v, float c, int k, int n) {
             return v + 2.5e-6f * c * float(k < n / 2 ? k + 1 : n - 1 - k);
         },
         true},
        {"first stretch turns",
         [](float v, float c, int k, int) {
             return v + 2e-6f * c * (k < 8 ? 40.0f * float(k) : float(k + 320));
         },
         true},
        {"last stretch turns",
         [](float v, float c, int k, int n) {
             const int turn = n / 8 * 8 - 8;  // the last whole stretch's first frame
             return v + 3e-6f * c * (k < turn ? float(k) : float(turn) - 60.0f * float(k - turn));
         },
         true},
        {"holds, then moves",
         [](float v, float c, int k, int) { return k < 100 ? v : v + 5e-6f * c * float(k - 99); }, true},
        // Off the line in the third quarter only, slowly enough for long spans.
        {"bump in the third quarter",
         [](float v, float c, int k, int n) {
             const int from = n / 2, to = n * 3 / 4;
             const float bump = k > from && k < to ? float(std::min(k - from, to - k)) : 0.0f;
             return v + 4e-6f * c * float(k + 1) + 6e-7f * c * bump;
         },
         true},
        {"fast line", [](float v, float c, int k, int) { return v + 2e-4f * c * float(k + 1); }, false},
        {"low line", [](float v, float c, int k, int) { return v + 4e-6f * c * float(k + 1); }, false, 0.15f,
         -80},
    };
    for (int len : {256, 261, 512})
        for (int type : {int(LowPass), int(HighPass)})
            for (const Shape& shape : shapes) {
                SCOPED_TRACE(testing::Message() << len << " frames, type " << type << " " << shape.name);
                FilterStage exact, stepped, planned;
                exact.setup(settings(type, type == HighPass ? 0 : 1, shape.freq, 0.4f));
                // Long enough for the resonance's smoothing to settle.
                for (int b = 0; b < 100; ++b) {
                    std::vector<float> warm = noise(len, std::uint32_t(b));
                    float* w[1] = {warm.data()};
                    exact.process(ctx, w, len, 1, 0.0f, 0.0f, 0.0f);
                }
                stepped = planned = exact;
                const float c = exact.cutoff;
                std::vector<float> row(len), in = noise(len * calls, 7), a = in, b = in, p = in;
                float value = 0;
                int longSpans = 0, shortSpans = 0;
                for (int call = 0; call < calls; ++call) {
                    for (int k = 0; k < len; ++k) row[std::size_t(k)] = shape.at(value, c, k, len);
                    value = row[len - 1];
                    const std::size_t at = std::size_t(call * len);
                    float* fa[1] = {a.data() + at};
                    float* fb[1] = {b.data() + at};
                    exact.process(ctx, fa, len, 1, row.data(), 0.0f, 0.0f);
                    stepped.process(ctx, fb, len, 1, row.data(), 0.0f, 0.0f, 8);
                    SteppedPlan plan;
                    ASSERT_TRUE(planAndRun(planned, ctx, len, row.data(), 0.0f, p.data() + at, plan));
                    const double want = exact.cutoffSmoothing.state;
                    EXPECT_NEAR(stepped.cutoffSmoothing.state, want, 1e-6 * want) << "call " << call;
                    ASSERT_EQ(planned.cutoffSmoothing.state, stepped.cutoffSmoothing.state)
                        << "call " << call;
                    ASSERT_EQ(planned.lastCutoff, stepped.lastCutoff) << "call " << call;
                    ASSERT_EQ(planned.b0, stepped.b0) << "call " << call;
                    if (call == 0) continue;  // the move starting
                    for (int j = 0; j < 32; j += 4) {
                        bool same = true;
                        for (int k = 0; k < 5; ++k)
                            for (int i = 1; i < 4; ++i)
                                same = same && plan.delta[k][j + i] == plan.delta[k][j] &&
                                       plan.start[k][j + i] ==
                                           plan.start[k][j] + float(8 * i) * plan.delta[k][j];
                        (same ? longSpans : shortSpans)++;
                    }
                }
                EXPECT_EQ(p, b);
                if (shape.longSpans)
                    EXPECT_GT(longSpans, shortSpans);
                else
                    EXPECT_EQ(longSpans, 0);
                double sig = 0, diff = 0;
                for (std::size_t i = 0; i < a.size(); ++i) {
                    sig += double(a[i]) * a[i];
                    diff += std::pow(double(a[i]) - b[i], 2);
                }
                EXPECT_LT(10 * std::log10(diff / sig), shape.bound);
                std::printf("  %d frames, %s: %.1f dB, long spans %d short %d\n", len, shape.name,
                            10 * std::log10(diff / sig), longSpans, shortSpans);
            }
}

// Stepped calls whose every stretch comes below 220 Hz, filtered up to eight
// channels to a vector, give what each stage's own call gives, bit for bit:
// samples, history, coefficients in use, last targets and smoothing, over
// calls in a row, for low- and high-passes of both slopes, mono and stereo
// stages side by side. Calls that leave that range, shape, or move their
// resonance are declined with the stage untouched.
TEST(FilterStage, ExactLanesFilterAsEachStageAlone) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no 256-bit vectors";
    const Context ctx = contextAt(48000);
    auto sameState = [](const FilterStage& a, const FilterStage& b) {
        const float ca[8] = {a.b0, a.b1, a.b2, a.a1, a.a2, a.lastCutoff, a.lastResonance, a.lastDrive};
        const float cb[8] = {b.b0, b.b1, b.b2, b.a1, b.a2, b.lastCutoff, b.lastResonance, b.lastDrive};
        return std::memcmp(ca, cb, sizeof ca) == 0 &&
               std::memcmp(a.history, b.history, sizeof a.history) == 0 &&
               a.cutoffSmoothing.state == b.cutoffSmoothing.state &&
               a.resonanceSmoothing.state == b.resonanceSmoothing.state;
    };
    // The stage's cutoff is 50 Hz (0.00227); modulation is added to it.
    enum Start { Warm, Fresh, Settled, FromHigh };
    struct Case {
        const char* name;
        Start start;
        int rows;  // 0: cutoff value, 1: cutoff row, 2: all three rows (resonance and drive held)
        float (*cutoff)(int i, int v);
        float drive;
        bool taken;
    } cases[] = {
        {"sweep", Warm, 1, [](int i, int v) { return 0.004f * std::sin(float(i) * 0.03f + float(v)); }, 0,
         true},
        {"held value", Warm, 0, [](int, int v) { return 0.001f * float(v); }, 0, true},
        {"three rows", Warm, 2, [](int i, int) { return -0.001f + 2e-5f * float(i); }, 0, true},
        {"fresh", Fresh, 1, [](int i, int v) { return 0.003f * std::cos(float(i) * 0.05f + float(v)); }, 0,
         true},
        // Still frames, then a move: the coefficients in use up to it.
        {"still then moving", Settled, 1, [](int i, int) { return i < 77 ? 0.0f : 0.002f; }, 0, true},
        {"still throughout", Settled, 0, [](int, int) { return 0.0f; }, 0, true},
        // Smoothing from a high cutoff to a low target.
        {"from high", FromHigh, 1, [](int i, int) { return 0.001f * std::sin(float(i) * 0.1f); }, 0, true},
        {"rising out", Warm, 1, [](int i, int) { return i < 40 ? 0.0f : 0.3f; }, 0, false},
        {"falling in", FromHigh, 1, [](int i, int) { return i < 40 ? 0.3f : 0.0f; }, 0, false},
        {"shaped", Warm, 1, [](int i, int) { return 0.001f * float(i % 3); }, 0.2f, false},
    };
    const int mixes[4][8] = {{2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 1, 2, 1, 1}, {1}};
    const int calls[] = {203, 256, 64, 512, 300};
    for (const Case& k : cases)
        for (int slope = 0; slope < 2; ++slope)
            for (int mix = 0; mix < 4; ++mix) {
                SCOPED_TRACE(testing::Message() << k.name << " slope " << slope << " mix " << mix);
                constexpr int S = 8;
                FilterStage lanes[S], alone[S];
                int voices = 0;
                while (voices < S && mixes[mix][voices]) ++voices;
                for (int v = 0; v < voices; ++v) {
                    FilterStage& s = lanes[v];
                    s.setup(
                        settings(v % 2 ? HighPass : LowPass, slope, 0.05f, 0.2f + 0.1f * float(v), k.drive));
                    if (k.start == Warm || k.start == FromHigh) {
                        std::vector<float> warm = noise(64, 50 + std::uint32_t(v));
                        float* w[2] = {warm.data(), warm.data()};
                        s.process(ctx, w, 64, 2, k.start == Warm ? 0.001f : 0.3f, 0.0f, 0.0f, 8);
                    } else if (k.start == Settled) {
                        // Targets reached, under the coefficients of another cutoff.
                        FilterStage other;
                        other.setup(settings(v % 2 ? HighPass : LowPass, slope, 0.07f, 0.5f));
                        settle(other, ctx);
                        settle(s, ctx);
                        s.b0 = other.b0;
                        s.b1 = other.b1;
                        s.b2 = other.b2;
                        s.a1 = other.a1;
                        s.a2 = other.a2;
                    }
                    alone[v] = s;
                }
                for (int n : calls) {
                    SCOPED_TRACE(testing::Message() << "call of " << n);
                    std::vector<float> io[S][2], ref[S][2], cm[S], rm(std::size_t(n), 0.0f),
                        dm(std::size_t(n), 0.0f);
                    ExactRows rows[S];
                    FilterStage::ExactLane l[S];
                    int count = 0;
                    for (int v = 0; v < voices; ++v) {
                        const int channels = mixes[mix][v];
                        cm[v].resize(std::size_t(n));
                        for (int i = 0; i < n; ++i) cm[v][std::size_t(i)] = k.cutoff(i, v);
                        for (int c = 0; c < 2; ++c) {
                            io[v][c] = noise(std::size_t(n), 100 * std::uint32_t(v) + std::uint32_t(c + n));
                            ref[v][c] = io[v][c];
                        }
                        const FilterStage::PlanJob job{k.rows ? cm[v].data() : nullptr,
                                                       cm[v][0],
                                                       k.rows == 2 ? rm.data() : nullptr,
                                                       0.0f,
                                                       k.rows == 2 ? dm.data() : nullptr,
                                                       0.0f,
                                                       nullptr};
                        const FilterStage before = lanes[v];
                        ASSERT_EQ(k.taken, lanes[v].exactRows(ctx, n, channels, job, 8, rows[v]))
                            << "stage " << v;
                        auto alike = [&](FilterStage& st, std::vector<float>(&x)[2]) {
                            float* p[2] = {x[0].data(), x[1].data()};
                            if (k.rows == 0)
                                st.process(ctx, p, n, channels, cm[v][0], 0.0f, 0.0f, 8);
                            else if (k.rows == 1)
                                st.process(ctx, p, n, channels, cm[v].data(), 0.0f, 0.0f, 8);
                            else
                                st.process(ctx, p, n, channels, cm[v].data(), rm.data(), dm.data(), 8);
                        };
                        alike(alone[v], ref[v]);
                        if (k.taken) {
                            for (int c = 0; c < channels; ++c)
                                l[count++] = {io[v][c].data(), lanes[v].history[c], &rows[v]};
                        } else {
                            ASSERT_TRUE(sameState(before, lanes[v])) << "stage " << v << " changed";
                            alike(lanes[v], io[v]);
                        }
                    }
                    if (count) FilterStage::runExactLanes(l, count);
                    for (int v = 0; v < voices; ++v) {
                        for (int c = 0; c < mixes[mix][v]; ++c)
                            ASSERT_EQ(0, std::memcmp(io[v][c].data(), ref[v][c].data(),
                                                     sizeof(float) * std::size_t(n)))
                                << "stage " << v << " channel " << c;
                        ASSERT_TRUE(sameState(lanes[v], alone[v])) << "stage " << v;
                    }
                }
            }
    // A resonance row that moves takes process alone.
    FilterStage s;
    s.setup(settings(LowPass, 0, 0.05f, 0.3f));
    const FilterStage before = s;
    std::vector<float> c(64, 0.0f), r(64, 0.0f), d(64, 0.0f);
    r[30] = 0.1f;
    ExactRows rows;
    EXPECT_FALSE(s.exactRows(ctx, 64, 2, {c.data(), 0, r.data(), 0, d.data(), 0, nullptr}, 8, rows));
    EXPECT_TRUE(sameState(before, s));
}
