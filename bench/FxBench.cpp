// Effect processing at a host block size, in samples (frames) per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "mvplug/fx/AlienWah.h"
#include "mvplug/fx/BasslineFilter.h"
#include "mvplug/fx/Bitcrusher.h"
#include "mvplug/fx/Chorus.h"
#include "mvplug/fx/Compressor.h"
#include "mvplug/fx/Delay.h"
#include "mvplug/fx/Distortion.h"
#include "mvplug/fx/Equalizer.h"
#include "mvplug/fx/Phaser.h"
#include "mvplug/fx/Reverb.h"
#include "mvplug/fx/Saturation.h"

namespace {

constexpr int kBlock = 512;

void setRate(MvPlug::FX::AudioSetup& s, double rate) {
    s.sampleRate = rate;
    s.samplePeriod = 1.0 / rate;
    s.rateRatio = 44100.0 / rate;
}

template <class T>
void processBlocks(benchmark::State& state, T& fx) {
    MvPlug::FX::AudioSetup setup;
    setRate(setup, 48000);
    setup.blockSize = kBlock;
    fx.prepare(setup);
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kBlock);
        out[c].resize(kBlock);
        for (float& x : in[c]) x = d(gen);
    }
    const float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {out[0].data(), out[1].data()};
    for (auto _ : state) {
        fx.processImpl(ip, op, 0, kBlock, 2);
        setup.samplePosition += kBlock;
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

template <class T>
void BM_Effect(benchmark::State& state) {
    T fx;
    processBlocks(state, fx);
}

// One filter per voice, each over its own mono block, as the insert runs it.
void BM_Bassline(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    std::vector<MvPlug::FX::BasslineFilter> filters(voices);
    std::vector<std::vector<float>> bufs(voices, std::vector<float>(kBlock));
    std::mt19937 gen(2);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int v = 0; v < voices; ++v) {
        filters[v].update(0.3f + 0.004f * v, 0.7f);
        filters[v].reset();
        for (float& x : bufs[v]) x = d(gen);
    }
    for (auto _ : state) {
        for (int v = 0; v < voices; ++v) {
            float* p[1] = {bufs[v].data()};
            filters[v].process(p, 0, kBlock, 1, nullptr, nullptr);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock * voices);
}

}  // namespace

BENCHMARK(BM_Bassline)->Name("Fx/Bassline/512")->Arg(1)->Arg(128);
BENCHMARK(BM_Effect<MvPlug::FX::Reverb>)->Name("Fx/Reverb/512");
BENCHMARK(BM_Effect<MvPlug::FX::Chorus>)->Name("Fx/Chorus/512");
BENCHMARK(BM_Effect<MvPlug::FX::Flanger>)->Name("Fx/Flanger/512");
BENCHMARK(BM_Effect<MvPlug::FX::Phaser>)->Name("Fx/Phaser/512");
BENCHMARK(BM_Effect<MvPlug::FX::Delay>)->Name("Fx/Delay/512");
BENCHMARK(BM_Effect<MvPlug::FX::Equalizer>)->Name("Fx/Equalizer/512");
BENCHMARK(BM_Effect<MvPlug::FX::AlienWah>)->Name("Fx/AlienWah/512");
BENCHMARK(BM_Effect<MvPlug::FX::Distortion>)->Name("Fx/Distortion/512");
BENCHMARK(BM_Effect<MvPlug::FX::Bitcrusher>)->Name("Fx/Bitcrusher/512");
BENCHMARK(BM_Effect<MvPlug::FX::Compressor>)->Name("Fx/Compressor/512");
BENCHMARK(BM_Effect<MvPlug::FX::Saturation>)->Name("Fx/Saturation/512");
BENCHMARK(BM_Effect<MvPlug::FX::Gloubi>)->Name("Fx/Gloubi/512");
