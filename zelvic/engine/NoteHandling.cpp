// Notes, controllers and the pedals: from MIDI events to voice starts,
// releases and stops.
#include "zelvic/engine/Zelvic.h"

namespace ZV {

namespace {

// A voice with no channel matches nothing, so the channel-wide stops and releases pass over it.
bool voiceMatches(const Voice& v, std::uint8_t c) {
    return v.channel && v.channel->matchesChannel(c);
}

}  // namespace

// Serves both directions of a key: noteOff calls it with release set, which leaves the channel's
// key state alone and starts only the PlayRelease groups. The result tells whether at least one
// voice started.
bool Zelvic::noteOn(const MvPlug::MidiEvent& e, bool release) {
    // The multiplication is done unsigned so that it wraps; signed overflow would be undefined.
    randomState_ = std::int32_t(std::uint32_t(randomState_) * 16807u);
    // Scales the signed state to -1..1 and then to 0..1: a state of 0 gives 0.5, and 1073741824
    // gives 0.75.
    randomValue_ = (float(randomState_) * 4.656612873077393e-10f + 1.0f) * 0.5f;
    const std::uint8_t c = e.status & 15;
    if (!release) {
        Channel& ch = channels_[c];
        ch.keyDown(e.data1, std::int8_t(e.data2), e.detune);
        ch.touch();
    }
    // In the loop below triggerSlot stands left of the ||. The other way round, the first slot
    // that started a voice would keep the later slots from being triggered.
    bool handled = false;
    for (auto& s : currentPerformance->slots())
        if (s->channel == ProgramSlot::AllChannels || s->channel == c)
            handled = triggerSlot(*s, e, release) || handled;
    return handled;
}

bool Zelvic::triggerSlot(ProgramSlot& slot, const MvPlug::MidiEvent& e, bool release) {
    Program* program = slot.program();
    if (!program || program == &Program::none()) return false;
    // The sum wraps at 256, so one test catches both ends: key 2 with transpose -5 becomes 253 and
    // is rejected, as is 120 with +12, which becomes 132.
    const std::uint8_t tkey = std::uint8_t(e.data1 + std::uint8_t(std::int8_t(slot.transpose.value)));
    if (tkey > 127) return false;
    if (!release) program->advanceRoundRobin();
    Channel& ch = channels_[slot.channel < 16 ? slot.channel : Channel::Omni];
    bool started = false;
    // The note's own voices come after this serial: its layers do not choke each other.
    const std::uint32_t before = voiceSerial_;
    for (auto& gr : program->groups()) {
        Group& g = *gr;
        if (g.muteValue() != 0) continue;
        if ((g.playMode == PlayRelease) != release) continue;
        if (!g.playsNote(tkey, e.data2)) continue;
        // Advances before the switcher test, so a group that the test voice turns down has still
        // moved on.
        g.advanceRoundRobin();
        if (g.switcher() && g.switcher()->enabled &&
            !testVoice().start(*this, ch, slot, g, e.data1, e.data2, 0, 0, true))
            continue;
        if (g.playMode == PlayToggle) {
            bool toggled = false;
            // A second press of the key ends the note. Voices are compared by the untransposed
            // key, the same one that start receives.
            for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v)
                if (v->isActive() && v->group == &g && v->key == std::int8_t(e.data1)) {
                    v->release(*this);
                    toggled = true;
                    break;
                }
            if (toggled) continue;
        }
        Voice* v = allocateVoice(*program, g, slot, before);
        // The serial is taken after allocation and is used up even if start fails, so serials
        // order voices by age.
        const std::uint32_t serial = ++voiceSerial_;
        if (v->start(*this, ch, slot, g, e.data1, e.data2, e.detune, serial, false)) started = true;
    }
    return started;
}

bool Zelvic::noteOff(const MvPlug::MidiEvent& e) {
    const std::uint8_t c = e.status & 15;
    Channel& ch = channels_[c];
    const std::uint8_t key = e.data1;
    const std::int8_t v = ch.keyVelocity(key);
    ch.noteOff(key);
    ch.touch();
    // Toggle voices are left sounding, since their next key press ends them. The KeyReleased test
    // keeps a voice already let go from being released again.
    for (Voice* p = voices_.data(); p != activeVoiceEnd_; ++p)
        if (p->isActive() && p->key == std::int8_t(key) && !(p->flags & Voice::KeyReleased) && p->group &&
            p->group->playMode != PlayToggle && voiceMatches(*p, c))
            p->release(*this);
    // Release groups are chosen and played with the velocity the channel holds for the key, not
    // the one in the note-off event.
    MvPlug::MidiEvent copy = e;
    copy.data2 = std::uint8_t(v);
    return noteOn(copy, true);
}

void Zelvic::controlChange(const MvPlug::MidiEvent& e) {
    const std::uint8_t c = e.status & 15;
    Channel& ch = channels_[c];
    const std::uint8_t number = e.data1, value = e.data2;
    ch.setController(number, value);
    switch (number) {
        case 1:
            ch.updateWheelAndPressure();
            break;
        case 64:
            if (ch.controllerRaw(64) < 64)
                for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v) {
                    if (!v->isActive()) continue;
                    // The hold is cleared first, so release finds the voice no longer held by this
                    // pedal. Voices whose key is still down just lose the flag.
                    v->flags &= std::uint8_t(~Voice::HeldBySustain);
                    if (v->flags & Voice::KeyReleased) v->release(*this);
                }
            break;
        case 66: {
            const bool down = ch.controllerRaw(66) >= 64;
            for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v) {
                if (!v->isActive()) continue;
                v->flags = std::uint8_t(down ? v->flags | Voice::HeldBySostenuto
                                             : v->flags & ~Voice::HeldBySostenuto);
                if (!down && (v->flags & Voice::KeyReleased)) v->release(*this);
            }
            break;
        }
        // 120 silences the voices at once, then falls through to share the key and round robin
        // reset with 123.
        case 120:
            allSoundOff(c);
            [[fallthrough]];
        case 123:
            allNotesOff(c);
            ch.clearKeys();
            resetRoundRobinsOnChannel(c);
            break;
        case 121:
            ch.resetControllers();
            break;
        default:
            break;
    }
    for (std::size_t k = 0; k < externalControllers.size(); ++k) {
        const ExternalController& x = externalControllers[k];
        if (x.ctrl != number) continue;
        const int o = x.offset;
        // Divides by the longer distance from the offset to either end, which keeps the result
        // within -1..1. Offset 0 maps 127 to 1; offset 64 maps 0 to -1 and 127 to about 0.98.
        const float d = float(o < 64 ? 127 - o : o);
        ch.setExternalController(int(k), d != 0 ? float(int(value) - o) / d : 0.0f);
    }
}

void Zelvic::allSoundOff(std::uint8_t c) {
    for (int i = 0; i < VoiceCount; ++i) {
        Voice& v = voices_[std::size_t(i)];
        if (v.isActive() && voiceMatches(v, c)) v.stop();
    }
}

void Zelvic::allNotesOff(std::uint8_t c) {
    for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v)
        if (v->isActive() && voiceMatches(*v, c)) v->release(*this);
}

namespace {

void resetProgramCounters(Program& p) {
    p.resetRoundRobin();
    for (auto& g : p.groups()) {
        g->resetRoundRobin();
        for (const Split& s : g->splits())
            if (s.kind() == Split::KindMatrix && s.waveMatrix().isNotNone()) s.waveMatrix().resetRoundRobin();
    }
}

}  // namespace

void Zelvic::resetRoundRobinsOnChannel(std::uint8_t c) {
    for (auto& s : currentPerformance->slots())
        if ((c == Channel::Omni || s->channel == c) && s->program()) resetProgramCounters(*s->program());
}

// Covers the whole program list, not just the programs in the current performance's slots.
void Zelvic::resetRoundRobins() {
    for (auto& p : programs()) resetProgramCounters(*p);
}

// ---- Allocation ------------------------------------------------------------------------------

Voice* Zelvic::allocateVoice(Program& program, Group& group, ProgramSlot& slot, std::uint32_t noteSerial) {
    const int mode = group.polyMode;
    const std::uint8_t choke = group.chokeGroup;
    const std::uint32_t limit = slot.polyphony;
    // The voices left behind by earlier events come up to this one's frame
    // where they may be taken: all of them, or those before the first free one.
    if (choke == 0 && limit == 0 && mode == Poly)
        catchUpBeforeFirstFree();
    else
        catchUpAll(pieceFrame());
    Voice* oldest = nullptr;
    std::uint32_t count = 0, lastSerial = 0;
    Voice* reuse = nullptr;
    for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v) {
        // A plain polyphonic request needs no search for matches, so the first free voice will do.
        if (v->isFree() && choke == 0 && limit == 0 && mode == Poly) return v;
        const bool bound = v->slot == &slot;
        // Under a polyphony limit only the slot's own voices may be stolen.
        if ((!oldest || v->serial < oldest->serial) && (limit == 0 || bound)) oldest = v;
        if (bound) ++count;
        const bool line = mode != Poly && v->serial >= lastSerial && bound && v->group == &group;
        // The serial test spares the new note's layers: with noteSerial 40 the first layer gets 41
        // and cannot be choked by the second.
        const bool chokeMatch = v->program == &program && choke != 0 && v->group &&
                                v->group->chokeGroup == choke && v->serial <= noteSerial;
        if (line || chokeMatch) {
            // Poly and Mono take the first match still sounding and keep a finished one as second
            // choice. Other modes take a match only while it is active and not yet in release.
            if (mode == Poly || mode == Mono) {
                if (v->isActive() && !v->isFinished()) return v;
                reuse = v;
            } else if (v->isActive() && !v->inRelease()) {
                reuse = v;
            }
            lastSerial = v->serial;
        }
    }
    if (reuse) return reuse;
    // The range grows only while the slot is under its limit. With limit 4 and four voices bound
    // to the slot, its oldest is taken instead.
    if (activeVoiceEnd_ != voices_.data() + VoiceCount && (limit == 0 || count < limit))
        return activeVoiceEnd_++;
    return oldest ? oldest : noVoice();
}

// Never steals: when no voice is free and the range cannot grow, the caller gets noVoice().
Voice* Zelvic::findFreeVoice() {
    catchUpBeforeFirstFree();
    for (Voice* v = voices_.data(); v != activeVoiceEnd_; ++v)
        if (v->isFree()) return v;
    if (activeVoiceEnd_ != voices_.data() + VoiceCount) return activeVoiceEnd_++;
    return noVoice();
}

}  // namespace ZV
