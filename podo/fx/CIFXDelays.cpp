/*
 * Plays tempo-timed echoes from two lines of which the first D_ slots act as a ring. The time
 * parameter and the tempo set D_, and the audio loop then reads one slot per frame, outputs it and
 * writes it back with feedback and new input. Two of the three kinds send the right input through
 * a third, shorter ring first, which shifts the right echoes in time. Each ring has a first-pass
 * flag that mutes its reads until its index wraps, so a state reset need not wipe the buffers.
 */
#include "podo/fx/CIFXDelays.h"

#include <algorithm>
#include <cstdio>

#include "podo/fx/CIFXTables.h"

void CIFXDelayPr::allocateBuffers() {
    len_ = 0;
    D_ = P_ = Dh_ = 0;
    // Six seconds hold the longest note value at the lowest tempo. The lines
    // start silent: a shrinking delay ends the first pass early and plays
    // what they hold.
    const int len = cifxTruncSat(6.0 * sampleRate_ + 0.5);
    lineL_.assign(static_cast<std::size_t>(len), 0.0f);
    lineR_.assign(static_cast<std::size_t>(len), 0.0f);
    int extra = 0;
    if (kind_ == Kind::Stereo) extra = cifxTruncSat(0.007 * sampleRate_ + 0.5);
    // Sized by the rounding updateTiming uses for the half line, so the longest D_ still fits.
    if (kind_ == Kind::PingPong) extra = cifxTruncSat((len + 1.0) * 0.5);
    extra_.assign(static_cast<std::size_t>(extra), 0.0f);
    len_ = len;
    if (kind_ == Kind::Stereo) P_ = extra;
    firstPass_ = extraFirstPass_ = true;
    w_ = extraIndex_ = 0;
    prevL_ = prevR_ = outL_ = outR_ = 0.0f;
    CIFX::allocateBuffers();
}

void CIFXDelayPr::clearState() {
    firstPass_ = extraFirstPass_ = true;
    w_ = extraIndex_ = 0;
}

void CIFXDelayPr::clearBuffers() {
    std::fill(lineL_.begin(), lineL_.end(), 0.0f);
    std::fill(lineR_.begin(), lineR_.end(), 0.0f);
    std::fill(extra_.begin(), extra_.end(), 0.0f);
    prevL_ = prevR_ = outL_ = outR_ = 0.0f;
}

void CIFXDelayPr::storeParameters(float p0, float p1, float p2) {
    const bool timeChanged = p0 != target_[0];
    target_[0] = p0;
    // At p1 = 1 the feedback is 0.9 or 0.95, below 1, so repeats die away.
    target_[1] = p1 * p1 * (multiEffect() ? 0.9f : 0.95f);
    target_[2] = p2 * p2;
    if (timeChanged) updateCoefficients();
}

void CIFXDelayPr::updateTiming() {
    const float time = target_[0];
    // A negative time selects one beat and skips the table lookup.
    const double beats = time < 0.0f ? 1.0 : delayNoteValueBeats[cifxDelayTimeIndex(time)];
    // One beat at 120 bpm and 44100 Hz gives 44100 / 120 * 60 = 22050 frames.
    const int d = cifxTruncSat(beats * (sampleRate_ / tempo_) * 60.0 + 0.5);
    D_ = d > len_ ? len_ : d;
    if (kind_ == Kind::PingPong) {
        const int h = cifxTruncSat((D_ + 1.0) * 0.5);
        const int size = static_cast<int>(extra_.size());
        Dh_ = h > size ? size : h;
    }
    if (!multiEffect()) {
        const double W = 32169.91;  // 2*pi*5120
        const double sr2 = 2.0 * sampleRate_;
        // One-pole low-pass with unity gain at DC, since 2 * b_ equals 1 - a_; the damping
        // therefore does not raise the feedback.
        b_ = static_cast<float>(W / (sr2 + W));
        a_ = static_cast<float>((sr2 - W) / (sr2 + W));
    }
}

void CIFXDelayPr::processBlock(float* left, float* right, int frames) {
    // These checks keep the remainders below from dividing by zero and the indices inside the
    // buffers.
    if (D_ < 1 || D_ > len_) return;
    const int extraLen = extraLength();
    if (kind_ != Kind::Plain && (extraLen < 1 || extraLen > static_cast<int>(extra_.size()))) return;
    const bool damp = !multiEffect();
    const bool wet = wetOnly_ != 0;
    for (int n = 0; n < frames; ++n) {
        rampParameter(1);
        rampParameter(2);
        const float f = current_[1], g = current_[2];
        const float L = left[n], R = right[n];
        if (w_ >= D_) {
            // A remainder, not a reset to 0, because D_ may have shrunk: w_ = 5000 with D_ = 3000
            // continues at 2000.
            w_ %= D_;
            firstPass_ = false;
        }
        float rin = R, h = 0.0f;
        if (kind_ != Kind::Plain) {
            if (extraIndex_ >= extraLen) {
                extraIndex_ %= extraLen;
                extraFirstPass_ = false;
            }
            const float e = extraFirstPass_ ? 0.0f : extra_[extraIndex_];
            // The right line is fed with the delayed input, so its echoes trail the left ones by
            // extraLen frames.
            rin = e;
            if (kind_ == Kind::PingPong) h = e;
            extra_[extraIndex_] = R;
        }
        if (firstPass_) {
            lineL_[w_] = L;
            lineR_[w_] = rin;
            left[n] = wet ? 0.0f : L;
            right[n] = wet ? 0.0f : R;
            // The half line's first echo is due before the main lines have wrapped, so it is
            // already heard here.
            if (kind_ == Kind::PingPong) right[n] = wet ? g * h : R + g * h;
        } else {
            float yL = lineL_[w_], yR = lineR_[w_];
            if (damp) {
                const float fL = b_ * (yL + prevL_) + a_ * outL_;
                const float fR = b_ * (yR + prevR_) + a_ * outR_;
                prevL_ = yL;
                prevR_ = yR;
                // The damped value replaces yL for output and feedback alike, so each repeat loses
                // more treble.
                outL_ = yL = fL;
                outR_ = yR = fR;
            }
            lineL_[w_] = f * yL + L;
            lineR_[w_] = f * yR + rin;
            float wl = g * yL, wr = g * yR;
            if (kind_ == Kind::Stereo) wl = 0.775f * g * yL;
            if (kind_ == Kind::PingPong) wr = g * (yR + h);
            left[n] = wet ? wl : L + wl;
            right[n] = wet ? wr : R + wr;
        }
        ++w_;
        if (kind_ != Kind::Plain) ++extraIndex_;
    }
}

void CIFXDelayPr::formatParameter(int index, float x, char* text) const {
    if (index == 0)
        std::snprintf(text, kCIFXDisplaySize, "%s note", delayNoteValueNames[cifxDelayTimeIndex(x)]);
    else if (index == 1)
        std::snprintf(text, kCIFXDisplaySize, unit("%.1f%%", "%.1f %%"), 100.0 * x);
    else
        formatDecibels(x, text);
}
