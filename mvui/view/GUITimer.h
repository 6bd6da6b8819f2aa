#pragma once
// Periodic timers on the window layer's monotonic timers, serviced from
// the idle pump (the host's editor idle calls) and from modal loops. All
// toolkit timers share one callback that looks the expiring id up in a
// table of running timers and sends "timer fired" to the timer's target.
#include <cstdint>
#include <string>

#include "mvui/view/BaseObject.h"

namespace MvUi {

class GUITimer : public BaseObject {
  public:
    // Stopped; the target is not owned.
    GUITimer(Notified* target, unsigned period) : period_(period), target_(target) {}
    ~GUITimer() override;

    // True when the timer runs afterwards; a running timer is left alone.
    bool start();
    // False when it was stopped.
    bool stop();
    // False and nothing changes for the current period; otherwise a running
    // timer restarts with the new period.
    bool setPeriod(unsigned period);

    unsigned getPeriod() const { return period_; }
    uintptr_t getTimerId() const { return timerId_; }
    bool isRunning() const { return timerId_ != 0 || waiting_; }

    // The shared callback: an id no longer in the table (a tick that was
    // already due when its timer stopped) is dropped.
    static void timerProc(uintptr_t id);
    static std::size_t runningCount();

  private:
    unsigned period_;
    Notified* target_;
    uintptr_t timerId_ = 0;
    // Started before the window layer was loaded: it starts when it is.
    bool waiting_ = false;
};

// The toolkit's clock: monotonic, in 100-ns units. A wall clock could step
// back and turn a duration negative or huge.
int64_t monotonicNow();

// A named stopwatch that writes "NAME took Nms" at DEBUG once.
class ProfileScope {
  public:
    explicit ProfileScope(std::u16string name) : name_(std::move(name)), start_(monotonicNow()) {}
    ~ProfileScope() { end(); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

    void restart() { start_ = monotonicNow(); }
    void end();

  private:
    std::u16string name_;
    int64_t start_;  // 0: not running
};

}  // namespace MvUi
