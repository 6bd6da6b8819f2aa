// uigallery OUTDIR [PAGE...]: opens each page of the control gallery in a
// window of its own on the X server, styled by the built-in skin, and
// saves what the screen shows as OUTDIR/PAGE.png.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "mvlib/InputData.h"
#include "mvui/draw/UiSupport.h"
#include "mvui/platform/PlainSupport.h"
#include "mvui/platform/WindowFrame.h"
#include "mvui/skin/Skin.h"
#include "sys/win/Win.h"
#include "tools/uigallery/Pages.h"
// Last: Xlib defines Window, None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The window's pixels as the X server holds them.
void screenshot(Display* d, unsigned long window, int w, int h, const std::string& path) {
    XImage* image = XGetImage(d, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("Could not read the window of " + path);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) row[x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
    cairo_surface_mark_dirty(s);
    XDestroyImage(image);
    const cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error("Could not write " + path);
}

void show(const Gallery::Page& page, MvUi::Skin& skin, Display* d, const std::filesystem::path& out) {
    using namespace MvUi;
    auto frame = MvLib::SharedRef<Frame>::adopt(
        new Frame(Rect(0, 0, page.width, page.height), std::make_unique<WindowFrame>()));
    auto board = MvLib::makeRef<Gallery::Board>(page.width, page.height);
    page.build(*board);
    frame->addView(board.get());
    skin.apply(frame.get());
    board->fit();
    frame->open(nullptr, Rect(0, 0, page.width, page.height), 0);
    if (page.act) page.act(*frame, *board);
    Sys::Win::Platform& platform = Sys::Win::Platform::get();
    // Until the window has been drawn, then once more for what the first
    // paint asked to redraw; a page never drawn fails after 5 s.
    bool late = false;
    const auto timer = platform.startTimer(
        5000, [&] { late = true; }, false);
    platform.runModal([&] { return board->draws > 0 || late; });
    platform.stopTimer(timer);
    if (board->draws == 0) throw std::runtime_error("The page " + page.name + " was never drawn");
    platform.pump();
    XSync(d, False);
    const auto id = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame->nativeWindow()));
    screenshot(d, id, int(page.width), int(page.height), (out / (page.name + ".png")).string());
    frame->close();
    frame->removeAll();
}

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: uigallery OUTDIR [PAGE...]\n"
                 "Shows each page of the toolkit's controls in a window of its own on the X\n"
                 "display (xvfb-run serves) and saves it as OUTDIR/PAGE.png; without PAGE,\n"
                 "every page. Pages:");
    for (const Gallery::Page& page : Gallery::pages()) std::fprintf(to, " %s", page.name.c_str());
    std::fprintf(to, "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        usage(stdout);
        return 0;
    }
    if (argc < 2 || argv[1][0] == '-') {
        usage(stderr);
        return 2;
    }
    try {
        const std::filesystem::path out = argv[1];
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            throw std::runtime_error(std::string("Cannot open the X display ") +
                                     (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(DISPLAY is not set)") +
                                     ": run it under xvfb-run");
        std::filesystem::create_directories(out);
        // The plain back end, whatever the selectable one would answer: the
        // references are its pictures.
        MvLib::SharedRef<MvUi::UiSupport> support =
            MvLib::SharedRef<MvUi::UiSupport>::adopt(new MvUi::PlainSupport);
        MvLib::ResourceInputData in(MvLib::ResourceName(u"default.skin"));
        auto skin = MvLib::SharedRef<MvUi::Skin>::adopt(new MvUi::Skin(in, {}));
        int shown = 0;
        for (const Gallery::Page& page : Gallery::pages()) {
            bool wanted = argc == 2;
            for (int i = 2; i < argc; ++i) wanted = wanted || page.name == argv[i];
            if (!wanted) continue;
            show(page, *skin, d, out);
            std::printf("%s\n", (out / (page.name + ".png")).c_str());
            ++shown;
        }
        XCloseDisplay(d);
        if (shown == 0) throw std::runtime_error("No such page");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "uigallery: %s\n", e.what());
        return 1;
    }
    return 0;
}
