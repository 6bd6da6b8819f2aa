#pragma once
// Resonant wah from a short complex feedback delay: the sample leaving each
// channel's ring is rotated by an LFO-swept angle, scaled by the feedback,
// added to the input and written back; the real part is the output.
#include <complex>
#include <vector>

#include "mvplug/fx/Effect.h"
#include "mvplug/fx/EffectLfo.h"

namespace MvPlug::FX {

class AlienWah : public Effect {
  public:
    float rate = 0.27651f;  // normalized LFO rate of 0.5 Hz
    float feedback = 0.5f;  // feedback base 0.75 + 0.25 feedback
    float delay = 5.0f;     // ring length in use, milliseconds
    float phase = 0.0f;     // start phase; the free-running LFO never applies it

    void prepare(const AudioSetup& setup) override;
    void release() override;
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

    struct Core {
        const AudioSetup* setup = nullptr;
        EffectLfo lfo[2];  // only the first is stepped
        std::vector<std::complex<float>> ring[2];
        float base = 0;
        uint32_t index = 0;
        uint32_t length = 0;  // active ring length this call
    };
    const Core* core() const { return core_.get(); }

  private:
    template <class M1, class M2>
    void run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
             M2 row2);
    CorePtr<Core> core_;
};

}  // namespace MvPlug::FX
