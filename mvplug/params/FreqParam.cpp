/*
 * Converts between text, real-world units and the stored 0..1 value under two separate laws. The
 * effect form is a square law in hertz; the logarithmic form serves both frequencies and times,
 * because hertz to kilohertz and milliseconds to seconds use the same factor. Sums and offsets go
 * out to real units and back through fromHz, since scale values don't add directly.
 */
#include "mvplug/params/FreqParam.h"

#include <cmath>

#include "mvlib/Text.h"
#include "mvplug/StartupTables.h"
#include "mvplug/params/ParamText.h"

namespace MvPlug::Filters {

const float& FreqParam::L = Startup::kLogFreqLow;
const float& FreqParam::H = Startup::kLogFreqHigh;
const float& FreqParam::minValue = Startup::kSqrtMilli;

namespace {

// Only w is folded to lower case, so lowerUnit must already be lower case. The length test comes
// first and keeps the index within both texts.
bool unitIs(std::u16string_view w, std::u16string_view lowerUnit) {
    if (w.size() != lowerUnit.size()) return false;
    for (std::size_t i = 0; i < w.size(); ++i) {
        char16_t c = w[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != lowerUnit[i]) return false;
    }
    return true;
}

// 10^(L + sqrt(v)*(H - L)): kilohertz or seconds.
float scalePower(float v) {
    // At v = 0 this gives 10^L, not 0, so callers handle 0 themselves before calling. At v = 1 it
    // gives 38.
    return std::pow(10.0f, FreqParam::L + std::sqrt(v) * (FreqParam::H - FreqParam::L));
}

}  // namespace

bool FreqParam::parseHz(std::u16string_view text, float& hz) {
    // What "%f%15s" reads, without the general scanner.
    float number;
    std::size_t pos = 0;
    if (!MvLib::scanDecimal(text, pos, number)) return false;
    // A number with no word after it counts as hertz; "2.5 kHz" gives 2500. On failure hz is left
    // unwritten.
    if (const std::u16string_view w = MvLib::scanWord(text, pos, 15); !w.empty()) {
        if (unitIs(w, u"khz"))
            number *= 1000.0f;
        else if (unitIs(w, u"mhz"))
            number *= 1000000.0f;
        else if (!unitIs(w, u"hz"))
            return false;
    }
    hz = number;
    return true;
}

float FreqParam::fromFrequency(float hz) {
    // Limiting first keeps a negative out of the square root: -10 gives 0, 5000 gives 0.5 and
    // 30000 gives 1.
    const float f = clamp(hz, 0.0f, 20000.0f);
    return clamp(std::sqrt(f / 20000.0f), 0.0f, 1.0f);
}

bool FreqParam::fromText(std::u16string_view text, float& out) {
    float hz;
    if (!parseHz(text, hz)) return false;
    out = fromFrequency(hz);
    return true;
}

double FreqParam::frequency(float v) {
    return signOf(v) * v * v * 20000.0f;
}

bool FreqParam::text(double v, std::u16string& out) const {
    formatValue(frequency(static_cast<float>(v)), out);
    return true;
}

// Out-of-range frequencies are limited, not refused: "30 khz" succeeds with 1. On failure out
// keeps its old value.
bool FreqParam::parse(std::u16string_view text, double& out) const {
    float v;
    if (!fromText(text, v)) return false;
    out = v;
    return true;
}

float FreqParam::fromHz(double x) {
    // Negative and NaN inputs have no logarithm; they mean none, like 0.
    if (!(x > 0)) return 0.0f;
    // Squaring t is undone by the square root in scalePower. For 10 Hz, t = (-2 + 5) / 6.58 =
    // 0.456, stored as about 0.208.
    const double t = (std::log10(x * 0.001) - L) / (double(H) - double(L));
    return static_cast<float>(t * t);
}

float FreqParam::toKHz(float v) {
    return v == 0 ? 0.0f : scalePower(v);
}

float FreqParam::toHz(float v) {
    return v == 0 ? 0.0f : 1000.0f * scalePower(v);
}

float FreqParam::perSampleStep(float v) {
    if (v == 0) return 1.0f;
    const float p = scalePower(v);
    if (p == 0) return 1.0f;
    // The time in seconds times 44100 is the sample count: v = 1 is 38 s, or 1675800 samples.
    return 1.0f / (p * 44100.0f);
}

float FreqParam::add(float a, float b) {
    if (a == 0) return b;
    if (b == 0) return a;
    // A full-scale operand already saturates the sum. Otherwise two values of 0.208, 10 Hz each,
    // make 20 Hz, about 0.252 and not 0.416.
    if (a == 1 || b == 1) return 1.0f;
    const float sum = toHz(a) + toHz(b);
    if (sum == 0) return 0.0f;
    return clamp(fromHz(sum), 0.0f, 1.0f);
}

float FreqParam::offset(float v, float m) {
    if (m == 0) return v;
    // With nothing to subtract from, a negative m ends at 0 and a positive one stands alone.
    if (v == 0) return clamp(m, 0.0f, 1.0f);
    const float base = toHz(v);
    const float amount = toHz(std::fabs(m));
    const float r = m > 0 ? base + amount : base - amount;
    if (r <= 0) return 0.0f;
    return clamp(fromHz(r), 0.0f, 1.0f);
}

void FreqParam::fromTime(int unit, double x) {
    switch (unit) {
        case 1:
            x *= 1000.0;
            break;
        case 2:
            x *= 60000.0;
            break;
        case 3:
            x *= 3600000.0;
            break;
        default:
            break;
    }
    // Milliseconds go through fromHz unchanged: 38 with unit 1 becomes 38000 and stores 1. Longer
    // times store values above 1.
    value = fromHz(x);
}

void FreqParam::timeToString(std::u16string& out) const {
    MsTraits::toString(toHz(value), out);
}

bool FreqParam::timeFromText(std::u16string_view text) {
    double ms;
    if (!MsTraits::parseMs(text, ms)) return false;
    value = fromHz(ms);
    return true;
}

}  // namespace MvPlug::Filters
