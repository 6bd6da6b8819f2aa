#pragma once
// What a drop carries and how its items are had: one kind for the whole
// drop, dropped files loaded as waves or wave matrices into the sampler
// inside the drop's edit, this editor's own dragged items, and the loads
// that end by selecting the last item loaded.
#include <string>
#include <vector>

#include "mvui/view/DragContainer.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/LoadJobs.h"

namespace ZV::Ui {

namespace KeyboardMapper {
class MapView;
}

// The drop kinds are those of FileKind; an image counts only while a
// program is selected.
int classifyDroppedFile(const Editor& editor, const std::u16string& name);
// Files all of one kind (an empty list: waves), or this editor's own waves,
// programs or wave matrices; else 0.
int classifyDrag(PluginUi& editor, MvUi::DragContainer& data);
bool allOf(const Editor& editor, const std::vector<std::u16string>& names, int kind);
std::vector<std::u16string>::const_iterator findFirstOtherKind(const Editor& editor,
                                                               const std::vector<std::u16string>& names,
                                                               int kind);

// Loads dropped files into a bank of its own under the editor's load
// process, then hands them to the sampler, all inside an edit of the
// wave-matrix list that the drop's own edit holds. A file that fails stops
// the job with the loader's error, and nothing reaches the sampler.
class FileDropLoad {
  public:
    explicit FileDropLoad(PluginUi& editor);
    std::vector<MvLib::SharedRef<MvPlug::Wave>> loadWaves(const std::vector<std::u16string>& paths);
    std::vector<MvLib::SharedRef<WaveMatrix>> loadMatrixes(const std::vector<std::u16string>& paths);

  private:
    PluginUi& editor_;
    UiLoadJob job_;
};

// Dropped files, loaded, or this editor's own dragged items that the sampler
// still holds; anything else throws "Invalid data".
std::vector<MvLib::SharedRef<MvPlug::Wave>> draggedWaves(PluginUi& editor, MvUi::DragContainer& data);
std::vector<MvLib::SharedRef<WaveMatrix>> draggedMatrixes(PluginUi& editor, MvUi::DragContainer& data);

// Loads and makes the last item loaded the selection of its kind (waves,
// wave matrices and programs from a drag; waves, wave matrices, programs
// and performances from files).
template <typename T>
std::vector<MvLib::SharedRef<T>> loadAndSelectLast(PluginUi& editor, MvUi::DragContainer& data);
template <typename T>
std::vector<MvLib::SharedRef<T>> loadAndSelectLast(PluginUi& editor,
                                                   const std::vector<std::u16string>& paths);

// The key map's drop: refused (0) while the view takes no drop; a payload
// that cannot be read or loaded is refused with the reason in the editor's
// message box and leaves sound set and undo queue as they were.
int dropOnMap(PluginUi& editor, KeyboardMapper::MapView& view, MvUi::DragContainer& data,
              const MvUi::Point& where);

}  // namespace ZV::Ui
