#pragma once
// The engine's MIDI channel records: 0..15 for the channels, 16 for omni,
// which every other record repeats its changes to. Over the framework's
// note state it keeps the scaled values the voices read as modulation
// sources, the per-key note counters and a modification count.
#include <array>
#include <cstdint>

#include "mvlib/RefCounted.h"
#include "mvplug/dsp/HeldNotes.h"

namespace ZV {

class Channel : public MvPlug::Channel, public MvLib::ModCounted {
  public:
    static constexpr std::uint8_t Omni = 16;
    // Change flags the block loop clears after every render call.
    enum : std::uint32_t { ExternalControllerChanged = 64, ModWheelChanged = 128 };

    explicit Channel(std::uint8_t index = Omni, Channel* owner = nullptr);
    // Index and parent of the other record; the state starts cleared.
    Channel(const Channel& other);
    Channel& operator=(const Channel&) = delete;

    // Gives the record its number and parent (the plug-in wires 0..15 to omni).
    void bind(std::uint8_t index, Channel* owner);
    Channel* parentRecord() const { return static_cast<Channel*>(parent); }

    void touch() override;

    // True when c is this record's channel, either side is omni.
    bool matchesChannel(std::uint8_t c) const { return c == index || index == Omni || c == Omni; }
    bool isKeyDown(std::uint8_t key) const { return key < 128 && keys[key].velocity != 0; }
    std::int8_t keyVelocity(std::uint8_t key) const {
        return key < 128 ? keys[key].velocity : std::int8_t(0);
    }
    bool isSustainDown() const { return controllers[64] >= 64; }
    bool isSostenutoDown() const { return controllers[66] >= 64; }
    std::int8_t headKey() const { return newestKey == kNone ? std::int8_t(-1) : std::int8_t(newestKey); }

    // Recency walks, -1 when nothing matches: the first held key after the
    // given one (255: from the head) in press order, newest first.
    int nextHeldKey(std::uint8_t after) const;
    int findRecentHeldKey(const KeyRange& range, std::uint8_t after) const;

    // Note-on with the per-key counter (velocities above 0 count).
    void keyDown(std::uint8_t key, std::int8_t velocity, std::int8_t detune = 0);

    // Each sets the value and its flag here and on every parent up the chain.
    void setPitchBend(float value);
    void setChannelPressure(std::uint8_t value);
    void setKeyPressure(std::uint8_t key, std::uint8_t value);
    void setControllerRaw(std::uint8_t number, std::uint8_t value);
    // Raw value along the chain; the scaled value here and on the direct parent.
    void setController(std::uint8_t number, std::uint8_t value);
    std::uint8_t controllerRaw(std::uint8_t number) const { return controllers[number & 127]; }
    void setExternalController(int k, float value);
    void updateWheelAndPressure();
    void resetControllers();
    void updateLevel();
    void clearKeys();
    // All state back to the constructor's (keys, controllers, values, counters).
    void resetAll();

    std::array<float, 16> externalControllerValues{};
    std::array<float, 128> controllerValues{};
    std::array<std::uint8_t, 128> keyNoteCounters{};
    float channelPressureValue = 0;
    float modWheelValue = 0;
    // Channel volume (controller 7) and expression (11) as a General MIDI
    // player applies them: (volume / 127)^2 x (expression / 127)^2, the
    // SoundFont standard's 40 log10 law for each. Both count as 127 until
    // they are sent, so a stream that never sends them plays as before.
    std::uint8_t volume = 127, expression = 127;
    float level = 1.0f;
};

}  // namespace ZV
