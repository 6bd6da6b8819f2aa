#pragma once
// Send reverb: a band-pass equalizer into ten parallel low-pass-feedback
// combs and six series all-passes per channel, then a width mix.
#include <vector>

#include "mvplug/fx/Equalizer.h"

namespace MvPlug::FX {

class Reverb : public Effect {
  public:
    float roomSize = 0.5f;
    float damp = 0.5f;
    float width = 0.5f;
    float lowCut = 0.0f;
    float highCut = 1.0f;

    static constexpr int kCombs = 10;
    static constexpr int kAllPasses = 6;
    static constexpr int kStereoSpread = 23;  // samples added to channel 1's tunings
    static const int kCombTuning[kCombs];     // samples at 44.1 kHz
    static const int kAllPassTuning[kAllPasses];

    // Line length for a tuning at a sample rate: scaled so that the room
    // sounds the same at every rate, exact at 44.1 kHz, at least 1.
    static int lineLength(int tuning, double sampleRate);

    void prepare(const AudioSetup& setup) override;
    void release() override;
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

    struct Core;
    const Core* core() const { return core_.get(); }

  private:
    // Core processing of one piece that fits the scratch block.
    void run(const float* const* in, float* const* out, int offset, int frames, int channels);
    CorePtr<Core> core_;
};

struct Reverb::Core {
    struct Line {
        std::vector<float> buf;
        uint32_t index = 0;
        float store = 0;  // comb filter store
    };
    Line comb[2][kCombs];
    Line allPass[2][kAllPasses];
    std::vector<float> scratch;
    int maxFrames = 0;
    Equalizer eq;
};

}  // namespace MvPlug::FX
