#pragma once
// Inside the drawing layer only: the process's font set, its Pango font map
// and the lock every Pango call takes.
#include "sys/gfx/Font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <mutex>

namespace Sys::Gfx {

struct FontLibrary {
    std::recursive_mutex lock;
    PangoFontMap* map = nullptr;
    PangoContext* measure = nullptr;        // for widths: no hinting of metrics
    PangoContext* natural = nullptr;        // the same, glyph positions not rounded
    std::vector<std::string> privateFiles;  // memory files, open for the process's life

    // A fresh configuration: the system's fonts and rules, our family
    // aliases and the private fonts. Pango works with a configuration on
    // threads of its own, so one handed to it is never changed: adding a
    // font makes a new one.
    FcConfig* makeConfig() const;

    // Made at first use (thread-safe); lives until the process ends.
    static FontLibrary& get();
    // Cairo font options that drawing and measuring share, so that a width
    // measured is the width drawn.
    static cairo_font_options_t* options(bool antialias);
};

struct Font::Impl {
    FontSpec spec;
    PangoFontDescription* desc = nullptr;
    PangoFont* font = nullptr;
    double ascent = 0, descent = 0, lineHeight = 0, capHeight = 0, unitScale = 0;
    ~Impl();
};

}  // namespace Sys::Gfx
