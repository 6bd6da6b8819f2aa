/*
 * Tests the grid of cells in WaveMatrix, whose columns and rows each begin at a threshold from 0
 * to 127. Column thresholds come first in one shared list and row thresholds follow, so some calls
 * take or return an index on one axis and others a position in that list. The tests edit
 * thresholds, grow the grid and look up cells, then compare both axes and the waves held by the
 * cells. The two ways of growing fill new cells by different rules, so they are not
 * interchangeable.
 */
#include "zelvic/model/WaveMatrix.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestWaves.h"

using namespace ZV;
using MvPlug::Loop;
using ZVTest::makeWave;

namespace {
std::vector<int> columnThresholds(const WaveMatrix& m) {
    std::vector<int> t;
    for (int c = 0; c < m.columns(); ++c) t.push_back(m.columnThreshold(c));
    return t;
}
}  // namespace

TEST(WaveMatrix, NewMatrixAndCells) {
    WaveMatrix m(u"M");
    EXPECT_EQ(m.columns(), 1);
    EXPECT_EQ(m.rows(), 1);
    // One threshold for the single column, then one for the single row.
    EXPECT_EQ(m.thresholds, (std::vector<unsigned char>{0, 0}));
    EXPECT_EQ(&m.cell(0, 0).wave(), &MvPlug::Wave::none());
    auto looped = makeWave(u"l", {Loop::Forward});
    auto plain = makeWave(u"p");
    Cell& c = m.cell(0, 0);
    c.setWave(*looped);
    // Assigning a wave that has loops selects its first loop.
    EXPECT_EQ(c.sustainLoop, 0);
    c.sustainLoop = c.releaseLoop = 5;
    // Assigning the same wave again keeps the indices, even 5, which this wave does not have. They
    // stay out of range until clampLoopIndices is called.
    c.setWave(*looped);
    EXPECT_EQ(c.sustainLoop, 5);
    m.clampLoopIndices();
    EXPECT_EQ(c.sustainLoop, 0);
    c.setWave(*plain);
    // A wave without loops resets the index to -1.
    EXPECT_EQ(c.releaseLoop, -1);
    EXPECT_EQ(WaveMatrix::none().name, u"<none>");
}

TEST(WaveMatrix, GrowingSpreadsThresholds) {
    WaveMatrix one;
    auto a = makeWave(u"a"), b = makeWave(u"b");
    one.cell(0, 0).setWave(*a);
    one.setColumnCount(3);
    // The thresholds fit i * 127 / n with the fraction dropped: for three columns 127 / 3 = 42.3
    // and 254 / 3 = 84.7 give 42 and 84.
    EXPECT_EQ(columnThresholds(one), (std::vector<int>{0, 42, 84}));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(&one.cell(c, 0).wave(), a.get());

    WaveMatrix two;
    two.insertColumn(1, 64);
    two.cell(0, 0).setWave(*a);
    two.cell(1, 0).setWave(*b);
    two.setColumnCount(4);
    EXPECT_EQ(columnThresholds(two), (std::vector<int>{0, 31, 63, 95}));
    // Each new column takes the cell that its threshold fell in before. With the old split at 64,
    // the thresholds 0, 31 and 63 belong to the first column and 95 to the second.
    const MvPlug::Wave* want[4] = {a.get(), a.get(), a.get(), b.get()};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(&two.cell(c, 0).wave(), want[c]) << c;
    EXPECT_EQ(two.rowThreshold(0), 0);

    WaveMatrix big;
    big.setColumnCount(200);
    // An axis holds at most 127 entries, and larger requests are cut to that.
    EXPECT_EQ(big.columns(), 127);
    big.setRowCount(2);
    EXPECT_EQ(big.rows(), 2);
    EXPECT_EQ(big.cells().size(), 254u);
}

TEST(WaveMatrix, ThresholdEditing) {
    WaveMatrix m;
    m.insertColumn(1, 40);
    m.insertColumn(2, 80);
    // A threshold may equal its right neighbour but must stay at least 1 above the left one, so
    // 100 becomes 80 and 0 becomes 1. The first threshold is fixed at 0.
    EXPECT_EQ(m.setColumnThreshold(1, 100), 80);
    EXPECT_EQ(m.setColumnThreshold(1, 0), 1);
    EXPECT_EQ(m.setColumnThreshold(0, 50), 0);
    m.setColumnThreshold(1, 40);
    m.removeColumn(0);
    // The column that becomes first has its threshold set from 40 to 0, so the lowest values still
    // find a column.
    EXPECT_EQ(columnThresholds(m), (std::vector<int>{0, 80}));
    // Rows are inserted by position in the shared list, hence the offset.
    m.insertRow(m.firstRowThreshold() + 1, 64);
    EXPECT_EQ(m.rows(), 2);
    EXPECT_EQ(m.cells().size(), 4u);
}

TEST(WaveMatrix, AxisChoice) {
    WaveMatrix m;
    m.insertColumn(1, 64);
    // A threshold is the first value of its own column: 63 still belongs to the column before it.
    EXPECT_EQ(m.axisIndexForValue(true, 63), 0);
    EXPECT_EQ(m.axisIndexForValue(true, 64), 1);
    EXPECT_EQ(m.cellIndexAt(100, 5).column, 1);
    // A counter c picks (c - 1) mod count; a reset counter wraps to the last.
    EXPECT_EQ(WaveMatrix::axisIndexForCounter(1, 3), 0);
    EXPECT_EQ(WaveMatrix::axisIndexForCounter(3, 3), 2);
    EXPECT_EQ(WaveMatrix::axisIndexForCounter(4, 3), 0);
}

TEST(WaveMatrix, CopiesAndAppend) {
    auto a = makeWave(u"a"), b = makeWave(u"b");
    WaveMatrix m(u"M");
    m.cell(0, 0).setWave(*a);
    WaveMatrix copy(m);
    // The round-robin counter is playing state and does not take part in equality, whereas the
    // name does.
    copy.roundRobin = 7;
    EXPECT_EQ(copy, m);
    WaveMatrix renamed(m, u"N");
    EXPECT_NE(renamed, m);
    EXPECT_EQ(renamed.name, u"N");

    WaveMatrix other;
    other.insertColumn(1, 64);
    other.cell(0, 0).setWave(*b);
    other.cell(1, 0).setWave(*a);
    m.appendColumns(other);
    ASSERT_EQ(m.columns(), 3);
    // The appended columns keep their order and follow the existing one.
    EXPECT_EQ(&m.cell(1, 0).wave(), b.get());
    EXPECT_EQ(&m.cell(2, 0).wave(), a.get());
}

namespace {
std::vector<int> rowThresholds(const WaveMatrix& m) {
    std::vector<int> t;
    for (int r = 0; r < m.rows(); ++r) t.push_back(m.rowThreshold(r));
    return t;
}

// Columns at 0, 40, 80 and rows at 0, 64.
WaveMatrix threeByTwo() {
    WaveMatrix m;
    m.insertXSplit(40);
    m.insertXSplit(80);
    m.insertYSplit(64);
    return m;
}
}  // namespace

TEST(WaveMatrix, SetAndMoveSplitsClamp) {
    struct Case {
        bool x;
        int index;  // column or row
        int value;
        int stored;
    } cases[] = {
        {true, 0, 50, 0},    {true, 1, 60, 60},    {true, 1, 80, 80},    {true, 1, 100, 80},
        {true, 1, 40, 40},   {true, 1, 0, 1},      {true, 1, -5, 1},     {true, 2, 200, 127},
        {true, 2, 127, 127}, {true, 2, 41, 41},    {true, 2, 40, 41},    {true, 3, 90, 0},
        {false, 0, 9, 0},    {false, 1, 127, 127}, {false, 1, 300, 127}, {false, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // The set calls take an index on the axis and the move calls a position in the shared
        // list. Both must clamp alike.
        for (bool move : {false, true}) {
            // A new matrix for each run, since the limits depend on the neighbours' current
            // values.
            WaveMatrix m = threeByTwo();
            int got;
            if (c.x)
                got = move ? m.moveXSplit(m.firstColumnThreshold() + c.index, c.value)
                           : m.setXSplit(c.index, c.value);
            else
                got = move ? m.moveYSplit(m.firstRowThreshold() + c.index, c.value)
                           : m.setYSplit(c.index, c.value);
            EXPECT_EQ(got, c.stored) << c.x << " " << c.index << " " << c.value << " move " << move;
            std::vector<int> want = c.x ? std::vector<int>{0, 40, 80} : std::vector<int>{0, 64};
            // The first threshold and indices past the end leave the axis as it was. Column index
            // 3 matters most: as a position it is the first row's place, which moveXSplit must not
            // touch.
            if (c.index > 0 && c.index < int(want.size())) want[std::size_t(c.index)] = c.stored;
            EXPECT_EQ(c.x ? columnThresholds(m) : rowThresholds(m), want) << c.index << " " << c.value;
            EXPECT_EQ(c.x ? rowThresholds(m) : columnThresholds(m),
                      (c.x ? std::vector<int>{0, 64} : std::vector<int>{0, 40, 80}));
        }
    }
}

TEST(WaveMatrix, LookupsByThresholdFindPositionsAndCells) {
    WaveMatrix m = threeByTwo();  // columns 0, 40, 80; rows 0, 64
    struct Case {
        bool column;
        int value, position;
    } cases[] = {
        {true, 39, 0},  {true, 40, 1},  {true, 127, 2},  {true, -1, 3},
        {false, 63, 3}, {false, 64, 4}, {false, 127, 4}, {false, -1, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.column ? m.findColumn(c.value) : m.findRow(c.value), c.position)
            << c.column << " " << c.value;
    // A column given its right neighbour's split is reached by no value.
    ASSERT_EQ(m.setXSplit(1, 100), 80);
    EXPECT_EQ(m.findColumn(90), 2);
    EXPECT_EQ(m.findColumn(79), 0);
    for (int v = 0; v < 128; ++v) EXPECT_NE(m.findColumn(v), 1) << v;

    // Row position minus the width, then row by row: (2, 4) is cell 5.
    EXPECT_EQ(&m.cellAtThresholds(2, 4), &m.cell(2, 1));
    EXPECT_EQ(&m.cellAtThresholds(m.findColumn(0), m.findRow(0)), &m.cell(0, 0));
    // These include the not-found results 3 and 5, so a failed lookup passed straight on throws
    // instead of reaching a wrong cell. Row position 2 is refused too, because it belongs to a
    // column.
    for (auto [c, r] : {std::pair<int, int>{3, 4}, {-1, 3}, {0, 2}, {0, 5}, {2, 6}})
        EXPECT_THROW(m.cellAtThresholds(c, r), std::out_of_range) << c << " " << r;
    // Indices outside the axis change nothing and give 0.
    EXPECT_EQ(m.setXSplit(3, 90), 0);
    EXPECT_EQ(m.setYSplit(2, 90), 0);
    EXPECT_EQ(columnThresholds(m), (std::vector<int>{0, 80, 80}));
    EXPECT_EQ(rowThresholds(m), (std::vector<int>{0, 64}));
}

TEST(WaveMatrix, InsertSplitCopiesTheSplitColumnOrRow) {
    auto a = makeWave(u"a"), b = makeWave(u"b"), c = makeWave(u"c");
    struct Case {
        bool x;
        int value;
        int position;  // -1: refused
        std::vector<int> splits;
    } cases[] = {
        {true, 20, 1, {0, 20, 40, 80}},   {true, 60, 2, {0, 40, 60, 80}}, {true, 100, 3, {0, 40, 80, 100}},
        {true, 127, 3, {0, 40, 80, 127}}, {true, 40, -1, {0, 40, 80}},    {true, 0, -1, {0, 40, 80}},
        {true, 128, -1, {0, 40, 80}},     {false, 10, 4, {0, 10, 64}},    {false, 64, -1, {0, 64}},
        {false, 100, 5, {0, 64, 100}},
    };
    for (const Case& k : cases) {
        WaveMatrix m = threeByTwo();
        for (int r = 0; r < 2; ++r) {
            m.cell(0, r).setWave(*a);
            m.cell(1, r).setWave(*b);
            m.cell(2, r).setWave(*c);
        }
        // Makes one cell differ in more than its wave, so that copying the wave alone would be
        // noticed.
        m.cell(1, 1).sustainLoop = 3;
        const WaveMatrix before = m;
        const int p = k.x ? m.insertXSplit(k.value) : m.insertYSplit(k.value);
        EXPECT_EQ(p, k.position) << k.value;
        EXPECT_EQ(k.x ? columnThresholds(m) : rowThresholds(m), k.splits) << k.value;
        if (p < 0) {
            EXPECT_EQ(m, before);
            continue;
        }
        ASSERT_EQ(m.cells().size(), std::size_t(m.columns()) * m.rows());
        if (k.x) {
            const int col = p;
            // The new column takes over the upper part of the range to its left and starts as a
            // copy of that column. Those further right move up by one.
            for (int r = 0; r < 2; ++r) EXPECT_EQ(m.cell(col, r), before.cell(col - 1, r)) << k.value;
            for (int r = 0; r < 2; ++r)
                for (int cc = col + 1; cc < m.columns(); ++cc)
                    EXPECT_EQ(m.cell(cc, r), before.cell(cc - 1, r));
        } else {
            const int row = p - m.firstRowThreshold();
            for (int cc = 0; cc < 3; ++cc) EXPECT_EQ(m.cell(cc, row), before.cell(cc, row - 1)) << k.value;
        }
    }
    WaveMatrix full;
    full.resize(127);
    // The 127 columns start at 0 to 126, so 127 is still a free value and only the limit on the
    // count refuses it.
    EXPECT_EQ(full.insertXSplit(127), -1);
    EXPECT_EQ(full.columns(), 127);
}

TEST(WaveMatrix, ResizeRespacesAndFillsFromTheLast) {
    auto a = makeWave(u"a"), b = makeWave(u"b");
    struct Case {
        int start;  // columns before (splits 0, 64 for two)
        int n;
        std::vector<int> splits;
    } cases[] = {
        {1, 3, {0, 42, 84}}, {2, 3, {0, 42, 84}}, {2, 4, {0, 31, 63, 95}},
        {2, 2, {0, 64}},     {3, 1, {0, 40, 80}},
    };
    for (const Case& k : cases) {
        for (bool rows : {false, true}) {
            WaveMatrix m;
            if (k.start == 2) rows ? m.insertYSplit(64) : m.insertXSplit(64);
            if (k.start == 3) {
                rows ? m.insertYSplit(40) : m.insertXSplit(40);
                rows ? m.insertYSplit(80) : m.insertXSplit(80);
            }
            const int count = k.start;
            for (int i = 0; i < count; ++i) (rows ? m.cell(0, i) : m.cell(i, 0)).setWave(i == 0 ? *a : *b);
            rows ? m.resizeRows(k.n) : m.resize(k.n);
            EXPECT_EQ(rows ? rowThresholds(m) : columnThresholds(m), k.splits) << k.start << " " << k.n;
            EXPECT_EQ(rows ? columnThresholds(m) : rowThresholds(m), std::vector<int>{0});
            const int now = rows ? m.rows() : m.columns();
            for (int i = 0; i < now; ++i) {
                // New entries copy the last one, so growing from a, b to four gives a, b, b, b.
                // setColumnCount gives a, a, a, b for the same start.
                const MvPlug::Wave* want = i == 0 ? a.get() : b.get();
                if (count == 1) want = a.get();
                EXPECT_EQ(&(rows ? m.cell(0, i) : m.cell(i, 0)).wave(), want)
                    << k.start << " " << k.n << " " << i;
            }
        }
    }
    WaveMatrix big;
    big.resize(200);
    big.resizeRows(2);
    EXPECT_EQ(big.columns(), 127);
    EXPECT_EQ(big.columnThreshold(126), 126);
    // 127 / 2 = 63.5 is cut to 63.
    EXPECT_EQ(rowThresholds(big), (std::vector<int>{0, 63}));
    EXPECT_EQ(big.cells().size(), 254u);
}
