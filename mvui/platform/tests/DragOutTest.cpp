// Drags that leave the frame's window: files and text go on as the window
// layer's drag to whatever window takes them (a GTK program in another
// process on a virtual X server); an item record alone stays a drag inside
// the window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mvlib/Text.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/view/DragData.h"
#include "mvui/view/Frame.h"
#include "sys/win/Headless.h"
// Last: Xlib's macros.
#include "mvui/platform/tests/VirtualX.h"

using namespace MvUi;
using namespace MvUiTest;
using Sys::Win::ScopedHeadless;

namespace {

// Starts a drag of its source at every press; records what the frame tells
// it of drags and releases.
struct DragView : View {
    MvLib::SharedRef<DropSource> source;
    std::vector<std::string> log;
    int onMouseDown(const Point&, const ButtonState&) override {
        doDrag(source.get(), Point(0, 0), 0);
        return kMouseHandledCapture;
    }
    int onMouseUp(const Point&, const ButtonState&) override {
        log.push_back("up");
        return kMouseHandled;
    }
    Point& getPreferredSize(Point& out) override {
        out = Point(100, 60);
        return out;
    }
};

// Another program's window: what reaches it through the window layer.
struct Taker : Sys::Win::WindowListener {
    std::vector<std::string> log;
    Sys::Win::DragData dropped;
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
    Sys::Win::DropEffect onDragEnter(const Sys::Win::DragData& d, Sys::Win::Point) override {
        log.push_back("enter " + std::to_string(d.types));
        return Sys::Win::DropEffect::Copy;
    }
    Sys::Win::DropEffect onDrop(const Sys::Win::DragData& d, Sys::Win::Point p) override {
        log.push_back("drop " + std::to_string(p.x) + "," + std::to_string(p.y));
        dropped = d;
        return Sys::Win::DropEffect::Copy;
    }
};

struct DragOutFixture : ::testing::Test {
    ScopedHeadless h;
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    MvLib::SharedRef<DragView> view = MvLib::makeRef<DragView>();
    WindowFrame* window = new WindowFrame;
    MvLib::SharedRef<Frame> frame = MvLib::SharedRef<Frame>::adopt(
        new Frame(Rect(0, 0, 120, 80), std::unique_ptr<FramePlatform>(window)));
    Taker taker;
    std::unique_ptr<Sys::Win::Window> other;

    DragOutFixture() {
        frame->addView(view.get());
        frame->open(reinterpret_cast<void*>(uintptr_t(77)), Rect{0, 0, 120, 80});
        Sys::Win::WindowSpec spec;
        spec.parent = 78;
        spec.rect = {200, 0, 50, 50};
        other = h.platform.open(spec, taker);
        h.platform.pump();
    }
    ~DragOutFixture() override { frame->close(); }

    void addFile(std::u16string_view path) {
        view->source->addData(path.data(), path.size() * sizeof(char16_t), DropSource::kFilePath);
    }
    Sys::Win::Window& win() { return *window->window(); }
};

TEST_F(DragOutFixture, FilesLeavingTheWindowGoOnAsTheSystemsDragAndTheItemRecordStaysHome) {
    view->source = MvLib::makeRef<DropSource>(InternalDrag{InternalDrag::kItems, "Wave", this});
    addFile(u"/tmp/kick drum.wav");
    addFile(u"/tmp/\u00e9t\u00e9.wav");
    view->source->addText(std::u16string(u"two waves\0", 10));
    h.platform.dropOn(other.get(), {5, 6});
    h.platform.press(win(), {10, 10});
    h.platform.move(win(), {20, 20});  // still inside: no system drag yet
    h.platform.pump();
    EXPECT_EQ(h.platform.scriptLeft(), 1u);
    h.platform.move(win(), {-3, 30});
    h.platform.pump();
    EXPECT_EQ(h.platform.scriptLeft(), 0u);
    ASSERT_EQ(taker.log.size(), 2u);
    EXPECT_EQ(taker.log[1], "drop 5,6");
    EXPECT_EQ(taker.dropped.paths,
              (std::vector<std::string>{"/tmp/kick drum.wav", "/tmp/\xc3\xa9t\xc3\xa9.wav"}));
    EXPECT_EQ(taker.dropped.text, u"two waves");  // without the entry's terminator
    EXPECT_EQ(taker.dropped.types,
              Sys::Win::DragData::kFiles | Sys::Win::DragData::kText | Sys::Win::DragData::kPrivate);
    EXPECT_EQ(taker.dropped.token, view->source->token());
    // The system's loop took the release: the press still ends in the frame.
    EXPECT_EQ(view->log, (std::vector<std::string>{"up"}));
    // The drag is over: a later release drops nothing more.
    h.platform.release(win(), {10, 10});
    h.platform.pump();
    EXPECT_EQ(taker.log.size(), 2u);
}

TEST_F(DragOutFixture, AnItemRecordAloneNeverLeavesTheWindow) {
    view->source = MvLib::makeRef<DropSource>(InternalDrag{InternalDrag::kItems, "Wave", this});
    addFile(u"");  // an empty entry offers nothing
    h.platform.press(win(), {10, 10});
    h.platform.move(win(), {-20, 30});
    h.platform.move(win(), {500, 30});
    h.platform.release(win(), {500, 30});
    // No drop was scripted: a system drag would have thrown.
    EXPECT_NO_THROW(h.platform.pump());
    EXPECT_TRUE(taker.log.empty());
    EXPECT_EQ(view->log, (std::vector<std::string>{"up"}));
}

// A GTK 3 window at (500, 100) that takes dropped files and prints their URIs.
const char* const kGtkTarget = R"(import gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk, GLib
win = Gtk.Window(title='wave sink')
win.set_default_size(200, 200)
win.move(500, 100)
win.drag_dest_set(Gtk.DestDefaults.ALL, [], Gdk.DragAction.COPY)
win.drag_dest_add_uri_targets()
def received(w, ctx, x, y, data, info, t):
    print('uris', ' '.join(data.get_uris()), flush=True)
    GLib.timeout_add(100, Gtk.main_quit)
win.connect('drag-data-received', received)
win.connect('drag-motion', lambda *a: print('over', flush=True) and False)
win.connect('map-event', lambda *a: print('ready', flush=True))
win.show_all()
GLib.timeout_add(20000, Gtk.main_quit)
Gtk.main()
)";

TEST(DragOutOnX11, AGtkProgramInAnotherProcessGetsTheDraggedFilesAsUris) {
    if (run("/usr/bin/python3 -c \"import gi; gi.require_version('Gtk', '3.0')\" 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "python3-gi with GTK 3 is missing";
    XServer server;
    if (!server.ok()) GTEST_SKIP() << "Xvfb did not start";
    char dirTemplate[] = "/tmp/mvui-dragout-XXXXXX";
    ASSERT_TRUE(mkdtemp(dirTemplate));
    const std::string dir = dirTemplate, out = dir + "/target.log";
    std::ofstream(dir + "/target.py") << kGtkTarget;
    run("/usr/bin/python3 " + dir + "/target.py > " + out + " 2>&1 &");
    auto logHas = [&](const char* text) { return run("cat " + out).find(text) != std::string::npos; };
    for (int i = 0; i < 1000 && !logHas("ready"); ++i) usleep(10000);
    ASSERT_TRUE(logHas("ready")) << run("cat " + out);

    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    const ::Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0);
    XMapWindow(d, host);
    XSync(d, False);
    MvLib::SharedRef<UiSupport> support = UiSupport::acquire();
    {
        auto frame =
            MvLib::SharedRef<Frame>::adopt(new Frame(Rect(0, 0, 160, 120), std::make_unique<WindowFrame>()));
        auto view = MvLib::makeRef<DragView>();
        view->source = MvLib::makeRef<DropSource>(InternalDrag{InternalDrag::kItems, "Wave", &server});
        for (std::u16string_view path : {u"/tmp/kick drum.wav", u"/tmp/snare.wav"})
            view->source->addData(path.data(), path.size() * 2, DropSource::kFilePath);
        frame->addView(view.get());
        frame->open(reinterpret_cast<void*>(host), Rect(0, 0, 160, 120));
        pumpUntil([] { return true; });
        // The user: a press on the view, moves out of the window and over the
        // target, the release once the target has answered.
        std::atomic<bool> done{false};
        std::thread user([&] {
            run("xdotool mousemove 40 40 mousedown 1");
            usleep(100000);
            for (int i = 1; i <= 12 && !done; ++i) {
                run("xdotool mousemove " + std::to_string(40 + i * 50) + " " + std::to_string(40 + i * 15));
                usleep(30000);
            }
            for (int i = 0; i < 200 && !logHas("over"); ++i) usleep(10000);
            run("xdotool mousemove 601 221");
            usleep(50000);
            run("xdotool mouseup 1");
        });
        for (int i = 0; i < 1000 && !logHas("uris"); ++i) {
            Sys::Win::Platform::get().pump();
            usleep(10000);
        }
        done = true;
        user.join();
        EXPECT_EQ(view->log, (std::vector<std::string>{"up"}));
        frame->close();
    }
    const std::string log = run("cat " + out);
    EXPECT_NE(log.find("uris file:///tmp/kick%20drum.wav file:///tmp/snare.wav\n"), std::string::npos) << log;
    XDestroyWindow(d, host);
    XCloseDisplay(d);
    run("rm -rf " + dir);
}

}  // namespace
