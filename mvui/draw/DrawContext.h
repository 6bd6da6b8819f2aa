#pragma once
// The toolkit's abstract drawing surface. Callers work in user
// coordinates; the context adds its offset to every coordinate it gets.
// The clip and the pen position are kept in device coordinates (offset
// added), so a later change of the offset does not move them. Angles are
// degrees, clockwise from the positive x axis.
#include <string>
#include <string_view>
#include <vector>

#include "mvui/draw/Font.h"
#include "mvui/draw/UiSupport.h"

namespace MvUi {

class Bitmap;

extern const Color kMagentaColor;
extern const Color kCyanColor;
extern const Color kGreyColor;
extern const Color kTransparentColor;
extern const Color kRedColor;
extern const Color kBlueColor;
extern const Color kGreenColor;
extern const Color kYellowColor;
extern const Color kWhiteColor;
extern const Color kBlackColor;

struct LineStyle {
    enum LineCap : uint8_t { kLineCapButt = 0, kLineCapRound = 1, kLineCapSquare = 2 };
    enum LineJoin : uint8_t { kLineJoinMiter = 0, kLineJoinRound = 1, kLineJoinBevel = 2 };

    std::vector<double> dashes;  // dash and gap lengths in line widths; empty: solid
    double dashOffset = 0;
    uint8_t lineCap = kLineCapButt;
    uint8_t lineJoin = kLineJoinMiter;

    LineStyle() = default;
    LineStyle(uint8_t cap, uint8_t join, std::vector<double> dashLengths = {}, double offset = 0)
        : dashes(std::move(dashLengths)), dashOffset(offset), lineCap(cap), lineJoin(join) {}
    friend bool operator==(const LineStyle&, const LineStyle&) = default;
};

extern const LineStyle kLineSolid;
extern const LineStyle kLineDotted;

enum DrawStyle : int32_t { kDrawStroked = 0, kDrawFilled = 1, kDrawFilledAndStroked = 2 };
enum DrawMode : int32_t { kAliasing = 0, kAntiAliasing = 1 };
enum PathDrawMode : int32_t { kPathFilled = 0, kPathFilledEvenOdd = 1, kPathStroked = 2 };
enum TextAlign : int32_t { kLeftText = 0, kCenterText = 1, kRightText = 2 };

// x' = m11·x + m21·y + dx, y' = m12·x + m22·y + dy.
struct Transform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

struct DrawContextState {
    explicit DrawContextState(const Rect& surface) : surfaceRect(surface) {}

    Rect surfaceRect;
    Rect clipRect;
    MvLib::SharedRef<Font> font;
    Point offset;
    Point penPosition;
    LineStyle lineStyle = LineStyle(0, 0, {1, 1}, 0);
    DrawMode drawMode = kAntiAliasing;
    Color frameColor = Color(255, 255, 255, 0);
    Color fillColor = Color(255, 255, 255, 0);
    Color fontColor = Color(255, 255, 255, 0);
    double lineWidth = 0;
    float globalAlpha = 1;
};

class DrawContext : public BaseObject, public DrawContextState {
  public:
    DrawContext(const Rect& surface, bool windowTarget)
        : DrawContextState(surface), windowTarget(windowTarget) {}

    // Pen position = point + offset.
    virtual void moveTo(const Point& p);
    virtual void lineTo(const Point& p) = 0;
    // count separate segments: points[2i] to points[2i + 1].
    virtual void drawLines(const Point* points, unsigned count) = 0;
    // Closed; the fill uses the even-odd rule.
    virtual void drawPolygon(const Point* points, int count, DrawStyle style) = 0;
    // The fill covers r exactly; a width-1 stroke its outermost pixels.
    virtual void drawRect(const Rect& r, DrawStyle style) = 0;
    // The source part (bitmap pixels) scaled into the destination, at
    // alpha × global alpha; nothing when that is 0.
    virtual void drawBitmap(Bitmap& bitmap, const Rect& dest, const Rect& src, float alpha) = 0;
    // An unscaled copy of the destination's size from the source offset.
    virtual void drawBitmapAt(Bitmap& bitmap, const Rect& dest, const Point& srcOffset, float alpha);
    // Clockwise from start to end; 360 is added to an end below the start.
    virtual void drawArc(const Rect& r, float startAngle, float endAngle, DrawStyle style) = 0;
    virtual void drawEllipse(const Rect& r, DrawStyle style) = 0;
    // One pixel; the drawing state is as before afterwards.
    virtual void drawPoint(const Point& p, Color c) = 0;
    // Fully transparent where the surface has alpha; the clip stays.
    virtual void clearRect(const Rect& r) = 0;
    virtual void setLineStyle(const LineStyle& style) { lineStyle = style; }
    virtual void setLineWidth(double w) { lineWidth = w; }
    virtual void setDrawMode(DrawMode m) { drawMode = m; }
    // Replaces the clip (no intersection).
    virtual void setClipRect(const Rect& r);
    virtual void resetClipRect();
    virtual void setFillColor(Color c) { fillColor = c; }
    virtual void setFrameColor(Color c) { frameColor = c; }
    virtual void setFontColor(Color c) { fontColor = c; }
    virtual void setFont(Font* f) { font = f; }
    // One line starting at p.x, standing on the line p.y.
    virtual void drawString(std::u16string_view text, const Point& p, bool antialias) = 0;
    // One line inside r, aligned, centred vertically, cut at r.
    virtual void drawString(std::u16string_view text, const Rect& r, TextAlign align, bool antialias);
    // Turned a quarter clockwise, reading downwards inside r.
    virtual void drawStringFormatted(std::u16string_view text, const Rect& r, TextAlign align,
                                     bool antialias);
    // Turned a quarter clockwise about p.
    virtual void drawStringVariant(std::u16string_view text, const Point& p, bool antialias);
    virtual void setGlobalAlpha(float a) { globalAlpha = a; }
    virtual void setOffset(const Point& p) { offset = p; }
    virtual GraphicsPath* createGraphicsPath() = 0;
    virtual void drawGraphicsPath(GraphicsPath& path, PathDrawMode mode, const Transform* t) = 0;
    virtual void fillLinearGradient(GraphicsPath& path, const Gradient& g, const Point& start,
                                    const Point& end, bool evenOdd, const Transform* t) = 0;
    virtual void beginDraw() {}
    virtual void endDraw() {}
    virtual double getStringWidth(std::u16string_view text, bool antialias);
    // The default drawing state; every back end calls it once its surface is ready.
    virtual void initState();
    // About a centre in device coordinates; remembers the offset.
    virtual void rotate(const Point& centre, double degrees) = 0;
    virtual void resetTransform() = 0;

    Rect getClipRect() const { return clipRect.offsetCopy(Point(-offset.x, -offset.y)); }
    bool isPointInClip(const Point& p) const { return clipRect.pointInsideHalfOpen(p); }
    // Edges on the clip's border count as touching; r in user coordinates.
    bool touchesClip(const Rect& r) const;
    // A new path holding a rounded rectangle, or null without paths.
    GraphicsPath* createRoundRectPath(const Rect& r, double radius);

    bool windowTarget;
};

class OffscreenContext : public DrawContext {
  public:
    OffscreenContext(const Rect& surface, bool windowTarget) : DrawContext(surface, windowTarget) {}
    explicit OffscreenContext(Bitmap* bitmap);
    ~OffscreenContext() override;

    // Draws the bitmap into target through its own draw (frame 0, alpha 1).
    void copyTo(DrawContext& target, Rect dest, Point srcOffset);
    Bitmap* getBitmap() const { return bitmap_.get(); }

  protected:
    MvLib::SharedRef<Bitmap> bitmap_;
};

// Narrows the clip for a scope.
class ConcatClip {
  public:
    ConcatClip(DrawContext& context, const Rect& r);
    ~ConcatClip() { context_.setClipRect(saved_); }
    ConcatClip(const ConcatClip&) = delete;
    ConcatClip& operator=(const ConcatClip&) = delete;
    const Rect& clip() const { return clip_; }

  private:
    DrawContext& context_;
    Rect saved_;  // user coordinates
    Rect clip_;
};

// Restores surface, clip and offset directly, then font, font colour, line
// width, frame colour, fill colour, line style, draw mode and global alpha
// through the setters; the pen position is not restored.
class DrawContextStateSaver {
  public:
    explicit DrawContextStateSaver(DrawContext& context) : context_(context), saved_(context) {}
    ~DrawContextStateSaver();
    DrawContextStateSaver(const DrawContextStateSaver&) = delete;
    DrawContextStateSaver& operator=(const DrawContextStateSaver&) = delete;

  private:
    DrawContext& context_;
    DrawContextState saved_;
};

// A quarter turn clockwise about p for a scope.
class RotateScope {
  public:
    RotateScope(DrawContext& context, const Point& p);
    ~RotateScope() { context_.resetTransform(); }
    RotateScope(const RotateScope&) = delete;
    RotateScope& operator=(const RotateScope&) = delete;

  private:
    DrawContext& context_;
    Point centre_;
    Point savedOffset_;
    double angle_ = 90;
};

}  // namespace MvUi
