#pragma once
// Popup menus. A menu handle is a list of items in the form of the original
// platform's flags; the popup that tracks it is our own widget in
// override-redirect windows, with cascading submenus and columns.
// podoMenu is the maker's wrapper, which owns the podoMenu objects of its
// submenus; podoPlainMenu is the synthesizer's variant, which takes the
// platform's flags and owns nothing but its own menu.
#include <cstdint>
#include <string>
#include <vector>

#include "sys/win/Win.h"

class podoWnd;
class podoMenu;

// The platform's item flags (and the values of its API).
enum : uint32_t {
    kPodoMfGrayed = 0x1,
    kPodoMfDisabled = 0x2,
    kPodoMfChecked = 0x8,
    kPodoMfPopup = 0x10,
    kPodoMfMenuBarBreak = 0x20,
    kPodoMfSeparator = 0x800,
    kPodoMfDefault = 0x1000,
};

// The maker's flags of podoMenu::append.
enum : uint32_t {
    kPodoMenuDisabled = 0x1,
    kPodoMenuGrayed = 0x2,
    kPodoMenuChecked = 0x4,
    kPodoMenuSeparator = 0x8,
    kPodoMenuSubmenu = 0x20,
    kPodoMenuColumnBreak = 0x40,
};

// Handles are numbers that are never reused; 0 is none.
using podoMenuHandle = uintptr_t;

struct podoMenuItem {
    uint32_t flags = 0;  // kPodoMf...
    int32_t command = 0;
    podoMenuHandle submenu = 0;
    std::string text;
    void* data = nullptr;  // the owner's: podoMenu keeps its submenu objects here
};

// The handle API, UI thread only. A destroyed handle is ignored everywhere;
// destroying a menu destroys the submenus still attached.
podoMenuHandle podoCreatePopupMenu();
void podoDestroyMenu(podoMenuHandle menu);
bool podoIsMenu(podoMenuHandle menu);
// sub: the submenu with kPodoMfPopup, else the command is `command`.
bool podoAppendMenu(podoMenuHandle menu, uint32_t flags, int32_t command, podoMenuHandle sub,
                    const char* text);
bool podoSetMenuItemData(podoMenuHandle menu, int32_t position, void* data);
const std::vector<podoMenuItem>* podoMenuItems(podoMenuHandle menu);
// By command, or a submenu item by its submenu (searching submenus too).
bool podoCheckMenuItem(podoMenuHandle menu, int32_t command, podoMenuHandle sub, bool checked);
bool podoEnableMenuItem(podoMenuHandle menu, int32_t command, podoMenuHandle sub, bool enabled);
bool podoSetMenuDefaultItem(podoMenuHandle menu, int32_t command, podoMenuHandle sub);
// Shows the menu at a screen point over owner's screen and answers the
// command chosen, 0 for none (Escape, a click outside, no display).
int32_t podoTrackPopupMenu(podoMenuHandle menu, Sys::Win::Window* owner, Sys::Win::Point screen);

// One level of a menu being tracked, for tests: where each item is.
struct podoMenuRow {
    std::string text;  // as given, mnemonics included
    uint32_t flags = 0;
    int32_t command = 0;
    int32_t column = 0;
    Sys::Win::Rect rect;  // in the level's window
    bool submenu = false;
};
struct podoMenuLevel {
    Sys::Win::Window* window = nullptr;
    podoMenuHandle menu = 0;
    std::vector<podoMenuRow> rows;
};
// The levels open now, the top one first.
std::vector<podoMenuLevel> podoOpenMenuLevels();

class podoMenu {
  public:
    explicit podoMenu(podoWnd* owner = nullptr);
    virtual ~podoMenu();
    podoMenu(const podoMenu&) = delete;
    podoMenu& operator=(const podoMenu&) = delete;

    virtual podoWnd* owner() const { return owner_; }
    virtual void setOwner(podoWnd* w) { owner_ = w; }
    virtual podoMenuHandle handle() const { return handle_; }
    virtual bool appendSubmenu(uint32_t flags, podoMenu* submenu, const char* text);
    virtual bool appendItem(uint32_t flags, intptr_t commandOrSubmenu, const char* text);
    // commandOrSubmenu: a command number, or a podoMenu* with kPodoMenuSubmenu.
    virtual bool append(uint32_t flags, intptr_t commandOrSubmenu, const char* text);
    virtual bool appendSeparator();
    virtual bool checkSubmenu(podoMenu* submenu, bool checked);
    virtual bool check(int32_t command, bool checked);
    virtual bool setDefaultSubmenu(podoMenu* submenu);
    virtual bool setDefault(int32_t command);
    virtual bool checkDefaultSubmenu(podoMenu* submenu);
    virtual bool checkDefault(int32_t command);
    virtual bool enableSubmenu(podoMenu* submenu, bool enabled);
    virtual bool enable(int32_t command, bool enabled);
    virtual bool disableSubmenu(podoMenu* submenu);
    virtual bool disable(int32_t command);
    // x, y relative to the owner's window; the command chosen or 0.
    virtual int32_t track(int32_t x, int32_t y, void* unused = nullptr);

    int32_t itemCount() const { return count_; }

  private:
    podoWnd* owner_;
    int32_t count_ = 0;
    podoMenuHandle handle_;
};

// The synthesizer's menu: the platform's flags, the owner's window, no
// default item, and submenus that stay their creator's objects.
class podoPlainMenu {
  public:
    explicit podoPlainMenu(Sys::Win::Window* owner = nullptr);
    ~podoPlainMenu();
    podoPlainMenu(const podoPlainMenu&) = delete;
    podoPlainMenu& operator=(const podoPlainMenu&) = delete;

    podoMenuHandle handle() const { return handle_; }
    void setOwner(Sys::Win::Window* w) { owner_ = w; }
    // flags: kPodoMfPopup (sub given), kPodoMfSeparator, kPodoMfMenuBarBreak.
    bool append(uint32_t flags, int32_t command, const char* text, podoPlainMenu* sub = nullptr);
    bool appendSeparator() { return append(kPodoMfSeparator, 0, nullptr); }
    bool check(int32_t command, bool checked);
    bool checkSubmenu(podoPlainMenu* sub, bool checked);
    bool enable(int32_t command, bool enabled);
    int32_t track(int32_t x, int32_t y);
    int32_t itemCount() const { return count_; }

  private:
    Sys::Win::Window* owner_;
    int32_t count_ = 0;
    podoMenuHandle handle_;
};
