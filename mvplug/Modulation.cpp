/*
 * Maps an LFO rate between a control position and hertz along one exponential curve, and to and
 * from text. Formatting goes through toHz and parsing through fromHz, so shown and typed values
 * agree up to rounding.
 */
#include "mvplug/Modulation.h"

#include <cmath>

#include "mvlib/Text.h"
#include "mvplug/FreqParam.h"
#include "mvplug/ParamText.h"

namespace MvPlug::Modulation {

namespace {
constexpr float kLn201 = 5.303305f;
constexpr float kInvLn201 = 0.18856166f;
}  // namespace

// Squaring v gives slow rates more of the travel: v = 0.5 is e^1.326 - 1, about 2.77 Hz.
float LFO::_Params::_RateTraits::toHz(float v) {
    return signOf(v) * (std::exp(v * v * kLn201) - 1.0f);
}

float LFO::_Params::_RateTraits::fromHz(float hz) {
    return signOf(hz) * std::sqrt(std::log(std::fabs(hz) + 1.0f) * kInvLn201);
}

bool LFO::_Params::_RateTraits::fromText(std::u16string_view text, float& v) {
    float hz;
    if (!Filters::FreqParam::parseHz(text, hz)) return false;
    v = fromHz(hz);
    return true;
}

void LFO::_Params::_RateTraits::signedText(float v, std::u16string& out) {
    out = MvLib::format(u"%+.2f Hz", toHz(v));
}

bool LFO::_Params::_RateTraits::text(double v, std::u16string& out) {
    const float f = toHz(static_cast<float>(v));
    if (f < 100)
        out = MvLib::format(u"%.2f Hz", f);
    else if (f < 1000)
        out = MvLib::format(u"%.1f Hz", f);
    else
        out = MvLib::format(u"%.0f Hz", f);
    return true;
}

bool LFO::_Params::_RateTraits::parse(std::u16string_view text, float, float, double& out) {
    float v;
    if (!fromText(text, v)) return false;
    // 500 Hz inverts to more than 1 and is stored as 1; the caller's range arguments are not used.
    out = clamp(v, 0.0f, 1.0f);
    return true;
}

}  // namespace MvPlug::Modulation
