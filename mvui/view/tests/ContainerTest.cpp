// Containers: child operations and refusals, drawing read off the
// recording context, redraw requests, visibility and the messages.
#include <gtest/gtest.h>

#include "mvui/controls/Control.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/TestStyle.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUiTest;

namespace {

// Fills its rectangle, so that the recording shows where and how it was drawn.
template <typename Base>
struct Painted : Base {
    void draw(DrawContext& context) override { context.drawRect(this->viewRect, kDrawFilled); }
};
using Painter = Painted<View>;
using PaintedControl = Painted<Control>;

struct Drawn {
    std::string op;
    Rect rect, clip;
    float alpha;
};

// Picks the fills and the paths out of the recording in call order, so an index into the result is
// a place in the paint order and other recorded calls do not shift it.
std::vector<Drawn> drawn(const RecordingContext& c) {
    std::vector<Drawn> out;
    for (const Call& call : c.calls)
        if (call.op == "drawRect" || call.op == "drawGraphicsPath")
            out.push_back(Drawn{call.op, call.rect, call.clip, call.globalAlpha});
    return out;
}

// The box sits at (10, 10) in a 200 by 100 frame and is 100 by 80 large. Child coordinates plus 10
// give device coordinates, and whatever lies beyond 110 or 90 there falls outside the box.
struct DrawFixture : ::testing::Test {
    HeadlessFrame f{200, 100};
    MvLib::SharedRef<Box> box = make<Box>();
    DrawFixture() {
        box->setViewSize(Rect(10, 10, 110, 90));
        f->addView(box.get());
    }
    // The size is set before the view is added, because adding to an attached box asks for a
    // redraw of the child's rectangle at that moment. The box holds a reference of its own, so a
    // test may drop the returned one.
    template <typename T = Painter>
    MvLib::SharedRef<T> add(const Rect& r) {
        auto v = make<T>();
        v->setViewSize(r);
        box->addView(v.get());
        return v;
    }
    // Draws the box directly, without the frame. window is passed to the recording context and
    // decides whether dirty bits are cleared. The two expectations run in each test that calls
    // this: drawRect must hand the context back with its offset and clip as they were.
    std::unique_ptr<RecordingContext> draw(bool window = true) {
        auto c = std::make_unique<RecordingContext>(Rect(0, 0, 200, 100), window);
        box->drawRect(*c, box->viewRect);
        EXPECT_EQ(c->offset, Point());
        EXPECT_EQ(c->clipRect, Rect(0, 0, 200, 100));
        return c;
    }
};

// Six children are added and four of them leave no trace: hidden, alpha 0, outside the box, and
// zero width. What remains is the background, first and cut.
TEST_F(DrawFixture, ChildrenInOrderWithClipsAndAlpha) {
    auto background = make<ColorBrush>(Color(1, 1, 1));
    box->setBackground(background.get());
    box->alpha = 0.5f;  // a container's alpha is applied by its parent, not by itself
    auto first = add(Rect(0, 0, 20, 20));
    first->alpha = 0.5f;
    auto hidden = add(Rect(0, 0, 20, 20));
    hidden->setVisible(false);
    auto clear = add(Rect(0, 0, 20, 20));
    clear->alpha = 0;
    auto outside = add(Rect(200, 200, 220, 220));
    auto zeroWidth = add(Rect(30, 0, 30, 20));
    auto cut = add(Rect(90, 70, 120, 100));
    auto c = draw();
    const std::vector<Drawn> d = drawn(*c);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].rect, Rect(10, 10, 110, 90));  // the background, in the parent's space
    EXPECT_EQ(d[1].rect, Rect(10, 10, 30, 30));
    EXPECT_EQ(d[1].clip, Rect(10, 10, 30, 30));  // K: the child within C
    // 0.5 and not 0.25: the box is drawn directly here, so no parent applies the box's own 0.5 on
    // top.
    EXPECT_EQ(d[1].alpha, 0.5f);
    EXPECT_EQ(d[2].rect, Rect(100, 80, 130, 110));
    // The child reaches to (130, 110) on the device, but the box ends at (110, 90), so the clip
    // keeps a 10 by 10 corner while the child's rectangle stays whole.
    EXPECT_EQ(d[2].clip, Rect(100, 80, 110, 90));
    EXPECT_EQ(d[2].alpha, 1.0f);
}

TEST_F(DrawFixture, UpdateRectangleAndOuterClipNarrowTheChildren) {
    auto left = add(Rect(0, 0, 20, 20));
    auto right = add(Rect(60, 0, 80, 20));
    auto c = std::make_unique<RecordingContext>(Rect(0, 0, 200, 100), true);
    c->setClipRect(Rect(0, 0, 200, 25));
    // The update covers only the left child; C = U ∩ C0.
    box->drawRect(*c, Rect(10, 10, 40, 100));
    const std::vector<Drawn> d = drawn(*c);
    ASSERT_EQ(d.size(), 1u);
    // The child covers (10, 10, 30, 30) on the device; the update leaves it whole and the outer
    // clip cuts the bottom from 30 to 25.
    EXPECT_EQ(d[0].clip, Rect(10, 10, 30, 25));
    EXPECT_EQ(c->clipRect, Rect(0, 0, 200, 25));
    // An update that only touches the right child's edge still draws it,
    // but it is clipped to nothing: skipped.
    auto c2 = std::make_unique<RecordingContext>(Rect(0, 0, 200, 100), true);
    // The right child starts at 60 + 10 = 70, which is exactly where the update ends, so the clip
    // for it has no width. The one fill counted is the left child's.
    box->drawRect(*c2, Rect(10, 10, 70, 100));
    EXPECT_EQ(drawn(*c2).size(), 1u);
}

// The bits are what a later onIdle turns into invalidations. If drawing into some other context
// cleared them, the window would keep its old pixels.
TEST_F(DrawFixture, OnlyAWindowContextClearsDirtyBits) {
    auto child = add(Rect(0, 0, 20, 20));
    child->setDirty(true);
    box->setDirty(true);
    draw(false);
    EXPECT_TRUE(child->isDirty());
    EXPECT_TRUE(box->isDirty());
    draw(true);
    EXPECT_FALSE(child->isDirty());
    EXPECT_FALSE(box->isDirty());
}

TEST_F(DrawFixture, FocusRingUnderAControlAndOverAllForAPlainView) {
    f->showFocusRings = true;
    f->focusWidth = 2;
    f->focusColor = Color(0, 0, 255);
    // A control's ring is its own path, drawn before it.
    auto control = add<PaintedControl>(Rect(0, 0, 20, 20));
    auto above = add(Rect(10, 10, 40, 40));
    control->setFocusable(true);
    f->setFocusView(control.get());
    auto c = draw();
    std::vector<Drawn> d = drawn(*c);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].op, "drawGraphicsPath");
    EXPECT_EQ(d[0].rect, Rect(8, 8, 32, 32));    // in device coordinates: the outer ring
    // The ring reaches out to 8 while the box begins at 10, so it is drawn under the clip the box
    // was given rather than the box's own area, which would cut it.
    EXPECT_EQ(d[0].clip, Rect(0, 0, 200, 100));  // C0
    EXPECT_EQ(d[1].rect, Rect(10, 10, 30, 30));
    EXPECT_EQ(d[2].rect, Rect(20, 20, 50, 50));
    // Remembered in the box's coordinates, hence without the offset of 10. When the focus leaves,
    // the box invalidates this rectangle to wipe the ring away.
    EXPECT_EQ(box->focusRingBounds, Rect(-2, -2, 22, 22));
    const Call ring = c->of("drawGraphicsPath")[0];
    EXPECT_EQ(ring.style, kPathFilledEvenOdd);
    EXPECT_EQ(ring.fillColor, Color(0, 0, 255));
    EXPECT_EQ(ring.drawMode, kAntiAliasing);

    // A plain view gets the default two rectangles, after every child.
    auto plain = add(Rect(50, 50, 60, 60));
    plain->setFocusable(true);
    f->setFocusView(plain.get());
    d = drawn(*draw());
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[3].op, "drawGraphicsPath");
    EXPECT_EQ(d[3].rect, Rect(58, 58, 72, 72));
    EXPECT_EQ(d[3].clip, Rect(0, 0, 200, 100));
    EXPECT_EQ(c->of("drawGraphicsPath")[0].pathOps.size(), 10u);

    // Without rings shown nothing is drawn for the focus.
    f->showFocusRings = false;
    EXPECT_EQ(drawn(*draw()).size(), 3u);
}

TEST_F(DrawFixture, InvalidClimbsOnlyDirtyParts) {
    auto a = add(Rect(0, 0, 20, 20));
    auto b = add(Rect(30, 0, 50, 20));
    // Building the tree may leave marks and invalidations behind. This idle pass uses up the marks
    // and the next line drops the recorded rectangles, so that what follows comes from setDirty
    // alone.
    f->onIdle();
    f.platform().invalidated.clear();
    a->setDirty(true);
    f->onIdle();
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(10, 10, 30, 30)});
    EXPECT_FALSE(a->isDirty());
    f.platform().invalidated.clear();
    f->onIdle();  // nothing dirty: nothing invalidated
    EXPECT_TRUE(f.platform().invalidated.empty());
    box->setDirty(true);
    b->setDirty(true);
    f->onIdle();
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(10, 10, 110, 90)});  // the box's own bit wins
    // The box's own bit stopped the walk: b is still dirty.
    EXPECT_TRUE(b->isDirty());
    // Cleared by hand because the box also counts as dirty through a dirty child within its area;
    // b's leftover bit would spoil the last check.
    b->setDirty(false);
    // A child outside the container's area does not make it dirty.
    auto far = add(Rect(300, 0, 320, 20));
    far->setDirty(true);
    EXPECT_FALSE(box->isDirty());
}

TEST_F(DrawFixture, ClearContainerIgnoresItsChildren) {
    auto a = add(Rect(0, 0, 20, 20));
    f->onIdle();
    f.platform().invalidated.clear();
    box->alpha = 0;
    a->setDirty(true);
    // The request climbs through the box, and a box with alpha 0 stops it, since nothing of the
    // child can be seen.
    a->invalidate();
    EXPECT_TRUE(f.platform().invalidated.empty());
    a->setDirty(true);
    EXPECT_TRUE(box->invalid());
    EXPECT_TRUE(a->isDirty());
    EXPECT_TRUE(f.platform().invalidated.empty());
}

TEST_F(DrawFixture, RemoveAllRedrawsNothing) {
    add(Rect(0, 0, 20, 20));
    f.platform().invalidated.clear();
    // removeAll leaves the redraw to its caller: until something invalidates the area, the removed
    // children stay on the screen.
    box->removeAll();
    EXPECT_FALSE(box->hasChildren());
    EXPECT_TRUE(f.platform().invalidated.empty());
    // Adding to an attached container redraws the new child at once.
    add(Rect(1, 1, 5, 5));
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(11, 11, 15, 15)});
}

TEST(Container, ChildOperationsAndRefusals) {
    auto box = make<Box>();
    auto other = make<Box>();
    auto a = make<View>(), b = make<View>(), c = make<View>(), d = make<View>();
    EXPECT_FALSE(box->addView(nullptr));
    EXPECT_TRUE(box->addView(a.get()));
    EXPECT_EQ(a->refCount(), 2);
    EXPECT_TRUE(box->insertView(b.get(), a.get()));
    EXPECT_FALSE(box->insertView(c.get(), d.get()));  // d is not a child
    // A null reference view means the end of the list.
    EXPECT_TRUE(box->insertView(c.get(), nullptr));
    auto order = [&] {
        std::vector<View*> v;
        box->forEachChild([&](View* x) {
            v.push_back(x);
            return false;
        });
        return v;
    };
    EXPECT_EQ(order(), (std::vector<View*>{b.get(), a.get(), c.get()}));
    EXPECT_TRUE(box->replaceView(d.get(), a.get()));
    EXPECT_EQ(order(), (std::vector<View*>{b.get(), d.get(), c.get()}));
    EXPECT_EQ(a->refCount(), 1);
    EXPECT_FALSE(box->replaceView(a.get(), a.get()));
    // An attached view is refused.
    other->attached(nullptr);
    // other counts as attached now, so a view added to it is attached in the same step. Taking it
    // into a second container as well would give it two parents.
    auto attachedView = make<View>();
    other->addView(attachedView.get());
    EXPECT_TRUE(attachedView->isAttached());
    EXPECT_FALSE(box->addView(attachedView.get()));
    other->removed(nullptr);
    EXPECT_FALSE(attachedView->isAttached());
    EXPECT_TRUE(box->isDirectChild(c.get()));
    EXPECT_FALSE(box->isDirectChild(a.get()));
    EXPECT_FALSE(box->removeView(a.get()));
    EXPECT_FALSE(box->removeView(nullptr));
    EXPECT_TRUE(box->removeView(c.get()));
    EXPECT_EQ(order(), (std::vector<View*>{b.get(), d.get()}));
}

// mouseCapture and dragTarget hold references of their own. They are set by hand here to a view
// that was not added: removeView answers false, yet must clear both, or later moves and drags
// would go to a view outside the tree. The count of 1 at the end shows that both references are
// gone.
TEST(Container, RemovingACapturedViewThatIsNoChildDropsTheCapture) {
    auto box = make<Box>();
    auto v = make<View>();
    box->mouseCapture = v.get();
    box->dragTarget = v.get();
    EXPECT_FALSE(box->removeView(v.get()));
    EXPECT_EQ(box->mouseCapture.get(), nullptr);
    EXPECT_EQ(box->dragTarget.get(), nullptr);
    EXPECT_EQ(v->refCount(), 1);
}

TEST(Container, TreeQueries) {
    auto root = make<Box>();
    auto inner = make<Box>();
    auto deep = make<View>(), top = make<View>(), under = make<View>();
    inner->setViewSize(Rect(10, 10, 50, 50));
    deep->setViewSize(Rect(0, 0, 10, 10));
    under->setViewSize(Rect(0, 0, 100, 100));
    top->setViewSize(Rect(0, 0, 100, 100));
    deep->tag = 3;
    top->tag = 7;
    inner->tag = 3;
    root->addView(under.get());
    root->addView(inner.get());
    inner->addView(deep.get());
    EXPECT_TRUE(root->isChild(deep.get()));
    EXPECT_FALSE(root->isChild(nullptr));
    EXPECT_FALSE(inner->isChild(under.get()));
    EXPECT_EQ(root->getChildByTag(3), inner.get());
    EXPECT_EQ(root->getChildByTag(9), nullptr);
    // inner has tag 3 itself, but the search looks below the container it starts from, so it finds
    // deep.
    EXPECT_EQ(inner->findChildByTag(3), deep.get());
    EXPECT_EQ(root->getViewAt(Point(15, 15)), deep.get());  // through the inner box
    EXPECT_EQ(root->getViewAt(Point(45, 45)), inner.get());
    EXPECT_EQ(root->getViewAt(Point(80, 80)), under.get());
    root->addView(top.get());
    EXPECT_EQ(root->getChildAt(Point(15, 15)), top.get());  // topmost first
    top->setVisible(false);
    EXPECT_EQ(root->getChildAt(Point(15, 15)), inner.get());
    EXPECT_EQ(root->findChildByTag(7), top.get());
}

TEST(Container, PreferredSizeIsCachedUntilAChange) {
    struct Counting : Box {
        int computed = 0;
        Point answer{0, 10};
        Point& computePreferredSize(Point& out) override {
            ++computed;
            out = answer;
            return out;
        }
    };
    auto box = make<Counting>();
    Point p;
    box->getPreferredSize(p);
    box->getPreferredSize(p);
    EXPECT_EQ(p, Point(0, 10));
    EXPECT_EQ(box->computed, 1);  // (0, 10) is kept: only (0, 0) counts as empty
    // Set by hand, as no layout ran here, so that the check after addView can see the flag being
    // dropped.
    box->layoutValid = true;
    auto child = make<View>();
    box->addView(child.get());
    EXPECT_FALSE(box->layoutValid);
    box->getPreferredSize(p);
    EXPECT_EQ(box->computed, 2);
    box->layoutValid = true;
    box->setViewSize(Rect(0, 0, 5, 5));  // a size change keeps the cache
    EXPECT_FALSE(box->layoutValid);
    box->getPreferredSize(p);
    EXPECT_EQ(box->computed, 2);
    TestStyle style;
    box->applyStyle(style);
    box->getPreferredSize(p);
    EXPECT_EQ(box->computed, 3);
    // Without a layout of its own a container answers its background's size.
    auto plain = make<Box>();
    EXPECT_EQ(plain->computePreferredSize(p), Point());
}

TEST(Container, VisibleRectIsWhatNoAncestorClips) {
    HeadlessFrame f(200, 100);
    auto box = make<Box>();
    auto inner = make<Box>();
    box->setViewSize(Rect(10, 10, 110, 90));
    inner->setViewSize(Rect(50, 50, 150, 150));
    f->addView(box.get());
    box->addView(inner.get());
    Rect out;
    // inner begins at (50, 50) in the 100 by 80 box, so 50 by 30 of it shows. The asked rectangle
    // and the answer are both in inner's own coordinates; the frame cuts nothing more.
    EXPECT_EQ(inner->getVisibleRect(out, Rect(0, 0, 100, 100)), Rect(0, 0, 50, 30));
    EXPECT_EQ(box->getVisibleRect(out, Rect(-5, -5, 5, 5)), Rect(0, 0, 5, 5));
    // Fully clipped: collapsed, not inverted.
    EXPECT_TRUE(inner->getVisibleRect(out, Rect(60, 0, 70, 10)).isEmpty());
}

TEST(Container, SizeAndFocusMessages) {
    HeadlessFrame f(200, 100);
    f->showFocusRings = true;
    f->focusWidth = 3;
    auto outer = make<Box>();
    auto box = make<Box>();
    auto child = make<View>();
    outer->setViewSize(Rect(0, 0, 200, 100));
    box->setViewSize(Rect(10, 10, 110, 90));
    child->setViewSize(Rect(20, 20, 40, 40));
    f->addView(outer.get());
    outer->addView(box.get());
    box->addView(child.get());
    f.platform().invalidated.clear();

    EXPECT_EQ(box->notify(child.get(), kMsgNewFocusView), 0);
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(27, 27, 53, 53)});
    f.platform().invalidated.clear();
    // In a focus change both containers get the message; if outer acted on it as well, the ring
    // would be asked for twice.
    EXPECT_EQ(outer->notify(child.get(), kMsgNewFocusView), 0);  // not its direct child
    EXPECT_TRUE(f.platform().invalidated.empty());

    // These planted bounds are one unit tighter than a width of 3 would give. The 28 to 52 below
    // therefore proves that the remembered ring is redrawn, not one worked out from the current
    // width.
    box->focusRingBounds = Rect(18, 18, 42, 42);
    EXPECT_EQ(box->notify(child.get(), kMsgOldFocusView), 0);
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(28, 28, 52, 52)});
    EXPECT_TRUE(box->focusRingBounds.isEmpty());

    box->layoutValid = true;
    box->cachedPreferredSize = Point(5, 5);
    EXPECT_EQ(box->notify(child.get(), kMsgViewSizeChanged), 1);
    EXPECT_FALSE(box->layoutValid);
    EXPECT_EQ(box->cachedPreferredSize, Point());

    outer->layoutValid = true;
    box->cachedPreferredSize = Point(5, 5);
    EXPECT_EQ(box->notify(child.get(), kMsgRecomputeSize), 1);
    EXPECT_FALSE(outer->layoutValid);  // passed on
    EXPECT_EQ(box->cachedPreferredSize, Point());

    box->setVisible(false);
    box->layoutValid = true;
    outer->layoutValid = true;
    // 0 here, where the visible box answered 1 to the same two messages.
    EXPECT_EQ(box->notify(child.get(), kMsgViewSizeChanged), 0);
    EXPECT_EQ(box->notify(child.get(), kMsgRecomputeSize), 0);
    EXPECT_TRUE(box->layoutValid);     // its own state kept
    EXPECT_FALSE(outer->layoutValid);  // still passed on
    EXPECT_EQ(box->notify(child.get(), kMsgShowView), 0);
}

TEST(Container, AttachingAndRemovingReachTheWholeSubtree) {
    HeadlessFrame f;
    auto box = make<Box>();
    auto inner = make<Box>();
    auto leaf = make<View>();
    box->addView(inner.get());
    inner->addView(leaf.get());
    EXPECT_FALSE(leaf->isAttached());
    f->addView(box.get());
    EXPECT_TRUE(leaf->isAttached());
    EXPECT_EQ(leaf->frame, &*f);
    EXPECT_EQ(leaf->parent, inner.get());
    leaf->setFocusable(true);
    f->setFocusView(leaf.get());
    // Removing the outermost box has to clear the focus below it, or the frame would keep pointing
    // at a view outside its tree.
    f->removeView(box.get());
    EXPECT_FALSE(leaf->isAttached());
    EXPECT_EQ(leaf->frame, nullptr);
    EXPECT_EQ(f->getFocusView(), nullptr);  // the frame let go of it
    EXPECT_EQ(box->refCount(), 1);
}

}  // namespace
