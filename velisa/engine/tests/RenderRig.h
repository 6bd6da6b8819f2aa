#pragma once
// An instance played as a host plays it: MIDI bytes into processEvents, then
// processReplacing over four outputs, with the voice rig's test library.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "velisa/engine/tests/EventList.h"
#include "velisa/engine/tests/VoiceRig.h"

namespace VelisaTest {

struct RenderRig : VoiceRig::Rig {
    std::vector<float> out[4];
    RenderRig() {
        for (int p = 0; p < 16; ++p) {
            set(p, 18, p == 0 ? 1.0f : 0.0f);
            set(p, 19, 0.0f);
            set(p, 24, 0.0f);
            wave(p, 0, VoiceRig::kSine);
        }
        setGlobal(7, 0.0f);
        setGlobal(8, 0.0f);
        v->resume();
    }
    ~RenderRig() { v->vendorSpecific(VelisaTest::code("host"), VelisaTest::code("bMtO"), nullptr, 1.0f); }
    void block(int n, Events* events = nullptr, float fill = 0.0f) {
        float* o[4];
        for (int c = 0; c < 4; ++c) {
            out[c].assign(static_cast<std::size_t>(n), fill);
            o[c] = out[c].data();
        }
        if (events) v->processEvents(events->list());
        v->processReplacing(nullptr, o, n);
    }
    float peak(int c, int from = 0, int to = -1) const {
        float p = 0;
        const int end = to < 0 ? static_cast<int>(out[c].size()) : to;
        for (int i = from; i < end; ++i) p = std::max(p, std::fabs(out[c][static_cast<std::size_t>(i)]));
        return p;
    }
    // Settled: the current image at its targets, the master volume too.
    void settle() {
        for (int i = 0; i < 70; ++i) block(64);
    }
};

}  // namespace VelisaTest
