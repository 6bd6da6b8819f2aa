// The sample editor's tool row and sampler panel: live slicing, pinning, the
// loop cross-fade judged by numpy, level changes, each one undo step that
// gives the samples back byte for byte; the recorder's controls, meters and
// a recording fed through the plug-in's process call turned into a new wave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "tests/support/AllocGuard.h"
#include "tests/support/Fixtures.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/sample/WaveRows.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

// Copies one channel out, reading w.frames() floats in a row from the address of its first sample.
// Being a copy, the result keeps the old samples when a tool later changes the wave, which the
// undo checks depend on.
std::vector<float> channel(const MvPlug::Wave& w, int c = 0) {
    const float* p = w.samples.sampleAt(std::uint8_t(c), 0);
    return std::vector<float>(p, p + w.frames());
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different here though == calls them
// equal. The sizes are compared first, so memcmp stays within both buffers.
bool sameBytes(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Writes bare floats in the machine's own byte order with no header. The numpy script reads them
// back as '<f4', so this holds on a little-endian host.
void writeFloats(const std::filesystem::path& p, const std::vector<float>& v) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
}

// Fixture with two half-second waves in the plug-in, "beat" at index 0 and "other" at index 1, and
// a SampleEditor of its own registered under the frame's kSamplerKey in place of the one found
// there. Tests drive the controls by tag through gesture() and kick(), then look at the waves, the
// undo list and the messages in asked.
struct Tools : LoadSaveTest::OpenEditor {
    Tools() {
        for (const char* n : {"beat", "other"}) {
            const auto p = tmp / (std::string(n) + ".wav");
            // Two tones, so that the fades meet uneven material.
            MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", p.string(), "synth", "0.5", "sine",
                         "220", "sine", "710", "remix", "1"});
            auto w = MvLib::makeRef<MvPlug::Wave>(MvLib::fromUtf8(p.string()));
            // The lock lasts for the rest of this loop pass, so it covers addWave and is released
            // before the next file is made.
            ZV::Zelvic::Lock lock(*plugin);
            plugin->addWave(w.get());
            waves.push_back(w);
        }
        // With true the call replaces the selection, with false it adds to it; the level test uses
        // both to select two waves.
        ui->waves.select(0, true);
        se = MvLib::makeRef<SampleEditor>(*ui, ui.get());
        // Has to be read before showAsSampler overwrites the property, or the destructor would
        // have nothing to put back.
        before = ui->frame()->getProperty(kSamplerKey);
        showAsSampler(se.get());
    }
    // Runs before the members are destroyed, so the frame's property stops pointing at se while se
    // is still alive. Without a ui or a frame there is no property to restore.
    ~Tools() override {
        if (ui && ui->frame()) showAsSampler(reinterpret_cast<EditorPane*>(before));
    }
    // The property stores the pane's bare address as an integer, which holds no reference. Whoever
    // registers a pane here must replace it before the pane goes away.
    void showAsSampler(EditorPane* pane) {
        ui->frame()->setProperty(kSamplerKey, 0);
        ui->frame()->setProperty(kSamplerKey, reinterpret_cast<uintptr_t>(pane));
    }
    MvUi::Control* c(int tag) const { return se->control(tag); }
    // One gesture: begin, each value in turn, end.
    void gesture(int tag, std::initializer_list<double> values) {
        // Everything up to endEdit counts as one edit, however many values come between: four
        // values for the slice count give a single undo step.
        se->beginEdit(c(tag));
        for (double v : values) {
            c(tag)->setValue(v);
            se->valueChanged(c(tag));
        }
        se->endEdit(c(tag));
    }
    // A kick button reports its press and its release.
    void kick(int tag) {
        // Sends no beginEdit or endEdit, unlike gesture(). The tool has to act on just one of the
        // two values, which the cross-fade test checks by counting a single step.
        for (double v : {1.0, 0.0}) {
            c(tag)->setValue(v);
            se->valueChanged(c(tag));
        }
    }
    // Counts mode Slice only; a PinnedSlice is left out.
    std::size_t slices(std::size_t wave) const {
        std::size_t n = 0;
        for (const auto& l : waves[wave]->loops) n += l.mode == MvPlug::Loop::Slice;
        return n;
    }
    // Drops whatever loops the wave had and writes the new one directly, not through a control.
    // The loop goes in before the select calls, so that entry 0 exists when it is selected.
    // Callers that count undo steps do so after this call.
    void selectLoop(std::size_t wave, const MvPlug::Loop& loop) {
        waves[wave]->loops = {loop};
        ui->waves.select(int(wave), true);
        ui->loops.select(0, true);
    }

    // The fixture's own references: waves[0] and waves[1] stay valid for a test even if the
    // plug-in's list changes.
    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
    MvLib::SharedRef<SampleEditor> se;
    uintptr_t before = 0;
};

}  // namespace

TEST_F(Tools, EvenSlicingIsLiveAndOneUndoBringsBackSlicesAndCount) {
    // The count starts at the wave's slices, at least 2.
    gesture(SampleEditor::kSliceEvenly, {1});
    EXPECT_EQ(slices(0), 2u);
    EXPECT_FALSE(c(SampleEditor::kSliceDetect)->isEnabled()) << "one way of slicing at a time";
    // Taken after the switch was turned on, so that only the drag is counted below.
    const auto steps = ui->undoActions().size();
    // A drag of the count re-slices at every value.
    std::vector<std::size_t> seen;
    // Reads the count from the wave at each loop-list event, which shows whether the wave was
    // already re-sliced when the views heard of it, and not just at the end of the drag.
    auto sub = ui->listen([&](const Event& e) {
        if (e.kind == std::uint8_t(Edit::LoopList)) seen.push_back(slices(0));
    });
    gesture(SampleEditor::kNumSlices, {17, 18, 19, 20});
    EXPECT_EQ(slices(0), 20u);
    EXPECT_GE(seen.size(), 4u) << "the views follow the unfinished edit";
    EXPECT_EQ(ui->undoActions().size(), steps + 1) << "the whole drag is one step";
    // Goes from 20 straight back to 2, not to the 19 before it, and the count field has to follow
    // the wave.
    ui->undo();
    EXPECT_EQ(slices(0), 2u);
    EXPECT_EQ(se->fieldValue(SampleEditor::kNumSlices), 2.0);

    gesture(SampleEditor::kSliceEvenly, {0});
    EXPECT_TRUE(c(SampleEditor::kSliceDetect)->isEnabled());
    gesture(SampleEditor::kSliceDetect, {1});
    EXPECT_FALSE(c(SampleEditor::kSliceEvenly)->isEnabled());
    gesture(SampleEditor::kSliceDetect, {0});
    EXPECT_TRUE(c(SampleEditor::kSliceEvenly)->isEnabled());
}

// First a Forward loop, where the switch must change neither the mode nor the undo list, then a
// Slice, where it goes to PinnedSlice and back.
TEST_F(Tools, PinActsOnlyOnASlice) {
    selectLoop(0, MvPlug::Loop("sus", 100, 900, MvPlug::Loop::Forward));
    const auto steps = ui->undoActions().size();
    gesture(SampleEditor::kPinSlice, {1});
    EXPECT_EQ(waves[0]->loops[0].mode, MvPlug::Loop::Forward);
    EXPECT_EQ(ui->undoActions().size(), steps);

    selectLoop(0, MvPlug::Loop("s1", 100, 900, MvPlug::Loop::Slice));
    gesture(SampleEditor::kPinSlice, {1});
    EXPECT_EQ(waves[0]->loops[0].mode, MvPlug::Loop::PinnedSlice);
    gesture(SampleEditor::kPinSlice, {0});
    EXPECT_EQ(waves[0]->loops[0].mode, MvPlug::Loop::Slice);
    // Pinning and unpinning were two gestures, so one undo takes back only the unpinning.
    ui->undo();
    EXPECT_EQ(waves[0]->loops[0].mode, MvPlug::Loop::PinnedSlice);
}

// In each case the expected size equals the smaller of the loop's start and half its length,
// rounded down: 1000 to 5000 gives min(1000, 2000) = 1000, 8000 to 10000 gives min(8000, 1000) =
// 1000, and 12000 to 12601 gives min(12000, 300) = 300.
TEST_F(Tools, TheCrossfadeProposalAndItsSamplesMatchNumpy) {
    struct Case {
        std::uint32_t start, end, proposed;
    } cases[] = {{1000, 5000, 1000}, {8000, 10000, 1000}, {12000, 12601, 300}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.start);
        MvPlug::Wave& w = *waves[0];
        selectLoop(0, MvPlug::Loop("x", k.start, k.end, MvPlug::Loop::Forward));
        // Leaves 900 frames of play range after the loop's end, so that the second fade, the one
        // behind the loop, has room. The script's limit is then min(x / 2, 2 * 900 / 3 = 600): 500
        // frames for a size of 1000, 150 for a size of 300.
        w.end = std::min(w.frames(), k.end + 900);
        const std::vector<float> original = channel(w);
        gesture(SampleEditor::kXfadeBegin, {1});
        EXPECT_EQ(se->fieldValue(SampleEditor::kXfadeSize), double(k.proposed));
        EXPECT_TRUE(c(SampleEditor::kXfadeSize)->isEnabled());
        EXPECT_TRUE(c(SampleEditor::kXfadeAccept)->isEnabled());

        // The cursor is compared, not the list's length: the previous pass ended with an undo, and
        // a list that still holds the undone step need not grow when a new one takes its place.
        const auto steps = ui->cursor();
        kick(SampleEditor::kXfadeAccept);
        EXPECT_EQ(ui->cursor(), steps + 1) << "the release changes nothing more";
        EXPECT_EQ(se->fieldValue(SampleEditor::kXfadeBegin), 0.0);
        EXPECT_EQ(se->fieldValue(SampleEditor::kXfadeSize), 0.0);
        EXPECT_FALSE(c(SampleEditor::kXfadeSize)->isEnabled());
        EXPECT_FALSE(c(SampleEditor::kXfadeAccept)->isEnabled());

        writeFloats(tmp / "before.f32", original);
        writeFloats(tmp / "after.f32", channel(w));
        // Rebuilds the cross-fade in float32 from the original samples. The x frames before the
        // loop's end fade into the x frames before its start, so the jump back meets matching
        // material; the c frames after the end then fade from the loop's beginning to their own
        // sound. For 12000 to 12601 with x = 300, frames 12301 to 12600 move toward 11700 to
        // 11999, and 12601 to 12750 start from 12000 to 12149.
        const auto r = MvTest::python(
            "import sys, numpy as np\n"
            "a = np.fromfile(sys.argv[1], dtype='<f4'); b = np.fromfile(sys.argv[2], dtype='<f4')\n"
            "s, e, x, pend = map(int, sys.argv[3:7])\n"
            "r = a.copy(); one = np.float32(1)\n"
            "t = np.arange(x, dtype=np.float32) * (one / np.float32(x))\n"
            "r[e-x:e] = (one - t) * r[e-x:e] + t * r[s-x:s]\n"
            "c = min(x // 2, 2 * (pend - e) // 3) if pend > e else 0\n"
            "if c:\n"
            "    t = np.arange(c, dtype=np.float32) * (one / np.float32(c))\n"
            "    r[e:e+c] = t * r[e:e+c] + (one - t) * r[s:s+c]\n"
            "print(float(np.max(np.abs(r - b))), int(np.count_nonzero(a != b)))\n",
            {(tmp / "before.f32").string(), (tmp / "after.f32").string(), std::to_string(k.start),
             std::to_string(k.end), std::to_string(k.proposed), std::to_string(w.end)});
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        // Starts at a failing value, as changed does below, so that empty output from the script
        // cannot pass.
        double error = 1;
        int changed = 0;
        in >> error >> changed;
        EXPECT_LE(error, 1e-6);
        // A lower bound, not an exact count: the first fade starts with weight 0 for the new
        // material, and blended samples may happen to equal the old ones.
        EXPECT_GT(changed, int(k.proposed / 2));

        // Also gives the next case an unfaded wave to start from.
        ui->undo();
        EXPECT_TRUE(sameBytes(channel(w), original)) << "undo gives the samples back";
    }
}

TEST_F(Tools, ACrossfadeWithoutALoopOrSizeLeavesNoStep) {
    const auto steps = ui->undoActions().size();
    // The fixture's waves get no loops and no loop is selected, so the switch has nothing to
    // measure a size from. Accepting must then do nothing quietly: no step and no message either.
    gesture(SampleEditor::kXfadeBegin, {1});
    EXPECT_EQ(se->fieldValue(SampleEditor::kXfadeSize), 0.0) << "no loop selected: no proposal";
    kick(SampleEditor::kXfadeAccept);
    EXPECT_EQ(ui->undoActions().size(), steps);
    EXPECT_TRUE(asked.empty());
}

TEST_F(Tools, ALevelChangeScalesTheRangeOfEverySelectedWave) {
    // The two ranges differ, so a tool that applied the current wave's range to both would be
    // caught: frames 1000 to 2999 change in the first wave, 0 to 499 in the second.
    waves[0]->start = 1000;
    waves[0]->end = 3000;
    waves[1]->start = 0;
    waves[1]->end = 500;
    const std::vector<float> a = channel(*waves[0]), b = channel(*waves[1]);
    ui->waves.select(0, true);
    ui->waves.select(1, false);

    // 0 dB changes nothing and leaves no step.
    const auto steps = ui->undoActions().size();
    // The level is a plain factor, 1.0 for 0 dB and 2.0 for double. It is only set on the control,
    // with no valueChanged, so the boost has to read it there when pressed.
    c(SampleEditor::kLevel)->setValue(1.0);
    kick(SampleEditor::kBoost);
    EXPECT_EQ(ui->undoActions().size(), steps);
    EXPECT_TRUE(sameBytes(channel(*waves[0]), a));

    c(SampleEditor::kLevel)->setValue(2.0);
    kick(SampleEditor::kBoost);
    EXPECT_EQ(ui->undoActions().size(), steps + 1);
    // Exact comparison is fair here, since doubling a float of this size loses no bits. The range
    // is half-open: the frame at start is scaled, the one at end is not.
    for (auto [wave, original] : {std::pair{waves[0].get(), &a}, std::pair{waves[1].get(), &b}}) {
        const std::vector<float> now = channel(*wave);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < now.size(); ++i) {
            const bool inside = i >= wave->start && i < wave->end;
            wrong += now[i] != (inside ? 2.0f * (*original)[i] : (*original)[i]);
        }
        EXPECT_EQ(wrong, 0u) << MvLib::toUtf8(wave->name);
        // Peak data made from the old samples would no longer fit the scaled ones, so every
        // changed wave must have dropped it.
        EXPECT_EQ(wave->peakData, nullptr);
    }
    ui->undo();
    EXPECT_TRUE(sameBytes(channel(*waves[0]), a));
    EXPECT_TRUE(sameBytes(channel(*waves[1]), b));
}

TEST_F(Tools, AToolThatThrowsIsReportedAndLeavesNoStep) {
    // A loop past the wave's end: the cross-fade refuses it.
    MvPlug::Wave& w = *waves[0];
    // The size is still proposed for such a loop, as the assertion below requires; the refusal
    // comes only on accept, and that is the path under test.
    selectLoop(0, MvPlug::Loop("x", 4000, w.frames() + 10, MvPlug::Loop::Forward));
    gesture(SampleEditor::kXfadeBegin, {1});
    ASSERT_GT(se->fieldValue(SampleEditor::kXfadeSize), 0.0);
    const auto steps = ui->undoActions().size();
    const std::vector<float> original = channel(w);
    kick(SampleEditor::kXfadeAccept);
    // An assertion that stops the test, because the next line reads asked[0].
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(MvLib::toUtf8(asked[0].text), "Bad loop bounds or crossfade size");
    EXPECT_EQ(ui->undoActions().size(), steps);
    EXPECT_TRUE(sameBytes(channel(w), original));
    // The failed tool must also close the edit it opened, or later edits would fall inside it.
    EXPECT_FALSE(ui->isEditing());
}

// ---- The sampler panel ---------------------------------------------------------

namespace {

// The host's audio thread: blocks of two input channels through the
// plug-in's process call, no allocation inside; the editor's idle task
// runs between some of them.
struct Feed {
    // The default input differs per channel, 1000 Hz at 0.5 on the left and 1500 Hz at 0.25 on the
    // right, so swapped or doubled channels show up in a comparison. All buffers get their full
    // size here, ahead of the blocks that must not allocate.
    explicit Feed(Tools& t) : t(t) {
        for (auto& o : out) o.resize(512);
        for (auto& i : in) i.resize(512);
        signal = [](int c, std::uint64_t i) {
            return float((c ? 0.25 : 0.5) * std::sin(2 * M_PI * (c ? 1500.0 : 1000.0) * double(i) / 44100.0));
        };
    }
    // Sends one block of 512 frames. The signal is asked for absolute frame numbers, so it runs on
    // without a jump from block to block; keep adds the input to fed, which tests use as the
    // expected recording.
    void block(bool keep) {
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < 512; ++i) in[std::size_t(c)][i] = signal(c, frame + i);
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[16];
        for (std::size_t c = 0; c < 16; ++c) outs[c] = out[c].data();
        {
            // Covers the process call alone. Appending to fed may allocate and therefore comes
            // after this scope.
            MvTest::AllocGuard guard;
            t.plugin->process(ins, outs, 512);
        }
        if (keep)
            for (int c = 0; c < 2; ++c)
                fed[std::size_t(c)].insert(fed[std::size_t(c)].end(), in[std::size_t(c)].begin(),
                                           in[std::size_t(c)].end());
        // Advances for blocks that are not kept too, so frame can be larger than the size of fed.
        frame += 512;
    }
    // Frames of recording, with an idle pass every 64 blocks when asked.
    void run(std::uint64_t frames, bool idle = true) {
        // Rounds up to whole blocks: 5000 frames become 10 blocks, 5120 frames. Tests therefore
        // compare with the size of fed, not with the number they asked for. The idle pass falls on
        // every 32768th frame since the Feed was made.
        for (std::uint64_t n = 0; n < frames; n += 512) {
            block(true);
            if (idle && (frame / 512) % 64 == 0) t.se->onIdle();
        }
    }
    Tools& t;
    // Called afresh for each sample, so a test can swap the signal between blocks, as the meter
    // and threshold tests do.
    std::function<float(int, std::uint64_t)> signal;
    std::array<std::vector<float>, 16> out;
    std::array<std::vector<float>, 2> in;
    std::array<std::vector<float>, 2> fed;
    std::uint64_t frame = 0;
};

}  // namespace

TEST_F(Tools, SamplerControlsSetTheRecorderAndTheSettings) {
    Sampler& r = se->recorder();
    // The slider spans 63 dB, from -60 to +3, as (dB + 60) / 63. Level 1.0 is 0 dB and sits at
    // 60/63; the ends are 0.001 for -60 dB and about 1.4125 for +3 dB.
    EXPECT_NEAR(SampleEditor::sliderOfThreshold(1.0f), 60.0 / 63.0, 1e-12);
    struct Case {
        double slider;
        float threshold;
    } cases[] = {{60.0 / 63.0, 1.0f}, {0.0, 0.001f}, {1.0, 1.4125376f}};
    for (const Case& k : cases) {
        gesture(SampleEditor::kThresholdLevel, {k.slider});
        EXPECT_NEAR(r.threshold.load(), k.threshold, 1e-6) << k.slider;
    }
    gesture(SampleEditor::kMono, {1});
    EXPECT_EQ(r.channels.load(), 1u);
    gesture(SampleEditor::kMono, {0});
    EXPECT_EQ(r.channels.load(), 2u);
    // These three go to the plug-in's settings, while the threshold and the channel count above go
    // to the recorder itself, as atomics that the audio side can read.
    gesture(SampleEditor::kMidiChannel, {5});
    gesture(SampleEditor::kMidiCC, {7});
    gesture(SampleEditor::kMidiKey, {64});
    const Settings& s = plugin->settings();
    EXPECT_EQ(s.samplerMidiChannel, 5);
    EXPECT_EQ(s.samplerMidiCC, 7);
    EXPECT_EQ(s.samplerMidiKey, 64);

    MvUi::View* panel = se->samplerPanel();
    ASSERT_NE(panel, nullptr);
    gesture(SampleEditor::kOpenSampler, {1});
    EXPECT_TRUE(panel->isVisible());
    gesture(SampleEditor::kOpenSampler, {0});
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(Tools, TheMetersShowTheInputLevelAndMonoMovesOnlyTheLeft) {
    Feed f(*this);
    f.signal = [](int c, std::uint64_t) { return c ? 0.25f : 0.5f; };
    gesture(SampleEditor::kListen, {1});
    // 64 blocks are 32768 frames, about 0.74 s at 44100 Hz, which gives the meters time to settle.
    // The idle pass then carries the levels to the controls.
    for (int i = 0; i < 64; ++i) f.block(false);
    se->onIdle();
    // Same 63 dB scale as the threshold: 0.5 is -6.02 dB and shows as about 0.857, 0.25 is -12.04
    // dB and shows as about 0.761.
    EXPECT_NEAR(se->fieldValue(SampleEditor::kVuLeft), (20 * std::log10(0.5) + 60) / 63, 1e-3);
    EXPECT_NEAR(se->fieldValue(SampleEditor::kVuRight), (20 * std::log10(0.25) + 60) / 63, 1e-3);
    EXPECT_EQ(se->fieldValue(SampleEditor::kListen), 1.0);
    EXPECT_EQ(se->fieldValue(SampleEditor::kRecord), 0.0);

    // Remembered because in mono the right meter must keep exactly this value while silence pulls
    // the left one down.
    const double right = se->fieldValue(SampleEditor::kVuRight);
    gesture(SampleEditor::kMono, {1});
    f.signal = [](int, std::uint64_t) { return 0.0f; };
    for (int i = 0; i < 64; ++i) f.block(false);
    se->onIdle();
    EXPECT_LT(se->fieldValue(SampleEditor::kVuLeft), 0.05);
    EXPECT_EQ(se->fieldValue(SampleEditor::kVuRight), right);
    EXPECT_TRUE(plugin->waves().size() == 2) << "listening records nothing";
}

TEST_F(Tools, TheThresholdTriggerWaitsForALoudInputAndThenSwitchesItselfOff) {
    Feed f(*this);
    // Sets the threshold to 1.0, so nothing below full scale can start the recording.
    gesture(SampleEditor::kThresholdLevel, {60.0 / 63.0});
    gesture(SampleEditor::kTriggThreshold, {1});
    f.signal = [](int, std::uint64_t) { return 0.0f; };
    for (int i = 0; i < 8; ++i) f.block(false);
    se->onIdle();
    EXPECT_EQ(se->fieldValue(SampleEditor::kRecord), 0.0) << "silence records nothing";
    EXPECT_EQ(se->fieldValue(SampleEditor::kTriggThreshold), 1.0);
    // A full-scale square: once a meter window holds only it, its level is 1.0.
    f.signal = [](int, std::uint64_t i) { return (i / 24) % 2 ? 1.0f : -1.0f; };
    for (int i = 0; i < 64; ++i) f.block(false);
    se->onIdle();
    EXPECT_EQ(se->fieldValue(SampleEditor::kRecord), 1.0);
    // The trigger works once: it hands over to the record switch and clears itself, so the
    // recording does not wait for a threshold again.
    EXPECT_EQ(se->fieldValue(SampleEditor::kTriggThreshold), 0.0);
}

TEST_F(Tools, ATransportRecordingBecomesANewWaveEqualToTheInput) {
    // Concerns the saved file, which soxi must report as 16 bits. The wave in memory still has to
    // equal the float input exactly.
    plugin->settings().sampleFormat = Settings::Pcm16;
    Feed f(*this);
    gesture(SampleEditor::kTriggTransport, {1});
    // One block with the transport stopped, left out of fed. The comparison below then proves that
    // recording starts with the first playing block and not before.
    f.block(false);
    plugin->transport().playing = true;
    // Becomes 3321 blocks, 1700352 frames or about 38.6 s. The idle passes in between matter:
    // without them the recorder runs out of blocks, as a later test shows.
    f.run(1700000);
    EXPECT_EQ(se->fieldValue(SampleEditor::kRecord), 1.0)
        << "the record button lights while a trigger records";
    plugin->transport().playing = false;
    // The recorder learns of the stop only in the next process call. This block is not kept, so
    // the wave must end before it.
    f.block(false);
    // Still the fixture's two waves: the audio call only ends the recording, and the idle pass
    // adds it to the plug-in.
    ASSERT_EQ(plugin->waves().size(), 2u);
    se->onIdle();
    ASSERT_EQ(plugin->waves().size(), 3u);
    MvPlug::Wave& w = *plugin->waves().back();
    EXPECT_EQ(w.name, u"New Wave");
    EXPECT_EQ(ui->currentWave, &w);
    EXPECT_FALSE(se->recorder().ranOutOfBlocks());
    ASSERT_EQ(w.channels(), 2);
    EXPECT_TRUE(channel(w, 0) == f.fed[0]);
    EXPECT_TRUE(channel(w, 1) == f.fed[1]);
    se->onIdle();
    EXPECT_EQ(se->fieldValue(SampleEditor::kRecord), 0.0);

    // Saved as a copy: saving renames a wave after its file.
    const auto path = tmp / "rec.wav";
    MvPlug::Wave(w).save(MvLib::fromUtf8(path.string()));
    const auto bits = MvTest::run({"soxi", "-b", path.string()});
    EXPECT_EQ(bits.out, "16\n");
    const auto frames = MvTest::run({"soxi", "-s", path.string()});
    EXPECT_EQ(frames.out, std::to_string(f.fed[0].size()) + "\n");

    // The record switch turned off adds the wave at once, without idle.
    gesture(SampleEditor::kTriggTransport, {0});
    // A fresh Feed, so that g.fed holds the second recording only.
    Feed g(*this);
    gesture(SampleEditor::kRecord, {1});
    g.run(5000, false);
    gesture(SampleEditor::kRecord, {0});
    ASSERT_EQ(plugin->waves().size(), 4u);
    // The first recording already has the plain name, so this one gets a number.
    EXPECT_EQ(plugin->waves().back()->name, u"New Wave (1)");
    EXPECT_EQ(plugin->waves().back()->frames(), g.fed[0].size());
    // One undo for each of the two recordings, back to the fixture's waves.
    ui->undo();
    ui->undo();
    EXPECT_EQ(plugin->waves().size(), 2u);
}

TEST_F(Tools, AutoMapWithPitchDetectionMakesProgramGroupAndANamedWave) {
    // A sawtooth: the estimator hears a pure sine's pitch far too low.
    const auto raw = tmp / "tone.f32";
    MvTest::sox({"-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32", "-t", "raw",
                 raw.string(), "synth", "1.0", "sawtooth", "440", "vol", "0.5"});
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The raw file is interleaved stereo of 4-byte floats: one second gives 44100 * 2 = 88200
    // values, above the 80000 checked below.
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    ASSERT_GT(samples.size(), 80000u);
    // With no program selected the recording has to make its own; the next line confirms that
    // starting point.
    ui->programs.clear();
    ASSERT_FALSE(ui->currentProgram->isNotNone());
    const std::size_t programs = plugin->programs().size();

    gesture(SampleEditor::kAutoMap, {1});
    gesture(SampleEditor::kDetectPitch, {1});
    gesture(SampleEditor::kLowKey, {48});
    gesture(SampleEditor::kHighKey, {72});
    Feed f(*this);
    // Picks the channel from the interleaved data: frame i sits at 2i on the left and 2i + 1 on
    // the right, with silence past the end.
    f.signal = [&](int c, std::uint64_t i) {
        const std::size_t at = std::size_t(i) * 2 + std::size_t(c);
        return at < samples.size() ? samples[at] : 0.0f;
    };
    gesture(SampleEditor::kRecord, {1});
    // The 512 frames held back make up for run() rounding up: 43588 becomes 86 blocks, 44032
    // frames, still inside the tone's 44100, so no silence is recorded.
    f.run(samples.size() / 2 - 512);
    gesture(SampleEditor::kRecord, {0});

    ASSERT_TRUE(ui->currentProgram->isNotNone());
    EXPECT_EQ(plugin->programs().size(), programs + 1);
    const std::u16string program = ui->currentProgram->name;
    // Compares the first 11 characters, the length of "New Program", as a number may follow.
    EXPECT_EQ(program.substr(0, 11), u"New Program");
    ASSERT_FALSE(ui->groups.empty());
    Group* g = ui->groups.currentElement();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->name, program);
    MvPlug::Wave& w = *plugin->waves().back();
    // 440 Hz is A4, MIDI key 69: the detected pitch must appear both in the name and in the root
    // key.
    EXPECT_EQ(w.name, program + u" A4");
    EXPECT_EQ(w.rootKey, 69);
    ASSERT_FALSE(g->splits().empty());
    EXPECT_EQ(&g->splits().front().wave(), &w);
    EXPECT_EQ(g->lowKey(), 48);
    EXPECT_LE(g->highKey(), 72);
    ui->undo();
    EXPECT_EQ(plugin->waves().size(), 2u) << "one step takes it all back";
}

TEST_F(Tools, AControllerOf128OrAKeyOfMinusOneTriggersNothing) {
    Feed f(*this);
    // MIDI controllers and keys run from 0 to 127, so 128 and -1 match no message. Switching such
    // a trigger on must leave the gate closed for all of the 20480 frames fed.
    plugin->settings().samplerMidiCC = 128;
    plugin->settings().samplerMidiKey = -1;
    for (int tag : {SampleEditor::kUseMidiCC, SampleEditor::kUseMidiKey}) {
        gesture(tag, {1});
        f.run(20000);
        EXPECT_FALSE(se->recorder().gate()) << tag;
        gesture(tag, {0});
        se->onIdle();
        EXPECT_EQ(plugin->waves().size(), 2u) << tag;
    }
}

TEST_F(Tools, IdleReportsWhatGoesWrongWhileAddingARecording) {
    // Input lost for want of a block: the recording is still added, with a warning.
    Feed f(*this);
    gesture(SampleEditor::kTriggTransport, {1});
    plugin->transport().playing = true;
    // No idle pass runs, so the recorder gets no further block once the first is full. The frames
    // beyond BlockFrames are lost, and the wave must be exactly BlockFrames long.
    f.run(Sampler::BlockFrames + 20000, false);
    EXPECT_TRUE(se->recorder().ranOutOfBlocks());
    plugin->transport().playing = false;
    f.block(false);
    se->onIdle();
    ASSERT_EQ(plugin->waves().size(), 3u);
    EXPECT_EQ(plugin->waves().back()->frames(), Sampler::BlockFrames);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(MvLib::toUtf8(asked[0].text).find("input was lost"), std::string::npos);

    // A host rate of 0 when the recording is taken: reported, nothing escapes.
    plugin->transport().playing = true;
    f.run(4096);
    plugin->transport().playing = false;
    f.block(false);
    // Set after the recording has ended but before the idle pass takes it, so the error arises
    // while the wave is being made. The count of 3 below shows that this recording is not added.
    plugin->transport().sampleRate = 0;
    EXPECT_NO_THROW(se->onIdle());
    plugin->transport().sampleRate = 44100;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(MvLib::toUtf8(asked[1].text), "Invalid host sample rate: 0");
    EXPECT_EQ(plugin->waves().size(), 3u);
    EXPECT_FALSE(ui->isEditing());
}

// ---- Wave files dropped on a wave row -----------------------------------------------

TEST_F(Tools, DroppedWaveFilesReplaceTheRowsWaveAsTheAnswerAndItsTickSay) {
    // This test uses rows with focus and mouse input, so the editor goes into the frame; the last
    // line takes it out again, which the fixture does not do.
    ui->frame()->addView(se.get());
    std::vector<std::string> files;
    for (const char* n : {"a", "b", "c", "d", "e", "f"}) {
        const auto p = tmp / (std::string(n) + ".wav");
        MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", p.string(), "synth", "0.1", "sine", "330"});
        files.push_back(p.string());
    }
    const auto drag = [&](std::vector<std::string> paths) {
        auto c = MvLib::makeRef<MvUi::ListDragContainer>(ui->frame());
        c->types = MvUi::kDragFiles;
        for (const auto& p : paths) c->files.push_back(MvLib::fromUtf8(p));
        return c;
    };
    const auto names = [&] {
        std::vector<std::u16string> out;
        for (const auto& w : plugin->waves()) out.push_back(w->name);
        return out;
    };
    const auto hasWave = [&](const std::u16string& n) {
        const auto all = names();
        return std::find(all.begin(), all.end(), n) != all.end();
    };
    // Looks the row up by name each time, since a drop changes the list of waves. It gives null
    // for an unknown name, and the cast is there because all returns of a lambda must have one
    // type.
    const auto rowOf = [&](const std::u16string& n) {
        for (const auto& w : plugin->waves())
            if (w->name == n) return se->wavePane()->rowOf(w.get());
        return static_cast<SampleEditor::WaveView*>(nullptr);
    };
    // A reference, so the tests below see what a ticked answer writes into the settings.
    std::int32_t& setting = plugin->settings().dragReplaceWaveToSampleList;
    setting = Settings::Ask;

    // Three files: the first replaces the row's wave; the tick makes it the rule.
    auto three = drag({files[0], files[1], files[2]});
    ASSERT_NE(rowOf(u"other"), nullptr);
    EXPECT_EQ(rowOf(u"other")->onDragMove(three.get(), MvUi::Point()), 1);
    // Queued before the drop, because the question is asked and answered inside onDrop. Button 0
    // means replace and button 1 means leave the wave; the tick stores that answer as the setting.
    MvUi::MessageReply yes;
    yes.button = 0;
    yes.checked = true;
    replies.push_back(yes);
    EXPECT_EQ(rowOf(u"other")->onDrop(three.get(), MvUi::Point()), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, u"Replace wave?");
    EXPECT_EQ(asked[0].text, u"Replace other with a? This will update all existing mappings");
    EXPECT_TRUE(asked[0].checkBox);
    EXPECT_FALSE(hasWave(u"other"));
    EXPECT_TRUE(hasWave(u"a"));
    EXPECT_EQ(setting, Settings::Yes);

    auto one = drag({files[3]});
    EXPECT_EQ(rowOf(u"beat")->onDrop(one.get(), MvUi::Point()), 1);
    EXPECT_EQ(asked.size(), 1u) << "no question once the rule is set";
    EXPECT_FALSE(hasWave(u"beat"));

    // The other answer, ticked: later drops replace nothing.
    setting = Settings::Ask;
    MvUi::MessageReply no;
    no.button = 1;
    no.checked = true;
    replies.push_back(no);
    auto last = drag({files[4]});
    EXPECT_EQ(rowOf(u"a")->onDrop(last.get(), MvUi::Point()), 1);
    EXPECT_EQ(setting, Settings::No);
    EXPECT_TRUE(hasWave(u"a"));
    // With the setting at No the drop is still accepted, returning 1, but asks nothing: the count
    // of questions stays at 2.
    auto again = drag({files[5]});
    EXPECT_EQ(rowOf(u"a")->onDrop(again.get(), MvUi::Point()), 1);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(hasWave(u"a"));

    // A double click on a row opens the replace dialog for the selected waves.
    SampleEditor::WaveView* row = rowOf(u"a");
    // A point near the row's right edge. The first click there selects the row, which the double
    // click needs, as the dialog works on the selected waves.
    const MvUi::Point edge(row->viewRect.right - 2, row->viewRect.top + 1);
    row->onMouseDown(edge, MvUi::kLButton);
    row->onMouseUp(edge, MvUi::kLButton);
    const std::size_t shown = h.platform.asked.size();
    // On a selected row the press goes on only while the row holds the focus.
    ui->frame()->setFocusView(row);
    // The dialog's answer must be waiting before the double click opens it.
    h.platform.answer(Sys::Win::Question::Kind::OpenFile, Sys::Win::Answer{});
    row->onMouseDown(edge, MvUi::kLButton | MvUi::kDoubleClick);
    row->onMouseUp(edge, MvUi::kLButton);
    ASSERT_EQ(h.platform.asked.size(), shown + 1);
    EXPECT_EQ(h.platform.asked.back().title, u"Replace wave");
    ui->frame()->removeView(se.get());
}

// The channel count is fixed when a recording starts: 4096 frames before the switch and 4096 after
// give one stereo wave of 8192, and only the next recording is mono.
TEST_F(Tools, TheMonoSwitchDuringARecordingAppliesToTheNextOne) {
    Feed f(*this);
    gesture(SampleEditor::kRecord, {1});
    f.run(4096, false);
    gesture(SampleEditor::kMono, {1});
    f.run(4096, false);
    gesture(SampleEditor::kRecord, {0});
    ASSERT_EQ(plugin->waves().size(), 3u);
    EXPECT_EQ(plugin->waves().back()->channels(), 2);
    EXPECT_EQ(plugin->waves().back()->frames(), 8192u);
    gesture(SampleEditor::kRecord, {1});
    f.run(4096, false);
    gesture(SampleEditor::kRecord, {0});
    ASSERT_EQ(plugin->waves().size(), 4u);
    EXPECT_EQ(plugin->waves().back()->channels(), 1);
}
