#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>
#include <algorithm>
#include <atomic>

#include "mvlib/Text.h"
#include "mvplug/VSTDispatcher.h"
#include "sys/vst2/Vst2.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/tests/EngineTestSupport.h"
#include "zelvic/model/Modulation.h"

using namespace ZV;
using namespace EngineTest;
using MvPlug::MidiEvent;

namespace {

void send(Zelvic& z, std::uint8_t status, std::uint8_t d1, std::uint8_t d2, int frame) {
    const MidiEvent e = MidiEvent::make(status, d1, d2, frame);
    z.processEvents(&e, 1);
}

std::string floats(const std::vector<float>& v) {
    std::ostringstream s;
    s.precision(9);
    for (float x : v) s << x << ' ';
    return s.str();
}

}  // namespace

TEST(Process, SilentBlocksAreExactlyZeroAndNothingAllocates) {
    Plugin z;
    z->setSampleRate(44100);
    z->setBlockSize(256);
    auto wave = sineWave(441, 44100);
    Bound s = install(*z, *wave);
    Render r(256);
    for (auto& c : r.channels) std::fill(c.begin(), c.end(), 1.0f);  // the block must overwrite
    r.block(*z, 256);
    for (const auto& c : r.channels)
        for (float x : c) ASSERT_EQ(x, 0.0f);
    r.record = false;
    {
        MvTest::AllocGuard guard;
        for (int b = 0; b < 200; ++b) {
            if (b % 10 == 0) send(*z, 0x90, std::uint8_t(40 + b % 40), 100, b % 256);
            if (b % 10 == 5) send(*z, 0x80, std::uint8_t(40 + (b - 5) % 40), 0, 17);
            if (b % 7 == 0) send(*z, 0xB0, 1, std::uint8_t(b % 128), 3);
            if (b % 13 == 0) send(*z, 0xE0, 0, std::uint8_t(b % 128), 9);
            if (b % 17 == 0) send(*z, 0xB0, 64, b % 34 ? 127 : 0, 30);
            r.block(*z, 256);
        }
    }
    send(*z, 0xB0, 120, 0, 0);
    r.block(*z, 256);
    r.block(*z, 256);
    for (const auto& c : r.channels)
        for (int i = 0; i < 256; ++i) ASSERT_EQ(c[std::size_t(i)], 0.0f);
}

// A host may give one buffer to several outputs, and those it leaves out
// share the plug-in's own: every buffer still starts each block silent,
// whichever outputs held it the block before.
TEST(Process, OutputsThatShareABufferStartEachBlockSilent) {
    Plugin z;
    z->setSampleRate(44100);
    z->setBlockSize(64);
    std::vector<std::vector<float>> buffers(4, std::vector<float>(64));
    float* layouts[2][16] = {};
    for (int c = 0; c < 16; ++c) {
        layouts[0][c] = c % 3 == 2 ? nullptr : buffers[std::size_t(c == 15 ? 0 : 1 + c % 2)].data();
        layouts[1][c] = c < 2 ? buffers[std::size_t(c)].data() : c == 15 ? buffers[3].data() : nullptr;
    }
    for (const bool replacing : {false, true})
        for (float** out : layouts) {
            for (auto& b : buffers) std::fill(b.begin(), b.end(), 1.0f);
            if (replacing)
                z->processBlock(nullptr, out, 64);
            else
                z->process(nullptr, out, 64);
            for (const auto& b : buffers)
                if (std::find(out, out + 16, b.data()) != out + 16) {
                    EXPECT_EQ(b, std::vector<float>(64, 0.0f)) << replacing;
                }
        }
}

TEST(Process, AWaveFromSoxPlaysAtThePitchOfItsKey) {
    MvTest::TempDir d;
    const auto path = d / "a440.wav";
    MvTest::sox({"-n", "-r", "44100", "-b", "16", path.string(), "synth", "2", "sine", "440"});
    auto wave = MvLib::SharedRef<MvPlug::Wave>::adopt(new MvPlug::Wave(MvLib::fromUtf8(path.string())));
    wave->load();
    wave->rootKey = 69;
    ASSERT_GT(wave->frames(), 80000u);
    struct Case {
        double rate;
        int key;
        double hz;
    } cases[] = {
        {44100, 69, 440}, {44100, 81, 880}, {48000, 69, 440}, {44100, 57, 220}, {96000, 76, 659.255}};
    for (const Case& c : cases) {
        Plugin z;
        z->setSampleRate(c.rate);
        z->setBlockSize(128);
        Bound s = install(*z, *wave);
        Render r(128);
        send(*z, 0x90, std::uint8_t(c.key), 127, 0);
        for (int b = 0; b < 64; ++b) r.block(*z, 128);
        std::vector<float> tail(r.left.begin() + 2048, r.left.end());
        EXPECT_NEAR(MvTest::peakFrequency(tail, c.rate), c.hz, c.hz * 0.002)
            << "key " << c.key << " at " << c.rate;
    }
}

namespace {

// A send unit that writes (its number + 1) * input; it records the order of its calls.
class MarkUnit : public FX::Effect {
  public:
    MarkUnit(int number, std::vector<int>* order) : number_(number), order_(order) { paramCount = 3; }
    MvPlug::VParamBase& param(int i) override { return i == 0 ? a_ : i == 1 ? dry_ : level_; }
    Effect* clone() const override { return new MarkUnit(number_, order_); }
    void prepare(const MvPlug::FX::AudioSetup&) override { ++prepared; }
    void releaseResources() override {}
    void process(const float* const* in, float* const* out, int offset, int frames, int) override {
        order_->push_back(number_);
        for (int c = 0; c < 2; ++c)
            for (int i = offset; i < offset + frames; ++i) out[c][i] = in[c][i] * float(number_ + 1);
    }
    void setLevels(float dry, float level) {
        dryValue_.value = dry;
        levelValue_.value = level;
    }
    std::atomic<int> prepared{0};  // the preparer's thread counts too

  private:
    int number_;
    std::vector<int>* order_;
    using P01 = MvPlug::Param<float, 0, 1, MvPlug::ParamTraits<float, void>>;
    P01 aValue_{}, dryValue_{}, levelValue_{};
    MvPlug::ParamWrapper<P01> a_{&aValue_, u"a", u"A"};
    MvPlug::ParamWrapper<P01> dry_{&dryValue_, u"dry", u"Dry"};
    MvPlug::ParamWrapper<P01> level_{&levelValue_, u"level", u"Level"};
};

// Frame of the first nonzero sample of channel 0, or -1.
int firstSound(const std::vector<float>& v) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0) return int(i);
    return -1;
}

}  // namespace

TEST(Process, EventsSoundAtTheirFrame) {
    // Offsets at or past the block's end are taken at its last frame, negative ones at its start.
    struct Case {
        int offset, expected;
    } cases[] = {{0, 0}, {1, 1}, {100, 100}, {255, 255}, {256, 255}, {9999, 255}, {-5, 0}};
    auto wave = waveOf(std::vector<float>(4000, 0.25f));
    for (const Case& c : cases) {
        Plugin z;
        z->setBlockSize(256);
        Bound s = install(*z, *wave);
        Render r(256);
        send(*z, 0x90, 60, 127, c.offset);
        r.block(*z, 256);
        EXPECT_EQ(firstSound(r.left), c.expected) << c.offset;
        EXPECT_TRUE(z->eventQueue().empty());
    }
}

TEST(Process, AHostBlockLongerThanTheBlockSizeIsRenderedInPieces) {
    auto wave = waveOf(std::vector<float>(4000, 0.25f));
    Plugin z;
    z->setBlockSize(64);
    Bound s = install(*z, *wave);
    Render r(1000);
    send(*z, 0x90, 60, 127, 700);
    r.block(*z, 1000);
    EXPECT_EQ(firstSound(r.left), 700);
    EXPECT_EQ(z->sendBusFrames(), 64);
}

TEST(Process, PitchBendValues) {
    struct Case {
        std::uint8_t lo, hi;
        float value;
    } cases[] = {
        {0, 0x40, 0.0f}, {0x7F, 0x7F, 8191.0f / 8192.0f}, {0, 0, -1.0f}, {0x7F, 0x3F, -1.0f / 8192.0f}};
    Plugin z;
    Render r(64);
    for (const Case& c : cases) {
        send(*z, 0xE3, c.lo, c.hi, 0);
        r.block(*z, 64);
        EXPECT_EQ(z->channel(3).pitchBend, c.value);
        EXPECT_EQ(z->channel(16).pitchBend, c.value);
    }
}

TEST(Process, ZeroFramesKeepTheQueueAndCallTheListeners) {
    Plugin z;
    struct L : SampleListener {
        void processBlock(Zelvic&, float**, float**, int frames) override { seen.push_back(frames); }
        std::vector<int> seen;
    } l;
    z->addSampleListener(&l);
    send(*z, 0x90, 60, 100, 3);
    Render r(16);
    r.block(*z, 0);
    EXPECT_EQ(z->eventQueue().size(), 1u);
    EXPECT_EQ(l.seen, std::vector<int>{0});
    z->removeSampleListener(&l);
}

TEST(Process, ProgramChangeSwitchesThePerformanceAtItsFrame) {
    auto wave = waveOf(std::vector<float>(4000, 0.25f));
    Plugin z;
    z->setBlockSize(256);
    Bound s = install(*z, *wave);
    // A second performance whose slot plays the same program on channel 1.
    auto perf2 = MvLib::makeRef<Performance>(u"Two");
    auto slot2 = MvLib::makeRef<ProgramSlot>(std::uint8_t(1), s.program.get(), std::uint8_t(0));
    perf2->addSlot(slot2.get());
    z->addPerformance(perf2.get());
    z->programChangeMode = ProgChangeMode::Performance;
    z->useBankSelect = false;
    const int index = int(z->performances().size()) - 1;
    send(*z, 0xC0, std::uint8_t(index), 0, 100);
    send(*z, 0x91, 60, 127, 100);  // reaches the new performance's slot
    send(*z, 0x91, 62, 127, 50);   // before the switch: no slot listens on channel 1
    Render r(256);
    r.block(*z, 256);
    EXPECT_EQ(z->currentPerformance, perf2.get());
    EXPECT_EQ(firstSound(r.left), 100);
    EXPECT_EQ(activeVoices(*z), 1);

    // Mode Program: the slots on the channel and the omni slots get the program.
    // (The switch woke the preparer: the set changes under the mutex.)
    auto other = MvLib::makeRef<Program>(u"Other");
    auto omni = MvLib::makeRef<ProgramSlot>(std::uint8_t(16), s.program.get(), std::uint8_t(0));
    auto ch2 = MvLib::makeRef<ProgramSlot>(std::uint8_t(2), s.program.get(), std::uint8_t(0));
    {
        Zelvic::Lock lock(*z);
        z->addProgram(other.get());
        perf2->addSlot(omni.get());
        perf2->addSlot(ch2.get());
        z->programChangeMode = ProgChangeMode::Program;
    }
    send(*z, 0xC1, std::uint8_t(z->programs().size() - 1), 0, 0);
    r.block(*z, 256);
    EXPECT_EQ(slot2->program(), other.get());
    EXPECT_EQ(omni->program(), other.get());
    EXPECT_EQ(ch2->program(), s.program.get());
}

namespace {
intptr_t plainHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case vst2::audioMasterVersion:
            return 2400;
        case vst2::audioMasterGetSampleRate:
            return 44100;
        case vst2::audioMasterGetBlockSize:
            return 256;
        default:
            return 0;
    }
}

using Midi = std::vector<std::array<std::uint8_t, 3>>;

// The sampler behind the VST glue, with a loaded bank of performances (mode
// Performance): each has its own slot on channel i, automated at host
// index 5, sending to its first unit, and the given send-effect types.
struct GluedBank {
    explicit GluedBank(const std::vector<std::vector<int>>& effectTypes) {
        z = new Zelvic;
        auto* glue = new MvPlug::VSTDispatcher(z, plainHost);
        static_cast<MvPlug::AudioPlugin*>(z)->release();
        e = &glue->effect;
        e->dispatcher(e, vst2::effOpen, 0, 0, nullptr, 0);
        e->dispatcher(e, vst2::effSetSampleRate, 0, 0, nullptr, 44100);
        e->dispatcher(e, vst2::effSetBlockSize, 0, 256, nullptr, 0);
        e->dispatcher(e, vst2::effMainsChanged, 0, 1, nullptr, 0);
        Bank loaded;
        Bound s = install(*z, *wave);
        loaded.addProgram(s.program.get());
        for (std::size_t i = 0; i < effectTypes.size(); ++i) {
            auto p = MvLib::makeRef<Performance>(MvLib::format(u"P%d", int(i)));
            auto slot = MvLib::makeRef<ProgramSlot>(std::uint8_t(i), s.program.get(), std::uint8_t(0));
            slot->amp.automation = 5;
            slot->sends[0].dest = 1;
            slot->sends[0].level.value = 0.5f;
            p->addSlot(slot.get());
            for (std::size_t k = 0; k < effectTypes[i].size(); ++k) {
                p->effects[k] = Performance::EffectRef::adopt(FX::Effect::create(effectTypes[i][k]));
                p->effects[k]->output = 7;
            }
            loaded.addPerformance(p.get());
            performances.push_back(p);
        }
        loaded.currentPerformance = performances.front().get();
        loaded.programChangeMode = ProgChangeMode::Performance;
        loaded.useBankSelect = false;
        z->setBank(loaded, false);
        for (auto& c : out) outs.push_back(c.data());
    }
    ~GluedBank() { e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0); }
    ProgramSlot& slot(std::size_t i) { return *performances[i]->slots()[0]; }
    void events(const Midi& bytes, int frame) {
        std::array<vst2::VstMidiEvent, 2> midi{};
        struct {
            int32_t numEvents;
            intptr_t reserved;
            vst2::VstEvent* events[2];
        } list{int32_t(bytes.size()), 0, {}};
        for (std::size_t i = 0; i < bytes.size() && i < midi.size(); ++i) {
            midi[i].type = vst2::kVstMidiType;
            midi[i].byteSize = sizeof(vst2::VstMidiEvent);
            midi[i].deltaFrames = frame;
            for (std::size_t k = 0; k < 3; ++k) midi[i].midiData[k] = char(bytes[i][k]);
            list.events[i] = reinterpret_cast<vst2::VstEvent*>(&midi[i]);
        }
        e->dispatcher(e, vst2::effProcessEvents, 0, 0, &list, 0);
    }
    void block() { e->processReplacing(e, ins, outs.data(), 256); }

    MvLib::SharedRef<MvPlug::Wave> wave = waveOf(std::vector<float>(20000, 0.25f));
    Zelvic* z;
    vst2::AEffect* e;
    std::vector<MvLib::SharedRef<Performance>> performances;
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(16, std::vector<float>(256));
    std::vector<float*> outs;
    std::vector<float> in = std::vector<float>(256);
    float* ins[2] = {in.data(), in.data()};
};
}  // namespace

// Send effects that hold delay lines and reverb buffers and slot values
// automated by the host: a MIDI program change through the plug-in's entry
// points switches in the block, allocating and freeing nothing, and the
// host's parameters then drive the new performance's values.
TEST(Process, AProgramChangeInTheBlockOnlySwapsWhatWasPreparedBeforehand) {
    GluedBank g({{2, 1}, {1, 2, 4, 7}});
    Zelvic& z = *g.z;
    vst2::AEffect* e = g.e;
    Performance& a = *g.performances[0];
    Performance& b = *g.performances[1];
    // B also automates its pan at 6 and its first unit's wet mix at 7.
    g.slot(1).pan.automation = 6;
    dynamic_cast<MvPlug::AssignableAutomation&>(b.effects[0]->param(0)).hostIndex = 7;
    z.rebuildAssignableParameters(b);
    ASSERT_EQ(z.currentPerformance, &a);

    g.block();
    Midi change = {{0xC0, 1, 0}, {0x91, 60, 127}};
    {
        MvTest::AllocGuard guard;
        g.events(change, 100);
        g.block();
        EXPECT_EQ(guard.frees(), 0u);
    }
    ASSERT_EQ(z.currentPerformance, &b);
    EXPECT_EQ(z.publishedProgram(), 1);
    // Silent up to the switch, B's slot (channel 1) sounding from it on.
    EXPECT_EQ(firstSound(g.out[0]), 100);
    {
        MvTest::AllocGuard guard;
        for (int k = 0; k < 8; ++k) g.block();
        EXPECT_EQ(guard.frees(), 0u);
    }
    // A block that found the engine taken by the preparer (giving A's units
    // up) gives up; with the preparer done, B's slot sounds on.
    z.finishPreparations();
    g.block();
    EXPECT_GT(std::fabs(g.out[0][200]), 0.0f);

    // The host's parameters now reach B's values.
    e->setParameter(e, 5, 0.25f);
    e->setParameter(e, 6, 1.0f);
    e->setParameter(e, 7, 0.5f);
    EXPECT_FLOAT_EQ(g.slot(1).amp.value, 0.25f);
    EXPECT_FLOAT_EQ(g.slot(1).pan.value, 1.0f);
    EXPECT_FLOAT_EQ(float(b.effects[0]->param(0).value()), 0.5f);
    EXPECT_FLOAT_EQ(g.slot(0).amp.value, 1.0f);
    EXPECT_EQ(z.assignableParameters().size(), 7u + 8 + 8 + 6 + 7);

    // The host's own program choice still switches, and back again by MIDI.
    e->dispatcher(e, vst2::effSetProgram, 0, 0, nullptr, 0);
    EXPECT_EQ(z.currentPerformance, &a);
    e->setParameter(e, 5, 0.75f);
    EXPECT_FLOAT_EQ(g.slot(0).amp.value, 0.75f);
    EXPECT_FLOAT_EQ(g.slot(1).amp.value, 0.25f);
    {
        MvTest::AllocGuard guard;
        g.events(change, 0);
        g.block();
        EXPECT_EQ(guard.frees(), 0u);
    }
    EXPECT_EQ(z.currentPerformance, &b);
}

// A performance the editor added without preparing it: a MIDI program change
// to it switches in the block all the same, allocating nothing, and plays its
// send dry until the plug-in's preparer has made it ready, with no host call
// (no idle call: hosts make those only while the editor is open).
TEST(Process, AProgramChangeToAPerformanceNotPreparedSoundsAtOnceAndIsMadeReadyAside) {
    GluedBank g(std::vector<std::vector<int>>{{}});
    Zelvic& z = *g.z;
    vst2::AEffect* e = g.e;
    std::vector<int> order;
    order.reserve(1 << 16);
    auto* unit = new MarkUnit(0, &order);
    unit->setLevels(0.5f, 1.0f);
    unit->output = 7;
    auto perf = MvLib::makeRef<Performance>(u"Late");
    auto slot = MvLib::makeRef<ProgramSlot>(std::uint8_t(1), g.performances[0]->slots()[0]->program(),
                                            std::uint8_t(0));
    slot->amp.automation = 5;
    slot->sends[0].dest = 1;
    slot->sends[0].level.value = 1.0f;
    perf->addSlot(slot.get());
    perf->effects[0] = Performance::EffectRef::adopt(unit);
    {
        Zelvic::Lock lock(z);
        z.addPerformance(perf.get());
    }
    g.block();
    const Midi change = {{0xC0, 1, 0}, {0x91, 60, 127}};
    int blocks = 0;
    {
        MvTest::AllocGuard guard;
        g.events(change, 0);
        g.block();
        ++blocks;
        // Sounding from the change on, the unit not run yet (dry).
        EXPECT_EQ(z.currentPerformance, perf.get());
        EXPECT_EQ(firstSound(g.out[0]), 0);
        // A host's audio thread at a block's pace: the unit runs once the
        // preparer has it, within a few blocks.
        while (order.empty() && blocks < 400) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            g.block();
            ++blocks;
        }
        EXPECT_EQ(guard.allocations(), 0u);
        EXPECT_EQ(guard.frees(), 0u);
    }
    EXPECT_FALSE(order.empty()) << "not prepared after " << blocks << " blocks";
    EXPECT_EQ(unit->prepared, 1);
    EXPECT_GT(std::fabs(g.out[0][100]), 0.0f);
    // Its table came with it: the host's parameter 5 drives the new slot.
    z.finishPreparations();
    e->setParameter(e, 5, 0.25f);
    EXPECT_FLOAT_EQ(slot->amp.value, 0.25f);
    // Ready once: an idle call prepares nothing again.
    e->dispatcher(e, vst2::effEditIdle, 0, 0, nullptr, 0);
    EXPECT_EQ(unit->prepared, 1);
    {
        Zelvic::Lock lock(z);
        z.removePerformance(perf.get());
    }
    z.preparePerformances();
}

// The switch in the block takes no lock a host thread may hold: with the
// parameter mutex held elsewhere (a host reading a parameter's name, a table
// being rebuilt), program changes to a prepared performance and to one added
// without a table both complete their blocks.
TEST(Process, AProgramChangeInTheBlockWaitsForNoParameterMutex) {
    GluedBank g({{2}, {2}});
    Zelvic& z = *g.z;
    auto late = MvLib::makeRef<Performance>(u"Late");
    late->addSlot(MvLib::makeRef<ProgramSlot>(std::uint8_t(2), g.performances[0]->slots()[0]->program(),
                                              std::uint8_t(0))
                      .get());
    {
        Zelvic::Lock lock(z);
        z.addPerformance(late.get());
    }
    g.block();
    std::atomic<bool> holding{false}, done{false}, timedOut{false};
    std::thread holder([&] {
        Zelvic::ParameterLock lock(z);
        holding = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        timedOut = !done;
    });
    while (!holding) std::this_thread::yield();
    const Midi toPrepared = {{0xC0, 1, 0}, {0x91, 60, 100}}, toLate = {{0xC0, 2, 0}, {0x92, 60, 100}};
    // At a block's pace, so that the audio thread waits for a short hold as it would in a host.
    const auto pace = [] { std::this_thread::sleep_for(std::chrono::milliseconds(4)); };
    {
        MvTest::AllocGuard guard;
        pace();
        g.events(toPrepared, 0);
        g.block();
        EXPECT_EQ(z.currentPerformance, g.performances[1].get());
        pace();
        g.events(toLate, 0);
        g.block();
        EXPECT_EQ(z.currentPerformance, late.get());
        EXPECT_GT(std::fabs(g.out[0][100]), 0.0f);
    }
    done = true;
    holder.join();
    EXPECT_FALSE(timedOut) << "the blocks waited for the parameter mutex";
    z.finishPreparations();
    {
        Zelvic::Lock lock(z);
        z.removePerformance(late.get());
    }
    z.preparePerformances();
}

namespace {
// Energy of channel 0 over n blocks after a program change to performance
// i and a note on its slot's channel, at a block's pace, so that the
// preparer makes the new units ready meanwhile. The first block of the
// change must sound (firstBlock, if given, gets its energy). The blocks
// allocate nothing.
double energyAfterChange(GluedBank& g, int i, int n, double* firstBlock = nullptr, int channel = 0) {
    const Midi change = {{0xC0, std::uint8_t(i), 0}, {std::uint8_t(0x90 | channel), 60, 127}};
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        {
            MvTest::AllocGuard guard;
            if (k == 0) g.events(change, 0);
            g.block();
        }
        double block = 0;
        for (float v : g.out[0]) block += double(v) * v;
        if (k == 0 && firstBlock) *firstBlock = block;
        sum += block;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Midi off = {{std::uint8_t(0xB0 | channel), 123, 0}};
    g.events(off, 0);
    for (int k = 0; k < 40; ++k) g.block();
    return sum;
}
}  // namespace

// A bank of performances whose sends feed delays, played from MIDI through
// the plug-in's entry points: each program change sounds from its block on,
// allocating nothing, and its delay echoes once the preparer has made it
// ready; the performance left gives its delay up (and makes it again when
// it comes back).
TEST(Process, ProgramChangesFromMidiSoundAtOnceAndTheirDelaysComeInAside) {
    constexpr int Count = 5;
    GluedBank g(std::vector<std::vector<int>>(Count, std::vector<int>{2}));
    Zelvic& z = *g.z;
    for (int i = 0; i < Count; ++i) {
        FX::Effect& delay = *g.performances[std::size_t(i)]->effects[0];
        delay.param(0).setNormalized(1.0);  // wet
        delay.param(1).setNormalized(0.0);  // dry
        delay.param(5).setNormalized(0.0);  // free time
        delay.param(6).setNormalized(0.02);
        delay.mute = i == Count - 1;
        g.slot(std::size_t(i)).sends[0].level.value = 1.0f;
    }
    g.block();
    // Each performance's slot listens on its own channel.
    const double muted = energyAfterChange(g, Count - 1, 40, nullptr, Count - 1);
    for (int i : {1, 2, 3, 1, 0}) {
        double first = 0;
        const double echoed = energyAfterChange(g, i, 40, &first, i);
        EXPECT_EQ(z.currentPerformance, g.performances[std::size_t(i)].get());
        EXPECT_GT(first, 0.0) << "performance " << i << " silent in the block of its change";
        EXPECT_GT(echoed, muted * 1.05) << "performance " << i << ": " << echoed << " against " << muted;
    }
}

// A host restores a bank of many performances, each with a delay (three
// seconds of line to allocate and clear), while its audio thread plays: the
// units are prepared with the engine mutex free (and only the current
// performance's), so the audio thread loses at most the block the new set is
// swapped in at, never one per unit, and allocates nothing.
TEST(ZelvicThreads, RestoringABankOfDelaySendsCostsTheAudioThreadNoBlockPerUnit) {
    constexpr int Count = 128;
    std::vector<char> chunk;
    {
        GluedBank source(std::vector<std::vector<int>>{{}});
        Zelvic& z = *source.z;
        Bank bank;
        const auto program = source.performances[0]->slots()[0]->program();
        bank.addWave(source.wave.get());
        bank.addProgram(program);
        for (int i = 0; i < Count; ++i) {
            auto p = MvLib::makeRef<Performance>(MvLib::format(u"D%d", i));
            auto slot = MvLib::makeRef<ProgramSlot>(std::uint8_t(0), program, std::uint8_t(0));
            slot->sends[0].dest = 1;
            slot->sends[0].level.value = 1.0f;
            p->addSlot(slot.get());
            p->effects[0] = Performance::EffectRef::adopt(FX::Effect::create(2));
            FX::Effect& delay = *p->effects[0];
            delay.output = 7;
            delay.param(0).setNormalized(1.0);  // wet
            delay.param(1).setNormalized(0.0);  // dry
            delay.param(5).setNormalized(0.0);  // free time, not a division
            delay.param(6).setNormalized(0.02);
            // The last one's delay muted: what the others' echoes are measured against.
            delay.mute = i == Count - 1;
            bank.addPerformance(p.get());
        }
        bank.currentPerformance = bank.performances().front().get();
        // Made here in mode Program (only the current unit prepared), saved in mode Performance.
        bank.programChangeMode = ProgChangeMode::Program;
        z.setBank(bank, false);
        z.programChangeMode = ProgChangeMode::Performance;
        z.useBankSelect = false;
        void* data = nullptr;
        const intptr_t n = source.e->dispatcher(source.e, vst2::effGetChunk, 0, 0, &data, 0);
        ASSERT_GT(n, 0);
        chunk.assign(static_cast<char*>(data), static_cast<char*>(data) + n);
    }

    GluedBank g({{2}, {7}});
    Zelvic& z = *g.z;
    vst2::AEffect* e = g.e;
    std::atomic<bool> restored{false};
    std::atomic<long> blocks{0};
    std::atomic<std::size_t> allocations{0}, frees{0};
    const std::uint64_t refusalsBefore = MvPlug::AudioPlugin::AudioLock::refusals(z);
    std::thread audio([&] {
        // At a block's pace, a chord held, until some blocks after the restore.
        for (int after = 0; after < 20; ++blocks) {
            if (blocks % 64 == 0) g.events({{0x90, 60, 100}, {0x91, 64, 100}}, 0);
            const std::size_t a = MvTest::allocationCount(), f = MvTest::freeCount();
            g.block();
            allocations += MvTest::allocationCount() - a;
            frees += MvTest::freeCount() - f;
            std::this_thread::sleep_for(std::chrono::microseconds(5800));
            if (restored) ++after;
        }
    });
    while (blocks < 10) std::this_thread::yield();
    EXPECT_EQ(e->dispatcher(e, vst2::effSetChunk, 0, intptr_t(chunk.size()), chunk.data(), 0), 1);
    restored = true;
    audio.join();
    const std::uint64_t refusals = MvPlug::AudioPlugin::AudioLock::refusals(z) - refusalsBefore;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Under the checkers a free or a step may outlast a block's gap now and
    // then; units prepared under the mutex would still cost a block each.
    EXPECT_LT(refusals, std::uint64_t(Count / 8));
#else
    EXPECT_LE(refusals, 1u);
#endif
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_EQ(frees.load(), 0u);
    ASSERT_EQ(z.performances().size(), std::size_t(Count));

    // Only the current performance's units were prepared at the load; a
    // program change to the one before last sounds at once, allocates
    // nothing and echoes once its unit is ready, the muted last one not.
    g.block();
    double first = 0;
    const double echoed = energyAfterChange(g, Count - 2, 40, &first);
    EXPECT_GT(first, 0.0);
    const double muted = energyAfterChange(g, Count - 1, 40);
    EXPECT_GT(echoed, muted * 1.05) << echoed << " " << muted;
}

namespace {
// Count performances of sixteen slots each, in place of the glued bank's set.
void installLargeSet(GluedBank& g, int count) {
    Bank bank;
    const auto program = g.performances[0]->slots()[0]->program();
    bank.addWave(g.wave.get());
    bank.addProgram(program);
    for (int i = 0; i < count; ++i) {
        auto p = MvLib::makeRef<Performance>(MvLib::format(u"S%d", i));
        for (int c = 0; c < 16; ++c) {
            auto slot = MvLib::makeRef<ProgramSlot>(std::uint8_t(c), program, std::uint8_t(0));
            slot->amp.automation = 5;
            p->addSlot(slot.get());
        }
        bank.addPerformance(p.get());
    }
    bank.currentPerformance = bank.performances().front().get();
    bank.programChangeMode = ProgChangeMode::Program;
    g.z->setBank(bank, false);
}

#ifdef __SANITIZE_THREAD__
constexpr int kLargeSet = 512;
#else
constexpr int kLargeSet = 4096;
#endif

// A host's audio thread: a block every pace, a chord on channel 1 held (sent
// again every 64 blocks), at a real-time priority where it may, so that a
// host thread's step it waits for runs at that priority too.
struct PacedAudio {
    PacedAudio(GluedBank& g, std::chrono::microseconds pace)
        : refusalsBefore(MvPlug::AudioPlugin::AudioLock::refusals(*g.z)), thread([this, &g, pace] {
              sched_param sp{};
              sp.sched_priority = 70;
              pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
              while (!done) {
                  if (blocks % 64 == 0) g.events({{0x90, 60, 100}, {0x90, 64, 100}}, 0);
                  g.block();
                  if (std::fabs(g.out[0][255]) > 0.0f) ++sounding;
                  ++blocks;
                  std::this_thread::sleep_for(pace);
              }
          }) {
        while (blocks < 10) std::this_thread::yield();
    }
    ~PacedAudio() { stop(); }
    void stop() {
        done = true;
        if (thread.joinable()) thread.join();
    }
    void waitBlocks(long n) {
        const long at = blocks;
        while (blocks < at + n) std::this_thread::yield();
    }
    std::uint64_t refusals(Zelvic& z) const { return MvPlug::AudioPlugin::AudioLock::refusals(z) - refusalsBefore; }

    std::atomic<bool> done{false};
    std::atomic<long> blocks{0}, sounding{0};
    const std::uint64_t refusalsBefore;
    std::thread thread;
};
}  // namespace

// A host saves a large set (every performance is copied for a save) while
// its audio thread plays at a block's pace. The copy is taken in short steps
// that the audio thread waits for: the saves cost it no block. In one hold
// of the mutex it took longer than a block's gap, and lost a block a save.
TEST(ZelvicThreads, SavingALargeSetWhileTheAudioThreadPlaysCostsItNoBlock) {
    GluedBank g(std::vector<std::vector<int>>{{}});
    vst2::AEffect* e = g.e;
    installLargeSet(g, kLargeSet);
    PacedAudio audio(g, std::chrono::microseconds(2500));
    constexpr int Saves = 10;
    std::size_t size = 0;
    for (int i = 0; i < Saves; ++i) {
        void* data = nullptr;
        const intptr_t n = e->dispatcher(e, vst2::effGetChunk, 0, 0, &data, 0);
        ASSERT_GT(n, 0);
        if (i > 0) {
            EXPECT_EQ(std::size_t(n), size);
        }
        size = std::size_t(n);
    }
    audio.stop();
    EXPECT_GT(audio.sounding.load(), audio.blocks.load() / 2);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // A step of the saver's that the system preempts can still cost a block.
    // (Under the checkers, timing means nothing: there the test is for races
    // and memory; the address checker's free can drain its quarantine,
    // longer than a block's gap, inside any step.)
    EXPECT_LE(audio.refusals(*g.z), 2u);
#endif
}

// A host restores a small set over a large one while its audio thread plays:
// the old set is let go of after the swap, in steps the audio thread waits
// for, so the restore costs it one block at most. Freed within the swap, the
// large set held the mutex for several blocks.
TEST(ZelvicThreads, ARestoreOverALargeSetCostsTheAudioThreadOneBlockAtMost) {
    std::vector<char> chunk;
    {
        GluedBank small(std::vector<std::vector<int>>{{}});
        void* data = nullptr;
        const intptr_t n = small.e->dispatcher(small.e, vst2::effGetChunk, 0, 0, &data, 0);
        ASSERT_GT(n, 0);
        chunk.assign(static_cast<char*>(data), static_cast<char*>(data) + n);
    }
    GluedBank g(std::vector<std::vector<int>>{{}});
    Zelvic& z = *g.z;
    vst2::AEffect* e = g.e;
    installLargeSet(g, 4 * kLargeSet);
    PacedAudio audio(g, std::chrono::microseconds(2500));
    EXPECT_EQ(e->dispatcher(e, vst2::effSetChunk, 0, intptr_t(chunk.size()), chunk.data(), 0), 1);
    audio.waitBlocks(4);
    audio.stop();
    EXPECT_EQ(z.performances().size(), 1u);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(audio.refusals(z), 1u);
#endif
}

// A host chooses programs (performances whose every unit is a delay, not
// prepared yet) while its audio thread plays: the units are prepared with the
// engine mutex free, so the changes cost the audio thread no block. Prepared
// under it, a change could take longer than a block's gap.
TEST(ZelvicThreads, AHostsProgramChangePreparesTheUnitsWithTheMutexFree) {
    constexpr int Count = 12;
    std::vector<std::vector<int>> types(Count, std::vector<int>(Performance::EffectCount, 2));
    types[0].clear();
    GluedBank g(types);
    Zelvic& z = *g.z;
    vst2::AEffect* e = g.e;
    {
        Zelvic::Lock lock(z);
        z.programChangeMode = ProgChangeMode::Program;
    }
    z.preparePerformances();
    PacedAudio audio(g, std::chrono::microseconds(1500));
    for (int i = 1; i < Count; ++i) {
        e->dispatcher(e, vst2::effSetProgram, 0, i, nullptr, 0);
        EXPECT_EQ(e->dispatcher(e, vst2::effGetProgram, 0, 0, nullptr, 0), i);
        audio.waitBlocks(2);
    }
    audio.stop();
    EXPECT_EQ(z.currentPerformance, g.performances[Count - 1].get());
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(audio.refusals(z), 1u);
#endif
}

// The audio thread switching performances by MIDI program changes while a
// host thread chooses programs, sets and reads parameters and rebuilds a
// performance's table. Also built with ThreadSanitizer by scripts/test.
TEST(ZelvicThreads, ProgramChangesInTheBlockBesideTheHostsProgramAndParameterCalls) {
    GluedBank g({{2, 1}, {1, 4}, {7}});
    Zelvic& z = *g.z;
    vst2::AEffect* e = g.e;
    std::atomic<bool> done{false};
    std::atomic<int> hostCalls{0};
    std::thread audio([&] {
        for (int i = 0; i < 200 || hostCalls.load() < 50; ++i) {
            g.events({{0xC0, std::uint8_t(i % 3), 0}, {std::uint8_t(0x90 | i % 3), 60, 100}}, i % 256);
            g.block();
        }
        done = true;
    });
    for (int i = 0; !done; ++i, ++hostCalls) {
        e->dispatcher(e, vst2::effSetProgram, 0, i % 3, nullptr, 0);
        // A bound index is read, an unbound one written: a host's write of a
        // slot value is a plain store beside the render, a race of its own.
        e->setParameter(e, 20, float(i % 10) / 10.0f);
        (void)e->getParameter(e, 5);
        (void)z.assignableParameterNames();
        z.rebuildAssignableParameters(*g.performances[std::size_t(i + 1) % 3]);
    }
    audio.join();
    // Whichever came last, the host's parameter drives the current performance.
    const auto at = std::find(g.performances.begin(), g.performances.end(), z.currentPerformance.get());
    ASSERT_NE(at, g.performances.end());
    e->setParameter(e, 5, 0.125f);
    EXPECT_FLOAT_EQ((*at)->slots()[0]->amp.value, 0.125f);
}

TEST(Process, SendEffectsRunInDependencyOrder) {
    struct Case {
        int out0, out1;
        std::vector<int> order;
    } cases[] = {
        {2, 7, {0, 1}},  // 0 feeds 1: 0 first
        {7, 1, {1, 0}},  // 1 feeds 0
        {2, 1, {0}},     // a cycle: 1 is given up
        {7, 7, {0, 1}},
    };
    for (const Case& c : cases) {
        Plugin z;
        z->setBlockSize(64);
        Performance& p = *z->currentPerformance;
        std::vector<int> order;
        auto* e0 = new MarkUnit(0, &order);
        auto* e1 = new MarkUnit(1, &order);
        e0->output = std::uint8_t(c.out0);
        e1->output = std::uint8_t(c.out1);
        e0->setLevels(0, 1);
        e1->setLevels(0, 1);
        p.effects[0] = Performance::EffectRef::adopt(e0);
        p.effects[1] = Performance::EffectRef::adopt(e1);
        // As the editor puts a unit in: prepared first (an unprepared one plays dry).
        z->prepareSendEffect(*e0);
        z->prepareSendEffect(*e1);
        Render r(64);
        r.block(*z, 64);
        EXPECT_EQ(order, c.order) << c.out0 << " " << c.out1;
        p.effects[0] = nullptr;
        p.effects[1] = nullptr;
    }
}

TEST(Process, BypassedMutedAndMonoSendEffects) {
    Plugin z;
    z->setBlockSize(64);
    Performance& p = *z->currentPerformance;
    std::vector<int> order;
    auto* e = new MarkUnit(0, &order);
    p.effects[0] = Performance::EffectRef::adopt(e);
    e->setLevels(0.5f, 0.8f);
    e->bypass = 1;
    e->output = 7;  // output descriptor 0: channels 0 and 1
    // Something on the send bus: fill it after the block loop clears it, through a listener.
    struct Feed : MidiListener {
        void midiEvent(Zelvic& z, const MvPlug::MidiEvent&, bool) override {
            float** b = z.sendBusBuffers(0);
            for (int i = 0; i < 64; ++i) b[0][i] = 1.0f, b[1][i] = 0.5f;
        }
    } feed;
    z->addMidiListener(&feed);
    Render r(64);
    send(*z, 0xB0, 20, 0, 0);
    r.block(*z, 64);
    EXPECT_FLOAT_EQ(r.left[10], 0.4f);
    EXPECT_FLOAT_EQ(r.right[10], 0.2f);
    // A mono destination (output descriptor 4 on channel 8) gets (L + R) * g * 0.5.
    e->output = 11;
    send(*z, 0xB0, 20, 0, 0);
    r.block(*z, 64);
    EXPECT_FLOAT_EQ(r.channels[8][10], 1.5f * 0.4f * 0.5f);
    e->mute = 1;
    send(*z, 0xB0, 20, 0, 0);
    r.block(*z, 64);
    EXPECT_EQ(r.channels[8][10], 0.0f);
    z->removeMidiListener(&feed);
    p.effects[0] = nullptr;
}

TEST(Process, MetersPublishTheMeanSquareOfEachWindow) {
    Plugin z;
    z->setSampleRate(1000);  // a window of 300 frames
    z->setBlockSize(100);
    auto wave = sineWave(37, 20000, 1000);
    Bound s = install(*z, *wave);
    s.group->aeg.sustain = 1.0f;
    Render r(100);
    send(*z, 0x90, 60, 127, 0);
    for (int b = 0; b < 6; ++b) r.block(*z, 100);
    MvTest::TempDir d;
    MvTest::writeFile(d / "x.txt", floats(std::vector<float>(r.left.begin() + 300, r.left.begin() + 600)));
    const auto py = MvTest::python(
        "import sys, numpy as np\nx = np.loadtxt(sys.argv[1]).astype(np.float32)\n"
        "print(repr(float(np.mean(x.astype(np.float64)**2))))\n",
        {(d / "x.txt").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_NEAR(z->meter(0).level.load(), std::atof(py.out.c_str()), 1e-6);
}

// The meters read only buses handed out in the block: every kind of writer
// must move the meters of the host channels it reaches, and no other.
TEST(Process, EachKindOfWriterMovesTheMetersOfItsChannels) {
    auto wave = waveOf(std::vector<float>(20000, 0.5f), 1000);
    enum Writer { Direct, GroupSendPre, GroupSendPost, SlotSendPre, SlotSendPost, SendEffect, InsertUnit };
    struct Case {
        const char* name;
        Writer writer;
        std::uint8_t slotOutput;  // descriptor 2: channels 4 and 5; 5: mono channel 9
        int hostChannels;         // those past it left out: they share one discard buffer
        std::vector<int> sounding;
    } cases[] = {
        {"voice", Direct, 0, 16, {0, 1}},
        {"voice on a mono output", Direct, 5, 16, {9}},
        {"group send before the fader", GroupSendPre, 2, 16, {4, 5, 8}},
        {"group send after the fader", GroupSendPost, 2, 16, {4, 5, 8}},
        {"slot send before the fader", SlotSendPre, 2, 16, {4, 5, 8}},
        {"slot send after the fader", SlotSendPost, 2, 16, {4, 5, 8}},
        {"send effect", SendEffect, 5, 16, {8, 9}},
        {"insert", InsertUnit, 2, 16, {4, 5}},
        // Every left-out channel reads what went to the discard buffer.
        {"voice on a left-out output", Direct, 2, 2, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plugin z;
        z->setSampleRate(1000);  // a window of 300 frames
        z->setBlockSize(100);
        Bound s = install(*z, *wave);
        Group& g = *s.group;
        g.aeg.sustain = 1.0f;
        g.velocity = 0;
        s.slot->output = c.slotOutput;
        std::vector<int> order;
        Performance& p = *z->currentPerformance;
        switch (c.writer) {
            case Direct:
                break;
            case GroupSendPre:
            case GroupSendPost:
                g.sends[1].dest = 11;  // output descriptor 4: mono channel 8
                g.sends[1].level = 0.5f;
                g.sends[1].preFader = c.writer == GroupSendPre;
                break;
            case SlotSendPre:
            case SlotSendPost:
                s.slot->sends[0].dest = 11;
                s.slot->sends[0].level.value = 0.5f;
                s.slot->sends[0].preFader = c.writer == SlotSendPre;
                break;
            case SendEffect: {
                // The voice reaches channel 8 only through the unit on send bus 1.
                auto* e = new MarkUnit(0, &order);
                e->output = 11;
                e->setLevels(0, 1);
                p.effects[0] = Performance::EffectRef::adopt(e);
                z->prepareSendEffect(*e);
                g.sends[0].dest = 1;
                g.sends[0].level = 0.5f;
                break;
            }
            case InsertUnit:
                g.setInsert(FX::Insert::create(int(FX::InsertType::Chorus)));
                g.insert()->release();  // the group holds it now
                z->prepareInsertProcessors();
                break;
        }
        std::vector<std::vector<float>> host(16, std::vector<float>(100));
        std::vector<double> squares(16, 0.0);
        send(*z, 0x90, 60, 127, 0);
        for (int b = 0; b < 3; ++b) {
            float* out[16];
            for (int k = 0; k < 16; ++k) out[k] = k < c.hostChannels ? host[std::size_t(k)].data() : nullptr;
            z->process(nullptr, out, 100);
            for (int k = 0; k < c.hostChannels; ++k)
                for (float x : host[std::size_t(k)]) squares[std::size_t(k)] += double(x) * double(x);
        }
        for (int k = 0; k < 16; ++k) {
            const float level = z->meter(k).level.load();
            const bool want = std::find(c.sounding.begin(), c.sounding.end(), k) != c.sounding.end();
            EXPECT_EQ(level > 0, want) << "channel " << k << ": " << level;
            if (k < c.hostChannels) {
                EXPECT_NEAR(level, squares[std::size_t(k)] / 300, 1e-6) << "channel " << k;
            }
        }
        p.effects[0] = nullptr;
    }
}

TEST(Process, VoicesEndWithTheirEnvelopeAndTheSerialRestarts) {
    auto wave = waveOf(std::vector<float>(200000, 0.25f));
    Plugin z;
    z->setBlockSize(128);
    Bound s = install(*z, *wave);
    Render r(128);
    send(*z, 0x90, 60, 127, 0);
    send(*z, 0x90, 62, 127, 0);
    r.block(*z, 128);
    EXPECT_EQ(activeVoices(*z), 2);
    EXPECT_EQ(z->voiceSerial(), 2u);
    send(*z, 0x80, 60, 0, 0);
    send(*z, 0x80, 62, 0, 0);
    for (int b = 0; b < 100; ++b) r.block(*z, 128);
    EXPECT_EQ(activeVoices(*z), 0);
    EXPECT_EQ(z->activeVoiceEnd(), z->voicesBegin());
    EXPECT_EQ(z->voiceSerial(), 0u);
    EXPECT_EQ(r.left.back(), 0.0f);
}

TEST(Process, TheBuiltPluginRendersAMidiFileInTheHostTool) {
    // The default sound set has no sound: a host renders notes into exact silence.
    MvTest::TempDir d;
    const auto mid = (d / "notes.mid").string();
    const auto wav = (d / "out.wav").string();
    const auto py = MvTest::python(
        "import sys, struct\n"
        "ev = b''\n"
        "for k in (60, 64, 67):\n"
        "    ev += b'\\x00' + bytes([0x90, k, 100])\n"
        "ev += b'\\x83\\x60' + bytes([0x80, 60, 0]) + b'\\x00' + bytes([0x80, 64, 0]) + b'\\x00' + "
        "bytes([0x80, 67, 0])\n"
        "ev += b'\\x00\\xff\\x2f\\x00'\n"
        "open(sys.argv[1], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' +\n"
        "                               struct.pack('>I', len(ev)) + ev)\n",
        {mid});
    ASSERT_EQ(py.status, 0) << py.err;
    const auto host = MvTest::binaryDir() / "tools/vsthost/vsthost";
    const auto plugin = MvTest::binaryDir() / "zelvic/zelvic.so";
    const auto r = MvTest::run({host.string(), "render", plugin.string(), "--midi", mid, "--rate", "48000",
                                "--block", "256", "--seconds", "1", "-o", wav});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto length = MvTest::run({"soxi", "-s", wav});
    EXPECT_GE(std::atoi(length.out.c_str()), 48000) << length.err;
    const auto stat = MvTest::run({"sox", wav, "-n", "stat"});
    ASSERT_EQ(stat.status, 0) << stat.err;
    EXPECT_NE(stat.err.find("Maximum amplitude:     0.000000"), std::string::npos) << stat.err;
}

// A voice plays on past events that do not concern it: a stream of bends
// and pressure on a channel nothing plays leaves a note whose envelope,
// filter and pan move every frame sounding exactly as alone, while a bend
// on its own channel still reaches it at its frame.
TEST(Process, EventsOfOtherChannelsLeaveAVoiceAsItWas) {
    auto wave = sineWave(440, 400000);
    enum Other { None, Elsewhere, Own };
    std::vector<float> out[3];
    for (int k = None; k <= Own; ++k) {
        Plugin z;
        z->setBlockSize(256);
        Bound s = install(*z, *wave);
        Group& g = *s.group;
        g.aeg.attack = 0.3f;
        g.filter.type = 1;
        g.filter.freq = 0.4f;
        g.env1.time1 = 0.55f;
        g.env1.level1 = 1.0f;
        g.env1.time2 = 0.6f;
        g.env1.level2 = 0.3f;
        const std::uint8_t to[3] = {Modulation::indexOfDestination(u"Filter Freq"),
                                    Modulation::indexOfDestination(u"Pan"),
                                    Modulation::indexOfDestination(u"Pitch")};
        const float amounts[3] = {0.3f, 0.8f, 0};
        for (int i = 0; i < 3; ++i) {
            ModulationSlot& m = g.modulation[std::size_t(i)];
            m.source = Modulation::indexOfSource(i < 2 ? u"ENV1" : u"Pitchbend");
            m.destination = to[i];
            m.amount = i < 2 ? amounts[i] : 200;
            m.enabled = true;
        }
        Render r(256);
        send(*z, 0x90, 60, 100, 3);
        for (int b = 0; b < 40; ++b) {
            if (k != None)
                for (int f = 5; f < 256; f += 37) {
                    // Channel 5 has no slot; the bend on the note's own channel stays where it was.
                    const std::uint8_t ch = k == Own && f == 42 ? 0 : 5;
                    send(*z, std::uint8_t(0xE0 | ch), 0, std::uint8_t(k == Own && ch == 0 ? 64 : 90), f);
                    send(*z, 0xD5, 70, 0, f);
                }
            r.block(*z, 256);
        }
        out[k] = r.left;
    }
    EXPECT_TRUE(out[Elsewhere] == out[None]) << "events on another channel changed the voice";
    // A bend to the centre on the note's own channel changes nothing of its
    // pitch, only where its calls are cut: within rounding of the alone.
    double d = 0, e = 0;
    for (std::size_t i = 0; i < out[None].size(); ++i) {
        d += double(out[Own][i] - out[None][i]) * (out[Own][i] - out[None][i]);
        e += double(out[None][i]) * out[None][i];
    }
    ASSERT_GT(e, 0.0);
    EXPECT_LT(10 * std::log10(d / e + 1e-30), -80.0);
}

// A note takes the lowest voice free at its frame even where the voices
// before it were left behind by the events since: voice 0 ends early in
// the block after its release, and a note on another channel later in the
// block takes it, not the next voice up.
TEST(Process, ANoteTakesTheLowestVoiceFreeAtItsFrame) {
    auto wave = waveOf(std::vector<float>(200000, 0.25f));
    Plugin z;
    z->setBlockSize(256);
    Bound s = install(*z, *wave);
    auto other = MvLib::makeRef<ProgramSlot>(std::uint8_t(1), s.program.get(), std::uint8_t(0));
    s.performance->addSlot(other.get());
    Render r(256);
    send(*z, 0x90, 60, 100, 0);
    send(*z, 0x90, 62, 100, 0);
    r.block(*z, 256);
    ASSERT_EQ(activeVoices(*z), 2);
    send(*z, 0x80, 60, 0, 0);
    send(*z, 0x91, 67, 100, 200);
    r.block(*z, 256);
    const Voice* v = z->voicesBegin();
    EXPECT_EQ(activeVoices(*z), 2);
    EXPECT_EQ(v[0].key, 67);
    ASSERT_TRUE(v[0].channel);
    EXPECT_TRUE(v[0].channel->matchesChannel(1) && !v[0].channel->matchesChannel(0));
    EXPECT_EQ(v[1].key, 62);
    EXPECT_EQ(z->activeVoiceEnd() - z->voicesBegin(), 2);
}

// Controller rows smoothed after a change snap to their values at the start
// of the first call after the countdown, and a call starts at every event's
// frame: an event on another channel after the countdown moves the snap of
// a bent note as one on its own channel that changes nothing does.
TEST(Process, AHeldRowSnapsAtTheFirstEventAfterItsCountdownOnAnyChannel) {
    auto wave = sineWave(440, 400000);
    enum Other { None, Elsewhere, Own };
    std::vector<float> out[3];
    for (int k = None; k <= Own; ++k) {
        Plugin z;
        z->setBlockSize(512);
        Bound s = install(*z, *wave);
        ModulationSlot& m = s.group->modulation[0];
        m.source = Modulation::indexOfSource(u"Pitchbend");
        m.destination = Modulation::indexOfDestination(u"Pitch");
        m.amount = 200;
        m.enabled = true;
        Render r(512);
        send(*z, 0x90, 60, 100, 0);
        r.block(*z, 512);
        send(*z, 0xE0, 0, 100, 10);
        if (k == Elsewhere) send(*z, 0xE5, 0, 90, 300);
        if (k == Own) send(*z, 0xB0, 3, 1, 300);  // an unused controller
        for (int b = 0; b < 4; ++b) r.block(*z, 512);
        out[k] = r.left;
    }
    EXPECT_TRUE(out[Elsewhere] == out[Own]);
    EXPECT_FALSE(out[Elsewhere] == out[None]);
}

// With every voice taken, a note takes the oldest wherever it stands: the
// voices left behind by the events before come up to the note's frame
// first, so that the one taken sounds to that frame as it would have.
TEST(Process, ANoteOnAnotherChannelTakesTheOldestVoiceWhereItStands) {
    auto wave = sineWave(300, 400000);
    // Looped: the released voices cannot end within the block, so the
    // note on another channel leaves them behind until it takes one.
    wave->loops.emplace_back("1", 1000u, 1147u, MvPlug::Loop::Forward);
    std::vector<float> out[2];
    for (int ownChannel = 0; ownChannel < 2; ++ownChannel) {
        Plugin z;
        z->setBlockSize(512);
        Bound s = install(*z, *wave);
        s.group->aeg.release = 0.7f;  // long: the released voices stay
        auto other = MvLib::makeRef<ProgramSlot>(std::uint8_t(1), s.program.get(), std::uint8_t(0));
        s.performance->addSlot(other.get());
        Render r(512);
        for (int k = 0; k < Zelvic::VoiceCount; ++k) send(*z, 0x90, std::uint8_t(k), 100, 0);
        r.block(*z, 512);
        ASSERT_EQ(activeVoices(*z), Zelvic::VoiceCount);
        for (int k = 0; k < Zelvic::VoiceCount; ++k) send(*z, 0x80, std::uint8_t(k), 0, 0);
        send(*z, std::uint8_t(ownChannel ? 0x90 : 0x91), 60, 100, 300);
        r.block(*z, 512);
        EXPECT_EQ(activeVoices(*z), Zelvic::VoiceCount);
        EXPECT_EQ(z->voicesBegin()[0].key, 60);  // the oldest
        out[ownChannel] = r.left;
    }
    EXPECT_TRUE(out[0] == out[1]);
}

// A released voice that says it cannot end within n frames is still
// playing n frames on, and it says so for most of a long release.
TEST(Process, AReleaseKnowsHowLongItCannotEnd) {
    auto wave = sineWave(300, 400000);
    wave->loops.emplace_back("1", 1000u, 1147u, MvPlug::Loop::Forward);
    for (float release : {0.3f, 0.6f}) {
        Plugin z;
        z->setBlockSize(64);
        Bound s = install(*z, *wave);
        s.group->aeg.release = release;
        Render r(64);
        send(*z, 0x90, 60, 100, 0);
        for (int b = 0; b < 4; ++b) r.block(*z, 64);
        send(*z, 0x80, 60, 0, 0);
        r.block(*z, 64);
        int sure = 0, blocks = 0;
        for (; blocks < 100000 && activeVoices(*z) > 0; ++blocks) {
            const bool may = z->voicesBegin()[0].mayEndWithin(64);
            r.block(*z, 64);
            if (!may) {
                ++sure;
                ASSERT_EQ(activeVoices(*z), 1) << release << ", block " << blocks;
            }
        }
        EXPECT_EQ(activeVoices(*z), 0) << release;
        EXPECT_GT(sure, blocks / 2) << release;
    }
}

// A released voice left behind on its channel is still taken by a note on
// another channel just after its release ends in the block, and not just
// before: the end of a long release is foreseen no later than it comes.
TEST(Process, ANoteJustAfterALongReleaseEndsTakesItsVoice) {
    auto wave = sineWave(300, 400000);
    wave->loops.emplace_back("1", 1000u, 1147u, MvPlug::Loop::Forward);
    constexpr int kBlock = 512;
    for (float release : {0.3f, 0.6f}) {
        // Voice 0 released at frame off of the second block, voice 1 held,
        // and, where at >= 0, a note on channel 1 at frame at of the render.
        auto play = [&](int off, long at, int& taker) {
            Plugin z;
            z->setBlockSize(kBlock);
            Bound s = install(*z, *wave);
            s.group->aeg.release = release;
            auto other = MvLib::makeRef<ProgramSlot>(std::uint8_t(1), s.program.get(), std::uint8_t(0));
            s.performance->addSlot(other.get());
            Render r(kBlock);
            send(*z, 0x90, 60, 100, 0);
            if (at >= 0) send(*z, 0x90, 62, 100, 0);
            r.block(*z, kBlock);
            send(*z, 0x80, 60, 0, off);
            for (long b = 1; b < 2000 && (at >= 0 ? b * kBlock <= at : activeVoices(*z) > 0); ++b) {
                if (at >= b * kBlock && at < (b + 1) * kBlock) send(*z, 0x91, 67, 100, int(at - b * kBlock));
                r.block(*z, kBlock);
            }
            taker = -1;
            for (int i = 0; i < 3; ++i)
                if (z->voicesBegin()[i].isActive() && z->voicesBegin()[i].key == 67) taker = i;
            return r.left;
        };
        // Where voice 0 falls silent alone; then its release moved so that
        // its end lies well inside a block.
        int taker = 0;
        auto lastSound = [](const std::vector<float>& v) {
            long i = long(v.size()) - 1;
            while (i >= 0 && v[std::size_t(i)] == 0) --i;
            return i;
        };
        const long end0 = lastSound(play(0, -1, taker));
        const int off = int(((300 - end0) % kBlock + kBlock) % kBlock);
        const long end = lastSound(play(off, -1, taker));
        ASSERT_EQ(end % kBlock, 300) << release;
        play(off, end + 3, taker);
        EXPECT_EQ(taker, 0) << release << ": just after the end";
        play(off, end - 3, taker);
        EXPECT_EQ(taker, 2) << release << ": just before the end";
    }
}
