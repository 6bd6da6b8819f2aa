#pragma once
// The synthesizer's settings outside the program: one process-wide block,
// kept byte for byte in Velisa.con.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct VelisaConfig {
    int32_t velocityCurve;
    uint8_t drumFollowTranspose;
    uint8_t drumFollowTune;
    uint8_t keepTempo;
    uint8_t mixSubIntoMain;
    uint8_t stepLoads;
    uint8_t loadOnSelect;
    uint8_t keyboardControl;
    int32_t choiceA;
    int32_t showCaptions;
    uint8_t receiveProgramChange;
    uint8_t switchB;
    uint8_t receiveExpression;
    uint8_t receiveSostenuto;
    uint8_t receiveSustain;
    uint8_t receiveNrpn;
    uint8_t receiveRpn;
    uint8_t receiveModeMessages;
    int32_t tuningScale;
    int32_t userScales[8][12];  // cents for C .. B
};
#pragma pack(pop)

static_assert(sizeof(VelisaConfig) == 415);
static_assert(offsetof(VelisaConfig, choiceA) == 11);
static_assert(offsetof(VelisaConfig, showCaptions) == 15);
static_assert(offsetof(VelisaConfig, receiveProgramChange) == 19);
static_assert(offsetof(VelisaConfig, tuningScale) == 27);
static_assert(offsetof(VelisaConfig, userScales) == 31);

constexpr int32_t kVelisaConfigVersion = 1000;
constexpr std::size_t kVelisaConfigFileSize = 463;
extern const char kVelisaConfigHeader[40];

// Every field to its default; the tuning is not applied here.
void resetVelisaConfig(VelisaConfig& c);
// Reads folder + "Velisa.con" into c: 0, 3 (no access), 4 (header), 5
// (version). A failed read leaves c as it was; a length above the block
// reads the block and skips the rest, a short file leaves the tail.
int32_t readVelisaConfig(const char* folder, VelisaConfig& c);
// Same path: 0, or 3 when the file cannot be written.
int32_t writeVelisaConfig(const char* folder, const VelisaConfig& c);
// The same reading over bytes in memory (the file's whole content).
int32_t parseVelisaConfig(const uint8_t* data, std::size_t size, VelisaConfig& c);
