// The "LM8953" reader: mono 12-bit samples, two in every three bytes.
#include "mvlib/ByteReader.h"
#include "mvplug/wave/Wave.h"
#include "mvplug/wave/WaveBytes.h"

namespace MvPlug {

using namespace WaveBytes;

void Wave::readLM8953(MvLib::IO::ByteReader& r) {
    const std::uint8_t* const d = r.position();
    const std::size_t size = std::size_t(r.end() - d);
    // The 32-byte header must be followed by at least two bytes, so the first group has its p[0]
    // and p[1].
    if (size < 34) MvLib::IO::throwOutOfBounds();

    std::uint32_t rate;
    switch (std::int8_t(d[23])) {
        case 1:
            rate = 33333;
            break;
        case 2:
            rate = 50000;
            break;
        case 3:
            rate = 16667;
            break;
        default:
            // Dropping the lowest bit leaves the seven bits of each loop word's third byte that
            // the 17-bit masks below discard. A match needs 0x20 or 0x21 in byte 26 and 0 or 1 in
            // byte 30.
            rate = ((d[26] >> 1) * 256 + (d[30] >> 1)) == 0x1000 ? 50000 : 33333;
            break;
    }
    const std::size_t bytes = size - 32;
    std::uint64_t frames = 2 * std::uint64_t(bytes) / 3;
    // Frames are written in pairs, so the count must be even. Five data bytes give 10 / 3 = 3,
    // raised to 4; four give 2, and the leftover byte is dropped.
    frames += frames & 1;

    SampleBuffer buffer(std::uint32_t(frames), 1);
    float* out = buffer.sampleAt(0, 0);
    const std::uint8_t* p = d + 32;
    const std::uint8_t* const last = d + size;
    for (std::uint64_t i = 0; i < frames; i += 2, p += 3) {
        // A short last group lacks the high byte of its second sample.
        const std::uint8_t b1 = p + 1 < last ? p[1] : 0;
        const std::uint8_t b2 = p + 2 < last ? p[2] : 0;
        // The 12 bits sit at the top of the 16, which puts the sign in place: bytes 40 08 C0 give
        // 0x4000 and 0xC080, about 0.5 and -0.496.
        const std::int16_t first = std::int16_t(std::uint16_t(p[0] << 8 | (b1 & 0xF0)));
        const std::int16_t second = std::int16_t(std::uint16_t(b2 << 8 | (b1 & 0x0F) << 4));
        out[i] = float(first) * (1.0f / 32768);
        out[i + 1] = float(second) * (1.0f / 32768);
    }
    samples = std::move(buffer);
    sampleRate = rate;
    bitDepth = 16;
    sampleKind = SignedInt;
    formatTag = TagLM89;
    start = 0;
    end = std::uint32_t(frames);
    if (d[22] == 'I') {
        // The stored end is the last frame itself, hence the + 1.
        Loop l("1", le32(d + 24) & 0x1FFFF, (le32(d + 28) & 0x1FFFF) + 1, Loop::Forward);
        loops.push_back(clampLoop(l));
    }
}

}  // namespace MvPlug
