#pragma once
// The synthesizer's MIDI assignments and host automation map, kept in
// Velisa.atm. The tables are process-wide; a file is read into a scratch
// copy first so that a refused one changes nothing.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#pragma pack(push, 1)
struct MidiAssignEntry {
    uint8_t state;  // bit 0: waiting to learn
    int16_t code;   // 0 none, 1..127 controller, 128..131 velocities, bend, pressure
    float min, max;
    uint8_t reversed;
};
#pragma pack(pop)
static_assert(sizeof(MidiAssignEntry) == 12);

constexpr int kVelisaAssignCodes = 132;
constexpr int kVelisaAutomationEntries = 28641;
constexpr std::size_t kVelisaAtmSize = 35588;
extern const char kVelisaAutomationHeader[40];

enum VelisaAssignTable {
    kGlobalAssign,
    kChannelAssign,
    kSequencerAssign,
    kMelodyLayerAssign,
    kDrumLayerAssign,
    kFunctionAssign
};
constexpr int kVelisaAssignSizes[6] = {17, 20, 661, 1108, 1108, 3};

// The names of the codes for the report and the editor; short names of
// codes 128..131 for the report's number column.
extern const char* const midiCodeNames[kVelisaAssignCodes];
extern const char* const midiCodeShortNames[4];

struct AssignCounters {
    int32_t learnCount = 0;
    int32_t useCount[kVelisaAssignCodes] = {};
};

struct VelisaAssignments {
    MidiAssignEntry globalAssign[17] = {};
    MidiAssignEntry channelAssign[20] = {};
    MidiAssignEntry sequencerAssign[661] = {};
    MidiAssignEntry melodyLayerAssign[1108] = {};
    MidiAssignEntry drumLayerAssign[1108] = {};
    MidiAssignEntry functionAssign[3] = {};
    int32_t automationMap[128] = {};
    int32_t automationSlotOf[kVelisaAutomationEntries] = {};
    AssignCounters counters[6];

    MidiAssignEntry* table(int t);
    // Clears the six tables and the counters; factory: the 15 factory entries.
    void resetMidiAssignments(bool factory);
    // x: the internal index as each table counts it (globals 0..16, part
    // locals 17..1805 of part 1, functions 28641..28643); false when outside.
    bool assignGlobal(int code, int x, float min, float max, bool reversed);
    bool assignChannel(int code, int x, float min, float max, bool reversed);
    bool assignSequencer(int code, int x, float min, float max, bool reversed);
    bool assignLayer(int layer, int code, int x, float min, float max, bool reversed);
    bool assignFunction(int code, int x, float min, float max, bool reversed);
    // 0, or 3 (no access), 4 (header), 5 (version).
    int32_t writeAutomationFile(const char* path) const;
    int32_t readAutomationFile(const char* path);
    // The reading over the file's bytes.
    int32_t parseAutomationFile(const uint8_t* data, std::size_t size);
    std::vector<uint8_t> automationFileBytes() const;
};

VelisaAssignments& velisaAssignments();
// Held while the process-wide tables are read or changed off the audio
// thread; the audio thread only tries it.
std::mutex& velisaAssignLock();
