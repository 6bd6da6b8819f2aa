// The kit on the headless window layer: scripted mouse and keys reach the
// controls through the frame, the recording shows what each draw did, and
// offscreen pictures show the pixels.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <cairo.h>

#include "sys/gfx/Image.h"
#include "sys/vstgui/tests/TestEditor.h"
#include "sys/win/Headless.h"

using namespace VSTGUI;
using namespace KitTest;
namespace W = Sys::Win;

namespace {

std::vector<int32_t> g_hostCalls;
std::vector<std::pair<int32_t, int32_t>> g_gestures;  // begin or end, index

intptr_t host(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    if (opcode == vst2::audioMasterBeginEdit || opcode == vst2::audioMasterEndEdit ||
        opcode == vst2::audioMasterAutomate)
        g_hostCalls.push_back(opcode);
    if (opcode == vst2::audioMasterBeginEdit || opcode == vst2::audioMasterEndEdit)
        g_gestures.emplace_back(opcode, index);
    return 0;
}

class Kit : public ::testing::Test {
  protected:
    void SetUp() override {
        g_hostCalls.clear();
        g_gestures.clear();
        editor.setKnobMode(2);
        ASSERT_TRUE(editor.open(reinterpret_cast<void*>(uintptr_t(0x42))));
        frame = editor.getFrame();
        ASSERT_TRUE(frame->isOpen());
        win = frame->getWindow();
        frame->setRecorder(&log);
        editor.idle();  // the first full draw
        log.clear();
    }
    void TearDown() override { editor.setKnobMode(0); }

    void run() { ui.platform.pump(); }
    // A press, moves and the release, each in a pump of its own: the press
    // returns with the control following the mouse, and each move reaches
    // it from the window's events.
    void drag(W::Point from, std::vector<W::Point> moves, uint32_t mods = 0) {
        ui.platform.press(*win, from, W::Button::Left, mods);
        run();
        EXPECT_TRUE(frame->isTracking()) << "the press did not hand the mouse to a tracker";
        for (W::Point p : moves) {
            ui.platform.move(*win, p, mods);
            run();
        }
        ui.platform.release(*win, moves.empty() ? W::Point{} : moves.back(), W::Button::Left, mods);
        run();
        EXPECT_FALSE(frame->isTracking());
        EXPECT_EQ(ui.platform.scriptLeft(), 0u);
    }
    int count(const std::string& prefix) const {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    W::ScopedHeadless ui;
    Plugin plugin{host};
    Editor editor{&plugin};
    CFrame* frame = nullptr;
    W::Window* win = nullptr;
    std::vector<std::string> log;
};

TEST(KitText, CutsAtCharacterBoundaries) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"a\xC3\xA9", 2, "a"},      // é would be split
        {"a\xE2\x82\xAC", 3, "a"},  // €
        {"\xF0\x9F\x8E\xB9x", 4, "\xF0\x9F\x8E\xB9"},
        {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cutUtf8(c.in, c.max), c.out) << c.in;
    char buf[4];
    copyText(buf, sizeof buf, "ab\xC3\xA9");
    EXPECT_STREQ(buf, "ab");
}

TEST(KitBitmap, LoadsByIdAndClipsSources) {
    CBitmap knob(101), button(102), missing(999);
    EXPECT_TRUE(knob.isLoaded());
    EXPECT_EQ(knob.getWidth(), 20);
    EXPECT_EQ(knob.getHeight(), 100);
    ASSERT_TRUE(button.isLoaded());  // 8 bits with a palette
    EXPECT_EQ(button.surface(false).color(5, 20), (Sys::Gfx::Color{0, 200, 0, 255}));
    EXPECT_FALSE(missing.isLoaded());

    COffscreenContext off(nullptr, 40, 40, kBlackCColor);
    // Missing: nothing drawn, no failure.
    missing.draw(&off, CRect(0, 0, 40, 40));
    // A source past the bitmap's bottom: only the rows inside are drawn, at their place.
    knob.draw(&off, CRect(0, 0, 20, 20), CPoint(0, 90));
    off.graphics()->flush();
    const Sys::Gfx::Surface& s = off.surface();
    EXPECT_EQ(s.color(10, 5), knob.surface(false).color(10, 95));
    EXPECT_EQ(s.color(10, 15), (Sys::Gfx::Color{0, 0, 0, 255}));
    // Entirely outside: nothing.
    knob.draw(&off, CRect(20, 20, 40, 40), CPoint(500, 500));
    off.graphics()->flush();
    EXPECT_EQ(s.color(30, 30), (Sys::Gfx::Color{0, 0, 0, 255}));
    // Transparent: the magenta corners leave the background.
    knob.setTransparentColor(kMagentaCColor);
    knob.drawTransparent(&off, CRect(20, 0, 40, 20), CPoint(0, 0));
    off.graphics()->flush();
    EXPECT_EQ(s.color(20, 0), (Sys::Gfx::Color{0, 0, 0, 255}));
    EXPECT_EQ(s.color(30, 10), knob.surface(false).color(10, 10));
}

TEST_F(Kit, KnobDrawsTheFrameOfItsValue) {
    struct Case {
        float value;
        int srcY;
    } cases[] = {{0.5f, 40}, {0, 0}, {0.25f, 20}, {1, 80}, {1.7f, 80}};
    for (const Case& c : cases) {
        log.clear();
        editor.knob->setValue(c.value);
        editor.idle();
        EXPECT_TRUE(logged("bitmap 101 src 0," + std::to_string(c.srcY) + " dest 10,10,30,30 transparent"))
            << c.value;
    }
    // Nothing dirty: nothing drawn.
    log.clear();
    editor.idle();
    EXPECT_EQ(count("bitmap 101"), 0);
}

TEST_F(Kit, KnobDragsLinearlyAndFinerWithShift) {
    editor.knob->setValue(0.5f);
    drag({20, 20}, {{20, 0}, {20, -30}});
    // 200 pixels over the range: up 50 is a quarter.
    EXPECT_FLOAT_EQ(editor.knob->getValue(), 0.75f);
    ASSERT_EQ(editor.changes.size(), 2u);
    EXPECT_EQ(editor.changes[0], std::make_pair(int32_t(kKnob), 0.6f));
    EXPECT_FLOAT_EQ(plugin.params[kKnob], 0.75f);
    const std::vector<int32_t> gesture{vst2::audioMasterBeginEdit, vst2::audioMasterAutomate,
                                       vst2::audioMasterAutomate, vst2::audioMasterEndEdit};
    EXPECT_EQ(g_hostCalls, gesture);

    // Shift: the same move is ten times finer; the base's zoom factor is settable.
    editor.changes.clear();
    editor.knob->setValue(0.5f);
    drag({20, 20}, {{20, -30}}, W::kShift);
    EXPECT_NEAR(editor.knob->getValue(), 0.525f, 1e-5);
    editor.knob->setZoomFactor(15);
    editor.knob->setValue(0.5f);
    drag({20, 20}, {{20, -40}}, W::kShift);
    EXPECT_NEAR(editor.knob->getValue(), 0.52f, 1e-5);
    // Clamped at the ends.
    drag({20, 20}, {{20, -400}});
    EXPECT_FLOAT_EQ(editor.knob->getValue(), 1.0f);
}

TEST_F(Kit, AHeldButtonLeavesEveryCallFreeAndTheValueFollows) {
    // Each move arrives in a pump of its own and the control takes it there;
    // the editor's idle goes on drawing meanwhile.
    editor.knob->setValue(0.5f);
    ui.platform.press(*win, {20, 20});
    run();
    ASSERT_TRUE(frame->isTracking());
    for (int y : {10, 0, -10}) {
        ui.platform.move(*win, {20, y});
        run();
        log.clear();
        editor.idle();
        EXPECT_EQ(count("bitmap 101"), 1) << y;
    }
    EXPECT_FLOAT_EQ(editor.knob->getValue(), 0.65f);
    // A second button during the gesture only ends it.
    ui.platform.press(*win, {20, -10}, W::Button::Right);
    run();
    EXPECT_FALSE(frame->isTracking());
    ui.platform.release(*win, {20, -10}, W::Button::Right);
    ui.platform.release(*win, {20, -10});
    run();
    const std::vector<std::pair<int32_t, int32_t>> one{{vst2::audioMasterBeginEdit, kKnob},
                                                       {vst2::audioMasterEndEdit, kKnob}};
    EXPECT_EQ(g_gestures, one);

    // The editor closing mid-drag closes the gesture and leaves no tracker behind.
    g_gestures.clear();
    ui.platform.press(*win, {100, 65});
    run();
    ASSERT_TRUE(frame->isTracking());
    editor.close();
    const std::vector<std::pair<int32_t, int32_t>> slider{{vst2::audioMasterBeginEdit, kSlider},
                                                          {vst2::audioMasterEndEdit, kSlider}};
    EXPECT_EQ(g_gestures, slider);
}

TEST_F(Kit, OnlyHostParametersInPairsReachTheHost) {
    // Past the parameters, an end without its begin: nothing.
    editor.beginEdit(kNumTags + 3);
    editor.endEdit(kNumTags + 3);
    editor.beginEdit(-1);
    editor.endEdit(-1);
    editor.endEdit(kKnob);
    EXPECT_TRUE(g_gestures.empty());
    // Nested in itself one gesture; two parameters interleaved, each its own.
    editor.beginEdit(kKnob);
    editor.beginEdit(kKnob);
    editor.beginEdit(kSlider);
    editor.endEdit(kKnob);
    editor.endEdit(kKnob);
    editor.endEdit(kSlider);
    editor.endEdit(kSlider);
    const std::vector<std::pair<int32_t, int32_t>> want{{vst2::audioMasterBeginEdit, kKnob},
                                                        {vst2::audioMasterBeginEdit, kSlider},
                                                        {vst2::audioMasterEndEdit, kKnob},
                                                        {vst2::audioMasterEndEdit, kSlider}};
    EXPECT_EQ(g_gestures, want);
}

TEST_F(Kit, KnobInCircularModeFollowsTheAngle) {
    editor.setKnobMode(0);
    editor.knob->setValue(0.1f);
    // Straight up from the centre is the middle of the travel; right of it, three quarters.
    drag({20, 12}, {{28, 20}});
    ASSERT_EQ(editor.changes.size(), 2u);
    EXPECT_NEAR(editor.changes[0].second, 0.5f, 1e-5);
    EXPECT_NEAR(editor.knob->getValue(), 5.0f / 6.0f, 1e-5);
}

TEST_F(Kit, ButtonsToggleAndKick) {
    ui.platform.click(*win, {50, 15});
    run();
    EXPECT_EQ(editor.onOff->getValue(), 1.0f);
    editor.idle();
    EXPECT_TRUE(logged("bitmap 102 src 0,16 dest 40,10,70,26"));
    ui.platform.click(*win, {50, 15}, W::Button::Right);  // other buttons do nothing
    run();
    EXPECT_EQ(editor.onOff->getValue(), 1.0f);
    ui.platform.click(*win, {50, 15});
    run();
    EXPECT_EQ(editor.onOff->getValue(), 0.0f);

    // Kick: pressed while inside (edges included), released at the end.
    editor.changes.clear();
    drag({90, 15}, {{90, 40}, {110, 26}});
    const std::vector<std::pair<int32_t, float>> kicks{{kKick, 1}, {kKick, 0}, {kKick, 1}, {kKick, 0}};
    EXPECT_EQ(editor.changes, kicks);
    EXPECT_EQ(editor.kick->getValue(), 0.0f);
}

TEST_F(Kit, MovieBitmapAndMeterDrawTheirValue) {
    editor.movie->setValue(0.75f);
    editor.meter->setValue(0.5f);
    editor.idle();
    EXPECT_TRUE(logged("bitmap 101 src 0,60 dest 120,10,140,30"));
    // Half of six LEDs lit from the left; the rest dark.
    EXPECT_TRUE(logged("bitmap 105 src 0,0 dest 10,80,40,88"));
    EXPECT_TRUE(logged("fillRect 40,80,70,88"));
    // The fall-back step limits how fast it drops.
    editor.meter->setValue(0.0f);
    EXPECT_FLOAT_EQ(editor.meter->getValue(), 0.4f);
}

TEST_F(Kit, LabelDrawsShadowThenText) {
    editor.label->setText("Hi");
    editor.label->setHoriAlign(kLeftText);
    editor.idle();
    EXPECT_TRUE(logged("fillRect 10,40,70,54"));
    EXPECT_TRUE(logged("string \"Hi\" 11,41,71,55 align 0"));
    EXPECT_TRUE(logged("string \"Hi\" 10,40,70,54 align 0"));
    const auto shadow = std::find(log.begin(), log.end(), "string \"Hi\" 11,41,71,55 align 0");
    const auto text = std::find(log.begin(), log.end(), "string \"Hi\" 10,40,70,54 align 0");
    EXPECT_LT(shadow, text);
}

TEST_F(Kit, TextEditorCommitsOnReturnAndFocusLossButNotEscape) {
    ui.platform.click(*win, {100, 45});
    run();
    ASSERT_TRUE(editor.edit->isEditing());
    EXPECT_EQ(frame->getFocusView(), editor.edit);
    ui.platform.key(*win, XK_BackSpace);
    ui.platform.key(*win, XK_x, u"x");
    ui.platform.key(*win, XK_eacute, u"\u00e9");
    run();
    EXPECT_EQ(editor.edit->editText(),
              "nam"
              "x\xC3\xA9");
    // While the field edits, the editor's key commands see none of its keys.
    EXPECT_TRUE(editor.keys.empty());
    ui.platform.key(*win, XK_Return);
    run();
    EXPECT_FALSE(editor.edit->isEditing());
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_STREQ(editor.edit->getText(), "namx\xC3\xA9");
    ASSERT_EQ(editor.changes.size(), 1u);
    EXPECT_EQ(editor.changes[0].first, kEdit);

    // Escape gives up.
    ui.platform.click(*win, {100, 45});
    ui.platform.key(*win, XK_y, u"y");
    ui.platform.key(*win, XK_Escape);
    run();
    EXPECT_STREQ(editor.edit->getText(), "namx\xC3\xA9");
    EXPECT_EQ(editor.changes.size(), 1u);

    // A click elsewhere commits; space and the numeric pad type too.
    ui.platform.click(*win, {100, 45});
    ui.platform.key(*win, XK_z, u"z");
    ui.platform.key(*win, XK_space, u" ");
    ui.platform.key(*win, XK_KP_1, u"1");
    ui.platform.click(*win, {140, 115});
    run();
    EXPECT_FALSE(editor.edit->isEditing());
    EXPECT_STREQ(editor.edit->getText(), "namx\xC3\xA9z 1");

    // 255 bytes at most; a character that would not fit whole is refused.
    editor.edit->setText(std::string(254, 'a').c_str());
    ui.platform.click(*win, {100, 45});
    ui.platform.key(*win, XK_eacute, u"\u00e9");
    ui.platform.key(*win, XK_b, u"b");
    ui.platform.key(*win, XK_c, u"c");
    ui.platform.key(*win, XK_Return);
    run();
    EXPECT_EQ(std::string(editor.edit->getText()), std::string(254, 'a') + "b");
    char buf[CTextEdit::kMaxText + 1];
    editor.edit->getText(buf);
    EXPECT_EQ(std::strlen(buf), 255u);
}

TEST_F(Kit, AnEditingFieldTakesEveryKeyAndCtrlASelectsAll) {
    ui.platform.click(*win, {100, 45});
    run();
    ASSERT_TRUE(editor.edit->isEditing());
    // Ctrl+A, then typing replaces the whole text; keys the field has no use
    // for (Home, End, F5) go nowhere else.
    ui.platform.key(*win, XK_a, u"\x01", W::kControl);
    run();
    EXPECT_TRUE(editor.edit->isAllSelected());
    log.clear();
    editor.idle();
    EXPECT_EQ(count("fillRect"), 2) << "the selection band is drawn over the background";
    ui.platform.key(*win, XK_B, u"B", W::kShift);
    ui.platform.key(*win, XK_End);
    ui.platform.key(*win, XK_Home);
    ui.platform.key(*win, XK_F5);
    ui.platform.key(*win, XK_i, u"i");
    run();
    EXPECT_EQ(editor.edit->editText(), "Bi");
    EXPECT_TRUE(editor.keys.empty());
    for (bool used : ui.platform.keyResults) EXPECT_TRUE(used);
    // Ctrl+A and BackSpace empty it.
    ui.platform.key(*win, XK_a, u"", W::kControl);
    ui.platform.key(*win, XK_BackSpace);
    run();
    EXPECT_EQ(editor.edit->editText(), "");

    // The host's keys (effEditKeyDown) go to the field too, ahead of the
    // editor's commands; Return through the host ends the edit.
    vst2::AEffect* e = plugin.getAeffect();
    EXPECT_EQ(e->dispatcher(e, vst2::effEditKeyDown, 't', 0, nullptr, 0), 1);
    EXPECT_EQ(e->dispatcher(e, vst2::effEditKeyUp, 't', 0, nullptr, 0), 1);
    EXPECT_EQ(e->dispatcher(e, vst2::effEditKeyDown, 0, VKEY_END, nullptr, 0), 1);
    EXPECT_EQ(e->dispatcher(e, vst2::effEditKeyDown, 0, VKEY_RETURN, nullptr, 0), 1);
    EXPECT_TRUE(editor.keys.empty());
    EXPECT_FALSE(editor.edit->isEditing());
    EXPECT_STREQ(editor.edit->getText(), "t");
    // Closed, the keys are the editor's again.
    e->dispatcher(e, vst2::effEditKeyDown, 'e', 0, nullptr, 0);
    EXPECT_EQ(editor.keys.size(), 1u);
}

TEST_F(Kit, DoubleClickStyleOpensOnlyOnDoubleClick) {
    editor.edit->setStyle(kDoubleClickStyle);
    ui.platform.click(*win, {100, 45});
    run();
    EXPECT_FALSE(editor.edit->isEditing());
    ui.platform.click(*win, {100, 45});  // the second click within the time is a double click
    run();
    EXPECT_TRUE(editor.edit->isEditing());
}

TEST_F(Kit, MenuChoosesEntriesOfItselfAndSubmenus) {
    // While the popup is open its window holds the grab; a step clicks a row of it.
    auto choose = [this](W::Point row, W::Button b = W::Button::Left) {
        ui.platform.step([this, row, b] {
            W::Window* popup = ui.platform.grabbing();
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->kind(), W::WindowKind::Popup);
            ui.platform.click(*popup, row, b);
        });
    };
    auto rowY = [](int i) { return i * 16 + 8; };
    choose({5, rowY(2)});  // "Two"
    ui.platform.click(*win, {20, 65});
    run();
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
    // The rows as drawn: the current one checked, the separator a line, submenus by path.
    for (const char* row : {"\xE2\x9C\x93 One", "Two", "More \xE2\x96\xB8 Deep", "More \xE2\x96\xB8 Deeper"})
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.rfind(std::string("string \"") + row + "\"", 0) == 0;
        })) << row;
    EXPECT_EQ(count("line "), 1);
    EXPECT_EQ(editor.menu->getCurrent(), 2);
    EXPECT_EQ(editor.menu->getValue(), 2.0f);
    int32_t idx = -1;
    EXPECT_EQ(editor.menu->getLastItemMenu(idx), editor.menu);
    EXPECT_EQ(idx, 2);
    EXPECT_EQ(ui.platform.grabbing(), nullptr);

    // A submenu's entry, chosen with the right button: the submenu is the last one clicked.
    choose({5, rowY(4)}, W::Button::Right);
    ui.platform.click(*win, {20, 65}, W::Button::Right);
    run();
    EXPECT_EQ(editor.menu->getLastItemMenu(idx), editor.sub);
    EXPECT_EQ(idx, 1);
    ASSERT_EQ(editor.changes.size(), 2u);
    EXPECT_EQ(editor.changes[1].second, 1.0f);

    // The separator, a press outside, Escape: nothing changes.
    choose({5, rowY(1)});
    ui.platform.step([this] { ui.platform.press(*ui.platform.grabbing(), {-20, -20}); });
    ui.platform.click(*win, {20, 65});
    run();
    ui.platform.step([this] { ui.platform.key(*ui.platform.grabbing(), XK_Escape); });
    ui.platform.click(*win, {20, 65});
    run();
    EXPECT_EQ(editor.changes.size(), 2u);
    EXPECT_EQ(editor.menu->getCurrent(), 2);
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
    log.clear();
    editor.idle();
    EXPECT_TRUE(logged("string \"Two\" 10,60,70,74 align 1"));
}

TEST_F(Kit, SliderFollowsTheMouseAndDrawsOffscreen) {
    // A free click puts the handle's middle under the mouse.
    drag({115, 65}, {{200, 65}});
    ASSERT_GE(editor.changes.size(), 2u);
    EXPECT_NEAR(editor.changes[0].second, 30.0f / 60.0f, 1e-5);
    EXPECT_EQ(editor.slider->getValue(), 1.0f);
    log.clear();
    editor.slider->setValue(0.5f);
    editor.idle();
    EXPECT_TRUE(logged("bitmap 104 src 0,0 dest 30,0,40,10 transparent"));
    EXPECT_TRUE(logged("offscreen 80,60,150,70"));
    EXPECT_EQ(editor.slider->handleRect(), CRect(110, 60, 120, 70));
    // Control-click: the default value.
    ui.platform.click(*win, {85, 65}, W::Button::Left, W::kControl);
    run();
    EXPECT_EQ(editor.slider->getValue(), editor.slider->getDefaultValue());
}

TEST_F(Kit, WheelReachesTheControlUnderTheMouse) {
    editor.knob->setValue(0.5f);
    ui.platform.move(*win, {20, 20});
    ui.platform.wheel(*win, {20, 20}, 2);
    run();
    EXPECT_EQ(frame->getCurrentView(), editor.knob);
    EXPECT_FLOAT_EQ(editor.knob->getValue(), 0.7f);
    // The host's wheel: through the editor, at the last mouse point.
    EXPECT_TRUE(editor.onWheel(-1));
    EXPECT_FLOAT_EQ(editor.knob->getValue(), 0.6f);
    const int32_t stCA = ('s' << 24) | ('t' << 16) | ('C' << 8) | 'A';
    const intptr_t whee = ('W' << 24) | ('h' << 16) | ('e' << 8) | 'e';
    EXPECT_EQ(editor.vendorWheel(stCA, whee, 1), 1);
    EXPECT_FLOAT_EQ(editor.knob->getValue(), 0.7f);
    EXPECT_EQ(editor.vendorWheel(stCA, 0, 1), 0);
    ui.platform.move(*win, {155, 5});  // over nothing
    run();
    EXPECT_FALSE(editor.onWheel(1));
}

TEST_F(Kit, KeysBecomeKeyCodesForTheEditor) {
    struct Case {
        uint32_t keysym;
        std::u16string text;
        uint32_t mods;
        int32_t character;
        uint8_t virt, modifier;
        bool used;
    } cases[] = {
        {XK_a, u"a", 0, 'a', 0, 0, false},
        {XK_A, u"A", W::kShift, 'A', 0, MODIFIER_SHIFT, false},
        {XK_Return, u"", 0, 0, VKEY_RETURN, 0, false},
        {XK_KP_0, u"", 0, 0, VKEY_NUMPAD0, 0, true},
        {XK_F5, u"", W::kControl | W::kAlt, 0, VKEY_F5, MODIFIER_CONTROL | MODIFIER_ALTERNATE, false},
        {XK_Left, u"", 0, 0, VKEY_LEFT, 0, false},
        {XK_Escape, u"", 0, 0, VKEY_ESCAPE, 0, false},
    };
    for (const Case& c : cases) {
        editor.keys.clear();
        ui.platform.keyResults.clear();
        ui.platform.key(*win, c.keysym, c.text, c.mods);
        run();
        ASSERT_EQ(editor.keys.size(), 1u) << c.keysym;
        EXPECT_EQ(editor.keys[0].character, c.character) << c.keysym;
        EXPECT_EQ(editor.keys[0].virt, c.virt) << c.keysym;
        EXPECT_EQ(editor.keys[0].modifier, c.modifier) << c.keysym;
        ASSERT_EQ(ui.platform.keyResults.size(), 1u);
        EXPECT_EQ(ui.platform.keyResults[0], c.used) << c.keysym;
    }
}

TEST_F(Kit, DroppedFilesArriveAsFileItems) {
    struct Quiet : W::WindowListener {
        void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
    } quiet;
    W::WindowSpec spec;
    spec.parent = 0x43;
    spec.rect = {0, 0, 10, 10};
    auto source = ui.platform.open(spec, quiet);
    W::DragData d;
    d.types = W::DragData::kFiles;
    d.paths = {"/tmp/a b.wav", "/tmp/c.wav"};
    ui.platform.dropOn(win, {100, 90});
    EXPECT_EQ(ui.platform.doDrag(*source, d), W::DropEffect::Copy);
    EXPECT_EQ(editor.drop->path, "/tmp/a b.wav");
    // Over a view that takes none: refused.
    ui.platform.dropOn(win, {20, 20});
    EXPECT_EQ(ui.platform.doDrag(*source, d), W::DropEffect::None);
    // Text alone is no file.
    W::DragData t;
    t.types = W::DragData::kText;
    t.text = u"hello";
    CDragContainer c(t);
    int32_t size = 0, type = -1;
    ASSERT_NE(c.first(size, type), nullptr);
    EXPECT_EQ(type, CDragContainer::kText);
    EXPECT_EQ(c.next(size, type), nullptr);
}

TEST_F(Kit, ViewsAreCountedAddedAndRemoved) {
    auto* v = new CView(CRect(0, 100, 10, 110));
    v->remember();  // the test's own reference
    frame->addView(v);
    EXPECT_EQ(frame->getViewAt(CPoint(5, 105)), v);
    EXPECT_EQ(v->getFrame(), frame);
    frame->removeView(v, false);  // kept: still counted twice
    EXPECT_EQ(v->getNbReference(), 2);
    EXPECT_EQ(v->getFrame(), nullptr);
    frame->addView(v);
    frame->removeView(v, true);
    EXPECT_EQ(v->getNbReference(), 1);
    v->forget();

    // A nested container: positions are its own; the frame finds views deep inside.
    auto* box = new CViewContainer(CRect(100, 90, 150, 110), frame);
    auto* inner = new CKickButton(CRect(5, 5, 15, 15), &editor, 99, 10, nullptr);
    box->addView(inner);
    frame->addView(box);
    EXPECT_EQ(frame->getViewAt(CPoint(107, 97), true), inner);
    EXPECT_EQ(frame->getViewAt(CPoint(107, 97), false), box);
    EXPECT_EQ(inner->frameRect(), CRect(105, 95, 115, 105));
    editor.changes.clear();
    drag({107, 97}, {{107, 97}});
    ASSERT_FALSE(editor.changes.empty());
    EXPECT_EQ(editor.changes[0], std::make_pair(int32_t(99), 1.0f));

    // Attributes: four bytes by id.
    int32_t one = 1, got = 0, n = 0;
    EXPECT_TRUE(frame->setAttribute(1, 4, &one));
    EXPECT_TRUE(frame->getAttribute(1, 4, &got, n));
    EXPECT_EQ(got, 1);
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(frame->getAttribute(3, 4, &got, n));
    EXPECT_FALSE(frame->getAttribute(1, 2, &got, n));  // too small a buffer

    // The focus view goes with its view.
    editor.edit->takeFocus();
    frame->removeView(editor.edit, true);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    editor.edit = nullptr;
}

TEST_F(Kit, OnlyDirtyViewsAreRedrawn) {
    editor.onOff->setValue(1);
    editor.idle();
    // The button and what lies under it (the panel), nothing else.
    EXPECT_EQ(count("bitmap 102"), 1);
    EXPECT_TRUE(logged("bitmap 103 src 40,10 dest 40,10,70,26"));
    EXPECT_EQ(count("bitmap 101"), 0);
    cairo_surface_t* s = win->backBuffer();
    cairo_surface_flush(s);
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    EXPECT_EQ(px[12 * stride + 50] & 0xFFFFFF, 0x00C800u);  // the "on" frame: green
}

TEST_F(Kit, OffscreenPictureAsPilSeesIt) {
    editor.knob->setValue(1);
    editor.onOff->setValue(1);
    const Sys::Gfx::Surface pic = frame->drawOffscreen();
    const std::string path = std::string(MV_BINARY_DIR) + "/vstgui_kit_offscreen.png";
    {
        const auto png = Sys::Gfx::encodePng(pic);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    // Outside oracle: the knob's corner shows the panel (magenta keyed out),
    // its middle the last frame's colour, the button its "on" frame.
    const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
                            "').convert('RGB'); print(im.size, im.getpixel((10, 10)), im.getpixel((20, 20)), "
                            "im.getpixel((50, 15)))\"";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char out[256] = "";
    ASSERT_NE(fgets(out, sizeof out, p), nullptr);
    pclose(p);
    EXPECT_STREQ(out, "(160, 120) (10, 10, 60) (160, 95, 100) (0, 200, 0)\n");
}

}  // namespace

namespace {

TEST_F(Kit, ControlsWithAMissingBitmapDrawNothingAndStillWork) {
    auto* missing = new CBitmap(999);
    auto* knob = new CAnimKnob(CRect(0, 95, 20, 115), &editor, 42, 5, 20, missing);
    missing->forget();
    frame->addView(knob);
    editor.idle();
    EXPECT_TRUE(logged("bitmap 999 src 0,0 dest 0,95,20,115"));
    drag({10, 105}, {{10, 85}});
    EXPECT_FLOAT_EQ(knob->getValue(), 0.1f);
    ASSERT_FALSE(editor.changes.empty());
    EXPECT_EQ(editor.changes.back().first, 42);
}

}  // namespace
