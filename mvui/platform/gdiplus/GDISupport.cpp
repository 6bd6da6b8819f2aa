/*
 * Draws through a Gdiplus::Graphics and makes the contexts, bitmaps and fonts of that back end. A
 * drawing call adds the context's offset to its coordinates, narrows them to float and hands them
 * to graphics_ with the pen or brush that the setters prepared. Setters for style, width, mode and
 * colour skip unchanged values, so the stored state and the pen and brushes must change together.
 * Lines, polygons and rectangles are stroked with a half-pixel shift, while paths run between a
 * save and a restore of the graphics state.
 */
#include "mvui/platform/gdiplus/GDISupport.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "mvui/draw/Brush.h"

namespace MvUi {

namespace {

using Gdiplus::MatrixOrder;
using Gdiplus::PointF;
using Gdiplus::RectF;

bool sameColor(Color a, Color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Rejects any other value first, so that callers can test for a stroke as not filled and for a
// fill as not stroked.
bool draws(DrawStyle s) {
    return s == kDrawStroked || s == kDrawFilled || s == kDrawFilledAndStroked;
}

PointF pf(const Point& p) {
    return PointF{float(p.x), float(p.y)};
}

std::unique_ptr<Gdiplus::Graphics> makeGraphics(const GdiplusGraphicsMaker& maker, cairo_surface_t* s) {
    if (maker) return maker(s);
    return std::make_unique<Gdiplus::Graphics>(s);
}

cairo_surface_t* bitmapTarget(Bitmap* bitmap) {
    // Gives null for no bitmap, a bitmap of another back end, or an image without pixels.
    auto* b = bitmap ? dynamic_cast<GdiplusBitmap*>(bitmap->getPlatformBitmap()) : nullptr;
    return b && b->image() && b->image()->pixels ? b->image()->pixels.cairo() : nullptr;
}

}  // namespace

// ---- GdiplusDrawContext ------------------------------------------------------------

GdiplusDrawContext::GdiplusDrawContext(void* window, cairo_surface_t* device, const Rect& surface,
                                       bool windowTarget, const GdiplusGraphicsMaker& maker)
    : OffscreenContext(surface, windowTarget), window_(window), graphics_(makeGraphics(maker, device)) {
    setUp();
}

GdiplusDrawContext::GdiplusDrawContext(Bitmap* bitmap, const GdiplusGraphicsMaker& maker)
    : OffscreenContext(bitmap), graphics_(makeGraphics(maker, bitmapTarget(bitmap))) {
    setUp();
}

GdiplusDrawContext::~GdiplusDrawContext() = default;

// Both constructors call this after graphics_ has been made, because initState uses it. The format
// has to be made before initState, which sets flags and line alignment in it.
void GdiplusDrawContext::setUp() {
    // Pen and brushes are opaque black until the initial state colours them.
    pen_ = Gdiplus::Pen{};
    fillBrush_ = Gdiplus::SolidBrush{};
    fontBrush_ = Gdiplus::SolidBrush{};
    savedOffset_ = Point(0, 0);
    format_ = Gdiplus::StringFormat::genericTypographic();
    initState();
}

void GdiplusDrawContext::initState() {
    graphics_->setInterpolationModeLowQuality();
    graphics_->setPageUnitPixel();
    // Whole coordinates then fall on pixel corners: a fill from 4 to 8 covers pixels 4 to 7, and a
    // line of width one needs the half-pixel shift of shifted to fill a row.
    graphics_->setPixelOffsetModeHalf();
    format_.flags = Gdiplus::kStringFormatFlagsNoWrap | Gdiplus::kStringFormatFlagsNoFitBlackBox;
    format_.lineAlignment = Gdiplus::StringAlignment::Center;
    DrawContext::initState();
}

// Packs alpha, red, green and blue from the top byte down. Alpha 255 at a global alpha of 0.5 is
// 127.5 and becomes 127. The clamp lets a NaN through, since comparisons with it are false, and
// that case gives 255.
std::uint32_t GdiplusDrawContext::argb(Color c) const {
    // Truncated; a global alpha outside 0 to 1 is held inside it rather
    // than wrapped around.
    const double a = std::clamp(double(c.alpha) * double(globalAlpha), 0.0, 255.0);
    const std::uint32_t alpha = std::isfinite(a) ? std::uint32_t(a) : 255u;
    return alpha << 24 | std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
}

// Moves one drawing by half a pixel and takes the move back. Width one along y = 5 is then centred
// on 5.5 and covers row 5 alone. Prepending applies the shift before the rest of the world
// transform, so it turns with a rotation.
template <class Draw>
void GdiplusDrawContext::shifted(Draw&& draw) {
    graphics_->translateWorldTransform(0.5f, 0.5f, MatrixOrder::Prepend);
    draw(*graphics_);
    graphics_->translateWorldTransform(-0.5f, -0.5f, MatrixOrder::Prepend);
}

// The stored position includes the offset, so a later change of offset does not move the start of
// the next line.
void GdiplusDrawContext::moveTo(const Point& p) {
    penPosition = p + offset;
}

void GdiplusDrawContext::lineTo(const Point& p) {
    const Point end = p + offset;
    shifted([&](Gdiplus::Graphics& g) { g.drawLine(pen_, pf(penPosition), pf(end)); });
    penPosition = end;
}

// The count is of lines, not points: line i runs from point 2i to point 2i + 1, so the array must
// hold twice count points.
void GdiplusDrawContext::drawLines(const Point* points, unsigned count) {
    if (!points) return;
    for (unsigned i = 0; i < count; ++i) {
        penPosition = points[2 * i] + offset;
        lineTo(points[2 * i + 1]);
    }
}

void GdiplusDrawContext::drawPolygon(const Point* points, int count, DrawStyle style) {
    // No points draw nothing.
    if (!points || count <= 0 || !draws(style)) return;
    std::vector<PointF> list;
    list.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) list.push_back(pf(points[i] + offset));
    if (style != kDrawStroked) graphics_->fillPolygon(fillBrush_, list, Gdiplus::FillMode::Alternate);
    if (style != kDrawFilled) shifted([&](Gdiplus::Graphics& g) { g.drawPolygon(pen_, list); });
}

void GdiplusDrawContext::drawRect(const Rect& r, DrawStyle style) {
    if (!draws(style)) return;
    const float x = float(r.left + offset.x), y = float(r.top + offset.y);
    const float w = float(r.right - r.left), h = float(r.bottom - r.top);
    if (style != kDrawStroked) graphics_->fillRectangle(fillBrush_, RectF{x, y, w, h});
    // One less in width and height keeps the shifted stroke inside: from 10 to 20 the frame runs
    // from 10.5 to 19.5, and a pen of width one covers pixels 10 and 19 at its ends.
    if (style != kDrawFilled)
        shifted([&](Gdiplus::Graphics& g) { g.drawRectangle(pen_, RectF{x, y, w - 1, h - 1}); });
}

void GdiplusDrawContext::drawEllipse(const Rect& in, DrawStyle style) {
    if (!draws(style)) return;
    const Rect r = in.offsetCopy(offset);
    // The minimum and the absolute size accept a rectangle with swapped edges. The box is one
    // smaller each way, 10 to 20 giving a width of 9, for fill and stroke alike, and neither is
    // shifted.
    const double l = std::min(r.left, r.right), t = std::min(r.top, r.bottom);
    const RectF box{float(l), float(t), float(std::fabs(r.right - r.left) - 1),
                    float(std::fabs(r.bottom - r.top) - 1)};
    if (style != kDrawStroked) graphics_->fillEllipse(fillBrush_, box);
    if (style != kDrawFilled) graphics_->drawEllipse(pen_, box);
}

void GdiplusDrawContext::drawArc(const Rect& r, float startAngle, float endAngle, DrawStyle style) {
    if (!draws(style)) return;
    // Brings the end past the start: 270 to 90 becomes 270 to 450, a sweep of 180. Equal angles
    // give a sweep of 0, not a full turn.
    if (startAngle > endAngle) endAngle += 360;
    const float sweep = std::fabs(endAngle - startAngle);
    Gdiplus::Path path(Gdiplus::FillMode::Alternate);
    path.addArc(RectF{float(r.left + offset.x), float(r.top + offset.y), float(r.right - r.left),
                      float(r.bottom - r.top)},
                startAngle, sweep);
    // The fill closes the open arc with its chord.
    if (style != kDrawStroked) graphics_->fillPath(fillBrush_, path);
    if (style != kDrawFilled) graphics_->drawPath(pen_, path);
}

void GdiplusDrawContext::drawPoint(const Point& p, Color c) {
    DrawContextStateSaver saver(*this);
    if (lineWidth != 1) {
        graphics_->setPenWidth(pen_, 1.0f);
        lineWidth = 1;
    }
    setFrameColor(c);
    // Set directly with the offset added, while lineTo adds the offset to its own argument. The
    // line is one unit long, which at width one is a single pixel.
    penPosition = p + offset;
    lineTo(Point(p.x + 1, p.y));
}

void GdiplusDrawContext::clearRect(const Rect& r) {
    // Our window surfaces keep their pixels between paints: what is cleared
    // must be transparent, inside the clip, which stays.
    Sys::Gfx::Context* c = graphics_->context();
    if (!c) return;
    Rect d = r.offsetCopy(offset);
    // Both rectangles are in surface coordinates, as setClipRect stores the clip with the offset
    // already added.
    d.intersect(clipRect);
    if (!d.isEmpty()) c->clear(Sys::Gfx::Rect{d.left, d.top, d.right, d.bottom});
}

void GdiplusDrawContext::setLineStyle(const LineStyle& style) {
    if (style.lineCap == lineStyle.lineCap && style.lineJoin == lineStyle.lineJoin &&
        style.dashOffset == lineStyle.dashOffset && style.dashes == lineStyle.dashes)
        return;
    static constexpr Gdiplus::LineCap caps[] = {Gdiplus::LineCap::Flat, Gdiplus::LineCap::Round,
                                                Gdiplus::LineCap::Square};
    static constexpr Gdiplus::LineJoin joins[] = {Gdiplus::LineJoin::Miter, Gdiplus::LineJoin::Round,
                                                  Gdiplus::LineJoin::Bevel};
    const Gdiplus::LineCap cap = caps[style.lineCap < 3 ? style.lineCap : 0];
    graphics_->setPenLineCap(pen_, cap, cap);
    graphics_->setPenLineJoin(pen_, joins[style.lineJoin < 3 ? style.lineJoin : 0]);
    graphics_->setPenDashOffset(pen_, float(style.dashOffset));
    // An empty list has to switch back to solid explicitly, or the pen would keep the dashes of
    // the style before.
    if (style.dashes.empty())
        graphics_->setPenDashStyle(pen_, Gdiplus::DashStyle::Solid);
    else
        graphics_->setPenDashArray(pen_, std::vector<float>(style.dashes.begin(), style.dashes.end()));
    lineStyle = style;
}

void GdiplusDrawContext::setLineWidth(double w) {
    if (w == lineWidth) return;
    graphics_->setPenWidth(pen_, float(w));
    lineWidth = w;
}

void GdiplusDrawContext::setDrawMode(DrawMode m) {
    if (m == drawMode) return;
    graphics_->setSmoothingMode(m == kAntiAliasing ? Gdiplus::SmoothingMode::AntiAlias
                                                   : Gdiplus::SmoothingMode::None);
    drawMode = m;
}

void GdiplusDrawContext::setClipRect(const Rect& r) {
    // Kept with the offset of this moment: changing offset later does not move the clip. The
    // stored rectangle is not cut to the surface.
    clipRect = r.offsetCopy(offset);
    graphics_->setClipRect(RectF{float(clipRect.left), float(clipRect.top), float(clipRect.getWidth()),
                                 float(clipRect.getHeight())});
}

void GdiplusDrawContext::resetClipRect() {
    clipRect = surfaceRect;
    graphics_->setClipRect(RectF{float(clipRect.left), float(clipRect.top), float(clipRect.getWidth()),
                                 float(clipRect.getHeight())});
}

void GdiplusDrawContext::setFillColor(Color c) {
    // The comparison is with the plain colour, before global alpha, which is why setGlobalAlpha
    // has to force the setters.
    if (sameColor(c, fillColor)) return;
    graphics_->setSolidFillColor(fillBrush_, argb(c));
    fillColor = c;
}

void GdiplusDrawContext::setFrameColor(Color c) {
    if (sameColor(c, frameColor)) return;
    graphics_->setPenColor(pen_, argb(c));
    frameColor = c;
}

void GdiplusDrawContext::setFontColor(Color c) {
    if (sameColor(c, fontColor)) return;
    graphics_->setSolidFillColor(fontBrush_, argb(c));
    fontColor = c;
}

void GdiplusDrawContext::setGlobalAlpha(float a) {
    if (a == globalAlpha) return;
    globalAlpha = a;
    // Each stored colour is first made one the setter cannot skip.
    const Color frame = frameColor, fill = fillColor, text = fontColor;
    // The new globalAlpha must already be stored, as argb reads it in each setter. A colour equal
    // to this one is still skipped, which changes nothing: its alpha of 0 stays 0 under a finite
    // global alpha.
    frameColor = Color(255, 255, 255, 0);
    setFrameColor(frame);
    fillColor = Color(255, 255, 255, 0);
    setFillColor(fill);
    fontColor = Color(255, 255, 255, 0);
    setFontColor(text);
}

void GdiplusDrawContext::drawBitmap(Bitmap& bitmap, const Rect& dest, const Rect& src, float alpha) {
    const float effective = globalAlpha * alpha;
    if (effective == 0) return;
    auto* b = dynamic_cast<GdiplusBitmap*>(bitmap.getPlatformBitmap());
    if (!b || !b->image()) return;
    const RectF d{float(dest.left + offset.x), float(dest.top + offset.y), float(dest.right - dest.left),
                  float(dest.bottom - dest.top)};
    const RectF s{float(src.left), float(src.top), float(src.right - src.left), float(src.bottom - src.top)};
    if (effective == 1.0f) {
        graphics_->drawImageRectRect(*b->image(), d, s, nullptr);
        return;
    }
    // The two alphas are multiplied: 0.5 globally and 0.5 for the call give 0.25. An exact 1 has
    // already gone the shorter way without attributes.
    Gdiplus::ImageAttributes attributes;
    attributes.matrixSet = true;
    attributes.alpha = effective;
    graphics_->drawImageRectRect(*b->image(), d, s, &attributes);
}

Gdiplus::GpFont* GdiplusDrawContext::gdiplusFont() const {
    if (!font) return nullptr;
    auto* f = dynamic_cast<GdiPlusFont*>(&font->getPlatformFont());
    return f ? f->getGdiplusFont() : nullptr;
}

void GdiplusDrawContext::drawString(std::u16string_view text, const Point& p, bool antialias) {
    Gdiplus::GpFont* f = gdiplusFont();
    if (!f) return;
    graphics_->setTextRenderingHint(antialias ? Gdiplus::TextRenderingHint::ClearTypeGridFit
                                              : Gdiplus::TextRenderingHint::SystemDefault);
    const float height = graphics_->fontHeight(*f);
    // Places the last pixel row of the line's box on p.y: with a height of 15 and y at 30 the box
    // starts at 16 and ends at 31. The layout has no size, so it sets a position and no bounds.
    const RectF layout{float(p.x + offset.x), float(p.y + offset.y + (1 - height)), 0, 0};
    graphics_->drawString(text, *f, layout, nullptr, fontBrush_);
}

void GdiplusDrawContext::drawText(std::u16string_view text, const Rect& r, TextAlign align, bool vertical,
                                  bool antialias) {
    Gdiplus::GpFont* f = gdiplusFont();
    if (!f) return;
    // A copy, so that neither alignment nor the vertical flag lasts into the next call. An align
    // value outside the three keeps the alignment of format_.
    Gdiplus::StringFormat format = format_;
    if (align == kLeftText) format.alignment = Gdiplus::StringAlignment::Near;
    if (align == kCenterText) format.alignment = Gdiplus::StringAlignment::Center;
    if (align == kRightText) format.alignment = Gdiplus::StringAlignment::Far;
    // Flat text is centred in the height less the descent, which raises it by half the descent: in
    // 0 to 20 with a descent of 4 the centre is at 8, not 10. Vertical text uses the full height.
    double bottom = r.bottom;
    if (vertical)
        format.flags |= Gdiplus::kStringFormatFlagsDirectionVertical;
    else
        bottom -= font->getPlatformFont().getDescent();
    const RectF layout{float(r.left + offset.x), float(r.top + offset.y), float(r.right - r.left),
                       float(bottom - r.top)};
    const auto smooth =
        vertical ? Gdiplus::TextRenderingHint::AntiAlias : Gdiplus::TextRenderingHint::ClearTypeGridFit;
    graphics_->setTextRenderingHint(antialias ? smooth : Gdiplus::TextRenderingHint::SystemDefault);
    graphics_->drawString(text, *f, layout, &format, fontBrush_);
}

void GdiplusDrawContext::drawString(std::u16string_view text, const Rect& r, TextAlign align,
                                    bool antialias) {
    drawText(text, r, align, false, antialias);
}

void GdiplusDrawContext::drawStringFormatted(std::u16string_view text, const Rect& r, TextAlign align,
                                             bool antialias) {
    drawText(text, r, align, true, antialias);
}

double GdiplusDrawContext::getStringWidth(std::u16string_view text, bool antialias) {
    Gdiplus::GpFont* f = gdiplusFont();
    if (!f) return 0;
    graphics_->setTextRenderingHint(antialias ? Gdiplus::TextRenderingHint::ClearTypeGridFit
                                              : Gdiplus::TextRenderingHint::SystemDefault);
    return graphics_->measureString(text, *f).width;
}

GraphicsPath* GdiplusDrawContext::createGraphicsPath() {
    return new GdiplusGraphicsPath;
}

Gdiplus::Path* GdiplusDrawContext::beginPath(GdiplusGraphicsPath& path, const Transform* t,
                                             std::unique_ptr<Gdiplus::Path>& clone) {
    // The caller must have saved the graphics state, for its restore is what undoes this
    // translation. A point goes through t first and the offset after it. With a transform the
    // returned pointer is clone's, so clone must stay alive while it is used.
    graphics_->translateWorldTransform(float(offset.x), float(offset.y), MatrixOrder::Prepend);
    Gdiplus::Path* used = &path.getPlatformPath();
    if (!t) return used;
    // The caller's transform goes to a copy: the path's own form stays.
    clone = std::make_unique<Gdiplus::Path>(*used);
    clone->transform(Gdiplus::Matrix{float(t->m11), float(t->m12), float(t->m21), float(t->m22), float(t->dx),
                                     float(t->dy)});
    return clone.get();
}

void GdiplusDrawContext::drawGraphicsPath(GraphicsPath& path, PathDrawMode mode, const Transform* t) {
    auto* p = dynamic_cast<GdiplusGraphicsPath*>(&path);
    if (!p) return;
    const unsigned state = graphics_->save();
    std::unique_ptr<Gdiplus::Path> clone;
    Gdiplus::Path* used = beginPath(*p, t, clone);
    if (mode == kPathStroked) {
        graphics_->drawPath(pen_, *used);
    } else {
        // Without a transform this writes to the caller's path itself. Both filling methods set
        // the mode before using it, so a value left from an earlier fill has no effect on them.
        used->fillMode =
            mode == kPathFilledEvenOdd ? Gdiplus::FillMode::Alternate : Gdiplus::FillMode::Winding;
        graphics_->fillPath(fillBrush_, *used);
    }
    graphics_->restore(state);
}

void GdiplusDrawContext::fillLinearGradient(GraphicsPath& path, const Gradient& g, const Point& start,
                                            const Point& end, bool evenOdd, const Transform* t) {
    auto* p = dynamic_cast<GdiplusGraphicsPath*>(&path);
    if (!p) return;
    const unsigned state = graphics_->save();
    std::unique_ptr<Gdiplus::Path> clone;
    Gdiplus::Path* used = beginPath(*p, t, clone);
    Gdiplus::LineGradient brush;
    brush.start = pf(start);
    brush.end = pf(end);
    brush.argb1 = argb(g.startColor);
    brush.argb2 = argb(g.endColor);
    // The factor is 0 up to startOffset and 1 from endOffset, so the end colours hold outside the
    // stops. With 0.25 and 0.75 the blend at 0.5 is half and half.
    brush.positions = {0, float(g.startOffset), float(g.endOffset), 1};
    brush.factors = {0, 0, 1, 1};
    used->fillMode = evenOdd ? Gdiplus::FillMode::Alternate : Gdiplus::FillMode::Winding;
    graphics_->fillPath(brush, *used);
    graphics_->restore(state);
}

void GdiplusDrawContext::endDraw() {
    // The graphics draw at once; readers of the pixels need them flushed.
    if (Sys::Gfx::Context* c = graphics_->context()) c->flush();
}

void GdiplusDrawContext::rotate(const Point& centre, double degrees) {
    savedOffset_ = offset;
    // From the identity, a point is moved by minus centre, turned and moved back: about (10, 10)
    // at 90 degrees, (20, 10) becomes (10, 0), then (0, 10) and finally (10, 20).
    graphics_->translateWorldTransform(float(-centre.x), float(-centre.y), MatrixOrder::Prepend);
    graphics_->rotateWorldTransform(float(degrees), MatrixOrder::Append);
    graphics_->translateWorldTransform(float(centre.x), float(centre.y), MatrixOrder::Append);
}

void GdiplusDrawContext::resetTransform() {
    graphics_->resetWorldTransform();
    // The offset returns to its value at the last rotate, so changes made since are lost; with no
    // rotate before, it becomes the (0, 0) of setUp.
    offset = savedOffset_;
}

// ---- GDISupport --------------------------------------------------------------------

GDISupport::GDISupport() : fontCache_(std::make_unique<GdiplusFontCache>()) {}

GDISupport::~GDISupport() {
    fontCache_->clear();
    fontCache_.reset();
}

GDISupport* GDISupport::instance() {
    return dynamic_cast<GDISupport*>(UiSupport::instance());
}

DrawContext* GDISupport::createDrawContext(void* window, void* device, const Rect& surface,
                                           bool windowTarget) {
    // The cast from void checks nothing: device must be a cairo surface.
    return new GdiplusDrawContext(window, static_cast<cairo_surface_t*>(device), surface, windowTarget);
}

PlatformBitmap* GDISupport::createBitmapFromResource(const MvLib::ResourceName& id) {
    return new GdiplusBitmap(id);
}

PlatformBitmap* GDISupport::createBitmap(const MvLib::FS::FileInfo& file) {
    return new GdiplusBitmap(file);
}

PlatformBitmap* GDISupport::createBitmap(const MvLib::InputData& data) {
    return new GdiplusBitmap(data);
}

PlatformBitmap* GDISupport::createBitmap(const Point& size) {
    return new GdiplusBitmap(size.x, size.y);
}

PlatformFont* GDISupport::createFont(const Font& font) {
    return new GdiPlusFont(font);
}

OffscreenContext* GDISupport::createOffscreenContext(const Point& size) {
    // The new bitmap starts with one reference held here. If the context cannot be built, that
    // reference is released before the exception goes on, so the bitmap does not leak.
    auto* bitmap = new Bitmap(createBitmap(size));
    GdiplusDrawContext* context = nullptr;
    try {
        context = new GdiplusDrawContext(bitmap);
    } catch (...) {
        bitmap->release();
        throw;
    }
    bitmap->release();  // the context holds the only reference
    return context;
}

}  // namespace MvUi
