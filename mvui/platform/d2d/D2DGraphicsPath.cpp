/*
 * Turns a list of path elements into a geometry of the drawing layer and measures that geometry.
 * addPath copies elements in, transformed on the way, and marks the path dirty, which drops the
 * cached geometry; getPath replays the elements into a new one when none is cached or the fill
 * mode differs. The bounds are taken from that same geometry, so asking for them can build it. A
 * pointer from getPath refers into the cache and goes stale once the path is dirtied or the other
 * fill mode is built.
 */
#include "mvui/platform/d2d/D2DGraphicsPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MvUi {

namespace {
using El = D2DGraphicsPath::Element;

// Points go to the drawing layer as floats, as the geometry keeps them.
Sys::Gfx::Point fp(double x, double y) {
    return Sys::Gfx::Point{static_cast<float>(x), static_cast<float>(y)};
}
}  // namespace

void D2DGraphicsPath::addPath(const D2DGraphicsPath& other, const double* m) {
    // A copy first: the other path may be this one.
    const std::vector<El> copies = other.elements_;
    auto map = [m](double& x, double& y) {
        // Both results are computed before x is overwritten, because ny needs the old x.
        const double nx = m[0] * x + m[1] * y + m[4];
        const double ny = m[2] * x + m[3] * y + m[5];
        x = nx;
        y = ny;
    };
    for (El e : copies) {
        if (m) {
            switch (e.kind) {
                case El::kArc:
                // A box travels by two opposite corners: with m = {2, 0, 0, 2, 5, 0} the box (0,
                // 0)-(10, 4) becomes (5, 0)-(25, 8). An arc's angles in e and f stay as they are.
                case El::kEllipse:
                case El::kRect:
                    map(e.a, e.b);
                    map(e.c, e.d);
                    break;
                case El::kLine:
                case El::kBeginSubpath:
                    map(e.a, e.b);
                    break;
                case El::kBezierCurve:
                    map(e.a, e.b);
                    map(e.c, e.d);
                    map(e.e, e.f);
                    break;
                case El::kCloseSubpath:
                    break;
            }
        }
        elements_.push_back(e);
    }
    dirty();
}

const Sys::Gfx::Path* D2DGraphicsPath::getPath(int fillMode) {
    if (fillMode == -1) fillMode = kAlternate;
    if (geometry_ && fillMode == fillMode_) return &*geometry_;
    geometry_.reset();
    fillMode_ = fillMode;
    ++built_;
    Sys::Gfx::Path g;
    bool open = false;
    // Kept as floats like the geometry's own points, so that the equality tests below compare
    // equally rounded values.
    Sys::Gfx::Point current = fp(0, 0);
    auto begin = [&](Sys::Gfx::Point p) {
        g.moveTo(p);
        open = true;
        current = p;
    };
    for (const El& e : elements_) {
        switch (e.kind) {
            case El::kArc: {
                const double rx = (e.c - e.a) / 2, ry = (e.d - e.b) / 2;
                const double cx = e.a + rx, cy = e.b + ry, k = std::numbers::pi / 180;
                const Sys::Gfx::Point start = fp(cx + rx * std::cos(e.e * k), cy + ry * std::sin(e.e * k));
                // An arc inside an open figure continues it: a line joins the current point to the
                // arc's start unless they coincide.
                if (!open)
                    begin(start);
                else if (!(current == start))
                    g.lineTo(start);
                const double sweep = sweepOf(e);
                const Sys::Gfx::Point end = fp(cx + rx * std::cos(e.f * k), cy + ry * std::sin(e.f * k));
                // An arc whose end is its start has no extent.
                if (!(end == start)) g.arc({e.a, e.b, e.c, e.d}, e.e, e.e + sweep, e.clockwise);
                current = end;
                break;
            }
            case El::kEllipse: {
                // The top centre is the point at 270 degrees, where the full turn from 270 to 630
                // starts and ends.
                const Sys::Gfx::Point start = fp(e.a + (e.c - e.a) / 2, e.b);
                if (!open || !(current == start)) begin(start);
                g.arc({e.a, e.b, e.c, e.d}, 270, 630, true);
                current = start;
                break;
            }
            case El::kRect: {
                const Sys::Gfx::Point tl = fp(e.a, e.b);
                if (!open || !(current == tl)) begin(tl);
                g.lineTo(fp(e.c, e.b)).lineTo(fp(e.c, e.d)).lineTo(fp(e.a, e.d)).lineTo(tl);
                current = tl;
                break;
            }
            case El::kLine:
                // Without an open figure there is no point to draw from, so the element is
                // dropped; the same holds for curves.
                if (open) {
                    current = fp(e.a, e.b);
                    g.lineTo(current);
                }
                break;
            case El::kBezierCurve:
                if (open) {
                    current = fp(e.e, e.f);
                    g.cubicTo(fp(e.a, e.b), fp(e.c, e.d), current);
                }
                break;
            case El::kBeginSubpath:
                begin(fp(e.a, e.b));
                break;
            case El::kCloseSubpath:
                if (open) {
                    g.close();
                    open = false;
                }
                break;
        }
    }
    geometry_ = std::move(g);
    return &*geometry_;
}

Rect D2DGraphicsPath::getBoundingBox() {
    const Sys::Gfx::Path* g = getPath(fillMode_);
    if (!g || g->empty()) return Rect(0, 0, 0, 0);
    bool any = false;
    Rect b;
    auto add = [&](double x, double y) {
        // The first point seeds the box, so the origin is not drawn into it.
        if (!any) {
            b = Rect(x, y, x, y);
            any = true;
        } else {
            b.unite(Rect(x, y, x, y));
        }
    };
    for (const auto& e : g->elements()) {
        switch (e.op) {
            case Sys::Gfx::Path::Op::Move:
            case Sys::Gfx::Path::Op::Line:
                add(e.p[0].x, e.p[0].y);
                break;
            case Sys::Gfx::Path::Op::Cubic:
                // Control points count too, so the box encloses the curve but may be larger than
                // it.
                for (const auto& p : e.p) add(p.x, p.y);
                break;
            case Sys::Gfx::Path::Op::Arc: {
                // The curve's own extent: its ends and the ellipse's axis
                // points that the sweep passes, not the whole ellipse.
                const double rx = e.bounds.width() / 2, ry = e.bounds.height() / 2;
                const double cx = e.bounds.left + rx, cy = e.bounds.top + ry, k = std::numbers::pi / 180;
                auto at = [&](double deg) { add(cx + rx * std::cos(deg * k), cy + ry * std::sin(deg * k)); };
                const double lo = std::min(e.start, e.end), hi = std::max(e.start, e.end);
                at(lo);
                at(hi);
                // Steps through the multiples of 90 inside the sweep: from 45 to 200 degrees it
                // adds the points at 90 and 180.
                for (double q = std::ceil(lo / 90) * 90; q < hi; q += 90) at(q);
                break;
            }
            case Sys::Gfx::Path::Op::Close:
                break;
        }
    }
    return b;
}

Rect D2DGraphicsPath::getBounds() const {
    // Measuring may build the geometry, so this const call can change the cache and the stored
    // fill mode.
    return const_cast<D2DGraphicsPath*>(this)->getBoundingBox();
}

}  // namespace MvUi
