#pragma once
// Counts heap allocations made on the current thread. A guard scope fails the
// running test when the code inside it allocated: the audio path must not.
#include <cstddef>

namespace MvTest {

// Allocations (operator new of any form, malloc, calloc, realloc) on this
// thread since it started.
std::size_t allocationCount();
// The largest block asked for on this thread since the last reset (or start).
std::size_t largestAllocation();
void resetLargestAllocation();
// Blocks handed back (free, operator delete) on this thread since it started.
std::size_t freeCount();

class AllocGuard {
public:
    AllocGuard();
    ~AllocGuard();  // adds a test failure when allocations happened
    AllocGuard(const AllocGuard&) = delete;
    AllocGuard& operator=(const AllocGuard&) = delete;
    std::size_t allocations() const;
    // Not a failure by itself: a test that must also free nothing checks it.
    std::size_t frees() const;

private:
    std::size_t start_;
    std::size_t freeStart_;
};

// Counts, while it lives, the allocations of this thread made while the
// condition holds (say, while a lock is held that the audio thread wants).
class AllocationsWhile {
public:
    explicit AllocationsWhile(bool (*condition)());
    ~AllocationsWhile();
    AllocationsWhile(const AllocationsWhile&) = delete;
    AllocationsWhile& operator=(const AllocationsWhile&) = delete;
    std::size_t count() const;

private:
    bool (*previous_)();
    std::size_t start_;
};

}  // namespace MvTest
