#pragma once
// A small bank built in code and a plug-in to play it, for the engine tests.
#include <memory>
#include <vector>

#include "mvplug/wave/Wave.h"
#include "zelvic/engine/Zelvic.h"

namespace EngineTest {

// The plug-in is reference counted; tests release it through a handle.
struct Plugin {
    Plugin();
    ~Plugin();
    ZV::Zelvic* operator->() { return p; }
    ZV::Zelvic& operator*() { return *p; }
    ZV::Zelvic* p;
};

// A mono wave of a sine (or of the given samples).
MvLib::SharedRef<MvPlug::Wave> sineWave(double hz, std::uint32_t frames, std::uint32_t rate = 44100,
                                        std::uint8_t root = 60);
MvLib::SharedRef<MvPlug::Wave> waveOf(const std::vector<float>& samples, std::uint32_t rate = 44100,
                                      std::uint8_t root = 60);

// A program with one group over the whole keyboard playing the wave, in a
// slot on the channel, in a performance that becomes current.
struct Bound {
    MvLib::SharedRef<ZV::Program> program;
    MvLib::SharedRef<ZV::Group> group;
    MvLib::SharedRef<ZV::ProgramSlot> slot;
    MvLib::SharedRef<ZV::Performance> performance;
};
Bound install(ZV::Zelvic& z, MvPlug::Wave& wave, std::uint8_t channel = 0);
// Another group in the same program.
ZV::Group& addGroup(Bound& s, MvPlug::Wave& wave);

// Renders blocks of n frames into 16 host channels; returns channel 0 (and 1).
struct Render {
    explicit Render(int frames);
    void block(ZV::Zelvic& z, int n);
    std::vector<std::vector<float>> channels;  // 16 x frames
    std::vector<float> left, right;            // everything rendered so far
    bool record = true;                        // off inside allocation guards
};

int activeVoices(ZV::Zelvic& z);

}  // namespace EngineTest
