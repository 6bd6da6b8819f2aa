#pragma once
// Two memoryless waveshapers. Saturation passes samples below a knee and
// bends larger ones smoothly towards a ceiling; Gloubi is an asymmetric
// quotient of exponentials.
#include "mvplug/fx/Effect.h"

namespace MvPlug::FX {

class Saturation : public Effect {
  public:
    float threshold = 0.5f;  // knee 0.2 threshold
    float gain = 1.0f;       // input gain, 0..3

    void prepare(const AudioSetup&) override {}
    void release() override {}
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

    // The curve for a gained sample x and a knee a.
    static float shape(float x, float a);

  private:
    template <class M1, class M2>
    void run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
             M2 row2);
};

class Gloubi : public Effect {
  public:
    float gain = 1.0f;

    void prepare(const AudioSetup&) override {}
    void release() override {}
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float*, const float*) override {
        processImpl(in, out, offset, frames, channels);
    }
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

    // The shaper for a sample already scaled by the gain.
    static float shape(float x);
};

}  // namespace MvPlug::FX
