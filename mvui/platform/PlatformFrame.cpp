/*
 * Turns the window layer's separate callbacks into WindowMessage values and routes them to the
 * handler registered for the window's id. A Listener method fills in a message, send passes it to
 * windowProc with the listener's id, and the handler's number comes back as the callback's answer
 * where one is expected. The handlers sit in one map shared by all windows; until setUserData has
 * stored one, a window's events get the default answer 0.
 */
#include "mvui/platform/PlatformFrame.h"

#include <unordered_map>

namespace MvUi {

namespace {
std::unordered_map<uintptr_t, WndProc*>& userData() {
    // Allocated once and never freed, so a lookup made while static objects are being destroyed
    // still finds a live map.
    static auto* m = new std::unordered_map<uintptr_t, WndProc*>;
    return *m;
}
using M = WindowMessage;
Sys::Win::DropEffect effect(intptr_t r) {
    // Only 1 to 3 are cast; 0, or a stray answer such as 7, means that nothing is accepted.
    return r >= 1 && r <= 3 ? Sys::Win::DropEffect(r) : Sys::Win::DropEffect::None;
}
}  // namespace

void PlatformFrame::setUserData(uintptr_t window, WndProc* handler) {
    if (handler)
        userData()[window] = handler;
    else
        userData().erase(window);
}

WndProc* PlatformFrame::getUserData(uintptr_t window) {
    // Uses find because operator[] would store a null entry for each unknown window asked about.
    auto it = userData().find(window);
    return it == userData().end() ? nullptr : it->second;
}

// No exception filter here: a plug-in never takes over the host's signals.
intptr_t PlatformFrame::windowProc(uintptr_t window, const WindowMessage& message) {
    if (WndProc* h = getUserData(window)) return h->handleMessage(window, message);
    return defaultWindowProc(window, message);
}

intptr_t PlatformFrame::defaultWindowProc(uintptr_t, const WindowMessage&) {
    return 0;
}

void PlatformFrame::Listener::onDraw(cairo_surface_t* backBuffer, const cairo_region_t* dirty) {
    M m{M::Draw};
    m.backBuffer = backBuffer;
    m.dirty = dirty;
    send(m);
}
void PlatformFrame::Listener::onMouseDown(const Sys::Win::MouseEvent& e) {
    M m{M::MouseDown};
    // The message borrows the address of the caller's event, so a handler may use it during the
    // call but must not keep it.
    m.mouse = &e;
    send(m);
}
void PlatformFrame::Listener::onMouseUp(const Sys::Win::MouseEvent& e) {
    M m{M::MouseUp};
    m.mouse = &e;
    send(m);
}
void PlatformFrame::Listener::onMouseMove(const Sys::Win::MouseEvent& e) {
    M m{M::MouseMove};
    m.mouse = &e;
    send(m);
}
void PlatformFrame::Listener::onWheel(const Sys::Win::WheelEvent& e) {
    M m{M::Wheel};
    m.wheel = &e;
    send(m);
}
bool PlatformFrame::Listener::onKeyDown(const Sys::Win::KeyEvent& e) {
    M m{M::KeyDown};
    m.key = &e;
    // Exactly 1 means the key was used; the default answer 0 leaves it unused.
    return send(m) == 1;
}
bool PlatformFrame::Listener::onKeyUp(const Sys::Win::KeyEvent& e) {
    M m{M::KeyUp};
    m.key = &e;
    return send(m) == 1;
}
void PlatformFrame::Listener::onEnter(Sys::Win::Point p) {
    M m{M::Enter};
    m.point = p;
    send(m);
}
void PlatformFrame::Listener::onLeave() {
    send(M{M::Leave});
}
void PlatformFrame::Listener::onFocus(bool gained) {
    M m{M::Focus};
    m.gained = gained;
    send(m);
}
void PlatformFrame::Listener::onResized(int width, int height) {
    M m{M::Resized};
    m.width = width;
    m.height = height;
    send(m);
}
void PlatformFrame::Listener::onCloseRequest() {
    send(M{M::CloseRequest});
}
void PlatformFrame::Listener::onLost() {
    send(M{M::Lost});
}
Sys::Win::DropEffect PlatformFrame::Listener::onDragEnter(const Sys::Win::DragData& d, Sys::Win::Point p) {
    M m{M::DragEnter};
    m.drag = &d;
    m.point = p;
    return effect(send(m));
}
Sys::Win::DropEffect PlatformFrame::Listener::onDragMove(const Sys::Win::DragData& d, Sys::Win::Point p) {
    M m{M::DragMove};
    m.drag = &d;
    m.point = p;
    return effect(send(m));
}
void PlatformFrame::Listener::onDragLeave() {
    send(M{M::DragLeave});
}
Sys::Win::DropEffect PlatformFrame::Listener::onDrop(const Sys::Win::DragData& d, Sys::Win::Point p) {
    M m{M::Drop};
    m.drag = &d;
    m.point = p;
    return effect(send(m));
}

}  // namespace MvUi
