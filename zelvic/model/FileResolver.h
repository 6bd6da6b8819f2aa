#pragma once
// Finding the file a document or state chunk refers to when its stored path
// no longer leads there: beside the document, in the search folders, by the
// tails of the stored path, and at last through a locate callback. Folders
// where a missing file turned up are learned, so that the next references
// of the same load resolve by themselves.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mvlib/FileInfo.h"

namespace MvLib::FS {
class PathList;
}

namespace ZV {

// The locate callback: may replace path with the file it found (asking the
// user, say); true when it found one. The loaders pass their missing-file
// policy's locate operation.
using LocateFile = std::function<bool(std::u16string& path)>;

// Finds nothing and leaves the path alone.
bool locateNothing(std::u16string& path);

struct ResolvedFile : MvLib::FS::FileInfo {
    // The search folder through which the file was found; -1 when none was.
    std::int32_t folderIndex = -1;
};

// documentPath: the file or folder of the referring document. Throws
// std::runtime_error "Could not find file " + the last candidate.
ResolvedFile resolveFilePath(std::u16string_view documentPath, std::u16string_view storedPath,
                             std::vector<std::u16string>& searchFolders, const LocateFile& locate);
// The same over a load's folder list, which keeps each folder once: a learned
// folder it already holds is not appended again.
ResolvedFile resolveFilePath(std::u16string_view documentPath, std::u16string_view storedPath,
                             MvLib::FS::PathList& searchFolders, const LocateFile& locate);

}  // namespace ZV
