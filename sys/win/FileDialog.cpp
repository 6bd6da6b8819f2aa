/*
 * Draws the open, save and folder dialogs and turns mouse and keyboard input into calls on a
 * FileChooser, which holds the folder, the selection and the name line. runFileDialog builds the
 * FileDialog, puts a window around it and runs a modal loop until done is set. Drawing and hit
 * testing take their rectangles from the same geometry methods, so a change to one of those moves
 * both. An Outcome from the chooser goes through settle, which ends the dialog, asks in a nested
 * message box or just redraws. finish writes the answer once, and runFileDialog returns a copy of
 * it.
 */
#include "sys/win/FileDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sys/win/DialogParts.h"
#include "sys/win/FileChooser.h"
#include "sys/win/MessageDialog.h"
#include "sys/win/Text.h"

namespace Sys::Win {

namespace {

using namespace Parts;
using Outcome = FileChooser::Outcome;
using Focus = FileChooser::Focus;

// Pixels from the window's top left corner. The list starts at 12 + 128 + 8 = 148, just right of
// the places pane.
constexpr int kW = 640, kH = 440, kM = 12, kPlacesW = 128, kListX = kM + kPlacesW + 8;
constexpr int kTopH = 26, kRowH = 20, kHeadH = 22, kPlaceH = 24, kBarW = 14, kFieldH = 26;
// The two bottom lines are placed upwards from the lower edge: the filter at 440 - 12 - 26 = 402,
// the name line one gap and one field above it. The list's height depends on kNameY, so moving the
// name line changes how many rows fit.
constexpr int kNameY = kH - kM - kFieldH - kGap - kFieldH, kFilterY = kH - kM - kFieldH;
// The list holds whole rows.
constexpr int kBodyY = kM + kTopH + kGap,
              kBodyH = 2 + kHeadH + (kNameY - 10 - kBodyY - 2 - kHeadH) / kRowH * kRowH;
constexpr int kFieldW = kW - kM - kButtonW - kGap - kListX;
constexpr int kMenuRowH = 22;

const Gfx::Color kFolderFill{236, 196, 96}, kFolderLine{160, 120, 40}, kPaper{250, 250, 250};

// A limit itself belongs to the next unit: 1023 gives "1023 bytes", 1024 gives "1.0 KB" and 1536
// gives "1.5 KB".
std::u16string sizeText(std::uintmax_t n) {
    char b[32];
    if (n < 1024)
        std::snprintf(b, sizeof b, "%u bytes", unsigned(n));
    else if (n < 1024 * 1024)
        std::snprintf(b, sizeof b, "%.1f KB", double(n) / 1024);
    else if (n < 1024ull * 1024 * 1024)
        std::snprintf(b, sizeof b, "%.1f MB", double(n) / (1024 * 1024));
    else
        std::snprintf(b, sizeof b, "%.1f GB", double(n) / (1024.0 * 1024 * 1024));
    return utf8ToUtf16(b);
}

void drawFolderIcon(Gfx::Context& c, double x, double y) {
    const Gfx::Point shape[] = {{x, y + 2},      {x + 5, y + 2},   {x + 7, y + 4},
                                {x + 15, y + 4}, {x + 15, y + 13}, {x, y + 13}};
    c.setFillColor(kFolderFill);
    c.setStrokeColor(kFolderLine);
    c.setLineWidth(1);
    c.drawPolygon(shape, Gfx::DrawStyle::FillStroke);
}

void drawFileIcon(Gfx::Context& c, double x, double y) {
    const Gfx::Point page[] = {{x + 2, y}, {x + 10, y}, {x + 13, y + 3}, {x + 13, y + 15}, {x + 2, y + 15}};
    c.setFillColor(kPaper);
    c.setStrokeColor(kFrame);
    c.setLineWidth(1);
    c.drawPolygon(page, Gfx::DrawStyle::FillStroke);
    const Gfx::Point fold[] = {{x + 10, y}, {x + 10, y + 3}, {x + 13, y + 3}};
    c.drawPolyline(fold);
}

void drawHomeIcon(Gfx::Context& c, double x, double y) {
    const Gfx::Point house[] = {{x + 8, y + 1},  {x + 15, y + 7}, {x + 13, y + 7}, {x + 13, y + 14},
                                {x + 3, y + 14}, {x + 3, y + 7},  {x + 1, y + 7}};
    c.setFillColor(kPaper);
    c.setStrokeColor(kDim);
    c.setLineWidth(1);
    c.drawPolygon(house, Gfx::DrawStyle::FillStroke);
    c.setFillColor(kFolderLine);
    c.drawRect(Gfx::Rect{x + 7, y + 9, x + 10, y + 14}, Gfx::DrawStyle::Fill);
}

void drawUpArrow(Gfx::Context& c, const Rect& r) {
    const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
    const Gfx::Point head[] = {{cx, cy - 6},     {cx + 6, cy}, {cx + 2, cy}, {cx + 2, cy + 6},
                               {cx - 2, cy + 6}, {cx - 2, cy}, {cx - 6, cy}};
    c.setFillColor(kInk);
    c.drawPolygon(head, Gfx::DrawStyle::Fill);
}

class FileDialog : public WindowListener {
  public:
    // The labels set in the body come from the chooser's mode, so the chooser is built first. A
    // folder question gets an empty filter list, and hasFilter() then keeps the filter line from
    // being drawn or clicked.
    FileDialog(Platform& p, const Question& q)
        : platform_(p),
          clipboard_(Clipboard::of(p)),
          title_(q.title),
          chooser_(q.kind == Question::Kind::SaveFile ? FileChooser::Mode::Save
                   : q.kind == Question::Kind::Folder ? FileChooser::Mode::Folder
                                                      : FileChooser::Mode::Open,
                   q.kind == Question::Kind::Folder ? std::vector<FileFilter>{} : filtersOf(q.choices),
                   utf16ToUtf8(q.initial), q.places) {
        folderMode_ = chooser_.mode() == FileChooser::Mode::Folder;
        okLabel_ = chooser_.mode() == FileChooser::Mode::Save ? u"Save" : folderMode_ ? u"Choose" : u"Open";
        if (title_.empty())
            title_ = chooser_.mode() == FileChooser::Mode::Save ? u"Save As"
                     : folderMode_                              ? u"Choose Folder"
                                                                : u"Open";
        view_.rect = Rect{kListX, kNameY, kFieldW, kFieldH};
        // Replaces the chooser's default of 10 rows, so that it scrolls by the same page that is
        // drawn here.
        chooser_.setVisibleRows(visibleRows());
        view_.follow(chooser_.name());
        checks_.assign(q.checkBoxes.size(), false);
    }
    std::string title() const { return utf16ToUtf8(title_); }

    // ---- geometry ----
    Rect listRect() const { return Rect{kListX, kBodyY, kW - kM - kListX, kBodyH}; }
    // Takes off the one pixel frame and the header, and the scroll bar's width only while there is
    // a bar, so rows are 14 pixels narrower in a long folder.
    Rect rowsRect() const {
        const Rect l = listRect();
        return Rect{l.x + 1, l.y + 1 + kHeadH, l.width - 2 - (scrolls() ? kBarW : 0), l.height - 2 - kHeadH};
    }
    int visibleRows() const { return (kBodyH - 2 - kHeadH) / kRowH; }
    // Must not use rowsRect(), which calls this to find its width.
    bool scrolls() const { return int(chooser_.entries().size()) > visibleRows(); }
    Rect barRect() const {
        const Rect l = listRect();
        return Rect{l.x + l.width - 1 - kBarW, l.y + 1 + kHeadH, kBarW, l.height - 2 - kHeadH};
    }
    // Maps the scroll position to pixels. With a 200 pixel bar, 10 rows and 50 entries the thumb
    // is 200 * 10 / 50 = 40 high and has 160 to travel; top() 20 puts it 160 * 20 / 40 = 80 down.
    // onMouseMove computes the reverse, so the two must change together.
    Rect thumbRect() const {
        const Rect b = barRect();
        const int n = int(chooser_.entries().size()), rows = visibleRows();
        // A very long folder would shrink the thumb to nothing, so it keeps 20 pixels; max(1, n)
        // avoids a division by zero in an empty list.
        const int h = std::max(20, b.height * rows / std::max(1, n));
        const int room = b.height - h;
        const int y = n > rows ? room * chooser_.top() / (n - rows) : 0;
        return Rect{b.x + 2, b.y + y, b.width - 4, h};
    }
    Rect placesRect() const { return Rect{kM, kBodyY, kPlacesW, kBodyH}; }
    Rect placeRect(int i) const {
        return Rect{kM + 1, kBodyY + 1 + kHeadH + i * kPlaceH, kPlacesW - 2, kPlaceH};
    }
    Rect upRect() const { return Rect{kListX, kM, 30, kTopH}; }
    Rect pathRect() const { return Rect{kListX + 38, kM, kW - kM - kListX - 38, kTopH}; }
    Rect okRect() const { return Rect{kW - kM - kButtonW, kNameY, kButtonW, kButtonH}; }
    Rect cancelRect() const { return Rect{kW - kM - kButtonW, kFilterY, kButtonW, kButtonH}; }
    Rect filterRect() const { return Rect{kListX, kFilterY, kFieldW, kFieldH}; }
    // Opens upwards, as the filter is the last line in the window, with its lower edge on the
    // field's top. Three filters take 3 * 22 + 2 = 68 pixels, so the menu starts at 402 - 68 =
    // 334.
    Rect menuRect() const {
        const int n = int(chooser_.filters().size());
        const Rect f = filterRect();
        return Rect{f.x, f.y - n * kMenuRowH - 2, f.width, n * kMenuRowH + 2};
    }
    bool hasFilter() const { return !folderMode_; }

    // ---- drawing ----
    void onDraw(cairo_surface_t* s, const cairo_region_t*) override {
        // The whole window is repainted whatever region is passed in, so the input handlers need
        // not work out what changed.
        Gfx::Context c(s);
        c.setFillColor(kFace);
        c.drawRect(Gfx::Rect{0, 0, double(kW), double(kH)}, Gfx::DrawStyle::Fill);
        drawButton(c, upRect(), u"", false, pressed_ == kUp);
        drawUpArrow(c, upRect());
        drawField(c, pathRect(), false);
        c.setTextColor(kInk);
        const Rect pr = pathRect();
        c.drawText(elide(utf8ToUtf16(chooser_.folder()), pr.width - 12, true), font(),
                   Gfx::Point{double(pr.x + 6), baseline(pr.y, pr.height)});
        drawPlaces(c);
        drawList(c);
        drawLabel(c, folderMode_ ? u"Folder:" : u"File name:", kNameY);
        view_.draw(c, chooser_.name(), chooser_.focus() == Focus::Name);
        if (hasFilter()) {
            drawLabel(c, u"Files of type:", kFilterY);
            drawFilter(c);
        }
        const bool okDefault = true;
        drawButton(c, okRect(), okLabel_, okDefault, pressed_ == kOk);
        drawButton(c, cancelRect(), u"Cancel", false, pressed_ == kCancel);
        // Drawn after the other controls, because the open menu reaches up over what stands above
        // the filter line.
        if (menuOpen_) drawMenu(c);
        c.flush();
    }
    void drawLabel(Gfx::Context& c, const std::u16string& label, int y) {
        c.setTextColor(kInk);
        const double w = font().textWidth(label);
        c.drawText(label, font(), Gfx::Point{std::round(kListX - 8 - w), baseline(y, kFieldH)});
    }
    void drawHeader(Gfx::Context& c, const Rect& r, const std::u16string& a, const std::u16string& b) {
        c.setFillColor(kHeader);
        c.drawRect(edges(Rect{r.x + 1, r.y + 1, r.width - 2, kHeadH}), Gfx::DrawStyle::Fill);
        c.setStrokeColor(Gfx::Color{200, 200, 200});
        c.drawLine(Gfx::Point{double(r.x + 1), double(r.y + kHeadH)},
                   Gfx::Point{double(r.x + r.width - 1), double(r.y + kHeadH)});
        c.setTextColor(kDim);
        c.drawText(a, font(), Gfx::Point{double(r.x + 8), baseline(r.y + 1, kHeadH)});
        if (!b.empty()) {
            const double w = font().textWidth(b);
            // Ends level with the sizes below it. drawList takes 9 from the right of rowsRect(),
            // which is already one pixel inside the frame; here 10 are taken from the frame
            // itself.
            c.drawText(b, font(),
                       Gfx::Point{std::round(r.x + r.width - (scrolls() ? kBarW : 0) - 10 - w),
                                  baseline(r.y + 1, kHeadH)});
        }
    }
    void drawPlaces(Gfx::Context& c) {
        const Rect r = placesRect();
        drawField(c, r, false);
        drawHeader(c, r, u"Places", u"");
        const auto& places = chooser_.places();
        for (int i = 0; i < int(places.size()); ++i) {
            const Rect row = placeRect(i);
            if (row.y + row.height > r.y + r.height) break;
            // An exact string comparison: a place is marked only while its own folder is listed,
            // not while one of its subfolders is.
            const bool here = places[std::size_t(i)].path == chooser_.folder();
            if (here) {
                c.setFillColor(kSelectionDim);
                c.drawRect(edges(row), Gfx::DrawStyle::Fill);
            }
            if (i == 0)
                drawHomeIcon(c, row.x + 6, row.y + 4);
            else
                drawFolderIcon(c, row.x + 6, row.y + 4);
            c.setTextColor(kInk);
            c.drawText(elide(places[std::size_t(i)].label, row.width - 34), font(),
                       Gfx::Point{double(row.x + 28), baseline(row.y, row.height)});
        }
    }
    void drawList(Gfx::Context& c) {
        const Rect l = listRect();
        drawField(c, l, chooser_.focus() == Focus::List);
        drawHeader(c, l, u"Name", folderMode_ ? u"" : u"Size");
        const Rect rows = rowsRect();
        c.save();
        // Keeps a long name from painting over the frame or the scroll bar. The restore further
        // down must come before the bar is drawn, or this clip would cut the bar off.
        c.setClip(edges(rows));
        const auto& entries = chooser_.entries();
        const bool focused = chooser_.focus() == Focus::List;
        // i starts at the scroll position and y at the top of the rows, and they move together:
        // entry top() + 3 is drawn 60 pixels down. onMouseDown turns a click back into a row by
        // the same rule, and the loop stops at the lower edge.
        for (int i = chooser_.top(), y = rows.y; i < int(entries.size()) && y < rows.y + rows.height;
             ++i, y += kRowH) {
            const FileChooser::Entry& e = entries[std::size_t(i)];
            const Rect row{rows.x, y, rows.width, kRowH};
            const bool sel = i == chooser_.selected();
            if (sel) {
                c.setFillColor(focused ? kSelection : kSelectionDim);
                c.drawRect(edges(row), Gfx::DrawStyle::Fill);
            }
            if (e.folder)
                drawFolderIcon(c, row.x + 6, row.y + 3);
            else
                drawFileIcon(c, row.x + 7, row.y + 2);
            const std::u16string size = e.folder ? u"" : sizeText(e.size);
            const double sizeW = size.empty() ? 0 : font().textWidth(size);
            c.setTextColor(sel && focused ? kWhite : kInk);
            const std::u16string name = e.parent ? u".. (parent folder)" : utf8ToUtf16(e.name);
            // The text starts 28 pixels in and may be width - 120 wide, which leaves 92 pixels at
            // the right for the size.
            c.drawText(elide(name, row.width - 30 - 90), font(),
                       Gfx::Point{double(row.x + 28), baseline(row.y, row.height)});
            if (!size.empty()) {
                c.setTextColor(sel && focused ? kWhite : kDim);
                c.drawText(
                    size, font(),
                    Gfx::Point{std::round(row.x + row.width - 9 - sizeW), baseline(row.y, row.height)});
            }
        }
        const std::string& err = chooser_.listError();
        // Outside the root the parent entry is counted too, so a single entry still means that
        // nothing was found; at "/" only a count of zero does.
        const bool empty = entries.size() <= (chooser_.folder() == "/" ? 0u : 1u);
        if (!err.empty() || empty) {
            const std::u16string t = !err.empty()  ? utf8ToUtf16(err)
                                     : folderMode_ ? u"No folders here"
                                                   : u"No files of this type here";
            c.setTextColor(kDim);
            const double w = font().textWidth(t);
            // Centred, but at least 10 pixels from the left edge: w is measured before the text is
            // shortened, so a long error would otherwise get a negative offset.
            c.drawText(elide(t, rows.width - 20), font(),
                       Gfx::Point{std::round(rows.x + std::max(10.0, (rows.width - w) / 2)),
                                  baseline(rows.y + 2 * kRowH, kRowH * 2)});
        }
        c.restore();
        if (scrolls()) {
            const Rect b = barRect();
            c.setFillColor(Gfx::Color{232, 232, 232});
            c.drawRect(edges(b), Gfx::DrawStyle::Fill);
            c.setFillColor(draggingThumb_ ? Gfx::Color{120, 120, 120} : Gfx::Color{170, 170, 170});
            c.drawRect(edges(thumbRect()), Gfx::DrawStyle::Fill);
        }
    }
    void drawFilter(Gfx::Context& c) {
        const Rect r = filterRect();
        drawField(c, r, chooser_.focus() == Focus::Filter);
        c.setTextColor(kInk);
        c.drawText(elide(chooser_.filters()[std::size_t(chooser_.filter())].name, r.width - 34), font(),
                   Gfx::Point{double(r.x + 6), baseline(r.y, r.height)});
        const double ax = r.x + r.width - 16, ay = r.y + r.height / 2.0;
        const Gfx::Point tri[] = {{ax - 5, ay - 2}, {ax + 5, ay - 2}, {ax, ay + 3}};
        c.setFillColor(kInk);
        c.drawPolygon(tri, Gfx::DrawStyle::Fill);
    }
    void drawMenu(Gfx::Context& c) {
        const Rect m = menuRect();
        c.setFillColor(kWhite);
        c.drawRect(edges(m), Gfx::DrawStyle::Fill);
        c.setStrokeColor(kFrame);
        c.drawRect(edges(m), Gfx::DrawStyle::Stroke);
        const auto& filters = chooser_.filters();
        for (int i = 0; i < int(filters.size()); ++i) {
            const Rect row{m.x + 1, m.y + 1 + i * kMenuRowH, m.width - 2, kMenuRowH};
            const bool hot = i == menuHot_;
            if (hot) {
                c.setFillColor(kSelection);
                c.drawRect(edges(row), Gfx::DrawStyle::Fill);
            }
            c.setTextColor(hot ? kWhite : kInk);
            c.drawText(elide(filters[std::size_t(i)].name, row.width - 14), font(),
                       Gfx::Point{double(row.x + 6), baseline(row.y, row.height)});
        }
    }

    // ---- input ----
    int menuRowAt(Point p) const {
        const Rect m = menuRect();
        if (!m.contains(p)) return -1;
        // The lower border would count as one row too many: with three filters the last pixel is
        // at offset 67, and (67 - 1) / 22 = 3 is clamped to 2.
        return std::clamp((p.y - m.y - 1) / kMenuRowH, 0, int(chooser_.filters().size()) - 1);
    }
    void onMouseDown(const MouseEvent& e) override {
        if (e.button != Button::Left) return;
        // An open menu takes every left press. One on a row sets the filter, one elsewhere only
        // closes the menu, and neither reaches the control underneath.
        if (menuOpen_) {
            const int row = menuRowAt(e.pos);
            menuOpen_ = false;
            if (row >= 0) chooser_.setFilter(row);
            changed();
            return;
        }
        if (mouse_.press(view_, chooser_.name(), e)) {
            chooser_.setFocus(Focus::Name);
            changed();
            return;
        }
        const Point p = e.pos;
        // Buttons are only armed here and act in onMouseUp, so moving off one before letting go
        // cancels the press.
        if (upRect().contains(p)) pressed_ = kUp;
        if (okRect().contains(p)) pressed_ = kOk;
        if (cancelRect().contains(p)) pressed_ = kCancel;
        if (hasFilter() && filterRect().contains(p)) {
            chooser_.setFocus(Focus::Filter);
            menuOpen_ = true;
            menuHot_ = chooser_.filter();
        }
        const auto& places = chooser_.places();
        for (int i = 0; i < int(places.size()); ++i)
            if (placeRect(i).contains(p) && placesRect().contains(p)) {
                chooser_.goTo(places[std::size_t(i)].path);
                chooser_.setFocus(Focus::List);
            }
        if (scrolls() && barRect().contains(p)) {
            const Rect t = thumbRect();
            if (t.contains(p)) {
                draggingThumb_ = true;
                // Remembers where the thumb was caught; without it the thumb's top would jump to
                // the pointer at the first move.
                thumbGrab_ = p.y - t.y;
            } else {
                // A press beside the thumb moves by a page less one row, so that one row stays in
                // sight: 9 when 10 fit.
                chooser_.scroll(p.y < t.y ? -(visibleRows() - 1) : visibleRows() - 1);
            }
        } else if (rowsRect().contains(p)) {
            // With top() 5 and a press 47 pixels down, 47 / 20 = 2 gives row 7. In a short list
            // the row can lie past the last entry; such a press only takes the focus.
            const int row = chooser_.top() + (p.y - rowsRect().y) / kRowH;
            if (row < int(chooser_.entries().size())) {
                if (e.state & kDoubleClick)
                    settle(chooser_.activate(row));
                else
                    chooser_.select(row);
            }
            chooser_.setFocus(Focus::List);
        }
        changed();
    }
    void onMouseMove(const MouseEvent& e) override {
        // window is null until runFileDialog sets it, which happens after DialogWindow has been
        // given this listener.
        if (window) window->setCursor(view_.rect.contains(e.pos) ? Cursor::Text : Cursor::Arrow);
        if (menuOpen_) {
            const int row = menuRowAt(e.pos);
            if (row >= 0 && row != menuHot_) {
                menuHot_ = row;
                invalidate();
            }
            return;
        }
        if (mouse_.move(view_, chooser_.name(), e)) invalidate();
        if (draggingThumb_) {
            const Rect b = barRect(), t = thumbRect();
            const int n = int(chooser_.entries().size()), rows = visibleRows();
            const int room = std::max(1, b.height - t.height);
            // The reverse of thumbRect(): a thumb 80 pixels down with 160 to travel, 50 entries
            // and 10 rows gives 80 * 40 / 160 = 20. scroll() takes a distance, so the present top
            // is subtracted.
            const int want = (e.pos.y - thumbGrab_ - b.y) * (n - rows) / room;
            chooser_.scroll(want - chooser_.top());
            invalidate();
        }
    }
    void onMouseUp(const MouseEvent& e) override {
        mouse_.release();
        draggingThumb_ = false;
        // Cleared before anything acts on it, because settle can run a message box, and a redraw
        // meanwhile would show the button still held down.
        const int was = pressed_;
        pressed_ = -1;
        if (was == kUp && upRect().contains(e.pos)) chooser_.goUp();
        if (was == kOk && okRect().contains(e.pos)) settle(chooser_.accept());
        if (was == kCancel && cancelRect().contains(e.pos)) finish(false);
        changed();
    }
    void onWheel(const WheelEvent& e) override {
        if (e.axis != 1 || menuOpen_) return;
        // Positive notches go towards the top, three rows each, so 2 notches scroll by -6. The
        // wheel over the places pane moves the list as well.
        if (listRect().contains(e.pos) || placesRect().contains(e.pos)) chooser_.scroll(-3 * e.notches);
        invalidate();
    }
    bool onKeyDown(const KeyEvent& e) override {
        // An open menu keeps all keys from the chooser, so Escape closes the menu and leaves the
        // dialog open.
        if (menuOpen_) {
            const int n = int(chooser_.filters().size());
            if (e.key == Key::Up) menuHot_ = std::max(0, menuHot_ - 1);
            if (e.key == Key::Down) menuHot_ = std::min(n - 1, menuHot_ + 1);
            if (e.key == Key::Return || e.key == Key::Enter || e.key == Key::Space) {
                chooser_.setFilter(menuHot_);
                menuOpen_ = false;
            }
            if (e.key == Key::Escape) menuOpen_ = false;
            changed();
            return true;
        }
        // Down needs Alt to open the menu; without it the key goes on to the chooser.
        if (chooser_.focus() == Focus::Filter &&
            (e.key == Key::Space || (e.key == Key::Down && (e.modifiers & kAlt)))) {
            menuOpen_ = true;
            menuHot_ = chooser_.filter();
            invalidate();
            return true;
        }
        // F5 is still passed to the chooser after the refresh. No redraw is asked for here, as
        // settle ends in changed() even for Outcome::None.
        if (e.key == Key::F5) chooser_.refresh();
        settle(chooser_.key(e, clipboard_));
        return true;
    }
    void onCloseRequest() override { finish(false); }
    void onLost() override { finish(false); }

    Window* window = nullptr;
    bool done = false;
    Answer answer;

  private:
    enum { kUp = 1, kOk, kCancel };

    void changed() {
        view_.follow(chooser_.name());
        invalidate();
    }
    void invalidate() {
        if (window) window->invalidateAll();
    }
    // Only the first call counts. If the window is lost after OK, onLost calls this with false,
    // which must not overwrite the accepted path.
    void finish(bool ok) {
        if (done) return;
        done = true;
        answer.choice = ok ? 0 : -1;
        if (ok) {
            answer.paths = {chooser_.chosen()};
            answer.text = chooser_.name().text();
        }
        answer.checks = checks_;
    }
    int message(const std::u16string& title, const std::u16string& text,
                std::vector<std::u16string> buttons) {
        Question q;
        q.kind = Question::Kind::Message;
        q.owner = window ? window->nativeId() : 0;
        q.title = title;
        q.text = text;
        q.choices = std::move(buttons);
        const int choice = runMessageDialog(platform_, q, window).choice;
        // The dialog's own window can be lost while the message is up, so it must still be alive
        // before it takes the focus back.
        if (window && window->alive()) window->takeFocus();
        return choice;
    }
    void settle(Outcome o) {
        const std::u16string path = utf8ToUtf16(chooser_.chosen());
        // "/home/a/b.txt" gives "b.txt". Without a slash find_last_of returns npos, and npos + 1
        // wraps to 0, which keeps the whole string.
        const std::u16string name = path.substr(path.find_last_of(u'/') + 1);
        switch (o) {
            case Outcome::Accept:
                finish(true);
                break;
            case Outcome::Cancel:
                finish(false);
                break;
            case Outcome::Replace:
                // Index 0 is Yes; No or a dismissed message keeps the dialog open for another
                // name. If the window was lost while the question was up, finish(false) has
                // already run and finish(true) changes nothing.
                if (message(u"Confirm Save As", name + u" already exists.\nDo you want to replace it?",
                            {u"&Yes", u"&No"}) == 0)
                    finish(true);
                else
                    chooser_.setFocus(Focus::Name);
                break;
            case Outcome::Missing:
                message(title_,
                        path + (chooser_.mode() == FileChooser::Mode::Save
                                    ? u"\nThe folder does not exist.\nCheck the path and try again."
                                : folderMode_ ? u"\nFolder not found.\nCheck the folder name and try again."
                                              : u"\nFile not found.\nCheck the file name and try again."),
                        {u"OK"});
                chooser_.setFocus(Focus::Name);
                break;
            case Outcome::None:
                break;
        }
        changed();
    }

    Platform& platform_;
    Clipboard clipboard_;
    std::u16string title_;
    FileChooser chooser_;
    bool folderMode_ = false;
    std::u16string okLabel_;
    EditView view_;
    EditMouse mouse_;
    std::vector<bool> checks_;
    // The button held down, as a value of the enum above, or -1 for none.
    int pressed_ = -1;
    bool menuOpen_ = false;
    int menuHot_ = 0;
    bool draggingThumb_ = false;
    int thumbGrab_ = 0;
};

}  // namespace

Answer runFileDialog(Platform& platform, const Question& q, Window* owner) {
    // Declared before the window and so destroyed after it, because the window is given d as its
    // listener.
    FileDialog d(platform, q);
    Parts::DialogWindow w(platform, d, d.title(), kW, kH, owner);
    d.window = &w.window();
    w.run([&] { return d.done; });
    Answer a = d.answer;
    if (!d.done) a = Answer{};
    // Done for both the finished and the default answer, so a caller can index checks by check box
    // even after a cancel.
    a.checks.resize(q.checkBoxes.size(), false);
    return a;
}

}  // namespace Sys::Win
