/*
 * Drives podoVST effects through their public calls against a fake host, and checks what reaches
 * the host, the hooks and the output buffers. The fixture owns a Host and publishes it through
 * g_host, where hostCallback counts the opcodes and picks its answers. Counting is the effect
 * under test: its overrides count their calls, so a test can tell a request that was refused from
 * one that reached the effect. Tests change the Host between blocks to play different hosts. The
 * instance count and the construction failure flag are shared by all effects, so tests must leave
 * them as they found them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <thread>

#include "podo/VST.h"
#include "podo/tests/CommaLocale.h"
#include "sys/vstsdk/AEffEditor.h"
#include "tests/support/AllocGuard.h"

using namespace vst2;

namespace {

// What the fake host answers and how often it was asked. Reading calls[] for an opcode that never
// came gives 0, so tests need no lookup first.
struct Host {
    std::map<int32_t, int> calls;
    bool giveTime = true;
    VstTimeInfo time{};
    const char* vendor = "Vendor";
    const char* product = "Product";
};
// The callback's signature has no room for a Host, so it finds the current test's one here.
// Outside a test this is null and the callback answers 0.
Host* g_host = nullptr;

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (!g_host) return 0;
    ++g_host->calls[opcode];
    switch (opcode) {
        case audioMasterGetTime:
            // The effect gets the address of the live record, so a change to host.time shows at
            // the next block. A 0 stands for a host without time information.
            return g_host->giveTime ? reinterpret_cast<intptr_t>(&g_host->time) : 0;
        case audioMasterGetVendorString:
            std::strcpy(static_cast<char*>(ptr), g_host->vendor);
            // An empty name is still copied as a terminated string, but the answer 0 reports that
            // there is none.
            return g_host->vendor[0] ? 1 : 0;
        case audioMasterGetProductString:
            std::strcpy(static_cast<char*>(ptr), g_host->product);
            return g_host->product[0] ? 1 : 0;
        case audioMasterGetVendorVersion:
            // Shows up as "(77)" in the expected host line.
            return 77;
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
            return 1;
        default:
            return 0;
    }
}

// Counts each hook; the lock column is checked through the built plug-in.
class Counting : public podoVSTEffect {
  public:
    // Two programs and three parameters: valid indexes are 0 to 1 and 0 to 2, which the tests of
    // bad indexes rely on.
    explicit Counting(audioMasterCallback m = hostCallback) : podoVSTEffect(m, 2, 3) {}
    std::map<std::string, int> hooks;
    float params[3] = {0.25f, 0.5f, 0.75f};
    void onSuspend() override { ++hooks["suspend"]; }
    void onResume() override { ++hooks["resume"]; }
    void onProcessReplacing(float**, float** out, int32_t frames) override {
        ++hooks["replacing"];
        // 0.5 marks a block the hook has rendered, as distinct from silence and from the tests'
        // own fill values.
        for (int32_t i = 0; i < frames; ++i) out[0][i] = out[1][i] = 0.5f;
    }
    void onProcess(float**, float**, int32_t) override { ++hooks["process"]; }
    void onSetParameter(int32_t i, float v) override {
        ++hooks["setParameter"];
        params[i] = v;
    }
    float onGetParameter(int32_t i) override { return params[i]; }
    void onSetProgram(int32_t) override { ++hooks["setProgram"]; }
    // The comma operator counts the call and then returns true, whatever the count.
    bool onCopyProgram(int32_t) override { return ++hooks["copyProgram"], true; }
    void onBeginEdit(int32_t) override { ++hooks["beginEdit"]; }
    intptr_t onVendorSpecific(int32_t, intptr_t, void*, float) override { return hookAnswer; }
    // 0 leaves the code to the base class; another value becomes the answer of vendorSpecific.
    intptr_t hookAnswer = 0;
};

class PodoVSTTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before a test builds an effect, because construction already asks the host for
        // its names and version.
        g_host = &host;
        ::setenv("QUORVIN_DEBUG_OUTPUT", "1", 1);
    }
    void TearDown() override {
        g_host = nullptr;
        ::unsetenv("QUORVIN_DEBUG_OUTPUT");
    }
    // Both inputs share one silent buffer of 64 samples, so frames may be at most 64.
    static void block(podoVST& p, float* l, float* r, int32_t frames, bool replacing = true) {
        float* outs[2] = {l, r};
        float in[64] = {};
        float* ins[2] = {in, in};
        if (replacing)
            p.processReplacing(ins, outs, frames);
        else
            p.process(ins, outs, frames);
    }
    Host host;
};

TEST_F(PodoVSTTest, ConstructionSetsTheRecordAndLogsTheFirstInstanceOnly) {
    // Only the first living instance logs, so one left over from elsewhere would make the expected
    // lines below fail.
    ASSERT_EQ(podoVST::instanceCount(), 0);
    testing::internal::CaptureStderr();
    {
        Counting first;
        // Read while the first effect still lives, so that the text holds the output of its
        // construction alone.
        const std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines,
                  "- VST:Quorvin:Tambrel:version 1.4.0.0\n"
                  "- VST:Quorvin:Tambrel:host: Vendor Product (77)\n");
        const AEffect* e = first.getAeffect();
        EXPECT_EQ(e->uniqueID, fourCC('Q', 'V', 'F', '1'));
        EXPECT_EQ(e->numInputs, 2);
        EXPECT_EQ(e->numOutputs, 2);
        // Compared as a whole, so an extra flag fails as well as a lacking one.
        EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsCanMono);
        EXPECT_EQ(first.getPlugCategory(), kPlugCategEffect);
        EXPECT_EQ(podoVST::instanceCount(), 1);
        testing::internal::CaptureStderr();
        Counting second;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(podoVST::instanceCount(), 2);
    }
    EXPECT_EQ(podoVST::instanceCount(), 0);
    // A host that names itself with neither text gets no host line.
    host.vendor = "";
    host.product = "";
    testing::internal::CaptureStderr();
    { Counting again; }
    // The version line is back because the count had fallen to 0, which makes this a first
    // instance again.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "- VST:Quorvin:Tambrel:version 1.4.0.0\n");
}

TEST_F(PodoVSTTest, WithoutAHostCallbackConstructionFails) {
    // The flag is static and outlives the effect that set it, so it is cleared here and again at
    // the end.
    podoVST::clearConstructionFailed();
    testing::internal::CaptureStderr();
    {
        Counting orphan(nullptr);
        EXPECT_TRUE(podoVST::constructionFailed());
        EXPECT_EQ(orphan.getAeffect()->uniqueID, 0);
        // Without a callback no host can agree to the edit, so the answer is false.
        EXPECT_FALSE(orphan.beginEdit(0));  // the hook still runs
        EXPECT_EQ(orphan.hooks["beginEdit"], 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ERROR] VST:Quorvin:Tambrel:ctor failed\n");
    podoVST::clearConstructionFailed();
    EXPECT_FALSE(podoVST::constructionFailed());
}

TEST_F(PodoVSTTest, SuspendAndResumeRunTheirHooksOnceEach) {
    Counting p;
    p.suspend();  // starts suspended
    EXPECT_EQ(p.hooks["suspend"], 0);
    p.resume();
    // A second call in the same state must not reach the hook again; the counts below stay at 1.
    p.resume();
    EXPECT_EQ(p.hooks["resume"], 1);
    p.suspend();
    p.suspend();
    EXPECT_EQ(p.hooks["suspend"], 1);
    // An effect without MIDI asks for no events; the automated one does.
    EXPECT_EQ(host.calls[audioMasterWantMidi], 0);
    podoVSTEffectAutomated midi(hostCallback, 1, 1);
    midi.resume();
    EXPECT_EQ(host.calls[audioMasterWantMidi], 1);
}

TEST_F(PodoVSTTest, ASuspendedBlockDoesNothingButSilenceReplacingOutputs) {
    Counting p;
    float l[16], r[16];
    // 9 is neither silence nor the hook's 0.5, so the checks can tell untouched, silenced and
    // rendered buffers apart.
    std::fill(l, l + 16, 9.0f);
    std::fill(r, r + 16, 9.0f);
    block(p, l, r, 16, false);
    EXPECT_EQ(l[3], 9.0f);  // accumulating: left as it was
    block(p, l, r, 16, true);
    EXPECT_EQ(l[3], 0.0f);  // replacing: stale buffers would replay
    EXPECT_EQ(r[15], 0.0f);
    EXPECT_EQ(p.hooks["replacing"] + p.hooks["process"], 0);
    // A suspended block does not ask for the time either, and the audio time stands still.
    EXPECT_EQ(host.calls[audioMasterGetTime], 0);
    EXPECT_EQ(p.getAudioTime(), 0.0f);
    // Events delivered while suspended are dropped.
    VstEvents events{};
    EXPECT_EQ(p.processEvents(&events), 1);
    EXPECT_EQ(p.getPendingEvents(), nullptr);
    p.resume();
    EXPECT_EQ(p.processEvents(&events), 1);
    // The effect hands back the very address it was given, so the event list must stay alive until
    // its block has run.
    EXPECT_EQ(p.getPendingEvents(), &events);
    p.setSampleRate(32000);
    block(p, l, r, 16);
    EXPECT_EQ(p.getPendingEvents(), nullptr);  // one block only
    EXPECT_EQ(l[0], 0.5f);
    // One block of 16 frames at 32000 Hz is 0.0005 s. The suspended blocks before it add nothing.
    EXPECT_FLOAT_EQ(p.getAudioTime(), 16.0f / 32000);
}

TEST_F(PodoVSTTest, TimeInformationOfEachBlock) {
    Counting p;
    p.resume();
    float l[8], r[8];
    // With no time record the effect falls back to tempo 120, 4/4 and not playing.
    host.giveTime = false;
    block(p, l, r, 8);
    int32_t num = 0, den = 0;
    p.getTimeSignature(&num, &den);
    EXPECT_EQ(p.getTempo(), 120.0);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(den, 4);
    EXPECT_FALSE(p.isPlaying());

    // The rows run in order on one effect, and the position carries over. Row three wants 0
    // although the host says 33, because row two stored 0 and the transport has stopped; the last
    // four rows still want the 4 of row four. Tempo and time signature do not carry over: row two,
    // without a valid signature, is back at 4 after the 3 of row one.
    struct Case {
        int32_t flags;
        double tempo, ppq;
        int32_t num, den;
        double wantTempo, wantPpq;
        int32_t wantNum;
        bool wantPlaying;
    } cases[] = {
        {kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | kVstTransportPlaying, 90, 8.5, 3, 4, 90, 8.5,
         3, true},
        // A negative position is stored as 0.
        {kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying, 90, -2, 3, 4, 90, 0, 4, true},
        // Not playing: the position keeps its value.
        {kVstTempoValid | kVstPpqPosValid, 100, 33, 7, 8, 100, 0, 4, false},
        // Tempo not valid, or not a usable number: 120.
        {kVstPpqPosValid | kVstTransportPlaying, 60, 4, 0, 0, 120, 4, 4, true},
        {kVstTempoValid, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 120, 4, 4, false},
        {kVstTempoValid, -30, 0, 0, 0, 120, 4, 4, false},
        {kVstTempoValid, std::numeric_limits<double>::infinity(), 0, 0, 0, 120, 4, 4, false},
        {kVstTempoValid, 0, 0, 0, 0, 120, 4, 4, false},
    };
    host.giveTime = true;
    for (const Case& c : cases) {
        // Cleared first, so that no field of the previous row remains.
        host.time = {};
        host.time.flags = c.flags;
        host.time.tempo = c.tempo;
        host.time.ppqPos = c.ppq;
        host.time.timeSigNumerator = c.num;
        host.time.timeSigDenominator = c.den;
        block(p, l, r, 8);
        p.getTimeSignature(&num, &den);
        EXPECT_EQ(p.getTempo(), c.wantTempo) << c.flags << " " << c.tempo;
        EXPECT_EQ(p.getPpqPosition(), c.wantPpq) << c.flags << " " << c.ppq;
        EXPECT_EQ(num, c.wantNum);
        EXPECT_EQ(p.isPlaying(), c.wantPlaying);
    }
}

TEST_F(PodoVSTTest, BadIndexesNeverReachAHook) {
    Counting p;
    // 3 is the first index past the parameters 0 to 2, as 2 is for the programs further down.
    for (int32_t bad : {-1, 3, 1000}) {
        p.setParameter(bad, 1.0f);
        EXPECT_EQ(p.getParameter(bad), 0.0f);
        EXPECT_FALSE(p.canParameterBeAutomated(bad));
        // The text starts filled, so the check shows that a bad index empties it and does not
        // merely leave it alone.
        char text[64] = "x";
        p.getParameterDisplay(bad, text);
        EXPECT_STREQ(text, "");
    }
    for (int32_t bad : {-1, 2}) {
        p.setProgram(bad);
        EXPECT_FALSE(p.copyProgram(bad));
    }
    EXPECT_EQ(p.hooks["setParameter"] + p.hooks["setProgram"] + p.hooks["copyProgram"], 0);
    // The last valid index must still pass, or a check that refuses too much would go unnoticed.
    p.setParameter(2, 0.125f);
    EXPECT_EQ(p.getParameter(2), 0.125f);
    EXPECT_TRUE(p.canParameterBeAutomated(2));
    EXPECT_TRUE(p.copyProgram(1));
    char text[64];
    p.getParameterDisplay(2, text);
    EXPECT_STREQ(text, "0.125000");
}

TEST_F(PodoVSTTest, VendorSpecificCodes) {
    Counting p;
    const int32_t host4 = fourCC('h', 'o', 's', 't');
    int object = 0;
    EXPECT_EQ(p.vendorSpecific(host4, fourCC('p', 'H', 's', 't'), &object, 0),
              reinterpret_cast<intptr_t>(&object));
    // A null pointer answers the object given earlier.
    EXPECT_EQ(p.vendorSpecific(host4, fourCC('p', 'H', 's', 't'), nullptr, 0),
              reinterpret_cast<intptr_t>(&object));
    // The parameter callback gets the host object.
    static void* seenObject;
    // Static, because the callback is a plain function pointer and so can capture nothing. The
    // unary plus makes that conversion from the lambda, and the pointer then travels in the void*
    // argument.
    static int seenIndex;
    static float seenValue;
    auto callback = +[](void* o, int32_t i, float v) {
        seenObject = o;
        seenIndex = i;
        seenValue = v;
    };
    p.vendorSpecific(host4, fourCC('p', 'S', 'P', 'r'), reinterpret_cast<void*>(callback), 0);
    p.notifyHostParameter(2, 0.75f);
    EXPECT_EQ(seenObject, &object);
    EXPECT_EQ(seenIndex, 2);
    EXPECT_EQ(seenValue, 0.75f);

    // Value to text: the text goes over the host's area, at most 63 characters.
    union {
        // The same memory carries the number in and the text out. Writing the text destroys the
        // value, so it is set again before the next call that reads it.
        float value;
        char text[128];
    } area;
    // The fill shows how far a call writes: 63 characters and the terminator occupy bytes 0 to 63,
    // so byte 64 must still be '#'.
    std::memset(area.text, '#', sizeof area.text);
    area.value = 0.5f;
    // The float argument carries the parameter index, here 1.
    EXPECT_EQ(p.vendorSpecific(host4, fourCC('c', 'V', '2', 'S'), &area, 1.0f), 1);
    EXPECT_STREQ(area.text, "0.500000");
    area.value = 1e30f;
    EXPECT_EQ(p.vendorSpecific(host4, fourCC('c', 'V', '2', 'S'), &area, 1.0f), 1);
    char expected[64];
    // The nearest float to 1e30 is not exactly that number, so snprintf supplies the digits: 31 of
    // them, a point and six decimals, 38 characters that fit uncut.
    std::snprintf(expected, sizeof expected, "%f", static_cast<double>(1e30f));
    EXPECT_STREQ(area.text, expected);
    EXPECT_EQ(area.text[64], '#');
    struct Wide : Counting {
        // Gives 200 characters whatever the value, to force the cut to 63. It ignores the number,
        // so the area need not be set again.
        bool formatParameter(int32_t, float, podoStr& t) override {
            t.set(std::string(200, 'w').c_str());
            return true;
        }
    } wide;
    EXPECT_EQ(wide.vendorSpecific(host4, fourCC('c', 'V', '2', 'S'), &area, 0.0f), 1);
    EXPECT_EQ(std::strlen(area.text), 63u);
    EXPECT_EQ(area.text[64], '#');
    // A bad parameter index reaches no conversion.
    EXPECT_EQ(p.vendorSpecific(host4, fourCC('c', 'V', '2', 'S'), &area, 3.0f), 0);

    // Text to value.
    std::strcpy(area.text, "0.25");
    EXPECT_EQ(p.vendorSpecific(host4, fourCC('c', 'S', '2', 'V'), &area, 0.0f), 1);
    EXPECT_EQ(area.value, 0.25f);

    // The hook's own answer wins unless it is 0.
    p.hookAnswer = 42;
    // With the hook at 0 this same request returned the stored object, so 42 can only come from
    // the hook.
    EXPECT_EQ(p.vendorSpecific(host4, fourCC('p', 'H', 's', 't'), nullptr, 0), 42);
    EXPECT_EQ(p.vendorSpecific(fourCC('x', 'y', 'z', 'w'), 0, nullptr, 0), 42);
    p.hookAnswer = 0;
    EXPECT_EQ(p.vendorSpecific(fourCC('x', 'y', 'z', 'w'), 0, nullptr, 0), 0);
    // The wheel without an editor.
    EXPECT_EQ(p.vendorSpecific(fourCC('s', 't', 'C', 'A'), fourCC('W', 'h', 'e', 'e'), nullptr, 1.0f), 0);
}

TEST_F(PodoVSTTest, CapabilitiesAndKeys) {
    Counting effect;
    podoVSTEffectAutomated automated(hostCallback, 1, 1);
    // The answers are 1 for yes and -1 for no. MIDI separates the two kinds of effect, and the row
    // with a trailing space shows that names must match exactly.
    struct Case {
        const char* text;
        int32_t effect, automated;
    } cases[] = {{"receiveVstEvents", 1, 1},    {"receiveVstTimeInfo", 1, 1}, {"receiveVstMidiEvent", -1, 1},
                 {"receiveVstEvents ", -1, -1}, {"sendVstEvents", -1, -1},    {"", -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(effect.canDo(c.text), c.effect) << c.text;
        EXPECT_EQ(automated.canDo(c.text), c.automated) << c.text;
    }
    char name[64];
    EXPECT_TRUE(effect.getEffectName(name));
    EXPECT_STREQ(name, "Tambrel");
    EXPECT_TRUE(effect.getVendorString(name));
    EXPECT_STREQ(name, "Quorvin");
    // Keys only while resumed with an open editor.
    EXPECT_FALSE(effect.keysRequired());
    auto* ed = new AEffEditor(&effect);
    int parent = 0;
    ed->open(&parent);
    // An open editor alone is not enough while the effect is suspended. Resuming supplies the
    // second condition and closing takes the first away again.
    EXPECT_FALSE(effect.keysRequired());
    effect.resume();
    EXPECT_TRUE(effect.keysRequired());
    ed->close();
    EXPECT_FALSE(effect.keysRequired());
}

TEST_F(PodoVSTTest, EditingBetweenBeginAndEnd) {
    Counting p;
    EXPECT_FALSE(p.isEditing());
    // beginEdit and endEdit return true here because the callback answers 1 to both opcodes.
    EXPECT_TRUE(p.beginEdit(1));
    EXPECT_TRUE(p.isEditing());
    EXPECT_TRUE(p.endEdit(1));
    EXPECT_FALSE(p.isEditing());
    EXPECT_EQ(host.calls[audioMasterBeginEdit], 1);
    EXPECT_EQ(host.calls[audioMasterEndEdit], 1);
}

TEST_F(PodoVSTTest, ConversionDefaultsInTheCLocale) {
    Counting p;
    float f = 0;
    int32_t i = 0;
    bool b = false;
    // The integer drops the fraction towards zero: 2.75 gives 2 and -1.5 gives -1, not -2. As a
    // bool, 0.5 already counts as true and -1.5 as false.
    p.parameterToValues(0, 2.75f, &f, &i, &b);
    EXPECT_EQ(f, 2.75f);
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(b);
    // Outputs the caller does not want may be null, and the others are still filled in.
    p.convertParameter(0, -1.5f, nullptr, &i, &b);
    EXPECT_EQ(i, -1);
    EXPECT_FALSE(b);
    p.convertParameter(0, 0.5f, nullptr, nullptr, &b);
    EXPECT_TRUE(b);
    // A host that set a comma locale gets points all the same.
    {
        CommaLocale comma;
        // If the locale were not in force, the checks below would pass without proving anything.
        // Under it, plain printf would write "0,500000" and strtod would stop at the point of
        // "0.75" and give 0.
        ASSERT_TRUE(comma.active());
        podoStr text;
        EXPECT_TRUE(p.parameterToText(0, 0.5f, text));
        EXPECT_STREQ(text.c_str(), "0.500000");
        podoStr in("0.75");
        float v = 0;
        EXPECT_TRUE(p.textToParameter(0, in, &v));
        EXPECT_EQ(v, 0.75f);
    }
    podoStr junk("abc");
    // Starts at 9 to show that text without a number stores 0 and still counts as converted.
    float v = 9;
    EXPECT_TRUE(p.textToParameter(0, junk, &v));
    EXPECT_EQ(v, 0.0f);
}

TEST_F(PodoVSTTest, TheLockIsRecursiveAndExcludesOtherThreads) {
    podoSyncCritical lock(kPodoSpinCount);
    lock.enter();
    EXPECT_TRUE(lock.tryEnter());  // the owner enters again
    bool other = true;
    // The owner may always enter again, so exclusion shows only from a second thread. join() comes
    // before other is read, which keeps the two threads from touching it at once.
    std::thread([&] { other = lock.tryEnter(); }).join();
    EXPECT_FALSE(other);
    // Two leaves, one for enter and one for the tryEnter that succeeded; after a single one the
    // lock would still be held.
    lock.leave();
    lock.leave();
    std::thread([&] {
        other = lock.tryEnter();
        // The thread that entered must also leave, before it ends.
        if (other) lock.leave();
    }).join();
    EXPECT_TRUE(other);
    {
        // The guard holds the section for its scope, so the other thread is refused without an
        // explicit enter here.
        podoSyncCriticalFunc guard(&lock);
        std::thread([&] { other = lock.tryEnter(); }).join();
        EXPECT_FALSE(other);
    }
    podoSyncCriticalFunc none(nullptr);  // a null section is allowed
}

TEST_F(PodoVSTTest, AudioBlocksNeitherAllocateNorLog) {
    Counting p;
    p.resume();
    VstEvents events{};
    float l[64], r[64];
    // A playing transport with valid tempo and position takes the blocks through the handling of
    // the time record too.
    host.time.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
    host.time.tempo = 133;
    // std::map allocates a node when a key is first used, so the counters are created beforehand;
    // otherwise the test's own bookkeeping would allocate inside the loop. Host.calls needs the
    // same for the opcode asked in a block.
    for (const char* h : {"replacing", "process", "setParameter"}) p.hooks[h] = 0;
    host.calls[audioMasterGetTime] = 0;
    // Declared after the set-up, so that what the effect and the maps allocate there stays outside
    // it.
    MvTest::AllocGuard guard;
    // Both kinds of block, event delivery and a parameter change are repeated, so that later
    // rounds are covered as well as the first.
    for (int i = 0; i < 8; ++i) {
        p.processEvents(&events);
        block(p, l, r, 64);
        block(p, l, r, 64, false);
        p.setParameter(1, 0.5f);
    }
}

}  // namespace
