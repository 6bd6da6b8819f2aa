/*
 * Connects the engine's calls on a send unit to an algorithm wrapper held by value inside it. The
 * shared template registers the common parameters and forwards prepare, process and release; a
 * concrete class adds typed views of its wrapper's own fields. Setting a parameter writes through
 * its view straight into the field that the algorithm reads, with no separate update step as
 * insert processors have. The views hold raw pointers into the unit, so a unit stays where it was
 * constructed.
 */
#pragma once
// The eight send-effect types. Each embeds one algorithm wrapper and exposes
// its settings as parameters by index; keys and order are file format.
// Indices 0 to 2 are common: "wet", "dry", "level".
#include "mvplug/fx/AlienWah.h"
#include "mvplug/fx/Chorus.h"
#include "mvplug/fx/Delay.h"
#include "mvplug/fx/Distortion.h"
#include "mvplug/fx/Equalizer.h"
#include "mvplug/fx/Phaser.h"
#include "mvplug/fx/Reverb.h"
#include "zelvic/fx/Effect.h"
#include "zelvic/fx/UnitParams.h"

namespace ZV::FX {

// W needs float fields wet and dry, prepare, release and processImpl, and must be copyable, since
// fx starts as a copy of initial.
template <class W>
class Effect::EffectImpl : public Effect {
  public:
    using Wrapper = W;
    // Three common parameters plus at most five of a type's own; the reverb, delay and equalizer
    // views fill all eight. add does not check this bound, so a sixth own parameter needs a larger
    // value here.
    static constexpr int maxParams = 8;

    using Effect::param;
    MvPlug::VParamBase& param(int i) override {
        // Tests against paramCount rather than maxParams, so a slot that add has not filled is
        // never dereferenced.
        if (i < 0 || i >= paramCount) throwInvalidParam(i);
        return *params_[i];
    }
    void prepare(const MvPlug::FX::AudioSetup& setup) override { fx.prepare(setup); }
    void releaseResources() override { fx.release(); }
    // The wrappers flush denormals themselves.
    void process(const float* const* in, float* const* out, int offset, int frames, int channels) override {
        fx.processImpl(in, out, offset, frames, channels);
    }

    // Constructed before the views below and in the derived classes, which take the addresses of
    // its fields.
    W fx;

  protected:
    // initial: the wrapper with the unit's starting values, where they differ
    // from the wrapper's own defaults.
    EffectImpl(EffectType t, const W& initial = W()) : Effect(t), fx(initial) {
        // This body runs before the derived constructor's, which is what fixes these three at
        // indices 0 to 2 and starts a type's own at 3.
        add(wet_.param());
        add(dry_.param());
        add(level_.param());
    }
    void add(MvPlug::VParamBase& p) { params_[paramCount++] = &p; }

  private:
    FieldParam<Kind::Percent> wet_{&fx.wet, u"wet", u"Wet mix"};
    FieldParam<Kind::Percent> dry_{&fx.dry, u"dry", u"Dry mix"};
    // Views the unit's own float, not a wrapper field: the algorithm never sees the volume, which
    // the engine applies to its output.
    FieldParam<Kind::Number> level_{&level, u"level", u"Effect volume"};
    MvPlug::VParamBase* params_[maxParams] = {};
};

class Effect::Reverb : public EffectImpl<MvPlug::FX::Reverb> {
  public:
    Reverb();

  private:
    FieldParam<Kind::Number> roomSize_{&fx.roomSize, u"roomsize", u"Reverb room size"};
    FieldParam<Kind::Number> damp_{&fx.damp, u"damp", u"Dampening"};
    FieldParam<Kind::BipolarNumber> width_{&fx.width, u"width", u"Stereo width of reflections"};
    FieldParam<Kind::Frequency> lowCut_{&fx.lowCut, u"Low cut", u"Low frequency cut"};
    FieldParam<Kind::Frequency> highCut_{&fx.highCut, u"High cut", u"High frequency cut"};
};

class Effect::Delay : public EffectImpl<MvPlug::FX::Delay> {
  public:
    Delay();

  private:
    using Sync = MvPlug::FX::Delay::Sync;
    using Mode = MvPlug::FX::Delay::Mode;
    FieldParam<Kind::BipolarPercent> spread_{&fx.spread, u"spread"};
    FieldParam<Kind::Number> feedback_{&fx.feedback, u"feedback"};
    FieldParam<Kind::DelaySync, Sync> sync_{&fx.sync, u"sync"};
    // Setting stores just the number; sync matters when text is made or parsed. Switching sync
    // therefore changes how the same value reads without changing the value.
    UnitParam<DelayTimeValue> time_{&fx.time, u"delay"};
    FieldParam<Kind::DelayMode, Mode> mode_{&fx.mode, u"mode"};
};

class Effect::Phaser : public EffectImpl<MvPlug::FX::Phaser> {
  public:
    Phaser();

  private:
    FieldParam<Kind::Percent> spread_{&fx.spread, u"spread"};
    FieldParam<Kind::Percent> feedback_{&fx.feedback, u"feedback"};
    // The curve is steep: 0.5 means 201^0.25 - 1, about 2.77 Hz, while 1 means 200 Hz.
    FieldParam<Kind::LfoRate> rate_{&fx.rate, u"rate"};
};

class Effect::Chorus : public EffectImpl<MvPlug::FX::Chorus> {
  public:
    Chorus();

  private:
    FieldParam<Kind::Number> delay_{&fx.delay, u"delay"};
    // The key and the field differ: "width" sets the wrapper's depth.
    FieldParam<Kind::Percent> width_{&fx.depth, u"width"};
    FieldParam<Kind::ModRate> rate_{&fx.rate, u"rate"};
};

class Effect::Flanger : public EffectImpl<MvPlug::FX::Flanger> {
  public:
    Flanger();

  private:
    FieldParam<Kind::Number> delay_{&fx.delay, u"delay"};
    FieldParam<Kind::Percent> width_{&fx.depth, u"width"};
    FieldParam<Kind::Number> feedback_{&fx.feedback, u"feedback"};
    FieldParam<Kind::ModRate> rate_{&fx.rate, u"rate"};
};

class Effect::Distortion : public EffectImpl<MvPlug::FX::Distortion> {
  public:
    Distortion();

  private:
    FieldParam<Kind::Number> feedback_{&fx.feedback, u"feedback"};
    // The key "threshold" sets the wrapper's drive, as it does in the insert distortion.
    FieldParam<Kind::Number> threshold_{&fx.drive, u"threshold"};
};

class Effect::AlienWah : public EffectImpl<MvPlug::FX::AlienWah> {
  public:
    AlienWah();

  private:
    FieldParam<Kind::Number> phase_{&fx.phase, u"phase"};
    FieldParam<Kind::Milliseconds> delay_{&fx.delay, u"delay"};
    FieldParam<Kind::Percent> feedback_{&fx.feedback, u"feedback"};
    FieldParam<Kind::LfoRate> rate_{&fx.rate, u"rate"};
};

class Effect::Equalizer : public EffectImpl<MvPlug::FX::Equalizer> {
  public:
    Equalizer();

  private:
    FieldParam<Kind::Frequency> highCut_{&fx.highFreq, u"High cut", u"High frequency cutoff"};
    FieldParam<Kind::Gain> highGain_{&fx.highGain, u"High gain"};
    FieldParam<Kind::Gain> midGain_{&fx.midGain, u"Mid gain"};
    FieldParam<Kind::Frequency> lowCut_{&fx.lowFreq, u"Low cut", u"Low frequency cutoff"};
    FieldParam<Kind::Gain> lowGain_{&fx.lowGain, u"Low gain"};
};

}  // namespace ZV::FX
