#pragma once
// The re-ordering dialog: moves, duplicates, renames and deletes the bank's
// programs and performances on a working copy with a history of its own, and
// hands the result to the editor as one undoable step after Ok.
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "mvplug/Undo.h"
#include "mvui/controls/ControlListener.h"
#include "mvui/tables/DataTable.h"
#include "mvui/tables/ListBox.h"
#include "mvui/view/DragData.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/model/Bank.h"
#include "zelvic/ui/core/SelectionSet.h"
#include "zelvic/ui/dialogs/DialogWindow.h"

namespace MvUi {
class Control;
class TabbedPane;
}  // namespace MvUi

namespace ZV::Ui {

class PluginUi;

class ShuffleDialog {
  public:
    // Works on a copy of the bank, whose lists hold the very items.
    ShuffleDialog(PluginUi& editor, const Bank& bank);
    // True when the dialog ended with Ok (and the result was committed).
    bool run();

    class Impl;

    // The bank command's runner: the dialog over the working copy.
    static void runOn(PluginUi& editor, Bank& working);

  private:
    PluginUi* editor_;
    Bank bank_;
};

class ShuffleDialog::Impl : public ModalDialogFrame, public MvUi::ControlListener {
  public:
    using Action = MvPlug::Undo::Action<Impl>;
    using History = MvPlug::Undo::Queue<Action>;
    enum : int { kTagOk = 1, kTagCancel = 2 };
    enum : int { kTagMove = 100, kTagDuplicate = 101, kTagDelete = 102, kTagUndo = 103, kTagRedo = 104 };

    template <typename T>
    class ListView;

    Impl(PluginUi& editor, Bank& bank);
    ~Impl() override;

    // Opens the window over the editor's, runs the modal loop and closes the
    // window: true for Ok.
    bool runModal();
    void commit();

    void valueChanged(MvUi::Control* control) override;
    // The close box: asks before edits are thrown away.
    bool canClose() override;

    History& history() { return history_; }
    ListView<Program>& programs() { return *programs_; }
    ListView<Performance>& performances() { return *performances_; }
    MvUi::TabbedPane& tabs() { return *tabs_; }
    // After every change of the history: both pages' Undo and Redo.
    void updateButtons();

  private:
    template <typename T>
    void apply(ListView<T>& page, std::vector<MvLib::SharedRef<T>>& live);

    PluginUi* editor_;
    Bank* bank_;
    History history_;
    MvLib::SharedRef<ListView<Program>> programs_;
    MvLib::SharedRef<ListView<Performance>> performances_;
    MvUi::TabbedPane* tabs_ = nullptr;
};

template <typename T>
class ShuffleDialog::Impl::ListView : public MvUi::ViewPane,
                                      public MvUi::ControlListener,
                                      public MvUi::ListModel<MvUi::ListBox> {
  public:
    using Items = std::vector<MvLib::SharedRef<T>>;
    using Selection = SelectionSet<Items, std::set<unsigned>, T*>;
    class SetAction;
    class RenameAction;

    ListView(Impl& dialog, PluginUi& editor, Items& list);
    ~ListView() override;

    int numItems(MvUi::ListBox&) override { return int(list_->size()); }
    const std::u16string& getItemText(int row, MvUi::ListBox&) override;
    void setItemText(int row, const std::u16string& text, MvUi::ListBox&) override;
    void prepareEditor(int row, MvUi::TextEdit& edit, MvUi::ListBox&) override;
    // Press and hold on a row drags the selected rows; a drop on a row of
    // the same page moves them before or after it.
    int onItemMouseDown(const MvUi::Point&, const MvUi::ButtonState& buttons, int row,
                        MvUi::ListBox&) override;
    int onItemDragMove(MvUi::DragContainer* data, const MvUi::Point&, int row, MvUi::ListBox&) override;
    int onItemDrop(MvUi::DragContainer* data, const MvUi::Point& where, int row,
                   MvUi::ListBox& list) override;
    int notify(MvUi::Notified* sender, const char* message) override;

    void valueChanged(MvUi::Control* control) override;
    using MvUi::ListModel<MvUi::ListBox>::onKeyDown;
    int onKeyDown(const MvUi::KeyCode& key) override;
    MvUi::Point& getPreferredSize(MvUi::Point& out) override;

    // The edits; each is one step of the dialog's history when it changed the list.
    void move(int delta);
    void duplicate();
    void deleteSelected();
    void rename(int row, const std::u16string& text);
    // The selected items as one block before the item at row, or after it.
    void moveSelectedTo(int row, bool after);
    void updateButtons();

    const std::u16string& displayName(T* item) const;
    Selection& selection() { return selection_; }
    Items& list() { return *list_; }
    const std::unordered_map<T*, std::u16string>& pendingNames() const { return pending_; }
    MvUi::ListBox& listBox() { return *listBox_; }
    MvUi::Control* button(int tag) const;
    MvUi::DropSource* lastDrag() const { return drag_.get(); }

  private:
    // The selected items, from the list, in index order; the selection
    // becomes empty.
    Items takeSelected();
    void selectExactly(std::size_t first, std::size_t count);

    Impl& dialog_;
    PluginUi& editor_;
    Items* list_;
    Selection selection_;
    std::unordered_map<T*, std::u16string> pending_;
    MvUi::_SimpleSelectionModel<Selection&> selectionModel_;
    MvUi::ListBox* listBox_ = nullptr;
    std::u16string rowText_;
    typename Selection::Subscription redraw_;
    MvLib::SharedRef<MvUi::DropSource> drag_;
};

}  // namespace ZV::Ui
