/*
 * Turns encoded data, files, resources and plain sizes into images of whole pixels, and turns a
 * path's element list into native figures. The helpers report a failed decode, mapping or size by
 * keeping a status on the image they return; the one constructor that takes an image, to which the
 * others delegate, turns that status into an exception. A path builds its figures once and keeps
 * them until it is marked dirty. The position and bounding box queries go through the same
 * builder, so they can trigger that work.
 */
#include "mvui/platform/gdiplus/GdiplusBitmap.h"

#include <cmath>
#include <stdexcept>

#include "mvlib/Logger.h"
#include "mvlib/Text.h"
#include "sys/gfx/Image.h"

namespace MvUi {

namespace {

std::unique_ptr<Gdiplus::Image> decoded(const MvLib::InputData& data) {
    auto image = std::make_unique<Gdiplus::Image>();
    try {
        image->pixels =
            Sys::Gfx::decodeImage(Sys::Gfx::Bytes(data.data(), data.size()), MvLib::toUtf8(data.name()));
    } catch (const std::exception& e) {
        MvLib::logDebug() << e.what();
        image->keep(Gdiplus::Status::UnknownImageFormat, "CreateBitmapFromStream");
    }
    return image;
}

std::unique_ptr<Gdiplus::Image> ofSize(double width, double height) {
    auto image = std::make_unique<Gdiplus::Image>();
    const double w = std::isfinite(width) ? std::trunc(width) : 0,
                 h = std::isfinite(height) ? std::trunc(height) : 0;
    // Tested as doubles before the cast, since converting a double outside the range of int is
    // undefined. 10.9 by 4.2 gives 10 by 4; 0.9 truncates to 0 and is an invalid parameter, as are
    // NaN and infinity, which became 0 above.
    if (w < 1 || h < 1)
        image->keep(Gdiplus::Status::InvalidParameter, "CreateBitmapFromScan0");
    else if (w > Sys::Gfx::Surface::kMaxSide || h > Sys::Gfx::Surface::kMaxSide)
        image->keep(Gdiplus::Status::OutOfMemory, "CreateBitmapFromScan0");
    else
        image->pixels = Sys::Gfx::Surface(int(w), int(h));
    return image;
}

std::unique_ptr<Gdiplus::Image> fromFile(const MvLib::FS::FileInfo& file) {
    std::unique_ptr<MvLib::MemMappedInputData> data;
    try {
        data = std::make_unique<MvLib::MemMappedInputData>(file);
    } catch (const std::exception& e) {
        // Whatever stops the mapping is kept as FileNotFound; the text of the cause goes only to
        // the debug log.
        MvLib::logDebug() << e.what();
        auto image = std::make_unique<Gdiplus::Image>();
        image->keep(Gdiplus::Status::FileNotFound, "CreateBitmapFromFile");
        return image;
    }
    return decoded(*data);
}

}  // namespace

GdiplusBitmap::GdiplusBitmap(std::unique_ptr<Gdiplus::Image> image, const std::string& name)
    : image_(std::move(image)) {
    // A null image becomes an empty one, so it ends in the same exception as an image without
    // pixels.
    if (!image_) image_ = std::make_unique<Gdiplus::Image>();
    size_ = Point(image_->width(), image_->height());
    const Gdiplus::Status s = std::exchange(image_->lastStatus, Gdiplus::Status::Ok);
    if (s != Gdiplus::Status::Ok || !image_->pixels)
        throw std::runtime_error(name.empty() ? "Could not load bitmap" : "Could not load bitmap " + name);
}

GdiplusBitmap::GdiplusBitmap(double width, double height) : GdiplusBitmap(ofSize(width, height)) {}

GdiplusBitmap::GdiplusBitmap(const MvLib::InputData& data)
    : GdiplusBitmap(decoded(data), MvLib::toUtf8(data.name())) {}

GdiplusBitmap::GdiplusBitmap(const MvLib::ResourceName& resource)
    : GdiplusBitmap(decoded(MvLib::ResourceInputData(resource)), MvLib::toUtf8(resource.text())) {}

GdiplusBitmap::GdiplusBitmap(const MvLib::FS::FileInfo& file)
    : GdiplusBitmap(fromFile(file), MvLib::toUtf8(file.path)) {}

Sys::Gfx::Surface GdiplusBitmap::createHBITMAP() const {
    if (!image_ || !image_->pixels) return {};
    return image_->pixels.clone();
}

// ---- GdiplusGraphicsPath -----------------------------------------------------------

Gdiplus::Path& GdiplusGraphicsPath::getPlatformPath() {
    using Gdiplus::PointF;
    using Gdiplus::RectF;
    if (path_) return *path_;
    path_ = std::make_unique<Gdiplus::Path>(Gdiplus::FillMode::Alternate);
    Gdiplus::Path& p = *path_;
    PointF last{0, 0};
    auto f = [](double v) { return float(v); };
    for (const Element& e : elements_) {
        switch (e.kind) {
            case Element::kArc: {
                const double sweep = sweepOf(e);
                // Elements hold two corners while the native call takes a position and a size:
                // corners (10, 20) and (50, 40) become 40 wide and 20 high.
                p.addArc(RectF{f(e.a), f(e.b), f(e.c - e.a), f(e.d - e.b)}, f(e.e), f(sweep));
                break;
            }
            case Element::kEllipse:
                p.addEllipse(RectF{f(e.a), f(e.b), f(e.c - e.a), f(e.d - e.b)});
                break;
            case Element::kRect:
                p.addRectangle(RectF{f(e.a), f(e.b), f(e.c - e.a), f(e.d - e.b)});
                break;
            case Element::kLine:
                p.addLine(last, PointF{f(e.a), f(e.b)});
                break;
            case Element::kBezierCurve:
                p.addBezier(last, PointF{f(e.a), f(e.b)}, PointF{f(e.c), f(e.d)}, PointF{f(e.e), f(e.f)});
                break;
            case Element::kBeginSubpath:
                p.startFigure();
                last = PointF{f(e.a), f(e.b)};
                // Skips the update below the switch, which would replace the new start with a
                // point of the figures already built.
                continue;
            case Element::kCloseSubpath:
                p.closeFigure();
                break;
        }
        // The native path tells where an arc or curve ended, so the next line or curve joins on
        // there.
        last = p.lastPoint();
    }
    return p;
}

Point GdiplusGraphicsPath::getCurrentPosition() {
    const Gdiplus::PointF p = getPlatformPath().lastPoint();
    return Point(p.x, p.y);
}

Rect GdiplusGraphicsPath::getBoundingBox() {
    const Gdiplus::RectF b = getPlatformPath().worldBounds();
    // Widened before the addition, so the right and bottom edges are not rounded to single
    // precision.
    return Rect(b.x, b.y, double(b.x) + b.width, double(b.y) + b.height);
}

}  // namespace MvUi
