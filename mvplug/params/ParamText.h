#pragma once
// Text forms of parameter values: the text shown for a value and the parse of
// what a user typed or a document stored. Documents keep these texts, so the
// digits, units and thresholds are part of the file format.
//
// Each traits type offers the text and parse of a typed parameter:
//   static bool text(double v, std::u16string& out);           always true
//   static bool parse(std::u16string_view, float lo, float hi, double& out);
// parse clamps to [lo, hi] (the parameter's range) and leaves out alone when
// the text does not begin with a number.
#include <cstdint>
#include <ratio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace MvPlug {

// Parameter text that cannot be read (document readers throw it).
class Unparsable : public std::runtime_error {
  public:
    explicit Unparsable(std::u16string_view text);
};

// Branch-free clamp: (|x - lo| + lo + hi - |x - hi|) / 2 in single precision.
inline float clamp(float x, float lo, float hi) {
    return ((__builtin_fabsf(x - lo) + lo + hi) - __builtin_fabsf(x - hi)) * 0.5f;
}
int clamp(int v, int lo, int hi);

// Rounds to the nearest whole number, halves away from zero; saturates
// outside the int range (NaN gives 0).
int roundHalfAway(double v);
// Converts toward zero; saturates outside the int range (NaN gives 0).
int truncToInt(double v);

// sign(x): +1 for x >= 0 (positive zero included), -1 when the sign bit is set.
float signOf(float x);

// Time text of t milliseconds: "0ms", "%.2fms", "%.1fms" or "%.2fs" by the
// rounded magnitude (9.996 shows 10.0ms, 999.6 shows 1.00s).
struct MsTraits {
    static void toString(double ms, std::u16string& out);
    // A number, optionally followed by a unit word: "s", "m" (minutes) or
    // "h"; any other word leaves milliseconds. May be negative.
    static bool parseMs(std::u16string_view text, double& ms);

    static bool text(double v, std::u16string& out) {
        toString(v, out);
        return true;
    }
    static bool parse(std::u16string_view text, float lo, float hi, double& out);
};

// Frequency text: 2, 1 or 0 decimals by the rounded value, then " Hz".
void formatValue(double hz, std::u16string& out);
// "%+d Ct".
void formatCents(int cents, std::u16string& out);

// Whole percent: 0.5 shows 50%, -0.25 shows -25%.
struct PercentTraits {
    static void toString(double v, std::u16string& out);
    // The leading whole number / 100, unclamped (50.7% gives 0.5).
    static bool fromText(std::u16string_view text, float& v);

    static bool text(double v, std::u16string& out) {
        toString(v, out);
        return true;
    }
    static bool parse(std::u16string_view text, float lo, float hi, double& out);
};

template <typename T, typename = void>
struct ParamTraits;

template <>
struct ParamTraits<float, void> {
    // "%0.1f": the document form.
    static void toString(float v, std::u16string& out);
    // Two decimals: the display form.
    static bool text(double v, std::u16string& out);
    static bool parse(std::u16string_view text, float lo, float hi, double& out);
};

template <>
struct ParamTraits<int, void> {
    static void toString(int v, std::u16string& out);
    static bool text(double v, std::u16string& out);
    static bool parse(std::u16string_view text, float lo, float hi, double& out);
};

template <>
struct ParamTraits<signed char, void> {
    static void toString(signed char v, std::u16string& out);
    static bool text(double v, std::u16string& out);
    static bool parse(std::u16string_view text, float lo, float hi, double& out);
};

template <>
struct ParamTraits<bool, void> {
    // "true"/"false" in any letter case, or exactly "1"/"0".
    static bool fromText(std::u16string_view text, bool& out);
};

// Exponential rate curve between Lo and Hi hertz for a value in 0..1:
// f = lo + (10^v - 1) * k * lo with k = (hi/lo - 1) / 9.
template <typename T, typename Lo, typename Hi>
struct RateTraits {
    static constexpr double lo = double(Lo::num) / double(Lo::den);
    static constexpr double hi = double(Hi::num) / double(Hi::den);
    static constexpr double k = (hi / lo - 1.0) / 9.0;

    static double toHz(double v);
    // Clamped to 0..1; every frequency at or below lo gives 0.
    static float fromHz(double hz);
    // Frequency text of the parse, then the inverse curve.
    static bool fromText(std::u16string_view text, float& v);

    static bool text(double v, std::u16string& out) {
        formatValue(toHz(v), out);
        return true;
    }
    static bool parse(std::u16string_view text, float lo, float hi, double& out);
};

// A linear gain (1.0 = 0 dB) shown and typed in decibels; range 0..3.
class Decibel {
  public:
    float value = 1.0f;

    // "%.1f dB"; gains below 0.0001 show -90 dB.
    static void toString(double gain, std::u16string& out);
    // A number in dB: gain = 10^(dB * 0.05), unclamped.
    static bool fromText(std::u16string_view text, float& gain);

    static constexpr double minimum() { return 0.0; }
    static constexpr double maximum() { return 3.0; }
    static constexpr int steps() { return 100; }
    double plain() const { return value; }
    void setPlain(double v) { value = static_cast<float>(v); }
    bool text(double v, std::u16string& out) const {
        toString(v, out);
        return true;
    }
    bool parse(std::u16string_view text, double& out) const;
};

// The text form of a delay time v in 0..1: with sync off the time text of
// v^2 * 3000 ms, with sync on the name of the tempo division v stands for.
struct DelayTimeText {
    static void toString(double v, int sync, std::u16string& out);
    // Sync off: a time, then sqrt(ms / 3000) (negative times give 0); sync on:
    // a division name (row / 23). Clamped to 0..1; false, out unchanged, when
    // the text does not parse.
    static bool fromText(std::u16string_view text, int sync, float& out);
};

extern template struct RateTraits<float, std::ratio<1, 10>, std::ratio<10, 1>>;

}  // namespace MvPlug
