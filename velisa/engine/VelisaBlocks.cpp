// The small routines the two voice renderers are built from: sample
// playback with loops, interpolation, the low-pass design, the part LFO and
// the envelopes.
#include <cmath>

#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/files/VelisaLibrary.h"

namespace {
// Largest change per call of smoothedStep; a full move from 0 to 1 takes 53 calls.
constexpr float kSmoothStep = 0.0192f;
}

// Moves towards the target by a fixed step and lands exactly on it, so it neither overshoots nor
// swings around it.
float Velisa::smoothedStep(float value, float target) {
    if (value < target) return value + kSmoothStep < target ? value + kSmoothStep : target;
    if (value > target) return value - kSmoothStep > target ? value - kSmoothStep : target;
    return value;
}

// Maps cutoff 0 to 1 exponentially onto about 20 Hz to 20 kHz. Slope 1 fills one second-order
// section, any other value two, and only the sections counted in the result are written.
VelisaFilterCoefficients Velisa::computeFilterCoefficients(float cutoff, float resonance, float sampleRate,
                                                           int slope) {
    const double fs = sampleRate > 0.0f ? sampleRate : 44100.0;
    double fc = std::pow(2.0, 14.286341 * clampUnitDouble(cutoff)) + 19.0;
    // Keeps the tangent below well short of its pole at half the sample rate. At 32000 Hz the
    // limit is 14720 Hz.
    if (fc > 0.46 * fs) fc = 0.46 * fs;
    const double c = 2.0 * fs / (2.0 * fs * std::tan(M_PI * fc / fs) + 1.0);
    // Resonance shrinks the damping term, down to a ninth at full setting, which sharpens the
    // peak.
    const double q = c / (1.0 + 8.0 * clampUnitDouble(resonance));
    VelisaFilterCoefficients f;
    const double k2[2] = {0.765367, 1.847759};
    f.sections = slope == 1 ? 1 : 2;
    for (int i = 0; i < f.sections; ++i) {
        const double k = slope == 1 ? 1.4142 : k2[i];
        const double g = 1.0 / (c * c + k * q + 1.0);
        f.g[i] = static_cast<float>(g);
        f.b1[i] = static_cast<float>(2.0 * (1.0 - c * c) * g);
        f.b2[i] = static_cast<float>((c * c - k * q + 1.0) * g);
    }
    return f;
}

// Reads the table one entry further on: 10.25 gives entry 11 plus a quarter of the way to entry
// 12. At 255 entry 257 is still read, with weight zero, so the table needs at least 258 entries.
double Velisa::envelopeCurve(double x) {
    x = clampDouble(x, 0.0, 255.0);
    const int j = static_cast<int>(x);
    const double f = x - j;
    const float* t = VelisaTables::envelopeCurve;
    return t[j + 1] + f * (t[j + 2] - t[j + 1]);
}

// Positions to move per block of m samples. The time grows with the cube of the setting, up to
// about 10 seconds; the added 1 keeps the divisor above zero at setting 0.
double Velisa::attackRate(float a, float fs, int m) {
    return 256.0 * m / (fs * 10.0 * a * a * a + 1.0);
}
// Same scheme, from 0.01 to 30 seconds.
double Velisa::decayRate(float d, float fs, int m) {
    return 256.0 * m / (fs * (29.99 * d * d * d + 0.01));
}
// As above, but from 0.01 to 20 seconds.
double Velisa::releaseRate(float r, float fs, int m) {
    return 256.0 * m / (fs * (19.99 * r * r * r + 0.01));
}

namespace {

// A straight rise of the position, as level per sample.
void attackStep(VelisaEnvelope& env, double rate, int m) {
    const double old = env.position;
    env.position = Velisa::clampDouble(old + rate, 0.0, 255.0);
    // Uses the distance really moved, so a last step cut short by the clamp does not overshoot:
    // from 250 at rate 16 only 5 positions count.
    env.increment = static_cast<float>((env.position - old) / 255.0 / m);
}

// The position falls evenly and the curve turns it into level, scaled to the span to cover. Once
// the position is 0 both readings agree and the increment is 0.
void releaseStep(VelisaEnvelope& env, double rate, double scale, int m) {
    const double old = env.position;
    env.position = Velisa::clampDouble(old - rate, 0.0, 255.0);
    env.increment =
        static_cast<float>((Velisa::envelopeCurve(env.position) - Velisa::envelopeCurve(old)) * scale / m);
}

}  // namespace

// Sets the level change per sample for a block of m samples. The stages are tested in sequence, so
// one that has finished passes straight into the next within the same call.
void Velisa::advanceAmpEnvelope(const float adsr[4], VelisaEnvelope& env, double attack, double decay,
                                double release, int m) {
    if (m < 1) m = 1;
    if (env.stage == kEnvAttack) {
        if (adsr[0] > 0.0f && env.position < 255.0) {
            attackStep(env, attack, m);
            return;
        }
        env.stage = kEnvDecay;
        env.position = 255.0;
        env.level = 1.0f;
    }
    if (env.stage == kEnvDecay) {
        if (env.position > 0.0) {
            releaseStep(env, decay, 1.0 - adsr[2], m);
            return;
        }
        env.stage = kEnvSustain;
        // The decay ran the position down to 0; it goes back to the top, from where releaseStep
        // counts down.
        env.position = 255.0;
    }
    if (env.stage == kEnvSustain) {
        // Reaches the sustain level within one block, so a changed setting is followed: from 0.5
        // to 0.7 over 16 samples is 0.0125 each.
        env.increment = (adsr[2] - env.level) / static_cast<float>(m);
    } else if (env.stage == kEnvRelease) {
        releaseStep(env, release, env.releaseLevel, m);
    } else {
        env.increment = 0.0f;
    }
}

void Velisa::advanceDrumEnvelope(float attackTime, bool hold, VelisaEnvelope& env, double attack,
                                 double release, int m) {
    if (m < 1) m = 1;
    if (env.stage == kEnvAttack) {
        if (attackTime > 0.0f && env.position < 255.0) {
            attackStep(env, attack, m);
            return;
        }
        env.position = 255.0;
        env.level = 1.0f;
        // There is no decay or sustain: the level either stays at its peak with a zero increment
        // or falls at once. Nothing in this routine leaves the hold stage.
        env.stage = hold ? kEnvHold : kEnvRelease;
    }
    if (env.stage == kEnvRelease)
        releaseStep(env, release, 1.0, m);
    else
        env.increment = 0.0f;
}

// Returns the LFO value at the present phase, an index of 0 to 255 plus a fraction. Only whole
// steps gathered in the fraction are carried over here; the phase is not advanced otherwise.
float Velisa::runLfo(int part) {
    VelisaLfoState& s = voices_->part[part].lfo;
    VelisaMelodyLayer& m = target_->part[part].melody;
    if (s.fraction >= 1.0) {
        const double whole = std::floor(s.fraction);
        s.fraction -= whole;
        s.index += static_cast<int>(std::fmod(whole, 256.0));
    }
    s.index &= 255;
    const double b = s.index + s.fraction;
    // A falling index marks the wrap, as from 250 to 4. The random waves change only then and hold
    // their value in between.
    const bool newCycle = s.index < s.previousIndex;
    s.previousIndex = s.index;
    double v = 0.0;
    switch (clampRange(m.lfoWave, 0, 9)) {
        case 0:
        case 1: {
            const float* t = VelisaTables::sine;
            // Index 255 also reads entry 256, so the sine table needs one entry beyond the cycle.
            v = t[s.index] + s.fraction * (t[s.index + 1] - t[s.index]);
            break;
        }
        case 2:
        case 3:
            // Triangle from 0 up to 1 at 64, down to -1 at 192 and back to 0 at 256.
            v = s.index < 64 ? b / 64.0 : s.index < 192 ? 2.0 - b / 64.0 : b / 64.0 - 4.0;
            break;
        case 4:
        case 5:
            v = b / 128.0 - 1.0;
            break;
        case 6:
        case 7:
            v = s.index < 128 ? 1.0 : -1.0;
            break;
        case 8:
            if (newCycle)
                m.lfoRandom =
                    clampFloat(m.lfoRandom + (voices_->random.next() % 11 - 5) * 0.001f, -1.0f, 1.0f);
            return m.lfoRandom;
        default:
            if (newCycle) m.lfoRandom = (voices_->random.next() % 32769) / 16384.0f - 1.0f;
            return m.lfoRandom;
    }
    // Each odd wave is the even one before it turned upside down; the random waves have already
    // returned.
    return static_cast<float>(m.lfoWave % 2 ? -v : v);
}
