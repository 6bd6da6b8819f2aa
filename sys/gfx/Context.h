#pragma once
// Drawing into an image surface over cairo. The context keeps its own state
// (saved and restored as a stack) and applies it to every operation:
// - the drawing offset is added to every coordinate given;
// - the clip is one rectangle that replaces the one before (it is not
//   intersected with it), kept in surface pixels with the offset added;
// - the rotation turns every drawing about a centre given in surface
//   pixels, after the offset;
// - the global alpha multiplies every colour and bitmap alpha.
// Strokes of an odd whole width are moved by half a pixel so that lines on
// whole coordinates cover whole pixels: a horizontal line from (x1, y) to
// (x2, y) covers row y from column x1 to x2 − 1, a vertical one likewise,
// and a stroked rectangle lies inside its edges (a width-1 frame of
// (l, t, r, b) covers columns l and r − 1 and rows t and b − 1); polylines
// and polygons run through the centres of the pixels their points name.
#include "sys/gfx/Font.h"
#include "sys/gfx/Path.h"
#include "sys/gfx/Surface.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;

namespace Sys::Gfx {

enum class DrawStyle { Stroke, Fill, FillStroke };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class FillRule { NonZero, EvenOdd };
enum class PathMode { FillNonZero, FillEvenOdd, Stroke };

enum class TextAlign { Left, Center, Right };

// Where drawTextBox lays its one line out.
struct TextBox {
    Rect rect;  // in the coordinates the transform maps
    TextAlign align = TextAlign::Left;
    bool centreVertically = true;  // else the line's top at the box's top
    bool underline = false;
    bool strikethrough = false;
};

struct GradientStop {
    double offset = 0;  // 0 to 1 along the gradient line
    Color color;
};

class Context {
  public:
    // Draws into an ARGB32 or RGB24 image surface handed over by a window
    // back end (the context takes its own reference).
    explicit Context(cairo_surface_t* target);
    explicit Context(Surface& target);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // State stack.
    void save();
    void restore();  // ignored when nothing is saved

    void setClip(const Rect& r);
    void resetClip();  // the whole surface
    Rect clip() const { return state_.clip; }
    void setOffset(Point p);  // a point that is not finite is ignored
    Point offset() const { return state_.offset; }
    void rotate(Point centre, double degrees);
    void resetTransform();
    void setGlobalAlpha(double a);
    double globalAlpha() const { return state_.alpha; }
    void setAntialias(bool on);
    bool antialias() const { return state_.antialias; }
    void setLineWidth(double w) { state_.lineWidth = w; }
    double lineWidth() const { return state_.lineWidth; }
    // Dash and gap lengths in units of the line width; none for solid.
    void setDashes(std::vector<double> lengths, double offset = 0);
    void setLineCap(LineCap c) { state_.cap = c; }
    void setLineJoin(LineJoin j, double miterLimit = 10) {
        state_.join = j;
        state_.miterLimit = miterLimit;
    }
    void setStrokeColor(Color c) { state_.stroke = c; }
    void setFillColor(Color c) { state_.fill = c; }
    void setTextColor(Color c) { state_.text = c; }

    // Shapes.
    void drawLine(Point a, Point b);
    void drawPolyline(std::span<const Point> points);
    // Closed, also when only stroked; filled by the even-odd rule.
    void drawPolygon(std::span<const Point> points, DrawStyle style);
    void drawRect(const Rect& r, DrawStyle style);
    // An arc of the ellipse inscribed in r, clockwise from start to end
    // (degrees); filled, it is the region between the arc and its chord,
    // stroked, the arc alone.
    void drawArc(const Rect& r, double startDegrees, double endDegrees, DrawStyle style);
    void drawEllipse(const Rect& r, DrawStyle style);
    // One pixel in the colour.
    void drawPoint(Point p, Color c);
    // Makes the rectangle (moved by the offset, not rotated) fully
    // transparent, whatever the clip.
    void clear(const Rect& r);

    // Paths; the transform, when given, maps path coordinates before the
    // offset and the rotation apply; a stroke's width is not scaled by it.
    // The gradient line is given in path coordinates too.
    void drawPath(const Path& path, PathMode mode, const Transform* t = nullptr);
    void fillLinearGradient(const Path& path, std::span<const GradientStop> stops, Point start, Point end,
                            FillRule rule, const Transform* t = nullptr);

    // The source rectangle of the bitmap (whole pixels; the part inside the
    // bitmap) scaled into the destination; pixels next to the source
    // rectangle never bleed in.
    // The transform, when given, maps dest before the offset and rotation.
    void drawBitmap(const Surface& bitmap, const Rect& dest, const Rect& src, double alpha = 1,
                    const Transform* t = nullptr);

    // One line of text in the text colour with its baseline's left end at
    // the point; underlineIndex underlines that UTF-16 unit (a mnemonic).
    void drawText(std::u16string_view text, const Font& font, Point baseline, int underlineIndex = -1);

    // One line of text in the text colour laid out in the box: aligned
    // across it, centred down it or at its top, never wrapped or cut short
    // with an ellipsis, and clipped to the box. Glyph positions are not
    // rounded (Font::naturalWidth measures such lines). The transform, when given,
    // maps box coordinates before the offset and rotation.
    void drawTextBox(std::u16string_view text, const Font& font, const TextBox& box,
                     const Transform* t = nullptr);

    // Finishes pending drawing into the target.
    void flush();
    cairo_t* cairo() const { return cr_; }

  private:
    struct State {
        Rect clip;
        Point offset;
        Point centre;
        double angle = 0;  // radians
        double alpha = 1;
        bool antialias = true;
        double lineWidth = 1;
        std::vector<double> dashes;
        double dashOffset = 0;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        double miterLimit = 10;
        Color stroke{0, 0, 0, 255};
        Color fill{255, 255, 255, 255};
        Color text{0, 0, 0, 255};
    };

    void init(cairo_surface_t* target);
    void applyClip();
    void applyMatrix(double dx = 0, double dy = 0, const Transform* t = nullptr);
    void source(Color c);
    void strokeCurrent();
    bool oddWidth() const;
    PangoContext* textContext(bool natural = false);
    template <class Build>
    void shapeWith(DrawStyle style, FillRule rule, double strokeShift, Build&& build);

    cairo_t* cr_ = nullptr;
    int width_ = 0, height_ = 0;
    State state_;
    std::vector<State> saved_;
    struct Text;
    std::unique_ptr<Text> text_;  // Pango's context and the lines laid out lately
};

}  // namespace Sys::Gfx
