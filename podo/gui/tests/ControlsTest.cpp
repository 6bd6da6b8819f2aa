// The control family through the headless window: the value protocol of
// clicks and drops, overlays, the label's lines and the bitmap controls'
// frames as the recording draw context shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "podo/gui/Controls.h"
#include "podo/gui/TextMenu.h"
#include "podo/gui/tests/Fixture.h"

using namespace PodoGuiTest;
using namespace VSTGUI;
namespace W = Sys::Win;

namespace {

// Shared ground of the tests: an editor opened on the headless platform, with its frame's draws
// written to `log` as lines of text. Tests add their controls to that frame, send mouse input
// through `ui.platform` and read what the listener noted in `editor.reports`.
class Family : public ::testing::Test {
  protected:
    void SetUp() override {
        // The parent is a made-up handle. Any non-null value serves here, but a null one would
        // give no frame and fail the setup.
        ASSERT_TRUE(editor.open(reinterpret_cast<void*>(uintptr_t(0x42))));
        frame = editor.getFrame();
        win = frame->getWindow();
        frame->setRecorder(&log);
    }
    template <class V>
    V* add(V* v) {
        // The frame takes over the reference that `new` gave, so a test must not forget() a view
        // it has added.
        frame->addView(v);
        return v;
    }
    // Pumps after the click, so the handlers have run by the time a test reads a value or a
    // report.
    void click(W::Point p, W::Button b = W::Button::Left) {
        ui.platform.click(*win, p, b);
        ui.platform.pump();
    }
    // The recorded lines of one draw of v.
    std::vector<std::string> drawn(CView* v) {
        // Emptied first, so the result holds this one draw and nothing that was logged by earlier
        // redraws.
        log.clear();
        // The context is made on the frame, whose recorder is `log`. That is why a control on the
        // stack, never added to the frame, can be drawn and checked too.
        CDrawContext ctx(frame, nullptr);
        v->draw(&ctx);
        return log;
    }
    // Compares whole lines: a line that only contains the wanted text does not count.
    static bool has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Drops d on the frame's window at p, from another window of ours.
    bool drop(W::Point p, const W::DragData& d) {
        podoWnd source;
        // The drag needs a window to start from; a plain one stays hidden and goes away with
        // `source`.
        source.create(nullptr, 0, 0, 10, 10);
        // The target has to be set before doDrag(), which plays the whole drag and returns its
        // effect. None means that the target refused the data.
        ui.platform.dropOn(win, p);
        return ui.platform.doDrag(*source.handle(), d) != W::DropEffect::None;
    }

    // Declared before the plugin and the editor, so it is destroyed after them and the platform is
    // still there when the editor goes.
    W::ScopedHeadless ui;
    Plugin plugin;
    Editor editor{&plugin};
    CFrame* frame = nullptr;
    W::Window* win = nullptr;
    std::vector<std::string> log;
};

// The caller owns the one reference and has to forget() it. A control given the bitmap holds its
// own, so the tests can let go right after making the control and still draw.
CBitmap* strip(int32_t w, int32_t h) {
    return new CBitmap(w, h);
}

// A right click turns the value v into -1 - v: 0.25 gives -1 - 0.25 = -1.25. The result is below 0
// for every v from 0 to 1, so it can't be mistaken for a normal value, and the old one can be
// found again as -1 - (-1.25) = 0.25.
TEST_F(Family, ARightClickOnAnyControlReportsMinusOneMinusItsValueAndLocksIt) {
    struct Case {
        const char* name;
        // A function for each class, because the constructors take different arguments. The
        // rectangle is passed in so that the loop decides the place.
        std::function<CControl*(const CRect&)> make;
        float reported;
    };
    // One bitmap serves all the controls that need one. The test's own reference keeps it alive
    // until the loop is done.
    CBitmap* b = strip(20, 80);
    const Case cases[] = {
        {"vgcControl", [&](const CRect& r) { return new vgcControl(r, &editor, 1); }, -1.25f},
        {"vgcArea", [&](const CRect& r) { return new vgcArea(r, &editor, 1); }, -1.25f},
        {"vgcOnOffButton", [&](const CRect& r) { return new vgcOnOffButton(r, &editor, 1, b); }, -1.25f},
        {"vgcOnOffSwitch", [&](const CRect& r) { return new vgcOnOffSwitch(r, &editor, 1, b); }, -1.25f},
        {"vgcKickButton", [&](const CRect& r) { return new vgcKickButton(r, &editor, 1, 20, b); }, -1.25f},
        {"vgcMovieBitmap", [&](const CRect& r) { return new vgcMovieBitmap(r, &editor, 1, 4, 20, b); },
         -1.25f},
        {"vgcAnimKnob", [&](const CRect& r) { return new vgcAnimKnob(r, &editor, 1, b); }, -1.25f},
        {"vgcOptionMenu",
         [&](const CRect& r) {
             auto* m = new vgcOptionMenu(r, &editor, 1);
             for (const char* e : {"a", "b", "c", "d"}) m->addEntry(e);
             return m;
         },
         -1.25f},
        // The field sets its value to 0 before anything else.
        {"vgcTextEdit", [&](const CRect& r) { return new vgcTextEdit(r, &editor, 1); }, -1.0f},
    };
    // Each control gets a column 20 wide, and the earlier ones stay in the frame. The click at x +
    // 5 therefore meets only the newest.
    int x = 0;
    for (const Case& c : cases) {
        CControl* v = add(c.make(CRect(x, 0, x + 20, 20)));
        v->setValue(0.25f);
        // Cleared for each control, so the single report expected below must come from this click.
        editor.reports.clear();
        click({x + 5, 5}, W::Button::Right);
        ASSERT_EQ(editor.reports.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(editor.reports[0].value, c.reported) << c.name;
        EXPECT_FLOAT_EQ(v->getValue(), c.reported) << c.name << ": the listener restores it";
        // Locked while negative: no click of any button reaches it. The
        // field is the exception: a click sets it to 0 first.
        if (!v->isTypeOf("CTextEdit")) {
            click({x + 5, 5}, W::Button::Left);
            // Without the lock a second right click would report once more, turning -1.25 into -1
            // + 1.25 = 0.25.
            click({x + 5, 5}, W::Button::Right);
            EXPECT_EQ(editor.reports.size(), 1u) << c.name;
        }
        x += 20;
    }
    // Drops the test's reference only; the controls in the frame still hold theirs.
    b->forget();
}

// The constructor decides whether the mouse is on: it takes both a listener and a tag of 0 or
// more. `both` has tag 0, the lowest that passes. A label is made without a listener, so it starts
// with the mouse off whatever its tag.
TEST_F(Family, ControlsWithoutAListenerOrWithANegativeTagTakeNoMouse) {
    vgcControl none(CRect(0, 0, 10, 10), nullptr, 1), negative(CRect(0, 0, 10, 10), &editor, -1),
        both(CRect(0, 0, 10, 10), &editor, 0);
    vgcTextLabel label(CRect(0, 0, 10, 10), 1, 1, 0);
    EXPECT_FALSE(none.getMouseEnabled());
    EXPECT_FALSE(negative.getMouseEnabled());
    EXPECT_TRUE(both.getMouseEnabled());
    EXPECT_FALSE(label.getMouseEnabled());
    EXPECT_FLOAT_EQ(both.getWheelInc(), 0.05f);
    EXPECT_EQ(both.getDroppedFile(), nullptr);
    EXPECT_EQ(both.getOverlay(), nullptr);
    EXPECT_EQ(both.getControl(), &both);
    // isTypeOf() answers for the class itself and for its bases, up to CView.
    EXPECT_TRUE(both.isTypeOf("vgcControl") && both.isTypeOf("CControl") && both.isTypeOf("CView"));
}

// The event is coded into the value: a double click adds 5 and a file drop adds 7, so 0.4 is
// reported as 5.4 and 7.4. After the call the knob is back at 0.4, unlike after a right click,
// where the listener has to restore it.
TEST_F(Family, AKnobDoubleClickAndADropReportRaisedValuesForTheCallOnly) {
    CBitmap* b = strip(30, 57 * 30);
    auto* knob = add(new vgcAnimKnob(CRect(0, 0, 30, 30), &editor, 3, b));
    b->forget();
    knob->setValue(0.4f);
    // The first click drags (the knob follows the mouse until the release),
    // the second at once is a double click.
    ui.platform.press(*win, {15, 15});
    ui.platform.pump();
    ui.platform.release(*win, {15, 15});
    ui.platform.pump();
    // The first click may have turned the knob, so the start value is set again. The double click
    // then adds 5 to a known 0.4.
    knob->setValue(0.4f);
    click({15, 15});
    ASSERT_FALSE(editor.reports.empty());
    // Only the last report is checked, since the drag of the first click may have left reports of
    // its own.
    EXPECT_FLOAT_EQ(editor.reports.back().value, 5.4f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.4f);

    W::DragData files;
    files.types = W::DragData::kFiles;
    // Two files are dropped, but the listener is given only the first path.
    files.paths = {"/tmp/loop one.wav", "/tmp/second.wav"};
    editor.reports.clear();
    EXPECT_TRUE(drop({15, 15}, files));
    ASSERT_EQ(editor.reports.size(), 1u);
    EXPECT_FLOAT_EQ(editor.reports[0].value, 7.4f);
    EXPECT_EQ(editor.reports[0].dropped, "/tmp/loop one.wav");
    EXPECT_FLOAT_EQ(knob->getValue(), 0.4f);
    // The path pointed into the drag, which is gone.
    EXPECT_EQ(knob->getDroppedFile(), nullptr);

    // A listener that sets a value keeps it.
    editor.change = [](CControl* c, int32_t&, float&) { c->setValue(0.6f); };
    // The old value is put back only if the listener left the raised one alone. The hook has set
    // 0.6, so restoring 0.4 here would lose the listener's choice.
    EXPECT_TRUE(drop({15, 15}, files));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);
    // Removed before the next drops, which would otherwise run the hook again if one were
    // reported.
    editor.change = nullptr;

    // Text is refused and nothing is reported.
    W::DragData text;
    text.types = W::DragData::kText;
    text.text = u"hello";
    editor.reports.clear();
    EXPECT_FALSE(drop({15, 15}, text));
    EXPECT_TRUE(editor.reports.empty());

    // Without a listener a file is refused.
    auto* deaf = add(new vgcControl(CRect(40, 0, 60, 20), nullptr, 4));
    // The point lies in the new control, from 40 to 60, and clear of the knob, which ends at 30.
    // The refusal is thus the control's own.
    EXPECT_FALSE(drop({45, 5}, files));
    EXPECT_EQ(deaf->getDroppedFile(), nullptr);
    // Still empty since the clear before the text drop, so neither refused drop has reported
    // anything.
    EXPECT_TRUE(editor.reports.empty());
}

TEST_F(Family, TheKnobHas57FramesAFinerShiftDragAndTransparency) {
    // The height is 57 * 30 + 20 = 1730 rows. 1730 / 57 is 30 with 20 left over, and the spare
    // rows must not shift the frames.
    CBitmap* b = strip(30, 57 * 30 + 20);
    vgcAnimKnob knob(CRect(0, 0, 30, 30), &editor, 3, b);
    b->forget();
    EXPECT_EQ(knob.getFrameCount(), 57);
    EXPECT_EQ(knob.getFrameHeight(), 30);  // integer division
    EXPECT_FLOAT_EQ(knob.getZoomFactor(), 15.0f);
    EXPECT_TRUE(knob.getTransparency());
    knob.setValue(1.0f);
    // Value 1 shows the last frame, number 56 counted from 0, which starts at row 56 * 30 = 1680.
    EXPECT_TRUE(has(drawn(&knob), "bitmap 0 src 0,1680 dest 0,0,30,30 transparent"));
}

// The first row shows the rule. The left edge is the control's right less half the width, 130 - 20
// / 2 = 120, and the top is its bottom less the height of all lines, 80 - 3 * 9 = 53. The label's
// own rectangle is one line high, 53 to 62; the other lines are drawn below it.
TEST_F(Family, OverlaysArePlacedOverTheControlsBottomRight) {
    struct Case {
        CRect control;
        int32_t lines, width, lineHeight;
        CRect label;
    } cases[] = {
        {CRect(100, 50, 130, 80), 3, 20, 9, CRect(120, 53, 140, 62)},
        {CRect(100, 50, 130, 80), 3, -20, 9, CRect(120, 53, 140, 62)},
        {CRect(100, 50, 108, 80), 3, 20, 9, CRect(100, 53, 120, 62)},
        {CRect(100, 50, 108, 80), 3, -20, 9, CRect(98, 53, 118, 62)},
        // Taller than the control: it starts at the control's top.
        {CRect(0, 0, 40, 20), 3, 30, 10, CRect(25, 0, 55, 10)},
        {CRect(0, 0, 40, 20), 1, 10, -8, CRect(35, 20, 45, 28)},
    };
    // The control 8 wide shows what the width's sign does. Half of 20 would start the label at 108
    // - 10 = 98, left of the control. A positive width stops at the control's edge, 100; a
    // negative one keeps 98 and counts as 20 for the size. In the last row the negative line
    // height puts the label under the control, from 20 to 28.
    for (const Case& c : cases) {
        vgcControl v(c.control, &editor, 12);
        v.makeOverlay(c.lines, c.width, c.lineHeight);
        vgcTextLabel* o = v.getOverlay();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->getViewSize(), c.label) << c.control.left << " " << c.width;
        EXPECT_EQ(o->getLineCount(), c.lines);
        // The overlay carries the control's tag but has its mouse off.
        EXPECT_EQ(o->getTag(), 12);
        EXPECT_TRUE(o->getTransparency());
        EXPECT_FALSE(o->getMouseEnabled());
        EXPECT_EQ(o->getStyle(), kShadowText);
        EXPECT_EQ(o->getFont(), kVgcDefaultFont);
        EXPECT_EQ(o->getFontSize(), std::max(0, c.lineHeight));  // a negative size is kept out
        EXPECT_EQ(o->getShadowColor(), vgcColors::kOverlayShadow);
        for (int i = 0; i < c.lines; ++i) EXPECT_EQ(o->getLineColor(i), vgcColors::kOverlayLine[i]);
    }
    // A new overlay replaces the old one (the sanitizer build sees the old freed).
    vgcControl v(CRect(0, 0, 10, 10), &editor, 1);
    v.makeOverlay(1, 10, 10);
    v.makeOverlay(2, 10, 5);
    EXPECT_EQ(v.getOverlay()->getLineCount(), 2);
}

// A line's capacity is the size of its buffer with the closing zero, and 0 means that it has none.
// Such a line still reads as "", so callers never get a null pointer from a valid line.
TEST_F(Family, LabelLinesAllocateExactlyAndOnlyWhenTheyMust) {
    vgcTextLabel label(CRect(0, 0, 40, 10), 1, 3, 0);
    EXPECT_EQ(label.getLineCapacity(0), 0u);  // the empty text without a buffer
    // Cleared so that the check below sees the mark made by setLineText() and not one left from
    // the constructor.
    label.setDirty(false);
    label.setLineText(nullptr, 0);  // never had text: only marked dirty
    EXPECT_TRUE(label.isDirty());
    EXPECT_EQ(label.getLineCapacity(0), 0u);
    EXPECT_STREQ(label.getLineText(0), "");

    // Four letters and the closing zero make 5. The shorter "ab" then needs 3 and goes into the
    // same buffer.
    label.setLineText("abcd", 0);
    EXPECT_EQ(label.getLineCapacity(0), 5u);
    label.setLineText("ab", 0);  // fits: kept
    EXPECT_EQ(label.getLineCapacity(0), 5u);
    EXPECT_STREQ(label.getLineText(0), "ab");
    // With a buffer present, null empties the text and keeps the 5 bytes for later use.
    label.setLineText(nullptr, 0);
    EXPECT_STREQ(label.getLineText(0), "");
    EXPECT_EQ(label.getLineCapacity(0), 5u);
    label.setLineNumber(-42, 1);
    EXPECT_STREQ(label.getLineText(1), "-42");
    label.setLineText("xyz", 2);

    label.setLineCount(1);
    EXPECT_EQ(label.getLineCapacity(1), 0u);
    EXPECT_EQ(label.getLineCapacity(2), 0u);
    label.setLineText("ignored", 2);
    EXPECT_EQ(label.getLineCapacity(2), 0u);
    label.setLineCount(3);  // allocates nothing
    EXPECT_EQ(label.getLineCapacity(2), 0u);
    label.setLineText("z", 2);
    EXPECT_EQ(label.getLineCapacity(2), 2u);
    label.setLineNumber(5, 3);  // no fourth line
    label.clearLines();
    EXPECT_STREQ(label.getLineText(2), "");
}

// An id that is not accepted, here 8 and 20, falls back to the default font, and a negative size
// becomes 0.
TEST_F(Family, FontAndSizeRules) {
    struct Case {
        int32_t id, size;
        int32_t font, fontSize;
    } cases[] = {{2, 14, 2, 14},
                 {8, 9, kVgcDefaultFont, 9},
                 {3, -1, 3, 0},
                 {20, -5, kVgcDefaultFont, 0},
                 {0, 0, 0, 0}};
    for (const Case& c : cases) {
        vgcTextLabel label(CRect(0, 0, 40, 10), 1, 1, 0);
        label.setDirty(false);
        label.setFontAndSize(c.id, c.size);
        EXPECT_EQ(label.getFont(), c.font) << c.id;
        EXPECT_EQ(label.getFontSize(), c.fontSize) << c.id;
        // The dirty mark follows the font and not the size. Ids 8 and 20 both end at the default
        // font and store sizes 9 and 0, yet neither label becomes dirty.
        EXPECT_EQ(label.isDirty(), c.font != kVgcDefaultFont) << c.id;
    }
    vgcTextLabel label(CRect(0, 0, 40, 10), 1, 1, 0);
    label.setDirty(false);
    // A new line already has this colour, so setting it again asks for no redraw.
    label.setLineColor(vgcColors::kText, 0);  // unchanged
    EXPECT_FALSE(label.isDirty());
    label.setLineColor(kRedCColor, 0);
    EXPECT_TRUE(label.isDirty());
}

TEST_F(Family, ALabelDrawsItsCellsInBandsBelowItselfWithAnOutlinedText) {
    vgcTextLabel label(CRect(10, 20, 50, 30), 1, 3, kShadowText);
    // The margins are left, top, right and bottom: 10 + 1 = 11, 20 + 2 = 22, 50 - 3 = 47 and 30 -
    // 1 = 29 give the first cell.
    label.setMargins(1, 2, 3, 1);
    label.setTextOffset(2, -1);
    label.setLineText("A", 0);
    label.setLineText("C", 2);
    const std::vector<std::string> lines = drawn(&label);
    // The order matters as much as the lines. All cells are filled before any text, so no fill can
    // cover text moved into a neighbouring band. Each text comes as four copies, one pixel left,
    // right, up and down, and then itself on top.
    const std::vector<std::string> expected = {
        // Cells: W 40 - 4, H 10 - 3, one band of 10 each.
        "fillRect 11,22,47,29",
        "fillRect 11,32,47,39",
        "fillRect 11,42,47,49",
        // Line 0 moved by the text offset, outlined.
        "string \"A\" 12,21,48,28 align 1",
        "string \"A\" 14,21,50,28 align 1",
        "string \"A\" 13,20,49,27 align 1",
        "string \"A\" 13,22,49,29 align 1",
        "string \"A\" 13,21,49,28 align 1",
        // Line 1 is empty: no text.
        "string \"C\" 12,41,48,48 align 1",
        "string \"C\" 14,41,50,48 align 1",
        "string \"C\" 13,40,49,47 align 1",
        "string \"C\" 13,42,49,49 align 1",
        "string \"C\" 13,41,49,48 align 1",
    };
    EXPECT_EQ(lines, expected);

    // Margins larger than the label extend the cell from its corner.
    vgcTextLabel odd(CRect(0, 0, 10, 10), 1, 1, 0);
    // The right edge becomes 10 - 14 = -4, left of the left edge 0. The cell is drawn with the two
    // in order, from -4 to 0.
    odd.setMargins(0, 0, 14, 0);
    EXPECT_EQ(drawn(&odd), (std::vector<std::string>{"fillRect -4,0,0,10"}));
    // A transparent label fills no cells, and this one has no text either, so nothing is left to
    // draw.
    odd.setTransparency(true);
    EXPECT_TRUE(drawn(&odd).empty());
}

TEST_F(Family, ALabelWithDoubleClickStyleReportsPlusFiveAndStaysRaised) {
    auto* label = add(new vgcTextLabel(CRect(0, 0, 40, 10), 5, 1, kDoubleClickStyle));
    // A label starts without a listener and with the mouse off. Both have to be set before it can
    // report a click.
    label->setListener(&editor);
    label->setMouseEnabled(true);
    label->setValue(0.5f);
    click({5, 5});
    ASSERT_EQ(editor.reports.size(), 1u);
    EXPECT_FLOAT_EQ(editor.reports[0].value, 0.5f);
    click({5, 5});  // the second press at once is a double click
    ASSERT_EQ(editor.reports.size(), 2u);
    EXPECT_FLOAT_EQ(editor.reports[1].value, 5.5f);
    // The knob puts its value back after the call, but a label does not: 0.5 + 5 stays until the
    // listener sets something else.
    EXPECT_FLOAT_EQ(label->getValue(), 5.5f);  // the listener lowers it
}

// Frames 0 to 3 belong to the value and the flags' frames follow them. A set flag wins over the
// value, and among several the highest bit wins: flags 0x3 show 4 + 1 = 5 whatever the value is.
TEST_F(Family, ASwitchShowsTheFrameOfItsValueOrOfItsHighestFlag) {
    // Six frames of 20 rows, four for the value and two for the flags, and 3 spare rows that no
    // frame may reach.
    CBitmap* b = strip(20, 6 * 20 + 3);
    vgcOnOffSwitch sw(CRect(0, 0, 20, 20), &editor, 1, b);
    b->forget();
    EXPECT_EQ(sw.flagCount, 0);
    EXPECT_EQ(sw.flags, 0u);
    // The count has to be set by hand, as it starts at 0. Bits at or past it are ignored: 0x4 is
    // bit 2, so value 1 still shows frame 3.
    sw.flagCount = 2;
    struct Case {
        float value;
        uint32_t flags;
        int32_t frame;
    } cases[] = {{0, 0, 0},   {0.33f, 0, 1}, {0.66f, 0, 2}, {1, 0, 3},  {2, 0, 3},
                 {1, 0x2, 5}, {0, 0x3, 5},   {0, 0x1, 4},   {1, 0x4, 3}};  // bit 2 is past flagCount
    for (const Case& c : cases) {
        sw.setValue(c.value);
        sw.flags = c.flags;
        EXPECT_EQ(sw.frameIndex(), c.frame) << c.value << " " << c.flags;
        EXPECT_TRUE(has(drawn(&sw), "bitmap 0 src 0," + std::to_string(20 * c.frame) + " dest 0,0,20,20"))
            << c.value << " " << c.flags;
    }
    sw.flags = 0;
    sw.setDirty(false);
    sw.setFlag(1, true);
    EXPECT_TRUE(sw.isFlagSet(1));
    EXPECT_TRUE(sw.isDirty());
    sw.setFlag(1, false);
    EXPECT_FALSE(sw.isFlagSet(1));
    // `flags` has 32 bits, and shifting by 40 would be undefined in C++, so the index must be
    // turned away before any shift.
    sw.setFlag(40, true);  // no such bit
    EXPECT_EQ(sw.flags, 0u);
}

// While held, the switch shows a value between its two states: 0.33 on the way from off to on and
// 0.66 on the way back. Only a release inside makes the change and reports it; one outside brings
// the old value back in silence.
TEST_F(Family, ASwitchTogglesOnlyWhenReleasedInside) {
    CBitmap* b = strip(20, 80);
    auto* sw = add(new vgcOnOffSwitch(CRect(0, 0, 20, 20), &editor, 1, b));
    b->forget();
    std::vector<float> seen;  // the value as each redraw finds it
    // Outside: back to 0, nothing reported.
    ui.platform.press(*win, {5, 5});
    ui.platform.pump();
    // Read while the button is still down, so this is the held value and not the result.
    seen.push_back(sw->getValue());
    ui.platform.move(*win, {50, 50});
    ui.platform.release(*win, {50, 50});
    ui.platform.pump();
    EXPECT_EQ(seen, (std::vector<float>{0.33f}));
    EXPECT_FLOAT_EQ(sw->getValue(), 0.0f);
    EXPECT_TRUE(editor.reports.empty());
    // Inside: on, reported once.
    ui.platform.press(*win, {5, 5});
    ui.platform.pump();
    ui.platform.move(*win, {50, 50});
    ui.platform.pump();
    EXPECT_FLOAT_EQ(sw->getValue(), 0.0f);  // outside while held: shown as it was
    // Back inside before the release: leaving the control for a while does not cancel the press.
    ui.platform.move(*win, {19, 19});
    ui.platform.release(*win, {20, 20});  // the edge counts as inside
    ui.platform.pump();
    EXPECT_FLOAT_EQ(sw->getValue(), 1.0f);
    ASSERT_EQ(editor.reports.size(), 1u);
    EXPECT_FLOAT_EQ(editor.reports[0].value, 1.0f);
    // From on, the press shows 0.66 and the release turns it off.
    ui.platform.press(*win, {5, 5});
    ui.platform.pump();
    seen.push_back(sw->getValue());
    ui.platform.release(*win, {5, 5});
    ui.platform.pump();
    EXPECT_FLOAT_EQ(seen.back(), 0.66f);
    EXPECT_FLOAT_EQ(sw->getValue(), 0.0f);
    // One report for each finished switch, on and then off. The held values 0.33 and 0.66 were not
    // reported.
    EXPECT_EQ(editor.reports.size(), 2u);
}

TEST_F(Family, BitmapControlsDrawThemselvesThenTheirOverlay) {
    CBitmap* b = strip(20, 80);
    vgcOnOffButton on(CRect(0, 0, 20, 20), &editor, 1, b);
    vgcKickButton kick(CRect(0, 0, 20, 20), &editor, 1, 20, b);
    vgcMovieBitmap movie(CRect(0, 0, 20, 20), &editor, 1, 4, 20, b);
    vgcArea area(CRect(0, 0, 20, 20), &editor, 1);
    vgcControl plain(CRect(0, 0, 20, 20), &editor, 1);
    b->forget();
    // The overlay belongs to the shared base, so all five can be given one, even the two that
    // never draw it.
    for (vgcCommon* c : std::initializer_list<vgcCommon*>{&on, &kick, &movie, &area, &plain}) {
        c->makeOverlay(1, 10, 8);
        c->getOverlay()->setLineText("7", 0);
    }
    // The overlay's place follows from makeOverlay(1, 10, 8): left 20 - 10 / 2 = 15, top 20 - 1 *
    // 8 = 12.
    const std::string text = "string \"7\" 15,12,25,20 align 1";
    on.setValue(1);
    std::vector<std::string> l = drawn(&on);
    // One bitmap and the five strings of an outlined text. The overlay comes last, so it lies over
    // the picture.
    ASSERT_EQ(l.size(), 6u);
    // The button has two frames, each 80 / 2 = 40 rows high, and value 1 shows the second.
    EXPECT_EQ(l[0], "bitmap 0 src 0,40 dest 0,0,20,20");
    EXPECT_EQ(l.back(), text);
    l = drawn(&kick);
    EXPECT_EQ(l[0], "bitmap 0 src 0,0 dest 0,0,20,20");
    EXPECT_EQ(l.back(), text);
    movie.setValue(1);
    l = drawn(&movie);
    // Four frames of 20 rows, so value 1 shows frame 3, which starts at row 60.
    EXPECT_EQ(l[0], "bitmap 0 src 0,60 dest 0,0,20,20");
    // Hidden below 0, but for the overlay.
    movie.setValue(-1);
    l = drawn(&movie);
    EXPECT_EQ(l.size(), 5u);
    EXPECT_EQ(l.back(), text);
    // The area and the plain control draw no overlay.
    EXPECT_TRUE(drawn(&area).empty());  // transparent, no bitmap
    area.setTransparency(false);
    area.fillColor = kRedCColor;
    // With transparency off the area fills itself with its colour, and the single line shows that
    // its overlay is still left out.
    EXPECT_EQ(drawn(&area), (std::vector<std::string>{"fillRect 0,0,20,20"}));
    EXPECT_TRUE(drawn(&plain).empty());
}

TEST_F(Family, PlainClicksReachTheListenerWithTheValue) {
    auto* area = add(new vgcArea(CRect(0, 0, 20, 20), &editor, 8));
    // No bitmap is given here: the mouse works without one.
    auto* movie = add(new vgcMovieBitmap(CRect(20, 0, 40, 20), &editor, 9, 4, 20, nullptr));
    auto* kick = add(new vgcKickButton(CRect(40, 0, 60, 20), &editor, 10, 20, nullptr));
    area->setValue(0.5f);
    movie->setValue(0.25f);
    // The middle button reaches the area's listener just as the left one does, with the plain
    // value.
    click({5, 5}, W::Button::Middle);
    click({25, 5});
    ASSERT_EQ(editor.reports.size(), 2u);
    EXPECT_EQ(editor.reports[0].tag, 8);
    EXPECT_FLOAT_EQ(editor.reports[0].value, 0.5f);
    EXPECT_EQ(editor.reports[1].tag, 9);
    EXPECT_FLOAT_EQ(editor.reports[1].value, 0.25f);
    // The kick button goes through the kit's press: 1 while held, then 0.
    editor.reports.clear();
    ui.platform.press(*win, {45, 5});
    ui.platform.pump();
    EXPECT_FLOAT_EQ(kick->getValue(), 1.0f);  // held: the press returned
    ui.platform.release(*win, {45, 5});
    ui.platform.pump();
    // At least two, as the count of reports between press and release is left open. Only the
    // first, 1, and the last, 0, are fixed.
    ASSERT_GE(editor.reports.size(), 2u);
    EXPECT_FLOAT_EQ(editor.reports.front().value, 1.0f);
    EXPECT_FLOAT_EQ(editor.reports.back().value, 0.0f);
    EXPECT_FLOAT_EQ(kick->getValue(), 0.0f);
}

}  // namespace
