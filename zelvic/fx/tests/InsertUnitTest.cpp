// Insert units and their per-voice processors: creation from the unit,
// update, processing in place with the two modulation rows.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "mvlib/RefCounted.h"
#include "tests/support/Fixtures.h"
#include "zelvic/fx/InsertUnits.h"
#include "zelvic/fx/tests/UnitSupport.h"

using namespace ZV::FX;
using namespace FxUnitTest;

namespace {

constexpr int kFrames = 2400;
// 2400 / 160 makes 15 full blocks, so state has to carry correctly across 14 block borders.
constexpr int kBlock = 160;
// Processors keep the setup they were made with: it outlives them.
const MvPlug::FX::AudioSetup kSetup = setupAt(44100);
// Differs strongly from kSetup, so a processor that used its setup would give different output.
const MvPlug::FX::AudioSetup kOtherSetup = setupAt(192000, 64);

// Units and processors arrive with a count of 1; adopt takes that reference over, where adding
// another would leak the object.
template <class T>
using Ref = MvLib::SharedRef<T>;
using Settings = std::vector<std::pair<const char16_t*, double>>;

// An empty vector stands for no modulation and yields null. Otherwise the pointer starts at frame
// s, so element k belongs to frame s + k as the processor expects.
struct Rows {
    std::vector<float> r1, r2;
    const float* at(const std::vector<float>& r, int s) const { return r.empty() ? nullptr : r.data() + s; }
};

// A voice's buffers through a processor in blocks, in place.
Planar runProcessor(Insert::Processor& p, Planar buf, const Rows& rows, int channels) {
    // buf is the function's own copy, so the caller's voice stays intact for the next run. With
    // one channel the resize drops the second.
    buf.resize(channels);
    auto bp = pointers(buf);
    inBlocks(kFrames, kBlock, [&](int s, int k) {
        p.process(bp.data(), s, k, channels, rows.at(rows.r1, s), rows.at(rows.r2, s));
    });
    return buf;
}

// The reference counterpart of runProcessor: same block borders, same rows, but straight into the
// wrapper. The borders must match for an exact comparison to be fair, and denormal flushing is
// switched on here because no processor or engine is involved.
template <class W>
Planar runWrapper(W& w, Planar buf, const Rows& rows, int channels) {
    buf.resize(channels);
    auto bp = pointers(buf);
    for (int s = 0; s < kFrames; s += kBlock) {
        MvPlug::FX::FlushDenormals ftz;
        w.process(bp.data(), bp.data(), s, std::min(kBlock, kFrames - s), channels, rows.at(rows.r1, s),
                  rows.at(rows.r2, s));
    }
    return buf;
}

// One insert type with the same settings given twice: by parameter key for the unit and by field
// name for the reference. A view that points at the wrong field makes the two outputs differ.
struct InsertCase {
    int type;
    bool stereo;
    Settings settings;
    // The algorithm by its own field names, prepared and run over the voice.
    std::function<Planar(const MvPlug::FX::AudioSetup&, const Planar&, const Rows&, int)> reference;
};

// Returns a callable that builds a new W for each run, so no state passes between runs. set is
// captured by copy because the callable outlives this call.
template <class W, class Fn>
auto ref(Fn set) {
    return [set](const MvPlug::FX::AudioSetup& setup, const Planar& in, const Rows& rows, int channels) {
        W w;
        set(w);
        // Comes after set, just as a processor copies its settings before it prepares its wrapper.
        w.prepare(setup);
        return runWrapper(w, in, rows, channels);
    };
}

const std::vector<InsertCase>& cases() {
    using namespace MvPlug::FX;
    // Covers types 2 to 10; the Bassline has no wrapper and gets its own tests. The second entry
    // for type 10 has no settings, so it checks the starting rate of 0.5 Hz that the unit sets in
    // place of the wrapper's default.
    static const std::vector<InsertCase> c = {
        {2, false, {{u"bits", 5}, {u"rate", 0.3}}, ref<Bitcrusher>([](Bitcrusher& b) {
             b.bits = 5, b.rate = 0.3f;
         })},
        {3, false, {{u"threshold", 0.2}, {u"slope", 0.8}}, ref<Compressor>([](Compressor& x) {
             // Shows the renamed field: the parameter "slope" has to arrive in ratio.
             x.threshold = 0.2f, x.ratio = 0.8f;
         })},
        {4, true, {{u"rate", 0.4}, {u"feedback", 0.7}}, ref<Phaser>([](Phaser& p) {
             // dry is raised by hand because the unit's constructor does so for phaser, chorus and
             // flanger. spread is left alone, so it must equal the wrapper's default on both
             // sides.
             p.dry = 1.0f, p.rate = 0.4f, p.feedback = 0.7f;
         })},
        {5, true, {{u"rate", 0.6}, {u"width", 0.9}}, ref<Chorus>([](Chorus& x) {
             x.dry = 1.0f, x.rate = 0.6f, x.depth = 0.9f;
         })},
        {6, true, {{u"rate", 0.3}, {u"feedback", 0.75}}, ref<Flanger>([](Flanger& f) {
             f.dry = 1.0f, f.rate = 0.3f, f.feedback = 0.75f;
         })},
        {7, false, {{u"threshold", 0.15}, {u"feedback", 0.5}}, ref<Distortion>([](Distortion& d) {
             // "threshold" has to arrive in drive.
             d.drive = 0.15f, d.feedback = 0.5f;
         })},
        {8, false, {{u"threshold", 0.3}, {u"gain", 2.5}}, ref<Saturation>([](Saturation& s) {
             s.threshold = 0.3f, s.gain = 2.5f;
         })},
        {9, false, {{u"gain", 2.0}}, ref<Gloubi>([](Gloubi& g) { g.gain = 2.0f; })},
        {10, false, {{u"rate", 0.45}, {u"feedback", 0.9}}, ref<AlienWah>([](AlienWah& a) {
             a.rate = 0.45f, a.feedback = 0.9f;
         })},
        {10, false, {}, ref<AlienWah>([](AlienWah& a) { a.rate = ZV::FX::halfHertzLfoRate(); })},
    };
    return c;
}

}  // namespace

// Ten cases, mono and stereo, with and without rows: 40 runs, each compared sample by sample for
// exact equality.
TEST(InsertUnit, ProcessorRunsTheAlgorithmInPlaceWithTheRows) {
    const Planar voice = stereoNoise(kFrames, 0.6f);
    // Declared outside the loops so that it outlives the processors made from it.
    const auto setup = setupAt(48000);
    Rows none;
    Rows both{noise(kFrames, 7, 0.2f), noise(kFrames, 8, 0.2f)};
    for (const InsertCase& c : cases())
        for (int channels : {1, 2})
            for (const Rows* rows : {&none, &both}) {
                SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << channels << " channels"
                                                << (rows == &both ? ", rows" : ""));
                auto unit = Ref<Insert>::adopt(Insert::create(c.type));
                // Must come before createProcessor, which copies the settings once; a later edit
                // would need update.
                for (const auto& [key, v] : c.settings) byKey(*unit, key).setValue(v);
                EXPECT_EQ(unit->isStereo(), c.stereo);
                auto proc = Ref<Insert::Processor>::adopt(unit->createProcessor(setup));
                EXPECT_EQ(proc->type, c.type);
                EXPECT_EQ(proc->unit, unit.get());
                EXPECT_EQ(proc->isStereo(), c.stereo);
                EXPECT_EQ(proc->refCount(), 1);
                const Planar got = runProcessor(*proc, voice, *rows, channels);
                ASSERT_EQ(got, c.reference(setup, voice, *rows, channels));
                // Guards against an empty success: if unit and reference both passed the voice
                // through, the comparison above would still hold.
                Planar dryVoice = voice;
                dryVoice.resize(channels);
                EXPECT_NE(got, dryVoice);
            }
}

TEST(InsertUnit, WrapperGainsAndScaling) {
    // Starts at 2 because type 1 has no wrapper gains and scales parameter 0 by a curve of its
    // own.
    for (int t = 2; t <= 10; ++t) {
        auto unit = Ref<Insert>::adopt(Insert::create(t));
        const bool modulation = t == 4 || t == 5 || t == 6;
        // Stays null for the types not looked up below, and their gains are then not checked here.
        MvPlug::FX::Effect* fx = nullptr;
        if (auto* p = dynamic_cast<Insert::Phaser*>(unit.get())) fx = &p->fx;
        if (auto* p = dynamic_cast<Insert::Chorus*>(unit.get())) fx = &p->fx;
        if (auto* p = dynamic_cast<Insert::Flanger*>(unit.get())) fx = &p->fx;
        if (auto* p = dynamic_cast<Insert::Distortion*>(unit.get())) fx = &p->fx;
        if (fx) {
            EXPECT_EQ(fx->wet, 1.0f) << t;
            EXPECT_EQ(fx->dry, modulation ? 1.0f : 0.0f) << t;
        }
        EXPECT_EQ(unit->isStereo(), modulation) << t;
        // 300 lies far outside a parameter's range and must still come back unchanged: the default
        // scaling neither clamps nor converts.
        for (float a : {-0.5f, 0.0f, 0.7f, 300.0f}) {
            EXPECT_EQ(unit->scaleValue(0, a), a);
            EXPECT_EQ(unit->scaleValue(1, a), a);
        }
    }
}

TEST(InsertUnit, ProcessorFollowsTheUnitOnlyThroughUpdate) {
    Insert::Flanger unit;
    auto proc = Ref<Insert::Processor>::adopt(unit.createProcessor(kSetup));
    auto& fx = dynamic_cast<Insert::Flanger::Proc&>(*proc).fx;
    byKey(unit, u"feedback").setValue(0.95);
    byKey(unit, u"rate").setValue(0.8);
    unit.fx.depth = 0.7f;  // settings without a parameter travel too
    unit.fx.delay = 0.3f;
    // The processor still has the defaults, not 0.95 and 0.8: it owns a copy and does not look at
    // the unit while it runs.
    EXPECT_EQ(fx.feedback, 0.5f);
    EXPECT_EQ(fx.rate, 0.1f);

    // The state of a sounding voice stays across the update.
    Planar voice = stereoNoise(kFrames, 0.5f);
    // Fills the delay line, so that the history compared below comes from a voice that has
    // sounded. The returned audio is not needed.
    runProcessor(*proc, voice, {}, 2);
    const auto* line = fx.line();
    ASSERT_NE(line, nullptr);
    // A copy of the contents, while line keeps the address. Together they show that update neither
    // reallocates the buffer nor clears it.
    const std::vector<float> history = line->buf;
    unit.fx.wet = 0.25f;  // gains are the processor's own after creation
    proc->update(unit);
    EXPECT_EQ(fx.feedback, 0.95f);
    EXPECT_EQ(fx.rate, 0.8f);
    EXPECT_EQ(fx.depth, 0.7f);
    EXPECT_EQ(fx.delay, 0.3f);
    // Still 1 although the unit now says 0.25, because the settings copied by update leave out wet
    // and dry.
    EXPECT_EQ(fx.wet, 1.0f);
    EXPECT_EQ(fx.dry, 1.0f);
    EXPECT_EQ(fx.line(), line);
    EXPECT_EQ(line->buf, history);

    // Reset keeps the state as well: the voice carries its effect from note to note.
    proc->reset();
    EXPECT_EQ(line->buf, history);
}

TEST(InsertUnit, UpdateFromAnotherTypeThrowsBadEffect) {
    Insert::Chorus chorus;
    Insert::Flanger flanger;
    auto proc = Ref<Insert::Processor>::adopt(chorus.createProcessor(kSetup));
    auto& fx = dynamic_cast<Insert::Chorus::Proc&>(*proc).fx;
    byKey(flanger, u"rate").setValue(0.9);
    try {
        proc->update(flanger);
        // Without this the test would pass when update fails to throw, since the catch block would
        // just be skipped.
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        // The processor's own type comes first, then that of the unit it was given: chorus 5,
        // flanger 6.
        EXPECT_STREQ(e.what(), "Bad effect: 5!=6");
    }
    // The flanger's 0.9 must not have arrived: the type check runs before the first field is
    // copied.
    EXPECT_EQ(fx.rate, 0.1f);

    Insert::Bassline bass;
    auto bp = Ref<Insert::Processor>::adopt(bass.createProcessor(kSetup));
    try {
        bp->update(chorus);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Bad effect: 1!=5");
    }
    // Still the cutoff for freq 1, which is 1 * 20000 / 22050.
    EXPECT_NEAR(dynamic_cast<Insert::Bassline::Proc&>(*bp).filter.cutoff, 0.9070295f, 1e-7);
    EXPECT_THROW(proc->update(bass), std::invalid_argument);
}

TEST(InsertUnit, GloubiHasOneParameter) {
    Insert::Gloubi g;
    EXPECT_EQ(g.paramCount, 1);
    // The table has two slots but one is filled; the limit is paramCount, so index 1 throws
    // instead of reaching the null slot.
    EXPECT_THROW(g.param(1), std::invalid_argument);
    byKey(g, u"gain").setValue(2.5);
    auto copy = Ref<Insert>::adopt(g.clone());
    EXPECT_EQ(copy->paramCount, 1);
    EXPECT_EQ(copy->param(0).value(), 2.5f);
}

// b exists while a plays a loud voice; c is made afterwards. If a left traces in the unit or in b,
// the outputs of b and c would differ.
TEST(InsertUnit, ProcessorsAreIndependentPerVoice) {
    // Two voices of one group: each keeps its own state.
    Insert::Chorus unit;
    const auto setup = setupAt(44100);
    auto a = Ref<Insert::Processor>::adopt(unit.createProcessor(setup));
    auto b = Ref<Insert::Processor>::adopt(unit.createProcessor(setup));
    const Planar loud = stereoNoise(kFrames, 0.9f);
    runProcessor(*a, loud, {}, 2);
    const Planar quiet = stereoNoise(kFrames, 0.1f);
    auto c = Ref<Insert::Processor>::adopt(unit.createProcessor(setup));
    EXPECT_EQ(runProcessor(*b, quiet, {}, 2), runProcessor(*c, quiet, {}, 2));
}

// ---- Bassline ----

TEST(BasslineInsert, UnitAndProcessorSetUp) {
    Insert::Bassline unit;
    EXPECT_EQ(unit.freq, 1.0f);
    EXPECT_EQ(unit.res, 0.0f);
    EXPECT_FALSE(unit.isStereo());
    auto proc = Ref<Insert::Processor>::adopt(unit.createProcessor(kSetup));
    auto& p = dynamic_cast<Insert::Bassline::Proc&>(*proc);
    EXPECT_EQ(p.type, 1);
    EXPECT_FALSE(p.isStereo());
    EXPECT_NEAR(p.filter.cutoff, 0.9070295f, 1e-7);
    EXPECT_EQ(p.filter.resonance, 0.0f);
    // Built with the smoothers at 0: before the first reset, it glides.
    EXPECT_EQ(p.filter.cutoffSmoother.current, 0.0);
    // 0.99 as a float widened to double, hence the digits. The gain is 1 minus the pole, so the
    // two add up to 1.
    EXPECT_EQ(p.filter.cutoffSmoother.pole, 0.9900000095367432);
    EXPECT_EQ(p.filter.cutoffSmoother.gain, 0.009999990463256836);

    Planar voice = stereoNoise(kFrames, 0.5f);
    runProcessor(p, voice, {}, 2);
    // Proves that the filter holds state, without which the zero checks after reset would say
    // nothing.
    EXPECT_NE(p.filter.ch[0].y1, 0.0f);
    byKey(unit, u"freq").setValue(0.5);
    byKey(unit, u"res").setValue(0.6);
    p.update(unit);
    // freq 0.5 squared is 0.25, so the target is about 0.2268. reset has to follow update, because
    // it moves the smoothers to the targets that are set at that moment.
    EXPECT_NEAR(p.filter.cutoff, 0.25f * 20000.0f / 22050.0f, 1e-7);
    EXPECT_EQ(p.filter.resonance, 0.6f);
    p.reset();
    for (const auto& ch : p.filter.ch)
        for (float m : {ch.y1, ch.y2, ch.y3, ch.y4, ch.hpIn, ch.hpOut}) EXPECT_EQ(m, 0.0f);
    // The target is a float and the smoother's value a double; widening the target makes exact
    // equality the right check.
    EXPECT_EQ(p.filter.cutoffSmoother.current, double(p.filter.cutoff));
    EXPECT_EQ(p.filter.resonanceSmoother.current, double(p.filter.resonance));
}

TEST(BasslineInsert, ProcessorRunsTheFilterCore) {
    Insert::Bassline unit;
    byKey(unit, u"freq").setValue(0.3);
    byKey(unit, u"res").setValue(0.7);
    const Planar voice = stereoNoise(kFrames, 0.5f);
    Rows rows{noise(kFrames, 3, 0.1f), noise(kFrames, 4, 0.3f)};
    // Covers both starts: without a reset the smoothers glide up from 0, with one they begin at
    // their targets.
    for (bool reset : {false, true}) {
        auto proc = Ref<Insert::Processor>::adopt(unit.createProcessor(kSetup));
        if (reset) proc->reset();
        MvPlug::FX::BasslineFilter core;
        // Takes the plain settings, since the filter maps freq to a cutoff itself. The calls
        // follow the processor's order: update, then the optional reset, then the blocks.
        core.update(0.3f, 0.7f);
        if (reset) core.reset();
        Planar want = voice;
        auto wp = pointers(want);
        for (int s = 0; s < kFrames; s += kBlock)
            core.process(wp.data(), s, std::min(kBlock, kFrames - s), 2, rows.r1.data() + s,
                         rows.r2.data() + s);
        EXPECT_EQ(runProcessor(*proc, voice, rows, 2), want) << reset;
    }
}

// Equal output at 44100 and 192000 shows that the cutoff is a fraction of a fixed 22050 Hz and not
// of the setup's rate.
TEST(BasslineInsert, IgnoresTheSetup) {
    Insert::Bassline unit;
    byKey(unit, u"freq").setValue(0.4);
    auto a = Ref<Insert::Processor>::adopt(unit.createProcessor(kSetup));
    auto b = Ref<Insert::Processor>::adopt(unit.createProcessor(kOtherSetup));
    const Planar voice = stereoNoise(kFrames, 0.5f);
    EXPECT_EQ(runProcessor(*a, voice, {}, 1), runProcessor(*b, voice, {}, 1));
}

// The cutoff mapping and the modulation scaling against numpy's float32.
TEST(BasslineInsert, CutoffMappingMatchesNumpy) {
    // Goes below 0 and above 1 on purpose. The parameter and the filter must pass such values on
    // unclamped: 1.3 gives 1.69 * 0.9070295, about 1.533.
    const std::vector<float> values = {-1.0f, -0.5f, -0.031f, 0.0f, 0.0316f, 0.2f, 0.5f, 0.77f, 1.0f, 1.3f};
    std::ostringstream list;
    for (float v : values) list << FxUnitTest::exact(v) << ' ';
    const auto r = MvTest::python(R"(
import sys
import numpy as np
f = np.float32
for t in sys.argv[1].split():
    v = f(t)
    s = f(-1) if np.signbit(v) else f(1)
    print(repr(float(s * v * v * f(20000) * (f(1) / f(22050)))))
)",
                                  {list.str()});
    // Stops here with the script's error text, because without its output there is nothing to
    // compare.
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    Insert::Bassline unit;
    for (float v : values) {
        double want;
        // One printed line per value, in the same order; a missing line ends the test instead of
        // comparing against a bad number.
        ASSERT_TRUE(lines >> want);
        EXPECT_NEAR(unit.scaleValue(0, v), want, 1e-7) << v;
        EXPECT_EQ(unit.scaleValue(1, v), v);
        byKey(unit, u"freq").setValue(v);
        // A new processor each time, since its constructor reads the freq just set. The same
        // expected number thus checks two separate mappings: scaleValue for modulation and the
        // filter's own for the setting.
        auto proc = Ref<Insert::Processor>::adopt(unit.createProcessor(kSetup));
        EXPECT_NEAR(dynamic_cast<Insert::Bassline::Proc&>(*proc).filter.cutoff, want, 1e-7) << v;
    }
    // A fixed number as a check that does not depend on the script: -0.5 * 0.5 * 0.9070295.
    EXPECT_NEAR(unit.scaleValue(0, -0.5f), -0.2267574f, 1e-7);
}
