#pragma once
// Animations of view properties over time. Each frame has one animator
// that steps all of its animations from one 16 ms timer, running only
// while something is animated. An animation is a target view, a name
// (compared by address), an effect, a timing function and an optional
// listener told "kMsgAnimationFinished" once when the animation ends.
#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "mvui/view/BaseObject.h"
#include "mvui/view/GUITimer.h"

namespace MvUi {

class View;
class ViewContainer;

namespace Animation {

// What an animation changes. start at the first step, update whenever the
// value changed, finish exactly once (cancelled when removed early).
class AnimationTarget : public MvLib::_RefCounted<int, int> {
  public:
    virtual ~AnimationTarget() = default;
    virtual void start(View* target, const char* name) = 0;
    virtual void update(View* target, const char* name, double value) = 0;
    virtual void finish(View* target, const char* name, bool cancelled) = 0;
};

// Elapsed milliseconds since the first step to a value, mostly 0 to 1.
class TimingFunction : public MvLib::_RefCounted<int, int> {
  public:
    virtual ~TimingFunction() = default;
    virtual double valueAt(uint64_t elapsed) = 0;
    virtual bool isFinished(uint64_t elapsed) = 0;
};

class TimingFunctionBase : public TimingFunction {
  public:
    explicit TimingFunctionBase(uint64_t duration) : duration(duration) {}
    bool isFinished(uint64_t elapsed) override { return elapsed >= duration; }
    uint64_t duration;
};

class LinearTimingFunction : public TimingFunctionBase {
  public:
    explicit LinearTimingFunction(uint64_t duration) : TimingFunctionBase(duration) {}
    double valueAt(uint64_t elapsed) override;
};

class PowerTimingFunction : public LinearTimingFunction {
  public:
    PowerTimingFunction(uint64_t duration, float exponent)
        : LinearTimingFunction(duration), exponent(exponent) {}
    double valueAt(uint64_t elapsed) override;
    double exponent;
};

// Piecewise linear through points keyed by whole milliseconds; a key
// keeps the value it was first given.
class InterpolationTimingFunction : public TimingFunctionBase {
  public:
    InterpolationTimingFunction(uint64_t duration, double startValue, double endValue);
    void addPoint(double fraction, double value);
    double valueAt(uint64_t elapsed) override;
    std::map<uint64_t, double> points;
};

// Runs an inner function count times, alternating direction when reverse.
// A pass begins at a whole multiple of the inner duration, so the time a
// pass overran is carried into the next.
class RepeatTimingFunction : public TimingFunction {
  public:
    // Takes over the caller's reference; inner must not be shared.
    RepeatTimingFunction(TimingFunctionBase* inner, unsigned count, bool reverse);
    ~RepeatTimingFunction() override;
    double valueAt(uint64_t elapsed) override;
    bool isFinished(uint64_t elapsed) override;

    TimingFunctionBase* inner;
    uint32_t count;
    bool reverse;
    uint32_t iteration = 0;
    bool backwards = false;

  private:
    uint64_t local(uint64_t t) const;
};

// The sender of "kMsgAnimationFinished"; lives only for that call.
class FinishedMessage : public BaseObject {
  public:
    FinishedMessage(View* target, const char* name, AnimationTarget* effect)
        : target(target), name(name), effect(effect) {}
    View* target;
    const char* name;
    AnimationTarget* effect;
};

class Animator : public BaseObject {
  public:
    class Animation : public BaseObject {
      public:
        Animation(View* target, const char* name, AnimationTarget* effect, TimingFunction* timing,
                  BaseObject* listener);
        // Ends the animation as cancelled unless it finished, then tells
        // the listener; once.
        void end();
        ~Animation() override;
        // True while it runs.
        bool step(int64_t now);

        const char* name;
        MvLib::SharedRef<View> target;
        MvLib::SharedRef<AnimationTarget> effect;
        MvLib::SharedRef<TimingFunction> timing;
        MvLib::SharedRef<BaseObject> listener;
        int64_t startTime = 0;
        double lastValue = -1.0;
        bool finished = false;
        // Ended during a tick: erased after the walk.
        bool dead = false;
    };

    Animator();
    ~Animator() override;

    // Ends an animation of the same view and name first.
    void add(View* target, const char* name, AnimationTarget* effect, TimingFunction* timing,
             BaseObject* listener = nullptr);
    void remove(View* target, const char* name);
    // The number ended; the next tick stops the timer.
    int removeAll(View* target);
    void stopIfIdle();
    // The tick.
    int notify(Notified* sender, const char* message) override;

    std::size_t size() const { return live_; }
    bool isTimerRunning() const { return timer_->isRunning(); }

  private:
    using Slot = std::unique_ptr<Animation>;
    // Ends the record now; its slot is erased at once outside a tick and
    // after the walk inside one, so that the walk stays valid.
    void destroy(std::list<Slot>::iterator it);
    void timerStopped();

    // Records of one view stand together, otherwise in the order added.
    std::list<Slot> animations_;
    std::size_t live_ = 0;
    int walking_ = 0;
    MvLib::SharedRef<GUITimer> timer_;
};

// The four effects every view can use.
class AlphaValueAnimation : public AnimationTarget {
  public:
    AlphaValueAnimation(bool applyOnCancel, double to) : to(to), applyOnCancel(applyOnCancel) {}
    void start(View* target, const char* name) override;
    void update(View* target, const char* name, double value) override;
    void finish(View* target, const char* name, bool cancelled) override;
    double from = 0.0;
    double to;
    bool applyOnCancel;
};

class ViewSizeAnimation : public AnimationTarget {
  public:
    explicit ViewSizeAnimation(const Rect& to) : to(to) {}
    void start(View* target, const char* name) override;
    void update(View* target, const char* name, double value) override;
    void finish(View* target, const char* name, bool cancelled) override;
    Rect from;
    Rect to;
    bool applyOnCancel = true;
};

// Modes: 0 cross-fade; the incoming view slides in from 1 the left,
// 2 the right, 3 the top, 4 the bottom.
class ExchangeViewAnimation : public AnimationTarget {
  public:
    ExchangeViewAnimation(ViewContainer* container, View* outgoing, View* incoming, uint32_t mode);
    ~ExchangeViewAnimation() override;
    void start(View* target, const char* name) override;
    void update(View* target, const char* name, double value) override;
    void finish(View* target, const char* name, bool cancelled) override;
    MvLib::SharedRef<ViewContainer> container;
    MvLib::SharedRef<View> incoming;
    MvLib::SharedRef<View> outgoing;
    uint32_t mode;
    double incomingAlpha = 1.0;
    double outgoingAlpha = 1.0;
};

// The target view must be a control.
class ControlValueAnimation : public AnimationTarget {
  public:
    ControlValueAnimation(bool applyOnCancel, double to) : to(to), applyOnCancel(applyOnCancel) {}
    void start(View* target, const char* name) override;
    void update(View* target, const char* name, double value) override;
    void finish(View* target, const char* name, bool cancelled) override;
    double from = 0.0;
    double to;
    bool applyOnCancel;
};

}  // namespace Animation
}  // namespace MvUi
