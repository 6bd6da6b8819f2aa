// The voice's signal chain for one stretch of the block: modulation,
// playback, declick, filter, insert, sends, pan and volume, output.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mvplug/params/TempoSync.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/engine/PlaybackKernels.h"
#include "zelvic/engine/Voice.h"
#include "zelvic/engine/Zelvic.h"
#if ZV_RAMP_WIDE
#include <immintrin.h>
#endif

namespace ZV {

// A call's step fits what the filter's plans and exact rows hold: a longer
// one would leave the lanes for the filter alone, however slow.
static_assert(Voice::SubBlock <= MvPlug::Filters::SteppedPlan::MaxFrames &&
              Voice::SubBlock <= MvPlug::Filters::ExactRows::MaxFrames);
#if ZV_RAMP_WIDE
// Lines as long as a call take the wide ramp from the counts.
static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(detail::counts)>> >=
              std::size_t(Voice::SubBlock));
#endif

namespace {

constexpr float kMaxOctaves = 16.0f;
// How far an envelope's level may move in one control-rate stretch.
constexpr float kEnvelopeSpan = 1.0f / 256;
// How far an LFO's output may stray from a stretch's line.
constexpr float kLfoSpan = 1.0f / 128;

// One sample of glide toward the note's pitch.
inline float glideToward(float at, float target, float step) {
    if (at < target) {
        at += step;
        if (at > target) at = target;
    } else if (at > target) {
        at += step;
        if (at < target) at = target;
    }
    return at;
}

// The pitch ratio 2^e, e limited to +-16 octaves; the power only when e moved.
inline void updatePitchRatio(float e, float& lastExponent, float& ratio) {
    if (!(e > -kMaxOctaves)) e = -kMaxOctaves;
    if (e > kMaxOctaves) e = kMaxOctaves;
    if (e != lastExponent) {
        ratio = std::exp2(e);
        lastExponent = e;
    }
}

#if ZV_RAMP_WIDE
// The form below with 256-bit lanes, lane by lane the same operations.
__attribute__((target("avx"))) void geometricRowWide(float* row, int n, double r, double q) {
    const double q2 = q * q;
    const __m256d step = _mm256_set1_pd(q2 * q2);
    __m256d v = _mm256_setr_pd(r, r * q, r * q2, r * q2 * q);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256d u = _mm256_mul_pd(v, step);
        _mm_storeu_ps(row + i, _mm256_cvtpd_ps(v));
        _mm_storeu_ps(row + i + 4, _mm256_cvtpd_ps(u));
        v = _mm256_mul_pd(u, step);
    }
    if (i + 4 <= n) {
        _mm_storeu_ps(row + i, _mm256_cvtpd_ps(v));
        v = _mm256_mul_pd(v, step);
        i += 4;
    }
    r = _mm256_cvtsd_f64(v);
    for (; i < n; ++i) {
        row[i] = float(r);
        r *= q;
    }
}
#endif

// row[i] = float(r q^i): four products side by side, each of its own chain
// of q^4 (a bias of a rounding in double stays far below float's step).
inline void geometricRow(float* row, int n, double r, double q) {
#if ZV_RAMP_WIDE
    if (n >= 8 && detail::wideRamp) return geometricRowWide(row, n, r, q);
#endif
    int i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        const double q2 = q * q;
        const __m128d step = _mm_set1_pd(q2 * q2);
        __m128d lo = _mm_setr_pd(r, r * q), hi = _mm_setr_pd(r * q2, r * q2 * q);
        for (; i + 4 <= n; i += 4) {
            _mm_storeu_ps(row + i, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
            lo = _mm_mul_pd(lo, step);
            hi = _mm_mul_pd(hi, step);
        }
        r = _mm_cvtsd_f64(lo);
    }
#endif
    for (; i < n; ++i) {
        row[i] = float(r);
        r *= q;
    }
}

// row[0..n) = v, four at a time.
inline void fillRow(float* row, int n, float v) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 x = _mm_set1_ps(v);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(row + i, x);
#endif
    for (; i < n; ++i) row[i] = v;
}

// row[j] = from + s j, eight at a time: the lines of stretches longer than
// the weights' tables.
inline void slopeRow(float* row, int n, float from, float s) {
#if ZV_RAMP_WIDE
    if (n >= 8 && n <= int(detail::counts.size()) && detail::wideRamp)
        return detail::rampRun8(row, n, from, s, detail::counts.data());
#endif
    int j = 0;
#if defined(__SSE2__)
    const __m128 f = _mm_set1_ps(from), sv = _mm_set1_ps(s), eight = _mm_set1_ps(8.0f);
    __m128 lo = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f), hi = _mm_setr_ps(4.0f, 5.0f, 6.0f, 7.0f);
    for (; j + 8 <= n; j += 8) {
        _mm_storeu_ps(row + j, _mm_add_ps(f, _mm_mul_ps(sv, lo)));
        _mm_storeu_ps(row + j + 4, _mm_add_ps(f, _mm_mul_ps(sv, hi)));
        lo = _mm_add_ps(lo, eight);
        hi = _mm_add_ps(hi, eight);
    }
    // The rest as the last eight again: a sample's value depends on j alone.
    if (j < n && n >= 8) {
        const __m128 back = _mm_set1_ps(float(j + 8 - n));
        lo = _mm_sub_ps(lo, back);
        hi = _mm_sub_ps(hi, back);
        _mm_storeu_ps(row + n - 8, _mm_add_ps(f, _mm_mul_ps(sv, lo)));
        _mm_storeu_ps(row + n - 4, _mm_add_ps(f, _mm_mul_ps(sv, hi)));
        return;
    }
#endif
    for (; j < n; ++j) row[j] = from + s * float(j);
}

// row[j] = from + d w[j], eight at a time: the compiler's loop checks
// its pointers and steps by four.
inline void rampRow(float* row, int n, float from, float d, const float* w) {
#if ZV_RAMP_WIDE
    if (n >= 16 && detail::wideRamp) return detail::rampRun8(row, n, from, d, w);
#endif
    int j = 0;
#if defined(__SSE2__)
    const __m128 f = _mm_set1_ps(from), s = _mm_set1_ps(d);
    for (; j + 8 <= n; j += 8) {
        const __m128 w0 = _mm_loadu_ps(w + j), w1 = _mm_loadu_ps(w + j + 4);
        _mm_storeu_ps(row + j, _mm_add_ps(f, _mm_mul_ps(s, w0)));
        _mm_storeu_ps(row + j + 4, _mm_add_ps(f, _mm_mul_ps(s, w1)));
    }
    for (; j + 4 <= n; j += 4) _mm_storeu_ps(row + j, _mm_add_ps(f, _mm_mul_ps(s, _mm_loadu_ps(w + j))));
#endif
    for (; j < n; ++j) row[j] = from + d * w[j];
}

// One row of a stretch from the values at its ends, moved telling whether
// they differ; wj: the weights j / len, or none beyond the tables. Out of
// line: inlined, the fills' set-up is hoisted into every stretch.
__attribute__((noinline)) void stretchRow(float* row, int len, float a, float b, bool moved, const float* wj) {
    // A row whose ends agree is what the interpolation gives: a + 0.
    if (!moved)
        fillRow(row, len, a + 0.0f);
    else if (wj)
        rampRow(row, len, a, b - a, wj);
    else
        slopeRow(row, len, a, (b - a) / float(len));
}

// A new increment first takes the steps the voice's lazy clocks owe.
template <typename L, typename P>
void syncTempo(Voice& voice, L& l, const P& p, const MvPlug::AudioPlugin::TransportInfo& t) {
    if (p.mode != 1) return;
    const int idx = int(p.rate * 23.0f + 0.5f);
    const int row = idx < 0 ? 0 : idx > 23 ? 23 : idx;
    const double v = t.tempo * double(MvPlug::SyncDivision::table[row].factor) * double(l.rateMultiplier) *
                     t.samplePeriod * 4294967296.0;
    const double w = std::fmod(std::trunc(std::isfinite(v) ? v : 0.0), 4294967296.0);
    const auto increment = std::int32_t(std::uint32_t(std::int64_t(w < 0 ? w + 4294967296.0 : w)));
    if (increment == l.increment) return;
    voice.catchUpIdle();
    l.increment = increment;
    voice.chooseIdleClocks();
}

}  // namespace

// Rows 0 to 14 of one sub-block at control rate: the routing runs every
// ControlStep samples from the modulators' outputs there, and the sums move
// linearly in between (the pitch ratio geometrically). The amplitude
// envelope and glide still step per sample, so the voice ends on its sample;
// the other modulators take a stretch's steps at once. Returns the samples
// done; fixedLoop tells whether the loop rows held values[3..5] throughout,
// fixedPan and fixedVolume whether pan and volume held values[6] and
// values[7], fixedShape whether the
// filter's resonance and drive held values[1..2], fixedCutoff whether the
// cutoff held values[0] (only with fixedShape).
// Rows 10 to 14 are filled only where wanted (bit r for row r + 2).
// steadyRatio tells whether row 1 held its first value throughout;
// leastCutoff is at most the cutoff row's least value; jumped:
// the controller rows' held values jumped at the call's start.
// Once a stretch found every source at rest (the modulators' outputs as
// they were, settled controller rows, no glide) and the modulators can only
// stay so, the routes would give the same sums again: the rest of the call
// is one stretch of those values, without routing.
// Lean, where not 0, holds every modulator that may be live (with
// Settled): the amplitude envelope runs ahead, no pitch glides and nothing
// jumped, so that the form keeps only the stepping those modulators need.
template <bool Settled, unsigned Lean>
int Voice::controlRateRowsAs(int n, Scratch& scratch, std::array<float, 13>& values, RowShape& shape,
                             unsigned wanted, bool jumped) {
    static_assert(!Lean || (Settled && !(Lean & 1u)));
    constexpr int K = ControlStep;
    // The smoothing's samples left; none for good in the settled form.
    auto smoothingLeft = [this] { return Settled ? 0 : smoothingCountdown; };
    constexpr int Sums = 15;
    const unsigned live = Lean ? liveModulators & Lean : liveModulators;
    // The controller rows' targets: their sources hold within the call.
    float goal[RowCount];
    // Bit r: controller row r's held value may still move. One that is its
    // target (neither -0 nor beyond the finite) stays as it is, bit for bit,
    // through the smoothing's steps: they need not touch it.
    unsigned open = 0;
    if (smoothingLeft() > 0)
        for (int r = modulatorRows; r < controllerRows; ++r) {
            const RoutingRow& row = rows[std::size_t(r)];
            goal[r] = row.value();
            const std::uint32_t h = std::bit_cast<std::uint32_t>(row.held);
            if (h != std::bit_cast<std::uint32_t>(goal[r]) || h == 0x80000000u || !std::isfinite(row.held))
                open |= 1u << r;
        }
    // One sample of the block-rate smoothing, as the exact form takes it.
    auto smooth = [&] {
        if (smoothingLeft() <= 0) return;
        --smoothingCountdown;
        for (unsigned bits = open; bits; bits &= bits - 1) {
            const int r = __builtin_ctz(bits);
            RoutingRow& row = rows[std::size_t(r)];
            row.held += (goal[r] - row.held) * (1.0f / 256.0f);
        }
    };
    // m samples of the smoothing at once: the sources hold within the call,
    // so each held value closes on its target by (255/256)^m of the gap.
    static const std::array<float, SubBlock + 1> keep = [] {
        std::array<float, SubBlock + 1> t{};
        for (int j = 0; j <= SubBlock; ++j) t[std::size_t(j)] = float(std::pow(255.0 / 256.0, j));
        return t;
    }();
    auto smoothBy = [&](int m) {
        m = std::min(m, smoothingLeft());
        if (m <= 0) return;
        smoothingCountdown -= m;
        const float f = keep[std::size_t(m)];
        for (unsigned bits = open; bits; bits &= bits - 1) {
            const int r = __builtin_ctz(bits);
            RoutingRow& row = rows[std::size_t(r)];
            row.held = goal[r] + (row.held - goal[r]) * f;
        }
    };
    // The sums of one sample; ahead: that sample's smoothing step is
    // foreseen, and with take also taken (the smooth that would follow).
    auto route = [&](bool ahead, bool take) {
        for (int r = 0; r < controllerRows; ++r) *rows[std::size_t(r)].destination = 0;
        for (int r = 0; r < modulatorRows; ++r)
            *rows[std::size_t(r)].destination += rows[std::size_t(r)].value();
        const bool moving = ahead && smoothingLeft() > 0;
        if (moving && take) {
            --smoothingCountdown;
            for (int r = modulatorRows; r < controllerRows; ++r) {
                RoutingRow& row = rows[std::size_t(r)];
                row.held += (goal[r] - row.held) * (1.0f / 256.0f);
                *row.destination += row.held;
            }
            return;
        }
        for (int r = modulatorRows; r < controllerRows; ++r) {
            const RoutingRow& row = rows[std::size_t(r)];
            *row.destination += moving ? row.held + (goal[r] - row.held) * (1.0f / 256.0f) : row.held;
        }
    };
    // Sum k of the fifteen the rows take.
    auto gatherOne = [this](int k) -> float {
        switch (k) {
            case 0:
                return filter.pendingCutoff;
            case 1:
                return filter.pendingResonance;
            case 2:
                return filter.pendingDrive;
            case 3:
                return sums[SumLoopStart] * rateFactor;
            case 4:
                return sums[SumLoopEnd] * rateFactor;
            case 5:
                return sums[SumLoopDirection];
            case 6:
                return sums[SumPan];
            case 7:
                return sums[SumVolume];
            case 8:
                return insertOffsets[0] + sums[SumInsert1];
            case 9:
                return insertOffsets[1] + sums[SumInsert2];
            case 10:
                return sums[SumSend1];
            case 11:
                return sums[SumSend2];
            case 12:
                return sums[SumSend3];
            case 13:
                return sums[SumPitch];
            default:
                return sums[SumPitchRaw];
        }
    };
    // Unrolled, so that each case is taken without the switch.
    auto gather = [&gatherOne](float* o) {
#pragma GCC unroll 15
        for (int k = 0; k < Sums; ++k) o[k] = gatherOne(k);
    };
    // The sums at a stretch's two ends; the end becomes the next start.
    // A sixteenth value, zero at both ends, rounds them to four lanes of four.
    float ends[2][Sums + 1];
    ends[0][Sums] = ends[1][Sums] = 0;
    float* a = ends[0];
    float* b = ends[1];
    // A lean call after a lean one starts where that one ended, unless a
    // watched input moved: the routes would give the same sums again.
    auto watchedHold = [this] {
        std::uint32_t d = 0;
        for (int k = 0; k < watchCount; ++k)
            d |= std::bit_cast<std::uint32_t>(*watched[std::size_t(k)]) ^ watchedBits[std::size_t(k)];
        return d == 0;
    };
    const bool carried = Lean && rowsCarried && detail::carriedRows && watchedHold();
    if (carried) {
        std::copy_n(carriedSums.data(), Sums, a);
    } else {
        smooth();
        route(false, false);
        gather(a);
    }
    // The sums that cannot move stay the same at both ends.
    std::copy_n(a, Sums + 1, b);
    // Once the controller rows have settled their held values stay for the
    // call: a stretch then routes again only the modulator rows, the
    // controller rows that share a destination with one, and those that
    // drive a modulator (which takes its inputs in as it steps). The other
    // controller rows keep what the route above set, and the sums they
    // reach hold.
    // While rows glide, a stretch routes again those rows too, and the rows
    // that share a destination with one: the closed rows' other sums hold.
    const bool heldRows = smoothingLeft() <= 0;
    unsigned routed = heldRoutes | open;
    // Bit k: the value gathered into a[k] may move.
    unsigned movable = heldMovable;
    if (open) {
        for (int r = modulatorRows; r < controllerRows; ++r) {
            const float* const d = rows[std::size_t(r)].destination;
            for (unsigned bits = routed & ~(1u << r); bits && !(routed >> r & 1u); bits &= bits - 1)
                if (rows[std::size_t(__builtin_ctz(bits))].destination == d) routed |= 1u << r;
        }
        for (unsigned bits = routed >> modulatorRows << modulatorRows; bits; bits &= bits - 1)
            movable |= gatheredSum(rows[std::size_t(__builtin_ctz(bits))].destination) & 0x7FFFu;
    }
    // The sums of one stretch's end: in the settled form the voice's lists
    // of the held routes.
    std::array<float*, RowCount> zeroList;
    std::array<RoutingRow*, RowCount> againList;
    const float* againGoal[RowCount];
    const std::array<float*, RowCount>& zeroes = Settled ? heldZeroes : zeroList;
    const std::array<RoutingRow*, RowCount>& again = Settled ? heldAgain : againList;
    int zeroCount = 0, againCount = 0;
    if (Settled) {
        zeroCount = heldZeroCount;
        againCount = heldAgainCount;
    } else {
        for (unsigned bits = routed; bits; bits &= bits - 1) {
            const int r = __builtin_ctz(bits);
            zeroList[std::size_t(zeroCount++)] = rows[std::size_t(r)].destination;
            if (r >= modulatorRows) {
                againGoal[againCount] = &goal[r];
                againList[std::size_t(againCount++)] = &rows[std::size_t(r)];
            }
        }
    }
    // route for the rows routed; ahead and take as there.
    auto routeSome = [&](bool ahead, bool take) {
        for (int k = 0; k < zeroCount; ++k) *zeroes[std::size_t(k)] = 0;
        for (int r = 0; r < modulatorRows; ++r)
            *rows[std::size_t(r)].destination += rows[std::size_t(r)].value();
        const bool moving = ahead && smoothingLeft() > 0;
        if (moving && take) {
            --smoothingCountdown;
            for (unsigned bits = open; bits; bits &= bits - 1) {
                RoutingRow& row = rows[std::size_t(__builtin_ctz(bits))];
                row.held += (goal[__builtin_ctz(bits)] - row.held) * (1.0f / 256.0f);
            }
        } else if (moving) {
            for (int k = 0; k < againCount; ++k) {
                const RoutingRow& row = *again[std::size_t(k)];
                *row.destination += row.held + (*againGoal[k] - row.held) * (1.0f / 256.0f);
            }
            return;
        }
        for (int k = 0; k < againCount; ++k)
            *again[std::size_t(k)]->destination += again[std::size_t(k)]->held;
    };
    for (int r = 0; r < 13; ++r) values[std::size_t(r)] = a[r];
    // Bit r: row r (of the cutoff, resonance and drive, the three loop rows,
    // pan and volume) still holds values[r]; the rows of one kind leave
    // together. A local, which the stores to the rows cannot touch.
    unsigned held = 0xFFu;
    // Cleared by a stretch whose ratio row is not the first stretch's one
    // value; a local, so that the rows' stores cannot touch it.
    bool heldRatio = true;
    // The least of the cutoff row's ends: its lines lie between them.
    float least = a[0];
    float* const rat = scratch[1].data();
    // While the ratio holds, its row is rat[0] alone: playback reads no more
    // of it when the loop rows hold too. A stretch that leaves the value
    // first writes the samples before it.
    auto spell = [&](int i0) {
        if (!heldRatio) return;
        heldRatio = false;
        if (i0 > 1) std::fill_n(rat + 1, i0 - 1, rat[0]);
    };
    auto finish = [&](bool ratio, int count) {
        if (ratio && !(held & 0x38u) && count > 1) std::fill_n(rat + 1, count - 1, rat[0]);
        shape.leastCutoff = least;
        shape.fixedLoop = held & 0x38u;
        shape.fixedPan = held & 0x40u;
        shape.fixedVolume = held & 0x80u;
        shape.fixedShape = held & 0x6u;
        shape.fixedCutoff = held & 0x1u;
        shape.steadyRatio = ratio;
        if (Lean) {
            std::copy_n(a, Sums, carriedSums.data());
            for (int k = 0; k < watchCount; ++k)
                watchedBits[std::size_t(k)] = std::bit_cast<std::uint32_t>(*watched[std::size_t(k)]);
            rowsCarried = true;
        }
    };
    // The modulators' outputs, all eight: fewer steps than picking out
    // those that feed a row, which alone are compared.
    auto outputs = [this](float* o) {
        if (Lean) {
            // Only the live ones are compared.
            if (Lean & 2) o[1] = env1.output;
            if (Lean & 8) o[3] = lfo1.output;
            return;
        }
        o[0] = aeg.output;
        o[1] = env1.output;
        o[2] = env2.output;
        o[3] = lfo1.output;
        o[4] = lfo2.output;
        o[5] = seq1.output;
        o[6] = seq2.output;
        o[7] = seq3.output;
    };
    // Whether further steps keep those outputs while their sums hold.
    auto stayStill = [this, live] {
        return (!(live & 1) || aeg.stage == AmpEnvelope::Sustain) && (!(live & 2) || env1.still()) &&
               (!(live & 4) || env2.still()) && (!(live & 8) || lfo1.still()) &&
               (!(live & 16) || lfo2.still()) && (!(live & 32) || seq1.still()) &&
               (!(live & 64) || seq2.still()) && (!(live & 128) || seq3.still());
    };
    // Carried sums were routed from the outputs as they are: where those
    // stay and the sums compare as equal, the first stretch would find the
    // call at rest.
    bool resting = carried && stayStill() && a[13] - a[13] == 0 && a[14] - a[14] == 0;
    for (unsigned bits = resting ? movable : 0u; bits; bits &= bits - 1)
        resting = resting && a[__builtin_ctz(bits)] == a[__builtin_ctz(bits)];
    // An amplitude envelope that no route reads or drives takes the whole
    // call in one run; the call ends where it frees the voice.
    const bool ahead = Lean || (!(live & 1) && !ampDriven);
    float* const amp = scratch[0].data();
    // While the pitch glides a voice without rows steps its envelope one
    // sample at a time: so does this one, and the two sound the same.
    if (ahead) n = Lean || glidePitch == pitch ? aeg.runNear(amp, n, gain) : aeg.run(amp, n, gain);
    static constexpr std::array<float, K> w = [] {
        std::array<float, K> t{};
        for (int j = 0; j < K; ++j) t[std::size_t(j)] = float(j) * (1.0f / float(K));
        return t;
    }();
    // The same for the shorter stretches: j / len.
    static const std::array<std::array<float, K>, K> shorter = [] {
        std::array<std::array<float, K>, K> t{};
        for (int len = 1; len < K; ++len)
            for (int j = 0; j < len; ++j) t[std::size_t(len)][std::size_t(j)] = float(j) / float(len);
        return t;
    }();
    // Oscillators whose amplitude a controller row drives: while the rows
    // glide, a stretch's last output takes the amplitude of its last
    // sample, as the exact form's, not that of its first.
    const unsigned retake = heldRows ? 0u : heldRetake & live;
    auto stepLive = [&](int len) {
        if (live & 2) env1.stepBy(len);
        if (live & 4) env2.stepBy(len);
        if (live & 8) lfo1.stepBy(len);
        if (live & 16) lfo2.stepBy(len);
        if (live & 32) seq1.stepBy(len);
        if (live & 64) seq2.stepBy(len);
        if (live & 128) seq3.stepBy(len);
    };
    // The controller rows on the pitch: while they glide, their held values
    // close on their targets geometrically, and a stretch's straight line of
    // the exponent lies on one side of that curve. The phase integrates the
    // side: the stretch's exponent is taken down by the line's mean lead.
    const RoutingRow* pitchRows[RowCount];
    int pitchCount = 0;
    double pitchGoal = 0;
    // Bits of the open rows whose glide no stretch's line shows: the pitch
    // rows, and the inputs of modulators that feed no row.
    unsigned openPitch = 0, unseen = 0;
    if (smoothingLeft() > 0)
        for (int r = modulatorRows; r < controllerRows; ++r) {
            const RoutingRow& row = rows[std::size_t(r)];
            if (row.destination != &sums[SumPitch] && row.destination != &sums[SumPitchRaw]) continue;
            pitchRows[pitchCount++] = &row;
            pitchGoal += double(goal[r]);
            openPitch |= open & 1u << r;
        }
    if (open & ~openPitch) {
        const float* const inputs[7][2] = {{&env1.ampSum, &env1.ampSum}, {&env2.ampSum, &env2.ampSum},
                                           {&lfo1.rateSum, &lfo1.ampSum}, {&lfo2.rateSum, &lfo2.ampSum},
                                           {&seq1.rateSum, &seq1.ampSum}, {&seq2.rateSum, &seq2.ampSum},
                                           {&seq3.rateSum, &seq3.ampSum}};
        for (unsigned bits = open & ~openPitch; bits; bits &= bits - 1) {
            const float* const d = rows[std::size_t(__builtin_ctz(bits))].destination;
            for (int k = 0; k < 7; ++k)
                if (!(live >> (k + 1) & 1u) && (d == inputs[k][0] || d == inputs[k][1])) unseen |= bits & -bits;
        }
    }
    unseen |= openPitch;
    // Stretches while rows glide: 16, over which the lines of a gliding
    // volume or cutoff follow their curves. A bend takes K, the lead below
    // keeping its phase on the curve (its error some 10 dB above 16's, far
    // under the other stages'). A glide that only idle modulators take in
    // leaves the stretches as if the rows held, but where those would be
    // short (an LFO's lines) 16 keeps them closer, by some 4 dB.
    const int glideStretch = open & ~unseen ? 16 : openPitch ? K : longStretches ? SubBlock : 16;
    int leadLength = 0, leadSteps = -1;
    double leadFactor = 0;
    for (int i0 = 0; i0 < n;) {
        if (resting && (Lean || glidePitch == pitch)) {
            const int i1 = ahead ? n : i0 + aeg.runNear(amp + i0, n - i0, gain);
            const int len = i1 - i0;
            stepLive(len);
            // The rows as the stretches' interpolation leaves them: a + 0.
            const unsigned fill = (~held & 0xFFu) | (wanted & 0x1F00u);
            for (unsigned bits = fill; bits; bits &= bits - 1) {
                const int r = __builtin_ctz(bits);
                std::fill_n(scratch[std::size_t(2 + r)].data() + i0, len, a[r] + 0.0f);
            }
            updatePitchRatio(glidePitch + a[13] + a[14], lastExponent, pitchRatio);
            if (i0 == 0) rat[0] = pitchRatio;
            if (!(heldRatio && pitchRatio == rat[0])) {
                spell(i0);
                std::fill_n(rat + i0, len, pitchRatio);
            }
            finish(heldRatio, i1);
            return i1;
        }
        // The outputs the routes of this stretch read.
        float before[8];
        const bool settled = smoothingLeft() <= 0;
        outputs(before);
        // A stretch ends where an envelope turns, so that a jump or a corner of
        // its output is not spread over the stretch.
        // While controller rows glide to a new value (a bend), the pitch they
        // drive integrates into phase: shorter stretches follow their curve.
        // Where the live modulators bound their own curves (see
        // longStretches) the stretch may run to the call's end.
        int want = smoothingLeft() > 0 ? glideStretch : longStretches ? SubBlock : K;
        // The pitch rows' gap to their targets at the stretch's first sample.
        double pitchGap = 0;
        const int countdown = smoothingLeft();
        if (countdown > 0 && pitchCount > 0) {
            pitchGap = pitchGoal;
            for (int k = 0; k < pitchCount; ++k) pitchGap -= double(pitchRows[k]->held);
        }
        if (!Lean && jumped && i0 == 0) [[unlikely]]
            want = 1;
        if (live & 2) want = std::min(want, env1.stepsWithin(kEnvelopeSpan));
        if (live & 4) want = std::min(want, env2.stepsWithin(kEnvelopeSpan));
        if (live & 8) want = lfo1.stepsWithin(kLfoSpan, want);
        if (live & 16) want = lfo2.stepsWithin(kLfoSpan, want);
        int i1 = n - i0 < want ? n : i0 + std::max(want, 1);
        const float glideStart = glidePitch;
        // Without glide the ratio row is written from the pitch below.
        const bool steady = Lean || glidePitch == pitch;
        if (ahead) {
            if (!steady) [[unlikely]] {
                float gp = glidePitch;
                const float target = pitch, step = glideStep;
                for (int i = i0; i < i1; ++i) rat[i] = gp = glideToward(gp, target, step);
                glidePitch = gp;
            }
        } else if (steady) {
            // The envelope's own loop keeps its members in registers.
            i1 = i0 + aeg.runNear(amp + i0, i1 - i0, gain);
        } else [[unlikely]] {
            // In locals, which the stores to the rows cannot touch.
            AmpEnvelope e = aeg;
            float gp = glidePitch;
            const float target = pitch, step = glideStep, g0 = gain;
            for (int i = i0; i < i1; ++i) {
                gp = glideToward(gp, target, step);
                rat[i] = gp;
                e.step();
                amp[i] = g0 * e.output;
                if (e.stage == AmpEnvelope::Free) {
                    i1 = i + 1;
                    break;
                }
            }
            aeg = e;
            glidePitch = gp;
        }
        const int len = i1 - i0;
        // Nothing reads the modulators within the stretch.
        stepLive(len);
        const bool gliding = smoothingLeft() > 0;
        if (gliding) smoothBy(len - 1);
        if (retake && gliding) {
            route(false, false);
            if (retake & 8) lfo1.retakeAmp();
            if (retake & 16) lfo2.retakeAmp();
            if (retake & 32) seq1.retakeAmp();
            if (retake & 64) seq2.retakeAmp();
            if (retake & 128) seq3.retakeAmp();
        }
        // Bit k: the value gathered into a[k] moved over the stretch.
        unsigned moved = 0;
        bool took = false;
        if (heldRows) {
            routeSome(false, false);
        } else {
            // The smoothing step that follows the stretch comes with its route.
            took = i1 < n && (ahead || aeg.stage != AmpEnvelope::Free);
            routeSome(true, took);
        }
        for (unsigned bits = movable; bits; bits &= bits - 1) {
            const int k = __builtin_ctz(bits);
            b[k] = gatherOne(k);
            if (a[k] != b[k]) moved |= 1u << k;
        }
        least = std::min(least, b[0]);
        // Beyond the tables a line takes its slope, d / len.
        const float* const wj = len == K ? w.data() : len < K ? shorter[std::size_t(len)].data() : nullptr;
        auto weight = [wj, len](int j) { return wj ? wj[j] : float(j) / float(len); };
        if (const unsigned m = moved & held) [[unlikely]] {
            // Rows start to move: until here they held their first values.
            unsigned leave = (m & 0xC1u) | (m & 0x6u ? 0x6u : 0u) | (m & 0x38u ? 0x38u : 0u);
            // A moving shape takes the cutoff as a row too.
            if (leave & 0x6u) leave |= held & 1u;
            for (unsigned bits = leave; bits; bits &= bits - 1) {
                const int r = __builtin_ctz(bits);
                std::fill_n(scratch[std::size_t(2 + r)].begin(), i0, values[std::size_t(r)]);
            }
            held &= ~leave;
        }
        const unsigned fill = (~held & 0xFFu) | (wanted & 0x1F00u);
        for (unsigned bits = fill; bits; bits &= bits - 1) {
            const int r = __builtin_ctz(bits);
            stretchRow(scratch[std::size_t(2 + r)].data() + i0, len, a[r], b[r], moved >> r & 1u, wj);
        }
        // Pitch: the exponent of the first sample exactly; without glide the
        // ratio then moves by one factor per sample.
        const float dp = b[13] - a[13], dr = b[14] - a[14];
        // The mean lead of the line to the stretch's end over the curve
        // g (1 - rho^j) of the gap g, which closes for c steps and then holds.
        double lead = 0;
        if (pitchGap != 0) {
            // The gap's factor, which stretches of one length and count share.
            const int c = std::min(countdown, len);
            if (len != leadLength || c != leadSteps) {
                const double left = double(keep[std::size_t(c)]);
                const double curve = (256.0 * (1 - left) + double(len - c) * left) / double(len);
                leadFactor = (1 - left) * double(len - 1) / (2.0 * len) - 1 + curve;
                leadLength = len;
                leadSteps = c;
            }
            lead = pitchGap * leadFactor;
        }
        if (steady || (glidePitch == glideStart && glidePitch == rat[i0])) {
            updatePitchRatio(glidePitch + a[13] + a[14], lastExponent, pitchRatio);
            if (dp == 0 && dr == 0) {
                if (i0 == 0) rat[0] = pitchRatio;
                if (!(heldRatio && pitchRatio == rat[0])) {
                    spell(i0);
                    fillRow(rat + i0, len, pitchRatio);
                }
            } else {
                spell(i0);
                // In double: float steps would round the same way every
                // stretch, and a bias in the ratio drifts the phase.
                const double q = std::exp2(double(dp + dr) / double(len));
                geometricRow(rat + i0, len, lead != 0 ? pitchRatio * std::exp2(-lead) : double(pitchRatio), q);
                const float end = weight(len - 1);
                lastExponent = glidePitch + (a[13] + dp * end) + (a[14] + dr * end) - float(lead);
                pitchRatio = rat[i1 - 1];
            }
        } else [[unlikely]] {
            spell(i0);
            for (int j = 0; j < len; ++j) {
                const float at = weight(j);
                updatePitchRatio(rat[i0 + j] + (a[13] + dp * at) + (a[14] + dr * at) - float(lead),
                                 lastExponent, pitchRatio);
                rat[i0 + j] = pitchRatio;
            }
        }
        if (settled && steady && stayStill()) {
            float after[8];
            outputs(after);
            resting = true;
            for (unsigned bits = live; bits; bits &= bits - 1)
                resting = resting && before[__builtin_ctz(bits)] == after[__builtin_ctz(bits)];
        }
        std::swap(a, b);
        i0 = i1;
        if (!ahead && aeg.stage == AmpEnvelope::Free) [[unlikely]] {
            finish(heldRatio, i1);
            return i1;
        }
        if (i1 < n && !took) smooth();
    }
    finish(heldRatio, n);
    return n;
}

// The settled form drops the smoothing's work: the held values stay for
// the call, and every test of the countdown is known.
// The commonest settled calls, at most the modulation envelope and the
// first LFO live, take a form of their own: short, so that it stays in the
// instruction cache.
int Voice::controlRateRows(int n, Scratch& scratch, std::array<float, 13>& values, RowShape& shape,
                           unsigned wanted, bool jumped) {
    if (!(liveModulators & ~10u) && !ampDriven && glidePitch == pitch && !jumped && smoothingCountdown <= 0 &&
        detail::leanRows)
        return controlRateRowsAs<true, 10>(n, scratch, values, shape, wanted, jumped);
    // The other forms leave sums and held values that no lean call ended with.
    rowsCarried = false;
    if (smoothingCountdown > 0) return controlRateRowsAs<false, 0>(n, scratch, values, shape, wanted, jumped);
    return controlRateRowsAs<true, 0>(n, scratch, values, shape, wanted, jumped);
}

// The inputs of the modulator rows that are neither the voice's modulators
// nor the rows' own stores of the note (which hold while it plays). A
// modulator row reads a modulator as its source or its via: the other one
// of the two is its only input to watch.
void Voice::listWatched() {
    const float* const outputs[8] = {&aeg.output,  &env1.output, &env2.output, &lfo1.output,
                                     &lfo2.output, &seq1.output, &seq2.output, &seq3.output};
    watchCount = 0;
    for (int r = 0; r < modulatorRows; ++r) {
        const RoutingRow& row = rows[std::size_t(r)];
        for (const float* p : {row.source, row.via})
            if (p != &row.sourceStore && p != &row.viaStore && std::find(outputs, outputs + 8, p) == outputs + 8) {
                watched[watchCount++] = p;
                break;
            }
    }
    rowsCarried = false;
}

void Voice::catchUpIdle() {
    const std::uint32_t n = idleBehind;
    idleBehind = 0;
    // n single steps of one step each come to n of its products, modulo 2^32.
    lfo1.phase += idleSteps[0] * n;
    lfo2.phase += idleSteps[1] * n;
    seq1.phase += idleSteps[2] * n;
    seq2.phase += idleSteps[3] * n;
    seq3.phase += idleSteps[4] * n;
}

void Voice::chooseIdleClocks() {
    const unsigned idle = ~unsigned(liveModulators) & 0xF8u;
    unsigned lazy = detail::lazyIdleClocks ? idle : 0u;
    // A fade moves in float sums, which the steps must take one by one; a
    // rate that a row drives may move within the call.
    const float* const rates[5] = {&lfo1.rateSum, &lfo2.rateSum, &seq1.rateSum, &seq2.rateSum, &seq3.rateSum};
    const float fades[5] = {lfo1.fadeStep, lfo2.fadeStep, seq1.fadeStep, seq2.fadeStep, seq3.fadeStep};
    const std::uint32_t steps[5] = {
        detail::phaseStep(lfo1.rateSum, lfo1.increment), detail::phaseStep(lfo2.rateSum, lfo2.increment),
        detail::phaseStep(seq1.rateSum, seq1.increment), detail::phaseStep(seq2.rateSum, seq2.increment),
        detail::phaseStep(seq3.rateSum, seq3.increment)};
    for (int k = 0; k < 5; ++k) {
        bool eager = fades[k] > 0;
        for (int r = 0; r < controllerRows && !eager; ++r)
            eager = rows[std::size_t(r)].destination == rates[k];
        if (eager) lazy &= ~(8u << k);
        idleSteps[std::size_t(k)] = lazy >> (3 + k) & 1u ? steps[k] : 0u;
    }
    idleLazy = std::uint8_t(lazy);
    idleEager = std::uint8_t(idle & ~lazy);
}

[[gnu::noinline]] void Voice::advanceEager(int n) {
    const unsigned eager = idleEager & ~unsigned(liveModulators);
    if (eager & 8) detail::advanceIdle(lfo1, n);
    if (eager & 16) detail::advanceIdle(lfo2, n);
    if (eager & 32) detail::advanceIdle(seq1, n);
    if (eager & 64) detail::advanceIdle(seq2, n);
    if (eager & 128) detail::advanceIdle(seq3, n);
    // A fade that ended leaves a clock that may wait too.
    const float fades[5] = {lfo1.fadeStep, lfo2.fadeStep, seq1.fadeStep, seq2.fadeStep, seq3.fadeStep};
    bool ended = false;
    for (int k = 0; k < 5; ++k) ended = ended || (eager >> (3 + k) & 1u && !(fades[k] > 0));
    if (ended && detail::lazyIdleClocks) {
        catchUpIdle();
        chooseIdleClocks();
    }
}

void Voice::render(Zelvic& plugin, int offset, int frames) {
    renderCall(plugin, offset, frames, plugin.voiceScratch());
}

void Voice::renderCall(Zelvic& plugin, int offset, int frames, Scratch& scratch) {
    Call c;
    if (!beginCall(plugin, offset, frames, c)) return;
    Tail t;
    while (stepCall(plugin, c, scratch, t, false) == Step::More) {
    }
}

// Steps 1 to 11 of a call, before its sub-blocks; false when the voice has
// done its call with them.
bool Voice::beginCall(Zelvic& plugin, int offset, int frames, Call& call) {
    if (!isActive()) {
        fastRelease(plugin);
        return false;
    }
    // 1. Start delay.
    if (delay > 1.0) {
        if (aeg.stage == AmpEnvelope::Release) {
            stop();
            return false;
        }
        if (delay >= double(frames)) {
            delay -= double(frames);
            return false;
        }
        const int skip = int(delay);
        offset += skip;
        frames -= skip;
        delay = 0;
    }
    Group& g = *group;
    // 2.
    if (!isFinished() && g.changeCount() != groupChange) {
        updateModulators(plugin, false);
        rowsCarried = false;
    }
    const auto& tr = plugin.transport();
    // 3.
    syncTempo(*this, lfo1, g.lfo1, tr);
    syncTempo(*this, lfo2, g.lfo2, tr);
    syncTempo(*this, seq1, g.seq1, tr);
    syncTempo(*this, seq2, g.seq2, tr);
    syncTempo(*this, seq3, g.seq3, tr);
    // 4.
    Playback::Range range;
    range.start = double(wave->start);
    range.end = double(wave->end);
    range.loopStart = range.start;
    range.loopEnd = range.end;
    if ((g.playMode == PlayNormal || g.playMode == PlayToggle) && loopIndex >= 0 &&
        std::size_t(loopIndex) < wave->loops.size()) {
        const MvPlug::Loop& l = wave->loops[std::size_t(loopIndex)];
        range.loopStart = double(l.start);
        range.loopEnd = double(l.end);
        range.mode = int(l.mode);
    }
    // 5.
    if (!std::isfinite(position)) position = range.start;
    if (position >= range.end && (range.mode == Playback::None || range.mode == Playback::Slice ||
                                  range.mode == Playback::PinnedSlice)) {
        position = 0;
        stop();
        return false;
    }
    // 6. Snapshot.
    const int waveChannels = wave->channels() > 1 ? 2 : 1;
    const bool muted = slot->muteValue() != 0;
    range.baseIncrement = double(float(tr.rateRatio) * rateFactor);
    // 7.
    if (key >= 0) aftertouch = float(channel->keys[std::size_t(key)].pressure) * (1.0f / 127.0f);
    // 8.
    if (channelChanges & ~std::uint32_t(MvPlug::Channel::ControllerChanged))
        smoothingCountdown = SmoothingSpan;
    channelChanges = 0;
    // 9. A held value that jumps here reaches a modulator it drives on the
    // call's first sample, as in the exact form: the first stretch is one
    // sample long.
    bool jumped = false;
    if (smoothingCountdown == 0)
        for (int r = modulatorRows; r < controllerRows; ++r) {
            RoutingRow& row = rows[std::size_t(r)];
            const float v = row.value();
            jumped = jumped || v != row.held;
            row.held = v;
        }
    // 10.
    tempoRatio = wave->tempo != 0 ? float(std::log2(tr.tempo / double(wave->tempo))) : 0.0f;
    // 11. The output target is taken where the voice mixes (mixTail).

    Playback::Source src;
    src.channels = waveChannels;
    src.length = wave->frames();
    src.channel[0] = wave->samples.sampleAt(0, 0);
    src.channel[1] = waveChannels > 1 ? wave->samples.sampleAt(1, 0) : src.channel[0];
    const float declickLength = float(64.0 * tr.rateRatio);
    const bool exact = plugin.exactModulation;
    // The filter's coefficients move in shorter stretches than the routes:
    // a fast resonant sweep needs them (at 8 samples it stays some 85 dB
    // under the signal; the coefficients cost half of what 4 cost).
    const int filterStep = exact ? 1 : 8;
    unsigned wantedRows = insert ? 3u << 8 : 0u;
    for (int k = 0; k < 3; ++k)
        if (g.sends[std::size_t(k)].dest) wantedRows |= 1u << (10 + k);
    call.range = range;
    call.src = src;
    call.declickLength = declickLength;
    call.filterStep = filterStep;
    call.wantedRows = wantedRows;
    call.waveChannels = waveChannels;
    call.muted = muted;
    call.exact = exact;
    call.heldJumped = jumped;
    call.offset = offset;
    call.frames = frames;
    call.done = 0;
    return frames > 0;
}

// One sub-block of a call, its rows' values written straight into t. With
// split, the stages from the filter on wait there (Waiting) for finishStep.
Voice::Step Voice::stepCall(Zelvic& plugin, Call& call, Scratch& scratch, Tail& t, bool split) {
    const Playback::Range& range = call.range;
    const Playback::Source& src = call.src;
    const float declickLength = call.declickLength;
    const int filterStep = call.filterStep, waveChannels = call.waveChannels;
    const unsigned wantedRows = call.wantedRows;
    const bool muted = call.muted, exact = call.exact;
    const int frames = call.frames, done = call.done, offset = call.offset;
    {
        int n = frames - done < SubBlock ? frames - done : SubBlock;
        const bool last = done + n >= frames;
        // 1. Modulation, per sample. Without modulator and controller rows the
        // sums do not move within the call: their rows are filled once.
        const unsigned live = liveModulators;
        // A channel change restarts the smoothing of every controller row,
        // also of rows already at their targets: their steps would close no
        // gap. When no row has one (the sources hold within the call), the
        // sub-block runs as a settled one and the countdown still runs down.
        int idleCountdown = 0;
        if (smoothingCountdown > 0 && !exact) {
            bool closed = true;
            for (int r = modulatorRows; r < controllerRows && closed; ++r) {
                const RoutingRow& row = rows[std::size_t(r)];
                closed = row.value() == row.held;
            }
            if (closed) {
                idleCountdown = smoothingCountdown;
                smoothingCountdown = 0;
            }
        }
        // Controller rows whose smoothing has settled add the same held value
        // every sample: their sums are set once and the call takes the fixed path.
        if (controllerRows > 0 && modulatorRows == 0 && smoothingCountdown <= 0) {
            for (int r = 0; r < controllerRows; ++r) *rows[std::size_t(r)].destination = 0;
            for (int r = 0; r < controllerRows; ++r)
                *rows[std::size_t(r)].destination += rows[std::size_t(r)].held;
        }
        const bool constantRows = modulatorRows == 0 && (controllerRows == 0 || smoothingCountdown <= 0);
        const bool controlRate = !constantRows && !exact;
        RowShape shape{constantRows, constantRows, constantRows, constantRows, constantRows, false,
                       filter.pendingCutoff};
        bool &fixedLoop = shape.fixedLoop, &fixedPan = shape.fixedPan, &fixedVolume = shape.fixedVolume,
             &fixedShape = shape.fixedShape, &fixedCutoff = shape.fixedCutoff;
        std::array<float, 13>& values = t.values;
        bool& steadyRatio = shape.steadyRatio;  // row 1 holds one value over the sub-block
        const float& leastCutoff = shape.leastCutoff;  // the cutoff row's least value
        if (constantRows) {
            values = {filter.pendingCutoff,
                      filter.pendingResonance,
                      filter.pendingDrive,
                      sums[SumLoopStart] * rateFactor,
                      sums[SumLoopEnd] * rateFactor,
                      sums[SumLoopDirection],
                      sums[SumPan],
                      sums[SumVolume],
                      insertOffsets[0] + sums[SumInsert1],
                      insertOffsets[1] + sums[SumInsert2],
                      sums[SumSend1],
                      sums[SumSend2],
                      sums[SumSend3]};
        }
        if (constantRows && live == 0) {
            // Nothing is routed per sample: glide and pitch run in locals,
            // which the stores to the rows cannot touch.
            float gp = glidePitch, lastE = lastExponent, ratio = pitchRatio;
            const float target = pitch, sp = sums[SumPitch], spr = sums[SumPitchRaw];
            const float g0 = gain;
            float* const amp = scratch[0].data();
            float* const rat = scratch[1].data();
            int done = n;
            if (gp == target) {
                // Nothing glides: one ratio, and the envelope's own loop,
                // which keeps its members in registers by itself.
                updatePitchRatio(gp + sp + spr, lastE, ratio);
                done = exact ? aeg.run(amp, n, g0) : aeg.runNear(amp, n, g0);
                // The loop rows hold too: playback reads the first ratio alone.
                rat[0] = ratio;
                steadyRatio = true;
            } else {
                done = glideRows(amp, rat, n);
                gp = glidePitch;
                lastE = lastExponent;
                ratio = pitchRatio;
            }
            n = done;
            smoothingCountdown -= std::min(smoothingCountdown > 0 ? smoothingCountdown : 0, done);
            glidePitch = gp;
            lastExponent = lastE;
            pitchRatio = ratio;
        } else if (controlRate) {
            n = controlRateRows(n, scratch, values, shape, wantedRows, done == 0 && call.heldJumped);
        } else {
            values = {};
            n = perSampleRows(scratch, n, live, constantRows);
        }
        if (!controlRate) rowsCarried = false;
        if (idleCountdown > 0) smoothingCountdown = std::max(0, idleCountdown - n);
        // The lazy clocks' steps wait; the eager ones take theirs.
        idleBehind += std::uint32_t(n);
        if (idleEager & ~live) [[unlikely]]
            advanceEager(n);
        // 2. Playback.
        float* audio[2] = {scratch[15].data(), scratch[16].data()};
        const Playback::Rows pr =
            fixedLoop ? Playback::Rows{scratch[0].data(), scratch[1].data(), &values[3],
                                       &values[4],        &values[5],        true,
                                       steadyRatio}
                      : Playback::Rows{scratch[0].data(), scratch[1].data(), scratch[5].data(),
                                       scratch[6].data(), scratch[7].data(), false};
        Playback::State st{position, direction};
        bool ended = false;
        int m;
        if (!muted && interpolation == 2)
            m = Playback::play(st, src, pr, range, audio, n, ended, Playback::Hermite{});
        else
            m = playOther(st, src, pr, range, audio, n, ended, muted);
        position = st.position;
        direction = st.direction;
        if (ended) {
            aeg.stage = AmpEnvelope::Free;
            aeg.level = 0;
            position = 0;
        }
        if (!muted) {
            int channels = waveChannels;
            // 3. Declick.
            if (declickCountdown > 0) declick(audio, m, channels, declickLength);
            // 4.
            if (last && m > 0)
                for (int c = 0; c < channels; ++c) {
                    lastOutput[c] = audio[c][m - 1];
                    previousOutput[c] = m > 1 ? audio[c][m - 2] : audio[c][m - 1];
                }
            // With split, the rest waits there for the filters of the voices
            // beside this one.
            t.planned = false;
            t.requested = n;
            t.scratch = &scratch;
            t.audio[0] = audio[0];
            t.audio[1] = audio[1];
            t.offset = offset;
            t.frames = m;
            t.channels = channels;
            t.filterStep = filterStep;
            t.constantRows = constantRows;
            t.fixedShape = fixedShape;
            t.fixedCutoff = fixedCutoff;
            t.fixedPan = fixedPan;
            t.fixedVolume = fixedVolume;
            t.leastCutoff = constantRows ? values[0] : leastCutoff;
            if (split) return Step::Waiting;
            filterTail(plugin, t);
            mixTail(plugin, t);
        }
        return advance(call, m, n);
    }
}

// The sub-block's amplitude and ratio rows while the pitch glides: the
// envelope steps with the glide, in a local. Out of line: glides are rare,
// and the common path stays short.
[[gnu::noinline, gnu::cold]] int Voice::glideRows(float* amp, float* rat, int n) {
    float gp = glidePitch, lastE = lastExponent, ratio = pitchRatio;
    const float target = pitch, glide = glideStep, sp = sums[SumPitch], spr = sums[SumPitchRaw];
    const float g0 = gain;
    int done = n;
    AmpEnvelope a = aeg;
    for (int i = 0; i < n; ++i) {
        gp = glideToward(gp, target, glide);
        updatePitchRatio(gp + sp + spr, lastE, ratio);
        a.step();
        amp[i] = g0 * a.output;
        rat[i] = ratio;
        if (a.stage == AmpEnvelope::Free) {
            done = i + 1;
            break;
        }
    }
    aeg = a;
    glidePitch = gp;
    lastExponent = lastE;
    pitchRatio = ratio;
    return done;
}

// Every row sample by sample, for exact modulation. Returns the frames
// taken (fewer where the envelope frees the voice).
[[gnu::noinline, gnu::cold]] int Voice::perSampleRows(Scratch& scratch, int n, unsigned live, bool constantRows) {
    for (int i = 0; i < n; ++i) {
        for (int r = 0; r < controllerRows; ++r) *rows[std::size_t(r)].destination = 0;
        for (int r = 0; r < modulatorRows; ++r)
            *rows[std::size_t(r)].destination += rows[std::size_t(r)].value();
        if (smoothingCountdown > 0) {
            --smoothingCountdown;
            for (int r = modulatorRows; r < controllerRows; ++r) {
                RoutingRow& row = rows[std::size_t(r)];
                row.held += (row.value() - row.held) * (1.0f / 256.0f);
            }
        }
        for (int r = modulatorRows; r < controllerRows; ++r)
            *rows[std::size_t(r)].destination += rows[std::size_t(r)].held;
        glidePitch = glideToward(glidePitch, pitch, glideStep);
        updatePitchRatio(glidePitch + sums[SumPitch] + sums[SumPitchRaw], lastExponent, pitchRatio);
        aeg.step();
        // Only modulators that feed a row run per sample; the others catch up below.
        if (live & 2) env1.step();
        if (live & 4) env2.step();
        if (live & 8) lfo1.step();
        if (live & 16) lfo2.step();
        if (live & 32) seq1.step();
        if (live & 64) seq2.step();
        if (live & 128) seq3.step();
        scratch[0][i] = gain * aeg.output;
        scratch[1][i] = pitchRatio;
        if (constantRows) {
            if (aeg.stage == AmpEnvelope::Free) {
                n = i + 1;
                break;
            }
            continue;
        }
        scratch[2][i] = filter.pendingCutoff;
        scratch[3][i] = filter.pendingResonance;
        scratch[4][i] = filter.pendingDrive;
        scratch[5][i] = sums[SumLoopStart] * rateFactor;
        scratch[6][i] = sums[SumLoopEnd] * rateFactor;
        scratch[7][i] = sums[SumLoopDirection];
        scratch[8][i] = sums[SumPan];
        scratch[9][i] = sums[SumVolume];
        scratch[10][i] = insertOffsets[0] + sums[SumInsert1];
        scratch[11][i] = insertOffsets[1] + sums[SumInsert2];
        scratch[12][i] = sums[SumSend1];
        scratch[13][i] = sums[SumSend2];
        scratch[14][i] = sums[SumSend3];
        if (aeg.stage == AmpEnvelope::Free) {
            n = i + 1;
            break;
        }
    }
    return n;
}

// Playback other than the common unmuted Hermite, out of line.
[[gnu::noinline]] int Voice::playOther(Playback::State& st, const Playback::Source& src, const Playback::Rows& pr,
                                       const Playback::Range& range, float* const* audio, int n, bool& ended,
                                       bool muted) {
    if (muted) return Playback::play(st, src, pr, range, audio, n, ended, Playback::Draft{}, true);
    switch (interpolation) {
        case 2:
            return Playback::play(st, src, pr, range, audio, n, ended, Playback::Hermite{});
        case 3:
            return Playback::play(st, src, pr, range, audio, n, ended, Playback::Sinc<32, false>{});
        case 4:
            return Playback::play(st, src, pr, range, audio, n, ended, Playback::Sinc<64, false>{});
        case 5:
            return Playback::play(st, src, pr, range, audio, n, ended, Playback::Sinc<128, true>{});
        default:
            return Playback::play(st, src, pr, range, audio, n, ended, Playback::Draft{});
    }
}

// The fade from the output of the voice this one took over.
[[gnu::noinline, gnu::cold]] void Voice::declick(float* const* audio, int m, int channels, float declickLength) {
    for (int i = 0; i < m && declickCountdown > 0; ++i) {
        const float f = float(declickCountdown) / declickLength;
        for (int c = 0; c < channels; ++c) {
            audio[c][i] = (1 - f) * (1 - f) * audio[c][i] + f * declickStart[c];
            declickStart[c] += declickSlope[c] * f;
        }
        --declickCountdown;
    }
}

// The end of a sub-block that produced m of n frames.
Voice::Step Voice::advance(Call& call, int m, int n) {
    call.offset += m;
    call.done += m;
    if (call.done < call.frames && aeg.stage != AmpEnvelope::Free && m >= n) return Step::More;
    if (!isActive()) flags = std::uint8_t((flags & ~0x07) | Finished);
    return Step::Done;
}

// Where the tail takes no plan, job describes the call of filterTail, for
// FilterStage::exactRows.
bool Voice::filterJob(Tail& t, MvPlug::Filters::FilterStage::PlanJob& job) {
    // A low cutoff takes the exact form, unless the smoothing has reached
    // every frame's targets: both then hold the coefficients in use.
    t.planned = filter.plannable(t.frames, t.filterStep, t.leastCutoff) ||
                (t.fixedShape && filter.plannable(t.frames, t.filterStep) &&
                 filter.reached(t.fixedCutoff ? nullptr : (*t.scratch)[2].data(), t.values[0], t.values[1],
                                t.values[2], t.frames));
    if (!t.planned) {
        job.cutoffRow = t.fixedCutoff ? nullptr : (*t.scratch)[2].data();
        job.resonanceRow = t.fixedShape ? nullptr : (*t.scratch)[3].data();
        job.driveRow = t.fixedShape ? nullptr : (*t.scratch)[4].data();
        job.cutoffValue = t.values[0];
        job.resonanceValue = t.values[1];
        job.driveValue = t.values[2];
        job.out = nullptr;
        return false;
    }
    job.cutoffRow = t.fixedCutoff ? nullptr : (*t.scratch)[2].data();
    job.resonanceRow = t.constantRows || t.fixedShape ? nullptr : (*t.scratch)[3].data();
    job.driveRow = job.resonanceRow ? (*t.scratch)[4].data() : nullptr;
    job.cutoffValue = t.values[0];
    job.resonanceValue = t.values[1];
    job.driveValue = t.values[2];
    job.out = &t.plan;
    return true;
}

Voice::Step Voice::finishStep(Zelvic& plugin, Call& call, Tail& t) {
    if (!t.planned) filterTail(plugin, t);
    mixTail(plugin, t);
    return advance(call, t.frames, t.requested);
}

// 5. Filter.
void Voice::filterTail(const Zelvic& plugin, Tail& t) {
    const MvPlug::Modulation::Context ctx = plugin.modulationContext();
    Scratch& scratch = *t.scratch;
    const std::array<float, 13>& values = t.values;
    const int m = t.frames, channels = t.channels, filterStep = t.filterStep;
    float** audio = t.audio;
    if (t.fixedCutoff)
        filter.process(ctx, audio, m, channels, values[0], values[1], values[2], filterStep);
    else if (t.fixedShape)
        filter.process(ctx, audio, m, channels, scratch[2].data(), values[1], values[2], filterStep);
    else
        filter.process(ctx, audio, m, channels, scratch[2].data(), scratch[3].data(), scratch[4].data(),
                       filterStep);
}

// 6-13: insert, sends, pan and volume, output.
void Voice::mixTail(Zelvic& plugin, Tail& t) {
    Group& g = *group;
    Scratch& scratch = *t.scratch;
    const std::array<float, 13>& values = t.values;
    const int m = t.frames, offset = t.offset;
    int channels = t.channels;
    const bool constantRows = t.constantRows, fixedPan = t.fixedPan, fixedVolume = t.fixedVolume;
    float** audio = t.audio;
    const float panBase = g.pan + panOffset;
    const float volumeBase = g.amp + volumeOffset;
    const int outChannels = output ? output->channels : 2;
    // The slot's level and the channel's volume and expression.
    const float slotGain = slot->amp.value * channel->level;
    float** target = plugin.outputTarget(*output);
    // 6. Insert.
    if (insert) {
        if (channels == 1 && insert->isStereo()) {
            for (int i = 0; i < m; ++i) audio[1][i] = audio[0][i];
            channels = 2;
        }
        if (constantRows)
            for (int row = 10; row < 12; ++row)
                std::fill_n(scratch[std::size_t(row)].begin(), m, values[row - 2]);
        insert->process(audio, 0, m, channels, scratch[10].data(), scratch[11].data());
    }
    if (constantRows)
        for (int k = 0; k < 3; ++k)
            if (g.sends[std::size_t(k)].dest)
                std::fill_n(scratch[std::size_t(12 + k)].begin(), m, values[10 + k]);
    // 7. Group sends before the fader.
    for (int k = 0; k < 3; ++k) {
        const SendParams& s = g.sends[std::size_t(k)];
        if (s.dest && s.preFader)
            Playback::sendVarying(plugin.destinationBuffers(s.dest), plugin.outputChannelCount(s.dest), audio,
                                  channels, offset, m, s.level + sendOffsets[k], scratch[12 + k].data());
    }
    // 8. Pan and volume. When nothing reads the voice between the
    // fader and the output, pan, volume and the mix take one pass.
    bool fused = !(slot->pan.value != 0 && outChannels == 2);
    for (int k = 0; k < 3; ++k)
        fused = fused && !(g.sends[std::size_t(k)].dest && !g.sends[std::size_t(k)].preFader);
    for (const SlotSend& s : slot->sends) fused = fused && !s.dest;
    if (fused) {
        if (target && fixedPan && fixedVolume) {
            Playback::panMixConstant(target, outChannels, audio, channels, offset, m, panBase + values[6],
                                     clamp01(volumeBase + values[7]), slotGain);
        } else if (target) {
            // A row that holds gives the value it holds.
            Playback::panMixVarying(target, outChannels, audio, channels, offset, m,
                                    fixedPan ? panBase + values[6] : panBase,
                                    fixedPan ? nullptr : scratch[8].data(),
                                    fixedVolume ? clamp01(volumeBase + values[7]) : volumeBase,
                                    fixedVolume ? nullptr : scratch[9].data(), slotGain);
        }
    } else {
        // Pan or volume that holds still over the call: the same law with one gain.
        if (fixedPan)
            Playback::panConstant(audio, channels, outChannels, m, panBase + values[6]);
        else
            Playback::panVarying(audio, channels, outChannels, m, panBase, scratch[8].data());
        channels = outChannels;
        if (fixedVolume) {
            const float v = clamp01(volumeBase + values[7]);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < m; ++i) audio[c][i] *= v;
        } else {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < m; ++i) audio[c][i] *= clamp01(volumeBase + scratch[9][i]);
        }
        // 9. Group sends after the fader.
        for (int k = 0; k < 3; ++k) {
            const SendParams& s = g.sends[std::size_t(k)];
            if (s.dest && !s.preFader)
                Playback::sendVarying(plugin.destinationBuffers(s.dest), plugin.outputChannelCount(s.dest),
                                      audio, channels, offset, m, s.level + sendOffsets[k],
                                      scratch[12 + k].data());
        }
        // 10-12. Slot sends and pan.
        for (const SlotSend& s : slot->sends)
            if (s.dest && s.preFader)
                Playback::mixConstant(plugin.destinationBuffers(s.dest), plugin.outputChannelCount(s.dest),
                                      audio, channels, offset, m, s.level.value);
        if (slot->pan.value != 0 && channels == 2) Playback::panConstant(audio, 2, 2, m, slot->pan.value);
        for (const SlotSend& s : slot->sends)
            if (s.dest && !s.preFader)
                Playback::mixConstant(plugin.destinationBuffers(s.dest), plugin.outputChannelCount(s.dest),
                                      audio, channels, offset, m, s.level.value * slotGain);
        // 13. Main output.
        if (target) Playback::mixConstant(target, outChannels, audio, channels, offset, m, slotGain);
    }
}

}  // namespace ZV
