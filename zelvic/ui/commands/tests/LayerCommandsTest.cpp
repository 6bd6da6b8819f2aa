// Folding stacked groups into wave matrices: velocity layers become rows,
// sounds of one layer columns, and merging appends matrices' columns. One
// undo step gives back the groups, the splits and the bank's matrices.
#include <gtest/gtest.h>

#include "mvplug/AudioPlugin.h"
#include "tests/support/AllocGuard.h"
#include "zelvic/ui/tests/CommandSteps.h"

using namespace ZV;
using namespace ZV::Ui;
using UiTest::oneStep;
using UiTest::UndoFrame;

namespace {

// A group over all keys in P0 with the velocity range, playing the waves
// from 0 and 60.
Group& addLayer(UndoFrame& f, int lowVelocity, int highVelocity, MvPlug::Wave& low,
                MvPlug::Wave* high = nullptr, int lowKey = 0) {
    // The group is built before the lock is taken, which covers only the adding. The program's
    // reference keeps it alive after g ends, so the returned one holds as long as the group stays
    // in P0.
    auto g = MvLib::makeRef<Group>(u"Layer");
    g->setWave(low);
    if (high) g->addWaveSplit(*high, 60);
    g->setLowKey(std::int8_t(lowKey));
    g->setHighVelocity(std::int8_t(highVelocity));
    g->setLowVelocity(std::int8_t(lowVelocity));
    Zelvic::Lock lock(f.z);
    f.programs[0]->addGroup(g.get());
    return *g;
}

// The positions of P0's groups from first on.
void selectFrom(UndoFrame& f, unsigned first) {
    // The frame brings three groups in P0, so first = 3 picks just the layers a test has added.
    f.e.groups.clear();
    for (unsigned i = first; i < f.programs[0]->groups().size(); ++i) f.e.groups.select(int(i), false);
}

std::vector<int> rowBounds(const WaveMatrix& m) {
    std::vector<int> out;
    for (int r = 0; r < m.rows(); ++r) out.push_back(m.rowThreshold(r));
    return out;
}

// The address is returned so that the tests compare which wave is played, not what it holds.
const MvPlug::Wave* waveAt(const WaveMatrix& m, int column, int row) {
    return &m.cell(column, row).wave();
}

}  // namespace

// Both layers have splits from 0 and 60, so the fold makes one matrix for each of the two splits,
// with a row for each layer. The second group goes away and the kept one takes over its velocities
// up to 127.
TEST(LayersToMatrix, VelocityLayersBecomeRows) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Program& p = *f.programs[0];
    auto& w = f.waves;  // looped, sliced, plain, cell
    Group& kept = addLayer(f, 0, 63, *w[0], w[2].get());
    addLayer(f, 64, 127, *w[3], w[1].get());
    selectFrom(f, 3);
    const std::size_t matrices = f.z.waveMatrices().size();
    // The checks after oneStep look at the folded state, so the step is in force when it returns.
    oneStep(
        f, [&] { f.e.layersToMatrix(); },
        [&] { EXPECT_EQ(f.e.groups.indices, (std::set<unsigned>{3})) << "the kept group alone"; });
    ASSERT_EQ(p.groups().size(), 4u);
    EXPECT_EQ(p.groups()[3].get(), &kept);
    EXPECT_EQ(kept.range.highVelocity, 127);
    EXPECT_EQ(f.z.waveMatrices().size(), matrices + 2);
    ASSERT_EQ(kept.splits().size(), 2u);
    const std::vector<std::pair<const MvPlug::Wave*, const MvPlug::Wave*>> rows{{w[0].get(), w[3].get()},
                                                                                {w[2].get(), w[1].get()}};
    for (std::size_t i = 0; i < 2; ++i) {
        const Split& s = kept.splits()[i];
        ASSERT_EQ(s.kind(), Split::KindMatrix) << i;
        const WaveMatrix& m = s.waveMatrix();
        EXPECT_EQ(m.name, rows[i].first->name);
        EXPECT_EQ(m.columns(), 1);
        EXPECT_EQ(rowBounds(m), (std::vector<int>{0, 63}));
        EXPECT_EQ(m.yAxis.source, 13) << "rows follow the velocity";
        EXPECT_EQ(waveAt(m, 0, 0), rows[i].first);
        EXPECT_EQ(waveAt(m, 0, 1), rows[i].second);
        // The loop index moves from the split to the cell: the split ends at -1 and cell (0, 0)
        // carries the looped wave's 0.
        EXPECT_EQ(s.sustainLoop, -1);
    }
    EXPECT_EQ(kept.splits()[0].waveMatrix().cell(0, 0).sustainLoop, 0) << "the loops come along";
}

TEST(LayersToMatrix, EqualRangesBecomeColumnsAndZonesStayApart) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Program& p = *f.programs[0];
    auto& w = f.waves;
    // Three layers with the same keys and velocities share one row, so they line up as columns in
    // group order. The fourth group starts at key 64 and forms its own zone: the frame's 3 groups,
    // a and other make the 5 expected.
    Group& a = addLayer(f, 0, 127, *w[0]);
    addLayer(f, 0, 127, *w[2]);
    addLayer(f, 0, 127, *w[3]);
    Group& other = addLayer(f, 10, 50, *w[2], nullptr, 64);
    selectFrom(f, 3);
    oneStep(f, [&] { f.e.layersToMatrix(); });
    ASSERT_EQ(p.groups().size(), 5u) << "a zone of its own is kept";
    const WaveMatrix& m = a.splits()[0].waveMatrix();
    ASSERT_EQ(m.columns(), 3);
    EXPECT_EQ(m.rows(), 1);
    EXPECT_EQ(waveAt(m, 0, 0), w[0].get());
    EXPECT_EQ(waveAt(m, 1, 0), w[2].get()) << "a growing matrix keeps its columns";
    EXPECT_EQ(waveAt(m, 2, 0), w[3].get());
    ASSERT_EQ(other.splits()[0].kind(), Split::KindMatrix);
    EXPECT_EQ(a.range.highVelocity, 127) << "each zone reaches its own top layer";
    EXPECT_EQ(other.range.highVelocity, 50);
}

TEST(LayersToMatrix, AGroupAloneGetsOneCellMatricesAndMatrixSplitsStay) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Group& g = *f.groups[2];  // the frame's matrix from 0, looped from 72
    f.selectGroups({2}, 2);
    oneStep(f, [&] { f.e.layersToMatrix(); });
    EXPECT_EQ(f.programs[0]->groups().size(), 3u);
    // Comparing addresses shows that the matrix split keeps the very same matrix; only the wave
    // split from 72 gets a new one, named after its wave.
    EXPECT_EQ(&g.splits()[0].waveMatrix(), f.matrix.get());
    const WaveMatrix& m = g.splits()[1].waveMatrix();
    EXPECT_EQ(m.name, u"looped");
    EXPECT_EQ(m.columns(), 1);
    EXPECT_EQ(m.rows(), 1);
    EXPECT_EQ(waveAt(m, 0, 0), f.waves[0].get());
}

TEST(LayersToMatrix, NeverGrowsPastTheByteCounts) {
    UndoFrame f;
    f.selectSlot(0, 0);
    // 130 equal layers ask for 130 columns, 3 more than the limit of 127. The layers left without
    // a cell are still taken out: 3 + 130 + 128 = 261 groups shrink to 5.
    for (int i = 0; i < 130; ++i) addLayer(f, 0, 127, *f.waves[std::size_t(i % 4)]);
    // Low velocities 1 to 127 and the last layer's 0 ask for 128 rows, one too many. The lowest
    // layer is added last, so the layers come in unsorted.
    for (int v = 1; v < 128; ++v) addLayer(f, v, 127, *f.waves[std::size_t(v % 4)], nullptr, 5);
    addLayer(f, 0, 127, *f.waves[0], nullptr, 5);
    selectFrom(f, 3);
    f.e.layersToMatrix();
    ASSERT_EQ(f.programs[0]->groups().size(), 5u);
    const WaveMatrix& wide = f.programs[0]->groups()[3]->splits()[0].waveMatrix();
    EXPECT_EQ(wide.columns(), WaveMatrix::MaxCount);
    EXPECT_EQ(wide.rows(), 1);
    EXPECT_EQ(wide.cells().size(), std::size_t(WaveMatrix::MaxCount));
    const WaveMatrix& tall = f.programs[0]->groups()[4]->splits()[0].waveMatrix();
    EXPECT_EQ(tall.rows(), WaveMatrix::MaxCount);
    EXPECT_EQ(tall.cells().size(), std::size_t(tall.columns()) * tall.rows());
    // One vector holds the bounds of both axes, so its size is the sum of the counts while that of
    // the cells is the product.
    EXPECT_EQ(tall.thresholds.size(), std::size_t(tall.columns()) + tall.rows());
    f.e.undo();
    EXPECT_EQ(f.programs[0]->groups().size(), 261u);
}

TEST(MergeMatrices, TwoColumnMatricesBecomeFourColumns) {
    UndoFrame f;
    f.selectSlot(0, 0);
    Program& p = *f.programs[0];
    auto& w = f.waves;
    auto twoColumns = [&](const char16_t* name, MvPlug::Wave& x, MvPlug::Wave& y) {
        auto m = MvLib::makeRef<WaveMatrix>(name);
        // The count has to be set before the cells, since cell(1, 0) exists only with two columns.
        m->setColumnCount(2);
        m->cell(0, 0).setWave(x);
        m->cell(1, 0).setWave(y);
        Zelvic::Lock lock(f.z);
        f.z.addWaveMatrix(m.get());
        return m;
    };
    auto a = twoColumns(u"A", *w[0], *w[1]);
    auto b = twoColumns(u"B", *w[2], *w[3]);
    Group& first = addLayer(f, 0, 127, *w[0]);
    // The wave given to addLayer only gets the split made; the matrix takes its place.
    first.splits()[0].setWaveMatrix(*a);
    Group& second = addLayer(f, 0, 127, *w[0]);
    second.splits()[0].setWaveMatrix(*b);
    selectFrom(f, 3);
    oneStep(f, [&] { f.e.mergeMatrices(); });
    ASSERT_EQ(p.groups().size(), 4u);
    EXPECT_EQ(p.groups()[3].get(), &first);
    EXPECT_EQ(&first.splits()[0].waveMatrix(), a.get());
    ASSERT_EQ(a->columns(), 4);
    // A's columns 0 and 1 stay and B's follow as 2 and 3, so column c plays wave c.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(waveAt(*a, c, 0), w[std::size_t(c)].get()) << c;
    EXPECT_EQ(b->columns(), 2) << "the other matrix is read only";
    f.e.undo();
    // The merge grows A in place, so the undo has to bring the same object back to two columns.
    EXPECT_EQ(a->columns(), 2);
}

TEST(MergeMatrices, WaveSplitsGetAMatrixAndTheCountStopsAt127) {
    UndoFrame f;
    f.selectSlot(0, 0);
    auto& w = f.waves;
    Group& first = addLayer(f, 0, 127, *w[0]);
    auto wide = MvLib::makeRef<WaveMatrix>(u"Wide");
    wide->setColumnCount(100);
    for (int c = 0; c < 100; ++c) wide->cell(c, 0).setWave(*w[3]);
    // Both groups play the same matrix and it counts twice: 1 + 100 + 100 + 1 = 202 columns, cut
    // to 127. Counted once it would give 102 and never reach the limit.
    for (int i = 0; i < 2; ++i) addLayer(f, 0, 127, *w[0]).splits()[0].setWaveMatrix(*wide);
    addLayer(f, 0, 127, *w[2]);
    {
        Zelvic::Lock lock(f.z);
        f.z.addWaveMatrix(wide.get());
    }
    selectFrom(f, 3);
    oneStep(f, [&] { f.e.mergeMatrices(); });
    const WaveMatrix& m = first.splits()[0].waveMatrix();
    EXPECT_EQ(m.name, u"looped");
    EXPECT_EQ(m.columns(), WaveMatrix::MaxCount);
    EXPECT_EQ(m.cells().size(), std::size_t(WaveMatrix::MaxCount));
    EXPECT_EQ(waveAt(m, 0, 0), w[0].get());
    EXPECT_EQ(waveAt(m, 1, 0), w[3].get());
}

// Both folds of a large stack build their matrices with the engine mutex
// free and take it only to put them in: next to nothing is allocated while
// the audio thread would wait.
TEST(Folds, BuildTheirMatricesAsideAndHoldTheMutexOnlyToSwapThemIn) {
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merge matrices" : "layers to matrix");
        UndoFrame f;
        f.selectSlot(0, 0);
        for (int i = 0; i < 130; ++i) addLayer(f, 0, 127, *f.waves[std::size_t(i % 4)]);
        for (int v = 1; v < 128; ++v) addLayer(f, v, 127, *f.waves[std::size_t(v % 4)], nullptr, 5);
        selectFrom(f, 3);
        std::size_t locked = 0;
        {
            // Counts the allocations made while this thread holds the engine lock. It starts after
            // the layers are in, so addLayer's own work under the lock stays out of the count.
            MvTest::AllocationsWhile whileLocked(&MvPlug::AudioPlugin::Lock::heldByThisThread);
            if (merge)
                f.e.mergeMatrices();
            else
                f.e.layersToMatrix();
            locked = whileLocked.count();
        }
        ASSERT_EQ(f.programs[0]->groups().size(), 5u);
        // Shows that a big matrix was really built, without which a low count under the lock would
        // mean little.
        EXPECT_GE(f.programs[0]->groups()[3]->splits()[0].waveMatrix().columns(), 100);
        // A handful for the groups taken out and each of the two matrices
        // the bank takes in; nothing is built there (building one of these
        // takes hundreds).
        EXPECT_LE(locked, 16u);
    }
}
