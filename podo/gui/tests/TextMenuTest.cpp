// The text field over the kit's in-frame editor and the two menus, driven
// by keys and clicks through the headless window.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "podo/Presenter.h"
#include "podo/gui/TextMenu.h"
#include "podo/gui/tests/Fixture.h"

using namespace PodoGuiTest;
using namespace VSTGUI;
namespace W = Sys::Win;

namespace {

// Points at no object, so nothing may read through it. It only serves as the parent value passed
// to open.
void* const kParent = reinterpret_cast<void*>(uintptr_t(0x42));

// Opens an editor holding one text field with the text "gain", tag 6. The editor is declared after
// the platform and the plug-in, so it is destroyed first and its closing still finds both.
class Text : public ::testing::Test {
  protected:
    void SetUp() override {
        // Runs from inside open, once the frame exists. The frame owns the field from addView on,
        // and the pointer kept here is just for the tests.
        editor.build = [this](CFrame& f) {
            field = new vgcTextEdit(CRect(10, 10, 110, 24), &editor, 6);
            field->setText("gain");
            f.addView(field);
        };
        ASSERT_TRUE(editor.open(kParent));
        frame = editor.getFrame();
        win = frame->getWindow();
    }
    void click(W::Point p, W::Button b = W::Button::Left) {
        ui.platform.click(*win, p, b);
        // Lets the window handle the queued event, so that its effect can be checked as soon as
        // the helper returns.
        ui.platform.pump();
    }
    void type(uint32_t keysym, const std::u16string& text = {}, uint32_t mods = 0) {
        ui.platform.key(*win, keysym, text, mods);
        ui.platform.pump();
    }
    int32_t editingFlag() const {
        // Starts at a value that is neither 0 nor 1, so an attribute that was not written cannot
        // pass for an answer. The 4 is the size of the int32_t it is read into.
        int32_t v = -5, n = 0;
        frame->getAttribute(kPodoTextEditingAttribute, 4, &v, n);
        return v;
    }

    W::ScopedHeadless ui;
    Plugin plugin;
    Editor editor{&plugin};
    CFrame* frame = nullptr;
    W::Window* win = nullptr;
    vgcTextEdit* field = nullptr;
};

TEST_F(Text, TheFieldsSettings) {
    EXPECT_EQ(field->getHoriAlign(), kRightText);
    EXPECT_EQ(field->getFont(), kVgcDefaultFont);
    EXPECT_EQ(field->getFontColor(), vgcColors::kText);
    EXPECT_EQ(field->getBackColor(), vgcColors::kBackground);
    EXPECT_TRUE(field->getWantsFocus());
    EXPECT_TRUE(field->getMouseEnabled());
}

// Follows two edits. The first turns "gain" into "gai" and then "gai2", which differs from the old
// text and reports 9; the second commits without a change and reports 0.
TEST_F(Text, ReturnCommitsAndReportsNineWhenTheTextChangedElseZero) {
    click({20, 15});
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(frame->getFocusView(), field);
    EXPECT_EQ(editingFlag(), 1);
    EXPECT_TRUE(editor.reports.empty());  // opening reports nothing
    type(XK_BackSpace);
    type(XK_2, u"2");
    // Keys go to the field, not to the editor's key hook.
    EXPECT_TRUE(editor.keys.empty());
    type(XK_Return);
    EXPECT_FALSE(field->isEditing());
    EXPECT_STREQ(field->getText(), "gai2");
    ASSERT_EQ(editor.reports.size(), 1u);
    EXPECT_FLOAT_EQ(editor.reports[0].value, 9.0f);
    EXPECT_EQ(editingFlag(), 0);
    // Ending the edit also gives up the focus, and that is what lets the next key through to the
    // editor's hook.
    EXPECT_EQ(frame->getFocusView(), nullptr);
    // Keys reach the editor again.
    type(XK_F1);
    EXPECT_EQ(editor.keys.size(), 1u);

    click({20, 15});
    type(XK_Return);
    ASSERT_EQ(editor.reports.size(), 2u);
    EXPECT_FLOAT_EQ(editor.reports[1].value, 0.0f);
}

// Both ways out throw the typed letter away, yet each still sends a report, with value 0, so the
// listener learns that editing has ended.
TEST_F(Text, EscapeAndALostFocusKeepTheOldText) {
    click({20, 15});
    type(XK_x, u"x");
    type(XK_Escape);
    EXPECT_STREQ(field->getText(), "gain");
    ASSERT_EQ(editor.reports.size(), 1u);
    EXPECT_FLOAT_EQ(editor.reports[0].value, 0.0f);
    // A click elsewhere closes it the same way.
    click({20, 15});
    type(XK_y, u"y");
    click({150, 150});
    EXPECT_FALSE(field->isEditing());
    EXPECT_STREQ(field->getText(), "gain");
    EXPECT_FLOAT_EQ(editor.reports.back().value, 0.0f);
}

TEST_F(Text, TabReportsItsDirectionInAttributeThreeAndStaysOpen) {
    std::vector<int32_t> seen;
    // The attribute is read while the report is being made, as it holds the direction for just
    // that long; the check further down finds 0 again.
    editor.change = [&](CControl* c, int32_t&, float&) {
        int32_t v = 0, n = 0;
        c->getAttribute(kVgcTabAttribute, 4, &v, n);
        seen.push_back(v);
    };
    click({20, 15});
    type(XK_Tab);
    // X11 delivers Tab with Shift as a keysym of its own, so this key is handled apart from the
    // plain Tab and gives -1.
    type(XK_ISO_Left_Tab, {}, W::kShift);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, -1}));
    ASSERT_EQ(editor.reports.size(), 2u);
    EXPECT_FALSE(editor.reports[0].withContext);
    EXPECT_FLOAT_EQ(editor.reports[0].value, 0.0f);  // the value is left alone
    EXPECT_TRUE(field->isEditing());
    // Set to 7 first, so that the 0 expected below must have been written by the call.
    int32_t v = 7, n = 0;
    field->getAttribute(kVgcTabAttribute, 4, &v, n);
    EXPECT_EQ(v, 0);
    editor.change = nullptr;  // seen goes before the editor closes the field
}

// In this style the first click reports and leaves the field closed. The second follows without a
// pause, so the two count as a double click.
TEST_F(Text, ADoubleClickFieldReportsASingleClickAndOpensOnADoubleOne) {
    field->setStyle(kDoubleClickStyle);
    click({20, 15});
    EXPECT_FALSE(field->isEditing());
    ASSERT_EQ(editor.reports.size(), 1u);
    EXPECT_FLOAT_EQ(editor.reports[0].value, 0.0f);
    click({20, 15});  // at once: a double click
    EXPECT_TRUE(field->isEditing());
}

TEST_F(Text, ARightClickReportsMinusOne) {
    // Any value other than -1 will do here: it shows that the -1 in the report comes from the
    // right click.
    field->setValue(0.5f);
    click({20, 15}, W::Button::Right);
    ASSERT_EQ(editor.reports.size(), 1u);
    EXPECT_FLOAT_EQ(editor.reports[0].value, -1.0f);
    EXPECT_FALSE(field->isEditing());
}

// The field being edited is known to the whole class and not to one editor, so a field in another
// window can end the edit of this one.
TEST_F(Text, AFieldWithoutAFrameDoesNotOpenAndOnlyOneFieldEdits) {
    // Never added to a frame, so there is nowhere to show an editor and taking the focus leaves it
    // closed.
    vgcTextEdit loose(CRect(0, 0, 10, 10), &editor, 1);
    loose.takeFocus();
    EXPECT_FALSE(loose.isEditing());

    // A second editor's field takes over: the first closes and reports.
    Plugin other;
    Editor second(&other);
    vgcTextEdit* theirs = nullptr;
    second.build = [&](CFrame& f) {
        theirs = new vgcTextEdit(CRect(0, 0, 50, 12), &second, 2);
        f.addView(theirs);
    };
    ASSERT_TRUE(second.open(kParent));
    field->takeFocus();
    EXPECT_EQ(vgcTextEdit::editingField(), field);
    theirs->takeFocus();
    EXPECT_TRUE(theirs->isEditing());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(editingFlag(), 0);
    // The one report is the field's own, sent as it was closed. The second field reports to its
    // own editor.
    EXPECT_EQ(editor.reports.size(), 1u);
    EXPECT_EQ(vgcTextEdit::editingField(), theirs);
    second.close();
    // Closing an editor in the middle of an edit must clear the shared pointer, which would
    // otherwise point to a deleted field.
    EXPECT_EQ(vgcTextEdit::editingField(), nullptr);
}

TEST_F(Text, AModifiedClickTheListenerTakesEndsThere) {
    // Answers 1 to say the click has been dealt with, and keeps the buttons it was asked about.
    // With that answer the field neither opens nor reports a change.
    struct Taker : CControlListener {
        void valueChanged(CDrawContext*, CControl*) override { ++changes; }
        int32_t controlModifierClicked(CDrawContext*, CControl*, int32_t buttons) override {
            asked = buttons;
            return 1;
        }
        int changes = 0;
        int32_t asked = 0;
    } taker;
    field->setListener(&taker);
    ui.platform.click(*win, {20, 15}, W::Button::Left, W::kShift);
    ui.platform.pump();
    // Masked, because other bits may be set along with Shift and the left button.
    EXPECT_EQ(taker.asked & (kShift | kLButton), kShift | kLButton);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(taker.changes, 0);
    // Gives the listener back for the second half, and also because the field outlives taker,
    // which is local to this test.
    field->setListener(&editor);
    // The editor base takes none: the field opens.
    ui.platform.click(*win, {20, 15}, W::Button::Left, W::kShift);
    ui.platform.pump();
    EXPECT_TRUE(field->isEditing());
}

TEST_F(Text, NeitherTheFieldNorAMenuOpensOnTheAudioThread) {
    auto* menu = new vgcOptionMenu(CRect(0, 30, 50, 40), &editor, 3);
    menu->addEntry("one");
    frame->addView(menu);
    // Holds until the end of the test, so both takeFocus calls run as if on the audio thread and
    // must do nothing at all.
    podoAudioThreadScope audio;
    field->takeFocus();
    EXPECT_FALSE(field->isEditing());
    menu->takeFocus();  // would wait for a script step if it opened
    EXPECT_EQ(ui.platform.grabbing(), nullptr);
    EXPECT_TRUE(editor.reports.empty());
}

TEST_F(Text, TheFieldAndTheMenuDrawTheirOverlayLast) {
    // Never added to the frame, so the test deletes it itself at the end. It needs a current
    // entry, set two lines below, to have a text to draw.
    auto* menu = new vgcOptionMenu(CRect(0, 30, 50, 40), &editor, 3);
    menu->addEntry("one");
    menu->setValue(0);
    for (vgcCommon* c : std::initializer_list<vgcCommon*>{field, menu}) {
        c->makeOverlay(1, 10, 8);
        c->getOverlay()->setLineText("o", 0);
    }
    std::vector<std::string> log;
    // From here each drawing call is written to log as one line of text, which allows the order of
    // drawing to be checked without comparing pixels.
    frame->setRecorder(&log);
    CDrawContext ctx(frame, nullptr);
    field->draw(&ctx);
    ASSERT_GE(log.size(), 2u);
    // The overlay accounts for the last five lines, so the control's own text is the sixth from
    // the end.
    EXPECT_EQ(log[log.size() - 6], "string \"gain\" 10,10,110,24 align 2");
    // The overlay is 10 wide and 8 high, centred on the field's right edge and resting on its
    // bottom: 110 - 5 = 105, 110 + 5 = 115 and 24 - 8 = 16. The menu below follows the same sum
    // from its edge at 50.
    EXPECT_EQ(log.back(), "string \"o\" 105,16,115,24 align 1");
    log.clear();
    menu->draw(&ctx);
    EXPECT_EQ(log[log.size() - 6], "string \"one\" 0,30,50,40 align 1");
    EXPECT_EQ(log.back(), "string \"o\" 45,32,55,40 align 1");
    delete menu;
}

TEST_F(Text, TheFieldHoldsAt255Bytes) {
    click({20, 15});
    // "gain" and 300 more letters would make 304 bytes, well past the limit, and the surplus is
    // dropped without ending the edit.
    for (int i = 0; i < 300; ++i) ui.platform.key(*win, XK_a, u"a");
    ui.platform.pump();
    type(XK_Return);
    EXPECT_EQ(std::string(field->getText()).size(), 255u);
}

//------------------------------------------------------------------------
class Menus : public ::testing::Test {
  protected:
    // Four entries give the indexes 0 to 3, so without a step count neighbouring values lie a
    // third apart.
    void SetUp() override {
        editor.build = [this](CFrame& f) {
            menu = new vgcOptionMenu(CRect(0, 0, 60, 12), &editor, 4);
            for (const char* e : {"Off", "Low", "Mid", "High"}) menu->addEntry(e);
            f.addView(menu);
        };
        ASSERT_TRUE(editor.open(kParent));
        win = editor.getFrame()->getWindow();
    }
    // Opens the menu by a click and chooses row `row` of its popup.
    void choose(int row) {
        // Queued before the click, because opening the popup holds up the click until something is
        // chosen. Rows are 16 pixels high and the 8 aims at the middle: row 2 is clicked at y =
        // 40.
        ui.platform.step([this, row] {
            W::Window* popup = ui.platform.grabbing();
            ASSERT_NE(popup, nullptr);
            ui.platform.click(*popup, {10, row * 16 + 8});
        });
        ui.platform.click(*win, {5, 5});
        ui.platform.pump();
        EXPECT_EQ(ui.platform.scriptLeft(), 0u);
    }
    W::ScopedHeadless ui;
    Plugin plugin;
    Editor editor{&plugin};
    W::Window* win = nullptr;
    vgcOptionMenu* menu = nullptr;
};

// Without a step count the index is value * 3, rounded: 0.33 gives 0.99 and so 1, while 0.5 gives
// 1.5 and so 2. With 8 steps it is value * 7, so 0.2 gives 1.4 and index 1, and value 1 would be
// index 7, which has no entry and is ignored. A count of 2 is below the four entries, and the
// entries are used instead.
TEST_F(Menus, ValuesSpreadOverTheEntriesOrTheSteps) {
    struct Case {
        int32_t steps;
        float value;
        int32_t current;  // -1: ignored, the menu stays as it was
    } cases[] = {{-1, 0, 0},     {-1, 0.33f, 1}, {-1, 0.5f, 2},    {-1, 1, 3},   {-1, -0.5f, -1},
                 {-1, 1.3f, -1}, {8, 1, -1},     {8, 3.0f / 7, 3}, {8, 0.2f, 1}, {2, 1, 3}};
    for (const Case& c : cases) {
        // Back to entry 0 with no step count before each case, so that an ignored value shows as 0
        // and not as the result of the case before.
        menu->setStepCount(-1);
        menu->setValue(0);
        menu->setStepCount(c.steps);
        menu->setValue(c.value);
        EXPECT_EQ(menu->getCurrent(), c.current < 0 ? 0 : c.current) << c.steps << " " << c.value;
        EXPECT_FLOAT_EQ(menu->getValue(), c.current < 0 ? 0 : c.value) << c.steps << " " << c.value;
    }
}

TEST_F(Menus, AChoiceReportsItsIndexOverNMinusOne) {
    choose(2);
    ASSERT_EQ(editor.reports.size(), 1u);
    EXPECT_NEAR(editor.reports[0].value, 2.0f / 3, 1e-6);
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(editor.getFrame()->getFocusView(), nullptr);
    // From here the divisor is 8 - 1 and no longer the number of entries less one, so row 3
    // reports 3/7 where it would have reported 1.
    menu->setStepCount(8);
    choose(3);
    EXPECT_NEAR(editor.reports.back().value, 3.0f / 7, 1e-6);
    EXPECT_EQ(menu->getCurrent(), 3);
}

TEST_F(Menus, AOneEntryMenuReportsZero) {
    menu->removeAllEntry();
    menu->addEntry("Only");
    // With one entry and one step, n - 1 is 0 either way. The report must be a plain 0 and not the
    // result of a division by zero, which would fail the comparison below.
    menu->setStepCount(1);
    choose(0);
    ASSERT_EQ(editor.reports.size(), 1u);
    EXPECT_EQ(editor.reports[0].value, 0.0f);
    EXPECT_EQ(menu->getCurrent(), 0);
}

TEST_F(Menus, EscapeReportsNothing) {
    // Queued first, as the click below does not come back until the popup has closed.
    ui.platform.step([this] { ui.platform.key(*ui.platform.grabbing(), XK_Escape); });
    ui.platform.click(*win, {5, 5});
    ui.platform.pump();
    EXPECT_EQ(ui.platform.scriptLeft(), 0u);
    EXPECT_TRUE(editor.reports.empty());
}

// The list lives on the stack and is drawn straight through a context, without being added to the
// frame. The recorded lines show the fill and the text rectangles separately.
TEST_F(Menus, ADropDownFillsInsideItsMarginsAndDrawsTheTextInsideAllFour) {
    vgcDropdownList list(CRect(0, 0, 60, 12), &editor, 5);
    EXPECT_EQ(list.getHoriAlign(), kCenterText);
    EXPECT_EQ(list.getBackColor(), vgcColors::kBackground);
    list.addEntry("Sine");
    list.setMargins(2, 1, 2, 1);
    std::vector<std::string> log;
    editor.getFrame()->setRecorder(&log);
    CDrawContext ctx(editor.getFrame(), nullptr);
    list.draw(&ctx);
    EXPECT_EQ(log, (std::vector<std::string>{"fillRect 0,0,58,11"}));  // no current entry: no text
    list.setValue(0);
    list.setTextOffset(3, 4);
    log.clear();
    list.draw(&ctx);
    // The offset moves both rectangles: the fill 0,0,58,11 becomes 3,4,61,15, and the text's
    // corner 2,1 becomes 5,5.
    EXPECT_EQ(log, (std::vector<std::string>{"fillRect 3,4,61,15", "string \"Sine\" 5,5,61,15 align 1"}));
    list.setTextOffset(0, 0);
    log.clear();
    list.draw(&ctx);
    // From 60 by 12, the fill gives up just the right and bottom margins, 60 - 2 = 58 and 12 - 1 =
    // 11. The text also starts in from the left and top, at 2,1.
    EXPECT_EQ(log, (std::vector<std::string>{"fillRect 0,0,58,11", "string \"Sine\" 2,1,58,11 align 1"}));
}

}  // namespace
