// Sliders: the track's mapping, the inverted vertical slider and its
// handle, fine drags with Shift, the default click, the wheel with and
// without the focus, and the numeric slider's value text and edit box
// through the scripted native edit.
#include <gtest/gtest.h>

#include "mvui/controls/Sliders.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/FakeTextEdit.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/testing/TestStyle.h"
#include "mvui/tests/ControlHelpers.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUiTest;

namespace {

MvLib::SharedRef<MultiBitmap> strip(double w, double frameHeight, int frames) {
    return MvLib::makeRef<MultiBitmap>(testBitmap(w, frameHeight * frames).get(), frames);
}

std::vector<std::u16string> texts(const RecordingContext& ctx) {
    std::vector<std::u16string> out;
    for (const Call& c : ctx.calls)
        if (c.op == "drawString") out.push_back(c.text);
    return out;
}

struct SliderFixture : ::testing::Test {
    ScopedTestSupport support;
    HeadlessFrame f{300, 300};
    RecordingListener l;
    MvLib::SharedRef<MultiBitmap> film = strip(102, 20, 31);
};

TEST_F(SliderFixture, NewSliders) {
    auto s = Slider::create(&l, 1);
    AnimSlider a(&l, 2);
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, s->typeId), "slider");
    EXPECT_EQ(s->sliderStyle, 0x42);
    EXPECT_EQ(a.sliderStyle, 9);
    EXPECT_EQ(s->handleSize, Point(2, 2));
    EXPECT_TRUE(s->isFocusable());
    EXPECT_EQ(s->styleFlags, 0u);
}

TEST_F(SliderFixture, HorizontalTrackOf102Pixels) {
    AnimSlider a(&l, 2);
    a.setViewSize(Rect(10, 0, 122, 20));
    a.trackInset = Point(5, 0);  // the track runs from 15 to 117
    struct Case {
        double x, value;
    } cases[] = {{15, 0}, {65, 0.5}, {115, 1}, {200, 1}, {0, 0}, {40, 0.25}};
    for (const Case& c : cases) {
        a.value = 0.75;
        EXPECT_EQ(a.onMouseDown(Point(c.x, 10), kLButton), kMouseHandledCapture);
        EXPECT_DOUBLE_EQ(a.value, c.value) << c.x;
        EXPECT_EQ(a.onMouseUp(Point(c.x, 10), kLButton), kMouseHandledCapture);
        EXPECT_FALSE(a.isEditing());
    }
    // Every press is bracketed; a change only where the value moved.
    const Calls calls = l.take();
    EXPECT_EQ(calls.front(), "begin 2");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "end 2"), 6);
    // The frame of the film follows the value, whatever the inversion.
    a.setBackground(film.get());
    a.value = 0.5;
    RecordingContext ctx(Rect(0, 0, 300, 300));
    a.draw(ctx);
    ASSERT_EQ(ctx.calls.size(), 1u);
    EXPECT_EQ(ctx.calls[0].src.top, 15 * 20);
    // Other buttons are not taken, and a move without a drag does nothing.
    EXPECT_EQ(a.onMouseDown(Point(65, 10), kRButton), kMouseNotHandled);
    a.onMouseMoved(Point(15, 10), kLButton);
    EXPECT_EQ(a.value, 0.5);
}

TEST_F(SliderFixture, InvertedVerticalSliderHasItsMaximumAtTheTop) {
    auto s = Slider::create(&l, 3);
    auto track = strip(20, 110, 1);
    auto knob = testBitmap(20, 10);
    s->setViewSize(Rect(0, 0, 20, 110));
    s->setBackground(track.get());
    s->handle = knob.get();
    s->handleSize = Point(20, 10);
    // The handle's centre follows the pointer one pixel short: 4 is the top.
    s->onMouseDown(Point(10, 4), kLButton);
    EXPECT_EQ(s->value, 1.0);
    s->onMouseMoved(Point(10, 104), kLButton);
    EXPECT_EQ(s->value, 0.0);
    s->onMouseMoved(Point(10, 54), kLButton);
    EXPECT_DOUBLE_EQ(s->value, 0.5);
    s->onMouseUp(Point(10, 54), kLButton);
    EXPECT_EQ(l.take(), (Calls{"begin 3", "changed 1", "changed 0", "changed 0.5", "end 3"}));
    struct Case {
        double value, handleTop;
    } cases[] = {{1.0, 0}, {0.0, 100}, {0.5, 50}, {0.333, 66}};
    for (const Case& c : cases) {
        s->value = c.value;
        RecordingContext ctx(Rect(0, 0, 300, 300));
        s->draw(ctx);
        ASSERT_EQ(ctx.calls.size(), 2u);
        EXPECT_EQ(ctx.calls[0].rect, Rect(0, 0, 20, 110));
        EXPECT_EQ(ctx.calls[1].rect, Rect(0, c.handleTop, 20, c.handleTop + 10)) << c.value;
    }
    // Without a handle nothing is drawn.
    s->handle = nullptr;
    RecordingContext ctx(Rect(0, 0, 300, 300));
    s->draw(ctx);
    EXPECT_TRUE(ctx.calls.empty());
}

TEST_F(SliderFixture, FineDragWithShift) {
    AnimSlider a(&l, 4);
    a.setViewSize(Rect(0, 0, 1002, 20));  // 1000 px of travel
    a.value = 0.3;
    // A Shift press leaves the value; 100 px then move a tenth of 0.1.
    EXPECT_EQ(a.onMouseDown(Point(700, 10), kLButton | kShift), kMouseHandledCapture);
    EXPECT_EQ(a.value, 0.3);
    a.onMouseMoved(Point(800, 10), kLButton | kShift);
    a.onMouseMoved(Point(900, 10), kLButton | kShift);
    EXPECT_NEAR(a.value, 0.3 + 0.04 + 0.02, 1e-12);  // from the first move's origin
    a.onMouseUp(Point(900, 10), kLButton | kShift);
    l.take();
    // Shift pressed mid-drag continues from where the value is.
    a.onMouseDown(Point(500, 10), kLButton);
    EXPECT_DOUBLE_EQ(a.value, 0.5);
    a.onMouseMoved(Point(500, 10), kLButton | kShift);
    EXPECT_DOUBLE_EQ(a.value, 0.5);
    a.onMouseMoved(Point(600, 10), kLButton | kShift);
    EXPECT_NEAR(a.value, 0.51, 1e-12);
    a.onMouseMoved(Point(500, 10), kLButton | kShift);
    EXPECT_NEAR(a.value, 0.5, 1e-12);
    // Released, the pointer's place counts again.
    a.onMouseMoved(Point(200, 10), kLButton);
    EXPECT_DOUBLE_EQ(a.value, 0.2);
    a.onMouseUp(Point(200, 10), kLButton);
}

TEST_F(SliderFixture, ControlClickGoesToTheDefault) {
    AnimSlider a(&l, 5);
    a.setViewSize(Rect(0, 0, 102, 20));
    EXPECT_EQ(a.onMouseDown(Point(10, 10), kLButton | kControl), kMouseHandled);
    EXPECT_EQ(a.value, 0.5);
    EXPECT_FALSE(a.isEditing());
    EXPECT_EQ(a.onMouseDown(Point(10, 10), kLButton | kControl), kMouseHandled);
    EXPECT_EQ(l.take(), (Calls{"begin 5", "changed 0.5", "end 5", "begin 5", "end 5"}));
    EXPECT_EQ(a.dragButtons, 0u);
}

TEST_F(SliderFixture, EmptyRangeOrNoTravelChangesNothing) {
    AnimSlider a(&l, 6);
    a.setViewSize(Rect(0, 0, 2, 20));  // the track is no longer than the handle
    a.value = 0.25;
    a.onMouseDown(Point(1, 10), kLButton);
    a.onMouseMoved(Point(50, 10), kLButton);
    EXPECT_EQ(a.value, 0.25);
    a.onMouseUp(Point(50, 10), kLButton);
    a.setViewSize(Rect(0, 0, 102, 20));
    a.min = a.max = 0.25;
    a.onMouseDown(Point(80, 10), kLButton);
    EXPECT_EQ(a.value, 0.25);
    a.onMouseUp(Point(80, 10), kLButton);
    EXPECT_EQ(l.take(), (Calls{"begin 6", "end 6", "begin 6", "end 6"}));
}

TEST_F(SliderFixture, WheelOnlyWithTheFocus) {
    auto a = make<AnimSlider>(&l, 7);
    a->setViewSize(Rect(0, 0, 102, 20));
    f->addView(a.get());
    a->value = 0.5;
    EXPECT_FALSE(f->onWheel(Point(10, 10), 1.0, 0));
    EXPECT_EQ(a->value, 0.5);
    f->setFocusView(a.get());
    EXPECT_TRUE(a->onWheel(Point(10, 10), kVerticalWheel, 1.0, 0));
    EXPECT_NEAR(a->value, 0.6, 1e-6);
    EXPECT_TRUE(a->onWheel(Point(10, 10), kVerticalWheel, -1.0, kShift));
    EXPECT_NEAR(a->value, 0.59, 1e-6);
    EXPECT_EQ(a->onKeyDown(KeyCode{0, kVKeyLeft, 0}), 1);
    EXPECT_NEAR(a->value, 0.49, 1e-6);
}

TEST_F(SliderFixture, StyleGivesTheInsetAndTheHandle) {
    auto s = Slider::create(&l, 8);
    auto knob = testBitmap(12, 7);
    TestStyle style;
    style.marginsValue = Point(3, 4);
    style.backgroundValue = knob.get();  // the part style is the style itself here
    s->applyStyle(style);
    EXPECT_EQ(s->trackInset, Point(3, 4));
    EXPECT_EQ(s->handle.get(), knob.get());
    EXPECT_EQ(s->handleSize, Point(12, 7));
    s->applyStyle(TestStyle());
    EXPECT_EQ(s->trackInset, Point(0, 0));
    EXPECT_FALSE(s->handle);
}

struct NumericFixture : SliderFixture {
    ScopedFakeTextEdits fakes;
    MvLib::SharedRef<NumericAnimSlider> n = make<NumericAnimSlider>(&l, 9);
    void SetUp() override {
        n->setViewSize(Rect(10, 10, 112, 30));
        n->setBackground(film.get());
        f->addView(n.get());
    }
};

TEST_F(NumericFixture, ShowsTheValueOnlyWhileDragged) {
    n->onMouseDown(Point(60, 20), kLButton);
    EXPECT_DOUBLE_EQ(n->value, 0.5);
    {
        RecordingContext ctx(Rect(0, 0, 300, 300));
        n->draw(ctx);
        EXPECT_EQ(texts(ctx), std::vector<std::u16string>{u"0.50"});
    }
    n->onMouseUp(Point(60, 20), kLButton);
    EXPECT_TRUE(n->isDirty());
    RecordingContext ctx(Rect(0, 0, 300, 300));
    n->draw(ctx);
    EXPECT_TRUE(texts(ctx).empty());
}

TEST_F(NumericFixture, DoubleClickOpensTheEditBoxAndATypedValueIsReported) {
    n->value = 0.25;
    EXPECT_EQ(n->onMouseDown(Point(80, 20), kLButton | kDoubleClick), kMouseHandled);
    EXPECT_EQ(n->value, 0.25);
    EXPECT_EQ(f->getFocusView(), n.get());
    ASSERT_TRUE(fakes.last());
    ASSERT_TRUE(n->editor);
    EXPECT_EQ(fakes.last()->getText(), u"0.25");
    EXPECT_EQ(fakes.last()->request.rect, Rect(10, 10, 112, 30));
    EXPECT_TRUE(l.take().empty());
    // A number in the classic form, the rest ignored; Return commits.
    fakes.last()->replaceAll(u"0.8x");
    fakes.last()->pressReturn();
    EXPECT_EQ(n->value, 0.8);
    EXPECT_FALSE(n->editor);
    EXPECT_EQ(l.take(), (Calls{"begin 9", "changed 0.8", "end 9"}));
    // Escape leaves the value.
    n->onMouseDown(Point(80, 20), kLButton | kDoubleClick);
    fakes.last()->replaceAll(u"0.1");
    fakes.last()->pressEscape();
    EXPECT_EQ(n->value, 0.8);
    EXPECT_FALSE(n->editor);
    // The edit box losing the focus commits, clamped to the range.
    n->onMouseDown(Point(80, 20), kLButton | kDoubleClick);
    fakes.last()->replaceAll(u"7");
    fakes.last()->loseFocus();
    EXPECT_EQ(n->value, 1.0);
    EXPECT_EQ(f->getFocusView(), nullptr);
    // Text that is no number changes nothing.
    n->onMouseDown(Point(80, 20), kLButton | kDoubleClick);
    fakes.last()->replaceAll(u"abc");
    fakes.last()->pressReturn();
    EXPECT_EQ(n->value, 1.0);
    EXPECT_EQ(l.take(), (Calls{"begin 9", "changed 1", "end 9"}));
    // A double click with another button is a plain press.
    EXPECT_EQ(n->onMouseDown(Point(60, 20), kLButton | kRButton | kDoubleClick), kMouseHandledCapture);
    EXPECT_DOUBLE_EQ(n->value, 0.5);
    n->onMouseUp(Point(60, 20), kLButton);
}

TEST_F(NumericFixture, StyleGivesFontColourAndTheEditorsBackground) {
    // Counted: the slider keeps a reference to its font.
    auto bigRef = MvLib::makeRef<Font>(u"Arial", 20, 0);
    Font& big = *bigRef;
    auto bg = testBitmap(5, 5);
    TestStyle style;
    style.fontValue = &big;
    style.fontColorValue = Color(9, 8, 7, 255);
    style.backgroundValue = bg.get();
    n->applyStyle(style);
    EXPECT_EQ(n->font.get(), &big);
    EXPECT_EQ(n->fontColor, Color(9, 8, 7, 255));
    EXPECT_EQ(n->editorBackground.get(), bg.get());
    n->applyStyle(TestStyle());
    EXPECT_EQ(n->font.get(), &kDefaultFont);
    EXPECT_EQ(n->fontColor, Color(0, 0, 0, 255));
    EXPECT_FALSE(n->editorBackground);
}

}  // namespace
