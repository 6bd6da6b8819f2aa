/*
 * Degrades sound by crushing its sample rate and resolution, or by adding band-limited hiss and
 * clicks. The crusher advances a phase each frame, takes a new quantized sample when it reaches 1
 * and smooths the result with a gliding low-pass. The noise generator uses the same phase member
 * as a random accumulator that fires a click on reaching the sample rate, then passes hiss and
 * clicks through the difference of two low-passes. Phase and filter states carry over from block
 * to block.
 */
#include "podo/fx/CIFXLofi.h"

#include <cstdio>

void CIFXLofiPr::clearState() {
    // Starting at 1 makes the crusher take a sample in its very first frame instead of holding
    // silence.
    phase_ = 1.0f;
    a_ = b_ = {};
}

// ---- crusher ----

void CIFXCrusher::clearState() {
    CIFXLofiPr::clearState();
    heldL_ = heldR_ = 0.0f;
}

void CIFXCrusher::storeParameters(float p0, float p1, float p2) {
    // Compared before the base call, which is handed the new values.
    const bool bitsChanged = p1 != target_[1];
    CIFX::storeParameters(p0, p1, p2);
    if (bitsChanged) updateCoefficients();
}

void CIFXCrusher::updateCoefficients() {
    // Before the first Bits value arrives the target is below 0: the step of
    // Bits 0 then.
    const float b = target_[1] < 0.0f ? 0.0f : target_[1];
    // The power is costly, so it is computed on change and not per sample. Bits 0 gives a step of
    // 32768, 0.5 gives 65536 / 2^5 = 2048 and 1 gives 0.5.
    step_ = static_cast<float>(65536.0 / std::pow(2.0, 16.0 * b * b + 1.0));
    CIFXLofiPr::updateCoefficients();
}

void CIFXCrusher::processBlock(float* left, float* right, int frames) {
    const CIFXLowPass from = designLowPass(sampleRate_, cifxFilterFrequency(current_[2]), 0.0f);
    rampParameterBlock(2);
    const CIFXLowPass to = designLowPass(sampleRate_, cifxFilterFrequency(current_[2]), 0.0f);
    CIFXLowPassGlide glide;
    glide.start(from, to, frames);
    const float offset = antiDenormalTable()[0];
    float hl = heldL_, hr = heldR_;
    for (int i = 0; i < frames; ++i) {
        glide.step();
        rampParameter(0);
        const float r = current_[0];
        // The rate in Hz over the sample rate: at r = 0.5 it is about 24001 Hz, so at 48000 Hz a
        // sample is taken roughly every second frame.
        phase_ = phase_ + (191999.0f * r * r * r + 1.0f) / sampleRate_;
        if (phase_ >= 1.0f) {
            // One step can exceed 1, as with 192000 / 44100 = 4.35, so the whole integer part has
            // to go.
            phase_ = phase_ - std::floor(phase_);
            // With step_ = 2048 an input of 0.1 is 3276.8 / 2048 = 1.6 steps, becomes 2 and comes
            // out as 4096 / 32768 = 0.125.
            hl = std::trunc(32768.0f * left[i] / step_ + 0.5f) * step_ / 32768.0f;
            hr = std::trunc(32768.0f * right[i] / step_ + 0.5f) * step_ / 32768.0f;
        }
        // The filter output replaces the held value, so between samples the low-pass runs on its
        // own last output, not on a constant level.
        hl = a_.run(glide.c, hl - offset);
        hr = b_.run(glide.c, hr - offset);
        left[i] = hl;
        right[i] = hr;
    }
    heldL_ = hl;
    heldR_ = hr;
}

void CIFXCrusher::formatParameter(int index, float x, char* text) const {
    switch (index) {
        case 0:
            std::snprintf(text, kCIFXDisplaySize, unit("%ldHz", "%ld Hz"),
                          1L + static_cast<long>(cifxTruncSat(191999.0 * x * x * x)));
            break;
        case 1:
            std::snprintf(text, kCIFXDisplaySize, unit("%.1fbits", "%.1f bits"), 31.0 * x * x + 1.0);
            break;
        default:
            std::snprintf(text, kCIFXDisplaySize, unit("%.1f%%", "%.1f %%"), 100.0 * x);
            break;
    }
}

// ---- LP Noise ----

namespace {
// Seven squarings give u to the power 128, which makes loud clicks rare: 0.9 yields about
// 0.0000014 and 0.99 about 0.28. The even power also drops the sign.
inline float pow128(float u) {
    for (int k = 0; k < 7; ++k) u = u * u;
    return u;
}
double lowEdge(float year) {
    // The year is mirrored here but not in highEdge, so the two band edges move in opposite
    // directions.
    return (cifxFilterFrequency(1.0f - year)) * 0.05 + 50.0;
}
double highEdge(float year) {
    return (cifxFilterFrequency(year)) * 0.75 + 3000.0;
}
}  // namespace

void CIFXLPNoise::processBlock(float* left, float* right, int frames) {
    const CIFXLowPass hiFrom = designLowPass(sampleRate_, highEdge(current_[2]), 0.0f);
    const CIFXLowPass loFrom = designLowPass(sampleRate_, lowEdge(current_[2]), 0.0f);
    rampParameterBlock(2);
    const CIFXLowPass hiTo = designLowPass(sampleRate_, highEdge(current_[2]), 0.0f);
    const CIFXLowPass loTo = designLowPass(sampleRate_, lowEdge(current_[2]), 0.0f);
    CIFXLowPassGlide hi, lo;
    hi.start(hiFrom, hiTo, frames);
    lo.start(loFrom, loTo, frames);
    const float offset = antiDenormalTable()[0];
    const bool multi = multiEffect();
    for (int i = 0; i < frames; ++i) {
        hi.step();
        lo.step();
        rampParameter(0);
        rampParameter(1);
        const float c = current_[0], d = current_[1];
        float noise;
        if (multi) {
            const int r = nextRandom();
            noise = static_cast<float>(r - 32768) * 0.02f / 32768.0f * (d * d) + offset;
            // If r spreads evenly over 0 to 65535, the mean step is 500, which gives about 500
            // clicks per second at any sample rate.
            phase_ = phase_ + static_cast<float>(r) * 1000.0f / 65535.0f;
            if (phase_ >= sampleRate_) {
                while (phase_ >= sampleRate_) phase_ -= sampleRate_;
                const float u = static_cast<float>(nextRandom() - 32768) / 32768.0f;
                noise = noise + pow128(u) * (32767.0f / 32768.0f) * (c * c);
            }
        } else {
            // Separate statements fix the order of the two draws. Their sum gathers around its
            // middle value, unlike the single draw in the other branch.
            const int a = nextRandom();
            const int b = nextRandom();
            noise = static_cast<float>(a + b - 32768) * 0.02f / 32768.0f * (d * d) + offset;
            phase_ = phase_ + static_cast<float>(750 * a + 750 * b) / 65536.0f;
            if (phase_ >= sampleRate_) {
                while (phase_ >= sampleRate_) phase_ -= sampleRate_;
                const float u = static_cast<float>(nextRandom()) / 32768.0f;
                noise = noise + pow128(u) * (c * c);
            }
        }
        // Subtracting the lower low-pass from the upper one leaves the band between the two edges.
        const float band = a_.run(hi.c, noise) - b_.run(lo.c, noise) - offset;
        if (wetOnly_) {
            left[i] = band;
            right[i] = band;
        } else {
            left[i] += band;
            right[i] += band;
        }
    }
}

void CIFXLPNoise::formatParameter(int index, float x, char* text) const {
    if (index < 2)
        std::snprintf(text, kCIFXDisplaySize, unit("%.1f%%", "%.1f %%"), 100.0 * x);
    else
        std::snprintf(text, kCIFXDisplaySize, "%ld",
                      static_cast<long>(cifxTruncSat(50.0f * x + 0.5f)) + 1950L);
}
