/*
 * Drives a Zelvic engine as a host would, through sound sets, parameters, buses, MIDI events and
 * MIDI names, and checks the state it reports back. A test builds its engine in a Plugin, which
 * releases it at scope end, then edits it and reads the outcome through accessors. Work handed to
 * another thread is awaited with finishPreparations or finishReleases before counters are read.
 * AllocGuard brackets the calls that must not allocate.
 */
#include "zelvic/engine/Zelvic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>

#include "mvlib/Library.h"
#include "mvlib/Text.h"
#include "mvlib/Version.h"
#include "mvplug/ErrorReporter.h"
#include "mvplug/params/Param.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/tests/EngineTestSupport.h"

using namespace ZV;
using MvLib::makeRef;

namespace {
// The plug-in is reference counted; tests release it through a handle.
struct Plugin {
    Plugin() : p(new Zelvic) {}
    ~Plugin() { static_cast<MvPlug::AudioPlugin*>(p)->release(); }
    Zelvic* operator->() { return p; }
    Zelvic& operator*() { return *p; }
    Zelvic* p;
};

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied, because the pointer from getenv may not survive the setenv
        // below.
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // An empty optional means the variable was not set at all, which differs from being set to
        // an empty string: the first is unset again, the second is restored.
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};
}  // namespace

TEST(Zelvic, FreshInstanceHasTheDefaultSoundSet) {
    Plugin z;
    ASSERT_EQ(z->programs().size(), 1u);
    EXPECT_EQ(z->programs()[0]->name, u"New Program");
    ASSERT_EQ(z->numPrograms(), 1);
    EXPECT_EQ(z->programName(0), u"New Performance");
    EXPECT_EQ(z->getProgram(), 0);
    EXPECT_EQ(z->numMidiSlots(), 1);
    EXPECT_EQ(z->midiSlotName(0), u"Ch01");
    EXPECT_EQ(z->midiChannelOf(0), 0);
    // There is no slot 1. The answer is 16, one past the MIDI channels 0 to 15, so it cannot be
    // taken for a real channel.
    EXPECT_EQ(z->midiChannelOf(1), 16);
    EXPECT_EQ(z->currentMidiProgram(0), 0);
    EXPECT_EQ(z->currentMidiProgram(3), -1);
    EXPECT_FALSE(z->hasContent());
    EXPECT_TRUE(z->isDefaultProgramList());
    EXPECT_TRUE(z->isDefaultPerformanceList());
    EXPECT_EQ(z->instanceId().size(), 40u);
    EXPECT_EQ(z->instanceId().find_first_not_of("0123456789abcdef"), std::string::npos);
    Plugin other;
    EXPECT_NE(other->instanceId(), z->instanceId());
    // Seen from channel 3, index 16 is the parent; it is the top of the chain and has no parent
    // itself.
    EXPECT_EQ(z->channel(3).parent, &z->channel(16));
    EXPECT_EQ(z->channel(16).parent, nullptr);
    auto names = z->assignableParameterNames();
    // One slot gives seven entries: volume, pan, transpose, detune and three sends, so index 6 is
    // the last.
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], u"Ch01:volume");
    EXPECT_EQ(names[6], u"Ch01:send2");

    // With automatic creation off, newBank puts no default program or performance in place, and
    // the getters have to answer for an empty set: -1 as the current program and no MIDI slots.
    z->settings().autoCreateSoundItems = false;
    z->newBank();
    EXPECT_TRUE(z->isEmpty());
    EXPECT_EQ(z->getProgram(), -1);
    EXPECT_EQ(z->numMidiSlots(), 0);
    z->settings().autoCreateSoundItems = true;  // the settings file outlives the instance
}

TEST(Zelvic, HostParameterDeviation) {
    Plugin z;
    struct {
        // The deviation is the part of the range above the offset that the value has used, (value
        // - offset) / (1 - offset). For 0.25 and 0.75 that is 0.5 / 0.75 = 0.6666667; a value
        // equal to its offset gives 0, and with offset 0 the value comes back unchanged.
        float offset, value, deviation;
    } cases[] = {{0.5f, 0.75f, 0.5f}, {0.25f, 0.75f, 0.6666667f}, {0.75f, 0.75f, 0.0f}, {0.0f, 0.3f, 0.3f}};
    for (auto c : cases) {
        z->automationOffsets[5] = c.offset;
        z->publishAutomationOffsets();
        z->setParameter(5, c.value);
        EXPECT_FLOAT_EQ(float(z->getParameter(5)), c.value);
        EXPECT_NEAR(z->parameterDeviation(5), c.deviation, 1e-6);
    }
    // Index 200 is out of range: the write is ignored, reading it gives 0, and it does not count
    // as a change below.
    z->setParameter(200, 1.0);
    EXPECT_EQ(z->getParameter(200), 0.0);
    EXPECT_EQ(z->getParameter(-1), 0.0);
    float* out[16] = {};
    {
        MvTest::AllocGuard guard;
        z->process(nullptr, out, 64);
    }
    // The loop wrote parameter 5 four times, so changes are counted per call, not per parameter.
    // The block sees the last value, 0.3.
    EXPECT_EQ(z->parameterChangesInBlock(), 4u);
    EXPECT_FLOAT_EQ(z->blockParameters()[5], 0.3f);
}

TEST(Zelvic, BusChecks) {
    Plugin z;
    struct {
        int start, pins;
        bool accepted;
        // A refused layout is rewritten in place as a proposal. The first eight channels form
        // stereo pairs, so start 3 with one pin becomes start 2 with two pins, and six pins at 0
        // shrink to two. A pair starting at the odd channel 9 moves down to 8, while a single pin
        // at 12 is fine.
        int wantStart, wantPins;
    } cases[] = {{3, 1, false, 2, 2},
                 {9, 2, false, 8, 2},
                 {12, 1, true, 12, 1},
                 {0, 6, false, 0, 2},
                 {4, 2, true, 4, 2}};
    for (auto c : cases) {
        MvPlug::AudioPlugin::BusInfo b(c.start, c.pins, c.pins, u"x");
        EXPECT_EQ(z->checkOutputBus(b), c.accepted) << c.start << "/" << c.pins;
        EXPECT_EQ(b.start, c.wantStart);
        EXPECT_EQ(b.pins, c.wantPins);
    }
    MvPlug::AudioPlugin::BusInfo in(0, 1, 1, u"in");
    EXPECT_FALSE(z->checkInputBus(in));
    EXPECT_EQ(in.pins, 2);
    // The refusal changed pins from 1 to 2 in the same object, so offering it again succeeds.
    EXPECT_TRUE(z->checkInputBus(in));

    auto buses = z->outputBuses();
    // Four stereo buses and eight mono ones: 12 buses over 16 channels.
    ASSERT_EQ(buses.size(), 12u);
    EXPECT_EQ(buses[0].name, u"S 1+2");
    EXPECT_EQ(buses[11].name, u"M 8");
    // The mono outputs start at index 4, so 8 and 9 are M 5 and M 6. With both set to stereo they
    // share one bus, and the count falls from 12 to 11. The list is read again after
    // publishOutputBuses.
    z->outputs[8].setStereo(true);
    z->outputs[9].setStereo(true);
    z->publishOutputBuses();
    buses = z->outputBuses();
    ASSERT_EQ(buses.size(), 11u);
    EXPECT_EQ(buses[8].name, u"M 5+6");
    EXPECT_EQ(buses[8].pins, 2);
    EXPECT_EQ(z->sendBusFrames(), z->transport().blockSize);
    // The send buses lie one behind another, two channels each: bus 1 starts sendBusFrames after
    // the start of the second channel of bus 0.
    EXPECT_EQ(z->sendBus(1, 0), z->sendBus(0, 1) + z->sendBusFrames());
}

TEST(Zelvic, EventsAndListeners) {
    Plugin z;
    // MIDI keys end at 127, so key 128 queues nothing.
    z->sendNoteOn(0, 128, 100);
    EXPECT_TRUE(z->eventQueue().empty());
    // The last argument is the offset within the block: two events at 0, one at 5.
    MvPlug::MidiEvent evs[3] = {MvPlug::MidiEvent::make(0x90, 1, 1, 0),
                                MvPlug::MidiEvent::make(0x90, 2, 1, 0),
                                MvPlug::MidiEvent::make(0x90, 3, 1, 5)};
    for (auto& e : evs) z->midiEvent(&e, 1);
    z->insertEvent(MvPlug::MidiEvent::make(0x80, 9, 0, 0));
    ASSERT_EQ(z->eventQueue().size(), 4u);
    // The inserted event has offset 0 and lands behind the two already waiting there, but ahead of
    // the one at offset 5.
    EXPECT_EQ(z->eventQueue()[2].data1, 9);
    MvPlug::MidiEvent late = MvPlug::MidiEvent::make(0x90, 4, 1, 2);
    z->midiEvent(&late, 1);  // out of order: the queue is sorted again
    // The data bytes now read 1, 2, 9 (offset 0), 4 (offset 2), 3 (offset 5).
    EXPECT_EQ(z->eventQueue()[3].data1, 4);

    struct L : SampleListener {
        void processBlock(Zelvic&, float**, float**, int) override {}
    } l;
    // l is destroyed before z, so it has to be off the engine's list by the end of the test.
    z->addSampleListener(&l);
    z->addSampleListener(&l);
    z->removeSampleListener(&l);
    z->removeSampleListener(&l);  // was registered once
}

TEST(Zelvic, AFullEventQueueNeitherAllocatesNorDropsANoteOff) {
    Plugin z;
    std::vector<MvPlug::MidiEvent> ons;
    // Ten control changes more than the queue has room for; the surplus may be dropped.
    for (int i = 0; i < Zelvic::EventReserve + 10; ++i) ons.push_back(MvPlug::MidiEvent::make(0xB0, 1, 1, i % 64));
    const MvPlug::MidiEvent off = MvPlug::MidiEvent::make(0x80, 60, 0, 3);
    const auto capacity = z->eventQueue().capacity();
    {
        MvTest::AllocGuard guard;
        z->midiEvent(ons.data(), unsigned(ons.size()));
        // The queue is already full, so the note-off can only enter at the cost of a control
        // change: the size stays at EventReserve, yet the note-off is found once. Losing it would
        // leave a note sounding.
        z->midiEvent(&off, 1);
    }
    EXPECT_EQ(z->eventQueue().size(), std::size_t(Zelvic::EventReserve));
    EXPECT_EQ(z->eventQueue().capacity(), capacity);
    const auto& q = z->eventQueue();
    EXPECT_EQ(std::count_if(q.begin(), q.end(), [](const MvPlug::MidiEvent& e) { return e.status == 0x80; }), 1);
}

TEST(Zelvic, MergeReplacesTheUntouchedDefaults) {
    Plugin z;
    Bank loaded;
    auto p = makeRef<Program>(u"Loaded");
    auto perf = makeRef<Performance>(u"Perf");
    // Channels count from 0 here and from 1 in names, so channel 1 reads Ch02 below.
    perf->addSlot(makeRef<ProgramSlot>(std::uint8_t(1), p.get(), std::uint8_t(0)).get());
    loaded.addProgram(p.get()).addPerformance(perf.get());
    z->mergeBank(loaded);
    ASSERT_EQ(z->programs().size(), 1u);
    EXPECT_EQ(z->programs()[0].get(), p.get());
    ASSERT_EQ(z->performances().size(), 1u);
    EXPECT_EQ(z->currentPerformance, perf.get());
    EXPECT_EQ(z->midiSlotName(0), u"Ch02");

    Plugin edited;
    // touch marks the default program as edited, so the merge must keep it and add the loaded one
    // beside it, which makes two.
    edited->programs()[0]->touch();
    edited->mergeBank(loaded);
    EXPECT_EQ(edited->programs().size(), 2u);
}

TEST(Zelvic, MidiKeyNamesComeFromTheSplitsOfTheSlotsProgram) {
    Plugin z;
    auto kick = EngineTest::sineWave(100, 64), snare = EngineTest::sineWave(200, 64);
    kick->name = u"Kick";
    snare->name = u"Snare";
    auto low = makeRef<Group>(u"Low"), high = makeRef<Group>(u"High");
    // Ranges reaching below their first splits, as a loaded document may hold.
    low->setLowKey(10);
    low->addWaveSplit(*kick, 10);
    low->setHighKey(47);
    // Written directly once the split exists: the group now starts at key 0 while its split still
    // starts at 10. Key 5 is therefore inside the group but has no wave to take a name from.
    low->lowKey() = 0;
    high->setLowKey(60);
    high->addWaveSplit(*snare, 60);
    high->lowKey() = 48;
    Program& prog = *z->programs()[0];
    prog.addGroup(low.get());
    prog.addGroup(high.get());

    struct Case {
        int slot, key;
        const char16_t* name;  // nullptr: no name
    } cases[] = {
        {0, 20, u"Kick"}, {0, 47, u"Kick"}, {0, 70, u"Snare"},
        {0, 5, nullptr},   // below the first split of the only group holding the key
        {0, 50, nullptr},  // inside the range, below its split
        {1, 20, nullptr},  // no such slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::u16string name;
        EXPECT_EQ(z->midiKeyName(c.slot, std::uint8_t(c.key), name), c.name != nullptr);
        if (c.name) {
            EXPECT_EQ(name, c.name);
        }
    }
    // With the setting off, even key 20, which was Kick above, has no name.
    z->settings().useMIDINoteNames = false;
    std::u16string name;
    EXPECT_FALSE(z->midiKeyName(0, 20, name));
}

TEST(Zelvic, SetBankAndSlotProgramStopVoices) {
    Plugin z;
    Bank loaded;
    auto A = makeRef<Performance>(u"A"), B = makeRef<Performance>(u"B");
    loaded.addPerformance(A.get()).addPerformance(B.get());
    // B is the second performance, so loading this bank makes getProgram answer 1.
    loaded.currentPerformance = B.get();
    loaded.outputs[10].setStereo(true);
    loaded.outputs[11].setStereo(true);
    z->setBank(loaded, false);
    EXPECT_EQ(z->getProgram(), 1);
    EXPECT_EQ(z->outputs[10].channels, 1);  // loadOutputs 1: only restored state brings outputs
    z->setBank(loaded, true);
    EXPECT_EQ(z->outputs[10].channels, 2);
    z->setProgram(0);
    EXPECT_EQ(z->getProgram(), 0);
    // Only 0 and 1 exist, so 7 leaves the current performance as it is.
    z->setProgram(7);
    EXPECT_EQ(z->getProgram(), 0);
    z->setProgramName(0, u"Renamed");
    EXPECT_EQ(z->programName(0), u"Renamed");

    auto oldProgram = makeRef<Program>(u"Old");
    auto slot = makeRef<ProgramSlot>(std::uint8_t(0), oldProgram.get(), std::uint8_t(0));
    A->addSlot(slot.get());
    // A sounding voice built by hand: an envelope in its attack, a slot and a program, and the end
    // pointer moved one past it so that the engine counts it among the active voices.
    Voice& v = z->voicesBegin()[0];
    v.aeg.stage = AmpEnvelope::AttackStage;
    v.slot = slot.get();
    v.program = oldProgram.get();
    z->activeVoiceEnd() = z->voicesBegin() + 1;
    // The voice still points at the old program, so changing the slot has to stop it.
    // Program::none() is a real object that stands for no program; the slot is compared with its
    // address, not with null.
    z->setSlotProgram(*slot, &Program::none());
    EXPECT_FALSE(v.isActive());
    EXPECT_EQ(slot->program(), &Program::none());
}

namespace {
// A send unit with two parameters; it counts its prepare and release calls.
class TwoParamUnit : public FX::Effect {
  public:
    explicit TwoParamUnit(int* destroyed = nullptr) : destroyed_(destroyed) { paramCount = 2; }
    ~TwoParamUnit() override {
        if (destroyed_) ++*destroyed_;
    }
    MvPlug::VParamBase& param(int i) override { return i == 0 ? mix_ : time_; }
    // The copy gets no counter, so destroying a clone does not add to the count of the original.
    Effect* clone() const override { return new TwoParamUnit; }
    void prepare(const MvPlug::FX::AudioSetup& setup) override {
        ++prepared;
        preparedBlock = setup.blockSize;
    }
    void releaseResources() override { ++released; }
    void process(const float* const*, float* const*, int, int, int) override {}
    // The preparer's thread may count too.
    std::atomic<int> released{0};
    std::atomic<int> prepared{0};
    std::atomic<int> preparedBlock{-1};

  private:
    int* destroyed_;
    using P01 = MvPlug::Param<float, 0, 1, MvPlug::ParamTraits<float, void>>;
    P01 mixValue_{}, timeValue_{};
    // The wrappers point at the values inside this object, so an entry made from them is usable
    // only while the unit lives.
    MvPlug::ParamWrapper<P01> mix_{&mixValue_, u"mix", u"Mix"};
    MvPlug::ParamWrapper<P01> time_{&timeValue_, u"time", u"Time"};
};
}  // namespace

TEST(Zelvic, AssignableParametersWrapSlotAndEffectValues) {
    Plugin z;
    auto perf = makeRef<Performance>(u"Two slots");
    auto prog = makeRef<Program>(u"P");
    auto a = makeRef<ProgramSlot>(std::uint8_t(0), prog.get(), std::uint8_t(0));
    auto b = makeRef<ProgramSlot>(std::uint8_t(9), prog.get(), std::uint8_t(0));
    perf->addSlot(a.get());
    perf->addSlot(b.get());
    int destroyed = 0;
    // adopt takes over the reference that new created, without adding one. Index 2 appears as FX3
    // in the names.
    perf->effects[2] = MvLib::SharedRef<FX::Effect>::adopt(new TwoParamUnit(&destroyed));
    z->addPerformance(perf.get());
    z->setProgram(1);
    ASSERT_EQ(z->currentPerformance, perf.get());

    // Slots come first, seven entries each, then the effect parameters: 2 * 7 + 2 = 16. Index 9 is
    // thus the second slot's transpose (7 + 2), 12 its send1 (7 + 5), and 14 the first effect
    // parameter.
    const std::vector<std::u16string> want = {
        u"Ch01:volume", u"Ch01:pan",    u"Ch01:transpose", u"Ch01:detune",    u"Ch01:send0",  u"Ch01:send1",
        u"Ch01:send2",  u"Ch10:volume", u"Ch10:pan",       u"Ch10:transpose", u"Ch10:detune", u"Ch10:send0",
        u"Ch10:send1",  u"Ch10:send2",  u"FX3:Mix",        u"FX3:Time"};
    EXPECT_EQ(z->assignableParameterNames(), want);

    // The entries are live views of the values, in the values' own ranges.
    auto params = z->assignableParameters();
    ASSERT_EQ(params.size(), want.size());
    // On a range of -1 to 1, 0.25 gives -1 + 0.25 * 2 = -0.5.
    params[1]->setNormalized(0.25);  // pan -1..1
    EXPECT_FLOAT_EQ(a->pan.value, -0.5f);
    params[9]->setNormalized(1.0);  // transpose -127..127
    EXPECT_EQ(b->transpose.value, 127);
    params[12]->setNormalized(0.5);  // send 1 level 0..1
    EXPECT_FLOAT_EQ(b->sends[1].level.value, 0.5f);
    EXPECT_TRUE(params[14]->fromText(u"0.75"));
    EXPECT_FLOAT_EQ(float(perf->effects[2]->param(0).value()), 0.75f);

    // The same performance again: the list is rebuilt, the unit is not released.
    auto* unit = static_cast<TwoParamUnit*>(perf->effects[2].get());
    EXPECT_EQ(unit->prepared, 1);
    EXPECT_EQ(unit->preparedBlock, z->transport().blockSize);
    z->setProgram(1);
    EXPECT_EQ(unit->released, 0);
    EXPECT_EQ(unit->prepared, 1);
    EXPECT_EQ(z->assignableParameterNames().size(), want.size());
    // Another performance: only the current one's units are kept prepared,
    // so the unit is given up, and prepared again when its performance comes back.
    z->setProgram(0);
    // The unit may be released on the preparer's thread; without this wait the count could still
    // be 0.
    z->finishPreparations();
    EXPECT_EQ(unit->released, 1);
    EXPECT_EQ(z->assignableParameterNames().size(), 7u);
    z->preparePerformances();
    // The unit's performance is not the current one, so this pass neither prepares it nor releases
    // it a second time.
    EXPECT_EQ(unit->released, 1);
    EXPECT_EQ(unit->prepared, 1);
    z->setProgram(1);
    EXPECT_EQ(unit->prepared, 2);
    z->setProgram(0);
    z->finishPreparations();
    z->removePerformance(perf.get());
    z->preparePerformances();
    // The performance has left the engine, but perf still holds the unit, so the pointer stays
    // valid. Both counts stand at 2, one pair for each time the performance was current.
    EXPECT_EQ(unit->released, 2);
    EXPECT_EQ(unit->prepared, 2);
    // Counted handles free the unit once the last one goes.
    params.clear();
    // Going back to program 0 rebuilt the engine's own list, so these local entries and perf's
    // effect slot are the last handles.
    perf->effects[2] = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(Zelvic, FoldersAndInstanceIds) {
    // Declared first, so the folder goes last, after the plug-in is closed and the variables are
    // restored.
    MvTest::TempDir home;
    const std::string data = home.path().string() + "/data";
    ScopedEnv dataHome("XDG_DATA_HOME", data);
    ScopedEnv configHome("XDG_CONFIG_HOME", home.path().string() + "/config");
    Plugin z;
    EXPECT_EQ(z->dataFolder(), MvLib::fromUtf8(data) + u"/Zelvic");
    // No recorded install folder: the plug-in's own folder.
    EXPECT_EQ(z->installFolder(), MvLib::thisModuleFolder());

    std::set<std::string> ids;
    for (int i = 0; i < 8; ++i) {
        Plugin p;
        EXPECT_EQ(p->instanceId().size(), 40u);
        EXPECT_EQ(p->instanceId().find_first_not_of("0123456789abcdef"), std::string::npos);
        // A set drops duplicates, so eight entries at the end mean eight different ids.
        ids.insert(p->instanceId());
    }
    EXPECT_EQ(ids.size(), 8u);
}

namespace {
std::vector<std::u16string> g_reports;
// The handler is passed as a plain function pointer and cannot carry state, hence the global list.
void collectReport(const char16_t*, const char16_t* text) {
    g_reports.push_back(text);
}
}  // namespace

TEST(Zelvic, WithoutTheRexLibraryWorksQuietly) {
    // A host's scan makes and closes an instance: a missing REX library must
    // show neither a report nor a line in the host's log.
    MvTest::TempDir home;
    ScopedEnv dataHome("XDG_DATA_HOME", home.path().string());
    g_reports.clear();
    MvPlug::setExceptionHandler(&collectReport);
    testing::internal::CaptureStderr();
    {
        // The inner scope ends before the captured output is read, so closing the instance is
        // watched as well as making it.
        Plugin z;
        EXPECT_FALSE(z->hasRexHandler());
        z->registerRexHandler();
        // The next call finds 1 here and has to replace it with the number of the running version.
        z->settings().rexDLLFailed = 1;
        z->registerRexHandler();
        EXPECT_EQ(z->settings().rexDLLFailed, MvLib::theVersionInfo().combined());
        EXPECT_EQ(z->numPrograms(), 1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    MvPlug::setExceptionHandler(nullptr);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(err.find("REX"), std::string::npos) << err;
}

namespace {
// Records, as it goes, whether its thread held the engine mutex.
struct WatchedContainer : MvLib::RefCounted {
    explicit WatchedContainer(int& freedUnder, int& freed) : freedUnder(freedUnder), freed(freed) {}
    ~WatchedContainer() override {
        ++freed;
        // The destructor runs on whichever thread drops the last reference, so this tells whether
        // that thread held the mutex at that moment.
        if (MvPlug::AudioPlugin::Lock::heldByThisThread()) ++freedUnder;
    }
    int& freedUnder;
    int& freed;
};
}  // namespace

// Handing a wave's pages back, and the last one's region, took longer than a
// step of the release: the old set's own waves go on a worker, with the mutex
// free.
TEST(Zelvic, ARestoreFreesTheOldSetsOwnWavesWithTheMutexFree) {
    Plugin z;
    int freedUnder = 0, freed = 0;
    auto makeWave = [&] {
        MvPlug::SampleBuffer samples(4096, 1);
        samples.clearSamples();
        // The local handle goes when the lambda returns. The wave is then the container's sole
        // owner, and a freed container means a freed wave.
        auto container = makeRef<WatchedContainer>(freedUnder, freed);
        return makeRef<MvPlug::Wave>(std::move(samples), 48000u, std::uint8_t(16), MvPlug::Wave::SignedInt,
                                     MvPlug::Wave::TagWave, std::uint8_t(60), std::int8_t(0), 0.0f,
                                     MvLib::SharedRef<MvLib::RefCounted>(container.get()), 0);
    };
    auto own = makeWave(), kept = makeWave();
    {
        // The bank holds references too; it has to be gone before the engine can be the last owner
        // of own.
        Bank first;
        first.addWave(own.get()).addWave(kept.get());
        z->setBank(first, false);
    }
    own = nullptr;  // the sound set holds the last reference; kept stays held here
    Bank second;
    z->setBank(second, false);
    // Waits for the worker; the counters are plain ints and are read only after it is done.
    z->finishReleases();
    // Only own was freed: the engine has let go of kept too, but the handle here still holds it.
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(freedUnder, 0);
    kept = nullptr;
    EXPECT_EQ(freed, 2);
}
