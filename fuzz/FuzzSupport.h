#pragma once
// Helpers shared by the fuzz targets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace MvFuzz {

// A file of this process that each input overwrites; readers that only
// take paths get the bytes through it. Lives on a memory file system when
// there is one, and is removed when the process ends.
inline const std::string& scratchPath(std::string_view suffix) {
    static const std::string path = [&] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        return std::string(dir) + "/mvfuzz-" + std::to_string(getpid()) + std::string(suffix);
    }();
    static const bool removedAtExit = std::atexit([] { ::unlink(path.c_str()); }) == 0;
    (void)removedAtExit;
    return path;
}

inline void writeScratch(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += std::size_t(n);
    }
    ::close(fd);
}

inline std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());  // scratch paths are ASCII
}

inline bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A reader's failure that is not in the system's own words is a fault too.
[[noreturn]] inline void badMessage(const char* what) {
    std::fprintf(stderr, "unexpected error text: %s\n", what);
    std::abort();
}

}  // namespace MvFuzz
