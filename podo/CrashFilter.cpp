/*
 * Writes a text report to the log when a processor fault happens inside the library's own module.
 * The first acquire records the loaded modules, copies the identity texts, opens the log and
 * installs onFault; the last release, or the unloading of the library, removes it again. On a
 * fault, onFault gathers registers, module and call stack into the shared state g, then writes the
 * report line by line if the module matches. The handler takes no lock and allocates nothing
 * itself, so whatever it needs must be in place before installation.
 */
#include "podo/CrashFilter.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr std::size_t kLineBytes = 1024;

// Prepared at install, only read by the handler.
struct FilterState {
    char moduleName[64] = {};
    char versionText[32] = {};
    int logFd = -1;
    bool debugOutput = false;
    // Unlike the fields above, info and nameText are filled during the fault. As static storage
    // they take no room on the faulting thread's stack.
    ExceptionInfo info;
    char nameText[1024] = {};
};

FilterState g;
std::mutex g_lock;  // acquire and release only, never the handler
int g_users = 0;

// Cuts the text to size - 1 characters and ends it with a zero. A null text gives an empty string;
// size must be at least 1.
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
    // put and putChar stop at 1022 characters and drop the rest. That leaves room for the line end
    // or the terminating zero that users of the buffer add without a check.
    char text[kLineBytes];
    std::size_t n = 0;
    void put(const char* s) {
        while (s && *s && n + 2 < sizeof text) text[n++] = *s++;
    }
    void putChar(char c) {
        if (n + 2 < sizeof text) text[n++] = c;
    }
    // Digits are collected lowest first and written out backwards. minDigits only pads, it does
    // not cut: 0x1A with 4 gives 001A, and a 12-digit address keeps its 12 digits. Zero still
    // gives one digit because the loop runs once before it tests.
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
        // The largest 64-bit value has 20 decimal digits.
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

// The log's stamp from the real-time clock and the offset taken at install
// (localtime_r may take a lock).
void putStamp(Line& line) {
    const int64_t t = Sys::Os::faultLocalSeconds();
    int64_t days = t / 86400, secs = t % 86400;
    // Division truncates towards zero, so a time before 1970 leaves a negative rest. For t = -1
    // this turns day 0, second -1 into day -1, second 86399.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Counts the days from 1 March of year 0, so that a leap day falls at the end of a year. An
    // era is 400 years, or 146097 days. For day 0 of 1970, z is 719468, era 4, doe 135080, yoe 369
    // and doy 306.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. With doy 306, mp is 10, which gives d = 1 and m = 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so they need one more:
    // 369 + 1600 + 1 = 1970.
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
    // The line goes out when the object is destroyed, in a single write to the log, so the scope
    // of a ReportLine decides when its line appears.
    ~ReportLine() {
        text[n++] = '\n';
        Sys::Os::writeText(fd, text, n);
        if (g.debugOutput) {
            // Matches the output of putStamp for a four-digit year: 1 bracket, 10 for the date, 1
            // space, 8 for the time and 2 for the closing bracket and space. A change to the
            // stamp's format must change this too.
            const std::size_t stamp = 22;  // the debugger output has no stamp
            Sys::Os::writeText(2, text + stamp, n - stamp);
        }
    }
};

void onFault(const Sys::Os::FaultContext& fault) {
    ExceptionInfo& info = g.info;
    windExceptionHandler::fillInfo(fault, info);
    // The test for a negative index keeps an address in no known module from matching. info is
    // filled first because moduleMatches needs its path. A fault in another module gets no report.
    const int where = Sys::Os::moduleIndexOf(info.faultAddress);
    if (where >= 0 && where == Sys::Os::ownModuleIndex() &&
        windExceptionHandler::moduleMatches(info.modulePath, g.moduleName))
        windExceptionHandler::writeReport(g.logFd, g.versionText, info);
}

// The caller must hold g_lock. The handler goes before the descriptor is closed, so a new fault
// cannot start writing to a closed log.
void uninstallLocked() {
    if (!Sys::Os::faultHandlerInstalled()) return;
    Sys::Os::removeFaultHandler();
    Sys::Os::closeDescriptor(g.logFd);
    g.logFd = -1;
}

// The handler must not outlive the library's code.
struct UnloadGuard {
    // Removes the handler even if some users have not called release. The object is declared after
    // g_lock and so is destroyed before it.
    ~UnloadGuard() {
        std::lock_guard<std::mutex> lock(g_lock);
        uninstallLocked();
    }
} g_unloadGuard;

}  // namespace

// The module list is taken in ordinary context, before any fault, for the later address lookups.
bool windExceptionHandler::prepare() {
    return Sys::Os::snapshotModules();
}

bool windExceptionHandler::acquire(const podoCrashIdentity& identity) {
    std::lock_guard<std::mutex> lock(g_lock);
    // The count rises before anything can fail, so an acquire that answers false still needs its
    // release. Later users only learn whether the handler is in place; the setup is not tried
    // again until the count has returned to 0.
    if (g_users++ > 0) return Sys::Os::faultHandlerInstalled();
    const char* on = std::getenv("QUORVIN_CRASHREPORT");
    if (!on || std::strcmp(on, "1") != 0) return false;
    // The modules loaded now: a library loaded later shows as unknown.
    if (!prepare() || Sys::Os::ownModuleIndex() < 0) return false;
    copyText(g.moduleName, sizeof g.moduleName, identity.moduleName);
    copyText(g.versionText, sizeof g.versionText, identity.versionText);
    const char* debug = std::getenv("QUORVIN_DEBUG_OUTPUT");
    g.debugOutput = debug && std::strcmp(debug, "1") == 0;
    g.logFd = Sys::Os::openForAppend(identity.logFilePath);
    // Installed last, because a fault may run onFault from this moment on and it reads everything
    // set above.
    if (!Sys::Os::installFaultHandler(onFault)) {
        Sys::Os::closeDescriptor(g.logFd);
        g.logFd = -1;
        return false;
    }
    return true;
}

void windExceptionHandler::release() {
    std::lock_guard<std::mutex> lock(g_lock);
    // A surplus release is ignored, so the count cannot fall below zero.
    if (g_users == 0) return;
    if (--g_users == 0) uninstallLocked();
}

bool windExceptionHandler::installed() {
    return Sys::Os::faultHandlerInstalled();
}

// The result points into g.nameText and holds only until the next call. A code not in the table
// gives UNKNOWN. The two memory access codes also get the address and a letter: for address 0x10
// and kind 3 the tail is " @ 00000010 W".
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
    // line.n is at most 1022, so the text and its zero fit into the 1024 bytes of nameText.
    std::memcpy(g.nameText, line.text, line.n);
    g.nameText[line.n] = 0;
    return g.nameText;
}

// modulePath may be null if the path is not wanted; otherwise it must have room for
// kPodoModulePathChars.
bool windExceptionHandler::findModuleSection(uint64_t address, char* modulePath, uint32_t* section,
                                             uint32_t* offset) {
    return Sys::Os::moduleSection(address, modulePath, modulePath ? kPodoModulePathChars : 0, section,
                                  offset);
}

uint32_t windExceptionHandler::walkStack(uint64_t rbp, uint64_t rip, StackFrame* frames, uint32_t max) {
    if (!frames || max == 0) return 0;
    uint32_t n = 0;
    // The first entry is the place of the fault itself, so it is recorded even if the frame chain
    // cannot be followed.
    frames[n++] = StackFrame{rbp, rip, 0, 0, {}};
    // Each frame holds the caller's frame address and the return address
    // into the caller.
    uint64_t frame = rbp;
    while (n < max) {
        uint64_t pair[2];
        // rbp may hold any value at a fault, so each address is checked and read through safeRead,
        // not followed directly.
        if (frame % 8 != 0 || !Sys::Os::safeRead(frame, pair, sizeof pair)) break;
        const uint64_t next = pair[0], ret = pair[1];
        // Callers lie at higher addresses, so the next frame must be above this one. This also
        // ends the walk on a circular chain or on a saved frame address of 0.
        if (ret == 0 || next % 8 != 0 || next <= frame) break;
        // The caller's frame must be readable itself before it is recorded.
        uint64_t probe[2];
        if (!Sys::Os::safeRead(next, probe, sizeof probe)) break;
        frames[n++] = StackFrame{next, ret, 0, 0, {}};
        frame = next;
    }
    for (uint32_t i = 0; i < n; ++i)
        findModuleSection(frames[i].codeAddress, frames[i].modulePath, &frames[i].section, &frames[i].offset);
    return n;
}

void windExceptionHandler::fillInfo(const Sys::Os::FaultContext& f, ExceptionInfo& info) {
    // Stands only for FaultKind::Other; the other kinds replace it below.
    info.code = uint32_t(f.signal);  // a signal without a name of its own
    info.accessKind = 0;
    info.accessAddress = 0;
    switch (f.kind) {
        case Sys::Os::FaultKind::Access:
        case Sys::Os::FaultKind::PageIn:
            info.code = f.kind == Sys::Os::FaultKind::Access ? kPodoAccessViolation : kPodoInPageError;
            // 1 is an instruction fetch, 2 a read and 3 a write, the numbers that exceptionName
            // turns into D, R and W. A fetch takes precedence over the write flag.
            info.accessKind = f.fetch ? 1 : f.write ? 3 : 2;
            info.accessAddress = f.address;
            break;
        case Sys::Os::FaultKind::IllegalInstruction:
            info.code = kPodoIllegalInstruction;
            break;
        case Sys::Os::FaultKind::IntegerDivide:
            info.code = kPodoIntDivideByZero;
            break;
        case Sys::Os::FaultKind::Other:
            break;
    }
    info.rax = f.rax;
    info.rbx = f.rbx;
    info.rcx = f.rcx;
    info.rdx = f.rdx;
    info.rsi = f.rsi;
    info.rdi = f.rdi;
    info.flags = f.flags;
    info.cs = f.cs;
    info.rip = f.rip;
    info.ss = f.ss;
    info.rsp = f.rsp;
    info.rbp = f.rbp;
    info.ds = f.ds;
    info.es = f.es;
    info.fs = f.fs;
    info.gs = f.gs;
    // Needs the code, access kind and access address, so it comes after the switch.
    info.name = exceptionName(info.code, info.accessKind, info.accessAddress);
    // This is the instruction that was running, not the memory it touched, which is in
    // accessAddress. onFault decides by it whose fault this is.
    info.faultAddress = info.rip;
    findModuleSection(info.faultAddress, info.modulePath, &info.section, &info.offset);
    info.frameCount = walkStack(info.rbp, info.rip, info.frames, kPodoMaxFrames);
}

// Compares without case and accepts a name that is only the start of the file name without its
// extension: "synth" matches /opt/Synth64.so, but "synth64" does not match /opt/Synth.so.
bool windExceptionHandler::moduleMatches(const char* modulePath, const char* moduleName) {
    // An empty name would be the start of every file name, so it is refused here.
    if (!modulePath || !moduleName || !moduleName[0]) return false;
    const char* file = modulePath;
    for (const char* p = modulePath; *p; ++p)
        if (*p == '/' || *p == '\\') file = p + 1;
    const char* dot = nullptr;
    for (const char* p = file; *p; ++p)
        if (*p == '.') dot = p;
    // Only the last dot ends the name: a.b.so counts as a.b.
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
        // The braces end each line before the next one starts. Two ReportLine objects in one scope
        // would be written in reverse order.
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
    // The 8 digits are a minimum, so longer 64-bit addresses are printed in full.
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
    // The second limit keeps the index within the kPodoMaxFrames entries that fillInfo lets
    // walkStack fill.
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
    const char* exe = Sys::Os::executablePath();
    const char* file = exe;
    // Keeps what follows the last slash, or the whole path if it has none. The path must not be
    // null.
    for (const char* p = exe; *p; ++p)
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
    // Each row is one line of the log. Entries a row does not name are zero, so their label is
    // null and ends the row early. A pair such as CS:RIP takes two entries, the second with just a
    // colon as its label, because its halves differ in width.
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
