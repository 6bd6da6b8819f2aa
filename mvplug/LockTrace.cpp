/*
 * Records who holds a lock, who waits for it and what the state was when the audio thread was
 * refused, if MV_LOCK_TRACE is defined; otherwise the functions do nothing. taken() and released()
 * bracket a hold and feed its length into a table by source line, while waiting() notes the latest
 * waiter. refused() copies holder and waiter into a list of refusals, and dump() prints it all to
 * standard error. Recording uses atomics and fixed arrays, so it neither allocates nor takes a
 * lock that would disturb what is measured.
 */
#include "mvplug/LockTrace.h"

#ifdef MV_LOCK_TRACE
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#endif

namespace MvPlug::LockTrace {

#ifdef MV_LOCK_TRACE
namespace {

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The field since doubles as the valid mark: zero means nobody. It is stored last with release
// order, so a reader that loads it with acquire order sees the other fields at least as new.
struct Site {
    std::atomic<const void*> mutex{nullptr};
    std::atomic<const char*> file{nullptr};
    std::atomic<unsigned> line{0};
    std::atomic<long> thread{0};
    std::atomic<int64_t> since{0};
};

// A copy of both sites at one moment. The durations are -1 when there was no holder or waiter.
struct Refusal {
    const char* holderFile;
    unsigned holderLine;
    long holderThread;
    int64_t heldNs;
    const char* waiterFile;
    unsigned waiterLine;
    int64_t waitingNs;
    int waiters;
    int64_t at;
};

// One of each for all mutexes together: the latest take and the latest wait.
Site holder, waiter;

// The longest hold and the count of holds per site (file, line), lock-free.
struct Hold {
    std::atomic<const char*> file{nullptr};
    std::atomic<unsigned> line{0};
    std::atomic<int64_t> longest{0};
    std::atomic<long> count{0};
};
constexpr std::size_t HoldSlots = 256;
std::array<Hold, HoldSlots> holds;

void recordHold(const char* file, unsigned line, int64_t ns) {
    if (!file) return;
    std::size_t i = (reinterpret_cast<std::uintptr_t>(file) / 8 + line * 31u) % HoldSlots;
    for (std::size_t probe = 0; probe < HoldSlots; ++probe, i = (i + 1) % HoldSlots) {
        Hold& h = holds[i];
        const char* f = h.file.load(std::memory_order_acquire);
        if (!f) {
            const char* none = nullptr;
            // Only one thread can claim an empty slot. The loser steps both counters back, which
            // the loop's own step undoes, because the winner may have claimed the slot for this
            // very site. At probe 0 the unsigned counter wraps and comes back to 0.
            if (!h.file.compare_exchange_strong(none, file)) {
                // Another thread took the slot: look at it again.
                --probe, i = (i + HoldSlots - 1) % HoldSlots;
                continue;
            }
            h.line.store(line, std::memory_order_release);
            f = file;
        }
        if (f == file && h.line.load(std::memory_order_acquire) == line) {
            h.count.fetch_add(1, std::memory_order_relaxed);
            int64_t was = h.longest.load(std::memory_order_relaxed);
            // A failed exchange reloads was, so the loop ends as soon as another thread has stored
            // a longer time.
            while (ns > was && !h.longest.compare_exchange_weak(was, ns)) {
            }
            return;
        }
    }
}
constexpr std::size_t RingSize = 4096;
std::array<Refusal, RingSize> ring;
std::atomic<std::size_t> refusals{0};
// Set during static initialisation; dump() gives the times of refusals relative to it.
const int64_t started = nowNs();

long threadId() {
    return long(gettid());
}

}  // namespace

void taken(const void* mutex, const char* file, unsigned line) {
    // A thread that gets the lock is no longer waiting. Another thread's wait is left standing.
    if (waiter.thread.load(std::memory_order_relaxed) == threadId())
        waiter.since.store(0, std::memory_order_release);
    holder.mutex.store(mutex, std::memory_order_relaxed);
    holder.file.store(file, std::memory_order_relaxed);
    holder.line.store(line, std::memory_order_relaxed);
    holder.thread.store(threadId(), std::memory_order_relaxed);
    holder.since.store(nowNs(), std::memory_order_release);
}

void released(const void* mutex) {
    // Only the mutex taken last is timed: after taking A and then B, releasing A is ignored and
    // releasing B is recorded.
    if (holder.mutex.load(std::memory_order_relaxed) == mutex) {
        const int64_t since = holder.since.load(std::memory_order_acquire);
        if (since)
            recordHold(holder.file.load(std::memory_order_relaxed),
                       holder.line.load(std::memory_order_relaxed), nowNs() - since);
        holder.file.store(nullptr, std::memory_order_relaxed);
        holder.since.store(0, std::memory_order_release);
    }
}

void waiting(const void* mutex, const char* file, unsigned line) {
    waiter.mutex.store(mutex, std::memory_order_relaxed);
    waiter.file.store(file, std::memory_order_relaxed);
    waiter.line.store(line, std::memory_order_relaxed);
    waiter.thread.store(threadId(), std::memory_order_relaxed);
    waiter.since.store(nowNs(), std::memory_order_release);
}

void refused(const void*, int waiters) {
    const int64_t now = nowNs();
    // Each call gets an index of its own, so entries need no lock. The counter runs on past 4096:
    // the total stays right, while details are kept for the first 4096 only.
    const std::size_t i = refusals.fetch_add(1, std::memory_order_relaxed);
    if (i >= RingSize) return;
    Refusal& r = ring[i];
    const int64_t since = holder.since.load(std::memory_order_acquire);
    r.holderFile = holder.file.load(std::memory_order_relaxed);
    r.holderLine = holder.line.load(std::memory_order_relaxed);
    r.holderThread = holder.thread.load(std::memory_order_relaxed);
    r.heldNs = since ? now - since : -1;
    const int64_t waitSince = waiter.since.load(std::memory_order_acquire);
    r.waiterFile = waiter.file.load(std::memory_order_relaxed);
    r.waiterLine = waiter.line.load(std::memory_order_relaxed);
    r.waitingNs = waitSince ? now - waitSince : -1;
    r.waiters = waiters;
    r.at = now;
}

std::atomic<long long> longestAudioWait{0};
std::atomic<long> audioWaits{0};

void audioWaited(long long ns) {
    audioWaits.fetch_add(1, std::memory_order_relaxed);
    long long was = longestAudioWait.load(std::memory_order_relaxed);
    while (ns > was && !longestAudioWait.compare_exchange_weak(was, ns)) {
    }
}

// refused() raises the count before it fills its entry, and the entries are plain data, so this
// belongs after the traced threads have gone quiet.
void dump() {
    std::fprintf(stderr, "lock trace: the audio thread waited %ld times for a short hold, longest %.3f ms\n",
                 audioWaits.load(), double(longestAudioWait.load()) / 1e6);
    std::fprintf(stderr, "lock trace: longest holds by site\n");
    for (const Hold& h : holds)
        if (const char* f = h.file.load())
            std::fprintf(stderr, "  %s:%u: %ld holds, longest %.3f ms\n", f, h.line.load(), h.count.load(),
                         double(h.longest.load()) / 1e6);
    const std::size_t n = refusals.load();
    std::fprintf(stderr, "lock trace: %zu refusals of the audio thread\n", n);
    for (std::size_t i = 0; i < n && i < RingSize; ++i) {
        const Refusal& r = ring[i];
        // Nanoseconds become milliseconds: 2500000 prints as 2.500. A missing holder shows "-" as
        // its file and, from the -1, a time of -0.000 ms.
        std::fprintf(
            stderr,
            "  at %.3f s: held by thread %ld at %s:%u for %.3f ms; %d waiting (last at %s:%u, %.3f ms)\n",
            double(r.at - started) / 1e9, r.holderThread, r.holderFile ? r.holderFile : "-", r.holderLine,
            double(r.heldNs) / 1e6, r.waiters, r.waiterFile ? r.waiterFile : "-", r.waiterLine,
            double(r.waitingNs) / 1e6);
    }
}
#else
// Empty versions with the same signatures, so callers need no condition of their own.
void taken(const void*, const char*, unsigned) {}
void released(const void*) {}
void waiting(const void*, const char*, unsigned) {}
void refused(const void*, int) {}
void audioWaited(long long) {}
void dump() {}
#endif

}  // namespace MvPlug::LockTrace
