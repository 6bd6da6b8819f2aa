#pragma once
// State-variable filters (a resonant low-pass that Mix morphs into its
// complementary high-pass) and the three-band equalizer.
#include "podo/fx/CIFX.h"
#include "podo/fx/CIFXTables.h"

// Cutoff and Resonance follow by the block ramp, Mix by the per-sample ramp.
class CIFXSFilterPr : public CIFX {
  public:
    using CIFX::CIFX;

  protected:
    void formatParameter(int index, float value, char* text) const override;
};

class CIFXSFilter12 : public CIFXSFilterPr {
  public:
    using CIFXSFilterPr::CIFXSFilterPr;

  protected:
    void clearState() override;
    void processBlock(float* left, float* right, int frames) override;

  private:
    CIFXLowPassState l_, r_;
};

class CIFXSFilter24 : public CIFXSFilterPr {
  public:
    using CIFXSFilterPr::CIFXSFilterPr;

  protected:
    void clearState() override;
    void processBlock(float* left, float* right, int frames) override;

  private:
    CIFXLowPassState l1_, l2_, r1_, r2_;
};

// Crossovers at 80 Hz and 12 kHz; the three band gains follow by the
// per-sample ramp.
class CIFX3EQ : public CIFX {
  public:
    using CIFX::CIFX;
    // Band gain of a parameter value (1.01 at 0.5 in the multi-effect, 1 in
    // the synthesizer).
    float bandGain(float u) const;

  protected:
    void applySampleRate(float rate) override { applySampleRateWithRecomputation(rate); }
    void updateCoefficients() override;
    void clearState() override;
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;

  private:
    CIFXLowPass low_, high_;
    CIFXLowPassState lowL_, highL_, lowR_, highR_;
};
