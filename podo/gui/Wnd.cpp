/*
 * Keeps one platform window behind a small interface. Calls go through `window`, which points
 * either at the window held in `own` or at an attached one. create() and attach() both start with
 * destroy(), which clears both pointers, so a wrapper never holds two windows.
 */
#include "podo/gui/Wnd.h"

#include <cairo.h>

struct podoWnd::Blank : Sys::Win::WindowListener {
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
};

podoWnd::podoWnd() = default;

podoWnd::~podoWnd() {
    // Members die in reverse order, so without this call the listener would go before the window
    // opened with it.
    destroy();
}

bool podoWnd::create(podoWnd* parent, int x, int y, int width, int height) {
    destroy();
    Sys::Win::WindowSpec spec;
    spec.rect = {x, y, width, height};
    if (parent && parent->handle()) {
        spec.kind = Sys::Win::WindowKind::Child;
        spec.parent = parent->handle()->nativeId();
    } else {
        // A plain window: no style bits, so it stays hidden until shown.
        spec.kind = Sys::Win::WindowKind::TopLevel;
    }
    // Made once and kept through destroy(), so a second create() uses the same listener.
    if (!listener) listener = std::make_unique<Blank>();
    try {
        own = Sys::Win::Platform::get().open(spec, *listener);
    } catch (const Sys::Win::OpenError&) {
        own.reset();
    }
    window = own.get();
    if (window && spec.kind == Sys::Win::WindowKind::Child) window->show(true);
    created = window != nullptr;
    return created;
}

void podoWnd::destroy() {
    own.reset();
    window = nullptr;
    created = false;
}

void podoWnd::attach(Sys::Win::Window* w) {
    destroy();
    // `own` stays empty, so destroy() only drops the pointer. Nothing here notices the window's
    // end: its owner must outlast this use.
    window = w;
}

void podoWnd::show(bool visible) {
    if (window) window->show(visible);
}

void podoWnd::update() {
    if (window) window->update();
}

void podoWnd::bringToFront() {
    if (window && window->alive()) window->takeFocus();
}

void podoWnd::move(int x, int y) {
    if (window) window->move({x, y});
}

void podoWnd::resize(int width, int height) {
    if (window) window->resize(width, height);
}

void podoWnd::setBounds(int x, int y, int width, int height) {
    if (!window) return;
    window->move({x, y});
    window->resize(width, height);
}
