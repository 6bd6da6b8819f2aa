/*
 * Compresses input in 64-byte blocks into five running state words. Bytes gather in block_, each
 * full block is folded into state_ by processBlock, and the first digest() has pad() close the
 * message with its bit length. From then on the object is finished: adding bytes throws and marks
 * it corrupted, so later digest() calls throw too, until reset().
 */
#include "mvlib/SHA1.h"

#include <cstdio>

namespace MvLib {

namespace {
std::uint32_t rotl(std::uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}
}  // namespace

void SHA1::reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    state_[4] = 0xC3D2E1F0;
    lengthLow_ = lengthHigh_ = 0;
    blockIndex_ = 0;
    computed_ = corrupted_ = false;
}

void SHA1::checkWritable() {
    if (computed_ || corrupted_) {
        corrupted_ = true;
        throw std::runtime_error("illegal state");
    }
}

void SHA1::processBlock() {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = std::uint32_t(block_[4 * t]) << 24 | std::uint32_t(block_[4 * t + 1]) << 16 |
               std::uint32_t(block_[4 * t + 2]) << 8 | std::uint32_t(block_[4 * t + 3]);
    // The 16 big-endian message words are stretched to 80, one for each round below.
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t tmp = rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = tmp;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    blockIndex_ = 0;
}

void SHA1::pad() {
    // There is room for this byte, since a full block is processed as soon as its 64th byte
    // arrives.
    block_[blockIndex_++] = 0x80;
    // The last 8 bytes hold the length. With 55 bytes pending the index is now 56 and the length
    // fits; with 56 it is 57, so a second block is needed.
    if (blockIndex_ > 56) {
        while (blockIndex_ < 64) block_[blockIndex_++] = 0;
        processBlock();
    }
    while (blockIndex_ < 56) block_[blockIndex_++] = 0;
    for (int i = 0; i < 4; ++i) block_[56 + i] = static_cast<std::uint8_t>(lengthHigh_ >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) block_[60 + i] = static_cast<std::uint8_t>(lengthLow_ >> (24 - 8 * i));
    processBlock();
    computed_ = true;
}

std::array<std::uint32_t, 5> SHA1::digest() {
    if (corrupted_) throw std::runtime_error("corrupted sha1");
    if (!computed_) pad();
    return {state_[0], state_[1], state_[2], state_[3], state_[4]};
}

std::string SHA1::hexDigest() {
    const auto d = digest();
    // Five words of 8 hex digits and the closing NUL.
    char buf[41];
    std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x%08x", d[0], d[1], d[2], d[3], d[4]);
    return std::string(buf, 40);
}

}  // namespace MvLib
