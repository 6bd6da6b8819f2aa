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
