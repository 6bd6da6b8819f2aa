#pragma once
// The tables all instances share: pitch, tuning, velocity and envelope
// curves, the LFO sine and the anti-denormal noise. Built once in the
// process, by the first instance before any of its blocks; read-only
// afterwards. The tuning in use is the one table that changes: each entry
// stands alone, so the editor and the audio thread share it as atomics.
#include <atomic>
#include <cstdint>

struct VelisaConfig;

namespace VelisaTables {

constexpr int kScaleCount = 16;
constexpr int kBuiltInScales = 8;
constexpr double kE = 2.718281828459045;

extern double noteFrequency[128];  // Hz of key i
extern double semitoneRatio[49];   // 2^(k/12)
extern double fineRatio[8192];     // 2^(k/98304)
extern double centsRatio[100];     // 2^(k/1200)
extern float sine[257];            // one cycle and a wrap entry
extern float velocityCurve[7][128];
extern float envelopeCurve[259];
extern float noise[1024];
extern std::atomic<int32_t> currentTuning[12];  // cents per pitch class C .. B

extern const int32_t builtInScales[kBuiltInScales][12];
const char* scaleName(int index);

void buildNoiseTable();
void buildPitchTables();
void buildSineTable();
void buildVelocityCurves();
void buildEnvelopeCurve();
void buildAll();
// Builds the tables the first time only; every instance calls it.
void ready();

// Frequency of A for a "Master.Tune" value (0.5 is 440 Hz).
double tuneFrequency(float value);
int tuneSteps(float value);

// Selects scale index (outside 0..15: 0) from config into currentTuning and
// stores the index there; answers the index taken.
int applyScale(VelisaConfig& config, int index);

}  // namespace VelisaTables
