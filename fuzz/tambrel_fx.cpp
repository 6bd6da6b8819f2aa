// The multi-effect's .fxb and .fxp readers over arbitrary bytes.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "fuzz/TambrelFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Tambrix& t = MvFuzz::tambrel();
    const std::string& path = MvFuzz::scratchPath(".fx");
    MvFuzz::writeScratch(path, data, size);
    podoStr p(path.c_str());
    // The size test guards both reads. Only 'B' at byte 9 with 'h' at byte 11 picks the bank
    // reader; shorter inputs go to loadProgram.
    if (size >= 12 && data[11] == 'h' && data[9] == 'B')
        t.loadBank(p);
    else
        t.loadProgram(p);
    return 0;
}
