// A Velisa patch category or user bank as found on disk, then the same bytes
// as a colour file over what was read and as a whole list: refused with a
// text or read, and a category that was read writes back as bytes that read
// the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "velisa/files/VelisaPatches.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (bool user : {false, true}) {
        PatchCategory c;
        int failed = -1;
        bool swapped = false;
        if (const char* error = parsePatchCategory(data, size, user, c, failed, swapped)) {
            if (!error[0] || !c.patches.empty()) std::abort();
            continue;
        }
        const auto bytes = writePatchCategory(c, user);
        PatchCategory again;
        if (parsePatchCategory(bytes.data(), bytes.size(), user, again, failed, swapped)) std::abort();
        if (writePatchCategory(again, user) != bytes) std::abort();
    }
    VelisaPatchLibrary lib;
    lib.categories.resize(2);
    lib.categories[1].number = 7;
    lib.categoryIndex[7] = 1;
    lib.categories[1].patches.resize(3);
    bool swapped = false;
    if (!parsePatchColors(data, size, lib, swapped))
        for (const PatchRecord& p : lib.categories[1].patches)
            if (p.colour < 0 || p.colour > 4) std::abort();
    // The whole list, as the library tool dumps it: a refused file yields no entry.
    std::vector<PatchColorEntry> entries;
    if (readPatchColorEntries(data, size, SIZE_MAX, entries, swapped) && !entries.empty()) std::abort();
    return 0;
}
