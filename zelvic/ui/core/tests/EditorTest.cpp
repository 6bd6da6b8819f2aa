// The editor object: construction, selection listeners, edit groups, the undo
// queue, undo and redo; the model is checked after each operation.
#include <gtest/gtest.h>

#include <stdexcept>

#include "mvlib/ByteReader.h"
#include "mvlib/FileWriter.h"
#include "mvplug/VSTDispatcher.h"
#include "tests/support/Fixtures.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using UiTest::Fixture;
using UiTest::IntAction;
using UiTest::intSnapshot;
using UiTest::Log;

namespace {

// Installs snapshot makers for the test and takes them out again.
struct Makers {
    // The maker table is global, so the whole of it is copied here and put back by the destructor,
    // even when a test stops early. Makers left behind would reach g_log and g_values after the
    // fixture they point into is gone.
    Makers() : saved(snapshotMakers()) {}
    ~Makers() { snapshotMakers() = saved; }
    std::array<SnapshotMaker, EditKindCount> saved;
};

// The test snapshot makers reach their values through these.
Log* g_log = nullptr;
int* g_values = nullptr;  // one int per kind

// The label is the kind's number, which is why the logs below read "finish 22" or "revert 24". The
// local reference ends with this function, so from then on the pending list keeps the snapshot
// alive.
void makeIntSnapshot(Editor& e, Edit k) {
    auto s = intSnapshot(*g_log, std::to_string(int(k)), g_values[int(k)], k);
    e.addPending(s.get());
}
// A table entry receives only the editor, so the kind has to be part of the function itself.
template <Edit K>
void intMaker(Editor& e) {
    makeIntSnapshot(e, K);
}

// The slot's program, exchanged: what the slot-contents snapshot does for
// the program assignment.
class SlotProgramSnapshot : public UiAction {
  public:
    SlotProgramSnapshot(ProgramSlot& s) : UiAction(Edit::SlotContents), slot(&s), program(s.program()) {}
    // Swaps the slot's program with the remembered one, so the same call serves undo and redo.
    // With p1 remembered and p2 in the slot, a revert puts p1 back and leaves p2 here for the next
    // apply. The live reference is taken first, so the outgoing program stays alive while the slot
    // lets go of it.
    void exchange(Editor& e) {
        MvLib::SharedRef<Program> live(slot->program());
        e.sampler->setSlotProgram(*slot, program.get());
        program = live;
    }
    void apply(Editor& e) override { exchange(e); }
    void revert(Editor& e) override { exchange(e); }
    // Asked after the change: a slot that still has the program remembered at the start has
    // nothing to undo.
    bool isUndoable(Editor&) override { return slot->program() != program.get(); }
    const char16_t* name() const override { return u"Slot"; }
    MvLib::SharedRef<ProgramSlot> slot;
    MvLib::SharedRef<Program> program;
};
// Adds one snapshot for each selected slot, so with no slot selected a program choice records
// nothing.
void slotMaker(Editor& e) {
    for (auto& s : e.slots.selected()) e.addPending(MvLib::makeRef<SlotProgramSnapshot>(*s).get());
}

// Member order matters here. The fixture comes first because e and z refer into it, and the
// subscription comes last so that it ends before the events vector its callback writes to. The
// makers are likewise put back before values and log go away.
struct EditorTest : ::testing::Test {
    Fixture f;
    Editor& e = f.editor;
    Zelvic& z = *f.plugin;
    Log log;
    int values[EditKindCount] = {};
    Makers makers;
    std::vector<Event> events;
    Notifier<const Event>::Subscription eventSub;

    // Points the globals at this test's log and values before a group can open. Kinds not listed
    // here keep the entry the table already had.
    EditorTest() {
        g_log = &log;
        g_values = values;
        snapshotMakers()[int(Edit::GroupSoundParams)] = intMaker<Edit::GroupSoundParams>;
        snapshotMakers()[int(Edit::GroupSwitch)] = intMaker<Edit::GroupSwitch>;
        snapshotMakers()[int(Edit::GroupList)] = intMaker<Edit::GroupList>;
        snapshotMakers()[int(Edit::GroupContents)] = intMaker<Edit::GroupContents>;
        snapshotMakers()[int(Edit::ProgramContents)] = intMaker<Edit::ProgramContents>;
        snapshotMakers()[int(Edit::SlotContents)] = slotMaker;
        eventSub = e.listen([this](const Event& ev) { events.push_back(ev); });
    }
    // A step through an edit group that changes the value of kind k.
    void step(Edit k, int v) {
        // Opened before the assignment, so the snapshot remembers the old value. When the scope
        // closes, the step is queued only if v differs from it.
        Editor::ChangeScope scope(e, k);
        values[int(k)] = v;
    }
    MvLib::SharedRef<IntAction> action(const std::string& n, int& target, int v) {
        return MvLib::makeRef<IntAction>(log, n, target, v);
    }
};

}  // namespace

TEST_F(EditorTest, FreshEditorPointsAtPlaceholders) {
    EXPECT_EQ(e.currentWave, &MvPlug::Wave::none());
    EXPECT_EQ(e.currentMatrix, &WaveMatrix::none());
    EXPECT_EQ(e.currentSlot, &ProgramSlot::none());
    EXPECT_EQ(e.currentProgram, &Program::none());
    EXPECT_TRUE(e.undoActions().empty());
    EXPECT_EQ(e.cursor(), 0u);
    EXPECT_EQ(e.depth(), 0);
    EXPECT_TRUE(e.pendingKindSet().none());
    EXPECT_FALSE(e.isApplying());
    EXPECT_FALSE(e.canUndo());
    EXPECT_FALSE(e.canRedo());
    EXPECT_EQ(e.previewGroup.name, u"Preview");
    // The setting counts in hundredths: a preview volume of 80 would give an amp of 0.8.
    EXPECT_FLOAT_EQ(e.previewGroup.amp, float(z.settings().previewVolume) * 0.01f);
    EXPECT_EQ(e.previewGroup.output, Editor::firstFlaggedOutput(z.outputs));
    EXPECT_EQ(e.previewSlot.channel, 16);
    EXPECT_EQ(e.previewSlot.program(), nullptr);
    // With nothing chosen, the selections point at the containers of shared placeholder objects
    // and not at null.
    EXPECT_EQ(e.slots.container, &Performance::none().slots());
    EXPECT_EQ(e.groups.container, &Program::none().groups());
    EXPECT_EQ(e.splits.container, &emptySplitList());
    EXPECT_EQ(e.cells.container, &WaveMatrix::none());
    EXPECT_EQ(e.performances.container, &z.performances());
}

// The lowest enabled index wins, and 0 is the answer when no bus is enabled. Bus 5 is enabled
// before bus 2 to show that the position in the table decides, not the order of enabling.
TEST(EditorObject, FirstFlaggedOutput) {
    OutputBusTable t;
    for (auto& b : t) b.enabled = false;
    EXPECT_EQ(Editor::firstFlaggedOutput(t), 0);
    t[5].enabled = true;
    EXPECT_EQ(Editor::firstFlaggedOutput(t), 5);
    t[2].enabled = true;
    EXPECT_EQ(Editor::firstFlaggedOutput(t), 2);
}

TEST(EditorObject, QuestionsAnsweredFromAScript) {
    Fixture f;
    // The answers are used up in order: 0 is yes, 1 is no, and for a message box the number is the
    // index of the chosen button, here the third.
    f.editor.answers = {0, 1, 2};
    f.editor.rememberTick = true;
    EXPECT_TRUE(f.editor.askYesNo(u"Q", u"?", 0));
    EXPECT_FALSE(f.editor.askYesNo(u"Q", u"?", 0));
    bool remember = false;
    EXPECT_EQ(f.editor.messageBox(u"M", u"!", {u"a", u"b", u"c"}, 0, &remember), 2);
    EXPECT_TRUE(remember);
}

TEST(EditorObject, MadeWithThePluginThroughTheFactory) {
    Zelvic::setEditorFactory([](Zelvic& z) -> std::unique_ptr<EditorObject> {
        return std::make_unique<UiTest::ScriptedEditor>(z);
    });
    {
        EngineTest::Plugin p;
        auto* ed = dynamic_cast<Editor*>(p->editorObject());
        ASSERT_NE(ed, nullptr);
        EXPECT_EQ(ed->sampler, p.p);
    }
    // The factory is global and has to be taken out again, or plug-ins made by later tests would
    // get a scripted editor too.
    Zelvic::setEditorFactory(nullptr);
    EngineTest::Plugin p;
    EXPECT_EQ(p->editorObject(), nullptr);
}

// ---- Selection listeners of the editor -------------------------------------------------

namespace {
// Two performances over two programs: perf has s1 with p1 and s2 with p2, while perf2 has only s3,
// also with p2. Only p1 has groups, and only its first group has a split, so a test can tell from
// a container or a count which item was followed.
struct Items {
    MvLib::SharedRef<Program> p1 = MvLib::makeRef<Program>(u"P1"), p2 = MvLib::makeRef<Program>(u"P2");
    MvLib::SharedRef<Performance> perf = MvLib::makeRef<Performance>(u"Perf"),
                                  perf2 = MvLib::makeRef<Performance>(u"Perf2");
    MvLib::SharedRef<ProgramSlot> s1, s2, s3;
    Items(Zelvic& z) {
        p1->addGroup(MvLib::makeRef<Group>(u"G1").get());
        p1->addGroup(MvLib::makeRef<Group>(u"G2").get());
        p1->groups()[0]->addWaveSplit(MvPlug::Wave::none(), 0);
        s1 = MvLib::makeRef<ProgramSlot>(std::uint8_t(0), p1.get(), std::uint8_t(0));
        s2 = MvLib::makeRef<ProgramSlot>(std::uint8_t(1), p2.get(), std::uint8_t(0));
        s3 = MvLib::makeRef<ProgramSlot>(std::uint8_t(2), p2.get(), std::uint8_t(0));
        perf->addSlot(s1.get());
        perf->addSlot(s2.get());
        perf2->addSlot(s3.get());
        z.addProgram(p1.get()).addProgram(p2.get()).addPerformance(perf.get()).addPerformance(perf2.get());
    }
};
}  // namespace

// One selection sets off a chain: the performance moves the slot list, its first slot becomes
// current, that slot's program becomes current, and the group list follows the program. The group
// selection itself stays empty.
TEST_F(EditorTest, NewPerformanceSelectsItsFirstSlotAndThatSlotsProgram) {
    Items it(z);
    ASSERT_TRUE(e.performances.selectItem(it.perf.get(), true));
    EXPECT_EQ(z.currentPerformance, it.perf.get());
    EXPECT_EQ(e.slots.container, &it.perf->slots());
    EXPECT_EQ(std::vector<unsigned>(e.slots.indices.begin(), e.slots.indices.end()),
              std::vector<unsigned>{0});
    EXPECT_EQ(e.currentSlot, it.s1.get());
    EXPECT_EQ(e.currentProgram, it.p1.get());
    EXPECT_EQ(e.groups.container, &it.p1->groups());
    EXPECT_TRUE(e.groups.empty());
    EXPECT_EQ(e.sendEffects.container, &it.perf->effects);
    // Selecting a slot selects its program and assigns nothing.
    EXPECT_TRUE(e.slots.select(1, true));
    EXPECT_EQ(e.currentProgram, it.p2.get());
    // If following the slot were taken for the user choosing a program, one of the slots would be
    // assigned a program here and a step would be queued.
    EXPECT_EQ(it.s1->program(), it.p1.get());
    EXPECT_EQ(it.s2->program(), it.p2.get());
    EXPECT_TRUE(e.undoActions().empty());
    // Another performance: its first slot is the whole selection.
    e.performances.selectItem(it.perf2.get(), true);
    EXPECT_EQ(e.currentSlot, it.s3.get());
    EXPECT_EQ(e.slots.indices.size(), 1u);
    EXPECT_EQ(z.currentPerformance, it.perf2.get());
}

// With a real slot current, choosing a program also assigns it to that slot, through the
// SlotContents snapshot taken by slotMaker.
TEST_F(EditorTest, ProgramChosenForARealSlotIsOneUndoStepOfKindTen) {
    Items it(z);
    e.performances.selectItem(it.perf.get(), true);
    ASSERT_EQ(e.currentSlot, it.s1.get());
    // Selecting the performance may have set the mark already; reading it clears it, so the later
    // check sees only what the assignment did.
    z.testAndClearMidiKeyNames(0);
    EXPECT_TRUE(e.programs.selectItem(it.p2.get(), true));
    EXPECT_EQ(it.s1->program(), it.p2.get());
    ASSERT_EQ(e.undoActions().size(), 1u);
    EXPECT_EQ(e.undoActions()[0]->kind, std::uint8_t(Edit::SlotContents));
    EXPECT_TRUE(z.testAndClearMidiKeyNames(0));
    EXPECT_EQ(e.groups.container, &it.p2->groups());
    e.undo();
    EXPECT_EQ(it.s1->program(), it.p1.get());
    e.redo();
    EXPECT_EQ(it.s1->program(), it.p2.get());
    // Without a real slot nothing is assigned.
    Fixture g;
    Items it2(*g.plugin);
    g.editor.programs.selectItem(it2.p2.get(), true);
    EXPECT_EQ(g.editor.currentProgram, it2.p2.get());
    EXPECT_TRUE(g.editor.undoActions().empty());
}

// The split selection follows the group selection: choosing the first group selects its only
// split, and with no group left it falls back to the shared empty list.
TEST_F(EditorTest, DeselectingEveryGroupEmptiesTheSplitSelection) {
    Items it(z);
    e.programs.selectItem(it.p1.get(), true);
    e.groups.select(0, true);
    EXPECT_EQ(e.splits.container, &it.p1->groups()[0]->splits());
    EXPECT_EQ(e.splits.indices.size(), 1u);
    int told = 0;
    auto sub = e.splits.listen([&](SplitSelection&) { ++told; });
    EXPECT_TRUE(e.groups.deselect(it.p1->groups()[0].get()));
    EXPECT_EQ(e.splits.container, &emptySplitList());
    EXPECT_TRUE(e.splits.empty());
    // Changing the container and emptying the selection must reach listeners as a single
    // notification.
    EXPECT_EQ(told, 1);
    // Another program leaves no group selected.
    e.groups.select(1, true);
    e.programs.selectItem(it.p2.get(), true);
    EXPECT_TRUE(e.groups.empty());
}

TEST_F(EditorTest, EditorEventsMarkTheSlotsParameters) {
    Items it(z);
    e.performances.selectItem(it.perf.get(), true);
    z.testAndClearMidiKeyNames(0);
    struct Case {
        std::uint8_t kind;
        bool marks;
    };
    for (Case c : {Case{0, false},
                   {7, false},
                   {16, false},
                   {19, false},
                   {20, false},
                   {21, false},
                   {22, false},
                   {30, false},
                   {12, true},
                   {9, true},
                   {31, true},
                   {28, true}}) {
        e.notify(Event{c.kind, 0, nullptr});
        // Reading the mark also clears it, so a case cannot pass on the mark of the one before it.
        EXPECT_EQ(z.testAndClearMidiKeyNames(0), c.marks) << int(c.kind);
    }
}

// ---- Edit groups and the queue ----------------------------------------------------------

TEST_F(EditorTest, GroupThatChangesNothingPushesNothingAndKeepsTheRedoTail) {
    step(Edit::GroupSoundParams, 1);
    step(Edit::GroupSoundParams, 2);
    e.undo();
    // Two steps queued and one undone: the cursor stands at 1 of 2, which leaves exactly one step
    // to redo.
    ASSERT_EQ(e.cursor(), 1u);
    { Editor::ChangeScope scope(e, Edit::GroupSoundParams, Edit::GroupSwitch); }
    // Both snapshots of the empty group equal the present values and are dropped. Had anything
    // been pushed, the step after the cursor would have been cut off and the redo below would do
    // nothing.
    EXPECT_EQ(e.undoActions().size(), 2u);
    EXPECT_EQ(e.cursor(), 1u);
    EXPECT_TRUE(e.canRedo());
    EXPECT_TRUE(e.pendingActions().empty());
    e.redo();
    EXPECT_EQ(values[int(Edit::GroupSoundParams)], 2);
}

TEST_F(EditorTest, OneSurvivorIsPushedAloneTwoBecomeABundle) {
    {
        // Two kinds are snapshotted but only GroupContents changes, so the GroupList snapshot is
        // dropped and the survivor goes into the queue without a bundle around it.
        Editor::ChangeScope scope(e, Edit::GroupList, Edit::GroupContents);
        values[int(Edit::GroupContents)] = 5;
    }
    ASSERT_EQ(e.undoActions().size(), 1u);
    EXPECT_EQ(e.undoActions()[0]->kind, std::uint8_t(Edit::GroupContents));
    log.take();
    {
        // The second scope closes first and only lowers the depth. The closing of the first one
        // ends the group and bundles both snapshots.
        Editor::ChangeScope a(e, Edit::GroupSoundParams);
        Editor::ChangeScope b(e, Edit::GroupSwitch);
        values[int(Edit::GroupSoundParams)] = 1;
        values[int(Edit::GroupSwitch)] = 2;
    }
    ASSERT_EQ(e.undoActions().size(), 2u);
    auto* bundle = dynamic_cast<Editor::RestoreMultiple*>(e.undoActions()[1].get());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->kind, BundleKind);
    EXPECT_EQ(std::u16string(bundle->name()), u"Int");
    // Members are asked before they are bundled; the bundle itself does not answer the question
    // and throws.
    EXPECT_THROW(bundle->isUndoable(e), std::runtime_error);
    // Entering the queue: each member's finish, in creation order; no notify.
    EXPECT_EQ(log.take(), "finish 22,finish 24");
    events.clear();
    e.undo();
    // Undo runs the members backwards and redo runs them forwards, each followed at once by its
    // own notification. A later member may rest on what an earlier one did, so it has to be taken
    // back first.
    EXPECT_EQ(log.take(), "revert 24,notify 24,revert 22,notify 22");
    EXPECT_EQ(values[int(Edit::GroupSoundParams)], 0);
    EXPECT_EQ(values[int(Edit::GroupSwitch)], 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, 24);
    EXPECT_EQ(events[1].kind, 22);
    e.redo();
    EXPECT_EQ(log.take(), "apply 22,notify 22,apply 24,notify 24");
    EXPECT_EQ(values[int(Edit::GroupSwitch)], 2);
}

TEST_F(EditorTest, NestedGroupsMakeOneStepAndAKindIsSnapshottedOnce) {
    std::vector<Edit> begun;
    auto sub = e.listenBeginEdit([&](const Edit& k) { begun.push_back(k); });
    e.beginEdit(Edit::GroupSoundParams);
    e.beginEdit(Edit::GroupSoundParams);
    e.beginEdit(Edit::GroupSwitch);
    // The depth is now 3 but there are only two snapshots: beginning a kind that is already
    // pending neither records it again nor tells the listeners.
    EXPECT_EQ(e.pendingActions().size(), 2u);
    EXPECT_EQ(begun, (std::vector<Edit>{Edit::GroupSoundParams, Edit::GroupSwitch}));
    values[int(Edit::GroupSoundParams)] = 3;
    values[int(Edit::GroupSwitch)] = 4;
    e.endEdit();
    e.endEdit();
    // Two of the three begins are closed, so the group is still open, nothing is queued and undo
    // is refused.
    EXPECT_TRUE(e.undoActions().empty());
    EXPECT_FALSE(e.canUndo());
    e.undo();  // refused inside a group
    EXPECT_EQ(values[int(Edit::GroupSwitch)], 4);
    e.endEdit();
    EXPECT_EQ(e.undoActions().size(), 1u);
    EXPECT_TRUE(e.pendingKindSet().none());
    e.endEdit();  // at depth 0: ignored
    EXPECT_EQ(e.depth(), 0);
    // The two values went into the queue as one bundle, so a single undo restores both.
    e.undo();
    EXPECT_EQ(values[int(Edit::GroupSoundParams)], 0);
    EXPECT_EQ(values[int(Edit::GroupSwitch)], 0);
}

TEST_F(EditorTest, QueueSizeLimits) {
    struct Case {
        int size;
        std::size_t kept;
    };
    // Size 3 keeps the newest three of five actions, 0 keeps none, -1 sets no limit, and 50 is
    // never reached.
    for (Case c : {Case{3, 3}, {0, 0}, {-1, 5}, {50, 5}}) {
        z.settings().undoQueueSize = c.size;
        // Each case starts from an empty queue, so the counts below cover its own five actions
        // only.
        e.clearUndoQueue();
        int v = 0;
        std::vector<MvLib::SharedRef<IntAction>> made;
        for (int i = 1; i <= 5; ++i) {
            made.push_back(action(std::to_string(i), v, i));
            // The action is carried out whatever the limit; with size 0 the value still reaches 5,
            // but nothing can be undone.
            e.perform(made.back().get());
        }
        EXPECT_EQ(v, 5);
        ASSERT_EQ(e.undoActions().size(), c.kept) << c.size;
        EXPECT_EQ(e.cursor(), c.kept);
        if (c.kept) {
            // The oldest actions are the ones dropped: with 3 kept, the front is made[2], the
            // action that set 3.
            EXPECT_EQ(e.undoActions().front().get(), made[5 - c.kept].get()) << c.size;
        }
        EXPECT_EQ(e.canUndo(), c.kept != 0);
        // The queue holds one reference to each kept action.
        for (std::size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(made[i]->refCount(), i >= 5 - c.kept ? 2 : 1) << c.size << " " << i;
        for (std::size_t i = 0; i < c.kept; ++i) e.undo();
        // Undoing all that was kept goes back to the value before the oldest kept action: with 3
        // kept, from 5 down to 2.
        EXPECT_EQ(v, int(5 - c.kept)) << c.size;
    }
}

TEST_F(EditorTest, PushInTheMiddleCutsTheRedoTail) {
    int v = 0;
    auto a = action("a", v, 1), b = action("b", v, 2), c = action("c", v, 3);
    e.perform(a.get());
    e.perform(b.get());
    e.undo();
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(e.canRedo());
    e.perform(c.get());
    // The local variable holds the last reference, so the queue has let go of the undone action
    // and not merely moved its cursor.
    EXPECT_EQ(b->refCount(), 1);
    ASSERT_EQ(e.undoActions().size(), 2u);
    EXPECT_EQ(e.undoActions()[1].get(), c.get());
    EXPECT_FALSE(e.canRedo());
}

TEST_F(EditorTest, PerformTellsBeginListenersAndQueuesOnlyUndoableActions) {
    std::vector<Edit> begun;
    auto sub = e.listenBeginEdit([&](const Edit& k) { begun.push_back(k); });
    int v = 0;
    auto a = MvLib::makeRef<IntAction>(log, "a", v, 7, Edit::WaveData);
    a->snapshot = true;  // undoable only when it changed something: it swapped 7 in
    e.perform(a.get());
    EXPECT_EQ(begun, std::vector<Edit>{Edit::WaveData});
    EXPECT_EQ(e.undoActions().size(), 1u);
    EXPECT_EQ(log.take(), "apply a,finish a");
    int w = 3;
    // Target and value are both 3, so applying it changes nothing. It is carried out but finds no
    // difference afterwards and stays out of the queue.
    auto same = MvLib::makeRef<IntAction>(log, "same", w, 3);
    same->snapshot = true;
    e.perform(same.get());
    EXPECT_EQ(e.undoActions().size(), 1u);

    // A throwing apply: not pushed, applying cleared.
    struct Throws : IntAction {
        using IntAction::IntAction;
        void apply(Editor&) override { throw std::runtime_error("boom"); }
    };
    auto t = MvLib::makeRef<Throws>(log, "t", v, 1);
    // The exception has to reach the caller with the applying flag cleared on the way. A flag left
    // set would make the editor refuse undo from then on.
    EXPECT_THROW(e.perform(t.get()), std::runtime_error);
    EXPECT_FALSE(e.isApplying());
    EXPECT_EQ(e.undoActions().size(), 1u);
}

TEST_F(EditorTest, UndoRefusedWhileApplyingAndBeginsRecordNothing) {
    int v = 0;
    auto a = action("a", v, 1);
    e.perform(a.get());
    struct Reentrant : IntAction {
        using IntAction::IntAction;
        void apply(Editor& ed) override {
            IntAction::apply(ed);
            canUndoInside = ed.canUndo();
            // Called from inside an apply, this must do nothing. If it went through, it would
            // revert the first action in the middle of the second, and v would not end at 2.
            ed.undo();
            // Begin and end still have to pair up during an apply, but no snapshot is made, so
            // what an action changes is not recorded a second time.
            ed.beginEdit(Edit::GroupSoundParams);
            pendingInside = ed.pendingActions().size();
            ed.endEdit();
        }
        bool canUndoInside = true;
        // Starts at a number the check cannot accept, so a pass proves that apply ran and stored
        // the real count. The flag above starts at true for the same reason.
        std::size_t pendingInside = 99;
    };
    auto r = MvLib::makeRef<Reentrant>(log, "r", v, 2);
    e.perform(r.get());
    EXPECT_FALSE(r->canUndoInside);
    EXPECT_EQ(r->pendingInside, 0u);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(e.undoActions().size(), 2u);
}

TEST_F(EditorTest, OnlySetChangesPending) {
    EXPECT_TRUE(e.onlySetChangesPending());
    for (int k = 0; k < EditKindCount; ++k) {
        e.beginEdit(Edit(k));
        // Kinds 0 to 8 count as changes to the set and kinds from 9 on do not. With nothing
        // pending the answer is true as well, as the first check shows.
        EXPECT_EQ(e.onlySetChangesPending(), k <= 8) << k;
        e.endEdit();
    }
    struct Probe : IntAction {
        using IntAction::IntAction;
        void apply(Editor& ed) override {
            IntAction::apply(ed);
            inside = ed.onlySetChangesPending();
        }
        bool inside = true;
    };
    int v = 0;
    auto p = MvLib::makeRef<Probe>(log, "p", v, 1);
    e.perform(p.get());
    // While an action is being applied the answer is false, even though no group is open.
    EXPECT_FALSE(p->inside);
}

TEST_F(EditorTest, NotifyPendingBroadcastsTheOpenGroupWhileApplying) {
    bool applyingSeen = false;
    auto sub = e.listen([&](const Event&) { applyingSeen = e.isApplying(); });
    e.beginEdit(Edit::GroupSoundParams);
    e.beginEdit(Edit::GroupSwitch);
    events.clear();
    // Sends one event for each pending kind, in the order the kinds were begun, and leaves the
    // group open, so both endEdit calls are still needed.
    e.notifyPending();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, 22);
    EXPECT_EQ(events[1].kind, 24);
    EXPECT_TRUE(applyingSeen);
    EXPECT_FALSE(e.isApplying());
    e.endEdit();
    e.endEdit();
}

TEST_F(EditorTest, KindsBeyondTheTableAreRejected) {
    try {
        e.beginEdit(Edit(29));
        FAIL();
    } catch (const std::out_of_range&) {
    }
    // The rejected begin must not count towards the depth. No endEdit would follow it, and undo
    // would stay refused as if a group were open.
    EXPECT_EQ(e.depth(), 0);
}

TEST_F(EditorTest, SlotMarksAtTheGroupsEnd) {
    Items it(z);
    e.performances.selectItem(it.perf.get(), true);
    z.testAndClearMidiProgramNames(0);
    z.testAndClearMidiKeyNames(0);
    struct Case {
        Edit kind;
        bool program, params;
    };
    // Nothing is changed inside these groups and no step is queued, so the marks depend on the
    // kind alone and are set when the group closes.
    for (Case c : {Case{Edit::GroupContents, true, false},
                   {Edit::ProgramContents, false, true},
                   {Edit::GroupSwitch, false, false}}) {
        { Editor::ChangeScope s(e, c.kind); }
        EXPECT_EQ(z.testAndClearMidiProgramNames(0), c.program) << int(c.kind);
        EXPECT_EQ(z.testAndClearMidiKeyNames(0), c.params) << int(c.kind);
    }
}

TEST_F(EditorTest, PushRevalidatesSelections) {
    Items it(z);
    e.programs.selectItem(it.p1.get(), true);
    // Passing false adds to the selection where true replaces it, so both groups end up selected.
    e.groups.select(0, false);
    e.groups.select(1, false);
    ASSERT_EQ(e.groups.indices.size(), 2u);
    int told = 0;
    auto sub = e.groups.listen([&](GroupSelection&) { ++told; });
    MvLib::SharedRef<Group> g2 = it.p1->groups()[1];
    // Takes the second group out without telling the editor, which leaves index 1 selected but
    // past the end of the list. The next push has to notice this.
    it.p1->groups().pop_back();
    step(Edit::GroupSoundParams, 9);
    EXPECT_EQ(std::vector<unsigned>(e.groups.indices.begin(), e.groups.indices.end()),
              std::vector<unsigned>{0});
    EXPECT_EQ(e.groups.current, 0);  // the largest remaining one
    EXPECT_EQ(told, 1);
    // undo does not revalidate
    it.p1->groups().clear();
    // The list is now empty, yet index 0 stays selected after the undo: only a push checks the
    // selections against their containers.
    e.undo();
    EXPECT_EQ(e.groups.indices.size(), 1u);
}

namespace {
int g_updateDisplays = 0;
// Plays the host for the dispatcher: it reports VST 2.4 when asked for its version, counts the
// requests to refresh the display, and answers everything else with 0.
intptr_t countingHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == vst2::audioMasterVersion) return 2400;
    if (opcode == vst2::audioMasterUpdateDisplay) ++g_updateDisplays;
    return 0;
}
}  // namespace

TEST(EditorUndo, UndoAndRedoTellTheHost) {
    auto* z = new Zelvic;
    auto* d = new MvPlug::VSTDispatcher(z, countingHost);
    // Gives up the reference held since creation. The dispatcher keeps the plug-in alive until it
    // is deleted at the end of the test.
    static_cast<MvPlug::AudioPlugin*>(z)->release();
    {
        // The editor has a block of its own so that it is gone before the dispatcher is deleted,
        // since it refers to the plug-in.
        UiTest::ScriptedEditor e(*z);
        Log log;
        int v = 0;
        auto a = MvLib::makeRef<IntAction>(log, "a", v, 1);
        e.perform(a.get());
        // Clears what the setup and the first action may have left, so the flag and the counter
        // show the effect of undo and redo alone.
        z->testAndClearProgramsChanged();
        g_updateDisplays = 0;
        e.undo();
        EXPECT_TRUE(z->testAndClearProgramsChanged());
        EXPECT_EQ(g_updateDisplays, 1);
        e.redo();
        EXPECT_TRUE(z->testAndClearProgramsChanged());
        EXPECT_EQ(g_updateDisplays, 2);
        e.redo();  // nothing to redo: silent
        EXPECT_EQ(g_updateDisplays, 2);
    }
    delete d;
}

TEST_F(EditorTest, ReplacingTheSoundSetDropsTheOpenGroupAndTheQueue) {
    Items it(z);
    e.performances.selectItem(it.perf.get(), true);
    step(Edit::GroupSoundParams, 1);
    e.beginEdit(Edit::GroupSwitch);
    ASSERT_EQ(e.pendingActions().size(), 1u);
    // At this point there is one queued step and one open group. Both remember parts of the old
    // set, so neither may outlive it.
    z.newBank();
    EXPECT_TRUE(e.pendingActions().empty());
    EXPECT_TRUE(e.undoActions().empty());
    EXPECT_EQ(e.cursor(), 0u);
    EXPECT_EQ(e.currentSlot, &ProgramSlot::none());
    EXPECT_EQ(e.currentProgram, &Program::none());
    // The value now differs from the one snapshotted, so a surviving snapshot would be queued by
    // the endEdit below. The empty queue proves that it was dropped.
    values[int(Edit::GroupSwitch)] = 5;
    e.endEdit();
    EXPECT_TRUE(e.undoActions().empty());
}

namespace {
// Holds a reference to the group, so an undone group stays alive and redo puts the same object
// back. The program is a plain pointer that the caller must keep alive for as long as the action
// exists.
class AddGroup : public UiAction {
  public:
    AddGroup(Program& p, Group& g) : UiAction(Edit::GroupList), program(&p), group(&g) {}
    void apply(Editor& e) override {
        Zelvic::Lock lock(e.engine());
        program->groups().push_back(group);
    }
    void revert(Editor& e) override {
        Zelvic::Lock lock(e.engine());
        // Voices of the group are stopped before it leaves the list, under the same lock, so none
        // goes on playing a group the program no longer has.
        e.engine().stopVoicesOfGroup(group.get());
        std::erase(program->groups(), group);
    }
    const char16_t* name() const override { return u"Add group"; }
    Program* program;
    MvLib::SharedRef<Group> group;
};
}  // namespace

TEST_F(EditorTest, NewInsertUnitsGetProcessorsAfterPushUndoAndRedo) {
    Items it(z);
    auto g = MvLib::makeRef<Group>(u"Fx");
    g->setInsert(FX::Insert::create(int(FX::InsertType::Distortion)));
    // The group took its own reference in setInsert; releasing the one from creation leaves the
    // group as the insert's owner.
    g->insert()->release();
    const FX::Insert& unit = *g->insert();
    ASSERT_EQ(z.takeInsertProcessor(unit), nullptr);
    e.perform(MvLib::makeRef<AddGroup>(*it.p1, *g).get());
    // This takes the processor away, and none is found after the undo, so the one found after the
    // redo must have been made by the redo.
    EXPECT_NE(z.takeInsertProcessor(unit), nullptr);
    e.undo();
    EXPECT_EQ(z.takeInsertProcessor(unit), nullptr);
    e.redo();
    EXPECT_NE(z.takeInsertProcessor(unit), nullptr);
}

TEST_F(EditorTest, PushWhileBusyQueuesWhileApplying) {
    struct Probe : IntAction {
        using IntAction::IntAction;
        // Runs when the action enters the queue, which is the moment the flag has to be set; by
        // the time pushWhileBusy returns it is clear again.
        void finish(Editor& ed) override {
            applyingAtFinish = ed.isApplying();
            IntAction::finish(ed);
        }
        bool applyingAtFinish = false;
    };
    int v = 0;
    auto p = MvLib::makeRef<Probe>(log, "p", v, 1);
    e.pushWhileBusy(p.get());
    EXPECT_TRUE(p->applyingAtFinish);
    EXPECT_FALSE(e.isApplying());
    EXPECT_EQ(e.undoActions().size(), 1u);
    EXPECT_TRUE(e.canUndo());
}

TEST_F(EditorTest, DropUnchangedAsksEachOnceInOrderAndKeepsTheOrder) {
    // Gives the answer fixed at construction and logs each question, so the log shows how often
    // and in what order the actions were asked.
    struct Asked : IntAction {
        Asked(Log& l, std::string n, int& t, bool keep) : IntAction(l, std::move(n), t, t), keep(keep) {}
        bool isUndoable(Editor&) override {
            log.add("asked", label);
            return keep;
        }
        bool keep;
    };
    int v = 0;
    Editor::Actions list;
    // Dropped and kept actions alternate, so both kept ones have to move forward: "b" from index 1
    // to 0 and "d" from 3 to 1.
    for (auto [n, keep] : {std::pair{"a", false}, {"b", true}, {"c", false}, {"d", true}})
        list.push_back(MvLib::makeRef<Asked>(log, n, v, keep));
    // As with std::remove_if, the result is the end of the kept part; only the entries before it
    // are checked.
    auto end = Editor::dropUnchanged(list.begin(), list.end(), e);
    EXPECT_EQ(log.take(), "asked a,asked b,asked c,asked d");
    ASSERT_EQ(end - list.begin(), 2);
    EXPECT_EQ(static_cast<IntAction*>(list[0].get())->label, "b");
    EXPECT_EQ(static_cast<IntAction*>(list[1].get())->label, "d");
}

namespace {
// The whole sound set as the plug-in saves it for the host.
std::vector<unsigned char> chunkOf(Zelvic& z, const MvTest::TempDir& dir, int n) {
    // The number gives every saved state a file of its own within the test's folder.
    const auto f = dir / ("chunk" + std::to_string(n));
    {
        std::u16string path;
        for (char c : f.string()) path += char16_t(c);
        MvLib::IO::FileWriter w(MvLib::FS::FileInfo(path, 0, 0));
        EXPECT_TRUE(z.saveChunk(w, u"", false));
        // The data has to be written out before the file is read back; the writer also ends with
        // this block.
        w.flush();
    }
    return MvTest::readFile(f);
}
}  // namespace

TEST_F(EditorTest, UndoAndRedoRoundTripsMatchTheSavedState) {
    MvTest::TempDir dir;
    Items it(z);
    e.performances.selectItem(it.perf.get(), true);
    e.slots.select(1, true);  // s2 with p2
    const auto before = chunkOf(z, dir, 0);
    e.programs.selectItem(it.p1.get(), true);  // assigns p1 to s2
    ASSERT_EQ(it.s2->program(), it.p1.get());
    const auto after = chunkOf(z, dir, 1);
    // If the two states saved alike, the comparisons below would pass without proving anything.
    ASSERT_NE(before, after);
    e.undo();
    EXPECT_EQ(chunkOf(z, dir, 2), before);
    e.redo();
    EXPECT_EQ(chunkOf(z, dir, 3), after);
    // A second undo shows that the swap still holds the right program after a full round of undo
    // and redo.
    e.undo();
    EXPECT_EQ(chunkOf(z, dir, 4), before);
}

TEST_F(EditorTest, LoadingAStateChunkClearsTheQueue) {
    MvTest::TempDir dir;
    Items it(z);
    const auto saved = chunkOf(z, dir, 0);
    e.performances.selectItem(it.perf.get(), true);
    step(Edit::GroupSoundParams, 1);
    ASSERT_EQ(e.undoActions().size(), 1u);
    MvLib::IO::ByteReader r(saved.data(), saved.size());
    // The chunk describes the same items, yet loading it still resets the editor: the queued step
    // is gone and the current slot is the placeholder again.
    ASSERT_TRUE(z.loadChunk(r, u"", false));
    EXPECT_TRUE(e.undoActions().empty());
    EXPECT_EQ(e.currentSlot, &ProgramSlot::none());
    EXPECT_FALSE(e.canUndo());
}
