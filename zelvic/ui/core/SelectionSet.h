#pragma once
// A selection over one container: the selected positions, the current one
// and the listeners told after each notifying change. The container is a
// list of counted items, a list of values (splits, loops) or a wave matrix,
// whose positions are cell points.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "mvlib/RefCounted.h"
#include "mvlib/SingletonSet.h"
#include "zelvic/model/WaveMatrix.h"
#include "zelvic/ui/core/Notifier.h"

namespace ZV::Ui {

using CellPoint = WaveMatrix::Index;
constexpr CellPoint NoCell{255, 255};

// Called before a selection with listeners tells them; tests check there that
// no engine mutex is held, since listeners repaint and notify.
inline void (*selectionTellsHook)() = nullptr;

namespace Detail {

// Positions in lists: an int, -1 for none.
template <typename C>
struct ListAccess {
    using Index = int;
    static constexpr Index none() { return -1; }
    static constexpr bool counted = requires(C & c) { c[0].get(); };

    static std::size_t size(const C& c) { return c.size(); }
    static bool valid(const C& c, Index i) { return i >= 0 && std::size_t(i) < c.size(); }
    template <typename T>
    static Index indexOf(const C& c, const T& item) {
        for (std::size_t i = 0; i < c.size(); ++i) {
            if constexpr (counted) {
                if (c[i].get() == item) return Index(i);
            } else {
                if (&c[i] == &item) return Index(i);
            }
        }
        return -1;
    }
    static Index first() { return 0; }
};

// Positions in a wave matrix: a cell point, (255, 255) for none.
struct MatrixAccess {
    using Index = CellPoint;
    static constexpr bool counted = false;
    static constexpr Index none() { return NoCell; }
    static std::size_t size(const WaveMatrix& m) { return std::size_t(m.columns()) * m.rows(); }
    static bool valid(const WaveMatrix& m, Index i) { return i.column < m.columns() && i.row < m.rows(); }
    static Index indexOf(const WaveMatrix& m, const Cell& item) {
        const auto& cells = m.cells();
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (&cells[i] == &item)
                return Index{(unsigned char)(i % m.columns()), (unsigned char)(i / m.columns())};
        return NoCell;
    }
    static Index first() { return Index{0, 0}; }
};

template <typename C>
using Access = std::conditional_t<std::is_same_v<C, WaveMatrix>, MatrixAccess, ListAccess<C>>;

}  // namespace Detail

// What a following selection does when its container is re-aimed.
enum class Follow { Clear, SelectFirst };

template <typename C, typename I, typename T>
class SelectionSet {
    using A = Detail::Access<C>;

  public:
    using Container = C;
    using Index = typename A::Index;
    using Item = T;
    using Listeners = ListenerList<SelectionSet&>;
    using Subscription = typename Listeners::Subscription;
    static constexpr bool singleSelection = std::is_same_v<I, MvLib::singleton_set<typename I::value_type>>;

    explicit SelectionSet(C& container, Follow follow = Follow::Clear)
        : container(&container), follow_(follow) {}

    I indices;
    Index current = A::none();
    C* container;

    [[nodiscard]] Subscription listen(typename Listeners::Function f) {
        return listeners_.listen(std::move(f));
    }
    void notify() {
        if (selectionTellsHook && listeners_.size() != 0) selectionTellsHook();
        listeners_.call(*this);
    }
    std::size_t size() const { return A::size(*container); }
    bool empty() const { return indices.empty(); }

    // The core step, without notification.
    bool setIndex(Index index, bool exclusive) {
        const Index before = current;
        if (exclusive) {
            indices.clear();
            current = A::none();
        }
        bool added = false;
        if (isIndex(index)) {
            current = index;
            added = indices.insert(key(index)).second;
        }
        return added || !(current == before);
    }

    bool select(Index index, bool exclusive) {
        if (!A::valid(*container, index)) index = A::none();
        const bool changed = setIndex(index, exclusive);
        if (!changed && !exclusive) return false;
        notify();
        return true;
    }
    template <typename U>
    bool selectItem(const U& item, bool exclusive) {
        return select(A::indexOf(*container, item), exclusive);
    }
    bool selectOnly(Index index) {
        select(index, true);
        return true;
    }
    void clear() {
        indices.clear();
        current = A::none();
        notify();
    }
    // Changed means a position was added or the current one ends elsewhere,
    // not that it passed through the others on the way.
    bool selectAll() {
        const Index before = current;
        bool added = false;
        forEachIndex([&](Index i) {
            const auto n = indices.size();
            setIndex(i, false);
            added |= indices.size() != n;
        });
        const bool changed = added || !(current == before);
        if (changed) notify();
        return changed;
    }
    // A Control click on a row: a selected position is removed (the current
    // index stays), another is added as by a non-exclusive select. Notifies
    // when the result is true. A position outside the container changes nothing.
    bool toggle(Index index) {
        if (!A::valid(*container, index)) return false;
        if (indices.erase(key(index)) == 0) return select(index, false);
        if (singleSelection) current = A::none();
        notify();
        return true;
    }
    // A Shift click on a row: the selection becomes the run of positions
    // from the anchor to the index, and the index the current one. A
    // single selection keeps only the run's upper end. Notifies; false only
    // for a position outside the container.
    bool extendTo(Index index) requires std::is_same_v<Index, int> {
        if (!A::valid(*container, index)) return false;
        if (indices.empty()) return toggle(index);
        const int lo = int(*indices.begin()), hi = int(*std::prev(indices.end()));
        // Without a current index the run starts at the first selected one.
        const int c = current < 0 ? lo : current;
        int from, to;
        if (index < lo) {
            from = index;
            to = c == lo ? hi : c;
        } else if (index > hi) {
            from = c == hi ? lo : c;
            to = index;
        } else {
            from = c < index ? index : lo;
            to = index < c ? index : hi;
        }
        // A current index that a toggle left outside the selection can put
        // the ends the wrong way round, or past the container's end.
        if (from > to) std::swap(from, to);
        to = std::min(to, int(A::size(*container)) - 1);
        indices.clear();
        for (int i = from; i <= to; ++i) indices.insert(key(i));
        current = index;
        notify();
        return true;
    }
    template <typename U>
    bool deselect(const U& item) {
        const Index i = A::indexOf(*container, item);
        if (!isIndex(i) || indices.erase(key(i)) == 0) return false;
        if (singleSelection) current = A::none();
        notify();
        return true;
    }
    template <typename U>
    bool isSelected(const U& item) const {
        const Index i = A::indexOf(*container, item);
        return isIndex(i) && indices.count(key(i)) != 0;
    }
    bool isSelectedIndex(Index i) const { return isIndex(i) && indices.count(key(i)) != 0; }
    // What a table's selection model asks of a row.
    bool contains(Index i) const { return isSelectedIndex(i); }

    template <typename It>
    bool assign(It first, It last) {
        indices.clear();
        current = A::none();
        for (; first != last; ++first) {
            const Index i = A::indexOf(*container, *first);
            if (isIndex(i)) setIndex(i, false);
        }
        notify();
        return true;
    }

    // The selected items in index order, one added reference each.
    auto selected() const requires A::counted {
        std::vector<MvLib::SharedRef<std::remove_pointer_t<T>>> out;
        for (auto k : indices) out.emplace_back((*container)[k].get());
        return out;
    }
    // The element at the current position, or null.
    auto currentElement() const {
        if constexpr (std::is_same_v<C, WaveMatrix>) {
            return A::valid(*container, current) ? &container->cell(current.column, current.row) : nullptr;
        } else if constexpr (A::counted) {
            return A::valid(*container, current) ? (*container)[std::size_t(current)].get() : nullptr;
        } else {
            return A::valid(*container, current) ? &(*container)[std::size_t(current)] : nullptr;
        }
    }

    void selectAfterRemoval() requires(!std::is_same_v<C, WaveMatrix>) {
        selectAfterRemoval(removeSelected());
    }

    // The two halves of the above, for a container the audio thread reads:
    // the removal under the engine mutex, the selection (which tells the
    // listeners) after it. Returns the first removed position, or -1 when
    // nothing was selected; until the second half the indices are stale.
    int removeSelected() requires(!std::is_same_v<C, WaveMatrix>) {
        if (indices.empty()) return -1;
        std::vector<unsigned> doomed(indices.begin(), indices.end());
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            if (*it < container->size()) container->erase(container->begin() + std::ptrdiff_t(*it));
        return int(doomed.front());
    }
    void selectAfterRemoval(int first) requires(!std::is_same_v<C, WaveMatrix>) {
        if (first < 0) return;
        if (std::size_t(first) >= container->size()) {
            if (container->empty())
                clear();
            else
                select(Index(container->size() - 1), true);
        } else {
            select(Index(first), true);
        }
    }

    // Entries (position, item) go back in list order; exactly they become the selection.
    template <typename Entries>
    bool restoreRemoved(const Entries& entries, bool notifyListeners = false) requires A::counted {
        if (entries.empty()) return false;
        indices.clear();
        current = A::none();
        for (const auto& [position, item] : entries) {
            const std::size_t p = std::min<std::size_t>(position, container->size());
            container->insert(container->begin() + std::ptrdiff_t(p), item);
            setIndex(Index(p), false);
        }
        if (notifyListeners) notify();
        return true;
    }

    // Re-aims a following selection. A new container always notifies: the
    // elements under the same positions are others now.
    bool setContainer(C& c) {
        return reaim(c, [](C& to) { return A::size(to) > 0 ? A::first() : A::none(); });
    }
    // As above, but the given element (found by address) is the one selected.
    template <typename U>
    bool setContainer(C& c, const U& element) {
        return reaim(c, [&element](C& to) { return A::indexOf(to, element); });
    }

    // Drops positions that no longer fit, and a current index that no longer
    // fits, so that no listener indexes past the container.
    bool revalidate() {
        bool removed = false;
        if (isIndex(current) && !A::valid(*container, current)) {
            current = A::none();
            removed = true;
        }
        for (auto it = indices.begin(); it != indices.end();) {
            if (!A::valid(*container, toIndex(*it))) {
                const auto k = *it;
                if constexpr (singleSelection) {
                    indices.erase(k);
                    current = A::none();
                    removed = true;
                    break;
                } else {
                    it = indices.erase(it);
                    removed = true;
                }
            } else {
                ++it;
            }
        }
        return removed;
    }

    // After items left the model: drops the positions past the container's
    // end (or past limit, when given). An ordered set's current index moves
    // to its largest remaining one; a matrix cell's to the cell that followed
    // the erased one. True when a position went; does not notify.
    bool validate(std::size_t limit = std::size_t(-1)) {
        if constexpr (std::is_same_v<C, WaveMatrix>) {
            (void)limit;
            const auto before = indices.size();
            for (auto it = indices.begin(); it != indices.end();) {
                if (A::valid(*container, *it)) {
                    ++it;
                    continue;
                }
                it = indices.erase(it);
                if (it != indices.end())
                    current = *it;
                else
                    current = indices.empty() ? NoCell : *std::prev(indices.end());
            }
            return indices.size() != before;
        } else {
            const std::size_t n = std::min(limit, A::size(*container));
            if constexpr (singleSelection) {
                if (indices.empty() || *indices.begin() < n) return false;
                indices.clear();
                current = A::none();
                return true;
            } else {
                auto first = indices.lower_bound(typename I::value_type(n));
                if (first == indices.end()) return false;
                indices.erase(first, indices.end());
                current = indices.empty() ? A::none() : Index(*std::prev(indices.end()));
                return true;
            }
        }
    }

    // Same container, members and current index; listeners are not compared.
    bool sameSelection(const SelectionSet& o) const {
        return container == o.container && indices == o.indices && current == o.current;
    }
    // Takes the other's container, members and current index (not its
    // listeners) and notifies, unless they are the same already.
    bool assignSelection(const SelectionSet& o) {
        if (sameSelection(o)) return false;
        container = o.container;
        indices = o.indices;
        current = o.current;
        notify();
        return true;
    }

    // ---- Upkeep over lists from which items go or to which they return ----

    // Removes every item that only the list holds; the selection stays on the
    // surviving selected items. Returns how many were removed.
    unsigned removeUnused(bool notifyListeners = true) requires A::counted {
        std::vector<unsigned> s(indices.begin(), indices.end());
        std::size_t next = 0;
        int c = current;
        unsigned removed = 0;
        std::size_t at = 0;  // position in the shrinking container
        const std::size_t n = container->size();
        for (std::size_t p = 0; p < n; ++p) {
            if ((*container)[at]->refCount() == 1) {
                if (next < s.size() && s[next] == p) s.erase(s.begin() + std::ptrdiff_t(next));
                container->erase(container->begin() + std::ptrdiff_t(at));
                if (c == int(p)) c = int(at) - 1;
                ++removed;
            } else {
                if (next < s.size() && s[next] == p) {
                    s[next] -= removed;
                    ++next;
                }
                if (c == int(p)) c -= int(removed);
                ++at;
            }
        }
        if (removed == 0) return 0;
        current = A::none();
        indices.clear();
        for (unsigned k : s)
            if (k < container->size()) setIndex(Index(k), false);
        if (c != -1 && std::size_t(c) < container->size()) setIndex(c, false);
        if (notifyListeners) notify();
        return removed;
    }

    template <typename It>
    bool deselectItems(It first, It last) {
        bool any = false;
        for (; first != last; ++first) {
            const Index i = A::indexOf(*container, *first);
            if (isIndex(i) && indices.erase(key(i)) != 0) any = true;
        }
        if (any) notify();
        return any;
    }

    // Records are (cell point, cell) pairs; exactly their points become the selection.
    template <typename Records>
    bool selectRecorded(const Records& records) requires std::is_same_v<C, WaveMatrix> {
        indices.clear();
        current = NoCell;
        for (const auto& r : records) {
            if (r.first == NoCell) continue;
            indices.insert(r.first);
            current = r.first;
        }
        return true;
    }

  private:
    static bool isIndex(Index i) {
        if constexpr (std::is_same_v<Index, int>)
            return i >= 0;
        else
            return !(i == NoCell);
    }
    static auto key(Index i) {
        if constexpr (std::is_same_v<Index, int>)
            return typename I::value_type(i);
        else
            return i;
    }
    static Index toIndex(typename I::value_type k) {
        if constexpr (std::is_same_v<Index, int>)
            return Index(k);
        else
            return k;
    }
    template <typename F>
    void forEachIndex(F f) {
        if constexpr (std::is_same_v<C, WaveMatrix>) {
            for (unsigned r = 0; r < container->rows(); ++r)
                for (unsigned c = 0; c < container->columns(); ++c)
                    f(Index{(unsigned char)c, (unsigned char)r});
        } else {
            for (std::size_t i = 0; i < container->size(); ++i) f(Index(i));
        }
    }
    template <typename Pick>
    bool reaim(C& c, Pick pick) {
        bool changed = false;
        if (&c != container) {
            container = &c;
            changed = true;
            indices.clear();
            current = A::none();
            if (follow_ == Follow::SelectFirst) setIndex(pick(c), true);
        } else {
            changed = revalidate();
            if (follow_ == Follow::SelectFirst && indices.empty()) changed |= setIndex(pick(c), true);
        }
        if (changed) notify();
        return changed;
    }

    Follow follow_;
    Listeners listeners_;
};

}  // namespace ZV::Ui
