/*
 * Checks the traits that turn parameter values into text and back: times, frequencies, rates,
 * decibels, percentages, cents, booleans and delay times, along with the number formatting and the
 * curves beneath them. Worked tables fix the boundary cases, and Python scripts restate the rules
 * for larger sets of values, with each output line compared to the C++ text at the same position.
 * Formatting picks unit and decimals by size; parsing reads a unit, converts, and in the ranged
 * forms clamps. The failure cases start from a marker value, so an unwanted write shows up.
 */
#include "mvplug/params/ParamText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "mvplug/dsp/Modulation.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/params/NumberText.h"
#include "tests/support/Fixtures.h"

using MvPlug::Filters::FreqParam;
using RateTraits = MvPlug::RateTraits<float, std::ratio<1, 10>, std::ratio<10, 1>>;
using LfoRate = MvPlug::Modulation::LFO::_Params::_RateTraits;

namespace {

std::string u8(const std::u16string& s) {
    return MvLib::toUtf8(s);
}
std::u16string u16(const char* s) {
    return MvLib::fromUtf8(s);
}

// Lines printed by a /usr/bin/python3 script.
std::vector<std::string> pythonLines(const std::string& script) {
    auto r = MvTest::python(script);
    // A non-fatal check, because gtest's fatal assertions need a function returning void. Callers
    // compare the number of lines before they index into them.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Writes a Python list literal. Seventeen significant digits carry a double across unchanged, and
// Python accepts the comma left after the last element.
std::string pyList(const std::vector<double>& v) {
    std::string s = "[";
    char buf[40];
    for (double x : v) {
        std::snprintf(buf, sizeof buf, "%.17g,", x);
        s += buf;
    }
    return s + "]";
}

}  // namespace

TEST(ParamText, TimeTextWorkedValues) {
    struct Case {
        // The magnitude, rounded to a whole number, picks the form: below 10 two decimals, below
        // 1000 one, above that seconds. So 9.49 rounds to 9 and prints 9.49ms, while 9.5 rounds to
        // 10 and prints 9.5ms; 999.6 rounds to 1000 and becomes 1.00s. Exact zero has its own
        // text.
        double ms;
        const char* text;
    } cases[] = {{0, "0ms"},         {5, "5.00ms"},   {9.4, "9.40ms"}, {9.996, "10.0ms"}, {999.4, "999.4ms"},
                 {999.6, "1.00s"},   {1500, "1.50s"}, {-3, "-3.00ms"}, {38000, "38.00s"}, {10, "10.0ms"},
                 {-999.6, "-1.00s"}, {9.5, "9.5ms"},  {9.49, "9.49ms"}};
    for (auto& c : cases) {
        std::u16string out;
        MvPlug::MsTraits::toString(c.ms, out);
        EXPECT_EQ(u8(out), c.text) << c.ms;
    }
}

// The same rules written independently in Python over many values.
TEST(ParamText, TimeAndFrequencyTextMatchPythonPrintf) {
    // Values sit on both sides of each switch of format, in both signs. Negative zero is left out,
    // since it would reach Python as the integer 0 and lose its sign.
    std::vector<double> values;
    for (double base : {0.0, 0.004, 0.0051, 0.99, 9.49, 9.5, 9.994, 9.995, 9.996, 99.5, 99.94, 99.96, 999.44,
                        999.45, 999.49, 999.5, 1234.567, 12345.678, 123456.0})
        for (double s : {1.0, -1.0})
            if (base != 0 || s > 0) values.push_back(base * s);
    // The time rule uses the magnitude, but the frequency rule compares the signed rounded value,
    // so negative frequencies stay in the two-decimal form however large they are.
    const std::string script =
        "import math\n"
        "def rnd(x):\n"
        "    return int(x + 0.5) if x > 0 else int(x - 0.5)\n"
        "for t in " +
        pyList(values) +
        ":\n"
        "    r = abs(rnd(t))\n"
        "    ms = '0ms' if t == 0 else ('%.2fms' % t if r < 10 else ('%.1fms' % t if r < 1000 else '%.2fs' % "
        "(t * 0.001)))\n"
        "    f = rnd(t)\n"
        "    hz = ('%.2f Hz' % t) if f < 100 else (('%.1f Hz' % t) if f < 1000 else ('%.0f Hz' % t))\n"
        "    print(ms + '|' + hz)\n";
    auto lines = pythonLines(script);
    // Fatal, because the loop indexes lines by the position in values.
    ASSERT_EQ(lines.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::u16string ms, hz;
        MvPlug::MsTraits::toString(values[i], ms);
        MvPlug::formatValue(values[i], hz);
        EXPECT_EQ(u8(ms) + "|" + u8(hz), lines[i]) << values[i];
    }
}

// Fixed notation as Python's printf writes it, ties, float inputs and the
// largest double included; signed zero and infinities as printf writes them.
TEST(ParamText, FixedTextMatchesPythonPrintf) {
    // 0.125 is an exact binary tie and goes to the even digit, 0.12, whereas 2.675 is stored
    // slightly below the tie and gives 2.67. The largest double needs 309 digits before the point,
    // which a small fixed buffer would not hold.
    const std::vector<double> values = {
        0.0,          0.125,        0.375,  2.675, 1.005,         -0.5, 0.5,
        1.5,          2.5,          1e-300, -7e-3, 123456789.125, 1e22, 1.7976931348623157e308,
        double(0.1f), double(-2.3f)};
    const std::string script = "for t in " + pyList(values) +
                               ":\n"
                               "    print('|'.join('%.*f' % (d, t) for d in (0, 1, 2)))\n";
    auto lines = pythonLines(script);
    ASSERT_EQ(lines.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string got;
        for (int d : {0, 1, 2}) {
            // The old content must be replaced, not appended to.
            std::u16string out = u"stale";
            ZV::fixedText(values[i], d, u"", out);
            got += (d ? "|" : "") + u8(out);
        }
        EXPECT_EQ(got, lines[i]) << values[i];
    }
    std::u16string out;
    // These cannot pass through pyList: negative zero would arrive as the integer 0, and inf is
    // not a Python literal.
    for (auto [v, text] : {std::pair{-0.0, "-0.00"}, {HUGE_VAL, "inf"}, {-HUGE_VAL, "-inf"}}) {
        ZV::fixedText(v, 2, u"", out);
        EXPECT_EQ(u8(out), text);
    }
    ZV::fixedText(9.5, 1, u" Hz", out);
    EXPECT_EQ(u8(out), "9.5 Hz");
    ZV::formatNumber(-0.125f, out);
    EXPECT_EQ(u8(out), "-0.12");
}

TEST(ParamText, TimeParse) {
    // A unit counts only when it is exactly ms, s, m or h, in either case. Other words are ignored
    // and the number is taken as milliseconds, so 12 sec is 12 and 3 minutes is 3.
    struct Case {
        const char* text;
        bool ok;
        double ms;
    } cases[] = {{"1.5s", true, 1500},     {"2m", true, 120000}, {"1H", true, 3600000}, {"12ms", true, 12},
                 {"12", true, 12},         {"12 sec", true, 12}, {"0.5 S", true, 500},  {"-5ms", true, -5},
                 {" 7 h", true, 25200000}, {"ms", false, 0},     {"", false, 0},        {"abc 12", false, 0},
                 {"3 minutes", true, 3}};
    for (auto& c : cases) {
        // On failure the output must still hold -42.
        double ms = -42;
        EXPECT_EQ(MvPlug::MsTraits::parseMs(u16(c.text), ms), c.ok) << c.text;
        EXPECT_EQ(ms, c.ok ? c.ms : -42) << c.text;
    }
    double out = 7;
    // The ranged form clamps after converting: -1s is -1000 ms and ends at 0.
    EXPECT_TRUE(MvPlug::MsTraits::parse(u"80", 0, 50, out));
    EXPECT_FLOAT_EQ(out, 50);
    EXPECT_TRUE(MvPlug::MsTraits::parse(u"-1s", 0, 50, out));
    EXPECT_FLOAT_EQ(out, 0);
}

TEST(ParamText, FrequencyTextAndParse) {
    // The rounded value again picks the decimals: 99.5 rounds to 100 and gets one decimal, and
    // 999.5 rounds to 1000 and gets none.
    struct Text {
        double hz;
        const char* text;
    } texts[] = {{0.123, "0.12 Hz"},  {20, "20.00 Hz"},  {99.5, "99.5 Hz"},   {440, "440.0 Hz"},
                 {999.4, "999.4 Hz"}, {1000, "1000 Hz"}, {20000, "20000 Hz"}, {999.5, "1000 Hz"}};
    for (auto& c : texts) {
        std::u16string out;
        MvPlug::formatValue(c.hz, out);
        EXPECT_EQ(u8(out), c.text) << c.hz;
    }
    // Unlike times, a frequency with an unknown unit word is refused: 440 Hertz fails, while a
    // bare 440 is taken as hertz.
    struct Parse {
        const char* text;
        bool ok;
        float hz;
    } parses[] = {{"2kHz", true, 2000}, {"0.01hz", true, 0.01f}, {"1MHZ", true, 1000000},
                  {"440", true, 440},   {"440 Hertz", false, 0}, {"440 Hz", true, 440},
                  {"x", false, 0},      {"", false, 0},          {"1.5 KHZ", true, 1500}};
    for (auto& c : parses) {
        float hz = -1;
        EXPECT_EQ(FreqParam::parseHz(u16(c.text), hz), c.ok) << c.text;
        EXPECT_FLOAT_EQ(hz, c.ok ? c.hz : -1) << c.text;
    }
}

TEST(ParamText, RateCurvesTextAndInverse) {
    // The effect curve starts at 0.10 Hz and ends at 10.00 Hz, the two ratios in its type. The LFO
    // curve starts at zero and reaches 200 Hz.
    struct Case {
        double v;
        const char* lfo;
        const char* effect;
    } cases[] = {{0, "0.00 Hz", "0.10 Hz"},
                 {0.25, "0.39 Hz", "0.96 Hz"},
                 {0.5, "2.77 Hz", "2.48 Hz"},
                 {0.75, "18.75 Hz", "5.19 Hz"},
                 {1, "200.0 Hz", "10.00 Hz"}};
    for (auto& c : cases) {
        std::u16string lfo, effect;
        LfoRate::text(c.v, lfo);
        RateTraits::text(c.v, effect);
        EXPECT_EQ(u8(lfo), c.lfo) << c.v;
        EXPECT_EQ(u8(effect), c.effect) << c.v;
    }
    // The inverse curves recover the value from the frequency.
    for (float v : {0.1f, 0.2765f, 0.5f, 0.9f, 1.0f}) {
        EXPECT_NEAR(LfoRate::fromHz(LfoRate::toHz(v)), v, 1e-5) << v;
        EXPECT_NEAR(RateTraits::fromHz(RateTraits::toHz(v)), v, 1e-5) << v;
    }
    EXPECT_NEAR(LfoRate::fromHz(0.5f), 0.2765f, 1e-4);  // the LFO's default rate
    // The LFO curve is odd: a negative value gives the same frequency with its sign turned, and
    // signedText builds on that with an explicit plus or minus.
    EXPECT_FLOAT_EQ(LfoRate::toHz(-0.5f), -LfoRate::toHz(0.5f));
    std::u16string s;
    LfoRate::signedText(0.5f, s);
    EXPECT_EQ(u8(s), "+2.77 Hz");
    LfoRate::signedText(-0.5f, s);
    EXPECT_EQ(u8(s), "-2.77 Hz");

    // Parse: frequency text, inverse curve, clamped to 0..1.
    double out = -1;
    EXPECT_TRUE(LfoRate::parse(u"1000 Hz", 0, 1, out));
    EXPECT_EQ(out, 1.0);
    EXPECT_TRUE(LfoRate::parse(u"-3", 0, 1, out));
    EXPECT_EQ(out, 0.0);
    EXPECT_TRUE(RateTraits::parse(u"2.4785", 0, 1, out));
    EXPECT_NEAR(out, 0.5, 1e-4);
    // 0.1 Hz is the bottom of this curve, so it and anything lower, negative input included, must
    // land on 0.
    for (const char16_t* low : {u"0.1", u"0.05", u"-1", u"-7 hz"}) {
        EXPECT_TRUE(RateTraits::parse(low, 0, 1, out));
        EXPECT_EQ(out, 0.0) << u8(low);
    }
    // Both refused texts must leave 0.3 in place, the second because of its unit.
    out = 0.3;
    EXPECT_FALSE(RateTraits::parse(u"fast", 0, 1, out));
    EXPECT_FALSE(LfoRate::parse(u"2 Hertz", 0, 1, out));
    EXPECT_EQ(out, 0.3);
}

TEST(ParamText, EffectFrequencyParameter) {
    FreqParam p;
    // The value is squared and scaled by 20000: 0.5 gives 5000 Hz, and the minimum is the square
    // root of 20 / 20000, about 0.0316. The sign survives the squaring, so -0.5 is -5000 Hz,
    // printed with two decimals like other negative frequencies.
    struct Case {
        double v;
        const char* text;
    } cases[] = {{FreqParam::minValue, "20.00 Hz"}, {0.5, "5000 Hz"}, {1, "20000 Hz"}, {-0.5, "-5000.00 Hz"}};
    for (auto& c : cases) {
        std::u16string out;
        p.text(c.v, out);
        EXPECT_EQ(u8(out), c.text) << c.v;
    }
    EXPECT_FLOAT_EQ(FreqParam::minValue, 0.031622779f);
    double v = -1;
    // The inverse takes the square root: 5000 / 20000 = 0.25, whose root is 0.5.
    EXPECT_TRUE(p.parse(u"5 kHz", v));
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_TRUE(p.parse(u"50000", v));
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_TRUE(p.parse(u"-20", v));
    EXPECT_FLOAT_EQ(v, 0.0f);
    EXPECT_FALSE(p.parse(u"5 parsecs", v));
    EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST(ParamText, DecibelPercentPlainAndBool) {
    // Text is 20 * log10(gain) with a floor: 0.0001 still shows as -80.0 dB, while 0.00009 and
    // zero both show as -90.0 dB, so no logarithm of zero reaches the text.
    struct Db {
        double gain;
        const char* text;
    } dbs[] = {{1, "0.0 dB"},        {0.5, "-6.0 dB"}, {0, "-90.0 dB"},
               {0.0001, "-80.0 dB"}, {3, "9.5 dB"},    {0.00009, "-90.0 dB"}};
    for (auto& c : dbs) {
        std::u16string out;
        MvPlug::Decibel::toString(c.gain, out);
        EXPECT_EQ(u8(out), c.text) << c.gain;
    }
    MvPlug::Decibel d;
    double g = -1;
    EXPECT_TRUE(d.parse(u"-6.0206 dB", g));
    EXPECT_NEAR(g, 0.5, 1e-5);
    EXPECT_TRUE(d.parse(u"20", g));
    EXPECT_FLOAT_EQ(g, 3.0f);  // 10x, clamped
    // The static form skips the clamp, so 20 dB yields the full factor of 10 instead of the
    // range's top, 3.
    float raw = 0;
    EXPECT_TRUE(MvPlug::Decibel::fromText(u"20", raw));
    EXPECT_FLOAT_EQ(raw, 10.0f);  // the unclamped form
    EXPECT_FALSE(d.parse(u"loud", g));

    // Rounded to whole percent with halves away from zero: 0.005 is 0.5 percent and shows as 1%,
    // and -0.005 shows as -1%.
    struct Pct {
        double v;
        const char* text;
    } pcts[] = {{0.5, "50%"}, {0.005, "1%"}, {-0.25, "-25%"}, {1, "100%"}, {0, "0%"}, {-0.005, "-1%"}};
    for (auto& c : pcts) {
        std::u16string out;
        MvPlug::PercentTraits::toString(c.v, out);
        EXPECT_EQ(u8(out), c.text) << c.v;
    }
    // Only the whole number is read, so 50.7% gives 0.5. The percent sign is optional, and
    // clamping follows the division by 100.
    struct PctParse {
        const char* text;
        float lo, hi;
        double v;
    } pparse[] = {{"50%", 0, 1, 0.5},    {"50.7%", 0, 1, 0.5}, {"150", 0, 1, 1.0},
                  {"-150", -1, 1, -1.0}, {"-150", 0, 1, 0.0},  {" 25 %", -1, 1, 0.25}};
    for (auto& c : pparse) {
        double v = 9;
        EXPECT_TRUE(MvPlug::PercentTraits::parse(u16(c.text), c.lo, c.hi, v)) << c.text;
        EXPECT_FLOAT_EQ(v, c.v) << c.text;
    }
    double v = 9;
    EXPECT_FALSE(MvPlug::PercentTraits::parse(u"%", 0, 1, v));
    EXPECT_EQ(v, 9);

    std::u16string s;
    MvPlug::ParamTraits<float>::toString(0.25f, s);
    EXPECT_EQ(u8(s), "0.2");  // "%0.1f", round-half-even on the exact binary value
    // text prints two decimals where toString above prints one.
    MvPlug::ParamTraits<float>::text(-1, s);
    EXPECT_EQ(u8(s), "-1.00");
    // An integer parameter drops the fraction before printing.
    MvPlug::ParamTraits<int>::text(31.9, s);
    EXPECT_EQ(u8(s), "31");
    MvPlug::ParamTraits<signed char>::toString(-12, s);
    EXPECT_EQ(u8(s), "-12");
    MvPlug::formatCents(5, s);
    EXPECT_EQ(u8(s), "+5 Ct");
    MvPlug::formatCents(-12, s);
    EXPECT_EQ(u8(s), "-12 Ct");
    // Zero carries a plus sign too.
    MvPlug::formatCents(0, s);
    EXPECT_EQ(u8(s), "+0 Ct");

    // The word may be in any case but must match whole, which rules out a trailing blank and 01.
    struct Bool {
        const char* text;
        bool ok, value;
    } bools[] = {{"TRUE", true, true},  {"1", true, true},       {"False", true, false}, {"0", true, false},
                 {"yes", false, false}, {"true ", false, false}, {"01", false, false},   {"", false, false}};
    for (auto& c : bools) {
        // Starts as the opposite of the expected value, so a parse that reports success without
        // writing is caught.
        bool b = !c.value;
        EXPECT_EQ(MvPlug::ParamTraits<bool>::fromText(u16(c.text), b), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(b, c.value) << c.text;
        }
    }
}

TEST(ParamText, DelayTime) {
    // Without sync the time is v * v * 3000 ms: 0.5 gives 750 ms and 0.1 gives 30 ms. With sync
    // the value picks one of 24 note lengths by rounding v * 23: 0.5 gives 11.5, hence entry 12,
    // 1/4.
    struct Text {
        double v;
        int sync;
        const char* text;
    } texts[] = {{1, 0, "3.00s"}, {0.5, 0, "750.0ms"}, {0.1, 0, "30.0ms"}, {0, 0, "0ms"},
                 {0, 1, "16/1"},  {1, 1, "1/128T"},    {0.5, 1, "1/4"},    {15.0 / 23, 1, "1/8T"}};
    for (auto& c : texts) {
        std::u16string out;
        MvPlug::DelayTimeText::toString(c.v, c.sync, out);
        EXPECT_EQ(u8(out), c.text) << c.v << " sync " << c.sync;
    }
    // The sync flag decides how the same text is read. Unsynced, 1/4 is read as 1 ms and becomes
    // the root of 1 / 3000, about 0.01826; synced, it is entry 12 of the list, 12 / 23. A time
    // such as 750ms is refused when synced, as is a length that is not in the list.
    struct Parse {
        const char* text;
        int sync;
        bool ok;
        float v;
    } parses[] = {{"750ms", 0, true, 0.5f},     {"-5ms", 0, true, 0},         {"10s", 0, true, 1},
                  {"3", 0, true, 0.0316228f},   {"1/4", 0, true, 0.0182574f}, {"later", 0, false, 0},
                  {"1/4", 1, true, 12.0f / 23}, {"0/0", 1, true, 1},          {"750ms", 1, false, 0},
                  {"1/3", 1, false, 0}};
    for (auto& c : parses) {
        float v = -9;
        EXPECT_EQ(MvPlug::DelayTimeText::fromText(u16(c.text), c.sync, v), c.ok) << c.text;
        EXPECT_NEAR(v, c.ok ? c.v : -9, 1e-6) << c.text;
    }
}

TEST(ParamText, ClampIsBranchFreeButExact) {
    struct Case {
        float x, lo, hi, r;
    } cases[] = {{-3, 0, 1, 0},   {3, 0, 1, 1},          {0.5f, 0, 1, 0.5f},
                 {-2, -1, 1, -1}, {0.25f, -1, 1, 0.25f}, {60, 0, 50, 50}};
    for (auto& c : cases) EXPECT_FLOAT_EQ(MvPlug::clamp(c.x, c.lo, c.hi), c.r) << c.x;
    EXPECT_EQ(MvPlug::clamp(40, 1, 32), 32);
    EXPECT_EQ(MvPlug::clamp(-4, 1, 32), 1);
    EXPECT_EQ(MvPlug::clamp(7, 1, 32), 7);
    EXPECT_EQ(MvPlug::roundHalfAway(2.5), 3);
    EXPECT_EQ(MvPlug::roundHalfAway(-2.5), -3);
    EXPECT_EQ(MvPlug::roundHalfAway(0.49), 0);
    // A plain cast of such values to int is undefined in C++, so the helper saturates and maps NaN
    // to 0.
    EXPECT_EQ(MvPlug::truncToInt(1e300), 2147483647);
    EXPECT_EQ(MvPlug::truncToInt(NAN), 0);
}

TEST(ParamText, LogarithmicScale) {
    // L and H are the base-10 logarithms of the scale's ends in kHz, 0.00001 and 38. A value maps
    // to 1000 * 10^(L + sqrt(v) * (H - L)): for 0.5 the exponent is -5 + 0.7071 * 6.5798 =
    // -0.3474, which gives 449.4 Hz.
    EXPECT_FLOAT_EQ(FreqParam::L, -5.0f);
    EXPECT_FLOAT_EQ(FreqParam::H, 1.5797836f);
    struct Case {
        double hz;
        float v;
    } cases[] = {{0, 0}, {0.01, 0}, {38000, 1}, {440, 0.4980f}, {1000, 0.5775f}};
    for (auto& c : cases) EXPECT_NEAR(FreqParam::fromHz(c.hz), c.v, 1e-4) << c.hz;
    EXPECT_NEAR(FreqParam::toHz(1), 38000.0f, 38000.0f * 1e-6f);
    EXPECT_NEAR(FreqParam::toHz(0.5f), 449.4f, 0.05f);
    EXPECT_NEAR(FreqParam::toKHz(0.5f), 0.4494f, 0.00005f);
    // Zero is a special case: the curve itself would give 0.01 Hz at this end, but the result must
    // be exactly 0.
    EXPECT_EQ(FreqParam::toHz(0), 0.0f);
    EXPECT_EQ(FreqParam::fromHz(-5), 0.0f);  // no logarithm: none
    for (float v : {0.1f, 0.3f, 0.7f}) EXPECT_NEAR(FreqParam::fromHz(FreqParam::toHz(v)), v, 2e-6) << v;

    // Step: covers 0..1 in the scale's time at 44100 Hz.
    EXPECT_EQ(FreqParam::perSampleStep(0), 1.0f);
    EXPECT_NEAR(FreqParam::perSampleStep(1), 1.0 / (38.0 * 44100), 1e-12);

    // Arithmetic in real-world units.
    const float a = FreqParam::fromHz(100), b = FreqParam::fromHz(300);
    // Both operands are converted to hertz, added and converted back, because values on this curve
    // cannot be summed directly. A zero operand returns the other one unchanged, hence the exact
    // comparisons, and sums past the top stop at 1.
    EXPECT_NEAR(FreqParam::toHz(FreqParam::add(a, b)), 400.0f, 0.01f);
    EXPECT_EQ(FreqParam::add(0, b), b);
    EXPECT_EQ(FreqParam::add(a, 0), a);
    EXPECT_EQ(FreqParam::add(a, 1), 1.0f);
    EXPECT_EQ(FreqParam::add(1, 1), 1.0f);
    EXPECT_EQ(FreqParam::offset(a, 0), a);
    EXPECT_FLOAT_EQ(FreqParam::offset(0, 0.3f), 0.3f);
    EXPECT_EQ(FreqParam::offset(0, -0.3f), 0.0f);
    // offset takes a signed amount and applies it in hertz: 300 + 100 = 400 and 300 - 100 = 200.
    EXPECT_NEAR(FreqParam::toHz(FreqParam::offset(b, a)), 400.0f, 0.01f);
    EXPECT_NEAR(FreqParam::toHz(FreqParam::offset(b, -a)), 200.0f, 0.01f);
    EXPECT_EQ(FreqParam::offset(a, -b), 0.0f);  // passes zero
    EXPECT_EQ(FreqParam::offset(0.99f, 0.99f), 1.0f);

    // Times on the same scale in milliseconds.
    FreqParam t;
    std::u16string s;
    t.value = 1;
    t.timeToString(s);
    // The curve is unchanged and its number is now read as milliseconds, so the top, 38000, is 38
    // seconds.
    EXPECT_EQ(u8(s), "38.00s");
    t.value = 0;
    t.timeToString(s);
    EXPECT_EQ(u8(s), "0ms");
    // Units 0 to 3 are milliseconds, seconds, minutes and hours, so 0.25 minutes is 15000 ms. A
    // number outside these is treated as milliseconds.
    struct Unit {
        int unit;
        double x, ms;
    } units[] = {{0, 250, 250}, {1, 2, 2000}, {2, 0.25, 15000}, {3, 0.001, 3600}, {9, 40, 40}};
    for (auto& u : units) {
        t.fromTime(u.unit, u.x);
        EXPECT_EQ(t.value, FreqParam::fromHz(u.ms)) << u.unit;
    }
    t.setMs(500);
    EXPECT_EQ(t.value, FreqParam::fromHz(500));
    EXPECT_TRUE(t.timeFromText(u"1.5s"));
    EXPECT_EQ(t.value, FreqParam::fromHz(1500));
    t.timeToString(s);
    EXPECT_EQ(u8(s), "1.50s");
    EXPECT_FALSE(t.timeFromText(u"soon"));
    // The refused text leaves the earlier 1500 ms in place.
    EXPECT_EQ(t.value, FreqParam::fromHz(1500));
}

// The scale against a double-precision reference in numpy.
TEST(ParamText, ScaleMatchesNumpy) {
    std::vector<double> vs{0.001, 0.05, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 0.99, 1.0};
    // L and H are rounded to single precision, while the square root and the power run in double,
    // so the reference shares the constants but not the rounding of the float code.
    auto lines = pythonLines(
        "import numpy as np\n"
        "L=np.log10(np.float32(1e-5)); H=np.log10(np.float32(38))\n"
        "for v in " +
        pyList(vs) +
        ":\n"
        "    print('%.9g' % (1000*10**(L+np.sqrt(v)*(H-L))))\n");
    ASSERT_EQ(lines.size(), vs.size());
    for (std::size_t i = 0; i < vs.size(); ++i) {
        const double ref = std::stod(lines[i]);
        // The tolerance is relative because the results span from about 0.016 Hz to 38000 Hz, and
        // a fixed one would be too loose at the bottom or too tight at the top.
        EXPECT_NEAR(FreqParam::toHz(float(vs[i])), ref, ref * 2e-6) << vs[i];
    }
}

TEST(ParamText, UnparsableNamesTheText) {
    try {
        throw MvPlug::Unparsable(u"12 \u00e9t\u00e9");
    } catch (const std::runtime_error& e) {
        // The message carries the rejected text in UTF-8, where each accented letter takes two
        // bytes. Catching by the base class shows that callers can handle it as a
        // std::runtime_error.
        EXPECT_STREQ(e.what(), "Illegal argument : 12 \xc3\xa9t\xc3\xa9");
    }
}
