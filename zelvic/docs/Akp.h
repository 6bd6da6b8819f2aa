#pragma once
// Akai program files as programs: every keygroup zone with a sample a group
// with one split, key-adjacent groups that agree joined afterwards.
#include <string_view>

#include "mvlib/FileInfo.h"

namespace ZV {

class Group;
struct ModulationSlot;
class Program;
class ZVLoad;

// Reads the AKP file and adds one program to the job's bank, which is
// returned; a failed import adds no program.
Program* loadAKP(ZVLoad& job, const MvLib::FS::FileInfo& file);

// One modulation into the group's first free slot; nothing for a zero
// amount or a "--" source or destination. A scale of 0 maps the amount
// (-100..100) onto the destination's range.
// The slot taken, or null.
ModulationSlot* addAkpModulation(Group& group, float amount, std::u16string_view source,
                                 std::u16string_view destination, float scale);

}  // namespace ZV
