// Effect processing at a host block size, in samples (frames) per second;
// the memory each effect type allocates to be prepared at 48 kHz (this
// file replaces the global allocation functions to count it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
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

// Frames in one block. The registered names at the end spell out 512 by hand, so a change here has
// to be made there too.
constexpr int kBlock = 512;

// Allocations counted while an effect is made and prepared.
bool counting = false;
// Sum of the sizes asked for while counting is on. Frees don't lower it, so it is a total of
// requests and not a peak.
std::size_t countedBytes = 0;

// Shared by all the replaced operator new forms; the plain ones pass an alignment of 0 and so take
// the malloc branch. aligned_alloc wants a size that is a multiple of the alignment, hence the
// rounding: 100 bytes at alignment 64 become (100 + 63) / 64 * 64 = 128. A malloc of zero bytes
// may return null, which would look like a failure below, so it asks for one byte.
void* allocate(std::size_t n, std::size_t align) {
    // Counts the size requested, before any rounding up.
    if (counting) countedBytes += n;
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                                 : std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

// Replacements of the global operators must stand outside any namespace, which is why the unnamed
// one closes above and opens again below. They serve the whole program, the benchmark library
// included; the counting flag keeps those other allocations out of the sum.
void* operator new(std::size_t n) {
    return allocate(n, 0);
}
void* operator new[](std::size_t n) {
    return allocate(n, 0);
}
// The language picks the align_val_t forms for types aligned more strictly than plain new
// guarantees.
void* operator new(std::size_t n, std::align_val_t a) {
    return allocate(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return allocate(n, std::size_t(a));
}
// Memory from malloc and from aligned_alloc is both given back with free, so every delete form has
// the same body and needs neither size nor alignment.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {

// Keeps the three fields that describe one rate in step. For 48000 the ratio to 44100 is 0.91875.
void setRate(MvPlug::FX::AudioSetup& s, double rate) {
    s.sampleRate = rate;
    s.samplePeriod = 1.0 / rate;
    s.rateRatio = 44100.0 / rate;
}

// Prepares the effect once, then runs the same stereo noise block through it on every pass. The
// effect is not reset between passes, so whatever state it carries goes on from block to block, as
// in a running stream.
template <class T>
void processBlocks(benchmark::State& state, T& fx) {
    MvPlug::FX::AudioSetup setup;
    setRate(setup, 48000);
    setup.blockSize = kBlock;
    fx.prepare(setup);
    // A fixed seed gives every effect the same input on every run.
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
        // Moves the position on by the frames just processed, 512 a pass.
        setup.samplePosition += kBlock;
        benchmark::DoNotOptimize(out[0].data());
        // Makes the compiler treat memory as read and written, so the output stores can't be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    // Items are frames: a stereo frame counts once, not once for each channel.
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
        // Each voice gets its own first argument, from 0.3 for voice 0 up to 0.808 for voice 127,
        // so the filters don't all run with equal settings.
        filters[v].update(0.3f + 0.004f * v, 0.7f);
        filters[v].reset();
        for (float& x : bufs[v]) x = d(gen);
    }
    for (auto _ : state) {
        for (int v = 0; v < voices; ++v) {
            // One pointer serves as input and output, so each pass filters what the pass before
            // left in the buffer.
            float* p[1] = {bufs[v].data()};
            filters[v].process(p, 0, kBlock, 1, nullptr, nullptr);
        }
        benchmark::ClobberMemory();
    }
    // Counts the frames of all voices, 65,536 a pass for 128, so the rates for 1 and 128 voices
    // compare directly.
    state.SetItemsProcessed(state.iterations() * kBlock * voices);
}

// The counter "bytes" is the effect object and every allocation of making
// and preparing it (nothing is freed on the way); the loop only keeps it.
template <class T>
void BM_EffectMemory(benchmark::State& state) {
    // The library may call this function more than once while it settles the iteration count, so
    // the sum starts from zero each time.
    countedBytes = 0;
    // Everything allocated from here until the flag is cleared is counted. Only the effect and its
    // setup belong between the two.
    counting = true;
    T fx;
    MvPlug::FX::AudioSetup setup;
    setRate(setup, 48000);
    setup.blockSize = kBlock;
    fx.prepare(setup);
    counting = false;
    // The effect itself lives on the stack, where operator new doesn't see it, so its size is
    // added by hand.
    const double bytes = double(sizeof(T) + countedBytes);
    for (auto _ : state) benchmark::DoNotOptimize(&fx);
    state.counters["bytes"] = bytes;
}

}  // namespace

// Registered for one voice and for 128, to show how the cost grows with the number of filters.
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
// For these the figure to read is the "bytes" counter; the time is that of an empty loop.
BENCHMARK(BM_EffectMemory<MvPlug::FX::Reverb>)->Name("Fx/Memory48k/Reverb");
BENCHMARK(BM_EffectMemory<MvPlug::FX::Chorus>)->Name("Fx/Memory48k/Chorus");
BENCHMARK(BM_EffectMemory<MvPlug::FX::Flanger>)->Name("Fx/Memory48k/Flanger");
BENCHMARK(BM_EffectMemory<MvPlug::FX::Phaser>)->Name("Fx/Memory48k/Phaser");
BENCHMARK(BM_EffectMemory<MvPlug::FX::Delay>)->Name("Fx/Memory48k/Delay");
BENCHMARK(BM_EffectMemory<MvPlug::FX::Equalizer>)->Name("Fx/Memory48k/Equalizer");
BENCHMARK(BM_EffectMemory<MvPlug::FX::AlienWah>)->Name("Fx/Memory48k/AlienWah");
BENCHMARK(BM_EffectMemory<MvPlug::FX::Distortion>)->Name("Fx/Memory48k/Distortion");
BENCHMARK(BM_EffectMemory<MvPlug::FX::Bitcrusher>)->Name("Fx/Memory48k/Bitcrusher");
BENCHMARK(BM_EffectMemory<MvPlug::FX::Compressor>)->Name("Fx/Memory48k/Compressor");
BENCHMARK(BM_EffectMemory<MvPlug::FX::Saturation>)->Name("Fx/Memory48k/Saturation");
BENCHMARK(BM_EffectMemory<MvPlug::FX::Gloubi>)->Name("Fx/Memory48k/Gloubi");
