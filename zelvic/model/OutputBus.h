#pragma once
// The sampler's 12 outputs over 16 host channels: four fixed stereo pairs on
// channels 0..7 and eight mono outputs on 8..15 that switch to stereo in pairs.
#include <array>
#include <cstdint>
#include <string>

namespace ZV {

class OutputBus {
  public:
    static constexpr std::uint8_t NoIndex = 12;

    OutputBus() = default;
    OutputBus(std::uint8_t index, std::uint8_t firstChannel, std::uint8_t channels);

    // The index is not compared.
    bool operator==(const OutputBus& o) const;
    bool operator!=(const OutputBus& o) const { return !(*this == o); }

    void makeName();
    bool isSwitchable() const { return channels < 2 || first >= 8; }
    bool isStereo() const { return channels == 2; }
    void setStereo(bool stereo);
    // A stereo output on channels 8..15 addresses the even channel of its pair.
    std::uint8_t firstChannel() const;
    std::uint8_t lastChannel() const { return std::uint8_t(firstChannel() + channels - 1); }
    bool isPairLeader() const { return first < 8 || (first & 1) == 0; }
    bool isPairFollower() const { return isStereo() && first >= 8 && (first & 1) != 0; }

    std::u16string name;
    std::uint8_t first = 0;  // host channel the output was made for
    std::uint8_t channels = 0;
    bool enabled = false;
    std::uint8_t index = NoIndex;
};

class OutputBusTable {
  public:
    static constexpr std::size_t Count = 12;

    OutputBusTable();

    OutputBus& operator[](std::size_t i) { return buses[i]; }
    const OutputBus& operator[](std::size_t i) const { return buses[i]; }
    bool operator==(const OutputBusTable& o) const { return buses == o.buses; }
    bool operator!=(const OutputBusTable& o) const { return !(*this == o); }
    auto begin() { return buses.begin(); }
    auto end() { return buses.end(); }
    auto begin() const { return buses.begin(); }
    auto end() const { return buses.end(); }

    std::array<OutputBus, Count> buses;
};

// Destinations of sends: 0 none, 1..6 the send buses, 7..18 the outputs.
constexpr std::uint8_t DestNone = 0;
constexpr std::uint8_t DestFirstSend = 1;
constexpr std::uint8_t DestFirstOutput = 7;
constexpr std::uint8_t DestEnd = 19;
constexpr std::uint8_t outputDestination(std::uint8_t outputIndex) {
    return std::uint8_t(DestFirstOutput + outputIndex);
}

// Channels a destination carries: 2 for a send bus, the output's count for an output, else 0.
int destinationChannels(const OutputBusTable& outputs, std::uint8_t dest);

// Display name of an output index 0..11, "(ch)" for 12 (the slot decides).
std::u16string outputIndexName(std::uint8_t index);
// Display name of a send destination: "None", "FX1".."FX6", then the output names.
std::u16string sendDestinationName(std::uint8_t dest);

}  // namespace ZV
