#pragma once
// Planar test signals for the analyses: built in code or synthesised by sox
// as raw interleaved floats and split into channels.
#include <cstring>
#include <string>
#include <vector>

#include "mvplug/wave/SampleView.h"
#include "tests/support/Fixtures.h"

namespace MvPlugTest {

struct Planar {
    std::vector<float> data;  // channel after channel, frames each
    std::uint32_t frames = 0;
    unsigned channels = 0;
    std::uint32_t rate = 44100;

    Planar() = default;
    Planar(std::uint32_t f, unsigned c, std::uint32_t r)
        : data(std::size_t(f) * c), frames(f), channels(c), rate(r) {}

    float& at(unsigned c, std::uint32_t i) { return data[std::size_t(c) * frames + i]; }

    MvPlug::SampleView view() const { return view(0, frames); }
    MvPlug::SampleView view(std::uint32_t start, std::uint32_t end) const {
        MvPlug::SampleView v;
        v.first = data.data();
        v.stride = frames;
        v.frames = frames;
        v.channels = channels;
        v.sampleRate = rate;
        v.start = start;
        v.end = end;
        return v;
    }
};

inline Planar fromInterleaved(const std::vector<unsigned char>& bytes, unsigned channels,
                              std::uint32_t rate) {
    std::vector<float> inter(bytes.size() / sizeof(float));
    std::memcpy(inter.data(), bytes.data(), inter.size() * sizeof(float));
    Planar p(static_cast<std::uint32_t>(inter.size() / channels), channels, rate);
    for (std::uint32_t i = 0; i < p.frames; ++i)
        for (unsigned c = 0; c < channels; ++c) p.at(c, i) = inter[std::size_t(i) * channels + c];
    return p;
}

// sox -n -r rate -c channels -t f32 file <effects...>; the raw file is kept
// at path so that a Python reference can read the very same samples.
inline Planar soxSignal(const std::string& path, std::uint32_t rate, unsigned channels,
                        const std::vector<std::string>& effects) {
    std::vector<std::string> args{"-n",  "-r", std::to_string(rate), "-c", std::to_string(channels), "-t",
                                  "f32", path};
    args.insert(args.end(), effects.begin(), effects.end());
    MvTest::sox(args);
    return fromInterleaved(MvTest::readFile(path), channels, rate);
}

}  // namespace MvPlugTest
