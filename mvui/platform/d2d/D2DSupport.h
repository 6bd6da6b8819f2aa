#pragma once
// The selectable back end that the plug-ins use in place of the plain one:
// the same drawing layer behind a render-target façade whose resources
// (brushes, stroke styles, antialias mode) are made only when their value
// changes.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "mvui/platform/PlainSupport.h"
#include "mvui/platform/d2d/ComInterfaceBase.h"
#include "mvui/platform/d2d/D2DBitmap.h"
#include "mvui/platform/d2d/D2DFont.h"

namespace MvUi {

// Colour of a brush: straight channels 0 to 1, alpha with the global alpha in.
struct ColorF {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const ColorF&, const ColorF&) = default;
};

class D2DBrush : public MvLib::RefCounted {
  public:
    explicit D2DBrush(ColorF c) : color(c) {}
    const ColorF color;
};

struct D2DStrokeProperties {
    Sys::Gfx::LineCap cap = Sys::Gfx::LineCap::Butt;
    Sys::Gfx::LineJoin join = Sys::Gfx::LineJoin::Miter;
    double miterLimit = 10;
    std::vector<float> dashes;  // in units of the stroke width; empty: solid
    float dashOffset = 0;
};

class D2DStrokeStyle : public MvLib::RefCounted {
  public:
    explicit D2DStrokeStyle(D2DStrokeProperties p) : properties(std::move(p)) {}
    const D2DStrokeProperties properties;
};

enum class TextAntialias { Default, ClearType, Aliased };

inline constexpr MvLib::HRESULT kRecreateTarget = static_cast<MvLib::HRESULT>(0x8899000cu);

// What the draw context draws on: the drawing layer over one surface (a
// window's retained surface, another widget's paint surface or a bitmap's).
// Virtual so that tests can record the calls and inject results.
class D2DRenderTarget {
  public:
    explicit D2DRenderTarget(cairo_surface_t* target);
    virtual ~D2DRenderTarget();
    D2DRenderTarget(const D2DRenderTarget&) = delete;
    D2DRenderTarget& operator=(const D2DRenderTarget&) = delete;

    virtual D2DBrush* createSolidColorBrush(const ColorF& c);  // count 1, or null
    virtual void setAntialiasMode(bool antialias);
    virtual void setTransform(const Sys::Gfx::Transform& t) { transform_ = t; }
    const Sys::Gfx::Transform& transform() const { return transform_; }
    virtual void pushAxisAlignedClip(const Rect& r);
    virtual void popAxisAlignedClip();
    virtual void drawLine(const Point& a, const Point& b, D2DBrush* brush, float width,
                          D2DStrokeStyle* style);
    virtual void drawRectangle(const Rect& r, D2DBrush* brush, float width, D2DStrokeStyle* style);
    virtual void fillRectangle(const Rect& r, D2DBrush* brush);
    virtual void drawEllipse(const Point& centre, double rx, double ry, D2DBrush* brush, float width,
                             D2DStrokeStyle* style);
    virtual void fillEllipse(const Point& centre, double rx, double ry, D2DBrush* brush);
    // Fills or strokes a path of the drawing layer (the geometries).
    virtual void fillGeometry(const Sys::Gfx::Path& p, bool evenOdd, D2DBrush* brush);
    virtual void drawGeometry(const Sys::Gfx::Path& p, D2DBrush* brush, float width, D2DStrokeStyle* style);
    // The target's copy of a bitmap's pixels (count 1), or null.
    virtual D2DDeviceBitmap* createBitmapFromWicBitmap(IWICBitmapSource& source);
    virtual void drawBitmap(D2DDeviceBitmap& bitmap, const Rect& dest, float opacity, const Rect& src);
    virtual void setTextAntialiasMode(TextAntialias m) { textAntialias_ = m; }
    TextAntialias textAntialiasMode() const { return textAntialias_; }
    // One line in the box, under the transform in force.
    virtual void drawText(std::u16string_view text, const D2DFont& font, const Sys::Gfx::TextBox& box,
                          D2DBrush* brush);
    // Makes the current clip fully transparent (the colour's alpha is 0 here).
    virtual void clear(const ColorF& c);
    virtual void beginDraw() {}
    virtual void flush();
    virtual MvLib::HRESULT endDraw();

    Sys::Gfx::Context& gfx() { return gfx_; }

  private:
    void stroke(const Sys::Gfx::Path& p, D2DBrush* brush, float width, D2DStrokeStyle* style);

    Sys::Gfx::Context gfx_;
    Sys::Gfx::Transform transform_;
    TextAntialias textAntialias_ = TextAntialias::Default;
    Rect clip_;
    int clipDepth_ = 0;
};

// Makes the render target of a context: again after a device loss.
using D2DTargetMaker = std::function<std::unique_ptr<D2DRenderTarget>()>;

class D2DDrawContext : public OffscreenContext {
  public:
    // Into a window's retained surface or another widget's paint surface.
    D2DDrawContext(void* window, cairo_surface_t* device, const Rect& surface, bool windowTarget,
                   bool hardware);
    // Into a bitmap of this back end (the context keeps a reference).
    D2DDrawContext(Bitmap* bitmap, bool hardware);
    // Over a target of the caller's (tests record and inject with it).
    D2DDrawContext(D2DTargetMaker maker, const Rect& surface, bool hardware);
    ~D2DDrawContext() override;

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
    void beginDraw() override;
    void endDraw() override;
    void initState() override;
    void rotate(const Point& centre, double degrees) override;
    void resetTransform() override;

    D2DRenderTarget* renderTarget() const { return target_.get(); }
    D2DBrush* fillBrush() const { return fillBrush_.get(); }
    D2DBrush* frameBrush() const { return frameBrush_.get(); }
    D2DBrush* fontBrush() const { return fontBrush_.get(); }
    D2DStrokeStyle* strokeStyle() const { return strokeStyle_.get(); }
    bool hardwareAcceleration() const { return hardware_; }
    void* window() const { return window_; }

  private:
    void createRenderTarget();
    void discardDeviceResources();
    void setColor(Color& stored, MvLib::SharedRef<D2DBrush>& brush, Color c);
    bool oddWidth() const;
    // The primitive inside the clip, pushed and popped around it.
    template <class Draw>
    void clipped(Draw&& draw);
    void drawPath(const Sys::Gfx::Path& p, bool fill, bool evenOdd, bool stroke);
    D2DFont* d2dFont() const;

    void* window_ = nullptr;
    cairo_surface_t* device_ = nullptr;
    D2DTargetMaker maker_;
    std::unique_ptr<D2DRenderTarget> target_;
    MvLib::SharedRef<D2DBrush> fillBrush_, frameBrush_, fontBrush_;
    MvLib::SharedRef<D2DStrokeStyle> strokeStyle_;
    bool hardware_ = false;
};

class D2DSupport : public PlainSupport {
  public:
    // Throws std::runtime_error when a factory cannot be made.
    D2DSupport();
    ~D2DSupport() override;

    // Once per process: the choice between this back end and the plain
    // (GDI+-style) one.
    static bool isAvailable();
    // Makes the next isAvailable decide again (tests that choose twice).
    static void forgetChoice();
    // The choice itself, for a "ForceGDI" value and an emulated major
    // version; the probe is called only when neither decides.
    static bool decide(std::string_view forceGdi, int majorVersion, const std::function<bool()>& probe);
    // Makes the factories for the probe; the hook lets tests make it fail.
    static bool createFactories();
    static std::function<bool()>& factoryProbe();
    // The emulated system version (6 unless a test sets another).
    static int& emulatedMajorVersion();
    // Constructor step that makes factory i (0 to 2); tests make it fail.
    static std::function<bool(int)>& factoryMaker();

    DrawContext* createDrawContext(void* window, void* device, const Rect& surface,
                                   bool windowTarget) override;
    OffscreenContext* createOffscreenContext(const Point& size) override;
    PlatformBitmap* createBitmap(const MvLib::FS::FileInfo& file) override;
    PlatformBitmap* createBitmap(const MvLib::InputData& data) override;
    PlatformBitmap* createBitmap(const Point& size) override;
    // A font that names a resource comes from it.
    PlatformFont* createFont(const Font& font) override;

    // The device bitmap of a bitmap for a render target, made on the first
    // request (borrowed), or null when the target cannot make it.
    D2DDeviceBitmap* getDeviceBitmap(D2DBitmap* bitmap, D2DRenderTarget* target);
    void forgetBitmap(const D2DBitmap* bitmap);
    // A lost or closed target's device bitmaps are dropped.
    void forgetRenderTarget(const D2DRenderTarget* target);
    std::size_t deviceBitmapCount(const D2DRenderTarget* target) const;
    std::size_t deviceBitmapCount(const D2DBitmap* bitmap) const;
    bool hasEntry(const D2DBitmap* bitmap) const { return deviceBitmaps_.count(bitmap) != 0; }
    int forgetCount() const { return forgets_; }
    int uploads() const { return uploads_; }

    DWriteFactory* textFactory() const { return textFactory_; }
    // Made on first need; lives as long as the back end.
    ResourceFontContext* getResourceFontContext();
    // Stroke styles come from the drawing factory (counted for tests).
    D2DStrokeStyle* createStrokeStyle(D2DStrokeProperties p);
    int strokeStylesMade() const { return strokeStylesMade_; }

    static D2DSupport* instance();

  private:
    std::map<const D2DBitmap*, std::map<const D2DRenderTarget*, MvLib::SharedRef<D2DDeviceBitmap>>>
        deviceBitmaps_;
    int forgets_ = 0;
    int uploads_ = 0;
    DWriteFactory* textFactory_ = nullptr;
    std::unique_ptr<ResourceFontContext> resourceFonts_;
    int strokeStylesMade_ = 0;
};

}  // namespace MvUi
