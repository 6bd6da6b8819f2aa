/*
 * Records drawing steps as a list of elements in call order; nothing is drawn or checked here.
 * Each method returns the path itself, so calls chain, and roundRect is built from the same calls.
 */
#include "sys/gfx/Path.h"

#include <algorithm>

namespace Sys::Gfx {

Path& Path::moveTo(Point p) {
    elements_.push_back({Op::Move, {p}, {}, 0, 0, true});
    return *this;
}

Path& Path::lineTo(Point p) {
    elements_.push_back({Op::Line, {p}, {}, 0, 0, true});
    return *this;
}

Path& Path::cubicTo(Point c1, Point c2, Point end) {
    elements_.push_back({Op::Cubic, {c1, c2, end}, {}, 0, 0, true});
    return *this;
}

Path& Path::arc(const Rect& bounds, double startDegrees, double endDegrees, bool clockwise) {
    elements_.push_back({Op::Arc, {}, bounds, startDegrees, endDegrees, clockwise});
    return *this;
}

Path& Path::close() {
    elements_.push_back({Op::Close, {}, {}, 0, 0, true});
    return *this;
}

Path& Path::roundRect(const Rect& in, double radius) {
    const Rect r{std::min(in.left, in.right), std::min(in.top, in.bottom), std::max(in.left, in.right),
                 std::max(in.top, in.bottom)};
    // Half the shorter side is the largest radius that fits: 10 x 6 with radius 5 gets 3, and a
    // negative radius gets 0. The edges are sorted first because std::clamp needs an upper bound
    // not below 0.
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    const double d = 2 * radius;
    moveTo({r.right - radius, r.top});
    arc({r.right - d, r.top, r.right, r.top + d}, 270, 360);
    arc({r.right - d, r.bottom - d, r.right, r.bottom}, 0, 90);
    arc({r.left, r.bottom - d, r.left + d, r.bottom}, 90, 180);
    arc({r.left, r.top, r.left + d, r.top + d}, 180, 270);
    return close();
}

}  // namespace Sys::Gfx
