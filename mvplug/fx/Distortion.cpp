/*
 * Adds each channel's last folded sample, scaled by the feedback, to its input and folds the sum
 * into a band set by the drive. Both processing methods end in run. The state persists between
 * calls, and neither prepare nor release clears it.
 */
#include "mvplug/fx/Distortion.h"

#include <cmath>

namespace MvPlug::FX {

void Distortion::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                         const float* row1, const float* row2) {
    withRows(row1, row2, [&](auto a, auto b) { run(in, out, offset, frames, channels, a, b); });
}

void Distortion::processImpl(const float* const* in, float* const* out, int offset, int frames,
                             int channels) {
    run(in, out, offset, frames, channels, NoMod{}, NoMod{});
}

template <class M1, class M2>
void Distortion::run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
                     M2 row2) {
    FlushDenormals ftz;
    channels = std::min(channels, 2);
    for (int f = 0; f < frames; ++f) {
        const int i = offset + f;
        const float t = clampf(drive + row1[f], 0.01f, 1.0f);
        const float h = 0.2f * t;
        // Less drive means a narrower band and more make-up: 1 at t = 1, about 3.96 at t = 0.01.
        const float g = (2.0f - t) * (2.0f - t);
        const float b = clampf(feedback + row2[f], 0.0f, 1.0f);
        for (int c = 0; c < channels; ++c) {
            // With h = 0.2 a y of 0.3 folds to 0.1 and -0.3 to -0.1; values within the band pass
            // unchanged.
            const float y = state[c] * b + in[c][i];
            // Folds into -h..h; fmod keeps the sign of y - h.
            const float z =
                std::abs(y) > h ? std::abs(std::abs(std::fmod(y - h, 4.0f * h)) - 2.0f * h) - h : y;
            state[c] = z;
            out[c][i] = z * wet * g + y * dry;
        }
    }
}

}  // namespace MvPlug::FX
