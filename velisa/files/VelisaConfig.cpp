/*
 * Sets the configuration block to its defaults and moves it to and from Velisa.con as raw bytes
 * behind a 48-byte prefix of header, version and length. Reading overwrites only as much of the
 * block as the file supplies, so callers should reset it first.
 */
#include "velisa/files/VelisaConfig.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "podo/File.h"
#include "velisa/files/VelisaFileIo.h"

const char kVelisaConfigHeader[40] = "Quorvin -Velisa    -Configuration    \x1a";

// Zeroes the whole block first, so whatever is not named below starts at 0.
void resetVelisaConfig(VelisaConfig& c) {
    std::memset(&c, 0, sizeof c);
    c.velocityCurve = 3;
    c.stepLoads = 1;
    c.loadOnSelect = 1;
    c.keyboardControl = 1;
    c.choiceA = 1;
    c.showCaptions = 0;
    c.receiveProgramChange = 1;
    c.switchB = 1;
    c.receiveExpression = 1;
    c.receiveSostenuto = 1;
    c.receiveSustain = 1;
    c.receiveNrpn = 1;
    c.receiveRpn = 1;
    c.receiveModeMessages = 1;
    c.tuningScale = 0;
}

namespace {

// The folder must end with a separator, since the name is simply appended.
std::string configPath(const char* folder) {
    return std::string(folder ? folder : "") + "Velisa.con";
}

// The header compares as text: up to and including its first zero byte.
bool headerMatches(const uint8_t* h) {
    // Reads up to 40 bytes unchecked; the caller tests the size first.
    for (int i = 0; i < 40; ++i) {
        if (h[i] != static_cast<uint8_t>(kVelisaConfigHeader[i])) return false;
        if (h[i] == 0) return true;
    }
    return true;
}

int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void put32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

// On an error c stays untouched. A file that ends before its length field is accepted and changes
// nothing.
int32_t parseVelisaConfig(const uint8_t* data, std::size_t size, VelisaConfig& c) {
    if (size < 40 || !headerMatches(data)) return kPodoFileBadFormat;
    if (size < 44 || le32(data + 40) != kVelisaConfigVersion) return kPodoFileBadVersion;
    if (size < 48) return kPodoFileOk;
    const int32_t length = le32(data + 44);
    // The smallest of three limits wins: the stated length, the block and the bytes present. A
    // length of 500 in a 148-byte file copies at most 100 bytes.
    std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
    if (n > sizeof c) n = sizeof c;
    if (n > size - 48) n = size - 48;
    std::memcpy(&c, data + 48, n);
    return kPodoFileOk;
}

int32_t readVelisaConfig(const char* folder, VelisaConfig& c) {
    podoStr path(configPath(folder).c_str());
    podoFile f(path, kPodoFileRead);
    if (!f.isOpen()) return kPodoFileNoAccess;
    // Only what the block can hold is read; the rest of a longer file is skipped.
    uint8_t bytes[48 + sizeof(VelisaConfig)];
    const uint32_t got = f.read(bytes, 1, sizeof bytes);
    f.close(false);
    return parseVelisaConfig(bytes, got, c);
}

int32_t writeVelisaConfig(const char* folder, const VelisaConfig& c) {
    // kVelisaConfigFileSize must be at least 48 + sizeof c for the copies below; bytes beyond that
    // stay zero.
    std::vector<uint8_t> bytes(kVelisaConfigFileSize);
    std::memcpy(bytes.data(), kVelisaConfigHeader, 40);
    put32(bytes.data() + 40, kVelisaConfigVersion);
    put32(bytes.data() + 44, static_cast<int32_t>(sizeof c));
    std::memcpy(bytes.data() + 48, &c, sizeof c);
    return VelisaIo::writeIfChanged(configPath(folder), bytes) ? kPodoFileOk : kPodoFileNoAccess;
}
