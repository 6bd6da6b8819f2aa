// The wave matrix pane on a headless frame: its controls and what they store
// in the selected matrices and cells, the list's re-ordering and renames,
// each edit one undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/DragData.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/matrix/MatrixEditor.h"
#include "zelvic/ui/panes/matrix/MatrixView.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using Pane = MatrixEditor;

namespace {

// Plays one user edit on a control. The value is set first because the listener is handed only the
// control and has to read it from there; the begin and end calls bracket the change, and the tests
// expect one undo step for each such bracket.
void gesture(MvUi::ControlListener& listener, MvUi::Control& control, double v) {
    control.setValue(v);
    listener.beginEdit(&control);
    listener.valueChanged(&control);
    listener.endEdit(&control);
}

// A pane over three matrices of 3 columns by 2 rows, whose splits start at 0, 42, 84 and 0, 63,
// plus one wave with two loops. Matrix 0 is selected before the pane is built, so the axis
// controls start enabled, while no cell is selected yet.
struct PaneFixture {
    PaneFixture() : z(*plugin) {
        for (const char16_t* n : {u"A", u"B", u"C"}) {
            auto m = MvLib::makeRef<WaveMatrix>(n);
            m->resize(3);
            m->resizeRows(2);
            // The engine's lists are changed only under its lock; the scope lets go of it before
            // the next round.
            Zelvic::Lock lock(z);
            z.addWaveMatrix(m.get());
            matrices.push_back(m);
        }
        wave = EngineTest::sineWave(440, 64);
        wave->name = u"looped";
        wave->loops.emplace_back("first", 0u, 20u, MvPlug::Loop::Forward);
        wave->loops.emplace_back("second", 20u, 40u, MvPlug::Loop::Forward);
        {
            Zelvic::Lock lock(z);
            z.addWave(wave.get());
        }
        ui.matrices.select(0, true);
        ui.setFrameProperty(&*hf);
        pane = MvLib::makeRef<Pane>(ui);
        hf->addView(pane.get());
    }
    // Runs while all members are still alive. The frame is declared before the ui and so outlives
    // it; taking the views out here keeps it from holding a pane whose ui is already gone.
    ~PaneFixture() {
        ui.dragTimer().stop();
        hf->removeAll();
    }
    MvUi::Control& c(int tag) {
        MvUi::Control* control = pane->control(tag);
        EXPECT_NE(control, nullptr) << tag;
        return *control;
    }
    void move(int tag, double v) { gesture(*pane, c(tag), v); }
    // Replaces the selection; tests that want several cells add the others with a false second
    // argument.
    void selectCell(int col, int row) {
        ui.cells.select(CellPoint{std::uint8_t(col), std::uint8_t(row)}, true);
    }
    // An id without a name gives an empty string, since a std::string must not be built from null.
    static std::string id(const MvUi::View& v) {
        const char* n = MvUi::StyleNames::name(MvUi::StyleNames::kIds, v.id);
        return n ? n : "";
    }
    std::vector<std::u16string> names() const {
        std::vector<std::u16string> out;
        for (auto& m : z.waveMatrices()) out.push_back(m->name);
        return out;
    }
    // The undo position. Building the fixture adds no step, so tests may compare it with absolute
    // counts as well as with an earlier reading.
    std::size_t steps() const { return ui.cursor(); }

    // The order of these members matters: z binds to the plugin and ui is built on z, so each must
    // follow what it uses, and destruction runs the other way round.
    MvUiTest::ScopedTestSupport support;
    EngineTest::Plugin plugin;
    MvUiTest::HeadlessFrame hf{900, 600};
    Zelvic& z;
    PluginUi ui{z};
    std::vector<MvLib::SharedRef<WaveMatrix>> matrices;
    MvLib::SharedRef<MvPlug::Wave> wave;
    MvLib::SharedRef<Pane> pane;
};

}  // namespace

TEST(MatrixEditor, ControlsCarryTheirIdsAndFollowTheSelections) {
    PaneFixture f;
    const char* ids[] = {"matrix-x-src",    "matrix-x-invert",     "matrix-x-rr-src",    "matrix-y-src",
                         "matrix-y-invert", "matrix-y-rr-src",     "matrix-x-threshold", "matrix-y-threshold",
                         "matrix-wave",     "matrix-sustain-loop", "matrix-release-loop"};
    ASSERT_EQ(f.pane->controlCount(), 11u);
    for (int t = 0; t < 11; ++t) EXPECT_EQ(f.id(f.c(t)), ids[t]) << t;
    EXPECT_EQ(f.id(*f.pane), "matrix-editor");
    EXPECT_EQ(f.pane->scrollPane()->tag, 0x4D585343);
    EXPECT_EQ(f.pane->view()->tag, 0x4D585056);
    for (int t = 0; t < 6; ++t) EXPECT_TRUE(f.c(t).isEnabled()) << t;
    // Tags 0 to 5 edit the axes and need a selected matrix; 6 to 10 edit cells and need a selected
    // cell too.
    for (int t = 6; t < 11; ++t) EXPECT_FALSE(f.c(t).isEnabled()) << "no cell selected: " << t;
    f.selectCell(1, 0);
    for (int t = 0; t < 11; ++t) EXPECT_TRUE(f.c(t).isEnabled()) << t;
    EXPECT_EQ(f.c(Pane::kXThreshold).getValue(), 42);
    f.ui.matrices.clear();
    for (int t = 0; t < 6; ++t) EXPECT_FALSE(f.c(t).isEnabled()) << t;
    // The list shows the engine's matrices, not the selection, so clearing the selection leaves
    // its three rows.
    EXPECT_EQ(f.pane->numItems(*f.pane->list()), 3);
    EXPECT_EQ(f.pane->getItemText(1, *f.pane->list()), u"B");
}

TEST(MatrixEditor, AxisControlsStoreIntoEverySelectedMatrix) {
    PaneFixture f;
    // Menu entries and stored sources are not the same numbers: 3 and 20 are stored as they are,
    // but 25 becomes 22 and 40 becomes 37, three less.
    struct Case {
        int menu, source;
    } cases[] = {{25, 22}, {20, 20}, {40, 37}, {3, 3}};
    for (const Case& k : cases) {
        f.move(Pane::kXSource, k.menu);
        EXPECT_EQ(f.matrices[0]->xAxis.source, k.source) << k.menu;
    }
    // The way back, from source to menu entry: 22 shows as 25 and 20 as 20. The source is written
    // straight into the matrix, so the pane must be told to read it again.
    for (const Case& k : {Case{0, 22}, Case{0, 20}}) {
        f.matrices[0]->yAxis.source = std::uint16_t(k.source);
        f.pane->updateControls();
        EXPECT_EQ(f.c(Pane::kYSource).getValue(), k.source == 22 ? 25 : 20);
    }
    const std::size_t before = f.steps();
    f.ui.matrices.select(1, false);
    f.ui.matrices.select(2, false);
    f.move(Pane::kXInvert, 1);
    for (auto& m : f.matrices) EXPECT_TRUE(m->xAxis.invert) << "all three";
    EXPECT_FALSE(f.matrices[1]->yAxis.invert);
    f.move(Pane::kYRoundRobin, 2);
    for (auto& m : f.matrices) EXPECT_EQ(m->yAxis.roundRobinSource, 2u);
    EXPECT_EQ(f.steps(), before + 2) << "one step a gesture";
    // Takes back only the round robin gesture, but in all three matrices at once.
    f.ui.undo();
    for (auto& m : f.matrices) EXPECT_EQ(m->yAxis.roundRobinSource, 0u);
}

TEST(MatrixEditor, ThresholdsAreClampedAndShowWhatWasStored) {
    PaneFixture f;
    struct Case {
        bool x;
        int cell;
        double typed;
        // A split stops at the start of the next one, so 200 in column 1 gives 84, and the last
        // column stops at 127. The first start stays 0 whatever is typed, and 0 typed in column 1
        // gives 1.
        int stored;
    } cases[] = {{true, 1, 200, 84}, {true, 2, 200, 127},  {true, 0, 50, 0}, {true, 1, 0, 1},
                 {true, 1, 60, 60},  {false, 1, 200, 127}, {false, 0, 9, 0}};
    for (const Case& k : cases) {
        f.matrices[0]->resize(3);
        f.selectCell(k.x ? k.cell : 0, k.x ? 0 : k.cell);
        const std::size_t before = f.steps();
        f.move(k.x ? Pane::kXThreshold : Pane::kYThreshold, k.typed);
        const int got = k.x ? f.matrices[0]->columnThreshold(k.cell) : f.matrices[0]->rowThreshold(k.cell);
        EXPECT_EQ(got, k.stored) << k.cell << " " << k.typed;
        EXPECT_EQ(f.c(k.x ? Pane::kXThreshold : Pane::kYThreshold).getValue(), k.stored);
        // A step is expected only if the stored value differs from the starting one: 60 in column
        // 1 replaces 42 and adds a step, while 50 in column 0 leaves 0 and adds none.
        EXPECT_EQ(f.steps(), before + (k.stored != (k.x ? std::vector<int>{0, 42, 84}
                                                        : std::vector<int>{0, 63})[std::size_t(k.cell)]));
        // Brings the splits back to their starting values, which the next case compares with; a
        // case without a step has nothing to take back.
        if (f.steps() > before) f.ui.undo();
    }
}

TEST(MatrixEditor, CellControlsSetWaveAndLoopsOfTheSelectedCells) {
    PaneFixture f;
    f.selectCell(0, 0);
    f.ui.cells.select(CellPoint{2, 1}, false);
    EXPECT_EQ(f.pane->numItems(static_cast<MvUi::ComboBox&>(f.c(Pane::kSustainLoop))), 1)
        << "only the empty entry";
    f.move(Pane::kWave, 0);
    for (CellPoint p : {CellPoint{0, 0}, CellPoint{2, 1}}) {
        EXPECT_EQ(&f.matrices[0]->cell(p.column, p.row).wave(), f.wave.get());
        EXPECT_EQ(f.matrices[0]->cell(p.column, p.row).sustainLoop, 0) << "a looped wave starts on its first";
    }
    EXPECT_EQ(&f.matrices[0]->cell(1, 0).wave(), &MvPlug::Wave::none());
    auto& box = static_cast<MvUi::ComboBox&>(f.c(Pane::kReleaseLoop));
    // The empty entry comes first, then the two loops, so entry n stores loop n - 1: entry 2
    // stores 1, and entry 0 stores -1 for no loop.
    ASSERT_EQ(f.pane->numItems(box), 3);
    EXPECT_EQ(f.pane->getItemText(0, box), u"");
    EXPECT_EQ(f.pane->getItemText(2, box), u"second");
    f.move(Pane::kReleaseLoop, 2);
    EXPECT_EQ(f.matrices[0]->cell(2, 1).releaseLoop, 1);
    f.move(Pane::kSustainLoop, 0);
    EXPECT_EQ(f.matrices[0]->cell(0, 0).sustainLoop, -1);
    EXPECT_EQ(f.matrices[0]->cell(2, 1).sustainLoop, -1);
    // Three gestures on two cells. The loop that came along with the wave belongs to the wave's
    // own step.
    EXPECT_EQ(f.steps(), 3u);
    f.ui.undo();
    EXPECT_EQ(f.matrices[0]->cell(0, 0).sustainLoop, 0);
}

TEST(MatrixEditor, RockersShiftTheSelectedCellsWithWrapAround) {
    PaneFixture f;
    {
        // Written directly into the cell, outside the undo history, so the count at the end covers
        // the two rocker moves alone.
        Zelvic::Lock lock(f.z);
        f.matrices[0]->cell(0, 0).setWave(*f.wave);
    }
    f.selectCell(0, 0);
    MvUi::Control* h = f.pane->rocker(true);
    // The sign of the value gives the direction. With three columns, one step left of column 0
    // lands on column 2.
    h->setValue(-1);
    f.pane->valueChanged(h);
    EXPECT_EQ(&f.matrices[0]->cell(2, 0).wave(), f.wave.get()) << "left from column 0 wraps to the last";
    MvUi::Control* v = f.pane->rocker(false);
    v->setValue(1);
    f.pane->valueChanged(v);
    EXPECT_EQ(&f.matrices[0]->cell(2, 1).wave(), f.wave.get()) << "one row up";
    EXPECT_EQ(f.ui.cells.current, (CellPoint{2, 1})) << "the selection follows";
    EXPECT_EQ(f.steps(), 2u);
}

TEST(MatrixEditor, ListDropsReorderAndRenamesStayUnique) {
    PaneFixture f;
    f.ui.matrices.select(2, true);
    // A refused move changes nothing and adds no step, which is why the count below is 1.
    EXPECT_FALSE(f.pane->moveSelectedMatrices(2, false)) << "onto a selected row";
    EXPECT_TRUE(f.pane->moveSelectedMatrices(0, true));
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"A", u"C", u"B"})) << "lower half of row 0: second";
    EXPECT_EQ(f.ui.matrices.currentElement(), f.matrices[2].get());
    EXPECT_EQ(f.steps(), 1u);
    f.ui.undo();
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    // The target row is counted before the matrix is taken out: A dropped before row 2 lands
    // between B and C.
    f.ui.matrices.select(0, true);
    EXPECT_TRUE(f.pane->moveSelectedMatrices(2, false));
    EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"B", u"A", u"C"})) << "upper half: before";

    // The order is now B, A, C, so A sits in row 1 although the renames below pass row 0: they act
    // on the selected matrix, not on the row given.
    f.ui.matrices.selectItem(f.matrices[0].get(), true);
    const std::size_t before = f.steps();
    f.pane->setItemText(0, u"B", *f.pane->list());
    EXPECT_EQ(f.matrices[0]->name, u"B (1)");
    f.pane->setItemText(0, u"B (1)", *f.pane->list());
    EXPECT_EQ(f.matrices[0]->name, u"B (2)") << "its own name counts as used";
    f.pane->setItemText(0, u"", *f.pane->list());
    EXPECT_EQ(f.matrices[0]->name, u"B (2)");
    // Three renames but two steps, as the empty name is ignored.
    EXPECT_EQ(f.steps(), before + 2);
}

TEST(MatrixEditor, ListDropsChooseBeforeOrAfterByTheHalfOfTheRow) {
    PaneFixture f;
    // Nothing has laid out the containers yet, and the row rectangles used below depend on it.
    f.hf->visit([](MvUi::View* v) {
        if (auto* c = dynamic_cast<MvUi::ViewContainer*>(v)) c->layout();
        return false;
    });
    MvUi::ListBox& list = *f.pane->list();
    MvUi::DropSource own(MvUi::InternalDrag{MvUi::InternalDrag::kItems, "ZV::WaveMatrix", &f.ui});
    auto data = MvUi::containerOf(own);
    // A second ui on the same engine, so that the foreign drag differs from the accepted one only
    // in its owner, and the wrong type only in its type name.
    PluginUi other(f.z);
    MvUi::DropSource foreign(MvUi::InternalDrag{MvUi::InternalDrag::kItems, "ZV::WaveMatrix", &other});
    MvUi::DropSource wrongType(MvUi::InternalDrag{MvUi::InternalDrag::kItems, "ZV::Group", &f.ui});
    // The point's offset inside the target row: from its top, or from its
    // bottom when negative; the middle itself counts as the upper half.
    struct Case {
        int selected, row;
        double offset;
        MvUi::DropSource* source;
        int result;
        std::vector<std::u16string> names;
    } cases[] = {
        {2, 0, -2, &own, 1, {u"A", u"C", u"B"}},      {2, 0, 2, &own, 1, {u"C", u"A", u"B"}},
        {0, 2, 0.5, &own, 1, {u"B", u"A", u"C"}},     {0, 1, -1, &own, 1, {u"B", u"A", u"C"}},
        {0, 0, 2, &own, 0, {u"A", u"B", u"C"}},       {2, 0, 2, &foreign, 0, {u"A", u"B", u"C"}},
        {2, 0, 2, &wrongType, 0, {u"A", u"B", u"C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " onto " << c.row << " at " << c.offset);
        f.ui.matrices.select(c.selected, true);
        const MvUi::Rect r = list.getCellRectInFrame(c.row, 0);
        // The offset 0.5 is a marker for the exact middle, not a distance. For a row from 20 to
        // 36, -2 gives 34, 2 gives 22 and 0.5 gives 28.
        const double y = c.offset == 0.5 ? (r.top + r.bottom) / 2
                         : c.offset < 0  ? r.bottom + c.offset
                                         : r.top + c.offset;
        const std::size_t before = f.steps();
        auto d = c.source == &own ? data : MvUi::containerOf(*c.source);
        EXPECT_EQ(f.hf.drop(r.left + 5, y, d.get()), c.result);
        EXPECT_EQ(f.names(), c.names);
        // An accepted drop reports 1 and is one step; a refused one reports 0 and leaves the
        // history alone.
        EXPECT_EQ(f.steps(), before + (c.result ? 1 : 0));
        if (!c.result) continue;
        EXPECT_EQ(f.ui.matrices.currentElement(), f.matrices[std::size_t(c.selected)].get())
            << "the moved one";
        // Restores A, B, C, since the next case picks its matrix and its target by row in that
        // order.
        f.ui.undo();
        EXPECT_EQ(f.names(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    }
}
