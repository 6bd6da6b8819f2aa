#pragma once
// An image in memory: 32-bit ARGB with premultiplied alpha, one uint32 per
// pixel in native byte order (blue, green, red, alpha in memory on x86), as
// a cairo image surface so that contexts draw into it and from it.
#include "sys/gfx/Types.h"

#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;

namespace Sys::Gfx {

class Surface {
  public:
    // Largest width or height made or decoded here.
    static constexpr int kMaxSide = 16384;

    Surface() = default;
    // Fully transparent; throws Error for a size out of 1..kMaxSide.
    Surface(int width, int height);
    // Takes over one reference of an ARGB32 image surface (and releases it
    // when it throws Error for any other surface).
    static Surface adopt(cairo_surface_t* s);
    Surface(Surface&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    Surface& operator=(Surface&& o) noexcept;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    ~Surface();

    explicit operator bool() const { return s_ != nullptr; }
    int width() const;
    int height() const;
    // Row i starts at row(i); the stride may exceed width × 4.
    std::uint32_t* row(int y);
    const std::uint32_t* row(int y) const;
    // Premultiplied 0xAARRGGBB.
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }
    // Straight colour of a pixel.
    Color color(int x, int y) const;
    Surface clone() const;
    // Pixels equal to the key (compared opaque, alpha ignored) become fully
    // transparent.
    void makeTransparent(Color key);

    cairo_surface_t* cairo() const { return s_; }
    // Call before reading pixels that cairo drew, and after writing rows
    // directly and before drawing from the surface again.
    void flush() const;
    void markDirty() const;

  private:
    cairo_surface_t* s_ = nullptr;
};

// Premultiplies one straight colour into the surface's pixel form.
std::uint32_t premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

}  // namespace Sys::Gfx
