/*
 * Splits each channel into three bands by two smoothed low-pass cascades and sums them with their
 * gains. prepare builds the core and must precede processing; process ignores both rows and
 * forwards to processImpl. Filter states, input history and the smoothed coefficients stay in the
 * core between calls.
 */
#include "mvplug/fx/Equalizer.h"

#include <cmath>
#include <numbers>

namespace MvPlug::FX {

float Equalizer::Core::coefficient(float hz) const {
    // 5000 Hz at 48 kHz gives about 0.32. A period of 0 gives 0, so fresh low-passes stay at zero
    // and the whole signal lands in the high band.
    return static_cast<float>(std::sin(std::numbers::pi * hz * period));
}

void Equalizer::prepare(const AudioSetup& setup) {
    auto c = std::make_unique<Core>();
    // A setup without a usable rate leaves the crossovers closed rather than NaN.
    c->period = std::isfinite(setup.samplePeriod) && setup.samplePeriod > 0 ? setup.samplePeriod : 0.0;
    // Starts at the target, so that a new core does not glide up from 0.
    c->s1.current = c->coefficient(freqValueToHz(lowFreq));
    c->s2.current = c->coefficient(freqValueToHz(highFreq));
    core_.replace(std::move(c));
}

void Equalizer::release() {
    core_.reset();
}

void Equalizer::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                        const float*, const float*) {
    processImpl(in, out, offset, frames, channels);
}

void Equalizer::processImpl(const float* const* in, float* const* out, int offset, int frames, int channels) {
    FlushDenormals ftz;
    Core& k = *core_;
    const double t1 = k.coefficient(freqValueToHz(lowFreq));
    const double t2 = k.coefficient(freqValueToHz(highFreq));
    channels = std::min(channels, 2);
    for (int i = offset; i < offset + frames; ++i) {
        // Moves 1% of the remaining way per frame, which spreads a frequency change over some
        // hundred frames instead of stepping the filter.
        k.s1.current = k.s1.pole * k.s1.current + k.s1.gain * t1;
        k.s2.current = k.s2.pole * k.s2.current + k.s2.gain * t2;
        const float c1 = static_cast<float>(k.s1.current);
        const float c2 = static_cast<float>(k.s2.current);
        for (int c = 0; c < channels; ++c) {
            Core::Channel& s = k.ch[c];
            const float x = in[c][i];
            // Taken before the history shifts, so d is the input of three frames ago.
            const float d = s.x3;
            s.x3 = s.x2;
            s.x2 = s.x1;
            s.x1 = x;
            float u = x;
            // Each stage updates its state and hands the result to the next as input.
            for (float& st : s.low) u = st = st + c1 * (u - st);
            const float l = u;
            u = x;
            for (float& st : s.high) u = st = st + c2 * (u - st);
            const float h = u;
            const float high = d - h;
            // This equals h - l, so the three bands add up to d.
            const float mid = d - (high + l);
            out[c][i] = (l * lowGain + mid * midGain + high * highGain) * wet + x * dry;
        }
    }
}

}  // namespace MvPlug::FX
