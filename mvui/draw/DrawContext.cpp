/*
 * Supplies the standard colours and line styles, and the drawing helpers that are built from a
 * context's more basic calls. Callers pass local coordinates; the clip and pen position are stored
 * with offset already added, so code that writes those fields directly must not add it again. Text
 * in a rectangle is reduced to a baseline point under a narrowed clip, and turned text is laid out
 * horizontally and then rotated. Small scope objects narrow the clip, rotate, or put saved state
 * back.
 */
#include "mvui/draw/DrawContext.h"

#include <cmath>

#include "mvui/draw/Brush.h"

namespace MvUi {

const Color kMagentaColor(255, 0, 255, 255);
const Color kCyanColor(0, 255, 255, 255);
const Color kGreyColor(127, 127, 127, 255);
const Color kTransparentColor(255, 255, 255, 0);
const Color kRedColor(255, 0, 0, 255);
const Color kBlueColor(0, 0, 255, 255);
const Color kGreenColor(0, 255, 0, 255);
const Color kYellowColor(255, 255, 0, 255);
const Color kWhiteColor(255, 255, 255, 255);
const Color kBlackColor(0, 0, 0, 255);

const LineStyle kLineSolid(0, 0, {}, 0);
const LineStyle kLineDotted(0, 0, {1, 1}, 0);

void DrawContext::moveTo(const Point& p) {
    // A later change of offset does not move a pen position already stored.
    penPosition = p + offset;
}

void DrawContext::drawBitmapAt(Bitmap& bitmap, const Rect& dest, const Point& srcOffset, float alpha) {
    // Source and destination have equal extents, so nothing is scaled: a 10x5 dest with offset (3,
    // 4) reads (3, 4, 13, 9).
    const Rect src(srcOffset.x, srcOffset.y, srcOffset.x + dest.getWidth(), srcOffset.y + dest.getHeight());
    drawBitmap(bitmap, dest, src, alpha);
}

// Replaces the clip and may widen it; use ConcatClip to stay within the current one.
void DrawContext::setClipRect(const Rect& r) {
    clipRect = r.offsetCopy(offset);
}

void DrawContext::resetClipRect() {
    clipRect = surfaceRect;
}

void DrawContext::drawString(std::u16string_view text, const Rect& r, TextAlign align, bool antialias) {
    if (text.empty() || !font) return;
    const double c = font->getPlatformFont().getCapHeight();
    const double h = r.bottom - r.top;
    // Centres the capitals: height 20 and cap height 10 put the baseline 5 above the bottom. A
    // font reporting no cap height uses its size instead, and 12 in 20 also gives 5. Flooring
    // keeps the distance whole.
    const double y =
        c > 0 ? r.bottom - std::floor((h - c) * 0.5) : r.bottom - std::floor((h - font->size) * 2 / 3);
    double x = r.left;
    if (align == kRightText || align == kCenterText) {
        const double w = getStringWidth(text, antialias);
        x = align == kRightText ? r.right - w : r.left + (r.right - r.left) * 0.5 - w * 0.5;
    }
    // Text wider than r starts left of it when centred or right-aligned, so the clip cuts the
    // overhang.
    ConcatClip clip(*this, r);
    drawString(text, Point(x, y), antialias);
}

void DrawContext::drawStringFormatted(std::u16string_view text, const Rect& r, TextAlign align,
                                      bool antialias) {
    ConcatClip clip(*this, r);
    const double w = r.right - r.left, h = r.bottom - r.top;
    // The clip's sides are exchanged to suit the unrotated layout; the inner drawString intersects
    // with it and would otherwise cut long text to the narrow width.
    setClipRect(clip.clip().exchangedSize());
    // The pivot is the centre of the top w by w square. For (0, 0, 20, 100) it is (10, 10), and
    // the 100x20 layout box turns onto the tall rectangle.
    rotate(Point(r.left + w * 0.5, r.top + w * 0.5) + offset, 90);
    drawString(text, Rect(r.left, r.top, r.left + h, r.top + w), align, antialias);
    resetTransform();
}

void DrawContext::drawStringVariant(std::u16string_view text, const Point& p, bool antialias) {
    // Saved in local coordinates, so handing it back to setClipRect adds the offset once.
    const Rect saved = getClipRect();
    setClipRect(saved.exchangedSize());
    rotate(p + offset, 90);
    drawString(text, p, antialias);
    resetTransform();
    setClipRect(saved);
}

double DrawContext::getStringWidth(std::u16string_view text, bool antialias) {
    if (text.empty() || !font) return 0;
    return font->getPlatformFont().getStringWidth(text, antialias);
}

void DrawContext::initState() {
    setFrameColor(kWhiteColor);
    setLineStyle(kLineSolid);
    setLineWidth(1.0);
    setFillColor(kBlackColor);
    setFontColor(kWhiteColor);
    setFont(&kDefaultFont);
    setDrawMode(kAliasing);
    setClipRect(surfaceRect);
}

// Edges count as touching: with a clip ending at 100, a rectangle starting at 100 passes. The tile
// walk in NinePartTiledBitmap stops by the same inclusive rule.
bool DrawContext::touchesClip(const Rect& r) const {
    if (clipRect.isEmpty()) return false;
    const Rect d = r.offsetCopy(offset);
    return d.left <= clipRect.right && d.right >= clipRect.left && d.top <= clipRect.bottom &&
           d.bottom >= clipRect.top;
}

GraphicsPath* DrawContext::createRoundRectPath(const Rect& r, double radius) {
    GraphicsPath* path = createGraphicsPath();
    if (path) path->addRoundRect(r, radius);
    return path;
}

// A null bitmap is allowed; the surface then comes from a default Point and copyTo draws nothing.
OffscreenContext::OffscreenContext(Bitmap* bitmap)
    : DrawContext(Rect(bitmap ? bitmap->getSize() : Point()), false), bitmap_(bitmap) {}

OffscreenContext::~OffscreenContext() = default;

void OffscreenContext::copyTo(DrawContext& target, Rect dest, Point srcOffset) {
    if (bitmap_) bitmap_->draw(target, dest, 0, srcOffset, 1.0f);
}

ConcatClip::ConcatClip(DrawContext& context, const Rect& r)
    : context_(context), saved_(context.getClipRect()) {
    clip_ = r;
    // Nested scopes can only narrow the clip, as each intersects with the one it found.
    clip_.intersect(saved_);
    context_.setClipRect(clip_);
}

DrawContextStateSaver::~DrawContextStateSaver() {
    context_.surfaceRect = saved_.surfaceRect;
    // Assigned directly because it already includes the offset: with offset 5, setClipRect would
    // turn a left edge of 10 into 15.
    context_.clipRect = saved_.clipRect;
    context_.offset = saved_.offset;
    context_.setFont(saved_.font.get());
    context_.setFontColor(saved_.fontColor);
    context_.setLineWidth(saved_.lineWidth);
    context_.setFrameColor(saved_.frameColor);
    context_.setFillColor(saved_.fillColor);
    context_.setLineStyle(saved_.lineStyle);
    context_.setDrawMode(saved_.drawMode);
    context_.setGlobalAlpha(saved_.globalAlpha);
}

RotateScope::RotateScope(DrawContext& context, const Point& p)
    : context_(context), centre_(p + context.offset), savedOffset_(context.offset) {
    context_.rotate(centre_, angle_);
}

}  // namespace MvUi
