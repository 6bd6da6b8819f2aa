// The editor's record of selections: validation after items went, and its
// assignment and comparison.
#include <gtest/gtest.h>

#include <vector>

#include "zelvic/model/tests/TestWaves.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

// Exercises a Selection, which keeps one selection set per kind of item, on top of a plugin
// fixture. The tests shrink the model's lists or matrix, or write a set's indices and current
// directly, and then call validate() or assign one Selection to another. They check the surviving
// indices, where current went and how often listeners ran. A Told counter subscribes when it is
// built, so the place where it is declared decides which notifications it counts.
template <typename S>
struct Told {
    int count = 0;
    typename S::Subscription sub;
    explicit Told(S& s) : sub(s.listen([this](S&) { ++count; })) {}
};

template <typename S>
std::vector<unsigned> members(const S& s) {
    return std::vector<unsigned>(s.indices.begin(), s.indices.end());
}

struct SelectionRecordTest : ::testing::Test {
    // The order of these members matters: z is bound to the fixture's plugin and sel is built from
    // z, so f has to come first and sel last.
    UiTest::Fixture f;
    Zelvic& z = *f.plugin;
    Selection sel{z};
    void addWaves(int n) {
        for (int i = 0; i < n; ++i) z.addWave(ZVTest::makeWave(u"w").get());
    }
};

TEST_F(SelectionRecordTest, StartsEmptyOverThePlaceholders) {
    EXPECT_TRUE(sel.waves.empty());
    EXPECT_EQ(sel.waves.current, -1);
    EXPECT_EQ(sel.cells.current, NoCell);
    EXPECT_EQ(sel.cells.container, &WaveMatrix::none());
    EXPECT_EQ(sel.splits.container, &emptySplitList());
}

TEST_F(SelectionRecordTest, DeletingTheLastTwoWavesTellsTheWaveListenersOnce) {
    addWaves(5);
    sel.waves.select(1, false);
    sel.waves.select(4, false);
    ASSERT_EQ(sel.waves.current, 4);
    Told<WaveSelection> waves(sel.waves);
    Told<PerformanceSelection> others(sel.performances);
    // Shrinking the list leaves indices 0 to 2, so the selected 4 is stale while 1 stays valid.
    // The selection learns of this when validate() runs.
    z.waves().resize(3);
    sel.validate();
    EXPECT_EQ(members(sel.waves), std::vector<unsigned>{1});
    EXPECT_EQ(sel.waves.current, 1);  // the largest one left
    EXPECT_EQ(waves.count, 1);
    EXPECT_EQ(others.count, 0);
    sel.validate();
    EXPECT_EQ(waves.count, 1);  // nothing more went

    sel.waves.select(2, true);
    z.waves().resize(1);
    sel.validate();
    EXPECT_TRUE(sel.waves.empty());
    EXPECT_EQ(sel.waves.current, -1);
}

TEST_F(SelectionRecordTest, SendEffectSixIsDroppedWhateverItsList) {
    for (unsigned index : {5u, 6u, 9u}) {
        // The index is written straight into the set, so the limit is tested whatever the list
        // holds: 5 is kept, 6 is the first index dropped.
        sel.sendEffects.indices.clear();
        sel.sendEffects.indices.insert(index);
        sel.sendEffects.current = int(index);
        Told<SendEffectSelection> told(sel.sendEffects);
        sel.validate();
        EXPECT_EQ(sel.sendEffects.empty(), index >= 6) << index;
        EXPECT_EQ(sel.sendEffects.current, index >= 6 ? -1 : 5) << index;
        EXPECT_EQ(told.count, index >= 6 ? 1 : 0) << index;
    }
}

TEST_F(SelectionRecordTest, CellsOutsideTheMatrixAreDroppedAndCurrentMovesOn) {
    auto m = MvLib::makeRef<WaveMatrix>(u"M");
    m->setColumnCount(4);
    m->setRowCount(2);
    sel.cells.setContainer(*m);
    using P = CellPoint;
    sel.cells.indices = {P{0, 0}, P{3, 0}, P{1, 1}, P{3, 1}};
    sel.cells.current = P{3, 1};
    // Columns 0 to 2 remain, so (3, 0) and (3, 1) fall outside. The counter is created after this
    // step and sees just the notification from validate().
    m->removeColumn(3);
    ASSERT_EQ(m->columns(), 3);
    Told<CellSelection> told(sel.cells);
    sel.validate();
    EXPECT_EQ(sel.cells.indices, (std::set<P>{P{0, 0}, P{1, 1}}));
    // (3, 1) was erased last, with nothing after it: the last remaining point.
    EXPECT_EQ(sel.cells.current, (P{1, 1}));
    EXPECT_EQ(told.count, 1);

    // In row order the points are (0, 0), (2, 0), (1, 1), so dropping (2, 0) hands current to (1,
    // 1).
    sel.cells.indices = {P{0, 0}, P{2, 0}, P{1, 1}};
    sel.cells.current = P{2, 0};
    m->removeColumn(2);
    ASSERT_EQ(m->columns(), 2);
    sel.validate();
    EXPECT_EQ(sel.cells.current, (P{1, 1}));  // the point that followed the erased one
    m->removeRow(m->firstRowThreshold() + 1);
    m->removeColumn(1);
    ASSERT_EQ(m->rows(), 1);
    sel.validate();
    EXPECT_EQ(sel.cells.indices, (std::set<P>{P{0, 0}}));
    // sel belongs to the fixture and outlives the local m, so the cell set is pointed back at the
    // placeholder before m's reference goes.
    sel.cells.setContainer(WaveMatrix::none());
}

TEST_F(SelectionRecordTest, AssignmentTakesWhatDiffersAndTellsOnlyThoseSets) {
    addWaves(4);
    Selection other(sel);
    EXPECT_TRUE(other == sel);
    // These listeners join after the copy was made, so they sit on sel alone and count what
    // assigning to sel tells.
    Told<WaveSelection> waves(sel.waves);
    Told<ProgramSelection> programs(sel.programs);
    sel = other;  // equal: nobody is told
    EXPECT_EQ(waves.count, 0);
    EXPECT_EQ(programs.count, 0);

    other.waves.indices = {0, 2};
    other.waves.current = 2;
    EXPECT_FALSE(other == sel);
    sel = other;
    EXPECT_TRUE(other == sel);
    EXPECT_EQ(members(sel.waves), (std::vector<unsigned>{0, 2}));
    EXPECT_EQ(waves.count, 1);
    EXPECT_EQ(programs.count, 0);

    other.waves.current = 0;  // the current index alone counts as a difference
    EXPECT_FALSE(other == sel);
}

TEST_F(SelectionRecordTest, ACopyCarriesTheListenersButNotTheSubscriptions) {
    int calls = 0;
    auto sub = sel.waves.listen([&](WaveSelection&) { ++calls; });
    Selection copy(sel);
    copy.waves.notify();
    EXPECT_EQ(calls, 1);
    sub.reset();  // unlinks the original's node only
    // The copy still calls the function and the original no longer does, so the total rises from 1
    // to 2, not to 3.
    copy.waves.notify();
    sel.waves.notify();
    EXPECT_EQ(calls, 2);
}

}  // namespace
