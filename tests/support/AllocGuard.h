#pragma once
// Counts heap allocations made on the current thread. A guard scope fails the
// running test when the code inside it allocated: the audio path must not.
#include <cstddef>

namespace MvTest {

// Allocations (operator new of any form, malloc, calloc, realloc) on this
// thread since it started.
std::size_t allocationCount();

class AllocGuard {
public:
    AllocGuard();
    ~AllocGuard();  // adds a test failure when allocations happened
    AllocGuard(const AllocGuard&) = delete;
    AllocGuard& operator=(const AllocGuard&) = delete;
    std::size_t allocations() const;

private:
    std::size_t start_;
};

}  // namespace MvTest
