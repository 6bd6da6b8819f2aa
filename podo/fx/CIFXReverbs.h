#pragma once
// Reverbs: the gate reverb (six combs, all-passes and a damping low-pass) and
// the twelve-line feedback delay network of the room, hall and spring
// reverbs, which the synthesizer's send reverb shares.
#include <cstddef>
#include <vector>

#include "podo/fx/CIFX.h"

// Line length for a length at 44.1 kHz: scaled to the rate and made prime.
int cifxPrimeLineLength(int length44k, float sampleRate);

// One reverb line. A read gives 0 during the first pass; since the read index
// runs one ahead of the write index, a value comes back length - 1 samples
// after it was written. Both indices stay on the line.
struct CIFXReverbLine {
    std::vector<float> buffer;
    int length = 0;
    int write = 0, read = 1;
    bool firstPass = true;

    void allocate(int n);
    void restart() {
        write = 0;
        read = 1;
        firstPass = true;
    }
    float get() {
        if (read >= length) {
            read = 0;
            firstPass = false;
        }
        const float v = firstPass ? 0.0f : buffer[read];
        ++read;
        return v;
    }
    void put(float v) {
        if (write >= length) write = 0;
        buffer[write++] = v;
    }
};

// Twelve lines in a ring plus a common term, each with a decay gain and a
// damping low-pass, summed into the left and right outputs with signs.
class CIFXFdnNetwork {
  public:
    static constexpr int kLines = 12;
    static const int kLengthsMultiEffect[kLines];
    static const int kLengthsSynthesizer[kLines];

    void allocate(const int* lengths44k, float sampleRate);
    // Decay for a reverberation time in seconds; damping low-pass at W rad/s.
    void setDecay(double seconds, float sampleRate);
    void setDamping(double W, float sampleRate);
    // Indices, first passes and line states back to the start.
    void restart();
    void clearBuffers();
    bool ready() const { return lines_[0].length >= 1; }
    int lineLength(int i) const { return lines_[i].length; }
    float decay(int i) const { return decay_[i]; }
    std::size_t bufferBytes() const;

    void run(float x, float& accL, float& accR) {
        accL = x;
        accR = x;
        float sum = 0.0f;
        for (int i = 0; i < kLines; ++i) {
            const float tap = decay_[i] * lines_[i].get();
            lp_[i] = b_ * (tap + tapPrev_[i]) + a_ * lp_[i];
            tapPrev_[i] = tap;
            accL += signL_[i] * lp_[i];
            accR += signR_[i] * lp_[i];
            sum += lp_[i];
        }
        const float xin = x - sum / 6.0f;
        for (int i = 0; i < kLines - 1; ++i) lines_[i].put(lp_[i + 1] + xin);
        lines_[kLines - 1].put(lp_[0] + xin);
    }

  private:
    CIFXReverbLine lines_[kLines];
    float signL_[kLines] = {}, signR_[kLines] = {};
    float decay_[kLines] = {}, lp_[kLines] = {}, tapPrev_[kLines] = {};
    float b_ = 0.0f, a_ = 0.0f;
};

class CIFXGateReverb : public CIFX {
  public:
    using CIFX::CIFX;
    static const int kCombLengths[6];
    static const int kAllPassLengths[8];

    int combLength(int i) const { return combs_[i].length; }
    int allPassLength(int i) const { return allPasses_[i].length; }
    float combGain(int i) const { return gains_[i]; }
    std::size_t bufferBytes() const;

  protected:
    void allocateBuffers() override;
    void clearState() override;
    void clearBuffers() override;
    void storeParameters(float p0, float p1, float p2) override;
    void updateCoefficients() override;
    void applySampleRate(float rate) override { applySampleRateWithRePreparation(rate); }
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;

  private:
    float allPass(int k, float u) {
        const float d = apOut_[k];
        const float w = u + 0.7f * d;
        apOut_[k] = allPasses_[k].get();
        allPasses_[k].put(w);
        return d - 0.7f * w;
    }

    CIFXReverbLine combs_[6], allPasses_[8];
    float gains_[6] = {};
    float combOut_[6] = {}, apOut_[8] = {};
    float lp_ = 0.0f;
};

// Time and Tone at their targets, Level (stored squared) by the per-sample
// ramp; the classes differ in their pre-delay.
class CIFXFdnReverbPr : public CIFX {
  public:
    int preDelayLength() const { return P_; }
    const CIFXFdnNetwork& network() const { return net_; }
    std::size_t bufferBytes() const {
        return net_.bufferBytes() + (preL_.size() + preR_.size()) * sizeof(float);
    }

  protected:
    CIFXFdnReverbPr(CIFXVariant variant, uint32_t seed, double preDelaySeconds)
        : CIFX(variant, seed), preDelaySeconds_(preDelaySeconds) {}

    void allocateBuffers() override;
    void clearState() override;
    void clearBuffers() override;
    void storeParameters(float p0, float p1, float p2) override;
    void updateCoefficients() override;
    void applySampleRate(float rate) override { applySampleRateWithRePreparation(rate); }
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;

  private:
    double preDelaySeconds_;
    CIFXFdnNetwork net_;
    std::vector<float> preL_, preR_;
    int P_ = 0, preIndex_ = 0;
    bool preFirstPass_ = true;
};

class CIFXRoomReverb : public CIFXFdnReverbPr {
  public:
    CIFXRoomReverb(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1)
        : CIFXFdnReverbPr(variant, seed, 0.015) {}
};

class CIFXHallReverb : public CIFXFdnReverbPr {
  public:
    CIFXHallReverb(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1)
        : CIFXFdnReverbPr(variant, seed, 0.04) {}
};

class CIFXSpringReverb : public CIFXFdnReverbPr {
  public:
    CIFXSpringReverb(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1)
        : CIFXFdnReverbPr(variant, seed, 0.0) {}
};
