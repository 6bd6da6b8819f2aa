#pragma once
// VST 2 bank (.fxb) and program (.fxp) files that carry a plug-in's opaque
// state chunk, the form hosts import and export as presets: a 'CcnK'
// header, 'FBCh' (bank) or 'FPCh' (program), big-endian fields, the
// plug-in's unique id and version, then the chunk's size and the chunk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsthost {

struct FxFile {
    bool program = false;  // 'FPCh' rather than 'FBCh'
    std::int32_t uniqueId = 0;
    std::int32_t version = 0;
    std::int32_t numPrograms = 0;  // a bank's; a program file holds numParams here
    std::int32_t currentProgram = 0;
    std::string programName;       // a program file's, at most 27 bytes
    std::vector<std::uint8_t> chunk;
    std::size_t chunkSize = 0;  // as read: the chunk's size in the file
};

// The form an output path asks for by its extension (any case): 'b' for
// .fxb, 'p' for .fxp, 0 for a bare state.
char fxKindOf(const std::string& path);

std::vector<std::uint8_t> writeFxFile(const FxFile& f);
// True when the bytes begin with 'CcnK'.
bool isFxFile(const std::vector<std::uint8_t>& bytes);
// Throws std::runtime_error "Could not load NAME: reason" for a file that is
// not a bank or program of an opaque chunk, or that is cut short.
FxFile readFxFile(const std::vector<std::uint8_t>& bytes, const std::string& name);
// The same checks and fields without the chunk, which lies at chunkAt
// (chunkSize bytes): a file read in place.
FxFile readFxHeader(const std::uint8_t* bytes, std::size_t size, const std::string& name, std::size_t& chunkAt);

}  // namespace vsthost
