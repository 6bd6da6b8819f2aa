/*
 * Supplies what the parameter structs of a group cannot state inline: default positions taken from
 * nonlinear curves, the mapping of modulation amounts to 0..1, the search for a free slot,
 * comparison and copying of the range block, and the display names. A slot's amounts are stored in
 * the unit of its destination, so the normalised accessors ask the Modulation tables for that
 * destination's range. The name tables are indexed by the stored enumeration values.
 */
#include "zelvic/model/GroupParams.h"

#include <cmath>
#include <stdexcept>

#include "mvplug/params/FreqParam.h"
#include "mvplug/dsp/Modulation.h"
#include "zelvic/model/Modulation.h"

namespace ZV {

namespace {
// 0.5 Hz on the LFO rate curve. Every group starts three modulators there
// and a state builds thousands of groups: worked out once.
float defaultRate() {
    static const float rate = MvPlug::Modulation::LFO::_Params::_RateTraits::fromHz(0.5f);
    return rate;
}
// An envelope's times start at a second.
float defaultEnvelopeTime() {
    static const float time = normalizedTimeFromMs(1000);
    return time;
}
}  // namespace

float normalizedTimeFromMs(float ms) {
    // The time scale is the frequency curve read with milliseconds in place of hertz: 1000 ms sits
    // where 1000 Hz does.
    return MvPlug::Filters::FreqParam::fromHz(ms);
}

bool ModulationSlot::inUse() const {
    // A zero amount still counts as used when a via source with its own non-zero amount can
    // contribute.
    return enabled && source != 0 && destination != 0 && !(amount == 0 && (via == 0 || amountVia == 0));
}

float ModulationSlot::amountNormalized() const {
    const auto& r = Modulation::amountRange(destination);
    // For destination 19, with range -12700..12700, an amount of 6350 gives 19050 / 25400 = 0.75.
    return (amount - r.min) / (r.max - r.min);
}

void ModulationSlot::setAmountNormalized(float v) {
    // The range depends on the destination, so set the destination before calling this.
    const auto& r = Modulation::amountRange(destination);
    amount = r.min + (r.max - r.min) * v;
}

float ModulationSlot::amountViaNormalized() const {
    const auto& r = Modulation::amountRange(destination);
    return (amountVia - r.min) / (r.max - r.min);
}

void ModulationSlot::setAmountViaNormalized(float v) {
    const auto& r = Modulation::amountRange(destination);
    amountVia = r.min + (r.max - r.min) * v;
}

EnvelopeParams::EnvelopeParams() {
    time1 = time2 = time3 = defaultEnvelopeTime();
}

LfoParamsBase::LfoParamsBase() : rate(defaultRate()) {}
SequencerParamsBase::SequencerParamsBase() : rate(defaultRate()) {}

ModulationSlot& GroupSoundParams::allocModulationSlot(std::uint16_t source) {
    for (ModulationSlot& s : modulation) {
        if (s.inUse()) continue;
        // Destination, via and amounts keep their old values. Until the caller sets a destination
        // and a non-zero amount the slot does not count as used, and a second call would return it
        // again.
        s.source = source;
        s.enabled = true;
        return s;
    }
    throw std::runtime_error("All modulation slots used");
}

void GroupRangeParams::assign(const GroupRangeParams& o) {
    // The assignment operator is protected, so code outside the hierarchy copies through this
    // virtual method.
    if (this != &o) GroupRangeParams::operator=(o);
}

bool GroupRangeParams::operator==(const GroupRangeParams& o) const {
    // A field added to the class must be added here too, or groups that differ in it compare
    // equal.
    return name == o.name && coarse == o.coarse && fine == o.fine && tuning == o.tuning &&
           playMode == o.playMode && polyMode == o.polyMode && notePriority == o.notePriority &&
           chokeGroup == o.chokeGroup && output == o.output && interpolation == o.interpolation &&
           range == o.range && fade == o.fade;
}

// The order matches keyTrackingCents: index 5 is TuningFixed with 0 cents, index 8 TuningNormal
// with 100.
const std::array<const char16_t*, 11> tuningNames = {u"Inv * 4", u"Inv * 2", u"Inv", u"Inv 1/2",
                                                     u"Inv 1/4", u"Fixed",   u"1/4", u"1/2",
                                                     u"Normal",  u"* 2",     u"* 4"};
const std::array<const char16_t*, 4> playModeNames = {u"Normal", u"Toggle", u"Oneshot", u"Release"};
const std::array<const char16_t*, 3> polyModeNames = {u"Poly", u"Mono", u"Legato"};
const std::array<const char16_t*, 3> notePriorityNames = {u"Last", u"Lowest", u"Highest"};
const std::array<const char16_t*, 6> interpolationNames = {u"Default", u"Draft",  u"Hermite",
                                                           u"Sinc32",  u"Sinc64", u"Sinc128"};
const std::array<const char16_t*, 8> curveNames = {u"Default", u"Linear", u"Exp1", u"Exp2",
                                                   u"Exp3",    u"Log1",   u"Log2", u"Log3"};
const std::array<const char16_t*, 6> lfoTypeNames = {u"Triangle", u"Sinus",    u"Sawtooth",
                                                     u"Square",   u"Exponent", u"Noise"};
const std::array<const char16_t*, 2> lfoModeNames = {u"Normal", u"Tempo"};
const std::array<const char16_t*, 4> lfoSyncNames = {u"None", u"Key", u"Group", u"Voice"};
const std::array<const char16_t*, 9> filterTypeNames = {
    u"Off", u"LowPass", u"HighPass", u"BandPass", u"Notch", u"LowShelf", u"HighShelf", u"Peak", u"AllPass"};
const std::array<const char16_t*, 3> filterSlopeNames = {u"24dB", u"12dB", u"6dB"};

}  // namespace ZV
