// The popup menu of the native controls: one override-redirect window per
// open level, the top one holding the pointer and keyboard grab, in a
// modal loop until an entry is chosen or the menu is dismissed.
#include <algorithm>
#include <cmath>

#include "mvui/draw/Brush.h"
#include "mvui/platform/NativeControls.h"
#include "mvui/view/Frame.h"

namespace MvUi {

namespace {
// Shows a popup menu as a stack of windows and blocks until there is a result. popup opens the
// first level, grabs the input and runs a modal loop that lasts until done_ is set. MenuEvents
// turns window events into calls to mouse and key, which move the highlight and go through
// activate to open a sub-menu or finish with an entry's id. levels_ runs from the first level to
// the deepest, each later one belonging to a row of the one before. Cells and levels point into
// the caller's items, which must stay unchanged while the menu runs.
constexpr double kRowHeight = 20;
constexpr double kSeparatorHeight = 9;
constexpr double kGutter = 24;     // check mark or icon
constexpr double kArrowRoom = 22;  // the sub-menu arrow and the right margin
constexpr double kBorder = 2;

// Tells which entries end the menu with their id. A row with a sub-menu is not one of them;
// activate opens it instead.
bool choosable(const PlatformMenu::Item& i) {
    return !i.separator && !i.greyed && !i.inactive && !i.hasSubMenu;
}
}  // namespace

// A level window's events: drawing for the level, input for the menu in
// screen coordinates (the grab sends everything to the top window).
struct MenuEvents : Sys::Win::WindowListener {
    NativeMenu& menu;
    NativeMenu::Level& level;
    MenuEvents(NativeMenu& m, NativeMenu::Level& l) : menu(m), level(l) {}
    // Adds the window's screen position: (10, 30) in a level at (300, 200) is (310, 230). Under
    // the grab the pointer may be over another level, giving positions outside this window or
    // below zero, and the sum still holds.
    Sys::Win::Point screen(Sys::Win::Point p) const {
        return Sys::Win::Point{p.x + level.rect.x, p.y + level.rect.y};
    }
    void onDraw(cairo_surface_t* b, const cairo_region_t*) override { menu.drawLevel(level, b); }
    void onMouseMove(const Sys::Win::MouseEvent& e) override { menu.mouse(screen(e.pos), false, false); }
    void onMouseDown(const Sys::Win::MouseEvent& e) override { menu.mouse(screen(e.pos), true, false); }
    void onMouseUp(const Sys::Win::MouseEvent& e) override { menu.mouse(screen(e.pos), false, true); }
    bool onKeyDown(const Sys::Win::KeyEvent& e) override {
        menu.key(e);
        return true;
    }
    void onLost() override { menu.finish(-1); }
};

// Stacks rows downwards and gives a column the width of its widest entry. Texts 50 and 80 wide
// need 24 + 50 + 22 = 96 and 126, so both cells run from x 2 to 128, with tops at 2 and 22, and
// the level measures 130 by 44. Separators add height but no width.
std::vector<NativeMenu::Cell> NativeMenu::layout(const std::vector<Item>& items, Font& font, double& width,
                                                 double& height) {
    std::vector<Cell> cells;
    double x = kBorder, y = kBorder, columnWidth = 0, tallest = 0;
    std::size_t columnStart = 0;
    // A column's width is known only after its last entry, so left and right are filled in here,
    // for the cells since columnStart; until then they are 0.
    const auto endColumn = [&](std::size_t end) {
        for (std::size_t k = columnStart; k < end; ++k) {
            cells[k].rect.left = x;
            cells[k].rect.right = x + columnWidth;
        }
        x += columnWidth;
        tallest = std::max(tallest, y);
    };
    for (const Item& item : items) {
        // The flag has no effect on the very first entry, which would otherwise leave an empty
        // column before it.
        if (item.newColumn && !cells.empty()) {
            endColumn(cells.size());
            columnStart = cells.size();
            columnWidth = 0;
            y = kBorder;
            x += 1;  // the column's dividing line
        }
        const double h = item.separator ? kSeparatorHeight : kRowHeight;
        const double w =
            item.separator ? 0 : kGutter + std::ceil(font.getStringWidth(item.text, true)) + kArrowRoom;
        columnWidth = std::max(columnWidth, w);
        cells.push_back(Cell{Rect(0, y, 0, y + h), &item});
        y += h;
    }
    endColumn(cells.size());
    width = x + kBorder;
    height = tallest + kBorder;
    return cells;
}

std::vector<NativeMenu::Level*> NativeMenu::openLevels() const {
    std::vector<Level*> v;
    for (auto& l : levels_) v.push_back(l.get());
    return v;
}

// Adds a level to levels_ only once its window is open. On failure levels_ stays as it was, which
// is how popup and activate notice it.
void NativeMenu::openLevel(const std::vector<Item>& items, Sys::Win::Point at) {
    auto level = std::make_unique<Level>();
    level->items = &items;
    double w = 0, h = 0;
    level->cells = layout(items, kDefaultFont, w, h);
    Sys::Win::Rect r{at.x, at.y, int(std::ceil(w)), int(std::ceil(h))};
    // Kept on the screen: moved left or up where it would run off.
    const Sys::Win::Rect screen = Sys::Win::Platform::get().screen();
    if (!screen.empty()) {
        // On a screen 1920 wide, a level 130 wide asked for at 1850 moves to 1790. One wider than
        // the screen starts at the screen's left edge, so its beginning stays visible.
        if (r.x + r.width > screen.x + screen.width)
            r.x = std::max(screen.x, screen.x + screen.width - r.width);
        if (r.y + r.height > screen.y + screen.height)
            r.y = std::max(screen.y, screen.y + screen.height - r.height);
    }
    // The final position, set before any event can arrive: MenuEvents and the hit test in mouse
    // both work from it.
    level->rect = r;
    // The listener keeps a reference to the level. The level lives on the heap, so its address
    // stays the same when the pointer is moved into levels_.
    level->listener = std::make_unique<MenuEvents>(*this, *level);
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::Popup;
    spec.owner = levels_.empty() ? frameWindowOf(frame_) : levels_.back()->window.get();
    spec.rect = r;
    try {
        level->window = Sys::Win::Platform::get().open(spec, *level->listener);
    } catch (const Sys::Win::OpenError&) {
        return;
    }
    level->window->show(true);
    levels_.push_back(std::move(level));
}

// Keeps the level with the given index and closes the deeper ones, so 0 leaves just the first.
// References to the closed levels are dead afterwards.
void NativeMenu::closeLevelsAbove(std::size_t level) {
    while (levels_.size() > level + 1) levels_.pop_back();
}

// Only records the result, and the first one wins. The windows stay open until popup is out of its
// loop, so a level's listener can call this without being destroyed under its own feet.
void NativeMenu::finish(int id) {
    if (done_) return;
    done_ = true;
    result_ = id;
}

void NativeMenu::activate(std::size_t level, int cell, bool byKey) {
    if (level >= levels_.size()) return;
    Level& l = *levels_[level];
    if (cell < 0 || cell >= int(l.cells.size())) return;
    const Item& item = *l.cells[std::size_t(cell)].item;
    if (item.hasSubMenu && !item.greyed && !item.inactive) {
        // The mouse gets here on every move over the row; without this test the sub-menu would be
        // closed and reopened each time. The address of subItems identifies it.
        if (levels_.size() > level + 1 && levels_[level + 1]->items == &item.subItems) {
            if (byKey) moveHighlight(*levels_[level + 1], 1);
            return;
        }
        closeLevelsAbove(level);
        const Rect& c = l.cells[std::size_t(cell)].rect;
        // Taking off the border puts the sub-menu's first row level with the row it came from,
        // since its own cells start kBorder below its top edge.
        openLevel(item.subItems,
                  Sys::Win::Point{l.rect.x + int(c.right), l.rect.y + int(c.top) - int(kBorder)});
        // The size is checked because the window may have failed to open. Opened by key, the
        // sub-menu starts with its first row that is not a separator highlighted.
        if (byKey && levels_.size() > level + 1) moveHighlight(*levels_.back(), 1);
        return;
    }
    if (choosable(item)) finish(item.id);
}

// Wraps at both ends: with 5 cells, 4 goes on to 0 and 0 back to 4. With no highlight it starts at
// the first or last cell, depending on the direction. Only separators are skipped, so greyed rows
// can be highlighted; the count of tries ends the search when there are only separators.
void NativeMenu::moveHighlight(Level& l, int step) {
    const int n = int(l.cells.size());
    if (n == 0) return;
    int i = l.highlighted;
    for (int tries = 0; tries < n; ++tries) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (!l.cells[std::size_t(i)].item->separator) {
            l.highlighted = i;
            if (l.window) l.window->invalidateAll();
            return;
        }
    }
}

void NativeMenu::mouse(Sys::Win::Point p, bool press, bool release) {
    // The deepest level under the point takes it.
    for (std::size_t k = levels_.size(); k-- > 0;) {
        Level& l = *levels_[k];
        if (!l.rect.contains(p)) continue;
        const Point local(p.x - l.rect.x, p.y - l.rect.y);
        int cell = -1;
        for (std::size_t c = 0; c < l.cells.size(); ++c)
            if (l.cells[c].rect.pointInsideHalfOpen(local)) cell = int(c);
        if (press) pressedInside_ = true;
        if (cell >= 0 && l.cells[std::size_t(cell)].item->separator) cell = -1;
        if (cell != l.highlighted) {
            l.highlighted = cell;
            if (l.window) l.window->invalidateAll();
        }
        // Borders and separators clear the highlight but leave deeper levels open, so a sub-menu
        // survives the pointer crossing them.
        if (cell < 0) return;
        const Item& item = *l.cells[std::size_t(cell)].item;
        if (item.hasSubMenu)
            activate(k, cell, false);
        else
            closeLevelsAbove(k);
        // Choosing happens on release, not on press. For a sub-menu row already opened above, this
        // second call finds it open and changes nothing.
        if (release) activate(k, cell, false);
        return;
    }
    // A click outside every level dismisses the menu.
    if (press) finish(-1);
}

void NativeMenu::key(const Sys::Win::KeyEvent& e) {
    if (levels_.empty()) return;
    using Sys::Win::Key;
    // Keys act on the deepest open level, also when the mouse opened it.
    Level& deepest = *levels_.back();
    switch (e.key) {
        case Key::Down:
            moveHighlight(deepest, 1);
            break;
        case Key::Up:
            moveHighlight(deepest, -1);
            break;
        case Key::Right:
            if (deepest.highlighted >= 0 && deepest.cells[std::size_t(deepest.highlighted)].item->hasSubMenu)
                activate(levels_.size() - 1, deepest.highlighted, true);
            break;
        case Key::Left:
            // With three levels open this is closeLevelsAbove(1), which leaves two. On the first
            // level Left does nothing, whereas Escape there dismisses the menu.
            if (levels_.size() > 1) closeLevelsAbove(levels_.size() - 2);
            break;
        case Key::Escape:
            if (levels_.size() > 1)
                closeLevelsAbove(levels_.size() - 2);
            else
                finish(-1);
            break;
        case Key::Return:
        case Key::Enter:
        case Key::Space:
            // With no row highlighted the index is -1, which activate rejects, so the menu stays
            // open.
            activate(levels_.size() - 1, deepest.highlighted, true);
            break;
        default:
            break;
    }
}

void NativeMenu::drawLevel(Level& l, cairo_surface_t* backBuffer) {
    UiSupport* support = UiSupport::instance();
    if (!support || !backBuffer || !l.window) return;
    const Rect r(0, 0, l.window->width(), l.window->height());
    auto context =
        MvLib::SharedRef<DrawContext>::adopt(support->createDrawContext(nullptr, backBuffer, r, true));
    context->beginDraw();
    context->setFillColor(Color(242, 242, 242, 255));
    context->drawRect(r, kDrawFilled);
    context->setFrameColor(Color(151, 151, 151, 255));
    context->setLineWidth(1);
    context->drawRect(r, kDrawStroked);
    context->setFont(&kDefaultFont);
    for (std::size_t c = 0; c < l.cells.size(); ++c) {
        const Rect& cell = l.cells[c].rect;
        const Item& item = *l.cells[c].item;
        // Cells of the first column start exactly at kBorder, so a newColumn flag on the first
        // entry draws no line. For later columns the line falls in the one pixel that layout left
        // between them.
        if (item.newColumn && cell.left > kBorder) {
            context->setFrameColor(Color(200, 200, 200, 255));
            const Point line[2] = {Point(cell.left - 1, kBorder), Point(cell.left - 1, r.bottom - kBorder)};
            context->drawLines(line, 1);
        }
        if (item.separator) {
            const double y = std::floor((cell.top + cell.bottom) / 2);
            context->setFillColor(Color(215, 215, 215, 255));
            context->drawRect(Rect(cell.left + kGutter, y, cell.right - 2, y + 1), kDrawFilled);
            continue;
        }
        if (int(c) == l.highlighted) {
            context->setFillColor(Color(145, 201, 247, 255));
            context->drawRect(cell, kDrawFilled);
        }
        const Color text = item.greyed ? Color(109, 109, 109, 255) : Color(0, 0, 0, 255);
        const double cy = (cell.top + cell.bottom) / 2;
        if (item.checked) {
            // Checked entries show the mark in place of an icon.
            context->setFrameColor(text);
            context->setLineWidth(2);
            // drawLines takes separate segments of two points each, so the corner of the tick is
            // listed twice.
            const Point tick[4] = {Point(cell.left + 7, cy), Point(cell.left + 10, cy + 3),
                                   Point(cell.left + 10, cy + 3), Point(cell.left + 16, cy - 4)};
            context->drawLines(tick, 2);
            context->setLineWidth(1);
        } else if (item.icon) {
            const Point size = item.icon->getSize();
            if (size.x > 0 && size.y > 0)
                context->drawBitmap(*item.icon, Rect(cell.left + 4, cy - 8, cell.left + 20, cy + 8),
                                    Rect(0, 0, size.x, size.y), 1.0f);
        }
        context->setFontColor(text);
        context->drawString(item.text,
                            Rect(cell.left + kGutter, cell.top, cell.right - kArrowRoom, cell.bottom),
                            kLeftText, true);
        if (item.hasSubMenu) {
            context->setFillColor(text);
            const Point arrow[3] = {Point(cell.right - 12, cy - 4), Point(cell.right - 12, cy + 4),
                                    Point(cell.right - 8, cy)};
            context->drawPolygon(arrow, 3, kDrawFilled);
        }
    }
    context->endDraw();
}

// Blocks until the menu is done and returns the chosen id, or -1 when it was dismissed or could
// not be opened. The state is reset at the start, so one object can be used repeatedly.
int NativeMenu::popup(const std::vector<Item>& items, const Point& where) {
    Sys::Win::Window* owner = frameWindowOf(frame_);
    if (!owner || items.empty()) return -1;
    auto& platform = Sys::Win::Platform::get();
    done_ = false;
    result_ = -1;
    pressedInside_ = false;
    openLevel(items, owner->toScreen(Sys::Win::Point{int(where.x), int(where.y)}));
    if (levels_.empty()) return -1;
    Sys::Win::Window* top = levels_.front()->window.get();
    top->grab();
    // The modal loop dispatches events whose handlers may release the frame, so it is held until
    // the menu has been taken down.
    MvLib::SharedRef<Frame> hold(frame_);
    if (platform.runModal([this] { return done_; }) && !done_) result_ = -1;
    // top points into the first level, so the grab has to be released before clear destroys that
    // window.
    top->releaseGrab();
    levels_.clear();
    return result_;
}

}  // namespace MvUi
