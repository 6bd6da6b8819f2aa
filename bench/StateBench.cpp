// The state chunk on real SoundFonts: import, restore, round trip, and how
// long a save keeps the audio thread out of the engine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/ScratchHome.h"
#include "mvlib/ByteReader.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Text.h"
#include "sys/xml/Xml.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/engine/Zelvic.h"

namespace {

using namespace ZV;
using Clock = std::chrono::steady_clock;

const char* const kTim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const char* const kFluid = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

struct PluginRef {
    PluginRef() : z(new Zelvic) {
        z->setSampleRate(48000);
        z->setBlockSize(256);
    }
    ~PluginRef() {
        z->stopAllVoices();
        static_cast<MvPlug::AudioPlugin*>(z)->release();
    }
    Zelvic* operator->() { return z; }
    Zelvic* z;
};

void importFont(Bank& bank, const char* file) {
    ProcessCallbacks quiet;
    SoundFont sf(MvLib::fromUtf8(file), quiet);
    sf.import(bank, &quiet, nullptr);
}

// The state a host would hold: the whole font, program 0 on all 16 channels.
void setUp(Zelvic& z, const char* file) {
    Bank bank;
    importFont(bank, file);
    Zelvic::Lock lock(z);
    z.setBank(bank, false);
    auto perf = MvLib::makeRef<Performance>(u"Imported");
    for (int c = 0; c < 16; ++c)
        perf->addSlot(
            MvLib::makeRef<ProgramSlot>(std::uint8_t(c), z.programs()[0].get(), std::uint8_t(0)).get());
    z.addPerformance(perf.get());
    z.setCurrentPerformance(perf.get());
}

std::filesystem::path chunkFile() {
    return Bench::scratchHome() / "state.chunk";
}

bool save(Zelvic& z) {
    MvLib::IO::FileWriter w(MvLib::FS::FileInfo(MvLib::fromUtf8(chunkFile().string()), 0, 0));
    return z.saveChunk(w, u"", false);
}

std::vector<char> readChunk() {
    std::ifstream in(chunkFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const std::vector<char>& stateOf(const char* file) {
    static std::map<std::string, std::vector<char>> states;
    auto& s = states[file];
    if (s.empty()) {
        PluginRef z;
        setUp(*z.z, file);
        save(*z.z);
        s = readChunk();
    }
    return s;
}

bool restore(Zelvic& z, const std::vector<char>& bytes) {
    MvLib::IO::ByteReader r(bytes.data(), bytes.size());
    return z.loadBank(r, u"");
}

void BM_Import(benchmark::State& state, const char* file) {
    for (auto _ : state) {
        Bank bank;
        importFont(bank, file);
        benchmark::DoNotOptimize(bank.programs().size());
    }
}
BENCHMARK_CAPTURE(BM_Import, TimGM6mb, kTim)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, FluidR3_GM, kFluid)->Unit(benchmark::kMillisecond);

void BM_Restore(benchmark::State& state, const char* file) {
    const auto& bytes = stateOf(file);
    // A host restores into a plug-in it has already opened.
    PluginRef z;
    const std::size_t quick = sysxml::Reader::quickParses();
    for (auto _ : state)
        if (!restore(*z.z, bytes)) state.SkipWithError("restore failed");
    state.counters["MB"] = double(bytes.size()) / 1e6;
    // Documents a restore reads with our own scanner rather than the library's.
    state.counters["quick_docs"] = double(sysxml::Reader::quickParses() - quick) / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_Restore, TimGM6mb, kTim)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Restore, FluidR3_GM, kFluid)->Unit(benchmark::kMillisecond);
// The same with the CPU time of every thread: the workers' share of a restore.
BENCHMARK_CAPTURE(BM_Restore, TimGM6mb_all_threads, kTim)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Restore, FluidR3_GM_all_threads, kFluid)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Import and restore taken in turns in one process, so that both meet the
// same machine: the medians of each and their ratios (CPU of every thread
// and wall time). The restore goes into a plug-in that holds the state.
double processCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
struct Usage {
    double sysMs = 0;
    double faults = 0;
};
Usage usage() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3, double(u.ru_minflt)};
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
void BM_RestoreOverImport(benchmark::State& state, const char* file) {
    const auto& bytes = stateOf(file);
    PluginRef z;
    if (!restore(*z.z, bytes)) state.SkipWithError("restore failed");
    std::vector<double> importCpu, importWall, restoreCpu, restoreWall;
    std::vector<double> importSys, restoreSys, importFaults, restoreFaults;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const Usage u0 = usage();
        double c0 = processCpuMs();
        {
            Bank bank;
            importFont(bank, file);
            benchmark::DoNotOptimize(bank.programs().size());
        }
        auto t1 = Clock::now();
        double c1 = processCpuMs();
        const Usage u1 = usage();
        if (!restore(*z.z, bytes)) state.SkipWithError("restore failed");
        auto t2 = Clock::now();
        // The old set freed on a worker is the restore's CPU, not the host's wait.
        z->finishReleases();
        double c2 = processCpuMs();
        const Usage u2 = usage();
        importSys.push_back(u1.sysMs - u0.sysMs);
        restoreSys.push_back(u2.sysMs - u1.sysMs);
        importFaults.push_back(u1.faults - u0.faults);
        restoreFaults.push_back(u2.faults - u1.faults);
        importCpu.push_back(c1 - c0);
        restoreCpu.push_back(c2 - c1);
        importWall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        restoreWall.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const double ic = median(importCpu), iw = median(importWall);
    const double rc = median(restoreCpu), rw = median(restoreWall);
    state.counters["import_ms"] = iw;
    state.counters["restore_ms"] = rw;
    state.counters["restore_cpu_ms"] = rc;
    state.counters["cpu_ratio"] = ic > 0 ? rc / ic : 0;
    state.counters["wall_ratio"] = iw > 0 ? rw / iw : 0;
    // The kernel's part: system time and the pages each touches afresh.
    state.counters["import_sys_ms"] = median(importSys);
    state.counters["restore_sys_ms"] = median(restoreSys);
    state.counters["import_faults"] = median(importFaults);
    state.counters["restore_faults"] = median(restoreFaults);
}
BENCHMARK_CAPTURE(BM_RestoreOverImport, TimGM6mb, kTim)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK_CAPTURE(BM_RestoreOverImport, FluidR3_GM, kFluid)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same state mapped from its file and read in, as vsthost hands it over:
// its pages leave as the restore reads them, and the samples are read after
// the documents. The mapping is made and undone outside the timing.
void BM_RestoreMapped(benchmark::State& state, const char* file) {
    const auto& bytes = stateOf(file);
    const auto path = Bench::scratchHome() / "mapped.chunk";
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    PluginRef z;
    for (auto _ : state) {
        state.PauseTiming();
        void* m = ::mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (m == MAP_FAILED) {
            state.SkipWithError("no mapping");
            break;
        }
        ::madvise(m, bytes.size(), 22 /* MADV_POPULATE_READ */);
        state.ResumeTiming();
        MvLib::IO::ByteReader r(m, bytes.size());
        if (!z->loadBank(r, u"")) state.SkipWithError("restore failed");
        state.PauseTiming();
        ::munmap(m, bytes.size());
        state.ResumeTiming();
    }
    ::close(fd);
}
BENCHMARK_CAPTURE(BM_RestoreMapped, TimGM6mb, kTim)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RestoreMapped, FluidR3_GM, kFluid)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RestoreMapped, FluidR3_GM_all_threads, kFluid)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The process's resident size ("VmRSS:") or its high-water mark from the
// last reset on ("VmHWM:"), in MB.
double residentMB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024;
    return 0;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A host's load of its project and its next save. added_MB: how far the
// round trips raise the process's resident size over what it held before
// (the state's bytes, the bench's own); the plug-in held the same set before
// each round trip but the first.
void BM_LoadAndSave(benchmark::State& state, const char* file) {
    const auto& bytes = stateOf(file);
    PluginRef z;
    resetPeak();
    const double before = residentMB("VmRSS:");
    for (auto _ : state)
        if (!restore(*z.z, bytes) || !save(*z.z)) state.SkipWithError("round trip failed");
    state.counters["added_MB"] = residentMB("VmHWM:") - before;
}
BENCHMARK_CAPTURE(BM_LoadAndSave, TimGM6mb, kTim)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndSave, FluidR3_GM, kFluid)->Unit(benchmark::kMillisecond);

// Saves while an audio thread asks for the engine the way the dispatcher
// does, as fast as it can. Reports the longest stretch the audio thread
// found it taken, and per save the 256-frame blocks at 48 kHz that a
// real-time host would play as silence: the time it was taken over a block.
constexpr double kBlockMs = 256 * 1000.0 / 48000;

void BM_SaveWhileAudio(benchmark::State& state) {
    PluginRef z;
    setUp(*z.z, kTim);
    std::vector<std::vector<float>> out(16, std::vector<float>(256));
    float* ptrs[16];
    for (int c = 0; c < 16; ++c) ptrs[c] = out[std::size_t(c)].data();
    {
        const MvPlug::MidiEvent e = MvPlug::MidiEvent::make(0x90, 60, 100, 0);
        z->processEvents(&e, 1);
    }
    std::atomic<bool> stop{false};
    std::atomic<double> heldMs{0};
    std::atomic<double> longest{0};
    std::thread audio([&] {
        Clock::time_point heldSince{};
        bool held = false;
        while (!stop.load()) {
            MvPlug::AudioPlugin::TryLock lock(*z.z);
            const auto now = Clock::now();
            if (!lock.owns()) {
                if (!held) heldSince = now, held = true;
                continue;
            }
            if (held) {
                const double ms = std::chrono::duration<double, std::milli>(now - heldSince).count();
                if (ms > longest.load()) longest.store(ms);
                heldMs.store(heldMs.load() + ms);
                held = false;
            }
            z->process(nullptr, ptrs, 256);
        }
    });
    for (auto _ : state) save(*z.z);
    stop = true;
    audio.join();
    state.counters["longest_hold_ms"] = longest.load();
    state.counters["silent_blocks_per_save"] = heldMs.load() / kBlockMs / double(state.iterations());
}
BENCHMARK(BM_SaveWhileAudio)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
