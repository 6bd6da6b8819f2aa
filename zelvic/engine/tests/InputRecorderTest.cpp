/*
 * Tests recording of the plug-in's input by driving a Sampler through the plug-in's own process
 * call. A test arms the sampler with a switch or trigger, a Feeder sends blocks of a known signal
 * and keeps a copy, and the wave taken afterwards must match that copy frame by frame. Storage has
 * to be prepared outside the audio call, which runs under an allocation guard, so longer
 * recordings call prepareBlocks between host blocks. The plug-in is made before its Sampler in
 * each test and so outlives it.
 */
#include "zelvic/engine/InputRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"
#include "zelvic/engine/tests/EngineTestSupport.h"

using namespace ZV;
using namespace EngineTest;

namespace {

// Frames in one storage block of the recorder. The tests pick lengths around it, so that
// recordings end exactly on a block edge or run over one.
constexpr std::uint32_t N = Sampler::BlockFrames;

// Feeds the plug-in's process entry with two input channels produced by a
// function of the absolute frame, and keeps what was fed.
struct Feeder {
    // The default signal differs per channel in pitch and level (1000 Hz at 0.5, 1500 Hz at 0.25
    // at a rate of 48000), so swapped or doubled channels show up in a comparison.
    explicit Feeder(Zelvic& z, std::function<float(int channel, std::uint64_t frame)> f = nullptr)
        : z(z), signal(std::move(f)) {
        if (!signal)
            signal = [](int c, std::uint64_t i) {
                return float((c ? 0.25 : 0.5) *
                             std::sin(2 * M_PI * (c ? 1500.0 : 1000.0) * double(i) / 48000.0));
            };
        // Sized once for the largest host block: block() does not grow these, so n must not exceed
        // 8192.
        for (auto& o : out) o.resize(8192);
        for (auto& i : in) i.resize(8192);
    }
    // One host block; the allocation guard covers the whole process call.
    void block(int n, bool keep = true) {
        // The signal is taken at the absolute frame, so it runs on without a jump across host
        // blocks of different lengths. It is computed before the guard starts.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                in[std::size_t(c)][std::size_t(i)] = signal(c, frame + std::uint64_t(i));
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[16];
        for (std::size_t c = 0; c < 16; ++c) outs[c] = out[c].data();
        {
            // The inner braces end the guard before the insert below, which may allocate.
            MvTest::AllocGuard guard;
            z.process(ins, outs, n);
        }
        if (keep)
            for (int c = 0; c < 2; ++c)
                fed[std::size_t(c)].insert(fed[std::size_t(c)].end(), in[std::size_t(c)].begin(),
                                           in[std::size_t(c)].begin() + n);
        // Frames advance even when the block is not kept, so a block recorded by mistake, or one
        // left out, shifts the wave against fed.
        frame += std::uint64_t(n);
    }
    Zelvic& z;
    std::function<float(int, std::uint64_t)> signal;
    std::array<std::vector<float>, 16> out;
    std::array<std::vector<float>, 2> in;
    std::array<std::vector<float>, 2> fed;  // the input of the recorded blocks
    std::uint64_t frame = 0;
};

// Takes ownership of the returned wave. The tests expect null while recording is on, when nothing
// was recorded and on a second take.
std::unique_ptr<MvPlug::Wave> take(Sampler& s) {
    return std::unique_ptr<MvPlug::Wave>(s.takeRecording());
}

std::vector<float> channelOf(const MvPlug::Wave& w, int c) {
    const float* p = w.samples.sampleAt(std::uint8_t(c), 0);
    return std::vector<float>(p, p + w.frames());
}

void sendMidi(Zelvic& z, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    const MvPlug::MidiEvent e = MvPlug::MidiEvent::make(status, d1, d2, 0);
    z.processEvents(&e, 1);
}

}  // namespace

TEST(InputRecorder, ExactFrameCountsInEveryFormatReadBySox) {
    // The lengths end exactly on the first block's edge, within the second block and within the
    // third. For the integer formats the tolerance is just over one step of the format, such as 1
    // / 32768 at 16 bits.
    struct Case {
        std::int32_t format;
        std::uint32_t channels;
        std::uint64_t frames;
        int hostBlock;
        const char *bits, *encoding;
        double tolerance;
    } cases[] = {
        {Settings::Pcm16, 2, N, 4096, "16", "Signed Integer PCM", 1.01 / 32768},
        {Settings::Pcm24, 1, N + 1000, 3000, "24", "Signed Integer PCM", 1.01 / 8388608},
        {Settings::Float32, 2, 2 * N + 77, 1000, "32", "Floating Point PCM",
         1e-7},  // sox rounds floats  // host blocks above 512 go in pieces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Plugin z;
        z->setSampleRate(48000);
        z->setBlockSize(512);
        z->settings().sampleFormat = c.format;
        Sampler s(*z);
        // Set before recording starts, because a recording keeps the channel count it began with.
        s.channels = c.channels;
        s.setRecord(true);
        Feeder f(*z);
        while (f.frame < c.frames) {
            // The last host block is cut to what remains, so the total is exactly c.frames even
            // when it is no multiple of hostBlock.
            f.block(int(std::min<std::uint64_t>(std::uint64_t(c.hostBlock), c.frames - f.frame)));
            s.prepareBlocks();  // as the editor's timer does
        }
        // This early take must also leave the recording whole, since the frame count below still
        // includes everything fed.
        EXPECT_EQ(take(s), nullptr);  // still recording
        s.setRecord(false);
        EXPECT_FALSE(s.ranOutOfBlocks());
        auto w = take(s);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->frames(), c.frames);
        EXPECT_EQ(w->channels(), c.channels);
        EXPECT_EQ(w->sampleRate, 48000u);
        EXPECT_EQ(w->rootKey, 255);
        EXPECT_TRUE(w->name.empty());
        EXPECT_TRUE(w->path().empty());
        EXPECT_EQ(take(s), nullptr);  // taken once

        MvTest::TempDir d;
        const std::string wav = (d / "rec.wav").string(), raw = (d / "rec.f32").string(),
                          want = (d / "want.f32").string();
        w->save(MvLib::fromUtf8(wav));
        std::string bytes;
        // Interleaves the channels as the raw file from sox has them: left 0, right 0, left 1 and
        // so on. A mono case uses the first input only.
        for (std::uint64_t i = 0; i < c.frames; ++i)
            for (std::uint32_t ch = 0; ch < c.channels; ++ch)
                bytes.append(reinterpret_cast<const char*>(&f.fed[ch][i]), 4);
        MvTest::writeFile(want, bytes);
        for (auto [option, value] :
             std::vector<std::pair<std::string, std::string>>{{"-r", "48000"},
                                                              {"-c", std::to_string(c.channels)},
                                                              {"-b", c.bits},
                                                              {"-s", std::to_string(c.frames)},
                                                              {"-e", c.encoding}}) {
            // Each header field is asked for on its own, so a mismatch names the option that
            // failed.
            const auto r = MvTest::run({"sox", "--i", option, wav});
            EXPECT_EQ(r.out, value + "\n") << option;
        }
        MvTest::sox({wav, "-t", "f32", raw});
        // Arrays of different lengths make the subtraction raise, so nothing is printed and the
        // check below fails with Python's error text.
        const auto py = MvTest::python(
            "import sys, numpy as np\n"
            "a = np.fromfile(sys.argv[1], '<f4'); b = np.fromfile(sys.argv[2], '<f4')\n"
            "print(len(a) == len(b), float(np.max(np.abs(a - b))) <= float(sys.argv[3]))\n",
            {raw, want, (std::ostringstream() << std::setprecision(9) << c.tolerance).str()});
        EXPECT_EQ(py.out, "True True\n") << py.err;
    }
}

TEST(InputRecorder, NoBlockReadyClosesTheGateWithoutAllocating) {
    Plugin z;
    z->setSampleRate(48000);
    z->setBlockSize(1024);
    Sampler s(*z);
    s.setRecord(true);  // prepares the first block
    Feeder f(*z);
    // The editor prepares nothing more: the first block fills, then the gate closes.
    for (std::uint32_t n = 0; n < N + 4096; n += 1024) f.block(1024);
    EXPECT_TRUE(s.ranOutOfBlocks());
    EXPECT_FALSE(s.gate());
    // The switch and the gate are separate: the recording is still wanted, only its storing has
    // stopped.
    EXPECT_TRUE(s.record());
    // A prepared block lets the recording go on.
    s.prepareBlocks();
    f.block(1024);
    EXPECT_TRUE(s.gate());
    s.setRecord(false);
    auto w = take(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->frames(), N + 1024);
    EXPECT_TRUE(s.ranOutOfBlocks());  // the recording lost input
    // Its first block, then the block after the gap.
    EXPECT_EQ(channelOf(*w, 0)[N - 1], f.fed[0][N - 1]);
    // fed also holds the input lost while the gate was closed. The frame at N in the wave is
    // therefore not fed[N] but the first of the last 1024 frames fed.
    EXPECT_EQ(channelOf(*w, 0)[N], f.fed[0][f.fed[0].size() - 1024]);

    // The flag outlived both the later block and the take; starting a new recording is what clears
    // it.
    s.setRecord(true);
    f.block(100);
    EXPECT_FALSE(s.ranOutOfBlocks());  // a new recording starts clean
}

TEST(InputRecorder, TakingWhileRecordingKeepsTheRecording) {
    Plugin z;
    Sampler s(*z);
    s.setRecord(true);
    Feeder f(*z);
    f.block(256);
    EXPECT_TRUE(s.gate());
    // Null here must not mean that the first 256 frames are dropped: they count towards the 512
    // expected below.
    EXPECT_EQ(take(s), nullptr);
    f.block(256);
    s.setRecord(false);
    // Unarming keeps the blocks, clears gate and meters.
    EXPECT_FALSE(s.isArmed());
    EXPECT_FALSE(s.gate());
    f.block(256, false);  // not registered: nothing recorded
    auto w = take(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->frames(), 512u);
    EXPECT_EQ(channelOf(*w, 1), f.fed[1]);
}

TEST(InputRecorder, LevelTriggerFiresOnceAtTheThreshold) {
    // The level is not a plain sample peak. At frame 12 the sine's phase is 2 * pi * 1000 * 12 /
    // 48000 = pi / 2, a sample of 1.0, yet it must not fire at threshold 1.0. A full-scale square
    // has an RMS of 1.0, the sine about 0.71. Reaching the threshold exactly is enough, as the
    // silence case shows with 0.
    struct Case {
        const char* what;
        float threshold;
        std::function<float(int, std::uint64_t)> signal;
        bool fires;
    } cases[] = {
        {"full-scale square reaches 1.0", 1.0f,
         [](int, std::uint64_t i) { return (i / 24) % 2 ? 1.0f : -1.0f; }, true},
        {"full-scale sine does not", 1.0f,
         [](int, std::uint64_t i) { return float(std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0)); },
         false},
        {"threshold 0 fires on silence", 0.0f, [](int, std::uint64_t) { return 0.0f; }, true},
        {"half-scale square at 0.5", 0.5f, [](int, std::uint64_t i) { return (i / 24) % 2 ? 0.5f : -0.5f; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plugin z;
        z->setSampleRate(48000);
        Sampler s(*z);
        s.threshold = c.threshold;
        s.setThresholdTrigger(true);
        Feeder f(*z, c.signal);
        // 480 frames hold ten whole periods of the square and of the sine.
        f.block(480);
        // Firing hands over: the trigger switches itself off and turns record on. Without it the
        // trigger stays set and goes on waiting, so the sampler is armed in both outcomes.
        EXPECT_EQ(s.thresholdTrigger(), !c.fires);
        EXPECT_EQ(s.record(), c.fires);
        EXPECT_EQ(s.gate(), c.fires);
        EXPECT_TRUE(s.isArmed());
        f.block(480);
        // Clears a trigger that is still waiting, so that both outcomes end unarmed before the
        // take.
        s.setThresholdTrigger(false);
        s.setRecord(false);
        auto w = take(s);
        if (c.fires) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->frames(), 960u);  // the block that fired is in the recording
        } else {
            EXPECT_EQ(w, nullptr);
        }
    }
}

TEST(InputRecorder, MidiTriggersGateTheRecording) {
    // A midiChannel of 16 listens on all channels, 0 to 15 on just that one. Controller 128 and
    // key -1 switch the trigger off. The key cases always send note 60, and controller 128 is sent
    // as 128 & 127 = 0, which must not match.
    struct Case {
        const char* what;
        bool controller;  // else the key trigger
        int cc, key, midiChannel, sentChannel;
        bool records;
    } cases[] = {
        {"controller on its channel", true, 7, -1, 3, 3, true},
        {"controller seen on all channels", true, 7, -1, 16, 5, true},
        {"controller on another channel", true, 7, -1, 2, 5, false},
        {"controller 128: no trigger", true, 128, -1, 16, 0, false},
        {"key on its channel", false, 0, 60, 4, 4, true},
        {"key -1: no trigger", false, 0, -1, 16, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plugin z;
        Settings& st = z->settings();
        st.samplerMidiCC = std::uint8_t(c.cc);
        st.samplerMidiKey = std::int8_t(c.key);
        st.samplerMidiChannel = std::uint8_t(c.midiChannel);
        Sampler s(*z);
        c.controller ? s.setControllerTrigger(true) : s.setKeyTrigger(true);
        // Each input frame holds its own number, so the stretches show in the wave.
        Feeder f(*z, [](int, std::uint64_t i) { return float(i); });
        // The controller opens the gate with 100 and closes it with 63, the highest value in the
        // lower half of the controller's range. The key trigger opens on note on and closes on
        // note off.
        auto on = [&] {
            if (c.controller)
                sendMidi(*z, std::uint8_t(0xB0 | (c.sentChannel & 15)), std::uint8_t(c.cc & 127), 100);
            else
                sendMidi(*z, std::uint8_t(0x90 | (c.sentChannel & 15)), 60, 100);
        };
        auto off = [&] {
            if (c.controller)
                sendMidi(*z, std::uint8_t(0xB0 | (c.sentChannel & 15)), std::uint8_t(c.cc & 127), 63);
            else
                sendMidi(*z, std::uint8_t(0x80 | (c.sentChannel & 15)), 60, 0);
        };
        // With frame numbers as the signal, frames 100 to 299 and 400 to 449 must be recorded, 200
        // + 50 = 250 in all. The pause at 300 to 399 leaves no gap in the wave: 299 is followed by
        // 400.
        f.block(100, false);  // before: nothing
        on();
        f.block(100, c.records);
        f.block(100, c.records);
        off();
        f.block(100, false);  // paused
        on();
        f.block(50, c.records);
        off();
        f.block(100, false);
        EXPECT_FALSE(s.gate());
        // The trigger is still set here. The take works because the gate is closed, so a triggered
        // recording needs no unarming first.
        auto w = take(s);
        if (!c.records) {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(channelOf(*w, 0), f.fed[0]);
        EXPECT_EQ(w->frames(), 250u);
    }
}

// The flag is changed between blocks, so each block is recorded whole or not at all: of three
// blocks of 64 frames just the middle one is stored.
TEST(InputRecorder, TransportTriggerRecordsWhileThePlayFlagIsSet) {
    Plugin z;
    Sampler s(*z);
    s.setTransportTrigger(true);
    Feeder f(*z);
    f.block(64, false);
    z->transport().playing = true;
    f.block(64);
    z->transport().playing = false;
    f.block(64, false);
    s.setTransportTrigger(false);
    auto w = take(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(channelOf(*w, 0), f.fed[0]);
}

// Stopping does not end a recording, taking it does. The stretches of 128, 128 and 64 frames come
// out as one mono wave of 320 frames, with the listening block in between left out.
TEST(InputRecorder, StretchesJoinAndTheChannelCountStaysWithTheRecording) {
    Plugin z;
    Sampler s(*z);
    s.channels = 1;
    Feeder f(*z);
    s.setRecord(true);
    f.block(128);
    s.channels = 2;  // does not change this recording
    f.block(128);
    s.setRecord(false);
    s.setListen(true);
    f.block(128, false);  // listening only
    // The sum covers both states of the meter: frames counted towards a level not yet worked out,
    // or a level already there.
    EXPECT_GT(s.meters[0].frames + s.meters[0].level.load(), 0.0f);
    s.setListen(false);
    EXPECT_EQ(s.meters[0].frames, 0u);  // unarming empties the meters
    s.setRecord(true);
    f.block(64);
    s.setRecord(false);
    auto w = take(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->channels(), 1);
    EXPECT_EQ(channelOf(*w, 0), f.fed[0]);
    // The next recording starts anew with the current count.
    s.setRecord(true);
    f.block(10);
    s.setRecord(false);
    // The first take ended the old recording, so this one holds its own 10 frames and the changed
    // channel count.
    w = take(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->channels(), 2);
    EXPECT_EQ(w->frames(), 10u);
}

// Calls processBlock directly, since the Feeder always supplies both inputs. A missing second
// channel and a missing array must both leave meters and recording untouched, even with record on.
TEST(InputRecorder, MissingInputsAreIgnored) {
    Plugin z;
    Sampler s(*z);
    s.setRecord(true);
    std::vector<float> a(64, 0.5f);
    float* one[2] = {a.data(), nullptr};
    s.processBlock(*z, one, nullptr, 64);
    s.processBlock(*z, nullptr, nullptr, 64);
    EXPECT_EQ(s.meters[0].frames, 0u);
    s.setRecord(false);
    EXPECT_EQ(take(s), nullptr);
}

TEST(InputRecorder, HostRateZeroFails) {
    Plugin z;
    // Held by pointer so that the test can destroy the sampler while the plug-in lives on.
    auto s = std::make_unique<Sampler>(*z);
    z->transport().sampleRate = 0;
    // Caught by hand rather than with EXPECT_THROW, in order to compare the message.
    try {
        s->setRecord(true);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid host sample rate: 0");
    }
    // The failed start must leave nothing half done: neither the switch nor the arming may stay
    // set.
    EXPECT_FALSE(s->record());
    EXPECT_FALSE(s->isArmed());

    // A recording taken at rate 0 is lost.
    z->transport().sampleRate = 44100;
    s->setRecord(true);
    Feeder f(*z);
    f.block(64);
    s->setRecord(false);
    z->transport().sampleRate = 0;
    // The rate is checked again at the take, not just at the start. The failed take also uses up
    // the recording, so a valid rate afterwards brings nothing back.
    EXPECT_THROW(s->takeRecording(), std::runtime_error);
    z->transport().sampleRate = 44100;
    EXPECT_EQ(take(*s), nullptr);

    // An armed recorder leaves the plug-in's listeners when it goes.
    s->setListen(true);
    s.reset();
    // Runs the plug-in once more after the sampler is gone; an entry left in its listeners would
    // be called here.
    f.block(64, false);
}
