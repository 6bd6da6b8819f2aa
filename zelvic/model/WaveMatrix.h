#pragma once
// A grid of cells that a split plays in place of one wave: two axes choose a
// column and a row per note, by a modulation source over thresholds or by a
// round-robin counter.
#include <cstdint>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvplug/wave/SoundItem.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/model/Matrix.h"
#include "zelvic/model/RoundRobin.h"

namespace ZV {

class Split;

class Cell {
  public:
    Cell();
    Cell(std::int32_t sustainLoop, std::int32_t releaseLoop, MvPlug::Wave& wave);
    Cell(const Cell&) = default;
    Cell& operator=(const Cell& o);
    bool operator==(const Cell& o) const;
    bool operator!=(const Cell& o) const { return !(*this == o); }

    MvPlug::Wave& wave() const { return *wave_; }
    // A different wave resets both loops to 0 (or -1 for a wave without loops).
    void setWave(MvPlug::Wave& w);
    void assignFromSplit(const Split& s);

    std::int32_t sustainLoop = -1;
    std::int32_t releaseLoop = -1;

  private:
    MvLib::SharedRef<MvPlug::Wave> wave_;
};

struct MatrixAxis {
    bool invert = false;
    std::uint16_t source = 0;  // 0 and 20 (BPM/R) count with the round robin
    std::uint32_t roundRobinSource = 0;
    bool operator==(const MatrixAxis&) const = default;
    bool isRoundRobin() const { return source == 0 || source == 20; }
};

class WaveMatrix : public MvPlug::SoundItem, public RoundRobin, public MvLib::matrix<unsigned char, Cell> {
  public:
    using Grid = MvLib::matrix<unsigned char, Cell>;
    using Index = MvLib::point<unsigned char, Cell>;
    static constexpr int MaxCount = 127;

    explicit WaveMatrix(const std::u16string& name = std::u16string());
    WaveMatrix(const WaveMatrix& o);
    WaveMatrix(const WaveMatrix& o, const std::u16string& name);
    WaveMatrix& operator=(const WaveMatrix& o);
    bool operator==(const WaveMatrix& o) const;
    bool operator!=(const WaveMatrix& o) const { return !(*this == o); }

    static WaveMatrix& none();
    bool isNotNone() const { return this != &none(); }

    bool isModified() const override;
    std::size_t memUsage() const override;

    // Last column threshold not above x, last row threshold not above y.
    Index cellIndexAt(int x, int y) const;
    Cell& cellAt(int x, int y);
    Cell& cell(int column, int row) { return at(column, row); }
    const Cell& cell(int column, int row) const { return at(column, row); }
    // Column or row an axis picks for a source value 0..127, or for a counter.
    int axisIndexForValue(bool columnsAxis, int value127) const;
    static int axisIndexForCounter(std::uint8_t counter, int count);

    void clampLoopIndices();

    std::uint8_t root() const;
    std::int8_t fine() const;
    bool hasRoot() const { return root() < 255; }
    // As the wave's order: the root of cell (0, 0) as a signed value.
    static bool lessByRoot(const WaveMatrix& a, const WaveMatrix& b) {
        return std::int8_t(a.root()) < std::int8_t(b.root());
    }
    void setRoot(std::uint8_t key);
    void setFine(std::int8_t cents);

    // Positions p index the threshold vector (columns first, then rows).
    int insertColumn(int p, std::uint8_t value);
    int insertRow(int p, std::uint8_t value);
    void removeColumn(int p);
    void removeRow(int p);
    std::uint8_t setColumnThreshold(int p, std::uint8_t value);
    std::uint8_t setRowThreshold(int p, std::uint8_t value);
    void setColumnCount(int n);
    void setRowCount(int n);
    void appendColumns(const WaveMatrix& other);

    // The split edits of the matrix editor. Column and row 0 keep 0; another
    // split stays above the one before it and at most at the next (127 for
    // the last); the stored value is returned. Values are clamped to 0..127
    // first, so a large number never wraps round to a negative byte.
    std::uint8_t setXSplit(int column, int value);
    std::uint8_t setYSplit(int row, int value);
    // position: of the split in the threshold vector, as the view grabs it.
    std::uint8_t moveXSplit(int position, int value);
    std::uint8_t moveYSplit(int position, int value);
    // A new column (row) starting at value, copying the one it splits; -1
    // and nothing changed when a split already starts there or the axis is full.
    int insertXSplit(int value);
    int insertYSplit(int value);
    // Grows to at least n columns (rows), at most 127: every split of the
    // axis re-spaced to k * 127 / n, the new ones copying the last.
    using Grid::resize;
    void resize(int n);
    void resizeRows(int n);

    // Positions of the last column (row) split at or below the value, searched
    // from the top; none found gives the position after the axis.
    int findColumn(int value) const;
    int findRow(int value) const;
    // The cell at a column position and a row position; std::out_of_range
    // when either names no column or row of this matrix.
    Cell& cellAtThresholds(int columnPosition, int rowPosition);

    int firstColumnThreshold() const { return 0; }
    int firstRowThreshold() const { return columns_; }
    std::uint8_t columnThreshold(int c) const { return thresholds[c]; }
    std::uint8_t rowThreshold(int r) const { return thresholds[columns_ + r]; }

    MatrixAxis xAxis;
    MatrixAxis yAxis;
    std::vector<unsigned char> thresholds;

  private:
    std::uint8_t setThreshold(int p, std::uint8_t value, int first, int count);
    int insertSplit(bool columns, int value);
};

}  // namespace ZV
