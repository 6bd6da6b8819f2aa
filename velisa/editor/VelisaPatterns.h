#pragma once
// A part's step pattern as the pattern readers fill it: rate, length and
// five lanes of note codes (0..96 offsets + 48, 97 tie, 98 tie that ends,
// 99, 100 empty) with their volumes.
#include <cstddef>
#include <cstdint>

struct VelisaSeqRecord {
    int rate = 4;     // 0 = 1/1 .. 7 = 1/128
    int length = 16;  // 1..64
    struct Lane {
        bool on = true;
        int base = 128;  // 0..131
        int code[64];
        float volume[64];
    } lane[5];
    VelisaSeqRecord() { empty(); }
    void empty() {
        for (Lane& l : lane)
            for (int s = 0; s < 64; ++s) l.code[s] = 100, l.volume[s] = 0.0f;
    }
};

namespace VelisaPatterns {
constexpr std::size_t kPatternValues = 661, kLaneValues = 130;
constexpr std::size_t kPatternBytes = 1 + 4 * kPatternValues, kLaneBytes = 1 + 4 * kLaneValues;

// The notes of a Standard MIDI File's tracks into the record (lane -1: by
// channel, which also sets each lane's base). Every read stays inside its
// chunk and the bytes given.
void importMidi(const uint8_t* bytes, std::size_t size, VelisaSeqRecord& record, int lane);

// The values of a pattern (661) or lane (130) file; false unless the file
// has exactly the marker and that many values.
bool readValues(const uint8_t* bytes, std::size_t size, float* values, std::size_t count);
}  // namespace VelisaPatterns
