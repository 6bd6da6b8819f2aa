// The wave menu's own commands over an open editor: slices to waves, the
// unused-wave message, duplicates, and the channel edits against sox.
#include <gtest/gtest.h>

#include "mvui/platform/Tooltip.h"
#include "zelvic/docs/tests/DocTestSupport.h"
#include "zelvic/ui/CommandMenus.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;
using namespace LoadSaveTest;

namespace {

// Drives wave menu entries by tag on an open editor and checks the plugin's wave list, the undo
// cursor and the sample data afterwards. The tests put waves in under the plugin's lock or load
// them from files. Those that edit one wave select it first, then choose an entry and compare.
// Samples are compared as one flat list, channel after channel, so two waves match only if their
// channels stand in the same order.
struct WaveMenuTest : OpenEditor {
    MvLib::SharedRef<MvPlug::Wave> add(MvLib::SharedRef<MvPlug::Wave> wave) {
        Zelvic::Lock lock(*plugin);
        plugin->addWave(wave.get());
        return wave;
    }
    void choose(int tag) { ui->chooseMenuEntry(*ui->waveMenu, tag); }
    // No bubble and an empty bubble both read as an empty text. The cast relies on the status
    // bubble being a Win32Tooltips.
    std::u16string bubbleText() {
        auto* bubble = static_cast<MvUi::PlatformFrame::Win32Tooltips*>(ui->statusBubble());
        return bubble ? bubble->text() : std::u16string();
    }
    // Every sample of the wave, channel after channel.
    static std::vector<float> samplesOf(const MvPlug::Wave& w) {
        std::vector<float> out;
        for (std::uint8_t c = 0; c < w.samples.channels; ++c)
            for (std::uint32_t i = 0; i < w.samples.frames; ++i) out.push_back(*w.samples.sampleAt(c, i));
        return out;
    }
};

}  // namespace

TEST_F(WaveMenuTest, SlicesToWavesCopiesEachSliceWithoutTheMarkers) {
    auto wave = add(DocTest::makeWave(u"Loop", 300));
    wave->loops.emplace_back("Kick", 0u, 100u, MvPlug::Loop::Slice);
    wave->loops.emplace_back("Snare", 100u, 180u, MvPlug::Loop::Slice);
    wave->loops.emplace_back("Hat", 180u, 300u, MvPlug::Loop::Slice);
    wave->loops.emplace_back("Pin", 150u, 250u, MvPlug::Loop::PinnedSlice);
    ui->waves.selectItem(wave.get(), true);
    ASSERT_EQ(ui->currentWave, wave.get());
    const std::size_t before = plugin->waves().size();
    const std::size_t steps = ui->cursor();
    choose(15);
    // All the new waves make one undo step, which is why the single undo below has to remove all
    // four.
    EXPECT_EQ(ui->cursor(), steps + 1);
    ASSERT_EQ(plugin->waves().size(), before + 4);  // the pinned slice is one too
    struct Expect {
        const char16_t* name;
        std::uint32_t frames, pinStart, pinEnd;
    };
    // The pin at 150 to 250 is shifted by each slice's start and clamped to its length. Snare
    // starts at 100 and has 80 frames, so 50 to 150 becomes 50 to 80. Hat starts at 180, so -30 to
    // 70 becomes 0 to 70. Kick ends before the pin, so both ends land on 100.
    const Expect expect[] = {{u"Kick", 100, 100, 100}, {u"Snare", 80, 50, 80}, {u"Hat", 120, 0, 70}};
    for (std::size_t i = 0; i < 3; ++i) {
        const MvPlug::Wave& w = *plugin->waves()[before + i];
        SCOPED_TRACE(u8(expect[i].name));
        EXPECT_EQ(w.name, expect[i].name);
        EXPECT_EQ(w.samples.frames, expect[i].frames);
        ASSERT_EQ(w.loops.size(), 1u);
        EXPECT_EQ(w.loops[0].mode, MvPlug::Loop::PinnedSlice);
        EXPECT_EQ(w.loops[0].start, expect[i].pinStart);
        EXPECT_EQ(w.loops[0].end, expect[i].pinEnd);
    }
    ui->undo();
    EXPECT_EQ(plugin->waves().size(), before);
}

TEST_F(WaveMenuTest, UnloadUnusedWavesSaysHowManyWent) {
    add(DocTest::makeWave(u"A"));
    add(DocTest::makeWave(u"B"));
    const std::size_t before = plugin->waves().size();
    reply(1);  // declined
    choose(5);
    EXPECT_EQ(plugin->waves().size(), before);
    EXPECT_EQ(bubbleText(), u"");
    reply(0);
    choose(5);
    // Counts relative to the size before, so waves that were there already would not upset the
    // test.
    EXPECT_EQ(plugin->waves().size(), before - 2);
    EXPECT_EQ(bubbleText(), u"Deleted 2 waves.");
}

TEST_F(WaveMenuTest, DuplicateWaveTakesAUniqueName) {
    auto wave = add(DocTest::makeWave(u"Bass"));
    ui->waves.selectItem(wave.get(), true);
    choose(3);
    choose(3);
    // The original and two copies. This also keeps the two indexes from the end below in range.
    ASSERT_GE(plugin->waves().size(), 3u);
    const auto& list = plugin->waves();
    EXPECT_NE(list[list.size() - 1]->name, list[list.size() - 2]->name);
    EXPECT_EQ(samplesOf(*list.back()), samplesOf(*wave));
}

TEST_F(WaveMenuTest, ChannelEditsMatchSox) {
    const fs::path stereo = tmp / "st.wav", swapped = tmp / "sw.wav";
    // The two channels carry different tones, 300 and 700 Hz, so a swap changes the samples and
    // cannot pass unnoticed.
    MvTest::sox({"-n", "-r", "44100", "-b", "16", "-c", "2", stereo.string(), "synth", "0.01", "sine", "300",
                 "sine", "700"});
    MvTest::sox({stereo.string(), swapped.string(), "remix", "2", "1"});
    const auto loaded = ui->loadWaveFiles({u16(stereo), u16(swapped)});
    ASSERT_EQ(loaded.size(), 2u);
    ui->waves.selectItem(loaded[0].get(), true);
    choose(26);
    EXPECT_EQ(samplesOf(*loaded[0]), samplesOf(*loaded[1]));
    ui->undo();
    EXPECT_NE(samplesOf(*loaded[0]), samplesOf(*loaded[1]));

    // The same entry goes both ways: the first choice leaves one channel, the second makes two
    // again.
    choose(25);
    EXPECT_EQ(loaded[0]->samples.channels, 1);
    choose(25);
    ASSERT_EQ(loaded[0]->samples.channels, 2);
    // Channel 0 fills the first n values and channel 1 the rest, so equal halves mean that both
    // channels hold the same sound. At 0.01 seconds and 44100 Hz, n is 441 of 882 values.
    const auto s = samplesOf(*loaded[0]);
    const std::size_t n = loaded[0]->samples.frames;
    EXPECT_EQ(std::vector<float>(s.begin(), s.begin() + n), std::vector<float>(s.begin() + n, s.end()));
}
