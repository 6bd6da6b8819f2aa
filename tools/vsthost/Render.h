#pragma once
// Offline rendering through a plug-in: input audio and MIDI in, the output
// channels out as a 32-bit float WAV, written as the render goes.
#include <cstdint>
#include <memory>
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
    std::vector<std::pair<int, double>> params;
    double rate = 44100;
    int block = 512;
    double seconds = -1;  // total length; otherwise input/MIDI length plus tail
    double tail = -1;     // seconds after the input and MIDI; -1: until the output is silent
    int outputs = -1;     // the first N output channels; -1: all
    std::string out;
    double tempo = 120;   // the host's tempo, beats per minute
    bool preset = false;  // chunks are the program form
    bool rateGiven = false;  // --rate was given: an input at another rate is refused
};


struct RenderResult {
    long long frames = 0;
    int channels = 0;
    int midiEvents = 0;
    float peak = 0;
};

// When a tail of no given length ends: once the output has stayed below
// -90 dBFS for 100 ms, at most kMaxTail seconds after the material.
class TailClock {
  public:
    static constexpr double kMaxTail = 30.0;
    static constexpr float kSilence = 3.1622777e-5f;  // -90 dBFS
    explicit TailClock(double rate);
    // Fed every block after the material ends; true when the render may stop.
    bool over(const float* const* channels, int count, int frames);

  private:
    long long quietFor_, cap_, quiet_ = 0, seen_ = 0;
};

// Opens, configures, restores, resumes and renders. Throws std::runtime_error.
RenderResult render(Plugin& p, const RenderOptions& o);

// Reads a WAV (any libsndfile format) as planar floats; rate out. Refuses
// inputs longer than a render can be; warns on stderr of a truncated file.
std::vector<std::vector<float>> readAudio(const std::string& path, double* rate = nullptr);
void writeFloatWav(const std::string& path, const std::vector<std::vector<float>>& channels, double rate);

// The largest state chunk: a chunk's size is a signed 32-bit number for
// hosts and in bank and program files.
constexpr std::uint64_t kMaxChunkBytes = 0x7fffffff;

// The whole file, refused when larger than limit ("Could not load F: the
// file is 5.0 GB, more than ..."), or when it cannot be read ("Cannot open
// file: F: No such file").
// Sets each INDEX=VALUE, refusing an index the plug-in lacks ("no parameter
// 9: the plug-in has 4 (0 to 3)").
void setParameters(Plugin& p, const std::vector<std::pair<int, double>>& params);

std::vector<uint8_t> readBytes(const std::string& path, std::uint64_t limit = kMaxChunkBytes);
// Throws "Could not load PATH: it is a device, not a file" (a socket) for
// what a read would never end on or should not touch; a pipe is read.
void refuseUnlessFile(const std::string& path);
// Restores a state file: the plug-in's own chunk (the program form when
// program is set), or a .fxb/.fxp bank or program file, which must be the
// plug-in's own. Throws std::runtime_error naming the file and the reason.
void restoreState(Plugin& p, const std::string& path, bool program);
// The plug-in's state as the output's extension asks: a bank file (.fxb),
// a program file (.fxp), else the chunk alone (the program form when program is set).
std::vector<uint8_t> stateFile(Plugin& p, const std::string& outPath, bool program);

// Through a temporary beside the target; "-" is the standard output.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vsthost
