/*
 * Each snapshot copies its state when it is built, before the edit changes anything. When the edit
 * group closes, isUndoable compares that copy with the live state, and a snapshot that finds no
 * difference is dropped. From then on apply and revert run the same exchange, which swaps stored
 * and live state while holding the sampler's lock and, where an owner is recorded, swaps its
 * modification count too. Item, list and element snapshots then refresh the editor's matching
 * selection after the lock is released, because its listeners can be slow.
 */
#pragma once
// The undo snapshots that beginEdit takes: value copies of whole items or of
// a group's parameter blocks, copies of lists and of single list elements,
// matrix cells, wave info and sample data, effect-unit values and switcher
// settings. Every snapshot keeps the state that is not live, so one exchange
// serves undo and redo alike.
#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "mvplug/wave/Wave.h"
#include "zelvic/ui/core/Editor.h"

namespace ZV::Ui {

namespace Detail {

// A wave is none when it is the very object Wave::none() returns, so an equal copy does not count.
// Other types are asked through isNotNone() if they have it, and a type without it is never none.
template <typename T>
bool isNoneItem(const T& item) {
    if constexpr (std::is_same_v<T, MvPlug::Wave>)
        return &item == &MvPlug::Wave::none();
    else if constexpr (requires { item.isNotNone(); })
        return !item.isNotNone();
    else
        return false;
}

// Voices compare a group's change counter, which must move with every
// exchange, also with one that gives back an earlier modification count.
inline void noteExchanged(MvLib::ModCounted& item) {
    // Some callers know the parent only as a ModCounted, so whether it is a group has to be found
    // at run time. For other parents nothing happens.
    if (auto* g = dynamic_cast<Group*>(&item)) g->noteChange();
}

// Maps a selection type to the editor's member of that type. A type without its own branch falls
// through to e.cells, so a new selection type needs a branch here.
template <typename Sel>
Sel& editorSelection(Editor& e) {
    if constexpr (std::is_same_v<Sel, PerformanceSelection>)
        return e.performances;
    else if constexpr (std::is_same_v<Sel, SlotSelection>)
        return e.slots;
    else if constexpr (std::is_same_v<Sel, ProgramSelection>)
        return e.programs;
    else if constexpr (std::is_same_v<Sel, GroupSelection>)
        return e.groups;
    else if constexpr (std::is_same_v<Sel, SplitSelection>)
        return e.splits;
    else if constexpr (std::is_same_v<Sel, WaveSelection>)
        return e.waves;
    else if constexpr (std::is_same_v<Sel, LoopSelection>)
        return e.loops;
    else if constexpr (std::is_same_v<Sel, MatrixSelection>)
        return e.matrices;
    else
        return e.cells;
}

// Everything other than SplitSelection is filed as a loop edit, so using RestoreSubItem with a
// further selection type means extending this choice first.
template <typename Sel>
constexpr Edit subItemKind() {
    return std::is_same_v<Sel, SplitSelection> ? Edit::SplitContents : Edit::LoopContents;
}

}  // namespace Detail

// The recorded modification count of one parent.
template <typename T>
struct ModCountCopy {
    // The offset shifts the recorded count, not the parent's. With the parent at 7 and an offset
    // of -1, 6 is stored, and the first exchange gives the parent 6.
    ModCountCopy(T& p, int offset) : parent(&p) { count.setModCount(p.modCount() + offset); }
    // A plain pointer that does not keep the parent alive. RestorePartial and RestoreFX hold a
    // keep_ reference beside it for that purpose.
    T* parent;
    MvLib::ModCounted count;
};

// Exchanges the parent's count with the recorded one; the base of the
// snapshots that carry their owner's count.
template <typename T>
class ModCountParentAction : public UiAction, public ModCountCopy<T> {
  public:
    ModCountParentAction(Edit kind, T& parent, int offset = 0)
        : UiAction(kind), ModCountCopy<T>(parent, offset) {}
    // Swaps the count alone and takes no lock. Subclasses with state of their own override both
    // directions and call exchangeCount inside their locked section.
    void apply(Editor&) override { exchangeCount(); }
    void revert(Editor&) override { exchangeCount(); }
    const char16_t* name() const override = 0;

  protected:
    // With the parent at 9 and 5 recorded, undo leaves the parent at 5 and keeps 9, and redo puts
    // 9 back. The same call therefore serves both directions.
    void exchangeCount() {
        this->parent->swapModCount(this->count);
        Detail::noteExchanged(*this->parent);
    }
};

// ---- Item snapshots ----------------------------------------------------------

template <typename Sel, typename Block>
class Editor::RestoreItems : public UiAction {
  public:
    using Item = std::remove_pointer_t<typename Sel::Item>;
    // True when the block is the item type itself, so the item is replaced entirely. Otherwise
    // only the Block base of the item is copied and compared, and its other members stay as they
    // are.
    static constexpr bool whole = std::is_same_v<Item, Block>;

    template <typename I, typename P, bool W = std::is_same_v<I, P>>
    struct _Copy : I {
        explicit _Copy(const I& item) : I(item) {}
    };
    template <typename I, typename P>
    struct _Copy<I, P, false> : P, MvLib::ModCounted {
        // The group's count: undo must not make earlier unsaved edits read as saved.
        explicit _Copy(const I& item) : P(item) { setModCount(item.modCount()); }
    };
    using Copy = _Copy<Item, Block>;

    // copies and items run in parallel: copies[i] belongs to items[i]. An index that is skipped
    // must be skipped in both, or later exchanges would write one item's state into another.
    RestoreItems(Edit kind, const Sel& selection) : UiAction(kind) {
        copies.reserve(selection.indices.size());
        items.reserve(selection.indices.size());
        for (auto k : selection.indices) {
            // Stale indices past the end are passed over. A negative index would turn into a huge
            // size_t here and be passed over as well.
            if (std::size_t(k) >= selection.container->size()) continue;
            Item* item = (*selection.container)[std::size_t(k)].get();
            // The none item is never recorded, so no exchange writes to it.
            if (Detail::isNoneItem(*item)) continue;
            copies.emplace_back(*item);
            items.emplace_back(item);
        }
    }

    void apply(Editor& e) override { exchange(e); }
    void revert(Editor& e) override { exchange(e); }

    // Besides answering, this touches every item that changed, so the loop cannot stop at the
    // first difference. If only the second of three items changed, only that one is touched, but
    // the snapshot still keeps and exchanges all three.
    bool isUndoable(Editor&) override {
        bool changed = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (static_cast<const Block&>(copies[i]) == static_cast<const Block&>(*items[i])) continue;
            items[i]->touch();
            changed = true;
        }
        return changed;
    }
    const char16_t* name() const override { return u"lullo"; }
    void notify(Editor& e) override {
        // The event carries a pointer to this action's own vector, which is valid only as long as
        // the action lives.
        const Event ev{kind, 0, &items};
        e.notify(ev);
    }

    std::vector<Copy> copies;
    // Shared references keep an item alive after it has left its list, so an exchange still has an
    // object to write to.
    std::vector<MvLib::SharedRef<Item>> items;

  private:
    void exchange(Editor& e) {
        Sel& selection = Detail::editorSelection<Sel>(e);
        bool reselect = false;
        {
            // One lock covers the whole loop, so that the items change together rather than one by
            // one.
            MvPlug::AudioPlugin::Lock lock(*e.sampler);
            // The |= matters: with a short-circuiting || the items after the first match would not
            // be exchanged.
            for (std::size_t i = 0; i < items.size(); ++i) reselect |= exchangeItem(i, selection);
        }
        // The selection's listeners rebuild views: the audio thread must not wait on them.
        if (reselect) selection.select(selection.current, true);
    }
    // True when the item is the selection's current one.
    bool exchangeItem(std::size_t i, const Sel& selection) {
        Item& live = *items[i];
        Copy& stored = copies[i];
        if constexpr (whole) {
            const Copy temporary(stored);
            // Contents are assigned and the live object stays in place, so the references and
            // pointers held to it elsewhere remain valid.
            static_cast<Item&>(stored) = live;
            live = static_cast<const Item&>(temporary);
        } else {
            const Block temporary(stored);
            // GroupRangeParams is carried across with its own assign, other blocks with the
            // assignment of their base part.
            if constexpr (std::is_same_v<Block, GroupRangeParams>) {
                stored.GroupRangeParams::assign(live);
                live.assign(temporary);
            } else {
                // The casts narrow the assignment to the Block part on purpose. Without them the
                // rest of the item would be drawn in.
                static_cast<Block&>(stored) = live;
                static_cast<Block&>(live) = temporary;
            }
            // The block holds no count of its own, so the one stored beside it is swapped
            // separately.
            live.swapModCount(stored);
            // This branch compiles only for items that have noteChange, which limits block
            // snapshots to such types.
            live.noteChange();
        }
        return !selection.empty() && selection.currentElement() == &live;
    }
};

// ---- List and element snapshots ----------------------------------------------

template <typename Sel>
class Editor::RestoreSet : public ModCountParentAction<MvLib::ModCounted> {
  public:
    using List = typename Sel::Container;

    RestoreSet(Edit kind, const Sel& selection, MvLib::ModCounted& parent)
        : ModCountParentAction(kind, parent), list(selection.container), saved(*list) {}
    // A wave's loop list, with the wave as parent.
    RestoreSet(List& loops, MvPlug::Wave& wave) requires std::is_same_v<List, MvPlug::LoopList>
        : ModCountParentAction(Edit::LoopList, wave), list(&loops), saved(loops) {}

    void apply(Editor& e) override { exchange(e); }
    void revert(Editor& e) override { exchange(e); }
    // The parent is touched only when the list really differs, so an edit group that leaves it
    // alone does not mark the parent as modified.
    bool isUndoable(Editor&) override {
        if (same()) return false;
        parent->touch();
        return true;
    }
    const char16_t* name() const override { return u"lullo"; }
    void notify(Editor& e) override {
        const Event ev{kind, 0, list};
        e.notify(ev);
    }

    // Must stay declared before saved: members are initialised in declaration order, and the first
    // constructor copies saved from *list.
    List* list;
    List saved;

  private:
    // Elements held by reference are compared by identity, so an edit inside an item is not a list
    // change. Elements held by value are compared by content. Order counts: [A, B] and [B, A]
    // differ.
    bool same() const {
        if (saved.size() != list->size()) return false;
        for (std::size_t i = 0; i < saved.size(); ++i) {
            if constexpr (requires { saved[i].get(); }) {
                if (saved[i].get() != (*list)[i].get()) return false;
            } else {
                if (!(saved[i] == (*list)[i])) return false;
            }
        }
        return true;
    }
    void exchange(Editor& e) {
        {
            MvPlug::AudioPlugin::Lock lock(*e.sampler);
            // Only the contents trade places. The list object keeps its address, which the
            // selection's container pointer is compared with below.
            list->swap(saved);
            exchangeCount();
        }
        // Told after the lock: the selection's listeners rebuild views.
        Sel& selection = Detail::editorSelection<Sel>(e);
        // A selection that shows another list is left alone. Otherwise the last element is
        // selected, index 3 in a list of four. An empty list is cleared instead, since size() - 1
        // would wrap around.
        if (selection.container == list) {
            if (list->empty())
                selection.clear();
            else
                selection.select(int(list->size() - 1), true);
        }
        // What a MIDI program change reaches is made ready before it comes.
        if (kind == std::uint8_t(Edit::SlotList) && !e.performances.empty() && e.performances.currentElement())
            e.sampler->rebuildAssignableParameters(*e.performances.currentElement());
        if (kind == std::uint8_t(Edit::PerformanceList) || kind == std::uint8_t(Edit::SlotList)) e.sampler->preparePerformances();
    }
};

// Records one element by value together with its position. It finds the live element by index
// alone, so it relies on the list having the same order at each exchange.
template <typename Sel>
class Editor::RestoreSubItem : public ModCountParentAction<MvLib::ModCounted> {
  public:
    using List = typename Sel::Container;
    using Element = typename List::value_type;

    // The selection's current element; the caller makes sure there is one.
    RestoreSubItem(const Sel& selection, MvLib::ModCounted& parent)
        : ModCountParentAction(Detail::subItemKind<Sel>(), parent),
          saved(*selection.currentElement()),
          list(selection.container),
          index(unsigned(selection.current)) {}
    // For an element that need not be the selected one. The index must be the element's position
    // in the list, because it is what later exchanges go by.
    RestoreSubItem(const Element& element, unsigned index, List& list, MvLib::ModCounted& parent)
        : ModCountParentAction(Detail::subItemKind<Sel>(), parent),
          saved(element),
          list(&list),
          index(index) {}

    void apply(Editor& e) override { exchange(e); }
    void revert(Editor& e) override { exchange(e); }
    bool isUndoable(Editor&) override {
        // An element that no longer exists counts as unchanged, so the snapshot is dropped and the
        // parent is not touched.
        if (index >= list->size() || saved == (*list)[index]) return false;
        parent->touch();
        return true;
    }
    const char16_t* name() const override { return u"Edit apa"; }
    void notify(Editor& e) override {
        // The subject is null when the index lies past the end, so listeners for this kind must
        // cope with a null pointer.
        const Event ev{kind, 0, index < list->size() ? &(*list)[index] : nullptr};
        e.notify(ev);
    }

    Element saved;
    List* list;
    unsigned index;

  private:
    void exchange(Editor& e) {
        // The element may have left its list by a change this snapshot does not know of.
        if (index >= list->size()) return;
        {
            MvPlug::AudioPlugin::Lock lock(*e.sampler);
            const Element temporary(saved);
            saved = (*list)[index];
            (*list)[index] = temporary;
            exchangeCount();
        }
        Sel& selection = Detail::editorSelection<Sel>(e);
        // The index was checked above and the list has not changed size since, so it is still
        // valid here.
        if (selection.container == list) selection.select(int(index), true);
    }
};

class Editor::RestoreSubItems : public ModCountParentAction<MvLib::ModCounted> {
  public:
    using Entry = std::pair<CellPoint, Cell>;

    RestoreSubItems(Edit kind, const CellSelection& selection, MvLib::ModCounted& parent);
    void apply(Editor& e) override { exchange(e); }
    void revert(Editor& e) override { exchange(e); }
    bool isUndoable(Editor& e) override;
    const char16_t* name() const override { return u"Edit apa"; }
    void notify(Editor& e) override;

    std::vector<Entry> entries;
    WaveMatrix* matrix;

  private:
    void exchange(Editor& e);
    MvLib::SharedRef<WaveMatrix> keep_;
};

// ---- Wave, effect and switcher snapshots ---------------------------------------

template <typename Item, typename Block>
class Editor::RestorePartial : public ModCountParentAction<Item> {
  public:
    // The cast narrows the item to its Block part, which is all that saved holds.
    RestorePartial(Edit kind, Item& item)
        : ModCountParentAction<Item>(kind, item), saved(static_cast<const Block&>(item)), keep_(&item) {}

    void apply(Editor& e) override { exchange(e); }
    void revert(Editor& e) override { exchange(e); }
    // Only compares. Unlike the item and list snapshots, the parent is touched later, in finish.
    bool isUndoable(Editor&) override { return !(static_cast<const Block&>(*this->parent) == saved); }
    void finish(Editor& e) override {
        this->parent->touch();
        notify(e);
    }
    const char16_t* name() const override { return u"Edit apa"; }
    void notify(Editor& e) override {
        const Event ev{this->kind, 0, this->parent};
        e.notify(ev);
    }

    Block saved;

  protected:
    // Virtual so that a subclass can replace how the state is swapped. apply and revert both go
    // through it.
    virtual void exchange(Editor& e) {
        MvPlug::AudioPlugin::Lock lock(*e.sampler);
        const Block temporary(saved);
        saved = static_cast<const Block&>(*this->parent);
        static_cast<Block&>(*this->parent) = temporary;
        this->exchangeCount();
    }

  private:
    MvLib::SharedRef<Item> keep_;
};

// Item and Block are both Wave, so saved is a Wave copy and the inherited isUndoable compares one
// Wave with another.
class Editor::RestoreWaveData : public RestorePartial<MvPlug::Wave, MvPlug::Wave> {
  public:
    explicit RestoreWaveData(MvPlug::Wave& wave) : RestorePartial(Edit::WaveData, wave) {}

  protected:
    void exchange(Editor& e) override;
};

// Stores the parameter values instead of a copy of the unit, so the unit object itself is never
// replaced by an exchange.
template <typename Owner, typename Unit>
class Editor::RestoreFX : public ModCountParentAction<Owner> {
  public:
    RestoreFX(Edit kind, Owner& owner, Unit& unit)
        : ModCountParentAction<Owner>(kind, owner), unit(&unit), keep_(&owner) {
        // A negative paramCount would turn into a huge size_t and make reserve throw. With -1
        // nothing is reserved and the loop below does not run.
        values.reserve(std::size_t(std::max(unit.paramCount, 0)));
        for (int i = 0; i < unit.paramCount; ++i) values.push_back(unit.param(i).value());
    }

    void apply(Editor& e) override { exchange(e); }
    void revert(Editor& e) override { exchange(e); }
    bool isUndoable(Editor&) override { return valuesDiffer(); }
    void finish(Editor& e) override {
        this->notify(e);
        this->parent->touch();
    }
    const char16_t* name() const override { return u"Edit FX"; }

    std::vector<double> values;
    // Keeps the recorded unit alive, since liveUnit needs its type even after a group has moved on
    // to another unit.
    MvLib::SharedRef<Unit> unit;

  protected:
    // A group exchanged whole holds a new clone of its unit: the snapshot
    // works on the unit the group has now, when it is of the recorded type.
    Unit* liveUnit() const {
        if constexpr (std::is_same_v<Owner, Group>) {
            Unit* u = this->parent->insert();
            return u && u->type == unit->type ? u : nullptr;
        } else {
            return unit.get();
        }
    }
    // The live unit may have a different number of parameters from the recorded one. With 12
    // stored values and 8 live parameters, only the first 8 are compared and exchanged.
    int count(const Unit& u) const { return std::min(int(values.size()), u.paramCount); }
    // A NaN never equals its copy: such a unit counts as changed.
    bool valuesDiffer() const {
        const Unit* u = liveUnit();
        // Without a matching unit there is nothing to restore, so the snapshot is dropped.
        if (!u) return false;
        for (int i = 0; i < count(*u); ++i)
            if (!(u->param(i).value() == values[std::size_t(i)])) return true;
        return false;
    }
    virtual void exchangeState() {}
    void exchange(Editor& e) {
        MvPlug::AudioPlugin::Lock lock(*e.sampler);
        Unit* u = liveUnit();
        // Leaves before the extra state and the count are swapped, so a snapshot without a
        // matching unit changes nothing at all.
        if (!u) return;
        exchangeState();
        for (int i = 0; i < count(*u); ++i) {
            auto& p = u->param(i);
            // The live value must be read before setValue overwrites it, as it becomes the stored
            // value for the opposite direction.
            const double live = p.value();
            p.setValue(values[std::size_t(i)]);
            values[std::size_t(i)] = live;
        }
        this->exchangeCount();
    }

  private:
    MvLib::SharedRef<Owner> keep_;
};

class Editor::RestoreEffect : public RestoreFX<Performance, FX::Effect> {
  public:
    RestoreEffect(Performance& performance, FX::Effect& unit);
    bool isUndoable(Editor&) override;

    std::uint8_t state[3];

  protected:
    // Called from RestoreFX::exchange, so it runs under the lock that is already held there, just
    // before the parameter values are swapped.
    void exchangeState() override;
};

class Editor::RestoreGroupSwitch : public ModCountParentAction<Group> {
  public:
    explicit RestoreGroupSwitch(Group& group);
    void apply(Editor& e) override { exchange(e); }
    void revert(Editor& e) override { exchange(e); }
    bool isUndoable(Editor&) override;
    void finish(Editor& e) override {
        notify(e);
        // Touched once, on entry to the undo queue. Later undos and redos do not come through
        // here.
        parent->touch();
    }
    const char16_t* name() const override { return u"Edit group switch parameters"; }

    Switcher saved;

  private:
    void exchange(Editor& e);
    MvLib::SharedRef<Group> keep_;
};

// ---- Makers ---------------------------------------------------------------------

template <typename Sel>
void Editor::snapshotItems(Edit kind, Sel& selection) {
    if (selection.empty()) return;
    using Item = std::remove_pointer_t<typename Sel::Item>;
    // The block is the item type, so this takes snapshots of whole items.
    auto s = MvLib::makeRef<RestoreItems<Sel, Item>>(kind, selection);
    // The pending list makes its own reference from the pointer, so the snapshot outlives the
    // local one.
    addPending(s.get());
}

}  // namespace ZV::Ui
