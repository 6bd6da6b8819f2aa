// Notes into voices and out again: voice limits and stealing, the two mono
// modes, drum notes with mute groups, held keys, the global voice list and
// the notices for the editor. Everything runs under the instance lock and
// works on fixed arrays only.
#include <cmath>
#include <cstring>

#include "podo/SyncCritical.h"
#include "velisa/engine/Velisa.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/files/VelisaLibrary.h"

namespace {
// Turns key presses, from MIDI, the arpeggiator or the sequencer, into voice records, and releases
// or fades those records later. noteOn gives all parts it reaches one stamp, then feeds a part's
// sequencer input or starts a melody or drum voice. Part and stamp together name a voice, because
// its index moves when an earlier record is removed. A part may hold up to twice its voice limit,
// so that stolen voices can fade while new ones sound. The global list keeps voices in starting
// order for the overall limit, and notices tell the editor what changed.
constexpr int kParts = 16;

// The table is read for upward steps only, so a downward step is the reciprocal: -12 gives 1 /
// semitoneRatio[12].
double semitoneFactor(int semitones) {
    semitones = Velisa::clampRange(semitones, -48, 48);
    const double r = VelisaTables::semitoneRatio[semitones < 0 ? -semitones : semitones];
    return semitones < 0 ? 1.0 / r : r;
}

// A finetone value as fine steps of 1/98304 octave, up or down.
double fineFactor(float v) {
    // The distance from the centre 0.5, scaled to 0 to 8191 and rounded. v = 0.75 gives 4096 steps
    // up, which is 4096 / 98304 = 1/24 octave or half a semitone.
    const int s =
        Velisa::clampRange(static_cast<int>(std::floor(std::fabs(v - 0.5) * 2.0 * 8191.0 + 0.5)), 0, 8191);
    return v > 0.5f ? VelisaTables::fineRatio[s] : 1.0 / VelisaTables::fineRatio[s];
}

}  // namespace

// A full ring gives up its oldest notice, so pushing never fails or waits; an editor that reads
// too slowly loses the earliest news first.
void VelisaNoticeQueue::push(VelisaNoticeKind kind, int part, int value) {
    if (count_ == kCapacity) {
        head_ = (head_ + 1) % kCapacity;
        --count_;
    }
    VelisaNotice& n = items_[(head_ + count_) % kCapacity];
    n.kind = kind;
    n.part = static_cast<int8_t>(part);
    n.value = static_cast<int16_t>(value);
    ++count_;
}

bool VelisaNoticeQueue::pop(VelisaNotice& out) {
    if (count_ == 0) return false;
    out = items_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return true;
}

// Notices are pushed by code that holds the lock, so reading one takes it as well. Returns false
// with no engine or an empty queue, which lets the caller loop until then.
bool Velisa::takeNotice(VelisaNotice& out) {
    podoSyncCriticalFunc guard(lock_);
    return voices_ && voices_->notices.pop(out);
}

void Velisa::setTransport(double tempo, double beatPosition, bool playing) {
    // A tempo that is zero, negative or not a number keeps the previous one, so tempo_ never
    // becomes such a value here.
    if (std::isfinite(tempo) && tempo > 0.0) tempo_ = tempo;
    if (std::isfinite(beatPosition)) beatPosition_ = beatPosition < 0.0 ? 0.0 : beatPosition;
    hostPlaying_ = playing;
}

// ---- held keys ----

void Velisa::pushHeldKey(int part, int key) {
    if (part < 0 || part >= kParts) return;
    VelisaPartVoices& pv = voices_->part[part];
    // A key is held once: a repeated press moves it to the end.
    for (int i = 0; i < pv.heldCount; ++i)
        if (pv.held[i] == key) {
            std::memmove(pv.held + i, pv.held + i + 1,
                         sizeof(int) * static_cast<std::size_t>(pv.heldCount - i - 1));
            --pv.heldCount;
            break;
        }
    if (pv.heldCount == kVelisaMaxHeldKeys) {
        std::memmove(pv.held, pv.held + 1, sizeof(int) * (kVelisaMaxHeldKeys - 1));
        --pv.heldCount;
    }
    pv.held[pv.heldCount++] = key;
}

// A negative key empties the list and wipes the entries to -1, which recentHeld then reports as no
// key. Releasing a key that is not in the list does nothing.
void Velisa::popHeldKey(int part, int key) {
    if (part < 0 || part >= kParts) return;
    VelisaPartVoices& pv = voices_->part[part];
    if (key < 0) {
        for (int& k : pv.held) k = -1;
        pv.heldCount = 0;
        return;
    }
    for (int i = 0; i < pv.heldCount; ++i)
        if (pv.held[i] == key) {
            // The last key released stays in the first entry: glides start there.
            if (pv.heldCount > 1)
                std::memmove(pv.held + i, pv.held + i + 1,
                             sizeof(int) * static_cast<std::size_t>(pv.heldCount - i - 1));
            --pv.heldCount;
            return;
        }
}

namespace {
// With no key held this still reads entry 0, the last key released, so a new note can glide from
// it.
int recentHeld(const VelisaPartVoices& pv) {
    return pv.heldCount <= 1 ? pv.held[0] : pv.held[pv.heldCount - 1];
}
}  // namespace

// ---- voice lists ----

int Velisa::findVoiceByAge(int part, int stamp) const {
    if (part < 0 || part >= kParts) return -1;
    const VelisaPartVoices& pv = voices_->part[part];
    for (int i = 0; i < pv.count; ++i)
        if (pv.voice[i].stamp == stamp) return i;
    return -1;
}

// A voice that has already ended is simply not found. The record stays in place; losing the gate
// is what starts its release.
void Velisa::releaseVoiceByAge(int part, int stamp) {
    const int i = findVoiceByAge(part, stamp);
    if (i >= 0) voices_->part[part].voice[i].flags &= static_cast<uint8_t>(~kVoiceGate);
}

// Sends the voice into its release without removing the record. A voice already releasing keeps
// its release level, so a second kill does not restart the fade.
void Velisa::killVoice(VelisaVoice& v) {
    v.flags |= kVoiceKilled;
    if (v.amp.stage != kEnvRelease) v.amp.releaseLevel = v.amp.level;
    v.amp.stage = kEnvRelease;
}

// Appends the voice to the global list and, if the overall limit is now passed, kills the oldest
// voice that is not already fading. The record must be counted in its part before this call,
// because entries whose voice cannot be found are removed as stale.
void Velisa::addGlobalVoice(int part, int stamp) {
    VelisaVoiceEngine& e = *voices_;
    constexpr int cap = 16 * kVelisaMaxVoices;
    if (e.globalListSize == cap) {
        std::memmove(e.global, e.global + 1, sizeof(VelisaGlobalVoice) * (cap - 1));
        --e.globalListSize;
    }
    e.global[e.globalListSize].part = static_cast<int16_t>(part);
    e.global[e.globalListSize].stamp = static_cast<int16_t>(stamp);
    ++e.globalListSize;
    // Counts records, fading ones included: a kill does not lower it, dropping the record does.
    ++e.globalCount;
    if (e.globalCount <= target_->global.voiceLimit) return;
    for (int i = 0; i < e.globalListSize;) {
        const int p = e.global[i].part;
        const int index = findVoiceByAge(p, e.global[i].stamp);
        if (index < 0) {
            std::memmove(e.global + i, e.global + i + 1,
                         sizeof(VelisaGlobalVoice) * static_cast<std::size_t>(e.globalListSize - i - 1));
            --e.globalListSize;
            continue;
        }
        VelisaVoice& v = e.part[p].voice[index];
        if (!v.killed()) {
            killVoice(v);
            return;
        }
        ++i;
    }
}

void Velisa::dropGlobalVoice(int part, int stamp) {
    VelisaVoiceEngine& e = *voices_;
    // Lowered even when no entry is found, since a full list may have pushed that entry out while
    // its voice lived on.
    if (e.globalCount > 0) --e.globalCount;
    for (int i = 0; i < e.globalListSize; ++i)
        if (e.global[i].part == part && e.global[i].stamp == stamp) {
            std::memmove(e.global + i, e.global + i + 1,
                         sizeof(VelisaGlobalVoice) * static_cast<std::size_t>(e.globalListSize - i - 1));
            --e.globalListSize;
            return;
        }
}

// Refreshes the number shown and this instance's share of the total over all instances. With
// recount set it also corrects globalCount from the actual records.
int Velisa::countVoices(bool recount) {
    // The editor asks too: the voices and states are the audio thread's.
    podoSyncCriticalFunc guard(lock_);
    VelisaVoiceEngine& e = *voices_;
    int sum = 0, all = 0;
    for (int p = 0; p < kParts; ++p) {
        const VelisaPartState& s = target_->part[p];
        const int n = e.part[p].count;
        all += n;
        if (!s.on) continue;
        const int limit = s.voiceLimit > 1 ? s.voiceLimit : 1;
        // Records beyond the part's limit are voices on their way out and are not shown: with a
        // limit of 4, six records add 4 to sum but 6 to all.
        sum += n < limit ? n : limit;
    }
    if (recount) e.globalCount = all;
    const int shown = sum < target_->global.voiceLimit ? sum : target_->global.voiceLimit;
    if (shown != e.shownVoices) e.notices.push(VelisaNoticeKind::VoiceCount, -1, shown);
    e.shownVoices = shown;
    // Just the difference to the last published number is added, so instances can share one
    // counter.
    voiceCount.fetch_add(sum - e.published, std::memory_order_relaxed);
    e.published = sum;
    return shown;
}

// Active means that a switched-on part has arpeggiator notes or sequencer input. The editor is
// told when this changes, not on every call.
void Velisa::updateVoiceActivity() {
    VelisaVoiceEngine& e = *voices_;
    bool active = false;
    for (int p = 0; p < kParts && !active; ++p) {
        const VelisaPartState& s = target_->part[p];
        if (!s.on) continue;
        if (s.mode == 0 && s.melody.arpOn && e.part[p].arp.count > 0) active = true;
        if (e.part[p].seq.count > 0) active = true;
    }
    if (active != e.activity) e.notices.push(VelisaNoticeKind::Activity, -1, active ? 1 : 0);
    e.activity = active;
}

// Closes the gap by moving later records down one place, so a caller walking upwards must look at
// the same index again.
void Velisa::removeVoice(int part, int index) {
    if (part < 0 || part >= kParts) return;
    VelisaPartVoices& pv = voices_->part[part];
    if (index < 0 || index >= pv.count) return;
    const VelisaVoice& v = pv.voice[index];
    // Stamp and pad number are read before the shift, because v refers to the slot that is about
    // to be overwritten.
    dropGlobalVoice(part, v.stamp);
    if (target_->part[part].mode == 1) voices_->notices.push(VelisaNoticeKind::PadOff, part, v.source);
    for (int i = index; i + 1 < pv.count; ++i) pv.voice[i] = pv.voice[i + 1];
    --pv.count;
    countVoices(false);
}

// ---- stopping ----

void Velisa::allNotesOff(int part) {
    allNotesOff(part, false);
}

// Drops the part's records at once, with no release. The call to killPartVoices afterwards finds
// no voices and clears the held keys, sequencer and arpeggiator. A negative part means all parts.
void Velisa::allNotesOff(int part, bool keepEffects) {
    if (!voices_) return;
    podoSyncCriticalFunc guard(lock_);
    VelisaVoiceEngine& e = *voices_;
    for (int p = part < 0 ? 0 : part; p < (part < 0 ? kParts : part + 1) && p < kParts; ++p) {
        VelisaPartVoices& pv = e.part[p];
        for (int i = 0; i < pv.count; ++i) dropGlobalVoice(p, pv.voice[i].stamp);
        pv.count = 0;
        if (!keepEffects)
            for (int s = 0; s < 2; ++s)
                if (insert_[p][s] && pendingType_[p][s].load() < 0) insert_[p][s]->reset();
        killPartVoices(p);
    }
    e.stampCounter = 0;
    countVoices(true);
    if (e.activity) e.notices.push(VelisaNoticeKind::Activity, -1, 0);
    e.activity = false;
    e.notices.push(VelisaNoticeKind::ClearKeyboard, -1, 0);
}

// Lets the sounding voices fade out, but forgets everything that could start or hold notes: held
// keys, sequencer input and, for a melody part, the arpeggiator. A negative part means all parts.
void Velisa::killPartVoices(int part) {
    if (!voices_) return;
    podoSyncCriticalFunc guard(lock_);
    VelisaVoiceEngine& e = *voices_;
    for (int p = part < 0 ? 0 : part; p < (part < 0 ? kParts : part + 1) && p < kParts; ++p) {
        VelisaPartVoices& pv = e.part[p];
        pv.meter = 0.0f;
        e.notices.push(VelisaNoticeKind::ClearPart, p, 0);
        for (int i = 0; i < pv.count; ++i) {
            killVoice(pv.voice[i]);
            pv.voice[i].filter.stage = kEnvRelease;
        }
        pv.ring = 0;
        popHeldKey(p, -1);
        pv.seq = VelisaSeqInput();
        resetSequencer(p);
        if (target_->part[p].mode == 0) {
            pv.arp.count = pv.arp.length = 0;
            pv.arp.built = false;
            pv.arp.current = pv.arp.last = -1;
            pv.arp.startOffset = 0;
            pv.arp.fraction = 0.0;
        }
    }
    for (float& m : outputMeter_) m = 0.0f;
    countVoices(true);
    updateVoiceActivity();
}

// ---- note-on ----

int Velisa::noteOn(int firstPart, int lastPart, int key, int velocity, bool fromArp, bool fromSeq,
                   int extraTranspose, int velocityCurve) {
    if (!voices_) return 0;
    podoSyncCriticalFunc guard(lock_);
    VelisaVoiceEngine& e = *voices_;
    while (e.stampCounter > 1024) e.stampCounter -= 1024;
    const int stamp = e.stampCounter;
    // The configured curve comes from a file: held to the seven curves.
    const int curve =
        clampRange(velocityCurve < 0 ? VelisaShared::config().velocityCurve : velocityCurve, 0, 6);
    if (velocity > 127) velocity = 127;
    if (velocity < -1) velocity = -1;
    firstPart = clampRange(firstPart, 0, kParts - 1);
    lastPart = clampRange(lastPart, 0, kParts - 1);
    const bool triggered = fromArp || fromSeq;
    for (int p = lastPart; p >= firstPart; --p) {
        const VelisaPartState& s = target_->part[p];
        if (!s.on) continue;
        if (s.seqOn && !triggered) {
            const bool melody = s.mode == 0;
            const int lo = melody ? s.melody.keyLow : s.kitLow, hi = melody ? s.melody.keyHigh : s.kitHigh;
            if (key < lo || key > hi) continue;
            if (melody && velocity >= 0 && (velocity < s.melody.velLow || velocity > s.melody.velHigh))
                continue;
            VelisaSeqInput& q = e.part[p].seq;
            // The first key after all were released starts a new input list, which replaces what a
            // latch kept running. This has to be asked before pushHeldKey below, after which the
            // count is no longer 0.
            if (e.part[p].heldCount == 0) q.count = 0;
            if (q.count == kVelisaSeqInputs) {
                std::memmove(q.key, q.key + 1, sizeof(int) * (kVelisaSeqInputs - 1));
                std::memmove(q.velocity, q.velocity + 1, sizeof(int) * (kVelisaSeqInputs - 1));
                --q.count;
            }
            q.key[q.count] = key;
            q.velocity[q.count] = velocity;
            ++q.count;
            q.lastKey = key;
            q.lastVelocity = velocity;
            collectSeqNote(p);
            pushHeldKey(p, key);
            updateVoiceActivity();
            continue;
        }
        if (s.mode == 0)
            melodyNoteOn(p, key, velocity, fromArp, fromSeq, curve, stamp);
        else
            drumNoteOn(p, key, velocity, triggered, fromSeq, extraTranspose, curve, stamp);
    }
    countVoices(false);
    // Raised once after the loop, so linked parts started by one key share their stamp.
    ++e.stampCounter;
    return stamp;
}

// Prepares samples, oscillators and envelopes but leaves pitch, velocity and key as the record had
// them; the mono code sets those itself or takes them over.
void Velisa::setUpMelodyVoice(int part, VelisaVoice& v, int key, int stamp) {
    v.flags = kVoiceGate;
    v.started = true;
    v.stamp = stamp;
    v.sostenuto = false;
    const float fs = engineRate_ > 0.0f ? engineRate_ : 44100.0f;
    for (int i = 0; i < 2; ++i) {
        const VelisaWaveRef ref = oscRef_[part][i];
        const KeyZone* zone = findKeyZone(ref, key);
        const SampleRecord* s = zone ? velisaLibrary().zoneSample(*zone) : nullptr;
        const WaveRecord* w = velisaLibrary().wave(ref);
        v.keyFollow[i] = w ? w->keyFollow != 0 : true;
        // An empty sample counts as none and the oscillator is switched off, while the voice
        // itself still starts.
        v.sample[i] = s && s->length > 0 ? s : nullptr;
        v.rootKey[i] = zone ? clampRange(zone->rootKey, 0, 127) : 60;
        if (v.sample[i]) const_cast<SampleRecord*>(s)->rootKey.store(v.rootKey[i], std::memory_order_relaxed);
        VelisaOsc& o = v.osc[i];
        o.position = 0;
        o.fraction = 0.0;
        o.on = v.sample[i] ? 1.0f : 0.0f;
        // The step per unit of frequency, to be multiplied by the wanted pitch. With equal sample
        // rates and a root frequency of 440 it is 1 / 440, which at 440 moves one sample per
        // frame.
        o.baseIncrement =
            v.sample[i] ? s->sampleRate / (fs * VelisaTables::noteFrequency[v.rootKey[i]]) : 0.0;
    }
    std::memset(v.state, 0, sizeof v.state);
    v.amp = VelisaEnvelope();
    v.filter = VelisaEnvelope();
}

// Pitches count 8192 to the semitone, so key 60 is 491520. This must run before the new key is
// pushed, or the glide would start from the new key itself.
void Velisa::startMelodyPitch(int part, VelisaVoice& v, int key, int velocity, int curve, bool triggered) {
    const VelisaPartVoices& pv = voices_->part[part];
    const VelisaMelodyLayer& m = target_->part[part].melody;
    v.key = key;
    v.targetPitch = key * 8192.0;
    int source = key;
    // Automatic glide starts from the last key even after it was released; otherwise a glide needs
    // a key still held and a note played by hand.
    if (m.glideAuto || (pv.heldCount > 0 && !triggered)) {
        const int h = recentHeld(pv);
        source = h < 0 ? key : h;
    }
    v.source = source;
    v.pitch = source * 8192.0;
    if (velocity >= 0) v.targetVelocity = v.velocity = VelisaTables::velocityCurve[curve][velocity] / 127.0f;
}

void Velisa::restartLfo(int part) {
    VelisaLfoState& l = voices_->part[part].lfo;
    // Delay and fade begin again on every restart, while the wave's position goes back to the
    // start only with key sync.
    l.delay = 0.0f;
    l.fade[0] = l.fade[1] = 0.0f;
    if (target_->part[part].melody.lfoKeySync) {
        l.index = l.previousIndex = 0;
        l.fraction = 0.0;
        target_->part[part].melody.lfoRandom = 0.0f;
    }
}

namespace {

// Moves the targets only, so envelopes, gate and stamp run on as in one long note. A velocity of
// -1 leaves the velocity target too.
void legatoChange(VelisaVoice& v, int key, int velocity, int curve) {
    v.key = key;
    v.targetPitch = key * 8192.0;
    if (velocity >= 0) v.targetVelocity = VelisaTables::velocityCurve[curve][velocity] / 127.0f;
}

void updateGlide(VelisaVoice& v) {
    // Both distances are fixed at the start of the glide; if neither pitch nor velocity has to
    // move, the flag is cleared.
    v.pitchDistance = std::fabs(v.targetPitch - v.pitch);
    v.velocityDistance = std::fabs(v.targetVelocity - v.velocity);
    if (v.pitchDistance + v.velocityDistance > 0.0)
        v.flags |= kVoiceGliding;
    else
        v.flags &= static_cast<uint8_t>(~kVoiceGliding);
}

}  // namespace

// Range checks, held keys and the arpeggiator use the key as played, while the voice stores the
// transposed one. A limit of 2 or more plays polyphonic, and below that at most two records are
// used.
void Velisa::melodyNoteOn(int p, int key, int velocity, bool fromArp, bool fromSeq, int curve, int stamp) {
    const VelisaPartState& s = target_->part[p];
    const VelisaMelodyLayer& m = s.melody;
    VelisaPartVoices& pv = voices_->part[p];
    const bool triggered = fromArp || fromSeq;
    if (!triggered) {
        // Notes from the arpeggiator and sequencer are not tested again; the ranges apply to what
        // is played by hand.
        if (key < m.keyLow || key > m.keyHigh) return;
        if (velocity >= 0 && (velocity < m.velLow || velocity > m.velHigh)) return;
    }
    const int sounding = key + target_->global.transpose + s.transpose;
    if (sounding < 0 || sounding > 127) return;
    // A played key lights on the screen keyboard; its note-off darkens it.
    if (!triggered) voices_->notices.push(VelisaNoticeKind::KeyOn, p, key);
    if (m.arpOn && !triggered) {
        collectArpNote(p, key, velocity);
        return;
    }
    const int vel = velocity;
    // With the sequencer on, noteOn has already entered the played key; a generated note must not
    // appear as held.
    const bool pushKey = !(m.arpOn || s.seqOn);
    const int limit = s.voiceLimit;
    if (limit >= 2) {
        const int n = pv.count;
        int index;
        if (n < limit) {
            index = n;
        } else if (n < 2 * limit) {
            index = n;
            int victim = -1;
            // Looks for a released voice among the records that should still be sounding: with
            // limit 4 and 5 records it tries 1 to 3.
            for (int i = n - limit; i <= limit - 1; ++i)
                if (!pv.voice[i].gated()) {
                    victim = i;
                    break;
                }
            // Without a released voice, exactly limit records give victim 0 and more give record
            // number limit: 4 % 4 = 0, 4 % 5 = 4.
            if (victim < 0) victim = limit % n;
            killVoice(pv.voice[victim]);
        } else {
            // All 2 * limit records are taken, so slots are reused in turn. The old voice leaves
            // the count and global list first, since the new one is added to both below.
            pv.ring = (pv.ring + 1) % (2 * limit);
            index = pv.ring;
            dropGlobalVoice(p, pv.voice[index].stamp);
            --pv.count;
            popHeldKey(p, pv.voice[index].key);
        }
        if (index >= kVelisaMaxVoices) return;
        VelisaVoice& v = pv.voice[index];
        // Noted before the count rises: the first voice of a silent part restarts the LFO even
        // without key sync.
        const bool none = pv.count == 0;
        setUpMelodyVoice(p, v, sounding, stamp);
        startMelodyPitch(p, v, sounding, vel < 0 ? 0 : vel, curve, triggered);
        if (none || m.lfoKeySync) restartLfo(p);
        if (pushKey) pushHeldKey(p, key);
        updateGlide(v);
        ++pv.count;
        // Comes after the count is raised, so that the new voice can be found if the overall limit
        // is passed.
        addGlobalVoice(p, stamp);
        return;
    }

    // Mono: record 0 plays, record 1 takes over while record 0 fades.
    VelisaVoice* changed = nullptr;
    bool added = false;
    if (pv.count == 0) {
        VelisaVoice& v = pv.voice[0];
        // Record 0 still holds where the last note ended. It is read now because startMelodyPitch
        // overwrites it, and put back when automatic glide should carry on from there.
        const double lastPitch = v.pitch;
        const float lastVelocity = v.velocity;
        const bool glideOn = m.glideAuto && recentHeld(pv) >= 0;
        setUpMelodyVoice(p, v, sounding, stamp);
        startMelodyPitch(p, v, sounding, vel, curve, triggered);
        if (glideOn) {
            v.pitch = lastPitch;
            v.velocity = lastVelocity;
        }
        restartLfo(p);
        pv.count = 1;
        changed = &v;
        added = true;
    } else if (limit == 1 || (fromArp && m.arpGate < 1.0f) || (fromSeq && !pv.voice[0].gated()) ||
               (vel >= 0 && !triggered && pv.heldCount == 0)) {
        if (pv.count >= 2) {
            VelisaVoice& v = pv.voice[1];
            if (pushKey) popHeldKey(p, v.key);
            // Two records are already in use, so record 1 is retargeted instead of starting a
            // third. It keeps its stamp, which is why added stays false and no second global entry
            // is made.
            legatoChange(v, sounding, vel, curve);
            changed = &v;
        } else {
            VelisaVoice& r0 = pv.voice[0];
            VelisaVoice& r1 = pv.voice[1];
            const bool takeOver = r0.gated() || m.glideAuto;
            killVoice(r0);
            setUpMelodyVoice(p, r1, sounding, stamp);
            // The new voice continues from the pitch and velocity the old one had reached, so the
            // change glides and does not jump.
            if (takeOver) {
                r1.source = r0.source;
                r1.pitch = r0.pitch;
                r1.velocity = r0.velocity;
                r1.key = sounding;
                r1.targetPitch = sounding * 8192.0;
                r1.targetVelocity =
                    vel >= 0 ? VelisaTables::velocityCurve[curve][vel] / 127.0f : r0.targetVelocity;
            } else {
                startMelodyPitch(p, r1, sounding, vel, curve, triggered);
                if (vel < 0) r1.velocity = r1.targetVelocity = r0.velocity;
            }
            pv.count = 2;
            changed = &r1;
            added = true;
        }
        if (m.lfoKeySync) restartLfo(p);
    } else {
        // The last record is the one playing, as record 0 may still be fading out.
        changed = &pv.voice[pv.count - 1];
        legatoChange(*changed, sounding, vel, curve);
        if (m.lfoKeySync) restartLfo(p);
    }
    if (pushKey) pushHeldKey(p, key);
    updateGlide(*changed);
    if (added) addGlobalVoice(p, stamp);
}

// Plays one pad as a one-shot record of its own. Keys 24 to 88 after transposition are notes 0 to
// 64; the rest are ignored.
void Velisa::drumNoteOn(int p, int key, int velocity, bool triggered, bool fromSeq, int extraTranspose,
                        int curve, int stamp) {
    const VelisaPartState& s = target_->part[p];
    VelisaPartVoices& pv = voices_->part[p];
    if (!triggered && (key < s.kitLow || key > s.kitHigh)) return;
    const int played =
        key + s.transpose + (VelisaShared::config().drumFollowTranspose ? target_->global.transpose : 0);
    const int note = played - 24;
    if (note < 0 || note > 64) return;
    const VelisaDrumNote& d = s.drum[note];
    // Pads sharing a nonzero mute group cut each other off, and a pad cuts its own earlier hit
    // too. Group 0 mutes nothing.
    if (d.muteGroup != 0 && pv.count > 0)
        for (int i = 0; i < pv.count; ++i) {
            const int other = clampRange(pv.voice[i].source, 0, 64);
            if (s.drum[other].muteGroup == d.muteGroup) killVoice(pv.voice[i]);
        }
    // A limit of 0 would reuse record 0 without counting it: it plays as 1.
    const int limit = s.voiceLimit > 1 ? s.voiceLimit : 1;
    const int n = pv.count;
    int index;
    if (n < limit) {
        index = n;
    } else if (n < 2 * limit) {
        index = n;
        // Kills in starting order: with limit 4, the fifth hit kills record 0 and the sixth kills
        // record 1.
        killVoice(pv.voice[n - limit]);
    } else {
        pv.ring = (pv.ring + 1) % (2 * limit);
        index = pv.ring;
        dropGlobalVoice(p, pv.voice[index].stamp);
        --pv.count;
        // The slot is about to be overwritten, so the old pad is darkened before its number is
        // lost.
        voices_->notices.push(VelisaNoticeKind::PadOff, p, pv.voice[index].source);
    }
    if (index >= kVelisaMaxVoices) return;
    VelisaVoice& v = pv.voice[index];
    v = VelisaVoice();
    v.flags = kVoiceGate;
    v.started = true;
    v.stamp = stamp;
    v.source = note;
    v.key = played;
    v.pitch = v.targetPitch = played * 8192.0;
    v.velocity = v.targetVelocity = VelisaTables::velocityCurve[curve][velocity < 0 ? 0 : velocity] / 127.0f;
    const KeyZone* zone = findKeyZone(drumRef_[p][note], played);
    const SampleRecord* smp = zone ? velisaLibrary().zoneSample(*zone) : nullptr;
    v.sample[0] = smp && smp->length > 0 ? smp : nullptr;
    v.osc[0].on = v.sample[0] ? 1.0f : 0.0f;
    if (v.sample[0]) {
        const float fs = engineRate_ > 0.0f ? engineRate_ : 44100.0f;
        // No root key is involved: at equal rates the sample runs one frame per step, and the
        // note's own tuning scales that.
        double inc = smp->sampleRate / static_cast<double>(fs);
        inc *= semitoneFactor(d.semitone) * fineFactor(d.finetone);
        if (VelisaShared::config().drumFollowTune) inc *= fineFactor(target_->global.tune);
        // The sequencer's transposition changes the speed, not the pad chosen: 12 semitones double
        // it, and it is held to four octaves either way.
        if (fromSeq) inc *= std::pow(2.0, clampRange(extraTranspose, -48, 48) / 12.0);
        v.osc[0].baseIncrement = inc;
    }
    if (!triggered) voices_->notices.push(VelisaNoticeKind::KeyOn, p, key);
    voices_->notices.push(VelisaNoticeKind::PadOn, p, note);
    ++pv.count;
    addGlobalVoice(p, stamp);
}

// ---- note-off ----

void Velisa::noteOff(int firstPart, int lastPart, int key, bool fromSeq) {
    if (!voices_) return;
    podoSyncCriticalFunc guard(lock_);
    VelisaVoiceEngine& e = *voices_;
    firstPart = clampRange(firstPart, 0, kParts - 1);
    lastPart = clampRange(lastPart, 0, kParts - 1);
    for (int p = firstPart; p <= lastPart; ++p) {
        const VelisaPartState& s = target_->part[p];
        VelisaPartVoices& pv = e.part[p];
        if (!fromSeq) {
            popHeldKey(p, key);
            e.notices.push(VelisaNoticeKind::KeyOff, p, key);
        }
        // With the sequencer on, its own note-offs end the voices and a key by hand just changes
        // its input.
        if (!s.seqOn || fromSeq) {
            const bool melody = s.mode == 0;
            // Must be worked out the same way as at note-on, since voices are matched by their
            // transposed key.
            const int sounding =
                melody ? key + target_->global.transpose + s.transpose
                       : key + s.transpose +
                             (VelisaShared::config().drumFollowTranspose ? target_->global.transpose : 0);
            if (sounding >= 0 && sounding <= 127) {
                if (melody && s.melody.arpOn) {
                    // With latch on, the arpeggiator keeps its notes after the keys are let go.
                    if (!s.melody.arpLatch) releaseArpNote(p, key);
                } else if (melody && s.voiceLimit >= 2) {
                    for (int i = 0; i < pv.count; ++i) {
                        VelisaVoice& v = pv.voice[i];
                        if (v.key == sounding && v.gated() && !v.killed()) {
                            v.flags &= static_cast<uint8_t>(~kVoiceGate);
                            // One note-off ends one voice, so two hits of the same key need two
                            // releases.
                            break;
                        }
                    }
                } else if (melody) {
                    if (pv.count > 0) {
                        // When record 0 has been killed and record 1 has taken over, the gate that
                        // counts is record 1's.
                        VelisaVoice& playing =
                            pv.count >= 2 && pv.voice[0].killed() ? pv.voice[1] : pv.voice[0];
                        if (pv.heldCount == 0)
                            playing.flags &= static_cast<uint8_t>(~kVoiceGate);
                        else if (playing.key == sounding)
                            noteOn(p, p, pv.held[pv.heldCount - 1], -1, false, false);
                    }
                } else {
                    e.notices.push(VelisaNoticeKind::PadOff, p, sounding - 24);
                    for (int i = 0; i < pv.count; ++i) {
                        VelisaVoice& v = pv.voice[i];
                        if (v.key == sounding && v.gated() && !v.killed()) {
                            v.flags &= static_cast<uint8_t>(~kVoiceGate);
                            break;
                        }
                    }
                }
            }
        }
        if (s.seqOn && !s.seqLatch && !fromSeq) {
            VelisaSeqInput& q = pv.seq;
            for (int i = 0; i < q.count; ++i)
                if (q.key[i] == key) {
                    // If the last input goes while another key is down, that key takes its place,
                    // so the sequencer does not run dry under a held key.
                    if (q.count == 1 && pv.heldCount > 0) {
                        q.key[0] = pv.held[pv.heldCount - 1];
                    } else {
                        std::memmove(q.key + i, q.key + i + 1,
                                     sizeof(int) * static_cast<std::size_t>(q.count - i - 1));
                        std::memmove(q.velocity + i, q.velocity + i + 1,
                                     sizeof(int) * static_cast<std::size_t>(q.count - i - 1));
                        --q.count;
                    }
                    // The input changed, so an order sorted from the old keys no longer holds.
                    seq_[p].sorted = false;
                    break;
                }
            updateVoiceActivity();
        }
    }
}

VelisaVoiceEngine::~VelisaVoiceEngine() {
    // Gives back what this engine had added to the shared total, or voices of a closed instance
    // would stay counted.
    Velisa::voiceCount.fetch_sub(published, std::memory_order_relaxed);
}
