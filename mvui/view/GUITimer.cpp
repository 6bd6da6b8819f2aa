#include "mvui/view/GUITimer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mvlib/Logger.h"
#include "sys/gui/Gui.h"
#include "sys/win/Headless.h"
#include "sys/win/Win.h"

namespace MvUi {

namespace {
// Each running timer with the platform it runs on.
struct Running {
    GUITimer* timer;
    Sys::Win::Platform* platform;
};
std::unordered_map<uintptr_t, Running>& table() {
    static auto* t = new std::unordered_map<uintptr_t, Running>;
    return *t;
}

// Timers started before the window layer was loaded (a plug-in's editor
// object made while a host scans): none could fire before a window exists.
std::vector<GUITimer*>& waitingTimers() {
    static auto* w = new std::vector<GUITimer*>;
    return *w;
}

void startWaitingTimers() {
    const std::vector<GUITimer*> timers = std::exchange(waitingTimers(), {});
    for (GUITimer* t : timers) t->start();
}
}  // namespace

GUITimer::~GUITimer() {
    stop();
}

bool GUITimer::start() {
    if (timerId_) return true;
    if (!waiting_ && !Sys::Gui::loaded()) {
        if (waitingTimers().empty()) Sys::Gui::whenLoaded(startWaitingTimers);
        waitingTimers().push_back(this);
        waiting_ = true;
        return true;
    }
    if (waiting_) {
        auto& w = waitingTimers();
        w.erase(std::remove(w.begin(), w.end(), this), w.end());
        waiting_ = false;
    }
    // A headless platform (a test's) may end before its timers: they end with it.
    static const bool hooked = [] {
        Sys::Win::whenHeadlessEnds([](Sys::Win::Platform* ending) {
            for (auto it = table().begin(); it != table().end();) {
                if (it->second.platform != ending) {
                    ++it;
                    continue;
                }
                it->second.timer->timerId_ = 0;
                it = table().erase(it);
            }
        });
        return true;
    }();
    (void)hooked;
    // The window layer gives the id only after the timer exists, so the
    // callback reads it from a slot filled in afterwards.
    auto slot = std::make_shared<uintptr_t>(0);
    Sys::Win::Platform& platform = Sys::Win::Platform::get();
    const auto id = platform.startTimer(period_, [slot] { timerProc(*slot); });
    if (id == 0) return false;
    *slot = uintptr_t(id);
    timerId_ = uintptr_t(id);
    table()[timerId_] = Running{this, &platform};
    return true;
}

bool GUITimer::stop() {
    if (waiting_) {
        auto& w = waitingTimers();
        w.erase(std::remove(w.begin(), w.end(), this), w.end());
        waiting_ = false;
        return true;
    }
    if (!timerId_) return false;
    // On the platform it runs on, which may no longer be the installed one.
    const auto it = table().find(timerId_);
    if (it != table().end()) {
        it->second.platform->stopTimer(timerId_);
        table().erase(it);
    }
    timerId_ = 0;
    return true;
}

bool GUITimer::setPeriod(unsigned period) {
    if (period == period_) return false;
    const bool wasRunning = stop();
    period_ = period;
    if (!wasRunning) return true;
    return start();
}

void GUITimer::timerProc(uintptr_t id) {
    auto it = table().find(id);
    if (it == table().end()) return;
    GUITimer* timer = it->second.timer;
    // Nothing of the timer is touched after the call: the target may stop,
    // re-time or release it.
    if (timer->target_) timer->target_->notify(timer, kMsgTimerFired);
}

std::size_t GUITimer::runningCount() {
    return table().size();
}

int64_t monotonicNow() {
    using namespace std::chrono;
    // Never 0, which marks a stopped stopwatch.
    return duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(steady_clock::now().time_since_epoch())
               .count() +
           1;
}

void ProfileScope::end() {
    if (start_ == 0) return;
    const int64_t ms = (monotonicNow() - start_) / 10000;
    MvLib::Logger::Line(MvLib::theGlobalLogger(), MvLib::Logger::DEBUG)
        << name_ << u" took " << static_cast<long long>(ms) << u"ms";
    start_ = 0;
}

}  // namespace MvUi
