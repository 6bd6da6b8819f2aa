#pragma once
// Whole programs handed between threads without a lock the audio thread
// waits on: the holder of the instance lock publishes a copy between
// blocks, the host's and the editor's threads read the freshest copy.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "velisa/engine/VelisaProgram.h"

// A triple buffer: the writer fills its own buffer and swaps it into the
// middle; a reader swaps the middle out when it is fresh. One writer at a
// time (the instance lock orders them); readers queue on a mutex of their own.
class VelisaProgramBuffers {
  public:
    VelisaProgramBuffers() {
        for (auto& b : buffer_) b = std::make_unique<uint8_t[]>(VelisaProgram::kSize);
    }
    void publish(const uint8_t* program) {
        std::memcpy(buffer_[back_].get(), program, VelisaProgram::kSize);
        back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex;
    }
    // Calls f(program) on the freshest published program.
    template <class F>
    void read(F&& f) {
        std::lock_guard<std::mutex> g(readLock_);
        if (middle_.load(std::memory_order_acquire) & kFresh)
            front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        f(static_cast<const uint8_t*>(buffer_[front_].get()));
    }

  private:
    static constexpr int kIndex = 3, kFresh = 4;
    std::unique_ptr<uint8_t[]> buffer_[3];
    std::atomic<int> middle_{1};
    int back_ = 0;   // the writer's
    int front_ = 2;  // the readers'
    std::mutex readLock_;
};
