// Loading Velisa's library: the default one from the build and a large
// synthetic one (16 sample banks of 64 one-second samples, 16 wavetable
// banks of 128 waves), with the bytes held after the load as a counter.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>

#include "velisa/files/VelisaLibrary.h"

namespace {

// Works the size out from the record counts and lengths, not from the allocator. A sample of 44100
// frames counts as 2 * 44103 = 88206 bytes plus its record, since its buffer has three extra
// values. Names and the vectors' spare room are left out.
std::size_t heldBytes(const VelisaLibrary& lib) {
    std::size_t n = 0;
    for (const SampleBank& b : lib.sampleBanks)
        for (int32_t i = 0; i < b.count; ++i)
            n += sizeof(SampleRecord) +
                 2 * (static_cast<std::size_t>(b.samples[static_cast<std::size_t>(i)].length) + 3);
    for (const WavetableBank& b : lib.wavetableBanks)
        n += sizeof(WaveRecord) * static_cast<std::size_t>(b.count);
    return n;
}

// One library object serves every iteration, so only the first load starts from an empty one;
// later loads run over what the previous one left. The size is taken once, after the last load and
// outside the timing. Both callers pass a folder that ends in a slash.
void load(benchmark::State& state, const std::string& folder) {
    VelisaLibrary lib;
    // Turns a reported load error into a failed benchmark, so a load that gave up early is not
    // shown as a fast time.
    const VelisaErrorSink sink = [&](const char* t, const char* d) {
        state.SkipWithError((std::string(t) + d).c_str());
    };
    for (auto _ : state) {
        lib.loadSampleLibrary(nullptr, folder.c_str(), sink);
        lib.loadWavetableLibrary(nullptr, folder.c_str(), sink);
        benchmark::DoNotOptimize(lib.sampleBanks.data());
    }
    state.counters["MB"] = static_cast<double>(heldBytes(lib)) / 1e6;
}

void BM_VelisaDefaultLibrary(benchmark::State& state) {
    load(state, std::string(MV_BENCH_BINARY_DIR) + "/tools/velisa-lib/default/");
}
BENCHMARK(BM_VelisaDefaultLibrary)->Unit(benchmark::kMicrosecond);

void BM_VelisaLargeLibrary(benchmark::State& state) {
    // The benchmark library may call this function several times while it settles the iteration
    // count; the static makes the files only once, before any timing.
    static const std::string folder = [] {
        // Joining an empty path at the end adds the separator, so file names can be appended
        // directly.
        const std::string d =
            std::filesystem::temp_directory_path() / ("velisa-bench-" + std::to_string(getpid())) / "";
        std::filesystem::create_directories(d);
        SampleBank s;
        s.count = 64;
        s.samples.reset(new SampleRecord[64]);
        for (int i = 0; i < 64; ++i) {
            s.samples[i].sampleRate = 44100;
            s.samples[i].length = 44100;
            s.samples[i].loopStart = 1;
            // Length plus three values, the same sum heldBytes uses, all zero: the samples are
            // silent.
            s.samples[i].data.reset(new int16_t[44103]());
        }
        WavetableBank w;
        w.count = 128;
        w.waves.reset(new WaveRecord[128]);
        for (int i = 0; i < 128; ++i) {
            w.waves[i].zoneCount = 16;
            // The last field steps through 7, 15, 23 and so on, reaching 127 at the sixteenth
            // zone.
            for (int z = 0; z < 16; ++z)
                w.waves[i].zones[z] = {0, static_cast<int16_t>(z), 60, static_cast<int16_t>(8 * z + 7)};
        }
        // The same two banks are written sixteen times under the numbers 000 to 015.
        for (int b = 0; b < 16; ++b) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%03d Bank.smp", d.c_str(), b);
            const auto bytes = writeSampleBank(s);
            FILE* f = std::fopen(name, "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            std::snprintf(name, sizeof name, "%s%03d Bank.wvt", d.c_str(), b);
            const auto wb = writeWavetableBank(w);
            f = std::fopen(name, "wb");
            std::fwrite(wb.data(), 1, wb.size(), f);
            std::fclose(f);
        }
        std::atexit([] { std::filesystem::remove_all(folder); });
        return d;
    }();
    load(state, folder);
}
BENCHMARK(BM_VelisaLargeLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
