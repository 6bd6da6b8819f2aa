#pragma once
// A grid of cells in one vector, row after row: the cell of column c and row
// r is element r * columns + c.
#include <vector>

namespace MvLib {

template <typename Index, typename T>
struct point {
    Index column = 0;
    Index row = 0;
    bool operator==(const point&) const = default;
    // Row first, so a set of cells walks the grid as its storage does.
    bool operator<(const point& o) const { return row != o.row ? row < o.row : column < o.column; }
};

template <typename Index, typename T>
class matrix {
  public:
    matrix() = default;
    matrix(Index columns, Index rows) : cells_(std::size_t(columns) * rows), columns_(columns), rows_(rows) {}

    bool operator==(const matrix& o) const {
        return columns_ == o.columns_ && rows_ == o.rows_ && cells_ == o.cells_;
    }

    Index columns() const { return columns_; }
    Index rows() const { return rows_; }
    std::vector<T>& cells() { return cells_; }
    const std::vector<T>& cells() const { return cells_; }
    T& at(std::size_t column, std::size_t row) { return cells_[row * columns_ + column]; }
    const T& at(std::size_t column, std::size_t row) const { return cells_[row * columns_ + column]; }

    // Keeps the cells inside both sizes at their place; the rest are default cells.
    void resize(Index columns, Index rows) {
        std::vector<T> next(std::size_t(columns) * rows);
        for (std::size_t r = 0; r < rows && r < rows_; ++r)
            for (std::size_t c = 0; c < columns && c < columns_; ++c)
                next[r * columns + c] = cells_[r * columns_ + c];
        cells_.swap(next);
        columns_ = columns;
        rows_ = rows;
    }
    // Inserts a column of the given cells (one per row) at index.
    void insertColumn(std::size_t index, const std::vector<T>& column) {
        std::vector<T> next;
        next.reserve(std::size_t(columns_ + 1) * rows_);
        for (std::size_t r = 0; r < rows_; ++r)
            for (std::size_t c = 0; c <= columns_; ++c) {
                if (c == index) next.push_back(column[r]);
                if (c < columns_) next.push_back(cells_[r * columns_ + c]);
            }
        cells_.swap(next);
        ++columns_;
    }
    void insertRow(std::size_t index, const std::vector<T>& row) {
        cells_.insert(cells_.begin() + std::ptrdiff_t(index * columns_), row.begin(), row.begin() + columns_);
        ++rows_;
    }
    void removeColumn(std::size_t index) {
        std::vector<T> next;
        next.reserve(std::size_t(columns_ - 1) * rows_);
        for (std::size_t r = 0; r < rows_; ++r)
            for (std::size_t c = 0; c < columns_; ++c)
                if (c != index) next.push_back(cells_[r * columns_ + c]);
        cells_.swap(next);
        --columns_;
    }
    void removeRow(std::size_t index) {
        auto first = cells_.begin() + std::ptrdiff_t(index * columns_);
        cells_.erase(first, first + columns_);
        --rows_;
    }

  protected:
    std::vector<T> cells_;
    Index columns_ = 0;
    Index rows_ = 0;
};

}  // namespace MvLib
