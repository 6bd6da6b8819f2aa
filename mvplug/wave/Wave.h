#pragma once
// A recorded sound: planar float samples, tuning, play range, tempo, loops and
// slices, and the facts of the file it came from.
#include "mvplug/wave/Loop.h"
#include "mvplug/analysis/OnsetAnalysis.h"
#include "mvplug/analysis/PitchAnalysis.h"
#include "mvplug/wave/SampleBuffer.h"
#include "mvplug/wave/SoundItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MvLib::IO {
class ByteReader;
class FileWriter;
}  // namespace MvLib::IO

namespace MvPlug {

class Peaks;
class PeaksContext;

// Four-character tags, first character in the most significant byte.
constexpr std::uint32_t fourCC(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

struct RootInfo {
    std::uint8_t rootKey = 255;  // MIDI key, 255 = none
    std::int8_t fineTune = 0;    // cents
    // Moves whole semitones of the fine tune into the root key, leaving -50..+50 cents.
    void foldFine();
};

struct WaveInfoBase : RootInfo {
    enum Flags : std::uint8_t { Cropped = 1, Normalized = 2, SamplesEdited = 4, TempoFromFile = 8 };

    std::uint32_t sampleRate = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // frame after the play range
    std::uint32_t trimHead = 0;
    std::uint32_t trimTail = 0;
    float tempo = 0;  // beats per minute, 0 unknown
    std::uint8_t flags = 0;

    bool operator==(const WaveInfoBase& o) const;
    bool operator!=(const WaveInfoBase& o) const { return !(*this == o); }
};

struct WaveInfo : WaveInfoBase {
    LoopList loops;

    const Loop& loopAt(std::size_t i) const { return i < loops.size() ? loops[i] : Loop::none; }
    bool operator==(const WaveInfo& o) const { return WaveInfoBase::operator==(o) && loops == o.loops; }
    bool operator!=(const WaveInfo& o) const { return !(*this == o); }
};

class Wave : public SoundItem, public WaveInfo {
  public:
    enum SampleKind : std::uint8_t { UnsignedInt = 1, SignedInt = 2, Float = 3 };

    static constexpr std::uint32_t TagWave = fourCC("WAVE");
    static constexpr std::uint32_t TagAiff = fourCC("AIFF");
    static constexpr std::uint32_t TagLM89 = fourCC("LM89");
    static constexpr std::uint32_t TagOgg = fourCC("OGGV");
    static constexpr std::uint32_t TagFlac = fourCC("FLAC");
    static constexpr std::uint32_t TagRex = fourCC("REX2");
    static constexpr std::uint32_t TagUnknown = fourCC("UNKN");

    // Waves of more frames than this get a peak overview.
    static constexpr std::uint32_t PeaksMinFrames = 5120;

    // The "<none>" wave.
    Wave();
    // Reads the file at path; failures are "Could not load " + path.
    explicit Wave(const std::u16string& path);
    Wave(SampleBuffer&& samples, std::uint32_t sampleRate, std::uint8_t bitDepth, std::uint8_t sampleKind,
         std::uint32_t formatTag, std::uint8_t rootKey, std::int8_t fineTune, float tempo,
         MvLib::SharedRef<MvLib::RefCounted> container, std::int32_t containerIndex);
    // A wave embedded as a RIFF/WAVE image (plug-in state).
    Wave(const std::u16string& nameOrPath, std::uint64_t fileTime, std::uint64_t fileSize,
         MvLib::IO::ByteReader& image);
    Wave(const Wave& o);
    Wave(Wave&& o) noexcept;
    Wave& operator=(const Wave& o);
    Wave& operator=(Wave&& o) noexcept;
    ~Wave() override;

    bool operator==(const Wave& o) const;
    bool operator!=(const Wave& o) const { return !(*this == o); }

    static Wave& none();
    // Root byte as a signed value: a wave without root (255) sorts first.
    static bool lessByRoot(const Wave& a, const Wave& b) {
        return std::int8_t(a.rootKey) < std::int8_t(b.rootKey);
    }

    bool isModified() const override;
    bool differsFromFile() const;
    std::size_t memUsage() const override;

    std::uint32_t frames() const { return samples.frames; }
    std::uint8_t channels() const { return samples.channels; }
    bool hasSlices() const;
    float* secondChannel() const { return samples.sampleAt(1, 0); }
    Loop clampLoop(const Loop& loop) const;
    // The wave's overview, made on first request (loading or building its peak
    // file through the context) for waves of more than PeaksMinFrames frames.
    const std::shared_ptr<Peaks>& peaks(PeaksContext* context);
    const std::shared_ptr<Peaks>& currentPeaks() const { return peakData; }
    void dropPeaks() { peakData.reset(); }

    // Loading and the WAV format.
    void load();
    // A file's rate is checked (checkRate); an image embedded in a state is
    // taken as it was saved.
    void readWav(MvLib::IO::ByteReader& r, bool fromFile = true);
    void writeWav(MvLib::IO::FileWriter& w) const;
    void readAiff(MvLib::IO::ByteReader& r);
    void readLM8953(MvLib::IO::ByteReader& r);
    void readOgg(MvLib::IO::ByteReader& r);
    void loadFlac(MvLib::IO::ByteReader& r);
    static bool checkSmplTags(const std::uint8_t* smplBody);
    // The marker with that id in a MARK body, or null.
    static const std::uint8_t* findAiffMarker(const std::uint8_t* mark, std::uint32_t markSize, unsigned id);

    // Writes a temporary file and moves it over path; failures leave the wave unchanged.
    void save(const std::u16string& path);
    void save();

    static void checkSize(std::uint64_t length);
    // Below the lowest rate recorded sound uses, or above the highest a FLAC
    // stream can state, a rate field is damage: a wave of 1 Hz would play
    // 44,100 times too slow.
    static constexpr std::uint32_t MinSampleRate = 1000, MaxSampleRate = 1048575;
    // Throws "Invalid sample rate in " + where + ..., naming the value read,
    // unless hz lies within MinSampleRate..MaxSampleRate.
    static void checkRate(double hz, const std::string& where);
    static std::int16_t toInt16(float x);
    static std::int32_t clampRound(double x, std::int32_t lo, std::int32_t hi);

    // Read-only analyses (WaveAnalysis.cpp): no state is kept between calls.
    using Onset = Onsets::Onset;
    using IntervalCluster = Onsets::IntervalCluster;
    // The samples and the start..end region, markers limited to the frames.
    SampleView sampleView() const;
    // Root key (255 none) and fine tune in cents.
    std::uint8_t detectPitch(std::int32_t& cents) const;
    std::uint32_t findZeroCrossing(std::uint32_t frame, int step, std::uint32_t stepLimit) const;
    std::uint32_t findQuietPoint(std::uint32_t frame, int step, std::uint32_t stepLimit) const;
    std::vector<Onset> detectOnsets(std::uint32_t minDistance, std::uint32_t frequencyLimit,
                                    float multiplier) const;
    std::vector<float> induceTempo(const std::vector<Onset>& onsets) const;
    std::vector<float> estimateTempo(std::uint32_t frequencyLimit, float multiplier) const;

    // Slicing and sample edits (WaveEdits.cpp). Sample edits set a flag and drop the peaks.
    void deleteSlices();
    void sliceEvenly(std::uint32_t count);
    void sliceByOnsets(float multiplier, std::uint32_t frequencyLimit);
    void setSliceNames(LoopList& list, std::uint32_t snapRange) const;
    void detectTempo(std::uint32_t frequencyLimit, float multiplier);
    void crop(bool dropWholeLoops);
    void cutRegion();
    void reverse(std::uint32_t first, std::uint32_t last);
    void normalize();
    void removeDC();
    void applyGain(float gain);
    void toStereo();
    void toMono();
    void swapChannels();
    // Throws std::out_of_range "Bad loop bounds or crossfade size".
    void validateLoop(const Loop& loop, std::uint32_t crossfade);
    static float peakLevel(const float* samples, std::uint32_t count);

    SampleBuffer samples;
    std::uint8_t bitDepth = 32;
    std::uint8_t sampleKind = Float;
    std::uint32_t formatTag = 0;
    WaveInfo savedInfo;
    MvLib::SharedRef<MvLib::RefCounted> container;
    std::int32_t containerIndex = -1;
    std::shared_ptr<Peaks> peakData;  // shared: a view may keep it while an edit drops it

  private:
    struct NoLoad {};
    Wave(NoLoad, const std::u16string& nameOrPath, std::uint64_t fileTime, std::uint64_t fileSize);
    // Bit depth and sample kind from the significant bits of the source.
    void setDepthFromBits(unsigned significantBits);
};

}  // namespace MvPlug
