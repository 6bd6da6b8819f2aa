#include "mvplug/wave/SampleBuffer.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

using MvPlug::SampleBuffer;

TEST(SampleBuffer, PlanarLayoutWithZeroGuards) {
    SampleBuffer b(100, 2);
    EXPECT_EQ(SampleBuffer::storageSize(100, 2), 392u);
    EXPECT_EQ(b.sampleAt(1, 0) - b.data, 228);
    EXPECT_EQ(b.sampleAt(0, 0) - b.data, 64);
    EXPECT_EQ(b.channelEnd(1) - b.data, 328);
    for (int i : {0, 63, 164, 227, 328, 391}) EXPECT_EQ(b.data[i], 0.0f) << i;
    std::vector<float> ramp(100);
    for (int i = 0; i < 100; ++i) ramp[i] = float(i + 1);
    b.copyToChannel(0, ramp.data());
    b.copyToChannel(1, ramp.data(), 10, 5);
    EXPECT_EQ(*b.sampleAt(0, 99), 100.0f);
    EXPECT_EQ(*b.sampleAt(1, 10), 1.0f);
    EXPECT_EQ(*b.sampleAt(1, 14), 5.0f);
    EXPECT_EQ(b.data[164], 0.0f);
}

TEST(SampleBuffer, EmptyBufferIsSharedAndNeverFreed) {
    SampleBuffer a, b;
    EXPECT_TRUE(a.isShared());
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.frames, 0u);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(*a.sampleAt(0, 0), 0.0f);
    SampleBuffer c(std::move(a));
    SampleBuffer d = c.clone();
    EXPECT_TRUE(c.isShared());
    EXPECT_TRUE(d.isShared());
    d = std::move(c);
    EXPECT_TRUE(d.isShared());
    EXPECT_EQ(a, b);
}

TEST(SampleBuffer, MoveLeavesSourceEmptyAndCloneIsDeep) {
    SampleBuffer a(3, 1);
    float v[3] = {1, 2, 3};
    a.copyToChannel(0, v);
    float* storage = a.data;
    SampleBuffer b(std::move(a));
    EXPECT_EQ(b.data, storage);
    EXPECT_TRUE(a.isShared());
    EXPECT_EQ(a.frames, 0u);
    SampleBuffer c = b.clone();
    EXPECT_NE(c.data, b.data);
    EXPECT_EQ(c, b);
    *c.sampleAt(0, 2) = 4;
    EXPECT_NE(c, b);
    SampleBuffer d(3, 2);
    d.clearSamples();
    SampleBuffer e(2, 3);
    e.clearSamples();
    EXPECT_NE(d, e);  // same float count, different shape
}

TEST(SampleBuffer, OversizedStorageIsRefused) {
    EXPECT_THROW(SampleBuffer(0xFFFFFFFFu, 2), std::bad_alloc);
}

namespace {

SampleBuffer decodeOne(const std::vector<std::uint8_t>& bytes, void (SampleBuffer::*f)(const std::uint8_t*),
                       std::uint32_t frames, std::uint8_t channels) {
    SampleBuffer b(frames, channels);
    (b.*f)(bytes.data());
    return b;
}

}  // namespace

TEST(SampleBuffer, DecodersDeinterleaveByFormula) {
    // Two channels, two frames each.
    SampleBuffer u8 = decodeOne({0, 255, 128, 64}, &SampleBuffer::fromU8, 2, 2);
    EXPECT_EQ(*u8.sampleAt(0, 0), -1.0f);
    EXPECT_EQ(*u8.sampleAt(1, 0), 127.0f / 128);
    EXPECT_EQ(*u8.sampleAt(0, 1), 0.0f);
    EXPECT_EQ(*u8.sampleAt(1, 1), -0.5f);

    SampleBuffer s16 =
        decodeOne({0x00, 0x80, 0xff, 0x7f, 0x01, 0x00, 0xff, 0xff}, &SampleBuffer::fromS16LE, 2, 2);
    EXPECT_EQ(*s16.sampleAt(0, 0), -1.0f);
    EXPECT_EQ(*s16.sampleAt(1, 0), 32767.0f / 32768);
    EXPECT_EQ(*s16.sampleAt(0, 1), 1.0f / 32768);
    EXPECT_EQ(*s16.sampleAt(1, 1), -1.0f / 32768);

    SampleBuffer f32 = decodeOne({0, 0, 0x80, 0x3f, 0, 0, 0, 0xbf}, &SampleBuffer::fromFloat32LE, 1, 2);
    EXPECT_EQ(*f32.sampleAt(0, 0), 1.0f);
    EXPECT_EQ(*f32.sampleAt(1, 0), -0.5f);
    SampleBuffer f32be = decodeOne({0x3f, 0x80, 0, 0}, &SampleBuffer::fromFloat32BE, 1, 1);
    EXPECT_EQ(*f32be.sampleAt(0, 0), 1.0f);
    SampleBuffer f64 = decodeOne({0, 0, 0, 0, 0, 0, 0xd0, 0x3f}, &SampleBuffer::fromFloat64LE, 1, 1);
    EXPECT_EQ(*f64.sampleAt(0, 0), 0.25f);
    SampleBuffer f64be = decodeOne({0x3f, 0xd0, 0, 0, 0, 0, 0, 0}, &SampleBuffer::fromFloat64BE, 1, 1);
    EXPECT_EQ(*f64be.sampleAt(0, 0), 0.25f);
}

TEST(SampleBuffer, WideIntegerContainers) {
    struct Case {
        std::vector<std::uint8_t> le;  // one sample, little-endian container
        unsigned significant;
        double expected;
    } cases[] = {
        {{0x00, 0x00, 0x80}, 24, -1.0},
        {{0xff, 0xff, 0x7f}, 24, 8388607.0 / 8388608},
        {{0xf0, 0xff, 0x7f}, 20, 524287.0 / 524288},  // 20 bits left-justified in 3 bytes
        {{0x00, 0x00, 0x80}, 20, -1.0},
        {{0x00, 0x00, 0x00, 0x80}, 32, -1.0},
        {{0x00, 0x01, 0x00, 0x00}, 32, 256.0 / 2147483648.0},
        {{0x00, 0xff, 0xff, 0x7f}, 24, 8388607.0 / 8388608},  // 24 valid bits in 4 bytes
        {{0xff, 0xff, 0xff, 0xff}, 32, -1.0 / 2147483648.0},
    };
    for (auto& c : cases) {
        unsigned bytes = unsigned(c.le.size());
        unsigned shift = 8 * bytes - c.significant;
        float scale = std::ldexp(1.0f, -int(c.significant - 1));
        SampleBuffer le(1, 1), be(1, 1);
        le.fromIntLE(c.le.data(), bytes, shift, scale);
        std::vector<std::uint8_t> rev(c.le.rbegin(), c.le.rend());
        be.fromIntBE(rev.data(), bytes, shift, scale);
        EXPECT_FLOAT_EQ(*le.sampleAt(0, 0), float(c.expected)) << bytes << "/" << c.significant;
        EXPECT_EQ(*le.sampleAt(0, 0), *be.sampleAt(0, 0));
    }
    // 8-bit big-endian containers are signed (AIFF), 12 bits in two bytes left-justified.
    SampleBuffer s8(2, 1);
    std::uint8_t b8[] = {0x80, 0x7f};
    s8.fromIntBE(b8, 1, 0, 1.0f / 128);
    EXPECT_EQ(*s8.sampleAt(0, 0), -1.0f);
    EXPECT_EQ(*s8.sampleAt(0, 1), 127.0f / 128);
    SampleBuffer s12(1, 1);
    std::uint8_t b12[] = {0x7f, 0xf0};
    s12.fromIntBE(b12, 2, 4, 1.0f / 2048);
    EXPECT_EQ(*s12.sampleAt(0, 0), 2047.0f / 2048);
}

TEST(SampleBuffer, G711MatchesStandardExpansion) {
    // The standard library of /usr/bin/python3 expands all 256 codes.
    auto r = MvTest::python(
        "import audioop,sys,warnings\n"
        "b=bytes(range(256))\n"
        "for f in (audioop.alaw2lin, audioop.ulaw2lin):\n"
        "  d=f(b,2)\n"
        "  print(' '.join(str(int.from_bytes(d[i:i+2],'little',signed=True)) for i in range(0,512,2)))\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<std::uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) codes[i] = std::uint8_t(i);
    SampleBuffer a(256, 1), u(256, 1);
    a.fromALaw(codes.data());
    u.fromULaw(codes.data());
    for (int table = 0; table < 2; ++table) {
        for (int i = 0; i < 256; ++i) {
            int expected;
            in >> expected;
            int got = table == 0 ? SampleBuffer::alawToLinear(std::uint8_t(i))
                                 : SampleBuffer::ulawToLinear(std::uint8_t(i));
            ASSERT_EQ(got, expected) << table << " code " << i;
            EXPECT_EQ(*(table == 0 ? a : u).sampleAt(0, i), float(expected) / 32768);
        }
    }
}
