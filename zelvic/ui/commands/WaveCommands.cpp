// The wave menu's unload and replace, and the loop list commands of the
// sample editor. Loop indices of splits and cells follow every list change
// through the loop actions; direct list edits run inside a loop-list scope
// whose snapshot is their undo record.
#include <algorithm>

#include "zelvic/ui/core/Mappings.h"

namespace ZV::Ui {

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

template <typename T, typename... A>
MvLib::SharedRef<T> action(A&&... a) {
    return MvLib::SharedRef<T>::adopt(new T(std::forward<A>(a)...));
}

// The position of loop in list, or -1 when it is not one of its records.
std::ptrdiff_t positionIn(const MvPlug::LoopList& list, const MvPlug::Loop& loop) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (&list[i] == &loop) return std::ptrdiff_t(i);
    return -1;
}

}  // namespace

void Editor::unloadWaves() {
    if (!onlySetChangesPending()) return;
    auto a = action<DeleteWaves>(*this, nullptr, true);
    perform(a.get());
}

void Editor::replaceWave(MvPlug::Wave* old, MvPlug::Wave* replacement, bool unloadOld) {
    if (!onlySetChangesPending()) return;
    if (!isRealWave(old) || !isRealWave(replacement) || old == replacement) return;
    const MvLib::SharedRef<MvPlug::Wave> keepOld(old), keepReplacement(replacement);
    ChangeScope scope(*this, Edit::Unspecified);
    if (!old->loops.empty() && replacement->loops.empty()) {
        auto& setting = sampler->settings().copyLoopsWhenReplacingWave;
        bool copy = setting == Settings::Yes;
        if (setting == Settings::Ask) {
            bool remember = false;
            const std::u16string text =
                u"Wave " + old->name + u" has loops. Copy to replacement wave " + replacement->name + u"?";
            copy = messageBox(u"Copy loops?", text, {u"&Yes"}, 0, &remember) == 0;
            if (remember) setting = copy ? Settings::Yes : Settings::No;
        }
        if (copy) {
            waves.selectItem(replacement, true);
            ChangeScope loopScope(*this, Edit::LoopList);
            Lock lock(*sampler);
            replacement->loops = old->loops;
        }
    }
    waves.selectItem(old, true);
    auto a = action<DeleteWaves>(*this, replacement, unloadOld);
    perform(a.get());
}

void Editor::replaceMappings() {
    if (!isRealWave(currentWave)) return;
    const MvLib::SharedRef<MvPlug::Wave> target(currentWave);
    const auto chosen = waves.selected();
    ChangeScope scope(*this, Edit::Unspecified);
    for (auto& w : chosen)
        if (w.get() != target.get()) replaceWave(w.get(), target.get(), false);
}

void Editor::copyLoops(bool replace) {
    if (replace && !onlySetChangesPending()) return;
    if (!isRealWave(currentWave)) return;
    const MvLib::SharedRef<MvPlug::Wave> source(currentWave);
    auto targets = waves.selected();
    std::erase_if(targets, [&](const auto& w) { return w.get() == source.get(); });
    if (targets.empty()) return;
    ChangeScope scope(*this, Edit::Unspecified);
    for (auto& t : targets) {
        MvPlug::LoopList list = replace ? MvPlug::LoopList{} : t->loops;
        for (const auto& l : source->loops) list.push_back(t->clampLoop(l));
        auto a = action<DeleteLoops>(*this, *t, std::move(list));
        perform(a.get());
    }
}

void Editor::addLoop(unsigned position) {
    if (!onlySetChangesPending()) return;
    MvPlug::Wave* w = currentWave;
    if (!isRealWave(w)) return;
    MvPlug::Loop l(w->start, w->end, MvPlug::Loop::Forward);
    std::size_t at = w->loops.size();
    if (position != unsigned(-1)) {
        l.start = position;
        for (std::size_t i = 0; i < w->loops.size(); ++i) {
            const auto& x = w->loops[i];
            if (x.start <= position || x.start >= l.end) continue;
            at = i;
            l.mode = x.mode;
            l.end = x.end;
            if (isSliceMode(x)) {
                l.end = x.start;
                break;
            }
        }
        // A position past the play range must not give a loop that ends before it starts.
        l = w->clampLoop(l);
    }
    formatLoopName(l.name, "%s %u", isSliceMode(l) ? "Slc" : "loop", unsigned(w->loops.size() + 1));

    ChangeScope scope(*this, Edit::LoopList);
    insertLoop(*w, at, l);
}

void Editor::insertLoop(MvPlug::Wave& w, std::size_t at, const MvPlug::Loop& loop) {
    auto layout = action<RedoLayout>(*this, w);
    const bool laidOut = layout->isUndoable(*this);
    {
        // The layout groups follow in the same hold, so that no note starts
        // on one of them between the new loop and its layout.
        Lock lock(*sampler);
        sampler->stopVoicesOfWave(&w);
        w.loops.insert(w.loops.begin() + std::ptrdiff_t(at), loop);
        layout->selectInApply = false;
        if (laidOut) perform(layout.get());
        layout->selectInApply = true;
    }
    // The views hear of it with the mutex free.
    loops.select(int(at), true);
    if (laidOut) RedoLayout::selectLaidOut(*this, layout->records);
}

void Editor::deleteLoops() {
    if (!onlySetChangesPending()) return;
    if (!isRealWave(currentWave) || !loops.currentElement()) return;
    MvPlug::LoopList list = currentWave->loops;
    list.erase(list.begin() + loops.current);
    auto a = action<DeleteLoops>(*this, *currentWave, std::move(list));
    perform(a.get());
}

void Editor::duplicateLoop() {
    if (!onlySetChangesPending()) return;
    MvPlug::Wave* w = currentWave;
    if (!isRealWave(w) || !loops.currentElement()) return;
    const std::size_t at = std::size_t(loops.current);
    MvPlug::Loop copy(w->loops[at]);
    markLoopName(copy);

    ChangeScope scope(*this, Edit::LoopList);
    insertLoop(*w, at + 1, copy);
}

void Editor::mergeLoops(MvPlug::Loop& keep, MvPlug::Loop& other) {
    if (!onlySetChangesPending()) return;
    MvPlug::Wave* w = currentWave;
    if (!isRealWave(w)) return;
    const auto keepAt = positionIn(w->loops, keep), otherAt = positionIn(w->loops, other);
    if (keepAt < 0 || otherAt < 0 || keepAt == otherAt) return;

    ChangeScope scope(*this, Edit::LoopList);
    {
        Lock lock(*sampler);
        sampler->stopVoicesOfWave(w);
        keep.start = std::min(keep.start, other.start);
        keep.end = std::max(keep.end, other.end);
    }
    loops.select(int(otherAt), true);
    deleteLoops();
    // The deletion moved the records after other up by one: keep is found by
    // its index, not by its old address.
    loops.select(int(keepAt > otherAt ? keepAt - 1 : keepAt), true);
}

void Editor::dropLoop(MvPlug::Wave* targetWave, MvPlug::Loop& targetLoop, bool swap) {
    MvPlug::Wave* w = currentWave;
    MvPlug::Loop* dragged = loops.currentElement();
    if (!isRealWave(w) || !isRealWave(targetWave) || !dragged) return;
    if (targetWave == w && &targetLoop == dragged) return;
    if (positionIn(targetWave->loops, targetLoop) < 0) return;
    const MvPlug::Loop draggedBefore(*dragged), targetBefore(targetLoop);

    waves.selectItem(w, true);
    waves.selectItem(targetWave, false);
    ChangeScope scope(*this, Edit::LoopList);
    Lock lock(*sampler);
    targetLoop = targetWave->clampLoop(draggedBefore);
    if (swap) *dragged = w->clampLoop(targetBefore);
}

void Editor::redoLayout() {
    if (!onlySetChangesPending()) return;
    if (waves.indices.empty() || !isRealWave(currentWave)) return;
    auto a = action<RedoLayout>(*this, *currentWave);
    perform(a.get());
}

}  // namespace ZV::Ui
