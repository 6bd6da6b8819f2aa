#pragma once
// Three-band equalizer: two crossovers of four cascaded one-pole low-passes
// each; the high band comes from a three-sample-delayed input, so the bands
// sum back to that delayed input when all gains are 1.
#include "mvplug/fx/Effect.h"

namespace MvPlug::FX {

class Equalizer : public Effect {
  public:
    float lowFreq = 0.20976f;  // frequency value of 880 Hz
    float highFreq = 0.5f;     // frequency value of 5000 Hz
    float lowGain = 1.0f;
    float midGain = 1.0f;
    float highGain = 1.0f;

    void prepare(const AudioSetup& setup) override;
    void release() override;
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

    struct Core;
    const Core* core() const { return core_.get(); }

  private:
    CorePtr<Core> core_;
};

struct Equalizer::Core {
    struct Channel {
        float low[4] = {};
        float high[4] = {};
        float x1 = 0, x2 = 0, x3 = 0;  // input history
    };
    struct Smoother {
        double pole = 0.9900000095367432;    // 0.99f
        double gain = 0.009999990463256836;  // 1 - 0.99f
        double current = 0;
    };
    Channel ch[2];
    Smoother s1, s2;
    double period = 0;

    // sin(pi * f * T), rounded to single precision.
    float coefficient(float hz) const;
};

}  // namespace MvPlug::FX
