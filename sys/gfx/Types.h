#pragma once
// Plain values of the drawing layer: colours, points, rectangles, affine
// transforms and the one error type every loader and drawer throws.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Sys::Gfx {

// Straight (not premultiplied) colour, one byte per channel.
struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Edges, not a corner and a size: right and bottom lie just past the last
// pixel column and row inside the rectangle.
struct Rect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// x' = xx·x + xy·y + x0, y' = yx·x + yy·y + y0.
struct Transform {
    double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
};

// A picture that cannot be decoded, a font that cannot be loaded, a
// surface that cannot be made. The text names the input and the problem.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace Sys::Gfx
