#pragma once
// The adapter's small graphics layer: pens, brushes, string formats,
// images, paths and a graphics object with a world transform, drawn with
// the drawing layer. Every wrapper keeps the last status that was not Ok
// (and logs it at DEBUG); nothing above reads it, drawing goes on.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "mvui/view/Geometry.h"
#include "sys/gfx/Context.h"
#include "sys/gfx/Font.h"
#include "sys/gfx/Path.h"
#include "sys/gfx/Surface.h"

namespace MvUi::Gdiplus {

enum class Status : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    WrongState = 8,
    FileNotFound = 10,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
};

// Remembers a status other than Ok.
struct StatusKeeper {
    Status lastStatus = Status::Ok;
    Status keep(Status s, const char* call);
};

enum class LineCap { Flat, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class DashStyle { Solid, Custom };
enum class FillMode { Alternate, Winding };
enum class MatrixOrder { Prepend, Append };
enum class StringAlignment { Near, Center, Far };
enum class TextRenderingHint { SystemDefault, AntiAlias, ClearTypeGridFit };
enum class SmoothingMode { None, AntiAlias };

inline constexpr int kStringFormatFlagsDirectionVertical = 0x2;
inline constexpr int kStringFormatFlagsNoFitBlackBox = 0x4;
inline constexpr int kStringFormatFlagsNoWrap = 0x1000;

struct PointF {
    float x = 0, y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};
struct RectF {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const RectF&, const RectF&) = default;
};

// x' = m11·x + m21·y + dx, y' = m12·x + m22·y + dy.
struct Matrix {
    float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    // this·other (other applied after this).
    Matrix then(const Matrix& o) const;
    PointF map(PointF p) const;
    static Matrix translation(float x, float y) { return Matrix{1, 0, 0, 1, x, y}; }
    static Matrix rotation(float degrees);
};

struct Pen : StatusKeeper {
    std::uint32_t argb = 0xff000000;
    float width = 1;
    LineCap startCap = LineCap::Flat, endCap = LineCap::Flat;
    LineJoin join = LineJoin::Miter;
    float dashOffset = 0;
    DashStyle dashStyle = DashStyle::Solid;
    std::vector<float> dashes;
};

struct SolidBrush : StatusKeeper {
    std::uint32_t argb = 0xff000000;
};

// A linear gradient from one colour to another with a four-entry blend.
struct LineGradient : StatusKeeper {
    PointF start, end;
    std::uint32_t argb1 = 0, argb2 = 0;
    std::vector<float> positions, factors;
};

struct StringFormat : StatusKeeper {
    int flags = 0;
    StringAlignment alignment = StringAlignment::Near;
    StringAlignment lineAlignment = StringAlignment::Near;
    // The generic typographic format.
    static StringFormat genericTypographic() {
        StringFormat f;
        f.flags = 0x4000 | kStringFormatFlagsNoFitBlackBox | kStringFormatFlagsNoWrap;
        return f;
    }
};

// An image in memory (premultiplied ARGB32); empty when it failed.
struct Image : StatusKeeper {
    Sys::Gfx::Surface pixels;
    unsigned width() const { return pixels ? unsigned(pixels.width()) : 0; }
    unsigned height() const { return pixels ? unsigned(pixels.height()) : 0; }
};

// Colour matrix of an image's attributes: only the alpha scale is used.
struct ImageAttributes : StatusKeeper {
    bool matrixSet = false;
    float alpha = 1;
};

// A font family and a font of it in pixels.
struct FontFamily : StatusKeeper {
    std::u16string name;
    int emHeight = 2048, cellAscent = 0, cellDescent = 0, lineSpacing = 0;
};

struct GpFont : StatusKeeper {
    FontFamily family;
    float size = 12;  // pixels
    int style = 0;    // bold 1, italic 2, underline 4, strike-out 8
    std::unique_ptr<Sys::Gfx::Font> font;
    // Line spacing in pixels.
    float height() const {
        return family.emHeight ? float(family.lineSpacing) * size / float(family.emHeight) : size;
    }
};

inline constexpr int kFontStyleBold = 1, kFontStyleItalic = 2, kFontStyleUnderline = 4,
                     kFontStyleStrikeout = 8;

// The family by name (statuses as GDI+ gives them: FontFamilyNotFound
// when no installed face has that family) and the generic sans-serif one.
FontFamily familyFromName(std::u16string_view name);
FontFamily genericSansSerif();
// The family of a face given as the drawing layer's font.
FontFamily familyOf(const Sys::Gfx::Font& font);
// A font of the family in pixels, or null with the status kept.
std::unique_ptr<GpFont> makeFont(const FontFamily& family, float size, int style, Status* status);

// A figure list with the last point, as GDI+ keeps it.
class Path : public StatusKeeper {
  public:
    explicit Path(FillMode mode = FillMode::Alternate) : fillMode(mode) {}
    void startFigure() { open_ = false; }
    void closeFigure();
    void addArc(const RectF& box, float start, float sweep);
    void addEllipse(const RectF& box);
    void addRectangle(const RectF& r);
    void addLine(PointF a, PointF b);
    void addBezier(PointF a, PointF c1, PointF c2, PointF b);
    PointF lastPoint() const { return last_; }
    bool hasPoints() const { return !path_.empty(); }
    // Bounds of the figures' points (arcs followed along their curve).
    RectF worldBounds() const;
    void transform(const Matrix& m);
    const Sys::Gfx::Path& figures() const { return path_; }

    FillMode fillMode;

  private:
    void moveOrJoin(PointF p);
    void extend(PointF p);
    Sys::Gfx::Path path_;
    PointF last_;
    bool open_ = false;
    bool any_ = false;
    RectF bounds_;
};

// A graphics object over a surface, with its own world transform and clip.
// Virtual so that tests can record the calls.
class Graphics : public StatusKeeper {
  public:
    // Over a surface, or with no native object (every call fails) for null.
    explicit Graphics(cairo_surface_t* target);
    virtual ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    bool hasNative() const { return ctx_ != nullptr; }
    Sys::Gfx::Context* context() const { return ctx_.get(); }

    virtual void setSmoothingMode(SmoothingMode m);
    SmoothingMode smoothingMode() const { return smoothing_; }
    virtual void setTextRenderingHint(TextRenderingHint h) { hint_ = h; }
    TextRenderingHint textRenderingHint() const { return hint_; }
    // Low-quality interpolation, pixel units and the half pixel offset:
    // the drawing layer's own model, kept for the record.
    virtual void setInterpolationModeLowQuality() {}
    virtual void setPageUnitPixel() {}
    virtual void setPixelOffsetModeHalf() {}

    virtual void translateWorldTransform(float dx, float dy, MatrixOrder order);
    virtual void rotateWorldTransform(float degrees, MatrixOrder order);
    virtual void resetWorldTransform();
    const Matrix& worldTransform() const { return world_; }
    virtual void setClipRect(const RectF& r);  // replaces
    RectF clip() const { return clip_; }
    // The whole state: transform, clip and modes.
    virtual unsigned save();
    virtual void restore(unsigned state);
    float dpiY() const { return 96; }
    // The font's line spacing in pixels at the vertical resolution.
    virtual float fontHeight(const GpFont& font) const { return font.height(); }

    virtual void setPenColor(Pen& pen, std::uint32_t argb);
    virtual void setPenWidth(Pen& pen, float width);
    virtual void setPenLineCap(Pen& pen, LineCap start, LineCap end);
    virtual void setPenLineJoin(Pen& pen, LineJoin join);
    virtual void setPenDashOffset(Pen& pen, float offset);
    virtual void setPenDashStyle(Pen& pen, DashStyle style);
    virtual void setPenDashArray(Pen& pen, std::vector<float> dashes);
    virtual void setSolidFillColor(SolidBrush& brush, std::uint32_t argb);

    virtual void drawLine(const Pen& pen, PointF a, PointF b);
    virtual void drawRectangle(const Pen& pen, const RectF& r);
    virtual void fillRectangle(const SolidBrush& brush, const RectF& r);
    virtual void drawEllipse(const Pen& pen, const RectF& r);
    virtual void fillEllipse(const SolidBrush& brush, const RectF& r);
    virtual void drawPolygon(const Pen& pen, const std::vector<PointF>& points);
    virtual void fillPolygon(const SolidBrush& brush, const std::vector<PointF>& points, FillMode mode);
    virtual void drawPath(const Pen& pen, const Path& path);
    virtual void fillPath(const SolidBrush& brush, const Path& path);
    virtual void fillPath(const LineGradient& brush, const Path& path);
    // attributes null: drawn as they are.
    virtual void drawImageRectRect(const Image& image, const RectF& dest, const RectF& src,
                                   const ImageAttributes* attributes);
    // format null: at the layout's top left, unclipped.
    virtual void drawString(std::u16string_view text, const GpFont& font, const RectF& layout,
                            const StringFormat* format, const SolidBrush& brush);
    virtual RectF measureString(std::u16string_view text, const GpFont& font) const;

  protected:
    // The drawing layer set up for one call: clip, transform and smoothing.
    Sys::Gfx::Context* begin();

  private:
    struct Saved;
    void stroke(const Pen& pen, const Sys::Gfx::Path& p);
    void fill(std::uint32_t argb, const Sys::Gfx::Path& p, FillMode mode);
    Sys::Gfx::Transform gfxWorld() const;

    std::unique_ptr<Sys::Gfx::Context> ctx_;
    Matrix world_;
    RectF clip_;
    SmoothingMode smoothing_ = SmoothingMode::None;
    TextRenderingHint hint_ = TextRenderingHint::SystemDefault;
    std::vector<std::unique_ptr<Saved>> saved_;
};

}  // namespace MvUi::Gdiplus
