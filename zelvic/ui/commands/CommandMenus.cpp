// The command menus: built once with the editor, their disabled flags set
// from the editor's state each time one opens or a button chooses from it.
#include "zelvic/ui/commands/CommandMenus.h"

#include <algorithm>
#include <initializer_list>

#include "zelvic/ui/PluginUi.h"

namespace ZV::Ui {

using MvUi::MenuItem;
using MvUi::OptionMenu;

namespace {

using Entry = std::pair<const char16_t*, int32_t>;
// Tag 0 is also the tag of the first command in each menu, so a lookup by tag has to skip
// separators.
constexpr Entry kSep{u"-", 0};

// The list gives the display order; the tags are the command numbers and need not follow that
// order.
MvLib::SharedRef<OptionMenu> menuOf(MvUi::ControlListener* listener, int tag,
                                    std::initializer_list<Entry> entries) {
    auto m = MvLib::makeRef<OptionMenu>(listener, tag, 0, kCommandMenuStyle);
    for (const Entry& e : entries) m->addEntry(e.first, e.second);
    return m;
}

// A sub-menu of "Row(s)" and "Column(s)".
void addRowsColumns(OptionMenu& m, const char16_t* title, int32_t rowsTag) {
    // Takes two tags, rowsTag and the one after it: a base of 7 gives Row(s) 7 and Column(s) 8, so
    // the next free tag is 9.
    auto sub = MvLib::makeRef<OptionMenu>(nullptr, 0, 0, 0u);
    sub->addEntry(u"Row(s)", rowsTag);
    sub->addEntry(u"Column(s)", rowsTag + 1);
    m.addSubMenu(sub.get(), title);
}

// Null is accepted because the lookups give null for an entry that the menu lacks. Only the
// disabled bit changes; other flags stay as they are.
void setEnabled(MenuItem* e, bool on) {
    if (!e) return;
    if (on)
        e->flags &= ~uint32_t(MenuItem::kDisabled);
    else
        e->flags |= MenuItem::kDisabled;
}

void set(const OptionMenu& m, int32_t tag, bool on) {
    setEnabled(commandEntry(m, tag), on);
}

void set(const OptionMenu& m, std::initializer_list<int32_t> tags, bool on) {
    for (int32_t t : tags) set(m, t, on);
}

// A sub-menu title of the menu's own entries, by its title.
MenuItem* subMenuTitled(const OptionMenu& m, std::u16string_view title) {
    // Needed because commandEntry passes over the titles of sub-menus. The title is compared
    // exactly, so renaming a sub-menu in makeMatrixMenu without changing the setSub calls would
    // leave its entries' flags no longer updated.
    for (auto& e : m.entries)
        if (e->subMenu && e->title == title) return e.get();
    return nullptr;
}

// "Row(s)" or "Column(s)" of a titled sub-menu.
void setSub(const OptionMenu& m, std::u16string_view title, bool rows, bool on) {
    // The entry is found by position, 0 for rows and 1 for columns, which relies on the order in
    // addRowsColumns. A sub-menu that doesn't have exactly two entries is left alone.
    if (MenuItem* s = subMenuTitled(m, title); s && s->subMenu && s->subMenu->getNumEntries() == 2)
        setEnabled(s->subMenu->getOwnEntry(rows ? 0 : 1), on);
}

}  // namespace

// Searches in display order and goes down into a sub-menu as soon as it meets one; the first match
// wins. Tags must therefore be unique among the commands of a menu, sub-menus included.
MenuItem* commandEntry(const OptionMenu& menu, int32_t tag) {
    for (auto& e : menu.entries) {
        if (e->subMenu) {
            if (MenuItem* found = commandEntry(*e->subMenu, tag)) return found;
        } else if (!e->isSeparator() && e->tag == tag) {
            return e.get();
        }
    }
    return nullptr;
}

MvLib::SharedRef<OptionMenu> makeBankMenu(MvUi::ControlListener* l) {
    return menuOf(l, kTagBankMenu,
                  {{u"Load bank", 0},
                   {u"Save bank", 1},
                   {u"Save bank as", 2},
                   {u"Clear bank", 3},
                   kSep,
                   {u"Load performance", 4},
                   {u"Save performance", 5},
                   {u"Save performance as", 6},
                   {u"Duplicate performance", 7},
                   {u"New performance", 8},
                   {u"New perf+slot+program", 9},
                   {u"Delete performance", 10},
                   kSep,
                   {u"Re-order performances/programs", 11},
                   {u"Delete unused", 12}});
}

MvLib::SharedRef<OptionMenu> makeProgramMenu(MvUi::ControlListener* l) {
    return menuOf(l, kTagProgramMenu,
                  {{u"Load program", 0},
                   {u"Save program", 1},
                   {u"Save program As", 2},
                   {u"Duplicate program", 3},
                   {u"New program", 4},
                   {u"Delete program", 5},
                   kSep,
                   {u"Duplicate channel slot(s)", 6},
                   {u"Add channel slot", 7},
                   {u"Remove channel slot(s)", 8}});
}

// Tags 13 to 16 are left free here: the split menu puts its own entries under those numbers ahead
// of these ones. A new group command with one of them would clash there.
MvLib::SharedRef<OptionMenu> makeGroupMenu(MvUi::ControlListener* l) {
    auto m = menuOf(l, kTagGroupMenu,
                    {{u"New group", 0},
                     {u"Duplicate group(s)", 1},
                     {u"Delete group(s)", 2},
                     kSep,
                     {u"Select all", 3},
                     {u"Clear selection", 4},
                     kSep,
                     {u"Separate", 5},
                     {u"Splits to groups", 6},
                     {u"Combine groups", 7},
                     {u"Layers to matrix", 17},
                     {u"Merge matrices", 18},
                     kSep,
                     {u"Reset fade regions", 19},
                     kSep,
                     {u"Auto re-map", 8},
                     kSep});
    // These two are enabled through their tags 9 and 10 like top-level entries, since commandEntry
    // searches sub-menus too.
    auto sort = MvLib::makeRef<OptionMenu>(nullptr, 0, 0, 0u);
    sort->addEntry(u"By key", 9);
    sort->addEntry(u"By name", 10);
    m->addSubMenu(sort.get(), u"Sort");
    m->addSeparator();
    m->addEntry(u"Load wave", 11);
    m->addEntry(u"Edit wave", 12);
    return m;
}

MvLib::SharedRef<OptionMenu> makeWaveMenu(MvUi::ControlListener* l) {
    return menuOf(l, kTagWaveMenu,
                  {{u"Load Wave", 0},
                   {u"Save Wave", 1},
                   {u"Save Wave As", 2},
                   {u"Duplicate Wave", 3},
                   {u"Unload Wave", 4},
                   {u"Unload Unused Waves", 5},
                   kSep,
                   {u"Load Replacement Wave", 6},
                   {u"Replace Mappings", 7},
                   kSep,
                   {u"Add Loop", 8},
                   {u"Delete Loop", 9},
                   {u"Assign Loop", 10},
                   {u"Copy Loops", 11},
                   {u"Replace Loops", 12},
                   kSep,
                   {u"Layout Slices", 13},
                   {u"Delete All Slices", 14},
                   {u"Slices To Waves", 15},
                   kSep,
                   {u"Detect Pitch", 16},
                   {u"Detect Tempo", 17},
                   {u"Normalize", 18},
                   {u"DC Remove", 19},
                   {u"Trim", 20},
                   {u"Cut region", 21},
                   {u"Duplicate Range", 22},
                   {u"Reverse", 23},
                   {u"Reverse Range", 24},
                   {u"Mono<->Stereo", 25},
                   {u"Swap L<->R", 26}});
}

MvLib::SharedRef<OptionMenu> makeMatrixMenu(MvUi::ControlListener* l) {
    auto m = menuOf(l, kTagMatrixMenu,
                    {{u"Load Wave Matrix", 0},
                     {u"Save Wave Matrix", 1},
                     {u"Save Wave Matrix As", 2},
                     {u"Duplicate Wave Matrix", 3},
                     {u"New Wave Matrix", 4},
                     {u"Delete Wave Matrix", 5},
                     {u"Delete Unused Matrices", 6},
                     kSep});
    // Each call uses up two tags, so the bases go up by two: 7, 9, 11, 13 and 15 cover 7 to 16,
    // and Load wave goes on at 17.
    addRowsColumns(*m, u"Delete", 7);
    addRowsColumns(*m, u"Reverse", 9);
    addRowsColumns(*m, u"Swap", 11);
    addRowsColumns(*m, u"Rotate", 13);
    addRowsColumns(*m, u"Distribute", 15);
    m->addSeparator();
    m->addEntry(u"Load wave", 17);
    m->addEntry(u"Edit wave", 18);
    return m;
}

// The context menus later take their entries from groupMenu and waveMenu, so these must exist
// before a split or position menu is to show the group or wave commands.
void PluginUi::buildMenus() {
    bankMenu = makeBankMenu(this);
    programMenu = makeProgramMenu(this);
    groupMenu = makeGroupMenu(this);
    waveMenu = makeWaveMenu(this);
    matrixMenu = makeMatrixMenu(this);
}

// Looks at the selected groups only. A group has no fade when all four fade bounds equal its
// range; with a range of 36 to 60, a fade.lowKey of 40 already gives true.
bool PluginUi::hasFadeRegions() const {
    const Program::Groups& list = currentProgram->groups();
    for (unsigned i : groups.indices) {
        // A selected index beyond the end of the program's group list is skipped rather than used.
        if (i >= list.size()) continue;
        const Group& g = *list[i];
        if (g.fade.lowKey != g.range.lowKey || g.fade.highKey != g.range.highKey ||
            g.fade.lowVelocity != g.range.lowVelocity || g.fade.highVelocity != g.range.highVelocity)
            return true;
    }
    return false;
}

// Accepts the tags 13 to 19, which takes in the split and position menus as well as the five
// command menus; other controls are ignored. An entry that no line here sets keeps its earlier
// flag, as Load bank and Load performance do.
void PluginUi::updateMenuStates(MvUi::Control* control) {
    auto* menu = dynamic_cast<OptionMenu*>(control);
    if (!menu || control->tag < kTagBankMenu || control->tag > kTagMatrixMenu) return;
    const OptionMenu& m = *menu;
    // Read once and used for entries such as Clear bank, New program and Delete group(s), which
    // stay disabled while it is false.
    const bool allowed = onlySetChangesPending();
    const Bank& bank = *sampler;

    switch (control->tag) {
        case kTagBankMenu: {
            // Preview items in the bank block saving it and deleting unused items, but Clear bank
            // asks only for a bank that isn't empty.
            const bool a = !bank.isEmpty() && !hasPreviewItems(bank);
            Performance* perf = shownPerformance();
            const bool p = perf && perf->isNotNone() && !isPreviewPerformance(perf);
            set(m, 1, a && bank.isModified());
            set(m, 2, a);
            set(m, 3, !bank.isEmpty() && allowed);
            set(m, 5, p && perf->isModified());
            set(m, {6, 7}, p);
            set(m, 10, p && allowed);
            set(m, {8, 9}, allowed);
            set(m, 12, a && allowed);
            break;
        }
        case kTagProgramMenu: {
            Performance* perf = shownPerformance();
            // The three flags build on each other: g needs s, and s needs p. With a performance
            // but no slot, Add channel slot can still be enabled while Load program is not.
            const bool p = perf && perf->isNotNone();
            const bool s = p && currentSlot->isNotNone();
            const bool g = s && currentProgram->isNotNone() && !isPreviewProgram(currentProgram);
            set(m, 0, s);
            set(m, 1, g && currentProgram->isModified());
            set(m, {2, 3}, g);
            set(m, 4, s && allowed);
            set(m, 5, g && allowed);
            set(m, {6, 8}, s && allowed);
            set(m, 7, p && allowed);
            break;
        }
        // The split menu holds the same entry records as the group menu, so both go through the
        // same settings, and a flag set for one shows in the other.
        case kTagGroupMenu:
        case kTagSplitMenu: {
            const bool r = currentProgram->isNotNone() && !isPreviewProgram(currentProgram);
            const std::size_t n = groups.indices.size();
            const bool c = r && n > 0;
            const bool t = c && !splits.empty();
            // showSplitMenu fills contextPoint just before its pop-up and resets it afterwards, so
            // the key under the pointer counts only while that menu is up.
            const int key = contextPoint.key;
            Group* group = groups.empty() ? nullptr : groups.currentElement();
            const std::size_t splitCount = group ? group->splits().size() : 0;
            // The current split index is checked at both ends against the current group before an
            // address is taken; otherwise split is null and the entries that need it are disabled.
            const bool hasSplit =
                !splits.empty() && group && splits.current >= 0 && std::size_t(splits.current) < splitCount;
            const Split* split = hasSplit ? &group->splits()[std::size_t(splits.current)] : nullptr;
            if (control->tag == kTagSplitMenu) {
                set(m, 13, split && key != split->key);
                set(m, 14, split && allowed && splits.current != 0);
                const bool loops = split && !split->wave().loops.empty();
                // Sustain Loop and Release Loop are titles of sub-menus, which set() can't find,
                // so they are picked out here by tag. They are disabled when the split's wave has
                // no loops.
                for (auto& e : m.entries)
                    if (e->subMenu && (e->tag == 15 || e->tag == 16)) setEnabled(e.get(), loops);
            }
            set(m, 0, r);
            set(m, {1, 9, 10, 17, 18}, c);
            set(m, 2, c && allowed);
            // Select all is offered while some group is still unselected: with 5 groups it is
            // enabled for 3 selected and disabled for 5.
            const std::size_t listSize = currentProgram->groups().size();
            set(m, 3, listSize > 0 && listSize > n);
            set(m, 4, n > 0);
            bool separate = t && group;
            // With a key given, it must not be either edge of the group's range: for 36 to 60, key
            // 48 enables Separate, while 36 and 60 don't. Key 0xFF stands for no key, and then the
            // current split must not be the first.
            if (separate)
                separate = key != 0xFF ? key != group->range.lowKey && key != group->range.highKey
                                       : splits.current != 0;
            set(m, 5, separate);
            set(m, 6, c && splitCount > 1);
            set(m, 7, n > 1);
            set(m, 19, c && hasFadeRegions());
            set(m, 8, c && (n > 1 || splitCount > 1));
            set(m, 11, t);
            set(m, 12, t && split && isRealWave(&split->wave()));
            break;
        }
        case kTagWaveMenu:
        case kTagPositionMenu: {
            MvPlug::Wave* wave = currentWave;
            const bool w = isRealWave(wave);
            const std::size_t selected = waves.indices.size();
            // Loop and slice commands that work on one wave need exactly one selected. Copy Loops
            // and Replace Loops need more than one, and a loop in the current wave.
            const bool o = w && selected == 1;
            // Sets a common state for all top-level entries first, including the Goto and Set
            // titles of the position menu; the lines below then refine it, so this loop has to
            // come first. Load Wave is switched back on even without a wave.
            for (auto& e : m.entries) setEnabled(e.get(), w);
            for (int32_t tag : {2, 3, 6, 16, 17, 18, 19, 20, 23}) set(m, tag, w);
            set(m, 0, true);
            set(m, 1, w && wave->isModified());
            set(m, 4, w && allowed);
            set(m, 5, !bank.waves().empty());
            set(m, {8, 22, 24}, o);
            set(m, 9, o && allowed && !loops.empty());
            set(m, 10, o && !loops.empty());
            set(m, {11, 12}, selected > 1 && w && !wave->loops.empty());
            set(m, {13, 14, 15}, o && wave->hasSlices());
            set(m, 25, w && wave->channels() <= 2);
            set(m, 26, w && wave->channels() == 2);
            set(m, 21, w && (wave->start > 0 || wave->end < wave->frames()));
            set(m, 7, selected > 1);
            break;
        }
        case kTagMatrixMenu: {
            WaveMatrix* matrix = currentMatrix;
            // The tests in this case hang on mm: with no real matrix the row and column counts
            // stay 0 and the comparisons below fail without touching the pointer.
            const bool mm = matrix && matrix->isNotNone() && !isPreviewWaveMatrix(matrix);
            const bool s = mm && !cells.empty();
            const int columns = mm ? matrix->columns() : 0;
            const int rows = mm ? matrix->rows() : 0;
            // True when a selected cell lies in another row, or another column, than the current
            // cell. With the current cell in row 2 and a second cell in row 3 of the same column,
            // only otherRow becomes true.
            bool otherRow = false, otherColumn = false;
            if (s)
                for (const CellPoint& c : cells.indices) {
                    otherRow = otherRow || c.row != cells.current.row;
                    otherColumn = otherColumn || c.column != cells.current.column;
                }
            // This reaches the titles of the sub-menus but not the entries inside them; those are
            // set one by one through setSub.
            for (auto& e : m.entries) setEnabled(e.get(), mm);
            set(m, 0, true);
            set(m, 1, mm && matrix->isModified());
            set(m, {2, 3}, mm);
            set(m, 4, allowed);
            set(m, 5, mm && allowed);
            set(m, 6, !bank.waveMatrices().empty());
            // Deleting needs more than one row or column, so the last one can't be deleted from
            // here.
            setSub(m, u"Delete", true, s && allowed && rows > 1);
            setSub(m, u"Delete", false, s && allowed && columns > 1);
            // Row(s) tests the number of columns here, and Column(s) the number of rows: a matrix
            // of one row and four columns can have its row reversed or rotated, but not its
            // columns.
            setSub(m, u"Reverse", true, s && columns > 1);
            setSub(m, u"Rotate", true, s && columns > 1);
            setSub(m, u"Reverse", false, s && rows > 1);
            setSub(m, u"Rotate", false, s && rows > 1);
            // Swapping needs a second row or column in the selection, besides the current cell's
            // own.
            setSub(m, u"Swap", true, s && rows > 1 && otherRow);
            setSub(m, u"Swap", false, s && columns > 1 && otherColumn);
            // Distribute asks for no selected cells, only for a matrix with more than one row or
            // column.
            setSub(m, u"Distribute", true, mm && rows > 1);
            setSub(m, u"Distribute", false, mm && columns > 1);
            set(m, 17, s);
            // The current cell is compared with the matrix size before cell() is called, as the
            // selection could point past the end of a smaller matrix.
            const bool cellWave = s && cells.current.column < columns && cells.current.row < rows &&
                                  isRealWave(&matrix->cell(cells.current.column, cells.current.row).wave());
            set(m, 18, cellWave);
            break;
        }
        default:
            break;
    }
}

}  // namespace ZV::Ui
