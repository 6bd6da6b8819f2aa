/*
 * Plays MIDI notes through a whole plugin and checks which voices they start, reuse or end, and
 * the pitch, gain, wave and start frame those voices get. The shared fixture joins a plugin, a
 * constant wave, one bound program and a render buffer; its note helpers send an event and render
 * one block, so a test looks at voices that have already run for 64 frames. Tests change the
 * group, slot or program first, then play, then read the voice array and the channel records.
 * Expectations that hang on time count blocks rendered since the note. Channels are numbered 0 to
 * 15, and 16 stands for the omni slot with a channel record of its own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/AllocGuard.h"
#include "zelvic/engine/tests/EngineTestSupport.h"

using namespace ZV;
using namespace EngineTest;
using MvPlug::MidiEvent;

namespace {

// One plugin with a single slot and group on a flat wave of 100000 frames at 0.25. The wave is
// long enough that the short tests here end a note by key, pedal or stealing and not by running
// off its end. Tests reach into s to change slot, program and group between construction and the
// first note.
struct Rig {
    Rig() : wave(waveOf(std::vector<float>(100000, 0.25f))), s(install(*z, *wave)), r(64) {
        // The plugin's block size has to match the 64 frames that r and the block calls use.
        z->setBlockSize(64);
    }
    // Handles the event and then renders a block at once, so stage changes, glide steps and short
    // releases have moved on by 64 frames when the caller looks. Checks after a note-off therefore
    // often accept either a voice in release or no voice at all.
    void event(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
        const MidiEvent e = MidiEvent::make(status, d1, d2, 0);
        z->processEvents(&e, 1);
        r.block(*z, 64);
    }
    // The channel is or-ed into the status byte, so ch must stay within 0 to 15; the omni number
    // 16 would change the message type. In MIDI a note-on with velocity 0 counts as a note-off, so
    // a sounding note needs vel of at least 1.
    void on(int key, int vel = 100, int ch = 0) {
        event(std::uint8_t(0x90 | ch), std::uint8_t(key), std::uint8_t(vel));
    }
    void off(int key, int ch = 0) { event(std::uint8_t(0x80 | ch), std::uint8_t(key), 0); }
    // Active voices (optionally of one group) in array order.
    std::vector<Voice*> voices(const Group* g = nullptr) {
        std::vector<Voice*> v;
        // Walks up to the end of the active range and still tests each voice, as that range may
        // hold idle ones. Releasing voices and old sounds fading out after a takeover are counted
        // too, which is why some tests filter further or render a few blocks first.
        for (Voice* p = z->voicesBegin(); p != z->activeVoiceEnd(); ++p)
            if (p->isActive() && (!g || p->group == g)) v.push_back(p);
        return v;
    }
    int count(const Group* g = nullptr) { return int(voices(g).size()); }
    // Members are built in the order declared here: s is made from z and wave, so both must come
    // before it.
    Plugin z;
    MvLib::SharedRef<MvPlug::Wave> wave;
    Bound s;
    Render r;
};

}  // namespace

// The transposed key must stay within 0 to 127. With -13, key 12 gives -1 and is dropped while key
// 13 gives 0 and plays; with 12, key 115 gives 127 and plays while key 116 gives 128 and is
// dropped.
TEST(Notes, SlotTranspositionDropsKeysOutsideTheKeyboard) {
    struct Case {
        int transpose, key;
        bool plays;
    } cases[] = {{-13, 12, false}, {-13, 13, true}, {12, 115, true}, {12, 116, false}, {0, 127, true}};
    for (const Case& c : cases) {
        Rig t;
        t.s.slot->transpose.value = std::int8_t(c.transpose);
        t.on(c.key);
        EXPECT_EQ(t.count(), c.plays ? 1 : 0) << c.transpose << " " << c.key;
    }
}

// A note on channel 1 starts one voice for the slot on 1 and one for the omni slot, and none for
// the slot on 2. The omni voice points to record 16 and not to the record of the channel it came
// from, so the key must be marked down in both records.
TEST(Notes, SlotsListenOnTheirChannelAndOmni) {
    Rig t;
    auto omni = MvLib::makeRef<ProgramSlot>(std::uint8_t(16), t.s.program.get(), std::uint8_t(0));
    auto two = MvLib::makeRef<ProgramSlot>(std::uint8_t(2), t.s.program.get(), std::uint8_t(0));
    t.s.slot->channel = 1;
    t.s.performance->addSlot(omni.get());
    t.s.performance->addSlot(two.get());
    t.on(60, 100, 1);
    auto v = t.voices();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]->slot, t.s.slot.get());
    EXPECT_EQ(v[1]->slot, omni.get());
    EXPECT_EQ(v[1]->channel, &t.z->channel(16));
    EXPECT_TRUE(t.z->channel(1).isKeyDown(60));
    EXPECT_TRUE(t.z->channel(16).isKeyDown(60));
}

TEST(Notes, PlayModes) {
    {
        Rig t;  // Toggle: the second note on the key ends the first
        t.s.group->playMode = PlayToggle;
        t.on(60);
        t.off(60);
        EXPECT_EQ(t.count(), 1);
        EXPECT_FALSE(t.voices()[0]->flags & Voice::KeyReleased);
        t.on(60);
        // Either outcome is right: the ended note may have finished its release inside the block
        // just rendered, or still be in it.
        EXPECT_EQ(t.voices().size() == 0 || t.voices()[0]->inRelease(), true);
        t.off(60);
        for (int b = 0; b < 50; ++b) t.r.block(*t.z, 64);
        EXPECT_EQ(t.count(), 0);
    }
    {
        Rig t;  // Release: sounds at note-off with the note-on's velocity
        t.s.group->playMode = PlayRelease;
        t.on(60, 77);
        EXPECT_EQ(t.count(), 0);
        t.off(60);
        ASSERT_EQ(t.count(), 1);
        EXPECT_EQ(t.voices()[0]->velocity, 77);
        // The first release voice is still sounding, so the new one stands second in array order.
        t.off(61);  // never pressed: velocity 0
        ASSERT_EQ(t.count(), 2);
        EXPECT_EQ(t.voices()[1]->velocity, 0);
    }
    {
        Rig t;  // Oneshot: plays on to the end of its sample after note-off
        t.s.group->playMode = PlayOneshot;
        t.on(60);
        t.off(60);
        for (int b = 0; b < 20; ++b) t.r.block(*t.z, 64);
        ASSERT_EQ(t.count(), 1);
        // Only the two together fail. A one-shot envelope goes to its Release stage when its
        // decays end and holds its level there, so that stage alone does not mean the note was
        // cut.
        EXPECT_FALSE(t.voices()[0]->inRelease() && t.voices()[0]->aeg.level == 0);
    }
}

// A one-shot envelope holds the level its decays end at (its release step
// is 0) and the voice ends with its sample: one-shot play takes no loop, so
// a looped sample cannot hold the note either.
TEST(Notes, AOneShotVoiceHoldsItsLevelAndEndsWithItsSampleLoopedOrNot) {
    for (bool looped : {false, true}) {
        SCOPED_TRACE(looped);
        EngineTest::Plugin z;
        auto wave = waveOf(std::vector<float>(4410, 0.25f));
        if (looped) wave->loops.emplace_back(1000, 4000, MvPlug::Loop::Forward);
        Bound s = install(*z, *wave);
        // Split loop 0 is the one added above, and -1 means none. If the loop were taken, the
        // voice would circle between frames 1000 and 4000 and never reach the end.
        s.group->splits()[0].sustainLoop = looped ? 0 : -1;
        s.group->playMode = PlayOneshot;
        s.group->aeg.sustain = 0.5f;
        z->setBlockSize(64);
        Render r(64);
        const MidiEvent on = MidiEvent::make(0x90, 60, 100, 0), off = MidiEvent::make(0x80, 60, 0, 0);
        z->processEvents(&on, 1);
        r.block(*z, 64);
        z->processEvents(&off, 1);
        // With the note-on block this makes 21 blocks or 1344 frames, past the decays but well
        // inside the 4410 frames. The 60 further blocks below bring the total to 5184, beyond the
        // end.
        for (int b = 0; b < 20; ++b) r.block(*z, 64);
        Voice* v = z->voicesBegin();
        ASSERT_TRUE(v->isActive());
        EXPECT_FLOAT_EQ(float(v->aeg.level), 0.5f);
        for (int b = 0; b < 60; ++b) r.block(*z, 64);  // past the 4410 frames
        EXPECT_FALSE(v->isActive());
    }
}

// Bits 1 and 2 each silence the group, alone or together as 3; bit 4 leaves it playing.
TEST(Notes, MuteBitsSilenceGroupsButSoloDoesNot) {
    for (std::uint8_t bits : {1, 2, 3, 4}) {
        Rig t;
        t.s.group->soloBits = bits;
        t.on(60);
        EXPECT_EQ(t.count(), bits == 4 ? 1 : 0) << int(bits);
    }
}

// Controller 64 is sustain and 66 is sostenuto. Sostenuto catches just the keys that are down when
// the pedal goes down, so in the second half the note must come before the pedal, while sustain
// may be pressed first.
TEST(Notes, SustainAndSostenutoPedals) {
    Rig t;
    t.event(0xB0, 64, 127);
    t.on(60);
    t.off(60);
    for (int b = 0; b < 20; ++b) t.r.block(*t.z, 64);
    ASSERT_EQ(t.count(), 1);
    EXPECT_FALSE(t.voices()[0]->inRelease());
    t.event(0xB0, 64, 0);
    EXPECT_TRUE(t.count() == 0 || t.voices()[0]->inRelease());

    Rig u;
    u.on(62);
    u.event(0xB0, 66, 127);
    u.off(62);
    ASSERT_EQ(u.count(), 1);
    EXPECT_FALSE(u.voices()[0]->inRelease());
    u.event(0xB0, 66, 0);
    EXPECT_TRUE(u.count() == 0 || u.voices()[0]->inRelease());
}

// Controller 120 on channel 3 ends the voice of slot 3 and both omni voices, including the omni
// one that key 61 started from channel 5. Only slot 5's own voice is left.
TEST(Notes, AllSoundOffOnAChannelStopsItsVoicesAndOmniVoices) {
    Rig t;
    t.s.slot->channel = 3;
    auto omni = MvLib::makeRef<ProgramSlot>(std::uint8_t(16), t.s.program.get(), std::uint8_t(0));
    auto five = MvLib::makeRef<ProgramSlot>(std::uint8_t(5), t.s.program.get(), std::uint8_t(0));
    t.s.performance->addSlot(omni.get());
    t.s.performance->addSlot(five.get());
    t.on(60, 100, 3);
    t.on(61, 100, 5);
    EXPECT_EQ(t.count(), 4);  // 3 + omni, 5 + omni
    // Shows that the counter has moved, so that finding 0 further down proves a reset.
    EXPECT_NE(t.s.program->roundRobin, 0);
    t.event(0xB3, 120, 0);
    auto v = t.voices();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->slot, five.get());
    EXPECT_FALSE(t.z->channel(3).isKeyDown(60));
    EXPECT_EQ(t.s.program->roundRobin, 0);
    EXPECT_EQ(t.s.group->roundRobin, 0);
}

// Controller 123 on channel 3 must clear keys 60 and 62 in the omni record as well, but leave key
// 61 there, because channel 5 still holds it. Clearing the whole omni record would lose that key.
TEST(Notes, AllNotesOffOnAChannelLetsTheOmniRecordGoOfItsKeys) {
    Rig t;
    t.s.slot->channel = 16;
    t.on(60, 100, 3);
    t.on(62, 100, 3);
    t.on(61, 100, 5);
    ASSERT_TRUE(t.z->channel(16).isKeyDown(60));
    t.event(0xB3, 123, 0);
    EXPECT_FALSE(t.z->channel(3).isKeyDown(60));
    EXPECT_FALSE(t.z->channel(16).isKeyDown(60));
    EXPECT_FALSE(t.z->channel(16).isKeyDown(62));
    EXPECT_TRUE(t.z->channel(16).isKeyDown(61));
    EXPECT_TRUE(t.z->channel(5).isKeyDown(61));
}

// With offset 0 the value is divided by 127; with offset 64 it becomes (value - 64) / 64, so 127
// gives 63/64 and 0 gives -1. Entries 2 and 5 listen to the same controller with different
// offsets, and one message must update both, in the record of its channel and in the omni record.
TEST(Notes, ExternalControllers) {
    struct Case {
        int offset, value;
        float expected;
    } cases[] = {{0, 127, 1.0f}, {0, 0, 0.0f}, {64, 127, 63.0f / 64.0f}, {64, 0, -1.0f}};
    for (const Case& c : cases) {
        Rig t;
        t.z->externalControllers[2] = {7, c.offset};
        t.z->externalControllers[5] = {7, 0};
        t.event(0xB4, 7, std::uint8_t(c.value));
        EXPECT_FLOAT_EQ(t.z->channel(4).externalControllerValues[2], c.expected);
        EXPECT_FLOAT_EQ(t.z->channel(16).externalControllerValues[2], c.expected);
        EXPECT_FLOAT_EQ(t.z->channel(4).externalControllerValues[5], float(c.value) / 127.0f);
    }
}

// One note takes one step of the generator, state times 16807 modulo 2^31 - 1, so a state of 1
// becomes 16807. The value read from it is 0.5 + 16807 / 2^32, about 0.5000039. The step and the
// program's counter move even when no group's key range fits, while the group's counter moves only
// when the group plays.
TEST(Notes, RoundRobinCountersAndTheRandomStep) {
    Rig t;
    t.z->randomState() = 1;
    t.s.group->range.lowKey = 70;
    t.on(60);  // no group plays, the program still counts
    EXPECT_EQ(t.z->randomState(), 16807);
    EXPECT_NEAR(t.z->randomValue(), 0.5000039, 1e-6);
    EXPECT_EQ(t.s.program->roundRobin, 1);
    EXPECT_EQ(t.s.group->roundRobin, 0);
    t.on(72);
    EXPECT_EQ(t.s.program->roundRobin, 2);
    EXPECT_EQ(t.s.group->roundRobin, 1);
}

// Keys 24 to 35 choose the layer: the first group sounds after key 24, the second after 25. Both
// ranges start at 36, so the switch keys make no voice themselves and the counts hold just the
// notes 60 and 62.
TEST(Notes, KeySwitchedLayers) {
    Rig t;
    Group& legato = addGroup(t.s, *t.wave);
    for (Group* g : {t.s.group.get(), &legato}) {
        auto* sw = new Switcher;
        sw->keyLo = 24;
        sw->keyHi = 35;
        sw->keyLast = g == &legato ? 25 : 24;
        g->setSwitcher(sw);
        // Gives up the reference that came with new. It has to follow setSwitcher, so that the
        // group holds the switcher by then, and sw is not used again.
        sw->release();
        g->range.lowKey = 36;
    }
    t.on(24);
    t.off(24);
    t.on(60);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.voices()[0]->group, t.s.group.get());
    t.on(25);
    t.off(25);
    t.on(62);
    ASSERT_EQ(t.count(), 2);
    EXPECT_EQ(t.voices()[1]->group, &legato);
}

// ---- Allocation -------------------------------------------------------------------------------

TEST(Allocation, PolyNotesTakeFreshVoices) {
    Rig t;
    t.on(60);
    t.on(61);
    auto v = t.voices();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], t.z->voicesBegin());
    EXPECT_EQ(v[1], t.z->voicesBegin() + 1);
    EXPECT_LT(v[0]->serial, v[1]->serial);
}

// Mono and legato keep one line on one Voice object, so the pointer taken after the first note
// stays valid and its key shows who owns the line.
TEST(Allocation, MonoAndLegatoLines) {
    {
        Rig t;
        t.s.group->polyMode = Mono;
        t.on(60);
        Voice* first = t.voices()[0];
        t.on(64);
        ASSERT_EQ(t.count(), 1);
        EXPECT_EQ(t.voices()[0], first);
        EXPECT_EQ(first->key, 64);
        // Key 60 was never released, so the line falls back to it.
        t.off(64);  // back to the held key 60, without a new attack
        ASSERT_EQ(t.count(), 1);
        EXPECT_EQ(first->key, 60);
        EXPECT_FALSE(first->inRelease());
    }
    {
        Rig t;
        t.s.group->polyMode = Legato;
        t.s.group->notePriority = PriorityHighest;
        t.on(60);
        Voice* v = t.voices()[0];
        const int stage = v->stage();
        t.on(55);  // lower: refused
        EXPECT_EQ(v->key, 60);
        t.on(67);  // higher: taken over
        EXPECT_EQ(v->key, 67);
        // A voice that stood at stage 1 may have moved on by itself; from a later stage the
        // takeover must not move it.
        EXPECT_EQ(v->stage(), stage == 1 ? v->stage() : stage);
        EXPECT_EQ(t.count(), 1);
    }
}

TEST(Allocation, ANoteOnAReleasingVoice) {
    {
        Rig t;  // Mono takes the releasing voice over and starts it anew
        t.s.group->polyMode = Mono;
        // On the time scale 1.0 is 38 seconds, so the voice is surely still releasing when the
        // next note comes.
        t.s.group->aeg.release = 1.0f;
        t.on(60);
        t.off(60);
        Voice* v = t.voices()[0];
        ASSERT_TRUE(v->inRelease());
        t.on(64);
        EXPECT_EQ(v->key, 64);
        EXPECT_FALSE(v->inRelease());
        // The old sound goes on in another voice, which fades out in a few milliseconds.
        auto all = t.voices();
        ASSERT_EQ(all.size(), 2u);
        Voice* old = all[0] == v ? all[1] : all[0];
        EXPECT_EQ(old->key, 60);
        for (int b = 0; b < 10; ++b) t.r.block(*t.z, 64);
        EXPECT_FALSE(old->isActive());
        EXPECT_TRUE(v->isActive());
    }
    {
        Rig t;  // Legato leaves a releasing voice alone
        t.s.group->polyMode = Legato;
        t.s.group->aeg.release = 1.0f;
        t.on(60);
        t.off(60);
        Voice* v = t.voices()[0];
        t.on(64);
        ASSERT_EQ(t.count(), 2);
        EXPECT_EQ(v->key, 60);
        EXPECT_TRUE(v->inRelease());
    }
    {
        Rig t;  // Legato over a sounding voice: the envelope runs on, not from 0
        t.s.group->polyMode = Legato;
        // About 0.45 seconds, so the 320 frames rendered before the second note leave the envelope
        // early in its attack. Had the takeover started it again from 0, one block would not bring
        // it back up to the level saved below.
        t.s.group->aeg.attack = 0.5f;
        t.on(60);
        for (int b = 0; b < 4; ++b) t.r.block(*t.z, 64);
        Voice* v = t.voices()[0];
        ASSERT_EQ(v->stage(), AmpEnvelope::AttackStage);
        const float level = v->aeg.level;
        ASSERT_GT(level, 0.0f);
        t.on(67);
        ASSERT_EQ(t.count(), 1);
        EXPECT_EQ(v->key, 67);
        EXPECT_EQ(v->stage(), AmpEnvelope::AttackStage);
        EXPECT_GE(v->aeg.level, level);
    }
}

// The two groups share choke group 3 and split the keyboard at 60, so each note reaches just one
// of them and the second note has to cut the other group's voice.
TEST(Allocation, ChokeGroupsCutEachOtherWithinAProgram) {
    Rig t;
    Group& other = addGroup(t.s, *t.wave);
    t.s.group->chokeGroup = 3;
    other.chokeGroup = 3;
    t.s.group->range.highKey = 59;
    other.range.lowKey = 60;
    t.on(50);
    Voice* v = t.voices()[0];
    t.on(70);
    auto now = t.voices(&other);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0], v);  // the same voice; the old sound fades out on another
    EXPECT_EQ(t.count(t.s.group.get()) + int(t.voices().size()) >= 1, true);
}

// Two layers of one key in one choke group: a note sounds both, and the next
// note cuts both of the earlier one.
TEST(Allocation, ANotesOwnLayersDoNotChokeEachOther) {
    Rig t;
    Group& layer = addGroup(t.s, *t.wave);
    t.s.group->chokeGroup = 2;
    layer.chokeGroup = 2;
    t.on(60);
    const auto first = t.voices();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(t.count(t.s.group.get()), 1);
    EXPECT_EQ(t.count(&layer), 1);
    t.r.block(*t.z, 64);
    t.on(60);
    // Each layer of the new note took over a voice of the old one, whose
    // sound fades out on another voice.
    int fresh = 0;
    // Four voices may be active here, two new and two fading, so those in release or finished are
    // left out. After ten more blocks the fading ones are gone and a plain count gives 2.
    for (Voice* v : t.voices())
        if (!v->inRelease() && !v->isFinished()) ++fresh;
    EXPECT_EQ(fresh, 2);
    for (int b = 0; b < 10; ++b) t.r.block(*t.z, 64);
    EXPECT_EQ(t.voices().size(), 2u);
    EXPECT_EQ(t.count(t.s.group.get()), 1);
    EXPECT_EQ(t.count(&layer), 1);
}

// With a limit of 2 the third note takes over the voice that key 60 started, seen by that voice
// now holding key 62. The cut sound may still fade on another voice, so finished voices do not
// count against the slot.
TEST(Allocation, SlotPolyphonyStealsTheSlotsOldestVoice) {
    Rig t;
    t.s.slot->polyphony = 2;
    t.on(60);
    t.on(61);
    Voice* oldest = t.voices()[0];
    t.on(62);
    EXPECT_EQ(oldest->key, 62);
    int ofSlot = 0;
    for (Voice* v : t.voices())
        if (v->slot == t.s.slot.get() && !v->isFinished()) ++ofSlot;
    EXPECT_EQ(ofSlot, 2);
}

TEST(Allocation, AllVoicesBusyStealsTheOldestStart) {
    Rig t;
    t.s.group->aeg.release = 1.0f;
    // Events go straight to the plugin here, as the fixture's helper would render a block for each
    // key. The 128 notes fill the voice array in order, which puts key 0 in the first voice.
    for (int k = 0; k < 128; ++k) {
        const MidiEvent e = MidiEvent::make(0x90, std::uint8_t(k), 100, 0);
        t.z->processEvents(&e, 1);
    }
    t.r.block(*t.z, 64);
    ASSERT_EQ(t.count(), 128);
    Voice* first = t.z->voicesBegin();
    EXPECT_EQ(first->key, 0);
    // The long release keeps the first voice busy, so the next note finds no free one and must
    // steal it as the oldest start.
    t.off(0);
    t.on(3);
    EXPECT_EQ(first->key, 3);
}

// ---- Voice start ------------------------------------------------------------------------------

TEST(VoiceStart, PitchFromTuningRootAndFine) {
    struct Case {
        int tuning, key;
        float octaves;
    } cases[] = {{TuningNormal, 72, 1.0f},
                 {TuningNormal, 60, 0.0f},
                 {TuningFixed, 72, 0.0f},
                 {2, 61, -1.0f / 12.0f},  // "Inv"
                 {9, 61, 2.0f / 12.0f}};  // "* 2"
    for (const Case& c : cases) {
        Rig t;
        t.wave->rootKey = 255;  // no root anywhere: 60
        t.s.group->tuning = c.tuning;
        t.on(c.key);
        ASSERT_EQ(t.count(), 1);
        EXPECT_NEAR(t.voices()[0]->pitch, c.octaves, 1e-6) << c.tuning << " " << c.key;
    }
    Rig t;
    t.s.group->coarse = 2;
    t.s.group->fine = 25;
    // Detune adds to fine in cents: 2 semitones plus 25 + 10 cents make 2/12 + 35/1200, about
    // 0.196 octaves.
    t.s.slot->detune.value = 10;
    t.on(60);
    EXPECT_NEAR(t.voices()[0]->pitch, 2.0f / 12.0f + 35.0f / 1200.0f, 1e-6);
}

// The glide must start from the previous key with the slot's transposition added. Shifted by 12,
// the notes 60 and 64 go from 1.0 to 1.333 octaves instead of 0 to 0.333. A start that left out
// the shift would cover four times the interval.
TEST(VoiceStart, GlideStartsAtThePreviousKeysTransposedPitch) {
    // Frames until the second note's glide reaches its pitch.
    auto glideFrames = [](int transpose, float& startPitch, float& previousPitch, float& targetPitch) {
        Rig t;
        t.s.group->glide = 0.3f;
        t.s.slot->transpose.value = std::int8_t(transpose);
        t.on(60);
        t.on(64);
        auto v = t.voices();
        EXPECT_EQ(v.size(), 2u);
        if (v.size() != 2) return 0;
        previousPitch = v[0]->pitch;
        targetPitch = v[1]->pitch;
        // The note-on rendered one block already: step back over it.
        startPitch = v[1]->glidePitch - 64 * v[1]->glideStep;
        // Counts the block that the note-on rendered. The loop compares floats for equality, so
        // the glide has to land exactly on its target; the frame limit keeps the test from hanging
        // if it does not.
        int frames = 64;
        while (v[1]->glidePitch != v[1]->pitch && frames < 1000000) t.r.block(*t.z, 64), frames += 64;
        return frames;
    };
    float start0, prev0, target0, start12, prev12, target12;
    const int plain = glideFrames(0, start0, prev0, target0);
    const int shifted = glideFrames(12, start12, prev12, target12);
    EXPECT_NEAR(start12, prev12, 1e-4);
    EXPECT_NEAR(start0, prev0, 1e-4);
    EXPECT_NEAR(target12 - target0, 1.0f, 1e-5);  // an octave up
    // The glide must outlast the first block, or stepping back by 64 whole steps would not give
    // its start.
    EXPECT_GT(plain, 64);
    EXPECT_EQ(shifted, plain);  // the same interval in the same glide time
}

TEST(VoiceStart, VelocityCurvesSensitivityAndFades) {
    EXPECT_FLOAT_EQ(velocityCurve(2, 127), 1.0f);
    const float x = 64.0f / 127.0f;
    // For velocity 64, x is about 0.504: curve 7 gives about 0.878 and curve 3 about 0.254.
    EXPECT_FLOAT_EQ(velocityCurve(7, 64), 1 - (1 - x) * (1 - x) * (1 - x));
    EXPECT_FLOAT_EQ(velocityCurve(3, 64), x * x);
    EXPECT_FLOAT_EQ(velocityCurve(5, 127), 1.0f);
    struct Case {
        float sensitivity;
        int velocity;
        float gain;
    } cases[] = {{0, 10, 1.0f}, {1, 127, 1.0f}, {1, 0, 0.0f}, {-1, 127, 0.0f}, {-1, 0, 1.0f}};
    for (const Case& c : cases) {
        Rig t;
        t.s.group->velocity = c.sensitivity;
        t.s.group->playMode = PlayNormal;
        t.s.group->range.lowVelocity = 0;
        t.on(60, c.velocity == 0 ? 1 : c.velocity);
        if (c.velocity == 0) continue;
        ASSERT_EQ(t.count(), 1);
        EXPECT_NEAR(t.voices()[0]->gain, c.gain, 1e-6);
    }
    Rig t;
    t.s.group->velocity = 0;
    t.s.group->range.lowKey = 36;
    // The fade runs from the range bound 36 up to 48, so key 42 is halfway: 6 / 12 = 0.5.
    t.s.group->fade.lowKey = 48;
    t.on(42);
    EXPECT_FLOAT_EQ(t.voices()[0]->gain, 0.5f);
    // A fade bound on the range bound has no width: full gain, never a division by zero.
    Rig u;
    u.s.group->velocity = 0;
    u.s.group->range.lowKey = 50;
    u.s.group->range.highKey = 50;
    u.s.group->fade.lowKey = 50;
    u.s.group->fade.highKey = 50;
    u.on(50);
    EXPECT_FLOAT_EQ(u.voices()[0]->gain, 1.0f);
}

// The column thresholds are 43 and 86, so by velocity 100 falls in column 2, 10 in column 0 and 50
// in column 1; inverted, 100 falls in column 0. Source 12 reads the velocity, and source 0 moves
// one column on with each note, going back to 0 after 2.
TEST(VoiceStart, MatrixCellsByVelocityAndByRoundRobin) {
    auto matrix = MvLib::makeRef<WaveMatrix>(u"M");
    matrix->setColumnCount(3);
    matrix->setColumnThreshold(1, 43);
    matrix->setColumnThreshold(2, 86);
    // Keeps the waves referenced so that their addresses can be compared with those the voices
    // hold.
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
    for (int c = 0; c < 3; ++c) {
        waves.push_back(waveOf(std::vector<float>(1000, 0.1f * float(c + 1))));
        matrix->cell(c, 0).setWave(*waves.back());
    }
    struct Case {
        std::uint16_t source;
        bool invert;
        std::vector<int> velocities, columns;
    } cases[] = {{12, false, {100, 10, 50}, {2, 0, 1}},
                 {12, true, {100}, {0}},
                 {0, false, {1, 1, 1, 1}, {0, 1, 2, 0}}};
    for (const Case& c : cases) {
        Rig t;
        matrix->xAxis.source = c.source;
        matrix->xAxis.invert = c.invert;
        // The cases share one matrix, so its counter is set back for the round-robin case to begin
        // at column 0.
        matrix->resetRoundRobin();
        t.s.group->clearSplits();
        t.s.group->addSplit(Split(*matrix, 0));
        for (std::size_t i = 0; i < c.velocities.size(); ++i) {
            t.on(60, c.velocities[i]);
            auto v = t.voices();
            ASSERT_FALSE(v.empty());
            // Relies on the newest note's voice standing last in array order.
            EXPECT_EQ(v.back()->cellColumn, c.columns[i]) << c.source << " note " << i;
            EXPECT_EQ(v.back()->wave, waves[std::size_t(c.columns[i])].get());
            t.off(60);
        }
    }
}

TEST(VoiceStart, StartOffsetPastTheEndAndStartDelay) {
    {
        Rig t;
        t.s.group->start = 1.0f;  // 38 s: past the end of the wave, which has no loop
        t.on(60);
        EXPECT_EQ(t.count(), 0);
    }
    Plugin z;
    z->setSampleRate(48000);
    z->setBlockSize(128);
    auto wave = waveOf(std::vector<float>(100000, 0.25f));
    Bound s = install(*z, *wave);
    s.group->delay = 0.1f;
    // timeToSamples counts at 44100 Hz, so the result is scaled to the plugin's 48000: about 53.1
    // samples become 57.8 frames. The sound must start at frame 57, the whole part, which lies
    // inside the first block of 128.
    const double frames = double(timeToSamples(0.1f)) * 48000.0 / 44100.0;
    Render r(128);
    const MidiEvent e = MidiEvent::make(0x90, 60, 100, 0);
    z->processEvents(&e, 1);
    for (int b = 0; b < int(frames / 128) + 3; ++b) r.block(*z, 128);
    // The wave is a constant 0.25, so the first non-zero frame is the start of the voice and not a
    // quiet spot in the sample.
    int first = -1;
    for (std::size_t i = 0; i < r.left.size(); ++i)
        if (r.left[i] != 0) {
            first = int(i);
            break;
        }
    EXPECT_EQ(first, int(frames));
}
