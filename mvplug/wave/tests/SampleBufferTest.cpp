#include "mvplug/wave/SampleBuffer.h"

#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

using MvPlug::SampleArena;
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

TEST(SampleBuffer, S16LEConvertsEveryValueAsNumpyDoes) {
    // Every 16-bit value once, shuffled, and numpy's float32 of each over 32768.
    MvTest::TempDir dir;
    const auto r = MvTest::python(
        "import numpy as np, sys\n"
        "v = np.random.default_rng(7).permutation(np.arange(-32768, 32768)).astype('<i2')\n"
        "open(sys.argv[1], 'wb').write(v.tobytes())\n"
        "open(sys.argv[2], 'wb').write((v.astype(np.float32) / np.float32(32768)).astype('<f4').tobytes())\n",
        {(dir / "in").string(), (dir / "out").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto in = MvTest::readFile(dir / "in");
    const auto want = MvTest::readFile(dir / "out");
    ASSERT_EQ(in.size(), 2u * 65536);
    ASSERT_EQ(want.size(), 4u * 65536);
    auto expected = [&](std::size_t i) {
        float f;
        std::memcpy(&f, want.data() + 4 * i, 4);
        return f;
    };
    // From an odd address too, into a float that starts no vector, and with
    // every count up to 40 (each remainder to one, two and four wide steps of
    // 8 or 16) as well as long ones.
    std::vector<std::uint8_t> odd(in.size() + 1);
    std::memcpy(odd.data() + 1, in.data(), in.size());
    const std::uint8_t* sources[] = {in.data(), odd.data() + 1};
    std::vector<std::size_t> counts = {65536, 65531};
    for (std::size_t c = 0; c <= 40; ++c) counts.push_back(c);
    for (const std::uint8_t* src : sources) {
        for (std::size_t shift : {0, 1}) {
            for (std::size_t count : counts) {
                std::vector<float> out(count + 2, 7.0f);
                SampleBuffer::s16LEToFloat(src, count, out.data() + shift);
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(out[shift + i], expected(i)) << i << " of " << count << ", shift " << shift;
                // nothing written before the start or past the count
                if (shift) {
                    EXPECT_EQ(out[0], 7.0f) << count;
                }
                EXPECT_EQ(out[shift + count], 7.0f) << count << ", shift " << shift;
            }
        }
    }
    // The mono decoder goes the same way and keeps the guards.
    SampleBuffer mono(65536, 1);
    mono.fromS16LE(in.data());
    for (std::size_t i = 0; i < 65536; ++i) ASSERT_EQ(*mono.sampleAt(0, std::uint32_t(i)), expected(i)) << i;
    EXPECT_EQ(*mono.channelEnd(0), 0.0f);
    EXPECT_EQ(*(mono.sampleAt(0, 0) - 1), 0.0f);
}

namespace {

// Fills all storage of b, guards included, with values of its own.
void stamp(SampleBuffer& b, int id) {
    const std::uint64_t n = SampleBuffer::storageSize(b.frames, b.channels);
    for (std::uint64_t i = 0; i < n; ++i) b.data[i] = float(id * 1000003 + std::int64_t(i));
}

bool stamped(const SampleBuffer& b, int id) {
    const std::uint64_t n = SampleBuffer::storageSize(b.frames, b.channels);
    for (std::uint64_t i = 0; i < n; ++i)
        if (b.data[i] != float(id * 1000003 + std::int64_t(i))) return false;
    return true;
}

bool guardsZero(const SampleBuffer& b) {
    for (std::uint32_t g = 1; g <= SampleBuffer::GuardFrames; ++g)
        if (*(b.sampleAt(0, 0) - g) != 0.0f) return false;
    for (unsigned c = 0; c < b.channels; ++c)
        for (std::uint32_t g = 0; g < SampleBuffer::GuardFrames; ++g)
            if (b.channelEnd(std::uint8_t(c))[g] != 0.0f) return false;
    return true;
}

}  // namespace

TEST(SampleArena, BuffersAreSeparateZeroGuardedAndOutliveTheArena) {
    struct Shape {
        std::uint32_t frames;
        std::uint8_t channels;
    };
    const Shape shapes[] = {{1000, 1}, {1, 2}, {70000, 2}, {0, 2}, {5, 0}, {3, 1}};
    std::uint64_t room = 0;
    for (const Shape& s : shapes) room += SampleArena::footprint(s.frames, s.channels);
    std::vector<SampleBuffer> made;
    {
        SampleArena arena(room);
        for (const Shape& s : shapes) made.push_back(arena.make(s.frames, s.channels));
        // Past the room the buffers are allocated singly, and no different.
        made.push_back(arena.make(2000, 2));
        EXPECT_TRUE(arena.make(0, 1).isShared());
        EXPECT_THROW(arena.make(0xFFFFFFFFu, 2), std::bad_alloc);
    }
    ASSERT_EQ(made.size(), std::size(shapes) + 1);
    for (std::size_t i = 0; i < made.size(); ++i) {
        const SampleBuffer& b = made[i];
        if (i < std::size(shapes)) {
            EXPECT_EQ(b.frames, shapes[i].frames) << i;
            EXPECT_EQ(b.channels, shapes[i].channels) << i;
        }
        EXPECT_FALSE(b.isShared()) << i;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data) % 16, 0u) << i;
        EXPECT_TRUE(guardsZero(b)) << i;
    }
    for (std::size_t i = 0; i < made.size(); ++i) stamp(made[i], int(i));
    // Written all at once, each still holds its own values: no two overlap, not even in their guards.
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(stamped(made[i], int(i))) << i;
    // Moves, copies and frees in any order, the region going with the last.
    SampleBuffer copy = made[2].clone();
    EXPECT_EQ(copy, made[2]);
    made[0] = std::move(made[2]);
    made.erase(made.begin() + 1);
    EXPECT_TRUE(stamped(made[0], 2));
    EXPECT_EQ(copy, made[0]);
    made.clear();
    EXPECT_TRUE(stamped(copy, 2));
}

TEST(SampleArena, AFreedBufferHandsItsPagesBack) {
    const long page = ::sysconf(_SC_PAGESIZE);
    SampleArena arena(3 * SampleArena::footprint(1 << 20, 1));
    SampleBuffer keep = arena.make(1 << 20, 1);
    SampleBuffer gone = arena.make(1 << 20, 1);
    stamp(keep, 1);
    stamp(gone, 2);
    const auto first = (reinterpret_cast<std::uintptr_t>(gone.sampleAt(0, 0)) + page - 1) & ~std::uintptr_t(page - 1);
    const std::size_t pages = (std::size_t(1) << 22) / std::size_t(page) - 1;
    auto resident = [&] {
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(::mincore(reinterpret_cast<void*>(first), pages * std::size_t(page), in.data()), 0);
        std::size_t n = 0;
        for (unsigned char c : in) n += c & 1;
        return n;
    };
    EXPECT_EQ(resident(), pages);
    gone = SampleBuffer();
    EXPECT_EQ(resident(), 0u);
    EXPECT_TRUE(stamped(keep, 1));
}

// Buffers let go in a batch give their pages back when it ends, those
// between neighbours let go together included, and a region none of whose
// buffers is left goes whole; the ones still held keep their samples.
TEST(SampleArena, ABatchGivesPagesBackInRunsAndTheRegionWithTheLast) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Sizes that end inside pages, so that neighbours share one.
    const std::uint32_t frames[] = {3000, 5000, 777, 9000, 3000};
    std::uint64_t room = 0;
    for (std::uint32_t f : frames) room += SampleArena::footprint(f, 2);
    std::vector<SampleBuffer> b;
    {
        SampleArena arena(room);
        for (std::uint32_t f : frames) b.push_back(arena.make(f, 2));
    }
    for (std::size_t i = 0; i < b.size(); ++i) stamp(b[i], int(i));
    const auto begin = [](const SampleBuffer& x) { return reinterpret_cast<std::uintptr_t>(x.data); };
    const auto end = [&](const SampleBuffer& x) {
        return begin(x) + std::uintptr_t(SampleBuffer::storageSize(x.frames, x.channels) * sizeof(float));
    };
    // The pages wholly inside [from, to), and how many of them are resident.
    const std::uintptr_t from = (begin(b[1]) + page - 1) & ~(page - 1), to = end(b[3]) & ~(page - 1);
    ASSERT_GT(to, from);
    const std::size_t pages = (to - from) / page;
    auto resident = [&] {
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(::mincore(reinterpret_cast<void*>(from), pages * page, in.data()), 0);
        std::size_t n = 0;
        for (unsigned char c : in) n += c & 1;
        return n;
    };
    ASSERT_EQ(resident(), pages);
    const std::uintptr_t regionAt = begin(b[0]) & ~(page - 1);
    {
        const SampleBuffer::ReleaseBatch batch;
        b[1] = SampleBuffer();
        b[2] = SampleBuffer();
        b[3] = SampleBuffer();
        // Nothing goes before the batch ends.
        EXPECT_EQ(resident(), pages);
    }
    EXPECT_EQ(resident(), 0u);
    EXPECT_TRUE(stamped(b[0], 0));
    EXPECT_TRUE(stamped(b[4], 4));
    {
        const SampleBuffer::ReleaseBatch batch;
        b.clear();
    }
    unsigned char in = 0;
    EXPECT_EQ(::mincore(reinterpret_cast<void*>(regionAt), page, &in), -1);
    EXPECT_EQ(errno, ENOMEM);
}

// Two threads letting go of one region's buffers in batches of their own,
// at once: each gives its pages back or leaves them to the other, and the
// region goes once, with the last.
TEST(SampleArena, BatchesOnTwoThreadsLetARegionGoOnce) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    for (int round = 0; round < 20; ++round) {
        std::vector<SampleBuffer> b;
        {
            SampleArena arena(64 * SampleArena::footprint(2000, 1));
            for (int i = 0; i < 64; ++i) b.push_back(arena.make(2000, 1));
        }
        for (std::size_t i = 0; i < b.size(); ++i) stamp(b[i], int(i));
        const std::uintptr_t regionAt = reinterpret_cast<std::uintptr_t>(b[0].data) & ~(page - 1);
        std::atomic<int> ready{0};
        auto letGo = [&](std::size_t parity) {
            const SampleBuffer::ReleaseBatch batch;
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            for (std::size_t i = parity; i < b.size(); i += 2) b[i] = SampleBuffer();
        };
        std::thread other(letGo, 1);
        letGo(0);
        other.join();
        unsigned char in = 0;
        EXPECT_EQ(::mincore(reinterpret_cast<void*>(regionAt), page, &in), -1) << round;
    }
}

namespace {

bool canPopulate() {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(probe, MAP_FAILED);
    const bool can = ::madvise(probe, page, 23 /* MADV_POPULATE_WRITE */) == 0;
    ::munmap(probe, page);
    return can;
}

}  // namespace

// A buffer's pages are set up when it is cut, before anything writes them;
// the room past the buffers cut (beyond the huge page the last one ends in)
// is never touched.
TEST(SampleArena, ACutBufferIsResidentBeforeItIsWrittenAndTheRestIsNot) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    if (!canPopulate()) GTEST_SKIP() << "the kernel cannot populate a mapping in one call";
    const std::uint32_t frames = 1 << 20;  // 4 MiB of samples a buffer
    SampleArena arena(4 * SampleArena::footprint(frames, 1));
    auto resident = [&](const SampleBuffer& b) {
        const auto first = (reinterpret_cast<std::uintptr_t>(b.sampleAt(0, 0)) + page - 1) & ~std::uintptr_t(page - 1);
        const std::size_t pages = std::size_t(frames) * sizeof(float) / page - 1;
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(::mincore(reinterpret_cast<void*>(first), pages * page, in.data()), 0);
        std::size_t n = 0;
        for (unsigned char c : in) n += c & 1;
        return std::pair(n, pages);
    };
    SampleBuffer a = arena.make(frames, 1);
    SampleBuffer b = arena.make(frames, 1);
    const auto [inA, ofA] = resident(a);
    const auto [inB, ofB] = resident(b);
    EXPECT_EQ(inA, ofA);
    EXPECT_EQ(inB, ofB);
    EXPECT_TRUE(guardsZero(a));
    EXPECT_TRUE(guardsZero(b));
    SampleBuffer c = arena.make(frames, 1);
    {
        // The room of a fourth buffer, never cut, past the huge page c ends in.
        const auto start = reinterpret_cast<std::uintptr_t>(c.sampleAt(0, 0)) + SampleArena::footprint(frames, 1);
        const std::uintptr_t huge = std::uintptr_t(2) << 20;
        const std::uintptr_t from = (start + huge - 1) & ~(huge - 1);
        const std::size_t pages = (std::size_t(2) << 20) / page;
        std::vector<unsigned char> in(pages);
        ASSERT_EQ(::mincore(reinterpret_cast<void*>(from), pages * page, in.data()), 0);
        std::size_t n = 0;
        for (unsigned char x : in) n += x & 1;
        EXPECT_EQ(n, 0u);
    }
    stamp(a, 1);
    stamp(b, 2);
    stamp(c, 3);
    EXPECT_TRUE(stamped(a, 1));
    EXPECT_TRUE(stamped(b, 2));
    EXPECT_TRUE(stamped(c, 3));
}

// A producer setting up what it is about to write gets the pages of that
// span, whole huge pages at most, and none past them.
TEST(SampleArena, ASpanSetsUpItsOwnPagesAndNoFurther) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    if (!canPopulate()) GTEST_SKIP() << "the kernel cannot populate a mapping in one call";
    const std::uint32_t frames = 1 << 20;
    const std::size_t huge = std::size_t(2) << 20;
    SampleArena arena(3 * SampleArena::footprint(frames, 1), SampleArena::Pages::WhenAsked);
    SampleBuffer a = arena.make(frames, 1);
    SampleBuffer b = arena.make(frames, 1);
    SampleBuffer c = arena.make(frames, 1);
    const float* from = b.sampleAt(0, 0);
    const float* to = from + frames;
    const void* reached = arena.populateSpan(from, to);
    EXPECT_GE(reached, static_cast<const void*>(to));
    const auto first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~std::uintptr_t(page - 1);
    const std::size_t pages = std::size_t(frames) * sizeof(float) / page - 1;
    EXPECT_EQ(MvTest::presentPages(reinterpret_cast<void*>(first), pages * page), pages);
    // Past the huge page b ends in, c stays untouched; so does a before the one b starts in.
    const auto after = (reinterpret_cast<std::uintptr_t>(to) + huge - 1) & ~std::uintptr_t(huge - 1);
    EXPECT_EQ(MvTest::presentPages(reinterpret_cast<void*>(after), huge), 0u);
    const auto before = (reinterpret_cast<std::uintptr_t>(from) & ~std::uintptr_t(huge - 1)) - huge;
    EXPECT_EQ(MvTest::presentPages(reinterpret_cast<void*>(before), huge), 0u);
    EXPECT_TRUE(guardsZero(b));
    stamp(b, 2);
    EXPECT_TRUE(stamped(b, 2));
}

// An arena whose producer comes later sets up no page as it cuts; asked, it
// sets up every buffer cut so far, in one call or in parts asked for on
// threads of their own, and the guards are zero all the same.
TEST(SampleArena, AnArenaMadeToWaitSetsUpItsPagesWhenAsked) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    if (!canPopulate()) GTEST_SKIP() << "the kernel cannot populate a mapping in one call";
    const std::uint32_t frames = 1 << 20;
    for (const unsigned parts : {1u, 3u}) {
        SCOPED_TRACE(parts);
        SampleArena arena(2 * SampleArena::footprint(frames, 1), SampleArena::Pages::WhenAsked);
        SampleBuffer a = arena.make(frames, 1);
        SampleBuffer b = arena.make(frames, 1);
        auto resident = [&](const SampleBuffer& x) {
            const auto first =
                (reinterpret_cast<std::uintptr_t>(x.sampleAt(0, 0)) + page - 1) & ~std::uintptr_t(page - 1);
            return MvTest::presentPages(reinterpret_cast<void*>(first), std::size_t(frames) * sizeof(float) - page);
        };
        EXPECT_EQ(resident(a), 0u);
        EXPECT_EQ(resident(b), 0u);
        std::vector<std::thread> threads;
        for (unsigned part = 0; part < parts; ++part) threads.emplace_back([&, part] { arena.populate(part, parts); });
        for (std::thread& t : threads) t.join();
        const std::size_t pages = std::size_t(frames) * sizeof(float) / page - 1;
        EXPECT_EQ(resident(a), pages);
        EXPECT_EQ(resident(b), pages);
        EXPECT_TRUE(guardsZero(a));
        EXPECT_TRUE(guardsZero(b));
    }
}
