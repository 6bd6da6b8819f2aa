#include "zelvic/engine/Modulators.h"

#include <array>
#include <cmath>
#if ZV_RAMP_WIDE
#include <immintrin.h>
#endif

#include "mvplug/StartupTables.h"
#include "mvplug/params/FreqParam.h"

namespace ZV {

using MvPlug::Modulation::Context;

#if ZV_RAMP_WIDE
namespace detail {

const bool wideRamp = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

alignas(32) constinit const std::array<float, 512> counts = [] {
    std::array<float, 512> t{};
    for (int j = 0; j < 512; ++j) t[std::size_t(j)] = float(j);
    return t;
}();

// One group of eight: the four-lane form's operations, lane by lane.
template <bool Clamp>
__attribute__((target("avx2"), always_inline)) inline __m256 squares8(__m256 c, __m256 b, __m256 s, __m256 gk,
                                                                     __m256 g) {
    const __m256 l = _mm256_add_ps(b, _mm256_mul_ps(c, s));
    const __m256 x = _mm256_mul_ps(_mm256_mul_ps(l, l), gk);
    return Clamp ? _mm256_min_ps(x, g) : x;
}

// m squares from the table's counts, four groups a turn (the loop's own
// steps are most of the work at eight lanes), then the odd groups and the
// last group laid over the one before.
template <bool Clamp>
__attribute__((target("avx2"), always_inline)) inline void squaresOf(float* amp, int m, __m256 bv, __m256 sv,
                                                                    __m256 kv, __m256 top) {
    const float* const c = counts.data();
    int j = 0;
    const int table = m < int(counts.size()) ? m : int(counts.size());
    for (; j + 32 <= table; j += 32) {
        _mm256_storeu_ps(amp + j, squares8<Clamp>(_mm256_load_ps(c + j), bv, sv, kv, top));
        _mm256_storeu_ps(amp + j + 8, squares8<Clamp>(_mm256_load_ps(c + j + 8), bv, sv, kv, top));
        _mm256_storeu_ps(amp + j + 16, squares8<Clamp>(_mm256_load_ps(c + j + 16), bv, sv, kv, top));
        _mm256_storeu_ps(amp + j + 24, squares8<Clamp>(_mm256_load_ps(c + j + 24), bv, sv, kv, top));
    }
    const __m256 first = _mm256_load_ps(c);
    for (; j + 8 <= m; j += 8)
        _mm256_storeu_ps(amp + j, squares8<Clamp>(_mm256_add_ps(_mm256_set1_ps(float(j)), first), bv, sv, kv, top));
    // The rest as the last eight again: a sample's value depends on j alone.
    if (j < m)
        _mm256_storeu_ps(amp + m - 8,
                         squares8<Clamp>(_mm256_add_ps(_mm256_set1_ps(float(m - 8)), first), bv, sv, kv, top));
}

__attribute__((target("avx2"))) int squaresRun8(float* amp, int m, float b, float s, float gk, float g, bool clamp) {
    const __m256 bv = _mm256_set1_ps(b), sv = _mm256_set1_ps(s), kv = _mm256_set1_ps(gk), top = _mm256_set1_ps(g);
    if (clamp)
        squaresOf<true>(amp, m, bv, sv, kv, top);
    else
        squaresOf<false>(amp, m, bv, sv, kv, top);
    return m;
}

__attribute__((target("avx2"))) void rampRun8(float* row, int n, float from, float d, const float* w) {
    const __m256 f = _mm256_set1_ps(from), s = _mm256_set1_ps(d);
    int j = 0;
    // Four groups a turn: the loop's own steps are much of the work.
    for (; j + 32 <= n; j += 32) {
        _mm256_storeu_ps(row + j, _mm256_add_ps(f, _mm256_mul_ps(s, _mm256_loadu_ps(w + j))));
        _mm256_storeu_ps(row + j + 8, _mm256_add_ps(f, _mm256_mul_ps(s, _mm256_loadu_ps(w + j + 8))));
        _mm256_storeu_ps(row + j + 16, _mm256_add_ps(f, _mm256_mul_ps(s, _mm256_loadu_ps(w + j + 16))));
        _mm256_storeu_ps(row + j + 24, _mm256_add_ps(f, _mm256_mul_ps(s, _mm256_loadu_ps(w + j + 24))));
    }
    for (; j + 8 <= n; j += 8) _mm256_storeu_ps(row + j, _mm256_add_ps(f, _mm256_mul_ps(s, _mm256_loadu_ps(w + j))));
    // The rest as the last eight again: a sample's value depends on j alone.
    if (j < n) _mm256_storeu_ps(row + n - 8, _mm256_add_ps(f, _mm256_mul_ps(s, _mm256_loadu_ps(w + n - 8))));
}

}  // namespace detail
#endif

// ---- AEG ----------------------------------------------------------------------------

void AmpEnvelope::setup(const Context& c, const AmpEnvelopeParams& p) {
    Params q;
    q.attack = p.attack;
    q.decay1 = p.decay1;
    q.level1 = p.level1;
    q.decay2 = p.decay2;
    q.sustain = p.sustain;
    q.release = p.release;
    prepare(c, q);
}

// ---- Envelopes ------------------------------------------------------------------------

float SegmentEnvelope::segmentStep(const Context& c, float t) {
    return float(c.rateRatio * double(MvPlug::Filters::FreqParam::perSampleStep(t)));
}

void SegmentEnvelope::setup(const Context& c, const EnvelopeParams& p) {
    oneShot = 0;
    startLevel = p.level0;
    deltas[0] = p.level1 - p.level0;
    deltas[1] = p.level2 - p.level1;
    deltas[2] = p.level3 - p.level2;
    steps[0] = segmentStep(c, p.time1);
    steps[1] = segmentStep(c, p.time2);
    steps[2] = segmentStep(c, p.time3);
    ampBase = p.amp;
    ampSum = 0;
}

void SegmentEnvelope::trigger() {
    level = startLevel;
    delta = deltas[0];
    stepSize = steps[0];
    phase = 0;
    count = 0;
    segmentStart = level;
    segment = 1;
    turned = 1;
    recompute();
}

void SegmentEnvelope::release() {
    if (oneShot) return;
    // Level3 is where the third segment leads: level0 plus all deltas.
    const float level3 = startLevel + deltas[0] + deltas[1] + deltas[2];
    delta = level3 - level;
    phase = 0;
    count = 0;
    segmentStart = level;
    segment = 3;
    stepSize = steps[2];
    turned = 1;
}

// ---- LFOs and sequencers --------------------------------------------------------------------

VoiceLfo::VoiceLfo() : table(MvPlug::Startup::lfoTable(0)) {}

void VoiceLfo::setup(const Context& c, const LfoParams& p) {
    rateMultiplier = 1.0f;
    prepare(c, lfoSettings(p));
    // The framework builds five shapes; noise has no fixed table and plays as the last one.
    const int shape = p.type < MvPlug::Startup::kLfoTableCount ? p.type : MvPlug::Startup::kLfoTableCount - 1;
    table = shapeTable(shape);
    ampBase = p.amp;
    ampSum = 0;
    fadeRunLevel = -1;
}

void VoiceSequencer::setup(const Context& c, const SequencerParams& p,
                           MvPlug::Modulation::StepParams& scratch) {
    scratch.rate = p.rate;
    scratch.fadein = p.fadeIn;
    scratch.pos = p.pos;
    scratch.mode = p.mode;
    scratch.smooth = p.smooth;
    scratch.stepsync = p.stepSync;
    // Within the reserved capacity: no allocation.
    scratch.values.assign(p.values.begin(), p.values.end());
    setShape(c, scratch);
    ampBase = p.amp;
    ampSum = 0;
    fadeRunLevel = -1;
}

}  // namespace ZV
