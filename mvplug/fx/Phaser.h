#pragma once
// Six-stage all-pass phaser with feedback, swept between 880 Hz and 4400 Hz
// by one transport-locked LFO per channel.
#include "mvplug/fx/Effect.h"
#include "mvplug/fx/EffectLfo.h"

namespace MvPlug::FX {

class Phaser : public Effect {
  public:
    float rate = 0.27651f;  // normalized LFO rate of 0.5 Hz
    float feedback = 0.5f;
    float spread = 0.5f;

    void prepare(const AudioSetup& setup) override;
    void release() override;
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

    struct Core {
        const AudioSetup* setup = nullptr;
        EffectLfo lfo[2];
        float stage[2][6] = {};
        float fb[2] = {};
        float dmin = 0, dmax = 0;
    };
    const Core* core() const { return core_.get(); }

  private:
    template <class M1, class M2>
    void run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
             M2 row2);
    CorePtr<Core> core_;
};

}  // namespace MvPlug::FX
