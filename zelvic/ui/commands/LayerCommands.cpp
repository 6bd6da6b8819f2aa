// Folding stacked groups into wave matrices: each key zone keeps its first
// group, whose splits then play matrices built from the other groups' sounds.
// One undo step restores the group list, the first groups and the matrices.
#include <algorithm>
#include <utility>
#include <vector>

#include "zelvic/ui/core/Mappings.h"
#include "zelvic/ui/core/Snapshots.h"
#include "zelvic/ui/core/ValueEdits.h"

namespace ZV::Ui {

namespace {

using Lock = MvPlug::AudioPlugin::Lock;
using Zone = std::pair<std::size_t, std::size_t>;  // [first, last) of the sorted groups

// The modulation source "Vel/R".
constexpr std::uint16_t VelocitySource = 13;

std::vector<Zone> keyZones(const GroupRefs& sorted) {
    std::vector<Zone> zones;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i + 1;
        while (j < sorted.size() && sorted[j]->range.lowKey <= sorted[i]->range.lowKey) ++j;
        zones.emplace_back(i, j);
        i = j;
    }
    return zones;
}

bool playsMatrix(const Split& s) {
    return s.kind() == Split::KindMatrix && s.waveMatrix().isNotNone();
}

// What a split plays at axis values 0 and 0, as a cell.
Cell soundOf(const Split& s) {
    Cell c;
    if (playsMatrix(s)) {
        const WaveMatrix& m = s.waveMatrix();
        const auto at = m.cellIndexAt(0, 0);
        c = m.cell(at.column, at.row);
    } else {
        c.assignFromSplit(s);
    }
    return c;
}

// Widens to n columns with evenly spread bounds; the existing cells keep
// their columns and every new column starts as a copy of the last one. The
// model's growth re-maps the cells by their bounds, which drops a column
// when a matrix grows one column at a time and the new column is then
// overwritten.
void widen(WaveMatrix& m, int n) {
    n = std::min(n, WaveMatrix::MaxCount);
    const int old = m.columns();
    if (n <= old) return;
    const WaveMatrix before = m;
    m.setColumnCount(n);
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < n; ++c) m.cell(c, r) = before.cell(std::min(c, old - 1), r);
}

// Appends other's columns; the cells of a receiving row come from other's
// row that covers the row's bound.
void appendColumns(WaveMatrix& m, const WaveMatrix& other) {
    const int old = m.columns();
    const int n = std::min(int(other.columns()), WaveMatrix::MaxCount - old);
    if (n <= 0) return;
    widen(m, old + n);
    for (int k = 0; k < n; ++k)
        for (int r = 0; r < m.rows(); ++r) {
            const auto from = other.cellIndexAt(other.columnThreshold(k), m.rowThreshold(r));
            m.cell(old + k, r) = other.cell(k, from.row);
        }
}

// The opening both commands share: the later groups of every zone leave the
// program and the first groups become the selection; then each zone gets
// the command's own steps, holding the engine mutex.
template <typename PerZone>
void foldZones(Editor& e, void (*sort)(GroupRefs&), PerZone perZone) {
    if (!e.onlySetChangesPending() || e.groups.empty()) return;
    GroupRefs sorted = e.groups.selected();
    sort(sorted);
    const std::vector<Zone> zones = keyZones(sorted);
    Editor::ChangeScope outer(e, Edit::GroupList);
    std::vector<Group*> firsts;
    for (const Zone& z : zones) firsts.push_back(sorted[z.first].get());
    // The selection tells its views with the mutex free.
    e.groups.deselectItems(firsts.begin(), firsts.end());
    {
        Lock lock(*e.sampler);
        e.groups.removeSelected();
    }
    e.groups.assign(firsts.begin(), firsts.end());
    Editor::ChangeScope inner(e, Edit::GroupContents, Edit::MatrixList);
    Lock lock(*e.sampler);
    perZone(sorted, zones);
}

}  // namespace

void Editor::layersToMatrix() {
    foldZones(*this, &sortForLayers, [this](const GroupRefs& sorted, const std::vector<Zone>& zones) {
        auto& bank = sampler->waveMatrices();
        for (const Zone& zone : zones) {
            Group& g0 = *sorted[zone.first];
            for (Split& s : g0.splits()) {
                if (s.kind() != Split::KindWave) continue;
                auto m = MvLib::makeRef<WaveMatrix>(makeUniqueName(s.wave().name, bank.begin(), bank.end()));
                m->yAxis.source = VelocitySource;
                m->cell(0, 0).assignFromSplit(s);
                int column = 0;
                const Group* prev = &g0;
                for (std::size_t i = zone.first + 1; i < zone.second; ++i) {
                    const Group& g = *sorted[i];
                    const std::int8_t v = std::min(g.range.lowVelocity, prev->range.highVelocity);
                    Cell* target = nullptr;
                    if (v == prev->range.lowVelocity) {
                        // Another sound of the same layer.
                        ++column;
                        if (column == m->columns()) widen(*m, column + 1);
                        if (column < m->columns()) target = &m->cell(column, m->rows() - 1);
                    } else {
                        column = 0;
                        // A matrix never grows past its byte-sized counts.
                        if (m->rows() < WaveMatrix::MaxCount) {
                            int row = 0;
                            while (row < m->rows() && m->rowThreshold(row) <= std::uint8_t(v)) ++row;
                            m->insertRow(m->firstRowThreshold() + row, std::uint8_t(v));
                            target = &m->cell(0, row);
                        }
                    }
                    if (target) *target = soundOf(g.splitAt(s.key));
                    prev = &g;
                }
                sampler->addWaveMatrix(m.get());
                s.setWaveMatrix(*m);
            }
            // Each zone reaches up to its own top layer.
            const std::int8_t top = sorted[zone.second - 1]->range.highVelocity;
            g0.setHighVelocity(top >= 127 ? std::int8_t(127) : std::max(g0.range.lowVelocity, top));
        }
    });
}

void Editor::mergeMatrices() {
    foldZones(*this, &sortForMerge, [this](const GroupRefs& sorted, const std::vector<Zone>& zones) {
        // Matrices already in the bank change in place: their contents are part of the step.
        auto& bank = sampler->waveMatrices();
        MatrixSelection existing(bank);
        for (const Zone& zone : zones)
            for (const Split& s : sorted[zone.first]->splits()) {
                if (!playsMatrix(s)) continue;
                const auto it = std::find_if(bank.begin(), bank.end(),
                                             [&](const auto& m) { return m.get() == &s.waveMatrix(); });
                if (it != bank.end()) existing.setIndex(int(it - bank.begin()), false);
            }
        snapshotItems(Edit::MatrixContents, existing);

        for (const Zone& zone : zones) {
            Group& g0 = *sorted[zone.first];
            for (Split& s : g0.splits()) {
                WaveMatrix* m0 = &s.waveMatrix();
                if (!playsMatrix(s)) {
                    auto m =
                        MvLib::makeRef<WaveMatrix>(makeUniqueName(s.wave().name, bank.begin(), bank.end()));
                    m->cell(0, 0).assignFromSplit(s);
                    sampler->addWaveMatrix(m.get());
                    s.setWaveMatrix(*m);
                    m0 = m.get();
                }
                for (std::size_t i = zone.first + 1; i < zone.second; ++i) {
                    const Split& other = sorted[i]->splitAt(s.key);
                    // A copy also when it is a real matrix: it may be m0 itself.
                    WaveMatrix m2 = playsMatrix(other) ? other.waveMatrix() : WaveMatrix(other.wave().name);
                    if (!playsMatrix(other)) m2.cell(0, 0).assignFromSplit(other);
                    appendColumns(*m0, m2);
                }
            }
        }
    });
}

}  // namespace ZV::Ui
