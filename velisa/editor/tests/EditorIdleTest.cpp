// The editor over a real synthesizer: opening and closing, the panel a
// program chooses, what idle shows of the engine (meters, lights, values
// set on other threads) and the key commands.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sys/gfx/Surface.h"
#include "sys/win/Headless.h"
#include "tests/support/AllocGuard.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/editor/tests/EditorRig.h"
#include "velisa/engine/Velisa.h"

namespace {

using namespace VSTGUI;
namespace W = Sys::Win;

using EditorIdle = VelisaEditorRig::Rig;
using VelisaEditorRig::kParent;
using VelisaEditorRig::kPart;

// failNextFrame() arms one failure, so the first open returns false and has to leave neither the
// open flag nor a frame behind. Afterwards an open on an open editor is refused, and a second
// close in a row has to be harmless.
TEST_F(EditorIdle, OpenAndCloseKeepTheOpenFlagHonest) {
    editor->failNextFrame();
    EXPECT_FALSE(editor->open(kParent));
    EXPECT_FALSE(editor->isOpened());
    EXPECT_EQ(editor->getFrame(), nullptr);
    // The next open tries again and succeeds.
    ASSERT_TRUE(editor->open(kParent));
    EXPECT_FALSE(editor->open(kParent));
    editor->close();
    editor->close();
    EXPECT_FALSE(editor->isOpened());
    EXPECT_EQ(editor->panel(), nullptr);
}

TEST_F(EditorIdle, TheProgramsPageChoosesThePanelAndADrumPartItsDrumPage) {
    // Parameter indices repeat with a stride of kPart for each part, and parts count from 0 here:
    // part 3 is kPart * 2 and selectPart(2).
    synth->applyParameter(17 + kPart * 2, 1.0f);  // part 3 plays drums
    synth->selectPart(2);
    // The editor is still closed here, so open() itself has to read this value to pick its panel.
    // 0.75 gives an edit page, and the 0.25 set further down gives the browser.
    synth->applyParameter(6, 0.75f);
    ASSERT_TRUE(editor->open(kParent));
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kEditDrum);
    EXPECT_EQ(editor->panel()->getBackground()->getResourceID(), 10007);
    // The channel row follows the current part.
    auto* volume = control(157 + 9, 420);
    ASSERT_NE(volume, nullptr);
    // The tag of this slider is a parameter index. The panel has one such row for whichever part
    // is current, so the tag has to move with the part: 20 + kPart * 2 now, 20 + kPart after the
    // key press below.
    EXPECT_EQ(volume->getTag(), 20 + kPart * 2);
    // A melody part turns the page.
    vst2::VstKeyCode up{0, VKEY_UP, MODIFIER_CONTROL};
    // Control with Up steps from part index 2 to 1, and editor and synthesizer must agree on it.
    // That part plays melody, so the same edit page swaps its drum panel for the melody one.
    EXPECT_TRUE(editor->onKeyDown(up));
    EXPECT_EQ(editor->currentPart(), 1);
    EXPECT_EQ(synth->selectedPart(), 1);
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kEditMelody);
    EXPECT_EQ(control(157 + 9, 420)->getTag(), 20 + kPart);
    editor->close();
    synth->applyParameter(6, 0.25f);
    ASSERT_TRUE(editor->open(kParent));
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kBrowser);
}

// The file is removed at the start of each round, so its presence proves a fresh write. A write
// that happened just once would pass round 0 and fail round 1. The rounds also leave Setup for
// different pages, 0 and then 2.
TEST_F(EditorIdle, HidingSetupWritesTheConfigurationEveryTime) {
    const std::filesystem::path file = std::string(synth->configPath()) + "Velisa.con";
    ASSERT_TRUE(editor->open(kParent));
    for (int round = 0; round < 2; ++round) {
        std::filesystem::remove(file);
        editor->showPage(4);
        // Showing Setup must not write by itself; the write belongs to leaving it.
        EXPECT_FALSE(std::filesystem::exists(file));
        editor->showPage(round ? 2 : 0);
        // This overload of file_size throws when the file is missing, so the line checks existence
        // as well as the length.
        EXPECT_EQ(std::filesystem::file_size(file), 463u) << round;
    }
    // Closing the editor while Setup is showing counts as hiding it and has to write too.
    editor->showPage(4);
    std::filesystem::remove(file);
    editor->close();
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(EditorIdle, ValuesSetOnAnotherThreadShowOnlyAfterIdle) {
    ASSERT_TRUE(editor->open(kParent));
    // This idle brings the controls up to the engine's values first, so that the value kept in
    // before is a settled one.
    editor->idle();
    auto* master = control(170, 446 + 50);
    // Mixer rows are 26 pixels apart, so row index 5 puts this point at y = 29 + 130 + 1 = 160.
    // The tag check below confirms that it is part 6.
    auto* partVolume = control(157 + 9, 29 + 26 * 5 + 1);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(partVolume, nullptr);
    ASSERT_EQ(partVolume->getTag(), 20 + kPart * 5);
    const float before = master->getValue();
    // The guard is created inside the thread's body, so its scope covers the two parameter calls
    // and not the start of the thread.
    std::thread audio([this] {
        MvTest::AllocGuard guard;
        synth->applyParameter(0, 0.25f);
        synth->applyParameter(20 + kPart * 5, 0.125f);
    });
    audio.join();
    // The join has already ended the other thread, so an unchanged value here means that
    // applyParameter left the control alone, not that it had yet to run.
    EXPECT_EQ(master->getValue(), before);
    editor->idle();
    EXPECT_FLOAT_EQ(master->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(partVolume->getValue(), 0.125f);
}

// Here the change comes through an automation slot and a rendered block, on the test's own thread.
// The control must keep its old value through both and take the new one at the next idle.
TEST_F(EditorIdle, AutomationWhileRenderingTouchesNoControlThere) {
    synth->setSampleRate(44100.0f);
    synth->resume();
    // The slot assignment is set through VelisaShared and not through this synthesizer, so the
    // test clears it at its end to keep it from reaching later tests.
    VelisaShared::setAutomationSlot(3, 1);  // slot 3 moves the master volume
    ASSERT_TRUE(editor->open(kParent));
    editor->idle();
    float left[256] = {}, right[256] = {}, subL[256] = {}, subR[256] = {};
    // processReplacing takes an array of channel pointers: the main pair, then the sub pair, each
    // with room for the 256 frames asked for.
    float* outs[4] = {left, right, subL, subR};
    {
        // The inner braces end the guard before the control lookup and the idle that follow.
        MvTest::AllocGuard guard;
        synth->setParameter(3, 0.5f);
        synth->processReplacing(nullptr, outs, 256);
    }
    auto* master = control(170, 446 + 50);
    // This holds as long as the master volume did not start at 0.5; a new default of 0.5 would
    // need another test value above.
    EXPECT_NE(master->getValue(), 0.5f);
    editor->idle();
    EXPECT_FLOAT_EQ(master->getValue(), 0.5f);
    VelisaShared::clearAutomation();
}

// Both meters show decibels over a 72 dB range. The main meter is (72 + 20 log10(peak)) / 72, and
// the part meter halves its level first and starts from 66 instead of 72.
TEST_F(EditorIdle, MetersAndClipLightsFollowThePeaks) {
    ASSERT_TRUE(editor->open(kParent));
    auto* mainLeft = control(60, 446 + 47);
    auto* clip = control(148, 446 + 48);
    auto* partMeter = control(60, 26 * 3 + 46);
    ASSERT_NE(mainLeft, nullptr);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(partMeter, nullptr);
    struct Row {
        float peak, meter, level, partMeter;
    };
    // For a peak of 0.001 the main meter is (72 - 60) / 72 = 0.167. The part level 0.002 halves to
    // the same 0.001 and gives (66 - 60) / 72 = 0.083. Zero has no logarithm and must read as an
    // empty meter.
    const Row rows[] = {
        {1.0f, 1.0f, 2.0f, 66.0f / 72.0f},
        {0.5f, (72.0f + 20.0f * std::log10(0.5f)) / 72.0f, 1.0f, (66.0f + 20.0f * std::log10(0.5f)) / 72.0f},
        {0.001f, (72.0f - 60.0f) / 72.0f, 0.002f, (66.0f - 60.0f) / 72.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
    };
    // The rows go from loud to quiet and one idle has to reach each lower value, so a meter that
    // fell back gradually would fail here.
    for (const Row& r : rows) {
        feed().output[0].store(r.peak);
        feed().partLevel[3].store(r.level);
        editor->idle();
        EXPECT_NEAR(mainLeft->getValue(), r.meter, 1e-5) << r.peak;
        EXPECT_NEAR(partMeter->getValue(), r.partMeter, 1e-5) << r.level;
    }
    // A peak of 1.0 in the first row has not lit the clip light. It follows the separate clipMain
    // flag.
    EXPECT_EQ(clip->getValue(), 0.0f);
    feed().clipMain.store(true);
    editor->idle();
    EXPECT_EQ(clip->getValue(), 1.0f);
}

// The light is on in the first half of a beat and dark in the second. The first beat of each group
// of four shows 1.0 and the other three 0.67.
TEST_F(EditorIdle, TheTempoLightCountsHalfBeatsAndHoldsUnderAGesture) {
    ASSERT_TRUE(editor->open(kParent));
    auto* light = control(266, 446 + 46);
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(light->getTag(), 28641);
    feed().running.store(true);
    const struct {
        double beat;
        float value;
    } rows[] = {{0.0, 1.0f},  {0.49, 1.0f}, {0.5, 0.0f},  {1.0, 0.67f}, {3.5, 0.0f},
                {3.0, 0.67f}, {4.0, 1.0f},  {8.25, 1.0f}, {9.0, 0.67f}};
    // Beat 8.25 is a quarter into a beat, and 8 is a multiple of four, so it shows 1.0; beat 9.0
    // shows 0.67. The step back from 3.5 to 3.0 checks that the light depends on the position
    // alone, not on the order of positions.
    for (const auto& r : rows) {
        feed().beat.store(r.beat);
        editor->idle();
        EXPECT_FLOAT_EQ(light->getValue(), r.value) << r.beat;
    }
    feed().running.store(false);
    // With the engine stopped the beat no longer drives the light. An open edit gesture holds it
    // at 0.67, and the idle after endEdit turns it dark.
    editor->beginEdit(0);
    editor->idle();
    EXPECT_FLOAT_EQ(light->getValue(), 0.67f);
    editor->endEdit(0);
    editor->idle();
    EXPECT_EQ(light->getValue(), 0.0f);
}

// Time for the lights is the difference between the engine's seconds at two idles. A light
// survives 0.02 s and is out once 0.05 s have passed.
TEST_F(EditorIdle, ActivityLightsDecayWithTheEnginesSecondsAndAWrapCountsAsAStep) {
    ASSERT_TRUE(editor->open(kParent));
    auto* light = control(48, 26 * 4 + 37);
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(light->getTag(), 28821 + 4);
    feed().seconds.store(10.0);
    // This idle makes 10.0 the starting point, so the jump from the earlier clock value is not
    // charged to the light.
    editor->idle();
    // The notice waits in a queue until idle takes it; the 4 picks the light whose tag is 28821 +
    // 4.
    synth->voices().notices.push(VelisaNoticeKind::Activity, 4, 0);
    editor->idle();
    EXPECT_EQ(light->getValue(), 1.0f);
    feed().seconds.store(10.02);
    editor->idle();
    EXPECT_EQ(light->getValue(), 1.0f);
    feed().seconds.store(10.06);
    editor->idle();
    EXPECT_EQ(light->getValue(), 0.0f);
    // The counter wraps at 20 s: the negative step counts as 0.05 s.
    feed().seconds.store(19.99);
    // The clock has jumped from 10.06 to 19.99. An idle before the push uses up that step, which
    // would otherwise count against the new light.
    editor->idle();
    synth->voices().notices.push(VelisaNoticeKind::Activity, 4, 0);
    editor->idle();
    EXPECT_EQ(light->getValue(), 1.0f);
    // The raw difference is 0.001 - 19.99 = -19.989 s. Taken as it is, it would not run the light
    // down.
    feed().seconds.store(0.001);
    editor->idle();
    EXPECT_EQ(light->getValue(), 0.0f);
}

// One thread renders while this one calls idle, and after each round the lit step must match the
// engine's shownStep, with the previous one dark again.
TEST_F(EditorIdle, TheSequencersPlayStepLightFollowsTheEngineRenderingOnAnotherThread) {
    synth->setSampleRate(44100.0f);
    synth->resume();
    synth->applyParameter(18, 1.0f);           // part 1 on
    synth->applyParameter(37, 1.0f);           // its sequencer on
    // A sixteenth is a quarter of a beat: 44100 * 60 / 120 / 4 = 5512.5 frames.
    synth->applyParameter(39, 4.0f / 7.0f);    // "1/16": 5512.5 frames at 120 BPM
    synth->applyParameter(42, 15.0f / 63.0f);  // 16 steps, all in section 0
    ASSERT_TRUE(editor->open(kParent));
    editor->showPage(2);
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kSequencer);
    // Finds the step's control by its tag, 48 + 2 * step, and returns its picture as an offset
    // from resource 10501. Offset 6, resource 10507, is the lit picture that lit() looks for.
    auto image = [&](int step) {
        CViewContainer* box = editor->panel();
        for (int32_t i = 0; box && i < box->getNbViews(); ++i)
            if (auto* c = dynamic_cast<CControl*>(box->getView(i)); c && c->getTag() == 48 + 2 * step)
                return c->getBackground() ? int(c->getBackground()->getResourceID()) - 10501 : -1;
        ADD_FAILURE() << "no step " << step;
        return -1;
    };
    // Collects all lit steps instead of the first, so that a step left on beside the new one shows
    // up as a second entry.
    auto lit = [&] {
        std::vector<int> on;
        for (int s = 0; s < 16; ++s)
            if (image(s) == 6) on.push_back(s);
        return on;
    };
    editor->idle();
    // No note has been played yet, so no step may be lit although the sequencer is on.
    EXPECT_EQ(lit(), std::vector<int>{});
    int previous = -1;
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> done{false};
        std::thread audio([&] {
            // The note is sent in round 0 and not released, so the later rounds carry on with the
            // same sequence. It goes in before the guard is created.
            if (round == 0) synth->handleMidiMessage(0, 0x90, 60, 100);
            float left[256] = {}, right[256] = {}, subL[256] = {}, subR[256] = {};
            float* outs[4] = {left, right, subL, subR};
            MvTest::AllocGuard guard;
            // A step and a half of blocks: the step always moves on.
            for (int i = 0; i < 33; ++i) synth->processReplacing(nullptr, outs, 256);
            // Set after the last block; until then the main thread keeps calling idle.
            done = true;
        });
        // Idle runs beside the render, as the host's timer would.
        while (!done) editor->idle();
        // The join comes before shownStep is read, so the audio thread can no longer be changing
        // it.
        audio.join();
        const int step = synth->sequencer(0).shownStep;
        ASSERT_GE(step, 0) << round;
        ASSERT_LT(step, 16) << round;
        // A round renders 33 * 256 = 8448 frames, about 1.53 steps. The position moves on by one
        // or two of the 16 steps and cannot come round to the same one.
        EXPECT_NE(step, previous) << round;
        // The last idle of the loop may have run before the final block, so one more is needed to
        // show the final step.
        editor->idle();
        EXPECT_EQ(lit(), std::vector<int>{step}) << "round " << round << ", the old step goes dark";
        previous = step;
    }
}

// The bar maps an LFO value from -1..1 to 0..1 as (v + 1) / 2, so 0.5 shows as 0.75. A value of -3
// would give -1 and is held at 0.
TEST_F(EditorIdle, TheLfoBarsShowTheCurrentPartsLfoOnTheMelodyPage) {
    synth->applyParameter(6, 0.75f);
    ASSERT_TRUE(editor->open(kParent));
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kEditMelody);
    auto* bar = control(157 + 30, 105);
    ASSERT_NE(dynamic_cast<vgcLevelMeter*>(bar), nullptr);
    feed().lfo[0][0].store(0.5f);
    editor->idle();
    EXPECT_FLOAT_EQ(bar->getValue(), 0.75f);
    feed().lfo[0][0].store(-3.0f);
    editor->idle();
    EXPECT_EQ(bar->getValue(), 0.0f);
}

// The rows run in order on one editor and build on each other, so moving or inserting a row
// changes the values expected after it.
TEST_F(EditorIdle, KeyCommandsAsATable) {
    ASSERT_TRUE(editor->open(kParent));
    synth->applyParameter(18, 1.0f);          // part 1 on
    synth->applyParameter(18 + kPart, 0.0f);  // part 2 off
    synth->applyParameter(20, 0.5f);
    synth->applyParameter(20 + kPart, 0.5f);
    struct Row {
        const char* what;
        char c;
        uint8_t virt, modifier;
        bool taken;
        int32_t index;  // parameter to read after, or -1
        float value;
    };
    // Key 9 multiplies the volume by 0.995 and key 0 by 1.0050251, its inverse. The row for the
    // part that is off presses 9 too and lowers part 1 a second time, so before 0 the volume is
    // 0.4950125 and after it 0.4975. The expected values for t and q are read here, before any key
    // is sent.
    const Row rows[] = {
        {"a toggles the priority", 'a', 0, 0, true, 5, 1.0f},
        {"a again", 'a', 0, 0, true, 5, 0.0f},
        {"t switches the inserts off", 't', 0, 0, true, 4, synth->getParameterValue(4) >= 0.5f ? 0.0f : 1.0f},
        {"q toggles the sequencer", 'q', 0, 0, true, 37, synth->getParameterValue(37) >= 0.5f ? 0.0f : 1.0f},
        {"9 in the Mixer: a part that is on", '9', 0, 0, true, 20, 0.5f * 0.995f},
        {"9 leaves a part that is off", '9', 0, 0, true, 20 + kPart, 0.5f},
        {"0 raises again", '0', 0, 0, true, 20, 0.5f * 0.995f * 0.995f * 1.0050251f},
        {"a with shift is not taken", 'a', 0, MODIFIER_SHIFT, false, 5, 0.0f},
        {"number pad keys are not taken", '5', VKEY_NUMPAD5, 0, false, -1, 0},
        {"Escape is the panic", 0, VKEY_ESCAPE, 0, true, -1, 0},
        {"an unknown key", 'x', 0, 0, false, -1, 0},
        {"Control Down", 0, VKEY_DOWN, MODIFIER_CONTROL, true, -1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(key(r.c, r.virt, r.modifier), r.taken);
        // An index of -1 marks rows where just the return value is checked.
        if (r.index >= 0) {
            EXPECT_NEAR(synth->getParameterValue(r.index), r.value, 1e-6);
        }
    }
    // The last row, Control with Down, has moved from part index 0 to 1.
    EXPECT_EQ(editor->currentPart(), 1);
    vst2::VstKeyCode up{0, VKEY_UP, MODIFIER_CONTROL};
    EXPECT_TRUE(editor->onKeyDown(up));
    // The second Up meets the first part: the key still counts as taken, but the part stays at 0.
    EXPECT_TRUE(editor->onKeyDown(up));
    EXPECT_EQ(editor->currentPart(), 0);
    // The Mixer's volume keys belong to the Mixer.
    editor->showPage(2);
    EXPECT_FALSE(key('9'));
    // With the keyboard control off nothing is taken, not even Escape.
    VelisaShared::config().keyboardControl = 0;
    EXPECT_FALSE(key(0, VKEY_ESCAPE));
    EXPECT_FALSE(key('m'));
    // With keyboard control on, m would have switched to the Mixer, so the unchanged panel shows
    // that the key had no effect.
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kSequencer);
}

TEST_F(EditorIdle, TheEnginesNamesAndTempoReachTheirFields) {
    ASSERT_TRUE(editor->open(kParent));
    synth->setProgramName("Glass Bells", -1, -1);
    synth->setPartName(3, "Low Drone");
    // The two names need this idle to reach their fields. showTempo and showTempoFollow below act
    // at once, with no idle between call and check.
    editor->idle();
    char name[64];
    editor->getProgramNameText(name);
    EXPECT_STREQ(name, "Glass Bells");
    auto* partName = dynamic_cast<CTextEdit*>(at(70, 26 * 3 + 30 + 1));
    ASSERT_NE(partName, nullptr);
    char text[64];
    partName->getText(text);
    EXPECT_STREQ(text, "Low Drone");
    editor->showTempo(133.25);
    editor->showTempoFollow(true);
    auto* tempo = dynamic_cast<CTextEdit*>(at(157 + 433, 169));
    ASSERT_NE(tempo, nullptr);
    tempo->getText(text);
    // The tempo is shown with three decimals, so 133.25 gains a trailing zero.
    EXPECT_STREQ(text, "133.250");
    EXPECT_EQ(tempo->getFontColor(), (CColor{133, 133, 186, 255}));
    editor->showTempoFollow(false);
    EXPECT_EQ(tempo->getFontColor(), (CColor{10, 22, 71, 255}));
}

// Pixels of the window's back buffer that differ from a whole draw of the frame.
int differingFromAWholeDraw(CFrame* frame) {
    cairo_surface_t* back = frame->getWindow()->backBuffer();
    // Cairo may hold back pending drawing; the flush is required before the pixels are read
    // directly.
    cairo_surface_flush(back);
    const Sys::Gfx::Surface whole = frame->drawOffscreen();
    const unsigned char* data = cairo_image_surface_get_data(back);
    const int stride = cairo_image_surface_get_stride(back);
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y) {
        // The stride is in bytes and can be larger than four times the width, so the row is found
        // on the byte pointer and cast afterwards.
        const auto* b = reinterpret_cast<const uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < whole.width(); ++x) differing += b[x] != whole.row(y)[x];
    }
    return differing;
}

// Counts draw calls through a recorder. A whole draw sets the scale, each drag step must cost
// under a tenth of it, and a pixel comparison then proves that the partial draws missed nothing.
TEST_F(EditorIdle, AFaderDragRedrawsWhatItChangedAndThePictureStaysWhole) {
    ASSERT_TRUE(editor->open(kParent));
    editor->showPage(0);
    CFrame* frame = editor->getFrame();
    W::Window* win = frame->getWindow();
    // Lets drawing left over from the opening finish, so that it is not counted below.
    for (int i = 0; i < 3; ++i) editor->idle();
    std::vector<std::string> drawn;
    frame->setRecorder(&drawn);
    drawn.clear();
    frame->setDirty(true);
    editor->idle();
    const std::size_t whole = drawn.size();
    // Keeps the ratio check meaningful: with a whole draw of 101 calls a step could still use 10.
    ASSERT_GT(whole, 100u);

    // Part 6's volume on the Mixer, dragged along its track.
    auto* fader = control(157 + 12, 29 + 26 * 5 + 3);
    ASSERT_NE(fader, nullptr);
    ASSERT_EQ(fader->getTag(), 20 + kPart * 5);
    ui.platform.press(*win, W::Point{157 + 12, 29 + 26 * 5 + 3});
    editor->idle();
    std::size_t most = 0;
    for (int x = 13; x < 80; x += 3) {
        ui.platform.move(*win, W::Point{157 + x, 29 + 26 * 5 + 3});
        // Cleared after the move and before idle, so the size is the cost of a single step and
        // most becomes the worst of the 23 steps.
        drawn.clear();
        editor->idle();
        most = std::max(most, drawn.size());
    }
    ui.platform.release(*win, W::Point{157 + 80, 29 + 26 * 5 + 3});
    editor->idle();
    editor->idle();
    // The frame holds a pointer to the local vector, so it is detached before drawn goes out of
    // scope. It also keeps the whole draw below out of the record.
    frame->setRecorder(nullptr);
    EXPECT_GT(synth->shownValue(20 + kPart * 5), 0.5f);
    // Each step draws the fader, its value and the status line, never the panel.
    EXPECT_GT(most, 0u);
    EXPECT_LT(most * 10, whole) << most << " of " << whole << " draw calls";
    // What the steps drew adds up to the picture a whole draw makes.
    EXPECT_EQ(differingFromAWholeDraw(frame), 0);
}

}  // namespace
