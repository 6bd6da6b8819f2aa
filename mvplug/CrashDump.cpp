/*
 * Writes a plain text crash report from inside a signal handler, with everything that could
 * allocate done beforehand. enable() fills the static folder and name buffers, warms up the
 * unwinder and installs handler(), saving the actions it replaces. On a fault, handler() calls
 * writeReport() only if the faulting thread has a live EntryGuard, then reinstalls the saved
 * action for that signal and passes the fault on. The helpers in between work on stack buffers and
 * raw system calls, because the heap or a stdio lock may be in any state when a fault arrives.
 */
#include "mvplug/CrashDump.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace MvPlug::CrashDump {

namespace {

// A signal's position here is also its slot in s_previous, so the two arrays and kSignalCount must
// change together.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kSignalCount = 4;
constexpr std::size_t kNameChars = 31;  // the name buffer holds 32 with its NUL
constexpr std::size_t kPathChars = 4096;

struct sigaction s_previous[kSignalCount];
std::atomic<bool> s_installed{false};
// Counted per thread, so a fault on a host thread is not reported merely because another thread is
// inside the plug-in. A counter rather than a flag lets entry points nest: leaving the inner one
// keeps the outer one marked.
thread_local int t_entryDepth = 0;

// Prepared at install time: the handler may not allocate.
char s_folder[kPathChars];
char s_name[kNameChars + 1];
char s_lastPath[kPathChars];

int slotOf(int sig) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig) return i;
    return -1;
}

// Async-signal-safe text helpers.
void put(int fd, const char* s) {
    // A short write continues from where it stopped; an error or a zero result drops the rest of
    // the text.
    std::size_t n = std::strlen(s);
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= std::size_t(w);
    }
}

void putHex(int fd, uintptr_t v) {
    // Room for "0x", two digits per byte and the NUL, 19 bytes for a 64-bit value. The digits are
    // written backwards from the end, so 0x1f stores 'f', then '1', then the prefix; the do loop
    // makes zero come out as "0x0".
    char buf[2 + 2 * sizeof(v) + 1];
    char* p = buf + sizeof(buf) - 1;
    *p = 0;
    do {
        *--p = "0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v);
    *--p = 'x';
    *--p = '0';
    put(fd, p);
}

// Appends to text that must already be NUL-terminated. Digits come out lowest first and are copied
// back in reverse: 407 is stored as 7, 0, 4 and appended as "407". What exceeds cap is cut, and
// the result stays terminated.
void appendNumber(char* dst, std::size_t cap, unsigned long v) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    std::size_t len = std::strlen(dst);
    while (n > 0 && len + 1 < cap) dst[len++] = digits[--n];
    dst[len] = 0;
}

void appendText(char* dst, std::size_t cap, const char* s) {
    std::size_t len = std::strlen(dst);
    while (*s && len + 1 < cap) dst[len++] = *s++;
    dst[len] = 0;
}

// A new file that did not exist: folder/name, then folder/name-N.
int createUnique(char* path) {
    // With process 4242 the tries are "name", "name-4242-1", "name-4242-2" and so on up to 999. On
    // failure path still holds the last name tried, which writeReport() prints.
    for (unsigned long n = 0; n < 1000; ++n) {
        path[0] = 0;
        appendText(path, kPathChars, s_folder);
        appendText(path, kPathChars, "/");
        appendText(path, kPathChars, s_name);
        if (n > 0) {
            appendText(path, kPathChars, "-");
            appendNumber(path, kPathChars, ::getpid());
            appendText(path, kPathChars, "-");
            appendNumber(path, kPathChars, n);
        }
        // O_EXCL makes an existing file fail with EEXIST instead of being overwritten. Another
        // error, such as a missing folder, would hit the next name as well, so it ends the search
        // at once.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The faulting thread's instruction and stack pointers.
void registersOf(void* context, uintptr_t& ip, uintptr_t& sp) {
    // Zero stands for unknown and is what the report shows on other processors.
    ip = sp = 0;
#if defined(__x86_64__)
    if (const auto* uc = static_cast<const ucontext_t*>(context)) {
        ip = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
        sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    }
#else
    (void)context;
#endif
}

// The process's mappings, so that the backtrace's addresses can be placed
// in their libraries after the process is gone.
void copyMaps(int fd) {
    const int in = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(in, buf, sizeof buf)) > 0) {
        const char* p = buf;
        while (n > 0) {
            const ssize_t w = ::write(fd, p, std::size_t(n));
            if (w <= 0) {
                ::close(in);
                return;
            }
            p += w;
            n -= w;
        }
    }
    ::close(in);
}

void writeReport(int sig, siginfo_t* info, void* context) {
    char path[kPathChars];
    const int fd = createUnique(path);
    if (fd < 0) {
        // Saved first, because the writes below may change errno.
        const int err = errno;
        // The result goes where a host's user can see it: its error stream.
        put(2, "Could not write minidump to ");
        put(2, path);
        put(2, " (");
        const char* why = ::strerrordesc_np(err);  // a fixed table: safe in a handler
        put(2, why ? why : "unknown error");
        put(2, ")\n");
        return;
    }
    uintptr_t ip, sp;
    registersOf(context, ip, sp);
    put(fd, "Exception ");
    putHex(fd, uintptr_t(sig));
    put(fd, "@");
    putHex(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
    put(fd, " ip=");
    putHex(fd, ip);
    put(fd, ", sp=");
    putHex(fd, sp);
    put(fd, ".\nUnhandled exception: signal ");
    // appendNumber() continues existing text, so the buffer has to start as an empty string. It is
    // emptied again before the code is added; otherwise signal 11 with code 1 would read "111".
    char num[24] = "";
    appendNumber(num, sizeof num, unsigned(sig));
    put(fd, num);
    put(fd, " (");
    put(fd, sig == SIGSEGV ? "SIGSEGV" : sig == SIGBUS ? "SIGBUS" : sig == SIGILL ? "SIGILL" : "SIGFPE");
    put(fd, ") code ");
    num[0] = 0;
    appendNumber(num, sizeof num, unsigned(info ? info->si_code : 0));
    put(fd, num);
    put(fd, " address ");
    putHex(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
    put(fd, "\nBacktrace:\n");
    void* frames[64];
    // At most 64 frames. The symbols then go straight to the descriptor, since the variant that
    // returns strings would allocate.
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    put(fd, "Mappings:\n");
    copyMaps(fd);
    ::close(fd);
    std::memcpy(s_lastPath, path, sizeof path);
    put(2, "Wrote minidump to ");
    put(2, path);
    put(2, "\n");
}

void restorePrevious(int slot) {
    ::sigaction(kSignals[slot], &s_previous[slot], nullptr);
}

// The previous action is restored before it is called, so a repeated fault goes there directly.
// SA_SIGINFO tells which of the two handler members is valid. At the end, a si_code of zero or
// less means the signal was sent by a call such as kill or raise: returning would not bring it
// back, so it is raised again and stays pending until this handler returns.
void handler(int sig, siginfo_t* info, void* context) {
    const int slot = slotOf(sig);
    if (slot < 0) return;
    if (t_entryDepth > 0) writeReport(sig, info, context);
    // Hand the fault to the host: its handler goes back in place and the
    // signal arrives there, as if this plug-in had never seen it.
    restorePrevious(slot);
    const struct sigaction& prev = s_previous[slot];
    if (prev.sa_flags & SA_SIGINFO) {
        if (prev.sa_sigaction) {
            prev.sa_sigaction(sig, info, context);
            return;
        }
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
        prev.sa_handler(sig);
        return;
    }
    // Default action: a fault re-executes and now terminates; a raised signal is raised again.
    if (!info || info->si_code <= 0) ::raise(sig);
}

// The address of handler() lies in this library, so dladdr names the plug-in's file and not the
// host's. "/x/Synth.so" gives "Synth"; a dot in first place does not count as the start of an
// extension.
std::string ownStem() {
    Dl_info dl{};
    if (::dladdr(reinterpret_cast<void*>(&handler), &dl) && dl.dli_fname) {
        std::string path = dl.dli_fname;
        const auto slash = path.find_last_of('/');
        std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        const auto dot = file.find_last_of('.');
        if (dot != std::string::npos && dot > 0) file.resize(dot);
        if (!file.empty()) return file;
    }
    return "except";
}

}  // namespace

// A stem of 28 characters leaves room for three more and ends in ".md"; one of 31 or longer gets
// no extension at all.
std::string dumpFileName(const std::string& stem) {
    std::string name = (stem.empty() ? std::string("except") : stem).substr(0, kNameChars);
    name += std::string(".mdmp").substr(0, kNameChars - name.size());
    return name;
}

std::string reportFolder() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? std::string(t) : std::string("/tmp");
}

bool requestedByEnvironment() {
    const char* v = std::getenv("MVPLUG_CRASHDUMP");
    return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
}

bool enabled() {
    return s_installed.load();
}

bool enable() {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    if (s_installed) return true;
    const std::string folder = reportFolder();
    const std::string name = dumpFileName(ownStem());
    // The spare 32 characters cover the slash, the process number, the try number and the NUL, so
    // createUnique() never has its path cut. A longer folder fails here, before a handler is
    // installed.
    if (folder.size() >= kPathChars - kNameChars - 32) return false;
    std::memcpy(s_folder, folder.c_str(), folder.size() + 1);
    std::memcpy(s_name, name.c_str(), name.size() + 1);
    void* warm[1];
    ::backtrace(warm, 1);  // loads the unwinder now, not inside the handler
    struct sigaction sa {};
    sa.sa_sigaction = handler;
    // SA_ONSTACK uses the thread's alternate stack where it has one, without which a stack
    // overflow would leave the handler no room to run.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // Last of the steps, since a fault can reach the handler as soon as its signal is installed,
    // and it reads the buffers filled above.
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &sa, &s_previous[i]);
    s_installed = true;
    return true;
}

EntryGuard::EntryGuard() {
    ++t_entryDepth;
}
EntryGuard::~EntryGuard() {
    --t_entryDepth;
}

std::string lastReportPath() {
    return s_lastPath;
}

}  // namespace MvPlug::CrashDump
