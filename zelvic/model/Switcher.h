#pragma once
// The layer-switching condition of a group: random, sequence, tempo, key
// switch, previous key and source windows a note must fall in.
#include <cstdint>

#include "mvlib/RefCounted.h"

namespace ZV {

enum class RoundRobinSource : std::uint32_t { Default = 0, Group = 1, Program = 2, Midi = 3 };

class Switcher : public MvLib::_RefCounted<int, int> {
  public:
    static constexpr std::int8_t NoKey = -1;  // 255

    Switcher() = default;
    Switcher(const Switcher& o) = default;
    Switcher& operator=(const Switcher& o) = default;

    bool operator==(const Switcher& o) const;
    bool operator!=(const Switcher& o) const { return !(*this == o); }

    // What the condition needs to know of the note and its channel.
    struct NoteContext {
        float random = 0;          // 0 <= r < 1
        double tempo = 120;        // host tempo, BPM
        std::uint8_t counter = 0;  // the counter roundRobinSource names
        // Velocity byte of a key on the note's channel (0: not held; negative counts as released).
        const std::int8_t* keyVelocity = nullptr;
        std::int8_t lastKeyInRange = NoKey;  // newest key within keyLo..keyHi with a velocity >= 0
        std::int8_t newestKey = NoKey;       // the channel's most recent key
        bool hasSourceValue = false;
        std::int32_t sourceValue = 0;  // the source on the 0..127 scale
    };

    // The first five tests, in order; the source test needs the voice's value.
    bool passesNoteTests(const NoteContext& n) const;
    bool passesSourceTest(std::int32_t value127) const;
    // A source value on the 0..127 scale, rounded half away from zero.
    static std::int32_t sourceScale(float v, bool bipolar);
    bool keySwitchActive() const { return keyLo != NoKey && keyHi != NoKey; }
    bool inKeyRange(std::int8_t k) const { return keyLo <= k && k <= keyHi; }

    std::uint16_t source = 0;
    std::int8_t rangeLo = 0;
    std::int8_t rangeHi = 0;
    float randLo = 0;
    float randHi = 0;
    float bpmLo = 0;
    float bpmHi = 0;
    std::int32_t seqLength = 0;
    std::int32_t seqPos = 0;
    std::int8_t keyLo = NoKey;
    std::int8_t keyHi = NoKey;
    std::int8_t keyDown = NoKey;
    std::int8_t keyUp = NoKey;
    std::int8_t keyLast = NoKey;
    std::int8_t keyPrev = NoKey;
    bool enabled = true;
    RoundRobinSource roundRobinSource = RoundRobinSource::Default;
};

extern const char16_t* const roundRobinSourceNames[4];

}  // namespace ZV
