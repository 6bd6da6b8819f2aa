/*
 * Changes a file's permission bits and flushes its written data, reporting failure as false.
 */
#include "sys/os/FileAttributes.h"

#include <sys/stat.h>
#include <unistd.h>

namespace Sys::Os {

bool makeReadOnly(const std::string& path) {
    return !path.empty() && ::chmod(path.c_str(), 0444) == 0;
}

bool syncToDisk(int fd) {
    return ::fsync(fd) == 0;
}

}  // namespace Sys::Os
