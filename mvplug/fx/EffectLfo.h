#pragma once
// The modulation oscillator as the effect cores run it: set up once per
// processing call, optionally locked to the host transport, stepped inline
// once per frame over the sine table.
#include <cstdint>

#include "mvplug/StartupTables.h"
#include "mvplug/fx/AudioSetup.h"

namespace MvPlug::FX {

// Normalized LFO rate v <-> sign(v) * (exp(v^2 ln 201) - 1) Hz, evaluated in
// double precision as the set-up's increment needs it.
double lfoRateToHz(float v);
float lfoRateFromHz(double hz);

struct EffectLfo {
    float rateMod = 0.0f;
    float value = 0.0f;
    uint32_t phase = 0;
    int32_t increment = 255;
    float fadeStep = 0.0f;
    float level = 0.0f;
    float rateScale = 1.0f;
    float amountMod = 0.0f;
    float amount = 1.0f;
    const float* table = Startup::lfoTable(Startup::Sine);

    // Set-up for one processing call at a normalized rate, amplitude 1, no
    // fade-in; leaves the phase alone.
    void setup(const AudioSetup& setup, float rate);
    // Locks the phase to the transport: low 32 bits of trunc(increment * samplePosition).
    void place(const AudioSetup& setup);
    float output() const;
    // One frame: value from the current phase, then the advance (none for a
    // step below 1).
    void step() {
        value = output();
        const int64_t d = static_cast<int64_t>(truncRate(rateMod)) + increment;
        if (d >= 1) phase += static_cast<uint32_t>(d);
        if (fadeStep > 0.0f) {
            level += fadeStep;
            if (level >= 1.0f) level = 1.0f, fadeStep = 0.0f;
        }
    }

  private:
    static int32_t truncRate(float x) {
        if (!(x == x)) return 0;
        if (x >= 2147483647.0f) return INT32_MAX;
        if (x <= -2147483648.0f) return INT32_MIN;
        return static_cast<int32_t>(x);
    }
};

}  // namespace MvPlug::FX
