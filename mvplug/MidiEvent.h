#pragma once
// One MIDI channel message with its time in the current audio block. The
// layout is the record the engine queues: 12 bytes, asserted below.
#include <cstddef>
#include <cstdint>

namespace MvPlug {

struct MidiEvent {
    uint8_t status = 0;       // kind in the high four bits, channel in the low four
    uint8_t data1 = 0;        // 0..127
    uint8_t data2 = 0;        // 0..127
    int32_t frameOffset = 0;  // frames from the block's start; may be negative
    int8_t detune = 0;        // cents, as the host gives it

    // Data bytes are masked to 7 bits; status, offset and detune pass unchanged.
    static constexpr MidiEvent make(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset,
                                    int8_t detune = 0) {
        MidiEvent e;
        e.status = status;
        e.data1 = data1 & 0x7f;
        e.data2 = data2 & 0x7f;
        e.frameOffset = frameOffset;
        e.detune = detune;
        return e;
    }
};

static_assert(sizeof(MidiEvent) == 12);
static_assert(offsetof(MidiEvent, status) == 0);
static_assert(offsetof(MidiEvent, data1) == 1);
static_assert(offsetof(MidiEvent, data2) == 2);
static_assert(offsetof(MidiEvent, frameOffset) == 4);
static_assert(offsetof(MidiEvent, detune) == 8);

}  // namespace MvPlug
