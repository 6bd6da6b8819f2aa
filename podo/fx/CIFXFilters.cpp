/*
 * Splits sound by frequency, either with a resonant low-pass blended against its complement or
 * into three bands with separate gains. The S'Filters design coefficients at both ends of a block
 * and glide between them, because cutoff and resonance move during the block. The equalizer's
 * crossovers are fixed, so updateCoefficients computes them outside the audio loop and only the
 * band gains change per sample. Every channel has its own filter states but shares the
 * coefficients.
 */
#include "podo/fx/CIFXFilters.h"

#include <cstdio>

// ---- S'Filter ----

void CIFXSFilterPr::formatParameter(int index, float x, char* text) const {
    switch (index) {
        case 0:
            std::snprintf(text, kCIFXDisplaySize, unit("%.1fHz", "%.1f Hz"), cifxFilterFrequency(x));
            break;
        case 1:
            std::snprintf(text, kCIFXDisplaySize, unit("%.1f%%", "%.1f %%"), 100.0 * x);
            break;
        default:
            if (x < 0.5f)
                std::snprintf(text, kCIFXDisplaySize, unit("L %.1f%%", "L %.1f %%"), 200.0 * (0.5 - x));
            else if (x > 0.5f)
                std::snprintf(text, kCIFXDisplaySize, unit("H %.1f%%", "H %.1f %%"), 200.0 * (x - 0.5));
            else
                std::snprintf(text, kCIFXDisplaySize, "C 0");
            break;
    }
}

void CIFXSFilter12::clearState() {
    l_ = r_ = {};
}

void CIFXSFilter12::processBlock(float* left, float* right, int frames) {
    // The ramp calls below change current_, so this design must come first to match where the
    // previous block ended.
    const CIFXLowPass from = designLowPass(sampleRate_, cifxFilterFrequency(current_[0]), current_[1]);
    rampParameterBlock(0);
    rampParameterBlock(1);
    const CIFXLowPass to = designLowPass(sampleRate_, cifxFilterFrequency(current_[0]), current_[1]);
    CIFXLowPassGlide glide;
    glide.start(from, to, frames);
    for (int i = 0; i < frames; ++i) {
        glide.step();
        rampParameter(2);
        const float mix = current_[2];
        const float xl = left[i], xr = right[i];
        const float ll = l_.run(glide.c, xl);
        const float lr = r_.run(glide.c, xr);
        // Mix 0 leaves the low-pass ll and mix 1 gives xl - ll, the high-pass. At 0.5 the filter
        // cancels out and half the dry input remains.
        left[i] = ll + (xl - 2.0f * ll) * mix;
        right[i] = lr + (xr - 2.0f * lr) * mix;
    }
}

void CIFXSFilter24::clearState() {
    l1_ = l2_ = r1_ = r2_ = {};
}

void CIFXSFilter24::processBlock(float* left, float* right, int frames) {
    const CIFXLowPass4 from = designLowPass4(sampleRate_, cifxFilterFrequency(current_[0]), current_[1]);
    rampParameterBlock(0);
    rampParameterBlock(1);
    const CIFXLowPass4 to = designLowPass4(sampleRate_, cifxFilterFrequency(current_[0]), current_[1]);
    CIFXLowPassGlide g1, g2;
    g1.start(from.first, to.first, frames);
    g2.start(from.second, to.second, frames);
    for (int i = 0; i < frames; ++i) {
        g1.step();
        g2.step();
        rampParameter(2);
        const float mix = current_[2];
        const float xl = left[i], xr = right[i];
        // The two sections run in series, the first one's output feeding the second, each with its
        // own coefficients and state.
        const float ll = l2_.run(g2.c, l1_.run(g1.c, xl));
        const float lr = r2_.run(g2.c, r1_.run(g1.c, xr));
        left[i] = ll + (xl - 2.0f * ll) * mix;
        right[i] = lr + (xr - 2.0f * lr) * mix;
    }
}

// ---- 3-band EQ ----

float CIFX3EQ::bandGain(float u) const {
    const float slope = multiEffect() ? 6.02f : 6.0f;
    // Boost and cut mirror each other: in the synthesizer 0.75 gives 4.5 - 2 = 2.5 and 0.25 gives
    // 1 / 2.5 = 0.4. The ends reach about 4 and 1/4.
    return u >= 0.5f ? slope * u - 2.0f : 1.0f / (slope * (1.0f - u) - 2.0f);
}

void CIFX3EQ::updateCoefficients() {
    const auto crossover = [this](double f) {
        const double sr = sampleRate_;
        // Keeps the tangent below its pole at half the sample rate. At 22050 Hz the 12 kHz
        // crossover drops to 10143 Hz.
        const double F = f < 0.46 * sr ? f : 0.46 * sr;
        // Close to 1 / tan; the added 1 keeps the result finite when the tangent nears 0.
        const double c = 2.0 * sr / (2.0 * sr * std::tan(M_PI * F / sr) + 1.0);
        const double a = 0.765367 * c;
        const double n = 1.0 / (1.0 + a + c * c);
        return CIFXLowPass{static_cast<float>(2.0 * (1.0 - c * c) * n),
                           static_cast<float>((1.0 - a + c * c) * n), static_cast<float>(n)};
    };
    low_ = crossover(80.0);
    high_ = crossover(12000.0);
    CIFX::updateCoefficients();
}

void CIFX3EQ::clearState() {
    lowL_ = highL_ = lowR_ = highR_ = {};
}

void CIFX3EQ::processBlock(float* left, float* right, int frames) {
    for (int i = 0; i < frames; ++i) {
        rampParameter(0);
        rampParameter(1);
        rampParameter(2);
        const float gl = bandGain(current_[0]), gm = bandGain(current_[1]), gh = bandGain(current_[2]);
        const auto band = [&](float x, CIFXLowPassState& lo, CIFXLowPassState& hi) {
            const float low = lo.run(low_, x);
            // Both crossovers are low-passes, so the high band is what the upper one removes.
            const float high = x - hi.run(high_, x);
            // Taking the middle as the remainder makes the bands add up to x exactly, apart from
            // rounding, so equal gains leave the spectrum flat.
            const float mid = x - low - high;
            return gl * low + gm * mid + gh * high;
        };
        left[i] = band(left[i], lowL_, highL_);
        right[i] = band(right[i], lowR_, highR_);
    }
}

// All bands share one gain law, so the index is not needed.
void CIFX3EQ::formatParameter(int, float value, char* text) const {
    formatDecibels(bandGain(value), text);
}
