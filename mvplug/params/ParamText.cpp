#include "mvplug/params/ParamText.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "mvlib/Text.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/params/NumberText.h"
#include "mvplug/params/TempoSync.h"

namespace MvPlug {

namespace {

char16_t lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lowerB[i]) return false;
    return true;
}

}  // namespace

Unparsable::Unparsable(std::u16string_view text)
    : std::runtime_error("Illegal argument : " + MvLib::toUtf8(text)) {}

int clamp(int v, int lo, int hi) {
    return v >= hi ? hi : (v > lo ? v : lo);
}

int truncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int roundHalfAway(double v) {
    return truncToInt(v > 0 ? v + 0.5 : v - 0.5);
}

float signOf(float x) {
    return std::signbit(x) ? -1.0f : 1.0f;
}

// --- time ---

void MsTraits::toString(double ms, std::u16string& out) {
    if (ms == 0) {
        out = u"0ms";
        return;
    }
    const int r = std::abs(roundHalfAway(ms));
    if (r < 10)
        ZV::fixedText(ms, 2, u"ms", out);
    else if (r < 1000)
        ZV::fixedText(ms, 1, u"ms", out);
    else
        ZV::fixedText(ms * 0.001, 2, u"s", out);
}

bool MsTraits::parseMs(std::u16string_view text, double& ms) {
    // What "%f%s" reads, without the general scanner: documents hold
    // thousands of times.
    float number;
    std::size_t pos = 0;
    if (!MvLib::scanDecimal(text, pos, number)) return false;
    double v = number;
    // The unit word keeps at most three characters: no unit is longer.
    const std::u16string_view w = MvLib::scanWord(text, pos, 3);
    if (equalsNoCase(w, u"s"))
        v *= 1000.0;
    else if (equalsNoCase(w, u"m"))
        v *= 60000.0;
    else if (equalsNoCase(w, u"h"))
        v *= 3600000.0;
    ms = v;
    return true;
}

bool MsTraits::parse(std::u16string_view text, float lo, float hi, double& out) {
    double ms;
    if (!parseMs(text, ms)) return false;
    out = clamp(static_cast<float>(ms), lo, hi);
    return true;
}

// --- frequency, cents ---

void formatValue(double hz, std::u16string& out) {
    const int r = roundHalfAway(hz);
    if (r < 100)
        ZV::fixedText(hz, 2, u" Hz", out);
    else if (r < 1000)
        ZV::fixedText(hz, 1, u" Hz", out);
    else
        ZV::fixedText(hz, 0, u" Hz", out);
}

void formatCents(int cents, std::u16string& out) {
    out = MvLib::format(u"%+d Ct", cents);
}

// --- percent ---

void PercentTraits::toString(double v, std::u16string& out) {
    const float pct = static_cast<float>(v) * 100.0f;
    out = MvLib::format(u"%d%%", roundHalfAway(pct));
}

bool PercentTraits::fromText(std::u16string_view text, float& v) {
    int n;
    if (!ZV::parseNumber(text, n)) return false;
    v = static_cast<float>(n) / 100.0f;
    return true;
}

bool PercentTraits::parse(std::u16string_view text, float lo, float hi, double& out) {
    int n;
    if (!ZV::parseNumber(text, n)) return false;
    out = clamp(static_cast<float>(n * 0.01), lo, hi);
    return true;
}

// --- plain numbers ---

void ParamTraits<float, void>::toString(float v, std::u16string& out) {
    out = MvLib::format(u"%0.1f", v);
}

bool ParamTraits<float, void>::text(double v, std::u16string& out) {
    ZV::formatNumber(static_cast<float>(v), out);
    return true;
}

bool ParamTraits<float, void>::parse(std::u16string_view text, float lo, float hi, double& out) {
    float v;
    if (!ZV::parseNumber(text, v)) return false;
    out = clamp(v, lo, hi);
    return true;
}

void ParamTraits<int, void>::toString(int v, std::u16string& out) {
    ZV::formatNumber(v, out);
}

bool ParamTraits<int, void>::text(double v, std::u16string& out) {
    toString(truncToInt(v), out);
    return true;
}

bool ParamTraits<int, void>::parse(std::u16string_view text, float lo, float hi, double& out) {
    int v;
    if (!ZV::parseNumber(text, v)) return false;
    out = clamp(v, truncToInt(lo), truncToInt(hi));
    return true;
}

void ParamTraits<signed char, void>::toString(signed char v, std::u16string& out) {
    out = MvLib::format(u"%d", static_cast<int>(v));
}

bool ParamTraits<signed char, void>::text(double v, std::u16string& out) {
    out = MvLib::format(u"%d", truncToInt(v));
    return true;
}

bool ParamTraits<signed char, void>::parse(std::u16string_view text, float lo, float hi, double& out) {
    int v;
    if (!ZV::parseNumber(text, v)) return false;
    out = clamp(v, truncToInt(lo), truncToInt(hi));
    return true;
}

bool ParamTraits<bool, void>::fromText(std::u16string_view text, bool& out) {
    if (text == u"1" || equalsNoCase(text, u"true")) {
        out = true;
        return true;
    }
    if (text == u"0" || equalsNoCase(text, u"false")) {
        out = false;
        return true;
    }
    return false;
}

// --- rate curve ---

template <typename T, typename Lo, typename Hi>
double RateTraits<T, Lo, Hi>::toHz(double v) {
    return lo + (std::pow(10.0, v) - 1.0) * k * lo;
}

template <typename T, typename Lo, typename Hi>
float RateTraits<T, Lo, Hi>::fromHz(double hz) {
    // At or below lo the logarithm's argument is 1 or less (or has no value).
    if (!(hz > lo)) return 0.0f;
    const float v = static_cast<float>(std::log10(1.0 + (hz - lo) / (k * lo)));
    return clamp(v, 0.0f, 1.0f);
}

template <typename T, typename Lo, typename Hi>
bool RateTraits<T, Lo, Hi>::fromText(std::u16string_view text, float& v) {
    float hz;
    if (!Filters::FreqParam::parseHz(text, hz)) return false;
    v = fromHz(hz);
    return true;
}

template <typename T, typename Lo, typename Hi>
bool RateTraits<T, Lo, Hi>::parse(std::u16string_view text, float, float, double& out) {
    float v;
    if (!fromText(text, v)) return false;
    out = v;
    return true;
}

template struct RateTraits<float, std::ratio<1, 10>, std::ratio<10, 1>>;

// --- decibels ---

void Decibel::toString(double gain, std::u16string& out) {
    const float db = gain < 0.0001 ? -90.0f : 20.0f * std::log10(static_cast<float>(gain));
    out = MvLib::format(u"%.1f dB", db);
}

bool Decibel::fromText(std::u16string_view text, float& gain) {
    float db;
    if (!ZV::parseNumber(text, db)) return false;
    gain = std::pow(10.0f, db * 0.05f);
    return true;
}

bool Decibel::parse(std::u16string_view text, double& out) const {
    float g;
    if (!fromText(text, g)) return false;
    out = clamp(g, 0.0f, 3.0f);
    return true;
}

// --- delay time ---

void DelayTimeText::toString(double v, int sync, std::u16string& out) {
    if (sync != 0)
        SyncRate::name(static_cast<float>(v), out);
    else
        MsTraits::toString(v * v * 3000.0, out);
}

bool DelayTimeText::fromText(std::u16string_view text, int sync, float& out) {
    if (sync == 0) {
        double ms;
        if (!MsTraits::parseMs(text, ms)) return false;
        out = ms > 0 ? clamp(static_cast<float>(std::sqrt(ms / 3000.0)), 0.0f, 1.0f) : 0.0f;
        return true;
    }
    float v;
    if (!SyncDivision::fromText(text, v)) return false;
    out = clamp(v, 0.0f, 1.0f);
    return true;
}

}  // namespace MvPlug
