#pragma once
// An instrument file (SoundFont 2, SFZ, EXS, AKP, or the sampler's own
// program, performance or bank document) imported into a fresh bank, and a
// sampler set up to play it.
#include <cstddef>
#include <map>
#include <string>

#include "zelvic/model/Bank.h"

namespace ZV {
class Zelvic;
}

namespace ZvTool {

struct Imported {
    ZV::Bank bank;
    // (bank << 8 | preset) -> program index, for --bank and --preset.
    std::map<int, std::size_t> presetIndex;
    bool soundFont = false;
};

// Throws what the importers throw; "Not an instrument file: " for others.
void importInto(Imported& out, const std::u16string& path);

// What plays: a performance of the file by its position, one program on
// every channel (by its position, or a SoundFont's bank and preset), or,
// all left at -1, the file's own performance (the bank's current one).
struct PlayChoice {
    int performance = -1;
    int program = -1;
    int bank = -1, preset = -1;
};

// Gives the sampler the imported bank and makes the chosen performance
// current. A file of programs only, or a chosen program, plays on a
// performance of 16 slots made for it. A SoundFont's program changes select
// its presets by number on each channel. Throws std::runtime_error naming
// what the file lacks. Call before resume.
void setUp(ZV::Zelvic& z, Imported& in, const PlayChoice& choice);

}  // namespace ZvTool
