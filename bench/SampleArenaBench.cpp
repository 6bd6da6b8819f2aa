// Setting up the pages of a large sound set's float samples: buffers of
// their own against buffers cut from one arena (huge pages, each buffer's
// pages set up in one call as it is cut). Counters: page faults and system
// time per set, the kernel's share that the CPU time alone hides.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

#include "mvplug/wave/SampleBuffer.h"

namespace {

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// A 256 MiB set of 1.2 MB mono samples, written as a decoder writes them.
void BM_SampleSetPages(benchmark::State& state) {
    const bool arena = state.range(0) != 0;
    constexpr std::uint32_t frames = 300000;
    constexpr int count = 224;
    long faults = 0;
    double sys = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        {
            MvPlug::SampleArena room(arena ? count * MvPlug::SampleArena::footprint(frames, 1) : 0);
            std::vector<MvPlug::SampleBuffer> set;
            set.reserve(count);
            for (int i = 0; i < count; ++i) {
                set.push_back(arena ? room.make(frames, 1) : MvPlug::SampleBuffer(frames, 1));
                float* out = set.back().sampleAt(0, 0);
                for (std::uint32_t k = 0; k < frames; ++k) out[k] = float(k & 1023) * (1.0f / 1024);
            }
            benchmark::DoNotOptimize(set.back().data);
        }
        getrusage(RUSAGE_SELF, &after);
        faults += after.ru_minflt - before.ru_minflt;
        sys += seconds(after.ru_stime) - seconds(before.ru_stime);
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
    state.counters["sys_s"] = benchmark::Counter(sys, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * count * frames * 4);
}
BENCHMARK(BM_SampleSetPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
