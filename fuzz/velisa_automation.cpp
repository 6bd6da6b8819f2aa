// Velisa.atm as found on disk: a refused file changes nothing, a read one
// holds its map within 0..28641 and writes back as 35588 bytes.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "velisa/files/VelisaAssign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto a = std::make_unique<VelisaAssignments>();
    a->resetMidiAssignments(true);
    std::memset(a->automationMap, 0, sizeof a->automationMap);
    const auto before = a->automationFileBytes();
    const int32_t r = a->parseAutomationFile(data, size);
    if (r != 0) {
        if ((r != 4 && r != 5) || a->automationFileBytes() != before) std::abort();
        return 0;
    }
    for (int32_t v : a->automationMap)
        if (v < 0 || v > kVelisaAutomationEntries) std::abort();
    if (a->automationFileBytes().size() != kVelisaAtmSize) std::abort();
    return 0;
}
