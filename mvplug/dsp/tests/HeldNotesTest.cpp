/*
 * Checks the table of 128 keys that a channel keeps: which keys are held, in what order they were
 * pressed, and what the searches over them return. The press order is a doubly linked list
 * threaded through the key records by key number, with 255 for no key and newestKey as its tail. A
 * press moves its key to the tail, while a release only sets the velocity to 0 and leaves the
 * links alone. Presses and releases also reach the parent channel, so some tests build a mirror
 * first and compare both.
 */
#include "mvplug/dsp/HeldNotes.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/AllocGuard.h"

using MvPlug::Channel;

namespace {

// Low key, high key, low velocity, high velocity; both ends of a range count as inside.
const Channel::KeyRange kAll{0, 127, 0, 127};

// The press-order list from the oldest key to newestKey, checked both ways.
std::vector<int> pressOrder(const Channel& c) {
    std::vector<int> back;
    for (int k = c.newestKey; k != 255; k = c.keys[k].previous) {
        back.insert(back.begin(), k);
        // A list of 128 distinct keys cannot be longer than 128, so a longer walk means the
        // previous links form a loop, and the limit ends it.
        if (back.size() > 128) break;
    }
    std::vector<int> forward;
    if (!back.empty())
        for (int k = back.front(); k != 255; k = c.keys[k].next) forward.push_back(k);
    EXPECT_EQ(forward, back) << "links disagree";
    // The backward walk normally ends on a previous of 255, so this check fails only when the
    // limit above cut it short.
    if (!back.empty()) {
        EXPECT_EQ(c.keys[back.front()].previous, 255);
    }
    return back;
}

}  // namespace

TEST(HeldNotes, NewTableIsEmpty) {
    Channel c(3, nullptr);
    for (auto& k : c.keys) {
        EXPECT_EQ(k.velocity, 0);
        EXPECT_EQ(k.pressure, 0);
        EXPECT_EQ(k.detune, 0);
        EXPECT_EQ(k.previous, 255);
        EXPECT_EQ(k.next, 255);
    }
    for (auto v : c.controllers) EXPECT_EQ(v, 0);
    EXPECT_EQ(c.newestKey, 255);
    EXPECT_EQ(c.lastReleasedKey, 255);
    const auto* first = c.keys.data();
    const auto* last = first + 127;
    // A scan that finds nothing returns its end pointer. That pointer still names a real record,
    // which the scan has not tested, so it must not be read as a match.
    EXPECT_EQ(Channel::scanKeysUp(first, last, kAll), last);
    EXPECT_EQ(Channel::scanKeysDown(last, first, kAll), first);
    EXPECT_EQ(c.findHeldKey(kAll), 255);
    EXPECT_EQ(c.findHeldKeyDown(kAll), 255);
    EXPECT_FALSE(c.anyKeyHeld());
    EXPECT_EQ(c.previousHeldKey(255), 255);
}

TEST(HeldNotes, MatchTestAndScans) {
    Channel c(0, nullptr);
    c.noteOn(40, 100, 0);
    c.noteOn(60, 90, 0);
    // Key 40 is held at velocity 100. The range 100 to 100 takes it and 101 to 127 just misses it.
    struct {
        std::int8_t lo, hi;
        bool matches;
    } vel[] = {{0, 127, true}, {100, 100, true}, {101, 127, false}};
    for (auto& v : vel) {
        const Channel::KeyRange r{0, 127, v.lo, v.hi};
        EXPECT_EQ(Channel::matches(c.keys[40], r), v.matches);
    }
    c.noteOff(40);
    EXPECT_FALSE(Channel::matches(c.keys[40], kAll));  // released keys never match
    c.noteOn(40, 100, 0);

    const auto* first = c.keys.data();
    EXPECT_EQ(Channel::scanKeysUp(first, first + 127, kAll), first + 40);
    // Going down, the pointer stands one above the record being tested: from 127 the first test is
    // of key 126, and a match on 60 is reported as 61.
    EXPECT_EQ(Channel::scanKeysDown(first + 127, first, kAll), first + 61);    // just after 60
    EXPECT_EQ(Channel::scanKeysUp(first + 40, first + 40, kAll), first + 40);  // no record tested
    EXPECT_EQ(Channel::scanKeysDown(first + 60, first + 60, kAll), first + 60);
    // The raw scans between records 0 and 127 never visit key 127.
    c.noteOn(127, 50, 0);
    c.noteOff(40);
    c.noteOff(60);
    EXPECT_EQ(Channel::scanKeysUp(first, first + 127, kAll), first + 127);
    EXPECT_EQ(Channel::scanKeysDown(first + 127, first, kAll), first);
}

// The searches reach every key, 127 included.
TEST(HeldNotes, FindLowestAndHighestHeldKey) {
    Channel c(0, nullptr);
    // The two ends of the table with their neighbours, and 64, whose bit is the first of the
    // second heldMask word.
    for (int key : {0, 1, 64, 126, 127}) {
        c.reset();
        c.noteOn(static_cast<std::uint8_t>(key), 80, 0);
        EXPECT_EQ(c.findHeldKey(kAll), key);
        EXPECT_EQ(c.findHeldKeyDown(kAll), key);
    }
    c.reset();
    for (int key : {10, 50, 127}) c.noteOn(static_cast<std::uint8_t>(key), 80, 0);
    EXPECT_EQ(c.findHeldKey(kAll), 10);
    EXPECT_EQ(c.findHeldKey({11, 127, 0, 127}), 50);
    EXPECT_EQ(c.findHeldKey({51, 127, 0, 127}), 127);
    EXPECT_EQ(c.findHeldKeyDown(kAll), 127);
    EXPECT_EQ(c.findHeldKeyDown({0, 126, 0, 127}), 50);
    EXPECT_EQ(c.findHeldKeyDown({0, 49, 0, 127}), 10);
    EXPECT_EQ(c.findHeldKeyDown({0, 9, 0, 127}), 255);
    EXPECT_EQ(c.findHeldKey({60, 100, 0, 127}), 255);
    EXPECT_EQ(c.findHeldKey({0, 127, 81, 127}), 255);  // velocity outside
    EXPECT_EQ(c.findHeldKey({90, 20, 0, 127}), 255);   // an empty range
}

TEST(HeldNotes, PressOrderList) {
    Channel mirror(16, nullptr);
    Channel c(2, &mirror);
    // The second press of 64 takes it out of the middle of 60, 64, 67 and links it again after 67.
    for (int key : {60, 64, 67, 64}) c.noteOn(static_cast<std::uint8_t>(key), 100, 5);
    EXPECT_EQ(pressOrder(c), (std::vector<int>{60, 67, 64}));
    EXPECT_EQ(c.newestKey, 64);
    EXPECT_EQ(pressOrder(mirror), (std::vector<int>{60, 67, 64}));
    EXPECT_EQ(c.keys[64].detune, 5);
    EXPECT_EQ(mirror.keys[64].detune, 0);  // the mirror records no detune

    c.noteOff(67);
    EXPECT_EQ(pressOrder(c), (std::vector<int>{60, 67, 64}));
    EXPECT_EQ(c.keys[67].velocity, 0);
    EXPECT_EQ(c.lastReleasedKey, 67);
    EXPECT_EQ(mirror.lastReleasedKey, 67);
    EXPECT_EQ(mirror.keys[67].velocity, 0);

    // An argument of 255 starts at newestKey; another key starts at the one pressed before it.
    // Released keys on the way are skipped.
    EXPECT_EQ(c.previousHeldKey(255), 64);
    EXPECT_EQ(c.previousHeldKey(64), 60);  // 67 is released
    EXPECT_EQ(c.previousHeldKey(60), 255);
    c.noteOff(64);
    c.noteOff(60);
    EXPECT_FALSE(c.anyKeyHeld());
    // Velocity 1 is the lowest that counts as held. The press moves 67 from between 60 and 64 to
    // the tail.
    c.noteOn(67, 1, 0);
    EXPECT_TRUE(c.anyKeyHeld());
    EXPECT_EQ(pressOrder(c), (std::vector<int>{60, 64, 67}));

    // The oldest key pressed again moves to the tail; a key pressed twice stays once.
    c.noteOn(60, 3, 0);
    c.noteOn(60, 4, 0);
    EXPECT_EQ(pressOrder(c), (std::vector<int>{64, 67, 60}));
    EXPECT_EQ(c.keys[60].velocity, 4);

    c.noteOn(200, 100, 0);  // not a key
    c.noteOff(128);
    EXPECT_EQ(pressOrder(c), (std::vector<int>{64, 67, 60}));
    EXPECT_EQ(c.lastReleasedKey, 60);  // the last real release

    // A copy takes over the index and the parent but starts with an empty table.
    Channel copy(c);
    EXPECT_EQ(copy.index, 2);
    EXPECT_EQ(copy.parent, &mirror);
    EXPECT_EQ(copy.newestKey, 255);
    EXPECT_EQ(copy.keys[60].velocity, 0);

    c.controllers[7] = 100;
    c.reset();
    EXPECT_TRUE(pressOrder(c).empty());
    EXPECT_EQ(c.controllers[7], 0);
    c.fillControllers(9);
    EXPECT_EQ(c.controllers[127], 9);
    // The record is stored as given, links included, so the links no longer describe a press order
    // and the list must not be walked after this.
    c.fillKeys({1, 2, 3, 4, 5});
    EXPECT_EQ(c.keys[100].next, 5);
}

TEST(HeldNotes, NoAllocation) {
    Channel mirror(16, nullptr);
    Channel c(0, &mirror);
    // Made after the channels, so that building them is outside the guarded part.
    MvTest::AllocGuard guard;
    for (int i = 0; i < 1000; ++i) {
        // 37 is odd and so shares no factor with 128: the presses go through all 128 keys before
        // one repeats.
        c.noteOn(static_cast<std::uint8_t>(i * 37 % 128), 90, 0);
        if (i % 3 == 0) c.noteOff(static_cast<std::uint8_t>(i * 11 % 128));
        (void)c.findHeldKey(kAll);
        (void)c.findHeldKeyDown(kAll);
        (void)c.previousHeldKey(255);
    }
}
