// The sample editor inside the whole editor: real presses through the
// headless window (the wave list's right-button wave menu, the wave view's
// menu of positions at the pressed frame), a failing control handler
// reported while the pane stays usable, and the recorder fed by an audio
// thread of its own while the pane's idle task prepares its blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "mvlib/Text.h"
#include "mvplug/wave/Wave.h"
#include "mvui/panes/TabbedPane.h"
#include "mvui/testing/FakeMenu.h"
#include "mvui/testing/Recording.h"
#include "zelvic/ui/PluginUi.h"
#include "zelvic/ui/panes/sample/SampleView.h"
#include "zelvic/ui/panes/sample/WaveRows.h"
#include "zelvic/ui/tests/LoadSaveSupport.h"

using namespace ZV;
using namespace ZV::Ui;

namespace {

struct InEditor : LoadSaveTest::OpenEditor {
    InEditor() {
        waves = addSines({"beat", "other"});
        ui->waves.select(0, true);
        auto* tabs = dynamic_cast<MvUi::TabbedPane*>(ui->findView(kEditorTabsKey));
        if (tabs) tabs->selectTab(1);
        ui->frame()->setSize(1400, 1000);
        h.platform.pump();
        // Containers lay themselves out as they draw: one paint places every shown view.
        MvUi::Frame& f = *ui->frame();
        MvUiTest::RecordingContext paint(f.viewRect, true);
        paint.setClipRect(f.viewRect);
        f.paint(paint, f.viewRect);
        se = sampleEditorOf(*ui);
    }
    // A press and release at a view's point, through the window.
    void click(MvUi::View& v, MvUi::Point local, Sys::Win::Button b, std::uint32_t modifiers = 0) {
        MvUi::Point p;
        v.localToFrame(p, local);
        const Sys::Win::Point at{int(p.x), int(p.y)};
        h.platform.press(*editorWindow(), at, b, modifiers);
        h.platform.release(*editorWindow(), at, b, modifiers);
        h.platform.pump();
    }
    static int idOf(const MvUiTest::ScopedFakeMenus::Shown& menu, const std::u16string& text) {
        for (const auto& item : menu.items) {
            if (item.text == text) return item.id;
            for (const auto& sub : item.subItems)
                if (item.text + u">" + sub.text == text) return sub.id;
        }
        return -1;
    }

    std::vector<MvLib::SharedRef<MvPlug::Wave>> waves;
    SampleEditor* se = nullptr;
};

}  // namespace

TEST_F(InEditor, TheWaveListsRightButtonSelectsTheRowAndPopsTheWaveMenu) {
    ASSERT_NE(se, nullptr) << "the wave editor tab holds the pane";
    SampleEditor::WaveView* row = se->wavePane()->rowOf(waves[1].get());
    ASSERT_NE(row, nullptr);
    ASSERT_GT(row->viewRect.getWidth(), 0.0) << "laid out";
    MvUiTest::ScopedFakeMenus menus;
    const MvUi::Point inRow(row->viewRect.getWidth() / 2, row->viewRect.getHeight() / 2);

    // A left press selects and shows no menu.
    click(*row, inRow, Sys::Win::Button::Left);
    EXPECT_TRUE(menus.shown.empty());
    ui->waves.select(0, true);

    // The right press selects the row's wave first; a choice reaches the shell.
    menus.whileOpen = [&] { EXPECT_EQ(ui->currentWave, waves[1].get()) << "selected before the menu"; };
    menus.answers.push_back(-1);
    click(*row, inRow, Sys::Win::Button::Right);
    ASSERT_EQ(menus.shown.size(), 1u);
    const auto& items = menus.shown[0].items;
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, u"Load Wave");
    const int duplicate = idOf(menus.shown[0], u"Duplicate Wave");
    ASSERT_GE(duplicate, 0);
    EXPECT_EQ(plugin->waves().size(), 2u) << "dismissed: nothing happens";

    menus.answers.push_back(duplicate);
    click(*row, inRow, Sys::Win::Button::Right);
    ASSERT_EQ(menus.shown.size(), 2u);
    ASSERT_EQ(plugin->waves().size(), 3u);
    EXPECT_EQ(MvLib::toUtf8(plugin->waves().back()->name).rfind("other", 0), 0u)
        << "the pressed row's wave was copied: " << MvLib::toUtf8(plugin->waves().back()->name);
    ui->undo();
    EXPECT_EQ(plugin->waves().size(), 2u);
}

TEST_F(InEditor, TheViewsRightButtonOffersThePositionsAtThePressedFrame) {
    ASSERT_NE(se, nullptr);
    SampleEditor::SampleView* view = se->view();
    ASSERT_GT(view->viewRect.getWidth(), 100.0) << "laid out";
    MvPlug::Wave& w = *waves[0];
    w.loops = {MvPlug::Loop("a", 1000, 9000, MvPlug::Loop::Forward)};
    ui->waves.select(1, true);
    ui->waves.select(0, true);
    ui->loops.select(0, true);
    MvUiTest::ScopedFakeMenus menus;
    menus.answers.push_back(-1);
    const double y = view->viewRect.getHeight() / 2;
    click(*view, MvUi::Point(40, y), Sys::Win::Button::Right);
    ASSERT_EQ(menus.shown.size(), 1u);
    const auto first = menus.shown[0];  // a copy: later popups grow the list
    ASSERT_GE(first.items.size(), 4u);
    EXPECT_EQ(first.items[0].text, u"Goto");
    EXPECT_EQ(first.items[1].text, u"Set");
    EXPECT_EQ(first.items[3].text, u"Load Wave");

    // "Set" takes the frame under the pointer; each is one undo step.
    struct Case {
        const char16_t* entry;
        double x;
        std::uint32_t MvPlug::Wave::*field;  // null: the loop's end
    };
    const Case cases[] = {
        {u"Set>Start", 40, &MvPlug::Wave::start},
        {u"Set>End", 300, &MvPlug::Wave::end},
        {u"Set>Loop End", 250, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MvLib::toUtf8(c.entry));
        const double framesPerPixel = view->framesPerPixel();
        const auto expected = std::uint32_t(c.x * framesPerPixel);
        const std::uint32_t start = w.start, end = w.end, loopEnd = w.loops[0].end;
        menus.answers.push_back(idOf(first, c.entry));
        ASSERT_GE(menus.answers.back(), 0);
        const std::size_t steps = ui->cursor();
        click(*view, MvUi::Point(c.x, y), Sys::Win::Button::Right);
        const std::uint32_t moved = c.field ? w.*c.field : w.loops[0].end;
        EXPECT_NEAR(double(moved), double(expected), framesPerPixel + 1);
        EXPECT_EQ(ui->cursor(), steps + 1);
        ui->undo();
        EXPECT_EQ(w.start, start);
        EXPECT_EQ(w.end, end);
        EXPECT_EQ(w.loops[0].end, loopEnd);
    }

    // Ctrl with the right button drags the end handle instead: no menu.
    const std::size_t shown = menus.shown.size();
    click(*view, MvUi::Point(200, y), Sys::Win::Button::Right, Sys::Win::kControl);
    EXPECT_EQ(menus.shown.size(), shown);
}

TEST_F(InEditor, AFailingHandlerIsReportedAndThePaneStaysUsable) {
    ASSERT_NE(se, nullptr);
    // With no host rate every recorder switch refuses.
    const int switches[] = {SampleEditor::kListen,         SampleEditor::kTriggTransport,
                            SampleEditor::kTriggThreshold, SampleEditor::kRecord,
                            SampleEditor::kUseMidiCC,      SampleEditor::kUseMidiKey};
    for (int tag : switches) {
        SCOPED_TRACE(tag);
        MvUi::Control* c = se->control(tag);
        plugin->transport().sampleRate = 0;
        asked.clear();
        c->setValue(1);
        EXPECT_NO_THROW(se->valueChanged(c));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, u"Warning");
        EXPECT_EQ(MvLib::toUtf8(asked[0].text), "Invalid host sample rate: 0");
        EXPECT_EQ(c->value, 0.0) << "the switch shows that it is off";
        EXPECT_FALSE(se->recorder().isArmed());

        // The same switch works once the host has a rate.
        plugin->transport().sampleRate = 44100;
        c->setValue(1);
        se->valueChanged(c);
        EXPECT_TRUE(se->recorder().isArmed());
        c->setValue(0);
        se->valueChanged(c);
        EXPECT_FALSE(se->recorder().isArmed());
        EXPECT_EQ(asked.size(), 1u);
    }
    // Another tool still works after the failures.
    MvUi::Control* even = se->control(SampleEditor::kSliceEvenly);
    even->setValue(1);
    se->valueChanged(even);
    EXPECT_GE(waves[0]->loops.size(), 2u);
}

namespace {

// Sample i of the input: its own index, exact in a float, so that a lost,
// doubled or torn block shows.
float indexSample(std::uint64_t i, int channel) {
    const float v = float(i % (1u << 20)) / float(1u << 20);
    return channel ? -v : v;
}

}  // namespace

TEST_F(InEditor, RecorderThreadsRecordWhileIdlePreparesTheBlocks) {
    ASSERT_NE(se, nullptr);
    std::atomic<std::uint64_t> blocksDone{0}, blocksAtIdle{0};
    std::atomic<bool> stop{false};
    // Never more than 64 blocks past the idle task's last pass, as a paced host would be.
    std::thread audio([&] {
        std::array<std::vector<float>, 2> in;
        std::array<std::vector<float>, 16> out;
        for (auto& b : in) b.resize(512);
        for (auto& b : out) b.resize(512);
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[16];
        for (std::size_t c = 0; c < 16; ++c) outs[c] = out[c].data();
        std::uint64_t frame = 0;
        while (!stop.load()) {
            if (blocksDone.load() >= blocksAtIdle.load() + 64) {
                std::this_thread::yield();
                continue;
            }
            // As the host's call does: a block that finds the mutex taken is skipped.
            MvPlug::AudioPlugin::TryLock lock(*plugin);
            if (!lock.owns()) continue;
            for (int c = 0; c < 2; ++c)
                for (std::size_t i = 0; i < 512; ++i) in[std::size_t(c)][i] = indexSample(frame + i, c);
            plugin->process(ins, outs, 512);
            frame += 512;
            blocksDone.fetch_add(1);
        }
    });
    const auto idleUntil = [&](std::uint64_t blocks) {
        while (blocksDone.load() < blocks) {
            const std::uint64_t now = blocksDone.load();
            se->onIdle();
            blocksAtIdle.store(now);
        }
    };
    // Metering too, so that idle reads the levels the audio thread writes.
    MvUi::Control* listen = se->control(SampleEditor::kListen);
    listen->setValue(1);
    se->valueChanged(listen);
    idleUntil(10);
    MvUi::Control* record = se->control(SampleEditor::kRecord);
    record->setValue(1);
    se->valueChanged(record);
    // Past two of the recorder's blocks, so that spares change hands while recording.
    const std::uint64_t wanted = 2 * Sampler::BlockFrames / 512 + 300;
    idleUntil(blocksDone.load() + wanted);
    record->setValue(0);
    se->valueChanged(record);
    // The recording becomes a wave in an idle pass once the audio thread has
    // let it go: idle until then (10 s at most on a loaded machine).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (plugin->waves().size() < 3 && std::chrono::steady_clock::now() < until)
        idleUntil(blocksDone.load() + 1);
    idleUntil(blocksDone.load() + 4);
    EXPECT_GT(se->fieldValue(SampleEditor::kVuLeft), 0.5) << "the ramp's level";
    stop = true;
    audio.join();

    ASSERT_EQ(plugin->waves().size(), 3u);
    const MvPlug::Wave& w = *plugin->waves().back();
    EXPECT_EQ(w.name, u"New Wave");
    ASSERT_GE(w.frames(), (wanted - 64) * 512);
    EXPECT_FALSE(se->recorder().ranOutOfBlocks());
    ASSERT_EQ(w.samples.channels, 2);
    const float* left = w.samples.sampleAt(0, 0);
    const float* right = w.samples.sampleAt(1, 0);
    const auto first = std::uint64_t(double(left[0]) * double(1u << 20));
    EXPECT_EQ(first % 512, 0u) << "a recording starts at a block";
    std::uint64_t bad = 0;
    for (std::uint32_t i = 0; i < w.frames(); ++i)
        bad += left[i] != indexSample(first + i, 0) || right[i] != indexSample(first + i, 1);
    EXPECT_EQ(bad, 0u);
}
