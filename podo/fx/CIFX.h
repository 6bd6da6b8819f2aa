#pragma once
// Base of the effect algorithms that the multi-effect's slots and the
// synthesizer's inserts run: one stereo signal in place, block by block, under
// three normalized parameters. Both plug-ins build the same classes; the
// variant picked at construction selects their few differing constants and
// texts.
//
// Threads: calls to one instance must not overlap. The constructor and
// prepareForRate may allocate and belong off the audio thread; the setters,
// reset, renew and process never allocate, lock or throw.
#include <cmath>
#include <cstddef>
#include <cstdint>

enum class CIFXVariant : uint8_t { MultiEffect, Synthesizer };

// Size of the text buffer that the display operations fill.
constexpr std::size_t kCIFXDisplaySize = 64;

// Rates the effects accept; others are held to this range.
constexpr float kCIFXMinRate = 8000.0f;
constexpr float kCIFXMaxRate = 384000.0f;

// Truncation toward zero to int32 that saturates instead of overflowing;
// NaN gives 0.
inline int32_t cifxTruncSat(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// The C library's generator in the form the effects' sound was made with
// (state * 214013 + 2531011, bits 16 to 30), one per instance so that two
// instances never disturb each other's sequence.
class CIFXRandom {
  public:
    explicit CIFXRandom(uint32_t seed = 1) : state_(seed) {}
    void seed(uint32_t s) { state_ = s; }
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7fffu);
    }

  private:
    uint32_t state_;
};

// A tempo-synchronized LFO over sineTable: integer index 0..255 and a fraction.
struct CIFXLfo {
    int index = 0;
    float fraction = 0.0f;
    float increment = 0.0f;

    // One cycle per note length `beats` at `tempo` BPM.
    void setRate(double tempo, double beats, float sampleRate);
    // Phase from a song position in beats.
    void setPhase(double position, double beats);
    // Value at the present phase, then one increment further.
    float read();
};

// Beats of the note value that a "Rate" value selects (1 beat below 0).
double cifxRateBeats(float rate);
// Index into noteValueNames for a "Rate" value, and into
// delayNoteValueNames for a delay "Time" value, within their tables.
int cifxRateIndex(float rate);
int cifxDelayTimeIndex(float time);

class CIFX {
  public:
    explicit CIFX(CIFXVariant variant = CIFXVariant::MultiEffect, uint32_t seed = 1);
    virtual ~CIFX();
    CIFX(const CIFX&) = delete;
    CIFX& operator=(const CIFX&) = delete;

    // Marks the state as cleared.
    virtual void markReset();
    // Clears the state once until the next process call.
    void reset();

    // The per-block setters of the calling protocol. A rate or tempo that is
    // not finite and positive is ignored, and so is a song position that is
    // not finite; rates are held to 8 kHz..384 kHz. A rate that needs other
    // buffers than those made is ignored here: prepareForRate makes them.
    void setSampleRate(float rate);
    void setTempo(double bpm);
    void setSongPosition(double beats);
    // Values are held to 0..1 (NaN gives 0) before they become targets.
    void setParameters(float p0, float p1, float p2);
    void setWetOnly(uint8_t on) { wetOnly_ = on ? 1 : 0; }

    // Display text of parameter 0..2 into text (kCIFXDisplaySize bytes). The
    // multi-effect formats the value passed in, the synthesizer its stored
    // target.
    void getParameterDisplay(int index, float value, char* text) const;
    // Display text of the stored target.
    void getCurrentParameterDisplay(int index, char* text) const;

    // Processes frames of both channels in place, with denormals flushed for
    // the call; then clears the reset mark.
    void process(float* left, float* right, int frames);

    // Off the audio thread: takes the owner's rate (held to the accepted
    // range), makes buffers and coefficients for it. False, with the
    // instance left unusable for processing, when memory ran out.
    bool prepareForRate(float rate) noexcept;
    // Back to the state of a new instance of the same
    // type (parameters gliding from 0.5, tempo and position unknown, wet-only
    // off, generator re-seeded) without allocating, buffers cleared; the
    // prepared rate stays.
    void renew();

    CIFXVariant variant() const { return variant_; }
    // The type number this instance was created as (0..33, separators mapped).
    int type() const { return type_; }
    float sampleRate() const { return sampleRate_; }
    double tempo() const { return tempo_; }
    double songPosition() const { return songPosition_; }
    float current(int i) const { return current_[i]; }
    float target(int i) const { return target_[i]; }
    bool resetMarked() const { return resetMark_ != 0; }
    bool wetOnly() const { return wetOnly_ != 0; }
    // True once buffers exist for a rate (always after a successful prepare).
    bool ready() const { return prepared_; }

  protected:
    // Makes the class's buffers for sampleRate(); may allocate or throw
    // std::bad_alloc. Base: marks the reset (fresh buffers are clear).
    virtual void allocateBuffers();
    virtual void prepare();
    virtual void updateTiming();
    virtual void updateCoefficients();
    // The class's own state reset (filter states, buffers, first-pass flags).
    virtual void clearState();
    // Zeros what clearState leaves in place (delay lines hidden by a first
    // pass), so that a renewed instance holds no earlier signal.
    virtual void clearBuffers();
    // The class's processing; frames is at least 1 and both channels exist.
    virtual void processBlock(float* left, float* right, int frames);
    // Stores the three (held) values as targets; some classes transform them.
    virtual void storeParameters(float p0, float p1, float p2);
    // The family's text of parameter index for value.
    virtual void formatParameter(int index, float value, char* text) const;
    // The setter behaviours; the base stores the value.
    virtual void applySampleRate(float rate);
    virtual void applyTempo(double bpm);
    virtual void applySongPosition(double beats);

    // Shared setter overrides: a changed rate re-prepares (using buffers
    // made for it only) or recomputes the coefficients; a changed tempo is
    // stored at 40 BPM or more and recomputes.
    void applySampleRateWithRePreparation(float rate);
    void applySampleRateWithRecomputation(float rate);
    void applyTempoWithFloor(double bpm);

    // Per-sample and per-block parameter ramps.
    void rampParameter(int i) { ramp(i, 0.0003f); }
    void rampParameterBlock(int i) { ramp(i, 0.0192f); }

    bool multiEffect() const { return variant_ == CIFXVariant::MultiEffect; }
    // Unit texts: the synthesizer puts a blank before the unit.
    const char* unit(const char* multi, const char* synth) const { return multiEffect() ? multi : synth; }
    int nextRandom() { return random_.next(); }

    float sampleRate_ = -1.0f;
    double tempo_ = -1.0;
    double songPosition_ = -1.0;
    float current_[3] = {0.5f, 0.5f, 0.5f};
    float target_[3] = {-1.0f, -1.0f, -1.0f};
    uint8_t resetMark_ = 0;
    uint8_t wetOnly_ = 0;

  private:
    friend class CIFXFactoryAccess;
    void ramp(int i, float step) {
        float& c = current_[i];
        const float t = target_[i];
        if (t > c)
            c = c + step < t ? c + step : t;
        else if (t < c)
            c = c - step > t ? c - step : t;
    }

    CIFXVariant variant_;
    uint32_t seed_;
    CIFXRandom random_;
    int type_ = 0;
    float preparedRate_ = -1.0f;
    bool prepared_ = false;
};

// Sets flush-to-zero and denormals-are-zero for the scope.
class CIFXFlushDenormals {
  public:
    CIFXFlushDenormals();
    ~CIFXFlushDenormals();
    CIFXFlushDenormals(const CIFXFlushDenormals&) = delete;
    CIFXFlushDenormals& operator=(const CIFXFlushDenormals&) = delete;

  private:
    unsigned saved_;
};
