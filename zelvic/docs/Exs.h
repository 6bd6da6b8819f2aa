#pragma once
// Instruments in the EXS chunk format as programs: every zone a group with
// one split, the parameters chunk the settings all groups start from.
#include "mvlib/FileInfo.h"

namespace ZV {

class Program;
class ZVLoad;

// Reads the EXS file and adds one program to the job's bank, which is
// returned; on failure nothing is added but the waves already loaded.
Program* loadEXS(ZVLoad& job, const MvLib::FS::FileInfo& file);

}  // namespace ZV
