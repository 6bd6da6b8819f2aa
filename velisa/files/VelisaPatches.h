#pragma once
// The synthesizer's patches: factory categories (".pth") and the user's
// banks (".usr"), one process-wide list of at most 128 categories, and the
// patch colours of Velisa.plc.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "velisa/files/VelisaLibrary.h"

constexpr int kVelisaMaxCategories = 128;
constexpr int kVelisaMaxPatches = 128;
constexpr int kVelisaMaxPatchParts = 16;
constexpr int kVelisaPartValues = 1789;
constexpr int kVelisaPatchGlobals = 9;
extern const char kVelisaPatchesHeader[40];
extern const char kVelisaUserHeader[40];
extern const char kVelisaPatchColorHeader[40];

struct PatchPart {
    char name[24] = {};
    std::vector<float> values;  // local indexes 17 upward, at most 1789
};

struct PatchRecord {
    char name[24] = {};
    int16_t colour = 0;  // 0..4
    std::vector<PatchPart> parts;
    std::vector<float> globals;  // sends 9..16, then the tempo (0: none)
    // A global the patch does not hold reads as 0.
    float global(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < globals.size() ? globals[static_cast<std::size_t>(i)]
                                                                      : 0.0f;
    }
};

struct PatchCategory {
    int32_t number = 0;
    char name[24] = {};
    int16_t colourClass = 1;
    std::vector<PatchRecord> patches;
};

// The colour class of a category from its number, for patch files or user banks.
int16_t categoryColourClass(int number, bool user);

struct VelisaPatchLibrary {
    std::vector<PatchCategory> categories;  // patch categories, then user banks
    int32_t patchCategoryCount = 0;
    int32_t categoryIndex[kVelisaMaxCategories] = {};

    bool loadPatchLibrary(const char* appFolder, const VelisaErrorSink& error);
    // User folder first, then the install folder; a name in the user folder wins.
    bool loadUserBanks(const char* userFolder, const char* appFolder, const VelisaErrorSink& error);
    // Up to four user banks 120..123 of 128 "<empty>" patches holding part
    // (1789 values) and the sends (8 values).
    bool createDefaultUserBanks(const float* part, const float* sends, const VelisaErrorSink& error);
    bool loadPatchColors(const char* userFolder, const VelisaErrorSink& error);
    bool savePatchColors(const char* userFolder, const VelisaErrorSink& error);
    // Factory categories up to the first numbered above 119, into folder.
    bool savePatchFile(const char* folder, const VelisaErrorSink& error) const;
    // index -1: every user bank.
    bool saveUserFile(int index, const char* userFolder, const VelisaErrorSink& error) const;
    void sortCategory(int index);
    void deletePatch(int index, int patch);
    void freePatchLibrary();
};

VelisaPatchLibrary& velisaPatches();
// Held while categories or patches are added, removed or reordered; the
// audio thread's program change only tries it.
std::mutex& velisaPatchLock();

// One category file's bytes; null on success, else the error text with the
// failing patch in failedPatch (or -1). user: the user bank header.
const char* parsePatchCategory(const uint8_t* data, std::size_t size, bool user, PatchCategory& category,
                               int& failedPatch, bool& swapped);
std::vector<uint8_t> writePatchCategory(const PatchCategory& category, bool user);
// Velisa.plc's entries as the file holds them, at most limit of them; null
// on success, else the error text and no entry.
struct PatchColorEntry {
    int32_t number = 0;
    std::vector<int16_t> colours;
};
const char* readPatchColorEntries(const uint8_t* data, std::size_t size, std::size_t limit,
                                  std::vector<PatchColorEntry>& entries, bool& swapped);
// Velisa.plc over the list as it is: a refused file changes no colour.
const char* parsePatchColors(const uint8_t* data, std::size_t size, VelisaPatchLibrary& lib, bool& swapped);
std::vector<uint8_t> writePatchColors(VelisaPatchLibrary& lib);
