#pragma once
// Files and items dropped on the editor's window: which drags it takes,
// the text whose "<filename>" elements become a file drop, the load of
// dropped files run by run, and the press-and-hold start of the panes' own
// drags.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mvplug/wave/SoundItem.h"
#include "mvui/view/BaseObject.h"
#include "mvui/view/DragContainer.h"
#include "mvui/view/Frame.h"
#include "mvui/view/GUITimer.h"

namespace ZV::Ui {

class PluginUi;

// File kinds as the load routine numbers them.
enum FileKind : int {
    kKindOther = 0,
    kKindWave = 1,
    kKindBank = 2,
    kKindPerformance = 3,
    kKindProgram = 4,
    kKindWaveMatrix = 5,
    kKindImage = 7,
    kKindPending = -1
};
int fileKind(const std::u16string& path);

// The paths of the "<filename>...</filename>" elements of a text that name
// existing regular files, in text order. Scanned by hand: the text comes
// from other programs.
std::vector<std::u16string> filenamesInText(std::u16string_view text);

// The payload of a drag of this editor's own waves (1), programs (4) or
// wave matrices (5): counted references, never addresses in the bytes.
struct DraggedItems : MvUi::DragPayload {
    const PluginUi* editor = nullptr;
    int kind = 0;
    std::vector<MvLib::SharedRef<MvPlug::SoundItem>> items;
};
// The items of a container's private data when this editor made them, else null.
const DraggedItems* ownItems(const PluginUi& editor, MvUi::DragContainer& container);

// The editor window's drop target and drag interceptor.
class EditorDrop final : public MvUi::DropTarget, public MvUi::DragInterceptor {
  public:
    explicit EditorDrop(PluginUi& editor) : editor_(editor) {}

    int onDragEnter(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDragMove(MvUi::DragContainer* data, const MvUi::Point& where) override;
    int onDrop(MvUi::DragContainer* data, const MvUi::Point& where) override;
    void onDragLeave(MvUi::DragContainer* data, const MvUi::Point& where) override;
    // A text naming files becomes a drop of those files; null keeps the container.
    MvLib::SharedRef<MvUi::DragContainer> onDropBegin(MvUi::DragContainer* data) override;

    // The kind all files share, or that of this editor's own items; an image
    // counts as nothing while no program is selected. An empty file list is
    // kind 1, as the list of no files is all waves; a text whose content
    // comes only with the drop is kKindPending. Both are judged again at
    // the drop, when another program's drag brings its content.
    int classifyDrag(MvUi::DragContainer& data);
    bool overFileBrowser(MvUi::DragContainer& data, const MvUi::Point& where);
    // Only files of the kind, or (1, 4, 5) this editor's own items of it.
    bool canAccept(MvUi::DragContainer& data, int kind, bool single);
    int dropState() const { return state_; }

  private:
    PluginUi& editor_;
    int state_ = 0;
    bool filesAtDrop_ = false;  // the drag entered with an empty file list
};

// Press and hold: a source held 500 ms is told "BeginDrag"; a mouse-up in an
// observed frame before that starts nothing.
extern const char kMsgBeginDrag[];

class DragTimer : public MvUi::BaseObject, public MvUi::MouseObserver {
  public:
    DragTimer();
    ~DragTimer() override;
    void add(MvUi::View* source, MvUi::Frame* frame);
    void stop();
    int notify(MvUi::Notified* sender, const char* message) override;
    int onMouseUp(MvUi::Frame* frame, const MvUi::Point& where, const MvUi::ButtonState& buttons) override;
    MvUi::View* pending() const { return source_.get(); }

  private:
    MvLib::SharedRef<MvUi::GUITimer> timer_;
    MvLib::SharedRef<MvUi::View> source_;
    std::vector<std::weak_ptr<MvUi::Frame*>> observed_;
    std::vector<MvUi::Frame*> frames_;
};

}  // namespace ZV::Ui
