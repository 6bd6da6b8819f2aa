#pragma once
// A program slot's value as a named host parameter. The parameter holds its
// slot, so the value it points at stays while a host or an undo step has it.
#include <string>

#include "mvplug/AudioPlugin.h"
#include "mvplug/params/ParamAdapters.h"
#include "zelvic/model/Performance.h"

namespace ZV {

template <typename A>
class SlotParameter : public MvPlug::WrapParamAsParameter<A> {
  public:
    SlotParameter(ProgramSlot& slot, A* value, const std::u16string& name)
        : MvPlug::WrapParamAsParameter<A>(value, name), slot_(&slot) {}

  private:
    MvLib::SharedRef<ProgramSlot> slot_;
};

// Named the slot's name and the suffix.
template <typename A>
MvPlug::AudioPlugin::ParameterRef slotParameter(ProgramSlot& slot, A& value, const char16_t* suffix) {
    return MvPlug::AudioPlugin::ParameterRef::adopt(new SlotParameter<A>(slot, &value, slot.name + suffix));
}

}  // namespace ZV
