#pragma once
// The value kinds of effect-unit parameters, and the glue that lets a typed
// parameter view a setting that lives inside an algorithm wrapper: the
// wrapper keeps plain floats and ints, the kind gives range, steps and text.
#include <cstdint>
#include <ratio>
#include <string>
#include <string_view>

#include "mvplug/params/FreqParam.h"
#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/Param.h"
#include "mvplug/params/ParamText.h"
#include "mvplug/fx/Delay.h"

namespace ZV::FX {

namespace Kind {
using Percent = MvPlug::Param<float, 0, 1, MvPlug::PercentTraits>;
using BipolarPercent = MvPlug::Param<float, -1, 1, MvPlug::PercentTraits>;
using Number = MvPlug::Param<float, 0, 1, MvPlug::ParamTraits<float, void>>;
using BipolarNumber = MvPlug::Param<float, -1, 1, MvPlug::ParamTraits<float, void>>;
using WholeNumber = MvPlug::Param<int, 1, 32, MvPlug::ParamTraits<int, void>>;
using Milliseconds = MvPlug::Param<float, 0, 50, MvPlug::MsTraits>;
using Gain = MvPlug::Decibel;
using Frequency = MvPlug::Filters::FreqParam;
// 0.1 Hz to 10 Hz along 10^v.
using ModRate = MvPlug::Param<float, 0, 1, MvPlug::RateTraits<float, std::ratio<1, 10>, std::ratio<10, 1>>>;
// 0 Hz to 200 Hz along e^(v^2 ln 201) - 1.
using LfoRate = MvPlug::Param<float, 0, 1, MvPlug::Modulation::LFO::_Params::_RateTraits>;
using DelaySync = MvPlug::EnumParam<MvPlug::FX::Delay::Sync, MvPlug::FX::Delay::SyncNames>;
using DelayMode = MvPlug::EnumParam<MvPlug::FX::Delay::Mode, MvPlug::FX::Delay::ModeNames>;
}  // namespace Kind

// The LFO-rate value of 0.5 Hz, where the phaser's and AlienWah's rates start.
inline float halfHertzLfoRate() {
    return MvPlug::Modulation::LFO::_Params::_RateTraits::fromHz(0.5f);
}

// A value of kind P whose number is kept in a field of type Field elsewhere
// (a wrapper setting or a unit's own float). Setting and reading go through
// P, so the field stores exactly what a P would.
template <MvPlug::PlainParam P, typename Field = float>
class FieldValue {
  public:
    explicit FieldValue(Field* field) : field_(field) {}

    static double minimum() { return P::minimum(); }
    static double maximum() { return P::maximum(); }
    static int steps() { return P::steps(); }
    double plain() const { return load().plain(); }
    void setPlain(double v) {
        P p = load();
        p.setPlain(v);
        *field_ = static_cast<Field>(p.value);
    }
    bool text(double v, std::u16string& out) const { return load().text(v, out); }
    bool parse(std::u16string_view t, double& out) const { return load().parse(t, out); }
    Field* field() const { return field_; }

  private:
    P load() const {
        P p;
        p.value = static_cast<decltype(p.value)>(*field_);
        return p;
    }
    Field* field_;
};

// The delay time: read as a free time or a tempo division by the sync
// setting of the same wrapper at the moment of each conversion.
class DelayTimeValue {
  public:
    explicit DelayTimeValue(MvPlug::FX::Delay::_Delay* time) : time_(time) {}

    static double minimum() { return 0.0; }
    static double maximum() { return 1.0; }
    static int steps() { return 100; }
    double plain() const { return time_->value; }
    void setPlain(double v) { time_->value = static_cast<float>(v); }
    bool text(double v, std::u16string& out) const {
        MvPlug::DelayTimeText::toString(v, *time_->sync, out);
        return true;
    }
    bool parse(std::u16string_view t, double& out) const {
        float v;
        if (!MvPlug::DelayTimeText::fromText(t, *time_->sync, v)) return false;
        out = v;
        return true;
    }

  private:
    MvPlug::FX::Delay::_Delay* time_;
};

// One parameter object of a unit: the typed view and the assignable
// parameter over it. Pinned in place, since the parameter points at the view.
template <MvPlug::PlainParam V>
class UnitParam {
  public:
    // target: what V views (the field, or the delay time).
    template <typename T>
    UnitParam(T* target, const char16_t* key, const char16_t* name = nullptr)
        : value_(target), param_(&value_, key, name) {}
    UnitParam(const UnitParam&) = delete;
    UnitParam& operator=(const UnitParam&) = delete;

    MvPlug::AssignableParamWrapper<V>& param() { return param_; }

  private:
    V value_;
    MvPlug::AssignableParamWrapper<V> param_;
};

template <MvPlug::PlainParam P, typename Field = float>
using FieldParam = UnitParam<FieldValue<P, Field>>;

}  // namespace ZV::FX
