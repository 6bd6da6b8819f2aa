#pragma once
// The facts of a file: sanitised path, last-write time (100-ns units since
// 1601-01-01 UTC) and size. Equal time and size mean the same version.
#include <cstdint>
#include <string>
#include <string_view>

namespace MvLib::FS {

class FileInfo {
  public:
    FileInfo() = default;
    // Time and size are read from the file system unless given (both 0 means
    // "read them").
    explicit FileInfo(std::u16string_view path);
    FileInfo(std::u16string_view path, std::uint64_t time, std::uint64_t size);
    FileInfo(std::u16string_view folder, std::u16string_view name);
    FileInfo(const FileInfo& folder, std::u16string_view name);

    void readStat(std::u16string_view path);
    void refresh() { readStat(path); }
    void sanitize();
    FileInfo parent() const;
    std::u16string fileName() const;
    std::u16string stem() const;
    std::u16string extension() const;
    bool isFile() const;
    bool isChanged() const;
    void resolveShortcut();

    // Same version of a file: the path is not compared.
    bool operator==(const FileInfo& o) const { return time == o.time && size == o.size; }

    std::uint64_t time = 0;
    std::uint64_t size = 0;
    std::u16string path;
};

}  // namespace MvLib::FS
