#pragma once
// A save job. Saving one document writes a tree of files: the document and,
// beside it, every item it refers to that has no up-to-date file of its own.
// The root job stands for the document the user saves; each referenced item
// gets a child job that decides where its file goes, whether an existing file
// is reused, kept or overwritten, and how the referring document names it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mvlib/FileInfo.h"
#include "mvlib/Path.h"

namespace MvPlug {
class SoundItem;
class Wave;
}  // namespace MvPlug

namespace ZV {

class Bank;
class Program;
class Performance;
class WaveMatrix;
class Icon;
class SaveFilter;

class SaveContext {
  public:
    // Where new waves go: beside the document, in "Samples/", or in
    // "<document name>_Samples/".
    enum SampleFolder : int { SameFolder = 0, SamplesFolder = 1, NamedSamplesFolder = 2 };

    // The root job of a save of target. places are the folders that references
    // may be made relative to (with usePlaces); copyContent writes every
    // referenced item anew beside the document.
    SaveContext(Bank& bank, const MvLib::FS::PathList& places, std::u16string_view target, SaveFilter& filter,
                bool usePlaces, bool copyContent, int sampleFolder = SameFolder);

    // Child jobs, whose targets follow from the item's name and current file.
    static SaveContext forWave(SaveContext& parent, const MvPlug::Wave& wave);
    static SaveContext forProgram(SaveContext& parent, const Program& program);
    static SaveContext forPerformance(SaveContext& parent, const Performance& performance);
    static SaveContext forWaveMatrix(SaveContext& parent, const WaveMatrix& matrix);
    static SaveContext forBank(SaveContext& parent, const Bank& bank);
    static SaveContext forIcon(SaveContext& parent, const Icon& icon);
    // Explicit parts, without the extension test.
    static SaveContext forItem(SaveContext& parent, std::u16string_view name, std::u16string_view currentPath,
                               std::u16string_view extension, std::u16string_view subFolder);

    SaveContext& root();
    bool isRoot() const { return parent_ == nullptr; }

    // Whether the item's file must be written (folders for a new file are
    // made on the way), and whether the filter lets an existing file go.
    bool needsWrite(const MvPlug::SoundItem& item);
    bool mayWrite(const MvPlug::SoundItem& item);

    // An item written by this save and its file, in the order written.
    struct SavedFile {
        const void* item;
        std::u16string path;
    };

    bool wasSaved(const void* item) const { return saved_->items.count(item) != 0; }
    // Records the item with this job's target as its file.
    void markSaved(const void* item) {
        if (saved_->items.insert(item).second) saved_->files.push_back({item, target_.path});
    }
    const std::vector<SavedFile>& savedFiles() const { return saved_->files; }

    // How the referring document names this job's file.
    std::u16string reference() const { return target_.path.substr(baseLength_); }

    const std::u16string& target() const { return target_.path; }
    void setTarget(std::u16string path, std::size_t baseLength);
    std::size_t baseLength() const { return baseLength_; }
    SaveFilter& filter() const { return *filter_; }
    Bank& bank() const { return *bank_; }
    int sampleFolder() const { return sampleFolder_; }
    // The sub-folder (with a trailing "/") new waves go in, or empty.
    std::u16string sampleSubFolder();

  private:
    SaveContext(SaveContext& parent);
    void resolvePath(std::u16string_view name, std::u16string_view currentPath, std::u16string_view extension,
                     std::u16string_view subFolder, bool matchExtension);

    MvLib::FS::FileInfo target_;
    MvLib::FS::PathList places_;
    SaveFilter* filter_;
    Bank* bank_;
    SaveContext* parent_ = nullptr;
    std::size_t baseLength_ = 0;
    struct SavedTable {
        std::set<const void*> items;
        std::vector<SavedFile> files;
    };
    std::shared_ptr<SavedTable> saved_;
    bool usePlaces_;
    bool copyContent_;
    int sampleFolder_;

    friend struct SaveContextAccess;
};

// A name made safe to become part of a file name below the document's
// folder: no drive prefix, no leading separator, no "." or ".." parts.
std::u16string containedName(std::u16string_view name);

}  // namespace ZV
