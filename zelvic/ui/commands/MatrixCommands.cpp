// Commands on whole wave matrices and on the rows and columns of the current
// one. A voice reads a matrix's cells and bounds when it starts, so the
// changes hold the engine mutex; exchanges move wave references, removals
// release them.
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/core/ValueEdits.h"

namespace ZV::Ui {

namespace {

using Lock = MvPlug::AudioPlugin::Lock;

// The distinct rows (or columns) of the selected cells, ascending.
std::vector<int> selectedLines(const CellSelection& cells, bool rows) {
    std::set<int> lines;
    for (const CellPoint& p : cells.indices) lines.insert(rows ? p.row : p.column);
    return {lines.begin(), lines.end()};
}

// A cell along a row (rows = true) or along a column.
Cell& cellOf(WaveMatrix& m, bool rows, int line, int i) {
    return rows ? m.cell(i, line) : m.cell(line, i);
}
int lineLength(const WaveMatrix& m, bool rows) {
    return rows ? m.columns() : m.rows();
}

// Row bound r (or column bound) from a running sum of 127 / n, rounded half away from zero.
void distribute(WaveMatrix& m, bool rows) {
    const int n = rows ? m.rows() : m.columns();
    const int first = rows ? m.firstRowThreshold() : m.firstColumnThreshold();
    double v = 0.0;
    for (int i = 0; i < n; ++i) {
        m.thresholds[std::size_t(first + i)] = std::uint8_t(v > 0 ? int(v + 0.5) : int(v - 0.5));
        v += 127.0 / n;
    }
}

}  // namespace

void Editor::newMatrix() {
    if (!onlySetChangesPending()) return;
    ChangeScope scope(*this, Edit::MatrixList);
    auto& list = sampler->waveMatrices();
    auto m = MvLib::makeRef<WaveMatrix>(makeUniqueName(u"New Matrix", list.begin(), list.end()));
    sampler->addWaveMatrix(m.get());
    matrices.selectItem(m.get(), true);
}

void Editor::duplicateMatrices() {
    if (!onlySetChangesPending()) return;
    ChangeScope scope(*this, Edit::MatrixList);
    auto& list = sampler->waveMatrices();
    for (const auto& source : matrices.selected()) {
        auto copy =
            MvLib::makeRef<WaveMatrix>(*source, makeUniqueName(source->name, list.begin(), list.end()));
        sampler->addWaveMatrix(copy.get());
        matrices.selectItem(copy.get(), true);
    }
}

void Editor::deleteMatrices() {
    if (!onlySetChangesPending()) return;
    UiActionRef action = UiActionRef::adopt(new DeleteMatrixes(*this));
    perform(action.get());
}

namespace {

// The frame of the row and column commands: the lines are gathered first,
// the change holds the engine mutex inside the step. The "<none>" matrix is
// shared by every empty split and never changes.
template <typename Change>
void changeLines(Editor& e, bool rows, Change change) {
    WaveMatrix& m = *e.currentMatrix;
    if (e.cells.empty() || !m.isNotNone()) return;
    const std::vector<int> lines = selectedLines(e.cells, rows);
    Editor::ChangeScope scope(e, Edit::MatrixContents);
    Lock lock(*e.sampler);
    change(m, lines);
}

void deleteLines(Editor& e, bool rows) {
    if (!e.onlySetChangesPending()) return;
    changeLines(e, rows, [rows](WaveMatrix& m, const std::vector<int>& lines) {
        // Downward, so the numbers still to go stay valid; the last line stays.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (rows && m.rows() > 1) m.removeRow(m.firstRowThreshold() + *it);
            if (!rows && m.columns() > 1) m.removeColumn(m.firstColumnThreshold() + *it);
        }
    });
}

void reverseLines(Editor& e, bool rows) {
    changeLines(e, rows, [rows](WaveMatrix& m, const std::vector<int>& lines) {
        const int n = lineLength(m, rows);
        for (int line : lines)
            for (int i = 0, j = n - 1; i < j; ++i, --j)
                std::swap(cellOf(m, rows, line, i), cellOf(m, rows, line, j));
    });
}

void swapLines(Editor& e, bool rows) {
    changeLines(e, rows, [rows](WaveMatrix& m, const std::vector<int>& lines) {
        const int n = lineLength(m, rows);
        for (std::size_t k = 0; k + 1 < lines.size(); ++k)
            for (int i = 0; i < n; ++i)
                std::swap(cellOf(m, rows, lines[k], i), cellOf(m, rows, lines[k + 1], i));
    });
}

void rotateLines(Editor& e, bool rows) {
    changeLines(e, rows, [rows](WaveMatrix& m, const std::vector<int>& lines) {
        const int n = lineLength(m, rows);
        for (int line : lines)
            for (int i = 0; i + 1 < n; ++i) std::swap(cellOf(m, rows, line, i), cellOf(m, rows, line, i + 1));
    });
}

void distributeLines(Editor& e, bool rows) {
    WaveMatrix& m = *e.currentMatrix;
    if (e.matrices.empty() || !m.isNotNone() || (rows ? m.rows() : m.columns()) < 2) return;
    Editor::ChangeScope scope(e, Edit::MatrixContents);
    Lock lock(*e.sampler);
    distribute(m, rows);
}

}  // namespace

void Editor::deleteRows() {
    deleteLines(*this, true);
}
void Editor::deleteColumns() {
    deleteLines(*this, false);
}
void Editor::reverseRows() {
    reverseLines(*this, true);
}
void Editor::reverseColumns() {
    reverseLines(*this, false);
}
void Editor::swapRows() {
    swapLines(*this, true);
}
void Editor::swapColumns() {
    swapLines(*this, false);
}
void Editor::rotateRows() {
    rotateLines(*this, true);
}
void Editor::rotateColumns() {
    rotateLines(*this, false);
}
void Editor::distributeRows() {
    distributeLines(*this, true);
}
void Editor::distributeColumns() {
    distributeLines(*this, false);
}

}  // namespace ZV::Ui
