// A parameter's value on the controls that show it, by the panel shown:
// the strips always, the Mixer, Sequencer and EditPanel only while shown
// and for the current part, and the status display of the last change.
#include <gtest/gtest.h>

#include <string>

#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/editor/tests/EditorRig.h"
#include "velisa/engine/VelisaTables.h"

namespace {

using namespace VSTGUI;
using VelisaEditorRig::kParent;
using VelisaEditorRig::kPart;

class EditorUpdate : public VelisaEditorRig::Rig {
  protected:
    void SetUp() override {
        Rig::SetUp();
        ASSERT_TRUE(editor->open(kParent));
    }
    // Sets a parameter as the engine does and lets idle show it.
    void set(int index, float v) {
        synth->applyParameter(index, v);
        editor->idle();
    }
    std::string text(CCoord x, CCoord y) {
        CView* v = at(x, y);
        char t[64] = {};
        if (auto* l = dynamic_cast<vgcLabel*>(v)) return l->getText();
        if (auto* f = dynamic_cast<CTextEdit*>(v)) f->getText(t);
        if (auto* m = dynamic_cast<COptionMenu*>(v)) return m->getEntry(m->getCurrent());
        return t;
    }
    float value(CCoord x, CCoord y) { return control(x, y)->getValue(); }
};

constexpr CCoord kP = 157;  // the right-hand panels' left edge

TEST_F(EditorUpdate, TheMixersTextsAsTables) {
    editor->showPage(0);
    const int row = 2;
    const CCoord y = 29 + 26 * row;
    struct Row {
        int local;
        float v;
        CCoord x;
        const char* text;
    };
    const Row rows[] = {
        {22, 0.0f, 158, "LEG "},     {22, 1.0f / 64, 158, "RET "}, {22, 1.0f, 158, "64"},
        {22, 10.0f / 64, 158, "10"}, {23, 0.5f, 198, "0"},         {23, 51.0f / 96, 198, "+3"},
        {23, 40.0f / 96, 198, "-8"},
    };
    for (const Row& r : rows) {
        set(r.local + kPart * row, r.v);
        EXPECT_EQ(text(kP + r.x, y + 1), r.text) << r.local << " " << r.v;
    }
    set(3, 0.0f);
    EXPECT_EQ(text(kP + 433, 187), "1");
    set(3, 1.0f);
    EXPECT_EQ(text(kP + 433, 187), "1024");
    set(2, 60.0f / 96);
    EXPECT_EQ(text(kP + 433, 205), "+12");
    set(1, 0.5f);
    EXPECT_EQ(text(kP + 433, 223), "440.0");
    // The volume label carries the engine's own text.
    char volume[64];
    set(20 + kPart * row, 0.25f);
    synth->formatParameterValue(20 + kPart * row, volume);
    EXPECT_EQ(text(kP + 9, y + 10), volume);
    EXPECT_FLOAT_EQ(value(kP + 9, y + 1), 0.25f);
}

TEST_F(EditorUpdate, HiddenPanelsWaitAndShowingOnePushesItsValues) {
    editor->showPage(2);
    const CCoord y = 29 + 26 * 4;
    const std::string before = text(kP + 158, y + 1);
    set(22 + kPart * 4, 0.0f);
    // The strips still follow.
    set(18 + kPart * 4, 0.0f);
    EXPECT_EQ(value(32, 26 * 4 + 27), 0.0f);
    set(18 + kPart * 4, 1.0f);
    EXPECT_EQ(value(32, 26 * 4 + 27), 1.0f);
    editor->showPage(0);
    EXPECT_EQ(text(kP + 158, y + 1), "LEG ");
}

TEST_F(EditorUpdate, TheSequencerShowsTheCurrentPartOnly) {
    editor->showPage(2);
    set(46, 60.0f / 128);
    EXPECT_EQ(text(kP + 435, 31), "C3");
    set(46, 1.0f);
    EXPECT_EQ(text(kP + 435, 31), "OFF");
    set(177, 128.0f / 132);  // lane 1's note: the first input
    EXPECT_EQ(text(kP + 11, 76 + 53), "IN1");
    set(177 + 130, 62.0f / 132);
    EXPECT_EQ(text(kP + 11, 76 + 74 + 53), "D3");
    // Part 2's root pitch leaves the shown part's display alone.
    set(46 + kPart, 0.0f);
    EXPECT_EQ(text(kP + 435, 31), "OFF");
    // Seq.Part lights its section button.
    set(43, 2.0f / 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(value(kP + 333 + 45 * i, 51), i == 2 ? 1.0f : 0.0f) << i;
    // A step of the shown section shows; one of another section does not.
    const CCoord stepVolume = 76 + 13 + 10;
    set(49 + 2 * 32, 0.75f);  // lane 1, step 33: section 3's first column
    EXPECT_FLOAT_EQ(value(kP + 47, stepVolume), 0.75f);
    set(49 + 2 * 33, 0.25f);
    set(49, 0.5f);  // step 1 lies in section 1
    EXPECT_FLOAT_EQ(value(kP + 47, stepVolume), 0.75f);
    EXPECT_FLOAT_EQ(value(kP + 47 + 32, stepVolume), 0.25f);
}

TEST_F(EditorUpdate, TheInsertSectionsNameTheirKnobsByType) {
    editor->showPage(3);
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kEditMelody);
    struct Row {
        int entry;
        const char* names[3];
    };
    const Row rows[] = {
        {9, {"DRIVE", "TONE", "LEVEL"}},  {2, {"CUT", "RES", "MIX"}}, {33, {"TIME", "TONE", "LEVEL"}},
        {14, {"CRCKL", "DIRTY", "YEAR"}}, {0, {"", "", ""}},          {27, {"TIME", "FBK", "LEVEL"}}};
    for (const Row& r : rows) {
        set(30, float(r.entry) / 33);  // insert 2's type
        auto* list = dynamic_cast<COptionMenu*>(at(kP + 434, 158));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getCurrent(), r.entry);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(text(kP + 401 + 47 * i, 156 + 50), r.names[i]) << r.entry;
    }
    // Insert 1's names stay as they were.
    EXPECT_EQ(text(kP + 401, 88 + 50), "");
    set(4, 0.0f);
    auto* type = dynamic_cast<COptionMenu*>(at(kP + 434, 158));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getFontColor(), (CColor{133, 133, 186, 255}));
    set(4, 1.0f);
    EXPECT_EQ(type->getFontColor(), (CColor{10, 22, 71, 255}));
}

TEST_F(EditorUpdate, AModeChangeOfTheCurrentPartTurnsTheEditPanelPage) {
    editor->showPage(3);
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kEditMelody);
    set(714, 55.0f / 96);
    EXPECT_EQ(text(kP + 218, 107), "+7");
    set(698, 60.0f / 127);
    EXPECT_EQ(text(kP + 470, 53), "C3");
    // Another part's mode changes nothing here.
    set(17 + kPart, 1.0f);
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kEditMelody);
    set(17, 1.0f);
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kEditDrum);
    // Only the selected drum key's parameters show: semitone of key 0, then of key 1.
    set(700, 45.0f / 96);
    EXPECT_EQ(text(kP + 261, 175), "-3");
    set(700 + 17, 50.0f / 96);
    EXPECT_EQ(text(kP + 261, 175), "-3");
    editor->showDrumKey(1);
    EXPECT_EQ(text(kP + 261, 175), "+2");
    // The mute group: none, A, B.
    for (int n = 0; n < 3; ++n) {
        set(711 + 17, float(n) / 2);
        EXPECT_EQ(value(kP + 151, 103), n == 1 ? 1.0f : 0.0f) << n;
        EXPECT_EQ(value(kP + 151, 121), n == 2 ? 1.0f : 0.0f) << n;
    }
    set(17, 0.0f);
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kEditMelody);
}

TEST_F(EditorUpdate, ThePageFromTheHostSwitchesThePanel) {
    synth->setParameter(0, 0.0f);
    VelisaShared::setAutomationSlot(0, 7);  // slot 0 holds the page
    synth->setParameter(0, 0.5f);
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kMixer);
    editor->idle();
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kSequencer);
    EXPECT_EQ(value(447 + 60 + 2, 446 + 47), 1.0f);
    EXPECT_EQ(value(447 + 2, 446 + 47), 0.0f);
    VelisaShared::clearAutomation();
}

TEST_F(EditorUpdate, TheStatusFollowsTheLastSingleChange) {
    editor->showPage(0);
    set(20 + kPart * 3, 0.5f);
    EXPECT_EQ(editor->lastTouchedParameter(), 20 + kPart * 3);
    char name[64], value[64], unit[64];
    synth->formatParameterName(20 + kPart * 3, name, false);
    synth->formatParameterValue(20 + kPart * 3, value);
    synth->getParameterUnit(20 + kPart * 3, unit);
    ASSERT_STRNE(unit, "");
    EXPECT_EQ(text(kP + 400, 261), name);
    EXPECT_EQ(text(kP + 400, 273), std::string(value) + " " + unit);
    // A whole program load leaves it.
    synth->reapplyProgram();
    editor->idle();
    EXPECT_EQ(editor->lastTouchedParameter(), 20 + kPart * 3);
}

TEST_F(EditorUpdate, KeysPadsAndTheVoiceCountFromTheEnginesNotices) {
    auto& notices = synth->voices().notices;
    auto* c4 = control(149 + 11 * 23 + 2, 446 + 125);  // white key 23 from A0: C4, note 60
    ASSERT_EQ(c4->getTag(), 28937 + 39);
    notices.push(VelisaNoticeKind::KeyOn, 0, 60);
    notices.push(VelisaNoticeKind::KeyOn, 0, 20);  // outside the keyboard
    notices.push(VelisaNoticeKind::KeyOn, 1, 62);  // another part
    editor->idle();
    EXPECT_EQ(c4->getValue(), 1.0f);
    EXPECT_EQ(value(149 + 11 * 24 + 2, 446 + 125), 0.0f);
    editor->setCurrentPart(1);
    EXPECT_EQ(c4->getValue(), 0.0f);
    EXPECT_EQ(value(149 + 11 * 24 + 2, 446 + 125), 1.0f);
    editor->setCurrentPart(0);
    notices.push(VelisaNoticeKind::KeyOff, 0, 60);
    // The voice display and its peak.
    notices.push(VelisaNoticeKind::VoiceCount, -1, 7);
    notices.push(VelisaNoticeKind::VoiceCount, -1, 3);
    editor->idle();
    EXPECT_EQ(c4->getValue(), 0.0f);
    editor->showPage(0);
    EXPECT_EQ(text(kP + 492, 187), "3");
    EXPECT_EQ(text(kP + 528, 187), "7");
}

TEST_F(EditorUpdate, DrumPadLightsByTimerCountAndMuteGroup) {
    synth->applyParameter(17, 1.0f);
    synth->applyParameter(711, 0.5f);           // key 0 (selected): group A
    synth->applyParameter(711 + 17 * 3, 0.5f);  // key 3: group A
    synth->applyParameter(711 + 17 * 4, 1.0f);  // key 4: group B
    editor->showPage(3);
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kEditDrum);
    auto light = [&](int k) { return value(kP + 26 + 3 + 1, 392 - 14 * k + 2 + 1); };
    auto& notices = synth->voices().notices;
    feed().seconds.store(1.0);
    editor->idle();
    notices.push(VelisaNoticeKind::PadOn, 0, 2);
    editor->idle();
    EXPECT_EQ(light(2), 1.0f);
    feed().seconds.store(1.1);
    editor->idle();
    EXPECT_FLOAT_EQ(light(2), 0.67f);  // still held
    notices.push(VelisaNoticeKind::PadOff, 0, 2);
    editor->idle();
    EXPECT_EQ(light(2), 0.0f);
    notices.push(VelisaNoticeKind::PadOn, 0, 3);
    notices.push(VelisaNoticeKind::PadOff, 0, 3);
    notices.push(VelisaNoticeKind::PadOn, 0, 4);
    notices.push(VelisaNoticeKind::PadOff, 0, 4);
    editor->idle();
    feed().seconds.store(1.2);
    editor->idle();
    EXPECT_FLOAT_EQ(light(3), 0.33f);  // the selected key's group
    EXPECT_EQ(light(4), 0.0f);
}

TEST_F(EditorUpdate, ThePartDisplaysShowOffOnAndTheCurrentPart) {
    auto image = [&](int p) { return control(58, 26 * p + 30)->getBackground()->getResourceID(); };
    synth->applyParameter(18 + kPart * 1, 1.0f);
    synth->applyParameter(18 + kPart * 2, 0.0f);
    synth->applyParameter(17 + kPart * 3, 1.0f);
    synth->applyParameter(18 + kPart * 3, 1.0f);
    editor->idle();
    EXPECT_EQ(image(0), 10181);  // current
    EXPECT_EQ(image(1), 10180);  // on
    EXPECT_EQ(image(2), 10179);  // off
    EXPECT_EQ(image(3), 10185);  // a drum part, on
    editor->setCurrentPart(3);
    EXPECT_EQ(image(3), 10186);
    EXPECT_NE(image(0), 10181);
    // An off part's Mixer texts are dimmed.
    editor->showPage(0);
    auto* voices = dynamic_cast<CParamDisplay*>(at(kP + 158, 29 + 26 * 2 + 1));
    ASSERT_NE(voices, nullptr);
    EXPECT_EQ(voices->getFontColor(), (CColor{133, 133, 186, 255}));
}

TEST_F(EditorUpdate, SetupCentsShowSignedAndAreTypedOnlyIntoAUserScale) {
    VelisaConfig& c = VelisaShared::config();
    const VelisaConfig saved = c;
    const int32_t tuning[2] = {VelisaTables::currentTuning[0], VelisaTables::currentTuning[1]};
    VelisaTables::currentTuning[0] = 0;
    VelisaTables::currentTuning[1] = -7;
    c.tuningScale = 0;
    c.stepLoads = 0;
    editor->showPage(4);
    EXPECT_EQ(text(kP + 338, 114), "00");
    EXPECT_EQ(text(kP + 349, 96), "-7");
    EXPECT_FALSE(at(kP + 349, 96)->getMouseEnabled());
    EXPECT_EQ(value(kP + 146, 84 + 48 + 3), 1.0f);  // step loads shows on
    editor->showPage(0);
    c.tuningScale = 9;
    editor->showPage(4);
    EXPECT_TRUE(at(kP + 349, 96)->getMouseEnabled());
    VelisaTables::currentTuning[0] = tuning[0];
    VelisaTables::currentTuning[1] = tuning[1];
    c = saved;
}

}  // namespace
