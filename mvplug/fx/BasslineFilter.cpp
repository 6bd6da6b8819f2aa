/*
 * Turns the targets set by update into smoothed coefficients and runs the filter with them. update
 * has to come first, as it sets the high-pass coefficients, and reset after it, as it copies the
 * targets into the smoothers. Both channels share the coefficients but keep their own memories.
 */
#include "mvplug/fx/BasslineFilter.h"

#include <cmath>

namespace MvPlug::FX {

void BasslineFilter::update(float v, float r) {
    // Squares v but keeps its sign: 0.5 gives 0.25 * 20000 = 5000 Hz, stored as 5000 / 22050 =
    // 0.227.
    cutoff = v * std::abs(v) * 20000.0f * 4.5351473e-05f;
    resonance = r;
    unused[0] = unused[1] = 0.0f;
    // run holds the cutoff above 0, so a last value of 0 cannot match and coefficients is called
    // on the next frame.
    lastCutoff = lastResonance = 0.0f;
    p = std::exp(-0.005892857f);
    h0 = (1.0f + p) / 2.0f;
    h1 = -(1.0f + p) / 2.0f;
}

void BasslineFilter::reset() {
    ch[0] = ch[1] = Channel{};
    cutoffSmoother.current = cutoff;
    resonanceSmoother.current = resonance;
}

void BasslineFilter::process(float* const* buf, int offset, int frames, int channels, const float* row1,
                             const float* row2) {
    withRows(row1, row2, [&](auto a, auto b) { run(buf, offset, frames, channels, a, b); });
}

void BasslineFilter::coefficients(float c, float r) {
    Smoother& cs = cutoffSmoother;
    Smoother& rs = resonanceSmoother;
    cs.current = cs.pole * cs.current + cs.gain * c;
    rs.current = rs.pole * rs.current + rs.gain * r;
    const float w = static_cast<float>(cs.current) * 0.70710677f * 0.25f;
    const float s = static_cast<float>(rs.current);
    // Bends the resonance but keeps its ends: 0 stays 0, 1 stays 1, and 0.5 becomes about 0.82.
    const float k = (1.0f - std::exp(-3.0f * s)) / (1.0f - std::exp(-3.0f));
    b = (6.192219f * w + 0.00045522346f) / (4.4156346f * w * w + 12.358354f * w + 1.0f);
    const float P =
        (((((w + 7198.6997f) * w - 5837.7915f) * w - 476.47308f) * w + 614.9561f) * w + 213.87126f) * w +
        16.998793f;
    K = P * k;
    const float k1 = k + 1.0f;
    G = ((P * 0.05882353f - 1.0f) * k + 1.0f) * (k1 * k1 * k1);
    lastCutoff = static_cast<float>(cs.current);
    lastResonance = s;
}

template <class M1, class M2>
void BasslineFilter::run(float* const* buf, int offset, int frames, int channels, M1 row1, M2 row2) {
    FlushDenormals ftz;
    channels = std::min(channels, 2);
    for (int f = 0; f < frames; ++f) {
        const int i = offset + f;
        const float c = clampf(cutoff + row1[f], 0.0009070295f, 1.0f);
        const float r = clampf(resonance + row2[f], 0.0f, 1.0f);
        // Compares the targets with the smoothed values, so the work goes on until the smoothers
        // arrive.
        if (r != lastResonance || c != lastCutoff) coefficients(c, r);
        const float b2 = 2.0f * b;
        for (int n = 0; n < channels; ++n) {
            Channel& s = ch[n];
            const float x = buf[n][i];
            // The passes reuse one input sample. For a constant x the feedback fades out and y4
            // settles at x, so the output is 2 * G * x.
            for (int pass = 0; pass < 4; ++pass) {
                const float fb = K * s.y4;
                const float hp = h0 * fb + h1 * s.hpIn + p * s.hpOut;
                s.hpIn = fb;
                s.hpOut = hp;
                const float y0 = x - hp;
                s.y1 = s.y1 + b2 * (y0 - s.y1 + s.y2);
                s.y2 = s.y2 + b * (s.y1 - 2.0f * s.y2 + s.y3);
                s.y3 = s.y3 + b * (s.y2 - 2.0f * s.y3 + s.y4);
                s.y4 = s.y4 + b * (s.y3 - 2.0f * s.y4);
            }
            buf[n][i] = 2.0f * G * s.y4;
        }
    }
}

}  // namespace MvPlug::FX
