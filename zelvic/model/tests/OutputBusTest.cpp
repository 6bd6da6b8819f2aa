/*
 * Checks the fixed layout of twelve output buses over sixteen channels, the switching of single
 * channels into stereo pairs, and the lookup from a send destination to its name and channel
 * count. Each test builds its own table, so a switch made in one cannot affect another. Channel
 * numbers count from 0, while the names count from 1.
 */
#include "zelvic/model/OutputBus.h"

#include <gtest/gtest.h>

using ZV::OutputBus;
using ZV::OutputBusTable;

TEST(OutputBus, DefaultTable) {
    const char16_t* names[12] = {u"S 1+2", u"S 3+4", u"S 5+6", u"S 7+8", u"M 1", u"M 2",
                                 u"M 3",   u"M 4",   u"M 5",   u"M 6",   u"M 7", u"M 8"};
    OutputBusTable t;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(t[i].name, names[i]);
        EXPECT_TRUE(t[i].enabled);
        EXPECT_EQ(t[i].index, i);
        // The pairs start at 0, 2, 4 and 6; the singles run from 8 (i = 4) to 15 (i = 11).
        EXPECT_EQ(t[i].first, i < 4 ? 2 * i : i + 4);
        EXPECT_EQ(t[i].channels, i < 4 ? 2 : 1);
        EXPECT_EQ(ZV::outputIndexName(std::uint8_t(i)), names[i]);
    }
    EXPECT_EQ(ZV::outputIndexName(12), u"(ch)");
    OutputBus empty;
    EXPECT_EQ(empty.index, 12);
    EXPECT_FALSE(empty.enabled);
    EXPECT_EQ(empty.channels, 0);
}

TEST(OutputBus, SwitchingPairs) {
    OutputBusTable t;
    // Bus 9 moves down to the even channel 12 to cover 12 and 13; the bus whose own channel is odd
    // is the follower.
    t[9].setStereo(true);  // channel 13
    EXPECT_EQ(t[9].channels, 2);
    EXPECT_EQ(t[9].firstChannel(), 12);
    EXPECT_EQ(t[9].lastChannel(), 13);
    EXPECT_EQ(t[9].name, u"M 5+6");
    EXPECT_TRUE(t[9].isPairFollower());
    EXPECT_FALSE(t[9].isPairLeader());
    t[8].setStereo(true);  // channel 12: the same pair
    EXPECT_EQ(t[8].name, u"M 5+6");
    EXPECT_TRUE(t[8].isPairLeader());
    EXPECT_FALSE(t[8].isPairFollower());
    t[9].setStereo(false);
    EXPECT_EQ(t[9].name, u"M 6");
    EXPECT_EQ(t[9].lastChannel(), 13);

    OutputBus fixed = t[2];
    t[2].setStereo(true);
    t[2].setStereo(false);
    EXPECT_EQ(t[2], fixed);
    EXPECT_EQ(t[2].channels, 2);
    EXPECT_FALSE(t[2].isSwitchable());
    EXPECT_TRUE(t[5].isSwitchable());
}

TEST(OutputBus, EqualityAndDestinations) {
    OutputBus a(3, 9, 1), b(7, 9, 1);
    EXPECT_EQ(a, b);  // index not compared
    b.enabled = false;
    EXPECT_NE(a, b);
    OutputBusTable t;
    t[11].setStereo(true);
    // 0 is no destination, 1 to 6 are FX and 7 to 18 are buses 0 to 11, so 18 reaches the bus just
    // made stereo.
    struct {
        int dest, channels;
    } cases[] = {{0, 0}, {1, 2}, {6, 2}, {7, 2}, {10, 2}, {11, 1}, {18, 2}, {19, 0}};
    for (auto c : cases) EXPECT_EQ(ZV::destinationChannels(t, std::uint8_t(c.dest)), c.channels) << c.dest;
    EXPECT_EQ(ZV::sendDestinationName(0), u"None");
    EXPECT_EQ(ZV::sendDestinationName(6), u"FX6");
    EXPECT_EQ(ZV::sendDestinationName(7), u"S 1+2");
    EXPECT_EQ(ZV::sendDestinationName(18), u"M 8");
}
