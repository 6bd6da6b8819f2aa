// Object model, messages and the value types, by their rules' edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mvui/view/BaseObject.h"
#include "mvui/view/KeyCode.h"
#include "sys/win/Win.h"

using namespace MvUi;

namespace {

// Another constant spelled like the toolkit's message.
const char kLookalike[] = "kMsgRecomputeSize";

// Receiver accepts one message, identified by pointer and not by text, and counts how often it
// arrives. The return value tells the sender whether the message was handled: 1 for yes, 0 for no.
struct Receiver : BaseObject {
    int recomputes = 0;
    int notify(Notified*, const char* message) override {
        if (message == kMsgRecomputeSize) ++recomputes;
        return message == kMsgRecomputeSize ? 1 : 0;
    }
};

// The flag is borrowed: the destructor writes through the pointer, so the bool must outlive the
// last reference to the object.
struct Counted : BaseObject {
    bool* destroyed;
    explicit Counted(bool* d) : destroyed(d) {}
    ~Counted() override { *destroyed = true; }
};

TEST(MvUiObjectModel, MessagesCompareByAddress) {
    Receiver r;
    Notified& n = r;
    EXPECT_EQ(n.notify(&r, kMsgRecomputeSize), 1);
    EXPECT_EQ(n.notify(&r, kLookalike), 0);
    EXPECT_EQ(r.recomputes, 1);
    // A plain BaseObject answers 0, and the sender may be null here.
    EXPECT_EQ(BaseObject().notify(nullptr, kMsgTimerFired), 0);
    EXPECT_STREQ(kMsgTimerFired, "timer fired");
    EXPECT_STREQ(kMsgLooseFocus, "LooseFocus");
}

TEST(MvUiObjectModel, LastReleaseDestroysAndSelfAssignmentKeeps) {
    bool destroyed = false;
    auto* c = new Counted(&destroyed);
    EXPECT_EQ(c->refCount(), 1);
    {
        // The handle adds its own reference, so the count goes 1, 2, then back to 1 at the release
        // below. From then on only the handle keeps c alive.
        MvLib::SharedRef<Counted> h(c);
        c->release();  // the creator's reference goes; the handle's stays
        EXPECT_FALSE(destroyed);
        MvLib::SharedRef<Counted>& same = h;
        // Self-assignment while holding the sole reference: a handle that released its old object
        // before retaining the new one would destroy it here.
        h = same;
        EXPECT_FALSE(destroyed);
        EXPECT_EQ(c->refCount(), 1);
    }
    EXPECT_TRUE(destroyed);
}

TEST(MvUiGeometry, RectangleRules) {
    Rect a(0, 0, 10, 10);
    Rect i = a;
    // The larger left edge is 20 and the smaller right edge 10, which would be inverted. The right
    // edge is pulled to 20, giving zero width.
    i.intersect(Rect(20, 0, 30, 10));
    EXPECT_EQ(i, Rect(20, 0, 20, 10));
    EXPECT_TRUE(i.isEmpty());
    // Both edges, then half open.
    EXPECT_TRUE(a.pointInside(Point(10, 10)));
    EXPECT_FALSE(a.pointInsideHalfOpen(Point(10, 5)));
    EXPECT_FALSE(a.pointInsideHalfOpen(Point(5, 10)));
    EXPECT_TRUE(a.pointInsideHalfOpen(Point(0, 0)));
    EXPECT_FALSE(a.rectInside(Rect(5, 5, 2, 8)));  // inverted
    EXPECT_TRUE(a.rectInside(Rect(0, 0, 10, 10)));
    // The top left corner stays and the 3 by 8 size becomes 8 by 3.
    EXPECT_EQ(Rect(1, 2, 4, 10).exchangedSize(), Rect(1, 2, 9, 5));
    // These two lines agree with a rounded origin plus a size rounded up: the height 3.0 stays 3
    // (1 to 4), while 3.1 becomes 4 (1 to 5).
    EXPECT_EQ(Rect(0.4, 0.6, 3.5, 3.6).makeIntegral(), Rect(0, 1, 4, 4));
    EXPECT_EQ(Rect(0.4, 0.6, 3.5, 3.7).makeIntegral(), Rect(0, 1, 4, 5));
    // Halves go up, not to even and not away from zero: 2.5 gives 3 and -0.5 gives 0.
    EXPECT_EQ(Rect(0.5, 1.49, 2.5, -0.5).round(), Rect(1, 1, 3, 0));
    EXPECT_EQ(Rect(0, 0, 4, 2).centerOn(Rect(10, 10, 20, 20)), Rect(13, 14, 17, 16));
    EXPECT_EQ(Rect(Point(3, 4)), Rect(0, 0, 3, 4));
    EXPECT_EQ(Rect(0, 0, 1, 1).unite(Rect(-1, 2, 0, 3)), Rect(-1, 0, 1, 3));
}

TEST(MvUiGeometry, IntegerRectangles) {
    struct Case {
        Rect r;
        IntRect want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Left and top are cut toward zero, right and bottom are rounded up. So -1.5 gives -1, not -2,
    // and 10.2 gives 11. NaN becomes 0.
    const Case cases[] = {
        {Rect(0.5, 0.5, 10.2, 10.7), {0, 0, 11, 11}},
        {Rect(-0.5, -0.5, -0.2, -0.7), {0, 0, 0, 0}},
        {Rect(-1.5, 2, 3, 4), {-1, 2, 3, 4}},
        // Saturates rather than overflowing.
        {Rect(-1e12, -inf, 1e12, inf), {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {Rect(std::nan(""), 0, 1, 1), {0, 0, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.r.toIntRect(), c.want) << c.r.left << " " << c.r.right;
    EXPECT_EQ(Rect(IntRect{1, 2, 3, 4}), Rect(1, 2, 3, 4));
}

TEST(MvUiGeometry, PointRules) {
    const double nan = std::nan("");
    EXPECT_TRUE(Point(nan, 0) != Point(nan, 0));
    EXPECT_FALSE(Point(1, 2) != Point(1, 2));
    // The x part is 1 / 2; for y, 3 over 2 is expected as 0, not 1.5.
    EXPECT_EQ(Point::fraction(Point(1, 3), Point(2, 2)), Point(0.5, 0));
    EXPECT_EQ(Point(1.5, -1.5).round(), Point(2, -1));
    EXPECT_EQ(Point(3, 6) / 3, Point(3 * (1.0 / 3), 6 * (1.0 / 3)));
    EXPECT_EQ(Point::min(Point(1, 5), Point(2, 4)), Point(1, 4));
}

TEST(MvUiGeometry, ColourOrderAndGrey) {
    // Alpha decides first, so transparent white sorts before opaque black; brightness counts only
    // between equal alphas.
    EXPECT_TRUE(Color(255, 255, 255, 0) < Color(0, 0, 0, 255));
    EXPECT_FALSE(Color(0, 0, 0, 255) < Color(255, 255, 255, 0));
    EXPECT_TRUE(Color(0, 0, 1, 9) < Color(255, 255, 0, 10));
    EXPECT_TRUE(Color(255, 0, 0, 1) < Color(0, 1, 0, 1));  // green weighs more than red
    struct Case {
        double f;
        uint8_t level;
    };
    // The factor is clamped to 0..1 and the product truncated: 0.5 * 255 = 127.5 gives 127. Alpha
    // keeps its 77.
    for (const Case& c : {Case{0.5, 127}, Case{2.0, 255}, Case{-1.0, 0}, Case{0.0, 0}, Case{1.0, 255}}) {
        Color col(1, 2, 3, 77);
        col.setGrey(c.f);
        EXPECT_EQ(col, Color(c.level, c.level, c.level, 77)) << c.f;
    }
    EXPECT_EQ(Color(Color(1, 2, 3, 4), 200), Color(1, 2, 3, 200));
}

TEST(MvUiGeometry, ButtonMaskIsTheWindowLayers) {
    EXPECT_EQ(kLButton | kControl, 0x18u);
    EXPECT_EQ(kLButton | kControl | kDoubleClick, 0x218u);
    // The window layer fills the mask; its bits are the toolkit's.
    EXPECT_EQ(Sys::Win::kLeftButton | Sys::Win::kControl | Sys::Win::kDoubleClick, 0x218u);
    EXPECT_EQ(Sys::Win::kButtonMask, uint32_t(kButtonsMask));
    EXPECT_EQ(kShift | kAlt | kApple | kControl | kRButton, uint32_t(kModifierClickMask));
}

TEST(MvUiKeyCode, GettersAndPlainLetters) {
    KeyCode k{'A', 0, 0};
    // Case is ignored, but a non-zero second field or any modifier disqualifies the key.
    EXPECT_TRUE(k.isPlainLetter('A'));
    EXPECT_TRUE(KeyCode({'a', 0, 0}).isPlainLetter('A'));
    EXPECT_FALSE(KeyCode({'B', 0, 0}).isPlainLetter('A'));
    EXPECT_FALSE(KeyCode({'A', 0, 1}).isPlainLetter('A'));
    EXPECT_FALSE(KeyCode({'A', 7, 0}).isPlainLetter('A'));
    const KeyCode all{0, 0, 15};
    // The sum is 4 only if each getter yields 0 or 1; raw mask bits would add up to 15.
    EXPECT_EQ(all.isShift() + all.isAlt() + all.isApple() + all.isControl(), 4);
    EXPECT_EQ(KeyCode({0, 0, 8}).isControl(), 1);
    EXPECT_EQ(KeyCode({0, 0, 8}).isShift(), 0);
}

}  // namespace
