/*
 * Changes which wave, wave matrix or loop the splits and cells of the sound set point at, as
 * actions that can be reverted. A constructor walks the live bank and records copies that already
 * hold the new state; apply exchanges them with the live objects and revert exchanges them back,
 * so one record serves both directions. Callers stop the voices concerned under the engine lock
 * before such an exchange, and selections tell their views once the lock is free. Deleting loops
 * also remaps loop indexes and swaps whole groups that were laid out from slices. Around this
 * stand the loop and group queries, the bank walkers and the helpers that merge the records of two
 * actions.
 */
#include "zelvic/ui/core/Mappings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "mvlib/Text.h"

namespace ZV::Ui {

using Lock = MvPlug::AudioPlugin::Lock;
using MvPlug::LoopList;

// ---- Queries -------------------------------------------------------------------------

LoopList::const_iterator firstSliceLoop(const LoopList& loops) {
    // Gives loops.end() when no loop is in slice mode, so the result must be compared before it is
    // dereferenced. It points into the list passed in and lasts no longer than that list's
    // elements stay put.
    return std::find_if(loops.begin(), loops.end(), isSliceMode);
}

LoopList nonSliceLoops(const LoopList& loops) {
    LoopList out;
    std::copy_if(loops.begin(), loops.end(), std::back_inserter(out),
                 [](const MvPlug::Loop& l) { return !isSliceMode(l); });
    return out;
}

// The sizes are compared first because this form of std::equal reads as many elements from b as a
// has, and would run past the end of a shorter b.
bool sameLoops(const LoopList& a, const LoopList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Follows a loop by value from one list to the other. With before = {A, B, C} and after = {A, C},
// index 2 becomes 1 and index 1 becomes -1, as B is gone. An index of -1, or one past the end,
// also gives -1. When after holds equal loops, the first of them is taken.
std::int32_t remapLoopIndex(const LoopList& before, const LoopList& after, std::int32_t index) {
    if (index < 0 || std::size_t(index) >= before.size()) return -1;
    const auto it = std::find(after.begin(), after.end(), before[std::size_t(index)]);
    return it == after.end() ? -1 : std::int32_t(it - after.begin());
}

// Compares neighbours only, so the groups must already be sorted by low key. Both ends of a range
// count as part of it: 36-48 followed by 48-60 overlaps, 36-47 followed by 48-60 does not. The
// result is the lower group of the pair, or end() when there is none, also for an empty or
// single-element list.
GroupRefs::const_iterator firstOverlap(const GroupRefs& groups) {
    for (auto it = groups.begin(); it != groups.end() && it + 1 != groups.end(); ++it)
        if ((*it)->range.highKey >= (*(it + 1))->range.lowKey) return it;
    return groups.end();
}

std::size_t splitTotal(const GroupRefs& groups) {
    std::size_t n = 0;
    for (const auto& g : groups) n += g->splits().size();
    return n;
}

// Low key decides and high key breaks ties, so of two groups that start on the same key the
// narrower comes first. Groups equal in both keep their given order, as the sort is stable.
void sortForCombine(GroupRefs& groups) {
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        if (a->range.lowKey != b->range.lowKey) return a->range.lowKey < b->range.lowKey;
        return a->range.highKey < b->range.highKey;
    });
}

// Groups starting on the same key are ordered by velocity, low bound before high bound; the high
// key plays no part here.
void sortForLayers(GroupRefs& groups) {
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        if (a->range.lowKey != b->range.lowKey) return a->range.lowKey < b->range.lowKey;
        if (a->range.lowVelocity != b->range.lowVelocity) return a->range.lowVelocity < b->range.lowVelocity;
        return a->range.highVelocity < b->range.highVelocity;
    });
}

// Groups with the same low key keep the order they came in, so that order still matters to the
// caller.
void sortForMerge(GroupRefs& groups) {
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a->range.lowKey < b->range.lowKey; });
}

// The last name that still takes the mark has 8 characters: '+' lands at index 8 and the
// terminator at index 9. A longer name stays as it is. strnlen keeps the search inside the field
// even when no terminator is there.
void markLoopName(MvPlug::Loop& loop) {
    const std::size_t n = strnlen(loop.name, sizeof loop.name);
    if (n > 8) return;
    loop.name[n] = '+';
    loop.name[n + 1] = 0;
}

// The field is taken as a reference to an array of 10, so a buffer of another size does not
// compile. The arguments must match the format, as with printf.
void formatLoopName(char (&field)[10], const char* format, ...) {
    va_list args;
    va_start(args, format);
    MvPlug::vformatLoopName(field, format, args);
    va_end(args);
}

// ---- Walkers ---------------------------------------------------------------------------

void Editor::forEachSplit(SplitVisitor visitor) {
    // A group that is reached through more than one program has its splits visited once for each.
    // Visitors that record splits therefore keep a set of those already seen.
    for (auto& p : sampler->programs())
        for (auto& g : p->groups())
            for (Split& s : g->splits()) visitor(p.get(), g.get(), s);
}

void Editor::forEachCell(CellVisitor visitor) {
    for (auto& m : sampler->waveMatrices()) {
        auto& cells = m->cells();
        const std::size_t columns = m->columns();
        // Cells are stored row after row: with 4 columns, index 6 is column 2, row 1.
        for (std::size_t i = 0; i < cells.size(); ++i)
            visitor(m.get(), CellPoint{(unsigned char)(i % columns), (unsigned char)(i / columns)}, cells[i]);
    }
}

// ---- ModifySplits / ModifyMappings ----------------------------------------------------------

Split& Editor::ModifySplits::record(Group& group, const Split& split) {
    // The record keeps a reference to the group, its change count and a copy of the split. The
    // caller gets that copy and writes the new state into it; the live split stays untouched until
    // swap. The key must stay the same, since swap finds the live split by it.
    auto it = splits.emplace(&group, Record{MvLib::SharedRef<Group>(&group), group.modCount(), split});
    return it->second.split;
}

void Editor::ModifySplits::forgetGroup(Group* group) {
    splits.erase(group);
}

namespace {
// Undoing has to visit the records in reverse, because several of them can exchange the same
// owner's change count. Say the live count is 7 and two records hold 5 and 5: going forward leaves
// 5 live and 7, 5 in the records. Going backwards brings 7 back to the owner, while a second
// forward pass would leave it at 5.
template <typename Map, typename F>
void inOrder(Map& map, bool backwards, F f) {
    if (backwards)
        for (auto it = map.rbegin(); it != map.rend(); ++it) f(it->first, it->second);
    else
        for (auto& [key, value] : map) f(key, value);
}
}  // namespace

void Editor::ModifySplits::swap(Editor& editor, bool backwards) {
    if (splits.empty()) return;
    Lock lock(*editor.sampler);
    // After the exchange the record holds what was live, so the same call with the other direction
    // undoes it. A group that has no splits by now is passed over.
    inOrder(splits, backwards, [](Group* group, Record& r) {
        if (group->splits().empty()) return;
        std::swap(group->splitAt(r.split.key), r.split);
        // The change count travels with the contents, so it is exchanged too.
        const int count = group->modCount();
        group->setModCount(r.count);
        r.count = count;
        group->noteChange();
    });
}

void Editor::ModifySplits::notifySplits(Editor& editor) {
    for (auto& [group, r] : splits) {
        // swap left these groups alone, and without splits there is no live split to point the
        // event at.
        if (group->splits().empty()) continue;
        editor.notify(Event{std::uint8_t(Edit::SplitContents), 0, &group->splitAt(r.split.key)});
    }
}

// Works as record does for splits, but finds the live cell by column and row. The returned copy is
// the one to edit.
Cell& Editor::ModifyMappings::recordCell(WaveMatrix& matrix, CellPoint position, const Cell& cell) {
    auto it = cells.emplace(
        &matrix, CellRecord{MvLib::SharedRef<WaveMatrix>(&matrix), matrix.modCount(), position, cell});
    return it->second.cell;
}

void Editor::ModifyMappings::swapCells(Editor& editor, bool backwards) {
    if (cells.empty()) return;
    Lock lock(*editor.sampler);
    inOrder(cells, backwards, [](WaveMatrix* matrix, CellRecord& r) {
        // The matrix may have fewer columns or rows than when the cell was recorded; a position
        // outside it is skipped.
        if (r.position.column >= matrix->columns() || r.position.row >= matrix->rows()) return;
        std::swap(matrix->cell(r.position.column, r.position.row), r.cell);
        const int count = matrix->modCount();
        matrix->setModCount(r.count);
        r.count = count;
    });
}

void Editor::ModifyMappings::notifyCells(Editor& editor) {
    // The subject is the record, with its matrix and position, and not the live cell as it is for
    // splits. A listener has to read it as a CellRecord.
    for (auto& entry : cells) editor.notify(Event{std::uint8_t(Edit::MatrixCells), 0, &entry.second});
}

// ---- ModifyLoops ---------------------------------------------------------------------------

Editor::ModifyLoops::ModifyLoops(Editor&, MvPlug::Wave& w, LoopList&& l)
    : ModifyMappings(Edit::LoopList), wave(&w), loops(std::move(l)) {
    // Makes the caller's list empty for certain, as a move by itself need not promise that. A
    // derived constructor that passed its own list on must read the loops member afterwards.
    l.clear();
}

Editor::ModifyLoops::ModifyLoops(Editor&, MvPlug::Wave& w, const LoopList& l)
    : ModifyMappings(Edit::LoopList), wave(&w), loops(l) {}

// Works out where each user's two loop indexes end up and records those that change. With loops
// {A, B, C} becoming {A, C}, a split with sustain 2 and release -1 gets a record with 1 and -1.
// With everyUser set, a split or cell whose indexes stay the same is recorded too, as long as one
// of them is not -1. It must run while the live indexes still refer to the before list.
void Editor::ModifyLoops::recordLoopUsers(Editor& editor, MvPlug::Wave& w, const LoopList& before,
                                          const LoopList& after, bool everyUser) {
    std::unordered_set<const Split*> seen;
    editor.forEachSplit([&](Program*, Group* g, Split& s) {
        if (&s.wave() != &w || !seen.insert(&s).second) return;
        const std::int32_t sustain = remapLoopIndex(before, after, s.sustainLoop);
        const std::int32_t release = remapLoopIndex(before, after, s.releaseLoop);
        if (sustain == s.sustainLoop && release == s.releaseLoop &&
            !(everyUser && (sustain != -1 || release != -1)))
            return;
        Split& copy = record(*g, s);
        copy.sustainLoop = sustain;
        copy.releaseLoop = release;
    });
    // No set of seen cells is kept here, as the walk goes through the bank's matrices directly and
    // not through programs.
    editor.forEachCell([&](WaveMatrix* m, CellPoint p, Cell& c) {
        if (&c.wave() != &w) return;
        const std::int32_t sustain = remapLoopIndex(before, after, c.sustainLoop);
        const std::int32_t release = remapLoopIndex(before, after, c.releaseLoop);
        if (sustain == c.sustainLoop && release == c.releaseLoop &&
            !(everyUser && (sustain != -1 || release != -1)))
            return;
        Cell& copy = recordCell(*m, p, c);
        copy.sustainLoop = sustain;
        copy.releaseLoop = release;
    });
}

namespace {
// Expects the records to be exchanged already: live then holds the new index and recorded the old
// one. The new index is worked out again from the old one and the lists as they are now. Without
// every, an index that the exchange did not change is left alone, and so is one whose old value
// was -1.
template <typename T>
void remapPair(T& live, const T& recorded, const LoopList& before, const LoopList& after, bool every) {
    if ((every || live.sustainLoop != recorded.sustainLoop) && recorded.sustainLoop != -1)
        live.sustainLoop = remapLoopIndex(before, after, recorded.sustainLoop);
    if ((every || live.releaseLoop != recorded.releaseLoop) && recorded.releaseLoop != -1)
        live.releaseLoop = remapLoopIndex(before, after, recorded.releaseLoop);
}
}  // namespace

// The before list must be the one that the indexes now in the records refer to. Records whose
// split or cell is out of reach are skipped, as in the exchanges.
void Editor::ModifyLoops::remapLoopIndices(const LoopList& before, const LoopList& after, bool every) {
    for (auto& [group, r] : splits)
        if (!group->splits().empty()) remapPair(group->splitAt(r.split.key), r.split, before, after, every);
    for (auto& [matrix, r] : cells)
        if (r.position.column < matrix->columns() && r.position.row < matrix->rows())
            remapPair(matrix->cell(r.position.column, r.position.row), r.cell, before, after, every);
}

// A record whose group is empty or whose position lies outside its matrix counts as no difference,
// because the exchange would not touch it either.
bool Editor::ModifyLoops::anyRecordDiffers() const {
    for (const auto& [group, r] : splits)
        if (!group->splits().empty() && group->splitAt(r.split.key) != r.split) return true;
    for (const auto& [matrix, r] : cells)
        if (r.position.column < matrix->columns() && r.position.row < matrix->rows() &&
            matrix->cell(r.position.column, r.position.row) != r.cell)
            return true;
    return false;
}

// ---- RedoLayout -----------------------------------------------------------------------------

Editor::RedoLayout::RedoLayout(Editor& editor, MvPlug::Wave& w)
    : UiAction(Edit::GroupList), records(collect(editor, w)), wave(&w) {}

Editor::RedoLayout::Records Editor::RedoLayout::collect(Editor& editor, MvPlug::Wave& w) {
    Records out;
    for (auto& p : editor.sampler->programs())
        for (auto& g : p->groups()) {
            if (!g->matchesSlices(w)) continue;
            // Laying out onto an empty copy leaves no split of the old slices behind.
            Record r{g, *g};
            // The rest of the group, such as its key range, stays in the copy; relayout reads the
            // low key from it after the exchange.
            r.copy.clearSplits();
            r.copy.addSplit(Split());
            out.push_back(std::move(r));
        }
    return out;
}

// Exchanges contents, not objects: the live group keeps its address, so pointers and references to
// it stay valid. A second call restores the first state.
void Editor::RedoLayout::exchange(Record& r) {
    Group aside(*r.group);
    *r.group = r.copy;
    r.copy = aside;
}

// DeleteLoops calls this while it holds the engine lock, so the code relies on a lock that one
// thread can take more than once. The wave must already have its new loops, as the layout is made
// from them.
void Editor::RedoLayout::relayout(Editor& editor, Records& records, MvPlug::Wave& w) {
    if (records.empty()) return;
    Lock lock(*editor.sampler);
    for (auto& r : records) {
        // Voices of the group are stopped before its splits are replaced under them.
        editor.sampler->stopVoicesOfGroup(r.group.get());
        exchange(r);
        // The top is given as 127 and not as the old high key, since the new number of slices may
        // need more keys; layoutSlicesInGroup may lower it afterwards.
        editor.layoutSlicesInGroup(r.group.get(), &w, r.group->range.lowKey, 127);
    }
}

void Editor::RedoLayout::selectLaidOut(Editor& editor, Records& records) {
    for (auto& r : records) editor.selectLaidOutGroup(r.group.get());
}

void Editor::RedoLayout::restore(Records& records) {
    for (auto& r : records) exchange(r);
}

void Editor::RedoLayout::notifyGroups(Editor& editor, Records& records) {
    if (records.empty()) return;
    GroupRefs list;
    for (auto& r : records) {
        editor.notify(Event{std::uint8_t(Edit::SplitList), 0, &r.group->splits()});
        list.push_back(r.group);
    }
    // One event covers the groups together. Its subject is a local list, so the pointer is good
    // only until this function returns.
    editor.notify(Event{std::uint8_t(Edit::GroupContents), 0, &list});
}

void Editor::RedoLayout::apply(Editor& editor) {
    relayout(editor, records, *wave);
    if (selectInApply) selectLaidOut(editor, records);
}

void Editor::RedoLayout::revert(Editor& editor) {
    Lock lock(*editor.sampler);
    // Voices of the recorded groups are stopped before the first group is put back, all under one
    // lock.
    for (auto& r : records) editor.sampler->stopVoicesOfGroup(r.group.get());
    restore(records);
}

// ---- Slice layout of a group ----------------------------------------------------------------

void Editor::layoutSlicesInGroup(Group* group, MvPlug::Wave* w, int low, int high) {
    // The number of keys each slice's split takes up, used again below to find where the last one
    // ends.
    const int step = sampler->settings().fixedKeyRange;
    // Clamping comes before the narrowing, as a value like 130 would otherwise wrap to a negative
    // key.
    group->addSlices(*w, std::int8_t(std::clamp(low, -128, 127)), std::int8_t(std::clamp(high, -128, 127)),
                     step);
    // Past key 127 the range ends at the last split's key.
    if (!group->splits().empty()) {
        const Split& last = group->splits().back();
        // With a step of 12 and the last split at key 120, its span would end at 131, so the high
        // key becomes 120. At key 116 the span ends exactly at 127 and the range is left alone.
        if (last.key + step - 1 > 127) group->setHighKey(last.key);
    }
}

// The old split position means nothing after a new layout, so the group on show goes to its first
// split, or to -1 when the layout made none. Other groups leave the selection alone.
void Editor::selectLaidOutGroup(Group* group) {
    if (!groups.empty() && groups.currentElement() == group)
        splits.select(group->splits().empty() ? -1 : 0, true);
}

// ---- DeleteLoops ----------------------------------------------------------------------------

Editor::DeleteLoops::DeleteLoops(Editor& editor, MvPlug::Wave& w, LoopList l)
    : ModifyLoops(editor, w, std::move(l)) {
    layouts = RedoLayout::collect(editor, w);
    recordLoopUsers(editor, w, w.loops, loops);
    // These groups are exchanged as a whole by their layouts, so a record for one of their splits
    // would change it a second time.
    for (auto& r : layouts) forgetGroup(r.group.get());
}

void Editor::DeleteLoops::selectChange(Editor& editor) {
    editor.waves.selectItem(wave.get(), true);
    const auto& now = wave->loops;
    // The first position where the two lists differ is where the change happened. Deleting B from
    // {A, B, C} selects C at 1, and undoing it selects B at 1. Deleting the last loop leaves no
    // differing position in the shorter list, so the selection is cleared.
    const auto at = std::mismatch(now.begin(), now.end(), loops.begin(), loops.end()).first;
    if (at == now.end())
        editor.loops.clear();
    else
        editor.loops.select(int(at - now.begin()), true);
}

// The order matters: the records are exchanged first, then the loops. From there on the member
// loops is the old list, which remapLoopIndices needs as its before. The layouts come last, as
// they read the wave's new loops.
void Editor::DeleteLoops::applyLocked(Editor& editor) {
    Lock lock(*editor.sampler);
    editor.sampler->stopVoicesOfWave(wave.get());
    swapAll(editor);
    wave->loops.swap(loops);
    remapLoopIndices(loops, wave->loops);
    RedoLayout::relayout(editor, layouts, *wave);
}

// Takes the steps of applyLocked in reverse. No remapping is needed, because the records still
// hold the old indexes unchanged.
void Editor::DeleteLoops::revertLocked(Editor& editor) {
    Lock lock(*editor.sampler);
    editor.sampler->stopVoicesOfWave(wave.get());
    RedoLayout::restore(layouts);
    wave->loops.swap(loops);
    unswapAll(editor);
}

// Selections are changed only after applyLocked has returned and freed the lock, since they call
// into the views.
void Editor::DeleteLoops::apply(Editor& editor) {
    applyLocked(editor);
    RedoLayout::selectLaidOut(editor, layouts);
    selectChange(editor);
}

void Editor::DeleteLoops::revert(Editor& editor) {
    revertLocked(editor);
    selectChange(editor);
}

void Editor::DeleteLoops::notify(Editor& editor) {
    editor.notify(Event{std::uint8_t(Edit::LoopList), 0, &wave->loops});
    notifySplits(editor);
    notifyCells(editor);
    RedoLayout::notifyGroups(editor, layouts);
}

// ---- DeleteWaves ----------------------------------------------------------------------------

namespace {
// Removes exactly the recorded items, by identity, highest position first;
// under the engine mutex, as the audio thread reads the list.
template <typename T>
void eraseRecorded(std::vector<MvLib::SharedRef<T>>& list, const std::vector<RemovedItem<T>>& removed) {
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        auto at = std::find_if(list.begin(), list.end(),
                               [&](const auto& ref) { return ref.get() == it->item.get(); });
        if (at != list.end()) list.erase(at);
    }
}
// Then, with the mutex free (the selection tells its views), selects what
// now stands at the first position.
template <typename T, typename Sel>
void selectAfterRecorded(const std::vector<MvLib::SharedRef<T>>& list,
                         const std::vector<RemovedItem<T>>& removed, Sel& selection) {
    // Needs at least one removed item, with the lowest position first. If 3 and 4 went from a list
    // of 5, position 3 is past the end and the new last item, 2, is selected. If only 1 went, the
    // item that moved up to 1 is selected.
    const std::size_t first = removed.front().index;
    if (first < list.size())
        selection.select(int(first), true);
    else if (!list.empty())
        selection.select(int(list.size() - 1), true);
    else
        selection.clear();
}
}  // namespace

Editor::DeleteWaves::DeleteWaves(Editor& editor, MvPlug::Wave* replacement, bool remove)
    : ModifyMappings(Edit::WaveList), removeFromBank(remove) {
    // Positions past the end of the bank are ignored. The references taken here keep the waves
    // alive after they leave the bank, so that revert can put them back.
    for (unsigned i : editor.waves.indices)
        if (i < editor.waves.container->size()) removed.push_back({i, (*editor.waves.container)[i]});
    if (removed.empty()) return;
    MvPlug::Wave& target = replacement ? *replacement : MvPlug::Wave::none();
    std::unordered_set<const MvPlug::Wave*> doomed;
    for (auto& r : removed) doomed.insert(r.item.get());
    std::unordered_set<const Split*> seen;
    editor.forEachSplit([&](Program*, Group* g, Split& s) {
        if (s.kind() == Split::KindWave && doomed.count(&s.wave()) && seen.insert(&s).second)
            record(*g, s).setWave(target);
    });
    editor.forEachCell([&](WaveMatrix* m, CellPoint p, Cell& c) {
        if (doomed.count(&c.wave())) recordCell(*m, p, c).setWave(target);
    });
}

void Editor::DeleteWaves::apply(Editor& editor) {
    // With removeFromBank off only the mappings move, and the bank and its selection stay as they
    // are.
    const bool erase = removeFromBank && !removed.empty();
    {
        // The inner block frees the lock before the selection is changed below.
        Lock lock(*editor.sampler);
        for (auto& r : removed) editor.sampler->stopVoicesOfWave(r.item.get());
        swapAll(editor);
        if (erase) eraseRecorded(editor.sampler->waves(), removed);
    }
    if (erase) selectAfterRecorded(editor.sampler->waves(), removed, editor.waves);
}

void Editor::DeleteWaves::revert(Editor& editor) {
    bool restored = false;
    {
        Lock lock(*editor.sampler);
        // The waves go back into the bank before the mappings point to them again, the reverse of
        // apply. The views hear of it below, once the lock is free.
        if (removeFromBank) restored = editor.waves.restoreRemoved(removed);
        unswapAll(editor);
    }
    if (restored) editor.waves.notify();
}

void Editor::DeleteWaves::notify(Editor& editor) {
    editor.notify(Event{std::uint8_t(Edit::WaveList), 0, nullptr});
    notifySplits(editor);
    notifyCells(editor);
}

// ---- DeleteMatrixes -------------------------------------------------------------------------

Editor::DeleteMatrixes::DeleteMatrixes(Editor& editor) : ModifyMappings(Edit::MatrixList) {
    for (unsigned i : editor.matrices.indices)
        if (i < editor.matrices.container->size()) removed.push_back({i, (*editor.matrices.container)[i]});
    if (removed.empty()) return;
    std::unordered_set<const WaveMatrix*> doomed;
    for (auto& r : removed) doomed.insert(r.item.get());
    std::unordered_set<const Split*> seen;
    editor.forEachSplit([&](Program*, Group* g, Split& s) {
        // The kind is tested first, so the matrix is asked only of splits that play one. The
        // placeholder matrix never counts as deleted.
        if (s.kind() == Split::KindMatrix && s.waveMatrix().isNotNone() && doomed.count(&s.waveMatrix()) &&
            seen.insert(&s).second)
            record(*g, s).setWave(MvPlug::Wave::none());
    });
}

void Editor::DeleteMatrixes::apply(Editor& editor) {
    {
        Lock lock(*editor.sampler);
        // Stopping comes before the exchange, while the splits still point at the matrices about
        // to go.
        for (auto& r : removed) editor.sampler->stopVoicesOfMatrix(r.item.get());
        swapAll(editor);
        if (!removed.empty()) eraseRecorded(editor.sampler->waveMatrices(), removed);
    }
    if (!removed.empty()) selectAfterRecorded(editor.sampler->waveMatrices(), removed, editor.matrices);
}

void Editor::DeleteMatrixes::revert(Editor& editor) {
    bool restored;
    {
        Lock lock(*editor.sampler);
        // As with waves, the matrices return to the bank before the splits refer to them again.
        restored = editor.matrices.restoreRemoved(removed);
        unswapAll(editor);
    }
    if (restored) editor.matrices.notify();
}

void Editor::DeleteMatrixes::notify(Editor& editor) {
    editor.notify(Event{std::uint8_t(Edit::MatrixList), 0, nullptr});
    notifySplits(editor);
    notifyCells(editor);
}

// ---- AddPerformance -------------------------------------------------------------------------

Editor::AddPerformance::AddPerformance(Performance& p) : UiAction(Edit::PerformanceList), performance(&p) {}

void Editor::AddPerformance::apply(Editor& editor) {
    // Noted at each apply and not in the constructor, so a redo remembers what was selected just
    // before it.
    previousSelection = editor.performances.current;
    {
        // The audio thread reads the list on program changes.
        Lock lock(*editor.sampler);
        editor.sampler->addPerformance(performance.get());
    }
    editor.sampler->preparePerformances();
    // The performance has to be in the list by now, as it is selected by looking for the item.
    editor.performances.selectItem(performance.get(), true);
}

void Editor::AddPerformance::revert(Editor& editor) {
    {
        Lock lock(*editor.sampler);
        editor.sampler->removePerformance(performance.get());
    }
    // The remembered value is a position, so it is checked against the list as it is after the
    // removal; -1 or a position past the end clears the selection.
    if (previousSelection >= 0 && std::size_t(previousSelection) < editor.performances.size())
        editor.performances.select(previousSelection, true);
    else
        editor.performances.clear();
    editor.sampler->preparePerformances();
}

void Editor::AddPerformance::notify(Editor& editor) {
    editor.notify(Event{std::uint8_t(Edit::PerformanceList), 0, &editor.sampler->performances()});
}

// ---- Loop assignment ------------------------------------------------------------------------

void Editor::assignLoop() {
    class AssignLoop : public ModifyMappings {
      public:
        AssignLoop(Editor& editor, MvPlug::Wave& w, std::int32_t l)
            : ModifyMappings(Edit::LoopList), wave(&w), loop(l) {
            std::unordered_set<const Split*> seen;
            editor.forEachSplit([&](Program*, Group* g, Split& s) {
                // Skipped only when both indexes already match. With loop 2 selected, a split with
                // sustain 2 and release -1 is still recorded. A wave whose users all match leaves
                // the action without records.
                if (&s.wave() != wave.get() || (s.sustainLoop == loop && s.releaseLoop == loop)) return;
                if (!seen.insert(&s).second) return;
                Split& copy = record(*g, s);
                copy.sustainLoop = copy.releaseLoop = loop;
            });
            editor.forEachCell([this](WaveMatrix* m, CellPoint p, Cell& c) {
                if (&c.wave() != wave.get() || (c.sustainLoop == loop && c.releaseLoop == loop)) return;
                Cell& copy = recordCell(*m, p, c);
                copy.sustainLoop = copy.releaseLoop = loop;
            });
        }
        void apply(Editor& editor) override { exchange(editor, false); }
        void revert(Editor& editor) override { exchange(editor, true); }
        const char16_t* name() const override { return u"Assign loop"; }

      private:
        void exchange(Editor& editor, bool undoing) {
            Lock lock(*editor.sampler);
            editor.sampler->stopVoicesOfWave(wave.get());
            if (undoing)
                unswapAll(editor);
            else
                swapAll(editor);
        }
        MvLib::SharedRef<MvPlug::Wave> wave;
        std::int32_t loop;
    };
    // Read once and kept in the action, so later changes of the selection do not affect undo or
    // redo. With no loop selected it is -1, which takes the loops away from the wave's users.
    const std::int32_t index = loops.current;
    auto action = MvLib::SharedRef<AssignLoop>::adopt(new AssignLoop(*this, *currentWave, index));
    perform(action.get());
}

// ---- Slicing helpers ------------------------------------------------------------------------

namespace Detail {

void selectSliceResult(Editor& editor, MvPlug::Wave& wave, std::ptrdiff_t index) {
    auto& sel = editor.loops;
    sel.indices.clear();
    sel.current = -1;
    // The selection may be showing another wave's loops, where the index would mean a different
    // loop. An index of -1 or past the end leaves the selection empty.
    if (sel.container == &wave.loops && index >= 0 && std::size_t(index) < sel.size())
        sel.setIndex(int(index), false);
    // Runs even when nothing was selected, so listeners also learn that the selection was emptied.
    sel.notify();
}

// Merges a later action's records into an earlier one. A split is known by its group and key, a
// cell by its matrix and position, and a record already in into wins. If into has key 60 and later
// has 60 and 62, only 62 is added. Groups in layouts are skipped, as they are exchanged whole.
void takeOverRecords(Editor::ModifyMappings& into, Editor::ModifyMappings& later,
                     const Editor::RedoLayout::Records& layouts) {
    for (auto& [group, r] : later.splits) {
        if (std::any_of(layouts.begin(), layouts.end(),
                        [g = group](const auto& l) { return l.group.get() == g; }))
            continue;
        const auto range = into.splits.equal_range(group);
        const bool known = std::any_of(range.first, range.second, [key = r.split.key](const auto& e) {
            return e.second.split.key == key;
        });
        if (!known) into.splits.emplace(group, r);
    }
    for (auto& [matrix, r] : later.cells) {
        const auto range = into.cells.equal_range(matrix);
        const bool known = std::any_of(range.first, range.second,
                                       [at = r.position](const auto& e) { return e.second.position == at; });
        if (!known) into.cells.emplace(matrix, r);
    }
}

// For a group in both lists the record of into stays, with its own copy of the group; only groups
// new to it are added.
void takeOverLayouts(Editor::RedoLayout::Records& into, Editor::RedoLayout::Records& later) {
    for (auto& r : later) {
        const bool known = std::any_of(into.begin(), into.end(),
                                       [&](const auto& e) { return e.group.get() == r.group.get(); });
        if (!known) into.push_back(r);
    }
}

}  // namespace Detail

}  // namespace ZV::Ui
