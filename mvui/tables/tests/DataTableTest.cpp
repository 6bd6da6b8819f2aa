// Selection sets and models, the table model bases, and the data table
// with its cell area and header: layout and column fitting, keyboard and
// mouse selection, in-place editing, drag tracking, tooltips, column
// resizing and drawing read off the recording context.
#include <gtest/gtest.h>

#include "mvui/tables/DataTable.h"
#include "mvui/testing/FakeTextEdit.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/tests/TreeHelpers.h"
#include "sys/win/Headless.h"

using namespace MvUiTest;
using Sys::Win::ScopedHeadless;
using Multi = MvLib::selection_set<int>;
using Single = MvLib::selection_set<int, MvLib::singleton_set<int>>;

namespace {

// The copy keeps the container's own order, so a comparison with an ascending vector checks the
// order as well as the content.
template <typename S>
std::vector<int> items(const S& s) {
    return std::vector<int>(s.items.begin(), s.items.end());
}

// Both ends are included, so range(5, 8) is 5, 6, 7, 8; a lo above hi gives an empty vector.
std::vector<int> range(int lo, int hi) {
    std::vector<int> v;
    for (int i = lo; i <= hi; ++i) v.push_back(i);
    return v;
}

// With L and H as the lowest and highest selected items and c as the current one, the table pins
// down which end stays. A target above H keeps L if c is H, otherwise c: {2, 5, 9} to 12 gives 2
// to 12 from 9, but 5 to 12 from 5. A target inside the range keeps H if c is L, otherwise L: 2 to
// 8 with target 5 gives 5 to 8 from 2, but 2 to 5 from 8. Holes are filled in every case.
TEST(SelectionSet, ExtendToRanges) {
    struct Case {
        std::vector<int> selected;
        int current, to;
        std::vector<int> expect;
    } cases[] = {
        {{5}, 5, 8, range(5, 8)},
        {range(5, 8), 8, 3, range(3, 8)},
        {range(3, 8), 3, 6, range(6, 8)},
        {range(2, 8), 2, 5, range(5, 8)},
        {range(2, 8), 8, 5, range(2, 5)},
        {{2, 5, 9}, 9, 0, range(0, 9)},  // c is not L: hi = c
        {{2, 5, 9}, 2, 0, range(0, 9)},  // c = L: hi = H
        {{2, 5, 9}, 9, 12, range(2, 12)},
        {{2, 5, 9}, 5, 12, range(5, 12)},
        {{}, -1, 4, {4}},
    };
    for (const Case& c : cases) {
        Multi s;
        // Items and current are written directly, so that states such as current 5 inside {2, 5,
        // 9} don't depend on select or toggle.
        for (int i : c.selected) s.items.insert(i);
        s.current = c.current;
        EXPECT_TRUE(s.extendTo(c.to));
        EXPECT_EQ(items(s), c.expect) << c.to;
        EXPECT_EQ(s.current, c.to);
    }
    // The chained example: {5} to 8, then 3, then 6.
    Multi s;
    // No anchor is remembered apart from current. After the step to 3, current is the lowest item,
    // so the step to 6 keeps the upper end 8; an anchor left at 5 would have given 5 to 6 instead.
    s.select(5, true);
    s.extendTo(8);
    s.extendTo(3);
    EXPECT_EQ(items(s), range(3, 8));
    s.extendTo(6);
    EXPECT_EQ(items(s), range(6, 8));
    EXPECT_EQ(s.current, 6);
}

TEST(SelectionSet, EraseSelectToggle) {
    Multi s;
    // Toggling an absent item adds it and makes it current, so the last one, 9, ends up current.
    for (int i : {2, 5, 9}) s.toggle(i);
    EXPECT_EQ(s.current, 9);
    // Both erasures start from the same three items, and s keeps them for the select(-1) check
    // further down.
    Multi a = s, b = s;
    EXPECT_TRUE(a.erase(5));
    EXPECT_EQ(a.current, 9);
    // Erasing the current item moves current to one that is still selected, here 5; it becomes -1
    // only when the set runs empty, as the two toggles below show.
    EXPECT_TRUE(b.erase(9));
    EXPECT_EQ(b.current, 5);
    EXPECT_FALSE(b.erase(9));
    EXPECT_TRUE(b.toggle(2));
    EXPECT_TRUE(b.toggle(5));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.current, -1);
    EXPECT_FALSE(b.toggle(-1));
    // A negative index with true clears the set and still returns false, although three items were
    // dropped. The result therefore can't be read as "the set changed".
    EXPECT_FALSE(s.select(-1, true));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.current, -1);
    // Selecting again what is selected and current changes nothing.
    EXPECT_TRUE(s.select(3, false));
    EXPECT_FALSE(s.select(3, false));
}

// The same algorithms run on a container that holds one item, so the last insertion wins.
// Extending from 5 to 3 inserts 3, 4, 5 in ascending order and leaves 5, while current becomes 3,
// an item that is not in the set.
TEST(SelectionSet, SingletonKeepsOne) {
    Single s;
    s.select(5, true);
    EXPECT_TRUE(s.extendTo(3));  // only hi stays: 5, with 3 current
    EXPECT_EQ(items(s), std::vector<int>{5});
    EXPECT_EQ(s.current, 3);
    // Current is put back on the selected item by hand; the extension then inserts 5, 6, 7 and 7
    // remains.
    s.current = 5;
    s.extendTo(7);
    EXPECT_EQ(items(s), std::vector<int>{7});
    EXPECT_TRUE(s.toggle(7));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.current, -1);
    // Even with false as the second argument the earlier item goes, because the container has no
    // room for two.
    s.select(4, false);
    s.select(6, false);
    EXPECT_EQ(items(s), std::vector<int>{6});
}

// ---- Table models ----

struct Cells : TextTableModel {
    // The number of columns comes from titles, and getCellText indexes without a check, so a row
    // needs at least as many texts as there are titles.
    std::vector<std::vector<std::u16string>> rows;
    std::vector<std::u16string> titles;
    std::vector<std::string> log;
    int numRows(DataTable&) override { return int(rows.size()); }
    int numColumns(DataTable&) override { return int(titles.size()); }
    const std::u16string& getCellText(int row, int column, DataTable&) override {
        return rows[std::size_t(row)][std::size_t(column)];
    }
    const std::u16string& getHeaderText(int column, DataTable&) override {
        return titles[std::size_t(column)];
    }
    // Only the call is logged and rows stays as it was, so a cell shows its old text again after
    // an edit. The conversion to std::string copies unit by unit and suits the plain ASCII texts
    // used here.
    void setCellText(int row, int column, const std::u16string& text, DataTable&) override {
        log.push_back("set " + std::to_string(row) + "," + std::to_string(column) + " " +
                      std::string(text.begin(), text.end()));
    }
};

// Columns with given limits; logs what the table asks.
struct Grid : TableModelBase {
    int rows = 5;
    double rowHeight = 16;
    // One pair of minimum and maximum per column; the length of the vector is also the number of
    // columns.
    std::vector<std::pair<double, double>> limits{{50, 200}, {50, 200}};
    std::vector<std::string> log;
    const char16_t* tip = nullptr;
    // With -1 the table goes on to handle the key itself; a test sets 0 to see the model's answer
    // end the handling.
    int keyAnswer = -1;
    int downAnswer = 3;
    int dropAnswer = 1;
    int numRows(DataTable&) override { return rows; }
    int numColumns(DataTable&) override { return int(limits.size()); }
    bool getColumnWidthRange(int c, double& lo, double& hi, DataTable&) override {
        lo = limits[std::size_t(c)].first;
        hi = limits[std::size_t(c)].second;
        return true;
    }
    double getRowHeight(DataTable&) override { return rowHeight; }
    void drawHeaderCell(DrawContext&, const Rect&, int c, int, DataTable&) override {
        log.push_back("header " + std::to_string(c));
    }
    // A nonzero state adds " s" to the entry, so a test that expects plain "cell r,c" entries also
    // expects state 0.
    void drawCell(DrawContext&, const Rect&, int r, int c, int state, DataTable&) override {
        log.push_back("cell " + std::to_string(r) + "," + std::to_string(c) + (state ? " s" : ""));
    }
    int onCellMouseDown(const Point&, const ButtonState&, int r, int c, DataTable&) override {
        log.push_back("down " + std::to_string(r) + "," + std::to_string(c));
        return downAnswer;
    }
    void setCellText(int r, int c, const std::u16string& t, DataTable&) override {
        log.push_back("set " + std::to_string(r) + "," + std::to_string(c) + " " +
                      std::string(t.begin(), t.end()));
    }
    int onKeyDown(const KeyCode&, DataTable&) override { return keyAnswer; }
    const char16_t* getTooltip(int, int, DataTable&) override { return tip; }
    int onCellDragEnter(DragContainer*, const Point&, int r, int c, DataTable&) override {
        log.push_back("enter " + std::to_string(r) + "," + std::to_string(c));
        return dropAnswer;
    }
    int onCellDragMove(DragContainer*, const Point&, int r, int c, DataTable&) override {
        log.push_back("move " + std::to_string(r) + "," + std::to_string(c));
        return dropAnswer;
    }
    void onCellDragLeave(DragContainer*, const Point&, int r, int c, DataTable&) override {
        log.push_back("leave " + std::to_string(r) + "," + std::to_string(c));
    }
    // Returns the log and leaves it empty, so the next check sees only later calls. Tests also
    // call it just to drop the entries left by layout and painting.
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

// Grid's stored widths grow only at their end: column 1 is refused while column 0 has none, then 0
// and 1 are appended, and the last call overwrites 35 in place. A width of -1 means that none is
// stored yet.
TEST(TableModels, ColumnWidths) {
    Grid g;
    DataTable table(&g, nullptr, 0);
    EXPECT_EQ(g.getColumnWidth(0, table), -1.0);
    g.setColumnWidth(1, 30, table);  // beyond the end: refused
    EXPECT_EQ(g.getColumnWidth(1, table), -1.0);
    g.setColumnWidth(0, 30, table);
    g.setColumnWidth(1, 40, table);
    g.setColumnWidth(0, 35, table);
    EXPECT_EQ(g.widths, (std::vector<double>{35, 40}));

    // With a fixed number of columns the widths have their places from the start, so column 4 can
    // be set before 0 to 3, and only an index outside 0 to 4 is dropped.
    struct Five : NColumnsTableModel<5> {
        int numRows(DataTable&) override { return 0; }
        bool getColumnWidthRange(int, double&, double&, DataTable&) override { return true; }
        double getRowHeight(DataTable&) override { return 10; }
        void drawHeaderCell(DrawContext&, const Rect&, int, int, DataTable&) override {}
        void drawCell(DrawContext&, const Rect&, int, int, int, DataTable&) override {}
    } five;
    EXPECT_EQ(five.numColumns(table), 5);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(five.getColumnWidth(c, table), -1.0);
    five.setColumnWidth(4, 12, table);
    five.setColumnWidth(5, 12, table);  // ignored
    EXPECT_EQ(five.getColumnWidth(4, table), 12);
    EXPECT_EQ(five.getColumnWidth(5, table), -1.0);
}

struct TextFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the reference to the table and the frame go
    // before the cells, which the table was given as a raw pointer, and before the fake editors
    // and the test support they run on.
    ScopedTestSupport support;
    ScopedHeadless headless;
    ScopedFakeTextEdits fakes;
    Cells cells;
    HeadlessFrame f{300, 200};
    MvLib::SharedRef<DataTable> table;
    void SetUp() override {
        cells.rows = {{u"ab", u"x"}, {u"abcd", u"y"}, {u"wxyz", u"z"}};
        cells.titles = {u"Name", u""};
        table = MvLib::makeRef<DataTable>(&cells, nullptr, DataTable::kHeader);
        table->setViewSize(Rect(0, 0, 300, 200));
        f->addView(table.get());
        table->layout();
    }
};

// The width is that of the widest cell text plus 6. With the rows gone exactly 6 remains, so the
// title "Name" takes no part in the measure. Both limits are equal, which makes a text column a
// fixed one.
TEST_F(TextFixture, MeasuresAndHeights) {
    cells.cellMargins = Point(2, 3);
    cells.font = MvLib::makeRef<Font>(u"Sans", 12.0);
    EXPECT_EQ(cells.getRowHeight(*table), 22);
    double lo = 0, hi = 0;
    EXPECT_TRUE(cells.getColumnWidthRange(0, lo, hi, *table));
    EXPECT_DOUBLE_EQ(lo, cells.font->getStringWidth(u"wxyz", true) + 6);
    EXPECT_EQ(lo, hi);
    cells.rows.clear();
    cells.getColumnWidthRange(0, lo, hi, *table);
    EXPECT_EQ(lo, 6);
    EXPECT_EQ(hi, 6);
}

TEST_F(TextFixture, DoubleClickEditsWithLeftButtonAlone) {
    struct Case {
        ButtonState buttons;
        bool edits;
    } cases[] = {
        {kLButton | kDoubleClick, true},  {kLButton | kRButton | kDoubleClick, false}, {kLButton, false},
        {kRButton | kDoubleClick, false}, {kLButton | kShift | kDoubleClick, true},  // modifiers are not
                                                                                     // buttons
    };
    for (const Case& c : cases) {
        // The model is called directly, without the table's hit test. It answers 3 whether or not
        // an edit starts, so only the editor tells the cases apart.
        EXPECT_EQ(cells.onCellMouseDown(Point(), c.buttons, 1, 0, *table), 3);
        EXPECT_EQ(bool(table->editor), c.edits) << c.buttons;
        if (table->editor) {
            EXPECT_EQ(table->editor->getText(), u"abcd");
            // The edit has to end here, or the next case would find this editor still open. Its
            // commit only reaches the log, so row 1 offers "abcd" again.
            fakes.last()->pressEscape();
        }
        EXPECT_FALSE(table->editor);
    }
}

// The states passed in contradict the selection on purpose: 0 for the selected row 1 and 2 for the
// unselected row 0. Row 1 gives a fill and a text, row 0 only a text, hence three calls.
TEST_F(TextFixture, DrawsSelectedByTheModelNotTheState) {
    table->select(1, 0);
    RecordingContext ctx(Rect(0, 0, 300, 200));
    cells.drawCell(ctx, Rect(0, 0, 50, 20), 1, 0, 0, *table);
    cells.drawCell(ctx, Rect(0, 0, 50, 20), 0, 0, 2, *table);
    ASSERT_EQ(ctx.calls.size(), 3u);
    EXPECT_EQ(ctx.calls[0].op, "drawRect");
    EXPECT_EQ(ctx.calls[0].fillColor, cells.selectionColor);
    EXPECT_EQ(ctx.calls[1].fontColor, cells.selectedTextColor);
    EXPECT_EQ(ctx.calls[2].op, "drawString");  // row 0 is not selected: no fill
    EXPECT_EQ(ctx.calls[2].fontColor, cells.textColor);
    RecordingContext h(Rect(0, 0, 300, 200));
    // Column 1 has an empty title and no header color has been set, so neither a fill nor a text
    // is drawn.
    cells.drawHeaderCell(h, Rect(0, 0, 50, 20), 1, 0, *table);  // no fill, empty title
    EXPECT_TRUE(h.calls.empty());
    cells.headerColor = Color(10, 20, 30, 255);
    cells.drawHeaderCell(h, Rect(0, 0, 50, 20), 0, 0, *table);
    ASSERT_EQ(h.calls.size(), 2u);
    EXPECT_EQ(h.calls[0].fillColor, cells.headerColor);
    EXPECT_EQ(h.calls[1].text, u"Name");
}

TEST(SelectionModels, ModesAndChoice) {
    Grid g;
    DataTable single(&g, nullptr, 0), multi(&g, nullptr, DataTable::kMultipleSelection);
    EXPECT_TRUE(dynamic_cast<SingleSelectionModel*>(single.selectionModel.get()));
    EXPECT_TRUE(dynamic_cast<MultipleSelectionModel*>(multi.selectionModel.get()));
    SelectionModel& m = *multi.selectionModel;
    EXPECT_EQ(m.select(3, 0, multi), 3);
    // The row passed in comes back even when nothing is selected, so the result is no proof of a
    // selection; isSelected and getCurrent are.
    EXPECT_EQ(m.select(7, 5, multi), 7);  // unknown mode: nothing changes
    EXPECT_EQ(m.select(7, -1, multi), 7);
    EXPECT_FALSE(m.isSelected(7, multi));
    EXPECT_EQ(m.getCurrent(multi), 3);
    // Mode 1 toggles: row 3 was selected, so it is removed and, as the last one, leaves current at
    // -1.
    EXPECT_EQ(m.select(3, 1, multi), 3);
    EXPECT_FALSE(m.isSelected(3, multi));
    EXPECT_EQ(m.getCurrent(multi), -1);
    EXPECT_EQ(m.select(-1, 0, multi), -1);
}

// ---- The table ----

struct TableFixture : ::testing::Test {
    ScopedTestSupport support;
    ScopedHeadless headless;
    ScopedFakeTextEdits fakes;
    Grid grid;
    HeadlessFrame f{400, 300};
    MvLib::SharedRef<Box> box = MvLib::makeRef<Box>();
    MvLib::SharedRef<DataTable> table;
    void SetUp() override {
        box->setViewSize(Rect(0, 0, 400, 300));
        f->addView(box.get());
    }
    // Replaces the table, and with it the selection, so a test can call this once per case. The
    // grid outlives the tables, so widths stored by one layout are still there for the next table.
    // The old table leaves the box first, or both would be laid out and painted.
    void make(uint32_t flags, double width = 300, double height = 200) {
        if (table) box->removeView(table.get());
        table = MvLib::makeRef<DataTable>(&grid, nullptr, flags);
        table->setViewSize(Rect(0, 0, width, height));
        box->addView(table.get());
        table->layout();
        f.paint();
    }
    // The cell area's top left in frame coordinates.
    Point origin() {
        // The cell area moves when the pane scrolls, so the result holds only until the next
        // scroll or layout.
        Point p;
        return table->contentView->localToFrame(p, Point());
    }
    // The key goes straight to the table and doesn't depend on which view has the focus.
    int key(uint8_t vkey, uint8_t modifiers = 0) {
        KeyCode k;
        k.virtualKey = vkey;
        k.modifiers = modifiers;
        return table->onKeyDown(k);
    }
    std::vector<int> selected() {
        std::vector<int> v;
        // Asks only rows 0 to grid.rows - 1, so lowering grid.rows also narrows what is reported.
        for (int r = 0; r < grid.rows; ++r)
            if (table->isRowSelected(r)) v.push_back(r);
        return v;
    }
};

TEST_F(TableFixture, ColumnFittingLeavesWhatNoColumnTakes) {
    grid.limits = {{50, 100}, {50, 100}, {40, 40}};
    make(0);
    // Size the table so that the cell area is 300 wide.
    const double avail = table->scrollPane->getAvailableContentSize().x;
    // The widths and two gaps of 2 take 50 + 50 + 40 + 4 = 144 of 300, which leaves 156. The first
    // two columns stop at their maximum after 50 each and the third is fixed, so 56 stay unused.
    grid.widths = {50, 50, 40};
    // 300 - avail is what the table loses around the cell area; adding it makes the cell area
    // itself 300 wide.
    table->setViewSize(Rect(0, 0, 300 + (300 - avail), 200));
    table->layout();
    EXPECT_EQ(table->contentView->viewRect.getWidth(), 300);
    EXPECT_EQ(grid.widths, (std::vector<double>{100, 100, 40}));  // 56 left over

    // Fixed columns keep the larger of model width and minimum.
    grid.limits = {{30, 30}, {20, 20}};
    grid.widths = {10, 45};
    // The table keeps the limits from the earlier layout. Without this clear the new grid.limits
    // would not be asked for.
    table->columnLimits.clear();
    table->layout();
    EXPECT_EQ(grid.widths, (std::vector<double>{30, 45}));
    EXPECT_FALSE(table->isColumnResizable(0));

    // A width above the maximum stays until the column takes part.
    grid.limits = {{50, 100}, {40, 40}};
    grid.widths = {150, 40};
    table->columnLimits.clear();
    // The cell area becomes 150 + 2 + 40 = 192, just what the columns need. With nothing to hand
    // out or take away, the 150 stays although the maximum is 100.
    table->setViewSize(Rect(0, 0, 150 + 2 + 40 + (300 + (300 - avail) - 300), 200));
    table->layout();
    EXPECT_EQ(grid.widths[0], 150);
    // Narrower: fitting pulls it in, never under the minimum.
    table->setViewSize(Rect(0, 0, 100, 200));
    table->layout();
    EXPECT_EQ(grid.widths[0], 50);
}

TEST_F(TableFixture, PreferredSize) {
    make(DataTable::kHeader);
    Point p;
    table->computePreferredSize(p);
    const double bar = table->scrollPane->getVerticalScrollerArea()->cachedPreferredSize.x;
    EXPECT_GT(bar, 0);
    // Columns count with their minimum widths. Of the five rows only three count: 48 for the rows,
    // 4 for the gaps between them, 2 below the header and 16 for the header make 70. A single row
    // gives 34.
    EXPECT_EQ(p, Point(bar + 50 + 2 + 50, 3 * 16 + 2 * 2 + 2 + 16));
    grid.rows = 1;
    table->computePreferredSize(p);
    EXPECT_EQ(p.y, 16 + 2 + 16);
}

// The answer says whether the key was handled, not whether the selection moved: Down on the last
// row or in an empty table still answers 1, while Left and Right answer -1. Page steps stop at the
// first and last row, and modifiers 1 and 8 both extend a multiple selection.
TEST_F(TableFixture, KeyboardNavigation) {
    struct Case {
        uint32_t flags;
        int rows;
        int current;  // -1: none
        uint8_t vkey, modifiers;
        int answer;
        std::vector<int> selected;
    } cases[] = {
        {0, 5, -1, kVKeyUp, 0, 1, {0}},
        {0, 5, 0, kVKeyUp, 0, 1, {0}},
        {0, 5, 4, kVKeyDown, 0, 1, {4}},
        {0, 5, 1, kVKeyDown, 0, 1, {2}},
        {0, 5, 1, kVKeyLeft, 0, -1, {1}},
        {0, 5, 1, kVKeyRight, 0, -1, {1}},
        {0, 0, -1, kVKeyDown, 0, 1, {}},
        {0, 5, 1, kVKeyDown, 1, 1, {2}},  // Shift toggles: the single selection keeps the new row
        {DataTable::kMultipleSelection, 5, 1, kVKeyDown, 1, 1, {1, 2}},
        {DataTable::kMultipleSelection, 5, 1, kVKeyDown, 8, 1, {1, 2}},
        {DataTable::kMultipleSelection, 5, 1, kVKeyDown, 0, 1, {2}},
        {DataTable::kMultipleSelection, 5, 1, kVKeyPageDown, 0, 1, {4}},
        {DataTable::kMultipleSelection, 5, 3, kVKeyPageUp, 1, 1, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        // The row count must be set before the table is made, as make lays out and paints with it.
        grid.rows = c.rows;
        make(c.flags, 300, 100);
        if (c.current >= 0) table->select(c.current, 0);
        EXPECT_EQ(key(c.vkey, c.modifiers), c.answer) << int(c.vkey) << " " << c.current;
        EXPECT_EQ(selected(), c.selected) << int(c.vkey) << " " << c.current << " " << c.flags;
    }
}

TEST_F(TableFixture, ShiftInSingleSelectionToggles) {
    make(0, 300, 100);
    table->select(1, 0);
    table->select(3, 2);  // becomes a toggle: the singleton keeps the last
    EXPECT_EQ(selected(), std::vector<int>{3});
    table->select(3, 2);
    EXPECT_EQ(selected(), std::vector<int>{});
    EXPECT_EQ(table->rowsPerPage(), int(table->scrollPane->viewRect.getHeight() / 18));
    // The height is read from the model at each call, so this acts without a new layout: -2 plus
    // the spacing of 2 is a pitch of 0, by which no position can be divided.
    grid.rowHeight = -2;  // no pitch: no page and no hit
    EXPECT_EQ(table->rowsPerPage(), 0);
    EXPECT_EQ(key(kVKeyPageDown), -1);
    EXPECT_FALSE(table->contentView->cellAt(Point(10, 10)).isValid());
}

TEST_F(TableFixture, ModelKeysComeFirst) {
    make(0);
    // Any move would show in selected(); the table passes the model's 0 on and leaves the
    // selection alone.
    grid.keyAnswer = 0;
    EXPECT_EQ(key(kVKeyDown), 0);
    EXPECT_EQ(selected(), std::vector<int>{});
}

TEST_F(TableFixture, CurrentRowClearedWhenRowsVanish) {
    make(DataTable::kMultipleSelection);
    table->select(4, 0);
    grid.rows = 5;
    table->layout();
    EXPECT_EQ(table->currentRow, 4);
    // Row 4 now lies past the last row, 2. The layout above, with all five rows still there, shows
    // that layout alone doesn't clear the current row.
    grid.rows = 3;
    table->layout();
    EXPECT_EQ(table->currentRow, -1);
    EXPECT_EQ(selected(), std::vector<int>{});
}

TEST_F(TableFixture, ReloadScrollsToTop) {
    grid.rows = 50;
    make(0, 300, 100);
    table->select(40, 0);
    // Row 40 starts at 40 * 18 = 720, far below a table 100 high, so the pane has to scroll. The
    // layout and the paint come before the offset is read.
    table->scrollToRow(40);
    table->layout();
    f.paint();
    EXPECT_GT(table->scrollPane->getScrollContainer()->offset.y, 0);
    table->clearSelection();
    table->reload();
    f.paint();
    EXPECT_EQ(table->currentRow, -1);
    EXPECT_EQ(table->scrollPane->getScrollContainer()->offset.y, 0);
}

// The two directions treat gaps differently. Vertically y is divided by the pitch of 18 and cut
// toward zero, so 17, in the gap below row 0, still hits row 0, and so does -17, while -18 gives
// -1 and no row. Horizontally only the columns themselves count: 0 to 100 and 102 to 182, right
// ends excluded.
TEST_F(TableFixture, CellHitTest) {
    make(0);
    grid.widths = {100, 80};
    DataTable::ContentView& c = *table->contentView;
    struct Case {
        Point p;
        int row, column;
    } cases[] = {
        {{10, 17}, 0, 0},    {{10, 18}, 1, 0},   {{10, -17}, 0, 0},
        {{10, -18}, -1, -1}, {{101, 5}, -1, -1},  // the gap between columns
        {{102, 5}, 0, 1},    {{182, 5}, -1, -1}, {{10, 5 * 18}, -1, -1},
    };
    for (const Case& k : cases) {
        const DataTable::Cell cell = c.cellAt(k.p);
        EXPECT_EQ(cell.row, k.row) << k.p;
        EXPECT_EQ(cell.column, k.column) << k.p;
    }
}

TEST_F(TableFixture, ClickSelection) {
    make(DataTable::kMultipleSelection);
    grid.widths = {100, 80};
    const Point o = origin();
    // A point 10 into column 0 and 5 into the row, in frame coordinates, as the frame's mouse
    // calls take them.
    auto at = [&](int row) { return Point(o.x + 10, o.y + row * 18 + 5); };
    f.click(at(1).x, at(1).y);
    f.click(at(3).x, at(3).y, kLButton | kShift);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    // A press on a selected row waits for the release.
    EXPECT_EQ(f.mouseDown(at(2).x, at(2).y), 2);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    f.mouseUp(at(2).x, at(2).y);
    EXPECT_EQ(selected(), std::vector<int>{2});
    // Moving between press and release keeps the selection.
    f.click(at(4).x, at(4).y, kLButton | kShift);
    // Row 3 is already selected, so its press leaves the choice to the release; a move of one
    // pixel is enough to cancel it.
    f.mouseDown(at(3).x, at(3).y);
    f.mouseMoved(at(3).x + 1, at(3).y);
    f.mouseUp(at(3).x + 1, at(3).y);
    EXPECT_EQ(selected(), (std::vector<int>{2, 3, 4}));
    // Control removes a selected row at once.
    f.mouseDown(at(3).x, at(3).y, kLButton | kControl);
    EXPECT_EQ(selected(), (std::vector<int>{2, 4}));
    f.mouseUp(at(3).x, at(3).y, kLButton | kControl);
    // The gap between columns selects nothing and is not handled.
    EXPECT_EQ(table->contentView->onMouseDown(Point(101, 5), kLButton), 1);
    EXPECT_EQ(selected(), (std::vector<int>{2, 4}));
    EXPECT_EQ(f->getFocusView(), table->contentView.get());
}

TEST_F(TableFixture, EditingCommitsAlsoOnEscapeAndBeforeAnotherEdit) {
    make(0);
    grid.widths = {100, 80};
    table->editCell(1, 0, u"old");
    ASSERT_TRUE(table->editor);
    TextEdit* e = table->editor.get();
    EXPECT_EQ(e->getParent(), table.get());
    // The editor covers the cell alone: the column width and the row height of 16, without the
    // spacing.
    EXPECT_EQ(e->viewRect.getWidth(), 100);
    EXPECT_EQ(e->viewRect.getHeight(), 16);
    EXPECT_EQ(f->getFocusView(), e);
    // The edited cell is not drawn while the editor is there.
    grid.take();
    f.paint();
    auto drawn = grid.take();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "cell 1,0"), 0);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "cell 1,1"), 1);
    fakes.last()->replaceAll(u"new");
    fakes.last()->pressEscape();
    // Escape brings back the text the edit began with and then commits it, so the model receives
    // "old" and never sees "new".
    EXPECT_EQ(grid.take(), std::vector<std::string>{"set 1,0 old"});
    EXPECT_FALSE(table->editor);
    EXPECT_EQ(f->getFocusView(), table->contentView.get());
    f.paint();
    drawn = grid.take();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "cell 1,0"), 1);

    table->editCell(0, 0, u"a");
    fakes.last()->replaceAll(u"typed");
    fakes.last()->pressReturn();
    EXPECT_EQ(grid.take(), std::vector<std::string>{"set 0,0 typed"});

    // A second edit commits the running one and removes its editor.
    table->editCell(0, 0, u"first");
    // This reference keeps the first editor alive after the table lets go of it, so that its
    // missing parent can be checked.
    MvLib::SharedRef<TextEdit> firstEditor = table->editor;
    table->editCell(2, 1, u"second");
    EXPECT_EQ(grid.take(), std::vector<std::string>{"set 0,0 first"});
    EXPECT_FALSE(firstEditor->getParent());
    fakes.last()->pressReturn();
    EXPECT_EQ(grid.take(), std::vector<std::string>{"set 2,1 second"});
    // The row is kept after the edit has ended, so editRow alone doesn't tell whether an edit is
    // running; the editor reference does.
    EXPECT_EQ(table->editRow, 2);
    EXPECT_EQ(table->children.size(), 1u);
}

// One cell at most is tracked. A move within it is passed on as a move; a move into another cell
// sends leave to the old one and enter to the new one, with no extra move. The gap at x 101
// belongs to no cell, so it sends only the leave, and a drop there answers 0 without reaching the
// model.
TEST_F(TableFixture, DragTracksOneCell) {
    make(0);
    grid.widths = {100, 80};
    DataTable::ContentView& c = *table->contentView;
    grid.take();
    c.onDragEnter(nullptr, Point(10, 5));
    c.onDragMove(nullptr, Point(12, 5));
    c.onDragMove(nullptr, Point(12, 23));
    c.onDragMove(nullptr, Point(101, 23));
    EXPECT_EQ(c.onDrop(nullptr, Point(101, 23)), 0);
    c.onDragMove(nullptr, Point(110, 23));
    c.onDragLeave(nullptr, Point(110, 23));
    EXPECT_EQ(grid.take(), (std::vector<std::string>{"enter 0,0", "move 0,0", "leave 0,0", "enter 1,0",
                                                     "leave 1,0", "enter 1,1", "leave 1,1"}));
    EXPECT_FALSE(c.dragCell.isValid());
}

TEST_F(TableFixture, CellTooltipAreaIsTheCellInFrame) {
    make(DataTable::kCellTooltips | DataTable::kHeader);
    grid.widths = {100, 80};
    EXPECT_TRUE(table->contentView->tooltip);
    const Point o = origin();
    Rect area;
    // The model has no tip yet, so there is none for the table to show, although the point is on a
    // cell.
    EXPECT_EQ(table->getTooltip(Point(o.x + 110, o.y + 20), area), nullptr);
    grid.tip = u"tip";
    EXPECT_EQ(std::u16string(table->getTooltip(Point(o.x + 110, o.y + 20), area)), u"tip");
    // The point (110, 20) lies in column 1, from 102 to 182, and row 1, from 18 to 34. The spacing
    // is not part of the area.
    EXPECT_EQ(area, Rect(o.x + 102, o.y + 18, o.x + 182, o.y + 34));
    EXPECT_EQ(area, table->getCellRectInFrame(1, 1));
}

TEST_F(TableFixture, ColumnResize) {
    grid.limits = {{50, 200}, {50, 200}};
    make(DataTable::kHeader);
    struct Case {
        // The two columns share a fixed sum of 180, so the limits of one also bound the other. A
        // drag by 200 stops at 130 because the second column can't go under 50; a drag by -80
        // would leave 20 and stops at 50.
        double dx;
        double a, b;
    } cases[] = {{200, 130, 50}, {-80, 50, 130}, {10, 110, 70}, {0, 100, 80}};
    DataTable::Header& h = *table->header;
    for (const Case& c : cases) {
        grid.widths = {100, 80};
        f.platform().cursors.clear();
        const Point start(101, 5);  // within 5 px before the next column
        EXPECT_EQ(h.onMouseDown(start, kLButton), 2);
        EXPECT_EQ(h.onMouseMoved(Point(start.x + c.dx, 5), kLButton), 2);
        EXPECT_EQ(h.onMouseUp(Point(start.x + c.dx, 5), kLButton), 2);
        EXPECT_EQ(grid.widths, (std::vector<double>{c.a, c.b})) << c.dx;
        // The cursor is set once for the drag and once back at its end; the move in between adds
        // no entry.
        EXPECT_EQ(f.platform().cursors, (std::vector<int>{2, 0}));
    }
    // Away from a border: no resize, and moves change nothing.
    grid.widths = {100, 80};
    EXPECT_EQ(h.onMouseDown(Point(50, 5), kLButton), 3);
    h.onMouseMoved(Point(90, 5), kLButton);
    EXPECT_EQ(grid.widths, (std::vector<double>{100, 80}));
    // The zone belongs to the column on its left and reaches back 5 from the next column's start
    // at 102. Both ends are outside: 98 and 101.5 hit, 97 and 102 don't.
    EXPECT_EQ(h.columnBorderAt(Point(98, 5)), 0);
    EXPECT_EQ(h.columnBorderAt(Point(101.5, 5)), 0);
    EXPECT_EQ(h.columnBorderAt(Point(98, -1)), -1);
    EXPECT_EQ(h.columnBorderAt(Point(97, 5)), -1);
    EXPECT_EQ(h.columnBorderAt(Point(102, 5)), -1);
    // Fixed columns do not resize.
    grid.limits = {{100, 100}, {50, 200}};
    table->columnLimits.clear();
    table->layout();
    EXPECT_EQ(h.onMouseDown(Point(101, 5), kLButton), 3);
}

TEST_F(TableFixture, DrawsGridOutlineAndOnlyTouchedRows) {
    grid.rows = 3;
    make(DataTable::kHeader | DataTable::kHorizontalLines | DataTable::kVerticalLines | DataTable::kOutline |
         DataTable::kHeaderSeparators);
    table->margins = Point(3, 3);
    table->layout();
    // Set after the layout, which would fit the columns to the cell area and overwrite these
    // widths.
    grid.widths = {100, 80};
    grid.take();
    auto ctx = f.paint();
    std::vector<Call> lines, outlines;
    for (const Call& c : ctx->calls) {
        if (c.op == "lineTo") lines.push_back(c);
        // The style tells the outline from filled rectangles, which use the same drawRect call.
        if (c.op == "drawRect" && c.style == kDrawStroked) outlines.push_back(c);
    }
    Point b;  // the table's place in the frame
    box->localToFrame(b, Point());
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0].rect, Rect(b.x + 3, b.y + 3, b.x + 297, b.y + 197));
    EXPECT_EQ(outlines[0].frameColor, Color(0, 0, 0, 255));
    const Point o = origin();
    // Header separator, header line, one vertical and three row lines;
    // the scroll bar's own lines come after.
    ASSERT_GE(lines.size(), 6u);
    lines.resize(6);
    EXPECT_EQ(lines[0].points[0], Point(b.x + 3 + 101, b.y + 3));
    EXPECT_EQ(lines[1].points,
              (std::vector<Point>{Point(b.x + 3, b.y + 3 + 16 + 1), Point(b.x + 3 + 284, b.y + 20)}));
    // Lines run through the middle of the gaps: 101 between column ends 100 and 102, and 17
    // between rows at 16 and 18. There is a vertical line only between the two columns, but a row
    // line under each of the three rows, 100 + 2 + 80 + 2 = 184 long.
    EXPECT_EQ(lines[2].points[0], Point(o.x + 101, o.y));
    EXPECT_EQ(lines[3].points, (std::vector<Point>{Point(o.x, o.y + 17), Point(o.x + 184, o.y + 17)}));
    for (const Call& c : lines) {
        EXPECT_EQ(c.drawMode, kAliasing);
        EXPECT_EQ(c.lineWidth, 1.0);
    }
    auto drawn = grid.take();
    // Cells come column by column, not row by row, after the header.
    EXPECT_EQ(drawn, (std::vector<std::string>{"header 0", "header 1", "cell 0,0", "cell 1,0", "cell 2,0",
                                               "cell 0,1", "cell 1,1", "cell 2,1"}));
    // An update of one row's cells draws only that row.
    grid.rows = 100;
    table->layout();
    grid.take();
    const Rect row = table->getCellRectInFrame(50, 0);
    table->scrollToRow(50);
    table->layout();
    f.paint();
    grid.take();
    // Frame coordinates change with scrolling, so the rectangle has to be fetched again here. The
    // neighboring rows are 2 away from it and stay untouched even if meeting edges count.
    const Rect r50 = table->getCellRectInFrame(50, 0);
    f.paint(Rect(r50.left, r50.top, r50.left + 182, r50.bottom));
    drawn = grid.take();
    EXPECT_EQ(drawn, (std::vector<std::string>{"cell 50,0", "cell 50,1"}));
    (void)row;
}

TEST_F(TableFixture, FocusRingOnTop) {
    make(0);
    GraphicsPath* path = nullptr;
    RecordingContext ctx(Rect(0, 0, 400, 300));
    path = ctx.createGraphicsPath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(table->contentView->drawsFocusOnTop());
    EXPECT_TRUE(table->contentView->getFocusPath(*path));
    auto* tp = static_cast<TestPath*>(path);
    const Rect v = table->contentView->viewRect;
    // The path follows the cell area but ends at the pane's height if the rows reach further down.
    EXPECT_EQ(tp->bounds,
              Rect(v.left, v.top, v.right, std::min(v.bottom, table->scrollPane->viewRect.getHeight())));
    EXPECT_EQ(tp->ops.size(), 10u);  // two closed rectangles
    // The context hands out a reference that the test has to give back.
    path->release();
}

}  // namespace

namespace {

// Every band and cell that touches an update, by the walk over all rows.
std::vector<std::string> touchedByFullWalk(const Rect& u, int rows, double rowHeight, double spacing,
                                           const std::vector<double>& widths, const Rect& area) {
    // Edges that only meet count as touching, so an update of height 0 still finds rows.
    auto touches = [](const Rect& a, const Rect& b) {
        return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
    };
    const double pitch = rowHeight + spacing;
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) {
        const double y = area.top + r * pitch;
        // A band starts half a spacing above its row and is one pitch high, so bands adjoin. With
        // spacing 2 and the area at 0, an update from 17 to 18 meets band 0 (-1 to 17), band 1 (17
        // to 35) and the cells of row 1 (18 to 34), but not those of row 0 (0 to 16).
        if (touches(Rect(area.left, y - spacing / 2, area.right, y - spacing / 2 + pitch), u))
            out.push_back("band " + std::to_string(r));
    }
    double x = area.left;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        // All bands come first, then the cells by column, as the comparison with the drawing
        // covers the order too.
        if (touches(Rect(x, area.top, x + widths[c], area.bottom), u))
            for (int r = 0; r < rows; ++r) {
                const double y = area.top + r * pitch;
                if (touches(Rect(x, y, x + widths[c], y + rowHeight), u))
                    out.push_back("cell " + std::to_string(r) + "," + std::to_string(c));
            }
        x += widths[c] + spacing;
    }
    return out;
}

struct Bands : Grid {
    void drawRowBackground(DrawContext&, const Rect&, int r, int, DataTable&) override {
        log.push_back("band " + std::to_string(r));
    }
    // Leaves out the state mark that Grid adds, so the entries have the form the full walk
    // produces.
    void drawCell(DrawContext&, const Rect&, int r, int c, int, DataTable&) override {
        log.push_back("cell " + std::to_string(r) + "," + std::to_string(c));
    }
};

TEST(TableDrawing, RowsFromTheUpdateMatchTheWalkOverAllRows) {
    ScopedTestSupport support;
    Bands model;
    model.rows = 40;
    DataTable table(&model, nullptr, 0);
    table.setViewSize(Rect(0, 0, 300, 200));
    table.layout();
    DataTable::ContentView& area = *table.contentView;
    RecordingContext ctx(Rect(0, 0, 300, 1000));
    // The values sit on and beside edges at spacing 2: 16 to 18 and 35 to 36 around the first
    // gaps, 717 to 719 around the end of the last row, 39, whose cells run from 702 to 718 and
    // whose band ends at 719. At spacing 0 the rows end at 640, at spacing 5 the last row ends at
    // 835, so the same tops fall elsewhere.
    const double tops[] = {-30, -1, 0, 0.5, 16, 17, 18, 35, 36, 37.5, 400, 700, 717, 718, 719, 800};
    const double heights[] = {0, 1, 2, 17, 18, 90};
    for (double spacing : {2.0, 0.0, 5.0}) {
        // No layout follows; drawing takes the new spacing directly, and the walk gets the same
        // widths and area.
        table.spacing = spacing;
        for (double top : tops)
            for (double h : heights) {
                const Rect u(20, top, 150, top + h);
                model.log.clear();
                area.drawRect(ctx, u);
                EXPECT_EQ(model.log,
                          touchedByFullWalk(u, model.rows, 16, spacing, model.widths, area.viewRect))
                    << top << " " << h << " " << spacing;
            }
    }
}

}  // namespace
