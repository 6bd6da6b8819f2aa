/*
 * Exercises the peak block that Peaks builds in memory, the file it stores that block in, and the
 * decision whether a stored file may be used again. Constructing a Peaks does the work: it takes a
 * matching file or builds the block from the samples and, where it can, writes it out. Tests
 * therefore construct one object to get a file, change bytes in it, and construct a second to see
 * which data it holds. The fixed offsets follow one layout: 18 bytes of header, three level
 * records of 8 bytes each, then the entries from byte 42.
 */
#include "mvplug/wave/Peaks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

namespace {

using MvPlug::Peaks;
using MvPlug::SampleBuffer;
using MvPlug::Wave;

std::u16string wide(const std::filesystem::path& p) {
    return MvLib::fromUtf8(p.string());
}

// Joins two little-endian bytes by hand, so the pointer needs no alignment. The cast brings the
// sign back: 0x8000 becomes -32768.
std::int16_t entry16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

// Makes a wave from samples alone, with no file behind it, so without a context its peaks stay in
// memory. The fill function receives channel and frame, and as a plain function pointer it accepts
// only lambdas that capture nothing.
Wave bufferWave(std::uint32_t frames, std::uint8_t channels, std::uint32_t rate,
                float (*fill)(unsigned, std::uint32_t)) {
    SampleBuffer b(frames, channels);
    for (std::uint8_t c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < frames; ++i) *b.sampleAt(c, i) = fill(c, i);
    return Wave(std::move(b), rate, 32, Wave::Float, Wave::TagWave, 255, 0, 0.0f, {}, -1);
}

// The layout read back by Python from the file alone, against the WAV's own samples.
const char* kPeakReader = R"(
import struct, sys, os, wave
import numpy as np
peaks, wav = sys.argv[1], sys.argv[2]
b = open(peaks, 'rb').read()
assert b[:4] == b'RPKN', b[:4]
C, L = b[4], b[5]
rate, t, size = struct.unpack_from('<IiI', b, 6)
w = wave.open(wav)
assert C == min(w.getnchannels(), 2) and L == 3, (C, L)
assert rate == w.getframerate(), rate
assert size == os.path.getsize(wav), size
assert abs(t - int(os.stat(wav).st_mtime)) <= 1, (t, os.stat(wav).st_mtime)
x = np.frombuffer(w.readframes(w.getnframes()), '<i2').reshape(-1, w.getnchannels())
F = x.shape[0]
levels = [struct.unpack_from('<II', b, 18 + 8 * l) for l in range(L)]
assert [l[0] for l in levels] == [rate // 400, rate // 10, rate], levels
assert [l[1] for l in levels] == [F // (rate // 400) + 1, F // (rate // 10) + 1, F // rate + 1], levels
assert len(b) == 18 + 8 * L + 4 * C * sum(n for _, n in levels), len(b)
off = 18 + 8 * L
for per, n in levels:
    e = np.frombuffer(b, '<i2', count=2 * C * n, offset=off).reshape(n, C, 2)
    for p in range(n):
        seg = x[p * per:(p + 1) * per, :C].astype(int)
        hi = np.maximum(seg.max(axis=0), 0) if len(seg) else np.zeros(C, int)
        lo = np.minimum(seg.min(axis=0), 0) if len(seg) else np.zeros(C, int)
        assert (e[p, :, 0] == hi).all() and (e[p, :, 1] == lo).all(), (per, p, e[p], hi, lo)
    off += 4 * C * n
print('ok', levels)
)";

TEST(Peaks, FileBesideTheWaveMatchesAnIndependentReader) {
    MvTest::TempDir dir;
    const auto wav = dir / "tone.wav";
    // The s suffix makes the length an exact sample count. Sine and noise go to separate channels,
    // so swapped channels would show in the comparison.
    MvTest::sox({"-r", "44100", "-n", "-c", "2", "-b", "16", wav.string(), "synth", "100000s", "sine", "300",
                 "whitenoise", "vol", "0.7"});
    Wave w(wide(wav));
    ASSERT_EQ(w.frames(), 100000u);
    Peaks peaks(w, nullptr);
    const auto file = dir / "tone.wav.reapeaks";
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto r = MvTest::python(kPeakReader, {file.string(), wav.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // With 100000 frames at 44100 Hz, 44100 / 400 gives 110 frames per peak and 100000 / 110 + 1
    // gives 910 peaks; the other levels follow as 22 + 1 and 2 + 1.
    EXPECT_EQ(r.out, "ok [(110, 910), (4410, 23), (44100, 3)]\n");
    const auto bytes = MvTest::readFile(file);
    // Has to stop the test on a mismatch, because the comparison below reads this many bytes from
    // both blocks.
    ASSERT_EQ(bytes.size(), peaks.blockSize());
    EXPECT_EQ(0, std::memcmp(bytes.data(), peaks.block(), bytes.size()));
}

TEST(Peaks, ValuesAndLevels) {
    // Frames 0 to 109 form the first finest-level peak and hold both the full-scale frame and the
    // positive values; later frames are all negative, so their maximum stays 0.
    Wave w = bufferWave(6000, 3, 44100, [](unsigned c, std::uint32_t i) {
        if (i == 5) return c ? -1.0f : 1.0f;           // full scale
        if (i < 110) return 0.25f + 0.001f * (i % 3);  // positive only: minimum 0
        return -0.5f + 0.0001f * c;
    });
    Peaks p(w, nullptr);
    ASSERT_TRUE(p.hasBlock());
    const std::uint8_t* b = p.block();
    EXPECT_EQ(b[4], 2);  // a third channel is not stored
    p.selectLevel(0);
    EXPECT_EQ(p.framesPerPeak(), 110u);
    EXPECT_EQ(p.peakCount(), 6000u / 110 + 1);
    EXPECT_EQ(p.entries(), b + 42);
    // Each peak stores maximum then minimum, channel by channel, 2 bytes apiece: bytes 0 and 2 are
    // channel 0, 4 and 6 channel 1, and the next peak starts at 8. Full scale would be 32768,
    // which does not fit, so it is held at 32767.
    EXPECT_EQ(entry16(p.entries()), 32767);
    EXPECT_EQ(entry16(p.entries() + 2), 0);
    EXPECT_EQ(entry16(p.entries() + 4), 8257);  // 0.252 * 32768 truncated
    EXPECT_EQ(entry16(p.entries() + 6), -32768);
    EXPECT_EQ(entry16(p.entries() + 8 + 2), -16384);
    EXPECT_EQ(entry16(p.entries() + 8 + 6), -16380);  // -0.4999 * 32768 truncated toward zero
    struct Pick {
        std::uint32_t n, framesPerPeak;
    };
    const std::uint32_t level0Count = 6000 / 110 + 1, level1Count = 6000 / 4410 + 1;
    // The level chosen is the coarsest whose frames per peak do not exceed the request: 4409 still
    // gets 110, 4410 gets 4410. Requests below 110, such as 0 above, fall back to the finest.
    for (const Pick& k :
         {Pick{4409, 110}, Pick{4410, 4410}, Pick{44099, 4410}, Pick{44100, 44100}, Pick{1u << 30, 44100}}) {
        p.selectLevel(k.n);
        EXPECT_EQ(p.framesPerPeak(), k.framesPerPeak) << k.n;
        // Levels lie one after another, finest first, at 8 bytes per stereo peak. With 55 and 2
        // peaks in the first two, the second level starts at 42 + 440 and the third at 42 + 456.
        const std::uint32_t before = k.framesPerPeak == 110    ? 0
                                     : k.framesPerPeak == 4410 ? level0Count
                                                               : level0Count + level1Count;
        EXPECT_EQ(p.entries(), b + 42 + 4 * 2 * before) << k.n;
    }
    Peaks::Level levels[3];
    Peaks::levelsFor(44100, 100000, levels);
    EXPECT_EQ(levels[0].framesPerPeak, 110u);
    EXPECT_EQ(levels[0].peakCount, 910u);
    EXPECT_EQ(levels[1].peakCount, 23u);
    EXPECT_EQ(levels[2].peakCount, 3u);

    // 399 / 400 is 0 frames per peak, so no finest level can exist and no block is made. Selecting
    // a level must still work then and leave the entries null.
    Wave slow = bufferWave(6000, 1, 399, [](unsigned, std::uint32_t) { return 0.5f; });
    Peaks none(slow, nullptr);
    EXPECT_FALSE(none.hasBlock());
    none.selectLevel(100);
    EXPECT_EQ(none.entries(), nullptr);
}

TEST(Peaks, FileTimes) {
    // The file time that maps to Unix second 0. File times count units of 100 ns, so 10'000'000 of
    // them make one second.
    const std::uint64_t epoch = 116444736000000000ull;
    EXPECT_EQ(Peaks::fileTimeToUnix(epoch), 0);
    EXPECT_EQ(Peaks::fileTimeToUnix(epoch + 15'000'000), 1);  // truncated
    EXPECT_EQ(Peaks::fileTimeToUnix(epoch + 2147471999ull * 10'000'000), 2147471999);
    // One second past the last accepted time the result is -1 instead of a converted value.
    EXPECT_EQ(Peaks::fileTimeToUnix(epoch + 2147472000ull * 10'000'000), -1);
    // The tolerance of 60 seconds is inclusive and works in both directions.
    EXPECT_TRUE(Peaks::sameFileTime(1000, 1060));
    EXPECT_TRUE(Peaks::sameFileTime(1060, 1000));
    EXPECT_FALSE(Peaks::sameFileTime(1000, 1061));
    EXPECT_FALSE(Peaks::sameFileTime(-1, 2147471999));
}

// A stored file is used only while it still describes the wave's file.
TEST(Peaks, StoredFileUsedOnlyWhenItMatches) {
    MvTest::TempDir dir;
    const auto wav = dir / "w.wav";
    MvTest::sox({"-r", "22050", "-n", "-c", "1", "-b", "16", wav.string(), "synth", "30000s", "sine", "100"});
    const auto file = dir / "w.wav.reapeaks";
    // One change to a stored file, and whether the next Peaks must still take its entries from it.
    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> tamper;
        bool used;
    };
    // Adds to a 32-bit field in place. The fields sit at unaligned offsets such as 6 and 10, hence
    // memcpy; a negative d wraps modulo 2^32 and so subtracts.
    const auto add32 = [](std::vector<unsigned char>& b, std::size_t at, std::int64_t d) {
        std::uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        v = std::uint32_t(v + d);
        std::memcpy(b.data() + at, &v, 4);
    };
    // Offsets in the header: 4 channels, 5 level count, 6 rate, 10 time, 14 file size; 18 is the
    // first level's frames per peak.
    const Case cases[] = {
        {"untouched", [](auto&) {}, true},
        {"magic is not compared", [](auto& b) { b[0] = 'X'; }, true},
        {"time 60 s later", [&](auto& b) { add32(b, 10, 60); }, true},
        {"time 60 s earlier", [&](auto& b) { add32(b, 10, -60); }, true},
        {"time 61 s later", [&](auto& b) { add32(b, 10, 61); }, false},
        {"size differs", [&](auto& b) { add32(b, 14, 1); }, false},
        {"rate differs", [&](auto& b) { add32(b, 6, 1); }, false},
        {"channels differ", [](auto& b) { b[4] = 2; }, false},
        {"no levels", [](auto& b) { b[5] = 0; }, false},
        {"foreign level table", [&](auto& b) { add32(b, 18, 1); }, false},
        {"truncated", [](auto& b) { b.pop_back(); }, false},
        {"longer", [](auto& b) { b.push_back(0); }, false},
        {"header only", [](auto& b) { b.resize(10); }, false},
    };
    for (const Case& c : cases) {
        // A tampered file that counts as matching would be reused by the first Peaks below, so
        // each case starts from a newly built one.
        std::filesystem::remove(file);
        {
            Wave w(wide(wav));
            Peaks first(w, nullptr);
        }
        auto bytes = MvTest::readFile(file);
        ASSERT_GT(bytes.size(), 50u);
        bytes[42] = 0x39;  // a marker in the first entry's maximum: 0x3039 = 12345
        bytes[43] = 0x30;
        c.tamper(bytes);
        MvTest::writeFile(file, bytes);
        Wave w(wide(wav));
        Peaks again(w, nullptr);
        ASSERT_TRUE(again.hasBlock());
        again.selectLevel(0);
        // The marker survives only if the entries came from the file; a rebuild replaces it with
        // the real maximum.
        EXPECT_EQ(entry16(again.entries()) == 12345, c.used) << c.name;
        // A file not used is written anew.
        EXPECT_EQ(MvTest::readFile(file).size() == again.blockSize() && MvTest::readFile(file)[43] == 0x30,
                  c.used)
            << c.name;
    }

    // An edited or oversized wave never uses the file.
    std::filesystem::remove(file);
    Wave w(wide(wav));
    { Peaks first(w, nullptr); }
    auto bytes = MvTest::readFile(file);
    bytes[42] = 0x39;
    bytes[43] = 0x30;
    MvTest::writeFile(file, bytes);
    // Either flag means the samples no longer equal the file's, so the stored peaks are neither
    // read nor overwritten.
    for (std::uint8_t flag : {Wave::Cropped, Wave::Normalized}) {
        Wave v = w;
        v.flags = flag;
        Peaks p(v, nullptr);
        EXPECT_FALSE(p.save(v));  // modified: nothing written
        p.selectLevel(0);
        EXPECT_NE(entry16(p.entries()), 12345) << int(flag);
        EXPECT_EQ(MvTest::readFile(file), bytes) << int(flag);
    }
    Wave big = w;
    // The stored size has 32 bits. Adding 2^32 leaves the low half unchanged, so a check of that
    // half alone would wrongly accept the file.
    big.fileInfo.size += 1ull << 32;
    Peaks p(big, nullptr);
    p.selectLevel(0);
    EXPECT_NE(entry16(p.entries()), 12345);
}

// A wave of three channels stores two, so its own file never matches it: built anew each time.
TEST(Peaks, MoreThanTwoChannelsAreBuiltAnewEachTime) {
    MvTest::TempDir dir;
    const auto wav = dir / "three.wav";
    MvTest::sox({"-r", "22050", "-n", "-c", "3", "-b", "16", wav.string(), "synth", "6000s", "sine", "100"});
    const auto file = dir / "three.wav.reapeaks";
    {
        Wave w(wide(wav));
        Peaks first(w, nullptr);
    }
    auto bytes = MvTest::readFile(file);
    ASSERT_GT(bytes.size(), 50u);
    EXPECT_EQ(bytes[4], 2);
    bytes[42] = 0x39;
    bytes[43] = 0x30;
    MvTest::writeFile(file, bytes);
    Wave w(wide(wav));
    Peaks again(w, nullptr);
    again.selectLevel(0);
    EXPECT_NE(entry16(again.entries()), 12345);
    EXPECT_NE(MvTest::readFile(file), bytes);  // written anew
}

TEST(Peaks, ContextPlacesTheFile) {
    // Records each request: 0 asks for the path to read, 1 for the path to write. Both get the
    // same path, so a second Peaks finds what the first one wrote.
    struct Context : MvPlug::PeaksContext {
        std::u16string folder;
        std::vector<int> asked;
        std::u16string peakFilePath(const Wave&, int writing) override {
            asked.push_back(writing);
            return folder + u"/cached.reapeaks";
        }
    };
    MvTest::TempDir dir;
    const auto wav = dir / "c.wav";
    MvTest::sox({"-n", "-r", "8000", "-c", "1", wav.string(), "synth", "1", "sine", "50"});
    auto context = std::make_shared<Context>();
    context->folder = wide(dir.path());
    Wave w(wide(wav));
    {
        Peaks p(w, context.get());
        EXPECT_EQ(context.use_count(), 2);  // the peaks hold a reference
        EXPECT_EQ(context->asked, (std::vector<int>{0, 1}));
    }
    EXPECT_EQ(context.use_count(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "cached.reapeaks"));
    // The context's path replaces the place beside the wave; it is not an additional copy.
    EXPECT_FALSE(std::filesystem::exists(dir / "c.wav.reapeaks"));
    Peaks again(w, context.get());
    EXPECT_EQ(context->asked, (std::vector<int>{0, 1, 0}));  // read back, not rebuilt

    // With neither a path nor a context there is nowhere to write: the block exists, but saving
    // reports false.
    Wave pathless = bufferWave(6000, 1, 44100, [](unsigned, std::uint32_t) { return 0.1f; });
    Peaks memoryOnly(pathless, nullptr);
    EXPECT_TRUE(memoryOnly.hasBlock());
    EXPECT_FALSE(memoryOnly.save(pathless));
}

}  // namespace
