/*
 * Shows two list pages, one for programs and one for performances, and carries the result over to
 * the engine when the dialog ends with Ok. The pages edit the lists of the dialog's own bank in
 * place and record into one shared history, so an undo on one page can take back a step of the
 * other. List edits are kept as swapped snapshots, while new names wait in a map per page and
 * leave the items alone. Committing compares the edited lists with the engine's, sends deletions
 * and renames through the editor, and last assigns the new order.
 */
#include "zelvic/ui/dialogs/ShuffleDialog.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "mvlib/Text.h"
#include "mvui/controls/Button.h"
#include "mvui/controls/Switch.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/dialogs/MessageBox.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/view/DragData.h"
#include "mvui/view/KeyCode.h"
#include "mvui/view/Layout.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/core/UiAction.h"
#include "zelvic/ui/core/ValueEdits.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;

MvUi::StackLayout* stack() {
    return MvUi::StackLayout::create(9, Point(5, 5), 5);
}

// The modifiers must equal 8 exactly, so a further modifier bit makes the key no match. Adding
// 0x20 turns an ASCII capital into its small letter: u'Z' is 0x5A and gives 0x7A, u'z'. Pass a
// capital letter only.
bool isControlLetter(const MvUi::KeyCode& key, char16_t upper) {
    return key.virtualKey == 0 && key.modifiers == 8 &&
           (key.character == upper || key.character == char16_t(upper + 0x20));
}

// Gives an item the name it was given in the dialog; one undo step of the
// editor's with the rest of the commit.
template <typename T>
class RenameItem : public UiAction {
  public:
    // The item type picks the kind of change reported to the editor, so this one template serves
    // both programs and performances.
    RenameItem(T* item, std::u16string name)
        : UiAction(std::is_same_v<T, Program> ? Edit::ProgramContents : Edit::PerformanceContents),
          item_(item),
          name_(std::move(name)) {}
    void apply(Editor& editor) override { exchange(editor); }
    void revert(Editor& editor) override { exchange(editor); }
    bool isUndoable(Editor&) override { return true; }
    const char16_t* name() const override { return u"rename"; }

  private:
    // Apply and revert share this swap: name_ holds the name that is not in use, so a second call
    // restores the first state. The engine's lock covers both the name and the path derived from
    // it, so that holders of the lock see the two in step.
    void exchange(Editor& editor) {
        Zelvic::Lock lock(editor.engine());
        std::swap(item_->name, name_);
        item_->syncPathToName();
    }
    // The reference keeps the item alive for as long as this action exists, even after it has left
    // the bank.
    MvLib::SharedRef<T> item_;
    std::u16string name_;
};

}  // namespace

// ---- The page's history actions ------------------------------------------------------

// The list and its selection before an edit; apply and revert swap them
// with the live ones.
template <typename T>
class ShuffleDialog::Impl::ListView<T>::SetAction : public Action {
  public:
    // Must be built before the edit runs, because it copies the list and the selection as they
    // stand at that moment.
    explicit SetAction(ListView& page)
        : page_(&page),
          items_(page.list()),
          indices_(page.selection().indices),
          current_(page.selection().current) {}
    void apply(Impl&) override { exchange(); }
    void revert(Impl&) override { exchange(); }
    // Only a different list counts. An edit that ends with the same items in the same order, such
    // as dropping a row just before its old neighbour, leaves no step even if the selection
    // changed.
    bool shouldRecord(Impl&) override { return page_->list() != items_; }
    std::u16string name() const override { return u"edit"; }
    void refresh(Impl& dialog) override {
        page_->listBox().invalidate();
        dialog.updateButtons();
    }
    // An edit that failed half-way: the list as it was.
    void putBack() {
        // Copies instead of swapping, so the list equals the snapshot afterwards and shouldRecord
        // answers false.
        page_->list() = items_;
        page_->selection().indices = indices_;
        page_->selection().current = current_;
        page_->selection().notify();
    }

  private:
    // List, indices and current row change together, since the indices mean nothing against the
    // other list. Listeners are told only when all three fit each other again.
    void exchange() {
        std::swap(page_->list(), items_);
        std::swap(page_->selection().indices, indices_);
        std::swap(page_->selection().current, current_);
        page_->selection().notify();
    }
    MvLib::SharedRef<ListView> page_;
    // These references keep deleted items alive, so that undoing the deletion brings back the same
    // objects and not new ones.
    Items items_;
    std::set<unsigned> indices_;
    int current_;
};

template <typename T>
class ShuffleDialog::Impl::ListView<T>::RenameAction : public Action {
  public:
    RenameAction(ListView& page, std::u16string name, T* item)
        : page_(&page), name_(std::move(name)), item_(item) {}
    void apply(Impl&) override { exchange(); }
    void revert(Impl&) override { exchange(); }
    // Asked once the new name is in the map, while name_ still holds the old one; typing the same
    // name again therefore records nothing.
    bool shouldRecord(Impl&) override { return page_->pending_[item_.get()] != name_; }
    std::u16string name() const override { return u"rename"; }
    void refresh(Impl& dialog) override {
        page_->listBox().invalidate();
        dialog.updateButtons();
    }

  private:
    // Undo leaves an entry in the map holding the earlier name. Renaming "A" to "B" and undoing it
    // leaves "A" pending, which equals the item's own name, so the commit does no rename.
    void exchange() { std::swap(page_->pending_[item_.get()], name_); }
    MvLib::SharedRef<ListView> page_;
    std::u16string name_;
    MvLib::SharedRef<T> item_;
};

// ---- A page --------------------------------------------------------------------------

template <typename T>
ShuffleDialog::Impl::ListView<T>::ListView(Impl& dialog, PluginUi& editor, Items& list)
    : MvUi::ViewPane(stack(), 3),
      dialog_(dialog),
      editor_(editor),
      list_(&list),
      selection_(list),
      selectionModel_(selection_) {
    setStyleClass("shuffle-list");
    setFocusable(true);
    listBox_ = adoptView(this, new MvUi::ListBox(this, &selectionModel_, 36));
    auto* row = adoptView(this, new MvUi::ViewPane(MvUi::FlowLayout::create(9, Point(5, 5), 5), 1));
    auto* rocker = adoptView(row, new MvUi::RockerSwitch(this, kTagMove, MvUi::RockerSwitch::kHorizontal));
    // Zero is the rest position and valueChanged ignores it; 1 moves the selection up and -1 moves
    // it down.
    rocker->min = -1;
    rocker->max = 1;
    rocker->setValue(0);
    rocker->setId("shuffle-up-down");
    rocker->setTooltip(u"Move selected items up/down");
    struct Button {
        int tag;
        const char16_t* text;
        const char* id;
        const char16_t* tip;
    };
    for (const Button& b :
         {Button{kTagDuplicate, u"Duplicate", "shuffle-duplicate", u"Duplicate selected items"},
          Button{kTagDelete, u"Delete", "shuffle-delete", u"Delete selected items"},
          Button{0, nullptr, nullptr, nullptr}, Button{kTagUndo, u"Undo", "shuffle-undo", nullptr},
          Button{kTagRedo, u"Redo", "shuffle-redo", nullptr}}) {
        // The entry without a text stands for the gap between the edit buttons and the history
        // buttons.
        if (!b.text) {
            adoptView(row, new FixedSpacer(0, 1, true));
            continue;
        }
        auto* k = adoptView(row, new MvUi::TextKickButton(this, b.tag, b.text));
        k->setId(b.id);
        if (b.tip) k->setTooltip(b.tip);
    }
    // The callback captures this page, so the subscription is kept in redraw_ and must end with
    // the page at the latest.
    redraw_ = selection_.listen([this](Selection&) { listBox_->invalidate(); });
    // Only this page's own buttons are updated here. The dialog's updateButtons goes through both
    // pages, and those are still being created.
    updateButtons();
}

template <typename T>
ShuffleDialog::Impl::ListView<T>::~ListView() {
    // Ends the callback before the members it uses start to be destroyed.
    redraw_.reset();
}

template <typename T>
const std::u16string& ShuffleDialog::Impl::ListView<T>::displayName(T* item) const {
    // A pending name wins over the item's own. The result refers to the map entry or to the item,
    // so copy it if it has to outlast a change of that name.
    auto it = pending_.find(item);
    return it != pending_.end() ? it->second : item->name;
}

template <typename T>
const std::u16string& ShuffleDialog::Impl::ListView<T>::getItemText(int row, MvUi::ListBox&) {
    // The text lives in a member because a reference is returned; the next call overwrites it. A
    // row outside the list gives an empty text.
    rowText_.clear();
    if (row < 0 || std::size_t(row) >= list_->size()) return rowText_;
    // The row is padded with zeros to three digits: row 7 with the name "Lead" shows as "007
    // Lead".
    rowText_ = MvLib::format(u"%0*d %s", 3, row, displayName((*list_)[std::size_t(row)].get()));
    return rowText_;
}

template <typename T>
void ShuffleDialog::Impl::ListView<T>::setItemText(int row, const std::u16string& text, MvUi::ListBox&) {
    rename(row, text);
}

template <typename T>
void ShuffleDialog::Impl::ListView<T>::prepareEditor(int row, MvUi::TextEdit& edit, MvUi::ListBox&) {
    // The editor gets the bare name without the row number, which would otherwise become part of
    // the new name.
    if (row >= 0 && std::size_t(row) < list_->size())
        edit.setText(displayName((*list_)[std::size_t(row)].get()));
}

namespace {
// Runs one list edit as a step of the history: recorded when it ends
// normally and changed the list; a failure puts the list back first.
template <typename Page, typename F>
void recordEdit(ShuffleDialog::Impl& dialog, Page& page, F edit) {
    // The record is declared outside the try block, so it is still open while the handler uses the
    // snapshot.
    auto* snapshot = new typename Page::SetAction(page);
    MvPlug::Undo::ScopedRecord<ShuffleDialog::Impl::Action> record(dialog.history(), snapshot);
    try {
        edit();
    } catch (...) {
        snapshot->putBack();
        throw;
    }
}
}  // namespace

namespace {
// Programs drag only onto programs, performances onto performances.
template <typename T>
const char* pageTypeName() {
    return std::is_same_v<T, Program> ? "ZV::Ui::ShuffleDialog::Programs"
                                      : "ZV::Ui::ShuffleDialog::Performances";
}
}  // namespace

template <typename T>
int ShuffleDialog::Impl::ListView<T>::onItemMouseDown(const MvUi::Point&, const MvUi::ButtonState& buttons,
                                                      int, MvUi::ListBox&) {
    // Each press forgets the previous drag. A double click, or a press with nothing selected,
    // starts no drag timer.
    drag_ = nullptr;
    if ((buttons & MvUi::kDoubleClick) || selection_.indices.empty()) return 1;
    editor_.startDragTimer(this);
    return 2;
}

template <typename T>
int ShuffleDialog::Impl::ListView<T>::notify(MvUi::Notified* sender, const char* message) {
    // The message is compared by address, not by its characters, so the sender must pass the
    // constant itself. Other messages go to the base class.
    if (message != kMsgBeginDrag) return MvUi::ViewPane::notify(sender, message);
    if (!isAttached() || selection_.indices.empty()) return 1;
    // Kept until the next press, so that the drop of this drag still finds it.
    drag_ = MvLib::makeRef<MvUi::DropSource>(
        MvUi::InternalDrag{MvUi::InternalDrag::kItems, pageTypeName<T>(), &editor_});
    doDrag(drag_.get(), Point(0, 0), 0);
    return 1;
}

template <typename T>
int ShuffleDialog::Impl::ListView<T>::onItemDragMove(MvUi::DragContainer* data, const MvUi::Point&, int,
                                                     MvUi::ListBox&) {
    // The drag must come from the same editor and carry this page's type name, so neither the
    // other page nor a second editor can drop here. The names are compared by content.
    const MvUi::InternalDrag* rec = MvUi::internalDrag(data);
    return rec && rec->kind == MvUi::InternalDrag::kItems && rec->editor == &editor_ && rec->typeName &&
                   std::strcmp(rec->typeName, pageTypeName<T>()) == 0
               ? 2
               : 0;
}

template <typename T>
int ShuffleDialog::Impl::ListView<T>::onItemDrop(MvUi::DragContainer* data, const MvUi::Point& where, int row,
                                                 MvUi::ListBox& list) {
    // The drop repeats the test of the drag move, then also refuses rows outside the list and rows
    // of the selection, which cannot be their own target.
    const int answer = onItemDragMove(data, where, row, list);
    if (!answer || row < 0 || std::size_t(row) >= list_->size() || selection_.contains(unsigned(row)))
        return 0;
    const MvUi::Rect r = list.getCellRect(row, 0);
    // The nearer edge decides. In a row from 40 to 60, a drop at 55 is 5 from the bottom and 15
    // from the top and goes after the row; the exact middle goes before it.
    moveSelectedTo(row, r.bottom - where.y < where.y - r.top);
    updateButtons();
    return answer;
}

template <typename T>
void ShuffleDialog::Impl::ListView<T>::moveSelectedTo(int row, bool after) {
    if (row < 0 || std::size_t(row) >= list_->size() || selection_.indices.empty() ||
        selection_.indices.count(unsigned(row)))
        return;
    recordEdit(dialog_, *this, [&] {
        // The target is remembered as an item because taking out the selection shifts the rows; it
        // is not selected, so it stays in the list. With A B C D, rows 0 and 1 selected and a drop
        // before D, C D remains, D is found at 1, and the result is C A B D with rows 1 and 2
        // selected.
        T* target = (*list_)[std::size_t(row)].get();
        Items taken = takeSelected();
        std::size_t p = 0;
        while (p < list_->size() && (*list_)[p].get() != target) ++p;
        if (after) ++p;
        list_->insert(list_->begin() + std::ptrdiff_t(p), taken.begin(), taken.end());
        selectExactly(p, taken.size());
    });
}

template <typename T>
MvUi::Control* ShuffleDialog::Impl::ListView<T>::button(int tag) const {
    // Gives null when the view found is no control, so callers test the result.
    return dynamic_cast<MvUi::Control*>(const_cast<ListView*>(this)->findViewByTag(tag));
}

template <typename T>
void ShuffleDialog::Impl::ListView<T>::updateButtons() {
    if (auto* u = button(kTagUndo)) u->setEnabled(dialog_.history().canUndo());
    if (auto* r = button(kTagRedo)) r->setEnabled(dialog_.history().canRedo());
    invalidate();
}

template <typename T>
typename ShuffleDialog::Impl::ListView<T>::Items ShuffleDialog::Impl::ListView<T>::takeSelected() {
    Items taken;
    for (unsigned i : selection_.indices)
        if (i < list_->size()) taken.push_back((*list_)[i]);
    // Erasing from the highest index down keeps the remaining indices right: for rows 1 and 3 of A
    // B C D, D goes first, then B. Listeners are not told here, because the caller still has to
    // insert the items and set the new selection.
    for (auto it = selection_.indices.rbegin(); it != selection_.indices.rend(); ++it)
        if (*it < list_->size()) list_->erase(list_->begin() + std::ptrdiff_t(*it));
    selection_.indices.clear();
    selection_.current = -1;
    return taken;
}

template <typename T>
void ShuffleDialog::Impl::ListView<T>::selectExactly(std::size_t first, std::size_t count) {
    selection_.indices.clear();
    for (std::size_t i = first; i < first + count; ++i) selection_.indices.insert(unsigned(i));
    // The last row of the block becomes the current one: first 1 and count 2 select rows 1 and 2
    // with 2 current. An empty block leaves no current row.
    selection_.current = count ? int(first + count - 1) : -1;
    selection_.notify();
}

template <typename T>
void ShuffleDialog::Impl::ListView<T>::move(int delta) {
    if (selection_.indices.empty() || delta == 0) return;
    const int first = int(*selection_.indices.begin()), last = int(*selection_.indices.rbegin());
    // The anchor is the neighbour just outside the selection, on the side it moves to; only the
    // sign of delta matters. Gaps close on the way: with rows 1 and 3 of A B C D E selected,
    // moving up gives B D A C E and moving down gives A C E B D.
    const int anchorIndex = delta > 0 ? first - 1 : last + 1;
    // A selection that already touches the end it moves towards stays as it is, gaps included.
    if (anchorIndex < 0 || std::size_t(anchorIndex) >= list_->size()) return;
    recordEdit(dialog_, *this, [&] {
        T* anchor = (*list_)[std::size_t(anchorIndex)].get();
        Items taken = takeSelected();
        std::size_t p = 0;
        while (p < list_->size() && (*list_)[p].get() != anchor) ++p;
        if (delta < 0) ++p;
        list_->insert(list_->begin() + std::ptrdiff_t(p), taken.begin(), taken.end());
        selectExactly(p, taken.size());
    });
}

template <typename T>
void ShuffleDialog::Impl::ListView<T>::duplicate() {
    if (selection_.indices.empty()) return;
    recordEdit(dialog_, *this, [&] {
        // Items are collected before the first insertion, since each insertion shifts the rows
        // below it and would make the selected indices point at other items.
        std::vector<T*> sources;
        for (unsigned i : selection_.indices)
            if (i < list_->size()) sources.push_back((*list_)[i].get());
        std::vector<T*> made;
        for (T* source : sources) {
            auto copy =
                MvLib::makeRef<T>(makeUniqueName(source->name, list_->begin(), list_->end()));
            // The place is looked up afresh for each source, so every new item lands directly
            // behind its own source.
            std::size_t at = 0;
            while (at < list_->size() && (*list_)[at].get() != source) ++at;
            list_->insert(list_->begin() + std::ptrdiff_t(std::min(at + 1, list_->size())), copy);
            made.push_back(copy.get());
        }
        selection_.assign(made.begin(), made.end());
    });
}

template <typename T>
void ShuffleDialog::Impl::ListView<T>::deleteSelected() {
    if (selection_.indices.empty()) return;
    recordEdit(dialog_, *this, [&] { selection_.selectAfterRemoval(); });
}

template <typename T>
void ShuffleDialog::Impl::ListView<T>::rename(int row, const std::u16string& text) {
    if (row < 0 || std::size_t(row) >= list_->size()) return;
    // The name becomes the item's file name at the commit.
    std::u16string name = text;
    // A text that cannot be turned into a file name leaves the item's name unchanged.
    if (!cleanFileItemName(name)) return;
    T* item = (*list_)[std::size_t(row)].get();
    {
        // The action takes the old display name before the map changes. The inner block closes the
        // record before the buttons are updated, so Undo already reflects this step.
        MvPlug::Undo::ScopedRecord<Action> record(dialog_.history(),
                                                  new RenameAction(*this, displayName(item), item));
        pending_[item] = name;
    }
    dialog_.updateButtons();
}

template <typename T>
void ShuffleDialog::Impl::ListView<T>::valueChanged(MvUi::Control* c) {
    if (!c) return;
    const double v = c->getValue();
    // A control going back to 0 must not run its command a second time.
    if (v != 0) {
        switch (c->tag) {
            case kTagMove:
                move(int(v));
                break;
            case kTagDuplicate:
                duplicate();
                break;
            case kTagDelete:
                deleteSelected();
                break;
            case kTagUndo:
                dialog_.history().undo();
                break;
            case kTagRedo:
                dialog_.history().redo();
                break;
            default:
                break;
        }
    }
    dialog_.updateButtons();
}

template <typename T>
int ShuffleDialog::Impl::ListView<T>::onKeyDown(const MvUi::KeyCode& key) {
    if (isControlLetter(key, u'Z'))
        dialog_.history().undo();
    else if (isControlLetter(key, u'Y'))
        dialog_.history().redo();
    else if (isControlLetter(key, u'D'))
        duplicate();
    else if (key.virtualKey == MvUi::kVKeyDelete)
        deleteSelected();
    else
        return -1;
    dialog_.updateButtons();
    return 1;
}

template <typename T>
MvUi::Point& ShuffleDialog::Impl::ListView<T>::getPreferredSize(MvUi::Point& out) {
    MvUi::ViewPane::getPreferredSize(out);
    // Tall enough for a screenful of rows whatever the list holds.
    out.y = std::max(out.y, 400.0);
    return out;
}

// The member templates are defined in this source file, so these two instantiations are what other
// sources link against. A page for another item type needs its own line here.
template class ShuffleDialog::Impl::ListView<Program>;
template class ShuffleDialog::Impl::ListView<Performance>;

// ---- The dialog ----------------------------------------------------------------------

ShuffleDialog::Impl::Impl(PluginUi& editor, Bank& bank)
    : ModalDialogFrame(stack()), editor_(&editor), bank_(&bank), history_(this) {
    // The history has to exist before the pages, whose constructors already ask it whether undo
    // and redo are possible.
    history_.setCapacity(20);
    programs_ = MvLib::makeRef<ListView<Program>>(*this, editor, bank.programs());
    performances_ = MvLib::makeRef<ListView<Performance>>(*this, editor, bank.performances());
    setId("shuffle-dialog");
    tabs_ = adoptView(this, new MvUi::TabbedPane(MvUi::TabbedPane::kHeaderTop));
    tabs_->addTab(programs_.get(), u"Programs");
    tabs_->addTab(performances_.get(), u"Performances");
    auto* buttons = adoptView(this, new MvUi::ViewPane(nullptr, 1));
    buttons->setStyleClass("ok-cancel-panel");
    adoptView(buttons, new FixedSpacer(0, 10, true));
    adoptView(buttons, new MvUi::TextKickButton(this, kTagOk, u"Ok"));
    adoptView(buttons, new MvUi::TextKickButton(this, kTagCancel, u"Cancel"));
    adoptView(buttons, new FixedSpacer(0, 10, true));
    enableTooltips(editor.engine().settings().enableTooltips);
    editor.setFrameProperty(this);
    editor.loadSkin(this, false);
}

ShuffleDialog::Impl::~Impl() = default;

bool ShuffleDialog::Impl::runModal() {
    return ModalDialogFrame::runModal(
        *editor_, "Re-order programs / performances",
        MvUi::kWindowCaption | MvUi::kWindowSystemMenu | MvUi::kWindowResizable);
}

void ShuffleDialog::Impl::valueChanged(MvUi::Control* c) {
    if (!c || c->getValue() == 0) return;
    // The end code 1 is what canClose recognises as Ok; any other code counts as leaving without a
    // commit.
    if (c->tag == kTagOk) end(1);
    if (c->tag == kTagCancel) end(2);
}

bool ShuffleDialog::Impl::canClose() {
    // Edits that have all been undone leave nothing to undo, so no question is asked. Below, 0 is
    // the index of the first button, Yes.
    if (endCode() == 1 || !history_.canUndo()) return true;
    return MvUi::messageBox(this, u"Unsaved edits", u"Really discard edits?", {u"&Yes", u"&No"},
                            MvUi::kMessageInformation) == 0;
}

void ShuffleDialog::Impl::updateButtons() {
    programs_->updateButtons();
    performances_->updateButtons();
}

template <typename T>
void ShuffleDialog::Impl::apply(ListView<T>& page, std::vector<MvLib::SharedRef<T>>& live) {
    // A copy, so that the loops and the comparison see the list as it was, whatever the editor's
    // deletions do to the live one.
    const std::vector<MvLib::SharedRef<T>> old = live;
    const auto& final = page.list();
    auto contains = [](const std::vector<MvLib::SharedRef<T>>& list, T* item) {
        return std::any_of(list.begin(), list.end(), [item](const auto& r) { return r.get() == item; });
    };
    auto renameIfNeeded = [&](T* item) {
        const std::u16string& wanted = page.displayName(item);
        if (wanted == item->name) return;
        auto action = MvLib::makeRef<RenameItem<T>>(item, wanted);
        editor_->perform(action.get());
    };
    // With A B C live and C A D wanted, B is deleted here and A and C get their pending names. D
    // is new and has its turn in the second loop.
    for (const auto& item : old) {
        if (!contains(final, item.get())) {
            if constexpr (std::is_same_v<T, Program>)
                editor_->deleteProgram(item.get());
            else
                editor_->deletePerformance(item.get());
        } else {
            renameIfNeeded(item.get());
        }
    }
    for (const auto& item : final)
        if (!contains(old, item.get())) renameIfNeeded(item.get());
    // Renames take the engine's lock on their own, so this one is held just for the assignment
    // that brings in the new order and the new items.
    Zelvic::Lock lock(editor_->engine());
    live = final;
}

void ShuffleDialog::Impl::commit() {
    Zelvic& z = editor_->engine();
    // Opened before the first apply and held to the end, so that the changes of both pages fall
    // within one scope.
    Editor::ChangeScope scope(*editor_, Edit::ProgramList, Edit::PerformanceList);
    apply(*programs_, z.programs());
    apply(*performances_, z.performances());
}

// ---- The value object ------------------------------------------------------------------

ShuffleDialog::ShuffleDialog(PluginUi& editor, const Bank& bank) : editor_(&editor), bank_(bank) {}

bool ShuffleDialog::run() {
    auto dialog = MvLib::SharedRef<Impl>::adopt(new Impl(*editor_, bank_));
    const bool ok = dialog->runModal();
    // Without Ok nothing reaches the engine: the edited lists belong to bank_, and the new names
    // are still only pending in the pages.
    if (ok) dialog->commit();
    return ok;
}

void ShuffleDialog::runOn(PluginUi& editor, Bank& working) {
    ShuffleDialog(editor, working).run();
}

}  // namespace ZV::Ui
