/*
 * Exercises the plug-in base class through its public calls: bus layout, pin buffers, block
 * processing, transport, change flags and the lock shared with the audio thread. Buses group
 * neighbouring pins, and the pin buffers sit in one array with the 2 inputs first and the 16
 * outputs after them, so output pin n is entry n + 2. Tests that watch callbacks use a subclass
 * that counts them or a dispatcher that logs notifications as strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "mvlib/Text.h"

#include "mvplug/AudioPlugin.h"
#include "mvplug/tests/TestPlugins.h"
#include "tests/support/AllocGuard.h"

using MvPlugTest::RecordingDispatcher;

using namespace MvPlug;
using Bus = AudioPlugin::BusInfo;

namespace {

// Counts the callbacks the base class makes. Its process leaves the buffers untouched, so a change
// in them after a run comes from the base class.
struct RecordingPlugin : AudioPlugin {
    int reconfigures = 0;
    int inputsChangedCalls = 0, outputsChangedCalls = 0;
    int processCalls = 0;
    float** lastOutputs = nullptr;
    void reconfigure() override { ++reconfigures; }
    void inputsChanged() override { ++inputsChangedCalls; }
    void outputsChanged() override { ++outputsChangedCalls; }
    void process(float**, float** outputs, int) override {
        ++processCalls;
        lastOutputs = outputs;
    }
};

// Gives the message of the std::exception that f throws, or an empty string if f returns normally;
// other thrown types pass through.
std::string what(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::vector<std::u16string> busNames(const std::vector<Bus>& buses) {
    std::vector<std::u16string> out;
    for (const Bus& b : buses) out.push_back(b.name);
    return out;
}

}  // namespace

TEST(AudioPlugin, NewPluginDefaults) {
    auto p = MvLib::makeRef<AudioPlugin>();
    EXPECT_EQ(p->refCount(), 1);
    EXPECT_EQ(p->parameters().size(), 128u);
    EXPECT_EQ(p->inputPins().size(), 2u);
    EXPECT_EQ(p->outputPins().size(), 16u);
    EXPECT_EQ(p->pinBuffers().size(), 18u);
    const auto& t = p->transport();
    EXPECT_EQ(t.blockSize, 1024);
    EXPECT_EQ(t.sampleRate, 44100.0);
    EXPECT_EQ(t.rateRatio, 1.0);
    EXPECT_EQ(t.tempo, 120.0);
    EXPECT_EQ(t.timeSigNumerator, 4);
    EXPECT_EQ(t.timeSigDenominator, 4);
    EXPECT_EQ(p->category, 1);
    EXPECT_EQ(p->numPrograms(), 64);
    EXPECT_TRUE(p->receivesMidi && p->programChunks && p->midiProgramNames);

    EXPECT_EQ(busNames(p->inputBuses()), std::vector<std::u16string>{u"S 1+2"});
    std::vector<std::u16string> outs;
    for (int i = 1; i <= 16; i += 2) outs.push_back(MvLib::format(u"S %d+%d", i, i + 1));
    EXPECT_EQ(busNames(p->outputBuses()), outs);
    for (const Bus& b : p->outputBuses()) EXPECT_EQ(b.type, 2);

    // Every pin points at a zeroed placeholder.
    for (std::size_t i = 0; i < 18; ++i) {
        const float* b = p->pinBuffers()[i];
        // Inputs share one placeholder and outputs another, so a pin without a host buffer still
        // has a valid pointer.
        EXPECT_EQ(b, i < 2 ? p->silenceBuffer() : p->discardBuffer());
    }
    EXPECT_TRUE(std::all_of(p->silenceBuffer(), p->silenceBuffer() + 1024, [](float v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(p->discardBuffer(), p->discardBuffer() + 1024, [](float v) { return v == 0; }));
    EXPECT_EQ(p->parameterName(7), u"Param007");
    EXPECT_EQ(p->parameterShortName(130), u"Param130");
}

TEST(AudioPlugin, AddingABusRegroupsWhatItBreaks) {
    auto p = MvLib::makeRef<AudioPlugin>();
    // A mono bus on the third pin breaks "S 3+4": the fourth pin becomes "M 4".
    p->setOutputBus(Bus(2, 1, 0, u"Solo"));
    auto buses = p->outputBuses();
    ASSERT_GE(buses.size(), 4u);
    EXPECT_EQ(buses[0].name, u"S 1+2");
    EXPECT_EQ(buses[1].name, u"Solo");
    EXPECT_EQ(buses[1].type, 1);
    EXPECT_EQ(buses[2].name, u"M 4");
    EXPECT_EQ(buses[2].start, 3);
    EXPECT_EQ(buses[3].name, u"S 5+6");
    EXPECT_EQ(p->outputPins()[0].bus, p->outputPins()[1].bus);

    // A wide bus over the middle of two stereo buses leaves monos on both sides.
    p->setOutputBus(Bus(5, 4, 0, u"Quad"));
    buses = p->outputBuses();
    std::vector<std::u16string> want = {u"S 1+2", u"Solo",    u"M 4",     u"M 5",    u"Quad",
                                        u"M 10",  u"S 11+12", u"S 13+14", u"S 15+16"};
    EXPECT_EQ(busNames(buses), want);
    // An 8-pin bus over everything then a stereo bus inside it.
    p->setOutputBus(Bus(0, 8, 0, u"Eight"));
    // Eight took pins 0 to 7 and left Quad's pin 8 as M 9. Pair now takes 3 and 4 out of Eight:
    // pins 0 to 2 become a stereo and a mono, and so do 5 to 7. Pairs form from the low end of
    // each remainder, and the neighbouring monos M 8, M 9 and M 10 are not joined.
    p->setOutputBus(Bus(3, 2, 0, u"Pair"));
    want = {u"S 1+2", u"M 3", u"Pair", u"S 6+7", u"M 8", u"M 9", u"M 10", u"S 11+12", u"S 13+14", u"S 15+16"};
    EXPECT_EQ(busNames(p->outputBuses()), want);
}

TEST(AudioPlugin, BusErrors) {
    auto p = MvLib::makeRef<AudioPlugin>();
    EXPECT_EQ(what([] { Bus(0, 9, 0, u"x"); }), "Illegal pin count 9");
    // The pin count comes from the low byte of the third argument here: 0x10a gives 10, and 0x107
    // below gives 7 in place of 3.
    EXPECT_EQ(what([] { Bus(0, 1, 0x10a, u"x"); }), "Illegal pin count 10");
    EXPECT_EQ(Bus(0, 3, 0x107, u"x").pins, 7);
    // Two pins from 15 reach pin 16, one past the last. A start of 16 is reported as a start, so
    // that check comes first.
    EXPECT_EQ(what([&] { p->setOutputBus(Bus(15, 2, 0, u"x")); }), "pins : 16");
    EXPECT_EQ(what([&] { p->setOutputBus(Bus(16, 1, 0, u"x")); }), "start : 16");
    EXPECT_EQ(what([&] { p->setInputBus(Bus()); }), "start : -1");
    EXPECT_EQ(busNames(p->inputBuses()), std::vector<std::u16string>{u"S 1+2"});  // nothing changed
}

// A plug-in may move or widen a bus it is given; the changed bus is checked again.
TEST(AudioPlugin, BusChangedByThePluginIsCheckedAgain) {
    // Alters just the buses whose second character is '!'. Regrouping passes its own leftover
    // buses through this check too, and moving those would disturb the layout.
    struct Adjusting : AudioPlugin {
        int shift = 0, grow = 0;
        bool checkOutputBus(Bus& b) override {
            if (b.name.size() < 2 || b.name[1] != u'!') return true;  // the buses it makes itself
            b.start += shift;
            b.pins += grow;
            return false;
        }
    };
    auto p = MvLib::makeRef<Adjusting>();
    const auto before = busNames(p->outputBuses());
    // 2 - 5 gives start -3, which is refused although the bus passed in was valid.
    p->shift = -5;
    EXPECT_EQ(what([&] { p->setOutputBus(Bus(2, 2, 0, u"x!")); }), "Invalid bus");
    p->shift = 0;
    p->grow = 1;
    EXPECT_EQ(what([&] { p->setOutputBus(Bus(14, 2, 0, u"x!")); }), "pins : 16");
    EXPECT_EQ(busNames(p->outputBuses()), before);  // nothing changed

    p->grow = 0;
    p->shift = -1;
    // Moved once, from start 4 to 3, the bus takes pins 3 and 4 and cuts two stereo buses, leaving
    // pins 2 and 5 as M 3 and M 6.
    p->setOutputBus(Bus(4, 2, 0, u"M!"));
    const std::vector<std::u16string> want = {u"S 1+2", u"M 3", u"M!", u"M 6", u"S 7+8", u"S 9+10",
                                              u"S 11+12", u"S 13+14", u"S 15+16"};
    EXPECT_EQ(busNames(p->outputBuses()), want);
    EXPECT_EQ(p->outputPins()[3].bus, p->outputPins()[4].bus);
}

TEST(AudioPlugin, BusNotificationsOncePerList) {
    auto p = MvLib::makeRef<RecordingPlugin>();
    RecordingDispatcher d(p.get());
    // Two buses in one call give one notification and one callback for the whole list.
    p->setOutputBuses({Bus(0, 1, 0, u"a"), Bus(1, 1, 0, u"b")});
    p->setInputBus(Bus(0, 1, 0, u"c"));
    EXPECT_EQ(d.calls, (std::vector<std::string>{"outputs", "inputs"}));
    EXPECT_EQ(p->outputsChangedCalls, 1);
    EXPECT_EQ(p->inputsChangedCalls, 1);
}

TEST(AudioPlugin, PinBuffersSkipInactivePins) {
    auto p = MvLib::makeRef<AudioPlugin>();
    float a[4], b[4], c[4];
    float* host[] = {a, b, c};
    // Outputs 0 and 1 inactive, 2 active: pin 2 gets the host's first buffer.
    p->setPinsActive(p->outputPins(), 2, 3, true);
    // The host's array is packed, with one entry for each active pin: three entries serve outputs
    // 2 to 4 although the count passed is 16.
    p->setOutputPinBuffers(16, host);
    EXPECT_EQ(p->pinBuffers()[2], p->discardBuffer());
    EXPECT_EQ(p->pinBuffers()[3], p->discardBuffer());
    EXPECT_EQ(p->pinBuffers()[4], a);
    // A null host buffer becomes the placeholder; no array gives all placeholders.
    p->setPinsActive(p->inputPins(), 0, 2, true);
    float* ins[] = {nullptr, b};
    p->setInputPinBuffers(2, ins);
    EXPECT_EQ(p->pinBuffers()[0], p->silenceBuffer());
    EXPECT_EQ(p->pinBuffers()[1], b);
    p->setInputPinBuffers(2, nullptr);
    EXPECT_EQ(p->pinBuffers()[1], p->silenceBuffer());
    // The arguments are first pin and count, so 17 pins from 0 run one past the last index, 15.
    EXPECT_EQ(what([&] { p->setPinsActive(p->outputPins(), 0, 17, true); }), "index : 16");
    EXPECT_EQ(what([&] { p->pinName(p->inputPins(), 2); }), "index : 2");
}

TEST(AudioPlugin, ProcessBlockClearsOutputsButNotTheDiscardBuffer) {
    auto p = MvLib::makeRef<RecordingPlugin>();
    p->setPinsActive(p->outputPins(), 0, 16, true);
    std::vector<std::vector<float>> bufs(16, std::vector<float>(64, 1.0f));
    std::vector<float*> host;
    for (auto& v : bufs) host.push_back(v.data());
    p->setOutputPinBuffers(16, host.data());
    {
        // The guard spans the block alone; the vectors above allocate and have to be built before
        // it.
        MvTest::AllocGuard guard;
        p->runProcessBlock(64);
    }
    for (auto& v : bufs) EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return x == 0; }));
    // Process gets the plug-in's own pointer table past the two inputs, not the host's array.
    EXPECT_EQ(p->lastOutputs, p->pinBuffers().data() + 2);
    // Accumulating process leaves the host's contents alone.
    std::fill(bufs[0].begin(), bufs[0].end(), 0.5f);
    p->runProcess(64);
    EXPECT_EQ(bufs[0][10], 0.5f);
    EXPECT_EQ(p->processCalls, 2);
}

TEST(AudioPlugin, BlockSizeAndSampleRate) {
    auto p = MvLib::makeRef<RecordingPlugin>();
    p->transport().scratchBuffers.push_back(std::make_unique<float[]>(1024));
    const float* silence = p->silenceBuffer();
    // 1024 is already the default, so nothing is rebuilt and the placeholder keeps its address.
    p->setBlockSize(1024);
    EXPECT_EQ(p->reconfigures, 0);
    EXPECT_EQ(p->silenceBuffer(), silence);
    p->setBlockSize(256);
    EXPECT_EQ(p->reconfigures, 1);
    EXPECT_EQ(p->transport().blockSize, 256);
    EXPECT_EQ(p->pinBuffers()[0], p->silenceBuffer());  // pins follow the new placeholders
    EXPECT_EQ(p->pinBuffers()[17], p->discardBuffer());
    EXPECT_EQ(p->transport().scratchBuffers.size(), 1u);
    p->setSampleRate(48000);
    // Unlike an equal block size, an equal sample rate is not skipped: both calls reconfigure,
    // taking the count from 1 to 3.
    p->setSampleRate(48000);
    EXPECT_EQ(p->reconfigures, 3);
    EXPECT_DOUBLE_EQ(p->transport().rateRatio, 44100.0 / 48000.0);
    EXPECT_DOUBLE_EQ(p->transport().samplePeriod, 1.0 / 48000.0);
    p->setBypass(false);
    EXPECT_EQ(p->reconfigures, 3);
    p->setBypass(true);
    EXPECT_EQ(p->reconfigures, 4);
    // The allocation has to fail before the new size is stored, or blockSize would be left at -1.
    EXPECT_THROW(p->setBlockSize(-1), std::bad_array_new_length);
    EXPECT_EQ(p->transport().blockSize, 256);
}

TEST(AudioPlugin, AdvanceTransport) {
    auto p = MvLib::makeRef<AudioPlugin>();
    for (int i = 0; i < 3; ++i) p->advanceTransport(512);
    EXPECT_EQ(p->transport().samplePosition, 1536.0);
    // At 120 beats a minute two quarter notes pass each second: 1536 samples are about 0.0348 s,
    // or 0.0697 quarter notes.
    EXPECT_NEAR(p->transport().ppqPosition, 1536.0 / 44100.0 * 2.0, 1e-12);
}

TEST(AudioPlugin, MidiNameFlags) {
    // Slot 3 uses channel 9 and the others the channel of their own number, so a lookup must
    // compare channels and can't take the channel as the slot.
    struct Slots : AudioPlugin {
        int slots = 4;
        int numMidiSlots() override { return slots; }
        uint8_t midiChannelOf(int slot) override { return uint8_t(slot == 3 ? 9 : slot); }
    };
    auto base = MvLib::makeRef<AudioPlugin>();
    EXPECT_EQ(base->midiSlotOfChannel(16), 0);
    EXPECT_EQ(base->midiSlotOfChannel(3), -1);

    auto p = MvLib::makeRef<Slots>();
    RecordingDispatcher d(p.get());
    EXPECT_EQ(p->midiSlotOfChannel(9), 3);
    EXPECT_EQ(p->midiSlotOfChannel(5), -1);
    // The plug-in keeps the slot as a mark; the notification carries -1 although slot 2 changed.
    p->midiProgramNamesChanged(2);
    p->midiKeyNamesChanged(-1);
    EXPECT_EQ(d.calls, (std::vector<std::string>{"midiprog -1", "midikey -1"}));
    EXPECT_FALSE(p->testAndClearMidiProgramNames(1));
    // Testing takes the mark away, so the next query for slot 2 is false. Slot 40, past the end,
    // is false too and not an error.
    EXPECT_TRUE(p->testAndClearMidiProgramNames(2));
    EXPECT_FALSE(p->testAndClearMidiProgramNames(2));
    EXPECT_FALSE(p->testAndClearMidiProgramNames(40));
    EXPECT_FALSE(p->testAndClearMidiKeyNames(0));
    p->midiProgramNamesChanged(3);
    p->slots = 1;  // the set is cut to the slot count before the next mark
    p->midiProgramNamesChanged(0);
    EXPECT_FALSE(p->testAndClearMidiProgramNames(3));
    EXPECT_TRUE(p->testAndClearMidiProgramNames(0));

    p->programsChanged();
    EXPECT_EQ(d.calls.back(), "programs");
    EXPECT_TRUE(p->testAndClearProgramsChanged());
    EXPECT_FALSE(p->testAndClearProgramsChanged());
}

// The audio thread waits for a host thread's hold of microseconds that is
// marked short, and gives up the block for any other hold.
TEST(AudioPlugin, TheAudioThreadWaitsOnlyForAHoldMarkedShort) {
    auto p = MvLib::makeRef<RecordingPlugin>();
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "plain");
        const std::uint64_t before = AudioPlugin::AudioLock::refusals(*p);
        constexpr int kRounds = 20;
        for (int round = 0; round < kRounds; ++round) {
            // held makes sure the lock is taken before the audio side tries for it; tried keeps a
            // plain hold in place until that try is over.
            std::atomic<bool> held{false}, tried{false};
            std::thread host([&] {
                if (marked) {
                    // This branch must not wait for tried: the audio side waits for the release
                    // here, and each thread would then wait for the other.
                    AudioPlugin::ShortLock lock(*p, AudioPlugin::ShortLock::AtOnce{});
                    held = true;
                    // Held for 20 us on the CPU: a sleep's wake-up can come
                    // far later on a loaded machine.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
                    while (std::chrono::steady_clock::now() < until) {
                    }
                } else {
                    // If the audio side waited for this hold the round would never end, as tried
                    // is set after its attempt.
                    AudioPlugin::Lock lock(*p);
                    held = true;
                    while (!tried.load()) std::this_thread::yield();
                }
            });
            while (!held.load()) std::this_thread::yield();
            {
                AudioPlugin::AudioLock lock(*p);
            }
            tried = true;
            host.join();
        }
        const std::uint64_t refusals = AudioPlugin::AudioLock::refusals(*p) - before;
        if (!marked) {
            EXPECT_EQ(refusals, std::uint64_t(kRounds));
        } else {
#ifndef __SANITIZE_THREAD__
            // The holder may still be descheduled within its hold.
            EXPECT_LE(refusals, 5u);
#endif
        }
    }
}
