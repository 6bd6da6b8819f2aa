// Relaxed field access across threads: run under TSan, a plain access here
// would be reported as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "mvlib/Relaxed.h"

namespace {

struct Fields {
    std::int32_t level = 0;
    float gain = 0.0f;
    alignas(8) std::uint64_t serial = 0;
};

TEST(Relaxed, WriterAndReaderOnTwoThreadsSeeWholeValues) {
    Fields f;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::int32_t i = 1; i <= 20000; ++i) {
            MvLib::relaxedStore(f.level, i);
            MvLib::relaxedStore(f.gain, float(i));
            MvLib::relaxedStore(f.serial, (std::uint64_t(i) << 32) | std::uint32_t(i));
        }
        done.store(true);
    });
    std::int32_t last = 0;
    bool torn = false, backwards = false;
    while (!done.load()) {
        const std::int32_t v = MvLib::relaxedLoad(f.level);
        backwards |= v < last;  // one field's stores are seen in order
        last = v;
        const std::uint64_t s = MvLib::relaxedLoad(f.serial);
        torn |= (s >> 32) != (s & 0xffffffffu);
    }
    writer.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(MvLib::relaxedLoad(f.level), 20000);
    EXPECT_EQ(MvLib::relaxedLoad(f.gain), 20000.0f);
}

}  // namespace
