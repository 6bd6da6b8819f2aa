#pragma once
// What the X11 and headless windows share: the back buffer, the dirty
// region, input state (held buttons, double clicks, disabling) and the
// dispatch to the listener.
#include "sys/win/Win.h"

namespace Sys::Win {

class WindowBase : public Window {
  public:
    WindowBase(Platform& platform, const WindowSpec& spec, WindowListener& listener);
    ~WindowBase() override;

    bool alive() const override { return alive_; }
    WindowKind kind() const override { return kind_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    void invalidate(const Rect& r) override;
    void update() override;
    const cairo_region_t* dirtyRegion() const override { return dirty_; }
    cairo_surface_t* backBuffer() override { return buffer_; }
    bool resize(int width, int height) override;
    bool visible() const override { return visible_; }
    Cursor cursor() const override { return cursor_; }
    // Enabled again, the window's listener gets the releases it missed of
    // presses it saw.
    void setInputEnabled(bool enabled) override;
    bool inputEnabled() const override { return inputEnabled_; }

    // Input from the back end; modifiers only, the held buttons are tracked here.
    void pressed(Button b, Point p, uint32_t modifiers);
    void released(Button b, Point p, uint32_t modifiers);
    void moved(Point p, uint32_t modifiers);
    void wheel(Point p, int axis, int notches, uint32_t modifiers);
    bool key(bool down, const KeyEvent& e);
    void entered(Point p);
    void left();
    void focusChanged(bool gained);
    // The window went away under us.
    void lost();
    // The size changed from outside (the host resized us).
    void sizeChanged(int width, int height);

    WindowListener& listener() { return listener_; }
    uint32_t heldButtons() const { return held_; }
    bool hasDirty() const;

    static constexpr uint32_t kDoubleClickMs = 400;
    static constexpr int kDoubleClickDistance = 4;

  protected:
    // Copies the area of the back buffer to the screen (nothing when headless).
    virtual void present(const cairo_region_t* area) = 0;
    // Changes the native window's size; the back buffer follows.
    virtual void resizeNative(int width, int height) = 0;
    void makeBuffer();

    Platform& platform_;
    WindowListener& listener_;
    WindowKind kind_;
    std::function<bool(int, int)> hostResize_;
    int width_, height_;
    cairo_surface_t* buffer_ = nullptr;
    cairo_region_t* dirty_;
    bool alive_ = true;
    bool visible_ = false;
    bool inputEnabled_ = true;
    Cursor cursor_ = Cursor::Arrow;

  private:
    uint32_t held_ = 0;
    Button lastButton_ = Button::None;
    uint64_t lastPressTime_ = 0;
    Point lastPressPos_;
    bool lastWasDouble_ = false;
    std::vector<MouseEvent> missedReleases_;
};

}  // namespace Sys::Win
