#pragma once
// Idle tasks: work that runs about 30 times a second on the user-interface
// thread, driven by one process-wide updater that exists while it has tasks.
#include <vector>

#include "mvlib/RefCounted.h"
#include "sys/win/Win.h"

namespace MvUi {

class IdleTask {
  public:
    virtual ~IdleTask() = default;
    virtual void onIdle() {}

    static constexpr int kTicksPerSecond = 30;

    // Registers the task with the shared updater, making the updater on first use.
    static void add(IdleTask* task);
    // Unregisters it; the updater goes away with its last task.
    static void remove(IdleTask* task);

    // The updater's timer runs on the window layer: the pump (the host's
    // editor idle calls) and modal loops tick it.
    class Updater : public MvLib::RefCounted {
      public:
        Updater();
        ~Updater() override;
        void add(IdleTask* task);
        // True when the list became empty.
        bool remove(IdleTask* task);
        bool contains(const IdleTask* task) const;
        std::size_t taskCount() const { return tasks_.size(); }
        // One tick of the timer: every task's onIdle. Tasks may add or remove
        // tasks while it runs.
        void tick();

        // The shared updater, or null when none exists.
        static Updater* shared();
        // Makes the shared updater when there is none.
        static Updater& sharedOrCreate();
        // Releases the shared updater.
        static void releaseShared();

      private:
        std::vector<IdleTask*> tasks_;
        Sys::Win::Platform* platform_;
        uint64_t timer_ = 0;
    };
};

}  // namespace MvUi
