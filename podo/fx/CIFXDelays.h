#pragma once
// Tempo-synchronized echoes over 6-second lines: the plain delay, the stereo
// delay (right input 7 ms later, left echoes quieter) and the ping-pong delay
// (right echoes halfway between the left ones). The synthesizer variant feeds
// back a little more and damps the echoes with a fixed low-pass.
#include <cstddef>
#include <vector>

#include "podo/fx/CIFX.h"

class CIFXDelayPr : public CIFX {
  public:
    enum class Kind { Plain, Stereo, PingPong };

    int lineLength() const { return len_; }
    int delayLength() const { return D_; }
    // The pre-delay (stereo) or half line (ping-pong) length in use.
    int extraLength() const { return kind_ == Kind::Stereo ? P_ : kind_ == Kind::PingPong ? Dh_ : 0; }
    std::size_t bufferBytes() const {
        return (lineL_.size() + lineR_.size() + extra_.size()) * sizeof(float);
    }

  protected:
    CIFXDelayPr(CIFXVariant variant, uint32_t seed, Kind kind) : CIFX(variant, seed), kind_(kind) {}

    void allocateBuffers() override;
    void clearState() override;
    void clearBuffers() override;
    void storeParameters(float p0, float p1, float p2) override;
    void updateTiming() override;
    void applySampleRate(float rate) override { applySampleRateWithRePreparation(rate); }
    void applyTempo(double bpm) override { applyTempoWithFloor(bpm); }
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;

  private:
    Kind kind_;
    std::vector<float> lineL_, lineR_;
    int len_ = 0, w_ = 0, D_ = 0;
    bool firstPass_ = true;
    // The stereo delay's pre-delay or the ping-pong delay's half line.
    std::vector<float> extra_;
    int extraIndex_ = 0, P_ = 0, Dh_ = 0;
    bool extraFirstPass_ = true;
    // The synthesizer's damping low-pass.
    float b_ = 0.0f, a_ = 0.0f;
    float prevL_ = 0.0f, prevR_ = 0.0f, outL_ = 0.0f, outR_ = 0.0f;
};

class CIFXDelay : public CIFXDelayPr {
  public:
    CIFXDelay(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1)
        : CIFXDelayPr(variant, seed, Kind::Plain) {}
};

class CIFXStereoDelay : public CIFXDelayPr {
  public:
    CIFXStereoDelay(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1)
        : CIFXDelayPr(variant, seed, Kind::Stereo) {}
};

class CIFXPPDelay : public CIFXDelayPr {
  public:
    CIFXPPDelay(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1)
        : CIFXDelayPr(variant, seed, Kind::PingPong) {}
};
