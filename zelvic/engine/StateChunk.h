#pragma once
// The host's state chunk: a flat run of RIFF-style chunks (id, 32-bit
// little-endian size, body, a zero pad byte after an odd body) holding the
// version, the instance identifier, every wave as a reference to its file
// or as an embedded WAV image, the editor's view state, the documents of the
// sound set's items and the program icons.
#include <cstdint>
#include <string>
#include <string_view>

#include "mvlib/ByteReader.h"
#include "mvplug/wave/Loop.h"
#include "mvplug/wave/Wave.h"

namespace MvLib::IO {
class FileWriter;
}

namespace ZV::StateChunk {

// Chunks of this version or later carry the wave-info layout with a tempo.
constexpr std::uint32_t TempoInfoVersion = 907;
// The layouts read here are those of version 2.4.1's states, which other
// builds of this sampler write too: a later writer's may hold what they
// would misread.
constexpr std::uint32_t NewestReadVersion = 20401;
constexpr std::uint32_t OldInfoHead = 32;
constexpr std::uint32_t InfoHead = 100;
constexpr std::uint32_t LoopRecord = 24;

// Texts in bodies end at their zero unit or at the end of the body.
std::u16string text16(const std::uint8_t* begin, const std::uint8_t* end);
std::string text8(const std::uint8_t* begin, const std::uint8_t* end);
// The position after the zero unit of a UTF-16 text that starts at begin, or
// null when the text has none before end.
const std::uint8_t* afterText16(const std::uint8_t* begin, const std::uint8_t* end);

void writeText16(MvLib::IO::FileWriter& w, std::u16string_view text);
void writeText8(MvLib::IO::FileWriter& w, std::string_view text);

// A record's name in a refusal: "bank document ('bank')".
std::string recordName(std::uint32_t id);
// 20401 as "2.4.1".
std::string versionText(std::uint32_t version);
// The next record's header and body; a state that ends inside one is
// refused with the record's name, where the state ends and where the record
// would have.
MvLib::IO::RiffChunk nextRecord(MvLib::IO::ByteReader& r);

// A 40-digit lower-case hex identifier, as the plug-in makes them.
bool isInstanceId(std::string_view id);

}  // namespace ZV::StateChunk

namespace ZV {

// The wave-info record ("winf") of a referenced wave: the info fields the
// user may have changed since the file was read, and the loops.
struct ChunkWaveInfo {
    MvPlug::WaveInfoBase info;
    MvPlug::LoopList loops;

    // Throws std::runtime_error "Malformed wave info" when the body is shorter
    // than its head or than the loop records it announces.
    static ChunkWaveInfo parse(MvLib::IO::ByteReader body, std::uint32_t version);
    static ChunkWaveInfo fromWave(const MvPlug::Wave& wave);
    // The current layout, with zero padding so that images are deterministic.
    void write(MvLib::IO::FileWriter& w) const;
    // Puts the record on a wave read from its file: the crop is done again,
    // fine tune folds into the root when asked, and everything is limited to
    // the wave's frames.
    void applyTo(MvPlug::Wave& wave) const;
};

}  // namespace ZV
