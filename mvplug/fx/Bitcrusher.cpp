/*
 * Lowers the sample rate by holding samples and the bit depth by rounding them to a coarse grid;
 * both channels share one phase and so change on the same frame.
 */
#include "mvplug/fx/Bitcrusher.h"

#include <cmath>

namespace MvPlug::FX {

// With b bits the grid has steps of 1 / 2^(b - 1): at 3 bits, 0.6 * 4 = 2.4 is cut to 2 and
// returns 0.5.
float Bitcrusher::quantize(float x, int64_t b) {
    const int e = static_cast<int>(std::clamp<int64_t>(b, 1, 32)) - 1;
    const float q = std::ldexp(1.0f, e);
    return static_cast<float>(truncSat(x * q)) / q;
}

void Bitcrusher::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                         const float* row1, const float* row2) {
    withRows(row1, row2, [&](auto a, auto b) { run(in, out, offset, frames, channels, a, b); });
}

void Bitcrusher::processImpl(const float* const* in, float* const* out, int offset, int frames,
                             int channels) {
    run(in, out, offset, frames, channels, NoMod{}, NoMod{});
}

template <class M1, class M2>
void Bitcrusher::run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
                     M2 row2) {
    FlushDenormals ftz;
    channels = std::min(channels, 2);
    for (int f = 0; f < frames; ++f) {
        const int i = offset + f;
        // Row values become whole bits, held to the int32 range first.
        const int64_t b = static_cast<int64_t>(bits) + truncSat(row1[f]);
        // A rate of 0.25 takes one frame in four, 1 takes them all, and 0 keeps the held value.
        // The limit of 1 lets a single subtraction suffice.
        phase += clampf(rate + row2[f], 0.0f, 1.0f);
        const bool take = phase >= 1.0f;
        for (int c = 0; c < channels; ++c) {
            if (take) held[c] = quantize(in[c][i], b);
            out[c][i] = held[c];
        }
        if (take) phase -= 1.0f;
    }
}

}  // namespace MvPlug::FX
