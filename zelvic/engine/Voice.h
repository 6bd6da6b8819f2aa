#pragma once
// One playing note: a plain record the plug-in holds 128 of (plus a test
// voice) and reuses. It points into the model by plain pointers, which is why
// items are removed only after the voices that use them were stopped.
#include <array>
#include <cstdint>

#include "mvlib/RefCounted.h"
#include "mvplug/dsp/Filters.h"
#include "zelvic/engine/Modulators.h"
#include "zelvic/engine/PlaybackKernels.h"
#include "zelvic/fx/Insert.h"

namespace MvPlug {
class Wave;
}

namespace ZV {

class Zelvic;
class Program;
class Group;
class ProgramSlot;
class WaveMatrix;
class Channel;
class OutputBus;
struct ModulationSlot;

// One modulation slot bound to a voice: value = source * (amount +
// (amountVia - amount) * via).
struct RoutingRow {
    const float* source = nullptr;
    const float* via = nullptr;
    float* destination = nullptr;
    float amount = 0, amountVia = 0;
    float held = 0;
    float sourceStore = 0, viaStore = 0;

    float value() const { return *source * (amount + (amountVia - amount) * *via); }
};

namespace detail {
// Off: every settled call takes the general form of the control-rate rows
// (so that tests can compare the lean one with it).
inline bool leanRows = true;
// Off: every lean call routes its first sums afresh rather than taking
// those its voice's last call ended with.
inline bool carriedRows = true;
// Off: every idle clock takes its steps every sub-block (see idleLazy).
inline bool lazyIdleClocks = true;
}  // namespace detail

// Normalized time to signed 44.1 kHz frames (1 for 0).
float timeToSamples(float v);
// The note's velocity through a curve (0 Default and 1 Linear: v / 127).
float velocityCurve(std::uint8_t curve, int velocity);

class Voice {
  public:
    enum Sum : int {
        SumPitch = 0,
        SumPitchRaw,
        SumPan,
        SumVolume,
        SumGlide,
        SumWaveStart,
        SumDelay,
        SumLoopStart,
        SumLoopEnd,
        SumLoopDirection,
        SumInsert1,
        SumInsert2,
        SumSend1,
        SumSend2,
        SumSend3,
        SumCount
    };
    enum Flag : std::uint8_t { HeldBySustain = 1, HeldBySostenuto = 2, KeyReleased = 4, Finished = 8 };
    static constexpr int RowCount = 16;
    // The frames of one call's step: its fixed costs (routing set-up, the
    // filter's plan, the kernels' set-up) are spread over as many frames as
    // a host's block commonly gives.
    static constexpr int SubBlock = 512;
    // Samples over which a controller row's held value closes on a new one.
    static constexpr int SmoothingSpan = 256;
    // Samples between two evaluations of the modulator routes at control rate
    // (fewer where an envelope moves fast). At 64 the rows lie within a few dB
    // of where 32 put them against the exact form, and the stretches' fixed
    // cost halves; at 128 the error grows by some 10 dB.
    static constexpr int ControlStep = 64;

    Voice();
    // A member-wise copy whose rows point at the copy's own fields.
    Voice(const Voice& o);
    Voice& operator=(const Voice& o);

    bool start(Zelvic& plugin, Channel& channel, ProgramSlot& slot, Group& group, std::uint8_t key,
               std::uint8_t velocity, std::int8_t detune, std::uint32_t serial, bool testOnly);
    void release(Zelvic& plugin);
    void stop();
    void fastRelease(Zelvic& plugin);
    void render(Zelvic& plugin, int offset, int frames);

    using Scratch = std::array<std::array<float, SubBlock>, 17>;
    // What a call of at most SubBlock frames leaves after playback, while
    // the filters of several voices run in one pass: the voice's audio and
    // rows in scratch, and the filter's plan once planFilter took it.
    struct Tail {
        Scratch* scratch = nullptr;
        float* audio[2] = {nullptr, nullptr};
        int offset = 0, frames = 0, requested = 0, channels = 0, filterStep = 1;
        bool constantRows = false, fixedShape = false, fixedPan = false, fixedVolume = false;
        // The cutoff holds values[0] (with the shape): the filter takes values.
        bool fixedCutoff = false;
        bool planned = false;
        float leastCutoff = 0;  // of the cutoff row, or its value
        std::array<float, 13> values{};
        MvPlug::Filters::SteppedPlan plan;
    };
    // A call of render in steps of one sub-block, so that the voices of a
    // call take their sub-blocks in turn: beginCall (false: nothing more to
    // do), then stepCall until Done; a step that returns Waiting left its
    // filter and mix in tail for finishStep.
    enum class Step { More, Waiting, Done };
    struct Call {
        Playback::Range range;
        Playback::Source src;
        float declickLength = 0;
        int filterStep = 1, waveChannels = 1;
        unsigned wantedRows = 0;
        bool muted = false, exact = false;
        bool heldJumped = false;  // the controller rows' held values jumped at the start
        int offset = 0, frames = 0, done = 0;
    };
    bool beginCall(Zelvic& plugin, int offset, int frames, Call& call);
    Step stepCall(Zelvic& plugin, Call& call, Scratch& scratch, Tail* split) {
        if (split) return stepCall(plugin, call, scratch, *split, true);
        Tail local;
        return stepCall(plugin, call, scratch, local, false);
    }
    // Whether the filter of a waiting tail takes a plan (FilterStage::planLanes,
    // then runLanes run it); job then describes the plan, else the call the
    // voice's own filter would take (for FilterStage::exactRows).
    bool filterJob(Tail& tail, MvPlug::Filters::FilterStage::PlanJob& job);
    // The filter (unless planned: run by then) and the stages after it.
    Step finishStep(Zelvic& plugin, Call& call, Tail& tail);
    Call call;  // the one renderVoices is in
    bool due = false;  // chosen for the renderVoices call being made

    // Routing (binding at start, the modulators' refresh from the group).
    bool routeModulation(Zelvic& plugin, RoutingRow& row, const ModulationSlot& slot, int key, int velocity);
    const float* sourceValue(Zelvic& plugin, float& store, int source, int key, int velocity,
                             bool linearVelocity);
    static bool isBipolarSource(const Zelvic& plugin, int source);
    void updateModulators(Zelvic& plugin, bool atStart);
    void refreshParameterRows() { smoothingCountdown = SmoothingSpan; }
    // The steps the lazy idle clocks owe, taken now: before anything reads
    // their phases or changes their steps.
    void catchUpIdle();
    // idleLazy, idleEager and idleSteps afresh, from clocks that owe no steps.
    void chooseIdleClocks();
    // A sequencer's phase (k of 0 to 2) as if its owed steps were taken.
    std::uint32_t sequencerPhase(int k) const {
        const VoiceSequencer& s = k == 0 ? seq1 : k == 1 ? seq2 : seq3;
        return s.phase + idleSteps[std::size_t(2 + k)] * idleBehind;
    }

    bool isActive() const { return aeg.stage != AmpEnvelope::Free; }
    bool isFree() const { return aeg.stage == AmpEnvelope::Free; }
    bool inRelease() const { return aeg.stage == AmpEnvelope::Release; }
    bool isFinished() const { return (flags & Finished) != 0; }
    // Whether the voice may come free within the next n frames: false only
    // where it cannot, a release (its time unmodulated) whose level stays
    // above zero well past them, playing a loop.
    bool mayEndWithin(int n) const;
    // Whether the next call smooths controller rows on their way to their
    // values: they snap to them at the start of the first call after the
    // countdown, so until then the voice takes a call at every event's frame.
    bool smoothsNextCall() const;
    int stage() const { return aeg.stage; }

    // ---- The record ----------------------------------------------------------
    std::array<float, SumCount> sums{};
    MvPlug::Filters::FilterStage filter;
    AmpEnvelope aeg;
    SegmentEnvelope env1, env2;
    VoiceLfo lfo1, lfo2;
    VoiceSequencer seq1, seq2, seq3;
    Program* program = nullptr;
    Group* group = nullptr;
    Channel* channel = nullptr;
    MvPlug::Wave* wave = nullptr;
    const OutputBus* output = nullptr;
    ProgramSlot* slot = nullptr;
    WaveMatrix* matrix = nullptr;
    double position = 0;
    double delay = 0;
    float aftertouch = 0;
    float volumeOffset = 0, gain = 0, panOffset = 0;
    float insertOffsets[2] = {0, 0};
    float sendOffsets[3] = {0, 0, 0};
    float rateFactor = 0;
    float pitchRatio = 0;
    float pitch = 0;
    float glidePitch = 0;
    float glideStep = 0;
    float lastExponent = 0;
    float tempoRatio = 0;
    float declickStart[2] = {0, 0}, declickSlope[2] = {0, 0};
    float lastOutput[2] = {0, 0}, previousOutput[2] = {0, 0};
    std::int8_t key = -1;
    std::int8_t velocity = 0;
    std::int8_t modulatorRows = 0, controllerRows = 0, rowCount = 0;
    std::uint32_t groupChange = 0;
    std::int32_t loopIndex = -1;
    std::int32_t releaseLoopIndex = -1;
    float direction = 0;
    std::uint32_t serial = 0;
    // The frame of the engine's current piece up to which the voice has
    // played: events that do not concern it leave it behind (see catchUp).
    std::int32_t renderedTo = 0;
    // The channel's changes since the voice's last call, kept for it as the
    // engine moves on: the channel's own record is cleared at each event's frame.
    std::uint32_t channelChanges = 0;
    std::int32_t smoothingCountdown = 0;
    std::uint32_t declickCountdown = 0;
    std::uint8_t cellColumn = 0, cellRow = 0;
    std::uint8_t interpolation = 0;
    std::uint8_t curve = 0;
    std::uint8_t flags = 0;
    std::uint8_t parameterRows = 0;   // rows whose source is a host parameter
    std::uint8_t liveModulators = 0;  // bit k: modulator k + 1 feeds a per-sample row
    // The routing's shape, fixed from the binding on (bits of rows, sums and
    // modulators; see bindShape).
    std::uint16_t heldRoutes = 0, heldMovable = 0;
    std::uint8_t heldRetake = 0;
    // The rows of heldRoutes as a stretch takes them: the destinations it
    // zeroes, then the controller rows it adds again.
    std::array<float*, RowCount> heldZeroes{};
    std::array<RoutingRow*, RowCount> heldAgain{};
    std::uint8_t heldZeroCount = 0, heldAgainCount = 0;
    // The sums a lean call ended with, while rowsCarried: the next lean call
    // starts from them in place of routing, if the inputs of the modulator
    // rows from outside the voice (controllers, parameters, the voice's
    // copies of pressure and tempo) read as they did then, bit for bit.
    // The modulators' outputs move only within calls, or where whatever
    // moves them clears rowsCarried; so do the other forms of the rows.
    std::array<float, 16> carriedSums{};
    std::array<const float*, RowCount> watched{};
    std::array<std::uint32_t, RowCount> watchedBits{};
    std::uint8_t watchCount = 0;
    bool rowsCarried = false;
    // Idle clocks (bits of liveModulators) whose step nothing changes within
    // a call: no fade, no row on the rate. Their steps add up in idleBehind
    // (exact: the phase wraps at 32 bits) until catchUpIdle takes them, as
    // every place that reads or retunes one does first. idleSteps: their
    // steps, 0 for the others (LFOs, then sequencers). idleEager: the other
    // idle clocks, stepped every sub-block.
    std::uint8_t idleLazy = 0, idleEager = 0xF8;
    std::uint32_t idleBehind = 0;
    std::array<std::uint32_t, 5> idleSteps{};
    bool ampDriven = false;
    bool longStretches = false;
    std::array<RoutingRow, RowCount> rows;
    MvLib::SharedRef<FX::Insert::Processor> insert;

  private:
    void renderCall(Zelvic& plugin, int offset, int frames, Scratch& scratch);
    Step advance(Call& call, int m, int n);
    Step stepCall(Zelvic& plugin, Call& call, Scratch& scratch, Tail& t, bool split);
    void filterTail(const Zelvic& plugin, Tail& t);
    void mixTail(Zelvic& plugin, Tail& t);
    // stepCall's rare paths, out of line.
    int glideRows(float* amp, float* rat, int n);
    int perSampleRows(Scratch& scratch, int n, unsigned live, bool constantRows);
    int playOther(Playback::State& st, const Playback::Source& src, const Playback::Rows& pr,
                  const Playback::Range& range, float* const* audio, int n, bool& ended, bool muted);
    void declick(float* const* audio, int m, int channels, float declickLength);
    // What controlRateRows tells of the rows it wrote: one record, so that
    // the call passes one address.
    struct RowShape {
        bool fixedLoop, fixedPan, fixedVolume, fixedShape, fixedCutoff, steadyRatio;
        float leastCutoff;
    };
    int controlRateRows(int n, Scratch& scratch, std::array<float, 13>& values, RowShape& shape, unsigned wanted,
                        bool jumped);
    template <bool Settled, unsigned Lean>
    int controlRateRowsAs(int n, Scratch& scratch, std::array<float, 13>& values, RowShape& shape,
                          unsigned wanted, bool jumped);
    void copyFrom(const Voice& o);
    void buildRoutingTable(Zelvic& plugin, int tkey, int velocity);
    void bindShape();
    // The eager idle clocks' n steps.
    void advanceEager(int n);
    void listHeldRoutes();
    // The watched inputs of the modulator rows; clears rowsCarried.
    void listWatched();
    // Bit k of the fifteen sums the control-rate rows gather that d is, 0x8000
    // for another of sums, 0 for none of them (a modulator's input).
    unsigned gatheredSum(const float* d) const;
    void freezeRows(Zelvic& plugin, int tkey);
    void freezeModulators();
    int axisIndex(Zelvic& plugin, int source, bool invert, std::uint32_t rrSource, int count,
                  const std::int8_t* thresholds, int tkey);
    bool switcherPasses(Zelvic& plugin, int key, int velocity, int tkey);
};

}  // namespace ZV
