#pragma once
// Modulation effects: chorus and flanger (a stereo line read at a swept
// position), the phaser (four swept all-passes with feedback), tremolo and
// auto-pan (gain and pan from a four-shape LFO), the auto-wah (a swept band
// made of two low-passes) and the stereo image (delay, balance and width).
#include <cstddef>
#include <vector>

#include "podo/fx/CIFX.h"
#include "podo/fx/CIFXTables.h"

// Puts an LFO phase into index 0..255 and fraction 0..1. Whole cycles in the
// fraction move the index exactly as subtracting 1 at a time would; a phase
// that is not finite starts again at 0, a negative one (a song position
// before the start) wraps like any other.
void cifxNormalizePhase(CIFXLfo& lfo);
// Normalizes, interpolates sineTable, then adds one increment.
float cifxReadLfo(CIFXLfo& lfo);

// The two line effects. Rate is used at its target; Width and Depth or
// Feedback follow by the per-sample ramp.
class CIFXCombPr : public CIFX {
  public:
    int lineLength() const { return len_; }
    int readBase() const { return r_; }
    std::size_t bufferBytes() const { return (lineL_.size() + lineR_.size()) * sizeof(float); }

  protected:
    // k1, k2: line length and read base in seconds; sweep: modulation depth
    // in seconds.
    CIFXCombPr(CIFXVariant variant, uint32_t seed, double k1, double k2, double sweep, bool flanger);

    void allocateBuffers() override;
    void clearState() override;
    void storeParameters(float p0, float p1, float p2) override;
    void applySampleRate(float rate) override { applySampleRateWithRePreparation(rate); }
    void processBlock(float* left, float* right, int frames) override;

    CIFXLfo lfoL_, lfoR_;
    double beats_ = 1.0;

  private:
    double k1_, k2_, sweep_;
    bool flanger_;
    std::vector<float> lineL_, lineR_;
    int len_ = 0, w_ = 0, r_ = 0;
};

// Rate 0.1..20 Hz, free running; the right LFO a quarter cycle ahead.
class CIFXChorus : public CIFXCombPr {
  public:
    CIFXChorus(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1);

  protected:
    void updateCoefficients() override;
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;
};

// Rate a note value locked to the song position; the right LFO half a cycle
// ahead.
class CIFXFlanger : public CIFXCombPr {
  public:
    CIFXFlanger(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1);

  protected:
    void updateCoefficients() override;
    void applyTempo(double bpm) override { applyTempoWithFloor(bpm); }
    void applySongPosition(double beats) override;
    void formatParameter(int index, float value, char* text) const override;
};

class CIFXPhaser : public CIFX {
  public:
    using CIFX::CIFX;

  protected:
    void clearState() override;
    void storeParameters(float p0, float p1, float p2) override;
    void updateCoefficients() override;
    void applySampleRate(float rate) override { applySampleRateWithRecomputation(rate); }
    void applyTempo(double bpm) override { applyTempoWithFloor(bpm); }
    void applySongPosition(double beats) override;
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;

  private:
    float out_[2][4] = {}, in_[2][4] = {};
    CIFXLfo lfoL_, lfoR_;
    double beats_ = 1.0;
};

// Tremolo and auto-pan: Wave, Rate and Depth at their targets; the LFO is read
// once per call and the gain slews toward its aim per sample.
class CIFXVibratoPr : public CIFX {
  public:
    using CIFX::CIFX;
    float gain() const { return gain_; }

  protected:
    void clearState() override { gain_ = 0.5f; }
    void storeParameters(float p0, float p1, float p2) override;
    void updateCoefficients() override;
    void applySampleRate(float rate) override { applySampleRateWithRecomputation(rate); }
    void applyTempo(double bpm) override { applyTempoWithFloor(bpm); }
    void applySongPosition(double beats) override;
    void formatParameter(int index, float value, char* text) const override;
    // The wave's value at the present phase; then the phase moves on by
    // frames increments.
    float waveValue(int frames);
    void slew(float aim) {
        if (aim > gain_)
            gain_ = gain_ + 0.0003f < aim ? gain_ + 0.0003f : aim;
        else if (aim < gain_)
            gain_ = gain_ - 0.0003f > aim ? gain_ - 0.0003f : aim;
    }

    float gain_ = 0.5f;

  private:
    CIFXLfo lfo_;
    double beats_ = 1.0;
};

class CIFXTremolo : public CIFXVibratoPr {
  public:
    using CIFXVibratoPr::CIFXVibratoPr;

  protected:
    void processBlock(float* left, float* right, int frames) override;
};

class CIFXAutoPan : public CIFXVibratoPr {
  public:
    using CIFXVibratoPr::CIFXVibratoPr;

  protected:
    void processBlock(float* left, float* right, int frames) override;
};

// A band between two swept low-passes; Width and Center by the block ramp.
class CIFXWahPr : public CIFX {
  public:
    using CIFX::CIFX;

  protected:
    void clearState() override;
    void storeParameters(float p0, float p1, float p2) override;
    void updateCoefficients() override;
    void applySampleRate(float rate) override { applySampleRateWithRecomputation(rate); }
    void applyTempo(double bpm) override { applyTempoWithFloor(bpm); }
    void applySongPosition(double beats) override;
    void processBlock(float* left, float* right, int frames) override;
    void formatParameter(int index, float value, char* text) const override;

  private:
    void design(float value, CIFXLowPass& a, CIFXLowPass& b) const;

    CIFXLfo lfoL_, lfoR_;
    double beats_ = 1.0;
    CIFXLowPassState aL_, bL_, aR_, bR_;
};

class CIFXAutoWah : public CIFXWahPr {
  public:
    using CIFXWahPr::CIFXWahPr;
};

// Delays one channel by up to 10 ms, then balances and widens.
class CIFXSImage : public CIFX {
  public:
    using CIFX::CIFX;
    int delayLength() const { return delay_; }
    std::size_t bufferBytes() const { return line_.size() * sizeof(float); }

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
    std::vector<float> line_;
    int index_ = 0, delay_ = 0;
    bool firstPass_ = true;
};
