/*
 * Replaces real drawing by a log. Each drawing call takes a snapshot of the context's state
 * through record, adds its own geometry with the offset applied, and is appended to the calls;
 * state setters log their names and then do the real work in the base class. The support class
 * hands out these contexts and bitmaps that know only their size. The scoped holder keeps the
 * shared fonts from carrying platform fonts from one support to the next.
 */
#include "mvui/testing/Recording.h"

#include <cstdio>
#include <stdexcept>

namespace MvUiTest {

std::string TestPath::str(const Point& p) {
    char b[64];
    std::snprintf(b, sizeof b, "%g,%g", p.x, p.y);
    return b;
}

// Written as text, so a path can be compared as a list of strings. The whole rectangle extends the
// bounds, even for a short arc.
void TestPath::addArc(const Rect& r, double a, double b) {
    char s[128];
    std::snprintf(s, sizeof s, "A %g,%g,%g,%g %g %g", r.left, r.top, r.right, r.bottom, a, b);
    ops.push_back(s);
    extend(r);
}

RecordingContext::RecordingContext(const Rect& surface, bool windowTarget)
    : OffscreenContext(surface, windowTarget) {
    initState();
    // Setting the initial state goes through the recording setters, so the log is emptied to start
    // with the caller's first change.
    setters.clear();
}

RecordingContext::RecordingContext(Bitmap* bitmap) : OffscreenContext(bitmap) {
    initState();
    setters.clear();
}

// Copies the state as it is now, so later changes to colours or clip do not alter calls already
// logged. It does not append the call; each caller does that once its own fields are filled in.
Call RecordingContext::record(const std::string& op) {
    Call c;
    c.op = op;
    c.clip = clipRect;
    c.globalAlpha = globalAlpha;
    c.frameColor = frameColor;
    c.fillColor = fillColor;
    c.fontColor = fontColor;
    c.lineWidth = lineWidth;
    c.drawMode = drawMode;
    // A context without a font records size 0.
    c.fontSize = font ? font->size : 0;
    c.rotation = rotation_;
    c.rotationCentre = centre_;
    return c;
}

std::vector<Call> RecordingContext::of(const std::string& op) const {
    std::vector<Call> r;
    for (const Call& c : calls)
        if (c.op == op) r.push_back(c);
    return r;
}

void RecordingContext::lineTo(const Point& p) {
    Call c = record("lineTo");
    // The pen is stored with the offset already added, so only the new end point gets it here.
    c.points = {penPosition, p + offset};
    penPosition = p + offset;
    calls.push_back(c);
}

void RecordingContext::drawLines(const Point* points, unsigned count) {
    Call c = record("drawLines");
    // Count is in lines, and each takes two points: 3 lines read 6 points.
    for (unsigned i = 0; i < 2 * count; ++i) c.points.push_back(points[i] + offset);
    calls.push_back(c);
}

void RecordingContext::drawPolygon(const Point* points, int count, DrawStyle style) {
    Call c = record("drawPolygon");
    for (int i = 0; i < count; ++i) c.points.push_back(points[i] + offset);
    c.style = style;
    calls.push_back(c);
}

void RecordingContext::drawRect(const Rect& r, DrawStyle style) {
    Call c = record("drawRect");
    c.rect = r.offsetCopy(offset);
    c.style = style;
    calls.push_back(c);
}

void RecordingContext::drawBitmap(Bitmap& bitmap, const Rect& dest, const Rect& src, float alpha) {
    // Nothing is logged for a bitmap that would be invisible or has no platform bitmap, so a
    // missing call can mean either.
    if (alpha * globalAlpha == 0 || !bitmap.getPlatformBitmap()) return;
    Call c = record("drawBitmap");
    c.rect = dest.offsetCopy(offset);
    c.src = src;
    c.alpha = alpha;
    c.bitmap = bitmap.getPlatformBitmap();
    calls.push_back(c);
}

void RecordingContext::drawArc(const Rect& r, float a, float b, DrawStyle style) {
    Call c = record("drawArc");
    c.rect = r.offsetCopy(offset);
    c.startAngle = a;
    // The end is kept from lying before the start: 270 to 90 is logged as 270 to 450.
    c.endAngle = b < a ? b + 360 : b;
    c.style = style;
    calls.push_back(c);
}

void RecordingContext::drawEllipse(const Rect& r, DrawStyle style) {
    Call c = record("drawEllipse");
    c.rect = r.offsetCopy(offset);
    c.style = style;
    calls.push_back(c);
}

void RecordingContext::drawPoint(const Point& p, Color col) {
    const Point pen = penPosition;
    {
        // The saver's block ends before the pen is put back, so width and colour are restored
        // first. A point at 5,5 is logged as a lineTo from 5,5 to 6,5, plus any offset.
        DrawContextStateSaver saver(*this);
        setLineWidth(1);
        setFrameColor(col);
        moveTo(p);
        lineTo(Point(p.x + 1, p.y));
    }
    penPosition = pen;
}

void RecordingContext::clearRect(const Rect& r) {
    Call c = record("clearRect");
    c.rect = r.offsetCopy(offset);
    calls.push_back(c);
}

void RecordingContext::drawString(std::u16string_view text, const Point& p, bool antialias) {
    if (text.empty() || !font) return;
    Call c = record("drawString");
    c.points = {p + offset};
    c.text = std::u16string(text);
    c.textWidth = getStringWidth(text, antialias);
    c.antialias = antialias;
    calls.push_back(c);
}

void RecordingContext::drawGraphicsPath(GraphicsPath& path, PathDrawMode mode, const Transform* t) {
    Call c = record("drawGraphicsPath");
    c.style = mode;
    // Only test paths can list their operations. Another kind of path is still logged, but with no
    // operations and an empty rectangle.
    if (auto* p = dynamic_cast<TestPath*>(&path)) {
        c.pathOps = p->ops;
        c.rect = p->bounds.offsetCopy(offset);
    }
    // The path's operations stay in its own coordinates, so the offset is logged beside them.
    c.points = {offset};
    if (t) {
        c.transform = *t;
        c.hasTransform = true;
    }
    calls.push_back(c);
}

void RecordingContext::fillLinearGradient(GraphicsPath& path, const Gradient& g, const Point& start,
                                          const Point& end, bool evenOdd, const Transform* t) {
    Call c = record("fillLinearGradient");
    if (auto* p = dynamic_cast<TestPath*>(&path)) c.pathOps = p->ops;
    c.gradient = g;
    c.points = {start + offset, end + offset};
    // The style field doubles as the fill rule here: 1 for even-odd, 0 otherwise.
    c.style = evenOdd ? 1 : 0;
    if (t) {
        c.transform = *t;
        c.hasTransform = true;
    }
    calls.push_back(c);
}

void RecordingContext::rotate(const Point& centre, double degrees) {
    rotation_ = degrees;
    centre_ = centre;
    // Remembers the offset, so that changes made to it while rotated are undone by resetTransform.
    savedOffset_ = offset;
    // Recorded after the rotation is set, so the call carries the new angle, as do the drawing
    // calls that follow.
    Call c = record("rotate");
    c.points = {centre};
    calls.push_back(c);
}

void RecordingContext::resetTransform() {
    rotation_ = 0;
    offset = savedOffset_;
    // Recorded last, so this call shows rotation 0.
    calls.push_back(record("resetTransform"));
}

void RecordingContext::setLineStyle(const LineStyle& s) {
    setters.push_back("setLineStyle");
    DrawContext::setLineStyle(s);
}
void RecordingContext::setLineWidth(double w) {
    setters.push_back("setLineWidth");
    DrawContext::setLineWidth(w);
}
void RecordingContext::setDrawMode(DrawMode m) {
    setters.push_back("setDrawMode");
    DrawContext::setDrawMode(m);
}
void RecordingContext::setFillColor(Color c) {
    setters.push_back("setFillColor");
    DrawContext::setFillColor(c);
}
void RecordingContext::setFrameColor(Color c) {
    setters.push_back("setFrameColor");
    DrawContext::setFrameColor(c);
}
void RecordingContext::setFontColor(Color c) {
    setters.push_back("setFontColor");
    DrawContext::setFontColor(c);
}
void RecordingContext::setFont(Font* f) {
    setters.push_back("setFont");
    DrawContext::setFont(f);
}
void RecordingContext::setGlobalAlpha(float a) {
    setters.push_back("setGlobalAlpha");
    DrawContext::setGlobalAlpha(a);
}
void RecordingContext::setClipRect(const Rect& r) {
    setters.push_back("setClipRect");
    DrawContext::setClipRect(r);
}

// ---- TestSupport -----------------------------------------------------------------

DrawContext* TestSupport::createDrawContext(void*, void*, const Rect& surface, bool windowTarget) {
    return new RecordingContext(surface, windowTarget);
}

PlatformBitmap* TestSupport::createBitmap(const MvLib::FS::FileInfo& file) {
    MvLib::MemMappedInputData data(file);
    return createBitmap(data);
}

PlatformBitmap* TestSupport::createBitmap(const MvLib::InputData& data) {
    const uint8_t* b = data.data();
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The size is tested first, so the comparison and the reads up to byte 23 stay inside the
    // data.
    if (data.size() < 24 || std::char_traits<char>::compare(reinterpret_cast<const char*>(b),
                                                            reinterpret_cast<const char*>(sig), 8) != 0)
        throw std::runtime_error("Could not load image: not a PNG");
    auto be = [b](int i) {
        // PNG stores numbers with the highest byte first: 0, 0, 1, 44 gives 256 + 44 = 300. The
        // casts come before the shifts, as a byte of 128 or more moved up by 24 would not fit a
        // signed int.
        return double(uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 | b[i + 3]);
    };
    // Width and height stand at bytes 16 and 20 of a PNG. No pixels are decoded.
    return new TestBitmap(Point(be(16), be(20)));
}

OffscreenContext* TestSupport::createOffscreenContext(const Point& size) {
    auto* bitmap = new Bitmap(createBitmap(size));
    auto* c = new RecordingContext(bitmap);
    // Gives up the reference from new once the context has been built on the bitmap.
    bitmap->release();
    return c;
}

namespace {
// These fonts are globals that outlive any one support, so a platform font cached in them must not
// be reused under another.
void resetFonts() {
    for (Font* f : {&kDefaultFont, &kFont18, &kFont14, &kFont12, &kFont11, &kFont10, &kFont9, &kSymbolFont})
        f->platformFont = nullptr;
}
}  // namespace

ScopedTestSupport::ScopedTestSupport(bool capHeight) : support_(new TestSupport(capHeight)) {
    resetFonts();
}

ScopedTestSupport::~ScopedTestSupport() {
    // Cleared before the support is released, so no shared font still points to a platform font
    // when it goes.
    resetFonts();
    support_->release();
}

MvLib::SharedRef<Bitmap> testBitmap(double width, double height) {
    return MvLib::SharedRef<Bitmap>::adopt(new Bitmap(Point(width, height)));
}

}  // namespace MvUiTest
