// The text forms of the units' parameters, both ways: the worked values of
// each kind, then a sweep against Python's printf-style formatting.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"
#include "zelvic/fx/InsertUnits.h"
#include "zelvic/fx/SendUnits.h"
#include "zelvic/fx/tests/UnitSupport.h"

using namespace ZV::FX;
using FxUnitTest::byKey;

namespace {

// One unit of every type, so each kind is reached through a real parameter.
struct Units {
    Effect::Reverb reverb;
    Effect::Delay delay;
    Effect::Phaser phaser;
    Effect::Chorus chorus;
    Effect::AlienWah wah;
    Effect::Equalizer eq;
    Insert::Bitcrusher crusher;
    Insert::Saturation saturation;
    Insert::Bassline bassline;

    // A name that matches no branch falls through to bassline, so a misspelt unit in a table is
    // looked up on the wrong unit instead of being reported. The parameter belongs to a unit held
    // here, so this object must outlive the reference.
    MvPlug::VParamBase& get(const std::string& unit, const char16_t* key) {
        if (unit == "reverb") return byKey(reverb, key);
        if (unit == "delay") return byKey(delay, key);
        if (unit == "phaser") return byKey(phaser, key);
        if (unit == "chorus") return byKey(chorus, key);
        if (unit == "wah") return byKey(wah, key);
        if (unit == "eq") return byKey(eq, key);
        if (unit == "crusher") return byKey(crusher, key);
        if (unit == "saturation") return byKey(saturation, key);
        return byKey(bassline, key);
    }
    // Touches the delay alone: 0 makes its time free, 1 ties it to the tempo. Rows for other units
    // pass 0 and do not depend on it.
    void setSync(int s) { byKey(delay, u"sync").setValue(s); }
};

std::string textOf(MvPlug::VParamBase& p) {
    std::u16string t;
    p.toText(t);
    return MvLib::toUtf8(t);
}

}  // namespace

// A frequency is the squared value times 20000, so 0.2 gives 0.04 * 20000 = 800.0 Hz. A gain is 20
// * log10 of the factor, so 2.0 gives 6.02, shown as 6.0 dB, and 0.0, which has no logarithm,
// shows the floor of -90.0 dB. A modulation rate of 0.1 gives 0.1 + (10^0.1 - 1) * 1.1 = 0.3848,
// shown as 0.38 Hz.
TEST(ParamText, ValuesToText) {
    const struct {
        const char* unit;
        const char16_t* key;
        // Matters for the delay time: 0.5 is 0.5 * 0.5 * 3000 = 750 ms when free, but when synced
        // it is 0.5 * 23 = 11.5, rounded to step 12, which is 1/4.
        int sync;
        double value;
        // Rounding differs by kind: percent rounds halves away from zero, so -12.5 becomes -13%,
        // while 12.25 ms lies exactly between two decimals and comes out with the even digit,
        // 12.2, as printf-style formatting does.
        const char* text;
    } cases[] = {
        {"reverb", u"wet", 0, 0.5, "50%"},            // percent
        {"delay", u"spread", 0, -0.25, "-25%"},       // bipolar percent
        {"delay", u"spread", 0, -0.125, "-13%"},      //
        {"delay", u"spread", 0, 0.125, "13%"},        //
        {"reverb", u"roomsize", 0, 0.5, "0.50"},      // number
        {"reverb", u"width", 0, -1, "-1.00"},         // bipolar number
        {"crusher", u"bits", 0, 16, "16"},            // whole number
        {"eq", u"High gain", 0, 1.0, "0.0 dB"},       // gain
        {"eq", u"High gain", 0, 0.0, "-90.0 dB"},     //
        {"saturation", u"gain", 0, 2.0, "6.0 dB"},    //
        {"reverb", u"High cut", 0, 1.0, "20000 Hz"},  // frequency
        {"reverb", u"High cut", 0, 0.5, "5000 Hz"},   //
        {"bassline", u"freq", 0, 0.2, "800.0 Hz"},    //
        {"reverb", u"Low cut", 0, 0.0, "0.00 Hz"},    //
        {"chorus", u"rate", 0, 0.0, "0.10 Hz"},       // modulation rate
        {"chorus", u"rate", 0, 1.0, "10.00 Hz"},      //
        {"chorus", u"rate", 0, 0.1, "0.38 Hz"},       //
        {"phaser", u"rate", 0, 0.0, "0.00 Hz"},       // LFO rate
        {"phaser", u"rate", 0, 1.0, "200.0 Hz"},      //
        {"delay", u"delay", 0, 0.5, "750.0ms"},       // delay time, free
        {"delay", u"delay", 0, 1.0, "3.00s"},         //
        {"delay", u"delay", 0, 0.0, "0ms"},           //
        {"delay", u"delay", 1, 0.5, "1/4"},           // delay time, synced
        {"delay", u"delay", 1, 0.0, "16/1"},          //
        {"delay", u"delay", 1, 1.0, "1/128T"},        //
        {"delay", u"mode", 0, 1, "Stereo"},           // enumerations
        {"delay", u"mode", 0, 2, "PingPong"},         //
        {"delay", u"sync", 0, 1, "Tempo"},            //
        {"wah", u"delay", 0, 5, "5.00ms"},            // milliseconds
        {"wah", u"delay", 0, 12.25, "12.2ms"},        //
    };
    for (const auto& c : cases) {
        // A fresh set for each row, so that neither a sync nor a value set by one row reaches the
        // next.
        Units u;
        u.setSync(c.sync);
        auto& p = u.get(c.unit, c.key);
        p.setValue(c.value);
        EXPECT_EQ(textOf(p), c.text) << c.unit << " " << FxUnitTest::utf8(c.key) << " " << c.value;
    }
}

TEST(ParamText, TextsToValues) {
    // Numbers outside a parameter's range are clamped, not refused: 20 dB is a factor of 10 and
    // ends at 3.0. Trailing text can be ignored, as in 0.25xyz, but a unit of the wrong kind
    // fails, as 5 mS does for a frequency.
    const struct {
        const char* unit;
        const char16_t* key;
        int sync;
        // Percent reads an integer, so 0.5 stops at the point and yields 0, not half. Frequency
        // prefixes ignore case, so 0.02 mhz is 20000 Hz. For milliseconds, 2m is not taken as 2 ms
        // but ends at the upper limit of 50.
        const char16_t* text;
        // The display mapping inverted: 880 Hz is sqrt(880 / 20000) = 0.20976, 6 dB is 10^(6 / 20)
        // = 1.9953, an LFO rate of 0.5 Hz is sqrt(ln(1.5) / 5.303305) = 0.2765, and 1.5 s is
        // sqrt(1500 / 3000) = 0.7071.
        double value;  // NAN: the text fails and the value stays
    } cases[] = {
        {"reverb", u"wet", 0, u"50%", 0.5},               // percent: whole numbers of percent
        {"reverb", u"wet", 0, u"50", 0.5},                //
        {"reverb", u"wet", 0, u"150%", 1.0},              //
        {"reverb", u"wet", 0, u"0.5", 0.0},               //
        {"reverb", u"wet", 0, u"  7%", 0.07},             //
        {"reverb", u"wet", 0, u"%", NAN},                 //
        {"delay", u"spread", 0, u"-200%", -1.0},          // bipolar percent
        {"delay", u"spread", 0, u"-30", -0.3},            //
        {"reverb", u"roomsize", 0, u"2", 1.0},            // number
        {"reverb", u"roomsize", 0, u"0.25xyz", 0.25},     //
        {"reverb", u"roomsize", 0, u"abc", NAN},          //
        {"reverb", u"roomsize", 0, u"", NAN},             //
        {"reverb", u"width", 0, u"-5", -1.0},             // bipolar number
        {"crusher", u"bits", 0, u"40", 32},               // whole number
        {"crusher", u"bits", 0, u"0", 1},                 //
        {"crusher", u"bits", 0, u"7.9", 7},               //
        {"eq", u"Low gain", 0, u"6", 1.9953},             // gain
        {"eq", u"Low gain", 0, u"20", 3.0},               //
        {"eq", u"Low gain", 0, u"-6 dB", 0.50119},        //
        {"eq", u"Low gain", 0, u"dB", NAN},               //
        {"reverb", u"High cut", 0, u"880 Hz", 0.20976},   // frequency
        {"reverb", u"High cut", 0, u"5 kHz", 0.5},        //
        {"reverb", u"High cut", 0, u"5 KHZ", 0.5},        //
        {"reverb", u"High cut", 0, u"30000", 1.0},        //
        {"reverb", u"High cut", 0, u"0.02 mhz", 1.0},     //
        {"reverb", u"High cut", 0, u"5 mS", NAN},         //
        {"bassline", u"freq", 0, u"-50", 0.0},            //
        {"chorus", u"rate", 0, u"2.4785", 0.5},           // modulation rate
        {"chorus", u"rate", 0, u"0.05", 0.0},             //
        {"chorus", u"rate", 0, u"50", 1.0},               //
        {"phaser", u"rate", 0, u"0.5", 0.2765},           // LFO rate
        {"phaser", u"rate", 0, u"200 Hz", 1.0},           //
        {"phaser", u"rate", 0, u"1000", 1.0},             //
        {"phaser", u"rate", 0, u"slow", NAN},             //
        {"delay", u"delay", 0, u"1.5s", 0.7071},          // delay time, free
        {"delay", u"delay", 0, u"750", 0.5},              //
        {"delay", u"delay", 0, u"10 s", 1.0},             //
        {"delay", u"delay", 0, u"-4", 0.0},               //
        {"delay", u"delay", 1, u"1/8T", 15.0 / 23.0},     // delay time, synced
        {"delay", u"delay", 1, u" 1 / 4 ", 12.0 / 23.0},  //
        {"delay", u"delay", 1, u"3/7", NAN},              //
        {"delay", u"mode", 0, u"Stereo", 1},              // enumerations
        {"delay", u"sync", 0, u"Tempo", 1},               //
        {"wah", u"delay", 0, u"0.02s", 20.0},             // milliseconds
        {"wah", u"delay", 0, u"2m", 50.0},                //
        {"wah", u"delay", 0, u"5ms", 5.0},                //
        {"wah", u"delay", 0, u"-1", 0.0},                 //
    };
    for (const auto& c : cases) {
        Units u;
        u.setSync(c.sync);
        auto& p = u.get(c.unit, c.key);
        const double before = 0.123;  // a value that no case parses to
        // Planted first, so that a failed conversion can be told from one that writes a default
        // such as 0. A row that expects failure needs a parameter able to hold 0.123.
        p.setValue(before);
        const bool ok = p.fromText(c.text);
        const std::string what = std::string(c.unit) + " " + MvLib::toUtf8(c.text);
        if (std::isnan(c.value)) {
            EXPECT_FALSE(ok) << what;
            EXPECT_EQ(p.value(), float(before)) << what;
        } else {
            EXPECT_TRUE(ok) << what;
            // The tolerance covers the rounding in the table, such as 1.9953 for 1.99526.
            EXPECT_NEAR(p.value(), c.value, 5e-5) << what;
        }
    }
}

// Enumerations report an unknown name by throwing, where the numeric kinds above return false, so
// a caller has to handle both. The match is exact: a lower-case initial, a trailing space or an
// inner space is enough to be refused.
TEST(ParamText, UnknownNamesThrowIllegalValue) {
    Effect::Delay d;
    for (const char16_t* text : {u"stereo", u"Stereo ", u"", u"Ping Pong"}) {
        try {
            byKey(d, u"mode").fromText(text);
            ADD_FAILURE() << MvLib::toUtf8(text);
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Illegal value");
        }
    }
    EXPECT_THROW(byKey(d, u"sync").fromText(u"none"), std::invalid_argument);
    // After the refused names the mode still holds its initial 0, so a throw leaves the value as
    // it was.
    EXPECT_EQ(byKey(d, u"mode").value(), 0);
}

TEST(ParamText, DelayTimeFollowsTheSyncAtEachConversion) {
    Effect::Delay d;
    auto& time = byKey(d, u"delay");
    auto& sync = byKey(d, u"sync");
    // A point on the grid of 24 steps, numbered 0 to 23: step 12 is 1/4, and the same number read
    // as free time is (12 / 23)^2 * 3000 = 816.6 ms.
    time.setValue(12.0 / 23.0);
    EXPECT_EQ(textOf(time), "816.6ms");
    sync.setValue(1);
    EXPECT_EQ(textOf(time), "1/4");  // the stored value is unchanged
    EXPECT_EQ(time.value(), float(12.0 / 23.0));
    ASSERT_TRUE(time.fromText(u"1/16"));
    EXPECT_NEAR(time.value(), 16.0 / 23.0, 1e-6);
    EXPECT_FALSE(time.fromText(u"100ms"));  // not a division
    sync.setValue(0);
    ASSERT_TRUE(time.fromText(u"100ms"));
    EXPECT_NEAR(time.value(), std::sqrt(100.0 / 3000.0), 1e-6);

    // A clone's delay time reads the clone's own sync.
    sync.setValue(1);
    auto copy = MvLib::SharedRef<Effect>::adopt(d.clone());
    // Changed on the clone alone; if its delay time still looked at the original's sync, the two
    // texts below would agree.
    byKey(*copy, u"sync").setValue(0);
    // Both hold sqrt(100 / 3000) = 0.1826; times 23 that is 4.2, which rounds to step 4, the
    // division 4/1.
    EXPECT_EQ(textOf(byKey(d, u"delay")), "4/1");
    EXPECT_EQ(textOf(byKey(*copy, u"delay")), "100.0ms");
}

// Every kind's text over a sweep of values, against Python's % formatting of
// the same single-precision arithmetic.
TEST(ParamText, SweepMatchesPythonFormatting) {
    std::vector<float> values;
    // Runs from -1.0 to 1.0065, with a small offset that moves most values off the 0.05 grid. The
    // last one lies above 1, so the expected texts hold only if setValue stores it without
    // clamping, unlike fromText.
    for (int i = 0; i <= 40; ++i) values.push_back(-1.0f + 0.05f * i + 0.0013f * (i % 7));
    std::ostringstream list;
    for (float v : values) list << FxUnitTest::exact(v) << ' ';

    // Prints eight lines for each value, in the order of the kinds array below, so the two must
    // change together. Frequencies pick their decimals from the rounded number, the LFO rate from
    // the raw one: 99.6 rounds to 100 and prints as 99.6 Hz, but as an LFO rate it prints as 99.60
    // Hz.
    const std::string script = R"(
import sys, math
import numpy as np
f32 = np.float32
def rha(x):  # rounds half away from zero, toward-zero conversion
    return math.trunc(x + 0.5) if x > 0 else math.trunc(x - 0.5)
def value_text(hz):
    r = rha(hz)
    d = 2 if r < 100 else (1 if r < 1000 else 0)
    return '%.*f Hz' % (d, hz)
def ms_text(ms):
    if ms == 0: return '0ms'
    r = abs(rha(ms))
    if r < 10: return '%.2fms' % ms
    if r < 1000: return '%.1fms' % ms
    return '%.2fs' % (ms * 0.001)
for tok in sys.argv[1].split():
    v = f32(tok)
    pct = float(v * f32(100))
    sign = f32(-1) if np.signbit(v) else f32(1)
    g = abs(v) * f32(3)
    db = -90.0 if float(g) < 0.0001 else float(f32(20) * np.log10(g))
    hz = float(sign * v * v * f32(20000))
    mod = 0.1 + (10.0 ** float(v) - 1.0) * 11.0 * 0.1
    lfo = float(sign * (np.exp(v * v * f32(5.303305)) - f32(1)))
    lfo_d = 2 if lfo < 100 else (1 if lfo < 1000 else 0)
    print('%d%%' % rha(pct))
    print('%.2f' % float(v))
    print('%.1f dB' % db)
    print(value_text(hz))
    print(value_text(mod))
    print('%.*f Hz' % (lfo_d, lfo))
    print(ms_text(float(abs(v) * f32(50))))
    print(ms_text(float(v) * float(v) * 3000.0))
)";
    const auto r = MvTest::python(script, {list.str()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);

    // One set serves the whole sweep, since each value is set right before its text is read. The
    // delay's sync is left as constructed, which has to mean free time for the last kind.
    Units u;
    for (float v : values) {
        struct {
            MvPlug::VParamBase& p;
            double value;
        } kinds[] = {
            {u.get("delay", u"spread"), v},                   // bipolar percent
            {u.get("reverb", u"width"), v},                   // bipolar number
            {u.get("eq", u"Mid gain"), std::fabs(v) * 3.0f},  // gain
            {u.get("reverb", u"Low cut"), v},                 // frequency (signed)
            {u.get("chorus", u"rate"), v},                    // modulation rate
            {u.get("phaser", u"rate"), v},                    // LFO rate
            {u.get("wah", u"delay"), std::fabs(v) * 50.0f},   // milliseconds
            {u.get("delay", u"delay"), v},                    // delay time, free
        };
        for (auto& k : kinds) {
            std::string want;
            ASSERT_TRUE(std::getline(lines, want));
            k.p.setValue(k.value);
            EXPECT_EQ(textOf(k.p), want) << FxUnitTest::utf8(k.p.id()) << " at " << v;
        }
    }
}
