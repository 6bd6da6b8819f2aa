// Send units process what their algorithm produces with the unit's
// parameter mapping, block by block, without allocating.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "mvlib/RefCounted.h"
#include "zelvic/fx/SendUnits.h"
#include "zelvic/fx/tests/UnitSupport.h"

using namespace ZV::FX;
using namespace FxUnitTest;

namespace {

// Not a multiple of the 256-frame block used below: 3000 is 11 * 256 + 184, so the last block is a
// short one.
constexpr int kFrames = 3000;

using Settings = std::vector<std::pair<const char16_t*, double>>;

// The unit over the input, in blocks of the setup's size.
Planar runUnit(Effect& unit, const MvPlug::FX::AudioSetup& setup, const Planar& in) {
    Planar out(2, std::vector<float>(kFrames, 0.0f));
    // The unit works on a copy, so nothing it might write into its input buffers can reach the
    // reference run, which reads the same input afterwards.
    Planar src = in;
    auto ip = pointers(src);
    auto op = pointers(out);
    unit.prepare(setup);
    inBlocks(kFrames, setup.blockSize, [&](int s, int k) { unit.process(ip.data(), op.data(), s, k, 2); });
    unit.releaseResources();
    return out;
}

// The bare wrapper with the same blocks.
template <class W>
Planar runWrapper(W& w, const MvPlug::FX::AudioSetup& setup, const Planar& in) {
    Planar out(2, std::vector<float>(kFrames, 0.0f));
    Planar src = in;
    auto ip = pointers(src);
    auto op = pointers(out);
    w.prepare(setup);
    for (int s = 0; s < kFrames; s += setup.blockSize) {
        // processImpl is called directly, so the handling of denormal numbers is set here around
        // each block. The results are compared exactly, and even a tiny difference in a decaying
        // feedback tail would count.
        MvPlug::FX::FlushDenormals ftz;
        w.processImpl(ip.data(), op.data(), s, std::min(setup.blockSize, kFrames - s), 2);
    }
    w.release();
    return out;
}

// One side is set through parameter keys, the other through the algorithm's fields, so a key wired
// to the wrong field makes the outputs differ. Settings that a row leaves out on both sides must
// have the same defaults on both.
struct SendCase {
    int type;
    Settings settings;
    // The algorithm set up by its own field names, run over the input.
    std::function<Planar(const MvPlug::FX::AudioSetup&, const Planar&)> reference;
};

template <class W, class Fn>
std::function<Planar(const MvPlug::FX::AudioSetup&, const Planar&)> ref(Fn set) {
    return [set](const MvPlug::FX::AudioSetup& setup, const Planar& in) {
        // Built anew at each call, so no delay line or filter memory passes from one sample rate
        // to the next.
        W w;
        set(w);
        return runWrapper(w, setup, in);
    };
}

const std::vector<SendCase>& cases() {
    using namespace MvPlug::FX;
    // Key and field names differ in places: the key width sets depth on chorus and flanger, and
    // threshold sets drive on distortion. The reverb's level has no counterpart in the reference,
    // so the unit's own output must not depend on it.
    static const std::vector<SendCase> c = {
        {1,
         {{u"wet", 0.8},
          {u"dry", 0.3},
          {u"level", 0.5},
          {u"roomsize", 0.7},
          {u"damp", 0.2},
          {u"width", -0.4},
          {u"Low cut", 0.1},
          {u"High cut", 0.8}},
         ref<Reverb>([](Reverb& r) {
             r.wet = 0.8f, r.dry = 0.3f, r.roomSize = 0.7f, r.damp = 0.2f, r.width = -0.4f;
             r.lowCut = 0.1f, r.highCut = 0.8f;
         })},
        {1, {}, ref<Reverb>([](Reverb& r) { r.width = 1.0f; })},  // the unit's own defaults
        {2,
         {{u"wet", 0.9}, {u"dry", 0.2}, {u"spread", -0.3}, {u"feedback", 0.6}, {u"delay", 0.2}, {u"mode", 2}},
         ref<Delay>([](Delay& d) {
             d.wet = 0.9f, d.dry = 0.2f, d.spread = -0.3f, d.feedback = 0.6f, d.time = 0.2f;
             d.mode = Delay::PingPong;
         })},
        {2,
         {{u"sync", 1}, {u"delay", 20.0 / 23.0}, {u"mode", 1}},  // 1/64 at 200 bpm: 18.75 ms
         ref<Delay>(
             [](Delay& d) { d.sync = Delay::Tempo, d.time = float(20.0 / 23.0), d.mode = Delay::Stereo; })},
        {3, {{u"dry", 0.5}, {u"spread", 0.2}, {u"feedback", 0.7}, {u"rate", 0.6}}, ref<Phaser>([](Phaser& p) {
             p.dry = 0.5f, p.spread = 0.2f, p.feedback = 0.7f, p.rate = 0.6f;
         })},
        {4, {{u"delay", 0.3}, {u"width", 0.8}, {u"rate", 0.7}}, ref<Chorus>([](Chorus& c) {
             c.delay = 0.3f, c.depth = 0.8f, c.rate = 0.7f;
         })},
        {5,
         {{u"dry", 0.6}, {u"delay", 0.05}, {u"width", 0.3}, {u"feedback", 0.8}, {u"rate", 0.4}},
         ref<Flanger>([](Flanger& f) {
             f.dry = 0.6f, f.delay = 0.05f, f.depth = 0.3f, f.feedback = 0.8f, f.rate = 0.4f;
         })},
        {6, {{u"feedback", 0.4}, {u"threshold", 0.2}}, ref<Distortion>([](Distortion& d) {
             d.feedback = 0.4f, d.drive = 0.2f;
         })},
        {7,
         {{u"phase", 0.25}, {u"delay", 20.0}, {u"feedback", 0.3}, {u"rate", 0.5}},
         ref<AlienWah>(
             [](AlienWah& a) { a.phase = 0.25f, a.delay = 20.0f, a.feedback = 0.3f, a.rate = 0.5f; })},
        {8,
         {{u"High cut", 0.6},
          {u"High gain", 2.0},
          {u"Mid gain", 0.5},
          {u"Low cut", 0.15},
          {u"Low gain", 1.5}},
         ref<Equalizer>([](Equalizer& e) {
             e.highFreq = 0.6f, e.highGain = 2.0f, e.midGain = 0.5f, e.lowFreq = 0.15f, e.lowGain = 1.5f;
         })},
        {8, {}, ref<Equalizer>([](Equalizer& e) {
             // The low cut starts at 880 Hz, stored as sqrt(880 / 20000) = 0.2098; the high cut of
             // 0.5 is 5000 Hz.
             e.lowFreq = std::sqrt(880.0f / 20000.0f);
             e.highFreq = 0.5f;
         })},
    };
    return c;
}

}  // namespace

TEST(SendUnit, OutputIsTheAlgorithmsWithTheMappedSettings) {
    const Planar in = stereoNoise(kFrames, 0.5f);
    for (double rate : {44100.0, 96000.0}) {
        // The fast tempo keeps the synced delay short: at 200 bpm a beat is 300 ms and 1/64 is a
        // sixteenth of it, 18.75 ms. That is 1800 frames at 96 kHz, so the echo falls inside the
        // 3000 frames.
        const auto setup = setupAt(rate, 256, 200.0);
        for (const SendCase& c : cases()) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << rate);
            auto unit = MvLib::SharedRef<Effect>::adopt(Effect::create(c.type));
            for (const auto& [key, v] : c.settings) byKey(*unit, key).setValue(v);
            const Planar got = runUnit(*unit, setup, in);
            const Planar want = c.reference(setup, in);
            // Exact equality is expected because both sides run the same algorithm on the same
            // input in the same blocks; a tolerance could hide a slightly wrong setting.
            ASSERT_EQ(got, want);
            // A silent or pass-through result would prove nothing.
            EXPECT_NE(got[0], in[0]);
            EXPECT_NE(got[0], std::vector<float>(kFrames, 0.0f));
        }
    }
}

TEST(SendUnit, PreparesAgainAfterRelease) {
    Effect::Chorus chorus;
    const Planar in = stereoNoise(kFrames, 0.5f);
    const Planar first = runUnit(chorus, setupAt(48000), in);
    // Uses the same object again: samples left in its delay line by the first run would sound at
    // the start of this one.
    const Planar second = runUnit(chorus, setupAt(48000), in);
    EXPECT_EQ(first, second);   // prepare starts from silence
    chorus.releaseResources();  // a second release is harmless
}

TEST(SendUnit, CloneProcessesAsTheOriginal) {
    Effect::Flanger f;
    // Set before cloning, so the clone has to carry the settings over to match the original's
    // output.
    byKey(f, u"feedback").setValue(0.85);
    byKey(f, u"rate").setValue(0.9);
    auto copy = MvLib::SharedRef<Effect>::adopt(f.clone());
    const Planar in = stereoNoise(kFrames, 0.5f);
    EXPECT_EQ(runUnit(*copy, setupAt(44100), in), runUnit(f, setupAt(44100), in));
}
