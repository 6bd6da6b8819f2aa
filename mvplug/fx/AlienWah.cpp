/*
 * Runs the wah on a Core that prepare builds and release drops. process and processImpl share one
 * loop, run, which reads the core without a test, so prepare has to come first. Parameters and the
 * sample rate are read again at the start of a call, while ring contents and index carry over
 * between calls.
 */
#include "mvplug/fx/AlienWah.h"

#include <cmath>

namespace MvPlug::FX {

void AlienWah::prepare(const AudioSetup& setup) {
    auto c = std::make_unique<Core>();
    c->setup = &setup;
    // 50 ms; a rate that is not positive still gets one entry, an absurd one
    // is held at 32 times 44.1 kHz.
    const double rate = setup.sampleRate > 0 ? std::min(setup.sampleRate, 32 * 44100.0) : 0.0;
    // 2205 entries at 44.1 kHz. One is the minimum because run reads the entry at index 0 even for
    // a zero delay.
    const size_t n = std::max<size_t>(1, static_cast<size_t>(0.05 * rate + 0.5));
    c->ring[0].assign(n, {0.0f, 0.0f});
    c->ring[1].assign(n, {0.0f, 0.0f});
    core_.replace(std::move(c));
}

void AlienWah::release() {
    core_.reset();
}

void AlienWah::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                       const float* row1, const float* row2) {
    withRows(row1, row2, [&](auto a, auto b) { run(in, out, offset, frames, channels, a, b); });
}

void AlienWah::processImpl(const float* const* in, float* const* out, int offset, int frames, int channels) {
    run(in, out, offset, frames, channels, NoMod{}, NoMod{});
}

template <class M1, class M2>
void AlienWah::run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
                   M2 row2) {
    FlushDenormals ftz;
    Core& k = *core_;
    const AudioSetup& s = *k.setup;
    k.lfo[0].setup(s, rate);
    k.lfo[1].setup(s, rate);
    k.base = feedback * 0.25f + 0.75f;
    // Held to the ring: a delay above 50 ms uses the whole ring.
    const uint32_t ringLen = static_cast<uint32_t>(k.ring[0].size());
    // 5 ms at 44.1 kHz is 220.5, cut to 220 entries.
    const int32_t len = truncSat(delay * s.sampleRate * 0.001);
    k.length = static_cast<uint32_t>(std::clamp<int64_t>(len, 0, ringLen));
    if (k.index >= ringLen) k.index = 0;
    channels = std::min(channels, 2);
    for (int fi = 0; fi < frames; ++fi) {
        const int i = offset + fi;
        EffectLfo& lfo = k.lfo[0];
        lfo.rateMod = row1[fi];
        lfo.step();
        const float a = lfo.value + 1.0f;
        // The factor 0.99 keeps the feedback below 1, so the ring dies away on silence. A feedback
        // of 0.5 gives 0.875 * 0.99 = 0.866 and an output gain g of about 12.8.
        const float f = clampf(k.base + row2[fi], 0.0f, 1.0f) * 0.99f;
        // fs and fc are the real and imaginary parts of the factor that turns and shrinks the
        // stored sample.
        const float fs = f * static_cast<float>(std::sin(static_cast<double>(a)));
        const float fc = f * static_cast<float>(std::cos(static_cast<double>(a)));
        const float g = 3.0f + 13.0f * (f * f);
        for (int c = 0; c < channels; ++c) {
            const float x = in[c][i];
            std::complex<float>& z = k.ring[c][k.index];
            const float re = z.real(), im = z.imag();
            const float re2 = re * fs - im * fc + (1.0f - f) * x;
            const float im2 = re * fc + im * fs;
            z = {re2, im2};
            out[c][i] = re2 * g * wet + x * dry;
        }
        // A length of 0 acts as 1, since the index returns to 0 at once. After the delay is
        // shortened, an index beyond the new length wraps here too.
        if (++k.index >= k.length) k.index = 0;
    }
}

}  // namespace MvPlug::FX
