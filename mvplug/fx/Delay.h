#pragma once
// Send delay: a feedback echo (mono, stereo or ping-pong) with a free time of
// up to three seconds or a tempo-synchronised division.
#include <vector>

#include "mvplug/fx/Effect.h"

namespace MvPlug::FX {

class Delay : public Effect {
  public:
    enum Sync : int32_t { None = 0, Tempo = 1 };
    enum Mode : int32_t { Mono = 0, Stereo = 1, PingPong = 2 };
    static constexpr const char16_t* SyncNames[] = {u"None", u"Tempo"};
    static constexpr const char16_t* ModeNames[] = {u"Mono", u"Stereo", u"PingPong"};

    // The delay time, 0..1; its meaning (free time or division) follows the
    // owning wrapper's sync.
    struct _Delay {
        float value;
        const Sync* sync;
        operator float() const { return value; }
        _Delay& operator=(float v) {
            value = v;
            return *this;
        }
    };

    Sync sync = None;
    Mode mode = Mono;
    _Delay time{0.5f, &sync};
    float feedback = 0.5f;
    float spread = 0.0f;

    Delay() = default;
    Delay(const Delay& o);
    Delay& operator=(const Delay& o);

    // Echo length in samples for the current settings and setup.
    int32_t delaySamples(const AudioSetup& setup) const;

    void prepare(const AudioSetup& setup) override;
    void release() override;
    void process(const float* const* in, float* const* out, int offset, int frames, int channels,
                 const float* row1, const float* row2) override;
    void processImpl(const float* const* in, float* const* out, int offset, int frames,
                     int channels) override;

    struct Core {
        std::vector<float> line[2];
        uint32_t write = 0;  // frame counter, kept reduced modulo the line length
        const AudioSetup* setup = nullptr;
    };
    const Core* core() const { return core_.get(); }

  private:
    CorePtr<Core> core_;
};

}  // namespace MvPlug::FX
