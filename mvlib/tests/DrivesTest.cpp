// The drive list: the root, then the home folder when it is one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "mvlib/Drives.h"
#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

namespace {

// Sets HOME for the lifetime of the object. HOME belongs to the whole process, so the destructor
// puts the old state back even when an ASSERT leaves the test early.
struct HomeScope {
    explicit HomeScope(const std::string& value) {
        // Copied into a string before setenv() runs, because the pointer from getenv() may not
        // survive a change to the variable.
        if (const char* h = std::getenv("HOME")) saved = h;
        ::setenv("HOME", value.c_str(), 1);
    }
    ~HomeScope() {
        if (saved)
            ::setenv("HOME", saved->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    // Empty when HOME was not set at all, so the destructor can tell "unset it again" from "set it
    // to an empty text".
    std::optional<std::string> saved;
};

TEST(Drives, TheRootThenAnExistingHomeFolder) {
    MvTest::TempDir tmp;
    const std::string home = tmp.path().string();
    struct Case {
        std::string home;
        std::vector<std::u16string> roots;
    } cases[] = {
        {home, {u"/", MvLib::fromUtf8(home)}},
        {home + "/", {u"/", MvLib::fromUtf8(home)}},  // no trailing separator
        {"/", {u"/"}},                                // the root once
        {home + "/missing", {u"/"}},
    };
    for (const Case& c : cases) {
        // Ends with each pass, so HOME is back to its outer value before the next case sets it.
        HomeScope scope(c.home);
        std::vector<std::u16string> roots;
        for (const auto& d : MvLib::FS::listDrives()) roots.push_back(d.root);
        EXPECT_EQ(roots, c.roots) << c.home;
    }
    HomeScope scope(home);
    const auto drives = MvLib::FS::listDrives();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].text, u"");  // shown by its root
    EXPECT_EQ(drives[1].text, u"Home");
}

}  // namespace
