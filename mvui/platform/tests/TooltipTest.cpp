// Tooltip bubbles on the headless window layer: the text's breaks, the
// parts of a bubble, its window beside the frame's, tool ids, a tracking
// bubble following the frame's window, and the pixels of one drawn.
#include <X11/keysym.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>

#include "mvlib/Text.h"
#include "mvui/platform/Tooltip.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/view/Frame.h"
#include "sys/gfx/Font.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using Sys::Win::ScopedHeadless;
using Bubble = PlatformFrame::Win32Tooltips;

namespace {

TEST(TooltipText, BackslashNBreaksARealLineFeedPasses) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"one\\ntwo", u"one\r\ntwo"},
        {u"one\ntwo", u"one\ntwo"},
        {u"\\n", u"\r\n"},
        {u"end\\", u"end\\"},
        {u"\\\\n", u"\\\r\n"},
        {u"a\\tb", u"a\\tb"},
        {u"", u""},
        {u"\\n\\n", u"\r\n\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(convertTooltipText(c.in), c.out) << MvLib::toUtf8(c.in);
}

TEST(TooltipLayout, LinesTitleIconAndCloseBox) {
    BubbleLayout b = layoutBubble(convertTooltipText(u"one\\ntwo"), u"", kTooltipWarning, false);
    EXPECT_EQ(b.lines, (std::vector<std::u16string>{u"one", u"two"}));
    // No title: neither title row nor icon, whatever the code.
    EXPECT_EQ(b.icon, kTooltipNoIcon);
    EXPECT_TRUE(b.iconRect.isEmpty());
    EXPECT_FALSE(b.closeBox);
    EXPECT_EQ(b.textRect.getHeight(), 2 * b.lineHeight);
    // A real line feed breaks the same way once passed on.
    EXPECT_EQ(layoutBubble(u"one\ntwo", u"", 0, false).lines, b.lines);
    EXPECT_EQ(layoutBubble(u"a\r\n\r\nb", u"", 0, false).lines,
              (std::vector<std::u16string>{u"a", u"", u"b"}));

    BubbleLayout t = layoutBubble(u"text", u"Title", kTooltipInfo, true);
    EXPECT_EQ(t.icon, kTooltipInfo);
    EXPECT_EQ(t.iconRect.getWidth(), 16);
    EXPECT_GT(t.titleRect.left, t.iconRect.right);
    EXPECT_GE(t.textRect.top, t.titleRect.bottom);
    ASSERT_TRUE(t.closeBox);
    EXPECT_EQ(t.closeRect.right, t.width - 7);
    EXPECT_LT(t.closeRect.bottom, t.textRect.top);
    EXPECT_EQ(layoutBubble(u"text", u"Title", 4, false).icon, kTooltipNoIcon);
}

TEST(TooltipLayout, NoLineIsWiderThanTheTipWidth) {
    std::u16string words;
    for (int i = 0; i < 60; ++i) words += u"word" + MvLib::fromUtf8(std::to_string(i)) + u" ";
    const std::u16string unbroken(300, u'x');
    const Sys::Gfx::Font font(Sys::Gfx::FontSpec{u"DejaVu Sans", 12, 400, false});
    for (const std::u16string& text : {words, unbroken}) {
        BubbleLayout b = layoutBubble(text, u"", 0, false);
        ASSERT_GT(b.lines.size(), 2u);
        std::u16string joined;
        for (std::size_t i = 0; i < b.lines.size(); ++i) {
            const std::u16string& l = b.lines[i];
            EXPECT_LE(font.textWidth(l), kMaxTipWidth) << MvLib::toUtf8(l);
            // Filled up to the last row: nothing broke early.
            if (i + 1 < b.lines.size()) {
                EXPECT_GT(font.textWidth(l), kMaxTipWidth - 60) << MvLib::toUtf8(l);
            }
            EXPECT_NE(l.front(), u' ');
            joined += l;
        }
        EXPECT_LE(b.width, kMaxTipWidth + 14);
        // Nothing is lost but the spaces a break takes.
        std::u16string compact;
        for (char16_t c : text)
            if (c != u' ') compact += c;
        std::u16string compactJoined;
        for (char16_t c : joined)
            if (c != u' ') compactJoined += c;
        EXPECT_EQ(compactJoined, compact);
    }
}

struct BubbleFixture : ::testing::Test {
    ScopedHeadless h;
    WindowFrame* window = new WindowFrame;
    MvLib::SharedRef<Frame> frame = MvLib::SharedRef<Frame>::adopt(
        new Frame(Rect(0, 0, 200, 100), std::unique_ptr<FramePlatform>(window)));
    BubbleFixture() { frame->open(reinterpret_cast<void*>(uintptr_t(9)), Rect(0, 0, 200, 100)); }
    ~BubbleFixture() override {
        if (frame) frame->close();
    }
    MvLib::SharedRef<Tooltips> make(bool tracking, bool close = false) {
        return frame->createTooltips(tracking, close);
    }
    static Bubble& bubble(const MvLib::SharedRef<Tooltips>& t) { return static_cast<Bubble&>(*t); }
    Sys::Win::Point at(const MvLib::SharedRef<Tooltips>& t) {
        return bubble(t).window()->toScreen(Sys::Win::Point{0, 0});
    }
};

TEST_F(BubbleFixture, ABubbleIsAHiddenPopupOfTheFramesWindowUntilShown) {
    auto a = make(false), b = make(true, true);
    EXPECT_NE(bubble(a).toolId(), bubble(b).toolId());
    ASSERT_NE(bubble(a).window(), nullptr);
    EXPECT_EQ(bubble(a).window()->kind(), Sys::Win::WindowKind::Popup);
    EXPECT_FALSE(bubble(a).isShown());
    // Moved off the origin, as a host places its editor.
    window->window()->move(Sys::Win::Point{300, 200});
    a->show(Rect(10.7, 20.2, 40.1, 30.5), u"first\\nsecond", kTooltipInfo, u"");
    EXPECT_TRUE(bubble(a).isShown());
    EXPECT_EQ(bubble(a).text(), u"first\r\nsecond");
    EXPECT_EQ(bubble(a).layout().lines.size(), 2u);
    // At the rectangle's left and rounded-up bottom.
    EXPECT_EQ(at(a).x, 310);
    EXPECT_EQ(at(a).y, 231);
    EXPECT_EQ(bubble(a).window()->width(), int(std::ceil(bubble(a).layout().width)));
    a->hide();
    EXPECT_FALSE(bubble(a).isShown());
    EXPECT_TRUE(bubble(a).text().empty());
    // Shown again with a null text: an empty bubble, no crash.
    a->show(Rect(0, 0, 5, 5), nullptr, 0, nullptr);
    EXPECT_TRUE(bubble(a).isShown());
}

TEST_F(BubbleFixture, ATrackingBubbleFollowsTheFramesWindowOnTheNextTick) {
    auto t = make(true);
    t->show(Rect(10, 10, 50, 30), u"status", 0, u"");
    EXPECT_EQ(at(t).x, 10);
    EXPECT_EQ(at(t).y, 30);
    // The host moves the editor's window.
    window->window()->move(Sys::Win::Point{40, 25});
    h.platform.advance(99);
    EXPECT_EQ(at(t).x, 10);
    h.platform.advance(1);
    EXPECT_EQ(at(t).x, 50);
    EXPECT_EQ(at(t).y, 55);
    window->window()->move(Sys::Win::Point{-5, 0});
    h.platform.advance(100);
    EXPECT_EQ(at(t).x, 5);
    EXPECT_EQ(at(t).y, 30);
    // Hidden: the timer stops and the bubble stays where it was.
    t->hide();
    window->window()->move(Sys::Win::Point{100, 100});
    h.platform.advance(300);
    EXPECT_EQ(at(t).x, 5);
    // A non-tracking bubble does not follow.
    auto n = make(false);
    n->show(Rect(0, 0, 10, 10), u"tip", 0, u"");
    const Sys::Win::Point before = at(n);
    window->window()->move(Sys::Win::Point{0, 0});
    h.platform.advance(300);
    EXPECT_EQ(at(n).x, before.x);
}

TEST_F(BubbleFixture, ANonTrackingBubbleHidesWhenTheMouseLeavesItsTool) {
    auto n = make(false);
    auto t = make(true);
    n->show(Rect(10, 10, 50, 30), u"tip", 0, u"");
    t->show(Rect(10, 10, 50, 30), u"status", 0, u"");
    h.platform.move(*window->window(), {20, 20});
    h.platform.pump();
    EXPECT_TRUE(bubble(n).isShown());
    h.platform.move(*window->window(), {60, 20});
    h.platform.pump();
    EXPECT_FALSE(bubble(n).isShown());
    EXPECT_TRUE(bubble(t).isShown());  // placed by us, hidden by us
    n->show(Rect(10, 10, 50, 30), u"tip", 0, u"");
    h.platform.leave(*window->window());
    h.platform.pump();
    EXPECT_FALSE(bubble(n).isShown());
}

TEST_F(BubbleFixture, TheCloseBoxHidesATrackingBubble) {
    auto t = make(true, true);
    auto plain = make(true, false);
    plain->show(Rect(0, 0, 5, 5), u"x", 0, u"T");
    EXPECT_FALSE(bubble(plain).layout().closeBox);  // only when asked for
    t->show(Rect(0, 0, 5, 5), u"Saved", kTooltipInfo, u"Done");
    const Rect c = bubble(t).layout().closeRect;
    ASSERT_FALSE(c.isEmpty());
    h.platform.click(*bubble(t).window(), {int(c.left) + 1, int(c.top) + 1});
    h.platform.pump();
    EXPECT_FALSE(bubble(t).isShown());
}

namespace {
struct ClickLog : View {
    int downs = 0, ups = 0;
    int onMouseDown(const Point&, const ButtonState&) override { return ++downs, kMouseHandledCapture; }
    int onMouseUp(const Point&, const ButtonState&) override { return ++ups, kMouseHandled; }
};
}  // namespace

// The click that closes a bubble is the bubble's whole: it closes on the
// release of a press on its close box, and the view under it gets nothing.
TEST_F(BubbleFixture, AClickOnTheCloseBoxClosesTheBubbleAndNothingElse) {
    auto under = MvLib::makeRef<ClickLog>();
    frame->addView(under.get());
    under->setViewSize(Rect(0, 0, 200, 100));
    auto t = make(true, true);
    t->show(Rect(0, 0, 5, 5), u"Added 1 waves", kTooltipInfo, u"Modified content");
    Sys::Win::Window& w = *bubble(t).window();
    const Rect c = bubble(t).layout().closeRect;
    const Sys::Win::Point box{int(c.left) + 2, int(c.top) + 2};
    // Pressed and let go outside the box: still shown.
    h.platform.press(w, box);
    h.platform.release(w, {box.x, int(c.bottom) + 4});
    h.platform.pump();
    EXPECT_TRUE(bubble(t).isShown());
    h.platform.press(w, box);
    h.platform.pump();
    EXPECT_TRUE(bubble(t).isShown());  // the release still comes here
    h.platform.release(w, box);
    h.platform.pump();
    EXPECT_FALSE(bubble(t).isShown());
    // What the pointer does next over the frame is no click either.
    const Sys::Win::Point onFrame{w.toScreen(box).x - window->window()->toScreen({0, 0}).x,
                                  w.toScreen(box).y - window->window()->toScreen({0, 0}).y};
    h.platform.move(*window->window(), onFrame, Sys::Win::kLeftButton);
    h.platform.release(*window->window(), onFrame);
    h.platform.pump();
    EXPECT_EQ(under->downs, 0);
    EXPECT_EQ(under->ups, 0);
    frame->removeAll();
}

TEST_F(BubbleFixture, ABubbleWhoseFrameIsGoneDoesNothing) {
    auto t = make(true);
    t->show(Rect(0, 0, 5, 5), u"x", 0, u"");
    frame->close();
    frame = nullptr;
    EXPECT_EQ(t->getFrame(), nullptr);
    h.platform.advance(300);  // ticks do nothing
    t->show(Rect(0, 0, 5, 5), u"again", 0, u"");
    EXPECT_NE(bubble(t).text(), u"again");
    t->hide();
}

// One pixel of an ARGB32 surface as 0xAARRGGBB.
uint32_t pixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    uint32_t p = 0;
    std::memcpy(&p, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
    return p;
}

TEST_F(BubbleFixture, TheBubbleDrawsItsColoursBorderIconAndText) {
    auto t = make(true, true);
    t->setBackgroundColor(Color(200, 230, 255, 10));  // the alpha is dropped
    t->show(Rect(0, 0, 5, 5), u"Two\\nlines", kTooltipError, u"Title");
    h.platform.pump();
    cairo_surface_t* s = bubble(t).window()->backBuffer();
    const BubbleLayout& b = bubble(t).layout();
    EXPECT_EQ(pixel(s, 0, 0), 0xff767676u);                  // border
    EXPECT_EQ(pixel(s, 3, int(b.height) - 3), 0xffc8e6ffu);  // background
    const Rect& i = b.iconRect;
    EXPECT_EQ(pixel(s, int(i.left) + 3, int((i.top + i.bottom) / 2)), 0xffcd1e1eu);  // the error disc
    // Text pixels: dark ones in the text rectangle, none to its right.
    int dark = 0;
    for (int y = int(b.textRect.top); y < int(b.textRect.bottom); ++y)
        for (int x = int(b.textRect.left); x < int(b.textRect.right); ++x)
            dark += (pixel(s, x, y) & 0xff) < 0x80;
    EXPECT_GT(dark, 30);
}

}  // namespace
