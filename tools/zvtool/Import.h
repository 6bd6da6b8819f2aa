#pragma once
// An instrument file (SoundFont 2, SFZ, EXS, AKP, or the sampler's own
// program or bank document) imported into a fresh bank.
#include <cstddef>
#include <map>
#include <string>

#include "zelvic/model/Bank.h"

namespace ZvTool {

struct Imported {
    ZV::Bank bank;
    // (bank << 8 | preset) -> program index, for the SoundFont's program changes.
    std::map<int, std::size_t> presetIndex;
    bool soundFont = false;
};

// Throws what the importers throw; "Not an instrument file: " for others.
void importInto(Imported& out, const std::u16string& path);

}  // namespace ZvTool
