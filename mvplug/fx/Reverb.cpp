/*
 * Turns the input into a reverb tail: prepare builds delay lines sized for the sample rate, then
 * processImpl cuts a call into pieces, filters each into scratch, sums the combs, chains the
 * all-passes and crosses the channels for width. mix follows once over the whole range. Line
 * contents, positions and comb stores live in the core and carry over between pieces and calls, so
 * prepare has to come before processing, and release drops the tail.
 */
#include "mvplug/fx/Reverb.h"

#include <cmath>

namespace MvPlug::FX {

const int Reverb::kCombTuning[kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 1685, 1748};
const int Reverb::kAllPassTuning[kAllPasses] = {556, 441, 341, 225, 180, 153};

int Reverb::lineLength(int tuning, double sampleRate) {
    // Rates beyond 32 times 44.1 kHz are held there, so a bogus rate cannot
    // ask for gigabytes.
    double scale = sampleRate > 0 ? std::min(sampleRate / 44100.0, 32.0) : 0.0;
    // A tuning of 1116 at 88.2 kHz becomes 2232 samples. A rate of zero or below gives scale 0,
    // and the floor of 1 then keeps the line non-empty, which run needs because it reads
    // buf[index] before it wraps the index.
    return std::max(1, truncSat(static_cast<float>(tuning) * static_cast<float>(scale)));
}

void Reverb::prepare(const AudioSetup& setup) {
    auto c = std::make_unique<Core>();
    for (int ch = 0; ch < 2; ++ch) {
        // At 44.1 kHz comb 0 is 1116 samples long on channel 0 and 1139 on channel 1, so equal
        // inputs still give differing tails.
        const int spread = ch * kStereoSpread;
        for (int k = 0; k < kCombs; ++k)
            c->comb[ch][k].buf.assign(lineLength(kCombTuning[k] + spread, setup.sampleRate), 0.0f);
        for (int k = 0; k < kAllPasses; ++k)
            c->allPass[ch][k].buf.assign(lineLength(kAllPassTuning[k] + spread, setup.sampleRate), 0.0f);
    }
    // At least a small scratch block, so that a setup without a block size still runs.
    c->maxFrames = std::max(64, setup.blockSize);
    c->scratch.assign(2 * static_cast<size_t>(c->maxFrames), 0.0f);
    c->eq.lowFreq = lowCut;
    c->eq.highFreq = highCut;
    // Just the middle band passes, fully wet, so scratch holds nothing but the filtered signal.
    c->eq.lowGain = 0.0f;
    c->eq.midGain = 1.0f;
    c->eq.highGain = 0.0f;
    c->eq.wet = 1.0f;
    c->eq.dry = 0.0f;
    c->eq.prepare(setup);
    // The finished core replaces the old one as a whole, which also clears any earlier tail.
    core_.replace(std::move(c));
}

void Reverb::release() {
    core_.reset();
}

void Reverb::process(const float* const* in, float* const* out, int offset, int frames, int channels,
                     const float*, const float*) {
    processImpl(in, out, offset, frames, channels);
}

void Reverb::processImpl(const float* const* in, float* const* out, int offset, int frames, int channels) {
    FlushDenormals ftz;
    channels = std::min(channels, 2);
    if (frames <= 0 || offset < 0) return;
    // A call longer than the scratch block runs in pieces; the result is the same.
    const int piece = core_->maxFrames;
    for (int s = offset; s < offset + frames; s += piece)
        run(in, out, s, std::min(piece, offset + frames - s), channels);
    mix(in, out, offset, frames, channels);
}

void Reverb::run(const float* const* in, float* const* out, int offset, int frames, int channels) {
    Core& k = *core_;
    float* scratch[2] = {k.scratch.data(), k.scratch.data() + k.maxFrames};
    const float* from[2] = {};
    for (int c = 0; c < channels; ++c) from[c] = in[c] + offset;
    // Copied for each piece, so cut changes made after prepare still take hold.
    k.eq.lowFreq = lowCut;
    k.eq.highFreq = highCut;
    k.eq.processImpl(from, scratch, 0, frames, channels);

    // At most 0.99, so with damp in 0..1 the loop gain of a comb stays below one and its echoes
    // die away.
    const float g = clampf(roomSize, 0.0f, 1.0f) * 0.99f;
    const float d = damp * damp;
    for (int c = 0; c < channels; ++c) {
        const float* x = scratch[c];
        float* y = out[c] + offset;
        for (int i = 0; i < frames; ++i) y[i] = 0.0f;
        // Two combs per pass over the frames; the sum keeps the one-by-one order.
        for (int n = 0; n < kCombs; n += 2) {
            Core::Line& a = k.comb[c][n];
            // Stepping by two also reads line n + 1, so kCombs has to stay even, as does
            // kAllPasses below.
            Core::Line& b = k.comb[c][n + 1];
            const uint32_t la = static_cast<uint32_t>(a.buf.size());
            const uint32_t lb = static_cast<uint32_t>(b.buf.size());
            for (int i = 0; i < frames; ++i) {
                const float in0 = x[i] * 0.015f;
                const float ya = a.buf[a.index];
                // A one-pole low-pass inside the feedback: damp 0.5 gives d = 0.25, so the store
                // takes 0.75 of the line output and keeps 0.25 of itself.
                a.store = (1.0f - d) * ya + d * a.store;
                a.buf[a.index] = a.store * g + in0;
                if (++a.index >= la) a.index = 0;
                const float yb = b.buf[b.index];
                b.store = (1.0f - d) * yb + d * b.store;
                b.buf[b.index] = b.store * g + in0;
                if (++b.index >= lb) b.index = 0;
                y[i] = (y[i] + ya) + yb;
            }
        }
        for (int n = 0; n < kAllPasses; n += 2) {
            Core::Line& a = k.allPass[c][n];
            Core::Line& b = k.allPass[c][n + 1];
            const uint32_t la = static_cast<uint32_t>(a.buf.size());
            const uint32_t lb = static_cast<uint32_t>(b.buf.size());
            for (int i = 0; i < frames; ++i) {
                float v = y[i];
                const float ba = a.buf[a.index];
                // An impulse of 1 into an empty line leaves as -1 at once, as 1 after one line
                // length and as 0.5 after two. Line b then takes a's output within the same frame.
                a.buf[a.index] = ba * 0.5f + v;
                v = ba - v;
                if (++a.index >= la) a.index = 0;
                const float bb = b.buf[b.index];
                b.buf[b.index] = bb * 0.5f + v;
                v = bb - v;
                if (++b.index >= lb) b.index = 0;
                y[i] = v;
            }
        }
    }
    if (channels >= 2) {
        // Width 0.5 gives s = 1 and leaves the channels alone, 0 gives both their mean, and 1
        // gives 1.5 l - 0.5 r on channel 0.
        const float s = width + 0.5f;
        for (int i = offset; i < offset + frames; ++i) {
            const float l = out[0][i], r = out[1][i];
            out[0][i] = s * l + (1.0f - s) * r;
            out[1][i] = s * r + (1.0f - s) * l;
        }
    }
}

}  // namespace MvPlug::FX
