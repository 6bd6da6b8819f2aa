// Commands on the current performance's program slots, and program icons.
// MIDI dispatch walks the slot list on the audio thread, so it changes only
// under the engine mutex.
#include <algorithm>
#include <memory>

#include "zelvic/docs/Icon.h"
#include "zelvic/ui/core/Snapshots.h"

namespace ZV::Ui {

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// The icon member holds the value that the program does not have: the new icon before apply, the
// old one after it. An empty name gives a null icon, which clears the program's. The icon is made
// once, in the constructor, so a redo does not build it again.
class AssignIcon : public ModCountParentAction<Program> {
  public:
    AssignIcon(Program& program, const std::u16string& iconName)
        : ModCountParentAction<Program>(Edit::ProgramContents, program, 1),
          icon(iconName.empty() ? nullptr : std::make_shared<Icon>(iconName)) {}

    void apply(Editor& editor) override {
        ModCountParentAction<Program>::apply(editor);
        std::swap(parent->icon, icon);
    }
    void revert(Editor& editor) override {
        std::swap(parent->icon, icon);
        // The base class is undone last because apply ran it first.
        ModCountParentAction<Program>::revert(editor);
    }
    const char16_t* name() const override { return u"icon"; }
    void notify(Editor& editor) override {
        editor.notify(Event{std::uint8_t(Edit::ProgramContents), 0, &editor.sampler->programs()});
    }

    std::shared_ptr<Icon> icon;
};

}  // namespace

void Editor::addSlot() {
    if (!onlySetChangesPending() || performances.empty()) return;
    ChangeScope scope(*this, Edit::SlotList);
    Performance* p = shownPerformance();
    std::uint8_t channel = 0;
    Program* program = sampler->programs().empty() ? &Program::none() : sampler->programs().front().get();
    if (!p->slots().empty()) {
        const ProgramSlot& last = *p->slots().back();
        // The new slot takes the next channel and the last slot's program: after channel 3 comes
        // 4, while 15 is the top and is used again. Without slots, the defaults above apply.
        channel = last.channel < 15 ? std::uint8_t(last.channel + 1) : last.channel;
        program = last.program();
    }
    auto slot =
        MvLib::makeRef<ProgramSlot>(channel, program, std::uint8_t(firstFlaggedOutput(sampler->outputs)));
    {
        Lock lock(*sampler);
        p->addSlot(slot.get());
    }
    slots.selectItem(slot.get(), true);
}

void Editor::duplicateSlot() {
    if (!onlySetChangesPending()) return;
    Performance* p = shownPerformance();
    auto& list = p->slots();
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.get() == currentSlot; });
    // The "<none>" slot, or one of another performance: there is no place for a copy.
    if (it == list.end()) return;
    ChangeScope scope(*this, Edit::SlotList);
    auto copy = MvLib::makeRef<ProgramSlot>(*currentSlot);
    {
        Lock lock(*sampler);
        // The copy goes directly behind its original. The insertion may invalidate the iterator,
        // which is not used afterwards.
        list.insert(it + 1, copy);
    }
    slots.selectItem(copy.get(), true);
    sampler->markSlotParams(*currentSlot);
}

void Editor::removeSlots() {
    if (!onlySetChangesPending()) return;
    ChangeScope scope(*this, Edit::SlotList);
    int first;
    {
        Lock lock(*sampler);
        // The index returned is kept beyond the block, so that the new selection is made with the
        // mutex free.
        first = slots.removeSelected();
        sampler->programsChanged();
    }
    slots.selectAfterRemoval(first);
}

void Editor::assignIcon(Program* program, const std::u16string& iconName) {
    if (!program) return;
    // Compared with the icon's own name: a built-in icon has no path.
    if (iconName.empty() ? !program->icon : (program->icon && program->icon->name == iconName)) return;
    UiActionRef action = UiActionRef::adopt(new AssignIcon(*program, iconName));
    perform(action.get());
}

}  // namespace ZV::Ui
