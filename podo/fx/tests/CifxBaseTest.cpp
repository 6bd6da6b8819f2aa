// The base class: ramps, setters and their guards, the shared setter
// overrides, the reset protocol, preparation and its failure, the LFO rule and
// the per-instance generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "podo/fx/CIFX.h"
#include "podo/fx/CIFXTables.h"
#include "podo/fx/CIFXTypes.h"
#include "tests/support/AllocGuard.h"

namespace {

// Ramps every parameter per sample and counts the hooks.
class Probe : public CIFX {
  public:
    using CIFX::CIFX;
    int coefficientUpdates = 0;
    int prepares = 0;
    int clears = 0;
    int processed = 0;
    enum Mode { Plain, RePrepare, Recompute, TempoFloor } mode = Plain;
    bool failAllocation = false;
    std::vector<float> buffer;

  protected:
    void allocateBuffers() override {
        ++prepares;
        if (failAllocation) throw std::bad_alloc();
        buffer.assign(static_cast<size_t>(sampleRate_), 0.0f);
        CIFX::allocateBuffers();
    }
    void updateCoefficients() override { ++coefficientUpdates; }
    void clearState() override { ++clears; }
    void processBlock(float*, float*, int frames) override {
        processed += frames;
        for (int i = 0; i < frames; ++i)
            for (int k = 0; k < 3; ++k) rampParameter(k);
    }
    void applySampleRate(float rate) override {
        if (mode == RePrepare)
            applySampleRateWithRePreparation(rate);
        else if (mode == Recompute)
            applySampleRateWithRecomputation(rate);
        else
            CIFX::applySampleRate(rate);
    }
    void applyTempo(double bpm) override {
        if (mode == TempoFloor)
            applyTempoWithFloor(bpm);
        else
            CIFX::applyTempo(bpm);
    }
};

std::unique_ptr<Probe> probe(float rate = 44100.0f) {
    auto p = std::make_unique<Probe>();
    EXPECT_TRUE(p->prepareForRate(rate));
    return p;
}

void runFrames(CIFX& fx, int frames) {
    std::vector<float> l(frames), r(frames);
    fx.process(l.data(), r.data(), frames);
}

TEST(CifxBase, NewInstanceGlidesFromHalfAndReachesZeroAfter1667Samples) {
    auto fx = probe();
    EXPECT_EQ(fx->current(0), 0.5f);
    EXPECT_EQ(fx->target(0), -1.0f);
    fx->setParameters(0, 0, 0);
    runFrames(*fx, 1666);
    EXPECT_GT(fx->current(0), 0.0f);
    EXPECT_NEAR(fx->current(0), 0.5f - 1666 * 0.0003f, 1e-5f);
    runFrames(*fx, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(fx->current(k), 0.0f);
    // A full sweep back up takes 3334 samples.
    fx->setParameters(1, 1, 1);
    runFrames(*fx, 3333);
    EXPECT_LT(fx->current(1), 1.0f);
    runFrames(*fx, 1);
    EXPECT_EQ(fx->current(1), 1.0f);
}

// Block ramp: one step of at most 0.0192 per process call, as the filters use it.
TEST(CifxBase, BlockRampMovesOncePerCall) {
    auto fx = createCIFX(2, CIFXVariant::MultiEffect, 44100.0f);
    fx->setParameters(1.0f, 0.0f, 0.5f);
    float l[64] = {}, r[64] = {};
    fx->process(l, r, 64);
    EXPECT_FLOAT_EQ(fx->current(0), 0.5f + 0.0192f);
    EXPECT_FLOAT_EQ(fx->current(1), 0.5f - 0.0192f);
    fx->process(l, r, 1);
    EXPECT_FLOAT_EQ(fx->current(0), 0.5f + 2 * 0.0192f);
}

// Coefficients glide from the old set to the new one across a block: the
// first sample uses old + (new - old) / n, the last the new set.
TEST(CifxBase, CoefficientGlideAcrossABlock) {
    const CIFXLowPass from = designLowPass(44100.0f, 200.0, 0.0f);
    const CIFXLowPass to = designLowPass(44100.0f, 2000.0, 0.5f);
    CIFXLowPassGlide glide;
    glide.start(from, to, 16);
    glide.step();
    EXPECT_FLOAT_EQ(glide.c.a1, from.a1 + (to.a1 - from.a1) / 16);
    EXPECT_FLOAT_EQ(glide.c.g, from.g + (to.g - from.g) / 16);
    for (int i = 1; i < 16; ++i) glide.step();
    EXPECT_NEAR(glide.c.a1, to.a1, 1e-6f);
    EXPECT_NEAR(glide.c.a2, to.a2, 1e-6f);
    EXPECT_NEAR(glide.c.g, to.g, 1e-7f);
}

TEST(CifxBase, ParametersAreHeldToUnitRange) {
    auto fx = probe();
    fx->setParameters(std::nanf(""), 7.0f, -3.0f);
    EXPECT_EQ(fx->target(0), 0.0f);
    EXPECT_EQ(fx->target(1), 1.0f);
    EXPECT_EQ(fx->target(2), 0.0f);
    fx->setParameters(INFINITY, -INFINITY, 0.25f);
    EXPECT_EQ(fx->target(0), 1.0f);
    EXPECT_EQ(fx->target(1), 0.0f);
    EXPECT_EQ(fx->target(2), 0.25f);
}

TEST(CifxBase, RatesAndTemposThatAreNotFiniteAndPositiveAreIgnored) {
    auto fx = probe(48000.0f);
    for (float bad : {0.0f, -44100.0f, NAN, INFINITY}) fx->setSampleRate(bad);
    EXPECT_EQ(fx->sampleRate(), 48000.0f);
    fx->setSampleRate(1000.0f);
    EXPECT_EQ(fx->sampleRate(), 8000.0f);
    fx->setSampleRate(1e7f);
    EXPECT_EQ(fx->sampleRate(), 384000.0f);
    fx->setTempo(100.0);
    for (double bad : {0.0, -5.0, std::nan(""), HUGE_VAL}) fx->setTempo(bad);
    EXPECT_EQ(fx->tempo(), 100.0);
    fx->setSongPosition(3.5);
    fx->setSongPosition(std::nan(""));
    EXPECT_EQ(fx->songPosition(), 3.5);
    // Preparing for an unusable rate keeps the one in use.
    EXPECT_TRUE(fx->prepareForRate(NAN));
    EXPECT_EQ(fx->sampleRate(), 384000.0f);
}

TEST(CifxBase, TempoFloorStoresFortyAndRecomputesOnChangeOnly) {
    auto fx = probe();
    fx->mode = Probe::TempoFloor;
    const int before = fx->coefficientUpdates;
    fx->setTempo(20.0);
    EXPECT_EQ(fx->tempo(), 40.0);
    fx->setTempo(120.0);
    fx->setTempo(120.0);
    EXPECT_EQ(fx->tempo(), 120.0);
    EXPECT_EQ(fx->coefficientUpdates - before, 2);
}

TEST(CifxBase, RecomputingRateSetterRecomputesOnChange) {
    auto fx = probe();
    fx->mode = Probe::Recompute;
    const int before = fx->coefficientUpdates;
    fx->setSampleRate(44100.0f);
    fx->setSampleRate(96000.0f);
    fx->setSampleRate(96000.0f);
    EXPECT_EQ(fx->sampleRate(), 96000.0f);
    EXPECT_EQ(fx->coefficientUpdates - before, 1);
}

// Buffers are made at creation and when the owner re-prepares, never on the
// audio path: a rate the buffers were not made for is ignored there.
TEST(CifxBase, RePreparingRateSetterNeverAllocates) {
    auto fx = probe(44100.0f);
    fx->mode = Probe::RePrepare;
    EXPECT_EQ(fx->prepares, 1);
    EXPECT_EQ(fx->buffer.size(), 44100u);
    {
        MvTest::AllocGuard guard;
        fx->setSampleRate(44100.0f);
        fx->setSampleRate(96000.0f);
        runFrames(*fx, 0);
    }
    EXPECT_EQ(fx->sampleRate(), 44100.0f);
    EXPECT_EQ(fx->prepares, 1);
    ASSERT_TRUE(fx->prepareForRate(96000.0f));
    EXPECT_EQ(fx->prepares, 2);
    EXPECT_EQ(fx->buffer.size(), 96000u);
    {
        MvTest::AllocGuard guard;
        fx->setSampleRate(96000.0f);
    }
    EXPECT_EQ(fx->prepares, 2);
}

TEST(CifxBase, AllocationFailureIsCaughtAtCreationAndLeavesNoWorkingInstance) {
    Probe fx;
    fx.failAllocation = true;
    EXPECT_FALSE(fx.prepareForRate(44100.0f));
    EXPECT_FALSE(fx.ready());
    float l[4] = {1, 2, 3, 4}, r[4] = {1, 2, 3, 4};
    fx.process(l, r, 4);
    EXPECT_EQ(fx.processed, 0);

    struct Failing : Probe {
        Failing(CIFXVariant v, uint32_t s) : Probe(v, s) { failAllocation = true; }
    };
    EXPECT_EQ(CIFXFactoryAccess::make<Failing>(2, CIFXVariant::MultiEffect, 44100.0f, 1), nullptr);
    auto ok = CIFXFactoryAccess::make<Probe>(2, CIFXVariant::Synthesizer, 48000.0f, 1);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->type(), 2);
    EXPECT_EQ(ok->sampleRate(), 48000.0f);
}

TEST(CifxBase, ResetClearsOncePerBlockAndProcessClearsTheMark) {
    auto fx = probe();
    const int before = fx->clears;
    fx->reset();
    fx->reset();
    EXPECT_EQ(fx->clears - before, 0);  // fresh buffers count as cleared
    runFrames(*fx, 0);                  // 0 frames: only the mark is cleared
    EXPECT_FALSE(fx->resetMarked());
    EXPECT_EQ(fx->processed, 0);
    fx->reset();
    fx->reset();
    EXPECT_EQ(fx->clears - before, 1);
    EXPECT_TRUE(fx->resetMarked());
    runFrames(*fx, 8);
    EXPECT_FALSE(fx->resetMarked());
    fx->process(nullptr, nullptr, 8);  // no buffers: nothing processed
    EXPECT_EQ(fx->processed, 8);
}

TEST(CifxBase, RenewRestoresANewInstanceInPlace) {
    auto fx = probe();
    fx->setParameters(0.1f, 0.2f, 0.3f);
    fx->setTempo(99.0);
    fx->setWetOnly(1);
    runFrames(*fx, 100);
    const float* buffer = fx->buffer.data();
    {
        MvTest::AllocGuard guard;
        fx->renew();
    }
    EXPECT_EQ(fx->buffer.data(), buffer);
    EXPECT_EQ(fx->current(0), 0.5f);
    EXPECT_EQ(fx->target(2), -1.0f);
    EXPECT_EQ(fx->tempo(), -1.0);
    EXPECT_FALSE(fx->wetOnly());
    EXPECT_EQ(fx->sampleRate(), 44100.0f);
}

// The C library's generator with the default seed 1 starts 41, 18467, 6334.
TEST(CifxBase, PerInstanceGeneratorIsTheFifteenBitLinearCongruence) {
    CIFXRandom r;
    EXPECT_EQ(r.next(), 41);
    EXPECT_EQ(r.next(), 18467);
    EXPECT_EQ(r.next(), 6334);
    EXPECT_EQ(r.next(), 26500);
    CIFXRandom s(12345);
    uint32_t state = 12345;
    for (int i = 0; i < 1000; ++i) {
        state = state * 214013u + 2531011u;
        ASSERT_EQ(s.next(), static_cast<int>((state >> 16) & 0x7fff));
    }
}

TEST(CifxBase, FloatToIntConversionsSaturate) {
    EXPECT_EQ(cifxTruncSat(1e300), INT32_MAX);
    EXPECT_EQ(cifxTruncSat(-1e300), INT32_MIN);
    EXPECT_EQ(cifxTruncSat(std::nan("")), 0);
    EXPECT_EQ(cifxTruncSat(-2.7), -2);
    EXPECT_EQ(cifxRateIndex(0.0f), 0);
    EXPECT_EQ(cifxRateIndex(1.0f), 26);
    EXPECT_EQ(cifxRateIndex(-1.0f), 0);  // an unset target never reads before the table
    EXPECT_EQ(cifxDelayTimeIndex(1.0f), 20);
    EXPECT_EQ(cifxDelayTimeIndex(1e30f), 20);
}

TEST(CifxBase, TempoSynchronizedLfo) {
    cifxSharedTablesReady();
    const float* s = sineTable();
    // Rate 0.5 selects index 13, "1/4D" (1.5 beats); below 0 counts one beat.
    EXPECT_EQ(cifxRateBeats(0.5f), 1.5);
    EXPECT_EQ(cifxRateBeats(-1.0f), 1.0);
    CIFXLfo lfo;
    lfo.setRate(120.0, 1.0, 48000.0f);  // two cycles per second
    EXPECT_FLOAT_EQ(lfo.increment, 120.0 / 1.0 / 60.0 / 48000.0 * 256.0);
    // Position 2.25 beats of a one-beat note: a quarter cycle, index 64.
    lfo.setPhase(2.25, 1.0);
    EXPECT_EQ(lfo.index, 64);
    EXPECT_FLOAT_EQ(lfo.fraction, 0.0f);
    EXPECT_FLOAT_EQ(lfo.read(), 1.0f);
    // Position 0.7 of 4 beats: 256 * 0.175 = 44.8.
    lfo.setPhase(0.7, 4.0);
    EXPECT_EQ(lfo.index, 44);
    EXPECT_NEAR(lfo.fraction, 0.8f, 1e-5f);
    lfo.increment = 0.5f;
    EXPECT_NEAR(lfo.read(), s[44] + 0.8f * (s[45] - s[44]), 1e-6f);
    EXPECT_NEAR(lfo.read(), s[45] + 0.3f * (s[46] - s[45]), 1e-6f);  // 1.3: index steps on
    // Reading wraps the index past 255 onto the table's start.
    lfo.index = 255;
    lfo.fraction = 1.5f;
    lfo.increment = 0.0f;
    EXPECT_NEAR(lfo.read(), s[0] + 0.5f * (s[1] - s[0]), 1e-6f);
    EXPECT_EQ(lfo.index, 0);
    // A rate that cannot be used stops the LFO; a huge phase step ends.
    lfo.setRate(1e300, 1.0, 48000.0f);
    EXPECT_EQ(lfo.increment, 0.0f);
    lfo.fraction = 3e9f;
    lfo.read();
    EXPECT_GE(lfo.index, 0);
    EXPECT_LT(lfo.fraction, 1.0f);
    // One cycle per note length: after sampleRate * 60 / tempo * beats
    // samples the phase is back where it started.
    lfo.setRate(90.0, 1.5, 44100.0f);
    lfo.setPhase(0.0, 1.5);
    const int n = static_cast<int>(44100.0 * 60.0 / 90.0 * 1.5);
    const float first = lfo.read();
    for (int i = 1; i < n; ++i) lfo.read();
    EXPECT_NEAR(lfo.read(), first, 2e-3f);
}

}  // namespace
