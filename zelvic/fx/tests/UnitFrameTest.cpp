// Types, factories, parameter tables by index and key, copying and the
// failures shared by send and insert units.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "zelvic/fx/InsertUnits.h"
#include "zelvic/fx/SendUnits.h"
#include "zelvic/fx/tests/UnitSupport.h"

using namespace ZV::FX;
using FxUnitTest::byKey;
using FxUnitTest::utf8;

namespace {

// create() and clone() hand over a reference already counted, so these tests wrap the result with
// adopt(); refCount() is then expected to be 1.
template <class T>
using Ref = MvLib::SharedRef<T>;

// About 0.0316. Squared and multiplied by 20000 it gives 20, the same square-root scale as the 880
// / 20000 default checked further down.
const double kFreqMin = std::sqrt(0.001);  // 20 Hz
// About 0.2765. Its square, used as an exponent of 201, gives 1.5, which is 0.5 above 1.
const double kHalfHertz = std::sqrt(std::log(1.5) / std::log(201.0));

// One expected parameter. For whole-number parameters steps is max - min (bits 1 to 32 has 31,
// mode 0 to 2 has 2); the continuous ones have 100.
struct ParamRow {
    const char16_t* key;
    const char16_t* name;  // null: no long name
    double min, max;
    int steps;
    double value;  // the default
};

// The flag picks the factory and type is the number passed to it. The order of params is the index
// order, so moving a row entry changes which index is expected to hold it.
struct UnitRow {
    bool send;
    int type;
    const char* typeName;
    std::vector<ParamRow> params;
};

// These take indices 0 to 2 of a send unit, so its own parameters start at 3. The tests with
// literal indices, such as param(6) for the rate of AlienWah, depend on that. Insert units have no
// such prefix and start at 0.
const std::vector<ParamRow> kCommon = {{u"wet", u"Wet mix", 0, 1, 100, 1.0},
                                       {u"dry", u"Dry mix", 0, 1, 100, 0.0},
                                       {u"level", u"Effect volume", 0, 1, 100, 1.0}};

// Puts the common rows in front of the unit's own: the five of Reverb become a table of eight,
// with roomsize at index 3.
std::vector<ParamRow> send(std::vector<ParamRow> own) {
    std::vector<ParamRow> all = kCommon;
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

const std::vector<UnitRow>& unitTable() {
    // Built on the first call, which comes from a test body, so the namespace constants used in
    // the rows are initialized by then.
    static const std::vector<UnitRow> rows = {
        {true, 1, "Reverb",
         send({{u"roomsize", u"Reverb room size", 0, 1, 100, 0.5},
               {u"damp", u"Dampening", 0, 1, 100, 0.5},
               {u"width", u"Stereo width of reflections", -1, 1, 100, 1.0},
               {u"Low cut", u"Low frequency cut", kFreqMin, 1, 100, 0.0},
               {u"High cut", u"High frequency cut", kFreqMin, 1, 100, 1.0}})},
        {true, 2, "Delay",
         send({{u"spread", nullptr, -1, 1, 100, 0.0},
               {u"feedback", nullptr, 0, 1, 100, 0.5},
               {u"sync", nullptr, 0, 1, 1, 0},
               {u"delay", nullptr, 0, 1, 100, 0.5},
               {u"mode", nullptr, 0, 2, 2, 0}})},
        {true, 3, "Phaser",
         send({{u"spread", nullptr, 0, 1, 100, 0.5},
               {u"feedback", nullptr, 0, 1, 100, 0.5},
               {u"rate", nullptr, 0, 1, 100, kHalfHertz}})},
        {true, 4, "Chorus",
         send({{u"delay", nullptr, 0, 1, 100, 0.1},
               {u"width", nullptr, 0, 1, 100, 0.5},
               {u"rate", nullptr, 0, 1, 100, 0.1}})},
        {true, 5, "Flanger",
         send({{u"delay", nullptr, 0, 1, 100, 0.1},
               {u"width", nullptr, 0, 1, 100, 0.5},
               {u"feedback", nullptr, 0, 1, 100, 0.5},
               {u"rate", nullptr, 0, 1, 100, 0.1}})},
        {true, 6, "Distortion",
         send({{u"feedback", nullptr, 0, 1, 100, 0.0}, {u"threshold", nullptr, 0, 1, 100, 0.5}})},
        {true, 7, "AlienWah",
         send({{u"phase", nullptr, 0, 1, 100, 0.0},
               {u"delay", nullptr, 0, 50, 100, 5.0},
               {u"feedback", nullptr, 0, 1, 100, 0.5},
               {u"rate", nullptr, 0, 1, 100, kHalfHertz}})},
        {true, 8, "Equalizer",
         send({{u"High cut", u"High frequency cutoff", kFreqMin, 1, 100, 0.5},
               {u"High gain", nullptr, 0, 3, 100, 1.0},
               {u"Mid gain", nullptr, 0, 3, 100, 1.0},
               {u"Low cut", u"Low frequency cutoff", kFreqMin, 1, 100, std::sqrt(0.044)},
               {u"Low gain", nullptr, 0, 3, 100, 1.0}})},
        {false,
         1,
         "Bassline",
         {{u"freq", nullptr, kFreqMin, 1, 100, 1.0}, {u"res", nullptr, 0, 1, 100, 0.0}}},
        {false, 2, "Bitcrusher", {{u"bits", nullptr, 1, 32, 31, 16}, {u"rate", nullptr, 0, 1, 100, 0.5}}},
        {false,
         3,
         "Compressor",
         {{u"threshold", nullptr, 0, 1, 100, 0.5}, {u"slope", nullptr, 0, 1, 100, 0.5}}},
        {false,
         4,
         "Phaser",
         {{u"rate", nullptr, 0, 1, 100, kHalfHertz}, {u"feedback", nullptr, 0, 1, 100, 0.5}}},
        {false, 5, "Chorus", {{u"rate", nullptr, 0, 1, 100, 0.1}, {u"width", nullptr, 0, 1, 100, 0.5}}},
        {false, 6, "Flanger", {{u"rate", nullptr, 0, 1, 100, 0.1}, {u"feedback", nullptr, 0, 1, 100, 0.5}}},
        {false,
         7,
         "Distortion",
         {{u"threshold", nullptr, 0, 1, 100, 0.5}, {u"feedback", nullptr, 0, 1, 100, 0.0}}},
        {false,
         8,
         "Saturation",
         {{u"threshold", nullptr, 0, 1, 100, 0.5}, {u"gain", nullptr, 0, 3, 100, 1.0}}},
        {false, 9, "Gloubi", {{u"gain", nullptr, 0, 3, 100, 1.0}}},
        {false,
         10,
         "AlienWah",
         {{u"rate", nullptr, 0, 1, 100, kHalfHertz}, {u"feedback", nullptr, 0, 1, 100, 0.5}}},
    };
    return rows;
}

// The unit of a table row through its family's factory; checks the common
// parts and hands the rest to fn.
template <class Fn>
void withUnit(const UnitRow& row, Fn&& fn) {
    // The two families are separate types, so fn is instantiated for both and has to be a generic
    // callable. The unit belongs to the local Ref; fn must not keep a pointer to it.
    if (row.send) {
        Ref<Effect> u = Ref<Effect>::adopt(Effect::create(row.type));
        // A fatal assertion returns from withUnit, so fn is not run on null, while the caller's
        // loop goes on with the next row.
        ASSERT_TRUE(u);
        fn(*u);
    } else {
        Ref<Insert> u = Ref<Insert>::adopt(Insert::create(row.type));
        ASSERT_TRUE(u);
        fn(*u);
    }
}

// Checks the exception's type and its exact text: index -1 must give "Invalid param -1". An
// exception of another type passes through and fails the test in GoogleTest itself.
void expectInvalidParam(const std::function<void()>& f, int index) {
    try {
        f();
        ADD_FAILURE() << "no exception for index " << index;
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid param " + std::to_string(index));
    }
}

}  // namespace

TEST(UnitFrame, TypeNamesTables) {
    const std::vector<std::string> sends = {"None",    "Reverb",     "Delay",    "Phaser",   "Chorus",
                                            "Flanger", "Distortion", "AlienWah", "Equalizer"};
    const std::vector<std::string> inserts = {"None",       "Bassline", "Bitcrusher", "Compressor",
                                              "Phaser",     "Chorus",   "Flanger",    "Distortion",
                                              "Saturation", "Gloubi",   "AlienWah"};
    // The sizes are fatal checks because the loops below index both arrays by the expected length.
    ASSERT_EQ(std::size(EffectTypeNames), sends.size());
    ASSERT_EQ(std::size(InsertTypeNames), inserts.size());
    for (std::size_t i = 0; i < sends.size(); ++i) EXPECT_EQ(utf8(EffectTypeNames[i]), sends[i]);
    for (std::size_t i = 0; i < inserts.size(); ++i) EXPECT_EQ(utf8(InsertTypeNames[i]), inserts[i]);
    // Ties the enumerators to positions in the name tables. The numbers differ between the
    // families: AlienWah is 7 among the sends and 10 among the inserts.
    EXPECT_EQ(static_cast<int>(EffectType::AlienWah), 7);
    EXPECT_EQ(static_cast<int>(InsertType::Gloubi), 9);
}

TEST(UnitFrame, FactoriesRefuseNumbersWithoutAType) {
    // 0 has a name, "None", but no unit; 9 is one past Equalizer. The same 9 is a valid insert, so
    // the two ranges must not be shared. Refusal is a null result, not an exception.
    for (int t : {0, 9, -1, 100}) EXPECT_EQ(Effect::create(t), nullptr) << t;
    for (int t : {0, 11, -1, 100}) EXPECT_EQ(Insert::create(t), nullptr) << t;
}

TEST(UnitFrame, EveryUnitHasItsParameterTable) {
    for (const UnitRow& row : unitTable()) {
        SCOPED_TRACE(row.typeName);
        withUnit(row, [&](auto& u) {
            EXPECT_EQ(u.type, row.type);
            EXPECT_EQ(utf8(u.typeName()), row.typeName);
            EXPECT_EQ(u.refCount(), 1);
            // Setting up the defaults must not count as a modification.
            EXPECT_FALSE(u.isModified());
            // Fatal, since the loop reads row.params by the unit's own count; it leaves the lambda
            // for this row only.
            ASSERT_EQ(u.paramCount, static_cast<int>(row.params.size()));
            for (int i = 0; i < u.paramCount; ++i) {
                const ParamRow& want = row.params[i];
                MvPlug::VParamBase& p = u.param(i);
                SCOPED_TRACE(utf8(want.key));
                EXPECT_EQ(utf8(p.id()), utf8(want.key));
                EXPECT_EQ(utf8(p.name()), utf8(want.name));
                // The tolerance is for the irrational minimum kFreqMin. The maxima are whole
                // numbers and can be compared exactly.
                EXPECT_NEAR(p.minimum(), want.min, 1e-7);
                EXPECT_EQ(p.maximum(), want.max);
                EXPECT_EQ(p.steps(), want.steps);
                // A default is compared as stored, without regard to the range: Low cut of Reverb
                // is expected at 0.0 although its minimum is about 0.0316.
                EXPECT_NEAR(p.value(), want.value, 1e-6);
                EXPECT_EQ(p.defaultValue(), p.value());
                // Each parameter must also be an AssignableAutomation, reached by a cast from the
                // base that param() returns. The null check has to stop the lambda before
                // hostIndex is read.
                auto* automation = dynamic_cast<MvPlug::AssignableAutomation*>(&p);
                ASSERT_NE(automation, nullptr);
                EXPECT_EQ(automation->hostIndex, -1);
                // The key finds the same object the index does.
                EXPECT_EQ(&byKey(u, want.key), &p);
                // The const path reaches the same object.
                const auto& cu = u;
                EXPECT_EQ(&cu.param(i), &p);
            }
            // Both edges of the range: the first index past the end and the one before the start.
            expectInvalidParam([&] { u.param(u.paramCount); }, u.paramCount);
            expectInvalidParam([&] { u.param(-1); }, -1);
        });
    }
}

// Where the table test allows a tolerance, this one asks for the exact float, so a default
// computed along another route and off by one rounding step fails.
TEST(UnitFrame, NewSendUnitBytesAndExactDefaults) {
    for (int t = 1; t <= 8; ++t) {
        Ref<Effect> u = Ref<Effect>::adopt(Effect::create(t));
        EXPECT_EQ(u->mute, 0);
        EXPECT_EQ(u->bypass, 0);
        EXPECT_EQ(u->output, 7);
        EXPECT_EQ(u->level, 1.0f);
    }
    // Computed defaults, as single-precision results of the kinds' mappings.
    auto eq = Ref<Effect>::adopt(Effect::create(8));
    // Index 6 is Low cut: three common parameters, then High cut, High gain and Mid gain. The
    // expected value is the root of 0.044, about 0.2098.
    EXPECT_EQ(float(eq->param(6).value()), std::sqrt(880.0f / 20000.0f));
    EXPECT_EQ(float(eq->param(3).value()), 0.5f);
    auto ph = Ref<Effect>::adopt(Effect::create(3));
    // The value of kHalfHertz again, but calculated in float with a multiplication in place of the
    // division, because the comparison is bit for bit.
    const float half = std::sqrt(std::log(1.5f) * 0.18856166f);
    EXPECT_EQ(float(ph->param(5).value()), half);
    // The insert has no common parameters in front, so its rate is index 0, against 5 for the send
    // Phaser.
    auto wah = Ref<Insert>::adopt(Insert::create(10));
    EXPECT_EQ(float(wah->param(0).value()), half);
}

// Sets through the parameter and reads the plain field, which shows that the parameter keeps no
// value of its own that would have to be copied over.
TEST(UnitFrame, ParametersWriteTheWrapperInPlace) {
    Effect::AlienWah wah;
    wah.param(6).setValue(0.8);
    EXPECT_EQ(wah.fx.rate, 0.8f);
    wah.param(4).setValue(12.5);
    EXPECT_EQ(wah.fx.delay, 12.5f);
    // Index 2 is the common level, a field of the unit itself and not of the wrapped fx.
    wah.param(2).setValue(0.25);
    EXPECT_EQ(wah.level, 0.25f);

    Effect::Distortion dist;
    // The key and the field differ in name: "threshold" writes drive here, and "slope" writes
    // ratio below. The key is what look-up by name depends on.
    byKey(dist, u"threshold").setValue(0.3);
    EXPECT_EQ(dist.fx.drive, 0.3f);

    Effect::Delay delay;
    byKey(delay, u"mode").setValue(2);
    EXPECT_EQ(delay.fx.mode, MvPlug::FX::Delay::PingPong);
    byKey(delay, u"sync").setValue(1);
    EXPECT_EQ(delay.fx.sync, MvPlug::FX::Delay::Tempo);
    byKey(delay, u"delay").setValue(0.25);
    EXPECT_EQ(delay.fx.time.value, 0.25f);

    Insert::Bitcrusher crush;
    byKey(crush, u"bits").setValue(7.9);  // cut toward zero
    EXPECT_EQ(crush.fx.bits, 7);
    Insert::Compressor comp;
    byKey(comp, u"slope").setValue(0.9);
    EXPECT_EQ(comp.fx.ratio, 0.9f);
    Insert::Bassline bass;
    // The cutoff of this unit is a field of the insert, not of an fx member.
    byKey(bass, u"freq").setValue(0.4);
    EXPECT_EQ(bass.freq, 0.4f);
}

TEST(UnitFrame, SettingStoresNumbersByKind) {
    // One unit serves the whole list; each case sets its key and reads it back before the next, so
    // later cases may overwrite earlier ones.
    Effect::Delay d;
    const struct {
        const char16_t* key;
        double set, stored;
    } cases[] = {
        {u"wet", 1.7, 1.7},        // floats are not limited
        {u"spread", -3.0, -3.0},   //
        {u"mode", 1.5, 2},         // enumerations: nearest, halves away from zero
        {u"mode", 0.49, 0},        //
        {u"sync", -0.5, -1},       // outside the table, yet stored
        {u"delay", 0.123, 0.123},  //
    };
    for (const auto& c : cases) {
        auto& p = byKey(d, c.key);
        p.setValue(c.set);
        EXPECT_NEAR(p.value(), c.stored, 1e-6) << utf8(c.key) << " " << c.set;
    }
    // A value outside a names table shows a name of the table.
    std::u16string text;
    // 7 is outside 0 to 2, yet the text is the name for 2, the last one. The look-up of the name
    // has to limit the index, since setting does not.
    byKey(d, u"mode").setValue(7);
    byKey(d, u"mode").toText(text);
    EXPECT_EQ(utf8(text.c_str()), "PingPong");
    Insert::Bitcrusher b;
    // Truncation gives -2, where rounding down would give -3, and the minimum of 1 is not applied.
    byKey(b, u"bits").setValue(-2.7);
    EXPECT_EQ(b.fx.bits, -2);
}

TEST(UnitFrame, CloneCopiesValuesAndBytes) {
    for (const UnitRow& row : unitTable()) {
        SCOPED_TRACE(row.typeName);
        withUnit(row, [&](auto& u) {
            // Distinct values within each range (bits stays whole).
            for (int i = 0; i < u.paramCount; ++i) {
                auto& p = u.param(i);
                // The fraction grows by 0.05 per index and reaches 0.60 at index 7, the highest in
                // the table, so values stay inside the range. Bits becomes 1 + 31 * 0.25 = 8.75,
                // stored as 8; the loop below therefore compares with what the original reads
                // back, not with this formula.
                p.setValue(p.minimum() + (p.maximum() - p.minimum()) * (0.25 + 0.05 * i));
            }
            // The insert type has none of these fields, so the branch must be dropped at compile
            // time. The values differ from the defaults 7, 0 and 0; a clone that merely built a
            // new unit would fail.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(u)>, Effect>) {
                u.output = 3;
                u.mute = 1;
                u.bypass = 1;
            }
            auto copy = Ref<std::remove_cvref_t<decltype(u)>>::adopt(u.clone());
            ASSERT_TRUE(copy);
            EXPECT_NE(copy.get(), &u);
            EXPECT_EQ(copy->refCount(), 1);
            EXPECT_EQ(copy->type, u.type);
            ASSERT_EQ(copy->paramCount, u.paramCount);
            for (int i = 0; i < u.paramCount; ++i) {
                EXPECT_EQ(copy->param(i).value(), u.param(i).value()) << i;
                // The copy needs parameters bound to its own fields; shared ones would let a
                // change to the copy alter the original.
                EXPECT_NE(&copy->param(i), &u.param(i));
            }
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(u)>, Effect>) {
                EXPECT_EQ(copy->output, 3);
                EXPECT_EQ(copy->mute, 1);
                EXPECT_EQ(copy->bypass, 1);
            }
        });
    }
}

TEST(UnitFrame, AssignKeepsKeysDefaultsAndAutomation) {
    Effect::Flanger a, b;
    byKey(b, u"feedback").setValue(0.9);
    b.output = 12;
    // Index 5 is feedback: three common parameters, then delay and width. The pointer stays usable
    // after assign because the parameter objects are not replaced.
    auto* automation = dynamic_cast<MvPlug::AssignableAutomation*>(&a.param(5));
    automation->hostIndex = 4;
    a.assign(b);
    EXPECT_EQ(a.param(5).value(), b.param(5).value());
    EXPECT_EQ(a.param(5).defaultValue(), 0.5f);
    EXPECT_EQ(automation->hostIndex, 4);
    EXPECT_EQ(a.output, 12);
    EXPECT_EQ(a.fx.feedback, 0.9f);  // reaches the wrapper, not only the view
}

// Reverb and Delay both have eight parameters, so a matching count is not enough to accept the
// source; the type has to decide.
TEST(UnitFrame, AssignFromAnotherTypeThrowsAndChangesNothing) {
    Effect::Reverb reverb;
    Effect::Delay delay;
    byKey(reverb, u"roomsize").setValue(0.8);
    reverb.output = 2;
    std::vector<double> before;
    for (int i = 0; i < reverb.paramCount; ++i) before.push_back(reverb.param(i).value());
    try {
        reverb.assign(delay);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "fx");
    }
    // The type must be checked before the first value is written, or the target would be left half
    // copied.
    for (int i = 0; i < reverb.paramCount; ++i) EXPECT_EQ(reverb.param(i).value(), before[i]);
    EXPECT_EQ(reverb.output, 2);

    Insert::Chorus chorus;
    Insert::Flanger flanger;
    EXPECT_THROW(chorus.assign(flanger), std::invalid_argument);
}

TEST(UnitFrame, ReleasingTheLastReferenceDeletesTheUnit) {
    // Run under the sanitizers, a leak or double free shows here.
    Ref<Effect> a = Ref<Effect>::adopt(Effect::create(2));
    // Copying a Ref adds a reference, unlike adopt(), which takes over the existing one.
    Ref<Effect> b = a;
    EXPECT_EQ(a->refCount(), 2);
    b.reset();
    EXPECT_EQ(a->refCount(), 1);
    Ref<Insert> p = Ref<Insert>::adopt(Insert::create(1));
    const auto setup = FxUnitTest::setupAt(44100);
    // The processor is counted separately from its insert. Locals are destroyed in reverse order,
    // so it is released before the unit that created it.
    Ref<Insert::Processor> proc = Ref<Insert::Processor>::adopt(p->createProcessor(setup));
    EXPECT_EQ(proc->refCount(), 1);
}

TEST(UnitFrame, ModificationCounter) {
    Effect::Chorus c;
    // One touch is enough to mark the unit, and clearing must bring it back to unmodified.
    c.touch();
    EXPECT_TRUE(c.isModified());
    c.clearModified();
    EXPECT_FALSE(c.isModified());
}
