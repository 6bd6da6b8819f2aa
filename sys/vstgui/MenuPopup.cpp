/*
 * Runs a popup menu as a modal loop and gives back the row picked. The listener class lays the
 * items out in columns, paints them, and turns mouse and keyboard events into a hovered row, a
 * chosen row and a done flag. The function at the end opens the window, waits for that flag or for
 * the window to die, then reads the choice.
 */
#include "sys/vstgui/MenuPopup.h"

#include <algorithm>

namespace VSTGUI {

namespace {

constexpr int kRow = 16, kPad = 6;

class Popup : public Sys::Win::WindowListener {
  public:
    // items is kept by reference and must outlive the popup. The column count is rounded up: 7
    // items at 3 per column give (7 + 2) / 3 = 3. Text is measured in the font onDraw uses, or
    // rows could be too narrow for it.
    Popup(CFrame* f, const std::vector<std::string>& i, int per) : frame(f), items(i) {
        perColumn = per > 0 ? per : int(std::max<std::size_t>(1, items.size()));
        columns = (int(items.size()) + perColumn - 1) / std::max(1, perColumn);
        CDrawContext measure(nullptr, nullptr);
        measure.setFont(kNormalFont);
        for (const std::string& s : items)
            width = std::max(width, measure.getStringWidth(s.c_str()) + 2 * kPad);
    }
    int pixelWidth() const { return std::max(1, columns) * width; }
    int pixelHeight() const { return std::max(1, std::min<int>(perColumn, int(items.size()))) * kRow; }

    // Gives -1 outside the menu, on a separator and on an empty cell after the last item. With
    // width 40 and 3 rows per column, the point 45,20 is column 1, row 1, so item 1 * 3 + 1 = 4.
    int rowAt(Sys::Win::Point p) const {
        if (p.x < 0 || p.y < 0 || p.x >= pixelWidth() || p.y >= pixelHeight()) return -1;
        const int i = (p.x / width) * perColumn + p.y / kRow;
        return i < int(items.size()) && items[std::size_t(i)] != "-" ? i : -1;
    }
    // The reverse of rowAt: item 4 in that layout starts at 40,16.
    CRect rowRect(int i) const {
        const int x = (i / perColumn) * width, y = (i % perColumn) * kRow;
        return CRect(x, y, x + width, y + kRow);
    }

    // Repaints every row whatever region is asked for.
    void onDraw(cairo_surface_t* buffer, const cairo_region_t*) override {
        Sys::Gfx::Context gc(buffer);
        CDrawContext ctx(frame, &gc);
        ctx.setFont(kNormalFont);
        for (int i = 0; i < int(items.size()); ++i) {
            const CRect r = rowRect(i);
            ctx.setFillColor(i == hover ? CColor{60, 90, 160, 255} : CColor{236, 236, 236, 255});
            ctx.fillRect(r);
            if (items[std::size_t(i)] == "-") {
                ctx.setFrameColor(kGreyCColor);
                ctx.moveTo(CPoint(r.left + 2, r.top + kRow / 2));
                ctx.lineTo(CPoint(r.right - 2, r.top + kRow / 2));
                continue;
            }
            ctx.setFontColor(i == hover ? kWhiteCColor : kBlackCColor);
            CRect t = r;
            t.left += kPad;
            ctx.drawString(items[std::size_t(i)].c_str(), t, false, kLeftText);
        }
        gc.flush();
    }
    void onMouseMove(const Sys::Win::MouseEvent& e) override { setHover(rowAt(e.pos)); }
    void onMouseDown(const Sys::Win::MouseEvent& e) override {
        // A press outside closes the menu without a choice.
        if (rowAt(e.pos) < 0 &&
            !(e.pos.x >= 0 && e.pos.y >= 0 && e.pos.x < pixelWidth() && e.pos.y < pixelHeight()))
            done = true;
    }
    // The choice falls on release, so a button held since before the menu opened can be dragged to
    // a row and let go. A release off the rows changes nothing.
    void onMouseUp(const Sys::Win::MouseEvent& e) override {
        const int i = rowAt(e.pos);
        if (i >= 0) {
            chosen = i;
            done = true;
        }
    }
    bool onKeyDown(const Sys::Win::KeyEvent& e) override {
        if (e.key == Sys::Win::Key::Escape) done = true;
        if (e.key == Sys::Win::Key::Return && hover >= 0) {
            chosen = hover;
            done = true;
        }
        // Every key counts as used while the menu is open.
        return true;
    }
    void onLost() override { done = true; }
    void setHover(int i) {
        if (i == hover) return;
        hover = i;
        if (window) window->invalidateAll();
    }

    CFrame* frame;
    const std::vector<std::string>& items;
    int perColumn = 1, columns = 1, width = 40, hover = -1, chosen = -1;
    bool done = false;
    Sys::Win::Window* window = nullptr;
};

}  // namespace

int runMenuPopup(CFrame* frame, CPoint at, const std::vector<std::string>& items, int current,
                 int itemsPerColumn) {
    if (!frame || !frame->getWindow() || items.empty()) return -1;
    // Declared before w, so the window is destroyed first and never outlives the listener it
    // reports to.
    Popup popup(frame, items, itemsPerColumn);
    Sys::Win::WindowSpec spec;
    spec.kind = Sys::Win::WindowKind::Popup;
    spec.owner = frame->getWindow();
    const Sys::Win::Point screen = frame->getWindow()->toScreen({at.h, at.v});
    spec.rect = {screen.x, screen.y, popup.pixelWidth(), popup.pixelHeight()};
    std::unique_ptr<Sys::Win::Window> w;
    try {
        w = Sys::Win::Platform::get().open(spec, popup);
    } catch (const Sys::Win::OpenError&) {
        return -1;
    }
    popup.window = w.get();
    // Set before show, so the first painting already marks the current row and Return can take it
    // at once.
    popup.hover = current;
    w->show(true);
    w->grab();
    // A window that dies without reporting a choice also ends the wait; chosen is then still -1.
    Sys::Win::Platform::get().runModal([&] { return popup.done || !w->alive(); });
    w->releaseGrab();
    return popup.chosen;
}

}  // namespace VSTGUI
