/*
 * Builds the send effects by type number, copies them, and gives each type its starting values and
 * parameter list. create picks the class; its constructor hands the type and any special defaults
 * to EffectImpl and then adds its parameters. clone goes through create and assign, so a new type
 * needs a case in create before it can be copied this way.
 */
#include "zelvic/fx/Effect.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "mvlib/RefCounted.h"
#include "zelvic/fx/SendUnits.h"

namespace ZV::FX {

// Does not return; index 7 gives the message "Invalid param 7".
void throwInvalidParam(int index) {
    throw std::invalid_argument("Invalid param " + std::to_string(index));
}

// The caller owns the one reference of the new unit. A number without a case yields nullptr, which
// callers have to check.
Effect* Effect::create(int type) {
    switch (static_cast<EffectType>(type)) {
        case EffectType::Reverb:
            return new Reverb;
        case EffectType::Delay:
            return new Delay;
        case EffectType::Phaser:
            return new Phaser;
        case EffectType::Chorus:
            return new Chorus;
        case EffectType::Flanger:
            return new Flanger;
        case EffectType::Distortion:
            return new Distortion;
        case EffectType::AlienWah:
            return new AlienWah;
        case EffectType::Equalizer:
            return new Equalizer;
        default:
            return nullptr;
    }
}

Effect* Effect::clone() const {
    // The handle owns the new unit while assign runs, so an exception there frees it. At the end
    // addRef raises the count to 2 and the handle's exit brings it back to 1.
    auto copy = MvLib::SharedRef<Effect>::adopt(create(type));
    if (!copy) return nullptr;
    copy->assign(*this);
    Effect* result = copy.get();
    result->addRef();  // the caller's reference; the handle drops its own
    return result;
}

void Effect::assign(const Effect& other) {
    // The base copies its own part first; the three members below are the ones Effect adds.
    Unit::assign(other);
    output = other.output;
    mute = other.mute;
    bypass = other.bypass;
}

namespace {

// The frequency value of hz: sqrt(f / 20000) with f limited to 0..20000.
// The limits are exact here; the summed-absolute clamp would round off
// the last bits of the square root.
float frequencyValue(float hz) {
    // 5000 Hz gives sqrt(0.25) = 0.5 and 880 Hz about 0.21. Below 0 the result is 0, above 20000
    // it is 1.
    return std::sqrt(std::clamp(hz, 0.0f, 20000.0f) / 20000.0f);
}

// Defaults come from free functions because they are arguments to the base constructor, which runs
// before any member of the unit exists.
MvPlug::FX::Reverb reverbDefaults() {
    MvPlug::FX::Reverb r;
    r.width = 1.0f;
    return r;
}

MvPlug::FX::Phaser phaserDefaults() {
    MvPlug::FX::Phaser p;
    p.rate = halfHertzLfoRate();
    return p;
}

MvPlug::FX::AlienWah alienWahDefaults() {
    MvPlug::FX::AlienWah a;
    a.rate = halfHertzLfoRate();
    return a;
}

MvPlug::FX::Equalizer equalizerDefaults() {
    MvPlug::FX::Equalizer e;
    e.lowFreq = frequencyValue(880.0f);
    e.highFreq = frequencyValue(5000.0f);
    return e;
}

}  // namespace

Effect::Reverb::Reverb() : EffectImpl(EffectType::Reverb, reverbDefaults()) {
    // Parameters are addressed by index through param(i), so treat the order of the add calls,
    // here and in the constructors below, as fixed.
    add(roomSize_.param());
    add(damp_.param());
    add(width_.param());
    add(lowCut_.param());
    add(highCut_.param());
}

// No defaults are passed, so the settings start as EffectImpl makes them; Chorus, Flanger and
// Distortion do the same.
Effect::Delay::Delay() : EffectImpl(EffectType::Delay) {
    add(spread_.param());
    add(feedback_.param());
    add(sync_.param());
    add(time_.param());
    add(mode_.param());
}

Effect::Phaser::Phaser() : EffectImpl(EffectType::Phaser, phaserDefaults()) {
    add(spread_.param());
    add(feedback_.param());
    add(rate_.param());
}

Effect::Chorus::Chorus() : EffectImpl(EffectType::Chorus) {
    add(delay_.param());
    add(width_.param());
    add(rate_.param());
}

Effect::Flanger::Flanger() : EffectImpl(EffectType::Flanger) {
    add(delay_.param());
    add(width_.param());
    add(feedback_.param());
    add(rate_.param());
}

Effect::Distortion::Distortion() : EffectImpl(EffectType::Distortion) {
    add(feedback_.param());
    add(threshold_.param());
}

Effect::AlienWah::AlienWah() : EffectImpl(EffectType::AlienWah, alienWahDefaults()) {
    add(phase_.param());
    add(delay_.param());
    add(feedback_.param());
    add(rate_.param());
}

Effect::Equalizer::Equalizer() : EffectImpl(EffectType::Equalizer, equalizerDefaults()) {
    // The high band is added before the mid and low ones, so do not assume rising frequency.
    add(highCut_.param());
    add(highGain_.param());
    add(midGain_.param());
    add(lowCut_.param());
    add(lowGain_.param());
}

}  // namespace ZV::FX
