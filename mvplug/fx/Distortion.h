#pragma once
// Foldback distortion: samples beyond a threshold fold back into the band,
// with per-channel feedback of the last folded sample and a make-up gain.
#include "mvplug/fx/Effect.h"

namespace MvPlug::FX {

class Distortion : public Effect {
  public:
    float drive = 0.5f;     // 0.01..1; the fold threshold is 0.2 drive
    float feedback = 0.0f;  // 0..1
    float state[2] = {};    // last folded sample per channel

    void prepare(const AudioSetup&) override {}
    void release() override {}
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

  private:
    template <class M1, class M2>
    void run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
             M2 row2);
};

}  // namespace MvPlug::FX
