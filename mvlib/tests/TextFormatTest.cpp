/*
 * Pins the printf-like formatter to fixed expected texts and, for floating-point values, to the C
 * library's snprintf. One table of formats, arguments and results feeds the wide engine and,
 * except for %S rows, the narrow one, so a changed row changes the rule for both. The remaining
 * tests cover non-ASCII text, returned counts, cut buffers and independence from the process
 * locale.
 */
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mvlib/Text.h"

namespace {

using MvLib::FormatArg;

struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
};

// Narrow expected text widened unit by unit (the cases are ASCII).
std::u16string widen(const char* s) {
    return std::u16string(s, s + std::char_traits<char>::length(s));
}

const char16_t kWide[] = u"wide";

// Some rows differ from C's printf: %05d of -42 pads before the sign, %#x adds no prefix, a string
// precision drops the width (%6.1s gives "a"), %0-4d pads with zeros on the right, and unknown
// letters such as %g are written as plain text.
std::vector<Case> cases() {
    const char* nullStr = nullptr;
    // Values wrap to the directive's size: 70000 under %hd is 70000 - 65536 = 4464. Exact halves
    // round to even, so 2.5 gives 2 and 3.5 gives 4. A negative * width aligns left, and a
    // negative * precision counts as none, hence six decimals for 0.5.
    return {
        {"%s %d", {"text", 3}, "text 3"},
        {"%5.2f", {3.14159}, " 3.14"},
        {"%-6d|", {42}, "42    |"},
        {"%05d", {-42}, "00-42"},
        {"%+d % d", {5, 5}, "+5 +5"},
        {"%+d", {-5}, "-5"},
        {"%+u", {5u}, "5"},
        {"%x %08X", {255, 255}, "ff 000000FF"},
        {"%#x %o", {255, 8}, "ff 10"},
        {"%.3s|%.0s|%s", {"abcdef", "abcdef", nullStr}, "abc||null"},
        {"%6s|%-6s|", {"ab", "ab"}, "    ab|ab    |"},
        {"%6.1s|", {"ab"}, "a|"},
        {"%g|%G|%F|%a|%n|", {}, "g|G|F|a|n|"},
        {"%5g", {}, "g"},
        {"end %", {}, "end "},
        {"%%", {}, "%"},
        {"%llu", {std::uint64_t{1} << 40}, "1099511627776"},
        {"%lld", {-(std::int64_t{1} << 40)}, "-1099511627776"},
        {"%u", {-1}, "4294967295"},
        {"%d", {0xFFFFFFFFu}, "-1"},
        {"%*d|%-*d|%*d", {4, 7, 3, 8, -3, 9}, "   7|8  |9  "},
        {"%.*f|%.*f", {2, 1.005, -1, 0.5}, "1.00|0.500000"},
        {"%f|%.f|%.0f", {2.5, 2.5, 3.5}, "2.500000|2|4"},
        {"%e|%E|%.2e", {1234.5, 1234.5, 0.000123}, "1.234500e+03|1.234500E+03|1.23e-04"},
        {"%+.1f|%08.2f", {0.25, -1.5}, "+0.2|000-1.50"},
        {"%c%c|%3c|%-3c|", {'o', 'k', 'x', 'y'}, "ok|  x|y  |"},
        {"%S|%.2S|%5S", {"abc", "abc", "abc"}, "abc|ab|  abc"},
        {"%S", {kWide}, "wide"},
        {"%p", {nullptr}, "0"},
        {"%hd %hu", {70000, 70000}, "4464 4464"},
        {"%lu %li", {7u, -7}, "7 -7"},
        {"%'d %0-4d|", {1234567, 5}, "1234567 5000|"},
        {"%d %d", {1}, "1 "},  // a missing argument writes nothing
    };
}

TEST(Format, DirectiveTableWideAndNarrow) {
    for (const Case& c : cases()) {
        const std::u16string wfmt = widen(c.format);
        EXPECT_EQ(MvLib::vformat(wfmt, c.args), widen(c.expected)) << c.format;
        // The narrow engine gives the same text (its %S takes wide strings).
        if (std::string_view(c.format).find('S') == std::string_view::npos) {
            EXPECT_EQ(MvLib::vformat8(c.format, c.args), c.expected) << c.format;
        }
    }
}

TEST(Format, WideStringsAndNonAscii) {
    const std::u16string name = u"K\u00e4se \U0001F600";
    EXPECT_EQ(MvLib::format(u"%s %d", name, 3), name + u" 3");
    // Width counts UTF-16 units, not UTF-8 bytes: three units leave five blanks to reach 8.
    EXPECT_EQ(MvLib::format(u"[%8s]", u"\u00e9t\u00e9"), u"[     \u00e9t\u00e9]");
    EXPECT_EQ(MvLib::format8("%S|%s", u"abc", std::string("x")), "abc|x");
    EXPECT_EQ(MvLib::format(u"%c", 0x263A), u"\u263A");
}

TEST(Format, AppendReturnsGrowth) {
    std::u16string out = u"abc";
    // The result is the growth alone: "-1234-" is 6 units, although the string is then 9 long.
    EXPECT_EQ(MvLib::appendFormat(out, u"-%d-", 1234), 6u);
    EXPECT_EQ(out, u"abc-1234-");
    EXPECT_EQ(MvLib::appendFormat(out, u""), 0u);
}

TEST(Format, FormatToCutsAndCounts) {
    char buf[16];
    std::fill(std::begin(buf), std::end(buf), 'X');
    // Size 4 holds three characters and the NUL, and the result is the stored length. With size 0
    // below, nothing is written and the result is the full length, 6.
    EXPECT_EQ(MvLib::formatTo(buf, 4, "abcdef"), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'X');
    EXPECT_EQ(MvLib::formatTo(buf, 0, "abcdef"), 6u);
    EXPECT_EQ(buf[0], 'a');
    char name[10];
    // "Program1234" has 11 characters; the array's 10 places keep 9 and the NUL.
    EXPECT_EQ(MvLib::formatTo(name, "%s%d", "Program", 1234), 9u);
    EXPECT_STREQ(name, "Program12");
}

TEST(Format, NumbersIgnoreTheGlobalLocale) {
    // Whatever the host set, numbers use "." and no grouping.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) std::setlocale(LC_NUMERIC, "C.UTF-8");
    EXPECT_EQ(MvLib::format(u"%.2f %d", 1234.5, 1234567), u"1234.50 1234567");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Format, FloatsMatchCPrintf) {
    // The fixed and scientific forms are the C library's own for these values.
    const double values[] = {0.0, -0.0, 1e-7, 0.5, 1.5, 2.675, 123456789.125, 1e300, -3.25e-200};
    for (double v : values) {
        for (int prec : {0, 1, 3, 6, 12}) {
            // The longest case, 1e300 with 12 decimals, takes 314 characters in fixed form and
            // about 40 more for the two scientific ones, so 512 is enough.
            char ref[512];
            std::snprintf(ref, sizeof ref, "%.*f|%.*e|%+.*E", prec, v, prec, v, prec, v);
            EXPECT_EQ(MvLib::format8("%.*f|%.*e|%+.*E", prec, v, prec, v, prec, v), ref) << v << " " << prec;
        }
    }
}

}  // namespace
