/*
 * Carries the shared half of each effect: checked setters, reset and preparation, and the LFO and
 * note-value lookups. Public calls clean their arguments and hand them to virtual functions that a
 * concrete effect overrides. prepareForRate must succeed before process does any work; after that
 * each block goes to processBlock with denormals flushed. The reset mark links reset and process,
 * so state is cleared once between blocks.
 */
#include "podo/fx/CIFX.h"

#include <cstdio>
#include <new>

#include "podo/fx/CIFXTables.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define CIFX_HAVE_MXCSR 1
#endif

// The old control word is put back by the destructor, so the host's floating-point mode on this
// thread is unchanged after the call. Without SSE nothing is set.
CIFXFlushDenormals::CIFXFlushDenormals() : saved_(0) {
#ifdef CIFX_HAVE_MXCSR
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | 0x8040u);  // flush-to-zero and denormals-are-zero
#endif
}

CIFXFlushDenormals::~CIFXFlushDenormals() {
#ifdef CIFX_HAVE_MXCSR
    _mm_setcsr(saved_);
#endif
}

// ---- LFO and note values ----

void CIFXLfo::setRate(double tempo, double beats, float sampleRate) {
    // In table steps per sample, with 256 steps to a cycle: 120 BPM, 1 beat and 44100 Hz give 2
    // cycles a second, about 0.0116.
    const float inc = static_cast<float>(tempo / beats / 60.0 / sampleRate * 256.0);
    // An unusable rate stops the LFO rather than running it away.
    increment = std::isfinite(inc) && inc > 0.0f ? inc : 0.0f;
}

void CIFXLfo::setPhase(double position, double beats) {
    // Only the part within the cycle counts: position 5.5 over 2 beats is 2.75 cycles, so index
    // 192. Position -0.5 gives index -64, which the mask in read turns into 192.
    double phi = position / beats;
    double frac = phi - std::trunc(phi);
    if (!std::isfinite(frac)) frac = 0.0;
    // A negative position gives a negative fraction; the read wraps the index.
    const double scaled = 256.0 * frac;
    index = cifxTruncSat(scaled);
    fraction = static_cast<float>(scaled - index);
}

float CIFXLfo::read() {
    // Whole steps move the index on (taking them away at once gives what
    // subtracting 1 at a time gives, in far fewer steps for a large fraction).
    if (fraction >= 1.0f) {
        if (!std::isfinite(fraction)) {
            fraction = 0.0f;
        } else {
            const float whole = std::floor(fraction);
            index += cifxTruncSat(std::fmod(whole, 256.0f));
            fraction -= whole;
        }
    }
    // The index is at most 255 after the mask, so the interpolation reads up to entry 256 of the
    // table. From index 255 and fraction 2.25, the step above gives 257 and 0.25, and the mask
    // leaves 1.
    index &= 255;
    const float* s = sineTable();
    const float v = s[index] + fraction * (s[index + 1] - s[index]);
    fraction += increment;
    return v;
}

int cifxRateIndex(float rate) {
    // Rounds to the nearest of 27 entries: 0.5 gives 13.5, cut to 13. Values outside 0 to 1 are
    // held to the ends.
    const int i = cifxTruncSat(26.0f * rate + 0.5f);
    return i < 0 ? 0 : i > 26 ? 26 : i;
}

int cifxDelayTimeIndex(float time) {
    const int i = cifxTruncSat(20.0f * time + 0.5f);
    return i < 0 ? 0 : i > 20 ? 20 : i;
}

double cifxRateBeats(float rate) {
    // Written as a negated test so that NaN also gives 1 beat.
    if (!(rate >= 0.0f)) return 1.0;
    return noteValueBeats[cifxRateIndex(rate)];
}

// ---- CIFX ----

CIFX::CIFX(CIFXVariant variant, uint32_t seed) : variant_(variant), seed_(seed), random_(seed) {
    // The shared tables are built here, off the audio thread, before any
    // instance can process.
    cifxSharedTablesReady();
}

CIFX::~CIFX() = default;

void CIFX::markReset() {
    resetMark_ = 1;
}

void CIFX::reset() {
    if (resetMark_) return;
    // The mark makes further resets free until process clears it.
    markReset();
    clearState();
}

void CIFX::setSampleRate(float rate) {
    if (!std::isfinite(rate) || rate <= 0.0f) return;
    applySampleRate(rate < kCIFXMinRate ? kCIFXMinRate : rate > kCIFXMaxRate ? kCIFXMaxRate : rate);
}

void CIFX::setTempo(double bpm) {
    if (!std::isfinite(bpm) || bpm <= 0.0) return;
    applyTempo(bpm);
}

void CIFX::setSongPosition(double beats) {
    if (!std::isfinite(beats)) return;
    applySongPosition(beats);
}

static float unitValue(float v) {
    if (!(v >= 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}

void CIFX::setParameters(float p0, float p1, float p2) {
    storeParameters(unitValue(p0), unitValue(p1), unitValue(p2));
}

void CIFX::getParameterDisplay(int index, float value, char* text) const {
    text[0] = 0;
    if (index < 0 || index > 2) return;
    // The synthesizer ignores value and shows its stored target.
    formatParameter(index, multiEffect() ? unitValue(value) : target_[index], text);
}

void CIFX::getCurrentParameterDisplay(int index, char* text) const {
    text[0] = 0;
    if (index < 0 || index > 2) return;
    formatParameter(index, target_[index], text);
}

void CIFX::process(float* left, float* right, int frames) {
    if (frames > 0 && left && right && prepared_ && sampleRate_ > 0.0f) {
        CIFXFlushDenormals ftz;
        processBlock(left, right, frames);
    }
    // Cleared even when the block was skipped, so the next reset clears the state again.
    resetMark_ = 0;
}

bool CIFX::prepareForRate(float rate) noexcept {
    if (!std::isfinite(rate) || rate <= 0.0f) rate = sampleRate_ > 0.0f ? sampleRate_ : 44100.0f;
    rate = rate < kCIFXMinRate ? kCIFXMinRate : rate > kCIFXMaxRate ? kCIFXMaxRate : rate;
    // Stays false until the buffers exist, so after a failed allocation process leaves the signal
    // as it is.
    prepared_ = false;
    sampleRate_ = rate;
    try {
        // Only bad_alloc is caught, and the function is noexcept: any other exception from an
        // override of prepare or updateCoefficients ends the program.
        prepare();
    } catch (const std::bad_alloc&) {
        return false;
    }
    preparedRate_ = rate;
    prepared_ = true;
    updateCoefficients();
    return true;
}

void CIFX::renew() {
    tempo_ = -1.0;
    songPosition_ = -1.0;
    for (int i = 0; i < 3; ++i) {
        current_[i] = 0.5f;
        // -1 lies outside the range setParameters can store, so it marks a target not yet set.
        target_[i] = -1.0f;
    }
    wetOnly_ = 0;
    random_.seed(seed_);
    clearBuffers();
    clearState();
    resetMark_ = 0;
    // Coefficients that follow the targets start again from their
    // construction values.
    if (prepared_) updateCoefficients();
}

void CIFX::allocateBuffers() {
    markReset();
}
// Called by prepareForRate with sampleRate_ already set, which an override can size its buffers
// from.
void CIFX::prepare() {
    allocateBuffers();
}
void CIFX::updateTiming() {}
void CIFX::updateCoefficients() {
    updateTiming();
}
void CIFX::clearState() {}
void CIFX::clearBuffers() {}
void CIFX::processBlock(float*, float*, int) {}

void CIFX::storeParameters(float p0, float p1, float p2) {
    target_[0] = p0;
    target_[1] = p1;
    target_[2] = p2;
}

void CIFX::formatParameter(int, float value, char* text) const {
    std::snprintf(text, kCIFXDisplaySize, "%.1f", value);
}

void CIFX::applySampleRate(float rate) {
    sampleRate_ = rate;
}
void CIFX::applyTempo(double bpm) {
    tempo_ = bpm;
}
void CIFX::applySongPosition(double beats) {
    songPosition_ = beats;
}

void CIFX::applySampleRateWithRePreparation(float rate) {
    // setSampleRate and prepareForRate hold rates to the same range, so this exact comparison
    // still matches for a rate that was held: 4000 becomes 8000 in both.
    if (rate == sampleRate_) return;
    // Buffers are made off the audio thread only (prepareForRate); a rate
    // they were not made for keeps the one they were.
    if (rate != preparedRate_) return;
    sampleRate_ = rate;
    updateCoefficients();
}

// Takes a rate that was never prepared for, so it suits only effects whose buffers do not depend
// on the rate.
void CIFX::applySampleRateWithRecomputation(float rate) {
    if (rate == sampleRate_) return;
    sampleRate_ = rate;
    updateCoefficients();
}

void CIFX::applyTempoWithFloor(double bpm) {
    if (bpm == tempo_) return;
    tempo_ = bpm < 40.0 ? 40.0 : bpm;
    updateCoefficients();
}
