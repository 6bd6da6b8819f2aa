#include "zelvic/engine/DisplayRecords.h"

#include "zelvic/engine/Channel.h"
#include "zelvic/engine/Voice.h"

namespace ZV {

namespace {
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int ReadAttempts = 16;

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// An odd count marks a write in progress.
template <typename Slot, typename Write>
void writeSlot(Slot& s, Write write) {
    const std::uint32_t n = s.sequence.load(relaxed);
    s.sequence.store(n + 1, relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    write(s);
    s.sequence.store(n + 2, std::memory_order_release);
}

template <typename Slot, typename Read>
bool readSlot(const Slot& s, Read read) {
    for (int i = 0; i < ReadAttempts; ++i) {
        const std::uint32_t before = s.sequence.load(std::memory_order_acquire);
        if (before & 1) continue;
        read(s);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s.sequence.load(relaxed) == before) return true;
    }
    return false;
}
}  // namespace

void DisplayRecords::writeVoice(int index, const Voice& v) noexcept {
    if (index < 0 || index >= VoiceRecords) return;
    writeSlot(voices_[std::size_t(index)], [&v](VoiceSlot& s) {
        s.active.store(v.isActive(), relaxed);
        s.serial.store(v.serial, relaxed);
        s.group.store(address(v.group), relaxed);
        s.slot.store(address(v.slot), relaxed);
        s.wave.store(address(v.wave), relaxed);
        s.matrix.store(address(v.matrix), relaxed);
        s.cellColumn.store(v.cellColumn, relaxed);
        s.cellRow.store(v.cellRow, relaxed);
        s.key.store(v.key, relaxed);
        s.velocity.store(v.velocity, relaxed);
        s.position.store(v.position, relaxed);
        s.sequencerPhases[0].store(v.seq1.phase, relaxed);
        s.sequencerPhases[1].store(v.seq2.phase, relaxed);
        s.sequencerPhases[2].store(v.seq3.phase, relaxed);
        s.channel.store(v.channel ? v.channel->index : 0, relaxed);
    });
}

void DisplayRecords::writeChannel(int index, const Channel& c, bool changed) noexcept {
    if (index < 0 || index >= ChannelRecords) return;
    std::uint64_t held[2] = {0, 0};
    for (unsigned k = 0; k < 128; ++k) held[k >> 6] |= std::uint64_t(c.keys[k].velocity != 0) << (k & 63);
    ChannelSlot& s = channels_[std::size_t(index)];
    const bool moved =
        changed || held[0] != s.heldKeys[0].load(relaxed) || held[1] != s.heldKeys[1].load(relaxed);
    if (!moved) return;
    writeSlot(s, [&](ChannelSlot& w) {
        w.activity.store(w.activity.load(relaxed) + 1, relaxed);
        w.heldKeys[0].store(held[0], relaxed);
        w.heldKeys[1].store(held[1], relaxed);
    });
}

bool DisplayRecords::readVoice(int index, VoiceState& out) const noexcept {
    if (index < 0 || index >= VoiceRecords) return false;
    return readSlot(voices_[std::size_t(index)], [&out](const VoiceSlot& s) {
        out.active = s.active.load(relaxed);
        out.serial = s.serial.load(relaxed);
        out.group = s.group.load(relaxed);
        out.slot = s.slot.load(relaxed);
        out.wave = s.wave.load(relaxed);
        out.matrix = s.matrix.load(relaxed);
        out.cellColumn = s.cellColumn.load(relaxed);
        out.cellRow = s.cellRow.load(relaxed);
        out.key = s.key.load(relaxed);
        out.velocity = s.velocity.load(relaxed);
        out.position = s.position.load(relaxed);
        for (std::size_t i = 0; i < 3; ++i) out.sequencerPhases[i] = s.sequencerPhases[i].load(relaxed);
        out.channel = s.channel.load(relaxed);
    });
}

bool DisplayRecords::readChannel(int index, ChannelState& out) const noexcept {
    if (index < 0 || index >= ChannelRecords) return false;
    return readSlot(channels_[std::size_t(index)], [&out](const ChannelSlot& s) {
        out.activity = s.activity.load(relaxed);
        out.heldKeys[0] = s.heldKeys[0].load(relaxed);
        out.heldKeys[1] = s.heldKeys[1].load(relaxed);
    });
}

}  // namespace ZV
