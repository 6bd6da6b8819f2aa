/*
 * Builds three shared 32 x 32 surfaces from built-in pixel tables and hands them out by id.
 */
#include "mvui/rfqd/Icons.h"

#include <cstring>

#include "rfqd/Icons.inc"
#include "sys/gfx/Surface.h"

namespace rfqd {

namespace {
// The table must hold 32 * 32 = 1024 pixels. Copying by row leaves the spacing of rows to the
// surface.
icon_handle load(const std::uint32_t* pixels) {
    auto s = std::make_shared<Sys::Gfx::Surface>(32, 32);
    for (int y = 0; y < 32; ++y) std::memcpy(s->row(y), pixels + y * 32, 32 * sizeof(std::uint32_t));
    s->markDirty();
    return s;
}
}  // namespace

icon_handle system_icon(int32_t id) {
    // The first call builds all three, whatever id it asks for.
    static const icon_handle information = load(kInformation);
    static const icon_handle warning = load(kWarning);
    static const icon_handle question = load(kQuestion);
    switch (id) {
        case icon_information:
            return information;
        case icon_warning:
            return warning;
        case icon_question:
            return question;
        default:
            return nullptr;
    }
}

}  // namespace rfqd
