#pragma once
// A normalized frequency, and the program's logarithmic real-world scale.
//
// As an effect parameter the value v in sqrt(0.001)..1 means sign(v)*v^2*20000 Hz
// (sqrt(0.001) is 20 Hz). On the logarithmic scale a value v in (0, 1] means
// 10^(L + sqrt(v)*(H - L)) kHz for frequencies or seconds for times, with
// L = log10(0.00001) and H = log10(38): 0.01 Hz..38 kHz, 0.01 ms..38 s; 0 means none.
#include <string>
#include <string_view>

namespace MvPlug::Filters {

class FreqParam {
  public:
    float value = 1.0f;

    // The start-up constants, in single precision.
    static const float& L;         // log10(0.00001)
    static const float& H;         // log10(38)
    static const float& minValue;  // sqrt(0.001): 20 Hz

    // --- effect-parameter form ---
    // A number, optionally followed by "hz", "khz" or "mhz" (any letter case);
    // any other word fails.
    static bool parseHz(std::u16string_view text, float& hz);
    // The frequency limited to 0..20000, then sqrt(f / 20000), clamped to 0..1.
    static bool fromText(std::u16string_view text, float& out);
    static float fromFrequency(float hz);  // the same law without the text
    static double frequency(float v);      // sign(v) * v^2 * 20000
    // Cutoffs as the importers store and read them, in single precision:
    // hz limited to 0..20000, then sqrt(hz * 0.00005); and sign(v) * v^2 * 20000.
    void setHz(float hz);
    float hz() const;

    static double minimum() { return minValue; }
    static constexpr double maximum() { return 1.0; }
    static constexpr int steps() { return 100; }
    double plain() const { return value; }
    void setPlain(double v) { value = static_cast<float>(v); }
    bool text(double v, std::u16string& out) const;
    bool parse(std::u16string_view text, double& out) const;

    // --- logarithmic scale ---
    // ((log10(x * 0.001) - L) / (H - L))^2, 0 for x = 0; not clamped.
    static float fromHz(double x);
    static float toHz(float v);
    static float toKHz(float v);
    // Per-sample step at 44100 Hz that covers 0..1 in the time of v seconds;
    // 1.0 when v is 0 or the time is 0.
    static float perSampleStep(float v);
    // Real-world sum of two scale values, clamped to 0..1.
    static float add(float a, float b);
    // Adds (m > 0) or subtracts (m < 0) the real-world value of |m|; a
    // difference of 0 or below gives 0.
    static float offset(float v, float m);

    // Times on the same scale, in milliseconds.
    void setMs(double ms) { value = fromHz(ms); }
    // unit: 0 ms, 1 s, 2 minutes, 3 hours; others as ms.
    void fromTime(int unit, double x);
    void timeToString(std::u16string& out) const;
    bool timeFromText(std::u16string_view text);
};

}  // namespace MvPlug::Filters
