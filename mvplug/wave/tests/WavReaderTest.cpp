/*
 * Checks what a WAV file turns into once it is loaded as a Wave: samples, format fields, loops,
 * markers, tuning, tempo and error text. The input comes from three sources: sox, libsndfile, and
 * byte images put together by hand from Image chunks and wrapped by riff. Each test writes its
 * input to a temporary directory of its own and reads it back through loadPath or loadImage, or
 * through loadError where a refusal is expected; one case feeds a Wave from a ByteReader instead.
 * The order of chunks within an image is part of a test's input, because later chunks can override
 * earlier ones and a malformed chunk ends the scan.
 */
#include "WaveFixtures.h"
#include "mvlib/ByteReader.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>

using namespace WaveTest;
using MvPlug::Loop;
using MvPlug::Wave;

namespace {

// One sox encoding and what the loaded wave should report for it. The fields depth and kind
// describe the wave after loading, not the file: the 64-bit float row expects a depth of 32. In
// the a-law and u-law rows step is 1/32768 although depth is 8, since those codes expand to a
// 16-bit range.
struct SoxFormat {
    const char* name;
    std::vector<std::string> args;
    int channels;
    double step;  // one step of the source depth
    unsigned depth, kind;
};

}  // namespace

// Files written by sox decode to what sox itself decodes them to.
TEST(WavReader, SoxFilesMatchSoxDecode) {
    // In these rows kind follows depth: 8 goes with 1, 16 and 24 with 2, 32 with 3. The rows with
    // 3 and 6 channels cover frames of 9 and 12 bytes.
    const SoxFormat formats[] = {
        {"u8", {"-e", "unsigned-integer", "-b", "8"}, 1, 1.0 / 128, 8, 1},
        {"s16", {"-e", "signed-integer", "-b", "16"}, 2, 1.0 / 32768, 16, 2},
        {"s24", {"-e", "signed-integer", "-b", "24"}, 2, 1.0 / 8388608, 24, 2},
        {"s32", {"-e", "signed-integer", "-b", "32"}, 1, 1.0 / 2147483648.0, 32, 3},
        {"f32", {"-e", "floating-point", "-b", "32"}, 2, 1e-7, 32, 3},
        {"f64", {"-e", "floating-point", "-b", "64"}, 1, 1e-7, 32, 3},
        {"alaw", {"-e", "a-law"}, 1, 1.0 / 32768, 8, 1},
        {"ulaw", {"-e", "u-law"}, 2, 1.0 / 32768, 8, 1},
        {"s16x6", {"-e", "signed-integer", "-b", "16"}, 6, 1.0 / 32768, 16, 2},
        {"s24x3", {"-e", "signed-integer", "-b", "24"}, 3, 1.0 / 8388608, 24, 2},
    };
    MvTest::TempDir dir;
    for (auto& f : formats) {
        SCOPED_TRACE(f.name);
        auto path = dir / (std::string(f.name) + ".wav");
        std::vector<std::string> args{"-n", "-r", "22050", "-c", std::to_string(f.channels)};
        args.insert(args.end(), f.args.begin(), f.args.end());
        // Six generators are listed, as many as the widest row has channels, so that channels read
        // in the wrong order differ from the reference. The noise does no harm to the comparison,
        // because the reference is decoded from this same file and not synthesized again.
        args.insert(args.end(), {path.string(), "synth", "0.05", "sine", "300", "square", "200", "sawtooth",
                                 "150", "triangle", "90", "sine", "1000", "noise", "vol", "0.9"});
        MvTest::sox(args);
        Wave w = loadPath(path);
        auto ref = soxFloats(path);
        ASSERT_EQ(w.channels(), f.channels);
        // The reference is interleaved, so its length is frames times channels. This has to be an
        // ASSERT: the loop below indexes ref by frame and channel and would run past its end if
        // the counts differed.
        ASSERT_EQ(std::size_t(w.frames()) * f.channels, ref.size());
        // 0.05 s at 22050 Hz is 1102.5 frames, which sox rounds up to 1103.
        EXPECT_EQ(w.frames(), 1103u);
        EXPECT_EQ(w.sampleRate, 22050u);
        EXPECT_EQ(w.bitDepth, f.depth);
        EXPECT_EQ(w.sampleKind, f.kind);
        EXPECT_EQ(w.formatTag, Wave::TagWave);
        // With no marker or sampler chunk expected in the file, the wave spans its whole length,
        // has no loops, and keeps 255 as the root key, the value for "none given".
        EXPECT_EQ(w.start, 0u);
        EXPECT_EQ(w.end, w.frames());
        EXPECT_EQ(w.rootKey, 255);
        EXPECT_TRUE(w.loops.empty());
        EXPECT_EQ(w.name, u"" + MvLib::fromUtf8(f.name));
        EXPECT_FALSE(w.isModified());
        double worst = 0;
        for (std::uint32_t i = 0; i < w.frames(); ++i)
            for (int c = 0; c < f.channels; ++c)
                worst = std::max(worst, std::fabs(double(*w.samples.sampleAt(std::uint8_t(c), i)) -
                                                  ref[std::size_t(i) * f.channels + c]));
        // The floor matters for the s32 row alone: its step is about 4.7e-10, finer than a float
        // near full scale can hold, so 6e-8, about 2^-24, applies instead.
        EXPECT_LE(worst, std::max(f.step, 6e-8));  // float carries 24 bits
    }
}

// libsndfile's instrument call writes smpl loops and the root key.
TEST(WavReader, LibsndfileInstrumentLoops) {
    MvTest::TempDir dir;
    auto path = (dir / "inst.wav").string();
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    SF_INSTRUMENT inst{};
    inst.basenote = 64;
    inst.velocity_hi = 127;
    inst.key_hi = 127;
    inst.loop_count = 3;
    // The fields are mode, start, end and repeat count.
    inst.loops[0] = {SF_LOOP_FORWARD, 100, 199, 0};
    inst.loops[1] = {SF_LOOP_ALTERNATING, 200, 399, 0};
    inst.loops[2] = {SF_LOOP_BACKWARD, 10, 20, 0};
    ASSERT_EQ(sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
    std::vector<short> pcm(1000);
    // The ramp runs from -15000 to 14970, so it fits a short, and no two samples are equal, which
    // makes a shifted read visible.
    for (int i = 0; i < 1000; ++i) pcm[i] = short(i * 30 - 15000);
    sf_write_short(f, pcm.data(), 1000);
    // Closing has to come before the load, since libsndfile completes the header and flushes the
    // file at this point.
    sf_close(f);

    Wave w = loadPath(path);
    EXPECT_EQ(w.rootKey, 64);
    ASSERT_EQ(w.loops.size(), 3u);
    // Its loop ends are exclusive as ours are.
    const Loop expected[] = {Loop("1", 100, 199, Loop::Forward), Loop("2", 200, 399, Loop::Bidirectional),
                             Loop("3", 10, 20, Loop::Backward)};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.loops[i], expected[i]) << i;
    EXPECT_EQ(*w.samples.sampleAt(0, 999), float(999 * 30 - 15000) / 32768);
}

namespace {

// Negative values pass through uint16_t to keep their two's complement bits: -1000 is stored as
// 0xFC18.
Bytes pcm16(std::initializer_list<int> values) {
    Image i;
    for (int v : values) i.u16(std::uint16_t(v));
    return i.b;
}

// One channel of 16 bits makes a frame 2 bytes, so data4 holds 4 frames. Several tests rely on
// that 4 as the default end and as the limit for clamping.
const Bytes fmt16 = fmtBody(1, 1, 44100, 16);
const Bytes data4 = pcm16({0, 1000, -1000, 32767});

// The two tags mark a smpl chunk as the plug-in's own. Such a chunk replaces an earlier smpl and
// may use loop types that are ignored under other tags. The pitch fraction is fixed at 0.
Bytes ourSmpl(std::uint32_t unity, const std::vector<std::vector<std::uint32_t>>& loops) {
    return smplBody("MRV ", "ZLVX", unity, 0, loops);
}

// Each call overwrites the same x.wav, so the file on disk matches the latest image alone.
Wave loadImage(MvTest::TempDir& dir, const Bytes& image) {
    auto p = writeBytes(dir / "x.wav", image);
    return loadPath(p);
}

// Returns a complete chunk with its header, so callers append it with raw() and not chunk(). The
// id is a parameter because the reader treats "list" and "LIST" differently. Each label pairs the
// id of a cue point or loop with its text.
Bytes list(const std::string& id, const std::vector<std::pair<std::uint32_t, std::string>>& labels) {
    Image body;
    body.raw("adtl");
    for (auto& l : labels) body.chunk("labl", lablBody(l.first, l.second));
    Image c;
    c.chunk(id, body.b);
    return c.b;
}

// Returns the chunk body without a header, so callers wrap it with chunk("cue "). Each pair is a
// point's id and its frame; the frame goes into the last of the six 4-byte fields, and two points
// make 4 + 2 * 24 = 52 bytes.
Bytes cue(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& points) {
    Image b;
    b.u32(std::uint32_t(points.size()));
    for (auto& p : points) b.u32(p.first).u32(0).raw("data").u32(0).u32(0).u32(p.second);
    return b.b;
}

}  // namespace

TEST(WavReader, WhichChunkWins) {
    MvTest::TempDir dir;
    Image base;
    base.chunk("fmt ", fmt16).chunk("data", data4);

    // A second smpl from another program is ignored; one with our tags replaces the first.
    {
        Image i = base;
        // Loop entries are id, type, start, end, followed by nothing else here. The end in a smpl
        // chunk is inclusive while Loop's is exclusive, so 0 to 1 is expected back as 0 to 2.
        i.chunk("smpl", smplBody("ABCD", "EFGH", 60, 0, {{0, 0, 0, 1}}));
        i.chunk("smpl", smplBody("WXYZ", "QQQQ", 70, 0, {{0, 0, 1, 2}}));
        Wave w = loadImage(dir, riff(i.b));
        EXPECT_EQ(w.rootKey, 60);
        ASSERT_EQ(w.loops.size(), 1u);
        EXPECT_EQ(w.loops[0], Loop("1", 0, 2, Loop::Forward));
        // Appended to the same image, so the file now holds three smpl chunks and the tagged one
        // has to win over the first, not merely over an ignored one.
        i.chunk("smpl", ourSmpl(72, {{0, 1, 1, 3}}));
        w = loadImage(dir, riff(i.b));
        EXPECT_EQ(w.rootKey, 72);
        ASSERT_EQ(w.loops.size(), 1u);
        EXPECT_EQ(w.loops[0], Loop("1", 1, 4, Loop::Bidirectional));
    }
    // The later of inst and smpl sets the root key and fine tune.
    {
        Image a = base, b = base;
        // The first two inst bytes are the root key and the fine tune. The body has an odd length
        // of 7, so in b the smpl chunk after it is found only if the writer and the reader agree
        // on padding.
        a.chunk("smpl", smplBody("ABCD", "EFGH", 60, 0, {})).chunk("inst", {50, 20, 0, 0, 0, 0, 0});
        b.chunk("inst", {50, 20, 0, 0, 0, 0, 0}).chunk("smpl", smplBody("ABCD", "EFGH", 60, 0, {}));
        Wave wa = loadImage(dir, riff(a.b));
        EXPECT_EQ(wa.rootKey, 50);
        EXPECT_EQ(wa.fineTune, 20);
        Wave wb = loadImage(dir, riff(b.b));
        EXPECT_EQ(wb.rootKey, 60);
        // The later chunk replaces both values: the 20 from inst does not survive the smpl
        // fraction of 0.
        EXPECT_EQ(wb.fineTune, 0);
    }
    // The smpl fraction is a signed fraction of a semitone; the fine tune is folded after loading.
    {
        // A full semitone is 2^32, so 0x40000000 is a quarter, or 25 cents. INT32_MIN is minus
        // half a semitone: 60 with -50 cents is folded to 59 with +50. Read as unsigned, the last
        // two cases would give 75 and 50 cents above 60.
        struct Case {
            std::int32_t fraction;
            int root, fine;
        } cases[] = {{0x40000000, 60, 25}, {-0x40000000, 60, -25}, {INT32_MIN, 59, 50}};
        for (auto& c : cases) {
            // A fresh copy for each case is needed, because a second untagged smpl in one image
            // would be ignored and the first fraction would be tested again.
            Image i = base;
            i.chunk("smpl", smplBody("ABCD", "EFGH", 60, c.fraction, {}));
            Wave w = loadImage(dir, riff(i.b));
            EXPECT_EQ(w.rootKey, c.root) << c.fraction;
            EXPECT_EQ(w.fineTune, c.fine) << c.fraction;
        }
    }
    // acid: tempo always, root note only without inst and smpl.
    {
        Image acid;
        acid.u32(2).u16(0x0345).u16(0x8000).u32(0).u32(8).u16(4).u16(4).raw(
            Bytes{0, 0, 0xf0, 0x42});  // 120.0
        Image a = base, b = base;
        a.chunk("acid", acid.b);
        b.chunk("inst", {50, 0, 0, 0, 0, 0, 0}).chunk("acid", acid.b);
        Wave wa = loadImage(dir, riff(a.b));
        EXPECT_EQ(wa.tempo, 120.0f);
        EXPECT_EQ(wa.flags, Wave::TempoFromFile);
        // The root note field holds 0x0345, and its low byte alone becomes the root key.
        EXPECT_EQ(wa.rootKey, 0x45);
        Wave wb = loadImage(dir, riff(b.b));
        EXPECT_EQ(wb.tempo, 120.0f);
        // The inst key stands although acid comes later, so the rule that the later chunk wins
        // does not extend to acid.
        EXPECT_EQ(wb.rootKey, 50);
    }
}

TEST(WavReader, LoopTypesAndLabels) {
    MvTest::TempDir dir;
    Image base;
    base.chunk("fmt ", fmt16).chunk("data", data4);
    // Each entry is id, type, start and inclusive end. The ids begin at 2, which shows below that
    // default names come from the position and not from the id.
    const std::vector<std::vector<std::uint32_t>> loops = {{2, 0, 0, 0},  {3, 2, 0, 1},  {4, 1, 1, 2},
                                                           {5, 9, 0, 3},  {6, 32, 0, 1}, {7, 36, 1, 2},
                                                           {8, 37, 0, 3}, {9, 38, 0, 3}};
    // Types 32 to 37 are ours only under our tags.
    const Loop::Mode foreign[] = {Loop::Forward, Loop::Backward, Loop::Bidirectional, Loop::None,
                                  Loop::None,    Loop::None,     Loop::None,          Loop::None};
    // Both tables run parallel to loops. They differ at types 36 and 37 alone; 9, 32 and 38 give
    // None under either tag.
    const Loop::Mode ours[] = {Loop::Forward, Loop::Backward, Loop::Bidirectional, Loop::None,
                               Loop::None,    Loop::Slice,    Loop::PinnedSlice,   Loop::None};
    for (bool tagged : {false, true}) {
        Image i = base;
        i.chunk("smpl", smplBody(tagged ? "MRV " : "ABCD", tagged ? "ZLVX" : "EFGH", 60, 0, loops));
        Wave w = loadImage(dir, riff(i.b));
        // A loop of unknown type is kept with mode None and not dropped, so positions and names
        // stay in step with the chunk.
        ASSERT_EQ(w.loops.size(), loops.size());
        for (std::size_t k = 0; k < loops.size(); ++k) {
            EXPECT_EQ(w.loops[k].mode, (tagged ? ours : foreign)[k]) << tagged << " " << k;
            EXPECT_STREQ(w.loops[k].name, std::to_string(k + 1).c_str());
        }
    }
    // Labels of a lower-case list name loops and set markers; an upper-case LIST is skipped.
    for (const char* id : {"list", "LIST"}) {
        Image i = base;
        i.chunk("smpl", ourSmpl(60, {{2, 0, 0, 1}, {3, 0, 1, 2}}));
        i.chunk("cue ", cue({{0, 1}, {1, 3}}));
        // Ids 0 and 1 refer to the cue points at frames 1 and 3, id 2 to the first loop. Its text
        // is cut to nine characters, "a label l", and the second label for the same id changes
        // nothing. Loop 3 has no label and keeps its default name "2".
        i.raw(list(id, {{0, "zv:start"}, {1, "zv:end"}, {2, "a label longer than nine"}, {2, "second"}}));
        Wave w = loadImage(dir, riff(i.b));
        ASSERT_EQ(w.loops.size(), 2u);
        bool lower = id[0] == 'l';
        EXPECT_STREQ(w.loops[0].name, lower ? "a label l" : "1");
        EXPECT_STREQ(w.loops[1].name, "2");
        EXPECT_EQ(w.start, lower ? 1u : 0u);
        EXPECT_EQ(w.end, lower ? 3u : 4u);
    }
}

TEST(WavReader, ExtensibleContainers) {
    MvTest::TempDir dir;
    // Valid bits sit at the top of the container: 20 bits in 24 give 0x7FFFF0 as the highest
    // value. A valid count of 0 means the whole container. The depth expected is the valid count
    // rounded up to whole bytes, so 24 valid bits in 32 load as 24, and 12 in 16 as 16.
    struct Case {
        unsigned container, valid;
        Bytes plus, minus;  // full scale up and down
        unsigned depth, kind;
    } cases[] = {
        {24, 20, {0xf0, 0xff, 0x7f}, {0x00, 0x00, 0x80}, 24, 2},
        {32, 24, {0x00, 0xff, 0xff, 0x7f}, {0x00, 0x00, 0x00, 0x80}, 24, 2},
        {32, 0, {0xff, 0xff, 0xff, 0x7f}, {0x00, 0x00, 0x00, 0x80}, 32, 3},
        {16, 12, {0xf0, 0x7f}, {0x00, 0x80}, 16, 2},
    };
    for (auto& c : cases) {
        Image fmt;
        // The extension size of 22 counts the bytes after its own field: 2 for the valid bits, 4
        // for the mask and 16 for the sub-format, whose first two bytes are the format tag. With
        // the 16 basic bytes and the size field the chunk is 40 bytes long.
        fmt.raw(fmtBody(0xFFFE, 1, 8000, c.container)).u16(22).u16(c.valid).u32(4);
        fmt.raw(Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38,
                      0x9B, 0x71});
        Image i;
        i.chunk("fmt ", fmt.b).chunk("data", Image().raw(c.plus).raw(c.minus).b);
        Wave w = loadImage(dir, riff(i.b));
        ASSERT_EQ(w.frames(), 2u);
        // One step of the valid bits, 2^-19 for 20 of them. The highest value lies exactly that
        // far below 1.0, whereas the lowest is a power of two and must come out as exactly -1.
        double step = std::ldexp(1.0, 1 - int(c.valid ? c.valid : c.container));
        EXPECT_NEAR(*w.samples.sampleAt(0, 0), 1.0, step) << c.container << "/" << c.valid;
        EXPECT_EQ(*w.samples.sampleAt(0, 1), -1.0f);
        EXPECT_EQ(w.bitDepth, c.depth);
        EXPECT_EQ(w.sampleKind, c.kind);
    }
}

TEST(WavReader, FactCountNeverReachesPastTheData) {
    MvTest::TempDir dir;
    Image f;
    f.raw(Bytes{0, 0, 0x80, 0x3f, 0, 0, 0, 0xbf});
    Image i, j;
    // A fact count below what the data holds is obeyed: 1 of the 2 frames is loaded.
    i.chunk("fmt ", fmtBody(3, 1, 8000, 32)).chunk("fact", Image().u32(1).b).chunk("data", f.b);
    EXPECT_EQ(loadImage(dir, riff(i.b)).frames(), 1u);
    j.chunk("fmt ", fmtBody(3, 1, 8000, 32)).chunk("fact", Image().u32(1000000).b).chunk("data", f.b);
    // These 64 bytes would pass for 16 more float frames, so a reader that trusted the count would
    // find readable bytes here and not just the end of the file.
    j.chunk("junk", Bytes(64, 0x41));
    Wave w = loadImage(dir, riff(j.b));
    EXPECT_EQ(w.frames(), 2u);
    EXPECT_EQ(*w.samples.sampleAt(0, 1), -0.5f);
}

// Each refusal names the chunk, its place and the field that is wrong.
TEST(WavReader, RefusalsNameTheChunkAndThePlace) {
    MvTest::TempDir dir;
    auto p = (dir / "bad.wav").string();
    // The extension is written at its full length whatever extSize claims, so a refusal comes from
    // the field under test and not from missing bytes.
    auto ext = [](unsigned extSize, unsigned valid, unsigned sub) {
        Image fmt;
        fmt.raw(fmtBody(0xFFFE, 1, 8000, 24)).u16(extSize).u16(valid).u32(0).u16(sub).raw(Bytes(14, 0));
        return fmt.b;
    };
    // The sizes passed in hold whole frames of their format: 10 bytes are two 40-bit frames, 6 are
    // two 24-bit ones.
    auto withFmt = [](const Bytes& fmt, std::size_t dataBytes = 4) {
        return riff(Image().chunk("fmt ", fmt).chunk("data", Bytes(dataBytes, 0)).b);
    };
    // Places are offsets of chunk headers from the start of the file. The RIFF header takes 12
    // bytes, so a chunk after a 16-byte format chunk starts at 12 + 8 + 16 = 36, and a format
    // chunk after data4 at 12 + 8 + 8 = 28.
    const std::string fmtAt = "Invalid format chunk at byte 12: ";
    const std::string rateAt = "Invalid sample rate in the format chunk at byte 12: ";
    const std::string range = " Hz, where a wave's rate lies from 1000 to 1048575 Hz";
    // The error is the text after "Could not load", the path and " / ". A stopped scan is reported
    // here because a required chunk was not found before it; once both have been read, a bad later
    // chunk does not prevent loading.
    struct Case {
        const char* what;
        Bytes image;
        std::string error;
    } cases[] = {
        {"no fmt", riff(Image().chunk("data", data4).b), "Invalid wav: no \"fmt \" chunk"},
        {"no data", riff(Image().chunk("fmt ", fmt16).b), "Invalid wav: no \"data\" chunk"},
        {"data past the end",
         [] {
             Image i;
             // The header is written with raw and u32 because the size has to be false: it claims
             // 1000 bytes where 8 follow.
             i.chunk("fmt ", fmt16).raw("data").u32(1000).raw(data4);
             return riff(i.b);
         }(),
         "Invalid wav: no \"data\" chunk; the chunk scan stopped: the \"data\" chunk at byte 36 claims 1000 "
         "bytes, but 8 remain"},
        {"fmt too short",
         riff(Image().chunk("fmt ", Bytes(fmt16.begin(), fmt16.begin() + 14)).chunk("data", data4).b),
         "Invalid wav: no \"fmt \" or \"data\" chunk; the chunk scan stopped: the \"fmt \" chunk at byte 12 "
         "holds 14 bytes, fewer than its 16"},
        {"short label before the data",
         [] {
             Image adtl;
             adtl.raw("adtl").chunk("labl", Bytes(3, 0));
             return riff(Image().chunk("fmt ", fmt16).chunk("list", adtl.b).b);
         }(),
         "Invalid wav: no \"data\" chunk; the chunk scan stopped: a label in the \"list\" chunk at byte 36 "
         "holds 3 bytes, fewer than its 8"},
        {"unprintable id past the end", riff(Image().chunk("fmt ", fmt16).raw("\x01\x02\x03\x04").u32(99).b),
         "Invalid wav: no \"data\" chunk; the chunk scan stopped: the 0x01020304 chunk at byte 36 claims 99 "
         "bytes, but 0 remain"},
        {"adpcm", withFmt(fmtBody(2, 1, 8000, 4)), "Unsupported format tag 2 in the format chunk at byte 12"},
        {"tag 0", withFmt(fmtBody(0, 1, 8000, 16)),
         "Unsupported format tag 0 in the format chunk at byte 12"},
        {"tag ffff", withFmt(fmtBody(0xFFFF, 1, 8000, 16)),
         "Unsupported format tag 65535 in the format chunk at byte 12"},
        {"no channels", withFmt(fmtBody(1, 0, 8000, 16)), fmtAt + "0 channels, where a wave has 1 to 255"},
        {"256 channels", withFmt(fmtBody(1, 256, 8000, 16)),
         fmtAt + "256 channels, where a wave has 1 to 255"},
        {"no bits", withFmt(fmtBody(1, 1, 8000, 0)), fmtAt + "0 bits per sample"},
        {"40-bit pcm", withFmt(fmtBody(1, 1, 8000, 40), 10),
         fmtAt + "40 bits per PCM sample, where 32 is the most"},
        {"24-bit float", withFmt(fmtBody(3, 1, 8000, 24), 6),
         fmtAt + "24 bits per float sample, where 32 or 64 are possible"},
        {"extension size 0", withFmt(ext(0, 24, 1), 6),
         fmtAt + "an extensible format with an extension size of 0"},
        {"nested extensible", withFmt(ext(22, 24, 0xFFFE), 6),
         "Unsupported sub-format tag 65534 in the format chunk at byte 12"},
        {"valid bits beyond container", withFmt(ext(22, 28, 1), 6),
         fmtAt + "28 valid bits in a 24-bit container"},
        {"extensible cut short",
         riff(Image().chunk("data", data4).chunk("fmt ", fmtBody(0xFFFE, 1, 8000, 16)).b),
         "Invalid format chunk at byte 28: the extensible format's 40 bytes run past the end of the file"},
        {"bytes after the last chunk", riff(Image().chunk("fmt ", fmt16).raw("junk").b),
         "Invalid wav: no \"data\" chunk; the chunk scan stopped: 4 bytes at byte 36 are too few for a chunk "
         "header"},
        {"rate 0", withFmt(fmtBody(1, 1, 0, 16)), rateAt + "0" + range},
        {"rate 1 Hz", withFmt(fmtBody(1, 1, 1, 16)), rateAt + "1" + range},
        {"rate 999 Hz", withFmt(fmtBody(1, 1, 999, 16)), rateAt + "999" + range},
        {"rate 1048576 Hz", withFmt(fmtBody(1, 1, 1048576, 16)), rateAt + "1048576" + range},
        {"rate 2^32 - 1", withFmt(fmtBody(3, 2, 0xFFFFFFFF, 32), 8), rateAt + "4294967295" + range},
        {"riff header only", Image().raw("RIFF").u32(4).raw("WAVE").b, "Unsupported format"},
        {"not a wave", Image().raw("RIFX").u32(4).raw("WAVEfmt ").b, "Unsupported format"},
    };
    for (auto& c : cases) {
        writeBytes(p, c.image);
        EXPECT_EQ(loadError(p), "Could not load " + p + " / " + c.error) << c.what;
    }
    // A match at position 0 makes this a test of the prefix; the reason that follows is left open.
    EXPECT_EQ(
        loadError(dir / "missing.wav").rfind("Could not load " + (dir / "missing.wav").string() + " / ", 0),
        0u);
    // The rates at either end of the range load.
    for (std::uint32_t rate : {1000u, 1048575u}) {
        writeBytes(p, withFmt(fmtBody(1, 1, rate, 16)));
        EXPECT_EQ(loadPath(p).sampleRate, rate);
    }
    // A wave image inside a state is taken with the rate it was saved with:
    // the state was this plug-in's own.
    const Bytes image = withFmt(fmtBody(1, 1, 1, 16));
    MvLib::IO::ByteReader r(image.data(), image.size());
    // The same 1 Hz image is refused in the table above when it comes from a file, so the limit on
    // the rate must stay out of this constructor's path.
    EXPECT_EQ(Wave(u"embedded", 1, 1, r).sampleRate, 1u);
}

// Every truncation of a good file loads fewer frames or fails cleanly, never
// reading outside the file.
TEST(WavReader, TruncatedAndCorruptedFiles) {
    MvTest::TempDir dir;
    Image i;
    // Eight 16-bit values in two channels make 4 frames.
    i.chunk("fmt ", fmtBody(1, 2, 8000, 16)).chunk("data", pcm16({1, 2, 3, 4, 5, 6, 7, 8}));
    i.chunk("smpl", ourSmpl(60, {{2, 0, 0, 3}})).chunk("cue ", cue({{0, 1}, {1, 3}}));
    i.raw(list("list", {{0, "zv:start"}, {1, "zv:end"}, {2, "loop"}}));
    i.chunk("acid", Bytes(24, 0));
    const Bytes good = riff(i.b);
    auto p = dir / "t.wav";
    // Cuts at each length from 1 byte to one short of the whole, so they fall inside headers as
    // well as bodies.
    for (std::size_t n = 1; n < good.size(); ++n) {
        writeBytes(p, Bytes(good.begin(), good.begin() + n));
        try {
            Wave w = loadPath(p);
            // Whatever the cut leaves of the loops and markers, start <= end <= frames has to
            // hold, and no loop may end past the last frame.
            EXPECT_LE(w.end, w.frames());
            EXPECT_LE(w.start, w.end);
            for (auto& l : w.loops) EXPECT_LE(l.end, w.frames());
        } catch (const std::runtime_error& e) {
            // The exception's own text stops at the path; the reason that loadError shows after "
            // / " is not part of it. An exception of another type would escape this handler and
            // fail the test.
            EXPECT_EQ(std::string(e.what()), "Could not load " + p.string());
        }
    }
    // Loops and markers beyond the samples are clamped to the wave.
    Image j;
    // With 4 frames, the loop from 2 to 99 becomes 2 to 4, and the one from 50 to 60 becomes an
    // empty loop at 4 that is still kept.
    j.chunk("fmt ", fmt16).chunk("data", data4).chunk("smpl", ourSmpl(60, {{2, 0, 2, 99}, {3, 0, 50, 60}}));
    j.chunk("cue ", cue({{0, 70}, {1, 80}})).raw(list("list", {{0, "zv:start"}, {1, "zv:end"}}));
    Wave w = loadImage(dir, riff(j.b));
    EXPECT_EQ(w.loops[0], Loop("1", 2, 4, Loop::Forward));
    EXPECT_EQ(w.loops[1], Loop("2", 4, 4, Loop::Forward));
    EXPECT_EQ(w.start, 4u);
    EXPECT_EQ(w.end, 4u);
    // A loop count that the chunk cannot hold ends the scan: no loops, the root key of the chunk is not
    // taken.
    Image k;
    k.chunk("fmt ", fmt16).chunk("data", data4);
    Bytes smpl = ourSmpl(61, {{2, 0, 0, 1}});
    // Offset 28 is the low byte of the loop count, after seven 4-byte fields. The body has 36 + 24
    // = 60 bytes, but two loops would need 84.
    smpl[28] = 2;
    k.chunk("smpl", smpl);
    Wave wk = loadImage(dir, riff(k.b));
    EXPECT_TRUE(wk.loops.empty());
    EXPECT_EQ(wk.rootKey, 255);
}
