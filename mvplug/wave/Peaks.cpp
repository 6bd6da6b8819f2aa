/*
 * Reduces a wave to minimum and maximum pairs at three resolutions and caches them in a file.
 * Loading and building both end in one memory block with the file's exact layout: an 18-byte
 * header, a table of three levels, then the entries level by level. Saving therefore writes the
 * block as it stands, and selecting a level only computes a pointer into it. Loading or building
 * drops that pointer, so a level must be selected again afterwards.
 */
#include "mvplug/wave/Peaks.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>

#include "mvlib/Path.h"
#include "mvplug/wave/Wave.h"

namespace MvPlug {

namespace {

constexpr std::uint32_t kEntryBytes = 4;  // maximum and minimum, 16 bits each
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// These helpers work byte by byte, which fixes the file to little-endian on any host and allows
// the unaligned header offsets 6, 10 and 14.
void put16(std::uint8_t* p, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = std::uint8_t(u);
    p[1] = std::uint8_t(u >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// x * 32768 truncated toward zero, limited to the 16-bit range.
std::int16_t peakValue(float x) {
    // Full scale needs the limit: 1.0 becomes 32768, one more than 16 bits hold, and is stored as
    // 32767, while -1.0 fits exactly as -32768.
    const float v = std::clamp(x * 32768.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(v);
}

std::int32_t storedTime(const Wave& wave) {
    return Peaks::fileTimeToUnix(wave.fileInfo.time);
}

std::uint8_t storedChannels(const Wave& wave) {
    return static_cast<std::uint8_t>(std::min<unsigned>(wave.channels(), 2));
}

std::optional<std::string> nativePath(const std::u16string& path) {
    return MvLib::FS::toNative(path);
}

}  // namespace

std::int32_t Peaks::fileTimeToUnix(std::uint64_t fileTime) {
    // The subtraction wraps as unsigned and is then read as signed, so a time shortly before 1970
    // gives a small negative number. 50000000 units past the epoch give 5 seconds.
    const std::int64_t seconds = (static_cast<std::int64_t>(fileTime - kFileTimeUnixEpoch)) / 10000000;
    if (seconds > 2147471999) return -1;
    return static_cast<std::int32_t>(seconds);
}

bool Peaks::sameFileTime(std::int32_t a, std::int32_t b) {
    // Widened first, because the difference of two 32-bit times can overflow 32 bits.
    const std::int64_t d = std::int64_t(a) - std::int64_t(b);
    return d >= -60 && d <= 60;
}

void Peaks::levelsFor(std::uint32_t sampleRate, std::uint32_t frames, Level (&levels)[Levels]) {
    const std::uint32_t perPeak[Levels] = {sampleRate / 400, sampleRate / 10, sampleRate};
    // The + 1 covers the incomplete last stretch. At 44100 Hz, 100000 frames give stretches of
    // 110, 4410 and 44100 frames with 910, 23 and 3 peaks. When the division is exact, the extra
    // peak covers no frames. The test for zero avoids dividing by it at very low rates.
    for (unsigned l = 0; l < Levels; ++l) levels[l] = {perPeak[l], perPeak[l] ? frames / perPeak[l] + 1 : 0};
}

Peaks::Peaks(const Wave& wave, PeaksContext* context) {
    // The context must already be owned by a shared_ptr, or shared_from_this throws. It has to be
    // set before load, which asks it for the path.
    if (context) context_ = context->shared_from_this();
    if (!load(wave)) build(wave);
}

Peaks::~Peaks() = default;

std::u16string Peaks::peakFilePath(const Wave& wave, bool writing) const {
    if (context_) return context_->peakFilePath(wave, writing ? 1 : 0);
    return wave.path() + u".reapeaks";
}

// Every check that fails returns false with the current block and selection untouched; members
// change only once the whole file has been read.
bool Peaks::load(const Wave& wave) {
    if (wave.path().empty() || (wave.flags & (WaveInfoBase::Cropped | WaveInfoBase::Normalized)))
        return false;
    if (wave.sampleRate < MinSampleRate) return false;
    const auto native = nativePath(peakFilePath(wave, false));
    if (!native) return false;
    std::ifstream in(*native, std::ios::binary);
    std::uint8_t header[HeaderSize];
    if (!in.read(reinterpret_cast<char*>(header), HeaderSize)) return false;

    const unsigned channels = header[4], levelCount = header[5];
    if (levelCount == 0) return false;
    // The header keeps just the low 32 bits of the size, so a larger file could match by accident
    // and is refused.
    if (wave.fileInfo.size >= (1ull << 32) || get32(header + 14) != std::uint32_t(wave.fileInfo.size))
        return false;
    if (!sameFileTime(static_cast<std::int32_t>(get32(header + 10)), storedTime(wave))) return false;
    if (get32(header + 6) != wave.sampleRate || channels != wave.channels()) return false;

    // Only the level table this build writes is trusted, so a foreign or
    // damaged table can never describe stretches of 0 frames.
    Level expect[Levels];
    levelsFor(wave.sampleRate, wave.frames(), expect);
    if (levelCount != Levels) return false;
    std::uint8_t table[8 * Levels];
    if (!in.read(reinterpret_cast<char*>(table), sizeof table)) return false;
    std::uint64_t peaks = 0;
    for (unsigned l = 0; l < Levels; ++l) {
        if (get32(table + 8 * l) != expect[l].framesPerPeak ||
            get32(table + 8 * l + 4) != expect[l].peakCount)
            return false;
        peaks += expect[l].peakCount;
    }
    // The file must have exactly this length. The 936 stereo peaks of a 100000-frame wave at 44100
    // Hz need 18 + 24 + 4 * 2 * 936 = 7530 bytes.
    const std::uint64_t size = HeaderSize + 8ull * Levels + kEntryBytes * channels * peaks;
    in.seekg(0, std::ios::end);
    if (!in || static_cast<std::uint64_t>(in.tellg()) != size) return false;

    std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[size]);
    // Reads from the start again, header included, so offsets in the block equal offsets in the
    // file.
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(fresh.get()), std::streamsize(size))) return false;
    block_ = std::move(fresh);
    blockSize_ = static_cast<std::uint32_t>(size);
    peakCount_ = framesPerPeak_ = 0;
    entries_ = nullptr;
    return true;
}

void Peaks::build(const Wave& wave) {
    block_.reset();
    blockSize_ = 0;
    peakCount_ = framesPerPeak_ = 0;
    entries_ = nullptr;
    // Such a wave ends up without a block, which save and selectLevel check for.
    if (wave.sampleRate < MinSampleRate) return;

    const unsigned channels = storedChannels(wave);
    Level levels[Levels];
    levelsFor(wave.sampleRate, wave.frames(), levels);
    std::uint64_t peaks = 0;
    for (const Level& l : levels) peaks += l.peakCount;
    const std::uint64_t size = HeaderSize + 8ull * Levels + kEntryBytes * channels * peaks;
    // The block size is kept in 32 bits.
    if (size > 0xffffffffull) throw std::bad_alloc();

    std::unique_ptr<std::uint8_t[]> b(new std::uint8_t[size]());
    std::memcpy(b.get(), "RPKN", 4);
    b[4] = static_cast<std::uint8_t>(channels);
    b[5] = Levels;
    put32(b.get() + 6, wave.sampleRate);
    put32(b.get() + 10, static_cast<std::uint32_t>(storedTime(wave)));
    put32(b.get() + 14, static_cast<std::uint32_t>(wave.fileInfo.size));
    std::uint8_t* entry = b.get() + HeaderSize + 8 * Levels;
    for (unsigned l = 0; l < Levels; ++l) {
        put32(b.get() + HeaderSize + 8 * l, levels[l].framesPerPeak);
        put32(b.get() + HeaderSize + 8 * l + 4, levels[l].peakCount);
    }
    const std::uint32_t frames = wave.frames();
    for (const Level& level : levels) {
        for (unsigned c = 0; c < channels; ++c) {
            const float* s = wave.samples.sampleAt(static_cast<std::uint8_t>(c), 0);
            for (std::uint32_t p = 0; p < level.peakCount; ++p) {
                // Both start at 0, so every entry spans 0.
                float hi = 0.0f, lo = 0.0f;
                const std::uint64_t first = std::uint64_t(p) * level.framesPerPeak;
                // Limits the last stretch to the wave's end. With 100000 frames in stretches of
                // 110, peak 909 covers only frames 99990 to 99999; an extra peak starts at the end
                // and stays 0, 0.
                const std::uint64_t last = std::min<std::uint64_t>(first + level.framesPerPeak, frames);
                for (std::uint64_t i = first; i < last; ++i) {
                    hi = std::max(hi, s[i]);
                    lo = std::min(lo, s[i]);
                }
                // Channels alternate within a peak: in stereo, peak 3 of channel 1 is entry 7, at
                // byte 28 of its level.
                std::uint8_t* e = entry + kEntryBytes * (std::uint64_t(p) * channels + c);
                put16(e, peakValue(hi));
                put16(e + 2, peakValue(lo));
            }
        }
        entry += std::uint64_t(kEntryBytes) * channels * level.peakCount;
    }
    block_ = std::move(b);
    blockSize_ = static_cast<std::uint32_t>(size);
    // The result is ignored: if the file cannot be written, the peaks still serve from memory.
    save(wave);
}

bool Peaks::save(const Wave& wave) {
    if (!block_ || wave.path().empty() || wave.isModified()) return false;
    // Time and size are stamped anew, since the wave's file information may have changed after the
    // block was built; load compares both.
    put32(block_.get() + 10, static_cast<std::uint32_t>(storedTime(wave)));
    put32(block_.get() + 14, static_cast<std::uint32_t>(wave.fileInfo.size));
    const auto native = nativePath(peakFilePath(wave, true));
    if (!native) return false;
    std::ofstream out(*native, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(block_.get()), blockSize_);
    return static_cast<bool>(out);
}

void Peaks::selectLevel(std::uint32_t n) {
    if (!block_) return;
    const std::uint8_t* b = block_.get();
    const unsigned channels = b[4], levelCount = b[5];
    const auto perPeak = [&](unsigned l) { return get32(b + HeaderSize + 8 * l); };
    const auto count = [&](unsigned l) { return get32(b + HeaderSize + 8 * l + 4); };
    unsigned level = 0;
    while (level + 1 < levelCount && perPeak(level + 1) <= n) ++level;
    // Entries of the finer levels come first and must be skipped. At 44100 Hz, n = 5000 selects
    // level 1 (4410 fits, 44100 does not); for the 100000-frame stereo wave its entries start at
    // 18 + 24 + 4 * 2 * 910 = 7322.
    std::uint64_t before = 0;
    for (unsigned l = 0; l < level; ++l) before += count(l);
    peakCount_ = count(level);
    framesPerPeak_ = perPeak(level);
    entries_ = b + HeaderSize + 8 * levelCount + kEntryBytes * channels * before;
}

}  // namespace MvPlug
