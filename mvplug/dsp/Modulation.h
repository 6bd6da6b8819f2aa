#pragma once
// Building blocks of the voices' and effects' modulation: the LFO state and
// its settings, step-sequence shapes, the amplitude envelope set-up, a fast
// 2^x, and the noise generator. The voices and effects run them per sample;
// everything here runs per voice start or per processing chunk.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace MvPlug::Modulation {

// Filled by the engine for each block.
struct Context {
    double secondsPerSample = 1.0 / 44100.0;
    double rateRatio = 1.0;  // 44100 / sample rate
    double tempo = 120.0;    // quarter notes per minute
    double samplePosition = 0.0;
    double songPosition = 0.0;  // quarter notes
};

extern const char16_t* const ShapeNames[6];  // "Triangle" .. "Noise"
extern const char16_t* const ModeNames[2];   // "Normal", "Tempo"

// 2^x within 0.3 %, exact at whole numbers; x must keep floor(x) in -126..127.
float fast2(float x);

// The noise generator: 32 rounds of b ^= a, a += b per value, in (-0.9, 0.9).
class Random {
  public:
    float next();
    std::uint32_t a = 0xEFCDAB89u;
    std::uint32_t b = 0x67452301u;
};

// The next value of this thread's generator (one generator per thread, so
// instances on different audio threads never share its state).
float random();

class LFO {
  public:
    struct _Params {
        // The LFO rate curve: f = sign(v) * (e^(v^2 * ln 201) - 1), 0 Hz at 0,
        // 200 Hz at 1.
        struct _RateTraits {
            static float toHz(float v);
            static float fromHz(float hz);  // sign(f) * sqrt(ln(|f| + 1) / ln 201)
            // Frequency text, then the inverse curve, unclamped.
            static bool fromText(std::u16string_view text, float& v);
            // "%+.2f Hz".
            static void signedText(float v, std::u16string& out);

            // "%.2f Hz", "%.1f Hz" or "%.0f Hz" by f itself.
            static bool text(double v, std::u16string& out);
            static bool parse(std::u16string_view text, float lo, float hi, double& out);
        };

        _Params();
        float rate;  // normal mode: the rate curve; tempo mode: a division value
        std::int32_t reserved = 0;
        float fadein = 0;       // logarithmic time scale; 0 = none
        float pos = 0;          // start phase, 0..1 of a cycle
        std::uint8_t mode = 0;  // 0 normal, 1 tempo
    };

    enum Mode : std::uint8_t { Normal = 0, Tempo = 1 };

    std::int32_t pendingIncrement = 0;
    std::int32_t counter = 0;
    std::uint32_t phase = 0;  // 2^32 is one cycle
    std::int32_t increment = 255;
    float fadeStep = 0;
    float fadeLevel = 0;
    float rateMultiplier = 1.0f;

    // Sets the increment from the rate, the fade, and clears the pending increment.
    void prepare(const Context& context, const _Params& params);
    // Places the phase at voice or effect start: the start phase when
    // restarting, another LFO's phase when given, else where a free-running
    // LFO would be at the transport position.
    void advance(const Context& context, const _Params& params, bool restart, const LFO* other);
    // In tempo mode, the increment for the current tempo.
    void updateTempo(const Context& context, const _Params& params);
    void applyPendingIncrement();
    // Table position: the top 8 bits of the phase; the low 24 bits are the
    // fraction towards the next entry.
    int stepIndex() const { return static_cast<int>(phase >> 24); }
    // Built-in table of shape 0..4 (256 values).
    static const float* shapeTable(int shape);

    // Per-sample phase increment of a rate: hz * secondsPerSample * 2^32.
    static float rateIncrement(double hz, const Context& context);
    static std::uint32_t rateIncrementU32(double hz, const Context& context);

  protected:
    std::int32_t normalIncrement(const Context& context, const _Params& params) const;
    std::int32_t tempoIncrement(const Context& context, const _Params& params) const;
};

// A step-sequence LFO's settings: the LFO settings, then the steps.
struct StepParams : LFO::_Params {
    std::vector<signed char> values;  // -127..127; 0, 8, 16, 32, 64 or 128 of them
    std::uint8_t smooth = 0;          // glide between steps
    std::uint8_t stepsync = 0;        // in tempo mode a division counts steps, not cycles

    // 0 for no steps, 1 for 8 ... 5 for 128; other counts throw "should not reach".
    int tableOrder() const;
    // Resamples the values to 4 * 2^order entries (order 0 empties them).
    void resizeTable(int order);
    // Refills the values from a built-in shape (0..4) or with noise (5).
    void fillStandardShape(int shape);
};

// An LFO that reads its own 256-entry table of step values.
class StepLFO : public LFO {
  public:
    std::array<signed char, 256> table{};

    // Rate multiplier (1/steps when step-synced), prepare, and the table.
    void setShape(const Context& context, const StepParams& params);
};

// The amplitude envelope state and its set-up.
class Envelope {
  public:
    // Times are values on the logarithmic time scale, levels 0..1.
    struct Params {
        float attack = 0, decay1 = 0, level1 = 1, decay2 = 0, sustain = 1, release = 0;
        // Times moved by real-world milliseconds (offset on the scale); levels summed.
        static Params modulated(const Params& base, const Params& modulation);
    };

    enum Stage : std::int32_t { Idle = 0, Attack = 1, FastRelease = 5 };

    float unity = 1.0f;
    float pendingAttack = 0;  // time modulation of the attack
    float pendingDecay = 0;   // time modulation of decays and release
    float pendingLevel = 0;
    std::int32_t position = 0;
    std::int32_t stage = Idle;
    double level = 0, level1 = 0;
    double attackStep = 0, decay1Step = 0, decay2Step = 0, releaseStep = 0;
    double endLevel = 0;
    double gain = 1.0;
    std::uint8_t flag = 0;

    void start();
    // Reaches zero from full level in 5 ms.
    void fastRelease(const Context& context);
    void prepare(const Context& context, const Params& params);
    // Folds the pending modulations into the steps and the gain: a pending
    // time amount of 0.1 doubles the speed of the stages it affects.
    void applyPendingGains();

    // Per-sample step that covers 0..1 in the time of scale value t at 44100 Hz.
    static double step(float t);
};

}  // namespace MvPlug::Modulation
