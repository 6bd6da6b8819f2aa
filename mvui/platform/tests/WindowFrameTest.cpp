// The toolkit's platform base on the headless window layer: the frame's
// window, key codes, the message box and the idle updater's timer.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>

#include "mvui/dialogs/MessageBox.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/platform/d2d/D2DSupport.h"
#include "mvui/platform/gdiplus/GDISupport.h"
#include "mvui/view/Frame.h"
#include "mvui/view/IdleTask.h"
#include "mvui/view/Layout.h"
#include "sys/win/Headless.h"

using namespace MvUi;
using Sys::Win::Headless;
using Sys::Win::ScopedHeadless;

namespace {

// Takes the focus at the open and records the keys and clicks it gets.
struct KeyView : View {
    std::vector<KeyCode> keys;
    std::vector<Point> presses;
    int draws = 0;
    KeyView() { setFocusable(true); }
    int onKeyDown(const KeyCode& k) override {
        keys.push_back(k);
        return k.character == 'X' ? -1 : 1;
    }
    int onMouseDown(const Point& p, const ButtonState&) override {
        presses.push_back(p);
        return kMouseHandled;
    }
    void draw(DrawContext&) override { ++draws; }
    // The frame's flow layout places it at (5, 5, 45, 35).
    Point& getPreferredSize(Point& out) override {
        out = Point(40, 30);
        return out;
    }
};

struct WindowFixture {
    ScopedHeadless h;
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    MvLib::SharedRef<KeyView> view = MvLib::makeRef<KeyView>();
    WindowFrame* window = new WindowFrame;
    MvLib::SharedRef<Frame> frame = MvLib::SharedRef<Frame>::adopt(
        new Frame(Rect(0, 0, 120, 80), std::unique_ptr<FramePlatform>(window)));
    WindowFixture() {
        frame->addView(view.get());
        frame->setFocusView(view.get());
    }
};

TEST(WindowFrame, OpensAChildOfTheParentAndClosesIt) {
    WindowFixture x;
    EXPECT_EQ(x.frame->nativeWindow(), nullptr);
    x.frame->open(reinterpret_cast<void*>(uintptr_t(77)), Rect{0, 0, 120.5, 80});
    ASSERT_NE(x.frame->nativeWindow(), nullptr);
    EXPECT_EQ(x.window->window()->width(), 121);
    EXPECT_EQ(x.window->window()->kind(), Sys::Win::WindowKind::Child);
    x.h.platform.pump();
    EXPECT_EQ(x.view->draws, 1);  // the first paint draws the tree
    x.frame->setSize(200, 100);
    EXPECT_EQ(x.window->window()->height(), 100);
    EXPECT_EQ(x.frame->viewRect, Rect(0, 0, 200, 100));
    // A press in window coordinates reaches the child in its parent's space.
    x.h.platform.press(*x.window->window(), {20, 30}, Sys::Win::Button::Left);
    x.h.platform.pump();
    ASSERT_EQ(x.view->presses.size(), 1u);
    EXPECT_EQ(x.view->presses[0], Point(20, 30));
    x.frame->close();
    EXPECT_EQ(x.frame->nativeWindow(), nullptr);
    EXPECT_TRUE(x.h.platform.openWindows().empty());
    // No parent: a window of its own.
    x.frame->open(nullptr, Rect{0, 0, 10, 10});
    EXPECT_EQ(x.window->window()->kind(), Sys::Win::WindowKind::TopLevel);
    EXPECT_TRUE(x.window->window()->visible());
    x.frame->close();
}

// Counts its draws and the clip each one had.
struct ClipView : View {
    std::vector<Rect> clips;
    void draw(DrawContext& c) override { clips.push_back(c.getClipRect()); }
};

// Keeps its children where they were put.
struct Holder : ViewContainer {
    void layout() override {}
};

TEST(WindowFrame, APaintDrawsOnlyTheDamagedRectanglesOnOneContext) {
    ScopedHeadless h;
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    auto* window = new WindowFrame;
    auto frame = MvLib::SharedRef<Frame>::adopt(new Frame(
        Rect(0, 0, 120, 80), std::unique_ptr<FramePlatform>(window), FlowLayout::create(9, Point(), 0)));
    auto a = MvLib::makeRef<ClipView>(), b = MvLib::makeRef<ClipView>(), c = MvLib::makeRef<ClipView>();
    auto holder = MvLib::makeRef<Holder>();
    frame->addView(holder.get());
    holder->addView(a.get());
    holder->addView(b.get());
    holder->addView(c.get());
    frame->open(reinterpret_cast<void*>(uintptr_t(9)), Rect(0, 0, 120, 80));
    holder->setViewSize(Rect(0, 0, 120, 80));
    a->setViewSize(Rect(0, 0, 10, 10));
    b->setViewSize(Rect(50, 0, 60, 10));
    c->setViewSize(Rect(100, 0, 110, 10));
    h.platform.pump();
    EXPECT_EQ(window->contextsMade(), 1);
    a->clips.clear();
    b->clips.clear();
    c->clips.clear();
    // Two damaged spots: the view between them is not drawn.
    frame->invalidRect(Rect(0, 0, 10, 10));
    frame->invalidRect(Rect(100, 0, 110, 10));
    h.platform.pump();
    EXPECT_EQ(a->clips, std::vector<Rect>{Rect(0, 0, 10, 10)});
    EXPECT_TRUE(b->clips.empty());
    EXPECT_EQ(c->clips, std::vector<Rect>{Rect(100, 0, 110, 10)});
    EXPECT_EQ(window->contextsMade(), 1);  // reused
    frame->setSize(130, 80);
    h.platform.pump();
    EXPECT_EQ(window->contextsMade(), 2);  // made again for the new size
    frame->close();
}

// Fills its rectangle red.
struct RedView : View {
    void draw(DrawContext& c) override {
        c.setFillColor(kRedColor);
        c.drawRect(viewRect, kDrawFilled);
    }
};

// Straight red of one pixel of an ARGB32 surface.
bool isRed(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t p = 0;
    std::memcpy(&p, row + 4 * x, 4);
    return p == 0xffff0000u;
}

struct PaintFixture {
    ScopedHeadless h;
    WindowFrame* window = new WindowFrame;
    MvLib::SharedRef<Frame> frame = MvLib::SharedRef<Frame>::adopt(new Frame(
        Rect(0, 0, 60, 40), std::unique_ptr<FramePlatform>(window), FlowLayout::create(9, Point(), 0)));
    MvLib::SharedRef<Holder> holder = MvLib::makeRef<Holder>();
    MvLib::SharedRef<RedView> red = MvLib::makeRef<RedView>();
    PaintFixture() {
        D2DSupport::forgetChoice();  // each test's open makes its own choice
        frame->addView(holder.get());
        holder->addView(red.get());
    }
    ~PaintFixture() { D2DSupport::forgetChoice(); }
    void openAndPaint() {
        // No back end beforehand: the window's open makes the choice.
        ASSERT_EQ(UiSupport::instance(), nullptr);
        frame->open(reinterpret_cast<void*>(uintptr_t(9)), Rect(0, 0, 60, 40));
        holder->setViewSize(Rect(0, 0, 60, 40));
        red->setViewSize(Rect(10, 10, 30, 30));
        h.platform.pump();
    }
    cairo_surface_t* screen() { return window->window()->backBuffer(); }
};

TEST(WindowFrame, TheFirstOpenChoosesTheSelectableBackEndWhichPaintsWithoutABuffer) {
    PaintFixture x;
    int probes = 0;
    D2DSupport::factoryProbe() = [&] {
        ++probes;
        return true;
    };
    x.openAndPaint();
    EXPECT_EQ(probes, 1);
    EXPECT_NE(D2DSupport::instance(), nullptr);
    EXPECT_EQ(x.window->backBuffer(), nullptr);
    EXPECT_TRUE(isRed(x.screen(), 15, 15));
    EXPECT_FALSE(isRed(x.screen(), 5, 5));
    x.frame->close();
    EXPECT_EQ(UiSupport::instance(), nullptr);  // the window held the only reference
    D2DSupport::factoryProbe() = nullptr;
}

TEST(WindowFrame, BeforeCompositionTheOtherBackEndPaintsThroughABackBufferUntilASizeChange) {
    PaintFixture x;
    D2DSupport::emulatedMajorVersion() = 5;
    x.openAndPaint();
    EXPECT_EQ(D2DSupport::instance(), nullptr);
    ASSERT_NE(GDISupport::instance(), nullptr);
    OffscreenContext* buffer = x.window->backBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getBitmap()->getSize(), Point(60, 40));
    auto* pixels = dynamic_cast<GdiplusBitmap*>(buffer->getBitmap()->getPlatformBitmap());
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(isRed(pixels->image()->pixels.cairo(), 15, 15));  // drawn there, then copied
    EXPECT_TRUE(isRed(x.screen(), 15, 15));
    EXPECT_TRUE(isRed(x.screen(), 29, 29));
    EXPECT_FALSE(isRed(x.screen(), 30, 30));
    // A size change drops the buffer; paints go to the window's context.
    x.frame->setSize(70, 40);
    x.h.platform.pump();
    EXPECT_EQ(x.window->backBuffer(), nullptr);
    EXPECT_TRUE(isRed(x.screen(), 15, 15));
    x.frame->close();
    D2DSupport::emulatedMajorVersion() = 6;
}

// A dialog frame owned by an open one, with a session made for it.
struct ModalFixture : WindowFixture {
    MvLib::SharedRef<KeyView> button = MvLib::makeRef<KeyView>();
    WindowFrame* dialogWindow = new WindowFrame;
    MvLib::SharedRef<Frame> dialog = MvLib::SharedRef<Frame>::adopt(
        new Frame(Rect(0, 0, 60, 40), std::unique_ptr<FramePlatform>(dialogWindow)));
    ModalFixture() {
        frame->open(reinterpret_cast<void*>(uintptr_t(77)), Rect(0, 0, 120, 80));
        dialog->addView(button.get());
    }
};

TEST(ModalSession, RunsUntilEndedOrTheWindowGoes) {
    ModalFixture x;
    EXPECT_THROW(
        try { x.dialog->beginModalSession(); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Window not open");
            throw;
        },
        std::runtime_error);
    x.dialog->openOwned(Rect(0, 0, 60, 40), x.frame.get(), 0);
    EXPECT_EQ(x.dialogWindow->window()->kind(), Sys::Win::WindowKind::Dialog);
    Sys::Win::Window& owner = *x.window->window();
    {
        std::unique_ptr<ModalSession> s = x.dialog->beginModalSession();
        EXPECT_EQ(s->run(false), 0);  // nothing pending
        EXPECT_FALSE(owner.inputEnabled());
        // A click on the disabled owner reaches no view.
        x.h.platform.click(owner, {20, 30});
        EXPECT_EQ(s->run(false), 0);
        EXPECT_TRUE(x.view->presses.empty());
        // A handler of the dialog ends it during a blocking run.
        x.h.platform.step([&] { s->end(5); });
        EXPECT_EQ(s->run(true), 5);
        EXPECT_EQ(s->run(false), 5);
        EXPECT_EQ(s->run(true), 5);
        EXPECT_FALSE(owner.inputEnabled());  // until the session goes
    }
    EXPECT_TRUE(owner.inputEnabled());
    {
        std::unique_ptr<ModalSession> s = x.dialog->beginModalSession();
        x.h.platform.step([&] { x.dialog->close(); });
        EXPECT_EQ(s->run(true), 2);
    }
    // Without an owner nothing is disabled.
    x.dialog->open(nullptr, Rect(0, 0, 60, 40), 0);
    std::unique_ptr<ModalSession> s = x.dialog->beginModalSession();
    EXPECT_TRUE(owner.inputEnabled());
    EXPECT_EQ(x.dialogWindow->window()->kind(), Sys::Win::WindowKind::TopLevel);
}

TEST(ModalSession, AModalOpenEndsOnAQuitRequestAndLeavesIt) {
    ModalFixture x;
    x.h.platform.step([&] { x.h.platform.postQuit(); });
    x.dialog->openOwned(Rect(0, 0, 60, 40), x.frame.get(), kWindowModal);
    EXPECT_TRUE(x.window->window()->inputEnabled());  // the session is gone
    // The outer loop still gets the request.
    EXPECT_TRUE(x.h.platform.runModal([] { return false; }));
    // A modal open ended by a handler.
    x.dialog->close();
    x.h.platform.step([&] { x.dialog->close(); });
    x.dialog->openOwned(Rect(0, 0, 60, 40), x.frame.get(), kWindowModal);
    EXPECT_FALSE(x.dialog->isOpen());
}

TEST(WindowFrame, KeysBecomeTheToolkitsKeyCodes) {
    WindowFixture x;
    x.frame->open(reinterpret_cast<void*>(uintptr_t(5)), Rect{0, 0, 10, 10});
    KeyView* f = x.view.get();
    auto& h = x.h;
    Sys::Win::Window& w = *x.window->window();
    h.platform.key(w, XK_9);
    h.platform.key(w, XK_8);
    h.platform.key(w, XK_a, u"a", Sys::Win::kControl | Sys::Win::kShift);
    h.platform.key(w, XK_Return);
    h.platform.key(w, XK_KP_Enter);
    h.platform.key(w, XK_KP_3);
    h.platform.key(w, XK_F1, {}, Sys::Win::kAlt);
    h.platform.key(w, XK_Delete);
    h.platform.key(w, XK_Shift_L);
    h.platform.key(w, XK_adiaeresis, u"\u00e4");
    h.platform.key(w, XK_x, u"x");
    h.platform.key(w, XK_Q, u"Q", Sys::Win::kShift);
    h.platform.pump();
    const std::vector<KeyCode> want = {
        {'9', 0, 0}, {'8', 0, 0}, {'A', 0, 9}, {0, 4, 0},    {0, 4, 0},   {0, 27, 0},
        {0, 40, 2},  {0, 22, 0},  {0, 54, 0},  {0xE4, 0, 0}, {'X', 0, 0}, {'Q', 0, 1},
    };
    EXPECT_EQ(f->keys, want);
    EXPECT_EQ(h.platform.keyResults[10], false);  // the frame did not use X
    EXPECT_EQ(h.platform.keyResults.front(), true);
}

TEST(MessageBoxOnTheWindowLayer, ShownOverTheFramesWindowWhichTakesNoInputMeanwhile) {
    WindowFixture x;
    x.frame->open(reinterpret_cast<void*>(uintptr_t(77)), Rect{0, 0, 120, 80});
    Sys::Win::Window* owner = x.window->window();
    bool ownerOff = false;
    x.h.platform.step([&] {
        ownerOff = !owner->inputEnabled();
        Sys::Win::Window* dialog = x.h.platform.openWindows().back();
        EXPECT_EQ(dialog->kind(), Sys::Win::WindowKind::Dialog);
        x.h.platform.key(*dialog, 'n');  // the mnemonic of "&No"
    });
    EXPECT_EQ(messageBox(x.frame.get(), u"Warning", u"Replace it?", {u"&Yes", u"&No"}, kMessageQuestion), 1);
    EXPECT_TRUE(ownerOff);
    EXPECT_TRUE(owner->inputEnabled());
    EXPECT_EQ(x.h.platform.openWindows().size(), 1u);
    // A presenter, when set, comes first.
    auto old = setMessagePresenter([](const MessageRequest&) { return MessageReply{0, {}, {}}; });
    EXPECT_EQ(messageBox(x.frame.get(), u"Warning", u"Replace it?", {u"&Yes", u"&No"}, kMessageQuestion), 0);
    setMessagePresenter(old);
    x.frame->close();
}

TEST(IdleTaskOnTheWindowLayer, TheUpdatersTimerTicksFromThePump) {
    ScopedHeadless h;
    struct Counter : IdleTask {
        int n = 0;
        void onIdle() override { ++n; }
    } task;
    IdleTask::add(&task);
    h.platform.advance(1000);
    EXPECT_GE(task.n, 29);
    EXPECT_LE(task.n, 31);
    IdleTask::remove(&task);  // the updater and its timer go
    EXPECT_EQ(IdleTask::Updater::shared(), nullptr);
    h.platform.advance(1000);
    EXPECT_LE(task.n, 31);
}

}  // namespace
