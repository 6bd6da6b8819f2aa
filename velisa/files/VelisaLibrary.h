#pragma once
// The synthesizer's sampled waves: sample banks (".smp") hold the 16-bit
// data, wavetable banks (".wvt") group samples into waves by key zones.
// One process-wide pair of tables, built by the first instance before any
// other can see it and freed by the last; in between only the voices'
// root-key field is written, as a relaxed atomic.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

constexpr int kVelisaMaxBanks = 128;
constexpr int kVelisaMaxSamples = 1024;
constexpr int kVelisaMaxWaves = 128;
constexpr int kVelisaMaxZones = 16;
extern const char kVelisaSamplesHeader[40];
extern const char kVelisaWavetablesHeader[40];

struct SampleRecord {
    int32_t sampleRate = 0;
    int32_t loopStart = 0;  // 1..length, or 0 for a one-shot
    int32_t length = 0;
    // length + 3 values: [0] copies [1], [1..length] the samples, then the
    // two values at the loop start (or at 0 for a one-shot).
    std::unique_ptr<int16_t[]> data;
    std::atomic<int32_t> rootKey{60};
};

struct SampleBank {
    int32_t number = 0;
    char name[24] = {};
    int32_t count = 0;
    std::unique_ptr<SampleRecord[]> samples;
};

struct KeyZone {
    int16_t sampleBank, sampleIndex, rootKey, highKey;
};

struct WaveRecord {
    char name[24] = {};
    uint8_t keyFollow = 1;
    int16_t zoneCount = 0;
    KeyZone zones[kVelisaMaxZones] = {};
};

struct WavetableBank {
    int32_t number = 0;
    char name[24] = {};
    int32_t kind = 0;  // 0 melody, otherwise drum
    int32_t count = 0;
    std::unique_ptr<WaveRecord[]> waves;
};

// A bank number and a wave index + 1 (0: no wave).
struct VelisaWaveRef {
    int16_t bank = 0;
    int16_t wave = 0;
};

// Errors go to the caller's box as text and detail (the file's path).
using VelisaErrorSink = std::function<void(const char* text, const char* detail)>;

struct VelisaLibrary {
    // Only banks that were read whole are here.
    std::vector<SampleBank> sampleBanks;
    int32_t sampleBankIndex[kVelisaMaxBanks] = {};
    std::vector<WavetableBank> wavetableBanks;
    int32_t wavetableBankIndex[kVelisaMaxBanks] = {};

    // Both scan the user folder first, then the install folder; a name in
    // the user folder wins. They stop at the first error; banks read before
    // it stay.
    bool loadSampleLibrary(const char* userFolder, const char* appFolder, const VelisaErrorSink& error);
    bool loadWavetableLibrary(const char* userFolder, const char* appFolder, const VelisaErrorSink& error);
    // Every bank of the kind into the folder, each through a temporary file.
    bool saveSampleFile(const char* folder, const VelisaErrorSink& error) const;
    bool saveWavetableFile(const char* folder, const VelisaErrorSink& error) const;
    void freeSampleLibrary();
    void freeWavetableLibrary();

    // The reference of a wave code; code 0 clears it and answers true, a
    // code naming no loaded wave clears it and answers false.
    bool waveForCode(int code, VelisaWaveRef& ref) const;
    const KeyZone* findKeyZone(VelisaWaveRef ref, int key) const;
    // The sample a zone names; null when no loaded bank holds it.
    const SampleRecord* zoneSample(const KeyZone& zone) const;
    const WaveRecord* wave(VelisaWaveRef ref) const;
};

// The process-wide tables.
VelisaLibrary& velisaLibrary();

// One bank file's bytes. Null on success, else the error text; failedItem
// gets the sample or wave index of a per-item error (else -1), swapped
// whether the marker was foreign. The bank is filled only on success.
// failedName, when given, gets the failed wave's name (24 bytes; empty when
// the error came before it was read).
const char* parseSampleBank(const uint8_t* data, std::size_t size, SampleBank& bank, int& failedItem,
                            bool& swapped);
const char* parseWavetableBank(const uint8_t* data, std::size_t size, WavetableBank& bank, int& failedItem,
                               bool& swapped, char* failedName = nullptr);
std::vector<uint8_t> writeSampleBank(const SampleBank& bank);
std::vector<uint8_t> writeWavetableBank(const WavetableBank& bank);
