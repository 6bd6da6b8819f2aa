#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

namespace {

// Where the tests' allocations escape to: clang may drop an allocation
// nothing else sees, and the guard would have nothing to count.
void* volatile g_sink = nullptr;

void allocateOnce() {
    auto p = std::make_unique<int>(3);
    g_sink = p.get();
    EXPECT_EQ(*p, 3);
}

TEST(AllocGuard, FailsWhenTheScopeAllocates) {
    EXPECT_NONFATAL_FAILURE(
        {
            MvTest::AllocGuard g;
            allocateOnce();
        },
        "heap allocation");
}

// C allocations count as much as operator new: C libraries make them.
TEST(AllocGuard, CountsMallocCallocAndRealloc) {
    using Alloc = void* (*)(std::size_t);
    // Through a volatile pointer, so the compiler cannot drop the calls.
    static Alloc volatile mallocFn = std::malloc;
    struct Case {
        const char* what;
        void* (*run)();
    } cases[] = {
        {"malloc", [] { return mallocFn(24); }},
        {"calloc", [] { return std::calloc(3, 8); }},
        {"realloc", [] { return std::realloc(nullptr, 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static void* p;
        p = nullptr;
        static void* (*run)();
        run = c.run;
        EXPECT_NONFATAL_FAILURE(
            {
                MvTest::AllocGuard g;
                p = run();
            },
            "heap allocation");
        std::free(p);
    }
}

TEST(AllocGuard, PassesWhenTheScopeDoesNotAllocate) {
    std::vector<float> buf(256);
    MvTest::AllocGuard g;
    for (auto& x : buf) x = 0.5f * x + 1.0f;
    EXPECT_EQ(g.allocations(), 0u);
}

TEST(AllocGuard, CountsOnlyThisThread) {
    std::size_t before = MvTest::allocationCount();
    std::vector<int> v(10);
    g_sink = v.data();
    EXPECT_GE(MvTest::allocationCount(), before + 1);
}

TEST(Fixtures, RunCapturesOutputAndStatus) {
    auto r = MvTest::run({"sh", "-c", "cat; echo err >&2; exit 3"}, "hello");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "hello");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_NE(MvTest::run({"/nonexistent/tool"}).status, 0);
}

TEST(Fixtures, PythonHasNumpyAndSoxWritesWav) {
    auto r = MvTest::python("import numpy; print(numpy.sum(numpy.arange(4)))");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "6\n");
    MvTest::TempDir d;
    MvTest::sox(
        {"-n", "-r", "8000", "-c", "1", "-b", "16", (d / "t.wav").string(), "synth", "0.01", "sine", "440"});
    auto bytes = MvTest::readFile(d / "t.wav");
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
}

}  // namespace

namespace {

TEST(TestEnvironment, UserFoldersAreAScratchFolderOfThisProcess) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(data, nullptr);
    ASSERT_NE(config, nullptr);
    const std::string tag = "mvtest-home-" + std::to_string(::getpid());
    EXPECT_NE(std::string(data).find(tag), std::string::npos) << data;
    EXPECT_NE(std::string(config).find(tag), std::string::npos) << config;
    EXPECT_TRUE(std::filesystem::is_directory(data));
}

}  // namespace

namespace {

// What one test leaves in its folders is gone for the next: the two
// FolderChild tests run in this order in a child process of this program
// (ctest runs each test alone), the first writing a settings file, the
// second finding fresh folders without it.
std::string firstTestsData;

bool inChild() {
    return std::getenv("MV_FOLDER_CHILD") != nullptr;
}

TEST(FolderChild, Writes) {
    if (!inChild()) GTEST_SKIP() << "run by TestEnvironment.EachTestHasFoldersOfItsOwn";
    firstTestsData = std::getenv("XDG_DATA_HOME");
    MvTest::writeFile(std::filesystem::path(firstTestsData) / "settings.ini", std::string("x=1"));
    MvTest::writeFile(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "v.keys", std::string("a=b"));
}

TEST(FolderChild, FindsNothingLeft) {
    if (!inChild()) GTEST_SKIP() << "run by TestEnvironment.EachTestHasFoldersOfItsOwn";
    ASSERT_FALSE(firstTestsData.empty());
    const std::filesystem::path data = std::getenv("XDG_DATA_HOME"), config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_NE(data.string(), firstTestsData);
    EXPECT_FALSE(std::filesystem::exists(firstTestsData));
    EXPECT_TRUE(std::filesystem::is_empty(data));
    EXPECT_TRUE(std::filesystem::is_empty(config));
}

TEST(TestEnvironment, EachTestHasFoldersOfItsOwn) {
    const auto r = MvTest::run({"env", "MV_FOLDER_CHILD=1", std::filesystem::read_symlink("/proc/self/exe").string(),
                                "--gtest_filter=FolderChild.*"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 2 tests"), std::string::npos) << r.out;
}

// Many test programs start X servers at once: each command gets a display
// of its own, its own exit status comes back, and no server is left behind.
TEST(TestEnvironment, XvfbRunGivesEachCommandItsOwnServerAndItsStatus) {
    const std::string tool = MvTest::run({"sh", "-c", "command -v xvfb-run"}).out;
    ASSERT_EQ(tool, std::string(MV_SOURCE_DIR) + "/tests/support/bin/xvfb-run\n");
    if (MvTest::run({"sh", "-c", "command -v Xvfb"}).status != 0) GTEST_SKIP() << "no Xvfb";
    // Each command holds its display a moment and says which it had and
    // which server serves it.
    const std::string script =
        "for i in $(seq 12); do (xvfb-run -a -n 4000 -s '-screen 0 320x200x24' sh -c "
        "'xdpyinfo >/dev/null && echo \"$DISPLAY $(pgrep -P $PPID -x Xvfb)\" && sleep 0.3; exit $(('$i' % 3))'; "
        "echo \"status $i $?\") & done; "
        "wait";
    const auto r = MvTest::run({"sh", "-c", script});
    std::vector<std::string> displays;
    std::size_t statuses = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("status ", 0) == 0) {
            int i = 0, st = -1;
            std::sscanf(line.c_str(), "status %d %d", &i, &st);
            EXPECT_EQ(st, i % 3) << r.out << r.err;
            ++statuses;
        } else {
            displays.push_back(line);
        }
    }
    EXPECT_EQ(statuses, 12u) << r.out << r.err;
    ASSERT_EQ(displays.size(), 12u) << r.out << r.err;
    std::vector<std::string> numbers;
    for (const std::string& d : displays) {
        numbers.push_back(d.substr(0, d.find(' ')));
        const std::string pid = d.substr(d.find(' ') + 1);
        ASSERT_FALSE(pid.empty()) << d;
        EXPECT_FALSE(std::filesystem::exists("/proc/" + pid)) << "server left running: " << d;
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::unique(numbers.begin(), numbers.end()), numbers.end()) << r.out;
}

}  // namespace
