// How containers pass presses, moves, wheel events, drags and focus
// traversal to their children, sent through a headless frame.
#include <gtest/gtest.h>

#include "mvui/testing/HeadlessFrame.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUiTest;

namespace {

struct DispatchFixture : ::testing::Test {
    Log log;
    HeadlessFrame f{200, 100};
    MvLib::SharedRef<Box> box = make<Box>();
    DispatchFixture() {
        box->setViewSize(Rect(10, 10, 110, 90));
        f->addView(box.get());
    }
    MvLib::SharedRef<Leaf> leaf(const std::string& name, const Rect& r) {
        auto v = make<Leaf>(&log, name);
        v->setViewSize(r);
        box->addView(v.get());
        return v;
    }
};

TEST_F(DispatchFixture, PressesByTable) {
    struct Case {
        const char* what;
        int topAnswer;
        bool topTransparent;
        int expect;
        std::vector<std::string> log;
    } cases[] = {
        {"the topmost opaque child ends it", 1, false, 1, {"top down 5,5"}},
        {"a handled press ends it", 3, false, 3, {"top down 5,5"}},
        {"0 from an opaque child ends it", 0, false, 0, {"top down 5,5"}},
        {"a transparent child passes 1 down", 1, true, 3, {"top down 5,5", "bottom down 5,5"}},
        {"a transparent child passes 0 down", 0, true, 3, {"top down 5,5", "bottom down 5,5"}},
        {"a transparent child that handles it ends it", 3, true, 3, {"top down 5,5"}},
    };
    for (const Case& c : cases) {
        box->removeAll();
        auto bottom = leaf("bottom", Rect(0, 0, 50, 50));
        auto top = leaf("top", Rect(0, 0, 30, 30));
        top->downAnswer = c.topAnswer;
        top->setTransparent(c.topTransparent);
        log.take();
        EXPECT_EQ(f.mouseDown(15, 15), c.expect) << c.what;
        EXPECT_EQ(log.take(), c.log) << c.what;
        f.mouseUp(15, 15);
    }
}

TEST_F(DispatchFixture, PressesSkipChildrenThatCannotTakeThem) {
    auto bottom = leaf("bottom", Rect(0, 0, 50, 50));
    auto top = leaf("top", Rect(0, 0, 30, 30));
    void (View::*setters[])(bool) = {&View::setVisible, &View::setEnabled, &View::setMouseEnabled};
    for (auto set : setters) {
        (top.get()->*set)(false);
        log.take();
        f.click(15, 15);  // handled without a capture: the release reaches nobody
        EXPECT_EQ(log.take(), std::vector<std::string>{"bottom down 5,5"});
        (top.get()->*set)(true);
    }
    top->alpha = 0;
    f.click(15, 15);
    EXPECT_EQ(log.take(), std::vector<std::string>{"bottom down 5,5"});
    top->alpha = 1;
    EXPECT_TRUE(box->hitsChild(Point(15, 15), kLButton));
    EXPECT_FALSE(box->hitsChild(Point(95, 85), kLButton));
    // Nobody there: answered 1, nothing reached.
    EXPECT_EQ(f.mouseDown(150, 95), 1);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(DispatchFixture, CaptureAndItsEnd) {
    auto v = leaf("v", Rect(0, 0, 30, 30));
    // Without a capture, releases reach nobody; moves go to the view under
    // the mouse.
    EXPECT_EQ(f.mouseUp(15, 15), 1);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(f.mouseMoved(15, 15), 1);  // the last of the chain: the box
    EXPECT_EQ(log.take(), std::vector<std::string>{"v move 5,5"});
    v->downAnswer = kMouseHandledCapture;
    v->moveAnswer = kMouseHandledCapture;
    EXPECT_EQ(f.mouseDown(15, 15), 2);
    EXPECT_EQ(f.mouseMoved(150, 95), 2);  // outside: still the captured child's
    EXPECT_EQ(f.mouseMoved(20, 20), 2);
    v->moveAnswer = kMouseHandled;
    // The first other answer ends it; the move then goes to the view
    // under the mouse too.
    EXPECT_EQ(f.mouseMoved(21, 21), 1);
    EXPECT_EQ(f.mouseMoved(22, 22), 1);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"v down 5,5", "v move 140,85", "v move 10,10",
                                                    "v move 11,11", "v move 11,11", "v move 12,12"}));
    v->moveAnswer = kMouseHandledCapture;
    f.mouseDown(15, 15);
    EXPECT_EQ(f.mouseUp(16, 16), 2);       // the release always ends it
    EXPECT_EQ(f.mouseMoved(200, 200), 1);  // over nothing, no capture left
    EXPECT_EQ(log.take(), (std::vector<std::string>{"v down 5,5", "v up 6,6"}));
}

TEST_F(DispatchFixture, ModifierClicksTakeNoFocus) {
    struct Consuming : Leaf {
        using Leaf::Leaf;
        bool modifierClicked(const ButtonState& b) override { return b & kRButton; }
    };
    auto v = make<Consuming>(&log, "v");
    v->setViewSize(Rect(0, 0, 30, 30));
    v->setFocusable(true);
    box->addView(v.get());
    EXPECT_EQ(f.mouseDown(15, 15, kRButton), 1);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(f->getFocusView(), nullptr);
    f.mouseDown(15, 15, kLButton);
    EXPECT_EQ(f->getFocusView(), v.get());  // a plain press focuses it
    EXPECT_EQ(log.take(), (std::vector<std::string>{"v takeFocus", "v down 5,5"}));
}

TEST_F(DispatchFixture, AHandlerMayRemoveItsOwnViewAndSiblings) {
    auto bottom = leaf("bottom", Rect(0, 0, 50, 50));
    auto middle = leaf("middle", Rect(0, 0, 50, 50));
    auto top = leaf("top", Rect(0, 0, 30, 30));
    top->setTransparent(true);
    top->downAnswer = kMouseNotHandled;
    // The top child removes itself and the one below; the walk goes on
    // over the list it started with.
    top->onDown = [&](Leaf* self) {
        box->removeView(self);
        box->removeView(middle.get());
    };
    middle->setTransparent(true);
    middle->downAnswer = kMouseNotHandled;
    Leaf* raw = top.get();
    top = nullptr;  // only the box held it
    EXPECT_EQ(f.mouseDown(15, 15), 3);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"top down 5,5", "middle down 5,5", "bottom down 5,5"}));
    (void)raw;
    // A child that captures but removed itself is not captured.
    auto gone = leaf("gone", Rect(0, 0, 30, 30));
    gone->downAnswer = kMouseHandledCapture;
    gone->onDown = [&](Leaf* self) { box->removeView(self); };
    EXPECT_EQ(f.mouseDown(15, 15), 2);
    EXPECT_EQ(box->mouseCapture.get(), nullptr);
    EXPECT_EQ(gone->refCount(), 1);
}

TEST_F(DispatchFixture, WheelByTable) {
    struct Case {
        const char* what;
        bool topEnabled, topTransparent, topAnswer;
        bool expect;
        std::vector<std::string> log;
    } cases[] = {
        {"the top child takes it", true, false, true, true, {"top wheel 5,5 2"}},
        {"an opaque child that refuses blocks it", true, false, false, false, {"top wheel 5,5 2"}},
        {"a disabled opaque child blocks it", false, false, true, false, {}},
        {"a disabled transparent child lets it through", false, true, true, true, {"bottom wheel 5,5 2"}},
        {"a transparent refusal goes below",
         true,
         true,
         false,
         true,
         {"top wheel 5,5 2", "bottom wheel 5,5 2"}},
    };
    for (const Case& c : cases) {
        box->removeAll();
        auto bottom = leaf("bottom", Rect(0, 0, 50, 50));
        auto top = leaf("top", Rect(0, 0, 30, 30));
        top->setEnabled(c.topEnabled);
        top->setTransparent(c.topTransparent);
        top->wheelAnswer = c.topAnswer;
        EXPECT_EQ(f.wheel(15, 15, 2), c.expect) << c.what;
        EXPECT_EQ(log.take(), c.log) << c.what;
    }
    EXPECT_FALSE(f.wheel(150, 95, 1));  // nobody there
    box->removeAll();
    auto top = leaf("top", Rect(0, 0, 30, 30));
    // The form without an axis is the vertical wheel; a horizontal tilt to
    // the right reaches the plain form negated.
    EXPECT_TRUE(box->onWheel(Point(15, 15), 1.0, 0));
    EXPECT_TRUE(f.wheel(15, 15, 1, kHorizontalWheel));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"top wheel 5,5 1", "top wheel 5,5 -1"}));
}

TEST_F(DispatchFixture, DragsFollowThePointerAndDropThenLeave) {
    auto a = leaf("a", Rect(0, 0, 30, 30));
    auto b = leaf("b", Rect(40, 0, 70, 30));
    EXPECT_EQ(f->onDragEnter(nullptr, Point(15, 15)), 1);
    EXPECT_EQ(f->onDragMove(nullptr, Point(16, 15)), 1);
    EXPECT_EQ(f->onDragMove(nullptr, Point(55, 15)), 1);   // over b now
    EXPECT_EQ(f->onDragMove(nullptr, Point(150, 95)), 0);  // over nobody
    EXPECT_EQ(f->onDrop(nullptr, Point(55, 15)), 2);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"a enter 5,5", "a dragmove 6,5", "a leave 45,5", "b enter 45,5",
                                        "b leave 140,85", "b drop 45,5", "b leave 45,5"}));
    EXPECT_EQ(box->dragTarget.get(), nullptr);
    f->onDragEnter(nullptr, Point(15, 15));
    f->onDragLeave(nullptr, Point(15, 15));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"a enter 5,5", "a leave 5,5"}));
    EXPECT_EQ(f->onDrop(nullptr, Point(150, 95)), 0);  // no target
    // A container that is not attached does nothing.
    auto loose = make<Box>();
    auto c = make<Leaf>(&log, "c");
    c->setViewSize(Rect(0, 0, 10, 10));
    loose->addView(c.get());
    EXPECT_EQ(loose->onDrop(nullptr, Point(5, 5)), 0);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(f.drop(15, 15), 2);
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"a enter 5,5", "a dragmove 5,5", "a drop 5,5", "a leave 5,5"}));
}

struct FocusFixture : DispatchFixture {
    std::vector<MvLib::SharedRef<Leaf>> views;
    FocusFixture() {
        for (int i = 0; i < 4; ++i) {
            auto v = leaf(std::string(1, char('a' + i)), Rect(i * 20, 0, i * 20 + 10, 10));
            v->setFocusable(i != 2);  // c is skipped
            views.push_back(v);
        }
    }
    std::string focus() {
        View* v = f->getFocusView();
        for (auto& x : views)
            if (x.get() == v) return x->name;
        return v ? "other" : "none";
    }
};

TEST_F(FocusFixture, TabWalksTheContainerAndWrapsAround) {
    EXPECT_EQ(f.tab(), 1);
    EXPECT_EQ(focus(), "a");
    const char* forward[] = {"b", "d", "a", "b"};
    for (const char* want : forward) {
        f.tab();
        EXPECT_EQ(focus(), want);
    }
    const char* backward[] = {"a", "d", "b", "a"};
    for (const char* want : backward) {
        f.tab(true);
        EXPECT_EQ(focus(), want);
    }
}

TEST_F(FocusFixture, TraversalFallsBackToTheOldViewAndMovesOutwards) {
    for (int i : {1, 3}) views[i]->setFocusable(false);
    f->setFocusView(views[0].get());
    f.tab();
    EXPECT_EQ(focus(), "a");  // nobody else takes it
    // A second box after this one: the walk moves out to the frame.
    auto other = make<Box>();
    other->setViewSize(Rect(10, 90, 110, 100));
    auto e = make<Leaf>(&log, "e");
    e->setViewSize(Rect(0, 0, 10, 10));
    e->setFocusable(true);
    other->addView(e.get());
    f->addView(other.get());
    views[0]->setFocusable(false);
    f.tab();
    EXPECT_EQ(f->getFocusView(), e.get());
}

TEST_F(FocusFixture, KeysClimbFromTheFocusViewAndTabNeedsNoAnswer) {
    f->setFocusView(views[1].get());
    log.take();
    KeyCode k;
    k.character = 'Q';
    EXPECT_EQ(f.keyDown(k), -1);  // nobody answers
    EXPECT_EQ(log.take(), std::vector<std::string>{"b key"});
    views[1]->keyAnswer = 0;
    EXPECT_EQ(f.keyDown(k), 0);  // anything other than −1 ends the climb
    // A view that uses Tab keeps the focus.
    views[1]->keyAnswer = 1;
    f.tab();
    EXPECT_EQ(focus(), "b");
}

}  // namespace
