/*
 * Turns a normalized rate into a 32-bit phase increment and reads the sine table at that phase.
 * setup comes first, then place, which needs the increment; modulation values are set after setup,
 * because it clears them.
 */
#include "mvplug/fx/EffectLfo.h"

#include <algorithm>
#include <cmath>

#include "mvplug/fx/Effect.h"

namespace MvPlug::FX {

double lfoRateToHz(float v) {
    const double d = v;
    // The constant is ln 201, so a rate of 1 gives 200 Hz; lfoRateFromHz multiplies by its
    // reciprocal.
    const double f = std::exp(d * d * 5.3033051) - 1.0;
    return v < 0 ? -f : f;
}

float lfoRateFromHz(double hz) {
    const float v = static_cast<float>(std::sqrt(std::log(1.0 + std::abs(hz)) * 0.18856166));
    return hz < 0 ? -v : v;
}

void EffectLfo::setup(const AudioSetup& s, float rate) {
    rateScale = 1.0f;
    // 2^32 phase units make one cycle: 1 Hz at 48 kHz advances 89478 units per frame.
    increment = truncSat(lfoRateToHz(rate) * rateScale * s.samplePeriod * 4294967296.0);
    fadeStep = 0.0f;
    level = 1.0f;
    rateMod = 0.0f;
    amount = 1.0f;
    amountMod = 0.0f;
    table = Startup::lfoTable(Startup::Sine);
    value = output();
}

void EffectLfo::place(const AudioSetup& s) {
    // trunc to 64 bits, then the low 32: fmod keeps that exact for any magnitude.
    double m = std::fmod(std::trunc(static_cast<double>(increment) * s.samplePosition), 4294967296.0);
    if (!(m == m)) m = 0;
    if (m < 0) m += 4294967296.0;
    phase = static_cast<uint32_t>(m);
    value = output();
}

float EffectLfo::output() const {
    // The top 8 bits pick one of 256 entries and the low 24 interpolate to the next, with entry
    // 255 leading back to 0.
    const uint32_t i = phase >> 24;
    const float fr = static_cast<float>(phase & 0xffffffu) * (1.0f / 16777216.0f);
    const float a = clampf(amount + amountMod, 0.0f, 1.0f);
    return ((1.0f - fr) * table[i] + fr * table[(i + 1) & 255u]) * a * (level * level);
}

}  // namespace MvPlug::FX
