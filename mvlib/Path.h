#pragma once
// Path text and path tests. Paths are UTF-16 with "/" as separator; "\" is
// taken as a separator too and a leading drive letter ("C:") marks a path
// from Windows as absolute, so that paths written there still come apart
// right. Such a path names nothing on this system.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MvLib::FS {

inline bool isSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// In place: "/" and "\" become "/"; "|", "?", "*", '"', "<", ">" and NUL
// become "_"; everything else (":" included) stays.
void sanitizePath(char16_t* begin, char16_t* end);
void sanitizePath(std::u16string& path);
std::u16string sanitizedPath(std::u16string_view path);

// Appends part[position, position + count) with one "/" between, unless path
// is empty, ends in a separator or the part begins with one.
void appendPath(std::u16string& path, std::u16string_view part, std::size_t position = 0,
                std::size_t count = std::u16string_view::npos);
std::u16string joinPath(std::u16string_view path, std::u16string_view part);

bool isRelative(std::u16string_view path);
// "c:", "c:/" or "c:|" in any case (a letter, a colon, an optional "/" or
// "|"); also "/", the root of this system.
bool isDriveRoot(std::u16string_view path);
bool isValidNameChar(char16_t c);

// Pieces of a path (see FileInfo for the rules).
std::u16string_view fileNameOf(std::u16string_view path);
std::u16string_view stemOf(std::u16string_view path);
std::u16string_view extensionOf(std::u16string_view path);
// The path before the last separator; a path without one is returned whole;
// a path whose only separator leads gives the root.
std::u16string_view parentOf(std::u16string_view path);

// The path as the OS gets it (UTF-8, "/" separators), or nothing when it
// cannot name a file here: empty, a drive-letter path, or text that does
// not convert.
std::optional<std::string> toNative(std::u16string_view path);
std::u16string fromNative(const std::string& native);

// File times: 100-ns units since 1601-01-01 UTC, as formats store them.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000;  // 1970-01-01 in those units
inline std::uint64_t fileTimeFromUnixNs(std::int64_t ns) {
    return static_cast<std::uint64_t>(ns / 100 + kFileTimeUnixEpoch);
}
inline std::int64_t unixNsFromFileTime(std::uint64_t t) {
    return (static_cast<std::int64_t>(t) - kFileTimeUnixEpoch) * 100;
}

// Last-write time (file time) and size; false, outs unchanged, when the path
// names nothing. An empty path gives 0, 0 and false.
bool stat(std::u16string_view path, std::uint64_t& time, std::uint64_t& size);
bool isFile(std::u16string_view path);
bool isFolder(std::u16string_view path);
// Makes the folder and its missing parents; an existing folder is fine.
// Throws std::runtime_error "Could not create directory : " + path.
void createDirectories(std::u16string_view path);
// Moves a file or folder to the user's trash (recoverable, as a recycle bin);
// throws std::runtime_error "Could not remove file : " + path.
void remove(std::u16string_view path);
// Throws std::runtime_error "Could not create file: " + target.
void copyFile(std::u16string_view source, std::u16string_view target);
// Follows a chain of symbolic links (this system's shortcuts) from path, at
// most 40 steps; result is the absolute path of the first item that is not a
// link. Returns false (result unchanged) when there is no full path.
bool resolveShortcut(std::u16string_view path, std::u16string& result);
std::u16string resolveShortcut(std::u16string_view path);

class PathList;
// The index of the first folder where folder/name is a file (kind 0 or 1) or
// a folder (kind 2), with its path in out; -1 and out unchanged when none.
int findInFolders(const PathList& folders, std::u16string_view name, std::u16string& out, int kind);

// An ordered list of folders to search; no string is in it twice.
class PathList {
  public:
    PathList() = default;
    PathList(std::initializer_list<std::u16string> paths) {
        for (const auto& p : paths) add(p);
    }
    bool add(const std::u16string& path);
    bool addAll(const PathList& other);
    bool contains(std::u16string_view path) const;
    PathList operator+(const PathList& other) const;
    PathList operator+(const std::u16string& path) const;
    // Fields between ";" characters; empty inner fields stay, nothing follows a
    // final ";".
    static PathList split(std::u16string_view text);
    // The position in path after the first base of the list that starts it,
    // and the separators after the base; 0 when none does. Throws
    // std::invalid_argument "Bad path : " + path when only separators follow.
    std::size_t prefixLength(std::u16string_view path, std::size_t length) const;

    const std::vector<std::u16string>& paths() const { return paths_; }
    std::size_t size() const { return paths_.size(); }
    bool empty() const { return paths_.empty(); }
    const std::u16string& operator[](std::size_t i) const { return paths_[i]; }
    auto begin() const { return paths_.begin(); }
    auto end() const { return paths_.end(); }

  private:
    std::vector<std::u16string> paths_;
};

struct DriveEntry {
    std::u16string name;
    std::u16string label;  // left empty
    std::uint32_t a = 0;   // left 0
    std::uint32_t b = 0;   // left 0
};
// This system has one root: a single entry "/".
std::vector<DriveEntry> logicalDrives();

}  // namespace MvLib::FS
