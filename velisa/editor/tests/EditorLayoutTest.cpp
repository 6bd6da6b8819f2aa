// The editor's regions and panels: the view under a point has the expected
// class, tag and size, and the controls outlive a close.
#include <gtest/gtest.h>

#include "sys/win/Headless.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaEditor.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/engine/Velisa.h"

namespace {

using namespace VSTGUI;
namespace W = Sys::Win;

// Each instance is a plain function, so the probe table can store it as a pointer. The cast also
// accepts derived classes and gives false for a null view.
template <class T>
bool is(CView* v) {
    return dynamic_cast<T*>(v) != nullptr;
}

// One expected hit. The point is in window coordinates but the rectangle is relative to its
// region: the panel starts at x = 157 and the keyboard strip at y = 446, so the master volume's
// top of 46 lies at 492 in the window.
struct Probe {
    const char* what;
    int panel;
    CCoord x, y;  // window coordinates
    bool (*kind)(CView*);
    // Compared with the control's tag exactly; the level meter in the table carries -1.
    int32_t tag;
    // A right edge of 0 means that just the left and top are checked.
    CRect size;  // in its region
};

class EditorLayout : public ::testing::Test {
  protected:
    // The parent handle is an arbitrary non-null number, as the windows here are headless. If the
    // open fails, the fatal assertion keeps the test body from running on a null frame.
    void SetUp() override { ASSERT_TRUE(editor.open(reinterpret_cast<void*>(uintptr_t(0x42)))); }
    // The true asks for a deep search, so the result is the control inside a region and not the
    // region's container.
    CView* at(CCoord x, CCoord y) { return editor.getFrame()->getViewAt(CPoint(x, y), true); }
    // Declared before the editor, so it is constructed first and destroyed last; the editor's
    // whole life falls within it.
    W::ScopedHeadless ui;
    VelisaEditor editor{nullptr};
};

TEST_F(EditorLayout, ProbePointsFindTheirControls) {
    const int kKeys = 446;  // keyboard strip's top
    // Tags are built from strides. Parts are 1789 apart, so the button of part 3 is 18 + 3578 =
    // 3596. Sequencer lanes are 130 apart with two tags a step, the note and then the volume: lane
    // 3, step 16, volume is 48 + 260 + 30 + 1 = 339. Keys count from A0, so C1 is 3 further on,
    // and drum pads count from note 24, so note 88 is 64 further on.
    const Probe probes[] = {
        {"part 3 button", 0, 32, 26 * 2 + 27, is<COnOffButton>, 18 + 1789 * 2, CRect(31, 78, 45, 94)},
        {"part 16 link", 0, 47, 26 * 15 + 16, is<COnOffButton>, 19 + 1789 * 15, CRect(46, 405, 56, 413)},
        {"part 1 name", 0, 70, 30, is<vgcTextFieldOv>, 28805, CRect(69, 29, 157, 39)},
        {"part 2 meter", 0, 60, 26 + 46, is<vgcLevelMeter>, -1, CRect(57, 71, 152, 75)},
        {"master volume", 0, 170, kKeys + 50, is<vgcHSliderOv>, 0, CRect(164, 46, 249, 59)},
        {"C1 upper part", 0, 172, kKeys + 80, is<vgcKeyButton>, 28937 + 3, CRect(171, 78, 178, 123)},
        {"C1 lower part", 0, 172, kKeys + 125, is<vgcKeyButton>, 28937 + 3, CRect(171, 123, 182, 146)},
        {"C#1", 0, 179, kKeys + 80, is<vgcKeyButton>, 28937 + 4, CRect(178, 78, 184, 123)},
        {"A0 lower", 0, 150, kKeys + 125, is<vgcKeyButton>, 28937, CRect(149, 123, 160, 146)},
        {"C8 upper", 0, 712, kKeys + 80, is<vgcKeyButton>, 28937 + 87, CRect(710, 78, 721, 123)},
        {"Setup page button", 0, 447 + 120 + 2, kKeys + 47, is<vgcSwitch>, 29032, CRect(567, 45, 595, 61)},
        {"Mixer row 5 pan", 0, 157 + 101, 29 + 26 * 4 + 1, is<vgcHSliderOv>, 21 + 1789 * 4,
         CRect(100, 133, 147, 141)},
        {"Mixer row 1 output bus", 0, 157 + 238, 30, is<vgcDropListOv>, 24, CRect(237, 29, 268, 39)},
        {"Mixer row 1 volume spot", 0, 157 + 68, 29 + 13, is<vgcHotSpot>, 20, CRect(67, 41, 94, 49)},
        {"reverb time in the Mixer", 0, 157 + 464, 395 + 19, is<vgcKnobOv>, 14, CRect(463, 394, 488, 419)},
        {"EditPanel channel volume", 3, 157 + 9, 420, is<vgcHSliderOv>, 20, CRect(8, 419, 91, 427)},
        {"pitch-bend wheel", 0, 107, kKeys + 100, is<vgcVSlider>, 28935, CRect(106, 94, 120, 144)},
        {"patch 33 name", 1, 157 + 140, 26, is<vgcLabel>, 28677 + 32, CRect(134, 25, 223, 37)},
        {"load on select", 1, 157 + 453, 431, is<COnOffButton>, 29052, CRect(452, 430, 0, 0)},
        {"sequencer swing", 2, 157 + 215, 33, is<vgcKnobOv>, 41, CRect(214, 32, 239, 57)},
        {"lane 3 step 16 volume", 2, 157 + 46 + 32 * 15 + 1, 76 + 74 * 2 + 14, is<vgcVSlider>,
         48 + 130 * 2 + 1 + 30, CRect(526, 237, 540, 275)},
        {"lane 1 step 1 note", 2, 157 + 47, 76 + 53, is<vgcLabel>, 48, CRect(46, 128, 73, 139)},
        {"insert 2 type", 3, 157 + 434, 158, is<vgcDropListOv>, 30, CRect(433, 157, 538, 166)},
        {"insert 1 parameter 3", 4, 157 + 404 + 94 + 1, 88 + 20, is<vgcKnobOv>, 33,
         CRect(498, 107, 523, 132)},
        {"drum pad of note 24", 4, 157 + 27, 392 + 1, is<vgcDrumPad>, 28870, CRect(26, 392, 59, 403)},
        {"drum pad of note 88", 4, 157 + 26 + 110 + 20, 392 - 14 * 16 + 1, is<vgcDrumPad>, 28870 + 64,
         CRect(136, 168, 169, 179)},
        {"melody velocity range high", 3, 157 + 370, 53, is<vgcDropListOv>, 701, CRect(368, 52, 398, 63)},
        {"osc 2 semitone", 3, 157 + 218, 155, is<vgcLabelOv>, 715, CRect(217, 154, 241, 165)},
        {"osc 1 wave next", 3, 157 + 271, 90, is<vgcPushButtonOv>, 28855, CRect(270, 89, 278, 99)},
        {"filter sustain", 3, 157 + 255, 250, is<vgcVSlider>, 726, CRect(254, 245, 265, 304)},
        {"arpeggiator octave", 3, 157 + 60, 329, is<vgcDropListOv>, 743, CRect(58, 328, 120, 339)},
        {"glide time spot", 3, 157 + 68, 388, is<vgcHotSpot>, 702, CRect(67, 387, 99, 397)},
        {"drum hold", 4, 157 + 222, 335, is<vgcToggleButtonOv>, 709, CRect(221, 334, 261, 346)},
        {"drum mute group 2", 4, 157 + 151, 121, is<COnOffButton>, 28866, CRect(150, 120, 190, 132)},
        {"drum key range high", 4, 157 + 510, 53, is<vgcLabel>, 1804, CRect(509, 52, 539, 63)},
        {"drum volume spot", 4, 157 + 224, 323, is<vgcHotSpot>, 705, CRect(223, 322, 256, 330)},
        {"Setup C# cent field", 5, 157 + 349, 96, is<vgcTextFieldOv>, 29071, CRect(348, 95, 0, 0)},
        {"Setup keyboard control", 5, 157 + 145, 176, is<COnOffButton>, 29053, CRect(144, 175, 0, 0)},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        // The panel has to be switched before the lookup, since the same point holds different
        // controls on different panels.
        editor.showPanel(p.panel);
        CView* v = at(p.x, p.y);
        // A fatal check, because the view is dereferenced below. It ends the whole table at the
        // first point that hits nothing.
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(p.kind(v));
        auto* c = dynamic_cast<CControl*>(v);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getTag(), p.tag);
        const CRect& r = v->getViewSize();
        EXPECT_EQ(r.left, p.size.left);
        EXPECT_EQ(r.top, p.size.top);
        if (p.size.right) {
            EXPECT_EQ(r.right, p.size.right);
            EXPECT_EQ(r.bottom, p.size.bottom);
        }
    }
}

// A white key is made of two buttons, the narrow piece between the black keys and the wide piece
// below, and both carry the same tag. A black key is a single button.
TEST_F(EditorLayout, BothPartsOfAWhiteKeyShareItsTagAndEveryNoteHasOne) {
    int parts[88] = {};
    // getView returns null past the last view, which ends the loop. Views of other classes are
    // skipped.
    for (int i = 0; CView* v = editor.keyboardStrip()->getView(i); ++i)
        if (auto* k = dynamic_cast<vgcKeyButton*>(v)) ++parts[k->getTag() - 28937];
    int black = 0;
    for (int k = 0; k < 88; ++k) {
        // Key 0 is note 21, and 21 % 12 = 9 is an A, counting from C = 0. The remainders 1, 3, 6,
        // 8 and 10 are the black keys.
        const int n = (21 + k) % 12;
        const bool isBlack = n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
        EXPECT_EQ(parts[k], isBlack ? 1 : 2) << "key " << k;
        black += isBlack;
    }
    EXPECT_EQ(black, 36);
}

// The refused second open must leave the first one intact, and the close gives up the frame but
// not the controls.
TEST_F(EditorLayout, SecondOpenFailsAndControlsSurviveAClose) {
    CView* key = at(172, 446 + 80);
    EXPECT_FALSE(editor.open(reinterpret_cast<void*>(uintptr_t(0x42))));
    editor.close();
    EXPECT_EQ(editor.getFrame(), nullptr);
    ASSERT_TRUE(editor.open(reinterpret_cast<void*>(uintptr_t(0x42))));
    // Compares pointers, not properties: the reopened window has to hold the very same key object
    // as before.
    EXPECT_EQ(at(172, 446 + 80), key);
}

TEST_F(EditorLayout, PageButtonsChooseThePanel) {
    // In button order. The fourth button gives the melody edit page, 10006, as no part has been
    // set to drums, so the drum background 10007 is absent here.
    const int32_t backgrounds[] = {10003, 10004, 10005, 10006, 10008};
    for (int i = 0; i < 5; ++i) {
        auto* button = dynamic_cast<CControl*>(at(447 + 30 * i + 2, 446 + 47));
        ASSERT_NE(button, nullptr);
        // Calls the listener directly with the button, so the test covers the page choice and not
        // the mouse handling.
        editor.valueChanged(nullptr, button);
        EXPECT_EQ(editor.panel()->getBackground()->getResourceID(), backgrounds[i]) << i;
    }
}

TEST_F(EditorLayout, PageKeysChooseThePanelOnlyWithKeyboardControl) {
    // The configuration is shared beyond this editor, so its value is put back at the end. The
    // checks here are EXPECTs, which carry on after a failure, so the restore is still reached.
    const uint8_t saved = VelisaShared::config().keyboardControl;
    struct Row {
        char key;
        uint8_t virt, modifier;
        bool taken;
        int panel;
    };
    // The order matters: the three keys that are not taken come after e, so each must leave the
    // melody page showing. The second u would open Setup if the number pad code did not rule it
    // out.
    const Row rows[] = {
        {'u', 0, 0, true, VelisaEditor::kSetup},
        {'s', 0, 0, true, VelisaEditor::kSequencer},
        {'p', 0, 0, true, VelisaEditor::kBrowser},
        {'e', 0, 0, true, VelisaEditor::kEditMelody},
        {'m', 0, MODIFIER_SHIFT, false, VelisaEditor::kEditMelody},
        {'u', VKEY_NUMPAD5, 0, false, VelisaEditor::kEditMelody},
        {'x', 0, 0, false, VelisaEditor::kEditMelody},
        {'m', 0, 0, true, VelisaEditor::kMixer},
    };
    VelisaShared::config().keyboardControl = 1;
    for (const Row& r : rows) {
        vst2::VstKeyCode k{r.key, r.virt, r.modifier};
        EXPECT_EQ(editor.onKeyDown(k), r.taken) << r.key;
        EXPECT_EQ(editor.shownPanel(), r.panel) << r.key;
    }
    VelisaShared::config().keyboardControl = 0;
    vst2::VstKeyCode escape{0, VKEY_ESCAPE, 0}, page{'u', 0, 0};
    EXPECT_FALSE(editor.onKeyDown(escape));
    EXPECT_FALSE(editor.onKeyDown(page));
    // The last row left the Mixer showing, so a u that still worked would be seen here as Setup.
    EXPECT_EQ(editor.shownPanel(), VelisaEditor::kMixer);
    VelisaShared::config().keyboardControl = saved;
}

}  // namespace
