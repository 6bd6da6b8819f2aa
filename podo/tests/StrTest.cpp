/*
 * Checks a string class that offers one text both as UTF-8 bytes and as UTF-16 units and brings
 * the view being read up to date from the one changed last. The two conversion functions are
 * compared with Python's codecs first, and the class tests then build on them. Many tests change a
 * string through one view and read it through the other, which catches a view that was not marked
 * as out of date. Tables run the same cases through the narrow and wide forms of a method, and
 * several tests check how overlong text is cut.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "podo/Str.h"
#include "podo/tests/CommaLocale.h"
#include "tests/support/Fixtures.h"

namespace {

// The reference is not const because reading may first have to rebuild this view. The result is a
// copy, so later changes to the string do not affect it.
std::string narrowOf(podoStr& s) {
    return s.c_str();
}

std::u16string wideOf(podoStr& s) {
    return s.wide();
}

std::string hex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned. As signed values, those from 0x80 up would give a negative
    // index into the digits.
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

std::string unhex(const std::string& h) {
    std::string out;
    // Writing the condition as i + 1 < size keeps it right for an empty text, where size - 1 would
    // wrap around. A single digit left at the end is ignored.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// Conversions against Python's codecs: UTF-8 decoded with replacement, and
// UTF-16 (lone surrogates included) encoded back to UTF-8.
TEST(PodoStrCodecs, AgreeWithPython) {
    // Most entries are malformed: a stray byte, cut sequences, overlong forms, an encoded
    // surrogate and a value above U+10FFFF. The number of replacement characters must agree too:
    // the cut sequence e2 82 gives one, while e0 80 80 gives three. The last literal is split
    // because "\x80b" would be read as one longer escape.
    const std::vector<std::string> narrow = {"plain",
                                             "\xc3\xa4\xc3\xb6\xc3\xbc",
                                             "\xe2\x82\xac 5",
                                             "\xf0\x9f\x98\x80!",
                                             "bad \xff byte",
                                             "cut \xe2\x82",
                                             "over\xc0\xaflong",
                                             "\xed\xa0\x80 surrogate",
                                             "\xf4\x90\x80\x80 too big",
                                             "\xe0\x80\x80",
                                             "\xf0\x9f\x98",
                                             "a\x80\x80"
                                             "b"};
    std::string script =
        "import sys\nfor h in sys.argv[1:]:\n"
        "    u = bytes.fromhex(h).decode('utf-8', 'replace')\n"
        "    print(u.encode('utf-16-le').hex())\n";
    std::vector<std::string> args;
    // The texts travel as hex digits, since a command line is a poor carrier for invalid bytes.
    for (const auto& n : narrow) args.push_back(hex(n));
    auto r = MvTest::python(script, args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    for (const auto& n : narrow) {
        std::string line;
        // Python prints one line per argument in the same order, so the lines pair up with the
        // table.
        std::getline(lines, line);
        const std::u16string w = podoToWide(n);
        std::string le;
        for (char16_t u : w) {
            // The low byte goes first to match utf-16-le, whatever byte order the machine itself
            // uses.
            le += static_cast<char>(u & 0xFF);
            le += static_cast<char>(u >> 8);
        }
        EXPECT_EQ(hex(le), line) << hex(n);
    }

    // Lone surrogates are built from numbers because a literal cannot hold them. The last entry is
    // a proper pair and stands for the highest code point, U+10FFFF.
    const std::vector<std::u16string> wide = {u"plain",
                                              u"\u00e4\u20ac",
                                              u"\U0001F600x",
                                              std::u16string(1, 0xD800) + u"a",
                                              u"b" + std::u16string(1, 0xDC00),
                                              std::u16string{0xDBFF, 0xDFFF}};
    script =
        "import sys\nfor h in sys.argv[1:]:\n"
        "    u = bytes.fromhex(h).decode('utf-16-le', 'replace')\n"
        "    print(u.encode('utf-8').hex())\n";
    args.clear();
    for (const auto& w : wide) {
        std::string le;
        for (char16_t u : w) {
            le += static_cast<char>(u & 0xFF);
            le += static_cast<char>(u >> 8);
        }
        args.push_back(hex(le));
    }
    r = MvTest::python(script, args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream back(r.out);
    for (const auto& w : wide) {
        std::string line;
        std::getline(back, line);
        EXPECT_EQ(hex(podoToNarrow(w)), line);
        EXPECT_EQ(podoToNarrow(w), unhex(line));
    }
}

TEST(PodoStr, ViewsAndTheirStaleness) {
    podoStr fresh;
    EXPECT_EQ(fresh.length(), 0u);
    EXPECT_STREQ(fresh.c_str(), "");
    EXPECT_EQ(wideOf(fresh), u"");

    podoStr s(
        "Gr\xc3\xbc\xc3\x9f"
        "e");
    // The text has five characters, two of which take two bytes each, so it is 7 bytes long in one
    // view and 5 units in the other.
    EXPECT_EQ(wideOf(s), u"Gr\u00fc\u00dfe");
    EXPECT_EQ(s.narrowLength(), 7u);
    EXPECT_EQ(s.wideLength(), 5u);
    s.assignWide(u"\u20ac 12");
    EXPECT_EQ(s.length(), 4u);  // the wide view is the current one
    EXPECT_EQ(narrowOf(s), "\xe2\x82\xac 12");
    // An edit in place through one view shows in the other.
    char* b = s.narrowForEdit();
    b[0] = 'E';
    b[1] = 0;
    EXPECT_EQ(wideOf(s), u"E");
    // The wide buffer has to hold the current text, "E" and its terminator, before it is handed
    // out. Replacing the first unit is then enough to give "F".
    char16_t* w = s.wideForEdit();
    w[0] = u'F';
    EXPECT_EQ(narrowOf(s), "F");
    // Reserving gives room that a later read does not take away.
    EXPECT_EQ(s.reserve(260), 260u);
    EXPECT_EQ(s.narrowCapacity(), 260u);
    // The text needs 33 bytes with its terminator, well inside the 260 reserved. Reading the wide
    // view afterwards must pick up what was written straight into the buffer.
    std::strcpy(s.getBuffer(), "written into the reserved buffer");
    EXPECT_EQ(s.narrowCapacity(), 260u);
    EXPECT_EQ(wideOf(s), u"written into the reserved buffer");
    s.clear();
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(narrowOf(s), "");
    // assign with a length copies that many characters.
    EXPECT_STREQ(s.assign("abcdef", 3), "abc");
    // The capacity counts characters without the terminator, so three copied characters give
    // exactly 3.
    EXPECT_EQ(s.narrowCapacity(), 3u);
    EXPECT_EQ(std::u16string(s.assignWide(u"uvwxyz", 2)), u"uv");
    // A view assigned from itself.
    s.set("self");
    // The source points into the string's own storage, so it must not be released or overwritten
    // before it has been copied.
    s.set(s.c_str());
    EXPECT_EQ(narrowOf(s), "self");
}

TEST(PodoStr, ConversionsKeep1023CharactersOnWholeCharacters) {
    podoStr a(std::string(2000, 'x').c_str());
    EXPECT_EQ(a.wideLength(), 1023u);
    std::string emoji;
    // 600 emoji need 1200 units. A cut at 1023 would leave half a pair at the end, so the text
    // stops one unit earlier.
    for (int i = 0; i < 600; ++i) emoji += "\xf0\x9f\x98\x80";
    podoStr e(emoji.c_str());
    EXPECT_EQ(e.wideLength(), 1022u);  // 511 pairs, none split
    // The same rule in the other direction: 600 umlauts need 1200 bytes, and byte 1023 would be
    // the first half of a character.
    std::u16string umlauts(600, u'\u00e4');
    podoStr u(umlauts.c_str());
    EXPECT_EQ(u.narrowLength(), 1022u);  // 511 two-byte characters
    // Copies take at most 1024, appends end at 1023.
    podoStr big(std::u16string(3000, u'y').c_str());
    podoStr copy(big);
    EXPECT_EQ(copy.wideLength(), 1024u);
    // The copy already holds 1024 units, more than an append may leave. Nothing of "more" fits,
    // and the last unit is cut off as well.
    copy.appendWide(u"more");
    EXPECT_EQ(copy.wideLength(), 1023u);
}

TEST(PodoStr, AppendAndConcat) {
    podoStr s("ab");
    // The count limits what is taken from the argument, not the final length: two characters of
    // "cdef" are added.
    s.append("cdef", 2);
    EXPECT_EQ(narrowOf(s), "abcd");
    s.appendWide(u"\u00e9");
    podoStr tail("!");
    s.append(tail);
    EXPECT_EQ(narrowOf(s), "abcd\xc3\xa9!");
    // concat returns a new string and leaves its own object as it was, unlike append.
    podoStr c = s.concat("?");
    EXPECT_EQ(narrowOf(c), "abcd\xc3\xa9!?");
    EXPECT_EQ(narrowOf(s), "abcd\xc3\xa9!");
    podoStr d = tail.concat(u"x").concat(tail);
    EXPECT_EQ(narrowOf(d), "!x!");
    podoStr limited;
    limited.assign(s, 3);
    EXPECT_EQ(narrowOf(limited), "abc");
}

TEST(PodoStr, ComparisonTable) {
    // A count of 0 means no limit, so "abc" and "abcd" differ with 0 and are equal with 3.
    struct Case {
        const char* mine;
        const char* other;
        uint32_t count;
        int sign, signNoCase;
    } cases[] = {
        {"abc", "abcd", 0, -1, -1}, {"abc", "abcd", 3, 0, 0},   {"abd", "abc", 0, 1, 1},
        {"abc", "abc", 0, 0, 0},    {"ABC", "abc", 0, -1, 0},   {"", "", 0, 0, 0},
        {"", "a", 0, -1, -1},       {"\xc3\xa4", "a", 0, 1, 1}, {"Tambrel", "tambrel", 1, -1, 0},
    };
    // The size of a comparison result carries no promise, so just its sign is compared.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const Case& c : cases) {
        podoStr s(c.mine);
        podoStr o(c.other);
        const std::u16string w = podoToWide(c.other);
        // The same pair goes through the narrow, wide and string forms, which have to agree. The
        // umlaut must sort after "a" in each of them; bytes compared as signed values would put it
        // before.
        EXPECT_EQ(sign(s.compare(c.other, c.count)), c.sign) << c.mine << " " << c.other;
        EXPECT_EQ(sign(s.compareWide(w.c_str(), c.count)), c.sign) << c.mine << " " << c.other;
        EXPECT_EQ(sign(s.compare(o, c.count)), c.sign);
        EXPECT_EQ(sign(s.compareNoCase(c.other, c.count)), c.signNoCase) << c.mine << " " << c.other;
        EXPECT_EQ(sign(s.compareNoCaseWide(w.c_str(), c.count)), c.signNoCase);
        EXPECT_EQ(sign(s.compareTextNoCase(o, c.count)), c.signNoCase);
        // The relations take no count, so they can be checked just for the cases without a limit.
        if (c.count == 0) {
            EXPECT_EQ(s.equals(c.other), c.sign == 0);
            EXPECT_EQ(s.differs(o), c.sign != 0);
            EXPECT_EQ(s.isLess(w.c_str()), c.sign < 0);
            EXPECT_EQ(s.isGreater(c.other), c.sign > 0);
            EXPECT_EQ(s.isLessOrEqual(o), c.sign <= 0);
            EXPECT_EQ(s.isGreaterOrEqual(w.c_str()), c.sign >= 0);
        }
    }
    podoStr s("x");
    // A null argument counts as less than the text. The cast is needed to choose between the
    // overloads.
    EXPECT_EQ(s.compare(static_cast<const char*>(nullptr), 0), 1);
    EXPECT_EQ(s.compareWide(nullptr, 0), 1);
}

TEST(PodoStr, WildcardTable) {
    // The string itself is the pattern and the argument is the text. A star matches a run of
    // characters that may be empty, while a question mark needs exactly one. That one may take two
    // bytes, as the umlaut does, so matching has to go by characters and not by bytes.
    struct Case {
        const char* pattern;
        const char* text;
        bool match, noCase;
    } cases[] = {
        {"a*b", "ab", true, true},
        {"a?", "a", false, false},
        {"*", "", true, true},
        {"?", "", false, false},
        {"", "", true, true},
        {"", "a", false, false},
        {"a*b*c", "axxbyyc", true, true},
        {"a*b*c", "axxbyy", false, false},
        {"*.fxb", "bank.fxb", true, true},
        {"*.FXB", "bank.fxb", false, true},
        {"?bc",
         "\xc3\xa4"
         "bc",
         true, true},
        {"**a", "a", true, true},
        {"*a*", "bab", true, true},
        {"a*", "ba", false, false},
    };
    for (const Case& c : cases) {
        podoStr p(c.pattern);
        podoStr t(c.text);
        const std::u16string w = podoToWide(c.text);
        EXPECT_EQ(p.matches(c.text), c.match) << c.pattern << " " << c.text;
        EXPECT_EQ(p.matchesWide(w.c_str()), c.match) << c.pattern << " " << c.text;
        EXPECT_EQ(p.matchesText(t), c.match);
        EXPECT_EQ(p.matchesNoCase(c.text), c.noCase) << c.pattern << " " << c.text;
        EXPECT_EQ(p.matchesNoCaseWide(w.c_str()), c.noCase);
        EXPECT_EQ(p.matchesTextNoCase(t), c.noCase);
    }
    // Many stars over a long text that almost matches: answered at once.
    podoStr stars("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
    EXPECT_FALSE(stars.matches(std::string(1000, 'a').c_str()));
    EXPECT_TRUE(stars.matches((std::string(1000, 'a') + "b").c_str()));
}

TEST(PodoStr, NumbersInTheCLocale) {
    // Values outside the integer range stop at its limits, and an offset past the end gives 0.
    // Reading an integer ends at the first character that does not fit, so 1e3 is 1 as an integer
    // but 1000 as a double.
    struct Case {
        const char* text;
        uint32_t offset;
        int32_t asInt;
        double asDouble;
    } cases[] = {
        {"42", 0, 42, 42},
        {"  -7x", 0, -7, -7},
        {"abc", 0, 0, 0},
        {"x12.5", 1, 12, 12.5},
        {"99999999999", 0, INT32_MAX, 99999999999.0},
        {"-99999999999", 0, INT32_MIN, -99999999999.0},
        {"5", 9, 0, 0},
        {"1e3", 0, 1, 1000},
        {"0.25", 0, 0, 0.25},
    };
    // A host with a comma locale: numbers still read and write with points.
    CommaLocale comma;
    // Without an active comma locale the checks below would pass even for code that follows the
    // locale, so the test stops here.
    ASSERT_TRUE(comma.active());
    char plain[16];
    std::snprintf(plain, sizeof plain, "%.1f", 2.5);
    ASSERT_STREQ(plain, "2,5");  // what the C library alone would write
    // A conversion that followed the locale would stop at the point and read 0.25 as 0.
    for (const Case& c : cases) {
        podoStr s(c.text);
        EXPECT_EQ(s.toInt(c.offset), c.asInt) << c.text;
        EXPECT_EQ(s.toDouble(c.offset), c.asDouble) << c.text;
    }
    podoStr f;
    f.format("%.2f|%g", 1.5, 0.25);
    EXPECT_EQ(narrowOf(f), "1.50|0.25");
    f.formatWide(u"%.1f", 2.5);
    EXPECT_EQ(wideOf(f), u"2.5");
}

TEST(PodoStr, CaseAndTrimTable) {
    podoStr lower("MiXeD \xc3\x84");
    lower.toLower();
    EXPECT_EQ(narrowOf(lower), "mixed \xc3\x84");  // ASCII letters only
    struct Case {
        const char* text;
        const char *left, *right, *both;
    } cases[] = {
        {"__", "__", "", ""},     {"__x", "x", "__x", "x"},
        {"x__", "x__", "x", "x"}, {"_a_b_", "a_b_", "_a_b", "a_b"},
        {"", "", "", ""},         {"abc", "abc", "abc", "abc"},
    };
    for (const Case& c : cases) {
        // Trimming changes the string itself, so each of the six calls needs a fresh copy.
        podoStr l(c.text), r(c.text), b(c.text), lw(c.text), rw(c.text), bw(c.text);
        EXPECT_EQ(narrowOf(l.trimLeft('_')), c.left) << c.text;
        EXPECT_EQ(narrowOf(r.trimRight('_')), c.right) << c.text;
        EXPECT_EQ(narrowOf(b.trim('_')), c.both) << c.text;
        EXPECT_EQ(narrowOf(lw.trimLeftWide(u'_')), c.left) << c.text;
        EXPECT_EQ(narrowOf(rw.trimRightWide(u'_')), c.right) << c.text;
        EXPECT_EQ(narrowOf(bw.trimWide(u'_')), c.both) << c.text;
    }
    char upper[] = "Velisa v1.0.3 \xc3\xa4 z{";
    // The array is changed in place. The brace comes right after z in ASCII and checks the upper
    // end of the range, and the bytes of the umlaut must stay as they are.
    toUpperText(upper);
    EXPECT_STREQ(upper, "VELISA V1.0.3 \xc3\xa4 Z{");
    // Trimmed through the narrow view, the wide view shows it too.
    podoStr t("name   ");
    // This read makes the wide view while the spaces are still there. The trim has to mark it as
    // out of date, or the old text would come back.
    t.wide();
    t.trimRight(' ');
    EXPECT_EQ(wideOf(t), u"name");
}

TEST(PodoStr, Swaps) {
    podoStr a("first"), b("second");
    a.swap(b);
    EXPECT_EQ(narrowOf(a), "second");
    EXPECT_EQ(narrowOf(b), "first");
    char buffer[8] = "buf";
    // The array's old text moves into the string and the string's text into the array. "second"
    // needs 7 of the 8 bytes.
    a.swapText(buffer, sizeof buffer);
    EXPECT_EQ(narrowOf(a), "buf");
    EXPECT_STREQ(buffer, "second");
    // The old text is cut to the buffer's room.
    podoStr longer("a much longer text");
    char16_t small[5] = u"wxyz";
    // Room for five units means four characters and the terminator. The string receives the
    // array's whole text, and the rest of its own old text is lost.
    longer.swapWide(small, 5);
    EXPECT_EQ(std::u16string(small), u"a mu");
    EXPECT_EQ(narrowOf(longer), "wxyz");
}

TEST(PodoStr, FormatTable) {
    podoStr s;
    EXPECT_EQ(s.format("%d-%s-%c", 5, "x", 'y'), 5u);
    EXPECT_EQ(narrowOf(s), "5-x-y");
    podoStr fmt("%03d");
    s.format(&fmt, 7);
    EXPECT_EQ(narrowOf(s), "007");
    // In a wide format %s and %c take wide arguments, and %hs takes narrow text that has to be
    // converted. A width pads, so %5.1f gives two spaces before 3.1, while a precision on a string
    // cuts it.
    s.formatWide(u"%d %s %hs %c %5.1f|%-4s|%x|%%|%lld|%.2s", 7, u"w\u00e9", "n\xc3\xa4", u'Z', 3.14159, u"ab",
                 255U, 123456789012LL, u"abc");
    EXPECT_EQ(wideOf(s), u"7 w\u00e9 n\u00e4 Z   3.1|ab  |ff|%|123456789012|ab");
    // Too long: cut to 1023 characters, on a whole character.
    EXPECT_EQ(s.format("%s", std::string(3000, 'z').c_str()), 1023u);
    std::string pairs;
    // 400 signs of three bytes make 1200. The limit of 1023 divides evenly by three, so here the
    // cut uses the full room.
    for (int i = 0; i < 400; ++i) pairs += "\xe2\x82\xac";
    s.format("%s", pairs.c_str());
    EXPECT_EQ(s.narrowLength(), 1023u);  // 341 three-byte characters
    s.formatWide(u"%s", std::u16string(2000, u'q').c_str());
    EXPECT_EQ(s.wideLength(), 1023u);
}

TEST(PodoStr, PathTable) {
    podoStr p("C:\\dir\\sub/name.tar.gz");
    podoStr drive, folder, name, ext;
    // Both kinds of slash end the folder, which keeps its last separator. Just the last dot starts
    // the extension, so name.tar.gz splits into name.tar and .gz.
    p.splitPath(&drive, &folder, &name, &ext);
    EXPECT_EQ(narrowOf(drive), "C:");
    EXPECT_EQ(narrowOf(folder), "\\dir\\sub/");
    EXPECT_EQ(narrowOf(name), "name.tar");
    EXPECT_EQ(narrowOf(ext), ".gz");
    podoStr rel("plain");
    // The four results still hold the parts of the first path, so this also checks that parts not
    // present are emptied.
    rel.splitPath(&drive, &folder, &name, &ext);
    EXPECT_EQ(narrowOf(drive) + "|" + narrowOf(folder) + "|" + narrowOf(name) + "|" + narrowOf(ext),
              "||plain|");

    podoStr made;
    podoStr f("a/b"), n("n"), e("txt");
    // The missing separator after the folder and the missing dot before the extension are filled
    // in. A null part is left out.
    made.makePath(nullptr, &f, &n, &e);
    EXPECT_EQ(narrowOf(made), "a/b/n.txt");

    // Replacing sets the new extension whether or not there was one, while adding leaves an
    // existing extension alone. One extension below is given with its dot and the other without,
    // and both work.
    struct Case {
        const char* path;
        const char *replaced, *removed, *added;
    } cases[] = {
        {"/x/bank", "/x/bank.fxp", "/x/bank", "/x/bank.fxb"},
        {"/x/bank.fxp", "/x/bank.fxp", "/x/bank", "/x/bank.fxp"},
        {"rel\\name.old", "rel\\name.fxp", "rel\\name", "rel\\name.old"},
    };
    for (const Case& c : cases) {
        podoStr fxp(".fxp"), fxb("fxb");
        podoStr a(c.path), b(c.path), d(c.path);
        EXPECT_EQ(narrowOf(a.replaceExtension(fxp)), c.replaced) << c.path;
        EXPECT_EQ(narrowOf(b.removeExtension()), c.removed) << c.path;
        EXPECT_EQ(narrowOf(d.addExtension(fxb)), c.added) << c.path;
    }
    podoStr replaced("/old/folder/file.x");
    podoStr nf("/new");
    // A null argument keeps the path's own part, so the folder changes and file.x stays.
    replaced.replacePathParts(nullptr, &nf, nullptr, nullptr);
    EXPECT_EQ(narrowOf(replaced), "/new/file.x");

    // A separator of 0 stands for the forward slash. An ending of either kind counts as present
    // and is not doubled. An empty path stays empty; adding a slash would turn it into the root
    // folder.
    struct Sep {
        const char* path;
        char16_t sep;
        const char *added, *removed, *replaced;
    } seps[] = {
        {"", 0, "", "", ""},
        {"a\\b", 0, "a\\b/", "a\\b", "a/b"},
        {"a/", 0, "a/", "a", "a/"},
        {"a\\", u'\\', "a\\", "a", "a/"},
        {"dir", u'\\', "dir\\", "dir", "dir"},
    };
    for (const Sep& c : seps) {
        podoStr a(c.path), r(c.path), s(c.path);
        EXPECT_EQ(narrowOf(a.addTrailingSeparator(c.sep)), c.added) << c.path;
        EXPECT_EQ(narrowOf(r.removeTrailingSeparator()), c.removed) << c.path;
        EXPECT_EQ(narrowOf(s.replaceSeparators(u'/')), c.replaced) << c.path;
    }
}

}  // namespace
