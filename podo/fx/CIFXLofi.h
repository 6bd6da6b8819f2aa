#pragma once
// Lo-fi effects: the crusher (sample-and-hold with coarse quantization and a
// Tone low-pass) and the record-player noise.
#include "podo/fx/CIFX.h"
#include "podo/fx/CIFXTables.h"

// The shared state: a phase or accumulator and the filter states of both
// channels (or bands).
class CIFXLofiPr : public CIFX {
  public:
    using CIFX::CIFX;

  protected:
    void clearState() override;

    float phase_ = 1.0f;      // crusher: sample-and-hold phase; LP Noise: crackle accumulator
    CIFXLowPassState a_, b_;  // crusher: left, right; LP Noise: high band, low band
};

// Smplrate follows by the per-sample ramp, Tone by the block ramp; Bits is
// used at its target, and its change recomputes the quantization step.
class CIFXCrusher : public CIFXLofiPr {
  public:
    using CIFXLofiPr::CIFXLofiPr;
    float step() const { return step_; }

  protected:
    void clearState() override;
    void storeParameters(float p0, float p1, float p2) override;
    void updateCoefficients() override;
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;

  private:
    float heldL_ = 0.0f, heldR_ = 0.0f;
    float step_ = 1.0f;
};

// Crackle and Dirty follow by the per-sample ramp, Year by the block ramp.
// The same noise goes to both channels.
class CIFXLPNoise : public CIFXLofiPr {
  public:
    using CIFXLofiPr::CIFXLofiPr;

  protected:
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;
};
