// The multi-effect's settings file reader over arbitrary bytes.
#include <cstdint>
#include <filesystem>

#include "fuzz/FuzzSupport.h"
#include "fuzz/TambrelFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Must come before path is built, as it sets XDG_DATA_HOME. writeScratch makes no folders, so
    // the parent must exist by then.
    Tambrix& t = MvFuzz::tambrel();
    static const std::string path =
        std::string(std::getenv("XDG_DATA_HOME")) + "/Quorvin/Tambrel/Tambrel.con";
    MvFuzz::writeScratch(path, data, size);
    t.readConfigFile();
    return 0;
}
