#pragma once
// A MIDI channel's state: its 128 controller values and the held-note table,
// 128 small key records linked in the order of their last press. Monophonic
// and legato voices ask it which keys are still held, the lowest or highest
// in a range, and which was pressed most recently.
#include <array>
#include <cstdint>

namespace MvPlug {

class Channel {
  public:
    static constexpr std::uint8_t kNone = 255;

    struct KeyState {
        std::int8_t velocity = 0;  // of the last press; 0: not held
        std::uint8_t pressure = 0;
        std::int8_t detune = 0;
        std::uint8_t previous = kNone;  // pressed before this key
        std::uint8_t next = kNone;      // pressed after this key
        bool isHeld() const { return velocity != 0; }
    };

    struct KeyRange {
        std::int8_t lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
    };

    enum Change : std::uint32_t {
        ControllerChanged = 2,
        PitchBendChanged = 4,
        PressureChanged = 8,
        KeyPressureChanged = 16
    };

    std::uint32_t changes = 0;
    std::array<std::uint8_t, 128> controllers{};
    std::array<KeyState, 128> keys{};
    // Bit k of word k / 64: keys[k] is held. Kept by every write of a
    // velocity below, so that a reader need not scan the table.
    std::array<std::uint64_t, 2> heldMask{};
    Channel* parent = nullptr;  // the record that mirrors this one
    std::uint8_t index = 0;
    std::uint8_t newestKey = kNone;  // tail of the press-order list
    std::uint8_t lastReleasedKey = kNone;
    std::uint8_t channelPressure = 0;
    float pitchBend = 0;

    Channel(std::uint8_t index, Channel* parent);
    // A copy takes only the number and the parent; its state starts cleared.
    Channel(const Channel& other);
    Channel& operator=(const Channel&) = delete;

    void reset();
    void resetKeys() { fillKeys(KeyState{}); }
    void fillKeys(const KeyState& k) {
        keys.fill(k);
        heldMask.fill(k.velocity != 0 ? ~std::uint64_t(0) : 0);
    }
    void clearControllers() { fillControllers(0); }
    void fillControllers(std::uint8_t v) { controllers.fill(v); }

    // On this record and each one up the parent chain (the parents record no
    // detune); a press moves the key to the tail of the press order, a
    // release leaves it in place. Keys above 127 are ignored.
    void noteOn(std::uint8_t key, std::int8_t velocity, std::int8_t detune);
    void noteOff(std::uint8_t key);

    // Lowest / highest held key inside the range (keys and velocities), or 255.
    std::uint8_t findHeldKey(const KeyRange& range) const;
    std::uint8_t findHeldKeyDown(const KeyRange& range) const;
    // The newest held key pressed before key (255: the newest held key), or 255.
    std::uint8_t previousHeldKey(std::uint8_t key) const;
    bool anyKeyHeld() const;

    // Positions in one key table; first not after last. The first matching
    // record at first, first + 1, ... before last; last when none matches.
    static const KeyState* scanKeysUp(const KeyState* first, const KeyState* last, const KeyRange& range);
    // last not after first. Visits the records before first down to last and
    // returns the position just after the first match; last when none matches.
    static const KeyState* scanKeysDown(const KeyState* first, const KeyState* last, const KeyRange& range);
    static bool matches(const KeyState& k, const KeyRange& range) {
        return k.velocity != 0 && range.lowVelocity <= k.velocity && k.velocity <= range.highVelocity;
    }
};

static_assert(sizeof(Channel::KeyState) == 5);
static_assert(sizeof(Channel::KeyRange) == 4);

}  // namespace MvPlug
