/*
 * Checks the scanf-like scanText and the single conversions scanDecimal, scanWhole and scanWord,
 * which read from a position they move forward. scanText returns how many conversions succeeded,
 * so the tests check that count together with destinations preset to known values, which shows
 * what was left untouched. The single conversions are then compared with scanText over a table of
 * awkward inputs, and scanDecimal also with strtod on generated decimals.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "mvlib/Text.h"

namespace {

TEST(ScanText, TempoDivisionsAndPartialMatches) {
    unsigned a = 0, b = 0;
    char16_t t[2] = {u'x', u'x'};
    // %*1[/] consumes the slash without storing or counting it, so four directives give 3. %1[Tt]
    // stores one unit and a NUL, which fills t exactly.
    EXPECT_EQ(MvLib::scanText(u"3/4T", u"%u %*1[/] %u %1[Tt]", &a, &b, t), 3);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 4u);
    EXPECT_EQ(std::u16string(t), u"T");

    a = b = 0;
    t[0] = u'x';
    EXPECT_EQ(MvLib::scanText(u"3/4", u"%u %*1[/] %u %1[Tt]", &a, &b, t), 2);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 4u);
    EXPECT_EQ(t[0], u'x');  // after the end of input nothing more is stored
}

TEST(ScanText, LiteralsAndWhiteSpace) {
    struct Case {
        const char* input;
        const char* format;
        int count;
        int value;
    };
    // -99 is the preset that must survive a failed scan. A blank in the format also matches no
    // white space at all, so "Param7" passes, while "Para 7" fails at the 'm' before any number is
    // read. Input left after the last directive, such as the 'x' after -12, doesn't matter.
    const Case cases[] = {
        {"Param 7", "Param %d", 1, 7},
        {"Para 7", "Param %d", 0, -99},
        {"Param7", "Param %d", 1, 7},
        {"  \t\n-12x", "%d", 1, -12},
        {"50%", "%d%%", 1, 50},
        {"abc", "%d", 0, -99},
        {"+8", "%i", 1, 8},
        {"010", "%i", 1, 10},           // the stream's base is decimal
        {"99999999999", "%d", 0, -99},  // overflow fails
        {"", "%d", 0, -99},
    };
    for (const Case& c : cases) {
        int v = -99;
        EXPECT_EQ(MvLib::scanText(std::string_view(c.input), std::string_view(c.format), &v), c.count)
            << c.input;
        EXPECT_EQ(v, c.value) << c.input;
        std::u16string wi(c.input, c.input + std::char_traits<char>::length(c.input));
        std::u16string wf(c.format, c.format + std::char_traits<char>::length(c.format));
        // Reset, or the wide scan could pass on the value the narrow one stored.
        v = -99;
        EXPECT_EQ(MvLib::scanText(wi, wf, &v), c.count) << c.input;
        EXPECT_EQ(v, c.value) << c.input;
    }
}

TEST(ScanText, NumberKinds) {
    std::uint32_t u = 0, x = 0, o = 0;
    std::int64_t big = 0;
    std::uint64_t ubig = 0;
    float f = 0;
    double d = 0;
    // The values sit where a wrong base or width would show: octal 17 is 8 + 7 = 15, 1099511627776
    // is 2^40 and needs more than 32 bits, and 18446744073709551615 is the largest 64-bit value.
    EXPECT_EQ(MvLib::scanText(u"12 ff 17 -1099511627776 18446744073709551615 2.5 -1.25e-3",
                              u"%u %x %o %lld %llu %f %lf", &u, &x, &o, &big, &ubig, &f, &d),
              7);
    EXPECT_EQ(u, 12u);
    EXPECT_EQ(x, 255u);
    EXPECT_EQ(o, 15u);
    EXPECT_EQ(big, -(std::int64_t{1} << 40));
    EXPECT_EQ(ubig, UINT64_MAX);
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_DOUBLE_EQ(d, -1.25e-3);

    x = 0;
    EXPECT_EQ(MvLib::scanText("0x1A", "%x", &x), 1);
    EXPECT_EQ(x, 26u);
    float cents = 0;
    EXPECT_EQ(MvLib::scanText("-50.5 cents", "%f cents", &cents), 1);
    EXPECT_FLOAT_EQ(cents, -50.5f);
    char16_t unit[4];
    // The 'e' could start an exponent, but no digits follow it, so it must be left for %s to read
    // "em".
    EXPECT_EQ(MvLib::scanText(u"1em", u"%f%s", &cents, unit), 2);  // the number is "1"
    EXPECT_FLOAT_EQ(cents, 1.0f);
    EXPECT_EQ(std::u16string(unit), u"em");
    EXPECT_EQ(MvLib::scanText("1e99", "%f", &cents), 0);  // too large for a float
}

TEST(ScanText, WordsSetsAndCharacters) {
    char16_t word[4];
    EXPECT_EQ(MvLib::scanText(u"  abcdef ghi", u"%s", word), 1);
    EXPECT_EQ(std::u16string(word), u"abc");  // capacity 4: three and a NUL

    char16_t w2[8];
    char16_t w3[8];
    // The width 2 ends the first word early, and the second %s goes on from there without needing
    // white space between.
    EXPECT_EQ(MvLib::scanText(u"abcdef", u"%2s%s", w2, w3), 2);
    EXPECT_EQ(std::u16string(w2), u"ab");
    EXPECT_EQ(std::u16string(w3), u"cdef");

    char16_t set[8] = u"old";
    int n = 0;
    // The 'x' isn't in the set, yet the directive succeeds with an empty run and the scan goes on;
    // C's scanf would stop here.
    EXPECT_EQ(MvLib::scanText(u"x12", u"%[abc]x%d", set, &n), 2);  // an empty run stores "" and counts
    EXPECT_EQ(std::u16string(set), u"");
    EXPECT_EQ(n, 12);

    char name[8];
    char rest[8];
    // With '0', '-', '9' and the blank excluded, the '3' is accepted and the run ends at the
    // blank. Below, the digits are listed one by one and the run ends before the '3'.
    EXPECT_EQ(MvLib::scanText("C#3 rest", "%[^0-9 ]%s", name, rest),
              2);  // no ranges: "0-9" is three characters
    EXPECT_STREQ(name, "C#3");
    EXPECT_EQ(MvLib::scanText("C#3 rest", "%[^0123456789]%s", name, rest), 2);
    EXPECT_STREQ(name, "C#");
    EXPECT_STREQ(rest, "3");

    char buf[4] = "abc";
    // scanBuffer states a capacity in place of the array's own size. The word still counts as
    // converted although buf keeps "abc".
    EXPECT_EQ(MvLib::scanText("word", "%s", MvLib::scanBuffer(buf, 0)), 1);  // capacity 0 stores nothing
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(MvLib::scanText("word", "%[abc", buf), 0);  // unclosed set ends the scan

    char16_t c = 0;
    char16_t c2 = 0;
    // %c skips leading white space here, unlike C's scanf, so the two blanks are passed over.
    EXPECT_EQ(MvLib::scanText(u"  \u00e9Z", u"%c%c", &c, &c2), 2);
    EXPECT_EQ(c, u'\u00e9');
    EXPECT_EQ(c2, u'Z');
}

TEST(ScanText, UnknownConversionAndWrongDestinationEndTheScan) {
    int a = 0, b = 0;
    // %g isn't a known conversion: the scan ends there with the first number counted, and b keeps
    // its 0.
    EXPECT_EQ(MvLib::scanText("1 2", "%d %g %d", &a, &b), 1);
    EXPECT_EQ(b, 0);
    // Fewer destinations than directives: the scan stops, nothing is written wild.
    EXPECT_EQ(MvLib::scanText("1 2", "%d %d", &a), 1);
    // A text directive with a number destination does not store.
    EXPECT_EQ(MvLib::scanText("ab", "%s", &a), 0);
    std::uint8_t small = 0;
    // The range comes from the destination's type, not from the directive: 300 doesn't fit in 8
    // bits and is refused, not wrapped to 44.
    EXPECT_EQ(MvLib::scanText("300", "%u", &small), 0);
    EXPECT_EQ(MvLib::scanText("255", "%u", &small), 1);
    EXPECT_EQ(small, 255);
}

// The single conversions give what the scan of the same directive gives,
// for every form the scan accepts or refuses, and stop where it stops.
TEST(ScanText, SingleConversionsAnswerAsTheScan) {
    // No results are listed because the scan's own answer is the reference. The entries sit at the
    // edges: unfinished exponents, signs without digits, the 32-bit limits and one past them,
    // values around the largest float and double, and a digit outside ASCII.
    const char16_t* const texts[] = {
        u"",
        u" ",
        u"0",
        u"-0",
        u"+7",
        u"12",
        u"  \t\r\n\v\f-3.25",
        u"1.",
        u".5",
        u"-.5",
        u"+.5e1",
        u".",
        u"-",
        u"+",
        u"+-1",
        u"1e",
        u"1e+",
        u"1e-3",
        u"1E5x",
        u"2.5e+3ms",
        u"1e400",
        u"-1e400",
        u"1e-400",
        u"3.4028235e38",
        u"3.5e38",
        u"1e39",
        u"2147483647",
        u"2147483648",
        u"-2147483648",
        u"-2147483649",
        u"99999999999999999999999",
        u"0x1A",
        u"inf",
        u"nan",
        u"12abc",
        u"7 ms",
        u"abc",
        u"1,5",
        u"٣",
        u"0.000000000000000000000000000000000000000000000000000000000000000000000000000001234",
        u"123456789012345678901234567890123456789012345678901234567890123456789012345.5"};
    for (const char16_t* t : texts) {
        const std::u16string_view text(t);
        const std::string at = MvLib::toUtf8(text);
        double d0 = -99, d1 = -99;
        int n = 0;
        // %n counts as a conversion and stores the position reached, so a number followed by a
        // stored position gives 2.
        const int scanned = MvLib::scanText(text, u"%lf%n", &d0, &n);
        std::size_t pos = 0;
        EXPECT_EQ(MvLib::scanDecimal(text, pos, d1), scanned >= 1) << at;
        if (scanned >= 1) {
            // Comparing bits tells -0 from 0, which == would not.
            EXPECT_EQ(std::memcmp(&d0, &d1, sizeof d0), 0) << at;
            // With a count of 1, n was never stored and there is no position to compare.
            if (scanned == 2) {
                EXPECT_EQ(pos, std::size_t(n)) << at;
            }
        } else {
            // A refused text must leave the position alone, even when leading blanks were looked
            // at.
            EXPECT_EQ(pos, 0u) << at;
        }
        float f0 = -99, f1 = -99;
        const bool fScanned = MvLib::scanText(text, u"%f", &f0) == 1;
        pos = 0;
        EXPECT_EQ(MvLib::scanDecimal(text, pos, f1), fScanned) << at;
        // Compared after failures too: both start at -99, so neither may store something the other
        // doesn't.
        EXPECT_EQ(std::memcmp(&f0, &f1, sizeof f0), 0) << at;
        std::int32_t i0 = -99, i1 = -99;
        const bool iScanned = MvLib::scanText(text, u"%d", &i0) == 1;
        pos = 0;
        EXPECT_EQ(MvLib::scanWhole(text, pos, i1), iScanned) << at;
        EXPECT_EQ(i0, i1) << at;
        // A unit after a number, kept to three units as a four-unit buffer does.
        float g = 0;
        char16_t word[4] = {};
        const int withWord = MvLib::scanText(text, u"%f%s", &g, word);
        pos = 0;
        // pos now stands just behind the number, and scanWord continues from there. It must skip
        // blanks as %s does ("7 ms" gives "ms") and return an empty view where %s found no word.
        if (MvLib::scanDecimal(text, pos, g)) {
            EXPECT_EQ(MvLib::scanWord(text, pos, 3), withWord == 2 ? std::u16string_view(word) : u"") << at;
        }
    }
    // The word starts at 3 and is three units long, so pos ends at 6, the end of the text, and the
    // second call finds nothing.
    std::size_t pos = 3;
    EXPECT_EQ(MvLib::scanWord(u"12 kHz", pos, 15), u"kHz");
    EXPECT_EQ(pos, 6u);
    EXPECT_EQ(MvLib::scanWord(u"12 kHz", pos, 15), u"");
    pos = 2;
    std::int32_t v = 0;
    EXPECT_TRUE(MvLib::scanWhole(u"C#-1", pos, v));
    EXPECT_EQ(v, -1);
    // Positions count from the start of the whole text, not from where the call began: 2 plus the
    // two units of "-1".
    EXPECT_EQ(pos, 4u);
}

}  // namespace

namespace {

// Decimals of every length around the 15-digit limit, with the point in
// every place and both signs, read as the C library reads them, bit for bit.
TEST(ScanText, DecimalsAsTheCLibraryRoundsThem) {
    // The fixed start value repeats the same decimals on each run. It must not be 0, since shifts
    // and XORs would then give 0 for ever.
    std::uint64_t seed = 0x9E3779B97F4A7C15u;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    int differing = 0;
    for (int digits = 1; digits <= 18; ++digits) {
        // -1 means no point, 0 puts it before the first digit, and a value equal to digits puts it
        // after the last: for three digits ".123" up to "123.".
        for (int point = -1; point <= digits; ++point) {
            for (int k = 0; k < 400; ++k) {
                std::string s = (k & 1) ? "-" : "";
                for (int i = 0; i < digits; ++i) {
                    if (i == point) s += '.';
                    s += char('0' + next() % 10);
                }
                if (point == digits) s += '.';
                // strtod takes its decimal point from the process locale, so this comparison needs
                // a locale that uses ".".
                const double want = std::strtod(s.c_str(), nullptr);
                std::u16string text(s.begin(), s.end());
                // The letters behind the number check that reading stops at s.size() and doesn't
                // depend on the text ending there.
                text += u"ms";
                double got = -99;
                std::size_t pos = 0;
                ASSERT_TRUE(MvLib::scanDecimal(text, pos, got)) << s;
                EXPECT_EQ(pos, s.size()) << s;
                // The counter moves only when the bits differ, and just the first five differences
                // are printed, so a broad failure among the 82800 texts stays readable.
                if (std::memcmp(&got, &want, sizeof got) != 0 && ++differing <= 5)
                    ADD_FAILURE() << s << ": " << got << ", the C library reads " << want;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
