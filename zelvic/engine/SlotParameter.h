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

// The suffixes of a slot's values as host parameters, one set for every
// path that binds them (the engine's table, the slot row's menu), so that a
// bound parameter keeps its name through a save and a restore.
inline constexpr const char16_t* SlotVolumeSuffix = u":volume";
inline constexpr const char16_t* SlotPanSuffix = u":pan";
inline constexpr const char16_t* SlotTransposeSuffix = u":transpose";
inline constexpr const char16_t* SlotDetuneSuffix = u":detune";
inline constexpr const char16_t* SlotSendSuffixes[3] = {u":send0", u":send1", u":send2"};

// Named the slot's name and the suffix.
template <typename A>
MvPlug::AudioPlugin::ParameterRef slotParameter(ProgramSlot& slot, A& value, const char16_t* suffix) {
    return MvPlug::AudioPlugin::ParameterRef::adopt(new SlotParameter<A>(slot, &value, slot.name + suffix));
}

}  // namespace ZV
