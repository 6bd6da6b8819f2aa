#pragma once
// The sampler's send-effect unit as the model and the engine see it: six per
// performance, any of them empty. The unit types come with the effects.
#include <cstdint>

#include "mvlib/RefCounted.h"
#include "mvplug/fx/AudioSetup.h"

namespace MvPlug {
class VParamBase;
}

namespace ZV::FX {

class Effect : public MvLib::_RefCounted<int, int>, public MvLib::ModCounted {
  public:
    // Parameter i for 0 <= i < paramCount; "Invalid param " and i otherwise.
    virtual MvPlug::VParamBase& param(int i) = 0;
    virtual Effect* clone() const = 0;
    virtual void prepare(const MvPlug::FX::AudioSetup& timing) = 0;
    // Gives up what prepare took. Not named release(): that name is the
    // reference count's, and hiding it would stop counted handles from
    // ever freeing a unit.
    virtual void releaseResources() = 0;
    virtual void process(const float* const* in, float* const* out, int offset, int frames, int channels) = 0;

    std::int32_t type = 0;
    std::int32_t paramCount = 0;
    std::uint8_t mute = 0;
    std::uint8_t bypass = 0;
    std::uint8_t output = 7;  // 0 none, 1..6 send bus, 7..18 output
};

}  // namespace ZV::FX
