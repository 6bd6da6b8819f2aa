#pragma once
// A read-only view of planar float samples and the region the analyses work
// on. A wave's buffer is viewed with stride frames + 64; plain arrays with
// stride frames. Reads outside the frames give 0.
#include <cstddef>
#include <cstdint>

namespace MvPlug {

struct SampleView {
    const float* first = nullptr;  // frame 0 of channel 0
    std::size_t stride = 0;        // floats from one channel's frame 0 to the next's
    std::uint32_t frames = 0;
    unsigned channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t start = 0;  // region: start <= end <= frames, end exclusive
    std::uint32_t end = 0;

    float at(unsigned channel, std::uint64_t frame) const {
        return frame < frames ? first[channel * stride + frame] : 0.0f;
    }
};

// Half-open frame range [start, end).
struct FrameRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

}  // namespace MvPlug
