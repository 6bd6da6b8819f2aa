/*
 * Runs a chorus and a reverb as send effects on a common base that holds the rate, the parameters
 * and the reset mark. prepareForRate has to succeed first, since process leaves the audio
 * untouched until then. setParameters clamps the values and hands them to storeParameters, which
 * keeps them as targets and recomputes coefficients only when one they depend on has changed.
 * While a block runs, the smoothed values in current_ move towards those targets sample by sample,
 * but the reverb reads its pre-delay straight from the target.
 */
#include "velisa/fx/SystemEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "podo/fx/CIFXModulation.h"
#include "podo/fx/CIFXTables.h"

namespace {
float unitValue(float v) {
    if (!(v >= 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}
float heldRate(float rate) {
    return rate < kCIFXMinRate ? kCIFXMinRate : rate > kCIFXMaxRate ? kCIFXMaxRate : rate;
}
}  // namespace

SystemEffect::SystemEffect() {
    cifxSharedTablesReady();
}

// The mark makes repeated calls free until process clears it. Allocating buffers sets it too, so a
// reset right after preparing does no work.
void SystemEffect::reset() {
    if (resetMark_) return;
    markReset();
    clearState();
}

void SystemEffect::setSampleRate(float rate) {
    if (!std::isfinite(rate) || rate <= 0.0f) return;
    // The rate is clamped before it is compared because preparedRate_ holds a clamped one: 500000
    // counts as 384000.
    rate = heldRate(rate);
    if (rate == sampleRate_ || rate != preparedRate_) return;
    sampleRate_ = rate;
    updateCoefficients();
}

void SystemEffect::getParameterDisplay(int index, char* text) const {
    text[0] = 0;
    if (index < 0 || index > 3) return;
    formatParameter(index, target_[index], text);
}

void SystemEffect::setParameters(float p0, float p1, float p2, float p3) {
    const float p[4] = {unitValue(p0), unitValue(p1), unitValue(p2), unitValue(p3)};
    storeParameters(p);
}

void SystemEffect::process(float* left, float* right, int frames) {
    if (frames > 0 && left && right && prepared_) {
        CIFXFlushDenormals ftz;
        processBlock(left, right, frames);
    }
    // Cleared even when nothing was processed, so the next reset clears the state again.
    resetMark_ = 0;
}

// An unusable rate falls back to the current one, or to 44100 when there is none. prepared_ stays
// false until the buffers exist, so process does nothing after a failure. sampleRate_ is set
// before prepare because the buffer sizes are taken from it.
bool SystemEffect::prepareForRate(float rate) noexcept {
    if (!std::isfinite(rate) || rate <= 0.0f) rate = sampleRate_ > 0.0f ? sampleRate_ : 44100.0f;
    rate = heldRate(rate);
    prepared_ = false;
    sampleRate_ = rate;
    try {
        prepare();
    } catch (const std::bad_alloc&) {
        return false;
    }
    preparedRate_ = rate;
    prepared_ = true;
    updateCoefficients();
    return true;
}

void SystemEffect::storeParameters(const float* p) {
    std::copy(p, p + 4, target_);
}

void SystemEffect::formatParameter(int, float value, char* text) const {
    std::snprintf(text, kCIFXDisplaySize, "%.1f", value);
}

// ---- chorus ----

void SystemChorus::allocateBuffers() {
    // Zero until both lines are in place, so a failed allocation leaves processBlock with nothing
    // to run on. At 48000 Hz the ring is 2160 cells and len is 2163; the extra cells hold the copy
    // at 0 and the neighbour read past the end.
    len_ = 0;
    const int len = cifxTruncSat(0.045 * sampleRate_ + 0.5) + 3;
    lineL_.assign(static_cast<std::size_t>(len), 0.0f);
    lineR_.assign(static_cast<std::size_t>(len), 0.0f);
    len_ = len;
    w_ = 0;
    r_ = cifxTruncSat(0.03 * sampleRate_ + 0.5);
    SystemEffect::allocateBuffers();
}

// The positions are left alone, because the distance between r_ and w_ sets the base delay.
void SystemChorus::clearState() {
    std::fill(lineL_.begin(), lineL_.end(), 0.0f);
    std::fill(lineR_.begin(), lineR_.end(), 0.0f);
}

void SystemChorus::updateCoefficients() {
    const double x = target_[0];
    // The cube gives finer control at low rates: 0.5 gives 2.5875 Hz. The factor 256 is the number
    // of phase steps in a cycle.
    lfoL_.increment = static_cast<float>((19.9 * x * x * x + 0.1) / sampleRate_ * 256.0);
    lfoR_.increment = lfoL_.increment;
    SystemEffect::updateCoefficients();
}

void SystemChorus::storeParameters(const float* p) {
    // Compared before the target is overwritten. Level is stored squared, and the other values
    // need no coefficients.
    const bool rateChanged = p[0] != target_[0];
    target_[0] = p[0];
    target_[1] = p[1];
    target_[2] = p[2];
    target_[3] = p[3] * p[3];
    if (rateChanged) updateCoefficients();
}

void SystemChorus::processBlock(float* left, float* right, int frames) {
    const int M = len_ - 3;
    if (M < 1) return;
    const float Mf = static_cast<float>(M);
    const float s = static_cast<float>(0.007 * sampleRate_);
    std::vector<float>* lines[2] = {&lineL_, &lineR_};
    CIFXLfo* lfos[2] = {&lfoL_, &lfoR_};
    float* io[2] = {left, right};
    for (int n = 0; n < frames; ++n) {
        rampParameter(1);
        rampParameter(2);
        rampParameter(3);
        const float width = current_[1], level = current_[3];
        while (r_ > M) r_ -= M;
        while (w_ > M) w_ -= M;
        // Cell 0 repeats cell M, so a position wrapped to between 0 and 1 interpolates from the
        // ring's last cell to cell 1. It is renewed for each sample because cell M gets
        // overwritten.
        lineL_[0] = lineL_[M];
        lineR_[0] = lineR_[M];
        cifxNormalizePhase(lfoL_);
        // The right phase is derived from the left for each sample, so the two cannot drift apart.
        // Full spread adds 128 of 256 steps, half a cycle.
        const float e = 128.0f * current_[2] + static_cast<float>(lfoL_.index) + lfoL_.fraction;
        const float whole = std::floor(e);
        lfoR_.index = static_cast<int>(whole);
        lfoR_.fraction = e - whole;
        for (int ch = 0; ch < 2; ++ch) {
            const float x = io[ch][n];
            const float lfo = cifxReadLfo(*lfos[ch]);
            // Moving the read position forward shortens the delay. At 48000 Hz r_ runs 1440 cells
            // ahead of w_ in a ring of 2160, a delay of 720 samples; an LFO value of 1 at full
            // width adds 672 and leaves 48.
            float d = (lfo + 1.0f) * width * s + static_cast<float>(r_);
            // Written so that NaN fails as well. The upper bound limits the loop below to two
            // subtractions.
            if (!(d >= 0.0f && d < 3.0f * Mf)) d = 0.0f;
            while (d > Mf) d -= Mf;
            std::vector<float>& line = *lines[ch];
            int i = cifxTruncSat(d);
            if (i > M) i = M;
            // When i equals M the fraction is 0, so the cell after it is read but adds nothing.
            const float wet = line[i] + (d - static_cast<float>(i)) * (line[i + 1] - line[i]);
            line[w_] = x;
            io[ch][n] = wet * level;
        }
        ++w_;
        ++r_;
    }
}

void SystemChorus::formatParameter(int index, float x, char* text) const {
    if (index == 0)
        std::snprintf(text, kCIFXDisplaySize, "%.2f Hz", 19.9 * x * x * x + 0.1);
    else if (index < 3)
        std::snprintf(text, kCIFXDisplaySize, "%.1f %%", 100.0 * x);
    else
        formatDecibels(x, text);
}

// ---- reverb ----

void SystemReverb::allocateBuffers() {
    P_ = 0;
    net_.allocate(CIFXFdnNetwork::kLengthsSynthesizer, sampleRate_);
    const int P = cifxTruncSat(0.15 * sampleRate_ + 0.5);
    preL_.assign(static_cast<std::size_t>(P), 0.0f);
    preR_.assign(static_cast<std::size_t>(P), 0.0f);
    P_ = P;
    preIndex_ = 0;
    preFirstPass_ = true;
    SystemEffect::allocateBuffers();
}

// The pre-delay lines are not cleared; preFirstPass_ makes them read as silence until they have
// been written once.
void SystemReverb::clearState() {
    net_.restart();
    preIndex_ = 0;
    preFirstPass_ = true;
}

void SystemReverb::updateCoefficients() {
    // Targets not yet received count as 0.
    const double time = target_[1] < 0.0f ? 0.0 : target_[1];
    const double tone = target_[2] < 0.0f ? 0.0 : target_[2];
    // Decay time runs from 0.1 to 5 seconds, and damping below from 5000 to 23000 Hz as an angular
    // frequency. A tone of 0.5 gives 7250 Hz.
    net_.setDecay((0.98 * time + 0.02) * 5.0, sampleRate_);
    net_.setDamping(6.2831855 * (18000.0 * tone * tone * tone + 5000.0), sampleRate_);
    SystemEffect::updateCoefficients();
}

void SystemReverb::storeParameters(const float* p) {
    const bool changed = p[1] != target_[1] || p[2] != target_[2];
    target_[0] = p[0] * p[0];
    target_[1] = p[1];
    target_[2] = p[2];
    target_[3] = p[3] * p[3];
    if (changed) updateCoefficients();
}

void SystemReverb::processBlock(float* left, float* right, int frames) {
    if (!net_.ready()) return;
    // Taken once per block, so a new pre-delay starts at a block boundary without a ramp. At 48000
    // Hz a setting of 0.5 is stored as 0.25 and gives 1800 of 7200 samples.
    int pd = cifxTruncSat(static_cast<double>(P_) * target_[0] + 0.5);
    if (pd > P_) pd = P_;
    for (int n = 0; n < frames; ++n) {
        rampParameter(3);
        const float level = current_[3];
        const float L = left[n], R = right[n];
        float x;
        if (pd <= 0) {
            x = 0.5f * (L + R);
        } else {
            // The first pd cells serve as the ring. The remainder also brings the index back in
            // range when pd has shrunk since the last block.
            if (preIndex_ >= pd) {
                preIndex_ %= pd;
                preFirstPass_ = false;
            }
            // Read before the cell is overwritten, which makes the delay exactly pd samples.
            x = preFirstPass_ ? 0.0f : 0.5f * (preR_[preIndex_] + preL_[preIndex_]);
            preL_[preIndex_] = L;
            preR_[preIndex_] = R;
            ++preIndex_;
        }
        float accL, accR;
        net_.run(x, accL, accR);
        left[n] = level * accL;
        right[n] = level * accR;
    }
}

// The value is the stored target, already squared for the pre-delay and the level, so the text
// shows what is heard: a setting of 0.5 reads 37.5 ms.
void SystemReverb::formatParameter(int index, float x, char* text) const {
    if (index == 0)
        std::snprintf(text, kCIFXDisplaySize, "%.1f ms", 150.0 * x);
    else if (index == 1)
        std::snprintf(text, kCIFXDisplaySize, "%.2f sec", (0.98 * x + 0.02) * 5.0);
    else if (index == 2)
        std::snprintf(text, kCIFXDisplaySize, "%.1f %%", 100.0 * x);
    else
        formatDecibels(x, text);
}
