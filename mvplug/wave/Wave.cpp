/*
 * Builds, copies and compares waves and holds the helpers that the WAV reader and writer share. A
 * wave gets its samples from a file, an image in memory or a finished buffer. The constructors
 * taking a buffer or an image then fold the fine tune into the root key. savedInfo holds the state
 * last matched with the file, and isModified compares against it as well as the modification count
 * and the file itself. Peaks are computed on demand and shared between copies.
 */
#include "mvplug/wave/Wave.h"

#include "mvplug/wave/Peaks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace MvPlug {

// Moves whole semitones from the fine tune to the key without changing the pitch: key 60 with 70
// cents becomes 61 with -30. Key 255 is exempt from the shift, and other keys are held to 0..127.
void RootInfo::foldFine() {
    int q = fineTune / 50;
    fineTune = std::int8_t(fineTune - 100 * q);
    if (rootKey != 255) rootKey = std::uint8_t(std::clamp(int(rootKey) + q, 0, 127));
}

// Loops are not part of this comparison; callers that care compare them separately.
bool WaveInfoBase::operator==(const WaveInfoBase& o) const {
    return rootKey == o.rootKey && fineTune == o.fineTune && sampleRate == o.sampleRate && start == o.start &&
           end == o.end && trimHead == o.trimHead && trimTail == o.trimTail && tempo == o.tempo &&
           flags == o.flags;
}

Wave::Wave() {
    name = u"<none>";
    syncPathToName();
    sampleRate = 44100;
}

Wave::Wave(NoLoad, const std::u16string& nameOrPath, std::uint64_t fileTime, std::uint64_t fileSize)
    : SoundItem(nameOrPath, fileTime, fileSize), bitDepth(0), sampleKind(0) {}

// Once the delegated constructor returns, the object counts as constructed, so the destructor runs
// if load throws.
Wave::Wave(const std::u16string& path) : Wave(NoLoad{}, path, 0, 0) {
    load();
}

Wave::Wave(SampleBuffer&& buffer, std::uint32_t rate, std::uint8_t depth, std::uint8_t kind,
           std::uint32_t tag, std::uint8_t root, std::int8_t fine, float bpm,
           MvLib::SharedRef<MvLib::RefCounted> from, std::int32_t index)
    : samples(std::move(buffer)),
      bitDepth(depth),
      sampleKind(kind),
      formatTag(tag),
      container(std::move(from)),
      containerIndex(index) {
    rootKey = root;
    fineTune = fine;
    sampleRate = rate;
    end = samples.frames;
    tempo = bpm;
    foldFine();
}

Wave::Wave(const std::u16string& nameOrPath, std::uint64_t fileTime, std::uint64_t fileSize,
           MvLib::IO::ByteReader& image)
    : Wave(NoLoad{}, nameOrPath, fileTime, fileSize) {
    readWav(image, false);
    // Must come before savedInfo is taken, or a folded tuning would make a freshly read wave look
    // modified.
    foldFine();
    savedInfo = *this;
}

// The samples are cloned, so editing one wave leaves the other's alone; the peaks and the
// container are shared by reference.
Wave::Wave(const Wave& o)
    : SoundItem(o),
      WaveInfo(o),
      samples(o.samples.clone()),
      bitDepth(o.bitDepth),
      sampleKind(o.sampleKind),
      formatTag(o.formatTag),
      savedInfo(o.savedInfo),
      container(o.container),
      containerIndex(o.containerIndex),
      peakData(o.peakData) {}

Wave::Wave(Wave&& o) noexcept
    : SoundItem(o),
      WaveInfo(o),
      samples(std::move(o.samples)),
      bitDepth(o.bitDepth),
      sampleKind(o.sampleKind),
      formatTag(o.formatTag),
      savedInfo(o.savedInfo),
      container(std::move(o.container)),
      containerIndex(o.containerIndex),
      peakData(std::move(o.peakData)) {}

Wave& Wave::operator=(const Wave& o) {
    if (this == &o) return *this;
    SampleBuffer copy = o.samples.clone();  // may throw: nothing changed yet
    SoundItem::operator=(o);
    WaveInfo::operator=(o);
    samples = std::move(copy);
    bitDepth = o.bitDepth;
    sampleKind = o.sampleKind;
    formatTag = o.formatTag;
    savedInfo = o.savedInfo;
    peakData = o.peakData;
    container = o.container;
    containerIndex = o.containerIndex;
    return *this;
}

Wave& Wave::operator=(Wave&& o) noexcept {
    if (this == &o) return *this;
    SoundItem::operator=(o);
    WaveInfo::operator=(o);
    samples = std::move(o.samples);
    bitDepth = o.bitDepth;
    sampleKind = o.sampleKind;
    formatTag = o.formatTag;
    savedInfo = o.savedInfo;
    peakData = std::move(o.peakData);
    container = std::move(o.container);
    containerIndex = o.containerIndex;
    return *this;
}

Wave::~Wave() = default;

// Containers compare by identity, not content. The samples come last, so any cheaper difference
// spares that comparison.
bool Wave::operator==(const Wave& o) const {
    return fileInfo.time == o.fileInfo.time && fileInfo.size == o.fileInfo.size &&
           fileInfo.path == o.fileInfo.path && name == o.name && WaveInfoBase::operator==(o) &&
           loops == o.loops && bitDepth == o.bitDepth && sampleKind == o.sampleKind &&
           formatTag == o.formatTag && savedInfo == o.savedInfo && container.get() == o.container.get() &&
           samples == o.samples;
}

// One shared placeholder, created on first use. isModified recognises it by address, so a copy of
// it gets no such exemption.
Wave& Wave::none() {
    static Wave w;
    return w;
}

// A wave with an unknown format tag has no file form to match, so it always differs.
bool Wave::differsFromFile() const {
    return formatTag == TagUnknown || WaveInfoBase::operator!=(savedInfo) || loops != savedInfo.loops;
}

bool Wave::isModified() const {
    if (this == &none()) return false;
    if (differsFromFile() || modCount_ != 0) return true;
    return fileInfo.isChanged();
}

std::size_t Wave::memUsage() const {
    return 2 * (fileInfo.path.size() + name.size()) + 4 * std::size_t(samples.frames) * samples.channels +
           24 * (loops.size() + 9) + (peakData ? 4 * (std::size_t(peakData->peakCount()) + 7) : 0);
}

const std::shared_ptr<Peaks>& Wave::peaks(PeaksContext* context) {
    // Built on the first call, and context matters only then; later calls return the same peaks
    // without looking at the samples again. Waves of PeaksMinFrames or fewer give null.
    if (!peakData && samples.frames > PeaksMinFrames) peakData = std::make_shared<Peaks>(*this, context);
    return peakData;
}

bool Wave::hasSlices() const {
    return std::any_of(loops.begin(), loops.end(),
                       [](const Loop& l) { return l.mode == Loop::Slice || l.mode == Loop::PinnedSlice; });
}

Loop Wave::clampLoop(const Loop& loop) const {
    Loop l(loop);
    const std::uint32_t n = samples.frames;
    l.start = std::min(loop.start, n);
    // The end never passes the wave, also when the start lay beyond it.
    l.end = loop.end >= n ? n : std::min(n, std::max(loop.start, loop.end));
    return l;
}

void Wave::checkSize(std::uint64_t length) {
    if (length > 0xFFFFFFFFull) throw std::invalid_argument("Wave data to large");
}

void Wave::checkRate(double hz, const std::string& where) {
    // Tests for the valid range rather than the invalid one, so NaN fails both comparisons and
    // reaches the throw.
    if (hz >= MinSampleRate && hz <= MaxSampleRate) return;
    char value[32];
    std::snprintf(value, sizeof value, "%.10g", hz);
    throw std::runtime_error("Invalid sample rate in " + where + ": " + value +
                             " Hz, where a wave's rate lies from " + std::to_string(MinSampleRate) + " to " +
                             std::to_string(MaxSampleRate) + " Hz");
}

std::int32_t Wave::clampRound(double x, std::int32_t lo, std::int32_t hi) {
    // Rounds halves away from zero, as the cast below truncates: 2.5 gives 3 and -2.5 gives -3.
    // Both limits are tested before the cast, which would be undefined for values outside int32.
    double r = x > 0 ? x + 0.5 : x - 0.5;
    if (!(r > lo)) return lo;  // NaN goes to the low limit rather than being undefined
    if (r >= double(hi)) return hi;
    return std::int32_t(r);
}

std::int16_t Wave::toInt16(float x) {
    // Expects x already scaled to the 16-bit range; no gain is applied here.
    return std::int16_t(clampRound(x, -32768, 32767));
}

// Picks the smallest storage that holds s bits: 12 becomes 16, 20 becomes 24, and anything above
// 24, integer or not, becomes 32-bit float.
void Wave::setDepthFromBits(unsigned s) {
    if (s <= 8)
        bitDepth = 8, sampleKind = UnsignedInt;
    else if (s <= 16)
        bitDepth = 16, sampleKind = SignedInt;
    else if (s <= 24)
        bitDepth = 24, sampleKind = SignedInt;
    else
        bitDepth = 32, sampleKind = Float;
}

}  // namespace MvPlug
