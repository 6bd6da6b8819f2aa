/*
 * Builds small LM8953 files, from byte literals or with a Python script, writes them to a
 * temporary directory and checks what loadPath or loadError makes of them. The header helper gives
 * the 32 bytes that precede the packed samples, so a test varies just the loop flag, the rate code
 * and two 32-bit fields. Those two fields carry both loop positions and, in their upper bits, a
 * second hint of the rate.
 */
#include "WaveFixtures.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace WaveTest;
using MvPlug::Loop;
using MvPlug::Wave;

namespace {

// The fields land at fixed offsets: 7 bytes of signature and 15 of filler put loopFlag at 22,
// rateCode at 23 and the two words at 24 and 28. The explicit length 7 keeps the NUL, which the
// string would otherwise drop, shifting every later field.
Bytes header(std::uint8_t loopFlag, std::uint8_t rateCode, std::uint32_t at24, std::uint32_t at28) {
    Image i;
    i.raw(std::string("LM8953\0", 7)).raw(Bytes(15, 0x55)).u8(loopFlag).u8(rateCode).u32(at24).u32(at28);
    return i.b;
}

}  // namespace

TEST(LM8953Reader, BytesDecodeToTwelveBitSamples) {
    MvTest::TempDir dir;
    Image i;
    // Three bytes hold two samples: high byte, shared nibbles, high byte. 12 34 56 gives 0x1230
    // and 0x5640, the middle byte's upper nibble going to the first sample.
    i.raw(header(0, 2, 0, 0)).raw(Bytes{0x7F, 0xF0, 0x80, 0x12, 0x34, 0x56});
    Wave w = loadPath(writeBytes(dir / "a.lm", i.b));
    ASSERT_EQ(w.frames(), 4u);
    EXPECT_EQ(w.channels(), 1);
    EXPECT_EQ(*w.samples.sampleAt(0, 0), 32752.0f / 32768);
    EXPECT_EQ(*w.samples.sampleAt(0, 1), -1.0f);
    EXPECT_EQ(*w.samples.sampleAt(0, 2), float(std::int16_t(0x1230)) / 32768);
    EXPECT_EQ(*w.samples.sampleAt(0, 3), float(std::int16_t(0x5640)) / 32768);
    EXPECT_EQ(w.sampleRate, 50000u);
    EXPECT_EQ(w.bitDepth, 16);
    EXPECT_EQ(w.sampleKind, 2);
    EXPECT_EQ(w.formatTag, Wave::TagLM89);
    EXPECT_EQ(w.end, 4u);
    EXPECT_TRUE(w.loops.empty());
}

// Files packed by a script from known 12-bit samples.
TEST(LM8953Reader, ScriptPackedFiles) {
    MvTest::TempDir dir;
    auto r = MvTest::python(
        "import sys,random\n"
        "random.seed(7)\n"
        "s=[random.randrange(-2048,2048) for _ in range(200)]\n"
        "d=bytearray()\n"
        "for a,b in zip(s[0::2],s[1::2]):\n"
        "  a&=0xfff; b&=0xfff\n"
        "  d+=bytes([a>>4,((a&15)<<4)|(b&15),b>>4])\n"
        "h=b'LM8953\\0'+bytes(15)+b'I'+bytes([3])+(0x1fff0|(0x7f<<17)).to_bytes(4,'little')+(150|(1<<20)).to_"
        "bytes(4,'little')\n"
        "open(sys.argv[1],'wb').write(h+d)\n"
        "print(' '.join(str(x*16) for x in s))\n",
        {(dir / "p.lm").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    Wave w = loadPath(dir / "p.lm");
    ASSERT_EQ(w.frames(), 200u);
    std::istringstream in(r.out);
    for (std::uint32_t i = 0; i < 200; ++i) {
        int v;
        in >> v;
        // Exact equality holds because a 16-bit integer over 32768 fits a float without rounding.
        ASSERT_EQ(*w.samples.sampleAt(0, i), float(v) / 32768) << i;
    }
    EXPECT_EQ(w.sampleRate, 16667u);
    // 17-bit loop fields; the loop is kept within the wave.
    ASSERT_EQ(w.loops.size(), 1u);
    // The start's low 17 bits are 0x1FFF0, far past 200 frames, and the end, 150, lies before it,
    // so both come out as 200.
    EXPECT_EQ(w.loops[0], Loop("1", 200, 200, Loop::Forward));
}

TEST(LM8953Reader, RatesSizesAndLoops) {
    MvTest::TempDir dir;
    struct Rate {
        std::uint8_t code, b26, b30;
        // Codes 1 to 3 decide alone; for others bytes 26 and 30 count. Their lowest bit belongs to
        // the 17-bit loop position, so 0x21 with 0x01 gives the same rate as 0x20 with 0x00.
        std::uint32_t rate;
    } rates[] = {{1, 0, 0, 33333},          {2, 0, 0, 50000},       {3, 0, 0, 16667},
                 {0, 0x20, 0x00, 50000},    {0, 0x21, 0x01, 50000}, {0, 0x22, 0x00, 33333},
                 {0xFF, 0x20, 0x00, 50000}, {4, 0, 0, 33333}};
    for (auto& c : rates) {
        Bytes h = header(0, c.code, std::uint32_t(c.b26) << 16, std::uint32_t(c.b30) << 16);
        Image i;
        i.raw(h).raw(Bytes(6, 0));
        EXPECT_EQ(loadPath(writeBytes(dir / "r.lm", i.b)).sampleRate, c.rate)
            << int(c.code) << " " << int(c.b26);
    }
    struct Size {
        std::size_t dataBytes;
        std::uint32_t frames;
    } sizes[] = {{2, 2}, {3, 2}, {4, 2}, {5, 4}, {6, 4}, {7, 4}, {8, 6}, {3000, 2000}};
    for (auto& s : sizes) {
        Image i;
        // The bits above the low 17 are set to show they don't reach the loop; the stored end 1
        // comes back as 2.
        i.raw(header('I', 1, 0 | 0xFE0000, 1 | 0x7E0000)).raw(Bytes(s.dataBytes, 0xAB));
        Wave w = loadPath(writeBytes(dir / "s.lm", i.b));
        EXPECT_EQ(w.frames(), s.frames) << s.dataBytes;
        ASSERT_EQ(w.loops.size(), 1u);
        EXPECT_EQ(w.loops[0], Loop("1", 0, 2, Loop::Forward));
    }
    // A short last group lacks the high byte of its second sample.
    Image shortGroup;
    shortGroup.raw(header(0, 1, 0, 0)).raw(Bytes{0x10, 0x2F});
    Wave w = loadPath(writeBytes(dir / "g.lm", shortGroup.b));
    EXPECT_EQ(*w.samples.sampleAt(0, 0), float(0x1020) / 32768);
    // The absent high byte counts as zero, leaving just the low nibble F.
    EXPECT_EQ(*w.samples.sampleAt(0, 1), float(0x00F0) / 32768);
}

TEST(LM8953Reader, ShortOrMislabelledFiles) {
    MvTest::TempDir dir;
    auto p = dir / "x.lm";
    Image h33;
    // One data byte can't form a sample pair, so the load fails instead of giving an empty wave.
    h33.raw(header(0, 1, 0, 0)).u8(1);
    writeBytes(p, h33.b);
    EXPECT_EQ(loadError(p), "Could not load " + p.string() + " / Address out of bounds");
    Image notZero;
    // Forty more bytes make the file long enough that the seventh byte, X instead of NUL, is what
    // gets it refused.
    notZero.raw("LM8953X").raw(Bytes(40, 0));
    writeBytes(p, notZero.b);
    EXPECT_EQ(loadError(p), "Could not load " + p.string() + " / Unsupported format");
}
