/*
 * Opens a plug-in's editor in an X11 window and keeps it running, for a user or for a script that
 * plays mouse and keyboard input into it. edit parses the script, loads the X libraries, opens the
 * plug-in, and runs HostWindow while AudioThread processes blocks. The calling thread owns the
 * window, makes the editor's idle calls and serves drops. A script runs on a second thread with
 * its own X connection, so that its input goes on while a menu or dialog holds an idle call. The
 * two meet through atomics and a mutex around the drop request. Names listed in the macros must be
 * bound before use, so xlib() comes before the first X call.
 */
#include "tools/vsthost/Edit.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "sys/win/Text.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/Render.h"

// The X libraries and cairo load when an editor opens, so that the host's
// other commands start without them and the thirty libraries under them.
// clang-format off
#define VSTHOST_X11(F) \
    F(XChangeProperty) F(XCloseDisplay) F(XCreateWindow) F(XDestroyWindow) \
    F(XFetchName) F(XFlush) F(XFree) F(XGetAtomName) \
    F(XGetErrorText) F(XGetImage) F(XGetInputFocus) F(XGetWindowAttributes) \
    F(XGetWindowProperty) F(XGrabPointer) F(XInitThreads) F(XInternAtom) \
    F(XKeysymToKeycode) F(XKeysymToString) F(XMapWindow) F(XNextEvent) \
    F(XOpenDisplay) F(XPending) F(XQueryTree) F(XResizeWindow) \
    F(XSendEvent) F(XSetErrorHandler) F(XSetInputFocus) F(XSetSelectionOwner) \
    F(XSetWMProtocols) F(XStoreName) F(XStringToKeysym) F(XSync) \
    F(XTranslateCoordinates) F(XUngrabPointer) F(XkbKeycodeToKeysym)
#define VSTHOST_XTST(F) \
    F(XTestFakeButtonEvent) F(XTestFakeKeyEvent) \
    F(XTestFakeMotionEvent) F(XTestQueryExtension)
#define VSTHOST_CAIRO(F) \
    F(cairo_image_surface_create) F(cairo_image_surface_get_data) \
    F(cairo_image_surface_get_stride) F(cairo_surface_destroy) \
    F(cairo_surface_mark_dirty) F(cairo_surface_write_to_png)
// clang-format on

namespace vsthost {

namespace {

// One pointer for each listed function, with its type taken from the header's declaration. A
// function added to a list also needs a #define below, or calls to it would bypass the table.
struct XLibraries {
#define VSTHOST_SLOT(name) decltype(&::name) name = nullptr;
    VSTHOST_X11(VSTHOST_SLOT)
    VSTHOST_XTST(VSTHOST_SLOT)
    VSTHOST_CAIRO(VSTHOST_SLOT)
#undef VSTHOST_SLOT
};

// RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_LOCAL keeps the
// library's symbols from serving libraries loaded afterwards. The handle is not closed, so the
// pointers bound from it stay valid until the process ends.
void* openLibrary(const char* soname) {
    void* h = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        throw std::runtime_error(std::string("cannot load ") + soname + ": " + (e ? e : "unknown error"));
    }
    return h;
}

template <typename T>
void bind(void* library, const char* soname, const char* name, T& slot) {
    // A missing function is reported with library and name here, so that no null pointer is left
    // in the table to be called later.
    slot = reinterpret_cast<T>(::dlsym(library, name));
    if (!slot) throw std::runtime_error(std::string(soname) + " has no " + name);
}

// Loaded at the first call (edit's, before any thread of its own starts);
// std::runtime_error when a library or function is missing.
const XLibraries& xlib() {
    // The language runs this initializer once, even when threads race for it. If it throws, the
    // table stays unmade and the next call tries again.
    static const XLibraries libraries = [] {
        XLibraries l;
        void* const x11 = openLibrary("libX11.so.6");
        void* const xtst = openLibrary("libXtst.so.6");
        void* const cairo = openLibrary("libcairo.so.2");
#define VSTHOST_BIND_X11(name) bind(x11, "libX11.so.6", #name, l.name);
#define VSTHOST_BIND_XTST(name) bind(xtst, "libXtst.so.6", #name, l.name);
#define VSTHOST_BIND_CAIRO(name) bind(cairo, "libcairo.so.2", #name, l.name);
        VSTHOST_X11(VSTHOST_BIND_X11)
        VSTHOST_XTST(VSTHOST_BIND_XTST)
        VSTHOST_CAIRO(VSTHOST_BIND_CAIRO)
#undef VSTHOST_BIND_X11
#undef VSTHOST_BIND_XTST
#undef VSTHOST_BIND_CAIRO
        return l;
    }();
    return libraries;
}

}  // namespace

}  // namespace vsthost

// From here the names call through the table.
#define XChangeProperty(...) vsthost::xlib().XChangeProperty(__VA_ARGS__)
// A macro is not expanded again inside its own expansion, so the name after xlib(). reaches the
// table's member. The definitions have to stand after the X headers and after the table, both of
// which need the plain names.
#define XCloseDisplay(...) vsthost::xlib().XCloseDisplay(__VA_ARGS__)
#define XCreateWindow(...) vsthost::xlib().XCreateWindow(__VA_ARGS__)
#define XDestroyWindow(...) vsthost::xlib().XDestroyWindow(__VA_ARGS__)
#define XFetchName(...) vsthost::xlib().XFetchName(__VA_ARGS__)
#define XFlush(...) vsthost::xlib().XFlush(__VA_ARGS__)
#define XFree(...) vsthost::xlib().XFree(__VA_ARGS__)
#define XGetAtomName(...) vsthost::xlib().XGetAtomName(__VA_ARGS__)
#define XGetErrorText(...) vsthost::xlib().XGetErrorText(__VA_ARGS__)
#define XGetImage(...) vsthost::xlib().XGetImage(__VA_ARGS__)
#define XGetInputFocus(...) vsthost::xlib().XGetInputFocus(__VA_ARGS__)
#define XGetWindowAttributes(...) vsthost::xlib().XGetWindowAttributes(__VA_ARGS__)
#define XGetWindowProperty(...) vsthost::xlib().XGetWindowProperty(__VA_ARGS__)
#define XGrabPointer(...) vsthost::xlib().XGrabPointer(__VA_ARGS__)
#define XInitThreads(...) vsthost::xlib().XInitThreads(__VA_ARGS__)
#define XInternAtom(...) vsthost::xlib().XInternAtom(__VA_ARGS__)
#define XKeysymToKeycode(...) vsthost::xlib().XKeysymToKeycode(__VA_ARGS__)
#define XKeysymToString(...) vsthost::xlib().XKeysymToString(__VA_ARGS__)
#define XMapWindow(...) vsthost::xlib().XMapWindow(__VA_ARGS__)
#define XNextEvent(...) vsthost::xlib().XNextEvent(__VA_ARGS__)
#define XOpenDisplay(...) vsthost::xlib().XOpenDisplay(__VA_ARGS__)
#define XPending(...) vsthost::xlib().XPending(__VA_ARGS__)
#define XQueryTree(...) vsthost::xlib().XQueryTree(__VA_ARGS__)
#define XResizeWindow(...) vsthost::xlib().XResizeWindow(__VA_ARGS__)
#define XSendEvent(...) vsthost::xlib().XSendEvent(__VA_ARGS__)
#define XSetErrorHandler(...) vsthost::xlib().XSetErrorHandler(__VA_ARGS__)
#define XSetInputFocus(...) vsthost::xlib().XSetInputFocus(__VA_ARGS__)
#define XSetSelectionOwner(...) vsthost::xlib().XSetSelectionOwner(__VA_ARGS__)
#define XSetWMProtocols(...) vsthost::xlib().XSetWMProtocols(__VA_ARGS__)
#define XStoreName(...) vsthost::xlib().XStoreName(__VA_ARGS__)
#define XStringToKeysym(...) vsthost::xlib().XStringToKeysym(__VA_ARGS__)
#define XSync(...) vsthost::xlib().XSync(__VA_ARGS__)
#define XTranslateCoordinates(...) vsthost::xlib().XTranslateCoordinates(__VA_ARGS__)
#define XUngrabPointer(...) vsthost::xlib().XUngrabPointer(__VA_ARGS__)
#define XkbKeycodeToKeysym(...) vsthost::xlib().XkbKeycodeToKeysym(__VA_ARGS__)
#define XTestFakeButtonEvent(...) vsthost::xlib().XTestFakeButtonEvent(__VA_ARGS__)
#define XTestFakeKeyEvent(...) vsthost::xlib().XTestFakeKeyEvent(__VA_ARGS__)
#define XTestFakeMotionEvent(...) vsthost::xlib().XTestFakeMotionEvent(__VA_ARGS__)
#define XTestQueryExtension(...) vsthost::xlib().XTestQueryExtension(__VA_ARGS__)
#define cairo_image_surface_create(...) vsthost::xlib().cairo_image_surface_create(__VA_ARGS__)
#define cairo_image_surface_get_data(...) vsthost::xlib().cairo_image_surface_get_data(__VA_ARGS__)
#define cairo_image_surface_get_stride(...) vsthost::xlib().cairo_image_surface_get_stride(__VA_ARGS__)
#define cairo_surface_destroy(...) vsthost::xlib().cairo_surface_destroy(__VA_ARGS__)
#define cairo_surface_mark_dirty(...) vsthost::xlib().cairo_surface_mark_dirty(__VA_ARGS__)
#define cairo_surface_write_to_png(...) vsthost::xlib().cairo_surface_write_to_png(__VA_ARGS__)

namespace vsthost {

namespace {

struct Point {
    int x, y;
};

// Set by SIGINT and SIGTERM. The handler does nothing else, and the loops of both threads look at
// the flag, so that the editor is closed and the state saved in the usual order.
std::atomic<bool> g_stop{false};
void onSignal(int) {
    g_stop = true;
}

// The script's thread and the dialog watchers look at windows that may go
// at any moment; a window gone under them is no error of the run. Others
// are told, and the host goes on (the default handler would end it).
thread_local bool t_watcher = false;
// Xlib has one error handler for the whole process and calls it on the thread that meets the
// error. That is why the flag is per thread: the host thread's errors are printed, those of the
// script and the dialog watchers are dropped.
int onXError(Display* d, XErrorEvent* e) {
    if (t_watcher) return 0;
    char text[256] = {};
    XGetErrorText(d, e->error_code, text, sizeof text);
    std::fprintf(stderr, "vsthost: X error: %s (request %d)\n", text, int(e->request_code));
    return 0;
}

// The argument i of a script command as a whole number from -100000 to 100000. Errors carry the
// script's name and line, since they appear long after the script was parsed.
int number(const ScriptCommand& c, std::size_t i, const std::string& script) {
    if (i >= c.args.size())
        throw std::runtime_error(script + ":" + std::to_string(c.line) + ": " + c.name +
                                 " needs more arguments");
    char* end = nullptr;
    const long v = std::strtol(c.args[i].c_str(), &end, 10);
    if (c.args[i].empty() || *end || v < -100000 || v > 100000)
        throw std::runtime_error(script + ":" + std::to_string(c.line) + ": bad number \"" + c.args[i] +
                                 "\"");
    return int(v);
}

// Audio as a real host runs it: one block per block period on a thread of
// its own, with MIDI and input fed in time and a running transport.
class AudioThread {
  public:
    // The files are read before the thread starts, so a file that cannot be read throws to edit,
    // and the thread finds input_ and midi_ complete.
    AudioThread(Plugin& p, const EditOptions& o) : p_(p), o_(o) {
        if (!o.inWav.empty()) input_ = readAudio(o.inWav);
        if (!o.midi.empty()) midi_ = readMidiFile(o.midi);
        thread_ = std::thread([this] { run(); });
    }
    // Waits for the block being processed. When the destructor returns, the plug-in gets no more
    // audio calls from this thread, which edit relies on before it suspends the plug-in.
    ~AudioThread() {
        stop_ = true;
        thread_.join();
    }

  private:
    void run() {
        vst2::AEffect* e = p_.effect();
        const int nin = std::max(0, e->numInputs), nout = std::max(0, e->numOutputs);
        std::vector<std::vector<float>> inBuf(nin, std::vector<float>(o_.block)),
            outBuf(nout, std::vector<float>(o_.block));
        // One entry longer than the channel count, so that a plug-in without inputs or outputs
        // still gets a valid pointer to a list.
        std::vector<float*> inPtr(nin + 1), outPtr(nout + 1);
        for (int c = 0; c < nin; ++c) inPtr[c] = inBuf[c].data();
        for (int c = 0; c < nout; ++c) outPtr[c] = outBuf[c].data();
        // The time one block lasts: 480 frames at 48000 Hz give 10 ms.
        const auto period = std::chrono::duration<double>(o_.block / o_.rate);
        auto next = std::chrono::steady_clock::now();
        long long pos = 0;
        std::size_t nextEvent = 0;
        std::vector<Plugin::Midi> pending;
        while (!stop_) {
            const double t = pos / o_.rate;
            p_.transport.samplePos = double(pos);
            // Without a MIDI file the position follows from the fixed tempo: 2 s at 120 beats a
            // minute are 4 quarters. With one, the file's tempo changes decide.
            p_.transport.ppqPos = o_.midi.empty() ? t * p_.transport.tempo / 60.0 : midi_.quartersAt(t);
            if (!o_.midi.empty()) p_.transport.tempo = midi_.tempoAt(t);
            pending.clear();
            // Takes the events that fall before the end of this block and leaves the rest for
            // later ones. It stops at the first later event, so the events must be in order of
            // time.
            while (nextEvent < midi_.events.size()) {
                // The event's frame, then its offset in the block. At 48000 Hz an event at 0.0125
                // s is frame 600, so with blocks of 512 it goes into the second at offset 88. One
                // that is already past gets offset 0.
                const long long f = std::llround(midi_.events[nextEvent].seconds * o_.rate);
                if (f >= pos + o_.block) break;
                Plugin::Midi m{int32_t(std::max(0LL, f - pos)), {0, 0, 0}};
                std::copy(midi_.events[nextEvent].bytes, midi_.events[nextEvent].bytes + 3, m.bytes);
                pending.push_back(m);
                ++nextEvent;
            }
            if (!pending.empty()) p_.sendMidi(pending);
            for (int c = 0; c < nin; ++c) {
                std::fill(inBuf[c].begin(), inBuf[c].end(), 0.0f);
                if (input_.empty()) continue;
                // A file with fewer channels than the plug-in has inputs is repeated over them, so
                // a mono file feeds both inputs of a stereo plug-in. After the file's end the
                // buffers stay at the zeros filled in above.
                const auto& src = input_[std::size_t(c) % input_.size()];
                for (int i = 0; i < o_.block; ++i)
                    if (pos + i < (long long)src.size()) inBuf[c][i] = src[std::size_t(pos + i)];
            }
            p_.processReplacing(inPtr.data(), outPtr.data(), o_.block);
            pos += o_.block;
            // The deadline moves on by one period from the last deadline, not from now, so
            // processing time does not add up to a drift. After a late block the sleep returns at
            // once until the thread has caught up.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    }

    Plugin& p_;
    const EditOptions& o_;
    std::vector<std::vector<float>> input_;
    MidiFile midi_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Answers a question of the plug-in. A dialog runs its own loop inside the
// editor's idle call, so the host's thread is busy until it closes: a
// watcher with a connection of its own presses the key once a window of
// that title shows.
class DialogAnswer {
  public:
    // The watcher starts with the object and runs until it has pressed the key or finish is
    // called.
    DialogAnswer(std::string title, KeySym key) : title_(std::move(title)), key_(key) {
        thread_ = std::thread([this] { run(); });
    }
    ~DialogAnswer() { finish(); }
    // Stops watching; whether the key was pressed.
    bool finish() {
        // May be called twice, by the script's end and by the destructor: the second call finds
        // nothing to join and returns the same answer.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return answered_;
    }
    const std::string& title() const { return title_; }

  private:
    void run() {
        // Windows may vanish between being listed and being asked about, so this thread's X errors
        // are dropped.
        t_watcher = true;
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        // A key missing from the keyboard map gives code 0. The loop is then not entered, and
        // finish returns false.
        const KeyCode code = XKeysymToKeycode(d, key_);
        while (!stop_ && code) {
            if (const ::Window w = find(d, DefaultRootWindow(d), 0)) {
                // The server sends test keys to the window that has the focus, so the dialog gets
                // it first.
                XSetInputFocus(d, w, RevertToParent, CurrentTime);
                XTestFakeKeyEvent(d, code, True, CurrentTime);
                XTestFakeKeyEvent(d, code, False, CurrentTime);
                XSync(d, False);
                std::fprintf(stderr, "vsthost: answered \"%s\" with %s\n", title_.c_str(),
                             XKeysymToString(key_));
                answered_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XCloseDisplay(d);
    }

    // A viewable window of the title at or below w.
    ::Window find(Display* d, ::Window w, int depth) {
        // Searches depth first and stops at 16 levels. The root, at depth 0, is searched but not
        // compared. A window that is not viewable ends its branch, since nothing below it can be
        // on the screen either.
        XWindowAttributes a{};
        if (depth > 0 && (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)) return 0;
        char* name = nullptr;
        const bool match = depth > 0 && XFetchName(d, w, &name) && name && title_ == name;
        // XFetchName allocates the title, so it is freed on both ways out.
        if (name) XFree(name);
        if (match) return w;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        ::Window found = 0;
        if (depth < 16 && XQueryTree(d, w, &root, &parent, &children, &n))
            for (unsigned i = 0; i < n && !found; ++i) found = find(d, children[i], depth + 1);
        if (children) XFree(children);
        return found;
    }

    std::string title_;
    KeySym key_;
    std::atomic<bool> stop_{false}, answered_{false};
    std::thread thread_;
};

// The editor's parent window and the script player. display_ belongs to the host thread, which
// runs the editor. The script's thread sends its input and asks about windows over in_. State that
// both touch is atomic, is guarded by dropMutex_, or is read after the script's thread has been
// joined.
class HostWindow {
  public:
    HostWindow(Plugin& p, const EditOptions& o) : p_(p), o_(o) {
        display_ = XOpenDisplay(nullptr);
        // The script plays its input over a connection of its own, so that it
        // goes on while the editor sits in a menu's or a dialog's loop.
        in_ = display_ ? XOpenDisplay(nullptr) : nullptr;
        if (!display_ || !in_) {
            // The destructor does not run when a constructor throws, so the one connection that
            // did open is closed here.
            if (display_) XCloseDisplay(display_);
            const char* name = std::getenv("DISPLAY");
            throw std::runtime_error(std::string("Cannot open the X display ") +
                                     (name && *name ? name : "(DISPLAY is not set)") +
                                     ": run it under xvfb-run");
        }
        int ev = 0, err = 0, major = 0, minor = 0;
        // Asked once and kept. A display without XTest is an error when a command needs to play
        // input, not before, so an editor can still be opened and pictured there.
        xtest_ = XTestQueryExtension(in_, &ev, &err, &major, &minor);
        typeAtom_ = XInternAtom(in_, "_NET_WM_WINDOW_TYPE", False);
        menuAtom_ = XInternAtom(in_, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        dialogAtom_ = XInternAtom(in_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    }
    ~HostWindow() {
        // window_ is 0 when no window was made or when the server reported it destroyed, and then
        // there is nothing to destroy.
        if (window_) XDestroyWindow(display_, window_);
        XCloseDisplay(in_);
        XCloseDisplay(display_);
    }

    // Opens the editor, keeps it served until the script, the user or a signal ends it, and closes
    // it again. Returns 0, or 1 when the editor did not open or something failed, which is told on
    // stderr.
    int run(const std::vector<ScriptCommand>& script) {
        vst2::ERect* r = nullptr;
        int w = o_.width, h = o_.height;
        // The size from the options counts when both numbers are positive. Otherwise both come
        // from the editor's rectangle, and 400 by 300 is used when that gives no usable size.
        if (p_.dispatch(vst2::effEditGetRect, 0, 0, &r) && r && (w <= 0 || h <= 0)) {
            w = r->right - r->left;
            h = r->bottom - r->top;
        }
        if (w <= 0 || h <= 0) w = 400, h = 300;
        makeWindow(w, h);
        // Lets the plug-in resize its window while the editor is open. False refuses a size that
        // is not positive or is above 8192. The function holds this, so it is taken away again
        // before run returns.
        p_.sizeWindow = [this](int nw, int nh) {
            if (nw <= 0 || nh <= 0 || nw > 8192 || nh > 8192) return false;
            XResizeWindow(display_, window_, unsigned(nw), unsigned(nh));
            XFlush(display_);
            return true;
        };
        if (!p_.dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window_.load()))) {
            std::fprintf(stderr, "vsthost: the plug-in did not open its editor\n");
            p_.sizeWindow = nullptr;
            return 1;
        }
        // Asked again because the size may differ once the editor is open. The line below reports
        // what the editor says now.
        r = nullptr;
        p_.dispatch(vst2::effEditGetRect, 0, 0, &r);
        std::fprintf(stderr, "vsthost: editor open in window 0x%lx, %dx%d\n", window_.load(),
                     r ? r->right - r->left : 0, r ? r->bottom - r->top : 0);
        // Gives the editor a few idle calls to draw itself before the first command or picture.
        idleFor(100);
        int code = 0;
        try {
            // Without --script the editor stays until it is closed; a script
            // file, even an empty one, ends when its commands have run.
            if (o_.script.empty()) {
                while (!g_stop && !closed_) idleFor(33);
                idleFor(100);  // input sent just before the signal
            } else {
                std::thread player([&] { playScript(script); });
                // The host's side of a script: events, a waiting drop, one idle call, then a short
                // sleep. While the editor sits in a menu's loop this stops inside idlePass, and
                // the script goes on by itself.
                while (!scriptDone_ && !g_stop && !closed_) {
                    handleEvents();
                    serveDrop();
                    idlePass();
                    std::this_thread::sleep_for(std::chrono::milliseconds(15));
                }
                // scriptError_ is a plain string written by the script's thread. The join makes
                // reading it here sound.
                player.join();
                if (!scriptError_.empty()) throw std::runtime_error(scriptError_);
            }
            if (!o_.screenshot.empty() && !closed_) screenshot(display_, o_.screenshot);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vsthost: %s\n", e.what());
            code = 1;
        }
        // Reached after errors too, so an editor that was opened is closed before its parent
        // window goes.
        p_.dispatch(vst2::effEditClose);
        p_.sizeWindow = nullptr;
        return code;
    }

  private:
    void makeWindow(int w, int h) {
        XSetWindowAttributes a{};
        a.background_pixel = BlackPixel(display_, DefaultScreen(display_));
        // Asks for MapNotify and DestroyNotify on this window, which handleEvents turns into
        // mapped_ and closed_.
        a.event_mask = StructureNotifyMask;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, unsigned(w), unsigned(h), 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
        XStoreName(display_, window_, "vsthost");
        // With this protocol set, a window manager's close button sends a message, which
        // handleEvents sees. Without it the window manager would cut the connection.
        deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display_, window_, &deleteAtom_, 1);
        XMapWindow(display_, window_);
        XFlush(display_);
        // Until the server has mapped it, at most two seconds.
        for (int i = 0; i < 200 && !mapped_; ++i) {
            handleEvents();
            // With no descriptors poll is just a sleep of 10 ms.
            if (!mapped_) poll(nullptr, 0, 10);
        }
    }

    // Handles what has already arrived and does not wait for more. The drop's replies come in here
    // as well, so drop must keep calling it, through idleFor, while it waits.
    void handleEvents() {
        while (XPending(display_)) {
            XEvent ev;
            XNextEvent(display_, &ev);
            if (ev.type == MapNotify) mapped_ = true;
            if (ev.type == DestroyNotify && ev.xdestroywindow.window == window_) {
                closed_ = true;
                // The id is dead from here on, and clearing it keeps the destructor from
                // destroying the window a second time.
                window_ = 0;
            }
            if (ev.type == ClientMessage && Atom(ev.xclient.data.l[0]) == deleteAtom_) closed_ = true;
            if (ev.type == ClientMessage) dndMessage(ev.xclient);
            if (ev.type == SelectionRequest) answerDrop(ev.xselectionrequest);
        }
    }

    using Clock = std::chrono::steady_clock;

    // The editor's idle calls at about 30 Hz for ms.
    void idleFor(int ms) {
        // Makes at least one pass, even for 0 ms. The sleep is at most 33 ms, so 100 ms give about
        // four passes. It ends early when the window is closed.
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        do {
            handleEvents();
            idlePass();
            if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 33)));
        } while (Clock::now() < end && !closed_);
    }

    // One idle call; the script's thread watches whether it returns.
    void idlePass() {
        // settle relies on this pair. inPass_ stays true while the editor holds the thread, as a
        // menu's loop does, and passes_ grows once the call has come back.
        inPass_ = true;
        p_.dispatch(vst2::effEditIdle);
        inPass_ = false;
        ++passes_;
    }

    // The script's thread. Errors end the run as the host thread's would.
    void playScript(const std::vector<ScriptCommand>& script) {
        t_watcher = true;
        try {
            for (const ScriptCommand& c : script) {
                if (g_stop || closed_) break;
                play(c);
            }
            // finish ends each watch at once, so a dialog has to appear while the script still
            // runs. If it may come late, the script needs a wait at its end.
            for (auto& a : answers_)
                if (!a->finish()) throw std::runtime_error("no window \"" + a->title() + "\" was shown");
            leaveModal();
        } catch (const std::exception& e) {
            scriptError_ = e.what();
            // Closing a menu can throw too, for example when the keyboard has no Escape. The first
            // error is kept, and nothing may leave this function, since an exception escaping a
            // thread ends the process.
            try {
                leaveModal();
            } catch (const std::exception&) {
            }
        }
        // Set last, because the host thread stops its loop on it and then reads the error.
        scriptDone_ = true;
    }

    // A script that ends inside a menu or a dialog it played into would
    // leave the host waiting for ever: Escape closes it, and the run fails.
    void leaveModal() {
        // Up to five tries, since a submenu or a dialog under a menu can need an Escape for each
        // level. An earlier error is not replaced by this one.
        for (int tries = 0; tries < 5 && inModal(); ++tries) {
            if (scriptError_.empty())
                scriptError_ = "the script ended with a menu or dialog of the editor open";
            keysym(XK_Escape, true);
            keysym(XK_Escape, false);
            XSync(in_, False);
            sleepFor(300);
        }
    }

    // Sleeps in steps of at most 10 ms, so that a signal or a closed window ends a long wait
    // early.
    void sleepFor(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end && !g_stop && !closed_)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(10)));
    }

    // Whether the host thread is held inside the editor by a menu, or by a
    // dialog the script named with "dialog TITLE": a window the script's
    // input goes to while the idle call does not return.
    bool inModal() { return modalWindow() != 0; }

    // The menu or named dialog holding the host thread, or 0.
    ::Window modalWindow() {
        // While the idle call returns normally nothing can be holding it, and the round trips to
        // the server are saved.
        if (!inPass_) return 0;
        ::Window root = 0, parent = 0, *children = nullptr, found = 0;
        unsigned n = 0;
        if (XQueryTree(in_, DefaultRootWindow(in_), &root, &parent, &children, &n))
            for (unsigned i = n; i-- > 0 && !found;)  // the top of the stack first
                if (children[i] != window_ && holds(children[i])) found = children[i];
        if (children) XFree(children);
        // Looked at again, because the call may have returned during the search. The window found
        // would then not be holding it.
        return inPass_ ? found : 0;
    }

    // Tells whether w is an open menu or a dialog named by the script. dialogs_ needs no lock, as
    // it is both filled and read on the script's thread.
    bool holds(::Window w) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(in_, w, &a) || a.map_state != IsViewable) return false;
        Atom type = 0, kind = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(in_, w, typeAtom_, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            // Xlib hands out properties of format 32 as an array of long, even where long has 64
            // bits, hence the cast.
            if (count == 1 && format == 32) kind = Atom(*reinterpret_cast<long*>(data));
            XFree(data);
        }
        // A menu holds the pointer; a balloon or tooltip of that type does not.
        if (kind == menuAtom_) {
            // Tries to take the pointer to learn whether somebody has it. Success means that no
            // menu held it, and it is given back at once. AlreadyGrabbed means that another
            // client, such as the menu's, has it.
            const int g = XGrabPointer(in_, DefaultRootWindow(in_), False, 0, GrabModeAsync, GrabModeAsync,
                                       None, None, CurrentTime);
            if (g == GrabSuccess) {
                XUngrabPointer(in_, CurrentTime);
                XSync(in_, False);
            }
            return g == AlreadyGrabbed;
        }
        if (kind != dialogAtom_ || dialogs_.empty()) return false;
        char* name = nullptr;
        const bool named = XFetchName(in_, w, &name) && name && dialogs_.count(name);
        if (name) XFree(name);
        return named;
    }

    // Keys go to a named dialog holding the host thread, as a window
    // manager would focus it.
    void focusDialog() {
        const ::Window d = modalWindow();
        if (!d) return;
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(in_, &focus, &revert);
        // Climbs from the focused window towards the root. If the dialog or something inside it
        // already has the focus, it is left alone, so a field chosen within the dialog keeps it.
        // None and PointerRoot are 0 and 1 and name no window, so the loop skips them.
        for (::Window w = focus; w > PointerRoot && w != DefaultRootWindow(in_);) {
            if (w == d) return;
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(in_, w, &root, &parent, &children, &n)) break;
            if (children) XFree(children);
            w = parent;
        }
        XSetInputFocus(in_, d, RevertToParent, CurrentTime);
        XSync(in_, False);
    }

    // Input arrives at the editor through the server, as a user's would:
    // played, then two idle calls, or on at once while a menu or a named
    // dialog holds the host thread.
    void settle() {
        // Makes sure that the server has dealt with the input before the waiting starts.
        XSync(in_, False);
        const auto start = Clock::now();
        // A pass may be under way already, and it may have looked for events before the input
        // came. Waiting for two more ensures that at least one began afterwards.
        const unsigned long long passes = passes_;
        for (auto lastLook = start;; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            if (g_stop || closed_ || scriptDone_) return;
            const auto now = Clock::now();
            // Waits 40 ms in any case, so that quick passes do not let the next command follow too
            // closely.
            if (now - start < std::chrono::milliseconds(40)) continue;
            if (passes_ >= passes + 2) return;
            // Looking for a menu takes several round trips to the server, so it is done at most
            // every 20 ms, and just while a pass is running.
            if (inPass_ && now - lastLook >= std::chrono::milliseconds(20)) {
                lastLook = now;
                if (inModal()) return;
            }
        }
    }

    // A drop runs on the host thread, whose connection owns the selection.
    void serveDrop() {
        int x = 0, y = 0;
        std::vector<std::string> files;
        {
            // The request is copied under the lock and served without it. requestDrop takes the
            // same lock every few milliseconds and must still be able to notice a menu that the
            // drop opens.
            std::lock_guard<std::mutex> lock(dropMutex_);
            if (!dropWanted_) return;
            dropWanted_ = false;
            x = dropX_, y = dropY_, files = dropFiles_;
        }
        std::string error;
        try {
            drop(x, y, files);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // An error goes back to the script's thread as text, and requestDrop throws it there with
        // the script's other errors.
        std::lock_guard<std::mutex> lock(dropMutex_);
        dropError_ = error;
        dropDone_ = true;
    }

    // Waits for the drop to end, or for a menu or named dialog it opened.
    void requestDrop(int x, int y, const std::vector<std::string>& files) {
        {
            // Runs on the script's thread. The old result is cleared in the same locked step that
            // posts the request, so the loop below cannot take an earlier drop's end for this
            // one's.
            std::lock_guard<std::mutex> lock(dropMutex_);
            dropX_ = x, dropY_ = y, dropFiles_ = files;
            dropError_.clear();
            dropDone_ = false;
            dropWanted_ = true;
        }
        for (int n = 0;; ++n) {
            {
                std::lock_guard<std::mutex> lock(dropMutex_);
                if (dropDone_) {
                    if (!dropError_.empty()) throw std::runtime_error(dropError_);
                    return;
                }
            }
            // The search for a menu runs on every fourth round, about every 20 ms, for the same
            // reason as in settle.
            if (g_stop || closed_ || (n % 4 == 3 && inModal())) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Point rootOf(int x, int y) {
        // Turns a point of the window into one of the screen, which the test pointer needs. It
        // asks the server every time, since a window manager may have moved the window.
        int rx = 0, ry = 0;
        ::Window child;
        XTranslateCoordinates(in_, window_, DefaultRootWindow(in_), x, y, &rx, &ry, &child);
        return Point{rx, ry};
    }

    void needXTest() {
        if (!xtest_) throw std::runtime_error("the display has no XTest extension");
    }

    void motion(int x, int y) {
        needXTest();
        const Point r = rootOf(x, y);
        XTestFakeMotionEvent(in_, DefaultScreen(in_), r.x, r.y, CurrentTime);
    }

    void button(unsigned b, bool down) { XTestFakeButtonEvent(in_, b, down ? True : False, CurrentTime); }

    void keysym(KeySym ks, bool down) {
        // Code 0 means that no key of the current keyboard map gives this keysym, and the error
        // names it.
        const KeyCode code = XKeysymToKeycode(in_, ks);
        if (!code)
            throw std::runtime_error("no key for " +
                                     std::string(XKeysymToString(ks) ? XKeysymToString(ks) : "?"));
        XTestFakeKeyEvent(in_, code, down ? True : False, CurrentTime);
    }

    // Turns the script's words into keysyms in their order. withModifiers presses them in that
    // order and releases them in reverse, as a hand would.
    std::vector<KeySym> modifiers(const std::vector<std::string>& words, const ScriptCommand& c) {
        std::vector<KeySym> out;
        for (const std::string& w : words) {
            if (w == "shift")
                out.push_back(XK_Shift_L);
            else if (w == "ctrl")
                out.push_back(XK_Control_L);
            else if (w == "alt")
                out.push_back(XK_Alt_L);
            else
                throw std::runtime_error(where(c) + "unknown modifier \"" + w + "\"");
        }
        return out;
    }

    std::string where(const ScriptCommand& c) { return o_.script + ":" + std::to_string(c.line) + ": "; }

    void withModifiers(const std::vector<KeySym>& mods, const std::function<void()>& fn) {
        for (KeySym m : mods) keysym(m, true);
        fn();
        for (auto it = mods.rbegin(); it != mods.rend(); ++it) keysym(*it, false);
    }

    // A keysym, with Shift when the key gives it only shifted.
    void typeKeysym(KeySym ks) {
        const KeyCode code = XKeysymToKeycode(in_, ks);
        if (!code) throw std::runtime_error("no key gives the character " + std::to_string(ks));
        // Column 0 of a key is its plain character and column 1 the shifted one. For "A" the key
        // gives "a" in column 0 and "A" in column 1, so Shift is held around it. For "a" it is
        // not.
        const bool shifted =
            XkbKeycodeToKeysym(in_, code, 0, 0) != ks && XkbKeycodeToKeysym(in_, code, 0, 1) == ks;
        if (shifted) keysym(XK_Shift_L, true);
        XTestFakeKeyEvent(in_, code, True, CurrentTime);
        XTestFakeKeyEvent(in_, code, False, CurrentTime);
        if (shifted) keysym(XK_Shift_L, false);
    }

    // Carries out one command. Those that send input or a drop reach the settle at the end, so the
    // editor has seen them before the next one. wait, shot, dialog and answer return early, as
    // they leave no input to be dealt with.
    void play(const ScriptCommand& c) {
        const auto& a = c.args;
        if (c.name == "move") {
            motion(number(c, 0, o_.script), number(c, 1, o_.script));
        } else if (c.name == "press" || c.name == "release") {
            const int x = number(c, 0, o_.script), y = number(c, 1, o_.script);
            unsigned b = 1;
            if (a.size() > 2) {
                if (a[2] == "right")
                    b = 3;
                else if (a[2] == "middle")
                    b = 2;
                else if (a[2] != "left")
                    b = unsigned(number(c, 2, o_.script));
            }
            motion(x, y);
            // A release that names no button lets go of the one pressed last: after "press 10 20
            // right", "release 10 20" releases button 3.
            button(c.name == "press" ? b : (a.size() > 2 ? b : lastButton_), c.name == "press");
            if (c.name == "press") lastButton_ = b;
        } else if (c.name == "click" || c.name == "double") {
            const int x = number(c, 0, o_.script), y = number(c, 1, o_.script);
            unsigned b = 1;
            std::vector<std::string> mods;
            // After the point, right and middle choose the button for a click, and other words are
            // taken as modifiers. A double click uses the left button, so "right" there is
            // reported as an unknown modifier.
            for (std::size_t i = 2; i < a.size(); ++i) {
                if (c.name == "click" && a[i] == "right")
                    b = 3;
                else if (c.name == "click" && a[i] == "middle")
                    b = 2;
                else
                    mods.push_back(a[i]);
            }
            const auto ks = modifiers(mods, c);
            motion(x, y);
            withModifiers(ks, [&] {
                for (int n = 0; n < (c.name == "double" ? 2 : 1); ++n) {
                    button(b, true);
                    button(b, false);
                }
            });
        } else if (c.name == "drag") {
            const int x1 = number(c, 0, o_.script), y1 = number(c, 1, o_.script);
            const int x2 = number(c, 2, o_.script), y2 = number(c, 3, o_.script);
            // parseScript has made sure of four arguments, so begin() + 4 is at most the end.
            const auto ks = modifiers(std::vector<std::string>(a.begin() + 4, a.end()), c);
            withModifiers(ks, [&] {
                motion(x1, y1);
                button(1, true);
                settle();
                const int steps = 8;
                // Moves in eight steps and lets the editor deal with each, so that it sees a drag
                // and not a jump. Multiplying before dividing makes the last step land exactly on
                // the target: from 10 to 90 the stops are 20, 30 and so on to 90.
                for (int i = 1; i <= steps; ++i) {
                    motion(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
                    settle();
                }
                button(1, false);
            });
        } else if (c.name == "wheel") {
            const int x = number(c, 0, o_.script), y = number(c, 1, o_.script), n = number(c, 2, o_.script);
            motion(x, y);
            for (int i = 0; i < std::abs(n); ++i) {
                // In X the wheel is a pair of buttons, 4 for up and 5 for down. An n of -3 clicks
                // button 5 three times.
                button(n > 0 ? 4 : 5, true);
                button(n > 0 ? 4 : 5, false);
            }
        } else if (c.name == "key") {
            if (a.empty()) throw std::runtime_error(where(c) + "key needs a name");
            focusDialog();
            // ctrl+shift+z: modifiers, then the key.
            std::vector<std::string> parts;
            std::stringstream ss(a[0]);
            for (std::string part; std::getline(ss, part, '+');) parts.push_back(part);
            // Key names are X keysym names such as Return or F5. As "+" parts the words, the plus
            // key is written by its name, as in ctrl+plus.
            const KeySym ks = XStringToKeysym(parts.back().c_str());
            if (ks == NoSymbol) throw std::runtime_error(where(c) + "unknown key \"" + parts.back() + "\"");
            parts.pop_back();
            needXTest();
            withModifiers(modifiers(parts, c), [&] {
                keysym(ks, true);
                keysym(ks, false);
            });
        } else if (c.name == "text") {
            needXTest();
            focusDialog();
            std::string s;
            // Joins the words with single spaces, because parseScript split the line at white
            // space. Wider gaps in the script are therefore typed as one space.
            for (std::size_t i = 0; i < a.size(); ++i) s += (i ? " " : "") + a[i];
            for (char16_t ch : Sys::Win::utf8ToUtf16(s)) {
                // Keysyms of Latin-1 characters equal their code, and other characters are
                // 0x1000000 plus their Unicode number: é is 0xE9, and € (U+20AC) is 0x10020AC.
                const KeySym ks = ch < 0x100 ? KeySym(ch) : KeySym(0x1000000 + ch);
                typeKeysym(ks);
            }
        } else if (c.name == "wait") {
            sleepFor(number(c, 0, o_.script));
            return;
        } else if (c.name == "shot") {
            if (a.empty()) throw std::runtime_error(where(c) + "shot needs a file");
            settle();
            // Two idle periods more, so that the editor has time to draw what the last input
            // changed.
            sleepFor(66);
            // shot FILE screen: the whole screen, for menus reaching past the window.
            screenshot(in_, a[0], a.size() > 1 && a[1] == "screen");
            return;
        } else if (c.name == "dialog") {
            // dialog TITLE: input goes on while a dialog of that title is open.
            std::string title;
            for (std::size_t i = 0; i < a.size(); ++i) title += (i ? " " : "") + a[i];
            dialogs_.insert(title);
            return;
        } else if (c.name == "answer") {
            // answer KEY TITLE: the next window of that title gets the key.
            const KeySym ks = XStringToKeysym(a[0].c_str());
            if (ks == NoSymbol) throw std::runtime_error(where(c) + "unknown key \"" + a[0] + "\"");
            needXTest();
            std::string title;
            for (std::size_t i = 1; i < a.size(); ++i) title += (i > 1 ? " " : "") + a[i];
            // The watch starts now, so this command belongs before the one that opens the dialog.
            // Unless a dialog command names the window too, settle after that command waits for
            // idle calls that come back once the dialog is closed.
            answers_.push_back(std::make_unique<DialogAnswer>(title, ks));
            return;
        } else if (c.name == "drop") {
            if (a.size() < 3) throw std::runtime_error(where(c) + "drop needs X Y FILE...");
            requestDrop(number(c, 0, o_.script), number(c, 1, o_.script),
                        std::vector<std::string>(a.begin() + 2, a.end()));
        } else {
            throw std::runtime_error(where(c) + "unknown command \"" + c.name + "\"");
        }
        settle();
    }

    // The final picture is taken on the host thread after idle calls, the
    // script's own on its connection. Both read the screen where the window
    // stands, so that menus and dialogs over it show.
    void screenshot(Display* d, const std::string& path, bool wholeScreen = false) {
        // Idle calls belong to the host thread, and display_ tells that this is the one calling.
        // The script's thread leaves them to the host's loop.
        if (d == display_) idleFor(66);
        XWindowAttributes wa{}, ra{};
        XGetWindowAttributes(d, window_, &wa);
        XGetWindowAttributes(d, DefaultRootWindow(d), &ra);
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates(d, window_, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        if (wholeScreen) x = 0, y = 0, wa.width = ra.width, wa.height = ra.height;
        // Cuts the picture at the right and lower edges of the screen: a window 400 wide at x =
        // 1000 on a screen of 1280 gives 280 columns. XGetImage fails for an area that reaches
        // outside, so a window starting left of or above the screen is refused.
        wa.width = std::min(wa.width, ra.width - x);
        wa.height = std::min(wa.height, ra.height - y);
        if (x < 0 || y < 0 || wa.width <= 0 || wa.height <= 0)
            throw std::runtime_error("the window is not on the screen");
        XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(wa.width), unsigned(wa.height),
                                AllPlanes, ZPixmap);
        if (!img) throw std::runtime_error("cannot read the window's image");
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, wa.width, wa.height);
        auto* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < wa.height; ++y)
            for (int x = 0; x < wa.width; ++x) {
                const unsigned long px = XGetPixel(img, x, y);
                // Builds the pixel cairo's RGB24 format expects, a 32-bit word in the machine's
                // byte order with red at bit 16, green at 8 and blue at 0. The rows are placed by
                // cairo's stride, which may be longer than the width.
                const uint32_t rgb =
                    uint32_t(((px & img->red_mask) >> 16 & 0xFF) << 16 |
                             ((px & img->green_mask) >> 8 & 0xFF) << 8 | (px & img->blue_mask & 0xFF));
                std::memcpy(data + y * stride + x * 4, &rgb, 4);
            }
        // Tells cairo that the pixels were changed behind its back.
        cairo_surface_mark_dirty(s);
        XDestroyImage(img);
        // The result is kept until the surface is freed, so that the throw below does not leak it.
        const cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
        cairo_surface_destroy(s);
        if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + path);
    }

    // XDND as a source, from the host's side: the files dropped on the
    // window under (x, y) that takes drops.
    void drop(int x, int y, const std::vector<std::string>& files) {
        auto atom = [&](const char* n) { return XInternAtom(display_, n, False); };
        std::vector<std::string> absolute;
        for (const std::string& f : files) absolute.push_back(std::filesystem::absolute(f).string());
        // Made before the selection is claimed, since answerDrop serves these bytes as soon as the
        // target asks for them.
        dropBytes_ = Sys::Win::uriListFromPaths(absolute);
        // rootOf uses the script's connection from this thread, which depends on the XInitThreads
        // call in edit.
        const Point r = rootOf(x, y);
        ::Window target = 0, w = DefaultRootWindow(display_);
        long version = 0;
        // Goes down from the root to the child under the point, level by level. A window with the
        // XdndAware property replaces one found above it, so the innermost one gets the drop. The
        // property's value is the protocol version it speaks.
        for (int depth = 0; depth < 32; ++depth) {
            int lx = 0, ly = 0;
            ::Window child = 0;
            if (!XTranslateCoordinates(display_, DefaultRootWindow(display_), w, r.x, r.y, &lx, &ly,
                                       &child) ||
                !child)
                break;
            w = child;
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, w, atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &n,
                                   &after, &data) == Success &&
                data) {
                if (n == 1 && format == 32) {
                    target = w;
                    version = *reinterpret_cast<long*>(data);
                }
                XFree(data);
            }
        }
        if (!target)
            throw std::runtime_error("no window at " + std::to_string(x) + "," + std::to_string(y) +
                                     " takes drops");
        XSetSelectionOwner(display_, atom("XdndSelection"), window_, CurrentTime);
        // All messages of the exchange have the source window in the first word, by which the
        // target knows whom to answer.
        auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = target;
            ev.xclient.message_type = atom(type);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = long(window_);
            ev.xclient.data.l[1] = l1;
            ev.xclient.data.l[2] = l2;
            ev.xclient.data.l[3] = l3;
            ev.xclient.data.l[4] = l4;
            XSendEvent(display_, target, False, NoEventMask, &ev);
            XFlush(display_);
        };
        // Reset before the first message, so that an answer to an earlier drop does not count. -1
        // means no answer yet, 0 refused, 1 accepted.
        dndStatus_ = -1;
        dndFinished_ = false;
        // The version goes into the top byte, at most 5: version 5 gives 0x5000000. The lowest bit
        // stays 0, which says that the types offered all fit in this message.
        send("XdndEnter", std::min(version, 5L) << 24, long(atom("text/uri-list")), 0, 0);
        // The point is in screen coordinates, x in the upper 16 bits and y in the lower: 100,50
        // becomes 0x640032.
        send("XdndPosition", 0, (long(r.x) << 16) | (r.y & 0xFFFF), CurrentTime,
             long(atom("XdndActionCopy")));
        // Waits up to about two seconds. idleFor handles the events that set dndStatus_ and keeps
        // the editor running, which has to answer from this same thread.
        for (int i = 0; i < 60 && dndStatus_ < 0; ++i) idleFor(33);
        // No answer counts as a refusal. The target is told that the pointer left, and the script
        // goes on, since a refusal is printed but is no error.
        if (dndStatus_ <= 0) {
            send("XdndLeave", 0, 0, 0, 0);
            std::fprintf(stderr, "vsthost: the editor refused the drop\n");
            return;
        }
        send("XdndDrop", 0, CurrentTime, 0, 0);
        // The editor fetches the data in this time, and answerDrop supplies it from within
        // idleFor.
        for (int i = 0; i < 60 && !dndFinished_; ++i) idleFor(33);
        if (!dndFinished_) throw std::runtime_error("the editor did not finish the drop");
    }

    void dndMessage(const XClientMessageEvent& m) {
        const char* name = XGetAtomName(display_, m.message_type);
        if (!name) return;
        // The lowest bit of the second word says whether the target would take the drop at this
        // point.
        if (!std::strcmp(name, "XdndStatus")) dndStatus_ = (m.data.l[1] & 1) ? 1 : 0;
        if (!std::strcmp(name, "XdndFinished")) dndFinished_ = true;
        XFree(const_cast<char*>(name));
    }

    // Hands the file list to the window that asks for the selection. A reply is sent in either
    // case, because the requestor waits for one. Its property stays 0, which means refused, unless
    // the type asked for is the one offered.
    void answerDrop(const XSelectionRequestEvent& r) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = 0;
        if (r.target == XInternAtom(display_, "text/uri-list", False) && r.property) {
            XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(dropBytes_.data()),
                            int(dropBytes_.size()));
            reply.xselection.property = r.property;
        }
        XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    Plugin& p_;
    const EditOptions& o_;
    Display* display_ = nullptr;  // the host thread's
    Display* in_ = nullptr;       // the script's
    // Set and cleared by the host thread and read by the script's for its coordinates and
    // pictures.
    std::atomic<::Window> window_{0};
    Atom deleteAtom_ = 0, typeAtom_ = 0, menuAtom_ = 0, dialogAtom_ = 0;
    bool xtest_ = false;
    bool mapped_ = false;
    std::atomic<bool> closed_{false};
    std::atomic<bool> inPass_{false}, scriptDone_{false};
    std::atomic<unsigned long long> passes_{0};
    // Written by the script's thread and read by the host's after the join.
    std::string scriptError_;
    std::set<std::string> dialogs_;
    // Guards the drop request and its result, from dropWanted_ to dropError_.
    std::mutex dropMutex_;
    bool dropWanted_ = false, dropDone_ = false;
    int dropX_ = 0, dropY_ = 0;
    std::vector<std::string> dropFiles_;
    std::string dropError_;
    unsigned lastButton_ = 1;
    // The state of the exchange with the drop's target. It stays on the host thread, so it needs
    // no lock.
    int dndStatus_ = -1;
    bool dndFinished_ = false;
    std::string dropBytes_;
    std::vector<std::unique_ptr<DialogAnswer>> answers_;
};

}  // namespace

// Reads the whole script before anything is opened, so that a misspelt command on the last line
// fails at once and not after the rest has been played.
std::vector<ScriptCommand> parseScript(const std::string& text, const std::string& name) {
    // The least number of arguments for each command. play indexes some arguments without a test
    // and relies on these numbers, so a command added there needs its entry here.
    static const std::pair<const char*, int> kMinArgs[] = {
        {"move", 2}, {"press", 2}, {"release", 2}, {"click", 2}, {"double", 2}, {"drag", 4},   {"wheel", 3},
        {"key", 1},  {"text", 1},  {"wait", 1},    {"shot", 1},  {"drop", 3},   {"answer", 2}, {"dialog", 1}};
    std::vector<ScriptCommand> out;
    std::stringstream ss(text);
    int line = 0;
    for (std::string s; std::getline(ss, s);) {
        ++line;
        // Accepts scripts with Windows line ends.
        if (!s.empty() && s.back() == '\r') s.pop_back();
        std::stringstream words(s);
        ScriptCommand c;
        c.line = line;
        // Blank lines and comments give no command but are counted, so the line numbers in
        // messages match the file.
        if (!(words >> c.name) || c.name[0] == '#') continue;
        for (std::string w; words >> w;) c.args.push_back(w);
        int min = -1;
        for (auto& [n, m] : kMinArgs)
            if (c.name == n) min = m;
        if (min < 0)
            throw std::runtime_error(name + ":" + std::to_string(line) + ": unknown command \"" + c.name +
                                     "\"");
        if (int(c.args.size()) < min)
            throw std::runtime_error(name + ":" + std::to_string(line) + ": " + c.name + " needs " +
                                     std::to_string(min) + " arguments");
        out.push_back(std::move(c));
    }
    return out;
}

// Runs one editor session from start to end. The order matters: script and libraries first, as
// they can fail without side effects, then the plug-in with its state restored, then the window,
// and the audio last.
int edit(Plugin& p, const EditOptions& o) {
    std::vector<ScriptCommand> script;
    if (!o.script.empty()) {
        const auto bytes = readBytes(o.script);
        script = parseScript(std::string(bytes.begin(), bytes.end()), o.script);
    }
    xlib();  // a library missing is an error here, before anything opens
    // The script and the dialog watchers talk to the server from threads of their own.
    if (!script.empty()) XInitThreads();
    XSetErrorHandler(&onXError);
    vst2::AEffect* e = p.effect();
    if (!(e->flags & vst2::effFlagsHasEditor)) throw std::runtime_error("the plug-in has no editor");
    // Rate and block size are set before the plug-in is opened, so that it can ask for them while
    // it starts.
    p.sampleRate = o.rate;
    p.blockSize = o.block;
    p.transport.sampleRate = o.rate;
    p.open();
    if (!o.chunk.empty()) restoreState(p, o.chunk, false);
    g_stop = false;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // Made before the plug-in is resumed, so that a display that cannot be opened throws before
    // any audio runs.
    HostWindow host(p, o);
    p.processLevel = vst2::kVstProcessLevelRealtime;
    p.resume();
    int code = 0;
    {
        // The inner block ends the audio thread before the plug-in is suspended, so no block is
        // being processed at that point.
        AudioThread audio(p, o);
        code = host.run(script);
    }
    p.suspend();
    p.processLevel = vst2::kVstProcessLevelOffline;
    if (!o.saveChunk.empty()) {
        // The state is saved even when the run returned 1, and an empty chunk is an error, so that
        // no empty file is written.
        const auto bytes = p.getChunk();
        if (bytes.empty()) throw std::runtime_error("the plug-in gave no chunk");
        writeBytes(o.saveChunk, bytes);
    }
    return code;
}

}  // namespace vsthost
