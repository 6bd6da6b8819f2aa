// The voice filter kernel and the LFO set-up, in samples (frames) per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mvplug/dsp/Filters.h"
#include "mvplug/dsp/Modulation.h"

namespace {

constexpr int kBlock = 512;

MvPlug::Modulation::Context context48k() {
    MvPlug::Modulation::Context c;
    c.secondsPerSample = 1.0 / 48000;
    c.rateRatio = 44100.0 / 48000;
    return c;
}

// args: type, slope, channels, modulated (a moving cutoff recomputes the
// coefficients every frame; a still one only filters), step (frames between
// two coefficient sets while targets move; 1 the exact per-frame form).
void BM_FilterStage(benchmark::State& state) {
    MvPlug::Filters::FilterSettings s;
    s.type = static_cast<std::int8_t>(state.range(0));
    s.slope = static_cast<std::int8_t>(state.range(1));
    s.freq = 0.4f;
    s.res = 0.5f;
    s.drive = 0.2f;
    const int channels = static_cast<int>(state.range(2));
    const bool modulated = state.range(3) != 0;
    const int step = static_cast<int>(state.range(4));
    MvPlug::Filters::FilterStage stage;
    stage.setup(s);
    const auto ctx = context48k();
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> buf[2], cut(kBlock), zero(kBlock, 0.0f);
    for (auto& b : buf) {
        b.resize(kBlock);
        for (float& x : b) x = d(gen);
    }
    for (int i = 0; i < kBlock; ++i) cut[i] = modulated ? 0.05f * (i % 64) / 64.0f : 0.0f;
    float* ch[2] = {buf[0].data(), buf[1].data()};
    for (int i = 0; i < 40; ++i)
        stage.process(ctx, ch, kBlock, channels, zero.data(), zero.data(), zero.data());
    for (auto _ : state) {
        stage.process(ctx, ch, kBlock, channels, cut.data(), zero.data(), zero.data(), step);
        benchmark::DoNotOptimize(buf[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_FilterStage)
    ->ArgNames({"type", "slope", "ch", "mod", "step"})
    ->Args({1, 1, 1, 0, 1})
    ->Args({1, 0, 2, 0, 1})
    ->Args({1, 0, 2, 1, 1})
    ->Args({1, 0, 2, 1, 4})
    ->Args({1, 0, 2, 1, 8})
    ->Args({1, 0, 2, 0, 8})
    ->Args({1, 1, 1, 0, 8})
    ->Args({1, 2, 2, 0, 1})
    ->Args({5, 1, 2, 1, 1})
    ->Args({5, 1, 2, 1, 4})
    ->Args({7, 0, 2, 1, 1})
    ->Args({7, 0, 2, 1, 4});

// A stereo 12 dB low-pass whose cutoff moves below 220 Hz, where the stepped
// form takes every frame in the exact form: 256 frames a call, step 8.
// arg: 0 a cutoff row, 1 a held cutoff the smoothing still moves toward.
void BM_FilterStageLow(benchmark::State& state) {
    constexpr int kFrames = 256;
    MvPlug::Filters::FilterSettings s;
    s.type = MvPlug::Filters::LowPass;
    s.slope = MvPlug::Filters::Slope12dB;
    s.freq = 0.06f;  // 72 Hz
    s.res = 0.3f;
    const bool row = state.range(0) == 0;
    MvPlug::Filters::FilterStage stage;
    stage.setup(s);
    const auto ctx = context48k();
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> buf[2], cut(kFrames);
    for (auto& b : buf) {
        b.resize(kFrames);
        for (float& x : b) x = d(gen);
    }
    float* ch[2] = {buf[0].data(), buf[1].data()};
    int call = 0;
    for (auto _ : state) {
        // A slow sweep within the range, or a held cutoff that jumps every 16 calls.
        const float at = 0.004f * float(call % 16) / 16.0f;
        if (row)
            for (int i = 0; i < kFrames; ++i) cut[std::size_t(i)] = at + 0.00025f * float(i) / kFrames;
        if (row)
            stage.process(ctx, ch, kFrames, 2, cut.data(), 0.0f, 0.0f, 8);
        else
            stage.process(ctx, ch, kFrames, 2, (call / 16 % 2) * 0.004f, 0.0f, 0.0f, 8);
        ++call;
        benchmark::DoNotOptimize(buf[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FilterStageLow)->ArgName("held")->Arg(0)->Arg(1);

// Mono voices' filters planned together and run in shared lanes, as the
// engine does while envelopes move their cutoffs: 256 frames, coefficients
// every 8 frames. args: slope (0 24 dB, 1 12 dB), voices, only (0 both
// halves, 1 the filtering of one plan, 2 the planning, 3 the planning of
// held values the smoothing has reached), width (the lanes of one run: 8 as
// the engine takes them, 4 for runs of one 128-bit vector).
void BM_FilterLanes(benchmark::State& state) {
    using MvPlug::Filters::FilterStage;
    constexpr int kFrames = 256;
    MvPlug::Filters::FilterSettings s;
    s.type = MvPlug::Filters::LowPass;
    s.slope = static_cast<std::int8_t>(state.range(0));
    s.res = 0.5f;
    const auto ctx = context48k();
    std::mt19937 gen(2);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    const int voices = static_cast<int>(state.range(1));
    FilterStage stages[8];
    std::vector<float> io[8], cut[8];
    MvPlug::Filters::SteppedPlan plans[8];
    FilterStage::PlanJob jobs[8];
    FilterStage* pointers[8];
    FilterStage::Lane lanes[8];
    for (int v = 0; v < voices; ++v) {
        s.freq = 0.3f + 0.05f * float(v);
        stages[v].setup(s);
        io[v].resize(kFrames);
        for (float& x : io[v]) x = d(gen);
        cut[v].resize(kFrames);
        for (int i = 0; i < kFrames; ++i)
            cut[v][std::size_t(i)] = 0.2f * float(i) / kFrames - 0.02f * float(v);
        float* ch[1] = {io[v].data()};
        std::vector<float> zero(kFrames, 0.0f);
        stages[v].process(ctx, ch, kFrames, 1, zero.data(), 0.0f, 0.0f, 8);
        jobs[v] = {cut[v].data(), 0, nullptr, 0, nullptr, 0, &plans[v]};
        pointers[v] = &stages[v];
        lanes[v] = {io[v].data(), stages[v].history[0], &plans[v]};
    }
    if (state.range(2) == 3) {
        // Held values that the smoothing has reached, as most voices' filters
        // are between their notes' first moments: the planning alone.
        for (int v = 0; v < voices; ++v) {
            float* ch[1] = {io[v].data()};
            for (int k = 0; k < 40; ++k) stages[v].process(ctx, ch, kFrames, 1, 0.1f, 0.0f, 0.0f, 8);
            jobs[v] = {nullptr, 0.1f, nullptr, 0, nullptr, 0, &plans[v]};
        }
    }
    const bool planning = state.range(2) != 1, filtering = state.range(2) < 2;
    const int width = static_cast<int>(state.range(3));
    if (!planning) FilterStage::planLanes(ctx, pointers, jobs, voices, kFrames, 8);
    for (auto _ : state) {
        if (planning) FilterStage::planLanes(ctx, pointers, jobs, voices, kFrames, 8);
        if (filtering)
            for (int v = 0; v < voices; v += width)
                FilterStage::runLanes(lanes + v, std::min(voices - v, width));
        benchmark::DoNotOptimize(io[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * voices);
}
BENCHMARK(BM_FilterLanes)
    ->ArgNames({"slope", "voices", "only", "width"})
    ->ArgsProduct({{0, 1}, {4, 8}, {0}, {8}})
    ->ArgsProduct({{0, 1}, {8}, {1, 2, 3}, {8}})
    ->ArgsProduct({{0, 1}, {8}, {1}, {4}});

// A voice start's LFO work: prepare and place the phase, then read one block
// of the shape table as the voices do.
void BM_LfoStartAndBlock(benchmark::State& state) {
    using MvPlug::Modulation::LFO;
    const auto ctx = context48k();
    LFO::_Params p;
    p.rate = 0.4f;
    p.fadein = 0.2f;
    p.mode = static_cast<std::uint8_t>(state.range(0));
    const float* table = LFO::shapeTable(1);
    LFO lfo;
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        lfo.prepare(ctx, p);
        lfo.advance(ctx, p, false, nullptr);
        for (int i = 0; i < kBlock; ++i) {
            const int k = lfo.stepIndex();
            const float frac = static_cast<float>(lfo.phase & 0xFFFFFF) * (1.0f / 16777216.0f);
            out[i] = table[k] + (table[(k + 1) & 255] - table[k]) * frac;
            lfo.phase += static_cast<std::uint32_t>(lfo.increment);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_LfoStartAndBlock)->ArgName("tempo")->Arg(0)->Arg(1);

void BM_StepShape(benchmark::State& state) {
    MvPlug::Modulation::StepParams p;
    p.values.assign(static_cast<std::size_t>(state.range(0)), 0);
    for (std::size_t i = 0; i < p.values.size(); ++i)
        p.values[i] = static_cast<signed char>(i * 13 % 255 - 127);
    p.smooth = 1;
    MvPlug::Modulation::StepLFO lfo;
    const auto ctx = context48k();
    for (auto _ : state) {
        lfo.setShape(ctx, p);
        benchmark::DoNotOptimize(lfo.table.data());
    }
}
BENCHMARK(BM_StepShape)->Arg(16)->Arg(128);

}  // namespace
