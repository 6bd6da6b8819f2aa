/*
 * Maps maker, product and value names onto the key store, once for podoStr callers and once for
 * plain C strings. Both forms build the same kind of key path, take the user's or the machine's
 * folder as root, and cut a value they read to fit its destination. Writes to the machine's part
 * are refused before the store is reached. formatVersion stands apart and shares no state with the
 * rest.
 */
#include "podo/Registry.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "sys/os/KeyStore.h"
#include "sys/os/System.h"

namespace {

// A null maker or product leaves its level out: "Quorvin" with a null product gives
// "Software\Quorvin".
std::string keyPath(podoStr* maker, podoStr* product) {
    std::string k = "Software";
    if (maker) k += std::string("\\") + maker->c_str();
    if (product) k += std::string("\\") + product->c_str();
    return k;
}

std::string root(bool userPart) {
    return userPart ? Sys::Os::userConfigFolder() : Sys::Os::machineConfigFolder();
}

}  // namespace

bool podoRegistryRead(podoStr* maker, podoStr* product, bool userPart, podoStr& name, podoStr& out) {
    auto v = Sys::Os::readKeyUnder(root(userPart), keyPath(maker, product), name.c_str());
    if (!v) return false;
    // The value's area holds 1024 bytes with the terminator.
    out.assign(v->c_str(), static_cast<uint32_t>(podoUtf8Cut(v->c_str(), 1023)));
    if (v->empty()) out.setEmpty();
    return true;
}

bool podoRegistryWrite(podoStr* maker, podoStr* product, bool userPart, podoStr& name, podoStr& value) {
    if (!userPart) return false;
    return Sys::Os::writeKeyUnder(root(true), keyPath(maker, product), name.c_str(), value.c_str());
}

bool readRegistryString(bool userPart, const char* name, const char* product, const char* maker, char* out,
                        int size) {
    if (!name || !product || !maker || !out || size <= 0) return false;
    const std::string key = std::string("Software\\") + maker + "\\" + product;
    auto v = Sys::Os::readKeyUnder(root(userPart), key, name);
    if (!v) return false;
    // One byte is kept for the terminator. With size 3, "aé" (61 C3 A9) would be split inside the
    // é, so just "a" is copied.
    const std::size_t n = podoUtf8Cut(v->c_str(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, v->data(), n);
    out[n] = 0;
    return true;
}

bool writeRegistryString(bool userPart, const char* name, const char* product, const char* maker,
                         const char* value) {
    if (!userPart || !name || !product || !maker || !value) return false;
    const std::string key = std::string("Software\\") + maker + "\\" + product;
    return Sys::Os::writeKeyUnder(root(true), key, name, value);
}

const char* formatVersion(uint32_t packed) {
    static char text[32];
    int parts[4];
    for (int i = 0; i < 4; ++i) parts[i] = static_cast<int>((packed >> (24 - 8 * i)) & 0xFF);
    // 0x01040000 splits into 1, 4, 0, 0 and prints "1.4"; 0x01000200 prints "1.0.2", since a zero
    // before the last non-zero component stays.
    int shown = 2;
    for (int i = 0; i < 4; ++i)
        if (parts[i] != 0 && i + 1 > shown) shown = i + 1;
    int at = 0;
    for (int i = 0; i < shown; ++i)
        at +=
            std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), i ? ".%d" : "%d", parts[i]);
    return text;
}
