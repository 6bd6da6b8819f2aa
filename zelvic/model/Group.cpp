/*
 * Keeps a group's key range, velocity range, fades and splits consistent while they are edited,
 * copied and loaded. The setters work to one order: range low, fade low, fade high, range high,
 * all within 0 to 127, with the splits ascending by key and the first one on the low key. Moving
 * one bound pushes the others along or stops at them, so the order of updates inside a setter
 * matters. Much of the code also relies on at least one split being present, which is why an
 * emptied list gets a default split. Code that writes the fields or the split list directly can
 * restore the order of ranges and fades with normalize.
 */
#include "zelvic/model/Group.h"

#include <algorithm>
#include <cmath>

#include "mvplug/wave/Wave.h"
#include "zelvic/model/WaveMatrix.h"

namespace ZV {

namespace {
std::int8_t clampKey(int v) {
    return std::int8_t(v < 0 ? 0 : v > 127 ? 127 : v);
}
}  // namespace

// Clamps before ordering, so 90 and -3 become 90 and 0 and end as 0 and 90.
void normalizeRange(std::int8_t& low, std::int8_t& high) {
    low = clampKey(low);
    high = clampKey(high);
    if (low > high) std::swap(low, high);
}

Group::Group(const std::u16string& name) : GroupRangeParams(name) {
    // The list starts with a default split, because splitAt and setHighKey read an element without
    // testing for an empty list.
    addSplit(Split());
}

// The reference count, the round-robin state and the change count start fresh, as they belong to
// the object and not to its contents. The modification count is copied. The switcher and insert
// unit are duplicated, so edits to the copy don't reach the source.
Group::Group(const Group& o)
    : MvLib::ModCounted(o),
      MvLib::AtomicRefCounted(),
      MvPlug::Soloable(o),
      GroupSoundParams(o),
      GroupRangeParams(o),
      MvLib::MemUsage(o),
      RoundRobin(),
      splits_(o.splits_) {
    copyExtras(o);
}

Group::Group(const Group& o, std::int8_t low, std::int8_t high) : Group(o) {
    // Each trim does nothing when its bound lies outside the range, so the copy is narrowed and
    // never widened.
    trimAbove(high);
    trimBelow(low);
}

Group& Group::operator=(const Group& o) {
    if (this == &o) return *this;
    modCount_ = o.modCount_;
    soloBits = o.soloBits;
    GroupSoundParams::operator=(o);
    // The qualified call bypasses Group's own assign, which would move the first split's key in
    // the old list just before that list is replaced.
    GroupRangeParams::assign(o);
    splits_ = o.splits_;
    copyExtras(o);
    // The copied modification count may equal the old one, so the change count is raised as well
    // for voices to notice the new contents.
    noteChange();
    return *this;
}

void Group::copyExtras(const Group& o) {
    switcher_ = o.switcher_ ? MvLib::makeRef<Switcher>(*o.switcher_) : MvLib::SharedRef<Switcher>();
    insert_ =
        o.insert_ ? MvLib::SharedRef<FX::Insert>::adopt(o.insert_->clone()) : MvLib::SharedRef<FX::Insert>();
}

Group::~Group() = default;

namespace {
// Copies hold their own switcher and insert unit: compare what they hold.
bool sameSwitcher(const Switcher* a, const Switcher* b) {
    // Two switchers compare by value; otherwise the result is true just when both are null.
    return a && b ? *a == *b : a == b;
}
bool sameInsert(const FX::Insert* a, const FX::Insert* b) {
    if (!a || !b) return a == b;
    if (a->type != b->type || a->paramCount != b->paramCount) return false;
    for (int i = 0; i < a->paramCount; ++i)
        if (!(a->param(i).value() == b->param(i).value())) return false;
    return true;
}
}  // namespace

// Compares contents. The modification count, change count and round-robin state take no part, so
// an edited group can equal an unedited one.
bool Group::operator==(const Group& o) const {
    return GroupSoundParams::operator==(o) && GroupRangeParams::operator==(o) &&
           muteValue() == o.muteValue() && isSolo() == o.isSolo() && splits_ == o.splits_ &&
           sameSwitcher(switcher_.get(), o.switcher_.get()) && sameInsert(insert_.get(), o.insert_.get());
}

void Group::touch() {
    MvLib::ModCounted::touch();
    noteChange();
}

Group& Group::newGroupDefaults() {
    // Created on first use and never deleted, so it remains valid while other static objects are
    // destroyed at exit.
    static Group* g = new Group(u"New Group");
    return *g;
}

bool Group::isModified() const {
    if (modCount_ != 0) return true;
    for (const Split& s : splits_)
        if (s.isModified()) return true;
    return false;
}

std::size_t Group::memUsage() const {
    // An estimate: two bytes for each UTF-16 unit of the name and a flat 16 for each split. The
    // switcher and insert unit are not counted.
    return sizeof(Group) + 2 * name.size() + 16 * splits_.size();
}

void Group::assign(const GroupRangeParams& o) {
    // The range parameters don't include the splits, so setLowKey first brings the first split's
    // key along.
    setLowKey(o.range.lowKey);
    GroupRangeParams::assign(o);
}

// ---- Ranges -------------------------------------------------------------------

std::int8_t Group::setHighFade(std::int8_t& low, std::int8_t& high, std::int8_t& lowFade,
                               std::int8_t& highFade, std::int8_t k) {
    // A high fade moved below the low fade pushes it down by the same distance. With range 0 to
    // 100 and fades 60 and 70, setting 50 moves the low fade by 20 to 40 and keeps the gap of 10.
    // The low end of the range stops the push.
    if (k < lowFade) lowFade = std::int8_t(std::max<int>(low, lowFade - (highFade - k)));
    highFade = k < high ? std::max(k, low) : high;
    // std::clamp needs its lower bound not above its upper one. That holds here as long as low is
    // not above high, because highFade was just placed between them.
    lowFade = std::clamp(lowFade, low, highFade);
    return highFade;
}

std::int8_t Group::setLowFade(std::int8_t& low, std::int8_t& high, std::int8_t& lowFade,
                              std::int8_t& highFade, std::int8_t k) {
    // The mirror case pushes the high fade up first. With range 0 to 100 and fades 60 and 70,
    // setting 80 asks for 70 - 60 + 80 = 90, and the line below then stores 80. The clamp is
    // needed because the sum can pass 127.
    if (k > highFade) setHighFade(low, high, lowFade, highFade, clampKey(highFade - lowFade + k));
    lowFade = k >= highFade ? highFade : std::max(low, k);
    return lowFade;
}

std::int8_t Group::setHighKeyFade(std::int8_t k) {
    return setHighFade(range.lowKey, range.highKey, fade.lowKey, fade.highKey, k);
}

std::int8_t Group::setLowKeyFade(std::int8_t k) {
    return setLowFade(range.lowKey, range.highKey, fade.lowKey, fade.highKey, k);
}

std::int8_t Group::setHighVelocityFade(std::int8_t v) {
    return setHighFade(range.lowVelocity, range.highVelocity, fade.lowVelocity, fade.highVelocity, v);
}

std::int8_t Group::setLowVelocityFade(std::int8_t v) {
    return setLowFade(range.lowVelocity, range.highVelocity, fade.lowVelocity, fade.highVelocity, v);
}

std::int8_t Group::setLowKey(std::int8_t k) {
    // The first split moves with the low key and must stay below the second one; with fewer than
    // two splits the high key is the limit.
    int limit = splits_.size() < 2 ? range.highKey : splits_[1].key - 1;
    std::int8_t low = k < limit ? std::max<std::int8_t>(k, 0) : std::int8_t(limit);
    int d = fade.lowKey - range.lowKey;
    range.lowKey = low;
    if (!splits_.empty()) splits_[0].key = low;
    // The fade keeps its distance from the low key. With one split, range 0 to 100 and fades 10
    // and 30, setting 40 gives n = 50. That passes 30, so the high fade moves by the same 40 to
    // 70, and the fades end at 50 and 70.
    int n = low + d;
    if (n > fade.highKey) setHighKeyFade(clampKey(fade.highKey + (n - fade.lowKey)));
    fade.lowKey = n >= fade.highKey ? fade.highKey : std::int8_t(std::max<int>(range.lowKey, n));
    return range.lowKey;
}

std::int8_t Group::setHighKey(std::int8_t k) {
    // The high key can't drop below the last split's key, which would leave that split outside the
    // range. The list must not be empty here.
    std::int8_t high = k == 127 ? std::int8_t(127) : std::max(k, splits_.back().key);
    // Distance from the upper fade to the high key, taken before the range changes: with high 100
    // and fade 90, a new high of 80 puts the fade at 70.
    int w = range.highKey - fade.highKey;
    range.highKey = high;
    setHighKeyFade(clampKey(high - w));
    return range.highKey;
}

std::int8_t Group::setLowVelocity(std::int8_t v) {
    // Works as setLowKey does, but the splits divide keys and not velocities, so the high velocity
    // is the sole limit.
    std::int8_t low = v < range.highVelocity ? std::max<std::int8_t>(v, 0) : range.highVelocity;
    int d = fade.lowVelocity - range.lowVelocity;
    range.lowVelocity = low;
    int n = low + d;
    if (n > fade.highVelocity) setHighVelocityFade(clampKey(fade.highVelocity + (n - fade.lowVelocity)));
    fade.lowVelocity =
        n >= fade.highVelocity ? fade.highVelocity : std::int8_t(std::max<int>(range.lowVelocity, n));
    return range.lowVelocity;
}

std::int8_t Group::setHighVelocity(std::int8_t v) {
    std::int8_t high = v == 127 ? std::int8_t(127) : std::max(v, range.lowVelocity);
    int w = range.highVelocity - fade.highVelocity;
    range.highVelocity = high;
    setHighVelocityFade(clampKey(high - w));
    return range.highVelocity;
}

bool Group::canShiftKeys(int d) const {
    int lo = range.lowKey + d, hi = range.highKey + d;
    return lo >= 0 && lo < 128 && hi >= 0 && hi < 128;
}

bool Group::canShiftVelocity(int d) const {
    int lo = range.lowVelocity + d, hi = range.highVelocity + d;
    return lo >= 0 && lo < 128 && hi >= 0 && hi < 128;
}

void Group::transpose(int kd, int vd) {
    // Each axis shifts whole or not at all: keys 10 to 120 moved by 12 would reach 132, so they
    // stay, while the velocities may still shift. Fades and splits need no test of their own as
    // long as they lie within the range.
    if (canShiftKeys(kd)) {
        range.lowKey = std::int8_t(range.lowKey + kd);
        range.highKey = std::int8_t(range.highKey + kd);
        fade.lowKey = std::int8_t(fade.lowKey + kd);
        fade.highKey = std::int8_t(fade.highKey + kd);
        for (Split& s : splits_) s.key = std::int8_t(s.key + kd);
    }
    if (canShiftVelocity(vd)) {
        range.lowVelocity = std::int8_t(range.lowVelocity + vd);
        range.highVelocity = std::int8_t(range.highVelocity + vd);
        fade.lowVelocity = std::int8_t(fade.lowVelocity + vd);
        fade.highVelocity = std::int8_t(fade.highVelocity + vd);
    }
}

// ---- Splits -------------------------------------------------------------------

std::size_t Group::splitIndexAt(int key) const {
    // Searches from the top, so with keys 0, 40 and 60, key 50 gives index 1. Index 0 also comes
    // back for an empty list, so splitAt needs at least one split.
    for (std::size_t i = splits_.size(); i-- > 0;)
        if (splits_[i].key <= key) return i;
    return 0;
}

Split& Group::splitAt(int key) {
    return splits_[splitIndexAt(key)];
}
const Split& Group::splitAt(int key) const {
    return splits_[splitIndexAt(key)];
}

void Group::addSplit(const Split& in) {
    // A split below the low key lands on it; the first split already sits
    // there, so it takes the new contents rather than sharing its key.
    Split s = in;
    if (s.key < range.lowKey) s.key = range.lowKey;
    // A lone split without sound is a placeholder and gives way to the new one.
    if (splits_.size() == 1 && !splits_[0].hasSound()) splits_.clear();
    if (!splits_.empty()) {
        Split& c = splitAt(s.key);
        if (c.key == s.key) {
            c = s;
            return;
        }
    }
    splits_.push_back(s);
    // Most often added in order: a sort would cost its buffer for nothing.
    if (!std::is_sorted(splits_.begin(), splits_.end(), &Split::lessByKey))
        std::stable_sort(splits_.begin(), splits_.end(), &Split::lessByKey);
    // The first split covers the range from its low key: with low key 20, a split added at 50 in
    // place of the placeholder ends up at 20.
    splits_[0].key = range.lowKey;
}

void Group::addWaveSplit(MvPlug::Wave& wave, std::int8_t key) {
    addSplit(Split(wave, key));
}

void Group::setWave(MvPlug::Wave& wave) {
    splits_.clear();
    // Key 0 is raised to the low key by addSplit.
    addWaveSplit(wave, 0);
}

void Group::clearSplits() {
    splits_.clear();
    addSplit(Split());
}

void Group::removeSplitAt(std::int8_t key) {
    // Unlike splitAt, a key below all the splits matches nothing, so nothing is erased.
    for (std::size_t i = splits_.size(); i-- > 0;)
        if (splits_[i].key <= key) {
            splits_.erase(splits_.begin() + std::ptrdiff_t(i));
            break;
        }
    if (splits_.empty()) addSplit(Split());
    // When the first split goes, the next one takes over its keys: with low key 0 and splits at 0,
    // 40 and 60, removing at key 30 moves the split at 40 down to 0.
    if (splits_[0].key > range.lowKey) splits_[0].key = range.lowKey;
}

std::int8_t Group::setSplitKey(Split& s, std::int8_t k) {
    // The split must be an element of this group's list, since its index comes from its address.
    std::size_t i = std::size_t(&s - splits_.data());
    // The first split is tied to the low key and moves through setLowKey instead.
    if (i == 0) return s.key;
    int upper = i + 1 == splits_.size() ? range.highKey : splits_[i + 1].key - 1;
    // Keeps keys distinct and ascending: with splits at 0, 40 and 60, the middle one can go from 1
    // to 59.
    s.key = k >= upper ? std::int8_t(upper) : std::int8_t(std::max<int>(splits_[i - 1].key + 1, k));
    return s.key;
}

void Group::trimAbove(std::int8_t k) {
    if (!(range.lowKey <= k && k < range.highKey)) return;
    // Must come before setHighKey, which would otherwise stop at the last split's key. The first
    // split sits on the low key and so survives.
    std::erase_if(splits_, [k](const Split& s) { return s.key > k; });
    setHighKey(k);
}

void Group::trimBelow(std::int8_t k) {
    if (!(range.lowKey < k && k <= range.highKey)) return;
    // Drops the splits that end below k; the one sounding at k becomes the first and setLowKey
    // moves it up to k. Done the other way round, the second split's key would limit the move.
    splits_.erase(splits_.begin(), splits_.begin() + std::ptrdiff_t(splitIndexAt(k)));
    setLowKey(k);
}

int Group::splitEndKey(int key) const {
    for (const Split& s : splits_)
        if (s.key > key) return s.key;
    // The last split ends on the high key itself, whereas the value returned above is the key on
    // which the next split starts.
    return range.highKey;
}

int Group::countSplitsAtOrBelow(int key) const {
    if (key == 0) return 0;
    int n = 0;
    for (const Split& s : splits_)
        if (s.key <= key) ++n;
    return n;
}

bool Group::isMovableSplitKey(int key) const {
    std::size_t i = splitIndexAt(key);
    if (i == 0) return false;
    int next = i + 1 < splits_.size() ? splits_[i + 1].key : range.highKey;
    // True when a free key lies on at least one side. With splits at 0, 1 and 2, the one at 1 has
    // no room either way.
    return key > splits_[i - 1].key + 1 || key < next - 1;
}

std::vector<MvLib::SharedRef<MvPlug::Wave>> Group::waves() const {
    std::vector<MvLib::SharedRef<MvPlug::Wave>> w;
    // A wave used by several splits is listed once for each of them.
    for (const Split& s : splits_)
        if (s.kind() == Split::KindWave && &s.wave() != &MvPlug::Wave::none()) w.emplace_back(&s.wave());
    return w;
}

// Looks at wave splits alone, so a group that plays just wave matrices also counts as having no
// wave.
bool Group::hasNoWave() const {
    for (const Split& s : splits_)
        if (s.kind() == Split::KindWave && &s.wave() != &MvPlug::Wave::none()) return false;
    return true;
}

bool Group::hasRootedSplit() const {
    for (const Split& s : splits_)
        if (s.root() < Split::NoRoot) return true;
    return false;
}

bool Group::playsNote(int key, int velocity) const {
    // Mute and solo are not consulted here; the caller has to apply them.
    if (splits_.empty() || !range.contains(key, velocity)) return false;
    const Split& s = splitAt(key);
    return &s.wave() != &MvPlug::Wave::none() || s.waveMatrix().isNotNone();
}

void Group::normalize() {
    // Brings fine into -50 to 50 and carries whole steps of 100 into coarse, so fine 80 becomes
    // -20 with coarse one higher. Working in int keeps the carry from overflowing before coarse is
    // clamped.
    int c = coarse, f = fine;
    while (f < -50) --c, f += 100;
    while (f > 50) ++c, f -= 100;
    coarse = std::int8_t(std::clamp(c, -127, 127));
    fine = std::int8_t(f);

    // Each pair is ordered first, because the clamps below need low not above high.
    normalizeRange(range.lowKey, range.highKey);
    normalizeRange(range.lowVelocity, range.highVelocity);
    normalizeRange(fade.lowKey, fade.highKey);
    normalizeRange(fade.lowVelocity, fade.highVelocity);
    // Fade bounds outside their range would reach the setters with the order broken.
    fade.lowKey = std::clamp(fade.lowKey, range.lowKey, range.highKey);
    fade.highKey = std::clamp(fade.highKey, range.lowKey, range.highKey);
    fade.lowVelocity = std::clamp(fade.lowVelocity, range.lowVelocity, range.highVelocity);
    fade.highVelocity = std::clamp(fade.highVelocity, range.lowVelocity, range.highVelocity);

    // Setting the low key to its own value puts the first split's key back on it.
    setLowKey(range.lowKey);
    std::int8_t oldHigh = range.highKey;
    range.highKey = range.highKey == 127 ? std::int8_t(127) : std::max(range.highKey, splits_.back().key);
    // If the last split raised the high key, the fade follows at its old distance: high 50, fade
    // 45 and a last split at 60 give high 60 and fade 55.
    setHighKeyFade(clampKey(range.highKey - (oldHigh - fade.highKey)));
    setHighKeyFade(fade.highKey);
    setHighVelocityFade(fade.highVelocity);

    // Clamps to 0 to 1 without a branch: 1.5 gives (1.5 + 1 - 0.5) / 2 = 1, and -0.5 gives (0.5 +
    // 1 - 1.5) / 2 = 0.
    amp = float((std::fabs(amp) + 1 - std::fabs(amp - 1)) * 0.5);
    // The same method for -1 to 1: a pan of 2 gives (3 - 1) / 2 = 1.
    pan = float((std::fabs(pan + 1) - std::fabs(pan - 1)) * 0.5);

    for (Split& s : splits_) s.normalize();
    // A switcher with default settings is dropped, since operator== tells a default switcher from
    // none and such groups would otherwise compare unequal.
    if (switcher_ && *switcher_ == Switcher()) switcher_.reset();
}

}  // namespace ZV
