// Opening a SoundFont 2 file: the RIFF skeleton, the nine preset-data tables,
// stereo pairs joined into wave records and the presets in bank order.
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

#include "mvlib/ByteReader.h"
#include "mvlib/Path.h"
#include "mvlib/Text.h"
#include "zelvic/docs/SoundFont.h"
#include "zelvic/model/Bank.h"

namespace ZV {

namespace {

using MvLib::IO::chunkId;

// readTables uses one index for this list, recordSizes and tables, so all three must keep the same
// order.
constexpr std::uint32_t tableIds[SoundFont::Impl::TableCount] = {
    chunkId("phdr"), chunkId("pbag"), chunkId("pmod"), chunkId("pgen"), chunkId("inst"),
    chunkId("ibag"), chunkId("imod"), chunkId("igen"), chunkId("shdr")};

// Each byte is widened before its shift; a top byte of 0x80 or more shifted by 24 as an int would
// not fit.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Spells the id lowest byte first, as it stands in the file, so 0x46464952 reads 'RIFF'. Bytes
// outside printable ASCII become '?', which keeps error messages readable for damaged files.
std::string idText(std::uint32_t id) {
    std::string t(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char(id >> (8 * i));
        t[std::size_t(i)] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    return "'" + t + "'";
}

// A file that ends early is told in the format's words, not the stream's.
void readExactly(std::ifstream& f, void* out, std::size_t n, std::uint64_t at, std::uint64_t fileSize,
                 const char* what) {
    try {
        // Relies on the constructor having switched on stream exceptions; without them a short
        // read would pass unnoticed here.
        f.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    } catch (const std::ios_base::failure&) {
        // The minimum keeps the unsigned difference from wrapping when the part starts past the
        // end. A part at byte 12 of a 20-byte file ends 8 bytes after its start.
        throw std::out_of_range("the file ends inside " + std::string(what) + ", " +
                                std::to_string(fileSize - std::min(at, fileSize)) + " bytes after its start");
    }
}

// Types are compared as whole values, so a header with any further bit set is none of these three
// and joinSamples passes it over.
constexpr std::uint16_t TypeMono = 1, TypeRight = 2, TypeLeft = 4;

}  // namespace

// Record reads go through this bounds check. The pointer leads into the mapped preset data and is
// good only as long as that mapping.
const std::uint8_t* SoundFont::Impl::RecordTable::at(std::uint32_t i) const {
    if (i >= count) throw std::out_of_range(recordName(i) + " lies past its end");
    return data + std::size_t(i) * recordSize;
}

// Must work for an index past the end too, since at() and range() use it to name the record they
// refuse.
std::string SoundFont::Impl::RecordTable::recordName(std::uint32_t i) const {
    return "record " + std::to_string(i) + " of " + name() + " (of " + std::to_string(count) + ")";
}

std::string SoundFont::Impl::RecordTable::name() const {
    return "the " + idText(id) + " table";
}

// The field is 20 bytes and need not end in a zero, so a full name is read whole. Trailing blanks
// are cut, and a field of blanks gives an empty name.
std::u16string SoundFont::Impl::readName(const std::uint8_t* field) {
    std::size_t n = 0;
    while (n < 20 && field[n]) ++n;
    while (n > 0 && (field[n - 1] == 0 || std::isspace(field[n - 1]))) --n;
    std::u16string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A byte above 0x7F widens to a negative code, which ends the conversion.
        if (field[i] > 0x7F) {
            out += u'?';
            break;
        }
        out += static_cast<char16_t>(field[i]);
    }
    return out;
}

// The offsets follow the 20-byte name. The values fill the struct in the order of its members, so
// the two orders must match. Byte 41, the pitch correction, is signed.
SoundFont::Impl::SampleHeader SoundFont::Impl::sampleHeader(std::uint32_t i) const {
    const std::uint8_t* r = tables[Shdr].at(i);
    return {le32(r + 20), le32(r + 24),       le32(r + 28), le32(r + 32), le32(r + 36),
            r[40],        std::int8_t(r[41]), le16(r + 42), le16(r + 44)};
}

SoundFont::Impl::Impl(const std::u16string& p, ProcessCallbacks& progress) : path(p) {
    importBank = MvLib::SharedRef<MvPlug::ImportBank>::adopt(new MvPlug::ImportBank(path));
    // From here on a failed open, seek or read throws; the open below and readExactly turn that
    // into their own messages.
    file.exceptions(std::ios::failbit | std::ios::badbit);
    const auto native = MvLib::FS::toNative(path);
    const auto cannotOpen = [&](int err) {
        throw std::runtime_error("Cannot open file: " + MvLib::toUtf8(path) + ": " +
                                 Sys::Os::reasonText(err));
    };
    if (!native) cannotOpen(ENOENT);
    // The samples are read with pread: no stream buffer, no seeks. Opened
    // first, for the system's reason when the file cannot be opened (a
    // folder opens as a stream, and would read as an empty file).
    sampleFile = Sys::Os::open(*native, Sys::Os::Access::Read, Sys::Os::Create::No);
    if (!sampleFile) cannotOpen(errno);
    std::uint64_t size = 0;
    // An empty file is refused here with its own message. If the size cannot be asked, the check
    // is passed over and the reads that follow decide.
    if (Sys::Os::fileSize(sampleFile.get(), size) && size == 0)
        throw std::runtime_error("Not a Soundfont file: " + MvLib::toUtf8(path) + ": Empty file");
    try {
        file.open(*native, std::ios::binary | std::ios::in);
    } catch (const std::ios_base::failure&) {
        cannotOpen(errno ? errno : EIO);
    }

    // A refusal keeps its own words first, then says which file and where.
    const char* part = "at byte";
    // Reads part and readingAt at the moment of the failure, so both must be set before the step
    // they describe.
    auto named = [&](const std::exception& e) {
        return std::string(e.what()) + " in " + MvLib::toUtf8(path) + " " + part + " " +
               std::to_string(readingAt);
    };
    // The handlers go from the special to the general: out_of_range keeps its type, bad_alloc goes
    // on untouched, and everything else becomes a runtime_error. With std::exception first, the
    // other two would never be reached.
    try {
        std::uint64_t pdtaPos = 0, pdtaSize = 0;
        readSkeleton(pdtaPos, pdtaSize);

        progress.progress(path, u"program chunk");
        readingAt = pdtaPos;
        part = "in the preset data at byte";
        // The mapping is a member because the tables point into it. readSkeleton has already
        // refused an empty list or one too large for 32 bits.
        presetData = MvLib::IO::MappedFile(MvLib::IO::FileRange{MvLib::FS::FileInfo(path, 1, 1), pdtaPos,
                                                                static_cast<std::uint32_t>(pdtaSize)});
        readTables(pdtaPos);
        progress.finished();

        progress.progress(path, u"sample headers");
        // joinSamples and listPresets do not move readingAt, so a failure there can only name the
        // start of the preset data.
        part = "in the preset tables from byte";
        readingAt = pdtaPos;
        joinSamples();
        listPresets();
        progress.finished();
    } catch (const std::out_of_range& e) {
        throw std::out_of_range(named(e));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(named(e));
    }
}

SoundFont::Impl::~Impl() = default;

// Walks the top-level lists and notes where the preset data and the samples lie, without reading
// either. The walk is bounded by the real file size; the size in the RIFF header is not looked at.
void SoundFont::Impl::readSkeleton(std::uint64_t& pdtaPos, std::uint64_t& pdtaSize) {
    file.seekg(0, std::ios::end);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(file.tellg());
    file.seekg(0);

    std::uint8_t head[12];
    readExactly(file, head, 12, 0, fileSize, "its RIFF header");
    if (le32(head) != chunkId("RIFF")) throw std::runtime_error("Not a RIFF file");
    if (le32(head + 8) != chunkId("sfbk")) throw std::runtime_error("Not a Soundfont file");

    // Lists of odd size are padded to even; a file may end without the last pad.
    for (std::uint64_t pos = 12; pos < fileSize;) {
        readingAt = pos;
        file.seekg(static_cast<std::streamoff>(pos));
        readExactly(file, head, 12, pos, fileSize, "the header of a 'LIST' chunk");
        if (le32(head) != chunkId("LIST")) throw std::runtime_error("Invalid format (missing 'LIST')");
        // The 12 bytes read are the id, the size and the list's type. The type counts towards the
        // size, which is why the body is size - 4.
        const std::uint64_t at = pos + 12;
        const std::uint32_t size = le32(head + 4);
        // A list must hold its type and end inside the file; anything else
        // would send the walk backwards or map bytes that are not there.
        if (size < 4)
            throw std::runtime_error("the 'LIST' chunk is " + std::to_string(size) +
                                     " bytes, too short for its type");
        // The sum is made in 64 bits, so a size near 4 GiB cannot wrap and slip through.
        if (at + (size - 4) > fileSize)
            throw std::out_of_range("the " + idText(le32(head + 8)) + " list's " + std::to_string(size) +
                                    " bytes run past the end of the file at byte " +
                                    std::to_string(fileSize));
        const std::uint64_t body = size - 4;
        const std::uint32_t type = le32(head + 8);
        if (type == chunkId("pdta")) {
            pdtaPos = at;
            pdtaSize = body;
        } else if (type == chunkId("sdta")) {
            std::uint8_t sub[8];
            readExactly(file, sub, 8, at, fileSize, "the header of the 'smpl' chunk");
            if (le32(sub) != chunkId("smpl")) throw std::runtime_error("Bad sample list");
            // The 8 bytes before this position have just been read, so it is not past the file's
            // end and the subtraction below cannot wrap.
            samplePosition = at + 8;
            // The sample data that are really there: no read may pass them.
            sampleBytes = std::min<std::uint64_t>(le32(sub + 4), fileSize - samplePosition);
        }
        // A body of 7 bytes at 24 ends at 31, so the next list starts at 32. The position grows by
        // at least 12 each time, so the loop ends.
        pos = at + body + ((at + body) % 2);
    }
    // Zero can stand for a missing list, because no list body starts before byte 24.
    if (samplePosition == 0 || pdtaPos == 0) throw std::runtime_error("Invalid soundfont (missing chunks)");
    if (pdtaSize == 0) throw std::runtime_error("the 'pdta' list is empty");
    if (pdtaSize > 0xFFFFFFFFu) throw std::runtime_error("the 'pdta' list is larger than 4 GiB");
}

// Points each table at its chunk in the mapped data; nothing is copied. Chunks with other ids are
// passed over, and if an id comes twice the later chunk counts.
void SoundFont::Impl::readTables(std::uint64_t base) {
    MvLib::IO::ByteReader r(presetData.data(), presetData.size());
    while (!r.atEnd()) {
        readingAt = base + std::uint64_t(r.position() - presetData.data());
        if (r.remaining() < 8)
            throw std::out_of_range("the 'pdta' list ends inside a chunk header, " +
                                    std::to_string(r.remaining()) + " bytes before its end");
        // The size is widened to 64 bits before the header's 8 bytes are added. The check above
        // has made sure that the size field itself can be read.
        if (!r.has(8 + std::int64_t(le32(r.position() + 4))))
            throw std::out_of_range("the " + idText(le32(r.position())) + " chunk's " +
                                    std::to_string(le32(r.position() + 4)) +
                                    " bytes run past the 'pdta' list");
        MvLib::IO::RiffChunk c(r);
        for (int t = 0; t < TableCount; ++t) {
            if (c.id() != tableIds[t]) continue;
            if (c.size() < recordSizes[t])
                throw std::runtime_error("the " + idText(c.id()) + " chunk holds " +
                                         std::to_string(c.size()) + " bytes, less than one record of " +
                                         std::to_string(recordSizes[t]));
            // Only whole records count: 100 bytes of 38-byte records give 2, and the rest is
            // ignored.
            tables[t] = {c.bodyStart(), c.size() / recordSizes[t], recordSizes[t], c.id()};
        }
    }
    // All nine must be there, the modulator tables too; the code that follows indexes them without
    // asking.
    for (const auto& t : tables)
        if (!t) throw std::runtime_error("Invalid Soundfont (missing chunks)");
}

// Finds the other channel of a left or right sample, first by its link and then by name. Without
// one it returns 0xFFFFFFFF, which joinSamples sees as past the headers.
std::uint32_t SoundFont::Impl::findPartner(std::uint32_t i) const {
    const std::uint32_t n = sampleHeaderCount();
    const SampleHeader h = sampleHeader(i);
    const std::uint16_t opposite = h.type == TypeRight ? TypeLeft : TypeRight;
    // A link counts only if it leads to a sample of the opposite channel; otherwise the names
    // decide.
    if (h.link < n && sampleHeader(h.link).type == opposite) return h.link;

    std::u16string name = readName(tables[Shdr].at(i));
    const char16_t own = h.type == TypeRight ? u'R' : u'L';
    const char16_t other = h.type == TypeRight ? u'L' : u'R';
    bool replaced = false;
    // Swaps the last L or R that names this channel and keeps its case, so the right sample "Choir
    // R2" looks for "Choir L2".
    for (std::size_t k = name.size(); k-- > 0;) {
        const char16_t c = name[k];
        const char16_t up = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
        if (up == own) {
            name[k] = c == up ? other : char16_t(other + 32);
            replaced = true;
            break;
        }
    }
    if (!replaced) return 0xFFFFFFFFu;
    // The terminal header is never a sample.
    for (std::uint32_t j = i + 1; j + 1 < n; ++j)
        if (sampleHeader(j).type == opposite && readName(tables[Shdr].at(j)) == name) return j;
    return 0xFFFFFFFFu;
}

// Gives each usable sample header a wave record: a mono sample gets its own, and two matching
// channels share one. sampleToWave leads from header to record; 0xFFFF there means no wave, which
// applyGenerator tests for.
void SoundFont::Impl::joinSamples() {
    const std::uint32_t n = sampleHeaderCount();
    sampleToWave.assign(n, 0xFFFF);
    auto addMono = [&](std::uint32_t i, std::u16string name) {
        const SampleHeader h = sampleHeader(i);
        // A turn of the loop adds at most one record and there are fewer than 0xFFFF turns, so the
        // index fits 16 bits and never equals the 0xFFFF mark.
        sampleToWave[i] = static_cast<std::uint16_t>(waves.size());
        waves.push_back({std::move(name), 1, static_cast<std::uint32_t>(std::uint64_t(h.frames()) * 2),
                         static_cast<std::uint16_t>(i), 0xFFFF});
    };
    // Headers are numbered by 16 bits in the generators; more cannot be reached.
    const std::uint32_t last = std::min<std::uint32_t>(n, 0xFFFF);
    for (std::uint32_t i = 0; i + 1 < last; ++i) {
        const SampleHeader h = sampleHeader(i);
        std::u16string name = readName(tables[Shdr].at(i));
        if (h.type == TypeMono) {
            addMono(i, std::move(name));
            continue;
        }
        if (h.type != TypeRight && h.type != TypeLeft) continue;
        // Already joined as the partner of an earlier header.
        if (sampleToWave[i] != 0xFFFF) continue;
        const std::uint32_t j = findPartner(i);
        // No partner, or one whose number the generators cannot give: the channel stands alone as
        // mono.
        if (j >= n || j >= last) {
            addMono(i, std::move(name));
            continue;
        }
        const std::uint16_t left = static_cast<std::uint16_t>(h.type == TypeLeft ? i : j);
        const std::uint16_t right = static_cast<std::uint16_t>(h.type == TypeRight ? i : j);
        if (sampleToWave[j] != 0xFFFF) {
            const WaveRecord& w = waves[sampleToWave[j]];
            if (w.first == left && w.second == right) {
                sampleToWave[i] = sampleToWave[j];
                continue;
            }
        }
        const SampleHeader p = sampleHeader(j);
        // Channels of different length cannot share one run of frames, so this one becomes mono;
        // the partner is judged on its own turn.
        if (p.frames() != h.frames()) {
            addMono(i, std::move(name));
            continue;
        }
        const std::u16string partnerName = readName(tables[Shdr].at(j));
        // Looks for the first place where the two names differ. If an L or R stands there it
        // becomes S, so "Piano L" and "Piano R" make "Piano S". Equal names stay as they are.
        std::size_t d = 0;
        while (d < name.size() && d < partnerName.size() && name[d] == partnerName[d]) ++d;
        // A partner name that ends first still differs at d.
        if (d < name.size()) {
            const char16_t c = name[d];
            const char16_t up = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
            if (up == u'L' || up == u'R') name[d] = u'S';
        }
        // Taken before the push, when the size is the index of the record to come. Two channels of
        // 16 bits are 4 bytes a frame, so 1000 frames are 4000 bytes.
        const auto index = static_cast<std::uint16_t>(waves.size());
        waves.push_back(
            {std::move(name), 2, static_cast<std::uint32_t>(std::uint64_t(h.frames()) * 4), left, right});
        // Both headers lead to the one record, so the later one is passed over on its turn. A
        // partner that already had a wave is moved to this one.
        sampleToWave[i] = sampleToWave[j] = index;
    }
}

void SoundFont::Impl::listPresets() {
    const RecordTable& phdr = tables[Phdr];
    // Leaves out the terminal record. Each entry keeps its place in the file, because the sort
    // below moves it and makeProgram needs that place to find its zones.
    for (std::uint32_t i = 0; i + 1 < phdr.count && i < 0xFFFF; ++i)
        presets.push_back({readName(phdr.at(i)), static_cast<std::uint16_t>(i)});
    // The bank goes in the upper 16 bits and so decides first: bank 1, preset 5 gives 65541 and
    // comes after all of bank 0.
    auto key = [&](const PresetEntry& e) {
        const std::uint8_t* r = phdr.at(e.index);
        return std::uint32_t(le16(r + 22)) << 16 | le16(r + 20);
    };
    // A stable sort keeps presets with the same bank and number in file order.
    std::stable_sort(presets.begin(), presets.end(),
                     [&](const PresetEntry& a, const PresetEntry& b) { return key(a) < key(b); });
}

}  // namespace ZV
