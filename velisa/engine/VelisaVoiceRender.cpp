// One slice of a part's voices: the melody renderer (LFO, arpeggiator,
// envelopes, glide, filter, two oscillators, inserts, volume, pan, sends)
// and the drum renderer (one wave per voice at a fixed pitch, a 4-pole
// low-pass, per-note level, pan, sends and insert routing). Per voice the
// expensive work runs once a slice; per sample only ramps, interpolation
// and filtering remain.
#include <cmath>
#include <cstring>

#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/files/VelisaLibrary.h"

namespace {

constexpr int kSlice = kVelisaSlice;

// Note lengths in quarter notes of the synced LFO rates.
constexpr double kLfoBeats[27] = {32,  24,    21.333333, 16,   12,     10.666667, 8,     6,       5.333333,
                                  4,   3,     2.666667,  2,    1.5,    1.333333,  1,     0.75,    0.666667,
                                  0.5, 0.375, 0.333333,  0.25, 0.1875, 0.166667,  0.125, 0.09375, 0.083333};

float mixCurve(float x) {
    if (x < 0.5f) {
        const float a = 2.0f * x;
        return a * a * a / 2.0f;
    }
    const float a = 2.0f * (1.0f - x);
    return 1.0f - a * a * a / 2.0f;
}

// Moves by at most 1 per call and stops on the target: going from 64 to 70 takes six slices.
float stepExpression(float e, int target) {
    const float t = static_cast<float>(target);
    return e < t ? (e + 1.0f < t ? e + 1.0f : t) : e > t ? (e - 1.0f > t ? e - 1.0f : t) : e;
}

// A coefficient set ramping per sample: start, and the step to the end.
struct FilterRamp {
    int sections = 1;
    float g[2], b1[2], b2[2];
    float dg[2], db1[2], db2[2];

    // The section count comes from a alone, so both sets must be computed with the same slope. The
    // step is a share of a full slice; with fewer than kSlice samples the ramp stops part of the
    // way.
    void set(const VelisaFilterCoefficients& a, const VelisaFilterCoefficients& b) {
        sections = a.sections;
        for (int i = 0; i < 2; ++i) {
            g[i] = a.g[i];
            b1[i] = a.b1[i];
            b2[i] = a.b2[i];
            dg[i] = (b.g[i] - a.g[i]) / kSlice;
            db1[i] = (b.b1[i] - a.b1[i]) / kSlice;
            db2[i] = (b.b2[i] - a.b2[i]) / kSlice;
        }
    }
    float run(float x, float (&w)[2][2]) {
        for (int i = 0; i < sections; ++i) {
            g[i] += dg[i];
            b1[i] += db1[i];
            b2[i] += db2[i];
            // Direct form II: w[i] keeps the last two values of n, and the voice carries it from
            // slice to slice. The numerator 1, 2, 1 is a double zero at half the sample rate, so
            // one gain per section is enough.
            const float n = x - b1[i] * w[i][0] - b2[i] * w[i][1];
            x = g[i] * (n + 2.0f * w[i][0] + w[i][1]);
            w[i][1] = w[i][0];
            w[i][0] = n;
        }
        return x;
    }
};

double tuningFactor(int key) {
    // Scales come from the configuration file: held to the cents table.
    const int c = Velisa::clampRange(
        VelisaTables::currentTuning[((key % 12) + 12) % 12].load(std::memory_order_relaxed), -99, 99);
    // centsRatio covers 0..99, so a negative offset divides: -22 cents gives about 0.987.
    return c >= 0 ? VelisaTables::centsRatio[c] : 1.0 / VelisaTables::centsRatio[-c];
}

// The part's pan p pushes the note's pan n toward one side in proportion: 0.5 leaves n alone, 0
// and 1 go fully left and right, and n 0.5 with p 0.75 gives 0.75.
float combinePan(float n, float p) {
    float r = n;
    if (p < 0.5f)
        r = n - n * (0.5f - p) * 2.0f;
    else if (p > 0.5f)
        r = n + (1.0f - n) * (p - 0.5f) * 2.0f;
    return Velisa::clampUnit(r);
}

}  // namespace

// Works on the two buffers in place. An early return leaves them as they are, so callers mix them
// the same way with or without an effect.
void Velisa::runInsert(int part, int slot, float* left, float* right, int frames) {
    const VelisaPartState& s = target_->part[part];
    if (!target_->global.ifxOn || !s.ifxOn[slot]) return;
    // A slot waiting for its effect passes its signal.
    if (pendingType_[part][slot].load(std::memory_order_relaxed) >= 0) return;
    CIFX* fx = insert_[part][slot].get();
    if (!fx) return;
    fx->setSampleRate(engineRate_);
    fx->setTempo(tempo_);
    fx->setSongPosition(beatPosition_);
    fx->setParameters(s.ifxParam[slot][0], s.ifxParam[slot][1], s.ifxParam[slot][2]);
    fx->process(left, right, frames);
}

// The renderers read the current mixer values and leave them unchanged; the move is made here. A
// second call within a slice would make the next ramp start ahead of where the last one ended.
// voices_ must exist.
void Velisa::stepPartMixer(int part) {
    if (part < 0 || part >= 16) return;
    VelisaPartState& c = current_->part[part];
    const VelisaPartState& t = target_->part[part];
    smoothToward(c.volume, t.volume);
    smoothToward(c.pan, t.pan);
    smoothToward(c.chorusSend, t.chorusSend);
    smoothToward(c.reverbSend, t.reverbSend);
    VelisaPartControls& k = voices_->part[part].controls;
    k.smoothedExpression = stepExpression(k.smoothedExpression, k.expression);
}

// Voices are summed into one mono buffer, which is doubled to stereo for the inserts and then
// added to the buses and sends; these outputs are not cleared here. Frames beyond kSlice are not
// rendered, so a longer block needs several calls. The current image supplies the start of the
// ramps, the target image their goal.
void Velisa::renderMelodyVoices(int part, int frames, float* busLeft, float* busRight, float* chorusLeft,
                                float* chorusRight, float* reverbLeft, float* reverbRight) {
    if (part < 0 || part >= 16 || frames < 1 || !voices_) return;
    const int m = frames > kSlice ? kSlice : frames;
    const float fs = engineRate_ > 0.0f ? engineRate_ : 44100.0f;
    VelisaPartState& cs = current_->part[part];
    const VelisaPartState& ts = target_->part[part];
    VelisaMelodyLayer& c = cs.melody;
    VelisaMelodyLayer& t = target_->part[part].melody;
    VelisaPartVoices& pv = voices_->part[part];
    const VelisaConfig& cfg = VelisaShared::config();

    // 1. LFO with delay and fade-in.
    VelisaLfoState& lfo = pv.lfo;
    double increment;
    if (t.lfoBpmSync) {
        const double beats =
            kLfoBeats[clampRange(static_cast<int>(std::floor(26.0 * t.lfoRate + 0.5)), 0, 26)];
        // Counts table positions per sample, 256 to a cycle. Rate 0.5 selects entry 13, which is
        // 1.5 beats; at 120 BPM and 48000 Hz that is about 0.0071.
        increment = 256.0 * tempo_ / 60.0 / beats / fs;
        // Without key sync the phase is recomputed from the song position in each slice, so it
        // follows jumps of the song and does not drift.
        if (!t.lfoKeySync) {
            const double ph = beatPosition_ / beats;
            const double b = (ph - std::floor(ph)) * 256.0;
            lfo.index = clampRange(static_cast<int>(b), 0, 255);
            lfo.fraction = b - lfo.index;
        }
    } else {
        // Free rates follow a cube from 0.01 Hz to 50 Hz; 0.5 gives about 6.26 Hz.
        const double r = t.lfoRate;
        increment = 256.0 * (49.99 * r * r * r + 0.01) / fs;
    }
    if (t.lfoWave == 8) increment *= 8.0;
    if (lfo.delay < 1.0f) {
        const float dt = t.lfoDelay;
        // The wait lasts about 10 * dt^3 seconds, 1.25 s at 0.5. The added 1 avoids a division by
        // zero and lets a delay of 0 finish in one slice. The attack below grows by the same rule.
        lfo.delay = clampUnit(lfo.delay + static_cast<float>(m / (10.0 * dt * dt * dt * fs + 1.0)));
        lfo.fade[0] = lfo.fade[1] = 0.0f;
    } else {
        const float at = t.lfoAttack;
        const float grow = static_cast<float>(m / (10.0 * at * at * at * fs + 1.0));
        for (float& f : lfo.fade)
            if (f < 1.0f) f = clampUnit(f + grow);
    }
    const float f2 = lfo.fade[1] * lfo.fade[1];
    const float d0 = f2 * c.lfoLevel;
    const float ls = runLfo(part) * d0 * d0;
    const float d1 = smoothedStep(d0, f2 * t.lfoLevel);
    // The LFO is read on both sides of this advance, which gives its values at the start and the
    // end of the slice. fade[0] scales the speed, so nothing is added during the delay.
    lfo.fraction += lfo.fade[0] * m * increment;
    const float le = runLfo(part) * d1 * d1;
    t.lfoLast[0] = ls;
    t.lfoLast[1] = le;

    // 2. The arpeggiator's step clock.
    buildArpeggio(part, m);

    // 3. Envelope rates of the slice.
    const double aA = attackRate(c.ampEnv[0], fs, m), aD = decayRate(c.ampEnv[1], fs, m),
                 aR = releaseRate(c.ampEnv[3], fs, m);
    const double fA = attackRate(c.filterEnv[0], fs, m), fD = decayRate(c.filterEnv[1], fs, m),
                 fR = releaseRate(c.filterEnv[3], fs, m);

    // 4. Pitch offsets in 1/8192 semitone.
    const double tune = (target_->global.tune - 0.5) * 16384.0;
    // 8192 is both the wheel's centre and one semitone, so a range of 2 with the wheel at 0 gives
    // -16384, two semitones down.
    const double bend = t.bendRange == 0 ? 0.0 : t.bendRange * (pv.controls.bend - 8192.0);
    double offset[2];
    // A fine tone of 0.75 with 12 semitones gives 12.5 * 8192 = 102400.
    for (int i = 0; i < 2; ++i) offset[i] = ((t.finetone[i] - 0.5) * 2.0 + t.semitone[i]) * 8192.0;

    // 5. Mix curves, ramped over 64 steps.
    const float oscMix0 = mixCurve(c.oscMix), oscMix1 = mixCurve(smoothedStep(c.oscMix, t.oscMix));
    const float fMix0 = mixCurve(c.filterMix), fMix1 = mixCurve(smoothedStep(c.filterMix, t.filterMix));

    float buffer[kSlice], right[kSlice];
    VelisaVoiceEngine& e = *voices_;
    // The mix starts from faint noise instead of zeros, so the inserts get non-zero input even
    // without voices. The index runs on from slice to slice, and its unsigned wrap stays in step
    // with the mask.
    for (int i = 0; i < m; ++i) buffer[i] = VelisaTables::noise[(e.noise + static_cast<unsigned>(i)) & 1023];
    e.noise += static_cast<unsigned>(m);

    // A pedal keeps ungated voices out of release. Both pedals are ignored while the sequencer is
    // on, since they would hold the voices its lanes let go.
    const bool sustainHolds = cfg.receiveSustain && pv.controls.sustain != 0 && !ts.seqOn;
    const bool sostenutoHolds = cfg.receiveSostenuto && pv.controls.sostenuto != 0 && !ts.seqOn;
    const int slope = t.slope4 ? 2 : 1;
    const float lfoAmount = c.oscLfo * c.oscLfo;

    // Envelope amount and tracking are neutral at 0.5. Above it the envelope raises the cutoff,
    // below it lowers it. Tracking pivots at key 63.5, so key 127 at tracking 1 adds 0.5. Target
    // values can be used directly because v.cutoff is smoothed afterwards.
    auto cutoffOf = [&](float v, float env, float l, double pitch) {
        const float v3 = v * v * v;
        const double x =
            t.cutoff + ((v3 - 1.0f) * t.filterEnvVel + 1.0f) * (2.0f * t.filterEnvAmount - 1.0f) * env +
            t.filterLfo * t.filterLfo * l + (pitch / 8192.0 - 63.5) * (2.0 * t.keyTracking - 1.0) / 127.0;
        return static_cast<float>(clampUnitDouble(x));
    };

    // 6. The voices, oldest first.
    for (int vi = 0; vi < pv.count; ++vi) {
        VelisaVoice& v = pv.voice[vi];
        // A killed voice ramps to zero within this slice instead of being cut off. Position 0 is
        // the mark this code leaves on an amplitude envelope that has run out.
        if (v.killed()) {
            v.amp.increment = -v.amp.level / m;
            v.amp.position = 0.0;
        } else {
            const bool held = sustainHolds || (sostenutoHolds && v.sostenuto);
            if (!v.gated() && v.amp.stage != kEnvRelease && !held) {
                // Release starts at position 255 and heads for 0. The level reached is kept with
                // it, so the fall can begin there in whatever stage the key was let go.
                v.amp.stage = v.filter.stage = kEnvRelease;
                v.amp.position = v.filter.position = 255.0;
                v.amp.releaseLevel = v.amp.level;
                v.filter.releaseLevel = v.filter.level;
            }
            // A sustain of 0 ends the voice; the level may keep a rounding rest.
            if (v.amp.stage == kEnvSustain && (v.amp.level <= 0.0f || c.ampEnv[2] <= 0.0f)) {
                v.amp.stage = kEnvRelease;
                v.amp.position = 0.0;
                v.amp.increment = 0.0f;
            } else {
                advanceAmpEnvelope(c.ampEnv, v.amp, aA, aD, aR, m);
            }
        }
        advanceAmpEnvelope(c.filterEnv, v.filter, fA, fD, fR, m);

        const float vel3 = v.velocity * v.velocity * v.velocity;
        // ampVel blends from no velocity effect at 0 to velocity cubed at 1: velocity 0.5 gives
        // 0.5625 at ampVel 0.5 and 0.125 at 1, before the division by the 16-bit full scale.
        const float vf0 = ((vel3 - 1.0f) * c.ampVel + 1.0f) / 32768.0f;
        // A new voice has no earlier cutoff to ramp from, so it is set outright, at the pitch
        // where the voice begins: the glide's start, or the target without glide.
        if (v.started) {
            const double p0 = c.glideTime > 0.0f ? v.pitch : v.targetPitch;
            v.cutoff = cutoffOf(v.velocity, v.filter.level, ls, p0);
            v.started = false;
        }
        // v.cutoff still holds the end of the previous slice, so the coefficient ramp continues
        // from there. This must stay ahead of the update below.
        const VelisaFilterCoefficients start = computeFilterCoefficients(v.cutoff, c.resonance, fs, slope);

        if (v.flags & kVoiceGliding) {
            const double gt = c.glideTime;
            // A glide takes about 5 * gt^3 seconds whatever the interval, because the steps are
            // shares of the stored distance: 0.5 gives 0.625 s. The small added terms avoid a
            // division by zero, and at time 0 the target is reached in one slice.
            const double g3 = 5.0 * gt * gt * gt * fs;
            const double dp = v.pitchDistance * m / (g3 + 0.0001);
            const double dv = v.velocityDistance * m / (g3 + 1.0);
            if (v.pitch < v.targetPitch)
                v.pitch = v.pitch + dp < v.targetPitch ? v.pitch + dp : v.targetPitch;
            else if (v.pitch > v.targetPitch)
                v.pitch = v.pitch - dp > v.targetPitch ? v.pitch - dp : v.targetPitch;
            if (v.velocity < v.targetVelocity)
                v.velocity = static_cast<float>(v.velocity + dv < v.targetVelocity ? v.velocity + dv
                                                                                   : v.targetVelocity);
            else if (v.velocity > v.targetVelocity)
                v.velocity = static_cast<float>(v.velocity - dv > v.targetVelocity ? v.velocity - dv
                                                                                   : v.targetVelocity);
            // Exact comparison works because the steps above assign the target itself once they
            // would reach or pass it.
            if (v.pitch == v.targetPitch && v.velocity == v.targetVelocity)
                v.flags &= static_cast<uint8_t>(~kVoiceGliding);
        }
        v.filter.level = clampUnit(v.filter.level + m * v.filter.increment);
        const float ampVel1 = smoothedStep(c.ampVel, t.ampVel);
        // Comes after the glide and the filter envelope's step, so it uses the pitch, velocity and
        // level of the slice's end.
        v.cutoff = smoothedStep(v.cutoff, cutoffOf(v.velocity, v.filter.level, le, v.pitch));
        FilterRamp filter;
        filter.set(start,
                   computeFilterCoefficients(v.cutoff, smoothedStep(c.resonance, t.resonance), fs, slope));
        const float vel3b = v.velocity * v.velocity * v.velocity;
        const float vf1 = ((vel3b - 1.0f) * ampVel1 + 1.0f) / 32768.0f;

        double inc[2] = {};
        for (int o = 0; o < 2; ++o) {
            if (!v.sample[o]) continue;
            // In 1/8192 semitone; the factor 262144 lets the LFO reach 32 semitones. An oscillator
            // without key follow stays at its root key and ignores pitch bend, but not the tuning
            // or the LFO.
            const double pitch = lfoAmount * le * 262144.0 + tune + offset[o] +
                                 (v.keyFollow[o] ? bend + v.pitch : v.rootKey[o] * 8192.0);
            const int note = clampRange(static_cast<int>(pitch / 8192.0), 0, 127);
            // The sum splits into a key and a fraction: 495616 is key 60 and fine step 4096, half
            // a semitone above. The scale offset below is looked up by the voice's key, not by
            // this pitch.
            const int fine = clampRange(static_cast<int>(std::fmod(pitch, 8192.0)), 0, 8191);
            inc[o] = v.osc[o].baseIncrement * VelisaTables::fineRatio[fine] *
                     VelisaTables::noteFrequency[note] * tuningFactor(v.key);
        }

        if (!v.sample[0] && !v.sample[1]) {
            v.amp.stage = kEnvRelease;
            v.amp.position = 0.0;
            continue;
        }
        float vf = vf0, fm = fMix0, mix = oscMix0;
        const float dvf = (vf1 - vf0) / kSlice, dfm = (fMix1 - fMix0) / kSlice,
                    dmix = (oscMix1 - oscMix0) / kSlice;
        const SampleRecord* s0 = v.sample[0];
        const SampleRecord* s1 = v.sample[1];
        for (int i = 0; i < m; ++i) {
            v.amp.level += v.amp.increment;
            fm += dfm;
            vf += dvf;
            mix += dmix;
            float x;
            if (s0 && s1) {
                v.osc[0].fraction += inc[0];
                const double t0 = advanceOsc1(v, *s0);
                v.osc[1].fraction += inc[1];
                const double t1 = advanceOsc2(v, *s1);
                const float o1 = static_cast<float>(interpolate(*s0, v.osc[0].position, t0)) * v.osc[0].on;
                const float o2 = static_cast<float>(interpolate(*s1, v.osc[1].position, t1)) * v.osc[1].on;
                x = o1 + (o2 - o1) * mix;
            } else {
                const int o = s0 ? 0 : 1;
                const SampleRecord& s = s0 ? *s0 : *s1;
                v.osc[o].fraction += inc[o];
                const double tt = advanceOsc(v, o, s, true);
                x = static_cast<float>(interpolate(s, v.osc[o].position, tt)) * v.osc[o].on;
            }
            const float y = filter.run(x, v.state);
            // Blends the filtered y with the unfiltered x: fm 0 gives the low-pass y, 0.5 gives x
            // / 2, and 1 gives x - y, which is what the low-pass took away.
            buffer[i] += v.amp.level * (y + (x - 2.0f * y) * fm) * vf;
        }
    }

    // 7, 8. A stereo pair through the inserts.
    std::memcpy(right, buffer, sizeof(float) * static_cast<std::size_t>(m));
    // In series: the second slot works on the output of the first.
    runInsert(part, 0, buffer, right, m);
    runInsert(part, 1, buffer, right, m);

    // 9, 10. Volume, expression, pan and sends.
    const float ex0 = cfg.receiveExpression ? pv.controls.smoothedExpression : 127.0f;
    // The same step that stepPartMixer stores, so the next slice starts where this ramp is aimed.
    const float ex1 = cfg.receiveExpression ? stepExpression(ex0, pv.controls.expression) : 127.0f;
    const float v1 = smoothedStep(cs.volume, ts.volume);
    // With expression 127, unity gain lies at a volume of about 0.707, and volume 1 gives 2.
    const float g0 = 2.0f * cs.volume * cs.volume * ex0 / 127.0f, g1 = 2.0f * v1 * v1 * ex1 / 127.0f;
    const float p1 = smoothedStep(cs.pan, ts.pan);
    const float dg = (g1 - g0) / kSlice, dp = (p1 - cs.pan) / kSlice;
    float gain = g0, pan = cs.pan, meter = pv.meter;
    for (int i = 0; i < m; ++i) {
        gain += dg;
        pan += dp;
        // Measured after the gain but before the pan, so panning does not move the meter.
        const float level = std::fabs(gain * (buffer[i] + right[i]) / 2.0f);
        if (level > meter) meter = level;
        busLeft[i] += gain * buffer[i] * (1.0f - pan);
        busRight[i] += pan * gain * right[i];
    }
    pv.meter = meter;
    // The sends are taken after the inserts and follow volume and expression but not pan. The send
    // level is squared, and a null buffer skips the send.
    auto send = [&](float* l, float* r, float cur, float tgt) {
        if (!l || !r) return;
        const float c1 = smoothedStep(cur, tgt);
        const float s0 = cur * cur * g0, s1 = c1 * c1 * g1;
        const float ds = (s1 - s0) / kSlice;
        float sg = s0;
        for (int i = 0; i < m; ++i) {
            sg += ds;
            l[i] += sg * buffer[i];
            r[i] += sg * right[i];
        }
    };
    send(chorusLeft, chorusRight, cs.chorusSend, ts.chorusSend);
    send(reverbLeft, reverbRight, cs.reverbSend, ts.reverbSend);

    // 11. The layer values of the current image move toward the target.
    smoothToward(c.glideTime, t.glideTime);
    // The ramps above started from these values, so they move once the voices have been rendered.
    // Fields absent from this list, such as the semitones and the bend range, are read from the
    // target and change at once.
    smoothToward(c.lfoLevel, t.lfoLevel);
    smoothToward(c.oscMix, t.oscMix);
    smoothToward(c.oscLfo, t.oscLfo);
    smoothToward(c.cutoff, t.cutoff);
    smoothToward(c.resonance, t.resonance);
    smoothToward(c.filterMix, t.filterMix);
    for (int i = 0; i < 4; ++i) {
        smoothToward(c.filterEnv[i], t.filterEnv[i]);
        smoothToward(c.ampEnv[i], t.ampEnv[i]);
    }
    smoothToward(c.filterEnvVel, t.filterEnvVel);
    smoothToward(c.filterEnvAmount, t.filterEnvAmount);
    smoothToward(c.filterLfo, t.filterLfo);
    smoothToward(c.keyTracking, t.keyTracking);
    smoothToward(c.ampVel, t.ampVel);
}

// Voices have their own gain, pan and sends, so they go in stereo into one of three buffers: dry
// or the input of an insert. The sends are fed per voice and therefore do not carry the inserts'
// effect. Pedals, LFO and glide play no part here.
void Velisa::renderDrumVoices(int part, int frames, float* busLeft, float* busRight, float* chorusLeft,
                              float* chorusRight, float* reverbLeft, float* reverbRight) {
    if (part < 0 || part >= 16 || frames < 1 || !voices_) return;
    const int m = frames > kSlice ? kSlice : frames;
    const float fs = engineRate_ > 0.0f ? engineRate_ : 44100.0f;
    VelisaPartState& cs = current_->part[part];
    const VelisaPartState& ts = target_->part[part];
    VelisaPartVoices& pv = voices_->part[part];
    const VelisaConfig& cfg = VelisaShared::config();
    VelisaVoiceEngine& e = *voices_;

    // Dry, insert 1 and insert 2 inputs.
    float buf[3][2][kSlice];
    for (int b = 0; b < 3; ++b)
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < m; ++i)
                buf[b][ch][i] = VelisaTables::noise[(e.noise + static_cast<unsigned>(i)) & 1023];
            e.noise += static_cast<unsigned>(m);
        }

    const float ex0 = cfg.receiveExpression ? pv.controls.smoothedExpression : 127.0f;
    const float ex1 = cfg.receiveExpression ? stepExpression(ex0, pv.controls.expression) : 127.0f;
    for (int vi = 0; vi < pv.count; ++vi) {
        VelisaVoice& v = pv.voice[vi];
        const int n = clampRange(v.source, 0, 64);
        const VelisaDrumNote& dc = cs.drum[n];
        const VelisaDrumNote& dt = ts.drum[n];
        const SampleRecord* s = v.sample[0];
        if (!s) {
            v.amp.stage = kEnvRelease;
            v.amp.position = 0.0;
            continue;
        }
        const double atk = attackRate(dc.attack, fs, m), rel = releaseRate(dc.release, fs, m);
        if (v.killed()) {
            v.amp.increment = -v.amp.level / m;
            v.amp.position = 0.0;
        } else {
            // The gate matters in the hold stage alone; a key let go in another stage changes
            // nothing at this point.
            if (v.amp.stage == kEnvHold && !v.gated()) {
                v.amp.stage = kEnvRelease;
                v.amp.position = 255.0;
            }
            advanceDrumEnvelope(dc.attack, dt.hold, v.amp, atk, rel, m);
        }

        const float vel3 = v.velocity * v.velocity * v.velocity;
        const float av1 = smoothedStep(dc.ampVel, dt.ampVel);
        // Note and part volume are multiplied before squaring: both at 0.707 give unity, both at 1
        // give 4.
        const float a0 = 2.0f * dc.volume * cs.volume, a1 = 2.0f * dt.volume * ts.volume;
        const float gs = a0 * a0 * ex0 / 127.0f / 32768.0f;
        const float ge = smoothedStep(gs, a1 * a1 * ex1 / 127.0f / 32768.0f);
        const float g0 = gs * (dc.ampVel * (vel3 - 1.0f) + 1.0f);
        const float g1 = ge * (av1 * (vel3 - 1.0f) + 1.0f);
        const float pan0 = combinePan(dc.pan, cs.pan);
        const float pan1 = combinePan(smoothedStep(dc.pan, dt.pan), smoothedStep(cs.pan, ts.pan));
        const float ch0 = cs.chorusSend * dc.chorus, ch1 = ts.chorusSend * dt.chorus;
        const float rv0 = cs.reverbSend * dc.reverb, rv1 = ts.reverbSend * dt.reverb;

        if (v.started) {
            // With filterVel 0 the cutoff is the note's own; with 1 it is scaled by velocity
            // cubed, so velocity 0.5 leaves an eighth of it.
            v.cutoff = clampUnit(((vel3 - 1.0f) * dc.filterVel + 1.0f) * dc.cutoff);
            v.started = false;
        }
        const VelisaFilterCoefficients start = computeFilterCoefficients(v.cutoff, dc.resonance, fs, 2);
        v.cutoff = smoothedStep(v.cutoff, clampUnit(((vel3 - 1.0f) * dt.filterVel + 1.0f) * dt.cutoff));
        FilterRamp filter;
        filter.set(start,
                   computeFilterCoefficients(v.cutoff, smoothedStep(dc.resonance, dt.resonance), fs, 2));

        // The part's and the note's send levels are multiplied and the product squared: 0.5 and 1
        // give 0.25.
        float gain = g0, pan = pan0, chorus = ch0 * ch0, reverb = rv0 * rv0;
        const float dg = (g1 - g0) / kSlice, dp = (pan1 - pan0) / kSlice;
        const float dch = (ch1 * ch1 - chorus) / kSlice, drv = (rv1 * rv1 - reverb) / kSlice;
        const int dest = clampRange(dt.toIfx, 0, 2);
        float* outL = buf[dest][0];
        float* outR = buf[dest][1];
        const bool reversed = dt.reverse;
        const double inc = v.osc[0].baseIncrement;
        for (int i = 0; i < m; ++i) {
            v.amp.level += v.amp.increment;
            gain += dg;
            pan += dp;
            chorus += dch;
            reverb += drv;
            v.osc[0].fraction += inc;
            const double tt = advanceDrumOsc(v, *s);
            const float x =
                static_cast<float>(interpolate(*s, v.osc[0].position, tt, reversed)) * v.osc[0].on;
            const float y = filter.run(x, v.state);
            const float sm = y * v.amp.level * gain;
            const float r = sm * pan, l = sm - r;
            outL[i] += l;
            outR[i] += r;
            if (chorusLeft && chorusRight) {
                chorusLeft[i] += l * chorus;
                chorusRight[i] += r * chorus;
            }
            if (reverbLeft && reverbRight) {
                reverbLeft[i] += l * reverb;
                reverbRight[i] += r * reverb;
            }
        }
    }

    // In parallel: each slot has its own input buffer, and a slot that is off passes it unchanged
    // to the sum below.
    runInsert(part, 0, buf[1][0], buf[1][1], m);
    runInsert(part, 1, buf[2][0], buf[2][1], m);
    float meter = pv.meter;
    for (int i = 0; i < m; ++i) {
        const float l = buf[0][0][i] + buf[1][0][i] + buf[2][0][i];
        const float r = buf[0][1][i] + buf[1][1][i] + buf[2][1][i];
        busLeft[i] += l;
        busRight[i] += r;
        if (std::fabs(l + r) > meter) meter = std::fabs(l + r);
    }
    pv.meter = meter;

    // All 65 notes move, sounding or not, so a note struck later does not begin its ramps from a
    // long outdated setting.
    for (VelisaDrumNote& d : cs.drum) {
        const VelisaDrumNote& t = ts.drum[&d - cs.drum];
        smoothToward(d.cutoff, t.cutoff);
        smoothToward(d.resonance, t.resonance);
        smoothToward(d.filterVel, t.filterVel);
        smoothToward(d.volume, t.volume);
        smoothToward(d.pan, t.pan);
        smoothToward(d.attack, t.attack);
        smoothToward(d.release, t.release);
        smoothToward(d.ampVel, t.ampVel);
        smoothToward(d.chorus, t.chorus);
        smoothToward(d.reverb, t.reverb);
    }
}
