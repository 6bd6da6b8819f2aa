// The multi-effect plug-in with three heavy slots (hall reverb, ping-pong
// delay, phaser) at 48 kHz, whole host blocks of 64 and 512 frames through
// processReplacing. The "core_share" counter is the share of one core that real
// time takes (target: under 3 %).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "sys/vstsdk/Entry.h"
#include "tambrel/Tambrix.h"

namespace {

intptr_t benchHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

void BM_TambrelThreeSlots(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const std::string dir = "/tmp/mvbench-tambrel-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    auto* t = static_cast<Tambrix*>(createEffectInstance(&benchHost));
    t->setSampleRate(48000);
    t->setBlockSize(frames);
    const int types[3] = {32, 28, 21};
    for (int s = 0; s < 3; ++s) {
        t->setParameter(s, 1);
        t->setParameter(3 + s, types[s] / 127.0f);
        for (int k = 0; k < 3; ++k) t->setParameter(6 + 3 * s + k, 0.6f);
    }
    t->resume();
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> l(frames), r(frames);
    float* io[2] = {l.data(), r.data()};
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            l[i] = d(gen);
            r[i] = d(gen);
        }
        t->processReplacing(io, io, frames);
        benchmark::DoNotOptimize(l.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
    // Seconds of CPU per second of audio.
    state.counters["core_share"] =
        benchmark::Counter(static_cast<double>(frames) / 48000.0,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    t->suspend();
    delete t;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TambrelThreeSlots)->Arg(64)->Arg(512);

}  // namespace
