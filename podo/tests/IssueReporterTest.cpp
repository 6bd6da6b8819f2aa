/*
 * Follows whole exception reports from windIssueReporterMantis to a local server that plays the
 * tracker. A report searches for the summary, reads the list page, resets the search, and then
 * creates an issue, adds the log to a private one, or sends nothing when a public one exists. The
 * tests steer this through the list page they write and through "empty_" files that make the
 * server answer nothing, and then check both the recorded requests and the files left in the log
 * folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "podo/IssueReporter.h"
#include "podo/tests/TestServer.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Built from the values in SetUp and report(): the file name of the module path, version
// 0x01040000 as v1.4, section 14 as 000E, offset 0x1234 as 00001234, and the code. The reporter
// searches for this text, so a change in its format would miss issues filed earlier.
const char* const kSummary = "[!] tambrel.so v1.4 <000E:00001234> C0000005";

class IssueReporterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GT(server.port(), 0);
        podoStr endpoint(server.base().c_str());
        reporter.setEndpoint(endpoint);
        info = std::make_unique<ExceptionInfo>();
        info->code = 0xC0000005;
        info->name = "ACCESS_VIOLATION @ 00000000 R";
        info->faultAddress = 0x7F0012345678;
        info->section = 14;
        info->offset = 0x1234;
        std::strcpy(info->modulePath, "/usr/lib/vst/tambrel.so");
        fs::create_directories(logDir.path());
        std::ofstream(log) << "[2026/12/26 10:00:00] [ERROR] === Unhandled Exception Report ===\n";
    }
    void listPage(const std::string& html) { std::ofstream(server.folder() / "list.html") << html; }
    // The files in the log's folder besides the log.
    std::vector<std::string> movedFiles() const {
        // Takes in whatever the folder holds, so a log that was left in place shows up as
        // Tambrel.log. An empty list therefore means that both the log and its moved copy are
        // gone.
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(logDir.path()))
            out.push_back(e.path().filename().string());
        return out;
    }
    bool report(bool move = true, int32_t project = 7) {
        podoStr path(log.c_str());
        return reporter.reportException(project, 0x01040000, *info, path, move);
    }

    PodoTest::TestServer server;
    MvTest::TempDir logDir;
    // Initialised from logDir, which must stay declared above it, as members are set up in the
    // order of their declaration.
    const std::string log = (logDir / "Tambrel.log").string();
    windIssueReporterMantis reporter;
    std::unique_ptr<ExceptionInfo> info;
};

const std::string kSearch =
    "REQUEST POST /view_all_set.php HTTP/1.0\nHEADER User-Agent: ponHTTPClient\nHEADER Accept: */*\n"
    "HEADER Content-Type: application/x-www-form-urlencoded\n";

TEST_F(IssueReporterTest, NoIssueFoundCreatesOneWithTheMovedLog) {
    listPage("<html><table>no issues</table></html>");
    ASSERT_TRUE(report());
    const auto r = server.requests();
    ASSERT_EQ(r.size(), 4u);
    // %255B in the record is %5B on the wire, the opening bracket of the summary.
    EXPECT_EQ(r[0],
              kSearch +
                  "BODY type=1&search=%255B%2521%255D+tambrel.so+v1.4+%253C000E%253A00001234%253E+C0000005\n"
                  "FIELD type=1\nFIELD search=" +
                  kSummary + "\n");
    EXPECT_THAT(r[1], HasSubstr("REQUEST POST /view_all_bug_page.php HTTP/1.0\n"));
    // The search fields must be cleared before the list page is asked for, or they would be posted
    // again with it.
    EXPECT_THAT(r[1], Not(HasSubstr("FIELD")));
    // The empty search undoes the filter set by the first request.
    EXPECT_THAT(r[2], HasSubstr("BODY type=1&search=\nFIELD type=1\nFIELD search=\n"));
    EXPECT_THAT(r[3], HasSubstr("REQUEST POST /bug_report.php HTTP/1.0\n"));
    EXPECT_THAT(r[3],
                HasSubstr("CLOSED True\nFIELD project_id=7\nFIELD summary=" + std::string(kSummary) +
                          "\nFIELD description=exception: ACCESS_VIOLATION @ 00000000 R (7F0012345678)\n"
                          "FIELD additional_info=\nFIELD reproducibility=70\nFIELD severity=70\n"
                          "FIELD view_state=50\nFILE file filename="));
    // The moved log, stamped with the project and the time, is what was sent.
    std::smatch m;
    // The greedy data group stops at the end of its line, since the record writes the file's own
    // line end as %0A.
    ASSERT_TRUE(std::regex_search(r[3], m, std::regex(R"(filename=(\S+) type=(\S+) data=(.*)\n)")));
    EXPECT_TRUE(
        std::regex_match(m[1].str(), std::regex(R"(\[7\]\d{4}-\d\d-\d\d_\d\d\.\d\d\.\d\d\.\d{3}\.log)")))
        << m[1];
    EXPECT_EQ(m[2], "application/octet-stream");  // no media type for .log
    EXPECT_EQ(m[3], "[2026/12/26 10:00:00] [ERROR] === Unhandled Exception Report ===%0A");
    // Cookies the tracker set reach the later requests of the report.
    EXPECT_THAT(r[0], Not(HasSubstr("Cookie")));
    for (int i = 1; i < 4; ++i) EXPECT_THAT(r[i], HasSubstr("HEADER Cookie: tracker_filter=42\n")) << i;
    // Sent: the moved file is gone and the log starts anew.
    EXPECT_TRUE(movedFiles().empty());
}

TEST_F(IssueReporterTest, APrivateIssueGetsTheFile) {
    // The first link gives the issue, and its zeros are dropped: 0000123 becomes 123. The
    // protected image after that link and before the next one marks it as private; the link to 999
    // is ignored.
    listPage(
        "<tr><td><a href=\"view.php?id=0000123\">0000123</a></td><td><img src=\"images/protected.gif\"></td>"
        "<a href=\"view.php?id=0000999\">");
    ASSERT_TRUE(report());
    const auto r = server.requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_THAT(r[3], HasSubstr("REQUEST POST /bug_file_add.php HTTP/1.0\n"));
    EXPECT_THAT(r[3], HasSubstr("FIELD bug_id=123\nFIELD max_file_size=5000000\nFILE file filename=[7]"));
    EXPECT_TRUE(movedFiles().empty());
}

TEST_F(IssueReporterTest, APublicIssueSendsNothingAndSucceeds) {
    // The private mark before the link is not the link's.
    listPage("<img src=\"images/protected.gif\"><a href=\"view.php?id=55\">55</a>");
    // A known public issue needs no upload, so the report succeeds after three requests, and the
    // moved log is deleted as if it had been sent.
    ASSERT_TRUE(report());
    const auto r = server.requests();
    ASSERT_EQ(r.size(), 3u);  // search, list, reset
    EXPECT_THAT(r[2], HasSubstr("FIELD search=\n"));
    EXPECT_TRUE(movedFiles().empty());
}

TEST_F(IssueReporterTest, AFailedUploadKeepsTheMovedLog) {
    listPage("<html></html>");
    std::ofstream(server.folder() / "empty_bug_report.php");
    EXPECT_FALSE(report());
    EXPECT_EQ(server.requests().size(), 4u);
    const auto files = movedFiles();
    ASSERT_EQ(files.size(), 1u);
    // Finding the prefix at position 0 means that the name starts with it. The log keeps its
    // stamped name after a failed upload, so its text is not lost although the original path is
    // free again.
    EXPECT_EQ(files[0].rfind("[7]", 0), 0u);
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(IssueReporterTest, AFailedSearchStillResetsAndCreates) {
    std::ofstream(server.folder() / "empty_view_all_bug_page.php");
    // A list page that cannot be read is treated like one without a match, so the crash is still
    // reported.
    ASSERT_TRUE(report());
    const auto r = server.requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_THAT(r[2], HasSubstr("FIELD search=\n"));
    EXPECT_THAT(r[3], HasSubstr("/bug_report.php"));
}

TEST_F(IssueReporterTest, WithoutMovingTheLogItselfIsSentAndKept) {
    ASSERT_TRUE(report(false));
    const auto r = server.requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_THAT(r[3], HasSubstr("FILE file filename=Tambrel.log type=application/octet-stream"));
    // With move false the original file is uploaded under its own name and is not deleted after
    // success.
    EXPECT_EQ(movedFiles(), std::vector<std::string>{"Tambrel.log"});
}

TEST_F(IssueReporterTest, OffUnlessAProjectAndATrackerAreGiven) {
    // Project 0 turns reporting off, as does a reporter without an endpoint. Both are refused
    // before the log is moved, so it keeps its name and nothing reaches the server.
    EXPECT_FALSE(report(true, 0));
    windIssueReporterMantis noTracker;
    podoStr path(log.c_str());
    EXPECT_FALSE(noTracker.reportException(7, 0x01040000, *info, path, true));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(movedFiles(), std::vector<std::string>{"Tambrel.log"});
}

}  // namespace
