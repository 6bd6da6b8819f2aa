/*
 * Carries out the toolkit's drawing calls and builds its bitmaps and fonts through the Sys::Gfx
 * layer. PlainSupport creates the objects; a PlainDrawContext owns one Sys::Gfx::Context that
 * draws into a window's surface or a bitmap's. Clip, colours, line style, pen and offset live in
 * the inherited toolkit state, and sync copies what the layer needs just before something is
 * drawn. Coordinates are shifted by offset here, except for paths, where the layer's own offset is
 * set for the length of the call. Bitmaps, fonts and paths passed in are recognised by
 * dynamic_cast; drawing calls skip those of another back end.
 */
#include "mvui/platform/PlainSupport.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "mvlib/Text.h"
#include "sys/gfx/Image.h"

namespace MvUi {

namespace {
Sys::Gfx::Color gfx(Color c) {
    return Sys::Gfx::Color{c.red, c.green, c.blue, c.alpha};
}
Sys::Gfx::Point gfx(const Point& p) {
    return Sys::Gfx::Point{p.x, p.y};
}
Sys::Gfx::Rect gfx(const Rect& r) {
    return Sys::Gfx::Rect{r.left, r.top, r.right, r.bottom};
}
// Only the two filling styles are named; every other value is drawn as a stroke, so a new
// DrawStyle needs its own case.
Sys::Gfx::DrawStyle gfx(DrawStyle s) {
    switch (s) {
        case kDrawFilled:
            return Sys::Gfx::DrawStyle::Fill;
        case kDrawFilledAndStroked:
            return Sys::Gfx::DrawStyle::FillStroke;
        default:
            return Sys::Gfx::DrawStyle::Stroke;
    }
}
// The mixed terms cross over: m21 becomes xy and m12 becomes yx. A quarter turn with m12 = 1 and
// m21 = -1 arrives as yx = 1 and xy = -1.
Sys::Gfx::Transform gfx(const Transform& t) {
    Sys::Gfx::Transform g;
    g.xx = t.m11;
    g.xy = t.m21;
    g.x0 = t.dx;
    g.yx = t.m12;
    g.yy = t.m22;
    g.y0 = t.dy;
    return g;
}
// Throws for a null bitmap, one of another back end or one with an empty surface, so the bitmap
// constructor fails before a context is made. The result refers into the PlainBitmap and is valid
// only as long as that is.
Sys::Gfx::Surface& surfaceOf(Bitmap* bitmap) {
    auto* p = bitmap ? dynamic_cast<PlainBitmap*>(bitmap->getPlatformBitmap()) : nullptr;
    if (!p || !p->surface) throw std::runtime_error("Illegal state: the bitmap has no pixels to draw into");
    return p->surface;
}
}  // namespace

// ---- PlainDrawContext ---------------------------------------------------------

PlainDrawContext::PlainDrawContext(cairo_surface_t* target, const Rect& surface, bool windowTarget)
    : OffscreenContext(surface, windowTarget), gfx_(std::make_unique<Sys::Gfx::Context>(target)) {
    initState();
}

PlainDrawContext::PlainDrawContext(Bitmap* bitmap)
    : OffscreenContext(bitmap), gfx_(std::make_unique<Sys::Gfx::Context>(surfaceOf(bitmap))) {
    initState();
}

PlainDrawContext::~PlainDrawContext() {
    // A context dropped without endDraw still gets its pending drawing onto the surface.
    if (gfx_) gfx_->flush();
}

Sys::Gfx::Rect PlainDrawContext::deviceClip() const {
    if (!rotated_) return gfx(clipRect);
    // A clip set while rotated lies in rotated space: the toolkit turns by
    // quarter turns, for which the bounds of the turned corners are exact.
    const double a = angle_ * M_PI / 180, c = std::cos(a), s = std::sin(a);
    // The bounds start inside out, so the first corner sets all four. Clip (0, 0, 100, 20) turned
    // by 90 degrees about (50, 50) gives (80, 0, 100, 100).
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (const Point& p : {clipRect.getTopLeft(), clipRect.getTopRight(), clipRect.getBottomLeft(),
                           clipRect.getBottomRight()}) {
        const double dx = p.x - centre_.x, dy = p.y - centre_.y;
        // The cosine of 90 degrees comes out as about 6e-17, not 0; rounding to six decimals
        // brings the edges back to the whole numbers they stand for.
        const double x = std::round((centre_.x + dx * c - dy * s) * 1e6) / 1e6;
        const double y = std::round((centre_.y + dx * s + dy * c) * 1e6) / 1e6;
        l = std::min(l, x);
        t = std::min(t, y);
        r = std::max(r, x);
        b = std::max(b, y);
    }
    return Sys::Gfx::Rect{l, t, r, b};
}

// The order matters: the old rotation goes first, then the clip is set in surface coordinates,
// then the rotation is applied again for the drawing that follows.
void PlainDrawContext::sync() {
    Sys::Gfx::Context& g = *gfx_;
    // Offsets are added here; the drawing layer's own stays at 0 except
    // around paths.
    g.setOffset({0, 0});
    if (rotated_) g.resetTransform();  // the clip is applied unrotated
    const Sys::Gfx::Rect clip = deviceClip();
    if (!(g.clip() == clip)) g.setClip(clip);
    if (rotated_) g.rotate(gfx(centre_), angle_);
    g.setGlobalAlpha(globalAlpha);
    g.setLineWidth(lineWidth);
    g.setDashes(lineStyle.dashes, lineStyle.dashOffset);
    // Cap and join are limited to 2 before the cast, so a larger value becomes 2 instead of an
    // enum value out of range.
    g.setLineCap(Sys::Gfx::LineCap(std::min<uint8_t>(lineStyle.lineCap, 2)));
    g.setLineJoin(Sys::Gfx::LineJoin(std::min<uint8_t>(lineStyle.lineJoin, 2)), 10);
    g.setStrokeColor(gfx(frameColor));
    g.setFillColor(gfx(fillColor));
    g.setTextColor(gfx(fontColor));
    // drawString sets this flag for its own text; comparing with drawMode here brings it back for
    // the next shape.
    if (g.antialias() != (drawMode == kAntiAliasing)) g.setAntialias(drawMode == kAntiAliasing);
}

void PlainDrawContext::lineTo(const Point& p) {
    sync();
    // penPosition is kept with the offset already added, so only the new end is shifted. With
    // offset (10, 5), lineTo (20, 20) draws to (30, 25) and leaves the pen there.
    const Point to = p + offset;
    gfx_->drawLine(gfx(penPosition), gfx(to));
    penPosition = to;
}

void PlainDrawContext::drawLines(const Point* points, unsigned count) {
    // count is the number of lines, not of points: 3 lines read points[0] to points[5].
    for (unsigned i = 0; i < count; ++i) {
        moveTo(points[2 * i]);
        lineTo(points[2 * i + 1]);
    }
}

void PlainDrawContext::drawPolygon(const Point* points, int count, DrawStyle style) {
    if (!points || count <= 0) return;
    sync();
    std::vector<Sys::Gfx::Point> pts;
    pts.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) pts.push_back(gfx(points[i] + offset));
    gfx_->drawPolygon(pts, gfx(style));
}

void PlainDrawContext::drawRect(const Rect& r, DrawStyle style) {
    sync();
    gfx_->drawRect(gfx(r.offsetCopy(offset)), gfx(style));
}

void PlainDrawContext::drawBitmap(Bitmap& bitmap, const Rect& dest, const Rect& src, float alpha) {
    auto* p = dynamic_cast<PlainBitmap*>(bitmap.getPlatformBitmap());
    // sync hands globalAlpha to the layer, so the call below passes only the bitmap's own alpha.
    // The product serves just to skip a bitmap that would not show.
    if (!p || !p->surface || alpha * globalAlpha == 0) return;
    sync();
    gfx_->drawBitmap(p->surface, gfx(dest.offsetCopy(offset)), gfx(src), alpha);
}

void PlainDrawContext::drawArc(const Rect& r, float startAngle, float endAngle, DrawStyle style) {
    sync();
    double end = endAngle;
    // An arc that passes 0 degrees is made to run upwards: 270 to 90 becomes 270 to 450.
    if (end < startAngle) end += 360;
    gfx_->drawArc(gfx(r.offsetCopy(offset)), startAngle, end, gfx(style));
}

void PlainDrawContext::drawEllipse(const Rect& r, DrawStyle style) {
    sync();
    gfx_->drawEllipse(gfx(r.offsetCopy(offset)), gfx(style));
}

void PlainDrawContext::drawPoint(const Point& p, Color c) {
    // The point is a line one unit long drawn with the pen, so the pen is put back afterwards and
    // a following lineTo starts where it would have without the point.
    const Point pen = penPosition;
    {
        DrawContextStateSaver saver(*this);
        setLineWidth(1);
        setFrameColor(c);
        moveTo(p);
        lineTo(Point(p.x + 1, p.y));
    }
    penPosition = pen;
}

void PlainDrawContext::clearRect(const Rect& r) {
    sync();
    Rect d = r.offsetCopy(offset);
    // clipRect is in coordinates that include the offset, so r is shifted before the two are
    // intersected. No overlap means nothing is cleared.
    d.intersect(clipRect);
    if (!d.isEmpty()) gfx_->clear(gfx(d));
}

void PlainDrawContext::drawString(std::u16string_view text, const Point& p, bool antialias) {
    if (text.empty() || !font) return;
    auto* f = dynamic_cast<PlainFont*>(&font->getPlatformFont());
    if (!f) return;
    sync();
    // Must follow sync, which sets the flag from drawMode.
    gfx_->setAntialias(antialias);
    // p.y is the line the text stands on: its baseline.
    const Point at = p + offset;
    gfx_->drawText(text, f->font, gfx(at));
    if (!(font->style & (Font::kUnderline | Font::kStrikethrough))) return;
    // The drawing layer lays out plain text; the two rules are drawn here,
    // one pixel thick per 14 pixels of size, in the font colour.
    const double width = f->font.textWidth(text);
    // Never thinner than one pixel: size 12 gives 1, size 21 rounds 1.5 up to 2. The underline
    // starts one thickness below the baseline.
    const double thick = std::max(1.0, std::round(font->size / 14));
    // This replaces the fill colour in the layer only; the next sync puts fillColor back.
    gfx_->setFillColor(gfx(fontColor));
    if (font->style & Font::kUnderline)
        gfx_->drawRect({at.x, at.y + thick, at.x + width, at.y + 2 * thick}, Sys::Gfx::DrawStyle::Fill);
    if (font->style & Font::kStrikethrough) {
        const double y = std::round(at.y - f->font.capHeight() * 0.5);
        gfx_->drawRect({at.x, y, at.x + width, y + thick}, Sys::Gfx::DrawStyle::Fill);
    }
}

Rect PlainPath::getBounds() const {
    bool any = false;
    Rect b;
    // The first point replaces the default rectangle instead of being united with it, so that
    // rectangle's own position has no part in the result. A path without points returns the
    // default.
    auto add = [&](double x, double y) {
        if (!any) {
            b = Rect(x, y, x, y);
            any = true;
            return;
        }
        b.unite(Rect(x, y, x, y));
    };
    for (const auto& e : path.elements()) {
        switch (e.op) {
            case Sys::Gfx::Path::Op::Move:
            case Sys::Gfx::Path::Op::Line:
                add(e.p[0].x, e.p[0].y);
                break;
            case Sys::Gfx::Path::Op::Cubic:
                // A cubic lies within the hull of its control points, so these bounds contain the
                // curve but may be larger than it.
                for (const auto& p : e.p) add(p.x, p.y);
                break;
            case Sys::Gfx::Path::Op::Arc:
                add(e.bounds.left, e.bounds.top);
                add(e.bounds.right, e.bounds.bottom);
                break;
            case Sys::Gfx::Path::Op::Close:
                break;
        }
    }
    return b;
}

void PlainDrawContext::drawGraphicsPath(GraphicsPath& path, PathDrawMode mode, const Transform* t) {
    auto* p = dynamic_cast<PlainPath*>(&path);
    if (!p) return;
    sync();
    const Sys::Gfx::Transform gt = t ? gfx(*t) : Sys::Gfx::Transform{};
    const auto m = mode == kPathStroked         ? Sys::Gfx::PathMode::Stroke
                   : mode == kPathFilledEvenOdd ? Sys::Gfx::PathMode::FillEvenOdd
                                                : Sys::Gfx::PathMode::FillNonZero;
    // The path holds unshifted points; lending the layer the offset avoids rebuilding it. It goes
    // back to 0 afterwards because other shapes arrive already shifted.
    gfx_->setOffset(gfx(offset));
    gfx_->drawPath(p->path, m, t ? &gt : nullptr);
    gfx_->setOffset({0, 0});
}

void PlainDrawContext::fillLinearGradient(GraphicsPath& path, const Gradient& g, const Point& start,
                                          const Point& end, bool evenOdd, const Transform* t) {
    auto* p = dynamic_cast<PlainPath*>(&path);
    if (!p) return;
    sync();
    const Sys::Gfx::GradientStop stops[2] = {{g.startOffset, gfx(g.startColor)},
                                             {g.endOffset, gfx(g.endColor)}};
    const Sys::Gfx::Transform gt = t ? gfx(*t) : Sys::Gfx::Transform{};
    gfx_->setOffset(gfx(offset));
    // start and end are passed unshifted, like the path, since the offset set above is in force
    // for this call.
    gfx_->fillLinearGradient(p->path, stops, gfx(start), gfx(end),
                             evenOdd ? Sys::Gfx::FillRule::EvenOdd : Sys::Gfx::FillRule::NonZero,
                             t ? &gt : nullptr);
    gfx_->setOffset({0, 0});
}

// Only records the turn; the next sync applies it. A second call replaces the angle instead of
// adding to it, and the current offset is saved for resetTransform.
void PlainDrawContext::rotate(const Point& centre, double degrees) {
    rotated_ = true;
    centre_ = centre;
    angle_ = degrees;
    rotateOffset_ = offset;
}

void PlainDrawContext::resetTransform() {
    rotated_ = false;
    angle_ = 0;
    // Needed here because sync resets the layer's transform only while rotated_ is set.
    gfx_->resetTransform();
    offset = rotateOffset_;
}

// ---- PlainSupport ---------------------------------------------------------------

DrawContext* PlainSupport::createDrawContext(void*, void* device, const Rect& surface, bool windowTarget) {
    if (!device) throw std::runtime_error("Illegal state: no surface to draw into");
    // device arrives untyped and is cast unchecked, so it must point to a cairo surface. The
    // window argument is not used.
    return new PlainDrawContext(static_cast<cairo_surface_t*>(device), surface, windowTarget);
}

PlatformBitmap* PlainSupport::createBitmap(const MvLib::FS::FileInfo& file) {
    MvLib::SharedRef<MvLib::InputData> data =
        MvLib::SharedRef<MvLib::InputData>::adopt(new MvLib::MemMappedInputData(file));
    // The file stays mapped until data goes out of scope, so the decoder can read from it
    // throughout.
    return createBitmap(*data);
}

PlatformBitmap* PlainSupport::createBitmap(const MvLib::InputData& data) {
    // The decoders refuse sides over the drawing layer's limit by name.
    return new PlainBitmap(
        Sys::Gfx::decodeImage(Sys::Gfx::Bytes(data.data(), data.size()), MvLib::toUtf8(data.name())));
}

PlatformBitmap* PlainSupport::createBitmap(const Point& size) {
    const double w = std::ceil(size.x), h = std::ceil(size.y);
    // Written as a negated test so that NaN, which fails every comparison, is refused too. It also
    // keeps the casts to int below in range.
    if (!(w <= Sys::Gfx::Surface::kMaxSide && h <= Sys::Gfx::Surface::kMaxSide))
        throw std::runtime_error("Could not create bitmap of " + std::to_string(w) + " x " +
                                 std::to_string(h) + " pixels: a side exceeds " +
                                 std::to_string(Sys::Gfx::Surface::kMaxSide));
    // Zero and negative sizes give a bitmap without pixels, not an error; surfaceOf refuses it as
    // a drawing target.
    if (w < 1 || h < 1) return new PlainBitmap(Sys::Gfx::Surface());
    return new PlainBitmap(Sys::Gfx::Surface(int(w), int(h)));
}

PlatformFont* PlainSupport::createFont(const Font& font) {
    Sys::Gfx::FontSpec spec;
    spec.family = font.family;
    // A font resource, when named, is registered first and its first family replaces font.family.
    // If it yields no family, font.family stays in use.
    if (font.resource && *font.resource) {
        MvLib::ResourceInputData data{MvLib::ResourceName(font.resource)};
        const auto families = Sys::Gfx::addPrivateFont(Sys::Gfx::Bytes(data.data(), data.size()),
                                                       MvLib::toUtf8(std::u16string(font.resource)));
        if (!families.empty()) spec.family = MvLib::fromUtf8(families.front());
    }
    spec.pixelSize = font.size;
    spec.weight = font.style & Font::kBold ? 700 : 400;
    spec.italic = (font.style & Font::kItalic) != 0;
    return new PlainFont(spec);
}

OffscreenContext* PlainSupport::createOffscreenContext(const Point& size) {
    auto* bitmap = new Bitmap(createBitmap(size));
    auto* context = new PlainDrawContext(bitmap);
    bitmap->release();  // the context holds the only reference
    return context;
}

}  // namespace MvUi
