// Text forms of the value edits and unique names; the names are checked
// against a Python reference that uses the regular expression.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "zelvic/ui/core/ValueEdits.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

// Keeps the low byte of each unit, so only texts below U+0100 survive; what wide() makes from
// bytes comes back unchanged.
std::string narrow(const std::u16string& s) {
    std::string o;
    for (char16_t c : s) o += char(c);
    return o;
}
// The step through unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
// U+00E9, not U+FFE9.
std::u16string wide(const std::string& s) {
    std::u16string o;
    for (char c : s) o += char16_t(static_cast<unsigned char>(c));
    return o;
}

// With an octave base of 0 key 60 is spelled C4, which the note name test relies on.
struct Context : MvPlug::Uix::UixContext {
    int octaveBase() const override { return 0; }
    bool showsNoteNumbers() const override { return false; }
};

}  // namespace

// The parsers read a leading number, ignore trailing text and, apart from the byte, int and float
// ones, clamp to a range.
TEST(ValueEdits, TypedText) {
    using P = bool (*)(const std::u16string&, double&);
    struct Case {
        const char* what;
        P parse;
        const char* text;
        bool ok;
        // Compared for accepted texts only; in the refused rows the 0 is filler.
        double value;
    };
    // 300 is clamped to 127, but 99999999999 exceeds an int and is refused; likewise 1e8 becomes
    // 500 while 1e99 exceeds a float and fails. In 3e the unfinished exponent is dropped and 3
    // remains. The byte parser passes -300 on as it is, and byteToText does the wrapping. 0.1 is
    // expected as the widened 0.1f because the comparison is exact.
    const Case cases[] = {
        {"midi", textToMidiValue, "-5", true, 0},
        {"midi", textToMidiValue, "127", true, 127},
        {"midi", textToMidiValue, "300", true, 127},
        {"midi", textToMidiValue, "12abc", true, 12},
        {"midi", textToMidiValue, "  42", true, 42},
        {"midi", textToMidiValue, "abc", false, 0},
        {"midi", textToMidiValue, "", false, 0},
        {"midi", textToMidiValue, "99999999999", false, 0},
        {"offset", textToOffset, "300", true, 50},
        {"offset", textToOffset, "-51", true, -50},
        {"signed midi", textToSignedMidiValue, "-300", true, -127},
        {"signed midi", textToSignedMidiValue, "+100", true, 100},
        {"unit", textToUnit, "1.5", true, 1.0},
        {"unit", textToUnit, "-0.2", true, 0.0},
        {"unit", textToUnit, "0.25", true, 0.25},
        {"unit", textToUnit, "1e8", true, 1.0},
        {"unit", textToUnit, ".5x", true, 0.5},
        {"unit", textToUnit, "-", false, 0},
        {"500", textToFloat500, "750", true, 500},
        {"500", textToFloat500, "1e8", true, 500},
        {"500", textToFloat500, "-1e8", true, 0},
        {"500", textToFloat500, "2.5e2", true, 250},
        {"500", textToFloat500, "3e", true, 3},
        {"500", textToFloat500, "1e99", false, 0},
        {"percent", textToPercent, "101", true, 100},
        {"percent", textToPercent, "-3", true, 0},
        {"byte", textToByte, "-300", true, -300},
        {"int", textToInt, "2147483647", true, 2147483647.0},
        {"int", textToInt, "-2147483648", true, -2147483648.0},
        {"int", textToInt, "2147483648", false, 0},
        {"float", textToFloat, "0.1", true, double(0.1f)},
        {"float", textToFloat, "x1", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -999, so finding it after a refusal proves that the parser left the
        // caller's value alone.
        double v = -999;
        EXPECT_EQ(c.parse(wide(c.text), v), c.ok) << c.what << " '" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.what << " '" << c.text << "'";
        } else {
            EXPECT_EQ(v, -999) << c.what << " '" << c.text << "'";
        }
    }
}

TEST(ValueEdits, Formatters) {
    using F = bool (*)(double, std::u16string&);
    struct Case {
        F format;
        double value;
        const char* text;
    };
    // Integers are cut toward zero: 12.9 gives 12 and -3.7 gives -3. A byte then wraps by 256, so
    // 200 becomes 200 - 256 = -56.
    const Case cases[] = {
        {byteToText, 12.9, "12"},
        {byteToText, -3.7, "-3"},
        {byteToText, 200, "-56"},
        {intToText, 100.99, "100"},
        {intToText, -7.5, "-7"},
        {floatToText, 0.25, "0.25"},
        {floatToText, 0.1, "0.1"},
        {floatToText, 1e8, "1e+08"},
        {floatToText, 500, "500"},
        // Beyond any integer the byte wraps by its remainder, never by an
        // overflowing conversion.
        {byteToText, -129, "127"},
        {byteToText, 1e10 + 1, "1"},
        {byteToText, std::nan(""), "0"},
    };
    for (const Case& c : cases) {
        std::u16string t;
        EXPECT_TRUE(c.format(c.value, t));
        EXPECT_EQ(narrow(t), c.text) << c.value;
    }
    // Unlike the integer forms this one rounds, and it keeps two decimals even for 0.5.
    EXPECT_EQ(defaultValueText(0.5), u"0.50");
    EXPECT_EQ(defaultValueText(12.345), u"12.35");
}

// One t serves all the formatter calls, so a formatter that appended instead of replacing the text
// would fail here.
TEST(ValueEdits, NoteNames) {
    Context ctx;
    std::u16string t;
    EXPECT_TRUE(keyFormatter(ctx)(60, t));
    EXPECT_EQ(t, u"C4");
    double v = 0;
    EXPECT_TRUE(keyParser(ctx)(u"D#4", v));
    EXPECT_EQ(v, 63);
    // -1 lies below the lowest key and stands for no key; other values read and print as in the
    // plain pair.
    EXPECT_TRUE(optionalKeyFormatter(ctx)(-1, t));
    EXPECT_EQ(t, u"none");
    EXPECT_TRUE(optionalKeyFormatter(ctx)(61, t));
    EXPECT_EQ(t, u"C#4");
    EXPECT_TRUE(optionalKeyParser(ctx)(u"none", v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(optionalKeyParser(ctx)(u"C4", v));
    EXPECT_EQ(v, 60);
}

TEST(ValueEdits, FormsOfTheEditKinds) {
    struct Case {
        ValueEditKind kind;
        double min, max, wheel;
        // Single precision on purpose: 0.1f and 0.1 are different values, and the comparison below
        // is exact.
        float fine;
    };
    // Only the first element names Case; that fixes the element type of the list, and the other
    // braces convert to it.
    for (Case c : {Case{ValueEditKind::Key, 0, 127, 1, 0.1f},
                   {ValueEditKind::OptionalKey, -1, 127, 1, 0.1f},
                   {ValueEditKind::MidiValue, 0, 127, 1, 0.1f},
                   {ValueEditKind::SignedMidiValue, -127, 127, 1, 0.1f},
                   {ValueEditKind::Offset, -50, 50, 1, 0.1f},
                   {ValueEditKind::Unit, 0, 1, 0, 0},
                   {ValueEditKind::Float500, 0, 500, 0, 0},
                   {ValueEditKind::Percent, 0, 100, 1, 0.1f}}) {
        const ValueEditForm& f = valueEditForm(c.kind);
        EXPECT_EQ(f.minimum, c.min);
        EXPECT_EQ(f.maximum, c.max);
        EXPECT_EQ(f.defaultValue, 0);
        EXPECT_EQ(f.wheelStep, c.wheel);
        EXPECT_EQ(f.fineDivisor, c.fine);
    }
    EXPECT_EQ(valueEditForm(ValueEditKind::Percent).parse, &textToPercent);
    EXPECT_EQ(valueEditForm(ValueEditKind::Unit).format, &floatToText);
}

namespace {
struct Named {
    std::u16string name;
};
std::u16string unique(const std::u16string& base, const std::vector<std::u16string>& names) {
    std::vector<Named> items;
    for (auto& n : names) items.push_back({n});
    std::vector<const Named*> ptrs;
    // A second loop, because growing items while taking addresses could move the elements and
    // leave dangling pointers.
    for (auto& i : items) ptrs.push_back(&i);
    return makeUniqueName(base, ptrs.begin(), ptrs.end());
}
}  // namespace

// A free name comes back unchanged. For a taken one the number at its end is dropped and counting
// restarts at 1, so Group (7) leads to Group (1), not Group (8).
TEST(UniqueName, PartsCases) {
    EXPECT_EQ(unique(u"Group", {u"Group", u"Group (1)", u"Group (2)"}), u"Group (3)");
    EXPECT_EQ(unique(u"Group (7)", {u"Group (7)"}), u"Group (1)");
    EXPECT_EQ(unique(u"Piano", {}), u"Piano");
    EXPECT_EQ(unique(u"Piano", {u"Piano", u"Piano (1)"}), u"Piano (2)");
    EXPECT_EQ(unique(u"Piano (3)", {u"Piano (3)"}), u"Piano (1)");
    // Letter case aside: the names become file names.
    EXPECT_EQ(unique(u"piano", {u"Piano"}), u"piano (1)");
    // The case folding has to reach beyond ASCII: the accented capitals match their small letters.
    EXPECT_EQ(unique(u"\u00e9t\u00e9", {u"\u00c9T\u00c9"}), u"\u00e9t\u00e9 (1)");
}

TEST(UniqueName, AgreesWithTheRegularExpressionReference) {
    const std::string dir = ::testing::TempDir();
    const std::string script = dir + "/zv_unique_names.py", out = dir + "/zv_unique_names.txt";
    {
        // The inner scope closes the stream, so the script is completely written before the
        // interpreter opens it.
        std::ofstream py(script);
        // The fixed seed repeats the same cases on each run. The tokens aim at the edges of the
        // suffix rule: (1) without a space, empty brackets, leading zeros and stacked numbers. The
        // greedy group strips the last number only, so G (2) (12) has the stem G (2).
        py << R"PY(import random, re, sys
random.seed(52)
tokens = ["Piano", "G", "", "a (", "(1)", " (2)", " (12)", " (0)", " (007)", "(", ")", " ", "1", " ()", "x"]
def ref(base, names):
    cand, n = base, 1
    while cand.lower() in [x.lower() for x in names]:
        m = re.fullmatch(r"(.*) \((\d+)\)", base)
        cand = "%s (%d)" % (m.group(1) if m else base, n)
        n += 1
    return cand
with open(sys.argv[1], "w") as f:
    for _ in range(3000):
        base = "".join(random.choice(tokens) for _ in range(random.randint(1, 3)))
        m = re.fullmatch(r"(.*) \((\d+)\)", base)
        stem = m.group(1) if m else base
        names = set()
        if random.random() < 0.8:
            names.add(base)
        for _ in range(random.randint(0, 5)):
            names.add("%s (%d)" % (stem, random.randint(0, 6)))
        if random.random() < 0.3:
            names.add("".join(random.choice(tokens) for _ in range(2)))
        names = sorted(names)
        f.write("\t".join([base, ref(base, set(names))] + names) + "\n")
)PY";
    }
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + out).c_str()), 0);
    std::ifstream in(out);
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) fields.push_back(field);
        // getline yields no empty field after a final tab. An empty base taken by an empty name is
        // written as tab, " (1)", tab; without this line the name would be lost and the base would
        // wrongly count as free.
        if (!line.empty() && line.back() == '\t') fields.push_back("");
        ASSERT_GE(fields.size(), 2u) << line;
        std::vector<std::u16string> names;
        for (std::size_t i = 2; i < fields.size(); ++i) names.push_back(wide(fields[i]));
        EXPECT_EQ(narrow(unique(wide(fields[0]), names)), fields[1]) << line;
        ++cases;
    }
    // Guards against a short or empty output file, which the loop alone would accept.
    EXPECT_EQ(cases, 3000);
}

// The second call again expects Bass (2), which shows that duplicateGroup does not add its copy to
// the program; otherwise the name would be Bass (3).
TEST(UniqueName, DuplicateGroup) {
    Program p(u"P");
    auto g = MvLib::makeRef<Group>(u"Bass");
    g->amp = 0.25f;
    p.addGroup(g.get());
    p.addGroup(MvLib::makeRef<Group>(u"Bass (1)").get());
    auto copy = duplicateGroup(*g, p);
    EXPECT_EQ(copy->name, u"Bass (2)");
    EXPECT_EQ(copy->amp, 0.25f);
    EXPECT_NE(copy.get(), g.get());
    // This overload replaces the reference it is given. g still holds the original, so its address
    // cannot be reused and the comparison means something.
    MvLib::SharedRef<Group> ref = g;
    duplicateGroup(ref, p);
    EXPECT_NE(ref.get(), g.get());
    EXPECT_EQ(ref->name, u"Bass (2)");
}
