// The window layer on its headless back end: input translation, redraws,
// timers, modal loops, scripted dialogs and drags.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <cairo.h>

#include "sys/win/Headless.h"
#include "sys/win/WindowBase.h"

using namespace Sys::Win;

namespace {

// Listener that keeps what it is told in two forms: short words in log, for checking the order
// across kinds of events, and whole events in vectors, for their details. Draws and keys are left
// out of log, so a redraw in a pump does not upset an exact comparison.
struct Recorder : WindowListener {
    std::vector<std::string> log;
    std::vector<cairo_rectangle_int_t> drawn;  // extents of each draw's area
    std::vector<MouseEvent> mouse;
    std::vector<KeyEvent> keys;
    // What onKeyDown answers; the platform gathers these answers in keyResults.
    bool useKeys = true;
    // The answer to both the entering drag and the drop. With None the drag ends in onDragLeave
    // and onDrop is not reached.
    DropEffect accept = DropEffect::Copy;
    DragData dropped;
    // Runs inside onMouseDown, so a test can ask a question from within the handling of a press.
    std::function<void()> onPress;

    // Adds one entry to drawn for each call, so its size counts the draws. The extents are the
    // bounding box of the dirty area, not its exact shape.
    void onDraw(cairo_surface_t* s, const cairo_region_t* dirty) override {
        cairo_rectangle_int_t r;
        cairo_region_get_extents(dirty, &r);
        drawn.push_back(r);
        cairo_t* cr = cairo_create(s);
        gdk_like_fill(cr, dirty);
        cairo_destroy(cr);
    }
    // Gathers all the rectangles into one path and fills it once with opaque red, which a test
    // later reads back from the back buffer.
    static void gdk_like_fill(cairo_t* cr, const cairo_region_t* dirty) {
        for (int i = 0; i < cairo_region_num_rectangles(dirty); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(dirty, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_fill(cr);
    }
    void onMouseDown(const MouseEvent& e) override {
        mouse.push_back(e);
        log.push_back("down");
        // Called after the press is recorded, so the log is right even if the hook runs a dialog
        // before it returns.
        if (onPress) onPress();
    }
    void onMouseUp(const MouseEvent& e) override {
        mouse.push_back(e);
        log.push_back("up");
    }
    void onMouseMove(const MouseEvent& e) override {
        mouse.push_back(e);
        log.push_back("move");
    }
    void onWheel(const WheelEvent& e) override {
        // Written as axis, notches, state: "wheel 1 -2 1" is axis 1, two notches in the negative
        // direction, with Shift held.
        log.push_back("wheel " + std::to_string(e.axis) + " " + std::to_string(e.notches) + " " +
                      std::to_string(e.state));
    }
    bool onKeyDown(const KeyEvent& e) override {
        keys.push_back(e);
        return useKeys;
    }
    void onEnter(Point) override { log.push_back("enter"); }
    void onLeave() override { log.push_back("leave"); }
    void onFocus(bool g) override { log.push_back(g ? "focus" : "blur"); }
    void onResized(int w, int h) override {
        log.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void onLost() override { log.push_back("lost"); }
    DropEffect onDragEnter(const DragData& d, Point) override {
        // Written as the types value, then the number of paths, so a drag that carries only a
        // token ends in 0.
        log.push_back("drag-enter " + std::to_string(d.types) + " " + std::to_string(d.paths.size()));
        return accept;
    }
    DropEffect onDrop(const DragData& d, Point p) override {
        log.push_back("drop " + std::to_string(p.x) + "," + std::to_string(p.y));
        // The copy outlives the drag, so the test can look up the token after doDrag has returned.
        dropped = d;
        return accept;
    }
    void onDragLeave() override { log.push_back("drag-leave"); }
};

// Each test gets its own platform and so its own clock, script and clipboard. h refers into scope
// and must be declared after it. Windows are locals of the test bodies and are destroyed before
// the platform and the listener they use.
struct HeadlessTest : ::testing::Test {
    ScopedHeadless scope;
    Headless& h = scope.platform;
    Recorder rec;
    std::unique_ptr<Window> open(WindowKind kind = WindowKind::Child, Rect r = {0, 0, 200, 100}) {
        WindowSpec s;
        s.kind = kind;
        // The number only has to be there: opening a child window without a parent throws
        // OpenError.
        s.parent = 42;
        s.rect = r;
        return h.open(s, rec);
    }
};

TEST_F(HeadlessTest, PressesCarryButtonsModifiersAndDoubleClicks) {
    auto w = open();
    h.press(*w, {10, 10}, Button::Left, kControl);
    h.release(*w, {10, 10}, Button::Left, kControl);
    h.advance(100);
    h.press(*w, {12, 11}, Button::Left, kControl);  // second press, close by: a double click
    h.advance(100);
    // The left button was not released after the second press, so this press and the move after it
    // report both buttons. Control is no longer passed and drops out of the state.
    h.press(*w, {12, 11}, Button::Right, 0);  // held with the left one
    h.move(*w, {20, 20});
    h.pump();
    ASSERT_EQ(rec.mouse.size(), 5u);
    EXPECT_EQ(rec.mouse[0].state, 0x18u);
    EXPECT_EQ(rec.mouse[1].state, 0x18u);  // the release names its button
    // The second press adds the double-click bit, 0x200, to the 0x18 of the first.
    EXPECT_EQ(rec.mouse[2].state, 0x218u);
    EXPECT_EQ(rec.mouse[3].state, uint32_t(kLeftButton | kRightButton));
    EXPECT_EQ(rec.mouse[3].button, Button::Right);
    EXPECT_EQ(rec.mouse[4].state, uint32_t(kLeftButton | kRightButton));
    // A move names no button as its cause, although its state shows two held down.
    EXPECT_EQ(rec.mouse[4].button, Button::None);
}

TEST_F(HeadlessTest, DoubleClickNeedsSameButtonTimeAndPlace) {
    // Both limits are inclusive: 400 ms still counts and 401 does not, 4 pixels do and 5 do not.
    // Distance is taken on each axis by itself: {14, 14} lies about 5.7 pixels away and passes,
    // while {15, 10}, only 5 away, fails.
    struct Case {
        uint32_t gapMs;
        Point second;
        Button button;
        bool isDouble;
    } cases[] = {
        {400, {10, 10}, Button::Left, true},   {401, {10, 10}, Button::Left, false},
        {100, {15, 10}, Button::Left, false},  {100, {14, 14}, Button::Left, true},
        {100, {10, 10}, Button::Right, false},
    };
    for (const Case& c : cases) {
        rec.mouse.clear();
        auto w = open();
        // The clock goes on from case to case, so this gap keeps the last press of one case from
        // pairing with the first of the next.
        h.advance(1000);
        h.click(*w, {10, 10});
        h.pump();
        h.advance(c.gapMs);
        h.press(*w, c.second, c.button);
        h.pump();
        // Press and release of the click, then the second press, which is the one checked.
        ASSERT_EQ(rec.mouse.size(), 3u);
        EXPECT_EQ((rec.mouse[2].state & kDoubleClick) != 0, c.isDouble) << c.gapMs << " " << c.second.x;
    }
    // A third quick press starts a new pair.
    rec.mouse.clear();
    auto w = open();
    h.advance(1000);
    // No time passes between the clicks. The presses are at indexes 0, 2 and 4, and the pair made
    // by the first two is used up before the third.
    for (int i = 0; i < 3; ++i) h.click(*w, {5, 5});
    h.pump();
    ASSERT_EQ(rec.mouse.size(), 6u);
    EXPECT_FALSE(rec.mouse[0].state & kDoubleClick);
    EXPECT_TRUE(rec.mouse[2].state & kDoubleClick);
    EXPECT_FALSE(rec.mouse[4].state & kDoubleClick);
}

TEST_F(HeadlessTest, WheelKeysEnterLeaveFocus) {
    auto w = open();
    h.enter(*w, {1, 1});
    h.wheel(*w, {5, 5}, -2, 1, kShift);
    h.wheel(*w, {5, 5}, 0);  // no notches: nothing
    h.focus(*w, true);
    h.leave(*w);
    h.pump();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"enter", "wheel 1 -2 1", "focus", "leave"}));

    // The character comes out in lower case whatever Shift does, while the text keeps the "A" that
    // was typed.
    h.key(*w, XK_A, u"A", kShift);
    h.key(*w, XK_F5);
    h.key(*w, XK_KP_7);
    h.key(*w, XK_adiaeresis, u"\u00e4");
    // Keysyms of this kind are 0x1000000 plus the code point, so the character is what remains:
    // 0x20AC.
    h.key(*w, 0x1000000 + 0x20AC, u"\u20ac");  // a Unicode keysym
    h.pump();
    // The five keys above are pumped before this changes, so they are answered with true and only
    // Escape with false.
    rec.useKeys = false;
    h.key(*w, XK_Escape);
    h.pump();
    ASSERT_EQ(rec.keys.size(), 6u);
    EXPECT_EQ(rec.keys[0].key, Key::Character);
    EXPECT_EQ(rec.keys[0].character, uint32_t('a'));
    EXPECT_EQ(rec.keys[0].text, u"A");
    EXPECT_EQ(rec.keys[0].modifiers, kShift);
    EXPECT_EQ(rec.keys[1].key, Key::F5);
    EXPECT_EQ(rec.keys[2].key, Key::Numpad7);
    EXPECT_EQ(rec.keys[3].character, 0xE4u);
    EXPECT_EQ(rec.keys[4].character, 0x20ACu);
    EXPECT_EQ(rec.keys[5].key, Key::Escape);
    EXPECT_EQ(h.keyResults, (std::vector<bool>{true, true, true, true, true, false}));
}

TEST(Keys, KeysymTable) {
    // Several keysyms share a Key: Home on the keypad is plain Home, and left and right modifiers
    // are not told apart. Return and the keypad's Enter do stay two keys. Only Key::Character
    // comes with a character, and letters are in lower case.
    struct Case {
        uint32_t keysym;
        Key key;
        uint32_t character;
    } cases[] = {
        {XK_BackSpace, Key::Backspace, 0},
        {XK_ISO_Left_Tab, Key::Tab, 0},
        {XK_Return, Key::Return, 0},
        {XK_KP_Enter, Key::Enter, 0},
        {XK_space, Key::Space, 0},
        {XK_KP_Home, Key::Home, 0},
        {XK_Page_Down, Key::PageDown, 0},
        {XK_Delete, Key::Delete, 0},
        {XK_KP_Multiply, Key::Multiply, 0},
        {XK_KP_Decimal, Key::Decimal, 0},
        {XK_F12, Key::F12, 0},
        {XK_Num_Lock, Key::NumLock, 0},
        {XK_Control_R, Key::Control, 0},
        {XK_Meta_L, Key::Alt, 0},
        {XK_Z, Key::Character, 'z'},
        {XK_9, Key::Character, '9'},
        {XK_bracketleft, Key::Character, '['},
        {XK_Print, Key::PrintScreen, 0},
        {0xFE03 /* ISO level 3 */, Key::None, 0},
    };
    for (const Case& c : cases) {
        // A start value that no row expects: the rows with character 0 pass only if keyOfKeysym
        // writes its output for keys without a character too.
        uint32_t ch = 99;
        EXPECT_EQ(keyOfKeysym(c.keysym, ch), c.key) << std::hex << c.keysym;
        EXPECT_EQ(ch, c.character) << std::hex << c.keysym;
    }
}

TEST_F(HeadlessTest, ExposeAndInvalidationsCoalesceIntoOneDraw) {
    auto w = open();
    h.pump();  // the first draw covers the window
    ASSERT_EQ(rec.drawn.size(), 1u);
    EXPECT_EQ(rec.drawn[0].width, 200);
    w->invalidate({10, 10, 5, 5});
    w->invalidate({30, 20, 5, 5});
    w->invalidate({190, 90, 50, 50});  // clipped to the window
    h.pump();
    h.pump();  // nothing dirty: no draw
    ASSERT_EQ(rec.drawn.size(), 2u);
    EXPECT_EQ(rec.drawn[1].x, 10);
    // The third rectangle is cut to {190, 90, 10, 10}, so the box round all three runs from 10 to
    // 200 across and from 10 to 100 down: 190 by 90.
    EXPECT_EQ(rec.drawn[1].width, 190);
    EXPECT_EQ(rec.drawn[1].height, 90);
    // The back buffer holds what was drawn, premultiplied ARGB.
    cairo_surface_t* b = w->backBuffer();
    EXPECT_EQ(cairo_image_surface_get_format(b), CAIRO_FORMAT_ARGB32);
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b));
    // The stride is in bytes and a pixel takes 4 of them, so the division lets px be indexed by
    // pixel.
    const int stride = cairo_image_surface_get_stride(b) / 4;
    // Pixel (12, 12) lies inside the first invalidated rectangle, which covers 10 to 14 on both
    // axes.
    EXPECT_EQ(px[12 * stride + 12], 0xFFFF0000u);
}

TEST_F(HeadlessTest, DisabledWindowDropsInputAndItsReleases) {
    auto w = open();
    h.press(*w, {1, 1});
    // Pumped before the window is disabled, so that the listener has seen this press; the release
    // at the end depends on it.
    h.pump();
    w->setInputEnabled(false);  // a modal dialog opened by the press
    h.release(*w, {1, 1});
    h.key(*w, XK_a, u"a");
    h.move(*w, {3, 3});
    h.press(*w, {2, 2}, Button::Right);
    h.release(*w, {2, 2}, Button::Right);  // of a press it never saw
    h.pump();
    // Nothing came through while the window was disabled, not even the release of the left button
    // it had seen pressed.
    EXPECT_EQ(rec.log, std::vector<std::string>{"down"});
    // Enabled again, it gets the release of the press it saw, once.
    w->setInputEnabled(true);
    // The left button still counts as held, because its first release was dropped. The right one
    // does not, as its press never arrived.
    h.release(*w, {1, 1});
    h.pump();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"down", "up"}));
    ASSERT_EQ(rec.mouse.size(), 2u);
    EXPECT_EQ(rec.mouse[1].button, Button::Left);
    EXPECT_EQ(rec.mouse[1].pos, (Point{1, 1}));
    // A key sent to a disabled window still gets a result. The false cannot come from the
    // listener, whose useKeys is true.
    EXPECT_EQ(h.keyResults, std::vector<bool>{false});
}

TEST_F(HeadlessTest, HostResizeIsAskedAndLostWindowsGoQuiet) {
    std::vector<std::pair<int, int>> asked;
    bool allow = false;
    WindowSpec s;
    s.parent = 7;
    s.rect = {0, 0, 100, 50};
    // Stands in for the host, which has the last word on the size of a child window. It reads
    // allow at each call, so the test can change the answer between two requests.
    s.hostResize = [&](int w, int hh) {
        asked.emplace_back(w, hh);
        return allow;
    };
    auto w = h.open(s, rec);
    // A refused request returns false and leaves the size alone; the log below has no entry for it
    // either.
    EXPECT_FALSE(w->resize(300, 200));
    EXPECT_EQ(w->width(), 100);
    allow = true;
    EXPECT_TRUE(w->resize(300, 200));
    // The back buffer has the new size as soon as resize returns, before any pump.
    EXPECT_EQ(cairo_image_surface_get_width(w->backBuffer()), 300);
    EXPECT_EQ(asked.size(), 2u);
    h.hostResized(*w, 320, 240);
    // After this the window object still exists but is not alive, and the press sent to it is
    // dropped: "lost" stays the last entry.
    h.hostDestroyed(*w);
    h.press(*w, {1, 1});
    h.pump();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"size 300x200", "size 320x240", "lost"}));
    EXPECT_FALSE(w->alive());
    EXPECT_THROW(h.open(WindowSpec{}, rec), OpenError);  // a child without a parent
}

TEST_F(HeadlessTest, TimersRunInOrderFromPumpAndAdvance) {
    std::vector<std::string> fired;
    h.startTimer(30, [&] { fired.push_back("a"); });
    const auto once = h.startTimer(
        50, [&] { fired.push_back("once"); }, false);
    // Declared apart from the call so that the callback can name its own id. The callback runs
    // only from advance or pump, when the id is already stored.
    Platform::TimerId b = 0;
    b = h.startTimer(20, [&] {
        fired.push_back("b");
        if (fired.size() > 3) h.stopTimer(b);  // stops itself from its callback
    });
    // The timer of 20 is due at 20, 40 and 60, the one of 30 at 30, 60 and 90, the single one at
    // 50. At 60 the list grows to six entries, so the timer of 20 stops itself and only "a" is
    // left at 90.
    h.advance(100);
    // At 60 both are due: the earlier started runs first.
    EXPECT_EQ(fired, (std::vector<std::string>{"b", "a", "b", "once", "a", "b", "a"}));
    h.stopTimer(once);  // already gone: harmless
    fired.clear();
    // The clock goes from 100 to 129, past the 120 at which "a" is next due, so it fires once; the
    // pump adds nothing.
    h.advance(29);
    h.pump();
    EXPECT_EQ(fired, std::vector<std::string>{"a"});
}

TEST_F(HeadlessTest, NestedModalLoopsRunTimersAndEndByQuitOrCondition) {
    auto w = open();
    int ticks = 0;
    h.startTimer(10, [&] { ++ticks; });
    bool innerDone = false;
    std::vector<int> depths;
    // Moves the clock by 25 while the loop runs, so the timer of 10 fires at 10 and 20 and ticks
    // ends at 2.
    h.step([&] { h.advance(25); });
    h.step([&] {
        depths.push_back(h.modalDepth());
        // The inner loop ends on its condition, the outer one on a quit.
        h.step([&] {
            depths.push_back(h.modalDepth());
            innerDone = true;
        });
        // A loop that ends on its condition returns false, one that ends on a quit returns true.
        // The step just added runs inside this inner loop, hence the depth of 2.
        EXPECT_FALSE(h.runModal([&] { return innerDone; }));
        depths.push_back(h.modalDepth());
        // Posted only after the inner loop has returned, so it is the outer loop that takes it.
        h.postQuit();
    });
    EXPECT_TRUE(h.runModal([] { return false; }));
    EXPECT_EQ(depths, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(h.modalDepth(), 0);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(h.scriptLeft(), 0u);
    // A loop with nothing left to do is a fault of the test, not a hang.
    EXPECT_THROW(h.runModal([] { return false; }), std::logic_error);
}

TEST_F(HeadlessTest, PopupGrabTakesInputOfOtherWindows) {
    auto owner = open(WindowKind::Child, {0, 0, 200, 100});
    Recorder popupRec;
    WindowSpec ps;
    ps.kind = WindowKind::Popup;
    ps.owner = owner.get();
    ps.rect = {50, 40, 80, 60};
    auto popup = h.open(ps, popupRec);
    // A grab fails on a window that is not shown, so show must come before it.
    EXPECT_FALSE(popup->grab());  // not shown yet
    popup->show(true);
    ASSERT_TRUE(popup->grab());
    EXPECT_EQ(h.grabbing(), popup.get());
    h.press(*owner, {10, 10});  // outside the popup: it learns of it in its own coordinates
    h.pump();
    ASSERT_EQ(popupRec.mouse.size(), 1u);
    // The press in the owner less the popup's corner: 10 - 50 = -40 and 10 - 40 = -30. Negative
    // values tell the popup that the press was outside it.
    EXPECT_EQ(popupRec.mouse[0].pos, (Point{-40, -30}));
    EXPECT_TRUE(rec.mouse.empty());
    popup.reset();  // destroying the popup ends its grab
    EXPECT_EQ(h.grabbing(), nullptr);
    h.press(*owner, {10, 10});
    h.pump();
    // With the grab gone the same press reaches the owner, and it is the first one the owner gets.
    EXPECT_EQ(rec.mouse.size(), 1u);
}

TEST_F(HeadlessTest, DialogsAreAnsweredFromTheScriptInOrder) {
    Answer yes;
    yes.choice = 0;
    yes.ticked = true;
    // Answers wait in a queue and each carries the kind of question it is for; ask takes the next
    // one and throws if the kind differs.
    h.answer(Question::Kind::Message, yes);
    Answer file;
    file.paths = {"/tmp/a.wav"};
    file.checks = {true};
    h.answer(Question::Kind::OpenFile, file);
    Answer entry;
    entry.choice = 0;
    entry.text = u"Name";
    h.answer(Question::Kind::TextEntry, entry);

    Question m;
    m.text = u"Replace?";
    m.choices = {u"&Yes", u"&No"};
    m.checkBox = u"Don't ask again";
    Answer a = h.ask(m);
    EXPECT_EQ(a.choice, 0);
    EXPECT_TRUE(a.ticked);
    Question f;
    f.kind = Question::Kind::OpenFile;
    f.checkBoxes = {u"Preview", u"Loop"};
    a = h.ask(f);
    EXPECT_EQ(a.paths, std::vector<std::string>{"/tmp/a.wav"});
    // The answer gave a state for one box and the question has two, so the missing one is filled
    // up with false.
    EXPECT_EQ(a.checks, (std::vector<bool>{true, false}));  // one state for every box
    Question t;
    t.kind = Question::Kind::Folder;
    EXPECT_THROW(h.ask(t), std::logic_error);  // the script answers a text entry
    EXPECT_THROW(h.ask(m), std::logic_error);  // nothing left
    // The two questions that threw are in the record as well, since a question is noted before its
    // answer is looked for.
    EXPECT_EQ(h.asked.size(), 4u);
}

TEST_F(HeadlessTest, ScriptAnswersAMessageBoxShownInsideAModalLoop) {
    auto w = open();
    Answer no;
    no.choice = 1;
    // Stands for "not answered yet". It cannot be -1, which is what a cancelled dialog gives.
    int answered = -2;
    // The question is asked from inside the press handler, so the answer has to come while the
    // loop is still delivering the click.
    rec.onPress = [&] {
        Question q;
        q.owner = w->nativeId();
        q.choices = {u"Yes", u"No"};
        answered = h.ask(q).choice;
    };
    h.step([&] { h.click(*w, {3, 3}); });
    // Queued after the click, because the script runs in order and the click is what brings up the
    // question.
    h.answer(Question::Kind::Message, no);
    h.runModal([&] { return answered != -2; });
    EXPECT_EQ(answered, 1);
}

TEST_F(HeadlessTest, DragsBetweenOurWindowsCarryATokenIntoTheRegistry) {
    auto a = open();
    Recorder targetRec;
    WindowSpec s;
    s.parent = 9;
    s.rect = {0, 0, 50, 50};
    auto b = h.open(s, targetRec);
    // The registry works with shared pointers of no particular type; whoever finds the payload has
    // to cast it back to the type that was added, as no check is made.
    auto payload = std::make_shared<std::string>("three waves");
    const uint64_t token = DragRegistry::add(payload);
    DragData d;
    d.types = DragData::kPrivate;
    d.token = token;
    // Names the target and the place before the drag starts, because doDrag runs the whole drag
    // and returns only when it is over.
    h.dropOn(b.get(), {7, 8});
    EXPECT_EQ(h.doDrag(*a, d), DropEffect::Copy);
    // The one type is kPrivate and there are no paths, so the log shows 4 and 0.
    EXPECT_EQ(targetRec.log, (std::vector<std::string>{"drag-enter 4 0", "drop 7,8"}));
    auto found = std::static_pointer_cast<std::string>(DragRegistry::find(targetRec.dropped.token));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "three waves");
    // The token travels as text; only this process's live tokens resolve.
    EXPECT_EQ(tokenFromText(tokenText(token)), token);
    // The text holds more than the number: the right token behind another prefix resolves to 0, as
    // does the right text with a character too many.
    EXPECT_EQ(tokenFromText("1:" + std::to_string(token)), 0u);
    EXPECT_EQ(tokenFromText(tokenText(token) + "x"), 0u);
    DragRegistry::remove(token);
    EXPECT_EQ(tokenFromText(tokenText(token)), 0u);
    EXPECT_FALSE(DragRegistry::find(token));

    // A refusing or disabled target gets no drop.
    targetRec.log.clear();
    targetRec.accept = DropEffect::None;
    h.dropOn(b.get(), {1, 1});
    EXPECT_EQ(h.doDrag(*a, d), DropEffect::None);
    // The target was entered and answered None, so it gets a leave in place of the drop.
    EXPECT_EQ(targetRec.log.back(), "drag-leave");
    targetRec.accept = DropEffect::Copy;
    b->setInputEnabled(false);
    h.dropOn(b.get(), {1, 1});
    // Two targets are queued, and the two drags below use them up in order: first the disabled
    // window, then a place over no window of ours.
    h.dropOn(nullptr, {});
    EXPECT_EQ(h.doDrag(*a, d), DropEffect::None);
    EXPECT_EQ(h.doDrag(*a, d), DropEffect::None);
    EXPECT_TRUE(h.isOurWindow(b->nativeId()));
    EXPECT_FALSE(h.isOurWindow(12345));
}

TEST_F(HeadlessTest, ClipboardKeepsText) {
    // Before any text is set there is no value at all, which is not the same as an empty string.
    EXPECT_FALSE(h.clipboardText());
    // The last character lies outside the basic plane and takes two UTF-16 units, which must come
    // back as a pair.
    h.setClipboardText(u"x\u00e9\U0001F600");
    EXPECT_EQ(h.clipboardText(), std::u16string(u"x\u00e9\U0001F600"));
}

}  // namespace
