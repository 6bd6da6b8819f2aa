#pragma once
// The one entry through which the window layer hands a window's events to
// the handler its frame stored in the window's user data. A window without
// a handler gets the default handling; a handler removed from its window
// receives nothing more, not even an event that was already queued.
#include <cstdint>

#include "sys/win/Win.h"

namespace MvUi {

// One event of a window; exactly the pointer of its type is set.
struct WindowMessage {
    enum Type {
        Draw,
        MouseDown,
        MouseUp,
        MouseMove,
        Wheel,
        KeyDown,
        KeyUp,
        Enter,
        Leave,
        Focus,
        Resized,
        CloseRequest,
        Lost,
        DragEnter,
        DragMove,
        DragLeave,
        Drop,
    };
    Type type;
    cairo_surface_t* backBuffer = nullptr;  // Draw
    const cairo_region_t* dirty = nullptr;  // Draw
    const Sys::Win::MouseEvent* mouse = nullptr;
    const Sys::Win::WheelEvent* wheel = nullptr;
    const Sys::Win::KeyEvent* key = nullptr;
    const Sys::Win::DragData* drag = nullptr;
    Sys::Win::Point point = {};  // Enter, drags
    int width = 0, height = 0;   // Resized
    bool gained = false;         // Focus
};

// Key messages answer 1 when the key was used; drag messages a drop effect
// (0 none, 1 copy, 2 move, 3 link); the rest 0.
class WndProc {
  public:
    virtual intptr_t handleMessage(uintptr_t window, const WindowMessage& message) = 0;

  protected:
    ~WndProc() = default;
};

class PlatformFrame : public WndProc {
  public:
    // A tooltip bubble of a frame's window (Tooltip.h).
    class Win32Tooltips;

    // Looks the window's handler up at delivery time.
    static intptr_t windowProc(uintptr_t window, const WindowMessage& message);
    // What a window without a handler answers: nothing used, nothing accepted.
    static intptr_t defaultWindowProc(uintptr_t window, const WindowMessage& message);
    // The window's user data: its frame's handler, or null to remove it.
    static void setUserData(uintptr_t window, WndProc* handler);
    static WndProc* getUserData(uintptr_t window);

    // The listener a window is opened with: every event goes through
    // windowProc under the window's id, set once the window exists.
    class Listener : public Sys::Win::WindowListener {
      public:
        uintptr_t window = 0;
        void onDraw(cairo_surface_t* backBuffer, const cairo_region_t* dirty) override;
        void onMouseDown(const Sys::Win::MouseEvent& e) override;
        void onMouseUp(const Sys::Win::MouseEvent& e) override;
        void onMouseMove(const Sys::Win::MouseEvent& e) override;
        void onWheel(const Sys::Win::WheelEvent& e) override;
        bool onKeyDown(const Sys::Win::KeyEvent& e) override;
        bool onKeyUp(const Sys::Win::KeyEvent& e) override;
        void onEnter(Sys::Win::Point p) override;
        void onLeave() override;
        void onFocus(bool gained) override;
        void onResized(int width, int height) override;
        void onCloseRequest() override;
        void onLost() override;
        Sys::Win::DropEffect onDragEnter(const Sys::Win::DragData& d, Sys::Win::Point p) override;
        Sys::Win::DropEffect onDragMove(const Sys::Win::DragData& d, Sys::Win::Point p) override;
        void onDragLeave() override;
        Sys::Win::DropEffect onDrop(const Sys::Win::DragData& d, Sys::Win::Point p) override;

      private:
        intptr_t send(WindowMessage m) { return windowProc(window, m); }
    };
};

}  // namespace MvUi
