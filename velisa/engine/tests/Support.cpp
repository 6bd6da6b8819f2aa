/*
 * Keeps reported automation in one process-wide list that nothing here clears, and answers the
 * version request with 2400 instead of 0.
 */
#include "velisa/engine/tests/Support.h"

namespace VelisaTest {

std::vector<Automated>& automated() {
    static std::vector<Automated> a;
    return a;
}

intptr_t host(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode == vst2::audioMasterAutomate) automated().push_back({index, opt});
    if (opcode == vst2::audioMasterVersion) return 2400;
    return 0;
}

}  // namespace VelisaTest
