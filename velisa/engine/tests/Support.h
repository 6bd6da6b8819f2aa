#pragma once
// A host for the plug-in class in the tests: answers every request with 0
// and records the automation it is told of.
#include <cstdint>
#include <vector>

#include "sys/vst2/Vst2.h"

namespace VelisaTest {

// A four-character code as the plug-in reads it (big-endian).
constexpr int32_t code(const char (&s)[5]) {
    return vst2::fourCC(s[0], s[1], s[2], s[3]);
}

struct Automated {
    int32_t index;
    float value;
};
std::vector<Automated>& automated();
intptr_t host(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

}  // namespace VelisaTest
