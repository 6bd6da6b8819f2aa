#pragma once
// Byte-order helpers of the wave readers and writer. Callers have checked
// the bounds before they read.
#include "mvlib/FileWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace MvPlug::WaveBytes {

inline std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint16_t be16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
inline std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 |
           std::uint32_t(p[0]) << 24;
}
inline void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = std::uint8_t(v >> (8 * k));
}

// A chunk id as the RIFF parser reads it: the four bytes, little-endian.
constexpr std::uint32_t riffId(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// A chunk id for a message: its four characters in quotes, or its value
// where they are not all printable.
inline std::string chunkIdText(const std::uint8_t* id) {
    bool printable = true;
    for (int k = 0; k < 4; ++k) printable = printable && id[k] >= 0x20 && id[k] < 0x7F;
    if (printable) return "\"" + std::string(reinterpret_cast<const char*>(id), 4) + "\"";
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    for (int k = 0; k < 4; ++k) text += {digits[id[k] >> 4], digits[id[k] & 15]};
    return text;
}

// Little-endian fields into a file writer.
class ByteSink {
  public:
    explicit ByteSink(MvLib::IO::FileWriter& w) : w_(w) {}
    void bytes(const std::uint8_t* p, std::size_t n) { w_.write(p, n); }
    void u16(unsigned v) {
        const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
        bytes(b, 2);
    }
    void u32(std::uint32_t v) {
        std::uint8_t b[4];
        putLe32(b, v);
        bytes(b, 4);
    }
    void tag(const char (&s)[5]) { bytes(reinterpret_cast<const std::uint8_t*>(s), 4); }

  private:
    MvLib::IO::FileWriter& w_;
};

}  // namespace MvPlug::WaveBytes
