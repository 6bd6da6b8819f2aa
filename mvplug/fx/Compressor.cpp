/*
 * Measures one level per frame over all channels, smooths it into the envelope and scales each
 * channel's wet part by the gain from gainFor. Both processing methods end in run. The envelope
 * and prevPower live in the object, so consecutive calls continue each other.
 */
#include "mvplug/fx/Compressor.h"

#include <cmath>

namespace MvPlug::FX {

float Compressor::gainFor(float env, float threshold, float ratio) {
    const float t = clampf(threshold, 0.0f, 1.0f);
    // Envelope 0.8, threshold 0.5 and ratio 0.5 give 1 - 0.3 * 0.5 = 0.85; a NaN envelope leaves
    // here with gain 1.
    if (!(env > t)) return 1.0f;
    return clampf(1.0f - (env - t) * clampf(ratio, 0.0f, 1.0f), 0.0f, 1.0f);
}

void Compressor::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                         const float* row1, const float* row2) {
    withRows(row1, row2, [&](auto a, auto b) { run(in, out, offset, frames, channels, a, b); });
}

void Compressor::processImpl(const float* const* in, float* const* out, int offset, int frames,
                             int channels) {
    run(in, out, offset, frames, channels, NoMod{}, NoMod{});
}

template <class M1, class M2>
void Compressor::run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
                     M2 row2) {
    FlushDenormals ftz;
    for (int f = 0; f < frames; ++f) {
        const int i = offset + f;
        float p = 0.0f;
        for (int c = 0; c < channels; ++c) p += in[c][i] * in[c][i];
        const float e = 1.4142f * std::sqrt(p * weightNow - prevPower * weightPrev);
        prevPower = p;
        // The share of the old envelope kept per frame: a rise is followed almost at once, while a
        // fall from 1 to silence goes 0.3, 0.09 and so on.
        const float k = e <= envelope ? 0.3f : 0.001f;
        envelope = (1.0f - k) * e + k * envelope;
        const float g = gainFor(envelope, threshold + row1[f], ratio + row2[f]);
        for (int c = 0; c < channels; ++c) {
            const float x = in[c][i];
            out[c][i] = x * wet * g + x * dry;
        }
    }
}

}  // namespace MvPlug::FX
