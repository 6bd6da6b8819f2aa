#pragma once
// Test support: signals, parameter look-up by key, and running a unit or a
// bare algorithm wrapper over planar buffers in blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "mvplug/params/Param.h"
#include "mvplug/fx/AudioSetup.h"
#include "mvplug/fx/Effect.h"
#include "tests/support/AllocGuard.h"

namespace FxUnitTest {

using Planar = std::vector<std::vector<float>>;

inline std::vector<float> noise(int n, std::uint32_t seed, float amp = 1.0f) {
    std::vector<float> v(n);
    std::uint32_t s = seed * 2654435761u + 1;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = amp * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

inline Planar stereoNoise(int n, float amp = 1.0f) {
    return {noise(n, 1, amp), noise(n, 2, amp)};
}

inline MvPlug::FX::AudioSetup setupAt(double rate, int block = 256, double tempo = 120.0) {
    MvPlug::FX::AudioSetup s;
    s.blockSize = block;
    s.sampleRate = rate;
    s.samplePeriod = 1.0 / rate;
    s.rateRatio = 44100.0 / rate;
    s.tempo = tempo;
    return s;
}

template <class U>
MvPlug::VParamBase& byKey(U& unit, std::u16string_view key) {
    for (int i = 0; i < unit.paramCount; ++i)
        if (std::u16string_view(unit.param(i).id()) == key) return unit.param(i);
    ADD_FAILURE() << "no parameter " << MvLib::toUtf8(key);
    throw std::logic_error("no such parameter");
}

inline std::string utf8(const char16_t* s) {
    return s ? MvLib::toUtf8(std::u16string_view(s)) : std::string("(none)");
}

// A float as text that reads back to the same float.
inline std::string exact(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return buf;
}

inline std::vector<float*> pointers(Planar& p) {
    std::vector<float*> v;
    for (auto& c : p) v.push_back(c.data());
    return v;
}

// Calls fn(in, out, offset, frames) for consecutive blocks over the buffers,
// each under an allocation guard.
template <class Fn>
void inBlocks(int total, int block, Fn&& fn) {
    for (int s = 0; s < total; s += block) {
        const int k = std::min(block, total - s);
        MvTest::AllocGuard guard;
        fn(s, k);
    }
}

inline bool anySubnormal(const Planar& p) {
    for (const auto& c : p)
        for (float x : c)
            if (x != 0.0f && std::fabs(x) < 1.17549435e-38f) return true;
    return false;
}

}  // namespace FxUnitTest
