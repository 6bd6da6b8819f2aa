#pragma once
// Resolution and rate reduction: truncation to a number of bits, sampled
// only when a phase accumulator reaches one and held in between.
#include "mvplug/fx/Effect.h"

namespace MvPlug::FX {

class Bitcrusher : public Effect {
  public:
    int32_t bits = 16;  // 1..32
    float rate = 0.5f;  // fraction of frames that take a new sample, 0..1
    float phase = 1.0f;
    float held[2] = {};

    // The next frame takes a sample; the held samples stay.
    void prepare(const AudioSetup&) override { phase = 1.0f; }
    void release() override {}
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

    // x truncated to the resolution of b bits (b clamped to 1..32); products
    // beyond the int32 range saturate.
    static float quantize(float x, int64_t b);

  private:
    template <class M1, class M2>
    void run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
             M2 row2);
};

}  // namespace MvPlug::FX
