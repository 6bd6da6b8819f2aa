/*
 * Pins down how a Loop treats its fixed name field: construction and copying keep at most nine
 * characters and a terminator, and comparison stops at that terminator. The tests write straight
 * into name and reserved to reach states the constructors do not give, then compare or copy. The
 * free helpers that fill a ten-byte field are held to the same cut.
 */
#include "mvplug/wave/Loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

using MvPlug::Loop;

TEST(Loop, NamedConstructorKeepsNineCharacters) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a", "a"}, {"123456789", "123456789"}, {"1234567890", "123456789"}, {"loop 12345678", "loop 1234"}};
    for (auto& c : cases) {
        Loop l(c.in, 1, 2, Loop::Forward);
        EXPECT_STREQ(l.name, c.out) << c.in;
        EXPECT_EQ(l.start, 1u);
        EXPECT_EQ(l.end, 2u);
        EXPECT_EQ(l.mode, Loop::Forward);
    }
}

TEST(Loop, EmptyNameIsRefused) {
    try {
        Loop l("", 0, 1, Loop::Forward);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // The text is compared as well as the type, so changing the message breaks this test.
        EXPECT_STREQ(e.what(), "invalid offset");
    }
}

TEST(Loop, EqualityIgnoresBytesAfterTheName) {
    Loop a("ab", 3, 9, Loop::Slice), b("ab", 3, 9, Loop::Slice);
    // The terminator of "ab" sits at index 2, so different bytes from index 3 on must not break
    // equality.
    std::memcpy(a.name + 3, "xyz", 3);
    std::memcpy(b.name + 3, "qrs", 3);
    a.reserved[0] = 7;
    EXPECT_EQ(a, b);
    b.name[1] = 'c';
    EXPECT_NE(a, b);
    EXPECT_NE(Loop("ab", 3, 9, Loop::Slice), Loop("ab", 3, 10, Loop::Slice));
    EXPECT_NE(Loop("ab", 3, 9, Loop::Slice), Loop("ab", 4, 9, Loop::Slice));
    EXPECT_NE(Loop("ab", 3, 9, Loop::Slice), Loop("ab", 3, 9, Loop::PinnedSlice));
}

TEST(Loop, NoneAndNameless) {
    EXPECT_EQ(Loop::none, Loop("<no>", 0, 0, Loop::None));
    Loop a(5, 7, Loop::Bidirectional), b(5, 7, Loop::Bidirectional);
    std::memcpy(b.name + 1, "junk", 4);  // only the first byte (zero) counts
    EXPECT_EQ(a.name[0], 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Loop("x", 5, 7, Loop::Bidirectional));
}

TEST(Loop, CopyTerminatesAnOverlongName) {
    Loop src("abc", 1, 2, Loop::Forward);
    // Copying and assignment must each end the name themselves: ten z bytes come out as nine and a
    // zero.
    std::memset(src.name, 'z', sizeof src.name);  // no terminator at all
    Loop copy(src);
    EXPECT_STREQ(copy.name, "zzzzzzzzz");
    Loop assigned;
    assigned = src;
    EXPECT_STREQ(assigned.name, "zzzzzzzzz");
}

TEST(Loop, ModeNamesInOrder) {
    const char* expected[] = {"None", "Forward", "Backward", "Bidirectional", "Slice", "PinnedSlice"};
    for (int i = 0; i < Loop::ModeCount; ++i) EXPECT_STREQ(Loop::modeNames[i], expected[i]);
}

TEST(Loop, NameHelpersCutAndTerminate) {
    char field[10];
    std::memset(field, 'x', sizeof field);
    // 4294967295 has ten digits, one more than fits beside the terminator, so the final 5 is
    // dropped.
    MvPlug::formatLoopName(field, "%u", 4294967295u);
    EXPECT_STREQ(field, "429496729");
    MvPlug::formatLoopName(field, "%s %u", "loop", 3u);
    EXPECT_STREQ(field, "loop 3");
    std::memset(field, 'x', sizeof field);
    MvPlug::copyShortName(field, "zv:startlabel");
    EXPECT_STREQ(field, "zv:startl");
    MvPlug::copyShortName(field, "");
    EXPECT_STREQ(field, "");
}
