/*
 * Writes the input and its fed-back echoes into two circular lines that share one write position.
 * prepare sizes the lines and must run before processing; process ignores both rows and forwards
 * to processImpl. The echo length is worked out once per call from the current settings and the
 * setup, so a change of time, sync or tempo takes effect with the next call. The setup is held by
 * pointer and must outlive the core.
 */
#include "mvplug/fx/Delay.h"

#include <cmath>

#include "mvplug/params/TempoSync.h"

namespace MvPlug::FX {

// time has to point at this object's own sync; a member-wise copy would keep pointing into o. The
// copy starts without a core and needs prepare.
Delay::Delay(const Delay& o)
    : Effect(o),
      sync(o.sync),
      mode(o.mode),
      time{o.time.value, &sync},
      feedback(o.feedback),
      spread(o.spread),
      core_(o.core_) {}

Delay& Delay::operator=(const Delay& o) {
    Effect::operator=(o);
    sync = o.sync;
    mode = o.mode;
    // Only the value is taken over, so time.sync goes on pointing at this object's sync.
    time.value = o.time.value;
    feedback = o.feedback;
    spread = o.spread;
    // Drops this object's core rather than copying one, so prepare is needed before the next
    // processing call.
    core_ = o.core_;
    return *this;
}

int32_t Delay::delaySamples(const AudioSetup& setup) const {
    const float t = time.value;
    // Free time grows with the square: 0.5 gives 0.25 * 3 = 0.75 s, or 36000 samples at 48 kHz.
    if (sync != Tempo) return truncSat(t * t * 3.0f * static_cast<float>(setup.sampleRate));
    // The terminating row is no division.
    const int index = std::min(SyncDivision::rowOf(t), SyncDivision::count - 1);
    // No usable tempo: the longest echo the line holds (as for a delay of 0).
    if (!(setup.tempo > 0)) return 0;
    // Single precision throughout: "1/4" at 120 BPM is exactly half a second.
    return truncSat(static_cast<float>(setup.sampleRate) /
                    (static_cast<float>(setup.tempo) * SyncDivision::table[index].factor));
}

void Delay::prepare(const AudioSetup& setup) {
    auto c = std::make_unique<Core>();
    // Three seconds per channel; a rate that is not positive still gets a
    // line, and an absurd one is held at 32 times 44.1 kHz.
    const double rate = setup.sampleRate > 0 ? std::min(setup.sampleRate, 32 * 44100.0) : 0.0;
    // At least one sample, since processImpl takes remainders by this length. 44.1 kHz gives
    // 132300.
    const size_t n = std::max<size_t>(1, 3 * static_cast<size_t>(rate));
    c->line[0].assign(n, 0.0f);
    c->line[1].assign(n, 0.0f);
    c->setup = &setup;
    core_.replace(std::move(c));
}

void Delay::release() {
    core_.reset();
}

void Delay::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                    const float*, const float*) {
    processImpl(in, out, offset, frames, channels);
}

void Delay::processImpl(const float* const* in, float* const* out, int offset, int frames, int channels) {
    FlushDenormals ftz;
    Core& k = *core_;
    // An unknown mode leaves the output untouched.
    if (mode < Mono || mode > PingPong) return;
    channels = std::min(channels, 2);
    if (channels <= 0 || frames <= 0) return;
    const int64_t n = static_cast<int64_t>(k.line[0].size());
    const int64_t d = delaySamples(*k.setup);
    // Spread moves the two channels apart around d: at spread 1 channel 0 reads d/2 back and
    // channel 1 reads 3d/2.
    const int64_t s = truncSat(static_cast<float>(d) * 0.5f * spread);
    // Read offsets behind the write position, reduced into 0..n-1.
    auto behind = [n](int64_t v) { return static_cast<uint32_t>(((v % n) + n) % n); };
    const uint32_t back[3] = {behind(d - s), behind(d + s), behind(d)};  // channel 0, 1, mono
    const uint32_t nn = static_cast<uint32_t>(n);
    const float r = 1.0f / static_cast<float>(channels);
    float* l0 = k.line[0].data();
    float* l1 = k.line[1].data();
    uint32_t w = k.write;
    // Wraps without letting the unsigned difference go below zero: w = 10, b = 100 and n = 132300
    // give 132210. An offset of 0 gives the slot about to be overwritten, which holds the sample
    // of n frames ago; this is why each mode reads its taps before it writes.
    auto readPos = [&](int c) {
        const uint32_t b = back[c];
        return w >= b ? w - b : w + nn - b;
    };
    for (int i = offset; i < offset + frames; ++i) {
        switch (mode) {
            case Mono: {
                float m = 0.0f;
                for (int c = 0; c < channels; ++c) m += in[c][i] * r;
                const float tap = l0[readPos(2)];
                l0[w] = tap * feedback + m;
                for (int c = 0; c < channels; ++c) out[c][i] = tap * wet + m * dry;
                break;
            }
            case Stereo: {
                for (int c = 0; c < channels; ++c) {
                    float* line = k.line[c].data();
                    const float x = in[c][i];
                    const float tap = line[readPos(c)];
                    line[w] = tap * feedback + x;
                    out[c][i] = tap * wet + x * dry;
                }
                break;
            }
            case PingPong: {
                float m = 0.0f;
                float x[2] = {};
                for (int c = 0; c < channels; ++c) m += (x[c] = in[c][i]) * r;
                const float tap0 = l0[readPos(0)];
                const float tap1 = l1[readPos(1)];
                l0[w] = tap1 * feedback + m;
                l1[w] = tap0;
                out[0][i] = tap0 * wet + x[0] * dry;
                if (channels > 1) out[1][i] = tap1 * wet + x[1] * dry;
                break;
            }
        }
        if (++w >= nn) w = 0;
    }
    // Stored for the next call, so that echoes run on across block borders.
    k.write = w;
}

}  // namespace MvPlug::FX
