// The settings file and the program and bank files. Readers take the whole
// file into a scratch copy first and apply it under the lock; writers go
// through a temporary file and a rename, so a failed write keeps the old file.
#include <cstdio>
#include <cstring>
#include <string>

#include "podo/File.h"
#include "podo/Presenter.h"
#include "tambrel/Tambrix.h"
#include "tambrel/TambrixShared.h"

using namespace tambrix;

// The two headers first differ at byte 20, so neither file passes for the other. Their only zero
// is the last byte, which makes tambrixHeaderMatches() compare the full 40.
const char kTambrixConfigHeader[40] = {'Q', 'u', 'o', 'r', 'v', 'i', 'n', ' ', '-', 'T', 'a',  'm', 'b', 'r',
                                       'e', 'l', ' ', ' ', ' ', '-', 'C', 'o', 'n', 'f', 'i',  'g', 'u', 'r',
                                       'a', 't', 'i', 'o', 'n', ' ', ' ', ' ', ' ', ' ', 0x1A, 0x00};
const char kTambrixMidiHeader[40] = {'Q', 'u', 'o', 'r', 'v', 'i', 'n', ' ', '-', 'T', 'a',  'm', 'b', 'r',
                                     'e', 'l', ' ', ' ', ' ', '-', 'M', 'I', 'D', 'I', ' ',  'A', 's', 's',
                                     'i', 'g', 'n', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x1A, 0x00};

// read must hold 40 bytes; the callers check the size first.
bool tambrixHeaderMatches(const uint8_t* read, const char* header) {
    for (int i = 0; i < 40; ++i) {
        if (read[i] != static_cast<uint8_t>(header[i])) return false;
        if (header[i] == 0) return true;
    }
    return true;
}

namespace {

constexpr uint32_t kConfigVersion = 0x1020000;

// Widening before the shift keeps a first byte of 128 or more from overflowing a signed int.
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void putBe32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

}  // namespace

// The size is checked before the buffer is made, so nothing is allocated for a file above 64 MiB.
// An empty file succeeds with an empty out, so callers check the length before they look at a
// byte.
int32_t Tambrix::readFileBytes(podoStr& path, std::vector<uint8_t>& out) {
    podoFile f(path, kPodoFileRead);
    if (f.result() != 0 || !f.isOpen()) return kPodoFileNoAccess;
    const uint64_t size = f.size();
    if (size > (64u << 20)) return kPodoFileBadData;
    out.resize(static_cast<std::size_t>(size));
    if (size && f.read(out.data(), 1, static_cast<uint32_t>(size)) != size) return kPodoFileNoAccess;
    f.close(false);
    return 0;
}

int32_t Tambrix::writeFileBytes(podoStr& path, const std::vector<uint8_t>& bytes) {
    // A file that holds these bytes already is left alone: every instance
    // writes its settings as it goes, and a host's scan makes and closes many.
    std::vector<uint8_t> present;
    if (readFileBytes(path, present) == 0 && present == bytes) return 0;
    podoStr temp;
    temp.assign(path);
    temp.append(".tmp");
    {
        podoFile f(temp, kPodoFileWrite | kPodoFileCreate);
        if (f.result() != 0 || !f.isOpen()) return kPodoFileNoAccess;
        // The outcome is kept until after the close, so the temporary file is closed before it is
        // removed. A failed close counts as a failed write.
        const bool ok = f.write(bytes.data(), 1, static_cast<uint32_t>(bytes.size())) == bytes.size();
        if (f.close(true) != 0 || !ok) {
            std::remove(podoOsPath(temp.c_str()).c_str());
            return kPodoFileNoAccess;
        }
    }
    if (std::rename(podoOsPath(temp.c_str()).c_str(), podoOsPath(path.c_str()).c_str()) != 0) {
        std::remove(podoOsPath(temp.c_str()).c_str());
        return kPodoFileNoAccess;
    }
    return 0;
}

int32_t Tambrix::readConfigFile() {
    podoStr path = appFile("Tambrel.con");
    std::vector<uint8_t> b;
    if (int32_t r = readFileBytes(path, b)) return r;
    if (b.size() < 40 || !tambrixHeaderMatches(b.data(), kTambrixConfigHeader)) return kPodoFileBadFormat;
    if (b.size() < 48) return kPodoFileBadData;
    uint32_t version, length;
    std::memcpy(&version, &b[40], 4);
    std::memcpy(&length, &b[44], 4);
    // The fields are in the byte order of the machine that wrote them. On the opposite kind the
    // version 0x01020000 reads as 0x00000201; only when the swapped number is a known version are
    // both fields turned round.
    if (version != kConfigVersion && version != 1100 &&
        (__builtin_bswap32(version) == kConfigVersion || __builtin_bswap32(version) == 1100)) {
        version = __builtin_bswap32(version);
        length = __builtin_bswap32(length);
    }
    if (version != kConfigVersion && version != 1100) return kPodoFileBadVersion;
    // An empty block is valid and leaves the present settings as they are.
    if (length == 0) return 0;
    // One settings byte: a longer block gives its first byte.
    if (b.size() < 49) return kPodoFileBadData;
    std::lock_guard<std::mutex> g(sharedLock());
    g_configSettings = b[48];
    return 0;
}

// The header takes 40 bytes, the version and the length 4 each and the setting 1. The lock covers
// only the copy of that byte, so nobody waits on it for the disk.
int32_t Tambrix::writeConfigFile() {
    std::vector<uint8_t> b(49);
    std::memcpy(b.data(), kTambrixConfigHeader, 40);
    const uint32_t version = kConfigVersion, length = 1;
    std::memcpy(&b[40], &version, 4);
    std::memcpy(&b[44], &length, 4);
    {
        std::lock_guard<std::mutex> g(sharedLock());
        b[48] = g_configSettings;
    }
    podoStr path = appFile("Tambrel.con");
    return writeFileBytes(path, b);
}

// Under the lock the live values go back into programs_ first, or the file would miss the latest
// changes. The disk is written after the lock is released.
int32_t Tambrix::saveBank(podoStr& path) {
    std::vector<uint8_t> b(160 + kTambrixBankSize, 0);
    {
        podoSyncCriticalFunc guard(getLock());
        writeBackLive();
        std::memcpy(b.data() + 160, programs_, kTambrixBankSize);
        putBe32(b, 28, static_cast<uint32_t>(curProgram));
    }
    std::memcpy(&b[0], "CcnK", 4);
    // This counts what follows the first eight bytes: 152 header bytes plus a chunk of 98816,
    // which is 128 programs of 772 bytes. It must change if the program size does.
    putBe32(b, 4, 98968);
    std::memcpy(&b[8], "FBCh", 4);
    putBe32(b, 12, 1);
    std::memcpy(&b[16], "QVF1", 4);
    putBe32(b, 20, 1);
    putBe32(b, 24, 128);
    putBe32(b, 156, kTambrixBankSize);
    return writeFileBytes(path, b);
}

int32_t Tambrix::saveProgram(podoStr& path) {
    std::vector<uint8_t> b(60 + kTambrixProgramSize, 0);
    {
        podoSyncCriticalFunc guard(getLock());
        writeBackLive();
        const TambrixProgram& p = programs_[curProgram];
        std::memcpy(b.data() + 60, &p, kTambrixProgramSize);
        // At most 23 characters are copied into a zeroed area, so the name in the header ends with
        // a zero.
        std::memcpy(&b[28], p.name, strnlen(p.name, 23));
    }
    std::memcpy(&b[0], "CcnK", 4);
    // 52 header bytes after the first eight plus one program of 772 bytes.
    putBe32(b, 4, 824);
    std::memcpy(&b[8], "FPCh", 4);
    putBe32(b, 12, 1);
    std::memcpy(&b[16], "QVF1", 4);
    putBe32(b, 20, 1);
    putBe32(b, 24, 31);
    putBe32(b, 56, kTambrixProgramSize);
    return writeFileBytes(path, b);
}

// Each check makes sure of the length before it reads its field, and the code returned tells apart
// a foreign file, the wrong kind (bank or program), another plug-in's identifier and damaged data.
// The programs are touched only after all of that.
int32_t Tambrix::readFxFile(podoStr& path, bool bank) {
    std::vector<uint8_t> b;
    if (int32_t r = readFileBytes(path, b)) return r;
    if (b.size() < 4 || std::memcmp(b.data(), "CcnK", 4) != 0) return kPodoFileBadFormat;
    if (b.size() < 12 || std::memcmp(&b[8], bank ? "FBCh" : "FPCh", 4) != 0) return kPodoFileBadVersion;
    if (b.size() < 20 || std::memcmp(&b[16], "QVF1", 4) != 0) return kPodoFileUnsupported;
    const std::size_t sizeAt = bank ? 156 : 56;
    if (b.size() < sizeAt + 4) return kPodoFileBadData;
    const uint32_t chunkSize = be32(&b[sizeAt]);
    const uint8_t* chunk = b.data() + sizeAt + 4;
    const std::size_t have = b.size() - sizeAt - 4;
    const uint32_t exact = bank ? kTambrixBankSize : kTambrixProgramSize;
    const uint32_t legacy = bank ? kTambrixLegacyBankSize : kTambrixLegacyProgramSize;
    // Bytes after the chunk are allowed, but fewer than it announces are refused. The size alone
    // decides whether the legacy conversion is used.
    if ((chunkSize != exact && chunkSize != legacy) || have < chunkSize) return kPodoFileBadData;
    // A file's bank is refused as a host's state is: a damaged one changes nothing.
    int at = -1;
    if (tambrixChunkProblem(chunk, int32_t(chunkSize),
                            chunkSize == exact ? kTambrixProgramSize : kTambrixLegacyProgramSize, bank, at))
        return kPodoFileBadData;

    podoSyncCriticalFunc guard(getLock());
    int32_t select = curProgram;
    if (bank) {
        const int32_t wanted = static_cast<int32_t>(be32(&b[28]));
        // A current program outside the bank keeps the present one.
        if (wanted >= 0 && wanted < kTambrixPrograms) select = wanted;
        if (chunkSize == exact)
            std::memcpy(programs_, chunk, kTambrixBankSize);
        else
            for (int i = 0; i < kTambrixPrograms; ++i)
                tambrixConvertLegacyProgram(chunk + i * kTambrixLegacyProgramSize, programs_[i]);
    } else {
        if (curProgram < 0 || curProgram >= kTambrixPrograms) return kPodoFileBadData;
        if (chunkSize == exact)
            std::memcpy(&programs_[curProgram], chunk, kTambrixProgramSize);
        else
            tambrixConvertLegacyProgram(chunk, programs_[curProgram]);
    }
    if (select < 0 || select >= kTambrixPrograms) select = 0;
    storeGlobalsInProgram(curProgram);
    // With 128 as the current index, setProgram() gets a number different from the current one
    // even when the same program is loaded again.
    curProgram = 128;
    setProgram(select);
    updateDisplay();
    return 0;
}

int32_t Tambrix::loadBank(podoStr& path) {
    return readFxFile(path, true);
}

int32_t Tambrix::loadProgram(podoStr& path) {
    return readFxFile(path, false);
}
