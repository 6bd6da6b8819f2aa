#pragma once
// Bounded reading of a block of bytes. Every read is checked against the end
// first; running out of bytes throws std::out_of_range "Address out of bounds".
// Positions are kept as signed 64-bit offsets so that no check can overflow.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace MvLib::IO {

[[noreturn]] void throwOutOfBounds();

class ByteReader {
  public:
    ByteReader() = default;
    ByteReader(const void* data, std::size_t size)
        : base_(static_cast<const std::uint8_t*>(data)), end_(static_cast<std::int64_t>(size)) {}
    // [begin, end) of one block.
    ByteReader(const void* begin, const void* end)
        : ByteReader(begin, static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) -
                                                     static_cast<const std::uint8_t*>(begin))) {}

    // The address of the next byte; after a pad skipped past the end, the end.
    const std::uint8_t* position() const { return base_ + (pos_ < end_ ? pos_ : end_); }
    const std::uint8_t* end() const { return base_ + end_; }
    const std::uint8_t* begin() const { return base_; }
    std::int64_t offset() const { return pos_; }
    std::int64_t size() const { return end_; }
    // Bytes left; 0 (never negative) once the position is at or past the end.
    std::int64_t remaining() const { return pos_ < end_ ? end_ - pos_ : 0; }
    bool atEnd() const { return pos_ >= end_; }
    bool has(std::int64_t n) const { return n >= 0 && n <= end_ - pos_; }
    void require(std::int64_t n) const {
        if (!has(n)) throwOutOfBounds();
    }

    // The n bytes at the position, which does not move.
    const std::uint8_t* view(std::int64_t n) const {
        require(n);
        return base_ + pos_;
    }
    const std::uint8_t* viewEnd(std::int64_t n) const { return view(n) + n; }
    // The n bytes at the position; the position moves past them.
    const std::uint8_t* take(std::int64_t n) {
        const std::uint8_t* p = view(n);
        pos_ += n;
        return p;
    }
    void skip(std::int64_t n) { take(n); }
    // Moves to an offset from the start, at most to the end.
    void seek(std::int64_t offset) {
        if (offset < 0 || offset > end_) throwOutOfBounds();
        pos_ = offset;
    }
    void read(void* out, std::size_t n) { std::memcpy(out, take(static_cast<std::int64_t>(n)), n); }
    // A reader over the next n bytes; this one moves past them.
    ByteReader sub(std::int64_t n) { return ByteReader(take(n), static_cast<std::size_t>(n)); }

    std::uint8_t u8() { return *take(1); }
    std::int8_t s8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16le() { return static_cast<std::uint16_t>(le(2)); }
    std::uint16_t u16be() { return static_cast<std::uint16_t>(be(2)); }
    std::int16_t s16le() { return static_cast<std::int16_t>(u16le()); }
    std::int16_t s16be() { return static_cast<std::int16_t>(u16be()); }
    std::uint32_t u24le() { return static_cast<std::uint32_t>(le(3)); }
    std::uint32_t u24be() { return static_cast<std::uint32_t>(be(3)); }
    std::int32_t s24le() { return signExtend24(u24le()); }
    std::int32_t s24be() { return signExtend24(u24be()); }
    std::uint32_t u32le() { return static_cast<std::uint32_t>(le(4)); }
    std::uint32_t u32be() { return static_cast<std::uint32_t>(be(4)); }
    std::int32_t s32le() { return static_cast<std::int32_t>(u32le()); }
    std::int32_t s32be() { return static_cast<std::int32_t>(u32be()); }
    std::uint64_t u64le() { return le(8); }
    std::uint64_t u64be() { return be(8); }
    std::int64_t s64le() { return static_cast<std::int64_t>(u64le()); }
    float f32le() { return bitsTo<float>(u32le()); }
    float f32be() { return bitsTo<float>(u32be()); }
    double f64le() { return bitsTo<double>(u64le()); }
    double f64be() { return bitsTo<double>(u64be()); }

    // Used by RiffChunk: moves by a size that was checked against the bytes
    // present, rounded up to even (may end one past the end).
    void advanceUnchecked(std::int64_t n) { pos_ += n; }

  private:
    std::uint64_t le(int n) {
        const std::uint8_t* p = take(n);
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
        return v;
    }
    std::uint64_t be(int n) {
        const std::uint8_t* p = take(n);
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | p[i];
        return v;
    }
    static std::int32_t signExtend24(std::uint32_t v) {
        return static_cast<std::int32_t>(v & 0x800000u ? v | 0xFF000000u : v);
    }
    template <typename T, typename U>
    static T bitsTo(U bits) {
        static_assert(sizeof(T) == sizeof(U));
        T v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    const std::uint8_t* base_ = nullptr;
    std::int64_t pos_ = 0;
    std::int64_t end_ = 0;
};

// One chunk header parsed from a reader: 4-byte id, 32-bit little-endian size,
// the body; the reader moves past the body and its pad byte.
class RiffChunk {
  public:
    explicit RiffChunk(ByteReader& reader);

    const std::uint8_t* bodyStart() const { return bodyStart_; }
    const std::uint8_t* bodyEnd() const { return bodyEnd_; }
    // The four bytes as read, little-endian: "data" is 0x61746164.
    std::uint32_t id() const { return id_; }
    std::uint32_t size() const { return size_; }
    ByteReader body() const { return ByteReader(bodyStart_, size_); }
    // Whether the id is these four characters.
    bool is(const char (&fourChars)[5]) const;

  private:
    const std::uint8_t* bodyStart_;
    const std::uint8_t* bodyEnd_;
    std::uint32_t id_;
    std::uint32_t size_;
};

// The four characters of a chunk id as it is read little-endian.
constexpr std::uint32_t chunkId(const char (&c)[5]) {
    return std::uint32_t(std::uint8_t(c[0])) | std::uint32_t(std::uint8_t(c[1])) << 8 |
           std::uint32_t(std::uint8_t(c[2])) << 16 | std::uint32_t(std::uint8_t(c[3])) << 24;
}

// Bit fields, most significant bit first.
class BitReader {
  public:
    explicit BitReader(ByteReader& bytes) : bytes_(&bytes) {}
    // The next n bits, n from 1 to 25.
    std::uint32_t read(int n);

  private:
    std::uint32_t pendingCount_ = 0;
    std::uint32_t pending_ = 0;
    ByteReader* bytes_;
};

}  // namespace MvLib::IO
