// The audio path as the engine drives it: a voice through its insert
// processor into a send bus, the send unit into an output. No allocation,
// no subnormal numbers coming out.
#include <gtest/gtest.h>

#include <vector>

#include "mvlib/RefCounted.h"
#include "zelvic/fx/InsertUnits.h"
#include "zelvic/fx/SendUnits.h"
#include "zelvic/fx/tests/UnitSupport.h"

using namespace ZV::FX;
using namespace FxUnitTest;

namespace {

constexpr int kBlock = 128;
constexpr int kBlocks = 40;

// A burst of noise, then a long run of subnormal samples: feedback paths
// and filter memories would crawl through denormal numbers unless flushed.
std::vector<float> burstThenTiny(int n) {
    std::vector<float> v = noise(n, 11, 0.5f);
    for (int i = n / 4; i < n; ++i) v[i] = (i % 2 ? 3e-39f : -2e-39f);
    return v;
}

}  // namespace

TEST(RealTime, VoiceThroughChorusInsertAndSendReverb) {
    const auto setup = setupAt(44100, kBlock);
    auto insert = MvLib::SharedRef<Insert>::adopt(Insert::create(5));
    auto reverb = MvLib::SharedRef<Effect>::adopt(Effect::create(1));
    byKey(*reverb, u"dry").setValue(0.2);
    reverb->prepare(setup);
    // Made when the voice starts; from then on only update, process, reset.
    auto proc = MvLib::SharedRef<Insert::Processor>::adopt(insert->createProcessor(setup));

    const std::vector<float> source = burstThenTiny(kBlock * kBlocks);
    std::vector<float> voiceL(kBlock), voiceR(kBlock), busL(kBlock), busR(kBlock), outL(kBlock), outR(kBlock);
    float* voice[2] = {voiceL.data(), voiceR.data()};
    float* bus[2] = {busL.data(), busR.data()};
    float* out[2] = {outL.data(), outR.data()};
    Planar result(2);
    double energy = 0;
    for (int b = 0; b < kBlocks; ++b) {
        {
            MvTest::AllocGuard guard;
            // A mono voice; the stereo insert widens it to two equal channels.
            for (int i = 0; i < kBlock; ++i) voiceL[i] = source[b * kBlock + i];
            int channels = 1;
            if (proc->isStereo()) {
                voiceR = voiceL;
                channels = 2;
            }
            if (b == kBlocks / 2) byKey(*insert, u"rate").setValue(0.8);  // a knob turned mid-note
            proc->update(*insert);
            proc->process(voice, 0, kBlock, channels, nullptr, nullptr);
            for (int i = 0; i < kBlock; ++i) busL[i] = 0.7f * voiceL[i], busR[i] = 0.7f * voiceR[i];
            reverb->process(bus, out, 0, kBlock, 2);
            for (int i = 0; i < kBlock; ++i) energy += outL[i] * outL[i] + outR[i] * outR[i];
        }
        result[0].insert(result[0].end(), outL.begin(), outL.end());
        result[1].insert(result[1].end(), outR.begin(), outR.end());
    }
    EXPECT_GT(energy, 1.0);
    EXPECT_NE(result[0], result[1]);  // the chorus and the reverb make the channels differ
    EXPECT_FALSE(anySubnormal(result));
    reverb->releaseResources();
}

TEST(RealTime, NoUnitPassesOnSubnormalNumbers) {
    const int n = kBlock * kBlocks;
    const Planar in = {burstThenTiny(n), burstThenTiny(n)};
    const auto setup = setupAt(48000, kBlock);
    for (int t = 1; t <= 8; ++t) {
        auto unit = MvLib::SharedRef<Effect>::adopt(Effect::create(t));
        byKey(*unit, u"dry").setValue(0.5);
        unit->prepare(setup);
        Planar src = in, out(2, std::vector<float>(n, 0.0f));
        auto ip = pointers(src);
        auto op = pointers(out);
        inBlocks(n, kBlock, [&](int s, int k) { unit->process(ip.data(), op.data(), s, k, 2); });
        EXPECT_FALSE(anySubnormal(out)) << "send type " << t;
        unit->releaseResources();
    }
    Planar rows = {noise(n, 5, 0.1f), noise(n, 6, 0.1f)};
    for (int t = 1; t <= 10; ++t) {
        auto unit = MvLib::SharedRef<Insert>::adopt(Insert::create(t));
        auto proc = MvLib::SharedRef<Insert::Processor>::adopt(unit->createProcessor(setup));
        proc->reset();
        Planar buf = in;
        auto bp = pointers(buf);
        inBlocks(n, kBlock, [&](int s, int k) {
            proc->update(*unit);
            proc->process(bp.data(), s, k, 2, rows[0].data() + s, rows[1].data() + s);
        });
        EXPECT_FALSE(anySubnormal(buf)) << "insert type " << t;
    }
}
