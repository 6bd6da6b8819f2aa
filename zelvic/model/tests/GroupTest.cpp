/*
 * Checks how a split and a group keep their own rules while their fields change. The split tests
 * follow the loops, root and fine tuning a split takes from its wave, and count the references it
 * holds on its source. The group tests drive the key-ordered split list, the ranges and the fades
 * through the setters, which return the key really set after holding it to its neighbours. Later
 * tests cover clean-up by normalize, what a copy shares or duplicates, and a note lookup that must
 * not allocate.
 */
#include "zelvic/model/Group.h"

#include <gtest/gtest.h>

#include "TestWaves.h"
#include "tests/support/AllocGuard.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/model/WaveMatrix.h"

using namespace ZV;
using MvPlug::Loop;
using ZVTest::makeWave;

TEST(Split, LoopsRootAndFine) {
    Split empty;
    EXPECT_FALSE(empty.hasSound());
    auto slices = makeWave(u"s", {Loop::Slice, Loop::PinnedSlice});
    Split s(*slices, 10);
    EXPECT_EQ(s.sustainLoop, -1);
    EXPECT_EQ(s.releaseLoop, -1);
    // The default loop is the first one that is not a slice: index 1 here, and -1 for the wave
    // above, which has slices alone.
    auto looped = makeWave(u"w", {Loop::Slice, Loop::Forward}, 60, 5);
    Split l(*looped, 0);
    EXPECT_EQ(l.sustainLoop, 1);

    l.sustainLoop = l.releaseLoop = 1;
    l.setWave(*looped);  // same wave: loops kept
    EXPECT_EQ(l.sustainLoop, 1);
    auto plain = makeWave(u"p");
    l.setWave(*plain);
    EXPECT_EQ(l.sustainLoop, -1);
    // The change to another wave dropped the loops, so coming back does not restore the 1 set
    // earlier: the release loop is now 0.
    l.setWave(*looped);
    EXPECT_EQ(l.releaseLoop, 0);

    l.setRoot(60);  // the wave's own root, fine unchanged
    EXPECT_FALSE(l.hasOwnRoot());
    // An own root replaces the wave's root only. The fine tuning of 5 still comes from the wave.
    l.setRoot(62);
    EXPECT_TRUE(l.hasOwnRoot());
    EXPECT_EQ(l.fine(), 5);
    EXPECT_EQ(l.root(), 62);
    // Writes 62 into the wave itself. The split's root then equals the wave's, so it no longer
    // counts as its own.
    l.applyRootToSource();
    EXPECT_EQ(looped->rootKey, 62);
    EXPECT_FALSE(l.hasOwnRoot());

    // In the first two rows root * 100 + fine keeps its value: 60 and 60 make 6060, and so do 61
    // and -40. A root of 255 means none, so it stays 255 while the fine tuning is still wrapped.
    struct {
        int fine, root, wantFine, wantRoot;
    } cases[] = {{60, 60, -40, 61}, {-60, 60, 40, 59}, {120, 127, -80, 127}, {60, 255, -40, 255}};
    for (auto c : cases) {
        Split n(*plain, 0);
        n.ownFine = std::int8_t(c.fine);
        n.ownRoot = std::uint8_t(c.root);
        n.normalize();
        EXPECT_EQ(n.ownFine, c.wantFine);
        EXPECT_EQ(n.ownRoot, c.wantRoot);
    }
    // Splits compare their waves by identity, so an equally built wave makes a different split.
    auto twin = makeWave(u"p");
    EXPECT_NE(Split(*plain, 0), Split(*twin, 0));
    EXPECT_EQ(Split(*plain, 0), Split(*plain, 0));
}

// Splits count the waves and matrices they play, through copies, assignment
// (to itself too) and a change of source.
TEST(Split, HoldsItsSource) {
    auto w = makeWave(u"w");
    auto v = makeWave(u"v");
    auto m = MvLib::makeRef<WaveMatrix>(u"m");
    {
        Split empty;
        Split a(*w, 0);
        Split copy(a);
        Split ofEmpty(empty);
        EXPECT_EQ(w->refCount(), 3);
        a = a;  // its own source: kept
        EXPECT_EQ(w->refCount(), 3);
        // Now w itself, a, copy and ofEmpty count on w, which makes four. Moving copy to v brings
        // w back to three.
        ofEmpty = copy;
        copy.setWave(*v);
        EXPECT_EQ(w->refCount(), 3);
        EXPECT_EQ(v->refCount(), 2);
        copy.setWaveMatrix(*m);
        EXPECT_EQ(v->refCount(), 1);
        EXPECT_EQ(m->refCount(), 2);
        // A third reference on m, after m itself and copy. Assigning the empty split to copy gives
        // one back.
        Split ofMatrix(*m, 0);
        copy = empty;
        EXPECT_EQ(m->refCount(), 2);
        EXPECT_EQ(&copy.source(), &MvPlug::Wave::none());
        // Setting the none wave clears the split. What remains on w is w itself and ofEmpty.
        a.setWave(MvPlug::Wave::none());
        EXPECT_EQ(w->refCount(), 2);
        EXPECT_FALSE(a.hasSound());
    }
    EXPECT_EQ(w->refCount(), 1);
    EXPECT_EQ(v->refCount(), 1);
    EXPECT_EQ(m->refCount(), 1);
}

TEST(Split, DisplayName) {
    auto w = makeWave(u"Kick", {Loop::Forward, Loop::Slice});
    // Both loops are at 1, a slice, so the name gets that index. The release loop stays at 1 below
    // while the name turns plain, so the sustain loop alone decides.
    Split s(*w, 0, 1, 1);
    EXPECT_EQ(s.displayName(), u"Kick # L1");
    s.sustainLoop = 0;
    EXPECT_EQ(s.displayName(), u"Kick");
    s.sustainLoop = -1;
    EXPECT_EQ(s.displayName(), u"Kick");
}

TEST(Group, SplitList) {
    Group g(u"G");
    ASSERT_EQ(g.splits().size(), 1u);
    EXPECT_FALSE(g.playsNote(60, 100));
    auto a = makeWave(u"a"), b = makeWave(u"b"), c = makeWave(u"c");
    g.addWaveSplit(*a, 40);  // replaces the empty split, moved to the low key
    ASSERT_EQ(g.splits().size(), 1u);
    EXPECT_EQ(g.splits()[0].key, 0);
    EXPECT_TRUE(g.playsNote(60, 100));
    g.addWaveSplit(*b, 60);
    g.addWaveSplit(*c, 60);  // same key: contents replaced
    ASSERT_EQ(g.splits().size(), 2u);
    EXPECT_EQ(&g.splits()[1].wave(), c.get());
    EXPECT_EQ(g.setHighKey(30), 60);  // not below the last split
    EXPECT_EQ(g.setLowKey(70), 59);   // below the second split
    EXPECT_EQ(g.splits()[0].key, 59);
    // The key 127 lies above the high key of 60, yet the last split is removed. The second call
    // takes the remaining sound and leaves one soundless split, not an empty list.
    g.removeSplitAt(127);
    g.removeSplitAt(127);
    ASSERT_EQ(g.splits().size(), 1u);
    EXPECT_FALSE(g.splits()[0].hasSound());
    EXPECT_EQ(g.splits()[0].key, g.range.lowKey);

    Group h;
    h.setLowKey(20);
    h.addWaveSplit(*a, 20);
    h.addWaveSplit(*c, 30);
    h.addWaveSplit(*b, 10);  // below the low key: first, at the low key, keys stay distinct
    ASSERT_EQ(h.splits().size(), 2u);
    EXPECT_EQ(&h.splits()[0].wave(), b.get());
    EXPECT_EQ(h.splits()[0].key, 20);
    EXPECT_EQ(h.splits()[1].key, 30);
    // The result is the key of the next split itself, 30 and not 29. The last split ends at the
    // high key.
    EXPECT_EQ(h.splitEndKey(25), 30);
    EXPECT_EQ(h.splitEndKey(40), 127);
    EXPECT_EQ(h.countSplitsAtOrBelow(0), 0);
    EXPECT_EQ(h.countSplitsAtOrBelow(30), 2);
    // A split stays at least one key above the one before it: 20 + 1 = 21. The first split is held
    // at the low key instead.
    EXPECT_EQ(h.setSplitKey(h.splits()[1], 5), 21);
    EXPECT_EQ(h.setSplitKey(h.splits()[0], 5), 20);
    EXPECT_EQ(h.waves().size(), 2u);
    EXPECT_FALSE(h.hasNoWave());

    // Splits added out of key order take their places among the others.
    Group k;
    k.addWaveSplit(*a, 0);
    k.addWaveSplit(*c, 80);
    k.addWaveSplit(*b, 60);
    k.addWaveSplit(*a, 70);
    ASSERT_EQ(k.splits().size(), 4u);
    const std::pair<int, MvPlug::Wave*> want[] = {{0, a.get()}, {60, b.get()}, {70, a.get()}, {80, c.get()}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(k.splits()[i].key, want[i].first) << i;
        EXPECT_EQ(&k.splits()[i].wave(), want[i].second) << i;
    }
}

TEST(Group, Fades) {
    Group g;
    g.setLowKeyFade(40);
    g.setHighKeyFade(80);
    EXPECT_EQ(g.setHighKeyFade(30), 30);  // drags the low fade down by 50, not below the low key
    EXPECT_EQ(g.fade.lowKey, 0);
    g.setHighKeyFade(80);
    g.setLowKeyFade(20);
    EXPECT_EQ(g.setLowKeyFade(100), 100);  // pushes the high fade up by 20... capped at the high key
    EXPECT_EQ(g.fade.highKey, 127);
    g.setLowVelocity(10);
    EXPECT_EQ(g.range.lowVelocity, 10);
    EXPECT_GE(g.fade.lowVelocity, 10);
    Group t;
    t.setLowKey(120);
    t.transpose(10, 5);  // keys cannot move, velocity can
    EXPECT_EQ(t.range.lowKey, 120);
    EXPECT_EQ(t.range.highKey, 127);
    EXPECT_EQ(t.range.highVelocity, 127);  // 127 + 5 is out: unchanged too
    // With the high velocity at 100 there is room, and both ends move together: 0 to 100 becomes 5
    // to 105.
    t.setHighVelocity(100);
    t.transpose(0, 5);
    EXPECT_EQ(t.range.lowVelocity, 5);
    EXPECT_EQ(t.range.highVelocity, 105);
}

TEST(Group, Normalize) {
    // One hundred fine steps carry into one coarse step: 70 = 100 - 30. In the last row coarse is
    // already at 127 and stays, but fine is wrapped all the same.
    struct {
        int coarse, fine, wantCoarse, wantFine;
    } cases[] = {{0, 70, 1, -30}, {0, -120, -1, -20}, {127, 60, 127, -40}};
    for (auto c : cases) {
        Group g;
        g.coarse = std::int8_t(c.coarse);
        g.fine = std::int8_t(c.fine);
        g.amp = 3;
        g.pan = -4;
        g.normalize();
        EXPECT_EQ(g.coarse, c.wantCoarse);
        EXPECT_EQ(g.fine, c.wantFine);
        EXPECT_EQ(g.amp, 1);
        EXPECT_EQ(g.pan, -1);
    }
    Group d;
    // A new switcher starts with one reference and the group adds another, so the first must be
    // released by hand. normalize drops a switcher left at its starting values.
    d.setSwitcher(new Switcher);
    d.switcher()->release();  // the group holds the only reference
    d.normalize();
    EXPECT_EQ(d.switcher(), nullptr);
    Group e;
    // The temporary reference ends with this statement, so the switcher survives only because the
    // group holds its own. Being changed from the starting values, even to disabled, keeps it
    // through normalize.
    e.setSwitcher(MvLib::makeRef<Switcher>().get());
    e.switcher()->enabled = false;
    e.normalize();
    EXPECT_NE(e.switcher(), nullptr);

    Group f;
    // Written straight to the fields, because the setters would not let the ends cross.
    f.range.lowKey = 100;
    f.range.highKey = 20;  // swapped by the reader's input
    f.fade.lowKey = 0;
    f.fade.highKey = 10;  // wholly below the range
    f.normalize();
    EXPECT_EQ(f.range.lowKey, 20);
    EXPECT_EQ(f.range.highKey, 100);
    EXPECT_LE(f.range.lowKey, f.fade.lowKey);
    EXPECT_LE(f.fade.lowKey, f.fade.highKey);
    EXPECT_LE(f.fade.highKey, f.range.highKey);
}

TEST(Group, CopiesAndEquality) {
    auto w = makeWave(u"w");
    Group g(u"G");
    g.addWaveSplit(*w, 0);
    Group copy(g);
    EXPECT_EQ(copy, g);
    g.setSwitcher(MvLib::makeRef<Switcher>().get());
    Group withSwitcher(g);
    // Its own switcher object, equal by value.
    EXPECT_NE(withSwitcher.switcher(), g.switcher());
    EXPECT_EQ(withSwitcher, g);
    withSwitcher.switcher()->seqLength = 4;
    EXPECT_NE(withSwitcher, g);
    withSwitcher.setSwitcher(nullptr);
    EXPECT_NE(withSwitcher, g);
    // The insert unit: by type and parameter values.
    g.setInsert(
        MvLib::SharedRef<FX::Insert>::adopt(FX::Insert::create(int(FX::InsertType::Bitcrusher))).get());
    Group withInsert(g);
    EXPECT_NE(withInsert.insert(), g.insert());
    EXPECT_EQ(withInsert, g);
    withInsert.insert()->param(0).setNormalized(0.1);
    EXPECT_NE(withInsert, g);
    withInsert.setInsert(
        MvLib::SharedRef<FX::Insert>::adopt(FX::Insert::create(int(FX::InsertType::Compressor))).get());
    EXPECT_NE(withInsert, g);
    // The round robin position is left out of copying: assignment keeps the target's 3, and a copy
    // starts at 0.
    g.roundRobin = 9;
    Group assigned;
    assigned.roundRobin = 3;
    assigned = g;
    EXPECT_EQ(assigned.roundRobin, 3);
    EXPECT_EQ(Group(g).roundRobin, 0);
}

TEST(Group, PlaysNoteDoesNotAllocate) {
    auto w = makeWave(u"w");
    Group g;
    // Twelve splits at 0, 10 and so on up to 110. Key 65 belongs to the one at 60, which has index
    // 6.
    for (int k = 0; k < 120; k += 10) g.addWaveSplit(*w, std::int8_t(k));
    g.setLowVelocity(10);
    bool r[4];
    {
        // Results are stored and checked after this scope, so that the work of the test macros
        // stays outside the guard.
        MvTest::AllocGuard guard;
        r[0] = g.playsNote(64, 100);
        r[1] = g.playsNote(64, 5);
        r[2] = &g.splitAt(65) == &g.splits()[6];
        r[3] = g.playsNote(-1, 100);
    }
    EXPECT_TRUE(r[0]);
    EXPECT_FALSE(r[1]);
    EXPECT_TRUE(r[2]);
    EXPECT_FALSE(r[3]);
    // The matrix must be declared before the group: locals die in reverse order, and the group's
    // split still holds a reference to it. A matrix split plays even with no cell filled.
    WaveMatrix m;
    Group mg;
    mg.addSplit(Split(m, 0));
    EXPECT_TRUE(mg.playsNote(1, 1));
}
