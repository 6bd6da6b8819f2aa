// Labels, overlays, switches, drop lists, buttons, fields and knobs: their
// draw calls as the recording context shows them, and what scripted mouse
// input reports to the listener.
#include <cstring>
#include <memory>
#include <string>

#include "velisa/editor/VelisaControls.h"
#include "velisa/editor/tests/Fixture.h"

using namespace VelisaEditorTest;

namespace {

// A CRect passed to setMargins holds four distances, not a rectangle. The fill always gives way to
// the right and bottom margins, while the text by default heeds only the left and top ones.
TEST_F(Controls, ALabelShrinksItsTextByTheLeftAndTopMarginsOrByAllFour) {
    vgcLabel label(CRect(10, 20, 110, 40), nullptr, -1, nullptr, "Cutoff");
    EXPECT_FALSE(label.getMouseEnabled());
    EXPECT_EQ(label.getFontColor(), vgcColors::kText);
    EXPECT_EQ(label.getBackColor(), vgcColors::kBackground);
    EXPECT_EQ(label.getFont(), 5);
    label.setMargins(CRect(4, 2, 8, 3));
    // Right 8 and bottom 3 cut the fill from 110,40 to 102,37. Left 4 and top 2 move the text's
    // start from 10,20 to 14,22, and its far corner stays at 110,40 until all margins count.
    auto lines = drawn(&label);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"fillRect 10,20,102,37", "string \"Cutoff\" 14,22,110,40 align 1"}));
    label.useAllMargins(true);
    lines = drawn(&label);
    EXPECT_TRUE(has(lines, "string \"Cutoff\" 14,22,102,37 align 1"));
    EXPECT_FALSE(label.isDirty());
    // Margins larger than the label extend the rectangle the other way.
    label.setMargins(CRect(0, 0, 130, 0));
    // The right edge lands at 110 - 130 = -20, left of the label's own left edge 10. The fill runs
    // between the two in ascending order, so it covers -20 to 10 and does not come out empty.
    EXPECT_TRUE(has(drawn(&label), "fillRect -20,20,10,40"));
    label.clearMargins();
    label.setTransparency(true);
    EXPECT_EQ(count(drawn(&label), "fillRect"), 0);

    CBitmap* b = blank(100, 20);
    vgcLabel framed(CRect(0, 0, 100, 20), nullptr, -1, b, nullptr);
    // The test gives up its reference before the label draws, so the label must hold one of its
    // own. The other tests that share a bitmap lean on the same rule.
    b->forget();
    lines = drawn(&framed);
    EXPECT_EQ(lines[0], "bitmap 0 src 0,0 dest 0,0,100,20");
}

// The limit counts bytes, not characters, and a UTF-8 character that would straddle it is dropped
// whole. That is why the first text ends at 62 bytes and the pure ASCII one at 63.
TEST_F(Controls, LabelTextsAreCutAtSixtyThreeBytesOnACharacterBoundary) {
    vgcLabel label(CRect(0, 0, 10, 10), nullptr, -1);
    EXPECT_STREQ(label.getText(), "");
    // 62 ASCII bytes and a two-byte character would make 64.
    const std::string longText = std::string(62, 'a') + "\xC3\xA9" + "tail";
    label.setText(longText.c_str());
    EXPECT_EQ(std::string(label.getText()), std::string(62, 'a'));
    label.setText(std::string(80, 'b').c_str());
    EXPECT_EQ(std::strlen(label.getText()), 63u);
    char copy[kVgcTextSize];
    label.copyText(copy);
    EXPECT_STREQ(copy, label.getText());
    // The flag is cleared first so that the check below can only be met by setNumber marking the
    // label itself.
    label.setDirty(false);
    label.setNumber(-42);
    EXPECT_STREQ(label.getText(), "-42");
    EXPECT_TRUE(label.isDirty());
    label.setDirty(false);
    label.setMargins(CRect(1, 1, 1, 1));
    EXPECT_FALSE(label.isDirty()) << "margins do not mark dirty";

    vgcOverlayLabel overlay(&label, CRect(0, 0, 10, 10), 2);
    overlay.setLineText(1, longText.c_str());
    EXPECT_EQ(std::string(overlay.getLineText(1)), std::string(62, 'a'));
}

TEST_F(Controls, LabelClicksReportZeroOneOrMinusOneMinusTheValue) {
    auto* plain = add(new vgcLabel(CRect(0, 0, 40, 20), &editor, 1));
    auto* twice = add(new vgcLabel(CRect(50, 0, 90, 20), &editor, 2));
    twice->setStyle(kDoubleClickStyle);
    // This label has a listener like the others, so it is the tag -1 alone that turns its mouse
    // input off. The click at 110,10 must therefore add nothing to the reports.
    auto* untagged = add(new vgcLabel(CRect(100, 0, 140, 20), &editor, -1));
    EXPECT_TRUE(plain->getMouseEnabled());
    EXPECT_FALSE(untagged->getMouseEnabled());

    click({10, 10});
    click({110, 10});
    EXPECT_EQ(values(), (std::vector<float>{0}));
    editor.reports.clear();
    // With the double click style the first click still reports its 0 at once, without waiting to
    // see whether a second one follows. A listener gets 0 and then 1 for one double click.
    click({60, 10});
    click({60, 10});  // at once: a double click
    ASSERT_EQ(values(), (std::vector<float>{0, 1}));
    // The 1 exists only in the report; afterwards the label rests at 0 again.
    EXPECT_FLOAT_EQ(twice->getValue(), 0);
    editor.reports.clear();
    // A value other than 0 shows that the report carries it along: -1 - 0.5 = -1.5. A listener can
    // get the old value back as -1 - (-1.5) = 0.5.
    plain->setValue(0.5f);
    click({10, 10}, W::Button::Right);
    EXPECT_EQ(values(), (std::vector<float>{-1.5f}));
    EXPECT_FLOAT_EQ(plain->getValue(), -1.5f) << "the listener restores it";
}

TEST_F(Controls, OverlayLinesDrawUpwardFromLineZeroEachOverAFourfoldShadow) {
    vgcToggleButtonOv button(CRect(100, 50, 140, 70), nullptr, 1, nullptr, 2);
    vgcOverlayLabel* o = button.getOverlay();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getOwner(), &button);
    EXPECT_EQ(o->getViewSize(), CRect(100, 50, 140, 70));
    EXPECT_EQ(o->getMargins(), CRect(23, 17, 0, 0));
    EXPECT_EQ(o->getCellWidth(), 20);
    EXPECT_EQ(o->getLineHeight(), 9);
    EXPECT_EQ(o->getFontSize(), 9);
    o->setLineText(0, "12");
    o->setLineText(1, "ms");
    const auto lines = drawn(&button);
    // Line 0 from 17 left of the right edge to 3 beyond it, 3 above the bottom to 6 below.
    const std::vector<std::string> expected = {
        "string \"12\" 122,67,142,76 align 1", "string \"12\" 124,67,144,76 align 1",
        "string \"12\" 123,66,143,75 align 1", "string \"12\" 123,68,143,77 align 1",
        "string \"ms\" 122,58,142,67 align 1", "string \"ms\" 124,58,144,67 align 1",
        "string \"ms\" 123,57,143,66 align 1", "string \"ms\" 123,59,143,68 align 1",
        "string \"12\" 123,67,143,76 align 1", "string \"ms\" 123,58,143,67 align 1"};
    // Only the last ten calls are compared, because the button draws itself first. The size check
    // has to come before the subtraction, which would otherwise step in front of the list's
    // beginning. The shadows, one pixel left, right, up and down, are drawn for both lines before
    // either text, so no shadow covers the neighbouring line.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - long(expected.size()), lines.end()), expected);
    EXPECT_EQ(o->getLineColor(0), vgcColors::kLine0);
    EXPECT_EQ(o->getLineColor(1), vgcColors::kLine1);
    EXPECT_EQ(o->getShadowColor(), vgcColors::kShadow);
    o->clearLines();
    EXPECT_EQ(count(drawn(&button), "string"), 0);
}

// The margins place the first line relative to the right and bottom edges, by a distance that
// depends on the control's class. On this 60 by 30 rectangle the labels, lists and fields use 60 -
// 15 = 45, the buttons and switches 60 - 17 = 43, all with 30 - 3 = 27 on top, and the knobs 60 -
// 7 = 53 and 30 - 7 = 23.
TEST_F(Controls, OverlayOwnerMarginsFollowTheClassTable) {
    CBitmap* b = blank(20, 80);
    const CRect r(0, 0, 60, 30);
    struct Case {
        const char* name;
        std::unique_ptr<CView> view;
        // Borrowed from the view above and not to be used once that is reset.
        vgcOverlayLabel* overlay;
        CRect margins;
    };
    // The overlay is fetched here, while the control's concrete type is still known; the case
    // itself keeps only a CView.
    auto make = [&](auto* v, const char* name, CRect m) {
        return Case{name, std::unique_ptr<CView>(v), v->getOverlay(), m};
    };
    Case cases[] = {
        make(new vgcLabelOv(r, nullptr, 1, nullptr, "x", 1), "label", CRect(45, 27, 0, 0)),
        make(new vgcDropListOv(r, nullptr, 1, nullptr, 1), "drop list", CRect(45, 27, 0, 0)),
        make(new vgcTextFieldOv(r, nullptr, 1, "x", nullptr, 1), "field", CRect(45, 27, 0, 0)),
        make(new vgcPushButtonOv(r, nullptr, 1, b, 1), "push", CRect(43, 27, 0, 0)),
        make(new vgcToggleButtonOv(r, nullptr, 1, b, 1), "toggle", CRect(43, 27, 0, 0)),
        make(new vgcSwitchOv(r, nullptr, 1, b, 1), "switch", CRect(43, 27, 0, 0)),
        make(new vgcKnobOv(r, nullptr, 1, 4, b, 1), "knob", CRect(53, 23, 0, 0)),
    };
    for (Case& c : cases) {
        ASSERT_NE(c.overlay, nullptr) << c.name;
        EXPECT_EQ(c.overlay->getMargins(), c.margins) << c.name;
        // The control draws itself, then its overlay.
        c.overlay->setLineText(0, "7");
        const auto lines = drawn(c.view.get());
        ASSERT_FALSE(lines.empty()) << c.name;
        // rfind from position 0 tests for a prefix, so the overlay's text must be the last thing
        // drawn, whatever the control drew before it.
        EXPECT_EQ(lines.back().rfind("string \"7\"", 0), 0u) << c.name;
        EXPECT_FALSE(c.view->isDirty()) << c.name;
        c.view.reset();  // the overlay goes with its control
    }
    b->forget();
}

// An index beyond the line count is dropped when setting and yields the defaults when reading: an
// empty text and the line's standard colour. The count itself is capped at two, so asking for five
// gives two.
TEST_F(Controls, AnOverlayOfOneLineIgnoresLineOne) {
    vgcLabel owner(CRect(0, 0, 10, 10), nullptr, -1);
    vgcOverlayLabel one(&owner, CRect(0, 0, 10, 10), 1);
    one.setLineText(1, "no");
    one.setLineColor(1, CColor{1, 2, 3, 255});
    one.setLineColor(0, CColor{4, 5, 6, 255});
    EXPECT_STREQ(one.getLineText(1), "");
    EXPECT_EQ(one.getLineColor(1), vgcColors::kLine1);
    EXPECT_EQ(one.getLineColor(0), (CColor{4, 5, 6, 255}));
    vgcOverlayLabel many(&owner, CRect(0, 0, 10, 10), 5);
    EXPECT_EQ(many.getLineCount(), 2);
    one.setDirty(false);
    one.setLineText(0, "yes");
    one.setFontAndSize(3, 11);
    EXPECT_FALSE(one.isDirty()) << "a change shows when the owner draws";
    EXPECT_EQ(one.getFontSize(), 11);
}

TEST_F(Controls, ASwitchShowsOneOfFourFramesByValue) {
    // 83 / 4 gives frames of 20 rows, and the 3 rows left over are never shown.
    CBitmap* b = blank(30, 83);  // frames of 20 rows
    vgcSwitch s(CRect(0, 0, 30, 20), nullptr, 1, b);
    b->forget();
    EXPECT_EQ(s.getFrameHeight(), 20);
    EXPECT_TRUE(s.getMouseEnabled());
    // The four positions lie a third apart. 0.33 * 3 is only 0.99 and must still give frame 1, so
    // the product cannot simply be cut to an integer. Values outside 0 to 1 show the nearest end
    // frame.
    const std::pair<float, int> cases[] = {{0, 0}, {0.33f, 1}, {0.67f, 2}, {1, 3}, {2, 3}, {-1, 0}};
    for (auto [v, frameIndex] : cases) {
        s.setValue(v);
        EXPECT_EQ(drawn(&s), (std::vector<std::string>{"bitmap 0 src 0," + std::to_string(frameIndex * 20) +
                                                       " dest 0,0,30,20"}))
            << v;
    }
    s.setTransparency(true);
    EXPECT_EQ(drawn(&s)[0], "bitmap 0 src 0,0 dest 0,0,30,20 transparent");

    // Too short for four frames: nothing drawn.
    CBitmap* tiny = blank(30, 3);
    // 3 rows / 4 frames leaves a frame height of 0, which must draw nothing at all.
    vgcSwitch none(CRect(0, 0, 30, 20), nullptr, 1, tiny);
    tiny->forget();
    EXPECT_TRUE(drawn(&none).empty());
}

TEST_F(Controls, ASwitchTogglesOnAReleaseInsideAndReportsRightClicks) {
    CBitmap* b = blank(30, 80);
    auto* s = add(new vgcSwitch(CRect(10, 10, 40, 30), &editor, 4, b));
    b->forget();
    // A move that stays inside the switch does not disturb the click: one report, sent on the
    // release.
    drag({20, 20}, {{30, 20}});
    EXPECT_EQ(values(), (std::vector<float>{1}));
    EXPECT_FLOAT_EQ(s->getValue(), 1);
    editor.reports.clear();
    // The report is -1 - 1 = -2, and the switch keeps that value until someone sets it back, as
    // the test does next.
    click({20, 20}, W::Button::Right);
    EXPECT_EQ(values(), (std::vector<float>{-2}));
    EXPECT_FLOAT_EQ(s->getValue(), -2);
    s->setValue(1);
    editor.reports.clear();
    drag({20, 20}, {});
    EXPECT_EQ(values(), (std::vector<float>{0}));
    // Pressed, moved out and released there: back at rest, nothing reported.
    editor.reports.clear();
    float pressed = -1;
    ui.platform.press(*win, {20, 20});
    ui.platform.pump();
    // Read between press and release, because the held position is temporary. From 0 it is 0.33,
    // the second frame, and the listener never hears of it.
    pressed = s->getValue();
    ui.platform.move(*win, {100, 100});
    ui.platform.release(*win, {100, 100});
    ui.platform.pump();
    EXPECT_FLOAT_EQ(pressed, 0.33f);
    EXPECT_TRUE(editor.reports.empty());
    EXPECT_FLOAT_EQ(s->getValue(), 0);
}

TEST_F(Controls, ADropListShowsNothingBeforeAChoiceAndLeavesItsRightEightPixels) {
    vgcDropList menu(CRect(0, 0, 80, 16), nullptr, 1, nullptr);
    EXPECT_EQ(menu.getMenuStyle(), COptionMenu::kCheckStyle);
    EXPECT_EQ(menu.getMargins(), CRect(0, 0, 8, 0));
    EXPECT_EQ(drawn(&menu), (std::vector<std::string>{"fillRect 0,0,72,16"}));
    menu.addEntry("Saw");
    menu.addEntry("Square");
    // Adding entries selects none of them, so the list stays blank until setCurrent.
    EXPECT_EQ(count(drawn(&menu), "string"), 0);
    menu.setCurrent(1);
    EXPECT_EQ(drawn(&menu),
              (std::vector<std::string>{"fillRect 0,0,72,16", "string \"Square\" 0,0,80,16 align 1"}));
    menu.useAllMargins(true);
    EXPECT_TRUE(has(drawn(&menu), "string \"Square\" 0,0,72,16 align 1"));
    // This removes the built-in right margin of 8 as well, so the fill reaches the full width of
    // 80.
    menu.clearMargins();
    EXPECT_TRUE(has(drawn(&menu), "fillRect 0,0,80,16"));
}

TEST_F(Controls, ButtonsFieldsAndKnobsTakeTheirFramesFromTheBitmap) {
    CBitmap* strip = blank(50, 1550);
    // 1550 rows / 31 frames = 50 rows each. Value 1 picks the last frame, index 30, which starts
    // at row 30 * 50 = 1500.
    vgcKnobOv knob(CRect(0, 0, 50, 50), nullptr, 1, 31, strip, 1);
    EXPECT_EQ(knob.getFrameHeight(), 50);
    EXPECT_TRUE(knob.getTransparency());
    knob.setValue(1);
    EXPECT_EQ(drawn(&knob)[0], "bitmap 0 src 0,1500 dest 0,0,50,50 transparent");
    // No frames, or fewer rows than frames: nothing but the overlay.
    vgcKnobOv noFrames(CRect(0, 0, 50, 50), nullptr, 1, 0, strip, 1);
    vgcKnobOv tooShort(CRect(0, 0, 50, 50), nullptr, 1, 2000, strip, 1);
    // A count of 0 must not be divided by, and 1550 / 2000 gives a height of 0. Both knobs have no
    // overlay text either, so their lists are empty.
    EXPECT_TRUE(drawn(&noFrames).empty());
    EXPECT_TRUE(drawn(&tooShort).empty());
    strip->forget();

    // Two frames of 20 rows, shared by both button classes: value 1 shows the lower one, from row
    // 20.
    CBitmap* two = blank(40, 40);
    vgcPushButtonOv push(CRect(0, 0, 40, 20), nullptr, 1, two, 1);
    push.setValue(1);
    EXPECT_EQ(drawn(&push)[0], "bitmap 0 src 0,20 dest 0,0,40,20");
    vgcToggleButtonOv toggle(CRect(0, 0, 40, 20), nullptr, 1, two, 1);
    EXPECT_EQ(toggle.getStyle(), 0);
    toggle.setValue(1);
    EXPECT_EQ(drawn(&toggle)[0], "bitmap 0 src 0,20 dest 0,0,40,20");
    two->forget();

    vgcTextFieldOv field(CRect(0, 0, 60, 14), nullptr, 1, "120", nullptr, 1);
    EXPECT_EQ(field.getBackColor(), vgcColors::kField);
    EXPECT_EQ(field.getHoriAlign(), kRightText);
    EXPECT_EQ(field.getFont(), 5);
    EXPECT_STREQ(field.getText(), "120");
}

}  // namespace
