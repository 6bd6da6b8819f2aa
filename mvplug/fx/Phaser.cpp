/*
 * Sends each channel through a chain of all-pass stages whose coefficient follows that channel's
 * own LFO. prepare builds the core and must come before processing, and the setup it keeps by
 * pointer must outlive that core. Both processing methods end in run, which places the LFOs anew
 * in each call, while stage states and feedback samples carry on.
 */
#include "mvplug/fx/Phaser.h"

namespace MvPlug::FX {

void Phaser::prepare(const AudioSetup& setup) {
    auto c = std::make_unique<Core>();
    c->setup = &setup;
    // The sweep limits 880 and 4400 Hz as a fraction of half the sample rate: about 0.037 and
    // 0.183 at 48 kHz.
    c->dmin = static_cast<float>(2 * 880 * setup.samplePeriod);
    c->dmax = static_cast<float>(2 * 4400 * setup.samplePeriod);
    core_.replace(std::move(c));
}

void Phaser::release() {
    core_.reset();
}

void Phaser::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                     const float* row1, const float* row2) {
    withRows(row1, row2, [&](auto a, auto b) { run(in, out, offset, frames, channels, a, b); });
}

void Phaser::processImpl(const float* const* in, float* const* out, int offset, int frames, int channels) {
    run(in, out, offset, frames, channels, NoMod{}, NoMod{});
}

template <class M1, class M2>
void Phaser::run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
                 M2 row2) {
    FlushDenormals ftz;
    Core& k = *core_;
    const AudioSetup& s = *k.setup;
    // Both LFOs are set up and placed even for one channel.
    k.lfo[0].setup(s, rate * (1.0f - spread / 2.0f));
    // Rate 0.4 with spread 0.5 runs the two LFOs at the normalized rates 0.3 and 0.5.
    k.lfo[1].setup(s, rate * (1.0f + spread / 2.0f));
    k.lfo[0].place(s);
    k.lfo[1].place(s);
    channels = std::min(channels, 2);
    const float span = k.dmax - k.dmin;
    for (int f = 0; f < frames; ++f) {
        const int i = offset + f;
        const float g = clampf(feedback + row2[f], 0.0f, 1.0f);
        for (int c = 0; c < channels; ++c) {
            EffectLfo& lfo = k.lfo[c];
            lfo.rateMod = row1[f];
            lfo.step();
            // Maps the LFO's -1..1 onto dmin..dmax; at 48 kHz the coefficient a then runs from
            // about 0.93 down to 0.69.
            const float d = k.dmin + span * (lfo.value + 1.0f) * 0.5f;
            const float a = (1.0f - d) / (1.0f + d);
            const float x = in[c][i];
            float y = k.fb[c] * g + x;
            // A stage shifts phase but keeps the level at every frequency, so the sweep becomes
            // audible through the feedback and the dry mix. t must be computed from the old state
            // before st is overwritten.
            for (float& st : k.stage[c]) {
                const float t = st - y * a;
                st = t * a + y;
                y = t;
            }
            // The chain's output returns, scaled by g, with the next frame's input.
            k.fb[c] = y;
            out[c][i] = y * wet + x * dry;
        }
    }
}

}  // namespace MvPlug::FX
