/*
 * Keeps a tree of menu entries, shows it as a native popup and turns the pick into the control's
 * value. A popup hands out flat numbers as ids, and the id that comes back is resolved to an entry
 * by the same numbering. Picks, arrow keys and setValue all end in setCurrentEntry, which descends
 * into sub-menus and lets setCurrentIndex store the position and the value on each level.
 * popupItems, entryAt and getFlatIndex must number entries alike: a menu's own entries first, then
 * each sub-menu's whole tree in turn.
 */
#include "mvui/controls/OptionMenu.h"

#include <algorithm>
#include <cmath>

#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"

namespace MvUi {

MenuItem::MenuItem(std::u16string t, OptionMenu* sub, int32_t tag_, Bitmap* icon_)
    : title(std::move(t)), subMenu(sub), icon(icon_), tag(tag_) {}

// The copy refers to the same sub-menu and icon as the source; the sub-menu's entries are not
// cloned.
MenuItem::MenuItem(const MenuItem& o)
    : BaseObject(),
      title(o.title),
      shortcut(o.shortcut),
      subMenu(o.subMenu),
      icon(o.icon),
      tag(o.tag),
      flags(o.flags) {}

MenuItem::~MenuItem() {
    icon = nullptr;
    subMenu = nullptr;
}

namespace {

PlatformMenu::Factory& menuFactory() {
    // Built on first use, so a factory can be installed even while other static objects are being
    // initialised.
    static PlatformMenu::Factory f;
    return f;
}

}  // namespace

// Hands back the previous factory, so a caller can put it back later.
PlatformMenu::Factory PlatformMenu::setFactory(Factory f) {
    return std::exchange(menuFactory(), std::move(f));
}

std::unique_ptr<PlatformMenu> PlatformMenu::create(Frame& frame) {
    return menuFactory() ? menuFactory()(frame) : nullptr;
}

OptionMenu::OptionMenu() : OptionMenu(nullptr, -1, 0u) {}

OptionMenu::OptionMenu(ControlListener* l, int tag, uint32_t style) : OptionMenu(l, tag, 0, style) {}

OptionMenu::OptionMenu(ControlListener* l, int tag, int width, uint32_t style)
    : ParamDisplay(l, tag, style), FocusView<OptionMenu>(static_cast<View&>(*this)), widthInChars(width) {
    typeId = StyleNames::intern(StyleNames::kTypes, "menu");
    // −1 stands for no current entry and must lie within the range, or Control::setValue would
    // clamp it away.
    min = -1.0;
    max = 2147483647.0;
}

// The new menu refers to the same MenuItem objects, so a check flag changed through one menu shows
// in the other. The focus part is bound to the new view instead of being copied.
OptionMenu::OptionMenu(const OptionMenu& o)
    : ParamDisplay(o),
      FocusView<OptionMenu>(static_cast<View&>(*this)),
      PrefixNumbered(o),
      columnLength(o.columnLength),
      entries(o.entries),
      widthInChars(o.widthInChars),
      currentIndex(o.currentIndex) {}

OptionMenu::~OptionMenu() {
    entries.clear();
}

// The menu holds the entry; the returned pointer is only borrowed. Since own entries are numbered
// before sub-menu entries, appending raises the flat numbers of the latter by one.
MenuItem* OptionMenu::append(MvLib::SharedRef<MenuItem> entry) {
    entries.push_back(entry);
    max += 1.0;
    return entry.get();
}

MenuItem* OptionMenu::addEntry(const std::u16string& title, int32_t tag) {
    // A title of a single hyphen makes a separator, and the tag is dropped.
    if (title == u"-") return addSeparator();
    return append(MvLib::makeRef<MenuItem>(title, tag));
}

MenuItem* OptionMenu::addSeparator() {
    return append(MvLib::makeRef<MenuItem>());
}

MenuItem* OptionMenu::addSubMenu(OptionMenu* sub, const std::u16string& title) {
    return append(MvLib::makeRef<MenuItem>(title, sub, 0, nullptr));
}

MenuItem* OptionMenu::addItem(MenuItem* entry) {
    return append(MvLib::SharedRef<MenuItem>(entry));
}

MenuItem* OptionMenu::addEntryCopy(const MenuItem& entry) {
    return append(MvLib::makeRef<MenuItem>(entry));
}

void OptionMenu::addEntries(const char16_t* const* first, const char16_t* const* last) {
    // A null title becomes an empty one.
    for (; first != last; ++first) addEntry(*first ? *first : u"", 0);
}

void OptionMenu::addItems(MvLib::SharedRef<MenuItem>* first, MvLib::SharedRef<MenuItem>* last) {
    for (; first != last; ++first) addItem(first->get());
}

void OptionMenu::removeAll() {
    entries.clear();
    clearCurrent();
}

bool OptionMenu::removeEntry(MenuItem* entry) {
    if (!entry) return false;
    const auto own = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.get() == entry; });
    if (own != entries.end()) {
        // Holds the entry until the function returns, so it is not destroyed in the middle of the
        // erase. An entry added several times loses all its places in this menu.
        MvLib::SharedRef<MenuItem> keep(entry);
        std::erase_if(entries, [&](auto& e) { return e.get() == entry; });
        clearCurrent();
        return true;
    }
    for (auto& e : entries)
        if (e->subMenu && e->subMenu->removeEntry(entry)) {
            // Removal changes the flat numbers, so the current entry is reset on each level from
            // the owning menu up to this one.
            clearCurrent();
            return true;
        }
    return false;
}

// Counts separators and the entries that open sub-menus too, as they also take flat numbers.
int OptionMenu::countAllEntries() const {
    int n = getNumEntries();
    for (auto& e : entries)
        if (e->subMenu) n += e->subMenu->countAllEntries();
    return n;
}

MenuItem* OptionMenu::getOwnEntry(int index) const {
    return index >= 0 && index < getNumEntries() ? entries[std::size_t(index)].get() : nullptr;
}

// The index must not be negative. It is passed by reference so that each menu searched takes its
// own size off before the next is tried. With A, B, C on top, X and Y under B and Z under C, index
// 5 becomes 2 after the top level and 0 after B's menu, which finds Z.
MenuItem* OptionMenu::entryAt(int& index) const {
    if (index < getNumEntries()) return entries[std::size_t(index)].get();
    index -= getNumEntries();
    for (auto& e : entries)
        if (e->subMenu)
            if (MenuItem* found = e->subMenu->entryAt(index)) return found;
    return nullptr;
}

MenuItem* OptionMenu::getEntryAt(int index) const {
    if (index < 0) return nullptr;
    return entryAt(index);
}

int OptionMenu::getFlatIndex(const MenuItem* entry) const {
    if (!entry) return -1;
    for (int i = 0; i < getNumEntries(); ++i)
        if (entries[std::size_t(i)].get() == entry) return i;
    int n = getNumEntries();
    for (auto& e : entries) {
        // An empty sub-menu would answer 0, which reads as found at its first place.
        if (!e->subMenu || e->subMenu->entries.empty()) continue;
        const int r = e->subMenu->getFlatIndex(entry);
        if (r >= 0) return n + r;
        // A miss answers with the negated number of entries searched. With A, B, C on top, X and Y
        // under B and Z under C, looking for Z starts at 3, adds 2 for B's menu and gets 0 from
        // C's, hence 5.
        n += -r;
    }
    return -n;
}

// Looks into a sub-menu before going on to the next sibling, so with repeated tags the first match
// can differ from the lowest flat number. Separators made by default carry tag 0 as well.
MenuItem* OptionMenu::findEntryByTag(int32_t tag) const {
    for (auto& e : entries) {
        if (e->tag == tag) return e.get();
        if (e->subMenu)
            if (MenuItem* found = e->subMenu->findEntryByTag(tag)) return found;
    }
    return nullptr;
}

// Follows the current entries down to one without a sub-menu. If some level has no current entry,
// the index is −1 and the result null.
const OptionMenu* OptionMenu::getCurrentMenu(int& index) const {
    const OptionMenu* m = this;
    while (MenuItem* cur = m->getCurrentOwnEntry()) {
        if (!cur->subMenu) {
            index = m->currentIndex;
            return m;
        }
        m = cur->subMenu.get();
    }
    index = -1;
    return nullptr;
}

MenuItem* OptionMenu::getCurrentEntry() const {
    int index;
    const OptionMenu* m = getCurrentMenu(index);
    return m ? m->getOwnEntry(index) : nullptr;
}

int32_t OptionMenu::getCurrentTag() const {
    MenuItem* e = getCurrentEntry();
    return e ? e->tag : -1;
}

bool OptionMenu::isChecked(int index) const {
    MenuItem* e = getEntryAt(index);
    return e && e->isChecked();
}

bool OptionMenu::setCurrentEntry(MenuItem* entry) {
    // Separators and entries that open a sub-menu cannot be current; asking for one clears the
    // choice.
    if (!entry || entry->isSeparator() || entry->subMenu) {
        setCurrentIndex(-1);
        return false;
    }
    int i = 0;
    for (; i < getNumEntries(); ++i) {
        MenuItem* e = entries[std::size_t(i)].get();
        if (e == entry) break;
        // A sub-menu that lacks the entry clears its own choice while searching, so no stale one
        // is left there.
        if (e->subMenu && e->subMenu->setCurrentEntry(entry)) break;
    }
    // When nothing matched, i equals the entry count, which setCurrentIndex turns into −1.
    setCurrentIndex(i);
    return currentIndex >= 0;
}

void OptionMenu::setCurrentIndex(int i) {
    // Clears the choice in the sub-menu being left. If i is unchanged, that sub-menu may just have
    // received the new choice, so it must be left alone.
    if (i != currentIndex)
        if (MenuItem* old = getCurrentOwnEntry(); old && old->subMenu) old->subMenu->clearCurrent();
    currentIndex = i >= 0 && i < getNumEntries() ? i : -1;
    if (hasCheckMarks())
        if (MenuItem* cur = getCurrentOwnEntry()) cur->flags ^= MenuItem::kChecked;
    // Comes last because the flat number is read from currentIndex and from the choices in the
    // sub-menus.
    Control::setValue(getFlatIndex(getCurrentEntry()));
}

void OptionMenu::setValue(double v) {
    // Clamped before the cast, since converting an out-of-range double to int is undefined. 2.9
    // selects entry 2; a NaN clears the choice.
    setCurrentEntry(getEntryAt(int(std::trunc(std::isnan(v) ? -1 : std::clamp(v, -1.0, 2147483647.0)))));
}

bool OptionMenu::setChecked(int index, bool checked, bool exclusive) {
    // Clears the marks of the whole tree, even if the index then names no entry that can be
    // checked.
    if (exclusive) clearChecks();
    MenuItem* e = getEntryAt(index);
    if (!e || e->isSeparator() || e->subMenu) return false;
    e->flags = checked ? e->flags | MenuItem::kChecked : e->flags & ~uint32_t(MenuItem::kChecked);
    return true;
}

void OptionMenu::clearChecks() {
    for (auto& e : entries) {
        e->flags &= ~uint32_t(MenuItem::kChecked);
        if (e->subMenu) e->subMenu->clearChecks();
    }
}

void OptionMenu::chooseEntry(MenuItem* entry) {
    if (!entry) return;
    Control::beginEdit();
    if (entry->isEnabled() && setCurrentEntry(entry)) {
        notifyValueChanged();
        invalidate();
    }
    Control::endEdit();
}

std::vector<PlatformMenu::Item> OptionMenu::popupItems(int start) const {
    std::vector<PlatformMenu::Item> items;
    // Sub-menu ids start after this level's entries and advance by each sub-menu's full count.
    // With three entries on top and two under the second, those two get 3 and 4.
    int subStart = start + getNumEntries();
    for (int i = 0; i < getNumEntries(); ++i) {
        const MenuItem& e = *entries[std::size_t(i)];
        PlatformMenu::Item item;
        item.id = start + i;
        item.separator = e.isSeparator();
        item.text = numberTitle(e.title, i);
        // With columnLength 4, entries 4 and 8 start new columns, unless they are separators.
        item.newColumn = !item.separator && columnLength > 0 && i > 0 && i % columnLength == 0;
        item.icon = e.icon.get();
        if (e.subMenu) {
            item.hasSubMenu = true;
            // A disabled entry keeps its sub-menu shut.
            item.greyed = !e.isEnabled();
            item.inactive = e.isInactive();
            item.subItems = e.subMenu->popupItems(subStart);
            subStart += e.subMenu->countAllEntries();
        } else if (!item.separator) {
            item.greyed = !e.isEnabled();
            item.inactive = e.isInactive();
            item.checked =
                (e.isChecked() && hasCheckMarks()) || ((styleFlags & kCheckCurrent) && i == currentIndex);
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool OptionMenu::popup(Frame* f, const Point& where) {
    if (!f) return false;
    // The modal popup and the listener calls may release the menu; this keeps it alive to the end.
    MvLib::SharedRef<OptionMenu> keep(this);
    Control::beginEdit();
    pressedState = 1;
    int chosenId = -1;
    // Without an installed factory chosenId stays −1: nothing is chosen, but the gesture is still
    // closed.
    if (auto native = PlatformMenu::create(*f)) chosenId = native->popup(popupItems(), where);
    bool r = false;
    if (MenuItem* chosen = chosenId >= 0 ? getEntryAt(chosenId) : nullptr) {
        r = setCurrentEntry(chosen);
        notifyValueChanged();
        invalidate();
    }
    Control::endEdit();
    pressedState = 0;
    return r;
}

bool OptionMenu::popupAtControl() {
    if (!frame) return false;
    Point p;
    localToFrame(p, viewRect.getTopLeft());
    if (!(styleFlags & kPopupOver)) p.y += viewRect.getHeight();
    return popup(frame, p);
}

std::u16string OptionMenu::getLongestTitle() const {
    // A set width in characters decides the size, so no title is needed.
    if (widthInChars != 0) return {};
    std::u16string longest;
    for (auto& e : entries)
        if (e->title.size() >= longest.size()) longest = e->title;
    return longest;
}

Point& OptionMenu::getPreferredSize(Point& out) {
    if (styleFlags & kNoText) {
        out = background ? background->getPreferredSize() : Point(0, 0);
        return out;
    }
    out = preferredSizeFor(getLongestTitle(), widthInChars);
    return out;
}

int OptionMenu::getExpandFlags() {
    if (styleFlags & kNoText) return 0;
    return ParamDisplay::getExpandFlags();
}

void OptionMenu::draw(DrawContext& context) {
    drawBackground(context, viewRect, pressedState);
    const Rect r(viewRect.left + textInsets.x, viewRect.top + textInsets.y, viewRect.right - textInsets.x,
                 viewRect.bottom - textInsets.y);
    MenuItem* cur = getCurrentEntry();
    // Disabled, the entry is still shown: drawText greys it.
    if (cur)
        drawText(context, cur->title, r, textAlignment);
    else if (placeholder)
        drawText(context, placeholder, r, textAlignment);
}

int OptionMenu::onMouseDown(const Point&, const ButtonState& buttons) {
    if (!(buttons & 0x54)) return kMouseNotHandled;
    MvLib::SharedRef<OptionMenu> keep(this);
    if (background) invalidate();
    if (frame) frame->setFocusView(this);
    popupAtControl();
    if (background) invalidate();
    return kMouseHandled;
}

int OptionMenu::onKeyDown(const KeyCode& key) {
    if (key.virtualKey == kVKeyReturn && key.character == 0 && key.modifiers == 0) {
        MvLib::SharedRef<OptionMenu> keep(this);
        if (background) invalidate();
        popupAtControl();
        if (background) invalidate();
        return 1;
    }
    // Arrows are off with check marks, as each step would toggle a mark.
    if (hasCheckMarks() || key.character != 0 || key.modifiers != 0) return -1;
    int step;
    if (key.virtualKey == kVKeyUp)
        step = -1;
    else if (key.virtualKey == kVKeyDown)
        step = 1;
    else
        return -1;
    // Starts beyond the current entry and passes over those that cannot be chosen. With no current
    // entry Down starts at 0, while Up starts at −2 and finds nothing; the key still counts as
    // handled.
    for (int i = currentIndex + step; i >= 0 && i < getNumEntries(); i += step) {
        MenuItem* e = entries[std::size_t(i)].get();
        if (!e->isEnabled() || e->isInactive() || e->isSeparator() || e->subMenu) continue;
        chooseEntry(e);
        break;
    }
    return 1;
}

}  // namespace MvUi
