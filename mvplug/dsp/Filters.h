#pragma once
// The per-voice resonant filter: the stage record, its set-up from a group's
// filter settings, and the kernel that turns type, slope, cutoff, resonance
// and drive into biquad coefficients (smoothed, recomputed only while a
// target moves) and filters one frame of one or two channels.
#include <cstdint>

#include "mvplug/params/FreqParam.h"

namespace MvPlug::Modulation {
struct Context;
}

namespace MvPlug::Filters {

enum FilterType : std::int8_t {
    Off = 0,
    LowPass = 1,
    HighPass = 2,
    BandPass = 3,
    Notch = 4,
    LowShelf = 5,
    HighShelf = 6,
    Peak = 7,
    AllPass = 8,
};
enum FilterSlope : std::int8_t { Slope24dB = 0, Slope12dB = 1, Slope6dB = 2 };

extern const char16_t* const FilterTypeNames[9];
extern const char16_t* const FilterSlopeNames[3];

// A group's filter settings. freq: the cutoff is sign(freq)*freq^2*20000 Hz.
struct FilterSettings {
    float freq = 1.0f;
    float res = 0.0f;
    float drive = 0.0f;  // -1..1
    std::int8_t type = Off;
    std::int8_t slope = Slope24dB;
};

// Branch-free polynomial sine and cosine, evaluated in single precision.
float fastSin(float x);
float fastCos(float x);

// The coefficient work of one stepped filter call, for FilterStage::runLanes:
// per stretch of step frames, the coefficients it starts from and their
// step per frame.
struct SteppedPlan {
    static constexpr int MaxStretches = 64;
    static constexpr int MaxFrames = 512;
    // Stretch j: coefficient c (b0, b1, b2, a1, a2) is start[c][j] at the
    // stretch's start and takes delta[c][j] before every frame; hold[j]: the
    // coefficients of the stretch before, no steps. Rows of stretches, so
    // that four stretches are written at once.
    float start[5][MaxStretches];
    float delta[5][MaxStretches];
    bool hold[MaxStretches];
    // b2's rows are b0's bit for bit (the low- and high-passes, most
    // notches): the filter ramps one of them.
    bool evenEnds = false;
    int frames = 0, step = 0, sections = 0;
    bool shapes = false;              // the drive shaper applies to this type
    float drive = 0;                  // the stage's drive
    const float* driveMod = nullptr;  // per frame, or null for driveValue
    float driveValue = 0;
};

// A stepped call whose every stretch comes low enough for the exact form,
// for FilterStage::runExactLanes: the coefficients of every frame, as the
// exact form filters it (b2 is b0, as in every low- and high-pass).
struct ExactRows {
    static constexpr int MaxFrames = 512;
    // Seven past the frames: the coefficients are written eight at a time.
    float b0[MaxFrames + 7], b1[MaxFrames + 7], a1[MaxFrames + 7], a2[MaxFrames + 7];
    int frames = 0, sections = 0;
};

struct FilterStage {
    struct History {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    // One-pole smoothing of a target: state = target*b + a*state.
    struct Smoothing {
        double a, b, state;
    };

    float pendingCutoff = 0;  // modulation gathered during a chunk
    float pendingResonance = 0;
    float cutoff = 0;  // fraction of 22050 Hz
    float resonance = 0;
    History history[2][2] = {};  // channel, section
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    std::int8_t type = Off;
    std::int8_t slope = Slope24dB;
    float drive = 0;
    float lastCutoff = 0, lastResonance = 0, lastDrive = 0;
    Smoothing cutoffSmoothing{double(0.99f), 0.009999990463256836, 0.0};
    Smoothing resonanceSmoothing{double(0.99f), 0.009999990463256836, 0.0};
    float pendingDrive = 0;

    // Takes the settings; drops uncommitted modulation. History, coefficients
    // and smoothing carry over, so a new note starts from the old memory.
    void setup(const FilterSettings& s);
    // Folds the pending modulations into the committed values (no limits here).
    void commit();
    // Filters n frames in place (channels 1 or 2) with per-frame modulation;
    // nothing when the type is Off. With step > 1 the coefficients are
    // computed every step frames only (the smoothing still runs per frame)
    // and interpolated linearly in between; step 1 is the exact per-frame form.
    // Calls a plan takes filter as plan and runLanes would, bit for bit.
    void process(const Modulation::Context& context, float* const* channels, int frames, int channelCount,
                 const float* cutoffMod, const float* resonanceMod, const float* driveMod, int step = 1);
    // The same with resonance and drive modulation that hold still.
    void process(const Modulation::Context& context, float* const* channels, int frames, int channelCount,
                 const float* cutoffMod, float resonanceMod, float driveMod, int step = 1);
    // The same with modulation that holds still over the frames.
    void process(const Modulation::Context& context, float* const* channels, int frames, int channelCount,
                 float cutoffMod, float resonanceMod, float driveMod, int step = 1);
    // The stepped form in two halves, so that the filters of several voices
    // share the lanes of one vector: plan does the smoothing and the
    // coefficients of process(..., step) for frames frames (null rows take
    // the values) and leaves the filtering to runLanes. False, with nothing
    // changed, where the stage takes process alone: the exact form, types
    // other than the biquads, the shelves (their shorter stretches), the
    // first frame after set-up, more stretches than a plan holds, a cutoff
    // that comes near the bottom of its range.
    bool plan(const Modulation::Context& context, int frames, const float* cutoffRow, float cutoffValue,
              const float* resonanceRow, float resonanceValue, const float* driveRow, float driveValue,
              int step, SteppedPlan& out);
    // Whether plan could take a call of frames at step, whatever its cutoff.
    bool plannable(int frames, int step) const;
    // Whether plan takes a call of frames at step whose cutoff modulation is
    // at least leastCutoff: not where the cutoff comes so low that the
    // stepped form takes frames in the exact form.
    bool plannable(int frames, int step, float leastCutoff) const;
    // Whether every frame's targets (cutoffRow, or cutoffValue where it is
    // null, and the held resonance and drive) are those the smoothing has
    // reached: process then keeps the coefficients in use at any cutoff, as
    // a plan of a plannable call does.
    bool reached(const float* cutoffRow, float cutoffValue, float resonanceValue, float driveValue,
                 int frames) const;
    struct PlanJob {
        const float* cutoffRow;
        float cutoffValue;
        const float* resonanceRow;
        float resonanceValue;
        const float* driveRow;
        float driveValue;
        SteppedPlan* out;
    };
    // plan for count plannable stages at once, their smoothing side by side.
    // Low- and high-passes of 12 and 24 dB whose targets move slowly take
    // exact coefficients at the end of four stretches only, the stretches
    // between on one line.
    static void planLanes(const Modulation::Context& context, FilterStage* const* stages, const PlanJob* jobs,
                          int count, int frames, int step);
    // One channel of a planned call: its frames in place and its history.
    struct Lane {
        float* io;
        History* history;  // [2], the channel's two sections
        const SteppedPlan* plan;
    };
    // Filters count (1 to 8) lanes whose plans share frames, step and
    // sections, each lane with the operations of process in their order;
    // in one 256-bit vector where the processor has it.
    static void runLanes(const Lane* lanes, int count);
    // runLanes in four-lane vectors whatever the processor, bit for bit
    // the same.
    static void runLanesDefault(const Lane* lanes, int count);
    // The exact form in two halves, so that the calls of several voices
    // share the lanes of one vector: exactRows takes a call of process(...,
    // step) (cutoff, resonance and drive as a plan's job has them) whose
    // every stretch process would filter in the exact form, and does its
    // smoothing and coefficients, leaving the targets, smoothing and
    // coefficients in use as process does and the rows to runExactLanes.
    // False, with nothing changed, for any other call: stretches that do not
    // come low, types other than the 12 and 24 dB low- and high-passes, a
    // drive that shapes, a resonance or drive row that moves, more than two
    // channels, or no 256-bit vectors.
    bool exactRows(const Modulation::Context& context, int frames, int channelCount, const PlanJob& job,
                   int step, ExactRows& out);
    // One channel of a call that exactRows took: its frames in place and its history.
    struct ExactLane {
        float* io;
        History* history;  // [2], the channel's two sections
        const ExactRows* rows;
    };
    // Filters count (1 to 8) lanes whose rows share frames and sections,
    // each with the operations of process in their order.
    static void runExactLanes(const ExactLane* lanes, int count);
    void filterFrame(const Modulation::Context& context, float* const* channels, int frame, int channelCount,
                     float cutoffMod, float resonanceMod, float driveMod);

    // q(r) = sqrt2 - sqrt(r)*(sqrt2 - 1/3): sqrt2 at 0, 1/3 at 1.
    static float resonanceCurve(float r);

    // planLanes in the default form whatever the processor: the form for
    // 256-bit vectors, which planLanes takes where it can, plans the same
    // bit for bit.
    static void planLanesDefault(const Modulation::Context& context, FilterStage* const* stages,
                                 const PlanJob* jobs, int count, int frames, int step);

  private:
    // planLanes' body, taken in by both forms (Wide: the 256-bit one).
    template <bool Wide>
    static void planLanesIn(const Modulation::Context& context, FilterStage* const* stages,
                            const PlanJob* jobs, int count, int frames, int step);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __attribute__((target("avx2"))) static void planLanesWide(const Modulation::Context& context,
                                                              FilterStage* const* stages, const PlanJob* jobs,
                                                              int count, int frames, int step);
    // exactRows' body: the exact lanes run in 256-bit vectors alone.
    __attribute__((target("avx2"))) bool exactRowsWide(const Modulation::Context& context, int frames,
                                                       int channelCount, const PlanJob& job, int step,
                                                       ExactRows& out);
#endif
    void computeCoefficients(float c, float r, float d, float rateRatio);
    bool track(const Modulation::Context& context, float c, float r, float d);
    template <int Channels, int Sections, typename Mod>
    void run(const Modulation::Context& context, float* const* channels, int frames, Mod mod);
    // Wide: taken into runSteppedWide, the 256-bit instruction set's form.
    template <int Channels, int Sections, bool Wide, typename Mod>
    void runStepped(const Modulation::Context& context, float* const* channels, int frames, Mod mod,
                    int step);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    template <int Channels, int Sections, typename Mod>
    __attribute__((target("avx2"))) void runSteppedWide(const Modulation::Context& context,
                                                        float* const* channels, int frames, Mod mod,
                                                        int step);
#endif
    template <typename Mod>
    void dispatch(const Modulation::Context& context, float* const* channels, int frames, int channelCount,
                  Mod mod, int step);
};

}  // namespace MvPlug::Filters
