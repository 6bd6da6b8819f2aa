// The X11 back end. One connection per process, opened with the first of
// our windows and closed after the last; events are read only from the
// pump and from modal loops on the user-interface thread.
#include "sys/win/FileDialog.h"
#include "sys/win/MessageDialog.h"
#include "sys/win/Selection.h"
#include "sys/win/Text.h"
#include "sys/win/TextDialog.h"
#include "sys/win/WindowBase.h"
// After our headers: Xlib defines None, Bool and Status as macros.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cairo.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#undef None
namespace {
// Replaces Xlib's None macro, which is undefined above because Button::None and DropEffect::None
// could not be written while it exists. As in Xlib, zero means no window, atom, cursor or
// property.
constexpr long kXNone = 0L;
}

namespace Sys::Win {

namespace {

class X11Window;

// An index into both kAtomNames and atoms_. XInternAtoms fills atoms_ in the order of the names,
// so a new entry goes at the same place in the enum and in the table, ahead of A_COUNT, which
// sizes both arrays. A slip of one place would give the later indexes the wrong atoms.
enum AtomIndex {
    A_WM_PROTOCOLS,
    A_WM_DELETE_WINDOW,
    A_NET_WM_NAME,
    A_NET_WM_WINDOW_TYPE,
    A_NET_WM_WINDOW_TYPE_DIALOG,
    A_NET_WM_WINDOW_TYPE_POPUP_MENU,
    A_UTF8_STRING,
    A_CLIPBOARD,
    A_TARGETS,
    A_MV_SELECTION,
    A_MV_QUIT,
    A_XdndAware,
    A_XdndEnter,
    A_XdndPosition,
    A_XdndStatus,
    A_XdndLeave,
    A_XdndDrop,
    A_XdndFinished,
    A_XdndSelection,
    A_XdndTypeList,
    A_XdndActionCopy,
    A_XdndActionMove,
    A_XdndActionLink,
    A_XdndProxy,
    A_WM_STATE,
    A_COUNT
};
const char* const kAtomNames[A_COUNT] = {"WM_PROTOCOLS",
                                         "WM_DELETE_WINDOW",
                                         "_NET_WM_NAME",
                                         "_NET_WM_WINDOW_TYPE",
                                         "_NET_WM_WINDOW_TYPE_DIALOG",
                                         "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                         "UTF8_STRING",
                                         "CLIPBOARD",
                                         "TARGETS",
                                         "_MV_SELECTION",
                                         "_MV_QUIT",
                                         "XdndAware",
                                         "XdndEnter",
                                         "XdndPosition",
                                         "XdndStatus",
                                         "XdndLeave",
                                         "XdndDrop",
                                         "XdndFinished",
                                         "XdndSelection",
                                         "XdndTypeList",
                                         "XdndActionCopy",
                                         "XdndActionMove",
                                         "XdndActionLink",
                                         "XdndProxy",
                                         "WM_STATE"};

// The XDND version announced on our windows, and the ceiling when we are the source: a target
// announcing 4 is spoken to as 4, one announcing 6 as 5.
constexpr long kXdndVersion = 5;

// Keeps Shift, Control and Mod1 (taken as Alt) from an X state word and drops the rest, such as
// the lock and button bits; WindowBase adds the held buttons from its own record. ShiftMask |
// ControlMask | Button1Mask thus gives kShift | kControl.
uint32_t modifiersOf(unsigned state) {
    return ((state & ShiftMask) ? kShift : 0) | ((state & ControlMask) ? kControl : 0) |
           ((state & Mod1Mask) ? kAlt : 0);
}

// The latest position of a burst: only the motion that follows straight
// on, of the same window where one is given. Motion queued past a press or
// a release stays behind it, or a drag that the client read late in one go
// would jump to its end before its press.
void takeFollowingMotion(Display* d, XEvent& ev, ::Window window = 0) {
    XEvent next;
    // XPeekEvent blocks on an empty queue, so the count comes first; QueuedAfterReading also takes
    // in what has reached the socket, without waiting. A caller holding motion A, with motion B, a
    // press and motion C queued, gets B; the press and C stay in their order.
    while (XEventsQueued(d, QueuedAfterReading) > 0) {
        XPeekEvent(d, &next);
        if (next.type != MotionNotify || (window && next.xany.window != window)) return;
        XNextEvent(d, &ev);
    }
}

// Owns the connection and what hangs on it. open connects on demand, and pump reads the events,
// which dispatch routes to an X11Window through windows_. The error handler only records ids; the
// pump turns them into lost windows afterwards. Selections, outgoing drags and the quit message
// use a utility window of their own, so they do not depend on the life of one particular window.
class X11Platform : public Platform {
  public:
    ~X11Platform() override;
    std::unique_ptr<Window> open(const WindowSpec& spec, WindowListener& listener) override;
    void pump() override;
    bool hasDisplay() const override { return display_ != nullptr; }
    bool isOurWindow(uintptr_t id) const override { return windows_.count(::Window(id)) != 0; }
    Window* windowOf(uintptr_t id) const override;
    // Empty without a connection; otherwise the default screen as a whole, not a single monitor.
    Rect screen() const override {
        if (!display_) return {};
        const int s = DefaultScreen(display_);
        return Rect{0, 0, DisplayWidth(display_, s), DisplayHeight(display_, s)};
    }
    void postQuit() override;
    // A steady clock does not step back, which the double-click test and the deadlines in
    // clipboardText and doDrag rely on. Its values cannot be compared with the times in X events.
    uint64_t now() const override {
        using namespace std::chrono;
        return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void setClipboardText(const std::u16string& text) override;
    std::optional<std::u16string> clipboardText() override;
    DropEffect doDrag(Window& source, const DragData& data) override;
    Answer ask(const Question& q) override;

    // For the windows.
    Display* display() const { return display_; }
    Atom atom(AtomIndex i) const { return atoms_[i]; }
    ::Cursor xcursor(Cursor c);
    XIM im() const { return im_; }
    void added(X11Window* w);
    void removed(X11Window* w);
    ::Window topLevelOf(::Window w) const;
    // The popup that holds the grab: a capture of a click that opened it
    // (a combo box's list) must not take the grab away from it.
    ::Window popupGrab = 0;

  protected:
    void waitForEvents(uint32_t ms) override;

  private:
    static int onError(Display* d, XErrorEvent* e);
    bool connect();
    void disconnect();
    void dispatch(XEvent& ev);
    void handleLostWindows();
    void answerRequest(const XSelectionRequestEvent& r);
    std::vector<std::string> offeredTypes(::Window source, const long* l);
    void xdndMessage(X11Window* w, const XClientMessageEvent& m);
    void sendClient(::Window to, Atom type, long l0, long l1, long l2, long l3, long l4);
    std::string atomName(Atom a) const;
    bool readProperty(::Window w, Atom prop, std::string& out);
    ::Window dndTargetAt(int rootX, int rootY, long& version);
    void takeDropsOf(::Window child, ::Window parent);
    void releaseDropsOf(::Window child);

    // Null while disconnected, which many methods test first. disconnect also drops what belongs
    // to the connection: cursors, input method, utility window and clipboard.
    Display* display_ = nullptr;
    ::Window utility_ = 0;
    // Stays null when no input method opens; windows then have no ic_ and their keys are read with
    // XLookupString.
    XIM im_ = nullptr;
    Atom atoms_[A_COUNT] = {};
    std::map<Cursor, ::Cursor> cursors_;
    // Does not own the windows: each enters itself in its constructor and leaves in its
    // destructor. Loops that call listeners look an id up again before each use, since a listener
    // may have destroyed the window.
    std::map<::Window, X11Window*> windows_;
    // Ids named by BadWindow and BadDrawable errors, waiting for handleLostWindows or for the
    // check in open. The handler only notes them, because Xlib forbids it to send requests on the
    // display.
    std::set<unsigned long> errorIds_;
    // The depth of nested pumps. Above zero it keeps removed, open and ask from closing the
    // connection under a pump that is still reading from it.
    int pumping_ = 0;
    XErrorHandler previousHandler_ = nullptr;

    // The clipboard while we own it.
    SelectionData clipboard_;
    // Set from the server's answer after a claim and cleared by SelectionClear; clipboard_ is used
    // only while this is true.
    bool ownClipboard_ = false;
    // A drag we are the source of.
    SelectionData dragOut_;
    // While true, answerRequest serves dragOut_, a second doDrag is refused, and the connection
    // stays open even without windows.
    bool dragging_ = false;
    // Host top levels that take no drops of their own pass them to our child
    // window through XdndProxy: drag sources look only at top levels.
    std::map<::Window, ::Window> proxied_;
    // A drag over one of our windows from another client; answerAs is the
    // window the source talks to (the host's top level when proxied).
    struct Incoming {
        ::Window source = 0, target = 0, answerAs = 0;
        // Names of the types the source offers; at the drop, one of them is picked and asked for.
        std::vector<std::string> types;
        DragData announce;
        // The listener's latest answer, reported to the source in XdndStatus. None at the time of
        // the drop means that no data is fetched.
        DropEffect effect = DropEffect::None;
        Point pos;
        // Whether the listener was told of the drag by onDragEnter and still has to hear how it
        // ends. A drag that comes through a host's top level can be under way without being over
        // our window.
        bool entered = false;
    } in_;
};

// An Xlib error handler gets no user pointer, so onError finds the platform here. x11Platform sets
// it before handing the object out, hence before connect can install the handler.
X11Platform* s_platform = nullptr;

// The window manager keeps the window at this size.
void fixSize(Display* d, ::Window id, int w, int h) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PMinSize | PMaxSize;
    // An equal minimum and maximum leave a single permitted size; zero and negative sizes count as
    // 1.
    hints->min_width = hints->max_width = std::max(1, w);
    hints->min_height = hints->max_height = std::max(1, h);
    XSetWMNormalHints(d, id, hints);
    XFree(hints);
}

// One X window with the state that WindowBase does not know: grabs, the input context, a focus
// request waiting for the map, and exposed areas. The base reaches the server through present and
// resizeNative; dispatch reports back through exposed, configured, mapped and destroyedByServer.
// Methods such as move, show and setTitle test alive_ first, since requests for a vanished id
// would only bring errors.
class X11Window : public WindowBase {
  public:
    X11Window(X11Platform& p, const WindowSpec& spec, WindowListener& l, ::Window id, int depth)
        : WindowBase(p, spec, l), x_(p), id_(id), exposed_(cairo_region_create()) {
        gc_ = XCreateGC(p.display(), id, 0, nullptr);
        depth_ = depth;
        // XIMPreeditNothing and XIMStatusNothing leave the display of a composition to the input
        // method, so this window draws none of it.
        if (p.im()) {
            ic_ = XCreateIC(p.im(), XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, id,
                            XNFocusWindow, id, nullptr);
        }
        pos_ = Point{spec.rect.x, spec.rect.y};
        p.added(this);
    }
    ~X11Window() override {
        if (ic_) XDestroyIC(ic_);
        XFreeGC(x_.display(), gc_);
        cairo_region_destroy(exposed_);
        if (x_.popupGrab == id_) x_.popupGrab = 0;
        // Gone when the editor's close returns: the host may destroy its
        // own window next.
        if (!destroyed_) XDestroyWindow(x_.display(), id_);
        // The round trip also brings in errors of the requests above while the connection is still
        // open and onError still installed.
        XSync(x_.display(), False);
        // Has to come last: if this was the only window, removed may close the display, and no
        // further Xlib call would be valid here.
        x_.removed(this);
    }
    uintptr_t nativeId() const override { return id_; }
    void move(Point p) override {
        pos_ = p;
        if (alive_) XMoveWindow(x_.display(), id_, p.x, p.y);
    }
    void show(bool v) override {
        if (!alive_) return;
        // Set before the server answers; MapNotify confirms it later through mapped. A takeFocus
        // right after show reads it to know that a map is on its way.
        visible_ = v;
        if (v) {
            XMapRaised(x_.display(), id_);
            // While the window is hidden, update uses up the dirty region without copying it to
            // the screen, so showing the window asks for the whole area again.
            invalidateAll();
        } else {
            XUnmapWindow(x_.display(), id_);
        }
    }
    void setTitle(const std::string& t) override {
        if (!alive_) return;
        // XStoreName serves window managers that read only the older property; the one below
        // carries the title as UTF-8, with its length in bytes.
        XStoreName(x_.display(), id_, t.c_str());
        XChangeProperty(x_.display(), id_, x_.atom(A_NET_WM_NAME), x_.atom(A_UTF8_STRING), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
    }
    void setCursor(Cursor c) override {
        cursor_ = c;
        if (alive_) XDefineCursor(x_.display(), id_, x_.xcursor(c));
    }
    void takeFocus() override {
        // Focus on an unmapped window is an error: wait for the map.
        if (!alive_) return;
        // A request between show and MapNotify is kept in focusOnMap_ and carried out by mapped;
        // one made while the window is hidden is dropped, as visible_ is false then.
        if (mapped_)
            XSetInputFocus(x_.display(), id_, RevertToParent, CurrentTime);
        else
            focusOnMap_ = visible_;
    }
    bool grab() override {
        if (!alive_ || !visible_) return false;
        // Only another popup may take over from the one in popupGrab. Windows of other kinds get
        // false until that popup releases its grab or is destroyed.
        if (kind_ != WindowKind::Popup && x_.popupGrab && x_.popupGrab != id_) return false;
        const unsigned mask =
            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
        // owner_events is False, so presses anywhere on the screen are reported to this window,
        // relative to its origin; that is how a popup hears of clicks outside it. popupGrab is
        // recorded only once the server has granted the pointer.
        if (XGrabPointer(x_.display(), id_, False, mask, GrabModeAsync, GrabModeAsync, kXNone, kXNone,
                         CurrentTime) != GrabSuccess)
            return false;
        XGrabKeyboard(x_.display(), id_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        grabbed_ = true;
        if (kind_ == WindowKind::Popup) x_.popupGrab = id_;
        return true;
    }
    void releaseGrab() override {
        // Ungrabbing acts on the whole connection, so a call on a window that never took a grab
        // has to leave another window's grab alone.
        if (!grabbed_) return;
        grabbed_ = false;
        if (x_.popupGrab == id_) x_.popupGrab = 0;
        XUngrabPointer(x_.display(), CurrentTime);
        XUngrabKeyboard(x_.display(), CurrentTime);
        // Sent at once, so the pointer is free even if the caller goes on working without reading
        // events.
        XFlush(x_.display());
    }
    Point toScreen(Point p) const override {
        int rx = 0, ry = 0;
        ::Window child;
        if (alive_)
            XTranslateCoordinates(x_.display(), id_, DefaultRootWindow(x_.display()), p.x, p.y, &rx, &ry,
                                  &child);
        return Point{rx, ry};
    }

    void exposed(const XExposeEvent& e) {
        cairo_rectangle_int_t r{e.x, e.y, e.width, e.height};
        // Kept apart from dirty_: exposed pixels are still right in the back buffer and need a
        // copy, not another onDraw.
        cairo_region_union_rectangle(exposed_, &r);
    }
    // Redraws what is dirty and copies what was exposed.
    void refresh() {
        if (!alive_) return;
        // update goes first, so that the copy of the exposed area takes freshly drawn pixels. The
        // region is emptied even while the window is hidden, since show makes everything dirty
        // again.
        update();
        if (!cairo_region_is_empty(exposed_) && visible_) present(exposed_);
        cairo_region_destroy(exposed_);
        exposed_ = cairo_region_create();
    }
    void destroyedByServer() {
        // The id no longer exists, so the destructor must not send XDestroyWindow for it.
        destroyed_ = true;
        lost();
    }
    void configured(int w, int h) {
        // ConfigureNotify also follows mere moves, and it echoes our own resizeNative, for which
        // resize has already stored the size; both end here.
        if (w == width_ && h == height_) return;
        sizeChanged(w, h);
    }
    void mapped(bool m) {
        mapped_ = m;
        visible_ = m;
        if (m && focusOnMap_) {
            // Cleared before takeFocus, which now finds mapped_ true and sets the focus instead of
            // postponing it again.
            focusOnMap_ = false;
            takeFocus();
        }
    }
    XIC ic() const { return ic_; }

  protected:
    void present(const cairo_region_t* area) override {
        // The back buffer goes to the window as it is: 32-bit pixels in the
        // machine's byte order, the layout of 24- and 32-bit true-colour visuals.
        XImage img{};
        // The image is only a header on the stack around cairo's own pixels. Nothing is copied,
        // and XDestroyImage must not be called on it, as that would free memory cairo owns.
        img.width = width_;
        img.height = height_;
        img.format = ZPixmap;
        img.data = reinterpret_cast<char*>(cairo_image_surface_get_data(buffer_));
        const uint32_t one = 1;
        // Looks at the first byte of the number 1: it is 1 on a little-endian machine, which gives
        // LSBFirst, and 0 on a big-endian one, which gives MSBFirst.
        img.byte_order = *reinterpret_cast<const unsigned char*>(&one) ? LSBFirst : MSBFirst;
        img.bitmap_unit = 32;
        img.bitmap_bit_order = img.byte_order;
        img.bitmap_pad = 32;
        img.depth = depth_;
        // Cairo's own row length, which may be more than four bytes times the width.
        img.bytes_per_line = cairo_image_surface_get_stride(buffer_);
        img.bits_per_pixel = 32;
        img.red_mask = 0xFF0000;
        img.green_mask = 0xFF00;
        img.blue_mask = 0xFF;
        // XInitImage checks the fields set above and fills in the image's functions, so it follows
        // them. A surface in an error state has no data, and the copy is then skipped.
        if (!img.data || !XInitImage(&img)) return;
        const int n = cairo_region_num_rectangles(area);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(area, i, &r);
            // Source and destination use the same coordinates, because buffer and window share one
            // origin.
            XPutImage(x_.display(), id_, gc_, &img, r.x, r.y, r.x, r.y, unsigned(r.width),
                      unsigned(r.height));
        }
    }
    void resizeNative(int w, int h) override {
        // The limits move first; with the old minimum and maximum still in force, the window
        // manager could refuse the new size.
        if (fixed_) fixSize(x_.display(), id_, w, h);
        XResizeWindow(x_.display(), id_, unsigned(w), unsigned(h));
    }

  public:
    bool fixed_ = false;  // a dialog the window manager keeps at its size

  private:
    X11Platform& x_;
    ::Window id_;
    GC gc_;
    int depth_ = 24;
    cairo_region_t* exposed_;
    XIC ic_ = nullptr;
    Point pos_;
    bool destroyed_ = false;
    bool grabbed_ = false;
    bool mapped_ = false;
    bool focusOnMap_ = false;
};

X11Platform::~X11Platform() {
    if (display_) disconnect();
}

int X11Platform::onError(Display* d, XErrorEvent* e) {
    // Errors on our connection end the window they name, never the process;
    // the host's go to the handler it had.
    if (s_platform && d == s_platform->display_) {
        // Other errors on our connection are ignored. A recorded id is matched against windows_
        // later; one that is not ours, such as a host's top level, finds no entry there.
        if (e->error_code == BadWindow || e->error_code == BadDrawable)
            s_platform->errorIds_.insert(e->resourceid);
        return 0;
    }
    if (s_platform && s_platform->previousHandler_) return s_platform->previousHandler_(d, e);
    return 0;
}

bool X11Platform::connect() {
    if (display_) return true;
    display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    // The handler is shared by the whole process, so the previous one is kept, both to pass on
    // errors of other connections and to be put back by disconnect.
    previousHandler_ = XSetErrorHandler(&X11Platform::onError);
    // A held key repeats its press alone, so a hold is not read as taps.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display_, True, &detectable);
    // Fetches all the atoms in one call; False creates those the server does not know yet.
    XInternAtoms(display_, const_cast<char**>(kAtomNames), A_COUNT, False, atoms_);
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    // An InputOnly window of one pixel that is never mapped. It owns the selections, receives
    // converted clipboard data and the quit message, and is the source named in our XDND messages.
    utility_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent,
                             InputOnly, nullptr, CWEventMask, &a);
    // XOpenIM uses the locale modifiers in force when it is called, so they are set before it. A
    // null im_ does not make connect fail.
    XSetLocaleModifiers("");
    im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    return true;
}

void X11Platform::disconnect() {
    if (!display_) return;
    for (auto& [c, xc] : cursors_) XFreeCursor(display_, xc);
    cursors_.clear();
    if (im_) XCloseIM(im_);
    im_ = nullptr;
    XDestroyWindow(display_, utility_);
    utility_ = 0;
    // The text lives in this process and not in the server, so it can no longer be offered once
    // the connection goes.
    ownClipboard_ = false;
    clipboard_ = {};
    // Brings in late errors while onError is still installed; after the handler is put back they
    // would go to the host's.
    XSync(display_, False);
    errorIds_.clear();
    // Put the host's handler back unless someone installed another since.
    XErrorHandler ours = XSetErrorHandler(previousHandler_);
    if (ours != &X11Platform::onError) XSetErrorHandler(ours);
    XCloseDisplay(display_);
    display_ = nullptr;
}

void X11Platform::added(X11Window* w) {
    windows_[::Window(w->nativeId())] = w;
}

void X11Platform::removed(X11Window* w) {
    // Otherwise the properties on the host's top level would go on naming a window that no longer
    // exists.
    releaseDropsOf(::Window(w->nativeId()));
    windows_.erase(::Window(w->nativeId()));
    // Forgets a drag that was over this window, so nothing later is matched to its dead id.
    if (in_.target == ::Window(w->nativeId())) in_ = Incoming{};
    // During a pump or a drag the connection stays, and the outermost pump closes it at its end
    // instead.
    if (windows_.empty() && pumping_ == 0 && !dragging_) disconnect();
}

::Cursor X11Platform::xcursor(Cursor c) {
    auto it = cursors_.find(c);
    if (it != cursors_.end()) return it->second;
    unsigned shape = XC_left_ptr;
    switch (c) {
        case Cursor::Arrow:
            shape = XC_left_ptr;
            break;
        case Cursor::Wait:
            shape = XC_watch;
            break;
        case Cursor::SizeWE:
            shape = XC_sb_h_double_arrow;
            break;
        case Cursor::SizeNS:
            shape = XC_sb_v_double_arrow;
            break;
        case Cursor::SizeAll:
            shape = XC_fleur;
            break;
        // The X cursor font has no two-headed diagonal arrows, so a corner shape serves for each
        // diagonal.
        case Cursor::SizeNESW:
            shape = XC_bottom_left_corner;
            break;
        case Cursor::SizeNWSE:
            shape = XC_bottom_right_corner;
            break;
        case Cursor::NotAllowed:
            shape = XC_X_cursor;
            break;
        case Cursor::Hand:
            shape = XC_hand2;
            break;
        case Cursor::Text:
            shape = XC_xterm;
            break;
    }
    const ::Cursor xc = XCreateFontCursor(display_, shape);
    cursors_[c] = xc;
    return xc;
}

::Window X11Platform::topLevelOf(::Window w) const {
    // The ancestor just below the root: a dialog is transient for the host's window.
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        // Each pass is one round trip and climbs one level. If the query fails, for example
        // because the window has just gone, the last window reached is the answer.
        if (!XQueryTree(display_, w, &root, &parent, &children, &n)) return w;
        if (children) XFree(children);
        if (parent == root || parent == 0) return w;
        w = parent;
    }
}

void X11Platform::takeDropsOf(::Window child, ::Window parent) {
    // The window a drag source asks: the host's client window (the highest
    // with WM_STATE), else the ancestor just below the root.
    ::Window top = 0, w = parent;
    // Climbs from parent towards the root, at most 64 levels. Each window with WM_STATE overwrites
    // top, so the highest one wins; if none has it, the last window below the root is taken.
    for (int depth = 0; depth < 64 && w; ++depth) {
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display_, w, &root, &up, &children, &n)) return;
        if (children) XFree(children);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // A length of zero fetches no data: the returned type alone tells whether the property
        // exists.
        if (XGetWindowProperty(display_, w, atoms_[A_WM_STATE], 0, 0, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            type != kXNone)
            top = w;
        if (data) XFree(data);
        if (up == root || up == 0) {
            if (!top) top = w;
            break;
        }
        w = up;
    }
    // One of our own windows announces drops by itself, and a top level that already passes them
    // to a child keeps that child until releaseDropsOf.
    if (!top || windows_.count(top) || proxied_.count(top)) return;
    // A host that takes drops itself keeps them.
    for (Atom a : {atoms_[A_XdndAware], atoms_[A_XdndProxy]}) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has = XGetWindowProperty(display_, top, a, 0, 1, False, AnyPropertyType, &type, &format,
                                            &count, &after, &data) == Success &&
                         type != kXNone;
        if (data) XFree(data);
        if (has) return;
    }
    // Xlib takes data of format 32 as an array of long, even where a long has 64 bits; an int here
    // would be read past its end.
    const long aware = kXdndVersion;
    // The proxy also names itself in its own XdndProxy. Sources compare the two to tell a living
    // proxy from a stale id left behind on a top level.
    XChangeProperty(display_, child, atoms_[A_XdndProxy], XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&child), 1);
    XChangeProperty(display_, top, atoms_[A_XdndProxy], XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&child), 1);
    XChangeProperty(display_, top, atoms_[A_XdndAware], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&aware), 1);
    proxied_[top] = child;
}

void X11Platform::releaseDropsOf(::Window child) {
    for (auto it = proxied_.begin(); it != proxied_.end();) {
        if (it->second != child) {
            ++it;
            continue;
        }
        // The host may have gone first: errors on its id are ignored.
        XDeleteProperty(display_, it->first, atoms_[A_XdndProxy]);
        XDeleteProperty(display_, it->first, atoms_[A_XdndAware]);
        it = proxied_.erase(it);
        // The error of a host window that has already gone arrives here, while onError is in place
        // to take it.
        XSync(display_, False);
    }
}

std::unique_ptr<Window> X11Platform::open(const WindowSpec& spec, WindowListener& listener) {
    if (!connect()) {
        const char* name = std::getenv("DISPLAY");
        throw OpenError(std::string("Cannot open display \"") + (name ? name : "") + "\"");
    }
    // For each throw below: closes the connection if no window and no pump uses it. A connection
    // that serves other windows stays as it is.
    struct CloseIfUnused {
        X11Platform& p;
        bool keep = false;
        ~CloseIfUnused() {
            if (!keep && p.windows_.empty() && p.pumping_ == 0) p.disconnect();
        }
    } guard{*this};

    const ::Window root = DefaultRootWindow(display_);
    ::Window parent = root;
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    int depth = DefaultDepth(display_, DefaultScreen(display_));
    if (spec.kind == WindowKind::Child) {
        XWindowAttributes pa{};
        // Without this, an old error naming the same parent would fail the check after the XSync
        // below.
        errorIds_.clear();
        if (spec.parent == 0 || !XGetWindowAttributes(display_, ::Window(spec.parent), &pa))
            throw OpenError("The parent window " + std::to_string(spec.parent) + " does not exist");
        parent = ::Window(spec.parent);
        visual = pa.visual;
        depth = pa.depth;
    }
    // present sends 32-bit pixels with fixed masks and converts nothing, so a visual with another
    // layout is turned away before a window exists.
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF)
        throw OpenError("The display's colour format (depth " + std::to_string(depth) + ") is not supported");
    XSetWindowAttributes a{};
    // Without a background the server does not paint exposed areas itself, which would flash
    // before present. NorthWestGravity keeps the old pixels at the top left during a resize.
    a.background_pixmap = kXNone;
    a.bit_gravity = NorthWestGravity;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask;
    // Popups bypass the window manager, so they get no frame and appear exactly where they are
    // placed.
    a.override_redirect = spec.kind == WindowKind::Popup ? True : False;
    unsigned long mask = CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect;
    const int w = std::max(1, spec.rect.width), h = std::max(1, spec.rect.height);
    // A child takes depth and visual from its parent; with others, the server would demand a
    // border and a colormap of its own for it.
    const ::Window id =
        XCreateWindow(display_, parent, spec.rect.x, spec.rect.y, unsigned(w), unsigned(h), 0, CopyFromParent,
                      InputOutput, spec.kind == WindowKind::Child ? CopyFromParent : visual, mask, &a);
    // XCreateWindow returns an id at once, whether or not the server accepts the request. The
    // round trip brings a failure into errorIds_, under the parent's id or the new one.
    XSync(display_, False);
    if (!id || errorIds_.count(parent) || errorIds_.count(id)) {
        errorIds_.clear();
        if (id) XDestroyWindow(display_, id);
        XSync(display_, False);
        throw OpenError("Could not open window");
    }
    const long aware = kXdndVersion;
    XChangeProperty(display_, id, atoms_[A_XdndAware], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&aware), 1);
    if (spec.kind == WindowKind::Dialog || spec.kind == WindowKind::TopLevel) {
        // Makes the window manager send a message for its close button instead of cutting the
        // connection; dispatch turns it into onCloseRequest.
        Atom del = atoms_[A_WM_DELETE_WINDOW];
        XSetWMProtocols(display_, id, &del, 1);
    }
    if (spec.kind == WindowKind::Dialog || spec.kind == WindowKind::Popup) {
        const Atom type = atoms_[spec.kind == WindowKind::Dialog ? A_NET_WM_WINDOW_TYPE_DIALOG
                                                                 : A_NET_WM_WINDOW_TYPE_POPUP_MENU];
        XChangeProperty(display_, id, atoms_[A_NET_WM_WINDOW_TYPE], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        // The hint has to name a top-level window, while the owner may be a child embedded in a
        // host's window.
        if (spec.owner && spec.owner->alive())
            XSetTransientForHint(display_, id, topLevelOf(::Window(spec.owner->nativeId())));
    }
    if (spec.kind == WindowKind::Dialog && (spec.fixedSize || !spec.closable)) {
        // Motif hints: the functions the window manager offers.
        constexpr long kFunctions = 1, kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
        // A fixed dialog that can be closed gets 4 | 8 | 32 = 44; a resizable one that cannot gets
        // 4 | 8 | 2 | 16 = 30. The first entry says that only the functions field is filled in.
        long hints[5] = {
            kFunctions,
            kMove | kMinimize | (spec.fixedSize ? 0L : kResize | kMaximize) | (spec.closable ? kClose : 0L),
            0, 0, 0};
        const Atom motif = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
        XChangeProperty(display_, id, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(hints), 5);
    }
    if (spec.kind == WindowKind::Dialog && spec.fixedSize) fixSize(display_, id, w, h);
    auto win = std::make_unique<X11Window>(*this, spec, listener, id, depth);
    win->fixed_ = spec.kind == WindowKind::Dialog && spec.fixedSize;
    // From here on win owns the X window: if something below throws, its destructor destroys it
    // and, through removed, closes an unused connection.
    guard.keep = true;
    if (!spec.title.empty()) win->setTitle(spec.title);
    if (win->ic()) {
        long filter = 0;
        XGetICValues(win->ic(), XNFilterEvents, &filter, nullptr);
        // The input method may need events that we do not select. XSelectInput replaces the whole
        // mask, so ours has to be repeated.
        XSelectInput(display_, id, a.event_mask | filter);
    }
    if (spec.kind == WindowKind::Child) {
        takeDropsOf(id, ::Window(spec.parent));
        // A child is shown at once; the other kinds stay unmapped until show is called on them.
        win->show(true);
    }
    XFlush(display_);
    return win;
}

Window* X11Platform::windowOf(uintptr_t id) const {
    auto it = windows_.find(::Window(id));
    return it == windows_.end() ? nullptr : it->second;
}

void X11Platform::handleLostWindows() {
    if (errorIds_.empty()) return;
    std::set<unsigned long> ids;
    // Swapped out before a listener runs, because onLost may destroy windows or cause further
    // errors. New ids wait for the next call, and each id is looked up afresh.
    ids.swap(errorIds_);
    for (unsigned long id : ids) {
        auto it = windows_.find(::Window(id));
        if (it != windows_.end()) it->second->lost();
    }
}

void X11Platform::pump() {
    ++pumping_;
    // Counts down on every way out of pump, exceptions from listeners included; a depth left too
    // high would keep the connection open for good.
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{pumping_};
    if (display_) {
        while (display_ && XPending(display_)) {
            XEvent ev;
            XNextEvent(display_, &ev);
            dispatch(ev);
        }
        // Comes before painting, so refresh skips the windows that the errors have ended.
        handleLostWindows();
    }
    // Timers run before the windows are refreshed, so what they invalidate is painted in the same
    // pass.
    serviceTimers(0);
    std::vector<::Window> ids;
    // Painting goes by a copy of the ids: onDraw may open or destroy windows, which would upset a
    // loop over windows_ itself.
    for (auto& [id, w] : windows_) ids.push_back(id);
    for (::Window id : ids) {
        auto it = windows_.find(id);
        if (it != windows_.end()) it->second->refresh();
    }
    if (display_) {
        handleLostWindows();
        XFlush(display_);
    }
    // A nested pump leaves the display alone, because the loops above it still use it.
    if (pumping_ == 1 && windows_.empty() && display_ && !dragging_) disconnect();
}

void X11Platform::waitForEvents(uint32_t ms) {
    if (!display_) {
        // Without a descriptor, poll is just a sleep of ms milliseconds.
        poll(nullptr, 0, int(ms));
        return;
    }
    // Events that Xlib has already read sit in its queue, where poll cannot see them, so they are
    // looked for first. XPending also sends off our waiting requests.
    if (XPending(display_)) return;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, int(ms));
}

void X11Platform::postQuit() {
    if (!display_) {
        queueQuit();
        return;
    }
    // Goes through the server, so that a poll in waitForEvents or doDrag wakes up; queueQuit is
    // called when the message comes back.
    sendClient(utility_, atoms_[A_MV_QUIT], 0, 0, 0, 0, 0);
    XFlush(display_);
}

void X11Platform::sendClient(::Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = to;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    // With no event mask the server delivers to the client that created the window, whatever that
    // client has selected. Drag partners and our own utility window are both reached this way.
    XSendEvent(display_, to, False, NoEventMask, &ev);
}

std::string X11Platform::atomName(Atom a) const {
    // No atom gives an empty name, and so does one the server does not know; the error of the
    // latter ends in onError.
    if (!a) return {};
    char* n = XGetAtomName(display_, a);
    if (!n) return {};
    std::string s = n;
    XFree(n);
    return s;
}

bool X11Platform::readProperty(::Window w, Atom prop, std::string& out) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length below counts units of 32 bits: 4 << 20 of them are 16 MB. True deletes the
    // property once it has been read to its end, so the next transfer starts without old data.
    out.clear();
    // At most 16 MB; larger transfers (INCR) are not taken.
    if (XGetWindowProperty(display_, w, prop, 0, 4 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success)
        return false;
    if (data) {
        if (format == 8) out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    // A property that does not exist has format 0 and gives false; an existing empty one of format
    // 8 gives true and an empty string.
    return format == 8;
}

void X11Platform::answerRequest(const XSelectionRequestEvent& r) {
    const SelectionData* d = nullptr;
    // Data is served only for a selection we still hold; for others d stays null and the request
    // is refused.
    if (r.selection == atoms_[A_CLIPBOARD] && ownClipboard_) d = &clipboard_;
    if (r.selection == atoms_[A_XdndSelection] && dragging_) d = &dragOut_;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    // No property in the reply means a refusal. It stays that way when we hold no data or cannot
    // give the type asked for.
    reply.xselection.property = kXNone;
    const Atom prop = r.property ? r.property : r.target;  // obsolete clients give none
    if (d) {
        // TARGETS asks which types can be had, and the answer lists TARGETS itself as well.
        if (r.target == atoms_[A_TARGETS]) {
            std::vector<Atom> list{atoms_[A_TARGETS]};
            for (const std::string& t : selectionTargets(*d))
                list.push_back(XInternAtom(display_, t.c_str(), False));
            // Written before the reply goes out, because the requestor reads the property as soon
            // as SelectionNotify arrives.
            XChangeProperty(display_, r.requestor, prop, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
            reply.xselection.property = prop;
        } else if (auto bytes = selectionBytes(atomName(r.target), *d)) {
            XChangeProperty(display_, r.requestor, prop, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes->data()), int(bytes->size()));
            reply.xselection.property = prop;
        }
    }
    XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
}

void X11Platform::setClipboardText(const std::u16string& text) {
    if (!display_) return;  // no window of ours: nothing to own it with
    clipboard_ = SelectionData{{}, text, true};
    XSetSelectionOwner(display_, atoms_[A_CLIPBOARD], utility_, CurrentTime);
    // XSetSelectionOwner reports no result, so the server is asked who owns the clipboard now. The
    // text itself stays here until answerRequest hands it out.
    ownClipboard_ = XGetSelectionOwner(display_, atoms_[A_CLIPBOARD]) == utility_;
}

std::optional<std::u16string> X11Platform::clipboardText() {
    if (!display_) return std::nullopt;
    // Our own text is returned directly. The wait below takes only SelectionNotify from the queue,
    // so a request to ourselves would lie there unanswered until the second was over.
    if (ownClipboard_) return clipboard_.text;
    if (XGetSelectionOwner(display_, atoms_[A_CLIPBOARD]) == 0) return std::nullopt;
    // UTF8_STRING comes first, and STRING serves owners that lack it. A refusal moves on to the
    // next type, but silence gives up at once, so a mute owner costs one second and not two.
    for (const char* target : {"UTF8_STRING", "STRING"}) {
        const Atom t = XInternAtom(display_, target, False);
        XConvertSelection(display_, atoms_[A_CLIPBOARD], t, atoms_[A_MV_SELECTION], utility_, CurrentTime);
        XFlush(display_);
        // Waits for the owner's answer, at most a second; other events stay queued.
        const uint64_t end = now() + 1000;
        XEvent ev;
        bool got = false;
        while (!(got = XCheckTypedWindowEvent(display_, utility_, SelectionNotify, &ev)) && now() < end) {
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        if (!got) return std::nullopt;
        if (ev.xselection.property == kXNone) continue;
        std::string bytes;
        if (!readProperty(utility_, atoms_[A_MV_SELECTION], bytes)) continue;
        SelectionData d;
        readSelection(target, bytes, d);
        return d.text;
    }
    return std::nullopt;
}

std::vector<std::string> X11Platform::offeredTypes(::Window source, const long* l) {
    std::vector<std::string> types;
    // Bit 0 of the second word says that there are more than three types; they are then listed in
    // a property on the source's window, of which up to 256 are read. Otherwise the last three
    // words hold them, with zero for an unused place.
    if (l[1] & 1) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, source, atoms_[A_XdndTypeList], 0, 256, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            if (format == 32) {
                // Data of format 32 arrives as an array of long, the size of an Atom.
                const auto* atoms = reinterpret_cast<const Atom*>(data);
                for (unsigned long i = 0; i < count; ++i) types.push_back(atomName(atoms[i]));
            }
            XFree(data);
        }
    } else {
        for (int i = 2; i < 5; ++i)
            if (l[i]) types.push_back(atomName(Atom(l[i])));
    }
    return types;
}

Atom actionAtom(const Atom* atoms, DropEffect e) {
    switch (e) {
        case DropEffect::Move:
            return atoms[A_XdndActionMove];
        case DropEffect::Link:
            return atoms[A_XdndActionLink];
        // Copy also comes out for None, but callers use the result only after checking that the
        // drop was accepted.
        default:
            return atoms[A_XdndActionCopy];
    }
}

void X11Platform::xdndMessage(X11Window* w, const XClientMessageEvent& m) {
    const long* l = m.data.l;
    const ::Window target = ::Window(w->nativeId());
    if (m.message_type == atoms_[A_XdndEnter]) {
        // A new drag starts from nothing, even if the last one ended without XdndLeave or
        // XdndDrop. answerAs keeps the window the message was addressed to, which differs from
        // target when it came through a host's top level.
        in_ = Incoming{};
        in_.source = ::Window(l[0]);
        in_.target = target;
        in_.answerAs = m.window;
        in_.types = offeredTypes(in_.source, l);
        for (const std::string& t : in_.types) {
            if (t == "text/uri-list") in_.announce.types |= DragData::kFiles;
            // The comparison with the beginning also accepts types with parameters, such as
            // text/plain;charset=utf-8.
            if (t == "UTF8_STRING" || t == "STRING" || t.rfind("text/plain", 0) == 0)
                in_.announce.types |= DragData::kText;
        }
        return;
    }
    // Messages of a drag that is already over, or that belongs to another source or window, are
    // ignored.
    if (in_.target != target || ::Window(l[0]) != in_.source) return;
    // XDND tells no keys: the pointer's state does.
    auto heldModifiers = [this] {
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return modifiersOf(mask);
    };
    if (m.message_type == atoms_[A_XdndPosition]) {
        in_.announce.modifiers = heldModifiers();
        int x = 0, y = 0;
        ::Window child;
        // The word packs root coordinates, with x in the upper 16 bits: 300, 200 arrives as 300 *
        // 65536 + 200 = 19661000. They are then converted to our window's own coordinates.
        XTranslateCoordinates(display_, DefaultRootWindow(display_), target, int((l[2] >> 16) & 0xFFFF),
                              int(l[2] & 0xFFFF), &x, &y, &child);
        in_.pos = Point{x, y};
        // Through the host's top level the pointer may be beside our window.
        const bool inside = x >= 0 && y >= 0 && x < w->width() && y < w->height();
        // The source goes on getting its status while the pointer is outside, with no effect in
        // it; when the pointer returns, the listener gets a new onDragEnter.
        if (!inside && in_.entered) {
            in_.entered = false;
            w->listener().onDragLeave();
        }
        if (!w->inputEnabled() || !w->alive() || !inside) {
            in_.effect = DropEffect::None;
        } else if (!in_.entered) {
            in_.entered = true;
            in_.effect = w->listener().onDragEnter(in_.announce, in_.pos);
        } else {
            in_.effect = w->listener().onDragMove(in_.announce, in_.pos);
        }
        const bool accept = in_.effect != DropEffect::None;
        // The source waits for an answer to its position message. 3 accepts and 2 refuses; bit 1,
        // set in both, asks for further positions to keep coming.
        sendClient(in_.source, atoms_[A_XdndStatus], long(in_.answerAs), accept ? 3 : 2, 0, 0,
                   accept ? long(actionAtom(atoms_, in_.effect)) : 0);
    } else if (m.message_type == atoms_[A_XdndLeave]) {
        if (in_.entered) w->listener().onDragLeave();
        in_ = Incoming{};
    } else if (m.message_type == atoms_[A_XdndDrop]) {
        const std::string type = bestTarget(in_.types, (in_.announce.types & DragData::kFiles) != 0);
        if (in_.effect == DropEffect::None || type.empty()) {
            if (in_.entered) w->listener().onDragLeave();
            // The zero after the window says that the drop was not taken; without this message the
            // source would wait for its own timeout.
            sendClient(in_.source, atoms_[A_XdndFinished], long(in_.answerAs), 0, 0, 0, 0);
            in_ = Incoming{};
            return;
        }
        in_.announce.modifiers = heldModifiers();
        // Only asks for the data. The drop goes on in dispatch when SelectionNotify arrives for
        // target, so in_ has to stay filled until then.
        XConvertSelection(display_, atoms_[A_XdndSelection], XInternAtom(display_, type.c_str(), False),
                          atoms_[A_MV_SELECTION], target, Time(l[2]));
    }
}

void X11Platform::dispatch(XEvent& ev) {
    // The input method sees each event first; one that it consumes, such as a key of a
    // composition, must not reach the window as well.
    if (XFilterEvent(&ev, kXNone)) return;
    if (ev.xany.window == utility_) {
        if (ev.type == SelectionRequest) answerRequest(ev.xselectionrequest);
        if (ev.type == SelectionClear && ev.xselectionclear.selection == atoms_[A_CLIPBOARD]) {
            // Another client has taken the clipboard, so clipboardText has to ask that owner from
            // now on.
            ownClipboard_ = false;
            clipboard_ = {};
        }
        if (ev.type == ClientMessage && ev.xclient.message_type == atoms_[A_MV_QUIT]) queueQuit();
        return;
    }
    if (ev.type == SelectionRequest) {
        answerRequest(ev.xselectionrequest);
        return;
    }
    auto it = windows_.find(ev.xany.window);
    if (it == windows_.end() && ev.type == ClientMessage) {
        // A drag message for a host's top level, sent to us as its proxy.
        auto p = proxied_.find(ev.xany.window);
        // p->second is the child that was entered for this top level; the message is passed on
        // only if that is still one of our windows.
        auto ours = p == proxied_.end() ? windows_.end() : windows_.find(p->second);
        if (ours != windows_.end()) xdndMessage(ours->second, ev.xclient);
        return;
    }
    if (it == windows_.end()) return;
    X11Window* w = it->second;
    switch (ev.type) {
        case Expose:
            w->exposed(ev.xexpose);
            break;
        case ButtonPress:
        case ButtonRelease: {
            const XButtonEvent& b = ev.xbutton;
            const Point p{b.x, b.y};
            const uint32_t mods = modifiersOf(b.state);
            if (b.button >= 4 && b.button <= 7) {
                // X reports a wheel notch as press and release of a button from 4 to 7; only the
                // press counts, or each notch would count twice. Buttons 4 and 5 give axis 1 with
                // +1 and -1, buttons 6 and 7 axis 0 with -1 and +1.
                if (ev.type == ButtonPress)
                    w->wheel(p, b.button <= 5 ? 1 : 0, (b.button == 4 || b.button == 7) ? 1 : -1, mods);
                break;
            }
            // Indexed by the X button number. 4 to 7 were handled above, 8 and 9 are the extra
            // buttons, and numbers from 10 up are ignored.
            static const Button kButtons[] = {Button::None,   Button::Left,  Button::Middle, Button::Right,
                                              Button::None,   Button::None,  Button::None,   Button::None,
                                              Button::Extra1, Button::Extra2};
            const Button btn = b.button < 10 ? kButtons[b.button] : Button::None;
            if (btn == Button::None) break;
            if (ev.type == ButtonPress)
                w->pressed(btn, p, mods);
            else
                w->released(btn, p, mods);
            break;
        }
        case MotionNotify: {
            // A slow listener would otherwise fall behind the pointer; afterwards ev holds the
            // newest position of the run.
            takeFollowingMotion(display_, ev, ev.xany.window);
            w->moved(Point{ev.xmotion.x, ev.xmotion.y}, modifiersOf(ev.xmotion.state));
            break;
        }
        case KeyPress:
        case KeyRelease: {
            XKeyEvent& k = ev.xkey;
            KeyEvent e;
            KeySym sym = 0;
            char buf[64];
            int n = 0;
            // Xutf8LookupString is defined for presses only, so releases take the other branch.
            // When the buffer is too small it returns the size needed, and the second call gets a
            // string of that size.
            if (ev.type == KeyPress && w->ic()) {
                Status status = 0;
                n = Xutf8LookupString(w->ic(), &k, buf, sizeof buf - 1, &sym, &status);
                std::string text;
                if (status == XBufferOverflow) {
                    text.resize(std::size_t(n));
                    n = Xutf8LookupString(w->ic(), &k, text.data(), n, &sym, &status);
                    text.resize(std::size_t(std::max(0, n)));
                } else if (status == XLookupChars || status == XLookupBoth) {
                    text.assign(buf, std::size_t(std::max(0, n)));
                }
                e.text = utf8ToUtf16(text);
            } else {
                // The bytes are Latin-1 here, and a release is given no text at all.
                n = XLookupString(&k, buf, sizeof buf - 1, &sym, nullptr);
                if (ev.type == KeyPress)
                    e.text = latin1ToUtf16(std::string(buf, std::size_t(std::max(0, n))));
            }
            // The key itself, not what Shift made of it; the numeric pad as Num Lock gives it.
            KeySym base = XLookupKeysym(&k, 0);
            // The first symbol of the keypad's 7 is XK_KP_Home; with Num Lock on, sym is XK_KP_7
            // and replaces it. Shift+A, in contrast, keeps the plain a as its key.
            if (sym >= XK_KP_Space && sym <= XK_KP_9) base = sym;
            e.keysym = uint32_t(base);
            e.key = keyOfKeysym(uint32_t(base), e.character);
            e.modifiers = modifiersOf(k.state);
            // Control characters are no text.
            if (!e.text.empty() && e.text[0] < 0x20) e.text.clear();
            w->key(ev.type == KeyPress, e);
            break;
        }
        case EnterNotify:
            // NotifyInferior means that the pointer came from a child window inside ours, so it
            // never left our area.
            if (ev.xcrossing.detail != NotifyInferior) w->entered(Point{ev.xcrossing.x, ev.xcrossing.y});
            break;
        case LeaveNotify:
            if (ev.xcrossing.detail != NotifyInferior) w->left();
            break;
        case FocusIn:
        case FocusOut:
            // The focus moving to or from a child of ours (an edit over the
            // editor) leaves the window's own focus as it was.
            if (ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyInferior) break;
            // Nor does a popup's keyboard grab: the focus comes back when it ends.
            if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab) break;
            // The input context has to follow the keyboard focus, or the input method would go on
            // composing for a window that no longer has it.
            if (w->ic()) {
                if (ev.type == FocusIn)
                    XSetICFocus(w->ic());
                else
                    XUnsetICFocus(w->ic());
            }
            w->focusChanged(ev.type == FocusIn);
            break;
        case ConfigureNotify:
            w->configured(ev.xconfigure.width, ev.xconfigure.height);
            break;
        case MapNotify:
            w->mapped(true);
            break;
        case UnmapNotify:
            w->mapped(false);
            break;
        case DestroyNotify:
            // Only the window's own end counts, not that of another window reported to it.
            if (ev.xdestroywindow.window == ev.xany.window) w->destroyedByServer();
            break;
        case ClientMessage:
            if (ev.xclient.message_type == atoms_[A_WM_PROTOCOLS] &&
                Atom(ev.xclient.data.l[0]) == atoms_[A_WM_DELETE_WINDOW]) {
                w->listener().onCloseRequest();
            } else {
                // What is not a close request is tried as a drag message; xdndMessage does nothing
                // for other types.
                xdndMessage(w, ev.xclient);
            }
            break;
        case SelectionNotify: {
            // The answer to the XConvertSelection sent at XdndDrop. Without a property the source
            // has refused, so ok stays false and the listener gets onDragLeave in place of onDrop.
            if (ev.xselection.selection != atoms_[A_XdndSelection] || in_.target != ev.xany.window) break;
            DragData d = in_.announce;
            bool ok = false;
            if (ev.xselection.property != kXNone) {
                std::string bytes;
                if (readProperty(ev.xany.window, atoms_[A_MV_SELECTION], bytes)) {
                    SelectionData s;
                    readSelection(atomName(ev.xselection.target), bytes, s);
                    d.paths = s.paths;
                    d.text = s.text;
                    ok = true;
                }
            }
            const ::Window source = in_.source, answerAs = in_.answerAs;
            const Point pos = in_.pos;
            // Copied out above and reset before onDrop, so that a listener which lets further
            // events in finds no half-finished drag, and a new XdndEnter cannot change whom we
            // answer.
            in_ = Incoming{};
            const DropEffect e = ok ? w->listener().onDrop(d, pos) : DropEffect::None;
            if (!ok) w->listener().onDragLeave();
            sendClient(source, atoms_[A_XdndFinished], long(answerAs), e != DropEffect::None ? 1 : 0,
                       e != DropEffect::None ? long(actionAtom(atoms_, e)) : 0, 0, 0);
            break;
        }
        default:
            break;
    }
}

::Window X11Platform::dndTargetAt(int rootX, int rootY, long& version) {
    // The deepest window under the pointer that takes drops.
    ::Window root = DefaultRootWindow(display_), w = root, found = 0;
    version = 0;
    // Goes down one child per pass; a deeper window with XdndAware replaces the one found above
    // it. Passing over a proxied top level leads to our own window inside it, which then gets the
    // drag directly.
    for (int depth = 0; depth < 32; ++depth) {
        int x = 0, y = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(display_, root, w, rootX, rootY, &x, &y, &child) || !child) break;
        w = child;
        if (proxied_.count(w)) continue;  // a host's top level passing drops to us
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, atoms_[A_XdndAware], 0, 1, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            if (count == 1 && format == 32) {
                found = w;
                version = *reinterpret_cast<const long*>(data);
            }
            XFree(data);
        }
    }
    return found;
}

DropEffect X11Platform::doDrag(Window& source, const DragData& data) {
    // One drag at a time, because dragOut_, dragging_ and the drag selection exist only once.
    if (!display_ || !isOurWindow(source.nativeId()) || !source.alive() || dragging_) return DropEffect::None;
    const ::Window src = ::Window(source.nativeId());
    dragOut_ = SelectionData{data.paths, data.text, !data.text.empty()};
    std::vector<Atom> types;
    for (const std::string& t : selectionTargets(dragOut_))
        types.push_back(XInternAtom(display_, t.c_str(), False));
    // The full list goes on the window that our messages name as the source; a target reads it
    // there when more than three types are announced.
    XChangeProperty(display_, utility_, atoms_[A_XdndTypeList], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types.data()), int(types.size()));
    // Targets fetch the data by converting this selection, which answerRequest serves from
    // dragOut_.
    XSetSelectionOwner(display_, atoms_[A_XdndSelection], utility_, CurrentTime);
    // Fails while another client holds the pointer; dragging_ is still false then, so no drag is
    // left behind. owner_events is False, so motion and release come to src wherever the pointer
    // is.
    if (XGrabPointer(display_, src, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, kXNone, xcursor(Cursor::Hand), CurrentTime) != GrabSuccess)
        return DropEffect::None;
    XGrabKeyboard(display_, src, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    dragging_ = true;

    ::Window target = 0;
    long version = 0;
    X11Window* ours = nullptr;  // target is one of our windows: no XDND, the token goes as it is
    DragData announce;
    announce.types = data.types;
    announce.token = data.token;
    DropEffect effect = DropEffect::None;
    bool finished = false, waitingFinish = false;
    int rootX = 0, rootY = 0;
    uint64_t finishDeadline = 0;
    // Ends the stay over the current window: our own listener or the foreign target is told, and
    // the effect goes back to None. Over nothing it only resets.
    auto leave = [&] {
        if (ours)
            ours->listener().onDragLeave();
        else if (target)
            sendClient(target, atoms_[A_XdndLeave], long(utility_), 0, 0, 0, 0);
        target = 0;
        ours = nullptr;
        effect = DropEffect::None;
    };
    auto local = [&](X11Window* w) {
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates(display_, DefaultRootWindow(display_), ::Window(w->nativeId()), rootX, rootY,
                              &x, &y, &child);
        return Point{x, y};
    };
    while (!finished) {
        if (waitingFinish && now() > finishDeadline) break;
        if (!XPending(display_)) {
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            // This loop runs in place of the pump, so it services the timers itself and waits as
            // long as they allow.
            const int ms = int(serviceTimers(20));
            const ObservedWait observed;
            poll(&fd, 1, ms);
            continue;
        }
        XEvent ev;
        XNextEvent(display_, &ev);
        if (ev.type == SelectionRequest) {
            // The target may fetch the data while we are still in this loop; without an answer it
            // could not finish the drop.
            answerRequest(ev.xselectionrequest);
            continue;
        }
        if (ev.type == ClientMessage && ev.xany.window == utility_) {
            const long* l = ev.xclient.data.l;
            if (ev.xclient.message_type == atoms_[A_XdndStatus] && ::Window(l[0]) == target) {
                // The test above ignores a late status from a window the pointer has left. Bit 0
                // means accepted, and an action other than move or link counts as a copy.
                effect = (l[1] & 1) ? (Atom(l[4]) == atoms_[A_XdndActionMove]   ? DropEffect::Move
                                       : Atom(l[4]) == atoms_[A_XdndActionLink] ? DropEffect::Link
                                                                                : DropEffect::Copy)
                                    : DropEffect::None;
            } else if (ev.xclient.message_type == atoms_[A_XdndFinished] && waitingFinish) {
                if (!(l[1] & 1)) effect = DropEffect::None;
                finished = true;
            } else if (ev.xclient.message_type == atoms_[A_MV_QUIT]) {
                queueQuit();
            }
            continue;
        }
        // The button is up and the grabs are released, so mouse and key events are ordinary input
        // again while the target fetches its data.
        if (waitingFinish) {
            dispatch(ev);
            continue;
        }
        if (ev.type == MotionNotify) {
            takeFollowingMotion(display_, ev);
            rootX = ev.xmotion.x_root;
            rootY = ev.xmotion.y_root;
            announce.modifiers = modifiersOf(ev.xmotion.state);
            long v = 0;
            // In this block now is a window and hides the platform's clock of the same name.
            const ::Window now = dndTargetAt(rootX, rootY, v);
            // Compares ids, whether the drag is over our own window or a foreign one; zero on both
            // sides means that it is still over nothing.
            if (now != (ours ? ::Window(ours->nativeId()) : target)) {
                leave();
                auto it = windows_.find(now);
                if (it != windows_.end()) {
                    ours = it->second;
                    effect = ours->inputEnabled() ? ours->listener().onDragEnter(announce, local(ours))
                                                  : DropEffect::None;
                } else if (now) {
                    target = now;
                    version = std::min(v, kXdndVersion);
                    // The version goes in the top byte, and bit 0 tells the target to read the
                    // type list: version 5 with four types gives 0x05000001. The first three types
                    // travel in the message itself.
                    sendClient(target, atoms_[A_XdndEnter], long(utility_),
                               (version << 24) | (types.size() > 3), types.size() > 0 ? long(types[0]) : 0,
                               types.size() > 1 ? long(types[1]) : 0, types.size() > 2 ? long(types[2]) : 0);
                }
            } else if (ours) {
                effect = ours->inputEnabled() ? ours->listener().onDragMove(announce, local(ours))
                                              : DropEffect::None;
            }
            // Sent for every motion, the first right after XdndEnter. The target's effect becomes
            // known only when its XdndStatus comes back through the loop.
            if (target)
                sendClient(target, atoms_[A_XdndPosition], long(utility_), 0,
                           (long(rootX) << 16) | (rootY & 0xFFFF), long(ev.xmotion.time),
                           long(atoms_[A_XdndActionCopy]));
        } else if (ev.type == ButtonRelease) {
            if (ours) {
                // Within the process the listener gets the caller's data without a selection
                // transfer; only the modifiers are those at the release.
                DragData dropped = data;
                dropped.modifiers = modifiersOf(ev.xbutton.state);
                effect = effect != DropEffect::None ? ours->listener().onDrop(dropped, local(ours))
                                                    : DropEffect::None;
                if (effect == DropEffect::None) ours->listener().onDragLeave();
                ours = nullptr;
                finished = true;
            } else if (target && effect != DropEffect::None) {
                sendClient(target, atoms_[A_XdndDrop], long(utility_), 0, long(ev.xbutton.time), 0, 0);
                // The loop goes on after the drop, because the target still has to request the
                // data; it ends with XdndFinished or after two seconds.
                waitingFinish = true;
                finishDeadline = now() + 2000;
            } else {
                leave();
                finished = true;
            }
            // Released before the wait for the target, so the user has pointer and keyboard back
            // meanwhile. The same calls after the loop cover the other ways out, such as Escape.
            XUngrabPointer(display_, CurrentTime);
            XUngrabKeyboard(display_, CurrentTime);
        } else if (ev.type == KeyPress && XLookupKeysym(&ev.xkey, 0) == XK_Escape) {
            // Escape cancels only while the button is held; after the drop, keys go to dispatch
            // above.
            leave();
            finished = true;
        } else {
            // Other events still reach their windows, but exposed areas are only collected; they
            // are copied in the next pump.
            dispatch(ev);
        }
        XFlush(display_);
    }
    if (!finished) effect = DropEffect::None;  // no answer from the target in time
    XUngrabPointer(display_, CurrentTime);
    XUngrabKeyboard(display_, CurrentTime);
    XFlush(display_);
    // From here on answerRequest refuses requests for the drag selection, and the connection may
    // close again when no window is left.
    dragging_ = false;
    dragOut_ = {};
    return effect;
}

Answer X11Platform::ask(const Question& q) {
    using K = Question::Kind;
    // connect may open the connection for this question alone, before any window exists. A menu,
    // or a failed connect, goes on to the output on stderr below.
    if (q.kind != K::Menu && connect()) {
        auto it = windows_.find(::Window(q.owner));
        // An owner that is not one of our windows, or is no longer, gives null, and the dialog is
        // run without one.
        Window* owner = it == windows_.end() ? nullptr : it->second;
        Answer a;
        try {
            a = q.kind == K::Message     ? runMessageDialog(*this, q, owner)
                : q.kind == K::TextEntry ? runTextDialog(*this, q, owner)
                                         : runFileDialog(*this, q, owner);
        } catch (const std::exception& e) {
            // No font, no window: the question takes its safe answer.
            std::fprintf(stderr, "%s: %s\n", utf16ToUtf8(q.title).c_str(), e.what());
            a = Answer{};
        }
        // Gives one entry per check box even after an exception, so callers can index checks by
        // the question's boxes; entries not filled in are false.
        a.checks.resize(q.checkBoxes.size(), false);
        // Closes a connection that connect opened just for this question. If the last window's
        // removal has already closed it, disconnect returns at once.
        if (windows_.empty() && pumping_ == 0) disconnect();
        return a;
    }
    // Menus are the widgets' own popups; without a display a question
    // takes its safe answer.
    std::fprintf(stderr, "%s: %s\n", utf16ToUtf8(q.title).c_str(), utf16ToUtf8(q.text).c_str());
    Answer a;
    a.checks.resize(q.checkBoxes.size(), false);
    return a;
}

}  // namespace

Platform& x11Platform() {
    // Never destroyed: objects of other translation units may stop timers
    // while the process exits.
    static X11Platform* p = new X11Platform;
    s_platform = p;
    return *p;
}

}  // namespace Sys::Win
