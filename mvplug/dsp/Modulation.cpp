/*
 * Supplies the modulation sources: LFOs, step sequences baked into a 256-entry table, and
 * envelopes. An LFO's phase is a 32-bit fraction of a cycle, so integer wrap-around is the cycle's
 * end and rates become increments per sample. The prepare methods turn parameters into per-sample
 * steps. Modulation gathered in the pending fields is then folded in by applyPendingIncrement and
 * applyPendingGains, which change those steps in place and so must run after prepare.
 */
#include "mvplug/dsp/Modulation.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "mvlib/Text.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/params/ParamText.h"
#include "mvplug/StartupTables.h"
#include "mvplug/params/TempoSync.h"

namespace MvPlug::Modulation {

const char16_t* const ShapeNames[6] = {u"Triangle", u"Sinus", u"Sawtooth", u"Square", u"Exponent", u"Noise"};
const char16_t* const ModeNames[2] = {u"Normal", u"Tempo"};

namespace {

// The natural logarithm of 201 and its reciprocal: the rate curve is 201^(v*v) - 1, from 0 Hz at 0
// to 200 Hz at 1.
constexpr float kLn201 = 5.303305f;
constexpr float kInvLn201 = 0.18856166f;
constexpr double kTwo32 = 4294967296.0;

// Double to 32 bits toward zero, wrapping modulo 2^32 (NaN gives 0).
std::uint32_t wrapU32(double v) {
    // Infinities also give 0. fmod keeps the sign of its input, hence the added 2^32 for
    // negatives: -1 becomes 4294967295. The reduction comes before the cast because converting an
    // out-of-range double is undefined.
    if (!std::isfinite(v)) return 0;
    const double w = std::fmod(std::trunc(v), kTwo32);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(w < 0 ? w + kTwo32 : w));
}

// Double to signed 32 bits toward zero, saturating.
std::int32_t toI32(double v) {
    return truncToInt(v);
}

}  // namespace

// ---- fast 2^x ----

float fast2(float x) {
    // Splits x into a whole part n, written straight into the float's exponent bits, and a rest f
    // put through a quadratic that is 1 at f = 0 and 2 at f = 1, so octaves join without a jump.
    // For x = 1.5, n is 1, f is 0.5, and 1.415 * 2 gives 2.83.
    constexpr float a = 0.33977f;
    const float b = 1.0f - a;
    if (!(x >= -126.0f)) x = -126.0f;  // keeps the exponent field valid (NaN too)
    if (x > 127.0f) x = 127.0f;
    int n = static_cast<int>(x);
    // The cast truncates toward zero, so negatives go one lower to keep f from being negative. x =
    // -1 gives n = -2 and f = 1, and 2 * 0.25 is still 0.5.
    if (x < 0) n -= 1;
    if (n < -126) n = -126;  // x = -126 exactly: f = 0 rather than an exponent below range
    const float f = x - static_cast<float>(n);
    const float p = (f * a + b) * f + 1.0f;
    const float scale = std::bit_cast<float>(static_cast<std::uint32_t>(n + 127) << 23);
    return p * scale;
}

// ---- random ----

float Random::next() {
    // Only the last round's value is returned; the earlier rounds just stir the state. The scale
    // maps the signed 32-bit range to about -0.9..0.9.
    std::int32_t r = 0;
    for (int round = 0; round < 32; ++round) {
        for (int s = 0; s < 8; ++s) {
            b ^= a;
            if (s == 7) r = static_cast<std::int32_t>(a);
            a += b;
        }
    }
    return static_cast<float>(r) * 4.1909515e-10f;
}

float random() {
    // Each thread draws from its own generator, so no lock is needed.
    thread_local Random generator;
    return generator.next();
}

// ---- LFO rate curve ----

float LFO::_Params::_RateTraits::toHz(float v) {
    return signOf(v) * (std::exp(v * v * kLn201) - 1.0f);
}

float LFO::_Params::_RateTraits::fromHz(float hz) {
    // Adding 1 makes 0 Hz map to 0 and keeps the logarithm from going negative. 0.5 Hz gives about
    // 0.277.
    return signOf(hz) * std::sqrt(std::log(std::fabs(hz) + 1.0f) * kInvLn201);
}

bool LFO::_Params::_RateTraits::fromText(std::u16string_view text, float& v) {
    float hz;
    if (!Filters::FreqParam::parseHz(text, hz)) return false;
    v = fromHz(hz);
    return true;
}

void LFO::_Params::_RateTraits::signedText(float v, std::u16string& out) {
    out = MvLib::format(u"%+.2f Hz", toHz(v));
}

bool LFO::_Params::_RateTraits::text(double v, std::u16string& out) {
    const float f = toHz(static_cast<float>(v));
    if (f < 100)
        out = MvLib::format(u"%.2f Hz", f);
    else if (f < 1000)
        out = MvLib::format(u"%.1f Hz", f);
    else
        out = MvLib::format(u"%.0f Hz", f);
    return true;
}

bool LFO::_Params::_RateTraits::parse(std::u16string_view text, float, float, double& out) {
    float v;
    if (!fromText(text, v)) return false;
    // The parameter's range is 0..1, so anything above 200 Hz ends at 1 and a negative rate at 0.
    out = clamp(v, 0.0f, 1.0f);
    return true;
}

// 0.5 Hz.
LFO::_Params::_Params() : rate(std::sqrt(std::log(1.5f) * kInvLn201)) {}

// ---- LFO ----

const float* LFO::shapeTable(int shape) {
    return Startup::lfoTable(shape);
}

float LFO::rateIncrement(double hz, const Context& context) {
    // 1 Hz at 44100 samples per second is about 97391 per sample.
    return static_cast<float>(hz * context.secondsPerSample * kTwo32);
}

std::uint32_t LFO::rateIncrementU32(double hz, const Context& context) {
    const double v = hz * context.secondsPerSample * kTwo32;
    // Written as a negated test so that NaN gives 0 too. Both limits keep the cast in range.
    if (!(v > 0)) return 0;
    if (v >= kTwo32) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(v);
}

std::int32_t LFO::normalIncrement(const Context& context, const _Params& params) const {
    const float hz = _Params::_RateTraits::toHz(params.rate);
    return toI32(double(hz * rateMultiplier) * context.secondsPerSample * kTwo32);
}

std::int32_t LFO::tempoIncrement(const Context& context, const _Params& params) const {
    const float factor = SyncDivision::ofValue(params.rate).factor;
    // Here the rate parameter selects a sync division instead of a frequency.
    const float hz = static_cast<float>(context.tempo * factor * rateMultiplier);
    return static_cast<std::int32_t>(wrapU32(double(hz) * context.secondsPerSample * kTwo32));
}

// Reads rateMultiplier, so that must be set first, as StepLFO::setShape does.
void LFO::prepare(const Context& context, const _Params& params) {
    increment = normalIncrement(context, params);
    if (params.fadein > 0) {
        const float t = Filters::FreqParam::toKHz(params.fadein);  // seconds on the time scale
        // The level gained per sample, for a fade that lasts t seconds: 1/88200 for two seconds at
        // a rateRatio of 1. A time of 0 takes the whole fade in one step rather than dividing by
        // zero.
        fadeStep = static_cast<float>((t == 0 ? 1.0 : 1.0 / (double(t) * 44100.0)) * context.rateRatio);
        fadeLevel = 0;
    } else {
        fadeStep = 0;
        fadeLevel = 1;
    }
    if (params.mode == Tempo) increment = tempoIncrement(context, params);
    pendingIncrement = 0;
}

// Sets the phase a voice starts from. A restart begins at params.pos alone, and another LFO's
// phase replaces pos entirely. Otherwise pos is an offset on the phase that belongs to the current
// song or sample position, so voices started at different moments line up.
void LFO::advance(const Context& context, const _Params& params, bool restart, const LFO* other) {
    phase = wrapU32(double(params.pos) * kTwo32);
    counter = 0;
    if (restart) return;
    if (other) {
        phase = other->phase;
        return;
    }
    if (params.mode == Tempo) {
        const double cycles =
            double(SyncDivision::ofValue(params.rate).factor) * 60.0 * context.songPosition * rateMultiplier;
        // Only the fraction of a cycle matters. floor makes it count upward for negative positions
        // too: 3.25 cycles give 0.25, and -0.25 give 0.75.
        phase += wrapU32((cycles - std::floor(cycles)) * kTwo32);
    } else {
        // The phase reached had the LFO run at its present rate since sample 0.
        phase += wrapU32(double(normalIncrement(context, params)) * context.samplePosition);
    }
}

void LFO::updateTempo(const Context& context, const _Params& params) {
    if (params.mode == Tempo) increment = tempoIncrement(context, params);
}

void LFO::applyPendingIncrement() {
    // Added as unsigned because signed overflow would be undefined. Clearing the pending value
    // keeps it from being applied twice.
    increment = static_cast<std::int32_t>(static_cast<std::uint32_t>(increment) +
                                          static_cast<std::uint32_t>(pendingIncrement));
    pendingIncrement = 0;
}

// ---- step sequences ----

int StepParams::tableOrder() const {
    switch (values.size()) {
        case 0:
            return 0;
        case 8:
            return 1;
        case 16:
            return 2;
        case 32:
            return 3;
        case 64:
            return 4;
        case 128:
            return 5;
        default:
            throw std::runtime_error("should not reach");
    }
}

void StepParams::resizeTable(int order) {
    if (order < 0 || order > 5) throw std::runtime_error("should not reach");
    if (order == 0) {
        values.clear();
        return;
    }
    const std::size_t m = std::size_t(4) << order;
    const std::size_t n = values.size();
    if (n == m) return;
    // There is nothing to repeat in an empty table, so it starts as zeros.
    if (n == 0) {
        values.assign(m, 0);
        return;
    }
    // Growing repeats each value m/n times; shrinking keeps every (n/m)-th.
    std::vector<signed char> out(m);
    // From 8 to 16 values, entry 5 takes old value 2; from 16 to 8, entry 3 takes old value 6. The
    // index stays below n.
    for (std::size_t i = 0; i < m; ++i) out[i] = values[i * n / m];
    values.swap(out);
}

void StepParams::fillStandardShape(int shape) {
    const std::size_t n = values.size();
    if (n == 0 || shape < 0 || shape > 5) return;
    // Noise is drawn afresh for each step, not read from a table. With random() within about 0.9,
    // the steps stay within -114..114.
    if (shape == 5) {
        for (auto& v : values) v = static_cast<signed char>(static_cast<int>(random() * 127.0f));
        return;
    }
    const float* table = LFO::shapeTable(shape);
    for (std::size_t k = 0; k < n; ++k)
        values[k] = static_cast<signed char>(static_cast<int>(table[(k * 256 / n) % 256] * 127.0f));
}

void StepLFO::setShape(const Context& context, const StepParams& params) {
    const std::size_t n = params.values.size();
    rateMultiplier = 1.0f;
    // The synced division then lasts one step rather than the whole sequence: 16 steps run the
    // cycle at 1/16 of the rate. This must precede prepare, which works the multiplier into the
    // increment.
    if (params.mode == Tempo && params.stepsync && n > 0) rateMultiplier = 1.0f / static_cast<float>(n);
    prepare(context, params);
    if (n == 0) {
        table.fill(0);
        return;
    }
    // Step k covers 256/n entries; with smooth, entry j of it glides towards step k + 1.
    for (std::size_t i = 0; i < 256; ++i) {
        const std::size_t k = i * n / 256;
        const signed char v = params.values[k];
        if (!params.smooth) {
            table[i] = v;
        } else {
            // How far the entry lies into its step. With 8 steps, entry 40 is in step 1 with t =
            // 0.25, so a move from 0 to 100 stands at 25. The last step glides to the first, which
            // keeps the loop smooth.
            const float t = static_cast<float>(i * n % 256) / 256.0f;
            const signed char next = params.values[(k + 1) % n];
            table[i] = static_cast<signed char>(static_cast<int>((1 - t) * v + t * next));
        }
    }
}

// ---- envelope ----

Envelope::Params Envelope::Params::modulated(const Params& base, const Params& m) {
    using Filters::FreqParam;
    Params p;
    // Times are shifted through FreqParam's scale, while the levels below are plain sums with no
    // limit applied here.
    p.attack = FreqParam::offset(base.attack, m.attack);
    p.decay1 = FreqParam::offset(base.decay1, m.decay1);
    p.decay2 = FreqParam::offset(base.decay2, m.decay2);
    p.release = FreqParam::offset(base.release, m.release);
    p.level1 = base.level1 + m.level1;
    p.sustain = base.sustain + m.sustain;
    return p;
}

double Envelope::step(float t) {
    return Filters::FreqParam::perSampleStep(t);
}

void Envelope::start() {
    stage = Attack;
    level = 0;
    position = 0;
}

void Envelope::fastRelease(const Context& context) {
    // On the time scale kHz reads as seconds, so 5 Hz stands for 5 ms. Computed once, on first
    // use.
    static const float fiveMs = Filters::FreqParam::fromHz(5.0);
    stage = FastRelease;
    releaseStep = step(fiveMs) * context.rateRatio;
}

void Envelope::prepare(const Context& context, const Params& p) {
    const double rr = context.rateRatio;
    attackStep = step(p.attack) * rr;
    level1 = p.level1;
    // At a level of 1 the distance to fall, and with it decay1Step, would be 0 and the decay would
    // make no progress.
    if (p.decay1 > 0 && level1 > 0.99) level1 = 0.99;
    decay1Step = step(p.decay1) * (1 - level1) * rr;
    endLevel = p.sustain;
    // The same for the second decay: with equal levels it gets 0.01 to cover, such as 0.5 to 0.49.
    // fabs keeps the target positive when level1 is 0.
    if (double(p.sustain) == level1 && p.decay2 > 0) endLevel = std::fabs(level1 - 0.01);
    // Scaled by the distance, so the stage takes its set time however far apart the levels are.
    decay2Step = step(p.decay2) * std::fabs(level1 - endLevel) * rr;
    // Settings below 0.08 release as 0.08 does; fastRelease sets its step without this floor.
    releaseStep = step(p.release > 0.08f ? p.release : 0.08f) * rr;
    gain = 1.0;
    flag = 0;
    pendingAttack = pendingDecay = 0;
}

void Envelope::applyPendingGains() {
    // Modulation is in octaves of speed, ten per unit: 0.1 doubles the step and halves the stage's
    // time, -0.1 does the reverse, and 0 gives exactly 1. The decay factor also drives the
    // release.
    const float attackFactor = fast2(10 * pendingAttack);
    const float decayFactor = fast2(10 * pendingDecay);
    attackStep *= attackFactor;
    decay1Step *= decayFactor;
    decay2Step *= decayFactor;
    releaseStep *= decayFactor;
    pendingAttack = pendingDecay = 0;
    gain += pendingLevel;
    pendingLevel = 0;
}

}  // namespace MvPlug::Modulation
