// Value displays and labels: the value's text, the greyed colour, the
// measuring, vertical and lower-case text, the running numbers, and the
// loose-focus message up the chain.
#include <gtest/gtest.h>

#include <clocale>

#include "mvui/controls/ParamDisplay.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/Recording.h"
#include "mvui/testing/TestStyle.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUiTest;

namespace {

// Each helper call draws the view afresh into its own recording context, so a test sees the state
// of that moment and can change a property between two looks.
struct DisplayFixture : ::testing::Test {
    ScopedTestSupport support;
    // The drawn strings of one draw.
    std::vector<Call> strings(View& v) {
        RecordingContext ctx(Rect(0, 0, 400, 400));
        v.draw(ctx);
        std::vector<Call> out;
        // The prefix match also takes operations whose names go on after "drawString"; backgrounds
        // and other calls drop out.
        for (const Call& c : ctx.calls)
            if (c.op.starts_with("drawString")) out.push_back(c);
        return out;
    }
    std::u16string shown(View& v) {
        auto s = strings(v);
        // The marker avoids indexing an empty list and gives tests a text to compare when nothing
        // was drawn.
        return s.empty() ? u"<none>" : s[0].text;
    }
};

TEST_F(DisplayFixture, ValueTextFormatterAndDisabled) {
    auto d = make<ParamDisplay>(nullptr, 1, 0u);
    d->setViewSize(Rect(0, 0, 80, 20));
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, d->typeId), "text");
    d->setValue(0.5);
    EXPECT_EQ(shown(*d), u"0.50");
    // The formatter fills the text and still returns false, so what it wrote must be dropped in
    // favour of the default form.
    d->valueFormatter = [](double, std::u16string& t) {
        t = u"declined";
        return false;
    };
    EXPECT_EQ(shown(*d), u"0.50");
    d->valueFormatter = [](double v, std::u16string& t) {
        t = v > 0.4 ? u"high" : u"low";
        return true;
    };
    EXPECT_EQ(shown(*d), u"high");
    // The formatter is still set here: being disabled wins over it.
    d->setEnabled(false);
    EXPECT_EQ(shown(*d), u"--");
    // The classic number form under any locale.
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string behind the returned
    // pointer.
    const std::string saved = old ? old : "C";
    // A null answer means the locale is not installed, and the check is skipped. The locale
    // belongs to the whole process, so it is put back before other tests run.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(ParamDisplay::formatDecimal(0.5), u"0.50");
        std::setlocale(LC_ALL, saved.c_str());
    }
    // No digit grouping in 12345.68, and 0.005 goes up to 0.01 because the nearest double lies
    // just above the half.
    const std::pair<double, std::u16string> decimals[] = {
        {0.5, u"0.50"}, {-1.234, u"-1.23"}, {12345.678, u"12345.68"}, {0, u"0.00"}, {0.005, u"0.01"}};
    for (const auto& [v, text] : decimals) EXPECT_EQ(ParamDisplay::formatDecimal(v), text) << v;
}

TEST_F(DisplayFixture, GreyedColour) {
    // All three channels come out equal and the result is opaque, even for alphas of 0 and 40. 66
    // gives 32, so plainly halving the largest channel, which gives 33, would fail the second row.
    struct Case {
        Color in, out;
    } cases[] = {{Color(255, 255, 255), Color(127, 127, 127)},
                 {Color(66, 10, 0), Color(32, 32, 32)},
                 {Color(0, 0, 0), Color(0, 0, 0)},
                 {Color(0, 0, 0, 0), Color(0, 0, 0, 255)},
                 {Color(10, 200, 30, 40), Color(100, 100, 100, 255)}};
    for (const Case& c : cases) EXPECT_EQ(ParamDisplay::greyed(c.in), c.out) << int(c.in.red);
    // What a disabled label draws with.
    auto l = TextLabel::create(u"Hi");
    l->setViewSize(Rect(0, 0, 50, 20));
    l->fontColor = Color(255, 255, 255);
    l->setEnabled(false);
    auto s = strings(*l);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].text, u"Hi");  // a label shows its text, not "--"
    EXPECT_EQ(s[0].fontColor, Color(127, 127, 127));
    EXPECT_EQ(s[0].clip, Rect(0, 0, 50, 20));
}

TEST_F(DisplayFixture, MeasuringAndPreferredSizes) {
    // Test font: advance 0.6 × size, so one "A" at 12 px is 7.2 wide.
    struct Case {
        // An empty text with no count is measured as 8 characters: 57.6 + 6 rounds up to 64.
        std::u16string text;
        // A count above 0 replaces the text's own length: "abc" with 5 is measured as 36 + 6 = 42
        // wide.
        int chars;
        // Vertical text swaps the two sizes, so "abc" becomes 16 by 28; kNoText gives 0 by 0
        // although there is a text.
        uint32_t flags;
        // Insets count on both sides and the sum is rounded up once: 5 + 21.6 + 6 gives 33, and
        // 2.4 + 16 gives 19.
        Point insets;
        Point expected;
    } cases[] = {
        {u"", 0, 0, Point(), Point(std::ceil(8 * 7.2 + 6), 16)},
        {u"abc", 0, 0, Point(), Point(std::ceil(3 * 7.2 + 6), 16)},
        {u"abc", 5, 0, Point(), Point(std::ceil(5 * 7.2 + 6), 16)},
        {u"abc", 0, 0, Point(2.5, 1.2), Point(std::ceil(5 + 3 * 7.2 + 6), std::ceil(2.4 + 16))},
        {u"abc", 0, ParamDisplay::kVerticalText, Point(), Point(16, std::ceil(3 * 7.2 + 6))},
        {u"abc", 0, ParamDisplay::kNoText, Point(), Point(0, 0)},
    };
    for (const Case& c : cases) {
        auto l = TextLabel::create(c.text, c.chars, c.flags);
        l->textInsets = c.insets;
        Point p;
        EXPECT_EQ(l->getPreferredSize(p), c.expected) << int(c.chars) << " " << c.flags;
    }
    // The background's size is a floor.
    auto l = TextLabel::create(u"", 0, ParamDisplay::kNoText);
    auto bmp = testBitmap(30, 40);
    l->setBackground(bmp.get());
    Point p;
    EXPECT_EQ(l->getPreferredSize(p), Point(30, 40));
    l->setViewSize(Rect(0, 0, 30, 40));
    EXPECT_EQ(shown(*l), u"<none>");
    // The expand flag follows the direction of the text: 2 when vertical, 1 when horizontal.
    EXPECT_EQ(TextLabel::create(u"x", 0, ParamDisplay::kVerticalText)->getExpandFlags(), 2);
    EXPECT_EQ(TextLabel::create(u"x")->getExpandFlags(), 1);
}

TEST_F(DisplayFixture, VerticalTextAndLowerCase) {
    auto v = TextLabel::create(u"Turned", 0, ParamDisplay::kVerticalText);
    v->setViewSize(Rect(0, 0, 20, 80));
    auto h = TextLabel::create(u"Turned");
    h->setViewSize(Rect(0, 0, 80, 20));
    auto turned = strings(*v), flat = strings(*h);
    ASSERT_EQ(turned.size(), 1u);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(turned[0].rotation, 90);
    EXPECT_EQ(flat[0].rotation, 0);

    // The flag acts on the text given at creation as well as on later setText calls, and the
    // umlauts show that it reaches beyond ASCII.
    auto low = TextLabel::create(u"MiXeD ÄÖ", 0, ParamDisplay::kLowerCase);
    EXPECT_EQ(low->getText(), u"mixed äö");
    low->setText(u"NEW");
    EXPECT_EQ(low->getText(), u"new");
    // From the skin's style word.
    auto styled = TextLabel::create(u"Skin");
    TestStyle style;
    // The label was created without the flag, so applying the style has to convert the text it
    // already holds.
    style.textStyleValue = int(ParamDisplay::kLowerCase);
    styled->applyStyle(style);
    EXPECT_EQ(styled->getText(), u"skin");
}

TEST_F(DisplayFixture, SetTextMarksDirtyOnlyOnChange) {
    auto l = TextLabel::create(u"same");
    // Cleared first, so that only setText can raise the flag again.
    l->setDirty(false);
    l->setText(u"same");
    EXPECT_FALSE(l->isDirty());
    l->setText(u"other");
    EXPECT_TRUE(l->isDirty());
}

TEST_F(DisplayFixture, StyleSetsFontColourInsetsAndAlignment) {
    auto d = make<ParamDisplay>(0x4u);
    EXPECT_EQ(d->tag, -1);
    Font big(u"DejaVu Sans", 20, 0);
    TestStyle style;
    style.fontValue = &big;
    style.fontColorValue = Color(1, 2, 3);
    style.marginsValue = Point(4, 5);
    style.alignmentValue = 0x2;  // right
    style.textStyleValue = 0x2001;
    d->applyStyle(style);
    EXPECT_EQ(d->font.get(), &big);
    EXPECT_EQ(d->fontColor, Color(1, 2, 3));
    EXPECT_EQ(d->textInsets, Point(4, 5));
    // The style word joins the bits given at construction: 0x4 | 0x2001 = 0x2005.
    EXPECT_EQ(d->styleFlags, 0x2005u);
    // A style with nothing set puts font, colour, insets and alignment back to their defaults
    // instead of keeping the previous ones.
    TestStyle none;
    d->applyStyle(none);
    EXPECT_EQ(d->font.get(), &kDefaultFont);
    EXPECT_EQ(d->fontColor, Color(0, 0, 0));
    EXPECT_EQ(d->textInsets, Point(0, 0));
    EXPECT_EQ(d->textAlignment, 1);
    EXPECT_EQ(d->styleFlags, 0x2005u);  // no style attribute: the bits stay
    // A copy starts with no formatter and no insets.
    d->textInsets = Point(3, 3);
    d->valueFormatter = [](double, std::u16string&) { return true; };
    ParamDisplay copy(*d);
    EXPECT_FALSE(copy.valueFormatter);
    EXPECT_EQ(copy.textInsets, Point(0, 0));
    EXPECT_EQ(copy.font.get(), d->font.get());
}

TEST_F(DisplayFixture, NumberedTitles) {
    struct Case {
        // The number is first + index, padded with zeros to at least the given digits: 99 + 1 with
        // one digit still shows 100. No digits or a negative index leaves the title alone.
        int digits, first, index;
        std::u16string title, shown;
    } cases[] = {{2, 1, 0, u"Piano", u"01 Piano"},
                 {3, 0, 7, u"Bass", u"007 Bass"},
                 {0, 0, 7, u"Bass", u"Bass"},
                 {2, 1, -1, u"X", u"X"},
                 {1, 1, 99, u"Y", u"100 Y"}};
    for (const Case& c : cases) {
        PrefixNumbered n;
        n.digits = c.digits;
        n.first = c.first;
        EXPECT_EQ(n.numberTitle(c.title, c.index), c.shown);
    }
}

TEST_F(DisplayFixture, LooseFocusGoesUpToTheFirstTaker) {
    HeadlessFrame f;
    Log log;
    auto outer = make<Box>(&log, "outer");
    auto inner = make<Box>(&log, "inner");
    auto d = make<ParamDisplay>(0u);
    f->addView(outer.get());
    outer->addView(inner.get());
    inner->addView(d.get());
    // Drops whatever building the tree logged, so that only the focus message is compared.
    log.take();
    d->notifyLooseFocus();
    // The nearest parent is asked first; inner does not take the message, so it goes on to outer.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"inner LooseFocus", "outer LooseFocus"}));
}

}  // namespace
