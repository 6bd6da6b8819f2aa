#pragma once
// Files, folders, listings and read-only mappings. Paths are native UTF-8
// with "/" separators; every call reports failure through its result and
// errno, never by throwing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Sys::Os {

struct FileStat {
    bool isFolder = false;
    bool isRegular = false;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;  // last write, nanoseconds since 1970-01-01 UTC
    std::int64_t ctimeNs = 0;  // last change of contents or attributes; cannot be set back
    std::uint64_t device = 0, inode = 0;
};

// Why a file call failed, in a user's words: "No such file", "Permission
// denied", "Is a directory", "No space left on device", else the system's text.
std::string reasonText(int err);

// False when the path names nothing (links are followed).
bool stat(const std::string& path, FileStat& out);
// Like stat, but a symbolic link is described itself.
bool lstat(const std::string& path, FileStat& out, bool& isLink);

enum class Access { Read, Write, ReadWrite };
enum class Create { No, IfMissing, OnlyNew };

// An owned file descriptor; -1 when empty.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Opens a regular file; never follows into a folder. Empty Fd on failure.
Fd open(const std::string& path, Access access, Create create);
// Writes all bytes; false on any failure.
bool writeAll(int fd, const void* data, std::size_t size);
// Reads up to size bytes at offset; -1 on failure.
std::int64_t readAt(int fd, void* data, std::size_t size, std::uint64_t offset);
bool fileSize(int fd, std::uint64_t& size);
bool truncate(int fd, std::uint64_t size);
bool seek(int fd, std::uint64_t offset);
int duplicate(int fd);

// One folder level; false with errno when it cannot be made (EEXIST for
// anything already there).
bool makeFolder(const std::string& path);
bool rename(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
bool removeFolder(const std::string& path);
// Copies the bytes of a regular file over target (created or replaced).
bool copyFile(const std::string& source, const std::string& target);
// The absolute, lexically normal form of path ("." and ".." folded, the
// current folder in front of a relative path); links are not followed.
std::string absolutePath(const std::string& path);
// The target text of a symbolic link; false when path is no link.
bool readLink(const std::string& path, std::string& target);
std::string currentFolder();

// Folder listing in the file system's order, "." and ".." included.
class Listing {
  public:
    struct Entry {
        std::string name;
        bool isFolder = false;
        std::uint64_t size = 0;
        std::int64_t mtimeNs = 0;
    };
    explicit Listing(const std::string& folder);
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    bool isOpen() const { return dir_ != nullptr; }
    // False at the end.
    bool next(Entry& out);

  private:
    void* dir_ = nullptr;
    std::string folder_;
};

// A read-only shared mapping of part of a file.
class Mapping {
  public:
    Mapping() = default;
    Mapping(Mapping&& o) noexcept;
    Mapping& operator=(Mapping&& o) noexcept;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping();
    // offset must be a multiple of allocationGranularity().
    static Mapping map(int fd, std::uint64_t offset, std::size_t length);
    // Page-aligned read-only memory holding a copy of the length bytes at
    // offset. Unlike a file mapping it stays readable when the file shrinks
    // or changes later. size() is what the file held (may be short).
    static Mapping copyOf(int fd, std::uint64_t offset, std::size_t length);
    const unsigned char* data() const { return static_cast<const unsigned char*>(base_); }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return base_ != nullptr; }

  private:
    void* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};

// The alignment of mapping offsets (the page size here).
std::size_t allocationGranularity();

}  // namespace Sys::Os
