// Wave analysis kernels at realistic sizes: one transform, onset detection
// over ten seconds of audio, pitch over a twentieth-second window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mvplug/dsp/FFT.h"
#include "mvplug/analysis/OnsetAnalysis.h"
#include "mvplug/analysis/PitchAnalysis.h"

namespace {

// Times three analysis kernels on a synthetic signal, a 220 Hz sine under an envelope that
// restarts every half second and decays as exp(-20t). Half a second holds exactly 110 cycles, so
// each beat starts at zero phase. Every benchmark builds its signal before the timed loop, so only
// the kernel and, for the detectors, the cheap view are measured.
std::vector<float> testSignal(std::size_t n, std::uint32_t rate) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double beat = std::fmod(t, 0.5);
        v[i] = static_cast<float>(std::exp(-beat * 20) * std::sin(2 * M_PI * 220 * t));
    }
    return v;
}

// Borrows the vector's memory as a single channel, so the vector must outlive the view and not be
// resized meanwhile. With one channel, stride, frames and end all equal the sample count.
MvPlug::SampleView viewOf(const std::vector<float>& v, std::uint32_t rate) {
    MvPlug::SampleView view;
    view.first = v.data();
    view.stride = v.size();
    view.frames = static_cast<std::uint32_t>(v.size());
    view.channels = 1;
    view.sampleRate = rate;
    view.end = view.frames;
    return view;
}

void BM_FFT512(benchmark::State& state) {
    MvPlug::FFT fft;
    const std::vector<float> in = testSignal(MvPlug::FFT::Size, 44100);
    std::vector<float> out(MvPlug::FFT::Size);
    for (auto _ : state) {
        fft.transform(out.data(), in.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FFT512);

void BM_DetectOnsets10s(benchmark::State& state) {
    // 441000 samples at 44100 Hz hold twenty half-second beats.
    const std::vector<float> v = testSignal(441000, 44100);
    for (auto _ : state)
        benchmark::DoNotOptimize(MvPlug::Onsets::detectOnsets(viewOf(v, 44100), 4410, 0, 3.0f));
}
BENCHMARK(BM_DetectOnsets10s)->Unit(benchmark::kMillisecond);

void BM_DetectPitch(benchmark::State& state) {
    const std::vector<float> v = testSignal(44100, 44100);
    for (auto _ : state) benchmark::DoNotOptimize(MvPlug::Pitch::detectPitch(viewOf(v, 44100), nullptr));
}
BENCHMARK(BM_DetectPitch)->Unit(benchmark::kMillisecond);

}  // namespace
