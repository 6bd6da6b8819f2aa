/*
 * Checks the starting values and equality of a group's sound settings, the search for a free
 * modulation slot, and the conditions that let a switcher pass a note. The switcher tests reuse
 * one note context and change a field at a time, so later expectations depend on values set
 * earlier in the test.
 */
#include "zelvic/model/GroupParams.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "zelvic/model/Switcher.h"

using namespace ZV;

TEST(GroupParams, Defaults) {
    GroupSoundParams s;
    EXPECT_EQ(s.amp, 0.5f);
    EXPECT_EQ(s.velocity, 1.0f);
    EXPECT_EQ(s.lfo1.amp, 1.0f);
    EXPECT_EQ(s.lfo1.sync, 1);
    EXPECT_EQ(s.lfo1.type, 1);
    EXPECT_EQ(s.seq2.amp, 1.0f);
    EXPECT_TRUE(s.seq3.values.empty());
    EXPECT_NEAR(s.lfo2.rate, 0.2765, 1e-4);
    EXPECT_NEAR(s.env1.time2, 0.57747, 1e-4);  // 1000 ms on the time scale
    EXPECT_EQ(s.filter.freq, 1.0f);
    EXPECT_TRUE(s.modulation[15].enabled);
    // The base type starts with amp 0, while the LFOs inside a group start at 1, so the group's
    // settings must raise it themselves.
    LfoParamsBase base;
    EXPECT_EQ(base.amp, 0.0f);

    GroupSoundParams t;
    EXPECT_EQ(s, t);
    t.lfo2.rate2 = 0.1f;  // no document stores it, yet it counts
    EXPECT_NE(s, t);
    t = s;
    t.seq1.values = {1, 2};
    EXPECT_NE(s, t);

    GroupRangeParams r(u"G");
    EXPECT_EQ(r.tuning, TuningNormal);
    EXPECT_EQ(r.output, 12);
    EXPECT_EQ(r.fade.highKey, 127);
    EXPECT_EQ(keyTrackingCents[TuningFixed], 0);
    EXPECT_EQ(keyTrackingCents[2], -100);
}

TEST(GroupParams, AllocModulationSlot) {
    GroupSoundParams s;
    // These three slots have an amount of 0.5 and count as taken, so the search has to pass them
    // and stop at index 3.
    for (int i = 0; i < 3; ++i) {
        s.modulation[i].source = 1;
        s.modulation[i].destination = 21;
        s.modulation[i].amount = 0.5f;
    }
    s.modulation[3] = {4, 0, 19, 0.0f, 0.0f, true, true};  // amount 0, no via: free
    ModulationSlot& m = s.allocModulationSlot(12);
    EXPECT_EQ(&m, &s.modulation[3]);
    EXPECT_EQ(m.source, 12);
    EXPECT_EQ(m.destination, 19);  // kept
    EXPECT_TRUE(m.frozen);         // kept

    GroupSoundParams full;
    for (auto& slot : full.modulation) slot = {1, 2, 3, 0.0f, 0.5f, false, true};  // via carries it
    // Kept to show that a failed request changes nothing before it throws.
    GroupSoundParams before = full;
    try {
        full.allocModulationSlot(5);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "All modulation slots used");
    }
    EXPECT_EQ(full, before);
    // A disabled slot counts as free even though its via amount is still set, and it is enabled
    // again when handed out.
    full.modulation[7].enabled = false;
    EXPECT_EQ(&full.allocModulationSlot(5), &full.modulation[7]);
    EXPECT_TRUE(full.modulation[7].enabled);
}

TEST(Switcher, Conditions) {
    // Velocity per key, where 0 means the key is up. The context holds just a pointer, so later
    // writes to this array show in the next test call.
    std::int8_t vel[128] = {};
    Switcher::NoteContext n;
    n.keyVelocity = vel;
    Switcher def;
    EXPECT_TRUE(def.passesNoteTests(n));
    EXPECT_TRUE(def.passesSourceTest(77));
    EXPECT_EQ(Switcher(), def);

    // The lower bound is included and the upper one is not, so 0.5 goes to hi alone and two
    // adjoining ranges leave neither a gap nor an overlap.
    Switcher lo, hi;
    lo.randLo = 0, lo.randHi = 0.5f;
    hi.randLo = 0.5f, hi.randHi = 1;
    n.random = 0.5f;
    EXPECT_FALSE(lo.passesNoteTests(n));
    EXPECT_TRUE(hi.passesNoteTests(n));
    n.random = 0.49f;
    EXPECT_TRUE(lo.passesNoteTests(n));

    Switcher a, b;
    a.seqLength = b.seqLength = 2;
    a.seqPos = 1, b.seqPos = 2;
    // The position is (counter - 1) mod length, counted from 1: counter 3 with length 2 gives 2
    // mod 2 = 0, so position 1 plays.
    for (int c = 1; c <= 6; ++c) {
        n.counter = std::uint8_t(c);
        EXPECT_EQ(a.passesNoteTests(n), c % 2 == 1) << c;
        EXPECT_EQ(b.passesNoteTests(n), c % 2 == 0) << c;
    }
    Switcher three;
    three.seqLength = 3, three.seqPos = 1;
    n.counter = 0;  // wrapped: 4294967295 mod 3 == 0
    EXPECT_TRUE(three.passesNoteTests(n));
    n.counter = 1;

    Switcher tempo;
    tempo.bpmLo = 100, tempo.bpmHi = 140;
    n.tempo = 140;
    EXPECT_FALSE(tempo.passesNoteTests(n));
    n.tempo = 100;
    EXPECT_TRUE(tempo.passesNoteTests(n));

    Switcher ks;
    ks.keyLo = 24, ks.keyHi = 35, ks.keyLast = 24;
    n.lastKeyInRange = 24;
    EXPECT_TRUE(ks.passesNoteTests(n));
    n.lastKeyInRange = 25;
    EXPECT_FALSE(ks.passesNoteTests(n));
    n.lastKeyInRange = Switcher::NoKey;
    EXPECT_FALSE(ks.passesNoteTests(n));
    // Turns the last-key condition off, so that the held-key checks below decide alone.
    ks.keyLast = Switcher::NoKey;
    ks.keyDown = 30;
    EXPECT_FALSE(ks.passesNoteTests(n));
    vel[30] = 100;
    EXPECT_TRUE(ks.passesNoteTests(n));
    // This key must be up, so even velocity 1 blocks the note although key 30 is still held as
    // required.
    ks.keyUp = 31;
    vel[31] = 1;
    EXPECT_FALSE(ks.passesNoteTests(n));
    Switcher unset = ks;  // without a key range the key tests are off
    unset.keyHi = Switcher::NoKey;
    EXPECT_TRUE(unset.passesNoteTests(n));

    Switcher prev;
    prev.keyPrev = 60;
    n.newestKey = 60;
    EXPECT_TRUE(prev.passesNoteTests(n));
    n.newestKey = 61;
    EXPECT_FALSE(prev.passesNoteTests(n));

    Switcher src;
    src.source = 12;
    // Source values are scaled to 0..127 and rounded: 0.003 * 127 = 0.381 gives 0 and passes,
    // 0.004 * 127 = 0.508 gives 1 and fails.
    EXPECT_TRUE(src.passesSourceTest(Switcher::sourceScale(0.003f, false)));
    EXPECT_FALSE(src.passesSourceTest(Switcher::sourceScale(0.004f, false)));
    EXPECT_EQ(Switcher::sourceScale(0.0f, true), 64);  // 63.5 rounds away from zero
    Switcher off = src;
    off.enabled = false;
    EXPECT_NE(off, src);
}
