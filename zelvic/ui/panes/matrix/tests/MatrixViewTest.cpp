// The matrix view on a headless frame: its value mapping and painting on a
// recording context, the cell selection by mouse and keys, split drags and
// inserts, drops of waves and cells, the zoom and its saved pair; the model
// and the undo queue checked after each gesture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mvui/testing/HeadlessFrame.h"
#include "mvui/view/DragData.h"
#include "zelvic/engine/Zelvic.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/matrix/MatrixView.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using MvUi::Point;
using View = MatrixEditor::MatrixView;

namespace {

struct MatrixFixture {
    explicit MatrixFixture(int columns = 5, int rows = 5) : z(*plugin) {
        for (int i = 0; i < 4; ++i) addWave(u"w" + std::u16string(1, char16_t(u'0' + i)));
        matrix = MvLib::makeRef<WaveMatrix>(u"M");
        matrix->resize(columns);
        matrix->resizeRows(rows);
        {
            Zelvic::Lock lock(z);
            z.addWaveMatrix(matrix.get());
        }
        ui.matrices.selectItem(matrix.get(), true);
        ui.setFrameProperty(&*hf);
        view = MvLib::makeRef<View>(ui);
        hf->addView(view.get());
        view->setViewSize(MvUi::Rect(0, 0, 420, 300));
        view->onSizeChanged();
    }
    ~MatrixFixture() {
        ui.stopAudition();
        ui.dragTimer().stop();
        hf->removeAll();
    }
    MvPlug::Wave& addWave(const std::u16string& name) {
        auto w = EngineTest::sineWave(440, 64);
        w->name = name;
        Zelvic::Lock lock(z);
        z.addWave(w.get());
        waves.push_back(w);
        return *w;
    }
    // A point whose value is (vx, vy); 255 puts it in that margin.
    Point at(int vx, int vy) const {
        const MvUi::Rect& p = view->plane();
        const double x = vx == 255 ? p.left / 2 : p.left + (vx + 0.5) / 127.0 * (p.right - p.left);
        const double y =
            vy == 255 ? (p.bottom + 300) / 2 : p.top + (127 - vy + 0.25) / 127.0 * (p.bottom - p.top);
        return Point(x, y);
    }
    // The middle of cell (c, r) as a value point.
    Point cell(int c, int r) const { return at(matrix->columnThreshold(c) + 2, matrix->rowThreshold(r) + 2); }
    void press(Point p, MvUi::ButtonState b = MvUi::kLButton) { view->onMouseDown(p, b); }
    void release(Point p) {
        ui.stopAudition();
        view->onMouseUp(p, MvUi::kLButton);
    }
    void click(int c, int r, MvUi::ButtonState b = MvUi::kLButton) {
        press(cell(c, r), b);
        release(cell(c, r));
    }
    std::string selected() const {
        std::string s;
        for (const CellPoint& p : ui.cells.indices)
            s += (s.empty() ? "" : " ") + std::to_string(p.column) + std::to_string(p.row);
        return s + " @" + std::to_string(ui.cells.current.column) + std::to_string(ui.cells.current.row);
    }
    std::vector<int> xSplits() const {
        std::vector<int> v;
        for (int c = 0; c < matrix->columns(); ++c) v.push_back(matrix->columnThreshold(c));
        return v;
    }
    MvLib::SharedRef<MvUi::DragContainer> ownWaves(std::vector<MvPlug::Wave*> list) {
        auto payload = std::make_shared<DraggedItems>();
        payload->editor = &ui;
        payload->kind = kKindWave;
        for (auto* w : list) payload->items.emplace_back(w);
        auto c = MvLib::makeRef<MvUi::ListDragContainer>(&*hf);
        c->types = MvUi::kDragPrivate;
        c->data = MvUi::dragTokenBytes(MvUi::registerDrag(payload));
        return c;
    }
    int drop(MvUi::DragContainer& data, Point p) {
        if (view->onDragEnter(&data, p) == 0) return 0;
        view->onDragMove(&data, p);
        return view->onDrop(&data, p);
    }
    std::size_t steps() const { return ui.cursor(); }

    MvUiTest::ScopedTestSupport support;
    EngineTest::Plugin plugin;
    MvUiTest::HeadlessFrame hf{500, 400};
    Zelvic& z;
    PluginUi ui{z};
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
    MvLib::SharedRef<WaveMatrix> matrix;
    MvLib::SharedRef<View> view;
};

// Remembers for every call whether a dotted line style was in force.
struct LineRecorder : MvUiTest::RecordingContext {
    using RecordingContext::RecordingContext;
    void lineTo(const Point& p) override {
        RecordingContext::lineTo(p);
        dotted.resize(calls.size(), false);
        dotted.back() = !lineStyle.dashes.empty();
    }
    std::vector<bool> dotted;
};

}  // namespace

TEST(MatrixView, ValueAtMapsThePlaneAndGivesTheMarginsAway) {
    MatrixFixture f;
    const MvUi::Rect& p = f.view->plane();
    EXPECT_GT(p.left, 4);
    EXPECT_EQ(p.top, 0);
    EXPECT_EQ(p.right, 420);
    EXPECT_LT(p.bottom, 300);
    struct Case {
        Point at;
        int x, y;
    } cases[] = {
        {Point(p.left, p.top), 0, 127},
        {Point(p.right, p.bottom), 127, 0},
        {Point(p.left - 1, p.top), 255, 127},
        {Point(p.right + 50, p.bottom + 1), 127, 255},
        {Point(0, 299), 255, 255},
        {Point(p.left + (p.right - p.left) / 2, p.top + (p.bottom - p.top) / 2), 63, 64},
    };
    for (const Case& c : cases) {
        const View::Value v = f.view->valueAt(c.at);
        EXPECT_EQ(int(v.x), c.x) << c.at.x << "," << c.at.y;
        EXPECT_EQ(int(v.y), c.y) << c.at.x << "," << c.at.y;
    }
    // The view follows its place in the parent.
    f.view->setViewSize(MvUi::Rect(100, 50, 520, 350));
    f.view->onSizeChanged();
    EXPECT_EQ(int(f.view->valueAt(Point(100.01 + p.left, 50)).x), 0);
    EXPECT_EQ(int(f.view->valueAt(Point(99.99 + p.left, 50)).x), 255);
}

TEST(MatrixView, PaintsRegionsAndTurnsLongNamesInNarrowCells) {
    MatrixFixture f(3, 1);
    MvPlug::Wave& shortName = *f.waves[0];
    MvPlug::Wave& longName = f.addWave(u"a rather long wave name");
    {
        Zelvic::Lock lock(f.z);
        f.matrix->cell(0, 0).setWave(shortName);
        f.matrix->cell(1, 0).setWave(shortName);
        f.matrix->cell(2, 0).setWave(longName);
    }
    LineRecorder rec(MvUi::Rect(0, 0, 500, 400));
    f.view->drawRect(rec, f.view->viewRect);
    const MvUi::Rect& p = f.view->plane();
    const double dx = (p.right - p.left) / 128;
    std::vector<std::pair<double, bool>> edges;  // left edges: x, dotted
    int vertical = 0, horizontal = 0;
    for (std::size_t i = 0; i < rec.calls.size(); ++i) {
        const auto& c = rec.calls[i];
        if (c.op == "lineTo" && c.points.size() == 2 && c.points[0].x == c.points[1].x &&
            c.points[0].x > p.left && c.points[0].y == p.bottom)
            edges.emplace_back(c.points[0].x, rec.dotted.at(i));
        if (c.text == u"a rather long wave name") (c.rotation == 90 ? vertical : horizontal)++;
    }
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_DOUBLE_EQ(edges[0].first, p.left + f.matrix->columnThreshold(1) * dx);
    EXPECT_TRUE(edges[0].second) << "equal neighbours share a dotted edge";
    EXPECT_FALSE(edges[1].second);
    EXPECT_EQ(vertical, 1) << "a tall narrow cell turns the name";
    EXPECT_EQ(horizontal, 0);

    // Without a matrix only the axes and the 63 guides.
    f.ui.matrices.clear();
    LineRecorder empty(MvUi::Rect(0, 0, 500, 400));
    f.view->drawRect(empty, f.view->viewRect);
    int lines = 0;
    for (const auto& c : empty.calls) {
        EXPECT_NE(c.op, "drawRect") << "no plane";
        lines += c.op == "lineTo";
    }
    EXPECT_EQ(lines, 4) << "the axes and the two 63 guides";
}

TEST(MatrixView, ShiftClicksSelectRectanglesAndPlainClicksKeepThemWhileHeld) {
    MatrixFixture f;
    f.click(2, 2);
    f.click(4, 4, MvUi::kLButton | MvUi::kShift);
    EXPECT_EQ(f.selected(), "22 32 42 23 33 43 24 34 44 @44");
    f.click(3, 3, MvUi::kLButton | MvUi::kShift);
    EXPECT_EQ(f.selected(), "22 32 23 33 @33");
    f.click(1, 1, MvUi::kLButton | MvUi::kShift);
    EXPECT_EQ(f.selected(), "11 21 31 12 22 32 13 23 33 @11");

    f.press(f.cell(2, 2));
    EXPECT_EQ(f.ui.cells.indices.size(), 9u) << "held: the selection stays for a drag";
    f.release(f.cell(2, 2));
    EXPECT_EQ(f.selected(), "22 @22");
    f.click(0, 0, MvUi::kLButton | MvUi::kControl);
    EXPECT_EQ(f.selected(), "00 22 @00");
    f.click(0, 0, MvUi::kLButton | MvUi::kControl);
    EXPECT_EQ(f.selected(), "22 @00");
    EXPECT_EQ(f.steps(), 0u) << "selecting makes no step";
}

TEST(MatrixView, SplitDragIsOneStepAndStopsAtTheNeighbours) {
    MatrixFixture f(3, 2);
    ASSERT_EQ(f.xSplits(), (std::vector<int>{0, 42, 84}));
    // Within 3 of the split is a grab; 3 away is not; the first is never grabbed.
    struct Grab {
        int vx;
        int grabbed;
    } grabs[] = {{42, 1}, {44, 1}, {40, 1}, {45, 0}, {39, 0}, {1, 0}, {0, 0}};
    for (const Grab& g : grabs) {
        f.press(f.at(g.vx, 10));
        EXPECT_EQ(f.view->grabbed() & 1, g.grabbed) << g.vx;
        f.release(f.at(g.vx, 10));
    }
    EXPECT_EQ(f.steps(), 0u);

    f.press(f.at(43, 10));
    f.view->onMouseMoved(f.at(60, 10), MvUi::kLButton);
    EXPECT_EQ(f.xSplits(), (std::vector<int>{0, 60, 84})) << "live during the drag";
    f.view->onMouseMoved(f.at(120, 10), MvUi::kLButton);
    EXPECT_EQ(f.xSplits(), (std::vector<int>{0, 84, 84})) << "stops at the next split";
    f.view->onMouseMoved(f.at(10, 10), MvUi::kLButton);
    f.release(f.at(10, 10));
    EXPECT_EQ(f.xSplits(), (std::vector<int>{0, 10, 84}));
    EXPECT_EQ(f.steps(), 1u);
    f.ui.undo();
    EXPECT_EQ(f.xSplits(), (std::vector<int>{0, 42, 84}));

    f.press(f.at(85, 10));
    f.view->onMouseMoved(f.at(127, 10), MvUi::kLButton);
    f.release(f.at(127, 10));
    EXPECT_EQ(f.xSplits(), (std::vector<int>{0, 42, 127})) << "the last stops at 127";

    // A drag back to where it started leaves the queue as it was.
    const std::size_t before = f.steps();
    f.press(f.at(127, 10));
    f.view->onMouseMoved(f.at(100, 10), MvUi::kLButton);
    f.view->onMouseMoved(f.at(126, 10), MvUi::kLButton);
    f.view->onMouseMoved(f.at(127, 10), MvUi::kLButton);
    f.release(f.at(127, 10));
    EXPECT_EQ(f.steps(), before);
}

TEST(MatrixView, AltClickInsertsASplitUnlessExactlyOnOne) {
    MatrixFixture f(2, 1);
    ASSERT_EQ(f.xSplits(), (std::vector<int>{0, 63}));
    f.press(f.at(63, 40), MvUi::kLButton | MvUi::kAlt);
    f.release(f.at(63, 40));
    EXPECT_EQ(f.xSplits(), (std::vector<int>{0, 63})) << "exactly on the split";
    EXPECT_EQ(f.matrix->rows(), 2) << "the row split at 40 is new";
    EXPECT_EQ(f.steps(), 1u);
    f.press(f.at(20, 255), MvUi::kLButton | MvUi::kAlt);
    f.release(f.at(20, 255));
    EXPECT_EQ(f.xSplits(), (std::vector<int>{0, 20, 63})) << "the bottom margin adds only a column";
    EXPECT_EQ(f.matrix->rows(), 2);
    EXPECT_EQ(f.steps(), 2u);
    f.ui.undo();
    f.ui.undo();
    EXPECT_EQ(f.matrix->rows(), 1);
    EXPECT_EQ(f.xSplits(), (std::vector<int>{0, 63}));
}

TEST(MatrixView, ArrowKeysWrapAndAltArrowsShift) {
    MatrixFixture f(3, 3);
    {
        Zelvic::Lock lock(f.z);
        f.matrix->cell(0, 0).setWave(*f.waves[1]);
    }
    f.click(0, 0);
    struct Step {
        std::uint8_t key, modifiers;
        const char* selection;
    } steps[] = {
        {MvUi::kVKeyLeft, 0, "20 @20"}, {MvUi::kVKeyDown, 0, "22 @22"},     {MvUi::kVKeyRight, 0, "02 @02"},
        {MvUi::kVKeyUp, 0, "00 @00"},   {MvUi::kVKeyRight, 1, "00 10 @10"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(f.view->onKeyDown(MvUi::KeyCode{0, s.key, s.modifiers}), 1);
        EXPECT_EQ(f.selected(), s.selection) << int(s.key);
    }
    EXPECT_EQ(f.view->onKeyDown(MvUi::KeyCode{'a', 0, 0}), -1);
    f.click(0, 0);
    EXPECT_EQ(f.view->onKeyDown(MvUi::KeyCode{0, MvUi::kVKeyLeft, 2}), 1);
    EXPECT_EQ(&f.matrix->cell(2, 0).wave(), f.waves[1].get()) << "Alt shifts with wrap-around";
    EXPECT_EQ(f.selected(), "20 @20");
    EXPECT_EQ(f.steps(), 1u);
    f.ui.cells.clear();
    EXPECT_EQ(f.view->onKeyDown(MvUi::KeyCode{0, MvUi::kVKeyLeft, 0}), -1);
}

TEST(MatrixView, WaveDropsFillACellARowOrAColumnInOneStep) {
    MatrixFixture f(2, 3);
    auto& w = f.waves;
    auto three = f.ownWaves({w[0].get(), w[1].get(), w[2].get()});
    EXPECT_EQ(f.drop(*three, f.at(255, f.matrix->rowThreshold(2) + 1)), 1);
    EXPECT_EQ(f.xSplits(), (std::vector<int>{0, 42, 84}));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(&f.matrix->cell(c, 2).wave(), w[std::size_t(c)].get()) << c;
    EXPECT_EQ(f.steps(), 1u);
    f.ui.undo();
    EXPECT_EQ(f.matrix->columns(), 2);

    auto five = f.ownWaves({w[0].get(), w[1].get(), w[2].get(), w[3].get(), w[1].get()});
    EXPECT_EQ(f.drop(*five, f.cell(1, 1)), 1);
    EXPECT_EQ(&f.matrix->cell(1, 1).wave(), w[1].get()) << "the last of the five";
    EXPECT_EQ(f.selected(), "11 @11");
    EXPECT_EQ(f.matrix->rows(), 3);
    EXPECT_EQ(f.steps(), 1u);

    std::vector<MvPlug::Wave*> many;
    for (int i = 0; i < 200; ++i) many.push_back(w[std::size_t(i % 4)].get());
    EXPECT_EQ(f.drop(*f.ownWaves(many), f.at(10, 255)), 1);
    EXPECT_EQ(f.matrix->rows(), 127) << "the first 127";
    EXPECT_EQ(&f.matrix->cell(0, 126).wave(), w[126 % 4].get());
    EXPECT_EQ(f.steps(), 2u);

    EXPECT_EQ(f.drop(*f.ownWaves({w[0].get()}), Point(1, 299)), 0) << "the corner is no target";
    EXPECT_EQ(f.steps(), 2u);
}

TEST(MatrixView, CellDragsSwapOrCopyTheCurrentCell) {
    MatrixFixture f(3, 1);
    auto& w = f.waves;
    {
        Zelvic::Lock lock(f.z);
        for (int c = 0; c < 3; ++c) f.matrix->cell(c, 0).setWave(*w[std::size_t(c)]);
    }
    f.click(0, 0);
    f.ui.stopAudition();
    f.view->notify(nullptr, kMsgBeginDrag);
    ASSERT_NE(f.view->lastDrag(), nullptr);
    auto data = MvUi::containerOf(*f.view->lastDrag(), &*f.hf);
    ASSERT_EQ(f.view->onDragEnter(data.get(), f.cell(0, 0)), 0) << "onto the current cell";
    EXPECT_EQ(f.view->onDragEnter(data.get(), f.cell(2, 0)), 2) << "a move";
    f.hf.platform().buttons = MvUi::kAlt;
    EXPECT_EQ(f.view->onDragMove(data.get(), f.cell(2, 0)), 1) << "a copy";
    f.hf.platform().buttons = 0;
    EXPECT_EQ(f.view->onDrop(data.get(), f.cell(2, 0)), 2);
    EXPECT_EQ(&f.matrix->cell(0, 0).wave(), w[2].get());
    EXPECT_EQ(&f.matrix->cell(2, 0).wave(), w[0].get());
    EXPECT_EQ(f.steps(), 1u);

    f.hf.platform().buttons = MvUi::kShift;
    EXPECT_EQ(f.drop(*data, f.cell(1, 0)), 1);
    EXPECT_EQ(&f.matrix->cell(1, 0).wave(), w[2].get()) << "copied";
    EXPECT_EQ(&f.matrix->cell(0, 0).wave(), w[2].get());
    EXPECT_EQ(f.steps(), 2u);
    f.ui.undo();
    f.ui.undo();
    for (int c = 0; c < 3; ++c) EXPECT_EQ(&f.matrix->cell(c, 0).wave(), w[std::size_t(c)].get());
}

TEST(MatrixView, ZoomSkipsFittingLevelsAndTheViewStateKeepsThePair) {
    MatrixFixture f;
    // The frame shows 500 x 400 of the view.
    f.view->setViewSize(MvUi::Rect(0, 0, 600, 300));
    f.view->zoomBy(1, 0, Point());
    EXPECT_EQ(f.view->zoomX(), 2) << "256 still fits 500";
    EXPECT_EQ(f.view->zoomY(), 0);
    f.view->zoomBy(0, 1, Point());
    EXPECT_EQ(f.view->zoomY(), 2) << "256 still fits 300";
    f.view->zoomBy(1, 0, Point());
    EXPECT_EQ(f.view->zoomX(), 3);
    f.view->zoomBy(9, 0, Point());
    EXPECT_EQ(f.view->zoomX(), 5);
    MvUi::ViewState state;
    f.view->saveState(state);
    f.view->zoomBy(-3, 0, Point());
    EXPECT_EQ(f.view->zoomX(), 2) << "512 is larger than 500";
    f.view->zoomBy(-1, 0, Point());
    EXPECT_EQ(f.view->zoomX(), 0) << "out to a fitting level is out to fit";
    f.view->restoreState(state);
    EXPECT_EQ(f.view->zoomX(), 5);
    EXPECT_EQ(f.view->zoomY(), 2);
    MvUi::Point size;
    f.view->getPreferredSize(size);
    EXPECT_EQ(size.x, 5 * 256);
    const int *first, *end;
    ASSERT_TRUE(state.find(int(MvPlug::fourCC("MXPV")), first, end));
    EXPECT_EQ(end - first, 2);
}

TEST(MatrixView, PlayingCellsLightUpFromTheDisplayRecordsAndRepaintOnlyOnChange) {
    MatrixFixture f(2, 1);
    auto longWave = EngineTest::sineWave(440, 44100);
    {
        Zelvic::Lock lock(f.z);
        f.z.addWave(longWave.get());
        for (int c = 0; c < 2; ++c) f.matrix->cell(c, 0).setWave(*longWave);
    }
    EngineTest::Bound s = EngineTest::install(f.z, *longWave);
    {
        Zelvic::Lock lock(f.z);
        s.group->splits().front().setWaveMatrix(*f.matrix);
    }
    // The channel records are written once per 256-frame sub-block.
    f.z.setSampleRate(44100);
    f.z.setBlockSize(256);
    EngineTest::Render r(256);
    auto invalidations = [&] { return f.hf.platform().invalidated.size(); };
    f.view->onIdle();
    EXPECT_FALSE(f.view->playing());
    const auto e = MvPlug::MidiEvent::make(0x90, 60, 100, 0);
    f.z.processEvents(&e, 1);
    r.block(f.z, 256);
    std::size_t before = invalidations();
    f.view->onIdle();
    EXPECT_TRUE(f.view->playing());
    EXPECT_GT(invalidations(), before) << "playing started";
    r.block(f.z, 256);
    f.view->onIdle();  // takes the channel's count
    before = invalidations();
    r.block(f.z, 256);
    f.view->onIdle();
    f.view->onIdle();
    EXPECT_EQ(invalidations(), before) << "nothing changed: nothing repainted";
    const auto another = MvPlug::MidiEvent::make(0x90, 62, 100, 0);
    f.z.processEvents(&another, 1);
    r.block(f.z, 256);
    f.view->onIdle();
    EXPECT_GT(invalidations(), before) << "a new note on the playing channel repaints";

    LineRecorder rec(MvUi::Rect(0, 0, 500, 400));
    f.view->drawRect(rec, f.view->viewRect);
    int filledInner = 0;
    for (const auto& c : rec.calls)
        if (c.op == "drawRect" && c.style == MvUi::kDrawFilledAndStroked &&
            c.rect.left > f.view->plane().left + 1)
            ++filledInner;
    EXPECT_EQ(filledInner, 2) << "the round robin played both cells";
}
