/*
 * Saves waves built in memory and checks the resulting WAV files from three sides: against a
 * hand-built byte image, through outside readers, and by loading them back with the project's own
 * reader. Generated samples pass from a small wave builder into save, which also changes the wave
 * itself, so several tests look at the object as well as the file. Each test works in its own
 * temporary folder. The last test covers failure, where neither the wave nor the folder may
 * change.
 */
#include "WaveFixtures.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <bit>
#include <cmath>
#include <filesystem>

using namespace WaveTest;
using MvPlug::Loop;
using MvPlug::SampleBuffer;
using MvPlug::Wave;

namespace {

// Fills the buffer through a plain function pointer, so a lambda passed here must not capture. The
// wave starts without a root key (255), tempo or loops, which leaves the optional chunks out until
// a test sets something that needs them. The buffer is moved into the wave and must be filled
// before that.
Wave makeWave(std::uint32_t frames, std::uint8_t channels, std::uint8_t depth, std::uint8_t kind,
              float (*f)(std::uint32_t, unsigned)) {
    SampleBuffer b(frames, channels);
    for (unsigned c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < frames; ++i) *b.sampleAt(std::uint8_t(c), i) = f(i, c);
    return Wave(std::move(b), 44100, depth, kind, Wave::TagUnknown, 255, 0, 0, nullptr, -1);
}

// The peak of 0.9 stays below full scale, so clamping never hides a scaling error. Each channel
// runs at a different multiple of the base frequency, which makes swapped channels show up in a
// comparison.
float sweep(std::uint32_t i, unsigned c) {
    return float(std::sin(0.01 * i * (c + 1)) * 0.9);
}

std::u16string u16(const std::filesystem::path& p) {
    return MvLib::fromUtf8(p.string());
}

}  // namespace

// The layout of everything written, field by field.
TEST(WavWriter, ByteExactImage) {
    MvTest::TempDir dir;
    SampleBuffer b(2, 2);
    *b.sampleAt(0, 0) = 0.5f;
    *b.sampleAt(1, 0) = 1.0f;
    *b.sampleAt(0, 1) = -1.0f;
    *b.sampleAt(1, 1) = -0.25f;
    // The key and fine tune reach the file twice: inst holds them as the bytes 60 and 0xF6 (-10),
    // smpl as 60 and a fraction of a semitone in 1/2^32 steps, -0.10 * 4294967296 = -429496729.6,
    // rounded to -429496730.
    Wave w(std::move(b), 44100, 16, 2, Wave::TagUnknown, 60, -10, 120.0f, nullptr, -1);
    w.start = 1;
    w.end = 2;
    w.loops = {Loop("ab", 0, 2, Loop::Forward), Loop("xyz", 1, 1, Loop::Slice)};
    w.save(u16(dir / "out.wav"));

    Image c;
    c.chunk("fmt ", fmtBody(1, 2, 44100, 16));
    // Samples go out frame by frame, scaled by 32767 and rounded to the nearest integer: 0.5 gives
    // 16383.5 and so 16384, while -0.25 gives -8191.75 and so -8192. The buffer is addressed by
    // channel first, so both values at frame 0 come before those at frame 1.
    c.chunk("data", Image().u16(16384).u16(32767).u16(std::uint16_t(-32767)).u16(std::uint16_t(-8192)).b);
    c.chunk("inst", {60, 0xF6, 0, 0, 0, 0, 0});
    Image smpl;
    // 22675 is the sample period in nanoseconds, 1000000000 / 44100 with the fraction cut off.
    smpl.raw("MRV ZLVX").u32(22675).u32(60).u32(std::uint32_t(-429496730)).u32(0).u32(0).u32(2).u32(0);
    // The end in a smpl loop is its last frame, while Loop::end is one past it, so 0 to 2 is
    // stored as 0 and 1. The empty loop at 1 has no last frame and is stored with end equal to
    // start. Loop ids continue after the two cue ids, hence 2 and 3.
    smpl.u32(2).u32(0).u32(0).u32(1).u32(0).u32(0);
    smpl.u32(3).u32(36).u32(1).u32(1).u32(0).u32(0);
    c.chunk("smpl", smpl.b);
    Image cue;
    // Two points with ids 0 and 1; the wave's start (1) and end (2) sit in the last field of each.
    cue.u32(2).u32(0).u32(0).u32(0).u32(0).u32(0).u32(1).u32(1).u32(0).u32(0).u32(0).u32(0).u32(2);
    c.chunk("cue ", cue.b);
    Image adtl;
    adtl.raw("adtl");
    // The explicit length keeps the zero bytes, since a std::string built from a bare literal
    // stops at the first one. Start and end labels carry one terminator, but loop names fill a
    // fixed 10 bytes, which leaves room for nine characters. The id ties each label to its cue
    // point or loop.
    adtl.chunk("labl", Image().u32(0).raw(std::string("zv:start\0", 9)).b);
    adtl.chunk("labl", Image().u32(1).raw(std::string("zv:end\0", 7)).b);
    adtl.chunk("labl", Image().u32(2).raw(std::string("ab\0\0\0\0\0\0\0\0", 10)).b);
    adtl.chunk("labl", Image().u32(3).raw(std::string("xyz\0\0\0\0\0\0\0", 10)).b);
    c.chunk("list", adtl.b);
    c.chunk("acid", Image()
                        .u32(6)
                        .u16(60)
                        .u16(0x8000)
                        .u32(0)
                        .u32(0)
                        .u16(4)
                        .u16(4)
                        .u32(std::bit_cast<std::uint32_t>(120.0f))
                        .b);
    EXPECT_EQ(MvTest::readFile(dir / "out.wav"), riff(c.b));

    // Saving made it a plain WAV wave of that path.
    EXPECT_EQ(w.formatTag, Wave::TagWave);
    EXPECT_EQ(w.name, u"out");
    EXPECT_EQ(w.flags, 0);
    EXPECT_FALSE(w.isModified());
    Wave back = loadPath(dir / "out.wav");
    ASSERT_EQ(back.loops.size(), 2u);
    EXPECT_EQ(back.loops[0], w.loops[0]);
    EXPECT_EQ(back.loops[1], Loop("xyz", 1, 2, Loop::Slice));  // the empty loop comes back one frame long
    EXPECT_EQ(back.start, 1u);
    EXPECT_EQ(back.end, 2u);
    EXPECT_EQ(back.rootKey, 60);
    EXPECT_EQ(back.fineTune, -10);
    EXPECT_EQ(back.tempo, 120.0f);
}

TEST(WavWriter, OptionalChunksOnlyWhenNeeded) {
    MvTest::TempDir dir;
    Wave w = makeWave(10, 1, 16, 2, sweep);
    w.save(u16(dir / "plain.wav"));
    auto bytes = MvTest::readFile(dir / "plain.wav");
    std::string s(bytes.begin(), bytes.end());
    EXPECT_EQ(s.find("cue "), std::string::npos);
    EXPECT_EQ(s.find("list"), std::string::npos);
    EXPECT_EQ(s.find("acid"), std::string::npos);
    EXPECT_NE(s.find("smpl"), std::string::npos);
    EXPECT_NE(s.find("inst"), std::string::npos);
    // An end short of the 10 frames can't be left implicit, so this one change brings in both the
    // cue points and their labels.
    w.end = 9;
    w.save(u16(dir / "marked.wav"));
    bytes = MvTest::readFile(dir / "marked.wav");
    s.assign(bytes.begin(), bytes.end());
    EXPECT_NE(s.find("cue "), std::string::npos);
    EXPECT_NE(s.find("list"), std::string::npos);
}

TEST(WavWriter, ClampsAtFullScale) {
    MvTest::TempDir dir;
    struct Case {
        std::uint8_t depth, kind;
        // Scaling uses the positive maximum, so -1.0 lands one step above the lowest code and only
        // values beyond full scale reach it. In 8 bits, stored around 128, -1.0 becomes 128 - 127
        // = 1 and -2.0 clamps to 0.
        Bytes expected;  // data of the samples 2.0, -2.0, 1.0, -1.0
    } cases[] = {
        {8, 1, {255, 0, 255, 1}},
        {16, 2, {0xff, 0x7f, 0x00, 0x80, 0xff, 0x7f, 0x01, 0x80}},
        {24, 2, {0xff, 0xff, 0x7f, 0x00, 0x00, 0x80, 0xff, 0xff, 0x7f, 0x01, 0x00, 0x80}},
    };
    for (auto& c : cases) {
        Wave w = makeWave(4, 1, c.depth, c.kind,
                          [](std::uint32_t i, unsigned) { return float(i < 2 ? 2 : 1) * (i % 2 ? -1 : 1); });
        auto p = dir / "clamp.wav";
        w.save(u16(p));
        auto bytes = MvTest::readFile(p);
        std::string s(bytes.begin(), bytes.end());
        std::size_t at = s.find("data");
        ASSERT_NE(at, std::string::npos);
        // The sample bytes begin 8 past the match, after the four-letter id and the 32-bit size.
        EXPECT_EQ(Bytes(bytes.begin() + at + 8, bytes.begin() + at + 8 + c.expected.size()), c.expected)
            << int(c.depth);
    }
}

// Other programs read what we write: sox the samples, Python's wave module the
// PCM header, libsndfile the loops and root key.
TEST(WavWriter, OutsideReadersAgree) {
    MvTest::TempDir dir;
    struct Case {
        std::uint8_t depth, kind, channels;
        // Largest difference allowed between a sample and its decoded value, two quantisation
        // steps for the integer formats. Float data has no such step, which leaves only the 1e-7
        // added at the comparison.
        double step;
        const char* soxEncoding;
    } cases[] = {
        {8, 1, 1, 2.0 / 127, "Unsigned Integer PCM"},  // written x 127, read x 1/128
        {16, 2, 2, 2.0 / 32767, "Signed Integer PCM"},
        {24, 2, 3, 2.0 / 8388607, "Signed Integer PCM"},
        {32, 3, 2, 0, "Floating Point PCM"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.depth));
        Wave w = makeWave(500, c.channels, c.depth, c.kind, sweep);
        w.rootKey = 62;
        w.loops = {Loop("one", 10, 100, Loop::Forward), Loop("two", 50, 300, Loop::Bidirectional),
                   Loop("three", 0, 500, Loop::Backward)};
        auto p = dir / ("out" + std::to_string(c.depth) + ".wav");
        w.save(u16(p));

        auto ref = soxFloats(p);
        ASSERT_EQ(ref.size(), 500u * c.channels);
        for (std::uint32_t i = 0; i < 500; ++i)
            for (unsigned ch = 0; ch < c.channels; ++ch)
                ASSERT_NEAR(ref[i * c.channels + ch], *w.samples.sampleAt(std::uint8_t(ch), i),
                            c.step + 1e-7);
        auto info = MvTest::run({"soxi", "-e", p.string()});
        EXPECT_EQ(info.out, std::string(c.soxEncoding) + "\n");

        // Of the cases above, only 8-bit mono and 16-bit stereo get through this condition.
        if (c.kind != 3 && c.depth <= 16) {
            auto r = MvTest::python(
                "import wave,sys\nw=wave.open(sys.argv[1])\n"
                "print(w.getnchannels(),w.getsampwidth(),w.getframerate(),w.getnframes())",
                {p.string()});
            EXPECT_EQ(r.out, std::to_string(c.channels) + " " + std::to_string(c.depth / 8) + " 44100 500\n")
                << r.err;
        }

        // libsndfile wants the format field zero when it opens a file for reading.
        SF_INFO sfinfo{};
        SNDFILE* f = sf_open(p.string().c_str(), SFM_READ, &sfinfo);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        SF_INSTRUMENT inst{};
        ASSERT_EQ(sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
        EXPECT_EQ(inst.basenote, 62);
        ASSERT_EQ(inst.loop_count, 3);
        EXPECT_EQ(inst.loops[0].mode, SF_LOOP_FORWARD);
        EXPECT_EQ(inst.loops[0].start, 10u);
        // libsndfile reports the end as one past the last frame, so the stored 99 comes back as
        // 100, the same convention as Loop::end.
        EXPECT_EQ(inst.loops[0].end, 100u);
        EXPECT_EQ(inst.loops[1].mode, SF_LOOP_ALTERNATING);
        EXPECT_EQ(inst.loops[2].mode, SF_LOOP_BACKWARD);
        EXPECT_EQ(inst.loops[2].end, 500u);
        sf_close(f);
    }
}

// What we write reads back as the same wave, pitch included.
TEST(WavWriter, RoundTripKeepsEverything) {
    MvTest::TempDir dir;
    struct Case {
        std::uint8_t depth, kind, root;
        std::int8_t fine;
    } cases[] = {{8, 1, 60, 0},   {16, 2, 60, 49},  {16, 2, 60, 50},   {24, 2, 61, -50},
                 {32, 3, 0, -30}, {32, 3, 127, 40}, {16, 2, 255, -20}, {24, 2, 100, 1}};
    for (auto& c : cases) {
        Wave w = makeWave(64, 2, c.depth, c.kind, sweep);
        w.rootKey = c.root;
        w.fineTune = c.fine;
        w.start = 3;
        w.end = 60;
        w.tempo = 97.5f;
        w.loops = {Loop("123456789", 0, 0, Loop::None), Loop("b", 5, 64, Loop::Slice),
                   Loop("c", 7, 9, Loop::PinnedSlice), Loop(8, 9, Loop::Forward)};
        auto p = dir / "rt.wav";
        w.save(u16(p));
        Wave back = loadPath(p);
        SCOPED_TRACE(int(c.depth) * 1000 + c.fine);
        EXPECT_EQ(back.bitDepth, c.depth);
        EXPECT_EQ(back.sampleKind, c.kind);
        EXPECT_EQ(back.start, 3u);
        EXPECT_EQ(back.end, 60u);
        EXPECT_EQ(back.tempo, 97.5f);
        EXPECT_EQ(back.flags, Wave::TempoFromFile);
        ASSERT_EQ(back.loops.size(), 4u);
        // An empty loop is written with end = start and reads back one frame long.
        EXPECT_EQ(back.loops[0], Loop("123456789", 0, 1, Loop::None));
        EXPECT_EQ(back.loops[1], w.loops[1]);
        EXPECT_EQ(back.loops[2], w.loops[2]);
        EXPECT_EQ(back.loops[3], Loop(8, 9, Loop::Forward));
        if (c.root != 255) {
            // Compared as total cents because one pitch has two spellings at the half semitone:
            // key 60 with +50 and key 61 with -50 are both 6050. Without a root key there is no
            // such sum, and only the 255 must survive.
            EXPECT_EQ(back.rootKey * 100 + back.fineTune, c.root * 100 + c.fine);
        } else {
            EXPECT_EQ(back.rootKey, 255);
        }
        // Only float data comes back bit for bit; the integer formats round each sample.
        if (c.kind == 3) {
            EXPECT_EQ(back.samples, w.samples);
        }
    }
}

TEST(WavWriter, BadFormatAndFailedSaveChangeNothing) {
    MvTest::TempDir dir;
    Wave w = makeWave(8, 1, 16, 2, sweep);
    w.save(u16(dir / "first.wav"));
    w.loops.push_back(Loop("x", 1, 2, Loop::Forward));
    w.flags = Wave::Normalized;
    // Taken after the new loop and flag are set, so the comparison below shows that a failed save
    // neither keeps part of its changes nor clears the pending ones.
    const Wave before(w);
    // A folder already bearing the target name makes the save fail whatever the wave holds.
    std::filesystem::create_directory(dir / "taken.wav");
    try {
        w.save(u16(dir / "taken.wav"));
        FAIL() << "saved over a folder";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not save first as " + (dir / "taken.wav").string());
        // And why, behind it.
        EXPECT_GT(errorChain(e).size(), std::string(e.what()).size()) << errorChain(e);
    }
    EXPECT_EQ(w, before);
    EXPECT_EQ(w.flags, Wave::Normalized);
    std::size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++entries;
    EXPECT_EQ(entries, 2u);  // first.wav and the folder; no temporary file left

    // Sample kind 0 matches none of the kinds saved elsewhere in these tests. It must be refused
    // with no file left under the target name.
    Wave bad = makeWave(8, 1, 16, 0, sweep);
    EXPECT_THROW(bad.save(u16(dir / "bad.wav")), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.wav"));
}
