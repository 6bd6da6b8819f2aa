#include "mvplug/dsp/Filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MV_FILTER_WIDE 1
#include <immintrin.h>
#endif

#include "mvplug/StartupTables.h"
#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/ParamText.h"

namespace MvPlug::Filters {

const char16_t* const FilterTypeNames[9] = {u"Off",      u"LowPass",   u"HighPass", u"BandPass", u"Notch",
                                            u"LowShelf", u"HighShelf", u"Peak",     u"AllPass"};
const char16_t* const FilterSlopeNames[3] = {u"24dB", u"12dB", u"6dB"};

namespace {

constexpr float kPi = 3.142857f;             // 22/7 in single precision
constexpr float kMinCutoff = 0.0009070295f;  // 20 Hz / 22050 Hz
constexpr float kMaxCutoff = 0.90702945f;    // 20 kHz / 22050 Hz
constexpr float kInv22050 = 4.5351473e-05f;
constexpr float kSlopeQ[3] = {0.70711356f, 1.0f, 1.0f};

#if MV_FILTER_WIDE
const bool wideLanes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

float fastSin(float x) {
    const float t = x * x;
    return x *
           (((((t * -2.39e-8f + 2.7526e-6f) * t - 0.000198409f) * t + 0.008333332f) * t - 0.16666667f) * t +
            1.0f);
}

float fastCos(float x) {
    const float t = x * x;
    return ((((t * -2.605e-7f + 2.47609e-5f) * t - 0.0013888397f) * t + 0.04166664f) * t - 0.5f) * t + 1.0f;
}

float FilterStage::resonanceCurve(float r) {
    return Startup::kSqrt2 - std::sqrt(r) * (Startup::kSqrt2 - Startup::kOneThird);
}

void FilterStage::setup(const FilterSettings& s) {
    cutoff = signOf(s.freq) * s.freq * s.freq * 20000.0f * kInv22050;
    resonance = s.res;
    drive = s.drive;
    type = s.type;
    slope = s.slope;
    pendingCutoff = pendingResonance = pendingDrive = 0;
    lastCutoff = lastResonance = lastDrive = 0;
}

void FilterStage::commit() {
    cutoff += pendingCutoff;
    resonance += pendingResonance;
    drive += pendingDrive;
    pendingCutoff = pendingResonance = pendingDrive = 0;
}

namespace {

// The sections of one frame in the lanes of a vector: the terms of the older
// samples first and the last output last, as the scalar form.
template <int Sections, typename V>
inline V sectionsOf(V (*m)[4], V x, V b0, V b1, V b2, V a1, V a2) {
    for (int s = 0; s < Sections; ++s) {
        V* q = m[s];
        const V y = (((q[1] * b2 + q[0] * b1) - q[3] * a2) + b0 * x) - q[2] * a1;
        q[1] = q[0];
        q[0] = x;
        q[3] = q[2];
        q[2] = y;
        x = y;
    }
    return x;
}

struct VaryingMod {
    static constexpr bool constant = false;
    static constexpr bool constantShape = false;
    const float *cutoff, *resonance, *drive;
    float c(int k) const { return cutoff[k]; }
    float r(int k) const { return resonance[k]; }
    float d(int k) const { return drive[k]; }
};
struct CutoffMod {
    static constexpr bool constant = false;
    static constexpr bool constantShape = true;
    const float* cutoff;
    float resonance, drive;
    float c(int k) const { return cutoff[k]; }
    float r(int) const { return resonance; }
    float d(int) const { return drive; }
};
struct ConstantMod {
    static constexpr bool constant = true;
    static constexpr bool constantShape = true;
    float cutoff, resonance, drive;
    float c(int) const { return cutoff; }
    float r(int) const { return resonance; }
    float d(int) const { return drive; }
};

// The one-pole smoothing of the stepped forms over a stretch, in pieces of
// kPiece frames: after m frames of s = c*b + a*s, s is a^m*s plus the sum of
// c[i]*b*a^(m-1-i). The sum has no chain from frame to frame, where the
// recursion waits for a product and a sum every frame.
constexpr int kPiece = 8;
// A long span of the lane planning: its stretches, and the movement of the
// targets within it (the cutoff's relative to it) that lets it take one line.
// Below kLongFloor (1.1 kHz) the biquad's rounding, not the line, rules the
// error, and the exact ends keep it where the exact form has it.
constexpr int kSpan = 4;
constexpr float kSlowCutoff = 4e-4f;
constexpr float kSlowResonance = 1e-4f;
constexpr float kLongFloor = 0.05f;
// The cutoff below which the stepped forms filter in the exact form (220 Hz),
// and the frames of such a run taken in one pass.
constexpr float kExactFloor = 0.01f;
constexpr int kExactRun = 64;
// The whole pieces of a half of a call of 512 frames (or of a call of 256),
// which a row on one line over all of it smooths in closed form.
constexpr int kCallPieces = 256 / kPiece;
constexpr int kCallFrames = kCallPieces * kPiece;
// The halves of a call that takes the closed form: 0 where it cannot.
constexpr int callHalves(int frames) {
    return frames == kCallFrames ? 1 : frames == 2 * kCallFrames ? 2 : 0;
}

// Whether a stretch whose targets run from first to last takes the exact
// form, after coefficients for the cutoff last.
inline bool comesLow(float last, float first, float end) {
    return last < kExactFloor || first < kExactFloor || end < kExactFloor;
}

// The smoothing of the exact form, as track takes it.
struct ExactSmoothing {
    double cs, rs;
    const double ca, cb, ra, rb;
    float lc, lr, ld;
    ExactSmoothing(const FilterStage::Smoothing& c, const FilterStage::Smoothing& r, float lastCutoff,
                   float lastResonance, float lastDrive)
        : cs(c.state),
          rs(r.state),
          ca(c.a),
          cb(c.b),
          ra(r.a),
          rb(r.b),
          lc(lastCutoff),
          lr(lastResonance),
          ld(lastDrive) {}
    // One frame's targets (Held: a resonance that holds, its term rb times
    // it); false where they are those reached, with nothing moved.
    template <bool Held>
    [[gnu::always_inline]] bool step(float c, float r, float d, bool usesDrive, double heldTerm) {
        if (c == lc && r == lr && (!usesDrive || d == ld)) return false;
        cs = c * cb + ca * cs;
        rs = (Held ? heldTerm : r * rb) + ra * rs;
        lc = static_cast<float>(cs);
        lr = static_cast<float>(rs);
        ld = d;
        return true;
    }
};
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));
// Whole pieces in one vector each, where the processor has 256-bit ones
// (two halves otherwise).
using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using D4 = double __attribute__((vector_size(32)));

struct PieceWeights {
    double weight[kPiece];     // b*a^j
    double power[kPiece + 1];  // a^m
    D2 pairs[kPiece / 2];      // the weights of frames 2q and 2q+1 of a whole piece
    D4 quads[2];               // pairs 0 and 1, pairs 2 and 3
    // The weights of a line's two ends over m frames (lineSum).
    double first[kPiece + 1], last[kPiece + 1];
    // Over a span of kSpan whole pieces on one line: lane k the state's
    // weight and those of the line's ends after k + 1 pieces (spanStates).
    D4 spanPower, spanFirst, spanLast;
    // The same over a whole call of kCallPieces pieces (callLine).
    D4 callPower[kCallPieces / 4], callFirst[kCallPieces / 4], callLast[kCallPieces / 4];
};

inline PieceWeights piecesOf(const FilterStage::Smoothing& s);

[[gnu::noinline]] const PieceWeights* ownPieces(const FilterStage::Smoothing& s, PieceWeights& mine) {
    mine = piecesOf(s);
    return &mine;
}

inline PieceWeights piecesOf(const FilterStage::Smoothing& s) {
    PieceWeights w;
    w.weight[0] = s.b;
    w.power[0] = 1;
    for (int j = 1; j < kPiece; ++j) w.weight[j] = w.weight[j - 1] * s.a;
    for (int j = 1; j <= kPiece; ++j) w.power[j] = w.power[j - 1] * s.a;
    for (int q = 0; q < kPiece / 2; ++q)
        w.pairs[q] = D2{w.weight[kPiece - 1 - 2 * q], w.weight[kPiece - 2 - 2 * q]};
    for (int h = 0; h < 2; ++h)
        w.quads[h] = D4{w.pairs[2 * h][0], w.pairs[2 * h][1], w.pairs[2 * h + 1][0], w.pairs[2 * h + 1][1]};
    w.first[0] = w.last[0] = 0;
    w.first[1] = s.b;
    w.last[1] = 0;
    for (int m = 2; m <= kPiece; ++m) {
        // Frame i of m weighs b*a^(m-1-i), and sits i/(m-1) of the way to the end.
        double f = 0, l = 0;
        for (int i = 0; i < m; ++i) {
            const double x = double(i) / double(m - 1);
            f += w.weight[m - 1 - i] * (1 - x);
            l += w.weight[m - 1 - i] * x;
        }
        w.first[m] = f;
        w.last[m] = l;
    }
    static_assert(kSpan == 4);
    constexpr int n = kSpan * kPiece;
    double power = 1;
    for (int k = 0; k < kSpan; ++k) {
        const int m = (k + 1) * kPiece;
        double f = 0, l = 0, bak = s.b;  // b*a^(m-1-i) from i = m - 1 down
        for (int i = m - 1; i >= 0; --i, bak *= s.a) {
            const double x = double(i) / double(n - 1);
            f += bak * (1 - x);
            l += bak * x;
        }
        for (int i = 0; i < kPiece; ++i) power *= s.a;
        w.spanPower[k] = power;
        w.spanFirst[k] = f;
        w.spanLast[k] = l;
    }
    // Piece by piece: the sums so far weigh a^kPiece less after another piece.
    constexpr int calls = kCallPieces * kPiece;
    double f = 0, l = 0;
    power = 1;
    for (int k = 0; k < kCallPieces; ++k) {
        double pf = 0, pl = 0;
        for (int i = k * kPiece; i < (k + 1) * kPiece; ++i) {
            const double x = double(i) / double(calls - 1), weight = w.weight[(k + 1) * kPiece - 1 - i];
            pf += weight * (1 - x);
            pl += weight * x;
        }
        power *= w.power[kPiece];
        f = w.power[kPiece] * f + pf;
        l = w.power[kPiece] * l + pl;
        w.callPower[k / 4][k % 4] = power;
        w.callFirst[k / 4][k % 4] = f;
        w.callLast[k / 4][k % 4] = l;
    }
    return w;
}

// The weights of the stages' default smoothing, worked out at load: no
// first-use test on the audio path.
constexpr FilterStage::Smoothing standardSmoothing = FilterStage{}.cutoffSmoothing;
const PieceWeights standardPieces = piecesOf(standardSmoothing);

// The weights of a smoothing: those of the stages' default, or its own in mine.
[[gnu::always_inline]] inline const PieceWeights* piecesFor(const FilterStage::Smoothing& s,
                                                            PieceWeights& mine) {
    if (s.a == standardSmoothing.a && s.b == standardSmoothing.b) return &standardPieces;
    return ownPieces(s, mine);
}

// Whether every lane of a comparison holds.
inline bool allOf(I4 m) {
#if defined(__SSE2__)
    return _mm_movemask_ps((__m128)m) == 0xF;
#else
    return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}

// Whether any lane of a comparison holds.
inline bool anyOf(I4 m) {
#if defined(__SSE2__)
    return _mm_movemask_ps((__m128)m) != 0;
#else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

inline bool sameBits(float a, float b) {
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Whether every frame of a row holds its first value, bit for bit.
inline bool rowHolds(const float* row, int frames) {
    for (int k = 1; k < frames; ++k)
        if (!sameBits(row[k], row[0])) return false;
    return true;
}

// clamp of ParamText, lane by lane the same operations.
inline F4 clamp4(F4 x, float lo, float hi) {
    const F4 fa = (F4)((I4)(x - lo) & 0x7FFFFFFF), fb = (F4)((I4)(x - hi) & 0x7FFFFFFF);
    return ((fa + lo + hi) - fb) * 0.5f;
}

// The weighted sum of one whole piece, frames in c0 and c1.
inline double pieceSum(const PieceWeights& w, F4 c0, F4 c1) {
#if defined(__SSE2__)
    // The upper pairs moved down whole: a shuffle of two lanes each takes
    // them one by one.
    const D2 p0 = (D2)_mm_cvtps_pd((__m128)c0), p2 = (D2)_mm_cvtps_pd((__m128)c1);
    const D2 p1 = (D2)_mm_cvtps_pd(_mm_movehl_ps((__m128)c0, (__m128)c0));
    const D2 p3 = (D2)_mm_cvtps_pd(_mm_movehl_ps((__m128)c1, (__m128)c1));
#else
    const D2 p0 = __builtin_convertvector(__builtin_shufflevector(c0, c0, 0, 1), D2);
    const D2 p1 = __builtin_convertvector(__builtin_shufflevector(c0, c0, 2, 3), D2);
    const D2 p2 = __builtin_convertvector(__builtin_shufflevector(c1, c1, 0, 1), D2);
    const D2 p3 = __builtin_convertvector(__builtin_shufflevector(c1, c1, 2, 3), D2);
#endif
    const D2 sum = (p0 * w.pairs[0] + p2 * w.pairs[2]) + (p1 * w.pairs[1] + p3 * w.pairs[3]);
    return sum[0] + sum[1];
}

// The smoothing's sum over a piece of m frames whose targets lie on the line
// from first to last: first*w.first[m] + last*w.last[m], where frame i of
// the m takes first + (last - first)*i/(m - 1). A control-rate row is such
// a line stretch by stretch, so its two ends stand for the piece's frames.
[[gnu::always_inline]] inline double lineSum(const PieceWeights& w, int m, float first, float last) {
    return double(first) * w.first[m] + double(last) * w.last[m];
}

// lineSum of four whole pieces side by side: the same products and sum in
// every lane.
[[gnu::always_inline]] inline void lineSums4(const PieceWeights& w, F4 first, F4 last, double (&out)[4]) {
    const D4 f = __builtin_convertvector(first, D4), l = __builtin_convertvector(last, D4);
    const D4 sums = f * w.first[kPiece] + l * w.last[kPiece];
    std::memcpy(out, &sums, sizeof out);
}

// The states after each piece of a span whose targets lie on the line from
// first (its first frame) to last (its last), from state: no chain between
// the pieces.
[[gnu::always_inline]] inline void spanStates(const PieceWeights& w, double state, float first, float last,
                                              double (&out)[4]) {
    const D4 states = w.spanPower * state + (double(first) * w.spanFirst + double(last) * w.spanLast);
    std::memcpy(out, &states, sizeof out);
}

// Whether a span's targets lie on one line, as far as the first frames of
// its pieces (firsts) and its last frame show: a row's lines turn where an
// envelope turns, anywhere in a span. Within a few millionths of the
// cutoff, as a line that the row's rounding leaves.
[[gnu::always_inline]] inline bool onLine(F4 firsts, float last) {
    constexpr float n = kSpan * kPiece - 1;
    const F4 at = F4{0, kPiece / n, 2 * kPiece / n, 3 * kPiece / n};
    const F4 line = firsts[0] + (last - firsts[0]) * at;
    const F4 off = (F4)((I4)(firsts - line) & 0x7FFFFFFF);
    return allOf(off <= 4e-6f * firsts);
}

// A call of kCallPieces whole stretches of kPiece frames whose cutoff row
// (row plus base, clamped) lies on one line from its first frame to its
// last, under a resonance and drive that hold still, from the smoothing's
// state and target (lc) before it: the states at the ends of its stretches
// in closed form and their targets, in one pass with no chain from span to
// span. True where every stretch moves (its first target is not that of the
// stretch before) and every span of kSpan stretches keeps within the bound
// of the long spans, each from the targets at the end of the one before:
// the whole call then takes long spans.
struct CallLine {
    double state[kCallPieces];
    float c[kCallPieces];
};
[[gnu::always_inline]] inline bool callLine(const PieceWeights& w, const float* row, float base, double state,
                                            float lc, CallLine& out) {
    // Two groups of four pieces to a vector: the same operations lane by
    // lane as one group at a time.
    constexpr int pairs = kCallPieces / 8;
    F8 f[pairs];
    for (int h = 0; h < pairs; ++h) {
        const float* const at = row + 8 * h * kPiece;
        const F8 x = {at[0],          at[kPiece],     at[2 * kPiece], at[3 * kPiece],
                      at[4 * kPiece], at[5 * kPiece], at[6 * kPiece], at[7 * kPiece]};
        const F8 fa = (F8)((I8)(base + x - kMinCutoff) & 0x7FFFFFFF),
                 fb = (F8)((I8)(base + x - kMaxCutoff) & 0x7FFFFFFF);
        f[h] = ((fa + kMinCutoff + kMaxCutoff) - fb) * 0.5f;
    }
    const float first = f[0][0], last = clamp(base + row[kCallPieces * kPiece - 1], kMinCutoff, kMaxCutoff);
    // The pieces' first frames on the line, within the tolerance of onLine.
    constexpr float n = kCallPieces * kPiece - 1;
    I8 on = I8{} - 1;
    for (int h = 0; h < pairs; ++h) {
        const F8 at = (F8{0, 1, 2, 3, 4, 5, 6, 7} + float(8 * h)) * (kPiece / n);
        const F8 off = (F8)((I8)(f[h] - (first + (last - first) * at)) & 0x7FFFFFFF);
        on &= off <= 4e-6f * f[h];
    }
    if (!allOf(__builtin_shufflevector(on, on, 0, 1, 2, 3) & __builtin_shufflevector(on, on, 4, 5, 6, 7)))
        return false;
    const D4 from = D4{} + state, df = D4{} + double(first), dl = D4{} + double(last);
    I8 fails{};
    float end = lc;  // the target before the pair's first span
    for (int h = 0; h < pairs; ++h) {
        const D4 lo = w.callPower[2 * h] * from + (df * w.callFirst[2 * h] + dl * w.callLast[2 * h]);
        const D4 hi =
            w.callPower[2 * h + 1] * from + (df * w.callFirst[2 * h + 1] + dl * w.callLast[2 * h + 1]);
        std::memcpy(out.state + 8 * h, &lo, sizeof lo);
        std::memcpy(out.state + 8 * h + 4, &hi, sizeof hi);
        const F8 c = __builtin_shufflevector(__builtin_convertvector(lo, F4), __builtin_convertvector(hi, F4),
                                             0, 1, 2, 3, 4, 5, 6, 7);
        std::memcpy(out.c + 8 * h, &c, sizeof c);
        // Stretch k holds where its first target is that of k - 1; each
        // span keeps within the bound from the targets before it.
        const F8 previous = __builtin_shufflevector(F8{} + end, c, 0, 8, 9, 10, 11, 12, 13, 14);
        fails |= f[h] == previous;
        const F8 before = __builtin_shufflevector(previous, previous, 0, 0, 0, 0, 4, 4, 4, 4);
        const F8 ac = (F8)((I8)(c - before) & 0x7FFFFFFF);
        fails |= ~(ac <= kSlowCutoff * before);
        fails |= ~(before >= kLongFloor);
        end = c[7];
    }
    return !anyOf(__builtin_shufflevector(fails, fails, 0, 1, 2, 3) |
                  __builtin_shufflevector(fails, fails, 4, 5, 6, 7));
}

// The state after frames [k0, k1) of a row, one(i) the target of frame i:
// pieces of kPiece frames from k0, the last one shorter, each on its line.
template <typename One>
inline double lineSmoothed(const PieceWeights& w, double state, int k0, int k1, One one) {
    for (int i = k0; i < k1; i += kPiece) {
        const int m = k1 - i < kPiece ? k1 - i : kPiece;
        state = w.power[m] * state + lineSum(w, m, one(i), one(i + m - 1));
    }
    return state;
}

// The state after frames [k0, k1): quad(i) gives the targets of frames i to
// i + 3, one(i) that of frame i.
template <typename Quad, typename One>
inline double smoothed(const PieceWeights& w, double state, int k0, int k1, Quad quad, One one) {
    auto pieceSum = [&w](F4 c0, F4 c1) { return Filters::pieceSum(w, c0, c1); };
    int i = k0;
    for (; k1 - i >= kPiece; i += kPiece) state = w.power[kPiece] * state + pieceSum(quad(i), quad(i + 4));
    if (i < k1) {
        // A shorter piece as a whole one with zeros in front: frame f of m
        // sits where its weight b*a^(m-1-f) is, and the sum is the same tree.
        const int m = k1 - i;
        float padded[kPiece] = {};
        for (int f = 0; f < m; ++f) padded[kPiece - m + f] = one(i + f);
        F4 c0, c1;
        std::memcpy(&c0, padded, sizeof c0);
        std::memcpy(&c1, padded + 4, sizeof c1);
        state = w.power[m] * state + pieceSum(c0, c1);
    }
    return state;
}

// smoothed for a target v that holds over the frames, whole the sum of one
// whole piece of it (pieceSum of v in every frame), taken once per call.
[[gnu::always_inline]] inline double smoothedHeld(const PieceWeights& w, double state, int k0, int k1,
                                                  float v, double whole) {
    int i = k0;
    for (; k1 - i >= kPiece; i += kPiece) state = w.power[kPiece] * state + whole;
    if (i < k1)
        state = smoothed(
            w, state, i, k1, [v](int) { return F4{} + v; }, [v](int) { return v; });
    return state;
}

inline double wholeOf(const PieceWeights& w, float v) {
    return pieceSum(w, F4{} + v, F4{} + v);
}

// Lane by lane std::sqrt in place, correctly rounded (through references:
// 256-bit vectors passed by value change the calls' ABI).
[[gnu::always_inline]] inline void sqrtIn(F4& x) {
#if defined(__SSE2__)
    x = (F4)_mm_sqrt_ps((__m128)x);
#else
    x = F4{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

[[gnu::always_inline]] inline void sqrtIn(F8& x) {
    F4 lo = __builtin_shufflevector(x, x, 0, 1, 2, 3), hi = __builtin_shufflevector(x, x, 4, 5, 6, 7);
    sqrtIn(lo);
    sqrtIn(hi);
    x = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The low- and high-pass (12 and 24 dB) coefficients of computeCoefficients
// for four or eight targets at once (V: F4 or F8), lane by lane the same
// operations: b0, b1, b2, a1 and a2 in out.
template <typename V>
[[gnu::always_inline]] inline void lowHighPassOf(std::int8_t type, std::int8_t slope, const float* c,
                                                 const float* r, float rateRatio, V (&out)[5]) {
    V vc, vr;
    std::memcpy(&vc, c, sizeof vc);
    std::memcpy(&vr, r, sizeof vr);
    const V w = rateRatio * (vc * kPi);
    const float T = kSlopeQ[slope == Slope24dB ? 0 : 1];
    const V t = w * w;
    const V sn =
        w * (((((t * -2.39e-8f + 2.7526e-6f) * t - 0.000198409f) * t + 0.008333332f) * t - 0.16666667f) * t +
             1.0f);
    const V k =
        ((((t * -2.605e-7f + 2.47609e-5f) * t - 0.0013888397f) * t + 0.04166664f) * t - 0.5f) * t + 1.0f;
    V root = T * vr;
    sqrtIn(root);
    const V curve = Startup::kSqrt2 - root * (Startup::kSqrt2 - Startup::kOneThird);
    const V alpha = sn * (curve * 0.5f);
    const V beta = (1 - alpha) * 0.5f / (alpha + 1);
    const V gamma = (beta + 0.5f) * k;
    const V a0 = (type == LowPass ? (beta + 0.5f) - gamma : (beta + 0.5f) + gamma) * 0.25f;
    out[0] = 2 * a0;
    out[1] = (type == LowPass ? 4.0f : -4.0f) * a0;
    out[2] = out[0];
    out[3] = -2 * gamma;
    out[4] = 2 * beta;
}

}  // namespace

void FilterStage::process(const Modulation::Context& context, float* const* channels, int frames,
                          int channelCount, const float* cutoffMod, const float* resonanceMod,
                          const float* driveMod, int step) {
    // Rows that hold their value take the form of held values, whose spans
    // the stepped form takes whole.
    if (step > 1 && frames > 0 && rowHolds(resonanceMod, frames) && rowHolds(driveMod, frames)) {
        dispatch(context, channels, frames, channelCount, CutoffMod{cutoffMod, resonanceMod[0], driveMod[0]},
                 step);
        return;
    }
    dispatch(context, channels, frames, channelCount, VaryingMod{cutoffMod, resonanceMod, driveMod}, step);
}

void FilterStage::process(const Modulation::Context& context, float* const* channels, int frames,
                          int channelCount, const float* cutoffMod, float resonanceMod, float driveMod,
                          int step) {
    dispatch(context, channels, frames, channelCount, CutoffMod{cutoffMod, resonanceMod, driveMod}, step);
}

void FilterStage::process(const Modulation::Context& context, float* const* channels, int frames,
                          int channelCount, float cutoffMod, float resonanceMod, float driveMod, int step) {
    dispatch(context, channels, frames, channelCount, ConstantMod{cutoffMod, resonanceMod, driveMod}, step);
}

template <typename Mod>
void FilterStage::dispatch(const Modulation::Context& context, float* const* channels, int frames,
                           int channelCount, Mod mod, int step) {
    if (type == Off || frames <= 0 || channelCount <= 0) return;
    if (type < LowPass || type > AllPass) {
        // Unknown kinds only smooth their targets, as filterFrame does.
        for (int k = 0; k < frames; ++k)
            filterFrame(context, channels, k, channelCount, mod.c(k), mod.r(k), mod.d(k));
        return;
    }
    const bool two = channelCount >= 2;
    if (step > 1) {
#if MV_FILTER_WIDE
        if (wideLanes) {
            if (slope == Slope24dB) {
                if (two)
                    runSteppedWide<2, 2>(context, channels, frames, mod, step);
                else
                    runSteppedWide<1, 2>(context, channels, frames, mod, step);
            } else {
                if (two)
                    runSteppedWide<2, 1>(context, channels, frames, mod, step);
                else
                    runSteppedWide<1, 1>(context, channels, frames, mod, step);
            }
            return;
        }
#endif
        if (slope == Slope24dB) {
            if (two)
                runStepped<2, 2, false>(context, channels, frames, mod, step);
            else
                runStepped<1, 2, false>(context, channels, frames, mod, step);
        } else {
            if (two)
                runStepped<2, 1, false>(context, channels, frames, mod, step);
            else
                runStepped<1, 1, false>(context, channels, frames, mod, step);
        }
        return;
    }
    if (slope == Slope24dB) {
        if (two)
            run<2, 2>(context, channels, frames, mod);
        else
            run<1, 2>(context, channels, frames, mod);
    } else {
        if (two)
            run<2, 1>(context, channels, frames, mod);
        else
            run<1, 1>(context, channels, frames, mod);
    }
}

// Moves the smoothed targets one step and recomputes the coefficients when
// the targets moved; false when the frame passes unfiltered.
bool FilterStage::track(const Modulation::Context& context, float c, float r, float d) {
    cutoffSmoothing.state = c * cutoffSmoothing.b + cutoffSmoothing.a * cutoffSmoothing.state;
    resonanceSmoothing.state = r * resonanceSmoothing.b + resonanceSmoothing.a * resonanceSmoothing.state;
    const float cs = static_cast<float>(cutoffSmoothing.state);
    const float rs = static_cast<float>(resonanceSmoothing.state);
    if (type < LowPass || type > AllPass) return false;
    computeCoefficients(cs, rs, d, static_cast<float>(context.rateRatio));
    lastCutoff = cs;
    lastResonance = rs;
    lastDrive = d;
    return true;
}

// The frame loop of filterFrame with coefficients and history held in
// locals: written through members, every sample would wait on the stores
// of the one before.
template <int Channels, int Sections, typename Mod>
void FilterStage::run(const Modulation::Context& context, float* const* channels, int frames, Mod mod) {
    const bool usesDrive = type >= LowShelf && type <= AllPass;
    float* io[2] = {channels[0], Channels > 1 ? channels[1] : channels[0]};
    float h[Channels][Sections][4];
    for (int ch = 0; ch < Channels; ++ch)
        for (int s = 0; s < Sections; ++s) {
            h[ch][s][0] = history[ch][s].x1;
            h[ch][s][1] = history[ch][s].x2;
            h[ch][s][2] = history[ch][s].y1;
            h[ch][s][3] = history[ch][s].y2;
        }
    float cb0 = b0, cb1 = b1, cb2 = b2, ca1 = a1, ca2 = a2;
    float lc = lastCutoff, lr = lastResonance, ld = lastDrive;
    const float base = cutoff, res = resonance, drv = drive;
    // The terms of the older samples first and the last output last: the
    // chain from one output to the next is one product and one difference.
    auto sample = [&](float* m, float x) {
        const float y = (((m[1] * cb2 + m[0] * cb1) - m[3] * ca2) + cb0 * x) - m[2] * ca1;
        m[1] = m[0];
        m[0] = x;
        m[3] = m[2];
        m[2] = y;
        return y;
    };
    auto shape = [usesDrive](float x, float d) {
        if (!usesDrive && d != 0) {  // with d = 0 the shaper is the identity
            const float g = (2 - std::fabs(x)) * d + (1 - d);
            x = g * x * g;
        }
        return x;
    };
    int k = 0;
    for (; k < frames; ++k) {
        const float c = clamp(base + mod.c(k), kMinCutoff, kMaxCutoff);
        const float r = clamp(res + mod.r(k), 0.0f, 1.0f);
        const float d = drv + mod.d(k);
        if (!(c == lc && r == lr && (!usesDrive || d == ld))) {
            track(context, c, r, d);
            cb0 = b0;
            cb1 = b1;
            cb2 = b2;
            ca1 = a1;
            ca2 = a2;
            lc = lastCutoff;
            lr = lastResonance;
            ld = lastDrive;
        } else if constexpr (Mod::constant) {
            // Still targets that the smoothing has reached stay reached: the
            // rest of the block shares these coefficients.
            break;
        }
        for (int ch = 0; ch < Channels; ++ch) {
            float x = shape(io[ch][k], d);
            for (int s = 0; s < Sections; ++s) x = sample(h[ch][s], x);
            io[ch][k] = x;
        }
    }
    if constexpr (Mod::constant) {
        const float d = drv + mod.d(k);
        if constexpr (Channels == 2) {
            // Both channels in the lanes of one vector: the same operations in
            // the same order per lane, half the instructions on the chain.
            using V = float __attribute__((vector_size(16)));
            V m[Sections][4];
            for (int s = 0; s < Sections; ++s)
                for (int j = 0; j < 4; ++j) m[s][j] = V{h[0][s][j], h[1][s][j], 0, 0};
            float* const p0 = io[0];
            float* const p1 = io[1];
            const V vb0 = V{} + cb0, vb1 = V{} + cb1, vb2 = V{} + cb2, va1 = V{} + ca1, va2 = V{} + ca2;
            for (int i = k; i < frames; ++i) {
                const V x = sectionsOf<Sections>(m, V{shape(p0[i], d), shape(p1[i], d), 0, 0}, vb0, vb1, vb2,
                                                 va1, va2);
                p0[i] = x[0];
                p1[i] = x[1];
            }
            for (int s = 0; s < Sections; ++s)
                for (int j = 0; j < 4; ++j) {
                    h[0][s][j] = m[s][j][0];
                    h[1][s][j] = m[s][j][1];
                }
        } else {
            float* const p = io[0];
            for (int i = k; i < frames; ++i) {
                float x = shape(p[i], d);
                for (int s = 0; s < Sections; ++s) x = sample(h[0][s], x);
                p[i] = x;
            }
        }
    }
    for (int ch = 0; ch < Channels; ++ch)
        for (int s = 0; s < Sections; ++s) {
            history[ch][s].x1 = h[ch][s][0];
            history[ch][s].x2 = h[ch][s][1];
            history[ch][s].y1 = h[ch][s][2];
            history[ch][s].y2 = h[ch][s][3];
        }
}

// The control-rate form of run: while the targets move, the coefficients are
// computed at the end of every stretch of step frames from the smoothing's
// state there and approached linearly over the stretch, so the last frame of
// a stretch uses them exactly. Still stretches filter with fixed coefficients.
// Low- and high-passes of 12 and 24 dB take the long spans of planLanes: four
// whole moving stretches whose targets stay close to those of the
// coefficients before them share one line to exact coefficients at their end.
template <int Channels, int Sections, bool Wide, typename Mod>
[[gnu::always_inline]] inline void FilterStage::runStepped(const Modulation::Context& context,
                                                           float* const* channels, int frames, Mod mod,
                                                           int step) {
    using V = float __attribute__((vector_size(16)));
    const bool usesDrive = type >= LowShelf && type <= AllPass;
    float* const p0 = channels[0];
    float* const p1 = Channels > 1 ? channels[1] : channels[0];
    V m[Sections][4];
    for (int s = 0; s < Sections; ++s) {
        const History& l = history[0][s];
        const History& r = history[Channels > 1 ? 1 : 0][s];
        m[s][0] = V{l.x1, r.x1, 0, 0};
        m[s][1] = V{l.x2, r.x2, 0, 0};
        m[s][2] = V{l.y1, r.y1, 0, 0};
        m[s][3] = V{l.y2, r.y2, 0, 0};
    }
    // The coefficients in use and the targets they were computed for.
    float cur[5] = {b0, b1, b2, a1, a2};
    float coefCutoff = lastCutoff, coefResonance = lastResonance;
    float lc = lastCutoff, lr = lastResonance, ld = lastDrive;
    const float base = cutoff, res = resonance, drv = drive;
    const float rateRatio = static_cast<float>(context.rateRatio);
    // The shelves' gain follows the drive, which a straight line between
    // coefficient sets follows less closely: half the stretch.
    if ((type == LowShelf || type == HighShelf) && step > 2) step /= 2;
    // Right after set-up the coefficients are another filter's: the first
    // frame gets its own, as in the exact form.
    bool fresh = lc == 0 && lr == 0 && ld == 0;
    // A call right after set-up, which plans decline, keeps short stretches.
    const bool lowHigh = (type == LowPass || type == HighPass) && slope != Slope6dB && !fresh;
    PieceWeights ownCutoffPieces, ownResonancePieces;
    const PieceWeights& cutoffPieces = *piecesFor(cutoffSmoothing, ownCutoffPieces);
    const PieceWeights& resonancePieces = *piecesFor(resonanceSmoothing, ownResonancePieces);
    const float heldResonance = clamp(res + mod.r(0), 0.0f, 1.0f);
    const double heldResonanceWhole = Mod::constantShape ? wholeOf(resonancePieces, heldResonance) : 0.0;
    auto shape = [&](V x, int i) {
        const float d = drv + mod.d(i);
        if (!usesDrive && d != 0) {  // with d = 0 the shaper is the identity
            const V ax = {std::fabs(x[0]), std::fabs(x[1]), 0, 0};
            const V g = (2 - ax) * d + (1 - d);
            x = g * x * g;
        }
        return x;
    };
    // Frames [from, to) with the coefficients in use, taken into vectors
    // once: the same operations in the same order as below.
    auto still = [&](int from, int to) {
        const V vb0 = V{} + cur[0], vb1 = V{} + cur[1], vb2 = V{} + cur[2], va1 = V{} + cur[3],
                va2 = V{} + cur[4];
        for (int i = from; i < to; ++i) {
            const V x = sectionsOf<Sections>(m, shape(V{p0[i], p1[i], 0, 0}, i), vb0, vb1, vb2, va1, va2);
            p0[i] = x[0];
            if constexpr (Channels > 1) p1[i] = x[1];
        }
    };
    // Frames [from, to) with coefficients from start, each taking its step
    // before every frame; in every lane the scalar sums.
    auto ramp = [&](int from, int to, const float* start, const float* delta) {
        auto splat = [](float v) { return V{v, v, v, v}; };
        V vb0 = splat(start[0]), vb1 = splat(start[1]), vb2 = splat(start[2]), va1 = splat(start[3]),
          va2 = splat(start[4]);
        const V vd0 = splat(delta[0]), vd1 = splat(delta[1]), vd2 = splat(delta[2]), ve1 = splat(delta[3]),
                ve2 = splat(delta[4]);
        for (int i = from; i < to; ++i) {
            vb0 += vd0;
            vb1 += vd1;
            vb2 += vd2;
            va1 += ve1;
            va2 += ve2;
            const V x = sectionsOf<Sections>(m, shape(V{p0[i], p1[i], 0, 0}, i), vb0, vb1, vb2, va1, va2);
            p0[i] = x[0];
            if constexpr (Channels > 1) p1[i] = x[1];
        }
    };
    // The smoothing of a stretch from k0 on: its end, whether its targets
    // moved, and the smoothed targets at its end where they did.
    struct Stretch {
        int k0, k1;
        bool moves;
        float c, r, d;
    };
    auto smooth = [&](int k0) {
        Stretch t{k0, fresh ? k0 + 1 : frames - k0 < step ? frames : k0 + step, false, 0, 0, 0};
        for (int k = t.k0; k < t.k1 && !t.moves; ++k) {
            const float c = clamp(base + mod.c(k), kMinCutoff, kMaxCutoff);
            const float r = clamp(res + mod.r(k), 0.0f, 1.0f);
            t.moves = !(c == lc && r == lr && (!usesDrive || drv + mod.d(k) == ld));
        }
        if (!t.moves) {
            // Still targets the smoothing has reached stay reached: with
            // constant targets the rest of the block holds too.
            if constexpr (Mod::constant) t.k1 = frames;
            return t;
        }
        const int k1 = t.k1;
        double cs = cutoffSmoothing.state, rs = resonanceSmoothing.state;
        auto cutoffAt = [&](int k) { return clamp(base + mod.c(k), kMinCutoff, kMaxCutoff); };
        // A row's pieces on their lines, as plans take them; a held value
        // frame by frame, as the plans of held values.
        if constexpr (Mod::constant)
            cs = smoothed(
                cutoffPieces, cs, k0, k1,
                [&](int k) {
                    return F4{cutoffAt(k), cutoffAt(k + 1), cutoffAt(k + 2), cutoffAt(k + 3)};
                },
                cutoffAt);
        else
            cs = lineSmoothed(cutoffPieces, cs, k0, k1, cutoffAt);
        // A resonance that holds still is smoothed as a row of its value
        // would be: the pieces' sums settle where the frames' would not.
        if constexpr (Mod::constantShape) {
            rs = smoothedHeld(resonancePieces, rs, k0, k1, heldResonance, heldResonanceWhole);
        } else {
            auto resonanceAt = [&](int k) { return clamp(res + mod.r(k), 0.0f, 1.0f); };
            rs = smoothed(
                resonancePieces, rs, k0, k1,
                [&](int k) {
                    return F4{resonanceAt(k), resonanceAt(k + 1), resonanceAt(k + 2), resonanceAt(k + 3)};
                },
                resonanceAt);
        }
        cutoffSmoothing.state = cs;
        resonanceSmoothing.state = rs;
        lc = t.c = static_cast<float>(cs);
        lr = t.r = static_cast<float>(rs);
        ld = t.d = drv + mod.d(k1 - 1);
        fresh = false;
        return t;
    };
    auto computed = [&](const Stretch& t, float* out) {
        computeCoefficients(t.c, t.r, t.d, rateRatio);
        out[0] = b0;
        out[1] = b1;
        out[2] = b2;
        out[3] = a1;
        out[4] = a2;
        coefCutoff = t.c;
        coefResonance = t.r;
    };
    // One stretch with a line of its own, or the coefficients in use.
    auto alone = [&](const Stretch& t) {
        if (!t.moves) {
            still(t.k0, t.k1);
            return;
        }
        float end[5], delta[5];
        computed(t, end);
        const float inv = 1.0f / float(t.k1 - t.k0);
        for (int c = 0; c < 5; ++c) delta[c] = (end[c] - cur[c]) * inv;
        ramp(t.k0, t.k1, cur, delta);
        std::memcpy(cur, end, sizeof cur);
    };
    // Below kExactFloor the coefficients lie so close to a pole at 1 that
    // the rounding of a line between two sets (or of a stretch's smoothing
    // sum) moves the output of a fast sweep by more than -60 dB: there the
    // stretches take the exact form.
    auto low = [&](int k0) {
        const int k1 = frames - k0 < step ? frames : k0 + step;
        return comesLow(lc, clamp(base + mod.c(k0), kMinCutoff, kMaxCutoff),
                        clamp(base + mod.c(k1 - 1), kMinCutoff, kMaxCutoff));
    };
    // The stretches from k0 on while they come low, in the exact form: the
    // smoothing and coefficients of track every frame whose targets moved,
    // as filterFrame takes them. In three passes over up to kExactRun
    // frames: the smoothing's chain alone, then the coefficients of the
    // frames that moved (low- and high-passes four at a time, lane by lane
    // the same operations), then the filter. Returns where the run ends.
    const bool fourAtOnce = (type == LowPass || type == HighPass) && slope != Slope6dB;
    // Whether the shaper may change a frame: not where a drive that holds is 0.
    const bool mayShape = !usesDrive && (!Mod::constantShape || drv + mod.d(0) != 0);
    auto exactRun = [&](int k0) {
        float tc[kExactRun + 3], tr[kExactRun + 3], td[kExactRun];
        bool moved[kExactRun];
        int from = k0, count = 0;
        // The coefficients of the frames that moved, then the frames [from, to).
        auto filterUpTo = [&]<bool Shape>(int to) {
            // Plus 0, as V{} + c takes them into vectors; the last set as it
            // came, for the coefficients in use.
            float coef[5][kExactRun + 3], last[5] = {};
            int done = 0;
            if (fourAtOnce && count > 0) {
                for (int q = count; q < count + 3; ++q) {
                    tc[q] = tc[count - 1];
                    tr[q] = tr[count - 1];
                }
                F4 rows[5];
                for (; done < count; done += 4) {
                    lowHighPassOf(type, slope, tc + done, tr + done, rateRatio, rows);
                    for (int c = 0; c < 5; ++c) {
                        const F4 v = rows[c] + 0.0f;
                        std::memcpy(&coef[c][done], &v, sizeof v);
                    }
                }
                for (int c = 0; c < 5; ++c) last[c] = rows[c][(count - 1) & 3];
            }
            for (; done < count; ++done) {
                computeCoefficients(tc[done], tr[done], td[done], rateRatio);
                coef[0][done] = b0 + 0.0f;
                coef[1][done] = b1 + 0.0f;
                coef[2][done] = b2 + 0.0f;
                coef[3][done] = a1 + 0.0f;
                coef[4][done] = a2 + 0.0f;
                last[0] = b0;
                last[1] = b1;
                last[2] = b2;
                last[3] = a1;
                last[4] = a2;
            }
            auto splat = [](float v) { return V{v, v, v, v}; };
            // The history in locals, which the stores to the frames cannot touch.
            V h[Sections][4];
            std::memcpy(h, m, sizeof h);
            V vb0 = V{} + cur[0], vb1 = V{} + cur[1], vb2 = V{} + cur[2], va1 = V{} + cur[3],
              va2 = V{} + cur[4];
            for (int i = from, q = 0; i < to; ++i) {
                if (moved[i - from]) {
                    vb0 = splat(coef[0][q]);
                    vb1 = splat(coef[1][q]);
                    vb2 = splat(coef[2][q]);
                    va1 = splat(coef[3][q]);
                    va2 = splat(coef[4][q++]);
                }
                V x = V{p0[i], p1[i], 0, 0};
                if constexpr (Shape) x = shape(x, i);
                x = sectionsOf<Sections>(h, x, vb0, vb1, vb2, va1, va2);
                p0[i] = x[0];
                if constexpr (Channels > 1) p1[i] = x[1];
            }
            std::memcpy(m, h, sizeof h);
            if (count > 0) {
                std::memcpy(cur, last, sizeof cur);
                coefCutoff = tc[count - 1];
                coefResonance = tr[count - 1];
                fresh = false;
            }
            from = to;
            count = 0;
        };
        auto flush = [&](int to) {
            if (mayShape)
                filterUpTo.template operator()<true>(to);
            else
                filterUpTo.template operator()<false>(to);
        };
        // Stretch by stretch, each taken where the one before left the
        // smoothing, as the exact form would come to it; the smoothing's
        // state in locals meanwhile.
        ExactSmoothing sm(cutoffSmoothing, resonanceSmoothing, lc, lr, ld);
        const double heldResonanceTerm = heldResonance * sm.rb;
        int k = k0;
        while (k < frames && (k == k0 || low(k))) {
            const int k1 = frames - k < step ? frames : k + step;
            for (int i = k; i < k1;) {
                if (i - from == kExactRun) {
                    cutoffSmoothing.state = sm.cs;
                    resonanceSmoothing.state = sm.rs;
                    flush(i);
                }
                const int e = k1 - from <= kExactRun ? k1 : from + kExactRun;
                for (; i < e; ++i) {
                    const float c = clamp(base + mod.c(i), kMinCutoff, kMaxCutoff);
                    const float r = Mod::constantShape ? heldResonance : clamp(res + mod.r(i), 0.0f, 1.0f);
                    const float d = drv + mod.d(i);
                    const bool moves =
                        sm.template step<Mod::constantShape>(c, r, d, usesDrive, heldResonanceTerm);
                    moved[i - from] = moves;
                    if (!moves) continue;
                    lc = tc[count] = sm.lc;
                    lr = tr[count] = sm.lr;
                    ld = td[count++] = sm.ld;
                }
            }
            k = k1;
        }
        cutoffSmoothing.state = sm.cs;
        resonanceSmoothing.state = sm.rs;
        flush(k);
        return k;
    };
    // The whole-span form of the plans (planLanes), for a cutoff row under a
    // held resonance and drive: while every stretch from the call's start
    // is whole and its first frame moves, spans of kSpan stretches from a
    // multiple of kSpan on, once the resonance's smoothing stays where it
    // is, take their targets as one line from the span's first frame to
    // its last and the states at their stretches' ends in closed form.
    constexpr bool rowForm = !Mod::constant && Mod::constantShape;
    constexpr int spanFrames = kSpan * kPiece;
    bool prefix = rowForm && lowHigh && step == kPiece;
    const double resonancePower = resonancePieces.power[kPiece];
    auto shapeStill = [&] { return heldResonance == lr && (!usesDrive || drv + mod.d(0) == ld); };
    bool resonanceStays = prefix && shapeStill() &&
                          resonancePower * resonanceSmoothing.state + heldResonanceWhole ==
                              resonanceSmoothing.state &&
                          static_cast<float>(resonanceSmoothing.state) == lr;
    auto cutoffAt = [&](int k) { return clamp(base + mod.c(k), kMinCutoff, kMaxCutoff); };
    // A whole call whose row lies on one line over each half takes the
    // states of callLine in its spans, as plans take them, where no
    // stretch comes low.
    CallLine call[2];
    bool wholeCall = false;
    if constexpr (rowForm) {
        const int halves = callHalves(frames);
        wholeCall = prefix && resonanceStays && halves > 0 &&
                    callLine(cutoffPieces, mod.cutoff, base, cutoffSmoothing.state, lc, call[0]);
        if (wholeCall && halves == 2)
            wholeCall = callLine(cutoffPieces, mod.cutoff + kCallFrames, base, call[0].state[kCallPieces - 1],
                                 call[0].c[kCallPieces - 1], call[1]);
        for (int j = 0; j < frames / kPiece && wholeCall; ++j)
            wholeCall =
                !(cutoffAt(j * kPiece) < kExactFloor) && !(cutoffAt(j * kPiece + kPiece - 1) < kExactFloor);
    }
    // The stretches smoothed and not yet filtered, oldest first.
    Stretch ahead[kSpan];
    int queued = 0;
    for (int k = 0; k < frames || queued > 0;) {
        if (queued == 0 && k < frames && low(k)) {
            prefix = false;
            k = exactRun(k);
            continue;
        }
        if (!lowHigh) {
            const Stretch t = smooth(k);
            alone(t);
            k = t.k1;
            continue;
        }
        if (prefix && queued == 0 && k % spanFrames == 0 && resonanceStays && frames - k >= spanFrames &&
            (wholeCall ||
             onLine(F4{cutoffAt(k), cutoffAt(k + kPiece), cutoffAt(k + 2 * kPiece), cutoffAt(k + 3 * kPiece)},
                    cutoffAt(k + spanFrames - 1)))) {
            double states[4];
            if (wholeCall)
                std::memcpy(states, call[k / kCallFrames].state + k % kCallFrames / kPiece, sizeof states);
            else
                spanStates(cutoffPieces, cutoffSmoothing.state, cutoffAt(k), cutoffAt(k + spanFrames - 1),
                           states);
            float c[kSpan];
            for (int q = 0; q < kSpan; ++q) c[q] = static_cast<float>(states[q]);
            const bool still = shapeStill();
            for (int q = 0; q < kSpan && prefix; ++q) {
                const int k0 = k + q * kPiece;
                const float before = q ? c[q - 1] : lc;
                prefix = !(still && cutoffAt(k0) == before) && !(before < kExactFloor) &&
                         !(cutoffAt(k0) < kExactFloor) && !(cutoffAt(k0 + kPiece - 1) < kExactFloor);
            }
            if (prefix) {
                cutoffSmoothing.state = states[3];
                for (int q = 0; q < kSpan; ++q) {
                    const int k0 = k + q * kPiece;
                    ahead[q] = Stretch{k0, k0 + kPiece, true, c[q], lr, drv + mod.d(k0 + kPiece - 1)};
                }
                lc = c[kSpan - 1];
                ld = ahead[kSpan - 1].d;
                fresh = false;
                queued = kSpan;
                k += spanFrames;
            }
        }
        while (queued < kSpan && k < frames && !low(k)) {
            if (prefix && (frames - k < step || (cutoffAt(k) == lc && shapeStill()))) prefix = false;
            const double was = resonanceSmoothing.state;
            ahead[queued] = smooth(k);
            if (prefix) resonanceStays = resonanceSmoothing.state == was;
            k = ahead[queued++].k1;
        }
        bool span = queued == kSpan;
        for (int q = 0; q < queued && span; ++q) span = ahead[q].moves && ahead[q].k1 - ahead[q].k0 == step;
        if (!span) {
            alone(ahead[0]);
            for (int q = 1; q < queued; ++q) ahead[q - 1] = ahead[q];
            --queued;
            continue;
        }
        queued = 0;
        const float fc = coefCutoff, fr = coefResonance;
        bool slow = fc >= kLongFloor;
        for (int q = 0; q < kSpan && slow; ++q)
            slow = std::fabs(ahead[q].c - fc) <= kSlowCutoff * fc &&
                   std::fabs(ahead[q].r - fr) <= kSlowResonance;
        if (!slow) {
            for (const Stretch& t : ahead) alone(t);
            continue;
        }
        // One line over the span, its stretches starting on it.
        float end[5], delta[5], start[5];
        computed(ahead[kSpan - 1], end);
        const float inv = 1.0f / float(kSpan * step);
        for (int c = 0; c < 5; ++c) delta[c] = (end[c] - cur[c]) * inv;
        for (int q = 0; q < kSpan; ++q) {
            const float at = float(q) * float(step);
            for (int c = 0; c < 5; ++c) start[c] = cur[c] + at * delta[c];
            ramp(ahead[q].k0, ahead[q].k1, start, delta);
        }
        std::memcpy(cur, end, sizeof cur);
    }
    b0 = cur[0];
    b1 = cur[1];
    b2 = cur[2];
    a1 = cur[3];
    a2 = cur[4];
    lastCutoff = lc;
    lastResonance = lr;
    lastDrive = ld;
    for (int ch = 0; ch < Channels; ++ch)
        for (int s = 0; s < Sections; ++s) {
            history[ch][s].x1 = m[s][0][ch];
            history[ch][s].x2 = m[s][1][ch];
            history[ch][s].y1 = m[s][2][ch];
            history[ch][s].y2 = m[s][3][ch];
        }
}

#if MV_FILTER_WIDE
// The same operations in the three-operand forms, without fused products.
template <int Channels, int Sections, typename Mod>
__attribute__((target("avx2"))) void FilterStage::runSteppedWide(const Modulation::Context& context,
                                                                 float* const* channels, int frames, Mod mod,
                                                                 int step) {
    runStepped<Channels, Sections, true>(context, channels, frames, mod, step);
}
#endif

bool FilterStage::plannable(int frames, int step) const {
    if (type < LowPass || type > AllPass || type == LowShelf || type == HighShelf) return false;
    if (step <= 1 || frames <= 0 || frames > SteppedPlan::MaxFrames ||
        (frames + step - 1) / step > SteppedPlan::MaxStretches)
        return false;
    return !(lastCutoff == 0 && lastResonance == 0 && lastDrive == 0);
}

bool FilterStage::plannable(int frames, int step, float leastCutoff) const {
    // Where the cutoff comes below the floor of the stepped form, process
    // takes those stretches in the exact form.
    return plannable(frames, step) && !(lastCutoff < kExactFloor) && !(cutoff + leastCutoff < kExactFloor);
}

bool FilterStage::reached(const float* cutoffRow, float cutoffValue, float resonanceValue, float driveValue,
                          int frames) const {
    const bool usesDrive = type >= LowShelf && type <= AllPass;
    if (!(clamp(resonance + resonanceValue, 0.0f, 1.0f) == lastResonance &&
          (!usesDrive || drive + driveValue == lastDrive)))
        return false;
    if (!cutoffRow) return clamp(cutoff + cutoffValue, kMinCutoff, kMaxCutoff) == lastCutoff;
    for (int k = 0; k < frames; ++k)
        if (!(clamp(cutoff + cutoffRow[k], kMinCutoff, kMaxCutoff) == lastCutoff)) return false;
    return true;
}

bool FilterStage::plan(const Modulation::Context& context, int frames, const float* cutoffRow,
                       float cutoffValue, const float* resonanceRow, float resonanceValue,
                       const float* driveRow, float driveValue, int step, SteppedPlan& out) {
    float least = cutoffValue;
    if (cutoffRow && frames > 0) least = *std::min_element(cutoffRow, cutoffRow + frames);
    if (!plannable(frames, step, least)) return false;
    FilterStage* self = this;
    const PlanJob job{cutoffRow, cutoffValue, resonanceRow, resonanceValue, driveRow, driveValue, &out};
    planLanes(context, &self, &job, 1, frames, step);
    return true;
}

namespace {

// The rows of a call (or a half of one, its stretches from stretch from on)
// that callLine took whole: the coefficients for the eight targets at its
// spans' ends (tc, tr), each span one line from the end of the span before,
// the stretches starting on it; the operations of the rows of four spans at
// a time, all eight spans in a vector. Leaves the stage's coefficients at
// the end.
[[gnu::always_inline]] inline void callRows(FilterStage& st, const float* tc, const float* tr,
                                            float rateRatio, SteppedPlan& out, int from) {
    constexpr int spans = kCallPieces / kSpan;
    static_assert(spans == 8 && kSpan == 4);
    F8 ends[5];
    lowHighPassOf(st.type, st.slope, tc, tr, rateRatio, ends);
    // Both passes give b2 as b0.
    out.evenEnds = (from == 0 || out.evenEnds) && sameBits(st.b0, st.b2);
    const float invSpan = 1.0f / float(kSpan * kPiece);
    const F8 twoSpanSteps = F8{0, 1, 2, 3, 0, 1, 2, 3} * float(kPiece);
    float* const coefficients[5] = {&st.b0, &st.b1, &st.b2, &st.a1, &st.a2};
#pragma GCC unroll 1
    for (int c = 0; c < 5; ++c) {
        const F8 end = ends[c];
        const F8 now = __builtin_shufflevector(F8{} + *coefficients[c], end, 0, 8, 9, 10, 11, 12, 13, 14);
        const F8 d = (end - now) * invSpan;
        const F8 now01 = __builtin_shufflevector(now, now, 0, 0, 0, 0, 1, 1, 1, 1),
                 now23 = __builtin_shufflevector(now, now, 2, 2, 2, 2, 3, 3, 3, 3),
                 now45 = __builtin_shufflevector(now, now, 4, 4, 4, 4, 5, 5, 5, 5),
                 now67 = __builtin_shufflevector(now, now, 6, 6, 6, 6, 7, 7, 7, 7),
                 d01 = __builtin_shufflevector(d, d, 0, 0, 0, 0, 1, 1, 1, 1),
                 d23 = __builtin_shufflevector(d, d, 2, 2, 2, 2, 3, 3, 3, 3),
                 d45 = __builtin_shufflevector(d, d, 4, 4, 4, 4, 5, 5, 5, 5),
                 d67 = __builtin_shufflevector(d, d, 6, 6, 6, 6, 7, 7, 7, 7);
        // One store a vector: a copy of arrays of them goes through the stack.
        const F8 from01 = now01 + twoSpanSteps * d01, from23 = now23 + twoSpanSteps * d23,
                 from45 = now45 + twoSpanSteps * d45, from67 = now67 + twoSpanSteps * d67;
        std::memcpy(out.start[c] + from, &from01, sizeof from01);
        std::memcpy(out.start[c] + from + 8, &from23, sizeof from23);
        std::memcpy(out.start[c] + from + 16, &from45, sizeof from45);
        std::memcpy(out.start[c] + from + 24, &from67, sizeof from67);
        std::memcpy(out.delta[c] + from, &d01, sizeof d01);
        std::memcpy(out.delta[c] + from + 8, &d23, sizeof d23);
        std::memcpy(out.delta[c] + from + 16, &d45, sizeof d45);
        std::memcpy(out.delta[c] + from + 24, &d67, sizeof d67);
        *coefficients[c] = end[7];
    }
    std::fill_n(out.hold + from, spans * kSpan, false);
}

// A whole call of the lane planning (one or two halves of kCallPieces
// pieces at step kPiece, the smoothing's state and targets those of the
// stage, a resonance that holds at lr and its drive ld) whose row lies on
// one line over each half and takes long spans throughout (callLine): the
// smoothing, targets, coefficients and rows of the call, as the planning's
// loops give them. False, with nothing changed, for any other. Out of line:
// one copy of its code, called once per call at most.
[[gnu::always_inline]] inline bool wholeCall(FilterStage& st, const PieceWeights& pieces, const float* row,
                                             float base, float lr, float ld, float rateRatio,
                                             SteppedPlan& out, int halves) {
    CallLine call[2];
    if (!callLine(pieces, row, base, st.cutoffSmoothing.state, st.lastCutoff, call[0])) return false;
    if (halves == 2 && !callLine(pieces, row + kCallFrames, base, call[0].state[kCallPieces - 1],
                                 call[0].c[kCallPieces - 1], call[1]))
        return false;
    constexpr int spans = kCallPieces / kSpan;
    for (int h = 0; h < halves; ++h) {
        float tc[spans], tr[spans];
        for (int q = 0; q < spans; ++q) {
            tc[q] = call[h].c[(q + 1) * kSpan - 1];
            tr[q] = lr;
        }
        callRows(st, tc, tr, rateRatio, out, h * kCallPieces);
    }
    st.cutoffSmoothing.state = call[halves - 1].state[kCallPieces - 1];
    st.lastCutoff = call[halves - 1].c[kCallPieces - 1];
    st.lastResonance = lr;
    st.lastDrive = ld;
    return true;
}

[[gnu::noinline]] bool wholeCallDefault(FilterStage& st, const PieceWeights& pieces, const float* row,
                                        float base, float lr, float ld, float rateRatio, SteppedPlan& out,
                                        int halves) {
    return wholeCall(st, pieces, row, base, lr, ld, rateRatio, out, halves);
}

#if MV_FILTER_WIDE
[[gnu::noinline]] __attribute__((target("avx2"))) bool wholeCallWide(FilterStage& st,
                                                                     const PieceWeights& pieces,
                                                                     const float* row, float base, float lr,
                                                                     float ld, float rateRatio,
                                                                     SteppedPlan& out, int halves) {
    return wholeCall(st, pieces, row, base, lr, ld, rateRatio, out, halves);
}
#endif

}  // namespace

// The stretch loop of runStepped without the filtering, for several stages
// stretch by stretch, so that their smoothing chains run side by side: the
// same smoothing, coefficients and steps. Null rows take the job's values
// (no cutoff row: all held, as process with values; no resonance row:
// resonance and drive held).
template <bool Wide>
[[gnu::always_inline]] inline void FilterStage::planLanesIn(const Modulation::Context& context,
                                                            FilterStage* const* stages, const PlanJob* jobs,
                                                            int count, int frames, int step) {
    struct Planner {
        FilterStage* st;
        PlanJob job;
        bool usesDrive;
        float lc, lr, ld;
        int moving;
        int whole;     // the stretches from the first that all move over step frames
        bool settled;  // values only, which the smoothing has reached: every stretch holds
        // The spans of four stretches from spansFrom on (up to spansTo) whose
        // line was decided as their targets came, there in longAt.
        int spansFrom, spansTo;
        // Long spans: four whole moving stretches whose targets stay close
        // to those of the coefficients before them take exact coefficients
        // at their end only, the ends between on the straight line. The
        // error of that line grows with the square of the movement, which
        // the bound keeps far below that of a fast sweep's stretch.
        // longAt[j]: whether the span from stretch j is one.
        bool longAt[SteppedPlan::MaxStretches];
        // Where the spans start at the first stretch: the targets of their
        // coefficients in tc and tr as the spans' test leaves them (up to
        // spansNeeded), and the cutoff target at their end.
        bool spansPacked;
        bool callLong;  // planned whole by wholeCall: stage and plan done
        int spansNeeded;
        float spansCutoff;
        float tc[SteppedPlan::MaxStretches + 8], tr[SteppedPlan::MaxStretches + 8],
            td[SteppedPlan::MaxStretches];
        int length[SteppedPlan::MaxStretches];
        const PieceWeights *cutoffPieces, *resonancePieces;
        PieceWeights ownCutoffPieces, ownResonancePieces;
        float c(int k) const { return job.cutoffRow ? job.cutoffRow[k] : job.cutoffValue; }
        float heldResonance;  // the clamped resonance when it has no row
        float resonanceAt(float res, int k) const {
            return job.resonanceRow ? clamp(res + job.resonanceRow[k], 0.0f, 1.0f) : heldResonance;
        }
        float d(int k) const { return job.resonanceRow && job.driveRow ? job.driveRow[k] : job.driveValue; }
    };
    Planner planners[4];
    auto firstMove = [frames](const Planner& p, int from) {
        const FilterStage& st = *p.st;
        const float base = st.cutoff, res = st.resonance, drv = st.drive;
        auto differs = [&](int k) {
            const float c = clamp(base + p.c(k), kMinCutoff, kMaxCutoff);
            const float r = p.resonanceAt(res, k);
            return !(c == p.lc && r == p.lr && (!p.usesDrive || drv + p.d(k) == p.ld));
        };
        // While the smoothing moves, the first frame shows it.
        if (differs(from)) return from;
        if (!p.job.cutoffRow) return frames;  // no rows: every frame takes the values
        int k = from + 1;
        {
            // Four frames at a time, the clamps lane by lane as differs.
            auto load = [](const float* row, float value, int at) {
                F4 v;
                if (row)
                    std::memcpy(&v, row + at, sizeof v);
                else
                    v = F4{} + value;
                return v;
            };
            const PlanJob& job = p.job;
            const float* const dRow = job.resonanceRow ? job.driveRow : nullptr;
            if (!job.resonanceRow) {
                // Only the cutoff has a row, and frame from is still: so is
                // every frame whose row value is from's, which a compare of
                // the values shows without their clamps.
                const float* const row = job.cutoffRow;
                const F4 held = F4{} + row[from];
                // Sixteen frames a test while the row holds its value.
                for (; k + 16 <= frames; k += 16) {
                    F4 x[4];
                    std::memcpy(x, row + k, sizeof x);
                    if (!allOf(((x[0] == held) & (x[1] == held)) & ((x[2] == held) & (x[3] == held)))) break;
                }
                for (; k + 4 <= frames; k += 4) {
                    F4 x;
                    std::memcpy(&x, row + k, sizeof x);
                    const I4 same = x == held;
                    if ((same[0] & same[1] & same[2] & same[3]) != 0) continue;
                    const I4 still = clamp4(base + x, kMinCutoff, kMaxCutoff) == p.lc;
                    if ((still[0] & still[1] & still[2] & still[3]) == 0) break;
                }
            }
            for (; k + 4 <= frames; k += 4) {
                const F4 c = clamp4(base + load(job.cutoffRow, 0, k), kMinCutoff, kMaxCutoff);
                const F4 r = clamp4(res + load(job.resonanceRow, job.resonanceValue, k), 0.0f, 1.0f);
                I4 still = (c == p.lc) & (r == p.lr);
                if (p.usesDrive) still &= drv + load(dRow, job.driveValue, k) == p.ld;
                if ((still[0] & still[1] & still[2] & still[3]) == 0) break;
            }
        }
        for (; k < frames; ++k)
            if (differs(k)) return k;
        return frames;
    };
    const float rateRatio = static_cast<float>(context.rateRatio);
    for (int first = 0; first < count; first += 4) {
        const int n = count - first < 4 ? count - first : 4;
        for (int v = 0; v < n; ++v) {
            Planner& p = planners[v];
            FilterStage& st = *stages[first + v];
            p.st = &st;
            p.job = jobs[first + v];
            // Resonance and drive rows that hold their value plan as held
            // values, as process takes them.
            if (p.job.resonanceRow && rowHolds(p.job.resonanceRow, frames) &&
                (!p.job.driveRow || rowHolds(p.job.driveRow, frames))) {
                p.job.resonanceValue = p.job.resonanceRow[0];
                if (p.job.driveRow) p.job.driveValue = p.job.driveRow[0];
                p.job.resonanceRow = p.job.driveRow = nullptr;
            }
            p.usesDrive = st.type >= LowShelf && st.type <= AllPass;
            p.heldResonance = clamp(st.resonance + p.job.resonanceValue, 0.0f, 1.0f);
            p.lc = st.lastCutoff;
            p.lr = st.lastResonance;
            p.ld = st.lastDrive;
            p.moving = 0;
            p.whole = 0;
            p.spansFrom = p.spansTo = 0;
            p.spansPacked = false;
            p.callLong = false;
            {
                // firstMove's test of the first frame, which without a cutoff
                // row stands for all of them.
                const float c = clamp(st.cutoff + p.job.cutoffValue, kMinCutoff, kMaxCutoff);
                p.settled = !p.job.cutoffRow && c == p.lc && p.resonanceAt(st.resonance, 0) == p.lr &&
                            (!p.usesDrive || st.drive + p.d(0) == p.ld);
            }
            if (!p.settled) {
                p.cutoffPieces = piecesFor(st.cutoffSmoothing, p.ownCutoffPieces);
                p.resonancePieces = piecesFor(st.resonanceSmoothing, p.ownResonancePieces);
            }
            SteppedPlan& out = *p.job.out;
            out.frames = frames;
            out.step = step;
            out.sections = st.slope == Slope24dB ? 2 : 1;
            out.shapes = !p.usesDrive;
            out.drive = st.drive;
            const bool rows = p.job.resonanceRow && p.job.driveRow;
            out.driveMod = rows ? p.job.driveRow : nullptr;
            out.driveValue = rows ? 0.0f : p.job.driveValue;
        }
        // First the targets of every stretch whose coefficients move (the
        // smoothing runs on from stretch to stretch), then their
        // coefficients, four at a time where the kind allows, then the ramps.
        // One stage at a time with its smoothing in registers: its chain is
        // a product and a sum per stretch, and the sums of the stretches
        // ahead do not wait on it.
        const int stretches = frames > 0 ? (frames + step - 1) / step : 0;
        for (int v = 0; v < n; ++v) {
            Planner& p = planners[v];
            if (p.settled) continue;
            FilterStage& st = *p.st;
            std::memset(p.longAt, 0, sizeof p.longAt);
            const float base = st.cutoff, res = st.resonance, drv = st.drive;
            double cs = st.cutoffSmoothing.state, rs = st.resonanceSmoothing.state;
            // A still resonance whose sum over a stretch of this length gave
            // back the state it started from gives it back every time.
            int resonanceHeld = 0;
            // The sums of a whole piece of the targets that hold, once per call.
            const float heldCutoff = clamp(base + p.job.cutoffValue, kMinCutoff, kMaxCutoff);
            const double cutoffWhole = p.job.cutoffRow ? 0.0 : wholeOf(*p.cutoffPieces, heldCutoff);
            const double resonanceWhole =
                p.job.resonanceRow ? 0.0 : wholeOf(*p.resonancePieces, p.heldResonance);
            int moving = 0;
            int nextMove = -1;  // the first frame at or after the stretch whose targets move, once found
            // While a cutoff row moves under a held resonance, whole pieces
            // take the loop below in short: the same checks and sums.
            int j0 = 0;
            if (p.job.cutoffRow && !p.job.resonanceRow && step == kPiece) {
                const float* const row = p.job.cutoffRow;
                const float r = p.heldResonance, ld = drv + p.job.driveValue;
                const double power = p.cutoffPieces->power[kPiece];
                // The targets in locals: through p, every store to its rows
                // would make the next check wait to load them again.
                float lc = p.lc, lr = p.lr, pld = p.ld;
                const bool drives = p.usesDrive;
                const PieceWeights& pieces = *p.cutoffPieces;
                const double resonancePower = p.resonancePieces->power[kPiece];
                // Whether the resonance and drive are those of the last
                // coefficients, which changes only with them.
                bool stillShape = r == lr && (!drives || ld == pld);
                bool stopped = false;  // at a stretch that takes the search
                // A resonance already where its smoothing stays (its step gives
                // back its state and target) holds from the first stretch on.
                if (stillShape && resonancePower * rs + resonanceWhole == rs && static_cast<float>(rs) == lr)
                    resonanceHeld = kPiece;
                // The clamped targets at the two ends of piece j.
                auto firstOf = [&](int j) { return clamp(base + row[j * kPiece], kMinCutoff, kMaxCutoff); };
                auto lastOf = [&](int j) {
                    return clamp(base + row[j * kPiece + kPiece - 1], kMinCutoff, kMaxCutoff);
                };
                // Whole spans take the loop below: up to the first stretch of
                // one the resonance's smoothing runs on, as it would there.
                for (; (j0 + 1) * kPiece <= frames && (resonanceHeld != kPiece || j0 % kSpan != 0); ++j0) {
                    const float f = firstOf(j0);
                    // A stretch whose first frame shows no move takes the search.
                    if (f == lc && stillShape) {
                        stopped = true;
                        break;
                    }
                    cs = power * cs + lineSum(pieces, kPiece, f, lastOf(j0));
                    lc = static_cast<float>(cs);
                    // A resonance whose state stays put keeps its target.
                    const double was = rs;
                    rs = resonancePower * rs + resonanceWhole;
                    resonanceHeld = rs == was ? kPiece : 0;
                    lr = static_cast<float>(rs);
                    pld = ld;
                    stillShape = r == lr;
                    // Every stretch so far moves: moving is j0.
                    p.length[j0] = kPiece;
                    p.tc[j0] = lc;
                    p.tr[j0] = lr;
                    p.td[j0] = ld;
                }
                // From here the resonance holds, and with it the shape test.
                // Only the cutoff's target moves: the lengths, resonance and
                // drive of these stretches are written in one go after them.
                const int from = j0;
                int last = stopped ? j0 : frames / kPiece;
                const bool shapeHolds = stillShape;
                // A span at a time: its four pieces' ends and sums, the chain
                // through them, and whether its targets stay close enough to
                // those before it for one line (the test of the spans below,
                // with a resonance that holds).
                const bool spans = (st.type == LowPass || st.type == HighPass) && st.slope != Slope6dB;
                p.spansFrom = from;
                bool held = false;
                // From the first stretch on, the spans leave the targets of
                // their coefficients in place of their stretches' as they go.
                const bool packed = spans && from == 0;
                int needed = 0;
                int filled = from;  // the stretches whose length, resonance and drive are written
                const F4 heldR = F4{} + lr, heldD = F4{} + ld;
                const I4 whole = I4{} + kPiece;
                // The loop below and the rows in one pass where every span is long.
                const int halves = callHalves(frames);
                if (packed && shapeHolds && halves > 0 && last == frames / kPiece) {
#if MV_FILTER_WIDE
                    if constexpr (Wide)
                        p.callLong =
                            wholeCallWide(st, pieces, row, base, lr, ld, rateRatio, *p.job.out, halves);
                    else
#endif
                        p.callLong =
                            wholeCallDefault(st, pieces, row, base, lr, ld, rateRatio, *p.job.out, halves);
                    if (p.callLong) continue;
                }
                for (; j0 + kSpan <= last; j0 += kSpan) {
                    const float* const at = row + j0 * kPiece;
                    const F4 f = clamp4(base + F4{at[0], at[kPiece], at[2 * kPiece], at[3 * kPiece]},
                                        kMinCutoff, kMaxCutoff);
                    double states[4];
                    const float end = clamp(base + at[kSpan * kPiece - 1], kMinCutoff, kMaxCutoff);
                    const bool line = spans && onLine(f, end);
                    if (line) {
                        // The span on one line from its first frame to its last.
                        spanStates(pieces, cs, f[0], end, states);
                    } else {
                        const F4 l = clamp4(base + F4{at[kPiece - 1], at[2 * kPiece - 1], at[3 * kPiece - 1],
                                                      at[4 * kPiece - 1]},
                                            kMinCutoff, kMaxCutoff);
                        double sums[4];
                        lineSums4(pieces, f, l, sums);
                        states[0] = power * cs + sums[0];
                        for (int k = 1; k < 4; ++k) states[k] = power * states[k - 1] + sums[k];
                    }
                    D4 both;
                    std::memcpy(&both, states, sizeof both);
                    const F4 c = __builtin_convertvector(both, F4);
                    // Stretch k shows no move where its first target is that of k - 1.
                    if (shapeHolds) {
                        const I4 still = f == __builtin_shufflevector(F4{} + lc, c, 0, 4, 5, 6);
                        if (anyOf(still)) {
                            // A span on one line leaves to the search whole,
                            // others after their stretches that move.
                            if (!line) {
                                int k = 0;
                                while (!still[k]) ++k;
                                for (int i = 0; i < k; ++i) p.tc[j0 + i] = c[i];
                                if (k > 0) {
                                    cs = states[k - 1];
                                    lc = c[k - 1];
                                }
                                j0 += k;
                            }
                            held = true;
                            break;
                        }
                    }
                    std::memcpy(p.length + j0, &whole, sizeof whole);
                    std::memcpy(p.td + j0, &heldD, sizeof heldD);
                    filled = j0 + kSpan;
                    if (spans) {
                        const F4 dc = c - lc;
                        const F4 ac = (F4)((I4)dc & 0x7FFFFFFF);
                        const bool slow = lc >= kLongFloor && allOf(ac <= kSlowCutoff * lc);
                        p.longAt[j0] = slow;
                        if (packed) {
                            // A long span needs the targets at its end, another
                            // those of every stretch (needed <= j0).
                            const F4 kept = slow ? F4{} + c[3] : c;
                            std::memcpy(p.tc + needed, &kept, sizeof kept);
                            std::memcpy(p.tr + needed, &heldR, sizeof heldR);
                            needed += slow ? 1 : kSpan;
                        }
                    }
                    if (!packed) {
                        std::memcpy(p.tc + j0, &c, sizeof c);
                        std::memcpy(p.tr + j0, &heldR, sizeof heldR);
                    }
                    cs = states[3];
                    lc = c[3];
                }
                if (held) last = j0;
                p.spansTo = held ? from + (j0 - from) / kSpan * kSpan : j0;
                p.spansPacked = packed && p.spansTo > 0;
                p.spansNeeded = needed;
                p.spansCutoff = lc;
                for (; j0 < last; ++j0) {
                    const float f = firstOf(j0);
                    if (shapeHolds && f == lc) break;
                    cs = power * cs + lineSum(pieces, kPiece, f, lastOf(j0));
                    lc = static_cast<float>(cs);
                    p.tc[j0] = lc;  // every stretch so far moves: moving is j0
                }
                if (j0 > from) pld = ld;
                std::fill_n(p.length + filled, j0 - filled, kPiece);
                std::fill_n(p.tr + filled, j0 - filled, lr);
                std::fill_n(p.td + filled, j0 - filled, ld);
                moving = j0;
                p.lc = lc;
                p.lr = lr;
                p.ld = pld;
                p.whole = j0;
            }
            for (int j = j0, k0 = j0 * step, k1; k0 < frames; k0 = k1, ++j) {
                k1 = frames - k0 < step ? frames : k0 + step;
                p.length[j] = 0;  // holds
                // The first frame from k0 on whose targets differ from those
                // of the last coefficients, found once for all the stretches
                // that hold.
                const float* const cutoffRow = p.job.cutoffRow;
                auto cutoffAt = [&](int k) { return clamp(base + cutoffRow[k], kMinCutoff, kMaxCutoff); };
                // The first target of a stretch whose first frame is checked
                // here, for the check and for the smoothing.
                float firstCutoff = 0;
                bool haveFirst = false;
                if (nextMove < k0) {
                    if (cutoffRow && k1 - k0 >= kPiece) {
                        firstCutoff = cutoffAt(k0);
                        haveFirst = true;
                        const bool differs = !(firstCutoff == p.lc && p.resonanceAt(res, k0) == p.lr &&
                                               (!p.usesDrive || drv + p.d(k0) == p.ld));
                        nextMove = differs ? k0 : firstMove(p, k0);
                    } else {
                        nextMove = firstMove(p, k0);
                    }
                }
                if (nextMove >= k1) {
                    // Still targets the smoothing has reached stay reached;
                    // where nothing moves up to the end, every stretch left holds.
                    if (!cutoffRow || nextMove >= frames) {
                        for (int i = j + 1; i < stretches; ++i) p.length[i] = 0;
                        break;
                    }
                    continue;
                }
                if (cutoffRow) {
                    cs = lineSmoothed(*p.cutoffPieces, cs, k0, k1,
                                      [&](int k) { return haveFirst && k == k0 ? firstCutoff : cutoffAt(k); });
                } else {
                    cs = smoothedHeld(*p.cutoffPieces, cs, k0, k1, heldCutoff, cutoffWhole);
                }
                // A still resonance as a row of its value (see runStepped).
                if (!p.job.resonanceRow) {
                    if (resonanceHeld != k1 - k0) {
                        const double was = rs;
                        rs = smoothedHeld(*p.resonancePieces, rs, k0, k1, p.heldResonance, resonanceWhole);
                        resonanceHeld = rs == was ? k1 - k0 : 0;
                    }
                } else {
                    const float* const row = p.job.resonanceRow;
                    rs = smoothed(
                        *p.resonancePieces, rs, k0, k1,
                        [&](int k) {
                            F4 x;
                            std::memcpy(&x, row + k, sizeof x);
                            return clamp4(res + x, 0.0f, 1.0f);
                        },
                        [&](int k) { return clamp(res + row[k], 0.0f, 1.0f); });
                }
                p.lc = static_cast<float>(cs);
                p.lr = static_cast<float>(rs);
                p.ld = drv + p.d(k1 - 1);
                p.length[j] = k1 - k0;
                nextMove = -1;
                p.tc[moving] = p.lc;
                p.tr[moving] = p.lr;
                p.td[moving] = p.ld;
                ++moving;
            }
            st.cutoffSmoothing.state = cs;
            st.resonanceSmoothing.state = rs;
            p.moving = moving;
        }
        for (int v = 0; v < n; ++v) {
            Planner& p = planners[v];
            FilterStage& st = *p.st;
            if (p.settled) {
                // The coefficients in use, held over every stretch (and the
                // rows' padding zero, as below); the stage stays as it is.
                SteppedPlan& out = *p.job.out;
                const float held[5] = {st.b0, st.b1, st.b2, st.a1, st.a2};
                // Four stretches a store; the last four's lanes past the
                // stretches zero.
                const I4 tail = I4{0, 1, 2, 3} < (stretches & 3 ? stretches & 3 : 4);
                for (int c = 0; c < 5; ++c) {
                    const F4 h = F4{} + held[c], none{};
                    int j = 0;
                    if constexpr (Wide) {
                        const F8 h8 = F8{} + held[c], none8{};
                        for (; j + 8 < stretches; j += 8) {
                            std::memcpy(&out.start[c][j], &h8, sizeof h8);
                            std::memcpy(&out.delta[c][j], &none8, sizeof none8);
                        }
                    }
                    for (; j + 4 < stretches; j += 4) {
                        std::memcpy(&out.start[c][j], &h, sizeof h);
                        std::memcpy(&out.delta[c][j], &none, sizeof none);
                    }
                    const F4 last = (F4)((I4)h & tail);
                    std::memcpy(&out.start[c][j], &last, sizeof last);
                    std::memcpy(&out.delta[c][j], &none, sizeof none);
                }
                std::fill_n(out.hold, stretches, true);
                out.evenEnds = sameBits(st.b0, st.b2);
                continue;
            }
            if (p.callLong) continue;
            const int moving = p.moving;
            // Coefficient rows of the moving stretches with the coefficients
            // before them in front: the stretch q moves from row[q] to
            // row[q + 1], and a stretch that holds after q keeps row[q].
            float coef[5][SteppedPlan::MaxStretches + 4];
            coef[0][0] = st.b0;
            coef[1][0] = st.b1;
            coef[2][0] = st.b2;
            coef[3][0] = st.a1;
            coef[4][0] = st.a2;
            bool* const longAt = p.longAt;
            int needed = moving;  // coefficient sets computed exactly
            const bool lowHigh = (st.type == LowPass || st.type == HighPass) && st.slope != Slope6dB;
            if (lowHigh && moving >= kSpan) {
                float fc = st.lastCutoff, fr = st.lastResonance;
                needed = 0;
                // The span of four stretches from j, whose targets are from q on.
                auto span = [&](int j, int q) {
                    F4 c, r;
                    std::memcpy(&c, p.tc + q, sizeof c);
                    std::memcpy(&r, p.tr + q, sizeof r);
                    const F4 dc = c - fc, dr = r - fr;
                    const F4 ac = (F4)((I4)dc & 0x7FFFFFFF), ar = (F4)((I4)dr & 0x7FFFFFFF);
                    const I4 slow = (ac <= kSlowCutoff * fc) & (ar <= kSlowResonance);
                    if (fc >= kLongFloor && allOf(slow)) {
                        longAt[j] = true;
                        p.tc[needed] = c[3];
                        p.tr[needed++] = r[3];
                    } else {
                        // needed <= q: the targets move down whole.
                        std::memcpy(p.tc + needed, &c, sizeof c);
                        std::memcpy(p.tr + needed, &r, sizeof r);
                        needed += kSpan;
                    }
                    fc = c[3];
                    fr = r[3];
                };
                // Where every stretch moves, stretch j takes target j.
                int j = 0, q = 0;
                if (p.spansPacked) {
                    // The spans from the first stretch, tested as their targets came.
                    j = p.spansTo;
                    q = j;
                    needed = p.spansNeeded;
                    fc = p.spansCutoff;
                    fr = p.tr[needed - 1];
                }
                for (; j + kSpan <= p.whole; j += kSpan, q += kSpan) {
                    if (j < p.spansFrom || j >= p.spansTo) {
                        span(j, q);
                        continue;
                    }
                    // Decided as the targets came, as span decides it: the
                    // resonance there is fr throughout.
                    if (longAt[j]) {
                        p.tc[needed] = p.tc[q + 3];
                        p.tr[needed++] = p.tr[q + 3];
                    } else {
                        std::memmove(p.tc + needed, p.tc + q, sizeof(float) * kSpan);
                        std::memmove(p.tr + needed, p.tr + q, sizeof(float) * kSpan);
                        needed += kSpan;
                    }
                    fc = p.tc[q + 3];
                    fr = p.tr[q + 3];
                }
                while (j < stretches) {
                    I4 lengths{};
                    if (j + kSpan <= stretches) std::memcpy(&lengths, p.length + j, sizeof lengths);
                    if (allOf(lengths == step)) {
                        span(j, q);
                        j += kSpan;
                        q += kSpan;
                        continue;
                    }
                    if (p.length[j] != 0) {
                        fc = p.tc[needed] = p.tc[q];
                        fr = p.tr[needed] = p.tr[q];
                        ++needed;
                        ++q;
                    }
                    ++j;
                }
            }
            int done = 0;
            if (lowHigh && needed > 0) {
                // The last four padded with the last targets.
                const F4 lastC = F4{} + p.tc[needed - 1], lastR = F4{} + p.tr[needed - 1];
                std::memcpy(p.tc + needed, &lastC, sizeof lastC);
                std::memcpy(p.tr + needed, &lastR, sizeof lastR);
                // Eight at a time where the lanes are 256 bits wide: the
                // lanes past needed fill rows that nothing reads.
                if constexpr (Wide) {
                    std::memcpy(p.tc + needed + 4, &lastC, sizeof lastC);
                    std::memcpy(p.tr + needed + 4, &lastR, sizeof lastR);
                    for (; done < needed; done += 8) {
                        F8 rows[5];
                        lowHighPassOf(st.type, st.slope, p.tc + done, p.tr + done, rateRatio, rows);
                        // One store a row: a loop over them copies through the stack.
                        std::memcpy(&coef[0][1 + done], &rows[0], sizeof rows[0]);
                        std::memcpy(&coef[1][1 + done], &rows[1], sizeof rows[1]);
                        std::memcpy(&coef[2][1 + done], &rows[2], sizeof rows[2]);
                        std::memcpy(&coef[3][1 + done], &rows[3], sizeof rows[3]);
                        std::memcpy(&coef[4][1 + done], &rows[4], sizeof rows[4]);
                    }
                } else {
                    for (; done < needed; done += 4) {
                        F4 rows[5];
                        lowHighPassOf(st.type, st.slope, p.tc + done, p.tr + done, rateRatio, rows);
                        for (int c = 0; c < 5; ++c) std::memcpy(&coef[c][1 + done], &rows[c], sizeof rows[c]);
                    }
                }
            }
            // Both passes give b2 as b0.
            bool even = sameBits(coef[0][0], coef[2][0]);
            for (; done < needed; ++done) {
                st.computeCoefficients(p.tc[done], p.tr[done], p.td[done], rateRatio);
                coef[0][1 + done] = st.b0;
                coef[1][1 + done] = st.b1;
                coef[2][1 + done] = st.b2;
                coef[3][1 + done] = st.a1;
                coef[4][1 + done] = st.a2;
                even = even && sameBits(st.b0, st.b2);
            }
            SteppedPlan& out = *p.job.out;
            // The rows below take the same operations on b0 and b2.
            out.evenEnds = even;
            const float invStep = 1.0f / float(step);
            const float invSpan = 1.0f / float(kSpan * step);
            const F4 spanSteps = F4{0, 1, 2, 3} * float(step);
            const F8 twoSpanSteps = F8{0, 1, 2, 3, 0, 1, 2, 3} * float(step);
            // The stretches in order, q the coefficient sets they moved through.
            int q = 0;
            for (int j = 0; j < stretches;) {
                I4 lengths{};
                if (j + 4 <= stretches) std::memcpy(&lengths, p.length + j, sizeof lengths);
                if (longAt[j] && j + 4 * kSpan <= stretches && longAt[j + kSpan] && longAt[j + 2 * kSpan] &&
                    longAt[j + 3 * kSpan]) {
                    // Four spans in a row, coefficient by coefficient: lane s
                    // of a vector is span s, each span starting where the one
                    // before it ends; the same operations as one span at a
                    // time, two spans' stretches in a vector. Rolled: the
                    // loop's few instructions more cost less than the
                    // cache lines of five copies.
#pragma GCC unroll 1
                    for (int c = 0; c < 5; ++c) {
                        F4 now, end;
                        std::memcpy(&now, &coef[c][q], sizeof now);
                        std::memcpy(&end, &coef[c][q + 1], sizeof end);
                        const F4 d = (end - now) * invSpan;
                        const F8 now01 = __builtin_shufflevector(now, now, 0, 0, 0, 0, 1, 1, 1, 1),
                                 now23 = __builtin_shufflevector(now, now, 2, 2, 2, 2, 3, 3, 3, 3),
                                 d01 = __builtin_shufflevector(d, d, 0, 0, 0, 0, 1, 1, 1, 1),
                                 d23 = __builtin_shufflevector(d, d, 2, 2, 2, 2, 3, 3, 3, 3);
                        const F8 from01 = now01 + twoSpanSteps * d01, from23 = now23 + twoSpanSteps * d23;
                        std::memcpy(&out.start[c][j], &from01, sizeof from01);
                        std::memcpy(&out.start[c][j + 2 * kSpan], &from23, sizeof from23);
                        std::memcpy(&out.delta[c][j], &d01, sizeof d01);
                        std::memcpy(&out.delta[c][j + 2 * kSpan], &d23, sizeof d23);
                    }
                    std::fill_n(out.hold + j, 4 * kSpan, false);
                    j += 4 * kSpan;
                    q += 4;
                    continue;
                }
                if (longAt[j]) {
                    // One line over the span, its stretches starting on it:
                    // the five coefficients side by side in one vector, the
                    // same operations lane by lane, then turned into rows.
                    const F8 now = {coef[0][q], coef[1][q], coef[2][q], coef[3][q], coef[4][q], 0, 0, 0};
                    const F8 end = {coef[0][q + 1],
                                    coef[1][q + 1],
                                    coef[2][q + 1],
                                    coef[3][q + 1],
                                    coef[4][q + 1],
                                    0,
                                    0,
                                    0};
                    const F8 d = (end - now) * invSpan;
                    F8 from[kSpan];
                    for (int k = 0; k < kSpan; ++k) from[k] = now + spanSteps[k] * d;
                    const F8 t0 = __builtin_shufflevector(from[0], from[1], 0, 8, 1, 9, 4, 12, 5, 13),
                             t1 = __builtin_shufflevector(from[0], from[1], 2, 10, 3, 11, 6, 14, 7, 15),
                             t2 = __builtin_shufflevector(from[2], from[3], 0, 8, 1, 9, 4, 12, 5, 13),
                             t3 = __builtin_shufflevector(from[2], from[3], 2, 10, 3, 11, 6, 14, 7, 15);
                    // Coefficient c's four starts in row c % 4, half c / 4.
                    const F8 rows[4] = {__builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13),
                                        __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15),
                                        __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13),
                                        __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15)};
                    for (int c = 0; c < 5; ++c) {
                        const F4 starts = c < 4 ? __builtin_shufflevector(rows[c], rows[c], 0, 1, 2, 3)
                                                : __builtin_shufflevector(rows[0], rows[0], 4, 5, 6, 7);
                        const F4 delta = F4{} + d[c];
                        std::memcpy(&out.start[c][j], &starts, sizeof starts);
                        std::memcpy(&out.delta[c][j], &delta, sizeof delta);
                    }
                    for (int k = 0; k < kSpan; ++k) out.hold[j + k] = false;
                    j += kSpan;
                    ++q;
                    continue;
                }
                if constexpr (Wide) {
                    I4 next{};
                    if (j + 8 <= stretches && !longAt[j + 4])
                        std::memcpy(&next, p.length + j + 4, sizeof next);
                    if (allOf((lengths == step) & (next == step))) {
                        // Eight moving stretches, as four and four.
                        for (int c = 0; c < 5; ++c) {
                            F8 from, end;
                            std::memcpy(&from, &coef[c][q], sizeof from);
                            std::memcpy(&end, &coef[c][q + 1], sizeof end);
                            const F8 delta = (end - from) * invStep;
                            std::memcpy(&out.start[c][j], &from, sizeof from);
                            std::memcpy(&out.delta[c][j], &delta, sizeof delta);
                        }
                        std::memset(out.hold + j, 0, 8);
                        j += 8;
                        q += 8;
                        continue;
                    }
                }
                if (allOf(lengths == step)) {
                    // Four moving stretches at once, lane by lane the sums below.
                    for (int c = 0; c < 5; ++c) {
                        F4 from, end;
                        std::memcpy(&from, &coef[c][q], sizeof from);
                        std::memcpy(&end, &coef[c][q + 1], sizeof end);
                        const F4 delta = (end - from) * invStep;
                        std::memcpy(&out.start[c][j], &from, sizeof from);
                        std::memcpy(&out.delta[c][j], &delta, sizeof delta);
                    }
                    for (int k = 0; k < 4; ++k) out.hold[j + k] = false;
                    j += 4;
                    q += 4;
                    continue;
                }
                if (j + 4 <= stretches && allOf(lengths == 0)) {
                    // Four held stretches at once, as below.
                    for (int c = 0; c < 5; ++c) {
                        const F4 from = F4{} + coef[c][q], none{};
                        std::memcpy(&out.start[c][j], &from, sizeof from);
                        std::memcpy(&out.delta[c][j], &none, sizeof none);
                    }
                    for (int k = 0; k < 4; ++k) out.hold[j + k] = true;
                    j += 4;
                    continue;
                }
                if (p.length[j] == 0) {
                    for (int c = 0; c < 5; ++c) {
                        out.start[c][j] = coef[c][q];
                        out.delta[c][j] = 0;
                    }
                    out.hold[j++] = true;
                    continue;
                }
                const float inv = p.length[j] == step ? invStep : 1.0f / float(p.length[j]);
                for (int c = 0; c < 5; ++c) {
                    out.start[c][j] = coef[c][q];
                    out.delta[c][j] = (coef[c][q + 1] - coef[c][q]) * inv;
                }
                out.hold[j++] = false;
                ++q;
            }
            // runLanes reads the rows four stretches at a time.
            for (int j = stretches; j % 4 != 0; ++j)
                for (int c = 0; c < 5; ++c) out.start[c][j] = out.delta[c][j] = 0;
            st.b0 = coef[0][q];
            st.b1 = coef[1][q];
            st.b2 = coef[2][q];
            st.a1 = coef[3][q];
            st.a2 = coef[4][q];
            st.lastCutoff = p.lc;
            st.lastResonance = p.lr;
            st.lastDrive = p.ld;
        }
    }
}

#if MV_FILTER_WIDE
// The three-operand forms of the wider instruction set spare the copies
// that the two-operand ones take between registers; no fused products, so
// every sum and product rounds as in the default form.
__attribute__((target("avx2"))) void FilterStage::planLanesWide(const Modulation::Context& context,
                                                                FilterStage* const* stages,
                                                                const PlanJob* jobs, int count, int frames,
                                                                int step) {
    planLanesIn<true>(context, stages, jobs, count, frames, step);
}
#endif

void FilterStage::planLanes(const Modulation::Context& context, FilterStage* const* stages,
                            const PlanJob* jobs, int count, int frames, int step) {
#if MV_FILTER_WIDE
    if (wideLanes) {
        planLanesWide(context, stages, jobs, count, frames, step);
        return;
    }
#endif
    planLanesDefault(context, stages, jobs, count, frames, step);
}

void FilterStage::planLanesDefault(const Modulation::Context& context, FilterStage* const* stages,
                                   const PlanJob* jobs, int count, int frames, int step) {
    planLanesIn<false>(context, stages, jobs, count, frames, step);
}

namespace {

using V4 = float __attribute__((vector_size(16)));
using M4 = std::int32_t __attribute__((vector_size(16)));

// Rows into columns, in place.
inline void transpose(V4 (&t)[4]) {
    const V4 a = __builtin_shufflevector(t[0], t[1], 0, 4, 1, 5),
             b = __builtin_shufflevector(t[0], t[1], 2, 6, 3, 7);
    const V4 c = __builtin_shufflevector(t[2], t[3], 0, 4, 1, 5),
             d = __builtin_shufflevector(t[2], t[3], 2, 6, 3, 7);
    t[0] = __builtin_shufflevector(a, c, 0, 1, 4, 5);
    t[1] = __builtin_shufflevector(a, c, 2, 3, 6, 7);
    t[2] = __builtin_shufflevector(b, d, 0, 1, 4, 5);
    t[3] = __builtin_shufflevector(b, d, 2, 3, 6, 7);
}

// Even: every lane's b2 is its b0, which then stands for it.
template <int Sections, bool Even>
void runLanesOf(const FilterStage::Lane* lanes, int count) {
    // Lanes past count repeat lane 0: the same frames, history and plan,
    // so that their stores write lane 0's own values again.
    float* io[4];
    FilterStage::History* hist[4];
    const SteppedPlan* plans[4];
    const SteppedPlan& first = *lanes[0].plan;
    const int frames = first.frames, step = first.step;
    for (int l = 0; l < 4; ++l) {
        if (l < count) {
            io[l] = lanes[l].io;
            hist[l] = lanes[l].history;
            plans[l] = lanes[l].plan;
        } else {
            io[l] = lanes[0].io;
            hist[l] = lanes[0].history;
            plans[l] = &first;
        }
    }
    V4 m[Sections][4];
    for (int s = 0; s < Sections; ++s) {
        m[s][0] = V4{hist[0][s].x1, hist[1][s].x1, hist[2][s].x1, hist[3][s].x1};
        m[s][1] = V4{hist[0][s].x2, hist[1][s].x2, hist[2][s].x2, hist[3][s].x2};
        m[s][2] = V4{hist[0][s].y1, hist[1][s].y1, hist[2][s].y1, hist[3][s].y1};
        m[s][3] = V4{hist[0][s].y2, hist[1][s].y2, hist[2][s].y2, hist[3][s].y2};
    }
    // The shaper's drive, lane by lane; lanes of types it leaves alone, and
    // frames whose drive is 0, pass as they are.
    bool shapes = false;
    for (int l = 0; l < count; ++l)
        shapes = shapes ||
                 (plans[l]->shapes && (plans[l]->driveMod || plans[l]->drive + plans[l]->driveValue != 0));
    auto driveAt = [&](int l, int i) {
        const SteppedPlan& p = *plans[l];
        return p.drive + (p.driveMod ? p.driveMod[i] : p.driveValue);
    };
    const M4 shaping = {plans[0]->shapes ? -1 : 0, plans[1]->shapes ? -1 : 0, plans[2]->shapes ? -1 : 0,
                        plans[3]->shapes ? -1 : 0};
    V4 vb0{}, vb1{}, vb2{}, va1{}, va2{};
    V4 vd0{}, vd1{}, vd2{}, ve1{}, ve2{};
    // Frames [from, to) of the four lanes; Ramp: the coefficients take their
    // steps, Shape: the drive shaper runs. Both fixed per span, so the frame
    // loop carries no tests.
    auto span = [&]<bool Ramp, bool Shape>(int from, int to) {
        auto frame = [&](V4 x, int i) {
            if constexpr (Ramp) {
                vb0 += vd0;
                vb1 += vd1;
                if constexpr (!Even) vb2 += vd2;
                va1 += ve1;
                va2 += ve2;
            }
            if constexpr (Shape) {
                const V4 d = {driveAt(0, i), driveAt(1, i), driveAt(2, i), driveAt(3, i)};
                const V4 ax = {std::fabs(x[0]), std::fabs(x[1]), std::fabs(x[2]), std::fabs(x[3])};
                const V4 g = (2 - ax) * d + (1 - d);
                const V4 y = g * x * g;
                const M4 on = shaping & (d != 0);
                x = (V4)((on & (M4)y) | (~on & (M4)x));
            }
            return sectionsOf<Sections>(m, x, vb0, vb1, Even ? vb0 : vb2, va1, va2);
        };
        int i = from;
        // Four frames of each lane at once, turned into four frames of lanes and back.
        for (; i + 4 <= to; i += 4) {
            V4 t[4];
            for (int l = 0; l < 4; ++l) std::memcpy(&t[l], io[l] + i, sizeof(V4));
            transpose(t);
            for (int f = 0; f < 4; ++f) t[f] = frame(t[f], i + f);
            transpose(t);
            for (int l = 0; l < 4; ++l) std::memcpy(io[l] + i, &t[l], sizeof(V4));
        }
        for (; i < to; ++i) {
            const V4 x = frame(V4{io[0][i], io[1][i], io[2][i], io[3][i]}, i);
            io[0][i] = x[0];
            io[1][i] = x[1];
            io[2][i] = x[2];
            io[3][i] = x[3];
        }
    };
    auto holds = [&](int j) {
        return plans[0]->hold[j] && plans[1]->hold[j] && plans[2]->hold[j] && plans[3]->hold[j];
    };
    // The plans' rows of the four stretches from ready - 4 turned into
    // lanes as the stretches come: rows[j % 4][c] the starts of stretch j,
    // rows[j % 4][5 + c] its steps. Stretches that follow a held one are
    // never read, nor turned.
    V4 rows[4][10];
    int ready = 0;
    auto turn = [&](int j) {
        if (j < ready) return;
        ready = (j & ~3) + 4;
        for (int c = 0; c < 5; ++c) {
            V4 t[4], u[4];
            for (int l = 0; l < 4; ++l) {
                std::memcpy(&t[l], &plans[l]->start[c][ready - 4], sizeof(V4));
                std::memcpy(&u[l], &plans[l]->delta[c][ready - 4], sizeof(V4));
            }
            transpose(t);
            transpose(u);
            for (int f = 0; f < 4; ++f) {
                rows[f][c] = t[f];
                rows[f][5 + c] = u[f];
            }
        }
    };
    bool held = false;  // the vectors hold the coefficients of a stretch that all lanes hold
    for (int j = 0, k0 = 0, k1; k0 < frames; k0 = k1) {
        auto at = [&](bool startRow, int c) { return rows[j & 3][startRow ? c : 5 + c]; };
        const bool hold = holds(j);
        if (!(hold && held)) {
            turn(j);
            vb0 = at(true, 0);
            vb1 = at(true, 1);
            vb2 = at(true, 2);
            va1 = at(true, 3);
            va2 = at(true, 4);
        }
        held = hold;
        if (hold) {
            // The stretches after it that all lanes hold share these
            // coefficients: one span.
            int next = k0 + step;
            for (++j; next < frames && holds(j); ++j) next += step;
            k1 = next < frames ? next : frames;
            if (shapes)
                span.template operator()<false, true>(k0, k1);
            else
                span.template operator()<false, false>(k0, k1);
            continue;
        }
        k1 = frames - k0 < step ? frames : k0 + step;
        vd0 = at(false, 0);
        vd1 = at(false, 1);
        vd2 = at(false, 2);
        ve1 = at(false, 3);
        ve2 = at(false, 4);
        ++j;
        if (shapes)
            span.template operator()<true, true>(k0, k1);
        else
            span.template operator()<true, false>(k0, k1);
    }
    for (int l = 0; l < count; ++l)
        for (int s = 0; s < Sections; ++s) {
            hist[l][s].x1 = m[s][0][l];
            hist[l][s].x2 = m[s][1][l];
            hist[l][s].y1 = m[s][2][l];
            hist[l][s].y2 = m[s][3][l];
        }
}

#if MV_FILTER_WIDE

#define MV_WIDE __attribute__((target("avx2"))) inline

// The eight lanes' histories into vectors, lane l from hist[l], and those
// of the first count lanes back.
template <int Sections>
MV_WIDE void loadHistory8(FilterStage::History* const* hist, __m256 (*m)[4]) {
    for (int s = 0; s < Sections; ++s) {
        alignas(32) float x1[8], x2[8], y1[8], y2[8];
        for (int l = 0; l < 8; ++l) {
            x1[l] = hist[l][s].x1;
            x2[l] = hist[l][s].x2;
            y1[l] = hist[l][s].y1;
            y2[l] = hist[l][s].y2;
        }
        m[s][0] = _mm256_load_ps(x1);
        m[s][1] = _mm256_load_ps(x2);
        m[s][2] = _mm256_load_ps(y1);
        m[s][3] = _mm256_load_ps(y2);
    }
}

template <int Sections>
MV_WIDE void storeHistory8(const __m256 (*m)[4], FilterStage::History* const* hist, int count) {
    for (int s = 0; s < Sections; ++s) {
        alignas(32) float x1[8], x2[8], y1[8], y2[8];
        _mm256_store_ps(x1, m[s][0]);
        _mm256_store_ps(x2, m[s][1]);
        _mm256_store_ps(y1, m[s][2]);
        _mm256_store_ps(y2, m[s][3]);
        for (int l = 0; l < count; ++l) {
            hist[l][s].x1 = x1[l];
            hist[l][s].x2 = x2[l];
            hist[l][s].y1 = y1[l];
            hist[l][s].y2 = y2[l];
        }
    }
}

// sectionsOf in eight lanes, the same operations in the same order.
template <int Sections>
MV_WIDE __m256 sections8(__m256 (*m)[4], __m256 x, __m256 b0, __m256 b1, __m256 b2, __m256 a1, __m256 a2) {
    for (int s = 0; s < Sections; ++s) {
        __m256* q = m[s];
        const __m256 t = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(q[1], b2), _mm256_mul_ps(q[0], b1)),
                                       _mm256_mul_ps(q[3], a2));
        const __m256 y = _mm256_sub_ps(_mm256_add_ps(t, _mm256_mul_ps(b0, x)), _mm256_mul_ps(q[2], a1));
        q[1] = q[0];
        q[0] = x;
        q[3] = q[2];
        q[2] = y;
        x = y;
    }
    return x;
}

// Lanes 0-3 and 4-7 of four vectors of four frames each: four frames of eight lanes.
MV_WIDE void toFrames(__m128 (&t)[8], __m256 (&f)[4]) {
    _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
    _MM_TRANSPOSE4_PS(t[4], t[5], t[6], t[7]);
    for (int k = 0; k < 4; ++k) f[k] = _mm256_set_m128(t[4 + k], t[k]);
}

MV_WIDE void toLanes(const __m256 (&f)[4], __m128 (&t)[8]) {
    for (int k = 0; k < 4; ++k) {
        t[k] = _mm256_castps256_ps128(f[k]);
        t[4 + k] = _mm256_extractf128_ps(f[k], 1);
    }
    _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
    _MM_TRANSPOSE4_PS(t[4], t[5], t[6], t[7]);
}

template <int Sections>
struct Wide {
    float* io[8];
    const SteppedPlan* plans[8];
    __m256 m[Sections][4];
    __m256 b0, b1, b2, a1, a2, d0, d1, d2, e1, e2;
    __m256 shaping;
};

// One frame of runLanesOf's span in eight lanes; Even: b2 is b0 (its
// starts and steps alike), which then stands for it.
template <int Sections, bool Ramp, bool Shape, bool Even>
MV_WIDE __m256 frame8(Wide<Sections>& w, __m256 x, int i) {
    if (Ramp) {
        w.b0 = _mm256_add_ps(w.b0, w.d0);
        w.b1 = _mm256_add_ps(w.b1, w.d1);
        if (!Even) w.b2 = _mm256_add_ps(w.b2, w.d2);
        w.a1 = _mm256_add_ps(w.a1, w.e1);
        w.a2 = _mm256_add_ps(w.a2, w.e2);
    }
    if (Shape) {
        alignas(32) float dl[8];
        for (int l = 0; l < 8; ++l) {
            const SteppedPlan& p = *w.plans[l];
            dl[l] = p.drive + (p.driveMod ? p.driveMod[i] : p.driveValue);
        }
        const __m256 d = _mm256_load_ps(dl);
        const __m256 ax = _mm256_and_ps(x, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
        const __m256 g = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(2.0f), ax), d),
                                       _mm256_sub_ps(_mm256_set1_ps(1.0f), d));
        const __m256 y = _mm256_mul_ps(_mm256_mul_ps(g, x), g);
        const __m256 on = _mm256_and_ps(w.shaping, _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_NEQ_UQ));
        x = _mm256_blendv_ps(x, y, on);
    }
    return sections8<Sections>(w.m, x, w.b0, w.b1, Even ? w.b0 : w.b2, w.a1, w.a2);
}

// Eight rows of eight into eight columns, in place; its own inverse.
MV_WIDE void transpose8(__m256 (&r)[8]) {
    __m256 t[8], u[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
    }
    for (int k = 0; k < 8; k += 4) {
        u[k] = _mm256_shuffle_ps(t[k], t[k + 2], 0x44);
        u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], 0xEE);
        u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0x44);
        u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], 0xEE);
    }
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
        r[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
    }
}

template <int Sections, bool Ramp, bool Shape, bool Even>
MV_WIDE void span8(Wide<Sections>& w, int from, int to) {
    int i = from;
    // Eight frames a pass where they come: one transpose each way for eight
    // frames takes fewer shuffles than two of four.
    for (; i + 8 <= to; i += 8) {
        __m256 f[8];
        for (int l = 0; l < 8; ++l) f[l] = _mm256_loadu_ps(w.io[l] + i);
        transpose8(f);
        for (int k = 0; k < 8; ++k) f[k] = frame8<Sections, Ramp, Shape, Even>(w, f[k], i + k);
        transpose8(f);
        for (int l = 0; l < 8; ++l) _mm256_storeu_ps(w.io[l] + i, f[l]);
    }
    for (; i + 4 <= to; i += 4) {
        __m128 t[8];
        __m256 f[4];
        for (int l = 0; l < 8; ++l) t[l] = _mm_loadu_ps(w.io[l] + i);
        toFrames(t, f);
        for (int k = 0; k < 4; ++k) f[k] = frame8<Sections, Ramp, Shape, Even>(w, f[k], i + k);
        toLanes(f, t);
        for (int l = 0; l < 8; ++l) _mm_storeu_ps(w.io[l] + i, t[l]);
    }
    for (; i < to; ++i) {
        alignas(32) float x[8];
        for (int l = 0; l < 8; ++l) x[l] = w.io[l][i];
        _mm256_store_ps(x, frame8<Sections, Ramp, Shape, Even>(w, _mm256_load_ps(x), i));
        for (int l = 0; l < 8; ++l) w.io[l][i] = x[l];
    }
}

// The plans' rows of stretches [from, to) turned into lanes: rows[j - from][c]
// the starts of stretch j, rows[j - from][5 + c] its steps.
struct Window8 {
    __m256 rows[8][10];
    int from = 0, to = 0;
};

// The window from the four stretches of j on: eight stretches while the
// rows (padded to fours) hold them, else four; Even leaves b2 out. Out of
// line, one copy for both sites that turn rows, and called with the plans
// alone: the lanes' state never leaves its registers for it.
template <bool Even>
[[gnu::noinline]] __attribute__((target("avx2"))) void turnRows8(const SteppedPlan* const* plans,
                                                                 Window8& win, int j, int rowCount) {
    const int from = j & ~3;
    win.from = from;
    if (from + 8 <= rowCount) {
        win.to = from + 8;
        for (int c = 0; c < 5; ++c) {
            if (Even && c == 2) continue;
            __m256 t[8], u[8];
            for (int l = 0; l < 8; ++l) {
                t[l] = _mm256_loadu_ps(&plans[l]->start[c][from]);
                u[l] = _mm256_loadu_ps(&plans[l]->delta[c][from]);
            }
            transpose8(t);
            transpose8(u);
            for (int f = 0; f < 8; ++f) {
                win.rows[f][c] = t[f];
                win.rows[f][5 + c] = u[f];
            }
        }
        return;
    }
    win.to = from + 4;
    for (int c = 0; c < 5; ++c) {
        if (Even && c == 2) continue;
        __m128 t[8], u[8];
        __m256 ft[4], fu[4];
        for (int l = 0; l < 8; ++l) {
            t[l] = _mm_loadu_ps(&plans[l]->start[c][from]);
            u[l] = _mm_loadu_ps(&plans[l]->delta[c][from]);
        }
        toFrames(t, ft);
        toFrames(u, fu);
        for (int f = 0; f < 4; ++f) {
            win.rows[f][c] = ft[f];
            win.rows[f][5 + c] = fu[f];
        }
    }
}

// The stretches [j, end) that move, one after the other from frame k0:
// each starts from its row's coefficients (rows[j]) and takes its steps.
// Returns the frame after the last.
template <int Sections, bool Shape, bool Even>
MV_WIDE int ramps8(Wide<Sections>& w, const __m256 (*rows)[10], int j, int end, int k0, int step,
                   int frames) {
    for (; j < end; ++j) {
        const int k1 = frames - k0 < step ? frames : k0 + step;
        const __m256* const row = rows[j];
        w.b0 = row[0];
        w.b1 = row[1];
        if (!Even) w.b2 = row[2];
        w.a1 = row[3];
        w.a2 = row[4];
        w.d0 = row[5];
        w.d1 = row[6];
        if (!Even) w.d2 = row[7];
        w.e1 = row[8];
        w.e2 = row[9];
        span8<Sections, true, Shape, Even>(w, k0, k1);
        k0 = k1;
    }
    return k0;
}

// runLanesOf for five to eight lanes in the lanes of one 256-bit vector:
// lane by lane the same operations in the same order.
template <int Sections, bool Even>
__attribute__((target("avx2"))) void runLanesOf8(const FilterStage::Lane* lanes, int count) {
    FilterStage::History* hist[8];
    const SteppedPlan* plans[8];
    Wide<Sections> w;
    const SteppedPlan& first = *lanes[0].plan;
    const int frames = first.frames, step = first.step;
    for (int l = 0; l < 8; ++l) {
        if (l < count) {
            w.io[l] = lanes[l].io;
            hist[l] = lanes[l].history;
            plans[l] = lanes[l].plan;
        } else {
            // As runLanesOf's lanes past count: lane 0 again.
            w.io[l] = lanes[0].io;
            hist[l] = lanes[0].history;
            plans[l] = &first;
        }
        w.plans[l] = plans[l];
    }
    loadHistory8<Sections>(hist, w.m);
    bool shapes = false;
    alignas(32) std::int32_t shaping[8];
    for (int l = 0; l < 8; ++l) {
        const SteppedPlan& p = *w.plans[l];
        shaping[l] = p.shapes ? -1 : 0;
        shapes = shapes || (l < count && p.shapes && (p.driveMod || p.drive + p.driveValue != 0));
    }
    w.shaping = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(shaping)));
    w.b0 = w.b1 = w.b2 = w.a1 = w.a2 = _mm256_setzero_ps();
    w.d0 = w.d1 = w.d2 = w.e1 = w.e2 = _mm256_setzero_ps();
    const int stretches = (frames + step - 1) / step;
    const int rowCount = (stretches + 3) & ~3;
    // Whether every lane holds stretch j, for all stretches at once.
    alignas(32) std::uint8_t holds[SteppedPlan::MaxStretches];
    static_assert(sizeof(bool) == 1 && SteppedPlan::MaxStretches % 32 == 0);
    for (int j = 0; j < stretches; j += 32) {
        __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.plans[0]->hold + j));
        for (int l = 1; l < 8; ++l)
            all = _mm256_and_si256(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.plans[l]->hold + j)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(holds + j), all);
    }
    Window8 win;
    auto turn = [&](int j) {
        if (j >= win.to) turnRows8<Even>(plans, win, j, rowCount);
    };
    bool held = false;
    for (int j = 0, k0 = 0; k0 < frames;) {
        if (holds[j]) {
            if (!held) {
                turn(j);
                const __m256* const row = win.rows[j - win.from];
                w.b0 = row[0];
                w.b1 = row[1];
                if (!Even) w.b2 = row[2];
                w.a1 = row[3];
                w.a2 = row[4];
            }
            held = true;
            // The stretches after it that all lanes hold share these
            // coefficients: one span.
            int next = k0 + step;
            for (++j; next < frames && holds[j]; ++j) next += step;
            const int k1 = next < frames ? next : frames;
            if (shapes)
                span8<Sections, false, true, Even>(w, k0, k1);
            else
                span8<Sections, false, false, Even>(w, k0, k1);
            k0 = k1;
            continue;
        }
        // The moving stretches up to the next that all lanes hold, in one pass.
        int end = j + 1;
        while (end < stretches && !holds[end]) ++end;
        held = false;
        // A window's stretches at a time.
        while (j < end) {
            turn(j);
            const int to = end < win.to ? end : win.to;
            const __m256(*const rows)[10] = win.rows - win.from;
            k0 = shapes ? ramps8<Sections, true, Even>(w, rows, j, to, k0, step, frames)
                        : ramps8<Sections, false, Even>(w, rows, j, to, k0, step, frames);
            j = to;
        }
    }
    storeHistory8<Sections>(w.m, hist, count);
}

#undef MV_WIDE
#endif

}  // namespace

void FilterStage::runLanes(const Lane* lanes, int count) {
#if MV_FILTER_WIDE
    if (wideLanes) {
        if (count <= 0 || lanes[0].plan->frames <= 0 || lanes[0].plan->frames > SteppedPlan::MaxFrames)
            return;
        // Eight lanes to a vector whatever the count: lanes past it repeat
        // lane 0 for free, and one form's code in the cache serves every
        // call, where the four-lane form beside it would evict the voices'.
        // Even only where every lane is: the spare lanes run the first plan.
        bool even = true;
        for (int l = 0; l < count; ++l) even = even && lanes[l].plan->evenEnds;
        if (lanes[0].plan->sections == 2)
            even ? runLanesOf8<2, true>(lanes, count) : runLanesOf8<2, false>(lanes, count);
        else
            even ? runLanesOf8<1, true>(lanes, count) : runLanesOf8<1, false>(lanes, count);
        return;
    }
#endif
    runLanesDefault(lanes, count);
}

void FilterStage::runLanesDefault(const Lane* lanes, int count) {
    if (count <= 0 || lanes[0].plan->frames <= 0 || lanes[0].plan->frames > SteppedPlan::MaxFrames) return;
    if (count > 4) {
        runLanesDefault(lanes, 4);
        runLanesDefault(lanes + 4, count - 4);
        return;
    }
    bool even = true;
    for (int l = 0; l < count; ++l) even = even && lanes[l].plan->evenEnds;
    if (lanes[0].plan->sections == 2)
        even ? runLanesOf<2, true>(lanes, count) : runLanesOf<2, false>(lanes, count);
    else
        even ? runLanesOf<1, true>(lanes, count) : runLanesOf<1, false>(lanes, count);
}

bool FilterStage::exactRows(const Modulation::Context& context, int frames, int channelCount,
                            const PlanJob& job, int step, ExactRows& out) {
#if MV_FILTER_WIDE
    return wideLanes && exactRowsWide(context, frames, channelCount, job, step, out);
#else
    (void)context, (void)frames, (void)channelCount, (void)job, (void)step, (void)out;
    return false;
#endif
}

#if MV_FILTER_WIDE
// The coefficients eight frames at a time: the same operations lane by lane
// as four at a time, without fused products.
__attribute__((target("avx2"))) bool FilterStage::exactRowsWide(const Modulation::Context& context,
                                                                int frames, int channelCount,
                                                                const PlanJob& job, int step,
                                                                ExactRows& out) {
    if (!(type == LowPass || type == HighPass) || slope == Slope6dB) return false;
    if (step <= 1 || frames <= 0 || frames > ExactRows::MaxFrames || channelCount < 1 || channelCount > 2)
        return false;
    // Rows that hold their value are values, as process takes them.
    float resonanceValue = job.resonanceValue, driveValue = job.driveValue;
    if (job.resonanceRow || job.driveRow) {
        if (!job.resonanceRow || !job.driveRow || !rowHolds(job.resonanceRow, frames) ||
            !rowHolds(job.driveRow, frames))
            return false;
        resonanceValue = job.resonanceRow[0];
        driveValue = job.driveRow[0];
    }
    const float base = cutoff, d = drive + driveValue;
    if (d != 0) return false;  // the shaper
    // Frames before the first that moves take the coefficients in use.
    if (!sameBits(b0, b2)) return false;
    // Every frame's cutoff target first, four at a time where it is a row
    // (clamp4 takes clamp's operations); then every frame's smoothed
    // targets in their place: those of the last frame that moved.
    float tc[ExactRows::MaxFrames + 7], tr[ExactRows::MaxFrames + 7];
    if (const float* const row = job.cutoffRow) {
        int i = 0;
        for (; i + 4 <= frames; i += 4) {
            F4 x;
            std::memcpy(&x, row + i, sizeof x);
            x = clamp4(base + x, kMinCutoff, kMaxCutoff);
            std::memcpy(tc + i, &x, sizeof x);
        }
        for (; i < frames; ++i) tc[i] = clamp(base + row[i], kMinCutoff, kMaxCutoff);
    } else {
        std::fill_n(tc, frames, clamp(base + job.cutoffValue, kMinCutoff, kMaxCutoff));
    }
    const float heldResonance = clamp(resonance + resonanceValue, 0.0f, 1.0f);
    ExactSmoothing sm(cutoffSmoothing, resonanceSmoothing, lastCutoff, lastResonance, lastDrive);
    const double heldTerm = heldResonance * sm.rb;
    int first = frames;
    for (int k = 0; k < frames;) {
        const int k1 = frames - k < step ? frames : k + step;
        if (!comesLow(sm.lc, tc[k], tc[k1 - 1])) return false;
        int i = k;
        if (first == frames)
            for (; i < k1; ++i) {
                const bool moved = sm.step<true>(tc[i], heldResonance, d, false, heldTerm);
                tc[i] = sm.lc;
                tr[i] = sm.lr;
                if (moved) {
                    first = i++;
                    break;
                }
            }
        for (; i < k1; ++i) {
            sm.step<true>(tc[i], heldResonance, d, false, heldTerm);
            tc[i] = sm.lc;
            tr[i] = sm.lr;
        }
        k = k1;
    }
    // Plus 0, as the exact form takes them into vectors.
    for (int i = 0; i < first; ++i) {
        out.b0[i] = b0 + 0.0f;
        out.b1[i] = b1 + 0.0f;
        out.a1[i] = a1 + 0.0f;
        out.a2[i] = a2 + 0.0f;
    }
    if (first < frames) {
        // A frame that holds its targets gets the coefficients of the last
        // that moved: those of its targets.
        for (int q = frames; q < frames + 7; ++q) {
            tc[q] = tc[frames - 1];
            tr[q] = tr[frames - 1];
        }
        const float rateRatio = static_cast<float>(context.rateRatio);
        F8 rows[5];
        int done = first;
        for (; done < frames; done += 8) {
            lowHighPassOf(type, slope, tc + done, tr + done, rateRatio, rows);
            float* const to[4] = {out.b0 + done, out.b1 + done, out.a1 + done, out.a2 + done};
            const int from[4] = {0, 1, 3, 4};
            for (int c = 0; c < 4; ++c) {
                const F8 v = rows[from[c]] + 0.0f;
                std::memcpy(to[c], &v, sizeof v);
            }
        }
        // The last set as it came, for the coefficients in use.
        const int at = frames - 1 - (done - 8);
        b0 = rows[0][at];
        b1 = rows[1][at];
        b2 = rows[2][at];
        a1 = rows[3][at];
        a2 = rows[4][at];
    }
    cutoffSmoothing.state = sm.cs;
    resonanceSmoothing.state = sm.rs;
    lastCutoff = sm.lc;
    lastResonance = sm.lr;
    lastDrive = sm.ld;
    out.frames = frames;
    out.sections = slope == Slope24dB ? 2 : 1;
    return true;
}
#endif

#if MV_FILTER_WIDE
namespace {

#define MV_EXACT __attribute__((target("avx2"))) inline

// Eight lanes' rows from frame i, turned into eight frames of eight lanes.
MV_EXACT void framesOf(const float* const (&rows)[8], int i, __m256 (&f)[8]) {
    for (int l = 0; l < 8; ++l) f[l] = _mm256_loadu_ps(rows[l] + i);
    transpose8(f);
}

template <int Sections>
__attribute__((target("avx2"))) void exactLanesOf8(const FilterStage::ExactLane* lanes, int count) {
    const ExactRows& firstRows = *lanes[0].rows;
    const int frames = firstRows.frames;
    // Lanes past count filter silence into a buffer of their own.
    alignas(32) float spare[ExactRows::MaxFrames] = {};
    FilterStage::History spareHistory[2] = {};
    float* io[8];
    FilterStage::History* hist[8];
    const float* b0[8];
    const float* b1[8];
    const float* a1[8];
    const float* a2[8];
    for (int l = 0; l < 8; ++l) {
        const bool real = l < count;
        const ExactRows& r = real ? *lanes[l].rows : firstRows;
        io[l] = real ? lanes[l].io : spare;
        hist[l] = real ? lanes[l].history : spareHistory;
        b0[l] = r.b0;
        b1[l] = r.b1;
        a1[l] = r.a1;
        a2[l] = r.a2;
    }
    __m256 m[Sections][4];
    loadHistory8<Sections>(hist, m);
    int i = 0;
    for (; i + 8 <= frames; i += 8) {
        __m256 f[8], c0[8], c1[8], c3[8], c4[8];
        framesOf(b0, i, c0);
        framesOf(b1, i, c1);
        framesOf(a1, i, c3);
        framesOf(a2, i, c4);
        for (int l = 0; l < 8; ++l) f[l] = _mm256_loadu_ps(io[l] + i);
        transpose8(f);
        for (int k = 0; k < 8; ++k) f[k] = sections8<Sections>(m, f[k], c0[k], c1[k], c0[k], c3[k], c4[k]);
        transpose8(f);
        for (int l = 0; l < 8; ++l) _mm256_storeu_ps(io[l] + i, f[l]);
    }
    for (; i < frames; ++i) {
        alignas(32) float x[8], v0[8], v1[8], v3[8], v4[8];
        for (int l = 0; l < 8; ++l) {
            x[l] = io[l][i];
            v0[l] = b0[l][i];
            v1[l] = b1[l][i];
            v3[l] = a1[l][i];
            v4[l] = a2[l][i];
        }
        const __m256 w0 = _mm256_load_ps(v0);
        _mm256_store_ps(x, sections8<Sections>(m, _mm256_load_ps(x), w0, _mm256_load_ps(v1), w0,
                                               _mm256_load_ps(v3), _mm256_load_ps(v4)));
        for (int l = 0; l < 8; ++l) io[l][i] = x[l];
    }
    storeHistory8<Sections>(m, hist, count);
}

#undef MV_EXACT

}  // namespace
#endif

void FilterStage::runExactLanes(const ExactLane* lanes, int count) {
#if MV_FILTER_WIDE
    if (count <= 0 || count > 8) return;
    const ExactRows& r = *lanes[0].rows;
    if (r.frames <= 0 || r.frames > ExactRows::MaxFrames) return;
    if (r.sections == 2)
        exactLanesOf8<2>(lanes, count);
    else
        exactLanesOf8<1>(lanes, count);
#else
    (void)lanes;
    (void)count;
#endif
}

void FilterStage::computeCoefficients(float c, float r, float d, float rateRatio) {
    const float w = rateRatio * (c * kPi);
    const float T = kSlopeQ[slope == Slope24dB ? 0 : 1];
    auto only = [this](float v) {
        b0 = v;
        b1 = b2 = a1 = a2 = 0;
    };
    switch (type) {
        case LowPass:
        case HighPass:
            if (slope == Slope6dB) {
                if (type == LowPass) {
                    const float p = std::exp(c * -kPi);
                    only(1 - p);
                    a1 = -p;
                } else {
                    const float p = std::exp((1 - c) * -kPi);
                    only(p - 1);
                    a1 = p;
                }
            } else {
                const float s = fastSin(w), k = fastCos(w);
                const float alpha = s * (resonanceCurve(T * r) * 0.5f);
                const float beta = (1 - alpha) * 0.5f / (alpha + 1);
                const float gamma = (beta + 0.5f) * k;
                if (type == LowPass) {
                    const float a0 = ((beta + 0.5f) - gamma) * 0.25f;
                    b0 = 2 * a0;
                    b1 = 4 * a0;
                    b2 = 2 * a0;
                } else {
                    const float a0 = ((beta + 0.5f) + gamma) * 0.25f;
                    b0 = 2 * a0;
                    b1 = -4 * a0;
                    b2 = 2 * a0;
                }
                a1 = -2 * gamma;
                a2 = 2 * beta;
            }
            break;
        case BandPass:
        case Notch: {
            const bool band = type == BandPass;
            if (c == 1) {
                only(band ? 0.0f : 1.0f);
            } else if (r == 0) {
                only(band ? 1.0f : 0.0f);
            } else {
                const float s = fastSin(w), k = fastCos(w);
                const float alpha = s / (r * 2 * T);
                const float g = 1 / (alpha + 1);
                if (band) {
                    b0 = g * alpha;
                    b1 = 0;
                    b2 = -alpha * g;
                } else {
                    b0 = b2 = g;
                    b1 = k * -2 * g;
                }
                a1 = k * -2 * g;
                a2 = (1 - alpha) * g;
            }
            break;
        }
        case LowShelf:
        case HighShelf: {
            const bool low = type == LowShelf;
            const float A = std::pow(10.0f, low ? d * 0.3f : (d * 6) * 0.05f);
            if (c == 1) {
                only(low ? A * A : 1.0f);
            } else if (c <= 0) {
                only(low ? 1.0f : A * A);
            } else {
                const float s = fastSin(w), k = fastCos(w);
                const float S = clamp(r, 0.0001f, 1.0f);
                const float t = (s * 0.5f) * std::sqrt((1 / S - 1) * (1 / A + A) + 2);
                const float B = t * (std::sqrt(A) * 2);
                if (low) {
                    const float a0 = ((A - 1) * k + (A + 1)) + B;
                    b0 = ((A + 1) - (A - 1) * k + B) * A / a0;
                    b1 = ((A - 1) - (A + 1) * k) * (A * 2) / a0;
                    b2 = ((A + 1) - (A - 1) * k - B) * A / a0;
                    a1 = ((A + 1) * k + (A - 1)) * -2 / a0;
                    a2 = ((A - 1) * k + (A + 1) - B) / a0;
                } else {
                    const float a0 = (A + 1) - (A - 1) * k + B;
                    b0 = ((A + 1) + (A - 1) * k + B) * A / a0;
                    b1 = ((A + 1) * k + (A - 1)) * (A * -2) / a0;
                    b2 = ((A + 1) + (A - 1) * k - B) * A / a0;
                    a1 = ((A - 1) - (A + 1) * k) * 2 / a0;
                    a2 = ((A + 1) - (A - 1) * k - B) / a0;
                }
            }
            break;
        }
        case Peak: {
            const float A = std::pow(10.0f, d);
            if (c <= 0 || c >= 1) {
                only(1);
            } else if (r <= 0) {
                only(A * A);
            } else {
                const float s = fastSin(w), k = fastCos(w);
                const float alpha = s / (r * 2 * T);
                const float g = 1 / (alpha / A + 1);
                b0 = (alpha * A + 1) * g;
                b1 = a1 = k * -2 * g;
                b2 = (1 - alpha * A) * g;
                a2 = (1 - alpha / A) * g;
            }
            break;
        }
        case AllPass:
            if (c <= 0 || c >= 1) {
                only(1);
            } else if (r <= 0) {
                only(-1);
            } else {
                const float s = fastSin(w), k = fastCos(w);
                const float alpha = s / (r * 2);
                const float g = 1 / (alpha + 1);
                b0 = a2 = (1 - alpha) * g;
                b1 = a1 = k * -2 * g;
                b2 = g * (alpha + 1);
            }
            break;
        default:
            break;
    }
}

void FilterStage::filterFrame(const Modulation::Context& context, float* const* channels, int frame,
                              int channelCount, float cutoffMod, float resonanceMod, float driveMod) {
    const float c = clamp(cutoff + cutoffMod, kMinCutoff, kMaxCutoff);
    const float r = clamp(resonance + resonanceMod, 0.0f, 1.0f);
    const float d = drive + driveMod;
    const bool usesDrive = type >= LowShelf && type <= AllPass;

    if (!(c == lastCutoff && r == lastResonance && (!usesDrive || d == lastDrive)) &&
        !track(context, c, r, d))
        return;

    if (!usesDrive && d != 0) {  // with d = 0 the shaper is the identity
        for (int ch = 0; ch < channelCount && ch < 2; ++ch) {
            float& x = channels[ch][frame];
            const float g = (2 - std::fabs(x)) * d + (1 - d);
            x = g * x * g;
        }
    }

    const int sections = slope == Slope24dB ? 2 : 1;
    if (channelCount > 2) channelCount = 2;  // the stage keeps history for two
    for (int ch = 0; ch < channelCount; ++ch) {
        float x = channels[ch][frame];
        for (int s = 0; s < sections; ++s) {
            History& h = history[ch][s];
            const float y = (((h.x2 * b2 + h.x1 * b1) - h.y2 * a2) + b0 * x) - h.y1 * a1;
            h.x2 = h.x1;
            h.x1 = x;
            h.y2 = h.y1;
            h.y1 = y;
            x = y;
        }
        channels[ch][frame] = x;
    }
}

}  // namespace MvPlug::Filters
