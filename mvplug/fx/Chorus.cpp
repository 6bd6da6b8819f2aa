/*
 * Reads one delay line shared by both channels through a swept, interpolated tap. The process and
 * processImpl methods of both classes end in run, where a null feedback pointer selects the chorus
 * and the address of the flanger's setting selects its feedback path. prepare must come before
 * processing, because run works on line_ directly, and the setup passed to it must outlive the
 * line. The buffer and its counter carry on between calls, while the LFO is set up and placed
 * afresh in each.
 */
#include "mvplug/fx/Chorus.h"

#include <cmath>

namespace MvPlug::FX {

double Chorus::rateToHz(float rate) {
    // Rate 0 gives 0.1 Hz and rate 1 gives 0.1 + 1.1 * 9 = 10 Hz.
    return 0.1 + 1.1 * (std::pow(10.0, static_cast<double>(rate)) - 1.0);
}

void Chorus::prepare(const AudioSetup& setup) {
    auto c = std::make_unique<Line>();
    c->setup = &setup;
    c->buf.assign(kLineLength, 0.0f);
    line_.replace(std::move(c));
}

void Chorus::release() {
    line_.reset();
}

void Chorus::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                     const float* row1, const float* row2) {
    withRows(row1, row2, [&](auto a, auto b) { run(in, out, offset, frames, channels, a, b, nullptr); });
}

void Chorus::processImpl(const float* const* in, float* const* out, int offset, int frames, int channels) {
    run(in, out, offset, frames, channels, NoMod{}, NoMod{}, nullptr);
}

void Flanger::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                      const float* row1, const float* row2) {
    withRows(row1, row2, [&](auto a, auto b) { run(in, out, offset, frames, channels, a, b, &feedback); });
}

void Flanger::processImpl(const float* const* in, float* const* out, int offset, int frames, int channels) {
    run(in, out, offset, frames, channels, NoMod{}, NoMod{}, &feedback);
}

template <class M1, class M2>
void Chorus::run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
                 M2 row2, const float* feedback) {
    FlushDenormals ftz;
    Line& k = *line_;
    const AudioSetup& s = *k.setup;
    k.lfo.setup(s, lfoRateFromHz(rateToHz(rate)));
    // Multiplies the increment that setup has just computed, so the order of the two matters.
    k.lfo.place(s);
    k.span = static_cast<float>(depth * 0.05 * s.sampleRate);
    k.base = static_cast<float>(std::pow(10.0, 2.0 * delay) * s.sampleRate * 0.001);
    channels = std::min(channels, 2);
    if (channels <= 0) return;
    const float r = 1.0f / static_cast<float>(channels);
    float* line = k.buf.data();
    constexpr uint32_t kMask = kLineLength - 1;
    for (int f = 0; f < frames; ++f) {
        const int i = offset + f;
        k.lfo.rateMod = row1[f];
        // Row 2 scales the sweep only in the chorus; the flanger adds it to the feedback below.
        if (!feedback) k.lfo.amountMod = row2[f];
        k.lfo.step();
        const float l = k.lfo.value;
        const uint32_t w = k.counter & kMask;
        ++k.counter;
        // Cleared before the tap is read: the channels are added with +=, and the slot still holds
        // the sample of 8192 frames ago.
        line[w] = 0.0f;
        // An LFO value of -1 reads base samples back, 1 reads base + span. At 48 kHz a depth of
        // 0.5 makes the span 1200 samples.
        float p = static_cast<float>(w) - ((l + 1.0f) * k.span * 0.5f + k.base);
        // Settings far outside their range would leave the int range.
        if (!(std::abs(p) < 1e9f)) p = 0.0f;
        const float fl = std::floor(p);
        const int32_t ip = static_cast<int32_t>(fl);
        const float fr = p - fl;
        // Masking is a positive modulo for negative positions too.
        const float tap = (1.0f - fr) * line[static_cast<uint32_t>(ip) & kMask] +
                          fr * line[static_cast<uint32_t>(ip + 1) & kMask];
        const float fbk = feedback ? -clampf(*feedback + row2[f], 0.0f, 1.0f) : 0.0f;
        for (int c = 0; c < channels; ++c) {
            const float x = in[c][i];
            // Each channel adds r times the feedback, so the tap enters the line once in total for
            // one channel or two.
            line[w] += (feedback ? tap * fbk + x : x) * r;
            out[c][i] = (c == 0 ? tap : -tap) * wet + x * dry;
        }
    }
}

}  // namespace MvPlug::FX
