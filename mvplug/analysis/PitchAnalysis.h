#pragma once
// Root-key estimation by a cumulative-mean-normalised difference function, and
// the searches for the next zero crossing or quiet frame. All read only.
#include <cstdint>
#include <limits>
#include <vector>

#include "mvplug/wave/SampleView.h"

namespace MvPlug::Pitch {

constexpr std::uint8_t NoKey = 255;
constexpr std::uint32_t NoLimit = std::numeric_limits<std::uint32_t>::max();

struct Estimate {
    std::uint8_t rootKey = NoKey;
    std::int32_t cents = 0;
};

// firstLoop: the wave's first loop, or null when it has none; used as the
// window when the region is shorter than a twentieth of a second.
Estimate detectPitch(const SampleView& view, const FrameRange* firstLoop);

// step -1 searches backward (boundary frame 0), anything else forward
// (boundary the frame count). The boundary is the answer when nothing is found.
std::uint32_t findZeroCrossing(const SampleView& view, std::uint32_t frame, int step,
                               std::uint32_t stepLimit = NoLimit);
std::uint32_t findQuietPoint(const SampleView& view, std::uint32_t frame, int step,
                             std::uint32_t stepLimit = NoLimit);

// The stages of detectPitch, exposed for their own checks.
// x holds N + N - 1 samples already unwrapped by the read period; d gets N values.
void differenceFunction(const float* x, std::uint32_t n, float* d);
void normalizedDifference(float* d, std::uint32_t n);
float parabolicMinimum(const float* d, std::uint32_t n, std::uint32_t k);

}  // namespace MvPlug::Pitch
