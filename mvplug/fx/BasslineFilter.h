#pragma once
// Resonant four-stage low-pass of the bass-synthesizer kind, run four times
// per sample, with a high-passed resonance feedback and smoothed cutoff and
// resonance. Filters the voice's buffers in place.
#include "mvplug/fx/Effect.h"

namespace MvPlug::FX {

class BasslineFilter {
  public:
    struct Smoother {
        double pole = 0.9900000095367432;    // 0.99f
        double gain = 0.009999990463256836;  // 1 - 0.99f
        double current = 0;
    };
    struct Channel {
        float y1 = 0, y2 = 0, y3 = 0, y4 = 0;
        float hpIn = 0, hpOut = 0;  // high-pass memories
    };

    float unused[2] = {};
    float cutoff = 0;     // target, a fraction of 22050 Hz
    float resonance = 0;  // target, 0..1
    Channel ch[2];
    Smoother cutoffSmoother, resonanceSmoother;
    float lastCutoff = 0, lastResonance = 0;  // smoothed values the coefficients were made for
    float b = 0, K = 0, G = 0;
    float h0 = 0, h1 = 0, p = 0;

    // Targets from a frequency value v and a resonance r; the coefficients
    // are remade at the next frame. The filter state stays.
    void update(float v, float r);
    // Clears the memories and jumps the smoothers to the targets.
    void reset();
    // In place; row values add to the cutoff and the resonance per frame.
    void process(float* const* buf, int offset, int frames, int channels, const float* row1,
                 const float* row2);

  private:
    template <class M1, class M2>
    void run(float* const* buf, int offset, int frames, int channels, M1 row1, M2 row2);
    void coefficients(float c, float r);
};

}  // namespace MvPlug::FX
