#pragma once
// Base of every item of the sound set that can live in a file of its own.
#include "mvlib/FileInfo.h"
#include "mvlib/RefCounted.h"

#include <cstdint>
#include <string>

namespace MvPlug {

// Counted atomically: a save's snapshot lets go of its references while
// other threads hold theirs.
class SoundItem : public MvLib::ModCounted, public MvLib::AtomicRefCounted, public MvLib::MemUsage {
  public:
    SoundItem();
    // A name holding "\" or "/" is a path: the item takes the file's facts
    // (read from disk when time and size are both 0) and its stem as name.
    SoundItem(const char16_t* nameOrPath, std::uint64_t fileTime, std::uint64_t fileSize);
    SoundItem(const std::u16string& nameOrPath, std::uint64_t fileTime, std::uint64_t fileSize);
    SoundItem(const SoundItem& o);
    SoundItem& operator=(const SoundItem& o);
    ~SoundItem() override = default;

    bool isModified() const override;
    std::size_t memUsage() const override;

    void setPath(const std::u16string& path);
    void setFileInfo(const MvLib::FS::FileInfo& info);
    void updateNameFromPath();
    // The path's folder followed by the name (no extension added).
    void syncPathToName();

    const std::u16string& path() const { return fileInfo.path; }

    std::u16string name;
    MvLib::FS::FileInfo fileInfo;

  protected:
    void initFile(std::uint64_t fileTime, std::uint64_t fileSize);
    // For items that copy their parts field by field (the wave's move).
    void copyItem(const SoundItem& o) { modCount_ = o.modCount_, name = o.name, fileInfo = o.fileInfo; }
};

}  // namespace MvPlug
