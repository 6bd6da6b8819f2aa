// Text edits over the scripted native edit: how editing starts, how it
// ends and commits, the decimal format, the sliding drag, keys and wheel,
// and the proxy of another control.
#include <gtest/gtest.h>

#include "mvui/controls/TextEdit.h"
#include "mvui/testing/FakeTextEdit.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/tests/ControlHelpers.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUiTest;

namespace {

// The box fills the 300 by 200 frame, and the edits are added to the box rather than to the frame,
// so focus changes also show up in the box's log. Members are destroyed in reverse order, so the
// frame goes before the listener, the fakes and the support object it may still reach.
struct EditFixture : ::testing::Test {
    ScopedTestSupport support;
    ScopedFakeTextEdits fakes;
    RecordingListener l;
    Log log;  // outlives the frame, which still notifies at its close
    HeadlessFrame f{300, 200};
    MvLib::SharedRef<Box> box = make<Box>(&log, "box");
    void SetUp() override {
        box->setViewSize(Rect(0, 0, 300, 200));
        f->addView(box.get());
    }
    // Gives an edit with tag 9, the number seen in "begin 9" and "end 9", already attached to the
    // box. Two edits of one test share the same rectangle, which does no harm because the tests
    // address them directly and not by mouse position through the frame.
    MvLib::SharedRef<TextEdit> edit(uint32_t flags, std::u16string text = u"abc") {
        auto e = make<TextEdit>(&l, 9, std::move(text), 0, flags);
        e->setViewSize(Rect(10, 20, 110, 40));
        box->addView(e.get());
        return e;
    }
};

// Opening depends on two flag bits together. 0x2000 asks for a double click, and 0x1 adds Shift to
// that demand but changes nothing on its own, as the last row shows with a plain click.
TEST_F(EditFixture, StartRules) {
    struct Case {
        uint32_t flags;
        ButtonState buttons;
        bool opens;
    } cases[] = {
        {0, kLButton, true},
        {0, kRButton, false},
        {0x2000, kLButton, false},
        {0x2000, kLButton | kDoubleClick, true},
        {0x2001, kLButton | kDoubleClick, false},  // needs Shift too
        {0x2001, kLButton | kShift, false},        // and the double click
        {0x2001, kLButton | kShift | kDoubleClick, true},
        {0x1, kLButton, true},
    };
    for (const Case& c : cases) {
        auto e = edit(c.flags);
        EXPECT_EQ(e->onMouseDown(Point(20, 25), c.buttons), c.opens ? kMouseHandled : kMouseNotHandled)
            << std::hex << c.flags << " " << c.buttons;
        EXPECT_EQ(bool(e->nativeEdit), c.opens);
        // Removing the view must close the native edit too, otherwise an open one would outlive
        // its place in the tree.
        box->removeView(e.get());
        EXPECT_FALSE(e->nativeEdit);
    }
    // Taking the focus opens it, unless double clicks start editing.
    auto plain = edit(0);
    f->setFocusView(plain.get());
    ASSERT_TRUE(plain->nativeEdit);
    const FakeTextEdit& fake = *fakes.last();
    EXPECT_EQ(fake.request.text, u"abc");
    EXPECT_EQ(fake.request.maxLength, 255);
    EXPECT_EQ(fake.request.rect, Rect(10, 20, 110, 40));
    // The focused edit answers a click with 1 (already editing).
    EXPECT_EQ(plain->onMouseDown(Point(20, 25), kLButton), kMouseNotHandled);
    auto dbl = edit(0x2000);
    f->setFocusView(dbl.get());
    // With 0x2000 the focus alone opens nothing, yet taking it still closes the edit that had it
    // before.
    EXPECT_FALSE(dbl->nativeEdit);
    EXPECT_FALSE(plain->nativeEdit);  // the focus moved away
}

TEST_F(EditFixture, ReturnEscapeFocusLossAndTab) {
    auto e = edit(0);
    e->textInsets = Point(2, 3);
    auto next = edit(0, u"next");
    f->setFocusView(e.get());
    // The insets shrink the rectangle on both sides: 10+2, 20+3, 110-2 and 40-3 give 12, 23, 108,
    // 37.
    EXPECT_EQ(fakes.last()->request.rect, Rect(12, 23, 108, 37));
    fakes.last()->replaceAll(u"typed");
    // Empties both records of what opening produced, so the checks below see only the effect of
    // Escape.
    log.take();
    l.take();
    fakes.last()->pressEscape();
    EXPECT_FALSE(e->nativeEdit);
    // Escape drops the typed text, and since nothing changed the listener hears nothing, not even
    // an empty pair of brackets.
    EXPECT_EQ(e->getText(), u"abc");
    EXPECT_TRUE(l.take().empty());
    EXPECT_EQ(log.take(), (std::vector<std::string>{"box kMsgOldFocusView", "box LooseFocus"}));
    // Return with the same text: nothing reported.
    f->setFocusView(nullptr);
    f->setFocusView(e.get());
    fakes.last()->pressReturn();
    EXPECT_TRUE(l.take().empty());
    // Return with a new text commits between the brackets.
    f->setFocusView(e.get());
    // The fake types at the end of the text, so "abc" becomes "abcX".
    fakes.last()->type(u"X");
    fakes.last()->pressReturn();
    EXPECT_EQ(e->getText(), u"abcX");
    // The change is reported although the value stays 0: without a number format only the text
    // carries the edit.
    EXPECT_EQ(l.take(), (Calls{"begin 9", "changed 0", "end 9"}));
    EXPECT_EQ(f->getFocusView(), nullptr);
    // Focus loss commits unless told not to.
    f->setFocusView(e.get());
    fakes.last()->type(u"Y");
    fakes.last()->loseFocus();
    EXPECT_EQ(e->getText(), u"abcXY");
    // With this off, losing the focus acts like Escape on the text: the "Z" is dropped and "abcXY"
    // stays.
    e->acceptOnFocusLoss = false;
    f->setFocusView(e.get());
    fakes.last()->type(u"Z");
    fakes.last()->loseFocus();
    EXPECT_EQ(e->getText(), u"abcXY");
    // Tab moves the focus through the frame, committing as focus loss does.
    e->acceptOnFocusLoss = true;
    f->setFocusView(e.get());
    fakes.last()->type(u"T");
    // The 1 says that the key was used. The commit of the old edit and the opening of the next one
    // both happen inside this call.
    EXPECT_EQ(fakes.last()->pressTab(), 1);
    EXPECT_EQ(f->getFocusView(), next.get());
    EXPECT_EQ(e->getText(), u"abcXYT");
    EXPECT_TRUE(next->nativeEdit);
    // The key handler's own answers.
    EXPECT_EQ(next->onKeyDown(KeyCode{'q', 0, 0}), 0);
    EXPECT_EQ(e->onKeyDown(KeyCode{0, kVKeyReturn, 0}), -1);  // not editing
    // An open edit swallows the wheel, so nothing behind it moves while the user types. A closed
    // one lets it pass.
    EXPECT_TRUE(next->onWheel(Point(), kVerticalWheel, 1, 0));
    EXPECT_FALSE(e->onWheel(Point(), kVerticalWheel, 1, 0));
}

TEST_F(EditFixture, FilterAndLiveUpdate) {
    auto e = edit(0, u"");
    e->charFilter = [](char16_t ch) { return ch != u'/' && ch != u'?'; };
    e->liveUpdate = true;
    f->setFocusView(e.get());
    fakes.last()->type(u"a/b?");
    EXPECT_EQ(e->getText(), u"ab");
    // Four characters are typed but only "a" and "b" pass the filter. Each accepted one commits by
    // itself, and the refused ones cause no notification.
    EXPECT_EQ(l.take(), (Calls{"begin 9", "changed 0", "end 9", "begin 9", "changed 0", "end 9"}));
}

TEST_F(EditFixture, DecimalFormatKeepsTheTextAndClamps) {
    auto e = edit(0, u"");
    TextEdit::setDecimalFormat(*e);
    e->setValue(0.5);
    EXPECT_EQ(e->getText(), u"0.50");
    f->setFocusView(e.get());
    // The number is read from the front, 3.7, and limited to the maximum of 1.0. The text stays as
    // typed, because a commit does not format it anew.
    fakes.last()->replaceAll(u"3.7abc");
    fakes.last()->pressReturn();
    EXPECT_EQ(e->value, 1.0);
    EXPECT_EQ(e->getText(), u"3.7abc");
    // Setting even the same value writes the text from the value again, which is what replaces
    // "3.7abc" by "1.00".
    e->setValue(e->value);
    EXPECT_EQ(e->getText(), u"1.00");
    // Leading blanks, a sign, an exponent and trailing letters are accepted. Text without a
    // number, "nan" and a number too large for a double are refused, and v is then expected to
    // hold the 0 it started with.
    struct Case {
        std::u16string text;
        bool read;
        double value;
    } cases[] = {{u"0.25", true, 0.25}, {u" -2e-1x", true, -0.2}, {u"+.5", true, 0.5}, {u"abc", false, 0},
                 {u"", false, 0},       {u"nan", false, 0},       {u"1e999", false, 0}};
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(TextEdit::parseDecimal(c.text, v), c.read);
        EXPECT_DOUBLE_EQ(v, c.value);
    }
    // An open edit shows a value set from outside.
    f->setFocusView(e.get());
    // The open native edit must follow, or a later commit would write the old text back over the
    // new value.
    e->setValue(0.25);
    EXPECT_EQ(fakes.last()->getText(), u"0.25");
}

TEST_F(EditFixture, ByteAndIntegerFormats) {
    auto e = edit(0, u"");
    // The wide range keeps the control's clamping out of the way, so the results below come from
    // the formats alone.
    e->min = -1000;
    e->max = 1000;
    TextEdit::setByteFormat(*e);
    e->setValue(200.7);
    // The fraction is cut to 200, which as a signed byte is 200 - 256 = -56.
    EXPECT_EQ(e->getText(), u"-56");
    TextEdit::setIntFormat(*e);
    e->setValue(-200.7);
    // Cut toward zero; rounding down would give -201.
    EXPECT_EQ(e->getText(), u"-200");
    f->setFocusView(e.get());
    fakes.last()->replaceAll(u" 5000 left");
    fakes.last()->pressReturn();
    EXPECT_EQ(e->value, 1000.0);  // the control clamps, the parser does not
    // The limits are those of a signed 32-bit integer: its lowest value is read, one above its
    // highest is refused. Blanks may precede the sign but not separate it from the digits.
    struct Case {
        std::u16string text;
        bool read;
        double value;
    } cases[] = {{u"\t-12x", true, -12},    {u"+7", true, 7},   {u"-2147483648", true, -2147483648.0},
                 {u"2147483648", false, 0}, {u"- 1", false, 0}, {u"", false, 0}};
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(TextEdit::parseInt(c.text, v), c.read);
        EXPECT_EQ(v, c.value);
    }
}

TEST_F(EditFixture, DrawShowsTextOrDashesAndNothingWhileEditing) {
    auto e = edit(0);
    auto draw = [&] {
        RecordingContext ctx(Rect(0, 0, 300, 200));
        e->draw(ctx);
        for (const Call& c : ctx.calls)
            if (c.op.starts_with("drawString")) return c.text;
        return std::u16string(u"<none>");
    };
    EXPECT_EQ(draw(), u"abc");
    e->setEnabled(false);
    EXPECT_EQ(draw(), u"--");
    e->setEnabled(true);
    // Opened directly, which shows that the drawing depends on the open native edit and not on the
    // focus.
    e->openNativeEdit();
    EXPECT_EQ(draw(), u"<none>");
}

// Adds a sliding edit with tag 4 to the base fixture. The base set-up runs first, and the listener
// is emptied last so that the starting value of 0.5 leaves no trace in the tests.
struct SlidingFixture : EditFixture {
    MvLib::SharedRef<SlidingTextEdit> s = SlidingTextEdit::create(&l, 4, u"", 0);
    void SetUp() override {
        EditFixture::SetUp();
        s->setViewSize(Rect(100, 100, 160, 120));
        box->addView(s.get());
        s->setValue(0.5);
        l.take();
    }
};

// The axis with the larger distance decides, right and up being positive. Ten units make a step of
// 0.1, or 0.01 with Shift, and fractions of a step are cut: 25 units give 0.2. Exactly 10 units
// are still too few.
TEST_F(SlidingFixture, DragStepsByTheLargerDirection) {
    EXPECT_EQ(s->styleFlags, 0x2000u);
    struct Case {
        Point to;
        ButtonState buttons;
        double change;
        bool anchorMoves;
    } cases[] = {{Point(125, 100), kLButton, 0.2, true},  {Point(125, 100), kLButton | kShift, 0.02, true},
                 {Point(110, 100), kLButton, 0.0, false}, {Point(112, 85), kLButton, 0.1, true},
                 {Point(100, 130), kLButton, -0.3, true}, {Point(50, 110), kLButton, -0.5, true}};
    for (const Case& c : cases) {
        s->setValue(0.5);
        EXPECT_EQ(s->onMouseDown(Point(100, 100), kLButton), kMouseHandledCapture);
        EXPECT_EQ(s->onMouseMoved(c.to, c.buttons), kMouseHandledCapture);
        EXPECT_NEAR(s->value - 0.5, c.change, 1e-7) << c.to.x << "," << c.to.y;
        // After a step the anchor jumps to the mouse itself, so the 5 units left over from 25 are
        // not carried on.
        EXPECT_EQ(s->dragAnchor, c.anchorMoves ? c.to : Point(100, 100));
        EXPECT_EQ(s->onMouseUp(c.to, kLButton), kMouseHandledCapture);
    }
    // Small moves add up: the anchor stays until a step is taken.
    l.take();
    s->setValue(0.5);
    s->onMouseDown(Point(100, 100), kLButton);
    // 6 units take no step and leave the anchor at 100, so the next move counts 11 and takes one.
    // Had the anchor followed, only 5 would remain.
    s->onMouseMoved(Point(106, 100), kLButton);
    s->onMouseMoved(Point(111, 100), kLButton);
    s->onMouseUp(Point(111, 100), kLButton);
    EXPECT_NEAR(s->value, 0.6, 1e-7);
    // The outer brackets span the whole drag from press to release, the inner pair belongs to the
    // single step.
    EXPECT_EQ(l.take(), (Calls{"begin 4", "begin 4", "changed 0.6", "end 4", "end 4"}));
    // A single click drags; only a double click opens the native edit.
    EXPECT_FALSE(s->nativeEdit);
    EXPECT_EQ(s->onMouseDown(Point(100, 100), kLButton | kDoubleClick), kMouseHandled);
    EXPECT_TRUE(s->nativeEdit);
    EXPECT_EQ(s->onMouseMoved(Point(150, 100), kLButton), kMouseNotHandled);
    // Control-click: the default inside one pair of brackets.
    s->looseFocus();
    l.take();
    EXPECT_EQ(s->onMouseDown(Point(100, 100), kLButton | kControl), kMouseHandled);
    EXPECT_EQ(l.take(), (Calls{"begin 4", "changed 0.5", "end 4"}));
    EXPECT_EQ(s->onMouseDown(Point(100, 100), kRButton), kMouseNotHandled);
}

TEST_F(SlidingFixture, KeysAndWheelWithTheFocus) {
    // The point lies inside the control, yet without the focus the wheel is refused and the value
    // stays.
    EXPECT_FALSE(f.wheel(110, 110, 1));
    EXPECT_EQ(s->value, 0.5);
    f->setFocusView(s.get());
    EXPECT_FALSE(s->nativeEdit);
    EXPECT_TRUE(f.wheel(110, 110, 1));
    EXPECT_NEAR(s->value, 0.6, 1e-7);
    EXPECT_TRUE(f.wheel(110, 110, 1, kVerticalWheel, kShift));
    EXPECT_NEAR(s->value, 0.61, 1e-7);
    EXPECT_EQ(s->onKeyDown(KeyCode{0, kVKeyDown, 0}), 1);
    EXPECT_NEAR(s->value, 0.51, 1e-7);
    // The 1 in the key's last field selects the fine step, so Right adds 0.01 where the plain Down
    // key took off 0.1.
    EXPECT_EQ(s->onKeyDown(KeyCode{0, kVKeyRight, 1}), 1);
    EXPECT_NEAR(s->value, 0.52, 1e-7);
    EXPECT_EQ(s->onKeyDown(KeyCode{0, kVKeyHome, 0}), -1);
    EXPECT_EQ(s->getText(), u"0.52");
}

// The target has a listener of its own, so calls made for it cannot be confused with those of the
// proxy's tag 31.
TEST_F(EditFixture, ProxyShowsAndEditsItsTarget) {
    RecordingListener targetListener;
    auto target = make<Control>(&targetListener, 30);
    target->min = 0;
    target->max = 2;
    target->setValue(1.5);
    auto p = make<SlidingTextProxy>(target.get(), 31, 0);
    p->setViewSize(Rect(0, 100, 60, 120));
    box->addView(p.get());
    EXPECT_EQ(p->max, 2.0);
    RecordingContext ctx(Rect(0, 0, 300, 200));
    // Drawing is the moment the proxy fetches the target's value, so its text is checked only
    // after a draw.
    p->draw(ctx);
    EXPECT_EQ(p->value, 1.5);
    EXPECT_EQ(p->getText(), u"1.50");
    p->setDirty(false);
    target->setValue(0.25);  // changed elsewhere
    // The target's change has to mark the proxy dirty, otherwise no redraw would come to fetch the
    // new value.
    EXPECT_TRUE(p->isDirty());
    p->draw(ctx);
    EXPECT_EQ(p->getText(), u"0.25");
    // A drag step goes to the target and its listener, bracketed.
    p->onMouseDown(Point(0, 110), kLButton);
    p->onMouseMoved(Point(25, 110), kLButton);
    p->onMouseUp(Point(25, 110), kLButton);
    // Two steps of 0.1 on top of 0.25. The step is not scaled to the target's range of 0 to 2.
    EXPECT_NEAR(target->value, 0.45, 1e-7);
    EXPECT_EQ(targetListener.take(), (Calls{"begin 30", "begin 30", "changed 0.45", "end 30", "end 30"}));
    EXPECT_FALSE(target->isEditing());
}

}  // namespace
