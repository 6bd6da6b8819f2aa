#pragma once
// The eight per-voice modulators: the amplitude envelope (AEG), two
// three-segment envelopes, two LFOs and three step sequencers, each with the
// modulation sums the routing writes before every step.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mvplug/dsp/Modulation.h"
#include "zelvic/model/GroupParams.h"

namespace ZV {

// 2^x from a quadratic on the fraction; exact at whole x. The caller keeps
// floor(x) within -126..127.
inline float fastExp2(float x) {
    int n = int(x);
    if (x < 0) n -= 1;
    const float f = x - float(n);
    const float p = (0.33977f * f + 0.66023f) * f + 1.0f;
    return p * std::bit_cast<float>(std::uint32_t(n + 127) << 23);
}

// (|x| + 1 - |x - 1|) / 2 and (|x + 1| - |x - 1|) / 2: branch-free clamps.
inline float clamp01(float x) {
    return (__builtin_fabsf(x) + 1.0f - __builtin_fabsf(x - 1.0f)) * 0.5f;
}
inline float clampBipolar(float x) {
    return (__builtin_fabsf(x + 1.0f) - __builtin_fabsf(x - 1.0f)) * 0.5f;
}

// The amplitude envelope; its stage is the voice's life state. The three
// sums (attack, time, amplitude) are the framework record's pending fields.
struct AmpEnvelope : MvPlug::Modulation::Envelope {
    enum : std::int32_t { Free = 0, AttackStage = 1, Decay1 = 2, Decay2 = 3, Sustain = 4, Release = 5 };
    float output = 0;

    float& attackSum() { return pendingAttack; }
    float& timeSum() { return pendingDecay; }
    float& ampSum() { return pendingLevel; }

    void setup(const MvPlug::Modulation::Context& c, const AmpEnvelopeParams& p);
    void trigger() {
        start();
        runStage = -1;
        output = 0;
    }
    void release() {
        if (!flag) stage = Release;
    }
    void makeOneShot() {
        flag = 1;
        releaseStep = 0;
    }
    void stopNow() {
        stage = Free;
        level = 0;
    }
    void freeze() { applyPendingGains(); }
    void step();
    // Up to n steps with amp[i] = g × output after step i; stops after the
    // step that frees the envelope. Returns the steps taken. The same
    // arithmetic as step, with the stage's loop in place of the switch.
    int run(float* amp, int n, float g) { return runAs<false>(amp, n, g); }
    // The same steps, stages and state; within a stage amp takes its levels
    // in float from the stretch's first one, some 2^-22 of the level off run's.
    int runNear(float* amp, int n, float g) { return runAs<true>(amp, n, g); }

  private:
    // Within a stage the level is a function of its step count, base +
    // count x slope, rather than a running sum: a stretch's levels are
    // computed side by side, and the step that ends the stage directly. A new
    // base starts wherever the stage, the slope (the time sum) or the level
    // itself (set from outside) changed.
    double runBase = 0, runSlope = 0, runLevel = 0;
    std::int32_t runCount = 0, runStage = -1;
    void follow(double slope) {
        if (stage != runStage || slope != runSlope || level != runLevel) {
            runBase = level;
            runCount = 0;
            runSlope = slope;
            runStage = stage;
        }
    }
    double levelAt(std::int64_t k) const { return runBase + double(k) * runSlope; }
    double nextLevel() { return levelAt(++runCount); }
    // Steps after runCount before the first whose level reaches target
    // (from below when up), at most limit.
    int stepsBefore(double target, bool up, int limit) const;
    // m steps of the stage, where it does not end: amp[i] = g x output.
    void ramp(float* amp, int m, double k, float g);
    // Inlined into the run: a call would keep the run's state in memory.
    __attribute__((always_inline)) void rampNear(float* amp, int m, double k, float g);
    template <bool Near>
    int runAs(float* amp, int n, float g);
};

// Level0 -> level1 -> level2, held until release moves it to level3 in time3;
// a one-shot envelope runs on to level3 by itself.
struct SegmentEnvelope {
    float ampSum = 0, ampBase = 1.0f, output = 0;
    float deltas[3] = {0, 0, 0};
    float steps[3] = {0, 0, 0};
    float level = 0, delta = 0, phase = 0, stepSize = 0;
    float startLevel = 0;
    // The segment's level and phase are functions of its step count (level
    // from segmentStart, phase = count x stepSize), not running sums: any
    // step can be reached at once with the rounding of stepping to it.
    float segmentStart = 0;
    std::int32_t count = 0;
    // The last count whose phase is short of the segment's end, for endStep.
    float endStep = 0;
    std::int32_t endCount = 0;
    std::int32_t segment = 1;
    std::uint8_t oneShot = 0;
    // Set where the level turns (trigger, release, a segment's end), cleared
    // by the next step: the output lags the level by a step, so the next
    // output still lies on the old course and the turn shows a step later.
    std::uint8_t turned = 0;

    void setup(const MvPlug::Modulation::Context& c, const EnvelopeParams& p);
    void trigger();
    void release();
    void makeOneShot() { oneShot = 1; }
    void freeze() {
        ampBase += ampSum;
        ampSum = 0;
        recompute();
    }
    void recompute() { output = clamp01(ampBase + ampSum) * level * level * level; }
    void step();
    // n steps at once (n >= 1): the output is that of the last one.
    void stepBy(int n);
    void advance();
    // m advances at once: the same state as m calls of advance.
    void advanceBy(int m);
    // The last count whose phase is short of 1 at this step size (> 0).
    std::int32_t lastShortCount() {
        if (stepSize != endStep) {
            // Near 1 / stepSize, settled by the products themselves.
            const double guess = std::floor(1.0 / double(stepSize));
            std::int32_t last = guess < 1e9 ? std::int32_t(guess) : 1000000000;
            while (last > 0 && !(float(last) * stepSize < 1.0f)) --last;
            while (last < 1000000000 && float(last + 1) * stepSize < 1.0f) ++last;
            endStep = stepSize;
            endCount = last;
        }
        return endCount;
    }
    // The level stays where it is for good (the sustain, or a segment that never ends).
    bool holds() const {
        return stepSize == 0 && (phase < 1.0f || (segment >= 2 && (!oneShot || segment == 3)));
    }
    // Further steps leave the output as it is while the sums hold.
    bool still() const { return holds() && !turned; }
    // Steps until the output shows the next turn of the level (the end of a
    // segment), at least 1; a large number when the level holds.
    int stepsToTurn() const {
        if (turned) return 1;
        if (!(stepSize > 0)) return 1 << 20;
        const float left = (1.0f - phase) / stepSize;
        if (!(left < 1e6f)) return 1 << 20;
        // ceil, in integers: the library's costs more than the rest here.
        const int whole = int(left);
        return whole + (float(whole) < left ? 1 : 0) + 1;
    }

    // Steps to the next turn, fewer while the level moves by more than span
    // in them: the output is the cube of the level, which a straight line
    // between the ends of a stretch follows only over a short span.
    int stepsWithin(float span) const {
        const int turn = stepsToTurn();
        const float per = std::fabs(delta * stepSize);
        if (!(per > 0)) return turn;
        const float k = span / per;
        return k < float(turn) ? std::max(1, int(k)) : turn;
    }

    // Per-sample fraction of a segment of normalized time t.
    static float segmentStep(const MvPlug::Modulation::Context& c, float t);
};

// The framework's LFO settings record of a group's LFO or sequencer settings.
template <typename P>
MvPlug::Modulation::LFO::_Params lfoSettings(const P& p) {
    MvPlug::Modulation::LFO::_Params q;
    q.rate = p.rate;
    q.fadein = p.fadeIn;
    q.pos = p.pos;
    q.mode = p.mode;
    return q;
}

// What a voice's LFOs and sequencers share: the modulation sums, the output
// (the shape's value at the phase, Self::valueAt) and the per-sample step.
template <typename Self, typename Base>
struct VoiceOscillator : Base {
    float rateSum = 0, ampSum = 0, ampBase = 1.0f, output = 0;
    // The fade-in's level is a function of its step count, fadeStart +
    // count x fadeStep, rather than a running sum: a stretch's steps are
    // taken at once with the rounding of single steps. A new start wherever
    // the level or the step was set from outside.
    float fadeStart = 0, fadeRunStep = 0, fadeRunLevel = -1;
    std::int64_t fadeCount = 0;

    // Key, and Group/Voice without a partner, start at the start phase.
    template <typename P>
    void restart(const MvPlug::Modulation::Context& c, const P& p, std::uint8_t sync,
                 const MvPlug::Modulation::LFO* partner) {
        const bool key = sync == 1 || ((sync == 2 || sync == 3) && !partner);
        this->advance(c, lfoSettings(p), key, sync >= 2 ? partner : nullptr);
        fadeRunLevel = -1;
        recompute();
    }
    void freeze();
    void recompute() {
        lastValue = static_cast<const Self*>(this)->valueAt();
        lastFade = this->fadeLevel;
        output = lastValue * clamp01(ampBase + ampSum) * lastFade * lastFade;
    }
    // The last output again with the amplitude sum as it is now.
    void retakeAmp() { output = lastValue * clamp01(ampBase + ampSum) * lastFade * lastFade; }
    float lastValue = 0, lastFade = 0;
    void step();
    // n steps at once (n >= 1) with the sums held: the output is that of the last one.
    void stepBy(int n);
    // n steps of the fade-in (n >= 1, fadeStep > 0); it ends at 1.
    void fadeBy(std::int64_t n) {
        if (this->fadeLevel != fadeRunLevel || this->fadeStep != fadeRunStep) {
            fadeStart = this->fadeLevel;
            fadeCount = 0;
            fadeRunStep = this->fadeStep;
        }
        fadeCount += n;
        this->fadeLevel = fadeStart + float(fadeCount) * this->fadeStep;
        if (this->fadeLevel >= 1.0f) {
            this->fadeLevel = 1.0f;
            this->fadeStep = 0;
        }
        fadeRunLevel = this->fadeLevel;
    }
    // Further steps leave the output as it is while the sums hold: no
    // amplitude (the output is a zero whatever the phase), or a phase that
    // does not move and no fade.
    bool still() const;
};

// An LFO over a 256-point float table.
struct VoiceLfo : VoiceOscillator<VoiceLfo, MvPlug::Modulation::LFO> {
    const float* table = nullptr;

    VoiceLfo();
    void setup(const MvPlug::Modulation::Context& c, const LfoParams& p);
    float valueAt() const;
    // Steps (1 to cap) over which a straight line between the outputs at
    // both ends stays within about span of the output: the shape is straight
    // between its table's points, and a stretch ends at the point whose bend
    // would take the line further (a triangle's turn, a ramp's drop, a run
    // of a fast sine's points).
    int stepsWithin(float span, int cap) const;
};

// A step sequencer over the framework's step table.
struct VoiceSequencer : VoiceOscillator<VoiceSequencer, MvPlug::Modulation::StepLFO> {
    // scratch holds the framework form of the settings; its step storage
    // is reserved off the audio thread so the copy does not allocate.
    void setup(const MvPlug::Modulation::Context& c, const SequencerParams& p,
               MvPlug::Modulation::StepParams& scratch);
    float valueAt() const;
};

// ---- Per-sample steps, inline: they run for every voice and sample ----

namespace detail {

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZV_RAMP_WIDE 1
// Whether the processor runs 256-bit lanes: squaresRun8 may be called.
extern const bool wideRamp;
// The whole numbers 0 to 511 (a call's frames) as floats: the counts a
// stretch's lanes multiply, read in place of a vector of counts stepped along.
alignas(32) extern const std::array<float, 512> counts;
// amp[j] = min((b + j s)^2 gk, g) for j below m (at least 8), eight at a
// time, lane by lane the four-lane arithmetic; returns m. Without clamp the
// caller knows every product to stay below g: the minimum would keep it.
int squaresRun8(float* amp, int m, float b, float s, float gk, float g, bool clamp = true);
// row[j] = from + d w[j] for j below n (at least 8), eight at a time, lane
// by lane the four-lane arithmetic: the rows' lines, w their weights (the
// counts for a line by its slope).
void rampRun8(float* row, int n, float from, float d, const float* w);
#endif

// f(m) = 2^(10 m); the common unmodulated case skips the power.
inline double timeFactor(float m) {
    return m == 0 ? 1.0 : double(fastExp2(10.0f * m));
}

// Rate sums beyond 32 bits are clamped; only absurd amounts reach them.
inline std::int32_t rateOf(float s) {
    if (!(s > -2147483520.0f)) return -2147483647;
    if (s > 2147483520.0f) return 2147483647;
    return std::int32_t(s);
}
// The phase step: rate sum and increment together can pass 32 bits signed,
// and a step is at most one turn less one unit.
inline std::uint32_t phaseStep(float rateSum, std::int32_t increment) {
    const std::int64_t inc = std::int64_t(rateOf(rateSum)) + increment;
    return inc > 0 ? std::uint32_t(inc) : 0u;
}

template <typename L>
inline void stepPhase(L& l) {
    l.phase += phaseStep(l.rateSum, l.increment);
    if (l.fadeStep > 0) l.fadeBy(1);
}

// A modulator whose output nobody reads still keeps its clock: n samples at once.
template <typename L>
inline void advanceIdle(L& l, int n) {
    // Mostly nothing drives an idle clock's rate: the step is the increment's.
    const std::uint32_t inc = l.rateSum == 0 ? (l.increment > 0 ? std::uint32_t(l.increment) : 0u)
                                             : phaseStep(l.rateSum, l.increment);
    l.phase += inc * std::uint32_t(n);
    if (l.fadeStep > 0) {
        l.fadeLevel += l.fadeStep * float(n);
        if (l.fadeLevel >= 1.0f) {
            l.fadeLevel = 1.0f;
            l.fadeStep = 0;
        }
    }
}

}  // namespace detail

inline void AmpEnvelope::step() {
    switch (stage) {
        case AttackStage:
            follow(detail::timeFactor(pendingAttack) * attackStep);
            level = nextLevel();
            if (level >= 1.0) {
                level = 1.0;
                stage = Decay1;
            }
            break;
        case Decay1:
            follow(-(detail::timeFactor(pendingDecay) * decay1Step));
            level = nextLevel();
            if (level <= level1) {
                level = level1;
                stage = Decay2;
            }
            break;
        case Decay2: {
            const double d = detail::timeFactor(pendingDecay) * decay2Step;
            const bool down = endLevel <= level1;
            follow(down ? -d : d);
            level = nextLevel();
            if (down ? level <= endLevel : level >= endLevel) {
                level = endLevel;
                stage = Sustain;
                if (flag || endLevel == 0) stage = Release;
            }
            break;
        }
        case Release:
            follow(-(detail::timeFactor(pendingDecay) * releaseStep));
            level = nextLevel();
            if (level <= 0) {
                level = 0;
                stage = Free;
            }
            break;
        default:
            break;
    }
    runLevel = level;
    output = clamp01(float((gain + pendingLevel) * level * level));
}

inline int AmpEnvelope::stepsBefore(double target, bool up, int limit) const {
    const std::int64_t k0 = runCount;
    auto reached = [&](std::int64_t k) {
        const double v = levelAt(k);
        return up ? v >= target : v <= target;
    };
    if (limit <= 0 || reached(k0 + 1)) return 0;
    if (!reached(k0 + limit)) return limit;
    // The level is monotonic in the count: one crossing, near the quotient.
    const double q = std::ceil((target - runBase) / runSlope);
    std::int64_t k = q > double(k0 + 1) ? (q < double(k0 + limit) ? std::int64_t(q) : k0 + limit) : k0 + 1;
    while (k > k0 + 1 && reached(k - 1)) --k;
    while (!reached(k)) ++k;
    return int(k - k0 - 1);
}

inline void AmpEnvelope::ramp(float* amp, int m, double k, float g) {
    const std::int32_t k1 = runCount + 1;
    int j = 0;
#if defined(__SSE2__)
    // The levels in double, then the single form's operations lane by lane.
    // The counts run as doubles (whole numbers, exact). The clamp's halving
    // is exact (its operand is 0 or at least 2^-24), so g x (t / 2) is
    // t x (g / 2) wherever halving g is exact too.
    const __m128d b = _mm_set1_pd(runBase), s = _mm_set1_pd(runSlope), kv = _mm_set1_pd(k);
    const float gh = g * 0.5f;
    const bool folded = gh + gh == g;
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), gv = _mm_set1_ps(folded ? gh : g);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128d clo = _mm_setr_pd(double(k1), double(k1) + 1), chi = _mm_setr_pd(double(k1) + 2, double(k1) + 3);
    const __m128d four = _mm_set1_pd(4.0);
    __m128d last = _mm_set1_pd(level);
    for (; j + 4 <= m; j += 4) {
        const __m128d lo = _mm_add_pd(b, _mm_mul_pd(clo, s));
        const __m128d hi = _mm_add_pd(b, _mm_mul_pd(chi, s));
        const __m128 x = _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(kv, lo), lo)),
                                       _mm_cvtpd_ps(_mm_mul_pd(_mm_mul_pd(kv, hi), hi)));
        const __m128 t =
            _mm_sub_ps(_mm_add_ps(_mm_and_ps(x, magnitude), one), _mm_and_ps(_mm_sub_ps(x, one), magnitude));
        _mm_storeu_ps(amp + j, _mm_mul_ps(gv, folded ? t : _mm_mul_ps(t, half)));
        clo = _mm_add_pd(clo, four);
        chi = _mm_add_pd(chi, four);
        last = hi;
    }
    if (j > 0) level = _mm_cvtsd_f64(_mm_unpackhi_pd(last, last));
#endif
    for (; j < m; ++j) {
        level = levelAt(k1 + j);
        amp[j] = g * clamp01(float(k * level * level));
    }
    runCount += m;
    runLevel = level;
}

inline void AmpEnvelope::rampNear(float* amp, int m, double k, float g) {
    if (m <= 0) return;
    const std::int32_t k1 = runCount + 1;
    const double first = levelAt(k1), last = levelAt(k1 + m - 1);
    // From the first level, not a running sum: the error does not grow with m.
    const float b = float(first), s = float(runSlope);
    const double a0 = first < 0 ? -first : first, a1 = last < 0 ? -last : last;
    const double peak = a0 > a1 ? a0 : a1;
    const double top = k * peak * peak;
    if (k >= 0 && g >= 0 && top <= 1.0) {
        // The level is monotonic within the stage: no product falls below 0,
        // and only the roundings can carry one past the top.
        const float gk = g * float(k);
        int j = 0;
#if ZV_RAMP_WIDE
        // The wide run takes all of m: nothing of the four-lane form is set
        // up. The float line strays from the levels by some 6 roundings of
        // the peak, the products by 17 at most: 64 below the top none of
        // them reaches g.
        if (m >= 8 && detail::wideRamp) {
            detail::squaresRun8(amp, m, b, s, gk, g, top > 1.0 - 0x1p-18);
            j = m;
        } else {
#endif
#if defined(__SSE2__)
        const __m128 bv = _mm_set1_ps(b), sv = _mm_set1_ps(s), kv = _mm_set1_ps(gk), top = _mm_set1_ps(g);
        const __m128 four = _mm_set1_ps(4.0f), eight = _mm_set1_ps(8.0f);
        const float jf = float(j);
        __m128 jv = _mm_setr_ps(jf, jf + 1.0f, jf + 2.0f, jf + 3.0f);
        auto at = [&](__m128 c) {
            const __m128 l = _mm_add_ps(bv, _mm_mul_ps(c, sv));
            return _mm_min_ps(_mm_mul_ps(_mm_mul_ps(l, l), kv), top);
        };
        for (; j + 8 <= m; j += 8) {
            _mm_storeu_ps(amp + j, at(jv));
            _mm_storeu_ps(amp + j + 4, at(_mm_add_ps(jv, four)));
            jv = _mm_add_ps(jv, eight);
        }
        if (j + 4 <= m) {
            _mm_storeu_ps(amp + j, at(jv));
            j += 4;
        }
#endif
        for (; j < m; ++j) {
            const float l = b + float(j) * s;
            const float x = l * l * gk;
            amp[j] = x < g ? x : g;
        }
#if ZV_RAMP_WIDE
        }
#endif
    } else {
        const float kf = float(k);
        for (int j = 0; j < m; ++j) {
            const float l = b + float(j) * s;
            amp[j] = g * clamp01(kf * l * l);
        }
    }
    runCount += m;
    level = last;
    runLevel = level;
}

template <bool Near>
inline int AmpEnvelope::runAs(float* amp, int n, float g) {
    // The stages' levels follow from the step count, four at a time where
    // the target has vectors; the step that ends a stage is taken alone.
    const double k = gain + pendingLevel;
    auto out = [this, k] { return clamp01(float(k * level * level)); };
    // The stage ends at the step after m: its level is the end's. Always
    // inlined: a call would keep the captures and the loop's state in memory.
    auto end = [&](int& i, int m, double at, std::int32_t next) __attribute__((always_inline)) {
        if (Near)
            rampNear(amp + i, m, k, g);
        else
            ramp(amp + i, m, k, g);
        i += m;
        if (i == n) return false;
        level = at;
        stage = next;
        runLevel = level;
        amp[i++] = g * out();
        return true;
    };
    int i = 0;
    while (i < n) {
        // The stage gives its slope, bound and successor; one ramp serves
        // them all, not a copy inlined into each case.
        double slope, target;
        bool up = false;
        std::int32_t next;
        switch (stage) {
            case AttackStage:
                slope = detail::timeFactor(pendingAttack) * attackStep;
                target = 1.0;
                up = true;
                next = Decay1;
                break;
            case Decay1:
                slope = -(detail::timeFactor(pendingDecay) * decay1Step);
                target = level1;
                next = Decay2;
                break;
            case Decay2: {
                const double d = detail::timeFactor(pendingDecay) * decay2Step;
                const bool down = endLevel <= level1;
                slope = down ? -d : d;
                target = endLevel;
                up = !down;
                next = flag || endLevel == 0 ? std::int32_t(Release) : std::int32_t(Sustain);
                break;
            }
            case Release:
                slope = -(detail::timeFactor(pendingDecay) * releaseStep);
                target = 0.0;
                next = Free;
                break;
            default: {
                // The sustain (and a free envelope) holds its level.
                const float v = g * out();
                for (; i < n; ++i) amp[i] = v;
                output = out();
                return n;
            }
        }
        follow(slope);
        if (end(i, stepsBefore(target, up, n - i), target, next) && next == Free) {
            output = out();
            return i;
        }
    }
    output = out();
    return n;
}

inline void SegmentEnvelope::step() {
    recompute();
    advance();
}

inline void SegmentEnvelope::stepBy(int n) {
    // Within the segment (each step's phase short of 1) the steps come to
    // the level of step n - 1, the output, and one advance.
    if (stepSize > 0 && n > 1 && count + n <= lastShortCount()) {
        count += n - 1;
        phase = float(count) * stepSize;
        level = clamp01(segmentStart + delta * phase);
        recompute();
        ++count;
        phase = float(count) * stepSize;
        level = clamp01(segmentStart + delta * phase);
        turned = 0;
        return;
    }
    advanceBy(n - 1);
    step();
}

inline void SegmentEnvelope::advance() {
    turned = 0;
    if (stepSize != 0) {
        ++count;
        phase = float(count) * stepSize;
        level = clamp01(segmentStart + delta * phase);
    }
    if (phase >= 1.0f) {
        if (segment >= 2 && (!oneShot || segment == 3)) {
            turned = stepSize != 0;
            stepSize = 0;
        } else {
            turned = 1;
            delta = deltas[segment];
            stepSize = steps[segment];
            phase = 0;
            count = 0;
            segmentStart = level;
            ++segment;
        }
    }
}

inline void SegmentEnvelope::advanceBy(int m) {
    while (m > 0) {
        if (stepSize == 0) {
            if (holds()) {
                turned = 0;
                return;
            }
            advance();
            --m;
            continue;
        }
        if (!(stepSize > 0)) {
            for (; m > 0; --m) advance();
            return;
        }
        const std::int32_t last = lastShortCount();
        const std::int32_t before = last > count ? last - count : 0;
        if (m <= before) {
            count += m;
            phase = float(count) * stepSize;
            level = clamp01(segmentStart + delta * phase);
            turned = 0;
            return;
        }
        count += before;
        m -= before;
        advance();
        --m;
    }
}

inline float VoiceLfo::valueAt() const {
    const std::uint32_t i = phase >> 24;
    const float t = float(phase & 0xFFFFFF) * (1.0f / 16777216.0f);
    return (1.0f - t) * table[i] + t * table[(i + 1) & 255];
}

inline int VoiceLfo::stepsWithin(float span, int cap) const {
    const std::uint32_t inc = detail::phaseStep(rateSum, increment);
    const float a = clamp01(ampBase + ampSum) * fadeLevel * fadeLevel;
    if (inc == 0 || !(a > 0)) return cap;
    // The output shows the phase one step back; positions in table points.
    const std::uint32_t p0 = phase - inc;
    const std::uint32_t i = p0 >> 24;
    const double u = double(p0 & 0xFFFFFF) * (1.0 / 16777216.0), s = double(inc) * (1.0 / 16777216.0);
    // A bend b (a change of slope) at d from a line's start lies at most
    // b d from the line, however long.
    const double limit = double(span) / double(a);
    double bends = 0;
    for (std::uint32_t k = 1; k <= 256; ++k) {
        const double x = (double(k) - u) / s;  // samples to point i + k
        if (!(x < double(cap))) return cap;
        const std::uint32_t j = (i + k) & 255;
        bends += double(std::fabs(table[(j + 1) & 255] - 2.0f * table[j] + table[(j - 1) & 255])) * (double(k) - u);
        if (bends > limit) return std::max(1, int(std::ceil(x)));
    }
    return std::max(1, int((256.0 - u) / s));
}

inline float VoiceSequencer::valueAt() const {
    const std::uint32_t i = phase >> 24;
    const float t = float(phase & 0xFFFFFF) * (1.0f / 16777216.0f);
    constexpr float k = 1.0f / 127.0f;
    return (1.0f - t) * (float(table[i]) * k) + t * (float(table[(i + 1) & 255]) * k);
}

template <typename Self, typename Base>
inline void VoiceOscillator<Self, Base>::step() {
    recompute();
    rateSum = float(detail::rateOf(rateSum));
    detail::stepPhase(*this);
}

template <typename Self, typename Base>
inline void VoiceOscillator<Self, Base>::stepBy(int n) {
    rateSum = float(detail::rateOf(rateSum));
    if (n > 1) {
        // The phase as n - 1 single steps move it, modulo 2^32.
        this->phase += detail::phaseStep(rateSum, this->increment) * std::uint32_t(n - 1);
        if (this->fadeStep > 0) fadeBy(n - 1);
    }
    recompute();
    detail::stepPhase(*this);
}

template <typename Self, typename Base>
inline bool VoiceOscillator<Self, Base>::still() const {
    return clamp01(ampBase + ampSum) == 0 ||
           (std::int64_t(detail::rateOf(rateSum)) + this->increment <= 0 && !(this->fadeStep > 0));
}

template <typename Self, typename Base>
void VoiceOscillator<Self, Base>::freeze() {
    // Held to 32 bits signed: a wrapped sum would stop the clock.
    const std::int64_t sum = std::int64_t(this->increment) + detail::rateOf(rateSum);
    this->increment = std::int32_t(sum > 2147483647 ? 2147483647 : sum < -2147483647 ? -2147483647 : sum);
    rateSum = 0;
    ampBase += ampSum;
    ampSum = 0;
    recompute();
}

}  // namespace ZV
