/*
 * Decodes sample and wavetable bank files into the process-wide tables, writes them back, and
 * resolves wave codes and key zones to records. Loading goes from scanBanks to readBanks, which
 * has a parser check each file and hands a finished bank to a lambda that appends it and notes its
 * position under its bank number. Lookups run from waveForCode through findKeyZone to zoneSample.
 * Zones hold only numbers resolved at lookup time, so the two kinds of bank load independently.
 * Freeing or reloading a table destroys its records, and pointers from earlier lookups end with
 * them.
 */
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
#include "velisa/files/VelisaFileIo.h"

// Only the first 39 bytes, zero padding included, identify a file; in the file the last byte is
// the byte-order marker, which the writers add themselves.
const char kVelisaSamplesHeader[40] = "Quorvin -Velisa    -Samples          \x1a";
const char kVelisaWavetablesHeader[40] = "Quorvin -Velisa    -Wavetables       \x1a";

using namespace VelisaIo;

namespace {

// Fills [0], [L + 1] and [L + 2] from the samples and the loop start.
void fillGuards(int16_t* d, int32_t length, int32_t loopStart) {
    // Must come first: with loopStart 0 the lines below copy d[0], which has to hold the first
    // sample by then.
    d[0] = d[1];
    const int32_t from = loopStart;
    // Length 4 and loop start 3 give d[5] = d[3] and d[6] = d[4]. With the loop start at the last
    // sample, the second copy reads the value the first one has just written, so that sample
    // repeats.
    d[length + 1] = d[from];
    d[length + 2] = d[from + 1];
}

}  // namespace

// ---- parsing ---------------------------------------------------------------

const char* parseSampleBank(const uint8_t* data, std::size_t size, SampleBank& bank, int& failedItem,
                            bool& swapped) {
    failedItem = -1;
    swapped = false;
    // The size test stands first so that memcmp never reads beyond a short or empty file.
    if (size < 40 || std::memcmp(data, kVelisaSamplesHeader, 39) != 0)
        return "Samples file ID is not correct.";
    // Any marker but kThisMarker makes the reader take numbers high byte first: 00 00 00 01 is
    // then version 1.
    swapped = data[39] != kThisMarker;
    Reader r{data + 40, size - 40, swapped};
    int32_t version = 0, count = 0;
    if (!r.i32(version) || version != 1) return "Samples file version is not supported.";
    // A file that ends right after the version counts as an empty bank, not as an error.
    if (!r.i32(count)) count = 0;
    if (count < 0 || count > kVelisaMaxSamples) return "Too many samples in a bank.";
    // Records are built in this local array, so an early return frees them and leaves the caller's
    // bank as it was.
    std::unique_ptr<SampleRecord[]> samples(new (std::nothrow) SampleRecord[static_cast<std::size_t>(count)]);
    if (!samples) return "Memory allocation for samples is failed.";
    for (int32_t i = 0; i < count; ++i) {
        SampleRecord& s = samples[static_cast<std::size_t>(i)];
        int32_t bytes = 0;
        // The sign is tested before the cast, since a negative size turned into size_t would
        // become a huge one.
        if (!r.i32(s.sampleRate) || !r.i32(s.loopStart) || !r.i32(bytes) || bytes < 0 ||
            !r.has(static_cast<std::size_t>(bytes))) {
            // Sizes beyond the bytes present are never allocated.
            failedItem = i;
            return "Memory allocation for a wave is failed.";
        }
        // A size of 7 bytes gives 3 samples; the seventh byte is read and dropped further down, so
        // the next record starts at the right place.
        const int32_t length = bytes / 2;
        s.length = length;
        // The three extra values are the guards. The array starts uninitialised, so each element
        // has to be written before it is read.
        s.data.reset(new (std::nothrow) int16_t[static_cast<std::size_t>(length) + 3]);
        if (!s.data) {
            failedItem = i;
            return "Memory allocation for a wave is failed.";
        }
        for (int32_t k = 0; k < length; ++k)
            s.data[static_cast<std::size_t>(k) + 1] = static_cast<int16_t>(r.raw(2));
        // An odd size leaves one byte that no sample holds.
        if (bytes & 1) r.raw(1);
        // An empty sample has nothing to copy into the guards; this zero gives fillGuards a
        // defined value, and all three elements end up 0.
        if (length == 0) s.data[1] = 0;
        // From here on a nonzero loop start is a valid index into the samples. Length 100 with a
        // loop start of 101 becomes a one-shot.
        if (s.loopStart < 1 || s.loopStart > length) s.loopStart = 0;
        fillGuards(s.data.get(), length, s.loopStart);
    }
    bank.count = count;
    bank.samples = std::move(samples);
    return nullptr;
}

// Follows the same scheme as parseSampleBank, but each wave has a name and a list of zones instead
// of data. Failures inside the loop leave failedItem at the current wave.
const char* parseWavetableBank(const uint8_t* data, std::size_t size, WavetableBank& bank, int& failedItem,
                               bool& swapped, char* failedName) {
    failedItem = -1;
    swapped = false;
    char unused[24];
    // The local buffer stands in when the caller wants no name, so the copies below need no null
    // test.
    char* name = failedName ? failedName : unused;
    name[0] = 0;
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
        // 27 bytes are the fixed part of a wave: 24 for the name, 1 for key follow, 2 for the zone
        // count. After this test the reads up to the count cannot run short.
        if (!r.has(27)) return "Memory allocation for waves is failed.";
        std::memcpy(w.name, r.p, 24);
        // The file's name may fill all 24 bytes; the forced zero keeps it a valid C string.
        w.name[23] = 0;
        std::memcpy(name, w.name, 24);
        // The name is taken straight from the buffer, so pointer and remaining size must be moved
        // together by hand.
        r.p += 24;
        r.left -= 24;
        w.keyFollow = r.raw(1) != 0 ? 1 : 0;
        r.i16(w.zoneCount);
        // Checked before the loop, because zones is a fixed array of kVelisaMaxZones entries.
        if (w.zoneCount < 0 || w.zoneCount > kVelisaMaxZones) return "Too many waves in a wavetables.";
        // A zone is four 16-bit values, so 3 zones need 24 bytes. With that assured, the reads in
        // the loop need no checks.
        if (!r.has(static_cast<std::size_t>(w.zoneCount) * 8))
            return "Memory allocation for waves is failed.";
        for (int z = 0; z < w.zoneCount; ++z) {
            KeyZone& k = w.zones[z];
            // Bank and sample numbers are stored unchecked, as the sample banks may not be loaded
            // yet; zoneSample tests their ranges.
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

// Writes what parseSampleBank reads, low byte first, so a bank that came from a file in the other
// byte order is saved in this one. The root key is not part of the file.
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
        // Only elements 1 to length go out; the guards are rebuilt on reading.
        for (int32_t k = 1; k <= s.length; ++k) put16(out, s.data[static_cast<std::size_t>(k)]);
    }
    return out;
}

// The order of fields must match parseWavetableBank: three numbers after the marker, then per wave
// the 24-byte name, key follow, zone count and the zones in use.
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
    // Constructed on the first call, which C++ guarantees to happen once even with several threads
    // calling.
    static VelisaLibrary library;
    return library;
}

namespace {

// Reads every bank file found, in order, until one fails: parse fills a bank
// from the file's bytes, keep takes a bank read whole. The texts name what
// kind of bank it is ("smp", "Samples file open error.", "Sample").
template <class Bank, class Parse, class Keep>
bool readBanks(const std::vector<Found>& names, const char* ext, const char* openError, const char* kind,
               const VelisaErrorSink& error, Parse parse, Keep keep) {
    // Counts kept banks, not files, so a skipped file leaves no gap and the number equals the
    // bank's position in the vector.
    int kept = 0;
    for (const Found& f : names) {
        Bank bank;
        // The number comes from the leading digits: "012 Strings" gives 12 and "Strings". An
        // unusable number skips just this file and loading goes on.
        if (!splitName(f.name, bank.number, bank.name)) {
            logMessage(4, "%s.%s: bank number out of range, skipped", f.name.c_str(), ext);
            continue;
        }
        const int i = kept;
        const std::string path = f.folder + f.name + "." + ext;
        std::vector<uint8_t> bytes;
        if (!readWhole(path, bytes)) {
            error(openError, path.c_str());
            return false;
        }
        int item = -1;
        bool swapped = false;
        char itemName[24] = {};
        const char* text = parse(bytes.data(), bytes.size(), bank, item, swapped, itemName);
        if (swapped) logMessage(5, "[%03d %s] %s endian doesn't matched.", i, bank.name, kind);
        if (text) {
            // The sample parser's wrapper ignores the name buffer, so sample errors are logged
            // with the index alone.
            if (item >= 0 && itemName[0])
                logMessage(5, "%03d %s - %03d %s", i, bank.name, item, itemName);
            else if (item >= 0)
                logMessage(5, "%03d %s - %03d", i, bank.name, item);
            else
                logMessage(5, "%03d %s", i, bank.name);
            error(text, path.c_str());
            return false;
        }
        keep(i, std::move(bank));
        ++kept;
    }
    return true;
}

}  // namespace

bool VelisaLibrary::loadSampleLibrary(const char* userFolder, const char* appFolder,
                                      const VelisaErrorSink& error) {
    freeSampleLibrary();
    std::vector<Found> names;
    try {
        names = scanBanks(userFolder, appFolder, ".smp");
        // Room for every name found means the push_back below never has to reallocate, outside
        // this try block.
        sampleBanks.reserve(names.size());
    } catch (const std::bad_alloc&) {
        error("Memory allocation to search samples is failed.", "");
        return false;
    }
    int looped = 0, oneShot = 0, total = 0;
    const bool ok = readBanks<SampleBank>(
        names, "smp", "Samples file open error.", "Sample", error,
        [](const uint8_t* data, std::size_t size, SampleBank& bank, int& item, bool& swapped, char*) {
            return parseSampleBank(data, size, bank, item, swapped);
        },
        [&](int i, SampleBank&& bank) {
            for (int32_t k = 0; k < bank.count; ++k)
                (bank.samples[static_cast<std::size_t>(k)].loopStart ? looped : oneShot)++;
            total += bank.count;
            // If two files share a number, both stay in the vector, but the one later in name
            // order takes the index entry.
            sampleBankIndex[bank.number] = i;
            sampleBanks.push_back(std::move(bank));
        });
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
    const bool ok = readBanks<WavetableBank>(names, "wvt", "Wavetables file open error.", "Wavetable", error,
                                             parseWavetableBank, [&](int i, WavetableBank&& bank) {
                                                 (bank.kind == 0 ? melody : drum) += bank.count;
                                                 wavetableBankIndex[bank.number] = i;
                                                 wavetableBanks.push_back(std::move(bank));
                                             });
    if (ok) logMessage(3, "Total %d Wavetables (Melody %d, Drum %d)", melody + drum, melody, drum);
    return ok;
}

// Stops at the first failure; banks already written stay replaced. Number 7 named "Strings"
// becomes "007 Strings.smp", the form splitName reads back. The folder text must end with its
// separator, as none is added.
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

// Zero is also a valid position, so it is the empty vector that makes lookups answer null after
// this: position 0 fails the size test.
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
    // Codes count from 1 with 128 to a bank: code 128 is bank 0 index 127, code 129 bank 1 index
    // 0, and code 300 bank 2 index 43, stored as wave 44.
    const int bank = (code - 1) / 128, index = (code - 1) % 128;
    if (bank >= kVelisaMaxBanks) return false;
    const int32_t i = wavetableBankIndex[bank];
    if (i < 0 || static_cast<std::size_t>(i) >= wavetableBanks.size()) return false;
    if (index >= wavetableBanks[static_cast<std::size_t>(i)].count) return false;
    // The reference keeps the bank number, not the position, so it goes through the index map
    // again at each lookup.
    ref.bank = static_cast<int16_t>(bank);
    ref.wave = static_cast<int16_t>(index + 1);
    return true;
}

const WaveRecord* VelisaLibrary::wave(VelisaWaveRef ref) const {
    if (ref.wave <= 0 || ref.bank < 0 || ref.bank >= kVelisaMaxBanks) return nullptr;
    const int32_t i = wavetableBankIndex[ref.bank];
    if (i < 0 || static_cast<std::size_t>(i) >= wavetableBanks.size()) return nullptr;
    const WavetableBank& b = wavetableBanks[static_cast<std::size_t>(i)];
    // Waves in a reference count from 1, so a value equal to the count is still the last wave.
    if (ref.wave > b.count) return nullptr;
    return &b.waves[static_cast<std::size_t>(ref.wave - 1)];
}

// The first zone in file order whose high key reaches the key wins, so zones need rising high
// keys. With 47, 71 and 127, key 60 gets the second zone; a key above the last high key gets null.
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
    // Unlike the wave in a reference, the sample index counts from 0, so it must stay below the
    // count.
    if (zone.sampleIndex < 0 || zone.sampleIndex >= b.count) return nullptr;
    return &b.samples[static_cast<std::size_t>(zone.sampleIndex)];
}
