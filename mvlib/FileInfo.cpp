/*
 * Ties a path to the time and size last read for it. Constructors pass the path through
 * sanitizedPath, then read the stat unless a time or size was given. sanitize() and
 * resolveShortcut() change only the path, so time and size stay old until refresh().
 */
#include "mvlib/FileInfo.h"

#include "mvlib/Path.h"

namespace MvLib::FS {

FileInfo::FileInfo(std::u16string_view p) : path(sanitizedPath(p)) {
    readStat(path);
}

FileInfo::FileInfo(std::u16string_view p, std::uint64_t t, std::uint64_t s)
    : time(t), size(s), path(sanitizedPath(p)) {
    if (time == 0 && size == 0) readStat(path);
}

FileInfo::FileInfo(std::u16string_view folder, std::u16string_view name) : FileInfo(joinPath(folder, name)) {}

FileInfo::FileInfo(const FileInfo& folder, std::u16string_view name) : FileInfo(folder.path, name) {}

void FileInfo::readStat(std::u16string_view p) {
    // Cleared first, so a stat that fails without writing leaves zeros, not the old values.
    time = 0;
    size = 0;
    FS::stat(p, time, size);
}

void FileInfo::sanitize() {
    sanitizePath(path);
}

FileInfo FileInfo::parent() const {
    return FileInfo(parentOf(path));
}

std::u16string FileInfo::fileName() const {
    return std::u16string(fileNameOf(path));
}

std::u16string FileInfo::stem() const {
    return std::u16string(stemOf(path));
}

std::u16string FileInfo::extension() const {
    return std::u16string(extensionOf(path));
}

bool FileInfo::isFile() const {
    return FS::isFile(path);
}

bool FileInfo::isChanged() const {
    std::uint64_t t = 0, s = 0;
    // An empty path, a folder or a failed stat counts as changed.
    if (path.empty() || isFolder(path) || !FS::stat(path, t, s)) return true;
    return t != time || s != size;
}

void FileInfo::resolveShortcut() {
    path = FS::resolveShortcut(path);
}

}  // namespace MvLib::FS
