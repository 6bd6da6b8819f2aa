/*
 * Checks the mixin that gives a plug-in its folders, its stored settings and its log, and the
 * framework class that joins this mixin to a VST effect. The fixture points the XDG variables into
 * a temporary folder, and a mixin works out its folders while it is being constructed. A test that
 * wants a certain install path therefore writes the machine's key file first and builds the mixin
 * afterwards. The log file is shared between instances, which is why one test controls their
 * lifetimes by hand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "podo/CrashFilter.h"
#include "podo/Log.h"
#include "podo/QrvnVST.h"
#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A missing file reads as empty text. A check that some text is absent would then pass by itself,
// so the log test also looks for lines that must be present.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ownFolder() {
    char exe[4096] = {};
    // readlink does not terminate the text. Reading at most 4095 bytes into a zeroed array of 4096
    // leaves a terminator in place.
    if (::readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return {};
    return fs::path(exe).parent_path().string() + "/";
}

// Other opcodes get 0, the usual answer of a host that does not handle a request.
intptr_t hostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == 1 ? 2400 : 0;  // the host's VST version
}

class QrvnVSTTest : public ::testing::Test {
  protected:
    // This has to happen before a test builds a mixin. The debug variable sends log lines to
    // stderr, where the tests capture them, and an inherited crash report setting is removed
    // because it could install the exception filter.
    void SetUp() override {
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            if (const char* old = std::getenv(v)) saved.emplace_back(v, old);
        ::unsetenv("QUORVIN_CRASHREPORT");
        ::setenv("QUORVIN_DEBUG_OUTPUT", "1", 1);
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir / "machine").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QUORVIN_DEBUG_OUTPUT");
        ::unsetenv("XDG_CONFIG_DIRS");
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
    }
    // The values are copied into strings, because the pointer getenv returns may stop being valid
    // once the same variable is set again.
    std::vector<std::pair<std::string, std::string>> saved;
    // The closing slash belongs to the result, since the mixin returns its folders in that form.
    std::string appFolder() const { return (dir / "data" / "Quorvin" / "Tambrel").string() + "/"; }
    MvTest::TempDir dir;
};

TEST_F(QrvnVSTTest, IdentityAndFolders) {
    testing::internal::CaptureStderr();
    {
        // Capturing starts before this line because the constructor itself writes the warning and
        // the folder lines.
        qrvnVST mixin;
        const std::string out = testing::internal::GetCapturedStderr();
        // No machine value "Path": the library's own folder, with the warning.
        EXPECT_THAT(out, HasSubstr("(warning) VST:Quorvin:Tambrel:Install path information not found.\n"));
        EXPECT_STREQ(mixin.getInstallPath()->c_str(), ownFolder().c_str());
        EXPECT_THAT(out, HasSubstr("- VST:Quorvin:Tambrel:Path(Appl): " + ownFolder() + "\n"));
        EXPECT_STREQ(mixin.getApplicationPath()->c_str(), appFolder().c_str());
        // Nothing in the test made this folder; constructing the mixin did.
        EXPECT_TRUE(fs::is_directory(appFolder()));
        EXPECT_STREQ(mixin.getLogFilePath().c_str(), (appFolder() + "Tambrel.log").c_str());
        EXPECT_EQ(mixin.getFlag(), 'L');
        // The upload is off: no project, no tracker, and no filter without the variable.
        EXPECT_EQ(mixin.getTrackerProjectId(), 0);
        EXPECT_EQ(const_cast<podoStr&>(mixin.getTrackerEndpoint()).length(), 0u);
        EXPECT_FALSE(windExceptionHandler::installed());
    }
    fs::create_directories(dir / "machine" / "Quorvin");
    MvTest::writeFile(dir / "machine" / "Quorvin" / "Tambrel.keys",
                      std::string("Path=/opt/quorvin/tambrel\n"));
    testing::internal::CaptureStderr();
    // A new instance is needed to see the key file written above. Its value has no closing slash,
    // but the install path comes back with one.
    qrvnVST mixin;
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, ::testing::Not(HasSubstr("not found")));
    EXPECT_STREQ(mixin.getInstallPath()->c_str(), "/opt/quorvin/tambrel/");
    EXPECT_STREQ(mixin.getApplicationPath()->c_str(), appFolder().c_str());
}

TEST_F(QrvnVSTTest, RegistryForwarders) {
    qrvnVST mixin;
    podoStr name("Path - BankFXB Import"), value("/home/u/a.fxb"), out("unchanged");
    // A failed read leaves the output alone, so a caller can put its default there beforehand.
    EXPECT_FALSE(mixin.registryReadUser(name, out));
    EXPECT_STREQ(out.c_str(), "unchanged");
    EXPECT_TRUE(mixin.registryWriteUser(name, value));
    EXPECT_EQ(readText(dir / "config" / "Quorvin" / "Tambrel.keys"), "Path - BankFXB Import=/home/u/a.fxb\n");
    // The first argument chooses the part: true for the user's, false for the machine's.
    EXPECT_TRUE(mixin.registryRead(true, name, out));
    EXPECT_STREQ(out.c_str(), "/home/u/a.fxb");
    EXPECT_FALSE(mixin.registryWrite(false, name, value));  // the machine's part is read only
    EXPECT_FALSE(mixin.registryRead(false, name, out));
}

TEST_F(QrvnVSTTest, OwnFilesAreReadFromTheUsersFolderFirst) {
    fs::create_directories(dir / "install");
    fs::create_directories(dir / "machine" / "Quorvin");
    MvTest::writeFile(dir / "machine" / "Quorvin" / "Tambrel.keys",
                      "Path=" + (dir / "install").string() + "\n");
    MvTest::writeFile(dir / "install" / "Tambrel.fxb", std::string("bank"));
    MvTest::writeFile(dir / "install" / "Tambrel.ma", std::string("factory"));
    qrvnVST mixin;
    // The user's copy is written after construction, which is what creates the application folder.
    // readPathOf still finds it, so the choice between the two folders is made at the call.
    MvTest::writeFile(fs::path(appFolder()) / "Tambrel.ma", std::string("user"));
    EXPECT_STREQ(mixin.readPathOf("Tambrel.ma").c_str(), (appFolder() + "Tambrel.ma").c_str());
    EXPECT_STREQ(mixin.readPathOf("Tambrel.fxb").c_str(),
                 ((dir / "install").string() + "/Tambrel.fxb").c_str());
    // Neither has it: the install folder's name, which the reader reports as missing.
    EXPECT_STREQ(mixin.readPathOf("Tambrel.con").c_str(),
                 ((dir / "install").string() + "/Tambrel.con").c_str());
}

TEST_F(QrvnVSTTest, TheLogKeepsItsFileWhileAnInstanceLives) {
    const std::string log = appFolder() + "Tambrel.log";
    // Plain pointers let the test end each life at a chosen point. Deleting the first instance
    // must not close the log that the second still uses; after the last one is gone, a message no
    // longer reaches the file.
    auto* a = new qrvnVST;
    auto* b = new qrvnVST;
    podoLog(3, true, "first");
    delete a;
    podoLog(3, true, "second");
    delete b;
    podoLog(3, true, "third");
    const std::string text = readText(log);
    EXPECT_THAT(text, HasSubstr("[ERROR] first\n"));
    EXPECT_THAT(text, HasSubstr("[ERROR] second\n"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("third")));
}

TEST_F(QrvnVSTTest, TheFrameworkClassJoinsBaseAndMixin) {
    qrvnVSTEffectAutomated effect(hostCallback, 128, 31);
    // A plain effect serves as the reference, so the test shows that joining the mixin leaves the
    // category as the base reports it.
    EXPECT_EQ(effect.getPlugCategory(), podoVSTEffect(hostCallback, 1, 1).getPlugCategory());
    EXPECT_STREQ(effect.getProductName(), "Tambrel");
    EXPECT_STREQ(effect.getApplicationPath()->c_str(), appFolder().c_str());
    EXPECT_EQ(effect.canDo("receiveVstMidiEvent"), 1);
}

}  // namespace
