// The Sequencer's file readers: a Standard MIDI File imported into a
// pattern stays within its 64 steps and five lanes, whatever its bytes, and
// a pattern or lane file is read only at its exact size.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "velisa/editor/VelisaPatterns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of its own size, so that a read past the end is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    for (int lane : {-1, 2}) {
        VelisaSeqRecord r;
        r.rate = size ? data[0] % 8 : 4;
        VelisaPatterns::importMidi(bytes.data(), bytes.size(), r, lane);
        if (r.length < 1 || r.length > 64) std::abort();
        for (const auto& l : r.lane) {
            if (l.base < 0 || l.base > 131) std::abort();
            for (int s = 0; s < 64; ++s)
                if (l.code[s] < 0 || l.code[s] > 100 || !(l.volume[s] >= 0.0f && l.volume[s] <= 1.0f))
                    std::abort();
        }
    }
    float values[VelisaPatterns::kPatternValues];
    const bool pattern =
        VelisaPatterns::readValues(bytes.data(), bytes.size(), values, VelisaPatterns::kPatternValues);
    const bool lane =
        VelisaPatterns::readValues(bytes.data(), bytes.size(), values, VelisaPatterns::kLaneValues);
    if (pattern != (size == VelisaPatterns::kPatternBytes) || lane != (size == VelisaPatterns::kLaneBytes))
        std::abort();
    return 0;
}
