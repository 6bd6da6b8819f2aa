#pragma once
// What the synthesizer's voices keep: voice records in fixed arrays per
// part, held keys, the arpeggiator's lists, the part LFO, the channel
// controllers the voices read, and the notices the editor drains. Nothing
// here grows while the engine runs.
#include <cstdint>

#include "podo/fx/CIFX.h"

struct SampleRecord;

constexpr int kVelisaMaxVoices = 128;
constexpr int kVelisaMaxHeldKeys = 128;
constexpr int kVelisaArpInputs = 128;
constexpr int kVelisaArpOctaves = 6;
constexpr int kVelisaSeqInputs = 5;
constexpr int kVelisaSlice = 64;

enum : uint8_t { kVoiceGate = 1, kVoiceGliding = 2, kVoiceKilled = 4 };

enum VelisaEnvelopeStage : int {
    kEnvAttack = 1,
    kEnvDecay = 2,
    kEnvSustain = 3,
    kEnvHold = 4,
    kEnvRelease = 5,
};

struct VelisaEnvelope {
    int stage = kEnvAttack;
    double position = 0.0;  // 0..255
    float level = 0.0f;
    float increment = 0.0f;  // per sample, for the slice the envelope last set
    float releaseLevel = 0.0f;
};

struct VelisaOsc {
    int32_t position = 0;  // index into the sample's data, 1..end once playing
    double fraction = 0.0;
    float on = 0.0f;
    double baseIncrement = 0.0;
};

// One low-pass: up to two second-order sections.
struct VelisaFilterCoefficients {
    int sections = 1;
    float g[2] = {}, b1[2] = {}, b2[2] = {};
};

struct VelisaVoice {
    bool started = false;
    uint8_t flags = 0;
    int stamp = 0;
    int source = 0;  // glide source key (melody) or drum note 0..64 (drum)
    int key = 0;     // sounding key
    double pitch = 0.0, targetPitch = 0.0, pitchDistance = 0.0;  // 1/8192 semitone
    float velocity = 0.0f, targetVelocity = 0.0f, velocityDistance = 0.0f;
    const SampleRecord* sample[2] = {};
    bool keyFollow[2] = {true, true};
    int rootKey[2] = {60, 60};
    VelisaOsc osc[2];
    VelisaEnvelope amp, filter;
    float cutoff = 0.0f;
    float state[2][2] = {};  // per section: w1, w2
    bool sostenuto = false;

    bool gated() const { return (flags & kVoiceGate) != 0; }
    bool killed() const { return (flags & kVoiceKilled) != 0; }
};

struct VelisaLfoState {
    int index = 0;
    double fraction = 0.0;
    int previousIndex = 0;
    float delay = 0.0f;
    float fade[2] = {};
};

struct VelisaArpState {
    int key[kVelisaArpInputs] = {}, velocity[kVelisaArpInputs] = {};
    int count = 0;
    int expandedKey[kVelisaArpInputs * kVelisaArpOctaves] = {};
    int expandedVelocity[kVelisaArpInputs * kVelisaArpOctaves] = {};
    int order[2 * kVelisaArpInputs * kVelisaArpOctaves] = {};
    int length = 0;
    bool built = false;
    double fraction = 0.0;
    int current = -1, last = -1, startOffset = 0;
};

struct VelisaSeqInput {
    int key[kVelisaSeqInputs] = {}, velocity[kVelisaSeqInputs] = {};
    int count = 0;
    int lastKey = -1, lastVelocity = 0;
};

// The channel's controllers as the voices read them; the MIDI layer writes them.
struct VelisaPartControls {
    int bend = 8192;       // 0..16383
    int expression = 127;  // controller 11
    int sustain = 0;       // controller 64
    int sostenuto = 0;     // controller 66
    float smoothedExpression = 127.0f;
};

struct VelisaPartVoices {
    VelisaVoice voice[kVelisaMaxVoices];
    int count = 0;
    int ring = 0;
    int held[kVelisaMaxHeldKeys];
    int heldCount = 0;
    VelisaArpState arp;
    VelisaSeqInput seq;
    VelisaLfoState lfo;
    VelisaPartControls controls;
    float meter = 0.0f;
    VelisaPartVoices() {
        for (int& k : held) k = -1;
    }
};

// What the editor is told; it drains the queue in idle under the instance lock.
enum class VelisaNoticeKind : uint8_t {
    KeyOn,
    KeyOff,
    PadOn,
    PadOff,
    ClearPart,  // keys and pads of a part
    ClearKeyboard,
    Activity,
    VoiceCount,
};

struct VelisaNotice {
    VelisaNoticeKind kind = VelisaNoticeKind::KeyOn;
    int8_t part = -1;
    int16_t value = 0;
};

class VelisaNoticeQueue {
  public:
    static constexpr int kCapacity = 256;
    // A full queue drops its oldest notice.
    void push(VelisaNoticeKind kind, int part, int value);
    bool pop(VelisaNotice& out);
    int size() const { return count_; }
    void clear() { head_ = count_ = 0; }

  private:
    VelisaNotice items_[kCapacity];
    int head_ = 0, count_ = 0;
};

struct VelisaGlobalVoice {
    int16_t part = 0;
    int16_t stamp = 0;
};

struct VelisaVoiceEngine {
    VelisaPartVoices part[16];
    VelisaGlobalVoice global[16 * kVelisaMaxVoices];
    int globalListSize = 0;
    int globalCount = 0;
    int stampCounter = 0;
    bool activity = false;
    int shownVoices = 0;
    int published = 0;  // this instance's share of Velisa::voiceCount
    unsigned noise = 0;
    CIFXRandom random;
    VelisaNoticeQueue notices;
    ~VelisaVoiceEngine();  // takes this instance's voices out of the process count
};
