// AKP instruments: the whole import over one file whose samples are never found.
#include "zelvic/docs/Akp.h"
#include "ImportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return MvFuzz::importOnce(data, size, ".akp", ZV::loadAKP);
}
