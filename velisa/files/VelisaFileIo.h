#pragma once
// What the synthesizer's bank readers and writers share: a bounded reader in
// either byte order, folder scans, whole-file reads and replacing writes
// (skipped when the file holds the bytes already).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "podo/File.h"
#include "velisa/files/VelisaLibrary.h"

namespace VelisaIo {

constexpr uint8_t kThisMarker = 'L';

struct Reader {
    const uint8_t* p;
    std::size_t left;
    bool swap;

    bool has(std::size_t n) const { return left >= n; }
    uint32_t raw(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            const int shift = swap ? 8 * (n - 1 - i) : 8 * i;
            v |= static_cast<uint32_t>(p[i]) << shift;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
        return v;
    }
    bool i32(int32_t& v) {
        if (!has(4)) return false;
        v = static_cast<int32_t>(raw(4));
        return true;
    }
    bool i16(int16_t& v) {
        if (!has(2)) return false;
        v = static_cast<int16_t>(raw(2));
        return true;
    }
};

inline void put32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

inline void put16(std::vector<uint8_t>& out, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

struct Found {
    std::string name;  // without extension
    std::string folder;
};

// Names of both folders, the user's first; at most 128, sorted by bytes.
inline std::vector<Found> scanBanks(const char* userFolder, const char* appFolder, const char* ext,
                                    std::size_t limit = kVelisaMaxBanks) {
    std::vector<Found> names;
    const char* folders[2] = {userFolder, appFolder};
    for (const char* folder : folders) {
        if (!folder || !folder[0]) continue;
        if (folder == appFolder && userFolder && std::strcmp(userFolder, appFolder) == 0) continue;
        folderScan scan(folder, ext);
        char name[261];
        while (names.size() < limit && scan.next(name)) {
            const std::size_t n = std::strlen(name);
            if (n < 4) continue;
            std::string base(name, n - 4);
            if (std::any_of(names.begin(), names.end(), [&](const Found& f) { return f.name == base; }))
                continue;
            names.push_back({base, folder});
        }
    }
    std::sort(names.begin(), names.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    return names;
}

inline bool readWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    podoStr p(path.c_str());
    podoFile f(p, kPodoFileRead);
    if (!f.isOpen()) return false;
    const uint64_t size = f.size();
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (...) {
        f.close(false);
        return false;
    }
    const uint32_t got = size ? f.read(bytes.data(), 1, static_cast<uint32_t>(size)) : 0;
    bytes.resize(got);
    f.close(false);
    return true;
}

// Through a temporary file and one rename, so a failed write keeps the old file.
inline bool writeReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string tmp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
    podoStr t(tmp.c_str());
    {
        podoFile f(t, kPodoFileWrite | kPodoFileCreate);
        if (!f.isOpen()) return false;
        const uint32_t put = f.write(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
        if (f.close(true) != 0 || put != bytes.size()) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    podoStr d(path.c_str());
    if (!podoReplaceFile(t, d)) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// A file that holds these bytes already is left alone (its time stamp too):
// every instance writes its settings when it goes, and a host's scan makes
// and closes many.
inline bool writeIfChanged(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> present;
    if (readWhole(path, present) && present == bytes) return true;
    return writeReplacing(path, bytes);
}

// Number and name from "NNN Name"; false for numbers the index maps cannot hold.
inline bool splitName(const std::string& base, int32_t& number, char (&name)[24]) {
    const long n = std::strtol(base.c_str(), nullptr, 10);
    if (n < 0 || n >= kVelisaMaxBanks) return false;
    number = static_cast<int32_t>(n);
    std::memset(name, 0, sizeof name);
    if (base.size() > 4) std::strncpy(name, base.c_str() + 4, sizeof name - 1);
    return true;
}

inline std::string bankPath(const char* folder, int32_t number, const char* name, const char* ext) {
    char path[600];
    std::snprintf(path, sizeof path, "%s%03d %s%s", folder ? folder : "", static_cast<int>(number), name,
                  ext);
    return path;
}

}  // namespace VelisaIo
