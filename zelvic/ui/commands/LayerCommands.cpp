// Folding stacked groups into wave matrices: each key zone keeps its first
// group, whose splits then play matrices built from the other groups' sounds.
// One undo step restores the group list, the first groups and the matrices.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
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
// program and the first groups become the selection. Then each zone gets
// the command's own steps, which build everything aside and hand back what
// the engine mutex must cover: the audio thread plays the first groups
// and the matrices they hold all the while, and waits for nothing long.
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
    const std::function<void()> swapIn = perZone(sorted, zones);
    Lock lock(*e.sampler);
    swapIn();
}

// Names for new matrices: unique in the bank and among those made before
// them in the same command.
struct MatrixNames {
    explicit MatrixNames(const std::vector<MvLib::SharedRef<WaveMatrix>>& b) : bank(b) {}
    std::u16string operator()(const std::u16string& base) {
        std::u16string n = makeUniqueNameWith(base, [&](const std::u16string& candidate) {
            for (const auto& m : bank)
                if (sameNameIgnoringCase(m->name, candidate)) return true;
            for (const auto& m : made)
                if (sameNameIgnoringCase(m, candidate)) return true;
            return false;
        });
        made.push_back(n);
        return n;
    }
    const std::vector<MvLib::SharedRef<WaveMatrix>>& bank;
    std::vector<std::u16string> made;
};

// A matrix's cells, bounds and axes moved from built into live, built
// getting the old ones (released later, with the mutex free).
void swapContents(WaveMatrix& live, WaveMatrix& built) {
    std::swap(static_cast<WaveMatrix::Grid&>(live), static_cast<WaveMatrix::Grid&>(built));
    std::swap(live.thresholds, built.thresholds);
    std::swap(live.xAxis, built.xAxis);
    std::swap(live.yAxis, built.yAxis);
}

}  // namespace

void Editor::layersToMatrix() {
    foldZones(*this, &sortForLayers, [this](const GroupRefs& sorted, const std::vector<Zone>& zones) {
        struct Made {
            Split* split;
            MvLib::SharedRef<WaveMatrix> matrix;
        };
        auto made = std::make_shared<std::vector<Made>>();
        auto tops = std::make_shared<std::vector<std::pair<Group*, std::int8_t>>>();
        MatrixNames names(sampler->waveMatrices());
        for (const Zone& zone : zones) {
            Group& g0 = *sorted[zone.first];
            for (Split& s : g0.splits()) {
                if (s.kind() != Split::KindWave) continue;
                auto m = MvLib::makeRef<WaveMatrix>(names(s.wave().name));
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
                made->push_back({&s, m});
            }
            // Each zone reaches up to its own top layer.
            const std::int8_t top = sorted[zone.second - 1]->range.highVelocity;
            tops->emplace_back(&g0, top >= 127 ? std::int8_t(127) : std::max(g0.range.lowVelocity, top));
        }
        return std::function<void()>([this, made, tops] {
            for (Made& m : *made) {
                sampler->addWaveMatrix(m.matrix.get());
                m.split->setWaveMatrix(*m.matrix);
            }
            for (auto& [g, top] : *tops) g->setHighVelocity(top);
        });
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

        // The merged contents of each live matrix, built on a copy; a later
        // zone that reads such a matrix reads what is merged so far.
        auto built = std::make_shared<std::map<const WaveMatrix*, WaveMatrix>>();
        auto contentsOf = [&](const WaveMatrix& m) -> WaveMatrix& {
            auto it = built->find(&m);
            if (it == built->end()) it = built->emplace(&m, m).first;
            return it->second;
        };
        struct Made {
            Split* split;
            MvLib::SharedRef<WaveMatrix> matrix;
        };
        auto made = std::make_shared<std::vector<Made>>();
        MatrixNames names(bank);
        for (const Zone& zone : zones) {
            Group& g0 = *sorted[zone.first];
            for (Split& s : g0.splits()) {
                WaveMatrix* m0;
                if (playsMatrix(s)) {
                    m0 = &contentsOf(s.waveMatrix());
                } else {
                    auto m = MvLib::makeRef<WaveMatrix>(names(s.wave().name));
                    m->cell(0, 0).assignFromSplit(s);
                    made->push_back({&s, m});
                    m0 = m.get();
                }
                for (std::size_t i = zone.first + 1; i < zone.second; ++i) {
                    const Split& other = sorted[i]->splitAt(s.key);
                    WaveMatrix m2 = playsMatrix(other) ? WaveMatrix(contentsOf(other.waveMatrix()))
                                                       : WaveMatrix(other.wave().name);
                    if (!playsMatrix(other)) m2.cell(0, 0).assignFromSplit(other);
                    appendColumns(*m0, m2);
                }
            }
        }
        return std::function<void()>([this, made, built] {
            // The live matrices are the bank's own; only this thread writes them.
            for (auto& [live, contents] : *built) swapContents(const_cast<WaveMatrix&>(*live), contents);
            for (Made& m : *made) {
                sampler->addWaveMatrix(m.matrix.get());
                m.split->setWaveMatrix(*m.matrix);
            }
        });
    });
}

}  // namespace ZV::Ui
