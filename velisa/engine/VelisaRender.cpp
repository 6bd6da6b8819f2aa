// The audio entry: host time, meters, the block's MIDI events between slices
// of at most 64 samples, the parts, the two send effects and the master
// stage into two stereo pairs. Fixed buffers only: nothing allocates here.
#include <chrono>
#include <cmath>
#include <cstring>

#include "podo/Presenter.h"
#include "podo/SyncCritical.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/fx/SystemEffect.h"

using namespace VelisaProgram;

namespace {

// Accepts a null channel, so callers can pass on output pointers the host left empty.
void zero(float* out, int offset, int frames) {
    if (out && frames > 0) std::memset(out + offset, 0, sizeof(float) * static_cast<std::size_t>(frames));
}

}  // namespace

void Velisa::processReplacing(float** /*inputs*/, float** outputs, int32_t frames) {
    podoAudioThreadScope audio;
    render(outputs, frames);
}

// Keeps only the pointer; the list must stay valid until the next render has walked it and cleared
// events_.
int32_t Velisa::processEvents(vst2::VstEvents* events) {
    podoSyncCriticalFunc guard(lock_);
    events_ = events;
    return 1;
}

// Renders one block: settles time and meters, alternates stretches of audio with MIDI events, then
// hands the results to the display and, if the program was edited, to the published copy. The lock
// is held from the first state change to the end.
void Velisa::render(float** outputs, int n) {
    // Pending events are dropped, so they cannot be applied to a later block.
    if (!outputs || n <= 0) {
        events_ = nullptr;
        hostTimeInfo_ = nullptr;
        return;
    }
    if (!resumed_ || !voices_) {
        // Silence rather than whatever the host's buffers held.
        for (int c = 0; c < 4; ++c) zero(outputs[c], 0, n);
        events_ = nullptr;
        return;
    }
    podoSyncCriticalFunc guard(lock_);
    lastBlockNanos_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count(),
                          std::memory_order_relaxed);
    // A restore built on the host's thread comes in between blocks.
    takeRestore();
    retryProgramChanges();
    // The single pair leaves 3 and 4 silent whatever the host says of them.
    const bool single = singlePair_ || VelisaShared::config().mixSubIntoMain;
    if (single) {
        zero(outputs[2], 0, n);
        zero(outputs[3], 0, n);
    }

    // Time.
    const auto* ti = static_cast<const vst2::VstTimeInfo*>(hostTimeInfo_);
    // The host is asked only when no time info is already at hand. The flags are still tested one
    // by one below, as a host may fill in only some fields.
    if (!ti) ti = getTimeInfo(vst2::kVstTempoValid | vst2::kVstPpqPosValid | vst2::kVstTransportPlaying);
    if (ti) {
        // A tempo that is not finite and positive counts as the program's.
        const bool tempoOk =
            (ti->flags & vst2::kVstTempoValid) && std::isfinite(ti->tempo) && ti->tempo > 0.0;
        tempo_ = tempoOk ? ti->tempo : programTempo();
        hostPlaying_ = (ti->flags & vst2::kVstTransportPlaying) != 0;
        // The host's position counts only while it plays; otherwise the beat runs on from what
        // renderSlice adds. Positions before the start, as in a pre-roll, become 0.
        if ((ti->flags & vst2::kVstPpqPosValid) && hostPlaying_ && std::isfinite(ti->ppqPos))
            beatPosition_ = ti->ppqPos < 0.0 ? 0.0 : ti->ppqPos;
    } else {
        hostPlaying_ = false;
        tempo_ = 120.0;
    }
    // Comes last so that a program with its own tempo overrides both the host's and the fallback
    // of 120.
    if (program_[kFollowTempo] == 0) tempo_ = programTempo();

    // Meters; the editor's clip light click sets the peaks to 1 and clears the flags.
    const float fs = engineRate_ > 0.0f ? engineRate_ : 44100.0f;
    // The exchange takes a click exactly once. A peak of exactly 1 does not set the clip flags
    // again below, because they need more than 1.
    if (clipReset_.exchange(false, std::memory_order_relaxed)) {
        for (float& m : outputMeter_) m = 1.0f;
        clipMain_ = clipSub_ = false;
    }
    // Tested before the fall, on the peaks the previous block left; the flags then stay set until
    // the next reset.
    if (outputMeter_[0] > 1.0f || outputMeter_[1] > 1.0f) clipMain_ = true;
    if (outputMeter_[2] > 1.0f || outputMeter_[3] > 1.0f) clipSub_ = true;
    // Share of the level lost in this block: 441 samples at 44100 Hz give 0.1, a tenth.
    const float decay = static_cast<float>(n) * 10.0f / fs;
    auto fall = [decay](float& p) {
        p -= p * decay;
        // Also catches blocks longer than a tenth of a second, where decay exceeds 1 and the level
        // would turn negative.
        if (p < 0.000001f) p = 0.0f;
    };
    for (float& p : outputMeter_) fall(p);
    for (auto& part : voices_->part) fall(part.meter);

    // Events in their order; one at or past the end is applied at the end,
    // so that a late note-off still ends its note.
    sliceCount_ = 0;
    int position = 0;
    vst2::VstEvents* list = events_;
    // With 256 frames and events at 100 and 300, this renders 100 samples, applies the first
    // event, renders 156 and applies the second at 256. An event earlier than the current position
    // is applied right there, since rendered audio is not redone.
    if (list)
        for (int i = 0; i < list->numEvents; ++i) {
            const vst2::VstEvent* e = list->events[i];
            if (!e) continue;
            int at = e->deltaFrames;
            if (at > n) at = n;
            if (at > position) {
                renderStretch(outputs, position, at - position);
                position = at;
            }
            if (e->type == vst2::kVstMidiType)
                handleMidiEvent(*reinterpret_cast<const vst2::VstMidiEvent*>(e));
        }
    if (position < n) renderStretch(outputs, position, n - position);

    // Both pointers are good for this block only.
    events_ = nullptr;
    hostTimeInfo_ = nullptr;
    seconds_ += n / static_cast<double>(fs);
    while (seconds_ >= 20.0) seconds_ -= 20.0;

    // Each value is its own relaxed atomic, so a reader may see a mix of two blocks; that suits
    // meters, but nothing should depend on the values matching.
    VelisaDisplayFeed& d = *display_;
    for (int c = 0; c < 4; ++c) d.output[c].store(outputMeter_[c], std::memory_order_relaxed);
    d.clipMain.store(clipMain_, std::memory_order_relaxed);
    d.clipSub.store(clipSub_, std::memory_order_relaxed);
    for (int p = 0; p < 16; ++p) {
        d.partLevel[p].store(voices_->part[p].meter, std::memory_order_relaxed);
        for (int i = 0; i < 2; ++i)
            d.lfo[p][i].store(target_->part[p].melody.lfoLast[i], std::memory_order_relaxed);
    }
    d.seconds.store(seconds_, std::memory_order_relaxed);
    d.beat.store(beatPosition_, std::memory_order_relaxed);
    d.running.store(hostPlaying_ || anyArpOrSequenceRunning(), std::memory_order_relaxed);
    // What saves and polls read: the program as this block left it.
    if (programEdits_ != publishedEdits_) publishProgram();
}

// Cuts a stretch to fit the fixed buses: 150 frames become slices of 64, 64 and 22. The log keeps
// the first 64 lengths while sliceCount_ goes on counting, so the count can exceed the entries.
void Velisa::renderStretch(float** outputs, int offset, int frames) {
    while (frames > 0) {
        const int m = frames < kVelisaSlice ? frames : kVelisaSlice;
        renderSlice(outputs, offset, m);
        if (sliceCount_ < 64) sliceLog_[sliceCount_] = m;
        ++sliceCount_;
        offset += m;
        frames -= m;
    }
}

// Renders up to kVelisaSlice samples: buses are prepared, parts render into them, the effects
// process their buses, and the master stage mixes to the outputs. m must be at least 1, because
// the gain step divides by it.
void Velisa::renderSlice(float** outputs, int offset, int m) {
    VelisaVoiceEngine& e = *voices_;
    const VelisaGlobalState& g = target_->global;
    const float fs = engineRate_ > 0.0f ? engineRate_ : 44100.0f;
    // Starts a bus from the noise table instead of zero. Both channels get the same values, and
    // each filled bus continues where the last stopped, wrapping after 1024 entries; overflow of
    // the unsigned counter does not break the sequence.
    auto fill = [&](float(&bus)[2][kVelisaSlice]) {
        for (auto& ch : bus)
            for (int i = 0; i < m; ++i)
                ch[i] = VelisaTables::noise[(e.noise + static_cast<unsigned>(i)) & 1023];
        e.noise += static_cast<unsigned>(m);
    };
    fill(mainBus_);
    fill(subBus_);
    // Decided once per slice, so that filling, sending, processing and mixing agree and no stale
    // effect bus is mixed in.
    const bool chorusOn = g.chorusOn && chorus_, reverbOn = g.reverbOn && reverb_;
    if (chorusOn) fill(chorusBus_);
    if (reverbOn) fill(reverbBus_);

    for (int p = 0; p < kParts; ++p) {
        const VelisaPartState& s = target_->part[p];
        // A part that is off does not advance its sequencer either.
        if (!s.on) continue;
        tickSequencer(p, m);
        const bool sub = s.outputBus == 1;
        float* l = sub ? subBus_[0] : mainBus_[0];
        float* r = sub ? subBus_[1] : mainBus_[1];
        // Parts on the sub bus get no sends, because the effect buses are mixed into the main pair
        // only.
        float* cl = !sub && chorusOn ? chorusBus_[0] : nullptr;
        float* cr = !sub && chorusOn ? chorusBus_[1] : nullptr;
        float* rl = !sub && reverbOn ? reverbBus_[0] : nullptr;
        float* rr = !sub && reverbOn ? reverbBus_[1] : nullptr;
        if (s.mode == 0)
            renderMelodyVoices(p, m, l, r, cl, cr, rl, rr);
        else
            renderDrumVoices(p, m, l, r, cl, cr, rl, rr);
        VelisaPartVoices& pv = e.part[p];
        // Goes downward so that removing a voice does not make the loop skip one. advanceOsc puts
        // a voice in just this state when its last sample ends, so it is removed in the same
        // slice.
        for (int i = pv.count - 1; i >= 0; --i)
            if (pv.voice[i].amp.stage == kEnvRelease && pv.voice[i].amp.position <= 0.0) removeVoice(p, i);
        stepPartMixer(p);
    }

    if (chorusOn) {
        chorus_->setSampleRate(fs);
        chorus_->setParameters(g.chorus[0], g.chorus[1], g.chorus[2], g.chorus[3]);
        chorus_->process(chorusBus_[0], chorusBus_[1], m);
    }
    if (reverbOn) {
        reverb_->setSampleRate(fs);
        reverb_->setParameters(g.reverb[0], g.reverb[1], g.reverb[2], g.reverb[3]);
        reverb_->process(reverbBus_[0], reverbBus_[1], m);
    }

    // Master gain: a ramp from the last slice's gain to this one's.
    const float g0 = 2.0f * masterVolume_ * masterVolume_;
    smoothToward(masterVolume_, g.volume);
    const float g1 = 2.0f * masterVolume_ * masterVolume_;
    const float step = (g1 - g0) / static_cast<float>(m);

    float* out[4] = {outputs[0], outputs[1], outputs[2], outputs[3]};
    const bool single = singlePair_ || VelisaShared::config().mixSubIntoMain;
    // Starts from the meters as they stand, so the peak builds up over the slices of a block.
    float peak[4] = {outputMeter_[0], outputMeter_[1], outputMeter_[2], outputMeter_[3]};
    float gain = g0;
    for (int i = 0; i < m; ++i) {
        // Added before use, so the last sample reaches g1, where the next slice's ramp begins.
        gain += step;
        float l = mainBus_[0][i], r = mainBus_[1][i];
        if (chorusOn) {
            l += chorusBus_[0][i];
            r += chorusBus_[1][i];
        }
        if (reverbOn) {
            l += reverbBus_[0][i];
            r += reverbBus_[1][i];
        }
        l *= gain;
        r *= gain;
        const float sl = subBus_[0][i] * gain, sr = subBus_[1][i] * gain;
        // Measured after the gain but before the sub pair is folded in, so the main meters show
        // the main mix alone even with a single pair.
        peak[0] = std::fmax(peak[0], std::fabs(l));
        peak[1] = std::fmax(peak[1], std::fabs(r));
        peak[2] = std::fmax(peak[2], std::fabs(sl));
        peak[3] = std::fmax(peak[3], std::fabs(sr));
        if (single) {
            l += sl;
            r += sr;
        }
        if (out[0]) out[0][offset + i] = l;
        if (out[1]) out[1][offset + i] = r;
        // With a single pair, outputs 3 and 4 keep the zeros render wrote at the start of the
        // block.
        if (!single) {
            if (out[2]) out[2][offset + i] = sl;
            if (out[3]) out[3][offset + i] = sr;
        }
    }
    for (int c = 0; c < 4; ++c) outputMeter_[c] = peak[c];
    // Advances the beat by the slice's length: 64 samples at 120 beats per minute and 48000 Hz add
    // 64 * 120 / 60 / 48000, about 0.0027.
    beatPosition_ += m * tempo_ / 60.0 / fs;
}
