#pragma once
// A temporary Standard MIDI File that plays each slice of a wave, as a group
// maps it, at the slice's position: the host arranges the slices as notes.
#include <cstdint>
#include <string>

#include "mvlib/File.h"

namespace MvPlug {
class Wave;
}

namespace ZV {

class Group;

class SliceMidiFile : public MvLib::FS::TempFile {
  public:
    // Writes the whole file; on return path() names it. channel is 0..15, or
    // 16 for all channels. A wave without tempo gets the estimated one, when
    // there is one. Errors of the file layer pass to the caller.
    SliceMidiFile(MvPlug::Wave& wave, const Group& group, std::uint8_t channel);

    // "<wave>-<group>.mid" with every character that cannot stand in one
    // file name replaced, so the name never leaves the temporary folder.
    static std::u16string fileName(const std::u16string& wave, const std::u16string& group);
    // The variable-length form of a delta time (at most 0x0FFFFFFF) into out;
    // returns the byte count.
    static int writeVariableLength(std::uint32_t value, std::uint8_t (&out)[4]);
};

}  // namespace ZV
