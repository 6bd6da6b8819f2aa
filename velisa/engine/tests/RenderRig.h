#pragma once
// An instance played as a host plays it: MIDI bytes into processEvents, then
// processReplacing over four outputs, with the voice rig's test library.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "velisa/engine/tests/VoiceRig.h"

namespace VelisaTest {

// An event list the size the host would give.
struct Events {
    std::vector<vst2::VstMidiEvent> midi;
    std::vector<uint8_t> block;
    void add(int delta, int status, int d1, int d2) {
        vst2::VstMidiEvent e{};
        e.type = vst2::kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = delta;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(d1);
        e.midiData[2] = static_cast<char>(d2);
        midi.push_back(e);
    }
    vst2::VstEvents* list() {
        block.assign(sizeof(vst2::VstEvents) + sizeof(void*) * midi.size(), 0);
        auto* l = reinterpret_cast<vst2::VstEvents*>(block.data());
        l->numEvents = static_cast<int32_t>(midi.size());
        for (std::size_t i = 0; i < midi.size(); ++i)
            l->events[i] = reinterpret_cast<vst2::VstEvent*>(&midi[i]);
        return l;
    }
};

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
