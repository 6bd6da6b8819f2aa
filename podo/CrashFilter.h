#pragma once
// The crash filter: an opt-in handler for SIGSEGV, SIGBUS, SIGILL and SIGFPE
// that appends an exception report to the log when the faulting instruction
// lies in this library, then puts the previous handler back and hands the
// signal to it. Everything the handler needs is prepared at install: it
// allocates nothing, takes no lock, uses no stdio and reaches no plug-in
// instance.
#include <cstdint>

#include "sys/os/Fault.h"

constexpr uint32_t kPodoMaxFrames = 64;
constexpr uint32_t kPodoModulePathChars = 260;

struct StackFrame {
    uint64_t frameAddress;
    uint64_t codeAddress;
    uint32_t section;  // 1-based section header index; 0 when unknown
    uint32_t offset;   // from the start of that section
    char modulePath[kPodoModulePathChars];
};

struct ExceptionInfo {
    uint32_t code;
    int32_t accessKind;  // 1 execution, 2 read, 3 write; 0 when not an access fault
    uint64_t accessAddress;
    const char* name;  // windExceptionHandler::exceptionName of the three above
    uint64_t faultAddress;
    uint32_t section;
    uint32_t offset;
    char modulePath[kPodoModulePathChars];
    StackFrame frames[kPodoMaxFrames];
    uint32_t frameCount;
    // The faulting thread's registers; those the machine lacks stay 0.
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, flags, cs, rip, ss, rsp, rbp, ds, es, fs, gs;
};

// Exception codes of the report.
enum : uint32_t {
    kPodoAccessViolation = 0xC0000005,
    kPodoInPageError = 0xC0000006,
    kPodoIllegalInstruction = 0xC000001D,
    kPodoIntDivideByZero = 0xC0000094,
};

// What a report names, fixed when the filter is installed.
struct podoCrashIdentity {
    const char* moduleName;   // reported when the module's file name starts with it (any case)
    const char* versionText;  // "1.4"
    const char* logFilePath;  // the report is appended here
};

class windExceptionHandler {
  public:
    // Takes the filter for one instance: the first installs it when
    // QUORVIN_CRASHREPORT=1; the last release removes it. Answers whether
    // the filter is installed.
    static bool acquire(const podoCrashIdentity& identity);
    static void release();
    static bool installed();

    // The module snapshot and the memory probe that the handler uses; made
    // at install, and callable alone.
    static bool prepare();

    // "%s @ %08X %c" for access faults, else the name alone; the text is
    // process-wide (1024 bytes).
    static const char* exceptionName(uint32_t code, int32_t accessKind, uint64_t accessAddress);
    // From the modules loaded when prepare ran.
    static bool findModuleSection(uint64_t address, char* modulePath, uint32_t* section, uint32_t* offset);
    // Follows the frame-pointer chain; every address is probed before it is
    // read. Answers the count (at most max).
    static uint32_t walkStack(uint64_t rbp, uint64_t rip, StackFrame* frames, uint32_t max);
    // The fault's code and name, its site, the frames and the registers.
    static void fillInfo(const Sys::Os::FaultContext& fault, ExceptionInfo& info);
    // True when the module's file name (no folder, no extension) starts
    // with moduleName, ignoring case.
    static bool moduleMatches(const char* modulePath, const char* moduleName);
    // The report's lines to a descriptor, each stamped and prefixed as the
    // log writes its file lines.
    static void writeReport(int fd, const char* versionText, const ExceptionInfo& info);
    static void writeExceptionCode(int fd, const ExceptionInfo& info);
    static void writeFaultAddress(int fd, const ExceptionInfo& info);
    static void writeCallstack(int fd, const ExceptionInfo& info);
    static void writeRegisters(int fd, const ExceptionInfo& info);
};
