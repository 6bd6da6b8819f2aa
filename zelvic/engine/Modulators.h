#pragma once
// The eight per-voice modulators: the amplitude envelope (AEG), two
// three-segment envelopes, two LFOs and three step sequencers, each with the
// modulation sums the routing writes before every step.
#include <cstdint>

#include "mvplug/Modulation.h"
#include "zelvic/model/GroupParams.h"

namespace ZV {

// 2^x from a quadratic on the fraction; exact at whole x. The caller keeps
// floor(x) within -126..127.
float fastExp2(float x);

// (|x| + 1 - |x - 1|) / 2 and (|x + 1| - |x - 1|) / 2: branch-free clamps.
inline float clamp01(float x) {
    return (__builtin_fabsf(x) + 1.0f - __builtin_fabsf(x - 1.0f)) * 0.5f;
}
inline float clampBipolar(float x) {
    return (__builtin_fabsf(x + 1.0f) - __builtin_fabsf(x - 1.0f)) * 0.5f;
}

// The amplitude envelope; its stage is the voice's life state. The three
// sums (attack, time, amplitude) are the framework record's pending fields.
struct AmpEnvelope : MvPlug::Modulation::Envelope {
    enum : std::int32_t { Free = 0, AttackStage = 1, Decay1 = 2, Decay2 = 3, Sustain = 4, Release = 5 };
    float output = 0;

    float& attackSum() { return pendingAttack; }
    float& timeSum() { return pendingDecay; }
    float& ampSum() { return pendingLevel; }

    void setup(const MvPlug::Modulation::Context& c, const AmpEnvelopeParams& p);
    void trigger() {
        start();
        output = 0;
    }
    void release() {
        if (!flag) stage = Release;
    }
    void makeOneShot() {
        flag = 1;
        releaseStep = 0;
    }
    void stopNow() {
        stage = Free;
        level = 0;
    }
    void freeze() { applyPendingGains(); }
    void step();
};

// Level0 -> level1 -> level2, held until release moves it to level3 in time3;
// a one-shot envelope runs on to level3 by itself.
struct SegmentEnvelope {
    float ampSum = 0, ampBase = 1.0f, output = 0;
    float deltas[3] = {0, 0, 0};
    float steps[3] = {0, 0, 0};
    float level = 0, delta = 0, phase = 0, stepSize = 0;
    float startLevel = 0;
    std::int32_t segment = 1;
    std::uint8_t oneShot = 0;

    void setup(const MvPlug::Modulation::Context& c, const EnvelopeParams& p);
    void trigger();
    void release();
    void makeOneShot() { oneShot = 1; }
    void freeze() {
        ampBase += ampSum;
        ampSum = 0;
        recompute();
    }
    void recompute() { output = clamp01(ampBase + ampSum) * level * level * level; }
    void step();

    // Per-sample fraction of a segment of normalized time t.
    static float segmentStep(const MvPlug::Modulation::Context& c, float t);
};

// An LFO over a 256-point float table, or (Seq) the framework's step table.
struct VoiceLfo : MvPlug::Modulation::LFO {
    float rateSum = 0, ampSum = 0, ampBase = 1.0f, output = 0;
    const float* table = nullptr;

    VoiceLfo();
    void setup(const MvPlug::Modulation::Context& c, const LfoParams& p);
    void restart(const MvPlug::Modulation::Context& c, const LfoParamsBase& p, std::uint8_t sync,
                 const LFO* partner);
    void freeze();
    void recompute();
    void step();
    float valueAt() const;
};

struct VoiceSequencer : MvPlug::Modulation::StepLFO {
    float rateSum = 0, ampSum = 0, ampBase = 1.0f, output = 0;

    // scratch holds the framework form of the settings; its step storage
    // is reserved off the audio thread so the copy does not allocate.
    void setup(const MvPlug::Modulation::Context& c, const SequencerParams& p,
               MvPlug::Modulation::StepParams& scratch);
    void restart(const MvPlug::Modulation::Context& c, const SequencerParams& p, std::uint8_t sync,
                 const LFO* partner);
    void freeze();
    void recompute();
    void step();
    float valueAt() const;
};

// The framework's LFO settings record of a group's settings.
MvPlug::Modulation::LFO::_Params lfoSettings(const LfoParamsBase& p);
MvPlug::Modulation::LFO::_Params lfoSettings(const SequencerParamsBase& p);

}  // namespace ZV
