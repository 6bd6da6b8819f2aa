#pragma once
// What the file browser lists: folders of the operating system, and the
// inside of a SoundFont 2 file as a folder of presets with a sub-folder of
// its samples. A file system fills the browser's entries, enters folders,
// opens and loads entries, and builds the data of a drag out of the list.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvplug/wave/SoundItem.h"
#include "mvui/tables/DataTable.h"
#include "mvui/view/DragData.h"
#include "zelvic/docs/FileTypes.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/ui/commands/LoadableFile.h"
#include "zelvic/ui/core/SelectionSet.h"
#include "zelvic/ui/panes/browser/FileBrowser.h"

namespace ZV {
class ZVLoad;
}

namespace ZV::Ui {

// What a drag that starts in the editor carries to a drop target. It lives
// in the registry of live drags; only its token travels.
class DraggedData : public MvUi::DragPayload {
  public:
    virtual bool canLoad(int kind) = 0;
    virtual void loadAll(ZVLoad& loader, int kind) = 0;
    // The editor the drag started in: another editor's drag is refused.
    const PluginUi* editor = nullptr;
};

// The dragged data of a live drag that this editor started, else null: a
// forged, stale or foreign token resolves to nothing.
std::shared_ptr<DraggedData> draggedData(const PluginUi& editor, MvUi::DragContainer& container);
// Loads the dragged items of the kind through one load job and merges them
// into the sound set; the items in load order. An abort gives none.
std::vector<MvLib::SharedRef<MvPlug::SoundItem>> loadDraggedData(PluginUi& editor, DraggedData& data,
                                                                 int kind);

struct FileBrowser::Entry {
    static constexpr std::uint64_t kFolderSize = ~std::uint64_t(0);

    std::uint64_t time = 0;  // file time
    std::uint64_t size = 0;  // all bits set: a folder
    std::u16string name;

    bool isFolder() const { return size == kFolderSize; }
    friend bool operator==(const Entry&, const Entry&) = default;
};

struct FileBrowser::State {
    using Entries = std::vector<Entry>;
    using EntrySelection = SelectionSet<Entries, std::set<unsigned>, Entry>;
    using SelectionModel = MvUi::_SimpleSelectionModel<EntrySelection&>;

    State() : selectionModel(std::make_shared<SelectionModel>(selection)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    Entries entries;
    std::u16string selectName;  // selected after the next listing
    std::u16string folder;      // empty: the top level
    PluginUi* editor = nullptr;
    int filter = 1;
    EntrySelection selection{entries};
    std::shared_ptr<SelectionModel> selectionModel;
};

// The type sets of the file-type box, by index; null for "All Files".
const FileTypeSet* fileTypeFilter(int index);
// The eight labels, built once: name (first extensions...).
const std::vector<std::u16string>& fileTypeLabels();

class FileBrowser::FileSystem : public MvLib::RefCounted {
  public:
    using LoadFunction = std::function<void(LoadableFile&)>;

    explicit FileSystem(State& state) : state(&state) {}
    explicit FileSystem(FileSystem* parent) : state(parent->state), parent(parent) {}

    virtual void load(const Entry& entry, const LoadFunction& fn) = 0;
    virtual void open(const Entry& entry) = 0;
    virtual MvLib::SharedRef<MvUi::DropSource> createDropSource() = 0;
    virtual bool enter(const Entry& entry) = 0;
    virtual bool leave() = 0;
    virtual void list() = 0;

    State* state;
    MvLib::SharedRef<FileSystem> parent;
};

class FileBrowser::OSFileSystem : public FileSystem {
  public:
    using FileSystem::FileSystem;
    void load(const Entry& entry, const LoadFunction& fn) override;
    void open(const Entry& entry) override;
    MvLib::SharedRef<MvUi::DropSource> createDropSource() override;
    bool enter(const Entry& entry) override;
    bool leave() override { return true; }
    // Sub-folders first, then the files the filter keeps; each part sorted
    // by name, as other systems list them.
    void list() override;
};

class FileBrowser::SF2FileSystem : public FileSystem {
  public:
    enum Level : std::int32_t { kSamples = 1, kPresets = 4 };
    static constexpr char16_t kSamplesFolder[] = u"<samples>";

    // Reads the file; the reader's exception leaves nothing changed.
    SF2FileSystem(FileSystem& parent, const Entry& entry);

    void load(const Entry& entry, const LoadFunction& fn) override;
    void open(const Entry& entry) override;
    MvLib::SharedRef<MvUi::DropSource> createDropSource() override;
    bool enter(const Entry& entry) override;
    bool leave() override;
    void list() override;

    // Presets and samples as loads and drags see them: positions in the
    // listing, "<samples>" being position 0 of the preset level.
    class Loader : public LoadableFile, public DraggedData {
      public:
        Loader(int kind, std::vector<unsigned> positions, MvLib::SharedRef<SoundFont> font)
            : kind(kind), positions(std::move(positions)), font(std::move(font)) {}
        bool is(int k) const override { return k == kind; }
        bool canLoad(int k) override { return is(k); }
        MvPlug::SoundItem* load(ZVLoad& loader, int k) const override;
        void loadAll(ZVLoad& loader, int k) override;
        MvPlug::SoundItem* loadOne(ZVLoad& loader, unsigned position, int k,
                                   ProcessCallbacks* progress) const;

        int kind;
        std::vector<unsigned> positions;
        MvLib::SharedRef<SoundFont> font;
    };

    MvLib::SharedRef<SoundFont> font;
    std::int32_t level = kPresets;
    std::uint64_t time = 0;  // the file's

  private:
    int positionOf(const Entry& entry) const;
};

}  // namespace ZV::Ui
