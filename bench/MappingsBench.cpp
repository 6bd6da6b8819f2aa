// Deleting waves from a bank of 10,000 splits: the walk that finds their
// users runs outside the engine mutex, the exchange of apply and revert
// holds it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "zelvic/ui/core/Mappings.h"

namespace {

using namespace ZV;
using Clock = std::chrono::steady_clock;

// A directory of this process's own, named by its id so that parallel runs don't share one. The
// XDG variables point there, which keeps the user's own data and settings out of the benchmark.
struct Scratch {
    Scratch() {
        path = std::filesystem::temp_directory_path() / ("zv-mappings-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~Scratch() {
        // The error_code form reports a failed removal instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// Gives fixed answers to questions and message boxes, so that deleting waves can't stop at a
// dialog.
class QuietEditor : public Ui::Editor {
  public:
    using Editor::Editor;
    bool askYesNo(const std::u16string&, const std::u16string&, int) override { return true; }
    int messageBox(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&, int,
                   bool*) override {
        return 0;
    }
};

// 100 programs of 10 groups of 10 splits over 100 short waves; the first 10
// waves are selected for deletion (1,000 splits play them).
struct BigBank {
    BigBank() : z(new Zelvic), editor(*z) {
        // Held until the constructor ends, so the whole bank is put together under the engine
        // mutex.
        MvPlug::AudioPlugin::Lock lock(*z);
        for (int i = 0; i < 100; ++i) {
            MvPlug::SampleBuffer b(64, 1);
            auto w = MvLib::makeRef<MvPlug::Wave>(std::move(b), 44100, 16, MvPlug::Wave::SignedInt,
                                                  MvPlug::Wave::TagWave, 60, 0, 0, nullptr, -1);
            // Sets the end to the buffer's 64 frames.
            w->end = 64;
            waves.push_back(w);
            z->addWave(w.get());
        }
        for (int p = 0; p < 100; ++p) {
            auto program = MvLib::makeRef<Program>(u"P");
            for (int g = 0; g < 10; ++g) {
                auto group = MvLib::makeRef<Group>(u"G");
                // Within a program g * 10 + s runs from 0 to 99, so it plays each wave exactly
                // once, shifted by p: program 3, group 9, split 8 takes wave 101 % 100 = 1. Over
                // 100 programs each wave gets 100 splits, hence 1,000 for the ten selected.
                for (int s = 0; s < 10; ++s)
                    group->addWaveSplit(*waves[std::size_t((p + g * 10 + s) % 100)], std::int8_t(s * 12));
                program->addGroup(group.get());
            }
            z->addProgram(program.get());
        }
        editor.waves.clear();
        for (int i = 0; i < 10; ++i) editor.waves.select(i, false);
    }
    ~BigBank() {
        {
            // The inner block frees the mutex before release, which may destroy the engine that
            // the mutex belongs to.
            MvPlug::AudioPlugin::Lock lock(*z);
            z->stopAllVoices();
        }
        static_cast<MvPlug::AudioPlugin*>(z)->release();
    }
    // First member, so the environment is set before the constructor makes the engine.
    Scratch scratch;
    Zelvic* z;
    QuietEditor editor;
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
};

BigBank& bigBank() {
    // Built on first use and shared by both benchmarks. It is not deleted, so it lasts until the
    // process ends.
    static auto* b = new BigBank;
    return *b;
}

// The constructor's walks, without the mutex.
void BM_DeleteWavesWalk(benchmark::State& state) {
    BigBank& b = bigBank();
    for (auto _ : state) {
        // The action is made and dropped without being applied, so the bank stays as it was and
        // each pass walks the same 10,000 splits.
        auto a = MvLib::SharedRef<Ui::Editor::DeleteWaves>::adopt(
            new Ui::Editor::DeleteWaves(b.editor, nullptr, true));
        benchmark::DoNotOptimize(a->splits.size());
    }
}
BENCHMARK(BM_DeleteWavesWalk)->Unit(benchmark::kMicrosecond);

// Apply and revert each hold the engine mutex for their whole body.
void BM_DeleteWavesMutexHold(benchmark::State& state) {
    BigBank& b = bigBank();
    auto a = MvLib::SharedRef<Ui::Editor::DeleteWaves>::adopt(
        new Ui::Editor::DeleteWaves(b.editor, nullptr, true));
    // The times mean something only for this load, so a bank that yields another count is reported
    // as an error and not measured.
    if (a->splits.size() != 1000) state.SkipWithError("the bank should have 1,000 users");
    double longest = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Apply and revert are timed one by one and the longer is kept, as the worst single hold
        // is what could delay another thread. The revert also puts the splits back, so the next
        // apply has the same work. The benchmark's own time covers the pair.
        a->apply(b.editor);
        longest = std::max(longest, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        t0 = Clock::now();
        a->revert(b.editor);
        longest = std::max(longest, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    state.counters["recorded_splits"] = double(a->splits.size());
    state.counters["longest_mutex_hold_us"] = longest;
}
BENCHMARK(BM_DeleteWavesMutexHold)->Unit(benchmark::kMicrosecond);

}  // namespace
