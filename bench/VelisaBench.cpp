// Velisa's voices at 48 kHz: one slice after another of a part with one
// voice, rendered straight through the slice renderers; the counter is
// voice-samples per second. The instance lives in a scratch user folder
// with a small library written by the library's own writers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaLibrary.h"

namespace {

intptr_t quietHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A looped cycle (sample 0) and a one-second one-shot (sample 1); melody
// wave 1 and drum wave 1 over them.
std::unique_ptr<Velisa> makeInstance() {
    static const std::string home = [] {
        const std::string d =
            std::filesystem::temp_directory_path() / ("velisa-voice-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(d + "/data/Quorvin/Velisa");
        std::filesystem::create_directories(d + "/config");
        SampleBank s;
        s.count = 2;
        s.samples.reset(new SampleRecord[2]);
        const int32_t lengths[2] = {100, 48000};
        for (int i = 0; i < 2; ++i) {
            SampleRecord& r = s.samples[i];
            r.sampleRate = 48000;
            r.length = lengths[i];
            r.loopStart = i == 0 ? 1 : 0;
            r.data.reset(new int16_t[static_cast<std::size_t>(r.length) + 3]());
            for (int32_t k = 1; k <= r.length; ++k)
                r.data[static_cast<std::size_t>(k)] =
                    static_cast<int16_t>(20000 * std::sin(2 * M_PI * k / (i == 0 ? 100.0 : 37.0)));
        }
        const std::string lib = d + "/data/Quorvin/Velisa/";
        writeFile(lib + "001 Bench.smp", writeSampleBank(s));
        for (int kind = 0; kind < 2; ++kind) {
            WavetableBank w;
            w.kind = kind;
            w.count = 1;
            w.waves.reset(new WaveRecord[1]);
            w.waves[0].zoneCount = 1;
            w.waves[0].zones[0] = {1, static_cast<int16_t>(kind), 69, 127};
            writeFile(lib + (kind ? "003 Kit.wvt" : "002 Lead.wvt"), writeWavetableBank(w));
        }
        std::atexit([] { std::filesystem::remove_all(home); });
        return d;
    }();
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    auto v = std::make_unique<Velisa>(quietHost);
    v->setSampleRate(48000.0f);
    return v;
}

void settle(Velisa& v, int part, bool drum) {
    float l[64], r[64];
    for (int i = 0; i < 60; ++i) {
        if (drum)
            v.renderDrumVoices(part, 64, l, r, nullptr, nullptr, nullptr, nullptr);
        else
            v.renderMelodyVoices(part, 64, l, r, nullptr, nullptr, nullptr, nullptr);
        v.stepPartMixer(part);
    }
}

void BM_VelisaMelodyVoice(benchmark::State& state) {
    auto v = makeInstance();
    const int b = 0;  // part 0's local parameters start at index 0
    v->applyParameter(b + 712, (2 * 128 + 1) / 16384.0f);
    v->applyParameter(b + 713, (2 * 128 + 1) / 16384.0f);
    v->applyParameter(b + 715, 55.0f / 96);  // a fifth up
    v->applyParameter(b + 718, 0.4f);
    v->applyParameter(b + 720, 1.0f);  // 4-pole
    v->applyParameter(b + 721, 0.6f);
    v->applyParameter(b + 734, 1.0f);
    settle(*v, 0, false);
    v->noteOn(0, 0, 60, 100, false, false);
    float l[64], r[64], cl[64], cr[64], rl[64], rr[64];
    for (auto _ : state) {
        v->renderMelodyVoices(0, 64, l, r, cl, cr, rl, rr);
        v->stepPartMixer(0);
        benchmark::DoNotOptimize(l[0]);
    }
    state.counters["voice_samples_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 64, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VelisaMelodyVoice);

void BM_VelisaDrumVoice(benchmark::State& state) {
    auto v = makeInstance();
    const int part = 9;
    const int b = part * 1789;
    v->applyParameter(b + 18, 1.0f);
    v->applyParameter(b + 698 + 17 * 12, (3 * 128 + 1) / 16384.0f);
    v->applyParameter(b + 698 + 17 * 12 + 11, 1.0f);  // hold
    settle(*v, part, true);
    v->noteOn(part, part, 36, 100, false, false);
    float l[64], r[64], cl[64], cr[64], rl[64], rr[64];
    for (auto _ : state) {
        v->renderDrumVoices(part, 64, l, r, cl, cr, rl, rr);
        v->stepPartMixer(part);
        VelisaPartVoices& p = v->voices().part[part];
        if (p.count == 0 || p.voice[0].amp.stage == kEnvRelease) {
            state.PauseTiming();
            v->allNotesOff(part, true);
            v->noteOn(part, part, 36, 100, false, false);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(l[0]);
    }
    state.counters["voice_samples_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 64, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VelisaDrumVoice);

// The whole render loop at 48 kHz: 16 parts of 8 sounding voices each, both
// oscillators, the 4-pole filter, one insert per part and both send
// effects. "load" is CPU time over audio time.
void BM_VelisaRender(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    auto v = makeInstance();
    v->applyParameter(3, 127 / 1023.0f);  // 128 voices
    v->applyParameter(4, 1.0f);           // inserts on
    v->applyParameter(7, 1.0f);
    v->applyParameter(8, 1.0f);
    for (int p = 0; p < 16; ++p) {
        const int b = p * 1789;
        v->applyParameter(b + 17, 0.0f);
        v->applyParameter(b + 18, 1.0f);
        v->applyParameter(b + 19, 0.0f);
        v->applyParameter(b + 22, 8 / 64.0f);
        v->applyParameter(b + 25, 0.5f);
        v->applyParameter(b + 26, 0.5f);
        v->applyParameter(b + 27, 1.0f);
        v->applyParameter(b + 29, 0.2f);
        v->applyParameter(b + 37, 0.0f);
        // Part 10 starts as a drum part: its key and velocity ranges are set here.
        const float layer[] = {0, 1, 0, 1};
        for (int k = 0; k < 4; ++k) v->applyParameter(b + 698 + k, layer[k]);
        v->applyParameter(b + 712, (2 * 128 + 1) / 16384.0f);
        v->applyParameter(b + 713, (2 * 128 + 1) / 16384.0f);
        v->applyParameter(b + 715, 55.0f / 96);
        v->applyParameter(b + 718, 0.4f);
        v->applyParameter(b + 720, 1.0f);
        v->applyParameter(b + 721, 0.6f);
        v->applyParameter(b + 734, 1.0f);
        v->applyParameter(b + 737, 0.0f);
    }
    v->resume();
    std::vector<float> buffers(4 * static_cast<std::size_t>(frames));
    float* out[4];
    for (int c = 0; c < 4; ++c) out[c] = buffers.data() + static_cast<std::size_t>(c) * frames;
    for (int i = 0; i < 100; ++i) v->processReplacing(nullptr, out, frames);
    for (int p = 0; p < 16; ++p)
        for (int k = 0; k < 8; ++k) v->noteOn(p, p, 48 + 3 * k, 100, false, false);
    int sounding = 0, inserts = 0;
    for (int p = 0; p < 16; ++p) {
        sounding += v->voices().part[p].count;
        inserts += v->insertEffect(p, 0) != nullptr;
    }
    for (auto _ : state) {
        v->processReplacing(nullptr, out, frames);
        benchmark::DoNotOptimize(out[0][0]);
    }
    state.counters["voices"] = sounding;
    state.counters["inserts"] = inserts;
    state.counters["load"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames / 48000.0,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VelisaRender)->Arg(256)->Arg(64);

}  // namespace

namespace {

// A host's program change and restore: the whole program is applied again
// with the instance lock held, which is how long the audio thread may wait
// for the lock if a block comes meanwhile.
void BM_VelisaReapply(benchmark::State& state) {
    auto v = makeInstance();
    v->resume();
    void* data = nullptr;
    const int32_t size = v->getChunk(&data, true);
    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    for (auto _ : state) {
        if (state.range(0) == 0)
            v->setProgram(0);
        else
            v->setChunk(const_cast<uint8_t*>(chunk.data()), static_cast<int32_t>(chunk.size()), true);
    }
    state.SetLabel(state.range(0) == 0 ? "setProgram" : "setChunk");
}
BENCHMARK(BM_VelisaReapply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
