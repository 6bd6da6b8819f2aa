/*
 * Bends samples one at a time with no memory between them. Saturation works out knee and gain anew
 * for each frame from its parameters plus the rows, while Gloubi sends the gained input through
 * one fixed curve.
 */
#include "mvplug/fx/Saturation.h"

#include <cmath>

namespace MvPlug::FX {

float Saturation::shape(float x, float a) {
    const float m = std::abs(x);
    if (m > 1.0f) return std::copysign((a + 1.0f) / 2.0f, x);
    if (m > a) {
        const float u = m - a;
        // v runs from 0 at the knee to 1 at full scale, where the slope has fallen to 0 and the
        // value meets the ceiling without a step. With a = 0.1, x = 0.55 gives 0.1 + 0.45 / 1.25 =
        // 0.46.
        const float v = u / (1.0f - a);
        return std::copysign(a + u / (1.0f + v * v), x);
    }
    return x;
}

void Saturation::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                         const float* row1, const float* row2) {
    withRows(row1, row2, [&](auto a, auto b) { run(in, out, offset, frames, channels, a, b); });
}

void Saturation::processImpl(const float* const* in, float* const* out, int offset, int frames,
                             int channels) {
    run(in, out, offset, frames, channels, NoMod{}, NoMod{});
}

template <class M1, class M2>
void Saturation::run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
                     M2 row2) {
    FlushDenormals ftz;
    for (int f = 0; f < frames; ++f) {
        const int i = offset + f;
        // Rows count from the call's first frame and take f; samples take i.
        const float a = clampf(threshold + row1[f], 0.0f, 1.0f) * 0.2f;
        const float g = clampf(gain + row2[f], 0.0f, 3.0f);
        for (int c = 0; c < channels; ++c) {
            const float x = in[c][i] * g;
            // The dry part is the gained sample too, not the raw input.
            out[c][i] = shape(x, a) * wet + x * dry;
        }
    }
}

float Gloubi::shape(float x) {
    // Beyond |x| = 88 the exponentials leave the float range and the quotient
    // turns to infinity or NaN; the curve is flat there anyway.
    x = clampf(x, -88.0f, 88.0f);
    // b falls from 2 at zero towards 1, which makes the curve lopsided: 1 gives about 0.81, -1
    // about -1.29.
    const float b = 1.0f + std::exp(-0.75f * std::sqrt(std::abs(x)));
    return (std::exp(x) - std::exp(-x * b)) / (std::exp(x) + std::exp(-x));
}

void Gloubi::processImpl(const float* const* in, float* const* out, int offset, int frames, int channels) {
    FlushDenormals ftz;
    for (int c = 0; c < channels; ++c)
        for (int i = offset; i < offset + frames; ++i) out[c][i] = shape(in[c][i] * gain * 0.686306f);
}

}  // namespace MvPlug::FX
