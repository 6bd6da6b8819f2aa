// The multi-effect's assignment file reader over arbitrary bytes, then a
// few messages through what was read.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "fuzz/TambrelFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tambrix& t = MvFuzz::tambrel();
    const std::string& path = MvFuzz::scratchPath(".ma");
    MvFuzz::writeScratch(path, data, size);
    podoStr p(path.c_str());
    if (t.readMidiAssignFile(p) == 0)
        for (int c = 0; c < 128; c += 9) t.handleMidiMessage(0xB0, static_cast<std::uint8_t>(c), 64);
    return 0;
}
