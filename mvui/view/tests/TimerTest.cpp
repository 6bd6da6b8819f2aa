// Timers and idle tasks on the headless window layer's manual clock.
#include <gtest/gtest.h>

#include <functional>

#include "mvlib/Logger.h"
#include "mvui/view/GUITimer.h"
#include "mvui/view/IdleTask.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using Sys::Win::ScopedHeadless;

namespace {

struct Target : BaseObject {
    int ticks = 0;
    const Notified* lastSender = nullptr;
    std::function<void()> onTick;
    int notify(Notified* sender, const char* message) override {
        if (message != kMsgTimerFired) return 0;
        ++ticks;
        lastSender = sender;
        if (onTick) onTick();
        return 0;
    }
};

// A timer outliving the headless platform it ran on ends with it, and
// starts anew on the next one without touching that one's timers.
TEST(MvUiTimer, ATimerOutlivingItsPlatformEndsWithIt) {
    Target t, u;
    auto timer = MvLib::makeRef<GUITimer>(&t, 10u);
    {
        ScopedHeadless h;
        EXPECT_TRUE(timer->start());
        EXPECT_EQ(GUITimer::runningCount(), 1u);
    }
    EXPECT_EQ(GUITimer::runningCount(), 0u);
    EXPECT_FALSE(timer->isRunning());
    ScopedHeadless h;
    auto other = MvLib::makeRef<GUITimer>(&u, 10u);
    EXPECT_TRUE(other->start());
    EXPECT_TRUE(timer->start());
    h.platform.advance(10);
    EXPECT_EQ(t.ticks, 1);
    EXPECT_EQ(u.ticks, 1);
    EXPECT_TRUE(timer->stop());
    h.platform.advance(10);
    EXPECT_EQ(t.ticks, 1);
    EXPECT_EQ(u.ticks, 2);
    EXPECT_TRUE(other->stop());
}

TEST(MvUiTimer, StartStopAndPeriods) {
    ScopedHeadless h;
    Target t;
    auto timer = MvLib::makeRef<GUITimer>(&t, 100u);
    EXPECT_FALSE(timer->isRunning());
    h.platform.advance(500);
    EXPECT_EQ(t.ticks, 0);  // made stopped
    EXPECT_TRUE(timer->start());
    EXPECT_TRUE(timer->start());  // one system timer
    EXPECT_EQ(GUITimer::runningCount(), 1u);
    h.platform.advance(100);
    EXPECT_EQ(t.ticks, 1);
    EXPECT_EQ(t.lastSender, static_cast<Notified*>(timer.get()));
    // The same period: false, and the rhythm is kept.
    h.platform.advance(50);
    EXPECT_FALSE(timer->setPeriod(100));
    h.platform.advance(50);
    EXPECT_EQ(t.ticks, 2);
    // Another period on a running timer restarts it.
    EXPECT_TRUE(timer->setPeriod(30));
    h.platform.advance(29);
    EXPECT_EQ(t.ticks, 2);
    h.platform.advance(1);
    EXPECT_EQ(t.ticks, 3);
    EXPECT_TRUE(timer->stop());
    EXPECT_FALSE(timer->stop());
    EXPECT_EQ(GUITimer::runningCount(), 0u);
    // On a stopped timer: true, and it stays stopped.
    EXPECT_TRUE(timer->setPeriod(10));
    EXPECT_FALSE(timer->isRunning());
    h.platform.advance(100);
    EXPECT_EQ(t.ticks, 3);
}

TEST(MvUiTimer, NoTickAfterDestructionEvenWhenAlreadyDue) {
    ScopedHeadless h;
    Target t;
    GUITimer* a = new GUITimer(&t, 10);
    Target killer;
    auto b = MvLib::makeRef<GUITimer>(&killer, 10);
    // b is due at the same moment and runs first; it destroys a, whose tick
    // was already due.
    b->start();
    a->start();
    killer.onTick = [&] {
        if (a) a->release();
        a = nullptr;
    };
    h.platform.advance(10);
    EXPECT_EQ(killer.ticks, 1);
    EXPECT_EQ(t.ticks, 0);
    h.platform.advance(100);
    EXPECT_EQ(t.ticks, 0);
    GUITimer::timerProc(12345);  // an unknown id is dropped
}

TEST(MvUiTimer, ATargetRetimesOrReleasesItsTimerInItsTick) {
    ScopedHeadless h;
    Target t;
    auto* timer = new GUITimer(&t, 10);
    timer->start();
    t.onTick = [&] {
        if (t.ticks == 1) {
            EXPECT_TRUE(timer->setPeriod(50));
        }
        if (t.ticks == 2) {
            timer->release();
            timer = nullptr;
        }
    };
    h.platform.advance(10);
    EXPECT_EQ(t.ticks, 1);
    h.platform.advance(49);
    EXPECT_EQ(t.ticks, 1);
    h.platform.advance(1);
    EXPECT_EQ(t.ticks, 2);
    EXPECT_EQ(timer, nullptr);
    h.platform.advance(500);
    EXPECT_EQ(t.ticks, 2);
    EXPECT_EQ(GUITimer::runningCount(), 0u);
}

struct Task : IdleTask {
    int n = 0;
    std::function<void()> then;
    void onIdle() override {
        ++n;
        if (then) then();
    }
};

TEST(MvUiIdle, UpdaterLivesWhileItHasTasks) {
    ScopedHeadless h;
    Task a;
    a.add();
    a.add();
    ASSERT_NE(IdleTask::Updater::shared(), nullptr);
    EXPECT_EQ(IdleTask::Updater::shared()->taskCount(), 1u);
    EXPECT_EQ(IdleTask::Updater::shared()->period(), 33u);
    h.platform.advance(33);
    EXPECT_EQ(a.n, 1);
    h.platform.advance(66);
    EXPECT_EQ(a.n, 3);
    a.remove();  // one remove unregisters it
    EXPECT_EQ(IdleTask::Updater::shared(), nullptr);
    EXPECT_EQ(GUITimer::runningCount(), 0u);
    a.remove();  // no updater: nothing

    IdleTask::setIdleRate(20);
    a.add();
    EXPECT_EQ(IdleTask::Updater::shared()->period(), 50u);
    IdleTask::setIdleRate(30);
    EXPECT_EQ(IdleTask::Updater::shared()->period(), 50u);  // the existing one keeps its period
    Task other;
    other.remove();  // not listed: nothing changes
    EXPECT_EQ(IdleTask::Updater::shared()->taskCount(), 1u);
    a.remove();
    EXPECT_THROW(IdleTask::setIdleRate(0), std::invalid_argument);
    EXPECT_EQ(IdleTask::idleRate(), 30);
}

TEST(MvUiIdle, ATickMayAddAndRemoveTasks) {
    ScopedHeadless h;
    Task a, b, c;
    a.add();
    b.add();
    // a removes b (not called this tick) and adds c (first called next tick).
    a.then = [&] {
        b.remove();
        c.add();
    };
    h.platform.advance(33);
    EXPECT_EQ(a.n, 1);
    EXPECT_EQ(b.n, 0);
    EXPECT_EQ(c.n, 0);
    a.then = nullptr;
    // c removes every task, itself included: the updater goes in its tick.
    c.then = [&] {
        a.remove();
        c.remove();
    };
    h.platform.advance(33);
    EXPECT_EQ(c.n, 1);
    EXPECT_EQ(IdleTask::Updater::shared(), nullptr);
    h.platform.advance(100);
    EXPECT_EQ(c.n, 1);
}

TEST(MvUiProfileScope, LogsOnceAtDebug) {
    auto& g = MvLib::theGlobalLogger();
    const auto saved = g.threshold();
    // The sink outlives the test: it writes into storage that does too.
    static std::vector<std::u16string> lines;
    lines.clear();
    std::vector<std::u16string>* out = &lines;
    g.addSink([out](const MvLib::Logger::Record& r) {
        if (r.level == MvLib::Logger::DEBUG) out->push_back(r.text);
    });
    {
        ProfileScope quiet(u"Quiet");  // INFO admits no DEBUG line
    }
    g.setThreshold(MvLib::Logger::DEBUG);
    { ProfileScope p(u"Skin::apply"); }
    {
        ProfileScope p(u"Once");
        p.end();
        p.end();
    }
    g.setThreshold(saved);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"Skin::apply took 0ms\n");
    EXPECT_EQ(lines[1], u"Once took 0ms\n");
}

}  // namespace
