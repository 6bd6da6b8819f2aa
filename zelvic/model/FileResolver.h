#pragma once
// Finding the file a document or state chunk refers to when its stored path
// no longer leads there: beside the document, in the search folders, by the
// tails of the stored path, and at last through a locate callback. Folders
// where a missing file turned up are learned, so that the next references
// of the same load resolve by themselves.
#include <cstdint>
#include <string>
#include <vector>

#include "mvlib/FileInfo.h"

namespace ZV {

// The loaders' handler of missing files and of load errors.
class FindMissing {
  public:
    virtual ~FindMissing() = default;
    // May replace path with the file it found; true when it found one.
    virtual bool find(std::u16string& path) = 0;
    // Called inside the loader's exception handler; true to go on loading.
    virtual bool onError(const std::u16string& title) = 0;
};

// Finds nothing and goes on after every error.
class FindNothing : public FindMissing {
  public:
    bool find(std::u16string&) override { return false; }
    bool onError(const std::u16string&) override { return true; }
    static FindNothing& instance();
};

struct ResolvedFile : MvLib::FS::FileInfo {
    // The search folder through which the file was found; -1 when none was.
    std::int32_t folderIndex = -1;
};

// documentPath: the file or folder of the referring document. Throws
// std::runtime_error "Could not find file " + the last candidate.
ResolvedFile resolveFilePath(const std::u16string& documentPath, const std::u16string& storedPath,
                             std::vector<std::u16string>& searchFolders, FindMissing& locate);

}  // namespace ZV
