// velisa-lib: writes the synthesizer's sample and wavetable banks and prints
// any of them as JSON.
//   velisa-lib smp OUT.smp [--loop N] WAV...   (mono 16-bit; the WAV's first
//                                              loop unless --loop; 0: one-shot)
//   velisa-lib wvt OUT.wvt [--kind K] WAVE...  (WAVE: name:follow:zones, zones
//                                              bank,index,root,high/...)
//   velisa-lib dump FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "velisa/files/VelisaLibrary.h"

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "velisa-lib: %s\n", text.c_str());
    return 1;
}

bool readBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

uint32_t le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// A mono 16-bit PCM WAV: rate, samples and the first loop's start (0: none).
bool readWav(const std::string& path, SampleRecord& s, std::string& error) {
    std::vector<uint8_t> b;
    if (!readBytes(path, b)) return error = path + ": cannot be read", false;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return error = path + ": not a WAV file", false;
    bool fmt = false;
    std::size_t pos = 12;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    int64_t loop = -1;
    while (pos + 8 <= b.size()) {
        const uint32_t size = le(&b[pos + 4], 4);
        const std::size_t body = pos + 8;
        if (size > b.size() - body) return error = path + ": truncated chunk", false;
        if (!std::memcmp(&b[pos], "fmt ", 4) && size >= 16) {
            if (le(&b[body], 2) != 1 || le(&b[body + 2], 2) != 1 || le(&b[body + 14], 2) != 16)
                return error = path + ": not mono 16-bit PCM", false;
            s.sampleRate = static_cast<int32_t>(le(&b[body + 4], 4));
            fmt = true;
        } else if (!std::memcmp(&b[pos], "data", 4)) {
            data = &b[body];
            dataSize = size;
        } else if (!std::memcmp(&b[pos], "smpl", 4) && size >= 36 + 24 && le(&b[body + 28], 4) > 0) {
            loop = le(&b[body + 36 + 8], 4);
        }
        pos = body + size + (size & 1);
    }
    if (!fmt || !data) return error = path + ": no fmt or data chunk", false;
    s.length = static_cast<int32_t>(dataSize / 2);
    s.data.reset(new int16_t[static_cast<std::size_t>(s.length) + 3]());
    for (int32_t i = 0; i < s.length; ++i)
        s.data[static_cast<std::size_t>(i) + 1] = static_cast<int16_t>(le(data + 2 * i, 2));
    // In the bank the samples lie at 1 to L.
    s.loopStart = loop >= 0 && loop < s.length ? static_cast<int32_t>(loop + 1) : 0;
    return true;
}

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
        loop = -1;
    }
    if (inputs.size() > kVelisaMaxSamples) return fail("too many samples in a bank");
    bank.count = static_cast<int32_t>(inputs.size());
    bank.samples.reset(new SampleRecord[inputs.size()]);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string error;
        SampleRecord& s = bank.samples[i];
        if (!readWav(inputs[i].first, s, error)) return fail(error);
        if (inputs[i].second >= 0)
            s.loopStart = inputs[i].second <= s.length ? static_cast<int32_t>(inputs[i].second) : 0;
    }
    if (!writeBytes(argv[2], writeSampleBank(bank)))
        return fail(std::string(argv[2]) + ": cannot be written");
    return 0;
}

bool parseWave(const std::string& text, WaveRecord& w) {
    const auto a = text.find(':'), b = text.find(':', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos || a > 23) return false;
    std::memcpy(w.name, text.data(), a);
    w.keyFollow = text.substr(a + 1, b - a - 1) == "0" ? 0 : 1;
    std::string zones = text.substr(b + 1);
    w.zoneCount = 0;
    std::size_t pos = 0;
    while (pos < zones.size()) {
        auto end = zones.find('/', pos);
        if (end == std::string::npos) end = zones.size();
        int v[4];
        if (w.zoneCount >= kVelisaMaxZones ||
            std::sscanf(zones.substr(pos, end - pos).c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) != 4)
            return false;
        w.zones[w.zoneCount++] = {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]),
                                  static_cast<int16_t>(v[2]), static_cast<int16_t>(v[3])};
        pos = end + 1;
    }
    return true;
}

int commandWvt(int argc, char** argv) {
    if (argc < 3) return fail("wvt OUT.wvt [--kind K] WAVE...");
    WavetableBank bank;
    std::vector<std::string> waves;
    for (int i = 3; i < argc; ++i) {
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
    return fail(name + ": unknown kind of file");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "smp")) return commandSmp(argc, argv);
    if (argc >= 2 && !std::strcmp(argv[1], "wvt")) return commandWvt(argc, argv);
    if (argc == 3 && !std::strcmp(argv[1], "dump")) return commandDump(argv[2]);
    return fail("usage: velisa-lib smp|wvt|dump ...");
}
