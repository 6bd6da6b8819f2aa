// Every algorithm against its numpy model: noise, a sweep and over-full-scale
// input at three rates, in blocks of 1..64 frames with parameter changes
// between blocks, in both variants.
#include <gtest/gtest.h>

#include "podo/fx/CIFXTypes.h"
#include "podo/fx/tests/CifxTestUtil.h"

using namespace CifxTest;

namespace {

struct Algo {
    const char* name;  // the reference's name
    int type;
    bool bitExact;
};

const Algo kAlgos[] = {
    {"sfilter12", 2, false}, {"sfilter24", 3, false}, {"eq", 4, false},          {"peak", 6, false},
    {"rms", 7, false},       {"overdrive", 9, false}, {"distortion", 10, false}, {"ampdist", 11, false},
    {"crusher", 13, true},   {"lpnoise", 14, true},
};

constexpr int kFrames = 4096;

struct Case {
    RefJob job;
    Stereo ours;
};

std::vector<Case> makeCases(const Algo& a, bool flaw) {
    std::vector<Case> cases;
    uint32_t seed = 10;
    for (CIFXVariant v : {CIFXVariant::MultiEffect, CIFXVariant::Synthesizer}) {
        for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
            const Stereo signals[3] = {
                {noise(kFrames, seed, 1.0f), noise(kFrames, seed + 1, 1.0f)},
                {sweep(kFrames, rate), noise(kFrames, seed + 2, 0.5f)},
                {noise(kFrames, seed + 3, 3.0f), sweep(kFrames, rate, 2.5f)},  // over full scale
            };
            for (const Stereo& in : signals) {
                Case c;
                c.job.algo = a.name;
                c.job.variant = v;
                c.job.rate = rate;
                c.job.seed = seed;
                // The synthesizer never sets wet-only.
                c.job.wetOnly = v == CIFXVariant::MultiEffect && seed % 2 == 0;
                c.job.flaw = flaw;
                c.job.in = in;
                c.job.blocks = randomSchedule(kFrames, seed);
                auto fx = createCIFX(a.type, v, rate, seed);
                EXPECT_TRUE(fx);
                c.ours = in;
                runProtocol(*fx, c.ours, c.job.blocks, rate, c.job.wetOnly);
                cases.push_back(std::move(c));
                ++seed;
            }
        }
    }
    return cases;
}

// Worst difference relative to the reference's peak (bit-exact classes: the
// absolute difference).
double worst(const Algo& a, std::vector<Case>& cases, std::string* where) {
    std::vector<RefJob> jobs;
    for (auto& c : cases) jobs.push_back(c.job);
    const std::vector<Stereo> refs = reference(jobs);
    double w = 0.0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const double d = maxDiff(cases[i].ours, refs[i]);
        const double e = a.bitExact ? d : d / std::max(peak(refs[i]), 1e-6f);
        if (e > w) {
            w = e;
            *where = "job " + std::to_string(i) + " rate " + std::to_string(cases[i].job.rate);
        }
    }
    return w;
}

class CifxReference : public ::testing::TestWithParam<Algo> {};

TEST_P(CifxReference, MatchesNumpyModelInBothVariants) {
    const Algo& a = GetParam();
    auto cases = makeCases(a, false);
    std::string where;
    const double w = worst(a, cases, &where);
    if (a.bitExact)
        EXPECT_EQ(w, 0.0) << where;
    else
        EXPECT_LE(w, 1e-6) << where;
    // The outputs are not trivially equal to the inputs.
    EXPECT_GT(maxDiff(cases[0].ours, cases[0].job.in), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, CifxReference, ::testing::ValuesIn(kAlgos),
                         [](const auto& info) { return std::string(info.param.name); });

// The comparison can fail: a reference whose per-sample ramp is 5% too fast
// is far outside the tolerance for the filter and for the bit-exact crusher.
TEST(CifxReferenceFlaw, DeliberatelyWrongReferenceFails) {
    for (const Algo& a : {kAlgos[0], kAlgos[8]}) {
        auto cases = makeCases(a, true);
        cases.resize(3);
        std::string where;
        EXPECT_GT(worst(a, cases, &where), 1e-4) << a.name;
    }
}

}  // namespace
