#include "mvplug/EditorGate.h"

#include <utility>

#include "sys/win/Win.h"

namespace MvPlug {

namespace {

// The gates this thread is inside, outermost first. Plain data: a host's
// thread that never opens an editor has nothing to free at its end.
struct Held {
    static constexpr int kMost = 8;
    EditorGate* gate[kMost];
    int depth[kMost];
    // Whether this thread has the gate's mutex: false after a take-back
    // after a wait that ran out.
    bool locked[kMost];
    int count;
    // Entries past kMost go through ungated.
    int ungated;
};
thread_local Held t_held{};

int find(const EditorGate* g) {
    for (int i = 0; i < t_held.count; ++i)
        if (t_held.gate[i] == g) return i;
    return -1;
}

}  // namespace

EditorGate::Inside::Inside(EditorGate& gate) : gate_(gate) {
    const int i = find(&gate);
    if (i >= 0) {
        ++t_held.depth[i];
        return;
    }
    if (t_held.count == Held::kMost) {
        ++t_held.ungated;
        return;
    }
    gate.lock();
    t_held.gate[t_held.count] = &gate;
    t_held.depth[t_held.count] = 1;
    t_held.locked[t_held.count] = true;
    ++t_held.count;
}

EditorGate::Inside::~Inside() {
    const int i = find(&gate_);
    if (i < 0) {
        --t_held.ungated;
        return;
    }
    if (--t_held.depth[i] > 0) return;
    const bool locked = t_held.locked[i];
    for (int j = i; j + 1 < t_held.count; ++j) {
        t_held.gate[j] = t_held.gate[j + 1];
        t_held.depth[j] = t_held.depth[j + 1];
        t_held.locked[j] = t_held.locked[j + 1];
    }
    --t_held.count;
    if (locked) gate_.unlock();
}

bool EditorGate::heldHere() const {
    return find(this) >= 0;
}

EditorGate::Outside::Outside(EditorGate& gate, std::chrono::milliseconds most) : gate_(gate) {
    here_ = gate.heldHere();
    if (!here_) locked_ = gate.lockWithin(most);
}

EditorGate::Outside::~Outside() {
    if (locked_) gate_.unlock();
}

void EditorGate::lock() {
    std::unique_lock held(mutex_);
    free_.wait(held, [this] { return !taken_; });
    taken_ = true;
}

bool EditorGate::lockWithin(std::chrono::milliseconds most) {
    std::unique_lock held(mutex_);
    if (!free_.wait_for(held, most, [this] { return !taken_; })) return false;
    taken_ = true;
    return true;
}

void EditorGate::unlock() {
    {
        const std::lock_guard held(mutex_);
        taken_ = false;
    }
    free_.notify_all();
}

void EditorGate::letGoHere() {
    for (int i = t_held.count - 1; i >= 0; --i)
        if (std::exchange(t_held.locked[i], false)) t_held.gate[i]->unlock();
}

void EditorGate::takeBackHere() {
    // In the order they were entered, as every thread that holds several
    // does. A thread that let a gate go at a dialog may hold what the change
    // that came in waits for (a mutex taken before the dialog): after a while
    // the loop goes on without the gate rather than never.
    using namespace std::chrono_literals;
    for (int i = 0; i < t_held.count; ++i) t_held.locked[i] = t_held.gate[i]->lockWithin(2s);
}

void EditorGate::observeWaits() {
    struct Observer final : Sys::Win::WaitObserver {
        void waitBegins() override { letGoHere(); }
        void waitEnds() override { takeBackHere(); }
        // The window module outlives the plug-in that loaded it.
        ~Observer() override { Sys::Win::Platform::removeWaitObserver(this); }
    };
    static Observer observer;
    static const bool added = (Sys::Win::Platform::addWaitObserver(&observer), true);
    (void)added;
}

}  // namespace MvPlug
