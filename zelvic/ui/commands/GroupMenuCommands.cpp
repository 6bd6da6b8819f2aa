// The group menu's commands that change the model here rather than through
// an editor command: the sorts and the split's loop choice; also the loop
// sub-menus of the split context menu.
#include <algorithm>

#include "mvui/panes/TabbedPane.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

namespace {

Split* currentSplit(Editor& e) {
    if (e.splits.empty() || e.groups.empty()) return nullptr;
    Group* g = e.groups.currentElement();
    if (!g || e.splits.current < 0 || std::size_t(e.splits.current) >= g->splits().size()) return nullptr;
    return &g->splits()[std::size_t(e.splits.current)];
}

bool byKey(const Program::GroupRef& a, const Program::GroupRef& b) {
    if (a->range.lowKey != b->range.lowKey) return a->range.lowKey < b->range.lowKey;
    return a->range.highKey < b->range.highKey;
}

// Code unit by code unit: no locale, upper case before lower.
bool byName(const Program::GroupRef& a, const Program::GroupRef& b) {
    return a->name < b->name;
}

}  // namespace

void PluginUi::sortGroups(bool names) {
    if (!currentProgram || !currentProgram->isNotNone()) return;
    ChangeScope scope(*this, Edit::GroupList);
    Program::Groups& list = currentProgram->groups();
    {
        Zelvic::Lock lock(*sampler);
        std::sort(list.begin(), list.end(), names ? byName : byKey);
    }
    // The selection keeps its positions, so it names what stands there now.
    groups.setContainer(list);
}

void PluginUi::chooseSplitLoop(MvUi::OptionMenu& menu, bool release) {
    int index = -1;
    if (!menu.getCurrentMenu(index) || index < 0) return;
    Split* split = currentSplit(*this);
    if (!split) return;
    ChangeScope scope(*this, Edit::SplitContents);
    Zelvic::Lock lock(*sampler);
    (release ? split->releaseLoop : split->sustainLoop) = index - 1;
}

void PluginUi::separateAtContextKey() {
    if (contextPoint.key != 0xFF) return separateGroup(std::int8_t(contextPoint.key));
    if (Split* split = currentSplit(*this)) separateGroup(split->key);
}

void PluginUi::editSplitWave() {
    Split* split = currentSplit(*this);
    if (auto* tabs = dynamic_cast<MvUi::TabbedPane*>(findView(kEditorTabsKey))) tabs->selectTab(1);
    if (!split) return;
    if (MvPlug::Wave& w = split->wave(); isRealWave(&w)) waves.selectItem(&w, true);
}

void PluginUi::fillLoopMenu(MvUi::MenuItem* item, const MvPlug::Wave& wave, std::int32_t current,
                            const std::vector<std::u16string>& names) {
    if (!item || !item->subMenu) return;
    MvUi::OptionMenu& sub = *item->subMenu;
    while (sub.getNumEntries() > 0) sub.removeAt(0);
    sub.clearCurrent();
    if (wave.loops.empty()) return;
    sub.addEntry(u"<none>", item->tag);
    for (std::size_t i = 0; i < wave.loops.size(); ++i)
        sub.addEntry(i < names.size() ? names[i] : std::u16string(), item->tag);
    if (current >= -1 && current + 1 < sub.getNumEntries()) sub.setCurrentAt(int(current + 1));
}

}  // namespace ZV::Ui
