// The modulation, delay and reverb types of both variants and the
// synthesizer's send effects at 48 kHz in blocks of 64 frames with the
// per-block calling protocol, in frames per second; each run's label names
// the type and the memory its buffers take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "podo/fx/CIFXDelays.h"
#include "podo/fx/CIFXModulation.h"
#include "podo/fx/CIFXReverbs.h"
#include "podo/fx/CIFXTypes.h"
#include "velisa/fx/SystemEffect.h"

namespace {

// Runs effects over 64-frame blocks of stereo noise, in place, and reports frames per second.
// BM_Cifx2 takes its type and variant from the arguments that newTypes registers, while
// BM_SystemEffect takes its effect class as a template parameter. Both copy in the next slice of a
// Source, set the rate and parameters, then process. One block counter drives both the place in
// the noise and the parameter sweep.
constexpr int kBlock = 64;
constexpr float kRate = 48000.0f;
// 750 blocks of 64 frames make 48000 frames, so the noise repeats after one second at kRate.
constexpr int kSourceBlocks = 750;

// The fixed seed gives the same noise on every run, so timings compare like with like. Left and
// right take alternate draws from one generator and therefore differ.
struct Source {
    std::vector<float> l, r;
    Source() : l(kBlock * kSourceBlocks), r(kBlock * kSourceBlocks) {
        std::mt19937 gen(1);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (size_t i = 0; i < l.size(); ++i) {
            l[i] = d(gen);
            r[i] = d(gen);
        }
    }
};

// Tries the classes one by one, since the buffer size is asked of each concrete class and not of
// CIFX. A class not listed here counts as 0.
std::size_t bufferBytes(const CIFX& fx) {
    if (auto* p = dynamic_cast<const CIFXCombPr*>(&fx)) return p->bufferBytes();
    if (auto* p = dynamic_cast<const CIFXSImage*>(&fx)) return p->bufferBytes();
    if (auto* p = dynamic_cast<const CIFXDelayPr*>(&fx)) return p->bufferBytes();
    if (auto* p = dynamic_cast<const CIFXGateReverb*>(&fx)) return p->bufferBytes();
    if (auto* p = dynamic_cast<const CIFXFdnReverbPr*>(&fx)) return p->bufferBytes();
    return 0;
}

// Adding 512 before the division rounds to the nearest KiB: 1500 bytes in total give 1, 1600 give
// 2.
std::string label(const char* name, std::size_t buffers, std::size_t object) {
    return std::string(name) + ", " + std::to_string((buffers + object + 512) / 1024) + " KiB";
}

void BM_Cifx2(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const CIFXVariant variant = state.range(1) ? CIFXVariant::Synthesizer : CIFXVariant::MultiEffect;
    auto fx = createCIFX(type, variant, kRate);
    if (!fx) {
        state.SkipWithError("creation failed");
        return;
    }
    // Built on the first run and kept, so later runs with other arguments reuse the same noise.
    static const Source src;
    std::vector<float> l(kBlock), r(kBlock);
    double position = 0.0;
    int block = 0;
    for (auto _ : state) {
        // Uses block before the increment below: block 749 reads from frame 47936, and block 750
        // wraps to 0.
        const size_t at = static_cast<size_t>(block % kSourceBlocks) * kBlock;
        // process overwrites l and r, so without a fresh copy the effect would be fed its own
        // output.
        std::copy_n(src.l.data() + at, kBlock, l.data());
        std::copy_n(src.r.data() + at, kBlock, r.data());
        // Width, depth, feedback and level keep moving so the ramps run; the
        // time-like first parameter stays.
        const float p = (block++ % 64) / 63.0f;
        fx->setSampleRate(kRate);
        fx->setTempo(120.0);
        fx->setSongPosition(position);
        fx->setParameters(0.45f, p, 1.0f - p);
        fx->process(l.data(), r.data(), kBlock);
        // Advances in beats, two per second to match the tempo of 120: 64 frames add about
        // 0.00267.
        position += kBlock * 2.0 / kRate;
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(label(effectTypeName(variant, type), bufferBytes(*fx), sizeof(*fx)));
}

// Registers 14 types for each of two variants, 28 runs in all; the type becomes range(0) and the
// variant range(1).
void newTypes(benchmark::internal::Benchmark* b) {
    for (int v = 0; v < 2; ++v)
        for (int t : {16, 17, 19, 20, 21, 23, 24, 26, 27, 28, 30, 31, 32, 33}) b->Args({t, v});
}

BENCHMARK(BM_Cifx2)->Apply(newTypes);

template <class T>
void BM_SystemEffect(benchmark::State& state) {
    auto fx = createSystemEffect<T>(kRate);
    if (!fx) {
        state.SkipWithError("creation failed");
        return;
    }
    static const Source src;
    std::vector<float> l(kBlock), r(kBlock);
    int block = 0;
    for (auto _ : state) {
        const size_t at = static_cast<size_t>(block % kSourceBlocks) * kBlock;
        std::copy_n(src.l.data() + at, kBlock, l.data());
        std::copy_n(src.r.data() + at, kBlock, r.data());
        // Sweeps from 0 at block 0 to 1 at block 63, then jumps back to 0.
        const float p = (block++ % 64) / 63.0f;
        fx->setSampleRate(kRate);
        fx->setParameters(0.5f, p, 1.0f - p, 0.7f);
        fx->process(l.data(), r.data(), kBlock);
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // Whatever is not SystemChorus is labelled SystemReverb, so a third class would need its own
    // name here.
    state.SetLabel(label(std::is_same_v<T, SystemChorus> ? "SystemChorus" : "SystemReverb", fx->bufferBytes(),
                         sizeof(T)));
}

BENCHMARK(BM_SystemEffect<SystemChorus>);
BENCHMARK(BM_SystemEffect<SystemReverb>);

}  // namespace
