#include "sys/os/Workers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Sys::Os {

struct WorkerGroup::Impl {
    std::function<void()> job;
    unsigned running = 0;  // under the pool's guard
    std::condition_variable ended;
};

namespace {

class Pool {
  public:
    ~Pool() {
        bool busy;
        {
            std::lock_guard lock(guard_);
            stop_ = true;
            busy = busy_ != 0;
        }
        work_.notify_all();
        // Idle threads end here, before the code they run goes with the
        // library. A job still running means the process is exiting in the
        // middle of it: it ends with the process rather than hold up the exit.
        for (std::thread& t : threads_) busy ? t.detach() : t.join();
    }

    void add(WorkerGroup::Impl* g, unsigned count) {
        std::lock_guard lock(guard_);
        for (unsigned i = 0; i < count; ++i) queue_.push_back(g);
        // Beyond what the process can hold at once, calls wait for a thread.
        constexpr std::size_t kMost = 64;
        try {
            while (threads_.size() - busy_ < queue_.size() && threads_.size() < kMost)
                threads_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            // Fewer threads: the calls they would have run wait or are dropped.
        }
        work_.notify_all();
    }

    void finish(WorkerGroup::Impl* g) {
        std::unique_lock lock(guard_);
        queue_.erase(std::remove(queue_.begin(), queue_.end(), g), queue_.end());
        g->ended.wait(lock, [&] { return g->running == 0; });
    }

  private:
    void run() {
        std::unique_lock lock(guard_);
        for (;;) {
            work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            WorkerGroup::Impl* g = queue_.front();
            queue_.pop_front();
            ++g->running;
            ++busy_;
            lock.unlock();
            try {
                g->job();
            } catch (...) {
                // The job's own failures are its caller's; the thread stays.
            }
            lock.lock();
            --busy_;
            if (--g->running == 0) g->ended.notify_all();
        }
    }

    std::mutex guard_;
    std::condition_variable work_;
    std::deque<WorkerGroup::Impl*> queue_;
    std::vector<std::thread> threads_;
    std::size_t busy_ = 0;
    bool stop_ = false;
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

WorkerGroup::WorkerGroup(unsigned count, std::function<void()> job) : impl_(std::make_unique<Impl>()) {
    impl_->job = std::move(job);
    if (count) pool().add(impl_.get(), count);
}

WorkerGroup::~WorkerGroup() {
    pool().finish(impl_.get());
}

}  // namespace Sys::Os
