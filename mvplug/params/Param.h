#pragma once
// Typed parameters. A plain value (Param, EnumParam, Decibel, FreqParam, ...)
// is one float, int or signed char inside its owner's record, with its range,
// step count and text form given by its type. A VParam is a counted,
// polymorphic view of one plain value, in the value's own units; the host
// adapters (ParamAdapters.h) map it linearly onto the host's 0..1.
//
// A plain value type P offers:
//   static minimum(), maximum() -> double; static steps() -> int
//   plain() -> double; setPlain(double) (converted to the stored type)
//   text(double, u16string&) -> bool; parse(u16string_view, double&) -> bool
#include <concepts>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "mvlib/RefCounted.h"
#include "mvplug/params/ParamText.h"

namespace MvPlug {

template <typename P>
concept PlainParam = requires(P& p, const P& cp, double d, std::u16string& s, std::u16string_view t) {
    { P::minimum() } -> std::convertible_to<double>;
    { P::maximum() } -> std::convertible_to<double>;
    { P::steps() } -> std::convertible_to<int>;
    { cp.plain() } -> std::convertible_to<double>;
    p.setPlain(d);
    { cp.text(d, s) } -> std::same_as<bool>;
    { cp.parse(t, d) } -> std::same_as<bool>;
};

// The host automation index of a parameter; -1 means not assigned.
struct AssignableAutomation {
    int hostIndex = -1;
};

// A plain value that the host can be given: the value, then its index.
template <typename P>
struct AssignableParam : P, AssignableAutomation {};

template <typename T, int Min, int Max, typename Traits, int Flags = 0>
class Param {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, signed char>);

  public:
    using ValueType = T;
    using TraitsType = Traits;
    T value{};

    static constexpr double minimum() { return Min; }
    static constexpr double maximum() { return Max; }
    static constexpr int steps() { return std::is_same_v<T, float> ? 100 : Max - Min; }

    double plain() const {
        if constexpr (std::is_same_v<T, float>)
            return value;
        else
            return static_cast<float>(value);
    }
    void setPlain(double v) {
        if constexpr (std::is_same_v<T, float>)
            value = static_cast<float>(v);
        else
            value = static_cast<T>(truncToInt(v));
    }
    bool text(double v, std::u16string& out) const { return Traits::text(v, out); }
    bool parse(std::u16string_view t, double& out) const {
        return Traits::parse(t, float(Min), float(Max), out);
    }
};

// Throws std::invalid_argument("Illegal value"): the text names no enumerator.
[[noreturn]] void throwIllegalValue();

// An enumerator held as an int, named by a static array of wide strings in
// enumerator order.
template <typename E, const auto& Names, int Flags = 0>
class EnumParam {
  public:
    using EnumType = E;
    static constexpr int count = static_cast<int>(std::extent_v<std::remove_cvref_t<decltype(Names)>>);
    static_assert(count > 0);
    int value = 0;

    static constexpr double minimum() { return 0.0; }
    static constexpr double maximum() { return count - 1; }
    static constexpr int steps() { return count - 1; }

    E get() const { return static_cast<E>(value); }
    double plain() const { return static_cast<float>(value); }
    void setPlain(double v) { value = roundHalfAway(v); }

    // Exact, case-sensitive comparison over the whole name.
    static int indexOf(std::u16string_view text) {
        for (int i = 0; i < count; ++i)
            if (text == std::u16string_view(Names[i])) return i;
        throwIllegalValue();
    }
    static bool fromText(int& out, std::u16string_view text) {
        out = indexOf(text);
        return true;
    }
    static const char16_t* nameOf(double v) {
        // A value outside the list shows the nearest end rather than reading past it.
        const int i = clamp(roundHalfAway(v), 0, count - 1);
        return Names[i];
    }
    bool text(double v, std::u16string& out) const {
        out = nameOf(v);
        return true;
    }
    bool parse(std::u16string_view t, double& out) const {
        out = indexOf(t);
        return true;
    }
};

// The polymorphic view of one typed value, in the value's own units.
class VParam : public MvLib::_RefCounted<int, int> {
  public:
    using TextFunction = std::function<bool(double, std::u16string&)>;
    using ParseFunction = std::function<bool(const std::u16string&, double&)>;

    virtual void setValue(double v) = 0;
    virtual double value() const = 0;
    virtual double minimum() const = 0;
    virtual double maximum() const = 0;
    virtual int steps() const = 0;
    virtual double defaultValue() const = 0;
    // Value, key (as a pointer), minimum, maximum and default, in that order.
    virtual bool equals(const VParam& other) const;
    virtual TextFunction textFunction() const = 0;
    virtual ParseFunction parseFunction() const = 0;
    virtual const char16_t* id() const = 0;
    virtual const char16_t* name() const = 0;
};

class VParamBase : public VParam {
  public:
    // key and name are static strings, not owned.
    VParamBase(const char16_t* key, const char16_t* name, double defaultValue)
        : default_(defaultValue), key_(key), name_(name) {}

    double defaultValue() const override { return default_; }
    const char16_t* id() const override { return key_; }
    const char16_t* name() const override { return name_; }

    // Linear in the plain value, not clamped.
    void setNormalized(double n) { setValue(minimum() + (maximum() - minimum()) * n); }
    double normalized() const { return (value() - minimum()) / (maximum() - minimum()); }
    void toText(std::u16string& out) const { textFunction()(value(), out); }
    // The parsed value passes through single precision before it is set.
    bool fromText(const std::u16string& text);

  private:
    double default_;
    const char16_t* key_;
    const char16_t* name_;
};

// Views a plain value that its owner keeps (and that must outlive the view).
// The default is the value held at construction.
template <PlainParam P>
class ParamWrapper : public VParamBase {
  public:
    ParamWrapper(P* p, const char16_t* key, const char16_t* name)
        : VParamBase(key, name, p->plain()), p_(p) {}

    void setValue(double v) override { p_->setPlain(v); }
    double value() const override { return p_->plain(); }
    double minimum() const override { return P::minimum(); }
    double maximum() const override { return P::maximum(); }
    int steps() const override { return P::steps(); }
    TextFunction textFunction() const override {
        return [this](double v, std::u16string& out) { return p_->text(v, out); };
    }
    ParseFunction parseFunction() const override {
        return [this](const std::u16string& text, double& out) { return p_->parse(text, out); };
    }
    P* plainValue() const { return p_; }

  private:
    P* p_;
};

// A view that the host registration can find by its index (-1 until assigned).
template <PlainParam P>
class AssignableParamWrapper : public ParamWrapper<P>, public AssignableAutomation {
  public:
    using ParamWrapper<P>::ParamWrapper;
    ~AssignableParamWrapper() override = default;
};

}  // namespace MvPlug
