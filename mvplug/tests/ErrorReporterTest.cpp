/*
 * Checks how exceptions become reports and how a processor fault becomes a dump file. Reports go
 * to the installed handler, or to a message dialog when there is none; those raised on the audio
 * thread wait in a queue until another thread delivers them. The fixture captures the dialogs and
 * resets both outlets, while the real faults happen in child processes whose exit status and dump
 * files are then checked.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/mman.h>

#include "mvplug/CrashDump.h"
#include "mvplug/ErrorReporter.h"
#include "mvui/dialogs/MessageBox.h"
#include "tests/support/Fixtures.h"

using namespace MvPlug;

namespace {

// Global because the handler is a plain function with no context argument; the fixture empties it
// before each test.
std::vector<std::pair<std::u16string, std::u16string>> g_reports;
void recordReport(const char16_t* title, const char16_t* text) {
    g_reports.emplace_back(title, text);
}

struct ReporterFixture : ::testing::Test {
    std::vector<MvUi::MessageRequest> dialogs;
    MvUi::MessagePresenter saved;
    ReporterFixture() {
        g_reports.clear();
        // Takes out what an earlier test left queued while the old presenter is still in place, so
        // it can't land in dialogs.
        deliverQueuedReports();
        saved = MvUi::setMessagePresenter([this](const MvUi::MessageRequest& r) {
            dialogs.push_back(r);
            return MvUi::MessageReply{0, {}, {}};
        });
    }
    ~ReporterFixture() override {
        setExceptionHandler(nullptr);
        // The presenter set above captures this, so the old one has to be back before the fixture
        // is gone.
        MvUi::setMessagePresenter(saved);
    }
    // Reports from within the catch block, where the exception is still the current one. Without a
    // prefix the title is Warning; with one, the prefix goes before the description under the
    // title Error.
    static void reportThrown(const std::function<void()>& f, const std::u16string& prefix = u"") {
        try {
            f();
        } catch (...) {
            if (prefix.empty())
                reportCurrentException();
            else
                reportError(u"Error", prefix);
        }
    }
};

}  // namespace

TEST_F(ReporterFixture, DescriptionsOfNestedAndForeignExceptions) {
    setExceptionHandler(recordReport);
    // Each throw_with_nested stores the exception being handled, so the text runs from the
    // outermost message to the innermost, one line each.
    reportThrown([] {
        try {
            try {
                throw std::out_of_range("Address out of bounds");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("Malformed chunk"));
            }
        } catch (...) {
            std::throw_with_nested(std::runtime_error("Could not load /x/y.wav"));
        }
    });
    reportThrown([] { throw std::runtime_error(""); });
    reportThrown([] { throw 42; });
    reportThrown([] {
        try {
            throw 1;
        } catch (...) {
            std::throw_with_nested(std::invalid_argument("outer"));
        }
    });
    // The message bytes are read as UTF-8: c3 a9 becomes the one character U+00E9.
    reportThrown([] { throw std::runtime_error("caf\xc3\xa9"); }, u"Load: ");
    ASSERT_EQ(g_reports.size(), 5u);
    EXPECT_EQ(g_reports[0].first, u"Warning");
    EXPECT_EQ(g_reports[0].second, u"Could not load /x/y.wav\n - Malformed chunk\n - Address out of bounds");
    EXPECT_EQ(g_reports[1].second, u"");
    EXPECT_EQ(g_reports[2].second, u"Unknown exception");
    EXPECT_EQ(g_reports[3].second, u"outer\n - Unknown exception");
    EXPECT_EQ(g_reports[4].first, u"Error");
    EXPECT_EQ(g_reports[4].second, u"Load: caf\u00e9");
    EXPECT_TRUE(dialogs.empty());  // the host's handler replaces the dialog
}

TEST_F(ReporterFixture, WithoutAHandlerTheDialogShowsIt) {
    reportThrown([] { throw std::runtime_error("Invalid host sample rate:"); });
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, u"Warning");
    EXPECT_EQ(dialogs[0].text, u"Invalid host sample rate:");
    EXPECT_EQ(dialogs[0].flags & MvUi::kMessageIconMask, MvUi::kMessageWarning);
    EXPECT_EQ(dialogs[0].buttons, std::vector<std::u16string>{u"Ok"});
    EXPECT_EQ(dialogs[0].owner, nullptr);
}

TEST_F(ReporterFixture, AudioThreadReportsAreQueuedAndRateLimited) {
    setExceptionHandler(recordReport);
    // The count runs on between tests, so the check takes a difference: 5 faults, 1 queued, 4
    // dropped.
    const int droppedBefore = droppedReports();
    std::thread audio([] {
        AudioThreadScope scope;
        for (int i = 0; i < 5; ++i)
            reportThrown([i] { throw std::runtime_error("fault " + std::to_string(i)); });
    });
    audio.join();
    EXPECT_TRUE(g_reports.empty());  // nothing shown on the audio thread
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(droppedReports() - droppedBefore, 4);  // a burst gives one report
    EXPECT_EQ(deliverQueuedReports(), 1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].second, u"fault 0");
    EXPECT_EQ(deliverQueuedReports(), 0);
    {
        AudioThreadScope scope;
        EXPECT_EQ(deliverQueuedReports(), 0);  // never delivered on the audio thread
    }
    EXPECT_FALSE(AudioThreadScope::active());
}

TEST(CrashDump, FileNameFitsItsBuffer) {
    // Names are cut to 31 characters: 26 + 5 for .mdmp just fits, 27 loses the p, and 40 loses the
    // whole extension. An empty stem becomes except.
    struct Case {
        std::string stem, want;
    } cases[] = {
        {"zelvic", "zelvic.mdmp"},
        {std::string(26, 'a'), std::string(26, 'a') + ".mdmp"},
        {std::string(27, 'b'), std::string(27, 'b') + ".mdm"},
        {std::string(40, 'c'), std::string(31, 'c')},
        {"", "except.mdmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(CrashDump::dumpFileName(c.stem), c.want) << c.stem;
}

namespace {
// Exit code 42 shows that the host's handler ran. It must not return, since the faulting store
// would then run again.
void hostHandler(int) {
    std::_Exit(42);
}

// A real access fault on a page that allows no access (not a null store,
// which the sanitizer build would catch before the processor does).
void fault() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

// Looks for .mdm and not .mdmp, so a name whose extension lost its last letter counts too.
int countReports(const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".mdm") != std::string::npos) ++n;
    return n;
}
}  // namespace

// Each case runs in a child process: the fault is real.
TEST(CrashDumpDeathTest, ReportsAFaultInAnEntryAndPassesItToTheHost) {
    MvTest::TempDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    // The child inherits TMPDIR, so its dump lands where the parent can look. The host's handler
    // is set before enable; set afterwards, it would replace the one that writes the dump.
    EXPECT_EXIT(
        {
            std::signal(SIGSEGV, hostHandler);
            CrashDump::enable();
            CrashDump::EntryGuard guard;
            fault();
        },
        ::testing::ExitedWithCode(42), "Wrote minidump to ");
    EXPECT_EQ(countReports(dir.path()), 1);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        std::ifstream in(e.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The fault's code, address and registers first, then the signal, the
        // frames and the mappings that place them.
        EXPECT_EQ(text.rfind("Exception 0xb@0x", 0), 0u) << text.substr(0, 200);
        EXPECT_NE(text.find(" ip=0x"), std::string::npos);
        // The same number as 0xb in the first line, in decimal.
        EXPECT_NE(text.find("signal 11 (SIGSEGV)"), std::string::npos);
        EXPECT_NE(text.find("\nMappings:\n"), std::string::npos);
        EXPECT_NE(text.find("libc.so"), std::string::npos);
    }

    // Outside an entry point the fault is the host's alone.
    MvTest::TempDir other;
    setenv("TMPDIR", other.path().c_str(), 1);
    // Without an EntryGuard the fault still reaches the host's handler and exits with 42, but the
    // count of 0 shows that no dump was written.
    EXPECT_EXIT(
        {
            std::signal(SIGSEGV, hostHandler);
            CrashDump::enable();
            fault();
        },
        ::testing::ExitedWithCode(42), "");
    EXPECT_EQ(countReports(other.path()), 0);

    // A host without a handler of its own gets the default action.
    EXPECT_EXIT(
        {
            std::signal(SIGSEGV, SIG_DFL);
            CrashDump::enable();
            CrashDump::EntryGuard guard;
            fault();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // The directory was still empty after the case above, so this dump was written before the
    // default action killed the child.
    EXPECT_EQ(countReports(other.path()), 1);
    unsetenv("TMPDIR");
}

TEST(CrashDump, NotInstalledUnlessAsked) {
    unsetenv("MVPLUG_CRASHDUMP");
    EXPECT_FALSE(CrashDump::requestedByEnvironment());
    setenv("MVPLUG_CRASHDUMP", "true", 1);
    EXPECT_TRUE(CrashDump::requestedByEnvironment());
    unsetenv("MVPLUG_CRASHDUMP");
    // Asking through the environment installs nothing by itself, and the enable calls above ran in
    // child processes.
    EXPECT_FALSE(CrashDump::enabled());
}
