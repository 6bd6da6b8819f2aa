// Text forms of the sound panel's fields: the shown texts against a float32
// evaluation of the same laws in numpy, and typed texts as a table.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/support/Fixtures.h"
#include "zelvic/ui/core/ValueFormats.h"

using namespace ZV::Ui;

namespace {

// Units beyond ASCII turn into a question mark instead of being cut to a byte; cut, U+0130 would
// pass for the digit 0.
std::string narrow(const std::u16string& s) {
    std::string o;
    for (char16_t c : s) o += c < 128 ? char(c) : '?';
    return o;
}
std::u16string wide(const std::string& s) {
    std::u16string o;
    for (char c : s) o += char16_t(static_cast<unsigned char>(c));
    return o;
}
// Uses EXPECT_TRUE because the ASSERT macros need a function that returns void.
std::string shown(bool (*f)(double, std::u16string&), double v) {
    std::u16string t;
    EXPECT_TRUE(f(v, t));
    return narrow(t);
}

}  // namespace

TEST(ValueFormats, ShownTextsMatchAFloat32Reference) {
    // The laws written out in single precision, printed in the same forms.
    const char* script = R"(
import numpy as np, sys
f = np.float32
L = f(np.log10(f(0.00001))); H = f(np.log10(f(38)))
def ms(v):
    v = f(v)
    if v == 0: return "0ms"
    t = f(1000) * f(np.power(f(10), f(L + f(np.sqrt(v)) * f(H - L))))
    r = abs(int(np.floor(float(t) + 0.5)))
    if r < 10: return "%.2fms" % t
    if r < 1000: return "%.1fms" % t
    return "%.2fs" % (float(t) / 1000)
def hz(x):
    r = abs(int(np.floor(abs(float(x)) + 0.5)))
    if r < 100: return "%.2f Hz" % x
    if r < 1000: return "%.1f Hz" % x
    return "%.0f Hz" % x
def cutoff(v):
    v = f(v)
    return hz(f(np.sign(v)) * v * v * f(20000))
def rate(v):
    v = f(v)
    x = f(np.sign(v)) * (f(np.exp(v * v * f(np.log(f(201))))) - f(1))
    if x < 100: return "%.2f Hz" % x
    if x < 1000: return "%.1f Hz" % x
    return "%.0f Hz" % x
for a in sys.argv[1:]:
    v = float(a)
    print(ms(v) + "|" + cutoff(v) + "|" + rate(v))
)";
    // Kept as text so that both sides parse the same digits; 1/200 travels as 0.005000.
    std::vector<std::string> values;
    for (int i = 0; i <= 200; ++i) values.push_back(std::to_string(i / 200.0));
    // The last value is about the square root of 0.001, where the cutoff law v * v * 20000 gives
    // 20 Hz.
    for (const char* v : {"0.01", "0.1", "0.25", "0.5", "0.75", "1", "0.0316228"}) values.push_back(v);
    // One process evaluates the whole list and prints one line for each value, in the order given.
    const auto r = MvTest::python(script, values);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    for (const auto& v : values) {
        ASSERT_TRUE(std::getline(lines, line));
        const double x = std::stod(v);
        // Joined in the order in which the script prints its three fields. Comparing texts also
        // checks where the number of decimals and the unit change.
        const std::string ours =
            shown(formatEnvTime, x) + "|" + shown(formatCutoff, x) + "|" + shown(formatRate, x);
        EXPECT_EQ(ours, line) << "v = " << v;
    }
    // The reference rows themselves, so that a shared slip cannot pass.
    struct Row {
        double v;
        const char *time, *cutoff, *rate;
    };
    // The time law runs from 10 us to 38 s on a logarithmic scale over the square root of v: 0.25
    // gives 10^(-5 + 0.5 * 6.58) s, about 19.5 ms. Zero is a case of its own, as the law would
    // give 0.01 ms there. The cutoff at 0.25 is 0.0625 * 20000 = 1250 Hz, and the rate at 0.5 is
    // 201^0.25 - 1 = 2.77 Hz.
    const Row rows[] = {
        {0, "0ms", "0.00 Hz", "0.00 Hz"},       {0.01, "0.05ms", "2.00 Hz", "0.00 Hz"},
        {0.1, "1.20ms", "200.0 Hz", "0.05 Hz"}, {0.25, "19.5ms", "1250 Hz", "0.39 Hz"},
        {0.5, "449.4ms", "5000 Hz", "2.77 Hz"}, {0.75, "4.99s", "11250 Hz", "18.75 Hz"},
        {1, "38.00s", "20000 Hz", "200.0 Hz"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(shown(formatEnvTime, row.v), row.time) << row.v;
        EXPECT_EQ(shown(formatCutoff, row.v), row.cutoff) << row.v;
        EXPECT_EQ(shown(formatRate, row.v), row.rate) << row.v;
    }
    EXPECT_EQ(shown(formatCutoff, std::sqrt(0.001f)), "20.00 Hz");
    EXPECT_EQ(shown(formatBipolar, -0.25), "-0.25");
    // Tempo texts sit at multiples of 1/23: step 0 is 16/1, step 13 is 1/4T and step 23 is 1/128T.
    EXPECT_EQ(shown(formatTempo, 0), "16/1");
    EXPECT_EQ(shown(formatTempo, 13.0 / 23.0), "1/4T");
    EXPECT_EQ(shown(formatTempo, 1), "1/128T");
}

TEST(ValueFormats, TypedTexts) {
    using P = bool (*)(const std::u16string&, double&);
    struct Case {
        const char* form;
        P parse;
        const char* text;
        bool ok;
        double value;
    };
    // Taken from the parser itself, so the 2s row checks that a bare number counts as
    // milliseconds.
    const double ms2000 = [] {
        double v = 0;
        parseEnvTime(u"2000", v);
        return v;
    }();
    // Numbers outside a scale go to its nearer end: 1m is 60 s, past the 38 s top, and gives 1.
    // 5000 Hz gives the square root of 5000 / 20000, which is 0.5. An unknown unit such as bar is
    // refused, whereas the bipolar form ignores trailing text. A tempo must be in the list, so 3/8
    // fails.
    const Case cases[] = {
        {"time", parseEnvTime, "0", true, 0},
        {"time", parseEnvTime, "2s", true, ms2000},
        {"time", parseEnvTime, "1m", true, 1},
        {"time", parseEnvTime, "1h", true, 1},
        {"time", parseEnvTime, "-20", true, 0},
        // Below the scale's 10 us: the bottom, not a squared way back up.
        {"time", parseEnvTime, "0.000001", true, 0},
        {"time", parseEnvTime, "ms", false, -9},
        {"time", parseEnvTime, "", false, -9},
        {"cutoff", parseCutoff, "50khz", true, 1},
        {"cutoff", parseCutoff, "5000 Hz", true, 0.5},
        {"cutoff", parseCutoff, "5 kHz", true, 0.5},
        {"cutoff", parseCutoff, "0", true, 0},
        {"cutoff", parseCutoff, "-300", true, 0},
        {"cutoff", parseCutoff, "200 bar", false, -9},
        {"cutoff", parseCutoff, "abc", false, -9},
        {"bipolar", parseBipolar, "3", true, 1},
        {"bipolar", parseBipolar, "-7.5", true, -1},
        {"bipolar", parseBipolar, "-0.25x", true, -0.25},
        {"bipolar", parseBipolar, "x", false, -9},
        {"tempo", parseTempo, "1/4t", true, 13.0 / 23.0},
        {"tempo", parseTempo, "1/4", true, 12.0 / 23.0},
        {"tempo", parseTempo, "16", true, 0},
        {"tempo", parseTempo, "16/1", true, 0},
        {"tempo", parseTempo, "1/128T", true, 1},
        {"tempo", parseTempo, "3/8", false, -9},
        {"tempo", parseTempo, "fast", false, -9},
        {"rate", parseRate, "-5 Hz", true, 0},
        {"rate", parseRate, "200 Hz", true, 1},
        {"rate", parseRate, "1 khz", true, 1},
        {"rate", parseRate, "0", true, 0},
        {"rate", parseRate, "Hz", false, -9},
    };
    for (const Case& c : cases) {
        // -9 lies outside all the scales. Refused rows expect it back, so the one comparison below
        // also checks that a failed parse changes nothing.
        double v = -9;
        EXPECT_EQ(c.parse(wide(c.text), v), c.ok) << c.form << " " << c.text;
        // Leaves room for rounding in the inverse laws, yet is far below the tempo step of 1/23.
        EXPECT_NEAR(v, c.value, 2e-6) << c.form << " " << c.text;
    }
}

TEST(ValueFormats, TextsReadBackToTheirValue) {
    // Shown, typed back, shown again: the same text (what a user sees stays put).
    for (int i = 0; i <= 100; ++i) {
        // Covers 0 to 1 only, so the bipolar form is tried on its upper half.
        const double v = i / 100.0;
        using F = bool (*)(double, std::u16string&);
        using P = bool (*)(const std::u16string&, double&);
        const std::pair<F, P> forms[] = {{formatEnvTime, parseEnvTime},
                                         {formatRate, parseRate},
                                         {formatTempo, parseTempo},
                                         {formatBipolar, parseBipolar}};
        // The texts are compared and not the values, because a text is rounded: a rate of 0.01
        // shows 0.00 Hz, which reads back as 0 and shows 0.00 Hz again.
        for (auto [f, p] : forms) {
            std::u16string a, b;
            double back = -1;
            f(v, a);
            ASSERT_TRUE(p(a, back)) << narrow(a);
            f(back, b);
            EXPECT_EQ(narrow(a), narrow(b)) << v;
        }
    }
    double v = -1;
    ASSERT_TRUE(parseEnvTime(u"500ms", v));
    EXPECT_EQ(shown(formatEnvTime, v), "500.0ms");
}

// The same control takes one format after another without a reset, so a formatter left over from
// the previous installer would show in the next text.
TEST(ValueFormats, InstallersReplaceThePair) {
    MvUi::TextEdit edit(nullptr, 0, u"", 6, 0);
    setTimeFormat(edit);
    std::u16string t;
    ASSERT_TRUE(edit.valueFormatter && edit.valueParser);
    edit.valueFormatter(0.5, t);
    EXPECT_EQ(narrow(t), "449.4ms");
    setTempoFormat(edit);
    edit.valueFormatter(12.0 / 23.0, t);
    EXPECT_EQ(narrow(t), "1/4");
    double v = 0;
    // Checks the parser half of the pair, which the formatted texts do not touch.
    EXPECT_FALSE(edit.valueParser(u"3/8", v));
    setCutoffFormat(edit);
    edit.valueFormatter(1.0, t);
    EXPECT_EQ(narrow(t), "20000 Hz");
    setIntegerFormat(edit);
    // The integer form cuts 12.7 to 12 instead of rounding, while the plain decimal form below
    // keeps two places.
    edit.valueFormatter(12.7, t);
    EXPECT_EQ(narrow(t), "12");
    setPlainDecimalFormat(edit);
    edit.valueFormatter(0.5, t);
    EXPECT_EQ(narrow(t), "0.50");
}
