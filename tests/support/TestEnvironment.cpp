// Every test program keeps the user's folders to itself: settings.ini, the
// key store and presets go to a scratch folder per process, so tests never
// touch the real ones and parallel test programs never share a file.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct ScratchUserFolders {
    ScratchUserFolders() {
        std::error_code ec;
        path = std::filesystem::temp_directory_path(ec) / ("mvtest-home-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "data", ec);
        std::filesystem::create_directories(path / "config", ec);
        // A test that sets its own folders before this runs keeps them.
        ::setenv("XDG_DATA_HOME", (path / "data").c_str(), 0);
        ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 0);
    }
    ~ScratchUserFolders() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
} scratchUserFolders;

}  // namespace
