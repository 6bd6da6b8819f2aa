#pragma once
// Feed-forward compressor with one gain for all channels: a level detector
// over the summed squared samples, a fast-attack envelope and a gain that
// falls linearly with the envelope's excess over the threshold.
#include "mvplug/fx/Effect.h"

namespace MvPlug::FX {

class Compressor : public Effect {
  public:
    float threshold = 0.5f;  // linear level, 0..1
    float ratio = 0.5f;      // gain reduction per unit of excess, 0..1
    float prevPower = 0.0f;
    float envelope = 0.0f;
    float weightNow = 1.0f;
    float weightPrev = -0.0f;

    // Sets the detector weights; the envelope carries on.
    void prepare(const AudioSetup&) override {
        weightNow = 1.0f;
        weightPrev = -0.0f;
    }
    void release() override {}
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

    // The gain for an envelope: 1 - excess * ratio, held within 0..1 so that a
    // large excess mutes rather than inverts.
    static float gainFor(float envelope, float threshold, float ratio);

  private:
    template <class M1, class M2>
    void run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
             M2 row2);
};

}  // namespace MvPlug::FX
