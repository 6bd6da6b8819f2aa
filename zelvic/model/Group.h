#pragma once
// The part of a program that maps a key and velocity range onto sound: its
// parameters, mute and solo, switcher, insert unit and the splits that divide
// its key range among waves and wave matrices.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "mvlib/RefCounted.h"
#include "zelvic/fx/Insert.h"
#include "zelvic/model/GroupParams.h"
#include "zelvic/model/RoundRobin.h"
#include "zelvic/model/Soloable.h"
#include "zelvic/model/Split.h"
#include "zelvic/model/Switcher.h"

namespace MvPlug {
class Wave;
}

namespace ZV {

class WaveMatrix;

class Group : public MvLib::ModCounted,
              public MvLib::AtomicRefCounted,
              public MvPlug::Soloable,
              public GroupSoundParams,
              public GroupRangeParams,
              public MvLib::MemUsage,
              public RoundRobin {
  public:
    using Splits = std::vector<Split>;

    explicit Group(const std::u16string& name = std::u16string());
    Group(const Group& o);
    Group(const Group& o, std::int8_t lowKey, std::int8_t highKey);
    Group& operator=(const Group& o);
    ~Group() override;

    bool operator==(const Group& o) const;
    bool operator!=(const Group& o) const { return !(*this == o); }

    // Defaults the editor copies into new groups.
    static Group& newGroupDefaults();

    bool isModified() const override;
    void touch() override;
    std::size_t memUsage() const override;
    void assign(const GroupRangeParams& o) override;

    // Grows with every change, also with one that gives back an earlier
    // modification count: voices compare it to follow their group.
    std::uint32_t changeCount() const { return changeCount_.load(std::memory_order_relaxed); }
    void noteChange() { changeCount_.fetch_add(1, std::memory_order_relaxed); }

    // Range setters keep ranges, fades and the first split's key consistent;
    // each returns what it stored.
    std::int8_t setLowKey(std::int8_t k);
    std::int8_t setHighKey(std::int8_t k);
    std::int8_t setLowVelocity(std::int8_t v);
    std::int8_t setHighVelocity(std::int8_t v);
    std::int8_t setLowKeyFade(std::int8_t k);
    std::int8_t setHighKeyFade(std::int8_t k);
    std::int8_t setLowVelocityFade(std::int8_t v);
    std::int8_t setHighVelocityFade(std::int8_t v);
    void transpose(int keyDelta, int velocityDelta);
    bool canShiftKeys(int delta) const;
    bool canShiftVelocity(int delta) const;

    const Splits& splits() const { return splits_; }
    Splits& splits() { return splits_; }
    void addSplit(const Split& s);
    void addWaveSplit(MvPlug::Wave& wave, std::int8_t key);
    void setWave(MvPlug::Wave& wave);
    void clearSplits();
    void removeSplitAt(std::int8_t key);
    void removeSplit(const Split& s) { removeSplitAt(s.key); }
    std::int8_t setSplitKey(Split& s, std::int8_t key);
    void trimAbove(std::int8_t key);
    void trimBelow(std::int8_t key);
    // The last split whose key is at or below key, else the first split.
    Split& splitAt(int key);
    const Split& splitAt(int key) const;
    std::size_t splitIndexAt(int key) const;
    int splitEndKey(int key) const;
    int countSplitsAtOrBelow(int key) const;
    bool isMovableSplitKey(int key) const;
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves() const;
    bool hasNoWave() const;
    bool hasRootedSplit() const;

    // Range and sound test of a note; no allocation.
    bool playsNote(int key, int velocity) const;

    void normalize();

    Switcher* switcher() const { return switcher_.get(); }
    void setSwitcher(Switcher* s) { switcher_.reset(s); }
    FX::Insert* insert() const { return insert_.get(); }
    void setInsert(FX::Insert* i) { insert_.reset(i); }

    std::int8_t& lowKey() { return range.lowKey; }
    std::int8_t& highKey() { return range.highKey; }

    // ---- Key layout (KeyLayout.cpp) ---------------------------------------
    using WaveList = std::vector<MvLib::SharedRef<MvPlug::Wave>>;
    using WaveMatrixList = std::vector<MvLib::SharedRef<WaveMatrix>>;
    using GroupList = std::vector<MvLib::SharedRef<Group>>;

    void mapWaves(const WaveList& waves, std::int8_t start, std::int8_t end, int step, bool sequential);
    void mapWaveMatrices(const WaveMatrixList& matrices, std::int8_t start, std::int8_t end, int step,
                         bool sequential);
    void addWave(MvPlug::Wave& wave, std::int8_t low, std::int8_t high, int step, bool sequential);
    // Returns the index of the first slice loop left unmapped (the loop count when none).
    std::size_t addSlices(MvPlug::Wave& wave, std::int8_t start, std::int8_t end, std::size_t position,
                          int step);
    std::size_t addSlices(MvPlug::Wave& wave, std::int8_t start, std::int8_t end, int step) {
        return addSlices(wave, start, end, 0, step);
    }
    // New groups, one per split, in ascending key order.
    GroupList separateSplits() const;
    void merge(const Group& other);

    bool matchesSlices(const MvPlug::Wave& wave) const;
    // The "<none>" wave when no split plays a slice.
    MvPlug::Wave& slicedWave() const;
    bool hasSliceSplits() const;

    static GroupList::iterator findPanPartner(GroupList::iterator first, GroupList::iterator last,
                                              const Group& g, bool sameRange);
    static GroupList::iterator findKeyNeighbour(GroupList::iterator first, GroupList::iterator last,
                                                const Group& g, bool relaxed);
    static bool lessByKeyRange(const Group& a, const Group& b);
    static bool lessByVelocityThenKeyRange(const Group& a, const Group& b);

  private:
    std::int8_t setHighFade(std::int8_t& low, std::int8_t& high, std::int8_t& lowFade, std::int8_t& highFade,
                            std::int8_t k);
    std::int8_t setLowFade(std::int8_t& low, std::int8_t& high, std::int8_t& lowFade, std::int8_t& highFade,
                           std::int8_t k);
    void copyExtras(const Group& o);

    MvLib::SharedRef<Switcher> switcher_;
    MvLib::SharedRef<FX::Insert> insert_;
    Splits splits_;
    std::atomic<std::uint32_t> changeCount_{0};
};

// Clamps both to 0..127 and orders them.
void normalizeRange(std::int8_t& low, std::int8_t& high);

}  // namespace ZV
