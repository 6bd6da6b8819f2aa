// The X11 back end end to end: the test plug-in's editor in a host window
// on a virtual server, real input through XTest and xdotool, checked with
// xwininfo, screenshots against a reviewed reference, and the faults.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "sys/win/MessageDialog.h"
#include "sys/win/Win.h"
#include "tools/vsthost/Host.h"
#include "tools/vsthost/MidiFile.h"
// Last: Xlib defines None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a test looking for text in it fails at
// its own check.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs a shell command; its standard output, and the exit code in code.
std::string run(const std::string& cmd, int* code = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    // code is left untouched here, which is why callers start it at -1: a shell that did not start
    // then does not look like success.
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    // pclose waits for the command to end and gives its wait status, not the exit code; a command
    // ended by a signal is reported as -1.
    const int st = pclose(p);
    if (code) *code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// The tests' xvfb-run lets the server pick a free display; the number only
// matters where the system's own xvfb-run serves.
std::string xvfbRun() {
    static int n = 0;
    // Each process gets a block of 20 numbers, and successive calls step through it. For process
    // 12345 the block starts at 4000 + 345 * 20 = 10900, so the first call asks for 10900 and the
    // second for 10901. The trailing space lets a command follow directly.
    return "xvfb-run -a -n " + std::to_string(4000 + (getpid() % 400) * 20 + (n++ % 20)) + " ";
}

// One directory per object, removed with all it holds when the object goes, so a test can write
// files freely and needs no cleaning up of its own.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the name it chose over the X characters, so this must be an array of our
        // own and not a pointer to a literal.
        char tmpl[] = "/tmp/sys_win_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// A virtual X server of this test's own for the in-process cases.
class XServer {
  public:
    // Tries up to 20 display numbers and stops at the first server that answers. Process 12345
    // starts at 600 + 45 * 10 = 1050 and may go up to 1069. DISPLAY is changed once a server runs,
    // so code that opens the default display in this process reaches it.
    XServer() {
        // Numbers of our own, well away from the low ones that other servers
        // on the machine take; the next one when taken.
        for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt)
            start(600 + (getpid() % 300) * 10 + attempt);
        if (name_.empty()) return;
        // The old value is copied before setenv, which may invalidate the pointer getenv gave.
        // hadDisplay_ keeps a variable that was not set apart from one set to an empty string.
        const char* old = std::getenv("DISPLAY");
        hadDisplay_ = old != nullptr;
        if (old) oldDisplay_ = old;
        setenv("DISPLAY", name_.c_str(), 1);
    }
    // Starts a server and waits until it is ready. With -displayfd, Xvfb writes its display number
    // and a newline to the pipe once it accepts clients, so the read below serves as the wait. On
    // success name_ is set; otherwise it stays empty and the caller tries the next number.
    void start(int number) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The server ends with this process however it ends, and keeps
            // none of its output pipes open.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]), display = ":" + std::to_string(number);
            // No reset when the last client leaves: a client connecting meanwhile would be refused.
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                   "-screen", "0", "800x600x24", static_cast<char*>(nullptr));
            // Reached when Xvfb cannot be executed. _exit skips the exit handlers and the buffered
            // output copied from the parent; the pipe closes with the child, and the parent reads
            // that as a failed start.
            _exit(127);
        }
        // The parent has to give up its own copy of the write end. While it held one, the read
        // below would not see the end of the pipe when the server dies, and would wait for ever.
        close(fds[1]);
        char buf[32] = {};
        std::size_t got = 0;
        // The number may come in pieces, so reading goes on to the newline, the end of the pipe or
        // a full buffer.
        while (got < sizeof buf - 1) {
            const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
            if (n <= 0) break;
            got += std::size_t(n);
            if (buf[got - 1] == '\n') break;
        }
        close(fds[0]);
        if (got == 0) {  // taken: the server gave up
            // The child has ended or is about to; waiting for it here leaves no zombie behind
            // before the next attempt.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return;
        }
        // got counts the newline, which is dropped: "1050\n" is 5 bytes and gives ":1050".
        name_ = ":" + std::string(buf, got - 1);
    }
    ~XServer() {
        if (pid_ > 0) {
            // The server is asked to end and then waited for, so it is gone before the suite goes
            // on.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (hadDisplay_)
            setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    bool ok() const { return !name_.empty(); }

  private:
    pid_t pid_ = -1;
    std::string name_, oldDisplay_;
    bool hadDisplay_ = false;
};

// A host's top-level window on a connection of the test's own.
struct HostWindow {
    Display* d = XOpenDisplay(nullptr);
    ::Window w = 0;
    explicit HostWindow(int width = 300, int height = 200) {
        if (!d) return;
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
        XMapWindow(d, w);
        // The library uses the window's id from another connection, and the server keeps no order
        // between connections. The sync makes sure the window exists before its id is handed out.
        XSync(d, False);
    }
    ~HostWindow() {
        if (!d) return;
        // Destroying the window takes its children with it on the server, the editor's window
        // included if it is still open.
        if (w) XDestroyWindow(d, w);
        XCloseDisplay(d);
    }
    void* id() const { return reinterpret_cast<void*>(w); }
    // Counts direct children, which is the number of editors open in this host window; -1 says the
    // query failed, so it cannot pass for an empty window.
    int children() {
        ::Window root, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return -1;
        if (kids) XFree(kids);
        return int(n);
    }
};

// Counts the top-level windows of all clients on the server, over a short connection of its own.
// Two calls compare well as long as the same host windows exist at both.
int rootWindowCount() {
    Display* d = XOpenDisplay(nullptr);
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
    if (kids) XFree(kids);
    XCloseDisplay(d);
    return int(n);
}

// The tests of this suite share one server, started before the first and ended after the last. A
// window or a held button that one test leaves behind would therefore be met by the next.
class X11 : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new XServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so the bodies may count on a
        // display.
        if (!server_->ok()) GTEST_SKIP() << "Xvfb did not start";
    }
    std::unique_ptr<vsthost::Plugin> plugin() {
        auto p = vsthost::loadPlugin(WIN_TEST_PLUGIN);
        p->open();
        return p;
    }
    // The host's idle call is the editor's turn to work through its pending events. Several rounds
    // let the events caused by one round be handled in the next.
    static void idle(vsthost::Plugin& p, int times = 3) {
        for (int i = 0; i < times; ++i) p.dispatch(vst2::effEditIdle);
    }
    static std::string chunkOf(vsthost::Plugin& p) {
        auto b = p.getChunk();
        return std::string(b.begin(), b.end());
    }
    static XServer* server_;
};
XServer* X11::server_ = nullptr;

TEST_F(X11, OpeningAndClosingFiftyTimesLeavesNoWindowBehind) {
    HostWindow host;
    ASSERT_TRUE(host.d);
    // Taken before the plug-in is loaded, with the host window already there, so a helper window
    // left at the top level by the plug-in would show as a difference at the end.
    const int before = rootWindowCount();
    auto p = plugin();
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(p->dispatch(vst2::effEditOpen, 0, 0, host.id()), 1) << i;
        idle(*p, 2);
        ASSERT_EQ(host.children(), 1);
        p->dispatch(vst2::effEditClose);
    }
    EXPECT_EQ(host.children(), 0);
    EXPECT_EQ(rootWindowCount(), before);
    // A second look with a separate program, which does not depend on this process's own view of
    // the window tree.
    const std::string tree = run("xwininfo -tree -id " + std::to_string(host.w));
    EXPECT_NE(tree.find("0 children"), std::string::npos) << tree;
}

TEST_F(X11, ManyEditorsOfManyInstancesAtOnce) {
    HostWindow a, b;
    auto p1 = plugin(), p2 = plugin(), p3 = plugin();
    ASSERT_EQ(p1->dispatch(vst2::effEditOpen, 0, 0, a.id()), 1);
    ASSERT_EQ(p2->dispatch(vst2::effEditOpen, 0, 0, b.id()), 1);
    // p2 and p3 share the host window b, so closing one must take away just its own child and
    // leave the other's.
    ASSERT_EQ(p3->dispatch(vst2::effEditOpen, 0, 0, b.id()), 1);
    idle(*p1);
    EXPECT_EQ(a.children(), 1);
    EXPECT_EQ(b.children(), 2);
    p2->dispatch(vst2::effEditClose);
    idle(*p3);
    EXPECT_EQ(b.children(), 1);
    // The others still work on the shared connection.
    p1->setParameter(0, 1.0f);
    idle(*p1);
    idle(*p3);
    p1->dispatch(vst2::effEditClose);
    p3->dispatch(vst2::effEditClose);
    EXPECT_EQ(a.children() + b.children(), 0);
}

TEST_F(X11, OpenFailsCleanlyWithoutDisplayOrParent) {
    auto p = plugin();
    // A parent that does not exist.
    EXPECT_EQ(p->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(0x7fffff0))), 0);
    EXPECT_EQ(p->dispatch(vst2::effEditOpen, 0, 0, nullptr), 0);
    // No display at all.
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":9999", 1);
    // The parent is not null here, so what has to make the open fail is the missing display and
    // not the check of the line above.
    EXPECT_EQ(p->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(1))), 0);
    unsetenv("DISPLAY");
    EXPECT_EQ(p->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(1))), 0);
    setenv("DISPLAY", display.c_str(), 1);
    idle(*p);
    // A host may still send idle and close after an open that failed. Neither may upset the
    // plug-in, which is opened once more below.
    p->dispatch(vst2::effEditClose);
    // And the next open works.
    HostWindow host;
    EXPECT_EQ(p->dispatch(vst2::effEditOpen, 0, 0, host.id()), 1);
    idle(*p);
    EXPECT_EQ(host.children(), 1);
    p->dispatch(vst2::effEditClose);
}

TEST_F(X11, HostDestroyingItsWindowFirstEndsOnlyThatEditor) {
    auto p1 = plugin(), p2 = plugin();
    HostWindow keep;
    // Held by pointer so that the test can destroy this host window in the middle, while the
    // editor in it is still open.
    auto gone = std::make_unique<HostWindow>();
    ASSERT_EQ(p1->dispatch(vst2::effEditOpen, 0, 0, gone->id()), 1);
    ASSERT_EQ(p2->dispatch(vst2::effEditOpen, 0, 0, keep.id()), 1);
    idle(*p1);
    gone.reset();  // the host destroys its window before closing the editor
    idle(*p1);
    p1->setParameter(0, 1.0f);  // an invalidation of the lost window draws nothing
    idle(*p1);
    idle(*p2);
    // The close comes for a window the server has already destroyed. It must go through, and the
    // other editor must keep its window.
    p1->dispatch(vst2::effEditClose);
    EXPECT_EQ(keep.children(), 1);
    p2->dispatch(vst2::effEditClose);
    EXPECT_EQ(keep.children(), 0);
}

TEST_F(X11, ClipboardIsAnsweredWhileWeOwnIt) {
    // A listener that draws nothing, for a window needed just to keep the display connection open.
    struct Blank : Sys::Win::WindowListener {
        void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
    } blank;
    HostWindow host;
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    Sys::Win::WindowSpec spec;
    spec.parent = host.w;
    spec.rect = {0, 0, 50, 50};
    auto w = x.open(spec, blank);
    ASSERT_TRUE(x.hasDisplay());
    EXPECT_TRUE(x.isOurWindow(w->nativeId()));
    EXPECT_FALSE(x.isOurWindow(host.w));
    x.setClipboardText(u"caf\u00e9 \u20ac");
    EXPECT_EQ(x.clipboardText(), std::u16string(u"caf\u00e9 \u20ac"));
    // Another client asks for it as UTF8_STRING and as STRING.
    Display* d = host.d;
    const Atom clip = XInternAtom(d, "CLIPBOARD", False), prop = XInternAtom(d, "GOT", False);
    for (const char* target : {"UTF8_STRING", "STRING"}) {
        XConvertSelection(d, clip, XInternAtom(d, target, False), prop, host.w, CurrentTime);
        XFlush(d);
        XEvent ev{};
        bool got = false;
        // Owner and asker are in the same thread here: pump lets the library answer the request,
        // then the asker looks for the reply. 200 rounds of 5 ms give it about a second.
        for (int i = 0; i < 200 && !got; ++i) {
            x.pump();
            got = XCheckTypedWindowEvent(d, host.w, SelectionNotify, &ev);
            if (!got) usleep(5000);
        }
        ASSERT_TRUE(got) << target;
        // A refused request is answered with no property. The one we named says that the bytes are
        // waiting there.
        ASSERT_EQ(ev.xselection.property, prop) << target;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        // True deletes the property once it is read, so the second target cannot be checked
        // against bytes left by the first.
        XGetWindowProperty(d, host.w, prop, 0, 1024, True, AnyPropertyType, &type, &format, &n, &after,
                           &data);
        const std::string bytes(reinterpret_cast<char*>(data), n);
        XFree(data);
        EXPECT_EQ(bytes, std::string(target) == "STRING" ? "caf\xe9 ?" : "caf\xc3\xa9 \xe2\x82\xac");
    }
    // Another owner takes it over: we read theirs.
    XSetSelectionOwner(d, clip, host.w, CurrentTime);
    XSync(d, False);
    x.pump();
    bool answered = false;
    // The answer must come from another thread, since clipboardText below asks in this one and the
    // request has to be served meanwhile. The test leaves d alone until the join, so the
    // connection is used by one thread at a time. The loop is bounded at 400 rounds of 5 ms, so
    // the join returns even when no request comes.
    std::thread owner([&] {
        for (int i = 0; i < 400 && !answered; ++i) {
            XEvent ev;
            while (XCheckTypedWindowEvent(d, host.w, SelectionRequest, &ev)) {
                const XSelectionRequestEvent& r = ev.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.property = r.property;
                const std::string text = "from elsewhere \xc3\xa9";
                // The bytes are stored on the asker's window before the notice goes out; an asker
                // that had the notice first would find no property.
                XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
                XSendEvent(d, r.requestor, False, NoEventMask, &reply);
                XFlush(d);
                answered = true;
            }
            usleep(5000);
        }
    });
    const auto text = x.clipboardText();
    owner.join();
    EXPECT_EQ(text, std::u16string(u"from elsewhere \u00e9"));
    w.reset();
    // The window just closed was the last one, and the connection to the server goes with it.
    EXPECT_FALSE(x.hasDisplay());  // closed with our last window
}

// The dialogs of our process on the screen, as another client sees them:
// top-level windows transient for another.
std::vector<::Window> transientWindows(Display* d, ::Window* transientFor = nullptr) {
    std::vector<::Window> out;
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n; ++i) {
        ::Window t = 0;
        // The hint is what sets a dialog apart from the host windows, which are top-level too but
        // have none. With several dialogs transientFor ends up with the owner of the last one
        // found.
        if (XGetTransientForHint(d, kids[i], &t)) {
            out.push_back(kids[i]);
            if (transientFor) *transientFor = t;
        }
    }
    if (kids) XFree(kids);
    return out;
}

// Waits until the dialog is mapped and has the keyboard focus.
::Window waitForDialog(Display* d) {
    // About five seconds of waiting at most, then 0. The focus matters as much as the window:
    // XTest keys go to whatever has the focus, so a key sent too early would miss the dialog.
    for (int i = 0; i < 1000; ++i) {
        auto t = transientWindows(d);
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        if (!t.empty() && focus == t[0]) return t[0];
        usleep(5000);
    }
    return 0;
}

// Counts presses, so a test can tell whether a click reached this window or was kept from it.
struct Clicks : Sys::Win::WindowListener {
    int presses = 0;
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
    void onMouseDown(const Sys::Win::MouseEvent&) override { ++presses; }
};

TEST_F(X11, MessageBoxIsAModalTransientDialogThatDisablesItsOwner) {
    HostWindow host(600, 400);
    Clicks owner;
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    Sys::Win::WindowSpec spec;
    spec.parent = host.w;
    spec.rect = {0, 0, 600, 400};
    auto w = x.open(spec, owner);
    x.pump();

    // Another client: clicks the owner, ticks the box, answers with N.
    ::Window transientFor = 0, dialog = 0;
    std::string type;
    bool ownerClicked = false;
    // ask blocks the test's thread until the dialog is answered, so the user's part runs in a
    // thread with a connection of its own. The variables it fills are read after the join.
    std::thread user([&] {
        Display* d = XOpenDisplay(nullptr);
        dialog = waitForDialog(d);
        if (dialog) {
            transientWindows(d, &transientFor);
            Atom actual;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            // The property is a list of atoms, and one item is read. Xlib hands out items of
            // format 32 as longs, the size of an Atom, so the cast below reads one whole atom.
            XGetWindowProperty(d, dialog, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM,
                               &actual, &format, &n, &after, &data);
            if (data) {
                char* name = XGetAtomName(d, *reinterpret_cast<Atom*>(data));
                type = name;
                XFree(name);
                XFree(data);
            }
            // Sent while the dialog is open, so it lands on the owner when that must not take
            // input. The count of presses is checked at the end.
            XTestFakeMotionEvent(d, DefaultScreen(d), 5, 5, CurrentTime);  // on the owner, not the dialog
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            ownerClicked = true;
            int dx, dy;
            unsigned dw, dh, bw, depth;
            ::Window r, child;
            XGetGeometry(d, dialog, &r, &dx, &dy, &dw, &dh, &bw, &depth);
            // XTest takes screen coordinates, so the dialog's origin is translated to the root
            // window; this replaces the dx and dy that XGetGeometry gave.
            XTranslateCoordinates(d, dialog, DefaultRootWindow(d), 0, 0, &dx, &dy, &child);
            // The box is found from the bottom left corner, 22 to the right and 68 - 9 = 59 up.
            // For a dialog at 150,120 with a height of 200 that is 172,261. A change in the
            // dialog's layout has to be followed here.
            XTestFakeMotionEvent(d, DefaultScreen(d), dx + 22, dy + int(dh) - 68 + 9,
                                 CurrentTime);  // the tick
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            // XTest presses physical keys, so the keysym is first turned into the keycode the
            // server has for it.
            const KeyCode key = XKeysymToKeycode(d, XK_n);
            XTestFakeKeyEvent(d, key, True, CurrentTime);
            XTestFakeKeyEvent(d, key, False, CurrentTime);
            XSync(d, False);
        }
        XCloseDisplay(d);
    });
    Sys::Win::Question q;
    q.owner = w->nativeId();
    q.title = u"Warning";
    q.text = u"The file is already loaded. Load it again? A long line wraps into a second line of its own.";
    // The ampersand marks the letter that answers from the keyboard. N therefore picks the second
    // button, and the answer counts from 0, which gives choice 1.
    q.choices = {u"&Yes", u"&No"};
    q.checkBox = u"Don't ask again";
    // Should the input go astray, the dialog ends unanswered instead of waiting for ever.
    const auto guard = x.startTimer(
        10000, [&x] { x.postQuit(); }, false);
    const Sys::Win::Answer a = x.ask(q);
    user.join();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(transientFor, host.w);  // the host's top-level window
    EXPECT_EQ(type, "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_TRUE(ownerClicked);
    EXPECT_EQ(a.choice, 1);
    EXPECT_TRUE(a.ticked);
    // A press that had been queued for the owner would be delivered by this pump, so the zero
    // below also covers a click that was merely held back.
    x.pump();
    EXPECT_EQ(owner.presses, 0);
    EXPECT_TRUE(w->inputEnabled());
    EXPECT_TRUE(transientWindows(host.d).empty());

    // Return takes the first button; the tick stays off.
    std::thread enter([&] {
        Display* d = XOpenDisplay(nullptr);
        // Waiting for the focus is the point here, not the window returned: Return has to go to
        // the second dialog.
        waitForDialog(d);
        const KeyCode k = XKeysymToKeycode(d, XK_Return);
        XTestFakeKeyEvent(d, k, True, CurrentTime);
        XTestFakeKeyEvent(d, k, False, CurrentTime);
        XSync(d, False);
        XCloseDisplay(d);
    });
    // The same question again shows that the tick made in the first dialog is not carried over.
    const Sys::Win::Answer b = x.ask(q);
    enter.join();
    x.stopTimer(guard);
    EXPECT_EQ(b.choice, 0);
    EXPECT_FALSE(b.ticked);
}

// Keeps what reaches a window, in order, and accepts every drop as a move. onPress runs inside the
// delivery of the press, which lets a test send more input or end a loop from there.
struct Recording : Sys::Win::WindowListener {
    std::vector<Sys::Win::MouseEvent> presses;
    std::vector<std::string> drags;
    Sys::Win::DragData dropped;
    std::function<void()> onPress;
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
    void onMouseDown(const Sys::Win::MouseEvent& e) override {
        presses.push_back(e);
        if (onPress) onPress();
    }
    Sys::Win::DropEffect onDragEnter(const Sys::Win::DragData& d, Sys::Win::Point) override {
        drags.push_back("enter " + std::to_string(d.token));
        return Sys::Win::DropEffect::Move;
    }
    Sys::Win::DropEffect onDragMove(const Sys::Win::DragData&, Sys::Win::Point) override {
        return Sys::Win::DropEffect::Move;
    }
    Sys::Win::DropEffect onDrop(const Sys::Win::DragData& d, Sys::Win::Point p) override {
        drags.push_back("drop " + std::to_string(p.x) + "," + std::to_string(p.y));
        dropped = d;
        return Sys::Win::DropEffect::Move;
    }
};

// Real pointer input from another client, as a user gives it.
void fakeClick(Display* d, int x, int y, bool press = true, bool release = true) {
    // XTest buttons act where the pointer is, so it is moved first. With release false the button
    // stays down, as a drag needs, and someone has to release it later.
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    if (press) XTestFakeButtonEvent(d, 1, True, CurrentTime);
    if (release) XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

TEST_F(X11, PopupGrabsThePointerInsideANestedModalLoop) {
    HostWindow host(400, 300);
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    Recording ownerRec, popupRec;
    Sys::Win::WindowSpec spec;
    spec.parent = host.w;
    spec.rect = {0, 0, 400, 300};
    auto owner = x.open(spec, ownerRec);
    Sys::Win::WindowSpec ps;
    ps.kind = Sys::Win::WindowKind::Popup;
    ps.owner = owner.get();
    // The host window is at the screen's origin, so these are also positions on the owner. A press
    // at 110,110 falls 10,10 inside the popup, and one at 20,20 is outside it, at 20 - 100 = -80
    // both ways.
    ps.rect = {100, 100, 120, 80};
    auto popup = x.open(ps, popupRec);
    popup->show(true);
    for (int i = 0; i < 100 && !popup->grab(); ++i) {  // the grab needs the popup mapped
        x.pump();
        usleep(2000);
    }
    Display* d = host.d;
    // A press inside, then one outside on the owner: both go to the popup.
    bool outside = false;
    // The first press sends the second click from within the running loop, and the second press
    // sets the flag that ends it. If the grab failed, the owner would get the second one and the
    // guard would have to end the loop.
    popupRec.onPress = [&] {
        if (popupRec.presses.size() == 1)
            fakeClick(d, 20, 20);
        else
            outside = true;
    };
    fakeClick(d, 110, 110);
    const auto guard = x.startTimer(
        10000, [&x] { x.postQuit(); }, false);
    // False says that the condition ended the loop; a quit from the guard timer would have made it
    // true.
    EXPECT_FALSE(x.runModal([&] { return outside; }));
    x.stopTimer(guard);
    popup->releaseGrab();
    ASSERT_EQ(popupRec.presses.size(), 2u);
    EXPECT_EQ(popupRec.presses[0].pos, (Sys::Win::Point{10, 10}));
    EXPECT_EQ(popupRec.presses[1].pos, (Sys::Win::Point{-80, -80}));
    EXPECT_TRUE(ownerRec.presses.empty());
    // Without the grab the owner gets its presses again.
    popup.reset();
    owner->toScreen({0, 0});  // a round trip: the server has ended the grab
    fakeClick(d, 30, 30);
    // Up to about two seconds for the press to arrive at the owner, ending early when it does.
    for (int i = 0; i < 1000 && ownerRec.presses.empty(); ++i) {
        x.pump();
        usleep(2000);
    }
    EXPECT_EQ(ownerRec.presses.size(), 1u);
}

TEST_F(X11, DragBetweenTwoOfOurWindowsCarriesTheToken) {
    HostWindow hostA(200, 200), hostB(200, 200);
    // The second host moves beside the first, so the screen has A from 0 to 199, a gap, and B from
    // 300 to 499.
    XMoveWindow(hostB.d, hostB.w, 300, 0);
    XSync(hostB.d, False);
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    Recording a, b;
    Sys::Win::WindowSpec spec;
    spec.parent = hostA.w;
    spec.rect = {0, 0, 200, 200};
    auto wa = x.open(spec, a);
    spec.parent = hostB.w;
    auto wb = x.open(spec, b);
    for (int i = 0; i < 10; ++i) x.pump();
    // The value stays in this process under a number, and just the number travels with the drag.
    // The target looks it up again with find, using the type that was stored.
    const uint64_t token = Sys::Win::DragRegistry::add(std::make_shared<int>(7));
    Sys::Win::DragData data;
    data.types = Sys::Win::DragData::kPrivate;
    data.token = token;
    Display* d = hostA.d;
    fakeClick(d, 50, 50, true, false);  // the button held, as a drag starts
    // doDrag holds the test's thread until the drop, so the pointer is moved from another. The
    // pause gives doDrag time to start. The pointer goes through x = 110, 170, 230, 290 and 350 at
    // y = 60; the last is 50,60 in B, which gives the "drop 50,60" below.
    std::thread user([&] {
        Display* u = XOpenDisplay(nullptr);
        usleep(50000);
        for (int i = 1; i <= 5; ++i) {
            XTestFakeMotionEvent(u, DefaultScreen(u), 50 + i * 60, 60, CurrentTime);
            XSync(u, False);
            usleep(20000);
        }
        XTestFakeButtonEvent(u, 1, False, CurrentTime);
        XSync(u, False);
        XCloseDisplay(u);
    });
    const Sys::Win::DropEffect e = x.doDrag(*wa, data);
    user.join();
    EXPECT_EQ(e, Sys::Win::DropEffect::Move);
    ASSERT_EQ(b.drags.size(), 2u);
    EXPECT_EQ(b.drags[0], "enter " + std::to_string(token));
    EXPECT_EQ(b.drags[1], "drop 50,60");
    EXPECT_EQ(b.dropped.token, token);
    EXPECT_EQ(*std::static_pointer_cast<int>(Sys::Win::DragRegistry::find(b.dropped.token)), 7);
    // The first step is still over A, so A may or may not have seen the drag enter before it went
    // on to B.
    EXPECT_TRUE(a.drags.empty() || a.drags[0].rfind("enter", 0) == 0);
    // The registry would otherwise go on holding the entry after the test.
    Sys::Win::DragRegistry::remove(token);
}

// Files dragged out to another application: a plain XDND target of the
// test's own takes them as text/uri-list.
TEST_F(X11, FilesDraggedOutArriveAtAnotherClientAsUriList) {
    HostWindow src(200, 200), dst(200, 200);
    XMoveWindow(dst.d, dst.w, 300, 0);
    auto atom = [&](const char* n) { return XInternAtom(dst.d, n, False); };
    // A long although the property has 32-bit items: Xlib takes format 32 data as an array of
    // longs, whatever their size.
    const long version = 5;
    XChangeProperty(dst.d, dst.w, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XSelectInput(dst.d, dst.w, PropertyChangeMask);
    XSync(dst.d, False);
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    Recording a;
    Sys::Win::WindowSpec spec;
    spec.parent = src.w;
    spec.rect = {0, 0, 200, 200};
    auto w = x.open(spec, a);
    for (int i = 0; i < 10; ++i) x.pump();

    std::string received, typesSeen;
    // Plays both the target and the user. The protocol runs over dst.d, because messages sent
    // without an event mask go to the client that created the window; the pointer is moved over a
    // second connection.
    std::thread target([&] {
        Display* d = dst.d;
        ::Window source = 0;
        Display* u = XOpenDisplay(nullptr);
        usleep(50000);
        for (int i = 1; i <= 5; ++i) {
            XTestFakeMotionEvent(u, DefaultScreen(u), 50 + i * 60, 60, CurrentTime);
            XSync(u, False);
            usleep(20000);
        }
        bool released = false, done = false, accepted = false;
        // About three seconds when nothing comes in, so a source that stops talking makes the test
        // fail and not hang.
        for (int i = 0; i < 600 && !done; ++i) {
            XEvent ev;
            // XNextEvent would block on an empty queue, and then the button would not be released,
            // which is done in this branch.
            if (!XPending(d)) {
                // The release once the source has our answer ahead of it.
                if (!released && accepted) {
                    XTestFakeButtonEvent(u, 1, False, CurrentTime);
                    XSync(u, False);
                    released = true;
                }
                usleep(5000);
                continue;
            }
            XNextEvent(d, &ev);
            // The replies share one layout: our window first, then the flag, and the action in the
            // last field. They go straight to the source window learned from XdndEnter, so that
            // message has to come first.
            auto reply = [&](const char* type, long l1, long l4) {
                XEvent r{};
                r.xclient.type = ClientMessage;
                r.xclient.window = source;
                r.xclient.message_type = atom(type);
                r.xclient.format = 32;
                r.xclient.data.l[0] = long(dst.w);
                r.xclient.data.l[1] = l1;
                r.xclient.data.l[4] = l4;
                XSendEvent(d, source, False, NoEventMask, &r);
                XFlush(d);
            };
            if (ev.type == ClientMessage) {
                char* name = XGetAtomName(d, ev.xclient.message_type);
                const std::string n = name;
                XFree(name);
                if (n == "XdndEnter") {
                    source = ::Window(ev.xclient.data.l[0]);
                    // Fields 2 to 4 name up to three types directly, and an unused one is zero.
                    // They are noted in the source's order of preference.
                    for (int k = 2; k < 5; ++k)
                        if (ev.xclient.data.l[k]) {
                            char* t = XGetAtomName(d, Atom(ev.xclient.data.l[k]));
                            typesSeen += std::string(typesSeen.empty() ? "" : " ") + t;
                            XFree(t);
                        }
                } else if (n == "XdndPosition") {
                    // The flag 1 says that a drop here would be taken. Until a status like this
                    // has been sent the button is kept down, since a release before it could end
                    // the drag without a drop.
                    reply("XdndStatus", 1, long(atom("XdndActionCopy")));
                    XSync(d, False);
                    accepted = true;
                } else if (n == "XdndDrop") {
                    // Asks for the data with the time the drop message carries. The bytes do not
                    // come back from this call: a SelectionNotify follows, handled in the branch
                    // below.
                    XConvertSelection(d, atom("XdndSelection"), atom("text/uri-list"), atom("GOT"), dst.w,
                                      Time(ev.xclient.data.l[2]));
                    XFlush(d);
                }
            } else if (ev.type == SelectionNotify) {
                Atom type;
                int format;
                unsigned long n, after;
                unsigned char* data = nullptr;
                // No property means that the source refused the type; received then stays empty
                // and the comparison at the end fails.
                if (ev.xselection.property) {
                    XGetWindowProperty(d, dst.w, atom("GOT"), 0, 4096, True, AnyPropertyType, &type, &format,
                                       &n, &after, &data);
                    if (data) {
                        received.assign(reinterpret_cast<char*>(data), n);
                        XFree(data);
                    }
                }
                // Tells the source that the data has been fetched and which action was carried
                // out; this ends the exchange for both sides.
                reply("XdndFinished", 1, long(atom("XdndActionCopy")));
                done = true;
            }
        }
        // Without an accepted position the button would still be down. The release ends the drag
        // and keeps it from being held into the next test.
        if (!released) XTestFakeButtonEvent(u, 1, False, CurrentTime);
        XSync(u, False);
        XCloseDisplay(u);
    });
    fakeClick(src.d, 50, 50, true, false);
    Sys::Win::DragData data;
    data.types = Sys::Win::DragData::kFiles;
    data.paths = {"/tmp/one.wav", "/tmp/two words.wav"};
    const Sys::Win::DropEffect e = x.doDrag(*w, data);
    target.join();
    // The action is the one the target named in its replies, not a choice of the source.
    EXPECT_EQ(e, Sys::Win::DropEffect::Copy);
    EXPECT_EQ(typesSeen, "text/uri-list UTF8_STRING text/plain;charset=utf-8");
    EXPECT_EQ(received, "file:///tmp/one.wav\r\nfile:///tmp/two%20words.wav\r\n");
}

// Drag sources ask only top-level windows: a host's top level that takes no
// drops passes them to the editor's window while it is open, and one that
// takes its own keeps them.
TEST_F(X11, AHostTopLevelWithoutDropsProxiesThemToTheEditorWindowWhileItIsOpen) {
    HostWindow plain, own;
    auto atom = [&](const char* n) { return XInternAtom(plain.d, n, False); };
    // Reads one 32-bit value, or -1 when the property is missing or is not a single value, so a
    // property that was removed can be told from one set to 0.
    auto windowProperty = [&](::Window w, const char* name) -> long {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        long v = -1;
        if (XGetWindowProperty(plain.d, w, atom(name), 0, 1, False, AnyPropertyType, &type, &format, &n,
                               &after, &data) == Success &&
            data && n == 1)
            v = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return v;
    };
    // Deliberately a version other than the 5 the library announces, so that finding 3 afterwards
    // proves this window's own property was left as it was.
    const long version = 3;
    XChangeProperty(own.d, own.w, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XSync(own.d, False);
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    Recording a, b;
    Sys::Win::WindowSpec spec;
    spec.rect = {10, 10, 100, 100};
    spec.parent = plain.w;
    auto editor = x.open(spec, a);
    spec.parent = own.w;
    auto other = x.open(spec, b);
    x.pump();
    const long child = long(editor->nativeId());
    EXPECT_EQ(windowProperty(plain.w, "XdndProxy"), child);
    // The XDND protocol wants the proxy window to name itself as well; a source uses this to tell
    // a live proxy from an id left over by a window that is gone.
    EXPECT_EQ(windowProperty(child, "XdndProxy"), child);
    EXPECT_EQ(windowProperty(plain.w, "XdndAware"), 5);
    EXPECT_EQ(windowProperty(own.w, "XdndProxy"), -1);
    EXPECT_EQ(windowProperty(own.w, "XdndAware"), 3);
    editor.reset();
    other.reset();
    // The marks must go with the editor, or sources would go on sending drops to a window that no
    // longer exists.
    EXPECT_EQ(windowProperty(plain.w, "XdndProxy"), -1);
    EXPECT_EQ(windowProperty(plain.w, "XdndAware"), -1);
    EXPECT_EQ(windowProperty(own.w, "XdndAware"), 3);
}

TEST_F(X11, QuitRequestEndsTheInnermostLoop) {
    HostWindow host;
    Clicks c;
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    Sys::Win::WindowSpec spec;
    spec.parent = host.w;
    spec.rect = {0, 0, 20, 20};
    auto w = x.open(spec, c);
    int inner = 0;
    x.startTimer(
        5,
        [&] {
            // Guards against a second run of the callback posting more quits, which would hide a
            // loop that ended for the wrong reason; the count is checked at the end.
            if (inner++ == 0) {
                x.postQuit();
                // Called from a timer of the outer loop, so two loops are running. The condition
                // stays false, so the quit just posted is what ends this one. It is used up by
                // that, and the outer loop needs the second postQuit.
                EXPECT_TRUE(x.runModal([] { return false; }));  // this one takes the quit
                x.postQuit();
            }
        },
        false);
    EXPECT_TRUE(x.runModal([] { return false; }));
    EXPECT_EQ(inner, 1);
}

struct Painter : Sys::Win::WindowListener {
    int draws = 0;
    std::vector<std::string> log;
    // Paints the whole surface in one colour whatever region is asked for, so a single pixel is
    // enough to tell whether the window shows its content.
    void onDraw(cairo_surface_t* s, const cairo_region_t*) override {
        ++draws;
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0, 0.5, 1);  // 0x0080FF
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    void onEnter(Sys::Win::Point p) override { log.push_back("enter " + std::to_string(p.x)); }
    void onLeave() override { log.push_back("leave"); }
    void onFocus(bool g) override { log.push_back(g ? "focus" : "blur"); }
};

unsigned long pixelAt(Display* d, ::Window w, int x, int y) {
    // Read from the host's window, the image includes the child on top of it, so this sees what a
    // user would. A failed read gives 0, which is black and differs from the painter's colour.
    XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long p = img ? XGetPixel(img, 0, 0) & 0xFFFFFF : 0;
    if (img) XDestroyImage(img);
    return p;
}

// A child over the whole of the host's 200 x 200 window, once its first
// paint shows there.
std::unique_ptr<Sys::Win::Window> openPainted(const HostWindow& host, Painter& p) {
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    Sys::Win::WindowSpec spec;
    spec.parent = host.w;
    spec.rect = {0, 0, 200, 200};
    auto w = x.open(spec, p);
    // Gives up after about a second without reporting it, so callers check the pixel themselves
    // before going on.
    for (int i = 0; i < 500 && pixelAt(host.d, host.w, 50, 50) != 0x0080FF; ++i) {
        x.pump();
        usleep(2000);
    }
    return w;
}

TEST_F(X11, ExposedAreasComeBackFromTheBackBufferWithoutADraw) {
    HostWindow host(200, 200);
    Painter p;
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    auto w = openPainted(host, p);
    ASSERT_EQ(pixelAt(host.d, host.w, 50, 50), 0x0080FFu);
    const int draws = p.draws;
    // Another window covers ours and goes away: the server asks us to expose.
    ::Window cover = XCreateSimpleWindow(host.d, DefaultRootWindow(host.d), 20, 20, 100, 100, 0, 0, 0xFF0000);
    XSetWindowAttributes a{};
    // Set before the window is mapped, so it shows at once at the place given, even if something
    // managed the windows.
    a.override_redirect = True;
    XChangeWindowAttributes(host.d, cover, CWOverrideRedirect, &a);
    XMapRaised(host.d, cover);
    XSync(host.d, False);
    // Makes sure that the cover really hid the window; otherwise its going away would expose
    // nothing and the checks below would prove nothing.
    EXPECT_EQ(pixelAt(host.d, DefaultRootWindow(host.d), 50, 50), 0xFF0000u);
    XDestroyWindow(host.d, cover);
    XSync(host.d, False);
    for (int i = 0; i < 100 && pixelAt(host.d, host.w, 50, 50) != 0x0080FF; ++i) {
        x.pump();
        usleep(2000);
    }
    EXPECT_EQ(pixelAt(host.d, host.w, 50, 50), 0x0080FFu);
    EXPECT_EQ(p.draws, draws);  // copied, not drawn again
    // The counterpart: an invalidated area does call the painter, and once, which shows that the
    // draw counter works.
    w->invalidate({0, 0, 10, 10});
    x.pump();
    EXPECT_EQ(p.draws, draws + 1);
}

TEST_F(X11, PointerCrossingAndFocusReachTheListener) {
    HostWindow host(300, 200);
    Painter p;
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    Sys::Win::WindowSpec spec;
    spec.parent = host.w;
    spec.rect = {50, 0, 100, 100};
    auto w = x.open(spec, p);
    for (int i = 0; i < 10; ++i) x.pump();
    // Starts outside the window, so that the next motion is a real crossing. The window begins at
    // x = 50, so 60 on the screen arrives as "enter 10", and 250 lies beyond its right edge at
    // 150.
    XTestFakeMotionEvent(host.d, DefaultScreen(host.d), 10, 150, CurrentTime);
    XTestFakeMotionEvent(host.d, DefaultScreen(host.d), 60, 50, CurrentTime);
    XTestFakeMotionEvent(host.d, DefaultScreen(host.d), 250, 50, CurrentTime);
    XSync(host.d, False);
    w->takeFocus();
    w->setCursor(Sys::Win::Cursor::SizeWE);
    // Stops as soon as three entries are there, or after about 0.4 seconds; the comparison then
    // shows what is missing.
    for (int i = 0; i < 200 && p.log.size() < 3; ++i) {
        x.pump();
        usleep(2000);
    }
    EXPECT_EQ(p.log, (std::vector<std::string>{"enter 10", "leave", "focus"}));
    EXPECT_EQ(w->cursor(), Sys::Win::Cursor::SizeWE);
    EXPECT_TRUE(w->alive());  // no request of ours failed
}

// A drag that the client reads late, all in one go (a loaded machine): the
// moves stay after the press, however they are merged.
TEST_F(X11, ADragReadInOneGoKeepsItsMovesBetweenPressAndRelease) {
    // Notes buttons and moves, and silences enter, leave and focus, whose entries would otherwise
    // stand between those the test compares.
    struct Pointer : Painter {
        void onMouseDown(const Sys::Win::MouseEvent& e) override { add("press", e); }
        void onMouseUp(const Sys::Win::MouseEvent& e) override { add("release", e); }
        void onMouseMove(const Sys::Win::MouseEvent& e) override { add("move", e); }
        void onEnter(Sys::Win::Point) override {}
        void onLeave() override {}
        void onFocus(bool) override {}
        void add(const char* what, const Sys::Win::MouseEvent& e) {
            log.push_back(std::string(what) + " " + std::to_string(e.pos.x) + "," + std::to_string(e.pos.y));
        }
    };
    HostWindow host(200, 200);
    Pointer p;
    Sys::Win::Platform& x = Sys::Win::Platform::get();
    auto w = openPainted(host, p);
    ASSERT_EQ(pixelAt(host.d, host.w, 50, 50), 0x0080FFu);
    p.log.clear();
    const int s = DefaultScreen(host.d);
    // The whole drag is sent before the first pump, so the client finds all of it waiting in one
    // queue. That is the situation in which moves get merged.
    XTestFakeMotionEvent(host.d, s, 20, 20, CurrentTime);
    XTestFakeButtonEvent(host.d, 1, True, CurrentTime);
    XTestFakeMotionEvent(host.d, s, 30, 30, CurrentTime);
    XTestFakeMotionEvent(host.d, s, 40, 40, CurrentTime);
    XTestFakeButtonEvent(host.d, 1, False, CurrentTime);
    XTestFakeMotionEvent(host.d, s, 60, 60, CurrentTime);
    XSync(host.d, False);
    // The last move is the mark that the queue has been read through; waiting for it keeps the
    // comparison from running on half a drag.
    for (int i = 0; i < 500 && std::find(p.log.begin(), p.log.end(), "move 60,60") == p.log.end(); ++i) {
        x.pump();
        usleep(2000);
    }
    // Merging may leave out the moves on the way, never the ends of each leg.
    std::vector<std::string> ends;
    // Takes out the two moves that merging may drop. What is left is fixed: a move merged across
    // the press or the release would be missing or out of place.
    for (std::size_t i = 0; i < p.log.size(); ++i)
        if (p.log[i] != "move 30,30" && p.log[i] != "move 20,20") ends.push_back(p.log[i]);
    EXPECT_EQ(ends, (std::vector<std::string>{"press 20,20", "move 40,40", "release 40,40", "move 60,60"}))
        << ::testing::PrintToString(p.log);
}

TEST(MessageDialog, TextWrapsAtWordsAndNewlines) {
    const auto lines =
        Sys::Win::wrapText("one two three four five six seven eight nine ten eleven twelve\nend", 120);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "end");
    std::string joined;
    // Joins the lines before the last with single spaces. If a word were lost, doubled or split,
    // or a space kept at a line's end, the text would not come out the same.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) joined += (i ? " " : "") + lines[i];
    EXPECT_EQ(joined, "one two three four five six seven eight nine ten eleven twelve");
    // A word wider than the limit stays whole on one line and runs over it.
    EXPECT_EQ(Sys::Win::wrapText("averyveryverylongwordthatcannotbreak", 20).size(), 1u);
    // A long path breaks after its separators, every piece within the width.
    const std::string path = "/tmp/w139/home/data/Quorvin/Tambrel/Tambrel-MIDI.txt";
    const auto parts = Sys::Win::wrapText("written to " + path, 150);
    ASSERT_GE(parts.size(), 3u);
    std::string back;
    for (std::size_t i = 1; i < parts.size(); ++i) back += parts[i];
    // The space at the first break is dropped, while the pieces of the path join without one. So
    // the first line is "written to", and the rest give back the path exactly.
    EXPECT_EQ(parts[0] + back, "written to" + path) << ::testing::PrintToString(parts);
    EXPECT_EQ(parts.back(), "Tambrel-MIDI.txt");
}

// These tests run the host program as a process of its own on a server of its own, and see its
// exit code, its output and the files it leaves. A member TempDir gives each test a fresh
// directory.
class VstHost : public ::testing::Test {
  protected:
    TempDir tmp;
    fs::path file(const std::string& name) const { return tmp.path / name; }
    void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }
    std::string vsthost(const std::string& args, int* code = nullptr) const {
        // Standard error is merged in, so a failure message can show it. The arguments go through
        // the shell unquoted and have to be words without spaces or special characters.
        return run(xvfbRun() + std::string(VSTHOST_EXE) + " edit " + WIN_TEST_PLUGIN + " " + args + " 2>&1",
                   code);
    }
};

TEST_F(VstHost, ScreenshotMatchesTheReviewedReference) {
    // The click turns on the toggle of the test editor, which is the state the reference picture
    // shows.
    write("s.txt", "click 50 120\n");
    int code = -1;
    const std::string log =
        vsthost("--script " + file("s.txt").string() + " --screenshot " + file("shot.png").string(), &code);
    ASSERT_EQ(code, 0) << log;
    // The metric counts the pixels that differ by more than the fuzz. compare writes the number to
    // standard error, hence the redirection, and null: throws the difference picture away.
    const std::string ae = run("compare -metric AE -fuzz 10% " + std::string(MV_TEST_DATA) + "/editor.png " +
                               file("shot.png").string() + " null: 2>&1");
    EXPECT_LE(std::atoi(ae.c_str()), 40) << "differing pixels: " << ae;
    // Without the click the toggle is dark: the comparison tells them apart.
    write("s0.txt", "wait 10\n");
    vsthost("--script " + file("s0.txt").string() + " --screenshot " + file("off.png").string(), &code);
    // The same comparison on a picture that must differ: over 1000 pixels here against at most 40
    // above leaves a wide gap, so a reference that matches anything would be noticed.
    const std::string off = run("compare -metric AE -fuzz 10% " + std::string(MV_TEST_DATA) + "/editor.png " +
                                file("off.png").string() + " null: 2>&1");
    EXPECT_GT(std::atoi(off.c_str()), 1000) << off;
}

TEST_F(VstHost, ScriptedInputReachesTheEditorAsAUsersWould) {
    write("s.txt",
          "# every kind of input\n"
          "click 50 120\n"
          "double 200 20 shift\n"
          "wheel 10 10 3\n"
          "wheel 10 10 -1\n"
          "text Hi there\n"
          "key ctrl+a\n"
          "click 30 30 right alt\n");
    int code = -1;
    const std::string log = vsthost(
        "--script " + file("s.txt").string() + " --save-chunk " + file("c.txt").string() + " --in /dev/null",
        &code);
    // --in must name audio: the error names the file.
    EXPECT_NE(code, 0);
    EXPECT_NE(log.find("/dev/null"), std::string::npos) << log;
    // The same script without the faulty argument, so the failure above is known to come from --in
    // and not from the script.
    const std::string log2 =
        vsthost("--script " + file("s.txt").string() + " --save-chunk " + file("c.txt").string(), &code);
    ASSERT_EQ(code, 0) << log2;
    const std::string chunk = slurp(file("c.txt"));
    EXPECT_NE(chunk.find("toggle=1\n"), std::string::npos) << chunk;
    // Just the last press is kept in the chunk, so this is the final line of the script; the click
    // and the double click before it have been overwritten.
    EXPECT_NE(chunk.find("last=press right alt 30,30\n"), std::string::npos) << chunk;
    // The two wheel lines add up: 3 - 1 = 2, which shows that the direction is kept too.
    EXPECT_NE(chunk.find("wheel=2\n"), std::string::npos) << chunk;
    EXPECT_NE(chunk.find("text=Hi there\n"), std::string::npos) << chunk;  // ctrl+a gives no text
}

TEST_F(VstHost, DoubleClickIsSeenAsOne) {
    // The double click is the whole script, since a later press would replace the "last" entry
    // that is checked.
    write("s.txt", "double 200 20 shift\n");
    int code = -1;
    const std::string log =
        vsthost("--script " + file("s.txt").string() + " --save-chunk " + file("c.txt").string(), &code);
    ASSERT_EQ(code, 0) << log;
    EXPECT_NE(slurp(file("c.txt")).find("last=double left shift 200,20\n"), std::string::npos)
        << slurp(file("c.txt"));
}

TEST_F(VstHost, FilesDroppedOnTheEditorArriveAsPaths) {
    // The second name holds a literal %20 and a #. Both must come back as they are: decoding once
    // too often would turn %20 into a space, and an unescaped # could cut the name short.
    write("s.txt", "drop 100 50 /tmp/a\xc3\xa9.wav /tmp/b%20#c.wav\n");
    int code = -1;
    const std::string log =
        vsthost("--script " + file("s.txt").string() + " --save-chunk " + file("c.txt").string(), &code);
    ASSERT_EQ(code, 0) << log;
    EXPECT_NE(slurp(file("c.txt")).find("dropped=/tmp/a\xc3\xa9.wav;/tmp/b%20#c.wav\n"), std::string::npos)
        << slurp(file("c.txt"));
}

TEST_F(VstHost, AudioRunsOnItsOwnThreadWithMidiAndInputMeanwhile) {
    // A note on, its note off and a second note on: three messages, which is the number the chunk
    // has to report below.
    const auto midi = vsthost::writeMidiFile(
        480, 500000, {{0, {0x90, 60, 100}}, {10, {0x80, 60, 0}}, {20, {0x90, 62, 90}}});
    std::ofstream(file("m.mid"), std::ios::binary)
        .write(reinterpret_cast<const char*>(midi.data()), std::streamsize(midi.size()));
    // One second of a 440 Hz tone in stereo, so the plug-in has an input that is not silent. The
    // check stops the test here if the file could not be made.
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 " + file("in.wav").string() + " synth 1 sine 440").c_str()),
              0);
    write("s.txt", "wait 300\n");
    int code = -1;
    const std::string log =
        vsthost("--script " + file("s.txt").string() + " --save-chunk " + file("c.txt").string() +
                    " --midi " + file("m.mid").string() + " --in " + file("in.wav").string(),
                &code);
    ASSERT_EQ(code, 0) << log;
    const std::string chunk = slurp(file("c.txt"));
    EXPECT_NE(chunk.find("blocks=1\n"), std::string::npos) << chunk;
    EXPECT_NE(chunk.find("midi=3\n"), std::string::npos) << chunk;
    EXPECT_NE(chunk.find("input=1\n"), std::string::npos) << chunk;
}

TEST_F(VstHost, EditorResizesThroughTheHost) {
    // A middle click makes the test editor ask for twice its size.
    write("s.txt", "click 30 30 middle\nshot " + file("big.png").string() + "\n");
    int code = -1;
    const std::string log = vsthost("--script " + file("s.txt").string(), &code);
    ASSERT_EQ(code, 0) << log;
    // Twice the editor's own 240 x 160, measured on the picture and not taken from what the
    // program reports.
    EXPECT_EQ(run("identify -format %wx%h " + file("big.png").string()), "480x320");
    // The host window at a size of its own, the editor inside it at its rectangle.
    write("on.txt", "click 50 120\n");
    vsthost(
        "--size 400x300 --script " + file("on.txt").string() + " --screenshot " + file("wide.png").string(),
        &code);
    EXPECT_EQ(run("identify -format %wx%h " + file("wide.png").string()), "400x300");
    // Cuts the editor's rectangle out of the larger picture and compares it with the same
    // reference. cut and tr leave just the bare count, and here not one pixel may differ beyond
    // the fuzz.
    EXPECT_EQ(
        run("convert " + file("wide.png").string() + " -crop 240x160+0+0 +repage " +
            file("part.png").string() + " && compare -metric AE -fuzz 10% " + file("part.png").string() +
            " " + MV_TEST_DATA + "/editor.png null: 2>&1 | cut -d' ' -f1 | tr -d '\\n'"),
        std::string("0"))
        << "the editor is drawn at the top left";
}

// The folder dialog on the server, driven by XTest keys and a click: the
// list walked into a folder, the one selected there chosen with the button.
TEST_F(VstHost, FolderDialogShowsOverTheEditorAndAnswersTheFolderChosen) {
    // The tree has to exist before the dialog lists it. Having inner a level down means that the
    // right answer needs both a step into a folder and a selection there.
    fs::create_directories(file("home/alpha"));
    fs::create_directories(file("home/beta/inner"));
    // The dialog opens at the screen's top left over the small editor.
    write("s.txt",
          "click 200 20\n"
          "dialog Choose a Folder\n"
          "key F2\n"
          "key Down\nkey Down\nkey Down\nkey Return\n"
          "key Down\nkey Down\n"
          "shot " + file("folder.png").string() + " screen\n"
          "click 586 381\n");
    int code = -1;
    // HOME is set for this one command, so the dialog finds the folders made above while the
    // test's own environment stays unchanged.
    const std::string log =
        run(xvfbRun() + "env HOME=" + file("home").string() + " " + VSTHOST_EXE + " edit " + WIN_TEST_PLUGIN +
                " --script " + file("s.txt").string() + " --save-chunk " + file("c.txt").string() + " 2>&1",
            &code);
    ASSERT_EQ(code, 0) << log;
    const std::string chunk = slurp(file("c.txt"));
    EXPECT_NE(chunk.find("folder=" + file("home/beta/inner").string() + "\n"), std::string::npos) << chunk;
    // The dialog was on the screen: its face is the message box's grey.
    EXPECT_EQ(run("convert " + file("folder.png").string() + " -format '%[pixel:p{320,5}]' info:"),
              "srgb(240,240,240)");
}

TEST_F(VstHost, AnEmptyScriptEndsOnceTheEditorIsShown) {
    write("empty.txt", "");
    int code = -1;
    // A hang here is the fault: the timeout ends it as a failure.
    const std::string log =
        run("timeout 60 " + xvfbRun() + std::string(VSTHOST_EXE) + " edit " + WIN_TEST_PLUGIN + " --script " +
                file("empty.txt").string() + " --screenshot " + file("empty.png").string() + " 2>&1",
            &code);
    // When the time runs out, timeout ends the command with a code other than 0, so a hang fails
    // here.
    ASSERT_EQ(code, 0) << log;
    EXPECT_TRUE(fs::exists(file("empty.png")));
}

TEST_F(VstHost, BadScriptsAreRefusedWithTheirLine) {
    write("s.txt", "click 1 1\nfly 3 4\n");
    int code = -1;
    std::string log = vsthost("--script " + file("s.txt").string(), &code);
    EXPECT_NE(code, 0);
    // The faulty command is on the second line, after a valid one, so the message must count lines
    // and name the command it did not know.
    EXPECT_NE(log.find("s.txt:2: unknown command \"fly\""), std::string::npos) << log;
    write("t.txt", "click 1 x\n");
    log = vsthost("--script " + file("t.txt").string(), &code);
    EXPECT_NE(code, 0);
    EXPECT_NE(log.find("t.txt:1: bad number \"x\""), std::string::npos) << log;
}

// The window seen from outside while vsthost runs: xwininfo shows the
// editor as a child of the host window at the size effEditGetRect gave, and
// a click from xdotool turns the parameter on.
TEST_F(VstHost, XwininfoAndXdotoolSeeTheEditorInsideTheHostWindow) {
    const std::string sh = file("run.sh").string();
    // Starts the host in the background and waits for "editor open" in its log, 500 times 0.01
    // seconds at most, then exit code 3. The host window's id is taken from that log line and the
    // child's from xwininfo. The click is given relative to the child, so it does not depend on
    // where the windows are.
    write("run.sh",
          "set -e\n"
          "cd " +
              tmp.path.string() +
              "\n"
              "\"$1\" edit \"$2\" --save-chunk c.txt 2> log.txt &\n"
              "pid=$!\n"
              "i=0; until grep -q 'editor open' log.txt; do i=$((i+1)); [ $i -lt 500 ] || exit 3; sleep "
              "0.01; done\n"
              "host=$(sed -n 's/.*editor open in window \\(0x[0-9a-f]*\\).*/\\1/p' log.txt)\n"
              "xwininfo -children -id $host > children.txt\n"
              "child=$(sed -n 's/^ *\\(0x[0-9a-f]*\\) .*/\\1/p' children.txt | head -1)\n"
              "xwininfo -id $child > child.txt\n"
              "xdotool mousemove --window $child 40 110 click 1\n"
              "kill -TERM $pid\n"
              "wait $pid\n");
    int code = -1;
    const std::string out =
        run(xvfbRun() + "sh " + sh + " " + VSTHOST_EXE + " " + WIN_TEST_PLUGIN + " 2>&1", &code);
    // The script's last command is wait, so its exit code is that of the host program: on TERM it
    // has to end with 0. The chunk read below must have been saved by then.
    ASSERT_EQ(code, 0) << out << slurp(file("log.txt"));
    const std::string children = slurp(file("children.txt"));
    // Exactly one child, so the id the script picked with head can be no other window than the
    // editor.
    EXPECT_NE(children.find("1 child:"), std::string::npos) << children;
    const std::string child = slurp(file("child.txt"));
    EXPECT_NE(child.find("Width: 240\n"), std::string::npos) << child;
    EXPECT_NE(child.find("Height: 160\n"), std::string::npos) << child;
    EXPECT_NE(child.find("Relative upper-left X:  0\n"), std::string::npos) << child;
    // The proof that the click from xdotool arrived: the toggle is reported in the chunk that was
    // written at the end of the run.
    EXPECT_NE(slurp(file("c.txt")).find("toggle=1\n"), std::string::npos) << slurp(file("c.txt"));
}

}  // namespace
