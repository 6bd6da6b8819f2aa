// What keeping every performance's send effects ready for MIDI program
// changes costs: the heap held by the prepared units and the time to prepare
// a bank, by sample rate and by how the six buses are filled.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/ScratchHome.h"
#include "zelvic/engine/Zelvic.h"

namespace {

using namespace ZV;

// Large blocks (delay lines) come from their own mappings: counted too.
std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// range(0): sample rate; range(1): 0 six Delays, 1 six Reverbs, 2 one of each
// of the types 1 to 6; range(2): performances in the bank.
void BM_PrepareBankSendEffects(benchmark::State& state) {
    const double rate = double(state.range(0));
    const int fill = int(state.range(1));
    const int count = int(state.range(2));
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* z = new Zelvic;
        z->setSampleRate(rate);
        z->setBlockSize(256);
        Bank loaded;
        for (int i = 0; i < count; ++i) {
            auto p = MvLib::makeRef<Performance>(u"P");
            for (std::size_t k = 0; k < Performance::EffectCount; ++k) {
                const int type = fill == 0 ? 2 : fill == 1 ? 1 : int(k) + 1;
                p->effects[k] = Performance::EffectRef::adopt(FX::Effect::create(type));
            }
            loaded.addPerformance(p.get());
        }
        loaded.currentPerformance = loaded.performances().front().get();
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        z->setBank(loaded, false);
        state.PauseTiming();
        bytes = double(heapInUse()) - double(before);
        static_cast<MvPlug::AudioPlugin*>(z)->release();
        state.ResumeTiming();
    }
    state.counters["MB"] = bytes / (1024.0 * 1024.0);
    state.counters["MB/performance"] = bytes / (1024.0 * 1024.0) / count;
}
BENCHMARK(BM_PrepareBankSendEffects)
    ->ArgsProduct({{44100, 96000}, {0, 1, 2}, {1, 128}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
