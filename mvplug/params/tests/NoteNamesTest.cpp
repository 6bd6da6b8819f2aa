/*
 * Checks the conversions between MIDI note numbers and names, the signed and root-key text forms,
 * and the formatter and parser callables bound to a number field. Names follow one rule: the note
 * modulo 12 picks the letter, and n / 12 + base - 1 gives the octave, so 60 is C4 at base 0 and C5
 * at base 1. Text that is no note yields 255. Two tests use an independent reference, a Python
 * script and a model built on the general scanner, while the others use worked tables.
 */
#include "mvplug/params/NoteNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

using namespace MvPlug;

namespace {

std::string u8(const std::u16string& s) {
    return MvLib::toUtf8(s);
}
std::u16string u16(const char* s) {
    return MvLib::fromUtf8(s);
}

// Both settings are plain fields, so a test can change them after binding and see whether the
// callables read the context again.
struct Context : Uix::UixContext {
    int base = 0;
    bool numbers = false;
    int octaveBase() const override { return base; }
    bool showsNoteNumbers() const override { return numbers; }
};

// Stands in for the editor's number field.
struct Field {
    NoteText::Formatter formatter;
    NoteText::Parser parser;
    void setValueFormatter(NoteText::Formatter f) { formatter = std::move(f); }
    void setTextParser(NoteText::Parser p) { parser = std::move(p); }
};

}  // namespace

// Every note, every octave base from -2 to 2, against names made in Python.
TEST(NoteNames, NamesOfAllNotesMatchPython) {
    // Python prints one line per octave base from -2 to 2, so the loop below must walk the bases
    // in the same order. Names are joined by single spaces, which is why the C++ side adds a space
    // before each name but the first.
    auto r = MvTest::python(
        "names=['C','C#','D','D#','E','F','F#','G','G#','A','A#','B']\n"
        "for b in range(-2,3):\n"
        "    print(' '.join('%s%d' % (names[n%12], n//12 + b - 1) for n in range(128)))\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    for (int b = -2; b <= 2; ++b) {
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        std::string mine;
        for (int n = 0; n < 128; ++n) {
            const std::u16string name = noteName(n, b);
            mine += (n ? " " : "") + u8(name);
            EXPECT_EQ(noteFromName(name, b), n) << u8(name) << " base " << b;  // and back
        }
        EXPECT_EQ(mine, line) << "base " << b;
    }
}

TEST(NoteNames, Parse) {
    struct Case {
        const char* text;
        int base;
        // Names clamp after the octave is applied: A9 would be 9 + 10 * 12 = 129 and becomes 127,
        // C-2 would be -12 and becomes 0. E#, Cb, B# and Fb are in neither name table and give
        // 255. The base shifts names but not plain numbers, so C4 at base 1 is 48 while 60 at base
        // 3 stays 60.
        int note;
    } cases[] = {
        {"C#4", 0, 61},  {"c#4", 0, 61},      {"Db4", 0, 61},  {"db4", 0, 61},  {"E#4", 0, 255},
        {"Cb4", 0, 255}, {"B#3", 0, 255},     {"Fb2", 0, 255}, {"C-1", 0, 0},   {"C-2", 0, 0},
        {"G9", 0, 127},  {"A9", 0, 127},      {"60", 0, 60},   {"200", 0, 127}, {"-5", 0, 0},
        {"H4", 0, 255},  {"", 0, 255},        {"A4", 0, 69},   {"C4", 0, 60},   {"c-1", 0, 0},
        {"G#9", 0, 127}, {"Ab-1", 0, 8},      {"Bb2", 0, 46},  {"BB2", 0, 46},  {"bb2", 0, 46},
        {"C5", 1, 60},   {"C4", 1, 48},       {"60", 3, 60},   {"C", 0, 255},   {"A#", 0, 255},
        {"C#x", 0, 255}, {"C4 piano", 0, 60},
    };
    for (auto& c : cases)
        EXPECT_EQ(noteFromName(u16(c.text), c.base), c.note) << c.text << " base " << c.base;
    std::uint8_t out = 0;
    assignNote(out, u"A4", 0);
    EXPECT_EQ(out, 69);
}

// The reading without the general scanner answers as the scan of
// "%2[abcdefgABCDEFG#]%d", then "%d", answered.
TEST(NoteNames, ParseAnswersAsTheScan) {
    // Reference model: first a name with an octave, then a plain number from the start of the
    // text, then 255. A scanned name that is in neither table, such as Cb, also falls through to
    // the number attempt.
    auto scanned = [](std::u16string_view text) -> int {
        // Room for the two units that %2[...] may store plus the terminator.
        char16_t name[3] = {};
        int octave = 0;
        if (MvLib::scanText(text, u"%2[abcdefgABCDEFG#]%d", name, &octave) == 2) {
            auto lower = [](std::u16string_view v) {
                std::string l = MvLib::toUtf8(v);
                for (char& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
                return l;
            };
            const std::string n = lower(name);
            // The sum is done in long long because an octave near the int limit would overflow
            // when 1 is added and the result is multiplied by 12.
            for (int i = 0; i < 12; ++i)
                if (n == lower(sharpNoteNames[i]) || n == lower(flatNoteNames[i]))
                    return std::clamp<long long>(i + (static_cast<long long>(octave) + 1) * 12, 0, 127);
        }
        int number = 0;
        if (MvLib::scanText(text, u"%d", &number) == 1) return std::clamp(number, 0, 127);
        return 255;
    };
    for (const char* t :
         {"C4",          "C 4",  " C4", "C#4", "abc5", "#4", "C#",   "C#4x", "Cb-1", "F#-3", "G#99999999999",
          "C2147483648", "  12", "+12", "-0",  "E",    "",   "A#+2", "D-",   "d\t7"})
        EXPECT_EQ(noteFromName(u16(t), 0), scanned(u16(t))) << t;
    // Every name of one and two units the scan takes, in either case.
    const std::string units = "abcdefgABCDEFG#";
    // The 15 units give 15 single and 225 double spellings, nonsense such as ## included, since
    // the scan set accepts these too.
    std::vector<std::string> names;
    for (const char a : units) {
        names.push_back(std::string{a} + "4");
        for (const char b : units) names.push_back(std::string{a, b} + "4");
    }
    for (const std::string& t : names)
        EXPECT_EQ(noteFromName(u16(t.c_str()), 0), scanned(u16(t.c_str()))) << t;
}

TEST(NoteNames, DocumentForms) {
    std::u16string s;
    struct {
        int note;
        const char* text;
    } texts[] = {{-3, "C-1"}, {127, "G9"}, {200, "G9"}, {60, "C4"}, {1, "C#-1"}};
    // Out-of-range notes clamp before naming: -3 reads as C-1 and 200 as G9.
    for (auto& c : texts) {
        noteText(c.note, s);
        EXPECT_EQ(u8(s), c.text) << c.note;
    }
    EXPECT_EQ(u8(noteName(60, 1)), "C5");

    // The starting 7 differs from the expected results, so a call that writes nothing is noticed.
    std::uint8_t key = 7;
    EXPECT_TRUE(noteFromText(u"nonsense", key));  // always reports success
    EXPECT_EQ(key, 255);
    struct {
        const char* text;
        int note;
    } roots[] = {{"no", 255}, {"", 255}, {"No", 255}, {"E3", 52}, {"0", 0}};
    for (auto& c : roots) {
        key = 7;
        EXPECT_TRUE(rootKeyFromText(u16(c.text), key));
        EXPECT_EQ(key, c.note) << c.text;
    }
    // A key above 127 has no text, and the output keeps what it held instead of being cleared.
    s = u"kept";
    rootKeyText(255, s);
    EXPECT_EQ(u8(s), "kept");
    rootKeyText(128, s);
    EXPECT_EQ(u8(s), "kept");
    rootKeyText(127, s);
    EXPECT_EQ(u8(s), "G9");
    EXPECT_EQ(noNoteText, u"no");
}

TEST(NoteNames, SignedForm) {
    std::u16string s;
    // The sign becomes < or >, and the magnitude is named at base 0: -12 gives < and then note 12,
    // C0. Zero counts as positive.
    signedNoteText(-12, s);
    EXPECT_EQ(u8(s), "<C0");
    signedNoteText(12, s);
    EXPECT_EQ(u8(s), ">C0");
    signedNoteText(0, s);
    EXPECT_EQ(u8(s), ">C-1");
    struct {
        const char* text;
        bool ok;
        int v;
    } cases[] = {{"<C0", true, -12}, {">C0", true, 12}, {">60", true, 60}, {"<5", true, -5},
                 {"C0", false, 0},   {"", false, 0},    {"=C0", false, 0}};
    for (auto& c : cases) {
        // Without a leading < or > the parse fails, and 99 must survive.
        int v = 99;
        EXPECT_EQ(parseSignedNote(u16(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.v : 99) << c.text;
    }
}

TEST(NoteNames, ClampMessageAndRanges) {
    EXPECT_EQ(clampNote(200), 127);
    EXPECT_EQ(clampNote(127), 127);
    EXPECT_EQ(clampNote(-1), 0);
    EXPECT_EQ(clampNote(64), 64);
    // The casts pass a signed 8-bit argument, where -100 must clamp to 0 and not be read as the
    // byte 156.
    EXPECT_EQ(clampNote(static_cast<signed char>(-100)), 0);
    EXPECT_EQ(clampNote(static_cast<signed char>(127)), 127);

    // The channel is merged into the low bits of the status, 0x90 and 3 giving 0x93. The velocity
    // keeps its low seven bits and is not clamped: 200 - 128 = 72.
    auto m = midiMessage(0x90, 3, 60, 200);
    EXPECT_EQ(m[0], 0x93);
    EXPECT_EQ(m[1], 60);
    EXPECT_EQ(m[2], 72);

    // The four values are two low/high pairs. Each value is limited to 0..127 and a reversed pair
    // is swapped: 127, -1 becomes 0, 127.
    struct {
        signed char in[4], out[4];
    } cases[] = {{{90, 30, 0, 127}, {30, 90, 0, 127}},
                 {{-5, 64, 127, -1}, {0, 64, 0, 127}},
                 {{10, 10, 100, 20}, {10, 10, 20, 100}}};
    for (auto& c : cases) {
        signed char r[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        normalizeRanges(r);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.out[i]) << i;
    }
}

TEST(NoteNames, FieldBinders) {
    Context ctx;
    Field plain, optional;
    NoteText::bindFormatter(ctx, plain);
    NoteText::bindParser(ctx, plain);
    NoteText::bindOptionalFormatter(ctx, optional);
    NoteText::bindOptionalParser(ctx, optional);

    // The fraction is dropped, so 60.9 shows as 60. As a number, 200 shows as -56, its signed
    // 8-bit reading, and as a name that negative note clamps to C-1.
    struct {
        int base;
        bool numbers;
        double v;
        const char* text;
    } texts[] = {{0, false, 60.7, "C4"}, {1, false, 60, "C5"},   {0, true, 60.9, "60"},
                 {0, true, 200, "-56"},  {0, false, 200, "C-1"}, {0, false, 127, "G9"}};
    for (auto& c : texts) {
        ctx.base = c.base;
        ctx.numbers = c.numbers;
        std::u16string s;
        EXPECT_TRUE(plain.formatter(c.v, s));
        EXPECT_EQ(u8(s), c.text) << c.v;
        s.clear();
        EXPECT_TRUE(optional.formatter(c.v, s));
        EXPECT_EQ(u8(s), c.text) << c.v;
    }
    ctx.base = 0;
    ctx.numbers = false;
    std::u16string s;
    // For the optional field -1 means no note: formatting succeeds with empty text, and the parser
    // below turns empty text back into -1. The plain parser refuses empty text.
    EXPECT_TRUE(optional.formatter(-1.0, s));
    EXPECT_TRUE(s.empty());

    double v = 5;
    EXPECT_TRUE(plain.parser(u"A4", v));
    EXPECT_EQ(v, 69);
    ctx.base = 1;  // the binding follows the context's current setting
    EXPECT_TRUE(plain.parser(u"A4", v));
    EXPECT_EQ(v, 57);
    v = 5;
    EXPECT_FALSE(plain.parser(u"H2", v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(plain.parser(u"", v));
    EXPECT_TRUE(optional.parser(u"", v));
    EXPECT_EQ(v, -1.0);
    EXPECT_TRUE(optional.parser(u"C4", v));
    // The base is still 1 here, hence 48 and not 60.
    EXPECT_EQ(v, 48);
    EXPECT_FALSE(optional.parser(u"zz", v));
}
