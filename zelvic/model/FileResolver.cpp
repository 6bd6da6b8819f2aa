/*
 * Turns a stored path into an existing file by keeping one candidate path and replacing it as each
 * stage of the search fails or succeeds. Both public overloads run the same resolve template and
 * differ just in how append adds learned folders to their list. The folder list is input and
 * output at once: a file found beside the document or through the locate callback in the last
 * stage adds folders that later calls with the same list search. Callers should therefore pass one
 * list through a whole load.
 */
#include "zelvic/model/FileResolver.h"

#include <algorithm>
#include <stdexcept>

#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "sys/os/File.h"

namespace ZV {

namespace {

using MvLib::FS::joinPath;

bool exists(const std::u16string& path) {
    return !path.empty() && MvLib::FS::isFile(path);
}

// The first folder in list order wins, and its index is returned. On a miss the result is -1 and
// out keeps its old value.
template <typename Folders>
int findInFolders(const Folders& folders, std::u16string_view part, std::u16string& out) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::u16string candidate = joinPath(folders[i], part);
        if (exists(candidate)) {
            out = std::move(candidate);
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The folder components of a path, last first, without its file name.
std::vector<std::u16string_view> foldersLastFirst(std::u16string_view path) {
    std::vector<std::u16string_view> out;
    std::size_t end = path.size();
    while (end > 0 && !MvLib::FS::isSeparator(path[end - 1])) --end;  // drop the file name
    while (end > 0) {
        while (end > 0 && MvLib::FS::isSeparator(path[end - 1])) --end;
        std::size_t begin = end;
        while (begin > 0 && !MvLib::FS::isSeparator(path[begin - 1])) --begin;
        // Reached when just leading separators were left, as in "/x.wav"; there is no folder name
        // to record.
        if (begin == end) break;
        out.push_back(path.substr(begin, end - begin));
        end = begin;
    }
    return out;
}

void append(std::vector<std::u16string>& folders, const std::vector<std::u16string>& learned) {
    folders.insert(folders.end(), learned.begin(), learned.end());
}

void append(MvLib::FS::PathList& folders, const std::vector<std::u16string>& learned) {
    for (const auto& folder : learned) folders.add(folder);
}

// Remembers the folder of a located file, and the folders above it as long
// as they repeat the stored path's folders, highest first, so that the tail
// search finds the stored path's siblings.
template <typename Folders>
void learnFolders(const std::u16string& located, const std::u16string& storedPath, Folders& searchFolders) {
    std::vector<std::u16string> learned;
    std::u16string folder(MvLib::FS::parentOf(located));
    learned.push_back(folder);
    const auto stored = foldersLastFirst(storedPath);
    // With the file located at "/new/Lib/Kit/x.wav" and stored as "/old/Lib/Kit/x.wav", Kit and
    // Lib match and "new" against "old" stops the climb. The learned folders are "/new/Lib/Kit",
    // "/new/Lib" and "/new". A later "/old/Lib/Perc/y.wav" is then found by its tail
    // "/Lib/Perc/y.wav" under "/new".
    for (std::size_t level = 0; level < stored.size(); ++level) {
        if (MvLib::FS::fileNameOf(folder) != stored[level]) break;
        std::u16string up(MvLib::FS::parentOf(folder));
        // At a root that is its own parent the climb has to end, or the same folder would be
        // learned again.
        if (up == folder) break;
        folder = std::move(up);
        learned.push_back(folder);
    }
    std::reverse(learned.begin(), learned.end());
    append(searchFolders, learned);
}

bool isShortcut(const std::u16string& path) {
    // Uses lstat because it describes the link itself, where a plain stat would follow it. A path
    // with no native form, or one that cannot be examined, counts as no shortcut.
    const auto native = MvLib::FS::toNative(path);
    Sys::Os::FileStat st;
    bool link = false;
    return native && Sys::Os::lstat(*native, st, link) && link;
}

template <typename Folders>
ResolvedFile resolve(std::u16string_view documentPath, std::u16string_view storedPathIn,
                     Folders& searchFolders, const LocateFile& locate) {
    const std::u16string storedPath = MvLib::FS::sanitizedPath(storedPathIn);
    std::u16string base = MvLib::FS::sanitizedPath(documentPath);
    // A document given as a file is replaced by its folder, since relative paths are joined to a
    // folder.
    if (base.empty() || !MvLib::FS::isFolder(base)) base = std::u16string(MvLib::FS::parentOf(base));

    ResolvedFile result;
    std::u16string candidate;
    bool found = false;
    if (!MvLib::FS::isRelative(storedPath)) {
        candidate = storedPath;
    } else {
        candidate = joinPath(base, storedPath);
        if (exists(candidate)) {
            found = true;
        } else {
            std::u16string hit;
            result.folderIndex = findInFolders(searchFolders, storedPath, hit);
            // On a miss the candidate stays the path beside the document, and the tail search
            // below then works on that full path, including the document's own folders.
            if (result.folderIndex >= 0) candidate = hit;
        }
    }
    if (!found) found = exists(candidate);

    // Tails from each separator to the end, longest first, each tried in
    // every folder before the next shorter one.
    for (std::size_t i = 0; !found && i < candidate.size(); ++i) {
        if (!MvLib::FS::isSeparator(candidate[i])) continue;
        std::u16string hit;
        // For "/a/b/x.wav" the tails are "/a/b/x.wav", "/b/x.wav" and "/x.wav". Each keeps its
        // leading separator when it is joined to a folder.
        const int index = findInFolders(searchFolders, std::u16string_view(candidate).substr(i), hit);
        if (index >= 0) {
            candidate = std::move(hit);
            result.folderIndex = index;
            found = true;
        }
    }

    if (!found) {
        // Last attempt: the bare file name beside the document. If that is missing too, it becomes
        // the path the locate callback starts from. An empty callback is skipped, since calling it
        // would throw.
        candidate = joinPath(base, MvLib::FS::fileNameOf(storedPath));
        if (!exists(candidate) && !(locate && locate(candidate)))
            throw std::runtime_error("Could not find file " + MvLib::toUtf8(candidate));
        MvLib::FS::sanitizePath(candidate);
        // Taken before learning, so it is the index that the first folder appended by learnFolders
        // receives.
        result.folderIndex = static_cast<std::int32_t>(searchFolders.size());
        learnFolders(candidate, storedPath, searchFolders);
    }

    // Shortcuts are followed after the folders are learned, so the learned folders are those of
    // the link and not of its target. The file details are then read from the target.
    result.path = isShortcut(candidate) ? MvLib::FS::resolveShortcut(candidate) : candidate;
    result.readStat(result.path);
    MvLib::FS::sanitizePath(result.path);
    return result;
}

}  // namespace

bool locateNothing(std::u16string&) {
    return false;
}

ResolvedFile resolveFilePath(std::u16string_view documentPath, std::u16string_view storedPath,
                             std::vector<std::u16string>& searchFolders, const LocateFile& locate) {
    return resolve(documentPath, storedPath, searchFolders, locate);
}

ResolvedFile resolveFilePath(std::u16string_view documentPath, std::u16string_view storedPath,
                             MvLib::FS::PathList& searchFolders, const LocateFile& locate) {
    return resolve(documentPath, storedPath, searchFolders, locate);
}

}  // namespace ZV
