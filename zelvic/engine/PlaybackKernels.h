#pragma once
// Sample playback: one position loop shared by every interpolation, moving
// through the play range and the active loop, and the channel mixing and pan
// routines of the voice render.
#include <cmath>
#include <cstdint>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#define ZV_PLAYBACK_LANES 1
#endif

#include "zelvic/engine/Modulators.h"

namespace ZV::Playback {

enum LoopMode : int { None = 0, Forward = 1, Backward = 2, Bidirectional = 3, Slice = 4, PinnedSlice = 5 };

struct Source {
    const float* channel[2] = {nullptr, nullptr};  // sample 0 of each channel (64 guard samples either side)
    int channels = 1;
    std::uint32_t length = 0;
};

struct Rows {
    const float* amplitude;    // row 0
    const float* ratio;        // row 1
    const float* loopStart;    // row 5, frames
    const float* loopEnd;      // row 6, frames
    const float* direction;    // row 7
    bool fixedLoop = false;    // rows 5 to 7 hold their first value throughout
    bool steadyRatio = false;  // with fixedLoop: row 1 too (only its first value need be set)
};

struct Range {
    int mode = None;
    double start = 0, end = 0, loopStart = 0, loopEnd = 0;
    double baseIncrement = 1;
};

struct State {
    double position = 0;
    float direction = 0;  // 0 forward, -1 backward
};

#if ZV_PLAYBACK_LANES
// s[n[j]-1..n[j]+2] of four positions, by tap: m[0] holds the four s[n-1].
__attribute__((always_inline)) inline void taps4(const float* s, const std::int64_t* n, __m128 (&m)[4]) {
    m[0] = _mm_loadu_ps(s + n[0] - 1);
    m[1] = _mm_loadu_ps(s + n[1] - 1);
    m[2] = _mm_loadu_ps(s + n[2] - 1);
    m[3] = _mm_loadu_ps(s + n[3] - 1);
    _MM_TRANSPOSE4_PS(m[0], m[1], m[2], m[3]);
}

// pos - trunc(pos) in single precision for four positions in [0, 2^31),
// where the 32-bit truncation is the 64-bit one: two to a conversion.
inline __m128 fractions4(const double* pos) {
    const __m128d a = _mm_setr_pd(pos[0], pos[1]), b = _mm_setr_pd(pos[2], pos[3]);
    const __m128d fa = _mm_sub_pd(a, _mm_cvtepi32_pd(_mm_cvttpd_epi32(a)));
    const __m128d fb = _mm_sub_pd(b, _mm_cvtepi32_pd(_mm_cvttpd_epi32(b)));
    return _mm_movelh_ps(_mm_cvtpd_ps(fa), _mm_cvtpd_ps(fb));
}

// Indices and fractions of the four positions held in a (the first two) and b.
inline __m128 split4(__m128d a, __m128d b, std::int64_t (&n)[4]) {
    const __m128i ia = _mm_cvttpd_epi32(a), ib = _mm_cvttpd_epi32(b);
    const std::int64_t lo = _mm_cvtsi128_si64(ia), hi = _mm_cvtsi128_si64(ib);
    n[0] = std::int32_t(lo);
    n[1] = lo >> 32;
    n[2] = std::int32_t(hi);
    n[3] = hi >> 32;
    const __m128d fa = _mm_sub_pd(a, _mm_cvtepi32_pd(ia));
    const __m128d fb = _mm_sub_pd(b, _mm_cvtepi32_pd(ib));
    return _mm_movelh_ps(_mm_cvtpd_ps(fa), _mm_cvtpd_ps(fb));
}
#endif

#if ZV_PLAYBACK_LANES && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZV_PLAYBACK_WIDE 1
// Whether the processor runs 256-bit lanes: hermiteRun8 may be called.
extern const bool wideLanes;
// Hermite times amp[j] into o0 (and o1 with s1 set) for count positions
// pos + j * d, each exact: the steady run's positions. Eight at a time, lane
// by lane the arithmetic of Hermite::four. Reads up to 7 samples past a
// group's first position's taps (the guard holds them); writes and reads
// amp no further than count.
void hermiteRun8(const float* s0, const float* s1, float* o0, float* o1, const float* amp, int count,
                 double pos, double d);
// The same for count (a multiple of 8, not 0) positions from pos, each the last
// plus ratio[j] x base (step where ratio is null), added one by one as the
// four-lane loop adds them; positions stay in [0, 2^31). With a ratio row
// the steps of a group of eight are summed among themselves first: the
// positions keep within a few units in the last place of the additions one
// by one. No step exceeds stepMax. Returns the position after the last.
double hermiteChained8(const float* s0, const float* s1, float* o0, float* o1, const float* amp,
                       const float* ratio, int count, double pos, double base, double step, double stepMax);
// hermiteChained8 through a forward loop [ls, le): each position at or past
// le goes back as wrapForward takes it.
double hermiteLooped8(const float* s0, const float* s1, float* o0, float* o1, const float* amp,
                      const float* ratio, int count, double pos, double base, double step, double stepMax,
                      double ls, double le);
// Raises rmax to the largest of r[0..n) (a NaN passed over); whether every
// one equals r[0].
bool scanRatios8(const float* r, int n, float& rmax);
// The common call of a Hermite voice whose rows hold still (fixedLoop and
// steadyRatio), not silent, on 256-bit lanes: when the whole call moves
// forward in one run of one binade short of the loop's end (or the
// range's), all n samples as playLoop gives them, and returns n; else 0
// and nothing is written. It saves playLoop's many branches on most calls.
int steadyHermite(State& st, const Source& src, const Rows& rows, const Range& r, float* const* out, int n);
#endif

// Where a forward loop [ls, le) takes a position pos >= le back to:
// ls + fmod(pos - le, le - ls). fmod is exact and gives an overshoot below
// one loop length as it is; only longer ones need the call.
inline double wrapForward(double pos, double ls, double le) {
    const double over = pos - le, span = le - ls;
    return ls + (over < span ? over : std::fmod(over, span));
}

// How many steps of inc from pos (at most limit) stay in pos's binade
// [2^e, 2^(e+1)). There positions are multiples of u = 2^(e-52), and unless
// inc / u lies half way between two integers every addition of inc adds the
// same rounded step d: after j steps the position is pos + j * d, exactly
// what the additions one by one give. 0 where that does not hold.
inline int sameStepRun(double pos, double inc, int limit, double& d) {
    if (!(pos >= 1.0) || !(inc > 0)) return 0;
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof pos);
    __builtin_memcpy(&bits, &pos, sizeof bits);
    bits &= 0x7FF0000000000000ull;
    double lo;
    __builtin_memcpy(&lo, &bits, sizeof lo);
    const double top = lo * 2, next = pos + inc;
    if (!(next < top)) return 0;
    d = next - pos;  // exact: both lie in one binade
    // inc - d is exact too; at a tie the rounding to even makes the steps alternate.
    if (d <= 0 || std::fabs(inc - d) == lo * 0x1p-53) return 0;
    // The position after the last step stays below top as well.
    const double room = (top - pos) / d - 1;
    return room >= double(limit) ? limit : room > 0 ? int(room) : 0;
}

// Single-precision forms on s[n-1..n+2] with t in [0, 1). four() takes four
// positions at once, lane by lane the same arithmetic as the single form.
struct Draft {
    float operator()(const float* s, std::int64_t n, double position, double, std::uint32_t) const {
        const float t = float(position - double(n));
        return s[n] * (1.0f - t) + s[n + 1] * t;
    }
#if ZV_PLAYBACK_LANES
    static __m128 four(const float* s, const std::int64_t* n, __m128 t) {
        __m128 m[4];
        taps4(s, n, m);
        return _mm_add_ps(_mm_mul_ps(m[1], _mm_sub_ps(_mm_set1_ps(1.0f), t)), _mm_mul_ps(m[2], t));
    }
#endif
};

struct Hermite {
    float operator()(const float* s, std::int64_t n, double position, double, std::uint32_t) const {
        const float t = float(position - double(n));
        const float c1 = (s[n + 1] - s[n - 1]) * 0.5f;
        const float v = s[n] - s[n + 1];
        const float w = c1 + v;
        const float a = w + v + (s[n + 2] - s[n]) * 0.5f;
        const float b = w + a;
        return ((a * t - b) * t + c1) * t + s[n];
    }
#if ZV_PLAYBACK_LANES
    __attribute__((always_inline)) static __m128 four(const float* s, const std::int64_t* n, __m128 t) {
        __m128 m[4];
        taps4(s, n, m);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 c1 = _mm_mul_ps(_mm_sub_ps(m[2], m[0]), half);
        const __m128 v = _mm_sub_ps(m[1], m[2]);
        const __m128 w = _mm_add_ps(c1, v);
        const __m128 a = _mm_add_ps(_mm_add_ps(w, v), _mm_mul_ps(_mm_sub_ps(m[3], m[1]), half));
        const __m128 b = _mm_add_ps(w, a);
        const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(a, t), b), t), c1);
        return _mm_add_ps(_mm_mul_ps(x, t), m[1]);
    }
#endif
};

// Hann-windowed sinc of half width N over the channel, in double precision.
// The sines and cosines of consecutive taps come from rotations (exact to
// well below 1e-9); the tap nearest x = 0 is evaluated directly.
template <int N, bool Bounded>
struct Sinc {
    float operator()(const float* s, std::int64_t n, double position, double increment,
                     std::uint32_t length) const {
        constexpr double pi = double(3.14159265358979323846f);
        double t = position - double(n);
        if (t < 1e-25) t = 1e-25;
        double inc = std::fabs(increment);
        if (inc < 1e-25) inc = 1e-25;
        const double c = inc > 1.0 ? 1.0 / inc : 1.0;
        int lo = -N, hi = N;
        if (Bounded) {
            lo = -int(std::min<std::int64_t>(n + 64, N));
            hi = int(std::min<std::int64_t>(std::int64_t(length) - 1 - n + 64, N));
        }
        const double x0 = double(lo) - t;
        const double a = pi * c, b = pi / N;
        double sa = std::sin(a * x0), ca = std::cos(a * x0);
        double sw = std::sin(b * x0), cw = std::cos(b * x0);
        const double ra = std::cos(a), ia = std::sin(a), rb = std::cos(b), ib = std::sin(b);
        double sum = 0;
        for (int k = lo; k <= hi; ++k) {
            const double x = double(k) - t;
            const double num = std::fabs(x) < 1e-3 ? std::sin(a * x) : sa;
            const double w = num / (pi * x) * (0.5 + 0.5 * cw);
            sum += w * double(s[n + k]);
            const double sa2 = sa * ra + ca * ia;
            ca = ca * ra - sa * ia;
            sa = sa2;
            const double sw2 = sw * rb + cw * ib;
            cw = cw * rb - sw * ib;
            sw = sw2;
        }
        return float(sum);
    }
};

// The formula evaluated tap by tap, for checks against the fast form.
double sincReference(const float* s, std::int64_t n, double t, double increment, int halfWidth, int lo,
                     int hi);

// The active loop [ls, le) from the range's loop and the rows' offsets,
// kept inside the play range and at least a frame long.
inline void loopLimits(const Range& r, float startRow, float endRow, double& ls, double& le) {
    ls = r.loopStart + double(startRow);
    if (ls >= r.end - 2)
        ls = r.end - 2;
    else if (ls <= r.start)
        ls = r.start;
    le = r.loopEnd + double(endRow);
    if (le >= r.end - 1)
        le = r.end - 1;
    else if (le <= ls + 1)
        le = ls + 1;
}

namespace detail {

template <typename Interp, typename = void>
struct HasFour {
    static constexpr bool value = false;
};
template <typename Interp>
struct HasFour<Interp, decltype(void(&Interp::four))> {
    static constexpr bool value = true;
};

// Loops shorter than this many of the call's largest steps take the chained
// positions through their wraps: a chained position costs a little more than
// one of a steady run, a stop at the loop end (the stretch's last few samples
// one by one, the wrap) some hundred times more.
constexpr double ShortLoopSteps = 128;

template <int Chans, bool Fixed, typename Interp>
int playLoop(State& st, const Source& src, const Rows& rows, const Range& r, float* const* out, int n,
             bool& ended, Interp interp, bool silent) {
    double pos = st.position;
    float dir = st.direction;
    if (pos < 0) pos = 0;
    if (src.length > 0 && pos >= double(src.length)) pos = (pos - std::floor(pos)) + double(src.length - 1);
    auto limits = [&r](float startRow, float endRow, double& ls, double& le) {
        loopLimits(r, startRow, endRow, ls, le);
    };
    double ls = 0, le = 0;
    if (Fixed) limits(rows.loopStart[0], rows.loopEnd[0], ls, le);
    const float* const s0 = src.channel[0];
    const float* const s1 = src.channel[1];
    float* const o0 = out[0];
    float* const o1 = Chans > 1 ? out[1] : out[0];
    const int mode = r.mode;
    const double base = r.baseIncrement, end = r.end, start = r.start;
    const std::uint32_t length = src.length;
    // The largest step of the call: stretches that cannot reach the next
    // bound run without the bound checks.
    double stepMax = 0;
    // Whether every ratio of the call is the first: then so is every step.
    bool steady = false;
    // A steady ratio row may hold its first value alone.
    const bool oneRatio = Fixed && rows.steadyRatio;
    auto ratioAt = [&](int i) { return oneRatio ? rows.ratio[0] : rows.ratio[i]; };
    if (Fixed && !silent && n > 0 && rows.steadyRatio) {
        steady = true;
        stepMax = rows.ratio[0] > 0 ? double(rows.ratio[0]) * base : 0;
    } else if (Fixed && !silent && n > 0) {
        float rmax = 0;
        int i = 0;
#if ZV_PLAYBACK_WIDE
        if (wideLanes) {
            steady = scanRatios8(rows.ratio, n, rmax);
            i = n;
        }
#endif
#if ZV_PLAYBACK_LANES
        // The lanes keep the same comparison: a NaN ratio is passed over.
        if (i < n) {
            // Four maxima side by side: one alone waits on each maxps in turn.
            __m128 hi = _mm_setzero_ps(), differs = _mm_setzero_ps();
            const __m128 first = _mm_set1_ps(rows.ratio[0]);
            if (n >= 16) {
                __m128 h1 = hi, h2 = hi, h3 = hi;
                for (; i + 16 <= n; i += 16) {
                    const __m128 v0 = _mm_loadu_ps(rows.ratio + i), v1 = _mm_loadu_ps(rows.ratio + i + 4);
                    const __m128 v2 = _mm_loadu_ps(rows.ratio + i + 8),
                                 v3 = _mm_loadu_ps(rows.ratio + i + 12);
                    hi = _mm_max_ps(v0, hi);
                    h1 = _mm_max_ps(v1, h1);
                    h2 = _mm_max_ps(v2, h2);
                    h3 = _mm_max_ps(v3, h3);
                    differs = _mm_or_ps(
                        differs, _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(v0, first), _mm_cmpneq_ps(v1, first)),
                                           _mm_or_ps(_mm_cmpneq_ps(v2, first), _mm_cmpneq_ps(v3, first))));
                }
                hi = _mm_max_ps(_mm_max_ps(hi, h1), _mm_max_ps(h2, h3));
            }
            for (; i + 4 <= n; i += 4) {
                const __m128 v = _mm_loadu_ps(rows.ratio + i);
                hi = _mm_max_ps(v, hi);
                differs = _mm_or_ps(differs, _mm_cmpneq_ps(v, first));
            }
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, hi);
            for (float v : lanes) rmax = v > rmax ? v : rmax;
            steady = _mm_movemask_ps(differs) == 0;
        }
#endif
        for (; i < n; ++i) {
            rmax = rows.ratio[i] > rmax ? rows.ratio[i] : rmax;
            steady = steady && rows.ratio[i] == rows.ratio[0];
        }
        stepMax = double(rmax) * base;
    }
    for (int i = 0; i < n; ++i) {
        if constexpr (Fixed) {
            if (stepMax > 0 && rows.direction[0] + dir >= 0) {
                const double room = (mode >= Forward && mode <= PinnedSlice ? le : end) - pos;
                const double fit = room / stepMax - 1;
                int k = fit < double(n - i) ? int(fit) : n - i;
                // A forward loop of a few steps wraps every few samples: the
                // positions are chained through the wraps instead of stopping at each.
                [[maybe_unused]] const bool looping = k < n - i && mode >= Forward && mode <= Bidirectional &&
                                                      (mode == Forward || rows.direction[0] >= 1.0f) &&
                                                      le - ls < ShortLoopSteps * stepMax;
#if ZV_PLAYBACK_LANES
                if constexpr (HasFour<Interp>::value) {
                    // Four samples at a time.
                    const double steadyStep = double(rows.ratio[0]) * base;
                    const float* const ampRow = rows.amplitude;
                    const float* const ratioRow = rows.ratio;
                    auto four = [&](auto narrow) {
                        constexpr bool Narrow = decltype(narrow)::value;
                        // Four samples with the positions stepped one by one as below
                        // (and wrapped there, with Wrapping).
                        auto chained = [&](auto wrapping) {
                            constexpr bool Wrapping = decltype(wrapping)::value;
                            std::int64_t p[4];
                            double q[4];
                            for (int j = 0; j < 4; ++j) {
                                const double inc = steady ? steadyStep : double(ratioRow[i + j]) * base;
                                q[j] = pos;
                                p[j] = std::int64_t(pos);
                                pos += inc;
                                if (Wrapping && pos >= le) pos = wrapForward(pos, ls, le);
                            }
                            // Gathered in registers: a vector load of four
                            // scalar stores would wait for them to leave the store buffer.
                            __m128 tv;
                            if constexpr (Narrow) {
                                tv = fractions4(q);
                            } else {
                                tv = _mm_setr_ps(float(q[0] - double(p[0])), float(q[1] - double(p[1])),
                                                 float(q[2] - double(p[2])), float(q[3] - double(p[3])));
                            }
                            const __m128 amp = _mm_loadu_ps(ampRow + i);
                            _mm_storeu_ps(o0 + i, _mm_mul_ps(Interp::four(s0, p, tv), amp));
                            if (Chans > 1) _mm_storeu_ps(o1 + i, _mm_mul_ps(Interp::four(s1, p, tv), amp));
                            k -= 4;
                            i += 4;
                        };
                        if constexpr (Narrow) {
                            if (looping) {
                                int left = n - i;
#if ZV_PLAYBACK_WIDE
                                if constexpr (std::is_same_v<Interp, Hermite>) {
                                    if (wideLanes && left >= 8) {
                                        const int m = left & ~7;
                                        pos = hermiteLooped8(s0, Chans > 1 ? s1 : nullptr, o0 + i,
                                                             Chans > 1 ? o1 + i : nullptr, ampRow + i,
                                                             steady ? nullptr : ratioRow + i, m, pos, base,
                                                             steadyStep, stepMax, ls, le);
                                        i += m;
                                        left -= m;
                                    }
                                }
#endif
                                for (; left >= 4; left -= 4) chained(std::true_type{});
                                // The last few go one by one below.
                                k = 0;
                                return;
                            }
                            // A steady ratio: each position from the run's start and
                            // its count, the same values without a chain of additions.
                            while (steady && k > 0) {
                                double d = 0;
                                const int run = sameStepRun(pos, steadyStep, k, d);
                                int m = run & ~3;
#if ZV_PLAYBACK_WIDE
                                // The eight-lane run takes the stretch's last few too.
                                if constexpr (std::is_same_v<Interp, Hermite>) {
                                    if (wideLanes && run == k) m = k;
                                }
#endif
                                if (m == 0 && k < 4) break;
                                if (m == 0) {
                                    // A binade's last few steps, or a tie.
#if ZV_PLAYBACK_WIDE
                                    if constexpr (std::is_same_v<Interp, Hermite>) {
                                        if (wideLanes && k >= 8) {
                                            pos = hermiteChained8(s0, Chans > 1 ? s1 : nullptr, o0 + i,
                                                                  Chans > 1 ? o1 + i : nullptr, ampRow + i,
                                                                  nullptr, 8, pos, base, steadyStep, steadyStep);
                                            i += 8;
                                            k -= 8;
                                            continue;
                                        }
                                    }
#endif
                                    chained(std::false_type{});
                                    continue;
                                }
                                int wide = 0;
#if ZV_PLAYBACK_WIDE
                                if constexpr (std::is_same_v<Interp, Hermite>) {
                                    if (wideLanes) {
                                        wide = m;
                                        hermiteRun8(s0, Chans > 1 ? s1 : nullptr, o0 + i,
                                                    Chans > 1 ? o1 + i : nullptr, ampRow + i, wide, pos, d);
                                    }
                                }
#endif
                                // Every position of the run is exact: from any of them onward too.
                                if (wide < m) {
                                    const double from = pos + double(wide) * d;
                                    const __m128d d4 = _mm_set1_pd(4 * d);
                                    __m128d a = _mm_setr_pd(from, from + d),
                                            b = _mm_setr_pd(from + 2 * d, from + 3 * d);
                                    for (int j = i + wide; j < i + m; j += 4) {
                                        std::int64_t p[4];
                                        const __m128 tv = split4(a, b, p);
                                        a = _mm_add_pd(a, d4);
                                        b = _mm_add_pd(b, d4);
                                        const __m128 amp = _mm_loadu_ps(ampRow + j);
                                        _mm_storeu_ps(o0 + j, _mm_mul_ps(Interp::four(s0, p, tv), amp));
                                        if (Chans > 1)
                                            _mm_storeu_ps(o1 + j, _mm_mul_ps(Interp::four(s1, p, tv), amp));
                                    }
                                }
                                pos += double(m) * d;
                                i += m;
                                k -= m;
                            }
                        }
#if ZV_PLAYBACK_WIDE
                        if constexpr (Narrow && std::is_same_v<Interp, Hermite>) {
                            if (wideLanes && k >= 8) {
                                const int m = k & ~7;
                                pos = hermiteChained8(s0, Chans > 1 ? s1 : nullptr, o0 + i,
                                                      Chans > 1 ? o1 + i : nullptr, ampRow + i,
                                                      steady ? nullptr : ratioRow + i, m, pos, base, steadyStep,
                                                      stepMax);
                                i += m;
                                k -= m;
                            }
                        }
#endif
                        while (k >= 4) chained(std::false_type{});
                    };
                    // Positions stay below the end of the wave here.
                    if (end < 2147483647.0)
                        four(std::true_type{});
                    else
                        four(std::false_type{});
                }
#endif
                for (; k > 0; --k, ++i) {
                    const double inc = double(ratioAt(i)) * base;
                    const std::int64_t p = std::int64_t(pos);
                    const float amp = rows.amplitude[i];
                    o0[i] = interp(s0, p, pos, inc, length) * amp;
                    if (Chans > 1) o1[i] = interp(s1, p, pos, inc, length) * amp;
                    pos += inc;
                }
                if (i >= n) break;
            }
        }
        if (!Fixed) limits(rows.loopStart[i], rows.loopEnd[i], ls, le);
        const double inc = double(ratioAt(i)) * base;
        if (silent) {
            o0[i] = 0;
            if (Chans > 1) o1[i] = 0;
        } else {
            const std::int64_t k = std::int64_t(pos);
            const float amp = rows.amplitude[i];
            o0[i] = interp(s0, k, pos, inc, length) * amp;
            if (Chans > 1) o1[i] = interp(s1, k, pos, inc, length) * amp;
        }
        const float rd = Fixed ? rows.direction[0] : rows.direction[i];
        switch (mode) {
            case Forward:
            case Backward:
            case Bidirectional:
                if (rd + dir >= 0) {
                    pos += inc;
                    if (pos >= le) {
                        if (mode == Forward || rd >= 1.0f) {
                            pos = wrapForward(pos, ls, le);
                        } else {
                            dir = -1;
                            if (pos > end - 1) pos = end - 1;
                            if (pos < le) pos = le;
                        }
                    }
                } else {
                    pos -= inc;
                    if (pos <= ls) {
                        if (mode == Backward || rd < 0) {
                            pos = le < end - 1 ? le : end - 1;
                        } else {
                            dir = 0;
                            if (pos < start) pos = start;
                        }
                    }
                }
                break;
            case Slice:
            case PinnedSlice:
                pos += inc;
                if (pos >= le) ended = true;
                break;
            default:
                pos += inc;
                if (pos >= end) ended = true;
                break;
        }
        if (ended) {
            st.position = 0;
            st.direction = dir;
            return i + 1;
        }
    }
    st.position = pos;
    st.direction = dir;
    return n;
}

}  // namespace detail

// Fills out[0..channels) with up to n samples. Returns the number produced;
// ended is set when the voice ran out of its range (sample i was written).
template <typename Interp>
int play(State& st, const Source& src, const Rows& rows, const Range& r, float* const* out, int n,
         bool& ended, Interp interp, bool silent = false) {
    ended = false;
#if ZV_PLAYBACK_WIDE
    if constexpr (std::is_same_v<Interp, Hermite>) {
        if (rows.fixedLoop && rows.steadyRatio && !silent && wideLanes)
            if (const int done = steadyHermite(st, src, rows, r, out, n)) return done;
    }
#endif
    if (src.channels > 1)
        return rows.fixedLoop ? detail::playLoop<2, true>(st, src, rows, r, out, n, ended, interp, silent)
                              : detail::playLoop<2, false>(st, src, rows, r, out, n, ended, interp, silent);
    return rows.fixedLoop ? detail::playLoop<1, true>(st, src, rows, r, out, n, ended, interp, silent)
                          : detail::playLoop<1, false>(st, src, rows, r, out, n, ended, interp, silent);
}

// ---- Mixing and pan --------------------------------------------------------------------

// d += clamp01(level + row[i]) * s, by voice and destination channel counts.
void sendVarying(float* const* dst, int dstChannels, float* const* src, int srcChannels, int offset, int n,
                 float level, const float* row);
// d += g * s.
void mixConstant(float* const* dst, int dstChannels, float* const* src, int srcChannels, int offset, int n,
                 float g);
// Linear balance gl = clamp01(1 - p), gr = clamp01(1 + p), p = clamp(pan + row[i], -1, 1);
// in place: the result has dstChannels channels (mono to mono is not used).
void panVarying(float* const* buf, int srcChannels, int dstChannels, int n, float pan, const float* row);
void panConstant(float* const* buf, int srcChannels, int dstChannels, int n, float pan);
// panConstant, then buf *= volume, then mixConstant(dst, dstChannels, buf,
// dstChannels, offset, n, g) in one pass: the same products in the same
// order per sample. buf is left as it was.
void panMixConstant(float* const* dst, int dstChannels, float* const* buf, int srcChannels, int offset, int n,
                    float pan, float volume, float g);
// The same with pan and volume moving: p from pan + panRow[i], the volume
// clamp01(volume + volumeRow[i]), as panVarying and the volume pass take
// them. A null row holds still: p from pan, and volume as it is.
void panMixVarying(float* const* dst, int dstChannels, float* const* buf, int srcChannels, int offset, int n,
                   float pan, const float* panRow, float volume, const float* volumeRow, float g);

}  // namespace ZV::Playback
