#pragma once
// MIDI events as a host hands them to processEvents.
#include <cstdint>
#include <vector>

#include "sys/vst2/Vst2.h"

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

}  // namespace VelisaTest
