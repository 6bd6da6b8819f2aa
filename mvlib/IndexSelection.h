#pragma once
// An index set with a current index: the selection of a table. Over a
// std::set several indices can be selected, over a singleton_set one.
#include <iterator>
#include <set>

#include "mvlib/SingletonSet.h"

namespace MvLib {

template <typename T, typename S = std::set<T>>
class selection_set {
  public:
    static constexpr T none() { return T(-1); }

    bool select(T index, bool clearFirst) {
        if (clearFirst) clear();
        if (index == none()) return false;
        const T old = current;
        current = index;
        const bool added = items.insert(index).second;
        return added || old != current;
    }
    bool toggle(T index) {
        if (contains(index)) return erase(index);
        if (index == none()) return false;
        return select(index, false);
    }
    bool extendTo(T index) {
        if (items.empty()) return toggle(index);
        const T L = first(), H = last(), c = current, i = index;
        T lo, hi;
        if (i < L) {
            lo = i;
            hi = c == L ? H : c;
        } else if (i > H) {
            lo = c == H ? L : c;
            hi = i;
        } else {
            lo = c < i ? i : L;
            hi = i < c ? i : H;
        }
        clear();
        for (T k = lo; k <= hi; ++k) items.insert(k);
        current = index;
        return true;
    }
    bool erase(T index) {
        if (!contains(index)) return false;
        items.erase(index);
        // The next selected index above, else the largest, else none.
        current = none();
        for (T k : items) {
            current = k;
            if (k > index) break;
        }
        return true;
    }
    void clear() {
        items.clear();
        current = none();
    }
    bool contains(T index) const { return items.find(index) != items.end(); }
    bool empty() const { return items.empty(); }
    T first() const { return *items.begin(); }
    T last() const { return *std::prev(items.end()); }

    S items;
    T current = none();
};

}  // namespace MvLib
