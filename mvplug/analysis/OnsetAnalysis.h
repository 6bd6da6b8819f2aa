#pragma once
// Note onsets by spectral flux over 512-sample frames (hop 64) of the region,
// and tempo candidates from the intervals between onsets. All read only.
#include <cstdint>
#include <vector>

#include "mvplug/wave/SampleView.h"

namespace MvPlug::Onsets {

struct Onset {
    std::uint32_t position;  // frame index into the wave
    float strength;          // flux above the threshold
};
static_assert(sizeof(Onset) == 8);

struct IntervalCluster {
    double interval;     // seconds: running mean of the intervals held
    std::int32_t count;  // intervals held
    std::int32_t score;  // relationship score
};
static_assert(sizeof(IntervalCluster) == 16);

// minDistance in frames; frequencyLimit in Hz (0: all bins); a multiplier not
// above 0 means 3. Ascending positions.
std::vector<Onset> detectOnsets(const SampleView& view, std::uint32_t minDistance,
                                std::uint32_t frequencyLimit, float multiplier);

// Tempo candidates in beats per minute (60..240), best first.
std::vector<float> induceTempo(std::uint32_t sampleRate, const std::vector<Onset>& onsets);

// induceTempo over detectOnsets with a minimum distance of a tenth of a second.
std::vector<float> estimateTempo(const SampleView& view, std::uint32_t frequencyLimit, float multiplier);

}  // namespace MvPlug::Onsets
