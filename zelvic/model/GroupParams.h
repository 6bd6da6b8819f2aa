#pragma once
// The two parameter blocks of a group: range parameters (name, tuning, play
// behaviour, output, ranges and fades) and sound parameters (level, envelopes,
// LFOs, sequencers, filter, sends and the 16 modulation slots).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ZV {

// Normalised time of a number of milliseconds on the time scale (10 us .. 38 s).
float normalizedTimeFromMs(float ms);

struct ModulationSlot {
    std::uint16_t source = 0;
    std::uint16_t via = 0;
    std::uint8_t destination = 0;
    float amount = 0;
    float amountVia = 0;
    bool frozen = false;
    bool enabled = true;

    bool operator==(const ModulationSlot&) const = default;
    bool inUse() const;
    // Linear in the destination's amount range, unclamped.
    float amountNormalized() const;
    void setAmountNormalized(float v);
    float amountViaNormalized() const;
    void setAmountViaNormalized(float v);
};

struct AmpEnvelopeParams {
    float attack = 0, decay1 = 0, level1 = 1.0f, decay2 = 0, sustain = 1.0f, release = 0;
    bool operator==(const AmpEnvelopeParams&) const = default;
};

struct EnvelopeParams {
    EnvelopeParams();
    float amp = 1.0f;
    float level0 = 0, level1 = 0, level2 = 0, level3 = 0;
    float time1, time2, time3;
    bool operator==(const EnvelopeParams&) const = default;
};

enum class LfoMode : std::uint8_t { Normal = 0, Tempo = 1 };
enum class LfoSync : std::uint8_t { None = 0, Key = 1, Group = 2, Voice = 3 };

struct LfoParamsBase {
    LfoParamsBase();
    float rate;
    float rate2 = 0;  // not stored in documents
    float fadeIn = 0;
    float pos = 0;
    std::uint8_t mode = 0;
    float amp = 0;
    std::uint8_t type = 1;  // Triangle, Sinus, Sawtooth, Square, Exponent, Noise
    bool operator==(const LfoParamsBase&) const = default;
};

struct LfoParams : LfoParamsBase {
    LfoParams() { amp = 1.0f; }
    std::uint8_t sync = 1;
    bool operator==(const LfoParams&) const = default;
};

struct SequencerParamsBase {
    SequencerParamsBase();
    float rate;
    float rate2 = 0;  // not stored in documents
    float fadeIn = 0;
    float pos = 0;
    std::uint8_t mode = 0;
    std::vector<std::int8_t> values;
    bool smooth = false;
    bool stepSync = false;
    float amp = 0;
    bool operator==(const SequencerParamsBase&) const = default;
};

struct SequencerParams : SequencerParamsBase {
    SequencerParams() { amp = 1.0f; }
    std::uint8_t sync = 1;
    bool operator==(const SequencerParams&) const = default;
};

struct FilterParams {
    float freq = 1.0f, res = 0, drive = 0;
    std::uint8_t type = 0;   // Off, LowPass, HighPass, BandPass, Notch, LowShelf, HighShelf, Peak, AllPass
    std::uint8_t slope = 0;  // 24dB, 12dB, 6dB
    bool operator==(const FilterParams&) const = default;
};

struct SendParams {
    std::uint8_t dest = 0;  // 0 none, 1..6 FX1..FX6, 7..18 outputs
    float level = 0;
    bool preFader = false;
    bool operator==(const SendParams&) const = default;
};

class GroupSoundParams {
  public:
    static constexpr std::size_t SlotCount = 16;

    bool operator==(const GroupSoundParams&) const = default;

    void assignModulationSlots(const std::array<ModulationSlot, SlotCount>& s) { modulation = s; }
    // First slot not in use gets the source and is enabled; "All modulation slots used" when full.
    ModulationSlot& allocModulationSlot(std::uint16_t source);
    SequencerParams& sequencer(int i) { return i == 0 ? seq1 : i == 1 ? seq2 : seq3; }
    const SequencerParams& sequencer(int i) const { return i == 0 ? seq1 : i == 1 ? seq2 : seq3; }

    float amp = 0.5f;
    float pan = 0;
    float glide = 0;
    float velocity = 1.0f;
    std::int8_t velocityOffset = 0;
    std::uint8_t velocityCurve = 0;
    float start = 0;
    float delay = 0;
    std::array<ModulationSlot, SlotCount> modulation;
    AmpEnvelopeParams aeg;
    EnvelopeParams env1, env2;
    LfoParams lfo1, lfo2;
    SequencerParams seq1, seq2, seq3;
    FilterParams filter;
    std::array<SendParams, 3> sends;
};

// Key and velocity bounds, signed bytes; 255 (-1) reads as not set.
struct KeyRange {
    std::int8_t lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;

    bool operator==(const KeyRange&) const = default;
    bool containsKey(int k) const { return lowKey <= k && k <= highKey; }
    bool containsVelocity(int v) const { return lowVelocity <= v && v <= highVelocity; }
    bool contains(int k, int v) const { return containsKey(k) && containsVelocity(v); }
};

enum PlayMode : std::int32_t { PlayNormal = 0, PlayToggle = 1, PlayOneshot = 2, PlayRelease = 3 };
enum PolyMode : std::int32_t { Poly = 0, Mono = 1, Legato = 2 };
enum NotePriority : std::uint8_t { PriorityLast = 0, PriorityLowest = 1, PriorityHighest = 2 };

// Key tracking: cents of pitch per key away from the root, by enumeration index 0..10.
constexpr std::array<int, 11> keyTrackingCents = {-400, -200, -100, -50, -25, 0, 25, 50, 100, 200, 400};
constexpr std::int32_t TuningFixed = 5;
constexpr std::int32_t TuningNormal = 8;

class GroupRangeParams {
  public:
    explicit GroupRangeParams(const std::u16string& name = std::u16string()) : name(name) {}
    GroupRangeParams(const GroupRangeParams&) = default;
    virtual ~GroupRangeParams() = default;
    // Member-wise; a group overrides it to keep its first split on the low key.
    virtual void assign(const GroupRangeParams& o);
    bool operator==(const GroupRangeParams& o) const;

    std::u16string name;
    std::int8_t coarse = 0;
    std::int8_t fine = 0;
    std::int32_t tuning = TuningNormal;
    std::int32_t playMode = PlayNormal;
    std::int32_t polyMode = Poly;
    std::uint8_t notePriority = PriorityLast;
    std::uint8_t chokeGroup = 0;
    std::uint8_t output = 12;  // 12: the program slot's output
    std::int8_t interpolation = 0;
    KeyRange range;
    KeyRange fade;

  protected:
    GroupRangeParams& operator=(const GroupRangeParams&) = default;
};

// Display names of the enumerations, by value.
extern const std::array<const char16_t*, 11> tuningNames;
extern const std::array<const char16_t*, 4> playModeNames;
extern const std::array<const char16_t*, 3> polyModeNames;
extern const std::array<const char16_t*, 3> notePriorityNames;
extern const std::array<const char16_t*, 6> interpolationNames;
extern const std::array<const char16_t*, 8> curveNames;
extern const std::array<const char16_t*, 6> lfoTypeNames;
extern const std::array<const char16_t*, 2> lfoModeNames;
extern const std::array<const char16_t*, 4> lfoSyncNames;
extern const std::array<const char16_t*, 9> filterTypeNames;
extern const std::array<const char16_t*, 3> filterSlopeNames;

}  // namespace ZV
