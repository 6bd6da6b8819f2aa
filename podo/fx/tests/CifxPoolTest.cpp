// The pool of prepared instances: ready instances of every type at the
// owner's rate, take and give back without allocation, restocking off the
// audio thread, in-place re-creation of the type a slot holds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "podo/fx/CIFXPool.h"
#include "podo/fx/CIFXTypes.h"
#include "tests/support/AllocGuard.h"

namespace {

TEST(CifxPool, ReadyInstanceOfEveryTypeAtTheOwnersRate) {
    for (CIFXVariant v : {CIFXVariant::MultiEffect, CIFXVariant::Synthesizer}) {
        CIFXPool pool(v, 48000.0f, 3);
        for (int t = 0; t < kCIFXTypeCount; ++t) {
            SCOPED_TRACE(t);
            EXPECT_GE(pool.readyCount(t), 1);
            std::unique_ptr<CIFX> fx;
            {
                MvTest::AllocGuard guard;
                fx = pool.take(t);
            }
            ASSERT_TRUE(fx);
            EXPECT_EQ(fx->type(), mapEffectType(t));
            EXPECT_EQ(fx->variant(), v);
            EXPECT_EQ(fx->sampleRate(), 48000.0f);
            EXPECT_TRUE(fx->ready());
            {
                MvTest::AllocGuard guard;
                EXPECT_TRUE(pool.giveBack(fx));
                EXPECT_FALSE(fx);
            }
            EXPECT_TRUE(pool.restock());
        }
    }
}

TEST(CifxPool, EmptyPlaceGivesNothingUntilRestocked) {
    CIFXPool pool(CIFXVariant::MultiEffect, 44100.0f, 3);
    auto a = pool.take(9);
    ASSERT_TRUE(a);
    {
        MvTest::AllocGuard guard;
        EXPECT_FALSE(pool.take(9));  // never allocates: nothing ready
        EXPECT_FALSE(pool.take(8));  // the separator's type is the same place
    }
    EXPECT_TRUE(pool.restock());
    auto b = pool.take(8);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type(), 9);
    EXPECT_NE(a.get(), b.get());
}

TEST(CifxPool, GivenBackInstancesAreRecycledCleanAtRestock) {
    CIFXPool pool(CIFXVariant::MultiEffect, 44100.0f, 3);
    auto fx = pool.take(13);
    fx->setParameters(0.1f, 0.2f, 0.3f);
    float l[32] = {}, r[32] = {};
    fx->process(l, r, 32);
    CIFX* raw = fx.get();
    ASSERT_TRUE(pool.giveBack(fx));
    EXPECT_TRUE(pool.restock());
    auto again = pool.take(13);
    EXPECT_EQ(again.get(), raw);
    EXPECT_EQ(again->current(0), 0.5f);
    EXPECT_EQ(again->target(1), -1.0f);
}

TEST(CifxPool, RecreatingTheHeldTypeRenewsInPlace) {
    CIFXPool pool(CIFXVariant::Synthesizer, 44100.0f, 2);
    std::unique_ptr<CIFX> slot = pool.take(3);
    CIFX* held = slot.get();
    slot->setParameters(1.0f, 1.0f, 0.0f);
    std::vector<float> l(256, 0.7f), r(256, -0.7f);
    slot->process(l.data(), r.data(), 256);
    {
        MvTest::AllocGuard guard;
        ASSERT_TRUE(pool.recreate(slot, 3));
    }
    EXPECT_EQ(slot.get(), held);
    EXPECT_EQ(slot->current(0), 0.5f);
    // The filter state is clear: silence in gives silence out.
    slot->setParameters(1.0f, 1.0f, 0.0f);
    std::vector<float> z(64, 0.0f), zr(64, 0.0f);
    slot->process(z.data(), zr.data(), 64);
    for (float x : z) EXPECT_EQ(x, 0.0f);

    // Another type: a ready one, the old one given back.
    {
        MvTest::AllocGuard guard;
        ASSERT_TRUE(pool.recreate(slot, 21));
    }
    EXPECT_NE(slot.get(), held);
    EXPECT_EQ(slot->type(), 21);
    // Its place is empty until restocked: re-creating fails and keeps the slot.
    std::unique_ptr<CIFX> other = pool.take(6);
    ASSERT_TRUE(other);
    CIFX* before = slot.get();
    EXPECT_FALSE(pool.recreate(slot, 6));
    EXPECT_EQ(slot.get(), before);
    EXPECT_TRUE(pool.restock());
    EXPECT_TRUE(pool.recreate(slot, 6));
    EXPECT_EQ(slot->type(), 6);
}

TEST(CifxPool, RateChangeOffTheAudioThreadPreparesReadyInstances) {
    CIFXPool pool(CIFXVariant::MultiEffect, 44100.0f, 3);
    EXPECT_TRUE(pool.setSampleRate(96000.0f));
    for (int t : {0, 2, 4, 14, 33}) {
        auto fx = pool.take(t);
        ASSERT_TRUE(fx);
        EXPECT_EQ(fx->sampleRate(), 96000.0f);
    }
    EXPECT_TRUE(pool.setSampleRate(NAN));  // ignored
    EXPECT_EQ(pool.sampleRate(), 96000.0f);
}

// An audio thread takes and gives back while another thread restocks.
TEST(CifxPool, TakeAndGiveBackRunBesideRestock) {
    CIFXPool pool(CIFXVariant::MultiEffect, 48000.0f, 3);
    std::atomic<bool> stop{false};
    std::thread restocker([&] {
        while (!stop.load()) pool.restock();
    });
    std::unique_ptr<CIFX> slots[3];
    int changes = 0;
    {
        MvTest::AllocGuard guard;
        for (int i = 0; i < 20000; ++i) {
            const int t = (i * 7) % kCIFXTypeCount;
            if (pool.recreate(slots[i % 3], t)) ++changes;
        }
    }
    stop = true;
    restocker.join();
    EXPECT_GT(changes, 0);
    for (auto& s : slots) EXPECT_TRUE(pool.giveBack(s));
}

}  // namespace
