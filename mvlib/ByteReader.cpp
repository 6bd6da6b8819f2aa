/*
 * Parses chunk headers and bit fields through a bounded reader, which throws when bytes run out.
 */
#include "mvlib/ByteReader.h"

#include <stdexcept>

namespace MvLib::IO {

void throwOutOfBounds() {
    throw std::out_of_range("Address out of bounds");
}

RiffChunk::RiffChunk(ByteReader& r) {
    r.require(8);
    bodyStart_ = r.position() + 8;
    id_ = r.u32le();
    size_ = r.u32le();
    if (!r.has(size_)) throwOutOfBounds();
    bodyEnd_ = bodyStart_ + size_;
    // A size of 5 moves by 6; in 64 bits 0xFFFFFFFF rounds up without wrapping to 0.
    r.advanceUnchecked((std::int64_t{size_} + 1) & ~std::int64_t{1});
}

bool RiffChunk::is(const char (&c)[5]) const {
    return id_ == chunkId(c);
}

std::uint32_t BitReader::read(int n) {
    if (n < 1 || n > 25) throw std::invalid_argument("bits : " + std::to_string(n));
    // At most 24 bits wait when a byte is added, so 32 bits suffice.
    while (pendingCount_ < static_cast<std::uint32_t>(n)) {
        pending_ = pending_ << 8 | bytes_->u8();
        pendingCount_ += 8;
    }
    pendingCount_ -= static_cast<std::uint32_t>(n);
    return (pending_ >> pendingCount_) & ((1u << n) - 1);
}

}  // namespace MvLib::IO
