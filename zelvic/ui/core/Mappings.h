#pragma once
// Actions that reach across the model: they record every split and cell they
// will touch, edit the recorded copies, and apply and revert by exchanging
// the copies with the live values, so undo and redo repeat without limit.
// The walks that find the users run in the constructors, before the engine
// mutex is taken; only the exchanges hold it.
#include <cstdarg>
#include <map>
#include <typeinfo>
#include <vector>

#include "mvplug/wave/Wave.h"
#include "zelvic/ui/core/Editor.h"

namespace ZV::Ui {

// ---- Loop and group queries ----------------------------------------------------

inline bool isSliceMode(const MvPlug::Loop& l) {
    return l.mode == MvPlug::Loop::Slice || l.mode == MvPlug::Loop::PinnedSlice;
}
MvPlug::LoopList::const_iterator firstSliceLoop(const MvPlug::LoopList& loops);
MvPlug::LoopList nonSliceLoops(const MvPlug::LoopList& loops);
bool sameLoops(const MvPlug::LoopList& a, const MvPlug::LoopList& b);
// The position in after of the first loop equal to before[index]; -1 for -1,
// for a loop that after lacks and for an index outside before.
std::int32_t remapLoopIndex(const MvPlug::LoopList& before, const MvPlug::LoopList& after,
                            std::int32_t index);

using GroupRefs = std::vector<MvLib::SharedRef<Group>>;
// In a key-ordered list: the first group reaching into the next one's keys.
GroupRefs::const_iterator firstOverlap(const GroupRefs& groups);
std::size_t splitTotal(const GroupRefs& groups);
void sortForCombine(GroupRefs& groups);
void sortForLayers(GroupRefs& groups);
void sortForMerge(GroupRefs& groups);

// Appends "+" when the name leaves room for it.
void markLoopName(MvPlug::Loop& loop);
// printf-style text into a loop name: at most 9 bytes, never half a character.
void formatLoopName(char (&field)[10], const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- The family --------------------------------------------------------------------

class Editor::ModifySplits : public UiAction {
  public:
    struct Record {
        MvLib::SharedRef<Group> group;
        int count;
        Split split;
    };
    using Splits = std::multimap<Group*, Record>;

    explicit ModifySplits(Edit kind) : UiAction(kind) {}

    // Always a new entry; the caller edits the returned copy into the new value.
    Split& record(Group& group, const Split& split);
    void forgetGroup(Group* group);
    // Undo exchanges in reverse, so that a split recorded twice unwinds in order.
    void swap(Editor& editor, bool backwards = false);
    void notifySplits(Editor& editor);

    void apply(Editor& editor) override { swap(editor); }
    void revert(Editor& editor) override { swap(editor, true); }
    bool isUndoable(Editor&) override { return !splits.empty(); }
    void notify(Editor& editor) override { notifySplits(editor); }

    Splits splits;
};

class Editor::ModifyMappings : public ModifySplits {
  public:
    struct CellRecord {
        MvLib::SharedRef<WaveMatrix> matrix;
        int count;
        CellPoint position;
        Cell cell;
    };
    using Cells = std::multimap<WaveMatrix*, CellRecord>;

    explicit ModifyMappings(Edit kind) : ModifySplits(kind) {}

    Cell& recordCell(WaveMatrix& matrix, CellPoint position, const Cell& cell);
    void swapCells(Editor& editor, bool backwards = false);
    void notifyCells(Editor& editor);
    // The split and the cell exchange.
    void swapAll(Editor& editor) {
        swap(editor);
        swapCells(editor);
    }
    void unswapAll(Editor& editor) {
        swapCells(editor, true);
        swap(editor, true);
    }

    void apply(Editor& editor) override { swapAll(editor); }
    void revert(Editor& editor) override { unswapAll(editor); }
    bool isUndoable(Editor&) override { return !splits.empty() || !cells.empty(); }
    void notify(Editor& editor) override {
        notifySplits(editor);
        notifyCells(editor);
    }

    Cells cells;
};

class Editor::ModifyLoops : public ModifyMappings {
  public:
    ModifyLoops(Editor& editor, MvPlug::Wave& wave, MvPlug::LoopList&& loops);
    ModifyLoops(Editor& editor, MvPlug::Wave& wave, const MvPlug::LoopList& loops);

    // Records every split and cell on wave whose indices change from before
    // to after; with everyUser, every one that uses a loop at all.
    void recordLoopUsers(Editor& editor, MvPlug::Wave& wave, const MvPlug::LoopList& before,
                         const MvPlug::LoopList& after, bool everyUser = false);
    // Re-aims the live indices that moved away from their recorded values
    // (with everyEntry, all recorded ones) from before into after.
    void remapLoopIndices(const MvPlug::LoopList& before, const MvPlug::LoopList& after,
                          bool everyEntry = false);
    // Whether a recorded split or cell differs from its live one.
    bool anyRecordDiffers() const;
    bool isUndoable(Editor& editor) override {
        return ModifyMappings::isUndoable(editor) || !sameLoops(loops, wave->loops);
    }

    MvLib::SharedRef<MvPlug::Wave> wave;
    MvPlug::LoopList loops;
};

class Editor::RedoLayout : public UiAction {
  public:
    struct Record {
        MvLib::SharedRef<Group> group;
        Group copy;
    };
    using Records = std::vector<Record>;

    RedoLayout(Editor& editor, MvPlug::Wave& wave);

    // Every group laid out over the wave's slices, each with an emptied copy
    // that the layout starts from.
    static Records collect(Editor& editor, MvPlug::Wave& wave);
    static void exchange(Record& r);
    static void relayout(Editor& editor, Records& records, MvPlug::Wave& wave);
    // After relayout, with the engine mutex free.
    static void selectLaidOut(Editor& editor, Records& records);
    static void restore(Records& records);
    static void notifyGroups(Editor& editor, Records& records);

    void apply(Editor& editor) override;
    void revert(Editor& editor) override;
    bool isUndoable(Editor&) override { return !records.empty(); }
    const char16_t* name() const override { return u"kossa"; }
    void notify(Editor& editor) override { notifyGroups(editor, records); }

    Records records;
    MvPlug::Wave* wave;
    // Cleared by a caller that performs the layout inside its own hold of
    // the engine mutex and selects after letting it go.
    bool selectInApply = true;
};

class Editor::DeleteLoops : public ModifyLoops {
  public:
    DeleteLoops(Editor& editor, MvPlug::Wave& wave, MvPlug::LoopList loops);

    void apply(Editor& editor) override;
    void revert(Editor& editor) override;
    const char16_t* name() const override { return u"kossa"; }
    void notify(Editor& editor) override;

    RedoLayout::Records layouts;

  protected:
    // The halves of apply and revert: the change under the engine mutex,
    // then the selections (which tell the views) with it free.
    void applyLocked(Editor& editor);
    void revertLocked(Editor& editor);
    void selectChange(Editor& editor);
};

template <typename T>
struct RemovedItem {
    unsigned index;
    MvLib::SharedRef<T> item;
};

class Editor::DeleteWaves : public ModifyMappings {
  public:
    DeleteWaves(Editor& editor, MvPlug::Wave* replacement, bool removeFromBank);

    void apply(Editor& editor) override;
    void revert(Editor& editor) override;
    bool isUndoable(Editor&) override { return !removed.empty(); }
    const char16_t* name() const override { return u"Delete wave(s)"; }
    void notify(Editor& editor) override;

    std::vector<RemovedItem<MvPlug::Wave>> removed;
    bool removeFromBank;
};

class Editor::DeleteMatrixes : public ModifyMappings {
  public:
    explicit DeleteMatrixes(Editor& editor);

    void apply(Editor& editor) override;
    void revert(Editor& editor) override;
    bool isUndoable(Editor&) override { return !removed.empty(); }
    const char16_t* name() const override { return u"Delete Wave Matrix(s)"; }
    void notify(Editor& editor) override;

    std::vector<RemovedItem<WaveMatrix>> removed;
};

class Editor::AddPerformance : public UiAction {
  public:
    explicit AddPerformance(Performance& performance);

    void apply(Editor& editor) override;
    void revert(Editor& editor) override;
    const char16_t* name() const override { return u"Add performance"; }
    void notify(Editor& editor) override;

    MvLib::SharedRef<Performance> performance;
    int previousSelection = -1;
};

// ---- Slicing -----------------------------------------------------------------------

struct Editor::_SliceEvenly {
    std::uint32_t count;
    void slice(MvPlug::Wave& w) const { w.sliceEvenly(count); }
};

struct Editor::_Slice {
    float threshold;
    std::uint32_t frequency;
    void slice(MvPlug::Wave& w) const { w.sliceByOnsets(threshold, frequency); }
};

namespace Detail {
// The loop selection after a slice action: index alone, or nothing when it
// lies outside the list; the listeners hear it either way.
void selectSliceResult(Editor& editor, MvPlug::Wave& wave, std::ptrdiff_t index);
// Copies the entries of later that into did not record; the splits of the
// layout groups stay out, since those groups are exchanged whole.
void takeOverRecords(Editor::ModifyMappings& into, Editor::ModifyMappings& later,
                     const Editor::RedoLayout::Records& layouts);
void takeOverLayouts(Editor::RedoLayout::Records& into, Editor::RedoLayout::Records& later);
}  // namespace Detail

template <typename P>
class Editor::SliceWave : public ModifyLoops {
  public:
    SliceWave(Editor& editor, MvPlug::Wave& w, const P& parameters)
        : ModifyLoops(editor, w, MvPlug::LoopList{}), parameters(parameters) {
        layouts = RedoLayout::collect(editor, w);
        // Every user is recorded, so that a reference follows its loop also
        // where the new slices sort in before it.
        recordLoopUsers(editor, w, w.loops, nonSliceLoops(w.loops), true);
    }

    // The selections are told after the lock: their listeners rebuild views.
    void apply(Editor& editor) override {
        std::ptrdiff_t first = 0;
        {
            MvPlug::AudioPlugin::Lock lock(*editor.sampler);
            editor.sampler->stopVoicesOfWave(wave.get());
            swapAll(editor);
            loops = wave->loops;
            parameters.slice(*wave);
            remapLoopIndices(loops, wave->loops, true);
            first = firstSliceLoop(wave->loops) - wave->loops.begin();
            RedoLayout::relayout(editor, layouts, *wave);
        }
        RedoLayout::selectLaidOut(editor, layouts);
        editor.waves.selectItem(wave.get(), true);
        Detail::selectSliceResult(editor, *wave, first);
    }
    void revert(Editor& editor) override {
        {
            MvPlug::AudioPlugin::Lock lock(*editor.sampler);
            editor.sampler->stopVoicesOfWave(wave.get());
            RedoLayout::restore(layouts);
            wave->loops.swap(loops);
            unswapAll(editor);
        }
        editor.waves.selectItem(wave.get(), true);
        Detail::selectSliceResult(editor, *wave, 0);
    }
    bool isUndoable(Editor&) override {
        return anyRecordDiffers() || !sameLoops(loops, wave->loops) || !layouts.empty();
    }
    const char16_t* name() const override { return u"kossa"; }
    void notify(Editor& editor) override {
        notifySplits(editor);
        notifyCells(editor);
        editor.notify(Event{std::uint8_t(Edit::LoopList), 0, &wave->loops});
        editor.notify(Event{std::uint8_t(Edit::WaveInfo), 0, wave.get()});
        RedoLayout::notifyGroups(editor, layouts);
    }
    // A later slice of the same kind and wave folds into this step with its
    // parameters; what only it recorded comes along, so one undo restores all.
    bool merge(Editor&, UiAction& other) override {
        if (typeid(other) != typeid(*this)) return false;
        auto& later = static_cast<SliceWave&>(other);
        if (later.wave.get() != wave.get()) return false;
        parameters = later.parameters;
        Detail::takeOverLayouts(layouts, later.layouts);
        Detail::takeOverRecords(*this, later, layouts);
        return true;
    }

    P parameters;
    RedoLayout::Records layouts;
};

}  // namespace ZV::Ui
