#pragma once
// Instruments in the SFZ text format as programs: every <region> a group
// with one split, <group> the settings the regions after it start from,
// <control> the sample folder.
#include <string>
#include <string_view>
#include <vector>

#include "mvlib/FileInfo.h"

namespace ZV {

class Program;
class ZVLoad;

namespace Sfz {

struct Opcode {
    std::u16string name;  // without its trailing digits
    int index = -1;       // the trailing digits as a number, -1 when none
    std::u16string value;
};
struct Header {
    std::u16string name;  // with its angle brackets
    std::u16string body;
};

// "//" up to and including the line feed becomes one blank.
std::u16string stripComments(std::u16string_view text);
// Headers with a body of at least one character, in order.
std::vector<Header> headers(std::u16string_view text);
// name=value pairs of a body; a value runs up to the last blank before the
// next "=" and loses trailing white space. An index beyond 32 bits throws
// std::out_of_range "stoi argument out of range".
std::vector<Opcode> opcodes(std::u16string_view body);

}  // namespace Sfz

// Reads the SFZ file of the job and adds one program to the job's bank; the
// program is returned for the loader to stamp with the file facts. An
// unreadable file throws std::runtime_error "Could not load " + path.
Program* loadSFZ(ZVLoad& job, const MvLib::FS::FileInfo& file);

}  // namespace ZV
