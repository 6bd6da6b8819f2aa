#pragma once
// A 32-bit float WAV file written block by block as a render goes, through
// a temporary beside the target that replaces it at the end (see
// Sys::Os::FileReplacement). "-" is the standard output; a FIFO or the
// standard output gets the finished file, since a WAV header is completed
// only at the end.
#include <memory>
#include <string>
#include <vector>

namespace Sys::Os {
class FileReplacement;
}

namespace vsthost {

class RemovedOnSignal;

class WavWriter {
  public:
    // Throws std::runtime_error "Could not write to file: PATH: reason".
    WavWriter(const std::string& path, int channels, double rate);
    // Without close the target stays as it was.
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // The first `channels` of the planar buffers, frames long, times gain.
    // Frames are gathered and written a few hundred kilobytes at a time: a
    // failed write may be reported by a later call or by close.
    void write(const float* const* planar, int frames, float gain = 1.0f);
    void close();

    float peak() const { return peak_; }
    long long frames() const { return frames_; }

  private:
    [[noreturn]] void fail(const std::string& why);
    std::string makeScratch(const std::string& folder, RemovedOnSignal& keep);
    void flush();
    std::string path_;
    int channels_;
    int copyTo_ = -1;  // the FIFO or standard output that gets the finished file
    // Before the files they watch, so that they outlive them.
    std::unique_ptr<RemovedOnSignal> keepTarget_, keepScratch_;
    std::unique_ptr<Sys::Os::FileReplacement> target_;
    std::string scratch_;  // the temporary that a copy reads, else empty
    void* file_ = nullptr;
    std::vector<float> inter_;  // interleaved frames not yet written
    int held_ = 0;              // how many
    float peak_ = 0;
    long long frames_ = 0;
};

}  // namespace vsthost
