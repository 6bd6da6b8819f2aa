#pragma once
// Test helpers: byte images built field by field, loading by path, and the
// float decode of an outside tool.
#include "mvplug/wave/Wave.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace WaveTest {

using Bytes = std::vector<std::uint8_t>;

struct Image {
    Bytes b;
    Image& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Image& raw(const Bytes& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Image& u8(unsigned v) {
        b.push_back(std::uint8_t(v));
        return *this;
    }
    Image& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Image& u32(std::uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    Image& be16(unsigned v) { return u8(v >> 8).u8(v); }
    Image& be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xffff); }
    // A little-endian chunk, padded to even length.
    Image& chunk(const std::string& id, const Bytes& body) {
        raw(id).u32(std::uint32_t(body.size())).raw(body);
        if (body.size() & 1) u8(0);
        return *this;
    }
    Image& beChunk(const std::string& id, const Bytes& body) {
        raw(id).be32(std::uint32_t(body.size())).raw(body);
        if (body.size() & 1) u8(0);
        return *this;
    }
};

// "RIFF" size "WAVE" followed by the chunks.
Bytes riff(const Bytes& chunks);
// fmt body: tag, channels, rate, bits (16 bytes).
Bytes fmtBody(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits);
Bytes smplBody(const std::string& maker, const std::string& product, std::uint32_t unity,
               std::int32_t fraction,
               const std::vector<std::vector<std::uint32_t>>& loops);  // {id, type, start, end}
Bytes lablBody(std::uint32_t id, const std::string& text);

std::filesystem::path writeBytes(const std::filesystem::path& p, const Bytes& b);
MvPlug::Wave loadPath(const std::filesystem::path& p);
// The full text of a nested exception chain, levels joined by " / ".
std::string errorChain(const std::exception& e);
// Loading that is expected to fail: the error chain.
std::string loadError(const std::filesystem::path& p);

// sox's decode of a file as interleaved 32-bit floats.
std::vector<float> soxFloats(const std::filesystem::path& p);
// One channel of a wave.
std::vector<float> channel(const MvPlug::Wave& w, unsigned c);

}  // namespace WaveTest
