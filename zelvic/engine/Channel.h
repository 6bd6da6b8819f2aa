#pragma once
// The engine's MIDI channel records: 0..15 for the channels, 16 for omni,
// which every other record repeats its changes to.
#include <cstdint>

namespace ZV {

class Channel {
  public:
    static constexpr std::uint8_t Omni = 16;

    explicit Channel(std::uint8_t index = Omni, Channel* parent = nullptr) : index(index), parent(parent) {}

    std::uint8_t index;
    Channel* parent;
};

}  // namespace ZV
