/*
 * Controls level with two compressors and adds harmonics with three drives. Both compressors run
 * one template, which moves a shared gain in small linear steps depending on whether the detected
 * level is above the threshold; they differ only in the detector. The drives share one loop that
 * amplifies the input, looks it up in a curve, smooths the result with a low-pass and scales it,
 * while their constructors supply curve, tone scale and drive range. Gain, envelope and filter
 * states persist between blocks, and clearState resets them.
 */
#include "podo/fx/CIFXDynamics.h"

#include <cstdio>

// ---- compressors ----

void CIFXDynamicPr::clearState() {
    gain_ = 1.0f;
    env_ = 0.0f;
}

void CIFXDynamicPr::formatParameter(int index, float x, char* text) const {
    switch (index) {
        case 0:
            formatDecibels(0.99f * x + 0.01f, text);
            break;
        case 1:
            std::snprintf(text, kCIFXDisplaySize, "%.1f : 1", 19.0 * x + 1.0);
            break;
        default:
            std::snprintf(text, kCIFXDisplaySize, unit("%ldms", "%ld ms"),
                          static_cast<long>(cifxTruncSat(4990.0f * x * x * x + 0.5f)) + 10L);
            break;
    }
}

template <bool Rms>
void CIFXDynamicPr::compress(float* left, float* right, int frames) {
    const float k = sampleRate_ * 3.3333302e-7f;
    for (int i = 0; i < frames; ++i) {
        rampParameter(0);
        rampParameter(1);
        rampParameter(2);
        const float t = 0.99f * current_[0] + 0.01f;
        const float r = 19.0f * current_[1] + 1.0f;
        // Lowest gain the compressor may reach, the one that puts a full-scale input on the ratio
        // line. With t = 0.5 and r = 4 it is 0.5 / 4 + 0.5 = 0.625.
        const float gmin = (1.0f - t) / r + t;
        const float makeup = 1.0f / t;
        const float rel = current_[2];
        // Runs from 10 to 5000 ms on a cubic scale: 0.5 gives 624 + 10 = 634 ms.
        const float releaseMs = static_cast<float>(cifxTruncSat(4990.0f * rel * rel * rel + 0.5f) + 10);
        // The step covers the whole way from 1 to gmin in 1 ms, about 44 frames at 44100 Hz; the
        // release step does the same in releaseMs.
        const float attack = (1.0f - gmin) / (sampleRate_ * 0.001f);
        const float release = (1.0f - gmin) / (releaseMs * sampleRate_ * 0.001f);
        // Both channels feed one level and get one gain, which keeps the stereo balance. The level
        // is in 16-bit units like the threshold below.
        float level = (std::fabs(left[i]) + std::fabs(right[i])) * 0.5f * 32768.0f;
        if (Rms) {
            // A running mean of the rectified level, without squares or a root.
            env_ = env_ + (level - env_) * k;
            level = env_;
        }
        // The amount of overshoot does not matter: the gain falls by a fixed step while the level
        // is above the threshold and rises by another while it is not.
        if (level > t * 32767.5f) {
            gain_ = gain_ - attack;
            if (gain_ < gmin) gain_ = gmin;
        } else if (gain_ < 1.0f) {
            gain_ = gain_ + release;
            if (gain_ > 1.0f) gain_ = 1.0f;
        }
        // Makeup grows as the threshold falls, up to 100 times at t = 0.01, and also applies when
        // no reduction is active.
        const float g = gain_ * makeup;
        left[i] *= g;
        right[i] *= g;
    }
}

void CIFXPeakCompressor::processBlock(float* left, float* right, int frames) {
    compress<false>(left, right, frames);
}

void CIFXRMSCompressor::processBlock(float* left, float* right, int frames) {
    compress<true>(left, right, frames);
}

// ---- drives ----

CIFXDrivePr::CIFXDrivePr(CIFXVariant variant, uint32_t seed, const float* curve, double k, float driveRange)
    : CIFX(variant, seed), curve_(curve), k_(k), driveRange_(driveRange) {}

CIFXOverdrive::CIFXOverdrive(CIFXVariant variant, uint32_t seed)
    : CIFXDrivePr(variant, seed, overdriveCurve(variant), 0.5, 3.0f) {}

CIFXDistortion::CIFXDistortion(CIFXVariant variant, uint32_t seed)
    : CIFXDrivePr(variant, seed, distortionCurve(variant), 0.9, 7.0f) {}

// Same curve and drive range as CIFXDistortion; the smaller tone factor lowers the low-pass
// cutoff.
CIFXAmpDistortion::CIFXAmpDistortion(CIFXVariant variant, uint32_t seed)
    : CIFXDrivePr(variant, seed, distortionCurve(variant), 0.215, 7.0f) {}

void CIFXDrivePr::clearState() {
    l_ = r_ = {};
}

void CIFXDrivePr::storeParameters(float p0, float p1, float p2) {
    target_[0] = p0;
    target_[1] = p1;
    target_[2] = p2 * p2;
}

namespace {
// Curve index of a sample: round to nearest (ties to even) of the scaled
// value, held to the curve, NaN at the centre. Adding and taking away 1.5 * 2^23
// rounds a value of this range to an integer in the present rounding mode.
inline int curveIndex(float v) {
    // The negated test also catches NaN, which v < -32768 would let through to the integer
    // conversion.
    if (!(v >= -32768.0f)) v = v != v ? 0.0f : -32768.0f;
    if (v > 32767.0f) v = 32767.0f;
    // Relies on strict float arithmetic; a build that lets the compiler reassociate could cancel
    // the two constants and lose the rounding.
    const float rounded = (v + 12582912.0f) - 12582912.0f;
    // Gives 0 to 65535, so a curve needs 65536 entries.
    return static_cast<int>(rounded) + 32768;
}
}  // namespace

void CIFXDrivePr::processBlock(float* left, float* right, int frames) {
    // Designed before the ramp moves the Tone value, and again after it, so the glide runs from
    // the old cutoff to the new one within the block.
    const CIFXLowPass from = designLowPass(sampleRate_, cifxFilterFrequency(current_[1]) * k_ + 1000.0, 0.0f);
    rampParameterBlock(1);
    const CIFXLowPass to = designLowPass(sampleRate_, cifxFilterFrequency(current_[1]) * k_ + 1000.0, 0.0f);
    CIFXLowPassGlide glide;
    glide.start(from, to, frames);
    for (int i = 0; i < frames; ++i) {
        glide.step();
        rampParameter(0);
        rampParameter(2);
        const float gain = 1.0f + driveRange_ * current_[0];
        const float level = current_[2];
        // Drive acts before the curve and so changes the tone colour, while Level acts after the
        // filter and only scales.
        const float yl = curve_[curveIndex(left[i] * 32768.0f * gain)];
        const float yr = curve_[curveIndex(right[i] * 32768.0f * gain)];
        left[i] = l_.run(glide.c, yl) * level / 32768.0f;
        right[i] = r_.run(glide.c, yr) * level / 32768.0f;
    }
}

void CIFXDrivePr::formatParameter(int index, float x, char* text) const {
    switch (index) {
        case 0:
            std::snprintf(text, kCIFXDisplaySize, unit("%.1f%%", "%.1f %%"), driveRange_ * 100.0 * x + 100.0);
            break;
        case 1:
            std::snprintf(text, kCIFXDisplaySize, unit("%.1f%%", "%.1f %%"), 100.0 * x);
            break;
        default:
            formatDecibels(x, text);
            break;
    }
}

void CIFXAmpDistortion::formatParameter(int index, float x, char* text) const {
    // The multi-effect writes this type's Drive and Tone with a blank too.
    if (index == 0)
        std::snprintf(text, kCIFXDisplaySize, "%.1f %%", 700.0 * x + 100.0);
    else if (index == 1)
        std::snprintf(text, kCIFXDisplaySize, "%.1f %%", 100.0 * x);
    else
        CIFXDrivePr::formatParameter(index, x, text);
}
