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
        // Also over folders the caller's environment names: a test must
        // never write to the user's real ones.
        ::setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
    }
    ~ScratchUserFolders() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
} scratchUserFolders;

}  // namespace
