// Commands that add and remove the bank's programs and performances. The
// audio thread reads both lists on host program changes, so every change of
// them holds the engine mutex.
#include <algorithm>
#include <vector>

#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/core/ValueEdits.h"

namespace ZV::Ui {

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// Removes one program and moves the slots that played it to the program selected after the
// removal, or to the none program when the list is left empty. The constructor records the
// affected slots before anything changes, and both apply and revert walk that same record.
class DeleteProgram : public UiAction {
  public:
    struct User {
        ProgramSlot* slot;
        MvLib::ModCounted count;
    };

    DeleteProgram(Zelvic& bank, Program& p, std::size_t position) : UiAction(Edit::ProgramList), program(&p) {
        index = position;
        // One entry is made per slot, not per performance: a performance with two slots on this
        // program gives two entries. After apply these slots no longer name the program, so revert
        // depends on this record to find them.
        for (const auto& performance : bank.performances())
            for (const auto& slot : performance->slots())
                if (slot->program() == &p) {
                    User u{slot.get(), {}};
                    u.count.setModCount(slot->modCount());
                    users.push_back(u);
                }
    }

    void apply(Editor& editor) override {
        auto& list = editor.sampler->programs();
        ProgramSelection removal(list);
        // The position is looked up afresh rather than taken from index, so the removal acts on
        // where the program stands in the list now.
        const auto it =
            std::find_if(list.begin(), list.end(), [this](const auto& p) { return p == program; });
        removal.setIndex(it == list.end() ? -1 : int(it - list.begin()), true);
        {
            Lock lock(*editor.sampler);
            // The program's voices stop before it leaves the list, and its slots are repointed in
            // the same hold, so the audio thread cannot meet a recorded slot that still names the
            // removed program.
            editor.sampler->stopVoicesOfProgram(program.get());
            removal.selectAfterRemoval();
            repoint(removal.empty() ? &Program::none() : removal.currentElement());
        }
        tellSlots(editor);
    }
    void revert(Editor& editor) override {
        {
            Lock lock(*editor.sampler);
            auto& list = editor.sampler->programs();
            // The clamp keeps the insertion inside the list: index 3 with four programs present
            // goes back in at 3, but with two present it goes to the end, at 2.
            list.insert(list.begin() + std::ptrdiff_t(std::min(index, list.size())), program);
            repoint(program.get());
        }
        tellSlots(editor);
    }
    const char16_t* name() const override { return u"kossa"; }

    // Holds a reference while the program is out of the list, so that revert puts back the same
    // object and not a copy.
    MvLib::SharedRef<Program> program;
    std::vector<User> users;
    std::size_t index = 0;

  private:
    // The caller holds the engine mutex. The count is swapped after setProgram, so the slot ends
    // with the recorded count, and the one it had is kept for the step in the other direction.
    void repoint(Program* p) {
        for (User& u : users) {
            u.slot->setProgram(p);
            u.slot->swapModCount(u.count);
        }
    }
    // With the engine mutex free: the views rebuild.
    static void tellSlots(Editor& editor) {
        if (editor.slots.empty()) return;
        editor.slots.setIndex(editor.slots.current, true);
        editor.slots.revalidate();
        editor.slots.notify();
    }
};

}  // namespace

void Editor::newProgram() {
    if (!onlySetChangesPending()) return;
    ChangeScope scope(*this, Edit::ProgramList, Edit::SlotContents);
    auto& list = sampler->programs();
    // Built and named before the lock is taken, so the audio thread waits for the list change
    // alone.
    auto p = MvLib::makeRef<Program>(makeUniqueName(u"New Program", list.begin(), list.end()));
    {
        Lock lock(*sampler);
        sampler->addProgram(p.get());
    }
    programs.selectItem(p.get(), true);
}

void Editor::duplicateProgram() {
    // The "<none>" program is no program to copy.
    if (!onlySetChangesPending() || !currentProgram->isNotNone()) return;
    ChangeScope scope(*this, Edit::ProgramList, Edit::SlotContents);
    auto& list = sampler->programs();
    auto p = MvLib::makeRef<Program>(*currentProgram,
                                     makeUniqueName(currentProgram->name, list.begin(), list.end()));
    {
        Lock lock(*sampler);
        sampler->addProgram(p.get());
    }
    programs.selectItem(p.get(), true);
}

void Editor::deleteSelectedProgram() {
    if (!onlySetChangesPending() || programs.empty()) return;
    if (Program* p = programs.currentElement()) deleteProgram(p);
}

void Editor::deleteProgram(Program* program) {
    if (!onlySetChangesPending() || !program) return;
    const auto& list = sampler->programs();
    // Matched by address, not by name. The position found here becomes the action's index, which
    // revert uses.
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == program; });
    // Not in the list: nothing to delete, and no position to put it back at.
    if (it == list.end()) return;
    UiActionRef action =
        UiActionRef::adopt(new DeleteProgram(*sampler, *program, std::size_t(it - list.begin())));
    perform(action.get());
}

void Editor::newPerformance() {
    if (!onlySetChangesPending()) return;
    auto& list = sampler->performances();
    auto p = MvLib::makeRef<Performance>(makeUniqueName(u"New Performance", list.begin(), list.end()));
    Program* first = sampler->programs().empty() ? &Program::none() : sampler->programs().front().get();
    auto slot = MvLib::makeRef<ProgramSlot>(0, first, std::uint8_t(firstFlaggedOutput(sampler->outputs)));
    // No mutex is needed: the performance is not in the sampler's list until the action below is
    // performed.
    p->addSlot(slot.get());
    UiActionRef action = UiActionRef::adopt(new AddPerformance(*p));
    perform(action.get());
}

void Editor::duplicatePerformance() {
    if (!onlySetChangesPending()) return;
    Performance* current = shownPerformance();
    if (current == &Performance::none()) return;
    auto& list = sampler->performances();
    auto p = MvLib::makeRef<Performance>(*current, makeUniqueName(current->name, list.begin(), list.end()));
    UiActionRef action = UiActionRef::adopt(new AddPerformance(*p));
    perform(action.get());
}

void Editor::deleteCurrentPerformance() {
    deletePerformance(shownPerformance());
}

void Editor::deletePerformance(Performance* performance) {
    if (!onlySetChangesPending()) return;
    const auto& list = sampler->performances();
    // The pointer is compared but not followed, so one that is not in the list ends here without
    // being read.
    if (std::none_of(list.begin(), list.end(), [&](const auto& p) { return p.get() == performance; })) return;
    ChangeScope scope(*this, Edit::PerformanceList);
    {
        Lock lock(*sampler);
        sampler->stopAllVoices();
        sampler->removePerformance(performance);
    }
    // Selected through the engine, which publishes the new current one's
    // parameter table in place of the deleted one's before that goes.
    performances.selectItem(sampler->currentPerformance, true);
    sampler->preparePerformances();
}

}  // namespace ZV::Ui
