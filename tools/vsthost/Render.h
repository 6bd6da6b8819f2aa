#pragma once
// Offline rendering through a plug-in: input audio and MIDI in, every
// output channel out as a 32-bit float WAV.
#include <string>
#include <utility>
#include <vector>

#include "tools/vsthost/Host.h"

namespace vsthost {

struct RenderOptions {
    std::string inWav;
    std::string midi;
    std::string chunk;  // state to restore before resuming
    int program = -1;
    std::vector<std::pair<int, float>> params;
    double rate = 44100;
    int block = 512;
    double seconds = -1;  // total length; otherwise input/MIDI length plus tail
    double tail = 2.0;
    std::string out;
    double tempo = 120;   // the host's tempo, beats per minute
    bool preset = false;  // chunks are the program form
};

// The host tempo option: finite and above 0.
double parseTempo(const char* text);

struct RenderResult {
    long long frames = 0;
    int channels = 0;
    int midiEvents = 0;
};

// Opens, configures, restores, resumes and renders. Throws std::runtime_error.
RenderResult render(Plugin& p, const RenderOptions& o);

// Reads a WAV (any libsndfile format) as planar floats; rate out.
std::vector<std::vector<float>> readAudio(const std::string& path, double* rate = nullptr);
void writeFloatWav(const std::string& path, const std::vector<std::vector<float>>& channels, double rate);

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vsthost
