#pragma once
// The program data, which is also the host chunk: 115184 bytes, numbers in
// the byte order that the marker names, read and written field by field.
#include <cstdint>
#include <cstring>

namespace VelisaProgram {

constexpr int kSize = 115184;
constexpr int kGlobals = 17;
constexpr int kParts = 16;
constexpr int kPartParams = 1789;
constexpr int kStored = kGlobals + kParts * kPartParams;  // 28641
constexpr int kLastCode = 28868;
constexpr int kDrumNotes = 65;

constexpr int kMarker = 0;
constexpr int kVersion = 1;
constexpr int kName = 5;
constexpr int kNameBytes = 24;
constexpr int kParams = 29;
constexpr int kPartRecords = 114593;
constexpr int kPartRecordBytes = 32;
constexpr int kTempo = 115105;
constexpr int kFollowTempo = 115109;
constexpr int kPage = 115110;
constexpr int kSelectedPart = 115114;
constexpr int kDrumNoteSel = 115118;
constexpr int kTailValue = 115182;
static_assert(kParams + kStored * 4 == kPartRecords);
static_assert(kPartRecords + kParts * kPartRecordBytes == kTempo);
static_assert(kTailValue + 2 == kSize);

constexpr uint8_t kThisMarker = 'L';

inline float getF32(const uint8_t* d, int off) {
    float f;
    std::memcpy(&f, d + off, 4);
    return f;
}
inline void putF32(uint8_t* d, int off, float f) {
    std::memcpy(d + off, &f, 4);
}
inline int32_t getI32(const uint8_t* d, int off) {
    int32_t v;
    std::memcpy(&v, d + off, 4);
    return v;
}
inline void putI32(uint8_t* d, int off, int32_t v) {
    std::memcpy(d + off, &v, 4);
}
inline int16_t getI16(const uint8_t* d, int off) {
    int16_t v;
    std::memcpy(&v, d + off, 2);
    return v;
}
inline void putI16(uint8_t* d, int off, int16_t v) {
    std::memcpy(d + off, &v, 2);
}

inline float param(const uint8_t* d, int index) {
    return getF32(d, kParams + 4 * index);
}
inline void setParam(uint8_t* d, int index, float v) {
    putF32(d, kParams + 4 * index, v);
}
inline int partRecord(int part) {
    return kPartRecords + kPartRecordBytes * part;
}

// Brings data whose marker is not this machine's to this machine's order.
void toMachineOrder(uint8_t* d);
// The version field as the marker reads it.
int32_t readVersion(const uint8_t* d);

}  // namespace VelisaProgram
