#pragma once
// Tables and routines that several effect algorithms share: the LFO sine,
// note values, the anti-denormal offsets, the drive curves, the decibel text,
// the low-pass designs and the filter frequency mapping.
#include <cstdint>

#include "podo/fx/CIFX.h"

// Builds every shared table once per process (thread-safe); instances call
// it when they are constructed, so tables exist before anything processes.
void cifxSharedTablesReady();

// 256 entries sin(2*pi*i/256); entry -1 equals entry 255, entries 256 and 257
// equal entries 0 and 1.
const float* sineTable();

// 1024 tiny offsets of random sign (about 1e-16) that keep silent feedback
// paths out of denormal numbers.
const float* antiDenormalTable();

// The two 65536-entry drive shaper curves of a variant; entry i stands for the
// input i - 32768 on a 16-bit scale.
const float* overdriveCurve(CIFXVariant v);
const float* distortionCurve(CIFXVariant v);

// Knee K and scale of a curve, as the curve was built with them.
struct CIFXDriveShape {
    float knee;
    float scale;
};
CIFXDriveShape overdriveShape(CIFXVariant v);
CIFXDriveShape distortionShape(CIFXVariant v);

inline constexpr const char* noteValueNames[27] = {"8/1",  "4/1D",  "8/1T",  "4/1",  "2/1D",  "4/1T",  "2/1",
                                                   "1/1D", "2/1T",  "1/1",   "1/2D", "1/1T",  "1/2",   "1/4D",
                                                   "1/2T", "1/4",   "1/8D",  "1/4T", "1/8",   "1/16D", "1/8T",
                                                   "1/16", "1/32D", "1/16T", "1/32", "1/64D", "1/32T"};
// Length of each note value in beats (quarter notes).
inline constexpr double noteValueBeats[27] = {
    32.0, 24.0,  64.0 / 3, 16.0, 12.0,   32.0 / 3, 8.0,   6.0,     16.0 / 3,
    4.0,  3.0,   8.0 / 3,  2.0,  1.5,    4.0 / 3,  1.0,   0.75,    2.0 / 3,
    0.5,  0.375, 1.0 / 3,  0.25, 0.1875, 1.0 / 6,  0.125, 0.09375, 1.0 / 12};

inline constexpr const char* delayNoteValueNames[21] = {
    "1/1",  "1/2D", "1/1T",  "1/2",   "1/4D", "1/2T",  "1/4",   "1/8D", "1/4T",   "1/8",  "1/16D",
    "1/8T", "1/16", "1/32D", "1/16T", "1/32", "1/64D", "1/32T", "1/64", "1/128D", "1/64T"};
inline constexpr double delayNoteValueBeats[21] = {
    4.0,     3.0,  8.0 / 3, 2.0,     1.5,   4.0 / 3, 1.0,      0.75,   2.0 / 3,  0.5,     0.375,
    1.0 / 3, 0.25, 0.1875,  1.0 / 6, 0.125, 0.09375, 1.0 / 12, 0.0625, 0.046875, 1.0 / 24};

inline constexpr const char* lfoWaveNames[6] = {"Sine", "Triangle", "Sawtooth", "Square", "Snake", "Random"};

// "%.2f dB" of 20*log10(v) for v above 0, else "-oo" (kCIFXDisplaySize bytes).
void formatDecibels(float v, char* text);

// Filter frequency of a parameter value u in 0..1: 20 Hz to 20000 Hz.
inline double cifxFilterFrequency(float u) {
    return std::pow(2.0, 14.286341 * u) + 19.0;
}

// One two-pole low-pass section (coefficients as the filters run them).
struct CIFXLowPass {
    float a1 = 0.0f, a2 = 0.0f, g = 0.0f;
};

struct CIFXLowPass4 {
    CIFXLowPass first, second;
};

CIFXLowPass designLowPass(float sampleRate, double frequency, float resonance);
CIFXLowPass4 designLowPass4(float sampleRate, double frequency, float resonance);

// The state of one section.
struct CIFXLowPassState {
    float z1 = 0.0f, z2 = 0.0f;
    float run(const CIFXLowPass& c, float x) {
        const float s = x - c.a1 * z1 - c.a2 * z2;
        const float y = c.g * (s + 2.0f * z1 + z2);
        z2 = z1;
        z1 = s;
        return y;
    }
};

// Coefficients gliding across a block from the old to the new set: each step
// adds (new - old) / n, so the block's last sample uses the new set.
struct CIFXLowPassGlide {
    CIFXLowPass c, d;
    void start(const CIFXLowPass& from, const CIFXLowPass& to, int frames) {
        const float n = static_cast<float>(frames);
        c = from;
        d.a1 = (to.a1 - from.a1) / n;
        d.a2 = (to.a2 - from.a2) / n;
        d.g = (to.g - from.g) / n;
    }
    void step() {
        c.a1 += d.a1;
        c.a2 += d.a2;
        c.g += d.g;
    }
};
