// Notes into voices: records chosen and stolen under the part and global
// limits, the two mono modes, drum keys and mute groups, notes held by the
// arpeggiator, held keys and the functions that stop and count voices.
#include <gtest/gtest.h>

#include "tests/support/AllocGuard.h"
#include "velisa/engine/VelisaTables.h"
#include "velisa/engine/tests/VoiceRig.h"

namespace {

using VoiceRig::Rig;

// Record indexes come back in ascending order, so a test can compare the whole vector and notice
// an extra kill as well as a wrong one.
std::vector<int> killedIndexes(VelisaPartVoices& p) {
    std::vector<int> k;
    for (int i = 0; i < p.count; ++i)
        if (p.voice[i].killed()) k.push_back(i);
    return k;
}

TEST(VelisaNotes, PolyphonicStealingFollowsTheLimit) {
    struct Case {
        const char* what;
        int limit;
        std::vector<int> keys;      // pressed in order
        std::vector<int> released;  // released after all but the last key
        int count;
        std::vector<int> killed;
    } cases[] = {
        {"four sounding: the fifth kills the oldest released", 4, {60, 62, 64, 65, 67}, {62}, 5, {1}},
        {"four sounding, none released: the oldest", 4, {60, 62, 64, 65, 67}, {}, 5, {0}},
        {"five records, 1-3 gated: index 4 mod 5", 4, {60, 62, 64, 65, 67, 69}, {}, 6, {0, 4}},
        {"limit 2, both gated: L mod count is the oldest", 2, {60, 62, 64}, {}, 3, {0}},
    };
    // In the third case the fifth press finds four records and kills 4 mod 4 = 0. That record
    // stays, so the sixth press finds five and kills 4 mod 5 = 4, the voice started just before
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        // Local 22 holds the voice limit as a fraction of 64, so a limit of 4 is stored as 4/64.
        r.setSteps(0, 22, c.limit, 64);
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            // The releases come right before the last press, so the voices are still there as
            // records and only the last note has to choose between released and gated ones.
            if (i + 1 == c.keys.size())
                for (int k : c.released) r.v->noteOff(0, 0, k, false);
            r.v->noteOn(0, 0, c.keys[i], 100, false, false);
        }
        EXPECT_EQ(r.pv(0).count, c.count);
        EXPECT_EQ(killedIndexes(r.pv(0)), c.killed);
        // The killed record stays until render removes it.
        r.v->removeVoice(0, c.killed.front());
        // Part count and global count must fall together. In the third case record 4 is still
        // marked killed here, yet a single removal takes away exactly one.
        EXPECT_EQ(r.pv(0).count, c.count - 1);
        EXPECT_EQ(r.v->voices().globalCount, c.count - 1);
    }
}

// A part with limit 2 grows to 4 records, killed ones included. After that a new note takes over
// an existing record instead of adding one.
TEST(VelisaNotes, TheRingReusesRecordsAtTwiceTheLimit) {
    Rig r;
    r.setSteps(0, 22, 2, 64);
    for (int k : {60, 61, 62, 63}) r.v->noteOn(0, 0, k, 100, false, false);
    ASSERT_EQ(r.pv(0).count, 4);
    r.v->noteOn(0, 0, 70, 100, false, false);
    EXPECT_EQ(r.pv(0).count, 4);
    // The ring index moves on before it is used, so it names the record written last: the fifth
    // note goes to record 1, not 0, and the sixth to record 2.
    EXPECT_EQ(r.pv(0).ring, 1);
    EXPECT_EQ(r.pv(0).voice[1].key, 70);
    EXPECT_TRUE(r.pv(0).voice[1].gated());
    r.v->noteOn(0, 0, 71, 100, false, false);
    EXPECT_EQ(r.pv(0).ring, 2);
    EXPECT_EQ(r.pv(0).voice[2].key, 71);
    // Reusing a record must also replace its entry in the global list. If the old entry stayed,
    // both numbers would be 6 after six notes.
    EXPECT_EQ(r.v->voices().globalCount, 4);
    EXPECT_EQ(r.v->voices().globalListSize, 4);
}

TEST(VelisaNotes, MasterVoiceLimitOneKillsThePreviousVoiceOfAnyPart) {
    Rig r;
    r.setGlobal(3, 0.0f);  // "Master.VoiceLimit" 1
    // Local 18 switches a part on. The default program leaves part 1 off.
    r.set(1, 18, 1.0f);
    r.v->noteOn(0, 0, 60, 100, false, false);
    // The first two arguments are the first and last part to play, so this note goes to part 1
    // alone.
    r.v->noteOn(1, 1, 62, 100, false, false);
    EXPECT_TRUE(r.pv(0).voice[0].killed());
    EXPECT_FALSE(r.pv(1).voice[0].killed());
    r.v->noteOn(0, 0, 64, 100, false, false);
    EXPECT_TRUE(r.pv(1).voice[0].killed());
    EXPECT_FALSE(r.pv(0).voice[1].killed());
    // The editor shows at most the master limit.
    EXPECT_EQ(r.v->countVoices(false), 1);
}

TEST(VelisaNotes, MonoLegatoGlidesWithoutRestartAndReturnsToTheFirstKey) {
    Rig r;
    r.set(0, 22, 0.0f);   // "Mono Legato"
    r.set(0, 702, 0.3f);  // "Glide.Time"
    r.set(0, 732, 0.2f);  // an attack that lasts beyond a few slices
    r.wave(0, 0, VoiceRig::kSine);
    r.settle(0);
    r.v->noteOn(0, 0, 60, 100, false, false);
    // The envelope has to leave its start before the second key. At position 0 a restart could not
    // be told from a continued envelope.
    for (int i = 0; i < 3; ++i) r.slice(0);
    // The reference stays good through the test because legato keeps playing in record 0 and adds
    // no other.
    VelisaVoice& v = r.pv(0).voice[0];
    const double position = v.amp.position;
    ASSERT_GT(position, 0.0);
    r.v->noteOn(0, 0, 64, 100, false, false);
    EXPECT_EQ(r.pv(0).count, 1);
    // Pitch is counted in 8192 steps per semitone, so key 64 is 524288 and key 60 is 491520.
    EXPECT_EQ(v.targetPitch, 64 * 8192.0);
    EXPECT_EQ(v.amp.position, position);  // no envelope restart
    EXPECT_TRUE(v.flags & kVoiceGliding);
    r.slice(0);
    EXPECT_GT(v.pitch, 60 * 8192.0);
    EXPECT_LT(v.pitch, 64 * 8192.0);
    // Key 60 is still held, so releasing 64 glides back to it and the gate stays open until 60 is
    // released too.
    r.v->noteOff(0, 0, 64, false);
    EXPECT_EQ(v.targetPitch, 60 * 8192.0);
    EXPECT_TRUE(v.gated());
    r.v->noteOff(0, 0, 60, false);
    EXPECT_FALSE(v.gated());
}

TEST(VelisaNotes, MonoRetriggerStartsRecordOneAndFadesRecordZero) {
    Rig r;
    // One step of 64 selects Mono Retrigger; zero would select Mono Legato.
    r.set(0, 22, 1.0f / 64);
    r.v->noteOn(0, 0, 60, 100, false, false);
    r.v->noteOn(0, 0, 64, 100, false, false);
    // The old voice is killed but keeps its record while it fades, which is why a mono part holds
    // two records here.
    ASSERT_EQ(r.pv(0).count, 2);
    EXPECT_TRUE(r.pv(0).voice[0].killed());
    EXPECT_TRUE(r.pv(0).voice[1].gated());
    EXPECT_EQ(r.pv(0).voice[1].key, 64);
    EXPECT_EQ(r.pv(0).voice[1].amp.stage, kEnvAttack);
}

TEST(VelisaNotes, DrumKeysOutsideTheKitAreIgnoredAndMuteGroupsKill) {
    Rig r;
    r.makeDrum(0);
    struct Case {
        int key, transpose, count;
    } cases[] = {{23, 0, 0}, {24, 0, 1}, {88, 0, 1}, {89, 0, 0}, {88, 1, 0}, {20, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        r.v->allNotesOff(0, false);
        // Transpose runs from -48 to 48 over 96 steps: 0 is stored as 0.5 and 4 as 52/96.
        r.set(0, 23, (c.transpose + 48) / 96.0f);
        r.v->noteOn(0, 0, c.key, 100, false, false);
        EXPECT_EQ(r.pv(0).count, c.count);
        if (c.count) {
            EXPECT_EQ(r.pv(0).voice[0].source, c.key + c.transpose - 24);
        }
    }
    r.set(0, 23, 0.5f);
    r.v->allNotesOff(0, false);
    r.drumParam(0, 0, 13, 0.5f);  // group A
    r.drumParam(0, 2, 13, 0.5f);
    // Record 0 is pad 1 without a group, record 1 is pad 0 and record 2 is pad 2. Pad 2 shares a
    // group with pad 0, so it kills record 1 and leaves record 0 sounding.
    r.v->noteOn(0, 0, 25, 100, false, false);  // no group
    r.v->noteOn(0, 0, 24, 100, false, false);
    r.v->noteOn(0, 0, 26, 100, false, false);
    EXPECT_EQ(killedIndexes(r.pv(0)), std::vector<int>{1});
}

TEST(VelisaNotes, ADrumPartWithLimitZeroPlaysAsLimitOne) {
    Rig r;
    r.makeDrum(0);
    // In a melody part this value means Mono Legato. A drum part has no mono modes, so the second
    // note kills the first as with a limit of one.
    r.set(0, 22, 0.0f);
    r.v->noteOn(0, 0, 36, 100, false, false);
    EXPECT_EQ(r.pv(0).count, 1);
    EXPECT_EQ(r.v->countVoices(false), 1);
    r.v->noteOn(0, 0, 38, 100, false, false);
    EXPECT_EQ(r.pv(0).count, 2);
    EXPECT_EQ(killedIndexes(r.pv(0)), std::vector<int>{0});
}

TEST(VelisaNotes, TheArpeggiatorCollectsWithoutAVoice) {
    Rig r;
    r.set(0, 737, 1.0f);
    r.v->noteOn(0, 0, 60, 100, false, false);
    r.v->noteOn(0, 0, 64, 90, false, false);
    EXPECT_EQ(r.pv(0).count, 0);
    EXPECT_EQ(r.pv(0).arp.count, 2);
    EXPECT_EQ(r.pv(0).heldCount, 2);
    // Activity is set although no voice exists yet, since the held keys alone give the arpeggiator
    // something to play.
    EXPECT_TRUE(r.v->voices().activity);
}

TEST(VelisaNotes, HeldKeysAreCappedAndTheLastReleasedStays) {
    Rig r;
    for (int k = 0; k < 130; ++k) r.v->pushHeldKey(0, k);
    // With 130 pushes into 128 places the two oldest keys, 0 and 1, drop out and the rest move
    // down.
    EXPECT_EQ(r.pv(0).heldCount, 128);
    EXPECT_EQ(r.pv(0).held[0], 2);
    EXPECT_EQ(r.pv(0).held[127], 129);
    // A key of -1 empties the list, so 50 then lands in place 0. Popping it lowers the count but
    // leaves the number readable there.
    r.v->popHeldKey(0, -1);
    r.v->pushHeldKey(0, 50);
    r.v->popHeldKey(0, 50);
    EXPECT_EQ(r.pv(0).heldCount, 0);
    EXPECT_EQ(r.pv(0).held[0], 50);
}

TEST(VelisaNotes, StoppingAndCounting) {
    Rig r;
    r.set(1, 18, 1.0f);
    r.setSteps(1, 22, 2, 64);
    // Each key plays in parts 0 and 1. Part 1 has limit 2, so its third note kills a voice whose
    // record still counts among the three.
    for (int k : {60, 62, 64}) r.v->noteOn(0, 1, k, 100, false, false);
    EXPECT_EQ(r.pv(0).count, 3);
    EXPECT_EQ(r.pv(1).count, 3);
    // Part 1 counts at most its limit.
    EXPECT_EQ(r.v->countVoices(true), 5);
    EXPECT_EQ(r.v->voices().globalCount, 6);
    EXPECT_EQ(r.v->findVoiceByAge(0, r.pv(0).voice[2].stamp), 2);
    // Voices are found by their stamp, not their index, because an index can change or be reused.
    // A release closes the gate and keeps the record.
    r.v->releaseVoiceByAge(0, r.pv(0).voice[1].stamp);
    EXPECT_FALSE(r.pv(0).voice[1].gated());

    r.v->killPartVoices(1);
    EXPECT_EQ(r.pv(1).count, 3);
    EXPECT_EQ(killedIndexes(r.pv(1)).size(), 3u);
    EXPECT_EQ(r.pv(1).heldCount, 0);
    EXPECT_EQ(r.pv(1).voice[0].amp.stage, kEnvRelease);
    EXPECT_EQ(r.pv(0).heldCount, 3);
    // Killed voices fade within one slice and are gone.
    r.slice(1);
    EXPECT_EQ(r.pv(1).count, 0);

    // Unlike killPartVoices, this removes the records at once, without a slice to fade them, and
    // with -1 it covers every part and restarts the stamps.
    r.v->allNotesOff(-1, false);
    EXPECT_EQ(r.pv(0).count, 0);
    EXPECT_EQ(r.v->voices().globalCount, 0);
    EXPECT_EQ(r.v->voices().globalListSize, 0);
    EXPECT_EQ(r.v->voices().stampCounter, 0);
    EXPECT_EQ(r.v->countVoices(false), 0);
    // This counter is static, so a leftover would carry over into later tests.
    EXPECT_EQ(Velisa::voiceCount.load(), 0);
}

TEST(VelisaNotes, NoteFunctionsDoNotAllocate) {
    Rig r;
    r.wave(0, 0, VoiceRig::kSine);
    r.makeDrum(1);
    r.set(1, 18, 1.0f);
    r.set(2, 18, 1.0f);
    r.set(2, 737, 1.0f);
    // The guard begins after the setup, so it covers just the note calls: part 0 as melody, part 1
    // as drums and part 2 with the arpeggiator.
    MvTest::AllocGuard guard;
    // Sixty keys go far past the part limit, so stealing and record reuse run under the guard too.
    for (int k = 40; k < 100; ++k) r.v->noteOn(0, 2, k, 100, false, false);
    for (int k = 40; k < 100; k += 2) r.v->noteOff(0, 2, k, false);
    r.v->killPartVoices(-1);
    r.v->allNotesOff(-1, false);
}

TEST(VelisaNotes, AConfiguredVelocityCurveIsHeldToTheSevenCurves) {
    Rig r;
    VelisaConfig& cfg = VelisaShared::config();
    const struct { int configured, used; } cases[] = {{99, 6}, {-7, 0}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        cfg.velocityCurve = c.configured;
        // Removing the earlier voice makes the next note record 0 again, where its velocity is
        // read.
        r.v->allNotesOff(0, false);
        r.v->noteOn(0, 0, 60, 90, false, false);
        ASSERT_EQ(r.pv(0).count, 1);
        EXPECT_EQ(r.pv(0).voice[0].velocity, VelisaTables::velocityCurve[c.used][90] / 127.0f);
    }
    // The config is shared, so later tests would otherwise inherit the last case's curve 2.
    cfg.velocityCurve = 3;
}

TEST(VelisaNotes, TheNoticeQueueDropsItsOldest) {
    VelisaNoticeQueue q;
    // Ten pushes more than the queue holds push out values 0 to 9, so the first one popped is 10.
    for (int i = 0; i < VelisaNoticeQueue::kCapacity + 10; ++i) q.push(VelisaNoticeKind::KeyOn, 0, i);
    EXPECT_EQ(q.size(), VelisaNoticeQueue::kCapacity);
    VelisaNotice n;
    ASSERT_TRUE(q.pop(n));
    EXPECT_EQ(n.value, 10);
    // Notes tell the editor through the queue.
    Rig r;
    VelisaNotice drop;
    while (r.v->takeNotice(drop)) {
    }
    r.makeDrum(0);
    // Switching the part to drums can queue notices of its own. They are drained here so that the
    // list below holds just what the note sent, in order.
    while (r.v->takeNotice(drop)) {
    }
    r.v->noteOn(0, 0, 36, 100, false, false);
    std::vector<VelisaNoticeKind> kinds;
    while (r.v->takeNotice(n)) kinds.push_back(n.kind);
    EXPECT_EQ(kinds, (std::vector<VelisaNoticeKind>{VelisaNoticeKind::KeyOn, VelisaNoticeKind::PadOn,
                                                    VelisaNoticeKind::VoiceCount}));
}

}  // namespace
