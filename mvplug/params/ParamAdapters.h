#pragma once
// Host adapters: typed parameters as host parameters, mapped linearly onto
// the host's 0..1. Neither adapter owns what it views; the owner keeps the
// value alive for as long as the host can reach the adapter.
#include <string>
#include <type_traits>

#include "mvplug/HostParameters.h"
#include "mvplug/params/NumberText.h"
#include "mvplug/params/Param.h"

namespace MvPlug {

// Any VParam, in its own range; its index is stored in the VParam when the
// VParam is also an AssignableAutomation.
class WrapVParamAsParameter : public AudioPlugin::Parameter {
  public:
    WrapVParamAsParameter(VParam* param, const std::u16string& name) : param_(param), name_(name) {}

    void setNormalized(double n) override;
    double normalized() override;
    double defaultValue() override { return param_->defaultValue(); }
    double maximum() override { return param_->maximum(); }
    double minimum() override { return param_->minimum(); }
    int steps() override { return param_->steps(); }
    double textToValue(const std::u16string& text) override;  // 0.0 when the text does not parse
    void setValue(double v) override { param_->setValue(v); }
    double value() override { return param_->value(); }
    const std::u16string& name() override { return name_; }
    std::u16string displayText() override;
    bool fromText(const std::u16string& text) override;
    void setIndex(int index) override;  // -2 keeps the index

    VParam* param() const { return param_; }

  private:
    VParam* param_;
    std::u16string name_;
};

// Keeps the characters below 128 that are not C white space: "Vol Ch 1" gives "VolCh1".
std::u16string makeShortName(const std::u16string& name);

// An assignable plain value of float (0..1, -1..1) or signed char (-127..127,
// -50..50) whose traits are the plain number forms.
template <typename A>
class WrapParamAsParameter : public AudioPlugin::Parameter {
    using T = typename A::ValueType;
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, signed char>);
    static_assert(std::is_same_v<typename A::TraitsType, ParamTraits<T, void>>);
    static constexpr double lo = A::minimum(), hi = A::maximum();

  public:
    WrapParamAsParameter(A* param, const std::u16string& name)
        : name_(name), shortName_(makeShortName(name)), param_(param) {}

    void setNormalized(double n) override { setValue(n * (hi - lo) + lo); }
    double normalized() override { return (param_->value - lo) * (1.0 / (hi - lo)); }
    double defaultValue() override { return 0.0; }
    double maximum() override { return hi; }
    double minimum() override { return lo; }
    int steps() override { return A::steps(); }
    double textToValue(const std::u16string& text) override {
        T v{};
        return parse(text, v) ? double(v) : 0.0;
    }
    // Not clamped: host values pass through (a signed char saturates at its
    // type's limits rather than wrapping).
    void setValue(double v) override {
        if constexpr (std::is_same_v<T, float>) {
            param_->value = static_cast<float>(v);
        } else {
            const int i = truncToInt(v);
            param_->value = static_cast<signed char>(i < -128 ? -128 : (i > 127 ? 127 : i));
        }
    }
    double value() override { return param_->value; }
    const std::u16string& name() override { return name_; }
    const std::u16string& shortName() override { return shortName_; }
    std::u16string displayText() override {
        std::u16string s;
        if constexpr (std::is_same_v<T, float>)
            ZV::formatNumber(param_->value, s);
        else
            ZV::formatNumber(static_cast<int>(param_->value), s);
        return s;
    }
    bool fromText(const std::u16string& text) override {
        T v{};
        if (!parse(text, v)) return false;
        param_->value = v;
        return true;
    }
    void setIndex(int) override {}

    A* param() const { return param_; }

  private:
    // Parses and clamps to the range.
    static bool parse(const std::u16string& text, T& out) {
        if constexpr (std::is_same_v<T, float>) {
            float f;
            if (!ZV::parseNumber(text, f)) return false;
            out = clamp(f, float(lo), float(hi));
        } else {
            int i;
            if (!ZV::parseNumber(text, i)) return false;
            out = static_cast<signed char>(clamp(i, int(lo), int(hi)));
        }
        return true;
    }

    std::u16string name_;
    std::u16string shortName_;
    A* param_;
};

}  // namespace MvPlug
