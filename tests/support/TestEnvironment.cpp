// Every test keeps the user's folders to itself: settings.ini, the key store
// and presets go to a scratch folder of its own, made fresh before the test
// and removed after it, so tests never touch the real ones, parallel test
// programs never share a file, and no test sees what an earlier one in the
// same process left behind.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Points XDG_DATA_HOME and XDG_CONFIG_HOME at base/data and base/config.
void useFolders(const fs::path& base) {
    std::error_code ec;
    fs::create_directories(base / "data", ec);
    fs::create_directories(base / "config", ec);
    // Also over folders the caller's environment names: a test must
    // never write to the user's real ones.
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
}

// The process's own folder: for what runs before the first test and after
// the last (static objects, test discovery).
struct ScratchUserFolders {
    ScratchUserFolders() {
        std::error_code ec;
        path = fs::temp_directory_path(ec) / ("mvtest-home-" + std::to_string(::getpid()));
        useFolders(path);
    }
    ~ScratchUserFolders() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
} scratchUserFolders;

// The tests' own tools (tests/support/bin, an xvfb-run that does not race)
// come first on the PATH of every program a test starts.
const bool toolsOnPath = [] {
    const char* old = std::getenv("PATH");
    const std::string path = std::string(MV_SOURCE_DIR "/tests/support/bin") + (old && *old ? ":" : "") + (old ? old : "");
    ::setenv("PATH", path.c_str(), 1);
    return true;
}();

// A fresh pair of folders for each test, inside the process's folder.
class FoldersPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        current_ = scratchUserFolders.path / ("test-" + std::to_string(++count_));
        useFolders(current_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code ec;
        fs::remove_all(current_, ec);
        useFolders(scratchUserFolders.path);
    }
    fs::path current_;
    int count_ = 0;
};

// Installed before main runs: every test program links this file whole.
const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FoldersPerTest);
    return true;
}();

}  // namespace
