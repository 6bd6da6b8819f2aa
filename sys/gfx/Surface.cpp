/*
 * Owns one reference to a cairo image surface and gives direct access to its pixels. A Surface
 * without one is empty: its size is 0 x 0, so pixel loops do nothing. Code that touches rows
 * flushes before reading and marks them dirty after writing, since cairo does not see direct
 * writes.
 */
#include "sys/gfx/Surface.h"

#include <cairo.h>

#include <cstring>
#include <string>

namespace Sys::Gfx {

Surface::Surface(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw Error("Cannot make an image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels");
    s_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // cairo returns an error object rather than null. It is released by hand, as no destructor
    // runs for an object whose constructor throws.
    if (cairo_surface_status(s_) != CAIRO_STATUS_SUCCESS) {
        const std::string why = cairo_status_to_string(cairo_surface_status(s_));
        cairo_surface_destroy(s_);
        s_ = nullptr;
        throw Error("Cannot make an image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels: " + why);
    }
}

Surface Surface::adopt(cairo_surface_t* s) {
    if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        if (s) cairo_surface_destroy(s);
        throw Error("Not a 32-bit ARGB image surface");
    }
    Surface out;
    out.s_ = s;
    return out;
}

Surface& Surface::operator=(Surface&& o) noexcept {
    if (this != &o) {
        if (s_) cairo_surface_destroy(s_);
        s_ = o.s_;
        o.s_ = nullptr;
    }
    return *this;
}

Surface::~Surface() {
    if (s_) cairo_surface_destroy(s_);
}

int Surface::width() const {
    return s_ ? cairo_image_surface_get_width(s_) : 0;
}
int Surface::height() const {
    return s_ ? cairo_image_surface_get_height(s_) : 0;
}

// Needs a surface that is not empty and a y inside it; neither is checked. The stride counts
// bytes, so it is applied before the cast.
std::uint32_t* Surface::row(int y) {
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s_) +
                                            static_cast<std::ptrdiff_t>(y) *
                                                cairo_image_surface_get_stride(s_));
}

const std::uint32_t* Surface::row(int y) const {
    return const_cast<Surface*>(this)->row(y);
}

Color Surface::color(int x, int y) const {
    const std::uint32_t p = pixel(x, y);
    const unsigned a = p >> 24;
    // Also keeps the division below from dividing by zero.
    if (a == 0) return {0, 0, 0, 0};
    // Rounds to nearest, but premultiplying has already lost precision: 200 at alpha 128 is stored
    // as 100 and comes back as 199.
    auto un = [a](unsigned c) { return static_cast<std::uint8_t>((c * 255 + a / 2) / a); };
    return {un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff), static_cast<std::uint8_t>(a)};
}

Surface Surface::clone() const {
    if (!s_) return {};
    flush();
    Surface out(width(), height());
    for (int y = 0; y < height(); ++y) std::memcpy(out.row(y), row(y), static_cast<std::size_t>(width()) * 4);
    out.markDirty();
    return out;
}

void Surface::makeTransparent(Color key) {
    // The key's own alpha plays no part. Only opaque pixels can match; a half-transparent one of
    // the same colour stays.
    const std::uint32_t k = premultiply(key.r, key.g, key.b, 255);
    flush();
    for (int y = 0; y < height(); ++y) {
        std::uint32_t* p = row(y);
        for (int x = 0; x < width(); ++x)
            if (p[x] == k) p[x] = 0;
    }
    markDirty();
}

void Surface::flush() const {
    if (s_) cairo_surface_flush(s_);
}

void Surface::markDirty() const {
    if (s_) cairo_surface_mark_dirty(s_);
}

std::uint32_t premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    auto mul = [a](unsigned c) {
        // Divides by 255 with rounding, without a division: 200 at alpha 128 gives t = 25728, then
        // (25728 + 100) >> 8 = 100.
        const unsigned t = c * a + 128;
        return (t + (t >> 8)) >> 8;
    };
    if (a == 255) return 0xff000000u | (unsigned(r) << 16) | (unsigned(g) << 8) | b;
    return (unsigned(a) << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

}  // namespace Sys::Gfx
