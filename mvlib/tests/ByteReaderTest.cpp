/*
 * Checks the bounds, byte order and cursor movement of ByteReader on small literal buffers, then
 * of RiffChunk and BitReader, which are both built over a ByteReader and draw from it. Assertions
 * within a test share one reader, so each depends on the offset left by the one before it, and
 * inserting or reordering reads changes the later expected values. Out-of-range access goes
 * through one helper that pins both the exception type and its text.
 */
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mvlib/ByteReader.h"

namespace {

using MvLib::IO::BitReader;
using MvLib::IO::ByteReader;
using MvLib::IO::RiffChunk;

// Only std::out_of_range is caught; another exception type leaves the helper and fails the calling
// test.
void expectOutOfBounds(const std::function<void()>& f) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Address out of bounds");
    }
}

TEST(ByteReader, ValuesInBothByteOrders) {
    const std::uint8_t b[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                              0xFF, 0xFE, 0x80, 0x00, 0x00, 0xC0, 0x3F};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.u16le(), 0x0201);
    EXPECT_EQ(r.u16be(), 0x0304);
    r.seek(0);
    EXPECT_EQ(r.u32le(), 0x04030201u);
    EXPECT_EQ(r.u32be(), 0x05060708u);
    // The two 32-bit reads end at offset 8, so this takes FF FE, which is 0xFEFF, or 65279 - 65536
    // = -257.
    EXPECT_EQ(r.s16le(), -257);
    r.seek(0);
    EXPECT_EQ(r.u64le(), 0x0807060504030201u);
    r.seek(8);
    EXPECT_EQ(r.s24le(), static_cast<std::int32_t>(0xFF80FEFF));  // FF FE 80: negative
    r.seek(8);
    EXPECT_EQ(r.u24be(), 0xFFFE80u);
    r.seek(11);
    EXPECT_EQ(r.f32le(), 1.5f);  // 00 00 C0 3F
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(r.remaining(), 0);
    expectOutOfBounds([&] { r.u8(); });
}

TEST(ByteReader, NoReadPassesTheEndAndAFailedReadMovesNothing) {
    std::vector<std::uint8_t> bytes(100, 0xAB);
    ByteReader r(bytes.data(), bytes.size());
    r.skip(16);
    // A view of 84 bytes fits exactly; 85 do not.
    EXPECT_EQ(r.viewEnd(84), bytes.data() + 100);
    expectOutOfBounds([&] { r.view(85); });
    r.skip(1);
    // From offset 17 only 83 bytes remain, so the length that fitted before now fails.
    expectOutOfBounds([&] { r.view(84); });
    // The first read succeeds and moves 17 to 21; the skip would reach 101 of 100 and leaves the
    // offset at 21.
    expectOutOfBounds([&] {
        r.u32le();
        r.skip(80);
    });
    EXPECT_EQ(r.offset(), 21);
    // Huge and negative counts cannot wrap the check.
    expectOutOfBounds([&] { r.skip(INT64_MAX); });
    expectOutOfBounds([&] { r.skip(-1); });
    expectOutOfBounds([&] { r.take(INT64_MIN); });
    expectOutOfBounds([&] { r.seek(101); });
    EXPECT_EQ(r.offset(), 21);
    ByteReader sub = r.sub(10);
    EXPECT_EQ(sub.size(), 10);
    EXPECT_EQ(r.offset(), 31);
    // The limit is the sub-reader's own 10 bytes, although the parent still has 69 left.
    expectOutOfBounds([&] { sub.skip(11); });

    ByteReader empty;
    EXPECT_TRUE(empty.atEnd());
    expectOutOfBounds([&] { empty.u8(); });
    // Zero bytes fit even in a reader with no buffer.
    EXPECT_NO_THROW(empty.view(0));
}

TEST(RiffChunk, HeadersBodiesAndPads) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool ok;
        std::uint32_t size;
        std::int64_t after;  // reader offset after the chunk
    };
    const Case cases[] = {
        {{'d', 'a', 't', 'a', 0, 0, 0, 0}, true, 0, 8},
        {{'d', 'a', 't', 'a', 2, 0, 0, 0, 1}, false, 0, 0},
        {{'d', 'a', 't', 'a', 3, 0, 0, 0, 1, 2, 3, 0}, true, 3, 12},
        {{'d', 'a', 't', 'a', 3, 0, 0, 0, 1, 2, 3}, true, 3, 12},  // missing pad: one past the end
        {{'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 1}, false, 0, 0},
        {{'d', 'a', 't', 'a', 0, 0, 0}, false, 0, 0},
        {{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        ByteReader r(c.bytes.data(), c.bytes.size());
        if (!c.ok) {
            expectOutOfBounds([&] { RiffChunk ch(r); });
            continue;
        }
        RiffChunk ch(r);
        EXPECT_TRUE(ch.is("data"));
        // The id is the four characters read little-endian, so 'd' (0x64) is the lowest byte.
        EXPECT_EQ(ch.id(), 0x61746164u);
        EXPECT_EQ(ch.size(), c.size);
        EXPECT_EQ(ch.bodyStart(), c.bytes.data() + 8);
        EXPECT_EQ(ch.bodyEnd() - ch.bodyStart(), c.size);
        EXPECT_EQ(r.offset(), c.after);
        EXPECT_TRUE(r.atEnd());
        expectOutOfBounds([&] { r.u8(); });
    }
}

TEST(BitReader, MostSignificantFirst) {
    const std::uint8_t a5 = 0xA5;
    ByteReader r(&a5, 1);
    BitReader bits(r);
    EXPECT_EQ(bits.read(4), 10u);
    EXPECT_EQ(bits.read(4), 5u);
    expectOutOfBounds([&] { bits.read(4); });

    const std::uint8_t b[] = {0b10110011, 0b01010101, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78};
    ByteReader r2(b, sizeof b);
    BitReader bits2(r2);
    EXPECT_EQ(bits2.read(1), 1u);
    EXPECT_EQ(bits2.read(3), 0b011u);
    EXPECT_EQ(bits2.read(6), 0b001101u);
    // Ten bits are consumed, so this read starts inside the second byte and ends three bits into
    // the fifth: 010101, 11111111, 00000000, 000.
    EXPECT_EQ(bits2.read(25), 0b0101011111111100000000000u);
    EXPECT_THROW(bits2.read(0), std::invalid_argument);
    // 29 bits remain, so the width itself is refused, not a lack of data; 25 is the widest read
    // accepted.
    EXPECT_THROW(bits2.read(26), std::invalid_argument);
}

}  // namespace
