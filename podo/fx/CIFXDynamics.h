#pragma once
// Compressors (peak and RMS level detection) and the drive effects, which
// shape the signal through a drive curve and smooth it with a Tone low-pass.
#include "podo/fx/CIFX.h"
#include "podo/fx/CIFXTables.h"

// Threshold, Ratio and Release all follow by the per-sample ramp.
class CIFXDynamicPr : public CIFX {
  public:
    using CIFX::CIFX;
    float gain() const { return gain_; }

  protected:
    void clearState() override;
    void formatParameter(int index, float value, char* text) const override;
    template <bool Rms>
    void compress(float* left, float* right, int frames);

    float gain_ = 1.0f;
    float env_ = 0.0f;
};

class CIFXPeakCompressor : public CIFXDynamicPr {
  public:
    using CIFXDynamicPr::CIFXDynamicPr;

  protected:
    void processBlock(float* left, float* right, int frames) override;
};

class CIFXRMSCompressor : public CIFXDynamicPr {
  public:
    using CIFXDynamicPr::CIFXDynamicPr;
    float envelope() const { return env_; }

  protected:
    void processBlock(float* left, float* right, int frames) override;
};

// Drive and Level (stored squared) follow by the per-sample ramp, Tone by the
// block ramp.
class CIFXDrivePr : public CIFX {
  public:
    // k scales the Tone frequency; driveRange is 3 or 7 (gain 1 + range*drive).
    CIFXDrivePr(CIFXVariant variant, uint32_t seed, const float* curve, double k, float driveRange);

  protected:
    void clearState() override;
    void storeParameters(float p0, float p1, float p2) override;
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;

  private:
    const float* curve_;
    double k_;
    float driveRange_;
    CIFXLowPassState l_, r_;
};

class CIFXOverdrive : public CIFXDrivePr {
  public:
    explicit CIFXOverdrive(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1);
};

class CIFXDistortion : public CIFXDrivePr {
  public:
    explicit CIFXDistortion(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1);
};

class CIFXAmpDistortion : public CIFXDrivePr {
  public:
    explicit CIFXAmpDistortion(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1);

  protected:
    void formatParameter(int index, float value, char* text) const override;
};
