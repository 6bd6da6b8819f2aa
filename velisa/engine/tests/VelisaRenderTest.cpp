// The render loop: slices, events between them, host time, routing of the
// sub pair, the master gain ramp, meters and clip flags, the single pair, and
// a whole block of everything without allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/support/AllocGuard.h"

#include <atomic>
#include <chrono>
#include <thread>
#include "velisa/engine/tests/RenderRig.h"
#include "velisa/engine/tests/VoiceRig.h"
#include "velisa/files/VelisaAssign.h"
#include "velisa/files/VelisaPatches.h"

namespace {

using namespace VelisaProgram;
using VelisaTest::Events;
using VelisaTest::RenderRig;
using VoiceRig::Rig;

TEST(VelisaRender, SlicesAndEventsBetweenThem) {
    RenderRig r;
    r.block(150);
    ASSERT_EQ(r.v->sliceCount(), 3);
    EXPECT_EQ(r.v->sliceLength(0), 64);
    EXPECT_EQ(r.v->sliceLength(1), 64);
    EXPECT_EQ(r.v->sliceLength(2), 22);
    r.settle();
    // A note at deltaFrames 10 sounds from sample 10.
    Events e;
    e.add(10, 0x90, 69, 127);
    r.block(150, &e);
    ASSERT_EQ(r.v->sliceCount(), 4);
    EXPECT_EQ(r.v->sliceLength(0), 10);
    EXPECT_EQ(r.v->sliceLength(1), 64);
    EXPECT_LT(r.peak(0, 0, 10), 1e-9f);
    EXPECT_GT(r.peak(0, 10, 150), 1e-4f);
    // An event at the block's end is applied at the end, and so is the one
    // after it: the note-off is not lost and the note ends.
    Events late;
    late.add(150, 0x90, 72, 127);
    late.add(400, 0x80, 69, 0);
    r.block(150, &late);
    EXPECT_EQ(r.v->sliceCount(), 3);
    ASSERT_EQ(r.pv(0).count, 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(r.pv(0).voice[i].key == 69, !r.pv(0).voice[i].gated()) << i;
    // Events out of order are applied at the current position.
    Events back;
    back.add(100, 0x80, 72, 0);
    back.add(20, 0x90, 60, 100);
    r.block(128, &back);
    ASSERT_EQ(r.v->sliceCount(), 3);
    EXPECT_EQ(r.v->sliceLength(0), 64);
    EXPECT_EQ(r.v->sliceLength(1), 36);
    // A host block longer than any buffer renders whole.
    r.block(4096);
    EXPECT_EQ(r.v->sliceCount(), 64);
    EXPECT_GT(r.peak(0, 4000, 4096), 1e-4f);
}

TEST(VelisaRender, NotResumedIsSilent) {
    RenderRig r;
    r.v->suspend();
    r.block(100, nullptr, 0.5f);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(r.peak(c), 0.0f) << c;
}

TEST(VelisaRender, TempoAndPosition) {
    RenderRig r;
    uint8_t* d = const_cast<uint8_t*>(r.v->programData());
    putF32(d, kTempo, 90.0f);
    d[kFollowTempo] = 1;
    vst2::VstTimeInfo ti{};
    ti.sampleRate = 44100;
    auto push = [&](double tempo, double ppq, int32_t flags) {
        ti.tempo = tempo;
        ti.ppqPos = ppq;
        ti.flags = flags;
        r.v->vendorSpecific(VelisaTest::code("host"), VelisaTest::code("pTim"), &ti, 0.0f);
    };
    const int32_t all = vst2::kVstTempoValid | vst2::kVstPpqPosValid | vst2::kVstTransportPlaying;
    push(140.0, 8.0, all);
    r.block(441);
    EXPECT_DOUBLE_EQ(r.v->tempo(), 140.0);
    EXPECT_NEAR(r.v->beatPosition(), 8.0 + 441 * 140.0 / 60.0 / 44100.0, 1e-9);
    // Tempo not marked valid, or not a usable number: the program's.
    push(140.0, 8.0, vst2::kVstPpqPosValid);
    r.block(64);
    EXPECT_DOUBLE_EQ(r.v->tempo(), 90.0);
    push(std::nan(""), -3.0, all);
    r.block(64);
    EXPECT_DOUBLE_EQ(r.v->tempo(), 90.0);
    EXPECT_NEAR(r.v->beatPosition(), 64 * 90.0 / 60.0 / 44100.0, 1e-12);  // negative: 0
    push(0.0, 1.0, all);
    r.block(64);
    EXPECT_DOUBLE_EQ(r.v->tempo(), 90.0);
    // The follow byte at 0: the program's tempo wins over a valid host tempo.
    d[kFollowTempo] = 0;
    push(140.0, 1.0, all);
    r.block(64);
    EXPECT_DOUBLE_EQ(r.v->tempo(), 90.0);
    // Without time information: 120 BPM and a position of its own.
    d[kFollowTempo] = 1;
    const double before = r.v->beatPosition();
    r.block(4410);
    EXPECT_DOUBLE_EQ(r.v->tempo(), 120.0);
    EXPECT_NEAR(r.v->beatPosition(), before + 0.2, 1e-9);
    EXPECT_NEAR(r.v->seconds(), (441 + 4 * 64 + 4410) / 44100.0, 1e-9);
}

TEST(VelisaRender, TheSubPairSendsNothingAndTheSinglePairMixesIt) {
    RenderRig r;
    r.setGlobal(7, 1.0f);
    r.setGlobal(8, 1.0f);
    r.setGlobal(12, 1.0f);
    r.setGlobal(16, 1.0f);
    r.set(0, 25, 1.0f);
    r.set(0, 26, 1.0f);
    r.set(0, 24, 1.0f);
    r.settle();
    Events e;
    e.add(0, 0x90, 69, 127);
    r.block(2048, &e);
    EXPECT_GT(r.peak(2), 1e-3f);
    EXPECT_GT(r.peak(3), 1e-3f);
    EXPECT_LT(r.peak(0), 1e-9f);
    EXPECT_LT(r.peak(1), 1e-9f);
    Events off;
    off.add(0, 0x80, 69, 0);
    r.block(44100, &off);
    EXPECT_LT(r.peak(0), 1e-9f);  // no reverb tail either
    // On the main pair the same part feeds both effects: they keep sounding after it.
    r.set(0, 24, 0.0f);
    Events again;
    again.add(0, 0x90, 69, 127);
    again.add(2000, 0x80, 69, 0);
    r.block(4096, &again);
    r.block(8192);
    EXPECT_GT(r.peak(0, 4096, 8192), 1e-4f);
    EXPECT_LT(r.peak(2), 1e-9f);
    // Single pair at the host's request: sub into main, 3 and 4 silent
    // whatever the host's buffers held.
    r.setGlobal(7, 0.0f);
    r.setGlobal(8, 0.0f);
    r.set(0, 24, 1.0f);
    r.v->vendorSpecific(VelisaTest::code("host"), VelisaTest::code("bMtO"), nullptr, 0.0f);
    EXPECT_TRUE(r.v->singlePairOutput());
    Events single;
    single.add(0, 0x90, 69, 127);
    r.block(2048, &single, 0.25f);
    EXPECT_GT(r.peak(0), 1e-3f);
    EXPECT_EQ(r.peak(2), 0.0f);
    EXPECT_EQ(r.peak(3), 0.0f);
    // Or by the configuration.
    r.v->vendorSpecific(VelisaTest::code("host"), VelisaTest::code("bMtO"), nullptr, 1.0f);
    VelisaShared::config().mixSubIntoMain = 1;
    r.block(1024, nullptr, 0.25f);
    VelisaShared::config().mixSubIntoMain = 0;
    EXPECT_GT(r.peak(0), 1e-3f);
    EXPECT_EQ(r.peak(2), 0.0f);
    r.block(1024, nullptr, 0.25f);
    EXPECT_LT(r.peak(0), 1e-9f);
    EXPECT_GT(r.peak(2), 1e-3f);
}

TEST(VelisaRender, MasterGainRampsAndMetersFall) {
    RenderRig r;
    r.wave(0, 0, VoiceRig::kDcLow);
    r.set(0, 732, 0.0f);
    r.set(0, 734, 1.0f);
    r.set(0, 723, 0.0f);
    r.set(0, 21, 0.5f);
    r.setGlobal(0, 0.3f);
    r.settle();
    Events e;
    e.add(0, 0x90, 60, 127);
    r.block(64, &e);
    for (int i = 0; i < 40; ++i) r.block(64);
    // Steady: the output is the bus times 2 v^2.
    const float bus = r.out[0][63] / (2.0f * 0.3f * 0.3f);
    ASSERT_GT(bus, 1e-3f);
    r.setGlobal(0, 1.0f);
    r.block(64);
    const float g0 = 2 * 0.3f * 0.3f, v1 = 0.3f + 0.0192f, g1 = 2 * v1 * v1;
    for (int i : {0, 1, 31, 63})
        EXPECT_NEAR(r.out[0][i], bus * (g0 + (g1 - g0) * (i + 1) / 64.0f), 1e-5f) << i;
    // Meters: the peak of the block; then p - p n 10 / fs per block.
    const float m = r.v->outputMeter(0);
    EXPECT_NEAR(m, r.peak(0), 1e-6f);
    EXPECT_FALSE(r.v->clipMain());
    r.v->killPartVoices(0);
    EXPECT_EQ(r.v->outputMeter(0), 0.0f);
    // Past 1.0 the clip flag is set by the next block.
    r.set(0, 20, 1.0f);
    r.setGlobal(0, 1.0f);
    r.wave(0, 0, VoiceRig::kDcHigh);
    r.set(0, 22, 8 / 64.0f);
    for (int k = 60; k < 68; ++k) r.v->noteOn(0, 0, k, 127, false, false);
    for (int i = 0; i < 60; ++i) r.block(64);
    ASSERT_GT(r.v->outputMeter(0), 1.0f);
    r.block(64);
    EXPECT_TRUE(r.v->clipMain());
    EXPECT_FALSE(r.v->clipSub());
    r.v->allNotesOff(-1);
    r.block(64);
    const float before = r.v->outputMeter(0);
    r.block(441);
    EXPECT_NEAR(r.v->outputMeter(0), before - before * 441 * 10.0f / 44100.0f, 1e-6f);
}

TEST(VelisaRender, ABusyBlockDoesNotAllocate) {
    RenderRig r;
    VelisaPatchLibrary& lib = velisaPatches();
    const auto saved = lib.categories;
    int savedIndex[kVelisaMaxCategories];
    std::memcpy(savedIndex, lib.categoryIndex, sizeof savedIndex);
    for (int number : {0, 1}) {
        PatchCategory c;
        c.number = number;
        for (int i = 0; i < 4; ++i) {
            PatchRecord p;
            p.parts.resize(1);
            std::snprintf(p.parts[0].name, 24, "Loaded %d", number);
            p.parts[0].values.assign(number == 0 ? 727 : kVelisaPartValues, 0.5f);
            p.parts[0].values[0] = static_cast<float>(number);
            p.parts[0].values[1] = 1.0f;
            p.parts[0].values[2] = 0.0f;
            p.parts[0].values[10] = 1.0f;  // insert 1 on
            p.parts[0].values[12] = (i + 1) / 40.0f;
            p.globals.assign(9, 0.5f);
            c.patches.push_back(std::move(p));
        }
        lib.categoryIndex[number] = static_cast<int>(lib.categories.size());
        lib.categories.push_back(std::move(c));
    }
    for (int p = 0; p < 4; ++p) r.set(p, 18, 1.0f);
    r.setGlobal(7, 1.0f);
    r.setGlobal(8, 1.0f);
    r.set(1, 737, 1.0f);  // arpeggiator
    r.set(2, 37, 1.0f);   // sequencer, lane 1 on its first input note
    r.set(2, 48 + 128, 1.0f);
    r.set(2, 48 + 129, 128 / 132.0f);
    r.makeDrum(3);
    r.block(64);
    r.v->restockEffects();
    Events e[8];
    for (int k = 0; k < 8; ++k) {
        e[k].add(0, 0x90 | (k % 4), 48 + k, 100);
        e[k].add(5, 0xB0 | (k % 4), 7, 20 * k);
        e[k].add(9, 0xB0 | (k % 4), 99, 0x1A);
        e[k].add(9, 0xB0 | (k % 4), 98, 0x24);
        e[k].add(10, 0xB0 | (k % 4), 6, 90);
        e[k].add(20, 0xE0 | (k % 4), 0, 32 + k);
        e[k].add(30, 0x80 | (k % 4), 48 + (k + 7) % 8, 0);
        e[k].add(40, 0xC0 | (k == 5 ? 9 : 0), k % 4, 0);
        e[k].list();
    }
    {
        MvTest::AllocGuard guard;
        for (int b = 0; b < 400; ++b) {
            float* o[4];
            static float buf[4][256];
            for (int c = 0; c < 4; ++c) o[c] = buf[c];
            if (b % 3 == 0) r.v->processEvents(reinterpret_cast<vst2::VstEvents*>(e[b % 8].block.data()));
            r.v->processReplacing(nullptr, o, b % 5 == 0 ? 256 : 100);
        }
    }
    // The program changes inside render did load their patches.
    EXPECT_STREQ(r.v->getPartName(0), "Loaded 0");
    EXPECT_STREQ(r.v->getPartName(9), "Loaded 1");
    lib.categories = saved;
    std::memcpy(lib.categoryIndex, savedIndex, sizeof savedIndex);
}

// A restore set by the host's thread is taken in between blocks on the audio
// thread: taking it allocates nothing there.
TEST(VelisaRender, ARestoreTakenBetweenBlocksDoesNotAllocate) {
    RenderRig r;
    r.block(64);
    void* data = nullptr;
    const int32_t size = r.v->getChunk(&data, false);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    std::atomic<bool> done{false};
    int32_t answer = 0;
    std::thread host([&] {
        answer = r.v->setChunk(chunk.data(), size, false);
        done = true;
    });
    {
        MvTest::AllocGuard guard;
        float* o[4];
        static float buf[4][256];
        for (int c = 0; c < 4; ++c) o[c] = buf[c];
        for (int b = 0; b < 2000 && !done.load(); ++b) {
            r.v->processReplacing(nullptr, o, 64);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    host.join();
    EXPECT_EQ(answer, 1);
}

}  // namespace
