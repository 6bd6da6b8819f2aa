#pragma once
// Test support for the modulation, delay and reverb effects and the send
// effects: block schedules with tempo and song position, the runs of the
// calling protocol, the numpy models of cifx_ref2.py and the measurements of
// cifx_measure.py. Header-only so that the synthesizer's send-effect tests
// share it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "podo/fx/CIFX.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

namespace CifxModel {

struct Stereo {
    std::vector<float> l, r;
};

struct Block {
    int frames;
    float p[4];
    double tempo;
    double position;  // beats
};

// Parameter ranges of a schedule.
struct Ranges {
    float lo[4] = {0, 0, 0, 0};
    float hi[4] = {1, 1, 1, 1};
};

inline std::vector<float> noise(int n, uint32_t seed, float amp = 1.0f) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = d(gen) * amp;
    return v;
}

inline std::vector<float> sine(int n, double rate, double hz, float amp = 1.0f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = amp * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
    return v;
}

// Noise bursts with silent gaps, so that echoes and tails show.
inline std::vector<float> bursts(int n, uint32_t seed) {
    std::vector<float> v = noise(n, seed);
    for (int i = 0; i < n; ++i)
        if ((i / 300) % 4 != 0) v[i] = 0.0f;
    return v;
}

// Blocks of 1..64 frames; the parameters change in about a quarter of the
// blocks; the tempo is tempoA for the first half and tempoB after; the
// position advances by each block's duration, except in about one block of
// eight where it stays (a host that stopped its transport).
inline std::vector<Block> schedule(int n, double rate, uint32_t seed, const Ranges& ranges = {},
                                   double tempoA = 120.0, double tempoB = 120.0) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> size(1, 64), pick(0, 7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto draw = [&](float* p) {
        for (int k = 0; k < 4; ++k) p[k] = ranges.lo[k] + (ranges.hi[k] - ranges.lo[k]) * unit(gen);
    };
    std::vector<Block> b;
    float p[4];
    draw(p);
    double position = 0.0;
    for (int done = 0; done < n;) {
        if (pick(gen) < 2) draw(p);
        const int k = std::min(size(gen), n - done);
        const double tempo = done < n / 2 ? tempoA : tempoB;
        b.push_back({k, {p[0], p[1], p[2], p[3]}, tempo, position});
        if (pick(gen) != 0) position += k * tempo / 60.0 / rate;
        done += k;
    }
    return b;
}

inline std::vector<Block> fixed(int n, int block, std::initializer_list<float> p, double tempo = 120.0,
                                double rate = 44100.0) {
    std::vector<Block> b;
    const auto* v = p.begin();
    for (int done = 0; done < n; done += block) {
        Block x{std::min(block, n - done), {0, 0, 0, 0}, tempo, done * tempo / 60.0 / rate};
        for (size_t k = 0; k < p.size() && k < 4; ++k) x.p[k] = v[k];
        b.push_back(x);
    }
    return b;
}

// The calling protocol per block, in place, under an allocation guard.
inline void run(CIFX& fx, Stereo& io, const std::vector<Block>& blocks, float rate, bool wetOnly = false) {
    int pos = 0;
    for (const Block& b : blocks) {
        MvTest::AllocGuard guard;
        fx.setSampleRate(rate);
        fx.setTempo(b.tempo);
        fx.setSongPosition(b.position);
        fx.setParameters(b.p[0], b.p[1], b.p[2]);
        if (fx.variant() == CIFXVariant::MultiEffect) fx.setWetOnly(wetOnly);
        fx.process(io.l.data() + pos, io.r.data() + pos, b.frames);
        pos += b.frames;
    }
}

inline std::string script(const std::string& name) {
    return std::string(MV_SOURCE_DIR) + "/podo/fx/tests/" + name;
}

inline void writeFloats(const std::filesystem::path& p, const std::vector<float>& a,
                        const std::vector<float>* b) {
    std::string bytes(reinterpret_cast<const char*>(a.data()), a.size() * 4);
    if (b) bytes.append(reinterpret_cast<const char*>(b->data()), b->size() * 4);
    MvTest::writeFile(p, bytes);
}

struct Job {
    std::string algo;
    bool synth = false;
    float rate = 44100.0f;
    bool wetOnly = false;
    bool flaw = false;  // the model's deliberately wrong form
    Stereo in;
    std::vector<Block> blocks;
};

// Runs the jobs through the models in one python call; outputs in order.
inline std::vector<Stereo> reference(const std::vector<Job>& jobs) {
    MvTest::TempDir dir;
    std::string lines;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const Job& job = jobs[j];
        const std::string id = std::to_string(j);
        writeFloats(dir / ("in" + id), job.in.l, &job.in.r);
        std::vector<double> rows;
        for (const Block& b : job.blocks)
            rows.insert(rows.end(), {double(b.frames), b.p[0], b.p[1], b.p[2], b.p[3], b.tempo, b.position});
        MvTest::writeFile(dir / ("sched" + id),
                          std::string(reinterpret_cast<const char*>(rows.data()), rows.size() * 8));
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.9g", job.rate);
        lines += "algo=" + job.algo + " variant=" + (job.synth ? "synth" : "multi") + " rate=" + rate +
                 " wet=" + (job.wetOnly ? "1" : "0") + " flaw=" + (job.flaw ? "1" : "0") +
                 " n=" + std::to_string(job.in.l.size()) + " in=" + (dir / ("in" + id)).string() +
                 " sched=" + (dir / ("sched" + id)).string() + " out=" + (dir / ("out" + id)).string() + "\n";
    }
    MvTest::writeFile(dir / "jobs", lines);
    auto r = MvTest::run({"/usr/bin/python3", script("cifx_ref2.py"), "render", (dir / "jobs").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Stereo> outs;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const size_t n = jobs[j].in.l.size();
        Stereo y{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
        auto bytes = MvTest::readFile(dir / ("out" + std::to_string(j)));
        if (bytes.size() == 2 * n * 4) {
            std::memcpy(y.l.data(), bytes.data(), n * 4);
            std::memcpy(y.r.data(), bytes.data() + n * 4, n * 4);
        } else {
            ADD_FAILURE() << "reference output missing for job " << j;
        }
        outs.push_back(std::move(y));
    }
    return outs;
}

inline float peak(const Stereo& s) {
    float p = 0.0f;
    for (float x : s.l) p = std::max(p, std::fabs(x));
    for (float x : s.r) p = std::max(p, std::fabs(x));
    return p;
}

// Largest difference; a NaN on one side only counts as infinite.
inline float maxDiff(const Stereo& a, const Stereo& b) {
    float d = 0.0f;
    for (size_t i = 0; i < a.l.size(); ++i) {
        if (std::isnan(a.l[i]) != std::isnan(b.l[i]) || std::isnan(a.r[i]) != std::isnan(b.r[i]))
            return INFINITY;
        d = std::max(d, std::fabs(a.l[i] - b.l[i]));
        d = std::max(d, std::fabs(a.r[i] - b.r[i]));
    }
    return d;
}

// Worst difference relative to the reference's peak over the jobs, with
// ours computed by the caller in the same order.
inline double worstRelative(const std::vector<Job>& jobs, const std::vector<Stereo>& ours,
                            std::string* where) {
    const std::vector<Stereo> refs = reference(jobs);
    double w = 0.0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const double e = maxDiff(ours[i], refs[i]) / std::max(peak(refs[i]), 1e-6f);
        if (e > w) {
            w = e;
            *where = "job " + std::to_string(i) + " rate " + std::to_string(jobs[i].rate) +
                     (jobs[i].synth ? " synth" : " multi");
        }
    }
    return w;
}

// cifx_measure.py COMMAND over signal files written from the channels given;
// the numbers it prints.
inline std::vector<double> measure(const std::string& command, const std::vector<std::vector<float>>& signals,
                                   const std::vector<std::string>& args = {}) {
    MvTest::TempDir dir;
    std::vector<std::string> argv = {"/usr/bin/python3", script("cifx_measure.py"), command};
    for (size_t i = 0; i < signals.size(); ++i) {
        const auto p = dir / ("s" + std::to_string(i));
        writeFloats(p, signals[i], nullptr);
        argv.push_back(p.string());
    }
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = MvTest::run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<double> out;
    std::istringstream in(r.out);
    for (double v; in >> v;) out.push_back(v);
    return out;
}

}  // namespace CifxModel
