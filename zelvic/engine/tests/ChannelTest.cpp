/*
 * Drives Channel directly, without an engine, checking the order in which held keys are found and
 * how a change on one channel shows on the shared omni record. Records binds channels 0 to 15 to
 * record 16, so a test acts on one channel and reads both.
 */
#include "zelvic/engine/Channel.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace ZV;

namespace {

struct Records {
    // The bound channels point into this same array, so a Records must stay where it was built.
    Records() {
        for (int i = 0; i < 16; ++i) c[std::size_t(i)].bind(std::uint8_t(i), &c[16]);
    }
    std::array<Channel, 17> c;
};

std::vector<int> recency(const Channel& ch) {
    std::vector<int> keys;
    // The search starts from kNone and ends on a negative result, so k stays an int and is
    // narrowed only for the call.
    for (int k = ch.nextHeldKey(MvPlug::Channel::kNone); k >= 0; k = ch.nextHeldKey(std::uint8_t(k)))
        keys.push_back(k);
    return keys;
}

}  // namespace

TEST(Channel, RecencyAndKeyOrderSearches) {
    Records r;
    Channel& ch = r.c[0];
    for (int k : {60, 64, 67}) ch.keyDown(std::uint8_t(k), 100);
    ch.noteOff(64);
    EXPECT_EQ(recency(ch), (std::vector<int>{67, 60}));
    const MvPlug::Channel::KeyRange all{};
    EXPECT_EQ(ch.findHeldKey(all), 60);
    EXPECT_EQ(ch.findHeldKeyDown(all), 67);
    ch.keyDown(60, 90);
    ch.keyDown(60, 80);  // pressed twice: stays head, takes the new velocity
    EXPECT_EQ(recency(ch), (std::vector<int>{60, 67}));
    EXPECT_EQ(ch.keyVelocity(60), 80);
    // One press in the loop and two here make 3; the release of 64 doesn't count.
    EXPECT_EQ(ch.keyNoteCounters[60], 3);
    MvPlug::Channel::KeyRange high{};
    // This shuts out 60, the most recent key, so the search falls through to 67.
    high.lowKey = 61;
    EXPECT_EQ(ch.findRecentHeldKey(high, MvPlug::Channel::kNone), 67);

    // Never bound, so key handling must also work without an omni record.
    Channel solo;
    solo.keyDown(127, 1);
    EXPECT_EQ(solo.findHeldKey(all), 127);
    EXPECT_EQ(solo.findHeldKeyDown(all), 127);
    EXPECT_EQ(recency(solo), (std::vector<int>{127}));
}

TEST(Channel, ChangesReachTheOmniRecord) {
    Records r;
    r.c[5].keyDown(60, 100);
    r.c[6].keyDown(60, 100);
    EXPECT_TRUE(r.c[16].isKeyDown(60));
    r.c[5].noteOff(60);
    EXPECT_FALSE(r.c[16].isKeyDown(60));  // one state per key on the omni record
    EXPECT_TRUE(r.c[6].isKeyDown(60));

    r.c[2].setController(1, 127);
    EXPECT_FLOAT_EQ(r.c[2].controllerValues[1], 1.0f);
    EXPECT_FLOAT_EQ(r.c[16].controllerValues[1], 1.0f);
    r.c[2].updateWheelAndPressure();
    for (int i : {2, 16}) {
        EXPECT_FLOAT_EQ(r.c[std::size_t(i)].modWheelValue, 1.0f);
        EXPECT_TRUE(r.c[std::size_t(i)].changes & Channel::ModWheelChanged);
    }
    r.c[2].setPitchBend(0.5f);
    r.c[2].setExternalController(3, -1.0f);
    EXPECT_EQ(r.c[16].pitchBend, 0.5f);
    EXPECT_EQ(r.c[16].externalControllerValues[3], -1.0f);
    // Controller 1 returns to 0, but the pitch bend set above survives.
    r.c[2].resetControllers();
    EXPECT_EQ(r.c[2].pitchBend, 0.5f);
    EXPECT_EQ(r.c[2].controllerValues[1], 0.0f);
    r.c[3].touch();
    EXPECT_EQ(r.c[16].modCount(), 1);
    EXPECT_TRUE(r.c[3].matchesChannel(16));
    EXPECT_TRUE(r.c[16].matchesChannel(4));
    EXPECT_FALSE(r.c[3].matchesChannel(4));
}
