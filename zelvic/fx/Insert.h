#pragma once
// A group's insert-effect unit as the model and the engine see it; each voice
// that plays the group runs its own processor of the unit.
#include <cstdint>

#include "mvlib/RefCounted.h"
#include "mvplug/fx/AudioSetup.h"

namespace ZV::FX {

class Insert : public MvLib::_RefCounted<int, int> {
  public:
    class Processor : public MvLib::_RefCounted<int, int> {
      public:
        virtual void update(const Insert& unit) = 0;
        virtual void reset() = 0;
        // In place, with per-sample offsets added to the unit's two parameters.
        virtual void process(float* const* buffers, int first, int frames, int channels, const float* par1,
                             const float* par2) = 0;
        const Insert* unit = nullptr;  // the unit it was made for
        bool active = false;
    };

    virtual Insert* clone() const = 0;
    virtual Processor* createProcessor(const MvPlug::FX::AudioSetup& timing) = 0;
    virtual float scaleValue(int param, float amount) const = 0;

    std::int32_t type = 0;
    std::int32_t paramCount = 0;
};

}  // namespace ZV::FX
