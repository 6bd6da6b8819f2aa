// The view: flags, geometry steps, showing, styling, attaching, idle
// registration, saved state and copies.
#include <gtest/gtest.h>

#include <cmath>

#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/TestStyle.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUiTest;

namespace {

// The default flags are 0x1 + 0x2 + 0x20 = 0x23: the bits that setEnabled, setMouseEnabled and
// setVisible switch in the next test. The other tests here build on that start value.
TEST(View, NewViewDefaults) {
    auto v = make<View>();
    EXPECT_EQ(v->flags, 0x23u);
    EXPECT_EQ(v->alpha, 1.0f);
    EXPECT_EQ(v->tag, 0);
    EXPECT_EQ(v->viewRect, Rect());
    EXPECT_EQ(v->mouseArea, Rect());
    EXPECT_FALSE(v->hasSize());
    EXPECT_STREQ(StyleNames::name(StyleNames::kTypes, v->typeId), "view");
    EXPECT_EQ(v->classId, 0);
    EXPECT_EQ(v->id, 0);
    EXPECT_EQ(v->refCount(), 1);
    EXPECT_TRUE(v->acceptsMouse());
    EXPECT_EQ(v->getExpandFlags(), 0);
    // A coordinate that is not a number counts as a size.
    v->viewRect.left = std::nan("");
    EXPECT_TRUE(v->hasSize());
}

// Each setter runs on a fresh view and is given the opposite of the bit's present state, so a
// setter that does nothing fails too. For example, setTransparent(true) turns 0x23 into 0x27, and
// setVisible(false) turns it into 0x3.
TEST(View, FlagSettersChangeOnlyTheirBits) {
    struct Case {
        void (View::*set)(bool);
        uint32_t bit;
    } cases[] = {{&View::setEnabled, 0x1},   {&View::setMouseEnabled, 0x2}, {&View::setTransparent, 0x4},
                 {&View::setFocusable, 0x8}, {&View::setVisible, 0x20},     {&View::setSavesState, 0x200},
                 {&View::setWantsIdle, 0x80}};
    for (const Case& c : cases) {
        auto v = make<View>();
        (v.get()->*c.set)(!(v->flags & c.bit));
        // The exclusive or with the defaults leaves just the changed bits, so a setter that
        // touches a neighbour's bit shows up.
        EXPECT_EQ(v->flags ^ 0x23u, c.bit) << c.bit;
    }
    // The weight: a signed byte in bits 11 to 18; only 8 bits are stored.
    const std::pair<int, int> weights[] = {{0, 0}, {1, 1}, {-3, -3}, {127, 127}, {0x1FF, -1}, {0x100, 0}};
    for (auto [given, read] : weights) {
        auto v = make<View>();
        v->setWeight(given);
        EXPECT_EQ(v->weight(), read) << given;
        // 0x7f800 covers bits 11 to 18. A weight of -3 is stored there as 0xFD, which is 0x7E800
        // in place. 0x1FF loses its ninth bit and reads back as -1, while 0x100 keeps nothing and
        // reads as 0. No given value may spill into the flags around the field.
        EXPECT_EQ(v->flags & ~0x7f800u, 0x23u) << given;
    }
}

// The second argument of setViewSize asks for a redraw and the third makes the mouse area follow.
// The three calls separate them: a new size with neither, the same size with both, and a new size
// with the redraw alone.
TEST(View, SetViewSizeSteps) {
    Log log;
    auto box = make<Box>(&log);
    struct Sized : View {
        int changes = 0;
        void onSizeChanged() override { ++changes; }
    };
    auto v = make<Sized>();
    HeadlessFrame f;  // parents are known while attached
    f->addView(box.get());
    box->addView(v.get());
    // Empties the log of whatever the attaching wrote, so the next expectation sees the messages
    // of setViewSize alone.
    log.take();

    v->setViewSize(Rect(1, 2, 30, 40), false, false);
    EXPECT_EQ(v->viewRect, Rect(1, 2, 30, 40));
    EXPECT_EQ(v->mouseArea, Rect());
    EXPECT_FALSE(v->isDirty());
    EXPECT_EQ(v->changes, 1);
    EXPECT_EQ(log.take(), std::vector<std::string>{"box kMsgViewSizeChanged"});

    // The same rectangle with the mouse area: only the mouse area changes.
    v->setViewSize(Rect(1, 2, 30, 40), true, true);
    EXPECT_EQ(v->mouseArea, Rect(1, 2, 30, 40));
    EXPECT_EQ(v->changes, 1);
    // A redraw was asked for, but an unchanged rectangle does not make the view dirty, and neither
    // onSizeChanged nor the parent hears of it.
    EXPECT_FALSE(v->isDirty());
    EXPECT_TRUE(log.take().empty());

    v->setViewSize(Rect(0, 0, 5, 5), true, false);
    EXPECT_TRUE(v->isDirty());
    // Without the third argument the mouse area keeps its old rectangle, so it can differ from
    // viewRect.
    EXPECT_EQ(v->mouseArea, Rect(1, 2, 30, 40));
}

// A view with no size cannot be shown yet: showView answers 0 and leaves kShowPending set. The
// first setViewSize clears that flag and does the showing then.
TEST(View, ShowViewWaitsForAFirstSize) {
    Log log;
    auto outer = make<Box>(&log, "outer");
    auto inner = make<Box>(&log, "inner");
    auto v = make<View>();
    HeadlessFrame f;
    f->addView(outer.get());
    outer->addView(inner.get());
    inner->addView(v.get());
    log.take();
    EXPECT_EQ(v->showView(), 0);
    EXPECT_TRUE(v->flags & View::kShowPending);
    EXPECT_TRUE(log.take().empty());
    v->setViewSize(Rect(0, 0, 10, 10));
    EXPECT_FALSE(v->flags & View::kShowPending);
    // The order matters: the parent hears of the new size first, then the showing climbs from the
    // nearest parent outwards.
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"inner kMsgViewSizeChanged", "inner ShowView", "outer ShowView"}));
    // Only the first size runs it.
    v->setViewSize(Rect(0, 0, 20, 10));
    EXPECT_EQ(log.take(), std::vector<std::string>{"inner kMsgViewSizeChanged"});
    auto lone = make<View>();
    lone->setViewSize(Rect(0, 0, 1, 1));
    // This view has its size before showView is called, so the call answers 1 at once, even
    // without a parent.
    EXPECT_EQ(lone->showView(), 1);
}

TEST(View, MakeRectVisibleGoesToTheFirstScrollViewAncestor) {
    Log log;
    auto far = make<Box>(&log, "far");
    auto near = make<Box>(&log, "near");
    auto plain = make<Box>(&log, "plain");
    auto v = make<View>();
    HeadlessFrame f;
    f->addView(far.get());
    far->addView(near.get());
    near->addView(plain.get());
    plain->addView(v.get());
    // Both outer boxes would accept the request, so the test can tell the nearest one from the
    // others.
    far->scrollAnswer = near->scrollAnswer = 1;
    log.take();
    v->makeRectVisible(Rect(1, 2, 3, 4));
    // plain is asked first and declines, then near accepts. far is missing from the log because
    // the climb ends at the first yes.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"plain IsScrollView", "near IsScrollView"}));
    EXPECT_EQ(near->madeVisible, std::vector<Rect>{Rect(1, 2, 3, 4)});
    EXPECT_TRUE(far->madeVisible.empty());
    auto orphan = make<View>();
    orphan->makeRectVisible(Rect(1, 2, 3, 4));  // nobody to ask
}

TEST(View, RecomputeSizeNotifiesItselfAndClimbs) {
    Log log;
    auto box = make<Box>(&log);
    auto leaf = make<Leaf>(&log);
    HeadlessFrame f;
    f->addView(box.get());
    box->addView(leaf.get());
    log.take();
    leaf->recomputeSize(false);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"leaf kMsgRecomputeSize", "box kMsgRecomputeSize"}));
    make<Leaf>(&log)->recomputeSize(true);  // twice on a leaf
    // This leaf has no parent to climb to, so both entries are its own.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"leaf kMsgRecomputeSize", "leaf kMsgRecomputeSize"}));
}

// Three styles are applied in turn to one view. Background and transparency are set anew by each
// of them, while the weight changes only if the style carries one.
TEST(View, ApplyStyleTakesBackgroundTransparencyAndWeight) {
    auto colour = make<ColorBrush>(Color(1, 2, 3));
    auto clear = make<ColorBrush>(Color(1, 2, 3, 0));
    auto v = make<View>();
    v->setBackground(colour.get());
    v->setTransparent(true);
    v->setWeight(3);
    TestStyle none;  // no background: the one set in code goes
    v->applyStyle(none);
    EXPECT_EQ(v->background.get(), nullptr);
    EXPECT_FALSE(v->isTransparent());
    EXPECT_EQ(v->weight(), 3);  // no weight in the style: kept
    // The view has given up its reference to the old brush, so only the test's own is left.
    EXPECT_EQ(colour->refCount(), 1);

    TestStyle transparent;
    transparent.backgroundValue = clear.get();
    transparent.weightValue = -2;
    v->applyStyle(transparent);
    EXPECT_EQ(v->background.get(), clear.get());
    // One reference is the test's and one is the view's. The style holds a plain pointer that adds
    // nothing to the count.
    EXPECT_EQ(clear->refCount(), 2);
    EXPECT_TRUE(v->isTransparent());
    EXPECT_EQ(v->weight(), -2);

    TestStyle opaque;
    opaque.backgroundValue = colour.get();
    v->applyStyle(opaque);
    // Transparency follows the brush in both directions: the clear brush, with a fourth colour
    // value of 0, switched it on, and this one switches it off again.
    EXPECT_FALSE(v->isTransparent());
    EXPECT_EQ(clear->refCount(), 1);
}

// attached and removed are called by hand here instead of through addView, so the test has to pair
// them itself.
TEST(View, AttachingTwiceIsAnIllegalState) {
    auto a = make<Box>();
    auto b = make<Box>();
    auto v = make<View>();
    v->attached(a.get());
    EXPECT_TRUE(v->isAttached());
    try {
        v->attached(b.get());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Illegal state");
    }
    // The refused call must leave the first parent in place.
    EXPECT_EQ(v->parent, a.get());
    v->removed(a.get());
    EXPECT_FALSE(v->isAttached());
    EXPECT_EQ(v->parent, nullptr);
    v->removed(a.get());   // not attached: nothing
    v->attached(b.get());  // again, elsewhere
    EXPECT_EQ(v->parent, b.get());
    v->removed(b.get());
}

// Registration needs both the wish for idle calls and an attached view. The test changes one
// condition at a time and checks that the updater follows.
TEST(View, IdleTaskIsRegisteredWhileAttached) {
    using Updater = IdleTask::Updater;
    HeadlessFrame f;
    auto registered = [](View* v) { return Updater::shared() && Updater::shared()->contains(v); };
    auto v = make<View>();
    v->setWantsIdle(true);
    EXPECT_FALSE(registered(v.get()));  // not attached yet
    f->addView(v.get());
    EXPECT_TRUE(registered(v.get()));
    v->setWantsIdle(false);
    EXPECT_FALSE(registered(v.get()));
    v->setWantsIdle(true);
    f->removeView(v.get());
    EXPECT_FALSE(registered(v.get()));
    f->addView(v.get());
    // The plain pointer stays valid after v is cleared only because the frame still holds the
    // view. It must not be followed after removeAll.
    View* raw = v.get();
    v = nullptr;  // the frame's reference remains
    EXPECT_TRUE(registered(raw));
    f->removeAll();  // the last reference: the view leaves the updater
    // The view is gone by now, so the task count is checked instead of the pointer. One remaining
    // task is allowed for.
    EXPECT_FALSE(Updater::shared() && Updater::shared()->taskCount() > 1);
}

// allocate adds a record of the given number of ints under a tag and returns the place to fill. A
// later record with the same tag does not replace the first, which is the one that find and getInt
// read.
TEST(View, ViewStateKeepsTheFirstRecordOfATag) {
    ViewState s;
    int* a = s.allocate(7, 2);
    // The record is filled before the next allocate. The ints live in a vector, which may move
    // when it grows.
    a[0] = 11;
    a[1] = 12;
    int* b = s.allocate(7, 1);
    b[0] = 99;
    const int *first = nullptr, *end = nullptr;
    ASSERT_TRUE(s.find(7, first, end));
    // find returns a half-open range, so end points just past the last int.
    EXPECT_EQ(std::vector<int>(first, end), (std::vector<int>{11, 12}));
    int out = 0;
    EXPECT_TRUE(s.getInt(7, out));
    EXPECT_EQ(out, 11);
    EXPECT_FALSE(s.find(8, first, end));
    s.allocate(9, 0);
    // A record without ints has no first value to give, so getInt fails although the tag was
    // allocated.
    EXPECT_FALSE(s.getInt(9, out));
}

// Only the first of the three views has both a tag other than 0 and the saving flag. The other two
// lack one condition each, so a single int is stored.
TEST(View, SaveAndRestoreVisitTaggedViewsThatSaveState) {
    struct Saver : View {
        int value = 0;
        Saver(int tag_, bool saves, int v) : value(v) {
            tag = tag_;
            setSavesState(saves);
        }
        void saveState(ViewState& s) override { *s.allocate(tag, 1) = value; }
        void restoreState(const ViewState& s) override { s.getInt(tag, value); }
    };
    auto box = make<Box>();
    auto a = make<Saver>(1, true, 10), untagged = make<Saver>(0, true, 20), quiet = make<Saver>(3, false, 30);
    for (View* v :
         {static_cast<View*>(a.get()), static_cast<View*>(untagged.get()), static_cast<View*>(quiet.get())})
        box->addView(v);
    ViewState s;
    s.saveFrom(box.get());
    EXPECT_EQ(s.values, std::vector<int32_t>{10});
    // Clears the live values, so a 10 seen afterwards can only come from the saved state.
    a->value = untagged->value = quiet->value = 0;
    s.restoreTo(box.get());
    EXPECT_EQ(a->value, 10);
    EXPECT_EQ(untagged->value, 0);
    // A null root is accepted by both calls.
    s.saveFrom(nullptr);
    s.restoreTo(nullptr);
}

TEST(View, CopyStartsUnattached) {
    auto brush = make<ColorBrush>(Color(9, 9, 9));
    auto box = make<Box>();
    auto v = make<View>();
    v->setBackground(brush.get());
    v->setTooltip(u"tip")->setStyleId("knob-id")->setStyleClass("big");
    v->setStyleType("knob");
    v->tag = 5;
    v->alpha = 0.5f;
    v->setViewSize(Rect(1, 2, 3, 4));
    v->setFocusable(true);
    box->addView(v.get());
    auto copy = MvLib::makeRef<View>(*v);
    // The copy starts with a count of its own instead of taking over the original's.
    EXPECT_EQ(copy->refCount(), 1);
    EXPECT_EQ(copy->tooltip, nullptr);
    EXPECT_EQ(copy->background.get(), brush.get());
    // The test, the original and the copy hold one reference each: the brush is shared, not
    // duplicated.
    EXPECT_EQ(brush->refCount(), 3);
    EXPECT_EQ(copy->mouseArea, v->mouseArea);
    EXPECT_EQ(copy->viewRect, v->viewRect);
    EXPECT_EQ(copy->alpha, 0.5f);
    EXPECT_EQ(copy->tag, 5);
    // Bit 0x10 is the one flag that a copy must not carry over.
    EXPECT_EQ(copy->flags, v->flags & ~0x10u);
    EXPECT_EQ(copy->typeId, v->typeId);
    EXPECT_EQ(copy->classId, StyleNames::intern(StyleNames::kClasses, "big"));
    EXPECT_EQ(copy->id, v->id);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->frame, nullptr);
    box->addView(copy.get());  // attaches without an illegal state
}

// All four edges belong to the hit area: with a right edge at 20, x = 20 is inside and 20.01 is
// outside. A horizontal wheel step of 1 reaches the view as -1, a vertical one unchanged.
TEST(View, HitTestIncludesEdgesAndHorizontalWheelIsNegated) {
    Log log;
    auto v = make<Leaf>(&log);
    v->setViewSize(Rect(10, 10, 20, 20));
    struct Case {
        Point p;
        bool hit;
    } cases[] = {
        {{20, 15}, true}, {{10, 10}, true}, {{20, 20}, true}, {{20.01, 15}, false}, {{9.9, 15}, false}};
    for (const Case& c : cases) EXPECT_EQ(v->hitTest(c.p, 0), c.hit) << describe(c.p);
    const int horizontal = kHorizontalWheel, vertical = kVerticalWheel;
    v->onWheel(Point(1, 1), horizontal, 1.0, 0);
    v->onWheel(Point(1, 1), vertical, 1.0, 0);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"leaf wheel 1,1 -1", "leaf wheel 1,1 1"}));
}

TEST(View, VisitFindsParentsFirst) {
    auto root = make<Box>();
    auto a = make<Box>();
    auto a1 = make<View>(), b = make<View>();
    root->addView(a.get());
    a->addView(a1.get());
    root->addView(b.get());
    a1->tag = 4;
    b->tag = 4;
    std::vector<View*> order;
    root->visit([&](View* v) {
        order.push_back(v);
        // Answering false lets the visit go on, so all four views are seen.
        return false;
    });
    EXPECT_EQ(order, (std::vector<View*>{root.get(), a.get(), a1.get(), b.get()}));
    // a1 and b share tag 4. a1 wins although it lies deeper, because the whole branch under a is
    // visited before b.
    EXPECT_EQ(root->findViewByTag(4), a1.get());
    // Tag 0 is the default, so the search stops at the root itself.
    EXPECT_EQ(root->findViewByTag(0), root.get());
    EXPECT_EQ(root->findViewByTag(8), nullptr);
}

TEST(View, FrameServicesNeedAnAttachedView) {
    HeadlessFrame f;
    auto v = make<View>();
    v->setFocusable(true);
    // Without a frame the answer is -1, which differs from the 0 of a drag that ran but dropped
    // nothing.
    EXPECT_EQ(v->doDrag(nullptr, Point(), 0), -1);
    v->grabFocus();
    EXPECT_FALSE(v->hasFocus());
    EXPECT_EQ(v->getAnimator(), nullptr);
    Rect area(1, 1, 2, 2);
    v->getVisibleArea(area);
    // The rectangle passed in is overwritten with an empty one, not left as it was.
    EXPECT_EQ(area, Rect());
    v->updateNow();
    EXPECT_TRUE(v->isDirty());

    auto box = make<Box>();
    box->setViewSize(Rect(10, 10, 60, 60));
    box->addView(v.get());
    // v was put into the box earlier, so attaching the box attaches v along with it.
    f->addView(box.get());
    v->setViewSize(Rect(40, 40, 80, 80));
    f.platform().dragAnswers = {1};
    EXPECT_EQ(v->doDrag(nullptr, Point(), 0), 1);
    EXPECT_EQ(v->doDrag(nullptr, Point(), 0), 0);  // the script is used up: nothing dropped
    v->grabFocus();
    EXPECT_TRUE(v->hasFocus());
    EXPECT_TRUE(box->hasFocus());  // a descendant has it
    v->getVisibleArea(area);
    // The box is 60 - 10 = 50 wide and high, so v's 40 to 80 is cut at 50. The result is in the
    // box's coordinates; adding the box's origin of 10 gives the 50 to 60 expected in frame
    // coordinates below.
    EXPECT_EQ(area, Rect(40, 40, 50, 50));  // the box cuts it
    Rect tipArea;
    v->setTooltip(u"tip");
    EXPECT_EQ(std::u16string(v->getTooltip(Point(), tipArea)), u"tip");
    EXPECT_EQ(tipArea, Rect(50, 50, 60, 60));  // in frame coordinates
    // The steps above may have caused updates of their own, so both records are cleared before the
    // one under test.
    f.platform().updates = 0;
    f.platform().invalidated.clear();
    v->updateNow();
    EXPECT_EQ(f.platform().updates, 1);
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(50, 50, 60, 60)});
}

}  // namespace
