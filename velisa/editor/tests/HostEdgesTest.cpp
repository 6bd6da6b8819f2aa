// What a host and a user meet at the editor's edges: keys while a text field
// edits, right clicks on every assignable control, held buttons, the edit
// gestures the host hears, the vendor codes, the part lights from MIDI, and
// the status line without a library. Input goes through the headless window
// layer and the plug-in's own entry points.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "podo/Presenter.h"
#include "podo/gui/Menu.h"
#include "sys/win/Headless.h"
#include "tests/support/Fixtures.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/engine/Velisa.h"

namespace {

using namespace VSTGUI;
namespace W = Sys::Win;

constexpr CCoord kP = 157;  // the right-hand panel's left edge

// The host's view of edit gestures: 'b' or 'e' and the index.
std::vector<std::pair<char, int32_t>>& gestures() {
    static std::vector<std::pair<char, int32_t>> g;
    return g;
}

intptr_t recordingHost(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    if (opcode == vst2::audioMasterBeginEdit) gestures().emplace_back('b', index);
    if (opcode == vst2::audioMasterEndEdit) gestures().emplace_back('e', index);
    return 0;
}

class HostEdges : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(synth->constructed());
        editor = new VelisaEditor(synth.get());
        keyboardControl = VelisaShared::config().keyboardControl;
        VelisaShared::config().keyboardControl = 1;
        gestures().clear();
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(uintptr_t(0x42))));
        win = editor->getFrame()->getWindow();
        editor->idle();
    }
    void TearDown() override {
        editor->close();
        VelisaShared::config().keyboardControl = keyboardControl;
        for (int s = 0; s < kVelisaAutomationSlots; ++s) VelisaShared::setAutomationSlot(s, 0);
    }
    CControl* control(CCoord x, CCoord y) {
        return dynamic_cast<CControl*>(editor->getFrame()->getViewAt(CPoint(x, y), true));
    }
    void pump() {
        ui.platform.pump();
        editor->idle();
    }
    void type(const std::string& s) {
        for (char c : s) ui.platform.key(*win, uint32_t(c), std::u16string(1, char16_t(c)));
    }
    // The assignment menu's rows a right click at (x, y) opens (none: no menu).
    std::vector<podoMenuRow> rightClick(CCoord x, CCoord y) {
        std::vector<podoMenuRow> rows;
        ui.platform.step([this, &rows] {
            std::vector<podoMenuLevel> open = podoOpenMenuLevels();
            if (!open.empty()) rows = open.front().rows;
            if (W::Window* g = ui.platform.grabbing()) ui.platform.key(*g, XK_Escape);
        });
        ui.platform.click(*win, {int(x), int(y)}, W::Button::Right);
        pump();
        // A click that opened no menu leaves the step to the next one.
        EXPECT_EQ(ui.platform.scriptLeft(), 0u);
        return rows;
    }
    void render(int blocks) {
        std::vector<float> out[4];
        for (auto& c : out) c.assign(256, 0.0f);
        float* o[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
        for (int b = 0; b < blocks; ++b) synth->processReplacing(nullptr, o, 256);
    }
    // The host's event list for the next block: it must live until then.
    void midi(uint8_t status, uint8_t d1, uint8_t d2) {
        event = vst2::VstMidiEvent{};
        event.type = vst2::kVstMidiType;
        event.byteSize = sizeof event;
        event.midiData[0] = char(status);
        event.midiData[1] = char(d1);
        event.midiData[2] = char(d2);
        events = vst2::VstEvents{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<vst2::VstEvent*>(&event);
        synth->processEvents(&events);
    }
    float light(int p) {
        CControl* c = control(48, 26 * p + 37);
        if (c && c->getTag() != 28821 + p) return -2;
        return c ? c->getValue() : -1;
    }

    vst2::VstMidiEvent event{};
    vst2::VstEvents events{};
    W::ScopedHeadless ui;
    std::unique_ptr<Velisa> synth = std::make_unique<Velisa>(recordingHost);
    VelisaEditor* editor = nullptr;  // the synthesizer owns it
    W::Window* win = nullptr;
    uint8_t keyboardControl = 0;
};

TEST_F(HostEdges, WhileTheProgramNameEditsEveryKeyIsTyped) {
    editor->showPage(0);
    pump();
    const float priority = synth->getParameterValue(5);
    const int page = synth->programPage();
    ui.platform.click(*win, {340, 446 + 58});
    pump();
    // End, BackSpaces, a name with i, t, e and a in it, Return: only the name changes.
    ui.platform.key(*win, XK_End);
    for (int i = 0; i < 24; ++i) ui.platform.key(*win, XK_BackSpace);
    type("Bright Lead");
    ui.platform.key(*win, XK_Return);
    pump();
    char name[64] = {};
    editor->getProgramNameText(name);
    EXPECT_STREQ(name, "Bright Lead");
    EXPECT_EQ(synth->getParameterValue(5), priority);
    EXPECT_EQ(synth->programPage(), page);
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kMixer);
    // Through the host's key calls the same: Ctrl+A, then the new name.
    ui.platform.click(*win, {340, 446 + 58});
    pump();
    vst2::AEffect* e = synth->getAeffect();
    EXPECT_EQ(e->dispatcher(e, vst2::effEditKeyDown, 'a', 0, nullptr, MODIFIER_CONTROL), 1);
    for (char c : std::string("Pad")) EXPECT_EQ(e->dispatcher(e, vst2::effEditKeyDown, c, 0, nullptr, 0), 1);
    EXPECT_EQ(e->dispatcher(e, vst2::effEditKeyDown, 0, VKEY_END, nullptr, 0), 1);
    EXPECT_EQ(e->dispatcher(e, vst2::effEditKeyDown, 0, VKEY_RETURN, nullptr, 0), 1);
    pump();
    editor->getProgramNameText(name);
    EXPECT_STREQ(name, "Pad");
    EXPECT_EQ(synth->programPage(), page);
    // Closed, e is the EditPanel's key again.
    EXPECT_EQ(e->dispatcher(e, vst2::effEditKeyDown, 'e', 0, nullptr, 0), 1);
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kEditMelody);
}

TEST_F(HostEdges, EveryAssignableControlOpensTheAssignmentMenu) {
    editor->showPage(3);
    pump();
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kEditMelody);
    struct Place {
        const char* what;
        CCoord x, y;
    } places[] = {
        {"filter cutoff knob", kP + 153 + 12, 192 + 12},
        {"system chorus knob", kP + 416 + 12, 329 + 12},
        {"chorus level slider", kP + 480, 311 + 4},
        {"master volume slider", 200, 446 + 52},
        {"part 1 button", 31 + 8, 26 + 6},
        {"part 16 button", 31 + 8, 26 * 16 + 6},
    };
    for (const Place& p : places) {
        const CControl* c = control(p.x, p.y);
        ASSERT_NE(c, nullptr) << p.what;

        const float before = c->getValue();
        EXPECT_FALSE(rightClick(p.x, p.y).empty()) << p.what;
        EXPECT_EQ(c->getValue(), before) << p.what;
    }
    // The part stays as it was, and its switch offers a controller.
    EXPECT_EQ(synth->getParameterValue(18), control(31 + 8, 26 + 6)->getValue());
    std::vector<std::string> shown;
    for (const podoMenuRow& r : rightClick(31 + 8, 26 * 3 + 6)) shown.push_back(r.text);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"MIDI", "", "&Assign", "&Learn", "Automation", "", "A&ssign"}));
    // Link and the mode's sequencer switch change a part's structure: no
    // menu, so the script's step waits for the part button's.
    ui.platform.step([this] { ui.platform.key(*ui.platform.grabbing(), XK_Escape); });
    for (W::Point p : {W::Point{46 + 4, 26 + 15 + 4}, W::Point{57 + 4, 26 + 29 + 4}}) {
        const CControl* c = control(p.x, p.y);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getTag(), p.x < 57 ? 19 + 1789 : 17 + 1789);
        ui.platform.click(*win, p, W::Button::Right);
        pump();
    }
    EXPECT_EQ(ui.platform.scriptLeft(), 1u) << "no menu was tracked";
    ui.platform.click(*win, {31 + 8, 26 + 6}, W::Button::Right);
    pump();
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
}

TEST_F(HostEdges, AHeldSliderLeavesEveryCallFreeAndTheHostHearsSlotsOnly) {
    editor->showPage(0);
    pump();
    // Part 1's volume (internal 20) in no automation slot: the drag reaches
    // the part, but no gesture reaches the host.
    const CCoord y = 29 + 4;
    ui.platform.press(*win, {int(kP + 20), int(y)});
    pump();
    EXPECT_TRUE(editor->getFrame()->isTracking());
    ui.platform.move(*win, {int(kP + 60), int(y)});
    pump();
    const float moved = synth->getParameterValue(20);
    ui.platform.move(*win, {int(kP + 80), int(y)});
    pump();
    EXPECT_GT(synth->getParameterValue(20), moved);
    ui.platform.release(*win, {int(kP + 80), int(y)});
    pump();
    EXPECT_TRUE(gestures().empty());
    // In slot 9 it is host parameter 9, begun and ended once.
    VelisaShared::setAutomationSlot(9, 21);
    ui.platform.press(*win, {int(kP + 20), int(y)});
    ui.platform.move(*win, {int(kP + 50), int(y)});
    ui.platform.release(*win, {int(kP + 50), int(y)});
    pump();
    EXPECT_EQ(gestures(), (std::vector<std::pair<char, int32_t>>{{'b', 9}, {'e', 9}}));
    // Page buttons and command buttons are no host parameter.
    gestures().clear();
    ui.platform.click(*win, {447 + 60 + 5, 446 + 47});
    pump();
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kSequencer);
    EXPECT_TRUE(gestures().empty());
}

TEST_F(HostEdges, DrawRedrawsAndTheHostsWheelReachesTheControlUnderTheMouse) {
    std::vector<std::string> log;
    editor->getFrame()->setRecorder(&log);
    const int32_t draw = vst2::fourCC('d', 'r', 'a', 'w');
    // Value 0: only marked; the next idle draws everything.
    synth->vendorSpecific(draw, 0, nullptr, 0);
    ui.platform.pump();
    EXPECT_TRUE(log.empty());
    editor->idle();
    EXPECT_GT(log.size(), 100u);
    // Any other value: drawn at once, no idle needed.
    log.clear();
    synth->vendorSpecific(draw, 1, nullptr, 0);
    ui.platform.pump();
    EXPECT_GT(log.size(), 100u);
    editor->getFrame()->setRecorder(nullptr);

    // The wheel over the master volume.
    ui.platform.move(*win, {200, 446 + 52});
    ui.platform.pump();
    const float before = synth->getParameterValue(0);
    EXPECT_EQ(synth->vendorSpecific(vst2::fourCC('s', 't', 'C', 'A'), vst2::fourCC('W', 'h', 'e', 'e'), nullptr,
                                    -2.0f),
              1);
    pump();
    EXPECT_LT(synth->getParameterValue(0), before);
    EXPECT_EQ(synth->vendorSpecific(vst2::fourCC('s', 't', 'C', 'A'), vst2::fourCC('x', 'x', 'x', 'x'), nullptr,
                                    1.0f),
              0);
}

TEST_F(HostEdges, APartLightsFromMidiThroughThePlugin) {
    synth->setSampleRate(44100.0f);
    synth->setBlockSize(256);
    synth->resume();
    // The resume's own controller reset reaches every part: lit when the
    // editor first looks, dark 50 ms of audio later.
    render(20);
    editor->idle();
    render(20);
    editor->idle();
    for (int p = 0; p < 16; ++p) ASSERT_EQ(light(p), 0) << p;
    // A note on channel 1 lights part 1 alone; a controller on channel 3 part 3.
    midi(0x90, 60, 100);
    render(1);
    editor->idle();
    EXPECT_EQ(light(0), 1);
    for (int p = 1; p < 16; ++p) EXPECT_EQ(light(p), 0) << p;
    midi(0xB2, 7, 90);
    render(1);
    editor->idle();
    EXPECT_EQ(light(2), 1);
    EXPECT_EQ(light(15), 0);
    // A tenth of a second later without MIDI both are dark.
    render(18);
    editor->idle();
    EXPECT_EQ(light(0), 0);
    EXPECT_EQ(light(2), 0);
    synth->suspend();
}

TEST_F(HostEdges, AMelodyKeyLightsFromMidiAndGoesDarkOnItsNoteOff) {
    synth->setSampleRate(44100.0f);
    synth->setBlockSize(256);
    synth->resume();
    render(1);
    editor->idle();
    auto* c4 = control(149 + 11 * 23 + 2, 446 + 125);  // white key 23 from A0: note 60
    auto* a0 = control(149 + 2, 446 + 125);             // note 21, the lowest key
    ASSERT_NE(c4, nullptr);
    ASSERT_NE(a0, nullptr);
    ASSERT_EQ(c4->getTag(), 28937 + 39);
    ASSERT_EQ(c4->getValue(), 0.0f);
    midi(0x90, 60, 100);
    render(1);
    midi(0x90, 21, 100);
    render(1);
    midi(0x90, 20, 100);  // below the screen keyboard
    render(1);
    editor->idle();
    EXPECT_EQ(c4->getValue(), 1.0f);
    EXPECT_EQ(a0->getValue(), 1.0f);
    midi(0x90, 60, 0);  // velocity 0 is a note-off
    render(1);
    midi(0x80, 21, 0);
    render(1);
    editor->idle();
    EXPECT_EQ(c4->getValue(), 0.0f);
    EXPECT_EQ(a0->getValue(), 0.0f);
    synth->suspend();
}

TEST_F(HostEdges, WithoutTheLibraryTheStatusLineSaysSo) {
    // The tests run beside a build without sample, wavetable or patch files.
    ASSERT_TRUE(Velisa::libraryMissing());
    auto* name = dynamic_cast<CParamDisplay*>(editor->getFrame()->getViewAt(CPoint(kP + 420, 264), true));
    auto* value = dynamic_cast<CTextEdit*>(editor->getFrame()->getViewAt(CPoint(kP + 420, 276), true));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(value, nullptr);
    // On the Mixer and on the EditPanel, after the page changed.
    for (int page : {0, 3}) {
        editor->showPage(page);
        pump();
        std::vector<std::string> log;
        editor->getFrame()->setRecorder(&log);
        editor->getFrame()->setDirty(true);
        editor->idle();
        editor->getFrame()->setRecorder(nullptr);
        bool said = false;
        for (const std::string& l : log) said = said || l.find("\"Sound library missing:\"") != std::string::npos;
        EXPECT_TRUE(said) << page;
        EXPECT_STREQ(value->getText(), "samples, waves, patches") << page;
    }
}

// Through the host tool under Xvfb, which waits for the editor's idle after
// every step of its script: a slider, a knob, a held key and a switch
// released outside. A control that held the host would leave the script
// hanging until the timeout.
TEST(HostEdgesOnX11, HeldButtonsLeaveTheHostFreeAndTheVolumeFollowsTheDrag) {
    MvTest::TempDir tmp;
    const std::string dir = tmp.path().string();
    std::ofstream(tmp.path() / "drag.txt") << "drag 230 498 170 498\n"          // master volume to the left
                                              "key e\ndrag 322 204 330 190\n"  // the filter cutoff knob
                                              "press 400 560\nwait 300\nrelease 400 560\n"  // a key held
                                              "press 25 496\nwait 200\nmove 100 400\nrelease 100 400\n";
    const MvTest::RunResult r = MvTest::run(
        {"sh", "-c",
         "cd '" + dir + "' && XDG_DATA_HOME='" + dir + "/data' XDG_CONFIG_HOME='" + dir +
             "/config' timeout 60 xvfb-run -a -n " + std::to_string(5800 + getpid() % 150) +
             " -s '-screen 0 1024x768x24' " + VSTHOST_EXE + " edit " + VELISA_SO +
             " --script drag.txt --save-chunk out.chunk 2>&1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The master volume (internal parameter 0) lies at byte 29 of the program data.
    const MvTest::RunResult v = MvTest::python(
        "import struct, sys\n"
        "d = open(sys.argv[1], 'rb').read(); print(struct.unpack_from('<f', d, 29)[0] < 0.1)\n",
        {dir + "/out.chunk"});
    EXPECT_EQ(v.out, "True\n") << v.err << r.out;
}

}  // namespace
