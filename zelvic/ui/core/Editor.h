#pragma once
// The model-facing half of the sampler's editor: the selections of the sound
// set, the event list the panes follow, and the undo machinery. It is made
// with the plug-in and lives as long as it, so the selections and the undo
// queue outlive the window.
#include <array>
#include <atomic>
#include <bitset>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvlib/SingletonSet.h"
#include "zelvic/engine/Channel.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/model/AutoMapPresets.h"
#include "zelvic/model/Group.h"
#include "zelvic/model/Performance.h"
#include "zelvic/model/Program.h"
#include "zelvic/model/WaveMatrix.h"
#include "zelvic/ui/core/ContextRecords.h"
#include "zelvic/ui/core/Event.h"
#include "zelvic/ui/core/Notifier.h"
#include "zelvic/ui/core/SelectionSet.h"
#include "zelvic/ui/core/UiAction.h"

namespace MvUi {
class View;
}

namespace ZV::Ui {

using PerformanceSelection =
    SelectionSet<std::vector<MvLib::SharedRef<Performance>>, MvLib::singleton_set<unsigned>, Performance*>;
using SlotSelection = SelectionSet<Performance::Slots, std::set<unsigned>, ProgramSlot*>;
using ProgramSelection =
    SelectionSet<std::vector<MvLib::SharedRef<Program>>, MvLib::singleton_set<unsigned>, Program*>;
using GroupSelection = SelectionSet<Program::Groups, std::set<unsigned>, Group*>;
using SplitSelection = SelectionSet<Group::Splits, MvLib::singleton_set<unsigned>, Split>;
using WaveSelection =
    SelectionSet<std::vector<MvLib::SharedRef<MvPlug::Wave>>, std::set<unsigned>, MvPlug::Wave*>;
using LoopSelection = SelectionSet<MvPlug::LoopList, MvLib::singleton_set<unsigned>, MvPlug::Loop>;
using MatrixSelection =
    SelectionSet<std::vector<MvLib::SharedRef<WaveMatrix>>, std::set<unsigned>, WaveMatrix*>;
using CellSelection = SelectionSet<WaveMatrix, std::set<CellPoint>, Cell>;
using SendEffectSelection = SelectionSet<std::array<Performance::EffectRef, Performance::EffectCount>,
                                         MvLib::singleton_set<unsigned>, FX::Effect*>;

// The split list that `splits` watches while no group is selected.
Group::Splits& emptySplitList();

class Selection {
  public:
    explicit Selection(Bank& bank);
    // Copies carry the listeners; assignment keeps the target's own and
    // tells each set that changed.
    Selection(const Selection&) = default;
    Selection& operator=(const Selection& o);
    bool operator==(const Selection& o) const;

    // Drops, in member order, the positions that no longer fit their
    // container and tells each set that changed.
    void validate();
    void revalidate() { validate(); }

    PerformanceSelection performances;
    SlotSelection slots;
    ProgramSelection programs;
    GroupSelection groups;
    SplitSelection splits;
    WaveSelection waves;
    LoopSelection loops;
    MatrixSelection matrices;
    CellSelection cells;
    SendEffectSelection sendEffects;
};

class Editor;
// Takes the snapshots of one change kind at its first begin in an edit group.
using SnapshotMaker = void (*)(Editor&);
// Indexed by kind; an empty entry takes none.
std::array<SnapshotMaker, EditKindCount>& snapshotMakers();
// The makers of every kind that takes snapshots.
std::array<SnapshotMaker, EditKindCount> defaultSnapshotMakers();

class Editor : public Notifier<const Event>, public Selection, public EditorObject, public SoundSetListener {
  public:
    using Actions = std::vector<UiActionRef>;
    using BeginEditListeners = ListenerList<const Edit&>;

    explicit Editor(Zelvic& sampler);
    ~Editor() override;
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // True when the answer index is 0 or less (the first button).
    virtual bool askYesNo(const std::u16string& title, const std::u16string& text, int flags) = 0;
    // The chosen button's index; remember (when given) gets the box's "remember" tick.
    virtual int messageBox(const std::u16string& title, const std::u16string& text,
                           const std::vector<std::u16string>& buttons, int flags, bool* remember) = 0;

    // Press and hold on a drag source: the view is told "BeginDrag" once the
    // hold is long enough. The core has no window, so it starts nothing.
    virtual void startDragTimer(MvUi::View* view);

    // Index of the first enabled output descriptor, 0 when none is.
    static int firstFlaggedOutput(const OutputBusTable& outputs);

    // ---- Edit groups and the undo queue -----------------------------------
    class ChangeScope {
      public:
        ChangeScope(Editor& editor, Edit kind);
        ChangeScope(Editor& editor, Edit first, Edit second);
        ~ChangeScope() noexcept(false);
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

      private:
        Editor* editor;
        int count;
    };
    class ApplyingGuard {
      public:
        explicit ApplyingGuard(Editor& e) : editor_(e), was_(e.applying) { e.applying = true; }
        ~ApplyingGuard() { editor_.applying = was_; }
        ApplyingGuard(const ApplyingGuard&) = delete;
        ApplyingGuard& operator=(const ApplyingGuard&) = delete;

      private:
        Editor& editor_;
        bool was_;
    };
    class RestoreMultiple : public UiAction {
      public:
        explicit RestoreMultiple(const Actions& actions);
        void apply(Editor& editor) override;
        void revert(Editor& editor) override;
        bool isUndoable(Editor& editor) override;
        const char16_t* name() const override;
        void notify(Editor&) override {}
        void finish(Editor& editor) override;

        Actions actions;
    };

    void beginEdit(Edit kind);
    void endEdit();
    // Applies the action and queues it when it changed anything; the
    // caller keeps its own reference.
    void perform(UiAction* action);
    void push(UiAction* action);
    void pushWhileBusy(UiAction* action);
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    bool isEditing() const { return editDepth != 0; }
    bool isApplying() const { return applying; }
    // Set while a saved view state is applied: its selections show what was
    // shown and change nothing in the sound set.
    bool restoringView = false;
    // Whether the open edit group holds a preview's change.
    bool isKind28Pending() const { return pendingKinds.test(std::size_t(Edit::Preview)); }
    void notifyPending();
    bool onlySetChangesPending() const;
    void clearUndoQueue();

    void addPending(UiAction* action);
    void notifyBeginEdit(Edit kind);
    static Actions::iterator dropUnchanged(Actions::iterator first, Actions::iterator last, Editor& editor);
    // Release what they erase only after the voices that play items no longer
    // in the sound set have stopped.
    void eraseActions(Actions& actions, Actions::iterator first, Actions::iterator last);
    void clearActions(Actions& actions) { eraseActions(actions, actions.begin(), actions.end()); }

    // ---- Snapshots (Snapshots.h) -------------------------------------------
    template <typename Sel, typename Block>
    class RestoreItems;
    template <typename Sel>
    class RestoreSet;
    template <typename Sel>
    class RestoreSubItem;
    class RestoreSubItems;
    template <typename Item, typename Block>
    class RestorePartial;
    class RestoreWaveData;
    template <typename Owner, typename Unit>
    class RestoreFX;
    class RestoreEffect;
    class RestoreGroupSwitch;

    // The parent of lists and elements without an owner whose count is carried.
    static MvLib::ModCounted noParent;
    template <typename Sel>
    static MvLib::ModCounted& currentOrNoParent(const Sel& selection) {
        auto* item = selection.empty() ? nullptr : selection.currentElement();
        if (!item) return noParent;
        if constexpr (requires { item->isNotNone(); })
            if (!item->isNotNone()) return noParent;
        return *item;
    }
    template <typename Sel>
    void snapshotItems(Edit kind, Sel& selection);
    template <typename Sel>
    void snapshotList(Edit kind, Sel& selection);
    // Records the current wave's loop equal to loop, if it has one.
    void recordLoop(const MvPlug::Loop& loop);

    // ---- Actions that re-point splits and cells (Mappings.h) ---------------
    using SplitVisitor = std::function<void(Program*, Group*, Split&)>;
    using CellVisitor = std::function<void(WaveMatrix*, CellPoint, Cell&)>;
    // Visit the live bank in order; a visitor must not add or remove items.
    void forEachSplit(SplitVisitor visitor);
    void forEachCell(CellVisitor visitor);
    // The caller holds the engine mutex; then, with it free, selectLaidOutGroup
    // makes the first split current when the group is the current one.
    void layoutSlicesInGroup(Group* group, MvPlug::Wave* wave, int low, int high);
    void selectLaidOutGroup(Group* group);
    void assignLoop();
    // A new loop at the position, with the wave's slice layouts laid out again.
    void insertLoop(MvPlug::Wave& wave, std::size_t at, const MvPlug::Loop& loop);

    class ModifySplits;
    class ModifyMappings;
    class ModifyLoops;
    class DeleteLoops;
    class DeleteWaves;
    class DeleteMatrixes;
    class RedoLayout;
    class AddPerformance;
    struct _SliceEvenly;
    struct _Slice;
    template <typename P>
    class SliceWave;

    // ---- Group, split and cell commands (GroupCommands.cpp) ----------------
    void newGroup(const std::u16string& baseName);
    void duplicateGroups();
    void deleteGroups();
    void addSplit(std::int8_t key);
    void deleteSplit();
    void assign(Group* group, Split& split, MvPlug::Wave* wave);
    void assign(Group* group, Split& split, WaveMatrix* matrix);
    // Gives the selected split's contents to split (and its contents back when both).
    void copySplit(Group* group, Split& split, bool both);
    void moveCells(std::int8_t dx, std::int8_t dy);
    void resetFadeRegions();
    // Copies the current split to the next key, growing the group when it must.
    void duplicateSplit();
    // Cuts the current group in two; the upper part starts at key.
    void separateGroup(std::int8_t key);
    void splitsToGroups();
    void combineGroups();
    // Replaces the selected groups by what the token auto-mapper makes of them.
    void autoMap(const AutoMapOptions& preset);

    // ---- Layers to matrix and merge matrices (LayerCommands.cpp) ----------
    void layersToMatrix();
    void mergeMatrices();

    // ---- Wave matrix commands (MatrixCommands.cpp) -------------------------
    void newMatrix();
    void duplicateMatrices();
    void deleteMatrices();
    // The row and column commands act on the rows or columns of the selected cells.
    void deleteRows();
    void deleteColumns();
    void reverseRows();
    void reverseColumns();
    void swapRows();
    void swapColumns();
    void rotateRows();
    void rotateColumns();
    void distributeRows();
    void distributeColumns();

    // ---- Program and performance commands (ProgramCommands.cpp) ------------
    void newProgram();
    void duplicateProgram();
    void deleteSelectedProgram();
    void deleteProgram(Program* program);
    void newPerformance();
    void duplicatePerformance();
    void deleteCurrentPerformance();
    void deletePerformance(Performance* performance);

    // ---- Channel-slot and program-icon commands (SlotCommands.cpp) ---------
    void addSlot();
    void duplicateSlot();
    void removeSlots();
    // An icon name is a file path or "#" and a built-in icon's name; empty removes the icon.
    void assignIcon(Program* program, const std::u16string& iconName);
    // ---- Wave processing commands (WaveProcessing.cpp) ---------------------
    // Each is one undo step; they do nothing without a real current wave.
    // The range is the frames from the start marker up to the end marker.
    void reverseRange();
    // Each selected wave from frame 0 up to its end marker.
    void reverseWaves();
    // A copy of the current wave's range (or of its selected loop) joins the bank.
    void duplicateRange();
    void cutRegion();
    void trimWaves();
    void removeDC();
    void normalizeWaves();

    // ---- Wave and loop commands (WaveCommands.cpp) -------------------------
    // Refused commands return silently and record nothing; so do those that
    // need a real current wave or a selected loop without one.
    void unloadWaves();
    void replaceWave(MvPlug::Wave* old, MvPlug::Wave* replacement, bool unloadOld);
    // Moves the mappings of every other selected wave to the current wave.
    void replaceMappings();
    void copyLoops(bool replace);
    // position: a frame, or unsigned(-1) for none.
    void addLoop(unsigned position);
    void deleteLoops();
    void duplicateLoop();
    void mergeLoops(MvPlug::Loop& keep, MvPlug::Loop& other);
    void dropLoop(MvPlug::Wave* targetWave, MvPlug::Loop& targetLoop, bool swap);
    void redoLayout();
    // Whether a wave is one of the bank, not the "<none>" placeholder.
    static bool isRealWave(const MvPlug::Wave* wave) { return wave && wave != &MvPlug::Wave::none(); }

    // ---- Slice commands (SliceCommands.cpp) --------------------------------
    // One split per slice of the current wave in a group of the current program.
    void layoutSlices(std::int8_t low, std::int8_t high);
    // The slices leave the wave and their layout groups every program.
    void deleteSlices();
    void slice(unsigned count);
    void slice(float threshold, unsigned frequency);

    // ---- Deleting unused items (DeleteUnused.cpp) --------------------------
    // level 0: waves, 1: wave matrices, 2: programs, then matrices, then
    // waves. Cannot be undone: it empties the undo queue first, whose
    // references would keep unused items alive.
    void deleteUnused(int level);

    // ---- Audition (Audition.cpp) -------------------------------------------
    // The editor's own voice, outside every program: rendered by the audio
    // thread as a sample listener, through the preview group, slot and channel.
    class PlayVoice : public Voice, public SampleListener {
      public:
        void processBlock(Zelvic& plugin, float** inputs, float** outputs, int frames) override;
        // Set by the audio thread when the voice stops sounding; the editor
        // thread waits for it with the engine mutex free.
        std::atomic<bool> ended{true};
    };
    // Plays the wave from start (a frame; 0 the start marker) with loop as
    // its sustain loop; a null wave only stops. A playing voice is released
    // first and given up to 2 s to end, with the engine mutex free, so this
    // must not be called while this thread holds the mutex.
    void playWave(MvPlug::Wave* wave, unsigned start, int loop);
    // Silences the audition at once; safe while holding the engine mutex.
    void stopAudition();
    // Idle step: once the voice has ended it leaves the listeners and lets go
    // of the wave.
    void releaseAuditionWave();
    Split& auditionSplit() { return previewGroup.splits().front(); }

    // ---- Read access -----------------------------------------------------
    Zelvic& engine() const { return *sampler; }
    const Actions& pendingActions() const { return pending; }
    const Actions& undoActions() const { return undoQueue; }
    std::size_t cursor() const { return undoCursor; }
    const std::bitset<EditKindCount>& pendingKindSet() const { return pendingKinds; }
    int depth() const { return editDepth; }
    [[nodiscard]] BeginEditListeners::Subscription listenBeginEdit(BeginEditListeners::Function f) {
        return beginEditListeners.listen(std::move(f));
    }

    // The performance the editor shows: its selection's, which follows the
    // engine's current one in the idle. The panes read this one, never the
    // engine's, which a MIDI program change switches on the audio thread.
    Performance* shownPerformance() const {
        return performances.empty() || !performances.currentElement() ? &Performance::none()
                                                                      : performances.currentElement();
    }
    // Selects p as the engine switched to it already: the engine is not
    // switched again, so a later switch on the audio thread stands.
    void followEngine(Performance* p);

    Zelvic* const sampler;
    Group previewGroup;
    MvPlug::Wave* currentWave;
    WaveMatrix* currentMatrix;
    ProgramSlot* currentSlot;
    Program* currentProgram;

  protected:
    void soundSetReplacing(Zelvic& plugin) override;
    // Drops every pointer into the sound set: selections, actions, undo steps.
    void letGoOfSoundSet();

  private:
    void trimTo(std::size_t size);
    void afterQueueChange();

    Actions pending;
    Actions undoQueue;
    std::size_t undoCursor = 0;
    bool applying = false;
    bool following_ = false;
    // The performances' selection follows a replaced set, the engine not it.
    bool replacingSet_ = false;

  public:
    Channel previewChannel;
    ProgramSlot previewSlot;
    PlayVoice playVoice;

  private:
    std::bitset<EditKindCount> pendingKinds;
    int editDepth = 0;
    BeginEditListeners beginEditListeners;
    std::vector<Notifier<const Event>::Subscription> ownEventSubscriptions_;
    std::vector<ListenerList<PerformanceSelection&>::Subscription> performanceSubscriptions_;
    std::vector<SlotSelection::Subscription> slotSubscriptions_;
    std::vector<ProgramSelection::Subscription> programSubscriptions_;
    std::vector<GroupSelection::Subscription> groupSubscriptions_;
    std::vector<WaveSelection::Subscription> waveSubscriptions_;
    std::vector<MatrixSelection::Subscription> matrixSubscriptions_;

  public:
    // The records the views of a list share, by type name. Declared last, so
    // that records made on first use go before everything they may reach.
    ContextRecords contexts;
};

}  // namespace ZV::Ui
