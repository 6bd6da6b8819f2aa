// The multi-effect's and synthesizer's effect types at 48 kHz in blocks of 64
// frames with the per-block calling protocol, in frames per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "podo/fx/CIFXTypes.h"

namespace {

constexpr int kBlock = 64;
constexpr float kRate = 48000.0f;

void BM_Cifx(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const CIFXVariant variant = state.range(1) ? CIFXVariant::Synthesizer : CIFXVariant::MultiEffect;
    auto fx = createCIFX(type, variant, kRate);
    if (!fx) {
        state.SkipWithError("creation failed");
        return;
    }
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    // Noise source; each block copies its slice in (a 256-byte copy per
    // channel, small beside the processing) and is processed in place.
    const int sourceBlocks = 750;
    std::vector<float> srcL(kBlock * sourceBlocks), srcR(kBlock * sourceBlocks);
    for (size_t i = 0; i < srcL.size(); ++i) {
        srcL[i] = d(gen);
        srcR[i] = d(gen);
    }
    std::vector<float> l(kBlock), r(kBlock);
    double position = 0.0;
    int block = 0;
    for (auto _ : state) {
        const size_t at = static_cast<size_t>(block % sourceBlocks) * kBlock;
        std::copy_n(srcL.data() + at, kBlock, l.data());
        std::copy_n(srcR.data() + at, kBlock, r.data());
        // Parameters keep moving, so the ramps and coefficient glides run.
        const float p = (block++ % 64) / 63.0f;
        fx->setSampleRate(kRate);
        fx->setTempo(120.0);
        fx->setSongPosition(position);
        fx->setParameters(p, 1.0f - p, 0.5f);
        fx->process(l.data(), r.data(), kBlock);
        position += kBlock * 2.0 / kRate;
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(effectTypeName(variant, type));
}

void cifxTypes(benchmark::internal::Benchmark* b) {
    for (int v = 0; v < 2; ++v)
        for (int t = 0; t < kCIFXTypeCount; ++t)
            if (mapEffectType(t) == t) b->Args({t, v});
}

BENCHMARK(BM_Cifx)->Apply(cifxTypes);

}  // namespace
