/*
 * Fills the shared lookup tables from closed formulas and switches the tuning in use. ready runs
 * buildAll through a function-local static, so concurrent first callers wait for a single build; a
 * direct call of buildAll would rewrite tables that instances are reading. The builders do not
 * depend on one another, but inside some of them a loop reads entries written just before.
 * applyScale works apart from them: it resolves an index to a built-in or user row and publishes
 * the 12 entries one by one.
 */
#include "velisa/engine/VelisaTables.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "velisa/files/VelisaConfig.h"

namespace VelisaTables {

double noteFrequency[128];
double semitoneRatio[49];
double fineRatio[8192];
double centsRatio[100];
float sine[257];
float velocityCurve[7][128];
float envelopeCurve[259];
float noise[1024];
std::atomic<int32_t> currentTuning[12];

// Rows follow the order of the first eight names in scaleName; one index serves both.
const int32_t builtInScales[kBuiltInScales][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, -6, -4, -22, -8, -25, -12, -2, -10, -6, -25, -10},
    {0, -6, -8, -22, -10, -25, -12, -4, -10, -12, -25, -8},
    {0, -14, -8, 12, -16, 4, -22, -4, -29, -12, -2, -18},
    {0, 12, 4, 16, -14, -2, -10, 2, 14, -26, -4, -12},
    {0, -29, -18, 16, -14, -2, -10, 2, 14, -26, -4, -12},
    {0, 50, 0, 0, -50, 0, 0, 0, -50, 0, 0, -50},
    {0, 17, 4, 1, 8, -2, 12, 2, 14, 6, -2, 10},
};

const char* scaleName(int index) {
    static const char* const names[kScaleCount] = {"Equal Temperament",
                                                   "Well Temperament Vallotti-Young",
                                                   "Well Temperament Werckmeister III",
                                                   "Meantone Scale",
                                                   "Pure Temperament Major",
                                                   "Pure Temperament Minor",
                                                   "Arabic Scale",
                                                   "Pythagorean Tuning",
                                                   "User Tuning Scale 1",
                                                   "User Tuning Scale 2",
                                                   "User Tuning Scale 3",
                                                   "User Tuning Scale 4",
                                                   "User Tuning Scale 5",
                                                   "User Tuning Scale 6",
                                                   "User Tuning Scale 7",
                                                   "User Tuning Scale 8"};
    return index >= 0 && index < kScaleCount ? names[index] : "";
}

void buildNoiseTable() {
    uint32_t a = 1;
    for (float& n : noise) {
        a = a * 1234567u + 890123u;
        // The mask leaves the sign and the top seven mantissa bits variable and fixes the
        // exponent, so after scaling the magnitudes lie between about 6.8e-17 and 1.4e-16 and none
        // is zero. With a fixed seed and wrapping unsigned arithmetic the sequence is the same in
        // each process.
        const uint32_t bits = (a & 0x9e7f0000u) | 0x1e000000u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        n = f * 10000.0f;
    }
}

void buildPitchTables() {
    // A geometric series that restarts at every A, so each A is exact.
    const double step = std::pow(2.0, 1.0 / 12.0);
    double a = 6.875;
    // Key 0 is the C three semitones above 6.875 Hz, about 8.18 Hz. The reset at key 9 gives 13.75
    // Hz, and five doublings later key 69 is exactly 440.
    double f = 6.875 * std::pow(2.0, 3.0 / 12.0);
    for (int i = 0; i < 128; ++i) {
        if (i % 12 == 9) {
            a *= 2.0;
            f = a;
        }
        noteFrequency[i] = f;
        f *= step;
    }
    for (int k = 0; k < 49; ++k) semitoneRatio[k] = std::pow(2.0, k / 12.0);
    // 8192 steps make one semitone (98304 / 12), so a pitch splits into a key and an index into
    // this table.
    for (int k = 0; k < 8192; ++k) fineRatio[k] = std::pow(2.0, k / 98304.0);
    for (int k = 0; k < 100; ++k) centsRatio[k] = std::pow(2.0, k / 1200.0);
}

void buildSineTable() {
    for (int k = 0; k < 256; ++k) sine[k] = static_cast<float>(std::sin(2.0 * M_PI * k / 256.0));
    // Gives entry 255 a right neighbour, so interpolation needs no wrap test.
    sine[256] = sine[0];
}

void buildVelocityCurves() {
    const double r2 = 1.4142135;
    for (int c = 0; c < 7; ++c) {
        velocityCurve[c][0] = 0.0f;
        velocityCurve[c][127] = 127.0f;
    }
    float* v = velocityCurve[0];
    for (int i = 64; i <= 126; ++i) v[i] = static_cast<float>(63.5 + 64.0 * std::pow((i - 64) / 64.0, kE));
    // Mirrors the upper half, which must be filled first; i = 1 reads entry 127, set above, and
    // becomes 0.
    for (int i = 1; i <= 63; ++i) v[i] = 127.0f - v[128 - i];
    for (int i = 1; i <= 126; ++i) {
        velocityCurve[1][i] = static_cast<float>(127.0 - 127.0 * std::pow((127 - i) / 127.0, kE));
        velocityCurve[2][i] = static_cast<float>(127.0 - 127.0 * std::pow((127 - i) / 127.0, r2));
        velocityCurve[3][i] = static_cast<float>(i);
        velocityCurve[4][i] = static_cast<float>(127.0 * std::pow(i / 127.0, r2));
        velocityCurve[5][i] = static_cast<float>(127.0 * std::pow(i / 127.0, kE));
    }
    v = velocityCurve[6];
    // The opposite shape of curve 0: flat at both ends and steep in the middle. Here the lower
    // half has to come first.
    for (int i = 1; i <= 64; ++i) v[i] = static_cast<float>(64.0 * std::pow(i / 64.0, kE));
    for (int i = 65; i <= 126; ++i) v[i] = 127.0f - v[128 - i];
}

void buildEnvelopeCurve() {
    // Entry i holds ((i - 1) / 256)^e, so the curve starts at entry 1 and reaches 1 at the top;
    // the repeated end values pad it on both sides.
    envelopeCurve[0] = envelopeCurve[1] = 0.0f;
    for (int i = 2; i <= 255; ++i) envelopeCurve[i] = static_cast<float>(std::pow((i - 1) / 256.0, kE));
    envelopeCurve[256] = envelopeCurve[257] = envelopeCurve[258] = 1.0f;
}

void ready() {
    static const bool built = (buildAll(), true);
    (void)built;
}

void buildAll() {
    buildNoiseTable();
    buildPitchTables();
    buildSineTable();
    buildVelocityCurves();
    buildEnvelopeCurve();
}

int tuneSteps(float value) {
    const double d = std::fabs(static_cast<double>(value) - 0.5) * 2.0 * 8191.0;
    int s = static_cast<int>(std::floor(d + 0.5));
    return s < 0 ? 0 : s > 8191 ? 8191 : s;
}

double tuneFrequency(float value) {
    const int s = tuneSteps(value);
    return value > 0.5f ? 440.0 * fineRatio[s] : 440.0 / fineRatio[s];
}

int applyScale(VelisaConfig& config, int index) {
    if (index < 0 || index >= kScaleCount) index = 0;
    config.tuningScale = index;
    // The block is packed: its scales are copied as bytes, never read
    // through an int pointer.
    int32_t cents[12];
    if (index < kBuiltInScales)
        std::memcpy(cents, builtInScales[index], sizeof cents);
    else
        std::memcpy(cents,
                    reinterpret_cast<const uint8_t*>(&config) + offsetof(VelisaConfig, userScales) +
                        sizeof cents * static_cast<std::size_t>(index - kBuiltInScales),
                    sizeof cents);
    for (int i = 0; i < 12; ++i) currentTuning[i].store(cents[i], std::memory_order_relaxed);
    return index;
}

}  // namespace VelisaTables
