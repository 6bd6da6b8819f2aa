// The modulation effects, delays and reverbs against their numpy models:
// noise and bursts at two rates, blocks of 1..64 frames with parameter,
// tempo and song-position changes, in both variants and with wet-only.
#include <gtest/gtest.h>

#include "podo/fx/CIFXTypes.h"
#include "podo/fx/tests/CifxModelRun.h"

using namespace CifxModel;

namespace {

// Each algorithm is played through the C++ effect and through its numpy model, and the two outputs
// must agree. The table supplies effect number, parameter ranges, tempos and length; makeCases
// turns one row into up to eight jobs with our outputs beside them, and worstRelative renders the
// same jobs in python and compares by index. A second test asks the models for their wrong form,
// to show that the comparison can fail.
struct Algo {
    const char* name;  // the model's name
    int type;
    Ranges ranges;
    double tempoA, tempoB;
    int frames;
};

Ranges shortTimes() {
    Ranges r;
    r.lo[0] = 0.6f;  // note values short enough for several echoes
    return r;
}

const Algo kAlgos[] = {
    {"chorus", 19, {}, 120, 90, 4096},
    {"flanger", 20, {}, 120, 90, 4096},
    {"phaser", 21, {}, 120, 90, 4096},
    {"tremolo", 23, {}, 200, 150, 4096},
    {"autopan", 24, {}, 200, 150, 4096},
    {"autowah", 17, {}, 120, 90, 4096},
    {"simage", 16, {}, 120, 120, 4096},
    {"delay", 26, shortTimes(), 300, 240, 6000},
    {"stereodelay", 27, shortTimes(), 300, 240, 6000},
    {"ppdelay", 28, shortTimes(), 300, 240, 6000},
    {"gate", 30, {}, 120, 120, 4096},
    {"room", 31, {}, 120, 120, 4096},
    {"hall", 32, {}, 120, 120, 4096},
    {"spring", 33, {}, 120, 120, 4096},
};

// ours[i] is the effect's output for jobs[i]; worstRelative pairs them by index alone, so both
// vectors must grow together.
struct Cases {
    std::vector<Job> jobs;
    std::vector<Stereo> ours;
};

Cases makeCases(const Algo& a, bool flaw, int count = 8) {
    Cases c;
    uint32_t seed = 100;
    for (bool synth : {false, true})
        for (float rate : {44100.0f, 48000.0f})
            for (int signal = 0; signal < 2; ++signal, ++seed) {
                // With count 2 only the multi-effect jobs at 44100 remain: noise with seed 100,
                // then wet-only bursts with seed 101.
                if (static_cast<int>(c.jobs.size()) == count) return c;
                Job job;
                job.algo = a.name;
                job.synth = synth;
                job.rate = rate;
                job.wetOnly = !synth && signal == 1;  // the synthesizer never sets wet-only
                job.flaw = flaw;
                if (signal == 0)
                    job.in = {noise(a.frames, seed), noise(a.frames, seed + 50, 0.5f)};
                else
                    job.in = {bursts(a.frames, seed), sine(a.frames, rate, 220.0, 0.8f)};
                job.blocks = schedule(a.frames, rate, seed, a.ranges, a.tempoA, a.tempoB);
                auto fx = createCIFX(a.type, synth ? CIFXVariant::Synthesizer : CIFXVariant::MultiEffect,
                                     rate, seed);
                EXPECT_TRUE(fx);
                // run() overwrites its buffers, while the model and the input comparison still
                // need job.in, hence the copy.
                Stereo out = job.in;
                run(*fx, out, job.blocks, rate, job.wetOnly);
                c.ours.push_back(std::move(out));
                c.jobs.push_back(std::move(job));
            }
    return c;
}

class CifxReference2 : public ::testing::TestWithParam<Algo> {};

TEST_P(CifxReference2, MatchesNumpyModelInBothVariants) {
    const Algo& a = GetParam();
    const Cases c = makeCases(a, false);
    std::string where;
    const double w = worstRelative(c.jobs, c.ours, &where);
    // Relative to the model's peak; a NaN on one side only makes the difference infinite and fails
    // here.
    EXPECT_LE(w, 1e-6) << where;
    // Not trivially the input.
    EXPECT_GT(maxDiff(c.ours[0], c.jobs[0].in), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, CifxReference2, ::testing::ValuesIn(kAlgos),
                         [](const auto& info) { return std::string(info.param.name); });

// A model whose per-sample ramp is 5% too fast fails the comparison.
TEST(CifxReference2Flaw, DeliberatelyWrongReferenceFails) {
    // Picked by position: chorus, tremolo, delay and room. Reordering the table changes the
    // selection.
    for (const Algo& a : {kAlgos[0], kAlgos[3], kAlgos[7], kAlgos[11]}) {
        const Cases c = makeCases(a, true, 2);
        std::string where;
        // The bound is 100 times the tolerance of the passing test.
        EXPECT_GT(worstRelative(c.jobs, c.ours, &where), 1e-4) << a.name;
    }
}

}  // namespace
