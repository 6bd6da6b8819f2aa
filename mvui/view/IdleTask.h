#pragma once
// Idle tasks: work that runs on the user-interface thread from one
// process-wide updater, which exists while it has tasks and calls them from
// its own timer (30 times a second unless the idle rate says otherwise).
#include <vector>

#include "mvui/view/GUITimer.h"

namespace MvUi {

class IdleTask {
  public:
    virtual ~IdleTask() = default;
    virtual void onIdle() {}

    static constexpr int kTicksPerSecond = 30;

    // Registers this task, making the updater on first use.
    void add() { add(this); }
    // Unregisters it; the updater goes away with its last task.
    void remove() { remove(this); }
    static void add(IdleTask* task);
    static void remove(IdleTask* task);
    // Ticks per second of the next updater made (an existing one keeps its
    // period). Throws std::invalid_argument below 1: it gives no period.
    static void setIdleRate(int callsPerSecond);
    static int idleRate();

    class Updater : public BaseObject {
      public:
        Updater();
        ~Updater() override;
        void add(IdleTask* task);
        // True when the list became empty.
        bool remove(IdleTask* task);
        bool contains(const IdleTask* task) const;
        std::size_t taskCount() const { return tasks_.size(); }
        unsigned period() const { return timer_->getPeriod(); }
        // One tick: every task's onIdle in registration order. A task may
        // add or remove tasks (itself included); one added during the walk
        // is first called at the next tick.
        int notify(Notified* sender, const char* message) override;
        void tick();

        // The shared updater, or null when none exists.
        static Updater* shared();
        static Updater& sharedOrCreate();
        static void releaseShared();

      private:
        MvLib::SharedRef<GUITimer> timer_;
        std::vector<IdleTask*> tasks_;
    };
};

}  // namespace MvUi
