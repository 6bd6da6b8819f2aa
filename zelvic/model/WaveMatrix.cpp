#include "zelvic/model/WaveMatrix.h"

#include <algorithm>
#include <stdexcept>

#include "mvplug/wave/Wave.h"
#include "zelvic/model/Split.h"

namespace ZV {

// ---- Cell -------------------------------------------------------------------

Cell::Cell() : wave_(&MvPlug::Wave::none()) {}

Cell::Cell(std::int32_t sustain, std::int32_t release, MvPlug::Wave& w)
    : sustainLoop(sustain), releaseLoop(release), wave_(&w) {}

Cell& Cell::operator=(const Cell& o) {
    wave_ = o.wave_;
    sustainLoop = o.sustainLoop;
    releaseLoop = o.releaseLoop;
    return *this;
}

bool Cell::operator==(const Cell& o) const {
    return sustainLoop == o.sustainLoop && releaseLoop == o.releaseLoop && wave_ == o.wave_;
}

void Cell::setWave(MvPlug::Wave& w) {
    if (&w == wave_.get()) return;
    sustainLoop = releaseLoop = w.loops.empty() ? -1 : 0;
    wave_.reset(&w);
}

void Cell::assignFromSplit(const Split& s) {
    wave_.reset(&s.wave());
    sustainLoop = s.sustainLoop;
    releaseLoop = s.releaseLoop;
}

// ---- WaveMatrix -------------------------------------------------------------

WaveMatrix::WaveMatrix(const std::u16string& name) : MvPlug::SoundItem(name, 0, 0) {
    Grid::resize(1, 1);
    thresholds = {0, 0};
}

WaveMatrix::WaveMatrix(const WaveMatrix& o)
    : MvPlug::SoundItem(o), RoundRobin(), Grid(o), xAxis(o.xAxis), yAxis(o.yAxis), thresholds(o.thresholds) {}

WaveMatrix::WaveMatrix(const WaveMatrix& o, const std::u16string& newName) : WaveMatrix(o) {
    name = newName;
    syncPathToName();
}

WaveMatrix& WaveMatrix::operator=(const WaveMatrix& o) {
    MvPlug::SoundItem::operator=(o);
    Grid::operator=(o);
    xAxis = o.xAxis;
    yAxis = o.yAxis;
    thresholds = o.thresholds;
    return *this;
}

bool WaveMatrix::operator==(const WaveMatrix& o) const {
    return fileInfo.time == o.fileInfo.time && fileInfo.size == o.fileInfo.size && path() == o.path() &&
           name == o.name && Grid::operator==(o) && xAxis == o.xAxis && yAxis == o.yAxis &&
           thresholds == o.thresholds;
}

WaveMatrix& WaveMatrix::none() {
    static WaveMatrix* m = [] {
        auto* w = new WaveMatrix(u"<none>");
        w->syncPathToName();
        return w;
    }();
    return *m;
}

bool WaveMatrix::isModified() const {
    if (MvPlug::SoundItem::isModified()) return true;
    for (const Cell& c : cells_)
        if (c.wave().isModified()) return true;
    return false;
}

std::size_t WaveMatrix::memUsage() const {
    return 2 * (name.size() + path().size()) + 12 * (std::size_t(columns_) * rows_ + 4) + columns_ + rows_;
}

namespace {
// Last threshold of [first, first + count) not above v, compared as signed bytes; 0 when none.
int lastNotAbove(const std::vector<unsigned char>& t, int first, int count, int v) {
    int found = 0;
    for (int i = 0; i < count; ++i)
        if (std::int8_t(t[first + i]) <= std::int8_t(v)) found = i;
    return found;
}
}  // namespace

WaveMatrix::Index WaveMatrix::cellIndexAt(int x, int y) const {
    return Index{(unsigned char)lastNotAbove(thresholds, 0, columns_, x),
                 (unsigned char)lastNotAbove(thresholds, columns_, rows_, y)};
}

Cell& WaveMatrix::cellAt(int x, int y) {
    Index i = cellIndexAt(x, y);
    return at(i.column, i.row);
}

int WaveMatrix::axisIndexForValue(bool columnsAxis, int value127) const {
    return columnsAxis ? lastNotAbove(thresholds, 0, columns_, value127)
                       : lastNotAbove(thresholds, columns_, rows_, value127);
}

int WaveMatrix::axisIndexForCounter(std::uint8_t counter, int count) {
    return int((std::uint32_t(counter) - 1u) % std::uint32_t(count));
}

void WaveMatrix::clampLoopIndices() {
    for (Cell& c : cells_) {
        std::int32_t last = std::int32_t(c.wave().loops.size()) - 1;
        c.sustainLoop = std::min(c.sustainLoop, last);
        c.releaseLoop = std::min(c.releaseLoop, last);
    }
}

std::uint8_t WaveMatrix::root() const {
    Index i = cellIndexAt(0, 0);
    return at(i.column, i.row).wave().rootKey;
}

std::int8_t WaveMatrix::fine() const {
    Index i = cellIndexAt(0, 0);
    return at(i.column, i.row).wave().fineTune;
}

void WaveMatrix::setRoot(std::uint8_t key) {
    MvPlug::Wave& w = cellAt(0, 0).wave();
    if (&w != &MvPlug::Wave::none()) w.rootKey = key;
}

void WaveMatrix::setFine(std::int8_t cents) {
    MvPlug::Wave& w = cellAt(0, 0).wave();
    if (&w != &MvPlug::Wave::none()) w.fineTune = cents;
}

int WaveMatrix::insertColumn(int p, std::uint8_t value) {
    int i = p - firstColumnThreshold();
    std::vector<Cell> column(rows_);
    int from = i > 0 ? i - 1 : 0;
    for (int r = 0; r < rows_; ++r)
        if (columns_ > 0) column[r] = at(from, r);
    thresholds.insert(thresholds.begin() + p, value);
    Grid::insertColumn(i, column);
    return p;
}

int WaveMatrix::insertRow(int p, std::uint8_t value) {
    int i = p - firstRowThreshold();
    std::vector<Cell> row(columns_);
    int from = i > 0 ? i - 1 : 0;
    for (int c = 0; c < columns_; ++c)
        if (rows_ > 0) row[c] = at(c, from);
    thresholds.insert(thresholds.begin() + p, value);
    Grid::insertRow(i, row);
    return p;
}

void WaveMatrix::removeColumn(int p) {
    int i = p - firstColumnThreshold();
    thresholds.erase(thresholds.begin() + p);
    Grid::removeColumn(i);
    if (i == 0 && columns_ > 0) thresholds[0] = 0;
}

void WaveMatrix::removeRow(int p) {
    int i = p - firstRowThreshold();
    thresholds.erase(thresholds.begin() + p);
    Grid::removeRow(i);
    if (i == 0 && rows_ > 0) thresholds[columns_] = 0;
}

std::uint8_t WaveMatrix::setThreshold(int p, std::uint8_t value, int first, int count) {
    if (p == first) return 0;
    std::int8_t v = std::int8_t(value);
    std::int8_t next = p + 1 < first + count ? std::int8_t(thresholds[p + 1]) : std::int8_t(127);
    std::int8_t stored = v >= next ? next : std::max<std::int8_t>(std::int8_t(thresholds[p - 1] + 1), v);
    thresholds[p] = std::uint8_t(stored);
    return std::uint8_t(stored);
}

std::uint8_t WaveMatrix::setColumnThreshold(int p, std::uint8_t value) {
    return setThreshold(p, value, firstColumnThreshold(), columns_);
}

std::uint8_t WaveMatrix::setRowThreshold(int p, std::uint8_t value) {
    return setThreshold(p, value, firstRowThreshold(), rows_);
}

namespace {
std::uint8_t clamp127(int v) {
    return std::uint8_t(std::clamp(v, 0, 127));
}
}  // namespace

int WaveMatrix::findColumn(int value) const {
    for (int c = columns_ - 1; c >= 0; --c)
        if (std::int8_t(thresholds[std::size_t(c)]) <= value) return c;
    return firstRowThreshold();
}

int WaveMatrix::findRow(int value) const {
    for (int r = rows_ - 1; r >= 0; --r)
        if (std::int8_t(thresholds[std::size_t(columns_ + r)]) <= value) return columns_ + r;
    return columns_ + rows_;
}

Cell& WaveMatrix::cellAtThresholds(int columnPosition, int rowPosition) {
    const int row = rowPosition - firstRowThreshold();
    if (columnPosition < 0 || columnPosition >= columns_ || row < 0 || row >= rows_)
        throw std::out_of_range("No cell at these thresholds");
    return cell(columnPosition, row);
}

std::uint8_t WaveMatrix::setXSplit(int column, int value) {
    if (column < 0 || column >= columns_) return 0;
    return setColumnThreshold(column, clamp127(value));
}

std::uint8_t WaveMatrix::setYSplit(int row, int value) {
    if (row < 0 || row >= rows_) return 0;
    return setRowThreshold(firstRowThreshold() + row, clamp127(value));
}

std::uint8_t WaveMatrix::moveXSplit(int position, int value) {
    return setXSplit(position - firstColumnThreshold(), value);
}

std::uint8_t WaveMatrix::moveYSplit(int position, int value) {
    return setYSplit(position - firstRowThreshold(), value);
}

int WaveMatrix::insertSplit(bool columns, int value) {
    const int count = columns ? columns_ : rows_;
    const int first = columns ? firstColumnThreshold() : firstRowThreshold();
    if (count >= MaxCount || value < 0 || value > 127) return -1;
    // The splits of an axis rise: the first one above value is the place.
    auto begin = thresholds.begin() + first;
    auto end = begin + count;
    auto at = std::upper_bound(begin, end, std::uint8_t(value));
    if (at != begin && *(at - 1) == value) return -1;
    const int p = int(at - thresholds.begin());
    return columns ? insertColumn(p, std::uint8_t(value)) : insertRow(p, std::uint8_t(value));
}

int WaveMatrix::insertXSplit(int value) {
    return insertSplit(true, value);
}

int WaveMatrix::insertYSplit(int value) {
    return insertSplit(false, value);
}

void WaveMatrix::resize(int n) {
    n = std::min(n, MaxCount);
    if (n <= columns_) return;
    WaveMatrix copy(*this);
    for (int k = 0; k < copy.columns_; ++k) copy.thresholds[k] = std::uint8_t(k * 127 / n);
    while (copy.columns_ < n) copy.insertColumn(copy.columns_, std::uint8_t(copy.columns_ * 127 / n));
    *this = copy;
}

void WaveMatrix::resizeRows(int n) {
    n = std::min(n, MaxCount);
    if (n <= rows_) return;
    WaveMatrix copy(*this);
    const int first = copy.firstRowThreshold();
    for (int k = 0; k < copy.rows_; ++k) copy.thresholds[first + k] = std::uint8_t(k * 127 / n);
    while (copy.rows_ < n) copy.insertRow(first + copy.rows_, std::uint8_t(copy.rows_ * 127 / n));
    *this = copy;
}

void WaveMatrix::setColumnCount(int n) {
    if (n > MaxCount) n = MaxCount;
    if (n <= columns_) return;
    WaveMatrix copy(*this);
    double step = 127.0 / n, acc = 0;
    for (int c = 0; c < copy.columns_; ++c, acc += step) copy.thresholds[c] = (unsigned char)int(acc);
    while (copy.columns_ < n) {
        unsigned char t = (unsigned char)int(acc);
        int p = 0;
        while (p < copy.columns_ && copy.thresholds[p] <= t) ++p;
        copy.insertColumn(p, t);
        acc += step;
    }
    for (int j = 0; j < copy.columns_; ++j) {
        int t = copy.thresholds[j];
        int c = 0;
        while (c < columns_ - 1 && thresholds[c + 1] < t) ++c;
        for (int r = 0; r < rows_; ++r) copy.at(j, r) = at(c, r);
    }
    *this = copy;
}

void WaveMatrix::setRowCount(int n) {
    if (n > MaxCount) n = MaxCount;
    if (n <= rows_) return;
    WaveMatrix copy(*this);
    double step = 127.0 / n, acc = 0;
    for (int r = 0; r < copy.rows_; ++r, acc += step)
        copy.thresholds[copy.columns_ + r] = (unsigned char)int(acc);
    while (copy.rows_ < n) {
        unsigned char t = (unsigned char)int(acc);
        int p = 0;
        while (p < copy.rows_ && copy.thresholds[copy.columns_ + p] <= t) ++p;
        copy.insertRow(copy.columns_ + p, t);
        acc += step;
    }
    for (int j = 0; j < copy.rows_; ++j) {
        int t = copy.rowThreshold(j);
        int r = 0;
        while (r < rows_ - 1 && rowThreshold(r + 1) < t) ++r;
        for (int c = 0; c < columns_; ++c) copy.at(c, j) = at(c, r);
    }
    *this = copy;
}

void WaveMatrix::appendColumns(const WaveMatrix& other) {
    int old = columns_;
    int m = std::min<int>(other.columns_, MaxCount - old);
    if (m <= 0) return;
    setColumnCount(old + m);
    for (int k = 0; k < m; ++k) {
        int oc = k;
        for (int c = 0; c < other.columns_; ++c)
            if (other.thresholds[c] == other.thresholds[k]) oc = c;
        for (int r = 0; r < rows_; ++r) {
            int orow = lastNotAbove(other.thresholds, other.columns_, other.rows_, rowThreshold(r));
            at(old + k, r) = other.at(oc, orow);
        }
    }
}

}  // namespace ZV
