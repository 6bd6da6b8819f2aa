#include "zelvic/engine/Modulators.h"

#include <bit>
#include <cmath>

#include "mvplug/FreqParam.h"
#include "mvplug/StartupTables.h"

namespace ZV {

using MvPlug::Modulation::Context;

float fastExp2(float x) {
    int n = int(x);
    if (x < 0) n -= 1;
    const float f = x - float(n);
    const float p = (0.33977f * f + 0.66023f) * f + 1.0f;
    return p * std::bit_cast<float>(std::uint32_t(n + 127) << 23);
}

namespace {

// f(m) = 2^(10 m); the common unmodulated case skips the power.
inline double timeFactor(float m) {
    return m == 0 ? 1.0 : double(fastExp2(10.0f * m));
}

}  // namespace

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

void AmpEnvelope::step() {
    switch (stage) {
        case AttackStage:
            level += timeFactor(pendingAttack) * attackStep;
            if (level >= 1.0) {
                level = 1.0;
                stage = Decay1;
            }
            break;
        case Decay1:
            level -= timeFactor(pendingDecay) * decay1Step;
            if (level <= level1) {
                level = level1;
                stage = Decay2;
            }
            break;
        case Decay2: {
            const double d = timeFactor(pendingDecay) * decay2Step;
            bool done;
            if (endLevel <= level1) {
                level -= d;
                done = level <= endLevel;
            } else {
                level += d;
                done = level >= endLevel;
            }
            if (done) {
                level = endLevel;
                stage = Sustain;
                if (flag || endLevel == 0) stage = Release;
            }
            break;
        }
        case Release:
            level -= timeFactor(pendingDecay) * releaseStep;
            if (level <= 0) {
                level = 0;
                stage = Free;
            }
            break;
        default:
            break;
    }
    output = clamp01(float((gain + pendingLevel) * level * level));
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
    segment = 1;
    recompute();
}

void SegmentEnvelope::release() {
    if (oneShot) return;
    // Level3 is where the third segment leads: level0 plus all deltas.
    const float level3 = startLevel + deltas[0] + deltas[1] + deltas[2];
    delta = level3 - level;
    phase = 0;
    segment = 3;
    stepSize = steps[2];
}

void SegmentEnvelope::step() {
    recompute();
    phase += stepSize;
    level = clamp01(level + delta * stepSize);
    if (phase >= 1.0f) {
        if (segment >= 2 && (!oneShot || segment == 3)) {
            stepSize = 0;
        } else {
            delta = deltas[segment];
            stepSize = steps[segment];
            phase = 0;
            ++segment;
        }
    }
}

// ---- LFOs and sequencers --------------------------------------------------------------------

MvPlug::Modulation::LFO::_Params lfoSettings(const LfoParamsBase& p) {
    MvPlug::Modulation::LFO::_Params q;
    q.rate = p.rate;
    q.fadein = p.fadeIn;
    q.pos = p.pos;
    q.mode = p.mode;
    return q;
}

MvPlug::Modulation::LFO::_Params lfoSettings(const SequencerParamsBase& p) {
    MvPlug::Modulation::LFO::_Params q;
    q.rate = p.rate;
    q.fadein = p.fadeIn;
    q.pos = p.pos;
    q.mode = p.mode;
    return q;
}

namespace {

template <typename L>
inline void stepPhase(L& l) {
    const std::int32_t inc = std::int32_t(l.rateSum) + l.increment;
    if (inc > 0) l.phase += std::uint32_t(inc);
    if (l.fadeStep > 0) {
        l.fadeLevel += l.fadeStep;
        if (l.fadeLevel >= 1.0f) {
            l.fadeLevel = 1.0f;
            l.fadeStep = 0;
        }
    }
}

// Rate sums larger than 32 bits would overflow the conversion; they are
// clamped, which only matters for absurd modulation amounts.
inline std::int32_t rateOf(float s) {
    if (!(s > -2147483520.0f)) return -2147483647;
    if (s > 2147483520.0f) return 2147483647;
    return std::int32_t(s);
}

}  // namespace

VoiceLfo::VoiceLfo() : table(MvPlug::Startup::lfoTable(0)) {}

float VoiceLfo::valueAt() const {
    const std::uint32_t i = phase >> 24;
    const float t = float(phase & 0xFFFFFF) * (1.0f / 16777216.0f);
    return (1.0f - t) * table[i] + t * table[(i + 1) & 255];
}

void VoiceLfo::recompute() {
    output = valueAt() * clamp01(ampBase + ampSum) * fadeLevel * fadeLevel;
}

void VoiceLfo::step() {
    const float v = valueAt();
    output = v * clamp01(ampBase + ampSum) * fadeLevel * fadeLevel;
    rateSum = float(rateOf(rateSum));
    stepPhase(*this);
}

void VoiceLfo::setup(const Context& c, const LfoParams& p) {
    rateMultiplier = 1.0f;
    prepare(c, lfoSettings(p));
    // The framework builds five shapes; noise has no fixed table and plays as the last one.
    const int shape = p.type < MvPlug::Startup::kLfoTableCount ? p.type : MvPlug::Startup::kLfoTableCount - 1;
    table = shapeTable(shape);
    ampBase = p.amp;
    ampSum = 0;
}

void VoiceLfo::restart(const Context& c, const LfoParamsBase& p, std::uint8_t sync, const LFO* partner) {
    const auto q = lfoSettings(p);
    // Key, and Group/Voice without a partner, start at the start phase.
    const bool key = sync == 1 || ((sync == 2 || sync == 3) && !partner);
    advance(c, q, key, sync >= 2 ? partner : nullptr);
    recompute();
}

void VoiceLfo::freeze() {
    increment = std::int32_t(std::uint32_t(increment) + std::uint32_t(rateOf(rateSum)));
    rateSum = 0;
    ampBase += ampSum;
    ampSum = 0;
    recompute();
}

float VoiceSequencer::valueAt() const {
    const std::uint32_t i = phase >> 24;
    const float t = float(phase & 0xFFFFFF) * (1.0f / 16777216.0f);
    constexpr float k = 1.0f / 127.0f;
    return (1.0f - t) * (float(table[i]) * k) + t * (float(table[(i + 1) & 255]) * k);
}

void VoiceSequencer::recompute() {
    output = valueAt() * clamp01(ampBase + ampSum) * fadeLevel * fadeLevel;
}

void VoiceSequencer::step() {
    const float v = valueAt();
    output = v * clamp01(ampBase + ampSum) * fadeLevel * fadeLevel;
    rateSum = float(rateOf(rateSum));
    stepPhase(*this);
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
}

void VoiceSequencer::restart(const Context& c, const SequencerParams& p, std::uint8_t sync,
                             const LFO* partner) {
    const auto q = lfoSettings(p);
    const bool key = sync == 1 || ((sync == 2 || sync == 3) && !partner);
    advance(c, q, key, sync >= 2 ? partner : nullptr);
    recompute();
}

void VoiceSequencer::freeze() {
    increment = std::int32_t(std::uint32_t(increment) + std::uint32_t(rateOf(rateSum)));
    rateSum = 0;
    ampBase += ampSum;
    ampSum = 0;
    recompute();
}

}  // namespace ZV
