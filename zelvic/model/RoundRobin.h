#pragma once
// A note counter that wraps from 255 to 0; read by switchers and matrix axes.
#include <cstdint>

namespace ZV {

struct RoundRobin {
    std::uint8_t roundRobin = 0;

    void advanceRoundRobin() { ++roundRobin; }
    void resetRoundRobin() { roundRobin = 0; }
};

}  // namespace ZV
