#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "mvlib/Text.h"

namespace {

TEST(ScanText, TempoDivisionsAndPartialMatches) {
    unsigned a = 0, b = 0;
    char16_t t[2] = {u'x', u'x'};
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
    EXPECT_EQ(MvLib::scanText(u"abcdef", u"%2s%s", w2, w3), 2);
    EXPECT_EQ(std::u16string(w2), u"ab");
    EXPECT_EQ(std::u16string(w3), u"cdef");

    char16_t set[8] = u"old";
    int n = 0;
    EXPECT_EQ(MvLib::scanText(u"x12", u"%[abc]x%d", set, &n), 2);  // an empty run stores "" and counts
    EXPECT_EQ(std::u16string(set), u"");
    EXPECT_EQ(n, 12);

    char name[8];
    char rest[8];
    EXPECT_EQ(MvLib::scanText("C#3 rest", "%[^0-9 ]%s", name, rest),
              2);  // no ranges: "0-9" is three characters
    EXPECT_STREQ(name, "C#3");
    EXPECT_EQ(MvLib::scanText("C#3 rest", "%[^0123456789]%s", name, rest), 2);
    EXPECT_STREQ(name, "C#");
    EXPECT_STREQ(rest, "3");

    char buf[4] = "abc";
    EXPECT_EQ(MvLib::scanText("word", "%s", MvLib::scanBuffer(buf, 0)), 1);  // capacity 0 stores nothing
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(MvLib::scanText("word", "%[abc", buf), 0);  // unclosed set ends the scan

    char16_t c = 0;
    char16_t c2 = 0;
    EXPECT_EQ(MvLib::scanText(u"  \u00e9Z", u"%c%c", &c, &c2), 2);
    EXPECT_EQ(c, u'\u00e9');
    EXPECT_EQ(c2, u'Z');
}

TEST(ScanText, UnknownConversionAndWrongDestinationEndTheScan) {
    int a = 0, b = 0;
    EXPECT_EQ(MvLib::scanText("1 2", "%d %g %d", &a, &b), 1);
    EXPECT_EQ(b, 0);
    // Fewer destinations than directives: the scan stops, nothing is written wild.
    EXPECT_EQ(MvLib::scanText("1 2", "%d %d", &a), 1);
    // A text directive with a number destination does not store.
    EXPECT_EQ(MvLib::scanText("ab", "%s", &a), 0);
    std::uint8_t small = 0;
    EXPECT_EQ(MvLib::scanText("300", "%u", &small), 0);
    EXPECT_EQ(MvLib::scanText("255", "%u", &small), 1);
    EXPECT_EQ(small, 255);
}

}  // namespace
