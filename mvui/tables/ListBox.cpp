/*
 * Turns a one-column table into a list of texts. ListDataBrowser sits between the two: it answers
 * the table's model calls by passing them, mostly without the column, to a ListModel, and adds the
 * text drawing, editing by double click or F2, and a frame around the row a drag is over. Fonts,
 * colours, flags and selection are read from the ListBox that makes the call, so applyStyle must
 * have supplied a font before anything is measured or drawn.
 */
#include "mvui/tables/ListBox.h"

#include <cmath>

#include "mvui/skin/Style.h"
#include "mvui/view/Frame.h"

namespace MvUi {

namespace {

// An unchecked cast: it holds because the ListBox constructor creates the browser for itself.
// Handing a ListDataBrowser to a plain DataTable would be undefined behaviour.
ListBox& box(DataTable& table) {
    return static_cast<ListBox&>(table);
}

// The empty deleter means the object is never freed here, however many copies of the pointer
// exist; its owner must keep it alive longer than all of them.
template <typename T>
std::shared_ptr<T> unowned(T* p) {
    return std::shared_ptr<T>(p, [](T*) {});
}

}  // namespace

ListBox::ListDataBrowser::ListDataBrowser(std::shared_ptr<ListModel<ListBox>> model, int widthInChars)
    : listModel(std::move(model)), widthInChars(widthInChars) {}

int ListBox::ListDataBrowser::numRows(DataTable& table) {
    return listModel->numItems(box(table));
}

bool ListBox::ListDataBrowser::getColumnWidthRange(int, double& minimum, double& maximum, DataTable& table) {
    ListBox& b = box(table);
    if (widthInChars != 0) {
        // A fixed width in letters, measured as that many capital A. A negative count is raised to
        // 0 first, since as a size_t it would ask for an enormous string.
        minimum = b.font->getStringWidth(std::u16string(std::size_t(std::max(widthInChars, 0)), u'A'), true);
    } else {
        // Only the longest item is measured; of equal ones the last.
        const std::u16string* longest = nullptr;
        // Length is counted in UTF-16 units and not in pixels, so five narrow letters win over
        // four wide ones. The pointer to the longest text is kept while further items are fetched,
        // so the list model must not reuse one buffer for its answers.
        const int n = listModel->numItems(b);
        for (int i = 0; i < n; ++i) {
            const std::u16string& t = listModel->getItemText(i, b);
            if (!longest || t.size() >= longest->size()) longest = &t;
        }
        // Six units are added to the measured text. An empty list, or one with only empty texts,
        // gives a minimum of 6 and so a maximum of floor(9) = 9.
        minimum = longest && !longest->empty() ? b.font->getStringWidth(*longest, true) + 6 : 6;
    }
    maximum = std::floor(1.5 * minimum);
    return true;
}

double ListBox::ListDataBrowser::getRowHeight(DataTable& table) {
    return box(table).font->size + 6;
}

void ListBox::ListDataBrowser::drawCell(DrawContext& context, const Rect& cell, int row, int, int,
                                        DataTable& table) {
    ListBox& b = box(table);
    const std::u16string& text = listModel->getItemText(row, b);
    // The state argument is ignored and the selection model asked directly, so selectionModel must
    // be set by the time a cell is drawn.
    if (row != -1 && b.selectionModel->isSelected(row, b)) {
        context.setFillColor(b.selectionColor);
        context.drawRect(cell, kDrawFilled);
        context.setFontColor(b.selectedTextColor);
    } else {
        context.setFontColor(b.textColor);
    }
    context.setFont(b.font.get());
    context.drawString(text, cell, TextAlign(b.textAlignment), true);
    // Comes last so that the frame lies over the selection fill and the text. White stands in when
    // the view is in no frame and there is no focus colour to ask for.
    if (row == dropRow) {
        context.setFrameColor(b.getFrame() ? b.getFrame()->focusColor : Color(255, 255, 255, 255));
        context.setLineStyle(kLineSolid);
        context.setLineWidth(1.0);
        context.drawRect(cell, kDrawStroked);
    }
}

int ListBox::ListDataBrowser::onCellMouseDown(const Point& p, const ButtonState& buttons, int row, int column,
                                              DataTable& table) {
    ListBox& b = box(table);
    // The list model sees the press first, and an answer of 2 keeps the editor closed. After any
    // other answer a double click opens it unless the box is read-only, and the model's answer is
    // returned unchanged.
    const int r = listModel->onItemMouseDown(p, buttons, row, b);
    if (r != 2 && !(b.tableFlags & kReadOnly) && (buttons & kDoubleClick))
        b.editCell(row, column, listModel->getItemText(row, b));
    return r;
}

int ListBox::ListDataBrowser::onCellMouseMoved(const Point& p, const ButtonState& buttons, int row, int,
                                               DataTable& table) {
    return listModel->onItemMouseMoved(p, buttons, row, box(table));
}

int ListBox::ListDataBrowser::onCellMouseUp(const Point& p, const ButtonState& buttons, int row, int,
                                            DataTable& table) {
    return listModel->onItemMouseUp(p, buttons, row, box(table));
}

void ListBox::ListDataBrowser::setCellText(int row, int, const std::u16string& text, DataTable& table) {
    listModel->setItemText(row, text, box(table));
}

void ListBox::ListDataBrowser::prepareEditor(int row, int, TextEdit& editor, DataTable& table) {
    ListBox& b = box(table);
    editor.font = b.font.get();
    editor.fontColor = b.textColor;
    editor.textAlignment = b.textAlignment;
    editor.setTransparent(true);
    // Called after the box has set its look, so the list model can override font, colour or
    // alignment for a single row.
    listModel->prepareEditor(row, editor, b);
}

int ListBox::ListDataBrowser::onKeyDown(const KeyCode& key, DataTable& table) {
    ListBox& b = box(table);
    // The list model has first claim on every key, F2 included; only its −1 lets the built-in
    // editing run.
    const int used = listModel->onKeyDown(key, b);
    if (used != -1) return used;
    constexpr uint8_t kF2 = 41;
    if (!(b.tableFlags & kReadOnly) && key.virtualKey == kF2 && b.currentRow != -1) {
        b.editCell(b.currentRow, 0, listModel->getItemText(b.currentRow, b));
        return 1;
    }
    return -1;
}

const char16_t* ListBox::ListDataBrowser::getTooltip(int row, int, DataTable& table) {
    return listModel->getTooltip(row, box(table));
}

int ListBox::ListDataBrowser::onCellDrop(DragContainer* data, const Point& p, int row, int,
                                         DataTable& table) {
    return listModel->onItemDrop(data, p, row, box(table));
}

// Moves the drop frame and asks for both rows to be repainted. The old row has to be invalidated
// before dropRow is overwritten, or its frame would stay on screen: going from 2 to 5 repaints 2
// and 5. A row of −1 just removes the frame.
void ListBox::ListDataBrowser::moveMarker(int row, DataTable& table) {
    if (dropRow != -1) table.invalidRow(dropRow);
    dropRow = row;
    if (row != -1) table.invalidRow(row);
}

int ListBox::ListDataBrowser::onCellDragEnter(DragContainer* data, const Point& p, int row, int,
                                              DataTable& table) {
    // Overridden separately because the inherited version would call the move handler and the list
    // model would never get onItemDragEnter. An answer of 0 leaves the marker where it was.
    const int r = listModel->onItemDragEnter(data, p, row, box(table));
    if (r != 0) moveMarker(row, table);
    return r;
}

int ListBox::ListDataBrowser::onCellDragMove(DragContainer* data, const Point& p, int row, int,
                                             DataTable& table) {
    const int r = listModel->onItemDragMove(data, p, row, box(table));
    if (r != 0) moveMarker(row, table);
    return r;
}

void ListBox::ListDataBrowser::onCellDragLeave(DragContainer* data, const Point& p, int row, int,
                                               DataTable& table) {
    listModel->onItemDragLeave(data, p, row, box(table));
    moveMarker(-1, table);
}

// The browser is handed over as a shared_ptr and lives as long as the table holds it.
ListBox::ListBox(std::shared_ptr<ListModel<ListBox>> model, std::shared_ptr<SelectionModel> selection,
                 int widthInChars)
    : DataTable(std::make_shared<ListDataBrowser>(std::move(model), widthInChars), std::move(selection),
                kMultipleSelection) {
    setStyleType("listbox");
}

// Wraps both objects without taking ownership. A null selection is passed on as an empty pointer,
// while the model is not tested.
ListBox::ListBox(ListModel<ListBox>* model, SelectionModel* selection, int widthInChars)
    : ListBox(unowned(model), selection ? unowned(selection) : std::shared_ptr<SelectionModel>(),
              widthInChars) {}

ListBox::~ListBox() {
    font = nullptr;
}

// The base goes first, then the list's own values. Font colour 0 is for normal text and 1 for
// selected text, and frame colour 0 becomes the selection fill. Values set by hand before this
// call are overwritten.
void ListBox::applyStyle(const Style& style) {
    DataTable::applyStyle(style);
    font = style.font(&kDefaultFont, 0);
    textColor = style.fontColor(Color(0, 0, 0, 255), 0);
    selectedTextColor = style.fontColor(Color(255, 255, 255, 255), 1);
    selectionColor = style.frameColor(Color(0, 0, 0, 255), 0);
    textAlignment = style.textAlignment(0);
}

}  // namespace MvUi
