#pragma once
// The frame's window: a child of the host's window on the window layer,
// drawing through its back buffer, with keys turned into the toolkit's key
// codes. The view tree of a later toolkit derives from it.
#include <memory>

#include "mvui/Frame.h"
#include "sys/win/Win.h"

namespace MvUi {

// The toolkit's key code of a key event: named keys get their number and
// character 0; any other key its character (upper case below 128) and
// virtual key 0. The 9 of the main keyboard is virtual key 57.
KeyCode keyCodeOf(const Sys::Win::KeyEvent& e);

class WindowFrame : public Frame {
  public:
    explicit WindowFrame(Size preferred) : preferred_(preferred), events_(*this) {}
    ~WindowFrame() override;

    // Throws std::runtime_error "Could not open window" (with the reason).
    void open(void* parent, const Rect& rect) override;
    void close() override;
    int onKeyDown(const KeyCode&) override { return -1; }
    int onKeyUp(const KeyCode&) override { return -1; }
    void* nativeWindow() const override;
    Size getPreferredSize() override { return preferred_; }
    void setViewSize(const Rect& rect) override;

    Sys::Win::Window* window() const { return window_.get(); }
    // The host's answer to a size change; without one every size is taken.
    std::function<bool(int, int)> hostResize;

  protected:
    // What the window layer reports, for the view tree.
    virtual void draw(cairo_surface_t* /*backBuffer*/, const cairo_region_t* /*dirty*/) {}
    virtual void mouseDown(const Sys::Win::MouseEvent&) {}
    virtual void mouseUp(const Sys::Win::MouseEvent&) {}
    virtual void mouseMoved(const Sys::Win::MouseEvent&) {}
    virtual void wheel(const Sys::Win::WheelEvent&) {}
    // The window went away under us (the host destroyed its own first).
    virtual void lost();

    Size preferred_;
    std::unique_ptr<Sys::Win::Window> window_;

  private:
    struct Events : Sys::Win::WindowListener {
        explicit Events(WindowFrame& f) : frame(f) {}
        WindowFrame& frame;
        void onDraw(cairo_surface_t* s, const cairo_region_t* d) override { frame.draw(s, d); }
        void onMouseDown(const Sys::Win::MouseEvent& e) override { frame.mouseDown(e); }
        void onMouseUp(const Sys::Win::MouseEvent& e) override { frame.mouseUp(e); }
        void onMouseMove(const Sys::Win::MouseEvent& e) override { frame.mouseMoved(e); }
        void onWheel(const Sys::Win::WheelEvent& e) override { frame.wheel(e); }
        bool onKeyDown(const Sys::Win::KeyEvent& e) override { return frame.onKeyDown(keyCodeOf(e)) > 0; }
        bool onKeyUp(const Sys::Win::KeyEvent& e) override { return frame.onKeyUp(keyCodeOf(e)) > 0; }
        void onLost() override { frame.lost(); }
    } events_;
};

}  // namespace MvUi
