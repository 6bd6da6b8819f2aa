/*
 * Converts between an FxFile record and the big-endian bytes of a VST 2 bank or program file.
 * Writing builds the whole file in one vector. Reading goes through readFxHeader, which checks
 * lengths against the bytes at hand before it fetches the fields behind them; readFxFile then
 * copies out the chunk it located. Both directions use the same two header lengths, so a change of
 * layout has to be made on both sides.
 */
#include "tools/vsthost/FxFile.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vsthost {

namespace {

// The array type admits exactly four characters and a terminator. The first lands in the top byte,
// so "CcnK" gives 0x43636E4B; the step through uint8_t keeps a negative char from spreading its
// sign bits over the others.
constexpr std::uint32_t fourCC(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// Bank: magic, size, kind, format version, id, version, programs, current
// program, 124 reserved bytes. Program: magic, size, kind, format version,
// id, version, parameters, a 28-byte name. The chunk's size follows both.
constexpr std::size_t kBankHeader = 156, kProgramHeader = 56;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// Reads four bytes unchecked: the caller must know that at + 4 does not pass the end.
std::uint32_t get32(const std::vector<std::uint8_t>& in, std::size_t at) {
    return std::uint32_t(in[at]) << 24 | std::uint32_t(in[at + 1]) << 16 | std::uint32_t(in[at + 2]) << 8 |
           std::uint32_t(in[at + 3]);
}

}  // namespace

char fxKindOf(const std::string& path) {
    if (path.size() < 4 || path[path.size() - 4] != '.') return 0;
    std::string ext = path.substr(path.size() - 3);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "fxb" ? 'b' : ext == "fxp" ? 'p' : 0;
}

std::vector<std::uint8_t> writeFxFile(const FxFile& f) {
    if (f.chunk.size() > 0x7fffffff - kBankHeader) throw std::runtime_error("the state is too large for a bank file");
    std::vector<std::uint8_t> out;
    const std::size_t header = f.program ? kProgramHeader : kBankHeader;
    out.reserve(header + 4 + f.chunk.size());
    put32(out, fourCC("CcnK"));
    // The size field leaves out the magic and itself: a program with a 10-byte chunk makes a
    // 70-byte file and stores 62 here.
    put32(out, std::uint32_t(header + 4 + f.chunk.size() - 8));
    put32(out, f.program ? fourCC("FPCh") : fourCC("FBCh"));
    put32(out, f.program ? 1 : 2);
    put32(out, std::uint32_t(f.uniqueId));
    put32(out, std::uint32_t(f.version));
    put32(out, std::uint32_t(f.numPrograms));
    if (f.program) {
        char name[28] = {};
        // Copies at most 27 bytes into a zeroed array, so a longer name is cut and a terminator
        // remains.
        f.programName.copy(name, sizeof name - 1);
        out.insert(out.end(), name, name + sizeof name);
    } else {
        put32(out, std::uint32_t(f.currentProgram));
        out.insert(out.end(), 124, 0);
    }
    put32(out, std::uint32_t(f.chunk.size()));
    out.insert(out.end(), f.chunk.begin(), f.chunk.end());
    return out;
}

bool isFxFile(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 4 && get32(bytes, 0) == fourCC("CcnK");
}

FxFile readFxFile(const std::vector<std::uint8_t>& b, const std::string& name) {
    std::size_t at = 0;
    FxFile f = readFxHeader(b.data(), b.size(), name, at);
    f.chunk.assign(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + f.chunkSize));
    return f;
}

FxFile readFxHeader(const std::uint8_t* b, std::size_t n, const std::string& name, std::size_t& chunkAt) {
    const auto fail = [&](const std::string& why) -> FxFile {
        throw std::runtime_error("Could not load " + name + ": " + why);
    };
    const auto get = [&](std::size_t at) {
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
               std::uint32_t(b[at + 3]);
    };
    // Twelve bytes cover the magic and the kind at offset 8; the kind must be known before the
    // full header length is.
    if (n < 12 || get(0) != fourCC("CcnK")) return fail("not a VST bank or program file");
    FxFile f;
    const std::uint32_t kind = get(8);
    if (kind == fourCC("FxBk") || kind == fourCC("FxCk"))
        return fail("a bank or program of single parameter values, not of a state chunk");
    if (kind != fourCC("FBCh") && kind != fourCC("FPCh")) return fail("not a VST bank or program file");
    f.program = kind == fourCC("FPCh");
    const std::size_t header = f.program ? kProgramHeader : kBankHeader;
    if (n < header + 4) return fail("the file is cut short");
    f.uniqueId = std::int32_t(get(16));
    f.version = std::int32_t(get(20));
    f.numPrograms = std::int32_t(get(24));
    if (f.program) {
        const char* p = reinterpret_cast<const char*>(b + 28);
        // A name that fills all 28 bytes has no terminator; find then stops at the field's end.
        f.programName.assign(p, std::find(p, p + 28, '\0'));
    } else {
        f.currentProgram = std::int32_t(get(28));
    }
    const std::uint32_t size = get(header);
    // The check above guarantees n >= header + 4, so the subtraction cannot wrap. A 70-byte
    // program file leaves room for 10 bytes; bytes after the chunk are accepted and ignored.
    if (size > n - header - 4)
        return fail("the file is cut short: its chunk should be " + std::to_string(size) + " bytes, " +
                    std::to_string(n - header - 4) + " are there");
    chunkAt = header + 4;
    f.chunkSize = size;
    return f;
}

}  // namespace vsthost
