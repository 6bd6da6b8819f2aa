#pragma once
// Windows, input events, timers, modal loops, clipboard and drag and drop.
// Two implementations stand behind one interface: X11 (one display
// connection per process, open while any of our windows exists) and a
// headless one for tests (image surfaces, a manual clock, scripted answers).
// Everything here runs on the user-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The back buffer's types, declared here so that code above the window
// layer never needs cairo's header.
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

namespace Sys::Win {

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Modifier and button bits of an event's state.
constexpr uint32_t kShift = 0x1;
constexpr uint32_t kAlt = 0x2;
constexpr uint32_t kControl = 0x8;
constexpr uint32_t kLeftButton = 0x10;
constexpr uint32_t kMiddleButton = 0x20;
constexpr uint32_t kRightButton = 0x40;
constexpr uint32_t kExtraButton1 = 0x80;
constexpr uint32_t kExtraButton2 = 0x100;
constexpr uint32_t kDoubleClick = 0x200;
constexpr uint32_t kButtonMask = 0x1F0;
constexpr uint32_t kModifierMask = kShift | kAlt | kControl;

enum class Button { None, Left, Middle, Right, Extra1, Extra2 };
uint32_t buttonBit(Button b);

struct MouseEvent {
    Point pos;                     // window coordinates (may lie outside while grabbed)
    Button button = Button::None;  // the button pressed or released; None for moves
    uint32_t state = 0;            // modifiers, buttons held (a press includes its button), double click
};

struct WheelEvent {
    Point pos;
    int axis = 1;     // 1 vertical, 0 horizontal
    int notches = 0;  // positive: forward roll, tilt to the right
    uint32_t state = 0;
};

// Keys that have a name; every other key is Key::Character.
enum class Key : uint8_t {
    None,
    Character,
    Backspace,
    Tab,
    Clear,
    Return,
    Pause,
    Escape,
    Space,
    End,
    Home,
    Left,
    Up,
    Right,
    Down,
    PageUp,
    PageDown,
    Select,
    Print,
    Execute,
    PrintScreen,
    Insert,
    Delete,
    Help,
    Numpad0,
    Numpad1,
    Numpad2,
    Numpad3,
    Numpad4,
    Numpad5,
    Numpad6,
    Numpad7,
    Numpad8,
    Numpad9,
    Multiply,
    Add,
    Separator,
    Subtract,
    Decimal,
    Divide,
    Equals,
    Enter,  // the numeric pad's
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    NumLock,
    ScrollLock,
    Shift,
    Control,
    Alt,
};

struct KeyEvent {
    Key key = Key::None;
    // For Key::Character: the key's own character without Shift (lower case
    // for letters), as Unicode.
    uint32_t character = 0;
    std::u16string text;  // what the input method made of the press, as UTF-16
    uint32_t modifiers = 0;
    uint32_t keysym = 0;  // the X keysym, 0 when synthetic
};

// The key of an X keysym; character out for Key::Character.
Key keyOfKeysym(uint32_t keysym, uint32_t& character);
// The Unicode character of a keysym, 0 when it has none.
uint32_t keysymToUnicode(uint32_t keysym);

enum class Cursor { Arrow, Wait, SizeWE, SizeNS, SizeAll, SizeNESW, SizeNWSE, NotAllowed, Hand, Text };

enum class DropEffect { None, Copy, Move, Link };

// What a drag carries. During enter and move only types (and the token of a
// drag inside this process) are known; paths and text arrive with the drop.
struct DragData {
    enum : uint32_t { kFiles = 1, kText = 2, kPrivate = 4 };
    uint32_t types = 0;
    std::vector<std::string> paths;  // local files, UTF-8
    std::u16string text;
    uint64_t token = 0;  // a live drag of this process: key into DragRegistry
    uint32_t modifiers = 0;  // Shift, Alt and Control held at this point of the drag
};

// The rectangles of a dirty region, for code that does not see cairo.
std::vector<Rect> rectanglesOf(const cairo_region_t* region);

class WindowListener {
  public:
    virtual ~WindowListener() = default;
    // Draws into the back buffer (an ARGB32 premultiplied image surface of the
    // window's size); dirty is the area to redraw, already set as no clip.
    virtual void onDraw(cairo_surface_t* backBuffer, const cairo_region_t* dirty) = 0;
    virtual void onMouseDown(const MouseEvent&) {}
    virtual void onMouseUp(const MouseEvent&) {}
    virtual void onMouseMove(const MouseEvent&) {}
    virtual void onWheel(const WheelEvent&) {}
    // True when the key was used.
    virtual bool onKeyDown(const KeyEvent&) { return false; }
    virtual bool onKeyUp(const KeyEvent&) { return false; }
    virtual void onEnter(Point) {}
    virtual void onLeave() {}
    virtual void onFocus(bool /*gained*/) {}
    virtual void onResized(int /*width*/, int /*height*/) {}
    // The window manager's close button of a dialog or top-level window.
    virtual void onCloseRequest() {}
    // The window went away under us (its parent was destroyed, an X error):
    // it draws and reports nothing more; the owner should close it.
    virtual void onLost() {}
    virtual DropEffect onDragEnter(const DragData&, Point) { return DropEffect::None; }
    virtual DropEffect onDragMove(const DragData&, Point) { return DropEffect::None; }
    virtual void onDragLeave() {}
    virtual DropEffect onDrop(const DragData&, Point) { return DropEffect::None; }
};

enum class WindowKind {
    Child,     // inside a foreign window (the host's), parent is its id
    TopLevel,  // a managed window of its own
    Popup,     // override-redirect, at screen coordinates
    Dialog,    // transient for its owner, dialog window type
};

class Window;

struct WindowSpec {
    WindowKind kind = WindowKind::Child;
    uintptr_t parent = 0;     // Child: the foreign window's id
    Window* owner = nullptr;  // Popup, Dialog: the window it belongs to
    Rect rect;                // Popup: screen coordinates; others: position in parent
    std::string title;        // UTF-8
    // Asked before the window's size changes (the host's audioMasterSizeWindow);
    // false refuses. Without it a resize always goes ahead.
    std::function<bool(int width, int height)> hostResize;
    // Dialog: the window manager offers no resizing, and no closing when
    // closable is false (a dialog without a cancel button).
    bool fixedSize = false;
    bool closable = true;
};

struct OpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Window {
  public:
    virtual ~Window() = default;  // destroys the native window
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual uintptr_t nativeId() const = 0;
    // False once the window went away under us.
    virtual bool alive() const = 0;
    virtual WindowKind kind() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Marks an area for redrawing at the next pump.
    virtual void invalidate(const Rect& r) = 0;
    void invalidateAll() { invalidate(Rect{0, 0, width(), height()}); }
    // Redraws what is dirty at once.
    virtual void update() = 0;
    virtual const cairo_region_t* dirtyRegion() const = 0;
    virtual cairo_surface_t* backBuffer() = 0;

    // Asks the host first (hostResize); false when refused.
    virtual bool resize(int width, int height) = 0;
    virtual void move(Point p) = 0;
    virtual void show(bool visible) = 0;
    virtual bool visible() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setCursor(Cursor c) = 0;
    virtual Cursor cursor() const = 0;
    // A disabled window drops mouse and key input (a modal dialog disables its owner).
    virtual void setInputEnabled(bool enabled) = 0;
    virtual bool inputEnabled() const = 0;
    virtual void takeFocus() = 0;
    // Pointer and keyboard grab for popups: events everywhere come to this window.
    virtual bool grab() = 0;
    virtual void releaseGrab() = 0;
    virtual Point toScreen(Point p) const = 0;

  protected:
    Window() = default;
};

// Dialogs a later widget shows on screen and a headless run answers from its
// script: the message box, menus, text entry and the file dialogs.
struct Question {
    enum class Kind { Message, Menu, TextEntry, OpenFile, SaveFile, Folder };
    Kind kind = Kind::Message;
    uintptr_t owner = 0;  // the native id of the window it belongs to, or 0
    std::u16string title;
    std::u16string text;
    std::vector<std::u16string> choices;     // buttons or menu entries
    std::u16string checkBox;                 // label of the "don't ask again" tick, or empty
    std::vector<std::u16string> checkBoxes;  // file dialogs: labels of their check boxes
    std::u16string initial;                  // text entry, file dialog path
    std::vector<std::string> places;         // file dialogs: folders offered beside home (UTF-8)
};

struct Answer {
    int choice = -1;  // button or menu entry; -1 cancelled
    bool ticked = false;
    std::u16string text;
    std::vector<std::string> paths;  // files or folder chosen
    std::vector<bool> checks;        // file dialogs: check-box states
};

// Told on the waiting thread around the waits of modal loops and drags,
// while no event is being handled: a plug-in lets its other threads at what
// its editor reads meanwhile.
class WaitObserver {
  public:
    virtual ~WaitObserver() = default;
    virtual void waitBegins() = 0;
    virtual void waitEnds() = 0;
};

class Platform {
  public:
    // Inline, so that every library using the class has its type information
    // (a plug-in's copy is checked against the window module's).
    virtual ~Platform() = default;

    // The installed platform (tests install a headless one), else X11's.
    static Platform& get();
    // Installs p (null: back to X11). The previous one is returned.
    static Platform* install(Platform* p);

    // Throws OpenError: no display, a parent that does not exist.
    virtual std::unique_ptr<Window> open(const WindowSpec& spec, WindowListener& listener) = 0;
    // Handles every pending event of our windows, runs due timers and redraws
    // what is dirty. Never waits.
    virtual void pump() = 0;
    // Whether a display (or its headless stand-in) is open.
    virtual bool hasDisplay() const = 0;
    // Whether id is one of this process's windows.
    virtual bool isOurWindow(uintptr_t id) const = 0;
    // The window of ours with that id, or null.
    virtual Window* windowOf(uintptr_t id) const = 0;
    // The primary screen's size in pixels; zero without a display.
    virtual Rect screen() const = 0;

    // A nested loop: pumps and waits for events and timers until done answers
    // true or a quit request arrives (true then).
    bool runModal(const std::function<bool()>& done);
    // Puts a quit request into the event queue; it ends the innermost modal loop.
    virtual void postQuit() = 0;
    int modalDepth() const { return modalDepth_; }
    // Process-wide, for every platform installed.
    static void addWaitObserver(WaitObserver* o);
    static void removeWaitObserver(WaitObserver* o);

    // Monotonic milliseconds.
    virtual uint64_t now() const = 0;
    using TimerId = uint64_t;
    // fn runs from the pump or a modal loop, every periodMs (once when !repeat).
    TimerId startTimer(uint32_t periodMs, std::function<void()> fn, bool repeat = true);
    void stopTimer(TimerId id);

    // The clipboard (CLIPBOARD selection); answers others' requests while we own it.
    virtual void setClipboardText(const std::u16string& text) = 0;
    virtual std::optional<std::u16string> clipboardText() = 0;

    // Runs a drag from source until it ends; the effect the target chose.
    virtual DropEffect doDrag(Window& source, const DragData& data) = 0;

    // Shows a dialog (or answers it from the script).
    virtual Answer ask(const Question& q) = 0;
    // True when ask answers every question from a script: a widget that
    // would show a dialog of its own asks instead.
    virtual bool answersFromScript() const { return false; }

  protected:
    // Waits at most ms for an event (or a script step).
    virtual void waitForEvents(uint32_t ms) = 0;
    // Around a nested loop's wait: tells the wait observers.
    class ObservedWait {
      public:
        ObservedWait();
        ~ObservedWait();
        ObservedWait(const ObservedWait&) = delete;
        ObservedWait& operator=(const ObservedWait&) = delete;
    };
    // Due timers; the time until the next, capped at cap.
    uint32_t serviceTimers(uint32_t cap);
    bool takeQuit();
    void queueQuit() { ++quitRequests_; }

  private:
    struct Timer {
        TimerId id;
        uint64_t due;
        uint32_t period;
        bool repeat;
        std::function<void()> fn;
    };
    std::vector<Timer> timers_;
    TimerId nextTimer_ = 1;
    int quitRequests_ = 0;
    int modalDepth_ = 0;
};

// Drags inside this process carry a token into this registry, never an
// address in their bytes. Tokens are never reused.
class DragRegistry {
  public:
    static uint64_t add(std::shared_ptr<void> payload);
    static std::shared_ptr<void> find(uint64_t token);
    static void remove(uint64_t token);
    static std::size_t size();
};

// The private drag type: "<pid>:<token>", valid only inside this process.
std::string tokenText(uint64_t token);
// The token of a private drag from this process, 0 for anything else.
uint64_t tokenFromText(const std::string& text);

}  // namespace Sys::Win
