/*
 * Holds the UTF-8 conversions to Python's codecs. Random valid text is converted in both
 * directions and compared with the bytes Python produced, and malformed bytes must stop the
 * conversion where Python reports its error. Data travels to and from Python as hex, because line
 * breaks or invalid bytes in it would upset the exchange by lines and arguments. Unpaired
 * surrogates are checked against fixed results.
 */
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

namespace {

std::string hex(std::string_view bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    // The bytes must be unsigned: a negative char would give a negative index into the digits.
    for (unsigned char c : bytes) {
        s.push_back(d[c >> 4]);
        s.push_back(d[c & 15]);
    }
    return s;
}

std::string unhex(std::string_view h) {
    std::string s;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        s.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return s;
}

std::string utf16leBytes(const std::u16string& s) {
    std::string b;
    for (char16_t u : s) {
        // Low byte first, to match the utf-16-le decoding in the script.
        b.push_back(static_cast<char>(u & 0xFF));
        b.push_back(static_cast<char>(u >> 8));
    }
    return b;
}

// Random text over all planes, surrogates excluded (they are not characters).
std::u32string randomText(std::mt19937& rng, int length) {
    // The draw picks the UTF-8 length, one to four bytes, with equal chance. A single draw over
    // the whole range would give four-byte characters most of the time.
    std::uniform_int_distribution<int> plane(0, 3);
    std::u32string s;
    for (int i = 0; i < length; ++i) {
        char32_t c;
        switch (plane(rng)) {
            case 0:
                c = std::uniform_int_distribution<char32_t>(1, 0x7F)(rng);
                break;
            case 1:
                c = std::uniform_int_distribution<char32_t>(0x80, 0x7FF)(rng);
                break;
            case 2:
                do c = std::uniform_int_distribution<char32_t>(0x800, 0xFFFF)(rng);
                while (c >= 0xD800 && c <= 0xDFFF);
                break;
            default:
                c = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(rng);
                break;
        }
        s.push_back(c);
    }
    return s;
}

TEST(Utf8, MatchesPythonCodecsBothWays) {
    std::mt19937 rng(1234);
    std::string script =
        "import sys\n"
        "for line in sys.stdin.read().split():\n"
        "    t = bytes.fromhex(line).decode('utf-16-le')\n"
        "    print(t.encode('utf-8').hex())\n";
    std::string input;
    std::vector<std::u16string> texts;
    for (int i = 0; i < 200; ++i) {
        // The length is at least 1. An empty text would send an empty line, which split() drops,
        // and the later answers would be matched with the wrong texts.
        std::u32string s32 = randomText(rng, i % 40 + 1);
        std::u16string s;
        for (char32_t c : s32) {
            if (c >= 0x10000) {
                // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D and the
                // lower ten, 0x200, give DE00.
                s.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                s.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                s.push_back(static_cast<char16_t>(c));
            }
        }
        texts.push_back(s);
        input += hex(utf16leBytes(s)) + "\n";
    }
    // One Python process handles all 200 texts, and its answers come back one per line in the same
    // order.
    auto r = MvTest::run({"/usr/bin/python3", "-c", script}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t pos = 0;
    for (const std::u16string& s : texts) {
        const std::size_t nl = r.out.find('\n', pos);
        ASSERT_NE(nl, std::string::npos);
        const std::string expected = unhex(std::string_view(r.out).substr(pos, nl - pos));
        pos = nl + 1;
        std::string utf8;
        EXPECT_EQ(MvLib::toUtf8(utf8, s.data(), s.data() + s.size()), expected.size());
        EXPECT_EQ(utf8, expected);
        EXPECT_EQ(MvLib::fromUtf8(expected), s);
    }
}

TEST(Utf8, BadUtf8GivesPrefixAndQuestionMarkLikePythonsErrorPosition) {
    const char* bad[] = {
        "ab\x80z",           // stray continuation
        "ab\x80",            // a lone continuation byte at the end
        "ab\xC0\xAFz",       // overlong "/"
        "\xE0\x80\x80",      // overlong NUL
        "x\xED\xA0\x80y",    // encoded surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "ok\xE2\x82",        // truncated at the end
        "ok\xE2(\xA1",       // continuation missing
        "\xFF",
    };
    for (const char* b : bad) {
        auto r = MvTest::python(
            "import sys\n"
            "b = bytes.fromhex(sys.argv[1])\n"
            "try:\n"
            "    b.decode('utf-8'); print(-1)\n"
            "except UnicodeDecodeError as e:\n"
            "    print(e.start)\n",
            {hex(b)});
        ASSERT_EQ(r.status, 0) << r.err;
        const int start = std::stoi(r.out);
        // The script prints -1 when the bytes decode without error. This guards against a row that
        // isn't malformed, and keeps a negative number out of the cast below.
        ASSERT_GE(start, 0) << hex(b);
        // Conversion ends at the first error, and what follows is dropped: for "ab\xC0\xAFz"
        // Python reports 2, so the result is "ab?" without the 'z'.
        std::u16string expected = MvLib::fromUtf8(std::string_view(b, static_cast<std::size_t>(start)));
        expected += u'?';
        // The existing text shows that appending keeps it and that the returned count covers the
        // added units alone.
        std::u16string out = u"pre";
        EXPECT_EQ(MvLib::appendUtf8(out, b), expected.size()) << hex(b);
        EXPECT_EQ(out, u"pre" + expected) << hex(b);
    }
}

TEST(Utf8, UnpairedSurrogatesEndWithQuestionMark) {
    const std::u16string cases[] = {std::u16string(u"ab") + char16_t(0xD800) + u"cd",
                                    std::u16string(u"ab") + char16_t(0xDC00),
                                    std::u16string(u"ab") + char16_t(0xD83D)};
    // The first row also shows that the valid "cd" after the lone surrogate is dropped.
    for (const std::u16string& s : cases) EXPECT_EQ(MvLib::toUtf8(s), "ab?");
    EXPECT_EQ(MvLib::toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(MvLib::fromUtf8(static_cast<const char*>(nullptr)), u"");
}

}  // namespace
