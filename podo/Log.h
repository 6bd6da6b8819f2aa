#pragma once
// The maker's diagnostic log: one line per call, a level prefix, to the
// debugger output and, when a log file is set, to that file (stamped with
// the local time). The debugger output is our own sink: silent unless
// QUORVIN_DEBUG_OUTPUT=1, then standard error.
#include <cstdarg>

// Levels 0 to 4: "? ", "- ", "(warning) ", "[ERROR] ", "[!!!FATAL!!!] ".
// toFile false keeps the line out of the log file.
void podoLog(int level, bool toFile, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The output step of podoLog for a finished line.
void podoDebugTrace(bool toFile, const char* line);
// Later lines go to the debugger output only.
void podoLogClose();
// The log file (up to 1023 bytes); empty or null: none.
void podoLogSetFile(const char* path);
// Writes text to the debugger output.
void podoDebugOutput(const char* text);

// The synthesizer's older log. Lines go to its file when one is open, else
// to the debugger output; levels 3 "(i) ", 4 "[warning] ", 5 "<ERROR> ", 6
// plain, any other level a bare line end.
bool openLogFile(const char* name, bool enabled, const char* folder);
void logMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void closeLogFile();
