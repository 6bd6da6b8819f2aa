/*
 * Builds silent waves of 100 frames with one loop for each given mode, so that tests get distinct
 * wave objects without reading files.
 */
#pragma once
// Small in-memory waves for model tests.
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvplug/wave/Wave.h"

namespace ZVTest {

inline MvLib::SharedRef<MvPlug::Wave> makeWave(const std::u16string& name,
                                               std::vector<MvPlug::Loop::Mode> loops = {},
                                               std::uint8_t root = 60, std::int8_t fine = 0) {
    MvPlug::SampleBuffer buf(100, 1);
    buf.clearSamples();
    auto w = MvLib::makeRef<MvPlug::Wave>(std::move(buf), 44100u, std::uint8_t(16), std::uint8_t(2),
                                          MvPlug::Wave::TagWave, root, fine, 0.0f,
                                          MvLib::SharedRef<MvLib::RefCounted>(), -1);
    w->name = name;
    int i = 0;
    for (auto m : loops) {
        // Loops are named L0, L1 and so on in list order. All cover the same frames, 0 to 50, so
        // only name, mode and index tell them apart.
        std::string n = "L" + std::to_string(i++);
        w->loops.emplace_back(n, 0u, 50u, m);
    }
    return w;
}

}  // namespace ZVTest
