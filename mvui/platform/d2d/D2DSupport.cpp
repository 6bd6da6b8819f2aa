/*
 * Draws shapes, bitmaps and text through the drawing layer, and decides whether this back end can
 * be used. A draw context holds the state (colours, line, clip, offset, global alpha) and turns it
 * into brushes and a stroke style; shapes and text are then drawn inside clipped(), which puts the
 * clip on the render target and takes it off afterwards. The render target hands shapes on as
 * paths together with its current transform. D2DSupport is shared by the contexts and caches
 * device bitmaps per bitmap and target, so a context must tell it when a target goes away or a
 * bitmap's pixels change.
 */
#include "mvui/platform/d2d/D2DSupport.h"

#include "mvui/platform/d2d/D2DGraphicsPath.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace MvUi {

namespace {

Sys::Gfx::Point gp(const Point& p) {
    return Sys::Gfx::Point{p.x, p.y};
}
Sys::Gfx::Rect gr(const Rect& r) {
    return Sys::Gfx::Rect{r.left, r.top, r.right, r.bottom};
}
// Clamping comes before the cast so that a value above 1 cannot wrap round in the byte; 0.5 gives
// 127.5, which rounds to 128.
Sys::Gfx::Color gc(const ColorF& c) {
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    return Sys::Gfx::Color{byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}
// m12 is the share of x in the new y and so lands in yx, and m21 lands in xy. Exchanging the two
// would reverse the direction of a rotation.
Sys::Gfx::Transform gt(const Transform& t) {
    Sys::Gfx::Transform g;
    g.xx = t.m11;
    g.yx = t.m12;
    g.xy = t.m21;
    g.yy = t.m22;
    g.x0 = t.dx;
    g.y0 = t.dy;
    return g;
}
Sys::Gfx::Transform translation(double x, double y) {
    Sys::Gfx::Transform t;
    t.x0 = x;
    t.y0 = y;
    return t;
}

// About 1/255, so a byte of 255 becomes about 1; gc clamps whatever rounding leaves above that.
constexpr float kByteScale = 0.003921569f;

// The global alpha is multiplied into the brush's own alpha: 255 at a global alpha of 0.5 gives
// about 0.5. A brush therefore goes out of date when the global alpha changes.
ColorF brushColor(Color c, float globalAlpha) {
    return ColorF{c.red * kByteScale, c.green * kByteScale, c.blue * kByteScale,
                  c.alpha * globalAlpha * kByteScale};
}

bool sameColor(Color a, Color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

Sys::Gfx::Path rectPath(const Rect& r) {
    Sys::Gfx::Path p;
    p.moveTo({r.left, r.top}).lineTo({r.right, r.top}).lineTo({r.right, r.bottom}).lineTo({r.left, r.bottom});
    p.close();
    return p;
}

Sys::Gfx::Path ellipsePath(const Point& c, double rx, double ry) {
    Sys::Gfx::Path p;
    p.arc({c.x - rx, c.y - ry, c.x + rx, c.y + ry}, 0, 360, true);
    p.close();
    return p;
}

// Finds the pixels behind a bitmap of either back end and throws when there are none, also for a
// null bitmap. The result is a reference into the bitmap, which must outlive its use.
Sys::Gfx::Surface& bitmapSurface(Bitmap* bitmap) {
    PlatformBitmap* pb = bitmap ? bitmap->getPlatformBitmap() : nullptr;
    if (auto* d = dynamic_cast<D2DBitmap*>(pb)) {
        // The bitmap keeps the pixels in memory from now on.
        IWICBitmap* wic = nullptr;
        if (d->acquireWicBitmap(&wic)) {
            Sys::Gfx::Surface& s = wic->surface();
            // Gives back the reference that acquireWicBitmap handed out; the surface stays because
            // the bitmap itself holds on to it.
            wic->Release();
            return s;
        }
    }
    auto* p = dynamic_cast<PlainBitmap*>(pb);
    if (!p || !p->surface) throw std::runtime_error("Could not aquire bitmap");
    return p->surface;
}

Sys::Gfx::TextAlign textAlign(int a) {
    return a == 1   ? Sys::Gfx::TextAlign::Center
           : a == 2 ? Sys::Gfx::TextAlign::Right
                    : Sys::Gfx::TextAlign::Left;
}

const char kTargetFailed[] =
    "System call failed, mvui/platform/d2d/D2DSupport:MvUi::D2DDrawContext::createRenderTarget";
const char kFactoryFailed[] = "System call failed, mvui/platform/d2d/D2DSupport:MvUi::D2DSupport::D2DSupport";

}  // namespace

// ---- D2DRenderTarget -------------------------------------------------------------

D2DRenderTarget::D2DRenderTarget(cairo_surface_t* target) : gfx_(target) {
    // Opacity already sits in the brush colours, so the layer's own global alpha stays at 1 except
    // while a gradient is drawn.
    gfx_.setGlobalAlpha(1);
    // With no clip pushed, clear() covers the whole surface.
    clip_ = Rect(0, 0, gfx_.width(), gfx_.height());
}

D2DRenderTarget::~D2DRenderTarget() = default;

D2DBrush* D2DRenderTarget::createSolidColorBrush(const ColorF& c) {
    return new D2DBrush(c);
}

void D2DRenderTarget::setAntialiasMode(bool antialias) {
    gfx_.setAntialias(antialias);
}

// The rectangle pushed last is the one in force. The depth counts open clips, and the clip is
// lifted when the last of them is popped.
void D2DRenderTarget::pushAxisAlignedClip(const Rect& r) {
    ++clipDepth_;
    clip_ = r;
    gfx_.setClip(gr(r));
}

void D2DRenderTarget::popAxisAlignedClip() {
    // A pop without a push does nothing, so the depth cannot fall below zero.
    if (clipDepth_ == 0) return;
    if (--clipDepth_ == 0) {
        gfx_.resetClip();
        clip_ = Rect(0, 0, gfx_.width(), gfx_.height());
    }
}

void D2DRenderTarget::stroke(const Sys::Gfx::Path& p, D2DBrush* brush, float width, D2DStrokeStyle* style) {
    // A context has null brushes while it has no colour resources; such a stroke draws nothing.
    if (!brush) return;
    gfx_.setLineWidth(width);
    if (style) {
        const D2DStrokeProperties& s = style->properties;
        gfx_.setLineCap(s.cap);
        gfx_.setLineJoin(s.join, s.miterLimit);
        gfx_.setDashes(std::vector<double>(s.dashes.begin(), s.dashes.end()), s.dashOffset);
    } else {
        // Cap, join and dashes are set even without a style, since those of an earlier stroke
        // would otherwise carry over to this one.
        gfx_.setLineCap(Sys::Gfx::LineCap::Butt);
        gfx_.setLineJoin(Sys::Gfx::LineJoin::Miter, 10);
        gfx_.setDashes({});
    }
    gfx_.setStrokeColor(gc(brush->color));
    gfx_.drawPath(p, Sys::Gfx::PathMode::Stroke, &transform_);
}

void D2DRenderTarget::drawLine(const Point& a, const Point& b, D2DBrush* brush, float width,
                               D2DStrokeStyle* style) {
    Sys::Gfx::Path p;
    p.moveTo(gp(a)).lineTo(gp(b));
    stroke(p, brush, width, style);
}

void D2DRenderTarget::drawRectangle(const Rect& r, D2DBrush* brush, float width, D2DStrokeStyle* style) {
    stroke(rectPath(r), brush, width, style);
}

void D2DRenderTarget::fillRectangle(const Rect& r, D2DBrush* brush) {
    fillGeometry(rectPath(r), false, brush);
}

void D2DRenderTarget::drawEllipse(const Point& c, double rx, double ry, D2DBrush* brush, float width,
                                  D2DStrokeStyle* style) {
    stroke(ellipsePath(c, rx, ry), brush, width, style);
}

void D2DRenderTarget::fillEllipse(const Point& c, double rx, double ry, D2DBrush* brush) {
    fillGeometry(ellipsePath(c, rx, ry), false, brush);
}

void D2DRenderTarget::fillGeometry(const Sys::Gfx::Path& p, bool evenOdd, D2DBrush* brush) {
    if (!brush) return;
    gfx_.setFillColor(gc(brush->color));
    gfx_.drawPath(p, evenOdd ? Sys::Gfx::PathMode::FillEvenOdd : Sys::Gfx::PathMode::FillNonZero,
                  &transform_);
}

void D2DRenderTarget::drawGeometry(const Sys::Gfx::Path& p, D2DBrush* brush, float width,
                                   D2DStrokeStyle* style) {
    stroke(p, brush, width, style);
}

// Copies the source's pixels, so later changes to the source do not show in the device bitmap.
// Returns null when no pixels could be copied; otherwise the caller owns the new object.
D2DDeviceBitmap* D2DRenderTarget::createBitmapFromWicBitmap(IWICBitmapSource& source) {
    Sys::Gfx::Surface pixels = copySource(source);
    if (!pixels) return nullptr;
    return new D2DDeviceBitmap(std::move(pixels));
}

void D2DRenderTarget::drawBitmap(D2DDeviceBitmap& bitmap, const Rect& dest, float opacity, const Rect& src) {
    // The opacity passed in already includes the context's global alpha; a layer alpha other than
    // 1 would apply on top of it.
    gfx_.setGlobalAlpha(1);
    gfx_.drawBitmap(bitmap.pixels, gr(dest), gr(src), opacity, &transform_);
}

void D2DRenderTarget::drawText(std::u16string_view text, const D2DFont& font, const Sys::Gfx::TextBox& box,
                               D2DBrush* brush) {
    if (!brush) return;
    // Text has its own antialiasing mode, but the layer has one switch for both. The setting for
    // shapes is remembered here and put back after the text.
    const bool shapes = gfx_.antialias();
    gfx_.setAntialias(textAntialias_ != TextAntialias::Aliased);
    gfx_.setTextColor(gc(brush->color));
    gfx_.drawTextBox(text, font.font(), box, &transform_);
    gfx_.setAntialias(shapes);
}

void D2DRenderTarget::clear(const ColorF&) {
    // The clip may reach beyond the surface, so it is cut to it first; if nothing remains, nothing
    // is cleared.
    Rect r = clip_;
    r.intersect(Rect(0, 0, gfx_.width(), gfx_.height()));
    if (!r.isEmpty()) gfx_.clear(gr(r));
}

void D2DRenderTarget::flush() {
    gfx_.flush();
}

MvLib::HRESULT D2DRenderTarget::endDraw() {
    gfx_.flush();
    return MvLib::S_OK;
}

// ---- D2DDrawContext --------------------------------------------------------------

D2DDrawContext::D2DDrawContext(void* window, cairo_surface_t* device, const Rect& surface, bool windowTarget,
                               bool hardware)
    : OffscreenContext(surface, windowTarget), window_(window), device_(device), hardware_(hardware) {
    // The maker is kept, not just called once, because endDraw() needs it to replace a lost
    // target. It captures this, so it must not outlive the context.
    maker_ = [this] {
        // The window's retained surface, or the surface another widget paints.
        if (!device_) throw std::runtime_error(kTargetFailed);
        return std::make_unique<D2DRenderTarget>(device_);
    };
    createRenderTarget();
}

D2DDrawContext::D2DDrawContext(Bitmap* bitmap, bool hardware)
    : OffscreenContext(bitmap), hardware_(hardware) {
    // The target works directly on the bitmap's own surface, so whatever is drawn ends up in the
    // bitmap without a copy back.
    maker_ = [this] { return std::make_unique<D2DRenderTarget>(bitmapSurface(bitmap_.get()).cairo()); };
    createRenderTarget();
}

D2DDrawContext::D2DDrawContext(D2DTargetMaker maker, const Rect& surface, bool hardware)
    : OffscreenContext(surface, false), maker_(std::move(maker)), hardware_(hardware) {
    createRenderTarget();
}

D2DDrawContext::~D2DDrawContext() {
    // The device bitmap cache is keyed by the target's address. It must forget the target before
    // the target is destroyed, or a later target at the same address would find bitmaps that were
    // not made for it.
    if (D2DSupport* s = D2DSupport::instance(); s && target_) s->forgetRenderTarget(target_.get());
    strokeStyle_ = nullptr;
    fontBrush_ = nullptr;
    frameBrush_ = nullptr;
    fillBrush_ = nullptr;
    target_.reset();
}

void D2DDrawContext::createRenderTarget() {
    auto t = maker_();
    if (!t) throw std::runtime_error(kTargetFailed);
    target_ = std::move(t);
    // Comes after target_ is set, because setColor makes brushes only when there is a target.
    initState();
}

// Drops what was made for the target, then the target itself. The context stays usable: drawing
// does nothing until createRenderTarget() has run again.
void D2DDrawContext::discardDeviceResources() {
    if (D2DSupport* s = D2DSupport::instance(); s && target_) s->forgetRenderTarget(target_.get());
    fillBrush_ = nullptr;
    frameBrush_ = nullptr;
    fontBrush_ = nullptr;
    strokeStyle_ = nullptr;
    target_.reset();
    // The next setters must make their resources even for equal values.
    fillColor = frameColor = fontColor = kTransparentColor;
    drawMode = static_cast<DrawMode>(-1);
}

void D2DDrawContext::beginDraw() {
    if (!target_) return;
    target_->beginDraw();
    target_->setTransform({});
}

// Finishes the drawing and, when the target reports that it is lost, builds a new one. The new
// target starts from the initial state, so colours and modes set before do not carry over.
void D2DDrawContext::endDraw() {
    if (!target_) return;
    target_->flush();
    // Device bitmaps made from this bitmap before show the old pixels.
    if (D2DSupport* s = D2DSupport::instance(); s && bitmap_)
        if (auto* d = dynamic_cast<D2DBitmap*>(bitmap_->getPlatformBitmap())) s->forgetBitmap(d);
    if (target_->endDraw() == kRecreateTarget) {
        discardDeviceResources();
        createRenderTarget();
    }
}

void D2DDrawContext::initState() {
    DrawContext::initState();
}

// An equal colour is skipped when its brush exists, or when there is no target to make one for. An
// equal colour with a target but no brush still gets a brush. Without a target a new colour is
// stored and the brush stays null.
void D2DDrawContext::setColor(Color& stored, MvLib::SharedRef<D2DBrush>& brush, Color c) {
    if (sameColor(stored, c) && brush) return;
    if (sameColor(stored, c) && !target_) return;
    brush = nullptr;
    if (target_)
        brush = MvLib::SharedRef<D2DBrush>::adopt(target_->createSolidColorBrush(brushColor(c, globalAlpha)));
    stored = c;
}

void D2DDrawContext::setFillColor(Color c) {
    setColor(fillColor, fillBrush_, c);
}
void D2DDrawContext::setFrameColor(Color c) {
    setColor(frameColor, frameBrush_, c);
}
void D2DDrawContext::setFontColor(Color c) {
    setColor(fontColor, fontBrush_, c);
}

void D2DDrawContext::setGlobalAlpha(float a) {
    if (a == globalAlpha) return;
    globalAlpha = a;
    // The stored colours are saved first, since each is then overwritten with transparent. That
    // makes the setter see a change and build a brush with the new global alpha; setting the same
    // colour again would otherwise return early.
    const Color frame = frameColor, fill = fillColor, text = fontColor;
    frameColor = kTransparentColor;
    setFrameColor(frame);
    fillColor = kTransparentColor;
    setFillColor(fill);
    fontColor = kTransparentColor;
    setFontColor(text);
}

void D2DDrawContext::setLineWidth(double w) {
    if (w == lineWidth) return;
    // Without a stroke style the next setLineStyle builds one, even for an equal style.
    strokeStyle_ = nullptr;
    lineWidth = w;
}

void D2DDrawContext::setLineStyle(const LineStyle& style) {
    // Equality alone is not enough: the style object may have been dropped by setLineWidth or
    // together with the target.
    if (strokeStyle_ && style == lineStyle) return;
    strokeStyle_ = nullptr;
    D2DStrokeProperties p;
    static constexpr Sys::Gfx::LineCap caps[] = {Sys::Gfx::LineCap::Butt, Sys::Gfx::LineCap::Round,
                                                 Sys::Gfx::LineCap::Square};
    static constexpr Sys::Gfx::LineJoin joins[] = {Sys::Gfx::LineJoin::Miter, Sys::Gfx::LineJoin::Round,
                                                   Sys::Gfx::LineJoin::Bevel};
    // Values of 3 or more lie outside the tables and fall back to the first entry, a butt cap here
    // and a mitre join below.
    p.cap = caps[style.lineCap < 3 ? style.lineCap : 0];
    p.join = joins[style.lineJoin < 3 ? style.lineJoin : 0];
    p.miterLimit = 10;
    for (double d : style.dashes) p.dashes.push_back(static_cast<float>(d));
    p.dashOffset = static_cast<float>(style.dashOffset);
    // The support object counts the styles it makes; without one the context makes the style
    // itself. In both cases adopt() takes over the reference that comes with the new object.
    if (D2DSupport* s = D2DSupport::instance())
        strokeStyle_ = MvLib::SharedRef<D2DStrokeStyle>::adopt(s->createStrokeStyle(std::move(p)));
    else
        strokeStyle_ = MvLib::SharedRef<D2DStrokeStyle>::adopt(new D2DStrokeStyle(std::move(p)));
    lineStyle = style;
}

void D2DDrawContext::setDrawMode(DrawMode m) {
    if (m == drawMode) return;
    if (target_) target_->setAntialiasMode(m == kAntiAliasing);
    drawMode = m;
}

void D2DDrawContext::setClipRect(const Rect& r) {
    // Stored in surface coordinates: with an offset of (10, 0), a clip from 0 to 50 is kept as 10
    // to 60. The target sees it when something is drawn.
    clipRect = Rect(r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y);
}

void D2DDrawContext::resetClipRect() {
    clipRect = surfaceRect;
}

void D2DDrawContext::rotate(const Point& centre, double degrees) {
    if (!target_) return;
    // Positive angles turn clockwise on a surface whose y axis points down.
    const double a = static_cast<float>(degrees) * M_PI / 180, c = std::cos(a), s = std::sin(a);
    Sys::Gfx::Transform t;
    t.xx = c;
    t.yx = s;
    t.xy = -s;
    t.yy = c;
    // The translation keeps the centre in place: 90 degrees about (10, 0) gives x0 = 10 and y0 =
    // -10, so (10, 0) maps to itself and (11, 0) maps to (10, 1).
    t.x0 = centre.x - c * centre.x + s * centre.y;
    t.y0 = centre.y - s * centre.x - c * centre.y;
    target_->setTransform(t);
}

void D2DDrawContext::resetTransform() {
    if (target_) target_->setTransform({});
}

// The fraction is cut off first: 1 and 1.9 count as odd, 0.5 and 2 do not. Odd strokes need the
// half pixel shift used by the callers.
bool D2DDrawContext::oddWidth() const {
    const double w = std::trunc(lineWidth);
    return std::isfinite(w) && std::fmod(std::fabs(w), 2) == 1;
}

template <class Draw>
void D2DDrawContext::clipped(Draw&& draw) {
    // A context without a target draws nothing. The clip is read from clipRect at this moment, so
    // a method that wants another clip must change clipRect before it calls this.
    if (!target_) return;
    target_->pushAxisAlignedClip(clipRect);
    draw(*target_);
    target_->popAxisAlignedClip();
}

void D2DDrawContext::moveTo(const Point& p) {
    // The pen is kept with the offset already added; lineTo uses it as it stands and adds the
    // offset to its end point alone.
    penPosition = p + offset;
}

void D2DDrawContext::lineTo(const Point& p) {
    const Point end = p + offset;
    clipped([&](D2DRenderTarget& t) {
        // A line of width 1 at y = 10 would cover 9.5 to 10.5, half of two pixel rows. Moved down
        // by 0.5 it fills the row from 10 to 11.
        if (oddWidth()) t.setTransform(translation(0, 0.5));
        t.drawLine(penPosition, end, frameBrush_.get(), static_cast<float>(lineWidth), strokeStyle_.get());
        t.setTransform({});
    });
    penPosition = end;
}

// Each line takes two points, so the array must hold 2 * count of them. The lines are not joined,
// but the pen ends at the last one's end.
void D2DDrawContext::drawLines(const Point* points, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        moveTo(points[2 * i]);
        lineTo(points[2 * i + 1]);
    }
}

void D2DDrawContext::drawRect(const Rect& in, DrawStyle style) {
    if (style != kDrawStroked && style != kDrawFilled && style != kDrawFilledAndStroked) return;
    const Rect r = in.offsetCopy(offset);
    clipped([&](D2DRenderTarget& t) {
        // The fill comes first so that the frame lies on top of it.
        if (style != kDrawStroked) t.fillRectangle(r, fillBrush_.get());
        if (style != kDrawFilled) {
            if (oddWidth()) t.setTransform(translation(0, 0.5));
            // For (0, 0)-(10, 10) and width 1 the path runs from (1, 0) to (10, 9). With the half
            // pixel shift its horizontal edges fill the rows 0 to 1 and 9 to 10, both inside the
            // rectangle.
            t.drawRectangle(Rect(r.left + 1, r.top, r.right, r.bottom - 1), frameBrush_.get(),
                            static_cast<float>(lineWidth), strokeStyle_.get());
            t.setTransform({});
        }
    });
}

void D2DDrawContext::drawEllipse(const Rect& in, DrawStyle style) {
    if (style != kDrawStroked && style != kDrawFilled && style != kDrawFilledAndStroked) return;
    const Rect r = in.offsetCopy(offset);
    const Point c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const double rx = r.getWidth() / 2, ry = r.getHeight() / 2;
    clipped([&](D2DRenderTarget& t) {
        if (style != kDrawStroked) t.fillEllipse(c, rx, ry, fillBrush_.get());
        if (style != kDrawFilled)
            t.drawEllipse(c, rx, ry, frameBrush_.get(), static_cast<float>(lineWidth), strokeStyle_.get());
    });
}

// Draws with the transform that the target has at the time; drawGraphicsPath sets it beforehand.
void D2DDrawContext::drawPath(const Sys::Gfx::Path& p, bool fill, bool evenOdd, bool stroke) {
    clipped([&](D2DRenderTarget& t) {
        if (fill) t.fillGeometry(p, evenOdd, fillBrush_.get());
        if (stroke) t.drawGeometry(p, frameBrush_.get(), static_cast<float>(lineWidth), strokeStyle_.get());
    });
}

void D2DDrawContext::drawArc(const Rect& r, float startAngle, float endAngle, DrawStyle style) {
    if (style != kDrawStroked && style != kDrawFilled && style != kDrawFilledAndStroked) return;
    D2DGraphicsPath path;
    // The path takes the rectangle without the offset, which drawGraphicsPath adds. Filling and
    // stroking both ask for the non-zero geometry, so it is built once for the two calls.
    path.addArc(r, startAngle, endAngle, true);
    if (style != kDrawStroked) drawGraphicsPath(path, kPathFilled, nullptr);
    if (style != kDrawFilled) drawGraphicsPath(path, kPathStroked, nullptr);
}

void D2DDrawContext::drawPolygon(const Point* points, int count, DrawStyle style) {
    // Fewer than two points make no figure.
    if (!points || count < 2) return;
    if (style != kDrawStroked && style != kDrawFilled && style != kDrawFilledAndStroked) return;
    D2DGraphicsPath path;
    path.beginSubpath(points[0]);
    for (int i = 1; i < count; ++i) path.addLine(points[i]);
    // Open: the fill closes it, the stroke does not.
    if (style != kDrawStroked) drawGraphicsPath(path, kPathFilled, nullptr);
    if (style != kDrawFilled) drawGraphicsPath(path, kPathStroked, nullptr);
}

void D2DDrawContext::drawPoint(const Point& p, Color c) {
    // The width and frame colour set below are for this point alone; the saver gives the caller's
    // state back at the end.
    DrawContextStateSaver saver(*this);
    setLineWidth(1);
    setFrameColor(c);
    // The pen takes the offset here because lineTo adds it to its own argument only. For p = (3,
    // 4) without offset, the line and its half pixel shift cover the pixel from (3, 4) to (4, 5).
    penPosition = p + offset;
    lineTo(Point(p.x + 1, p.y));
}

void D2DDrawContext::clearRect(const Rect& r) {
    if (!target_) return;
    const Rect kept = clipRect;
    // The target clears its current clip, so the rectangle is passed as one. setClipRect is
    // borrowed to add the offset, and the caller's clip is put back below.
    setClipRect(r);
    target_->pushAxisAlignedClip(clipRect);
    target_->clear(ColorF{1, 1, 1, 0});
    clipRect = kept;
    target_->popAxisAlignedClip();
}

GraphicsPath* D2DDrawContext::createGraphicsPath() {
    return new D2DGraphicsPath;
}

void D2DDrawContext::drawBitmap(Bitmap& bitmap, const Rect& dest, const Rect& src, float alpha) {
    if (!target_) return;
    auto* d = dynamic_cast<D2DBitmap*>(bitmap.getPlatformBitmap());
    D2DSupport* support = D2DSupport::instance();
    if (!d || !support) {
        // A bitmap of the plain back end still draws.
        auto* p = dynamic_cast<PlainBitmap*>(bitmap.getPlatformBitmap());
        // Nothing to draw without pixels or at zero opacity.
        if (!p || !p->surface || alpha * globalAlpha == 0) return;
        clipped([&](D2DRenderTarget& t) {
            t.gfx().setGlobalAlpha(1);
            t.gfx().drawBitmap(p->surface, gr(dest.offsetCopy(offset)), gr(src), globalAlpha * alpha,
                               &t.transform());
        });
        return;
    }
    // The first drawing on a target copies the pixels; later ones reuse that copy until it is
    // forgotten.
    D2DDeviceBitmap* device = support->getDeviceBitmap(d, target_.get());
    if (!device) return;
    clipped([&](D2DRenderTarget& t) {
        t.drawBitmap(*device, dest.offsetCopy(offset), globalAlpha * alpha, src);
    });
}

// Null when no font is set or when the font belongs to another back end; the text methods then
// draw nothing.
D2DFont* D2DDrawContext::d2dFont() const {
    return font ? dynamic_cast<D2DFont*>(&font->getPlatformFont()) : nullptr;
}

void D2DDrawContext::drawString(std::u16string_view text, const Point& p, bool antialias) {
    D2DFont* f = d2dFont();
    if (!f || !target_) return;
    // The line at the top left of its box, whatever the font's alignment.
    Sys::Gfx::TextBox box;
    // The box top lies one pixel size above p, less one: with p.y = 20, size 12 and no offset it
    // is 9. The box is made far larger than a usual line, so its right and bottom edges stay out
    // of the way.
    const double x = p.x + offset.x, y = p.y + offset.y + 1 - f->request().pixelSize;
    box.rect = Sys::Gfx::Rect{x, y, x + 10000.0, y + 1000.0};
    box.centreVertically = false;
    box.underline = (font->style & Font::kUnderline) != 0;
    box.strikethrough = (font->style & Font::kStrikethrough) != 0;
    clipped([&](D2DRenderTarget& t) {
        t.setTextAntialiasMode(antialias ? TextAntialias::Default : TextAntialias::Aliased);
        t.drawText(text, *f, box, fontBrush_.get());
    });
}

void D2DDrawContext::drawString(std::u16string_view text, const Rect& r, TextAlign align, bool antialias) {
    D2DFont* f = d2dFont();
    if (text.empty() || !f || !target_) return;
    // The alignment stays in the font. An align outside 0 to 2 uses whatever was set last,
    // possibly by another context that shares the font.
    if (align >= 0 && align <= 2) f->textAlignment = align;
    Sys::Gfx::TextBox box;
    box.rect = gr(r.offsetCopy(offset));
    box.align = textAlign(f->textAlignment);
    clipped([&](D2DRenderTarget& t) {
        t.setTextAntialiasMode(antialias ? TextAntialias::ClearType : TextAntialias::Aliased);
        t.drawText(text, *f, box, fontBrush_.get());
    });
}

void D2DDrawContext::drawStringFormatted(std::u16string_view text, const Rect& r, TextAlign align,
                                         bool antialias) {
    D2DFont* f = d2dFont();
    if (!f || !target_) return;
    // The text is limited to the part of r inside the clip in force, which is put back at the end.
    const Rect kept = getClipRect();
    Rect clip = r;
    clip.intersect(kept);
    setClipRect(clip);
    clipped([&](D2DRenderTarget& t) {
        if (align >= 0 && align <= 2) f->textAlignment = align;
        // A quarter turn clockwise about the rectangle's top right corner.
        Sys::Gfx::Transform turn;
        // A point (x, y) of the text box goes to (right - y, top + x) of r, plus the offset. Text
        // thus runs downwards from the top right corner, and further lines would follow to the
        // left.
        turn.xx = 0;
        turn.yx = 1;
        turn.xy = -1;
        turn.yy = 0;
        turn.x0 = r.right + offset.x;
        turn.y0 = r.top + offset.y;
        t.setTransform(turn);
        t.setTextAntialiasMode(antialias ? TextAntialias::ClearType : TextAntialias::Aliased);
        Sys::Gfx::TextBox box;
        // Width and height change places because the box is laid out before the turn.
        box.rect = Sys::Gfx::Rect{0, 0, r.getHeight(), r.getWidth()};
        box.align = textAlign(f->textAlignment);
        t.drawText(text, *f, box, fontBrush_.get());
        t.setTransform({});
    });
    setClipRect(kept);
}

void D2DDrawContext::drawGraphicsPath(GraphicsPath& path, PathDrawMode mode, const Transform* t) {
    if (!target_) return;
    const Sys::Gfx::Path* geometry = nullptr;
    // Paths of this back end are built for the fill rule asked for, while a plain path already has
    // its geometry. A path of another kind draws nothing.
    if (auto* d = dynamic_cast<D2DGraphicsPath*>(&path))
        geometry =
            d->getPath(mode == kPathFilledEvenOdd ? D2DGraphicsPath::kAlternate : D2DGraphicsPath::kWinding);
    else if (auto* p = dynamic_cast<PlainPath*>(&path))
        geometry = &p->path;
    if (!geometry) return;
    // The drawing offset goes in as a transform after the caller's.
    Sys::Gfx::Transform m = translation(offset.x, offset.y);
    // Adding the offset to the translation applies it last, unscaled: with a scale of 2 and an
    // offset of 10, x = 5 becomes 20, not 30.
    if (t) {
        m = gt(*t);
        m.x0 += offset.x;
        m.y0 += offset.y;
    }
    // The matrix replaces the target's transform for this one drawing, so an earlier one, such as
    // from rotate(), has to be saved and put back.
    const Sys::Gfx::Transform kept = target_->transform();
    target_->setTransform(m);
    drawPath(*geometry, mode != kPathStroked, mode == kPathFilledEvenOdd, mode == kPathStroked);
    target_->setTransform(kept);
}

void D2DDrawContext::fillLinearGradient(GraphicsPath& path, const Gradient& g, const Point& start,
                                        const Point& end, bool evenOdd, const Transform* t) {
    const Sys::Gfx::Path* geometry = nullptr;
    if (auto* d = dynamic_cast<D2DGraphicsPath*>(&path))
        geometry = d->getPath(evenOdd ? D2DGraphicsPath::kAlternate : D2DGraphicsPath::kWinding);
    else if (auto* p = dynamic_cast<PlainPath*>(&path))
        geometry = &p->path;
    if (!geometry) return;
    // The stops keep the colours' own alpha; the global alpha is applied through the layer below,
    // since no brush is involved.
    const Sys::Gfx::GradientStop stops[2] = {
        {g.startOffset, {g.startColor.red, g.startColor.green, g.startColor.blue, g.startColor.alpha}},
        {g.endOffset, {g.endColor.red, g.endColor.green, g.endColor.blue, g.endColor.alpha}}};
    const Sys::Gfx::Transform m = t ? gt(*t) : Sys::Gfx::Transform{};
    clipped([&](D2DRenderTarget& tg) {
        // The offset and alpha stay on the layer until they are set back. Other drawing adds its
        // offset to the coordinates and its alpha to the colours, so a leftover here would count
        // twice.
        tg.gfx().setOffset(gp(offset));
        tg.gfx().setGlobalAlpha(globalAlpha);
        tg.gfx().fillLinearGradient(*geometry, stops, gp(start), gp(end),
                                    evenOdd ? Sys::Gfx::FillRule::EvenOdd : Sys::Gfx::FillRule::NonZero,
                                    t ? &m : nullptr);
        tg.gfx().setGlobalAlpha(1);
        tg.gfx().setOffset({0, 0});
    });
}

// ---- D2DSupport ------------------------------------------------------------------

namespace {
enum class Answer { Unknown, Yes, No };
Answer& cachedAnswer() {
    static Answer a = Answer::Unknown;
    return a;
}
}  // namespace

// Replaces the trial in createFactories when set; while it is empty the real trial runs.
std::function<bool()>& D2DSupport::factoryProbe() {
    static std::function<bool()> probe;
    return probe;
}

int& D2DSupport::emulatedMajorVersion() {
    static int major = 6;
    return major;
}

// Called with 0, 1 and 2 by the constructor when set; returning false makes that step fail.
std::function<bool(int)>& D2DSupport::factoryMaker() {
    static std::function<bool(int)> maker;
    return maker;
}

// Any exception, also one from the probe, counts as a plain no, so asking for availability does
// not throw from here.
bool D2DSupport::createFactories() {
    try {
        if (auto& probe = factoryProbe()) return probe();
        // Our factories are the drawing layer's: making a surface and a
        // context on it proves both the drawing and the text side.
        Sys::Gfx::Surface s(1, 1);
        Sys::Gfx::Context c(s);
        return true;
    } catch (...) {
        return false;
    }
}

// The cheap tests come first, and the probe runs only when neither the override nor the version
// has ruled this back end out.
bool D2DSupport::decide(std::string_view forceGdi, int majorVersion, const std::function<bool()>& probe) {
    if (forceGdi == "1") return false;
    // Upper and lower case are treated alike, so "TRUE" and "True" count as well. The length test
    // keeps the loop inside both strings and rejects longer words that merely begin this way.
    if (forceGdi.size() == 4) {
        bool isTrue = true;
        for (std::size_t i = 0; i < 4; ++i)
            isTrue = isTrue && std::tolower(static_cast<unsigned char>(forceGdi[i])) == "true"[i];
        if (isTrue) return false;
    }
    if (majorVersion < 6) return false;
    // An empty probe counts as a failed one.
    return probe && probe();
}

bool D2DSupport::isAvailable() {
    Answer& a = cachedAnswer();
    if (a == Answer::Unknown) {
        // The environment is read once per process. After forgetChoice() the version and the probe
        // are tried again, but a change of the variable goes unnoticed.
        static const std::string forceGdi = [] {
            const char* v = std::getenv("ForceGDI");
            return std::string(v ? v : "");
        }();
        a = decide(forceGdi, emulatedMajorVersion(), &D2DSupport::createFactories) ? Answer::Yes : Answer::No;
    }
    return a == Answer::Yes;
}

void D2DSupport::forgetChoice() {
    cachedAnswer() = Answer::Unknown;
}

// The first failure throws, before the text factory is allocated, so nothing has to be released on
// that path.
D2DSupport::D2DSupport() {
    // The drawing, text and image factories, in that order.
    for (int i = 0; i < 3; ++i) {
        const bool made = factoryMaker() ? factoryMaker()(i) : true;
        if (!made) throw std::runtime_error(kFactoryFailed);
    }
    textFactory_ = new DWriteFactory;
}

D2DSupport::~D2DSupport() {
    // The resource font context was built on the text factory, so it has to go before the factory
    // is released.
    resourceFonts_.reset();
    deviceBitmaps_.clear();
    textFactory_->Release();
}

PlatformBitmap* D2DSupport::createBitmap(const MvLib::FS::FileInfo& file) {
    return new D2DBitmap(file);
}

PlatformBitmap* D2DSupport::createBitmap(const MvLib::InputData& data) {
    return new D2DBitmap(data);
}

PlatformBitmap* D2DSupport::createBitmap(const Point& size) {
    return new D2DBitmap(size.x, size.y);
}

PlatformFont* D2DSupport::createFont(const Font& font) {
    // A null or empty resource name means a font from the installed ones.
    const FontResourceKey key = font.resource && *font.resource
                                    ? fontResourceKey(MvLib::ResourceName(font.resource))
                                    : kNoFontResource;
    return new D2DFont(font, key);
}

ResourceFontContext* D2DSupport::getResourceFontContext() {
    // Made on first use and then kept. The caller gets a borrowed pointer, and a failure to
    // register the loaders is thrown from here.
    if (!resourceFonts_) resourceFonts_ = std::make_unique<ResourceFontContext>(textFactory_);
    return resourceFonts_.get();
}

D2DSupport* D2DSupport::instance() {
    // Null when the current support object is of another kind, so callers have to test the result.
    return dynamic_cast<D2DSupport*>(UiSupport::instance());
}

D2DStrokeStyle* D2DSupport::createStrokeStyle(D2DStrokeProperties p) {
    ++strokeStylesMade_;
    return new D2DStrokeStyle(std::move(p));
}

// The device must really be a cairo surface, as the cast is unchecked; a null one makes the
// context's constructor throw.
DrawContext* D2DSupport::createDrawContext(void* window, void* device, const Rect& surface,
                                           bool windowTarget) {
    return new D2DDrawContext(window, static_cast<cairo_surface_t*>(device), surface, windowTarget,
                              allowHardware);
}

OffscreenContext* D2DSupport::createOffscreenContext(const Point& size) {
    auto* bitmap = new Bitmap(createBitmap(size));
    D2DDrawContext* context = nullptr;
    try {
        context = new D2DDrawContext(bitmap, allowHardware);
    } catch (...) {
        // If no context comes about, this gives up the creating reference, so the bitmap does not
        // leak.
        bitmap->release();
        throw;
    }
    bitmap->release();  // the context holds the only reference
    return context;
}

// Looks up the copy made for this pair of bitmap and target, and makes it on a miss. The cache
// owns the result, so the pointer is good until the bitmap or the target is forgotten. A failure
// returns null and stores no copy, so the next call tries again.
D2DDeviceBitmap* D2DSupport::getDeviceBitmap(D2DBitmap* bitmap, D2DRenderTarget* target) {
    auto& perTarget = deviceBitmaps_[bitmap];
    if (auto it = perTarget.find(target); it != perTarget.end()) return it->second.get();
    if (!bitmap->source()) return nullptr;
    D2DDeviceBitmap* made = target->createBitmapFromWicBitmap(*bitmap->source());
    if (!made) return nullptr;
    ++uploads_;
    perTarget[target] = MvLib::SharedRef<D2DDeviceBitmap>::adopt(made);
    return made;
}

void D2DSupport::forgetBitmap(const D2DBitmap* bitmap) {
    deviceBitmaps_.erase(bitmap);
}

// The target may appear under many bitmaps, so all inner maps are searched. An inner map that
// becomes empty stays in place.
void D2DSupport::forgetRenderTarget(const D2DRenderTarget* target) {
    ++forgets_;
    for (auto& [bitmap, perTarget] : deviceBitmaps_) perTarget.erase(target);
}

std::size_t D2DSupport::deviceBitmapCount(const D2DRenderTarget* target) const {
    std::size_t n = 0;
    // Each inner map holds at most one entry per target, so the sum is the number of bitmaps that
    // have a copy for it.
    for (const auto& [bitmap, perTarget] : deviceBitmaps_) n += perTarget.count(target);
    return n;
}

std::size_t D2DSupport::deviceBitmapCount(const D2DBitmap* bitmap) const {
    // Uses find, since the subscript operator would add an entry for an unknown bitmap.
    auto it = deviceBitmaps_.find(bitmap);
    return it == deviceBitmaps_.end() ? 0 : it->second.size();
}

}  // namespace MvUi
