// What a control's change does: parameters re-targeted to the current part,
// typed values, the host's automation and parameter callback, commands and
// their confirmations, the Setup rows. Clicks go through the headless
// window layer; texts and list choices are set as the controls report them.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "podo/Presenter.h"
#include "podo/gui/Menu.h"
#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/VelisaSliders.h"
#include "velisa/editor/tests/EditorRig.h"
#include "velisa/engine/VelisaTables.h"

namespace {

using namespace VSTGUI;
using VelisaEditorRig::Answers;
using VelisaEditorRig::kParent;
using VelisaEditorRig::kPart;
using VelisaEditorRig::row;
using VelisaEditorRig::Rows;
using VelisaEditorRig::texts;
namespace W = Sys::Win;

// One call to the host's parameter callback, with its arguments as they arrived.
struct Call {
    intptr_t context;
    int32_t slot;
    float value;
};
// The callback is a plain function without access to the fixture, so the record lives in a static.
// It outlasts a single test, and SetUp therefore empties it.
std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
}
// Handed to the synth as an untyped pointer, so the compiler cannot check this signature against
// the one used for the call.
void parameterCallback(intptr_t context, int32_t slot, float value) {
    calls().push_back({context, slot, value});
}

// Added to the x of controls inside the page panel. The part fields on the left and the bar below
// the panel are addressed without it.
constexpr CCoord kP = 157;

// Plays the host as well as the user: SetUp gives the synth a context of 77 and a callback, so
// that parameter changes sent to the host are recorded in `calls()`. Controls are driven by clicks
// through the window layer or by reporting a value directly, and message boxes are answered by
// `answers`.
class EditorDispatch : public VelisaEditorRig::Rig {
  protected:
    void SetUp() override {
        Rig::SetUp();
        calls().clear();
        podoSetPresenter(&answers);
        ASSERT_TRUE(editor->open(kParent));
        synth->vendorSpecific(vst2::fourCC('h', 'o', 's', 't'), vst2::fourCC('p', 'H', 's', 't'),
                              reinterpret_cast<void*>(intptr_t(77)), 0);
        synth->vendorSpecific(vst2::fourCC('h', 'o', 's', 't'), vst2::fourCC('p', 'S', 'P', 'r'),
                              reinterpret_cast<void*>(&parameterCallback), 0);
    }
    void TearDown() override {
        editor->close();
        podoSetPresenter(nullptr);
        // Automation slots are shared state and would otherwise carry over into the next test.
        VelisaShared::clearAutomation();
        Rig::TearDown();
    }
    // The click is delivered through the platform's event queue, so it is pumped before the editor
    // gets its idle turn; the caller sees the finished result.
    void click(CCoord x, CCoord y, W::Button b = W::Button::Left, uint32_t modifiers = 0) {
        ui.platform.click(*editor->getFrame()->getWindow(), W::Point{int(x), int(y)}, b, modifiers);
        ui.platform.pump();
        editor->idle();
    }
    // Reports 1.0, which stands for text having been entered; a name field reported with 0.0 is
    // merely selected.
    void type(CCoord x, CCoord y, const char* text) {
        auto* f = dynamic_cast<CTextEdit*>(at(x, y));
        ASSERT_NE(f, nullptr) << x << "," << y;
        f->setText(text);
        report(f, 1.0f);
    }
    // Picks by position in the list and notifies the editor directly, without opening a menu.
    void choose(CCoord x, CCoord y, int entry) {
        auto* m = dynamic_cast<COptionMenu*>(at(x, y));
        ASSERT_NE(m, nullptr);
        m->setCurrent(entry);
        editor->valueChanged(nullptr, m);
        editor->idle();
    }
    float param(int i) { return synth->getParameterValue(i); }
    // Script: records the open menu's rows, then clicks the row with this
    // text, or presses Escape when it is empty.
    void choose(const std::string& text, Rows* seen) {
        // The step is queued and runs once a menu is open, so this has to be called before the
        // report that opens the menu.
        ui.platform.step([this, text, seen] {
            std::vector<podoMenuLevel> levels = podoOpenMenuLevels();
            ASSERT_FALSE(levels.empty());
            if (seen) *seen = levels.front().rows;
            if (text.empty()) {
                // Sent to the window that holds the grab, since that is where an open menu gets
                // its keys.
                ui.platform.key(*ui.platform.grabbing(), XK_Escape);
                return;
            }
            for (const podoMenuRow& r : levels.front().rows)
                if (r.text == text) {
                    // Aims at the middle of the row.
                    ui.platform.click(*levels.front().window,
                                      W::Point{r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2});
                    return;
                }
            // Without the Escape the menu would stay open and the test would hang instead of
            // failing.
            ADD_FAILURE() << "no row " << text;
            ui.platform.key(*ui.platform.grabbing(), XK_Escape);
        });
    }
    Answers answers;
};

TEST_F(EditorDispatch, ASlotParameterGoesThroughTheHostAndThePageButtonsDoNot) {
    VelisaShared::setAutomationSlot(5, 1);  // slot 5: the master volume
    // Parameter 0 is in slot 5, stored as index plus one, so the change has to reach the host
    // once, with the context from SetUp.
    report(control(170, 446 + 50), 0.25f);
    EXPECT_FLOAT_EQ(param(0), 0.25f);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].context, 77);
    EXPECT_EQ(calls()[0].slot, 5);
    EXPECT_FLOAT_EQ(calls()[0].value, 0.25f);
    VelisaShared::setAutomationSlot(6, 7);  // slot 6: the page
    calls().clear();
    report(control(447 + 60 + 3, 446 + 47), 1.0f);
    // The third of five pages: 2 / 4 = 0.5.
    EXPECT_EQ(param(6), 0.5f);
    EXPECT_EQ(editor->shownPanel(), VelisaEditor::kSequencer);
    // The page was applied directly: its button is no parameter, so no host call.
    EXPECT_TRUE(calls().empty());
}

TEST_F(EditorDispatch, ARightClickKeepsTheValue) {
    editor->showPage(0);
    auto* voices = control(kP + 158, 29 + 1);
    const float before = param(22);
    voices->setValue(0.5f);
    // A right click arrives as -1 minus the value held, so 0.5 comes in as -1.5. The control must
    // get its 0.5 back and the parameter must not move.
    report(voices, -1.0f - 0.5f);
    EXPECT_EQ(voices->getValue(), 0.5f);
    EXPECT_EQ(param(22), before);
}

TEST_F(EditorDispatch, TypedValuesAndTheirLimits) {
    editor->showPage(0);
    struct Row {
        const char* text;
        float tune;  // expected Master.Tune afterwards, or -1 for unchanged
    };
    const float start = param(1);
    // The range is one semitone to either side of 440 Hz, since 6 times 1/12 octave is 0.5. For
    // 452.5 Hz the formula gives about 0.7425. Numbers beyond the range are held at its ends,
    // while zero, negative numbers and words are ignored.
    const Row rows[] = {
        {"440", 0.5f},
        // Held to 415.3 and 466.2 Hz, just outside the parameter's range.
        {"400", 0.0f},
        {"500", 1.0f},
        {"0", -1},
        {"-3", -1},
        {"la", -1},
        {"452.5", float(0.5 + 6.0 * std::log2(452.5 / 440.0))},
    };
    // A row marked -1 is compared with what the row before it left, so the order of the rows
    // matters.
    float last = start;
    for (const Row& r : rows) {
        type(kP + 433, 223, r.text);
        const float want = r.tune < 0 ? last : r.tune;
        EXPECT_NEAR(param(1), want, 1e-6) << r.text;
        last = param(1);
    }
    // The tempo: a number above 0, read the same in any locale.
    type(kP + 433, 169, "98.5");
    EXPECT_DOUBLE_EQ(synth->programTempo(), 98.5);
    // The comma form is refused whole and not read as 98. After a refusal the field also goes back
    // to showing the tempo in force.
    for (const char* bad : {"0", "-120", "fast", "98,5"}) {
        type(kP + 433, 169, bad);
        EXPECT_DOUBLE_EQ(synth->programTempo(), 98.5) << bad;
        char shown[64];
        static_cast<CTextEdit*>(at(kP + 433, 169))->getText(shown);
        EXPECT_STREQ(shown, "98.500") << bad;
    }
}

TEST_F(EditorDispatch, TheInsertTypeListSwitchesItsInsert) {
    editor->showPage(3);
    // Entry 9 switches the insert on and stores its type as 9 / 33; entry 0 switches it off and
    // clears the type.
    choose(kP + 434, 90, 9);  // insert 1: OVERDRIVE
    EXPECT_EQ(param(27), 1.0f);
    EXPECT_FLOAT_EQ(param(29), 9.0f / 33);
    choose(kP + 434, 90, 0);
    EXPECT_EQ(param(27), 0.0f);
    EXPECT_EQ(param(29), 0.0f);
}

TEST_F(EditorDispatch, EditPanelControlsReachTheCurrentPartAndItsDrumKey) {
    editor->setCurrentPart(3);
    editor->showPage(3);
    report(control(kP + 38, 123), 0.3f);  // LFO level
    EXPECT_FLOAT_EQ(param(709 + kPart * 3), 0.3f);
    // The same parameter of the first part must not have followed.
    EXPECT_NE(param(709), 0.3f);
    // Semitone steps hold at +48.
    synth->applyParameter(714 + kPart * 3, 95.0f / 96);
    // Steps are 1/96, one semitone between -48 and +48. The first press goes from 95/96 to the
    // top, the second has nowhere to go, and the button to its left steps back down.
    press(kP + 243, 107);
    EXPECT_FLOAT_EQ(param(714 + kPart * 3), 1.0f);
    press(kP + 243, 107);
    EXPECT_FLOAT_EQ(param(714 + kPart * 3), 1.0f);
    press(kP + 211, 107);
    EXPECT_FLOAT_EQ(param(714 + kPart * 3), 95.0f / 96);
    // The drum page: key 5 selected with Shift, its parameters from then on.
    synth->applyParameter(17 + kPart * 3, 1.0f);
    // The part was turned into a drum part behind the editor's back; the idle turn is where it
    // notices and swaps the panel.
    editor->idle();
    ASSERT_EQ(editor->shownPanel(), VelisaEditor::kEditDrum);
    // Keys are 14 pixels high and count upwards from the bottom, so key 5 is hit at y = 324.
    press(kP + 28, 392 - 14 * 5 + 2, W::kShift);
    EXPECT_EQ(synth->selectedDrumNote(3), 5);
    report(control(kP + 228, 232), 0.6f);  // cutoff
    // Each drum key has its own block of 17 parameters, which puts key 5's cutoff at 702 + 85
    // within the part.
    EXPECT_FLOAT_EQ(param(702 + 17 * 5 + kPart * 3), 0.6f);
    click(kP + 152, 122);  // mute group B on
    EXPECT_EQ(param(711 + 17 * 5 + kPart * 3), 1.0f);
    click(kP + 152, 122);
    EXPECT_EQ(param(711 + 17 * 5 + kPart * 3), 0.0f);
}

TEST_F(EditorDispatch, SequencerSectionsAndAStepVolumeOnARest) {
    editor->showPage(2);
    // Section buttons are 45 pixels apart; the third one sets 2 / 3.
    click(kP + 332 + 45 * 2 + 3, 52);
    EXPECT_FLOAT_EQ(param(43), 2.0f / 3);
    // Lane 1's first shown column is step 33; it holds the rest.
    synth->applyParameter(48 + 64, 1.0f);
    report(control(kP + 47, 76 + 13 + 10), 0.8f);
    // Giving a rest a volume turns it into a note: code 0, stored as 0.48, at the volume just set.
    // Step index 32 has its note at 48 + 64.
    EXPECT_FLOAT_EQ(param(48 + 64), 0.48f);
    EXPECT_FLOAT_EQ(param(49 + 64), 0.8f);
}

TEST_F(EditorDispatch, ConfirmedCommandsRunOnOkOnly) {
    editor->showPage(0);
    // A value the GM reset will not leave in place, so its effect shows.
    synth->applyParameter(20 + kPart, 0.1f);
    auto* gm = control(kP + 510, 223);
    // Makes sure the coordinates hit the intended button before its command is run.
    ASSERT_EQ(gm->getTag(), 29037);
    report(gm, 1.0f);
    EXPECT_FLOAT_EQ(param(20 + kPart), 0.1f);
    ASSERT_EQ(answers.texts.size(), 1u);
    // A search limited to position 0, so the text has to begin with this.
    EXPECT_EQ(answers.texts[0].rfind("Quorvin Velisa|Are you sure?", 0), 0u) << answers.texts[0];
    EXPECT_NE(answers.texts[0].find("Reset all channels to GM default setting?"), std::string::npos);
    answers.next = {kPodoIdOk};
    report(gm, 1.0f);
    EXPECT_NE(param(20 + kPart), 0.1f);
}

TEST_F(EditorDispatch, SetupRowsChangeTheConfiguration) {
    // The whole shared configuration is copied and put back at the end.
    const VelisaConfig saved = VelisaShared::config();
    editor->showPage(4);
    // The curve buttons are 13 pixels apart, and the fourth one selects curve 3.
    click(kP + 31 + 13 * 3 + 2, 67);
    EXPECT_EQ(VelisaShared::config().velocityCurve, 3);
    // The expected result comes from the value found, so the test holds for either initial
    // setting.
    const uint8_t keep = VelisaShared::config().keepTempo;
    click(kP + 146, 84 + 24 + 3);  // 29049
    EXPECT_EQ(VelisaShared::config().keepTempo, keep ? 0 : 1);
    const uint8_t sustain = VelisaShared::config().receiveSustain;
    click(kP + 146, 296 + 36 + 3);  // 29061
    EXPECT_EQ(VelisaShared::config().receiveSustain, sustain ? 0 : 1);
    click(kP + 34, 256);  // captions shown
    EXPECT_EQ(int(VelisaShared::config().showCaptions), 1);
    // Cent offsets within -99..99 only.
    type(kP + 349, 96, "+12");
    EXPECT_EQ(VelisaTables::currentTuning[1], 12);
    type(kP + 349, 96, "150");
    // An offset out of range is refused and not cut to 99, so the 12 stays.
    EXPECT_EQ(VelisaTables::currentTuning[1], 12);
    // The tuning table is separate from the configuration and is not covered by restoring the
    // copy.
    VelisaTables::currentTuning[1] = 0;
    VelisaShared::config() = saved;
}

TEST_F(EditorDispatch, PartNameFieldsSelectAndName) {
    // Name fields are 26 pixels apart, one per part, and their tags count up in the same order.
    auto* field = control(70, 26 * 6 + 31);
    ASSERT_EQ(field->getTag(), 28805 + 6);
    // 0 reports that the field was picked, which makes its part current in both the editor and the
    // synth; 1 further down reports the entered name.
    report(field, 0.0f);
    EXPECT_EQ(editor->currentPart(), 6);
    EXPECT_EQ(synth->selectedPart(), 6);
    static_cast<CTextEdit*>(field)->setText("Pad Six");
    report(field, 1.0f);
    EXPECT_STREQ(synth->getPartName(6), "Pad Six");
}

TEST_F(EditorDispatch, ValueMenusSetOneValueAndNothingWhenClosed) {
    editor->showPage(0);
    const CCoord y = 29 + 26 * 2 + 1;
    auto* voices = control(kP + 158, y);
    ASSERT_EQ(voices->getTag(), 22 + kPart * 2);
    Rows rows;
    // Scripted first, because the report below opens the menu and returns after it has closed.
    choose("8", &rows);
    report(voices, 0.0f);
    // The voice count is stored in 64ths, so 8 becomes 0.125.
    EXPECT_FLOAT_EQ(param(22 + kPart * 2), 8.0f / 64);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Mono Legato");
    EXPECT_EQ(rows.back().text, "64");
    // Escape leaves the value.
    choose("", nullptr);
    report(voices, 0.0f);
    EXPECT_FLOAT_EQ(param(22 + kPart * 2), 8.0f / 64);
    // A drum part offers no mono entries and begins with "1".
    synth->applyParameter(17 + kPart * 2, 1.0f);
    // `rows` is filled again while the menu is open, so what follows describes the drum part's
    // menu.
    choose("1", &rows);
    report(voices, 0.0f);
    EXPECT_EQ(rows[0].text, "1");
    EXPECT_FLOAT_EQ(param(22 + kPart * 2), 1.0f / 64);
    // The transpose menu: -37 first, 0 alone at a column's head, +48 last.
    auto* transpose = control(kP + 198, y);
    choose("+7", &rows);
    report(transpose, 0.0f);
    // +7 lies 55 semitones above -48, hence 55 / 96.
    EXPECT_FLOAT_EQ(param(23 + kPart * 2), 55.0f / 96);
    // One row for each semitone from -48 to +48. The first column ends at row 11 with -48, and row
    // 48 begins a new column with 0.
    ASSERT_EQ(rows.size(), 97u);
    EXPECT_EQ(rows.front().text, "-37");
    EXPECT_EQ(rows[11].text, "-48");
    EXPECT_EQ(rows[48].text, "0");
    EXPECT_NE(rows[48].flags & kPodoMfMenuBarBreak, 0u);
    EXPECT_EQ(rows.back().text, "+48");
    // No scripted step is left over, so each expected menu did open.
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
}

TEST_F(EditorDispatch, StatusEntryPeakAndClipReset) {
    editor->showPage(0);
    // No touched parameter: an entry is ignored.
    ASSERT_EQ(editor->lastTouchedParameter(), -1);
    const float volume = param(20);
    type(kP + 400, 273, "0");
    EXPECT_EQ(param(20), volume);
    // The entry goes to the last touched parameter, read as the engine shows it.
    synth->applyParameter(20, 0.3f);
    char shown[64] = {};
    // The text is taken while the value is 0.3. The value is then moved to 0.5, so that typing the
    // text has to bring it back.
    synth->formatParameterValue(20, shown);
    synth->applyParameter(20, 0.5f);
    editor->idle();
    ASSERT_EQ(editor->lastTouchedParameter(), 20);
    type(kP + 400, 273, shown);
    // The shown text is rounded, which makes the way back inexact.
    EXPECT_NEAR(param(20), 0.3f, 0.01f);

    // A click on the peak clears it; the next count sets it again.
    auto text = [&](CCoord x, CCoord y) { return std::string(dynamic_cast<vgcLabel*>(at(x, y))->getText()); };
    auto& notices = synth->voices().notices;
    // The peak keeps the higher of the two counts, whatever order they come in.
    notices.push(VelisaNoticeKind::VoiceCount, -1, 7);
    notices.push(VelisaNoticeKind::VoiceCount, -1, 3);
    editor->idle();
    EXPECT_EQ(text(kP + 528, 187), "7");
    report(control(kP + 528, 187), 1.0f);
    EXPECT_EQ(text(kP + 528, 187), "0");
    // 2 is below the old peak of 7, so it appears only if the click really forgot that peak.
    notices.push(VelisaNoticeKind::VoiceCount, -1, 2);
    editor->idle();
    EXPECT_EQ(text(kP + 528, 187), "2");

    // A click on a clip light puts both out.
    feed().clipMain.store(true);
    feed().clipSub.store(true);
    editor->idle();
    CControl* lights[2] = {control(147 + 2, 446 + 47 + 1), control(147 + 2, 446 + 51 + 1)};
    ASSERT_NE(lights[0], nullptr);
    ASSERT_NE(lights[1], nullptr);
    EXPECT_EQ(lights[0]->getValue(), 1.0f);
    EXPECT_EQ(lights[1]->getValue(), 1.0f);
    // The engine clears its flags at its next block.
    feed().clipMain.store(false);
    feed().clipSub.store(false);
    report(lights[0], 1.0f);
    EXPECT_EQ(lights[0]->getValue(), 0.0f);
    EXPECT_EQ(lights[1]->getValue(), 0.0f);
}

TEST_F(EditorDispatch, InfoAndErrorBoxesCarryTheirIconsAndAreKeptOnTheAudioThread) {
    answers.types.clear();
    editor->showInfo("Saved.", "/x/y");
    editor->showErrorBox("Broken.", "/x/z");
    ASSERT_EQ(answers.texts.size(), 2u);
    EXPECT_EQ(answers.texts[0], "Quorvin Velisa|Saved.\n\n/x/y");
    EXPECT_EQ(answers.texts[1], "Quorvin Velisa|Broken.\n\n/x/z");
    // The mask isolates the icon bits from the button bits of the box type.
    EXPECT_EQ(answers.types[0] & 0xF0u, uint32_t(kPodoMbIconInformation));
    EXPECT_EQ(answers.types[1] & 0xF0u, uint32_t(kPodoMbIconError));
    // Messages kept from earlier would upset the count of one below.
    podoClearPendingMessages();
    {
        // Marks this thread as the audio thread until the end of the block. A box raised meanwhile
        // is kept in the pending list and not shown.
        podoAudioThreadScope audio;
        editor->showErrorBox("Late.", "/x/w");
    }
    EXPECT_EQ(answers.texts.size(), 2u) << "nothing shown on the audio thread";
    podoPendingMessage kept[kPodoPendingMessages];
    ASSERT_EQ(podoPendingMessagesCopy(kept, kPodoPendingMessages), 1);
    EXPECT_NE(std::string(kept[0].text).find("Late."), std::string::npos);
    // The pending list is shared state, so it is left empty for the next test.
    podoClearPendingMessages();
}

}  // namespace
