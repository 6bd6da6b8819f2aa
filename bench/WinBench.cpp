// The window layer's idle call when nothing is dirty: what every editor
// pays 30 times a second. Over X11 when a display is there, and headless.
#include <benchmark/benchmark.h>

#include "sys/win/Headless.h"
// Last: Xlib defines None as a macro.
#include <X11/Xlib.h>

namespace {

struct Blank : Sys::Win::WindowListener {
    void onDraw(cairo_surface_t*, const cairo_region_t*) override {}
};

void BM_WinIdleHeadless(benchmark::State& state) {
    Sys::Win::ScopedHeadless h;
    Blank blank;
    Sys::Win::WindowSpec spec;
    spec.parent = 1;
    spec.rect = {0, 0, 800, 600};
    auto w = h.platform.open(spec, blank);
    h.platform.startTimer(33, [] {});
    h.platform.pump();
    for (auto _ : state) h.platform.pump();
}
BENCHMARK(BM_WinIdleHeadless);

void BM_WinIdleX11(benchmark::State& state) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("no display");
        return;
    }
    const ::Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(d, host);
    XSync(d, False);
    {
        Blank blank;
        Sys::Win::WindowSpec spec;
        spec.parent = host;
        spec.rect = {0, 0, 800, 600};
        Sys::Win::Platform& x = Sys::Win::Platform::get();
        auto w = x.open(spec, blank);
        const auto timer = x.startTimer(33, [] {});
        for (int i = 0; i < 10; ++i) x.pump();
        for (auto _ : state) x.pump();
        x.stopTimer(timer);
    }
    XDestroyWindow(d, host);
    XCloseDisplay(d);
}
BENCHMARK(BM_WinIdleX11);

}  // namespace
