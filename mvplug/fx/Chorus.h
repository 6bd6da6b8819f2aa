#pragma once
// Chorus and flanger over one modulated delay line: the mean of the inputs
// goes into an 8192-sample line that an LFO reads back between a base delay
// and the base delay plus a depth; the tap joins channel 0 with a plus and
// channel 1 with a minus sign. The flanger feeds the tap back, negated.
#include <vector>

#include "mvplug/fx/Effect.h"
#include "mvplug/fx/EffectLfo.h"

namespace MvPlug::FX {

class Chorus : public Effect {
  public:
    float rate = 0.1f;   // 0.1 + 1.1 (10^rate - 1) Hz
    float depth = 0.5f;  // sweep span, up to 50 ms
    float delay = 0.1f;  // base delay, 10^(2 delay) ms

    static constexpr int kLineLength = 8192;

    // The LFO frequency for a rate value.
    static double rateToHz(float rate);

    void prepare(const AudioSetup& setup) override;
    void release() override;
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

    struct Line {
        EffectLfo lfo;
        const AudioSetup* setup = nullptr;
        std::vector<float> buf;
        uint32_t counter = 0;
        float span = 0, base = 0;  // samples
    };
    const Line* line() const { return line_.get(); }

  protected:
    // Feedback: nullptr for the chorus; for the flanger its base value, to
    // which row 2 is added.
    template <class M1, class M2>
    void run(const float* const* in, float* const* out, int offset, int frames, int channels, M1 row1,
             M2 row2, const float* feedback);
    CorePtr<Line> line_;
};

class Flanger : public Chorus {
  public:
    float feedback = 0.5f;

    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;
};

}  // namespace MvPlug::FX
