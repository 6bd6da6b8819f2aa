#pragma once
// Mute and solo bits shared by groups and program slots.
#include <cstdint>

namespace MvPlug {

class Soloable {
  public:
    enum : std::uint8_t { MutedByUser = 1, MutedBySolo = 2, Solo = 4, MuteMask = 3 };

    // 0..3; any nonzero value silences the item.
    std::uint8_t muteValue() const { return soloBits & MuteMask; }
    bool isMuted() const { return muteValue() != 0; }
    bool isSolo() const { return (soloBits & Solo) != 0; }
    void setMuteValue(std::uint8_t v) { soloBits = std::uint8_t((soloBits & ~MuteMask) | (v & MuteMask)); }
    void setMuted(bool on) { setBit(MutedByUser, on); }
    void setMutedBySolo(bool on) { setBit(MutedBySolo, on); }
    void setSolo(bool on) { setBit(Solo, on); }

    // The solo rule over the item's siblings (the item among them): a soloed
    // item is audible; while any sibling is soloed the plain ones are muted
    // by solo, and the last solo to go clears those marks. Mutes by the user
    // stay. Siblings dereference to Soloable.
    template <typename Range>
    void setSoloAmong(bool on, Range& siblings) {
        if (isSolo() == on) return;
        setSolo(on);
        if (on) setMuteValue(0);
        bool soloed = on;
        for (auto& s : siblings) soloed = soloed || static_cast<const Soloable&>(*s).isSolo();
        for (auto& s : siblings) {
            Soloable& item = *s;
            if (soloed && (item.soloBits & (MuteMask | Solo)) == 0)
                item.setMutedBySolo(true);
            else if (!soloed && !item.isSolo() && item.muteValue() == MutedBySolo)
                item.setMutedBySolo(false);
        }
    }

    std::uint8_t soloBits = 0;

  private:
    void setBit(std::uint8_t bit, bool on) { soloBits = std::uint8_t(on ? soloBits | bit : soloBits & ~bit); }
};

}  // namespace MvPlug
