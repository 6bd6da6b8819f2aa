// The wave menu's own commands over an open editor: slices to waves, the
// unused-wave message, duplicates, and the channel edits against sox.
#include <gtest/gtest.h>

#include "mvui/platform/Tooltip.h"
#include "mvui/testing/FakeMenu.h"
#include "zelvic/docs/tests/DocTestSupport.h"
#include "zelvic/ui/commands/CommandMenus.h"
#include "zelvic/ui/panes/sample/SampleEditor.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

// The waves are built in memory or by sox and the commands are run by their entry tags, so a test
// depends on those tags and not on the menu's texts or layout.
struct WaveMenuTest : OpenEditor {
    // The wave enters the bank under the plugin's lock. The returned reference keeps the object
    // alive for the test even after an undo or a deletion has taken it out of the bank.
    MvLib::SharedRef<MvPlug::Wave> add(MvLib::SharedRef<MvPlug::Wave> wave) {
        Zelvic::Lock lock(*plugin);
        plugin->addWave(wave.get());
        return wave;
    }
    void choose(int tag) { ui->chooseMenuEntry(*ui->waveMenu, tag); }
    // With no bubble the result is an empty string, so a check against an empty text also covers a
    // bubble that was never made.
    std::u16string bubbleText() {
        auto* bubble = static_cast<MvUi::PlatformFrame::Win32Tooltips*>(ui->statusBubble());
        return bubble ? bubble->text() : std::u16string();
    }
    // Every sample of the wave, channel after channel.
    static std::vector<float> samplesOf(const MvPlug::Wave& w) {
        // The channels lie one after the other: in a stereo wave of n frames, sample i of the
        // second channel is at n + i.
        std::vector<float> out;
        for (std::uint8_t c = 0; c < w.samples.channels; ++c)
            for (std::uint32_t i = 0; i < w.samples.frames; ++i) out.push_back(*w.samples.sampleAt(c, i));
        return out;
    }
};

}  // namespace

TEST_F(WaveMenuTest, SlicesToWavesCopiesEachSliceWithoutTheMarkers) {
    auto wave = add(DocTest::makeWave(u"Loop", 300));
    // The three slices cover frames 0 to 300 without a gap, while the pinned one crosses from
    // Snare into Hat, so each copy should show a different part of it.
    wave->loops.emplace_back("Kick", 0u, 100u, MvPlug::Loop::Slice);
    wave->loops.emplace_back("Snare", 100u, 180u, MvPlug::Loop::Slice);
    wave->loops.emplace_back("Hat", 180u, 300u, MvPlug::Loop::Slice);
    wave->loops.emplace_back("Pin", 150u, 250u, MvPlug::Loop::PinnedSlice);
    ui->waves.selectItem(wave.get(), true);
    ASSERT_EQ(ui->currentWave, wave.get());
    // Also the index of the first new wave, since new waves are expected at the end of the list in
    // slice order.
    const std::size_t before = plugin->waves().size();
    const std::size_t steps = ui->cursor();
    choose(15);
    EXPECT_EQ(ui->cursor(), steps + 1);
    ASSERT_EQ(plugin->waves().size(), before + 4);  // the pinned slice is one too
    struct Expect {
        const char16_t* name;
        std::uint32_t frames, pinStart, pinEnd;
    };
    // The pinned slice 150 to 250 is clamped to each slice and moved by its start. For Snare, 100
    // to 180, that gives 50 to 80; for Hat, 180 to 300, it gives 0 to 70. Kick ends before the pin
    // begins, so both ends land on 100.
    const Expect expect[] = {{u"Kick", 100, 100, 100}, {u"Snare", 80, 50, 80}, {u"Hat", 120, 0, 70}};
    for (std::size_t i = 0; i < 3; ++i) {
        const MvPlug::Wave& w = *plugin->waves()[before + i];
        SCOPED_TRACE(u8(expect[i].name));
        EXPECT_EQ(w.name, expect[i].name);
        EXPECT_EQ(w.samples.frames, expect[i].frames);
        // The one loop left must be the pinned one, and the assertion stops the test before
        // loops[0] is read from an empty list.
        ASSERT_EQ(w.loops.size(), 1u);
        EXPECT_EQ(w.loops[0].mode, MvPlug::Loop::PinnedSlice);
        EXPECT_EQ(w.loops[0].start, expect[i].pinStart);
        EXPECT_EQ(w.loops[0].end, expect[i].pinEnd);
    }
    // A single undo has to take out all four waves.
    ui->undo();
    EXPECT_EQ(plugin->waves().size(), before);
}

TEST_F(WaveMenuTest, UnloadUnusedWavesSaysHowManyWent) {
    add(DocTest::makeWave(u"A"));
    add(DocTest::makeWave(u"B"));
    const std::size_t before = plugin->waves().size();
    // The answer is queued before the command runs, because the command asks while it is still
    // inside choose.
    reply(1);  // declined
    choose(5);
    EXPECT_EQ(plugin->waves().size(), before);
    EXPECT_EQ(bubbleText(), u"");
    reply(0);
    choose(5);
    EXPECT_EQ(plugin->waves().size(), before - 2);
    // The number in the text must agree with the two waves that left the bank.
    EXPECT_EQ(bubbleText(), u"Deleted 2 waves.");
}

TEST_F(WaveMenuTest, DuplicateWaveTakesAUniqueName) {
    auto wave = add(DocTest::makeWave(u"Bass"));
    ui->waves.selectItem(wave.get(), true);
    // Two copies in a row, so that the second meets the name the first has already taken.
    choose(3);
    choose(3);
    // The source and two copies; this also guards the index size() - 2 used next.
    ASSERT_GE(plugin->waves().size(), 3u);
    const auto& list = plugin->waves();
    EXPECT_NE(list[list.size() - 1]->name, list[list.size() - 2]->name);
    EXPECT_EQ(samplesOf(*list.back()), samplesOf(*wave));
}

TEST_F(WaveMenuTest, ChannelEditsMatchSox) {
    const fs::path stereo = tmp / "st.wav", swapped = tmp / "sw.wav";
    // The two channels get different tones, otherwise a swap would change nothing and the
    // comparison after the undo could not tell the two states apart.
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "2", stereo.string(), "synth", "0.01", "sine", "300",
                 "sine", "700"});
    MvTest::sox({stereo.string(), swapped.string(), "remix", "2", "1"});
    const auto loaded = ui->loadWaveFiles({u16(stereo), u16(swapped)});
    ASSERT_EQ(loaded.size(), 2u);
    ui->waves.selectItem(loaded[0].get(), true);
    // Entry 26 swaps the channels, which must give the same samples as sox's remix.
    choose(26);
    EXPECT_EQ(samplesOf(*loaded[0]), samplesOf(*loaded[1]));
    ui->undo();
    EXPECT_NE(samplesOf(*loaded[0]), samplesOf(*loaded[1]));

    // Entry 25 goes both ways: the stereo wave becomes mono, and the second run makes the mono
    // wave stereo again.
    choose(25);
    EXPECT_EQ(loaded[0]->samples.channels, 1);
    choose(25);
    ASSERT_EQ(loaded[0]->samples.channels, 2);
    // Coming from one channel, both must be alike. The samples are stored by channel, so the first
    // n values are compared with the last n.
    const auto s = samplesOf(*loaded[0]);
    const std::size_t n = loaded[0]->samples.frames;
    EXPECT_EQ(std::vector<float>(s.begin(), s.begin() + n), std::vector<float>(s.begin() + n, s.end()));
}

TEST_F(WaveMenuTest, ThePositionMenuGoesToAndSetsPositions) {
    // Menus take their answers from a queue and are recorded in shown, so each answer must be
    // pushed before the call that opens the menu.
    MvUiTest::ScopedFakeMenus menus;
    auto wave = add(DocTest::makeWave(u"Loop", 96000, {MvPlug::Loop::Forward}));
    wave->start = 100;
    wave->end = 90000;
    wave->loops[0].start = 1000;
    wave->loops[0].end = 2000;
    ui->waves.selectItem(wave.get(), true);
    ui->loops.select(0, true);
    std::vector<std::pair<int, std::uintptr_t>> shown;
    // The frame travels in the event's subject as a pointer-sized integer; it is cast back and
    // must not be dereferenced.
    auto events = ui->listen([&](const Event& e) {
        if (e.kind == SampleEditorKind)
            shown.emplace_back(e.flag, reinterpret_cast<std::uintptr_t>(e.subject));
    });

    // Dismissed: false, the caller's frame as it was.
    std::int32_t at = 48000;
    menus.answers.push_back(-1);
    EXPECT_FALSE(ui->showPositionMenu(at));
    EXPECT_EQ(at, 48000);
    EXPECT_EQ(ui->contextPosition, -1);
    const auto& items = menus.shown[0].items;
    ASSERT_GT(items.size(), 4u);
    EXPECT_EQ(items[0].text, u"Goto");
    EXPECT_EQ(items[1].text, u"Set");
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[3].text, u"Load Wave") << "then the wave menu's entries";
    ASSERT_EQ(items[0].subItems.size(), 4u);
    const char16_t* const positions[] = {u"Start", u"End", u"Loop Start", u"Loop End"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[1].subItems[i].text, positions[i]);
        EXPECT_FALSE(items[1].subItems[i].greyed) << i;
    }

    // "Goto" > "Loop End" hands the frame to the caller and the wave editor, Shift as the flag.
    ui->buttonState = [] { return MvUi::ButtonState(MvUi::kShift); };
    menus.answers.push_back(items[0].subItems[3].id);
    EXPECT_TRUE(ui->showPositionMenu(at));
    EXPECT_EQ(at, 2000);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::pair<int, std::uintptr_t>(1, 2000)));
    ui->buttonState = nullptr;

    // "Set" > "Loop End" at 48000: one undo step.
    struct Case {
        // An index into the positions above: 0 Start, 1 End, 2 Loop Start, 3 Loop End.
        int entry;
        std::int32_t at;
        std::uint32_t start, end, loopStart, loopEnd;
    };
    // A marker that would pass its partner stops on it: Start at 95000 becomes the end, 90000, and
    // Loop End at 500 becomes the loop's start, 1000. Loop End at 99999 stops at the wave's 96000
    // frames.
    const Case cases[] = {
        {3, 48000, 100, 90000, 1000, 48000},
        {2, 500, 100, 90000, 500, 2000},
        {0, 200, 200, 90000, 1000, 2000},
        {1, 50000, 100, 50000, 1000, 2000},
        // Never inside out, never past the samples.
        {0, 95000, 90000, 90000, 1000, 2000},
        {1, 50, 100, 100, 1000, 2000},
        {3, 500, 100, 90000, 1000, 1000},
        {3, 99999, 100, 90000, 1000, 96000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry) + " at " + std::to_string(c.at));
        const std::size_t steps = ui->cursor();
        std::int32_t p = c.at;
        // The id comes from the first menu shown, so the menu must give an entry the same id each
        // time it is built.
        menus.answers.push_back(menus.shown[0].items[1].subItems[std::size_t(c.entry)].id);
        EXPECT_FALSE(ui->showPositionMenu(p));
        EXPECT_EQ(wave->start, c.start);
        EXPECT_EQ(wave->end, c.end);
        EXPECT_EQ(wave->loops[0].start, c.loopStart);
        EXPECT_EQ(wave->loops[0].end, c.loopEnd);
        EXPECT_EQ(ui->cursor(), steps + 1);
        // Brings back the four starting markers, on which every row's expected values are based.
        ui->undo();
        EXPECT_EQ(wave->start, 100u);
        EXPECT_EQ(wave->end, 90000u);
        EXPECT_EQ(wave->loops[0].start, 1000u);
        EXPECT_EQ(wave->loops[0].end, 2000u);
    }

    // Without a loop selected the loop entries are disabled.
    ui->loops.clear();
    menus.answers.push_back(-1);
    ui->showPositionMenu(at);
    EXPECT_TRUE(menus.shown.back().items[0].subItems[2].greyed);
    EXPECT_FALSE(menus.shown.back().items[0].subItems[0].greyed);
}

TEST_F(WaveMenuTest, DetectTempoFindsAClickTracksBeat) {
    // sox: a 20 ms tone every half second, 120 beats per minute, and one every 0.4 s, 150.
    const fs::path at120 = tmp / "c120.wav", at150 = tmp / "c150.wav";
    // The tone and its padding make 0.02 + 0.48 = 0.5 s, and 60 / 0.5 is 120 beats. The other file
    // has 0.02 + 0.38 = 0.4 s, hence 150. Repeating 15 times gives 16 beats in each.
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", at120.string(), "synth", "0.02", "sine", "1000",
                 "pad", "0", "0.48", "repeat", "15"});
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "1", at150.string(), "synth", "0.02", "sine", "1000",
                 "pad", "0", "0.38", "repeat", "15"});
    const auto loaded = ui->loadWaveFiles({u16(at120), u16(at150)});
    ASSERT_EQ(loaded.size(), 2u);
    ui->waves.selectItem(loaded[0].get(), true);
    // The false adds this wave to the selection instead of replacing it, so one command handles
    // both.
    ui->waves.selectItem(loaded[1].get(), false);
    // The slicer's detection settings: the default threshold factor, every band.
    SampleEditor* pane = sampleEditorOf(*ui);
    ASSERT_NE(pane, nullptr);
    pane->control(SampleEditor::kThreshold)->setValue(3.0);
    MvUi::Control* cutoff = pane->control(SampleEditor::kCutoff);
    cutoff->setValue(cutoff->max);
    // Read back before detecting, so that a value the control refused shows up here and not as a
    // wrong tempo.
    ASSERT_EQ(pane->fieldValue(SampleEditor::kThreshold), 3.0);
    ASSERT_GE(pane->fieldValue(SampleEditor::kCutoff), 20000.0);
    const std::size_t steps = ui->cursor();
    choose(17);
    EXPECT_NEAR(loaded[0]->tempo, 120.0f, 1.0f);
    EXPECT_NEAR(loaded[1]->tempo, 150.0f, 1.5f);
    EXPECT_EQ(ui->cursor(), steps + 1);
    ui->undo();
    EXPECT_EQ(loaded[0]->tempo, 0.0f);
}
