/*
 * Draws shapes, paths, images and text into an image surface through cairo, from a drawing state
 * of its own that can be saved and restored. Drawing calls build cairo's matrix anew from that
 * state, add a path, set the source and then fill or stroke, so they do not depend on a matrix
 * left behind. The clip is kept in surface coordinates and handed to cairo when it changes. Text
 * is laid out by Pango under the font library's lock. Values that would put the cairo context into
 * its lasting error state are mostly filtered out before they reach it.
 */
#include "sys/gfx/Context.h"

#include "sys/gfx/FontLibrary.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace Sys::Gfx {
namespace {

bool finite(const Rect& r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Adds an arc of the ellipse inscribed in r to the current path.
void ellipseArc(cairo_t* cr, const Rect& r, double start, double end, bool clockwise) {
    // Absolute sizes let a rectangle with swapped edges give the same ellipse.
    const double rx = std::abs(r.width()) / 2, ry = std::abs(r.height()) / 2;
    // Scaling by a zero radius would make the matrix singular, and cairo would then refuse all
    // further drawing. Written this way, the test rejects NaN too.
    if (!(rx > 0 && ry > 0) || !std::isfinite(rx) || !std::isfinite(ry)) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_translate(cr, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    cairo_scale(cr, rx, ry);
    const double k = std::numbers::pi / 180;
    if (clockwise)
        cairo_arc(cr, 0, 0, 1, start * k, end * k);
    else
        cairo_arc_negative(cr, 0, 0, 1, start * k, end * k);
    // The points were transformed as they were added, so the arc stays elliptical, while a later
    // stroke is not stretched by the radii.
    cairo_set_matrix(cr, &m);
}

}  // namespace

// Editors draw the same labels on every redraw: the lines laid out for
// them are kept, so that a redraw only renders glyphs. A layout follows
// changes of its Pango context (transform, antialiasing) by itself.
struct Context::Text {
    struct Line {
        std::shared_ptr<const Font::Impl> font;  // keeps the key's address unique
        PangoLayout* layout = nullptr;
    };
    static constexpr std::size_t kMaxLines = 512;

    PangoContext* pango = nullptr;
    PangoContext* natural = nullptr;  // for boxes: glyph positions not rounded
    // The setting both Pango contexts now carry; textContext compares it with the state and
    // updates them when it differs.
    bool antialias = true;
    std::unordered_map<std::string, Line> lines;

    void clearLines() {
        for (auto& [key, line] : lines) g_object_unref(line.layout);
        lines.clear();
    }
    ~Text() {
        clearLines();
        if (pango) g_object_unref(pango);
        if (natural) g_object_unref(natural);
    }
};

Context::Context(cairo_surface_t* target) {
    init(target);
}

Context::Context(Surface& target) {
    if (!target) throw Error("Cannot draw into an empty image");
    init(target.cairo());
}

void Context::init(cairo_surface_t* target) {
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        throw Error("Can only draw into an image surface");
    cr_ = cairo_create(target);
    // cairo_create reports failure through the status of the object it returns, which still has to
    // be destroyed.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        const std::string why = cairo_status_to_string(cairo_status(cr_));
        cairo_destroy(cr_);
        throw Error("Cannot draw into the surface: " + why);
    }
    width_ = cairo_image_surface_get_width(target);
    height_ = cairo_image_surface_get_height(target);
    state_.clip = {0, 0, double(width_), double(height_)};
    applyClip();
}

Context::~Context() {
    if (text_) {
        // The Pango objects hang on the shared font library, so they are released under its lock.
        // A context that drew no text needs no lock.
        std::lock_guard<std::recursive_mutex> g(FontLibrary::get().lock);
        text_.reset();
    }
    cairo_destroy(cr_);
}

void Context::save() {
    // Only our own state is stacked, not cairo's, so restore has to pass clip and antialiasing on
    // again.
    saved_.push_back(state_);
}

void Context::restore() {
    // A restore without a matching save does nothing.
    if (saved_.empty()) return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
    applyClip();
    cairo_set_antialias(cr_, state_.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Context::setClip(const Rect& r) {
    if (!finite(r)) return;
    // The offset is added now, so a later setOffset does not move the clip: left 5 under offset 10
    // stays at 15. The new clip replaces the old one instead of narrowing it.
    state_.clip = {r.left + state_.offset.x, r.top + state_.offset.y, r.right + state_.offset.x,
                   r.bottom + state_.offset.y};
    applyClip();
}

void Context::resetClip() {
    state_.clip = {0, 0, double(width_), double(height_)};
    applyClip();
}

void Context::applyClip() {
    // The clip is in surface coordinates, hence the identity matrix. The reset is needed because
    // cairo_clip can only shrink the present clip.
    cairo_identity_matrix(cr_);
    cairo_reset_clip(cr_);
    const Rect& c = state_.clip;
    // Swapped edges count as size zero, giving an empty clip that hides all drawing.
    cairo_rectangle(cr_, c.left, c.top, std::max(0.0, c.width()), std::max(0.0, c.height()));
    cairo_clip(cr_);
}

void Context::setOffset(Point p) {
    // A value that is not finite would leave cairo refusing all drawing.
    if (std::isfinite(p.x) && std::isfinite(p.y)) state_.offset = p;
}

void Context::rotate(Point centre, double degrees) {
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(degrees)) return;
    // The centre is in surface coordinates: applyMatrix turns about it after the offset has been
    // added.
    state_.centre = centre;
    state_.angle = degrees * std::numbers::pi / 180;
}

void Context::resetTransform() {
    // Angle 0 makes applyMatrix skip the rotation; the offset stays.
    state_.angle = 0;
}

void Context::setGlobalAlpha(double a) {
    // A value that is not finite counts as fully opaque.
    state_.alpha = std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 1.0;
}

void Context::setAntialias(bool on) {
    state_.antialias = on;
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void Context::setDashes(std::vector<double> lengths, double offset) {
    double sum = 0;
    for (double d : lengths) {
        if (!(d >= 0) || !std::isfinite(d)) return;  // cairo would refuse all further drawing
        sum += d;
    }
    // cairo also refuses dashes that are all zero. An empty list passes and returns to solid
    // lines.
    if (!lengths.empty() && sum <= 0) return;
    // Lengths are in units of the line width; strokeCurrent multiplies them.
    state_.dashes = std::move(lengths);
    state_.dashOffset = std::isfinite(offset) ? offset : 0;
}

// The step added last acts on a point first: t, then offset and shift, then the rotation. Without
// the others, x = 3 with offset 10 and dx 0.5 lands at 13.5.
void Context::applyMatrix(double dx, double dy, const Transform* t) {
    cairo_identity_matrix(cr_);
    if (state_.angle != 0) {
        cairo_translate(cr_, state_.centre.x, state_.centre.y);
        cairo_rotate(cr_, state_.angle);
        cairo_translate(cr_, -state_.centre.x, -state_.centre.y);
    }
    cairo_translate(cr_, state_.offset.x + dx, state_.offset.y + dy);
    if (t) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t->xx, t->yx, t->xy, t->yy, t->x0, t->y0);
        // A singular matrix would put the cairo context in a lasting error.
        const double det = t->xx * t->yy - t->xy * t->yx;
        // An unusable transform is left out, and the shape is drawn as if none had been given.
        if (std::isfinite(det) && det != 0 && std::isfinite(t->x0) && std::isfinite(t->y0))
            cairo_transform(cr_, &m);
    }
}

void Context::source(Color c) {
    cairo_set_source_rgba(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0 * state_.alpha);
}

bool Context::oddWidth() const {
    // Only the whole part counts: 1.7 is odd, 2.9 is even. The upper bound keeps the cast in
    // range, and NaN fails the comparisons.
    const double w = std::trunc(state_.lineWidth);
    return w >= 1 && w < 1e9 && static_cast<long long>(w) % 2 == 1;
}

void Context::strokeCurrent() {
    // A width that is not finite falls back to 1, a negative one to 0.
    const double w = std::isfinite(state_.lineWidth) ? std::max(0.0, state_.lineWidth) : 1;
    cairo_set_line_width(cr_, w);
    static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND,
                                                CAIRO_LINE_CAP_SQUARE};
    static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                  CAIRO_LINE_JOIN_BEVEL};
    // The enumerators' values index these tables, so both orders must agree.
    cairo_set_line_cap(cr_, caps[static_cast<int>(state_.cap)]);
    cairo_set_line_join(cr_, joins[static_cast<int>(state_.join)]);
    cairo_set_miter_limit(cr_, std::isfinite(state_.miterLimit) ? std::max(1.0, state_.miterLimit) : 10);
    // At width 0 the scaled dashes would all be zero, which cairo refuses.
    if (state_.dashes.empty() || w <= 0) {
        cairo_set_dash(cr_, nullptr, 0, 0);
    } else {
        std::vector<double> d(state_.dashes);
        // Dashes of 2 and 1 at width 3 become 6 and 3.
        for (double& x : d) x *= w;
        cairo_set_dash(cr_, d.data(), static_cast<int>(d.size()), state_.dashOffset * w);
    }
    source(state_.stroke);
    cairo_stroke(cr_);
}

// Runs build once for each pass, since filling or stroking uses up the path. build learns through
// its argument whether the pass is the stroke.
template <class Build>
void Context::shapeWith(DrawStyle style, FillRule rule, double strokeShift, Build&& build) {
    if (style == DrawStyle::Fill || style == DrawStyle::FillStroke) {
        applyMatrix();
        build(false);
        cairo_set_fill_rule(cr_,
                            rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        source(state_.fill);
        cairo_fill(cr_);
    }
    if (style == DrawStyle::Stroke || style == DrawStyle::FillStroke) {
        applyMatrix(strokeShift, strokeShift);
        build(true);
        // Set again so that the pen is measured in the plain matrix, whatever build did to it.
        applyMatrix(strokeShift, strokeShift);
        strokeCurrent();
    }
}

void Context::drawLine(Point a, Point b) {
    double dx = 0, dy = 0;
    // An odd width is moved onto pixel centres: a line of width 1 at y = 10 would cover 9.5 to
    // 10.5 and blur over two rows; shifted, it fills 10 to 11. Level and upright lines move only
    // sideways, so their ends stay in place.
    if (oddWidth()) {
        if (a.y == b.y)
            dy = 0.5;
        else if (a.x == b.x)
            dx = 0.5;
        else
            dx = dy = 0.5;
    }
    applyMatrix(dx, dy);
    cairo_move_to(cr_, a.x, a.y);
    cairo_line_to(cr_, b.x, b.y);
    strokeCurrent();
}

void Context::drawPolyline(std::span<const Point> points) {
    if (points.size() < 2) return;
    const double s = oddWidth() ? 0.5 : 0;
    applyMatrix(s, s);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    strokeCurrent();
}

void Context::drawPolygon(std::span<const Point> points, DrawStyle style) {
    if (points.size() < 2) return;
    // Even-odd filling leaves holes where the outline overlaps itself an even number of times.
    shapeWith(style, FillRule::EvenOdd, oddWidth() ? 0.5 : 0, [&](bool) {
        cairo_move_to(cr_, points[0].x, points[0].y);
        for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
        cairo_close_path(cr_);
    });
}

void Context::drawRect(const Rect& in, DrawStyle style) {
    // Sorted edges keep the inset below pointing inwards.
    const Rect r{std::min(in.left, in.right), std::min(in.top, in.bottom), std::max(in.left, in.right),
                 std::max(in.top, in.bottom)};
    if (style == DrawStyle::Fill || style == DrawStyle::FillStroke) {
        applyMatrix();
        cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
        source(state_.fill);
        cairo_fill(cr_);
    }
    if (style == DrawStyle::Stroke || style == DrawStyle::FillStroke) {
        // The stroke lies inside the edges.
        const double h = std::max(0.0, state_.lineWidth) / 2;
        applyMatrix();
        // With width 2 and edges 0 and 10, the path runs from 1 to 9 and the stroke covers 0 to
        // 10. A pen wider than the rectangle shrinks the path to size zero instead of turning it
        // inside out.
        cairo_rectangle(cr_, r.left + h, r.top + h, std::max(0.0, r.width() - 2 * h),
                        std::max(0.0, r.height() - 2 * h));
        strokeCurrent();
    }
}

void Context::drawArc(const Rect& r, double startDegrees, double endDegrees, DrawStyle style) {
    // The chord closes the filled region; the stroke is the arc alone.
    shapeWith(style, FillRule::NonZero, 0, [&](bool stroke) {
        // cairo joins an arc to the current point with a line, so a left-over point must go first.
        cairo_new_path(cr_);
        ellipseArc(cr_, r, startDegrees, endDegrees, true);
        if (!stroke) cairo_close_path(cr_);
    });
}

void Context::drawEllipse(const Rect& r, DrawStyle style) {
    shapeWith(style, FillRule::NonZero, 0, [&](bool) {
        cairo_new_path(cr_);
        ellipseArc(cr_, r, 0, 360, true);
        cairo_close_path(cr_);
    });
}

void Context::drawPoint(Point p, Color c) {
    applyMatrix();
    // A square of one unit, filled so that neither line width nor caps matter.
    cairo_rectangle(cr_, p.x, p.y, 1, 1);
    source(c);
    cairo_fill(cr_);
}

void Context::clear(const Rect& r) {
    if (!finite(r)) return;
    // Makes the area transparent whatever the clip and rotation are, following the offset alone.
    // The save and restore bring back clip, matrix and operator.
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_reset_clip(cr_);
    cairo_rectangle(cr_, r.left + state_.offset.x, r.top + state_.offset.y, r.width(), r.height());
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

namespace {

void buildPath(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (const Path::Element& e : path.elements()) {
        switch (e.op) {
            case Path::Op::Move:
                cairo_move_to(cr, e.p[0].x, e.p[0].y);
                break;
            case Path::Op::Line:
                cairo_line_to(cr, e.p[0].x, e.p[0].y);
                break;
            case Path::Op::Cubic:
                cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
                break;
            case Path::Op::Arc:
                // Inside a figure, cairo links the arc to the current point by a straight line. An
                // arc with no area adds nothing.
                ellipseArc(cr, e.bounds, e.start, e.end, e.clockwise);
                break;
            case Path::Op::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

}  // namespace

void Context::drawPath(const Path& path, PathMode mode, const Transform* t) {
    applyMatrix(0, 0, t);
    // The points are fixed under the matrix with t, so t shapes the path even if the matrix
    // changes before the stroke.
    buildPath(cr_, path);
    if (mode == PathMode::Stroke) {
        // The width is not scaled by the path's transform.
        applyMatrix();
        strokeCurrent();
        return;
    }
    cairo_set_fill_rule(cr_,
                        mode == PathMode::FillEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    source(state_.fill);
    cairo_fill(cr_);
}

void Context::fillLinearGradient(const Path& path, std::span<const GradientStop> stops, Point start,
                                 Point end, FillRule rule, const Transform* t) {
    if (stops.empty()) return;
    applyMatrix(0, 0, t);
    buildPath(cr_, path);
    cairo_pattern_t* g = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (const GradientStop& s : stops)
        cairo_pattern_add_color_stop_rgba(g, std::clamp(s.offset, 0.0, 1.0), s.color.r / 255.0,
                                          s.color.g / 255.0, s.color.b / 255.0,
                                          s.color.a / 255.0 * state_.alpha);
    cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
    // The pattern is tied to the matrix in force here, so start and end follow t just as the path
    // does. cairo keeps its own reference, and the next line gives up ours.
    cairo_set_source(cr_, g);
    cairo_pattern_destroy(g);
    cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
}

void Context::drawBitmap(const Surface& bitmap, const Rect& dest, const Rect& srcIn, double alpha,
                         const Transform* t) {
    if (!bitmap || !finite(dest) || !finite(srcIn) || dest.empty() || !std::isfinite(alpha)) return;
    // The part of the source inside the bitmap, and the matching part of
    // the destination.
    const double sl = std::round(srcIn.left), st = std::round(srcIn.top);
    const double sr = std::round(srcIn.right), sb = std::round(srcIn.bottom);
    if (sr <= sl || sb <= st) return;
    // The scale comes from the whole source before it is cut. Source -10 to 10 onto 0 to 40 gives
    // 2; cut at 0, the visible part begins at 20 and keeps its size.
    const double kx = dest.width() / (sr - sl), ky = dest.height() / (sb - st);
    const double cl = std::max(sl, 0.0), ct = std::max(st, 0.0);
    const double cr = std::min(sr, double(bitmap.width())), cb = std::min(sb, double(bitmap.height()));
    if (cr <= cl || cb <= ct) return;
    const Rect d{dest.left + (cl - sl) * kx, dest.top + (ct - st) * ky, dest.left + (cr - sl) * kx,
                 dest.top + (cb - st) * ky};
    bitmap.flush();
    // A surface of just this part makes the padding repeat its own edge pixels, so smoothing does
    // not mix in neighbours from the rest of the bitmap.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(bitmap.cairo(), cl, ct, cr - cl, cb - ct);
    applyMatrix(0, 0, t);
    cairo_translate(cr_, d.left, d.top);
    const bool scaled = kx != 1 || ky != 1;
    if (scaled) cairo_scale(cr_, kx, ky);
    cairo_set_source_surface(cr_, sub, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr_);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    // Unscaled pixels are copied without smoothing between them.
    cairo_pattern_set_filter(p, scaled ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    const double a = std::clamp(alpha, 0.0, 1.0) * state_.alpha;
    cairo_rectangle(cr_, 0, 0, cr - cl, cb - ct);
    if (a >= 1) {
        cairo_fill(cr_);
    } else {
        cairo_save(cr_);
        // Painting with alpha covers the whole clip, so the clip is first narrowed to the image.
        cairo_clip(cr_);
        cairo_paint_with_alpha(cr_, a);
        cairo_restore(cr_);
    }
    cairo_set_source_rgb(cr_, 0, 0, 0);  // drops the reference to the sub-surface
    cairo_surface_destroy(sub);
}

// Creates both Pango contexts on first use. The caller must hold the font library's lock, as both
// text methods do.
PangoContext* Context::textContext(bool natural) {
    if (!text_) {
        text_ = std::make_unique<Text>();
        text_->pango = pango_font_map_create_context(FontLibrary::get().map);
        pango_cairo_context_set_font_options(text_->pango, FontLibrary::options(true));
        text_->natural = pango_font_map_create_context(FontLibrary::get().map);
        pango_cairo_context_set_font_options(text_->natural, FontLibrary::options(true));
        pango_context_set_round_glyph_positions(text_->natural, FALSE);
    }
    Text& t = *text_;
    if (t.antialias != state_.antialias) {
        pango_cairo_context_set_font_options(t.pango, FontLibrary::options(state_.antialias));
        pango_cairo_context_set_font_options(t.natural, FontLibrary::options(state_.antialias));
        t.antialias = state_.antialias;
    }
    return natural ? t.natural : t.pango;
}

void Context::drawTextBox(std::u16string_view text, const Font& font, const TextBox& box,
                          const Transform* t) {
    if (text.empty() || !finite(box.rect)) return;
    const std::string utf8 = toUtf8(text);
    FontLibrary& lib = FontLibrary::get();
    std::lock_guard<std::recursive_mutex> g(lib.lock);
    PangoContext* pango = textContext(true);
    applyMatrix(0, 0, t);
    pango_cairo_update_context(cr_, pango);
    // Built anew on each call; only drawText keeps its layouts.
    PangoLayout* layout = pango_layout_new(pango);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_font_description(layout, font.impl().desc);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    if (box.underline || box.strikethrough) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (box.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (box.strikethrough) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango measures in units of 1/PANGO_SCALE of a pixel.
    const double w = double(logical.width) / PANGO_SCALE, h = double(logical.height) / PANGO_SCALE;
    const Rect& r = box.rect;
    double x = r.left;
    // Text 40 wide in a box from 0 to 100 starts at 30; text 120 wide starts at -10 and is cut on
    // both sides.
    if (box.align == TextAlign::Center) x = r.left + (r.width() - w) / 2;
    if (box.align == TextAlign::Right) x = r.right - w;
    const double y = box.centreVertically ? r.top + (r.height() - h) / 2 : r.top;
    cairo_save(cr_);
    // The clip is set under the matrix with t, so it turns and scales with the text, and the
    // restore removes it.
    cairo_rectangle(cr_, r.left, r.top, r.width(), r.height());
    cairo_clip(cr_);
    cairo_move_to(cr_, x - double(logical.x) / PANGO_SCALE, y - double(logical.y) / PANGO_SCALE);
    source(state_.text);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
}

void Context::drawText(std::u16string_view text, const Font& font, Point baseline, int underlineIndex) {
    if (text.empty()) return;
    // Every unusable index becomes -1, so such calls share one cached layout.
    if (underlineIndex < 0 || static_cast<std::size_t>(underlineIndex) >= text.size()) underlineIndex = -1;
    std::vector<int> offsets;
    const std::string utf8 = toUtf8(text, underlineIndex >= 0 ? &offsets : nullptr);
    const Font::Impl* impl = font.shared().get();
    // The key is the font's address, the underline index and the text. The first two have fixed
    // sizes, so different lines cannot run together into one key.
    std::string key(reinterpret_cast<const char*>(&impl), sizeof impl);
    key.append(reinterpret_cast<const char*>(&underlineIndex), sizeof underlineIndex);
    key += utf8;

    FontLibrary& lib = FontLibrary::get();
    std::lock_guard<std::recursive_mutex> g(lib.lock);
    textContext();
    Text& t = *text_;
    applyMatrix();
    pango_cairo_update_context(cr_, t.pango);
    auto it = t.lines.find(key);
    if (it == t.lines.end()) {
        // A full cache is emptied as a whole. This happens before the insertion, so the new line
        // survives.
        if (t.lines.size() >= Text::kMaxLines) t.clearLines();
        PangoLayout* layout = pango_layout_new(t.pango);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_font_description(layout, impl->desc);
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
        if (underlineIndex >= 0) {
            PangoAttrList* attrs = pango_attr_list_new();
            PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            // Pango counts bytes of UTF-8, while the index counts UTF-16 units; offsets translates
            // between them.
            u->start_index = static_cast<guint>(offsets[underlineIndex]);
            std::size_t next = static_cast<std::size_t>(underlineIndex) + 1;
            while (next < text.size() && offsets[next] == offsets[underlineIndex]) ++next;
            // Both halves of a surrogate pair share one offset, and the loop has passed the
            // second, so the range spans the whole character. For a two-byte letter at offset 1 it
            // is 1 to 3.
            u->end_index = static_cast<guint>(offsets[next]);
            pango_attr_list_insert(attrs, u);
            pango_layout_set_attributes(layout, attrs);
            pango_attr_list_unref(attrs);
        }
        it = t.lines.emplace(std::move(key), Text::Line{font.shared(), layout}).first;
    }
    PangoLayout* layout = it->second.layout;
    const double base = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    // Pango draws from the layout's top: a baseline at 50 with 12 above it starts at 38.
    cairo_move_to(cr_, baseline.x, baseline.y - base);
    source(state_.text);
    pango_cairo_show_layout(cr_, layout);
}

void Context::flush() {
    // Finishes pending drawing, so that the surface's pixels can be read directly.
    cairo_surface_flush(cairo_get_target(cr_));
}

}  // namespace Sys::Gfx
