// The sampler engine's render kernels and voice chain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ScratchHome.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/engine/PlaybackKernels.h"
#include "zelvic/engine/Zelvic.h"

namespace {

using namespace ZV;

// Feeds repeatable noise to the interpolation kernels alone and then to a whole plug-in. BM_Kernel
// advances one playback state and BM_KernelVoices many in turn, both calling Playback::play
// directly. The other benchmarks build a Rig, start notes on it and only then enter the timed
// loop. The noise has 64 zero samples before and after it, so users point at data() + 64 and an
// interpolator can read that far past either end; lengths given to the engine leave the padding
// out.
std::vector<float> noise(std::size_t n) {
    std::vector<float> v(n + 128, 0.0f);
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps, and x starts at 1 on each call, so buffers of equal length
        // hold identical noise.
        x = x * 1664525u + 1013904223u;
        // The shift leaves 24 bits, so the int is never negative and the result lies within -1 to
        // 1. The first x is 1015568748; shifted it is 3967065, the remainder is 1083, and the
        // sample is 0.083.
        v[64 + i] = float(int(x >> 8) % 2001 - 1000) / 1000.0f;
    }
    return v;
}

template <typename Interp>
void BM_Kernel(benchmark::State& state) {
    const int channels = int(state.range(0));
    const std::size_t length = 1 << 20;
    std::vector<float> a = noise(length), b = noise(length);
    Playback::Source src;
    src.channel[0] = a.data() + 64;
    src.channel[1] = b.data() + 64;
    src.channels = channels;
    src.length = std::uint32_t(length);
    const int n = 256;
    std::vector<float> amp(n, 0.8f), ratio(n, 1.0f), zero(n, 0.0f), out0(n), out1(n);
    // arg 1: the loop rows hold still (the voice's common case) or move per
    // sample; 2: they hold, and the ratio moves as a vibrato makes it
    if (state.range(1) == 2)
        for (int i = 0; i < n; ++i) ratio[std::size_t(i)] = float(std::exp2(0.01 * std::sin(0.02 * i)));
    // One zero vector serves three rows. The flag is true for arguments 1 and 2, whose loop rows
    // hold still. BM_KernelVoices sets one more flag, as its ratios are steady too.
    Playback::Rows rows{amp.data(), ratio.data(), zero.data(), zero.data(), zero.data(), state.range(1) != 0};
    Playback::Range r;
    r.mode = Playback::Forward;
    r.start = 0;
    r.end = double(length);
    // At 1.0717 samples per step the wave would run out after about 3800 blocks; the loop lets a
    // longer run carry on.
    r.loopStart = 1000;
    r.loopEnd = double(length - 1000);
    r.baseIncrement = 1.0717;  // a little over a semitone up
    float* out[2] = {out0.data(), out1.data()};
    // Starts just inside the loop and a quarter of the way between two samples. It lives outside
    // the timed loop, so each block goes on where the last one stopped.
    Playback::State st{1000.25, 0};
    for (auto _ : state) {
        bool ended;
        Playback::play(st, src, rows, r, out, n, ended, Interp{});
        benchmark::DoNotOptimize(out0.data());
        benchmark::DoNotOptimize(out1.data());
    }
    // Counts samples per channel, so a stereo block is 512 items and mono and stereo rates can be
    // compared.
    state.SetItemsProcessed(state.iterations() * n * channels);
    state.SetLabel(std::string(channels == 1 ? "mono samples" : "stereo samples") +
                   (state.range(1) ? ", fixed rows" : "") + (state.range(1) == 2 ? ", moving ratio" : ""));
}

// As in a render: many voices in turn, each a sub-block on its own wave, the
// waves together larger than the caches. Steady ratios, fixed loop rows.
template <typename Interp>
void BM_KernelVoices(benchmark::State& state) {
    const int channels = int(state.range(0)), voices = int(state.range(1));
    const std::size_t length = 1 << 18;
    std::vector<std::vector<float>> waves;
    // Each channel of each voice gets its own vector of about 1 MiB, so 48 stereo voices take
    // about 96 MiB.
    for (int v = 0; v < voices * channels; ++v) waves.push_back(noise(length));
    const int n = 256;
    std::vector<float> amp(n, 0.8f), ratio(n, 1.0f), zero(n, 0.0f), out0(n), out1(n);
    const Playback::Rows rows{amp.data(), ratio.data(), zero.data(), zero.data(), zero.data(), true, true};
    std::vector<Playback::Source> src(static_cast<std::size_t>(voices));
    std::vector<Playback::Range> range(static_cast<std::size_t>(voices));
    std::vector<Playback::State> st(static_cast<std::size_t>(voices));
    for (int v = 0; v < voices; ++v) {
        Playback::Source& s = src[std::size_t(v)];
        s.channel[0] = waves[std::size_t(v * channels)].data() + 64;
        // For mono this is the same wave as channel 0, for stereo the one after it: voice 3 uses
        // waves 3 and 3, or 6 and 7.
        s.channel[1] = waves[std::size_t(v * channels + channels - 1)].data() + 64;
        s.channels = channels;
        s.length = std::uint32_t(length);
        Playback::Range& r = range[std::size_t(v)];
        r.mode = Playback::Forward;
        r.end = double(length);
        r.loopStart = 1000;
        r.loopEnd = double(length - 1000);
        r.baseIncrement = 0.9 + 0.01 * v;  // voices at different pitches
        // Spreads the starting points through the waves. Voice 47 starts at 236000.25, below the
        // loop end of 261144; from voice 53 on the start would lie beyond it.
        st[std::size_t(v)] = {1000.25 + 5000.0 * v, 0};
    }
    float* out[2] = {out0.data(), out1.data()};
    for (auto _ : state) {
        for (int v = 0; v < voices; ++v) {
            bool ended;
            Playback::play(st[std::size_t(v)], src[std::size_t(v)], rows, range[std::size_t(v)], out, n,
                           ended, Interp{});
            benchmark::DoNotOptimize(out0.data());
            benchmark::DoNotOptimize(out1.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * n * voices * channels);
    state.SetLabel(channels == 1 ? "mono samples" : "stereo samples");
}
BENCHMARK_TEMPLATE(BM_KernelVoices, Playback::Hermite)->ArgsProduct({{1, 2}, {48}});
BENCHMARK_TEMPLATE(BM_KernelVoices, Playback::Draft)->ArgsProduct({{1, 2}, {48}});

BENCHMARK_TEMPLATE(BM_Kernel, Playback::Draft)->ArgsProduct({{1, 2}, {0, 1}});
// Only Hermite also runs case 2, the moving ratio.
BENCHMARK_TEMPLATE(BM_Kernel, Playback::Hermite)->ArgsProduct({{1, 2}, {0, 1, 2}});
BENCHMARK_TEMPLATE(BM_Kernel, Playback::Sinc<32, false>)->ArgsProduct({{1, 2}, {0, 1}});
BENCHMARK_TEMPLATE(BM_Kernel, Playback::Sinc<64, false>)->ArgsProduct({{1, 2}, {0, 1}});
BENCHMARK_TEMPLATE(BM_Kernel, Playback::Sinc<128, true>)->ArgsProduct({{1, 2}, {0, 1}});

// A plug-in with one stereo wave in one group: Hermite, a 24 dB low-pass and
// the given number of modulation slots in use.
struct Rig {
    Rig(double rate, int block, int slots) {
        z = new Zelvic;
        z->setSampleRate(rate);
        z->setBlockSize(block);
        const std::uint32_t frames = 1 << 20;
        MvPlug::SampleBuffer buf(frames, 2);
        std::vector<float> n = noise(frames);
        buf.copyToChannel(0, n.data() + 64);
        buf.copyToChannel(1, n.data() + 64);
        wave = MvLib::SharedRef<MvPlug::Wave>::adopt(new MvPlug::Wave(
            std::move(buf), 44100, 32, MvPlug::Wave::Float, MvPlug::Wave::TagWave, 60, 0, 0, nullptr, -1));
        wave->start = 0;
        wave->end = frames;
        wave->loops.push_back(MvPlug::Loop(1000, frames - 1000, MvPlug::Loop::Forward));
        program = MvLib::makeRef<Program>(u"P");
        group = MvLib::makeRef<Group>(u"G");
        group->addWaveSplit(*wave, 0);
        // Index 0 is the loop pushed onto the wave above, and the split exists only once
        // addWaveSplit has run. Looping keeps held notes sounding past the end of the wave, which
        // lasts under 24 seconds at its own rate.
        group->splits()[0].sustainLoop = 0;
        group->interpolation = 2;
        group->filter.type = 1;
        group->filter.slope = 0;
        group->filter.freq = 0.6f;
        group->filter.res = 0.3f;
        // Both tables have 16 entries, so slots must lie between 0 and 16; a smaller number uses
        // the leading pairs.
        const std::uint16_t sources[16] = {4, 5, 2, 3, 6, 16, 15, 12, 9, 19, 37, 165, 1, 7, 8, 21};
        const std::uint8_t dests[16] = {19, 21, 16, 22, 17, 22, 20, 21, 22, 28, 18, 16, 3, 7, 25, 23};
        for (int i = 0; i < slots; ++i) {
            ModulationSlot& m = group->modulation[std::size_t(i)];
            m.source = sources[i];
            m.destination = dests[i];
            m.amount = 0.05f;
            m.enabled = true;
        }
        program->addGroup(group.get());
        slot = MvLib::makeRef<ProgramSlot>(std::uint8_t(0), program.get(), std::uint8_t(0));
        perf = MvLib::makeRef<Performance>(u"Perf");
        perf->addSlot(slot.get());
        z->addWave(wave.get());
        z->addProgram(program.get());
        z->addPerformance(perf.get());
        z->setCurrentPerformance(perf.get());
        // ptrs points into these vectors, so they must not be resized afterwards, and process may
        // be asked for at most block frames.
        out.assign(16, std::vector<float>(std::size_t(block)));
        for (int c = 0; c < 16; ++c) ptrs[c] = out[std::size_t(c)].data();
    }
    // Voices are stopped before the plug-in is released. The member references are dropped only
    // after this body, so the wave, group and program are still held while the plug-in goes away.
    ~Rig() {
        z->stopAllVoices();
        static_cast<MvPlug::AudioPlugin*>(z)->release();
    }
    // Sends note-ons at velocity 100 on the first MIDI channel, with no note-offs, so the keys
    // stay held. A count of 128 uses each key once; beyond that keys repeat.
    void notes(int count) {
        for (int k = 0; k < count; ++k) {
            const MvPlug::MidiEvent e = MvPlug::MidiEvent::make(0x90, std::uint8_t(k % 128), 100, 0);
            z->processEvents(&e, 1);
        }
    }
    Zelvic* z;
    MvLib::SharedRef<MvPlug::Wave> wave;
    MvLib::SharedRef<Program> program;
    MvLib::SharedRef<Group> group;
    MvLib::SharedRef<ProgramSlot> slot;
    MvLib::SharedRef<Performance> perf;
    std::vector<std::vector<float>> out;
    float* ptrs[16];
};

// Voice-samples per second of the whole chain: one voice, 16 slots, 24 dB filter.
void BM_VoiceChain(benchmark::State& state) {
    Rig rig(48000, 256, 16);
    rig.notes(1);
    for (auto _ : state) {
        rig.z->process(nullptr, rig.ptrs, 256);
        benchmark::DoNotOptimize(rig.ptrs[0]);
    }
    state.SetItemsProcessed(state.iterations() * 256);
    state.SetLabel("voice-samples");
}
BENCHMARK(BM_VoiceChain);

// One host block with 128 stereo Hermite voices and their filters at 48 kHz;
// "load" is the CPU time of a block over the block's duration.
void BM_Block128Voices(benchmark::State& state) {
    const int frames = int(state.range(0));
    Rig rig(48000, frames, int(state.range(1)));
    rig.notes(128);
    for (auto _ : state) {
        rig.z->process(nullptr, rig.ptrs, frames);
        benchmark::DoNotOptimize(rig.ptrs[0]);
    }
    // kIsRate divides the seconds of audio by the CPU time and kInvert turns that over. For
    // example, 1000 blocks of 64 frames are 1.33 s of audio; 0.4 s of CPU time gives a load of
    // 0.3.
    state.counters["load"] = benchmark::Counter(double(state.iterations()) * frames / 48000.0,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Multiplied by the voices, so the rate is in voice-samples like that of BM_VoiceChain.
    state.SetItemsProcessed(state.iterations() * frames * 128);
}
BENCHMARK(BM_Block128Voices)->Args({64, 0})->Args({256, 0})->Args({64, 16})->Args({256, 16});

// What each sub-block adds for the editor's display: 128 sounding voices and
// the 17 channel records copied out. Set beside BM_Block128Voices/64.
void BM_DisplayRecords128Voices(benchmark::State& state) {
    Rig rig(48000, 64, 0);
    rig.notes(128);
    // Renders one block before timing, so the records are copied from voices that have already
    // run.
    rig.z->process(nullptr, rig.ptrs, 64);
    DisplayRecords& d = rig.z->displayRecords();
    for (auto _ : state) {
        // Fetched anew on each pass because the loop below moves v up to the end of the active
        // voices, which lie next to each other.
        Voice* v = rig.z->voicesBegin();
        if (state.range(0) != 2)
            for (int i = 0; v != rig.z->activeVoiceEnd(); ++v, ++i) d.writeVoice(i, *v);
        if (state.range(0) != 1)
            for (int c = 0; c < Zelvic::ChannelCount; ++c) d.writeChannel(c, rig.z->channel(c), false);
        // Nothing in the loop reads the records back, so this makes the compiler treat the writes
        // as observed and keep them.
        benchmark::ClobberMemory();
    }
}
// Argument 0: both, 1: the voices only, 2: the channels only.
BENCHMARK(BM_DisplayRecords128Voices)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
