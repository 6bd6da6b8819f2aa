#pragma once
// Test support for the toolkit's tests: a draw context that records every
// abstract operation with the device coordinates, the clip, the alpha and
// the colours in force, and a back end whose fonts have fixed metrics
// (advance 0.6 × size per UTF-16 unit, ascent 0.8 × size, cap height
// 0.7 × size or none), so that tests can assert sizes exactly.
#include <string>
#include <vector>

#include "mvui/draw/Brush.h"
#include "mvui/draw/DrawContext.h"
#include "mvui/draw/UiSupport.h"

namespace MvUiTest {

using namespace MvUi;

struct Call {
    std::string op;             // "lineTo", "drawRect", "drawBitmap", "drawString", ...
    std::vector<Point> points;  // device coordinates
    Rect rect;                  // device coordinates (drawBitmap: the destination)
    Rect src;                   // drawBitmap: the source rectangle
    int style = -1;             // draw style or path draw mode
    float alpha = 1;            // the call's own alpha (drawBitmap)
    Rect clip;                  // device clip at the call
    float globalAlpha = 1;
    Color frameColor, fillColor, fontColor;
    std::vector<std::string>
        pathOps;        // drawGraphicsPath, fillLinearGradient: the path's figures (user coordinates)
    Gradient gradient;  // fillLinearGradient
    DrawMode drawMode = kAntiAliasing;
    double lineWidth = 0;
    std::u16string text;
    double textWidth = 0;  // drawString: the text's advance in the font in force
    double fontSize = 0;
    const void* bitmap = nullptr;  // the platform bitmap drawn
    double rotation = 0;           // degrees in force
    Point rotationCentre;
    bool antialias = false;
    float startAngle = 0, endAngle = 0;
    Transform transform;
    bool hasTransform = false;
};

class TestPath : public GraphicsPath {
  public:
    void moveTo(const Point& p) override {
        ops.push_back("M " + str(p));
        extend(Rect(p.x, p.y, p.x, p.y));
    }
    void lineTo(const Point& p) override {
        ops.push_back("L " + str(p));
        extend(Rect(p.x, p.y, p.x, p.y));
    }
    void addArc(const Rect& r, double a, double b) override;
    void closeFigure() override { ops.push_back("Z"); }
    Rect getBounds() const override { return bounds; }
    std::vector<std::string> ops;
    Rect bounds;
    bool hasPoints = false;
    void extend(const Rect& r) {
        if (hasPoints)
            bounds.unite(r);
        else
            bounds = r;
        hasPoints = true;
    }
    static std::string str(const Point& p);
};

class RecordingContext : public OffscreenContext {
  public:
    explicit RecordingContext(const Rect& surface, bool windowTarget = false);
    explicit RecordingContext(Bitmap* bitmap);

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
    GraphicsPath* createGraphicsPath() override { return new TestPath; }
    void drawGraphicsPath(GraphicsPath& path, PathDrawMode mode, const Transform* t) override;
    void fillLinearGradient(GraphicsPath& path, const Gradient& g, const Point& start, const Point& end,
                            bool evenOdd, const Transform* t) override;
    void rotate(const Point& centre, double degrees) override;
    void resetTransform() override;

    // Setter calls in order ("setFont", "setFontColor", ...), for the tests
    // of restoring order.
    void setLineStyle(const LineStyle& s) override;
    void setLineWidth(double w) override;
    void setDrawMode(DrawMode m) override;
    void setFillColor(Color c) override;
    void setFrameColor(Color c) override;
    void setFontColor(Color c) override;
    void setFont(Font* f) override;
    void setGlobalAlpha(float a) override;
    void setClipRect(const Rect& r) override;

    std::vector<Call> calls;
    std::vector<std::string> setters;
    // Calls of one operation only.
    std::vector<Call> of(const std::string& op) const;

  private:
    Call record(const std::string& op);
    double rotation_ = 0;
    Point centre_;
    Point savedOffset_;
};

class TestBitmap : public PlatformBitmap {
  public:
    explicit TestBitmap(Point s) : size(s) {}
    Point getSize() const override { return size; }
    Point size;
};

class TestFont : public PlatformFont {
  public:
    TestFont(double size, bool withCapHeight) : size(size), withCapHeight(withCapHeight) {}
    double getAscent() const override { return 0.8 * size; }
    double getDescent() const override { return 0.2 * size; }
    double getLineHeight() const override { return size; }
    double getCapHeight() const override { return withCapHeight ? 0.7 * size : 0; }
    double getSizePerDesignUnit() const override { return size / 2048; }
    double getStringWidth(std::u16string_view text, bool) const override {
        return 0.6 * size * double(text.size());
    }
    double size;
    bool withCapHeight;
};

// Bitmaps from data read the size of a PNG's header; other data is refused.
class TestSupport : public UiSupport {
  public:
    explicit TestSupport(bool capHeight = true) : capHeight(capHeight) {}
    DrawContext* createDrawContext(void* window, void* device, const Rect& surface,
                                   bool windowTarget) override;
    PlatformBitmap* createBitmap(const MvLib::FS::FileInfo& file) override;
    PlatformBitmap* createBitmap(const MvLib::InputData& data) override;
    PlatformBitmap* createBitmap(const Point& size) override { return new TestBitmap(size); }
    PlatformFont* createFont(const Font& font) override {
        ++fontsMade;
        return new TestFont(font.size, capHeight);
    }
    OffscreenContext* createOffscreenContext(const Point& size) override;

    bool capHeight;
    int fontsMade = 0;
};

// A test back end for a scope. The start-up fonts keep platform fonts of
// the back end that first measured them, so fonts of a scope are reset.
class ScopedTestSupport {
  public:
    explicit ScopedTestSupport(bool capHeight = true);
    ~ScopedTestSupport();
    ScopedTestSupport(const ScopedTestSupport&) = delete;
    ScopedTestSupport& operator=(const ScopedTestSupport&) = delete;
    TestSupport& operator*() { return *support_; }
    TestSupport* operator->() { return support_; }

  private:
    TestSupport* support_;
};

// A bitmap of a size on the test back end.
MvLib::SharedRef<Bitmap> testBitmap(double width, double height);

}  // namespace MvUiTest
