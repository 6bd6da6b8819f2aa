// The snapshots that are no templates, and the makers beginEdit calls for
// each change kind.
#include "zelvic/ui/core/Snapshots.h"

namespace ZV::Ui {

MvLib::ModCounted Editor::noParent;

// ---- Matrix cells ----------------------------------------------------------------

Editor::RestoreSubItems::RestoreSubItems(Edit kind, const CellSelection& selection, MvLib::ModCounted& parent)
    : ModCountParentAction(kind, parent), matrix(selection.container), keep_(selection.container) {
    entries.reserve(selection.indices.size());
    // A selected point can lie outside a matrix that has become smaller, so each is checked before
    // its cell is read.
    for (const CellPoint& p : selection.indices)
        if (p.column < matrix->columns() && p.row < matrix->rows())
            entries.emplace_back(p, matrix->cell(p.column, p.row));
}

// Asks whether the edit changed a recorded cell that is still inside the matrix. The answer has a
// side effect: each call that finds a difference touches the parent, while an edit that changed
// nothing leaves it untouched.
bool Editor::RestoreSubItems::isUndoable(Editor&) {
    bool changed = false;
    for (const auto& [p, cell] : entries)
        if (p.column < matrix->columns() && p.row < matrix->rows() && cell != matrix->cell(p.column, p.row))
            changed = true;
    if (changed) parent->touch();
    return changed;
}

// Sends one event per recorded cell. The event points into this record's entries, so the pointer
// is good only while the record lives.
void Editor::RestoreSubItems::notify(Editor& e) {
    for (const Entry& entry : entries) {
        const Event ev{kind, 0, &entry};
        e.notify(ev);
    }
}

// Swaps recorded and live cells, so the same call serves undo and redo. With A recorded and B
// live, the first call leaves A live and B recorded, and the second puts B back.
void Editor::RestoreSubItems::exchange(Editor& e) {
    {
        // The lock covers only the cells and the count. Its block ends before the selection is
        // restored, because that tells listeners, who must not run under the engine mutex.
        MvPlug::AudioPlugin::Lock lock(*e.sampler);
        for (auto& [p, cell] : entries) {
            // A matrix made smaller since keeps only the cells inside it.
            if (p.column >= matrix->columns() || p.row >= matrix->rows()) continue;
            Cell& live = matrix->cell(p.column, p.row);
            const Cell temporary(cell);
            cell = live;
            live = temporary;
        }
        exchangeCount();
    }
    // The recorded points mean something only in their own matrix. If the editor has moved on to
    // another one, its selection stays as it is.
    if (e.cells.container != matrix) return;
    // Listeners are told twice: clear() announces an empty selection, then selectRecorded() sets
    // the points silently, which is why notify() has to follow. The last recorded point becomes
    // the current one.
    e.cells.clear();
    e.cells.selectRecorded(entries);
    e.cells.notify();
}

// ---- Sample data -------------------------------------------------------------------

void Editor::RestoreWaveData::exchange(Editor& e) {
    MvPlug::AudioPlugin::Lock lock(*e.sampler);
    // Voices playing this wave must end before its contents are moved away below. The lock, held
    // to the end of the function, keeps the audio thread out meanwhile.
    e.sampler->stopVoicesOfWave(parent);
    // The audition is no voice of the engine's.
    if (e.playVoice.wave == parent) e.stopAudition();
    // The moves carry the modification count with the rest of the wave: that
    // is the one exchange of the count.
    MvPlug::Wave temporary(std::move(*parent));
    *parent = std::move(saved);
    // The record now holds the state just replaced, ready for the opposite step. Only contents
    // have moved: the wave object keeps its address, so whatever refers to it still does.
    saved = std::move(temporary);
}

// ---- Send units ----------------------------------------------------------------------

Editor::RestoreEffect::RestoreEffect(Performance& performance, FX::Effect& unit)
    : RestoreFX(Edit::SendEffect, performance, unit), state{unit.mute, unit.bypass, unit.output} {}

// The three switches in state are compared here one by one, in addition to what valuesDiffer()
// covers.
bool Editor::RestoreEffect::isUndoable(Editor&) {
    return valuesDiffer() || state[0] != unit->mute || state[1] != unit->bypass || state[2] != unit->output;
}

// The positions in state must match the constructor and isUndoable: 0 is mute, 1 is bypass, 2 is
// output.
void Editor::RestoreEffect::exchangeState() {
    std::swap(state[0], unit->mute);
    std::swap(state[1], unit->bypass);
    std::swap(state[2], unit->output);
}

// ---- Switchers -----------------------------------------------------------------------

Editor::RestoreGroupSwitch::RestoreGroupSwitch(Group& group)
    : ModCountParentAction(Edit::GroupSwitch, group), saved(*group.switcher()), keep_(&group) {}

// A group that has lost its switcher since the recording has nothing to restore into, so the
// record does not count as undoable.
bool Editor::RestoreGroupSwitch::isUndoable(Editor&) {
    const Switcher* live = parent->switcher();
    return live && *live != saved;
}

void Editor::RestoreGroupSwitch::exchange(Editor& e) {
    MvPlug::AudioPlugin::Lock lock(*e.sampler);
    // The group's switcher of now, which may be another object than the recorded one.
    Switcher* live = parent->switcher();
    // Without a live switcher nothing is exchanged, neither the settings nor the count, and the
    // record keeps what it saved.
    if (!live) return;
    const Switcher temporary(saved);
    saved = *live;  // the settings; the reference counts stay
    *live = temporary;
    // The count too: an undo that left the group modified would keep it in the save prompt.
    exchangeCount();
}

// ---- Makers -----------------------------------------------------------------------------

template <typename Sel>
void Editor::snapshotList(Edit kind, Sel& selection) {
    MvLib::ModCounted* parent = &noParent;
    // The parent is the item that owns the edited list, one level up from it: programs belong to
    // the current slot, slots to the current performance, groups to the current program and splits
    // to the current group.
    switch (kind) {
        case Edit::PerformanceList:
            parent = static_cast<Bank*>(sampler);
            break;
        case Edit::ProgramList:
            parent = &currentOrNoParent(slots);
            break;
        case Edit::SlotList:
            parent = &currentOrNoParent(performances);
            break;
        case Edit::GroupList:
            parent = &currentOrNoParent(programs);
            break;
        case Edit::SplitList:
            parent = &currentOrNoParent(groups);
            break;
        default:
            break;
    }
    auto s = MvLib::makeRef<RestoreSet<Sel>>(kind, selection, *parent);
    addPending(s.get());
}

// Records one loop of the current wave before it changes. The loop is found by equality, not
// address, so a copy will do; among equal loops the first is taken, and one that is not in the
// list records nothing.
void Editor::recordLoop(const MvPlug::Loop& loop) {
    if (currentWave == &MvPlug::Wave::none()) return;
    MvPlug::LoopList& list = currentWave->loops;
    const auto at = std::find(list.begin(), list.end(), loop);
    if (at == list.end()) return;
    auto s = MvLib::makeRef<RestoreSubItem<LoopSelection>>(*at, unsigned(at - list.begin()), list, noParent);
    addPending(s.get());
}

namespace {

using Waves = std::vector<MvLib::SharedRef<MvPlug::Wave>>;

// The selected waves, in the order of the wave list.
Waves selectedWaves(const Editor& e) {
    // The result holds counted references, so the waves stay alive while a maker walks them.
    // Positions past the list's end and the placeholder wave are left out.
    Waves out;
    for (auto k : e.waves.indices)
        if (k < e.waves.container->size() && (*e.waves.container)[k].get() != &MvPlug::Wave::none())
            out.push_back((*e.waves.container)[k]);
    return out;
}

std::vector<MvLib::SharedRef<Group>> selectedGroups(const Editor& e) {
    std::vector<MvLib::SharedRef<Group>> out;
    for (auto k : e.groups.indices)
        if (k < e.groups.container->size()) out.push_back((*e.groups.container)[k]);
    return out;
}

// Forwarding matters here: the editor's selections and lists must reach the record's constructor
// as the originals, not as copies.
template <typename Action, typename... Args>
void add(Editor& e, Args&&... args) {
    auto s = MvLib::makeRef<Action>(std::forward<Args>(args)...);
    e.addPending(s.get());
}

// The lists of the "<none>" owners are never recorded.
template <typename Sel, typename List>
void listUnlessPlaceholder(Editor& e, Edit kind, Sel& selection, const List& placeholder) {
    // The test is by address, not by emptiness: a real list that is still empty is recorded, so
    // adding its first item can be undone.
    if (selection.container != &placeholder) e.snapshotList(kind, selection);
}

void partialOf(Editor& e, Edit kind, MvPlug::Wave& wave) {
    if (&wave != &MvPlug::Wave::none())
        add<Editor::RestorePartial<MvPlug::Wave, MvPlug::WaveInfoBase>>(e, kind, wave);
}

}  // namespace

// Builds the table indexed by change kind. The makers capture nothing and read selections from the
// editor they are given, so they record what is selected when they run, not when the table is
// built.
std::array<SnapshotMaker, EditKindCount> defaultSnapshotMakers() {
    std::array<SnapshotMaker, EditKindCount> t{};
    auto at = [&t](Edit k) -> SnapshotMaker& { return t[std::size_t(k)]; };
    at(Edit::PerformanceList) = [](Editor& e) { e.snapshotList(Edit::PerformanceList, e.performances); };
    at(Edit::ProgramList) = [](Editor& e) { e.snapshotList(Edit::ProgramList, e.programs); };
    at(Edit::SlotList) = [](Editor& e) {
        listUnlessPlaceholder(e, Edit::SlotList, e.slots, Performance::none().slots());
    };
    at(Edit::GroupList) = [](Editor& e) {
        listUnlessPlaceholder(e, Edit::GroupList, e.groups, Program::none().groups());
    };
    at(Edit::SplitList) = [](Editor& e) {
        listUnlessPlaceholder(e, Edit::SplitList, e.splits, emptySplitList());
    };
    at(Edit::WaveList) = [](Editor& e) { e.snapshotList(Edit::WaveList, e.waves); };
    // Each selected wave gets its own record with that wave as parent, so one edit across three
    // waves adds three pending records.
    at(Edit::LoopList) = [](Editor& e) {
        for (auto& w : selectedWaves(e)) add<Editor::RestoreSet<LoopSelection>>(e, w->loops, *w);
    };
    at(Edit::MatrixList) = [](Editor& e) { e.snapshotList(Edit::MatrixList, e.matrices); };
    at(Edit::PerformanceContents) = [](Editor& e) {
        e.snapshotItems(Edit::PerformanceContents, e.performances);
    };
    at(Edit::SlotContents) = [](Editor& e) { e.snapshotItems(Edit::SlotContents, e.slots); };
    at(Edit::ProgramContents) = [](Editor& e) { e.snapshotItems(Edit::ProgramContents, e.programs); };
    at(Edit::GroupContents) = [](Editor& e) { e.snapshotItems(Edit::GroupContents, e.groups); };
    // Records the current split only, with the current group as its parent. The shared empty list
    // and a missing current split record nothing.
    at(Edit::SplitContents) = [](Editor& e) {
        if (e.splits.container == &emptySplitList() || !e.splits.currentElement()) return;
        add<Editor::RestoreSubItem<SplitSelection>>(e, e.splits, Editor::currentOrNoParent(e.groups));
    };
    at(Edit::SplitWaveInfo) = [](Editor& e) {
        const Split* split = e.splits.currentElement();
        if (!split) return;
        // Only the real side: a split plays a wave or a matrix, never both.
        partialOf(e, Edit::SplitWaveInfo, split->wave());
        // A matrix is represented by the wave of its cell (0, 0). The size test comes first
        // because a matrix without columns or rows has no such cell.
        WaveMatrix& m = split->waveMatrix();
        if (m.isNotNone() && m.columns() > 0 && m.rows() > 0)
            partialOf(e, Edit::SplitWaveInfo, m.cellAt(0, 0).wave());
    };
    at(Edit::WaveInfo) = [](Editor& e) {
        for (auto& w : selectedWaves(e)) partialOf(e, Edit::WaveInfo, *w);
    };
    at(Edit::LoopContents) = [](Editor& e) {
        if (!e.loops.currentElement()) return;
        add<Editor::RestoreSubItem<LoopSelection>>(e, e.loops, Editor::noParent);
    };
    at(Edit::MatrixContents) = [](Editor& e) { e.snapshotItems(Edit::MatrixContents, e.matrices); };
    // The placeholder matrix is skipped. For a real one, a single record takes all selected cells
    // together.
    at(Edit::MatrixCells) = [](Editor& e) {
        if (!e.cells.container->isNotNone()) return;
        add<Editor::RestoreSubItems>(e, Edit::MatrixCells, e.cells, Editor::currentOrNoParent(e.matrices));
    };
    at(Edit::WaveData) = [](Editor& e) {
        for (auto& w : selectedWaves(e)) add<Editor::RestoreWaveData>(e, *w);
    };
    // Sound and range parameters are separate kinds with separate records, both made over the
    // group selection.
    at(Edit::GroupSoundParams) = [](Editor& e) {
        add<Editor::RestoreItems<GroupSelection, GroupSoundParams>>(e, Edit::GroupSoundParams, e.groups);
    };
    at(Edit::GroupRangeParams) = [](Editor& e) {
        add<Editor::RestoreItems<GroupSelection, GroupRangeParams>>(e, Edit::GroupRangeParams, e.groups);
    };
    at(Edit::GroupSwitch) = [](Editor& e) {
        // The record's constructor dereferences the switcher, so groups without one have to be
        // filtered out here.
        for (auto& g : selectedGroups(e))
            if (g->switcher()) add<Editor::RestoreGroupSwitch>(e, *g);
    };
    at(Edit::GroupInsertEffect) = [](Editor& e) {
        for (auto& g : selectedGroups(e))
            if (FX::Insert* unit = g->insert())
                add<Editor::RestoreFX<Group, FX::Insert>>(e, Edit::GroupInsertEffect, *g, *unit);
    };
    // Needs a selected effect, a real performance to act as parent and a current unit; if one of
    // them is absent, nothing is recorded.
    at(Edit::SendEffect) = [](Editor& e) {
        Performance* p = e.shownPerformance();
        if (e.sendEffects.empty() || !p || !p->isNotNone()) return;
        FX::Effect* unit = e.sendEffects.currentElement();
        if (unit) add<Editor::RestoreEffect>(e, *p, *unit);
    };
    return t;
}

}  // namespace ZV::Ui
