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
    EXPECT_EQ(m.thresholds, (std::vector<unsigned char>{0, 0}));
    EXPECT_EQ(&m.cell(0, 0).wave(), &MvPlug::Wave::none());
    auto looped = makeWave(u"l", {Loop::Forward});
    auto plain = makeWave(u"p");
    Cell& c = m.cell(0, 0);
    c.setWave(*looped);
    EXPECT_EQ(c.sustainLoop, 0);
    c.sustainLoop = c.releaseLoop = 5;
    c.setWave(*looped);
    EXPECT_EQ(c.sustainLoop, 5);
    m.clampLoopIndices();
    EXPECT_EQ(c.sustainLoop, 0);
    c.setWave(*plain);
    EXPECT_EQ(c.releaseLoop, -1);
    EXPECT_EQ(WaveMatrix::none().name, u"<none>");
}

TEST(WaveMatrix, GrowingSpreadsThresholds) {
    WaveMatrix one;
    auto a = makeWave(u"a"), b = makeWave(u"b");
    one.cell(0, 0).setWave(*a);
    one.setColumnCount(3);
    EXPECT_EQ(columnThresholds(one), (std::vector<int>{0, 42, 84}));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(&one.cell(c, 0).wave(), a.get());

    WaveMatrix two;
    two.insertColumn(1, 64);
    two.cell(0, 0).setWave(*a);
    two.cell(1, 0).setWave(*b);
    two.setColumnCount(4);
    EXPECT_EQ(columnThresholds(two), (std::vector<int>{0, 31, 63, 95}));
    const MvPlug::Wave* want[4] = {a.get(), a.get(), a.get(), b.get()};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(&two.cell(c, 0).wave(), want[c]) << c;
    EXPECT_EQ(two.rowThreshold(0), 0);

    WaveMatrix big;
    big.setColumnCount(200);
    EXPECT_EQ(big.columns(), 127);
    big.setRowCount(2);
    EXPECT_EQ(big.rows(), 2);
    EXPECT_EQ(big.cells().size(), 254u);
}

TEST(WaveMatrix, ThresholdEditing) {
    WaveMatrix m;
    m.insertColumn(1, 40);
    m.insertColumn(2, 80);
    EXPECT_EQ(m.setColumnThreshold(1, 100), 80);
    EXPECT_EQ(m.setColumnThreshold(1, 0), 1);
    EXPECT_EQ(m.setColumnThreshold(0, 50), 0);
    m.setColumnThreshold(1, 40);
    m.removeColumn(0);
    EXPECT_EQ(columnThresholds(m), (std::vector<int>{0, 80}));
    m.insertRow(m.firstRowThreshold() + 1, 64);
    EXPECT_EQ(m.rows(), 2);
    EXPECT_EQ(m.cells().size(), 4u);
}

TEST(WaveMatrix, AxisChoice) {
    WaveMatrix m;
    m.insertColumn(1, 64);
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
    EXPECT_EQ(&m.cell(1, 0).wave(), b.get());
    EXPECT_EQ(&m.cell(2, 0).wave(), a.get());
}
