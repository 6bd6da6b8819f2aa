/*
 * Reads and writes the patch categories, shipped (".pth") and user (".usr"), and the separate file
 * of patch colours. Both kinds share one vector: loadPatchLibrary fills it first, loadUserBanks
 * marks the boundary in patchCategoryCount and appends, and createDefaultUserBanks adds what is
 * missing up to four user banks. Colours are applied to categories already in the vector, so they
 * come after loading. The parsers build their results aside and hand them over only when the whole
 * file was read. categoryIndex maps a category's number to its position.
 */
#include "velisa/files/VelisaPatches.h"

#include <new>
#include <string>

#include "podo/Log.h"
#include "velisa/files/VelisaFileIo.h"

using namespace VelisaIo;

// Readers compare the first 39 bytes; position 39 of a file holds the byte-order marker.
const char kVelisaPatchesHeader[40] = "Quorvin -Velisa    -Patches          \x1a";
const char kVelisaUserHeader[40] = "Quorvin -Velisa    -User             \x1a";
const char kVelisaPatchColorHeader[40] = "Quorvin -Velisa    -Patch Color      \x1a";

namespace {

// Position 20 in a part's values; parsePatchCategory takes a value there above 0.5 as on.
constexpr int kSeqOnValue = 37 - 17;

// One set of messages per file kind, so that parser and loader can serve both. endian is a format
// string and must keep its number and name placeholders, as loadCategories passes exactly these
// two.
struct Texts {
    const char *open, *id, *endian, *version, *many, *patchesMemory, *channels, *channelsMemory,
        *channelMemory;
};
const Texts kPatchTexts{"Patches file open error.",
                        "Patches file ID is not correct.",
                        "[%03d %s] Patch endian doesn't matched.",
                        "Patches file version is not supported.",
                        "Too many patches in a category.",
                        "Memory allocation for patches is failed.",
                        "Too many channels in a patch.",
                        "Memory allocation for channels is failed.",
                        "Memory allocation for a channel is failed."};
const Texts kUserTexts{"User file open error.",
                       "User file ID is not correct.",
                       "[%03d %s] User endian doesn't matched.",
                       "User file version is not supported.",
                       "Too many patches in a category.",
                       "Memory allocation for patches is failed.",
                       "Too many channels in a patch.",
                       "Memory allocation for channels is failed.",
                       "Memory allocation for a channel is failed."};

// Reads count floats but stores at most keep. With count 5 and keep 3, 20 bytes are consumed and 3
// values stored, so the reader still stands at the next field. A smaller count gives a shorter
// vector, which callers must allow for.
bool readFloats(Reader& r, int32_t count, int32_t keep, std::vector<float>& out) {
    // The product is formed in 64 bits so that a large count cannot wrap, and it is checked before
    // anything is allocated.
    if (count < 0 || static_cast<uint64_t>(count) * 4 > r.left) return false;
    const int32_t n = count < keep ? count : keep;
    out.resize(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t u = r.raw(4);
        // The bits are put together as an integer in the file's byte order and then copied, which
        // makes floats work in either order.
        if (i < n) std::memcpy(&out[static_cast<std::size_t>(i)], &u, 4);
    }
    return true;
}

void putFloat(std::vector<uint8_t>& out, float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    put32(out, v);
}

}  // namespace

// The tests run upwards, so each needs only its upper bound. Number 45 gives 1 for a shipped
// category and 4 for a user one; from 80 on both kinds get the same class.
int16_t categoryColourClass(int n, bool user) {
    if (n < 10) return 1;
    if (n < 40) return user ? 1 : 4;
    if (n < 60) return user ? 4 : 1;
    if (n < 70) return user ? 4 : 2;
    if (n < 80) return user ? 3 : 2;
    if (n < 120) return 2;
    return 3;
}

// Sets only the patches of the category, so the number, name and colour class the loader filled in
// before survive. Errors before the first patch leave failedPatch at -1.
const char* parsePatchCategory(const uint8_t* data, std::size_t size, bool user, PatchCategory& category,
                               int& failedPatch, bool& swapped) {
    const Texts& t = user ? kUserTexts : kPatchTexts;
    failedPatch = -1;
    swapped = false;
    if (size < 40 || std::memcmp(data, user ? kVelisaUserHeader : kVelisaPatchesHeader, 39) != 0) return t.id;
    swapped = data[39] != kThisMarker;
    Reader r{data + 40, size - 40, swapped};
    int32_t version = 0, count = 0;
    if (!r.i32(version) || version != 1) return t.version;
    if (!r.i32(count)) count = 0;
    if (count < 0 || count > kVelisaMaxPatches) return t.many;
    // Collected here and moved at the end, so a failure midway leaves the category's patches
    // untouched.
    std::vector<PatchRecord> patches;
    try {
        patches.resize(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            PatchRecord& p = patches[static_cast<std::size_t>(i)];
            // Set before any read, so every failure inside the loop, running out of memory
            // included, names this patch.
            failedPatch = i;
            int16_t parts = 0;
            int32_t skip = 0;
            if (!r.has(24)) return t.channelsMemory;
            std::memcpy(p.name, r.p, 24);
            p.name[23] = 0;
            r.p += 24;
            r.left -= 24;
            if (!r.i16(p.colour) || !r.i16(parts)) return t.channelsMemory;
            // At least one part is required; the code below relies on parts[0] being there.
            if (parts < 1 || parts > kVelisaMaxPatchParts) return t.channels;
            // The size of the rest of the record. Parsing goes by the counts instead and does not
            // depend on it.
            if (!r.i32(skip)) return t.channelsMemory;
            p.parts.resize(static_cast<std::size_t>(parts));
            bool sequenced = false;
            for (PatchPart& part : p.parts) {
                int32_t n = 0;
                // 24 bytes of name and 4 of count, so reading n below cannot fail.
                if (!r.has(28)) return t.channelMemory;
                std::memcpy(part.name, r.p, 24);
                part.name[23] = 0;
                r.p += 24;
                r.left -= 24;
                r.i32(n);
                // Values past a part's parameters are skipped.
                if (!readFloats(r, n, kVelisaPartValues, part.values)) return t.channelMemory;
                // A part stored with 20 values or fewer has no such entry, hence the size test
                // before the access.
                if (part.values.size() > kSeqOnValue && part.values[kSeqOnValue] > 0.5f) sequenced = true;
            }
            int32_t m = 0;
            // Keeps at most 65536 globals; further ones are consumed but not stored.
            if (!r.i32(m) || !readFloats(r, m, 1 << 16, p.globals)) return t.channelMemory;
            // Shipped patches get their colour from their content, whatever the file says: 1 for a
            // single part, 2 for several, plus 2 if some part is sequenced. Three parts with one
            // sequenced give 4. User patches keep the stored colour.
            if (!user) {
                if (parts == 1) std::memcpy(p.parts[0].name, p.name, 24);
                p.colour = static_cast<int16_t>((parts == 1 ? 1 : 2) + (sequenced ? 2 : 0));
            }
        }
    } catch (const std::bad_alloc&) {
        // The message can be returned after the failed allocation because it is a literal and
        // needs no memory.
        return t.patchesMemory;
    }
    failedPatch = -1;
    category.patches = std::move(patches);
    return nullptr;
}

// Mirrors parsePatchCategory field by field, low byte first whatever order the category was read
// in.
std::vector<uint8_t> writePatchCategory(const PatchCategory& c, bool user) {
    const char* h = user ? kVelisaUserHeader : kVelisaPatchesHeader;
    std::vector<uint8_t> out(h, h + 39);
    out.push_back(kThisMarker);
    put32(out, 1);
    put32(out, static_cast<int32_t>(c.patches.size()));
    for (const PatchRecord& p : c.patches) {
        out.insert(out.end(), p.name, p.name + 24);
        put16(out, p.colour);
        put16(out, static_cast<int16_t>(p.parts.size()));
        // Counts the bytes after the size field: per part 28 plus its values, then the globals
        // with their own count. One part of 10 values and 9 globals give 68 + 40 = 108.
        int32_t size = 4 + 4 * static_cast<int32_t>(p.globals.size());
        for (const PatchPart& part : p.parts) size += 28 + 4 * static_cast<int32_t>(part.values.size());
        put32(out, size);
        for (const PatchPart& part : p.parts) {
            out.insert(out.end(), part.name, part.name + 24);
            put32(out, static_cast<int32_t>(part.values.size()));
            for (float v : part.values) putFloat(out, v);
        }
        put32(out, static_cast<int32_t>(p.globals.size()));
        for (float v : p.globals) putFloat(out, v);
    }
    return out;
}

// Decodes the colour file without touching the library. The entries are emptied at the start and
// filled only on success, so a failed call leaves them empty.
const char* readPatchColorEntries(const uint8_t* data, std::size_t size, std::size_t limit,
                                  std::vector<PatchColorEntry>& entries, bool& swapped) {
    swapped = false;
    entries.clear();
    std::vector<PatchColorEntry> read;
    if (size < 40 || std::memcmp(data, kVelisaPatchColorHeader, 39) != 0)
        return "Patch Color file ID is not correct.";
    swapped = data[39] != kThisMarker;
    Reader r{data + 40, size - 40, swapped};
    int32_t version = 0, count = 0;
    if (!r.i32(version) || version != 1) return "Patch Color file version is not supported.";
    // A missing count is an error here, while parsePatchCategory takes it as zero.
    if (!r.i32(count) || count < 0) return "Patch Color file invalid data.";
    // Entries beyond the limit are neither read nor checked, which bounds the work whatever count
    // the file claims.
    for (int32_t i = 0; i < count && static_cast<std::size_t>(i) < limit; ++i) {
        int32_t number = 0, patches = 0;
        if (!r.i32(number) || !r.i32(patches) || patches < 0) return "Patch Color file invalid data.";
        // Checked before the resize, so a false count cannot cause a large allocation; the reads
        // below then cannot run short.
        if (!r.has(2 * static_cast<std::size_t>(patches))) return "Patch Color file invalid data.";
        PatchColorEntry e;
        e.number = number;
        e.colours.resize(static_cast<std::size_t>(patches));
        for (int16_t& c : e.colours) r.i16(c);
        read.push_back(std::move(e));
    }
    entries = std::move(read);
    return nullptr;
}

const char* parsePatchColors(const uint8_t* data, std::size_t size, VelisaPatchLibrary& lib, bool& swapped) {
    // Read whole before any colour changes.
    std::vector<PatchColorEntry> entries;
    if (const char* e = readPatchColorEntries(data, size, lib.categories.size(), entries, swapped)) return e;
    for (const PatchColorEntry& e : entries) {
        // An unknown number is skipped with its colours, not read as the next category.
        if (e.number < 0 || e.number >= kVelisaMaxCategories) continue;
        // The index map is filled with 0 at the start, so a number that was never loaded points at
        // the first category. Comparing the category's own number is what tells the two apart.
        const int32_t at = lib.categoryIndex[e.number];
        if (at < 0 || static_cast<std::size_t>(at) >= lib.categories.size() ||
            lib.categories[static_cast<std::size_t>(at)].number != e.number)
            continue;
        PatchCategory& c = lib.categories[static_cast<std::size_t>(at)];
        // Colours are matched by position. Surplus colours are ignored, and patches without one
        // keep what they had.
        for (std::size_t k = 0; k < e.colours.size() && k < c.patches.size(); ++k)
            c.patches[k].colour = static_cast<int16_t>(((e.colours[k] % 5) + 5) % 5);
    }
    return nullptr;
}

// Takes the library by non-const reference because it also brings the colours in memory into 0 to
// 4, not just those in the output.
std::vector<uint8_t> writePatchColors(VelisaPatchLibrary& lib) {
    std::vector<uint8_t> out(kVelisaPatchColorHeader, kVelisaPatchColorHeader + 39);
    out.push_back(kThisMarker);
    put32(out, 1);
    put32(out, static_cast<int32_t>(lib.categories.size()));
    for (PatchCategory& c : lib.categories) {
        put32(out, c.number);
        put32(out, static_cast<int32_t>(c.patches.size()));
        for (PatchRecord& p : c.patches) {
            // C++ keeps the sign of the left side in %, so 5 is added before the second one: -1
            // becomes 4, and 7 becomes 2.
            p.colour = static_cast<int16_t>(((p.colour % 5) + 5) % 5);
            put16(out, p.colour);
        }
    }
    return out;
}

VelisaPatchLibrary& velisaPatches() {
    static VelisaPatchLibrary lib;
    return lib;
}

// The library's methods in this file do not lock it. A std::mutex is not recursive, so a lock
// added inside one would deadlock a caller that already holds it.
std::mutex& velisaPatchLock() {
    static std::mutex m;
    return m;
}

namespace {

bool loadCategories(VelisaPatchLibrary& lib, const std::vector<Found>& names, bool user,
                    const VelisaErrorSink& error) {
    const Texts& t = user ? kUserTexts : kPatchTexts;
    const char* ext = user ? ".usr" : ".pth";
    for (const Found& f : names) {
        PatchCategory c;
        // A number out of range skips the file and loading goes on, while a file that cannot be
        // read or parsed ends it.
        if (!splitName(f.name, c.number, c.name)) {
            logMessage(4, "%s%s: category number out of range, skipped", f.name.c_str(), ext);
            continue;
        }
        c.colourClass = categoryColourClass(c.number, user);
        // Taken from the vector and not counted from 0, because user categories are appended after
        // the shipped ones.
        const int i = static_cast<int>(lib.categories.size());
        const std::string path = f.folder + f.name + ext;
        std::vector<uint8_t> bytes;
        if (!readWhole(path, bytes)) {
            logMessage(5, "%03d %s", i, c.name);
            error(t.open, path.c_str());
            return false;
        }
        int failed = -1;
        bool swapped = false;
        const char* text = parsePatchCategory(bytes.data(), bytes.size(), user, c, failed, swapped);
        if (swapped) logMessage(5, t.endian, i, c.name);
        if (text) {
            if (failed >= 0)
                logMessage(5, "%03d %s - %03d", i, c.name, failed);
            else
                logMessage(5, "%03d %s", i, c.name);
            error(text, path.c_str());
            return false;
        }
        // A later file with the same number takes over the entry; the earlier category stays in
        // the vector and is reached by position only.
        lib.categoryIndex[c.number] = i;
        lib.categories.push_back(std::move(c));
    }
    return true;
}

}  // namespace

// Clears everything first, user banks included, so loadUserBanks has to follow each call.
bool VelisaPatchLibrary::loadPatchLibrary(const char* appFolder, const VelisaErrorSink& error) {
    freePatchLibrary();
    std::vector<Found> names;
    try {
        names = scanBanks(nullptr, appFolder, ".pth");
        // Leaves room for the user categories too, so appending up to that count does not move the
        // vector.
        categories.reserve(kVelisaMaxCategories);
    } catch (const std::bad_alloc&) {
        error("Memory allocation to search patches is failed.", "");
        return false;
    }
    const bool ok = loadCategories(*this, names, false, error);
    // Set even after a failure, so the boundary fits the categories that did load.
    patchCategoryCount = static_cast<int32_t>(categories.size());
    if (ok) {
        int combi = 0, single = 0;
        for (const PatchCategory& c : categories)
            for (const PatchRecord& p : c.patches) (p.parts.size() == 1 ? single : combi)++;
        logMessage(3, "Total %d Patches (Combi %d, Single %d)", combi + single, combi, single);
    }
    return ok;
}

bool VelisaPatchLibrary::loadUserBanks(const char* userFolder, const char* appFolder,
                                       const VelisaErrorSink& error) {
    // Whatever is in the vector now counts as shipped. A second call without loadPatchLibrary in
    // between would count the first call's user banks among them.
    patchCategoryCount = static_cast<int32_t>(categories.size());
    std::vector<Found> names;
    try {
        // The limit is the room left, so both kinds together stay within kVelisaMaxCategories.
        names = scanBanks(userFolder, appFolder, ".usr", kVelisaMaxCategories - categories.size());
    } catch (const std::bad_alloc&) {
        error("Memory allocation to search patches is failed.", "");
        return false;
    }
    return loadCategories(*this, names, true, error);
}

// part must point to kVelisaPartValues floats and sends to 8. The banks exist in memory only until
// saveUserFile writes them.
bool VelisaPatchLibrary::createDefaultUserBanks(const float* part, const float* sends,
                                                const VelisaErrorSink& error) {
    // Everything past the boundary is a user bank. With two present, the loop adds "User 3" as
    // number 122 and "User 4" as 123.
    const int have = static_cast<int>(categories.size()) - patchCategoryCount;
    for (int u = have; u < 4 && categories.size() < kVelisaMaxCategories; ++u) {
        char name[24];
        std::snprintf(name, sizeof name, "User %d", u + 1);
        try {
            PatchCategory c;
            c.number = 120 + u;
            std::memcpy(c.name, name, sizeof name);
            // The class categoryColourClass gives to numbers from 120 up.
            c.colourClass = 3;
            c.patches.resize(kVelisaMaxPatches);
            for (PatchRecord& p : c.patches) {
                std::strcpy(p.name, "<empty>");
                p.colour = 1;
                p.parts.resize(1);
                std::strcpy(p.parts[0].name, "<empty>");
                p.parts[0].values.assign(part, part + kVelisaPartValues);
                p.globals.assign(sends, sends + 8);
                // A ninth global follows the 8 sends and starts at zero.
                p.globals.push_back(0.0f);
            }
            // The size before push_back is the position the new bank will get.
            categoryIndex[c.number] = static_cast<int32_t>(categories.size());
            categories.push_back(std::move(c));
        } catch (const std::bad_alloc&) {
            error("user: Memory allocation for user is failed.", name);
            return false;
        }
    }
    return true;
}

bool VelisaPatchLibrary::loadPatchColors(const char* userFolder, const VelisaErrorSink& error) {
    const std::string path = std::string(userFolder ? userFolder : "") + "Velisa.plc";
    std::vector<uint8_t> bytes;
    // An unreadable or absent colour file answers false without a message; only bad content
    // reaches the error sink.
    if (!readWhole(path, bytes)) return false;
    bool swapped = false;
    const char* text = parsePatchColors(bytes.data(), bytes.size(), *this, swapped);
    if (swapped) logMessage(5, "Patch Color endian doesn't matched.");
    if (text) {
        error(text, path.c_str());
        return false;
    }
    return true;
}

bool VelisaPatchLibrary::savePatchColors(const char* userFolder, const VelisaErrorSink& error) {
    const std::string path = std::string(userFolder ? userFolder : "") + "Velisa.plc";
    // Leaves an identical file alone, unlike the patch and user files, which are rewritten each
    // time.
    if (!writeIfChanged(path, writePatchColors(*this))) {
        error("Patch Color file create error.", path.c_str());
        return false;
    }
    return true;
}

bool VelisaPatchLibrary::savePatchFile(const char* folder, const VelisaErrorSink& error) const {
    for (int i = 0; i < patchCategoryCount && static_cast<std::size_t>(i) < categories.size(); ++i) {
        const PatchCategory& c = categories[static_cast<std::size_t>(i)];
        // Ends the whole loop, not just this category. Files load in name order, so with
        // three-digit numbers everything after the first one above 119 is above it too.
        if (c.number > 119) break;
        const std::string path = bankPath(folder, c.number, c.name, ".pth");
        if (!writeReplacing(path, writePatchCategory(c, false))) {
            logMessage(5, "[%03d %s]", c.number, c.name);
            error("Patches file create error.", path.c_str());
            return false;
        }
    }
    return true;
}

// index is a position in the vector, so the first user bank is at patchCategoryCount, not 0; a
// negative index saves all user banks. With no user banks the loop does not run and the answer is
// true.
bool VelisaPatchLibrary::saveUserFile(int index, const char* userFolder, const VelisaErrorSink& error) const {
    const int first = index < 0 ? patchCategoryCount : index;
    const int last = index < 0 ? static_cast<int>(categories.size()) - 1 : index;
    for (int i = first; i <= last; ++i) {
        // A bad position answers false without calling the error sink.
        if (i < 0 || static_cast<std::size_t>(i) >= categories.size()) return false;
        const PatchCategory& c = categories[static_cast<std::size_t>(i)];
        const std::string path = bankPath(userFolder, c.number, c.name, ".usr");
        if (!writeReplacing(path, writePatchCategory(c, true))) {
            logMessage(5, "[%03d %s]", c.number, c.name);
            error("User file create error.", path.c_str());
            return false;
        }
    }
    return true;
}

void VelisaPatchLibrary::sortCategory(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= categories.size()) return;
    auto& p = categories[static_cast<std::size_t>(index)].patches;
    // Byte order puts capitals before small letters and "<empty>" before both. The stable sort
    // keeps patches of equal name in their order. Positions change, so a colour file saved earlier
    // no longer fits until savePatchColors runs again.
    std::stable_sort(p.begin(), p.end(), [](const PatchRecord& a, const PatchRecord& b) {
        return std::strncmp(a.name, b.name, 24) < 0;
    });
}

void VelisaPatchLibrary::deletePatch(int index, int patch) {
    if (index < 0 || static_cast<std::size_t>(index) >= categories.size()) return;
    auto& p = categories[static_cast<std::size_t>(index)].patches;
    if (patch < 0 || static_cast<std::size_t>(patch) >= p.size()) return;
    // Later patches move down by one, so positions held elsewhere go stale, and the category gets
    // shorter instead of keeping an empty slot.
    p.erase(p.begin() + patch);
}

void VelisaPatchLibrary::freePatchLibrary() {
    categories.clear();
    categories.shrink_to_fit();
    patchCategoryCount = 0;
    // Zero is a valid position too, so after this it is the size and number tests, not the map,
    // that show a category is not loaded.
    std::fill(std::begin(categoryIndex), std::end(categoryIndex), 0);
}
