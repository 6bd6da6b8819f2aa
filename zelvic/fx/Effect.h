#pragma once
// The sampler's send-effect unit: six per performance, any of them empty.
// The engine prepares a unit with its audio setup, runs it once per block on
// a send bus and adds its output to the destination at the effect volume.
// The concrete types are in SendUnits.h.
#include <cstdint>

#include "mvplug/fx/AudioSetup.h"
#include "zelvic/fx/Unit.h"

namespace ZV::FX {

class Effect : public Unit<EffectType, EffectTypeNames> {
  public:
    template <class W>
    class EffectImpl;
    class Reverb;
    class Delay;
    class Phaser;
    class Chorus;
    class Flanger;
    class Distortion;
    class AlienWah;
    class Equalizer;

    // A new unit of type 1 to 8 at its defaults; null for any other number.
    static Effect* create(int type);

    // A new unit (count 1) of the same type with the same parameter values,
    // output, mute and bypass; null when the type has no unit.
    virtual Effect* clone() const;
    virtual void prepare(const MvPlug::FX::AudioSetup& setup) = 0;
    // Gives up what prepare took. Not named release(): that name is the
    // reference count's, and hiding it would stop counted handles from ever
    // freeing a unit.
    virtual void releaseResources() = 0;
    // The effect into out, mixed by the wet and dry gains; the engine applies
    // the effect volume.
    virtual void process(const float* const* in, float* const* out, int offset, int frames, int channels) = 0;

    // Parameter values, then output, mute and bypass.
    void assign(const Effect& other);

    std::uint8_t mute = 0;
    std::uint8_t bypass = 0;
    std::uint8_t output = 7;  // 0 none, 1..6 send bus, 7..18 output
    float level = 1.0f;       // effect volume (parameter 2)

  protected:
    Effect() = default;
    explicit Effect(EffectType t) : Unit(t) {}
};

}  // namespace ZV::FX
