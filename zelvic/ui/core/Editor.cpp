/*
 * Links the editor's selections so that choosing an item aims the lists below it: a performance
 * supplies slots and send effects, a slot picks its program, a program supplies groups, a group
 * splits, a wave loops and a matrix cells. Listeners made in the constructor pass each change down
 * this chain and on to the engine, unless a flag shows that the change came from the engine, an
 * undo or a swap of the sound set. Where nothing is chosen, placeholders stand in for null. Before
 * a sound set goes, the actions and selections that point into it are dropped.
 */
#include "zelvic/ui/core/Editor.h"

#include <algorithm>
#include <utility>

#include "mvplug/wave/Wave.h"

namespace ZV::Ui {

// A lasting list for the split selection to refer to while no group is chosen. All callers share
// it, so nothing may be added to it.
Group::Splits& emptySplitList() {
    static Group::Splits list;
    return list;
}

// The top-level lists come from the bank; the dependent ones begin on the placeholders' lists
// until a listener aims them at a real parent.
Selection::Selection(Bank& bank)
    : performances(bank.performances()),
      slots(Performance::none().slots(), Follow::SelectFirst),
      programs(bank.programs()),
      groups(Program::none().groups(), Follow::Clear),
      splits(emptySplitList(), Follow::SelectFirst),
      waves(bank.waves()),
      loops(MvPlug::Wave::none().loops, Follow::SelectFirst),
      matrices(bank.waveMatrices()),
      cells(WaveMatrix::none(), Follow::Clear),
      sendEffects(Performance::none().effects, Follow::SelectFirst) {}

// Parents are checked before their dependents, because a notification from a parent can give the
// lists below it a new container. Listeners are told only when a selection had to change, and the
// default limit, the largest size_t, amounts to none.
void Selection::validate() {
    auto check = [](auto& set, std::size_t limit = std::size_t(-1)) {
        if (set.validate(limit)) set.notify();
    };
    check(performances);
    check(slots);
    check(programs);
    check(groups);
    check(splits);
    check(waves);
    check(loops);
    check(matrices);
    check(cells);
    check(sendEffects, Performance::EffectCount);
}

Selection& Selection::operator=(const Selection& o) {
    performances.assignSelection(o.performances);
    slots.assignSelection(o.slots);
    programs.assignSelection(o.programs);
    groups.assignSelection(o.groups);
    splits.assignSelection(o.splits);
    waves.assignSelection(o.waves);
    loops.assignSelection(o.loops);
    matrices.assignSelection(o.matrices);
    cells.assignSelection(o.cells);
    sendEffects.assignSelection(o.sendEffects);
    return *this;
}

bool Selection::operator==(const Selection& o) const {
    return performances.sameSelection(o.performances) && slots.sameSelection(o.slots) &&
           programs.sameSelection(o.programs) && groups.sameSelection(o.groups) &&
           splits.sameSelection(o.splits) && waves.sameSelection(o.waves) && loops.sameSelection(o.loops) &&
           matrices.sameSelection(o.matrices) && cells.sameSelection(o.cells) &&
           sendEffects.sameSelection(o.sendEffects);
}

void Editor::startDragTimer(MvUi::View*) {}

// Selects the performance the engine has switched to. One that is not in the bank's list is
// ignored. The flag keeps the selection's listener from sending the same performance back to the
// engine.
void Editor::followEngine(Performance* p) {
    const auto& list = sampler->performances();
    const auto it = std::find_if(list.begin(), list.end(), [p](const auto& e) { return e.get() == p; });
    if (it == list.end()) return;
    following_ = true;
    // Clears the flag on every way out, even if a listener throws.
    struct Reset {
        bool& on;
        ~Reset() { on = false; }
    } reset{following_};
    performances.select(int(it - list.begin()), true);
}

int Editor::firstFlaggedOutput(const OutputBusTable& outputs) {
    for (std::size_t i = 0; i < OutputBusTable::Count; ++i)
        if (outputs[i].enabled) return int(i);
    // With no output enabled, the first one is used.
    return 0;
}

namespace {
// The "<none>" items exist before the selections aim at their lists.
Bank& ensurePlaceholders(Zelvic& z) {
    (void)Performance::none();
    (void)WaveMatrix::none();
    (void)MvPlug::Wave::none();
    (void)Program::none();
    (void)ProgramSlot::none();
    return z;
}
}  // namespace

Editor::Editor(Zelvic& z)
    : Selection(ensurePlaceholders(z)),
      sampler(&z),
      previewGroup(u"Preview"),
      currentWave(&MvPlug::Wave::none()),
      currentMatrix(&WaveMatrix::none()),
      currentSlot(&ProgramSlot::none()),
      currentProgram(&Program::none()),
      previewChannel(16, nullptr),
      previewSlot(16, nullptr, 0) {
    previewGroup.output = std::uint8_t(firstFlaggedOutput(z.outputs));
    // The setting is a percentage: 80 gives an amplitude of 0.8.
    previewGroup.amp = float(z.settings().previewVolume) * 0.01f;
    // The sound parameter after the volume.
    previewGroup.pan = 0.1f;

    performanceSubscriptions_.push_back(performances.listen([this](PerformanceSelection& s) {
        Performance* p = s.currentElement();
        if (!p || s.empty()) p = &Performance::none();
        if (!following_ && !replacingSet_) sampler->setCurrentPerformance(p);
        if (!replacingSet_) sampler->programsChanged();
        slots.setContainer(p->slots());
        sendEffects.setContainer(p->effects);
    }));
    slotSubscriptions_.push_back(slots.listen([this](SlotSelection& s) {
        ProgramSlot* slot = s.empty() ? nullptr : s.currentElement();
        // Must be set before the program is selected: the program listener compares its choice
        // with this slot's program, and finding them equal it does not assign it again.
        currentSlot = slot ? slot : &ProgramSlot::none();
        if (currentSlot->isNotNone() && currentSlot->program())
            programs.selectItem(currentSlot->program(), true);
    }));
    programSubscriptions_.push_back(programs.listen([this](ProgramSelection& s) {
        Program* p = s.empty() ? nullptr : s.currentElement();
        currentProgram = p ? p : &Program::none();
        // Choosing a program while a real slot is current puts it into that slot as an edit. Undo
        // and the restoring of a view also move this selection, and must not turn into edits of
        // their own.
        if (p && currentSlot->isNotNone() && !applying && !restoringView && currentSlot->program() != p) {
            {
                ChangeScope scope(*this, Edit::SlotContents);
                sampler->setSlotProgram(*currentSlot, p);
            }
            sampler->markSlotParams(*currentSlot);
        }
        groups.setContainer(currentProgram->groups());
    }));
    groupSubscriptions_.push_back(groups.listen([this](GroupSelection& s) {
        Group* g = s.empty() ? nullptr : s.currentElement();
        splits.setContainer(g ? g->splits() : emptySplitList());
    }));
    waveSubscriptions_.push_back(waves.listen([this](WaveSelection& s) {
        // Unlike the performance listener, this one does not ask whether the selection is empty,
        // so a wave can stay current after it has been deselected.
        MvPlug::Wave* w = s.currentElement();
        currentWave = w ? w : &MvPlug::Wave::none();
        loops.setContainer(currentWave->loops);
    }));
    matrixSubscriptions_.push_back(matrices.listen([this](MatrixSelection& s) {
        WaveMatrix* m = s.currentElement();
        currentMatrix = m ? m : &WaveMatrix::none();
        cells.setContainer(*currentMatrix);
    }));
    ownEventSubscriptions_.push_back(listen([this](const Event& e) {
        if (applying) return;
        // The listed kinds leave the slot's parameters unmarked. A new kind falls to the default
        // and marks them unless it is added here.
        switch (e.kind) {
            case 0:
            case 7:
            case 16:
            case 19:
            case 20:
            case 21:
            case 22:
            case 30:
                return;
            default:
                sampler->markSlotParams(*currentSlot);
        }
    }));
    // Comes last, so that a swap of the sound set reaches an editor whose listeners are all in
    // place.
    sampler->addSoundSetListener(this);
}

Editor::~Editor() {
    // The voice is registered by its address, so it has to be taken out before the editor, which
    // holds it, is gone.
    sampler->removeSampleListener(&playVoice);
    stopAudition();
    sampler->removeSoundSetListener(this);
    clearActions(undoQueue);
    clearActions(pending);
}

void Editor::soundSetReplacing(Zelvic&) {
    // The engine may hold its mutex here: no waiting for a release.
    stopAudition();
    // An editor drawing on another thread lets go of the old set there, at
    // its idle after the swap; the engine keeps the set until then.
    if (readsOnAnotherThread()) return;
    letGoOfSoundSet();
}

void Editor::letGoOfSoundSet() {
    // Actions hold plain pointers into the sound set that goes.
    clearActions(pending);
    pendingKinds.reset();
    clearUndoQueue();
    // The current-item pointers point into the old set: nothing stays
    // selected. The engine is not told: it plays the old set's performance,
    // and hears notes, until the swap puts the new one's in (or already has).
    ApplyingGuard guard(*this);
    // Covers only the clearing of the performances, whose listener would otherwise make the
    // placeholder the engine's current performance. The former value is put back, so an outer use
    // of the flag survives.
    const bool was = std::exchange(replacingSet_, true);
    performances.clear();
    replacingSet_ = was;
    programs.clear();
    waves.clear();
    matrices.clear();
    // The idle selects the new set's current performance once it is in: a
    // state without a view puts no selection back, and none stayed empty.
    programTouched();
}

// Carries just the action's kind, with flag 0 and no subject.
void UiAction::notify(Editor& editor) {
    const Event e{kind, 0, nullptr};
    editor.notify(e);
}

}  // namespace ZV::Ui
