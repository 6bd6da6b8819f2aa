#pragma once
// A read-only view of a file or part of it. The bytes are held in memory of
// our own, so the view stays valid however the file changes afterwards.
#include <cstdint>

#include "mvlib/FileInfo.h"
#include "sys/os/File.h"

namespace MvLib::IO {

struct FileRange {
    FS::FileInfo file;  // only the path is used
    std::uint64_t offset = 0;
    std::uint32_t count = 0;  // 0: to the end of the file
};

class MappedFile {
  public:
    MappedFile() = default;
    // The whole file of an open descriptor (the caller keeps and closes it).
    explicit MappedFile(int fd) { map(fd, 0, 0); }
    // Opens the file (mode 0), maps the range and closes the file again.
    explicit MappedFile(const FileRange& range);
    MappedFile(MappedFile&&) noexcept = default;
    MappedFile& operator=(MappedFile&&) noexcept = default;

    // Throws std::runtime_error "File too large" (4 GiB or more) or "Could
    // not map file: " + the reason ("Empty file", "Not a regular file",
    // "Range past the end of the file", the system's text). Through a
    // FileRange the file's path comes before the reason.
    void map(int fd, std::uint64_t offset, std::uint32_t count);

    const std::uint8_t* data() const { return data_; }
    std::uint32_t size() const { return size_; }
    // Start of the view: data() minus the offset's distance from the
    // granularity boundary below it.
    const std::uint8_t* view() const { return view_.data(); }

  private:
    Sys::Os::Mapping view_;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
};

// The alignment of mapping offsets, asked once.
std::uint32_t mappingGranularity();

}  // namespace MvLib::IO
