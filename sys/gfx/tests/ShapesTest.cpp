// Shapes, state and bitmaps, each checked by PIL at the pixels the
// coordinates name.
#include "GfxTestSupport.h"
#include "sys/gfx/Context.h"

#include <cairo.h>

#include <functional>
#include <limits>

using namespace Sys::Gfx;
using GfxTest::Expect;

namespace {

// The strokes, fills and marks are opaque, so an exact match also rules out blended edges. For
// none only the alpha counts, as the checker skips a pixel when both alphas are 0.
const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, none{0, 0, 0, 0};

// One drawing and the pixels it must leave. The context arrives with its colours set and
// antialiasing off, and the caller flushes, so draw only adds what its case is about.
struct Case {
    const char* name;
    std::function<void(Context&)> draw;
    std::vector<Expect> expects;
};

// Every case draws aliased in red strokes and blue fills on a transparent
// 64 × 64 surface unless it says otherwise.
std::vector<Case> cases() {
    return {
        {"fill rect covers its edges' inside",
         [](Context& c) {
             // Left and top edges are included, right and bottom are not: 10 to 20 covers pixels
             // 10 to 19 each way.
             c.drawRect({10, 10, 20, 20}, DrawStyle::Fill);
         },
         {{10, 10, blue}, {19, 19, blue}, {9, 10, none}, {20, 10, none}, {10, 20, none}, {10, 9, none}}},
        {"width-1 frame lies on whole pixels inside the rectangle",
         [](Context& c) {
             // cairo centres a stroke on its path, so a path at x = 10 would straddle columns 9
             // and 10. The frame must instead fill columns 10 and 19, leaving 9 and 20 empty.
             c.drawRect({10, 10, 20, 20}, DrawStyle::Stroke);
         },
         {{10, 10, red},
          {19, 10, red},
          {10, 19, red},
          {19, 19, red},
          {15, 10, red},
          {15, 19, red},
          {11, 11, none},
          {18, 18, none},
          {9, 10, none},
          {20, 15, none},
          {15, 20, none}}},
        {"fill and stroke: the frame over the fill",
         [](Context& c) {
             c.drawRect({10, 10, 20, 20}, DrawStyle::FillStroke);
         },
         {{10, 10, red}, {11, 11, blue}, {18, 18, blue}, {19, 19, red}}},
        {"width-3 frame is three pixels wide inside",
         [](Context& c) {
             // The whole width goes inwards: columns 10 to 12 on the left and 27 to 29 on the
             // right, with 13 to 26 free.
             c.setLineWidth(3);
             c.drawRect({10, 10, 30, 30}, DrawStyle::Stroke);
         },
         {{10, 20, red}, {12, 20, red}, {13, 20, none}, {29, 20, red}, {27, 20, red}, {26, 20, none}}},
        {"horizontal width-1 line covers its row from x1 to x2 - 1",
         [](Context& c) {
             // Twenty pixels, 10 to 29. The end point is left out, so lines joined end to end do
             // not cover a pixel twice.
             c.drawLine({10, 20}, {30, 20});
         },
         {{10, 20, red}, {29, 20, red}, {30, 20, none}, {9, 20, none}, {20, 19, none}, {20, 21, none}}},
        {"vertical width-1 line covers its column",
         [](Context& c) {
             c.drawLine({12, 5}, {12, 40});
         },
         {{12, 5, red}, {12, 39, red}, {12, 40, none}, {11, 20, none}, {13, 20, none}}},
        {"width-2 line is not shifted",
         [](Context& c) {
             // An even width already fills whole pixels around y = 20, namely rows 19 and 20. The
             // half-pixel shift of a width-1 line would smear it over three rows.
             c.setLineWidth(2);
             c.drawLine({10, 20}, {30, 20});
         },
         {{15, 19, red}, {15, 20, red}, {15, 18, none}, {15, 21, none}}},
        {"offset is added to every coordinate",
         [](Context& c) {
             // The rectangle lands on columns 5 to 8 and rows 7 to 10, the point on (25, 27).
             c.setOffset({5, 7});
             c.drawRect({0, 0, 4, 4}, DrawStyle::Fill);
             c.drawPoint({20, 20}, green);
         },
         {{5, 7, blue},
          {8, 10, blue},
          {4, 7, none},
          {9, 7, none},
          {25, 27, green},
          {26, 27, none},
          {20, 20, none}}},
        {"clip replaces the one before",
         [](Context& c) {
             // The two clips do not overlap, so if the second were intersected with the first, as
             // cairo's own clip does, nothing would be drawn.
             c.setClip({0, 0, 10, 10});
             c.setClip({20, 20, 30, 30});
             c.drawRect({0, 0, 64, 64}, DrawStyle::Fill);
         },
         {{5, 5, none}, {20, 20, blue}, {29, 29, blue}, {30, 30, none}, {19, 25, none}}},
        {"clip takes the offset of its time",
         [](Context& c) {
             // The clip is fixed at 10 to 14 when it is set; resetting the offset afterwards must
             // not move it back to the corner.
             c.setOffset({10, 10});
             c.setClip({0, 0, 5, 5});
             c.setOffset({0, 0});
             c.drawRect({0, 0, 64, 64}, DrawStyle::Fill);
         },
         {{10, 10, blue}, {14, 14, blue}, {15, 15, none}, {9, 9, none}}},
        {"restore brings back clip, offset and colours",
         [](Context& c) {
             // Each change alone would spoil the last rectangle: the clip would hide it, the
             // offset would push it to 70, off the surface, and the fill colour would make it
             // green.
             c.save();
             c.setClip({0, 0, 4, 4});
             c.setOffset({30, 30});
             c.setFillColor(green);
             c.restore();
             c.drawRect({40, 40, 50, 50}, DrawStyle::Fill);
         },
         {{40, 40, blue}, {49, 49, blue}, {2, 2, none}}},
        {"rotation turns drawing about its centre",
         [](Context& c) {
             // With y downwards, 90 degrees takes (x, y) to (64 - y, x) about this centre, so the
             // rectangle ends up on x 30 to 34 and y 40 to 50.
             c.rotate({32, 32}, 90);
             c.drawRect({40, 30, 50, 34}, DrawStyle::Fill);  // right of the centre, lands below it
         },
         {{32, 45, blue}, {31, 42, blue}, {45, 32, none}}},
        {"global alpha multiplies colours",
         [](Context& c) {
             // 255 * 0.5 is 127.5, hence 128 with a tolerance of 1. The colour stays at full blue
             // because the PNG stores straight alpha.
             c.setGlobalAlpha(0.5);
             c.setFillColor({0, 0, 255, 255});
             c.drawRect({0, 0, 10, 10}, DrawStyle::Fill);
         },
         {{5, 5, {0, 0, 255, 128}, 1}}},
        {"even-odd polygon leaves the overlap of a pentagram empty",
         [](Context& c) {
             // The outline winds twice around the centre. Even-odd counts that as outside,
             // non-zero would fill it; the five points are wound once and are filled either way.
             const Point star[] = {{32, 2}, {50, 60}, {3, 22}, {61, 22}, {14, 60}};
             c.drawPolygon(star, DrawStyle::Fill);
         },
         {{32, 32, none}, {32, 8, blue}, {10, 22, blue}, {48, 55, blue}}},
        {"ellipse fills its rectangle's inscribed ellipse",
         [](Context& c) {
             // Centre (30, 30), radii 20 and 10. Pixel (11, 21) lies inside the rectangle, but
             // 18.5²/20² + 8.5²/10² is about 1.58, so it is outside the ellipse.
             c.drawEllipse({10, 20, 50, 40}, DrawStyle::Fill);
         },
         {{30, 30, blue},
          {11, 30, blue},
          {48, 30, blue},
          {30, 21, blue},
          {11, 21, none},
          {48, 38, none},
          {9, 30, none},
          {51, 30, none}}},
        {"filled arc is the region between the arc and its chord",
         [](Context& c) {
             // Angles start at the right and grow clockwise, as y points down. The chord runs from
             // (60, 30) to (30, 60), where x + y = 90: (50, 45) is beyond it and filled, while
             // (35, 35) is not, though a pie slice would include it.
             c.drawArc({0, 0, 60, 60}, 0, 90, DrawStyle::Fill);
         },  // lower right quarter
         {{50, 45, blue}, {45, 50, blue}, {35, 35, none}, {30, 50, none}, {10, 30, none}}},
        {"a stroked arc has no chord",
         [](Context& c) {
             // (45, 45) and (44, 44) lie on either side of the chord. Blue and empty there mean
             // that only the arc is stroked, not the closing edge.
             c.drawArc({0, 0, 60, 60}, 0, 90, DrawStyle::FillStroke);
         },
         {{59, 30, red}, {30, 59, red}, {45, 45, blue}, {50, 50, blue}, {44, 44, none}}},
        {"clear makes the rectangle transparent whatever the clip",
         [](Context& c) {
             c.drawRect({0, 0, 64, 64}, DrawStyle::Fill);
             // This leaves a single pixel open to drawing, so a clear that obeyed the clip would
             // not reach (10, 10).
             c.setClip({0, 0, 1, 1});
             c.clear({10, 10, 20, 20});
         },
         {{10, 10, none}, {19, 19, none}, {20, 20, blue}, {9, 9, blue}}},
        {"dashes are in units of the line width",
         [](Context& c) {
             c.setLineWidth(2);
             c.setDashes({2, 1});  // 4 pixels on, 2 off
             c.drawLine({0, 10}, {24, 10});
         },
         {{0, 10, red},
          {3, 10, red},
          {4, 10, none},
          {5, 10, none},
          {6, 10, red},
          {9, 10, red},
          {10, 10, none}}},
        {"square caps reach half the width past the ends",
         [](Context& c) {
             // Half of width 4 is 2, so the line from 10 to 20 grows to 8 to 22 and covers pixels
             // 8 to 21.
             c.setLineWidth(4);
             c.setLineCap(LineCap::Square);
             c.drawLine({10, 30}, {20, 30});
         },
         {{8, 30, red}, {21, 30, red}, {7, 30, none}, {22, 30, none}}},
        {"miter joins point out, bevel joins are cut",
         [](Context& c) {
             // With half width 4 at a right angle, the miter tip rises 4 * 1.414 = 5.66 above the
             // corner, to y = 4.3. A bevel cuts at 2.83, so the second line, whose corner is at y
             // = 40, starts near 37.2.
             c.setLineWidth(8);
             const Point a[] = {{10, 30}, {30, 10}, {50, 30}};
             c.setLineJoin(LineJoin::Miter, 10);
             c.drawPolyline(a);
             c.setOffset({0, 30});
             c.setLineJoin(LineJoin::Bevel);
             c.drawPolyline(a);
         },
         {{30, 5, red}, {30, 35, none}, {30, 38, red}}},
        {"a miter limit below the join's ratio bevels it",
         [](Context& c) {
             c.setLineWidth(8);
             const Point a[] = {{10, 30}, {30, 10}, {50, 30}};
             // The bevel cuts at 10 - 2.83 = 7.17, which leaves (30, 5) empty and (30, 8) red.
             c.setLineJoin(LineJoin::Miter, 1.2);  // a right angle needs 1.41
             c.drawPolyline(a);
         },
         {{30, 5, none}, {30, 8, red}}},
        {"antialiasing off draws no partial pixels",
         [](Context& c) {
             c.setAntialias(false);
             c.drawEllipse({0.3, 0.3, 40.7, 40.7}, DrawStyle::Fill);
         },
         {{20, 20, blue}, {20, 1, blue}, {2, 20, blue}}},
    };
}

// Pixels that are neither empty nor fully one colour.
int partialPixels(const Surface& s) {
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            // Alpha is the top byte of the word. The test is meaningful only for opaque colours on
            // an empty surface, since a translucent fill would count everywhere.
            const unsigned a = s.pixel(x, y) >> 24;
            n += a != 0 && a != 255;
        }
    return n;
}

}  // namespace

TEST(GfxShapes, PixelsLieWhereTheCoordinatesSay) {
    for (const Case& k : cases()) {
        SCOPED_TRACE(k.name);
        Surface s(64, 64);
        {
            // The context lives in its own block, so it is flushed and gone before the surface is
            // encoded and read.
            Context c(s);
            c.setAntialias(false);
            c.setStrokeColor(red);
            c.setFillColor(blue);
            // Runs after the defaults above, so a case can override any of them.
            k.draw(c);
            c.flush();
        }
        // The checker returns one line per wrong pixel, so a failure shows all the misses of the
        // case at once.
        EXPECT_EQ(GfxTest::checkWithPil(s, k.expects), "");
    }
}

TEST(GfxShapes, AntialiasingOnAndOff) {
    for (bool on : {false, true}) {
        Surface s(48, 48);
        Context c(s);
        c.setAntialias(on);
        c.setFillColor(blue);
        // The fractional corners keep the edge off the pixel grid. The outline is about 136 pixels
        // long, so more than 20 partly covered ones is a modest demand.
        c.drawEllipse({2.3, 2.3, 45.6, 45.6}, DrawStyle::Fill);
        c.flush();
        if (on)
            EXPECT_GT(partialPixels(s), 20);
        else
            EXPECT_EQ(partialPixels(s), 0);
    }
}

TEST(GfxShapes, PathsFillByTheirRuleAndStrokeWithTransform) {
    // Two nested squares in the same direction: non-zero fills the inner one,
    // even-odd leaves it empty.
    Path p;
    // The two squares are subpaths of one path, so the fill rule sees them together. Filled one
    // after the other, the inner square would be blue under either rule.
    p.moveTo({4, 4}).lineTo({40, 4}).lineTo({40, 40}).lineTo({4, 40}).close();
    p.moveTo({14, 14}).lineTo({30, 14}).lineTo({30, 30}).lineTo({14, 30}).close();
    for (PathMode mode : {PathMode::FillNonZero, PathMode::FillEvenOdd}) {
        Surface s(64, 64);
        Context c(s);
        c.setAntialias(false);
        c.setFillColor(blue);
        c.drawPath(p, mode);
        c.flush();
        const Color inner = mode == PathMode::FillNonZero ? blue : none;
        EXPECT_EQ(GfxTest::checkWithPil(s, {{20, 20, inner}, {6, 6, blue}, {41, 41, none}}), "");
    }
    // Transform scales the path by 2 and moves it; the stroke keeps its width.
    Path line;
    line.moveTo({0, 0}).lineTo({10, 0});
    Surface s(64, 64);
    Context c(s);
    c.setAntialias(false);
    c.setStrokeColor(red);
    c.setLineWidth(2);
    c.setOffset({1, 0});
    // Scale comes first, then the move, then the context's offset: x runs from 0 * 2 + 10 + 1 = 11
    // to 10 * 2 + 10 + 1 = 31 at y = 20. Width 2 gives rows 19 and 20; a stroke scaled with the
    // path would reach rows 18 and 21.
    const Transform t{2, 0, 0, 2, 10, 20};
    c.drawPath(line, PathMode::Stroke, &t);
    c.flush();
    EXPECT_EQ(
        GfxTest::checkWithPil(
            s, {{11, 20, red}, {30, 19, red}, {31, 20, none}, {20, 19, red}, {20, 21, none}, {20, 18, none}}),
        "");
}

TEST(GfxShapes, PathArcsCurvesAndRoundRects) {
    Surface s(64, 64);
    Context c(s);
    c.setAntialias(false);
    c.setFillColor(blue);
    Path r;
    // Corner circles have their centres 10 in from each side. Pixel (5, 5) is about 12 from (14,
    // 14), so it stays empty, while (14, 5) is filled.
    r.roundRect({4, 4, 60, 40}, 10);
    c.drawPath(r, PathMode::FillNonZero);
    Path curve;  // a cubic bulging downwards, closed along its chord
    // The control points only pull the curve: its lowest point is 44 * 0.25 + 64 * 0.75 = 59, so
    // row 60 is empty.
    curve.moveTo({4, 44}).cubicTo({4, 64}, {60, 64}, {60, 44}).close();
    c.setFillColor(green);
    c.drawPath(curve, PathMode::FillNonZero);
    c.flush();
    EXPECT_EQ(GfxTest::checkWithPil(s, {{30, 20, blue},
                                        {5, 20, blue},
                                        {5, 5, none},
                                        {58, 5, none},
                                        {58, 38, none},
                                        {30, 4, blue},
                                        {14, 5, blue},
                                        {30, 50, green},
                                        {30, 60, none},
                                        {5, 58, none}}),
              "");
}

TEST(GfxShapes, LinearGradientClampsOutsideItsStops) {
    Surface s(100, 10);
    Context c(s);
    Path p;
    p.moveTo({0, 0}).lineTo({100, 0}).lineTo({100, 10}).lineTo({0, 10}).close();
    // Over a length of 100 the stops fall at x = 25 and x = 75. Outside them the end colours go on
    // unchanged; at x = 50.5 the mix is about half and half, within the tolerance of 4.
    const GradientStop stops[] = {{0.25, red}, {0.75, blue}};
    c.fillLinearGradient(p, stops, {0, 0}, {100, 0}, FillRule::NonZero);
    c.flush();
    EXPECT_EQ(
        GfxTest::checkWithPil(
            s,
            {{5, 5, red}, {24, 5, red, 3}, {76, 5, blue, 3}, {95, 5, blue}, {50, 5, {128, 0, 128, 255}, 4}}),
        "");
}

TEST(GfxShapes, BitmapsFromSourceRectangleScaledWithAlpha) {
    // A strip of two 4 × 4 frames: red then green.
    Surface strip(4, 8);
    {
        // The block ends this context before the strip is used as a source.
        Context c(strip);
        c.setFillColor(red);
        c.drawRect({0, 0, 4, 4}, DrawStyle::Fill);
        c.setFillColor(green);
        c.drawRect({0, 4, 4, 8}, DrawStyle::Fill);
    }
    Surface s(64, 64);
    Context c(s);
    c.drawBitmap(strip, {10, 10, 14, 14}, {0, 4, 4, 8});       // second frame, 1:1
    // Enlarging may blend neighbouring pixels. Row 35 is next to the green frame in the strip, so
    // sampling has to stop at the source rectangle for it to be pure red.
    c.drawBitmap(strip, {20, 20, 36, 36}, {0, 0, 4, 4});       // first frame, 4×, no green bleeding in
    c.drawBitmap(strip, {40, 40, 44, 44}, {0, 0, 4, 4}, 0.5);  // half alpha
    // The context's alpha and the call's own multiply: 0.5 * 0.5 * 255 is about 64.
    c.setGlobalAlpha(0.5);
    c.drawBitmap(strip, {50, 50, 54, 54}, {0, 0, 4, 4}, 0.5);  // a quarter
    // Back to full alpha, or the last bitmap would be faded too.
    c.setGlobalAlpha(1);
    // Eight source columns map onto eight target columns. The first four lie left of the strip and
    // must draw nothing, so red begins at x = 4.
    c.drawBitmap(strip, {0, 40, 8, 48}, {-4, 0, 4, 4});  // source partly outside
    c.flush();
    EXPECT_EQ(GfxTest::checkWithPil(s, {{10, 10, green},
                                        {13, 13, green},
                                        {14, 14, none},
                                        {9, 9, none},
                                        {20, 20, red},
                                        {35, 35, red},
                                        {36, 36, none},
                                        {41, 41, {255, 0, 0, 128}, 1},
                                        {51, 51, {255, 0, 0, 64}, 1},
                                        {3, 44, none},
                                        {4, 44, red},
                                        {7, 47, red}}),
              "");
}

TEST(GfxShapes, ContextOverAHandedOverCairoSurface) {
    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 10);
    {
        Context c(cs);
        EXPECT_EQ(c.width(), 20);
        c.setFillColor(red);
        c.drawRect({0, 0, 20, 10}, DrawStyle::Fill);
        c.flush();
    }
    // The surface takes over the reference, so the test does not destroy cs itself. The context on
    // it has already ended.
    Surface s = Surface::adopt(cs);
    EXPECT_EQ(s.pixel(19, 9), 0xffff0000u);
    // A window's back buffer may have no alpha channel.
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
    {
        Context c(rgb);
        c.setFillColor(green);
        c.drawRect({2, 2, 4, 4}, DrawStyle::Fill);
        c.flush();
    }
    // Read before the adopt below, which gives up the reference and with it the pixels.
    const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(rgb));
    // The stride is in bytes, so it is divided by 4 to count words: 3 * 32 / 4 + 3 = 27 is pixel
    // (3, 3). The mask drops the top byte, which RGB24 leaves undefined.
    EXPECT_EQ(px[3 * cairo_image_surface_get_stride(rgb) / 4 + 3] & 0xffffff, 0x00ff00u);
    EXPECT_THROW(Surface::adopt(rgb), Error);  // takes the reference and refuses the format
    EXPECT_THROW(Surface(0, 5), Error);
    // The first side length over the limit; the line before tries the lowest end, a width of zero.
    EXPECT_THROW(Surface(Surface::kMaxSide + 1, 5), Error);
}

TEST(GfxShapes, ValuesThatAreNotFiniteLeaveTheContextWorking) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    Surface s(16, 16);
    Context c(s);
    // An error in a cairo context is permanent and later drawing is silently ignored, so one bad
    // value passed on would blank everything after it. The calls below share one context to show
    // that none does.
    c.setOffset({nan, 0});
    c.rotate({0, 0}, inf);
    c.setClip({0, 0, nan, 4});
    // cairo rejects a negative dash length with an error status.
    c.setDashes({1, -1});
    c.setLineWidth(nan);
    c.setGlobalAlpha(nan);
    // A matrix with no inverse puts cairo into its error state as well, so it must not reach cairo
    // as it stands.
    const Transform singular{0, 0, 0, 0, 0, 0};
    Path p;
    p.moveTo({0, 0}).lineTo({nan, inf});
    c.drawPath(p, PathMode::Stroke, &singular);
    c.drawEllipse({0, 0, nan, 4}, DrawStyle::FillStroke);
    c.drawBitmap(s, {0, 0, inf, 4}, {0, 0, 4, 4});
    // An empty rectangle gives radii of zero, and scaling a unit circle to it would again be a
    // singular matrix.
    c.drawArc({0, 0, 0, 0}, 0, 90, DrawStyle::Fill);
    c.setFillColor(blue);
    c.drawRect({2, 2, 6, 6}, DrawStyle::Fill);
    c.flush();
    EXPECT_EQ(cairo_status(c.cairo()), CAIRO_STATUS_SUCCESS);
    // Opaque blue at the unshifted place: the NaN offset did not move the rectangle and the NaN
    // alpha did not fade it.
    EXPECT_EQ(s.pixel(3, 3), 0xff0000ffu);
}
