/*
 * Draws the current wave matrix as a plane of 128 by 128 values divided into cells, and turns
 * clicks, keys and drops into selections and edits. onSizeChanged works out plane_, the area left
 * beside the axis labels; valueAt turns a point into axis values and indexOnAxis turns those into
 * a cell, a path that clicks and drops share. A press may grab splits, which onMouseMoved shifts
 * until onMouseUp ends the edit, or start the timer that leads to a cell drag through notify. The
 * matrix and the cell selection are shared through PluginUi, whose events make the plane redraw.
 * onIdle polls the voice records so that sounding cells light up.
 */
#include "zelvic/ui/panes/matrix/MatrixView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "mvui/controls/OptionMenu.h"
#include "mvui/skin/Style.h"
#include "mvui/view/DragData.h"
#include "mvui/view/Frame.h"
#include "mvui/view/FramePlatform.h"
#include "mvui/view/ViewContainer.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/DropLoading.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/dialogs/ProgressScreen.h"

namespace ZV::Ui {

namespace {

using MvUi::Point;
using MvUi::Rect;
using View = MatrixEditor::MatrixView;

// isCellDrag matches on this text, so it must differ from the type name of the matrix list's
// drags.
constexpr const char* kCellTypeName = "ZV::Cell";

// The last split of the axis not above v; count when v lies below them all.
int indexOnAxis(const WaveMatrix& m, bool xAxis, int v) {
    // With thresholds 0, 40 and 80, v = 50 gives 1 and v = 80 gives 2. The search runs from the
    // top, so the last of several equal thresholds wins. The result count is not a usable index
    // and has to be tested or clamped.
    const int count = xAxis ? m.columns() : m.rows();
    for (int i = count - 1; i >= 0; --i)
        if ((xAxis ? m.columnThreshold(i) : m.rowThreshold(i)) <= v) return i;
    return count;
}

// A Shift click: on each axis the run goes from the far end of the selection
// (or from the current cell) to the target, as a list's Shift click does.
void extendRun(int lo, int hi, int current, int index, int& from, int& to) {
    // With cells 2 to 4 selected, current 4 and target 6, the run becomes 2 to 6; with current 3
    // it becomes 3 to 6. A target below the selection works the same way, mirrored.
    if (index < lo) {
        from = index;
        to = current == lo ? hi : current;
    } else if (index > hi) {
        from = current == hi ? lo : current;
        to = index;
    } else {
        // The target lies inside the selection, which shrinks away from the current cell. For 2 to
        // 6 with target 4, current 2 leaves 4 to 6 and current 6 leaves 2 to 4. If the target is
        // the current cell itself, the whole run stays.
        from = current < index ? index : lo;
        to = index < current ? index : hi;
    }
    if (from > to) std::swap(from, to);
}

}  // namespace

// Extends each axis separately and selects the full rectangle, filling any gaps left by Control
// clicks. With columns 1 and 2 of row 0 selected, current (2, 0) and target (3, 1), the result is
// columns 1 to 3 in rows 0 and 1.
void extendCellSelection(CellSelection& s, CellPoint target) {
    if (s.indices.empty()) {
        s.select(target, true);
        return;
    }
    // The bounds start reversed, so the first cell sets all four.
    int loX = 255, hiX = 0, loY = 255, hiY = 0;
    for (const CellPoint& p : s.indices) {
        loX = std::min<int>(loX, p.column);
        hiX = std::max<int>(hiX, p.column);
        loY = std::min<int>(loY, p.row);
        hiY = std::max<int>(hiY, p.row);
    }
    // A Control click can take the current cell out of the selection. The low corner then stands
    // in for it.
    const bool hasCurrent = s.isSelectedIndex(s.current);
    int x0, x1, y0, y1;
    extendRun(loX, hiX, hasCurrent ? s.current.column : loX, target.column, x0, x1);
    extendRun(loY, hiY, hasCurrent ? s.current.row : loY, target.row, y0, y1);
    s.indices.clear();
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s.indices.insert(CellPoint{std::uint8_t(x), std::uint8_t(y)});
    s.current = target;
    // indices and current were written directly, so the listeners have to be told here, once for
    // the whole rectangle.
    s.notify();
}

View::MatrixView(PluginUi& ui) : ui_(ui), font_(&MvUi::kDefaultFont) {
    setId("matrix-editor-view");
    tag = kViewTag;
    flags |= kFocusable | kSavesState;
    // onIdle watches for sounding voices and relies on this.
    setWantsIdle(true);
    events_ = ui.listen([this](const Event& e) {
        if (e.kind == std::uint8_t(Edit::MatrixContents) || e.kind == std::uint8_t(Edit::MatrixCells) ||
            e.kind == std::uint8_t(Edit::Preview))
            invalidatePlane();
    });
    matrices_ = ui.matrices.listen([this](MatrixSelection&) { invalidatePlane(); });
    cells_ = ui.cells.listen([this](CellSelection&) { invalidatePlane(); });
}

// The listeners call invalidatePlane on this view, so they are cut off before its members go.
View::~MatrixView() {
    events_ = {};
    matrices_ = {};
    cells_ = {};
}

// Looked up afresh by each method that needs it, because the selection can change between two
// events. Null means nothing is selected or the selected matrix is the "none" one.
WaveMatrix* View::matrix() const {
    WaveMatrix* m = ui_.matrices.empty() ? nullptr : ui_.matrices.currentElement();
    return m && m->isNotNone() ? m : nullptr;
}

// A zoom level is worth 256 units on its axis: level 3 asks for 768. Level 0 asks for none, and
// zoom falls back to it once the enlarged plane would fit the visible area.
Point& View::getPreferredSize(Point& out) {
    return out = Point(zoomX_ * 256.0, zoomY_ * 256.0);
}

void View::applyStyle(const MvUi::Style& style) {
    ZoomedView::applyStyle(style);
    font_ = style.font(&MvUi::kDefaultFont);
    normalText = style.fontColor(normalText, 0);
    brightText = style.fontColor(brightText, 1);
    style.withPartStyle(
        [&](const MvUi::Style& part) {
            // In the "matrix" part, index 0 describes the plane and index 1 the selection. A
            // background that is not a plain colour brush leaves the earlier fill colour in place.
            planeFrame = part.frameColor(planeFrame, 0);
            selectedFrame = part.frameColor(selectedFrame, 1);
            MvUi::Brush* b = nullptr;
            if (part.getBackground(b, 0))
                if (auto* c = dynamic_cast<MvUi::ColorBrush*>(b)) planeFill = c->color;
            // Cleared so that the second lookup does not start from the first brush.
            b = nullptr;
            if (part.getBackground(b, 1))
                if (auto* c = dynamic_cast<MvUi::ColorBrush*>(b)) selectedFill = c->color;
        },
        nullptr, nullptr, "matrix");
    // The label strips are measured with the font, so the plane has to be worked out again once
    // that may have changed.
    onSizeChanged();
}

// Keeps plane_ in the view's own coordinates. The left strip is as wide as "127" plus 4, the
// bottom strip as high as the font size plus 4: a view 300 high with a 12 point font has its plane
// end at 284.
void View::onSizeChanged() {
    updateZoomedSize();
    const double w = viewRect.getWidth(), h = viewRect.getHeight();
    const double size = font_ ? font_->size : 12.0;
    const double left = (font_ ? font_->getStringWidth(u"127", true) : 0) + 4;
    plane_ = Rect(left, 0, w, h - (size + 4));
}

// plane_ is relative to the view, whereas invalidation works in the parent's coordinates, hence
// the added origin.
Rect View::planeInParent() const {
    return Rect(plane_.left + viewRect.left, plane_.top + viewRect.top, plane_.right + viewRect.left,
                plane_.bottom + viewRect.top);
}

// An axis keeps kOutside when the point is in the strip beside it, so the left strip yields just y
// and the bottom strip just x; drops use this to address a whole row or column. Beyond the far
// edges the value is clamped. In a plane 254 wide and high, 100 from the left is x = 50, and 127
// below the top is y = 127 - 63 = 64.
View::Value View::valueAt(const Point& where) const {
    const Point l = local(where);
    Value v;
    const double w = plane_.right - plane_.left, h = plane_.bottom - plane_.top;
    if (l.x >= plane_.left && w > 0)
        v.x = std::uint8_t(std::trunc(std::clamp((l.x - plane_.left) / w * 127.0, 0.0, 127.0)));
    if (l.y <= plane_.bottom && h > 0)
        v.y = std::uint8_t(127 - int(std::trunc(std::clamp((l.y - plane_.top) / h * 127.0, 0.0, 127.0))));
    return v;
}

// Leaves out the axis strips, which repaint includes. The dirty flag is set even while the view is
// hidden or detached, when no area can be invalidated.
void View::invalidatePlane() {
    if (isAttached() && isVisible()) passInvalid(planeInParent());
    setDirty(true);
}

void View::repaint() {
    if (isAttached() && isVisible()) passInvalid(viewRect);
    setDirty(true);
}

// ---- Drawing -------------------------------------------------------------------------

void View::drawRect(MvUi::DrawContext& c, const Rect&) {
    setDirty(false);
    const double ox = viewRect.left, oy = viewRect.top;
    const double W = viewRect.getWidth(), H = viewRect.getHeight();
    const double L = plane_.left, T = plane_.top, R = plane_.right, B = plane_.bottom;
    // line and box take view coordinates and add the view's origin, so the rest of the method can
    // work relative to the view.
    auto line = [&](double x0, double y0, double x1, double y1) {
        c.moveTo(Point(ox + x0, oy + y0));
        c.lineTo(Point(ox + x1, oy + y1));
    };
    auto box = [&](double l, double t, double r, double b) { return Rect(ox + l, oy + t, ox + r, oy + b); };

    if (background && !isTransparent()) background->draw(c, viewRect, 0, Point(), 1.0f);
    c.setFont(font_.get());
    c.setFontColor(brightText);
    c.setFrameColor(brightText);
    c.setLineStyle(MvUi::kLineDotted);
    c.setLineWidth(1);
    c.setDrawMode(MvUi::kAntiAliasing);

    WaveMatrix* m = matrix();
    // One value is a 128th of the plane. In a plane 256 wide a step is 2, and the mark for 63
    // stands 126 from the left. Rows count upward, so heights are subtracted from B.
    const double dx = (R - L) / 128, dy = (B - T) / 128;
    const double x63 = L + 63 * dx, y63 = B - 63 * dy;
    // End point of the dotted guide lines. Without a matrix they cross the empty plane to R and T;
    // with one they stop at its edge and serve as ticks in the strips.
    const Point P = m ? Point(L, B) : Point(R, T);
    line(0, B, P.x, B);
    line(L, H, L, P.y);
    line(x63, H, x63, P.y);
    line(0, y63, P.x, y63);
    c.drawString(u"0", box(0, B, L, H), MvUi::kCenterText, true);
    c.drawString(u"127", box(W - L, B, W, H), MvUi::kCenterText, true);
    c.drawString(u"127", box(0, 0, L, H - B), MvUi::kCenterText, true);
    c.drawString(u"63", box(x63, B, x63 + L, H), MvUi::kCenterText, true);
    c.drawString(u"63", box(0, y63, L, y63 + (H - B)), MvUi::kCenterText, true);
    if (!m) return;

    c.setLineStyle(MvUi::kLineSolid);
    c.setFrameColor(planeFrame);
    c.setFillColor(planeFill);
    c.drawRect(box(L, T, R, B), MvUi::kDrawFilledAndStroked);
    c.setFillColor(selectedFill);

    std::set<CellPoint> playingCells;
    // The records are read just when onIdle has found a voice on this matrix. Gathering the cells
    // first saves going through the voices again for each cell.
    if (playing_) {
        const DisplayRecords& records = ui_.engine().displayRecords();
        // A voice names its matrix by address. The number is compared and not turned back into a
        // pointer.
        const auto id = reinterpret_cast<std::uintptr_t>(m);
        // Stopping before AuditionRecord leaves that record out, so auditioning a wave lights no
        // cell.
        for (int i = 0; i < DisplayRecords::AuditionRecord; ++i) {
            VoiceState s;
            if (records.readVoice(i, s) && s.active && s.matrix == id)
                playingCells.insert(CellPoint{s.cellColumn, s.cellRow});
        }
    }
    // The selection may belong to another matrix, whose column and row numbers mean nothing here.
    const bool ownCells = ui_.cells.container == m;
    const int columns = m->columns(), rows = m->rows();
    for (int r = 0; r < rows; ++r) {
        // A row reaches from its own threshold up to the next one, and the last row up to the top.
        // With thresholds 0 and 64 in a plane 256 high, row 0 covers the lower 128 and row 1 the
        // upper 128.
        const double yLo = B - m->rowThreshold(r) * dy;
        const double yHi = r + 1 == rows ? T : B - m->rowThreshold(r + 1) * dy;
        for (int col = 0; col < columns; ++col) {
            const double xL = L + m->columnThreshold(col) * dx;
            const double xR = col + 1 == columns ? R : L + m->columnThreshold(col + 1) * dx;
            const Cell& cell = m->cell(col, r);
            // Equal neighbours are meant to read as one area: the border between them is dotted,
            // and a name that repeats both the left and the lower cell is drawn in the normal
            // colour instead of the bright one. Cells in column 0 or row 0 lack one neighbour and
            // stay bright.
            const bool sameLeft = col > 0 && cell == m->cell(col - 1, r);
            const bool sameBelow = r > 0 && cell == m->cell(col, r - 1);
            const CellPoint at{std::uint8_t(col), std::uint8_t(r)};
            const Rect inner = box(xL + 2, yHi + 2, xR - 2, yLo - 2);
            c.setFontColor(sameLeft && sameBelow ? normalText : brightText);
            if (ownCells && ui_.cells.isSelectedIndex(at)) {
                c.setFrameColor(selectedFrame);
                c.drawRect(box(xL, yHi, xR, yLo), MvUi::kDrawFilled);
            } else {
                c.setFrameColor(planeFrame);
            }
            if (col > 0) {
                c.setLineStyle(sameLeft ? MvUi::kLineDotted : MvUi::kLineSolid);
                line(xL, yLo, xL, yHi);
            }
            if (r > 0) {
                c.setLineStyle(sameBelow ? MvUi::kLineDotted : MvUi::kLineSolid);
                line(xL, yLo, xR, yLo);
            }
            c.setLineStyle(MvUi::kLineSolid);
            // The point marks one cell in the plane, a row from the left strip or a column from
            // the bottom strip, the same three cases that dropWaves tells apart.
            if (dropHighlight_) {
                const Point& d = dragPoint_;
                const bool inCell = d.x >= xL && d.x < xR && d.y >= yHi && d.y < yLo;
                const bool row = d.x < L && d.y >= yHi && d.y < yLo;
                const bool column = d.y >= B && d.x >= xL && d.x < xR;
                if (inCell || row || column) {
                    c.setLineStyle(MvUi::kLineDotted);
                    c.drawRect(inner, MvUi::kDrawStroked);
                    c.setLineStyle(MvUi::kLineSolid);
                }
            }
            if (playingCells.count(at)) {
                c.setFrameColor(selectedFrame);
                c.drawRect(inner, MvUi::kDrawFilledAndStroked);
            }
            const std::u16string& name = cell.wave().name;
            // The "none" wave is recognised by its address, whatever its name says.
            if (&cell.wave() != &MvPlug::Wave::none() && !name.empty()) {
                const double textWidth = c.getStringWidth(name, true);
                // The formatted call is used when the name is too wide and the box is taller than
                // wide. Text 80 wide takes it in a box of 60 by 100, but not in one of 60 by 40.
                if (textWidth >= inner.getWidth() && inner.getHeight() > inner.getWidth())
                    c.drawStringFormatted(name, inner, MvUi::kCenterText, true);
                else
                    c.drawString(name, inner, MvUi::kCenterText, true);
            }
        }
    }
}

// ---- Zoom and view state -----------------------------------------------------------

void View::zoom(int dx, int dy) {
    // What counts is the part of the view that can be seen, not its full size, which grows with
    // the zoom itself.
    Rect visible;
    if (MvUi::ViewContainer* p = getParent())
        p->getVisibleRect(visible, viewRect);
    else
        visible = viewRect;
    // Skips the levels that would fit the visible area, as they enlarge nothing. With 600 visible,
    // zooming in from 0 passes 256 and 512 and stops at level 3, 768. Zooming out from 3 reaches
    // level 2, which fits, and so drops to 0.
    auto step = [](int& level, int d, double visibleExtent) {
        // Without this return an unchanged axis would enter the zoom-out branch and could be reset
        // to 0.
        if (d == 0) return;
        level = std::clamp(level + d, 0, kMaxZoom);
        if (d > 0) {
            while (level < kMaxZoom && visibleExtent >= level * 256.0)
                level = std::clamp(level + d, 0, kMaxZoom);
        } else if (visibleExtent >= level * 256.0) {
            level = 0;
        }
    };
    step(zoomX_, dx, visible.getWidth());
    step(zoomY_, dy, visible.getHeight());
    zoomChanged();
}

// Two integers, horizontal level first; restoreState reads them in the same order.
void View::saveState(MvUi::ViewState& state) {
    int* out = state.allocate(kViewTag, 2);
    out[0] = zoomX_;
    out[1] = zoomY_;
}

void View::restoreState(const MvUi::ViewState& state) {
    const int *first, *end;
    // A missing or too short record leaves the present zoom untouched.
    if (!state.find(kViewTag, first, end) || end - first < 2) return;
    // Put back as saved: a zoom step here would skip the levels that fit.
    zoomX_ = std::clamp(first[0], 0, kMaxZoom);
    zoomY_ = std::clamp(first[1], 0, kMaxZoom);
    zoomChanged();
}

// ---- Mouse ---------------------------------------------------------------------------

int View::nearSplit(bool xAxis, int value) const {
    // Returns a position in the matrix's split list, as moveXSplit and moveYSplit take it, not a
    // column or row number: with firstRowThreshold() at 3, the split below row 1 gives 4. The
    // search starts at 1 because split 0 is the start of the plane and cannot be grabbed. A split
    // at 64 is caught from 62 to 66.
    const WaveMatrix* m = matrix();
    if (!m || value == kOutside) return -1;
    const int count = xAxis ? m->columns() : m->rows();
    for (int i = 1; i < count; ++i) {
        const int s = xAxis ? m->columnThreshold(i) : m->rowThreshold(i);
        if (std::abs(s - value) < 3) return (xAxis ? m->firstColumnThreshold() : m->firstRowThreshold()) + i;
    }
    return -1;
}

int View::onMouseEntered(const Point& where, const MvUi::ButtonState& buttons) {
    // With no value remembered, the first move that reaches an axis counts as a change and sets
    // the cursor.
    hover_ = Value{};
    return ZoomedView::onMouseEntered(where, buttons);
}

int View::onMouseExited(const Point& where, const MvUi::ButtonState& buttons) {
    hover_ = Value{};
    return ZoomedView::onMouseExited(where, buttons);
}

// The order matters. The selection changes first, so the context menu and a double click act on
// the cell just pressed; then Alt inserts splits; after that a nearby split is grabbed, and just
// when there is none can a drag start or the cell's wave play.
int View::onMouseDown(const Point& where, const MvUi::ButtonState& buttons) {
    splitDrag_ = 0;
    grabbedX_ = grabbedY_ = -1;
    WaveMatrix* m = matrix();
    if (!m) return MvUi::kMouseNotHandled;
    const Value v = valueAt(where);
    hover_ = v;
    // Outside an axis the index becomes the count, which fails the range tests here and in the Alt
    // branch.
    const int column = v.x == kOutside ? m->columns() : indexOnAxis(*m, true, v.x);
    const int row = v.y == kOutside ? m->rows() : indexOnAxis(*m, false, v.y);
    const bool inside = inPlane(local(where)) && column < m->columns() && row < m->rows();
    MvPlug::Wave* wave = nullptr;
    bool wasSelected = false;
    if (inside) {
        const CellPoint at{std::uint8_t(column), std::uint8_t(row)};
        if (buttons & MvUi::kShift) {
            extendCellSelection(ui_.cells, at);
        } else if (buttons & MvUi::kControl) {
            ui_.cells.toggle(at);
        } else {
            // Pressing a cell that is already selected keeps the whole selection, since a drag may
            // follow. onMouseUp narrows it to the one cell.
            wasSelected = ui_.cells.isSelectedIndex(at);
            pressedOnSelected_ = wasSelected;
            ui_.cells.select(at, !wasSelected);
        }
        wave = &m->cell(column, row).wave();
    }
    if ((buttons & MvUi::kButtonsMask) == MvUi::kRButton) {
        if (ui_.matrixMenu && frame) {
            Point p;
            localToFrame(p, where);
            ui_.matrixMenu->popup(frame, p);
        }
        return MvUi::kMouseHandled;
    }
    Editor::ChangeScope scope(ui_, Edit::Unspecified);
    if (buttons & MvUi::kAlt) {
        Editor::ChangeScope contents(ui_, Edit::MatrixContents);
        Zelvic::Lock lock(ui_.engine());
        // A value that is already a threshold gets no second split. A press in a strip has a value
        // on one axis alone, so it splits that axis alone.
        if (column < m->columns() && m->columnThreshold(column) != v.x) m->insertXSplit(v.x);
        if (row < m->rows() && m->rowThreshold(row) != v.y) m->insertYSplit(v.y);
    } else if ((buttons & MvUi::kDoubleClick) && !ui_.cells.empty()) {
        ui_.loadWaveIntoCell();
        return MvUi::kMouseHandledCapture;
    }
    // A split just inserted with Alt lies at v itself and is found here, so the same press can go
    // on to move it.
    grabbedX_ = nearSplit(true, v.x);
    grabbedY_ = nearSplit(false, v.y);
    // Bit 1 stands for a column split, bit 2 for a row split. Where two cross, the value is 3 and
    // both move together.
    splitDrag_ = (grabbedX_ >= 0 ? 1 : 0) | (grabbedY_ >= 0 ? 2 : 0);
    if (splitDrag_) {
        // Left open across the following moves, so that the whole drag is one edit. onMouseUp ends
        // it when splitDrag_ is set.
        ui_.Editor::beginEdit(Edit::MatrixContents);
        return MvUi::kMouseHandledCapture;
    }
    ui_.startDragTimer(this);
    if (Editor::isRealWave(wave)) {
        ui_.playWave(wave, 0, -1);
        return MvUi::kMouseHandledCapture;
    }
    // Capture is kept for a press on a selected cell because onMouseUp still has to narrow the
    // selection.
    return wasSelected ? MvUi::kMouseHandledCapture : MvUi::kMouseNotHandled;
}

int View::onMouseMoved(const Point& where, const MvUi::ButtonState& buttons) {
    WaveMatrix* m = matrix();
    if (!m) return MvUi::kMouseNotHandled;
    const Value v = valueAt(where);
    // Work is done when the value under the pointer changes, not for each pixel moved.
    if (!(v == hover_)) {
        hover_ = v;
        if (splitDrag_) {
            {
                Zelvic::Lock lock(ui_.engine());
                // An axis the pointer has left keeps its split at the last value.
                if ((splitDrag_ & 1) && v.x != kOutside) m->moveXSplit(grabbedX_, v.x);
                if ((splitDrag_ & 2) && v.y != kOutside) m->moveYSplit(grabbedY_, v.y);
            }
            ui_.notifyPending();
            invalidatePlane();
        } else if (!pressedOnSelected_ && frame) {
            const bool inside = inPlane(local(where));
            const bool nearX = inside && nearSplit(true, v.x) >= 0;
            const bool nearY = inside && nearSplit(false, v.y) >= 0;
            const int cursor = nearX && nearY ? MvUi::kCursorSizeAll
                               : nearX        ? MvUi::kCursorHSize
                               : nearY        ? MvUi::kCursorVSize
                                              : MvUi::kCursorDefault;
            frame->setCursor(cursor);
        }
    }
    (void)buttons;
    return splitDrag_ || pressedOnSelected_ ? MvUi::kMouseHandledCapture : MvUi::kMouseNotHandled;
}

int View::onMouseUp(const Point& where, const MvUi::ButtonState&) {
    // splitDrag_ tells whether onMouseDown opened an edit, so it is read here before it is
    // cleared.
    if (splitDrag_) ui_.Editor::endEdit();
    splitDrag_ = 0;
    grabbedX_ = grabbedY_ = -1;
    ui_.playWave(nullptr, 0, -1);
    WaveMatrix* m = matrix();
    // Finishes the press on a selected cell: released over the plane, the cell under the pointer
    // becomes the sole selection.
    if (pressedOnSelected_ && m && inPlane(local(where))) {
        const Value v = valueAt(where);
        const int column = indexOnAxis(*m, true, v.x), row = indexOnAxis(*m, false, v.y);
        if (column < m->columns() && row < m->rows())
            ui_.cells.select(CellPoint{std::uint8_t(column), std::uint8_t(row)}, true);
    }
    pressedOnSelected_ = false;
    return MvUi::kMouseNotHandled;
}

// ---- Keys ------------------------------------------------------------------------------

int View::onKeyDown(const MvUi::KeyCode& key) {
    // Returns 1 when the key was used and -1 when it was not. Without a matrix and a cell
    // selection the arrow keys are left to others.
    WaveMatrix* m = matrix();
    if (ui_.cells.empty() || !m) return -1;
    int sx = 0, sy = 0;
    switch (key.virtualKey) {
        case MvUi::kVKeyLeft:
            sx = -1;
            break;
        case MvUi::kVKeyUp:
            // Up is positive because row 0 is at the bottom of the plane.
            sy = 1;
            break;
        case MvUi::kVKeyRight:
            sx = 1;
            break;
        case MvUi::kVKeyDown:
            sy = -1;
            break;
        default:
            return -1;
    }
    // With Alt the arrows shift the selected cells themselves; otherwise they move the selection.
    if (key.isAlt()) {
        ui_.moveCells(std::int8_t(sx), std::int8_t(sy));
        return 1;
    }
    const CellPoint from = ui_.cells.current;
    // The current position may lie outside this matrix's grid, and there is nothing sensible to
    // step from then.
    if (from.column >= m->columns() || from.row >= m->rows()) return -1;
    // Wraps at the edges. Adding the count keeps the sum from going negative: Left from column 0
    // of 4 gives (0 - 1 + 4) % 4 = 3, where -1 would have ended up as 255.
    const CellPoint to{std::uint8_t((from.column + sx + m->columns()) % m->columns()),
                       std::uint8_t((from.row + sy + m->rows()) % m->rows())};
    // On an axis with a single column or row the step wraps onto itself.
    if (to == from) return -1;
    if (key.isShift())
        extendCellSelection(ui_.cells, to);
    else if (key.isControl())
        ui_.cells.toggle(to);
    else
        ui_.cells.select(to, true);
    return 1;
}

// ---- Cell drags and drops ------------------------------------------------------------

int View::notify(MvUi::Notified* sender, const char* message) {
    if (message != kMsgBeginDrag) return ZoomedView::notify(sender, message);
    if (!isAttached()) return 1;
    // The record carries no position. dropCell takes the source from ui_.cells.current when the
    // drop happens.
    drag_ =
        MvLib::makeRef<MvUi::DropSource>(MvUi::InternalDrag{MvUi::InternalDrag::kItems, kCellTypeName, &ui_});
    doDrag(drag_.get(), Point(0, 0), 0);
    repaint();
    return 1;
}

namespace {

// The editor must match because dropCell reads this editor's selection; a cell dragged from
// another editor instance fails here.
bool isCellDrag(const PluginUi& ui, MvUi::DragContainer* data) {
    const MvUi::InternalDrag* rec = MvUi::internalDrag(data);
    return rec && rec->kind == MvUi::InternalDrag::kItems && rec->editor == &ui && rec->typeName &&
           std::strcmp(rec->typeName, kCellTypeName) == 0;
}

}  // namespace

int View::onDragEnter(MvUi::DragContainer* data, const Point& where) {
    if (!data || !matrix()) return 0;
    if (!isCellDrag(ui_, data) && classifyDrag(ui_, *data) != kKindWave) return 0;
    // Doubles as the sign that the drag was accepted: onDragMove and onDrop refuse while it is
    // false, so it has to be set before the call below.
    dropHighlight_ = true;
    return onDragMove(data, where);
}

int View::onDragMove(MvUi::DragContainer* data, const Point& where) {
    const Value v = valueAt(where);
    if (!dropHighlight_ || (v.x == kOutside && v.y == kOutside)) return 0;
    if (isCellDrag(ui_, data)) {
        WaveMatrix* m = matrix();
        // A cell can be dropped on the plane alone, while waves may also go to the axis strips.
        if (!m || !inPlane(local(where))) return 0;
        const CellPoint at{std::uint8_t(indexOnAxis(*m, true, v.x)),
                           std::uint8_t(indexOnAxis(*m, false, v.y))};
        // The dragged cell is the current one, and dropping it on itself would change nothing.
        if (ui_.cells.container == m && at == ui_.cells.current) return 0;
        const MvUi::ButtonState b = frame ? frame->getButtonState() : 0;
        // The editor's convention: 1 copy, 2 move.
        return b & (MvUi::kAlt | MvUi::kShift) ? 1 : 2;
    }
    repaint();
    dragPoint_ = local(where);
    return 1;
}

void View::onDragLeave(MvUi::DragContainer*, const Point& where) {
    const Value v = valueAt(where);
    if (!(v.x == kOutside && v.y == kOutside)) repaint();
    dropHighlight_ = false;
}

int View::onDrop(MvUi::DragContainer* data, const Point& where) {
    const Value v = valueAt(where);
    WaveMatrix* m = matrix();
    if (!dropHighlight_ || !m || !data || (v.x == kOutside && v.y == kOutside)) return 0;
    // Cleared before the redraw is asked for, so that the highlight disappears.
    dropHighlight_ = false;
    invalidatePlane();
    if (isCellDrag(ui_, data)) return dropCell(*data, local(where), v, frame ? frame->getButtonState() : 0);
    return dropWaves(*data, local(where), v);
}

int View::dropWaves(MvUi::DragContainer& data, const Point& l, Value v) {
    WaveMatrix* m = matrix();
    try {
        // The wave list too, so that undo also takes out the loaded waves.
        Editor::ChangeScope scope(ui_, Edit::Unspecified, Edit::WaveList);
        std::vector<MvLib::SharedRef<MvPlug::Wave>> waves = draggedWaves(ui_, data);
        // A matrix axis takes at most MaxCount cells; waves beyond that are not placed.
        const int n = int(std::min<std::size_t>(waves.size(), WaveMatrix::MaxCount));
        if (n == 0) return 0;
        if (inPlane(l)) {
            const CellPoint at{std::uint8_t(indexOnAxis(*m, true, v.x)),
                               std::uint8_t(indexOnAxis(*m, false, v.y))};
            // One cell can hold one wave, so the last of several dragged ones is used. The cell
            // also becomes the selection.
            ui_.cells.select(at, true);
            Editor::ChangeScope cells(ui_, Edit::MatrixCells);
            Zelvic::Lock lock(ui_.engine());
            m->cell(at.column, at.row).setWave(*waves[std::size_t(n - 1)]);
            return 1;
        }
        Editor::ChangeScope contents(ui_, Edit::MatrixContents);
        Zelvic::Lock lock(ui_.engine());
        // No y value means the bottom strip: the matrix gets n rows and the waves fill one column
        // upward. Three waves give three rows, the first wave in the lowest.
        if (v.y == kOutside) {
            m->resizeRows(n);
            const int column = indexOnAxis(*m, true, v.x);
            for (int r = 0; r < n; ++r) m->cell(column, r).setWave(*waves[std::size_t(r)]);
        } else {
            // The left strip is the mirrored case: n columns, and one row filled from left to
            // right.
            m->resize(n);
            const int row = indexOnAxis(*m, false, v.y);
            for (int c = 0; c < n; ++c) m->cell(c, row).setWave(*waves[std::size_t(c)]);
        }
        return 1;
    } catch (const AbortLoading&) {
        // An aborted load counts as handled and is not reported as an error.
        return 1;
    } catch (...) {
        // The edit is closed by now: nothing changed, nothing queued.
        ui_.engine().reportException();
        return 0;
    }
}

// Moves or copies the current cell alone, even when several are selected. Returns 1 for a copy, 2
// for a move and 0 when nothing was done.
int View::dropCell(MvUi::DragContainer&, const Point& l, Value v, MvUi::ButtonState modifiers) {
    WaveMatrix* m = matrix();
    if (!(l.x >= plane_.left && l.x <= plane_.right && l.y >= plane_.top && l.y <= plane_.bottom)) return 0;
    if (ui_.cells.empty() || ui_.cells.container != m) return 0;
    const CellPoint from = ui_.cells.current;
    if (from.column >= m->columns() || from.row >= m->rows()) return 0;
    // indexOnAxis gives the count for a value below all splits, so the index is held to the last
    // cell.
    const int column = std::min(indexOnAxis(*m, true, v.x), m->columns() - 1);
    const int row = std::min(indexOnAxis(*m, false, v.y), m->rows() - 1);
    if (column == from.column && row == from.row) return 0;
    // The same modifiers as in onDragMove, so that the result matches the cursor shown during the
    // drag.
    const bool copy = modifiers & (MvUi::kAlt | MvUi::kShift);
    Editor::ChangeScope scope(ui_, Edit::Unspecified, Edit::MatrixContents);
    Zelvic::Lock lock(ui_.engine());
    Cell& source = m->cell(from.column, from.row);
    Cell& target = m->cell(column, row);
    if (copy) {
        target = source;
        return 1;
    }
    // A move exchanges the two cells, so the target's wave and loops go to the source's place and
    // are not lost.
    std::swap(source, target);
    return 2;
}

// ---- Playing cells ---------------------------------------------------------------------

void View::onIdle() {
    WaveMatrix* m = matrix();
    if (!m || !isAttached() || !isVisible()) return;
    const DisplayRecords& records = ui_.engine().displayRecords();
    const auto id = reinterpret_cast<std::uintptr_t>(m);
    bool now = false, changed = false;
    for (int i = 0; i < DisplayRecords::AuditionRecord; ++i) {
        VoiceState s;
        if (!records.readVoice(i, s) || !s.active || s.matrix != id) continue;
        if (!now) {
            now = true;
            // When nothing was playing before, one voice is enough: now differs from playing_ and
            // that alone brings the redraw.
            if (!playing_) break;
        }
        ChannelState ch;
        // playing_ stays true while voices change, so a new activity value on a sounding voice's
        // channel also asks for a redraw.
        if (records.readChannel(s.channel, ch) && ch.activity != channelMarker_) {
            channelMarker_ = ch.activity;
            changed = true;
            break;
        }
    }
    // The end of the last voice also makes the two differ, which gives one more redraw to clear
    // the lit cells.
    if (now != playing_ || changed) invalidatePlane();
    playing_ = now;
}

}  // namespace ZV::Ui
