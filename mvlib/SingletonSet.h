#pragma once
// A set that holds at most one value: the index set of a single selection.
// It answers the same calls as std::set, so selection code serves both.
#include <cstddef>
#include <utility>

namespace MvLib {

template <typename T>
class singleton_set {
  public:
    using value_type = T;
    using key_type = T;
    using size_type = std::size_t;
    using const_iterator = const T*;
    using iterator = const T*;

    bool empty() const { return empty_; }
    size_type size() const { return empty_ ? 0 : 1; }
    void clear() { empty_ = true; }

    // Replaces the value; "added" when the set held another value or none.
    std::pair<iterator, bool> insert(const T& v) {
        const bool added = empty_ || !(value_ == v);
        value_ = v;
        empty_ = false;
        return {&value_, added};
    }
    size_type erase(const T& v) {
        if (empty_ || !(value_ == v)) return 0;
        empty_ = true;
        return 1;
    }
    size_type count(const T& v) const { return !empty_ && value_ == v ? 1 : 0; }
    bool contains(const T& v) const { return count(v) != 0; }
    iterator find(const T& v) const { return count(v) ? &value_ : end(); }
    iterator begin() const { return &value_; }
    iterator end() const { return empty_ ? &value_ : &value_ + 1; }
    // The value; meaningful only when not empty.
    const T& value() const { return value_; }

    bool operator==(const singleton_set& o) const {
        return empty_ == o.empty_ && (empty_ || value_ == o.value_);
    }

  private:
    T value_{};
    bool empty_ = true;
};

}  // namespace MvLib
