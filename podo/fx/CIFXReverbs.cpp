/*
 * Builds reverberation from delay lines whose lengths are scaled to the sample rate and moved to
 * primes. The gate reverb sums six parallel combs and sends them through a chain of all-passes
 * with a low-pass in it; the network reverb feeds a pre-delayed mono signal to twelve lines with
 * decay and damping. Decay gains are derived from the line lengths, so allocation has to come
 * before the coefficients. Lengths stay 0 until memory is there, and processing leaves the audio
 * untouched until then.
 */
#include "podo/fx/CIFXReverbs.h"

#include <algorithm>
#include <cstdio>

#include "podo/fx/CIFXTables.h"

namespace {

// Meant for odd n, as no even divisor is tried. Below 9 it returns true at once, so 1 counts as
// prime too; 9 gives s = 4 and is caught by d = 3.
bool isPrime(int n) {
    const int s = cifxTruncSat(std::sqrt(static_cast<double>(n))) + 1;
    if (s < 4) return true;
    for (int d = 3; d < s; d += 2)
        if (n % d == 0) return false;
    return true;
}

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

int cifxPrimeLineLength(int length44k, float sampleRate) {
    // At 48000 Hz a length of 601 becomes 654, then 655 to be odd, and the search passes 655 and
    // 657 to stop at 659. Different primes share no factor, so the echoes of two lines seldom
    // coincide.
    int n = cifxTruncSat(length44k * static_cast<double>(sampleRate) / 44100.0 + 0.5);
    if (n < 1) n = 1;
    if (n % 2 == 0) ++n;
    while (!isPrime(n)) n += 2;
    return n;
}

void CIFXReverbLine::allocate(int n) {
    // Holds 0 while the buffer is replaced, so a failed assign leaves a line that is seen as not
    // ready.
    length = 0;
    buffer.assign(static_cast<std::size_t>(n), 0.0f);
    length = n;
    restart();
}

// ---- network ----

const int CIFXFdnNetwork::kLengthsMultiEffect[kLines] = {601,  691,  773,  839,  919,  997,
                                                         1061, 1093, 1129, 1151, 1171, 1187};
const int CIFXFdnNetwork::kLengthsSynthesizer[kLines] = {601,  691,  773,  919,  1093, 1187,
                                                         1297, 1483, 1693, 2011, 2687, 3313};

void CIFXFdnNetwork::allocate(const int* lengths44k, float sampleRate) {
    for (int i = 0; i < kLines; ++i) {
        lines_[i].allocate(cifxPrimeLineLength(lengths44k[i], sampleRate));
        // Even lines add, odd lines subtract; the right sign of lines 1, 2, 5,
        // 6, 9 and 10 is turned over.
        const float sign = i % 2 == 0 ? 1.0f : -1.0f;
        const int m = i % 4;
        signL_[i] = sign;
        // Six of the twelve signs agree between the sides and six oppose, which makes the left and
        // right sums differ.
        signR_[i] = m == 1 || m == 2 ? -sign : sign;
    }
    restart();
}

// Gives the gain per pass that brings a line down by 60 dB after the given seconds, whatever its
// length: 601 samples at 44100 Hz and 1 s give about 0.91. Needs seconds above 0 and allocated
// lines.
void CIFXFdnNetwork::setDecay(double seconds, float sampleRate) {
    for (int i = 0; i < kLines; ++i)
        decay_[i] = static_cast<float>(std::pow(10.0, -3.0 * lines_[i].length / (seconds * sampleRate)));
}

void CIFXFdnNetwork::setDamping(double W, float sampleRate) {
    const double sr2 = 2.0 * sampleRate;
    // W is in radians per second. These are the bilinear-transform coefficients of a first-order
    // low-pass; 2b = 1 - a gives it a gain of 1 at zero frequency.
    b_ = static_cast<float>(W / (W + sr2));
    a_ = static_cast<float>((sr2 - W) / (W + sr2));
}

void CIFXFdnNetwork::restart() {
    for (int i = 0; i < kLines; ++i) {
        lines_[i].restart();
        lp_[i] = tapPrev_[i] = 0.0f;
    }
}

// Zeroes the stored samples; the filter memories are cleared by restart.
void CIFXFdnNetwork::clearBuffers() {
    for (auto& l : lines_) std::fill(l.buffer.begin(), l.buffer.end(), 0.0f);
}

std::size_t CIFXFdnNetwork::bufferBytes() const {
    std::size_t n = 0;
    for (const auto& l : lines_) n += l.buffer.size() * sizeof(float);
    return n;
}

// ---- gate reverb ----

const int CIFXGateReverb::kCombLengths[6] = {601, 691, 773, 839, 919, 1061};
// Entries 0 to 4 run in series before the low-pass and 5 after it; 6 forms the left output and 7
// the right.
const int CIFXGateReverb::kAllPassLengths[8] = {347, 113, 37, 59, 53, 43, 31, 29};

void CIFXGateReverb::allocateBuffers() {
    for (int i = 0; i < 6; ++i) combs_[i].allocate(cifxPrimeLineLength(kCombLengths[i], sampleRate_));
    for (int i = 0; i < 8; ++i) allPasses_[i].allocate(cifxPrimeLineLength(kAllPassLengths[i], sampleRate_));
    clearState();
    CIFX::allocateBuffers();
}

void CIFXGateReverb::clearState() {
    for (auto& c : combs_) c.restart();
    for (auto& a : allPasses_) a.restart();
    std::fill(std::begin(combOut_), std::end(combOut_), 0.0f);
    std::fill(std::begin(apOut_), std::end(apOut_), 0.0f);
    lp_ = 0.0f;
}

void CIFXGateReverb::clearBuffers() {
    for (auto& c : combs_) std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
    for (auto& a : allPasses_) std::fill(a.buffer.begin(), a.buffer.end(), 0.0f);
}

std::size_t CIFXGateReverb::bufferBytes() const {
    std::size_t n = 0;
    for (const auto& c : combs_) n += c.buffer.size() * sizeof(float);
    for (const auto& a : allPasses_) n += a.buffer.size() * sizeof(float);
    return n;
}

void CIFXGateReverb::storeParameters(float p0, float p1, float p2) {
    const bool timeChanged = p0 != target_[0];
    target_[0] = p0;
    target_[1] = p1;
    // Squared so that the level rises gently: 0.5 becomes 0.25. The ramp then follows the squared
    // value.
    target_[2] = p2 * p2;
    if (timeChanged) updateCoefficients();
}

void CIFXGateReverb::updateCoefficients() {
    // A Time not yet received counts as 0: one pass through each comb.
    const double time = target_[0] < 0.0f ? 0.0 : target_[0];
    // Time 1 stands for about 5 s of decay. The small constant keeps the divisor above 0: at time
    // 0 the exponent is hugely negative and the gain becomes 0, so nothing is fed back.
    for (int i = 0; i < 6; ++i)
        gains_[i] = static_cast<float>(
            std::pow(10.0, -3.0 * combs_[i].length / (4.999999 * time * sampleRate_ + 0.000001)));
    CIFX::updateCoefficients();
}

void CIFXGateReverb::processBlock(float* left, float* right, int frames) {
    if (combs_[0].length < 1 || allPasses_[0].length < 1) return;
    const bool wet = wetOnly_ != 0;
    for (int n = 0; n < frames; ++n) {
        rampParameter(1);
        rampParameter(2);
        const float tone = current_[1], level = current_[2];
        const float L = left[n], R = right[n];
        const float m = (L + R) * 0.5f;
        float sum = 0.0f;
        for (int i = 0; i < 6; ++i) {
            // Uses the comb's output from the previous sample, so it has to be computed before
            // combOut_ is refreshed.
            const float v = m + gains_[i] * combOut_[i];
            combOut_[i] = combs_[i].get();
            combs_[i].put(v);
            sum += combOut_[i];
        }
        float v = sum;
        for (int k = 0; k < 5; ++k) v = allPass(k, v);
        // A one-pole low-pass whose step runs from 0.1 (dark) to 0.9 (bright), so with tone in
        // 0..1 it neither freezes nor overshoots.
        lp_ = lp_ + (0.8f * tone + 0.1f) * (v - lp_);
        const float a5 = allPass(5, lp_);
        // Both sides share the chain up to here; their last all-passes differ in length, which is
        // where the stereo spread comes from.
        const float wl = allPass(6, a5) * level;
        const float wr = allPass(7, a5) * level;
        left[n] = wet ? wl : L + wl;
        right[n] = wet ? wr : R + wr;
    }
}

void CIFXGateReverb::formatParameter(int index, float x, char* text) const {
    if (index == 0)
        std::snprintf(text, kCIFXDisplaySize, unit("%.2fsec", "%.2f sec"), 5.0 * x);
    else if (index == 1)
        std::snprintf(text, kCIFXDisplaySize, unit("%.1f%%", "%.1f %%"), 100.0 * x);
    else
        formatDecibels(x, text);
}

// ---- network reverbs ----

void CIFXFdnReverbPr::allocateBuffers() {
    // Stays 0 until both pre-delay buffers exist, since processBlock takes P_ above 0 as leave to
    // index them.
    P_ = 0;
    net_.allocate(multiEffect() ? CIFXFdnNetwork::kLengthsMultiEffect : CIFXFdnNetwork::kLengthsSynthesizer,
                  sampleRate_);
    const int P = cifxTruncSat(preDelaySeconds_ * sampleRate_ + 0.5);
    preL_.assign(static_cast<std::size_t>(P), 0.0f);
    preR_.assign(static_cast<std::size_t>(P), 0.0f);
    P_ = P;
    preIndex_ = 0;
    preFirstPass_ = true;
    CIFX::allocateBuffers();
}

void CIFXFdnReverbPr::clearState() {
    net_.restart();
    preIndex_ = 0;
    // Mutes what the pre-delay still holds until it has been overwritten once, which avoids
    // filling the buffers here.
    preFirstPass_ = true;
}

void CIFXFdnReverbPr::clearBuffers() {
    net_.clearBuffers();
    std::fill(preL_.begin(), preL_.end(), 0.0f);
    std::fill(preR_.begin(), preR_.end(), 0.0f);
}

void CIFXFdnReverbPr::storeParameters(float p0, float p1, float p2) {
    // Time and tone both feed the coefficients; the level is left out because it is ramped per
    // sample.
    const bool changed = p0 != target_[0] || p1 != target_[1];
    target_[0] = p0;
    target_[1] = p1;
    target_[2] = p2 * p2;
    if (changed) updateCoefficients();
}

void CIFXFdnReverbPr::updateCoefficients() {
    // Targets not yet received count as 0.
    const double time = target_[0] < 0.0f ? 0.0 : target_[0];
    const double tone = target_[1] < 0.0f ? 0.0 : target_[1];
    // Maps the control to 0.1..5 s, so the decay time cannot reach 0, by which setDecay would
    // divide.
    net_.setDecay((0.98 * time + 0.02) * 5.0, sampleRate_);
    // The cutoff runs from 8000 to 24000 Hz in the multi-effect variant and from 5000 to 21000 Hz
    // otherwise; a tone of 0.5 adds 2000 Hz to the lower end.
    net_.setDamping(kTwoPi * (16000.0 * tone * tone * tone + (multiEffect() ? 8000.0 : 5000.0)), sampleRate_);
    CIFX::updateCoefficients();
}

void CIFXFdnReverbPr::processBlock(float* left, float* right, int frames) {
    if (!net_.ready()) return;
    const bool wet = wetOnly_ != 0;
    for (int n = 0; n < frames; ++n) {
        rampParameter(2);
        const float level = current_[2];
        const float L = left[n], R = right[n];
        float x;
        if (P_ > 0) {
            if (preIndex_ >= P_) {
                preIndex_ %= P_;
                preFirstPass_ = false;
            }
            // Taken before the new input replaces the cell, so it is P_ samples old. The sides are
            // stored apart and mixed to mono on reading.
            x = preFirstPass_ ? 0.0f : 0.5f * (preL_[preIndex_] + preR_[preIndex_]);
            preL_[preIndex_] = L;
            preR_[preIndex_] = R;
            ++preIndex_;
        } else {
            x = 0.5f * (L + R);
        }
        float accL, accR;
        net_.run(x, accL, accR);
        const float wl = 0.5f * level * accL, wr = 0.5f * level * accR;
        left[n] = wet ? wl : L + wl;
        right[n] = wet ? wr : R + wr;
    }
}

// The time shown repeats the mapping in updateCoefficients (0.5 reads 2.55 sec), so the two have
// to change together.
void CIFXFdnReverbPr::formatParameter(int index, float x, char* text) const {
    if (index == 0)
        std::snprintf(text, kCIFXDisplaySize, unit("%.2fsec", "%.2f sec"), (0.98 * x + 0.02) * 5.0);
    else if (index == 1)
        std::snprintf(text, kCIFXDisplaySize, unit("%.1f%%", "%.1f %%"), 100.0 * x);
    else
        formatDecibels(0.5f * x, text);
}
