#pragma once
// The subcommands of zvtool; each returns the process's exit status.
#include <string>
#include <vector>

namespace ZvTool {

int waveInfo(const std::vector<std::string>& args);
int waveConvert(const std::vector<std::string>& args);

}  // namespace ZvTool
