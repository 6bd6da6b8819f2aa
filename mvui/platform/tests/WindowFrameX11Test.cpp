// The frame's window on a virtual X server: a child of a host's top-level
// window with the rectangle given, and real input from xdotool reaching
// the views with the toolkit's masks, results and capture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <cairo.h>

#include "mvui/platform/Tooltip.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/platform/tests/VirtualX.h"
#include "mvui/view/Frame.h"
#include "sys/win/Win.h"

using namespace MvUi;
using namespace MvUiTest;

namespace {

// Records what reaches it; captures the mouse on a press.
struct Recorder : View {
    // Each entry is one event as text, such as "down 25,35 16" (position, then button mask), "up
    // 25,35" or "move 145,105". Tests compare whole strings, so the format is part of their
    // expectations.
    std::vector<std::string> log;
    // The point comes in the parent's space, not the view's own: a press at (10, 10) in the holder
    // is logged as 10,10 even where the view starts there. Fractions are cut off by the casts.
    int onMouseDown(const Point& p, const ButtonState& b) override {
        log.push_back("down " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " " +
                      std::to_string(b));
        // Asking for capture here is what makes moves and the release reach this view after the
        // pointer has left its rectangle.
        return kMouseHandledCapture;
    }
    int onMouseUp(const Point& p, const ButtonState&) override {
        log.push_back("up " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
        return kMouseHandled;
    }
    int onMouseMoved(const Point& p, const ButtonState&) override {
        if (mouseMoves) log.push_back("move " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
        return kMouseHandledCapture;
    }
    // Off by default, so that a click logs exactly two entries, down and up, and tests can wait
    // for a count of 2. A test that wants the moves turns it on.
    bool mouseMoves = false;
};

// The empty layout leaves children at the rectangles given through setViewSize, which the expected
// coordinates depend on. The holder itself is still placed by the frame's layout.
struct Holder : ViewContainer {
    void layout() override {}
};

// Sends real clicks and a drag through the X server and compares what the view logs. The frame
// lives in an inner block, so it is gone before the host window and the display connection are.
TEST(WindowFrameOnX11, AChildOfTheHostsWindowThatTakesRealInput) {
    XServer server;
    if (!server.ok()) GTEST_SKIP() << "Xvfb did not start";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    const ::Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(d, host);
    // Waits until the server has handled the requests; without it another client, such as xwininfo
    // or xdotool, could look for the host before it exists.
    XSync(d, False);
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    {
        auto frame =
            MvLib::SharedRef<Frame>::adopt(new Frame(Rect(0, 0, 160, 120), std::make_unique<WindowFrame>()));
        auto holder = MvLib::makeRef<Holder>();
        auto rec = MvLib::makeRef<Recorder>();
        frame->addView(holder.get());
        holder->addView(rec.get());
        frame->open(reinterpret_cast<void*>(host), Rect(0, 0, 160, 120));
        holder->setViewSize(Rect(0, 0, 160, 120));
        rec->setViewSize(Rect(10, 10, 110, 90));
        Sys::Win::Platform::get().pump();
        // The native window pointer carries the X window id as a number, and the command line
        // tools take it in decimal.
        const std::string id = std::to_string(reinterpret_cast<uintptr_t>(frame->nativeWindow()));
        const std::string tree = run("xwininfo -children -id " + std::to_string(host));
        EXPECT_NE(tree.find("1 child:"), std::string::npos) << tree;
        // Size and offset from the parent, as xwininfo writes geometry: the rectangle passed to
        // open, at the host's top left.
        EXPECT_NE(tree.find("160x120+0+0"), std::string::npos) << tree;
        // The frame's layout puts the holder at its margins (5, 5). Buttons by mask; each press captures and
        // its release ends it.
        const std::vector<std::pair<std::string, std::string>> clicks = {
            {"click 1", "down 25,35 16"},
            {"click 2", "down 25,35 32"},
            {"click 3", "down 25,35 64"},
            {"keydown shift click 1 keyup shift", "down 25,35 17"},
        };
        for (const auto& [cmd, want] : clicks) {
            // Entries of the previous click must go, or the wait below would be satisfied at once
            // by old ones.
            rec->log.clear();
            // The position is in window coordinates: (30, 40) less the holder's offset (5, 5)
            // gives the 25,35 expected in the log.
            run("xdotool mousemove --window " + id + " 30 40 " + cmd);
            EXPECT_TRUE(pumpUntil([&] { return rec->log.size() >= 2; })) << cmd;
            // Fatal, unlike the wait above, because the next lines index the log and must not run
            // on a short one.
            ASSERT_GE(rec->log.size(), 2u) << cmd;
            EXPECT_EQ(rec->log[0], want);
            EXPECT_EQ(rec->log[1], "up 25,35");
        }
        // Captured, the moves outside the view still reach it.
        rec->log.clear();
        rec->mouseMoves = true;
        run("xdotool mousemove --window " + id + " 30 40 mousedown 1 mousemove --window " + id +
            " 150 110 mouseup 1");
        // The release is the last thing xdotool sends, so an entry starting with "up" at the end
        // means the whole drag has arrived.
        EXPECT_TRUE(pumpUntil([&] { return !rec->log.empty() && rec->log.back().rfind("up", 0) == 0; }));
        // Button 1 again soon after the last: a double click. The pointer's
        // move onto the spot it already stands on may come first.
        if (!rec->log.empty() && rec->log.front() == "move 25,35") rec->log.erase(rec->log.begin());
        // 528 is 16, the mask of button 1 seen above, plus 512 for the double click. The move to
        // (150, 110) less (5, 5) is 145,105, beyond the view's right edge 110 and bottom edge 90,
        // so only capture can deliver it.
        EXPECT_EQ(rec->log, (std::vector<std::string>{"down 25,35 528", "move 145,105", "up 145,105"}));
        frame->close();
    }
    XDestroyWindow(d, host);
    XCloseDisplay(d);
}

// Shows the frame's bubble over a view the mouse rested on for a second.
struct Hover : MouseObserver {
    // Not owned; the test sets it before the observer is pushed, since the timer's callback uses
    // it unchecked.
    Tooltips* bubble = nullptr;
    // The last entered view that has a tooltip. It is read when the timer fires, so the view must
    // still exist then.
    View* over = nullptr;
    Sys::Win::Platform::TimerId timer = 0;
    void onViewEntered(View* v, Frame*) override {
        if (!v->tooltip) return;
        over = v;
        // Entering another view restarts the wait, so one pending timer at most belongs to this
        // observer.
        Sys::Win::Platform::get().stopTimer(timer);
        timer = Sys::Win::Platform::get().startTimer(
            1000,
            [this] {
                // The view's rectangle is in its parent's space while the bubble is given frame
                // coordinates, so both corners are converted: (10, 10, 110, 60) in a holder at (5,
                // 5) becomes (15, 15, 115, 65).
                Point tl, br;
                over->localToFrame(tl, over->viewRect.getTopLeft());
                over->localToFrame(br, over->viewRect.getBottomRight());
                bubble->show(Rect(tl.x, tl.y, br.x, br.y), over->tooltip, 0, u"");
            },
            false);
    }
};

TEST(TooltipsOnX11, OverrideRedirectBubblesOverTheViewAndFollowingTheHostWindow) {
    XServer server;
    if (!server.ok()) GTEST_SKIP() << "Xvfb did not start";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    // A grey desktop, so that the screenshots show where windows are.
    XSetWindowBackground(d, DefaultRootWindow(d), 0x808080);
    // A new background shows only once the window is cleared; setting it repaints nothing.
    XClearWindow(d, DefaultRootWindow(d));
    const ::Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 20, 20, 300, 200, 0, 0, 0x404040);
    XMapWindow(d, host);
    XSync(d, False);
    {
        auto frame =
            MvLib::SharedRef<Frame>::adopt(new Frame(Rect(0, 0, 300, 200), std::make_unique<WindowFrame>()));
        auto holder = MvLib::makeRef<Holder>();
        auto rec = MvLib::makeRef<Recorder>();
        frame->addView(holder.get());
        holder->addView(rec.get());
        // The doubled backslash puts a backslash and an n into the text, not a newline character.
        // The bubble breaks the line there, which the check for two lines relies on.
        rec->setTooltip(u"Gain of the voice\\nin decibels");
        frame->open(reinterpret_cast<void*>(host), Rect(0, 0, 300, 200));
        holder->setViewSize(Rect(0, 0, 300, 200));
        rec->setViewSize(Rect(10, 10, 110, 60));
        Sys::Win::Platform::get().pump();

        auto hoverBubble = frame->createTooltips(false, false);
        auto status = frame->createTooltips(true, true);
        // The casts reach the window, tool id and layout of the concrete class. Both references
        // dangle once the owning pointers are reset at the end.
        auto& hb = static_cast<PlatformFrame::Win32Tooltips&>(*hoverBubble);
        auto& sb = static_cast<PlatformFrame::Win32Tooltips&>(*status);
        EXPECT_NE(hb.toolId(), sb.toolId());
        Hover hover;
        hover.bubble = hoverBubble.get();
        frame->pushObserver(&hover);
        const std::string id = std::to_string(reinterpret_cast<uintptr_t>(frame->nativeWindow()));
        // (40, 30) lies inside the view's frame rectangle (15, 15, 115, 65), so the observer sees
        // it entered and starts its timer.
        run("xdotool mousemove --window " + id + " 40 30");
        ASSERT_TRUE(pumpUntil([&] { return hb.isShown(); }));
        // The toolkit may count the bubble as shown before the server has mapped it, so a separate
        // client is asked until it reports the window viewable.
        ASSERT_TRUE(pumpUntil([&] {
            return run("xwininfo -id " + std::to_string(hb.window()->nativeId())).find("IsViewable") !=
                   std::string::npos;
        }));
        char hex[32];
        // xwininfo lists ids in hexadecimal, so the id is formatted the same way to be found in
        // the tree.
        std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(hb.window()->nativeId()));
        const std::string tree = run("xwininfo -root -tree");
        EXPECT_NE(tree.find(hex), std::string::npos) << tree;
        std::string info = run("xwininfo -id " + std::string(hex));
        EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
        // Below the view: the frame's margin (5, 5), the view at (10, 10) to (110, 60).
        EXPECT_NE(info.find("Absolute upper-left X:  35"), std::string::npos) << info;
        // The host's 20, the margin's 5 and the view's bottom 60 make 85; across, 20 + 5 + 10
        // makes 35.
        EXPECT_NE(info.find("Absolute upper-left Y:  85"), std::string::npos) << info;
        EXPECT_EQ(hb.layout().lines.size(), 2u);
        // The frame was given a plain pointer to a local object, so it is taken back before that
        // object goes out of scope.
        frame->removeObserver(&hover);

        status->show(Rect(150, 100, 250, 120), u"Saved\\nThe bank was written to disk.", kTooltipInfo,
                     u"Zelvic");
        ASSERT_TRUE(pumpUntil([&] {
            return run("xwininfo -id " + std::to_string(sb.window()->nativeId())).find("IsViewable") !=
                   std::string::npos;
        }));
        screenshot(d, std::string(MV_BINARY_DIR) + "/mvui/tooltip-bubbles.png");
        // The host moves its window; the tracking bubble keeps beside the view.
        run("xdotool windowmove " + std::to_string(host) + " 120 80");
        // The expected spot is the host's new position plus the bottom left (150, 120) of the
        // rectangle shown. Pumping goes on meanwhile because the bubble moves only as events are
        // handled.
        EXPECT_TRUE(pumpUntil([&] {
            const Sys::Win::Point p = sb.window()->toScreen(Sys::Win::Point{0, 0});
            return p.x == 120 + 150 && p.y == 80 + 120;
        }));
        // Checked again as plain numbers, so that a failure prints the actual coordinates.
        const Sys::Win::Point p = sb.window()->toScreen(Sys::Win::Point{0, 0});
        EXPECT_EQ(p.x, 270);
        EXPECT_EQ(p.y, 200);
        // The exposures of the move drawn first.
        for (int i = 0; i < 10; ++i) {
            Sys::Win::Platform::get().pump();
            // Ten rounds of 10 ms give events still on their way a later pump to be drawn in.
            usleep(10000);
        }
        screenshot(d, std::string(MV_BINARY_DIR) + "/mvui/tooltip-bubbles-moved.png");
        // The bubbles go before the frame's window is closed, as they were made for it.
        hoverBubble = nullptr;
        status = nullptr;
        frame->close();
    }
    XDestroyWindow(d, host);
    XCloseDisplay(d);
}

TEST(ModalSessionOnX11, ClicksOnADisabledOwnerReachNoView) {
    XServer server;
    if (!server.ok()) GTEST_SKIP() << "Xvfb did not start";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    const ::Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(d, host);
    XSync(d, False);
    {
        auto frame =
            MvLib::SharedRef<Frame>::adopt(new Frame(Rect(0, 0, 200, 150), std::make_unique<WindowFrame>()));
        auto holder = MvLib::makeRef<Holder>(), dialogHolder = MvLib::makeRef<Holder>();
        auto rec = MvLib::makeRef<Recorder>();
        frame->addView(holder.get());
        holder->addView(rec.get());
        frame->open(reinterpret_cast<void*>(host), Rect(0, 0, 200, 150));
        holder->setViewSize(Rect(0, 0, 200, 150));
        rec->setViewSize(Rect(0, 0, 190, 140));
        // Without a window manager the dialog sits at the screen's corner,
        // over the owner's top left; the owner is clicked beside it.
        auto dialog =
            MvLib::SharedRef<Frame>::adopt(new Frame(Rect(0, 0, 100, 80), std::make_unique<WindowFrame>()));
        auto button = MvLib::makeRef<Recorder>();
        dialog->addView(dialogHolder.get());
        dialogHolder->addView(button.get());
        // Opened without kWindowModal, so the call returns and the test can hold the session
        // itself.
        dialog->openOwned(Rect(0, 0, 100, 80), frame.get(), kWindowCaption);
        dialogHolder->setViewSize(Rect(0, 0, 100, 80));
        button->setViewSize(Rect(0, 0, 90, 70));
        Sys::Win::Platform::get().pump();
        {
            // The owner is disabled for as long as this object lives; the enclosing braces set
            // when it takes input again.
            auto session = dialog->beginModalSession();
            const std::string owner = std::to_string(reinterpret_cast<uintptr_t>(frame->nativeWindow()));
            const std::string own = std::to_string(reinterpret_cast<uintptr_t>(dialog->nativeWindow()));
            // X delivers in order: once the dialog's click arrived, the owner's came before it.
            run("xdotool mousemove --window " + owner + " 150 120 click 1 mousemove --window " + own +
                " 20 20 click 1");
            EXPECT_TRUE(pumpUntil([&] { return button->log.size() >= 2; }));
            // The streamed message is evaluated only on failure, when the log has a first entry;
            // front() on an empty log would be undefined.
            EXPECT_TRUE(rec->log.empty()) << rec->log.front();
        }
        // The session over, the owner takes clicks again.
        const std::string owner = std::to_string(reinterpret_cast<uintptr_t>(frame->nativeWindow()));
        // The same spot as before now logs a press and a release, which shows that the earlier
        // silence came from the session and not from a click that missed the view.
        run("xdotool mousemove --window " + owner + " 150 120 click 1");
        EXPECT_TRUE(pumpUntil([&] { return rec->log.size() >= 2; }));
        dialog->close();
        frame->close();
    }
    XDestroyWindow(d, host);
    XCloseDisplay(d);
}

}  // namespace
