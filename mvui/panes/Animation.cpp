/*
 * Drives timed changes of view properties. A timer message reaches Animator::notify, which reads
 * the clock once and steps the live records; a record turns its elapsed time into a value through
 * its timing function and hands that to its effect, which writes the view. A record that reports
 * its end goes through destroy to end, where the listener is told. Effects and listeners may call
 * back into the animator, so the list relies on shared state: dead marks ended records, live_
 * counts the others, and walking_ holds back erasure while the list is walked.
 */
#include "mvui/panes/Animation.h"

#include <cmath>

#include "mvlib/Logger.h"
#include "mvui/controls/Control.h"
#include "mvui/view/UiClock.h"
#include "mvui/view/ViewContainer.h"

namespace MvUi {
namespace Animation {

namespace {

MvLib::Logger::Line debugLine() {
    return MvLib::Logger::Line(MvLib::theGlobalLogger(), MvLib::Logger::DEBUG);
}

// NaN counts as the end: a zero duration is over at once.
double clampUnit(double x) {
    if (x >= 1.0 || std::isnan(x)) return 1.0;
    if (x <= 0.0) return 0.0;
    return x;
}

}  // namespace

double LinearTimingFunction::valueAt(uint64_t elapsed) {
    return clampUnit(double(elapsed) / double(duration));
}

double PowerTimingFunction::valueAt(uint64_t elapsed) {
    // The inner clamp keeps the base within 0 to 1; the outer one catches a negative exponent,
    // where a base of 0 gives infinity. Exponent 2 at half the duration gives 0.25.
    return clampUnit(std::pow(clampUnit(double(elapsed) / double(duration)), exponent));
}

InterpolationTimingFunction::InterpolationTimingFunction(uint64_t duration, double startValue,
                                                         double endValue)
    : TimingFunctionBase(duration) {
    points.emplace(0, startValue);
    points.emplace(uint32_t(duration), endValue);
}

void InterpolationTimingFunction::addPoint(double fraction, double value) {
    // The key is cut to a whole millisecond: fraction 0.333 of 200 ms becomes 66.
    points.emplace(uint32_t(double(duration) * fraction), value);
}

// Walks the points from the latest back, with u and vu holding the point after the current one,
// until t lies between the two. With 0 at 0 ms, 0.8 at 100 and 1 at 200, t = 150 gives 0.8 +
// 50/100 * 0.2 = 0.9.
double InterpolationTimingFunction::valueAt(uint64_t t) {
    uint64_t u = duration;
    double vu = points.emplace(u, 0.0).first->second;
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        const uint64_t k = it->first;
        const double v = it->second;
        if (k == t) return v;
        if (k < t && u > t) return v + double(t - k) / double(u - k) * (vu - v);
        u = k;
        vu = v;
    }
    return 1.0;
}

RepeatTimingFunction::RepeatTimingFunction(TimingFunctionBase* inner, unsigned count, bool reverse)
    : inner(inner), count(count), reverse(reverse) {}

RepeatTimingFunction::~RepeatTimingFunction() {
    delete inner;
}

uint64_t RepeatTimingFunction::local(uint64_t t) const {
    return iteration == 0 ? t : t - uint64_t(iteration) * inner->duration;
}

double RepeatTimingFunction::valueAt(uint64_t elapsed) {
    const double v = inner->valueAt(local(elapsed));
    return backwards ? 1.0 - v : v;
}

// Not a plain query: a completed pass advances iteration and may flip the direction, so it must be
// called once per step and after valueAt. With an inner duration of 100 and count 2, a call at 105
// begins the second pass, at 121 the inner function sees 21, and the first call from 200 on
// returns true. A count of 0 still plays one pass.
bool RepeatTimingFunction::isFinished(uint64_t elapsed) {
    if (!inner->isFinished(local(elapsed))) return false;
    ++iteration;
    if (reverse) backwards = !backwards;
    return iteration >= count;
}

Animator::Animation::Animation(View* target, const char* name, AnimationTarget* effect,
                               TimingFunction* timing, BaseObject* listener)
    : name(name), target(target), effect(effect), timing(timing), listener(listener) {}

Animator::Animation::~Animation() {
    end();
    listener.reset();
    timing.reset();
    effect.reset();
    target.reset();
}

void Animator::Animation::end() {
    if (dead) return;
    // Set before any callback, so that an effect or listener removing this animation again cannot
    // end it twice.
    dead = true;
    View* view = target.get();
    if (!finished) {
        debugLine() << u"Animation removed: " << static_cast<const void*>(view) << u" - " << name;
        finished = true;
        if (effect) effect->finish(view, name, true);
    }
    // Told here and not in step, so completed and removed animations reach the listener the same
    // way, after the effect's finish.
    if (listener) {
        auto message = MvLib::makeRef<FinishedMessage>(view, name, effect.get());
        listener->notify(message.get(), kMsgAnimationFinished);
    }
}

bool Animator::Animation::step(int64_t now) {
    View* view = target.get();
    // Zero means not started: time counts from the first tick that steps the record, not from add.
    if (startTime == 0) {
        debugLine() << u"Animation start: " << static_cast<const void*>(view) << u" - " << name;
        if (effect) effect->start(view, name);
        startTime = now;
    }
    // The clock counts 10000 units to the millisecond, so a difference of 1600000 is 160 ms.
    const uint64_t elapsed = uint64_t((now - startTime) / 10000);
    const double v = timing->valueAt(elapsed);
    // lastValue starts at -1, so a first value of 0 still reaches the effect.
    if (v != lastValue) {
        if (effect) effect->update(view, name, v);
        lastValue = v;
    }
    if (!timing->isFinished(elapsed)) return true;
    if (!finished) {
        // Set before the effect's finish, so that a removal from inside it does not finish the
        // effect again as cancelled.
        finished = true;
        if (effect) effect->finish(view, name, false);
    }
    debugLine() << u"Animation finished: " << static_cast<const void*>(view) << u" - " << name;
    return false;
}

Animator::Animator() : timer_(MvLib::SharedRef<GUITimer>::adopt(new GUITimer(this, 16))) {
    debugLine() << u"Animator added: " << static_cast<const void*>(this);
}

Animator::~Animator() {
    // The timer goes first; timerStopped tests for it because a listener told below can call
    // remove.
    timer_.reset();
    ++walking_;  // listeners told now must not erase under the loop
    for (auto it = animations_.begin(); it != animations_.end(); ++it)
        if (!(*it)->dead) destroy(it);
    animations_.clear();
}

void Animator::destroy(std::list<Slot>::iterator it) {
    // Counted down before the callbacks, so a listener that adds an animation from here sees the
    // right count and starts the timer if needed.
    --live_;
    if (walking_) {
        // The record may be the one stepping: it is freed after the walk.
        (*it)->end();
        return;
    }
    Slot record = std::move(*it);
    animations_.erase(it);
    record.reset();  // may call back into the animator
}

void Animator::timerStopped() {
    if (timer_) timer_->stop();
    debugLine() << u"Animation timer stopped";
}

void Animator::add(View* target, const char* name, AnimationTarget* effect, TimingFunction* timing,
                   BaseObject* listener) {
    // When nothing else is live this also stops the timer, which is then started again below.
    remove(target, name);
    if (live_ == 0) {
        debugLine() << u"Animation timer started";
        timer_->start();
    }
    // After the last record of the same view, else at the end.
    auto at = animations_.end();
    for (auto it = animations_.begin(); it != animations_.end(); ++it)
        if (!(*it)->dead && (*it)->target.get() == target) at = std::next(it);
    animations_.insert(at, std::make_unique<Animation>(target, name, effect, timing, listener));
    ++live_;
    debugLine() << u"New animation added: " << static_cast<const void*>(target) << u" - " << name;
}

void Animator::remove(View* target, const char* name) {
    for (auto it = animations_.begin(); it != animations_.end(); ++it) {
        if (!(*it)->dead && (*it)->target.get() == target && (*it)->name == name) {
            destroy(it);
            // Outside a walk the iterator is no longer valid here, so the loop must not advance
            // it.
            break;
        }
    }
    if (live_ == 0) timerStopped();
}

int Animator::removeAll(View* target) {
    int n = 0;
    for (auto it = animations_.begin(); it != animations_.end();) {
        auto next = std::next(it);
        if (!(*it)->dead && (*it)->target.get() == target) {
            destroy(it);
            ++n;
        }
        it = next;
    }
    return n;
}

void Animator::stopIfIdle() {
    if (live_ == 0) timerStopped();
}

int Animator::notify(Notified*, const char* message) {
    if (message != kMsgTimerFired) return 0;
    // A callback may drop the last other reference to the animator; this one keeps it alive until
    // the tick is done.
    MvLib::SharedRef<Animator> self(this);
    const int64_t now = uiClockNow();
    ++walking_;
    for (auto it = animations_.begin(); it != animations_.end(); ++it) {
        if ((*it)->dead) continue;  // removed earlier in this walk
        // step can end its own record through a callback; the second test keeps live_ from being
        // counted down twice.
        if (!(*it)->step(now) && !(*it)->dead) destroy(it);
    }
    // Only the outermost walk erases, since an inner one could free a record that an outer one is
    // still stepping.
    if (--walking_ == 0) {
        for (auto it = animations_.begin(); it != animations_.end();)
            it = (*it)->dead ? animations_.erase(it) : std::next(it);
    }
    if (live_ == 0) timerStopped();
    return 1;
}

void AlphaValueAnimation::start(View* target, const char*) {
    // Read at the first step, so the fade begins at whatever alpha the view has then.
    from = target->alpha;
}

void AlphaValueAnimation::update(View* target, const char*, double v) {
    target->alpha = float((to - from) * v + from);
}

void AlphaValueAnimation::finish(View* target, const char*, bool cancelled) {
    if (!cancelled || applyOnCancel) target->alpha = float(to);
}

namespace {

void resizeAndRecompute(View* view, const Rect& r) {
    view->setViewSize(r, true, true);
    view->notify(view, kMsgRecomputeSize);
}

}  // namespace

void ViewSizeAnimation::start(View* target, const char*) {
    target->getViewSize(from);
}

void ViewSizeAnimation::update(View* target, const char*, double v) {
    // Rounds to whole units: 100 to 200 at 0.333 gives 133. Ticks that move no edge then cause no
    // resize.
    auto at = [v](double a, double b) { return std::floor((b - a) * v + a + 0.5); };
    const Rect r(at(from.left, to.left), at(from.top, to.top), at(from.right, to.right),
                 at(from.bottom, to.bottom));
    Rect current;
    target->getViewSize(current);
    if (r.left == current.left && r.top == current.top && r.right == current.right &&
        r.bottom == current.bottom)
        return;
    resizeAndRecompute(target, r);
}

void ViewSizeAnimation::finish(View* target, const char*, bool) {
    Rect current;
    target->getViewSize(current);
    if (current.left == to.left && current.top == to.top && current.right == to.right &&
        current.bottom == to.bottom)
        return;
    resizeAndRecompute(target, to);
}

ExchangeViewAnimation::ExchangeViewAnimation(ViewContainer* container, View* outgoing, View* incoming,
                                             uint32_t mode)
    : container(container), incoming(incoming), outgoing(outgoing), mode(mode) {
    if (container) container->addView(incoming);
    // The incoming view may already be in the container, so its alpha is saved and it stays
    // invisible until the first step.
    incomingAlpha = incoming->alpha;
    incoming->alpha = 0;
}

ExchangeViewAnimation::~ExchangeViewAnimation() {
    outgoing.reset();
    incoming.reset();
    container.reset();
}

void ExchangeViewAnimation::start(View*, const char*) {
    if (mode == 0)
        outgoingAlpha = outgoing->alpha;
    else
        incoming->alpha = float(incomingAlpha);
}

void ExchangeViewAnimation::update(View*, const char*, double v) {
    if (mode == 0) {
        outgoing->alpha = float(outgoingAlpha - outgoingAlpha * v);
        incoming->alpha = float(incomingAlpha * v);
        return;
    }
    if (mode > 4) return;
    Rect r = incoming->viewRect;
    const Rect& o = outgoing->viewRect;
    const double w = r.getWidth(), h = r.getHeight();
    switch (mode) {
        case 1:
            // The view keeps its size and starts just outside the outgoing one: with o.left 0 and
            // width 100, values 0, 0.25 and 1 put left at -100, -75 and 0.
            r.left = o.left - w * (1 - v);
            r.right = r.left + w;
            break;
        case 2:
            r.left = o.right - w * v;
            r.right = r.left + w;
            break;
        case 3:
            r.top = o.top - h * (1 - v);
            r.bottom = r.top + h;
            break;
        default:
            r.top = o.bottom - h * v;
            r.bottom = r.top + h;
            break;
    }
    // Invalidated before and after the move, so that both the area left and the area newly covered
    // are redrawn.
    incoming->invalidate();
    incoming->setViewSize(r, true, true);
    incoming->invalidate();
}

void ExchangeViewAnimation::finish(View* target, const char* name, bool cancelled) {
    // A removed exchange jumps to its end state; a completed one relies on its last update having
    // been given 1.
    if (cancelled) update(target, name, 1.0);
    if (container)
        container->removeView(outgoing.get());
    else if (ViewContainer* parent = outgoing->getParent())
        parent->removeView(outgoing.get());
}

void ControlValueAnimation::start(View* target, const char*) {
    from = static_cast<Control*>(target)->getValue();
}

void ControlValueAnimation::update(View* target, const char*, double v) {
    static_cast<Control*>(target)->setValue((to - from) * v + from);
}

// Sets the end value even when the last timing value was not 1, as after a repeat that ends on a
// backward pass.
void ControlValueAnimation::finish(View* target, const char*, bool cancelled) {
    if (!cancelled || applyOnCancel) static_cast<Control*>(target)->setValue(to);
}

}  // namespace Animation
}  // namespace MvUi
