#pragma once
// Crash reports for processor faults inside the plug-in's entry points.
// Opt-in: nothing is installed unless enabled. The plug-in never keeps the
// host's signals: after writing its report it puts the host's handler back
// and lets the fault reach it.
#include <string>

namespace MvPlug::CrashDump {

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL and SIGFPE once, keeping
// the handlers that were there. True when installed (now or before).
bool enable();
// True when the environment variable MVPLUG_CRASHDUMP is "1" or "true".
bool requestedByEnvironment();
bool enabled();

// Marks the current thread as running inside an entry point; a fault outside
// every guard is not ours to report.
class EntryGuard {
  public:
    EntryGuard();
    ~EntryGuard();
    EntryGuard(const EntryGuard&) = delete;
    EntryGuard& operator=(const EntryGuard&) = delete;
};

// The report's file name: the library's file stem cut to 31 characters, then
// as much of ".mdmp" as fits in 31 characters.
std::string dumpFileName(const std::string& stem);

// The folder reports are written to: $TMPDIR, else /tmp.
std::string reportFolder();

// The path of the last report written in this process, empty when none.
std::string lastReportPath();

}  // namespace MvPlug::CrashDump
