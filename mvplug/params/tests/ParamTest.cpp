/*
 * Checks the typed parameters and the ParamWrapper that gives them one interface for range, steps,
 * value, normalized value and text. A wrapper points at a parameter and records its default when
 * built; later changes to the value show through it. Setting a raw or normalized value converts it
 * without clamping, while text entry clamps to the range and leaves the value alone on failure.
 * Enumerations differ from numbers: they round, and they throw on an unknown name.
 */
#include "mvplug/params/Param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "mvlib/Text.h"
#include "mvplug/params/FreqParam.h"
#include "mvplug/dsp/Modulation.h"

using namespace MvPlug;

namespace {

enum class Mode { Mono, Stereo, PingPong };
constexpr const char16_t* ModeNames[] = {u"Mono", u"Stereo", u"PingPong"};
enum class Sync { None, Tempo };
constexpr const char16_t* SyncNames[] = {u"None", u"Tempo"};

using Percent01 = Param<float, 0, 1, PercentTraits, 0>;
using Float01 = Param<float, 0, 1, ParamTraits<float, void>, 0>;
using FloatPm1 = Param<float, -1, 1, ParamTraits<float, void>, 0>;
using PercentPm1 = Param<float, -1, 1, PercentTraits, 0>;
using Ms50 = Param<float, 0, 50, MsTraits, 0>;
using Rate = Param<float, 0, 1, RateTraits<float, std::ratio<1, 10>, std::ratio<10, 1>>, 0>;
using LfoRate = Param<float, 0, 1, Modulation::LFO::_Params::_RateTraits, 0>;
using Int32 = Param<int, 1, 32, ParamTraits<int, void>, 0>;
using ModeParam = EnumParam<Mode, ModeNames>;
using SyncParam = EnumParam<Sync, SyncNames>;

std::string u8(const std::u16string& s) {
    return MvLib::toUtf8(s);
}

// Two arrays with equal text but different addresses, because equals compares the key by pointer.
const char16_t kKey[] = u"level";
const char16_t kKeyCopy[] = u"level";

// Builds a fresh parameter of the given type and compares what its wrapper reports; the label
// tells the failing type apart.
template <typename P>
void expectShape(double lo, double hi, int steps, const char* what) {
    P p{};
    ParamWrapper<P> w(&p, kKey, u"Level");
    EXPECT_EQ(w.minimum(), lo) << what;
    EXPECT_EQ(w.maximum(), hi) << what;
    EXPECT_EQ(w.steps(), steps) << what;
}

}  // namespace

// The range and traits live in the type, so a parameter takes no more room than its stored value.
// The assignable form adds one int-sized field. Anything that adds a member or a virtual function
// breaks these checks.
static_assert(sizeof(Percent01) == sizeof(float) && sizeof(Int32) == sizeof(int));
static_assert(sizeof(Param<signed char, -127, 127, ParamTraits<signed char, void>, 0>) == 1);
static_assert(sizeof(ModeParam) == sizeof(int));
static_assert(sizeof(AssignableParam<Float01>) == 2 * sizeof(int));

TEST(Param, RangesAndSteps) {
    // Float parameters report 100 steps whatever the range, and integers and enumerations report
    // high - low, so 1..32 has 31 steps. The Decibel range is a gain from 0 to 3, not a span in
    // dB.
    expectShape<Percent01>(0, 1, 100, "percent 0..1");
    expectShape<Float01>(0, 1, 100, "float 0..1");
    expectShape<FloatPm1>(-1, 1, 100, "float -1..1");
    expectShape<PercentPm1>(-1, 1, 100, "percent -1..1");
    expectShape<Ms50>(0, 50, 100, "ms");
    expectShape<Rate>(0, 1, 100, "rate");
    expectShape<LfoRate>(0, 1, 100, "lfo rate");
    expectShape<Int32>(1, 32, 31, "int 1..32");
    expectShape<Decibel>(0, 3, 100, "decibel");
    expectShape<Filters::FreqParam>(Filters::FreqParam::minValue, 1, 100, "freq");
    expectShape<ModeParam>(0, 2, 2, "mode");
    expectShape<SyncParam>(0, 1, 1, "sync");
}

TEST(Param, SetValueConvertsToTheStoredType) {
    Float01 f;
    ParamWrapper<Float01> wf(&f, kKey, u"x");
    // 0.1 is narrowed to float, so value() returns the widened 0.1f, which differs from the double
    // 0.1.
    wf.setValue(0.1);
    EXPECT_EQ(f.value, 0.1f);
    EXPECT_EQ(wf.value(), double(0.1f));
    wf.setValue(1.7);  // setValue never clamps
    EXPECT_EQ(f.value, 1.7f);

    Int32 n;
    ParamWrapper<Int32> wn(&n, kKey, u"x");
    // Integers truncate toward zero, and -2.7 is stored as -2 although the range starts at 1.
    struct {
        double in;
        int stored;
    } ints[] = {{5.9, 5}, {-2.7, -2}, {31.999, 31}};
    for (auto& c : ints) {
        wn.setValue(c.in);
        EXPECT_EQ(n.value, c.stored) << c.in;
    }

    ModeParam m;
    ParamWrapper<ModeParam> wm(&m, kKey, u"x");
    // Enumerations round halves away from zero: 0.5 becomes 1 and -0.5 becomes -1, an index that
    // no name belongs to.
    struct {
        double in;
        int stored;
    } modes[] = {{1.5, 2}, {0.49, 0}, {0.5, 1}, {-0.5, -1}, {1.49, 1}};
    for (auto& c : modes) {
        wm.setValue(c.in);
        EXPECT_EQ(m.value, c.stored) << c.in;
    }
}

TEST(Param, NormalizationIsLinearAndUnclamped) {
    FloatPm1 p;
    ParamWrapper<FloatPm1> w(&p, kKey, u"x");
    // The mapping is low + n * (high - low): -1 + 0.75 * 2 = 0.5, and 1.5 runs past the top to 2.
    w.setNormalized(0.75);
    EXPECT_FLOAT_EQ(p.value, 0.5f);
    EXPECT_DOUBLE_EQ(w.normalized(), 0.75);
    w.setNormalized(1.5);
    EXPECT_FLOAT_EQ(p.value, 2.0f);

    Ms50 ms;
    ParamWrapper<Ms50> wms(&ms, kKey, u"x");
    wms.setNormalized(0.5);
    EXPECT_FLOAT_EQ(ms.value, 25.0f);
    std::u16string s;
    wms.toText(s);
    EXPECT_EQ(u8(s), "25.0ms");
}

TEST(Param, TextThroughTheWrapper) {
    // The base pointer lets one table drive wrappers of different parameter types.
    struct Case {
        const char* what;
        VParamBase* w;
        double v;
        const char* text;
    };
    Percent01 pct;
    Float01 f;
    Int32 n;
    Decibel db;
    Filters::FreqParam fq;
    ModeParam m;
    LfoRate lr;
    ParamWrapper<Percent01> wp(&pct, kKey, u"x");
    ParamWrapper<Float01> wf(&f, kKey, u"x");
    ParamWrapper<Int32> wn(&n, kKey, u"x");
    ParamWrapper<Decibel> wd(&db, kKey, u"x");
    ParamWrapper<Filters::FreqParam> wq(&fq, kKey, u"x");
    ParamWrapper<ModeParam> wm(&m, kKey, u"x");
    ParamWrapper<LfoRate> wl(&lr, kKey, u"x");
    // The text shows the real-world quantity, not the stored number: a gain of 0.5 is 20 *
    // log10(0.5), about -6.0 dB, and the frequency 0.5 is 20000 * 0.5 * 0.5 = 5000 Hz. Mode 1.2 is
    // rounded to index 1 before its name is looked up.
    Case cases[] = {{"percent", &wp, 0.5, "50%"}, {"float", &wf, 0.5, "0.50"},   {"int", &wn, 7, "7"},
                    {"db", &wd, 0.5, "-6.0 dB"},  {"freq", &wq, 0.5, "5000 Hz"}, {"mode", &wm, 2, "PingPong"},
                    {"mode", &wm, 1.2, "Stereo"}, {"lfo", &wl, 0.5, "2.77 Hz"}};
    for (auto& c : cases) {
        c.w->setValue(c.v);
        std::u16string s;
        c.w->toText(s);
        EXPECT_EQ(u8(s), c.text) << c.what;
    }
}

TEST(Param, FromTextParsesClampsAndKeepsOnFailure) {
    Float01 f;
    f.value = 0.25f;
    ParamWrapper<Float01> wf(&f, kKey, u"x");
    EXPECT_TRUE(wf.fromText(u"1.7"));
    EXPECT_EQ(f.value, 1.0f);
    EXPECT_FALSE(wf.fromText(u"abc"));
    EXPECT_EQ(f.value, 1.0f);

    Int32 n;
    ParamWrapper<Int32> wn(&n, kKey, u"x");
    EXPECT_TRUE(wn.fromText(u"40"));
    EXPECT_EQ(n.value, 32);
    EXPECT_TRUE(wn.fromText(u"-3"));
    EXPECT_EQ(n.value, 1);

    PercentPm1 pp;
    ParamWrapper<PercentPm1> wpp(&pp, kKey, u"x");
    // Percent text is divided by 100 before clamping: -150 becomes -1.5 and then -1.
    EXPECT_TRUE(wpp.fromText(u"-150"));
    EXPECT_EQ(pp.value, -1.0f);

    ModeParam m;
    ParamWrapper<ModeParam> wm(&m, kKey, u"x");
    EXPECT_TRUE(wm.fromText(u"PingPong"));
    EXPECT_EQ(m.get(), Mode::PingPong);
    EXPECT_TRUE(wm.fromText(u"Mono"));
    EXPECT_EQ(m.value, 0);
    m.value = 1;
    // A name must match whole and in case, so a trailing blank, an empty text and a mere beginning
    // are refused.
    for (const char16_t* bad : {u"mono", u"Mono ", u"", u"Ping"}) {
        // Catching by hand allows the message to be checked too; the explicit failure covers the
        // case where nothing is thrown.
        try {
            wm.fromText(bad);
            ADD_FAILURE() << "no exception for " << u8(bad);
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Illegal value");
        }
        EXPECT_EQ(m.value, 1);
    }
    // The static form writes an index to the caller's variable and needs no parameter object.
    int idx = -1;
    EXPECT_TRUE(SyncParam::fromText(idx, u"Tempo"));
    EXPECT_EQ(idx, 1);
    EXPECT_THROW(SyncParam::indexOf(u"tempo"), std::invalid_argument);
}

TEST(Param, DefaultIsFrozenAtConstruction) {
    Float01 f;
    f.value = 0.3f;
    ParamWrapper<Float01> w(&f, kKey, u"Name");
    f.value = 0.9f;
    EXPECT_EQ(w.defaultValue(), double(0.3f));
    EXPECT_EQ(std::u16string(w.id()), u"level");
    EXPECT_EQ(std::u16string(w.name()), u"Name");
}

TEST(Param, EqualsComparesValueKeyPointerRangeAndDefault) {
    Float01 a, b;
    // Both values are set before wrapping so that the recorded defaults agree and the later change
    // to b affects the value alone.
    a.value = b.value = 0.5f;
    ParamWrapper<Float01> wa(&a, kKey, u"A");
    ParamWrapper<Float01> wb(&b, kKey, u"B");  // display names do not count
    EXPECT_TRUE(wa.equals(wb));
    b.value = 0.6f;
    EXPECT_FALSE(wa.equals(wb));
    b.value = 0.5f;
    EXPECT_TRUE(wa.equals(wb));

    ParamWrapper<Float01> wc(&b, kKeyCopy, u"A");  // same text, another string object
    EXPECT_FALSE(wa.equals(wc));

    FloatPm1 c;
    c.value = 0.5f;
    ParamWrapper<FloatPm1> wr(&c, kKey, u"A");  // another range
    EXPECT_FALSE(wa.equals(wr));

    Float01 d;
    // Wrapped at 0.1 and then raised to 0.5, so that the default is the one difference left.
    d.value = 0.1f;
    ParamWrapper<Float01> wd(&d, kKey, u"A");  // another default
    d.value = 0.5f;
    EXPECT_FALSE(wa.equals(wd));

    Float01 n;
    // NaN compares unequal to itself, so a wrapper holding it does not even equal itself.
    n.value = NAN;
    ParamWrapper<Float01> wn(&n, kKey, u"A");
    EXPECT_FALSE(wn.equals(wn));
}

TEST(Param, CallablesAreCopyableAndViewTheWrapper) {
    Float01 f;
    // Allocated with new because the release below destroys it.
    auto* w = new AssignableParamWrapper<Float01>(&f, kKey, u"x");
    EXPECT_EQ(w->hostIndex, -1);
    auto parse = w->parseFunction();
    auto copy = parse;
    double out = 0;
    EXPECT_TRUE(copy(u"0.25", out));
    EXPECT_EQ(out, 0.25);
    auto text = w->textFunction();
    std::u16string s;
    // The function formats the number it is handed, not the parameter's current value.
    EXPECT_TRUE(text(0.125, s));
    EXPECT_EQ(u8(s), "0.12");  // an exact binary half rounds to even, as printf does
    // The three callables added no reference, so they may be used only while the wrapper lives.
    EXPECT_EQ(w->refCount(), 1);
    VParam* base = w;
    base->release();  // the deleting destructor through the base
}
