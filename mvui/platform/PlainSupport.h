/*
 * Wraps Sys::Gfx objects in the toolkit's abstract types, so that UI code holds a PlatformBitmap,
 * PlatformFont or GraphicsPath while the wrapped member does the work. PlainSupport is the factory
 * that hands out new bitmaps, fonts and contexts. PlainDrawContext takes the wrapped members back
 * out of the objects passed to it, which needs those members to be public. It accepts only the
 * types declared here and types derived from them.
 */
#pragma once
// The plain back end: draw contexts, bitmaps, fonts and paths over the
// drawing layer. The selectable back ends of the platform layer derive
// from it and add only their differences.
#include <memory>

#include "mvui/draw/Brush.h"
#include "mvui/draw/DrawContext.h"
#include "mvui/draw/UiSupport.h"
#include "sys/gfx/Context.h"
#include "sys/gfx/Font.h"
#include "sys/gfx/Path.h"
#include "sys/gfx/Surface.h"

namespace MvUi {

class PlainBitmap : public PlatformBitmap {
  public:
    explicit PlainBitmap(Sys::Gfx::Surface s) : surface(std::move(s)) {}
    // An empty surface reports 0 x 0 without being asked for its sides.
    Point getSize() const override {
        return Point(surface ? surface.width() : 0, surface ? surface.height() : 0);
    }
    Sys::Gfx::Surface surface;  // empty for a bitmap of no pixels
};

class PlainFont : public PlatformFont {
  public:
    explicit PlainFont(const Sys::Gfx::FontSpec& spec) : font(spec) {}
    double getAscent() const override { return font.ascent(); }
    double getDescent() const override { return font.descent(); }
    double getLineHeight() const override { return font.lineHeight(); }
    double getCapHeight() const override { return font.capHeight(); }
    double getSizePerDesignUnit() const override { return font.unitScale(); }
    // The unnamed flag has no effect: the width is the same for either value.
    double getStringWidth(std::u16string_view text, bool) const override { return font.textWidth(text); }
    Sys::Gfx::Font font;
};

// Points are stored as given, without the context's offset, which is applied when the path is
// drawn; one path can therefore be drawn at several offsets.
class PlainPath : public GraphicsPath {
  public:
    void moveTo(const Point& p) override { path.moveTo({p.x, p.y}); }
    void lineTo(const Point& p) override { path.lineTo({p.x, p.y}); }
    void addArc(const Rect& r, double startAngle, double endAngle) override {
        path.arc({r.left, r.top, r.right, r.bottom}, startAngle, endAngle, true);
    }
    void closeFigure() override { path.close(); }
    Rect getBounds() const override;
    Sys::Gfx::Path path;
};

class PlainDrawContext : public OffscreenContext {
  public:
    // Into a window's back buffer (the context takes its own reference).
    PlainDrawContext(cairo_surface_t* target, const Rect& surface, bool windowTarget);
    // Into a bitmap of this back end.
    explicit PlainDrawContext(Bitmap* bitmap);
    ~PlainDrawContext() override;

    void lineTo(const Point& p) override;
    void drawLines(const Point* points, unsigned count) override;
    void drawPolygon(const Point* points, int count, DrawStyle style) override;
    void drawRect(const Rect& r, DrawStyle style) override;
    void drawBitmap(Bitmap& bitmap, const Rect& dest, const Rect& src, float alpha) override;
    void drawArc(const Rect& r, float startAngle, float endAngle, DrawStyle style) override;
    void drawEllipse(const Rect& r, DrawStyle style) override;
    void drawPoint(const Point& p, Color c) override;
    void clearRect(const Rect& r) override;
    using DrawContext::drawString;
    void drawString(std::u16string_view text, const Point& p, bool antialias) override;
    // The caller receives a newly allocated path, of the type that drawGraphicsPath and
    // fillLinearGradient look for.
    GraphicsPath* createGraphicsPath() override { return new PlainPath; }
    void drawGraphicsPath(GraphicsPath& path, PathDrawMode mode, const Transform* t) override;
    void fillLinearGradient(GraphicsPath& path, const Gradient& g, const Point& start, const Point& end,
                            bool evenOdd, const Transform* t) override;
    void endDraw() override { gfx_->flush(); }
    void rotate(const Point& centre, double degrees) override;
    void resetTransform() override;

    // Clip, colours, line settings and global alpha set through this reference last only until the
    // next sync overwrites them. A transform must be undone by the caller, because sync resets the
    // transform only while rotated_ is set.
    Sys::Gfx::Context& native() { return *gfx_; }

  private:
    // Hands the state to the drawing layer before each drawing call.
    void sync();
    Sys::Gfx::Rect deviceClip() const;

    std::unique_ptr<Sys::Gfx::Context> gfx_;
    // While set, clipRect is taken to lie in the turned space, and sync applies angle_ about
    // centre_ before drawing.
    bool rotated_ = false;
    Point centre_;
    double angle_ = 0;
    // The offset in force at the last rotate, which resetTransform puts back.
    Point rotateOffset_;
};

class PlainSupport : public UiSupport {
  public:
    // Opens no display: host scanners make plug-ins without one.
    PlainSupport() = default;

    DrawContext* createDrawContext(void* window, void* device, const Rect& surface,
                                   bool windowTarget) override;
    PlatformBitmap* createBitmap(const MvLib::FS::FileInfo& file) override;
    PlatformBitmap* createBitmap(const MvLib::InputData& data) override;
    PlatformBitmap* createBitmap(const Point& size) override;
    PlatformFont* createFont(const Font& font) override;
    OffscreenContext* createOffscreenContext(const Point& size) override;
};

}  // namespace MvUi
