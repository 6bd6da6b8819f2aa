/*
 * Runs the life of a single sampler voice, from note start through key release to going idle, and
 * works out its gain, pitch and place in the wave. start() binds the group, slot, channel and
 * wave, builds the modulation rows, then derives position, pitch, glide, delay and fades from
 * them, so its numbered steps depend on their order. release() either restarts a monophonic voice
 * on another held key through start() or lets the envelopes fall, and stop() drops the bindings.
 * Copying a voice lets start() move a still sounding note elsewhere and reuse this one, so
 * pointers into the voice itself must be moved along.
 */
#include "zelvic/engine/Voice.h"

#include <cmath>
#include <cstring>

#include "mvplug/params/FreqParam.h"
#include "mvplug/wave/Wave.h"
#include "zelvic/engine/Zelvic.h"

namespace ZV {

namespace {

constexpr double kL = -5.0;          // log10(0.00001)
const double kH = std::log10(38.0);  // log10(38)
constexpr float kInv127 = 1.0f / 127.0f;
// Pitch sums beyond this many octaves would make no sound worth playing and
// overflow the fast power; they are held here.
constexpr float kMaxOctaves = 16.0f;

inline float clampPitch(float p) {
    if (!(p > -kMaxOctaves)) return -kMaxOctaves;  // NaN too
    return p > kMaxOctaves ? kMaxOctaves : p;
}

}  // namespace

// Maps the size of v exponentially onto 10 microseconds to 38 seconds, then to a count of 44.1 kHz
// frames; the sign of v carries over to the result. The square root spreads out the short times:
// 0.25 has root 0.5, the geometric middle, about 0.0195 s or 860 frames.
float timeToSamples(float v) {
    const float x = clampBipolar(v);
    // Zero gives one frame, not none, so callers that want no offset test for zero themselves, as
    // start() does for the wave start and the delay.
    if (x == 0) return 1.0f;
    const double t = std::pow(10.0, kL + std::sqrt(double(std::fabs(x))) * (kH - kL));
    if (t == 0) return 1.0f;
    return float((x < 0 ? -t : t) * 44100.0);
}

// The numbered curves 0 to 7 run from 0 at velocity 0 to 1 at 127 and differ only in between.
// Velocity 64 is about 0.504 on the linear curve, 0.254 on curve 3 and 0.754 on curve 6. Any other
// number gives 0.
float velocityCurve(std::uint8_t curve, int velocity) {
    const float x = clamp01(float(velocity) * kInv127);
    switch (curve) {
        case 0:
        case 1:
            return x;
        case 2:
            // Dividing by e - 1 brings the top of the curve back to exactly 1; the division by ln
            // 2 in curve 5 does the same.
            return (std::exp(x) - 1.0f) / (float(M_E) - 1.0f);
        case 3:
            return x * x;
        case 4:
            return x * x * x;
        case 5:
            return std::log(1.0f + x) / float(M_LN2);
        case 6:
            return 1.0f - (1.0f - x) * (1.0f - x);
        case 7:
            return 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x);
        default:
            return 0.0f;
    }
}

Voice::Voice() {
    // Rows without a modifier need something readable behind via, so they share a static zero that
    // outlives every voice and lies outside them all, which also means rebasing leaves it alone.
    static const float zero = 0.0f;
    for (RoutingRow& r : rows) r.via = &zero;
    stop();
}

Voice::Voice(const Voice& o) {
    copyFrom(o);
}

Voice& Voice::operator=(const Voice& o) {
    if (this != &o) copyFrom(o);
    return *this;
}

void Voice::copyFrom(const Voice& o) {
    // The high four flag bits belong to this voice object and survive the copy; only the low four,
    // the state of the note, come from the other voice.
    const std::uint8_t keep = flags & 0xF0;
    // Holding a reference from the start keeps the processor alive until it is assigned at the
    // end, when this voice lets go of its former one.
    MvLib::SharedRef<FX::Insert::Processor> shared = o.insert;
    // Everything but the processor handle is plain data.
    sums = o.sums;
    filter = o.filter;
    aeg = o.aeg;
    env1 = o.env1;
    env2 = o.env2;
    lfo1 = o.lfo1;
    lfo2 = o.lfo2;
    seq1 = o.seq1;
    seq2 = o.seq2;
    seq3 = o.seq3;
    program = o.program;
    group = o.group;
    channel = o.channel;
    wave = o.wave;
    output = o.output;
    slot = o.slot;
    matrix = o.matrix;
    position = o.position;
    delay = o.delay;
    aftertouch = o.aftertouch;
    volumeOffset = o.volumeOffset;
    gain = o.gain;
    panOffset = o.panOffset;
    std::memcpy(insertOffsets, o.insertOffsets, sizeof insertOffsets);
    std::memcpy(sendOffsets, o.sendOffsets, sizeof sendOffsets);
    rateFactor = o.rateFactor;
    pitchRatio = o.pitchRatio;
    pitch = o.pitch;
    glidePitch = o.glidePitch;
    glideStep = o.glideStep;
    lastExponent = o.lastExponent;
    tempoRatio = o.tempoRatio;
    std::memcpy(declickStart, o.declickStart, sizeof declickStart);
    std::memcpy(declickSlope, o.declickSlope, sizeof declickSlope);
    std::memcpy(lastOutput, o.lastOutput, sizeof lastOutput);
    std::memcpy(previousOutput, o.previousOutput, sizeof previousOutput);
    key = o.key;
    velocity = o.velocity;
    modulatorRows = o.modulatorRows;
    controllerRows = o.controllerRows;
    rowCount = o.rowCount;
    groupChange = o.groupChange;
    loopIndex = o.loopIndex;
    releaseLoopIndex = o.releaseLoopIndex;
    direction = o.direction;
    serial = o.serial;
    renderedTo = o.renderedTo;
    channelChanges = o.channelChanges;
    smoothingCountdown = o.smoothingCountdown;
    declickCountdown = o.declickCountdown;
    cellColumn = o.cellColumn;
    cellRow = o.cellRow;
    interpolation = o.interpolation;
    curve = o.curve;
    flags = std::uint8_t(keep | (o.flags & 0x0F));
    parameterRows = o.parameterRows;
    liveModulators = o.liveModulators;
    heldRoutes = o.heldRoutes;
    heldMovable = o.heldMovable;
    heldRetake = o.heldRetake;
    ampDriven = o.ampDriven;
    longStretches = o.longStretches;
    idleLazy = o.idleLazy;
    idleEager = o.idleEager;
    idleBehind = o.idleBehind;
    idleSteps = o.idleSteps;
    // Pointers into the other voice move to the same field of this one.
    const char* lo = reinterpret_cast<const char*>(&o);
    const char* hi = lo + sizeof(Voice);
    auto rebase = [&](auto* p) -> decltype(p) {
        const char* c = reinterpret_cast<const char*>(p);
        // Keeps the byte offset within the voice. A destination of &o.aeg.pendingDecay becomes
        // this voice's own aeg.pendingDecay, while a pointer to anything outside o is returned
        // unchanged. Without this the copy would read and write the fields of the voice it came
        // from.
        if (c >= lo && c < hi) return reinterpret_cast<decltype(p)>(reinterpret_cast<char*>(this) + (c - lo));
        return p;
    };
    // Goes through all RowCount rows, not just the rowCount in use, so no unused row is left
    // pointing into the other voice.
    for (int i = 0; i < RowCount; ++i) {
        RoutingRow r = o.rows[std::size_t(i)];
        r.source = r.source ? rebase(r.source) : nullptr;
        r.via = rebase(r.via);
        r.destination = r.destination ? rebase(r.destination) : nullptr;
        rows[std::size_t(i)] = r;
    }
    // The rows must be in place with their moved pointers before these two calls.
    listHeldRoutes();
    listWatched();
    insert = shared;
}

// Marks the voice Free, which start() reads as a fresh voice with no tail to move elsewhere. The
// high four flag bits and the routing rows are left as they are.
void Voice::stop() {
    aeg.stage = AmpEnvelope::Free;
    aeg.level = 0;
    flags &= std::uint8_t(~0x0F);
    program = nullptr;
    group = nullptr;
    channel = nullptr;
    wave = nullptr;
    output = nullptr;
    slot = nullptr;
    matrix = nullptr;
    position = 0;
    delay = 0;
    aftertouch = volumeOffset = gain = panOffset = 0;
    sendOffsets[0] = sendOffsets[1] = sendOffsets[2] = 0;
    pitchRatio = pitch = glidePitch = glideStep = lastExponent = tempoRatio = 0;
    groupChange = 0;
    // A negative key tells a later start() that there is no earlier note to glide from.
    key = -1;
    loopIndex = releaseLoopIndex = -1;
    direction = 0;
    serial = 0;
    smoothingCountdown = 0;
    declickCountdown = 0;
    interpolation = 0;
    // Back to the pool it came from: the pool keeps its reference, so nothing is freed here.
    insert.reset();
}

// Answers false only when the voice surely sounds for the next n frames; every doubtful case
// answers true, even a voice that has not been released. The proof needs a release in progress, a
// normal or toggle play mode and a valid running loop, since a wave without one could run out
// first.
bool Voice::mayEndWithin(int n) const {
    if (aeg.stage != AmpEnvelope::Release || (flags & Finished) || delay > 1.0 || !group || !wave) return true;
    if (group->playMode != PlayNormal && group->playMode != PlayToggle) return true;
    if (loopIndex < 0 || std::size_t(loopIndex) >= wave->loops.size()) return true;
    const int mode = int(wave->loops[std::size_t(loopIndex)].mode);
    if (mode < Playback::Forward || mode > Playback::Bidirectional) return true;
    for (int r = 0; r < rowCount; ++r)
        if (rows[std::size_t(r)].destination == &aeg.pendingDecay) return true;
    // The release falls by the same step every frame.
    const double step = detail::timeFactor(aeg.pendingDecay) * aeg.releaseStep;
    // Asks for twice the needed level and 64 spare frames. With a step of 0.0001 and n = 64 the
    // limit is 2 * 0.0001 * 128 = 0.0256, so a level of 0.03 answers false and 0.02 answers true.
    // Writing it as a negation makes a NaN step answer true.
    return !(step >= 0 && aeg.level > 2.0 * step * double(n + 64));
}

bool Voice::smoothsNextCall() const {
    // The ControllerChanged bit alone does not count here: either the countdown is still running
    // or some other change bit must be set before the rows are compared.
    if (smoothingCountdown <= 0 && !(channelChanges & ~std::uint32_t(MvPlug::Channel::ControllerChanged)))
        return false;
    // Only the controller rows, which follow the modulator rows, are compared with the value they
    // last held.
    for (int r = modulatorRows; r < controllerRows; ++r)
        if (rows[std::size_t(r)].value() != rows[std::size_t(r)].held) return true;
    return false;
}

void Voice::fastRelease(Zelvic& plugin) {
    // The low three flag bits are cleared and the rest stay, so whatever was holding the note no
    // longer does once it is Finished.
    flags = std::uint8_t((flags & ~0x07) | Finished);
    if (aeg.stage != AmpEnvelope::Free) aeg.fastRelease(plugin.modulationContext());
}

// A monophonic voice first looks for another held key to fall back to; only if none takes over do
// the pedals and then the envelopes decide.
void Voice::release(Zelvic& plugin) {
    // Set before any return, because start() skips its note priority test when this flag is up.
    // With highest priority, falling back from key 64 to 60 would otherwise be refused, as 60 is
    // not above 64.
    flags |= KeyReleased;
    // A voice already in release is left alone, so a second key-up does not begin its release
    // again.
    if (aeg.stage == AmpEnvelope::Release || !group || !slot || !channel) return;
    Group& g = *group;
    if (g.polyMode != Poly) {
        const int transpose = int(slot->transpose.value);
        const MvPlug::Channel::KeyRange all{};
        int k = -1;
        if (g.notePriority == PriorityLowest)
            k = channel->findHeldKey(all) == MvPlug::Channel::kNone ? -1 : channel->findHeldKey(all);
        else if (g.notePriority == PriorityHighest)
            k = channel->findHeldKeyDown(all) == MvPlug::Channel::kNone ? -1 : channel->findHeldKeyDown(all);
        else
            k = channel->nextHeldKey(MvPlug::Channel::kNone);
        while (k >= 0) {
            const int v = channel->keys[std::size_t(k)].velocity;
            // The cast turns a negative sum into a large one, so a single test rejects both ends:
            // key 5 with a transpose of -12 gives -7, which becomes 249.
            const int tk = std::uint8_t(k + transpose);
            bool ok = tk <= 127 && g.playsNote(tk, v);
            // The switcher is asked through the separate test voice, so a key it rejects leaves
            // this voice's bindings and modulators untouched.
            if (ok && g.switcher() && g.switcher()->enabled)
                ok = plugin.testVoice().start(plugin, *channel, *slot, g, std::uint8_t(k), std::uint8_t(v), 0,
                                              0, true);
            if (ok) {
                // A serial is used up only for a key that has passed the tests.
                const std::uint32_t s = ++plugin.voiceSerial();
                if (start(plugin, *channel, *slot, g, std::uint8_t(k), std::uint8_t(v),
                          channel->keys[std::size_t(k)].detune, s, false))
                    return;
            }
            if (g.notePriority == PriorityLowest) {
                MvPlug::Channel::KeyRange r{};
                r.lowKey = std::int8_t(k + 1);
                // Stops at the top key, since k + 1 = 128 does not fit the signed 8-bit bound and
                // would be searched as a negative key. The branch for highest priority stops at 0
                // for the same reason at the other end.
                if (k >= 127) break;
                const std::uint8_t n = channel->findHeldKey(r);
                k = n == MvPlug::Channel::kNone ? -1 : n;
            } else if (g.notePriority == PriorityHighest) {
                if (k <= 0) break;
                MvPlug::Channel::KeyRange r{};
                r.highKey = std::int8_t(k - 1);
                const std::uint8_t n = channel->findHeldKeyDown(r);
                k = n == MvPlug::Channel::kNone ? -1 : n;
            } else {
                k = channel->nextHeldKey(std::uint8_t(k));
            }
        }
    }
    // Sostenuto is tested first, so a note it holds returns without being marked HeldBySustain,
    // even if both pedals are down.
    if (flags & HeldBySostenuto) return;
    if (channel->isSustainDown()) {
        flags |= HeldBySustain;
        return;
    }
    aeg.release();
    env1.release();
    env2.release();
    // Playback moves on to the release loop; an index of -1 means the wave runs on without a loop.
    loopIndex = releaseLoopIndex;
}

// Needs group, channel and a switcher to be set, which start() sees to before calling. Each call
// draws a new random value, so asking twice about the same key may give different answers.
bool Voice::switcherPasses(Zelvic& plugin, int key, int, int) {
    const Switcher& s = *group->switcher();
    Switcher::NoteContext n;
    n.random = plugin.randomValue();
    n.tempo = plugin.transport().tempo;
    switch (s.roundRobinSource) {
        case RoundRobinSource::Program:
            n.counter = program ? program->roundRobin : 0;
            break;
        case RoundRobinSource::Midi:
            n.counter = channel->keyNoteCounters[std::size_t(key & 127)];
            break;
        default:
            n.counter = group->roundRobin;
            break;
    }
    // The context points into this local array, so it is valid only until this method returns.
    std::int8_t velocities[128];
    for (int k = 0; k < 128; ++k) velocities[k] = channel->keys[std::size_t(k)].velocity;
    n.keyVelocity = velocities;
    n.newestKey = channel->headKey();
    n.lastKeyInRange = Switcher::NoKey;
    if (s.keySwitchActive()) {
        std::uint8_t k = channel->newestKey;
        // Follows the links from the newest key to older ones, so the first match is the latest
        // key in range. An index of 128 or more ends the chain, and the guard ends the walk after
        // 128 steps even if the links form a ring.
        for (int guard = 0; k < 128 && guard < 128; ++guard) {
            if (s.inKeyRange(std::int8_t(k)) && channel->keys[k].velocity >= 0) {
                n.lastKeyInRange = std::int8_t(k);
                break;
            }
            k = channel->keys[k].previous;
        }
    }
    return s.passesNoteTests(n);
}

// Picks a column or row of the wave matrix, either from a modulation source against thresholds or
// from a round robin counter. The source path uses the velocity member, so start() must have
// stored the new velocity by then.
int Voice::axisIndex(Zelvic& plugin, int source, bool invert, std::uint32_t rrSource, int count,
                     const std::int8_t* thresholds, int tkey) {
    if (count <= 0) return 0;
    int index = 0;
    if (source != 0 && source != 20) {
        float store = 0;
        const float* v = sourceValue(plugin, store, source, tkey, velocity, true);
        const float value = v ? *v : 0.0f;
        // Both kinds of source are brought to 0 to 127: a bipolar 0 lands at 63.5 and so does a
        // unipolar 0.5.
        const double u =
            isBipolarSource(plugin, source) ? (double(value) + 1) * 127 * 0.5 : double(value) * 127;
        const int r = int(std::lround(u));
        index = 0;
        // Scanning from the top finds the last threshold not above the value, which expects them
        // in rising order. With 0, 43 and 85, a value of 64 gives index 1. If none fits, index 0
        // stays.
        for (int i = count - 1; i >= 0; --i)
            if (int(std::uint8_t(thresholds[i])) <= r) {
                index = i;
                break;
            }
    } else {
        std::uint8_t c;
        switch (rrSource) {
            case 1:
                c = group->roundRobin;
                break;
            case 2:
                c = program ? program->roundRobin : 0;
                break;
            case 3:
                c = channel->keyNoteCounters[std::size_t(key & 127)];
                break;
            default:
                c = matrix->roundRobin;
                break;
        }
        // Counters count from one: with three cells, 1 gives index 0, 3 gives 2 and 4 wraps to 0.
        // The unsigned arithmetic keeps the index in range even for a counter of 0.
        index = int((std::uint32_t(c) - 1u) % std::uint32_t(count));
    }
    if (invert) index = count - 1 - index;
    return index;
}

// Returns true if the note sounds or, with testOnly, if the group's switcher would let it. A false
// result can come before anything is bound, when note priority refuses the key, or after stop(),
// when there is no wave to play.
bool Voice::start(Zelvic& plugin, Channel& ch, ProgramSlot& sl, Group& g, std::uint8_t key_, std::uint8_t vel,
                  std::int8_t detune, std::uint32_t serial_, bool testOnly) {
    // A voice (re)starts at the frame of the event that starts it.
    if (!testOnly) renderedTo = plugin.pieceFrame();
    const int transpose = int(sl.transpose.value);
    const int tkey = std::uint8_t(key_ + transpose) & 0xFF;
    const Switcher* sw = g.switcher();
    if (testOnly) {
        group = &g;
        channel = &ch;
        program = sl.program();
        if (!sw || !sw->enabled) return true;
        if (!switcherPasses(plugin, key_, vel, tkey)) return false;
        // Without a source to test, the note tests alone decide. Otherwise the test voice goes on
        // through the bindings and rows, because the source value needs them.
        if (sw->source == 0) return true;
    }
    // A voice that is not fresh is played legato: its envelopes, LFOs and filter history run on
    // and only wave, pitch and gain are worked out anew. A choke group forces a fresh start even
    // in a monophonic group.
    const bool fresh = aeg.stage == AmpEnvelope::Free || aeg.stage == AmpEnvelope::Release ||
                       g.polyMode == Poly || g.chokeGroup != 0;
    if (!testOnly) {
        if (!fresh && !(flags & KeyReleased)) {
            // The same key is refused as well, since 60 is not below 60; only a strictly lower key
            // takes over, or a strictly higher one below.
            if (g.notePriority == PriorityLowest && !(int(key_) < int(std::uint8_t(key)))) return false;
            if (g.notePriority == PriorityHighest && !(int(key_) > int(std::uint8_t(key)))) return false;
        }
        if (fresh && aeg.stage != AmpEnvelope::Free) {
            Voice* f = plugin.findFreeVoice();
            if (f != plugin.noVoice() && f != this) {
                *f = *this;
                f->fastRelease(plugin);
            }
        }
    }
    // The clocks run on from where their owed steps take them.
    catchUpIdle();
    // Saved now because the bindings below overwrite them; step 14 needs them to carry the playing
    // position into a new wave.
    MvPlug::Wave* const oldWave = wave;
    const double oldPosition = position;
    const std::int32_t oldLoop = loopIndex;

    // 4. Bindings.
    sums.fill(0);
    volumeOffset = panOffset = gain = 0;
    insertOffsets[0] = insertOffsets[1] = 0;
    sendOffsets[0] = sendOffsets[1] = sendOffsets[2] = 0;
    program = sl.program();
    group = &g;
    channel = &ch;
    slot = &sl;
    direction = 0;
    smoothingCountdown = 0;
    declickCountdown = 0;
    delay = 0;
    // The group's output wins over the slot's, and an index outside the table falls back to the
    // first bus.
    std::uint8_t out = g.output != OutputBus::NoIndex ? g.output : sl.output;
    if (out >= OutputBusTable::Count) out = 0;
    output = &plugin.outputs[out];
    const std::uint8_t defaultCurve = plugin.settings().velocityCurve;
    // Zero means not set, so the choice passes from group to slot to the plugin setting and ends
    // at the linear curve 1.
    curve = g.velocityCurve    ? g.velocityCurve
            : sl.velocityCurve ? sl.velocityCurve
            : defaultCurve     ? defaultCurve
                               : 1;
    const float c = velocityCurve(curve, vel);
    const float s = g.velocity;
    // The group's velocity amount blends between full gain and the curve. With c = 0.25, an amount
    // of 1 gives 0.25 and 0 gives 1. A negative amount turns it round: -0.5 gives 0.875, and
    // harder notes get quieter.
    gain = s >= 0 ? 1 - (1 - c) * s : 1 + c * s;
    const Split& split = g.splitAt(tkey);
    if (!testOnly) {
        FX::Insert* unit = g.insert();
        if (!unit) {
            // A processor already held for the same unit is kept, so only a change of unit draws
            // on the pool.
            insert.reset();
        } else if (!insert || insert->unit != unit) {
            // From the pool filled off the audio thread; none left means no insert for this note.
            insert.reset(plugin.takeInsertProcessor(*unit));
        }
    }
    // 5.
    updateModulators(plugin, true);
    // 6.
    serial = serial_;
    wave = &split.wave();
    loopIndex = split.sustainLoop;
    releaseLoopIndex = split.releaseLoop;
    matrix = &split.waveMatrix();
    // In octaves: a song at 120 against a wave at 60 gives 1. A wave tempo of 0 means no ratio and
    // avoids the division.
    tempoRatio = wave->tempo != 0 ? float(std::log2(plugin.transport().tempo / double(wave->tempo))) : 0.0f;
    velocity = std::int8_t(vel);
    // 7. Modulator and controller rows.
    buildRoutingTable(plugin, tkey, vel);
    listWatched();
    // 8. Restart.
    const MvPlug::Modulation::Context ctx = plugin.modulationContext();
    if (fresh) {
        aeg.trigger();
        env1.trigger();
        env2.trigger();
        Voice* partnerGroup = nullptr;
        Voice* partnerProgram = nullptr;
        for (Voice* v = plugin.voicesBegin(); v != plugin.activeVoiceEnd(); ++v) {
            if (v == this || !v->isActive()) continue;
            if (!partnerGroup && v->group == group) partnerGroup = v;
            if (!partnerProgram && v->program == program) partnerProgram = v;
        }
        auto partner = [&](std::uint8_t sync, auto member) -> const MvPlug::Modulation::LFO* {
            Voice* p = sync == 2 ? partnerGroup : sync == 3 ? partnerProgram : nullptr;
            if (!p) return nullptr;
            // The partner's clocks may lag behind with owed steps, so they are brought up to date
            // before this voice syncs to them.
            p->catchUpIdle();
            return &(p->*member);
        };
        lfo1.restart(ctx, g.lfo1, g.lfo1.sync, partner(g.lfo1.sync, &Voice::lfo1));
        lfo2.restart(ctx, g.lfo2, g.lfo2.sync, partner(g.lfo2.sync, &Voice::lfo2));
        seq1.restart(ctx, g.seq1, g.seq1.sync, partner(g.seq1.sync, &Voice::seq1));
        seq2.restart(ctx, g.seq2, g.seq2.sync, partner(g.seq2.sync, &Voice::seq2));
        seq3.restart(ctx, g.seq3, g.seq3.sync, partner(g.seq3.sync, &Voice::seq3));
    }
    // 9. Note-fixed rows, bound after the restart, frozen into the voice.
    freezeRows(plugin, tkey);
    chooseIdleClocks();
    // 10.
    if (testOnly) {
        float store = 0;
        const float* v = sourceValue(plugin, store, sw->source, tkey, vel, true);
        if (!v) return sw->passesSourceTest(0);
        return sw->passesSourceTest(Switcher::sourceScale(*v, isBipolarSource(plugin, sw->source)));
    }
    // 11. A wave-matrix cell.
    if (wave == &MvPlug::Wave::none() && matrix != &WaveMatrix::none() && matrix->columns() > 0 &&
        matrix->rows() > 0) {
        // Advanced before the axes are read, as axisIndex() subtracts one from the counter. Test
        // starts have returned by now, so they do not use up a step.
        matrix->advanceRoundRobin();
        const int cols = matrix->columns(), rws = matrix->rows();
        const auto* th = reinterpret_cast<const std::int8_t*>(matrix->thresholds.data());
        // One table holds the column thresholds followed by the row thresholds: 4 columns and 2
        // rows need 6 entries, with the rows starting at index 4. A shorter table selects cell 0,
        // 0.
        const bool thOk = matrix->thresholds.size() >= std::size_t(cols + rws);
        const int col = thOk ? axisIndex(plugin, matrix->xAxis.source, matrix->xAxis.invert,
                                         matrix->xAxis.roundRobinSource, cols, th, tkey)
                             : 0;
        const int row = thOk ? axisIndex(plugin, matrix->yAxis.source, matrix->yAxis.invert,
                                         matrix->yAxis.roundRobinSource, rws, th + cols, tkey)
                             : 0;
        const Cell& cell = matrix->cell(col, row);
        wave = &cell.wave();
        loopIndex = cell.sustainLoop;
        releaseLoopIndex = cell.releaseLoop;
        cellColumn = std::uint8_t(col);
        cellRow = std::uint8_t(row);
    }
    // 12.
    if (wave == &MvPlug::Wave::none() || wave->end <= wave->start || wave->frames() == 0) {
        stop();
        return false;
    }
    // 13.
    rateFactor = float(wave->sampleRate) / 44100.0f;
    // From here on a loopIndex of 0 or more is a valid index into the wave's loops, which the
    // steps below rely on without checking again.
    if (g.playMode == PlayOneshot || g.playMode == PlayRelease || loopIndex < -1 ||
        (loopIndex >= 0 && std::size_t(loopIndex) >= wave->loops.size()))
        loopIndex = -1;
    // 14. Position.
    if (fresh) {
        filter.history[0][0] = filter.history[0][1] = filter.history[1][0] = filter.history[1][1] = {};
        // The smoothers begin at the current values, so a fresh note does not sweep in from the
        // cutoff and resonance of the one before.
        filter.cutoffSmoothing.state = filter.cutoff;
        filter.resonanceSmoothing.state = filter.resonance;
        if (insert) insert->reset();
        position = wave->start;
    } else if (oldWave != wave && oldWave) {
        const MvPlug::Wave& w0 = *oldWave;
        const MvPlug::Wave& w1 = *wave;
        double p = oldPosition;
        if (oldLoop >= 0 && loopIndex >= 0 && std::size_t(oldLoop) < w0.loops.size()) {
            const MvPlug::Loop& l0 = w0.loops[std::size_t(oldLoop)];
            // Inside the old loop the two positions have no useful relation, so playback enters
            // the new wave at its own loop.
            if (l0.start <= p && p < l0.end) p = w1.loops[std::size_t(loopIndex)].start;
        }
        if (p >= w1.end) {
            // Past the end of the new wave it goes to the loop start or, without a loop, is scaled
            // by length: with both waves starting at 0, frame 20000 of 40000 becomes 5000 of
            // 10000.
            if (loopIndex >= 0)
                p = w1.loops[std::size_t(loopIndex)].start;
            else if (w0.end > w0.start)
                p = w1.start + p * double(w1.end - w1.start) / double(w0.end - w0.start);
            else
                p = w1.start;
        }
        position = p;
        if (oldPosition < w0.frames()) {
            // Keeps the last output level and its step per frame for smoothing the jump between
            // waves over 64 frames, scaled by the rate ratio. A mono wave supplies its one channel
            // to both sides.
            declickCountdown = std::uint32_t(64.0 * plugin.transport().rateRatio);
            for (int c2 = 0; c2 < 2; ++c2) {
                const int src = c2 < w0.channels() ? c2 : 0;
                declickStart[c2] = lastOutput[src];
                declickSlope[c2] = lastOutput[src] - previousOutput[src];
            }
        }
    }
    // 15.
    if (loopIndex >= 0) {
        const MvPlug::Loop& l = wave->loops[std::size_t(loopIndex)];
        if (l.mode == MvPlug::Loop::Slice || l.mode == MvPlug::Loop::PinnedSlice) position = l.start;
    }
    // 16. Pitch.
    const int root = split.hasRoot() ? split.root() : 60;
    const int fine = split.fine();
    const int tuning = g.tuning >= 0 && g.tuning < int(keyTrackingCents.size()) ? g.tuning : TuningNormal;
    const float tune = float(keyTrackingCents[std::size_t(tuning)]);
    // All pitches are in octaves. With tracking at 100 cents per key, key 72 over root 60 gives
    // (72 - 60) * 100 / 1200 = 1.
    const float base =
        float(g.fine) / 1200.0f + float(g.coarse) / 12.0f - (float(root) * tune - float(fine)) / 1200.0f;
    const float slotDetune = float(sl.detune.value);
    pitch = clampPitch(pitch + float(tkey) * tune / 1200.0f + base + slotDetune / 1200.0f +
                       float(detune) / 1200.0f);
    // 17.
    const std::int8_t prev = key;
    key = std::int8_t(key_);
    glidePitch = pitch;
    aftertouch = 0;
    glideStep = 0;
    // 18. Glide.
    if (g.glide != 0 || sums[SumGlide] != 0) {
        int from = prev;
        if (from < 0) from = g.polyMode == Poly ? ch.nextHeldKey(key_) : -1;
        if (from >= 0 && from != int(key_)) {
            // The Glide sum is in 44.1 kHz frames; it lengthens or shortens the glide time.
            const double seconds =
                double(MvPlug::Filters::FreqParam::toKHz(g.glide)) + double(sums[SumGlide]) / 44100.0;
            const double r = seconds > 0 ? 1.0 / (seconds * 44100.0) : 1.0;
            // Octaves per output frame, negative when gliding down. At a rate ratio of 1, going
            // from 48 to 60 in one second gives 1/44100 per frame; a time of zero or less covers
            // the distance in a single frame.
            glideStep = float((int(key_) - from) * r * plugin.transport().rateRatio / 12.0);
            glidePitch = clampPitch(float(std::uint8_t(from + transpose)) * tune / 1200.0f + base +
                                    slotDetune / 1200.0f);
        }
    }
    // 19.
    lastExponent = 0;
    pitchRatio = 1.0f;
    // 20.
    if (fresh) {
        if (g.start != 0 || sums[SumWaveStart] != 0) {
            const float s0 = g.start != 0 ? timeToSamples(g.start) : 0.0f;
            // The offset is in 44.1 kHz frames and rateFactor turns it into wave frames: 44100
            // becomes 48000 in a 48 kHz wave.
            position += double(sums[SumWaveStart] + s0) * rateFactor;
            if (position < wave->start) position = wave->start;
            if (position >= wave->end) {
                const MvPlug::Loop& l =
                    loopIndex >= 0 ? wave->loops[std::size_t(loopIndex)] : MvPlug::Loop::none;
                // A start beyond the end can still sound if a running loop reaches the end of the
                // wave; otherwise the note is given up.
                const bool loops = (l.mode == MvPlug::Loop::Forward || l.mode == MvPlug::Loop::Backward ||
                                    l.mode == MvPlug::Loop::Bidirectional) &&
                                   l.end >= wave->end;
                if (!loops) {
                    stop();
                    return false;
                }
            }
        }
        if (g.delay != 0 || sums[SumDelay] != 0) {
            const float d = g.delay != 0 ? timeToSamples(g.delay) : 0.0f;
            // Converted from 44.1 kHz frames to frames at the output rate: 4410 becomes 9600 at 96
            // kHz.
            delay = double(sums[SumDelay] + d) * plugin.transport().sampleRate / 44100.0;
        }
    }
    if (!std::isfinite(position)) position = wave->start;
    // 21.
    for (int i = 0; i < rowCount; ++i)
        if (rows[std::size_t(i)].destination) *rows[std::size_t(i)].destination = 0;
    // 22. Fades; a fade bound equal to its range bound has no width and no fade.
    const KeyRange& r = g.range;
    const KeyRange& f = g.fade;
    // The gain rises from 0 at the range bound to 1 at the fade bound: with a range from 36 and a
    // fade to 48, key 42 gets 6/12 = 0.5. Key and velocity fades multiply.
    if (tkey < f.lowKey && f.lowKey != r.lowKey) gain *= float(tkey - r.lowKey) / float(f.lowKey - r.lowKey);
    if (tkey > f.highKey && f.highKey != r.highKey)
        gain *= float(r.highKey - tkey) / float(r.highKey - f.highKey);
    if (vel < f.lowVelocity && f.lowVelocity != r.lowVelocity)
        gain *= float(int(vel) - r.lowVelocity) / float(f.lowVelocity - r.lowVelocity);
    if (vel > f.highVelocity && f.highVelocity != r.highVelocity)
        gain *= float(r.highVelocity - int(vel)) / float(r.highVelocity - f.highVelocity);
    // 23.
    flags &= std::uint8_t(~0x0F);
    return true;
}

}  // namespace ZV
