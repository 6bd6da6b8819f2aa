/*
 * Builds test signals and block schedules, drives an effect through them, and obtains the expected
 * output from a Python script. The same input and schedule go two ways: runProtocol processes the
 * samples in place, while reference writes them to files for the script and reads its output back.
 * maxDiff and peak then reduce the results to one number for a test to check. Signals and
 * schedules depend only on their arguments, so a failing run can be repeated with the same seed.
 */
#include "podo/fx/tests/CifxTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

namespace CifxTest {

// The generator's sequence is fixed by the C++ standard but the distribution's is not, so a seed
// may give other samples with another standard library.
std::vector<float> noise(int n, uint32_t seed, float amp) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = d(gen) * amp;
    return v;
}

std::vector<float> sweep(int n, double rate, float amp) {
    std::vector<float> v(n);
    // T is the length in seconds and k is ln(1000), about 6.9. The phase below is the integral of
    // 20 * exp(k * t / T), so the frequency is 20 Hz at the start, about 632 Hz halfway and 20 kHz
    // at the end.
    const double T = n / rate, k = std::log(20000.0 / 20.0);
    for (int i = 0; i < n; ++i)
        v[i] = amp * static_cast<float>(std::sin(2 * M_PI * 20.0 * T / k * (std::exp(i / rate / T * k) - 1)));
    return v;
}

std::vector<float> sine(int n, double rate, double hz, float amp) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = amp * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
    return v;
}

std::vector<Block> randomSchedule(int n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> size(1, 64);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::uniform_int_distribution<int> change(0, 3);
    std::vector<Block> b;
    float p[3] = {value(gen), value(gen), value(gen)};
    for (int done = 0; done < n;) {
        // One draw in four on average replaces all three parameters together; otherwise the block
        // keeps those of the block before.
        if (change(gen) == 0)
            for (float& x : p) x = value(gen);
        // Cuts the last block so that the frames add up to exactly n.
        const int k = std::min(size(gen), n - done);
        b.push_back({k, {p[0], p[1], p[2]}});
        done += k;
    }
    return b;
}

std::vector<Block> fixedSchedule(int n, int block, float p0, float p1, float p2) {
    std::vector<Block> b;
    // The last block takes what is left: n = 100 with block = 64 gives 64 and 36. block must be
    // positive, or done would never reach n.
    for (int done = 0; done < n; done += block) b.push_back({std::min(block, n - done), {p0, p1, p2}});
    return b;
}

// The frames of all blocks together must not exceed the length of io, since pos is not checked
// against it.
void runProtocol(CIFX& fx, Stereo& io, const std::vector<Block>& blocks, float rate, bool wetOnly) {
    int pos = 0;
    for (const Block& b : blocks) {
        MvTest::AllocGuard guard;
        fx.setSampleRate(rate);
        fx.setTempo(120.0);
        // The position is in beats: tempo 120 is 2 beats a second, so frame 44100 at 44100 Hz is
        // beat 2.
        fx.setSongPosition(pos * 2.0 / rate);
        fx.setParameters(b.p[0], b.p[1], b.p[2]);
        if (fx.variant() == CIFXVariant::MultiEffect) fx.setWetOnly(wetOnly);
        fx.process(io.l.data() + pos, io.r.data() + pos, b.frames);
        pos += b.frames;
    }
}

std::string script(const std::string& name) {
    return std::string(MV_SOURCE_DIR) + "/podo/fx/tests/" + name;
}

// All left samples come first, then all right ones, as raw floats. The script's output is read
// back in the same layout.
static void writeStereo(const std::filesystem::path& p, const Stereo& s) {
    std::string bytes(reinterpret_cast<const char*>(s.l.data()), s.l.size() * 4);
    bytes.append(reinterpret_cast<const char*>(s.r.data()), s.r.size() * 4);
    MvTest::writeFile(p, bytes);
}

std::vector<Stereo> reference(const std::vector<RefJob>& jobs) {
    MvTest::TempDir dir;
    std::string lines;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const RefJob& job = jobs[j];
        const std::string id = std::to_string(j);
        writeStereo(dir / ("in" + id), job.in);
        std::vector<float> rows;
        // Each block becomes a row of four floats, the frame count first; counts this small are
        // exact as floats.
        for (const Block& b : job.blocks) rows.insert(rows.end(), {float(b.frames), b.p[0], b.p[1], b.p[2]});
        MvTest::writeFile(dir / ("sched" + id),
                          std::string(reinterpret_cast<const char*>(rows.data()), rows.size() * 4));
        char rate[32];
        // Nine significant digits are enough to bring any float back exactly.
        std::snprintf(rate, sizeof rate, "%.9g", job.rate);
        lines += "algo=" + job.algo +
                 " variant=" + (job.variant == CIFXVariant::MultiEffect ? "multi" : "synth") +
                 " rate=" + rate + " seed=" + std::to_string(job.seed) + " wet=" + (job.wetOnly ? "1" : "0") +
                 " flaw=" + (job.flaw ? "1" : "0") + " n=" + std::to_string(job.in.l.size()) +
                 " in=" + (dir / ("in" + id)).string() + " sched=" + (dir / ("sched" + id)).string() +
                 " out=" + (dir / ("out" + id)).string() + "\n";
    }
    MvTest::writeFile(dir / "jobs", lines);
    auto r = MvTest::run({"/usr/bin/python3", script("cifx_ref.py"), "render", (dir / "jobs").string()});
    // Not an ASSERT, which needs a function returning void. The outputs are still collected, one
    // for each job.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Stereo> outs;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const size_t n = jobs[j].in.l.size();
        // Zeros stand in when the output is missing or has the wrong size, so the caller still
        // gets full-length channels next to the reported failure.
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

// NaN samples are passed over, because max keeps p when the comparison is false; a small peak
// alone does not prove the output finite.
float peak(const Stereo& s) {
    float p = 0.0f;
    for (float x : s.l) p = std::max(p, std::fabs(x));
    for (float x : s.r) p = std::max(p, std::fabs(x));
    return p;
}

// b must be at least as long as a. The maximum skips NaN differences, hence the second pass: a
// sample that is NaN on one side only gives infinity, which fails any finite tolerance.
float maxDiff(const Stereo& a, const Stereo& b) {
    float d = 0.0f;
    for (size_t i = 0; i < a.l.size(); ++i) {
        d = std::max(d, std::fabs(a.l[i] - b.l[i]));
        d = std::max(d, std::fabs(a.r[i] - b.r[i]));
    }
    // A NaN anywhere is a difference too.
    for (size_t i = 0; i < a.l.size(); ++i)
        if (std::isnan(a.l[i]) != std::isnan(b.l[i]) || std::isnan(a.r[i]) != std::isnan(b.r[i]))
            return INFINITY;
    return d;
}

}  // namespace CifxTest
