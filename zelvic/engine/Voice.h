#pragma once
// One playing note: a plain record the plug-in holds 128 of (plus a test
// voice) and reuses. It points into the model by plain pointers, which is why
// items are removed only after the voices that use them were stopped.
#include <cstdint>

namespace MvPlug {
class Wave;
}

namespace ZV {

class Program;
class Group;
class ProgramSlot;
class WaveMatrix;
class Channel;
class OutputBus;

struct Voice {
    // Immediate silence: the voice is free from now on.
    void stop() {
        active = false;
        program = nullptr;
        group = nullptr;
        slot = nullptr;
        wave = nullptr;
        matrix = nullptr;
        output = nullptr;
        channel = nullptr;
    }

    bool active = false;
    std::uint32_t serial = 0;
    Program* program = nullptr;
    Group* group = nullptr;
    ProgramSlot* slot = nullptr;
    MvPlug::Wave* wave = nullptr;
    WaveMatrix* matrix = nullptr;
    const OutputBus* output = nullptr;
    Channel* channel = nullptr;
};

}  // namespace ZV
