#pragma once
// One entry of a group's split list: from its key up to the next split's key
// the group plays a wave (with sustain and release loop) or a wave matrix.
#include <cstdint>
#include <string>

#include "mvlib/RefCounted.h"
#include "mvplug/wave/SoundItem.h"

namespace MvPlug {
class Wave;
}

namespace ZV {

class WaveMatrix;

class Split {
  public:
    enum : std::uint8_t { KindMask = 3, KindWave = 0, KindMatrix = 1, OwnRoot = 4, RootModeMask = 12 };
    static constexpr std::uint8_t NoRoot = 255;

    Split();
    Split(MvPlug::Wave& wave, std::int8_t key, std::int32_t sustainLoop, std::int32_t releaseLoop);
    // Both loops: the wave's first loop that is no slice, or -1.
    Split(MvPlug::Wave& wave, std::int8_t key);
    Split(WaveMatrix& matrix, std::int8_t key);
    Split(const Split&) = default;
    // Takes source, kind and root-mode bits, root, fine, key and loops; bits 4-7 stay.
    Split& operator=(const Split& o);

    bool operator==(const Split& o) const;
    bool operator!=(const Split& o) const { return !(*this == o); }
    static bool lessByKey(const Split& a, const Split& b) { return a.key < b.key; }

    std::uint8_t kind() const { return flags & KindMask; }
    // The "<none>" wave unless the split plays a wave; likewise for the matrix.
    MvPlug::Wave& wave() const;
    WaveMatrix& waveMatrix() const;
    bool hasSound() const;
    void setWave(MvPlug::Wave& w);
    void setWaveMatrix(WaveMatrix& m);
    // Plays w in place of its wave, all else kept: a wave that stood in for w.
    void rebindWave(MvPlug::Wave& w);
    bool isModified() const { return ref->isModified(); }
    std::u16string displayName() const;
    MvPlug::SoundItem& source() const { return *ref; }

    std::uint8_t root() const;
    std::int8_t fine() const;
    bool hasRoot() const { return root() < NoRoot; }
    bool hasOwnRoot() const { return (flags & RootModeMask) == OwnRoot; }
    void setRoot(std::uint8_t key);
    void setFine(std::int8_t cents);
    void updateRootMode();
    void clearOwnRoot() { flags = std::uint8_t(flags & ~RootModeMask); }
    void applyRootToSource();
    void normalize();

    std::int32_t sustainLoop = -1;
    std::int32_t releaseLoop = -1;
    std::int8_t key = 0;
    std::uint8_t flags = 0;
    std::uint8_t ownRoot = NoRoot;
    std::int8_t ownFine = 0;

  private:
    void setOwnRootMode(bool on) { flags = std::uint8_t((flags & ~RootModeMask) | (on ? OwnRoot : 0)); }
    std::uint8_t sourceRoot() const;
    std::int8_t sourceFine() const;

    MvLib::SharedRef<MvPlug::SoundItem> ref;
};

}  // namespace ZV
