/*
 * Hands voice and channel state from a writing thread to readers without either side waiting for a
 * lock. Each slot has its own count, so a write to one voice does not disturb a reader of another.
 * The count is raised by a separate load and store, which needs a single writer per slot at a
 * time. Readers copy first and check afterwards, so what they copied counts only if the read
 * returned true.
 */
#include "zelvic/engine/DisplayRecords.h"

#include "zelvic/engine/Channel.h"
#include "zelvic/engine/Voice.h"

namespace ZV {

namespace {
constexpr auto relaxed = std::memory_order_relaxed;
// Fields are stored with release and loaded with acquire instead of fences
// around relaxed ones (the thread checker does not model fences): a reader
// that sees any new field also sees the odd count before it, and the count's
// second load cannot move ahead of the fields. Both are plain moves on x86.
constexpr auto publish = std::memory_order_release;
constexpr auto take = std::memory_order_acquire;
// Bounded, so a reader gives up instead of spinning when the writer is held up halfway through.
constexpr int ReadAttempts = 16;

std::uintptr_t address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// An odd count marks a write in progress.
template <typename Slot, typename Write>
void writeSlot(Slot& s, Write write) {
    // From 6 the count goes to 7 during the write and to 8 after it. Wrapping past the top keeps
    // odd and even in step.
    const std::uint32_t n = s.sequence.load(relaxed);
    s.sequence.store(n + 1, relaxed);
    write(s);
    s.sequence.store(n + 2, std::memory_order_release);
}

// On false the output may hold a mix of two writes, since it is filled before the count is checked
// again. Callers have to discard it.
template <typename Slot, typename Read>
bool readSlot(const Slot& s, Read read) {
    for (int i = 0; i < ReadAttempts; ++i) {
        const std::uint32_t before = s.sequence.load(std::memory_order_acquire);
        // A write in progress uses up one attempt without touching the output.
        if (before & 1) continue;
        read(s);
        if (s.sequence.load(relaxed) == before) return true;
    }
    return false;
}
}  // namespace

void DisplayRecords::writeVoice(int index, const Voice& v) noexcept {
    if (index < 0 || index >= VoiceRecords) return;
    writeSlot(voices_[std::size_t(index)], [&v](VoiceSlot& s) {
        s.active.store(v.isActive(), publish);
        s.serial.store(v.serial, publish);
        s.group.store(address(v.group), publish);
        s.slot.store(address(v.slot), publish);
        s.wave.store(address(v.wave), publish);
        s.matrix.store(address(v.matrix), publish);
        s.cellColumn.store(v.cellColumn, publish);
        s.cellRow.store(v.cellRow, publish);
        s.key.store(v.key, publish);
        s.velocity.store(v.velocity, publish);
        s.position.store(v.position, publish);
        s.sequencerPhases[0].store(v.sequencerPhase(0), publish);
        s.sequencerPhases[1].store(v.sequencerPhase(1), publish);
        s.sequencerPhases[2].store(v.sequencerPhase(2), publish);
        // The channel pointer may be null; 0 is stored then.
        s.channel.store(v.channel ? v.channel->index : 0, publish);
    });
}

void DisplayRecords::writeChannel(int index, const Channel& c, bool changed) noexcept {
    if (index < 0 || index >= ChannelRecords) return;
    // Copied once, so the compare and the stores below work on the same masks.
    const std::uint64_t held[2] = {c.heldMask[0], c.heldMask[1]};
    ChannelSlot& s = channels_[std::size_t(index)];
    // Compares with what the last write left in the slot. An idle channel is skipped, and its
    // activity count stands still.
    const bool moved =
        changed || held[0] != s.heldKeys[0].load(relaxed) || held[1] != s.heldKeys[1].load(relaxed);
    if (!moved) return;
    writeSlot(s, [&](ChannelSlot& w) {
        // A running count rather than a flag: each reader can compare it with the value it saw
        // last, and none has to clear it.
        w.activity.store(w.activity.load(relaxed) + 1, publish);
        w.heldKeys[0].store(held[0], publish);
        w.heldKeys[1].store(held[1], publish);
    });
}

// An index out of range also gives false, with the output untouched.
bool DisplayRecords::readVoice(int index, VoiceState& out) const noexcept {
    if (index < 0 || index >= VoiceRecords) return false;
    return readSlot(voices_[std::size_t(index)], [&out](const VoiceSlot& s) {
        out.active = s.active.load(take);
        out.serial = s.serial.load(take);
        out.group = s.group.load(take);
        out.slot = s.slot.load(take);
        out.wave = s.wave.load(take);
        out.matrix = s.matrix.load(take);
        out.cellColumn = s.cellColumn.load(take);
        out.cellRow = s.cellRow.load(take);
        out.key = s.key.load(take);
        out.velocity = s.velocity.load(take);
        out.position = s.position.load(take);
        for (std::size_t i = 0; i < 3; ++i) out.sequencerPhases[i] = s.sequencerPhases[i].load(take);
        out.channel = s.channel.load(take);
    });
}

bool DisplayRecords::readChannel(int index, ChannelState& out) const noexcept {
    if (index < 0 || index >= ChannelRecords) return false;
    // The activity count and both masks come from one write, so a new count is never paired with
    // old keys.
    return readSlot(channels_[std::size_t(index)], [&out](const ChannelSlot& s) {
        out.activity = s.activity.load(take);
        out.heldKeys[0] = s.heldKeys[0].load(take);
        out.heldKeys[1] = s.heldKeys[1].load(take);
    });
}

}  // namespace ZV
