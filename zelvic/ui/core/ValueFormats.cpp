/*
 * Turns a sound-panel control's normalised position into text in the units of its parameter, and
 * typed text back into a position. A parser leaves its output untouched when it returns false, so
 * the caller's value survives unreadable input. The installers at the end put a formatter and its
 * parser on an edit together, replacing whatever pair it had. The conversions keep no state
 * between calls.
 */
#include "zelvic/ui/core/ValueFormats.h"

#include <cmath>

#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/params/NumberText.h"
#include "mvplug/params/ParamText.h"
#include "mvplug/params/TempoSync.h"

namespace ZV::Ui {

namespace {
using MvPlug::Filters::FreqParam;
using Rate = MvPlug::Modulation::LFO::_Params::_RateTraits;

float limit(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}
}  // namespace

bool formatEnvTime(double v, std::u16string& text) {
    const float x = static_cast<float>(v);
    // Zero means no time at all; the formula below would turn it into 10^L seconds instead.
    if (x == 0.0f) {
        MvPlug::MsTraits::toString(0.0, text);
        return true;
    }
    const float L = FreqParam::L, H = FreqParam::H;
    // The root of the position runs along a logarithmic scale: x = 0.25 gives 0.5, the time
    // halfway in logarithm between 10^L and 10^H seconds. fabs keeps the root defined for a
    // negative x.
    const float seconds = std::pow(10.0f, L + std::sqrt(std::fabs(x)) * (H - L));
    MvPlug::MsTraits::toString(double(1000.0f * seconds), text);
    return true;
}

bool parseEnvTime(const std::u16string& text, double& v) {
    double ms;
    if (!MvPlug::MsTraits::parseMs(text, ms)) return false;
    // A time at or below nothing is none; one shorter than the scale's
    // 10 us would square a negative position back up the scale.
    if (!(ms > 0.0)) {
        v = 0.0;
        return true;
    }
    const float L = FreqParam::L, H = FreqParam::H;
    float pos = (std::log10(static_cast<float>(ms * 0.001)) - L) / (H - L);
    pos = limit(pos, 0.0f, 1.0f);
    // Squaring undoes the formatter's root: a time halfway along the logarithmic scale gives pos
    // 0.5 and is stored as 0.25.
    v = double(pos * pos);
    return true;
}

bool formatBipolar(double v, std::u16string& text) {
    ZV::formatNumber(static_cast<float>(v), text);
    return true;
}

bool parseBipolar(const std::u16string& text, double& v) {
    float x;
    if (!ZV::parseNumber(text, x)) return false;
    // Typed numbers past either end stop there: 3 becomes 1 and -3 becomes -1.
    v = double(limit(x, -1.0f, 1.0f));
    return true;
}

bool formatCutoff(double v, std::u16string& text) {
    MvPlug::formatValue(FreqParam::frequency(static_cast<float>(v)), text);
    return true;
}

bool parseCutoff(const std::u16string& text, double& v) {
    float x;
    if (!FreqParam::fromText(text, x)) return false;
    v = double(x);
    return true;
}

bool formatRate(double v, std::u16string& text) {
    return Rate::text(v, text);
}

bool parseRate(const std::u16string& text, double& v) {
    float x;
    if (!Rate::fromText(text, x)) return false;
    v = double(limit(x, 0.0f, 1.0f));
    return true;
}

bool formatTempo(double v, std::u16string& text) {
    MvPlug::SyncRate::name(static_cast<float>(v), text);
    return true;
}

bool parseTempo(const std::u16string& text, double& v) {
    float x;
    if (!MvPlug::SyncDivision::fromText(text, x)) return false;
    v = double(limit(x, 0.0f, 1.0f));
    return true;
}

namespace {
void install(MvUi::TextEdit& edit, bool (*format)(double, std::u16string&),
             bool (*parse)(const std::u16string&, double&)) {
    // Both halves change together, so a typed text is read in the same units the edit shows.
    edit.valueFormatter = format;
    edit.valueParser = parse;
}
}  // namespace

void setTimeFormat(MvUi::TextEdit& edit) {
    install(edit, formatEnvTime, parseEnvTime);
}
void setBipolarFormat(MvUi::TextEdit& edit) {
    install(edit, formatBipolar, parseBipolar);
}
void setCutoffFormat(MvUi::TextEdit& edit) {
    install(edit, formatCutoff, parseCutoff);
}
void setRateFormat(MvUi::TextEdit& edit) {
    install(edit, formatRate, parseRate);
}
void setTempoFormat(MvUi::TextEdit& edit) {
    install(edit, formatTempo, parseTempo);
}
void setPlainDecimalFormat(MvUi::TextEdit& edit) {
    MvUi::TextEdit::setDecimalFormat(edit);
}
void setIntegerFormat(MvUi::TextEdit& edit) {
    MvUi::TextEdit::setIntFormat(edit);
}

}  // namespace ZV::Ui
