/*
 * Makes test signals, runs an effect over them block by block, and gets the expected output from a
 * Python script. reference() turns a list of jobs into raw sample files plus one text file of job
 * lines, starts the script once, and reads the results back in job order. relError() then compares
 * the two outputs as a single figure.
 */
#include "mvplug/fx/tests/FxRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

namespace FxTest {

std::vector<float> noise(int n, uint32_t seed, float amp) {
    // A new generator for each call makes the result depend on the arguments alone; a longer n
    // extends the same sequence.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = d(gen) * amp;
    return v;
}

std::vector<float> sweep(int n, double rate, double f0, double f1, float amp) {
    std::vector<float> v(n);
    // The phase below has the derivative 2 pi f0 exp(t / T * k), so the frequency runs from f0 at
    // t = 0 to f1 at t = T. From 20 to 20000 Hz the midpoint is about 632 Hz. f0 and f1 must be
    // positive and different, as k is a divisor.
    const double T = n / rate, k = std::log(f1 / f0);
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        v[i] = amp * static_cast<float>(std::sin(2 * M_PI * f0 * T / k * (std::exp(t / T * k) - 1)));
    }
    return v;
}

std::vector<float> impulse(int n, int at) {
    std::vector<float> v(n, 0.0f);
    v[at] = 1.0f;
    return v;
}

Planar stereoNoise(int n, float amp) {
    return {noise(n, 1, amp), noise(n, 2, amp)};
}
Planar sweepAndNoise(int n, double rate, float amp) {
    auto s = sweep(n, rate);
    // Multiplies the sweep's own default level of 0.8: amp 4 gives a peak near 3.2.
    for (float& x : s) x *= amp;
    return {s, noise(n, 3, amp)};
}

Planar runBlocks(MvPlug::FX::Effect& fx, MvPlug::FX::AudioSetup& setup, const Planar& in, int block,
                 const Rows* rows, double pos0, bool inPlace) {
    const int ch = static_cast<int>(in.size());
    const int n = static_cast<int>(in[0].size());
    // In place, the input is copied and the effect reads and writes that copy, so the caller's
    // signal stays intact. The vectors are not resized afterwards, which keeps the pointers below
    // valid.
    Planar out = inPlace ? in : Planar(ch, std::vector<float>(n, 0.0f));
    std::vector<const float*> ip(ch);
    std::vector<float*> op(ch);
    for (int c = 0; c < ch; ++c) {
        ip[c] = inPlace ? out[c].data() : in[c].data();
        op[c] = out[c].data();
    }
    for (int s = 0; s < n; s += block) {
        // The last call takes the remainder. block must be positive or s would not advance.
        const int k = std::min(block, n - s);
        setup.samplePosition = pos0 + s;
        MvTest::AllocGuard guard;
        if (rows) {
            // Rows are advanced to the call's first frame, while the audio pointers stay at the
            // buffer start and rely on the offset s. An empty row is passed as null.
            fx.process(ip.data(), op.data(), s, k, ch, rows->r1.empty() ? nullptr : rows->r1.data() + s,
                       rows->r2.empty() ? nullptr : rows->r2.data() + s);
        } else {
            fx.processImpl(ip.data(), op.data(), s, k, ch);
        }
    }
    return out;
}

// Channel after channel in raw host floats without a header; the sizes travel in the job line.
static void writePlanar(const std::filesystem::path& p, const Planar& x) {
    std::string bytes;
    for (auto& ch : x) bytes.append(reinterpret_cast<const char*>(ch.data()), ch.size() * sizeof(float));
    MvTest::writeFile(p, bytes);
}

std::vector<Planar> reference(const std::vector<RefJob>& jobs) {
    MvTest::TempDir dir;
    std::string lines;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const RefJob& job = jobs[j];
        const std::string in = (dir / ("in" + std::to_string(j))).string();
        writePlanar(in, job.in);
        char num[64];
        lines += job.algo;
        for (auto& [k, v] : job.params) {
            // 17 significant digits bring a double through text unchanged.
            std::snprintf(num, sizeof num, "%.17g", v);
            lines += " " + k + "=" + num;
        }
        lines += " ch=" + std::to_string(job.in.size()) + " n=" + std::to_string(job.in[0].size()) +
                 " block=" + std::to_string(job.block) + " in=" + in +
                 " out=" + (dir / ("out" + std::to_string(j))).string();
        const std::vector<float>* rows[2] = {&job.rows.r1, &job.rows.r2};
        for (int r = 0; r < 2; ++r) {
            if (rows[r]->empty()) continue;
            const std::string name = "r" + std::to_string(r + 1);
            const std::string path = (dir / (name + "_" + std::to_string(j))).string();
            writePlanar(path, {*rows[r]});
            lines += " " + name + "=" + path;
        }
        lines += "\n";
    }
    MvTest::writeFile(dir / "jobs", lines);
    auto r =
        MvTest::run({"/usr/bin/python3", std::string(MV_TEST_DATA) + "/fxref.py", (dir / "jobs").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Planar> outs;
    // A failed run still yields a full set of outputs: a file of the wrong size is reported and
    // replaced by zeros, so callers can index the result by job and channel.
    for (size_t j = 0; j < jobs.size(); ++j) {
        auto bytes = MvTest::readFile(dir / ("out" + std::to_string(j)));
        const size_t ch = jobs[j].in.size(), n = jobs[j].in[0].size();
        Planar y(ch, std::vector<float>(n, 0.0f));
        if (bytes.size() == ch * n * sizeof(float))
            for (size_t c = 0; c < ch; ++c) std::memcpy(y[c].data(), bytes.data() + c * n * 4, n * 4);
        else
            ADD_FAILURE() << "reference output missing for job " << j;
        outs.push_back(std::move(y));
    }
    return outs;
}

double relError(const Planar& a, const Planar& b) {
    // The floor keeps a silent or very quiet reference from blowing up the ratio: a difference of
    // 1e-9 against silence counts as 1e-6.
    double peak = 1e-3, err = 0;
    for (size_t c = 0; c < b.size(); ++c)
        for (size_t i = 0; i < b[c].size(); ++i) {
            peak = std::max(peak, std::abs(double(b[c][i])));
            err = std::max(err, std::abs(double(a[c][i]) - b[c][i]));
        }
    return err / peak;
}

}  // namespace FxTest
