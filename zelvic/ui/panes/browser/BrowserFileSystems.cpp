/*
 * Fills the browser's list from a folder or from the inside of a SoundFont, and turns entries of
 * that list into loads and drags. The file systems work on one shared State: list() writes its
 * entries, enter() and leave() move between levels, and the browser lists again after a move. A
 * SoundFont's items are addressed by their position in the listing, so list() and
 * Loader::loadOne() must agree on the numbering. Opening a SoundFont entry and dropping a drag of
 * it can both go through loadDraggedData().
 */
#include "zelvic/ui/panes/browser/BrowserFileSystems.h"

#include <algorithm>
#include <stdexcept>

#include "mvlib/FS.h"
#include "mvplug/StartupTables.h"
#include "zelvic/docs/ZVLoad.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/LoadJobs.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

using Entry = FileBrowser::Entry;

// ---- Dragged data ---------------------------------------------

std::shared_ptr<DraggedData> draggedData(const PluginUi& editor, MvUi::DragContainer& container) {
    if (!container.hasType(MvUi::kDragPrivate)) return nullptr;
    // A live payload of another type fails the cast and gives null. The plain DragPayload that
    // OSFileSystem::createDropSource() makes is such a one.
    auto data = std::dynamic_pointer_cast<DraggedData>(MvUi::findDrag(container.getData()));
    return data && data->editor == &editor ? data : nullptr;
}

std::vector<MvLib::SharedRef<MvPlug::SoundItem>> loadDraggedData(PluginUi& editor, DraggedData& data,
                                                                 int kind) {
    std::vector<MvLib::SharedRef<MvPlug::SoundItem>> items;
    // The kinds are those of SF2FileSystem::Level: 1 for samples, which load as waves, and 4 for
    // presets, which load as programs. Another kind gives an empty result before a job is started.
    if (!data.canLoad(kind) || (kind != 1 && kind != 4)) return items;
    try {
        UiLoadJob job(editor, kind == 1 ? UiLoadJob::Waves : UiLoadJob::Programs);
        data.loadAll(*job.loader, kind);
        // Merged before the items are collected, so an abort during loading leaves the sound set
        // without them. Only AbortLoading is caught here; other exceptions go to the caller.
        editor.mergeLoaded(job.bank);
        if (kind == 1)
            for (const auto& w : job.bank.waves()) items.emplace_back(w.get());
        else
            for (const auto& p : job.bank.programs()) items.emplace_back(p.get());
    } catch (const AbortLoading&) {
        return {};
    }
    return items;
}

// ---- File-type filters ------------------------------------------------------------

const FileTypeSet* fileTypeFilter(int index) {
    // The order must match Startup::fileTypeGroups(), because fileTypeLabels() pairs the two by
    // index. Null stands for no filter, and an index out of range gives null too, so list() then
    // shows all files.
    static const FileTypeSet* const sets[] = {
        nullptr,           &FileTypes::allLoadable,  &FileTypes::presets,
        &FileTypes::banks, &FileTypes::performances, &FileTypes::programs,
        &FileTypes::waves, &FileTypes::waveMatrices};
    return index >= 0 && index < int(std::size(sets)) ? sets[index] : nullptr;
}

const std::vector<std::u16string>& fileTypeLabels() {
    static const std::vector<std::u16string> labels = [] {
        std::vector<std::u16string> out;
        const auto& groups = MvPlug::Startup::fileTypeGroups();
        for (int i = 0; i < int(groups.size()); ++i) {
            std::u16string label(groups[std::size_t(i)].name);
            if (const FileTypeSet* set = fileTypeFilter(i)) {
                label += u" (";
                for (std::size_t t = 0; t < set->size(); ++t) {
                    // The length is tested before a pattern is added, so a label can run past 30:
                    // at 30 characters one more pattern still goes in, at 31 the dots end the
                    // list.
                    if (label.size() > 30) {
                        label += u"...";
                        break;
                    }
                    if (t) label += u", ";
                    label += (*set)[t].extensions;  // the first pattern ends at its zero
                }
                label += u")";
            }
            out.push_back(std::move(label));
        }
        return out;
    }();
    return labels;
}

// ---- Folders of the operating system ---------------------------------------------

namespace {

bool nameBefore(const Entry& a, const Entry& b) {
    // Case-blind first, so "b" follows "A"; then exact, for a stable order.
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    // Two names that differ in case alone are neither less nor more here, so the exact comparison
    // decides: "A" comes before "a". Only ASCII letters are folded.
    const bool less =
        std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                     [&](char16_t x, char16_t y) { return lower(x) < lower(y); });
    const bool more =
        std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                     [&](char16_t x, char16_t y) { return lower(x) < lower(y); });
    return less || (!more && a.name < b.name);
}

std::vector<unsigned> selectedPositions(const FileBrowser::State& state) {
    // The set keeps them in ascending order.
    return {state.selection.indices.begin(), state.selection.indices.end()};
}

}  // namespace

void FileBrowser::OSFileSystem::list() {
    state->entries.clear();
    std::vector<Entry> folders, files;
    const FileTypeSet* filter = fileTypeFilter(state->filter);
    for (MvLib::FS::DirIterator it(state->folder); !it.ended(); ++it) {
        const auto& e = it.entry();
        // Folders skip the filter, so they can be entered whatever file type is chosen. The
        // special size marks them as folders for the rest of the browser.
        if (e.kind == 1)
            folders.push_back({e.time, Entry::kFolderSize, e.name});
        else if (!filter || filter->find(e.name.c_str()))
            files.push_back({e.time, e.size, e.name});
    }
    std::sort(folders.begin(), folders.end(), nameBefore);
    std::sort(files.begin(), files.end(), nameBefore);
    state->entries = std::move(folders);
    state->entries.insert(state->entries.end(), files.begin(), files.end());
}

bool FileBrowser::OSFileSystem::enter(const Entry& entry) {
    if (entry.name == u".") return false;
    state->selectName.clear();
    std::u16string target;
    // True means the entry was dealt with, not that the folder changed. A target that does not
    // resolve, is the current folder or is no folder leaves state->folder alone, and the caller
    // lists the same place again.
    if (!MvLib::FS::resolveShortcut(MvLib::FS::joinPath(state->folder, entry.name), target)) return true;
    if (target != state->folder && MvLib::FS::isFolder(target)) state->folder = std::move(target);
    return true;
}

void FileBrowser::OSFileSystem::load(const Entry& entry, const LoadFunction& fn) {
    if (entry.isFolder()) return;
    // The file object lives on this stack frame, so fn must finish with it before returning.
    LoadableFile file(MvLib::FS::joinPath(state->folder, entry.name));
    fn(file);
}

void FileBrowser::OSFileSystem::open(const Entry& entry) {
    if (entry.isFolder() || !state->editor) return;
    state->editor->loadFile(MvLib::FS::joinPath(state->folder, entry.name));
}

MvLib::SharedRef<MvUi::DropSource> FileBrowser::OSFileSystem::createDropSource() {
    // A token of its own lets the window run the drag in-process; the
    // files travel as their paths, and the token resolves to no items.
    auto source = MvLib::makeRef<MvUi::DropSource>(std::make_shared<MvUi::DragPayload>());
    for (unsigned i : selectedPositions(*state)) {
        if (i >= state->entries.size()) continue;
        const std::u16string path = MvLib::FS::joinPath(state->folder, state->entries[i].name);
        // The size is in bytes and leaves out the closing zero: a path of 10 characters is passed
        // as 20 bytes.
        source->addData(path.data(), path.size() * sizeof(char16_t), MvUi::DropSource::kFilePath);
    }
    return source;
}

// ---- The inside of a SoundFont ------------------------------------------------------

FileBrowser::SF2FileSystem::SF2FileSystem(FileSystem& parent, const Entry& entry) : FileSystem(&parent) {
    // The State is shared with the parent, so folder still names the place that holds the file.
    // The caller appends the file's name only after this constructor has returned.
    const std::u16string path = MvLib::FS::joinPath(state->folder, entry.name);
    UiProcess progress(state->editor, false);
    font = MvLib::makeRef<SoundFont>(path, progress);
    std::uint64_t size = 0;
    MvLib::FS::stat(path, time, size);
}

void FileBrowser::SF2FileSystem::list() {
    state->entries.clear();
    if (level == kPresets) {
        // The sample folder takes position 0, so preset i stands at position i + 1. The sample
        // level has no such entry, and its positions equal the sample indices. Loader::loadOne()
        // relies on both.
        state->entries.push_back({time, Entry::kFolderSize, kSamplesFolder});
        for (const auto& p : font->presets()) state->entries.push_back({time, 0, p.name});
    } else {
        for (const auto& s : font->samples()) state->entries.push_back({time, s.dataSize, s.name});
    }
}

bool FileBrowser::SF2FileSystem::enter(const Entry& entry) {
    if (level != kPresets || !entry.isFolder() || entry.name != kSamplesFolder) return false;
    // The name goes into the path as if it were a real folder, so going up can cut it off again
    // like any other.
    MvLib::FS::appendPath(state->folder, kSamplesFolder);
    level = kSamples;
    return true;
}

bool FileBrowser::SF2FileSystem::leave() {
    // False tells goUp() that the SoundFont itself is being left and the parent file system takes
    // over; true means the step stayed inside the file.
    if (level != kSamples) return false;
    level = kPresets;
    return true;
}

int FileBrowser::SF2FileSystem::positionOf(const Entry& entry) const {
    const auto& v = state->entries;
    // Entries are compared by time, size and name together; among equal ones the first position is
    // returned.
    const auto it = std::find(v.begin(), v.end(), entry);
    return it == v.end() ? -1 : int(it - v.begin());
}

void FileBrowser::SF2FileSystem::load(const Entry& entry, const LoadFunction& fn) {
    const int p = positionOf(entry);
    if (entry.isFolder() || p < 0) return;
    // The level doubles as the kind to load, as its two values are the kinds loadDraggedData()
    // accepts.
    Loader loader(level, {unsigned(p)}, font);
    fn(loader);
}

void FileBrowser::SF2FileSystem::open(const Entry& entry) {
    const int p = positionOf(entry);
    if (entry.isFolder() || p < 0 || !state->editor) return;
    PluginUi& editor = *state->editor;
    Loader loader(level, {unsigned(p)}, font);
    loader.editor = &editor;
    // Selecting a program puts it into the current slot: that belongs to
    // the load's undo step too.
    Editor::ChangeScope scope(editor, Edit::SlotContents);
    const auto items = loadDraggedData(editor, loader, level);
    // An aborted load ends here with the selection as it was. Otherwise the last loaded item is
    // selected.
    if (items.empty()) return;
    if (level == kSamples) {
        if (auto* w = dynamic_cast<MvPlug::Wave*>(items.back().get())) editor.waves.selectItem(w, true);
    } else if (auto* program = dynamic_cast<Program*>(items.back().get())) {
        editor.programs.selectItem(program, true);
    }
}

MvLib::SharedRef<MvUi::DropSource> FileBrowser::SF2FileSystem::createDropSource() {
    if (level != kSamples && level != kPresets) return nullptr;
    // The loader holds its own copy of the positions and its own reference to the font, so the
    // drag stays valid when the browser lists another place meanwhile.
    auto loader = std::make_shared<Loader>(level, selectedPositions(*state), font);
    loader->editor = state->editor;
    return MvLib::makeRef<MvUi::DropSource>(
        std::static_pointer_cast<MvUi::DragPayload>(std::static_pointer_cast<DraggedData>(loader)));
}

MvPlug::SoundItem* FileBrowser::SF2FileSystem::Loader::loadOne(ZVLoad& loader, unsigned position, int k,
                                                               ProcessCallbacks* progress) const {
    if (!is(k)) return nullptr;
    if (k == kSamples) {
        const auto& samples = font->samples();
        if (position >= samples.size()) return nullptr;
        return font->loadSample(samples[position], &loader.bank, progress);
    }
    const auto& presets = font->presets();
    // Position 0 is the sample folder and loads nothing; position 3 is presets[2]. That shift is
    // why a position equal to the preset count is still in range.
    if (k != kPresets || position == 0 || position > presets.size()) return nullptr;
    return font->loadPreset(presets[position - 1], &loader.bank, progress);
}

MvPlug::SoundItem* FileBrowser::SF2FileSystem::Loader::load(ZVLoad& loader, int k) const {
    if (positions.empty()) return nullptr;
    ProcessCallbacks silent;
    return loadOne(loader, positions.front(), k, &silent);
}

void FileBrowser::SF2FileSystem::Loader::loadAll(ZVLoad& loader, int k) {
    // Results are dropped here because loadDraggedData() reads the loaded items from the job's
    // bank. A position that loads nothing does not stop the others.
    for (unsigned p : positions) loadOne(loader, p, k, &loader.filter);
}

}  // namespace ZV::Ui
