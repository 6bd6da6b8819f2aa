// The held-key mask against the key table it stands for, on a record and its mirror.
#include <gtest/gtest.h>

#include "mvplug/dsp/HeldNotes.h"

using MvPlug::Channel;

namespace {

void expectMaskOfTable(const Channel& c, int step) {
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ((c.heldMask[std::size_t(k >> 6)] >> (k & 63)) & 1,
                  std::uint64_t(c.keys[std::size_t(k)].isHeld() ? 1 : 0))
            << "record " << int(c.index) << " key " << k << " after step " << step;
}

TEST(HeldNotes, MaskFollowsEveryWriteOfAVelocity) {
    Channel mirror(16, nullptr);
    Channel c(0, &mirror);
    expectMaskOfTable(c, -1);
    // Presses (some of velocity 0, some again), releases, fills and resets in
    // a fixed pseudo-random order, with the keys either side of a word.
    std::uint32_t x = 12345;
    for (int step = 0; step < 4000; ++step) {
        x = x * 1103515245u + 12345u;
        const auto key = std::uint8_t((x >> 8) % 130);  // 128 and 129 are ignored
        const int what = int((x >> 20) % 100);
        if (what < 55)
            c.noteOn(key, std::int8_t(what % 9 == 0 ? 0 : 1 + what), 0);
        else if (what < 96)
            c.noteOff(key);
        else if (what < 97)
            c.fillKeys({5, 0, 0, 255, 255});
        else if (what < 98)
            c.resetKeys();
        else
            c.reset();
        expectMaskOfTable(c, step);
        expectMaskOfTable(mirror, step);
    }
}

}  // namespace
