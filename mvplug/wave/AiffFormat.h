#pragma once
// Pieces of the AIFF reader that stand on their own.
#include "mvlib/ByteReader.h"

#include <cstdint>

namespace MvPlug {

struct Extended80 {
    // The 10 bytes of a big-endian 80-bit extended float.
    static double toDouble(const std::uint8_t* bytes);
};

// Delta-width-variable-word samples of one channel, most significant bit first.
class DwvwDecoder {
  public:
    DwvwDecoder(MvLib::IO::ByteReader& bytes, unsigned wordSize);
    float next();

  private:
    std::uint32_t readBits(int count);
    MvLib::IO::BitReader bits_;
    int n_;
    int maxChange_;
    int width_ = 0;
    std::int64_t value_ = 0;
};

}  // namespace MvPlug
