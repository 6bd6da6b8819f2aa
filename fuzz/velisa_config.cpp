// Velisa.con as found on disk: the block ends as the defaults with at most
// the file's first block bytes over them, and writes back as 463 bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "velisa/files/VelisaConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VelisaConfig c;
    resetVelisaConfig(c);
    const int32_t r = parseVelisaConfig(data, size, c);
    if (r != 0 && r != 4 && r != 5) std::abort();
    VelisaConfig d;
    resetVelisaConfig(d);
    if (r != 0 && std::memcmp(&c, &d, sizeof c) != 0) {
        std::fprintf(stderr, "velisa_config: a refused file changed the block\n");
        std::abort();
    }
    return 0;
}
