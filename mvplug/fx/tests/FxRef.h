#pragma once
// Test support: signals, block-wise running of an effect, and the numpy
// reference models in data/fxref.py.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mvplug/fx/Effect.h"

namespace FxTest {

using Planar = std::vector<std::vector<float>>;

// Sets the rate and the two fields derived from it, as the plug-in does.
inline void setRate(MvPlug::FX::AudioSetup& s, double rate) {
    s.sampleRate = rate;
    s.samplePeriod = 1.0 / rate;
    s.rateRatio = 44100.0 / rate;
}

// Deterministic white noise in -1..1 (amp scales it).
std::vector<float> noise(int n, uint32_t seed, float amp = 1.0f);
// Logarithmic sine sweep from f0 to f1 Hz over n samples.
std::vector<float> sweep(int n, double rate, double f0 = 20.0, double f1 = 20000.0, float amp = 0.8f);
std::vector<float> impulse(int n, int at = 0);

// The test signals: noise in both channels (different seeds), and a sweep
// in channel 0 with noise in channel 1.
Planar stereoNoise(int n, float amp = 1.0f);
Planar sweepAndNoise(int n, double rate, float amp = 1.0f);

struct Rows {
    std::vector<float> r1, r2;  // empty: no row
};

// Runs fx over the whole signal in calls of `block` frames on full-length
// buffers (frame offset = call start). Before each call the setup's
// samplePosition is pos0 + call start. With rows, process() is used,
// otherwise processImpl(). Every call runs under an allocation guard.
Planar runBlocks(MvPlug::FX::Effect& fx, MvPlug::FX::AudioSetup& setup, const Planar& in, int block,
                 const Rows* rows = nullptr, double pos0 = 0.0, bool inPlace = false);

struct RefJob {
    std::string algo;
    std::map<std::string, double> params;  // includes rate, tempo, pos as needed
    Planar in;
    int block = 4096;
    Rows rows;
};

// Runs every job through the reference in one python call; outputs in order.
std::vector<Planar> reference(const std::vector<RefJob>& jobs);

// Largest |a - b| over all samples, relative to the peak of b (at least 1e-3).
double relError(const Planar& a, const Planar& b);

}  // namespace FxTest
