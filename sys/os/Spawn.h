#pragma once
// Runs another program by name (looked up on PATH) with an argument vector,
// never through a shell, and waits for it.
#include <string>
#include <vector>

namespace Sys::Os {

// The program's exit status, or -1 when it could not be started or did not
// exit normally.
int runAndWait(const std::vector<std::string>& argv);

// Starts the program and returns at once: its process id, or -1 when it
// could not be started. The caller reaps it with reap().
int spawn(const std::vector<std::string>& argv);
// True once the child has ended (and is reaped); waits for it when asked to.
bool reap(int pid, bool wait);

}  // namespace Sys::Os
