// The item's count sits in a secondary base; its virtual destructor frees the
// whole object, which GCC cannot see through the inlined release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif

#include "zelvic/docs/AutoMapper.h"
#include "zelvic/model/Program.h"

#include <gtest/gtest.h>

#include <tuple>

#include "mvlib/Path.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

namespace {

using ZV::AutoMapper;

TEST(AutoMapper, Tokens) {
    const std::pair<std::u16string, std::vector<std::u16string>> cases[] = {
        {u"Bass-E1 soft", {u"Bass", u"E1", u"soft"}},
        {u"_x", {u"", u"x"}},
        {u"x__", {u"x"}},
        {u"Piano_C4_0_63", {u"Piano", u"C4", u"0", u"63"}},
        {u"a -_\t b", {u"a", u"b"}},
        {u"one", {u"one"}},
        {u"", {}},
        {u"A\u00a0B", {u"A", u"B"}},  // a no-break space is white space too
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(AutoMapper::tokens(name), expected);
}

// Waves named by the test, written by sox, one group each.
class AutoMapWaves : public ::testing::Test {
  protected:
    AutoMapper::Groups groupsOf(const std::vector<std::string>& names) {
        AutoMapper::Groups gs;
        for (const auto& n : names) {
            const auto path = dir / (n + ".wav");
            MvTest::sox({"-n", "-r", "22050", "-b", "16", path.string(), "synth", "0.01", "sine", "440"});
            auto w = MvLib::makeRef<MvPlug::Wave>(MvLib::FS::fromNative(path.string()));
            waves.push_back(w);
            auto g = MvLib::makeRef<ZV::Group>(u"G");
            g->setWave(*w);
            gs.push_back(g);
        }
        return gs;
    }
    static AutoMapper::Options roles(std::vector<std::uint8_t> r, bool merge = false) {
        AutoMapper::Options o;
        o.tokenRoles = std::move(r);
        o.useWaveRoot = false;
        o.mergeGroups = merge;
        return o;
    }
    MvTest::TempDir dir;
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
};

TEST_F(AutoMapWaves, VelocityLayersKeepTheirRootKey) {
    for (bool merge : {false, true}) {
        const auto in = groupsOf({"Piano_C4_0_63", "Piano_C4_64_127"});
        const auto out = AutoMapper::map(roles({0, 1, 5, 6}, merge), in);
        ASSERT_EQ(out.size(), 2u);  // the low velocities differ: no merge
        EXPECT_EQ(out[0]->range.lowVelocity, 0);
        EXPECT_EQ(out[0]->range.highVelocity, 63);
        EXPECT_EQ(out[1]->range.lowVelocity, 64);
        EXPECT_EQ(out[1]->range.highVelocity, 127);
        for (const auto& g : out) {
            EXPECT_EQ(g->range.lowKey, 60);
            EXPECT_EQ(g->range.highKey, 60);
            EXPECT_EQ(g->splits().front().root(), 60);
        }
        // The inputs are left alone.
        EXPECT_EQ(in[0]->range.lowVelocity, 0);
        EXPECT_EQ(in[0]->range.highVelocity, 127);
    }
}

TEST_F(AutoMapWaves, GapsFillAtTheMidpointsOfRoots) {
    const auto out = AutoMapper::map(roles({0, 1}), groupsOf({"Pad_E4", "Pad_C4", "Pad_G4"}));
    ASSERT_EQ(out.size(), 3u);
    const std::pair<int, int> expected[] = {{60, 62}, {63, 65}, {66, 67}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i]->range.lowKey, expected[i].first) << i;
        EXPECT_EQ(out[i]->range.highKey, expected[i].second) << i;
    }
    // Merged: one group, three splits keyed at the lower edges.
    const auto merged = AutoMapper::map(roles({0, 1}, true), groupsOf({"Pad_E4", "Pad_C4", "Pad_G4"}));
    ASSERT_EQ(merged.size(), 1u);
    ASSERT_EQ(merged[0]->splits().size(), 3u);
    EXPECT_EQ(merged[0]->splits()[1].key, 63);
    EXPECT_EQ(merged[0]->range.highKey, 67);
}

// With low keys from the names, each range runs up to the next one's low key.
TEST_F(AutoMapWaves, GapsFillUpToTheNextLowKey) {
    const auto out = AutoMapper::map(roles({0, 3}), groupsOf({"Pad_G4", "Pad_C4", "Pad_E4"}));
    ASSERT_EQ(out.size(), 3u);
    const std::pair<int, int> expected[] = {{60, 63}, {64, 66}, {67, 67}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i]->range.lowKey, expected[i].first) << i;
        EXPECT_EQ(out[i]->range.highKey, expected[i].second) << i;
    }
}

TEST_F(AutoMapWaves, LowAndHighKeyRolesAndNames) {
    const auto out = AutoMapper::map(roles({7, 3, 4, 7, 5}), groupsOf({"Kick_C1_D1_Hard_200"}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->name, u"Kick Hard");
    EXPECT_EQ(out[0]->range.lowKey, 24);
    EXPECT_EQ(out[0]->range.highKey, 26);
    EXPECT_EQ(out[0]->range.lowVelocity, 0);  // 200 is negative as a signed byte
    // Without a root token and with the wave's root ignored, the root is the split's key.
    EXPECT_EQ(out[0]->splits().front().root(), 24);
}

// A split that neither a token nor a wave root places (the default roles
// after a drop, a wave without a root) is rooted on the key it lay on and
// keeps that key: it sounds at its own pitch there. With a root token it
// goes to the token's key; with the wave's root ignored a rooted wave is
// treated alike.
TEST_F(AutoMapWaves, ASplitWithoutAnyRootIsRootedOnItsKey) {
    const struct {
        int role;
        bool useWaveRoot, waveRoot;
        int key, root;
    } cases[] = {
        {0, true, false, 40, 40},
        {1, true, false, 67, 67},
        {0, false, true, 40, 40},
        {0, true, true, 72, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.role << c.useWaveRoot << c.waveRoot);
        auto in = groupsOf({"Flute_G4"});
        if (c.waveRoot) waves.back()->rootKey = 72;
        in[0]->setHighKey(45);
        in[0]->setLowKey(40);
        AutoMapper::Options o = roles({0, std::uint8_t(c.role)});
        o.useWaveRoot = c.useWaveRoot;
        const auto out = AutoMapper::map(o, in);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]->range.lowKey, c.key);
        EXPECT_EQ(out[0]->range.highKey, c.key);
        EXPECT_EQ(out[0]->splits().front().key, c.key);
        EXPECT_EQ(out[0]->splits().front().root(), c.root);
    }
}

TEST_F(AutoMapWaves, VelocityWithoutNumberFails) {
    const auto in = groupsOf({"Snare_abc"});
    try {
        AutoMapper::map(roles({0, 5}), in);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "abc");
    }
    const std::pair<const char*, int> velocities[] = {{"S_300", 44}, {"S_127", 127}, {"S_0", 0}, {"S_7x", 7}};
    for (const auto& [name, v] : velocities) {
        const auto out = AutoMapper::map(roles({0, 6}), groupsOf({name}));
        EXPECT_EQ(out[0]->range.highVelocity, v) << name;
    }
}

TEST(AutoMapperMerge, AdjacentGroupsJoinOnlyWhenAlike) {
    auto make = [](int lo, int hi) {
        auto g = MvLib::makeRef<ZV::Group>(u"G");
        g->setHighKey(std::int8_t(hi));
        g->setLowKey(std::int8_t(lo));
        return g;
    };
    AutoMapper::Groups gs{make(60, 71), make(48, 59), make(72, 83)};
    gs[2]->amp = 0.25f;  // differs in sound: stays apart unless relaxed
    AutoMapper::Groups relaxed = gs;
    AutoMapper::mergeAdjacentGroups(gs, false);
    ASSERT_EQ(gs.size(), 2u);
    EXPECT_EQ(gs[0]->range.lowKey, 48);
    EXPECT_EQ(gs[0]->range.highKey, 71);
    AutoMapper::Groups again{make(60, 71), make(48, 59), make(72, 83)};
    again[2]->amp = 0.25f;
    AutoMapper::mergeAdjacentGroups(again, true);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->range.highKey, 83);
}

// Groups that share what the quick comparison looks at (pan size, split key
// and loops) yet differ elsewhere, duplicates at the centre and a chain of them.
TEST(AutoMapperMerge, PanTwinsAmongLookalikesAndChains) {
    struct Shape {
        float pan;
        std::int8_t key;
        std::int32_t loop;
        float amp;
    };
    const Shape shapes[] = {
        {-0.5f, 60, -1, 1.0f},  // 0: twin of 2
        {-0.5f, 60, -1, 0.5f},  // 1: like 0 but for its level: twin of 3
        {0.5f, 60, -1, 1.0f},   // 2
        {0.5f, 60, -1, 0.5f},   // 3
        {0.0f, 61, -1, 1.0f},   // 4, 5, 6: one group three times
        {0.0f, 61, -1, 1.0f},   // 5
        {0.0f, 61, -1, 1.0f},   // 6
        {0.3f, 62, -1, 1.0f},   // 7, 8: other keys
        {-0.3f, 63, -1, 1.0f},  // 8
        {-0.25f, 64, 1, 1.0f},  // 9, 10: other loops
        {0.25f, 64, 2, 1.0f},   // 10
    };
    AutoMapper::Groups gs;
    for (const Shape& s : shapes) {
        auto g = MvLib::makeRef<ZV::Group>(u"G");
        g->pan = s.pan;
        g->amp = s.amp;
        g->splits().front().key = s.key;
        g->splits().front().sustainLoop = s.loop;
        gs.push_back(g);
    }
    const AutoMapper::Groups all = gs;
    AutoMapper::mergePanTwins(gs);
    const std::pair<std::size_t, float> expected[] = {{2, 0.0f},  {3, 0.0f},   {6, 0.0f},  {7, 0.3f},
                                                      {8, -0.3f}, {9, -0.25f}, {10, 0.25f}};
    ASSERT_EQ(gs.size(), std::size(expected));
    for (std::size_t i = 0; i < gs.size(); ++i) {
        EXPECT_EQ(gs[i].get(), all[expected[i].first].get()) << i;
        EXPECT_EQ(gs[i]->pan, expected[i].second) << i;
    }
}

TEST(AutoMapperMerge, PanTwinsBecomeOneCentredGroup) {
    auto a = MvLib::makeRef<ZV::Group>(u"G");
    auto b = MvLib::makeRef<ZV::Group>(u"G");
    auto c = MvLib::makeRef<ZV::Group>(u"G");
    a->pan = -0.5f;
    b->pan = 0.5f;
    c->pan = 0.3f;
    AutoMapper::Groups gs{a, b, c};
    AutoMapper::mergePanTwins(gs);
    ASSERT_EQ(gs.size(), 2u);
    EXPECT_EQ(gs[0].get(), b.get());
    EXPECT_EQ(b->pan, 0);
    EXPECT_EQ(gs[1].get(), c.get());
}

// The importers' clean-up of a program: twins go first when asked, so the
// centred survivor can then join its key neighbour.
TEST(AutoMapperMerge, ProgramMergeGroupsRunsTwinsThenNeighbours) {
    for (const bool removeDuplicates : {true, false}) {
        ZV::Program p(u"P");
        for (const float pan : {-0.5f, 0.5f, 0.0f}) {
            auto g = MvLib::makeRef<ZV::Group>(u"G");
            if (pan != 0) {
                g->setHighKey(59);
                g->setLowKey(48);
            } else {
                g->setHighKey(71);
                g->setLowKey(60);
            }
            g->pan = pan;
            p.addGroup(g.get());
        }
        p.mergeGroups(removeDuplicates);
        if (removeDuplicates) {
            ASSERT_EQ(p.groups().size(), 1u);
            EXPECT_EQ(p.groups()[0]->range.lowKey, 48);
            EXPECT_EQ(p.groups()[0]->range.highKey, 71);
            EXPECT_EQ(p.groups()[0]->pan, 0);
        } else {
            EXPECT_EQ(p.groups().size(), 3u);
        }
    }
}

}  // namespace
