// How waves, wave matrices and slices are laid out over a group's keys, and
// how groups are cut apart, joined and matched for joining.

// The item's count sits in a secondary base; its virtual destructor frees the
// whole object, which GCC cannot see through the inlined release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mvplug/wave/Wave.h"
#include "zelvic/model/Group.h"
#include "zelvic/model/WaveMatrix.h"

namespace ZV {

namespace {

bool isSliceLoop(const MvPlug::Wave& w, std::int32_t index) {
    // The range test comes first, so a negative or stale loop index simply means "no slice" and
    // callers may pass a split's sustainLoop unchecked.
    if (index < 0 || std::size_t(index) >= w.loops.size()) return false;
    const auto mode = w.loops[std::size_t(index)].mode;
    return mode == MvPlug::Loop::Slice || mode == MvPlug::Loop::PinnedSlice;
}

// The two overloads give layOut one way to read the root of either item type; 255 stands for no
// root.
std::uint8_t rootOf(const MvPlug::Wave& w) {
    return w.rootKey;
}
std::uint8_t rootOf(const WaveMatrix& m) {
    return m.root();
}

// The shared layout of waves and matrices; place(item, key) adds one split.
// The list keeps the items alive; the sort works on plain pointers.
template <typename T, typename Place>
void layOut(const std::vector<MvLib::SharedRef<T>>& items, int start, int end, int step, bool sequential,
            bool fixedTuning, Place place) {
    if (items.empty()) return;
    int cur = start;
    // Keys above the keyboard cannot hold a split: such items are dropped.
    auto put = [&](T* item, int key) {
        // A negative key is raised to 0 rather than dropped, so several items can land on key 0.
        if (key <= 127) place(*item, std::int8_t(std::max(key, 0)));
    };
    std::vector<T*> sorted;
    sorted.reserve(items.size());
    for (const auto& r : items) sorted.push_back(r.get());
    const bool anyRoot = std::any_of(sorted.begin(), sorted.end(), [](T* r) { return rootOf(*r) != 255; });
    // Without usable roots, or when the pitch does not follow the key, list order decides. Here
    // end is exclusive: start 36, end 48 and step 4 fill keys 36, 40 and 44, and a fourth item is
    // left out.
    if (fixedTuning || sequential || !anyRoot) {
        for (T* item : sorted) {
            if (cur >= end) break;
            put(item, cur);
            cur += step;
        }
        return;
    }
    // The loops below need the rootless items in front and equal roots side by side. The stable
    // sort keeps items that compare equal in list order.
    std::stable_sort(sorted.begin(), sorted.end(), [](T* a, T* b) { return T::lessByRoot(*a, *b); });
    std::size_t i = 0;
    // Rootless items take the first keys, step apart, with no check against end.
    for (; i < sorted.size() && rootOf(*sorted[i]) == 255; ++i) {
        put(sorted[i], cur);
        cur += step;
    }
    while (i < sorted.size()) {
        // Each run of equal roots shares the keys from cur up to halfway to the next root. With
        // start 0, end 127 and roots 40, 40, 60 the first boundary is 50, the spacing 25, and the
        // items land on 0, 25 and 50.
        const int root = rootOf(*sorted[i]);
        std::size_t j = i;
        while (j < sorted.size() && rootOf(*sorted[j]) == root) ++j;
        const int count = int(j - i);
        // Past end the spacing falls to one key; keys past 127 are dropped above.
        const int boundary = j < sorted.size() ? std::max((root + rootOf(*sorted[j])) / 2, cur + 1) : end;
        // Division drops the remainder, so the next run starts at cur, which can lie below the
        // boundary. The minimum of 1 keeps cur moving when the last run begins at or beyond end.
        const int spacing = std::max((boundary - cur) / count, 1);
        for (; i < j; ++i) {
            put(sorted[i], cur);
            cur += spacing;
        }
    }
}

}  // namespace

void Group::mapWaves(const WaveList& waves, std::int8_t start, std::int8_t end, int step, bool sequential) {
    // Fixed tuning forces the list-order layout even when the waves carry roots.
    layOut(waves, start, end, step, sequential, tuning == TuningFixed,
           [this](MvPlug::Wave& w, std::int8_t key) { addSplit(Split(w, key)); });
}

void Group::mapWaveMatrices(const WaveMatrixList& matrices, std::int8_t start, std::int8_t end, int step,
                            bool sequential) {
    layOut(matrices, start, end, step, sequential, tuning == TuningFixed,
           [this](WaveMatrix& m, std::int8_t key) { addSplit(Split(m, key)); });
}

void Group::addWave(MvPlug::Wave& wave, std::int8_t low, std::int8_t high, int step, bool sequential) {
    const WaveList one{MvLib::SharedRef<MvPlug::Wave>(&wave)};
    // The first wave defines the key range of the group; later waves can only extend it upwards.
    if (hasNoWave()) {
        setLowKey(low);
        setHighKey(high);
        mapWaves(one, low, high, step, sequential);
        return;
    }
    const Split& last = splits_.back();
    int cur = last.key + 1;
    const std::uint8_t lastRoot = last.wave().rootKey;
    if (lastRoot != 255) {
        const int r = std::max<int>(lastRoot, last.key);
        // The new split goes above the last root, halfway towards the wave's own root. With a last
        // root of 60, a wave rooted at 72 starts at 61 + 12 / 2 = 67, and a rootless one at 64.
        cur = wave.rootKey == 255 ? r + 4 : r + 1 + std::abs(int(wave.rootKey) - r) / 2;
    }
    // The start may slide down to fit under high, but not onto or below the last split.
    const int floor = last.key + 1;
    while (cur > high && cur > floor) --cur;
    // No key is left between the last split and high, so the group stays unchanged.
    if (cur > high) return;
    // The range grows before mapping because its high key is the end passed to the layout.
    setHighKey(std::max(high, range.highKey));
    mapWaves(one, std::int8_t(cur), range.highKey, step, sequential);
}

std::size_t Group::addSlices(MvPlug::Wave& wave, std::int8_t start, std::int8_t end, std::size_t position,
                             int step) {
    int key = start;
    std::size_t i = position;
    for (; i < wave.loops.size(); ++i) {
        if (!isSliceLoop(wave, std::int32_t(i))) continue;
        // Here end is inclusive, and the test runs only at a slice. With start 60, end 62, step 1
        // and five slice loops 0..4, slices 0 to 2 are placed and 3 is returned, ready to be the
        // position of the next call.
        if (key > end) break;
        addSplit(Split(wave, std::int8_t(key), std::int32_t(i), std::int32_t(i)));
        key += step;
    }
    // setHighKey keeps the key at or above the last split and moves the fade along.
    setHighKey(std::int8_t(std::clamp(key - 1, -1, 127)));
    return i;
}

Group::GroupList Group::separateSplits() const {
    GroupList result;
    result.reserve(splits_.size());
    // Walking down from the top gives each split the keys up to just below the next one: splits at
    // 36 and 48 with high key 60 become 48..60 and 36..47. This relies on the splits being in
    // ascending key order.
    int upper = range.highKey;
    for (std::size_t i = splits_.size(); i-- > 0;) {
        const std::int8_t key = splits_[i].key;
        // The cutting constructor trims above upper, then below the split's key.
        result.push_back(MvLib::makeRef<Group>(*this, key, std::int8_t(upper)));
        upper = key - 1;
    }
    // The groups were collected from the top key down; callers get them in ascending order.
    std::reverse(result.begin(), result.end());
    return result;
}

void Group::merge(const Group& other) {
    // The ranges become their common hull, so 36..47 and 60..72 give 36..72, including the gap
    // between them.
    setHighKey(std::max(range.highKey, other.range.highKey));
    setLowKey(std::min(range.lowKey, other.range.lowKey));
    setHighVelocity(std::max(range.highVelocity, other.range.highVelocity));
    setLowVelocity(std::min(range.lowVelocity, other.range.lowVelocity));
    // Copied first: merging a group into itself must not walk a list that grows.
    const Splits theirs = other.splits_;
    for (const Split& s : theirs) addSplit(s);
}

bool Group::matchesSlices(const MvPlug::Wave& wave) const {
    // True only if the splits name every slice loop of the wave exactly once, in loop order. If
    // loops 0 and 2 are slices, splits on 0 and 2 match, while 0 alone or 2 before 0 do not.
    std::size_t next = 0;
    for (const Split& s : splits_) {
        if (s.kind() != Split::KindWave || &s.wave() != &wave || !isSliceLoop(wave, s.sustainLoop))
            return false;
        while (next < wave.loops.size() && !isSliceLoop(wave, std::int32_t(next))) ++next;
        if (std::int32_t(next) != s.sustainLoop) return false;
        ++next;
    }
    while (next < wave.loops.size() && !isSliceLoop(wave, std::int32_t(next))) ++next;
    // Any slice loop left over here has no split. A group without splits therefore matches a wave
    // without slices.
    return next >= wave.loops.size();
}

MvPlug::Wave& Group::slicedWave() const {
    for (const Split& s : splits_)
        if (isSliceLoop(s.wave(), s.sustainLoop)) return s.wave();
    // Callers get the shared "none" wave instead of a null when no split plays a slice.
    return MvPlug::Wave::none();
}

bool Group::hasSliceSplits() const {
    for (const Split& s : splits_)
        if (isSliceLoop(s.wave(), s.sustainLoop)) return true;
    return false;
}

Group::GroupList::iterator Group::findPanPartner(GroupList::iterator first, GroupList::iterator last,
                                                 const Group& g, bool sameRange) {
    return std::find_if(first, last, [&](const MvLib::SharedRef<Group>& ref) {
        const Group& h = *ref;
        // Only the size of the pan is compared, so -0.5 pairs with 0.5 but also with another 0.5.
        // A search range that contains g can return g itself.
        if (std::fabs(h.pan) != std::fabs(g.pan) || h.splits_ != g.splits_) return false;
        if (sameRange && h.range == g.range) return true;
        // The sound block is copied so that pan can be levelled and everything else compared in
        // one go.
        GroupSoundParams hs = h;
        hs.pan = g.pan;
        return h.fade == g.fade && static_cast<const GroupRangeParams&>(h) == g &&
               hs == static_cast<const GroupSoundParams&>(g);
    });
}

Group::GroupList::iterator Group::findKeyNeighbour(GroupList::iterator first, GroupList::iterator last,
                                                   const Group& g, bool relaxed) {
    return std::find_if(first, last, [&](const MvLib::SharedRef<Group>& ref) {
        const Group& h = *ref;
        // The neighbour must start on the very next key: a group ending at 47 needs one starting
        // at 48.
        if (h.range.lowKey != g.range.highKey + 1 || h.range.lowVelocity != g.range.lowVelocity) return false;
        if (relaxed) return true;
        // At the seam neither group may fade, since a joined group has no fade in the middle of
        // its keys.
        if (g.fade.highKey != g.range.highKey || h.fade.lowKey != h.range.lowKey) return false;
        if (h.fade.lowVelocity != g.fade.lowVelocity || h.fade.highVelocity != g.fade.highVelocity)
            return false;
        if (!(static_cast<const GroupSoundParams&>(h) == g)) return false;
        // Name, range and fade are levelled on a copy, so the final comparison covers the
        // remaining range parameters only.
        GroupRangeParams hr = h;
        hr.name = g.name;
        hr.range = g.range;
        hr.fade = g.fade;
        return hr == g;
    });
}

bool Group::lessByKeyRange(const Group& a, const Group& b) {
    if (a.range.lowKey != b.range.lowKey) return a.range.lowKey < b.range.lowKey;
    return a.range.highKey < b.range.highKey;
}

bool Group::lessByVelocityThenKeyRange(const Group& a, const Group& b) {
    // Velocity layers sort together first, which puts the key neighbours of one layer next to each
    // other.
    if (a.range.lowVelocity != b.range.lowVelocity) return a.range.lowVelocity < b.range.lowVelocity;
    if (a.range.highVelocity != b.range.highVelocity) return a.range.highVelocity < b.range.highVelocity;
    return lessByKeyRange(a, b);
}

}  // namespace ZV
