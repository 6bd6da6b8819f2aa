#pragma once
// The back end made when the other selectable one is not: a graphics
// object that draws at once, with one pen and two brushes per context that
// are re-coloured in place, and the font cache that goes before it does.
#include <functional>
#include <memory>

#include "mvui/platform/PlainSupport.h"
#include "mvui/platform/gdiplus/GdiplusBitmap.h"
#include "mvui/platform/gdiplus/GdiplusFont.h"
#include "mvui/platform/gdiplus/GdiplusGraphics.h"

namespace MvUi {

// Makes the graphics of a context over a surface (null: no native object).
using GdiplusGraphicsMaker = std::function<std::unique_ptr<Gdiplus::Graphics>(cairo_surface_t*)>;

class GdiplusDrawContext : public OffscreenContext {
  public:
    // On a window: device is its retained surface or a widget's paint surface.
    GdiplusDrawContext(void* window, cairo_surface_t* device, const Rect& surface, bool windowTarget,
                       const GdiplusGraphicsMaker& maker = {});
    // On a toolkit bitmap (the context keeps a reference).
    explicit GdiplusDrawContext(Bitmap* bitmap, const GdiplusGraphicsMaker& maker = {});
    ~GdiplusDrawContext() override;

    void moveTo(const Point& p) override;
    void lineTo(const Point& p) override;
    void drawLines(const Point* points, unsigned count) override;
    void drawPolygon(const Point* points, int count, DrawStyle style) override;
    void drawRect(const Rect& r, DrawStyle style) override;
    void drawBitmap(Bitmap& bitmap, const Rect& dest, const Rect& src, float alpha) override;
    void drawArc(const Rect& r, float startAngle, float endAngle, DrawStyle style) override;
    void drawEllipse(const Rect& r, DrawStyle style) override;
    void drawPoint(const Point& p, Color c) override;
    void clearRect(const Rect& r) override;
    void setLineStyle(const LineStyle& style) override;
    void setLineWidth(double w) override;
    void setDrawMode(DrawMode m) override;
    void setClipRect(const Rect& r) override;
    void resetClipRect() override;
    void setFillColor(Color c) override;
    void setFrameColor(Color c) override;
    void setFontColor(Color c) override;
    void drawString(std::u16string_view text, const Point& p, bool antialias) override;
    void drawString(std::u16string_view text, const Rect& r, TextAlign align, bool antialias) override;
    void drawStringFormatted(std::u16string_view text, const Rect& r, TextAlign align,
                             bool antialias) override;
    void setGlobalAlpha(float a) override;
    GraphicsPath* createGraphicsPath() override;
    void drawGraphicsPath(GraphicsPath& path, PathDrawMode mode, const Transform* t) override;
    void fillLinearGradient(GraphicsPath& path, const Gradient& g, const Point& start, const Point& end,
                            bool evenOdd, const Transform* t) override;
    void endDraw() override;
    double getStringWidth(std::u16string_view text, bool antialias) override;
    void initState() override;
    void rotate(const Point& centre, double degrees) override;
    void resetTransform() override;

    // ARGB of a colour with the global alpha in.
    std::uint32_t argb(Color c) const;
    Gdiplus::Graphics& graphics() const { return *graphics_; }
    const Gdiplus::Pen& pen() const { return pen_; }
    const Gdiplus::SolidBrush& fillBrush() const { return fillBrush_; }
    const Gdiplus::SolidBrush& fontBrush() const { return fontBrush_; }
    const Gdiplus::StringFormat& stringFormat() const { return format_; }
    void* window() const { return window_; }

  private:
    void setUp();
    // Around the strokes: the world transform half a pixel down and right.
    template <class Draw>
    void shifted(Draw&& draw);
    Gdiplus::GpFont* gdiplusFont() const;
    // The offset in the world transform, and the path's figures, or a
    // transformed copy of them held in clone.
    Gdiplus::Path* beginPath(GdiplusGraphicsPath& path, const Transform* t,
                             std::unique_ptr<Gdiplus::Path>& clone);
    void drawText(std::u16string_view text, const Rect& r, TextAlign align, bool vertical, bool antialias);

    void* window_ = nullptr;
    std::unique_ptr<Gdiplus::Graphics> graphics_;
    Gdiplus::Pen pen_;
    Gdiplus::SolidBrush fillBrush_, fontBrush_;
    Point savedOffset_;
    Gdiplus::StringFormat format_;
};

class GDISupport : public PlainSupport {
  public:
    GDISupport();
    // The cache is emptied before the graphics layer would shut down.
    ~GDISupport() override;

    DrawContext* createDrawContext(void* window, void* device, const Rect& surface,
                                   bool windowTarget) override;
    PlatformBitmap* createBitmapFromResource(const MvLib::ResourceName& id) override;
    PlatformBitmap* createBitmap(const MvLib::FS::FileInfo& file) override;
    PlatformBitmap* createBitmap(const MvLib::InputData& data) override;
    PlatformBitmap* createBitmap(const Point& size) override;
    PlatformFont* createFont(const Font& font) override;
    OffscreenContext* createOffscreenContext(const Point& size) override;

    GdiplusFontCache& fontCache() { return *fontCache_; }
    static GDISupport* instance();

  private:
    std::unique_ptr<GdiplusFontCache> fontCache_;
};

}  // namespace MvUi
