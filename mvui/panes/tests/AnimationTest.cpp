// The animator and its timing functions and effects, stepped on the
// headless layer's manual clock at the animator's 16 ms period.
#include <gtest/gtest.h>

#include <functional>

#include "mvlib/Logger.h"
#include "mvui/controls/Control.h"
#include "mvui/panes/Animation.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/tests/TreeHelpers.h"
#include "mvui/view/GUITimer.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using namespace MvUi::Animation;
using MvUiTest::Box;
using MvUiTest::HeadlessFrame;
using MvUiTest::Leaf;
using MvUiTest::Log;
using Sys::Win::ScopedHeadless;

namespace {

// The view and the name together identify a running animation: animating the same view under the
// same name replaces the record, while another name runs beside it.
const char kFade[] = "fade";
const char kMove[] = "move";

std::string num(double v) {
    return MvUiTest::num(v);
}

// Writes each callback into the same log the listener uses, so one list shows the order of effect
// calls and listener calls. The log is a plain pointer and has to outlive the effect.
struct RecordingEffect : AnimationTarget {
    Log* log;
    explicit RecordingEffect(Log* l) : log(l) {}
    void start(View*, const char* name) override { log->add(std::string("start ") + name); }
    void update(View*, const char* name, double v) override {
        log->add(std::string("update ") + name + " " + num(v));
    }
    void finish(View*, const char* name, bool cancelled) override {
        log->add(std::string("finish ") + name + (cancelled ? " cancelled" : ""));
    }
};

struct Listener : BaseObject {
    Log* log;
    std::function<void()> onFinished;
    explicit Listener(Log* l) : log(l) {}
    int notify(Notified* sender, const char* message) override {
        // The sender is a FinishedMessage for this message alone, so the check has to come before
        // the cast below.
        if (message != kMsgAnimationFinished) return 0;
        auto* m = static_cast<FinishedMessage*>(sender);
        log->add(std::string("told ") + m->name);
        // Runs inside the animator's own call and after the "told" line is logged, so whatever the
        // callback causes appears behind that line.
        if (onFinished) onFinished();
        return 0;
    }
};

// DEBUG lines of the global logger while a capture exists.
struct LogCapture {
    // The sink stays in the global logger after a capture is gone, so it reaches the current
    // capture through this pointer, which is null between captures.
    static std::vector<std::u16string>*& target() {
        static std::vector<std::u16string>* t = nullptr;
        return t;
    }
    std::vector<std::u16string> lines;
    MvLib::Logger::Level saved;
    LogCapture() {
        // Shared by all captures. Without it each new capture would add one more sink, and a line
        // would be recorded once per sink.
        static bool sinkAdded = false;
        auto& g = MvLib::theGlobalLogger();
        if (!sinkAdded) {
            g.addSink([](const MvLib::Logger::Record& r) {
                if (target() && r.level == MvLib::Logger::DEBUG) target()->push_back(r.text);
            });
            sinkAdded = true;
        }
        saved = g.threshold();
        g.setThreshold(MvLib::Logger::DEBUG);
        // Points into this object, and the destructor sets it back to null. Captures therefore
        // must not be nested: when the inner one ends, the outer one records nothing more.
        target() = &lines;
    }
    ~LogCapture() {
        target() = nullptr;
        MvLib::theGlobalLogger().setThreshold(saved);
    }
};

struct AnimatorFixture : ::testing::Test {
    // Declared before the frame, so the headless layer and its clock are in place when the frame
    // is built and are still there when it is destroyed.
    ScopedHeadless headless;
    HeadlessFrame f{200, 200};
    // Members are destroyed in reverse order, so the log goes before the frame. A test has to end
    // its recording animations before it returns, or the frame would cancel them into a log that
    // no longer exists.
    Log log;
    MvLib::SharedRef<Leaf> view = MvLib::makeRef<Leaf>();
    MvLib::SharedRef<Listener> listener = MvLib::makeRef<Listener>(&log);
    void SetUp() override {
        view->setViewSize(Rect(10, 10, 50, 30));
        f->addView(view.get());
    }
    Animator& animator() { return *f->getAnimator(); }
    // Callers pass .get() of this temporary, which dies at the end of the animate() statement, so
    // the running record needs its own reference. The same holds for linear().
    MvLib::SharedRef<AnimationTarget> effect() { return MvLib::makeRef<RecordingEffect>(&log); }
    static MvLib::SharedRef<TimingFunction> linear(uint64_t ms) {
        return MvLib::makeRef<LinearTimingFunction>(ms);
    }
    // The first tick after animate() starts the animation at elapsed 0, so n ticks reach (n - 1) ×
    // 16 ms. For example, tick(3) ends at 32 ms.
    void tick(int n = 1) { headless.platform.advance(16u * unsigned(n)); }
};

TEST(MvUiTimingFunction, Examples) {
    auto interp = MvLib::makeRef<InterpolationTimingFunction>(100, 0.0, 10.0);
    interp->addPoint(0.5, 2.0);
    interp->addPoint(0.5, 7.0);  // the first value stays
    struct Case {
        const char* what;
        TimingFunction* fn;
        uint64_t t;
        double value;
        bool finished;
    };
    auto lin = MvLib::makeRef<LinearTimingFunction>(200);
    auto zero = MvLib::makeRef<LinearTimingFunction>(0);
    auto pow2 = MvLib::makeRef<PowerTimingFunction>(100, 2.0f);
    // The interpolation runs through (0, 0), (50 ms, 2) and (100 ms, 10): 25 ms is halfway to 2
    // and gives 1, 75 ms is halfway from 2 to 10 and gives 6. At 101 ms the expected value is 1,
    // not the end value 10. The power function gives 0.5² = 0.25 at half time.
    const Case cases[] = {
        {"linear 50", lin.get(), 50, 0.25, false},     {"linear 199", lin.get(), 199, 0.995, false},
        {"linear 200", lin.get(), 200, 1.0, true},     {"linear 250", lin.get(), 250, 1.0, true},
        {"zero at 0", zero.get(), 0, 1.0, true},       {"power 50", pow2.get(), 50, 0.25, false},
        {"interp 0", interp.get(), 0, 0.0, false},     {"interp 25", interp.get(), 25, 1.0, false},
        {"interp 50", interp.get(), 50, 2.0, false},   {"interp 75", interp.get(), 75, 6.0, false},
        {"interp 100", interp.get(), 100, 10.0, true}, {"interp 101", interp.get(), 101, 1.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.fn->valueAt(c.t), c.value) << c.what;
        EXPECT_EQ(c.fn->isFinished(c.t), c.finished) << c.what;
    }
    // With a zero duration only the start point exists.
    auto zeroInterp = MvLib::makeRef<InterpolationTimingFunction>(0, 3.0, 9.0);
    EXPECT_EQ(zeroInterp->points.size(), 1u);
    EXPECT_DOUBLE_EQ(zeroInterp->valueAt(0), 3.0);
}

TEST(MvUiTimingFunction, RepeatCarriesOverrunAndReverses) {
    auto r = MvLib::makeRef<RepeatTimingFunction>(new LinearTimingFunction(100), 2u, true);
    // Asked as a step asks: the value, then the end.
    EXPECT_DOUBLE_EQ(r->valueAt(50), 0.5);
    // isFinished() does more than answer: it is the call that moves on to the next pass. The pairs
    // below have to stay in this order and with rising times.
    EXPECT_FALSE(r->isFinished(50));
    EXPECT_DOUBLE_EQ(r->valueAt(110), 1.0);
    EXPECT_FALSE(r->isFinished(110));  // the first pass ends; 10 ms carried over
    EXPECT_TRUE(r->backwards);
    // The second pass counts from 100 ms, not from 110 where its start was noticed. 25 ms into a
    // backward pass gives 1 - 0.25 = 0.75.
    EXPECT_DOUBLE_EQ(r->valueAt(125), 0.75);
    EXPECT_FALSE(r->isFinished(125));
    // The second pass is over at 200 ms and the count of 2 is used up.
    EXPECT_TRUE(r->isFinished(200));
    // A count of 0 behaves like 1.
    auto once = MvLib::makeRef<RepeatTimingFunction>(new LinearTimingFunction(100), 0u, false);
    EXPECT_TRUE(once->isFinished(100));
}

TEST_F(AnimatorFixture, MadeOnceAndLogsInOrder) {
    // Has to exist before the first getAnimator(), because making the animator already logs the
    // first expected line.
    LogCapture capture;
    Animator* a = f->getAnimator();
    EXPECT_EQ(f->getAnimator(), a);
    EXPECT_FALSE(a->isTimerRunning());
    view->animate(kFade, effect().get(), linear(32).get(), listener.get());
    EXPECT_TRUE(a->isTimerRunning());
    tick(3);
    EXPECT_FALSE(a->isTimerRunning());
    std::vector<std::u16string> heads;
    // Keeps the text before the colon. In a line without one find() gives npos, so min() picks
    // size() - 1 and just the last character is dropped.
    for (auto& l : capture.lines) heads.push_back(l.substr(0, std::min(l.find(u':'), l.size() - 1)));
    const std::vector<std::u16string> want = {
        u"Animator added",  u"Animation timer stopped", u"Animation timer started", u"New animation added",
        u"Animation start", u"Animation finished",      u"Animation timer stopped"};
    EXPECT_EQ(heads, want);
    // Index 3 is the "New animation added" line; the name stands behind the part cut off above.
    EXPECT_NE(capture.lines[3].find(u" - fade"), std::u16string::npos);
    // The three ticks see 0, 16 and 32 of 32 ms. The last one both updates to 1 and finishes, and
    // the effect hears of the end before the listener does.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"start fade", "update fade 0", "update fade 0.5",
                                                    "update fade 1", "finish fade", "told fade"}));
}

TEST_F(AnimatorFixture, ReplacedByNameEndsTheOldOneCancelled) {
    view->animate(kFade, effect().get(), linear(100).get(), listener.get());
    // Starts the first fade. The move is added after this tick, so it never starts, yet it is
    // reported as cancelled further down.
    tick();
    view->animate(kMove, effect().get(), linear(100).get(), listener.get());  // another name: both run
    EXPECT_EQ(animator().size(), 2u);
    log.take();
    view->animate(kFade, effect().get(), linear(100).get(), listener.get());
    // The old record ends inside animate() itself, without waiting for a tick. The new one has
    // logged nothing yet because it starts on the next tick.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"finish fade cancelled", "told fade"}));
    EXPECT_EQ(animator().size(), 2u);
    EXPECT_EQ(view->removeAllAnimations(), 2);
    // The move comes first: the replacement fade was added after it, and records are cancelled in
    // the order they were added.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"finish move cancelled", "told move",
                                                    "finish fade cancelled", "told fade"}));
    EXPECT_TRUE(animator().isTimerRunning());  // the next tick stops it
    tick();
    EXPECT_FALSE(animator().isTimerRunning());
}

TEST_F(AnimatorFixture, ZeroDurationRunsInOneTick) {
    view->animate(kFade, effect().get(), linear(0).get(), listener.get());
    EXPECT_TRUE(log.take().empty());  // adding starts nothing
    tick();
    // With no duration the first step is also the last: there is no update at 0, just the final
    // value 1.
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"start fade", "update fade 1", "finish fade", "told fade"}));
    EXPECT_EQ(animator().size(), 0u);
}

TEST_F(AnimatorFixture, RemovedBeforeTheFirstTick) {
    view->animate(kFade, effect().get(), linear(100).get(), listener.get());
    view->removeAnimation(kFade);
    // An animation that never started still reports its end to both effect and listener, so a
    // finish can arrive without a start before it.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"finish fade cancelled", "told fade"}));
    EXPECT_FALSE(animator().isTimerRunning());
    // Unattached views have no animator.
    auto loose = MvLib::makeRef<Leaf>();
    loose->animate(kFade, effect().get(), linear(100).get(), listener.get());
    // The animate() call above left no record, and neither the effect nor the listener is called.
    EXPECT_EQ(loose->removeAllAnimations(), 0);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(AnimatorFixture, TickSurvivesListenersRemovingOtherRecords) {
    auto other = MvLib::makeRef<Leaf>();
    f->addView(other.get());
    auto third = MvLib::makeRef<Leaf>();
    f->addView(third.get());
    // The first ends at once and its listener removes the record after it
    // and adds one for a third view, which the same walk visits.
    listener->onFinished = [&] {
        // This runs while the animator is walking its records, so it tests removal and insertion
        // in the middle of the walk.
        other->removeAnimation(kMove);
        third->animate(kFade, effect().get(), linear(0).get());
    };
    // The order of these two calls matters. The view's record has to be stepped first, so that its
    // listener removes the move before that one starts.
    view->animate(kFade, effect().get(), linear(0).get(), listener.get());
    other->animate(kMove, effect().get(), linear(100).get());
    tick();
    // The move shows a cancel but no start. The last three lines belong to the third view, which
    // has no listener and so no "told" line.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"start fade", "update fade 1", "finish fade", "told fade",
                                                    "finish move cancelled", "start fade", "update fade 1",
                                                    "finish fade"}));
    EXPECT_EQ(animator().size(), 0u);
    EXPECT_FALSE(animator().isTimerRunning());
    // An effect removing its own animation while it steps.
    struct SelfRemoving : RecordingEffect {
        using RecordingEffect::RecordingEffect;
        void update(View* v, const char* n, double x) override {
            RecordingEffect::update(v, n, x);
            // Ends the record whose update is still on the call stack. The log below has to show a
            // single finish, so the step must not touch the record again.
            v->removeAnimation(n);
        }
    };
    // No listener is passed: onFinished is still set and would animate the third view again,
    // adding lines to the log.
    view->animate(kFade, MvLib::makeRef<SelfRemoving>(&log).get(), linear(100).get());
    tick();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"start fade", "update fade 0", "finish fade cancelled"}));
    EXPECT_EQ(animator().size(), 0u);
}

TEST_F(AnimatorFixture, FrameDestructionCancels) {
    view->animate(kFade, effect().get(), linear(100).get(), listener.get());
    tick();
    log.take();
    // Drops the frame while the fixture still holds the view, the listener and the log, so the
    // cancel calls have live objects to reach.
    f.frame.reset();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"finish fade cancelled", "told fade"}));
}

TEST_F(AnimatorFixture, ClosingCancelsAndFreesAFrameAnimatingItself) {
    const auto held = f->refCount();
    // The frame owns the animator and the record refers back to the frame, a cycle that would keep
    // the frame alive until the animation ended. Closing has to break it.
    f->animate(kFade, effect().get(), linear(5000).get(), listener.get());
    view->animate(kMove, effect().get(), linear(5000).get(), listener.get());
    tick();
    log.take();
    EXPECT_GT(f->refCount(), held);  // the running record holds the frame
    f->close();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"finish fade cancelled", "told fade",
                                                    "finish move cancelled", "told move"}));
    EXPECT_EQ(f->refCount(), held);
    // 400 ticks are 6400 ms, longer than both 5000 ms animations, so a record left behind would
    // have shown itself.
    tick(400);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(AnimatorFixture, AlphaEffect) {
    for (bool applyOnCancel : {false, true}) {
        // The effect is given the end value alone and starts from the view's current alpha, so
        // each round has to begin at 1 for half time to give 0.5.
        view->alpha = 1.0f;
        view->animate(kFade, MvLib::makeRef<AlphaValueAnimation>(applyOnCancel, 0.0).get(), linear(64).get());
        tick(3);  // elapsed 32
        EXPECT_FLOAT_EQ(view->alpha, 0.5f);
        view->removeAnimation(kFade);
        EXPECT_FLOAT_EQ(view->alpha, applyOnCancel ? 0.0f : 0.5f) << applyOnCancel;
    }
    view->alpha = 0.2f;
    view->animate(kFade, MvLib::makeRef<AlphaValueAnimation>(false, 1.0).get(), linear(32).get());
    tick(3);
    // The flag matters for a cancel alone: an animation that runs to its end reaches the target
    // with applyOnCancel false as well.
    EXPECT_FLOAT_EQ(view->alpha, 1.0f);
}

TEST_F(AnimatorFixture, ViewSizeEffectRoundsAndRecomputes) {
    auto box = MvLib::makeRef<Box>(&log, "box");
    box->setViewSize(Rect(0, 0, 200, 200));
    // The fixture put the view straight into the frame. It moves into the box so that its size
    // messages reach a parent that logs them.
    f->removeView(view.get());
    box->addView(view.get());
    f->addView(box.get());
    view->setViewSize(Rect(0, 0, 10, 10));
    auto recomputes = [&] {
        int n = 0;
        for (auto& l : log.take()) n += l == "box kMsgRecomputeSize";
        return n;
    };
    // Empties the log of what the setup above caused, so the counts below start from zero.
    recomputes();
    view->animate(kMove, MvLib::makeRef<ViewSizeAnimation>(Rect(0, 0, 15, 21)).get(), linear(32).get());
    tick(2);  // 0.5: 12.5 and 15.5 round up
    EXPECT_EQ(view->viewRect, Rect(0, 0, 13, 16));
    EXPECT_EQ(recomputes(), 1);
    tick();
    EXPECT_EQ(view->viewRect, Rect(0, 0, 15, 21));
    EXPECT_EQ(recomputes(), 1);  // the finish finds it in place
    // Cancelled early, it still lands on the target.
    view->animate(kMove, MvLib::makeRef<ViewSizeAnimation>(Rect(5, 5, 25, 25)).get(), linear(1000).get());
    tick();
    // One tick is elapsed 0, so the view has not moved yet; the cancel itself places it. Unlike
    // the alpha effect, this one takes no flag for that.
    view->removeAnimation(kMove);
    EXPECT_EQ(view->viewRect, Rect(5, 5, 25, 25));
}

TEST_F(AnimatorFixture, ExchangeModes) {
    struct Case {
        uint32_t mode;
        Rect half;  // the incoming view at 0.5
    };
    // The views are 40 × 20 at (100, 0). In mode 1 the incoming one travels from x 60 to 100 and
    // is at 80 halfway; mode 2 comes from the right, 3 from above and 4 from below. Modes 0 and 7
    // do not move it.
    const Case cases[] = {
        {0, Rect(100, 0, 140, 20)},   {1, Rect(80, 0, 120, 20)},   {2, Rect(120, 0, 160, 20)},
        {3, Rect(100, -10, 140, 10)}, {4, Rect(100, 10, 140, 30)}, {7, Rect(100, 0, 140, 20)},
    };
    for (const Case& c : cases) {
        auto box = MvLib::makeRef<Box>();
        box->setViewSize(Rect(0, 0, 200, 200));
        f->addView(box.get());
        auto out = MvLib::makeRef<Leaf>();
        out->setViewSize(Rect(100, 0, 140, 20));
        box->addView(out.get());
        auto in = MvLib::makeRef<Leaf>();
        in->setViewSize(Rect(100, 0, 140, 20));
        // The constructor already adds the incoming view to the box and makes it fully
        // transparent, before any tick.
        auto fx = MvLib::makeRef<ExchangeViewAnimation>(box.get(), out.get(), in.get(), c.mode);
        EXPECT_TRUE(box->isDirectChild(in.get()));
        EXPECT_FLOAT_EQ(in->alpha, 0.0f);
        box->animate(kMove, fx.get(), linear(32).get());
        tick(2);
        EXPECT_EQ(in->viewRect, c.half) << c.mode;
        // Mode 0 is a cross-fade with both views at half alpha. In the other modes both are opaque
        // at this point, so the incoming view's alpha of 0 has been lifted.
        EXPECT_FLOAT_EQ(in->alpha, c.mode == 0 ? 0.5f : 1.0f) << c.mode;
        EXPECT_FLOAT_EQ(out->alpha, c.mode == 0 ? 0.5f : 1.0f) << c.mode;
        tick();
        if (c.mode >= 1 && c.mode <= 4) {
            EXPECT_EQ(in->viewRect, out->viewRect) << c.mode;
        }
        // The finish takes the outgoing view out of the box. The local reference keeps it alive,
        // so its rectangle could still be read above.
        EXPECT_FALSE(box->isDirectChild(out.get())) << c.mode;
        EXPECT_TRUE(box->isDirectChild(in.get())) << c.mode;
        f->removeView(box.get());
    }
}

TEST_F(AnimatorFixture, ControlValueEffect) {
    struct Plain : Control {};
    for (bool applyOnCancel : {false, true}) {
        auto c = MvLib::makeRef<Plain>();
        c->setViewSize(Rect(0, 0, 10, 10));
        f->addView(c.get());
        c->setValue(0.2);
        c->animate(kMove, MvLib::makeRef<ControlValueAnimation>(applyOnCancel, 0.6).get(), linear(64).get());
        tick(3);
        // Three ticks are 32 of 64 ms, halfway from 0.2 to 0.6. The cancel below then either jumps
        // to 0.6 or leaves the value here.
        EXPECT_DOUBLE_EQ(c->getValue(), 0.4);
        c->removeAnimation(kMove);
        EXPECT_DOUBLE_EQ(c->getValue(), applyOnCancel ? 0.6 : 0.4);
    }
}

}  // namespace
