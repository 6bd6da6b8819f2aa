/*
 * Catches the signals of a crashing process, describes the fault to a callback and then hands the
 * signal to whoever had it before. snapshotModules comes first, as it refuses once the handler is
 * in: it opens the probe pipe and records the loaded modules and their sections.
 * installFaultHandler then stores the callback and takes the signals. Inside the callback,
 * moduleSection turns addresses into places in a file, safeRead tests memory and writeText writes
 * the report. The shared state has a fixed size, so none of this allocates memory while the
 * process is failing.
 */
#include "sys/os/Fault.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace Sys::Os {

namespace {

// The position in this list is the slot used in State's previous and ours; kSignalCount has to
// match its length.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kSignalCount = 4;
constexpr std::uint32_t kMaxModules = 128;
constexpr std::uint32_t kMaxSections = 8192;
constexpr std::size_t kPathChars = 4096;

// index is the number of the section's header in the ELF file.
struct Section {
    std::uint64_t start;  // run-time address
    std::uint64_t size;
    std::uint32_t index;
};

// lo is inside the span, hi is just past it. The module's sections lie together in State's
// sections, from firstSection on.
struct Module {
    std::uint64_t lo, hi;  // the span of its loaded segments
    std::uint32_t firstSection, sectionCount;
    char path[kPathChars];
};

// Written before the handler goes in, only read after.
struct State {
    Module modules[kMaxModules];
    std::uint32_t moduleCount = 0;
    Section sections[kMaxSections];
    std::uint32_t sectionCount = 0;
    int ownModule = -1;
    // Read end, then write end, of the pipe safeRead uses.
    int probe[2] = {-1, -1};
    char executable[kPathChars] = {};
    // Seconds to add to UTC for local time. It is taken at installation because localtime_r may
    // lock or allocate, which a signal handler must not do.
    long utcOffset = 0;
    FaultCallback callback = nullptr;
    struct sigaction previous[kSignalCount];
    bool ours[kSignalCount] = {};
};

State g;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_busy{false};

// Cuts to size - 1 characters and ends with a zero: size 3 turns "abcd" into "ab". A null text
// gives an empty string; size must be at least 1.
void copyText(char* out, std::size_t size, const char* text) {
    std::size_t n = 0;
    while (text && text[n] && n + 1 < size) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

// Section headers are normally not mapped into memory, so they are read from the file. When it
// cannot be opened or is not 64-bit ELF, the module stays known but has no sections.
void readSections(const char* path, std::uint64_t base, Module& m) {
    m.firstSection = g.sectionCount;
    m.sectionCount = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    Elf64_Ehdr eh{};
    if (::pread(fd, &eh, sizeof eh, 0) == ssize_t(sizeof eh) &&
        std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64 &&
        eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shnum < 4096) {
        // Header 0 is reserved in ELF, so the count starts at 1.
        for (std::uint32_t i = 1; i < eh.e_shnum && g.sectionCount < kMaxSections; ++i) {
            Elf64_Shdr sh{};
            if (::pread(fd, &sh, sizeof sh, off_t(eh.e_shoff + std::uint64_t(i) * sizeof sh)) !=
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
    // A result other than 0 ends dl_iterate_phdr: modules beyond the limit are left out.
    if (g.moduleCount >= kMaxModules) return 1;
    Module& m = g.modules[g.moduleCount];
    m.lo = ~0ull;
    m.hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const std::uint64_t lo = info->dlpi_addr + ph.p_vaddr;
        if (lo < m.lo) m.lo = lo;
        if (lo + ph.p_memsz > m.hi) m.hi = lo + ph.p_memsz;
    }
    // With no loaded segment lo is still the highest value and hi is 0. moduleCount is not raised,
    // so the next module reuses the entry.
    if (m.hi <= m.lo) return 0;
    // The main program is listed with an empty name, so g.executable must be set before the walk.
    const char* name = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : g.executable;
    copyText(m.path, sizeof m.path, name);
    readSections(name, info->dlpi_addr, m);
    ++g.moduleCount;
    return 0;
}

int slotOf(int signal) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) return i;
    return -1;
}

void onSignal(int signal, siginfo_t* si, void* context);

bool isOurs(const struct sigaction& a) {
    return (a.sa_flags & SA_SIGINFO) && a.sa_sigaction == onSignal;
}

void fill(int signal, const siginfo_t* si, const void* context, FaultContext& f) {
    f = FaultContext{};
    f.signal = signal;
    f.rax = f.rbx = f.rcx = f.rdx = f.rsi = f.rdi = f.flags = 0;
    f.cs = f.rip = f.ss = f.rsp = f.rbp = f.ds = f.es = f.fs = f.gs = 0;
    std::uint64_t err = 0;
#if defined(__x86_64__)
    if (context) {
        const greg_t* r = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
        f.rax = std::uint64_t(r[REG_RAX]);
        f.rbx = std::uint64_t(r[REG_RBX]);
        f.rcx = std::uint64_t(r[REG_RCX]);
        f.rdx = std::uint64_t(r[REG_RDX]);
        f.rsi = std::uint64_t(r[REG_RSI]);
        f.rdi = std::uint64_t(r[REG_RDI]);
        f.flags = std::uint64_t(r[REG_EFL]);
        f.rip = std::uint64_t(r[REG_RIP]);
        f.rsp = std::uint64_t(r[REG_RSP]);
        f.rbp = std::uint64_t(r[REG_RBP]);
        // cs, gs, fs and (where the kernel fills it) ss in 16 bits each.
        const std::uint64_t segs = std::uint64_t(r[REG_CSGSFS]);
        // A value of 0x002B000000000033 gives cs 0x33, gs 0, fs 0 and ss 0x2B.
        f.cs = segs & 0xFFFF;
        f.gs = (segs >> 16) & 0xFFFF;
        f.fs = (segs >> 32) & 0xFFFF;
        f.ss = (segs >> 48) & 0xFFFF;
        err = std::uint64_t(r[REG_ERR]);
    }
#endif
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
            f.kind = signal == SIGSEGV ? FaultKind::Access : FaultKind::PageIn;
            // The page fault's error bits: 0x10 instruction fetch, 0x2 write.
            f.fetch = (err & 0x10) != 0;
            // An error code of 0x6 is a write; 0x14 is a fetch, never also a write. Off x86-64 err
            // stays 0 and both are false.
            f.write = !f.fetch && (err & 0x2) != 0;
            f.address = si ? reinterpret_cast<std::uint64_t>(si->si_addr) : 0;
            break;
        case SIGILL:
            f.kind = FaultKind::IllegalInstruction;
            break;
        case SIGFPE:
            f.kind = si && si->si_code == FPE_INTDIV ? FaultKind::IntegerDivide : FaultKind::Other;
            break;
        default:
            break;
    }
}

// Puts the previous handler back and lets it have the signal: called when it
// is a function, else (default or ignore) a fault re-executes and now takes
// the default action, and a sent signal is sent again.
void passOn(int slot, int signal, siginfo_t* si, void* context) {
    const struct sigaction prev = g.previous[slot];
    ::sigaction(signal, &prev, nullptr);
    // From here on, later signals of this kind go straight to the previous handler.
    g.ours[slot] = false;
    if (prev.sa_flags & SA_SIGINFO) {
        // The isOurs test keeps onSignal from calling itself without end.
        if (prev.sa_sigaction && !isOurs(prev)) prev.sa_sigaction(signal, si, context);
        return;
    }
    if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
        prev.sa_handler(signal);
        return;
    }
    // Codes of 0 or less mark a signal sent by a process. No instruction would fault again, so it
    // is raised here; it stays blocked until this handler returns.
    if (!si || si->si_code <= 0) ::raise(signal);
}

// Static to spare the signal stack; g_busy keeps it to one report at a time.
FaultContext g_fault;

void onSignal(int signal, siginfo_t* si, void* context) {
    const int saved = errno;
    const int slot = slotOf(signal);
    if (slot < 0) return;
    // One report at a time: a second thread that faults meanwhile passes on.
    if (g_installed.load() && g.callback && !g_busy.exchange(true)) {
        // A different fault signal raised inside the callback finds g_busy set and is passed on
        // without a second report.
        fill(signal, si, context, g_fault);
        g.callback(g_fault);
        g_busy.store(false);
    }
    passOn(slot, signal, si, context);
    // The interrupted code may be about to read errno.
    errno = saved;
}

}  // namespace

bool snapshotModules() {
    if (g_installed.load()) return false;
    // The pipe is kept when a snapshot is taken again. It does not block, so safeRead cannot hang
    // on it.
    if (g.probe[0] < 0 && ::pipe2(g.probe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    // readlink adds no final zero, hence the spare byte; on failure the path becomes empty.
    const ssize_t n = ::readlink("/proc/self/exe", g.executable, sizeof g.executable - 1);
    g.executable[n > 0 ? n : 0] = 0;
    g.moduleCount = 0;
    g.sectionCount = 0;
    dl_iterate_phdr(addModule, nullptr);
    // onSignal's own address tells which module this code is linked into.
    g.ownModule = moduleIndexOf(reinterpret_cast<std::uint64_t>(&onSignal));
    return true;
}

// Searches the snapshot only: a module loaded later gives -1.
int moduleIndexOf(std::uint64_t address) {
    for (std::uint32_t i = 0; i < g.moduleCount; ++i)
        if (address >= g.modules[i].lo && address < g.modules[i].hi) return int(i);
    return -1;
}

int ownModuleIndex() {
    return g.ownModule;
}

// Each output may be null. False with a path filled in means the address is in a module but in
// none of its recorded sections. For a section at 0x1000 of size 0x200, address 0x1010 gives
// offset 0x10.
bool moduleSection(std::uint64_t address, char* path, std::size_t size, std::uint32_t* section,
                   std::uint32_t* offset) {
    if (path && size) path[0] = 0;
    if (section) *section = 0;
    if (offset) *offset = 0;
    const int i = moduleIndexOf(address);
    if (i < 0) return false;
    const Module& m = g.modules[i];
    if (path && size) copyText(path, size, m.path);
    for (std::uint32_t k = m.firstSection; k < m.firstSection + m.sectionCount; ++k) {
        const Section& s = g.sections[k];
        if (address >= s.start && address < s.start + s.size) {
            if (section) *section = s.index;
            if (offset) *offset = std::uint32_t(address - s.start);
            return true;
        }
    }
    return false;
}

const char* executablePath() {
    return g.executable;
}

bool safeRead(std::uint64_t address, void* out, std::size_t n) {
    if (g.probe[1] < 0 || n > 64) return false;
    // The kernel reads the bytes for a write into the probe pipe and
    // answers EFAULT where they cannot be read.
    const long w = ::syscall(SYS_write, g.probe[1], reinterpret_cast<const void*>(address), n);
    if (w != long(n)) {
        // Bytes of a partial write must leave the pipe, or the next call would read them as its
        // own.
        if (w > 0) {
            char drain[64];
            (void)::syscall(SYS_read, g.probe[0], drain, std::size_t(w));
        }
        return false;
    }
    return ::syscall(SYS_read, g.probe[0], out, n) == long(n);
}

bool installFaultHandler(FaultCallback callback) {
    if (g_installed.load() || !callback) return false;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    g.utcOffset = t.tm_gmtoff;
    g.callback = callback;
    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    // SA_ONSTACK lets a stack overflow be reported, on threads that have set an alternate stack.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // Set before the handlers go in, so that a signal arriving during the loop is already
    // reported.
    g_installed.store(true);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction prev {};
        // A signal that cannot be taken is skipped; the function still returns true.
        if (::sigaction(kSignals[i], &sa, &prev) != 0) continue;
        g.previous[i] = prev;
        g.ours[i] = true;
    }
    return true;
}

// previous is kept, so a later handler that still chains to onSignal gets through to the older
// one, without a report.
void removeFaultHandler() {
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
}

bool faultHandlerInstalled() {
    return g_installed.load();
}

int openForAppend(const char* path) {
    return path && path[0] ? ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
}

void closeDescriptor(int fd) {
    if (fd >= 0) ::close(fd);
}

// Goes on after partial writes and interruptions. A negative fd does nothing, so openForAppend's
// result can be passed unchecked.
void writeText(int fd, const char* s, std::size_t n) {
    while (fd >= 0 && n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // a lost line is not reported
        s += w;
        n -= std::size_t(w);
    }
}

// With an offset of 3600, UTC second 1000 gives 4600: local clock time counted in seconds, to be
// split into a date without another zone conversion.
std::int64_t faultLocalSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) + g.utcOffset;
}

}  // namespace Sys::Os
