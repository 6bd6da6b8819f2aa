/*
 * Builds menus as trees of items kept in a table behind integer handles, and shows one as a stack
 * of popup windows until the user picks something. The append, check, enable and default functions
 * look a handle up and edit its items. podoTrackPopupMenu runs a Tracker in a modal loop, with one
 * Level for each open menu. Mouse events become screen points matched against the whole stack,
 * keys go to the deepest level, and finish records the outcome. podoMenu and podoPlainMenu wrap a
 * handle: the first owns its submenu objects and translates its flags, the second passes platform
 * flags on and deletes no submenu object.
 */
#include "podo/gui/Menu.h"

#include <cairo.h>
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "podo/Presenter.h"
#include "podo/gui/Wnd.h"
#include "sys/gfx/Context.h"
#include "sys/vstgui/VstGui.h"

// ---- Handles -------------------------------------------------------------------

struct podoMenuData {
    // An item's index here is its position, and Level::rows uses the same index, so the two must
    // stay in step while the menu is open.
    std::vector<podoMenuItem> items;
};

namespace {

// Handles count up from 1 and are not handed out again after a destroy, so a stale handle finds
// nothing instead of another menu. 0 is free to mean "no menu". No lock guards the table, so calls
// must not overlap between threads.
struct Menus {
    std::map<podoMenuHandle, std::unique_ptr<podoMenuData>> live;
    podoMenuHandle next = 1;
};

// Built on first use, so a menu can be created during the static initialization of another file.
Menus& menus() {
    static Menus m;
    return m;
}

podoMenuData* find(podoMenuHandle h) {
    auto it = menus().live.find(h);
    return it == menus().live.end() ? nullptr : it->second.get();
}

// The item of a command, or of a submenu when sub is given; submenus searched too.
podoMenuItem* findItem(podoMenuHandle h, int32_t command, podoMenuHandle sub, podoMenuData** owner,
                       int depth = 0) {
    // The depth limit ends the search should menus contain one another in a ring.
    podoMenuData* d = find(h);
    if (!d || depth > 16) return nullptr;
    for (podoMenuItem& i : d->items) {
        // Popups and separators never match a command, so looking up command 0 does not return a
        // line made by appendSeparator, which carries 0 too.
        const bool match =
            sub ? i.submenu == sub : (!(i.flags & (kPodoMfPopup | kPodoMfSeparator)) && i.command == command);
        if (match) {
            if (owner) *owner = d;
            return &i;
        }
    }
    // A menu's own items are compared before its submenus are entered, so a command used both here
    // and deeper resolves to the item here.
    for (podoMenuItem& i : d->items)
        if (i.submenu)
            if (podoMenuItem* f = findItem(i.submenu, command, sub, owner, depth + 1)) return f;
    return nullptr;
}

}  // namespace

podoMenuHandle podoCreatePopupMenu() {
    Menus& m = menus();
    const podoMenuHandle h = m.next++;
    m.live[h] = std::make_unique<podoMenuData>();
    return h;
}

// Destroys the submenus with their parent. A handle already gone is ignored, which lets a submenu
// be reached twice, or destroyed earlier by its wrapper.
void podoDestroyMenu(podoMenuHandle h) {
    auto it = menus().live.find(h);
    if (it == menus().live.end()) return;
    // The entry leaves the table before the recursion, which edits the same table. The items stay
    // alive in d for the loop, and a path leading back to h finds nothing and stops.
    std::unique_ptr<podoMenuData> d = std::move(it->second);
    menus().live.erase(it);
    for (const podoMenuItem& i : d->items)
        if (i.submenu) podoDestroyMenu(i.submenu);
}

bool podoIsMenu(podoMenuHandle h) {
    return find(h) != nullptr;
}

// Fails on a dead handle. With kPodoMfPopup the submenu must already exist and the command is
// ignored; from then on destroying h destroys sub as well. Without it, sub is ignored.
bool podoAppendMenu(podoMenuHandle h, uint32_t flags, int32_t command, podoMenuHandle sub, const char* text) {
    podoMenuData* d = find(h);
    if (!d) return false;
    podoMenuItem i;
    i.flags = flags;
    if (flags & kPodoMfPopup) {
        // A menu inside itself would never end.
        if (!find(sub) || sub == h) return false;
        i.submenu = sub;
    } else {
        i.command = command;
    }
    if (text && !(flags & kPodoMfSeparator)) i.text = text;
    d->items.push_back(std::move(i));
    return true;
}

// The position counts from 0. On popup items of a podoMenu's handle the pointer must be a podoMenu
// made with new, because ~podoMenu casts and deletes it.
bool podoSetMenuItemData(podoMenuHandle h, int32_t position, void* data) {
    podoMenuData* d = find(h);
    if (!d || position < 0 || position >= int32_t(d->items.size())) return false;
    d->items[std::size_t(position)].data = data;
    return true;
}

// Points at the live list: appending may move the items, and destroying the menu ends the list.
// Null for a dead handle.
const std::vector<podoMenuItem>* podoMenuItems(podoMenuHandle h) {
    podoMenuData* d = find(h);
    return d ? &d->items : nullptr;
}

bool podoCheckMenuItem(podoMenuHandle h, int32_t command, podoMenuHandle sub, bool checked) {
    podoMenuItem* i = findItem(h, command, sub, nullptr);
    if (!i) return false;
    i->flags = checked ? (i->flags | kPodoMfChecked) : (i->flags & ~kPodoMfChecked);
    return true;
}

// Both flags are set and cleared together, so an item appended with only one of them becomes fully
// choosable when enabled.
bool podoEnableMenuItem(podoMenuHandle h, int32_t command, podoMenuHandle sub, bool enabled) {
    podoMenuItem* i = findItem(h, command, sub, nullptr);
    if (!i) return false;
    if (enabled)
        i->flags &= ~(kPodoMfGrayed | kPodoMfDisabled);
    else
        i->flags |= kPodoMfGrayed | kPodoMfDisabled;
    return true;
}

// The old default is cleared only in the menu that holds the item, so a parent and its submenu can
// each have one.
bool podoSetMenuDefaultItem(podoMenuHandle h, int32_t command, podoMenuHandle sub) {
    podoMenuData* owner = nullptr;
    podoMenuItem* i = findItem(h, command, sub, &owner);
    if (!i) return false;
    // One default a menu.
    for (podoMenuItem& o : owner->items) o.flags &= ~kPodoMfDefault;
    i->flags |= kPodoMfDefault;
    return true;
}

// ---- The popup -----------------------------------------------------------------

namespace {

using namespace VSTGUI;
namespace W = Sys::Win;

// Pixels. kCheckRoom and kArrowRoom are reserved in every text row, ticked or not, so the texts of
// a column line up.
constexpr int kRow = 18, kSeparatorRow = 7, kCheckRoom = 20, kArrowRoom = 18, kGap = 12;

bool choosable(const podoMenuItem& i) {
    return !(i.flags & (kPodoMfGrayed | kPodoMfDisabled | kPodoMfSeparator));
}

// The text shown: "&" marks the mnemonic ("&&" is one "&"); a tab starts
// the right-aligned shortcut.
void shown(const std::string& text, std::string& left, std::string& right, char& mnemonic) {
    // "Save &As\tCtrl+S" gives left "Save As", right "Ctrl+S" and mnemonic 'a'; "A && B" gives "A
    // & B" and no mnemonic. An "&" at the very end has nothing to mark and is shown as it is.
    left.clear();
    right.clear();
    mnemonic = 0;
    std::string* out = &left;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '\t') {
            out = &right;
        } else if (c == '&' && k + 1 < text.size()) {
            // The first marked character wins; later marks are still removed from the text. Stored
            // in lower case because Tracker::key compares in lower case.
            if (text[k + 1] != '&' && !mnemonic) mnemonic = char(std::tolower((unsigned char)text[k + 1]));
            *out += text[++k];
        } else {
            *out += c;
        }
    }
}

class Tracker;

// One open menu: its window, and a copy of its items laid out as rows. The input handlers only
// convert and forward to the tracker, which must outlive the level.
struct Level : W::WindowListener {
    Tracker* tracker = nullptr;
    podoMenuHandle menu = 0;
    std::vector<podoMenuRow> rows;
    std::unique_ptr<W::Window> window;
    W::Rect screen;  // where it lies
    int width = 1, height = 1, hover = -1;

    void layout();
    void onDraw(cairo_surface_t* buffer, const cairo_region_t*) override;
    void onMouseMove(const W::MouseEvent& e) override;
    void onMouseDown(const W::MouseEvent& e) override;
    void onMouseUp(const W::MouseEvent& e) override;
    bool onKeyDown(const W::KeyEvent& e) override;
    void onLost() override;
    // Gives -1 on the border, on a column bar and below the end of a shorter column. Separators
    // and disabled rows do count as hits; choosable sorts them out later.
    int rowAt(W::Point local) const {
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[std::size_t(i)].rect.contains(local)) return i;
        return -1;
    }
    void setHover(int i) {
        if (i == hover) return;
        hover = i;
        if (window) window->invalidateAll();
    }
};

// Raw pointers into the trackers' levels. open adds and closeFrom removes them, so an entry lasts
// no longer than its Level.
std::vector<Level*> g_levels;  // the levels open now, top first

// Runs one menu session. levels[0] is the menu asked for and each further level is a submenu of
// the one before it. Levels are held by pointer, so a Level& stays valid while deeper ones come
// and go.
class Tracker {
  public:
    Tracker(W::Window* o) : owner(o) {}
    ~Tracker() {
        while (!levels.empty()) closeFrom(0);
    }

    bool open(podoMenuHandle menu, W::Point at) {
        auto l = std::make_unique<Level>();
        l->tracker = this;
        l->menu = menu;
        // The layout comes first because it yields the window's size and shows whether there is
        // anything to open.
        l->layout();
        if (l->rows.empty()) return false;
        W::WindowSpec spec;
        spec.kind = W::WindowKind::Popup;
        spec.owner = owner;
        spec.rect = {at.x, at.y, l->width, l->height};
        l->screen = spec.rect;
        try {
            l->window = W::Platform::get().open(spec, *l);
        } catch (const W::OpenError&) {
            return false;
        }
        l->window->show(true);
        // Only the top level takes the grab; submenus are served through it. If the grab fails, l
        // goes out of scope and takes the window with it.
        if (levels.empty() && !l->window->grab()) return false;
        g_levels.push_back(l.get());
        levels.push_back(std::move(l));
        return true;
    }
    // Closes from the deepest level upwards until `depth` levels remain. The grab is given up just
    // before the top window, its holder, is destroyed.
    void closeFrom(std::size_t depth) {
        while (levels.size() > depth) {
            Level* l = levels.back().get();
            if (depth == 0 && levels.size() == 1 && l->window) l->window->releaseGrab();
            g_levels.erase(std::remove(g_levels.begin(), g_levels.end(), l), g_levels.end());
            levels.pop_back();
        }
    }
    // The level and row under a screen point; level -1 outside them all.
    std::pair<int, int> hit(W::Point s) const {
        // Deepest first, because a submenu overlaps its parent by one pixel column and must win
        // there.
        for (int k = int(levels.size()) - 1; k >= 0; --k) {
            const Level& l = *levels[std::size_t(k)];
            if (l.screen.contains(s)) return {k, l.rowAt({s.x - l.screen.x, s.y - l.screen.y})};
        }
        return {-1, -1};
    }
    // Shows the submenu of a row in place of whatever was open below this level.
    void openSubmenu(int depth, int row) {
        Level& l = *levels[std::size_t(depth)];
        const podoMenuRow& r = l.rows[std::size_t(row)];
        const podoMenuItem& item = (*podoMenuItems(l.menu))[std::size_t(row)];
        // Already open: moving along the same row must not close and reopen it.
        if (int(levels.size()) > depth + 1 && levels[std::size_t(depth) + 1]->menu == item.submenu) return;
        // Closing comes before the test, so a disabled submenu row still puts away the submenu of
        // the row left behind.
        closeFrom(std::size_t(depth) + 1);
        if (!choosable(item) || !podoIsMenu(item.submenu)) return;
        // Beside the whole level, so that it covers none of the level's columns.
        open(item.submenu, {l.screen.x + l.width - 1, l.screen.y + r.rect.y - 1});
    }

    // Highlights the row under the pointer and opens or closes submenus to suit. Outside all
    // levels nothing changes, so the pointer may leave and come back without losing an open
    // submenu.
    void moved(W::Point s) {
        armed = true;
        auto [k, row] = hit(s);
        if (k < 0) return;
        Level& l = *levels[std::size_t(k)];
        l.setHover(row);
        if (row >= 0 && l.rows[std::size_t(row)].submenu)
            openSubmenu(k, row);
        else
            closeFrom(std::size_t(k) + 1);
    }
    // A press outside every level dismisses the menu. Inside, it only highlights and opens
    // submenus; the choice is made on release, which permits press, drag, release.
    void pressed(W::Point s) {
        auto [k, row] = hit(s);
        if (k < 0) {
            finish(0);
            return;
        }
        armed = true;
        moved(s);
    }
    // A release on a border or outside the levels is ignored and the menu stays open.
    void released(W::Point s) {
        if (!armed) return;  // the release of the click that opened the menu
        auto [k, row] = hit(s);
        if (k < 0 || row < 0) return;
        activate(k, row, false);
    }
    void activate(int k, int row, bool byKey) {
        Level& l = *levels[std::size_t(k)];
        // Read from the live menu, not from the row's copy of the flags, by the index both share.
        const podoMenuItem& item = (*podoMenuItems(l.menu))[std::size_t(row)];
        if (!choosable(item)) return;
        if (item.flags & kPodoMfPopup) {
            openSubmenu(k, row);
            // The size test fails when the submenu did not open, for instance because it is empty.
            // A submenu opened by key starts with its first non-separator row lit, so the arrows
            // continue from there.
            if (byKey && int(levels.size()) > k + 1) levels.back()->setHover(nextRow(*levels.back(), -1, 1));
            return;
        }
        finish(item.command);
    }
    // The next row in direction `step`, wrapping around and skipping separators but not disabled
    // rows; -1 if there is none.
    static int nextRow(const Level& l, int from, int step) {
        const int n = int(l.rows.size());
        for (int k = 1; k <= n; ++k) {
            // With no row lit (from = -1), Down starts at row 0 and Up at the last: for n = 4, Up
            // gives (4 - 1 + 16) % 4 = 3. Adding n * 4 keeps the left side of % from going
            // negative.
            const int i = ((from < 0 && step < 0 ? n : from) + step * k + n * 4) % n;
            if (!(l.rows[std::size_t(i)].flags & kPodoMfSeparator)) return i;
        }
        return -1;
    }
    // Acts on the deepest level and reports each key as handled, so none passes through while a
    // menu is open.
    bool key(const W::KeyEvent& e) {
        Level& l = *levels.back();
        const int depth = int(levels.size()) - 1;
        switch (e.key) {
            case W::Key::Escape:
                if (depth > 0)
                    closeFrom(std::size_t(depth));
                else
                    finish(0);
                return true;
            case W::Key::Up:
            case W::Key::Down:
                l.setHover(nextRow(l, l.hover, e.key == W::Key::Up ? -1 : 1));
                return true;
            case W::Key::Left:
                if (depth > 0) closeFrom(std::size_t(depth));
                return true;
            case W::Key::Right:
                if (l.hover >= 0 && l.rows[std::size_t(l.hover)].submenu) activate(depth, l.hover, true);
                return true;
            case W::Key::Return:
            case W::Key::Enter:
            case W::Key::Space:
                if (l.hover >= 0) activate(depth, l.hover, true);
                return true;
            case W::Key::Character: {
                const char c = char(std::tolower(int(e.character & 0x7F)));
                // The first row with this mnemonic is taken, even when a later one shares it. A
                // disabled one is lit but not chosen, as activate refuses it.
                for (int i = 0; i < int(l.rows.size()); ++i) {
                    std::string a, b;
                    char m;
                    shown(l.rows[std::size_t(i)].text, a, b, m);
                    if (m && m == c) {
                        l.setHover(i);
                        activate(depth, i, true);
                        break;
                    }
                }
                return true;
            }
            default:
                return true;
        }
    }
    // Only marks the end. The windows are closed after runModal returns, so the top window is not
    // destroyed inside its own event handler. 0 stands for nothing chosen, so a command of 0
    // cannot be told from a dismissal.
    void finish(int32_t command) {
        result = command;
        done = true;
    }

    W::Window* owner;
    std::vector<std::unique_ptr<Level>> levels;
    int32_t result = 0;
    bool done = false, armed = false;
};

// Turns the items into rows, then sizes the window. Heights are fixed as the items are walked; x
// and width wait for a second pass, because any later row can still widen its column.
void Level::layout() {
    rows.clear();
    const std::vector<podoMenuItem>* items = podoMenuItems(menu);
    if (!items) return;
    CDrawContext measure(nullptr, nullptr);
    std::vector<int> colWidth(1, 60);
    int col = 0, y = 1;
    height = 2;
    for (std::size_t k = 0; k < items->size(); ++k) {
        const podoMenuItem& i = (*items)[k];
        // A break on the first item is ignored, as there is no column to end.
        if ((i.flags & kPodoMfMenuBarBreak) && k > 0) {
            ++col;
            colWidth.push_back(60);
            y = 1;
        }
        podoMenuRow r;
        r.text = i.text;
        r.flags = i.flags;
        r.command = i.command;
        r.column = col;
        r.submenu = (i.flags & kPodoMfPopup) != 0;
        const int h = (i.flags & kPodoMfSeparator) ? kSeparatorRow : kRow;
        r.rect = {0, y, 0, h};
        y += h;
        // The tallest column decides the height, with one pixel of border above and below: three
        // text rows end at y = 55, giving 56.
        height = std::max(height, y + 1);
        std::string a, b;
        char m;
        shown(i.text, a, b, m);
        // The default item is measured in bold because onDraw draws it in bold; the normal face
        // could leave it too little room.
        measure.setFont(kNormalFont, 0, (i.flags & kPodoMfDefault) ? kBoldFace : kNormalFace);
        int w = kCheckRoom + measure.getStringWidth(a.c_str()) + kArrowRoom;
        // Text and shortcut share one rectangle when drawn, so their widths add up: 80 and 40
        // pixels need 20 + 80 + 18 + 12 + 40 = 170.
        if (!b.empty()) w += kGap + measure.getStringWidth(b.c_str());
        colWidth[std::size_t(col)] = std::max(colWidth[std::size_t(col)], w);
        rows.push_back(r);
    }
    std::vector<int> colX(colWidth.size(), 1);
    // One pixel between columns is left for the bar. Two columns of 60 start at x = 1 and 62, and
    // the window is 62 + 60 + 1 = 123 wide.
    for (std::size_t c = 1; c < colWidth.size(); ++c) colX[c] = colX[c - 1] + colWidth[c - 1] + 1;  // the bar
    for (podoMenuRow& r : rows) {
        r.rect.x = colX[std::size_t(r.column)];
        r.rect.width = colWidth[std::size_t(r.column)];
    }
    width = colX.back() + colWidth.back() + 1;
}

// Repaints the whole window from rows and hover, ignoring the region passed in. It depends on
// layout having set the geometry.
void Level::onDraw(cairo_surface_t* buffer, const cairo_region_t*) {
    Sys::Gfx::Context gc(buffer);
    CDrawContext ctx(nullptr, &gc);
    const CColor face{240, 240, 240, 255}, edge{120, 120, 120, 255}, lit{51, 102, 178, 255},
        grey{150, 150, 150, 255};
    ctx.setFillColor(face);
    ctx.fillRect(CRect(0, 0, width, height));
    ctx.setFrameColor(edge);
    ctx.drawRect(CRect(0, 0, width - 1, height - 1));
    for (int k = 0; k < int(rows.size()); ++k) {
        const podoMenuRow& r = rows[std::size_t(k)];
        const CRect box(r.rect.x, r.rect.y, r.rect.x + r.rect.width, r.rect.y + r.rect.height);
        if (r.column > 0 && (r.flags & kPodoMfMenuBarBreak)) {
            ctx.setFrameColor(edge);
            // box.left - 1 is the pixel layout kept free between the columns.
            ctx.moveTo(CPoint(box.left - 1, 1));
            ctx.lineTo(CPoint(box.left - 1, height - 2));
        }
        if (r.flags & kPodoMfSeparator) {
            ctx.setFrameColor(grey);
            ctx.moveTo(CPoint(box.left + 4, box.top + kSeparatorRow / 2));
            ctx.lineTo(CPoint(box.right - 4, box.top + kSeparatorRow / 2));
            // Leaves before the highlight, so a separator under the pointer does not light up
            // although hover names it.
            continue;
        }
        const bool enabled = !(r.flags & (kPodoMfGrayed | kPodoMfDisabled));
        if (k == hover) {
            // A disabled row under the pointer gets a pale highlight, and its text stays grey.
            ctx.setFillColor(enabled ? lit : CColor{215, 215, 215, 255});
            ctx.fillRect(box);
        }
        ctx.setFontColor(!enabled ? grey : k == hover ? kWhiteCColor : kBlackCColor);
        std::string a, b;
        char m;
        shown(r.text, a, b, m);
        ctx.setFont(kNormalFont, 0, (r.flags & kPodoMfDefault) ? kBoldFace : kNormalFace);
        CRect t = box;
        t.left += kCheckRoom;
        t.right -= kArrowRoom;
        ctx.drawString(a.c_str(), t, false, kLeftText);
        if (!b.empty()) ctx.drawString(b.c_str(), t, false, kRightText);
        if (r.flags & kPodoMfChecked) {
            CRect c(box.left, box.top, box.left + kCheckRoom, box.bottom);
            ctx.drawString("\xE2\x9C\x93", c, false, kCenterText);
        }
        if (r.submenu) {
            CRect c(box.right - kArrowRoom, box.top, box.right, box.bottom);
            ctx.drawString("\xE2\x96\xB8", c, false, kCenterText);
        }
    }
    gc.flush();
}

// Input comes to the top level, which holds the grab, in its coordinates.
W::Point toScreen(const Level& l, W::Point p) {
    // Correct for points outside the window too: a negative local x becomes a screen point to its
    // left, which hit compares with the other levels.
    return {p.x + l.screen.x, p.y + l.screen.y};
}
void Level::onMouseMove(const W::MouseEvent& e) {
    tracker->moved(toScreen(*this, e.pos));
}
void Level::onMouseDown(const W::MouseEvent& e) {
    tracker->pressed(toScreen(*this, e.pos));
}
void Level::onMouseUp(const W::MouseEvent& e) {
    tracker->released(toScreen(*this, e.pos));
}
bool Level::onKeyDown(const W::KeyEvent& e) {
    return tracker->key(e);
}
// Losing any level's window ends the whole session with nothing chosen.
void Level::onLost() {
    tracker->finish(0);
}

}  // namespace

// Blocks until the session ends and returns the chosen command. It returns 0 when dismissed, and
// also when the menu is empty or dead, there is no display, or the window or its grab fails.
int32_t podoTrackPopupMenu(podoMenuHandle menu, W::Window* owner, W::Point screen) {
    // Only the editor's events reach a menu, never the audio thread.
    if (podoOnAudioThread() || !podoIsMenu(menu)) return 0;
    W::Platform& platform = W::Platform::get();
    if (!platform.hasDisplay()) return 0;
    Tracker tracker(owner);
    if (!tracker.open(menu, screen)) return 0;
    // Besides finish, the loop ends when the top window is gone, since no further input could then
    // end it.
    platform.runModal(
        [&] { return tracker.done || tracker.levels.empty() || !tracker.levels[0]->window->alive(); });
    tracker.closeFrom(0);
    return tracker.result;
}

// The rows are copies, but the window pointers are borrowed and hold only while those levels stay
// open.
std::vector<podoMenuLevel> podoOpenMenuLevels() {
    std::vector<podoMenuLevel> out;
    for (Level* l : g_levels) out.push_back({l->window.get(), l->menu, l->rows});
    return out;
}

// ---- The maker's menu ----------------------------------------------------------

namespace {

// Flags without a counterpart here are dropped.
uint32_t platformFlags(uint32_t f) {
    uint32_t m = 0;
    if (f & kPodoMenuDisabled) m |= kPodoMfDisabled;
    if (f & kPodoMenuGrayed) m |= kPodoMfGrayed;
    if (f & kPodoMenuChecked) m |= kPodoMfChecked;
    if (f & kPodoMenuSeparator) m |= kPodoMfSeparator;
    if (f & kPodoMenuSubmenu) m |= kPodoMfPopup;
    if (f & kPodoMenuColumnBreak) m |= kPodoMfMenuBarBreak;
    return m;
}

// The first item's rules: a column break starts no column, and a separator
// before anything is left out (true, nothing appended).
bool firstItemRules(uint32_t& mf, int32_t count) {
    // A column break outranks a separator: an item with both starts a column as an ordinary row.
    // This runs before the count test, so a first item with both flags is kept and then loses the
    // break as well.
    if (mf & kPodoMfMenuBarBreak) mf &= ~kPodoMfSeparator;
    if (count > 0) return false;
    if (mf & kPodoMfSeparator) return true;
    mf &= ~kPodoMfMenuBarBreak;
    return false;
}

}  // namespace

podoMenu::podoMenu(podoWnd* owner) : owner_(owner), handle_(podoCreatePopupMenu()) {}

podoMenu::~podoMenu() {
    // The set holds each submenu once, so one appended twice is not deleted twice.
    std::set<podoMenu*> subs;
    if (const std::vector<podoMenuItem>* items = podoMenuItems(handle_))
        for (const podoMenuItem& i : *items)
            if ((i.flags & kPodoMfPopup) && i.data) subs.insert(static_cast<podoMenu*>(i.data));
    // Each submenu object destroys its own handle here; the call below then skips those handles
    // and removes this menu.
    for (podoMenu* m : subs) delete m;
    podoDestroyMenu(handle_);
}

bool podoMenu::appendSubmenu(uint32_t flags, podoMenu* submenu, const char* text) {
    return append(flags | kPodoMenuSubmenu, reinterpret_cast<intptr_t>(submenu), text);
}

bool podoMenu::appendItem(uint32_t flags, intptr_t commandOrSubmenu, const char* text) {
    return append(flags, commandOrSubmenu, text);
}

// The submenu flag decides how commandOrSubmenu is read: as a podoMenu pointer with it, as a
// command cut to 32 bits without it. A submenu must come from new, as this menu deletes it. A
// separator left out at the top still returns true.
bool podoMenu::append(uint32_t flags, intptr_t commandOrSubmenu, const char* text) {
    uint32_t mf = platformFlags(flags);
    if (firstItemRules(mf, count_)) return true;
    ++count_;
    if (mf & kPodoMfPopup) {
        auto* sub = reinterpret_cast<podoMenu*>(commandOrSubmenu);
        if (!sub || sub == this || !podoAppendMenu(handle_, mf, 0, sub->handle(), text)) return false;
        const std::vector<podoMenuItem>* items = podoMenuItems(handle_);
        // The item just appended is the last one. Its data pointer is what ~podoMenu follows to
        // find the object to delete.
        return podoSetMenuItemData(handle_, int32_t(items->size()) - 1, sub);
    }
    return podoAppendMenu(handle_, mf, int32_t(commandOrSubmenu), 0, text);
}

bool podoMenu::appendSeparator() {
    return append(kPodoMenuSeparator, 0, nullptr);
}

// The submenu is identified by its handle and may lie at a deeper level; a null pointer gives
// false.
bool podoMenu::checkSubmenu(podoMenu* s, bool on) {
    return s && podoCheckMenuItem(handle_, 0, s->handle(), on);
}
bool podoMenu::check(int32_t command, bool on) {
    return podoCheckMenuItem(handle_, command, 0, on);
}
bool podoMenu::setDefaultSubmenu(podoMenu* s) {
    return s && podoSetMenuDefaultItem(handle_, 0, s->handle());
}
bool podoMenu::setDefault(int32_t command) {
    return podoSetMenuDefaultItem(handle_, command, 0);
}
bool podoMenu::checkDefaultSubmenu(podoMenu* s) {
    checkSubmenu(s, true);
    return setDefaultSubmenu(s);
}
// Returns the result of setting the default; that of the tick is dropped, but both look up the
// same item.
bool podoMenu::checkDefault(int32_t command) {
    check(command, true);
    return setDefault(command);
}
bool podoMenu::enableSubmenu(podoMenu* s, bool on) {
    return s && podoEnableMenuItem(handle_, 0, s->handle(), on);
}
bool podoMenu::enable(int32_t command, bool on) {
    return podoEnableMenuItem(handle_, command, 0, on);
}
bool podoMenu::disableSubmenu(podoMenu* s) {
    return enableSubmenu(s, false);
}
bool podoMenu::disable(int32_t command) {
    return enable(command, false);
}

// x and y are relative to the owner's window; without an owner or window they are taken as screen
// coordinates. Returns 0 if nothing was chosen.
int32_t podoMenu::track(int32_t x, int32_t y, void*) {
    Sys::Win::Window* w = owner_ ? owner_->handle() : nullptr;
    const Sys::Win::Point at = w ? w->toScreen({x, y}) : Sys::Win::Point{x, y};
    if (owner_) owner_->bringToFront();
    return podoTrackPopupMenu(handle_, w, at);
}

// ---- The synthesizer's menu ----------------------------------------------------

podoPlainMenu::podoPlainMenu(Sys::Win::Window* owner) : owner_(owner), handle_(podoCreatePopupMenu()) {}

podoPlainMenu::~podoPlainMenu() {
    // Also destroys the handles of the submenus, but not their objects. Such an object may be
    // destroyed before or after this one: whichever comes second finds the handle gone and does
    // nothing.
    podoDestroyMenu(handle_);
}

// Takes the platform flags directly. firstItemRules edits this function's own copy, and a
// separator it leaves out counts as success.
bool podoPlainMenu::append(uint32_t flags, int32_t command, const char* text, podoPlainMenu* sub) {
    if (firstItemRules(flags, count_)) return true;
    ++count_;
    if (flags & kPodoMfPopup) return sub && podoAppendMenu(handle_, flags, 0, sub->handle(), text);
    return podoAppendMenu(handle_, flags, command, 0, text);
}

bool podoPlainMenu::check(int32_t command, bool on) {
    return podoCheckMenuItem(handle_, command, 0, on);
}

bool podoPlainMenu::checkSubmenu(podoPlainMenu* sub, bool on) {
    return sub && podoCheckMenuItem(handle_, 0, sub->handle(), on);
}

bool podoPlainMenu::enable(int32_t command, bool on) {
    return podoEnableMenuItem(handle_, command, 0, on);
}

int32_t podoPlainMenu::track(int32_t x, int32_t y) {
    const Sys::Win::Point at = owner_ ? owner_->toScreen({x, y}) : Sys::Win::Point{x, y};
    if (owner_ && owner_->alive()) owner_->takeFocus();
    return podoTrackPopupMenu(handle_, owner_, at);
}
