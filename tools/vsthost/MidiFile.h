#pragma once
// Standard MIDI files (formats 0 and 1): every channel event of every track,
// placed in seconds through the file's tempo map.
#include <cstdint>
#include <string>
#include <vector>

namespace vsthost {

struct MidiFileEvent {
    double seconds = 0;
    uint64_t tick = 0;
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t size = 0;  // 1..3
};

struct TempoChange {
    uint64_t tick;
    double seconds;
    uint32_t usPerQuarter;
};

struct MidiFile {
    int format = 0;
    int division = 480;                 // ticks per quarter note
    std::vector<MidiFileEvent> events;  // sorted by time, stable across tracks
    std::vector<TempoChange> tempos;    // first entry at tick 0
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    double lengthSeconds = 0;  // last event, meta events included

    double secondsAt(uint64_t tick) const;
    // Quarter notes at a time, through the tempo map.
    double quartersAt(double seconds) const;
    double tempoAt(double seconds) const;  // beats per minute
};

// Throws std::runtime_error with a reason on a malformed or truncated file.
MidiFile parseMidiFile(const std::vector<uint8_t>& bytes);
MidiFile readMidiFile(const std::string& path);

// A format-0 file from (tick, bytes) events; for tests.
std::vector<uint8_t> writeMidiFile(int division, uint32_t usPerQuarter,
                                   const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& events);

}  // namespace vsthost
