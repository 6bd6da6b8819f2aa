#pragma once
// Test support: signals, the calling protocol over a block schedule, and the
// numpy reference models in cifx_ref.py.
#include <cstdint>
#include <string>
#include <vector>

#include "podo/fx/CIFX.h"

namespace CifxTest {

struct Stereo {
    std::vector<float> l, r;
};

// Uniform noise in -amp..amp; a logarithmic sweep 20 Hz..20 kHz.
std::vector<float> noise(int n, uint32_t seed, float amp = 1.0f);
std::vector<float> sweep(int n, double rate, float amp = 0.9f);
std::vector<float> sine(int n, double rate, double hz, float amp = 1.0f);

struct Block {
    int frames;
    float p[3];
};

// Blocks of 1..64 frames covering n; the parameters change between blocks
// now and then to random values in 0..1.
std::vector<Block> randomSchedule(int n, uint32_t seed);
// One block size with fixed parameters.
std::vector<Block> fixedSchedule(int n, int block, float p0, float p1, float p2);

// Runs the calling protocol (rate, tempo 120, position, parameters, wet-only
// in the multi-effect, process) per block, in place, under an allocation
// guard.
void runProtocol(CIFX& fx, Stereo& io, const std::vector<Block>& blocks, float rate, bool wetOnly = false);

struct RefJob {
    std::string algo;
    CIFXVariant variant = CIFXVariant::MultiEffect;
    float rate = 44100.0f;
    uint32_t seed = 1;
    bool wetOnly = false;
    bool flaw = false;  // the reference's deliberately wrong form
    Stereo in;
    std::vector<Block> blocks;
};

// Runs the jobs through the reference in one python call; outputs in order.
std::vector<Stereo> reference(const std::vector<RefJob>& jobs);

// Path of a script in the tests folder.
std::string script(const std::string& name);

float peak(const Stereo& s);
float maxDiff(const Stereo& a, const Stereo& b);

}  // namespace CifxTest
