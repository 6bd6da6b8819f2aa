// The sample-data undo snapshot of a 10-minute stereo 48 kHz wave: the
// exchange moves buffers under the engine mutex, the end-of-group compare
// reads every sample of both copies.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "zelvic/ui/core/Snapshots.h"

namespace {

using namespace ZV;
using Clock = std::chrono::steady_clock;

// Gives the benchmark its own data and config folders, named after the process id so that two runs
// at once do not share one. The variables must be set before a plug-in instance is made, which the
// order of LongWave's members ensures.
struct UndoScratch {
    UndoScratch() {
        path = std::filesystem::temp_directory_path() / ("zv-undo-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~UndoScratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// Answers prompts at once, yes or 0, so an apply cannot stop to wait for a user.
class QuietEditor : public Ui::Editor {
  public:
    using Editor::Editor;
    bool askYesNo(const std::u16string&, const std::u16string&, int) override { return true; }
    int messageBox(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&, int,
                   bool*) override {
        return 0;
    }
};

struct LongWave {
    // 28,800,000 frames, so with two channels of floats one copy takes 230.4 MB.
    static constexpr std::uint32_t Frames = 48000u * 600u;
    LongWave() : z(new Zelvic), editor(*z) {
        MvPlug::SampleBuffer b(Frames, 2);
        for (std::uint8_t c = 0; c < 2; ++c) {
            float* s = b.sampleAt(c, 0);
            // A ramp from -0.5 up to 0.499 that starts again every 1000 frames.
            for (std::uint32_t i = 0; i < Frames; ++i) s[i] = float(i % 1000) * 0.001f - 0.5f;
        }
        wave = MvLib::makeRef<MvPlug::Wave>(std::move(b), 48000, 24, MvPlug::Wave::SignedInt,
                                            MvPlug::Wave::TagWave, 60, 0, 0, nullptr, -1);
        wave->end = Frames;
        z->addWave(wave.get());
        // Taken after end is set, so saved and live data agree. Since apply exchanges equal
        // contents, they still agree after any number of applies, and the compare cannot stop
        // early at a difference.
        snapshot = MvLib::makeRef<Ui::Editor::RestoreWaveData>(*wave);
    }
    ~LongWave() {
        snapshot = {};
        z->removeWave(wave.get());
        wave = {};
        static_cast<MvPlug::AudioPlugin*>(z)->release();
    }
    // Must stay the first member: members are built in order of declaration, so the environment
    // points to the scratch folder before the next one creates the plug-in.
    UndoScratch scratch;
    Zelvic* z;
    QuietEditor editor;
    MvLib::SharedRef<MvPlug::Wave> wave;
    MvLib::SharedRef<Ui::Editor::RestoreWaveData> snapshot;
};

// Built once, on first use and before either timed loop starts; both benchmarks work on the same
// wave.
LongWave& longWave() {
    static auto* w = new LongWave;
    return *w;
}

// One apply: the engine mutex is held for all of it.
void BM_WaveDataExchange(benchmark::State& state) {
    LongWave& w = longWave();
    double longest = 0;
    for (auto _ : state) {
        // Both addresses are read before the apply, because the check afterwards expects to find
        // them crosswise.
        const float* live = w.wave->samples.data;
        const float* held = w.snapshot->saved.samples.data;
        const auto t0 = Clock::now();
        w.snapshot->apply(w.editor);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        // The benchmark itself reports a mean; this keeps the worst single apply of the run.
        longest = std::max(longest, us);
        // No sample is copied: the buffers change hands.
        if (w.wave->samples.data != held || w.snapshot->saved.samples.data != live) {
            state.SkipWithError("the exchange copied the samples");
            break;
        }
    }
    state.counters["longest_mutex_hold_us"] = longest;
}
BENCHMARK(BM_WaveDataExchange);

// The end-of-group compare of a snapshot whose wave did not change.
void BM_WaveDataCompare(benchmark::State& state) {
    LongWave& w = longWave();
    for (auto _ : state) benchmark::DoNotOptimize(w.snapshot->isUndoable(w.editor));
    // Two copies of two channels: 460.8 MB for each compare.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 2 * 2 * LongWave::Frames * sizeof(float));
}
BENCHMARK(BM_WaveDataCompare)->Unit(benchmark::kMillisecond);

}  // namespace
