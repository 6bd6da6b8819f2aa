#pragma once
// Waveform overview of a wave: per channel (at most two) the largest and
// smallest sample of every stretch of frames, at three resolutions, cached in
// a ".reapeaks" file that is used again while it matches the wave's file.
#include <cstdint>
#include <memory>
#include <string>

namespace MvPlug {

class Wave;

// Decides where a wave's peak file lies; supplied by the plug-in.
class PeaksContext : public std::enable_shared_from_this<PeaksContext> {
  public:
    virtual ~PeaksContext() = default;
    // writing is 1 when the path is wanted for writing, 0 for reading.
    virtual std::u16string peakFilePath(const Wave& wave, int writing) = 0;
};

class Peaks {
  public:
    static constexpr std::uint32_t HeaderSize = 18;  // magic, channels, levels, rate, time, size
    static constexpr unsigned Levels = 3;
    // Rates below this would give level 0 no frames per peak: such waves get no peaks.
    static constexpr std::uint32_t MinSampleRate = 400;

    // Loads the peak file when it matches the wave, else builds the peaks and saves them.
    Peaks(const Wave& wave, PeaksContext* context);
    ~Peaks();
    Peaks(const Peaks&) = delete;
    Peaks& operator=(const Peaks&) = delete;

    bool load(const Wave& wave);
    void build(const Wave& wave);
    bool save(const Wave& wave);
    std::u16string peakFilePath(const Wave& wave, bool writing) const;
    // From level 0, moves on while the next level's frames per peak is at most
    // n (frames per drawn point); nothing without a block.
    void selectLevel(std::uint32_t framesPerPoint);

    // File time (100 ns since 1601) as seconds since 1970; beyond 2147471999 it is -1.
    static std::int32_t fileTimeToUnix(std::uint64_t fileTime);
    // True when the two stored times differ by at most 60 seconds.
    static bool sameFileTime(std::int32_t a, std::int32_t b);

    struct Level {
        std::uint32_t framesPerPeak;
        std::uint32_t peakCount;
    };
    // The levels written for a wave of this rate and frame count.
    static void levelsFor(std::uint32_t sampleRate, std::uint32_t frames, Level (&levels)[Levels]);

    bool hasBlock() const { return block_ != nullptr; }
    std::uint32_t blockSize() const { return blockSize_; }
    const std::uint8_t* block() const { return block_.get(); }
    std::uint32_t peakCount() const { return peakCount_; }
    std::uint32_t framesPerPeak() const { return framesPerPeak_; }
    // Entries of the selected level: peak p, channel c at 4 * (p * channels + c):
    // maximum then minimum, signed 16-bit little-endian.
    const std::uint8_t* entries() const { return entries_; }

  private:
    std::uint32_t blockSize_ = 0;
    std::shared_ptr<PeaksContext> context_;
    std::unique_ptr<std::uint8_t[]> block_;
    std::uint32_t peakCount_ = 0;
    std::uint32_t framesPerPeak_ = 0;
    const std::uint8_t* entries_ = nullptr;
};

}  // namespace MvPlug
