/*
 * Replaces malloc, calloc, realloc, free and the global operator new and delete so that tests can
 * count heap use per thread. In a plain build the C functions count and then call the C library's
 * own; in a sanitizer build hooks feed the same counters. The guard classes store a counter's
 * value when built and subtract it later, so guards can nest, but each must be read on the thread
 * that made it.
 */
#include "tests/support/AllocGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MV_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MV_TEST_SANITIZED 1
#endif
#endif

#ifdef MV_TEST_SANITIZED
// The sanitizers' runtime interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace {
thread_local std::size_t t_allocs = 0;
thread_local std::size_t t_frees = 0;
thread_local bool (*t_condition)() = nullptr;
thread_local std::size_t t_conditional = 0;
thread_local std::size_t t_largest = 0;

void counted(std::size_t bytes) {
    ++t_allocs;
    if (bytes > t_largest) t_largest = bytes;
    // The condition runs inside the allocation being counted, so it must not allocate: that would
    // enter counted again and recurse without end.
    if (t_condition && t_condition()) ++t_conditional;
}

// Every allocation counts, whichever interface asked for it: operator new
// goes through malloc, and so do C libraries (a strdup, a codec's buffer).
#ifdef MV_TEST_SANITIZED
// The sanitizer owns malloc; it tells of each allocation through its hook.
void countHook(const volatile void*, std::size_t n) {
    counted(n);
}
void countFree(const volatile void* p) {
    if (p) ++t_frees;
}
const int installed = __sanitizer_install_malloc_and_free_hooks(countHook, countFree);
constexpr bool kAlignedCounted = true;
#else
constexpr bool kAlignedCounted = false;
#endif

void* allocate(std::size_t n) {
    // malloc may answer a request for 0 bytes with null, which would look like a failure here, so
    // 1 byte is asked for.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t a) {
    // aligned_alloc is not among the functions replaced below, so a plain build counts here. The
    // sanitizer's hook sees it, and counting here too would give two for one.
    if (!kAlignedCounted) counted(n);
    std::size_t al = static_cast<std::size_t>(a);
    // Rounds up to a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128. A
    // request for 0 stays 0 and then takes one whole unit of al.
    std::size_t size = (n + al - 1) / al * al;
    if (void* p = std::aligned_alloc(al, size ? size : al)) return p;
    throw std::bad_alloc();
}
}  // namespace

#ifndef MV_TEST_SANITIZED
// The C allocation functions of the executable come before the C library's;
// they count and hand over to its own.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    counted(n);
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    counted(n * size);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    counted(n);
    return __libc_realloc(p, n);
}
void free(void* p) {
    if (p) ++t_frees;
    __libc_free(p);
}
}
#endif

// Replaced global allocation functions: every test executable links these.
void* operator new(std::size_t n) {
    return allocate(n);
}
void* operator new[](std::size_t n) {
    return allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) {
    return allocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocateAligned(n, a);
}
void operator delete(void* p) noexcept {
    // Blocks from malloc and aligned_alloc both go back through free, so the forms below can
    // ignore size and alignment.
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace MvTest {

std::size_t allocationCount() {
    return t_allocs;
}

std::size_t largestAllocation() {
    return t_largest;
}

void resetLargestAllocation() {
    t_largest = 0;
}

std::size_t freeCount() {
    return t_frees;
}

AllocGuard::AllocGuard() : start_(t_allocs), freeStart_(t_frees) {}

// The previous condition is kept so that scopes can nest; they must end in reverse order. While an
// inner scope lives, its condition replaces the outer one, and its hits count for both, as
// t_conditional is shared.
AllocationsWhile::AllocationsWhile(bool (*condition)()) : previous_(t_condition), start_(t_conditional) {
    t_condition = condition;
}

AllocationsWhile::~AllocationsWhile() {
    t_condition = previous_;
}

std::size_t AllocationsWhile::count() const {
    return t_conditional - start_;
}

std::size_t AllocGuard::allocations() const {
    return t_allocs - start_;
}

std::size_t AllocGuard::frees() const {
    return t_frees - freeStart_;
}

AllocGuard::~AllocGuard() {
    // Read before ADD_FAILURE, whose message allocates and would raise the count.
    std::size_t n = allocations();
    if (n) ADD_FAILURE() << n << " heap allocation(s) inside a real-time scope";
}

}  // namespace MvTest
