#pragma once
// Single fields that the editor writes while the audio thread reads them
// (or the other way round): plain members, accessed through relaxed atomic
// stores and loads, so that neither side tears a value or races.
#include <atomic>
#include <type_traits>

namespace MvLib {

template <typename T>
inline void relaxedStore(T& field, std::type_identity_t<T> value) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(std::atomic_ref<T>::is_always_lock_free,
                  "a field the audio thread reads must be lock-free");
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

template <typename T>
inline T relaxedLoad(const T& field) noexcept {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(std::atomic_ref<T>::is_always_lock_free,
                  "a field the audio thread reads must be lock-free");
    // Loading never writes, so the const field is safe to view as an atomic.
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

}  // namespace MvLib
