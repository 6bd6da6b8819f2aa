/*
 * Turns LFO phases into moving delay positions, all-pass corners, gains and filter cutoffs, and
 * applies them to stereo blocks in place. A phase is an index of 256 steps per cycle plus a
 * fraction; readers bring it into range before use and leave it unwrapped after adding the
 * increment. Storing parameters recomputes coefficients when the control behind them changes,
 * while other controls are ramped or read during processing. Effects tied to the song take a new
 * phase from applySongPosition and run on by their increment in between. The stereo image has no
 * LFO, just a short ring buffer and a gain matrix.
 */
#include "podo/fx/CIFXModulation.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* percentUnit(bool multi) {
    return multi ? "%.1f%%" : "%.1f %%";
}

void formatNote(float x, char* text) {
    std::snprintf(text, kCIFXDisplaySize, "%s note", noteValueNames[cifxRateIndex(x)]);
}

// A line read at a fractional position; the position is kept on the line.
inline float readLine(const std::vector<float>& line, float d, int last) {
    int i = cifxTruncSat(d);
    if (i < 0) i = 0;
    // The upper limit leaves room for line[i + 1], so the last element touched is line[last]. A d
    // of 2.25 gives line[2] plus a quarter of the step to line[3].
    if (i > last - 1) i = last - 1;
    return line[i] + (d - static_cast<float>(i)) * (line[i + 1] - line[i]);
}

}  // namespace

void cifxNormalizePhase(CIFXLfo& lfo) {
    if (!std::isfinite(lfo.fraction)) lfo.fraction = 0.0f;
    if (lfo.fraction >= 1.0f || lfo.fraction < 0.0f) {
        // floor also serves negative fractions: -0.25 gives whole = -1 and fraction 0.75, and an
        // index of 0 becomes -1, which the mask below turns into 255.
        const float whole = std::floor(lfo.fraction);
        lfo.fraction -= whole;
        // fmod drops full cycles, which do not change the index, so a huge phase still fits an
        // int: 300 steps count as 44.
        lfo.index += static_cast<int>(std::fmod(whole, 256.0f));
    }
    lfo.index &= 255;
}

float cifxReadLfo(CIFXLfo& lfo) {
    cifxNormalizePhase(lfo);
    const float* s = sineTable();
    // Index 255 reads entry 256, so the table needs a closing entry after its 256 steps.
    const float v = s[lfo.index] + lfo.fraction * (s[lfo.index + 1] - s[lfo.index]);
    lfo.fraction += lfo.increment;
    return v;
}

// ---- chorus and flanger ----

CIFXCombPr::CIFXCombPr(CIFXVariant variant, uint32_t seed, double k1, double k2, double sweep, bool flanger)
    : CIFX(variant, seed), k1_(k1), k2_(k2), sweep_(sweep), flanger_(flanger) {}

void CIFXCombPr::allocateBuffers() {
    // Stays 0 until both lines exist; if an assign throws, processBlock finds no usable length and
    // returns.
    len_ = 0;
    // The ring repeats after len - 3 samples; the extra elements serve the copy at 0 and the
    // interpolation past the end. For the chorus at 48000 Hz this is 2160 + 3.
    const int len = cifxTruncSat(k1_ * sampleRate_ + 0.5) + 3;
    lineL_.assign(static_cast<std::size_t>(len), 0.0f);
    lineR_.assign(static_cast<std::size_t>(len), 0.0f);
    len_ = len;
    r_ = cifxTruncSat(k2_ * sampleRate_ + 0.5);
    w_ = 0;
    CIFX::allocateBuffers();
}

// Both positions stay where they are, because their distance sets the delay and has to survive a
// clear.
void CIFXCombPr::clearState() {
    std::fill(lineL_.begin(), lineL_.end(), 0.0f);
    std::fill(lineR_.begin(), lineR_.end(), 0.0f);
}

void CIFXCombPr::storeParameters(float p0, float p1, float p2) {
    // Compared before the base call, while target_ still holds the old rate; updateCoefficients
    // then works from the new one.
    const bool rateChanged = p0 != target_[0];
    CIFX::storeParameters(p0, p1, p2);
    if (rateChanged) updateCoefficients();
}

void CIFXCombPr::processBlock(float* left, float* right, int frames) {
    const int M = len_ - 3;
    if (M < 1) return;
    const float Mf = static_cast<float>(M);
    const float s = static_cast<float>(sweep_ * sampleRate_);
    float* lines[2] = {lineL_.data(), lineR_.data()};
    CIFXLfo* lfos[2] = {&lfoL_, &lfoR_};
    float* io[2] = {left, right};
    for (int n = 0; n < frames; ++n) {
        rampParameter(1);
        rampParameter(2);
        const float width = current_[1], amount = current_[2];
        while (r_ > M) r_ -= M;
        while (w_ > M) w_ -= M;
        // Element 0 mirrors element M, so a read between 0 and 1 interpolates across the seam of
        // the ring.
        lineL_[0] = lineL_[M];
        lineR_[0] = lineR_[M];
        for (int ch = 0; ch < 2; ++ch) {
            const float x = io[ch][n];
            const float lfo = cifxReadLfo(*lfos[ch]);
            // Reading lags writing by M - r_ samples and the sweep shortens that. For the chorus
            // at 48000 Hz the lag is 2160 - 1440 = 720 samples (15 ms); full width takes off up to
            // 672, leaving 48 (1 ms).
            float d = (lfo + 1.0f) * width * s + static_cast<float>(r_);
            // Written as a negated range so that NaN also ends up at 0. The upper bound limits the
            // wrap below to two subtractions.
            if (!(d >= 0.0f && d < 3.0f * Mf)) d = 0.0f;
            while (d > Mf) d -= Mf;
            const float wet = readLine(ch == 0 ? lineL_ : lineR_, d, M + 1);
            if (flanger_) {
                // The line is fed its own output; the factor 0.9 holds the loop gain below 1 at
                // full feedback. The amount does not alter the output mix, which stays half dry
                // and half wet.
                lines[ch][w_] = x + wet * amount * 0.9f;
                io[ch][n] = (x + wet) * 0.5f;
            } else {
                // No feedback here: the amount fades from dry at 0 to the delayed signal alone at
                // 1.
                lines[ch][w_] = x;
                io[ch][n] = x + (wet - x) * amount;
            }
        }
        // Both positions advance together and wrap by the same M, which keeps their distance
        // fixed.
        ++w_;
        ++r_;
    }
}

CIFXChorus::CIFXChorus(CIFXVariant variant, uint32_t seed)
    : CIFXCombPr(variant, seed, 0.045, 0.03, 0.007, false) {}

void CIFXChorus::updateCoefficients() {
    const double x = target_[0];
    // The cube gives slow rates most of the control's travel: 0.5 gives 2.5875 Hz, which at 48000
    // Hz is 0.0138 table steps per sample.
    const float inc = static_cast<float>((19.9 * x * x * x + 0.1) / sampleRate_ * 256.0);
    lfoL_.increment = lfoR_.increment = inc;
    CIFXCombPr::updateCoefficients();
}

void CIFXChorus::processBlock(float* left, float* right, int frames) {
    // Set again on each call, so the two sides cannot drift apart. The sum may pass 255;
    // cifxReadLfo wraps it before the lookup.
    lfoR_.index = lfoL_.index + 64;
    lfoR_.fraction = lfoL_.fraction;
    CIFXCombPr::processBlock(left, right, frames);
}

// The rate formula repeats the one in updateCoefficients; change them together or the display will
// no longer match the sound.
void CIFXChorus::formatParameter(int index, float x, char* text) const {
    if (index == 0)
        std::snprintf(text, kCIFXDisplaySize, unit("%.2fHz", "%.2f Hz"), 19.9 * x * x * x + 0.1);
    else
        std::snprintf(text, kCIFXDisplaySize, percentUnit(multiEffect()), 100.0 * x);
}

CIFXFlanger::CIFXFlanger(CIFXVariant variant, uint32_t seed)
    : CIFXCombPr(variant, seed, 0.01, 0.003, variant == CIFXVariant::MultiEffect ? 0.00301 : 0.003, true) {}

void CIFXFlanger::updateCoefficients() {
    // beats_ is kept because applySongPosition needs the same cycle length to turn a position into
    // a phase.
    beats_ = cifxRateBeats(target_[0]);
    lfoL_.setRate(tempo_, beats_, sampleRate_);
    lfoR_.increment = lfoL_.increment;
    CIFXCombPr::updateCoefficients();
}

void CIFXFlanger::applySongPosition(double beats) {
    // A repeated position is ignored, so while the song stands still the LFO keeps running by its
    // increment instead of being reset on each call.
    if (beats == songPosition_) return;
    songPosition_ = beats;
    lfoL_.setPhase(beats, beats_);
    // Both LFOs share one increment, so the offset set here holds until the next new position.
    lfoR_.index = lfoL_.index + 128;
    lfoR_.fraction = lfoL_.fraction;
}

void CIFXFlanger::formatParameter(int index, float x, char* text) const {
    if (index == 0)
        formatNote(x, text);
    else
        std::snprintf(text, kCIFXDisplaySize, percentUnit(multiEffect()), 100.0 * x);
}

// ---- phaser ----

void CIFXPhaser::clearState() {
    // out_ and in_ hold the last output and input of each all-pass stage; left alone, they would
    // ring on into the next sound. The LFO phase is not touched.
    for (auto& ch : out_)
        for (float& v : ch) v = 0.0f;
    for (auto& ch : in_)
        for (float& v : ch) v = 0.0f;
}

void CIFXPhaser::storeParameters(float p0, float p1, float p2) {
    const bool rateChanged = p0 != target_[0];
    CIFX::storeParameters(p0, p1, p2);
    if (rateChanged) updateCoefficients();
}

void CIFXPhaser::updateCoefficients() {
    beats_ = cifxRateBeats(target_[0]);
    lfoL_.setRate(tempo_, beats_, sampleRate_);
    lfoR_.increment = lfoL_.increment;
    CIFX::updateCoefficients();
}

void CIFXPhaser::applySongPosition(double beats) {
    if (beats == songPosition_) return;
    songPosition_ = beats;
    lfoL_.setPhase(beats, beats_);
}

void CIFXPhaser::processBlock(float* left, float* right, int frames) {
    lfoR_.index = lfoL_.index + 128;
    lfoR_.fraction = lfoL_.fraction;
    CIFXLfo* lfos[2] = {&lfoL_, &lfoR_};
    float* io[2] = {left, right};
    for (int n = 0; n < frames; ++n) {
        rampParameter(1);
        rampParameter(2);
        const float width = current_[1], feedback = current_[2];
        for (int ch = 0; ch < 2; ++ch) {
            const float x = io[ch][n];
            const float lfo = cifxReadLfo(*lfos[ch]);
            // Full width sweeps the corner from 50 to 8050 Hz; width 0 holds it at 50 Hz.
            const float f = (lfo + 1.0f) * width * 4000.0f + 50.0f;
            const float w = 6.283185f * f / sampleRate_;
            // For positive w the coefficient lies between -1 and 1, which keeps the stage stable.
            // At 48000 Hz, 50 Hz gives about 0.987 and 8050 Hz about -0.026.
            const float a = (1.0f - w) / (1.0f + w);
            float* out = out_[ch];
            float* in = in_[ch];
            // out[3] is still the previous sample's result, so the feedback path has a delay of
            // one sample; 0.99 keeps its gain under 1 at full feedback.
            float v = (out[3] + 1.1e-7f) * feedback * 0.99f + x;
            for (int k = 0; k < 4; ++k) {
                // A first-order all-pass: it shifts phase and leaves the level alone. in[k] and
                // out[k] must be read here before the next two lines replace them.
                const float y = a * (v + out[k]) - in[k];
                in[k] = v;
                out[k] = y;
                v = y;
            }
            // Notches appear where the four stages together turn the phase against the dry signal;
            // the equal mix makes them deepest.
            io[ch][n] = (x + out[3]) * 0.5f;
        }
    }
}

void CIFXPhaser::formatParameter(int index, float x, char* text) const {
    if (index == 0)
        formatNote(x, text);
    else
        std::snprintf(text, kCIFXDisplaySize, percentUnit(multiEffect()), 100.0 * x);
}

// ---- tremolo and auto-pan ----

void CIFXVibratoPr::storeParameters(float p0, float p1, float p2) {
    // The rate is parameter 1 here. A change of wave needs no recomputation, since waveValue reads
    // its target on each call.
    const bool rateChanged = p1 != target_[1];
    CIFX::storeParameters(p0, p1, p2);
    if (rateChanged) updateCoefficients();
}

void CIFXVibratoPr::updateCoefficients() {
    beats_ = cifxRateBeats(target_[1]);
    lfo_.setRate(tempo_, beats_, sampleRate_);
    CIFX::updateCoefficients();
}

void CIFXVibratoPr::applySongPosition(double beats) {
    if (beats == songPosition_) return;
    songPosition_ = beats;
    lfo_.setPhase(beats, beats_);
}

namespace {
// The wave a "Wave" value selects: sine, triangle, sawtooth or square.
int waveShape(float wave) {
    // Rounds to the nearest of four steps: 0.4 gives 1.7 and so 1, the triangle. The clamp keeps
    // the result a valid index into lfoWaveNames for values outside 0..1 too.
    const int k = cifxTruncSat(3.0f * wave + 0.5f);
    return k < 0 ? 0 : k > 3 ? 3 : k;
}
}  // namespace

float CIFXVibratoPr::waveValue(int frames) {
    cifxNormalizePhase(lfo_);
    const int i = lfo_.index;
    const float t = static_cast<float>(i) + lfo_.fraction;
    float v;
    switch (waveShape(target_[0])) {
        case 0: {
            const float* s = sineTable();
            v = s[i] + lfo_.fraction * (s[i + 1] - s[i]);
            break;
        }
        case 1:
            // Starts at 0, reaches 1 at t = 64, crosses 0 at 128, falls to -1 at 192 and climbs
            // back to 0.
            v = i < 64 ? t / 64.0f : i >= 192 ? t / 64.0f - 4.0f : 2.0f - t / 64.0f;
            break;
        case 2:
            // Rises from 0 towards 1, jumps to -1 at the half cycle and rises back to 0, so it
            // starts in step with the sine.
            v = i < 128 ? t / 128.0f : t / 128.0f - 2.0f;
            break;
        default:
            v = i < 128 ? -1.0f : 1.0f;
            break;
    }
    // The whole block is added at once, which can leave many steps in the fraction; the next call
    // normalizes them into the index.
    lfo_.fraction += static_cast<float>(frames) * lfo_.increment;
    return v;
}

void CIFXVibratoPr::formatParameter(int index, float x, char* text) const {
    if (index == 0)
        std::snprintf(text, kCIFXDisplaySize, "%s", lfoWaveNames[waveShape(x)]);
    else if (index == 1)
        formatNote(x, text);
    else
        std::snprintf(text, kCIFXDisplaySize, percentUnit(multiEffect()), 100.0 * x);
}

void CIFXTremolo::processBlock(float* left, float* right, int frames) {
    const float v = waveValue(frames);
    // The wave is mapped to 0..1 and depth sets how far the gain may fall from 1: at depth 0.5 a
    // wave of -1 aims at 0.5. slew moves by at most 0.0003 per sample, so a square edge becomes a
    // ramp of up to about 3334 samples.
    const float aim = 1.0f + ((v + 1.0f) * 0.5f - 1.0f) * target_[2];
    for (int n = 0; n < frames; ++n) {
        slew(aim);
        left[n] *= gain_;
        right[n] *= gain_;
    }
}

void CIFXAutoPan::processBlock(float* left, float* right, int frames) {
    const float v = waveValue(frames);
    // Depth widens the swing around 0.5. At depth 0 both channels settle at half gain; at depth 1
    // a wave of 1 moves everything to the right.
    const float aim = 0.5f + ((v + 1.0f) * 0.5f - 0.5f) * target_[2];
    for (int n = 0; n < frames; ++n) {
        slew(aim);
        left[n] *= 1.0f - gain_;
        right[n] *= gain_;
    }
}

// ---- auto-wah ----

void CIFXWahPr::clearState() {
    aL_ = bL_ = aR_ = bR_ = {};
}

void CIFXWahPr::storeParameters(float p0, float p1, float p2) {
    const bool rateChanged = p0 != target_[0];
    CIFX::storeParameters(p0, p1, p2);
    if (rateChanged) updateCoefficients();
}

void CIFXWahPr::updateCoefficients() {
    beats_ = cifxRateBeats(target_[0]);
    lfoL_.setRate(tempo_, beats_, sampleRate_);
    lfoR_.increment = lfoL_.increment;
    CIFX::updateCoefficients();
}

void CIFXWahPr::applySongPosition(double beats) {
    if (beats == songPosition_) return;
    songPosition_ = beats;
    lfoL_.setPhase(beats, beats_);
    // Four of 256 steps: the right side leads by 1/64 of a cycle.
    lfoR_.index = lfoL_.index + 4;
    lfoR_.fraction = lfoL_.fraction;
}

void CIFXWahPr::design(float value, CIFXLowPass& a, CIFXLowPass& b) const {
    // Works from the ramped values, so the result depends on whether it is called before or after
    // the block ramps. With controls in 0..1 and the wave in -1..1, the clamped arguments span
    // 0.21 to 0.99.
    const float pos = 0.5f * current_[2] + 0.125f * current_[1] * value;
    auto unitRange = [](float e) { return e < 0.0f ? 0.0f : e > 1.0f ? 1.0f : e; };
    a = designLowPass(sampleRate_, cifxFilterFrequency(unitRange(pos + 0.335f)), 0.2f);
    b = designLowPass(sampleRate_, cifxFilterFrequency(unitRange(pos + 0.365f)), 0.2f);
}

void CIFXWahPr::processBlock(float* left, float* right, int frames) {
    CIFXLowPass oldA[2], oldB[2], newA[2], newB[2];
    CIFXLfo* lfos[2] = {&lfoL_, &lfoR_};
    // The starting filters have to be designed before the ramps below move Width and Center, and
    // reading the LFO moves its phase on for the closing design.
    for (int ch = 0; ch < 2; ++ch) design(cifxReadLfo(*lfos[ch]), oldA[ch], oldB[ch]);
    rampParameterBlock(1);
    rampParameterBlock(2);
    const float* s = sineTable();
    for (int ch = 0; ch < 2; ++ch) {
        CIFXLfo& lfo = *lfos[ch];
        // Reads the new phase without advancing it, so the next block opens with the filters this
        // one ended on unless a song position comes between.
        cifxNormalizePhase(lfo);
        design(s[lfo.index] + lfo.fraction * (s[lfo.index + 1] - s[lfo.index]), newA[ch], newB[ch]);
    }
    CIFXLowPassGlide gA[2], gB[2];
    for (int ch = 0; ch < 2; ++ch) {
        gA[ch].start(oldA[ch], newA[ch], frames);
        gB[ch].start(oldB[ch], newB[ch], frames);
    }
    CIFXLowPassState* sa[2] = {&aL_, &aR_};
    CIFXLowPassState* sb[2] = {&bL_, &bR_};
    float* io[2] = {left, right};
    for (int n = 0; n < frames; ++n) {
        for (int ch = 0; ch < 2; ++ch) {
            gA[ch].step();
            gB[ch].step();
            const float x = io[ch][n];
            // b has the higher cutoff. What both filters pass cancels, leaving the band between
            // them.
            io[ch][n] = sb[ch]->run(gB[ch].c, x) - sa[ch]->run(gA[ch].c, x);
        }
    }
}

// The frequency shown leaves out Width and the LFO: a Center of 0 reads about 46.7 Hz.
void CIFXWahPr::formatParameter(int index, float x, char* text) const {
    if (index == 0)
        formatNote(x, text);
    else if (index == 1)
        std::snprintf(text, kCIFXDisplaySize, percentUnit(multiEffect()), 100.0 * x);
    else
        std::snprintf(text, kCIFXDisplaySize, unit("%.1fHz", "%.1f Hz"),
                      std::pow(2.0, (0.5 * x + 0.3355) * 14.286341) + 19.0);
}

// ---- stereo image ----

void CIFXSImage::allocateBuffers() {
    line_.assign(static_cast<std::size_t>(cifxTruncSat(0.01 * sampleRate_ + 0.5)), 0.0f);
    firstPass_ = true;
    index_ = 0;
    CIFX::allocateBuffers();
}

// The old samples stay in the line, but firstPass_ mutes them until they are overwritten.
void CIFXSImage::clearState() {
    firstPass_ = true;
    index_ = 0;
}

void CIFXSImage::clearBuffers() {
    std::fill(line_.begin(), line_.end(), 0.0f);
}

void CIFXSImage::storeParameters(float p0, float p1, float p2) {
    const bool timeChanged = p0 != target_[0];
    CIFX::storeParameters(p0, p1, p2);
    if (timeChanged) updateCoefficients();
}

void CIFXSImage::updateCoefficients() {
    // The distance from 0.5 sets the delay: at 48000 Hz, 0.25 gives 240 samples (5 ms) and either
    // end gives 480, the full line.
    const int d = cifxTruncSat(0.5 + sampleRate_ * std::fabs(target_[0] - 0.5) * 0.02);
    // Held to the line (a target not yet received asks for more).
    const int size = static_cast<int>(line_.size());
    delay_ = d < 0 ? 0 : d > size ? size : d;
    // A new length changes the order of the samples in the ring, so it starts over and the delayed
    // channel is silent for delay_ samples.
    firstPass_ = true;
    index_ = 0;
    CIFX::updateCoefficients();
}

void CIFXSImage::processBlock(float* left, float* right, int frames) {
    const bool delayRight = target_[0] < 0.5f;
    for (int n = 0; n < frames; ++n) {
        rampParameter(1);
        rampParameter(2);
        const float b = current_[1];
        float l = left[n], r = right[n];
        // Zero delay passes both channels straight on and also keeps the modulo below from
        // dividing by 0.
        if (delay_ >= 1) {
            if (index_ >= delay_) {
                index_ %= delay_;
                firstPass_ = false;
            }
            // Read before the write below: this cell holds the sample from delay_ steps ago.
            const float dly = firstPass_ ? 0.0f : line_[index_];
            if (delayRight) {
                line_[index_] = r;
                r = dly;
            } else {
                line_[index_] = l;
                l = dly;
            }
            ++index_;
        }
        const float w = current_[2];
        const float h = w < 0.0f ? 0.0f : w > 0.95f ? 0.95f : w;
        // A balance of 0.5 gives both sides gain 1; 0 gives 1.5 left and 0.5 right.
        const float eL = l * (1.5f - b);
        const float dR = r * (b + 0.5f);
        const float m = eL + dR;
        const float s = eL - dR;
        // Expands to (h + 0.5) * (eL + (1 - 2h) * dR). At h = 0 both outputs are the same half sum
        // (mono), at 0.5 the channels pass unchanged, and above that the other side is subtracted,
        // which widens.
        left[n] = (h + 0.5f) * (m - h * (m - s));
        right[n] = (h + 0.5f) * (m - h * (m + s));
    }
}

void CIFXSImage::formatParameter(int index, float x, char* text) const {
    const bool multi = multiEffect();
    if (index == 0) {
        if (x < 0.5f)
            std::snprintf(text, kCIFXDisplaySize, multi ? "R %.1fms" : "R %.1f ms", 20.0 * (0.5 - x));
        else if (x > 0.5f)
            std::snprintf(text, kCIFXDisplaySize, multi ? "L %.1fms" : "L %.1f ms", 20.0 * (x - 0.5));
        else
            std::snprintf(text, kCIFXDisplaySize, "%s", multi ? "0ms" : "0 ms");
    } else if (index == 1) {
        if (x < 0.5f)
            std::snprintf(text, kCIFXDisplaySize, multi ? "L %.1f%%" : "L %.1f %%", 200.0 * (0.5 - x));
        else if (x > 0.5f)
            std::snprintf(text, kCIFXDisplaySize, multi ? "R %.1f%%" : "R %.1f %%", 200.0 * (x - 0.5));
        else
            std::snprintf(text, kCIFXDisplaySize, "C 0");
    } else {
        // A control of 0.5 reads as 100 %, the width at which processBlock leaves the image alone.
        std::snprintf(text, kCIFXDisplaySize, percentUnit(multi), 200.0 * x);
    }
}
