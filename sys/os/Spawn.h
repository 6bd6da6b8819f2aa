#pragma once
// Runs another program by name (looked up on PATH) with an argument vector,
// never through a shell, and waits for it.
#include <string>
#include <vector>

namespace Sys::Os {

// The program's exit status, or -1 when it could not be started or did not
// exit normally.
int runAndWait(const std::vector<std::string>& argv);

}  // namespace Sys::Os
