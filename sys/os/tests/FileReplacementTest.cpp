// The temporary's name is told before the file exists (a signal handler
// that knows it can then never miss it); a device is written directly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "sys/os/FileReplacement.h"

namespace fs = std::filesystem;

TEST(FileReplacement, TellsEachTemporarysNameBeforeTheFileExists) {
    const fs::path dir = fs::temp_directory_path() / ("mvrepl-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string target = (dir / "out.bin").string();
    // A stale temporary of this process's number takes the first name.
    const std::string stale = (dir / (".out.bin." + std::to_string(::getpid()) + "-0.tmp")).string();
    { std::ofstream(stale) << "x"; }
    std::vector<std::pair<std::string, bool>> heard;
    {
        Sys::Os::FileReplacement r(target,
                                   [&](const std::string& p) { heard.emplace_back(p, fs::exists(p)); });
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0], std::make_pair(stale, true));  // taken: the next name is tried
        EXPECT_EQ(heard[1].first, r.path());
        EXPECT_FALSE(heard[1].second);
        EXPECT_TRUE(fs::exists(r.path()));
    }
    EXPECT_FALSE(fs::exists(heard[1].first));
    EXPECT_FALSE(fs::exists(target));

    heard.clear();
    {
        Sys::Os::FileReplacement r("/dev/null", [&](const std::string& p) { heard.emplace_back(p, false); });
        EXPECT_TRUE(r.direct());
    }
    EXPECT_TRUE(heard.empty());
    fs::remove_all(dir);
}
