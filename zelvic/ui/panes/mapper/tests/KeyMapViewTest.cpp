// The key map view: zoom and saved state, what it paints on the recording
// context, mouse and key gestures as undo steps, drags over it and the
// layout of what is dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "tests/support/Fixtures.h"
#include "zelvic/ui/panes/ZoomPane.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace ZV::Ui::KeyboardMapper;
using MvUi::Color;
using MvUi::Point;
using MvUi::Rect;

namespace {

// The upper bound is opened to 127 before the lower one is set, so low never lies above high
// between two calls, whatever range the group had before. A caller must pass lo <= hi and vlo <=
// vhi.
void range(Group& g, int lo, int hi, int vlo = 0, int vhi = 127) {
    g.setHighKey(127);
    g.setLowKey(std::int8_t(lo));
    g.setHighKey(std::int8_t(hi));
    g.setHighVelocity(127);
    g.setLowVelocity(std::int8_t(vlo));
    g.setHighVelocity(std::int8_t(vhi));
}

// A map 1280 × 282 (key width 10, velocity height 254) on a headless frame,
// over a program of groups G0.. played by the editor's current slot.
struct Map {
    explicit Map(int groups = 2) : z(*fx.plugin), e(fx.editor), current(z, e, groups) {
        view = MvLib::makeRef<MapView>(e);
        view->setViewSize(Rect(0, 0, 1280, 282));
        hf->addView(view.get());
        view->setViewSize(Rect(0, 0, 1280, 282));
        // Tests start with no group selected, so a selection they find later comes from the
        // gesture under test.
        e.groups.clear();
    }
    // Takes the view out of the frame while the editor still exists. Members go in reverse order,
    // so without this fx and its editor would be gone before the frame that shows the view.
    ~Map() { hf->removeAll(); }
    Group& group(std::size_t i) { return current.group(i); }
    std::unique_ptr<MvUiTest::RecordingContext> paint(const Rect& u = Rect(0, 0, 1280, 282)) {
        auto c = std::make_unique<MvUiTest::RecordingContext>(Rect(0, 0, 1280, 282));
        view->drawRect(*c, u);
        return c;
    }
    // The strip is painted into a cache of its own and not into the context paint() returns, so
    // its calls are read from here. The cache is built while painting, so call paint() first.
    MvUiTest::RecordingContext& strip() {
        return static_cast<MvUiTest::RecordingContext&>(*view->keyboardCache);
    }
    // Holds a key on the slot's channel through the engine, so that the
    // display record shows it.
    void hold(int key) {
        // The channel records are written once per engine sub-block.
        z.setBlockSize(512);
        const auto on = MvPlug::MidiEvent::make(0x90, std::uint8_t(key), 100, 0, 0);
        {
            Zelvic::Lock lock(z);
            z.processEvents(&on, 1);
        }
        EngineTest::Render r(512);
        r.block(z, 512);
    }

    // Declared first, so it is in place before the frame and the view are built and is the last to
    // go.
    MvUiTest::ScopedTestSupport support;
    MvUiTest::HeadlessFrame hf{1280, 282};
    UiTest::Fixture fx;
    Zelvic& z;
    UiTest::ScriptedEditor& e;
    UiTest::CurrentProgram current;
    MvLib::SharedRef<MapView> view;
};

// Compares the four components exactly, alpha included, so a colour that differs only in
// transparency does not match.
bool sameColor(Color a, Color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

}  // namespace

// ---- Geometry, zoom and saved state ----------------------------------------------

TEST(KeyMapView, ZoomSizesAndSavedState) {
    Map m;
    MapView& v = *m.view;
    v.setViewSize(Rect(0, 0, 640, 155));
    EXPECT_EQ(v.keyWidth, 5);
    Point p;
    // At the first vertical level the map takes the height it gets: it asks
    // only for the strip and a small map.
    EXPECT_EQ(v.getPreferredSize(p), Point(128, 48 + 28));

    // changeZoom adds to the levels: zoomX goes from 0 to 2 and zoomY from 1 to 3. The size asked
    // for is then 2 * 10 * 128 = 2560 wide and 3 * 127 + 28 = 409 high.
    v.changeZoom(2, 2);
    EXPECT_EQ(v.getPreferredSize(p), Point(2560, 409));
    v.setViewSize(Rect(0, 0, 2560, 409));
    EXPECT_EQ(v.keyWidth, 20);
    // The 28 pixels of the strip come off the height first: 409 - 28 = 381, which is 3 pixels for
    // each velocity step.
    EXPECT_EQ(v.velocityHeight, 381);

    MvUi::ViewState saved;
    v.saveState(saved);
    const int* first = nullptr;
    const int* end = nullptr;
    ASSERT_TRUE(saved.find(MapView::kViewTag, first, end));
    // The saved state begins with the horizontal and the vertical zoom level, in that order, and
    // restoreState reads them back in the same order.
    EXPECT_EQ(std::vector<int>(first, end), (std::vector<int>{2, 3, 0}));

    // Out of range values clamp to the zoom levels.
    MvUi::ViewState wild;
    // Only two values are stored here where saveState writes three, so restoring also has to
    // accept the shorter form. The 9 is brought down to 5 and the 0 up to 1.
    int* w = wild.allocate(MapView::kViewTag, 2);
    w[0] = 9;
    w[1] = 0;
    v.restoreState(wild);
    EXPECT_EQ(v.zoomX, 5);
    EXPECT_EQ(v.zoomY, 1);
}

// Painting the strip is costly enough to be cached, and keyboardBuilds counts the real paints. A
// change missing from the steps below would leave stale keys or labels on screen.
TEST(KeyMapView, TheStripIsPaintedOnceUntilWidthZoomOrNoteSettingsChange) {
    Map m;
    MapView& v = *m.view;
    m.paint();
    m.paint();
    EXPECT_EQ(v.keyboardBuilds, 1);
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"width", [&] { v.setViewSize(Rect(0, 0, 1200, 282)); }},
        {"zoom", [&] { v.changeZoom(1, 0); }},
        {"octave offset",
         [&] {
             m.e.notify(Event{SettingChangedKind, 38, nullptr});
         }},
        {"keys as numbers",
         [&] {
             m.e.notify(Event{SettingChangedKind, 39, nullptr});
         }},
    };
    int builds = 1;
    for (auto& s : steps) {
        s.change();
        m.paint();
        m.paint();
        // Two paints follow each change but the count rises by one: the first rebuilds the cache
        // and the second must reuse it.
        EXPECT_EQ(v.keyboardBuilds, ++builds) << s.what;
    }
    // Another setting keeps it.
    m.e.notify(Event{SettingChangedKind, 19, nullptr});
    m.paint();
    EXPECT_EQ(v.keyboardBuilds, builds);
}

// ---- Painting ------------------------------------------------------------------------

TEST(KeyMapView, GroupsFadesAndMutedGroups) {
    Map m(3);
    range(m.group(0), 60, 71);
    range(m.group(1), 0, 20);
    // The group covers keys 0 to 20 with its fade bound at 10, so the gradient runs from x = 0 to
    // x = 100. The other edges have no fade, which is why exactly one gradient is expected.
    m.group(1).setLowKeyFade(10);
    range(m.group(2), 90, 100);
    m.group(2).setMuteValue(1);
    auto c = m.paint();

    // Equal fades: one filled and framed rectangle.
    int plain = 0;
    for (const auto& call : c->of("drawRect"))
        if (call.rect == Rect(600, 0, 720, 255) && call.style == MvUi::kDrawFilledAndStroked) {
            ++plain;
            EXPECT_TRUE(sameColor(call.fillColor, m.view->groupFill));
        }
    EXPECT_EQ(plain, 1);

    // The low key fade: a gradient from the range edge to the fade edge.
    const auto gradients = c->of("fillLinearGradient");
    ASSERT_EQ(gradients.size(), 1u);
    const auto& g = gradients[0];
    EXPECT_EQ(g.points[0], Point(0, 0));
    EXPECT_EQ(g.points[1], Point(100, 0));
    EXPECT_EQ(g.gradient.startOffset, 0.1);
    EXPECT_EQ(g.gradient.endOffset, 0.9);
    EXPECT_EQ(g.gradient.startColor.alpha, 0);
    EXPECT_TRUE(sameColor(g.gradient.endColor, m.view->groupFill));

    // The muted group draws nothing, not even its name.
    for (const auto& call : c->of("drawString")) EXPECT_NE(call.text, u"G2");
    // The muted group would start at key 90, x = 900, so a rectangle with that left edge would
    // mean it was painted after all.
    for (const auto& call : c->of("drawRect")) EXPECT_NE(call.rect.left, 900);

    // Culled to the update rectangle: only the low group's keys.
    auto culled = m.paint(Rect(0, 0, 150, 282));
    for (const auto& call : culled->of("drawString")) EXPECT_NE(call.text, u"G0");
}

TEST(KeyMapView, OnlyTheSelectedSplitTakesTheActiveColour) {
    Map m(1);
    Group& g = m.group(0);
    range(g, 60, 79);
    auto wave = EngineTest::sineWave(440, 100);
    g.setWave(*wave);
    // Together with the first split at key 60 these make four in key order, so index 2 is the
    // split at 68, whose line stands at x = 680.
    for (int k : {64, 68, 72}) g.addWaveSplit(*wave, std::int8_t(k));
    m.e.groups.select(0, true);
    m.e.splits.select(2, true);  // the split at 68
    auto c = m.paint();
    // Collects the vertical lines over the full map height by their x. Where two are drawn at one
    // place the later one overwrites the earlier, so the colour kept is the one left visible.
    std::map<double, Color> lines;
    for (const auto& call : c->of("lineTo"))
        if (call.points.size() == 2 && call.points[0].x == call.points[1].x && call.points[0].y == 0 &&
            call.points[1].y == 255)
            lines[call.points[0].x] = call.frameColor;
    ASSERT_EQ(lines.count(680), 1u);
    EXPECT_TRUE(sameColor(lines[680], m.view->activeGroupFrame));
    for (double x : {640.0, 720.0}) {
        ASSERT_EQ(lines.count(x), 1u) << x;
        EXPECT_TRUE(sameColor(lines[x], m.view->groupFrame)) << x;
    }
}

TEST(KeyMapView, StripLabelsFollowTheNumbersSettingWhileTheGridKeepsNames) {
    Map m(0);
    m.z.settings().midiKeysAsNumbers = true;
    m.z.settings().showKeymapperGrid = true;
    auto c = m.paint();
    std::vector<std::u16string> strip;
    // The strip's labels come from its cache and the grid's from the context returned by paint().
    // Reading them apart shows that the setting turns 12 into a number on the strip while the grid
    // still writes C4.
    for (const auto& call : m.strip().of("drawString")) strip.push_back(call.text);
    ASSERT_GE(strip.size(), 2u);
    EXPECT_NE(std::find(strip.begin(), strip.end(), u"0"), strip.end());
    EXPECT_NE(std::find(strip.begin(), strip.end(), u"12"), strip.end());
    bool named = false;
    for (const auto& call : c->of("drawString")) named = named || call.text == u"C4";
    EXPECT_TRUE(named);
}

TEST(KeyMapView, HeldKeysLightTheirTransposedKeyInTheInverseColour) {
    Map m(0);
    m.current.slot->transpose = 12;
    // Note 60 with a transposition of 12 must light key 72, whose left edge is x = 720. The light
    // is drawn on the view's own context, so the cached strip need not be rebuilt when a key goes
    // down.
    m.hold(60);
    auto c = m.paint();
    const Color inverse(0, 0, 0, 255);  // of the white fill
    int lit = 0;
    for (const auto& call : c->of("drawRect"))
        if (call.style == MvUi::kDrawFilled && sameColor(call.fillColor, inverse)) {
            ++lit;
            EXPECT_GE(call.rect.left, 720);  // key 72, widened under its black neighbour
            EXPECT_LE(call.rect.right, 736);
        }
    EXPECT_EQ(lit, 1);

    // Key 120 + 12 lies past the keyboard.
    Map n(0);
    n.current.slot->transpose = 12;
    // 120 + 12 = 132 is past key 127, so no light may be drawn, neither outside the strip nor held
    // at the last key.
    n.hold(120);
    auto d = n.paint();
    for (const auto& call : d->of("drawRect"))
        EXPECT_FALSE(call.style == MvUi::kDrawFilled && sameColor(call.fillColor, inverse));
}

TEST(KeyMapView, IdleRedrawsOnlyWhenTheChannelMoved) {
    Map m(0);
    auto& platform = m.hf.platform();
    // The first idle call takes in the channel's present state and may redraw for it. Only after
    // that is the list cleared, so the checks below see changes and not the start.
    m.view->onIdle();
    platform.invalidated.clear();
    m.view->onIdle();
    EXPECT_TRUE(platform.invalidated.empty());
    m.hold(64);
    m.view->onIdle();
    EXPECT_FALSE(platform.invalidated.empty());
    platform.invalidated.clear();
    // The held note is still down, but the record has not moved since the last idle call, so there
    // is nothing new to paint.
    m.view->onIdle();
    EXPECT_TRUE(platform.invalidated.empty());
}

// ---- Mouse and keys ------------------------------------------------------------------

namespace {

constexpr MvUi::ButtonState L = MvUi::kLButton, R = MvUi::kRButton, Shift = MvUi::kShift,
                            Ctrl = MvUi::kControl, Alt = MvUi::kAlt, Double = MvUi::kDoubleClick;

// y of a velocity in the 254 pixel map.
double yOf(int velocity) {
    // Gives the middle of the two pixels a velocity takes up: 64 gives y = 125, and 127 - 125 / 2
    // = 64.5 rounds down to 64 again.
    return (126.5 - velocity) * 2;
}

}  // namespace

// Each case gets a fresh map and plays one gesture through the view's own handlers. dragHandle
// names what a press took hold of, 0 for nothing, and an edit opened by a press must be closed
// again by the release.
TEST(KeyMapView, GesturesAsUndoSteps) {
    struct Case {
        const char* what;
        std::function<void(Map&)> run;
    };
    const std::vector<Case> cases = {
        {"a press 3 px inside the right edge drags the high key to 127 in one step",
         [](Map& m) {
             // The high key 71 ends at x = 720, so the press at 717 takes that edge. The second
             // move lies far outside the map and must be held at key 127.
             range(m.group(0), 60, 71);
             const std::size_t steps = m.e.undoActions().size();
             EXPECT_EQ(m.view->onMouseDown(Point(717, 100), L), 2);
             EXPECT_EQ(m.view->dragHandle, 2);
             EXPECT_TRUE(m.e.groups.isSelected(&m.group(0)));
             m.view->onMouseMoved(Point(900, 100), L);
             m.view->onMouseMoved(Point(2000, 100), L);
             EXPECT_EQ(m.group(0).range.highKey, 127);
             m.view->onMouseUp(Point(2000, 100), L);
             // Two moves and a release leave one undo step, and undoing it goes straight back to
             // 71 and not to the position in between. Depth 0 shows that the edit opened by the
             // press was closed.
             ASSERT_EQ(m.e.undoActions().size(), steps + 1);
             EXPECT_EQ(m.e.undoActions().back()->kind, std::uint8_t(Edit::GroupRangeParams));
             EXPECT_EQ(m.e.depth(), 0);
             m.e.undo();
             EXPECT_EQ(m.group(0).range.highKey, 71);
         }},
        {"with Ctrl the fade bound wins over the range edge it lies on; not with the right button",
         [](Map& m) {
             // Here the fade bound equals the range, so both handles lie at x = 600 and the press
             // at 602 is in reach of either. Ctrl with the left button takes the fade, handle 5,
             // and with the right button the range edge, handle 1.
             range(m.group(0), 60, 71);
             m.view->onMouseDown(Point(602, 100), L | Ctrl);
             EXPECT_EQ(m.view->dragHandle, 5);
             m.view->onMouseUp(Point(602, 100), L | Ctrl);
             EXPECT_EQ(m.view->handleAt(Point(602, 100), int(R | Ctrl)).kind, 1);
             // One velocity high: the low velocity edge wins.
             range(m.group(1), 100, 110, 64, 64);
             // Velocity 64 alone gives a rectangle from y = 126 to 127, so this point is in reach
             // of the top and the bottom edge at once. The order of the tests in handleAt settles
             // it for the low velocity.
             EXPECT_EQ(m.view->handleAt(Point(1050, 126.5), int(L)).kind, 3);
         }},
        {"Shift-click deselects a selected group without an edit; on another it adds",
         [](Map& m) {
             range(m.group(0), 0, 50);
             range(m.group(1), 60, 100);
             m.e.groups.select(0, true);
             // Key 25 lies in the selected group 0. The press takes it out of the selection at
             // once, and no handle or edit may stay open, or moving on would drag a group that is
             // no longer selected.
             m.view->onMouseDown(Point(250, 100), L | Shift);
             EXPECT_FALSE(m.e.groups.isSelected(&m.group(0)));
             EXPECT_EQ(m.view->dragHandle, 0);
             EXPECT_EQ(m.e.depth(), 0);
             m.view->onMouseUp(Point(250, 100), L | Shift);
             m.view->onMouseDown(Point(800, 100), L | Shift);
             m.view->onMouseUp(Point(800, 100), L | Shift);
             m.view->onMouseDown(Point(250, 100), L | Shift);
             m.view->onMouseUp(Point(250, 100), L | Shift);
             EXPECT_EQ(m.e.groups.indices, (std::set<unsigned>{0, 1}));
         }},
        {"a click without movement selects only that group; a body drag moves every selected one",
         [](Map& m) {
             range(m.group(0), 0, 50);
             range(m.group(1), 60, 100);
             m.e.groups.select(0, true);
             m.e.groups.select(1, false);
             // The press on a group already selected must leave the others selected, or this drag
             // could not move both. From 800 to 850 is 5 keys, so 0 to 50 becomes 5 to 55 and 60
             // to 100 becomes 65 to 105.
             m.view->onMouseDown(Point(800, 100), L);
             m.view->onMouseMoved(Point(850, 100), L);
             m.view->onMouseUp(Point(850, 100), L);
             EXPECT_EQ(m.e.groups.indices.size(), 2u);
             EXPECT_EQ(m.group(0).range.lowKey, 5);
             EXPECT_EQ(m.group(1).range.highKey, 105);
             EXPECT_EQ(m.e.undoActions().back()->kind, std::uint8_t(Edit::GroupContents));
             // Without a move in between, the same press and release narrow the selection to the
             // group clicked.
             m.view->onMouseDown(Point(850, 100), L);
             m.view->onMouseUp(Point(850, 100), L);
             EXPECT_EQ(m.e.groups.indices, (std::set<unsigned>{1}));
         }},
        {"Alt-click on a body adds a split and drags its start; the step is of the split list",
         [](Map& m) {
             range(m.group(0), 60, 79);
             auto wave = EngineTest::sineWave(440, 100);
             m.group(0).setWave(*wave);
             // x = 705 is key 70, where the new split begins, and the same press takes hold of its
             // start as handle 9. Moving to 735 sets it to key 73 before the button is released.
             m.view->onMouseDown(Point(705, 100), L | Alt);
             ASSERT_EQ(m.group(0).splits().size(), 2u);
             EXPECT_EQ(m.view->dragHandle, 9);
             m.view->onMouseMoved(Point(735, 100), L | Alt);
             EXPECT_EQ(m.group(0).splits()[1].key, 73);
             m.view->onMouseUp(Point(735, 100), L | Alt);
             EXPECT_EQ(m.e.undoActions().back()->kind, std::uint8_t(Edit::SplitList));
         }},
        {"a double click in free space makes New Group over the free keys; on its body the wave dialog",
         [](Map& m) {
             // Both groups end at key 59, so the free keys around the click at key 80 are 60 to
             // 127. The new group takes all of them with the full velocity range, and its fade
             // equals its range.
             range(m.group(0), 0, 59);
             range(m.group(1), 0, 59);
             int dialogs = 0;
             m.view->openWavesForSplit = [&] { ++dialogs; };
             m.view->onMouseDown(Point(805, yOf(64)), L | Double);
             m.view->onMouseUp(Point(805, yOf(64)), L);
             ASSERT_EQ(m.current.program->groups().size(), 3u);
             const Group& g = *m.current.program->groups().back();
             EXPECT_EQ(g.name, u"New Group");
             EXPECT_EQ(g.range, (KeyRange{60, 127, 0, 127}));
             EXPECT_EQ(g.fade, g.range);
             EXPECT_EQ(m.e.groups.currentElement(), &g);
             // Key 70 was free a moment ago and now lies in the new group. The second double click
             // must therefore open the wave dialog and make no further group.
             m.view->onMouseDown(Point(705, yOf(64)), L | Double);
             m.view->onMouseUp(Point(705, yOf(64)), L);
             EXPECT_EQ(dialogs, 1);
             EXPECT_EQ(m.current.program->groups().size(), 3u);
         }},
        {"a right click selects the group and opens the split menu at the key",
         [](Map& m) {
             range(m.group(0), 0, 50);
             range(m.group(1), 60, 100);
             std::pair<int, int> at{-1, -1};
             // The menu is told the key and velocity under the pointer, here 805 / 10 = 80 and 64.
             // No handle may stay taken, since the release may go to the menu and not to the view.
             m.view->showSplitMenu = [&](int k, int v) { at = {k, v}; };
             EXPECT_EQ(m.view->onMouseDown(Point(805, yOf(64)), R), 3);
             EXPECT_EQ(at, (std::pair<int, int>{80, 64}));
             EXPECT_EQ(m.e.groups.indices, (std::set<unsigned>{1}));
             EXPECT_EQ(m.view->dragHandle, 0);
         }},
        {"Ctrl-right click on the strip selects the groups at the key, Alt-right deselects",
         [](Map& m) {
             range(m.group(0), 0, 50);
             range(m.group(1), 40, 100);
             // A muted group is not painted, but it still covers key 45, and choosing at a key
             // goes by range, so it is selected and deselected with the other.
             m.group(1).setMuteValue(1);
             EXPECT_EQ(m.view->onMouseDown(Point(455, 265), R | Ctrl), 3);
             EXPECT_EQ(m.e.groups.indices, (std::set<unsigned>{0, 1}));
             EXPECT_EQ(m.view->onMouseDown(Point(455, 265), R | Alt), 3);
             EXPECT_TRUE(m.e.groups.indices.empty());
         }},
        {"the rubber band selects exactly the groups it touches at every move",
         [](Map& m) {
             // With velocities 0 to 60 the groups start at y = 134, and the band from y = 20 to
             // 200 reaches into them. Group 0 covers x from 0 to 110 and group 1 from 1000 to
             // 1110.
             range(m.group(0), 0, 10, 0, 60);
             range(m.group(1), 100, 110, 0, 60);
             m.view->onMouseDown(Point(505, 20), L);
             m.view->onMouseMoved(Point(1050, 200), L);
             EXPECT_EQ(m.e.groups.indices, (std::set<unsigned>{1}));
             // The band is turned back to 600 and touches no group. Group 1 must drop out again,
             // so the selection is worked out anew at each move and not just added to.
             m.view->onMouseMoved(Point(600, 200), L);
             EXPECT_TRUE(m.e.groups.indices.empty());
             m.view->onMouseMoved(Point(50, 200), L);
             EXPECT_EQ(m.e.groups.indices, (std::set<unsigned>{0}));
             m.view->onMouseUp(Point(50, 200), L);
             EXPECT_EQ(m.view->rubberBand, Rect());
         }},
        {"Shift+Right moves groups over 0..10 and 100..120 by 7",
         [](Map& m) {
             // The upper group has 127 - 120 = 7 keys of room. Both groups move by that same
             // amount, so the distance between them is kept and neither is cut off at the edge.
             range(m.group(0), 0, 10);
             range(m.group(1), 100, 120);
             m.e.groups.selectAll();
             MvUi::KeyCode key;
             key.virtualKey = MvUi::kVKeyRight;
             key.modifiers = MvUi::kShift;
             EXPECT_EQ(m.view->onKeyDown(key), 1);
             EXPECT_EQ(m.group(0).range, (KeyRange{7, 17, 0, 127}));
             EXPECT_EQ(m.group(1).range, (KeyRange{107, 127, 0, 127}));
             // The splits move along with the range. A split left at 100 would start outside its
             // group, which now begins at 107.
             EXPECT_EQ(m.group(1).splits()[0].key, 107);
             key.virtualKey = MvUi::kVKeyDelete;
             // Delete is not taken by the map: -1 hands the key on, while 1 above means it was
             // used.
             EXPECT_EQ(m.view->onKeyDown(key), -1);
         }},
        {"a black key pressed low on the strip plays its nearer white neighbour on the slot's channel",
         [](Map& m) {
             // Channel and transposition are set on the slot and not on the view, so the view has
             // to take them over. The press falls back from key 61 to 60, which is sent as 58 with
             // status 93.
             m.current.slot->channel = 3;
             m.current.slot->transpose = 2;
             EXPECT_EQ(m.view->onMouseDown(Point(612, 275), L), 2);
             m.view->onMouseUp(Point(612, 275), L);
             EXPECT_EQ(UiTest::queuedEvents(m.z), (std::vector<std::string>{"93 58 63", "83 58 0"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map m;
        c.run(m);
    }
}

TEST(KeyMapView, DragsWhileAnotherThreadRenders) {
    Map m(1);
    auto wave = EngineTest::sineWave(440, 44100);
    {
        // Wave, split and performance are put in place before the audio thread starts, so the
        // first block it renders already has something to play.
        Zelvic::Lock lock(m.z);
        m.z.addWave(wave.get());
        m.group(0).addWaveSplit(*wave, 0);
        m.z.setCurrentPerformance(m.current.perf.get());
    }
    range(m.group(0), 0, 100);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        EngineTest::Render r(64);
        int n = 0;
        while (!stop.load()) {
            if (n++ % 8 == 0) {
                const auto on = MvPlug::MidiEvent::make(0x90, std::uint8_t(40 + n % 40), 100, 0, 0);
                // This lock ends with the if block, before the next one is taken, so the thread
                // does not hold two at once. The notes run over keys 40 to 79, across the edge
                // being dragged.
                Zelvic::Lock lock(m.z);
                m.z.processEvents(&on, 1);
            }
            Zelvic::Lock lock(m.z);
            r.block(m.z, 64);
        }
    });
    m.view->onMouseDown(Point(1007, 100), L);
    // The press at 1007 is 3 pixels inside the edge of key 100. The moves then sweep from 300 to
    // 1190, and the last lies at 300 + (199 % 90) * 10 = 490, in key 49, the high key expected at
    // the end.
    for (int i = 0; i < 200; ++i) m.view->onMouseMoved(Point(300 + (i % 90) * 10, 100), L);
    m.view->onMouseUp(Point(500, 100), L);
    // The flag must be set before join, or the loop would not end. Put no ASSERT between the start
    // of the thread and join: returning with a joinable thread ends the program.
    stop = true;
    audio.join();
    EXPECT_EQ(m.group(0).range.highKey, 49);
}

// ---- Layout of dropped waves ------------------------------------------------------------

namespace {

// Makes a sine of 4000 samples with the given root; 255 stands for none. Each slice covers 1000
// samples, so four of them fill the wave and a fifth would run past its end.
MvLib::SharedRef<MvPlug::Wave> waveWithRoot(const std::u16string& name, int root, int slices = 0) {
    auto w = EngineTest::sineWave(440, 4000, 44100, std::uint8_t(root));
    w->name = name;
    for (int i = 0; i < slices; ++i) {
        MvPlug::Loop l;
        l.start = std::uint32_t(i * 1000);
        l.end = std::uint32_t(i * 1000 + 999);
        l.mode = MvPlug::Loop::Slice;
        w->loops.push_back(l);
    }
    return w;
}

// Keeps the order of the split list, so comparing the result also checks that the splits stand in
// rising key order.
std::vector<int> splitKeys(const Group& g) {
    std::vector<int> out;
    for (const auto& s : g.splits()) out.push_back(s.key);
    return out;
}

}  // namespace

TEST(KeyMapView, LayoutOfDroppedWaves) {
    struct Case {
        const char* what;
        int mode;                // 1 a new group at the key, 2 into group 0
        int key;                 // the drop key
        int spacing;             // fixedKeyRange
        std::vector<int> roots;  // 255: none
        int slices;              // of each wave
        std::vector<int> answers;
        std::vector<int> splits;
        int highKey;
        bool fixedScaling;
        int questions;
    };
    // Into a group with splits at 36, 48 and 60, three waves from key 40 at a spacing of 5 give 40
    // and 45. The third would fall on 50, past the split at 48, and is left out. With roots 60, 64
    // and 67 the splits start at the midpoints 62 and 65, and the high key is 67 + 5 = 72.
    const std::vector<Case> cases = {
        {"into a group: from the drop key up to the next split",
         2,
         40,
         5,
         {255, 255, 255},
         0,
         {},
         {36, 40, 45, 48, 60},
         80,
         false,
         0},
        {"into a group with no split above", 2, 65, 5, {255}, 0, {}, {36, 48, 60, 65}, 80, false, 0},
        {"onto the group's top key", 2, 80, 5, {255, 255}, 0, {}, {36, 48, 60, 80}, 80, false, 0},
        {"roots at the midpoints, high key past the last root",
         1,
         0,
         1,
         {60, 64, 67},
         0,
         {},
         {0, 62, 65},
         72,
         false,
         0},
        {"rootless waves at the spacing, Fixed",
         1,
         36,
         12,
         {255, 255, 255, 255},
         0,
         {},
         {36, 48, 60, 72},
         83,
         true,
         0},
        {"a last split at 125 ends at 127", 1, 125, 12, {255}, 0, {}, {125}, 127, true, 0},
        {"one sliced wave, slices laid one per key", 1, 50, 12, {60}, 4, {0}, {50, 51, 52, 53}, 67, false, 1},
        {"one sliced wave, the question declined", 1, 50, 12, {60}, 4, {1}, {50}, 70, false, 1},
        {"two sliced waves never ask", 1, 50, 12, {60, 72}, 4, {}, {50, 66}, 78, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map m(1);
        m.z.settings().fixedKeyRange = std::int8_t(c.spacing);
        MapView& v = *m.view;
        MapView::WaveList waves;
        for (std::size_t i = 0; i < c.roots.size(); ++i)
            waves.push_back(waveWithRoot(u"W" + std::u16string(1, char16_t(u'0' + i)), c.roots[i], c.slices));
        // The scripted editor gives these answers to the questions the drop asks, so they must be
        // in place before it. Answer 0 lays the slices out and 1 declines.
        for (int a : c.answers) m.e.answers.push_back(a);
        if (c.mode == 2) {
            Group& g = m.group(0);
            // Builds the target: the first split at 36 gets a wave through setWave, then 48 and 60
            // are added. The group ends at 80, which limits drops above the last split.
            range(g, 36, 80);
            auto w = waveWithRoot(u"X", 255);
            g.setWave(*w);
            for (int k : {48, 60}) g.addWaveSplit(*w, std::int8_t(k));
            v.dropGroup = &g;
        } else {
            v.dropGroup = MvLib::makeRef<Group>();
            // For a new group the low key is where the layout begins, so it has to agree with the
            // key the drop position below points at.
            v.dropGroup->setLowKey(std::int8_t(c.key));
        }
        v.dropMode = c.mode;
        v.dropWaves(waves, c.key * 10 + 5, 100);
        Group& g = *v.dropGroup;
        EXPECT_EQ(splitKeys(g), c.splits);
        EXPECT_EQ(g.range.highKey, c.highKey);
        // Fixed tuning is expected just where waves are spread without using their roots. The mode
        // 2 cases have rootless waves too, but the group was there before and keeps its tuning.
        EXPECT_EQ(g.tuning == TuningFixed, c.fixedScaling);
        EXPECT_EQ(int(m.e.asked.size()), c.questions);
        if (c.questions) {
            EXPECT_EQ(m.e.texts[0], u"Layout slices?");
        }
        if (c.mode == 1) {
            // The new group takes the name of the first wave dropped and is the last in the
            // program. The object handed in as dropGroup is itself entered, so g can be checked
            // directly.
            EXPECT_EQ(g.name, u"W0");
            EXPECT_EQ(m.current.program->groups().back().get(), &g);
        }
        EXPECT_EQ(m.e.groups.currentElement(), &g);
    }
    EXPECT_EQ(countSplits({}), 0);
}

// The arithmetic of a new group's layout, computed apart in Python: the
// split keys by root midpoints or fixed spacing, and the high key after.
TEST(KeyMapView, NewGroupLayoutAgreesWithAnOutsideComputation) {
    // Follows the layout rules without sharing code with the view. Root 255 counts as -1, so
    // rootless waves sort first and take the spacing. Waves with equal roots share the stretch up
    // to the midpoint to the next root, in steps of at least one key. The high key follows from
    // the last split and stays between that split and 127.
    static const char* const oracle = R"(
import sys
roots = [int(r) for r in sys.argv[1].split(',')]
low, spacing, fixed = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == '1'
high = 127
signed = lambda r: r - 256 if r > 127 else r
keys = []
cur = low
if fixed or all(r == 255 for r in roots):
    for r in roots:
        if cur >= high: break
        keys.append((cur, r)); cur += spacing
else:
    items = sorted(roots, key=signed)
    i = 0
    while i < len(items) and items[i] == 255:
        keys.append((cur, 255)); cur += spacing; i += 1
    while i < len(items):
        j = i
        while j < len(items) and items[j] == items[i]: j += 1
        bound = max((items[i] + items[j]) // 2, cur + 1) if j < len(items) else high
        step = max((bound - cur) // (j - i), 1)
        for n in range(i, j):
            keys.append((cur, items[n])); cur += step
        i = j
k, r = keys[-1]
h = k - 1 + spacing if fixed or r == 255 else max(k + 5, r + 5, k + 2 * abs(r - k))
h = max(min(h, 127), k)
print(','.join(str(key) for key, _ in keys), h)
)";
    struct Case {
        std::vector<int> roots;
        int low, spacing;
        bool fixed;
    };
    // Roots 72 48 60 60 from key 10 sort to 48 60 60 72. The first split stands at 10; the
    // midpoint 54 starts the two sixties, which share 54 to 66 in steps of 6, so the keys are 10,
    // 54, 60 and 66. The high key is 66 + 2 * (72 - 66) = 78.
    const std::vector<Case> cases = {
        {{60, 64, 67}, 0, 1, false},
        {{255, 255, 255, 255}, 36, 12, false},
        {{255}, 125, 12, false},
        {{72, 48, 60, 60}, 10, 4, false},
        {{255, 50, 90}, 20, 6, false},
        {{60, 64, 67}, 30, 7, true},
        {{100, 101, 102, 103}, 90, 2, false},
    };
    for (const Case& c : cases) {
        std::string roots;
        for (int r : c.roots) roots += (roots.empty() ? "" : ",") + std::to_string(r);
        SCOPED_TRACE(roots + " from " + std::to_string(c.low));
        const auto expected = MvTest::python(
            oracle, {roots, std::to_string(c.low), std::to_string(c.spacing), c.fixed ? "1" : "0"});
        ASSERT_EQ(expected.status, 0) << expected.err;

        Map m(1);
        m.z.settings().fixedKeyRange = std::int8_t(c.spacing);
        m.view->toggles.forceFixed = c.fixed;
        MapView::WaveList waves;
        for (int r : c.roots) waves.push_back(waveWithRoot(u"W", r));
        m.view->dropMode = 1;
        m.view->dropGroup = MvLib::makeRef<Group>();
        m.view->dropGroup->setLowKey(std::int8_t(c.low));
        m.view->dropWaves(waves, c.low * 10 + 5, 100);
        std::string got;
        for (int k : splitKeys(*m.view->dropGroup)) got += (got.empty() ? "" : ",") + std::to_string(k);
        got += " " + std::to_string(m.view->dropGroup->range.highKey) + "\n";
        // Both sides are compared as text, keys, high key and line end together, so got must be
        // put together just as Python prints it.
        EXPECT_EQ(got, expected.out);
    }
}

TEST(KeyMapView, TheRemapToggleAsksForTheTokenDialogAfterADrop) {
    for (bool on : {false, true}) {
        Map m(1);
        int asked = 0;
        // Counts the requests for the dialog. The layout has made a split here, so the toggle
        // alone decides: one call when it is on and none when it is off.
        m.view->autoMapDropped = [&](const DroppedSplits&) { ++asked; };
        m.view->toggles.autoRemap = on;
        m.view->dropMode = 1;
        m.view->dropGroup = MvLib::makeRef<Group>();
        m.view->dropWaves({waveWithRoot(u"A", 60)}, 5, 100);
        EXPECT_EQ(asked, on ? 1 : 0);
    }
}

TEST(KeyMapView, ASplitNameTooWideForItsSegmentTurnsDownwardsOnlyInATallSegment) {
    struct Case {
        int lowVelocity;
        std::vector<int> keys;  // the named split is the first
        double segmentEnd;      // where the next split, or the group, ends
        bool vertical;
        std::u16string shown;  // empty: no line fits, nothing is drawn
    };
    // The map's keys are 10 pixels wide, so a segment from key 60 to 62 has 20 pixels and one from
    // 60 to 66 has 60. Low velocity 110 leaves a group 17 * 2 + 1 = 35 high, and 124 leaves 7, of
    // which the inset of 2 at either end takes 4.
    const Case cases[] = {
        {0, {60, 62}, 620, true, u"Narrow name"},  // two keys wide, the group's full height
        {0, {60, 61}, 610, true, u""},             // one key of ten pixels: thinner than a line
        {0, {60}, 800, false, u"Narrow name"},     // the name fits across
        // Too wide, and the segment is flatter than wide: shortened across it.
        {110, {60, 66}, 660, false, u"Narrow\u2026"},
        {124, {60, 62}, 620, false, u""},  // three pixels high: no line of text fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "splits " << c.keys.size() << " velocity " << c.lowVelocity);
        Map m(1);
        Group& g = m.group(0);
        range(g, 60, 79, c.lowVelocity);
        auto named = EngineTest::sineWave(440, 100), other = EngineTest::sineWave(220, 100);
        named->name = u"Narrow name";
        other->name = u"X";
        // The group starts with a split of its own. It is removed so that the named wave is the
        // first split and the next key in the list ends its segment.
        g.clearSplits();
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            g.addWaveSplit(i ? *other : *named, std::int8_t(c.keys[i]));
        auto ctx = m.paint();
        std::vector<MvUiTest::Call> drawn;
        // Matching by the first letters finds the whole name and the shortened one alike. The
        // other wave and the group have names that start differently.
        for (const auto& call : ctx->of("drawString"))
            if (call.text.rfind(u"Nar", 0) == 0) drawn.push_back(call);
        if (c.shown.empty()) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        const MvUiTest::Call& d = drawn[0];
        EXPECT_TRUE(d.text == c.shown);
        const Rect r = m.view->groupRect(g);
        const double fs = d.fontSize, top = r.top + 2;
        EXPECT_EQ(d.rotation, c.vertical ? 90 : 0);
        if (c.vertical) {
            // Down the segment from its top: the box, two lines wide at most, turned about its top square.
            const double w = std::min(601 + 2 * fs, c.segmentEnd - 1) - 601;
            // The text is laid out across and then turned by 90 degrees about the centre of the
            // square at the top of its box. That square maps onto itself, so the line runs down
            // from the top and stays between 601 and 601 + w.
            EXPECT_EQ(d.rotationCentre, Point(601 + w / 2, top + w / 2));
            // The clip is given as it lies before the turn: its width is the length down the
            // segment, 251 pixels for a full-height group, and its height is the width w of the
            // box.
            EXPECT_EQ(d.clip, Rect(601, top, 601 + (r.bottom - 2 - top), top + w));
        } else {
            EXPECT_EQ(d.points.at(0).x, 601);
            EXPECT_EQ(d.clip, Rect(601, top, c.segmentEnd - 1, std::min(top + 2 * fs, r.bottom - 2)));
            // Whole inside its box.
            EXPECT_LE(601 + 0.6 * fs * double(d.text.size()), c.segmentEnd - 1);
        }
    }
}

// A kit as General MIDI sets have them: one group per key, each playing one
// sound whose name is longer than a key is wide, two groups stacked on one
// key, and one group of three keys with a split on each. At every zoom each
// name drawn lies inside its own group, whole or shortened with an ellipsis,
// is not cut by its clip, and meets no other name; a key too narrow for a
// line of text shows no name at all.
TEST(KeyMapView, EveryNameStaysInsideItsSplitAndMeetsNoOtherAtAnyZoom) {
    constexpr int kFirst = 35, kLast = 81;
    const int groups = kLast - kFirst + 1 + 2;
    Map m(groups);
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
    // Leads from a drawn text back to its group, so the names must be unique. The number near
    // their start also keeps shortened names apart.
    std::map<std::u16string, std::size_t> owner;  // name -> group index
    auto name = [](const char* prefix, int n, const char* rest) {
        std::string s = prefix + std::to_string(n) + rest;
        return std::u16string(s.begin(), s.end());
    };
    for (int i = 0; i < groups; ++i) {
        Group& g = m.group(std::size_t(i));
        // The last two: a second group on the first key, and a group of
        // three keys above the kit.
        const int low = i < groups - 2 ? kFirst + i : i == groups - 2 ? kFirst : 90;
        range(g, low, i == groups - 1 ? 92 : low);
        g.name = name("G", i, " Orchestra Kit");
        owner[g.name] = std::size_t(i);
        g.clearSplits();
        for (int k = low; k <= g.range.highKey; ++k) {
            waves.push_back(EngineTest::sineWave(440, 100));
            // Ten numbers are set aside for each group, so the three splits of the last group,
            // number 48, become S480, S481 and S482 and meet no other group's.
            waves.back()->name = name("S", i * 10 + (k - low), " Crash Cymbal Long");
            owner[waves.back()->name] = std::size_t(i);
            g.addWaveSplit(*waves.back(), std::int8_t(k));
        }
    }
    // As tall as the test's frame, and as low as the editor's map at its size,
    // where a downward name must end above its group's name.
    for (const double height : {282.0, 110.0})
        for (const int zoom : {0, 2, 5}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " height " << height);
            // changeZoom takes a difference, so the present level is subtracted to reach the one
            // wanted. The view is then given the width that belongs to it: 5, 20 and 50 pixels a
            // key.
            m.view->changeZoom(zoom - m.view->zoomX, 0);
            const double width = zoom == 0 ? 640 : 1280 * zoom;
            m.view->setViewSize(Rect(0, 0, width, height));
            MvUiTest::RecordingContext c(Rect(0, 0, width, height));
            m.view->drawRect(c, Rect(0, 0, width, height));
            std::vector<Rect> inks;
            // There are 51 splits in all: 47 in the kit, one in its stacked twin and three in the
            // last group. One of the two on key 35 gives way, which leaves 50 names.
            int splitNames = 0;
            for (const auto& call : c.of("drawString")) {
                // The grid's labels are numbers and note names.
                if (call.text.empty() || (call.text[0] != u'G' && call.text[0] != u'S')) continue;
                std::u16string shown = call.text;
                const bool shortened = !shown.empty() && shown.back() == u'\u2026';
                if (shortened) shown.pop_back();
                std::vector<std::size_t> of;
                for (const auto& [n, g] : owner)
                    if (shortened ? n.rfind(shown, 0) == 0 : n == shown) of.push_back(g);
                // A text cut so short that it fits several names, or one that fits none, fails
                // here. What is left of a name must still tell which split it belongs to.
                ASSERT_EQ(of.size(), 1u)
                    << "not one name's text: " << std::string(shown.begin(), shown.end());
                if (call.text[0] == u'S') ++splitNames;
                const double fs = call.fontSize, tw = 0.6 * fs * double(call.text.size());
                const Point p = call.points.at(0);
                // Along its line the text lies inside the clip: nothing is cut.
                EXPECT_GE(p.x, call.clip.left - 1e-9);
                EXPECT_LE(p.x + tw, call.clip.right + 1e-9);
                // The box the letters cover, estimated from the font size: 0.6 of it for each
                // character's width, 0.8 above the base line and 0.2 below.
                Rect ink(p.x, p.y - 0.8 * fs, p.x + tw, p.y + 0.2 * fs);
                if (call.rotation == 90) {
                    // A quarter turn clockwise about the centre.
                    const Point o = call.rotationCentre;
                    // With y pointing down, a clockwise quarter turn takes an offset (dx, dy) to
                    // (-dy, dx). The old bottom becomes the new left edge and the old left becomes
                    // the top.
                    ink = Rect(o.x - (ink.bottom - o.y), o.y + (ink.left - o.x), o.x - (ink.top - o.y),
                               o.y + (ink.right - o.x));
                }
                const Rect r = m.view->groupRect(m.group(of[0]));
                EXPECT_GE(ink.left, r.left);
                EXPECT_LE(ink.right, r.right);
                EXPECT_GE(ink.top, r.top - 0.2 * fs);  // a descender may reach the frame
                EXPECT_LE(ink.bottom, r.bottom + 0.2 * fs);
                // Boxes that only touch do not count as meeting. The new box is added after the
                // loop, so it is compared with the earlier ones and not with itself.
                for (const Rect& other : inks)
                    EXPECT_FALSE(ink.left < other.right && other.left < ink.right && ink.top < other.bottom &&
                                 other.top < ink.bottom)
                        << std::string(call.text.begin(), call.text.end());
                inks.push_back(ink);
            }
            // Five pixels a key carry no name; twenty and fifty carry every
            // split's but the one under its stacked twin's.
            if (zoom == 0)
                EXPECT_EQ(splitNames, 0);
            else
                EXPECT_EQ(splitNames, kLast - kFirst + 1 + 3);
        }
}

// A kit of one-key groups on 35..81 in the editor's zoom pane, as low as the
// editor shows it. The pane's buttons keep the selected group in view when
// it showed, else the middle; the wheel keeps the key under the pointer.
namespace {
// Paints inside each zoom step, as the window's repaint at once does on screen.
struct PaintedMapView : MapView {
    PaintedMapView(Editor& e, MvUiTest::HeadlessFrame& f) : MapView(e), frame(f) {}
    // The base class changes the zoom first, so the paint already shows the new scale before
    // control returns to the caller. Scrolling worked out after the step must cope with that early
    // paint. The frame is held by reference and must outlive the view.
    void zoom(int dx, int dy) override {
        MapView::zoom(dx, dy);
        frame.paint();
    }
    MvUiTest::HeadlessFrame& frame;
};
}  // namespace

TEST(KeyMapView, ZoomStepsKeepTheSelectionOrThePointersKeyInView) {
    constexpr int kFirst = 35, kLast = 81;
    // Covers no selection, the group at key 70 and the group at key 40, so the place to keep lies
    // on either side of the kit's middle.
    for (const int selected : {-1, 70 - kFirst, 40 - kFirst}) {
        SCOPED_TRACE(testing::Message() << "selected group " << selected);
        MvUiTest::ScopedTestSupport support;
        MvUiTest::HeadlessFrame hf{700, 200};
        UiTest::Fixture fx;
        UiTest::CurrentProgram current(*fx.plugin, fx.editor, kLast - kFirst + 1);
        for (int k = kFirst; k <= kLast; ++k) range(current.group(std::size_t(k - kFirst)), k, k);
        auto view = MvLib::makeRef<PaintedMapView>(fx.editor, hf);
        auto pane = MvLib::SharedRef<ZoomScrollPane>::adopt(ZoomScrollPane::create(view.get()));
        hf->addView(pane.get());
        pane->setViewSize(Rect(0, 0, 650, 130));
        hf.paint();
        fx.editor.groups.clear();
        if (selected >= 0) fx.editor.groups.selectItem(&current.group(std::size_t(selected)), true);
        // Read before the first step, because without a selection the middle of this area is what
        // must stay in view. Dividing by the key width turns it into a key position that holds at
        // every zoom.
        const Rect first = pane->getVisibleArea();
        // Where the view should stay: the selection, else the middle key.
        const double keep =
            selected >= 0 ? kFirst + selected + 0.5 : (first.left + first.getWidth() / 2) / view->keyWidth;
        for (int step = 1; step <= 5; ++step) {
            // Sends the zoom button's message directly, without a sender. Five steps reach the
            // highest level, where a key is 50 pixels wide and the pane of 650 shows about 13 of
            // the 128 keys.
            view->notify(nullptr, kMsgZoomInX);
            hf.paint();
            ASSERT_EQ(view->zoomX, step);
            const Rect seen = pane->getVisibleArea();
            // The same key position is turned into pixels at the new scale. It need not stay at
            // the same place in the pane, only inside the visible part.
            const double x = keep * view->keyWidth;
            EXPECT_GE(x, seen.left) << step;
            EXPECT_LE(x, seen.right) << step;
            // Never scrolled off the kit.
            EXPECT_LT(seen.left, (kLast + 1) * view->keyWidth) << step;
            EXPECT_GT(seen.right, kFirst * view->keyWidth) << step;
        }
    }
    // The wheel over key 50: the key stays under the pointer.
    MvUiTest::ScopedTestSupport support;
    MvUiTest::HeadlessFrame hf{700, 200};
    UiTest::Fixture fx;
    UiTest::CurrentProgram current(*fx.plugin, fx.editor, 1);
    auto view = MvLib::makeRef<PaintedMapView>(fx.editor, hf);
    auto pane = MvLib::SharedRef<ZoomScrollPane>::adopt(ZoomScrollPane::create(view.get()));
    hf->addView(pane.get());
    pane->setViewSize(Rect(0, 0, 650, 130));
    hf.paint();
    for (int notch = 0; notch < 3; ++notch) {
        const Rect seen = pane->getVisibleArea();
        // Worked out anew for each notch, since both the key width and the scroll position have
        // changed. x is the middle of key 50 in the view, and offset is its distance from the
        // pane's left edge.
        const double x = 50.5 * view->keyWidth, offset = x - seen.left;
        view->onWheel(Point(x, 20), MvUi::kVerticalWheel, 1.0, 0);
        hf.paint();
        // Each notch may shift the key by at most one pixel, which leaves room for rounding the
        // scroll position. The comparison is with the place just before the notch.
        EXPECT_NEAR(50.5 * view->keyWidth - pane->getVisibleArea().left, offset, 1.0) << notch;
    }
}
