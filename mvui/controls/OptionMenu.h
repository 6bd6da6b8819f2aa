/*
 * Declares the entry tree, its control and the interface to the native popup. An OptionMenu holds
 * MenuItems and a MenuItem may hold another OptionMenu, which gives the nesting. For a popup the
 * tree is turned into plain PlatformMenu::Item values, so platform code needs to know only those
 * and returns an id. The functions that take an index, apart from getOwnEntry and setCurrentIndex,
 * use the flat numbering and reach into sub-menus.
 */
#pragma once
// Option menus: a control showing the title of its current entry, which
// pops up a native menu of entries, separators and sub-menus. The value is
// the current entry's number in the flat numbering of the whole tree.
#include <memory>
#include <vector>

#include "mvui/controls/ParamDisplay.h"
#include "mvui/view/FocusView.h"
#include "mvui/view/KeyCode.h"

namespace MvUi {

// MenuItem and OptionMenu refer to each other, so one must be declared ahead.
class OptionMenu;
class Frame;

// One line of a menu. An entry with a subMenu opens that menu and is never current itself. The
// entries must not lead back to their own menu, since counting, searching and numbering recurse
// through subMenu.
class MenuItem : public BaseObject {
  public:
    // Arrow keys pass over kDisabled and kInactive entries alike, but chooseEntry refuses only
    // disabled ones.
    enum : uint32_t { kDisabled = 0x1, kInactive = 0x2, kChecked = 0x4, kSeparator = 0x8 };

    // An entry made without arguments is a separator.
    MenuItem() : flags(kSeparator) {}
    MenuItem(std::u16string title, int32_t tag) : title(std::move(title)), tag(tag) {}
    MenuItem(std::u16string title, int32_t tag, KeyCode shortcut, uint32_t flags)
        : title(std::move(title)), shortcut(shortcut), tag(tag), flags(flags) {}
    MenuItem(std::u16string title, OptionMenu* subMenu, int32_t tag, Bitmap* icon);
    MenuItem(const MenuItem& o);
    ~MenuItem() override;

    bool isEnabled() const { return !(flags & kDisabled); }
    bool isInactive() const { return flags & kInactive; }
    bool isChecked() const { return flags & kChecked; }
    bool isSeparator() const { return flags & kSeparator; }

    std::u16string title;
    KeyCode shortcut;
    MvLib::SharedRef<OptionMenu> subMenu;
    MvLib::SharedRef<Bitmap> icon;
    int32_t tag = 0;
    uint32_t flags = 0;
};

// The native popup, made on the spot from a frame by a factory that the
// platform layer installs.
class PlatformMenu {
  public:
    // What one native item shows.
    struct Item {
        int id = -1;  // the flat number in the top menu
        std::u16string text;
        bool separator = false;
        bool greyed = false;
        bool inactive = false;
        bool checked = false;
        bool newColumn = false;
        // Borrowed from the MenuItem, so the items must not outlive the entries they were built
        // from.
        Bitmap* icon = nullptr;
        bool hasSubMenu = false;
        // Ids continue the top menu's numbering, so an id alone identifies an entry at any depth.
        std::vector<Item> subItems;
    };
    using Factory = std::function<std::unique_ptr<PlatformMenu>(Frame& frame)>;

    virtual ~PlatformMenu() = default;
    // Modal; the chosen item's id, or −1 when cancelled or not shown.
    virtual int popup(const std::vector<Item>& items, const Point& where) = 0;

    static Factory setFactory(Factory factory);
    static std::unique_ptr<PlatformMenu> create(Frame& frame);
};

class OptionMenu : public ParamDisplay, public FocusView<OptionMenu>, public PrefixNumbered {
  public:
    // Bits of styleFlags. kCheckMarks toggles an entry's kChecked flag when it becomes current.
    // kCheckCurrent shows a mark at the current entry without touching its flags. kPopupOver opens
    // the popup at the control's top edge instead of below it.
    enum : uint32_t { kCheckMarks = 0x1, kPopupOver = 0x200, kCheckCurrent = 0x400 };

    OptionMenu();
    OptionMenu(ControlListener* listener, int tag, uint32_t styleFlags);
    OptionMenu(ControlListener* listener, int tag, int widthInChars, uint32_t styleFlags);
    OptionMenu(const OptionMenu& o);
    ~OptionMenu() override;
    // The array's length is deduced from the argument. The entries get tag 0, so they are told
    // apart by index.
    template <std::size_t N>
    static MvLib::SharedRef<OptionMenu> create(ControlListener* listener, int tag,
                                               const char16_t* const (&titles)[N], int widthInChars) {
        auto m = MvLib::makeRef<OptionMenu>(listener, tag, widthInChars, kCheckCurrent);
        m->addEntries(titles, titles + N);
        return m;
    }

    Point& getPreferredSize(Point& out) override;
    int getExpandFlags() override;
    void draw(DrawContext& context) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onKeyDown(const KeyCode& key) override;
    void looseFocus() override { notifyLooseFocus(); }
    void takeFocus() override {}
    void setValue(double v) override;

    MenuItem* addEntry(const std::u16string& title, int32_t tag = 0);
    MenuItem* addSeparator();
    MenuItem* addSubMenu(OptionMenu* subMenu, const std::u16string& title);
    MenuItem* addItem(MenuItem* entry);
    MenuItem* addEntryCopy(const MenuItem& entry);
    void addEntries(const char16_t* const* first, const char16_t* const* last);
    void addItems(MvLib::SharedRef<MenuItem>* first, MvLib::SharedRef<MenuItem>* last);
    void removeAll();
    bool removeEntry(MenuItem* entry);
    // Takes a flat index, so it can remove an entry from a sub-menu; an index without an entry
    // gives false.
    bool removeAt(int index) { return removeEntry(getEntryAt(index)); }

    int getNumEntries() const { return int(entries.size()); }
    int countAllEntries() const;
    MenuItem* getOwnEntry(int index) const;
    MenuItem* getEntryAt(int index) const;
    int getFlatIndex(const MenuItem* entry) const;
    MenuItem* findEntryByTag(int32_t tag) const;
    // May be an entry with a sub-menu, in which case the real choice lies further down and
    // getCurrentEntry finds it.
    MenuItem* getCurrentOwnEntry() const { return getOwnEntry(currentIndex); }
    const OptionMenu* getCurrentMenu(int& index) const;
    MenuItem* getCurrentEntry() const;
    int32_t getCurrentTag() const;
    // The flat number of the current entry, or −1 without one; currentIndex counts only within
    // this menu.
    int getIntValue() const { return int(value); }
    bool hasCheckMarks() const { return styleFlags & kCheckMarks; }
    bool isChecked(int index) const;
    std::u16string getLongestTitle() const;

    bool setCurrentEntry(MenuItem* entry);
    void setCurrentIndex(int index);
    void clearCurrent() { setCurrentEntry(nullptr); }
    void setCurrentAt(int index) { setCurrentEntry(getEntryAt(index)); }
    void setCurrentByTag(int32_t tag) { setCurrentEntry(findEntryByTag(tag)); }
    bool setChecked(int index, bool checked, bool exclusive);
    void clearChecks();
    void chooseEntry(MenuItem* entry);
    // Unlike the setCurrent functions, the choose functions open an edit gesture and notify the
    // listener of a successful change.
    void chooseAt(int index) { chooseEntry(getEntryAt(index)); }
    void chooseByTag(int32_t tag) { chooseEntry(findEntryByTag(tag)); }
    bool popup(Frame* frame, const Point& where);
    bool popupAtControl();
    // What the popup shows, numbered from start in the top menu's flat
    // numbering.
    std::vector<PlatformMenu::Item> popupItems(int start = 0) const;

    // Entries per popup column; 0 or less keeps a single column.
    int32_t columnLength = 0;
    std::vector<MvLib::SharedRef<MenuItem>> entries;
    // Width in characters used for the preferred size; 0 measures the longest title instead.
    int32_t widthInChars = 0;
    // Position in entries, not a flat number; −1 when there is no choice.
    int32_t currentIndex = -1;
    // Frame of the background to draw: 1 while the popup is open, otherwise 0.
    int32_t pressedState = 0;

  private:
    MenuItem* append(MvLib::SharedRef<MenuItem> entry);
    // Lowers index as it searches, so the caller's variable is changed.
    MenuItem* entryAt(int& index) const;
};

}  // namespace MvUi
