#pragma once
// The ten insert types. Nine embed an algorithm wrapper as a template of
// settings and give each voice a processor with its own copy of it; the
// Bassline carries the resonant filter core. Keys and order are file format.
#include <type_traits>

#include "mvplug/fx/AlienWah.h"
#include "mvplug/fx/BasslineFilter.h"
#include "mvplug/fx/Bitcrusher.h"
#include "mvplug/fx/Chorus.h"
#include "mvplug/fx/Compressor.h"
#include "mvplug/fx/Distortion.h"
#include "mvplug/fx/Phaser.h"
#include "mvplug/fx/Saturation.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/fx/UnitParams.h"

namespace ZV::FX {

// The settings that a processor takes over from its unit: every parameter
// field, but no running state, gains or buffers.
namespace InsertSettings {
inline void copy(MvPlug::FX::Bitcrusher& to, const MvPlug::FX::Bitcrusher& from) {
    to.bits = from.bits;
    to.rate = from.rate;
}
inline void copy(MvPlug::FX::Compressor& to, const MvPlug::FX::Compressor& from) {
    to.threshold = from.threshold;
    to.ratio = from.ratio;
}
inline void copy(MvPlug::FX::Phaser& to, const MvPlug::FX::Phaser& from) {
    to.rate = from.rate;
    to.feedback = from.feedback;
    to.spread = from.spread;
}
inline void copy(MvPlug::FX::Chorus& to, const MvPlug::FX::Chorus& from) {
    to.rate = from.rate;
    to.depth = from.depth;
    to.delay = from.delay;
}
inline void copy(MvPlug::FX::Flanger& to, const MvPlug::FX::Flanger& from) {
    to.rate = from.rate;
    to.depth = from.depth;
    to.delay = from.delay;
    to.feedback = from.feedback;
}
inline void copy(MvPlug::FX::Distortion& to, const MvPlug::FX::Distortion& from) {
    to.drive = from.drive;
    to.feedback = from.feedback;
}
inline void copy(MvPlug::FX::Saturation& to, const MvPlug::FX::Saturation& from) {
    to.threshold = from.threshold;
    to.gain = from.gain;
}
inline void copy(MvPlug::FX::Gloubi& to, const MvPlug::FX::Gloubi& from) {
    to.gain = from.gain;
}
inline void copy(MvPlug::FX::AlienWah& to, const MvPlug::FX::AlienWah& from) {
    to.rate = from.rate;
    to.feedback = from.feedback;
    to.delay = from.delay;
    to.phase = from.phase;
}
}  // namespace InsertSettings

// The modulation effects add to the unchanged voice (dry 1) and make a mono
// voice stereo.
template <class W>
inline constexpr bool insertIsStereo =
    std::is_same_v<W, MvPlug::FX::Phaser> || std::is_same_v<W, MvPlug::FX::Chorus> ||
    std::is_same_v<W, MvPlug::FX::Flanger>;

template <class W>
class Insert::InsertImpl : public Insert {
  public:
    using Wrapper = W;
    class Proc;

    using Insert::param;
    MvPlug::VParamBase& param(int i) override {
        if (i < 0 || i >= paramCount) throwInvalidParam(i);
        return *params_[i];
    }
    bool isStereo() const override { return insertIsStereo<W>; }
    Processor* createProcessor(const MvPlug::FX::AudioSetup& setup) override;

    W fx;  // never prepared: a template of settings

  protected:
    // initial: the wrapper with the unit's starting values.
    InsertImpl(InsertType t, const W& initial = W()) : Insert(t), fx(initial) {
        fx.wet = 1.0f;
        fx.dry = insertIsStereo<W> ? 1.0f : 0.0f;
    }
    void add(MvPlug::VParamBase& p) { params_[paramCount++] = &p; }

  private:
    MvPlug::VParamBase* params_[2] = {};
};

template <class W>
class Insert::InsertImpl<W>::Proc : public Processor {
  public:
    // A fresh wrapper with the unit's gains and settings, prepared for the setup.
    Proc(const InsertImpl& unit, const MvPlug::FX::AudioSetup& setup) : Processor(unit, unit.isStereo()) {
        fx.wet = unit.fx.wet;
        fx.dry = unit.fx.dry;
        InsertSettings::copy(fx, unit.fx);
        fx.prepare(setup);
    }
    ~Proc() override { fx.release(); }

    void process(float* const* buffers, int offset, int frames, int channels, const float* row1,
                 const float* row2) override {
        fx.process(buffers, buffers, offset, frames, channels, row1, row2);
    }
    void update(const Insert& unit) override {
        const auto* same = dynamic_cast<const InsertImpl*>(&unit);
        checkType(unit, same != nullptr);
        InsertSettings::copy(fx, same->fx);
    }

    W fx;
};

template <class W>
Insert::Processor* Insert::InsertImpl<W>::createProcessor(const MvPlug::FX::AudioSetup& setup) {
    return new Proc(*this, setup);
}

class Insert::Bitcrusher : public InsertImpl<MvPlug::FX::Bitcrusher> {
  public:
    Bitcrusher();

  private:
    FieldParam<Kind::WholeNumber, std::int32_t> bits_{&fx.bits, u"bits"};
    FieldParam<Kind::Number> rate_{&fx.rate, u"rate"};
};

class Insert::Compressor : public InsertImpl<MvPlug::FX::Compressor> {
  public:
    Compressor();

  private:
    FieldParam<Kind::Percent> threshold_{&fx.threshold, u"threshold"};
    FieldParam<Kind::Percent> slope_{&fx.ratio, u"slope"};
};

class Insert::Phaser : public InsertImpl<MvPlug::FX::Phaser> {
  public:
    Phaser();

  private:
    FieldParam<Kind::LfoRate> rate_{&fx.rate, u"rate"};
    FieldParam<Kind::Percent> feedback_{&fx.feedback, u"feedback"};
};

class Insert::Chorus : public InsertImpl<MvPlug::FX::Chorus> {
  public:
    Chorus();

  private:
    FieldParam<Kind::ModRate> rate_{&fx.rate, u"rate"};
    FieldParam<Kind::Percent> width_{&fx.depth, u"width"};
};

class Insert::Flanger : public InsertImpl<MvPlug::FX::Flanger> {
  public:
    Flanger();

  private:
    FieldParam<Kind::ModRate> rate_{&fx.rate, u"rate"};
    FieldParam<Kind::Number> feedback_{&fx.feedback, u"feedback"};
};

class Insert::Distortion : public InsertImpl<MvPlug::FX::Distortion> {
  public:
    Distortion();

  private:
    FieldParam<Kind::Number> threshold_{&fx.drive, u"threshold"};
    FieldParam<Kind::Number> feedback_{&fx.feedback, u"feedback"};
};

class Insert::Saturation : public InsertImpl<MvPlug::FX::Saturation> {
  public:
    Saturation();

  private:
    FieldParam<Kind::Number> threshold_{&fx.threshold, u"threshold"};
    FieldParam<Kind::Gain> gain_{&fx.gain, u"gain"};
};

class Insert::Gloubi : public InsertImpl<MvPlug::FX::Gloubi> {
  public:
    Gloubi();

  private:
    FieldParam<Kind::Gain> gain_{&fx.gain, u"gain"};
};

class Insert::AlienWah : public InsertImpl<MvPlug::FX::AlienWah> {
  public:
    AlienWah();

  private:
    FieldParam<Kind::LfoRate> rate_{&fx.rate, u"rate"};
    FieldParam<Kind::Percent> feedback_{&fx.feedback, u"feedback"};
};

// A resonant low-pass per voice: "freq" is a frequency value (v^2 * 20000
// Hz), "res" the resonance. Its two settings are smoothed on their way to
// the sound, the only unit's that are.
class Insert::Bassline : public Insert {
  public:
    using Smoother = MvPlug::FX::BasslineFilter::Smoother;
    class Proc;

    Bassline();

    using Insert::param;
    MvPlug::VParamBase& param(int i) override;
    Processor* createProcessor(const MvPlug::FX::AudioSetup& setup) override;
    // Index 0: sign(a) * a^2 * 20000 / 22050, the cutoff's fraction of 22050 Hz.
    float scaleValue(int param, float amount) const override;

    float freq = 1.0f;
    float res = 0.0f;

  private:
    FieldParam<Kind::Frequency> freq_{&freq, u"freq"};
    FieldParam<Kind::Number> res_{&res, u"res"};
};

class Insert::Bassline::Proc : public Processor {
  public:
    // Smoothers start at 0, targets from the unit: run before a reset, the
    // filter glides up from 0.
    explicit Proc(const Bassline& unit);

    void process(float* const* buffers, int offset, int frames, int channels, const float* row1,
                 const float* row2) override;
    void update(const Insert& unit) override;
    // Silence in the filter, smoothers at their targets: no glide into a new note.
    void reset() override { filter.reset(); }

    MvPlug::FX::BasslineFilter filter;
};

}  // namespace ZV::FX
