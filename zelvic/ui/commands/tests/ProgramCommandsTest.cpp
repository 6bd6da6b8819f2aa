// The program and performance commands over the frame's bank: one undo step
// each, and the slots that played a deleted program follow it and come back.
#include <gtest/gtest.h>

#include <functional>

#include "zelvic/docs/Icon.h"
#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/tests/CommandSteps.h"

using namespace ZV;
using namespace ZV::Ui;
using UiTest::BankState;
using UiTest::oneStep;
using UiTest::refused;
using UiTest::UndoFrame;

namespace {

// The frame's bank without the plug-in's own starting performance and program.
void onlyFrameItems(UndoFrame& f) {
    // Both pointers are read before the lock block, while the plug-in's own performance and
    // program still stand at the front of their lists. After the removals, front() gives the
    // frame's items.
    Performance* first = f.z.performances().front().get();
    Program* program = f.z.programs().front().get();
    {
        Zelvic::Lock lock(f.z);
        // Voices are stopped before the removals and under the same lock, so none is still playing
        // the program when it leaves the bank.
        f.z.stopAllVoices();
        f.z.removePerformance(first);
        f.z.removeProgram(program);
    }
    // The current items may still be the ones just removed, so a slot of the frame is selected.
    // The queue is then emptied, so that no undo in a test can reach back into this setup.
    f.selectSlot(0, 0);
    f.e.clearUndoQueue();
}

// Undo of a list snapshot makes the list's last item current, so a deleted
// performance is checked by the list it leaves and gets back.
void listStep(UndoFrame& f, const std::function<void()>& command, const std::function<void()>& check) {
    // A copy of the list, not a reference to it: the command changes the live list, and undo has
    // to bring it back to this order.
    const auto before = f.z.performances();
    const std::size_t steps = f.e.cursor();
    command();
    EXPECT_EQ(f.e.cursor(), steps + 1) << "one step";
    // Runs between the command and the undo, because the undo changes which performance is current
    // and the checks look at exactly that.
    check();
    const auto after = f.z.performances();
    f.e.undo();
    EXPECT_EQ(f.z.performances(), before) << "undo";
    f.e.redo();
    EXPECT_EQ(f.z.performances(), after) << "redo";
}

std::vector<std::u16string> programNames(Zelvic& z) {
    std::vector<std::u16string> out;
    for (const auto& p : z.programs()) out.push_back(p->name);
    return out;
}

}  // namespace

TEST(ProgramCommands, NewAndDuplicateNames) {
    UndoFrame f;
    onlyFrameItems(f);
    f.selectSlot(0, 0);
    oneStep(f, [&] { f.e.newProgram(); });
    EXPECT_EQ(f.e.currentProgram->name, u"New Program");
    EXPECT_EQ(f.slots[0]->program(), f.e.currentProgram) << "the current slot plays it";
    oneStep(f, [&] { f.e.newProgram(); });
    // "New Program" is taken by the first call, so the second gets the first free number.
    EXPECT_EQ(f.e.currentProgram->name, u"New Program (1)");

    // A name that already ends in a number. The duplicate drops " (3)" and counts from 1 again,
    // giving "Piano (1)" rather than "Piano (4)" or "Piano (3) (1)".
    f.programs[1]->name = u"Piano (3)";
    f.selectSlot(0, 1);
    oneStep(f, [&] { f.e.duplicateProgram(); });
    Program* copy = f.e.currentProgram;
    EXPECT_EQ(copy->name, u"Piano (1)");
    // An ASSERT, since the next line indexes both group lists. Different group pointers prove a
    // deep copy: with shared groups, an edit to the duplicate would change the original too.
    ASSERT_EQ(copy->groups().size(), f.programs[1]->groups().size());
    EXPECT_NE(copy->groups()[0].get(), f.programs[1]->groups()[0].get()) << "groups of its own";

    f.e.currentProgram = &Program::none();
    refused(f, [&] { f.e.duplicateProgram(); });
}

TEST(ProgramCommands, DeleteRepointsSlotsAndUndoRestoresCounts) {
    UndoFrame f;
    onlyFrameItems(f);
    f.selectSlot(0, 0);
    f.e.newProgram();  // three programs; slot 0 of Perf A plays the third
    Program* third = f.e.currentProgram;
    ASSERT_EQ(f.z.programs().size(), 3u);
    // Taken after newProgram has already touched slot 0, so the undo below must return to exactly
    // these numbers. Slot 1 plays another program and serves as the control.
    const int count = f.slots[0]->modCount();
    const int otherCount = f.slots[1]->modCount();

    oneStep(f, [&] { f.e.deleteProgram(third); });
    EXPECT_EQ(programNames(f.z), (std::vector<std::u16string>{u"P0", u"P1"}));
    // The deleted program stood last, at index 2, so the slot falls back to index 1.
    EXPECT_EQ(f.slots[0]->program(), f.programs[1].get()) << "the new last program";
    EXPECT_EQ(f.e.currentProgram, f.programs[1].get());
    f.e.undo();
    EXPECT_EQ(f.z.programs()[2].get(), third);
    EXPECT_EQ(f.slots[0]->program(), third);
    EXPECT_EQ(f.slots[0]->modCount(), count);
    EXPECT_EQ(f.slots[1]->modCount(), otherCount);
}

TEST(ProgramCommands, DeletingAProgramNoSlotPlaysKeepsItsPlace) {
    UndoFrame f;
    onlyFrameItems(f);
    // The local reference keeps the program alive while it is out of the bank, so the pointer
    // given to deleteProgram stays valid.
    auto unused = MvLib::makeRef<Program>(u"Unused");
    {
        Zelvic::Lock lock(f.z);
        // Put at the front, where a wrong undo shows: appending on restore would give P0, P1,
        // Unused. Writing to the list directly also records no undo step.
        f.z.programs().insert(f.z.programs().begin(), unused);
    }
    oneStep(f, [&] { f.e.deleteProgram(unused.get()); });
    EXPECT_EQ(programNames(f.z), (std::vector<std::u16string>{u"P0", u"P1"}));
    f.e.undo();
    EXPECT_EQ(programNames(f.z), (std::vector<std::u16string>{u"Unused", u"P0", u"P1"}));
}

TEST(ProgramCommands, DeletingTheOnlyProgramLeavesNone) {
    UndoFrame f;
    onlyFrameItems(f);
    f.selectSlot(1, 0);  // Perf B's slot plays P1
    {
        Zelvic::Lock lock(f.z);
        f.z.removeProgram(f.programs[0].get());
    }
    f.e.clearUndoQueue();
    oneStep(f, [&] { f.e.deleteProgram(f.programs[1].get()); });
    EXPECT_TRUE(f.z.programs().empty());
    // Slot 2 belongs to Perf B and slot 1 to Perf A. Both played P1, so the repointing has to
    // reach beyond the current performance.
    EXPECT_EQ(f.slots[2]->program(), &Program::none());
    EXPECT_EQ(f.slots[1]->program(), &Program::none());

    // Not in the list: refused, no step.
    refused(f, [&] { f.e.deleteProgram(f.programs[0].get()); });
}

TEST(PerformanceCommands, NewDuplicateAndDelete) {
    UndoFrame f;
    onlyFrameItems(f);
    {
        SCOPED_TRACE("new");
        oneStep(f, [&] { f.e.newPerformance(); });
    }
    Performance* p = f.z.currentPerformance;
    EXPECT_EQ(p->name, u"New Performance");
    // A new performance is playable at once: one slot with the bank's first program. Channels
    // count from 0 and slot names from 1, hence channel 0 and "Ch01".
    ASSERT_EQ(p->slots().size(), 1u);
    EXPECT_EQ(p->slots()[0]->channel, 0);
    EXPECT_EQ(p->slots()[0]->name, u"Ch01");
    EXPECT_EQ(p->slots()[0]->program(), f.programs[0].get());

    f.e.performances.selectItem(f.performances[0].get(), true);
    {
        SCOPED_TRACE("duplicate");
        oneStep(f, [&] { f.e.duplicatePerformance(); });
    }
    Performance* copy = f.z.currentPerformance;
    EXPECT_EQ(copy->name, u"Perf A (1)");
    ASSERT_EQ(copy->slots().size(), 2u);
    // The slots are copied, but the program they play is shared with the original.
    EXPECT_NE(copy->slots()[0].get(), f.slots[0].get());
    EXPECT_EQ(copy->slots()[0]->program(), f.slots[0]->program());

    f.e.performances.selectItem(f.performances[0].get(), true);
    // Perf B becomes current after Perf A goes, so the duplicate made above was not inserted
    // between the two.
    listStep(
        f, [&] { f.e.deleteCurrentPerformance(); },
        [&] { EXPECT_EQ(f.z.currentPerformance, f.performances[1].get()) << "its successor"; });
    const auto& list = f.z.performances();
    f.e.performances.selectItem(list.back().get(), true);
    // Both pointers are read before the command runs, since list refers to the live list and its
    // last two places change with the deletion.
    Performance* last = list.back().get();
    Performance* before = list[list.size() - 2].get();
    listStep(
        f, [&] { f.e.deletePerformance(last); },
        [&] { EXPECT_EQ(f.z.currentPerformance, before) << "its predecessor when last"; });

    f.e.performances.clear();
    f.z.setCurrentPerformance(&Performance::none());
    refused(f, [&] { f.e.duplicatePerformance(); });
}

TEST(SlotCommands, AddFollowsTheLastSlotsChannel) {
    UndoFrame f;
    onlyFrameItems(f);
    f.selectSlot(0, 0);
    Performance& p = *f.performances[0];  // slots on channels 0 and 1
    // Moved from 1 to 3 so that the two possible rules differ: last channel plus one gives 4,
    // while the number of slots would give 2.
    f.slots[1]->channel = 3;
    oneStep(f, [&] { f.e.addSlot(); });
    ASSERT_EQ(p.slots().size(), 3u);
    EXPECT_EQ(p.slots()[2]->channel, 4);
    EXPECT_EQ(p.slots()[2]->program(), f.slots[1]->program());
    EXPECT_EQ(f.e.currentSlot, p.slots()[2].get());

    // From 15 on the channel no longer advances, so the new slot repeats it. The second pass sets
    // 16 on the slot the first one added.
    for (std::uint8_t last : {std::uint8_t(15), std::uint8_t(16)}) {
        p.slots().back()->channel = last;
        f.e.addSlot();
        EXPECT_EQ(p.slots().back()->channel, last);
    }

    // A performance without slots starts on channel 0 with the first program.
    f.e.performances.selectItem(f.performances[1].get(), true);
    f.e.slots.selectAll();
    f.e.removeSlots();
    ASSERT_TRUE(f.performances[1]->slots().empty());
    f.e.addSlot();
    ASSERT_EQ(f.performances[1]->slots().size(), 1u);
    EXPECT_EQ(f.performances[1]->slots()[0]->channel, 0);
    EXPECT_EQ(f.performances[1]->slots()[0]->program(), f.programs[0].get());
}

TEST(SlotCommands, DuplicateGoesRightAfterAndRemoveSelectsWhatIsLeft) {
    UndoFrame f;
    onlyFrameItems(f);
    f.selectSlot(0, 0);
    Performance& p = *f.performances[0];
    // The selection is checked in the callback, straight after the command, before undo and redo
    // can move it.
    oneStep(
        f, [&] { f.e.duplicateSlot(); }, [&] { EXPECT_EQ(f.e.slots.indices, (std::set<unsigned>{1})); });
    ASSERT_EQ(p.slots().size(), 3u);
    EXPECT_EQ(p.slots()[0].get(), f.slots[0].get());
    EXPECT_EQ(p.slots()[2].get(), f.slots[1].get());
    EXPECT_EQ(*p.slots()[1], *f.slots[0]);

    // The first call starts a new selection and the second adds to it, so slots 1 and 2 go
    // together in one step.
    f.e.slots.select(1, true);
    f.e.slots.select(2, false);
    oneStep(f, [&] { f.e.removeSlots(); });
    EXPECT_EQ(p.slots().size(), 1u);
    EXPECT_EQ(f.e.slots.indices, (std::set<unsigned>{0}));
    f.e.slots.selectAll();
    oneStep(f, [&] { f.e.removeSlots(); });
    EXPECT_TRUE(p.slots().empty());
    EXPECT_TRUE(f.e.slots.empty());

    // The current slot not in the performance: refused.
    f.e.currentSlot = f.slots[2].get();
    refused(f, [&] { f.e.duplicateSlot(); });
}

TEST(SlotCommands, IconsComeAndGoWithTheirCounts) {
    UndoFrame f;
    onlyFrameItems(f);
    Program& p = *f.programs[0];
    const int count = p.modCount();
    // The program has no icon yet, so there is nothing for an empty name to take away.
    refused(f, [&] { f.e.assignIcon(&p, u""); });
    f.e.assignIcon(&p, u"#Piano");
    ASSERT_TRUE(p.icon);
    EXPECT_EQ(p.icon->name, u"#Piano");
    EXPECT_EQ(p.modCount(), count + 1);
    const std::size_t steps = f.e.undoActions().size();
    f.e.assignIcon(&p, u"#Piano");
    EXPECT_EQ(f.e.undoActions().size(), steps) << "the same icon again";
    f.e.assignIcon(&p, u"");
    EXPECT_FALSE(p.icon);
    // Two undos for two recorded steps: the first brings back the removed icon, the second takes
    // off the assigned one. The repeated assignment in between added none.
    f.e.undo();
    EXPECT_EQ(p.icon->name, u"#Piano");
    f.e.undo();
    EXPECT_FALSE(p.icon);
    // Undo puts the old count back instead of raising it once more, so the program reads as
    // untouched.
    EXPECT_EQ(p.modCount(), count);
    f.e.redo();
    EXPECT_EQ(p.icon->name, u"#Piano");
}
