/*
 * Draws and edits a grid whose contents live elsewhere: the table asks a TableModel for counts,
 * sizes and cell drawing, and a SelectionModel which rows are selected. The cell area and the
 * header are views of their own that point back to the table and straight to the model, while the
 * table holds both models by shared_ptr. Selection modes 0, 1 and 2 are worked out by modeFor and
 * carried out by SelectionModel::select. A row or column of −1 stands for none, from Cell to
 * currentRow.
 */
#pragma once
// Tables: a model that supplies and draws rows and columns, a selection
// model, and the table view with its cell area inside a scroll pane and an
// optional header whose column borders can be dragged.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mvlib/IndexSelection.h"
#include "mvui/controls/TextEdit.h"
#include "mvui/panes/ScrollPane.h"

namespace MvUi {

class DataTable;

// Every operation gets the calling table last, so one model can serve
// several tables. Not reference counted; the table holds it by shared_ptr.
class TableModel {
  public:
    virtual int numRows(DataTable& table) = 0;
    virtual int numColumns(DataTable& table) = 0;
    // Both limits are out parameters. The list box model, for instance, sets a maximum of 1.5
    // times the minimum, rounded down, and answers true.
    virtual bool getColumnWidthRange(int column, double& minimum, double& maximum, DataTable& table) = 0;
    virtual void setColumnWidth(int column, const double& width, DataTable& table) = 0;
    virtual double getColumnWidth(int column, DataTable& table) = 0;
    virtual double getRowHeight(DataTable& table) = 0;
    virtual void drawHeaderCell(DrawContext& context, const Rect& cell, int column, int state,
                                DataTable& table) = 0;
    // state 2: the row is selected.
    virtual void drawCell(DrawContext& context, const Rect& cell, int row, int column, int state,
                          DataTable& table) = 0;
    virtual void drawRowBackground(DrawContext&, const Rect&, int, int, DataTable&) {}
    // The defaults differ: 3 for a press, 1 for a move or a release. An override that wants the
    // default outcome for some cells must return the number that belongs to its own event.
    virtual int onCellMouseDown(const Point&, const ButtonState&, int, int, DataTable&) { return 3; }
    virtual int onCellMouseMoved(const Point&, const ButtonState&, int, int, DataTable&) { return 1; }
    virtual int onCellMouseUp(const Point&, const ButtonState&, int, int, DataTable&) { return 1; }
    virtual void attached(DataTable&) {}
    virtual void removed(DataTable&) {}
    virtual void setCellText(int, int, const std::u16string&, DataTable&) {}
    virtual void prepareEditor(int, int, TextEdit&, DataTable&) {}
    // Not −1: the key was used.
    virtual int onKeyDown(const KeyCode&, DataTable&) { return -1; }
    // The answer is a bare pointer, so the text behind it must outlive the call; a pointer into a
    // local string would dangle. Null is the default.
    virtual const char16_t* getTooltip(int, int, DataTable&) { return nullptr; }
    virtual int onCellDrop(DragContainer*, const Point&, int, int, DataTable&) { return 0; }
    // The call is virtual, so a model that overrides only onCellDragMove gets the same answer on
    // entering a cell. A model that must tell the two apart overrides both.
    virtual int onCellDragEnter(DragContainer* data, const Point& p, int row, int column, DataTable& table) {
        return onCellDragMove(data, p, row, column, table);
    }
    virtual int onCellDragMove(DragContainer*, const Point&, int, int, DataTable&) { return 0; }
    virtual void onCellDragLeave(DragContainer*, const Point&, int, int, DataTable&) {}

  protected:
    // Protected and not virtual, so no code can delete a model through this type. A shared_ptr
    // made from the concrete class still destroys the whole object, because it keeps the deleter
    // of the type it was created with.
    ~TableModel() = default;
};

// Keeps the column widths; −1 for a column never set.
class TableModelBase : public TableModel {
  public:
    void setColumnWidth(int column, const double& width, DataTable& table) override;
    double getColumnWidth(int column, DataTable& table) override;
    std::vector<double> widths;

  protected:
    ~TableModelBase() = default;
};

// For a column count known at compile time: the widths sit in the object itself and need no
// allocation. Rows, sizes and drawing are still left to the derived class, which must also have an
// accessible destructor, since the one here is protected.
template <int N>
class NColumnsTableModel : public TableModel {
  public:
    // std::array leaves doubles uninitialised, so without this fill getColumnWidth would read
    // indeterminate values for columns not yet set.
    NColumnsTableModel() { widths.fill(-1.0); }
    int numColumns(DataTable&) override { return N; }
    // A column outside 0..N−1 is ignored (width −1).
    void setColumnWidth(int column, const double& width, DataTable&) override {
        // The test must come before the cast, as −1 turned into size_t would be a huge index. With
        // N = 3, column 2 is stored and column 3 is dropped without a sign to the caller.
        if (column >= 0 && column < N) widths[std::size_t(column)] = width;
    }
    double getColumnWidth(int column, DataTable&) override {
        return column >= 0 && column < N ? widths[std::size_t(column)] : -1.0;
    }
    std::array<double, N> widths;

  protected:
    ~NColumnsTableModel() = default;
};

// Cells and titles of one line of text each; a double click edits a cell.
class TextTableModel : public TableModelBase {
  public:
    TextTableModel();
    // Texts are answered by reference, so an implementation has to return a string it stores;
    // returning a temporary leaves the caller with a dangling reference.
    virtual const std::u16string& getCellText(int row, int column, DataTable& table) = 0;
    virtual const std::u16string& getHeaderText(int column, DataTable& table) = 0;

    bool getColumnWidthRange(int column, double& minimum, double& maximum, DataTable& table) override;
    double getRowHeight(DataTable& table) override;
    void drawHeaderCell(DrawContext& context, const Rect& cell, int column, int state,
                        DataTable& table) override;
    void drawCell(DrawContext& context, const Rect& cell, int row, int column, int state,
                  DataTable& table) override;
    int onCellMouseDown(const Point& p, const ButtonState& buttons, int row, int column,
                        DataTable& table) override;
    void prepareEditor(int row, int column, TextEdit& editor, DataTable& table) override;

    MvLib::SharedRef<Font> font;
    MvLib::SharedRef<Font> headerFont;
    Point cellMargins;
    Color textColor = Color(0, 0, 0, 255);
    Color headerTextColor = Color(0, 0, 0, 255);
    Color headerColor = Color(0, 0, 0, 0);
    // Meant to be read on selectionColor, black by default. Change the two together, or selected
    // text may become unreadable.
    Color selectedTextColor = Color(255, 255, 255, 255);
    Color selectionColor = Color(0, 0, 0, 255);
    int32_t headerAlignment = kLeftText;
    int32_t textAlignment = kLeftText;

  protected:
    ~TextTableModel() = default;
};

// Works on rows only; no column is ever passed. The table comes with each call, so a model can
// keep separate selections for several tables, though _SimpleSelectionModel keeps a single one for
// all of them.
class SelectionModel {
  public:
    virtual bool isSelected(int row, DataTable& table) = 0;
    virtual int getCurrent(DataTable& table) = 0;
    // Mode 0 replace, 1 toggle, 2 extend; answers the row to take as current.
    virtual int select(int row, int mode, DataTable& table) = 0;

  protected:
    ~SelectionModel() = default;
};

// Adapts a selection set S to the interface. S must offer contains, current, select, toggle and
// extendTo; whether one or many rows can be selected is decided by S and not here, as the two
// aliases below show.
template <typename S, int I = 0>
class _SimpleSelectionModel : public SelectionModel {
  public:
    _SimpleSelectionModel() = default;
    explicit _SimpleSelectionModel(S s) : selection(s) {}
    // Public, unlike the destructor of the base, so this class can be created and destroyed
    // directly, for example through make_shared.
    virtual ~_SimpleSelectionModel() = default;
    bool isSelected(int row, DataTable&) override { return selection.contains(row); }
    int getCurrent(DataTable&) override { return selection.current; }
    // Answers the row it was given in every mode, even when a toggle takes that row out of the
    // selection: toggling row 4 answers 4 either way. An unknown mode leaves the selection as it
    // was and still answers the row.
    int select(int row, int mode, DataTable&) override {
        switch (mode) {
            case 0:
                selection.select(row, true);
                break;
            case 1:
                selection.toggle(row);
                break;
            case 2:
                selection.extendTo(row);
                break;
            default:
                break;
        }
        return row;
    }
    S selection;
};

using MultipleSelectionModel = _SimpleSelectionModel<MvLib::selection_set<int>>;
using SingleSelectionModel = _SimpleSelectionModel<MvLib::selection_set<int, MvLib::singleton_set<int>>>;

// Holds the models by shared_ptr and its child views by counted references. The cell view and the
// header keep their own bare model pointers, so assigning another object to model does not reach
// them; all three have to be changed together.
class DataTable : public ViewContainer {
  public:
    // Each value is a single bit, so options combine with | and are tested with &. ListBox passes
    // only kMultipleSelection, which leaves its cells editable because kReadOnly is not set.
    enum : uint32_t {
        kReadOnly = 0x8000,
        kHorizontalLines = 0x20000,
        kVerticalLines = 0x40000,
        kHeader = 0x80000,
        kHeaderSeparators = 0x100000,
        kOutline = 0x200000,
        kMultipleSelection = 0x400000,
        kCellTooltips = 0x800000,
        kAutoHideScrollBar = 0x1000000,
    };

    struct Cell {
        int row = -1, column = -1;
        // Both parts must differ from −1, so row 3 with column −1 is not valid. There is no check
        // against the model's counts, hence a valid cell can still lie beyond the last row.
        bool isValid() const { return row != -1 && column != -1; }
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    // Stores table and model as bare pointers and does not keep either alive; it must not be used
    // after the table has gone.
    class ContentView : public View {
      public:
        ContentView(TableModel* model, DataTable* table, uint32_t flags);
        const char16_t* getTooltip(const Point& where, Rect& area) override;
        Point& getPreferredSize(Point& out) override { return out = preferredSize; }
        // A full draw is a partial one over the whole view, so all painting belongs in drawRect.
        void draw(DrawContext& context) override { drawRect(context, viewRect); }
        void drawRect(DrawContext& context, const Rect& update) override;
        int onMouseDown(const Point& where, const ButtonState& buttons) override;
        int onMouseUp(const Point& where, const ButtonState& buttons) override;
        int onMouseMoved(const Point& where, const ButtonState& buttons) override;
        int onKeyDown(const KeyCode& key) override;
        int onMouseExited(const Point& where, const ButtonState& buttons) override;
        bool drawsFocusOnTop() override { return true; }
        bool getFocusPath(GraphicsPath& path) override;
        int onDrop(DragContainer* data, const Point& where) override;
        int onDragEnter(DragContainer* data, const Point& where) override { return onDragMove(data, where); }
        int onDragMove(DragContainer* data, const Point& where) override;
        void onDragLeave(DragContainer* data, const Point& where) override;

        Cell cellAt(const Point& p);
        Rect getCellRect(int row, int column);
        Rect getRowRect(int row);
        void invalidRow(int row);
        void reset();

        Point preferredSize;
        TableModel* model;
        DataTable* table;
        // A copy by value, as in Header: changing the flags of the table later does not alter it.
        uint32_t tableFlags;
        Cell pressedCell;
        Cell dragCell;
        bool deferredSelect = false;

      private:
        double columnLeft(int column);
    };

    class Header : public View {
      public:
        Header(TableModel* model, DataTable* table, uint32_t flags);
        Point& getPreferredSize(Point& out) override { return out = Point(); }
        void draw(DrawContext& context) override { drawRect(context, viewRect); }
        void drawRect(DrawContext& context, const Rect& update) override;
        int onMouseDown(const Point& where, const ButtonState& buttons) override;
        int onMouseUp(const Point& where, const ButtonState& buttons) override;
        int onMouseMoved(const Point& where, const ButtonState& buttons) override;
        int onMouseExited(const Point& where, const ButtonState& buttons) override;
        int columnBorderAt(const Point& p);

        TableModel* model;
        DataTable* table;
        uint32_t tableFlags;
        Point dragStart;
        // −1 while no column is being resized; column numbers start at 0, so it cannot be mistaken
        // for one.
        int resizeColumn = -1;
        double startWidth = 0;
    };

    DataTable(std::shared_ptr<TableModel> model, std::shared_ptr<SelectionModel> selection, uint32_t flags);
    // The caller keeps both alive as long as the table.
    DataTable(TableModel* model, SelectionModel* selection, uint32_t flags);
    ~DataTable() override;

    const char16_t* getTooltip(const Point& where, Rect& area) override;
    int onMouseDown(const Point& where, const ButtonState& buttons) override;
    int onKeyDown(const KeyCode& key) override;
    void applyStyle(const Style& style) override;
    void removed(ViewContainer* parent) override;
    void attached(ViewContainer* parent) override;
    void drawBackgroundRect(DrawContext& context, const Rect& update) override;
    void layout() override;
    Point& computePreferredSize(Point& out) override;
    int notify(Notified* sender, const char* message) override;

    void select(int row, int mode);
    // Mode 0 replaces the selection, here with the row number that means none. Modes 1 and 2 would
    // build on the old selection instead.
    void clearSelection() { select(-1, 0); }
    bool isRowSelected(int row);
    void scrollToRow(int row);
    void reload();
    void editCell(int row, int column, const std::u16string& text);
    // Needs contentView to be set, as does getCellRect below; neither tests it for null.
    void invalidRow(int row) { contentView->invalidRow(row); }
    void invalidCell(int row, int column);
    Rect getCellRect(int row, int column) { return contentView->getCellRect(row, column); }
    Rect getCellRectInFrame(int row, int column);
    bool isColumnResizable(int column);
    std::pair<double, double> getColumnLimits(int column);
    int rowsPerPage();
    // Keyboard navigation, −1 when the key is not used.
    int navigate(const KeyCode& key);
    // Control gives 1 (toggle), else Shift 2 (extend), else 0 (replace).
    static int modeFor(uint32_t modifiers);

    double lineWidth = 1.0;
    double spacing = 2.0;
    int preferredRows = 3;
    Color gridColor = Color(0, 0, 0, 255);
    Point margins;
    // Declared ahead of the views: members are destroyed in reverse order, so the table drops its
    // references to the views before its hold on the models they point to.
    std::shared_ptr<TableModel> model;
    std::shared_ptr<SelectionModel> selectionModel;
    MvLib::SharedRef<ContentView> contentView;
    MvLib::SharedRef<Header> header;
    MvLib::SharedRef<ScrollPane> scrollPane;
    MvLib::SharedRef<TextEdit> editor;
    std::vector<std::pair<double, double>> columnLimits;
    int editRow = -1, editColumn = -1;
    // −1 when there is no current row. Test for that before using it as an index, as the F2
    // handling of the list box does.
    int currentRow = -1;
    // Has no default value, so every constructor must set it.
    uint32_t tableFlags;

  private:
    void fillColumnLimits();
    void endEditor();
};

}  // namespace MvUi
