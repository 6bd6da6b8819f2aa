#pragma once
// Threads kept for the process's parallel work. Under glibc a thread frees
// into its own arena, and what it freed stays resident there: work handed
// to the same threads each time reuses that memory, where new threads for
// each job would each leave more of it behind.
#include <functional>
#include <memory>

namespace Sys::Os {

class WorkerGroup {
  public:
    // Runs job once on each of up to count kept threads (more are started
    // while all are busy). A call no thread has started yet may never run:
    // callers do that work themselves rather than wait for it.
    WorkerGroup(unsigned count, std::function<void()> job);
    // Drops the calls not started and waits for the running ones.
    ~WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Sys::Os
