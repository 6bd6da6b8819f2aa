// Edit groups, the undo queue, undo and redo.
#include <algorithm>
#include <stdexcept>

#include "mvplug/wave/SampleBuffer.h"
#include "zelvic/ui/core/Editor.h"

namespace ZV::Ui {

// The table is built on first use and handed out by reference, so a maker can be replaced at run
// time. beginEdit reads its entry at each call and takes no snapshot for an empty one.
std::array<SnapshotMaker, EditKindCount>& snapshotMakers() {
    static std::array<SnapshotMaker, EditKindCount> table = defaultSnapshotMakers();
    return table;
}

// ---- Change scope ------------------------------------------------------------

Editor::ChangeScope::ChangeScope(Editor& e, Edit kind) : editor(&e), count(1) {
    e.beginEdit(kind);
}

// The two kinds nest: the depth goes from 0 to 2, and only the second endEdit closes the group, so
// both changes become one undo step.
Editor::ChangeScope::ChangeScope(Editor& e, Edit first, Edit second) : editor(&e), count(0) {
    e.beginEdit(first);
    count = 1;
    e.beginEdit(second);
    count = 2;
}

Editor::ChangeScope::~ChangeScope() noexcept(false) {
    // A failing push must not leave the depth open: close every level first.
    std::exception_ptr failure;
    for (int i = 0; i < count; ++i) try {
            editor->endEdit();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    // Throwing while another exception unwinds the stack would terminate the program, so in that
    // case the failure is dropped.
    if (failure && std::uncaught_exceptions() == 0) std::rethrow_exception(failure);
}

// ---- Bundle ------------------------------------------------------------------------

Editor::RestoreMultiple::RestoreMultiple(const Actions& a) : UiAction(BundleKind), actions(a) {}

void Editor::RestoreMultiple::apply(Editor& editor) {
    for (auto& a : actions) {
        a->apply(editor);
        a->notify(editor);
    }
}

// Runs backwards, because a later action recorded its state on top of the earlier ones. Actions A,
// B are redone as A, B and undone as B, A.
void Editor::RestoreMultiple::revert(Editor& editor) {
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        (*it)->revert(editor);
        (*it)->notify(editor);
    }
}

// endEdit filters the single actions before it bundles them, so a bundle is not asked. Passing one
// to perform would end up here.
bool Editor::RestoreMultiple::isUndoable(Editor&) {
    throw std::runtime_error("should not reach");
}

const char16_t* Editor::RestoreMultiple::name() const {
    return actions.empty() ? u"" : actions.front()->name();
}

void Editor::RestoreMultiple::finish(Editor& editor) {
    for (auto& a : actions) a->finish(editor);
}

// ---- Pending list ------------------------------------------------------------------

void Editor::addPending(UiAction* action) {
    pending.emplace_back(action);
}

void Editor::notifyBeginEdit(Edit kind) {
    beginEditListeners.call(kind);
}

// Moves the unchanged actions to the back and returns where they start: [a, b, c] with b unchanged
// becomes [a, c, b]. The kept ones must stay in order for replay. isUndoable runs once per action,
// which matters because it may touch items.
Editor::Actions::iterator Editor::dropUnchanged(Actions::iterator first, Actions::iterator last,
                                                Editor& editor) {
    return std::stable_partition(first, last,
                                 [&editor](const UiActionRef& a) { return a->isUndoable(editor); });
}

void Editor::eraseActions(Actions& actions, Actions::iterator first, Actions::iterator last) {
    // Leaves early so that voices are not stopped when nothing is released.
    if (first == last) return;
    // Moving the references out first keeps the items alive until the voices have been stopped.
    Actions doomed(std::make_move_iterator(first), std::make_move_iterator(last));
    actions.erase(first, last);
    // A released action may hold the last reference to an item a voice plays.
    sampler->stopVoicesOutsideBank({&previewGroup, &previewSlot});
    // Deleted waves whose last holder was an action give their pages back together.
    const MvPlug::SampleBuffer::ReleaseBatch pages;
    // Cleared explicitly: doomed was declared before pages, so left to the end of the scope it
    // would be released after the batch had closed.
    doomed.clear();
}

// ---- Edit groups -------------------------------------------------------------------

void Editor::beginEdit(Edit kind) {
    const auto k = std::size_t(kind);
    if (k >= EditKindCount) {
        // The bitset's own message.
        (void)pendingKinds.test(k);
    }
    ++editDepth;
    // The depth is still counted so that the matching endEdit balances, but changes made while an
    // action runs are not recorded.
    if (applying) return;
    // The first snapshot of a kind already holds the state from before the whole group, so a
    // second is not needed.
    if (pendingKinds.test(k)) return;
    notifyBeginEdit(kind);
    if (SnapshotMaker make = snapshotMakers()[k]) make(*this);
    pendingKinds.set(k);
}

void Editor::endEdit() {
    if (editDepth == 0) return;  // an unmatched end is ignored
    if (--editDepth != 0) return;
    auto has = [this](Edit e) { return pendingKinds.test(std::size_t(e)); };
    // These marks read pendingKinds, so they must come before the reset below.
    if (has(Edit::SplitContents) || has(Edit::GroupContents) || has(Edit::GroupRangeParams))
        sampler->markSlotProgram(*currentSlot);
    if (has(Edit::ProgramContents) || has(Edit::PerformanceContents)) sampler->markSlotParams(*currentSlot);
    pendingKinds.reset();
    eraseActions(pending, dropUnchanged(pending.begin(), pending.end(), *this), pending.end());
    if (pending.empty()) return;
    UiActionRef step;
    if (pending.size() == 1)
        step = pending.front();
    else
        step = UiActionRef::adopt(new RestoreMultiple(pending));
    // step holds its own references, so emptying the list releases nothing that is about to be
    // pushed.
    pending.clear();
    // Listeners called during the push may begin edits of their own. The guard keeps those from
    // being recorded.
    ApplyingGuard guard(*this);
    push(step.get());
}

void Editor::perform(UiAction* action) {
    ApplyingGuard guard(*this);
    notifyBeginEdit(Edit(action->kind));
    action->apply(*this);
    if (action->isUndoable(*this)) push(action);
}

void Editor::push(UiAction* action) {
    // Inside an open group the action joins the pending list, or merges into its last entry, and
    // reaches the queue with the group.
    if (editDepth != 0) {
        if (!pending.empty() && pending.back()->merge(*this, *action)) return;
        pending.emplace_back(action);
        return;
    }
    // With a queue size of 0 the trim below removes the new action at once. This reference keeps
    // it alive for finish.
    UiActionRef keep(action);
    // A new step discards what could still be redone: with the cursor at 3 of 5, entries 3 and 4
    // go.
    eraseActions(undoQueue, undoQueue.begin() + std::ptrdiff_t(undoCursor), undoQueue.end());
    undoQueue.emplace_back(action);
    // A negative setting becomes a very large unsigned number, so -1 in effect means no limit.
    trimTo(std::size_t(std::uint32_t(sampler->settings().undoQueueSize)));
    undoCursor = undoQueue.size();
    revalidate();
    sampler->prepareInsertProcessors();
    action->finish(*this);
}

// Drops the oldest entries: 12 steps with a limit of 10 lose the first two.
void Editor::trimTo(std::size_t size) {
    if (size < undoQueue.size())
        eraseActions(undoQueue, undoQueue.begin(), undoQueue.end() - std::ptrdiff_t(size));
}

void Editor::pushWhileBusy(UiAction* action) {
    ApplyingGuard guard(*this);
    push(action);
}

void Editor::afterQueueChange() {
    sampler->programsChanged();
    sampler->prepareInsertProcessors();
}

void Editor::undo() {
    if (!canUndo()) return;
    ApplyingGuard guard(*this);
    // With the cursor at 3, entry 2 is reverted and the cursor stays at 2, where redo finds it
    // again.
    UiActionRef a = undoQueue[--undoCursor];
    a->revert(*this);
    a->notify(*this);
    afterQueueChange();
}

void Editor::redo() {
    if (!canRedo()) return;
    ApplyingGuard guard(*this);
    UiActionRef a = undoQueue[undoCursor++];
    a->apply(*this);
    a->notify(*this);
    afterQueueChange();
}

bool Editor::canUndo() const {
    return undoCursor != 0 && editDepth == 0 && !applying;
}

bool Editor::canRedo() const {
    return undoCursor != undoQueue.size() && editDepth == 0 && !applying;
}

void Editor::notifyPending() {
    ApplyingGuard guard(*this);
    // Works on a copy, so a listener that alters the pending list cannot invalidate the loop.
    const Actions copy = pending;
    for (auto& a : copy) a->notify(*this);
}

bool Editor::onlySetChangesPending() const {
    if (applying) return false;
    if (editDepth == 0) return true;
    // Depends on the numeric order of Edit, so inserting or moving a kind changes which ones pass.
    for (int k = 9; k < EditKindCount; ++k)
        if (pendingKinds.test(std::size_t(k))) return false;
    return true;
}

void Editor::clearUndoQueue() {
    clearActions(undoQueue);
    undoCursor = 0;
}

}  // namespace ZV::Ui
