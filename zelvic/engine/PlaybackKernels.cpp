#include "zelvic/engine/PlaybackKernels.h"

#include <type_traits>

#if ZV_PLAYBACK_WIDE
#include <immintrin.h>
#endif

namespace ZV::Playback {

#if ZV_PLAYBACK_WIDE
const bool wideLanes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

namespace {

#define ZV_WIDE __attribute__((target("avx2"))) inline

// Four taps s[n-1..n+2] of eight positions, by tap; lanes 0-3 the positions n[0..3].
ZV_WIDE void taps8(const float* s, const std::uint32_t* n, __m256 (&m)[4]) {
    const float* p = s - 1;
    __m256 r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + n[j])), _mm_loadu_ps(p + n[j + 4]),
                                    1);
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpacklo_ps(r[2], r[3]);
    const __m256 t2 = _mm256_unpackhi_ps(r[0], r[1]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    m[0] = _mm256_shuffle_ps(t0, t1, 0x44);
    m[1] = _mm256_shuffle_ps(t0, t1, 0xEE);
    m[2] = _mm256_shuffle_ps(t2, t3, 0x44);
    m[3] = _mm256_shuffle_ps(t2, t3, 0xEE);
}

ZV_WIDE __m256 hermiteOf(const __m256 (&m)[4], __m256 t) {
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 c1 = _mm256_mul_ps(_mm256_sub_ps(m[2], m[0]), half);
    const __m256 v = _mm256_sub_ps(m[1], m[2]);
    const __m256 w = _mm256_add_ps(c1, v);
    const __m256 a = _mm256_add_ps(_mm256_add_ps(w, v), _mm256_mul_ps(_mm256_sub_ps(m[3], m[1]), half));
    const __m256 b = _mm256_add_ps(w, a);
    const __m256 x = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(a, t), b), t), c1);
    return _mm256_add_ps(_mm256_mul_ps(x, t), m[1]);
}

ZV_WIDE __m256 hermite8(const float* s, const std::uint32_t* n, __m256 t) {
    __m256 m[4];
    taps8(s, n, m);
    return hermiteOf(m, t);
}

// The taps of eight positions n0 + k[j], each k[j] below 8: tap i of lane j
// is lane k[j] of the eight samples from s[n0 - 1 + i], picked in registers
// in place of a load for each position. (Two windows and a blend for k up
// to 15 cost more than the loads.)
ZV_WIDE __m256 hermiteNear8(const float* s, std::int32_t n0, __m256i k, __m256 t) {
    const float* p = s + n0 - 1;
    __m256 m[4];
    for (int i = 0; i < 4; ++i) m[i] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + i), k);
    return hermiteOf(m, t);
}

// The fractions of eight positions (>= 0, below 2^31) in single precision.
// Truncating in place takes fewer and shorter steps than the way through
// int32 and back, to the same whole parts.
ZV_WIDE __m256 fractions8(__m256d a, __m256d b) {
    constexpr int down = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m128 ta = _mm256_cvtpd_ps(_mm256_sub_pd(a, _mm256_round_pd(a, down)));
    const __m128 tb = _mm256_cvtpd_ps(_mm256_sub_pd(b, _mm256_round_pd(b, down)));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(ta), tb, 1);
}

// One group of eight positions, lanes 0-3 in a and 4-7 in b, times amp;
// with Part only the first `lanes` are read from amp and stored (the lanes
// past them should repeat the last one's position: then they read no taps
// past the group's own).
template <bool Stereo, bool Near, bool Part>
ZV_WIDE void group8(const float* s0, const float* s1, float* o0, float* o1, const float* amp, __m256d a,
                    __m256d b, int lanes = 8) {
    const __m256i mask =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    // Positions below 2^31: the 32-bit truncation is the 64-bit one.
    const __m128i ia = _mm256_cvttpd_epi32(a), ib = _mm256_cvttpd_epi32(b);
    const __m256 t = fractions8(a, b);
    const __m256 g = Part ? _mm256_maskload_ps(amp, mask) : _mm256_loadu_ps(amp);
    __m256 v0, v1 = g;
    if constexpr (Near) {
        const std::int32_t n0 = _mm_cvtsi128_si32(ia);
        const __m256i k = _mm256_sub_epi32(_mm256_set_m128i(ib, ia), _mm256_broadcastd_epi32(ia));
        v0 = hermiteNear8(s0, n0, k, t);
        if (Stereo) v1 = hermiteNear8(s1, n0, k, t);
    } else {
        const std::uint64_t a0 = std::uint64_t(_mm_cvtsi128_si64(ia)),
                            a1 = std::uint64_t(_mm_extract_epi64(ia, 1));
        const std::uint64_t b0 = std::uint64_t(_mm_cvtsi128_si64(ib)),
                            b1 = std::uint64_t(_mm_extract_epi64(ib, 1));
        const std::uint32_t n[8] = {std::uint32_t(a0), std::uint32_t(a0 >> 32), std::uint32_t(a1),
                                    std::uint32_t(a1 >> 32), std::uint32_t(b0), std::uint32_t(b0 >> 32),
                                    std::uint32_t(b1), std::uint32_t(b1 >> 32)};
        v0 = hermite8(s0, n, t);
        if (Stereo) v1 = hermite8(s1, n, t);
    }
    v0 = _mm256_mul_ps(v0, g);
    v1 = _mm256_mul_ps(v1, g);
    if constexpr (Part) {
        _mm256_maskstore_ps(o0, mask, v0);
        if (Stereo) _mm256_maskstore_ps(o1, mask, v1);
    } else {
        _mm256_storeu_ps(o0, v0);
        if (Stereo) _mm256_storeu_ps(o1, v1);
    }
}

// Near picks the taps from one window of eight, for steps that keep a
// group's positions within it; else each position's taps are loaded.
template <bool Stereo, bool Near>
__attribute__((target("avx2"))) void run8(const float* s0, const float* s1, float* o0, float* o1,
                                          const float* amp, int count, double pos, double d) {
    const __m256d step = _mm256_set1_pd(8 * d);
    __m256d a = _mm256_setr_pd(pos, pos + d, pos + 2 * d, pos + 3 * d);
    __m256d b = _mm256_setr_pd(pos + 4 * d, pos + 5 * d, pos + 6 * d, pos + 7 * d);
    int j = 0;
    // Two groups a turn: the loop's own steps are a tenth of a group's work.
    for (; j + 16 <= count; j += 16) {
        group8<Stereo, Near, false>(s0, s1, o0 + j, Stereo ? o1 + j : o1, amp + j, a, b);
        a = _mm256_add_pd(a, step);
        b = _mm256_add_pd(b, step);
        group8<Stereo, Near, false>(s0, s1, o0 + j + 8, Stereo ? o1 + j + 8 : o1, amp + j + 8, a, b);
        a = _mm256_add_pd(a, step);
        b = _mm256_add_pd(b, step);
    }
    if (j + 8 <= count) {
        group8<Stereo, Near, false>(s0, s1, o0 + j, Stereo ? o1 + j : o1, amp + j, a, b);
        a = _mm256_add_pd(a, step);
        b = _mm256_add_pd(b, step);
        j += 8;
    }
    // The last few: the lanes past them take the last one's position.
    if (j < count) {
        const __m256d last = _mm256_set1_pd(pos + double(count - 1) * d);
        group8<Stereo, Near, true>(s0, s1, o0 + j, Stereo ? o1 + j : o1, amp + j, _mm256_min_pd(a, last),
                                   _mm256_min_pd(b, last), count - j);
    }
}

// The samples of one group of eight from its positions' whole parts and
// fractions, times amp. Positions that keep within the group's first eight
// samples (no wrap back among them, the sums' roundings not past them) take
// their taps from a window as run8 does.
template <bool Stereo, bool Near>
ZV_WIDE void checkedGroup8(const float* s0, const float* s1, float* o0, float* o1, const float* amp,
                           __m128i ia, __m128i ib, __m256 t) {
    const __m256 g = _mm256_loadu_ps(amp);
    const __m256i whole = _mm256_set_m128i(ib, ia);
    const std::int32_t n0 = _mm_cvtsi128_si32(ia);
    const __m256i k = _mm256_sub_epi32(whole, _mm256_broadcastd_epi32(ia));
    if (Near && _mm256_testz_si256(k, _mm256_set1_epi32(~7))) {
        _mm256_storeu_ps(o0, _mm256_mul_ps(hermiteNear8(s0, n0, k, t), g));
        if (Stereo) _mm256_storeu_ps(o1, _mm256_mul_ps(hermiteNear8(s1, n0, k, t), g));
    } else {
        alignas(32) std::uint32_t n[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(n), whole);
        _mm256_storeu_ps(o0, _mm256_mul_ps(hermite8(s0, n, t), g));
        if (Stereo) _mm256_storeu_ps(o1, _mm256_mul_ps(hermite8(s1, n, t), g));
    }
}

// Eight positions a step at a time, each of the ratio row's step (or of
// step), with Wraps through the forward loop [ls, le) in the order the
// additions one by one take; then as run8, Near where no step passes 1.
template <bool Stereo, bool Wraps, bool Near>
__attribute__((target("avx2"))) double chained8(const float* s0, const float* s1, float* o0, float* o1,
                                                const float* amp, const float* ratio, int count, double pos,
                                                double base, double step, double ls, double le) {
    // A steady step between the wraps: where sameStepRun holds for a group
    // (one binade, no tie) its positions are pos + k d, the additions' sums,
    // without waiting on them one by one. top ends the binade of d.
    const bool gridded = Wraps && !ratio;
    double d = 0, top = 0;
    bool onGrid = false;
    auto regrid = [&] {
        onGrid = sameStepRun(pos, step, 8, d) == 8;
        std::uint64_t bits;
        __builtin_memcpy(&bits, &pos, sizeof bits);
        bits &= 0x7FF0000000000000ull;
        __builtin_memcpy(&top, &bits, sizeof top);
        top *= 2;
    };
    if (gridded) regrid();
    for (int j = 0; j < count; j += 8) {
        __m256d a, b;
        if (onGrid && pos + 7 * d < le && pos + 8 * d < top) {
            const __m256d p = _mm256_set1_pd(pos), dd = _mm256_set1_pd(d);
            a = _mm256_add_pd(p, _mm256_mul_pd(dd, _mm256_setr_pd(0, 1, 2, 3)));
            b = _mm256_add_pd(p, _mm256_mul_pd(dd, _mm256_setr_pd(4, 5, 6, 7)));
            pos += 8 * d;
            if (pos >= le) {
                pos = wrapForward(pos, ls, le);
                regrid();
            }
        } else {
            double q[8];
            bool wrapped = false;
            for (int k = 0; k < 8; ++k) {
                q[k] = pos;
                pos += ratio ? double(ratio[j + k]) * base : step;
                if (Wraps && pos >= le) {
                    pos = wrapForward(pos, ls, le);
                    wrapped = true;
                }
            }
            // Put together in registers: a vector load of the scalar stores would
            // wait for them to leave the store buffer.
            a = _mm256_setr_pd(q[0], q[1], q[2], q[3]);
            b = _mm256_setr_pd(q[4], q[5], q[6], q[7]);
            // A tie holds for the binade: it is tried again past a wrap or the binade.
            if (gridded && (wrapped || pos >= top)) regrid();
        }
        const __m128i ia = _mm256_cvttpd_epi32(a), ib = _mm256_cvttpd_epi32(b);
        checkedGroup8<Stereo, Near>(s0, s1, o0 + j, Stereo ? o1 + j : o1, amp + j, ia, ib, fractions8(a, b));
    }
    return pos;
}

// r moved up by Bytes / 4 lanes, zeros below: the ratios of earlier lanes.
template <int Bytes>
ZV_WIDE __m128 later(__m128 r) {
    return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(r), Bytes));
}

// The eight positions from pos with the steps ratio[0..8) x step, each pos
// plus the steps before it; pos moves past the last. The sums need the row
// alone, not the position: a group waits on one addition in place of eight
// in a row. A sum of a few single-precision ratios is exact in double, and
// its one product by step stands for the sum of the steps: the positions
// keep within a few units in the last place of the additions one by one.
// ea sums the ratios before each of the first four; eb adds the four before
// each of the last four, loaded from the row at an offset in place of
// shuffles across the vectors' halves. p holds pos in every lane.
ZV_WIDE void summed8(const float* ratio, __m256d base, __m256d& p, __m256d& a, __m256d& b) {
    const __m128 r = _mm_loadu_ps(ratio);
    const __m256d ea =
        _mm256_add_pd(_mm256_add_pd(_mm256_cvtps_pd(later<4>(r)), _mm256_cvtps_pd(later<8>(r))),
                      _mm256_cvtps_pd(later<12>(r)));
    const __m256d four = _mm256_add_pd(
        _mm256_add_pd(_mm256_cvtps_pd(r), _mm256_cvtps_pd(_mm_loadu_ps(ratio + 1))),
        _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(ratio + 2)), _mm256_cvtps_pd(_mm_loadu_ps(ratio + 3))));
    const __m256d eb = _mm256_add_pd(ea, four);
    a = _mm256_add_pd(p, _mm256_mul_pd(ea, base));
    b = _mm256_add_pd(p, _mm256_mul_pd(eb, base));
    // Lane 3 past the last ratio is the next group's start: spread to every
    // lane, it takes no way through a scalar and back.
    const __m256d end =
        _mm256_add_pd(p, _mm256_mul_pd(_mm256_add_pd(eb, _mm256_cvtps_pd(_mm_loadu_ps(ratio + 4))), base));
    p = _mm256_permute4x64_pd(end, 0xFF);
}

// chained8 for a ratio row without wraps, the positions by summed8: each
// group's positions are made while the taps of the one before load.
template <bool Stereo, bool Near>
__attribute__((target("avx2"))) double summedRun8(const float* s0, const float* s1, float* o0, float* o1,
                                                  const float* amp, const float* ratio, int count, double pos,
                                                  double base) {
    const __m256d step = _mm256_set1_pd(base);
    __m256d p = _mm256_set1_pd(pos), a, b;
    summed8(ratio, step, p, a, b);
    // Every group but the last makes the next one's positions: the test
    // for a next group once a turn, with the loop's own.
    int j = 0;
    for (; j + 8 < count; j += 8) {
        const __m128i ia = _mm256_cvttpd_epi32(a), ib = _mm256_cvttpd_epi32(b);
        const __m256 t = fractions8(a, b);
        summed8(ratio + j + 8, step, p, a, b);
        checkedGroup8<Stereo, Near>(s0, s1, o0 + j, Stereo ? o1 + j : o1, amp + j, ia, ib, t);
    }
    checkedGroup8<Stereo, Near>(s0, s1, o0 + j, Stereo ? o1 + j : o1, amp + j, _mm256_cvttpd_epi32(a),
                                _mm256_cvttpd_epi32(b), fractions8(a, b));
    return _mm256_cvtsd_f64(p);
}

#undef ZV_WIDE

}  // namespace

// The four-lane scan of playLoop eight lanes wide.
__attribute__((target("avx2"))) bool scanRatios8(const float* r, int n, float& rmax) {
    const __m256 first = _mm256_set1_ps(r[0]);
    __m256 h0 = _mm256_setzero_ps(), h1 = h0, h2 = h0, h3 = h0, differs = h0;
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256 v0 = _mm256_loadu_ps(r + i), v1 = _mm256_loadu_ps(r + i + 8);
        const __m256 v2 = _mm256_loadu_ps(r + i + 16), v3 = _mm256_loadu_ps(r + i + 24);
        h0 = _mm256_max_ps(v0, h0);
        h1 = _mm256_max_ps(v1, h1);
        h2 = _mm256_max_ps(v2, h2);
        h3 = _mm256_max_ps(v3, h3);
        differs = _mm256_or_ps(
            differs,
            _mm256_or_ps(
                _mm256_or_ps(_mm256_cmp_ps(v0, first, _CMP_NEQ_UQ), _mm256_cmp_ps(v1, first, _CMP_NEQ_UQ)),
                _mm256_or_ps(_mm256_cmp_ps(v2, first, _CMP_NEQ_UQ), _mm256_cmp_ps(v3, first, _CMP_NEQ_UQ))));
    }
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(r + i);
        h0 = _mm256_max_ps(v, h0);
        differs = _mm256_or_ps(differs, _mm256_cmp_ps(v, first, _CMP_NEQ_UQ));
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, _mm256_max_ps(_mm256_max_ps(h0, h1), _mm256_max_ps(h2, h3)));
    for (float v : lanes) rmax = v > rmax ? v : rmax;
    bool steady = _mm256_movemask_ps(differs) == 0;
    for (; i < n; ++i) {
        rmax = r[i] > rmax ? r[i] : rmax;
        steady = steady && r[i] == r[0];
    }
    return steady;
}

// Steps above 1 would leave the window in most groups: the check alone would cost.
double hermiteChained8(const float* s0, const float* s1, float* o0, float* o1, const float* amp,
                       const float* ratio, int count, double pos, double base, double step, double stepMax) {
    auto run = [&](auto near) {
        constexpr bool N = decltype(near)::value;
        if (ratio)
            return s1 ? summedRun8<true, N>(s0, s1, o0, o1, amp, ratio, count, pos, base)
                      : summedRun8<false, N>(s0, s1, o0, o1, amp, ratio, count, pos, base);
        return s1 ? chained8<true, false, N>(s0, s1, o0, o1, amp, ratio, count, pos, base, step, 0, 0)
                  : chained8<false, false, N>(s0, s1, o0, o1, amp, ratio, count, pos, base, step, 0, 0);
    };
    return stepMax <= 1 ? run(std::true_type{}) : run(std::false_type{});
}

double hermiteLooped8(const float* s0, const float* s1, float* o0, float* o1, const float* amp,
                      const float* ratio, int count, double pos, double base, double step, double stepMax,
                      double ls, double le) {
    auto run = [&](auto near) {
        constexpr bool N = decltype(near)::value;
        return s1 ? chained8<true, true, N>(s0, s1, o0, o1, amp, ratio, count, pos, base, step, ls, le)
                  : chained8<false, true, N>(s0, s1, o0, o1, amp, ratio, count, pos, base, step, ls, le);
    };
    return stepMax <= 1 ? run(std::true_type{}) : run(std::false_type{});
}

void hermiteRun8(const float* s0, const float* s1, float* o0, float* o1, const float* amp, int count,
                 double pos, double d) {
    // A group's last position is its first plus exactly 7 d (the run stays
    // in one binade): its sample lies less than 7 d + 1 past the first's.
    auto run = [&](auto stereo) {
        constexpr bool S = decltype(stereo)::value;
        if (d <= 1)
            run8<S, true>(s0, s1, o0, o1, amp, count, pos, d);
        else
            run8<S, false>(s0, s1, o0, o1, amp, count, pos, d);
    };
    if (s1)
        run(std::true_type{});
    else
        run(std::false_type{});
}

// playLoop's first stretch where it takes the whole call: the same clamps
// of the position, the same bound and the same run.
int steadyHermite(State& st, const Source& src, const Rows& rows, const Range& r, float* const* out, int n) {
    double pos = st.position;
    if (pos < 0) pos = 0;
    if (src.length > 0 && pos >= double(src.length)) pos = (pos - std::floor(pos)) + double(src.length - 1);
    const float ratio = rows.ratio[0];
    if (n <= 0 || !(ratio > 0) || !(rows.direction[0] + st.direction >= 0) || !(r.end < 2147483647.0)) return 0;
    const double step = double(ratio) * r.baseIncrement;
    if (!(step > 0)) return 0;
    double bound = r.end;
    if (r.mode >= Forward && r.mode <= PinnedSlice) {
        double ls;
        loopLimits(r, rows.loopStart[0], rows.loopEnd[0], ls, bound);
    }
    if ((bound - pos) / step - 1 < double(n)) return 0;
    double d = 0;
    if (sameStepRun(pos, step, n, d) != n) return 0;
    const bool stereo = src.channels > 1;
    hermiteRun8(src.channel[0], stereo ? src.channel[1] : nullptr, out[0], stereo ? out[1] : nullptr,
                rows.amplitude, n, pos, d);
    st.position = pos + double(n) * d;
    return n;
}
#endif

double sincReference(const float* s, std::int64_t n, double t, double increment, int N, int lo, int hi) {
    constexpr double pi = double(3.14159265358979323846f);
    if (t < 1e-25) t = 1e-25;
    double inc = std::fabs(increment);
    if (inc < 1e-25) inc = 1e-25;
    const double c = inc > 1.0 ? 1.0 / inc : 1.0;
    double sum = 0;
    for (int k = lo; k <= hi; ++k) {
        const double x = double(k) - t;
        sum += std::sin(pi * c * x) / (pi * x) * (0.5 + 0.5 * std::cos(pi * x / N)) * double(s[n + k]);
    }
    return sum;
}

void sendVarying(float* const* d, int dc, float* const* s, int sc, int offset, int n, float level,
                 const float* row) {
    if (!d || dc <= 0) return;
    float* d0 = d[0] + offset;
    if (dc == 1) {
        if (sc == 1)
            for (int i = 0; i < n; ++i) d0[i] += clamp01(level + row[i]) * s[0][i];
        else
            for (int i = 0; i < n; ++i) d0[i] += clamp01(level + row[i]) * (s[0][i] + s[1][i]) * 0.5f;
        return;
    }
    float* d1 = d[1] + offset;
    const float* s1 = sc == 1 ? s[0] : s[1];
    for (int i = 0; i < n; ++i) {
        const float g = clamp01(level + row[i]);
        d0[i] += g * s[0][i];
        d1[i] += g * s1[i];
    }
}

void mixConstant(float* const* d, int dc, float* const* s, int sc, int offset, int n, float g) {
    if (!d || dc <= 0) return;
    float* d0 = d[0] + offset;
    if (dc == 1) {
        if (sc == 1)
            for (int i = 0; i < n; ++i) d0[i] += g * s[0][i];
        else
            for (int i = 0; i < n; ++i) d0[i] += g * (s[0][i] + s[1][i]) * 0.5f;
        return;
    }
    float* d1 = d[1] + offset;
    const float* s1 = sc == 1 ? s[0] : s[1];
    for (int i = 0; i < n; ++i) {
        d0[i] += g * s[0][i];
        d1[i] += g * s1[i];
    }
}

void panVarying(float* const* b, int sc, int dc, int n, float pan, const float* row) {
    float* l = b[0];
    float* r = b[1];
    if (sc == 1 && dc == 1) return;
    for (int i = 0; i < n; ++i) {
        const float p = clampBipolar(pan + row[i]);
        const float gl = clamp01(1 - p), gr = clamp01(1 + p);
        if (sc == 1) {
            const float x = l[i];
            l[i] = gl * x;
            r[i] = gr * x;
        } else if (dc == 1) {
            l[i] = (gl * l[i] + gr * r[i]) * 0.5f;
        } else {
            l[i] *= gl;
            r[i] *= gr;
        }
    }
}

void panConstant(float* const* b, int sc, int dc, int n, float pan) {
    float* l = b[0];
    float* r = b[1];
    if (sc == 1 && dc == 1) return;
    const float p = clampBipolar(pan);
    const float gl = clamp01(1 - p), gr = clamp01(1 + p);
    for (int i = 0; i < n; ++i) {
        if (sc == 1) {
            const float x = l[i];
            l[i] = gl * x;
            r[i] = gr * x;
        } else if (dc == 1) {
            l[i] = (gr * r[i] + gl * l[i]) * 0.5f;
        } else {
            l[i] *= gl;
            r[i] *= gr;
        }
    }
}

namespace {

// Products by a gain of exactly 1 leave their operand as it is: they are left out.
template <bool UnitGain, bool UnitBalance>
__attribute__((always_inline)) inline void panMixHeldBody(float* d0, float* d1, int dc, const float* l,
                                                          const float* r, int sc, int n, float gl, float gr,
                                                          float v, float g) {
    auto gain = [g](float x) { return UnitGain ? x : g * x; };
    auto left = [gl](float x) { return UnitBalance ? x : x * gl; };
    auto right = [gr](float x) { return UnitBalance ? x : x * gr; };
    if (dc == 1) {
        if (sc == 1)
            for (int i = 0; i < n; ++i) d0[i] += gain(l[i] * v);
        else
            for (int i = 0; i < n; ++i) d0[i] += gain(((gr * r[i] + gl * l[i]) * 0.5f) * v);
        return;
    }
    if (sc == 1) {
        for (int i = 0; i < n; ++i) {
            const float x = l[i];
            d0[i] += gain(left(x) * v);
            d1[i] += gain(right(x) * v);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        d0[i] += gain(left(l[i]) * v);
        d1[i] += gain(right(r[i]) * v);
    }
}

template <bool UnitGain, bool UnitBalance>
void panMixHeld(float* d0, float* d1, int dc, const float* l, const float* r, int sc, int n, float gl,
                float gr, float v, float g) {
    panMixHeldBody<UnitGain, UnitBalance>(d0, d1, dc, l, r, sc, n, gl, gr, v, g);
}

#if ZV_PLAYBACK_WIDE
// The same loops eight lanes wide: each sample's products as they stand.
// The last few samples take one masked group, not a narrower loop and a
// scalar one after it. A balance of 1 multiplies exactly, so it needs no
// form of its own (nor the branch choosing it).
// One group of eight from i; with Part only the lanes of mask are read and written.
template <bool UnitGain, int Dc, int Sc, bool Part>
__attribute__((target("avx2"), always_inline)) inline void panMixGroup8(float* d0, float* d1, const float* l,
                                                                        const float* r, int i, __m256 vl,
                                                                        __m256 vr, __m256 vv, __m256 vg,
                                                                        __m256i mask) {
    const auto load = [mask](const float* p) __attribute__((target("avx2"))) {
        return Part ? _mm256_maskload_ps(p, mask) : _mm256_loadu_ps(p);
    };
    const auto store = [=](float* p, __m256 x) __attribute__((target("avx2"))) {
        if constexpr (Part)
            _mm256_maskstore_ps(p, mask, x);
        else
            _mm256_storeu_ps(p, x);
    };
    const auto gain = [vg](__m256 x) __attribute__((target("avx2"))) {
        return UnitGain ? x : _mm256_mul_ps(vg, x);
    };
    const __m256 x = load(l + i);
    if constexpr (Dc == 1) {
        __m256 m = x;
        if constexpr (Sc == 2)
            m = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(vr, load(r + i)), _mm256_mul_ps(vl, x)),
                              _mm256_set1_ps(0.5f));
        store(d0 + i, _mm256_add_ps(load(d0 + i), gain(_mm256_mul_ps(m, vv))));
        return;
    }
    const __m256 y = Sc == 1 ? x : load(r + i);
    store(d0 + i, _mm256_add_ps(load(d0 + i), gain(_mm256_mul_ps(_mm256_mul_ps(x, vl), vv))));
    store(d1 + i, _mm256_add_ps(load(d1 + i), gain(_mm256_mul_ps(_mm256_mul_ps(y, vr), vv))));
}

template <bool UnitGain, int Dc, int Sc>
__attribute__((target("avx2"), always_inline)) inline void panMixRun8(float* d0, float* d1, const float* l,
                                                                      const float* r, int n, __m256 vl,
                                                                      __m256 vr, __m256 vv, __m256 vg) {
    int i = 0;
    for (; i + 8 <= n; i += 8)
        panMixGroup8<UnitGain, Dc, Sc, false>(d0, d1, l, r, i, vl, vr, vv, vg, _mm256_setzero_si256());
    if (i < n)
        panMixGroup8<UnitGain, Dc, Sc, true>(
            d0, d1, l, r, i, vl, vr, vv, vg,
            _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

template <bool UnitGain>
__attribute__((target("avx2"))) void panMixHeldWide(float* d0, float* d1, int dc, const float* l,
                                                    const float* r, int sc, int n, float gl, float gr,
                                                    float v, float g) {
    const __m256 vl = _mm256_set1_ps(gl), vr = _mm256_set1_ps(gr), vv = _mm256_set1_ps(v),
                 vg = _mm256_set1_ps(g);
    if (dc == 1) {
        if (sc == 1)
            panMixRun8<UnitGain, 1, 1>(d0, d1, l, r, n, vl, vr, vv, vg);
        else
            panMixRun8<UnitGain, 1, 2>(d0, d1, l, r, n, vl, vr, vv, vg);
    } else if (sc == 1) {
        panMixRun8<UnitGain, 2, 1>(d0, d1, l, r, n, vl, vr, vv, vg);
    } else {
        panMixRun8<UnitGain, 2, 2>(d0, d1, l, r, n, vl, vr, vv, vg);
    }
}
#endif

}  // namespace

void panMixConstant(float* const* d, int dc, float* const* b, int sc, int offset, int n, float pan, float v,
                    float g) {
    if (!d || dc <= 0) return;
    const float* l = b[0];
    const float* r = b[1];
    float* d0 = d[0] + offset;
    float* d1 = dc > 1 ? d[1] + offset : d0;
    const float p = clampBipolar(pan);
    const float gl = clamp01(1 - p), gr = clamp01(1 + p);
#if ZV_PLAYBACK_WIDE
    if (wideLanes) {
        (g == 1 ? panMixHeldWide<true> : panMixHeldWide<false>)(d0, d1, dc, l, r, sc, n, gl, gr, v, g);
        return;
    }
#endif
    const bool unitBalance = gl == 1 && gr == 1;
    if (g == 1)
        (unitBalance ? panMixHeld<true, true> : panMixHeld<true, false>)(d0, d1, dc, l, r, sc, n, gl, gr, v,
                                                                         g);
    else
        (unitBalance ? panMixHeld<false, true> : panMixHeld<false, false>)(d0, d1, dc, l, r, sc, n, gl, gr, v,
                                                                           g);
}

namespace {

template <bool MovingPan, bool MovingVolume, bool UnitGain>
__attribute__((always_inline)) inline void panMixRowsBody(float* const* d, int dc, float* const* b, int sc,
                                                          int offset, int n, float pan, const float* panRow,
                                                          float volume, const float* volumeRow, float g) {
    const float* l = b[0];
    const float* r = b[1];
    float* d0 = d[0] + offset;
    const float p0 = clampBipolar(pan);
    const float gl0 = clamp01(1 - p0), gr0 = clamp01(1 + p0);
    auto gl = [=](int i) { return MovingPan ? clamp01(1 - clampBipolar(pan + panRow[i])) : gl0; };
    auto gr = [=](int i) { return MovingPan ? clamp01(1 + clampBipolar(pan + panRow[i])) : gr0; };
    auto vol = [=](int i) { return MovingVolume ? clamp01(volume + volumeRow[i]) : volume; };
    auto gain = [g](float x) { return UnitGain ? x : g * x; };
    if (dc == 1) {
        if (sc == 1)
            for (int i = 0; i < n; ++i) d0[i] += gain(l[i] * vol(i));
        else
            for (int i = 0; i < n; ++i) d0[i] += gain(((gl(i) * l[i] + gr(i) * r[i]) * 0.5f) * vol(i));
        return;
    }
    float* d1 = d[1] + offset;
    if (sc == 1) r = l;
    for (int i = 0; i < n; ++i) {
        const float v = vol(i);
        d0[i] += gain((l[i] * gl(i)) * v);
        d1[i] += gain((r[i] * gr(i)) * v);
    }
}

template <bool MovingPan, bool MovingVolume, bool UnitGain>
void panMixRows(float* const* d, int dc, float* const* b, int sc, int offset, int n, float pan,
                const float* panRow, float volume, const float* volumeRow, float g) {
    panMixRowsBody<MovingPan, MovingVolume, UnitGain>(d, dc, b, sc, offset, n, pan, panRow, volume, volumeRow,
                                                      g);
}

#if ZV_PLAYBACK_WIDE
template <bool MovingPan, bool MovingVolume, bool UnitGain>
__attribute__((target("avx2"))) void panMixRowsWide(float* const* d, int dc, float* const* b, int sc,
                                                    int offset, int n, float pan, const float* panRow,
                                                    float volume, const float* volumeRow, float g) {
    panMixRowsBody<MovingPan, MovingVolume, UnitGain>(d, dc, b, sc, offset, n, pan, panRow, volume, volumeRow,
                                                      g);
}
#endif

}  // namespace

void panMixVarying(float* const* d, int dc, float* const* b, int sc, int offset, int n, float pan,
                   const float* panRow, float volume, const float* volumeRow, float g) {
    if (!d || dc <= 0) return;
    auto run = [&](auto unitGain) {
        constexpr bool U = decltype(unitGain)::value;
#if ZV_PLAYBACK_WIDE
        if (wideLanes) {
            if (panRow && volumeRow)
                panMixRowsWide<true, true, U>(d, dc, b, sc, offset, n, pan, panRow, volume, volumeRow, g);
            else if (panRow)
                panMixRowsWide<true, false, U>(d, dc, b, sc, offset, n, pan, panRow, volume, volumeRow, g);
            else if (volumeRow)
                panMixRowsWide<false, true, U>(d, dc, b, sc, offset, n, pan, panRow, volume, volumeRow, g);
            else
                panMixRowsWide<false, false, U>(d, dc, b, sc, offset, n, pan, panRow, volume, volumeRow, g);
            return;
        }
#endif
        if (panRow && volumeRow)
            panMixRows<true, true, U>(d, dc, b, sc, offset, n, pan, panRow, volume, volumeRow, g);
        else if (panRow)
            panMixRows<true, false, U>(d, dc, b, sc, offset, n, pan, panRow, volume, volumeRow, g);
        else if (volumeRow)
            panMixRows<false, true, U>(d, dc, b, sc, offset, n, pan, panRow, volume, volumeRow, g);
        else
            panMixRows<false, false, U>(d, dc, b, sc, offset, n, pan, panRow, volume, volumeRow, g);
    };
    if (g == 1)
        run(std::true_type{});
    else
        run(std::false_type{});
}

}  // namespace ZV::Playback
