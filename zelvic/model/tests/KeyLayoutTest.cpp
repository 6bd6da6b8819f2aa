/*
 * Checks how groups spread waves, wave matrices and slices over the keyboard, and how groups are
 * cut apart, merged, matched and sorted. Most tests walk a table of cases, build a fresh group for
 * each row, run one layout or search call and compare the resulting split keys, loops and ranges.
 * The helpers reduce a group to plain lists of keys or roots, so that a whole layout is compared
 * at once. In these tables a root of 255 means that the wave has none. The searches return an
 * iterator, and the end passed in when nothing matches.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestWaves.h"
#include "zelvic/model/Group.h"
#include "zelvic/model/WaveMatrix.h"

using namespace ZV;
using MvPlug::Loop;
using MvPlug::Wave;
using ZVTest::makeWave;

namespace {

// The keys in split order, which is ascending, so one comparison covers the number, places and
// order of the splits.
std::vector<int> keysOf(const Group& g) {
    std::vector<int> k;
    for (const Split& s : g.splits()) k.push_back(s.key);
    return k;
}

// The root of the wave each split plays, in split order.
std::vector<int> rootsOf(const Group& g) {
    std::vector<int> r;
    for (const Split& s : g.splits()) r.push_back(s.wave().rootKey);
    return r;
}

// Builds one wave per root in the order given, which matters where the layout keeps list order.
// The waves have no loops.
Group::WaveList wavesWithRoots(const std::vector<int>& roots) {
    Group::WaveList w;
    for (int r : roots) w.push_back(makeWave(u"w", {}, std::uint8_t(r)));
    return w;
}

}  // namespace

TEST(KeyLayout, MapWavesByRootAndInSequence) {
    struct Case {
        const char* what;
        // Sorted, 72, 48 and 60 become 48, 60 and 72, and each boundary is the mean of two
        // neighbours: 54 and 66. With 72, 60 and 60 the boundary is 66 again, and the two waves of
        // root 60 halve the span below it at 33.
        std::vector<int> roots;
        // The low key belongs to the group, and start is where the layout counts from. With low 0,
        // start 20 and step 7 the second split goes to 27, but the first sits at 0, because a
        // group's first split stays at its low key.
        int low, start, end, step;
        // Either flag turns off the ordering by root: waves keep list order and stand step keys
        // apart. Counting from 36 in twelves, the sixth key would be 96, which equals end and gets
        // no split, so five of the ten waves are placed.
        bool sequential, fixed;
        // With step 100 the rootless waves take 0 and 100, and the next place, 200, is off the
        // keyboard, so the rooted waves get no split. With end 20 and step 30 the run of 60s
        // begins at 30, already past end, so it has no span to share and its second wave goes to
        // 31.
        std::vector<int> keys, rootsByKey;
    } cases[] = {
        {"boundaries halfway between roots",
         {72, 48, 60},
         0,
         0,
         127,
         1,
         false,
         false,
         {0, 54, 66},
         {48, 60, 72}},
        {"a run of equal roots shares its span",
         {72, 60, 60},
         0,
         0,
         127,
         1,
         false,
         false,
         {0, 33, 66},
         {60, 60, 72}},
        {"fixed tracking ignores roots", {72, 48, 60}, 0, 0, 127, 10, false, true, {0, 10, 20}, {72, 48, 60}},
        {"sequential flag ignores roots", {72, 48}, 0, 0, 127, 10, true, false, {0, 10}, {72, 48}},
        {"sequential stops at end",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         36,
         36,
         96,
         12,
         true,
         false,
         {36, 48, 60, 72, 84},
         {1, 2, 3, 4, 5}},
        {"rootless waves first, one step apart",
         {60, 255, 255},
         0,
         0,
         127,
         5,
         false,
         false,
         {0, 5, 10},
         {255, 255, 60}},
        {"no root at all lays out in list order",
         {255, 255},
         0,
         20,
         127,
         7,
         false,
         false,
         {0, 27},
         {255, 255}},
        {"the first split follows the low key", {60}, 10, 30, 127, 1, false, false, {10}, {60}},
        {"keys past the keyboard are dropped",
         {60, 72, 255, 255},
         0,
         0,
         127,
         100,
         false,
         false,
         {0, 100},
         {255, 255}},
        {"a last run past end goes one key apart",
         {60, 60, 255},
         0,
         0,
         20,
         30,
         false,
         false,
         {0, 30, 31},
         {255, 60, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Group g;
        g.setLowKey(std::int8_t(c.low));
        if (c.fixed) g.tuning = TuningFixed;
        // The list of waves is a temporary that ends with this statement. The splits hold
        // references of their own, so the roots can still be read afterwards.
        g.mapWaves(wavesWithRoots(c.roots), std::int8_t(c.start), std::int8_t(c.end), c.step, c.sequential);
        EXPECT_EQ(keysOf(g), c.keys);
        EXPECT_EQ(rootsOf(g), c.rootsByKey);
        // A mapped split gets no root or fine tuning of its own, so a later change to the wave's
        // root also reaches the split.
        for (const Split& s : g.splits()) {
            EXPECT_EQ(s.kind(), Split::KindWave);
            EXPECT_EQ(s.ownRoot, Split::NoRoot);
            EXPECT_EQ(s.ownFine, 0);
            EXPECT_FALSE(s.hasOwnRoot());
        }
    }
    // Mapping an empty list must still leave one split, or the access to the first one would be
    // out of bounds.
    Group empty;
    empty.mapWaves({}, 0, 127, 1, false);
    EXPECT_FALSE(empty.splits()[0].hasSound());
}

TEST(KeyLayout, MappedSplitsTakeTheFirstPlainLoop) {
    Group g;
    auto w = makeWave(u"w", {Loop::Slice, Loop::PinnedSlice, Loop::Forward, Loop::Backward});
    auto slicesOnly = makeWave(u"s", {Loop::Slice});
    // Sequential layout keeps list order, so the first split surely plays w and the second the
    // wave with slices alone.
    g.mapWaves({w, slicesOnly}, 0, 127, 10, true);
    ASSERT_EQ(g.splits().size(), 2u);
    // Both kinds of slice at 0 and 1 are passed over, and the forward loop at 2 serves for sustain
    // and release alike.
    EXPECT_EQ(g.splits()[0].sustainLoop, 2);
    EXPECT_EQ(g.splits()[0].releaseLoop, 2);
    EXPECT_EQ(g.splits()[1].sustainLoop, -1);
    EXPECT_EQ(g.splits()[1].releaseLoop, -1);
}

TEST(KeyLayout, MapWaveMatricesByTheirFirstCellsRoot) {
    Group::WaveMatrixList matrices;
    // Holds a reference to each cell's wave for the whole test.
    std::vector<MvLib::SharedRef<Wave>> keep;
    for (int root : {72, 48, 60}) {
        auto m = MvLib::makeRef<WaveMatrix>(u"m");
        keep.push_back(makeWave(u"c", {Loop::Forward}, std::uint8_t(root)));
        // The cell at 0, 0 supplies the root by which a matrix is ordered, so the roots 72, 48 and
        // 60 give the same boundaries as three waves with those roots.
        m->cell(0, 0).setWave(*keep.back());
        matrices.push_back(m);
    }
    Group g;
    g.mapWaveMatrices(matrices, 0, 127, 1, false);
    EXPECT_EQ(keysOf(g), (std::vector<int>{0, 54, 66}));
    ASSERT_EQ(g.splits().size(), 3u);
    // In root order the middle matrix is the one with root 60, the last in the list.
    EXPECT_EQ(&g.splits()[1].waveMatrix(), matrices[2].get());
    for (const Split& s : g.splits()) {
        EXPECT_EQ(s.kind(), Split::KindMatrix);
        // The cell's wave has a forward loop, yet a matrix split takes no loop index from it.
        EXPECT_EQ(s.sustainLoop, -1);
        EXPECT_EQ(s.releaseLoop, -1);
    }
    EXPECT_TRUE(WaveMatrix::lessByRoot(WaveMatrix(), *matrices[0]));  // no root sorts first
}

TEST(KeyLayout, AddWaveGoesAboveTheLastSplit) {
    struct Case {
        const char* what;
        // A rootless wave goes to 60 + 4 = 64. For a rooted one, half the distance between the
        // roots plus one is added to the last root: 60 + 5 + 1 = 66, whether the new root is 70 or
        // 50, so the result never falls below the last split's root.
        int lastRoot, newRoot, high;
        int want;  // key of the new split, -1 when nothing is added
    } cases[] = {
        {"rootless after a rooted split: four keys above the root", 60, 255, 127, 64},
        {"rooted: halfway to its root", 60, 70, 127, 66},
        {"rooted below: halfway back, above the root", 60, 50, 127, 66},
        {"last split without root: the next key", 255, 70, 127, 41},
        {"lowered to the high key", 60, 255, 62, 62},
        {"not below the key after the last split", 60, 255, 40, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Group g;
        auto first = makeWave(u"a", {}, 255);
        auto last = makeWave(u"b", {}, std::uint8_t(c.lastRoot));
        // The first split is rootless in every row and has no say: the new key follows from the
        // last split, at 40.
        g.addSplit(Split(*first, 0));
        g.addSplit(Split(*last, 40));
        g.setHighKey(100);
        auto w = makeWave(u"new", {}, std::uint8_t(c.newRoot));
        g.addWave(*w, 0, std::int8_t(c.high), 1, false);
        // With a high key of 40 no key above the last split is left. The call then changes
        // nothing, the group's high key included.
        if (c.want < 0) {
            EXPECT_EQ(keysOf(g), (std::vector<int>{0, 40}));
            EXPECT_EQ(g.range.highKey, 100);
            continue;
        }
        EXPECT_EQ(keysOf(g), (std::vector<int>{0, 40, c.want}));
        EXPECT_EQ(&g.splits().back().wave(), w.get());
        // The high key is widened but not narrowed: 127 raises the group's 100, while 62 leaves it
        // as it was.
        EXPECT_EQ(g.range.highKey, std::max(c.high, 100));
    }

    // A group without waves takes the given range and the wave at its low key.
    Group g;
    auto w = makeWave(u"w", {}, 60);
    g.addWave(*w, 24, 48, 1, false);
    EXPECT_EQ(g.range.lowKey, 24);
    EXPECT_EQ(g.range.highKey, 48);
    EXPECT_EQ(keysOf(g), (std::vector<int>{24}));
}

TEST(KeyLayout, AddSlicesStopsAtTheEndKey) {
    auto w = makeWave(u"loop", std::vector<Loop::Mode>(10, Loop::Slice));
    Group g;
    g.setLowKey(36);
    // Four arguments end with the step, and the layout starts at the wave's first loop. Both end
    // keys count, so 36 to 40 takes five slices. The result, 5, is the loop index to go on from.
    EXPECT_EQ(g.addSlices(*w, 36, 40, 1), 5u);
    EXPECT_EQ(keysOf(g), (std::vector<int>{36, 37, 38, 39, 40}));
    for (std::size_t i = 0; i < g.splits().size(); ++i) {
        EXPECT_EQ(g.splits()[i].sustainLoop, int(i));
        EXPECT_EQ(g.splits()[i].releaseLoop, int(i));
        EXPECT_EQ(g.splits()[i].ownRoot, Split::NoRoot);
    }
    EXPECT_EQ(g.range.highKey, 40);

    // The rest goes to a second group from where the first stopped.
    Group rest;
    rest.setLowKey(60);
    // Here the fourth argument is the loop to start at and the fifth the step. The result of 10
    // equals the number of loops, so nothing is left to map.
    EXPECT_EQ(rest.addSlices(*w, 60, 127, 5, 2), 10u);
    EXPECT_EQ(keysOf(rest), (std::vector<int>{60, 62, 64, 66, 68}));
    EXPECT_EQ(rest.range.highKey, 69);  // last key + step - 1
}

TEST(KeyLayout, AddSlicesPassesOverOtherLoopsAndSetsTheHighKey) {
    auto w =
        makeWave(u"w", {Loop::Forward, Loop::Slice, Loop::Bidirectional, Loop::PinnedSlice, Loop::Slice});
    struct Case {
        int start, end, step;
        // The returned index counts loops of every mode, not slices. From 10 to 11 there is room
        // for loops 1 and 3, and the result is 4, the slice that did not fit.
        std::size_t position, returned;
        std::vector<int> loops;
        int high;
    } cases[] = {
        {0, 127, 1, 0, 5, {1, 3, 4}, 2},  {0, 127, 1, 2, 5, {3, 4}, 1}, {10, 11, 1, 0, 4, {1, 3}, 11},
        {120, 127, 4, 0, 4, {1, 3}, 127},  // last key 124 + 4 - 1 passes 127
        {126, 127, 1, 0, 4, {1, 3}, 127},  // exactly 127
        {0, 127, 1, 5, 5, {}, 0},          // nothing to map
    };
    for (const Case& c : cases) {
        // Start and position together tell the rows apart, as they have no names.
        SCOPED_TRACE(c.start * 1000 + int(c.position));
        Group g;
        g.setLowKey(std::int8_t(c.start));
        // The fade starts 7 below the high key where the low key allows it. It moves along with
        // the high key but stops at the low key: a new high key of 11 would give 4, so the fade
        // ends at the low key of 10.
        g.setHighKeyFade(120);
        EXPECT_EQ(g.addSlices(*w, std::int8_t(c.start), std::int8_t(c.end), c.position, c.step), c.returned);
        std::vector<int> loops;
        // When no slice is mapped the group keeps its soundless split, which must not be counted
        // as a loop.
        for (const Split& s : g.splits())
            if (s.hasSound()) loops.push_back(s.sustainLoop);
        EXPECT_EQ(loops, c.loops);
        EXPECT_EQ(g.range.highKey, std::max(c.high, int(g.range.lowKey)));
        // The fade keeps its distance below the high key (7 when it started at 127).
        EXPECT_EQ(g.fade.highKey, std::max(int(g.range.lowKey), g.range.highKey - 7));
    }
}

TEST(KeyLayout, SeparateSplitsCutsOneGroupPerSplit) {
    Group g(u"Piano");
    g.amp = 0.25f;
    auto a = makeWave(u"a"), b = makeWave(u"b"), c = makeWave(u"c");
    g.addSplit(Split(*a, 0));
    g.addSplit(Split(*b, 40));
    g.addSplit(Split(*c, 80));
    // The distance of 7 between fade and high key is passed on to each part: 39 - 7 = 32 and 79 -
    // 7 = 72.
    g.setHighKeyFade(120);
    auto parts = g.separateSplits();
    ASSERT_EQ(parts.size(), 3u);
    const int lows[] = {0, 40, 80}, highs[] = {39, 79, 127}, fades[] = {32, 72, 120};
    Wave* waves[] = {a.get(), b.get(), c.get()};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Group& p = *parts[std::size_t(i)];
        EXPECT_EQ(p.range.lowKey, lows[i]);
        EXPECT_EQ(p.range.highKey, highs[i]);
        EXPECT_EQ(p.fade.highKey, fades[i]);
        ASSERT_EQ(p.splits().size(), 1u);
        EXPECT_EQ(p.splits()[0].key, lows[i]);
        EXPECT_EQ(&p.splits()[0].wave(), waves[i]);
        EXPECT_EQ(p.name, u"Piano");
        EXPECT_EQ(p.amp, 0.25f);
        EXPECT_NE(parts[std::size_t(i)].get(), &g);
    }
    EXPECT_EQ(g.splits().size(), 3u);  // the source is left alone

    // A group with one soundless split still gives one part, with the same range.
    Group single;
    ASSERT_EQ(single.separateSplits().size(), 1u);
    EXPECT_EQ(single.separateSplits()[0]->range, single.range);
}

TEST(KeyLayout, MergeWidensAndTakesTheSplits) {
    auto a = makeWave(u"a"), b = makeWave(u"b"), c = makeWave(u"c");
    Group low, high;
    low.addSplit(Split(*a, 10));
    low.setLowKey(10);
    low.setHighKey(59);
    low.setLowVelocity(30);
    low.setHighVelocity(90);
    high.addSplit(Split(*b, 60));
    high.setLowKey(60);
    high.addSplit(Split(*c, 70));
    high.setHighKey(99);
    high.setLowVelocity(20);
    high.setHighVelocity(80);
    // Each bound becomes the wider of the two: velocities 30 to 90 and 20 to 80 give 20 to 90, and
    // keys 10 to 59 and 60 to 99 give 10 to 99. The high fade follows to the new high key.
    low.merge(high);
    EXPECT_EQ(low.range.lowKey, 10);
    EXPECT_EQ(low.range.highKey, 99);
    EXPECT_EQ(low.fade.highKey, 99);
    EXPECT_EQ(low.range.lowVelocity, 20);
    EXPECT_EQ(low.range.highVelocity, 90);
    EXPECT_EQ(keysOf(low), (std::vector<int>{10, 60, 70}));
    EXPECT_EQ(&low.splits()[2].wave(), c.get());

    // A split at a key already taken replaces it.
    Group again;
    again.addSplit(Split(*c, 10));
    again.setLowKey(10);
    low.merge(again);
    EXPECT_EQ(&low.splits()[0].wave(), c.get());
    EXPECT_EQ(low.splits().size(), 3u);
    // Merging a group with itself must not double its splits or lose them while they are being
    // read.
    low.merge(low);
    EXPECT_EQ(low.splits().size(), 3u);
}

TEST(KeyLayout, FindPanPartner) {
    auto w = makeWave(u"w");
    auto other = makeWave(u"o");
    // Returns a new group on each call, so a change made for one row cannot reach the next row or
    // the group searched for.
    auto base = [&] {
        auto g = MvLib::makeRef<Group>(u"L");
        g->addSplit(Split(*w, 0));
        g->pan = -1.0f;
        return g;
    };
    const auto g = base();
    struct Case {
        const char* what;
        std::function<void(Group&)> change;
        // Without the flag the name, the sound and the fades must agree too. With it they may
        // differ, but the pan must still be mirrored and the range equal.
        bool strict, sameRange;  // matches without and with the flag
    } cases[] = {
        {"mirrored pan", [](Group& h) { h.pan = 1.0f; }, true, true},
        {"other pan", [](Group& h) { h.pan = 0.5f; }, false, false},
        {"other split", [&](Group& h) { h.addSplit(Split(*other, 0)); }, false, false},
        {"more splits", [&](Group& h) { h.addSplit(Split(*other, 64)); }, false, false},
        {"other sound", [](Group& h) { h.pan = 1.0f, h.amp = 0.1f; }, false, true},
        {"other name", [](Group& h) { h.pan = 1.0f, h.name = u"R"; }, false, true},
        {"other fade", [](Group& h) { h.pan = 1.0f, h.setHighKeyFade(100); }, false, true},
        {"other range", [](Group& h) { h.pan = 1.0f, h.setHighVelocity(100); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Group::GroupList list{base(), base()};
        list[1]->pan = 1.0f;
        c.change(*list[0]);
        // list[1] is a partner by every rule, so the first match decides.
        EXPECT_EQ(Group::findPanPartner(list.begin(), list.end(), *g, false) - list.begin(),
                  c.strict ? 0 : 1);
        EXPECT_EQ(Group::findPanPartner(list.begin(), list.end(), *g, true) - list.begin(),
                  c.sameRange ? 0 : 1);
        // The list is cut to its first entry, so 1 is now the end of the search and means that
        // nothing was found.
        EXPECT_EQ(Group::findPanPartner(list.begin(), list.begin() + 1, *g, false) - list.begin(),
                  c.strict ? 0 : 1);
    }
}

TEST(KeyLayout, FindKeyNeighbour) {
    auto w = makeWave(u"w");
    Group g(u"G");
    g.addSplit(Split(*w, 0));
    g.setHighKey(59);
    auto neighbour = [&] {
        auto h = MvLib::makeRef<Group>(u"H");
        h->setLowKey(60);
        h->addSplit(Split(*w, 60));
        return h;
    };
    struct Case {
        const char* what;
        std::function<void(Group&)> change;
        // The neighbour must start one key above the high key, 59 + 1 = 60, with the same velocity
        // range, in both modes. The relaxed search lets fades, sound and tuning differ. Unlike for
        // a pan partner, the name does not count in either.
        bool strict, relaxed;
    } cases[] = {
        {"next key up", [](Group&) {}, true, true},
        {"gap", [](Group& h) { h.setLowKey(61); }, false, false},
        {"other velocity layer", [](Group& h) { h.setLowVelocity(64); }, false, false},
        {"low key fade", [](Group& h) { h.setLowKeyFade(64); }, false, true},
        {"other velocity fade", [](Group& h) { h.setHighVelocityFade(100); }, false, true},
        {"other sound", [](Group& h) { h.amp = 0.9f; }, false, true},
        {"other tuning", [](Group& h) { h.coarse = 2; }, false, true},
        {"other name", [](Group& h) { h.name = u"Other"; }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Group::GroupList list{neighbour()};
        c.change(*list[0]);
        // The list has one entry, so a result other than its beginning means no match.
        EXPECT_EQ(Group::findKeyNeighbour(list.begin(), list.end(), g, false) == list.begin(), c.strict);
        EXPECT_EQ(Group::findKeyNeighbour(list.begin(), list.end(), g, true) == list.begin(), c.relaxed);
    }
    // A high key fade on g rules out the strict match.
    Group faded = g;
    faded.setHighKeyFade(50);
    Group::GroupList list{neighbour()};
    EXPECT_EQ(Group::findKeyNeighbour(list.begin(), list.end(), faded, false), list.end());
}

TEST(KeyLayout, SliceQueries) {
    auto w = makeWave(u"w", {Loop::Slice, Loop::Forward, Loop::PinnedSlice, Loop::Slice});
    auto other = makeWave(u"o", {Loop::Slice});
    struct Case {
        const char* what;
        std::vector<std::pair<Wave*, int>> splits;  // wave and sustain loop
        // The slices of w are loops 0, 2 and 3. To match, the splits must play exactly these in
        // this order, with nothing added. A single split on a slice is enough for the group to
        // count as sliced.
        bool matches, sliced;
    } cases[] = {
        {"every slice in order", {{w.get(), 0}, {w.get(), 2}, {w.get(), 3}}, true, true},
        {"a slice left over", {{w.get(), 0}, {w.get(), 2}}, false, true},
        {"out of order", {{w.get(), 2}, {w.get(), 0}, {w.get(), 3}}, false, true},
        {"a plain loop", {{w.get(), 0}, {w.get(), 1}, {w.get(), 3}}, false, true},
        {"another wave", {{w.get(), 0}, {w.get(), 2}, {w.get(), 3}, {other.get(), 0}}, false, true},
        {"no slice", {{w.get(), 1}, {w.get(), -1}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Group g;
        int key = 0;
        // Keys rise by ten, so the splits keep the order of the row, and the loops are given
        // outright instead of chosen by the split.
        for (auto [wave, loop] : c.splits) g.addSplit(Split(*wave, std::int8_t(key++ * 10), loop, loop));
        EXPECT_EQ(g.matchesSlices(*w), c.matches);
        EXPECT_EQ(g.hasSliceSplits(), c.sliced);
        EXPECT_EQ(&g.slicedWave(), c.sliced ? w.get() : &Wave::none());
    }
    Group mapped;
    mapped.addSlices(*w, 0, 127, 1);
    EXPECT_TRUE(mapped.matchesSlices(*w));
    EXPECT_FALSE(mapped.matchesSlices(*other));
    auto m = MvLib::makeRef<WaveMatrix>();
    Group matrix;
    matrix.addSplit(Split(*m, 0));
    EXPECT_FALSE(matrix.hasSliceSplits());
    EXPECT_FALSE(matrix.matchesSlices(*w));
}

TEST(KeyLayout, Orders) {
    auto group = [](int lk, int hk, int lv, int hv) {
        Group g;
        // Sets the range directly, as the setters would also adjust splits and fades.
        g.range = KeyRange{std::int8_t(lk), std::int8_t(hk), std::int8_t(lv), std::int8_t(hv)};
        return g;
    };
    struct Case {
        Group a, b;
        // By key, the low key decides and then the high key. By velocity, both velocity bounds
        // come before the keys: in the last row the low velocities are equal and 127 is above 100,
        // so a lower low key does not help. Equal ranges are not less in either order, which
        // sorting requires.
        bool byKey, byVelocity;
    } cases[] = {
        {group(0, 10, 0, 127), group(1, 5, 0, 127), true, true},
        {group(0, 10, 0, 127), group(0, 11, 0, 127), true, true},
        {group(0, 10, 0, 127), group(0, 10, 0, 127), false, false},
        {group(5, 10, 0, 127), group(0, 10, 1, 127), false, true},
        {group(0, 10, 0, 127), group(5, 10, 0, 100), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Group::lessByKeyRange(c.a, c.b), c.byKey);
        EXPECT_EQ(Group::lessByVelocityThenKeyRange(c.a, c.b), c.byVelocity);
    }
    auto none = makeWave(u"n", {}, 255), low = makeWave(u"l", {}, 0), high = makeWave(u"h", {}, 127);
    // As a number 255 would come last, but a wave without a root sorts before root 0.
    EXPECT_TRUE(Wave::lessByRoot(*none, *low));
    EXPECT_TRUE(Wave::lessByRoot(*low, *high));
    EXPECT_FALSE(Wave::lessByRoot(*high, *none));
    EXPECT_FALSE(Wave::lessByRoot(*low, *low));
}
