// The key map's geometry and audition strip, key-strip group selection,
// mute and solo of groups with undo, and waves dropped on the map.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/Fixtures.h"
#include "zelvic/ui/commands/MuteSolo.h"
#include "zelvic/ui/panes/mapper/KeyMapGeometry.h"
#include "zelvic/ui/tests/EditorTestSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace ZV::Ui::KeyboardMapper;
using MvUi::Point;
using MvUi::Rect;

namespace {

// A program of groups G0.. as the current program, and a map 1280 wide
// with a map height of 254.
struct Map {
    // fx is declared before the references and before current, so the plugin and editor exist when
    // z, e and current are built. program is a reference into current and follows it if it is
    // pointed at another program.
    explicit Map(int groups = 3)
        : z(*fx.plugin), e(fx.editor), current(z, e, groups), program(current.program) {
        view = MvLib::makeRef<MapView>(e);
        // The strip height is added on top of the 254 map pixels, so one velocity step is exactly
        // 2 pixels and one key exactly 10. The pixel numbers in the tests below rest on this size.
        view->setViewSize(Rect(0, 0, 1280, 254 + MapView::kStripHeight));
    }
    Group& group(std::size_t i) { return current.group(i); }
    // Takes a snapshot of the solo state of the groups in program order, so a whole row can be
    // compared at once after an action, an undo or a redo.
    std::vector<int> bits() {
        std::vector<int> out;
        for (auto& g : program->groups()) out.push_back(g->soloBits);
        return out;
    }

    UiTest::Fixture fx;
    Zelvic& z;
    UiTest::ScriptedEditor& e;
    UiTest::CurrentProgram current;
    MvLib::SharedRef<Program>& program;
    MvLib::SharedRef<MapView> view;
};

}  // namespace

TEST(KeyMap, GeometryFollowsTheWorkedValues) {
    Map m;
    EXPECT_EQ(m.view->keyWidth, 10);
    EXPECT_EQ(m.view->velocityHeight, 254);
    // A position left or right of the keyboard is held at the end keys: -5 gives 0 and 1300 gives
    // 127. Inside, the key is x / 10 rounded down, so 635 gives 63.
    for (auto [x, key] : {std::pair{635.0, 63}, {-5.0, 0}, {1300.0, 127}, {0.0, 0}, {1279.9, 127}})
        EXPECT_EQ(m.view->xToKey(x), key) << x;
    // Velocity is 127 - y / 2 rounded down, so y = 127 gives 63.5 and then 63. Above the map it is
    // held at 127, but below it is not held at 0: y = 255 gives -1, which tells the strip from the
    // map.
    for (auto [y, velocity] : {std::pair{0.0, 127}, {127.0, 63}, {254.0, 0}, {255.0, -1}, {-40.0, 127}})
        EXPECT_EQ(m.view->yToVelocity(y), velocity) << y;
    const KeyVelocity kv = m.view->pointToKeyVelocity(635, 127);
    EXPECT_EQ(kv.key, 63);
    EXPECT_EQ(kv.velocity, 63);

    // White keys reach the bottom of the strip, black ones 16 pixels down.
    EXPECT_EQ(m.view->keyRect(60), Rect(600, 254, 610, 281));
    EXPECT_EQ(m.view->keyRect(61), Rect(610, 254, 620, 270));
    // The right edge is the start of the key after the last one, (71 + 1) * 10 = 720. The bottom
    // is one pixel past the low velocity's line: velocity 0 ends at 254 + 1, and velocity 64 alone
    // covers 126 to 127.
    EXPECT_EQ(m.view->rangeRect(60, 71, 0, 127), Rect(600, 0, 720, 255));
    EXPECT_EQ(m.view->rangeRect(0, 0, 64, 64), Rect(0, 126, 10, 127));
    Group& g = m.group(0);
    g.setHighKey(71);
    g.setLowKey(60);
    EXPECT_EQ(m.view->groupRect(g), Rect(600, 0, 720, 255));

    // Between two sizes; the strip stays out of the vertical scale.
    const Point p = m.view->zoomedPoint(Point(320, 64), Point(640, 128 + MapView::kStripHeight));
    // The old size is 640 by 156 with the strip. Without its 28 pixels the map was 128 high, so y
    // = 64 becomes 64 * 254 / 128 = 127, while x doubles with the width. Scaling by the full
    // heights would give about 116.
    EXPECT_EQ(p, Point(640, 127));

    // The shown key is the sent key plus the transposition, and keyFromShownKey must stay its
    // exact inverse, since the one serves lighting keys and the other playing them.
    m.view->midi.transpose = 12;
    EXPECT_EQ(m.view->shownKey(48), 60);
    EXPECT_EQ(m.view->keyFromShownKey(60), 48);
}

TEST(KeyMap, ZoomFactorSetsTheKeyWidth) {
    Map m;
    m.view->zoomX = 2;
    m.view->setViewSize(Rect(0, 0, 1280, 300));
    // With zoomX at 1 or more the key width is 10 pixels times the factor and does not come from
    // the view's width: 1280 / 128 would give 10 here, not 20.
    EXPECT_EQ(m.view->keyWidth, 20);
    EXPECT_EQ(m.view->velocityHeight, 272);
}

using UiTest::queuedEvents;

// The modifiers choose the velocity: none 63, Shift 90, Ctrl 25 and both 127. A press on another
// key first releases the one that sounds, so every note-on in the list is followed by its note-off
// before the next begins.
TEST(KeyMap, StripPressesPlayOneNoteWithTheModifiersVelocity) {
    Map m;
    MapView& v = *m.view;
    v.midi.channel = 2;
    const double y = 260;  // upper strip
    v.press(Point(605, y), 0);
    v.press(Point(605, y), 0);  // the same key: no second note
    v.press(Point(615, y), MvUi::kShift);
    v.press(Point(625, y), MvUi::kControl);
    v.press(Point(635, y), MvUi::kShift | MvUi::kControl);
    v.stopKey();
    // The second stop must send nothing, because the first has already set playedKey to 255, the
    // value for no key. The expected list therefore ends with a single release of key 63.
    v.stopKey();
    EXPECT_EQ(queuedEvents(m.z), (std::vector<std::string>{"92 60 63", "82 60 0", "92 61 90", "82 61 0",
                                                           "92 62 25", "82 62 0", "92 63 127", "82 63 0"}));
    EXPECT_EQ(v.playedKey, 255);
}

// Black keys end at y = 270, so a press at 275 lies below key 61, which spans x from 610 to 620.
// Its middle, 615, decides: 612 plays 60 and 618 plays 62.
TEST(KeyMap, LowerStripFallsBackToTheNearerWhiteKey) {
    Map m;
    MapView& v = *m.view;
    v.press(Point(612, 275), 0);  // key 61, nearer its left edge
    EXPECT_EQ(v.playedKey, 60);
    v.press(Point(618, 275), 0);
    EXPECT_EQ(v.playedKey, 62);
    v.press(Point(612, 265), 0);  // the upper part shows the black key
    EXPECT_EQ(v.playedKey, 61);
}

TEST(KeyMap, TransposedNotesOutsideTheKeyboardAreNotSent) {
    Map m;
    MapView& v = *m.view;
    v.midi.channel = 16;  // all channels: sent on the first
    v.midi.transpose = 12;
    // Shown key 5 less the transposition of 12 is -7, which is no MIDI key, so nothing is queued.
    // The key is still remembered as pressed, in shown numbering.
    v.playKey(5, 63);
    EXPECT_TRUE(m.z.eventQueue().empty());
    EXPECT_EQ(v.playedKey, 5);
    v.playKey(20, 63);
    // Shown key 20 is sent as 8. No note-off for key 5 comes before it, since that key never
    // sounded; a release sent for it would carry a key number out of range.
    EXPECT_EQ(queuedEvents(m.z), (std::vector<std::string>{"90 8 63"}));
    EXPECT_EQ(v.playedKey, 20);
}

TEST(KeyMap, StripPressSoundsAtTheKeysPitch) {
    UiTest::Fixture fx;
    Zelvic& z = *fx.plugin;
    z.setBlockSize(256);
    auto wave = EngineTest::sineWave(440, 44100, 44100, 69);
    EngineTest::Bound bound = EngineTest::install(z, *wave, 0);
    MapView view(fx.editor);
    view.setViewSize(Rect(0, 0, 1280, 282));
    view.midi.channel = 0;
    view.press(Point(815, 260), 0);  // key 81, an octave above the root
    EngineTest::Render r(256);
    for (int i = 0; i < 40; ++i) r.block(z, 256);
    // The first 2048 frames are left out so that the note's start does not disturb the
    // measurement. The 40 blocks of 256 frames give 10240, exactly the 2048 skipped plus the 8192
    // measured.
    const std::vector<float> middle(r.left.begin() + 2048, r.left.begin() + 2048 + 8192);
    EXPECT_NEAR(MvTest::peakFrequency(middle, 44100), 880.0, 2.0);
    view.stopKey();
}

TEST(KeyMap, KeyStripSelectsAndDeselectsTheGroupsAtAKey) {
    Map m(4);
    // Key 38 lies in groups 0, 1 and 3, key 65 in group 2 alone, key 52 in groups 1, 2 and 3, and
    // key 100 in none. The counts returned below follow from these overlaps.
    auto range = [&](std::size_t i, int lo, int hi) {
        m.group(i).setHighKey(std::int8_t(hi));
        m.group(i).setLowKey(std::int8_t(lo));
    };
    range(0, 0, 40);
    range(1, 30, 60);
    range(2, 50, 70);
    range(3, 35, 55);
    int calls = 0;
    auto sub = m.e.groups.listen([&](GroupSelection&) { ++calls; });
    m.e.groups.select(2, true);
    calls = 0;

    // Ctrl: exclusive; no group at the key changes nothing.
    EXPECT_EQ(selectGroupsAtKey(m.e.groups, 100, true), 0);
    EXPECT_EQ(m.e.groups.indices, (std::set<unsigned>{2}));
    // An exclusive selection at a key without groups must not clear first and search afterwards:
    // the old selection stays and the listeners hear nothing.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(selectGroupsAtKey(m.e.groups, 38, true), 3);
    EXPECT_EQ(m.e.groups.indices, (std::set<unsigned>{0, 1, 3}));
    EXPECT_EQ(m.e.groups.current, 3);
    // Ctrl+Shift keeps what was selected.
    EXPECT_EQ(selectGroupsAtKey(m.e.groups, 65, false), 1);
    EXPECT_EQ(m.e.groups.indices, (std::set<unsigned>{0, 1, 2, 3}));
    EXPECT_EQ(m.e.groups.current, 2);
    // Alt deselects.
    calls = 0;
    EXPECT_EQ(deselectGroupsAtKey(m.e.groups, 52), 3);
    EXPECT_EQ(m.e.groups.indices, (std::set<unsigned>{0}));
    // Listeners are told once for each group taken out, here 1, 2 and 3, which matches the count
    // that deselectGroupsAtKey returns.
    EXPECT_EQ(calls, 3);
}

// ---- Mute and solo ---------------------------------------------------------------

TEST(MuteSolo, SoloRuleOverThreeGroupsWithUndoAndRedo) {
    // The rows are compared as whole values, so a group is in one state at a time. While some
    // group is soloed, a group without solo reads B, except one the user muted, which keeps U.
    constexpr int S = MvPlug::Soloable::Solo, U = MvPlug::Soloable::MutedByUser,
                  B = MvPlug::Soloable::MutedBySolo;
    struct Step {
        const char* what;
        int group;  // -1: mute of group 2 by the user
        bool on;
        std::vector<int> after;
    };
    // In the second sequence soloing C replaces its U with S. Taking A's solo off while C is still
    // soloed turns A to B, and taking off the last solo clears the whole row, so C's earlier mute
    // does not come back that way.
    const std::vector<std::vector<Step>> sequences = {
        {{"solo A", 0, true, {S, B, B}},
         {"solo B", 1, true, {S, S, B}},
         {"unsolo A", 0, false, {B, S, B}},
         {"unsolo B", 1, false, {0, 0, 0}}},
        {{"mute C", -1, true, {0, 0, U}},
         {"solo A", 0, true, {S, B, U}},
         {"solo C", 2, true, {S, B, S}},
         {"unsolo A", 0, false, {B, B, S}},
         {"unsolo C", 2, false, {0, 0, 0}}},
    };
    for (const auto& sequence : sequences) {
        Map m;
        std::vector<std::vector<int>> states{m.bits()};
        for (const Step& s : sequence) {
            SCOPED_TRACE(s.what);
            UiActionRef a;
            if (s.group < 0)
                a = UiActionRef::adopt(new MuteAction<Group>(&m.group(2), s.on));
            else
                a = UiActionRef::adopt(new SoloAction<Group, Program::Groups>(&m.group(std::size_t(s.group)),
                                                                              m.program->groups(), s.on));
            EXPECT_EQ(a->kind, std::uint8_t(Edit::GroupMuteSolo));
            m.e.perform(a.get());
            EXPECT_EQ(m.bits(), s.after);
            states.push_back(m.bits());
        }
        // states holds the start and one row per step, and the program now stands at the last row.
        // The loop therefore begins one before it: with five rows it checks 3, 2, 1 and 0.
        for (std::size_t i = states.size() - 1; i-- > 0;) {
            m.e.undo();
            EXPECT_EQ(m.bits(), states[i]) << "undo to " << i;
        }
        for (std::size_t i = 1; i < states.size(); ++i) {
            m.e.redo();
            EXPECT_EQ(m.bits(), states[i]) << "redo to " << i;
        }
    }
}

TEST(MuteSolo, UndoingASoloGivesBackTheUsersMute) {
    Map m;
    m.group(1).setMuted(true);
    auto solo =
        UiActionRef::adopt(new SoloAction<Group, Program::Groups>(&m.group(1), m.program->groups(), true));
    m.e.perform(solo.get());
    EXPECT_EQ(m.group(1).soloBits, MvPlug::Soloable::Solo);  // a soloed group is heard
    // Unlike taking the solo off, undo restores the bits from before the action, for the
    // neighbours as well. Group 1 gets its MutedByUser back and groups 0 and 2 return to 0.
    m.e.undo();
    EXPECT_EQ(m.bits(), (std::vector<int>{0, MvPlug::Soloable::MutedByUser, 0}));
    // A solo that changes nothing is not queued.
    const std::size_t queued = m.e.undoActions().size();
    // After the undo group 1 is already muted by the user, so this mute changes nothing. Queued
    // all the same, it would cost the user an undo that does nothing visible.
    auto again = UiActionRef::adopt(new MuteAction<Group>(&m.group(1), true));
    m.e.perform(again.get());
    EXPECT_EQ(m.e.undoActions().size(), queued);
}

TEST(MuteSolo, SlotsFollowTheSameRule) {
    Map m;
    auto second = MvLib::makeRef<ProgramSlot>(1, m.program.get(), 0);
    m.current.perf->addSlot(second.get());
    auto& slots = m.current.perf->slots();
    // The same action template works on the slots of a performance. Its kind differs from the
    // groups' one, so the undo list can tell the two apart.
    auto solo =
        UiActionRef::adopt(new SoloAction<ProgramSlot, Performance::Slots>(slots[1].get(), slots, true));
    EXPECT_EQ(solo->kind, std::uint8_t(Edit::SlotMuteSolo));
    m.e.perform(solo.get());
    EXPECT_EQ(slots[0]->soloBits, MvPlug::Soloable::MutedBySolo);
    m.e.undo();
    EXPECT_EQ(slots[0]->soloBits, 0);
}

// ---- Drops -------------------------------------------------------------------

namespace {

MapView::WaveList wavesWithRoots(const std::vector<int>& roots) {
    MapView::WaveList out;
    for (int r : roots) out.push_back(EngineTest::sineWave(440, 64, 44100, std::uint8_t(r)));
    return out;
}

// Velocity ranges of the layer groups, highest first, from a copy of the
// rounding in Python.
std::vector<std::pair<int, int>> pythonRanges(int n) {
    // For n = 2 the step is 63.5: 127 + 1 - 63.5 = 64.5 rounds to 65, giving 65 to 127, and the
    // next layer's top is 64. The last layer's low end is set to 0, so rounding leaves no gap at
    // the bottom.
    const auto r = MvTest::python(
        "import sys, math\n"
        "n = int(sys.argv[1]); step = max(127.0 / n, 1.0); hi = 127; out = []\n"
        "for i in range(n):\n"
        "    v = hi + 1 - step\n"
        "    low = int(v + 0.5) if v > 0 else -int(-v + 0.5)\n"
        "    low = min(max(low, 0), 127)\n"
        "    high = 127 if hi >= 127 else max(hi, low)\n"
        "    out.append([low, high]); hi = low - 1\n"
        "out[-1][0] = 0\n"
        "print(' '.join('%d,%d' % tuple(p) for p in out))\n",
        {std::to_string(n)});
    // An ASSERT would not compile here, because it returns without a value and this function
    // returns a vector. On failure the list comes out short, and the caller's size check stops the
    // test.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::pair<int, int>> out;
    std::istringstream s(r.out);
    std::string item;
    while (s >> item) {
        const auto comma = item.find(',');
        out.emplace_back(std::stoi(item.substr(0, comma)), std::stoi(item.substr(comma + 1)));
    }
    return out;
}

// Drops into a fresh group, by default at key 60. The change scope spans the whole drop and closes
// on return, so callers look at the finished edit, with its undo step already queued.
void dropNew(Map& m, const MapView::WaveList& waves, double x = 605, double y = 100) {
    m.view->dropMode = 1;
    m.view->dropGroup = MvLib::makeRef<Group>();
    Editor::ChangeScope waveList(m.e, Edit::WaveList);
    m.view->dropWaves(waves, x, y);
}

}  // namespace

TEST(KeyMapDrop, VelocityLayersDivideTheRangeInBothOrders) {
    // 127 is the edge case where the step is exactly 1: the first layer is velocity 127 alone, and
    // the last covers 0 to 1 because its low end is forced to 0.
    for (int n : {1, 2, 3, 4, 8, 127}) {
        const auto expected = pythonRanges(n);
        for (bool highToLow : {true, false}) {
            SCOPED_TRACE(testing::Message() << n << (highToLow ? " high to low" : " low to high"));
            Map m(0);
            m.view->toggles.velocity = true;
            m.view->toggles.highToLow = highToLow;
            m.view->toggles.forceFixed = true;  // one layer per wave
            dropNew(m, wavesWithRoots(std::vector<int>(std::size_t(n), 60)));
            const auto& groups = m.program->groups();
            ASSERT_EQ(groups.size(), std::size_t(n));
            ASSERT_EQ(expected.size(), std::size_t(n));
            for (int i = 0; i < n; ++i) {
                // Low to high: the first dropped wave gets the lowest range.
                const Group& g = *groups[std::size_t(highToLow ? i : n - 1 - i)];
                EXPECT_EQ(g.range.lowVelocity, expected[std::size_t(i)].first) << i;
                EXPECT_EQ(g.range.highVelocity, expected[std::size_t(i)].second) << i;
            }
            if (n == 2) {
                EXPECT_EQ(expected, (std::vector<std::pair<int, int>>{{65, 127}, {0, 64}}));
            }
            EXPECT_EQ(m.e.groups.indices.size(), std::size_t(n));
            // Groups stand in the order the waves were dropped, so in both orders the current
            // group is the one with the lowest velocities: the last one from high to low, the
            // first one from low to high.
            EXPECT_EQ(m.e.groups.currentElement(), groups[std::size_t(highToLow ? n - 1 : 0)].get());
        }
    }
}

TEST(KeyMapDrop, ManyLayersStayWithinTheVelocityRange) {
    Map m(0);
    m.view->toggles.velocity = true;
    m.view->toggles.forceFixed = true;
    // There are more waves than velocities. The step cannot fall below 1, so 128 layers use up 127
    // down to 0 and the remaining 72 must be held at 0 instead of turning negative.
    dropNew(m, wavesWithRoots(std::vector<int>(200, 60)));
    ASSERT_EQ(m.program->groups().size(), 200u);
    for (const auto& g : m.program->groups()) {
        EXPECT_GE(g->range.lowVelocity, 0);
        EXPECT_LE(g->range.lowVelocity, g->range.highVelocity);
    }
}

// With partitioning on, a root that comes again starts a new layer, so 60 62 64 60 62 64 makes two
// layers of three splits. Forced fixed spacing, or partitioning switched off, gives one layer per
// wave.
TEST(KeyMapDrop, RootKeysPartitionTheDropIntoLayers) {
    struct Case {
        std::vector<int> roots;
        bool partitions;
        bool forceFixed;
        std::size_t layers;
    } cases[] = {
        {{60, 62, 64, 60, 62, 64}, true, false, 2},
        {{60, 62, 64, 60, 62, 64}, false, false, 6},
        {{60, 62, 64, 60, 62, 64}, true, true, 6},
        {{60, 60, 60}, true, false, 3},
    };
    for (const Case& c : cases) {
        Map m(0);
        m.z.settings().enableLayerPartitions = c.partitions;
        m.view->toggles.velocity = true;
        m.view->toggles.forceFixed = c.forceFixed;
        dropNew(m, wavesWithRoots(c.roots), 0, 0);
        EXPECT_EQ(m.program->groups().size(), c.layers);
        if (c.layers == 2) {
            for (const auto& g : m.program->groups()) EXPECT_EQ(g->splits().size(), 3u);
        }
    }
}

TEST(KeyMapDrop, SingleWaveOrExistingGroupIsLaidOutWithoutLayers) {
    Map m(1);
    m.view->toggles.velocity = true;
    dropNew(m, wavesWithRoots({60}));
    ASSERT_EQ(m.program->groups().size(), 2u);
    EXPECT_EQ(m.e.groups.currentElement(), m.program->groups()[1].get());
    EXPECT_EQ(m.program->groups()[1]->range.lowVelocity, 0);

    // Mode 2 maps into the group under the pointer, whatever the toggles.
    m.view->dropMode = 2;
    m.view->dropGroup = m.program->groups()[0];
    Editor::ChangeScope waveList(m.e, Edit::WaveList);
    m.view->dropWaves(wavesWithRoots({60, 62, 64}), 400, 100);
    EXPECT_EQ(m.program->groups().size(), 2u);
    // The velocity toggle is still on, yet the three waves become three splits of group 0 and no
    // group is added.
    EXPECT_EQ(m.program->groups()[0]->splits().size(), 3u);
}

namespace {

// Lays nothing out, so that only the drop's own steps act.
struct NoLayout : MapView {
    using MapView::MapView;
    // dropWaves calls this where the splits would be made. Left empty, it keeps the group's splits
    // at 40, 50 and 60, so the selection and auto-map steps can be checked alone.
    void layoutWaves(const WaveList&) override {}
};

}  // namespace

TEST(KeyMapDrop, SelectsTheSplitUnderTheDropKeyAndAutoMapsOnlySplitsItMade) {
    Map m(2);
    Group& g = m.group(0);
    const auto wave = EngineTest::sineWave(440, 64);
    g.clearSplits();
    for (int key : {40, 50, 60}) g.addWaveSplit(*wave, std::int8_t(key));
    auto view = MvLib::makeRef<NoLayout>(m.e);
    view->setViewSize(Rect(0, 0, 1280, 282));
    int autoMaps = 0, splitCalls = 0;
    view->toggles.autoRemap = true;
    view->autoMapDropped = [&](const DroppedSplits&) { ++autoMaps; };
    auto sub = m.e.splits.listen([&](SplitSelection&) { ++splitCalls; });
    struct Case {
        double x;
        int split;
    } cases[] = {{100, 0}, {455, 0}, {505, 1}, {555, 1}, {1275, 2}};
    // The drop key picks the last split that starts at or below it: x = 455 is key 45 and gives
    // split 0, 555 is key 55 and gives split 1. Key 10 lies below them all and takes the first.
    for (const Case& c : cases) {
        view->dropMode = 2;
        view->dropGroup = m.program->groups()[0];
        splitCalls = 0;
        {
            Editor::ChangeScope waveList(m.e, Edit::WaveList);
            view->dropWaves(wavesWithRoots({60}), c.x, 300);
        }
        EXPECT_EQ(m.e.groups.currentElement(), &g);
        EXPECT_EQ(m.e.splits.current, c.split) << c.x;
        // Two neighbouring cases end on the same index, and the listeners must be told even then.
        // How many calls a drop makes is left open.
        EXPECT_GE(splitCalls, 1);
    }
    // The group holds splits, but none the drop made: nothing to remap.
    EXPECT_EQ(autoMaps, 0);

    // A layout that entered no group leaves no group selected: no auto-map,
    // the split selection cleared and its listeners told all the same.
    view->dropMode = 1;
    view->dropGroup = MvLib::makeRef<Group>();
    splitCalls = 0;
    view->dropWaves(wavesWithRoots({60}), 100, 100);
    EXPECT_TRUE(m.e.groups.empty());
    EXPECT_EQ(autoMaps, 0);
    EXPECT_TRUE(m.e.splits.empty());
    EXPECT_GE(splitCalls, 1);
}

TEST(KeyMapDrop, OneUndoTakesOutTheLayers) {
    Map m(1);
    m.view->toggles.velocity = true;
    const std::size_t queued = m.e.undoActions().size();
    // Six waves with three roots make two layers beside the existing group, so the program grows
    // from 1 to 3. Both layers must leave and return together in a single step.
    dropNew(m, wavesWithRoots({60, 62, 64, 60, 62, 64}));
    EXPECT_EQ(m.program->groups().size(), 3u);
    EXPECT_EQ(m.e.undoActions().size(), queued + 1);
    m.e.undo();
    EXPECT_EQ(m.program->groups().size(), 1u);
    m.e.redo();
    EXPECT_EQ(m.program->groups().size(), 3u);
}

TEST(KeyMapDrop, WaveMatricesLayerLikeWaves) {
    Map m(0);
    m.view->toggles.velocity = true;
    m.view->toggles.highToLow = true;
    MapView::MatrixList matrices;
    for (const char16_t* name : {u"M1", u"M2", u"M3"}) matrices.push_back(MvLib::makeRef<WaveMatrix>(name));
    m.view->dropMode = 1;
    m.view->dropGroup = MvLib::makeRef<Group>();
    {
        Editor::ChangeScope waveList(m.e, Edit::WaveList);
        m.view->dropMatrixes(matrices, 605, 100);
    }
    // Equal roots (none) start a layer each, even with partitioning on.
    const auto& groups = m.program->groups();
    ASSERT_EQ(groups.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(groups[i]->name, matrices[i]->name);
        EXPECT_EQ(&groups[i]->splits().back().waveMatrix(), matrices[i].get());
    }
    // Three layers have a step of 42.33: 128 - 42.33 = 85.67 rounds to 86. The second layer then
    // covers 44 to 85, which leaves 0 to 43 for the third.
    EXPECT_EQ(groups[0]->range.lowVelocity, 86);
    EXPECT_EQ(groups[2]->range.highVelocity, 43);
}
