#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "podo/Log.h"
#include "tests/support/Fixtures.h"

namespace {

std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PodoLogTest : public ::testing::Test {
  protected:
    void SetUp() override { ::setenv("QUORVIN_DEBUG_OUTPUT", "1", 1); }
    void TearDown() override {
        podoLogClose();
        ::unsetenv("QUORVIN_DEBUG_OUTPUT");
    }
    // What one call wrote to the debugger output.
    template <typename F>
    static std::string debugOutput(F&& f) {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    MvTest::TempDir dir;
};

TEST_F(PodoLogTest, LevelsAndPrefixes) {
    struct Case {
        int level;
        const char* line;
    } cases[] = {{-1, ""},
                 {0, "? msg 7\n"},
                 {1, "- msg 7\n"},
                 {2, "(warning) msg 7\n"},
                 {3, "[ERROR] msg 7\n"},
                 {4, "[!!!FATAL!!!] msg 7\n"},
                 {5, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(debugOutput([&] { podoLog(c.level, true, "msg %d", 7); }), c.line) << c.level;
    EXPECT_EQ(debugOutput([] { podoLog(3, true, "%s", ""); }), "[ERROR] \n");
}

TEST_F(PodoLogTest, TheDebuggerOutputIsSilentUnlessAskedFor) {
    ::unsetenv("QUORVIN_DEBUG_OUTPUT");
    EXPECT_EQ(debugOutput([] { podoLog(3, true, "quiet"); }), "");
    ::setenv("QUORVIN_DEBUG_OUTPUT", "0", 1);
    EXPECT_EQ(debugOutput([] { podoLog(3, true, "quiet"); }), "");
}

TEST_F(PodoLogTest, FileLinesCarryTheStampAndOnlyThey) {
    const auto file = dir / "Tambrel.log";
    podoLogSetFile(file.c_str());
    const std::string toFile =
        debugOutput([] { podoLog(3, true, "%s - %s", "Tambrel.con", "file can't be accessed."); });
    const std::string notToFile = debugOutput([] { podoLog(1, false, "install path"); });
    EXPECT_EQ(notToFile, "- install path\n");
    const std::regex stamped(
        R"(\[(\d{4})/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] \[ERROR\] Tambrel\.con - file can't be accessed\.\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(toFile, m, stamped)) << toFile;
    EXPECT_GE(std::stoi(m[1]), 2024);
    EXPECT_EQ(readText(file), toFile);  // the file got the line, not the other one
    // Appended, never held open; after closing, lines stay out of the file.
    podoLog(2, true, "second");
    podoLogClose();
    podoLog(2, true, "third");
    const std::string text = readText(file);
    EXPECT_EQ(text.find("third"), std::string::npos);
    EXPECT_NE(text.find("] (warning) second\n"), std::string::npos);
    // A file that cannot be opened loses the file line only.
    podoLogSetFile((dir / "missing" / "x.log").c_str());
    EXPECT_NE(debugOutput([] { podoLog(3, true, "still here"); }).find("[ERROR] still here\n"),
              std::string::npos);
}

TEST_F(PodoLogTest, LongMessagesAreCutAndKeepTheirLineEnd) {
    const std::string longText(3000, 'm');
    std::string line = debugOutput([&] { podoLog(1, true, "%s", longText.c_str()); });
    EXPECT_EQ(line.size(), 1023u);  // prefix, message, line end: the 1024-byte buffer with its terminator
    EXPECT_EQ(line.back(), '\n');
    podoLogSetFile((dir / "cut.log").c_str());
    line = debugOutput([&] { podoLog(1, true, "%s", longText.c_str()); });
    EXPECT_EQ(line.size(), 1023u);
    EXPECT_EQ(line.back(), '\n');
    // Never inside a character.
    std::string euros;
    for (int i = 0; i < 500; ++i) euros += "\xe2\x82\xac";
    podoLogClose();
    line = debugOutput([&] { podoLog(1, true, "%s", euros.c_str()); });
    EXPECT_EQ(line.substr(0, 2), "- ");
    EXPECT_EQ((line.size() - 3) % 3, 0u);
    EXPECT_EQ(line.back(), '\n');
}

TEST_F(PodoLogTest, TheSynthesizersLog) {
    struct Case {
        int level;
        const char* out;
    } cases[] = {{1, "\n"},
                 {2, "\n"},
                 {3, "(i) a 100%d\n"},
                 {4, "[warning] a 100%d\n"},
                 {5, "<ERROR> a 100%d\n"},
                 {6, "a 100%d\n"},
                 {7, "\n"}};
    for (const Case& c : cases)
        // The message is written as text, never used as a format again.
        EXPECT_EQ(debugOutput([&] { logMessage(c.level, "a %s", "100%d"); }), c.out) << c.level;

    // Not enabled: the header goes to the debugger output.
    const std::string header = debugOutput([] { openLogFile("Velisa", false, "/nowhere/"); });
    EXPECT_TRUE(std::regex_match(
        header, std::regex("=+\n \\d{4}\\.\\d{1,2}\\.\\d{1,2} - \\d{2}:\\d{2}:\\d{2}\n-+\n")))
        << header;
    // Enabled: folder + name + ".log", header and lines in the file, nothing on the debugger output.
    const std::string folder = dir.path().string() + "/";
    std::string out = debugOutput([&] {
        EXPECT_TRUE(openLogFile("Velisa", true, folder.c_str()));
        logMessage(5, "instance #%d", 1);
        closeLogFile();
    });
    EXPECT_EQ(out, "");
    const std::string text = readText(dir / "Velisa.log");
    EXPECT_TRUE(std::regex_match(
        text, std::regex("=+\n \\d{4}\\.\\d+\\.\\d+ - [\\d:]+\n-+\n<ERROR> instance #1\n=+\n\n\n")))
        << text;
    // A log that cannot be opened says so and stays without file.
    out = debugOutput([] { EXPECT_FALSE(openLogFile("Velisa", true, "/nonexistent-folder/")); });
    EXPECT_EQ(out.rfind("Log file open error.", 0), 0u) << out;
    closeLogFile();
}

}  // namespace
