/*
 * Builds WAV chunk bodies and whole files in memory for the wave tests, and wraps loading, error
 * text and sox decoding. Bodies are made first, wrapped as chunks by the caller, and then enclosed
 * in the RIFF header, whose size depends on all of them.
 */
#include "WaveFixtures.h"

#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace WaveTest {

Bytes riff(const Bytes& chunks) {
    Image i;
    // The RIFF size counts the "WAVE" tag but not the 8 bytes before it, so one 24-byte chunk
    // gives 28.
    i.raw("RIFF").u32(std::uint32_t(chunks.size() + 4)).raw("WAVE").raw(chunks);
    return i.b;
}

Bytes fmtBody(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
    Image i;
    // Bits round up to whole bytes: 12-bit stereo takes 2 * 2 = 4 bytes per frame.
    unsigned align = channels * ((bits + 7) / 8);
    i.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
    return i.b;
}

Bytes smplBody(const std::string& maker, const std::string& product, std::uint32_t unity,
               std::int32_t fraction, const std::vector<std::vector<std::uint32_t>>& loops) {
    Image i;
    i.raw(maker).raw(product).u32(22675).u32(unity).u32(std::uint32_t(fraction)).u32(0).u32(0);
    i.u32(std::uint32_t(loops.size())).u32(0);
    // Each inner vector needs at least four entries, as they are read without a check.
    for (auto& l : loops) i.u32(l[0]).u32(l[1]).u32(l[2]).u32(l[3]).u32(0).u32(0);
    return i.b;
}

Bytes lablBody(std::uint32_t id, const std::string& text) {
    Image i;
    i.u32(id).raw(text).u8(0);
    return i.b;
}

std::filesystem::path writeBytes(const std::filesystem::path& p, const Bytes& b) {
    MvTest::writeFile(p, b);
    return p;
}

MvPlug::Wave loadPath(const std::filesystem::path& p) {
    return MvPlug::Wave(MvLib::fromUtf8(p.string()));
}

std::string errorChain(const std::exception& e) {
    std::string s = e.what();
    try {
        // Does nothing when no exception is nested, which ends the recursion at the innermost
        // cause.
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        s += " / " + errorChain(inner);
    }
    return s;
}

std::string loadError(const std::filesystem::path& p) {
    try {
        loadPath(p);
    } catch (const std::exception& e) {
        return errorChain(e);
    }
    return "loaded";
}

std::vector<float> soxFloats(const std::filesystem::path& p) {
    // The decoded file stays beside the input, so it counts in any later listing of that folder.
    auto out = p.string() + ".f32";
    MvTest::sox({p.string(), "-t", "f32", "-e", "floating-point", out});
    auto raw = MvTest::readFile(out);
    std::vector<float> f(raw.size() / 4);
    std::memcpy(f.data(), raw.data(), f.size() * 4);
    return f;
}

std::vector<float> channel(const MvPlug::Wave& w, unsigned c) {
    const float* p = w.samples.sampleAt(std::uint8_t(c), 0);
    return std::vector<float>(p, p + w.frames());
}

}  // namespace WaveTest
