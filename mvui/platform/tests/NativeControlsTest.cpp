// The edit, combo box and popup menu of our own on the headless window
// layer: synthetic keys and clicks, the toolkit's model checked after each.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "mvlib/Text.h"
#include "mvui/platform/NativeControls.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/view/Frame.h"
#include "mvui/view/Layout.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using Sys::Win::Headless;
using Sys::Win::ScopedHeadless;

namespace {

// Its layout does nothing, so children keep the sizes the tests give them.
struct Holder : ViewContainer {
    void layout() override {}
};

// Paints stripes, so that a picture of it shows where it was taken.
struct Stripes : View {
    void draw(DrawContext& c) override {
        // The colour depends on x alone: the stripe at 20 has red 60 and blue 235, the next at 24
        // has 72 and 231. A picture taken from the wrong column therefore differs.
        for (double x = viewRect.left; x < viewRect.right; x += 4) {
            c.setFillColor(Color(uint8_t(int(x) * 3 % 256), 90, uint8_t(255 - int(x) % 200), 255));
            c.drawRect(Rect(x, viewRect.top, std::min(viewRect.right, x + 4), viewRect.bottom), kDrawFilled);
        }
    }
};

// A committed change makes three entries here, so tests count the log in threes: 3 for one change,
// 6 for two.
struct Listener : ControlListener {
    std::vector<std::string> log;
    void valueChanged(Control*) override { log.push_back("changed"); }
    void beginEdit(Control*) override { log.push_back("begin"); }
    void endEdit(Control*) override { log.push_back("end"); }
};

// Writes are only noted and never reach items, so a test can tell a commit from a mere choice, and
// the entries stay as they were.
struct Entries : ListModel<ComboBox> {
    std::vector<std::u16string> items{u"Kick", u"Snare"};
    std::vector<std::u16string> written;
    int numItems(ComboBox&) override { return int(items.size()); }
    // Hands out a reference into items, so the vector must not be changed while a caller still
    // holds the text.
    const std::u16string& getItemText(int i, ComboBox&) override { return items[std::size_t(i)]; }
    void setItemText(int, const std::u16string& t, ComboBox&) override { written.push_back(t); }
};

uint32_t pixel(cairo_surface_t* s, int x, int y) {
    // Cairo may hold back drawing; without the flush the bytes read below could be stale.
    cairo_surface_flush(s);
    uint32_t p = 0;
    // Rows are found through the stride, since Cairo may pad them, and a pixel takes four bytes,
    // so this works for 32-bit formats only. The copy avoids reading the bytes through a pointer
    // of another type.
    std::memcpy(&p, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
    return p;
}

struct NativeFixture {
    // Declared first so that it is destroyed last: the frame and its windows need the headless
    // layer up to their own end.
    ScopedHeadless h;
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    // The frame owns this through the unique_ptr below; the bare pointer is valid only as long as
    // the frame.
    WindowFrame* window = new WindowFrame;
    MvLib::SharedRef<Frame> frame = MvLib::SharedRef<Frame>::adopt(new Frame(
        Rect(0, 0, 300, 200), std::unique_ptr<FramePlatform>(window), FlowLayout::create(9, Point(), 0)));
    MvLib::SharedRef<Holder> holder = MvLib::makeRef<Holder>();
    MvLib::SharedRef<Stripes> stripes = MvLib::makeRef<Stripes>();
    PlatformTextEdit::Factory oldEdit;
    PlatformComboBox::Factory oldCombo;
    PlatformMenu::Factory oldMenu;
    Listener listener;

    // Each setFactory call both clears the factory and returns the old one for the destructor.
    // Only then are the controls under test installed, otherwise their own factories would be kept
    // as the old ones.
    NativeFixture() {
        oldEdit = PlatformTextEdit::setFactory(nullptr);
        oldCombo = PlatformComboBox::setFactory(nullptr);
        oldMenu = PlatformMenu::setFactory(nullptr);
        installNativeControls();
        frame->addView(holder.get());
        holder->addView(stripes.get());
        frame->open(reinterpret_cast<void*>(uintptr_t(9)), Rect(0, 0, 300, 200));
        // Sizes are set by hand after opening, because the holder lays nothing out.
        holder->setViewSize(Rect(0, 0, 300, 200));
        stripes->setViewSize(Rect(0, 0, 300, 200));
        h.platform.pump();
    }
    ~NativeFixture() {
        // Taking the focus away ends a native edit that is still up, while its window and factory
        // are there. The frame is closed next, and the factories are put back last.
        frame->setFocusView(nullptr);
        frame->close();
        PlatformTextEdit::setFactory(oldEdit);
        PlatformComboBox::setFactory(oldCombo);
        PlatformMenu::setFactory(oldMenu);
        // The start-up font measured on this back end must not outlive it.
        kDefaultFont.platformFont = nullptr;
    }
    MvLib::SharedRef<TextEdit> addEdit(const Rect& r, const std::u16string& text) {
        auto e = MvLib::makeRef<TextEdit>(&listener, 1, text, 0, 0);
        holder->addView(e.get());
        e->setViewSize(r);
        return e;
    }
    // Null when no edit is up or when another class made it; the tests check for that before using
    // the result.
    NativeTextEdit* editOf(TextEdit& e) { return dynamic_cast<NativeTextEdit*>(e.nativeEdit.get()); }
    void type(Sys::Win::Window& w, std::u16string_view text) {
        // For the plain Latin characters typed here the X keysym equals the character code, so one
        // value serves as key and as text.
        for (char16_t c : text) h.platform.key(w, c, std::u16string(1, c));
        h.platform.pump();
    }
    // Sends the key without text, so the control has only the keysym and the modifiers to go by.
    void key(Sys::Win::Window& w, uint32_t keysym, uint32_t modifiers = 0) {
        h.platform.key(w, keysym, {}, modifiers);
        h.platform.pump();
    }
};

TEST(NativeTextEdit, LiesOverTheFieldInsideItsInsetsWithTheAlignmentGiven) {
    NativeFixture x;
    auto e = x.addEdit(Rect(10, 10, 110, 30), u"abc");
    e->textInsets = Point(2, 3);
    // Getting the focus is what creates the native edit; losing it takes the edit away again.
    x.frame->setFocusView(e.get());
    NativeTextEdit* n = x.editOf(*e);
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->hasWindow());
    // The field's rectangle less the insets on both sides: 10+2 = 12, 10+3 = 13, 100-2*2 = 96,
    // 20-2*3 = 14.
    EXPECT_EQ(n->windowRect, (Sys::Win::Rect{12, 13, 96, 14}));
    EXPECT_EQ(n->editWindow()->kind(), Sys::Win::WindowKind::Child);
    EXPECT_EQ(n->editWindow()->width(), 96);
    EXPECT_EQ(n->editWindow()->height(), 14);
    EXPECT_EQ(n->getText(), u"abc");
    EXPECT_EQ(n->line.selected(), u"abc");  // all of it selected
    x.frame->setFocusView(nullptr);
    EXPECT_EQ(e->nativeEdit, nullptr);
    x.h.platform.pump();
    EXPECT_EQ(x.h.platform.openWindows().size(), 1u);  // the edit's window went with it
    // 0, 1 and 2 pass through, and the values outside that range, 7 and -1, become 1. The focus is
    // set anew in each round because the edit takes its alignment when it is created.
    for (auto [given, want] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {7, 1}, {-1, 1}}) {
        e->textAlignment = given;
        x.frame->setFocusView(e.get());
        ASSERT_NE(x.editOf(*e), nullptr);
        EXPECT_EQ(x.editOf(*e)->alignment, want) << given;
        x.frame->setFocusView(nullptr);
    }
}

TEST(NativeTextEdit, TypingStopsAt255AndDropsWhatTheFilterRefuses) {
    NativeFixture x;
    auto e = x.addEdit(Rect(10, 10, 110, 30), u"");
    e->charFilter = [](char16_t c) { return c != u'x'; };
    x.frame->setFocusView(e.get());
    NativeTextEdit* n = x.editOf(*e);
    ASSERT_NE(n, nullptr);
    x.type(*n->editWindow(), u"axbx");
    EXPECT_EQ(n->getText(), u"ab");
    x.type(*n->editWindow(), std::u16string(300, u'q'));
    // Two characters are there already, so 253 of the 300 fit. The next check shows that the early
    // ones stay and the surplus is dropped.
    EXPECT_EQ(n->getText().size(), 255u);
    EXPECT_EQ(n->getText().substr(0, 3), u"abq");
    EXPECT_EQ(e->getText(), u"");  // not live: the field learns nothing yet
}

TEST(NativeTextEdit, ReturnAcceptsAndEscapeCancels) {
    NativeFixture x;
    auto e = x.addEdit(Rect(10, 10, 110, 30), u"old");
    for (auto [keysym, want] : std::vector<std::pair<uint32_t, std::u16string>>{
             {XK_Escape, u"old"}, {XK_Return, u"new"}, {XK_KP_Enter, u"new"}}) {
        e->setText(u"old");
        // Cleared after setText, so that only what the key brings about is counted.
        x.listener.log.clear();
        x.frame->setFocusView(e.get());
        NativeTextEdit* n = x.editOf(*e);
        ASSERT_NE(n, nullptr);
        x.type(*n->editWindow(), u"new");  // replaces the selected text
        EXPECT_EQ(n->getText(), u"new");
        x.key(*n->editWindow(), keysym);
        // The key has ended the edit, so n must not be used from here on; what is left to check is
        // in the field and the frame.
        EXPECT_EQ(e->nativeEdit, nullptr) << keysym;
        EXPECT_EQ(x.frame->getFocusView(), nullptr);
        EXPECT_EQ(e->getText(), want) << keysym;
        // Accepting makes one change, three entries in the log; cancelling reports nothing at all.
        EXPECT_EQ(x.listener.log.size(), want == u"new" ? 3u : 0u);
    }
}

TEST(NativeTextEdit, LiveUpdateCommitsEveryChangeAndOffOnlyAtTheEnd) {
    NativeFixture x;
    auto e = x.addEdit(Rect(10, 10, 110, 30), u"");
    for (bool live : {true, false}) {
        e->setText(u"");
        e->liveUpdate = live;
        x.listener.log.clear();
        x.frame->setFocusView(e.get());
        NativeTextEdit* n = x.editOf(*e);
        ASSERT_NE(n, nullptr);
        x.type(*n->editWindow(), u"ab");
        EXPECT_EQ(e->getText(), live ? u"ab" : u"");
        // Live, each of the two typed characters is a change of its own: 2*3 = 6. Otherwise
        // nothing is reported before the end.
        EXPECT_EQ(x.listener.log.size(), live ? 6u : 0u);
        x.key(*n->editWindow(), XK_BackSpace);
        EXPECT_EQ(e->getText(), live ? u"a" : u"");
        x.key(*x.editOf(*e)->editWindow(), XK_Return);
        // Both ways arrive at the same text; they differ only in when the field learns of it.
        EXPECT_EQ(e->getText(), u"a");
    }
}

TEST(NativeTextEdit, TabAndShiftTabGoToTheFramesKeysAndMoveTheFocus) {
    NativeFixture x;
    auto a = x.addEdit(Rect(10, 10, 110, 30), u"a");
    auto b = x.addEdit(Rect(10, 40, 110, 60), u"b");
    // Starts on the second field, so that Shift+Tab has one to go back to.
    x.frame->setFocusView(b.get());
    ASSERT_NE(x.editOf(*b), nullptr);
    x.key(*x.editOf(*b)->editWindow(), XK_Tab, Sys::Win::kShift);
    EXPECT_EQ(x.frame->getFocusView(), a.get());
    EXPECT_EQ(b->nativeEdit, nullptr);
    ASSERT_NE(x.editOf(*a), nullptr);
    // Moving the focus made a new edit over this field. The next key has to go to that one's
    // window, as the other field's edit is gone.
    x.key(*x.editOf(*a)->editWindow(), XK_Tab);
    EXPECT_EQ(x.frame->getFocusView(), b.get());
}

TEST(NativeTextEdit, TheWheelNeitherScrollsNorReachesTheEditor) {
    NativeFixture x;
    struct WheelView : View {
        int wheels = 0;
        // Counts the turn and claims it as handled.
        bool onWheel(const Point&, const int&, double, const ButtonState&) override { return ++wheels, true; }
    };
    // Fills the whole holder and is added before the field, so a wheel turn that the edit passed
    // on would be counted here.
    auto under = MvLib::makeRef<WheelView>();
    x.holder->addView(under.get());
    under->setViewSize(Rect(0, 0, 300, 200));
    // Only 50 wide, far less than the text needs, so there is something that could scroll.
    auto e = x.addEdit(Rect(10, 10, 60, 30), u"a rather long text that does not fit");
    x.frame->setFocusView(e.get());
    NativeTextEdit* n = x.editOf(*e);
    ASSERT_NE(n, nullptr);
    // The result is dropped; the call is there so that the scroll offset is settled before it is
    // noted.
    n->textX();
    const double scroll = n->scroll;
    x.h.platform.wheel(*n->editWindow(), {5, 5}, 3);
    x.h.platform.wheel(*n->editWindow(), {5, 5}, -2, 0);
    x.h.platform.pump();
    EXPECT_EQ(under->wheels, 0);
    EXPECT_EQ(n->scroll, scroll);
    // The caret still stands behind the last character, where it was put when the edit opened.
    EXPECT_EQ(n->line.caret, n->getText().size());
}

TEST(NativeTextEdit, TheClipboardPastesItsFirstLineAndCopiesTheSelection) {
    NativeFixture x;
    auto e = x.addEdit(Rect(10, 10, 110, 30), u"keep");
    e->charFilter = [](char16_t c) { return c != u'#'; };
    x.frame->setFocusView(e.get());
    NativeTextEdit* n = x.editOf(*e);
    ASSERT_NE(n, nullptr);
    // All of the text is selected when the edit opens, so copying needs no selection first.
    x.key(*n->editWindow(), XK_c, Sys::Win::kControl);
    EXPECT_EQ(x.h.platform.clipboardText(), std::optional<std::u16string>(u"keep"));
    // Drops the selection and goes to the end; otherwise the paste would replace the text instead
    // of adding to it.
    x.key(*n->editWindow(), XK_End);
    // The paste is cut at the line break and then filtered: " pa#sted" loses its "#" and " pasted"
    // is added, leading space included.
    x.h.platform.setClipboardText(u" pa#sted\nsecond line");
    x.key(*n->editWindow(), XK_v, Sys::Win::kControl);
    EXPECT_EQ(n->getText(), u"keep pasted");
    // Selects from the caret at the end back to the start, so the cut takes everything.
    // Shift+Insert then brings it back from the clipboard.
    x.key(*n->editWindow(), XK_Home, Sys::Win::kShift);
    x.key(*n->editWindow(), XK_x, Sys::Win::kControl);
    EXPECT_EQ(n->getText(), u"");
    x.key(*n->editWindow(), XK_Insert, Sys::Win::kShift);
    EXPECT_EQ(n->getText(), u"keep pasted");
}

TEST(NativeTextEdit, ShowsTheFramesDrawingUnderItWithTheFieldsTextHidden) {
    NativeFixture x;
    auto e = x.addEdit(Rect(20, 20, 120, 40), u"");
    e->textAlignment = 0;  // the caret at the left edge, out of the compared part
    x.frame->setFocusView(e.get());
    NativeTextEdit* n = x.editOf(*e);
    ASSERT_NE(n, nullptr);
    // Both windows have to be painted before their buffers are compared.
    x.h.platform.pump();
    ASSERT_NE(n->background(), nullptr);
    EXPECT_EQ(n->controlRect, Rect(20, 20, 120, 40));
    cairo_surface_t* screen = x.window->window()->backBuffer();
    cairo_surface_t* edit = n->editWindow()->backBuffer();
    int differing = 0;
    // No insets are set, so the edit's point (px, y) lies over (20+px, 20+y) of the frame's
    // window. The field's text is empty, and what remains to compare is the striped background.
    for (int y = 0; y < 20; ++y)
        for (int px = 3; px < 100; ++px)
            if (pixel(edit, px, y) != pixel(screen, 20 + px, 20 + y)) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST(LineText, InsertsUpToTheCapNeverSplittingAPair) {
    struct Case {
        std::u16string start;
        // Counted in UTF-16 units, not in characters: the note symbol used below takes two.
        std::size_t cap;
        std::u16string typed;
        std::u16string want;
    };
    const std::u16string pair = u"\U0001F3B5";
    // With 3 of 4 units used the pair does not fit and is left out whole, since half of it would
    // be broken text. With 2 used it fills the cap and the "z" is dropped. Line breaks and tabs
    // are skipped, not turned into spaces.
    for (const Case& c : std::vector<Case>{
             {u"ab", 4, u"cdef", u"abcd"},
             {u"abc", 4, pair, u"abc"},
             {u"ab", 4, pair + u"z", u"ab" + pair},
             {u"ab", 9, u"c\r\nd\te", u"abcde"},
             {u"", 0, u"a", u""},
         }) {
        LineText t;
        t.maxLength = c.cap;
        t.set(c.start);
        t.insert(c.typed);
        EXPECT_EQ(t.text, c.want);
        EXPECT_EQ(t.caret, t.text.size());
    }
    LineText t;
    t.set(u"a" + pair);
    // Takes both units of the pair in one step, leaving 1 of the 3.
    EXPECT_TRUE(t.backspace());
    EXPECT_EQ(t.text, u"a");
    t.set(u"hello");
    // Without the flag the selection starts anew at 1; with it the caret moves on to 4 and the
    // other end stays. That selects units 1 to 3, "ell", and the insert below puts "ipp" in their
    // place.
    t.moveTo(1, false);
    t.moveTo(4, true);
    EXPECT_EQ(t.selected(), u"ell");
    t.insert(u"ipp");
    EXPECT_EQ(t.text, u"hippo");
}

// ---------------------------------------------------------------- combo

// Records the state each paint of the box finds.
struct ProbeCombo : ComboBox {
    using ComboBox::ComboBox;
    // First whether the text was hidden, then the button state of that paint.
    std::vector<std::pair<bool, int>> paints;
    void draw(DrawContext& c) override {
        // Noted before the base class draws, because both values are set just for the paint and
        // put back afterwards.
        paints.push_back({(styleFlags & kNoText) != 0, buttonState});
        ComboBox::draw(c);
    }
};

struct ComboFixture : NativeFixture {
    Entries entries;
    MvLib::SharedRef<ProbeCombo> combo;
    // Style 0 gives a box with an edit in it; ParamDisplay::kComboBit makes it a list only.
    explicit ComboFixture(uint32_t style = 0) {
        combo = MvLib::makeRef<ProbeCombo>(&entries, &listener, 3, 0, style);
        holder->addView(combo.get());
        combo->setViewSize(Rect(20, 20, 140, 44));
        combo->textInsets = Point(4, 3);
    }
    // Null once the edit of the box has ended.
    NativeComboBox* native() { return dynamic_cast<NativeComboBox*>(combo->nativeCombo.get()); }
};

TEST(NativeComboBox, ListsNumberedEntriesAndLeavesTheChosenNameInTheEdit) {
    ComboFixture x;
    // Two digits counted from 1 make the first entry "01 Kick". The numbers belong to the list
    // only; the edit gets the bare name.
    x.combo->digits = 2;
    x.combo->first = 1;
    x.combo->setSelectedIndex(0);
    x.frame->setFocusView(x.combo.get());
    NativeComboBox* n = x.native();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->entries, (std::vector<std::u16string>{u"01 Kick", u"02 Snare"}));
    EXPECT_EQ(n->itemHeight, 17);  // 24 high, inset 3
    // The face reaches 2 beyond the box on every side: 20-2 = 18, 120+4 = 124, 24+4 = 28.
    EXPECT_EQ(n->faceRect, (Sys::Win::Rect{18, 18, 124, 28}));
    ASSERT_NE(n->edit(), nullptr);
    EXPECT_EQ(n->getText(), u"Kick");
    Sys::Win::Window& edit = *n->edit()->editWindow();
    // With the list closed, Down only opens it and leaves the choice alone; the next one moves the
    // highlight from entry 0 to 1.
    x.key(edit, XK_Down);
    ASSERT_TRUE(n->isListOpen());
    ASSERT_NE(n->listWindow(), nullptr);
    EXPECT_EQ(x.h.platform.grabbing(), n->listWindow());
    // Two rows of 17 and a frame of one pixel above and below, 36 in all.
    EXPECT_EQ(n->listWindow()->height(), 2 * 17 + 2);
    x.key(edit, XK_Down);  // the list holds the grab: the key goes to it
    EXPECT_EQ(n->highlighted, 1);
    // With the list open Return chooses the highlighted entry and closes the list. Only a second
    // Return, sent with the list closed, ends the edit.
    x.key(edit, XK_Return);
    EXPECT_FALSE(n->isListOpen());
    EXPECT_EQ(x.h.platform.grabbing(), nullptr);
    EXPECT_EQ(x.combo->selectedIndex, 1);
    EXPECT_EQ(n->edit()->line.text, u"Snare");
    EXPECT_EQ(n->edit()->line.selected(), u"Snare");
    EXPECT_EQ(x.combo->nativeCombo.get(), n);  // choosing does not end the edit
    // Accepted, the box keeps the entry and writes no text over it.
    x.key(edit, XK_Return);
    EXPECT_EQ(x.combo->nativeCombo, nullptr);
    EXPECT_EQ(x.combo->selectedIndex, 1);
    EXPECT_TRUE(x.entries.written.empty());
}

TEST(NativeComboBox, UnnumberedEntriesAndAClickOnARowChoosesIt) {
    ComboFixture x;
    x.frame->setFocusView(x.combo.get());
    NativeComboBox* n = x.native();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->entries, (std::vector<std::u16string>{u"Kick", u"Snare"}));
    n->openList();
    x.h.platform.pump();
    ASSERT_NE(n->listWindow(), nullptr);
    // One pixel of frame, one row of 17 and 5 more: y = 23 lies in the second row, index 1.
    x.h.platform.move(*n->listWindow(), {10, 1 + 17 + 5});
    x.h.platform.click(*n->listWindow(), {10, 1 + 17 + 5});
    x.h.platform.pump();
    EXPECT_FALSE(n->isListOpen());
    EXPECT_EQ(x.combo->selectedIndex, 1);
    EXPECT_EQ(n->getText(), u"Snare");
}

TEST(NativeComboBox, EscapeOnTheOpenListOrAClickOutsideEndsTheEditCancelled) {
    for (bool escape : {true, false}) {
        // A fresh fixture in each round, since either way ends the edit.
        ComboFixture x;
        x.combo->setSelectedIndex(0);
        x.frame->setFocusView(x.combo.get());
        NativeComboBox* n = x.native();
        ASSERT_NE(n, nullptr);
        Sys::Win::Window& edit = *n->edit()->editWindow();
        // Replaces the selected "Kick" with text not committed yet, which both ways of leaving
        // have to throw away.
        x.type(edit, u"Tom");
        x.key(edit, XK_Down);
        ASSERT_TRUE(n->isListOpen());
        if (escape) {
            x.key(edit, XK_Escape);
        } else {
            // Well outside the box, which ends at (140, 44). The click is aimed at the frame's
            // window, but the list holds the grab and so learns of it.
            x.h.platform.click(*x.window->window(), {250, 150});
            x.h.platform.pump();
        }
        EXPECT_EQ(x.combo->nativeCombo, nullptr);
        EXPECT_EQ(x.h.platform.grabbing(), nullptr);
        EXPECT_TRUE(x.entries.written.empty());
        EXPECT_EQ(x.combo->getText(), u"Kick");
    }
}

TEST(NativeComboBox, TypedTextIsCommittedOnReturnAndTheFilterHolds) {
    ComboFixture x;
    x.combo->setSelectedIndex(0);
    x.combo->charFilter = [](char16_t c) { return c != u'!'; };
    x.frame->setFocusView(x.combo.get());
    NativeComboBox* n = x.native();
    ASSERT_NE(n, nullptr);
    x.type(*n->edit()->editWindow(), u"Tom!");
    EXPECT_EQ(n->getText(), u"Tom");
    x.key(*n->edit()->editWindow(), XK_Return);
    // The text goes to the model once, without the refused character.
    EXPECT_EQ(x.entries.written, std::vector<std::u16string>{u"Tom"});
}

TEST(NativeComboBox, TheFaceIsTheBoxsOwnDrawingWithItsTextHiddenUnlessListOnly) {
    for (bool listOnly : {false, true}) {
        ComboFixture x(listOnly ? uint32_t(ParamDisplay::kComboBit) : 0u);
        x.combo->setSelectedIndex(1);
        x.frame->setFocusView(x.combo.get());
        NativeComboBox* n = x.native();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->edit() == nullptr, listOnly);
        // Forgets the paints made so far, so that the counts below cover a single pump.
        x.combo->paints.clear();
        x.h.platform.pump();
        // The frame's own paints of the box come with state 0.
        const auto painted = [&](int state) {
            // The first value expected differs with the form: a box with an edit hides its own
            // text, as the edit shows it, while a list-only box has to draw it.
            return std::count(x.combo->paints.begin(), x.combo->paints.end(),
                              std::make_pair(!listOnly, state));
        };
        // State 1 is the face with the list closed, state 2 with it open. Each is painted once, so
        // a needless second paint fails here too.
        EXPECT_EQ(painted(1), 1);
        n->openList();
        x.combo->paints.clear();
        x.h.platform.pump();
        EXPECT_EQ(painted(2), 1);
        // The flag and the state are changed for the face's paint alone. Left in place, the
        // frame's next paint would show a box without text.
        EXPECT_EQ(x.combo->styleFlags & ParamDisplay::kNoText, 0u);  // restored
        EXPECT_EQ(x.combo->buttonState, 0);
        // A list-only box ends on Return from its face once the list is closed.
        x.key(*n->listWindow(), XK_Escape);
        // Escape on the open list ends the whole edit, in this form as in the other.
        EXPECT_EQ(x.combo->nativeCombo, nullptr);
    }
}

// A row that captures the mouse when its child leaves a press unhandled, as
// the editor's item rows do around their combo boxes.
struct CapturingRow : ViewContainer {
    void layout() override {}
    int onMouseDown(const Point& where, const ButtonState& buttons) override {
        // The child gets the press first and may open its list; its answer is then dropped and the
        // row claims the capture regardless.
        ViewContainer::onMouseDown(where, buttons);
        return kMouseHandledCapture;
    }
};

TEST(NativeComboBox, ALongListOpenedFromACapturingRowTakesTheNavigationKeysAndScrolls) {
    NativeFixture x;
    Entries entries;
    entries.items.clear();
    for (int i = 0; i < 136; ++i) entries.items.push_back(MvLib::fromUtf8("Program " + std::to_string(i)));
    auto row = MvLib::makeRef<CapturingRow>();
    x.holder->addView(row.get());
    row->setViewSize(Rect(0, 0, 300, 60));
    auto combo = MvLib::makeRef<ComboBox>(&entries, &x.listener, 3, 0, uint32_t(ParamDisplay::kComboBit));
    row->addView(combo.get());
    combo->setViewSize(Rect(20, 20, 140, 44));
    combo->textInsets = Point(4, 3);
    combo->setSelectedIndex(0);
    x.h.platform.pump();
    // A press on the arrow opens the list; the row's capture must not take its grab.
    x.h.platform.click(*x.window->window(), {136, 30});
    x.h.platform.pump();
    auto* n = dynamic_cast<NativeComboBox*>(combo->nativeCombo.get());
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->isListOpen());
    Sys::Win::Window& list = *n->listWindow();
    // The row asked for the capture after the list had opened, yet the list must still be the one
    // that holds the grab.
    EXPECT_EQ(x.h.platform.grabbing(), &list);
    const int rows = NativeComboBox::kMaxVisibleItems;
    // Keys sent to the frame's window reach the list through its grab.
    Sys::Win::Window& frameWindow = *x.window->window();
    // The list scrolls just far enough to show the highlighted row. End: row 135 is the bottom
    // one, so the first is 136 - rows. Page up goes back by rows to 135 - rows, above the view,
    // which becomes the top row; Up does the same by one. Page down reaches 134, now at the
    // bottom: 134 - rows + 1 = 135 - rows. After Home, Down stays inside the view.
    const struct {
        uint32_t key;
        int highlighted, first;
    } steps[] = {{XK_End, 135, 136 - rows},
                 {XK_Prior, 135 - rows, 135 - rows},
                 {XK_Up, 134 - rows, 134 - rows},
                 {XK_Next, 134, 135 - rows},
                 {XK_Home, 0, 0},
                 {XK_Down, 1, 0}};
    // Each step starts from where the one before it ended, so their order matters.
    for (const auto& s : steps) {
        x.key(frameWindow, s.key);
        EXPECT_EQ(n->highlighted, s.highlighted) << s.key;
        EXPECT_EQ(n->firstVisible, s.first) << s.key;
    }
    // The scroll bar: a press below the thumb pages, a drag of the thumb to
    // the end shows the last rows, and neither chooses an entry.
    const Sys::Win::Rect bar = n->scrollBarRect();
    ASSERT_FALSE(bar.empty());
    // The bar ends one pixel short of the right edge, leaving room for the list's frame.
    EXPECT_EQ(bar.x + bar.width, list.width() - 1);
    Sys::Win::Rect thumb = n->thumbRect();
    EXPECT_EQ(thumb.y, bar.y);
    // The thumb takes the share of the bar that the visible rows have of all 136, give or take a
    // pixel for rounding.
    EXPECT_NEAR(thumb.height, bar.height * rows / 136, 1);
    x.h.platform.click(list, {bar.x + 2, thumb.y + thumb.height + 5});
    x.h.platform.pump();
    // A press 5 below the thumb moves on by one page, from row 0 to row rows.
    EXPECT_EQ(n->firstVisible, rows);
    EXPECT_TRUE(n->isListOpen());
    // Asked for again because the page step moved the thumb; a press at its old place would page
    // and not drag.
    thumb = n->thumbRect();
    x.h.platform.press(list, {bar.x + 2, thumb.y + 2});
    // Ends 40 below the bar on purpose: the drag has to stop at the last page instead of scrolling
    // past the entries.
    x.h.platform.move(list, {bar.x + 2, bar.y + bar.height + 40}, Sys::Win::kLeftButton);
    x.h.platform.release(list, {bar.x + 2, bar.y + bar.height + 40});
    x.h.platform.pump();
    EXPECT_EQ(n->firstVisible, 136 - rows);
    EXPECT_EQ(n->thumbRect().y + n->thumbRect().height, bar.y + bar.height);
    EXPECT_TRUE(n->isListOpen());
    EXPECT_EQ(combo->selectedIndex, 0);
    // A row is still chosen by a click beside the bar.
    x.h.platform.click(list, {10, 1 + int(n->itemHeight) / 2});
    x.h.platform.pump();
    // The click hits the top row on show, so the scroll offset must be added to give the entry: 0
    // + 136 - rows.
    EXPECT_EQ(combo->selectedIndex, 136 - rows);
    // Ends the edit while the box and its model still exist. Both are locals declared after the
    // fixture and are gone before its destructor runs.
    x.frame->setFocusView(nullptr);
}

TEST(NativeComboBox, AShortListHasNoScrollBar) {
    ComboFixture x;
    x.frame->setFocusView(x.combo.get());
    NativeComboBox* n = x.native();
    ASSERT_NE(n, nullptr);
    n->openList();
    x.h.platform.pump();
    EXPECT_TRUE(n->scrollBarRect().empty());
    // The rows take the whole width.
    x.h.platform.click(*n->listWindow(), {n->listWindow()->width() - 3, 3});
    x.h.platform.pump();
    // The click was 3 short of the right edge, where a long list would have its bar, and it still
    // chooses the first row.
    EXPECT_EQ(x.combo->selectedIndex, 0);
}

// ---------------------------------------------------------------- menu

struct MenuFixture : NativeFixture {
    MvLib::SharedRef<OptionMenu> menu = MvLib::makeRef<OptionMenu>(&listener, 5, 0);
    MenuFixture() {
        holder->addView(menu.get());
        menu->setViewSize(Rect(10, 10, 110, 30));
    }
    // Keys for the menu's grab window, each once the menu is up.
    void script(std::vector<uint32_t> keys) {
        // The steps run later, inside the menu's own loop, so k is captured by value; a reference
        // would outlive the loop variable. The grabbing window is looked up within the step, since
        // no menu is up yet when the script is written.
        for (uint32_t k : keys)
            h.platform.step([this, k] {
                if (Sys::Win::Window* g = h.platform.grabbing()) h.platform.key(*g, k);
            });
    }
};

TEST(NativeMenu, NumberedTitlesCountTheSeparatorAndKeysChooseAnEntry) {
    MenuFixture x;
    x.menu->digits = 1;
    x.menu->first = 1;
    x.menu->addEntry(u"A");
    x.menu->addSeparator();
    x.menu->addEntry(u"B");
    std::vector<std::u16string> shown;
    // Queued ahead of the keys, so it looks at the windows while the menu is still open.
    x.h.platform.step([&] {
        for (auto* w : x.h.platform.openWindows())
            if (w->kind() == Sys::Win::WindowKind::Popup) shown.push_back(u"popup");
    });
    // The first Down goes to A, the second passes over the separator to B, and Return takes it.
    x.script({XK_Down, XK_Down, XK_Return});
    EXPECT_TRUE(x.menu->popupAtControl());
    EXPECT_EQ(shown, std::vector<std::u16string>{u"popup"});
    EXPECT_EQ(x.menu->getCurrentEntry(), x.menu->getEntryAt(2));
    const auto items = x.menu->popupItems();
    EXPECT_EQ(items[0].text, u"1 A");
    // The separator uses up a number and an index: B is the third item, so it is shown as 3 and
    // has the identifier 2.
    EXPECT_EQ(items[2].text, u"3 B");
    EXPECT_EQ(items[2].id, 2);
    // Nothing is left of it.
    x.h.platform.pump();
    EXPECT_EQ(x.h.platform.openWindows().size(), 1u);
    EXPECT_EQ(x.h.platform.grabbing(), nullptr);
}

TEST(NativeMenu, ColumnsBreakAtEveryMultipleOfTheColumnLength) {
    MenuFixture x;
    for (int i = 0; i < 25; ++i) x.menu->addEntry(u"Entry " + std::u16string(1, char16_t(u'A' + i)));
    // 25 entries in tens make columns of 10, 10 and 5.
    x.menu->columnLength = 10;
    const auto items = x.menu->popupItems();
    double w = 0, h = 0;
    const auto cells = NativeMenu::layout(items, kDefaultFont, w, h);
    ASSERT_EQ(cells.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i) {
        // Entry 13, for one, must be level with entry 3 and share its left edge with entry 10, the
        // first of its column.
        EXPECT_EQ(cells[i].rect.top, cells[i % 10].rect.top) << i;
        EXPECT_EQ(cells[i].rect.left, cells[i - i % 10].rect.left) << i;
    }
    EXPECT_GT(cells[10].rect.left, cells[9].rect.left);
    EXPECT_GT(cells[20].rect.left, cells[19].rect.left);
    EXPECT_EQ(cells[10].rect.left, cells[19].rect.left);
    EXPECT_GE(w, cells[24].rect.right);
    // The first column is a full one and sets the height, with 2 added below its last entry; the
    // short third column does not matter.
    EXPECT_EQ(h, cells[9].rect.bottom + 2);
}

TEST(NativeMenu, SubMenusTakeTheNextIdentifierBlockAndTheirEntriesCanBeChosen) {
    MenuFixture x;
    auto sub = MvLib::makeRef<OptionMenu>(nullptr, 0, 0);
    sub->addEntry(u"S1");
    sub->addEntry(u"S2");
    x.menu->addEntry(u"X");
    x.menu->addSubMenu(sub.get(), u"Sub");
    x.menu->addEntry(u"Y");
    const auto items = x.menu->popupItems();
    EXPECT_EQ(items[0].id, 0);
    EXPECT_EQ(items[1].id, 1);
    EXPECT_EQ(items[2].id, 2);
    ASSERT_EQ(items[1].subItems.size(), 2u);
    // Identifiers go through the whole top level first, 0 to 2, and the submenu's entries follow
    // from 3 on.
    EXPECT_EQ(items[1].subItems[0].id, 3);
    EXPECT_EQ(items[1].subItems[1].id, 4);
    std::size_t levels = 0;
    // Two Downs reach "Sub", Right opens it on S1 and the last Down moves to S2. Return is left to
    // the next step, so that the windows can be counted first.
    x.script({XK_Down, XK_Down, XK_Right, XK_Down});
    x.h.platform.step([&] {
        // All open windows but the frame's: the menu and its submenu.
        levels = x.h.platform.openWindows().size() - 1;
        x.h.platform.key(*x.h.platform.grabbing(), XK_Return);
    });
    EXPECT_TRUE(x.menu->popupAtControl());
    EXPECT_EQ(levels, 2u);
    EXPECT_EQ(x.menu->getCurrentEntry(), sub->getEntryAt(1));
    // The menu's value is the chosen entry's identifier, 4 for S2, and not its index 1 within the
    // submenu.
    EXPECT_EQ(x.menu->getIntValue(), 4);
}

TEST(NativeMenu, GreyedAndDisabledEntriesCannotBeChosenAndEscapeOrAClickOutsideGivesNone) {
    MenuFixture x;
    x.menu->addEntry(u"A");
    auto grey = MvLib::makeRef<MenuItem>(u"Grey", 1, KeyCode{}, MenuItem::kDisabled);
    auto off = MvLib::makeRef<MenuItem>(u"Off", 2, KeyCode{}, MenuItem::kInactive);
    x.menu->addItem(grey.get());
    x.menu->addItem(off.get());
    // The check mark is shown only because this flag asks for it; setting the current entry below
    // then decides which one gets it.
    x.menu->styleFlags |= OptionMenu::kCheckCurrent;
    x.menu->setCurrentAt(0);
    const auto items = x.menu->popupItems();
    EXPECT_TRUE(items[1].greyed);
    EXPECT_TRUE(items[2].inactive);
    EXPECT_TRUE(items[0].checked);  // the current one, as the menu asks
    // Return on each of the two does nothing; Escape ends it.
    x.script({XK_Down, XK_Down, XK_Return, XK_Down, XK_Return, XK_Escape});
    // Keys do stop on the greyed and the inactive entry. Had they skipped them, Return would have
    // landed on A and the call would have given true.
    EXPECT_FALSE(x.menu->popupAtControl());
    EXPECT_EQ(x.menu->getCurrentEntry(), x.menu->getEntryAt(0));
    // A click outside the menu.
    x.h.platform.step([&] { x.h.platform.press(*x.h.platform.grabbing(), {-200, -200}); });
    EXPECT_FALSE(x.menu->popupAtControl());
    // The whole script was used up, so neither menu closed before its last step.
    EXPECT_EQ(x.h.platform.scriptLeft(), 0u);
    EXPECT_EQ(x.menu->getCurrentEntry(), x.menu->getEntryAt(0));
}

TEST(NativeMenu, AClickOnAnEntryChoosesIt) {
    MenuFixture x;
    x.menu->addEntry(u"A");
    x.menu->addEntry(u"B");
    x.h.platform.step([&] {
        Sys::Win::Window* g = x.h.platform.grabbing();
        // A margin of 2, one row of 20 and 8 more: y = 30 lies in the second entry.
        x.h.platform.move(*g, {20, 2 + 20 + 8});
        x.h.platform.click(*g, {20, 2 + 20 + 8});
    });
    EXPECT_TRUE(x.menu->popupAtControl());
    EXPECT_EQ(x.menu->getCurrentEntry(), x.menu->getEntryAt(1));
}

}  // namespace
