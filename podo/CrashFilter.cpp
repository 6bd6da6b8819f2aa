#include "podo/CrashFilter.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kSignalCount = 4;
constexpr uint32_t kMaxModules = 128;
constexpr uint32_t kMaxSections = 8192;
constexpr std::size_t kLineBytes = 1024;

struct Section {
    uint64_t start;  // run-time address
    uint64_t size;
    uint32_t index;
};

struct Module {
    uint64_t lo, hi;  // the span of its loaded segments
    uint32_t firstSection, sectionCount;
    char path[kPodoModulePathChars];
};

// All of it is written before the handler goes in and only read after.
struct FilterState {
    Module modules[kMaxModules];
    uint32_t moduleCount = 0;
    Section sections[kMaxSections];
    uint32_t sectionCount = 0;
    int ownModule = -1;
    int probe[2] = {-1, -1};
    char executable[kPodoModulePathChars] = {};
    char moduleName[64] = {};
    char versionText[32] = {};
    int logFd = -1;
    bool debugOutput = false;
    long utcOffset = 0;  // seconds, taken at install
    struct sigaction previous[kSignalCount];
    bool ours[kSignalCount] = {};
    ExceptionInfo info;
    char nameText[1024] = {};
};

FilterState g;
std::mutex g_lock;  // acquire and release only, never the handler
int g_users = 0;
bool g_prepared = false;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_busy{false};

void copyText(char* out, std::size_t size, const char* text) {
    std::size_t n = 0;
    while (text && text[n] && n + 1 < size) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

// ---- Async-signal-safe text ---------------------------------------------

struct Line {
    char text[kLineBytes];
    std::size_t n = 0;
    void put(const char* s) {
        while (s && *s && n + 2 < sizeof text) text[n++] = *s++;
    }
    void putChar(char c) {
        if (n + 2 < sizeof text) text[n++] = c;
    }
    void hex(uint64_t v, int minDigits) {
        char d[16];
        int k = 0;
        do {
            d[k++] = "0123456789ABCDEF"[v & 15];
            v >>= 4;
        } while (v && k < 16);
        for (int i = k; i < minDigits; ++i) putChar('0');
        while (k > 0) putChar(d[--k]);
    }
    void dec(uint64_t v, int minDigits) {
        char d[20];
        int k = 0;
        do {
            d[k++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        for (int i = k; i < minDigits; ++i) putChar('0');
        while (k > 0) putChar(d[--k]);
    }
};

void writeAll(int fd, const char* s, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // a lost line is not reported
        s += w;
        n -= std::size_t(w);
    }
}

// The log's stamp from the real-time clock and the offset taken at install
// (localtime_r may take a lock).
void putStamp(Line& line) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t t = int64_t(ts.tv_sec) + g.utcOffset;
    int64_t days = t / 86400, secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);
    line.putChar('[');
    line.dec(uint64_t(y), 4);
    line.putChar('/');
    line.dec(uint64_t(m), 2);
    line.putChar('/');
    line.dec(uint64_t(d), 2);
    line.putChar(' ');
    line.dec(uint64_t(secs / 3600), 2);
    line.putChar(':');
    line.dec(uint64_t(secs / 60 % 60), 2);
    line.putChar(':');
    line.dec(uint64_t(secs % 60), 2);
    line.put("] ");
}

// A level-3 log file line: stamp, prefix, text, line end; copied to the
// debugger output when that is on.
struct ReportLine : Line {
    int fd;
    explicit ReportLine(int f) : fd(f) {
        putStamp(*this);
        put("[ERROR] ");
    }
    ~ReportLine() {
        text[n++] = '\n';
        if (fd >= 0) writeAll(fd, text, n);
        if (g.debugOutput) {
            const std::size_t stamp = 22;  // the debugger output has no stamp
            writeAll(2, text + stamp, n - stamp);
        }
    }
};

// ---- Memory probe ---------------------------------------------------------

// Copies n bytes from an address that may not be readable, without faulting:
// the kernel reads it for a write into the probe pipe.
bool safeRead(uint64_t address, void* out, std::size_t n) {
    if (g.probe[1] < 0 || n > 64) return false;
    const long w = ::syscall(SYS_write, g.probe[1], reinterpret_cast<const void*>(address), n);
    if (w != long(n)) {
        if (w > 0) {
            char drain[64];
            (void)::syscall(SYS_read, g.probe[0], drain, std::size_t(w));
        }
        return false;
    }
    return ::syscall(SYS_read, g.probe[0], out, n) == long(n);
}

// ---- Module snapshot ------------------------------------------------------

void readSections(const char* path, uint64_t base, Module& m) {
    m.firstSection = g.sectionCount;
    m.sectionCount = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    Elf64_Ehdr eh{};
    if (::pread(fd, &eh, sizeof eh, 0) == ssize_t(sizeof eh) &&
        std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64 &&
        eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shnum < 4096) {
        for (uint32_t i = 1; i < eh.e_shnum && g.sectionCount < kMaxSections; ++i) {
            Elf64_Shdr sh{};
            if (::pread(fd, &sh, sizeof sh, off_t(eh.e_shoff + uint64_t(i) * sizeof sh)) !=
                ssize_t(sizeof sh))
                break;
            // Only sections that are loaded have addresses.
            if (!(sh.sh_flags & SHF_ALLOC) || sh.sh_size == 0) continue;
            g.sections[g.sectionCount++] = Section{base + sh.sh_addr, sh.sh_size, i};
            ++m.sectionCount;
        }
    }
    ::close(fd);
}

int addModule(dl_phdr_info* info, size_t, void*) {
    if (g.moduleCount >= kMaxModules) return 1;
    Module& m = g.modules[g.moduleCount];
    m.lo = ~0ull;
    m.hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const uint64_t lo = info->dlpi_addr + ph.p_vaddr;
        if (lo < m.lo) m.lo = lo;
        if (lo + ph.p_memsz > m.hi) m.hi = lo + ph.p_memsz;
    }
    if (m.hi <= m.lo) return 0;
    const char* name = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : g.executable;
    copyText(m.path, sizeof m.path, name);
    readSections(name, info->dlpi_addr, m);
    ++g.moduleCount;
    return 0;
}

int moduleOf(uint64_t address) {
    for (uint32_t i = 0; i < g.moduleCount; ++i)
        if (address >= g.modules[i].lo && address < g.modules[i].hi) return int(i);
    return -1;
}

// ---- The handler ----------------------------------------------------------

int slotOf(int signal) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) return i;
    return -1;
}

void onSignal(int signal, siginfo_t* si, void* context);

bool isOurs(const struct sigaction& a) {
    return (a.sa_flags & SA_SIGINFO) && a.sa_sigaction == onSignal;
}

// Puts the previous handler back and lets it have the signal: called when it
// is a function, else (default or ignore) a fault re-executes and now takes
// the default action, and a sent signal is sent again.
void passOn(int slot, int signal, siginfo_t* si, void* context) {
    const struct sigaction prev = g.previous[slot];
    ::sigaction(signal, &prev, nullptr);
    g.ours[slot] = false;
    if (prev.sa_flags & SA_SIGINFO) {
        if (prev.sa_sigaction && !isOurs(prev)) prev.sa_sigaction(signal, si, context);
        return;
    }
    if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
        prev.sa_handler(signal);
        return;
    }
    if (!si || si->si_code <= 0) ::raise(signal);
}

void onSignal(int signal, siginfo_t* si, void* context) {
    const int saved = errno;
    const int slot = slotOf(signal);
    if (slot < 0) return;
    // One report at a time: a second thread that faults meanwhile passes on.
    if (g_installed.load() && !g_busy.exchange(true)) {
        ExceptionInfo& info = g.info;
        windExceptionHandler::fillInfo(signal, si, context, info);
        const int where = moduleOf(info.faultAddress);
        if (where >= 0 && where == g.ownModule &&
            windExceptionHandler::moduleMatches(info.modulePath, g.moduleName))
            windExceptionHandler::writeReport(g.logFd, g.versionText, info);
        g_busy.store(false);
    }
    passOn(slot, signal, si, context);
    errno = saved;
}

void uninstallLocked() {
    if (!g_installed.load()) return;
    for (int i = 0; i < kSignalCount; ++i) {
        if (!g.ours[i]) continue;
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        // A handler installed after ours keeps its place.
        if (isOurs(current)) ::sigaction(kSignals[i], &g.previous[i], nullptr);
        g.ours[i] = false;
    }
    g_installed.store(false);
    if (g.logFd >= 0) ::close(g.logFd);
    g.logFd = -1;
}

// The handler must not outlive the library's code.
struct UnloadGuard {
    ~UnloadGuard() {
        std::lock_guard<std::mutex> lock(g_lock);
        uninstallLocked();
    }
} g_unloadGuard;

}  // namespace

bool windExceptionHandler::prepare() {
    if (g_prepared) return true;
    if (g.probe[0] < 0 && ::pipe2(g.probe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    const ssize_t n = ::readlink("/proc/self/exe", g.executable, sizeof g.executable - 1);
    g.executable[n > 0 ? n : 0] = 0;
    g.moduleCount = 0;
    g.sectionCount = 0;
    dl_iterate_phdr(addModule, nullptr);
    g.ownModule = moduleOf(reinterpret_cast<uint64_t>(&onSignal));
    g_prepared = true;
    return true;
}

bool windExceptionHandler::acquire(const podoCrashIdentity& identity) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_users++ > 0) return g_installed.load();
    const char* on = std::getenv("QUORVIN_CRASHREPORT");
    if (!on || std::strcmp(on, "1") != 0) return false;
    if (!prepare() || g.ownModule < 0) return false;
    copyText(g.moduleName, sizeof g.moduleName, identity.moduleName);
    copyText(g.versionText, sizeof g.versionText, identity.versionText);
    const char* debug = std::getenv("QUORVIN_DEBUG_OUTPUT");
    g.debugOutput = debug && std::strcmp(debug, "1") == 0;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    g.utcOffset = t.tm_gmtoff;
    g.logFd = identity.logFilePath && identity.logFilePath[0]
                  ? ::open(identity.logFilePath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)
                  : -1;
    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    g_installed.store(true);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction prev {};
        if (::sigaction(kSignals[i], &sa, &prev) != 0) continue;
        g.previous[i] = prev;
        g.ours[i] = true;
    }
    return true;
}

void windExceptionHandler::release() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_users == 0) return;
    if (--g_users == 0) uninstallLocked();
}

bool windExceptionHandler::installed() {
    return g_installed.load();
}

const char* windExceptionHandler::exceptionName(uint32_t code, int32_t kind, uint64_t address) {
    static const struct {
        uint32_t code;
        const char* name;
    } names[] = {{0x80000001, "GUARD_PAGE"},
                 {0x80000002, "DATATYPE_MISALIGNMENT"},
                 {0x80000003, "BREAKPOINT"},
                 {0x80000004, "SINGLE_STEP"},
                 {0xC0000005, "ACCESS_VIOLATION"},
                 {0xC0000006, "IN_PAGE_ERROR"},
                 {0xC0000008, "INVALID_HANDLE"},
                 {0xC000001D, "ILLEGAL_INSTRUCTION"},
                 {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
                 {0xC0000026, "INVALID_DISPOSITION"},
                 {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
                 {0xC000008D, "FLT_DENORMAL_OPERAND"},
                 {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
                 {0xC000008F, "FLT_INEXACT_RESULT"},
                 {0xC0000090, "FLT_INVALID_OPERATION"},
                 {0xC0000091, "FLT_OVERFLOW"},
                 {0xC0000092, "FLT_STACK_CHECK"},
                 {0xC0000093, "FLT_UNDERFLOW"},
                 {0xC0000094, "INT_DIVIDE_BY_ZERO"},
                 {0xC0000095, "INT_OVERFLOW"},
                 {0xC0000096, "PRIV_INSTRUCTION"},
                 {0xC00000FD, "STACK_OVERFLOW"}};
    const char* name = "UNKNOWN";
    for (const auto& n : names)
        if (n.code == code) name = n.name;
    Line line;
    line.put(name);
    if (code == kPodoAccessViolation || code == kPodoInPageError) {
        line.put(" @ ");
        line.hex(address, 8);
        line.putChar(' ');
        line.putChar(kind == 1 ? 'D' : kind == 2 ? 'R' : kind == 3 ? 'W' : '?');
    }
    std::memcpy(g.nameText, line.text, line.n);
    g.nameText[line.n] = 0;
    return g.nameText;
}

bool windExceptionHandler::findModuleSection(uint64_t address, char* modulePath, uint32_t* section,
                                             uint32_t* offset) {
    if (modulePath) modulePath[0] = 0;
    if (section) *section = 0;
    if (offset) *offset = 0;
    const int i = moduleOf(address);
    if (i < 0) return false;
    const Module& m = g.modules[i];
    if (modulePath) copyText(modulePath, kPodoModulePathChars, m.path);
    for (uint32_t k = m.firstSection; k < m.firstSection + m.sectionCount; ++k) {
        const Section& s = g.sections[k];
        if (address >= s.start && address < s.start + s.size) {
            if (section) *section = s.index;
            if (offset) *offset = uint32_t(address - s.start);
            return true;
        }
    }
    return false;
}

uint32_t windExceptionHandler::walkStack(uint64_t rbp, uint64_t rip, StackFrame* frames, uint32_t max) {
    if (!frames || max == 0) return 0;
    uint32_t n = 0;
    frames[n++] = StackFrame{rbp, rip, 0, 0, {}};
    // Each frame holds the caller's frame address and the return address
    // into the caller.
    uint64_t frame = rbp;
    while (n < max) {
        uint64_t pair[2];
        if (frame % 8 != 0 || !safeRead(frame, pair, sizeof pair)) break;
        const uint64_t next = pair[0], ret = pair[1];
        if (ret == 0 || next % 8 != 0 || next <= frame) break;
        uint64_t probe[2];
        if (!safeRead(next, probe, sizeof probe)) break;
        frames[n++] = StackFrame{next, ret, 0, 0, {}};
        frame = next;
    }
    for (uint32_t i = 0; i < n; ++i)
        findModuleSection(frames[i].codeAddress, frames[i].modulePath, &frames[i].section, &frames[i].offset);
    return n;
}

void windExceptionHandler::fillInfo(int signal, const void* siginfo, const void* ucontext,
                                    ExceptionInfo& info) {
    const siginfo_t* si = static_cast<const siginfo_t*>(siginfo);
    info.code = uint32_t(signal);  // a signal without a name of its own
    info.accessKind = 0;
    info.accessAddress = 0;
    info.rax = info.rbx = info.rcx = info.rdx = info.rsi = info.rdi = info.flags = 0;
    info.cs = info.rip = info.ss = info.rsp = info.rbp = info.ds = info.es = info.fs = info.gs = 0;
    uint64_t err = 0;
#if defined(__x86_64__)
    if (ucontext) {
        const greg_t* r = static_cast<const ucontext_t*>(ucontext)->uc_mcontext.gregs;
        info.rax = uint64_t(r[REG_RAX]);
        info.rbx = uint64_t(r[REG_RBX]);
        info.rcx = uint64_t(r[REG_RCX]);
        info.rdx = uint64_t(r[REG_RDX]);
        info.rsi = uint64_t(r[REG_RSI]);
        info.rdi = uint64_t(r[REG_RDI]);
        info.flags = uint64_t(r[REG_EFL]);
        info.rip = uint64_t(r[REG_RIP]);
        info.rsp = uint64_t(r[REG_RSP]);
        info.rbp = uint64_t(r[REG_RBP]);
        // cs, gs, fs and (where the kernel fills it) ss in 16 bits each.
        const uint64_t segs = uint64_t(r[REG_CSGSFS]);
        info.cs = segs & 0xFFFF;
        info.gs = (segs >> 16) & 0xFFFF;
        info.fs = (segs >> 32) & 0xFFFF;
        info.ss = (segs >> 48) & 0xFFFF;
        err = uint64_t(r[REG_ERR]);
    }
#endif
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
            info.code = signal == SIGSEGV ? kPodoAccessViolation : kPodoInPageError;
            // The page fault's error bits: 0x10 instruction fetch, 0x2 write.
            info.accessKind = (err & 0x10) ? 1 : (err & 0x2) ? 3 : 2;
            info.accessAddress = si ? reinterpret_cast<uint64_t>(si->si_addr) : 0;
            break;
        case SIGILL:
            info.code = kPodoIllegalInstruction;
            break;
        case SIGFPE:
            if (si && si->si_code == FPE_INTDIV) info.code = kPodoIntDivideByZero;
            break;
        default:
            break;
    }
    info.name = exceptionName(info.code, info.accessKind, info.accessAddress);
    info.faultAddress = info.rip;
    findModuleSection(info.faultAddress, info.modulePath, &info.section, &info.offset);
    info.frameCount = walkStack(info.rbp, info.rip, info.frames, kPodoMaxFrames);
}

bool windExceptionHandler::moduleMatches(const char* modulePath, const char* moduleName) {
    if (!modulePath || !moduleName || !moduleName[0]) return false;
    const char* file = modulePath;
    for (const char* p = modulePath; *p; ++p)
        if (*p == '/' || *p == '\\') file = p + 1;
    const char* dot = nullptr;
    for (const char* p = file; *p; ++p)
        if (*p == '.') dot = p;
    const std::size_t length = dot ? std::size_t(dot - file) : std::strlen(file);
    std::size_t i = 0;
    for (; moduleName[i]; ++i) {
        if (i >= length) return false;
        char a = file[i], b = moduleName[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

void windExceptionHandler::writeReport(int fd, const char* versionText, const ExceptionInfo& info) {
    {
        ReportLine l(fd);
        l.put("=== Unhandled Exception Report ===");
    }
    {
        ReportLine l(fd);
        l.put("Version: ");
        l.put(versionText);
    }
    writeExceptionCode(fd, info);
    writeFaultAddress(fd, info);
    writeCallstack(fd, info);
    writeRegisters(fd, info);
    ReportLine l(fd);
    l.put("==================================");
}

void windExceptionHandler::writeExceptionCode(int fd, const ExceptionInfo& info) {
    ReportLine l(fd);
    l.put("Exception Code: ");
    l.hex(info.code, 8);
    l.put(" - ");
    l.put(info.name);
}

void windExceptionHandler::writeFaultAddress(int fd, const ExceptionInfo& info) {
    ReportLine l(fd);
    l.put("Fault Address: ");
    l.hex(info.faultAddress, 8);
    l.putChar(' ');
    l.hex(info.section, 4);
    l.putChar(':');
    l.hex(info.offset, 8);
    l.putChar(' ');
    l.put(info.modulePath);
}

void windExceptionHandler::writeCallstack(int fd, const ExceptionInfo& info) {
    {
        ReportLine l(fd);
        l.put("Callstack:");
    }
    for (uint32_t i = 0; i < info.frameCount && i < kPodoMaxFrames; ++i) {
        const StackFrame& f = info.frames[i];
        ReportLine l(fd);
        l.putChar('\t');
        l.hex(f.frameAddress, 8);
        l.put(" - ");
        l.hex(f.codeAddress, 8);
        l.putChar(' ');
        l.hex(f.section, 4);
        l.putChar(':');
        l.hex(f.offset, 8);
        l.putChar(' ');
        l.put(f.modulePath);
    }
    ReportLine l(fd);
    l.put("Executable: ");
    const char* file = g.executable;
    for (const char* p = g.executable; *p; ++p)
        if (*p == '/') file = p + 1;
    l.put(file);
}

void windExceptionHandler::writeRegisters(int fd, const ExceptionInfo& info) {
    {
        ReportLine l(fd);
        l.put("Registers:");
    }
    struct Reg {
        const char* label;
        uint64_t value;
        int digits;
    };
    const Reg lines[4][5] = {
        {{"\tRAX = ", info.rax, 8},
         {"\tRBX = ", info.rbx, 8},
         {"\tRCX = ", info.rcx, 8},
         {"\tRDX = ", info.rdx, 8}},
        {{"\tRSI = ", info.rsi, 8}, {"\tRDI = ", info.rdi, 8}, {"\tFlags = ", info.flags, 8}},
        {{"\tDS = ", info.ds, 4}, {"\tES = ", info.es, 4}, {"\tFS = ", info.fs, 4}, {"\tGS = ", info.gs, 4}},
        {{"\tCS:RIP = ", info.cs, 4},
         {":", info.rip, 8},
         {"\tSS:RSP = ", info.ss, 4},
         {":", info.rsp, 8},
         {"\tRBP = ", info.rbp, 8}}};
    for (const auto& regs : lines) {
        ReportLine l(fd);
        for (const Reg& r : regs) {
            if (!r.label) break;
            l.put(r.label);
            l.hex(r.value, r.digits);
        }
    }
}
