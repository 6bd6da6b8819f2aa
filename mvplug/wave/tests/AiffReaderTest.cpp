/*
 * Checks the AIFF and AIFC reader against files from sox and libsndfile and against images built
 * byte by byte. The builders nest: comm and ssnd make chunk bodies, beChunk adds the id and size,
 * and form wraps the chunks in the outer header. The result is written to a temporary folder and
 * loaded through the normal path, so the format detection and the error wrapping of Wave::load are
 * tested too.
 */
#include "WaveFixtures.h"
#include "mvplug/wave/AiffFormat.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

using namespace WaveTest;
using MvPlug::Loop;
using MvPlug::Wave;

namespace {

// libsndfile writes a file from a known signal and decodes it back as floats.
std::vector<float> sndfileWrite(const std::string& path, int format, int channels, int frames,
                                const SF_INSTRUMENT* inst = nullptr) {
    // Returns what libsndfile decodes from the file, not the signal that went in, so the losses of
    // the encoding are already in the reference.
    SF_INFO info{};
    info.samplerate = 32000;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A gtest ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // here and the next line leaves with an empty result.
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f) return {};
    if (inst) sf_command(f, SFC_SET_INSTRUMENT, const_cast<SF_INSTRUMENT*>(inst), sizeof *inst);
    std::vector<double> v(std::size_t(frames) * channels);
    // Channel c has c + 1 times the base frequency and its own phase, so swapped channels would
    // show. Every seventh frame drops to a fifth of its level, which gives large steps between
    // neighbouring samples. The peak of 0.8 stays clear of clipping.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[std::size_t(i) * channels + c] =
                0.8 * std::sin(0.013 * i * (c + 1) + c) * (i % 7 == 0 ? 0.2 : 1.0);
    sf_writef_double(f, v.data(), frames);
    sf_close(f);
    f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> back(std::size_t(frames) * channels);
    sf_readf_float(f, back.data(), frames);
    sf_close(f);
    return back;
}

// Encodes a rate of zero or more as the 80-bit float of a COMM chunk; no sign bit is written. For
// 8000, frexp gives m = 0.9765625 and e = 13, so the exponent field is 12 + 16383 = 0x400B and the
// mantissa starts with 0xFA.
Bytes ext80(double rate) {
    int e;
    double m = std::frexp(rate, &e);  // rate = m * 2^e, m in [0.5, 1)
    // As m is at least 0.5, the product has its top bit set, which is the explicit integer bit of
    // this format. A rate of 0 gives a zero mantissa, which still means 0 whatever the exponent
    // field holds.
    std::uint64_t mant = std::uint64_t(std::ldexp(m, 64));
    Image i;
    i.be16(unsigned(e - 1 + 16383)).be32(std::uint32_t(mant >> 32)).be32(std::uint32_t(mant));
    return i.b;
}

// The FORM size counts the four type bytes and the chunks but not the eight bytes before them. The
// first chunk thus starts at byte 12, the place the expected error texts name.
Bytes form(const std::string& type, const Bytes& chunks) {
    Image i;
    i.raw("FORM").be32(std::uint32_t(chunks.size() + 4)).raw(type).raw(chunks);
    return i.b;
}

// The plain body has 18 bytes: channels at 0, frames at 2, sample size at 6 and the rate, here
// 8000 Hz, at 8. A compression adds its four-byte id and a counted name of 1 + 4 bytes, 27 in all.
// The casts let a test pass -2 channels, stored as 0xFFFE.
Bytes comm(int channels, std::uint32_t frames, int bits, const std::string& compression = "") {
    Image i;
    i.be16(std::uint16_t(channels)).be32(frames).be16(std::uint16_t(bits)).raw(ext80(8000));
    if (!compression.empty()) i.raw(compression).u8(4).raw("name");
    return i.b;
}

// The two zero words are the data offset and the block size, so the samples start right after
// them, at byte 8 of the body.
Bytes ssnd(const Bytes& samples) {
    return Image().be32(0).be32(0).raw(samples).b;
}

}  // namespace

// Loads one file per encoding and compares each sample with a second decoder's output. The field
// step is the largest deviation allowed: one step of the sample size for integer formats, about
// the rounding of a float for the others. Note the expected kinds: 8-bit and G.711 sources count
// as unsigned 8-bit, and 32-bit integers as float.
TEST(AiffReader, SoxAndLibsndfileFiles) {
    MvTest::TempDir dir;
    struct Case {
        const char* name;
        int format;  // libsndfile format, or 0 for sox
        std::vector<std::string> sox;
        int channels;
        double step;
        unsigned depth, kind;
    } cases[] = {
        {"sox16.aiff", 0, {"-b", "16", "-e", "signed-integer"}, 2, 1.0 / 32768, 16, 2},
        {"sox24.aiff", 0, {"-b", "24", "-e", "signed-integer"}, 1, 1.0 / 8388608, 24, 2},
        {"sox8.aiff", 0, {"-b", "8", "-e", "signed-integer"}, 1, 1.0 / 128, 8, 1},
        {"soxf32.aifc", 0, {"-e", "floating-point", "-b", "32"}, 2, 1e-7, 32, 3},
        {"soxf64.aifc", 0, {"-e", "floating-point", "-b", "64"}, 1, 1e-7, 32, 3},
        {"s32.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, {}, 2, 6e-8, 32, 3},
        {"alaw.aifc", SF_FORMAT_AIFF | SF_FORMAT_ALAW, {}, 1, 1.0 / 32768, 8, 1},
        {"ulaw.aifc", SF_FORMAT_AIFF | SF_FORMAT_ULAW, {}, 2, 1.0 / 32768, 8, 1},
        {"dwvw16.aifc", SF_FORMAT_AIFF | SF_FORMAT_DWVW_16, {}, 1, 1.0 / 32768, 16, 2},
        {"dwvw24.aifc", SF_FORMAT_AIFF | SF_FORMAT_DWVW_24, {}, 1, 1.0 / 8388608, 24, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = dir / c.name;
        std::vector<float> ref;
        if (c.format == 0) {
            // The file comes from sox's null input and is synthesised for 0.03 seconds at 32000
            // Hz, which makes 960 frames.
            std::vector<std::string> args{"-n", "-r", "32000", "-c", std::to_string(c.channels)};
            args.insert(args.end(), c.sox.begin(), c.sox.end());
            args.insert(args.end(),
                        {p.string(), "synth", "0.03", "sine", "300", "sawtooth", "50", "vol", "0.9"});
            MvTest::sox(args);
            ref = soxFloats(p);
        } else {
            ref = sndfileWrite(p.string(), c.format, c.channels, 997);
        }
        Wave w = loadPath(p);
        ASSERT_EQ(w.channels(), c.channels);
        // libsndfile's G.711 AIFC declares one frame more than it was given.
        ASSERT_GE(std::size_t(w.frames()) * c.channels, ref.size());
        // One extra frame is tolerated, so a mono file of 997 frames may load as 997 or 998.
        ASSERT_LE(std::size_t(w.frames()) * c.channels, ref.size() + c.channels);
        EXPECT_EQ(w.sampleRate, 32000u);
        EXPECT_EQ(w.formatTag, Wave::TagAiff);
        EXPECT_EQ(w.bitDepth, c.depth);
        EXPECT_EQ(w.sampleKind, c.kind);
        // Without other information in the file, the play range runs to the last frame.
        EXPECT_EQ(w.end, w.frames());
        double worst = 0;
        // Runs over the frames of the reference, so an extra frame at the end is not compared.
        for (std::uint32_t i = 0; i < ref.size() / c.channels; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                worst = std::max(worst, std::fabs(double(*w.samples.sampleAt(std::uint8_t(ch), i)) -
                                                  ref[std::size_t(i) * c.channels + ch]));
        EXPECT_LE(worst, c.step);
    }
}

namespace {

// The SSND sample bytes and COMM fields of a mono file libsndfile wrote.
struct Stream {
    Bytes samples;
    std::uint32_t frames;
    int bits;
};

// Walks the chunks without using the reader under test. It relies on a well-formed file: sizes are
// not checked against the file's end, and the SSND data offset is skipped as if it were zero.
Stream aiffStream(const std::filesystem::path& p) {
    auto d = MvTest::readFile(p);
    Stream s{{}, 0, 0};
    // Starts after the 12 bytes of the FORM header. A chunk's body begins at at + 8, so its frame
    // count lies at at + 10 and its sample size at at + 14.
    for (std::size_t at = 12; at + 8 <= d.size();) {
        std::string id(d.begin() + at, d.begin() + at + 4);
        std::uint32_t size = std::uint32_t(d[at + 4]) << 24 | d[at + 5] << 16 | d[at + 6] << 8 | d[at + 7];
        if (id == "COMM") {
            s.frames = std::uint32_t(d[at + 10]) << 24 | d[at + 11] << 16 | d[at + 12] << 8 | d[at + 13];
            s.bits = d[at + 14] << 8 | d[at + 15];
        }
        // The samples begin 16 bytes into the chunk, after id, size, data offset and block size,
        // and end with the body.
        if (id == "SSND") s.samples.assign(d.begin() + at + 16, d.begin() + at + 8 + size);
        // The size field does not count the pad byte after an odd body: a size of 27 moves on by 8
        // + 27 + 1 = 36.
        at += 8 + size + (size & 1);
    }
    return s;
}

}  // namespace

// Channels of a DWVW stream follow one another, each starting at an even byte.
TEST(AiffReader, DwvwChannelsInTurn) {
    // Joins two mono streams into one stereo file by hand and expects each channel to equal its
    // mono original exactly.
    MvTest::TempDir dir;
    // (libsndfile writes no samples for 12-bit DWVW.)
    for (int format : {SF_FORMAT_DWVW_16, SF_FORMAT_DWVW_24}) {
        auto a = dir / "a.aifc", b = dir / "b.aifc";
        sndfileWrite(a.string(), SF_FORMAT_AIFF | format, 1, 301);
        SF_INFO info{};
        info.samplerate = 32000;
        info.channels = 1;
        info.format = SF_FORMAT_AIFF | format;
        SNDFILE* f = sf_open(b.string().c_str(), SFM_WRITE, &info);
        std::vector<double> v(301);
        // A signal unlike the first file's, so that exchanged channels or one channel read twice
        // would fail.
        for (int i = 0; i < 301; ++i) v[i] = std::cos(i * 0.1) * 0.7;
        sf_writef_double(f, v.data(), 301);
        sf_close(f);
        Stream sa = aiffStream(a), sb = aiffStream(b);
        ASSERT_EQ(sa.frames, sb.frames);
        // The first channel ends where its last sample's bits end.
        MvLib::IO::ByteReader ra(sa.samples.data(), sa.samples.size());
        MvPlug::DwvwDecoder d(ra, unsigned(sa.bits));
        // DWVW codes have varying lengths, so the end of the channel is found by decoding all its
        // frames and then asking the byte reader how far it got.
        for (std::uint32_t i = 0; i < sa.frames; ++i) d.next();
        std::size_t used = std::size_t(ra.position() - sa.samples.data());
        Image ssndBody;
        // Bytes after the last sample's code are cut off, since the second channel must follow
        // directly.
        ssndBody.be32(0).be32(0).raw(Bytes(sa.samples.begin(), sa.samples.begin() + used));
        // Fills up an odd length, for example 301 to 302 bytes. The filler is not zero, so a
        // reader that took it for sample data would get wrong values in the second channel.
        if (used & 1) ssndBody.u8(0x55);
        ssndBody.raw(sb.samples);
        Image chunks;
        chunks.beChunk("COMM", comm(2, sa.frames, sa.bits, "DWVW")).beChunk("SSND", ssndBody.b);
        Wave two = loadPath(writeBytes(dir / "two.aifc", form("AIFC", chunks.b)));
        Wave wa = loadPath(a), wb = loadPath(b);
        EXPECT_EQ(channel(two, 0), channel(wa, 0)) << format;
        EXPECT_EQ(channel(two, 1), channel(wb, 0)) << format;
    }
}

TEST(AiffReader, Extended80) {
    // The exponent field 0x400E is 16398, less the bias 16383 gives 15. The mantissa's top 16
    // bits, 0xAC44, are 44100, and with that exponent they are the whole-number part of the value.
    const std::uint8_t r44100[] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(MvPlug::Extended80::toDouble(r44100), 44100.0);
    for (double v : {22050.5, 8000.0, 1.0, 192000.0, 0.25})
        EXPECT_EQ(MvPlug::Extended80::toDouble(ext80(v).data()), v);
    const std::uint8_t zero[10] = {}, negZero[10] = {0x80}, inf[10] = {0x7F, 0xFF};
    EXPECT_EQ(MvPlug::Extended80::toDouble(zero), 0.0);
    // Minus zero compares equal to 0.0, so this holds for either sign of the result.
    EXPECT_EQ(MvPlug::Extended80::toDouble(negZero), 0.0);
    EXPECT_TRUE(std::isinf(MvPlug::Extended80::toDouble(inf)));
    std::uint8_t neg[10];
    std::copy(r44100, r44100 + 10, neg);
    // The sign is the top bit of the first byte; exponent and mantissa stay the same.
    neg[0] |= 0x80;
    EXPECT_EQ(MvPlug::Extended80::toDouble(neg), -44100.0);

    MvTest::TempDir dir;
    Image c;
    Bytes cm = comm(1, 1, 16);
    auto rate = ext80(22050.5);
    // Overwrites the rate at offset 8 of the COMM body, behind the channel count, frame count and
    // sample size.
    std::copy(rate.begin(), rate.end(), cm.begin() + 8);
    c.beChunk("COMM", cm).beChunk("SSND", ssnd({0, 0}));
    EXPECT_EQ(loadPath(writeBytes(dir / "r.aiff", form("AIFF", c.b))).sampleRate, 22050u);
}

// Samples of 12 and 20 bits are left-aligned in two and three bytes. The largest 12-bit value,
// 0x7FF, is stored as 0x7FF0 and reads as 2047 / 2048; the smallest, 0x8000, is exactly -1.
TEST(AiffReader, NarrowSampleSizesAreFullScale) {
    MvTest::TempDir dir;
    struct Case {
        int bits;
        Bytes plus, minus;
    } cases[] = {
        {12, {0x7f, 0xf0}, {0x80, 0x00}}, {20, {0x7f, 0xff, 0xf0}, {0x80, 0x00, 0x00}}, {8, {0x7f}, {0x80}}};
    for (auto& c : cases) {
        Image i;
        i.beChunk("COMM", comm(1, 2, c.bits)).beChunk("SSND", ssnd(Image().raw(c.plus).raw(c.minus).b));
        Wave w = loadPath(writeBytes(dir / "n.aiff", form("AIFF", i.b)));
        // The tolerance is one step of the sample size, 2^(1 - bits), so 1 / 2048 for 12 bits.
        // That is exactly how far the largest value lies below 1.
        EXPECT_NEAR(*w.samples.sampleAt(0, 0), 1.0, std::ldexp(1.0, 1 - c.bits)) << c.bits;
        EXPECT_EQ(*w.samples.sampleAt(0, 1), -1.0f) << c.bits;
    }
}

// An INST chunk gives its loops by marker id, and the MARK chunk gives the markers' positions. The
// expected loops end at 21 for a marker at 20, since a loop's end is the frame after it.
TEST(AiffReader, InstrumentLoopsFromMarkers) {
    MvTest::TempDir dir;
    Image marks;
    // Two markers: id 1 at frame 10 and id 2 at frame 20. A name with its count byte fills an even
    // number of bytes, so "abc" needs no pad byte, while the empty name is followed by one.
    marks.be16(2).be16(1).be32(10).u8(3).raw("abc").be16(2).be32(20).u8(0).u8(0);
    auto instBody = [](unsigned sustainMode, unsigned releaseMode, unsigned begin, unsigned end) {
        Image i;
        // Base note 60, detune 0xFB, which is -5 as a signed byte, then the key range, the
        // velocity range and the gain. The sustain and release loops follow with mode, begin and
        // end marker each.
        i.u8(60).u8(0xFB).u8(0).u8(127).u8(1).u8(127).be16(0);
        i.be16(sustainMode).be16(begin).be16(end).be16(releaseMode).be16(begin).be16(end);
        return i.b;
    };
    // The cases cover both known play modes, mode 0, which still yields a loop, and mode 3, which
    // is taken as none. Marker ids that do not exist count as position 0, giving the loop 0 to 1.
    // Without a MARK chunk there are no loops, but root key and fine tune are still read.
    struct Case {
        unsigned sustain, release, begin, end;
        bool withMarks;
        std::vector<Loop> loops;
    } cases[] = {
        {1, 2, 1, 2, true, {Loop("1", 10, 21, Loop::Forward), Loop("2", 10, 21, Loop::Bidirectional)}},
        {0, 0, 1, 2, true, {Loop("1", 10, 21, Loop::None), Loop("2", 10, 21, Loop::None)}},
        {1, 3, 7, 8, true, {Loop("1", 0, 1, Loop::Forward), Loop("2", 0, 1, Loop::None)}},
        {1, 1, 1, 2, false, {}},
    };
    for (auto& c : cases) {
        Image i;
        i.beChunk("COMM", comm(1, 40, 8)).beChunk("SSND", ssnd(Bytes(40, 1)));
        if (c.withMarks) i.beChunk("MARK", marks.b);
        i.beChunk("INST", instBody(c.sustain, c.release, c.begin, c.end));
        Wave w = loadPath(writeBytes(dir / "i.aiff", form("AIFF", i.b)));
        EXPECT_EQ(w.loops, c.loops) << c.sustain << c.release << c.begin;
        EXPECT_EQ(w.rootKey, 60);
        EXPECT_EQ(w.fineTune, -5);
    }
}

// Each refusal names the chunk, its place and the field that is wrong.
TEST(AiffReader, RefusalsNameTheChunkAndThePlace) {
    MvTest::TempDir dir;
    auto p = (dir / "bad.aifc").string();
    auto aifc = [](const std::string& compression, const Bytes& extra = {}) {
        Image i;
        // The extra chunks come first, so an FVER chunk stands at byte 12 in place of the COMM
        // chunk.
        i.raw(extra).beChunk("COMM", comm(1, 2, 16, compression)).beChunk("SSND", ssnd({0, 0, 0, 0}));
        return form("AIFC", i.b);
    };
    auto aiff = [](const Bytes& commBody) {
        return form("AIFF", Image().beChunk("COMM", commBody).beChunk("SSND", ssnd({0, 0})).b);
    };
    // A COMM body with the rate field as given.
    auto rated = [](const Bytes& rate) {
        // The body is valid apart from the rate, so a refusal can only be about that field.
        Bytes b = comm(1, 1, 16);
        std::copy(rate.begin(), rate.end(), b.begin() + 8);
        return b;
    };
    const std::string inComm = " in the \"COMM\" chunk at byte 12: ";
    const std::string rateAt = "Invalid sample rate" + inComm;
    // The limits are those of Wave::MinSampleRate and Wave::MaxSampleRate; a change there must be
    // made here too.
    const std::string range = " Hz, where a wave's rate lies from 1000 to 1048575 Hz";
    // Places in the texts are file offsets: a plain COMM chunk at 12 takes 8 + 18 bytes, so the
    // next chunk is at 38. A damaged chunk stops the scan, and the message then gives both the
    // chunks not found and the reason for the stop. The rate 999.5 is refused although it would
    // round to 1000, so the limit applies before the fraction goes.
    struct Case {
        const char* what;
        Bytes image;
        std::string error;
    } cases[] = {
        {"sowt", aifc("sowt"), "Unsupported compression \"sowt\" in the \"COMM\" chunk at byte 12"},
        {"ima4", aifc("ima4"), "Unsupported compression \"ima4\" in the \"COMM\" chunk at byte 12"},
        {"unprintable compression", aifc(std::string("\x00\x01\x02\x03", 4)),
         "Unsupported compression 0x00010203 in the \"COMM\" chunk at byte 12"},
        {"bad version", aifc("NONE", Image().beChunk("FVER", Image().be32(0xA2805141).b).b),
         "Invalid AIFC format version 2726318401 in the \"FVER\" chunk at byte 12"},
        {"no SSND", form("AIFF", Image().beChunk("COMM", comm(1, 2, 16)).b),
         "No sound data: no \"SSND\" chunk"},
        {"no COMM", form("AIFF", Image().beChunk("SSND", ssnd({0, 0})).b),
         "No sound data: no \"COMM\" chunk"},
        {"COMM past the end", form("AIFF", Image().raw("COMM").be32(100).raw(comm(1, 2, 16)).b),
         "No sound data: no \"COMM\" or \"SSND\" chunk; the chunk scan stopped: the \"COMM\" chunk at byte "
         "12 claims 100 "
         "bytes, but 18 remain"},
        {"short COMM before the SSND",
         form("AIFF", Image().beChunk("COMM", Bytes(10, 0)).beChunk("SSND", ssnd({0, 0})).b),
         "No sound data: no \"COMM\" or \"SSND\" chunk; the chunk scan stopped: the \"COMM\" chunk at byte "
         "12 holds 10 "
         "bytes, fewer than its 18"},
        {"compression name past the end",
         form("AIFC", Image().raw("COMM").be32(24).raw(comm(1, 2, 16)).raw("NONE").u8(200).u8('x').b),
         "No sound data: no \"COMM\" or \"SSND\" chunk; the chunk scan stopped: the compression name in the "
         "\"COMM\" "
         "chunk at byte 12 runs past the end of the file"},
        {"no channels", aiff(comm(0, 2, 16)),
         "Invalid channel count" + inComm + "0, where a wave has 1 to 255"},
        {"negative channels", aiff(comm(-2, 2, 16)),
         "Invalid channel count" + inComm + "-2, where a wave has 1 to 255"},
        {"no bits", aiff(comm(1, 2, 0)),
         "Invalid sample size" + inComm + "0 bits, where 1 to 32 are possible"},
        {"40 bits", aiff(comm(1, 2, 40)),
         "Invalid sample size" + inComm + "40 bits, where 1 to 32 are possible"},
        {"32-bit DWVW", aifc("DWVW") /* 16 bits: fine */, "loaded"},
        {"offset past the chunk",
         form("AIFF",
              Image().beChunk("COMM", comm(1, 2, 16)).beChunk("SSND", Image().be32(9).be32(0).u16(0).b).b),
         "Invalid sample data offset in the \"SSND\" chunk at byte 38: 9 bytes, where the chunk holds 2 "
         "after its "
         "offset and block size"},
        {"header only", Image().raw("FORM").be32(4).raw("AIFF").b,
         "No sound data: no \"COMM\" or \"SSND\" chunk"},
        {"bytes after the last chunk", form("AIFF", Image().beChunk("COMM", comm(1, 2, 16)).raw("SSND").b),
         "No sound data: no \"SSND\" chunk; the chunk scan stopped: 4 bytes at byte 38 are too few for a "
         "chunk header"},
        {"rate 0", aiff(rated(ext80(0))), rateAt + "0" + range},
        {"rate 1 Hz", aiff(rated(ext80(1))), rateAt + "1" + range},
        {"rate 999.5 Hz", aiff(rated(ext80(999.5))), rateAt + "999.5" + range},
        {"rate 1048576 Hz", aiff(rated(ext80(1048576))), rateAt + "1048576" + range},
        {"negative rate", aiff(rated(Image().u8(0xC0).u8(0x0E).be32(0xAC440000).be32(0).b)),
         rateAt + "-44100" + range},
        {"infinite rate", aiff(rated(Image().be16(0x7FFF).be32(0x80000000).be32(0).b)),
         rateAt + "inf" + range},
    };
    for (auto& c : cases) {
        writeBytes(p, c.image);
        // The expected text is the message of Wave::load followed by its nested cause. The word
        // "loaded" stands for a file that must be accepted.
        std::string expected = c.error == "loaded" ? "loaded" : "Could not load " + p + " / " + c.error;
        EXPECT_EQ(loadError(p), expected) << c.what;
    }
    // FVER with the one known version, or none at all, is accepted.
    writeBytes(p, aifc("NONE", Image().beChunk("FVER", Image().be32(0xA2805140).b).b));
    EXPECT_EQ(loadError(p), "loaded");
    writeBytes(p, aifc("NONE"));
    EXPECT_EQ(loadPath(p).frames(), 2u);
    // The rates at either end of the range load; a fraction is cut off.
    for (double rate : {1000.0, 22254.545, 1048575.0}) {
        writeBytes(p, aiff(rated(ext80(rate))));
        EXPECT_EQ(loadPath(p).sampleRate, std::uint32_t(rate));
    }
    // 8 bytes or less are never AIFF.
    writeBytes(p, Image().raw("FORMAIFF").b);
    EXPECT_EQ(loadError(p), "Could not load " + p + " / Unsupported format");
}

// Cuts and damages one DWVW file and one PCM file at many places. A load may succeed or be
// refused; a crash or an exception of another type fails the test.
TEST(AiffReader, TruncatedFilesNeverCrash) {
    MvTest::TempDir dir;
    auto good = dir / "good.aifc";
    for (int format : {SF_FORMAT_AIFF | SF_FORMAT_DWVW_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_24}) {
        sndfileWrite(good.string(), format, 1, 60);
        auto bytes = MvTest::readFile(good);
        auto p = dir / "cut.aifc";
        for (std::size_t n = 1; n < bytes.size(); n += 3) {
            writeBytes(p, Bytes(bytes.begin(), bytes.begin() + n));
            try {
                Wave w = loadPath(p);
                // A cut file may load with the frames that are left, but not with more than were
                // written, and its loops must lie within them.
                EXPECT_LE(w.frames(), 60u);
                for (auto& l : w.loops) EXPECT_LE(l.end, w.frames());
            } catch (const std::runtime_error& e) {
                // what() gives only the outer message; the cause varies with the cut and stays
                // nested.
                EXPECT_EQ(std::string(e.what()), "Could not load " + p.string());
            }
        }
        // Corrupt bytes everywhere: loads or refuses, never crashes.
        for (std::size_t at = 12; at < bytes.size(); at += 5) {
            Bytes bad(bytes.begin(), bytes.end());
            bad[at] ^= 0xA5;
            writeBytes(p, bad);
            try {
                loadPath(p);
            } catch (const std::runtime_error&) {
            }
        }
    }
}

// A width change of N / 2 is N / 2 zero bits with no terminating one; libsndfile
// decodes the same hand-made stream to the same samples.
TEST(AiffReader, DwvwLongestWidthChangeHasNoTerminator) {
    MvTest::TempDir dir;
    // Sample 1: eight zeros, direction +, width 8, delta 0b10000000, sign +: 128.
    // Sample 2: a one (no change), delta 0b10000001, sign -: 128 - 129 = -1.
    const Bytes bits = {0x00, 0x00, 0x40, 0xC0};
    // A delta's leading one is implied, so width 8 takes seven bits from the stream. Sample 1 uses
    // 8 + 1 + 7 + 1 = 17 bits and sample 2 uses 1 + 7 + 1 = 9, which leaves six unused bits of the
    // 32. A reader that expected a terminating one after the eight zeros would be out of step from
    // there on.
    Image chunks;
    chunks.beChunk("COMM", comm(1, 2, 16, "DWVW")).beChunk("SSND", ssnd(bits));
    const auto p = writeBytes(dir / "w.aifc", form("AIFC", chunks.b));
    Wave w = loadPath(p);
    ASSERT_EQ(w.frames(), 2u);
    EXPECT_EQ(*w.samples.sampleAt(0, 0), 128.0f / 32768);
    EXPECT_EQ(*w.samples.sampleAt(0, 1), -1.0f / 32768);

    SF_INFO info{};
    SNDFILE* f = sf_open(p.string().c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // Preset to a value outside the sample range, so a sample that was not written cannot pass for
    // a match.
    float back[2] = {9, 9};
    EXPECT_EQ(sf_readf_float(f, back, 2), 2);
    sf_close(f);
    EXPECT_EQ(back[0], *w.samples.sampleAt(0, 0));
    EXPECT_EQ(back[1], *w.samples.sampleAt(0, 1));
}

// A COMM chunk whose declared size ends inside its compression name: the scan
// goes on after the name, padded to an even length.
TEST(AiffReader, CompressionNamePastTheDeclaredCommSize) {
    // The declared 24 bytes end after the first letter of the name: 18 + 4 for the id + 1 for the
    // count + 1. The true body has 26 bytes for "abc" and, with the pad byte, 28 for "name". A
    // scan that trusted the declared size would look for the next chunk 2 or 4 bytes too early.
    MvTest::TempDir dir;
    for (const std::string name : {"abc", "name"}) {
        Image c;
        c.be16(1).be32(2).be16(16).raw(ext80(8000)).raw("NONE").u8(std::uint8_t(name.size())).raw(name);
        if (c.b.size() & 1) c.u8(0);
        Image chunks;
        chunks.raw("COMM").be32(24).raw(c.b).beChunk("SSND", ssnd({0x40, 0x00, 0xC0, 0x00}));
        Wave w = loadPath(writeBytes(dir / "c.aifc", form("AIFC", chunks.b)));
        ASSERT_EQ(w.frames(), 2u) << name;
        // 0x4000 is 16384 of 32768 and 0xC000 is -16384, so these values show that the SSND chunk
        // was found at the right byte.
        EXPECT_EQ(*w.samples.sampleAt(0, 0), 0.5f) << name;
        EXPECT_EQ(*w.samples.sampleAt(0, 1), -0.5f) << name;
    }
}
