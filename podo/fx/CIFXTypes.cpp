/*
 * Turns an effect type number into its names and into a prepared effect object. The number is the
 * position in every table here, so the name tables, the separator list and the switch in
 * createCIFX must change together. Creation first maps the number to a selectable type and then
 * picks the class, while the name lookups use the number as given. All lookups check their
 * indices, so a bad number yields an empty string or the off effect rather than a read outside a
 * table.
 */
#include "podo/fx/CIFXTypes.h"

#include "podo/fx/CIFXDynamics.h"
#include "podo/fx/CIFXFilters.h"
#include "podo/fx/CIFXDelays.h"
#include "podo/fx/CIFXLofi.h"
#include "podo/fx/CIFXModulation.h"
#include "podo/fx/CIFXReverbs.h"

// The first row belongs to the multi-effect, the second to the synthesizer, in the order vi()
// gives. Each "-" stands at a number that isEffectTypeSeparator() lists; moving an entry shifts
// the type number of all that follow.
const char* const effectTypeNames[2][kCIFXTypeCount] = {
    {"off",         "-",           "S'Filter 12",     "S'Filter 24",  "3-band EQ",   "-",
     "Peak Compressor", "RMS Compressor", "-",          "Overdrive",    "Distortion",  "Amp Distortion",
     "-",           "Crusher",     "LP Noise",        "-",            "Stereo Image", "Auto Wah",
     "-",           "Chorus",      "Flanger",         "Phaser",       "-",           "Tremolo",
     "Auto Pan",    "-",           "Delay",           "Stereo Delay", "Ping-pong Delay", "-",
     "Gate Reverb", "Room Reverb", "Hall Reverb",     "Spring Reverb"},
    {"OFF",         "-",           "S'FILTER 12",     "S'FILTER 24",  "3-BAND EQ",   "-",
     "PEAK COMPRESSOR", "RMS COMPRESSOR", "-",         "OVERDRIVE",    "DISTORTION",  "AMP DISTORTION",
     "-",           "CRUSHER",     "LP NOISE",        "-",            "STEREO IMAGE", "AUTO WAH",
     "-",           "CHORUS",      "FLANGER",         "PHASER",       "-",           "TREMOLO",
     "AUTO PAN",    "-",           "DELAY",           "STEREO DELAY", "PING-PONG DELAY", "-",
     "GATE REVERB", "ROOM REVERB", "HALL REVERB",     "SPRING REVERB"}};

// Fills the three slots of a type without parameters with empty strings, so that a lookup there
// returns "" and not a null pointer.
#define CIFX_NONE {"", "", ""}
// One row per type number, with no variant index. The array size is fixed: a missing row would
// still compile, but would shift the later names and leave null pointers in the last row.
const char* const effectParamNames[kCIFXTypeCount][3] = {
    CIFX_NONE,
    CIFX_NONE,
    {"Cutoff", "Resonance", "Mix"},
    {"Cutoff", "Resonance", "Mix"},
    {"Low", "Mid", "High"},
    CIFX_NONE,
    {"Threshold", "Ratio", "Release"},
    {"Threshold", "Ratio", "Release"},
    CIFX_NONE,
    {"Drive", "Tone", "Level"},
    {"Drive", "Tone", "Level"},
    {"Drive", "Tone", "Level"},
    CIFX_NONE,
    {"Smplrate", "Bits", "Tone"},
    {"Crackle", "Dirty", "Year"},
    CIFX_NONE,
    {"Time", "Balance", "Wide"},
    {"Rate", "Width", "Center"},
    CIFX_NONE,
    {"Rate", "Width", "Depth"},
    {"Rate", "Width", "Feedback"},
    {"Rate", "Width", "Feedback"},
    CIFX_NONE,
    {"Wave", "Rate", "Depth"},
    {"Wave", "Rate", "Depth"},
    CIFX_NONE,
    {"Time", "Feedback", "Level"},
    {"Time", "Feedback", "Level"},
    {"Time", "Feedback", "Level"},
    CIFX_NONE,
    {"Time", "Tone", "Level"},
    {"Time", "Tone", "Level"},
    {"Time", "Tone", "Level"},
    {"Time", "Tone", "Level"}};

// Names of at most five characters. The second half is written out, not derived by upper-casing
// the first: type 14 has "crack" in one and "CRCKL" in the other.
const char* const effectParamShortNames[2][kCIFXTypeCount][3] = {
    {CIFX_NONE,
     CIFX_NONE,
     {"cut", "res", "mix"},
     {"cut", "res", "mix"},
     {"low", "mid", "high"},
     CIFX_NONE,
     {"thrsh", "ratio", "rel"},
     {"thrsh", "ratio", "rel"},
     CIFX_NONE,
     {"drive", "tone", "level"},
     {"drive", "tone", "level"},
     {"drive", "tone", "level"},
     CIFX_NONE,
     {"rate", "bits", "tone"},
     {"crack", "dirty", "year"},
     CIFX_NONE,
     {"time", "bal", "wide"},
     {"rate", "width", "centr"},
     CIFX_NONE,
     {"rate", "width", "depth"},
     {"rate", "width", "fbk"},
     {"rate", "width", "fbk"},
     CIFX_NONE,
     {"wave", "rate", "depth"},
     {"wave", "rate", "depth"},
     CIFX_NONE,
     {"time", "fbk", "level"},
     {"time", "fbk", "level"},
     {"time", "fbk", "level"},
     CIFX_NONE,
     {"time", "tone", "level"},
     {"time", "tone", "level"},
     {"time", "tone", "level"},
     {"time", "tone", "level"}},
    {CIFX_NONE,
     CIFX_NONE,
     {"CUT", "RES", "MIX"},
     {"CUT", "RES", "MIX"},
     {"LOW", "MID", "HIGH"},
     CIFX_NONE,
     {"THRSH", "RATIO", "REL"},
     {"THRSH", "RATIO", "REL"},
     CIFX_NONE,
     {"DRIVE", "TONE", "LEVEL"},
     {"DRIVE", "TONE", "LEVEL"},
     {"DRIVE", "TONE", "LEVEL"},
     CIFX_NONE,
     {"RATE", "BITS", "TONE"},
     {"CRCKL", "DIRTY", "YEAR"},
     CIFX_NONE,
     {"TIME", "BAL", "WIDE"},
     {"RATE", "WIDTH", "CENTR"},
     CIFX_NONE,
     {"RATE", "WIDTH", "DEPTH"},
     {"RATE", "WIDTH", "FBK"},
     {"RATE", "WIDTH", "FBK"},
     CIFX_NONE,
     {"WAVE", "RATE", "DEPTH"},
     {"WAVE", "RATE", "DEPTH"},
     CIFX_NONE,
     {"TIME", "FBK", "LEVEL"},
     {"TIME", "FBK", "LEVEL"},
     {"TIME", "FBK", "LEVEL"},
     CIFX_NONE,
     {"TIME", "TONE", "LEVEL"},
     {"TIME", "TONE", "LEVEL"},
     {"TIME", "TONE", "LEVEL"},
     {"TIME", "TONE", "LEVEL"}}};
#undef CIFX_NONE

namespace {
// Row index for the name tables; a variant other than MultiEffect takes the second row.
int vi(CIFXVariant v) { return v == CIFXVariant::MultiEffect ? 0 : 1; }
bool inTable(int type) { return type >= 0 && type < kCIFXTypeCount; }
}  // namespace

bool isEffectTypeSeparator(int type) {
    switch (type) {
        // No two of these numbers are adjacent and the last type, 33, is not among them;
        // mapEffectType() relies on both when it steps forward by one.
        case 1: case 5: case 8: case 12: case 15: case 18: case 22: case 25: case 29:
            return true;
        default:
            return false;
    }
}

int mapEffectType(int type) {
    // The range test comes first because isEffectTypeSeparator() answers false for numbers outside
    // the table, which would otherwise pass through unchanged.
    if (!inTable(type)) return 0;
    // One step is enough: 8 becomes 9 (Overdrive), and the highest separator, 29, becomes 30 (Gate
    // Reverb).
    return isEffectTypeSeparator(type) ? type + 1 : type;
}

const char* effectTypeName(CIFXVariant v, int type) {
    // The number is not mapped here, so a separator returns its "-" and not the name of the type
    // it selects. The strings are literals, which the caller must not free.
    return inTable(type) ? effectTypeNames[vi(v)][type] : "";
}

const char* effectParamName(int type, int param) {
    // The type is tested before the table is indexed; a separator passes the test and returns ""
    // from its row.
    return inTable(type) && param >= 0 && param < 3 ? effectParamNames[type][param] : "";
}

const char* effectParamShortName(CIFXVariant v, int type, int param) {
    return inTable(type) && param >= 0 && param < 3 ? effectParamShortNames[vi(v)][type][param] : "";
}

bool cifxTypeIsPlaceholder(int) { return false; }

std::unique_ptr<CIFX> createCIFX(int type, CIFXVariant variant, float sampleRate, uint32_t seed) noexcept {
    // The mapped number is also what the object records as its type: a request for 8 gives an
    // effect whose type() is 9.
    const int t = mapEffectType(type);
    switch (t) {
        // In each case make() constructs the class, records the type and prepares it for the rate,
        // so a returned object already has its buffers. A failure in construction or preparation
        // comes back as null.
        case 2: return CIFXFactoryAccess::make<CIFXSFilter12>(t, variant, sampleRate, seed);
        case 3: return CIFXFactoryAccess::make<CIFXSFilter24>(t, variant, sampleRate, seed);
        case 4: return CIFXFactoryAccess::make<CIFX3EQ>(t, variant, sampleRate, seed);
        case 6: return CIFXFactoryAccess::make<CIFXPeakCompressor>(t, variant, sampleRate, seed);
        case 7: return CIFXFactoryAccess::make<CIFXRMSCompressor>(t, variant, sampleRate, seed);
        case 9: return CIFXFactoryAccess::make<CIFXOverdrive>(t, variant, sampleRate, seed);
        case 10: return CIFXFactoryAccess::make<CIFXDistortion>(t, variant, sampleRate, seed);
        case 11: return CIFXFactoryAccess::make<CIFXAmpDistortion>(t, variant, sampleRate, seed);
        case 13: return CIFXFactoryAccess::make<CIFXCrusher>(t, variant, sampleRate, seed);
        case 14: return CIFXFactoryAccess::make<CIFXLPNoise>(t, variant, sampleRate, seed);
        case 16: return CIFXFactoryAccess::make<CIFXSImage>(t, variant, sampleRate, seed);
        case 17: return CIFXFactoryAccess::make<CIFXAutoWah>(t, variant, sampleRate, seed);
        case 19: return CIFXFactoryAccess::make<CIFXChorus>(t, variant, sampleRate, seed);
        case 20: return CIFXFactoryAccess::make<CIFXFlanger>(t, variant, sampleRate, seed);
        case 21: return CIFXFactoryAccess::make<CIFXPhaser>(t, variant, sampleRate, seed);
        case 23: return CIFXFactoryAccess::make<CIFXTremolo>(t, variant, sampleRate, seed);
        case 24: return CIFXFactoryAccess::make<CIFXAutoPan>(t, variant, sampleRate, seed);
        case 26: return CIFXFactoryAccess::make<CIFXDelay>(t, variant, sampleRate, seed);
        case 27: return CIFXFactoryAccess::make<CIFXStereoDelay>(t, variant, sampleRate, seed);
        case 28: return CIFXFactoryAccess::make<CIFXPPDelay>(t, variant, sampleRate, seed);
        case 30: return CIFXFactoryAccess::make<CIFXGateReverb>(t, variant, sampleRate, seed);
        // Room, hall and spring run the same code and differ only in the pre-delay their
        // constructors pass: 15 ms, 40 ms and none.
        case 31: return CIFXFactoryAccess::make<CIFXRoomReverb>(t, variant, sampleRate, seed);
        case 32: return CIFXFactoryAccess::make<CIFXHallReverb>(t, variant, sampleRate, seed);
        case 33: return CIFXFactoryAccess::make<CIFXSpringReverb>(t, variant, sampleRate, seed);
        // Only type 0 gets here, since mapping removes the separators and each other number has a
        // case. Off is therefore a real object of the base class, and a null result means failure,
        // never "no effect". A new type added to the tables without a case would end up here
        // silently.
        default: return CIFXFactoryAccess::make<CIFX>(t, variant, sampleRate, seed);
    }
}
