/*
 * Sorts a drag into one kind and turns its contents into waves, wave matrices or programs.
 * classifyDrag looks at the payload without loading it; draggedWaves and draggedMatrixes then
 * either load dropped files through a FileDropLoad or pick this editor's own items, and
 * loadAndSelectLast selects the last of what came back. A FileDropLoad merges into the sampler
 * once, after its files have all loaded, so an error midway comes before the merge. dropOnMap
 * joins these steps for the key map inside one edit of the wave list.
 */
#include "zelvic/ui/DropLoading.h"

#include <algorithm>
#include <stdexcept>

#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"

namespace ZV::Ui {

// ---- Classification ----------------------------------------------------------

int classifyDroppedFile(const Editor& editor, const std::u16string& name) {
    const int kind = fileKind(name);
    if (kind == kKindImage && editor.programs.empty()) return kKindOther;
    return kind;
}

bool allOf(const Editor& editor, const std::vector<std::u16string>& names, int kind) {
    return findFirstOtherKind(editor, names, kind) == names.end();
}

// The iterator points into names, so the list must outlive it. An empty list gives end(), which
// makes allOf true whatever the kind.
std::vector<std::u16string>::const_iterator findFirstOtherKind(const Editor& editor,
                                                               const std::vector<std::u16string>& names,
                                                               int kind) {
    return std::find_if(names.begin(), names.end(),
                        [&](const std::u16string& n) { return classifyDroppedFile(editor, n) != kind; });
}

int classifyDrag(PluginUi& editor, MvUi::DragContainer& data) {
    const std::vector<std::u16string> files =
        data.hasType(MvUi::kDragFiles) ? data.getFiles() : std::vector<std::u16string>();
    const DraggedItems* own = ownItems(editor, data);
    // The order settles ties: an empty file list passes allOf for every kind and so comes out as
    // the first, kKindWave. Two waves and a program fail allOf for all six kinds, and the answer
    // is kKindOther unless own items match.
    for (int kind : {kKindWave, kKindBank, kKindPerformance, kKindProgram, kKindWaveMatrix, kKindImage}) {
        if (data.hasType(MvUi::kDragFiles) && allOf(editor, files, kind)) return kind;
        if (own && own->kind == kind &&
            (kind == kKindWave || kind == kKindProgram || kind == kKindWaveMatrix))
            return kind;
    }
    return kKindOther;
}

// ---- Loading dropped files -----------------------------------------------------

FileDropLoad::FileDropLoad(PluginUi& editor) : editor_(editor), job_(editor, UiLoadJob::WaveMatrices) {}

namespace {

// Loads each path into the job's bank before anything is merged, so a loadOne that throws leaves
// before mergeLoaded. The list argument only picks which items are returned; the merge is given
// the whole bank.
template <typename T, typename LoadOne, typename List>
std::vector<MvLib::SharedRef<T>> loadInto(PluginUi& ui, UiLoadJob& job,
                                          const std::vector<std::u16string>& paths, LoadOne loadOne,
                                          List list) {
    for (const std::u16string& p : paths) loadOne(*job.loader, p);
    std::vector<MvLib::SharedRef<T>> result;
    if (paths.empty()) return result;
    // Inside the drop's edit, so that its undo takes them out again.
    ui.mergeLoaded(job.bank);
    // Read from the job's bank after the merge. Each entry gets a reference of its own here, so
    // the result stays valid when the job goes.
    for (const auto& item : list(job.bank)) result.emplace_back(item.get());
    return result;
}

}  // namespace

std::vector<MvLib::SharedRef<MvPlug::Wave>> FileDropLoad::loadWaves(
    const std::vector<std::u16string>& paths) {
    // The auto& return type hands back the bank's list itself; plain auto would copy it.
    return loadInto<MvPlug::Wave>(
        editor_, job_, paths, [](ZVLoad& j, const std::u16string& p) { loadWaveFile(j, p); },
        [](Bank & b) -> auto& { return b.waves(); });
}

std::vector<MvLib::SharedRef<WaveMatrix>> FileDropLoad::loadMatrixes(
    const std::vector<std::u16string>& paths) {
    return loadInto<WaveMatrix>(
        editor_, job_, paths, [](ZVLoad& j, const std::u16string& p) { loadWaveMatrixFile(j, p); },
        [](Bank & b) -> auto& { return b.waveMatrices(); });
}

// ---- Dragged items ---------------------------------------------------------------

namespace {

// Gets the items of one kind from a drag. Files win over own items when a container offers both.
// The result may be empty, when the dragged items have all been deleted meanwhile, and callers
// have to allow for that; own items of another kind throw instead.
template <typename T, typename Load, typename Holds>
std::vector<MvLib::SharedRef<T>> dragged(PluginUi& ui, MvUi::DragContainer& data, int kind, Load load,
                                         Holds holds) {
    if (data.hasType(MvUi::kDragFiles)) {
        FileDropLoad job(ui);
        return load(job, data.getFiles());
    }
    if (const DraggedItems* own = ownItems(ui, data); own && own->kind == kind) {
        // Only items the sampler still holds: a drag may outlive a delete.
        std::vector<MvLib::SharedRef<T>> out;
        for (const auto& item : own->items)
            if (auto* t = dynamic_cast<T*>(item.get()); t && holds(t)) out.emplace_back(t);
        return out;
    }
    throw std::runtime_error("Invalid data");
}

}  // namespace

std::vector<MvLib::SharedRef<MvPlug::Wave>> draggedWaves(PluginUi& editor, MvUi::DragContainer& data) {
    Bank& bank = editor.engine();
    return dragged<MvPlug::Wave>(
        editor, data, kKindWave,
        [](FileDropLoad& job, const std::vector<std::u16string>& paths) { return job.loadWaves(paths); },
        [&](const MvPlug::Wave* w) { return bank.containsWave(w); });
}

std::vector<MvLib::SharedRef<WaveMatrix>> draggedMatrixes(PluginUi& editor, MvUi::DragContainer& data) {
    Bank& bank = editor.engine();
    return dragged<WaveMatrix>(
        editor, data, kKindWaveMatrix,
        [](FileDropLoad& job, const std::vector<std::u16string>& paths) { return job.loadMatrixes(paths); },
        [&](const WaveMatrix* m) { return bank.containsWaveMatrix(m); });
}

// ---- Load and select -------------------------------------------------------------

namespace {

// Returns the whole list although only its last item gets selected. An empty list leaves the
// selection as it was, so a drag whose waves are all gone does not clear it.
template <typename T, typename Sel>
std::vector<MvLib::SharedRef<T>> selectLast(std::vector<MvLib::SharedRef<T>> items, Sel& selection,
                                            bool exclusive) {
    if (!items.empty()) selection.selectItem(items.back().get(), exclusive);
    return items;
}

}  // namespace

template <>
std::vector<MvLib::SharedRef<MvPlug::Wave>> loadAndSelectLast<MvPlug::Wave>(PluginUi& e,
                                                                            MvUi::DragContainer& data) {
    return selectLast(draggedWaves(e, data), e.waves, true);
}
template <>
std::vector<MvLib::SharedRef<WaveMatrix>> loadAndSelectLast<WaveMatrix>(PluginUi& e,
                                                                        MvUi::DragContainer& data) {
    return selectLast(draggedMatrixes(e, data), e.matrices, true);
}
// Programs come through programsFromDragData and not a FileDropLoad, so data dragged from the file
// browser is taken here as well.
template <>
std::vector<MvLib::SharedRef<Program>> loadAndSelectLast<Program>(PluginUi& e, MvUi::DragContainer& data) {
    return selectLast(e.programsFromDragData(data), e.programs, true);
}
// Given paths, the versions from here on use the editor's own load methods, without a
// FileDropLoad.
template <>
std::vector<MvLib::SharedRef<MvPlug::Wave>> loadAndSelectLast<MvPlug::Wave>(
    PluginUi& e, const std::vector<std::u16string>& p) {
    return selectLast(e.loadWaveFiles(p), e.waves, true);
}
template <>
std::vector<MvLib::SharedRef<WaveMatrix>> loadAndSelectLast<WaveMatrix>(
    PluginUi& e, const std::vector<std::u16string>& p) {
    return selectLast(e.loadWaveMatrixFiles(p), e.matrices, true);
}
template <>
std::vector<MvLib::SharedRef<Program>> loadAndSelectLast<Program>(PluginUi& e,
                                                                  const std::vector<std::u16string>& p) {
    return selectLast(e.loadProgramFiles(p), e.programs, true);
}
template <>
std::vector<MvLib::SharedRef<Performance>> loadAndSelectLast<Performance>(
    PluginUi& e, const std::vector<std::u16string>& p) {
    return selectLast(e.loadPerformanceFiles(p), e.performances, true);
}

// ---- The key map's drop ------------------------------------------------------------

int dropOnMap(PluginUi& editor, KeyboardMapper::MapView& view, MvUi::DragContainer& data,
              const MvUi::Point& where) {
    if (view.dropMode == 0) return 0;
    // Whatever is not a wave matrix goes the wave way, even kKindOther; draggedWaves throws when
    // there are neither files nor own waves, and the last handler below answers 0.
    const bool matrices = classifyDrag(editor, data) == kKindWaveMatrix;
    try {
        // Records the wave list, so that undo also takes out loaded waves.
        Editor::ChangeScope waveList(editor, Edit::WaveList);
        if (matrices)
            view.dropMatrixes(draggedMatrixes(editor, data), where.x, where.y);
        else
            view.dropWaves(draggedWaves(editor, data), where.x, where.y);
    } catch (const AbortLoading&) {
        // An aborted load counts as a handled drop and shows no message. The edit scope has
        // already been left when this runs.
        return 1;
    } catch (...) {
        // The edit is closed by now: nothing changed, nothing queued.
        editor.engine().reportException();
        return 0;
    }
    return 1;
}

}  // namespace ZV::Ui
