/*
 * Turns GDI+ style calls into drawing layer paths and context calls, keeping transform, clip,
 * smoothing and text hint in the graphics object itself. Shapes are built in world coordinates and
 * end in stroke() or fill(), while gradients, images and text go to the context directly. Each of
 * these routes calls begin() first, which brings the context's clip and antialiasing up to date,
 * and then hands over the world transform with the draw call. Path gathers figures together with
 * their bounds and last point, so that later parts can join on. Bad input is recorded through
 * keep() or skipped, and drawing carries on.
 */
#include "mvui/platform/gdiplus/GdiplusGraphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mvlib/Logger.h"

namespace MvUi::Gdiplus {

namespace {

// Splits 0xAARRGGBB into bytes without premultiplying: 0x7f0a141e gives red 10, green 20, blue 30,
// alpha 127.
Sys::Gfx::Color straight(std::uint32_t argb) {
    return Sys::Gfx::Color{std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb),
                           std::uint8_t(argb >> 24)};
}

Sys::Gfx::Point gp(PointF p) {
    return Sys::Gfx::Point{p.x, p.y};
}

Sys::Gfx::Path rectPath(const RectF& r) {
    Sys::Gfx::Path p;
    p.moveTo({r.x, r.y}).lineTo({r.x + r.width, r.y}).lineTo({r.x + r.width, r.y + r.height});
    p.lineTo({r.x, r.y + r.height}).close();
    return p;
}

Sys::Gfx::Path ellipsePath(const RectF& r) {
    Sys::Gfx::Path p;
    p.arc({r.x, r.y, r.x + r.width, r.y + r.height}, 0, 360, true).close();
    return p;
}

// Reads points[0] unconditionally, so callers must rule out an empty list first.
Sys::Gfx::Path polygonPath(const std::vector<PointF>& points) {
    Sys::Gfx::Path p;
    p.moveTo(gp(points[0]));
    for (std::size_t i = 1; i < points.size(); ++i) p.lineTo(gp(points[i]));
    p.close();
    return p;
}

// The angle is the ellipse's parameter, growing clockwise on a y-down surface. A box of 40 × 20 at
// the origin gives (40, 10) for 0 degrees and (20, 20) for 90. On a box that is not square, 45
// degrees is therefore not the point seen at 45 degrees from the centre.
PointF onEllipse(const RectF& box, double degrees) {
    const double k = std::numbers::pi / 180;
    const double rx = box.width / 2.0, ry = box.height / 2.0;
    return PointF{float(box.x + rx + rx * std::cos(degrees * k)),
                  float(box.y + ry + ry * std::sin(degrees * k))};
}

}  // namespace

// A later Ok does not clear an earlier failure. The status comes back unchanged, so a caller can
// pass it on.
Status StatusKeeper::keep(Status s, const char* call) {
    if (s != Status::Ok) {
        lastStatus = s;
        MvLib::logDebug() << "GDI+ " << call << " failed with status " << int(s);
    }
    return s;
}

// ---- Matrix ------------------------------------------------------------------------

Matrix Matrix::then(const Matrix& o) const {
    // Points are row vectors, so this is the product this × o and the order matters. A shift by
    // (5, 0) followed by a quarter turn sends the origin to (5, 0) and then to (0, 5).
    return Matrix{m11 * o.m11 + m12 * o.m21, m11 * o.m12 + m12 * o.m22,      m21 * o.m11 + m22 * o.m21,
                  m21 * o.m12 + m22 * o.m22, dx * o.m11 + dy * o.m21 + o.dx, dx * o.m12 + dy * o.m22 + o.dy};
}

PointF Matrix::map(PointF p) const {
    return PointF{m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy};
}

Matrix Matrix::rotation(float degrees) {
    // A positive angle takes (1, 0) towards (0, 1), which is clockwise with y pointing down.
    const double a = degrees * std::numbers::pi / 180;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    return Matrix{c, s, -s, c, 0, 0};
}

// ---- Path --------------------------------------------------------------------------

void Path::extend(PointF p) {
    // The first point replaces the zero rectangle; merging with it would pull the origin into the
    // bounds of every path.
    if (!any_) {
        bounds_ = RectF{p.x, p.y, 0, 0};
        any_ = true;
        return;
    }
    const float l = std::min(bounds_.x, p.x), t = std::min(bounds_.y, p.y);
    // The right and bottom edges come from the old bounds, so they must be worked out before
    // bounds_ is overwritten.
    const float r = std::max(bounds_.x + bounds_.width, p.x), b = std::max(bounds_.y + bounds_.height, p.y);
    bounds_ = RectF{l, t, r - l, b - t};
}

void Path::moveOrJoin(PointF p) {
    // An open figure joins its next part with a line; else one starts.
    if (open_) {
        // A part that starts exactly where the last one ended adds no segment of zero length. The
        // comparison is exact, so a tiny rounding difference still gives a short line.
        if (!(p == last_)) path_.lineTo(gp(p));
    } else {
        path_.moveTo(gp(p));
        open_ = true;
    }
    extend(p);
    last_ = p;
}

void Path::closeFigure() {
    // Without an open figure there is nothing to close. last_ stays at the last point added and
    // does not go back to the figure's start.
    if (open_) path_.close();
    open_ = false;
}

void Path::addArc(const RectF& box, float start, float sweep) {
    // Written as a negated test so that a NaN size is refused along with zero and negative ones. A
    // refused arc leaves the path untouched.
    if (!(box.width > 0 && box.height > 0) || !std::isfinite(start) || !std::isfinite(sweep)) {
        keep(Status::InvalidParameter, "AddPathArc");
        return;
    }
    // The join comes first: it brings the current point to the arc's start, by a line if a figure
    // is open, and counts that point in the bounds.
    moveOrJoin(onEllipse(box, start));
    // The end angle is not wrapped at 360: 350 with a sweep of 20 ends at 370. The last argument
    // carries the direction, true for a sweep of 0 or more.
    path_.arc({box.x, box.y, box.x + box.width, box.y + box.height}, start, double(start) + sweep,
              sweep >= 0);
    // The curve's extent, followed a degree at a time.
    const int steps = int(std::ceil(std::fabs(sweep)));
    // A sweep of 90 takes 90 samples after the start, which moveOrJoin() has already counted. A
    // sweep of 0 makes no pass, so the division by steps never sees zero.
    for (int i = 1; i <= steps; ++i) extend(onEllipse(box, start + sweep * double(i) / steps));
    last_ = onEllipse(box, double(start) + sweep);
}

void Path::addEllipse(const RectF& box) {
    // Ends a figure under construction, so that the ellipse stands alone. open_ is false
    // afterwards and the next part starts a new figure.
    closeFigure();
    const PointF start = onEllipse(box, 0);
    path_.moveTo(gp(start));
    path_.arc({box.x, box.y, box.x + box.width, box.y + box.height}, 0, 360, true).close();
    // Two opposite corners are enough, since the ellipse touches all four sides of its box.
    extend(PointF{box.x, box.y});
    extend(PointF{box.x + box.width, box.y + box.height});
    last_ = start;
}

void Path::addRectangle(const RectF& r) {
    closeFigure();
    path_.moveTo({r.x, r.y}).lineTo({r.x + r.width, r.y}).lineTo({r.x + r.width, r.y + r.height});
    path_.lineTo({r.x, r.y + r.height}).close();
    extend(PointF{r.x, r.y});
    extend(PointF{r.x + r.width, r.y + r.height});
    // The last corner drawn, not the one the rectangle started from.
    last_ = PointF{r.x, r.y + r.height};
}

void Path::addLine(PointF a, PointF b) {
    moveOrJoin(a);
    path_.lineTo(gp(b));
    extend(b);
    last_ = b;
}

void Path::addBezier(PointF a, PointF c1, PointF c2, PointF b) {
    moveOrJoin(a);
    path_.cubicTo(gp(c1), gp(c2), gp(b));
    // The curve stays within the hull of its four points, so counting the control points cannot
    // miss a part of it, but the bounds may be larger than the curve.
    extend(c1);
    extend(c2);
    extend(b);
    last_ = b;
}

RectF Path::worldBounds() const {
    return any_ ? bounds_ : RectF{};
}

void Path::transform(const Matrix& m) {
    // Arcs are kept as curves through their transformed end points: the
    // caller's transforms are affine, so a sampled figure stays exact
    // enough for drawing.
    Sys::Gfx::Path out;
    // Goes through float, the precision Matrix works in.
    auto map = [&](Sys::Gfx::Point p) { return gp(m.map(PointF{float(p.x), float(p.y)})); };
    for (const auto& e : path_.elements()) {
        switch (e.op) {
            case Sys::Gfx::Path::Op::Move:
                out.moveTo(map(e.p[0]));
                break;
            case Sys::Gfx::Path::Op::Line:
                out.lineTo(map(e.p[0]));
                break;
            case Sys::Gfx::Path::Op::Cubic:
                out.cubicTo(map(e.p[0]), map(e.p[1]), map(e.p[2]));
                break;
            case Sys::Gfx::Path::Op::Arc: {
                const RectF box{float(e.bounds.left), float(e.bounds.top), float(e.bounds.width()),
                                float(e.bounds.height())};
                // One segment for every two degrees, and at least two: a full ellipse becomes 180
                // segments. An arc's box cannot simply be mapped, because a turned or skewed
                // ellipse no longer fits an upright box.
                const int steps = std::max(2, int(std::ceil(std::fabs(e.end - e.start) / 2)));
                for (int i = 0; i <= steps; ++i)
                    out.lineTo(gp(m.map(onEllipse(box, e.start + (e.end - e.start) * i / steps))));
                break;
            }
            case Sys::Gfx::Path::Op::Close:
                out.close();
                break;
        }
    }
    path_ = std::move(out);
    // Mapped along with the figures, so that an open figure can go on from where it now ends.
    last_ = m.map(last_);
    if (any_) {
        // All four corners are needed, since after a turn any of them can be the outermost. The
        // result encloses the mapped old bounds and may be looser than the figure itself.
        const PointF a = m.map(PointF{bounds_.x, bounds_.y});
        const PointF b = m.map(PointF{bounds_.x + bounds_.width, bounds_.y + bounds_.height});
        const PointF c = m.map(PointF{bounds_.x + bounds_.width, bounds_.y});
        const PointF d = m.map(PointF{bounds_.x, bounds_.y + bounds_.height});
        // Makes extend() start afresh; otherwise the new bounds would be merged with those from
        // before the transform.
        any_ = false;
        for (PointF p : {a, b, c, d}) extend(p);
    }
}

// ---- Graphics ----------------------------------------------------------------------

struct Graphics::Saved {
    Matrix world;
    // In device pixels like clip_, so putting it back does not depend on the transform in force.
    RectF clip;
    SmoothingMode smoothing;
    TextRenderingHint hint;
};

// With a null target ctx_ stays empty, and begin() then reports WrongState for each attempt to
// draw.
Graphics::Graphics(cairo_surface_t* target) {
    if (!target) {
        keep(Status::InvalidParameter, "CreateGraphics");
        return;
    }
    ctx_ = std::make_unique<Sys::Gfx::Context>(target);
    ctx_->setGlobalAlpha(1);
    ctx_->setAntialias(false);
    // The clip has to start as the whole surface, because begin() applies clip_ before each
    // drawing and a default RectF is empty.
    clip_ = RectF{0, 0, float(ctx_->width()), float(ctx_->height())};
}

Graphics::~Graphics() {
    // Pending drawing is pushed out to the surface while the context still exists; the members go
    // after this body.
    if (ctx_) ctx_->flush();
}

Sys::Gfx::Transform Graphics::gfxWorld() const {
    Sys::Gfx::Transform t;
    // The names cross over: m12 is the share of x in y', hence yx, and m21 the share of y in x',
    // hence xy.
    t.xx = world_.m11;
    t.yx = world_.m12;
    t.xy = world_.m21;
    t.yy = world_.m22;
    t.x0 = world_.dx;
    t.y0 = world_.dy;
    return t;
}

// Callers must test the result for null. State is applied here rather than in the setters, so a
// run of changes between two drawings costs one update.
Sys::Gfx::Context* Graphics::begin() {
    if (!ctx_) {
        keep(Status::WrongState, "draw");
        return nullptr;
    }
    const Sys::Gfx::Rect c{clip_.x, clip_.y, clip_.x + clip_.width, clip_.y + clip_.height};
    // Compared first so that an unchanged clip is not set again for each drawing.
    if (!(ctx_->clip() == c)) ctx_->setClip(c);
    if (ctx_->antialias() != (smoothing_ == SmoothingMode::AntiAlias))
        ctx_->setAntialias(smoothing_ == SmoothingMode::AntiAlias);
    return ctx_.get();
}

void Graphics::setSmoothingMode(SmoothingMode m) {
    // Takes effect at the next begin().
    smoothing_ = m;
}

void Graphics::translateWorldTransform(float dx, float dy, MatrixOrder order) {
    const Matrix t = Matrix::translation(dx, dy);
    // Prepend applies the shift before the existing transform, Append after it. With a quarter
    // turn in force, prepending (5, 0) moves the origin to (0, 5), while appending moves it to (5,
    // 0).
    world_ = order == MatrixOrder::Prepend ? t.then(world_) : world_.then(t);
}

void Graphics::rotateWorldTransform(float degrees, MatrixOrder order) {
    const Matrix r = Matrix::rotation(degrees);
    world_ = order == MatrixOrder::Prepend ? r.then(world_) : world_.then(r);
}

void Graphics::resetWorldTransform() {
    world_ = Matrix{};
}

// Takes the place of the former clip instead of intersecting with it. Later changes of the world
// transform do not move it.
void Graphics::setClipRect(const RectF& r) {
    // Kept in device pixels: the bounds of the corners under the transform
    // (exact for the quarter turns the toolkit makes).
    float l = INFINITY, t = INFINITY, rr = -INFINITY, b = -INFINITY;
    for (PointF p : {PointF{r.x, r.y}, PointF{r.x + r.width, r.y}, PointF{r.x, r.y + r.height},
                     PointF{r.x + r.width, r.y + r.height}}) {
        const PointF q = world_.map(p);
        // Rounding to four decimals removes the float noise of a turn's sine and cosine, so that
        // 19.999998 becomes 20 and the clip edge stays on the pixel boundary.
        const float x = std::round(q.x * 1e4f) / 1e4f, y = std::round(q.y * 1e4f) / 1e4f;
        l = std::min(l, x);
        t = std::min(t, y);
        rr = std::max(rr, x);
        b = std::max(b, y);
    }
    // A NaN coordinate loses each comparison above, so the limits stay infinite and are caught
    // here. The former clip stays in force.
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(rr) || !std::isfinite(b)) {
        keep(Status::InvalidParameter, "SetClipRect");
        return;
    }
    clip_ = RectF{l, t, rr - l, b - t};
}

// The returned state is the stack's depth, counted from 1, which leaves 0 free as an invalid
// value.
unsigned Graphics::save() {
    saved_.push_back(std::make_unique<Saved>(Saved{world_, clip_, smoothing_, hint_}));
    return unsigned(saved_.size());
}

void Graphics::restore(unsigned state) {
    if (state == 0 || state > saved_.size()) {
        keep(Status::InvalidParameter, "RestoreGraphics");
        return;
    }
    // Copied before the resize, which destroys the entry. Restoring state 1 after two saves drops
    // both entries, so state 2 is invalid from then on.
    const Saved s = *saved_[state - 1];
    saved_.resize(state - 1);
    world_ = s.world;
    clip_ = s.clip;
    smoothing_ = s.smoothing;
    hint_ = s.hint;
}

void Graphics::setPenColor(Pen& pen, std::uint32_t argb) {
    pen.argb = argb;
}
void Graphics::setPenWidth(Pen& pen, float width) {
    // Zero is accepted; NaN fails the comparison. The status goes to the pen, not to the graphics,
    // and the pen keeps its former width.
    if (!(width >= 0) || !std::isfinite(width)) {
        pen.keep(Status::InvalidParameter, "SetPenWidth");
        return;
    }
    pen.width = width;
}
void Graphics::setPenLineCap(Pen& pen, LineCap start, LineCap end) {
    pen.startCap = start;
    pen.endCap = end;
}
void Graphics::setPenLineJoin(Pen& pen, LineJoin join) {
    pen.join = join;
}
void Graphics::setPenDashOffset(Pen& pen, float offset) {
    pen.dashOffset = offset;
}
void Graphics::setPenDashStyle(Pen& pen, DashStyle style) {
    pen.dashStyle = style;
    // A later Custom without a new array then has no lengths, and stroke() passes the same empty
    // list as for Solid.
    if (style == DashStyle::Solid) pen.dashes.clear();
}
void Graphics::setPenDashArray(Pen& pen, std::vector<float> dashes) {
    // Every length must be above 0.
    for (float d : dashes)
        if (!(d > 0) || !std::isfinite(d)) {
            pen.keep(Status::InvalidParameter, "SetPenDashArray");
            return;
        }
    if (dashes.empty()) {
        pen.keep(Status::InvalidParameter, "SetPenDashArray");
        return;
    }
    // Reached only when the whole list has passed, so a refused list leaves the pen's dashes and
    // style as they were.
    pen.dashes = std::move(dashes);
    pen.dashStyle = DashStyle::Custom;
}
void Graphics::setSolidFillColor(SolidBrush& brush, std::uint32_t argb) {
    brush.argb = argb;
}

void Graphics::stroke(const Pen& pen, const Sys::Gfx::Path& p) {
    Sys::Gfx::Context* c = begin();
    if (!c) return;
    // Both tables are indexed by the enum's value, so their order must follow the declarations of
    // LineCap and LineJoin.
    static constexpr Sys::Gfx::LineCap caps[] = {Sys::Gfx::LineCap::Butt, Sys::Gfx::LineCap::Round,
                                                 Sys::Gfx::LineCap::Square};
    static constexpr Sys::Gfx::LineJoin joins[] = {Sys::Gfx::LineJoin::Miter, Sys::Gfx::LineJoin::Round,
                                                   Sys::Gfx::LineJoin::Bevel};
    // The context is shared by all pens, so each stroke sets every attribute again instead of
    // relying on the one before.
    c->setLineWidth(pen.width);
    c->setLineCap(caps[int(pen.startCap)]);
    c->setLineJoin(joins[int(pen.join)], 10);
    c->setDashes(pen.dashStyle == DashStyle::Solid
                     ? std::vector<double>{}
                     : std::vector<double>(pen.dashes.begin(), pen.dashes.end()),
                 pen.dashOffset);
    c->setStrokeColor(straight(pen.argb));
    const Sys::Gfx::Transform t = gfxWorld();
    c->drawPath(p, Sys::Gfx::PathMode::Stroke, &t);
}

void Graphics::fill(std::uint32_t argb, const Sys::Gfx::Path& p, FillMode mode) {
    Sys::Gfx::Context* c = begin();
    if (!c) return;
    c->setFillColor(straight(argb));
    const Sys::Gfx::Transform t = gfxWorld();
    // Two nested figures running the same way show the difference: even-odd leaves the inner one
    // as a hole, non-zero fills it.
    c->drawPath(
        p, mode == FillMode::Alternate ? Sys::Gfx::PathMode::FillEvenOdd : Sys::Gfx::PathMode::FillNonZero,
        &t);
}

void Graphics::drawLine(const Pen& pen, PointF a, PointF b) {
    Sys::Gfx::Path p;
    p.moveTo(gp(a)).lineTo(gp(b));
    stroke(pen, p);
}

void Graphics::drawRectangle(const Pen& pen, const RectF& r) {
    // Negative sizes are skipped without a status. A zero width or height passes and strokes as a
    // line.
    if (r.width < 0 || r.height < 0) return;
    stroke(pen, rectPath(r));
}

void Graphics::fillRectangle(const SolidBrush& brush, const RectF& r) {
    if (r.width < 0 || r.height < 0) return;
    fill(brush.argb, rectPath(r), FillMode::Winding);
}

void Graphics::drawEllipse(const Pen& pen, const RectF& r) {
    // Stricter than for rectangles: a flat ellipse is dropped too, and so is a NaN size.
    if (!(r.width > 0 && r.height > 0)) return;
    stroke(pen, ellipsePath(r));
}

void Graphics::fillEllipse(const SolidBrush& brush, const RectF& r) {
    if (!(r.width > 0 && r.height > 0)) return;
    fill(brush.argb, ellipsePath(r), FillMode::Winding);
}

void Graphics::drawPolygon(const Pen& pen, const std::vector<PointF>& points) {
    if (points.empty()) {
        keep(Status::InvalidParameter, "DrawPolygon");
        return;
    }
    stroke(pen, polygonPath(points));
}

void Graphics::fillPolygon(const SolidBrush& brush, const std::vector<PointF>& points, FillMode mode) {
    if (points.empty()) {
        keep(Status::InvalidParameter, "FillPolygon");
        return;
    }
    fill(brush.argb, polygonPath(points), mode);
}

void Graphics::drawPath(const Pen& pen, const Path& path) {
    stroke(pen, path.figures());
}

void Graphics::fillPath(const SolidBrush& brush, const Path& path) {
    fill(brush.argb, path.figures(), path.fillMode);
}

void Graphics::fillPath(const LineGradient& brush, const Path& path) {
    Sys::Gfx::Context* c = begin();
    if (!c) return;
    // The blend holds the first colour up to its position, runs to the
    // second's position and holds the second to the end; the tiled wrap
    // repeats that beyond the line's ends, which the toolkit never reaches.
    std::vector<Sys::Gfx::GradientStop> stops;
    // Stops at the shorter of the two lists, so an unmatched position or factor is ignored.
    for (std::size_t i = 0; i < brush.positions.size() && i < brush.factors.size(); ++i) {
        const float f = std::clamp(brush.factors[i], 0.0f, 1.0f);
        const Sys::Gfx::Color a = straight(brush.argb1), b = straight(brush.argb2);
        // Blends from x to y and rounds to nearest: 0 to 255 at 0.5 gives 128, 200 to 100 at 0.25
        // gives 175. Alpha is blended in the same way as the colours.
        auto mix = [f](std::uint8_t x, std::uint8_t y) { return std::uint8_t(std::lround(x + (y - x) * f)); };
        stops.push_back({std::clamp(double(brush.positions[i]), 0.0, 1.0),
                         Sys::Gfx::Color{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)}});
    }
    // Without a blend the gradient runs evenly from the first colour to the second.
    if (stops.empty()) stops = {{0, straight(brush.argb1)}, {1, straight(brush.argb2)}};
    const Sys::Gfx::Transform t = gfxWorld();
    c->fillLinearGradient(
        path.figures(), stops, gp(brush.start), gp(brush.end),
        path.fillMode == FillMode::Alternate ? Sys::Gfx::FillRule::EvenOdd : Sys::Gfx::FillRule::NonZero, &t);
}

void Graphics::drawImageRectRect(const Image& image, const RectF& dest, const RectF& src,
                                 const ImageAttributes* attributes) {
    if (!image.pixels) {
        keep(Status::InvalidParameter, "DrawImageRectRect");
        return;
    }
    Sys::Gfx::Context* c = begin();
    if (!c) return;
    // The alpha counts only once matrixSet is true; attributes with alpha 0.5 and no matrix draw
    // opaque.
    const double alpha =
        attributes && attributes->matrixSet ? std::clamp(attributes->alpha, 0.0f, 1.0f) : 1.0;
    const Sys::Gfx::Transform t = gfxWorld();
    c->drawBitmap(image.pixels, {dest.x, dest.y, dest.x + dest.width, dest.y + dest.height},
                  {src.x, src.y, src.x + src.width, src.y + src.height}, alpha, &t);
}

void Graphics::drawString(std::u16string_view text, const GpFont& font, const RectF& layout,
                          const StringFormat* format, const SolidBrush& brush) {
    if (!font.font) {
        keep(Status::InvalidParameter, "DrawString");
        return;
    }
    Sys::Gfx::Context* c = begin();
    if (!c) return;
    // Glyphs are smoothed for the antialiasing hints; the system default
    // of the systems this back end serves draws them plain.
    const bool shapes = c->antialias();
    c->setAntialias(hint_ != TextRenderingHint::SystemDefault);
    c->setTextColor(straight(brush.argb));
    Sys::Gfx::TextBox box;
    box.underline = (font.style & kFontStyleUnderline) != 0;
    box.strikethrough = (font.style & kFontStyleStrikeout) != 0;
    Sys::Gfx::Transform t = gfxWorld();
    const bool vertical = format && (format->flags & kStringFormatFlagsDirectionVertical);
    // An empty layout is how text at a point arrives: only its top left corner has a meaning, and
    // the alignments are ignored.
    const bool unbounded = !format || layout.width <= 0 || layout.height <= 0;
    if (unbounded) {
        // At the top left, unclipped.
        box.rect = Sys::Gfx::Rect{layout.x, layout.y, layout.x + 100000.0, layout.y + 100000.0};
        box.centreVertically = false;
    } else if (vertical) {
        // Down the rectangle: a quarter turn about its top right corner,
        // so the text's own across runs down and its own down runs left.
        Sys::Gfx::Transform turn;
        // Takes the text's origin to the top right corner. For a layout at (10, 20), 30 wide and
        // 100 high, (0, 0) goes to (40, 20), (100, 0) to (40, 120) and (0, 30) to (10, 20).
        turn.xx = 0;
        turn.yx = 1;
        turn.xy = -1;
        turn.yy = 0;
        turn.x0 = layout.x + layout.width;
        turn.y0 = layout.y;
        // A copy is needed, since the lines below overwrite t while still reading the old values.
        // They form the product that applies the turn first and the world transform after it.
        const Sys::Gfx::Transform w = t;
        t.xx = w.xx * turn.xx + w.xy * turn.yx;
        t.yx = w.yx * turn.xx + w.yy * turn.yx;
        t.xy = w.xx * turn.xy + w.xy * turn.yy;
        t.yy = w.yx * turn.xy + w.yy * turn.yy;
        t.x0 = w.xx * turn.x0 + w.xy * turn.y0 + w.x0;
        t.y0 = w.yx * turn.x0 + w.yy * turn.y0 + w.y0;
        // Width and height change places because the text runs along the rectangle's height.
        box.rect = Sys::Gfx::Rect{0, 0, layout.height, layout.width};
    } else {
        box.rect = Sys::Gfx::Rect{layout.x, layout.y, layout.x + layout.width, layout.y + layout.height};
    }
    if (format && !unbounded) {
        box.align = format->alignment == StringAlignment::Center ? Sys::Gfx::TextAlign::Center
                    : format->alignment == StringAlignment::Far  ? Sys::Gfx::TextAlign::Right
                                                                 : Sys::Gfx::TextAlign::Left;
        box.centreVertically = format->lineAlignment == StringAlignment::Center;
    }
    c->drawTextBox(text, *font.font, box, &t);
    c->setAntialias(shapes);
}

RectF Graphics::measureString(std::u16string_view text, const GpFont& font) const {
    // No status is recorded here: keep() changes the object and this method is const.
    if (!font.font) return RectF{};
    // The height is the font's line spacing, not the extent of the ink, and the world transform
    // plays no part.
    return RectF{0, 0, float(font.font->naturalWidth(text)), font.height()};
}

}  // namespace MvUi::Gdiplus
