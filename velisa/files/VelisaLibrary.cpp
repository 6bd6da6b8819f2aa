#include "velisa/files/VelisaLibrary.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "podo/File.h"
#include "podo/Log.h"

const char kVelisaSamplesHeader[40] = "Quorvin -Velisa    -Samples          \x1a";
const char kVelisaWavetablesHeader[40] = "Quorvin -Velisa    -Wavetables       \x1a";

namespace {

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

void put32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void put16(std::vector<uint8_t>& out, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

// Fills [0], [L + 1] and [L + 2] from the samples and the loop start.
void fillGuards(int16_t* d, int32_t length, int32_t loopStart) {
    d[0] = d[1];
    const int32_t from = loopStart;
    d[length + 1] = d[from];
    d[length + 2] = d[from + 1];
}

struct Found {
    std::string name;  // without extension
    std::string folder;
};

// Names of both folders, the user's first; at most 128, sorted by bytes.
std::vector<Found> scanBanks(const char* userFolder, const char* appFolder, const char* ext) {
    std::vector<Found> names;
    const char* folders[2] = {userFolder, appFolder};
    for (const char* folder : folders) {
        if (!folder || !folder[0]) continue;
        if (folder == appFolder && userFolder && std::strcmp(userFolder, appFolder) == 0) continue;
        folderScan scan(folder, ext);
        char name[261];
        while (names.size() < kVelisaMaxBanks && scan.next(name)) {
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

bool readWhole(const std::string& path, std::vector<uint8_t>& bytes) {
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
bool writeReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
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

// Number and name from "NNN Name"; false for numbers the index maps cannot hold.
bool splitName(const std::string& base, int32_t& number, char (&name)[24]) {
    const long n = std::strtol(base.c_str(), nullptr, 10);
    if (n < 0 || n >= kVelisaMaxBanks) return false;
    number = static_cast<int32_t>(n);
    std::memset(name, 0, sizeof name);
    if (base.size() > 4) std::strncpy(name, base.c_str() + 4, sizeof name - 1);
    return true;
}

std::string bankPath(const char* folder, int32_t number, const char* name, const char* ext) {
    char path[600];
    std::snprintf(path, sizeof path, "%s%03d %s%s", folder ? folder : "", static_cast<int>(number), name,
                  ext);
    return path;
}

}  // namespace

// ---- parsing ---------------------------------------------------------------

const char* parseSampleBank(const uint8_t* data, std::size_t size, SampleBank& bank, int& failedItem,
                            bool& swapped) {
    failedItem = -1;
    swapped = false;
    if (size < 40 || std::memcmp(data, kVelisaSamplesHeader, 39) != 0)
        return "Samples file ID is not correct.";
    swapped = data[39] != kThisMarker;
    Reader r{data + 40, size - 40, swapped};
    int32_t version = 0, count = 0;
    if (!r.i32(version) || version != 1) return "Samples file version is not supported.";
    if (!r.i32(count)) count = 0;
    if (count < 0 || count > kVelisaMaxSamples) return "Too many samples in a bank.";
    std::unique_ptr<SampleRecord[]> samples(new (std::nothrow) SampleRecord[static_cast<std::size_t>(count)]);
    if (!samples) return "Memory allocation for samples is failed.";
    for (int32_t i = 0; i < count; ++i) {
        SampleRecord& s = samples[static_cast<std::size_t>(i)];
        int32_t bytes = 0;
        if (!r.i32(s.sampleRate) || !r.i32(s.loopStart) || !r.i32(bytes) || bytes < 0 ||
            !r.has(static_cast<std::size_t>(bytes))) {
            // Sizes beyond the bytes present are never allocated.
            failedItem = i;
            return "Memory allocation for a wave is failed.";
        }
        const int32_t length = bytes / 2;
        s.length = length;
        s.data.reset(new (std::nothrow) int16_t[static_cast<std::size_t>(length) + 3]);
        if (!s.data) {
            failedItem = i;
            return "Memory allocation for a wave is failed.";
        }
        for (int32_t k = 0; k < length; ++k)
            s.data[static_cast<std::size_t>(k) + 1] = static_cast<int16_t>(r.raw(2));
        // An odd size leaves one byte that no sample holds.
        if (bytes & 1) r.raw(1);
        if (length == 0) s.data[1] = 0;
        if (s.loopStart < 1 || s.loopStart > length) s.loopStart = 0;
        fillGuards(s.data.get(), length, s.loopStart);
    }
    bank.count = count;
    bank.samples = std::move(samples);
    return nullptr;
}

const char* parseWavetableBank(const uint8_t* data, std::size_t size, WavetableBank& bank, int& failedItem,
                               bool& swapped) {
    failedItem = -1;
    swapped = false;
    if (size < 40 || std::memcmp(data, kVelisaWavetablesHeader, 39) != 0)
        return "Wavetables file ID is not correct.";
    swapped = data[39] != kThisMarker;
    Reader r{data + 40, size - 40, swapped};
    int32_t version = 0, kind = 0, count = 0;
    if (!r.i32(version) || version != 1) return "Wavetables file version is not supported.";
    if (!r.i32(kind)) kind = 0;
    if (!r.i32(count)) count = 0;
    if (count < 0 || count > kVelisaMaxWaves) return "Too many wavetables in a category.";
    std::unique_ptr<WaveRecord[]> waves(new (std::nothrow) WaveRecord[static_cast<std::size_t>(count)]);
    if (!waves) return "Memory allocation for wavetables is failed.";
    for (int32_t i = 0; i < count; ++i) {
        WaveRecord& w = waves[static_cast<std::size_t>(i)];
        failedItem = i;
        if (!r.has(27)) return "Memory allocation for waves is failed.";
        std::memcpy(w.name, r.p, 24);
        w.name[23] = 0;
        r.p += 24;
        r.left -= 24;
        w.keyFollow = r.raw(1) != 0 ? 1 : 0;
        r.i16(w.zoneCount);
        if (w.zoneCount < 0 || w.zoneCount > kVelisaMaxZones) return "Too many waves in a wavetables.";
        if (!r.has(static_cast<std::size_t>(w.zoneCount) * 8))
            return "Memory allocation for waves is failed.";
        for (int z = 0; z < w.zoneCount; ++z) {
            KeyZone& k = w.zones[z];
            r.i16(k.sampleBank);
            r.i16(k.sampleIndex);
            r.i16(k.rootKey);
            r.i16(k.highKey);
        }
    }
    failedItem = -1;
    bank.kind = kind;
    bank.count = count;
    bank.waves = std::move(waves);
    return nullptr;
}

std::vector<uint8_t> writeSampleBank(const SampleBank& bank) {
    std::vector<uint8_t> out(kVelisaSamplesHeader, kVelisaSamplesHeader + 39);
    out.push_back(kThisMarker);
    put32(out, 1);
    put32(out, bank.count);
    for (int32_t i = 0; i < bank.count; ++i) {
        const SampleRecord& s = bank.samples[static_cast<std::size_t>(i)];
        put32(out, s.sampleRate);
        put32(out, s.loopStart);
        put32(out, 2 * s.length);
        for (int32_t k = 1; k <= s.length; ++k) put16(out, s.data[static_cast<std::size_t>(k)]);
    }
    return out;
}

std::vector<uint8_t> writeWavetableBank(const WavetableBank& bank) {
    std::vector<uint8_t> out(kVelisaWavetablesHeader, kVelisaWavetablesHeader + 39);
    out.push_back(kThisMarker);
    put32(out, 1);
    put32(out, bank.kind);
    put32(out, bank.count);
    for (int32_t i = 0; i < bank.count; ++i) {
        const WaveRecord& w = bank.waves[static_cast<std::size_t>(i)];
        out.insert(out.end(), w.name, w.name + 24);
        out.push_back(w.keyFollow);
        put16(out, w.zoneCount);
        for (int z = 0; z < w.zoneCount; ++z) {
            put16(out, w.zones[z].sampleBank);
            put16(out, w.zones[z].sampleIndex);
            put16(out, w.zones[z].rootKey);
            put16(out, w.zones[z].highKey);
        }
    }
    return out;
}

// ---- the tables ------------------------------------------------------------

VelisaLibrary& velisaLibrary() {
    static VelisaLibrary library;
    return library;
}

bool VelisaLibrary::loadSampleLibrary(const char* userFolder, const char* appFolder,
                                      const VelisaErrorSink& error) {
    freeSampleLibrary();
    std::vector<Found> names;
    try {
        names = scanBanks(userFolder, appFolder, ".smp");
        sampleBanks.reserve(names.size());
    } catch (const std::bad_alloc&) {
        error("Memory allocation to search samples is failed.", "");
        return false;
    }
    int looped = 0, oneShot = 0, total = 0;
    bool ok = true;
    for (const Found& f : names) {
        SampleBank bank;
        if (!splitName(f.name, bank.number, bank.name)) {
            logMessage(4, "%s.smp: bank number out of range, skipped", f.name.c_str());
            continue;
        }
        const int i = static_cast<int>(sampleBanks.size());
        const std::string path = f.folder + f.name + ".smp";
        std::vector<uint8_t> bytes;
        if (!readWhole(path, bytes)) {
            error("Samples file open error.", path.c_str());
            ok = false;
            break;
        }
        int item = -1;
        bool swapped = false;
        const char* text = parseSampleBank(bytes.data(), bytes.size(), bank, item, swapped);
        if (swapped) logMessage(5, "[%03d %s] Sample endian doesn't matched.", i, bank.name);
        if (text) {
            if (item >= 0)
                logMessage(5, "%03d %s - %03d", i, bank.name, item);
            else
                logMessage(5, "%03d %s", i, bank.name);
            error(text, path.c_str());
            ok = false;
            break;
        }
        for (int32_t k = 0; k < bank.count; ++k)
            (bank.samples[static_cast<std::size_t>(k)].loopStart ? looped : oneShot)++;
        total += bank.count;
        sampleBankIndex[bank.number] = i;
        sampleBanks.push_back(std::move(bank));
    }
    if (ok) logMessage(3, "Total %d Samples (Loop %d, 1shot %d)", total, looped, oneShot);
    return ok;
}

bool VelisaLibrary::loadWavetableLibrary(const char* userFolder, const char* appFolder,
                                         const VelisaErrorSink& error) {
    freeWavetableLibrary();
    std::vector<Found> names;
    try {
        names = scanBanks(userFolder, appFolder, ".wvt");
        wavetableBanks.reserve(names.size());
    } catch (const std::bad_alloc&) {
        error("Memory allocation to search wavetables is failed.", "");
        return false;
    }
    int melody = 0, drum = 0;
    bool ok = true;
    for (const Found& f : names) {
        WavetableBank bank;
        if (!splitName(f.name, bank.number, bank.name)) {
            logMessage(4, "%s.wvt: bank number out of range, skipped", f.name.c_str());
            continue;
        }
        const int i = static_cast<int>(wavetableBanks.size());
        const std::string path = f.folder + f.name + ".wvt";
        std::vector<uint8_t> bytes;
        if (!readWhole(path, bytes)) {
            error("Wavetables file open error.", path.c_str());
            ok = false;
            break;
        }
        int item = -1;
        bool swapped = false;
        const char* text = parseWavetableBank(bytes.data(), bytes.size(), bank, item, swapped);
        if (swapped) logMessage(5, "[%03d %s] Wavetable endian doesn't matched.", i, bank.name);
        if (text) {
            if (item >= 0)
                logMessage(5, "%03d %s - %03d", i, bank.name, item);
            else
                logMessage(5, "%03d %s", i, bank.name);
            error(text, path.c_str());
            ok = false;
            break;
        }
        (bank.kind == 0 ? melody : drum) += bank.count;
        wavetableBankIndex[bank.number] = i;
        wavetableBanks.push_back(std::move(bank));
    }
    if (ok) logMessage(3, "Total %d Wavetables (Melody %d, Drum %d)", melody + drum, melody, drum);
    return ok;
}

bool VelisaLibrary::saveSampleFile(const char* folder, const VelisaErrorSink& error) const {
    for (const SampleBank& b : sampleBanks) {
        const std::string path = bankPath(folder, b.number, b.name, ".smp");
        if (!writeReplacing(path, writeSampleBank(b))) {
            error("Samples file create error.", path.c_str());
            return false;
        }
    }
    return true;
}

bool VelisaLibrary::saveWavetableFile(const char* folder, const VelisaErrorSink& error) const {
    for (std::size_t i = 0; i < wavetableBanks.size(); ++i) {
        const WavetableBank& b = wavetableBanks[i];
        const std::string path = bankPath(folder, b.number, b.name, ".wvt");
        if (!writeReplacing(path, writeWavetableBank(b))) {
            logMessage(5, "%03d %s", static_cast<int>(i), b.name);
            error("Wavetables file create error.", path.c_str());
            return false;
        }
    }
    return true;
}

void VelisaLibrary::freeSampleLibrary() {
    sampleBanks.clear();
    sampleBanks.shrink_to_fit();
    std::fill(std::begin(sampleBankIndex), std::end(sampleBankIndex), 0);
}

void VelisaLibrary::freeWavetableLibrary() {
    wavetableBanks.clear();
    wavetableBanks.shrink_to_fit();
    std::fill(std::begin(wavetableBankIndex), std::end(wavetableBankIndex), 0);
}

bool VelisaLibrary::waveForCode(int code, VelisaWaveRef& ref) const {
    ref = {};
    if (code == 0) return true;
    if (code < 0) return false;
    const int bank = (code - 1) / 128, index = (code - 1) % 128;
    if (bank >= kVelisaMaxBanks) return false;
    const int32_t i = wavetableBankIndex[bank];
    if (i < 0 || static_cast<std::size_t>(i) >= wavetableBanks.size()) return false;
    if (index >= wavetableBanks[static_cast<std::size_t>(i)].count) return false;
    ref.bank = static_cast<int16_t>(bank);
    ref.wave = static_cast<int16_t>(index + 1);
    return true;
}

const WaveRecord* VelisaLibrary::wave(VelisaWaveRef ref) const {
    if (ref.wave <= 0 || ref.bank < 0 || ref.bank >= kVelisaMaxBanks) return nullptr;
    const int32_t i = wavetableBankIndex[ref.bank];
    if (i < 0 || static_cast<std::size_t>(i) >= wavetableBanks.size()) return nullptr;
    const WavetableBank& b = wavetableBanks[static_cast<std::size_t>(i)];
    if (ref.wave > b.count) return nullptr;
    return &b.waves[static_cast<std::size_t>(ref.wave - 1)];
}

const KeyZone* VelisaLibrary::findKeyZone(VelisaWaveRef ref, int key) const {
    const WaveRecord* w = wave(ref);
    if (!w) return nullptr;
    for (int z = 0; z < w->zoneCount; ++z)
        if (w->zones[z].highKey >= key) return &w->zones[z];
    return nullptr;
}

const SampleRecord* VelisaLibrary::zoneSample(const KeyZone& zone) const {
    if (zone.sampleBank < 0 || zone.sampleBank >= kVelisaMaxBanks) return nullptr;
    const int32_t i = sampleBankIndex[zone.sampleBank];
    if (i < 0 || static_cast<std::size_t>(i) >= sampleBanks.size()) return nullptr;
    const SampleBank& b = sampleBanks[static_cast<std::size_t>(i)];
    if (zone.sampleIndex < 0 || zone.sampleIndex >= b.count) return nullptr;
    return &b.samples[static_cast<std::size_t>(zone.sampleIndex)];
}
