/*
 * Checks key store writes by the exact text of the files they leave, and runAndWait by what sh
 * does with its arguments. Each test works in its own temporary folder. A key such as
 * Software\Quorvin\Tambrel lands in Quorvin/Tambrel.keys under the root: the leading Software is
 * dropped and the last part names the file. Tests that use the user's and machine's folders
 * redirect them first through EnvScope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sys/os/KeyStore.h"
#include "sys/os/Spawn.h"
#include "sys/os/System.h"
#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text, so a missing file fails the comparisons below.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sets an environment variable for the scope's life.
struct EnvScope {
    // A null value unsets the variable for the scope.
    EnvScope(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        // Copied, because the setenv or unsetenv that follows may invalidate the pointer from
        // getenv.
        if (old) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvScope() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the scope; string literals do.
    const char* name_;
    bool had_;
    std::string old_;
};

TEST(KeyStoreWrite, ReplacesOneLineAndKeepsTheRest) {
    MvTest::TempDir dir;
    const std::string root = (dir / "config").string();
    const std::string key = "Software\\Quorvin\\Tambrel";
    // Folders are made, the root included.
    ASSERT_TRUE(Sys::Os::writeKeyUnder(root, key, "Path - BankFXB Import", "/home/u/banks/a.fxb"));
    const fs::path file = dir / "config" / "Quorvin" / "Tambrel.keys";
    EXPECT_EQ(readText(file), "Path - BankFXB Import=/home/u/banks/a.fxb\n");
    // The seeded line differs from the written name in case and has spaces around "=", yet must be
    // found and replaced where it stands. The comment loses its carriage return, the broken line
    // survives, and the new name goes to the end.
    MvTest::writeFile(file, std::string("# kept\r\nPATH - bankfxb import = /old\nOther=1\nbroken line\n"));
    ASSERT_TRUE(Sys::Os::writeKeyUnder(root, key, "Path - BankFXB Import", "/new/b.fxb"));
    ASSERT_TRUE(Sys::Os::writeKeyUnder(root, key, "Initial Preset", "050003"));
    EXPECT_EQ(readText(file),
              "# kept\nPath - BankFXB Import=/new/b.fxb\nOther=1\nbroken line\nInitial Preset=050003\n");
    EXPECT_EQ(*Sys::Os::readKeyUnder(root, key, "path - bankfxb import"), "/new/b.fxb");
    // An empty name is valid and reads back like the others.
    ASSERT_TRUE(Sys::Os::writeKeyUnder(root, key, "", "default"));
    EXPECT_EQ(*Sys::Os::readKeyUnder(root, key, ""), "default");
    // Nothing is left beside the file.
    int entries = 0;
    // A temporary left behind would make the count 2.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "config" / "Quorvin")) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(KeyStoreWrite, TheNewFileIsMovedIntoPlace) {
    MvTest::TempDir dir;
    const std::string root = dir.path().string();
    ASSERT_TRUE(Sys::Os::writeKeyUnder(root, "Quorvin/Velisa", "Path", "/a"));
    // A second name for the old file still shows the old text: the file was
    // replaced, never rewritten in place.
    fs::create_hard_link(dir / "Quorvin" / "Velisa.keys", dir / "old.keys");
    ASSERT_TRUE(Sys::Os::writeKeyUnder(root, "Quorvin/Velisa", "Path", "/b"));
    EXPECT_EQ(readText(dir / "old.keys"), "Path=/a\n");
    EXPECT_EQ(readText(dir / "Quorvin" / "Velisa.keys"), "Path=/b\n");
}

TEST(KeyStoreWrite, RefusesWhatWouldNotReadBack) {
    MvTest::TempDir dir;
    const std::string root = dir.path().string();
    // Each case spoils one part: the key is empty or climbs with "..", the name holds "=" or
    // starts with "#", the value holds a line break, or a space at an edge would be lost as
    // padding.
    struct Case {
        const char *key, *name, *value;
    } cases[] = {
        {"Software\\..\\x", "n", "v"}, {"", "n", "v"},        {"A\\B", "a=b", "v"},  {"A\\B", "#n", "v"},
        {"A\\B", "n", "two\nlines"},   {"A\\B", "n", " pad"}, {"A\\B", "pad ", "v"}, {"A\\B", "n", "cr\r"}};
    for (const Case& c : cases) EXPECT_FALSE(Sys::Os::writeKeyUnder(root, c.key, c.name, c.value)) << c.name;
    // The refused writes to A\B must not create its folder either.
    EXPECT_FALSE(fs::exists(dir / "A"));
    // A root that cannot hold folders: false, and the file there is untouched.
    MvTest::writeFile(dir / "plain", std::string("data"));
    EXPECT_FALSE(Sys::Os::writeKeyUnder((dir / "plain").string(), "A\\B", "n", "v"));
    EXPECT_EQ(readText(dir / "plain"), "data");
}

TEST(KeyStoreWrite, TheUsersPartAndTheMachinesFolder) {
    MvTest::TempDir dir;
    // Lives to the end of the test, so each writeKey below stays out of the real user's
    // configuration.
    EnvScope user("XDG_CONFIG_HOME", (dir / "user").c_str());
    ASSERT_TRUE(Sys::Os::writeKey("Software\\Quorvin\\Tambrel", "Path - ProgramFXP Export", "/p"));
    EXPECT_EQ(readText(dir / "user" / "Quorvin" / "Tambrel.keys"), "Path - ProgramFXP Export=/p\n");
    struct Case {
        const char* dirs;
        const char* folder;
    } cases[] = {{nullptr, "/etc/xdg"},
                 {"", "/etc/xdg"},
                 {"/m1:/m2", "/m1"},
                 {"/only", "/only"},
                 {"relative:/m2", "/etc/xdg"}};
    // Null means unset. "relative:/m2" gives /etc/xdg and not /m2, since only the first entry is
    // looked at.
    for (const Case& c : cases) {
        EnvScope dirs("XDG_CONFIG_DIRS", c.dirs);
        EXPECT_EQ(Sys::Os::machineConfigFolder(), c.folder) << (c.dirs ? c.dirs : "(unset)");
    }
    // The machine's value under the first folder, the user's over it.
    fs::create_directories(dir / "machine" / "Quorvin");
    MvTest::writeFile(dir / "machine" / "Quorvin" / "Tambrel.keys",
                      std::string("Path=/opt/tambrel\nOther=m\n"));
    EnvScope dirs("XDG_CONFIG_DIRS", (dir / "machine").string().append(":/etc/xdg").c_str());
    // The user's file has no "Path", so the machine's value shows through.
    EXPECT_EQ(*Sys::Os::readKey("Software\\Quorvin\\Tambrel", "Path"), "/opt/tambrel");
    ASSERT_TRUE(Sys::Os::writeKey("Software\\Quorvin\\Tambrel", "Other", "u"));
    // Both files now hold "Other", and the user's "u" wins over the machine's "m".
    EXPECT_EQ(*Sys::Os::readKey("Software\\Quorvin\\Tambrel", "Other"), "u");
}

TEST(Spawn, RunsByNameWithAnArgumentVector) {
    MvTest::TempDir dir;
    // One argument stays one argument: no shell splits or expands it.
    const std::string out = (dir / "args").string();
    // After sh -c, the argument behind the script becomes $0, here the output file; the other
    // three arrive as "$@" and are printed with a bar after each.
    EXPECT_EQ(Sys::Os::runAndWait({"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "$HOME", ";x"}),
              0);
    EXPECT_EQ(readText(out), "a b|$HOME|;x|");
    EXPECT_EQ(Sys::Os::runAndWait({"sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(Sys::Os::runAndWait({"no-such-program-here"}), -1);
    // An empty vector is refused before any process starts.
    EXPECT_EQ(Sys::Os::runAndWait({}), -1);
}

}  // namespace
