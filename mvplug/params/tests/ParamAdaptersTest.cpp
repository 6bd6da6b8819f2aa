/*
 * Checks the two adapters that present a typed parameter as an AudioPlugin::Parameter.
 * WrapParamAsParameter sits directly on an assignable parameter, while WrapVParamAsParameter goes
 * through a ParamWrapper. Values enter as normalized numbers, raw values or text, and the tests
 * then read the typed parameter's own field, because the adapters write through to it and keep no
 * separate value. The later tests also cover reference counts and how the host index travels from
 * the plug-in's list to the parameter.
 */
#include "mvplug/params/ParamAdapters.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mvlib/Text.h"
#include "mvplug/AudioPlugin.h"

using namespace MvPlug;

namespace {

enum class Mode { Mono, Stereo, PingPong };
// The stored value is an index into this table, so its order must match the enumerators.
constexpr const char16_t* ModeNames[] = {u"Mono", u"Stereo", u"PingPong"};

using Float01 = AssignableParam<Param<float, 0, 1, ParamTraits<float, void>, 0>>;
using FloatPm1 = AssignableParam<Param<float, -1, 1, ParamTraits<float, void>, 0>>;
using Coarse = AssignableParam<Param<signed char, -127, 127, ParamTraits<signed char, void>, 0>>;
using Fine = AssignableParam<Param<signed char, -50, 50, ParamTraits<signed char, void>, 0>>;

std::string u8(const std::u16string& s) {
    return MvLib::toUtf8(s);
}

// The adapter keeps the address of the parameter, so the parameter must outlive the returned
// reference. adopt takes over the reference that new starts with.
template <typename A>
MvLib::SharedRef<WrapParamAsParameter<A>> wrap(A& a, const char16_t* name = u"Vol Ch 1") {
    return MvLib::SharedRef<WrapParamAsParameter<A>>::adopt(new WrapParamAsParameter<A>(&a, name));
}

}  // namespace

TEST(WrapParamAsParameter, HostMappingOfTheFourInstances) {
    // Declared before the adapters, so these are destroyed after them.
    Float01 f;
    FloatPm1 pm;
    Coarse coarse;
    Fine fine;
    auto wf = wrap(f);
    auto wpm = wrap(pm);
    auto wc = wrap(coarse);
    auto wfine = wrap(fine);
    // Integer parameters have one step per unit, 127 - -127 = 254, while the float ones report 100
    // whatever their range.
    struct Shape {
        AudioPlugin::Parameter* p;
        double lo, hi;
        int steps;
    } shapes[] = {{wf.get(), 0, 1, 100},
                  {wpm.get(), -1, 1, 100},
                  {wc.get(), -127, 127, 254},
                  {wfine.get(), -50, 50, 100}};
    for (auto& s : shapes) {
        EXPECT_EQ(s.p->minimum(), s.lo);
        EXPECT_EQ(s.p->maximum(), s.hi);
        EXPECT_EQ(s.p->steps(), s.steps);
        EXPECT_EQ(s.p->defaultValue(), 0.0);
    }

    // From here on this local type hides the alias of the same name. The mapping is low + n *
    // (high - low), then truncation toward zero: 0.3 gives -127 + 76.2 = -50.8, stored as -50.
    struct Coarse {
        double n;
        int stored;
    } cc[] = {{0, -127}, {1, 127}, {0.5, 0}, {0.3, -50}, {0.999, 126}};
    for (auto& c : cc) {
        wc->setNormalized(c.n);
        EXPECT_EQ(coarse.value, c.stored) << c.n;
    }
    coarse.value = -127;
    EXPECT_EQ(wc->normalized(), 0.0);
    coarse.value = 127;
    EXPECT_EQ(wc->normalized(), 1.0);
    wfine->setNormalized(0.25);
    EXPECT_EQ(fine.value, -25);
    EXPECT_DOUBLE_EQ(wfine->normalized(), 0.25);

    wpm->setNormalized(0.75);
    EXPECT_EQ(pm.value, 0.5f);
    EXPECT_EQ(u8(wpm->displayText()), "0.50");
    EXPECT_DOUBLE_EQ(wpm->normalized(), 0.75);
    wpm->setNormalized(1.5);  // host values pass unclamped
    EXPECT_EQ(pm.value, 2.0f);
    wf->setNormalized(0.3);
    EXPECT_EQ(f.value, 0.3f);
    // The value was narrowed to float on the way in, so it comes back as the widened 0.3f and not
    // as the double 0.3.
    EXPECT_EQ(wf->normalized(), double(0.3f));

    coarse.value = -12;
    EXPECT_EQ(u8(wc->displayText()), "-12");
    // Raw values truncate toward zero as well: -40.9 is stored as -40.
    wc->setValue(-40.9);
    EXPECT_EQ(coarse.value, -40);
    wc->setNormalized(2.0);  // 381: beyond the type, saturated instead of wrapped
    EXPECT_EQ(coarse.value, 127);
}

TEST(WrapParamAsParameter, TextEntryClampsAndKeepsOnFailure) {
    Float01 f;
    Coarse c;
    auto wf = wrap(f);
    auto wc = wrap(c);
    f.value = 0.2f;
    EXPECT_TRUE(wf->fromText(u"1.7"));
    EXPECT_EQ(f.value, 1.0f);
    EXPECT_FALSE(wf->fromText(u"loud"));
    EXPECT_EQ(f.value, 1.0f);
    // Unreadable text gives 0, the same answer as text that clamps to 0, so a caller cannot tell
    // the two apart here. fromText reports the failure instead.
    EXPECT_EQ(wf->textToValue(u"loud"), 0.0);
    EXPECT_EQ(wf->textToValue(u"-3"), 0.0);
    EXPECT_FLOAT_EQ(wf->textToValue(u"0.4 dB"), 0.4f);
    EXPECT_EQ(f.value, 1.0f);  // textToValue does not set

    EXPECT_TRUE(wc->fromText(u"200"));
    EXPECT_EQ(c.value, 127);
    EXPECT_TRUE(wc->fromText(u"-300"));
    EXPECT_EQ(c.value, -127);
    EXPECT_FALSE(wc->fromText(u"x"));
    EXPECT_EQ(c.value, -127);
    EXPECT_EQ(wc->textToValue(u"55"), 55.0);
}

TEST(WrapParamAsParameter, ShortNames) {
    // The short name drops whitespace of any of the listed kinds and characters outside ASCII,
    // while the full name stays as given.
    struct {
        const char16_t* name;
        const char* shortName;
    } cases[] = {
        {u"Vol Ch 1", "VolCh1"}, {u"a\tb\nc\rd\ve\ff", "abcdef"}, {u"Gr\u00fc\u00dfe 2", "Gre2"}, {u"", ""}};
    for (auto& c : cases) {
        Float01 f;
        WrapParamAsParameter<Float01> w(&f, c.name);
        EXPECT_EQ(u8(w.shortName()), c.shortName);
        EXPECT_EQ(w.name(), c.name);
    }
}

TEST(WrapVParamAsParameter, ViewsTheTypedParameter) {
    Param<float, 0, 50, MsTraits, 0> ms;
    // Set before wrapping, because the wrapper takes its default from the value it finds at
    // construction.
    ms.value = 10;
    ParamWrapper<decltype(ms)> vp(&ms, u"time", u"Time");
    // Lives on the heap because the release at the end gives up its last reference.
    auto* w = new WrapVParamAsParameter(&vp, u"FX1:Time");
    EXPECT_EQ(w->minimum(), 0.0);
    EXPECT_EQ(w->maximum(), 50.0);
    EXPECT_EQ(w->steps(), 100);
    EXPECT_EQ(w->defaultValue(), 10.0);
    w->setNormalized(0.5);
    EXPECT_EQ(ms.value, 25.0f);
    EXPECT_EQ(w->normalized(), 0.5);
    EXPECT_EQ(u8(w->displayText()), "25.0ms");
    // The unit is converted before the range applies: 0.01s is 10 ms, within 0..50.
    EXPECT_TRUE(w->fromText(u"0.01s"));
    EXPECT_EQ(ms.value, 10.0f);
    EXPECT_EQ(w->textToValue(u"2s"), double(50.0f));  // clamped, not set
    EXPECT_EQ(ms.value, 10.0f);
    EXPECT_EQ(w->textToValue(u"soon"), 0.0);
    EXPECT_FALSE(w->fromText(u"soon"));
    w->setValue(30);
    EXPECT_EQ(w->value(), 30.0);
    EXPECT_EQ(w->name(), u"FX1:Time");
    EXPECT_EQ(w->shortName(), u"FX1:Time");
    w->release();
    EXPECT_EQ(vp.refCount(), 1);  // the adapter does not touch its VParam
}

TEST(WrapVParamAsParameter, EnumerationTextThrowsIllegalValue) {
    EnumParam<Mode, ModeNames> m;
    ParamWrapper<decltype(m)> vp(&m, u"mode", u"Mode");
    WrapVParamAsParameter w(&vp, u"Mode");
    EXPECT_TRUE(w.fromText(u"Stereo"));
    EXPECT_EQ(m.value, 1);
    EXPECT_EQ(u8(w.displayText()), "Stereo");
    // Names must match in case. An unknown name raises an exception, unlike numeric text, where
    // fromText returns false, and the adapter lets it through to the caller.
    EXPECT_THROW(w.fromText(u"mono"), std::invalid_argument);
    EXPECT_EQ(m.value, 1);
    // Enumeration values are rounded, not truncated, so 1.5 selects index 2.
    w.setValue(1.5);
    EXPECT_EQ(m.value, 2);
}

TEST(WrapVParamAsParameter, SetIndexReachesOnlyAssignableParameters) {
    Param<float, 0, 1, PercentTraits, 0> a, b;
    ParamWrapper<decltype(a)> plain(&a, u"wet", u"Wet mix");
    AssignableParamWrapper<decltype(b)> assignable(&b, u"wet", u"Wet mix");
    WrapVParamAsParameter wp(&plain, u"p"), wa(&assignable, u"a");
    wp.setIndex(5);  // nothing to store it in
    wa.setIndex(5);
    EXPECT_EQ(assignable.hostIndex, 5);
    // An index below -1 is ignored and the old one stays, while -1 itself is accepted.
    wa.setIndex(-2);
    EXPECT_EQ(assignable.hostIndex, 5);
    wa.setIndex(-1);
    EXPECT_EQ(assignable.hostIndex, -1);

    // Through the plug-in's list: placing tells the index, emptying keeps it.
    AudioPlugin plugin;
    // Built from a raw pointer, the reference adds to the count instead of adopting it. The
    // adapter is a local object, so its own reference must remain once the list is emptied and ref
    // is dropped, and the final count of 1 shows that.
    auto ref = MvLib::SharedRef<AudioPlugin::Parameter>(&wa);
    plugin.setParameterAt(7, ref);
    EXPECT_EQ(assignable.hostIndex, 7);
    plugin.removeAllParameters();
    EXPECT_EQ(assignable.hostIndex, 7);
    ref = nullptr;
    EXPECT_EQ(wa.refCount(), 1);
}
