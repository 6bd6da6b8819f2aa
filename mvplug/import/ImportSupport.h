#pragma once
// Small routines the importers of foreign instrument files share with the
// wave and parameter model.
#include <cstdint>

#include "mvplug/wave/Loop.h"

namespace ZV {

// The first record in [first, last) that is a loop (mode not None) with the
// given bounds; last when there is none. Zones sharing a sample and a loop
// thereby leave one loop on the wave.
template <typename It>
It findMatchingLoop(It first, It last, std::uint32_t start, std::uint32_t end) {
    for (; first != last; ++first)
        if (first->mode != MvPlug::Loop::None && first->start == start && first->end == end) return first;
    return last;
}

}  // namespace ZV
