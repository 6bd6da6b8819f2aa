/*
 * Keeps the part of the window layer that does not depend on the display: the installed platform,
 * timers, nested modal loops, wait observers and the registry of drag payloads. A modal loop pumps
 * events, looks for a quit request, asks its predicate, runs due timers and then waits no longer
 * than the next timer allows. Timers belong to a platform, while their last id, the observers and
 * the drag tokens are shared by the process. A drag travels as text naming process and token,
 * which is turned back into a token only while the registry still holds it.
 */
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "sys/win/Win.h"

namespace Sys::Win {

Platform& x11Platform();  // X11.cpp

namespace {
// Not owned. While it is null, get() falls back to X11; install() hands back the previous pointer
// so that a caller can restore it.
Platform* s_installed = nullptr;
// Timer ids are unique in the process, not per platform: a stale id of a
// platform gone (a test's headless one) never names a timer of the next.
Platform::TimerId s_lastTimer = 0;
}

uint32_t buttonBit(Button b) {
    switch (b) {
        case Button::Left:
            return kLeftButton;
        case Button::Middle:
            return kMiddleButton;
        case Button::Right:
            return kRightButton;
        case Button::Extra1:
            return kExtraButton1;
        case Button::Extra2:
            return kExtraButton2;
        case Button::None:
            break;
    }
    return 0;
}

Platform& Platform::get() {
    return s_installed ? *s_installed : x11Platform();
}

Platform* Platform::install(Platform* p) {
    return std::exchange(s_installed, p);
}

Platform::TimerId Platform::startTimer(uint32_t periodMs, std::function<void()> fn, bool repeat) {
    // The larger of both counters wins, so ids rise across platforms. With nextTimer_ 1 and
    // s_lastTimer 7 the id is 8, and the counters end at 9 and 8.
    const TimerId id = nextTimer_ = std::max(nextTimer_, s_lastTimer + 1);
    s_lastTimer = nextTimer_++;
    // The stored period is at least 1: a repeating timer of 0 ms is due at once, then 1 ms after
    // each pass, so it cannot stay due forever.
    timers_.push_back(Timer{id, now() + periodMs, std::max<uint32_t>(periodMs, 1), repeat, std::move(fn)});
    return id;
}

void Platform::stopTimer(TimerId id) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; }),
                  timers_.end());
}

uint32_t Platform::serviceTimers(uint32_t cap) {
    // Each timer due now runs once, earliest first; a callback may start or
    // stop timers. A late repeating timer does not catch up.
    const uint64_t t = now();
    // Ids are collected, not iterators or pointers, because a callback may grow or shrink timers_.
    // A timer started by a callback is not in this list and waits for a later call.
    std::vector<TimerId> due;
    for (const Timer& tm : timers_)
        if (tm.due <= t) due.push_back(tm.id);
    // Both lookups must succeed, which holds because no callback runs between collecting and
    // sorting. Equal due times fall back to the id, that is, to the order of starting.
    std::sort(due.begin(), due.end(), [this](TimerId a, TimerId b) {
        auto da =
            std::find_if(timers_.begin(), timers_.end(), [a](const Timer& x) { return x.id == a; })->due;
        auto db =
            std::find_if(timers_.begin(), timers_.end(), [b](const Timer& x) { return x.id == b; })->due;
        return da != db ? da < db : a < b;
    });
    for (TimerId id : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& x) { return x.id == id; });
        if (it == timers_.end()) continue;  // stopped by an earlier callback
        // Copied, since the erase below or a callback stopping its own timer would destroy the
        // function while it runs.
        std::function<void()> fn = it->fn;
        if (it->repeat)
            it->due = t + it->period;
        else
            timers_.erase(it);
        fn();
    }
    uint64_t wait = cap;
    // The clock is read again because callbacks take time; a timer that fell due meanwhile makes
    // the wait 0.
    const uint64_t after = now();
    for (const Timer& tm : timers_) wait = std::min<uint64_t>(wait, tm.due > after ? tm.due - after : 0);
    return uint32_t(wait);
}

bool Platform::takeQuit() {
    if (quitRequests_ == 0) return false;
    // One request is used up per call, so two queued requests end two nested loops.
    --quitRequests_;
    return true;
}

bool Platform::runModal(const std::function<bool()>& done) {
    ++modalDepth_;
    // Lowers the depth on both returns and when a callback throws.
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{modalDepth_};
    for (;;) {
        pump();
        if (takeQuit()) return true;
        // A null done is allowed; then only a quit request ends the loop.
        if (done && done()) return false;
        // The cap of 20 ms bounds the wait, so done is asked again regularly even when no event
        // comes.
        const uint32_t ms = serviceTimers(20);
        // Lives for the wait alone: its destructor runs at the end of each pass, before the next
        // pump handles events.
        const ObservedWait observed;
        waitForEvents(ms);
    }
}

namespace {
struct WaitObservers {
    std::mutex mutex;
    std::vector<WaitObserver*> list;
};
// Never freed: a plug-in's observer leaves at its module's static
// destruction, which may come after this module's.
WaitObservers& waitObservers() {
    static auto* w = new WaitObservers;
    return *w;
}
// Returns a copy so that observers are called without the mutex held and may add or remove
// observers themselves.
std::vector<WaitObserver*> observersNow() {
    WaitObservers& w = waitObservers();
    const std::lock_guard lock(w.mutex);
    return w.list;
}
}  // namespace

void Platform::addWaitObserver(WaitObserver* o) {
    WaitObservers& w = waitObservers();
    const std::lock_guard lock(w.mutex);
    w.list.push_back(o);
}

void Platform::removeWaitObserver(WaitObserver* o) {
    WaitObservers& w = waitObservers();
    const std::lock_guard lock(w.mutex);
    w.list.erase(std::remove(w.list.begin(), w.list.end(), o), w.list.end());
}

Platform::ObservedWait::ObservedWait() {
    for (WaitObserver* o : observersNow()) o->waitBegins();
}

Platform::ObservedWait::~ObservedWait() {
    const auto list = observersNow();
    // Ends are told in reverse order of registration, so the observers nest.
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)->waitEnds();
}

// ---- drag registry ----------------------------------------------------------

namespace {
std::map<uint64_t, std::shared_ptr<void>>& registry() {
    static std::map<uint64_t, std::shared_ptr<void>> r;
    return r;
}
// Starts at 1, because 0 stands for no token.
uint64_t s_nextToken = 1;
}  // namespace

uint64_t DragRegistry::add(std::shared_ptr<void> payload) {
    const uint64_t token = s_nextToken++;
    registry()[token] = std::move(payload);
    return token;
}

std::shared_ptr<void> DragRegistry::find(uint64_t token) {
    auto it = registry().find(token);
    // The caller shares ownership, so the payload outlives a remove() made while it is in use.
    return it == registry().end() ? nullptr : it->second;
}

void DragRegistry::remove(uint64_t token) {
    registry().erase(token);
}

std::size_t DragRegistry::size() {
    return registry().size();
}

std::string tokenText(uint64_t token) {
    return std::to_string(long(getpid())) + ":" + std::to_string(token);
}

uint64_t tokenFromText(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return 0;
    long pid = 0;
    uint64_t token = 0;
    const char* b = text.data();
    auto r1 = std::from_chars(b, b + colon, pid);
    // The number must fill all the text before the colon and match this process. In process 4321,
    // "4321:7" goes on to token 7, while "4321x:7" and "99:7" give 0.
    if (r1.ec != std::errc() || r1.ptr != b + colon || pid != long(getpid())) return 0;
    auto r2 = std::from_chars(b + colon + 1, b + text.size(), token);
    if (r2.ec != std::errc() || r2.ptr != b + text.size()) return 0;
    // A well-formed token whose drag has been removed also gives 0.
    return DragRegistry::find(token) ? token : 0;
}

}  // namespace Sys::Win
