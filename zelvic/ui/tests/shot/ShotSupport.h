#pragma once
// What the shot programs share: an editor that answers every question
// quietly, and a photograph of a window into a PNG file. Include it after
// the toolkit's headers: Xlib's macros clash with their names.
#include <cairo.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "mvlib/RefCounted.h"
#include "zelvic/ui/EditorDrop.h"
#include "zelvic/ui/core/Editor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ShotSupport {

using ZV::Ui::Editor;

class QuietEditor : public Editor {
  public:
    using Editor::Editor;
    bool askYesNo(const std::u16string&, const std::u16string&, int) override { return true; }
    int messageBox(const std::u16string&, const std::u16string&, const std::vector<std::u16string>&, int,
                   bool*) override {
        return 0;
    }
    // The shell's press-and-hold timer starts the rows' drags.
    void startDragTimer(MvUi::View* view) override { timer->add(view, view->getFrame()); }
    MvLib::SharedRef<ZV::Ui::DragTimer> timer = MvLib::makeRef<ZV::Ui::DragTimer>();
};

inline void screenshot(Display* d, unsigned long window, int w, int h, const std::string& path) {
    XImage* image = XGetImage(d, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("Could not read the window");
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) row[x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
    cairo_surface_mark_dirty(s);
    XDestroyImage(image);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

}  // namespace ShotSupport
