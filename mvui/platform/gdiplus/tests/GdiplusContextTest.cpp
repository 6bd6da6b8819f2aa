// The second selectable back end's draw context: the calls it makes,
// judged on a recording graphics object, and the pixels it draws, judged
// by PIL and numpy.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "mvui/draw/Brush.h"
#include "mvui/platform/gdiplus/GDISupport.h"
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;
using namespace MvUi::Gdiplus;

namespace {

std::string hex(std::uint32_t v) {
    // Eight digits and the terminator fit; the padding keeps a zero alpha visible in the log.
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// Writes down what the context asks of its graphics.
class RecordingGraphics : public Graphics {
  public:
    // The log is held by reference and must outlive the graphics. Each override writes its entry
    // and then runs the real method, so state and status behave as in normal use.
    RecordingGraphics(cairo_surface_t* s, std::vector<std::string>& log) : Graphics(s), log_(log) {}
    void setPenColor(Pen& p, std::uint32_t argb) override {
        log_.push_back("pen " + hex(argb));
        Graphics::setPenColor(p, argb);
    }
    void setSolidFillColor(SolidBrush& b, std::uint32_t argb) override {
        // The brushes are told apart by address. Until fontBrush is set, the font's brush is
        // logged as "fill" too.
        log_.push_back(std::string(&b == fontBrush ? "font " : "fill ") + hex(argb));
        Graphics::setSolidFillColor(b, argb);
    }
    void setPenWidth(Pen& p, float w) override {
        log_.push_back("width " + std::to_string(w));
        Graphics::setPenWidth(p, w);
    }
    void setSmoothingMode(SmoothingMode m) override {
        log_.push_back(m == SmoothingMode::AntiAlias ? "antialias" : "aliased");
        Graphics::setSmoothingMode(m);
    }
    void drawRectangle(const Pen& p, const RectF& r) override {
        log_.push_back("draw rect " + rect(r) + " at " + shift());
        Graphics::drawRectangle(p, r);
    }
    void fillRectangle(const SolidBrush& b, const RectF& r) override {
        log_.push_back("fill rect " + rect(r) + " at " + shift());
        Graphics::fillRectangle(b, r);
    }
    void drawPath(const Pen& p, const Path& path) override {
        // Only arcs leave an entry, with the sweep cut to a whole number; a path without arcs is
        // drawn but not logged.
        for (const auto& e : path.figures().elements())
            if (e.op == Sys::Gfx::Path::Op::Arc)
                log_.push_back("arc sweep " + std::to_string(int(e.end - e.start)));
        Graphics::drawPath(p, path);
    }
    void drawImageRectRect(const Image& i, const RectF& d, const RectF& s,
                           const ImageAttributes* a) override {
        log_.push_back(a ? "image alpha " + std::to_string(a->alpha) : "image plain");
        Graphics::drawImageRectRect(i, d, s, a);
    }
    void drawString(std::u16string_view t, const GpFont& f, const RectF& layout, const StringFormat* format,
                    const SolidBrush& b) override {
        // The layout comes first, then alignment and flags when a format is given, then the hint
        // as a number: 0 for the system default, 1 for antialiased, 2 for ClearType.
        std::string s = "text " + rect(layout);
        if (format)
            s += " align " + std::to_string(int(format->alignment)) + " flags " +
                 std::to_string(format->flags);
        s += " hint " + std::to_string(int(textRenderingHint()));
        log_.push_back(s);
        Graphics::drawString(t, f, layout, format, b);
    }
    // A height above 0 takes the place of the font's own, so that expected text positions do not
    // depend on the font's metrics.
    float fontHeight(const GpFont& f) const override { return height > 0 ? height : Graphics::fontHeight(f); }

    const SolidBrush* fontBrush = nullptr;
    float height = 0;

  private:
    static std::string rect(const RectF& r) {
        char b[80];
        std::snprintf(b, sizeof b, "%g %g %g %g", r.x, r.y, r.width, r.height);
        return b;
    }
    std::string shift() const {
        char b[40];
        // Only the shift is written, so a rotation would not show in the entry.
        std::snprintf(b, sizeof b, "%g %g", worldTransform().dx, worldTransform().dy);
        return b;
    }
    std::vector<std::string>& log_;
};

// The order of the members matters. The initializer of ctx runs the factory, which uses surface
// and log and sets graphics; if graphics were declared after ctx, its own initializer would reset
// the pointer to null. On the way out ctx goes before the surface and the log it refers to.
struct GdiRecording : ::testing::Test {
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new GDISupport);
    Sys::Gfx::Surface surface{40, 40};
    std::vector<std::string> log;
    RecordingGraphics* graphics = nullptr;
    MvLib::SharedRef<GdiplusDrawContext> ctx =
        MvLib::SharedRef<GdiplusDrawContext>::adopt(new GdiplusDrawContext(
            nullptr, surface.cairo(), Rect(0, 0, 40, 40), true, [this](cairo_surface_t* s) {
                auto g = std::make_unique<RecordingGraphics>(s, log);
                // A plain pointer is noted before ownership passes on; it is valid as long as the
                // context keeps its graphics.
                graphics = g.get();
                return g;
            }));
    GdiRecording() {
        // Possible only now that the context exists, so the calls made by its constructor were
        // logged without the distinction. The log is emptied so that each test starts with its own
        // calls.
        graphics->fontBrush = &ctx->fontBrush();
        log.clear();
    }
};

TEST_F(GdiRecording, TheInitialStateColoursPenAndBrushesAndTheFormatIsNoWrapCentred) {
    std::vector<std::string> fresh;
    // A second context with its own log, since the fixture has already discarded the entries of
    // the first one's construction.
    GdiplusDrawContext made(nullptr, surface.cairo(), Rect(0, 0, 40, 40), true, [&](cairo_surface_t* s) {
        return std::make_unique<RecordingGraphics>(s, fresh);
    });
    // Mode 0 differs from the stored 1; the fill brush logs as "fill".
    EXPECT_EQ(fresh, (std::vector<std::string>{"pen ffffffff", "width 1.000000", "fill ff000000",
                                               "fill ffffffff", "aliased"}));
    // 4100 is 0x1000 for no wrap plus 0x4 for no fit black box.
    EXPECT_EQ(made.stringFormat().flags, 4100);
    EXPECT_EQ(made.stringFormat().lineAlignment, StringAlignment::Center);
}

TEST_F(GdiRecording, GlobalAlphaTruncatesIntoTheArgbAndRecoloursPenFillAndFontInOrder) {
    ctx->setFrameColor(Color(1, 2, 3, 255));
    ctx->setFontColor(Color(4, 5, 6, 200));
    ctx->setGlobalAlpha(0.5f);
    // Drops the recolouring that the new alpha caused, so that the next entry stems from
    // setFillColor() alone.
    log.clear();
    ctx->setFillColor(Color(10, 20, 30, 255));
    // 127.5 truncated; red, green and blue as they are.
    EXPECT_EQ(log, std::vector<std::string>{"fill 7f0a141e"});
    log.clear();
    // The same colour and the same alpha again must not reach the graphics.
    ctx->setFillColor(Color(10, 20, 30, 255));
    ctx->setGlobalAlpha(0.5f);
    EXPECT_TRUE(log.empty());
    ctx->setGlobalAlpha(1.0f);
    // A change of alpha recolours all three, in this order. The font's own alpha of 200 comes back
    // as c8, which shows that the scaled value had not replaced the stored colour.
    EXPECT_EQ(log, (std::vector<std::string>{"pen ff010203", "fill ff0a141e", "font c8040506"}));
    // Beyond 1 the alpha is held at opaque rather than wrapped around.
    EXPECT_EQ(ctx->argb(Color(0, 0, 0, 255)) >> 24, 255u);
    // Written straight to the field, past the setter. 2 × 255 is 510, which cut to a byte would be
    // 254 instead of 255.
    ctx->globalAlpha = 2;
    EXPECT_EQ(ctx->argb(Color(0, 0, 0, 255)) >> 24, 255u);
}

TEST_F(GdiRecording, UnchangedSettersMakeNoCallAndOnlyModeOneAntialiases) {
    // Both values equal the initial ones, width 1 and mode 0.
    ctx->setLineWidth(1);
    ctx->setDrawMode(kAliasing);
    EXPECT_TRUE(log.empty());
    // Mode 2 still makes a call, because it differs from the stored mode, but it asks for aliased
    // drawing just as mode 0 does.
    ctx->setDrawMode(DrawMode(2));
    ctx->setDrawMode(kAntiAliasing);
    ctx->setDrawMode(kAliasing);
    ctx->setLineWidth(3);
    EXPECT_EQ(log, (std::vector<std::string>{"aliased", "antialias", "aliased", "width 3.000000"}));
}

TEST_F(GdiRecording, StrokedRectanglesAreOneLessAndShiftedHalfAPixelFilledOnesNot) {
    ctx->setOffset(Point(2, 3));
    ctx->drawRect(Rect(0, 0, 10, 10), kDrawFilledAndStroked);
    // A style outside the known ones neither fills nor strokes, so the log holds the entries of
    // the first call only.
    ctx->drawRect(Rect(0, 0, 10, 10), DrawStyle(3));
    // The offset (2, 3) is part of the coordinates, while the half pixel is a world transform
    // around the stroke alone: the fill is logged at 0 0.
    EXPECT_EQ(log, (std::vector<std::string>{"fill rect 2 3 10 10 at 0 0", "draw rect 2 3 9 9 at 0.5 0.5"}));
    // The half pixel has been taken back, so it cannot add up over several strokes.
    EXPECT_EQ(graphics->worldTransform().dx, 0);
}

TEST_F(GdiRecording, ArcsSweepFromStartToEnd) {
    ctx->drawArc(Rect(0, 0, 20, 20), 350, 10, kDrawStroked);
    ctx->drawArc(Rect(0, 0, 20, 20), 10, 350, kDrawStroked);
    // From 350 to 10 the arc passes through 0, giving 10 - 350 + 360 = 20; from 10 to 350 it is
    // the plain difference of 340.
    EXPECT_EQ(log, (std::vector<std::string>{"arc sweep 20", "arc sweep 340"}));
}

TEST_F(GdiRecording, BitmapsAtAlphaZeroAreNotDrawnAndAtOneUseNoAttributes) {
    Bitmap bitmap(Point(4, 4));
    ctx->drawBitmap(bitmap, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), 0);
    ctx->drawBitmap(bitmap, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), 1);
    ctx->setGlobalAlpha(0.5f);
    log.clear();
    ctx->drawBitmap(bitmap, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), 1);
    // The bitmap's alpha is multiplied by the global one: 1 × 0.5 gives 0.5 with attributes, and 2
    // × 0.5 gives 1, for which none are passed.
    ctx->drawBitmap(bitmap, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"image alpha 0.500000", "image plain"}));
}

TEST_F(GdiRecording, TextOriginsAlignmentsAndTheVerticalFormat) {
    // Counted: the context holds it past this body.
    auto font = MvLib::makeRef<Font>(u"DejaVu Sans", 12, 0);
    ctx->setFont(font.get());
    // With a height of 14 the point y = 20 becomes a box top of 20 + 1 - 14 = 7, the value
    // expected below.
    graphics->height = 14;
    ctx->drawString(u"A", Point(5, 20), true);
    ctx->drawString(u"A", Point(5, 20), false);
    // Text in a rectangle gets a box shortened by the descent, so the expected height is worked
    // out from the font itself: 20 less the descent.
    const double descent = font->getPlatformFont().getDescent();
    // Alignment 3 is not a named one and must come out as 0, the same as left.
    for (int align : {0, 1, 2, 3}) ctx->drawString(u"A", Rect(1, 2, 31, 22), TextAlign(align), true);
    // The formatted call differs in three ways: it keeps the full height of 20, adds the vertical
    // flag, 4100 + 2 = 4102, and uses hint 1 instead of 2.
    ctx->drawStringFormatted(u"A", Rect(1, 2, 31, 22), kRightText, true);
    char h[20];
    // Formatted with %g from a float, just as the recorder does, so that the two strings agree
    // digit for digit.
    std::snprintf(h, sizeof h, "%g", float(20 - descent));
    const std::string box = std::string("text 1 2 30 ") + h;
    EXPECT_EQ(log, (std::vector<std::string>{
                       "text 5 7 0 0 hint 2", "text 5 7 0 0 hint 0", box + " align 0 flags 4100 hint 2",
                       box + " align 1 flags 4100 hint 2", box + " align 2 flags 4100 hint 2",
                       box + " align 0 flags 4100 hint 2", "text 1 2 30 20 align 2 flags 4102 hint 1"}));
    // The context's own format is not changed by the clones.
    EXPECT_EQ(ctx->stringFormat().flags, 4100);
}

TEST_F(GdiRecording, ResetTransformRestoresTheOffsetOfTheRotation) {
    ctx->setOffset(Point(3, 4));
    ctx->rotate(Point(20, 20), 90);
    // m12 is the sine of the angle, so 1 means a quarter turn.
    EXPECT_NEAR(graphics->worldTransform().m12, 1, 1e-6);
    // (0, 0) turns about (20, 20) to (40, 0).
    const PointF p = graphics->worldTransform().map(PointF{0, 0});
    EXPECT_NEAR(p.x, 40, 1e-4);
    EXPECT_NEAR(p.y, 0, 1e-4);
    // Changed during the rotation on purpose: the reset has to bring back (3, 4), the offset in
    // force when rotate() was called, and not keep (10, 10).
    ctx->setOffset(Point(10, 10));
    ctx->resetTransform();
    EXPECT_EQ(ctx->offset.x, 3);
    EXPECT_EQ(ctx->offset.y, 4);
    EXPECT_EQ(graphics->worldTransform().m12, 0);
}

TEST_F(GdiRecording, APolygonOfNoPointsDrawsNothing) {
    // A null pointer with a count of 0 must not be read.
    ctx->drawPolygon(nullptr, 0, kDrawFilledAndStroked);
    const Point one[] = {Point(1, 1)};
    ctx->drawPolygon(one, 0, kDrawStroked);
    // Graphics records InvalidParameter for an empty polygon, so Ok shows that neither call got
    // that far.
    EXPECT_EQ(graphics->lastStatus, Status::Ok);
}

// ---- pixels ------------------------------------------------------------------------

struct GdiPixels : ::testing::Test {
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new GDISupport);
    MvTest::TempDir dir;
    // Holds the references that keep the canvases alive, under the names the script uses.
    std::map<std::string, MvLib::SharedRef<OffscreenContext>> canvases;

    // The returned reference lives as long as the map's entry. Asking for the same name again
    // replaces the canvas, and a reference from before may then dangle.
    DrawContext& canvas(const std::string& name, double w, double h) {
        auto c = MvLib::SharedRef<OffscreenContext>::adopt(support->createOffscreenContext(Point(w, h)));
        c->setFrameColor(kRedColor);
        c->setFillColor(kBlueColor);
        c->setFontColor(kWhiteColor);
        canvases[name] = c;
        return *c;
    }
    // The script sees every canvas's alpha plane as a[name] and sets ok
    // (and why, when not).
    void judge(const std::string& code) {
        std::vector<std::string> args;
        for (auto& [name, c] : canvases) {
            // Drawing has to be ended before the bitmap is read.
            c->endDraw();
            // Valid because the fixture's support object is the GDI+ one, whose contexts carry
            // this kind of bitmap.
            auto* b = static_cast<GdiplusBitmap*>(c->getBitmap()->getPlatformBitmap());
            const std::string path = (dir / (name + ".png")).string();
            MvTest::writeFile(path, Sys::Gfx::encodePng(b->createHBITMAP()));
            // Names and paths go in pairs, which is how the script steps through its arguments,
            // two at a time from the first.
            args.push_back(name);
            args.push_back(path);
        }
        const MvTest::RunResult r = MvTest::python(
            "import sys\nimport numpy as np\nfrom PIL import Image\n"
            "a = {sys.argv[i]: np.asarray(Image.open(sys.argv[i + 1]).convert('RGBA')).astype(int)[:, :, 3]\n"
            "     for i in range(1, len(sys.argv), 2)}\n"
            "def cols(x): return np.nonzero(x.max(axis=0) > 0)[0]\n"
            "def rows(x): return np.nonzero(x.max(axis=1) > 0)[0]\n"
            "why = ''\n" +
                code + "\nprint('ok' if ok else 'bad: ' + str(why))\n",
            args);
        // The script prints "bad:" and its reason when the check fails. A script that breaks off
        // prints no "ok" either, and then its error output is shown.
        EXPECT_EQ(r.out, "ok\n") << r.err;
    }
};

TEST_F(GdiPixels, AStrokedRectangleFramesTheFilledOnesPixels) {
    // Stroked at size 9 and shifted by half a pixel, the lines cover exactly rows and columns 0
    // and 9.
    canvas("stroked", 20, 20).drawRect(Rect(0, 0, 10, 10), kDrawStroked);
    canvas("filled", 20, 20).drawRect(Rect(0, 0, 10, 10), kDrawFilled);
    // The frame's lines run 9 apart through the centres of the outermost
    // pixels of the 10 × 10 that the fill covers.
    judge(
        "s, f = a['stroked'], a['filled']\n"
        "want = np.zeros((20, 20), int); want[0, 0:10] = want[9, 0:10] = want[0:10, 0] = want[0:10, 9] = "
        "255\n"
        "fw = np.zeros((20, 20), int); fw[0:10, 0:10] = 255\n"
        "ok = (s == want).all() and (f == fw).all()\n"
        "why = np.argwhere(s != want).tolist()[:8], np.argwhere(f != fw).tolist()[:8]");
}

TEST_F(GdiPixels, AStrokedTriangleIsClosed) {
    const Point tri[] = {Point(2, 2), Point(16, 2), Point(16, 16)};
    // Only three points are given; the closing edge has to come from the polygon itself. The
    // script checks the diagonal from 4 to 13, away from the corners where other edges meet.
    canvas("tri", 20, 20).drawPolygon(tri, 3, kDrawStroked);
    // The third edge, from (16, 16) back to (2, 2), crosses the diagonal.
    judge(
        "t = a['tri']\n"
        "ok = t[2, 2:17].min() == 255 and t[2:17, 16].min() == 255 and all(t[i, i] == 255 for i in range(4, "
        "14))\n"
        "why = t[0:18, 0:18] // 255");
}

TEST_F(GdiPixels, ArcsSweepTheShortOrTheLongWayAndOnlyModeOneAntialiases) {
    DrawContext& s = canvas("short", 40, 40);
    // Ten degrees either side of 0 on a circle of radius 20 is about 7 pixels high and less than
    // one deep, hence the limit of 8 columns in the script.
    s.drawArc(Rect(0, 0, 40, 40), 350, 10, kDrawStroked);
    DrawContext& l = canvas("long", 40, 40);
    l.drawArc(Rect(0, 0, 40, 40), 10, 350, kDrawStroked);
    DrawContext& m2 = canvas("mode2", 40, 40);
    // Mode 2 must leave only alphas of 0 and 255, while the same ellipse in mode 1 below has to
    // show more than three values in between.
    m2.setDrawMode(DrawMode(2));
    m2.drawEllipse(Rect(2, 2, 38, 30), kDrawFilled);
    DrawContext& m1 = canvas("mode1", 40, 40);
    m1.setDrawMode(kAntiAliasing);
    m1.drawEllipse(Rect(2, 2, 38, 30), kDrawFilled);
    // Near angle 0 (the right edge, middle row) only the short arc; near
    // 180 (the left edge) only the long one.
    judge(
        "s, l = a['short'], a['long']\n"
        "mid = lambda x: x[17:22]\n"
        "ok = mid(s)[:, 30:].max() == 255 and mid(s)[:, :10].max() == 0 and mid(l)[:, :10].max() == 255 "
        "and mid(l)[:, 30:].max() == 0 and len(cols(s)) < 8\n"
        "ok = ok and set(np.unique(a['mode2'])) <= {0, 255} and len(set(np.unique(a['mode1'])) - {0, 255}) > "
        "3\n"
        "why = cols(s), rows(s), np.unique(a['mode2'])");
}

TEST_F(GdiPixels, TextAtAPointHangsFromItsBoxAndAlignmentThreeIsLeft) {
    auto font = MvLib::makeRef<Font>(u"DejaVu Sans", 12, 0);
    auto& f = static_cast<GdiPlusFont&>(font->getPlatformFont());
    // Taken from the font in use, so the limits in the script follow the font's real line spacing.
    const float height = f.getGdiplusFont()->height();
    const Rect box(0, 0, 100, 30);
    for (const char* name : {"at20", "at30", "left", "three", "right"}) {
        DrawContext& c = canvas(name, 100, 40);
        c.setFont(font.get());
    }
    canvases["at20"]->drawString(u"H", Point(5, 20), false);
    // The same text ten pixels lower; its rows must be those of the first plus 10, which shows
    // that the position does not change the shape.
    canvases["at30"]->drawString(u"H", Point(5, 30), false);
    canvases["left"]->drawString(u"Hi", box, kLeftText, false);
    canvases["three"]->drawString(u"Hi", box, TextAlign(3), false);
    // The box ends at column 100, so right-aligned ink has to reach past column 95.
    canvases["right"]->drawString(u"Hi", box, kRightText, false);
    // The box starts at 20 + 1 - height; the H's ink lies inside it, its
    // top below the box top by the room above capitals.
    const std::string top = std::to_string(20 + 1 - height);
    judge("r = rows(a['at20'])\ntop = " + top + "\nok = r[0] >= top and r[0] < top + 5 and r[-1] < top + " +
          std::to_string(height) +
          " and (rows(a['at30']) == r + 10).all()\n"
          "ok = ok and (a['three'] == a['left']).all() and cols(a['left'])[0] < 3 and cols(a['right'])[-1] > "
          "95\n"
          "why = r, top, cols(a['left'])[:3], cols(a['right'])[-3:]");
}

TEST_F(GdiPixels, ClearRectClearsInsideTheClipAndKeepsIt) {
    DrawContext& c = canvas("clear", 20, 20);
    c.drawRect(Rect(0, 0, 20, 20), kDrawFilled);
    c.setOffset(Point(3, 2));
    // With the offset (3, 2) the clip covers (4, 3) to (18, 17).
    c.setClipRect(Rect(1, 1, 15, 15));
    const Rect kept = c.clipRect;
    // The rectangle lies at (3, 2) to (7, 6) on the canvas. Cut by the clip, columns 4 to 6 and
    // rows 3 to 5 are left, the 3 × 3 hole the script expects.
    c.clearRect(Rect(0, 0, 4, 4));
    // Clearing must not leave its own, smaller clip behind.
    EXPECT_EQ(c.clipRect, kept);
    judge(
        "want = np.full((20, 20), 255); want[3:6, 4:7] = 0\n"
        "ok = (a['clear'] == want).all()\nwhy = np.argwhere(a['clear'] != want).tolist()[:8]");
}

}  // namespace
