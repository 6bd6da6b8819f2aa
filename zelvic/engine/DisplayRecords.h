#pragma once
// What the editor's panes may know of the voices and channels: the audio
// thread copies a few fields into these records at the end of each
// sub-block, and the panes read the copies in idle. Every field is a
// relaxed atomic behind a sequence count, so a reader gets one sub-block's
// values or retries; nothing here locks or allocates. Item addresses are
// kept as numbers: panes compare them with their own items, never follow them.
#include <array>
#include <atomic>
#include <cstdint>

namespace ZV {

class Voice;
class Channel;

struct VoiceState {
    bool active = false;
    std::uint32_t serial = 0;
    std::uintptr_t group = 0, slot = 0, wave = 0, matrix = 0;
    std::uint8_t cellColumn = 0, cellRow = 0;
    std::int8_t key = -1, velocity = 0;
    double position = 0;
    std::array<std::uint32_t, 3> sequencerPhases{};
    std::uint8_t channel = 0;
};

struct ChannelState {
    std::uint32_t activity = 0;               // moves on whenever the channel's keys or controllers moved
    std::array<std::uint64_t, 2> heldKeys{};  // bit k: key k is held
    bool isHeld(unsigned key) const { return key < 128 && (heldKeys[key >> 6] >> (key & 63)) & 1; }
};

class DisplayRecords {
  public:
    // The engine's voices, their test voice, then the editor's audition voice.
    static constexpr int VoiceRecords = 128 + 1 + 1;
    static constexpr int AuditionRecord = VoiceRecords - 1;
    static constexpr int ChannelRecords = 17;

    // Audio thread.
    void writeVoice(int index, const Voice& v) noexcept;
    // changed: its controllers moved since the last write.
    void writeChannel(int index, const Channel& c, bool changed) noexcept;

    // Any thread. False only when the writer kept overtaking the reader.
    bool readVoice(int index, VoiceState& out) const noexcept;
    bool readChannel(int index, ChannelState& out) const noexcept;

  private:
    struct VoiceSlot {
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<bool> active{false};
        std::atomic<std::uint32_t> serial{0};
        std::atomic<std::uintptr_t> group{0}, slot{0}, wave{0}, matrix{0};
        std::atomic<std::uint8_t> cellColumn{0}, cellRow{0};
        std::atomic<std::int8_t> key{-1}, velocity{0};
        std::atomic<double> position{0};
        std::array<std::atomic<std::uint32_t>, 3> sequencerPhases{};
        std::atomic<std::uint8_t> channel{0};
    };
    struct ChannelSlot {
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<std::uint32_t> activity{0};
        std::array<std::atomic<std::uint64_t>, 2> heldKeys{};
    };
    static_assert(std::atomic<double>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free);

    std::array<VoiceSlot, VoiceRecords> voices_;
    std::array<ChannelSlot, ChannelRecords> channels_;
};

}  // namespace ZV
