// The split and position context menus: a few entries of their own, then
// the very entries of the group or wave menu, built for one pop-up; and the
// position sub-menus with their commands.
#include <algorithm>
#include <cstring>

#include "mvlib/Text.h"
#include "mvui/controls/OptionMenu.h"
#include "mvui/view/FramePlatform.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/commands/CommandMenus.h"

namespace ZV::Ui {

namespace {

using MvUi::MenuItem;
using MvUi::OptionMenu;

constexpr std::uint32_t kSubMenuStyle = 0x400;
// The wave commands use tags 0 to 26, and the position menu shows them next to these two, so the
// numbers must stay clear of that range.
constexpr std::int32_t kTagGoto = 27, kTagSet = 28;

// The sub-menu starts empty and is filled before the pop-up; the title carries the tag by which
// findTag gets at it.
void addWithSubMenu(OptionMenu& menu, const char16_t* title, std::int32_t tag) {
    auto sub = MvLib::makeRef<OptionMenu>(nullptr, 0, kSubMenuStyle);
    menu.addItem(MvLib::makeRef<MenuItem>(title, sub.get(), tag, nullptr).get());
}

// Among the top-level entries, then one level down.
MenuItem* findTag(const OptionMenu& menu, std::int32_t tag) {
    // Unlike commandEntry this also matches the titles of sub-menus. The top level goes first
    // because the entries inside Goto and Set carry the same tag as their title.
    for (auto& e : menu.entries)
        if (!e->isSeparator() && e->tag == tag) return e.get();
    for (auto& e : menu.entries)
        if (e->subMenu)
            for (auto& s : e->subMenu->entries)
                if (!s->isSeparator() && s->tag == tag) return s.get();
    return nullptr;
}

// Own entries first, then the command menu's records themselves, so that
// their flags and sub-menus are shared.
MvLib::SharedRef<OptionMenu> contextMenu(PluginUi& ui, std::int32_t tag) {
    return MvLib::makeRef<OptionMenu>(&ui, tag, 0u);
}

void appendEntriesOf(OptionMenu& menu, const OptionMenu* commands) {
    if (!commands) return;
    for (auto& e : commands->entries) menu.addItem(e.get());
}

// Clamps v to the range: within(500, 0, 300) gives 300. The low end is tested first, so it wins if
// the two bounds are ever crossed.
std::uint32_t within(std::uint32_t v, std::uint32_t low, std::uint32_t high) {
    return v < low ? low : v > high ? high : v;
}

MvUi::Point mousePoint(PluginUi& ui) {
    MvUi::Frame* f = ui.frame();
    return f && f->platform() ? f->platform()->cursorPosition() : MvUi::Point();
}

Split* currentSplitOf(Editor& e) {
    if (e.splits.empty() || e.groups.empty()) return nullptr;
    Group* g = e.groups.currentElement();
    if (!g || e.splits.current < 0 || std::size_t(e.splits.current) >= g->splits().size()) return nullptr;
    return &g->splits()[std::size_t(e.splits.current)];
}

MvPlug::Loop* currentLoop(PluginUi& ui) {
    MvPlug::Wave* w = ui.currentWave;
    // Null comes back for an unreal wave, no selected loop, or an index outside the wave's own
    // loop list; choosePosition relies on this.
    if (!Editor::isRealWave(w) || ui.loops.empty() || ui.loops.current < 0 ||
        std::size_t(ui.loops.current) >= w->loops.size())
        return nullptr;
    return &w->loops[std::size_t(ui.loops.current)];
}

}  // namespace

void PluginUi::showSplitMenu(std::uint8_t key, std::uint8_t velocity) {
    auto menu = contextMenu(*this, kTagSplitMenu);
    menu->addEntry(u"Add split", 13);
    menu->addEntry(u"Delete split", 14);
    addWithSubMenu(*menu, u"Sustain Loop", 15);
    addWithSubMenu(*menu, u"Release Loop", 16);
    menu->addSeparator();
    appendEntriesOf(*menu, groupMenu.get());

    // With no current split the two loop sub-menus stay empty. Otherwise the names are gathered in
    // the order of the wave's loops.
    if (const Split* split = currentSplitOf(*this)) {
        const MvPlug::Wave& wave = split->wave();
        std::vector<std::u16string> names;
        names.reserve(wave.loops.size());
        // strnlen stops at the size of the name field, so a name that fills it without a closing
        // zero is not read past its end.
        for (const MvPlug::Loop& l : wave.loops)
            names.push_back(MvLib::fromUtf8(std::string(l.name, strnlen(l.name, sizeof l.name))));
        fillLoopMenu(findTag(*menu, 15), wave, split->sustainLoop, names);
        fillLoopMenu(findTag(*menu, 16), wave, split->releaseLoop, names);
    }
    // Must be set before the pop-up, since updateMenuStates reads the key to decide on Add split
    // and Separate.
    contextPoint = ContextPoint{key, velocity};
    menu->popup(frame(), mousePoint(*this));
    contextPoint = ContextPoint{};
}

// The position goes in and out through contextPosition: a Goto choice changes it, a Set choice
// only reads it. The result is true only if the frame differs afterwards, so Goto to the same
// frame gives false.
bool PluginUi::showPositionMenu(std::int32_t& position) {
    auto menu = contextMenu(*this, kTagPositionMenu);
    addWithSubMenu(*menu, u"Goto", kTagGoto);
    addWithSubMenu(*menu, u"Set", kTagSet);
    menu->addSeparator();
    appendEntriesOf(*menu, waveMenu.get());
    const bool range = isRealWave(currentWave), loop = !loops.empty();
    fillPositionMenu(range, loop, findTag(*menu, kTagGoto));
    fillPositionMenu(range, loop, findTag(*menu, kTagSet));

    const std::int32_t before = position;
    contextPosition = position;
    menu->popup(frame(), mousePoint(*this));
    position = contextPosition;
    // A negative value means that no position is on offer, and choosePosition then refuses to set
    // anything.
    contextPosition = -1;
    return position != before;
}

void PluginUi::fillPositionMenu(bool range, bool loop, MvUi::MenuItem* item) {
    if (!item || !item->subMenu) return;
    // Emptied first, so that filling the same item again doesn't double its entries.
    OptionMenu& sub = *item->subMenu;
    while (sub.getNumEntries() > 0) sub.removeAt(0);
    sub.clearCurrent();
    // The order is fixed: choosePosition reads the choice as an index, 0 to 3, in this very
    // sequence.
    const std::pair<const char16_t*, bool> entries[] = {
        {u"Start", range}, {u"End", range}, {u"Loop Start", loop}, {u"Loop End", loop}};
    for (const auto& [title, on] : entries) {
        MenuItem* e = sub.addEntry(title, item->tag);
        if (!on) e->flags |= MenuItem::kDisabled;
    }
}

void PluginUi::choosePosition(MvUi::OptionMenu& menu, bool set) {
    int index = -1;
    if (!menu.getCurrentMenu(index) || index < 0 || index > 3) return;
    MvPlug::Wave* wave = currentWave;
    if (!isRealWave(wave)) return;
    // The loop is looked up for the two loop entries only, and its absence ends the command, so
    // the branches for index 2 and 3 can use the pointer.
    MvPlug::Loop* loop = index >= 2 ? currentLoop(*this) : nullptr;
    if (index >= 2 && !loop) return;
    if (!set) {
        const std::uint32_t p = index == 0   ? wave->start
                                : index == 1 ? wave->end
                                : index == 2 ? loop->start
                                             : loop->end;
        // The menu's caller learns the frame too, and the wave editor shows it.
        contextPosition = std::int32_t(std::min<std::uint32_t>(p, 0x7FFFFFFF));
        const MvUi::ButtonState state = buttonState ? buttonState() : frame() ? frame()->getButtonState() : 0;
        // The frame number itself travels in the pointer argument, so a receiver must turn it back
        // into a number and not follow it. The flag is 1 while Shift is held.
        notify(Event{SampleEditorKind, std::uint8_t(state & MvUi::kShift ? 1 : 0),
                     reinterpret_cast<const void*>(std::uintptr_t(p))});
        return;
    }
    if (contextPosition < 0) return;
    const auto to = std::uint32_t(contextPosition);
    ChangeScope scope(*this, index < 2 ? Edit::WaveInfo : Edit::LoopContents);
    // Declared after the change scope, so the lock is released first and the scope ends without
    // it.
    Zelvic::Lock lock(*sampler);
    // Held inside the wave and on the right side of the other end, so a range never turns inside out.
    const std::uint32_t frames = wave->frames();
    // With a start of 1000 and an end of 5000, setting Start to 6000 gives 5000, and setting End
    // to 500 gives 1000. The loop's end is limited by the wave's frame count, not by the wave's
    // end marker.
    switch (index) {
        case 0:
            wave->start = within(to, 0, wave->end);
            break;
        case 1:
            wave->end = within(to, wave->start, frames);
            break;
        case 2:
            loop->start = within(to, 0, loop->end);
            break;
        default:
            loop->end = within(to, loop->start, frames);
    }
}

}  // namespace ZV::Ui
