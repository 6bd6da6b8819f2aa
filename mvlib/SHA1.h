#pragma once
// SHA-1 message digest, fed in pieces.
#include <array>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>

namespace MvLib {

class SHA1 {
  public:
    SHA1() { reset(); }
    void reset();

    // Adds the bytes of [begin, end) (elements of 8 bits). Throws
    // std::runtime_error "illegal state" after the digest was taken.
    template <typename It>
    SHA1& processBytes(It begin, It end) {
        if (begin == end) return *this;
        checkWritable();
        for (; begin != end && !corrupted_; ++begin) addByte(static_cast<std::uint8_t>(*begin));
        return *this;
    }
    SHA1& processBytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        return processBytes(p, p + size);
    }

    // The five words H0..H4; pads on the first call. Throws
    // std::runtime_error "corrupted sha1" on a corrupted object.
    std::array<std::uint32_t, 5> digest();
    std::string hexDigest();

  private:
    void checkWritable();
    void addByte(std::uint8_t b) {
        block_[blockIndex_++] = b;
        lengthLow_ += 8;
        if (lengthLow_ == 0 && ++lengthHigh_ == 0) corrupted_ = true;
        if (blockIndex_ == 64) processBlock();
    }
    void processBlock();
    void pad();

    std::uint32_t state_[5];
    std::uint32_t lengthLow_;
    std::uint32_t lengthHigh_;
    std::uint8_t block_[64];
    std::uint32_t blockIndex_;
    bool computed_;
    bool corrupted_;
};

}  // namespace MvLib
