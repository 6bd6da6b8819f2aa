// The wave matrix commands: whole matrices made, copied and deleted, and the
// rows and columns of the current matrix rearranged, one undo step each.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "zelvic/ui/tests/CommandSteps.h"

using namespace ZV;
using namespace ZV::Ui;
using UiTest::oneStep;
using UiTest::refused;
using UiTest::UndoFrame;

namespace {

// A matrix of the given size in the bank, made current; cell (c, r) plays
// wave (c + r) % 4 with the sustain loop index c * 10 + r, so every cell
// differs from the others.
WaveMatrix& addGrid(UndoFrame& f, int columns, int rows) {
    auto m = MvLib::makeRef<WaveMatrix>(u"Grid");
    m->setColumnCount(columns);
    m->setRowCount(rows);
    // The index alone tells cells apart for up to 10 rows: with 11, cells (0, 10) and (1, 0) would
    // both get 10. The long grids of the distribute test have a single column, so theirs stay
    // unique.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            m->cell(c, r) = Cell(c * 10 + r, -1, *f.waves[std::size_t(c + r) % 4]);
    {
        Zelvic::Lock lock(f.z);
        f.z.addWaveMatrix(m.get());
    }
    // The row and column commands work on the current matrix, so each new grid takes over from the
    // one before, which stays in the bank.
    f.e.matrices.selectItem(m.get(), true);
    return *m;
}

void selectCells(UndoFrame& f, std::initializer_list<std::pair<int, int>> cells) {
    f.e.cells.clear();
    for (auto [c, r] : cells) f.e.cells.select(CellPoint{std::uint8_t(c), std::uint8_t(r)}, false);
}

// The sustain loop indices, row after row: they name the cells' first places.
std::vector<int> layout(const WaveMatrix& m) {
    // A fresh grid of 2 columns and 3 rows reads 0, 10, 1, 11, 2, 12.
    std::vector<int> out;
    for (const Cell& c : m.cells()) out.push_back(c.sustainLoop);
    return out;
}

std::vector<int> bounds(const WaveMatrix& m, bool rows) {
    std::vector<int> out;
    for (int i = 0; i < (rows ? m.rows() : m.columns()); ++i)
        out.push_back(rows ? m.rowThreshold(i) : m.columnThreshold(i));
    return out;
}

std::vector<std::u16string> matrixNames(Zelvic& z) {
    std::vector<std::u16string> out;
    for (const auto& m : z.waveMatrices()) out.push_back(m->name);
    return out;
}

}  // namespace

TEST(MatrixCommands, NewDuplicateAndDelete) {
    UndoFrame f;
    oneStep(f, [&] { f.e.newMatrix(); });
    oneStep(f, [&] { f.e.newMatrix(); });
    EXPECT_EQ(matrixNames(f.z), (std::vector<std::u16string>{u"Matrix", u"New Matrix", u"New Matrix (1)"}));
    EXPECT_EQ(f.e.matrices.indices, (std::set<unsigned>{2}));
    EXPECT_EQ(f.e.currentMatrix->columns(), 1);

    // true starts a new selection and false adds to it, so both matrices are duplicated. The copy
    // of the second one becomes (2) because (1) is taken.
    f.e.matrices.select(0, true);
    f.e.matrices.select(1, false);
    oneStep(
        f, [&] { f.e.duplicateMatrices(); },
        [&] { EXPECT_EQ(f.e.matrices.indices, (std::set<unsigned>{4})) << "only the second copy"; });
    EXPECT_EQ(matrixNames(f.z), (std::vector<std::u16string>{u"Matrix", u"New Matrix", u"New Matrix (1)",
                                                             u"Matrix (1)", u"New Matrix (2)"}));
    EXPECT_EQ(*f.z.waveMatrices()[3], WaveMatrix(*f.matrix, u"Matrix (1)"));

    // The splits that played a deleted matrix fall silent.
    f.e.matrices.selectItem(f.matrix.get(), true);
    oneStep(f, [&] { f.e.deleteMatrices(); });
    EXPECT_EQ(f.z.waveMatrices().size(), 4u);
    EXPECT_EQ(f.groups[2]->splits()[0].kind(), Split::KindWave);
    EXPECT_FALSE(f.groups[2]->splits()[0].hasSound());
}

TEST(MatrixCommands, DeleteRowsAndColumnsKeepsTheLastOne) {
    UndoFrame f;
    WaveMatrix& m = addGrid(f, 2, 3);
    // The cells touch all three rows, but one row has to be left, so rows 1 and 2 go and row 0
    // stays.
    selectCells(f, {{0, 0}, {1, 1}, {0, 2}});
    oneStep(
        f, [&] { f.e.deleteRows(); },
        [&] {
            EXPECT_EQ(f.e.cells.indices, (std::set<CellPoint>{CellPoint{0, 0}})) << "only row 0's cells stay";
        });
    EXPECT_EQ(m.rows(), 1);
    EXPECT_EQ(layout(m), (std::vector<int>{0, 10}));

    WaveMatrix& g = addGrid(f, 2, 3);
    // The column bounds come first: 0, 64 for the columns, then 0, 40, 90 for the rows. Deleting
    // row 0 leaves the rows of 40 and 90, and the new first one starts at 0, which gives 0, 90.
    g.thresholds = {0, 64, 0, 40, 90};
    selectCells(f, {{1, 0}});
    oneStep(f, [&] { f.e.deleteRows(); });
    EXPECT_EQ(bounds(g, true), (std::vector<int>{0, 90}));
    EXPECT_EQ(layout(g), (std::vector<int>{1, 11, 2, 12}));
    selectCells(f, {{0, 0}});
    oneStep(f, [&] { f.e.deleteColumns(); });
    EXPECT_EQ(bounds(g, false), (std::vector<int>{0}));
    EXPECT_EQ(layout(g), (std::vector<int>{11, 12}));
    selectCells(f, {{0, 0}});
    // Only one column is left here, and below no cell is selected: both are refused.
    refused(f, [&] { f.e.deleteColumns(); });
    f.e.cells.clear();
    refused(f, [&] { f.e.deleteRows(); });
}

TEST(MatrixCommands, ReverseSwapAndRotate) {
    UndoFrame f;
    WaveMatrix& m = addGrid(f, 3, 3);
    // Cells 0 10 20 / 1 11 21 / 2 12 22.
    selectCells(f, {{0, 0}});
    // The cells turn round within the selected row while the rows keep their places: 0 10 20
    // becomes 20 10 0.
    oneStep(f, [&] { f.e.reverseRows(); });
    EXPECT_EQ(layout(m), (std::vector<int>{20, 10, 0, 1, 11, 21, 2, 12, 22}));
    f.e.undo();
    selectCells(f, {{1, 0}});
    oneStep(f, [&] { f.e.reverseColumns(); });
    EXPECT_EQ(layout(m), (std::vector<int>{0, 12, 20, 1, 11, 21, 2, 10, 22}));
    f.e.reverseColumns();
    EXPECT_EQ(layout(m), (std::vector<int>{0, 10, 20, 1, 11, 21, 2, 12, 22})) << "twice gives back the order";
    f.e.undo();
    f.e.undo();

    selectCells(f, {{0, 0}, {2, 1}, {1, 2}});
    // With three rows the swap goes round: each takes the cells of the next selected one, and the
    // last gets those of the first.
    oneStep(f, [&] { f.e.swapRows(); });
    EXPECT_EQ(layout(m), (std::vector<int>{1, 11, 21, 2, 12, 22, 0, 10, 20}));
    f.e.undo();
    selectCells(f, {{0, 1}, {2, 1}});
    oneStep(f, [&] { f.e.swapColumns(); });
    EXPECT_EQ(layout(m), (std::vector<int>{20, 10, 0, 21, 11, 1, 22, 12, 2}));
    f.e.undo();
    // Both cells lie in row 1, so there is no second row to swap with.
    selectCells(f, {{0, 1}, {1, 1}});
    refused(f, [&] { f.e.swapRows(); });

    selectCells(f, {{0, 1}});
    // Rotating moves each cell one place towards the start and the first to the end: row 1 goes
    // from 1 11 21 to 11 21 1, and below column 2 from 20 21 22 to 21 22 20.
    oneStep(f, [&] { f.e.rotateRows(); });
    EXPECT_EQ(layout(m), (std::vector<int>{0, 10, 20, 11, 21, 1, 2, 12, 22}));
    f.e.undo();
    selectCells(f, {{2, 2}});
    oneStep(f, [&] { f.e.rotateColumns(); });
    EXPECT_EQ(layout(m), (std::vector<int>{0, 10, 21, 1, 11, 22, 2, 12, 20}));

    addGrid(f, 1, 2);
    selectCells(f, {{0, 0}});
    refused(f, [&] { f.e.rotateRows(); });
    f.e.cells.clear();
    refused(f, [&] { f.e.reverseRows(); });
}

TEST(MatrixCommands, DistributeFollowsTheRunningSum) {
    UndoFrame f;
    WaveMatrix& three = addGrid(f, 2, 3);
    // 127 / 3 is 42.33, so the sums 0, 42.33 and 84.67 round to 0, 42 and 85.
    oneStep(f, [&] { f.e.distributeRows(); });
    EXPECT_EQ(bounds(three, true), (std::vector<int>{0, 42, 85}));
    // Entry 1 is column 1's bound, moved off its even place so that the 64, from 127 / 2 = 63.5
    // rounded up, has to come from the command.
    three.thresholds[1] = 90;
    oneStep(f, [&] { f.e.distributeColumns(); });
    EXPECT_EQ(bounds(three, false), (std::vector<int>{0, 64}));
    addGrid(f, 1, 2);
    refused(f, [&] { f.e.distributeColumns(); });
    f.e.matrices.clear();
    refused(f, [&] { f.e.distributeRows(); });

    // Every count against the same loop in Python's doubles.
    FILE* pipe = ::popen(
        "/usr/bin/python3 -c \"\n"
        "for n in range(2, 128):\n"
        "    v, out = 0.0, []\n"
        "    for i in range(n):\n"
        "        out.append(int(v + 0.5) if v > 0 else int(v - 0.5))\n"
        "        v += 127.0 / n\n"
        "    print(' '.join(map(str, out)))\n"
        "\"",
        "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    // popen succeeds once the shell starts, so a missing or failing python3 shows up only in this
    // status.
    ASSERT_EQ(::pclose(pipe), 0);
    std::istringstream lines(text);
    std::string line;
    // Same range and order as the script's loop, which prints one line for each count.
    for (int n = 2; n < 128; ++n) {
        ASSERT_TRUE(std::getline(lines, line)) << n;
        std::istringstream values(line);
        std::vector<int> expected;
        for (int v; values >> v;) expected.push_back(v);
        WaveMatrix& m = addGrid(f, 1, n);
        f.e.distributeRows();
        EXPECT_EQ(bounds(m, true), expected) << n << " rows";
        // 7 * 127 / 14 is exactly 63.5 and would round to 64, but adding 127 / 14 seven times in
        // doubles ends just below it, which gives 63. Computing i * 127 / n instead of the running
        // sum would break this.
        if (n == 14) {
            EXPECT_EQ(m.rowThreshold(7), 63);
        }
    }
}
