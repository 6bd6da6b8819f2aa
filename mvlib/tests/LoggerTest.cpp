/*
 * Checks the log channels: a Logger has a name, a threshold and a list of sinks, and a Line
 * gathers pieces and hands them on as one record when it ends. The tests watch the result from two
 * sides, through an added sink that keeps copies of the records and through file descriptor 2
 * redirected into a pipe, because a new channel already has one sink that writes to stderr.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mvlib/Library.h"
#include "mvlib/Logger.h"
#include "mvlib/Path.h"
#include "tests/support/AllocGuard.h"

namespace {

using MvLib::Logger;

// The sink it hands out captures this object's address, so the object must stay in place and alive
// for as long as the logger may emit.
struct Captured {
    std::vector<std::pair<Logger::Level, std::u16string>> records;
    std::vector<std::u16string> names;
    Logger::Sink sink() {
        return [this](const Logger::Record& r) {
            records.emplace_back(r.level, r.text);
            names.push_back(r.levelName);
        };
    }
};

// Captures what the stderr sink writes.
std::string captureStderr(const std::function<void()>& f) {
    int pipefd[2];
    EXPECT_EQ(::pipe(pipefd), 0);
    const int saved = ::dup(2);
    ::dup2(pipefd[1], 2);
    ::close(pipefd[1]);
    // Nothing reads the pipe until f returns, so all its output must fit into the pipe's buffer or
    // the writer would block. The largest user here writes 1000 lines of 31 bytes, about 31 kB,
    // against the usual 64 kB on Linux.
    f();
    ::dup2(saved, 2);
    ::close(saved);
    // Restoring descriptor 2 closed the last write end, so the loop below sees end of file instead
    // of waiting for more.
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    return out;
}

TEST(Logger, NewChannelAndTheList) {
    auto before = Logger::channels();
    {
        Logger log(u"abc");
        EXPECT_EQ(log.threshold(), Logger::INFO);
        EXPECT_EQ(log.sinkCount(), 1u);
        auto now = Logger::channels();
        EXPECT_EQ(std::count(now.begin(), now.end(), &log), 1);
        // The list keeps duplicates: the constructor made one entry and this call adds a second,
        // and each removal takes away one.
        Logger::registry(&log, true, true);
        now = Logger::channels();
        EXPECT_EQ(std::count(now.begin(), now.end(), &log), 2);
        Logger::registry(&log, false, true);
        Logger other(u"other");
        Logger::registry(&other, false, true);
        Logger::registry(&other, false, true);  // not listed: nothing happens
        now = Logger::channels();
        EXPECT_EQ(std::count(now.begin(), now.end(), &log), 1);
    }
    // Leaving the block destroyed both loggers, and log's remaining entry must have gone with it,
    // or the list would hold a dangling pointer.
    EXPECT_EQ(Logger::channels(), before);
    const std::u16string names[] = {u"NONE", u"ERROR", u"WARN", u"INFO", u"DEBUG", u"TRACE"};
    for (int l = 0; l <= 5; ++l) EXPECT_EQ(Logger::levelName(l), names[l]);
    EXPECT_THROW(Logger::levelName(6), std::invalid_argument);
}

TEST(Logger, DroppedStatementsLeaveNothingAndCostNoAllocation) {
    Logger log(u"abc");
    Captured c;
    log.addSink(c.sink());
    const std::string err = captureStderr([&] {
        {
            // Declared before the line, the guard is destroyed after it and so covers the line's
            // destructor too.
            MvTest::AllocGuard guard;
            Logger::Line l(log, Logger::DEBUG);
            l << u"dropped " << 42 << " narrow" << 1.5;
            l.endLine();
        }
        Logger::Line(log, Logger::TRACE) << u"also dropped";
        {
            Logger::Line l(log, Logger::WARN);
            l << u"Exception : " << "bad \xC3\xA4 value " << 42 << u' ' << 0.1 << ' ' << -3LL;
            l.endLine();
            l.endLine();  // once only
        }
        // The threshold is applied by Line, not by emit: TRACE reaches the sinks here although the
        // channel stands at INFO.
        log.emit(Logger::TRACE, u"");  // an emission without pieces hands an empty text
    });
    ASSERT_EQ(c.records.size(), 2u);
    EXPECT_EQ(c.records[0].first, Logger::WARN);
    EXPECT_EQ(c.records[0].second, u"Exception : bad \u00e4 value 42 0.1 -3\n");
    EXPECT_EQ(c.names[0], u"WARN");
    EXPECT_EQ(c.records[1].second, u"");
    EXPECT_EQ(c.names[1], u"TRACE");
    // endLine adds the line feed and emit does not, so the TRACE record ends right after its
    // prefix.
    EXPECT_EQ(err, "[abc] WARN Exception : bad \xC3\xA4 value 42 0.1 -3\n[abc] TRACE ");
}

TEST(Logger, SinkExceptionsReachTheCallerAndSkipLaterSinks) {
    Logger log(u"x");
    Captured c;
    // Sinks run in the order they were added, so this one must stand before c for the test to show
    // that later sinks are skipped.
    log.addSink([](const Logger::Record&) { throw std::runtime_error("sink failed"); });
    log.addSink(c.sink());
    captureStderr([&] {
        Logger::Line l(log, Logger::ERROR);
        l << u"a";
        EXPECT_THROW(l.endLine(), std::runtime_error);
        { Logger::Line(log, Logger::ERROR) << u"b"; }  // ended by the destructor, which drops the exception
    });
    EXPECT_TRUE(c.records.empty());
    Logger empty(u"y");
    // An empty sink is accepted when added and fails only when a record is handed to it.
    empty.addSink(Logger::Sink());
    captureStderr([&] { EXPECT_THROW(empty.emit(Logger::INFO, u"t"), std::bad_function_call); });
}

TEST(Logger, TwoThreadsNeverMixTheirLines) {
    Logger log(u"mt");
    // Both threads append to this vector without a lock of their own; the test relies on the
    // channel calling its sinks for one record at a time.
    std::vector<std::u16string> lines;
    log.addSink([&](const Logger::Record& r) { lines.push_back(r.text); });
    captureStderr([&] {
        auto work = [&](char16_t tag) {
            for (int i = 0; i < 500; ++i) {
                Logger::Line l(log, Logger::INFO);
                // Twenty separate pieces per line give the other thread many chances to cut in if
                // pieces were written out as they come.
                for (int k = 0; k < 20; ++k) l << tag;
                l.endLine();
            }
        };
        std::thread a(work, u'a'), b(work, u'b');
        a.join();
        b.join();
    });
    ASSERT_EQ(lines.size(), 1000u);
    for (const auto& l : lines)
        EXPECT_TRUE(l == std::u16string(20, u'a') + u"\n" || l == std::u16string(20, u'b') + u"\n");
}

TEST(Logger, GlobalChannelIsNamedAfterTheProgramFile) {
    EXPECT_EQ(MvLib::globalLogger.name(), MvLib::FS::stemOf(MvLib::thisModulePath()));
    EXPECT_EQ(&MvLib::globalLogger, &MvLib::theGlobalLogger());
    EXPECT_EQ(MvLib::globalLogger.threshold(), Logger::INFO);
    const std::string err = captureStderr([] {
        MvLib::logWarn() << u"Exception : " << u"msg";
        MvLib::logDebug() << u"not shown";
        MvLib::logAt(Logger::INFO) << u"info";
    });
    // The name of the test executable is written out, so renaming that program means changing this
    // line.
    const std::string name = "mvlib_tests";
    EXPECT_EQ(err, "[" + name + "] WARN Exception : msg\n[" + name + "] INFO info\n");
}

}  // namespace
