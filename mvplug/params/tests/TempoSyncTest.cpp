/*
 * Checks the table of note lengths behind a tempo-synced rate: 24 rows, straight and triplet in
 * turn from 16/1 down to 1/128T, then a closing row. A parameter value stands for a row in steps
 * of 1/23. The tests go from text, value or numerator, denominator and triplet flag to a row, and
 * from a row to its rates at a tempo.
 */
#include "mvplug/params/TempoSync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mvlib/Text.h"

using MvPlug::SyncDivision;

namespace {
std::string u8(const std::u16string& s) {
    return MvLib::toUtf8(s);
}
}  // namespace

// Every row against its name and the rule f = 1/(60q), q = 4n/d, x1.5 for triplets.
TEST(TempoSync, TableFollowsTheFactorRule) {
    for (int r = 0; r < SyncDivision::count; ++r) {
        const SyncDivision& d = SyncDivision::table[r];
        const std::u16string expectName =
            MvLib::format(u"%u/%u%s", d.numerator, d.denominator, d.triplet ? u"T" : u"");
        EXPECT_EQ(u8(d.name), u8(expectName)) << r;
        EXPECT_EQ(d.triplet, r % 2 == 1) << r;
        const double q = 4.0 * d.numerator / d.denominator;
        const double f = 1.0 / (60.0 * q) * (d.triplet ? 1.5 : 1.0);
        // Worked out in double and narrowed once, so the match is exact: 1/4T has q = 1 and f =
        // 1.5/60 = 0.025.
        EXPECT_EQ(d.factor, static_cast<float>(f)) << r;
        // Each row is half (or, for triplets, two thirds of) the duration of the one two above.
        if (r >= 2) {
            EXPECT_FLOAT_EQ(d.factor, SyncDivision::table[r - 2].factor * 2) << r;
        }
    }
    const SyncDivision& end = SyncDivision::table[SyncDivision::count];
    EXPECT_EQ(u8(end.name), "--");
    EXPECT_EQ(end.factor, 0.0f);
    EXPECT_EQ(u8(SyncDivision::table[0].name), "16/1");
    EXPECT_EQ(u8(SyncDivision::table[23].name), "1/128T");
}

// Spaces and the case of T don't matter, a missing denominator counts as 1 ("4" is row 4) and text
// after a complete name is ignored. Fractions are not reduced, so 2/8 fails although 1/4 is a row.
// 257 cut to eight bits would be 1 and must not pass as 1/1.
TEST(TempoSync, ParseNames) {
    struct Case {
        const char* text;
        int row;  // -1: fails
    } cases[] = {{"1/8T", 15},   {"1 / 8 t", 15}, {"4", 4},      {"16", 0},    {"1/4 x", 12}, {"0/0", 24},
                 {"1/3", -1},    {"3/4", -1},     {"1/256", -1}, {"", -1},     {"2/8", -1},   {"T", -1},
                 {"1/128T", 23}, {"16/1T", 1},    {"257/1", -1}, {"1/4T", 13}, {"  2 ", 6}};
    for (auto& c : cases) {
        // A value that no row gives, to show that a failed parse leaves the output untouched.
        float v = -7;
        const bool ok = SyncDivision::fromText(MvLib::fromUtf8(c.text), v);
        EXPECT_EQ(ok, c.row >= 0) << c.text;
        if (c.row >= 0) {
            EXPECT_EQ(v, float(c.row) * (1.0f / 23.0f)) << c.text;
            EXPECT_EQ(SyncDivision::rowOf(v), c.row) << c.text;
        } else {
            EXPECT_EQ(v, -7) << c.text;
        }
    }
    float v = 0;
    SyncDivision::fromText(u"1/8T", v);
    EXPECT_NEAR(v, 0.652174f, 1e-6);
}

TEST(TempoSync, ValuesAndTriplesDecodeToTheirRows) {
    std::u16string s;
    struct {
        float v;
        const char* name;
    } names[] = {{0, "16/1"},         {1, "1/128T"}, {0.5f, "1/4"}, {12.0f / 23, "1/4"},
                 {11.5f / 23, "1/4"}, {-3, "16/1"},  {5, "--"}};
    // 0.5 is 11.5 steps of 1/23 and rounds up to row 12. Values below 0 stop at row 0, while 5
    // lands on the closing row.
    for (auto& c : names) {
        MvPlug::SyncRate::name(c.v, s);
        EXPECT_EQ(u8(s), c.name) << c.v;
    }
    EXPECT_EQ(SyncDivision::indexOf(1, 4, false), 0.5f);
    // The result lies half a step below its row, 12.5/23 for row 13, and rowOf rounds it up again.
    EXPECT_EQ(SyncDivision::indexOf(1, 4, true), static_cast<float>(12.5 / 23));
    // A length outside the table gives 0, which reads as row 0.
    EXPECT_EQ(SyncDivision::indexOf(3, 4, false), 0.0f);
    for (int r = 0; r <= SyncDivision::count; ++r) {
        const SyncDivision& d = SyncDivision::table[r];
        const float byTriple = SyncDivision::indexOf(d.numerator, d.denominator, d.triplet);
        EXPECT_EQ(SyncDivision::rowOf(byTriple), r) << r;
        float byName = -1;
        ASSERT_TRUE(SyncDivision::fromText(d.name, byName) || r == SyncDivision::count) << r;
        if (r < SyncDivision::count) {
            EXPECT_EQ(SyncDivision::rowOf(byName), r) << r;
        }
    }
}

TEST(TempoSync, RatesAtATempo) {
    const SyncDivision& quarter = SyncDivision::table[12];
    EXPECT_NEAR(quarter.hz(120), 2.0, 1e-6);
    EXPECT_NEAR(quarter.periodMs(120), 500.0, 1e-3);
    EXPECT_NEAR(quarter.periodSeconds(120), 0.5, 1e-6);
    EXPECT_NEAR(quarter.periodSamples44k(120), 22050.0, 0.01);
    EXPECT_NEAR(quarter.cyclesPerQuarter(), 1.0, 1e-6);
    EXPECT_NEAR(SyncDivision::table[14].hz(120), 4.0, 1e-6);
    // Triplets run 1.5 times as fast: 120 * 0.025 = 3.
    EXPECT_NEAR(SyncDivision::table[13].hz(120), 3.0, 1e-6);
    // A half note at song position 5 quarter notes has done 2.5 cycles.
    EXPECT_NEAR(SyncDivision::table[10].phaseAt(5.0), 0.5, 1e-6);
    EXPECT_NEAR(quarter.phaseAt(3.25), 0.25, 1e-6);
}
