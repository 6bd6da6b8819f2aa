/*
 * Checks the platform layer through its public calls: loading a shared library, naming the running
 * module, environment and system queries, the version record, key files, and handing a target to a
 * desktop opener. Several failures are compared by their exact message through errorOf, so a
 * change of wording in the library shows up here. Tests that need files build them in a TempDir.
 * Some tests also change state that belongs to the whole process, such as the current directory,
 * PATH or XDG_CONFIG_HOME, and put it back at their end so that later tests start from the same
 * ground.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "mvlib/Library.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "mvlib/Version.h"
#include "sys/os/File.h"
#include "sys/os/KeyStore.h"
#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;

using MvTest::errorOf;

TEST(Library, LoadsByAbsolutePathAndFindsEntryPoints) {
    const std::u16string path = MvLib::fromUtf8(MV_TEST_LIBRARY);
    MvLib::Library lib(path);
    // The cast supplies the whole signature and nothing checks it against the exported function,
    // so a changed parameter list in the test library has to be repeated here.
    auto add = reinterpret_cast<int (*)(int, int)>(lib.getProc("mvTestAdd"));
    EXPECT_EQ(add(2, 40), 42);
    // The static form needs only the raw handle; lib is still in scope, so the library stays
    // loaded while the result is called.
    auto name = reinterpret_cast<const char* (*)()>(MvLib::Library::getProc(lib.handle(), "mvTestName"));
    EXPECT_STREQ(name(), "testlib");
    EXPECT_EQ(errorOf([&] { lib.getProc("missing"); }), "Could not find procedure : missing");
    EXPECT_THROW(lib.getProc("missing"), std::invalid_argument);

    EXPECT_EQ(errorOf([] { MvLib::Library l(u"/no/such/lib.so"); }),
              "Could not load library : /no/such/lib.so");
    // Bare names are not searched for.
    EXPECT_EQ(errorOf([] { MvLib::Library l(u"libc.so.6"); }), "Could not load library : libc.so.6");
    const std::string fileName = fs::path(MV_TEST_LIBRARY).filename().string();
    const fs::path old = fs::current_path();
    // From here "./" plus the file name leads to a library that exists, so the throw shows that
    // the form of the path is refused, not that the file is missing.
    fs::current_path(fs::path(MV_TEST_LIBRARY).parent_path());
    EXPECT_THROW(MvLib::Library l(MvLib::fromUtf8("./" + fileName)), std::invalid_argument);
    fs::current_path(old);
    MvTest::TempDir dir;
    // This path is absolute and the file exists, so the failure comes from its content; it is
    // reported with the same exception type as a missing file.
    MvTest::writeFile(dir / "bad.so", std::string("not a library"));
    EXPECT_THROW(MvLib::Library l(MvLib::fromUtf8((dir / "bad.so").string())), std::invalid_argument);
}

TEST(Library, OwnModuleIsThisProgram) {
    const MvLib::ModuleHandle m = MvLib::thisModule();
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(MvLib::thisModule(), m);
    // /proc/self/exe is the kernel's link to the running executable, which gives a path to compare
    // with that does not come from the library.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(MvLib::toUtf8(MvLib::thisModulePath()), self);
    EXPECT_EQ(MvLib::toUtf8(MvLib::thisModuleFolder()), fs::path(self).parent_path().string());
}

TEST(System, EnvironmentAndQueries) {
    ::setenv("MV_TEST_VALUE", "K\xC3\xA4se", 1);
    ::setenv("MV_TEST_EMPTY", "", 1);
    ::unsetenv("MV_TEST_UNSET");
    // The old text tells two cases apart: an unset variable leaves v alone, while a variable set
    // to nothing clears it.
    std::u16string v = u"old";
    MvLib::getEnv(v, u"MV_TEST_UNSET");
    EXPECT_EQ(v, u"old");
    MvLib::getEnv(v, u"MV_TEST_EMPTY");
    EXPECT_EQ(v, u"");
    MvLib::getEnv(v, u"MV_TEST_VALUE");
    EXPECT_EQ(v, u"K\u00e4se");
    // The returning form has no earlier value to keep, so an unset variable gives the same empty
    // text as an empty one.
    EXPECT_EQ(MvLib::getEnvString(u"MV_TEST_UNSET"), u"");

    for (auto t : {u"1", u"true", u"TRUE", u"tRuE"}) EXPECT_TRUE(MvLib::OS::isTrueText(t));
    // The whole text has to match: a trailing blank, a second digit or an extra letter already
    // makes it false.
    for (auto t : {u"0", u"yes", u"", u"true ", u"11", u"truex"}) EXPECT_FALSE(MvLib::OS::isTrueText(t));

    EXPECT_EQ(MvLib::OS::processId(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(MvLib::OS::allocationGranularity(), static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
    EXPECT_GE(MvLib::OS::versionInfo().major, 2u);
    // Equal addresses show that the record is handed out by reference and not built anew for each
    // call.
    EXPECT_EQ(&MvLib::OS::versionInfo(), &MvLib::OS::versionInfo());

    const auto drives = MvLib::FS::logicalDrives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].name, u"/");
}

TEST(System, ForceXPIsReadOnceFromTheEnvironment) {
    // Parent and children run this same test, and each works out its expectation from the ForceXP
    // it sees: "TRUE" counts as true text, so isVistaOrLater() must be false there, while "yes" or
    // an empty value leaves it true.
    const bool expected = !MvLib::OS::isTrueText(MvLib::getEnvString(u"ForceXP"));
    EXPECT_EQ(MvLib::OS::isVistaOrLater(), expected);
    // A child stops here; without this each child would start six children of its own, without
    // end.
    if (std::getenv("MV_TEST_CHILD")) return;
    // Each value in a fresh process, since the first answer is kept.
    for (const char* value : {"TRUE", "1", "true", "0", "yes", ""}) {
        // env sets both variables and then runs this program again, with the filter limiting it to
        // this one test. Exit status 0 means that the child's own expectation held.
        auto r = MvTest::run({"/usr/bin/env", "MV_TEST_CHILD=1", std::string("ForceXP=") + value,
                              fs::read_symlink("/proc/self/exe").string(),
                              "--gtest_filter=System.ForceXPIsReadOnceFromTheEnvironment"});
        EXPECT_EQ(r.status, 0) << value << r.out;
    }
    ::setenv("ForceXP", MvLib::OS::isVistaOrLater() ? "1" : "0", 1);
    // The value just set would turn the answer round if it were read again: after true it is "1",
    // which would give false.
    EXPECT_EQ(MvLib::OS::isVistaOrLater(), expected);
    ::unsetenv("ForceXP");
}

TEST(Version, FourCC) {
    // Characters fill the number from the high byte down, so 'A' (0x41) comes first; short text
    // leaves zero bytes at the low end, and characters after the fourth are ignored.
    EXPECT_EQ(MvLib::fourCC(u"ABCD"), 0x41424344u);
    EXPECT_EQ(MvLib::fourCC(u"AB"), 0x41420000u);
    EXPECT_EQ(MvLib::fourCC(u""), 0u);
    EXPECT_EQ(MvLib::fourCC(u"ABCDEF"), 0x41424344u);
    EXPECT_EQ(MvLib::fourCC(std::string_view("RIFF")), 0x52494646u);
    EXPECT_EQ(MvLib::fourCC(u"\u0141B"), 0x41420000u);  // low 8 bits of each character
}

TEST(Version, NumbersAndTextFromABlock) {
    MvLib::VersionBlock b;
    // Each number packs two 16-bit halves. Here the high half 3 is the major version, and the low
    // half 512 splits in hundreds into minor 5 and patch 12. In the next one 17 is the build, and
    // 6 appears only as the last part of versionText.
    b.fileVersionMS = 3 * 65536 + 512;
    b.fileVersionLS = 17 * 65536 + 6;
    b.translations = {{0x0407, 0x04e4}, {0x0409, 0x04b0}};
    // The folder name is the first translation pair, 0x0407 and 0x04e4, written as eight hex
    // digits.
    const std::u16string pre = u"\\StringFileInfo\\040704e4\\";
    b.strings = {{pre + u"VersionRemark", u"b"},
                 {pre + u"ProductName", u"Prod"},
                 {pre + u"ProductTag", u"ABCD"},
                 {u"\\StringFileInfo\\040904b0\\CompanyName", u"other translation"},
                 {pre + u"BuildTime", u"Mon Jan 05 10:00:00 2026"}};
    const MvLib::VersionInfo v(b);
    EXPECT_EQ(v.major, 3);
    EXPECT_EQ(v.minor, 5);
    EXPECT_EQ(v.patch, 12);
    EXPECT_EQ(v.build, 17);
    EXPECT_EQ(v.versionText, u"3.5.12b 17.6");
    EXPECT_EQ(v.productName, u"Prod");
    EXPECT_EQ(v.companyName, u"");  // only the first translation counts
    EXPECT_EQ(v.productTag, 0x41424344u);
    EXPECT_EQ(v.vendorTag, 0u);
    EXPECT_EQ(v.buildTime, u"Mon Jan 05 10:00:00 2026");
    // Two decimal digits each for minor and patch: (3 * 100 + 5) * 100 + 12 = 30512.
    EXPECT_EQ(v.combined(), 30512);

    MvLib::VersionBlock none = b;
    none.translations.clear();
    EXPECT_EQ(errorOf([&] { MvLib::VersionInfo x(none); }), "Could not query version info");
    // Starting again from b brings the translations back, so the second failure is due to
    // hasFixedInfo alone.
    none = b;
    none.hasFixedInfo = false;
    EXPECT_EQ(errorOf([&] { MvLib::VersionInfo x(none); }), "Could not query version info");

    EXPECT_EQ(MvLib::formatBuildTime(86400), u"1970-01-02 00:00:00");
    // 951782400 is midnight UTC on the leap day of 2000, and 3723 seconds are 1 hour, 2 minutes
    // and 3 seconds.
    EXPECT_EQ(MvLib::formatBuildTime(951782400 + 3723), u"2000-02-29 01:02:03");
}

TEST(Version, BuiltInRecordFollowsTheProjectVersion) {
    const MvLib::VersionInfo& v = MvLib::versionInfo;
    EXPECT_EQ(&v, &MvLib::theVersionInfo());
    EXPECT_EQ(v.productName, u"Zelvic");
    EXPECT_EQ(v.companyName, u"Morvik");
    EXPECT_EQ(v.productTag, MvLib::fourCC(u"Zelv"));
    // The project's version comes from the top CMakeLists.txt.
    std::ifstream top(MV_SOURCE_DIR "/CMakeLists.txt");
    std::string text((std::istreambuf_iterator<char>(top)), std::istreambuf_iterator<char>());
    // Searching from "project(" onwards passes over a VERSION that stands earlier, as in
    // cmake_minimum_required. If either text is missing, the result is npos and the next line
    // stops the test.
    const auto at = text.find("VERSION ", text.find("project("));
    ASSERT_NE(at, std::string::npos);
    int major = -1, minor = -1, patch = -1;
    // The 8 skips "VERSION " with its blank, so scanning starts at the first digit.
    ASSERT_EQ(MvLib::scanText(std::string_view(text).substr(at + 8), "%d.%d.%d", &major, &minor, &patch), 3);
    EXPECT_EQ(v.major, major);
    EXPECT_EQ(v.minor, minor);
    EXPECT_EQ(v.patch, patch);
    EXPECT_EQ(v.versionText, MvLib::format(u"%d.%d.%d 0.0", major, minor, patch));
    EXPECT_EQ(v.combined(), (major * 100 + minor) * 100 + patch);
    int y = 0;
    // Three characters and the terminator that %3s writes after them.
    char16_t wd[4], mon[4];
    // Starred conversions are read but neither stored nor counted, so the result is 3: weekday,
    // month and year.
    EXPECT_EQ(MvLib::scanText(v.buildTime, u"%3s %3s %*d %*d:%*d:%*d %d", wd, mon, &y), 3);
    EXPECT_GE(y, 2020);
}

TEST(KeyStore, UserOverMachineAndPlainPathsOnly) {
    MvTest::TempDir dir;
    fs::create_directories(dir / "user/Morvik");
    fs::create_directories(dir / "machine/Morvik");
    // Lower-case name, blanks around "=", a comment line and a CR before the line feed: the
    // look-up of "InstallDir" below must cope with all of them and return the bare value.
    MvTest::writeFile(dir / "user/Morvik/Zelvic Software Sampler.keys",
                      std::string("# user\ninstalldir = /home/u/zv\r\n"));
    MvTest::writeFile(dir / "machine/Morvik/Zelvic Software Sampler.keys",
                      std::string("InstallDir=/opt/zv\nOther=1\nbroken line\n"));
    // The leading "Software" is not part of the file's path, and backslashes separate folders just
    // as slashes do, so this names Morvik/Zelvic Software Sampler.keys below a root.
    const std::string key = "Software\\Morvik\\Zelvic Software Sampler";
    EXPECT_EQ(*Sys::Os::readKeyUnder((dir / "user").string(), key, "InstallDir"), "/home/u/zv");
    EXPECT_EQ(*Sys::Os::readKeyUnder((dir / "machine").string(), key, "InstallDir"), "/opt/zv");
    // readKeyUnder looks below the given root only: "Other" stands in the machine's file and is
    // not found through the user's.
    EXPECT_FALSE(Sys::Os::readKeyUnder((dir / "user").string(), key, "Other"));
    EXPECT_EQ(*Sys::Os::readKeyUnder((dir / "machine").string(), "Morvik/Zelvic Software Sampler", "other"),
              "1");
    // A refused key yields an empty path. A ".." part could lead out of the root, and an empty
    // part or an empty key names no file.
    EXPECT_TRUE(Sys::Os::keyFile("/r", "Software\\..\\x").empty());
    EXPECT_TRUE(Sys::Os::keyFile("/r", "a\\\\b").empty());
    EXPECT_TRUE(Sys::Os::keyFile("/r", "").empty());
    EXPECT_EQ(Sys::Os::keyFile("/r", "SOFTWARE/A/B"), "/r/A/B.keys");

    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "user").c_str(), 1);
    EXPECT_EQ(*Sys::Os::readKey(key, "InstallDir"), "/home/u/zv");
    ::setenv("XDG_CONFIG_HOME", (dir / "nothing").c_str(), 1);
    EXPECT_FALSE(Sys::Os::readKey("Software\\Morvik\\No Such Product", "InstallDir"));
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

#include "mvlib/Shell.h"
#include "tests/support/FakeOpener.h"

namespace {

TEST(ShellOpen, HandsTheTargetToTheOpenerAsOneArgument) {
    MvTest::FakeOpener opener;
    // Blanks, quotes and shell syntax reach the opener untouched.
    const std::u16string target = u"file:///tmp/A manual; rm -rf \"$HOME\" `x` ü.pdf";
    EXPECT_TRUE(MvLib::OS::shellOpen(target));
    EXPECT_TRUE(MvLib::OS::shellOpen(u"https://example.org/?a=1&b=2"));
    // The openers run side by side: their records come in either order.
    std::istringstream lines(opener.opened());
    // A multiset ignores the order but still notices a target handed over twice. The targets
    // arrive as UTF-8, so ü is expected as the bytes c3 bc.
    std::multiset<std::string> got;
    for (std::string line; std::getline(lines, line);) got.insert(line);
    EXPECT_EQ(got, (std::multiset<std::string>{"file:///tmp/A manual; rm -rf \"$HOME\" `x` \xc3\xbc.pdf",
                                               "https://example.org/?a=1&b=2"}));
}

TEST(ShellOpen, RefusesTargetsAnOpenerWouldMisread) {
    MvTest::FakeOpener opener;
    // A leading "-" would be read as an option, and a zero character would end the argument after
    // "a". The explicit length 3 keeps that zero inside the view.
    for (std::u16string_view bad : {std::u16string_view(u""), std::u16string_view(u"-h"),
                                    std::u16string_view(u"--manual"), std::u16string_view(u"a\0b", 3)})
        EXPECT_FALSE(MvLib::OS::shellOpen(bad));
    // Refusal has to come before anything is started: the opener must have recorded nothing.
    EXPECT_EQ(opener.opened(), "");
}

TEST(ShellOpen, FailsWithoutAnOpener) {
    const char* path = std::getenv("PATH");
    const std::string old = path ? path : "";
    // With PATH naming only this empty folder, no opener can be found by name.
    MvTest::TempDir empty;
    ::setenv("PATH", empty.path().c_str(), 1);
    EXPECT_FALSE(MvLib::OS::shellOpen(u"file:///x.pdf"));
    ::setenv("PATH", old.c_str(), 1);
}

}  // namespace
