/*
 * Converts a wave's stored settings and loops between a state chunk and a wave. parse() and
 * write() walk the fields in the same order, so a layout change has to be made in both; write()
 * puts out the current layout only, while parse() also takes the older one, which lacks the tempo
 * and a 64-byte gap. applyTo() puts the values on a wave that already has its sample data, and
 * limits the markers to the length that wave really has.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "mvlib/FileWriter.h"
#include "zelvic/engine/StateChunk.h"

namespace ZV {

namespace {

MvPlug::Loop readLoop(MvLib::IO::ByteReader& r) {
    MvPlug::Loop loop;
    loop.start = r.u32le();
    loop.end = r.u32le();
    loop.mode = static_cast<MvPlug::Loop::Mode>(r.s32le());
    r.read(loop.name, sizeof loop.name);
    // A stored name may fill the whole field, so the end is forced.
    loop.name[sizeof loop.name - 1] = 0;
    r.skip(2);
    return loop;
}

}  // namespace

ChunkWaveInfo ChunkWaveInfo::parse(MvLib::IO::ByteReader r, std::uint32_t version) {
    const bool current = version >= StateChunk::TempoInfoVersion;
    const std::int64_t head = current ? StateChunk::InfoHead : StateChunk::OldInfoHead;
    // The fixed part is checked in one go, before its fields are read.
    if (!r.has(head)) throw std::runtime_error("Malformed wave info");
    ChunkWaveInfo c;
    MvPlug::WaveInfoBase& i = c.info;
    i.rootKey = r.u8();
    r.skip(3);
    i.sampleRate = r.u32le();
    i.start = r.u32le();
    i.end = r.u32le();
    i.trimHead = r.u32le();
    i.trimTail = r.u32le();
    if (current) i.tempo = r.f32le();
    i.fineTune = r.s8();
    i.flags = r.u8();
    r.skip(2);
    if (current) r.skip(64);
    const std::uint32_t count = r.u32le();
    // In 64 bits, so that no count can wrap the size check.
    if (std::uint64_t(r.remaining()) < std::uint64_t(count) * StateChunk::LoopRecord)
        throw std::runtime_error("Malformed wave info");
    // Reserved only after the size check, so a false count cannot ask for more memory than the
    // data accounts for.
    c.loops.reserve(count);
    for (std::uint32_t n = 0; n < count; ++n) c.loops.push_back(readLoop(r));
    return c;
}

ChunkWaveInfo ChunkWaveInfo::fromWave(const MvPlug::Wave& wave) {
    ChunkWaveInfo c;
    // Takes the settings part of the wave, without its samples.
    c.info = wave;
    c.loops = wave.loops;
    return c;
}

void ChunkWaveInfo::write(MvLib::IO::FileWriter& w) const {
    static const std::uint8_t zeros[64] = {};
    w.writeU8(info.rootKey);
    w.write(zeros, 3);
    w.writeU32(info.sampleRate);
    w.writeU32(info.start);
    w.writeU32(info.end);
    w.writeU32(info.trimHead);
    w.writeU32(info.trimTail);
    w.writeF32(info.tempo);
    // The cast keeps the bits: -1 is written as 255 and parse() reads it back as -1.
    w.writeU8(std::uint8_t(info.fineTune));
    w.writeU8(info.flags);
    w.write(zeros, 2);
    w.write(zeros, 64);
    w.writeU32(std::uint32_t(loops.size()));
    for (const MvPlug::Loop& l : loops) {
        w.writeU32(l.start);
        w.writeU32(l.end);
        w.writeU32(std::uint32_t(l.mode));
        char name[10] = {};
        // Nine characters at most, so the tenth stays zero and ends the name.
        std::copy_n(l.name, 9, name);
        w.write(name, sizeof name);
        w.write(zeros, 2);
    }
}

void ChunkWaveInfo::applyTo(MvPlug::Wave& wave) const {
    const std::uint32_t frames = wave.frames();
    wave.trimHead = 0;
    wave.trimTail = 0;
    if (info.flags & MvPlug::WaveInfoBase::Cropped) {
        // The stored markers and loops are those of the cropped wave: crop the
        // file's wave first, then put them on.
        const std::uint32_t start = std::min(info.trimHead, frames);
        // With 1000 frames, trims of 100 and 200 keep 100 to 800. The inner min stops the unsigned
        // subtraction from wrapping; the max keeps the end from falling before the start when the
        // trims overlap.
        const std::uint32_t end = std::max(start, frames - std::min(info.trimTail, frames));
        wave.start = start;
        wave.end = end;
        wave.crop(false);
    }
    // Measured again here, because a crop changes the length that the stored markers refer to.
    const std::uint32_t length = wave.frames();
    wave.rootKey = info.rootKey;
    wave.fineTune = info.fineTune;
    if (info.sampleRate != 0) wave.sampleRate = info.sampleRate;
    // The end is limited first and the start then to the end, which gives start <= end <= length.
    wave.end = std::min(info.end, length);
    wave.start = std::min(info.start, wave.end);
    wave.tempo = std::isfinite(info.tempo) && info.tempo > 0 ? info.tempo : 0;
    wave.flags = info.flags;
    wave.loops.clear();
    wave.loops.reserve(loops.size());
    for (const MvPlug::Loop& l : loops) wave.loops.push_back(wave.clampLoop(l));
    if (info.flags & MvPlug::WaveInfoBase::Normalized) {
        // Moves whole hundreds of the fine tune into the root key: 120 on key 60 becomes 20 on key
        // 61, and -120 becomes -20 on key 59. A root key of 255 stays as it is.
        const int q = wave.fineTune / 100;
        wave.fineTune = std::int8_t(wave.fineTune - 100 * q);
        if (wave.rootKey != 255)
            wave.rootKey = std::uint8_t(std::clamp(std::int8_t(wave.rootKey) + q, 0, 127));
    }
}

}  // namespace ZV
