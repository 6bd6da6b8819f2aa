#pragma once
// The one scratch folder the benchmarks' plug-ins keep their settings and
// files in: XDG_DATA_HOME and XDG_CONFIG_HOME point at it for the whole run.
#include <filesystem>

namespace Bench {

const std::filesystem::path& scratchHome();

}  // namespace Bench
