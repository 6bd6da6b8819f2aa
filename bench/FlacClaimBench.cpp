// The peak memory of reading a FLAC file whose stream info claims far more
// samples than its frames hold (1.5 s of noise, 131 KB, claiming 8,000
// samples a byte past its first 70,000): the resident set's high-water mark over the load, against
// the same file with its true length.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchHome.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"

namespace {

struct Files {
    std::string whole, claim;
    std::uint64_t claimed = 0;
};

const Files& files() {
    static const Files f = [] {
        Files made;
        const auto dir = Bench::scratchHome() / "flac-claim";
        std::filesystem::create_directories(dir);
        const std::string wav = (dir / "noise.wav").string();
        made.whole = (dir / "noise.flac").string();
        made.claim = (dir / "claim.flac").string();
        const std::string make = "sox -q -n -r 44100 -c 1 -b 16 " + wav +
                                 " synth 1.5 whitenoise && flac -s -f " + "--no-padding -o " + made.whole +
                                 " " + wav;
        if (std::system(make.c_str()) != 0) return made;
        std::ifstream in(made.whole, std::ios::binary);
        std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
        // The total sample count: the low 36 bits of the stream info's bytes 13..17.
        // Within what the bytes past the decoder's first read could hold at
        // 8,192 samples a byte, the most a frame of constant samples packs.
        made.claimed = (std::uint64_t(b.size()) - 70000) * 8000;
        b[21] = char((b[21] & 0xF0) | (made.claimed >> 32));
        for (int k = 0; k < 4; ++k) b[std::size_t(22 + k)] = char(made.claimed >> (24 - 8 * k));
        std::ofstream(made.claim, std::ios::binary).write(b.data(), std::streamsize(b.size()));
        return made;
    }();
    return f;
}

// VmHWM and VmRSS of this process, in KiB.
long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + std::char_traits<char>::length(key), nullptr, 10);
    return -1;
}

void load(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("sox or flac missing");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        // Writing 5 sets the high-water mark back to the resident set now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKiB("VmRSS:");
        try {
            MvPlug::Wave w(MvLib::fromUtf8(path));
            benchmark::DoNotOptimize(w.samples.frames);
        } catch (const std::exception&) {
        }
        peak = std::max(peak, double(statusKiB("VmHWM:") - before) / 1024.0);
    }
    state.counters["peak_MiB"] = peak;
}

void BM_FlacTrueLength(benchmark::State& state) {
    load(state, files().whole);
}
void BM_FlacClaimingMoreThanItsFrames(benchmark::State& state) {
    load(state, files().claim);
    state.counters["claimed_samples"] = double(files().claimed);
}

BENCHMARK(BM_FlacTrueLength)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FlacClaimingMoreThanItsFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
