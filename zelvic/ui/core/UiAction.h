#pragma once
// An undoable edit: applies and reverts itself and says which kind of change
// it makes, which is also the kind of the event it sends.
#include <cstdint>

#include "mvlib/RefCounted.h"
#include "zelvic/ui/core/Event.h"

namespace ZV::Ui {

class Editor;

class UiAction : public MvLib::_RefCounted<int, int> {
  public:
    explicit UiAction(std::uint8_t kind) : kind(kind) {}
    explicit UiAction(Edit kind) : kind(std::uint8_t(kind)) {}

    virtual void apply(Editor& editor) = 0;
    virtual void revert(Editor& editor) = 0;
    // Whether the action changed anything and belongs in the queue.
    virtual bool isUndoable(Editor&) { return true; }
    virtual const char16_t* name() const = 0;
    // Tells the panes what changed: {kind, 0, null}.
    virtual void notify(Editor& editor);
    // Called once, when the action enters the undo queue.
    virtual void finish(Editor& editor) { notify(editor); }
    // May absorb the next action recorded in the same edit group.
    virtual bool merge(Editor&, UiAction&) { return false; }

    std::uint8_t kind;
};

using UiActionRef = MvLib::SharedRef<UiAction>;

}  // namespace ZV::Ui
