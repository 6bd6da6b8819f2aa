/*
 * Checks a crash reporter in two ways: from outside, by letting a forked child fault inside a
 * loaded test library, and from inside, by calling the reporter's static functions directly. In
 * the first kind the parent reads the child's wait status and log file, then compares the logged
 * addresses with what nm and readelf say about the same library. Parent and child share only the
 * fixture's temporary directory, so whatever the child learns has to reach a file, or its exit
 * code, before it dies. The second kind builds frame chains by hand and needs prepare() to succeed
 * before it walks stacks or looks up sections.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "podo/CrashFilter.h"
#include "tests/support/Fixtures.h"

namespace {

using ::testing::HasSubstr;

// ECMAScript patterns, which know "\t".
bool matches(const std::string& text, const char* pattern) {
    // regex_match has to cover the whole text, so the patterns passed here need no ^ or $, and one
    // stray character at either end makes the answer false.
    return std::regex_match(text, std::regex(pattern));
}

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

struct Symbol {
    uint64_t address = 0, size = 0;
};
struct SectionHeader {
    uint32_t index = 0;
    uint64_t address = 0, size = 0;
};

// From nm, the outside reading of the library's symbols.
std::map<std::string, Symbol> symbolsOf(const std::string& file) {
    const auto r = MvTest::run({"nm", "-S", "--defined-only", file});
    std::map<std::string, Symbol> out;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string addr, size, type, name;
        // A symbol without a size gives only three words in nm's output, so the fourth read fails
        // and the line is skipped. A name that occurs twice keeps its last entry.
        if (words >> addr >> size >> type >> name)
            out[name] = Symbol{std::stoull(addr, nullptr, 16), std::stoull(size, nullptr, 16)};
    }
    return out;
}

// From readelf -S: the section header table.
std::map<std::string, SectionHeader> sectionsOf(const std::string& file) {
    const auto r = MvTest::run({"readelf", "-SW", file});
    std::map<std::string, SectionHeader> out;
    // The four groups are index, name, address and size; the file offset between the last two is
    // matched but not kept. For "[14] .text PROGBITS 0000000000001040 001040 000123" they give 14,
    // .text, 0x1040 and 0x123. The \s* after the bracket admits the padding of one-digit indexes.
    const std::regex row(R"(\[\s*(\d+)\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))");
    std::istringstream in(r.out);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, row))
            out[m[2]] = SectionHeader{uint32_t(std::stoul(m[1])), std::stoull(m[3], nullptr, 16),
                                      std::stoull(m[4], nullptr, 16)};
    return out;
}

// A file that does not exist gives an empty list, not an error. The tests that expect no report
// rely on this, since the log may never have been created.
std::vector<std::string> readLines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// One reported place: the run-time address, then the same place as section index and offset into
// that section, which does not change with the load address. All zeros and an empty module mean
// that the line did not match.
struct FaultLine {
    uint64_t address = 0;
    uint32_t section = 0, offset = 0;
    std::string module;
};

// The pattern must have exactly these groups in this order: address, section, offset, module. The
// first three are read as hexadecimal, so a section printed as 000E is index 14 in readelf's
// decimal table.
FaultLine parseSite(const std::string& text, const std::regex& pattern) {
    std::smatch m;
    FaultLine f;
    if (std::regex_search(text, m, pattern)) {
        f.address = std::stoull(m[1], nullptr, 16);
        f.section = uint32_t(std::stoul(m[2], nullptr, 16));
        f.offset = uint32_t(std::stoul(m[3], nullptr, 16));
        f.module = m[4];
    }
    return f;
}

// One fault in a forked child that loads the test library like a host.
class CrashFilterTest : public ::testing::Test {
  protected:
    // Must agree with the XDG_DATA_HOME that runChild sets, because the child writes this file and
    // the parent reads it. The directory belongs to the fixture object, so each test starts
    // without a log.
    std::string logFile() const { return (dir / "data" / "Quorvin" / "Tambrel" / "Tambrel.log").string(); }

    // Runs body in a child whose host has default handlers; answers the
    // wait status.
    int runChild(bool enabled, const std::function<void(void* library)>& body) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Signal handlers are inherited through fork. Without this reset, whatever the test
            // program had installed would pass for the host's handlers, and the child might not
            // die by the signal the tests expect.
            for (int s : kFaultSignals) ::signal(s, SIG_DFL);
            if (enabled)
                ::setenv("QUORVIN_CRASHREPORT", "1", 1);
            else
                ::unsetenv("QUORVIN_CRASHREPORT");
            ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            // The environment is set before the library is loaded, so the values hold both for
            // code that runs at load time and for code that runs when an instance is opened.
            void* library = ::dlopen(CRASHTEST_SO, RTLD_NOW | RTLD_LOCAL);
            // 120 is a code the test bodies do not use, so a failed load can be told from a failed
            // step. _exit leaves out the exit handlers and buffered output copied from the parent.
            if (!library) ::_exit(120);
            // A body that returns ends the child with code 0, so a fault that failed to happen
            // shows up as a normal exit and fails the WIFSIGNALED checks.
            body(library);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }

    static void* open(void* library) {
        return reinterpret_cast<void* (*)()>(::dlsym(library, "crashtest_open"))();
    }
    // F is a plain function type such as int(int), and it must match the function in the library,
    // since dlsym checks only the name.
    template <typename F>
    static F* fn(void* library, const char* name) {
        return reinterpret_cast<F*>(::dlsym(library, name));
    }

    // The report's lines without the stamp and the level prefix, checked as
    // the log writes its file lines.
    std::vector<std::string> report() {
        std::vector<std::string> out;
        for (const std::string& line : readLines(logFile())) {
            EXPECT_TRUE(
                matches(line, R"(\[[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\] \[ERROR\] .*)"))
                << line;
            // The stamp "[YYYY/MM/DD HH:MM:SS] " takes 22 characters and "[ERROR] " another 8,
            // hence 30. A shorter line is kept whole, so substr cannot throw after the format
            // check above has failed.
            out.push_back(line.size() > 30 ? line.substr(30) : line);
        }
        return out;
    }

    MvTest::TempDir dir;
    const std::map<std::string, Symbol> symbols = symbolsOf(CRASHTEST_SO);
    const std::map<std::string, SectionHeader> sections = sectionsOf(CRASHTEST_SO);
};

// In both patterns the four groups are the ones parseSite reads. A frame line starts with one more
// address, matched without a group, so that the address taken from it is the code address, not the
// frame's.
const std::regex kFaultLine(R"(^Fault Address: ([0-9A-F]{8,}) ([0-9A-F]{4}):([0-9A-F]{8}) (.*)$)");
const std::regex kFrameLine(R"(^\t[0-9A-F]{8,} - ([0-9A-F]{8,}) ([0-9A-F]{4}):([0-9A-F]{8}) (.*)$)");

TEST_F(CrashFilterTest, ReadOfAddressZeroWritesTheReport) {
    const int status = runChild(true, [](void* lib) {
        open(lib);
        fn<int()>(lib, "crashtest_readNull")();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto lines = report();
    // Five lines before the frames, at least one frame and seven lines after them make 13.
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "=== Unhandled Exception Report ===");
    EXPECT_EQ(lines[1], "Version: 1.4");
    EXPECT_EQ(lines[2], "Exception Code: C0000005 - ACCESS_VIOLATION @ 00000000 R");
    const FaultLine site = parseSite(lines[3], kFaultLine);
    EXPECT_EQ(site.module, CRASHTEST_SO);
    const SectionHeader text = sections.at(".text");
    const Symbol fnSym = symbols.at("crashtest_readNull");
    EXPECT_EQ(site.section, text.index);
    // The section's address in the file plus the reported offset gives an address comparable with
    // nm's, wherever the library was loaded. With .text at 0x1040 and offset 0x50 it is 0x1090,
    // which must lie in the function's half-open range.
    EXPECT_GE(text.address + site.offset, fnSym.address);
    EXPECT_LT(text.address + site.offset, fnSym.address + fnSym.size);
    EXPECT_EQ(lines[4], "Callstack:");
    // The frames, then the executable, the registers and the closing line.
    std::size_t i = 5;
    std::vector<FaultLine> frames;
    // The register lines start with a tab too; the loop stops before them only because the
    // "Executable:" line stands between.
    while (i < lines.size() && lines[i].rfind("\t", 0) == 0)
        frames.push_back(parseSite(lines[i++], kFrameLine));
    ASSERT_GE(frames.size(), 1u);
    EXPECT_LE(frames.size(), kPodoMaxFrames);
    EXPECT_EQ(frames[0].address, site.address);
    EXPECT_EQ(frames[0].offset, site.offset);
    ASSERT_EQ(lines.size(), i + 7);
    EXPECT_EQ(lines[i], "Executable: podo_tests");
    EXPECT_EQ(lines[i + 1], "Registers:");
    EXPECT_TRUE(matches(
        lines[i + 2], R"(\tRAX = [0-9A-F]{8,}\tRBX = [0-9A-F]{8,}\tRCX = [0-9A-F]{8,}\tRDX = [0-9A-F]{8,})"))
        << lines[i + 2];
    EXPECT_TRUE(matches(lines[i + 3], R"(\tRSI = [0-9A-F]{8,}\tRDI = [0-9A-F]{8,}\tFlags = [0-9A-F]{8,})"))
        << lines[i + 3];
    EXPECT_TRUE(matches(lines[i + 4], R"(\tDS = 0000\tES = 0000\tFS = [0-9A-F]{4}\tGS = [0-9A-F]{4})"))
        << lines[i + 4];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        lines[i + 5], m,
        std::regex(
            R"(\tCS:RIP = 0033:([0-9A-F]{8,})\tSS:RSP = [0-9A-F]{4}:[0-9A-F]{8,}\tRBP = [0-9A-F]{8,})")))
        << lines[i + 5];
    EXPECT_EQ(std::stoull(m[1], nullptr, 16), site.address);
    EXPECT_EQ(lines[i + 6], std::string(34, '='));
}

TEST_F(CrashFilterTest, EachKindOfFaultIsNamedAndPlaced) {
    struct Case {
        const char* function;
        int signal;
        const char* code;      // the code line up to the access address
        const char* section;   // where the faulting instruction lies
        bool exactOffset;      // the instruction is the symbol's first byte
        const char* accessed;  // the symbol the access address lies in, or null
        // Bytes from the start of the accessed symbol to the reported address. The write case
        // expects 3, which shows that the exact byte is reported and not just the start of the
        // object.
        int accessDelta;
    } cases[] = {
        {"crashtest_writeReadOnly", SIGSEGV, "Exception Code: C0000005 - ACCESS_VIOLATION @ ", ".text", false,
         "crashtest_readOnly", 3},
        {"crashtest_divide", SIGFPE, "Exception Code: C0000094 - INT_DIVIDE_BY_ZERO", ".text", false, nullptr,
         0},
        {"crashtest_jumpIntoData", SIGSEGV, "Exception Code: C0000005 - ACCESS_VIOLATION @ ", ".data", true,
         "crashtest_data", 0},
        {"crashtest_illegal", SIGILL, "Exception Code: C000001D - ILLEGAL_INSTRUCTION", ".text", false,
         nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // The cases share one log path, so the former case's report must go first, or report()
        // would return its lines ahead of the new ones.
        std::remove(logFile().c_str());
        const std::string name = c.function;
        const int status = runChild(true, [&](void* lib) {
            open(lib);
            if (name == "crashtest_divide")
                fn<int(int)>(lib, "crashtest_divide")(0);
            else
                fn<void()>(lib, name.c_str())();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        const auto lines = report();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2].rfind(c.code, 0), 0u) << lines[2];
        const FaultLine site = parseSite(lines[3], kFaultLine);
        const SectionHeader s = sections.at(c.section);
        EXPECT_EQ(site.section, s.index);
        // When the jump lands in data, the fault lies at the jump's target and not in the function
        // that jumped, so the place is compared with the accessed symbol.
        const Symbol where = symbols.at(c.exactOffset ? c.accessed : c.function);
        if (c.exactOffset) {
            EXPECT_EQ(s.address + site.offset, where.address);
        } else {
            EXPECT_GE(s.address + site.offset, where.address);
            EXPECT_LT(s.address + site.offset, where.address + where.size);
        }
        // The parent cannot know where the child loaded the library, so it derives the base. A
        // fault at 7F0000001139 with .text at 0x1000 and offset 0x139 gives base 7F0000000000; a
        // symbol at 0x2010 with delta 3 is then expected as 7F0000002013.
        if (c.accessed) {
            // The access address, placed through the fault's own position.
            const uint64_t base = site.address - (s.address + site.offset);
            char expected[80];
            std::snprintf(
                expected, sizeof expected, "%s%08llX %c", c.code,
                static_cast<unsigned long long>(base + symbols.at(c.accessed).address + c.accessDelta),
                c.exactOffset ? 'D' : 'W');
            EXPECT_EQ(lines[2], expected);
        }
    }
}

TEST_F(CrashFilterTest, AReadPastAMappedFilesEndIsAnInPageError) {
    const std::string file = (dir / "mapped").string();
    const int status = runChild(true, [&](void* lib) {
        open(lib);
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::ftruncate(fd, 4096) != 0) ::_exit(1);
        char* p = static_cast<char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        // Cutting the file to nothing leaves the mapping in place with no file page behind it.
        // Touching it then raises SIGBUS, where an unmapped address would raise SIGSEGV.
        if (p == MAP_FAILED || ::ftruncate(fd, 0) != 0) ::_exit(2);
        char text[32];
        std::snprintf(text, sizeof text, "%016llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
        // The temporary stream is closed at the end of this statement, so the address is on file
        // before the next line kills the child. The parent has no other way to learn it.
        std::ofstream(file + ".address") << text;
        fn<int(const volatile char*)>(lib, "crashtest_readAt")(p + 5);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
    std::ifstream in(file + ".address");
    std::string mapped;
    in >> mapped;
    const auto lines = report();
    ASSERT_GE(lines.size(), 4u);
    char expected[96];
    std::snprintf(expected, sizeof expected, "Exception Code: C0000006 - IN_PAGE_ERROR @ %08llX R",
                  std::stoull(mapped, nullptr, 16) + 5);
    EXPECT_EQ(lines[2], expected);
    const FaultLine site = parseSite(lines[3], kFaultLine);
    const Symbol fnSym = symbols.at("crashtest_readAt");
    EXPECT_GE(sections.at(".text").address + site.offset, fnSym.address);
    EXPECT_LT(sections.at(".text").address + site.offset, fnSym.address + fnSym.size);
}

TEST_F(CrashFilterTest, TheDebuggerOutputGetsTheLinesWithoutStamps) {
    const std::string err = (dir / "stderr").string();
    const int status = runChild(true, [&](void* lib) {
        ::setenv("QUORVIN_DEBUG_OUTPUT", "1", 1);
        // Descriptor 2 is redirected before the instance is opened, but after the library was
        // loaded. The variable set above is likewise new since loading, so the test needs it to be
        // read no earlier than open.
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        open(lib);
        fn<int(int)>(lib, "crashtest_divide")(0);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> reported;
    for (const std::string& l : readLines(err))
        if (l.rfind("[ERROR] ", 0) == 0) reported.push_back(l.substr(8));
    EXPECT_EQ(reported, report());
    // Two empty lists would also compare equal above; this makes sure that something was written.
    ASSERT_GE(reported.size(), 3u);
    EXPECT_EQ(reported[2], "Exception Code: C0000094 - INT_DIVIDE_BY_ZERO");
}

TEST_F(CrashFilterTest, TheFrameChainListsEveryCaller) {
    // A constant initialised with a literal can be used in the lambda below without a capture; a
    // value known only at run time would need one.
    const int depth = 5;
    const int status = runChild(true, [](void* lib) {
        open(lib);
        fn<int(int)>(lib, "crashtest_chain")(depth);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto lines = report();
    std::vector<FaultLine> frames;
    // Register lines begin with a tab as well, but hold " = " and no " - ", so this keeps the
    // frames alone.
    for (const std::string& l : lines)
        if (l.rfind("\t", 0) == 0 && l.find(" - ") != std::string::npos)
            frames.push_back(parseSite(l, kFrameLine));
    // For depth 5 that is seven frames: the faulting function and six return addresses inside
    // crashtest_chain.
    ASSERT_GE(frames.size(), std::size_t(depth + 2));
    const SectionHeader text = sections.at(".text");
    auto inside = [&](const FaultLine& f, const char* name) {
        const Symbol s = symbols.at(name);
        return f.section == text.index && text.address + f.offset >= s.address &&
               text.address + f.offset < s.address + s.size;
    };
    EXPECT_TRUE(inside(frames[0], "crashtest_readNull"));
    // The return address into each caller, the faulting one's first.
    for (int k = 1; k <= depth + 1; ++k) EXPECT_TRUE(inside(frames[k], "crashtest_chain")) << k;
    EXPECT_LE(frames.size(), kPodoMaxFrames);
}

TEST_F(CrashFilterTest, FaultsElsewhereWriteNothing) {
    const int status = runChild(true, [](void* lib) {
        open(lib);
        // A store to address 0 in the test program, not in the library
        // (written as an instruction: the sanitizers would catch it first).
        int* volatile address = nullptr;
        int* target = address;
        __asm__ volatile("movl $1, (%0)" : : "r"(target) : "memory");
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(readLines(logFile()).empty());
}

TEST_F(CrashFilterTest, NothingIsInstalledUnlessAskedFor) {
    const int status = runChild(false, [](void* lib) {
        open(lib);
        for (int s : kFaultSignals) {
            struct sigaction a {};
            ::sigaction(s, nullptr, &a);
            // Leaving with 3 makes WIFSIGNALED false in the parent, so a handler found here fails
            // the test before the fault is tried.
            if (a.sa_handler != SIG_DFL) ::_exit(3);
        }
        fn<int()>(lib, "crashtest_readNull")();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(readLines(logFile()).empty());
}

void hostInfoHandler(int s, siginfo_t*, void*) {
    ::_exit(40 + s);
}
void hostPlainHandler(int s) {
    ::_exit(80 + s);
}

TEST_F(CrashFilterTest, TheHostsHandlerGetsTheFaultAfterTheReport) {
    // The two handler forms exit from different bases. SIGFPE is 8 on Linux, so the expected codes
    // are 48 with SA_SIGINFO and 88 without, which shows that the handler was called in the form
    // it was registered in.
    for (bool withInfo : {true, false}) {
        std::remove(logFile().c_str());
        const int status = runChild(true, [&](void* lib) {
            struct sigaction host {};
            if (withInfo) {
                host.sa_sigaction = hostInfoHandler;
                host.sa_flags = SA_SIGINFO;
            } else {
                host.sa_handler = hostPlainHandler;
            }
            ::sigaction(SIGFPE, &host, nullptr);
            open(lib);
            fn<int(int)>(lib, "crashtest_divide")(0);
        });
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), (withInfo ? 40 : 80) + SIGFPE);
        // The host's handler ends the process at once, so lines found here must have been written
        // before it was called.
        const auto lines = report();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "Exception Code: C0000094 - INT_DIVIDE_BY_ZERO");
    }
}

TEST_F(CrashFilterTest, InstalledWhileAnInstanceLives) {
    const int status = runChild(true, [](void* lib) {
        auto current = [] {
            struct sigaction a {};
            ::sigaction(SIGSEGV, nullptr, &a);
            return a.sa_handler == SIG_DFL ? 0 : 1;
        };
        auto close = fn<void(void*)>(lib, "crashtest_close");
        void* a = open(lib);
        void* b = open(lib);
        if (current() != 1) ::_exit(1);
        close(a);
        if (current() != 1) ::_exit(2);
        close(b);
        if (current() != 0) ::_exit(3);
        open(lib);  // installed again, over the host's handler and never over its own
        if (current() != 1) ::_exit(4);
        ::dlclose(lib);
        // Unloaded: the handler is gone. A library the loader keeps may keep it.
        const bool stillLoaded = ::dlopen(CRASHTEST_SO, RTLD_NOW | RTLD_NOLOAD) != nullptr;
        // The last instance was never closed, so unloading alone has to restore the default;
        // otherwise the signal would lead into unmapped code. RTLD_NOLOAD only asks whether the
        // library is still resident. The exit codes 1 to 5 tell which step failed.
        if (!stillLoaded && current() != 0) ::_exit(5);
        ::_exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- The parts, in this process --------------------------------------------

TEST(CrashFilterParts, ExceptionNames) {
    struct Case {
        uint32_t code;
        // The letter after the address: 1 gives D, 2 gives R, 3 gives W, and 0 gives a question
        // mark. Only the two codes that concern an access print address and letter at all.
        int32_t kind;
        uint64_t address;
        const char* name;
    } cases[] = {
        {0xC0000005, 2, 0, "ACCESS_VIOLATION @ 00000000 R"},
        {0xC0000005, 3, 0x1234, "ACCESS_VIOLATION @ 00001234 W"},
        {0xC0000005, 1, 0x7FFF12345678, "ACCESS_VIOLATION @ 7FFF12345678 D"},
        {0xC0000006, 0, 0xABC, "IN_PAGE_ERROR @ 00000ABC ?"},
        {0xC000001D, 0, 0, "ILLEGAL_INSTRUCTION"},
        {0xC0000094, 0, 0, "INT_DIVIDE_BY_ZERO"},
        {0x80000003, 0, 0, "BREAKPOINT"},
        {0xC00000FD, 0, 0, "STACK_OVERFLOW"},
        {0xC0000093, 0, 0, "FLT_UNDERFLOW"},
        {0xC0000007, 0, 0, "UNKNOWN"},
        {8, 0, 0, "UNKNOWN"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(windExceptionHandler::exceptionName(c.code, c.kind, c.address), c.name) << c.code;
}

TEST(CrashFilterParts, ModuleNames) {
    // The cases fix the rule: the file name after the last slash or backslash must begin with the
    // given name, in upper or lower case, and what follows it is free. A match in a directory or
    // further inside the file name does not count.
    struct Case {
        const char* path;
        bool reported;
    } cases[] = {{"/usr/lib/vst/tambrel.so", true},     {"/usr/lib/vst/TAMBREL.SO", true},
                 {"/usr/lib/vst/TambrelFX64.so", true}, {"C:\\VST\\Tambrel.dll", true},
                 {"/usr/lib/vst/tambre.so", false},     {"/usr/lib/vst/tambrel", true},
                 {"/tambrel.so/other.so", false},       {"", false},
                 {"/usr/lib/vst/my-tambrel.so", false}};
    for (const Case& c : cases)
        EXPECT_EQ(windExceptionHandler::moduleMatches(c.path, "Tambrel"), c.reported) << c.path;
}

// Builds frame chains in a mapping whose last page cannot be read.
class FrameWalk : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(windExceptionHandler::prepare());
        page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        memory = static_cast<char*>(
            ::mmap(nullptr, page * 4, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(memory, MAP_FAILED);
        ::mprotect(memory + page * 3, page, PROT_NONE);
    }
    void TearDown() override { ::munmap(memory, page * 4); }
    uint64_t at(std::size_t offset) const { return reinterpret_cast<uint64_t>(memory + offset); }
    // A frame at offset holding the next frame's address and a return address.
    void frame(std::size_t offset, uint64_t next, uint64_t ret) {
        // The x86-64 layout with frame pointers: the caller's saved frame address first, its
        // return address 8 bytes above.
        std::memcpy(memory + offset, &next, 8);
        std::memcpy(memory + offset + 8, &ret, 8);
    }
    std::size_t page = 0;
    char* memory = nullptr;
};

TEST_F(FrameWalk, FollowsTheChainAndStopsAtEachRule) {
    const uint64_t code = reinterpret_cast<uint64_t>(&windExceptionHandler::prepare);
    struct Case {
        const char* rule;
        uint64_t lastNext;  // what the third frame holds
        uint64_t lastRet;
        uint32_t frames;
    };
    // A return address appears in the entry after the frame that holds it, and only if the next
    // frame is accepted. So the third frame's code + 3 is seen only in the last case, where 0x300
    // is aligned, higher than 0x200 and readable; the fourth frame then points back to 0x100 and
    // ends the walk.
    const Case cases[] = {
        {"valid end: a zero return address", at(0x300), 0, 3},
        {"misaligned", at(0x301), code + 3, 3},
        {"not above", at(0x100), code + 3, 3},
        {"unreadable", at(page * 3), code + 3, 3},
        {"continues", at(0x300), code + 3, 4},
    };
    for (const Case& c : cases) {
        // Clears the three writable pages only; touching the fourth would fault here.
        std::memset(memory, 0, page * 3);
        frame(0x100, at(0x180), code + 1);
        frame(0x180, at(0x200), code + 2);
        frame(0x200, c.lastNext, c.lastRet);
        frame(0x300, at(0x100), code + 4);  // then not above: the end
        StackFrame frames[kPodoMaxFrames];
        const uint32_t n = windExceptionHandler::walkStack(at(0x100), code, frames, kPodoMaxFrames);
        ASSERT_EQ(n, c.frames) << c.rule;
        EXPECT_EQ(frames[0].frameAddress, at(0x100));
        EXPECT_EQ(frames[0].codeAddress, code);
        EXPECT_EQ(frames[1].frameAddress, at(0x180));
        EXPECT_EQ(frames[1].codeAddress, code + 1);  // the return address the first frame keeps
        EXPECT_EQ(frames[2].codeAddress, code + 2);
        EXPECT_EQ(frames[1].modulePath, std::string(frames[0].modulePath));
        if (n == 4) {
            EXPECT_EQ(frames[3].codeAddress, code + 3);
        }
    }
    // A first frame that cannot be read gives the faulting site alone.
    StackFrame frames[2];
    EXPECT_EQ(windExceptionHandler::walkStack(at(page * 3), code, frames, 2), 1u);
    EXPECT_EQ(windExceptionHandler::walkStack(0, code, frames, 2), 1u);
}

TEST_F(FrameWalk, AtMostTheFixedNumberOfFrames) {
    // A hundred frames of 16 bytes take 1600 bytes, well inside the readable pages, so the limit
    // and not the chain's end stops the walk. Entry 0 is the given address and entry n holds
    // 0x1000 + n - 1, so entry 63 holds 0x1000 + 62.
    for (std::size_t k = 0; k < 100; ++k) frame(k * 16, at((k + 1) * 16), 0x1000 + k);
    StackFrame frames[kPodoMaxFrames];
    EXPECT_EQ(windExceptionHandler::walkStack(at(0), 0x999, frames, kPodoMaxFrames), kPodoMaxFrames);
    EXPECT_EQ(frames[63].codeAddress, 0x1000u + 62);
}

TEST(CrashFilterParts, SectionsAgreeWithReadelf) {
    ASSERT_TRUE(windExceptionHandler::prepare());
    char exe[4096] = {};
    // readlink writes no terminating zero, so the buffer is cleared and its last byte held back.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const auto text = sectionsOf(exe).at(".text");
    const auto symbols = symbolsOf(exe);
    char path[kPodoModulePathChars];
    uint32_t section = 0, offset = 0;
    const uint64_t address = reinterpret_cast<uint64_t>(&symbolsOf);
    ASSERT_TRUE(windExceptionHandler::findModuleSection(address, path, &section, &offset));
    EXPECT_STREQ(path, exe);
    EXPECT_EQ(section, text.index);
    // The program is position-independent: its base is the address less the
    // symbol's value, and the offset places the symbol inside .text.
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&symbolsOf), &info), 0);
    const uint64_t value = address - reinterpret_cast<uint64_t>(info.dli_fbase);
    EXPECT_EQ(text.address + offset, value);
    (void)symbols;
    // Outside every module: nothing.
    void* anon = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // The path gets a marker, and section and offset still hold the last result, so the checks
    // below show that a failed lookup clears all three outputs.
    std::strcpy(path, "stale");
    EXPECT_FALSE(
        windExceptionHandler::findModuleSection(reinterpret_cast<uint64_t>(anon), path, &section, &offset));
    EXPECT_STREQ(path, "");
    EXPECT_EQ(section, 0u);
    EXPECT_EQ(offset, 0u);
    ::munmap(anon, 4096);
}

}  // namespace
