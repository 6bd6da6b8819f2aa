// velisa-lib: writes the synthesizer's sample and wavetable banks and prints
// any of them as JSON.
//   velisa-lib smp OUT.smp [--loop N] WAV...   (mono 16-bit; the WAV's first
//                                              loop unless --loop; 0: one-shot)
//   velisa-lib wvt OUT.wvt [--kind K] WAVE...  (WAVE: name:follow:zones, zones
//                                              bank,index,root,high/...)
//   velisa-lib pth|usr OUT PATCH...            (PATCH: name[;drum][;Param=v...],
//                                              v a stored value or a fraction a/b;
//                                              a drum note's as Param@KEY=v)
//   velisa-lib plc OUT NUMBER:c,c,...          (colours per category)
//   velisa-lib dump FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "velisa/engine/Velisa.h"
#include "velisa/files/VelisaLibrary.h"
#include "velisa/files/VelisaPatches.h"

namespace {

// Returns the exit status 1, so that a command can report and leave in one statement: return
// fail(...).
int fail(const std::string& text) {
    std::fprintf(stderr, "velisa-lib: %s\n", text.c_str());
    return 1;
}

// Fails if the file cannot be opened. An empty file succeeds with no bytes, and it is left to the
// caller's format checks to refuse it.
bool readBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

// Replaces an existing file. The result is the stream's state after the write, so a path that
// could not be opened also comes back as false.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// Reads n bytes, at most 4, with the lowest byte first, whatever the byte order of the machine.
// The bytes 44 AC 00 00 (hex) give 0xAC44, which is 44100. The caller must have checked that n
// bytes are there.
uint32_t le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// A mono 16-bit PCM WAV: rate, samples and the first loop's start (0: none).
bool readWav(const std::string& path, SampleRecord& s, std::string& error) {
    std::vector<uint8_t> b;
    // The comma expression stores the message and then yields false, so each refusal below fits in
    // one return.
    if (!readBytes(path, b)) return error = path + ": cannot be read", false;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return error = path + ": not a WAV file", false;
    bool fmt = false;
    std::size_t pos = 12;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    // Wider than the 32-bit field it takes, so that -1 can mean "no loop" beside every value a
    // file can hold.
    int64_t loop = -1;
    // Walks the chunks, each a 4-byte name, a 4-byte size and a body. Unknown chunks are stepped
    // over, and fewer than 8 bytes left at the end are ignored.
    while (pos + 8 <= b.size()) {
        const uint32_t size = le(&b[pos + 4], 4);
        const std::size_t body = pos + 8;
        // Compared with what is left rather than by adding to body. The loop condition guarantees
        // body <= b.size(), so the subtraction cannot wrap.
        if (size > b.size() - body) return error = path + ": truncated chunk", false;
        if (!std::memcmp(&b[pos], "fmt ", 4) && size >= 16) {
            // The format tag has to be 1, plain PCM. A file with the extensible tag is refused
            // even if its samples are mono and 16-bit.
            if (le(&b[body], 2) != 1 || le(&b[body + 2], 2) != 1 || le(&b[body + 14], 2) != 16)
                return error = path + ": not mono 16-bit PCM", false;
            s.sampleRate = static_cast<int32_t>(le(&b[body + 4], 4));
            fmt = true;
        } else if (!std::memcmp(&b[pos], "data", 4)) {
            // Points into b, which therefore must stay unchanged until the samples are copied
            // below. If there are several data chunks, the last one counts.
            data = &b[body];
            dataSize = size;
        } else if (!std::memcmp(&b[pos], "smpl", 4) && size >= 36 + 24 && le(&b[body + 28], 4) > 0) {
            // The loop entries follow a fixed part of 36 bytes and take 24 bytes each; the start
            // lies 8 bytes into the entry. It counts from 0, while loopStart counts from 1: a loop
            // from the very first sample is read as 0 here and stored as 1, which keeps it apart
            // from 0 for none.
            loop = le(&b[body + 36 + 8], 4);
        }
        // Chunks are padded to an even length that their size does not include: a body of 5 bytes
        // moves pos on by 6. If the last pad byte is absent, pos passes the end and the loop
        // stops.
        pos = body + size + (size & 1);
    }
    if (!fmt || !data) return error = path + ": no fmt or data chunk", false;
    // An odd last byte is dropped. Half of any 32-bit size fits in int32_t.
    s.length = static_cast<int32_t>(dataSize / 2);
    // The trailing () zeroes the array. With the samples at 1 to L, the elements 0, L + 1 and L +
    // 2 stay silent.
    s.data.reset(new int16_t[static_cast<std::size_t>(s.length) + 3]());
    for (int32_t i = 0; i < s.length; ++i)
        s.data[static_cast<std::size_t>(i) + 1] = static_cast<int16_t>(le(data + 2 * i, 2));
    // In the bank the samples lie at 1 to L.
    s.loopStart = loop >= 0 && loop < s.length ? static_cast<int32_t>(loop + 1) : 0;
    return true;
}

// Collects the inputs with their loop settings first, then reads each WAV into its record and
// writes the bank once all have been read, so a bad WAV leaves OUT.smp untouched. With no WAV
// named, an empty bank is written.
int commandSmp(int argc, char** argv) {
    if (argc < 3) return fail("smp OUT.smp [--loop N] WAV...");
    SampleBank bank;
    std::vector<std::pair<std::string, long>> inputs;
    long loop = -1;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--loop") && i + 1 < argc) {
            loop = std::strtol(argv[++i], nullptr, 10);
            continue;
        }
        inputs.emplace_back(argv[i], loop);
        // A --loop holds for the next WAV alone. In "--loop 5 a.wav b.wav", a.wav gets 5 and b.wav
        // gets -1, which keeps the loop found in its file.
        loop = -1;
    }
    if (inputs.size() > kVelisaMaxSamples) return fail("too many samples in a bank");
    bank.count = static_cast<int32_t>(inputs.size());
    bank.samples.reset(new SampleRecord[inputs.size()]);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string error;
        SampleRecord& s = bank.samples[i];
        if (!readWav(inputs[i].first, s, error)) return fail(error);
        // The given number already counts from 1, as in the bank, so nothing is added. With 100
        // samples, 100 is kept, 101 becomes 0, and 0 makes a one-shot even of a WAV that has a
        // loop.
        if (inputs[i].second >= 0)
            s.loopStart = inputs[i].second <= s.length ? static_cast<int32_t>(inputs[i].second) : 0;
    }
    if (!writeBytes(argv[2], writeSampleBank(bank)))
        return fail(std::string(argv[2]) + ": cannot be written");
    return 0;
}

// Splits at the first two colons, then reads zones separated by slashes.
// "Saw:1:0,0,60,63/0,1,72,127" gives the name Saw, key follow 1 and two zones, with root keys 60
// and 72 and high keys 63 and 127. An empty zone list is accepted and leaves zoneCount at 0.
bool parseWave(const std::string& text, WaveRecord& w) {
    const auto a = text.find(':'), b = text.find(':', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos || a > 23) return false;
    // Copies the characters alone, without a terminator: the name ends at a zero that must already
    // stand in the record.
    std::memcpy(w.name, text.data(), a);
    // Only the exact text "0" turns key follow off; anything else, even nothing, turns it on.
    w.keyFollow = text.substr(a + 1, b - a - 1) == "0" ? 0 : 1;
    std::string zones = text.substr(b + 1);
    w.zoneCount = 0;
    std::size_t pos = 0;
    while (pos < zones.size()) {
        auto end = zones.find('/', pos);
        if (end == std::string::npos) end = zones.size();
        int v[4];
        // The count is tested first, so one zone too many is refused before anything is stored
        // past the array. A part between slashes with fewer than four numbers is refused too.
        if (w.zoneCount >= kVelisaMaxZones ||
            std::sscanf(zones.substr(pos, end - pos).c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) != 4)
            return false;
        w.zones[w.zoneCount++] = {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]),
                                  static_cast<int16_t>(v[2]), static_cast<int16_t>(v[3])};
        // Steps over the slash. After the last zone pos lies beyond the end, which stops the loop;
        // a single slash at the end is therefore harmless.
        pos = end + 1;
    }
    return true;
}

int commandWvt(int argc, char** argv) {
    if (argc < 3) return fail("wvt OUT.wvt [--kind K] WAVE...");
    WavetableBank bank;
    std::vector<std::string> waves;
    for (int i = 3; i < argc; ++i) {
        // Unlike --loop, this holds for the whole bank wherever it stands, and the last one given
        // wins.
        if (!std::strcmp(argv[i], "--kind") && i + 1 < argc)
            bank.kind = static_cast<int32_t>(std::strtol(argv[++i], nullptr, 10));
        else
            waves.emplace_back(argv[i]);
    }
    if (waves.size() > kVelisaMaxWaves) return fail("too many waves in a bank");
    bank.count = static_cast<int32_t>(waves.size());
    bank.waves.reset(new WaveRecord[waves.size()]);
    for (std::size_t i = 0; i < waves.size(); ++i)
        if (!parseWave(waves[i], bank.waves[i])) return fail("bad wave: " + waves[i]);
    if (!writeBytes(argv[2], writeWavetableBank(bank)))
        return fail(std::string(argv[2]) + ": cannot be written");
    return 0;
}

std::string jsonText(const char* s) {
    std::string out = "\"";
    for (const char* p = s; *p; ++p) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // taken for control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += *p;
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += *p;
        }
    }
    return out + "\"";
}

int dumpPatches(const std::string& name, const std::vector<uint8_t>& b, bool user);

// Chooses the parser by the file's ending, in lower case only. A parser returns null on success or
// the text of its error. item stays -1 unless the parser sets it, and the message names a record
// only when it is 0 or more. Each file is parsed in full before the first output, so a bad one
// prints no partial JSON.
int commandDump(const char* path) {
    std::vector<uint8_t> b;
    if (!readBytes(path, b)) return fail(std::string(path) + ": cannot be read");
    int item = -1;
    bool swapped = false;
    const std::string name(path);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".smp") == 0) {
        SampleBank bank;
        if (const char* e = parseSampleBank(b.data(), b.size(), bank, item, swapped))
            return fail(name + ": " + e + (item >= 0 ? " (sample " + std::to_string(item) + ")" : ""));
        std::printf("{\"kind\": \"samples\", \"swapped\": %s, \"samples\": [", swapped ? "true" : "false");
        for (int32_t i = 0; i < bank.count; ++i) {
            const SampleRecord& s = bank.samples[static_cast<std::size_t>(i)];
            std::printf("%s{\"rate\": %d, \"loopStart\": %d, \"length\": %d, \"data\": [", i ? ", " : "",
                        s.sampleRate, s.loopStart, s.length);
            // From 1 to length, the same places readWav fills; the silent elements around them are
            // not printed.
            for (int32_t k = 1; k <= s.length; ++k)
                std::printf("%s%d", k > 1 ? ", " : "", s.data[static_cast<std::size_t>(k)]);
            std::printf("]}");
        }
        std::printf("]}\n");
        return 0;
    }
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wvt") == 0) {
        WavetableBank bank;
        if (const char* e = parseWavetableBank(b.data(), b.size(), bank, item, swapped))
            return fail(name + ": " + e + (item >= 0 ? " (wave " + std::to_string(item) + ")" : ""));
        std::printf("{\"kind\": \"wavetables\", \"swapped\": %s, \"bankKind\": %d, \"waves\": [",
                    swapped ? "true" : "false", bank.kind);
        for (int32_t i = 0; i < bank.count; ++i) {
            const WaveRecord& w = bank.waves[static_cast<std::size_t>(i)];
            std::printf("%s{\"name\": %s, \"keyFollow\": %d, \"zones\": [", i ? ", " : "",
                        jsonText(w.name).c_str(), w.keyFollow);
            for (int z = 0; z < w.zoneCount; ++z)
                std::printf("%s[%d, %d, %d, %d]", z ? ", " : "", w.zones[z].sampleBank,
                            w.zones[z].sampleIndex, w.zones[z].rootKey, w.zones[z].highKey);
            std::printf("]}");
        }
        std::printf("]}\n");
        return 0;
    }
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pth") == 0) return dumpPatches(name, b, false);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".usr") == 0) return dumpPatches(name, b, true);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".plc") == 0) {
        std::vector<PatchColorEntry> entries;
        if (const char* e = readPatchColorEntries(b.data(), b.size(), SIZE_MAX, entries, swapped))
            return fail(name + ": " + e);
        std::printf("{\"kind\": \"colours\", \"swapped\": %s, \"categories\": [", swapped ? "true" : "false");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::printf("%s{\"number\": %d, \"colours\": [", i ? ", " : "", entries[i].number);
            for (std::size_t k = 0; k < entries[i].colours.size(); ++k)
                std::printf("%s%d", k ? ", " : "", entries[i].colours[k]);
            std::printf("]}");
        }
        std::printf("]}\n");
        return 0;
    }
    return fail(name + ": unknown kind of file");
}

// Gives at least one field, an empty one for an empty text, so callers may read element 0 unasked.
// Empty fields are kept: "a;;b" gives three.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const auto end = s.find(sep, pos);
        out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) return out;
        pos = end + 1;
    }
}

// One part patch from the engine's default part with named values set.
bool makePatch(const std::string& spec, const uint8_t* program, PatchRecord& p, std::string& error) {
    const auto fields = split(spec, ';');
    if (fields[0].empty() || fields[0].size() > 23) return error = "bad patch name: " + spec, false;
    std::strncpy(p.name, fields[0].c_str(), 23);
    int mode = 0;
    // Held back until the defaults are in place, which would otherwise overwrite them. They are
    // applied in the order given, so the last of two settings for one parameter wins.
    std::vector<std::pair<int, float>> sets;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        if (fields[i] == "drum") {
            // Affects only the fields after it: names are looked up under the current mode, and a
            // setting with a drum key is refused until drum has been seen.
            mode = 1;
            continue;
        }
        const auto eq = fields[i].find('=');
        if (eq == std::string::npos) return error = "bad setting: " + fields[i], false;
        std::string key = fields[i].substr(0, eq);
        const std::string text = fields[i].substr(eq + 1);
        // A drum note's value names its key: the note's 17 values follow those of the key below.
        int drumKey = -1;
        if (const auto at = key.find('@'); at != std::string::npos) {
            char* end = nullptr;
            drumKey = static_cast<int>(std::strtol(key.c_str() + at + 1, &end, 10));
            // *end refuses anything after the number. A missing number reads as 0 and fails the
            // range test.
            if (mode != 1 || *end || drumKey < 24 || drumKey > 88)
                return error = "bad drum key: " + fields[i], false;
            key.resize(at);
        }
        float v;
        const auto slash = text.find('/');
        if (slash != std::string::npos)
            v = static_cast<float>(std::strtod(text.c_str(), nullptr) /
                                   std::strtod(text.c_str() + slash + 1, nullptr));
        else
            v = std::strtof(text.c_str(), nullptr);
        // Local numbers start at 17, so a value's place in the patch is its local number less 17.
        // Reaching the end of the range means that no name matched.
        int local = 17;
        while (local < 17 + kVelisaPartValues && key != Velisa::partParameterName(mode, local)) ++local;
        if (local == 17 + kVelisaPartValues) return error = "no such parameter: " + key, false;
        if (drumKey >= 0) {
            // The name has to be one of the 17 values of the lowest key, 24; each key above lies
            // 17 further on. For key 36, local 700 becomes 700 + 17 * 12 = 904, which is place 887
            // in the values.
            if (local < 698 || local >= 698 + 17) return error = "not a drum note's value: " + key, false;
            local += 17 * (drumKey - 24);
        }
        sets.emplace_back(local, v);
    }
    // A melody part holds fewer values than a kit. Its settings that lie beyond this count are
    // dropped below without a message.
    const int count = mode == 0 ? 727 : kVelisaPartValues;
    p.colour = 1;
    p.parts.resize(1);
    std::memcpy(p.parts[0].name, p.name, sizeof p.name);
    p.parts[0].values.resize(static_cast<std::size_t>(count));
    // The part's values are those of the default part 1; a kit's notes (from
    // local 698 on) those of the default drum part 10, where no melody value overlays them.
    for (int i = 0; i < count; ++i) {
        // i is a place, not a local number, hence 698 - 17 = 681. A melody patch also goes past
        // 681, up to 726, but keeps reading part 0.
        const int part = mode == 1 && i >= 698 - 17 ? 9 : 0;
        p.parts[0].values[static_cast<std::size_t>(i)] =
            VelisaProgram::param(program, VelisaProgram::kGlobals + part * VelisaProgram::kPartParams + i);
    }
    // Overwrites the default mode, so it has to follow the copying loop.
    p.parts[0].values[0] = static_cast<float>(mode);
    for (const auto& [local, v] : sets)
        if (local - 17 < count) p.parts[0].values[static_cast<std::size_t>(local - 17)] = v;
    for (int k = 0; k < 8; ++k) p.globals.push_back(VelisaProgram::param(program, 9 + k));
    p.globals.push_back(0.0f);
    return true;
}

// Writes one category of patches. All of them start from the same default program, which makePatch
// only reads, so no patch affects the next. One bad patch ends the command before anything is
// written.
int commandPatches(int argc, char** argv, bool user) {
    if (argc < 3) return fail("pth|usr OUT PATCH...");
    if (argc - 3 > kVelisaMaxPatches) return fail("too many patches in a category");
    static uint8_t program[VelisaProgram::kSize];
    Velisa::applyDefaultSettings(program);
    PatchCategory c;
    for (int i = 3; i < argc; ++i) {
        PatchRecord p;
        std::string error;
        if (!makePatch(argv[i], program, p, error)) return fail(error);
        c.patches.push_back(std::move(p));
    }
    if (!writeBytes(argv[2], writePatchCategory(c, user)))
        return fail(std::string(argv[2]) + ": cannot be written");
    return 0;
}

// Makes a category per argument, with patches that carry nothing but a colour: "3:1,2" gives
// category 3 two patches, coloured 1 and 2.
int commandColours(int argc, char** argv) {
    if (argc < 3) return fail("plc OUT NUMBER:c,c...");
    VelisaPatchLibrary lib;
    for (int i = 3; i < argc; ++i) {
        const auto parts = split(argv[i], ':');
        PatchCategory c;
        c.number = static_cast<int32_t>(std::strtol(parts[0].c_str(), nullptr, 10));
        // "5" and "5:" both give a category without patches. Without the empty test, "5:" would
        // get one patch of colour 0, since split returns one empty field.
        if (parts.size() > 1 && !parts[1].empty())
            for (const std::string& v : split(parts[1], ',')) {
                c.patches.emplace_back();
                c.patches.back().colour = static_cast<int16_t>(std::strtol(v.c_str(), nullptr, 10));
            }
        lib.categories.push_back(std::move(c));
    }
    if (!writeBytes(argv[2], writePatchColors(lib)))
        return fail(std::string(argv[2]) + ": cannot be written");
    return 0;
}

// Prints a category for commandDump. user tells the parser which of the two layouts to expect and
// sets the kind printed.
int dumpPatches(const std::string& name, const std::vector<uint8_t>& b, bool user) {
    PatchCategory c;
    int item = -1;
    bool swapped = false;
    if (const char* e = parsePatchCategory(b.data(), b.size(), user, c, item, swapped))
        return fail(name + ": " + e + (item >= 0 ? " (patch " + std::to_string(item) + ")" : ""));
    std::printf("{\"kind\": \"%s\", \"swapped\": %s, \"patches\": [", user ? "user" : "patches",
                swapped ? "true" : "false");
    for (std::size_t i = 0; i < c.patches.size(); ++i) {
        const PatchRecord& p = c.patches[i];
        std::printf("%s{\"name\": %s, \"colour\": %d, \"parts\": [", i ? ", " : "", jsonText(p.name).c_str(),
                    p.colour);
        for (std::size_t j = 0; j < p.parts.size(); ++j) {
            std::printf("%s{\"name\": %s, \"values\": [", j ? ", " : "", jsonText(p.parts[j].name).c_str());
            // Nine significant digits are enough to read back exactly the same float.
            for (std::size_t k = 0; k < p.parts[j].values.size(); ++k)
                std::printf("%s%.9g", k ? ", " : "", static_cast<double>(p.parts[j].values[k]));
            std::printf("]}");
        }
        std::printf("], \"globals\": [");
        for (std::size_t k = 0; k < p.globals.size(); ++k)
            std::printf("%s%.9g", k ? ", " : "", static_cast<double>(p.globals[k]));
        std::printf("]}");
    }
    std::printf("]}\n");
    return 0;
}

}  // namespace

// The writing commands check their own argument counts, while dump takes exactly one file.
// Everything else, including no command at all, ends in the usage text and status 1.
int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "smp")) return commandSmp(argc, argv);
    if (argc >= 2 && !std::strcmp(argv[1], "wvt")) return commandWvt(argc, argv);
    if (argc >= 2 && !std::strcmp(argv[1], "pth")) return commandPatches(argc, argv, false);
    if (argc >= 2 && !std::strcmp(argv[1], "usr")) return commandPatches(argc, argv, true);
    if (argc >= 2 && !std::strcmp(argv[1], "plc")) return commandColours(argc, argv);
    if (argc == 3 && !std::strcmp(argv[1], "dump")) return commandDump(argv[2]);
    return fail("usage: velisa-lib smp|wvt|pth|usr|plc|dump ...");
}
