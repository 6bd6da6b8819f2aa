/*
 * Keeps an item's name, file facts and modification count in step. Constructors pass through
 * initFile, which decides whether the text is a bare name or a path; for a path, the name is then
 * cut from it. setPath and setFileInfo adopt a file and clear the modified state, while
 * syncPathToName goes the other way and rebuilds the path from the name.
 */
#include "mvplug/wave/SoundItem.h"

#include <utility>

namespace MvPlug {

SoundItem::SoundItem() = default;

SoundItem::SoundItem(const char16_t* nameOrPath, std::uint64_t fileTime, std::uint64_t fileSize)
    : name(nameOrPath) {
    initFile(fileTime, fileSize);
}

SoundItem::SoundItem(const std::u16string& nameOrPath, std::uint64_t fileTime, std::uint64_t fileSize)
    : name(nameOrPath) {
    initFile(fileTime, fileSize);
}

// The reference count starts afresh, since holders of o don't hold the copy; assignment leaves it
// alone for the same reason.
SoundItem::SoundItem(const SoundItem& o)
    : MvLib::ModCounted(o),
      MvLib::AtomicRefCounted(),
      MvLib::MemUsage(o),
      name(o.name),
      fileInfo(o.fileInfo) {}

SoundItem& SoundItem::operator=(const SoundItem& o) {
    modCount_ = o.modCount_;
    fileInfo = o.fileInfo;
    name = o.name;
    return *this;
}

void SoundItem::initFile(std::uint64_t fileTime, std::uint64_t fileSize) {
    if (name.find_first_of(u"\\/") == std::u16string::npos) {
        fileInfo = MvLib::FS::FileInfo(std::u16string(), fileTime, fileSize);
    } else {
        fileInfo = MvLib::FS::FileInfo(name, fileTime, fileSize);
        updateNameFromPath();
    }
}

bool SoundItem::isModified() const {
    return modCount_ != 0 || fileInfo.isChanged();
}

std::size_t SoundItem::memUsage() const {
    return 2 * (name.size() + fileInfo.path.size());
}

void SoundItem::setPath(const std::u16string& path) {
    fileInfo = MvLib::FS::FileInfo(path);
    updateNameFromPath();
    clearModified();
}

void SoundItem::setFileInfo(const MvLib::FS::FileInfo& info) {
    fileInfo = info;
    clearModified();
}

void SoundItem::updateNameFromPath() {
    if (!fileInfo.path.empty()) name = fileInfo.stem();
}

void SoundItem::syncPathToName() {
    const std::u16string& p = fileInfo.path;
    std::size_t sep = p.find_last_of(u"\\/");
    std::u16string path = sep == std::u16string::npos ? std::u16string() : p.substr(0, sep + 1);
    // With path "C:\a\old.wav" and name "kick" this gives "C:\a\kick"; with no separator the name
    // alone becomes the path.
    path += name;
    // Only the text changes: a path made from a name names no file to ask
    // about (the "<none>" placeholders would otherwise look in the host's
    // working folder).
    fileInfo.path = std::move(path);
    fileInfo.sanitize();
}

}  // namespace MvPlug
