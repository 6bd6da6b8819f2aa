// The frame over its headless part: focus changes and their messages,
// property map, cursors, painting, closing; the name tables and the
// convenience forms of styles.
#include <gtest/gtest.h>
#include <algorithm>

#include "mvui/controls/Control.h"
#include "mvui/skin/StyleNames.h"
#include "mvui/testing/HeadlessFrame.h"
#include "mvui/testing/TestStyle.h"
#include "mvui/tests/TreeHelpers.h"

using namespace MvUiTest;

namespace {

// outer fills the frame and holds inner at (10, 10) with a in it, and b beside inner. a therefore
// covers (10, 10, 20, 20) in the frame and has two boxes above it to tell, while b has one. The
// log is emptied at the end, so that a test sees its own messages and not those of the building.
struct FrameFixture : ::testing::Test {
    Log log;
    HeadlessFrame f{200, 100};
    MvLib::SharedRef<Box> outer = make<Box>(&log, "outer");
    MvLib::SharedRef<Box> inner = make<Box>(&log, "inner");
    MvLib::SharedRef<Leaf> a = make<Leaf>(&log, "a");
    MvLib::SharedRef<Leaf> b = make<Leaf>(&log, "b");
    FrameFixture() {
        outer->setViewSize(Rect(0, 0, 200, 100));
        inner->setViewSize(Rect(10, 10, 110, 90));
        a->setViewSize(Rect(0, 0, 10, 10));
        b->setViewSize(Rect(20, 0, 30, 10));
        f->addView(outer.get());
        outer->addView(inner.get());
        inner->addView(a.get());
        outer->addView(b.get());
        a->setFocusable(true);
        b->setFocusable(true);
        log.take();
    }
};

TEST_F(FrameFixture, FocusChangesTellEveryAncestor) {
    f->setFocusView(a.get());
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"inner kMsgNewFocusView", "outer kMsgNewFocusView", "a takeFocus"}));
    f->setFocusView(a.get());  // already: nothing
    EXPECT_TRUE(log.take().empty());
    // The old view's side is finished, ancestors and then looseFocus, before the new view's
    // begins. outer holds both views and is told twice.
    f->setFocusView(b.get());
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"inner kMsgOldFocusView", "outer kMsgOldFocusView", "a looseFocus",
                                        "outer kMsgNewFocusView", "b takeFocus"}));
    f->setFocusView(nullptr);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"outer kMsgOldFocusView", "b looseFocus"}));
    EXPECT_EQ(f->getFocusView(), nullptr);
}

TEST_F(FrameFixture, FocusChangesRedrawTheFocusableViews) {
    f.platform().invalidated.clear();
    f->setFocusView(a.get());
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(10, 10, 20, 20)});
    // The ring's area is redrawn by the parent when rings are shown.
    f->showFocusRings = true;
    f->focusWidth = 2;
    f.platform().invalidated.clear();
    f->setFocusView(b.get());
    // b at (20, 0, 30, 10) grows by 2 to (18, -2, 32, 12) and is cut at the top, which gives (18,
    // 0, 32, 12). a adds no ring rectangle, since no ring was painted for it.
    EXPECT_EQ(f.platform().invalidated,
              (std::vector<Rect>{Rect(10, 10, 20, 20), Rect(20, 0, 30, 10), Rect(18, 0, 32, 12)}));
}

TEST_F(FrameFixture, AHandlerThatMovesTheFocusDuringAChangeIsIgnored) {
    struct Grabby : Leaf {
        using Leaf::Leaf;
        View* other = nullptr;
        // Asks for another focus view from inside the change that is still running. The frame has
        // to drop that request; carrying it out would nest a second change in the first.
        void takeFocus() override {
            Leaf::takeFocus();
            frame->setFocusView(other);
        }
    };
    auto g = make<Grabby>(&log, "g");
    g->setViewSize(Rect(40, 0, 50, 10));
    g->other = b.get();
    f->addView(g.get());
    f->setFocusView(g.get());
    EXPECT_EQ(f->getFocusView(), g.get());
    // A handler that removes the new view during the change.
    struct Leaving : Leaf {
        using Leaf::Leaf;
        // The parent is the frame, so this takes l out of the tree while it is being given the
        // focus. The change must end with no focus view and no reference left behind, which the
        // count of 1 shows.
        void takeFocus() override { parent->removeView(this); }
    };
    auto l = make<Leaving>(&log, "l");
    l->setFocusable(true);
    f->addView(l.get());
    f->setFocusView(l.get());
    EXPECT_EQ(f->getFocusView(), nullptr);
    EXPECT_EQ(l->refCount(), 1);
}

TEST(Frame, FocusWaitsForTheWindow) {
    auto frame =
        MvLib::SharedRef<Frame>::adopt(new Frame(Rect(0, 0, 50, 50), std::make_unique<HeadlessPlatform>()));
    Log log;
    auto v = make<Leaf>(&log, "v");
    v->setFocusable(true);
    frame->addView(v.get());
    // The frame has no window yet. The request is kept and carried out by open, so v hears of it
    // once and not before.
    frame->setFocusView(v.get());
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_TRUE(log.take().empty());
    frame->open(nullptr, Rect(0, 0, 50, 50));
    EXPECT_EQ(frame->getFocusView(), v.get());
    EXPECT_EQ(log.take(), std::vector<std::string>{"v takeFocus"});
    frame->close();
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_EQ(frame->nativeWindow(), nullptr);
}

TEST(Frame, WithoutAPlatformPartTheOpenFails) {
    // The factory is shared by the whole process. This holds as long as no test leaves one set,
    // hence the reset further down.
    ASSERT_EQ(framePlatformFactory(), nullptr);
    auto frame = MvLib::SharedRef<Frame>::adopt(new Frame(Rect(0, 0, 50, 50)));
    try {
        frame->open(nullptr, Rect(0, 0, 50, 50));
        FAIL();
    } catch (const std::runtime_error& e) {
        // rfind with position 0 matches at the start or not at all, so this checks the beginning
        // of the message and leaves its remainder open.
        EXPECT_EQ(std::string(e.what()).rfind("Could not open window", 0), 0u) << e.what();
    }
    EXPECT_FALSE(frame->isOpen());
    // A factory makes the part at the first open.
    setFramePlatformFactory([]() -> FramePlatform* { return new HeadlessPlatform; });
    // The failed open left the frame usable: the same object opens now, and takes its size from
    // this call, 40 by 30, not the 50 by 50 it was made with.
    frame->open(nullptr, Rect(0, 0, 40, 30));
    setFramePlatformFactory(nullptr);
    EXPECT_TRUE(frame->isOpen());
    EXPECT_EQ(frame->viewRect, Rect(0, 0, 40, 30));
}

TEST(Frame, PropertiesArePointerSizedAndZeroRemoves) {
    HeadlessFrame f;
    static const char keyA[] = "a", keyB[] = "b";
    int target = 0;
    const auto address = reinterpret_cast<uintptr_t>(&target);
    f->setProperty(keyA, address);
    f->setProperty(keyB, 1);
    EXPECT_EQ(f->getProperty(keyA), address);
    EXPECT_EQ(f->getProperty(keyB), 1u);
    // Two keys that share their low 32 bits stay apart.
    const uintptr_t high = uintptr_t(1) << 40;
    // high is 2 to the 40th, so it presumes 64-bit pointers. Cut to 32 bits, both keys would be 7
    // and the second value would meet the first.
    f->setProperty(high | 7, 3);
    f->setProperty(uintptr_t(7), 4);
    EXPECT_EQ(f->getProperty(high | 7), 3u);
    EXPECT_EQ(f->getProperty(uintptr_t(7)), 4u);
    f->setProperty(keyA, 0);
    EXPECT_EQ(f->getProperty(keyA, 99), 99u);
    EXPECT_EQ(f->getProperty(kKnobModeProperty), 0u);
}

TEST(Frame, CursorsGoToThePlatformPart) {
    HeadlessFrame f;
    const std::pair<int, bool> cases[] = {{2, true},  {3, true},  {4, true},  {9, true},
                                          {0, false}, {7, false}, {42, false}};
    for (auto [type, kept] : cases) {
        EXPECT_EQ(f->setCursor(type), kept) << type;
        EXPECT_EQ(f->getCursor(), kept ? type : 0) << type;
    }
    // One entry for each of the seven calls: a type the frame does not keep still reaches the
    // platform part, as 0.
    EXPECT_EQ(f.platform().cursors, (std::vector<int>{2, 3, 4, 9, 0, 0, 0}));
    f->setCursor(kCursorHSize);
    f->close();  // restores the arrow
    EXPECT_EQ(f.platform().cursors.back(), 0);
    EXPECT_EQ(f->getCursor(), 0);
}

TEST(Frame, ButtonStateAndSizeComeFromThePlatformPart) {
    HeadlessFrame f;
    f.platform().buttons = kLButton | kShift;
    EXPECT_EQ(f->getButtonState(), kLButton | kShift);
    f->setSize(300, 150);
    EXPECT_EQ(f->viewRect, Rect(0, 0, 300, 150));
    f.platform().refuseResize = true;
    // The platform part refuses, so setSize must throw and leave viewRect at the size the window
    // really has.
    EXPECT_THROW(f->setSize(10, 10), std::runtime_error);
    EXPECT_EQ(f->viewRect, Rect(0, 0, 300, 150));
}

TEST(Frame, PaintingDrawsTheTreeAndIdleTurnsDirtMarksIntoInvalidations) {
    HeadlessFrame f(100, 50);
    struct Knob : Control {
        Point& getPreferredSize(Point& out) override {
            out = Point(10, 10);
            return out;
        }
    };
    struct Watcher : Knob {
        bool sawPainting = false;
        // Runs within f.paint(), so it sees the frame as the views do while a paint is under way.
        // Asking the platform part for an update from here could start a paint inside the paint.
        void draw(DrawContext&) override {
            sawPainting = frame->isPainting();
            frame->updateNow(this);  // while painting: no repaint is asked
        }
    };
    auto c = make<Knob>();
    auto w = make<Watcher>();
    f->addView(c.get());  // the frame's flow layout places them at the first paint
    f->addView(w.get());
    EXPECT_FALSE(f->isPainting());
    f.platform().updates = 0;
    f.paint();
    EXPECT_TRUE(w->sawPainting);
    EXPECT_EQ(f.platform().updates, 0);
    EXPECT_FALSE(f->isPainting());
    EXPECT_EQ(c->viewRect, Rect(5, 5, 15, 15));
    EXPECT_FALSE(c->isDirty());  // drawn through a window context
    f.platform().invalidated.clear();
    c->setValue(0.5);  // dirty by value, nothing asked yet
    EXPECT_TRUE(f.platform().invalidated.empty());
    f->onIdle();
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(5, 5, 15, 15)});
    // A paint through a context that is not the window's leaves the marks.
    c->setValue(0.7);
    f.paint(false);
    EXPECT_TRUE(c->isDirty());
}

// A child's change of size relayouts the whole frame: the frame's own
// invalidation must reach the window, or the gaps keep what stood there.
TEST(Frame, ARelayoutOfTheWholeFrameRepaintsAllOfIt) {
    HeadlessFrame f(100, 50);
    auto c = make<View>();
    f->addView(c.get());
    f.paint();
    f.platform().invalidated.clear();
    f->invalidate();
    EXPECT_EQ(f.platform().invalidated, std::vector<Rect>{Rect(0, 0, 100, 50)});
    f.platform().invalidated.clear();
    c->notify(c.get(), kMsgRecomputeSize);
    // Searched for rather than compared as a whole list, since other rectangles may be asked for
    // in the same pass.
    EXPECT_NE(
        std::find(f.platform().invalidated.begin(), f.platform().invalidated.end(), Rect(0, 0, 100, 50)),
        f.platform().invalidated.end());
}

TEST(Frame, ApplyStyleSetsTheFocusRing) {
    HeadlessFrame f;
    EXPECT_FALSE(f->showFocusRings);
    EXPECT_EQ(f->focusColor, Color(255, 255, 255, 255));
    EXPECT_EQ(f->focusWidth, 0.0);
    TestStyle none;
    // A style without values does not leave the fields alone: white and 0 become red and 2, so
    // anything set by hand before is lost.
    f->applyStyle(none);
    EXPECT_EQ(f->focusColor, Color(255, 0, 0, 255));
    EXPECT_EQ(f->focusWidth, 2.0);
    TestStyle some;
    some.frameColorValue = Color(1, 2, 3, 4);
    some.frameWidthValue = 1.5;
    f->applyStyle(some);
    EXPECT_EQ(f->focusColor, Color(1, 2, 3, 4));
    EXPECT_EQ(f->focusWidth, 1.5);
}

TEST(StyleNames, InternAndName) {
    NameTable t;
    // 0 is the answer for no name, so the empty string takes no entry and the first real name gets
    // 1. name(0) fits this by answering null.
    EXPECT_EQ(t.intern(""), 0);
    EXPECT_EQ(t.size(), 0u);
    const uint16_t button = t.intern("button");
    EXPECT_EQ(button, 1);
    EXPECT_EQ(t.intern("button"), button);
    EXPECT_EQ(t.count(button), 2);
    EXPECT_NE(t.intern("Button"), button);  // case matters
    EXPECT_STREQ(t.name(button), "button");
    EXPECT_EQ(t.name(0), nullptr);
    EXPECT_EQ(t.name(99), nullptr);
    // The process-wide tables are independent of each other.
    EXPECT_EQ(StyleNames::intern(StyleNames::kIds, static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(StyleNames::intern(StyleNames::kIds, ""), 0);
    const uint16_t id = StyleNames::intern(StyleNames::kIds, "only-an-id");
    EXPECT_STREQ(StyleNames::name(StyleNames::kIds, id), "only-an-id");
    // Compared as text, not expected to be null: the class table is shared by the process, and
    // another name may already have this number there. The null case is turned into an empty
    // string first, because a std::string must not be built from a null pointer.
    EXPECT_NE(StyleNames::name(StyleNames::kClasses, id)
                  ? std::string(StyleNames::name(StyleNames::kClasses, id))
                  : std::string(),
              "only-an-id");
}

TEST(StyleNames, AFullTableRefusesANewName) {
    NameTable t;
    // Ids start at 1, so name i gets id i + 1 and "65534" gets 65535, the largest value of
    // uint16_t. One more would wrap round to 0, which stands for no name.
    for (std::size_t i = 0; i < NameTable::kMaxNames; ++i) t.intern(std::to_string(i));
    EXPECT_EQ(t.size(), 65535u);
    EXPECT_EQ(t.intern("65534"), 65535);  // known names still answer
    try {
        t.intern("one more");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Too many style names");
    }
    EXPECT_EQ(t.size(), 65535u);
    EXPECT_STREQ(t.name(1), "0");
}

TEST(Style, ConvenienceFormsAnswerDefaultsWhenMissing) {
    TestStyle none;
    EXPECT_EQ(none.alignment(), 9);
    EXPECT_EQ(none.textAlignment(7), 7);
    int out = 5;
    // This form reports by its result whether the style had a value, and leaves out untouched when
    // it had none.
    EXPECT_FALSE(none.textAlignment(out));
    EXPECT_EQ(out, 5);
    EXPECT_EQ(none.spacing(3.5), 3.5);
    EXPECT_EQ(none.margins(Point(1, 2)), Point(1, 2));
    EXPECT_EQ(none.weight(4), 4);
    EXPECT_EQ(none.textStyle(0x30000), 0x30000);
    EXPECT_EQ(none.frameColor(kRedColor), kRedColor);
    EXPECT_EQ(none.lineStyle(kLineDotted), kLineDotted);
    // 0x5 holds both 0x1 and 0x4 and gives 0, so 0x1 wins over 0x4. 0x18 holds none of the lowest
    // three bits and gives 1, the same as 0x2. The 9 passed below would show up if a set value
    // were taken for a missing one.
    const std::pair<int, int> alignments[] = {{0x1, 0}, {0x5, 0}, {0x4, 2}, {0x2, 1}, {0x18, 1}};
    for (auto [flags, text] : alignments) {
        TestStyle s;
        s.alignmentValue = flags;
        EXPECT_EQ(s.textAlignment(9), text) << flags;
    }
    TestStyle shift;
    shift.textStyleValue = 0x2001;
    // The argument is more than a fallback here: a set style of 0x2001 keeps 0x20000 of the
    // 0x30000 passed in and loses 0x10000, which gives 0x22001.
    EXPECT_EQ(shift.textStyle(0x30000), 0x22001);
}

}  // namespace

namespace {

// Logs enter and exit too, with the point it got.
struct Hover : Leaf {
    using Leaf::Leaf;
    int onMouseEntered(const Point& p, const ButtonState&) override {
        say("entered " + describe(p));
        return 1;
    }
    int onMouseExited(const Point& p, const ButtonState&) override {
        say("exited " + describe(p));
        return 1;
    }
};

// Writes to the same log as the views, so that the order between observer and view can be read off
// one list. Entries do not say which watcher wrote them; two watchers leave the same line twice.
struct Watcher : MouseObserver {
    Log* log;
    int downAnswer = 1;
    bool wheelAnswer = false;
    explicit Watcher(Log* l) : log(l) {}
    static std::string nameOf(View* v) {
        auto* leaf = dynamic_cast<Leaf*>(v);
        return leaf ? leaf->name : std::string("box");
    }
    void onViewEntered(View* v, Frame*) override { log->add("obs entered " + nameOf(v)); }
    void onViewExited(View* v, Frame*) override { log->add("obs exited " + nameOf(v)); }
    int onMouseDown(Frame*, const Point& p, const ButtonState&) override {
        log->add("obs down " + describe(p));
        return downAnswer;
    }
    bool onWheel(Frame*, const Point&, const int&, double d, const ButtonState&) override {
        log->add("obs wheel " + num(d));
        return wheelAnswer;
    }
};

struct Hook : KeyboardHook {
    int answer = -1;
    int calls = 0;
    int onKeyDown(const KeyCode&, Frame*) override { return ++calls, answer; }
    int onKeyUp(const KeyCode&, Frame*) override { return ++calls, answer; }
};

}  // namespace

TEST(Frame, PropertiesKeepTheFirstValueUntilRemoved) {
    HeadlessFrame f;
    // Two arrays, and not two pointers to the literal, because equal literals may share one
    // address.
    static const char key[] = "ZVUI", sameText[] = "ZVUI";
    f->setProperty(key, 1);
    f->setProperty(key, 2);
    EXPECT_EQ(f->getProperty(key), 1u);
    EXPECT_EQ(f->getProperty(sameText, 5), 5u);  // keys compare by address
    f->setProperty(key, 0);
    f->setProperty(key, 2);
    EXPECT_EQ(f->getProperty(key), 2u);
}

TEST_F(FrameFixture, WithoutTheWindowFocusARequestIsSavedForLater) {
    f->setFocusView(a.get());
    // The frame takes the focus away from a but remembers it, so that the focus can go back when
    // the window gets it again.
    f->onWindowFocusChanged(false);
    EXPECT_EQ(f->getFocusView(), nullptr);
    EXPECT_EQ(f->getSavedFocusView(), a.get());
    log.take();
    f->setFocusView(b.get());  // only replaces the saved view
    EXPECT_EQ(f->getFocusView(), nullptr);
    EXPECT_TRUE(log.take().empty());
    f->onWindowFocusChanged(true);
    EXPECT_EQ(f->getFocusView(), b.get());
    EXPECT_EQ(f->getSavedFocusView(), nullptr);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"outer kMsgNewFocusView", "b takeFocus"}));
    // A saved view that leaves the tree is forgotten.
    f->onWindowFocusChanged(false);
    outer->removeView(b.get());
    EXPECT_EQ(f->getSavedFocusView(), nullptr);
    f->onWindowFocusChanged(true);
    EXPECT_EQ(f->getFocusView(), nullptr);
}

TEST_F(FrameFixture, LosingTheWindowFocusEndsADragWithOneRelease) {
    b->downAnswer = kMouseHandledCapture;
    b->moveAnswer = kMouseHandledCapture;
    EXPECT_EQ(f.mouseDown(25, 5), kMouseHandledCapture);
    f.mouseMoved(26, 6);
    log.take();
    f->onWindowFocusChanged(false);
    // The release is made up at the last known place, 26,6, and comes before the focus messages,
    // so b finishes its drag before it hears that the focus is gone.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"b up 26,6", "outer kMsgOldFocusView", "b looseFocus"}));
    f.mouseUp(26, 6);  // the window's own release finds no capture
    EXPECT_TRUE(log.take().empty());
    // Unfocused, a press that captures is released at once.
    EXPECT_EQ(f.mouseDown(25, 5), kMouseHandledCapture);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"b down 25,5", "b up 25,5"}));
}

TEST(Frame, HoverEntersAndExitsChainsAndSurvivesRemoval) {
    Log log;
    HeadlessFrame f(200, 100);
    Watcher watcher(&log);
    f->pushObserver(&watcher);
    auto box = make<Box>(&log, "box");
    box->setViewSize(Rect(10, 10, 110, 90));
    auto x = make<Hover>(&log, "x");
    auto y = make<Hover>(&log, "y");
    x->setViewSize(Rect(0, 0, 20, 20));
    y->setViewSize(Rect(30, 0, 50, 20));
    f->addView(box.get());
    box->addView(x.get());
    box->addView(y.get());
    log.take();
    f.mouseMoved(15, 15, 0);
    EXPECT_EQ(f->getMouseOverView(), x.get());
    // The chain is entered from the outside in, and a view hears of it before the observer does.
    // box is no Hover, so it has no line of its own.
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"obs entered box", "x entered 5,5", "obs entered x", "x move 5,5"}));
    f.mouseMoved(45, 15, 0);  // to the sibling: the box stays entered
    // Points are in the coordinates of the box that holds the views, 45 - 10 = 35; y, which starts
    // at 30, gets 35 and not 5.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"x exited 35,5", "obs exited x", "y entered 35,5",
                                                    "obs entered y", "y move 35,5"}));
    // The view under the mouse leaves: no exit for it, its parent is hovered.
    box->removeView(y.get());
    EXPECT_EQ(f->getMouseOverView(), box.get());
    EXPECT_EQ(log.take(), std::vector<std::string>{"obs exited y"});
    f.mouseMoved(15, 15, 0);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"x entered 5,5", "obs entered x", "x move 5,5"}));
    // Leaving the window exits the whole chain.
    EXPECT_EQ(f.mouseExited(300, 15), 2);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"x exited 290,5", "obs exited x", "obs exited box"}));
    EXPECT_EQ(f->getMouseOverView(), nullptr);
    // watcher is declared after f and is destroyed before it, so the frame has to let go of it
    // here.
    f->removeObserver(&watcher);
}

TEST(Frame, ObserversSeePressesAndWheelsFirst) {
    Log log;
    HeadlessFrame f(200, 100);
    Watcher first(&log), second(&log);
    f->pushObserver(&first);
    f->pushObserver(&second);
    auto v = make<Leaf>(&log, "v");
    v->setViewSize(Rect(0, 0, 50, 50));
    f->addView(v.get());
    first.downAnswer = kMouseHandledCapture;  // takes the press from the views, both still see it
    EXPECT_EQ(f.mouseDown(5, 5), kMouseHandledCapture);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"obs down 5,5", "obs down 5,5"}));
    first.downAnswer = 1;
    EXPECT_EQ(f.mouseDown(5, 5), kMouseHandled);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"obs down 5,5", "obs down 5,5", "v down 5,5"}));
    // A wheel over no child is not handled; the observers see it anyway.
    EXPECT_FALSE(f.wheel(150, 80, 1));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"obs wheel 1", "obs wheel 1"}));
    EXPECT_TRUE(f.wheel(10, 10, -2));
    // The hover is brought up to date after the wheel was handled, so the entered lines come last.
    // v is entered here for the first time, since no mouse move came before.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"obs wheel -2", "obs wheel -2", "v wheel 10,10 -2",
                                                    "obs entered v", "obs entered v"}));
    second.wheelAnswer = true;
    EXPECT_TRUE(f.wheel(10, 10, 1));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"obs wheel 1", "obs wheel 1"}));
}

TEST(Frame, KeysNobodyTakesAreUnhandledAndTabNeedsSomewhereToGo) {
    Log log;
    HeadlessFrame f(200, 100);
    auto v = make<Leaf>(&log, "v");
    v->setViewSize(Rect(0, 0, 50, 50));
    f->addView(v.get());
    KeyCode z;
    z.character = 'Z';
    EXPECT_EQ(f.keyDown(z), -1);
    EXPECT_EQ(f.keyUp(z), -1);
    Hook hook;
    f->setKeyboardHook(&hook);
    EXPECT_EQ(f.keyDown(z), -1);
    hook.answer = 1;
    EXPECT_EQ(f.keyUp(z), 1);
    EXPECT_EQ(hook.calls, 2);
    // Lets the hook pass keys on again, or it would take the Tab before the frame looks for a
    // view.
    hook.answer = -1;
    // Nothing can take the focus: Tab is unhandled and the focus stays clear.
    EXPECT_EQ(f.tab(), -1);
    EXPECT_EQ(f->getFocusView(), nullptr);
    v->setFocusable(true);
    EXPECT_EQ(f.tab(), 1);
    EXPECT_EQ(f->getFocusView(), v.get());
    // A disabled focus view gets no keys.
    v->keyAnswer = 1;
    EXPECT_EQ(f.keyDown(z), 1);
    v->setEnabled(false);
    // v would still answer 1, so the -1 shows that it was not asked at all.
    EXPECT_EQ(f.keyDown(z), -1);
    f->setKeyboardHook(nullptr);
}
