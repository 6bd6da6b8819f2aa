#include "mvplug/wave/SampleBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace MvPlug {

namespace {

// Storage of the empty buffer: its guards (and its no samples) read as zero.
alignas(16) float sharedEmpty[2 * SampleBuffer::GuardFrames] = {};

inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 |
           std::uint32_t(p[0]) << 24;
}
inline std::uint64_t le64(const std::uint8_t* p) {
    return le32(p) | std::uint64_t(le32(p + 4)) << 32;
}
inline std::uint64_t be64(const std::uint8_t* p) {
    return be32(p + 4) | std::uint64_t(be32(p)) << 32;
}

}  // namespace

SampleBuffer::SampleBuffer() noexcept : data(sharedEmpty), frames(0), channels(1) {}

SampleBuffer::SampleBuffer(std::uint32_t f, std::uint8_t c) : data(sharedEmpty), frames(0), channels(1) {
    if (f == 0 && c <= 1) return;  // fits the shared area: own nothing
    std::uint64_t n = storageSize(f, c);
    if (n * sizeof(float) > 0xFFFFFFFFull) throw std::bad_alloc();
    data = new float[n];
    frames = f;
    channels = c;
    std::fill_n(data, GuardFrames, 0.0f);
    for (unsigned ch = 0; ch < c; ++ch) std::fill_n(channelEnd(std::uint8_t(ch)), GuardFrames, 0.0f);
}

SampleBuffer::SampleBuffer(SampleBuffer&& o) noexcept
    : data(std::exchange(o.data, sharedEmpty)),
      frames(std::exchange(o.frames, 0)),
      channels(std::exchange(o.channels, 1)) {}

SampleBuffer& SampleBuffer::operator=(SampleBuffer&& o) noexcept {
    if (this != &o) {
        if (!isShared()) delete[] data;
        data = std::exchange(o.data, sharedEmpty);
        frames = std::exchange(o.frames, 0);
        channels = std::exchange(o.channels, 1);
    }
    return *this;
}

SampleBuffer::~SampleBuffer() {
    if (!isShared()) delete[] data;
}

bool SampleBuffer::isShared() const {
    return data == sharedEmpty;
}

SampleBuffer SampleBuffer::clone() const {
    if (isShared()) return SampleBuffer();
    SampleBuffer b(frames, channels);
    std::memcpy(b.data, data, storageSize(frames, channels) * sizeof(float));
    return b;
}

void SampleBuffer::copyToChannel(std::uint8_t channel, const float* source) {
    std::copy_n(source, frames, sampleAt(channel, 0));
}

void SampleBuffer::copyToChannel(std::uint8_t channel, const float* source, std::uint32_t first,
                                 std::uint32_t count) {
    std::copy_n(source, count, sampleAt(channel, first));
}

void SampleBuffer::clearSamples() {
    for (unsigned c = 0; c < channels; ++c) std::fill_n(sampleAt(std::uint8_t(c), 0), frames, 0.0f);
}

template <typename Decode>
void SampleBuffer::decode(const std::uint8_t* src, std::size_t stride, Decode d) {
    const std::size_t step = std::size_t(frames) + GuardFrames;
    float* first = sampleAt(0, 0);
    for (std::uint32_t i = 0; i < frames; ++i) {
        float* out = first + i;
        for (unsigned c = 0; c < channels; ++c, src += stride, out += step) *out = d(src);
    }
}

void SampleBuffer::fromU8(const std::uint8_t* src) {
    decode(src, 1, [](const std::uint8_t* p) { return float(int(p[0]) - 128) * (1.0f / 128); });
}

void SampleBuffer::fromS16LE(const std::uint8_t* src) {
    decode(src, 2, [](const std::uint8_t* p) {
        return float(std::int16_t(std::uint16_t(p[0] | p[1] << 8))) * (1.0f / 32768);
    });
}

void SampleBuffer::fromIntLE(const std::uint8_t* src, unsigned bytes, unsigned shift, float scale) {
    // The container goes to the top of a 32-bit word, so one arithmetic shift
    // sign-extends it and drops the insignificant bits.
    const unsigned up = 32 - 8 * bytes;
    decode(src, bytes, [=](const std::uint8_t* p) {
        std::uint32_t v = 0;
        for (unsigned k = 0; k < bytes; ++k) v |= std::uint32_t(p[k]) << (8 * k);
        std::int32_t x = std::int32_t(v << up) >> (up + shift);
        return float(double(x) * scale);
    });
}

void SampleBuffer::fromIntBE(const std::uint8_t* src, unsigned bytes, unsigned shift, float scale) {
    const unsigned up = 32 - 8 * bytes;
    decode(src, bytes, [=](const std::uint8_t* p) {
        std::uint32_t v = 0;
        for (unsigned k = 0; k < bytes; ++k) v = v << 8 | p[k];
        std::int32_t x = std::int32_t(v << up) >> (up + shift);
        return float(double(x) * scale);
    });
}

int SampleBuffer::alawToLinear(std::uint8_t a) {
    a ^= 0x55;
    int t = (a & 0x0f) << 4;
    int seg = (a & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else
        t = (t + 0x108) << (seg - 1);
    return (a & 0x80) ? t : -t;
}

int SampleBuffer::ulawToLinear(std::uint8_t u) {
    u = std::uint8_t(~u);
    int t = (((u & 0x0f) << 3) + 0x84) << ((u & 0x70) >> 4);
    return (u & 0x80) ? (0x84 - t) : (t - 0x84);
}

void SampleBuffer::fromALaw(const std::uint8_t* src) {
    decode(src, 1, [](const std::uint8_t* p) { return float(alawToLinear(p[0])) * (1.0f / 32768); });
}

void SampleBuffer::fromULaw(const std::uint8_t* src) {
    decode(src, 1, [](const std::uint8_t* p) { return float(ulawToLinear(p[0])) * (1.0f / 32768); });
}

void SampleBuffer::fromFloat32LE(const std::uint8_t* src) {
    decode(src, 4, [](const std::uint8_t* p) { return std::bit_cast<float>(le32(p)); });
}

void SampleBuffer::fromFloat64LE(const std::uint8_t* src) {
    decode(src, 8, [](const std::uint8_t* p) { return float(std::bit_cast<double>(le64(p))); });
}

void SampleBuffer::fromFloat32BE(const std::uint8_t* src) {
    decode(src, 4, [](const std::uint8_t* p) { return std::bit_cast<float>(be32(p)); });
}

void SampleBuffer::fromFloat64BE(const std::uint8_t* src) {
    decode(src, 8, [](const std::uint8_t* p) { return float(std::bit_cast<double>(be64(p))); });
}

bool SampleBuffer::operator==(const SampleBuffer& o) const {
    if (this == &o) return true;
    if (frames != o.frames || channels != o.channels) return false;
    const float* a = sampleAt(0, 0);
    const float* b = o.sampleAt(0, 0);
    std::size_t n = channels ? std::size_t(channelEnd(std::uint8_t(channels - 1)) - a) : 0;
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace MvPlug
