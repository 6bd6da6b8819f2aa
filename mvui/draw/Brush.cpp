/*
 * Paints rectangles from colours, images, frame strips and nine-part images, all through one draw
 * call that takes a destination, a frame number and a source offset. Copied image brushes share
 * one reference-counted platform bitmap, and each keeps its own size, which may be smaller than
 * the picture. A strip turns the frame number into a vertical source offset and hands it to its
 * source brush; a nine-part source adds that offset to each of its parts. Image pixels finally
 * reach the context through drawBitmapAt, after a clip test.
 */
#include "mvui/draw/Brush.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace MvUi {

// These brushes are allocated and not deleted, so the references stay valid while other static
// objects are destroyed at exit.
ColorBrush& kTransparentBrush = *new ColorBrush(kTransparentColor);
ColorBrush& kBlackBrush = *new ColorBrush(kBlackColor);
ColorBrush& kWhiteBrush = *new ColorBrush(kWhiteColor);
ColorBrush& kGreyBrush = *new ColorBrush(kGreyColor);
ColorBrush& kRedBrush = *new ColorBrush(kRedColor);
ColorBrush& kGreenBrush = *new ColorBrush(kGreenColor);
ColorBrush& kBlueBrush = *new ColorBrush(kBlueColor);
ColorBrush& kYellowBrush = *new ColorBrush(kYellowColor);
ColorBrush& kCyanBrush = *new ColorBrush(kCyanColor);
ColorBrush& kMagentaBrush = *new ColorBrush(kMagentaColor);

// Skips only when the argument and the colour's own alpha are both zero; an opaque colour drawn
// with alpha 0 still fills dest. The context's fill colour stays changed afterwards.
void ColorBrush::draw(DrawContext& context, const Rect& dest, int, const Point&, float alpha) {
    if (alpha <= 0 && color.alpha == 0) return;
    context.setFillColor(color);
    context.drawRect(dest, kDrawFilled);
}

// ---- Bitmap -------------------------------------------------------------------

namespace {
// Takes over the reference that the create calls hand out, so no extra one is counted.
MvLib::SharedRef<PlatformBitmap> adopt(PlatformBitmap* p) {
    return MvLib::SharedRef<PlatformBitmap>::adopt(p);
}
}  // namespace

// Size comes from the platform bitmap, not from other.size: copying a 32x32 view of a 32x96
// picture gives 32x96 again. The strip and nine-part constructors build on this full size.
Bitmap::Bitmap(const Bitmap& other)
    : Brush(),
      platformBitmap(other.platformBitmap),
      size(platformBitmap ? platformBitmap->getSize() : other.size) {}

// Here size is only what the brush reports; the shared pixels are neither scaled nor cropped.
Bitmap::Bitmap(const Bitmap& other, const Point& s)
    : Brush(), platformBitmap(other.platformBitmap), size(s) {}

Bitmap::Bitmap(const Point& s) : platformBitmap(adopt(UiSupport::require("a bitmap").createBitmap(s))) {
    size = platformBitmap->getSize();
}

Bitmap::Bitmap(const MvLib::InputData& data)
    : platformBitmap(adopt(UiSupport::require("a bitmap").createBitmap(data))) {
    size = platformBitmap->getSize();
}

Bitmap::Bitmap(const MvLib::ResourceName& id)
    : platformBitmap(adopt(UiSupport::require("a bitmap").createBitmapFromResource(id))) {
    size = platformBitmap->getSize();
}

Bitmap::Bitmap(const MvLib::FS::FileInfo& file)
    : platformBitmap(adopt(UiSupport::require("a bitmap").createBitmap(file))) {
    size = platformBitmap->getSize();
}

// A null pointer is accepted: the brush then holds no platform bitmap and size keeps its default.
Bitmap::Bitmap(PlatformBitmap* adopted) : platformBitmap(adopt(adopted)) {
    if (platformBitmap) size = platformBitmap->getSize();
}

void Bitmap::draw(DrawContext& context, const Rect& dest, int, const Point& srcOffset, float alpha) {
    if (context.touchesClip(dest)) context.drawBitmapAt(*this, dest, srcOffset, alpha);
}

// ---- NinePartTiledBitmap ----------------------------------------------------------

namespace {
Rect normalised(Rect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}
}  // namespace

// The insets stay unscaled. min and max keep C ordered when they overlap: width 10 with left and
// right insets of 8 gives a centre from 2 to 8.
std::array<Rect, 9> NinePartTiledBitmap::cut(const Rect& R, const Insets& in) {
    Rect C;
    C.left = std::min(R.left + in.left, R.right - in.right);
    C.right = std::max(R.left + in.left, R.right - in.right);
    C.top = std::min(R.top + in.top, R.bottom - in.bottom);
    C.bottom = std::max(R.top + in.top, R.bottom - in.bottom);
    std::array<Rect, 9> p = {
        Rect(R.left, R.top, C.left, C.top),
        Rect(C.left, R.top, C.right, C.top),
        Rect(C.right, R.top, R.right, C.top),
        Rect(R.left, C.top, C.left, C.bottom),
        C,
        Rect(C.right, C.top, R.right, C.bottom),
        Rect(R.left, C.bottom, C.left, R.bottom),
        Rect(C.left, C.bottom, C.right, R.bottom),
        Rect(C.right, C.bottom, R.right, R.bottom),
    };
    // An inset larger than R still leaves crossed edges: left 20 in a width of 10 makes the right
    // part run from 20 to 10, swapped here to 10 to 20.
    for (Rect& r : p) r = normalised(r);
    return p;
}

NinePartTiledBitmap::NinePartTiledBitmap(const Bitmap& bitmap, double l, double t, double r, double b)
    : NinePartTiledBitmap(bitmap, l, t, r, b, 0, 0) {}

NinePartTiledBitmap::NinePartTiledBitmap(const Bitmap& bitmap, double l, double t, double r, double b,
                                         double sourceWidth, double sourceHeight)
    : Bitmap(bitmap), insets{l, t, r, b} {
    parts =
        cut(Rect(0, 0, sourceWidth != 0 ? sourceWidth : size.x, sourceHeight != 0 ? sourceHeight : size.y),
            insets);
}

// Bitmap(other) restores the full picture size, so only the parts are limited to partSize.
NinePartTiledBitmap::NinePartTiledBitmap(const NinePartTiledBitmap& other, const Point& partSize)
    : Bitmap(other), insets(other.insets) {
    parts =
        cut(Rect(0, 0, partSize.x != 0 ? partSize.x : size.x, partSize.y != 0 ? partSize.y : size.y), insets);
}

void NinePartTiledBitmap::draw(DrawContext& context, const Rect& dest, int, const Point& srcOffset,
                               float alpha) {
    // Same insets and same part order as the source cut, so index i pairs matching parts. With
    // insets of 10, a 30 wide image over 100 draws each corner once and repeats its 10 wide top
    // edge eight times across 80.
    const std::array<Rect, 9> d = cut(dest, insets);
    for (std::size_t i = 0; i < 9; ++i) tile(context, parts[i], d[i], srcOffset, alpha);
}

void NinePartTiledBitmap::tile(DrawContext& context, const Rect& S, const Rect& D, const Point& srcOffset,
                               float alpha) {
    if (S.isEmpty() || D.isEmpty()) return;
    const double w = S.getWidth(), h = S.getHeight();
    // A part under a pixel would need millions of tiles over a large view.
    if (w < 1 || h < 1) return;
    const Rect clip = context.getClipRect();
    // An infinite or NaN extent could keep the loops below from ending.
    if (clip.isEmpty() || !std::isfinite(D.getWidth()) || !std::isfinite(D.getHeight())) return;
    // Start one tile before the first that can touch the clip; the touch
    // test then picks exactly the tiles the plain walk would draw.
    const auto first = [](double from, double edge, double step) {
        // With from 0, step 10 and edge 95 this gives 8, so the walk starts at 80. A clip that
        // begins before the part gives 0, which keeps tiles from starting outside it.
        const double k = std::floor((edge - from) / step) - 1;
        return k > 0 ? k : 0.0;
    };
    const Point src(srcOffset.x + S.left, srcOffset.y + S.top);
    for (double row = first(D.top, clip.top, h);; ++row) {
        // Multiplying from the part's edge avoids the rounding drift that repeated addition would
        // build up.
        const double y = D.top + row * h;
        if (y >= D.bottom || y > clip.bottom) break;
        const double bottom = std::min(y + h, D.bottom);
        for (double col = first(D.left, clip.left, w);; ++col) {
            const double x = D.left + col * w;
            if (x >= D.right || x > clip.right) break;
            // The last tile is cut, not squeezed: a part 25 wide with 10 wide tiles gets 10, 10
            // and 5.
            const Rect t(x, y, std::min(x + w, D.right), bottom);
            if (context.touchesClip(t)) context.drawBitmapAt(*this, t, src, alpha);
        }
    }
}

// ---- MultiBitmap ------------------------------------------------------------------

namespace {
// Called in the initialiser list, because the base copy would dereference a null source before the
// constructor's body could test it.
Bitmap& checked(Bitmap* b) {
    if (!b) throw std::invalid_argument("Illegal value: no image for the strip");
    return *b;
}
}  // namespace

MultiBitmap::MultiBitmap(Bitmap* src, int count) : Bitmap(checked(src)) {
    if (count < 1) throw std::invalid_argument("Illegal value: a strip needs at least one frame");
    const Point s = src->getSize();
    size = Point(s.x, s.y / count);
    frameCount = count;
    // Must come after size holds one frame's size, since setSource cuts nine-part sources to it.
    setSource(src);
}

MultiBitmap::MultiBitmap(Bitmap* src, double frameHeight) : Bitmap(checked(src)) {
    // Written as a negation so that NaN is refused too.
    if (!(frameHeight > 0))
        throw std::invalid_argument("Illegal value: a strip's frame height must be above 0");
    const Point s = src->getSize();
    size = Point(s.x, frameHeight);
    // Only whole frames count: height 100 with frames of 30 gives 3 and leaves 10 unused, while
    // height 20 gives 0 and throws. The cap keeps the cast to int in range.
    const double n = std::trunc(s.y / frameHeight);
    frameCount = n >= 1 ? (n > 1e9 ? 1000000000 : int(n)) : 0;
    if (frameCount < 1) throw std::invalid_argument("Illegal value: a strip needs at least one frame");
    setSource(src);
}

// A nine-part source is replaced by a copy cut from a single frame; its original parts would span
// the whole strip. Neither size nor frameCount is updated here.
void MultiBitmap::setSource(Bitmap* bitmap) {
    source = bitmap;
    if (auto* nine = dynamic_cast<NinePartTiledBitmap*>(bitmap))
        source = MvLib::SharedRef<Bitmap>::adopt(new NinePartTiledBitmap(*nine, size));
}

void MultiBitmap::draw(DrawContext& context, const Rect& dest, int frame, const Point& srcOffset,
                       float alpha) {
    if (!source) return;
    // In a strip of three frames, each 20 high, frame 7 becomes index 2 and reads from 40 down.
    // The source itself is asked for frame 0.
    const int index = std::clamp(frame, 0, frameCount - 1);
    source->draw(context, dest, 0, Point(srcOffset.x, srcOffset.y + index * size.y), alpha);
}

Point MultiBitmap::getPreferredSize() const {
    if (!source) return size;
    const Point p = source->getPreferredSize();
    // A plain image prefers its full size, which here would be the whole strip, so one frame's
    // size is returned. A nine-part source normally prefers the sum of its insets, and that is
    // kept.
    return p == source->getSize() ? size : p;
}

}  // namespace MvUi
