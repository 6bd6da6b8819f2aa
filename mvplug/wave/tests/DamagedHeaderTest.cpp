// Damaged headers, format by format: a file either fails to load or plays
// within full scale. A depth field that lies must never scale the samples
// up (a FLAC that says 4 bits over 16-bit frames played at +79 dBFS).
#include "WaveFixtures.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace WaveTest;
using MvPlug::Wave;

namespace {

// A loud signal that reaches full scale, made by sox in the given format.
Bytes loud(MvTest::TempDir& dir, const std::string& name, int bits) {
    const auto p = dir / name;
    MvTest::sox({"-n", "-r", "44100", "-c", "2", "-b", std::to_string(bits), p.string(), "synth", "0.1",
                 "square", "300", "noise"});
    return MvTest::readFile(p);
}

std::size_t find(const Bytes& b, const std::string& id) {
    const auto at = std::search(b.begin(), b.end(), id.begin(), id.end());
    EXPECT_NE(at, b.end()) << id;
    return std::size_t(at - b.begin());
}

// The flac tool knows its own format: it refuses a stream whose frames and
// header disagree.
bool flacAccepts(const std::filesystem::path& p) {
    return MvTest::run({"flac", "-s", "-t", p.string()}).status == 0;
}

struct Damage {
    std::string what;
    const char* file;  // made by sox
    int bits;
    std::function<void(Bytes&)> change;
};

void setFlacDepth(Bytes& b, unsigned bits) {
    // STREAMINFO follows "fLaC" and its block header; the depth minus one is
    // the 5 bits after the channel count.
    const unsigned v = bits - 1;
    b[20] = std::uint8_t((b[20] & 0xFE) | (v >> 4));
    b[21] = std::uint8_t((b[21] & 0x0F) | ((v & 15) << 4));
}

void setWavDepth(Bytes& b, unsigned bits) {
    const std::size_t fmt = find(b, "fmt ") + 8;
    b[fmt + 14] = std::uint8_t(bits);
    b[fmt + 15] = std::uint8_t(bits >> 8);
    if (b[fmt] == 0xFE && b[fmt + 1] == 0xFF) {  // extensible: the valid bits too
        b[fmt + 18] = std::uint8_t(bits);
        b[fmt + 19] = std::uint8_t(bits >> 8);
    }
}

void setAiffDepth(Bytes& b, unsigned bits) {
    const std::size_t comm = find(b, "COMM") + 8;
    b[comm + 6] = std::uint8_t(bits >> 8);
    b[comm + 7] = std::uint8_t(bits);
}

}  // namespace

TEST(DamagedHeaders, EveryIntegerReaderEndsWithinFullScaleOrRefuses) {
    MvTest::TempDir dir;
    std::vector<Damage> table;
    for (unsigned bits : {4u, 8u, 12u, 20u, 24u, 32u}) {
        table.push_back({"flac depth " + std::to_string(bits), "a.flac", 16,
                         [bits](Bytes& b) { setFlacDepth(b, bits); }});
        table.push_back(
            {"wav depth " + std::to_string(bits), "a.wav", 16, [bits](Bytes& b) { setWavDepth(b, bits); }});
        table.push_back({"aiff depth " + std::to_string(bits), "a.aiff", 16,
                         [bits](Bytes& b) { setAiffDepth(b, bits); }});
        table.push_back({"flac depth " + std::to_string(bits), "b.flac", 24,
                         [bits](Bytes& b) { setFlacDepth(b, bits); }});
        table.push_back(
            {"wav depth " + std::to_string(bits), "b.wav", 24, [bits](Bytes& b) { setWavDepth(b, bits); }});
    }
    for (unsigned bits : {0u, 1u, 3u, 33u, 40u, 64u, 0xFFFFu}) {
        table.push_back(
            {"wav depth " + std::to_string(bits), "a.wav", 16, [bits](Bytes& b) { setWavDepth(b, bits); }});
        table.push_back({"aiff depth " + std::to_string(bits), "a.aiff", 16,
                         [bits](Bytes& b) { setAiffDepth(b, bits); }});
    }
    for (const Damage& d : table) {
        Bytes b = loud(dir, d.file, d.bits);
        d.change(b);
        const auto p = writeBytes(
            dir / (std::string("damaged.") + std::filesystem::path(d.file).extension().string().substr(1)),
            b);
        SCOPED_TRACE(d.what + " in " + d.file + " of " + std::to_string(d.bits) + " bits");
        try {
            const Wave w = loadPath(p);
            float peak = 0;
            for (unsigned c = 0; c < w.samples.channels; ++c)
                for (float v : channel(w, c)) peak = std::max(peak, std::fabs(v));
            EXPECT_LE(peak, 1.0f);
            if (std::filesystem::path(d.file).extension() == ".flac") {
                EXPECT_TRUE(flacAccepts(p)) << "flac -t refuses what we loaded";
            }
        } catch (const std::exception& e) {
            const std::string text = errorChain(e);
            EXPECT_NE(text.find(p.string()), std::string::npos) << text;
        }
    }
}

// The depth a FLAC file declares is what the wave reports, not 32 bits.
TEST(DamagedHeaders, FlacReportsItsOwnDepth) {
    MvTest::TempDir dir;
    for (int bits : {16, 24}) {
        const auto p = writeBytes(dir / "d.flac", loud(dir, "d.flac", bits));
        EXPECT_EQ(loadPath(p).bitDepth, bits);
    }
}

namespace {

// The Ogg page checksum: CRC-32, polynomial 0x04C11DB7, not reflected, over
// the page with its checksum field zero.
void resealOggPage(Bytes& b, std::size_t page) {
    std::size_t length = 27 + b[page + 26];
    for (std::size_t k = 0; k < b[page + 26]; ++k) length += b[page + 27 + k];
    for (int k = 0; k < 4; ++k) b[page + 22 + k] = 0;
    std::uint32_t crc = 0;
    for (std::size_t i = page; i < page + length; ++i) {
        crc ^= std::uint32_t(b[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    for (int k = 0; k < 4; ++k) b[page + 22 + k] = std::uint8_t(crc >> (8 * k));
}

}  // namespace

// A rate field that no wave can have (1 Hz would play 44,100 times too
// slow) is refused in every format, with the field's place; the rates at
// the ends of the range load.
TEST(DamagedHeaders, ARateNoWaveCanHaveIsRefused) {
    MvTest::TempDir dir;
    MvTest::sox({"-n", "-r", "44100", "-c", "1", "-b", "16", (dir / "a.wav").string(), "synth", "0.1", "sine",
                 "440"});
    MvTest::sox({(dir / "a.wav").string(), (dir / "a.aiff").string()});
    ASSERT_EQ(
        MvTest::run({"flac", "-s", "-f", "-o", (dir / "a.flac").string(), (dir / "a.wav").string()}).status,
        0);
    ASSERT_EQ(MvTest::run({"oggenc", "-Q", "-o", (dir / "a.ogg").string(), (dir / "a.wav").string()}).status,
              0);
    auto setWav = [](Bytes& b, std::uint32_t hz) {
        const std::size_t at = find(b, "fmt ") + 12;
        for (int k = 0; k < 4; ++k) b[at + k] = std::uint8_t(hz >> (8 * k));
    };
    auto setAiff = [](Bytes& b, std::uint32_t hz) {
        const std::size_t at = find(b, "COMM") + 16;
        int e = 0;
        const double m = std::frexp(double(hz), &e);
        const std::uint64_t mantissa = hz ? std::uint64_t(std::ldexp(m, 64)) : 0;
        const unsigned exponent = hz ? unsigned(e - 1 + 16383) : 0;
        b[at] = std::uint8_t(exponent >> 8), b[at + 1] = std::uint8_t(exponent);
        for (int k = 0; k < 8; ++k) b[at + 2 + k] = std::uint8_t(mantissa >> (56 - 8 * k));
    };
    auto setFlac = [](Bytes& b, std::uint32_t hz) {
        b[18] = std::uint8_t(hz >> 12), b[19] = std::uint8_t(hz >> 4);
        b[20] = std::uint8_t((b[20] & 0x0F) | (hz & 15) << 4);
    };
    auto setOgg = [](Bytes& b, std::uint32_t hz) {
        // The identification header fills the first page: "\x01vorbis",
        // the version, the channel count, then the rate.
        const std::size_t at = find(b, "\x01vorbis") + 12;
        for (int k = 0; k < 4; ++k) b[at + k] = std::uint8_t(hz >> (8 * k));
        resealOggPage(b, 0);
    };
    const std::string range = " Hz, where a wave's rate lies from 1000 to 1048575 Hz";
    struct Format {
        const char* file;
        std::function<void(Bytes&, std::uint32_t)> set;
        std::function<std::string(const Bytes&)> refusal;  // before the value
        std::vector<std::uint32_t> refused;
    } formats[] = {
        {"a.wav",
         setWav,
         [](const Bytes& b) {
             return "Invalid sample rate in the format chunk at byte " + std::to_string(find(b, "fmt ")) +
                    ": ";
         },
         {0, 1, 999, 1048576, 96000000}},
        // sox writes a comment chunk before the COMM chunk.
        {"a.aiff",
         setAiff,
         [](const Bytes& b) {
             return "Invalid sample rate in the \"COMM\" chunk at byte " + std::to_string(find(b, "COMM")) +
                    ": ";
         },
         {0, 1, 999, 1048576}},
        {"a.flac",
         setFlac,
         [](const Bytes&) {
             return std::string("Could not decode FLAC: the stream info gives a sample rate of ");
         },
         {0, 1, 999}},
        {"a.ogg",
         setOgg,
         [](const Bytes&) {
             return std::string("Invalid sample rate in the Vorbis identification header: ");
         },
         {1, 999, 1048576}},
    };
    for (const Format& f : formats) {
        const Bytes good = MvTest::readFile(dir / f.file);
        ASSERT_EQ(loadPath(writeBytes(dir / f.file, good)).sampleRate, 44100u) << f.file;
        const auto p =
            dir / (std::string("rate.") + std::filesystem::path(f.file).extension().string().substr(1));
        for (std::uint32_t hz : f.refused) {
            Bytes b = good;
            f.set(b, hz);
            writeBytes(p, b);
            EXPECT_EQ(loadError(p),
                      "Could not load " + p.string() + " / " + f.refusal(good) + std::to_string(hz) + range)
                << f.file << " " << hz;
        }
        for (std::uint32_t hz : {1000u, 1048575u}) {
            Bytes b = good;
            f.set(b, hz);
            writeBytes(p, b);
            EXPECT_EQ(loadPath(p).sampleRate, hz) << f.file;
        }
    }
}
