#pragma once
// What a file keeps beside its bytes: permission bits and durable writes.
#include <string>

namespace Sys::Os {

// Takes every write permission away (mode 0444).
bool makeReadOnly(const std::string& path);
// Asks the system to put the file's written data on the disk.
bool syncToDisk(int fd);

}  // namespace Sys::Os
