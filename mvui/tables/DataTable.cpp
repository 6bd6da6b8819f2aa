/*
 * Shows rows and columns supplied by a model, with selection kept in a separate selection model. A
 * scroll pane holds the cell area and an optional header sits above it; both read widths from the
 * model whenever they draw or hit-test, so header and cells stay aligned. layout() measures the
 * column limits, fits the widths to the pane and sizes the views, and has to run before columns
 * can be resized. Mouse and key events are turned into cells or rows, offered to the model and
 * passed to select(). Editing places a text field over a cell and writes its text back when the
 * focus leaves.
 */
#include "mvui/tables/DataTable.h"

#include <cmath>

#include "mvui/skin/Style.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/view/Frame.h"

namespace MvUi {

namespace {

template <typename T>
std::shared_ptr<T> unowned(T* p) {
    // The deleter does nothing, so the caller keeps ownership and must keep the object alive for
    // as long as the table uses it.
    return std::shared_ptr<T>(p, [](T*) {});
}

// Overlapping or sharing an edge.
bool touches(const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Nothing is clamped: margins larger than half the rectangle give one whose edges have crossed.
Rect shrunk(const Rect& r, const Point& m) {
    return Rect(r.left + m.x, r.top + m.y, r.right - m.x, r.bottom - m.y);
}

// Called again before each line or run of lines, because the model's drawing calls in between may
// have left other colours, widths or modes in the context.
void gridState(DrawContext& context, DataTable& table) {
    context.setDrawMode(kAliasing);
    context.setLineWidth(table.lineWidth);
    context.setFrameColor(table.gridColor);
    context.setLineStyle(kLineSolid);
}

void line(DrawContext& context, const Point& a, const Point& b) {
    context.moveTo(a);
    context.lineTo(b);
}

}  // namespace

// ---- Models ----

void TableModelBase::setColumnWidth(int column, const double& width, DataTable&) {
    // Widths can be replaced or appended directly at the end; an index further out is ignored.
    // With no widths stored yet, setting column 2 does nothing, so the first pass has to go
    // upwards from column 0, as layout() does.
    if (column < 0) return;
    if (std::size_t(column) == widths.size())
        widths.push_back(width);
    else if (std::size_t(column) < widths.size())
        widths[std::size_t(column)] = width;
}

// A column without a stored width answers -1, which layout() raises to the column's minimum.
double TableModelBase::getColumnWidth(int column, DataTable&) {
    return column >= 0 && std::size_t(column) < widths.size() ? widths[std::size_t(column)] : -1.0;
}

TextTableModel::TextTableModel() : font(&kDefaultFont), headerFont(&kDefaultFont) {}

// Measures just one text: the one with the most characters, the last of them on a tie, which need
// not be the widest when drawn. The pointer is kept across later getCellText() calls, so the
// returned strings must stay in place during the loop. Equal minimum and maximum make the column
// fixed; a column without text gets 6.
bool TextTableModel::getColumnWidthRange(int column, double& minimum, double& maximum, DataTable& table) {
    const std::u16string* longest = nullptr;
    const int rows = numRows(table);
    for (int r = 0; r < rows; ++r) {
        const std::u16string& t = getCellText(r, column, table);
        if (!longest || t.size() >= longest->size()) longest = &t;
    }
    const double width = longest && !longest->empty() && font ? font->getStringWidth(*longest, true) : 0.0;
    minimum = maximum = width + 6;
    return true;
}

// Margins above and below, the font size and 4 more: a margin of 2 and a size of 12 give 20.
// Without a font its size counts as 0.
double TextTableModel::getRowHeight(DataTable&) {
    return 2 * cellMargins.y + (font ? font->size : 0) + 4;
}

void TextTableModel::drawHeaderCell(DrawContext& context, const Rect& cell, int column, int,
                                    DataTable& table) {
    if (headerColor.alpha != 0) {
        context.setFillColor(headerColor);
        context.drawRect(cell, kDrawFilled);
    }
    const std::u16string& text = getHeaderText(column, table);
    if (text.empty()) return;
    context.setFontColor(headerTextColor);
    context.setFont(headerFont.get());
    context.drawString(text, shrunk(cell, cellMargins), TextAlign(headerAlignment), true);
}

void TextTableModel::drawCell(DrawContext& context, const Rect& cell, int row, int column, int,
                              DataTable& table) {
    if (row != -1 && table.selectionModel->isSelected(row, table)) {
        context.setFillColor(selectionColor);
        context.setFontColor(selectedTextColor);
        context.drawRect(cell, kDrawFilled);
    } else {
        context.setFontColor(textColor);
    }
    const std::u16string& text = getCellText(row, column, table);
    if (text.empty()) return;
    context.setFont(font.get());
    context.drawString(text, shrunk(cell, cellMargins), TextAlign(textAlignment), true);
}

int TextTableModel::onCellMouseDown(const Point&, const ButtonState& buttons, int row, int column,
                                    DataTable& table) {
    // The mask leaves just the mouse buttons, so modifiers do not matter, but a second button held
    // down prevents the edit. The answer is 3 and not 2, so the cell area does not keep this cell
    // as the pressed one.
    if ((buttons & kButtonsMask) == kLButton && (buttons & kDoubleClick))
        table.editCell(row, column, getCellText(row, column, table));
    return 3;
}

void TextTableModel::prepareEditor(int, int, TextEdit& editor, DataTable& table) {
    // The editor borrows the table's background and this model's font as plain pointers, so both
    // must outlive the edit.
    editor.background = table.background.get();
    editor.fontColor = textColor;
    editor.font = font.get();
    editor.textAlignment = textAlignment;
    editor.setTransparent(true);
}

// ---- Cell area ----

DataTable::ContentView::ContentView(TableModel* model, DataTable* table, uint32_t flags)
    : model(model), table(table), tableFlags(flags) {
    setStyleType("tablecontent");
    setTransparent(true);
    setFocusable(true);
}

double DataTable::ContentView::columnLeft(int column) {
    double x = viewRect.left;
    for (int k = 0; k < column; ++k) x += model->getColumnWidth(k, *table) + table->spacing;
    return x;
}

// Finds the cell under a point, or an invalid cell. Vertically the gap below a row still counts as
// that row, because the division uses the full pitch; horizontally the gap between two columns
// hits nothing.
DataTable::Cell DataTable::ContentView::cellAt(const Point& p) {
    const double pitch = model->getRowHeight(*table) + table->spacing;
    // A pitch of nothing has no rows to hit.
    if (!(pitch > 0)) return Cell();
    const double d = (p.y - viewRect.top) / pitch;
    if (d <= -1) return Cell();
    // The conversion cuts towards zero, so a point less than one pitch above the top, say d =
    // -0.25, lands in row 0. The test before it turns away what lies further up.
    const int row = int(d);
    if (row >= model->numRows(*table)) return Cell();
    const int columns = model->numColumns(*table);
    double x = viewRect.left;
    for (int c = 0; c < columns; ++c) {
        const double w = model->getColumnWidth(c, *table);
        if (x <= p.x && p.x < x + w) return Cell{row, c};
        x += w + table->spacing;
    }
    return Cell();
}

Rect DataTable::ContentView::getCellRect(int row, int column) {
    const double left = columnLeft(column);
    const double rowHeight = model->getRowHeight(*table);
    const double top = viewRect.top + row * (rowHeight + table->spacing);
    return Rect(left, top, left + model->getColumnWidth(column, *table), top + rowHeight);
}

Rect DataTable::ContentView::getRowRect(int row) {
    const double rowHeight = model->getRowHeight(*table);
    const double top = viewRect.top + row * (rowHeight + table->spacing);
    return Rect(viewRect.left, top, viewRect.right, top + rowHeight);
}

// Row -1 stands for no row. The half gap on each side takes in the row's background band and the
// grid lines next to it.
void DataTable::ContentView::invalidRow(int row) {
    if (row == -1) return;
    const Rect r = getRowRect(row);
    const double h = table->spacing / 2;
    invalidRect(Rect(r.left - h, r.top - h, r.right + h, r.bottom + h));
}

void DataTable::ContentView::reset() {
    recomputeSize(false);
    deferredSelect = false;
}

void DataTable::ContentView::drawRect(DrawContext& context, const Rect& update) {
    DataTable& t = *table;
    const int rows = model->numRows(t), columns = model->numColumns(t);
    const double rowHeight = model->getRowHeight(t), spacing = t.spacing, pitch = rowHeight + spacing;
    const double L = viewRect.left, T = viewRect.top, R = viewRect.right, B = viewRect.bottom;
    // Only the rows the update touches: the first and last come from the
    // update rectangle, so a long table costs what a short one does.
    int first = 0, last = rows - 1;
    // With a row height of 20, a spacing of 2 and an update from 100 to 150 at T = 0, the
    // quotients are 4.6 and 6.9, which gives rows 3 to 7. The extra row at either end allows for
    // bands that merely share an edge with the update; touches() then drops what is not needed. A
    // pitch of 0 would divide by zero, so in that case all rows are visited.
    if (pitch > 0) {
        first = std::max(0, int(std::floor((update.top - T + spacing / 2) / pitch)) - 1);
        last = std::min(rows - 1, int(std::floor((update.bottom - T + spacing / 2) / pitch)) + 1);
    }
    auto selected = [&](int r) { return t.selectionModel->isSelected(r, t); };
    for (int r = first; r <= last; ++r) {
        const double y = T + r * pitch;
        // The band reaches half a gap beyond the row on both sides, so neighbouring backgrounds
        // meet without a strip between them.
        const Rect band(L, y - spacing / 2, R, y - spacing / 2 + pitch);
        if (touches(band, update)) model->drawRowBackground(context, band, r, selected(r) ? 2 : 0, t);
    }
    const Cell edited = t.editor ? Cell{t.editRow, t.editColumn} : Cell();
    double x = L;
    for (int c = 0; c < columns; ++c) {
        const double w = model->getColumnWidth(c, t);
        if (touches(Rect(x, T, x + w, B), update)) {
            for (int r = first; r <= last; ++r) {
                const double y = T + r * pitch;
                const Rect cell(x, y, x + w, y + rowHeight);
                // The cell being edited is left out, since the text field lies over it and the old
                // text would show through a transparent editor.
                if (!touches(cell, update) || edited == Cell{r, c}) continue;
                model->drawCell(context, cell, r, c, selected(r) ? 2 : 0, t);
            }
        }
        // Lines run in the middle of the gap between two columns, so the last column gets none.
        // They are drawn after the cells of their column and so lie on top of them.
        if (c != columns - 1 && (tableFlags & kVerticalLines)) {
            gridState(context, t);
            const double lx = x + w + spacing / 2;
            line(context, Point(lx, T), Point(lx, B));
        }
        x += w + spacing;
    }
    if (tableFlags & kHorizontalLines) {
        gridState(context, t);
        for (int r = first; r <= last; ++r) {
            const double ly = T + r * pitch + rowHeight + spacing / 2;
            // After the loop x stands one spacing beyond the last column, and the horizontal lines
            // end there instead of at the view's right edge.
            line(context, Point(L, ly), Point(x, ly));
        }
    }
}

int DataTable::ContentView::onMouseDown(const Point& where, const ButtonState& buttons) {
    if (getFrame()) getFrame()->setFocusView(this);
    const Cell cell = cellAt(where);
    if (!cell.isValid()) return 1;
    const int mode = modeFor(buttons);
    // A plain press on a row that is already selected, in a table with multiple selection, leaves
    // the selection alone until release. With rows 2 to 4 selected, a press on 3 keeps all three,
    // so a drag can still carry them; a release without movement then selects 3 alone.
    deferredSelect = (tableFlags & kMultipleSelection) && mode == 0 && table->isRowSelected(cell.row);
    const int before = table->currentRow;
    if (!deferredSelect) table->select(cell.row, mode);
    const int result = model->onCellMouseDown(where, buttons, cell.row, cell.column, *table);
    // A model that answers 2 captures the mouse for this cell: moves and the release go to it even
    // when the pointer has left it.
    if (result == 2) pressedCell = cell;
    // A deferred press answers 2 whatever the model said, unless the model itself moved the
    // current row during its call.
    if (deferredSelect && table->currentRow == before) return 2;
    return result;
}

int DataTable::ContentView::onMouseMoved(const Point& where, const ButtonState& buttons) {
    const Cell cell = pressedCell.isValid() ? pressedCell : cellAt(where);
    // Movement cancels the deferred selection, so a drag ends with the selection it began with.
    deferredSelect = false;
    if (!cell.isValid()) return 1;
    return model->onCellMouseMoved(where, buttons, cell.row, cell.column, *table);
}

int DataTable::ContentView::onMouseUp(const Point& where, const ButtonState& buttons) {
    const Cell cell = pressedCell.isValid() ? pressedCell : cellAt(where);
    if (!cell.isValid()) return 1;
    if (deferredSelect) {
        table->select(cell.row, modeFor(buttons));
        deferredSelect = false;
    }
    // Cleared before the model is told; cell is a copy and still names the cell that receives the
    // release.
    pressedCell = Cell();
    return model->onCellMouseUp(where, buttons, cell.row, cell.column, *table);
}

// Leaving the view is reported as a move to row -1, column -1, so models must expect these values
// in onCellMouseMoved().
int DataTable::ContentView::onMouseExited(const Point& where, const ButtonState& buttons) {
    return model->onCellMouseMoved(where, buttons, -1, -1, *table);
}

int DataTable::ContentView::onKeyDown(const KeyCode& key) {
    const int used = model->onKeyDown(key, *table);
    // The model sees a key first. An answer of -1 means it was not used, and just then does the
    // table try to move the selection.
    if (used != -1) return used;
    return table->navigate(key);
}

// The point comes in frame coordinates and the area goes out in them, while the hit test and the
// cell rectangle are local, hence one conversion each way.
const char16_t* DataTable::ContentView::getTooltip(const Point& where, Rect& area) {
    Point local;
    frameToLocal(local, where);
    const Cell cell = cellAt(local);
    if (!cell.isValid()) return nullptr;
    const char16_t* text = model->getTooltip(cell.row, cell.column, *table);
    if (!text) return nullptr;
    const Rect r = getCellRect(cell.row, cell.column);
    Point origin;
    localToFrame(origin, Point());
    area = r.offsetCopy(origin);
    return text;
}

bool DataTable::ContentView::getFocusPath(GraphicsPath& path) {
    // The ring is drawn by the parent in its own space: the part of the
    // view that the ancestors leave visible, and 0.6 inside it.
    Rect visible = viewRect;
    if (parent) parent->getVisibleRect(visible, viewRect);
    path.addRect(visible);
    path.addRect(Rect(visible.left + 0.6, visible.top + 0.6, visible.right - 0.6, visible.bottom - 0.6));
    return true;
}

// Turns plain moves into enter, move and leave calls per cell. Going from cell A to B sends leave
// for A and then enter for B; the next move within B sends move. Off the cells, the old one gets
// its leave and the answer is 0.
int DataTable::ContentView::onDragMove(DragContainer* data, const Point& where) {
    const Cell cell = cellAt(where);
    if (dragCell.isValid() && !(dragCell == cell))
        model->onCellDragLeave(data, where, dragCell.row, dragCell.column, *table);
    int result = 0;
    if (!cell.isValid())
        result = 0;
    else if (!(cell == dragCell))
        result = model->onCellDragEnter(data, where, cell.row, cell.column, *table);
    else
        result = model->onCellDragMove(data, where, cell.row, cell.column, *table);
    dragCell = cell;
    return result;
}

void DataTable::ContentView::onDragLeave(DragContainer* data, const Point& where) {
    if (dragCell.isValid()) model->onCellDragLeave(data, where, dragCell.row, dragCell.column, *table);
    dragCell = Cell();
}

int DataTable::ContentView::onDrop(DragContainer* data, const Point& where) {
    // The drop goes to the cell last recorded by onDragMove() and not to one worked out from the
    // point, so the target is the cell that was told of the drag.
    if (!dragCell.isValid()) return 0;
    return model->onCellDrop(data, where, dragCell.row, dragCell.column, *table);
}

// ---- Header ----

DataTable::Header::Header(TableModel* model, DataTable* table, uint32_t flags)
    : model(model), table(table), tableFlags(flags) {
    setStyleType("tableheader");
    setStyleClass("table-header");
    setTransparent(true);
}

void DataTable::Header::drawRect(DrawContext& context, const Rect& update) {
    DataTable& t = *table;
    const int columns = model->numColumns(t);
    const double T = viewRect.top, B = viewRect.bottom;
    double x = viewRect.left;
    for (int c = 0; c < columns; ++c) {
        const double w = model->getColumnWidth(c, t);
        const Rect cell(x, T, x + w, B);
        if (touches(cell, update)) model->drawHeaderCell(context, cell, c, 0, t);
        if (c != columns - 1 && (tableFlags & kHeaderSeparators)) {
            gridState(context, t);
            const double lx = x + w + t.spacing / 2;
            line(context, Point(lx, T), Point(lx, B));
        }
        x += w + t.spacing;
    }
    if (tableFlags & kHorizontalLines) {
        gridState(context, t);
        // This is the middle of the gap of one spacing that layout() leaves between the header and
        // the scroll pane.
        line(context, Point(viewRect.left, B + t.spacing / 2), Point(viewRect.right, B + t.spacing / 2));
    }
}

// Finds the column whose right border can be grabbed: the last 5 units before the next column
// starts, spacing included. A column of 100 at x = 0 with a spacing of 2 ends at 102 and reacts
// between 97 and 102. The last column is left out, as it has no right neighbour to trade width
// with.
int DataTable::Header::columnBorderAt(const Point& p) {
    const int columns = model->numColumns(*table);
    double x = viewRect.left;
    for (int c = 0; c + 1 < columns; ++c) {
        const double next = x + model->getColumnWidth(c, *table) + table->spacing;
        if (x <= p.x && p.x < next && viewRect.top <= p.y && p.y < viewRect.bottom && next - p.x < 5.0)
            return c;
        x = next;
    }
    return -1;
}

int DataTable::Header::onMouseDown(const Point& where, const ButtonState& buttons) {
    if (model->numColumns(*table) < 2) return 3;
    const int c = columnBorderAt(where);
    if (c == -1 || !table->isColumnResizable(c)) return 3;
    resizeColumn = c;
    // Width and position at the press are kept, and each move works from them, so rounding does
    // not add up during the drag.
    startWidth = model->getColumnWidth(c, *table);
    dragStart = where;
    if (getFrame()) getFrame()->setCursor(2);
    return onMouseMoved(where, buttons);
}

int DataTable::Header::onMouseMoved(const Point& where, const ButtonState& buttons) {
    if (resizeColumn == -1 || !(buttons & kLButton)) return 2;
    const double dx = std::floor(where.x - dragStart.x);
    if (dx == 0) return 2;
    const int c = resizeColumn;
    const double w = model->getColumnWidth(c, *table), wn = model->getColumnWidth(c + 1, *table);
    const auto [minimum, maximum] = table->getColumnLimits(c);
    const double nextMinimum = table->getColumnLimits(c + 1).first;
    (void)maximum;
    // The two columns share a constant sum. With widths 100 and 80 and a neighbour minimum of 30
    // the upper bound is 150, so a drag by 70 asks for 170, gets 150 and leaves the neighbour 30.
    // The upper bound is tested first and wins should it fall below the column's own minimum.
    const double candidate = startWidth + dx, upper = w + wn - nextMinimum;
    const double width = candidate >= upper ? upper : candidate <= minimum ? minimum : candidate;
    if (width != w) {
        model->setColumnWidth(c, width, *table);
        model->setColumnWidth(c + 1, w + wn - width, *table);
        table->invalidate();
    }
    return 2;
}

int DataTable::Header::onMouseUp(const Point&, const ButtonState&) {
    if (getFrame()) getFrame()->setCursor(0);
    resizeColumn = -1;
    return 2;
}

// Just the cursor is reset. The resize column stays set, so a drag that leaves the narrow header
// goes on until the button is released.
int DataTable::Header::onMouseExited(const Point&, const ButtonState&) {
    if (getFrame()) getFrame()->setCursor(0);
    return 2;
}

// ---- Table ----

DataTable::DataTable(std::shared_ptr<TableModel> m, std::shared_ptr<SelectionModel> s, uint32_t flags)
    : model(std::move(m)), selectionModel(std::move(s)), tableFlags(flags) {
    setStyleType("datatable");
    setBackground(&kWhiteBrush);
    if (!selectionModel) {
        if (flags & kMultipleSelection)
            selectionModel = std::make_shared<MultipleSelectionModel>();
        else
            selectionModel = std::make_shared<SingleSelectionModel>();
    }
    // The content view must exist before the scroll pane that takes it. Both child views hold
    // plain pointers to the model and to this table, which the table's own reference to the model
    // keeps valid.
    contentView = MvLib::makeRef<ContentView>(model.get(), this, flags);
    if (flags & kHeader) header = MvLib::makeRef<Header>(model.get(), this, flags);
    scrollPane = MvLib::makeRef<ScrollPane>(
        contentView.get(),
        ScrollPane::kVerticalBar | (flags & kAutoHideScrollBar ? uint32_t(ScrollPane::kAutoHideBars) : 0u));
    scrollPane->setTransparent(true);
    addView(header.get());
    addView(scrollPane.get());
    if (flags & kCellTooltips) contentView->setTooltip(u"");
}

// Ownership stays with the caller for both models. A null selection model makes the main
// constructor create one that suits the flags.
DataTable::DataTable(TableModel* m, SelectionModel* s, uint32_t flags)
    : DataTable(unowned(m), s ? unowned(s) : std::shared_ptr<SelectionModel>(), flags) {}

DataTable::~DataTable() {
    // The body runs before the members are destroyed, so the model and the selection model still
    // exist while the child views are let go.
    columnLimits.clear();
    editor = nullptr;
    scrollPane = nullptr;
    header = nullptr;
    contentView = nullptr;
}

int DataTable::modeFor(uint32_t modifiers) {
    // Control wins when both keys are held. The modes are 0 for a plain click, 1 for control and 2
    // for shift.
    if (modifiers & kControl) return 1;
    if (modifiers & kShift) return 2;
    return 0;
}

const char16_t* DataTable::getTooltip(const Point& where, Rect& area) {
    return contentView->getTooltip(where, area);
}

int DataTable::onMouseDown(const Point& where, const ButtonState& buttons) {
    const int result = ViewContainer::onMouseDown(where, buttons);
    if (Frame* f = getFrame()) {
        View* focus = f->getFocusView();
        // A double click may have just opened an editor, which is a child of the table and has the
        // focus. The isChild() test leaves it there; pulling the focus away would end the edit at
        // once.
        if (focus != contentView.get() && !(focus && isChild(focus))) f->setFocusView(contentView.get());
    }
    return result;
}

int DataTable::onKeyDown(const KeyCode& key) {
    return contentView ? contentView->onKeyDown(key) : -1;
}

void DataTable::applyStyle(const Style& style) {
    ViewContainer::applyStyle(style);
    gridColor = style.frameColor(Color(0, 0, 0, 255), 0);
    lineWidth = style.frameWidth(1.0);
    spacing = style.spacing(2.0);
    margins = style.margins(Point());
    // A new style can change what the columns need, so the limits are dropped and measured again
    // at the next layout. Until then getColumnLimits() answers 0 and 0, and no column can be
    // resized.
    columnLimits.clear();
}

void DataTable::attached(ViewContainer* p) {
    ViewContainer::attached(p);
    model->attached(*this);
}

void DataTable::removed(ViewContainer* p) {
    // The reverse order of attached(): the model is told while the table is still in its parent.
    model->removed(*this);
    ViewContainer::removed(p);
}

void DataTable::drawBackgroundRect(DrawContext& context, const Rect&) {
    if (background && !isTransparent()) background->draw(context, viewRect, 0, Point(), 1.0f);
    if (tableFlags & kOutline) {
        context.setLineWidth(lineWidth);
        context.setFrameColor(gridColor);
        context.setLineStyle(kLineSolid);
        context.drawRect(Rect(viewRect.left + margins.x, viewRect.top + margins.y, viewRect.right - margins.x,
                              viewRect.bottom - margins.y),
                         kDrawStroked);
    }
}

void DataTable::fillColumnLimits() {
    // An empty list means not measured yet. Once filled, the limits are reused by layout() and
    // computePreferredSize() until applyStyle() clears them.
    if (!columnLimits.empty()) return;
    const int columns = model->numColumns(*this);
    for (int c = 0; c < columns; ++c) {
        double lo = 0, hi = 0;
        model->getColumnWidthRange(c, lo, hi, *this);
        columnLimits.emplace_back(lo, hi);
    }
}

std::pair<double, double> DataTable::getColumnLimits(int column) {
    // An unknown column gets equal limits, which isColumnResizable() reads as fixed.
    if (column < 0 || std::size_t(column) >= columnLimits.size()) return {0, 0};
    return columnLimits[std::size_t(column)];
}

bool DataTable::isColumnResizable(int column) {
    const auto [lo, hi] = getColumnLimits(column);
    return lo != hi;
}

void DataTable::layout() {
    fillColumnLimits();
    // The gap must be at least as wide as the grid line drawn in its middle.
    if (tableFlags & (kHorizontalLines | kVerticalLines)) spacing = std::max(spacing, lineWidth);
    const double rowHeight = model->getRowHeight(*this);
    const int rows = model->numRows(*this), columns = model->numColumns(*this);
    const double contentHeight = (rows - 1) * spacing + rows * rowHeight;
    const double w = viewRect.getWidth(), h = viewRect.getHeight();
    const Rect paneRect(margins.x, margins.y + spacing + (tableFlags & kHeader ? rowHeight : 0),
                        w - margins.x, h - margins.y);
    // The pane is sized first, because the width available to the content depends on it.
    scrollPane->setViewSize(paneRect, true, true);
    const double width = scrollPane->getAvailableContentSize().x;

    double sum = 0;
    int adjustable = 0;
    for (int c = 0; c < columns; ++c) {
        const auto [lo, hi] = getColumnLimits(c);
        // Raises unset widths, -1, and too small ones to the minimum. Going upwards from column 0
        // also lets TableModelBase append each width in turn.
        const double wc = std::max(model->getColumnWidth(c, *this), lo);
        model->setColumnWidth(c, wc, *this);
        sum += wc;
        if (lo != hi) ++adjustable;
    }
    const double total = sum + (columns - 1) * spacing;
    if (total != width && adjustable > 0) {
        double remaining = width - total;
        int count = adjustable;
        // Shares the difference among the adjustable columns. Three columns of 80 in a width of
        // 300 without spacing leave 60, which gives each 20. If the first may grow to 90 at most,
        // it takes 10 and the other two take 25 each. Further passes offer what the limits held
        // back to the columns that can still change; after three passes a rest may remain.
        for (int pass = 0; pass < 3 && remaining != 0 && count > 0; ++pass) {
            int n = count;
            for (int c = 0; c < columns && n > 0; ++c) {
                const auto [lo, hi] = getColumnLimits(c);
                if (lo == hi) continue;
                const double wc = model->getColumnWidth(c, *this);
                // This column already sits at the limit in the direction needed, so it drops out
                // of the count for the next pass.
                if ((wc == lo && remaining <= 0) || (wc == hi && remaining >= 0)) {
                    --count;
                } else {
                    double nw = wc + std::floor(remaining / n + 0.5);
                    nw = nw >= hi ? hi : nw <= lo ? lo : nw;
                    nw = std::floor(nw);
                    model->setColumnWidth(c, nw, *this);
                    remaining -= nw - wc;
                }
                --n;
            }
        }
    }
    contentView->preferredSize = Point(width, contentHeight);
    contentView->setViewSize(Rect(0, 0, width, contentHeight), true, true);
    if (header)
        header->setViewSize(Rect(margins.x, margins.y, margins.x + width, margins.y + rowHeight), true, true);
    contentView->notify(contentView.get(), kMsgRecomputeSize);
    if (isAttached()) invalid();
    // The rows have become fewer than the current row needs, for example row 7 with 5 rows left.
    // The selection model is asked to select no row, and its answer becomes the current row.
    if (currentRow >= rows) {
        const int old = currentRow;
        currentRow = selectionModel->select(-1, 0, *this);
        if (tableFlags & kMultipleSelection) {
            invalid();
        } else {
            if (old != -1) invalidRow(old);
            if (currentRow != -1) invalidRow(currentRow);
        }
    }
    layoutValid = true;
}

Point& DataTable::computePreferredSize(Point& out) {
    fillColumnLimits();
    const double rowHeight = model->getRowHeight(*this);
    const int rows = model->numRows(*this), columns = model->numColumns(*this);
    // The table asks for room for preferredRows at most, while the content view below is given the
    // height of all rows, which the scroll pane then scrolls. With 100 rows of 20, a spacing of 2
    // and 10 preferred rows the height is 9 * 2 + 200 = 218, and a header adds 22.
    const int n = std::min(rows, preferredRows);
    double height = (n - 1) * spacing + n * rowHeight;
    if (tableFlags & kHeader) height += spacing + rowHeight;
    double minimumWidth = (columns - 1) * spacing;
    for (int c = 0; c < columns; ++c) minimumWidth += getColumnLimits(c).first;
    contentView->preferredSize = Point(minimumWidth, (rows - 1) * spacing + rows * rowHeight);
    double barWidth = 0;
    if (ViewPane* area = scrollPane->getVerticalScrollerArea()) {
        if (area->cachedPreferredSize == Point()) area->computePreferredSize(area->cachedPreferredSize);
        barWidth = area->cachedPreferredSize.x;
    }
    out = Point(barWidth + minimumWidth + 2 * scrollPane->insets.x + 2 * margins.x, 2 * margins.y + height);
    if (background) {
        const Point b = background->getPreferredSize();
        out = Point(std::max(out.x, b.x), std::max(out.y, b.y));
    }
    return out;
}

void DataTable::select(int row, int mode) {
    // Without multiple selection mode 2 has no meaning and is treated as mode 1.
    if (!(tableFlags & kMultipleSelection) && mode == 2) mode = 1;
    const int previous = currentRow;
    // The selection model decides the new current row, which can differ from the row asked for.
    currentRow = selectionModel->select(row, mode, *this);
    if (tableFlags & kMultipleSelection) {
        // Any row may have changed; invalid() alone repaints only dirty views.
        contentView->invalidate();
    } else {
        // Repainted even when the current row stays the same, since its selected state may have
        // changed.
        invalidRow(previous);
        if (currentRow != previous) invalidRow(currentRow);
    }
}

bool DataTable::isRowSelected(int row) {
    return row != -1 && selectionModel->isSelected(row, *this);
}

int DataTable::rowsPerPage() {
    const double pitch = model->getRowHeight(*this) + spacing;
    // A pitch of nothing gives no page.
    if (!(pitch > 0)) return 0;
    // Cuts off a partly visible row: a height of 100 with a pitch of 22 gives 4.
    return int(scrollPane->viewRect.getHeight() / pitch);
}

int DataTable::navigate(const KeyCode& key) {
    int move = 0;
    switch (key.virtualKey) {
        case kVKeyUp:
            move = -1;
            break;
        case kVKeyDown:
            move = 1;
            break;
        case kVKeyPageUp:
            move = -rowsPerPage();
            break;
        case kVKeyPageDown:
            move = rowsPerPage();
            break;
        default:
            return -1;
    }
    // A pane lower than one row makes a page of 0 rows, and the key is then reported as unused.
    if (move == 0) return -1;
    const int rows = model->numRows(*this);
    // Page down by 10 from row 95 of 100 stops at 99, and with no current row, -1, both directions
    // lead to row 0. The rows test is needed because clamp must not get an upper bound below the
    // lower one.
    int target = rows > 0 ? std::clamp(currentRow + move, 0, rows - 1) : -1;
    const int mode = key.modifiers & 1 ? 2 : key.modifiers & 8 ? 1 : 0;
    select(target, mode);
    scrollToRow(target);
    return 1;
}

void DataTable::scrollToRow(int row) {
    const Rect& c = contentView->viewRect;
    const double top = c.top + row * (model->getRowHeight(*this) + spacing);
    scrollPane->makeRectVisible(Rect(c.left, top, c.right, top + model->getRowHeight(*this)));
}

void DataTable::reload() {
    // Sizes come first, since scrolling relies on the new content height. The current row is then
    // read afresh from the selection model, and row 0 is shown when there is none.
    layout();
    contentView->reset();
    currentRow = selectionModel->getCurrent(*this);
    if (isAttached()) scrollToRow(currentRow < 1 ? 0 : currentRow);
    invalid();
}

void DataTable::invalidCell(int row, int column) {
    const Rect r = contentView->getCellRect(row, column);
    const double h = spacing / 2;
    contentView->invalidRect(Rect(r.left - h, r.top - h, r.right + h, r.bottom + h));
}

Rect DataTable::getCellRectInFrame(int row, int column) {
    const Rect r = contentView->getCellRect(row, column);
    Point a;
    contentView->localToFrame(a, r.getTopLeft());
    // Just the corner is converted; width and height are carried over unscaled.
    return Rect(a.x, a.y, a.x + r.getWidth(), a.y + r.getHeight());
}

void DataTable::editCell(int row, int column, const std::u16string& text) {
    // A running edit is committed first rather than left orphaned.
    if (editor) endEditor();
    // Scrolling comes before the conversion, because it moves the content and with it the place of
    // the cell. The editor is a child of the table and not of the content view, so the corner goes
    // through frame coordinates into the table's own.
    scrollToRow(row);
    const Rect cell = contentView->getCellRect(row, column);
    Point inFrame, local;
    contentView->localToFrame(inFrame, cell.getTopLeft());
    frameToLocal(local, inFrame);
    const Rect r(local.x, local.y, local.x + cell.getWidth(), local.y + cell.getHeight());
    editor = MvLib::makeRef<TextEdit>(nullptr, -1, text, 0, 0);
    editor->setViewSize(r, true, true);
    addView(editor.get());
    model->prepareEditor(row, column, *editor, *this);
    editRow = row;
    editColumn = column;
    if (Frame* f = getFrame()) f->setFocusView(editor.get());
}

void DataTable::endEditor() {
    // The member is emptied first: should removing the view report a lost focus, notify() finds no
    // editor and does not end the edit twice. The local reference keeps the field alive until its
    // text has been stored and the focus checked.
    MvLib::SharedRef<TextEdit> e = std::move(editor);
    editor = nullptr;
    model->setCellText(editRow, editColumn, e->getText(), *this);
    removeView(e.get());
    if (Frame* f = getFrame()) {
        View* focus = f->getFocusView();
        // The focus returns to the cells when nothing else has taken it, so a click into another
        // view keeps its focus.
        if (!focus || focus == e.get()) f->setFocusView(contentView.get());
    }
}

int DataTable::notify(Notified* sender, const char* message) {
    if (message == kMsgLooseFocus || std::string_view(message) == kMsgLooseFocus) {
        // Just the table's own editor ends an edit; a lost focus reported by another child goes on
        // to the base class.
        if (editor && sender == static_cast<Notified*>(editor.get())) {
            endEditor();
            return 1;
        }
    }
    return ViewContainer::notify(sender, message);
}

}  // namespace MvUi
