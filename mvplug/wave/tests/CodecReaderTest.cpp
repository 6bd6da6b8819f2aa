#include "WaveFixtures.h"
#include "mvlib/Logger.h"
#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace WaveTest;
using MvPlug::Wave;

namespace {

void run(const std::vector<std::string>& argv) {
    auto r = MvTest::run(argv);
    ASSERT_EQ(r.status, 0) << argv[0] << ": " << r.err;
}

std::filesystem::path soxSignal(MvTest::TempDir& dir, const std::string& name, int channels, int bits,
                                double seconds = 0.2) {
    auto p = dir / name;
    MvTest::sox({"-n",
                 "-r",
                 "44100",
                 "-c",
                 std::to_string(channels),
                 "-b",
                 std::to_string(bits),
                 p.string(),
                 "synth",
                 std::to_string(seconds),
                 "sine",
                 "300",
                 "sawtooth",
                 "211",
                 "noise",
                 "square",
                 "90",
                 "sine",
                 "40",
                 "triangle",
                 "700",
                 "vol",
                 "0.5"});
    return p;
}

}  // namespace

// FLAC decodes bit-exactly against the reference decoder.
TEST(FlacReader, BitExactAgainstFlacDecoder) {
    MvTest::TempDir dir;
    struct Case {
        int channels, bits;
    } cases[] = {{1, 16}, {2, 16}, {2, 24}, {6, 16}, {1, 8}};
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + "x" + std::to_string(c.bits));
        auto wav = soxSignal(dir, "in.wav", c.channels, c.bits);
        auto flac = dir / "in.flac", back = dir / "back.wav";
        run({"flac", "-s", "-f", "-o", flac.string(), wav.string()});
        run({"flac", "-s", "-f", "-d", "-o", back.string(), flac.string()});
        Wave w = loadPath(flac);
        Wave ref = loadPath(back);
        EXPECT_EQ(w.formatTag, Wave::TagFlac);
        // The depth the file holds, as the reference decoder's WAV gives it.
        EXPECT_EQ(w.bitDepth, ref.bitDepth);
        EXPECT_EQ(w.sampleKind, ref.sampleKind);
        EXPECT_EQ(w.sampleRate, 44100u);
        EXPECT_EQ(w.end, w.frames());
        EXPECT_EQ(w.frames(), 8820u);
        EXPECT_EQ(w.samples, ref.samples);
    }
}

namespace {

// Offset of the first audio frame: after the metadata blocks.
std::size_t flacAudioStart(const Bytes& f) {
    std::size_t at = 4;
    for (;;) {
        bool last = f[at] & 0x80;
        std::size_t len = std::size_t(f[at + 1]) << 16 | f[at + 2] << 8 | f[at + 3];
        at += 4 + len;
        if (last) return at;
    }
}

}  // namespace

TEST(FlacReader, DeclaredCountsAndDamage) {
    MvTest::TempDir dir;
    auto wav = soxSignal(dir, "in.wav", 2, 16, 0.5);
    auto flac = dir / "in.flac";
    run({"flac", "-s", "-f", "--blocksize=1024", "-o", flac.string(), wav.string()});
    const Bytes good = MvTest::readFile(flac);
    const Wave full = loadPath(flac);
    auto p = dir / "x.flac";

    // Only the stream info as metadata (its block header byte is 0x80).
    Image only;
    only.raw(Bytes(good.begin(), good.begin() + 4))
        .u8(0x80)
        .raw(Bytes(good.begin() + 5, good.begin() + 8 + 34));
    only.raw(Bytes(good.begin() + long(flacAudioStart(good)), good.end()));
    writeBytes(p, only.b);
    EXPECT_EQ(loadPath(p).samples, full.samples);

    // Total sample count 0 (unknown), or fewer than the stream holds.
    const std::string failed = "Could not load " + p.string() + " / Could not decode FLAC: ";
    for (const auto& [total, why] : std::vector<std::pair<std::uint64_t, std::string>>{
             {0, "the stream info gives no length (0 samples)"},
             {1000, "the frames hold more than the 1000 samples the stream info gives"}}) {
        Bytes b = good;
        b[21] = std::uint8_t((b[21] & 0xF0) | (total >> 32));
        for (int k = 0; k < 4; ++k) b[22 + k] = std::uint8_t(total >> (24 - 8 * k));
        writeBytes(p, b);
        EXPECT_EQ(loadError(p), failed + why) << total;
    }

    // Stereo frames under a stream info of three channels: the third would
    // be left as the memory held it.
    Bytes three = good;
    three[20] = std::uint8_t((three[20] & ~0x0E) | (2 << 1));
    writeBytes(p, three);
    EXPECT_EQ(loadError(p), failed + "a frame holds 2 channels where the stream info gives 3");

    // Damage inside the audio frames is a load failure, never a wave.
    const std::size_t audio = flacAudioStart(good);
    for (std::size_t at : {audio + 10, audio + 2000, good.size() / 2}) {
        Bytes b = good;
        b[at] ^= 0x5A;
        writeBytes(p, b);
        const std::string error = loadError(p);
        EXPECT_EQ(error.rfind(failed, 0), 0u) << error;
        EXPECT_NE(error.find(" near byte "), std::string::npos) << at << ": " << error;
    }
    // Damage in the last frame is refused by the frame's checksum, unless it
    // makes the decoder run out of bytes inside it, as a cut does: then the
    // frames before it stand, each passed its own checksum.
    {
        Bytes b = good;
        b[good.size() - 5] ^= 0x5A;
        writeBytes(p, b);
        try {
            const Wave w = loadPath(p);
            ASSERT_LT(w.frames(), full.frames());
            for (unsigned c = 0; c < 2; ++c) {
                const auto ours = channel(w, c), theirs = channel(full, c);
                EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin())) << c;
            }
        } catch (const std::exception& e) {
            EXPECT_NE(errorChain(e).find(" near byte "), std::string::npos) << errorChain(e);
        }
    }
    // A huge declared length in a few bytes is refused before anything is allocated.
    Bytes tiny(good.begin(), good.begin() + 8 + 34);
    tiny[4] = 0x80;
    tiny[21] = std::uint8_t(tiny[21] | 0x0F);
    for (int k = 0; k < 4; ++k) tiny[22 + k] = 0xFF;
    writeBytes(p, tiny);
    EXPECT_EQ(loadError(p), failed + "the stream info gives 68719476735 samples, more than a wave holds");

    // A length the bytes could hold (8,000 samples a byte, as a silent
    // stream's frames can) over frames that end far sooner: the reader
    // allocates by what it decoded, never by the claim, and keeps those
    // frames, as of a file cut short.
    Bytes claim = good;
    const std::uint64_t total = std::uint64_t(good.size()) * 8000;
    claim[21] = std::uint8_t((claim[21] & 0xF0) | (total >> 32));
    for (int k = 0; k < 4; ++k) claim[22 + k] = std::uint8_t(total >> (24 - 8 * k));
    writeBytes(p, claim);
    MvTest::resetLargestAllocation();
    const Wave claimed = loadPath(p);
    EXPECT_EQ(claimed.samples, full.samples);
    EXPECT_EQ(claimed.end, full.frames());
    // The claim's buffer would be 4 bytes a sample of it; the first step's
    // is 65,536 frames of the two channels, far less.
    EXPECT_LE(MvTest::largestAllocation(), std::size_t(2 * (65536 + 128) + 64) * 4) << total * 2 * 4;
}

namespace {

// The warnings of the plug-in's channel while it lives.
struct Warnings {
    static std::vector<std::string>*& target() {
        static std::vector<std::string>* t = nullptr;
        return t;
    }
    std::vector<std::string> lines;
    Warnings() {
        static const bool added = [] {
            MvLib::theGlobalLogger().addSink([](const MvLib::Logger::Record& r) {
                if (target() && r.level == MvLib::Logger::WARN) target()->push_back(MvLib::toUtf8(r.text));
            });
            return true;
        }();
        (void)added;
        target() = &lines;
    }
    ~Warnings() { target() = nullptr; }
};

}  // namespace

// A file cut short keeps the frames it holds, as the reference decoder
// gives them, without the silence it pads them with; one warning names the
// file. Only a cut before the first whole frame is refused.
TEST(FlacReader, AFileCutShortKeepsTheFramesItHolds) {
    MvTest::TempDir dir;
    auto wav = soxSignal(dir, "in.wav", 2, 16, 0.5);
    auto flac = dir / "in.flac";
    run({"flac", "-s", "-f", "--blocksize=1024", "-o", flac.string(), wav.string()});
    const Bytes good = MvTest::readFile(flac);
    const Wave full = loadPath(flac);
    ASSERT_EQ(full.frames(), 22050u);
    const std::size_t audio = flacAudioStart(good);
    auto p = dir / "cut.flac", ref = dir / "cut.wav";
    for (std::size_t n : {audio + 5000, good.size() / 2, good.size() / 2 + 1, good.size() - 1}) {
        SCOPED_TRACE(n);
        writeBytes(p, Bytes(good.begin(), good.begin() + long(n)));
        Warnings warnings;
        const Wave w = loadPath(p);
        ASSERT_GT(w.frames(), 0u);
        ASSERT_LT(w.frames(), full.frames());
        EXPECT_EQ(w.frames() % 1024, 0u);
        EXPECT_EQ(w.end, w.frames());
        EXPECT_EQ(w.sampleRate, 44100u);
        EXPECT_EQ(w.bitDepth, 16);
        // What flac decodes through the cut, frame for frame.
        run({"flac", "-s", "-f", "-d", "-F", "-o", ref.string(), p.string()});
        const auto back = soxFloats(ref);
        ASSERT_EQ(back.size(), 2u * w.frames());
        for (unsigned c = 0; c < 2; ++c) {
            const auto ours = channel(w, c);
            for (std::uint32_t i = 0; i < w.frames(); ++i)
                ASSERT_EQ(ours[i], back[2 * std::size_t(i) + c]) << c << " @" << i;
        }
        ASSERT_EQ(warnings.lines.size(), 1u);
        EXPECT_EQ(warnings.lines[0], "FLAC file " + p.string() + " ends early: it holds " +
                                         std::to_string(w.frames()) +
                                         " of the 22050 samples its stream info gives\n");
    }
    // Nothing decodes: the file is refused, with no warning.
    const std::string failed = "Could not load " + p.string() + " / Could not decode FLAC: ";
    for (std::size_t n : {audio, audio + 1, audio + 100}) {
        writeBytes(p, Bytes(good.begin(), good.begin() + long(n)));
        Warnings warnings;
        EXPECT_EQ(loadError(p), failed + "the file ends before its first whole audio frame") << n;
        EXPECT_TRUE(warnings.lines.empty());
    }
    // A cut file damaged before its cut is refused as damaged.
    Bytes both(good.begin(), good.begin() + long(good.size() / 2));
    both[audio + 2000] ^= 0x5A;
    writeBytes(p, both);
    const std::string error = loadError(p);
    EXPECT_EQ(error.rfind(failed, 0), 0u) << error;
    EXPECT_NE(error.find(" near byte "), std::string::npos) << error;
}

TEST(OggReader, MatchesOggdec) {
    MvTest::TempDir dir;
    for (int channels : {1, 2}) {
        auto wav = soxSignal(dir, "in.wav", channels, 16);
        auto ogg = dir / "in.ogg", back = dir / "back.wav";
        run({"oggenc", "-Q", "-q", "6", "-o", ogg.string(), wav.string()});
        run({"oggdec", "-Q", "-o", back.string(), ogg.string()});
        Wave w = loadPath(ogg);
        Wave ref = loadPath(back);
        EXPECT_EQ(w.formatTag, Wave::TagOgg);
        EXPECT_EQ(w.bitDepth, 32);
        EXPECT_EQ(w.sampleKind, 3);
        EXPECT_EQ(w.sampleRate, 44100u);
        ASSERT_EQ(w.channels(), channels);
        ASSERT_EQ(w.frames(), ref.frames());
        EXPECT_EQ(w.end, w.frames());
        double worst = 0;
        for (int c = 0; c < channels; ++c)
            for (std::uint32_t i = 0; i < w.frames(); ++i)
                worst = std::max(worst, std::fabs(double(*w.samples.sampleAt(std::uint8_t(c), i)) -
                                                  *ref.samples.sampleAt(std::uint8_t(c), i)));
        EXPECT_LE(worst, 1.0 / 32768) << channels;  // oggdec rounds to 16 bits
    }
}

TEST(OggReader, DamagedStreams) {
    MvTest::TempDir dir;
    auto wav = soxSignal(dir, "in.wav", 1, 16, 3.0);
    auto ogg = dir / "in.ogg";
    run({"oggenc", "-Q", "-o", ogg.string(), wav.string()});
    const Bytes good = MvTest::readFile(ogg);
    const Wave full = loadPath(ogg);
    auto p = dir / "x.ogg";
    auto expectError = [&](const Bytes& b, const std::string& text, const char* what) {
        writeBytes(p, b);
        EXPECT_EQ(loadError(p), "Could not load " + p.string() + " / " + text) << what;
    };
    expectError(Bytes(good.begin(), good.begin() + 20), "way to short ogg", "cut inside the first page");
    // The header pages alone: a stream without audio.
    {
        const std::string tag = "OggS";
        auto at = good.begin();
        for (int page = 0; page < 3; ++page)
            at = std::search(at + (page ? 1 : 0), good.end(), tag.begin(), tag.end());
        ASSERT_NE(at, good.end());
        expectError(Bytes(good.begin(), at), "Ogg bitstream holds no audio frames", "headers only");
    }
    Bytes crc = good;
    crc[40] ^= 0xFF;
    expectError(crc, "bad ogg stream", "checksum");
    // Flac in an Ogg container.
    auto oggFlac = dir / "f.oga";
    run({"flac", "-s", "-f", "--ogg", "-o", oggFlac.string(), wav.string()});
    expectError(MvTest::readFile(oggFlac), "Ogg bitstream does not contain Vorbis audio data", "flac");
    // A page of a second logical stream in the middle of the first.
    auto wav2 = soxSignal(dir, "in2.wav", 1, 16, 0.1);
    auto ogg2 = dir / "in2.ogg";
    run({"oggenc", "-Q", "-s", "4242", "-o", ogg2.string(), wav2.string()});
    Bytes second = MvTest::readFile(ogg2);
    auto pageLength = [](const Bytes& b, std::size_t at) {
        std::size_t n = 27 + b[at + 26];
        for (std::size_t k = 0; k < b[at + 26]; ++k) n += b[at + 27 + k];
        return n;
    };
    Bytes mixed(good.begin(), good.begin() + long(pageLength(good, 0)));
    mixed.insert(mixed.end(), second.begin(), second.begin() + long(pageLength(second, 0)));
    mixed.insert(mixed.end(), good.begin() + long(pageLength(good, 0)), good.end());
    expectError(mixed, "stream pagein failed", "two streams");
    // Headers cut short.
    expectError(Bytes(good.begin(), good.begin() + 200), "End of file before finding all Vorbis headers",
                "headers");
    // A stream that ends without its last page still loads what it has.
    writeBytes(p, Bytes(good.begin(), good.end() - 100));
    ASSERT_EQ(loadError(p), "loaded");
    Wave cut = loadPath(p);
    EXPECT_GT(cut.frames(), 0u);
    EXPECT_LT(cut.frames(), full.frames());
}
