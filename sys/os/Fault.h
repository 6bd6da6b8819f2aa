#pragma once
// Hardware faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE) for an opt-in crash
// report: a handler that hands each fault to a callback and then to the
// handler that was there before, a snapshot of the loaded modules and their
// section headers, and reads that cannot fault. Everything the handler uses
// is prepared before it goes in: it allocates nothing, takes no lock and
// uses no stdio.
#include <cstddef>
#include <cstdint>

namespace Sys::Os {

enum class FaultKind { Access, PageIn, IllegalInstruction, IntegerDivide, Other };

struct FaultContext {
    int signal = 0;
    FaultKind kind = FaultKind::Other;
    bool fetch = false;  // access faults: an instruction fetch
    bool write = false;  // access faults: a write
    std::uint64_t address = 0;
    // The faulting thread's registers; those the machine lacks stay 0.
    std::uint64_t rax, rbx, rcx, rdx, rsi, rdi, flags, cs, rip, ss, rsp, rbp, ds, es, fs, gs;
};

// Runs inside the signal handler: only async-signal-safe work.
using FaultCallback = void (*)(const FaultContext& fault);

// Installs the handler for the four signals, keeping the previous ones. The
// callback sees a fault first; then the previous handler is put back and
// called, or the signal takes its default action again.
bool installFaultHandler(FaultCallback callback);
// Puts back each previous handler where ours is still the current one.
void removeFaultHandler();
bool faultHandlerInstalled();

// Takes the list of loaded modules (paths, spans, loaded sections with
// their 1-based header index). Not while the handler is installed.
bool snapshotModules();
// The module of the snapshot that holds the address: -1 when none.
int moduleIndexOf(std::uint64_t address);
// The module that holds this library's code.
int ownModuleIndex();
// Fills path (size bytes, cut), section and offset; false when no loaded
// section holds the address (path stays when a module does).
bool moduleSection(std::uint64_t address, char* path, std::size_t size, std::uint32_t* section,
                   std::uint32_t* offset);
// The program's file (from /proc/self/exe at the snapshot).
const char* executablePath();

// Copies n (at most 64) bytes from an address that may not be readable.
bool safeRead(std::uint64_t address, void* out, std::size_t n);

// A descriptor that appends (each write lands at the end), made when
// missing; -1 on failure. Close with closeDescriptor.
int openForAppend(const char* path);
void closeDescriptor(int fd);
// Async-signal-safe output.
void writeText(int fd, const char* text, std::size_t n);
// Seconds of local time since 1970 (the zone's offset taken at install).
std::int64_t faultLocalSeconds();

}  // namespace Sys::Os
