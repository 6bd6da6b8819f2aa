/*
 * Converts program data in place to this machine's byte order, reversing the bytes of numeric
 * fields at their fixed offsets.
 */
#include "velisa/engine/VelisaProgram.h"

#include <algorithm>

namespace VelisaProgram {

namespace {
void swapAt(uint8_t* d, int off, int n) {
    std::reverse(d + off, d + off + n);
}
}  // namespace

void toMachineOrder(uint8_t* d) {
    // The marker is the guard: swapping twice would undo the conversion, so it is rewritten along
    // with the data.
    if (d[kMarker] == kThisMarker) return;
    d[kMarker] = kThisMarker;
    for (int i = 0; i < kStored; ++i) swapAt(d, kParams + 4 * i, 4);
    for (int p = 0; p < kParts; ++p) {
        swapAt(d, partRecord(p) + 24, 2);
        swapAt(d, partRecord(p) + 26, 2);
    }
    swapAt(d, kTempo, 4);
    swapAt(d, kPage, 4);
    swapAt(d, kSelectedPart, 4);
    for (int p = 0; p < kParts; ++p) swapAt(d, kDrumNoteSel + 4 * p, 4);
    swapAt(d, kTailValue, 2);
}

int32_t readVersion(const uint8_t* d) {
    uint8_t b[4];
    std::memcpy(b, d + kVersion, 4);
    if (d[kMarker] != kThisMarker) std::reverse(b, b + 4);
    int32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

}  // namespace VelisaProgram
