// Tying a knob to one of the sampler's assignable host parameters: the
// "Automate" menu and the undoable attachment.
#include "zelvic/ui/commands/AutomateMenu.h"

#include "mvplug/params/ParamAdapters.h"
#include "zelvic/engine/Zelvic.h"

namespace ZV::Ui {

// Keeps the address of the assignment's index, so the assignment has to outlive this action. The
// old index is copied here, before apply changes anything, and is what revert goes back to.
PluginUi::AttachAutomation::AttachAutomation(Zelvic& sampler, int32_t& hostIndex, int32_t newIndex,
                                             MvPlug::AudioPlugin::Parameter* parameter)
    : UiAction(Edit::PerformanceContents),
      hostIndex(&hostIndex),
      newIndex(newIndex),
      oldIndex(hostIndex),
      parameter(parameter),
      sampler_(sampler) {}

void PluginUi::AttachAutomation::apply(Editor&) {
    // A bad index throws before anything moved.
    displaced = sampler_.attachParameter(*hostIndex, parameter, newIndex);
}

void PluginUi::AttachAutomation::revert(Editor&) {
    // The parameter leaves the new slot first, then the displaced one returns to it. Moved from 3
    // to 5, it goes back to 3 before slot 5 is refilled.
    sampler_.attachParameter(*hostIndex, parameter, oldIndex);
    // Handing the slot back also tells the displaced parameter its index.
    if (displaced) sampler_.setParameterAt(newIndex, displaced);
}

// Only asks, and attaches nothing. Writes index and returns true when an enabled entry was picked;
// otherwise index stays as it was.
bool PluginUi::showAutomateMenu(const MvUi::Point& point, MvUi::Control* control, int32_t& index) {
    // Over the control's own frame, which is the editor's once it is open.
    MvUi::Frame* over = control && control->getFrame() ? control->getFrame() : frame();
    if (!over) return false;
    auto menu = MvLib::makeRef<MvUi::OptionMenu>(nullptr, 0, 0, uint32_t(MvUi::OptionMenu::kCheckCurrent));
    menu->addItem(
        MvLib::makeRef<MvUi::MenuItem>(u"Automate", 0, MvUi::KeyCode{}, MvUi::MenuItem::kDisabled).get());
    menu->addSeparator();
    menu->addEntry(u"<none>", -1);
    const std::vector<std::u16string> names = sampler->assignableParameterNames();
    for (std::size_t i = 0; i < names.size(); ++i) menu->addEntry(names[i], int32_t(i));
    if (index != -1) menu->setCurrentAt(index + 3);
    if (!menu->popup(over, point)) return false;
    const MvUi::MenuItem* picked = menu->getCurrentEntry();
    if (!picked || !picked->isEnabled()) return false;
    index = picked->tag;
    return true;
}

void PluginUi::attachAutomation(MvPlug::AssignableAutomation* assignment, int32_t index,
                                MvPlug::AudioPlugin::Parameter* parameter) {
    attachAutomation(assignment->hostIndex, index, parameter);
}

void PluginUi::attachAutomation(int32_t& hostIndex, int32_t index,
                                MvPlug::AudioPlugin::Parameter* parameter) {
    // Going through perform is what makes the attachment undoable.
    auto action = MvLib::makeRef<AttachAutomation>(*sampler, hostIndex, index, parameter);
    perform(action.get());
}

void PluginUi::automateParam(const MvUi::Point& point, MvPlug::VParam* parameter,
                             const std::u16string& name) {
    auto* assignment = dynamic_cast<MvPlug::AssignableAutomation*>(parameter);
    if (!assignment) return;
    // A copy, as the menu writes its pick into it. Were the assignment's own index passed, the
    // action would record the new index as the old one and undo would change nothing.
    int32_t index = assignment->hostIndex;
    if (!showAutomateMenu(point, nullptr, index)) return;
    auto wrapper = MvLib::makeRef<MvPlug::WrapVParamAsParameter>(parameter, name);
    attachAutomation(assignment, index, wrapper.get());
}

}  // namespace ZV::Ui
