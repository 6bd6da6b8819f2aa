#include "bench/ScratchHome.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace Bench {
namespace {

// Made before main, so no plug-in reads the user's own settings first.
struct Home {
    Home() {
        path = std::filesystem::temp_directory_path() / ("mv-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~Home() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
} home;

}  // namespace

const std::filesystem::path& scratchHome() {
    return home.path;
}

}  // namespace Bench
