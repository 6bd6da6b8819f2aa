/*
 * Keeps the drawing and input state that the back ends share and turns their raw events into
 * listener calls. invalidate gathers clipped rectangles in dirty_; update hands that region and
 * the back buffer to onDraw and, when the window is visible, passes the same region to present. A
 * change of size replaces the buffer, so the whole window becomes dirty before the listener hears
 * of it. Button, motion, wheel and key input is let through by alive_ and inputEnabled_, and held_
 * supplies the button bits of the mouse events.
 */
#include "sys/win/WindowBase.h"

#include <cairo.h>
#include <algorithm>
#include <cstdlib>

namespace Sys::Win {

std::vector<Rect> rectanglesOf(const cairo_region_t* region) {
    std::vector<Rect> rects;
    const int n = region ? cairo_region_num_rectangles(region) : 0;
    rects.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        rects.push_back(Rect{r.x, r.y, r.width, r.height});
    }
    return rects;
}

WindowBase::WindowBase(Platform& platform, const WindowSpec& spec, WindowListener& listener)
    : platform_(platform),
      listener_(listener),
      kind_(spec.kind),
      hostResize_(spec.hostResize),
      width_(std::max(1, spec.rect.width)),
      height_(std::max(1, spec.rect.height)),
      dirty_(cairo_region_create()) {
    makeBuffer();
    invalidateAll();
}

WindowBase::~WindowBase() {
    cairo_region_destroy(dirty_);
    if (buffer_) cairo_surface_destroy(buffer_);
}

void WindowBase::makeBuffer() {
    if (buffer_) cairo_surface_destroy(buffer_);
    buffer_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
}

void WindowBase::invalidate(const Rect& r) {
    cairo_rectangle_int_t c{r.x, r.y, r.width, r.height};
    // Clipped to the window, so that dirty_ holds only pixels of the buffer: in a window 100 wide,
    // a rectangle at x 90 of width 20 adds only x 90 to 99.
    cairo_rectangle_int_t all{0, 0, width_, height_};
    cairo_region_t* one = cairo_region_create_rectangle(&c);
    cairo_region_intersect_rectangle(one, &all);
    cairo_region_union(dirty_, one);
    cairo_region_destroy(one);
}

bool WindowBase::hasDirty() const {
    return !cairo_region_is_empty(dirty_);
}

void WindowBase::update() {
    if (!alive_ || cairo_region_is_empty(dirty_)) return;
    // A draw may invalidate again; that waits for the next update.
    cairo_region_t* area = dirty_;
    dirty_ = cairo_region_create();
    listener_.onDraw(buffer_, area);
    // Cairo may hold drawing back; the flush completes it before present reads the pixels
    // directly.
    cairo_surface_flush(buffer_);
    if (visible_) present(area);
    cairo_region_destroy(area);
}

bool WindowBase::resize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == width_ && height == height_) return true;
    // The host is asked first: if it refuses, neither the native window nor the stored size has
    // changed.
    if (hostResize_ && !hostResize_(width, height)) return false;
    if (alive_) resizeNative(width, height);
    sizeChanged(width, height);
    return true;
}

void WindowBase::sizeChanged(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    makeBuffer();
    // The old region was clipped to the old size, so it is replaced rather than extended.
    cairo_region_destroy(dirty_);
    dirty_ = cairo_region_create();
    invalidateAll();
    listener_.onResized(width, height);
}

void WindowBase::pressed(Button b, Point p, uint32_t modifiers) {
    if (!alive_ || !inputEnabled_) return;
    const uint64_t t = platform_.now();
    // Both limits are inclusive: presses of one button at 1000 and 1400 ms, 4 pixels apart, make a
    // double click, while one at 1401 ms is single again.
    const bool isDouble = !lastWasDouble_ && b == lastButton_ && t - lastPressTime_ <= kDoubleClickMs &&
                          std::abs(p.x - lastPressPos_.x) <= kDoubleClickDistance &&
                          std::abs(p.y - lastPressPos_.y) <= kDoubleClickDistance;
    lastWasDouble_ = isDouble;  // a third press starts a new pair
    lastButton_ = b;
    lastPressTime_ = t;
    lastPressPos_ = p;
    held_ |= buttonBit(b);
    listener_.onMouseDown(
        MouseEvent{p, b, (modifiers & kModifierMask) | held_ | (isDouble ? kDoubleClick : 0)});
}

void WindowBase::released(Button b, Point p, uint32_t modifiers) {
    if (!alive_) return;
    const bool wasHeld = held_ & buttonBit(b);
    held_ &= ~buttonBit(b);
    // A release of a press we dropped while disabled is dropped too. One of
    // a press the listener saw, while a modal dialog (opened by the press
    // itself) has the window disabled, waits for the dialog's end: without
    // it a drag or a button's tracking would never end.
    if (!wasHeld) return;
    if (!inputEnabled_) {
        missedReleases_.push_back(MouseEvent{p, b, (modifiers & kModifierMask) | held_ | buttonBit(b)});
        return;
    }
    listener_.onMouseUp(MouseEvent{p, b, (modifiers & kModifierMask) | held_ | buttonBit(b)});
}

void WindowBase::setInputEnabled(bool enabled) {
    inputEnabled_ = enabled;
    if (!enabled || !alive_) return;
    std::vector<MouseEvent> missed;
    // Swapped out first, because a listener may disable the window again, and a release would then
    // add to missedReleases_ during the loop.
    missed.swap(missedReleases_);
    for (MouseEvent& e : missed) {
        // Other buttons may have changed since the release was stored, so the state is rebuilt
        // from held_, plus the released button itself.
        e.state = (e.state & ~kButtonMask) | held_ | buttonBit(e.button);
        listener_.onMouseUp(e);
    }
}

void WindowBase::moved(Point p, uint32_t modifiers) {
    if (!alive_ || !inputEnabled_) return;
    listener_.onMouseMove(MouseEvent{p, Button::None, (modifiers & kModifierMask) | held_});
}

void WindowBase::wheel(Point p, int axis, int notches, uint32_t modifiers) {
    if (!alive_ || !inputEnabled_ || notches == 0) return;
    listener_.onWheel(WheelEvent{p, axis, notches, (modifiers & kModifierMask) | held_});
}

bool WindowBase::key(bool down, const KeyEvent& e) {
    if (!alive_ || !inputEnabled_) return false;
    return down ? listener_.onKeyDown(e) : listener_.onKeyUp(e);
}

void WindowBase::entered(Point p) {
    if (alive_) listener_.onEnter(p);
}

void WindowBase::left() {
    if (alive_) listener_.onLeave();
}

void WindowBase::focusChanged(bool gained) {
    if (alive_) listener_.onFocus(gained);
}

void WindowBase::lost() {
    if (!alive_) return;
    // Cleared before onLost, so a listener that calls back finds the window dead, and a second
    // lost does nothing.
    alive_ = false;
    held_ = 0;
    listener_.onLost();
}

}  // namespace Sys::Win
