// The adapter's path elements and the geometry made of them; arcs, fill
// rules and dashes compared with rsvg-convert's renders of the same figures.
#include <gtest/gtest.h>

#include <cmath>

#include "mvui/platform/d2d/D2DGraphicsPath.h"
#include "mvui/platform/d2d/D2DSupport.h"
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;
using El = D2DGraphicsPath::Element;
using Op = Sys::Gfx::Path::Op;

namespace {

TEST(D2DPathElements, ANewPathIsEmptyWithRoomFor32) {
    D2DGraphicsPath p;
    EXPECT_TRUE(p.elements().empty());
    EXPECT_GE(p.capacity(), 32u);
    EXPECT_EQ(p.getBoundingBox(), Rect(0, 0, 0, 0));
    EXPECT_EQ(p.getCurrentPosition(), Point(0, 0));
}

TEST(D2DPathElements, ARoundRectIsSixElements) {
    D2DGraphicsPath p;
    // The corners are given in reverse, right and bottom being 0, and the path puts them in order
    // as (0, 0, 10, 10). With radius 2 it starts at x = 10 - 2 = 8 on the top edge, and the corner
    // boxes are 4 wide.
    p.addRoundRect(Rect(10, 10, 0, 0), 2);
    const std::vector<El> want = {
        {8, 0, 0, 0, 0, 0, true, El::kBeginSubpath}, {6, 0, 10, 4, 270, 360, true, El::kArc},
        {6, 6, 10, 10, 0, 90, true, El::kArc},       {0, 6, 4, 10, 90, 180, true, El::kArc},
        {0, 0, 4, 4, 180, 270, true, El::kArc},      {0, 0, 0, 0, 0, 0, true, El::kCloseSubpath},
    };
    EXPECT_EQ(p.elements(), want);
    // One per element added. The straight sides have no elements of their own, because consecutive
    // arcs are joined.
    EXPECT_EQ(p.dirtyCount(), 6);
}

TEST(D2DPathElements, AddPathMapsEveryKindByTheTransform) {
    struct Case {
        // Applied as x' = m0 * x + m1 * y + m4 and y' = m2 * x + m3 * y + m5. The third case fixes
        // the order of the middle terms: {0, 1, -1, 0, 0, 0} takes (5, 2) to (2, -5), while the
        // transposed reading would give (-2, 5).
        double m[6];
        El in, want;
    };
    // Rectangles and arcs are mapped by the two corners of their box. The arc keeps its angles and
    // direction, and closing a subpath has no point to move, so its zeros stay zero despite the
    // offset.
    const Case cases[] = {
        {{2, 0, 0, 3, 10, 20}, {1, 1, 0, 0, 0, 0, true, El::kLine}, {12, 23, 0, 0, 0, 0, true, El::kLine}},
        {{2, 0, 0, 3, 10, 20}, {0, 0, 4, 4, 0, 0, true, El::kRect}, {10, 20, 18, 32, 0, 0, true, El::kRect}},
        {{0, 1, -1, 0, 0, 0},
         {5, 2, 0, 0, 0, 0, true, El::kBeginSubpath},
         {2, -5, 0, 0, 0, 0, true, El::kBeginSubpath}},
        {{2, 0, 0, 3, 10, 20},
         {0, 0, 2, 2, 30, 60, false, El::kArc},
         {10, 20, 14, 26, 30, 60, false, El::kArc}},
        {{1, 0, 0, 1, 5, 5},
         {0, 0, 1, 1, 2, 2, true, El::kBezierCurve},
         {5, 5, 6, 6, 7, 7, true, El::kBezierCurve}},
        {{2, 0, 0, 3, 10, 20},
         {0, 0, 0, 0, 0, 0, true, El::kCloseSubpath},
         {0, 0, 0, 0, 0, 0, true, El::kCloseSubpath}},
    };
    for (const Case& c : cases) {
        D2DGraphicsPath other, p;
        // The source path is filled through the public methods, so each case also checks that the
        // method records the element it is named for.
        switch (c.in.kind) {
            case El::kLine:
                other.addLine(Point(c.in.a, c.in.b));
                break;
            case El::kRect:
                other.addRect(Rect(c.in.a, c.in.b, c.in.c, c.in.d));
                break;
            case El::kBeginSubpath:
                other.beginSubpath(Point(c.in.a, c.in.b));
                break;
            case El::kArc:
                other.addArc(Rect(c.in.a, c.in.b, c.in.c, c.in.d), c.in.e, c.in.f, c.in.clockwise);
                break;
            case El::kBezierCurve:
                other.addBezierCurve(Point(c.in.a, c.in.b), Point(c.in.c, c.in.d), Point(c.in.e, c.in.f));
                break;
            default:
                other.closeSubpath();
                break;
        }
        p.addPath(other, c.m);
        ASSERT_EQ(p.elements().size(), 1u);
        EXPECT_EQ(p.elements()[0], c.want) << int(c.in.kind);
    }
    D2DGraphicsPath three, p;
    three.addLine(Point(1, 1));
    three.addLine(Point(2, 2));
    three.closeSubpath();
    p.addPath(three);
    EXPECT_EQ(p.elements(), three.elements());
    // A whole path counts as one change however many elements it brings: three here, against six
    // counts for the round rectangle.
    EXPECT_EQ(p.dirtyCount(), 1);
}

// The geometry's elements, with arcs as (start, end, clockwise).
struct Built {
    std::vector<Op> ops;
    const Sys::Gfx::Path* g;
};
// Collects just the kinds of the elements, so that a test can compare the sequence at once and
// then look up points and angles through g. The geometry is borrowed from the path: nothing here
// frees it, and the path must still be alive when g is read.
Built build(D2DGraphicsPath& p, int mode = D2DGraphicsPath::kWinding) {
    Built b{{}, p.getPath(mode)};
    for (const auto& e : b.g->elements()) b.ops.push_back(e.op);
    return b;
}

TEST(D2DGeometry, ArcsRunClockwiseOrTheLongWayRound) {
    D2DGraphicsPath cw;
    cw.addArc(Rect(0, 0, 100, 100), 0, 90, true);
    Built b = build(cw);
    ASSERT_EQ(b.ops, (std::vector<Op>{Op::Move, Op::Arc}));
    // Angle 0 is the rightmost point of the ellipse, and angles grow clockwise on screen because y
    // points down.
    EXPECT_EQ(b.g->elements()[0].p[0], (Sys::Gfx::Point{100, 50}));
    EXPECT_EQ(b.g->elements()[1].end - b.g->elements()[1].start, 90);
    EXPECT_TRUE(b.g->elements()[1].clockwise);

    D2DGraphicsPath ccw;
    ccw.addArc(Rect(0, 0, 100, 100), 0, 90, false);
    b = build(ccw);
    ASSERT_EQ(b.ops, (std::vector<Op>{Op::Move, Op::Arc}));
    // Going against the clock from 0 to 90 covers the other three quarters: 90 - 360 = -270.
    EXPECT_EQ(b.g->elements()[1].end - b.g->elements()[1].start, -270);
    EXPECT_FALSE(b.g->elements()[1].clockwise);

    D2DGraphicsPath full;
    full.addArc(Rect(0, 0, 100, 100), 0, 360, true);
    // A sweep of 360 ends where it starts and leaves a bare Move with no arc. A full ellipse comes
    // from addEllipse instead.
    EXPECT_EQ(build(full).ops, std::vector<Op>{Op::Move});
}

// An arc's box is the curve's extent, not its ellipse's.
TEST(D2DGeometry, AnArcsBoundingBoxIsItsCurvesExtent) {
    struct Case {
        double start, sweep;
        bool clockwise;
        Rect box;
    } cases[] = {
        {0, 90, true, Rect(50, 50, 100, 100)},     // quarter: (100,50) to (50,100)
        {0, 90, false, Rect(0, 0, 100, 100)},      // the long way round passes three axis points
        {180, 90, true, Rect(0, 0, 50, 50)},       // upper left quarter
        {45, 90, true, Rect(14.6447, 85.3553, 85.3553, 100)},  // passes the bottom only
        {0, 180, true, Rect(0, 50, 100, 100)},     // lower half
    };
    for (const Case& c : cases) {
        D2DGraphicsPath p;
        // The table gives a sweep, addArc wants an end angle: 45 with a sweep of 90 runs to 135.
        // Its ends lie at 50 + 35.3553 = 85.3553 and 50 - 35.3553 = 14.6447 across, and passing 90
        // degrees takes the box down to 100.
        p.addArc(Rect(0, 0, 100, 100), c.start, c.start + c.sweep, c.clockwise);
        const Rect b = p.getBoundingBox();
        SCOPED_TRACE(c.start);
        EXPECT_NEAR(b.left, c.box.left, 1e-3);
        EXPECT_NEAR(b.top, c.box.top, 1e-3);
        EXPECT_NEAR(b.right, c.box.right, 1e-3);
        EXPECT_NEAR(b.bottom, c.box.bottom, 1e-3);
    }
}

TEST(D2DGeometry, FiguresFollowTheElements) {
    D2DGraphicsPath p;
    p.addLine(Point(5, 5));  // no figure yet: ignored
    p.addBezierCurve(Point(1, 1), Point(2, 2), Point(3, 3));
    p.addRect(Rect(10, 10, 50, 30));
    p.addEllipse(Rect(10, 10, 50, 30));
    Built b = build(p);
    // The stray line and curve leave no trace. The rectangle is a Move and four Lines, the last
    // one returning to the start without a Close, and the ellipse opens a figure of its own.
    EXPECT_EQ(b.ops, (std::vector<Op>{Op::Move, Op::Line, Op::Line, Op::Line, Op::Line, Op::Move, Op::Arc}));
    // The ellipse starts at the top centre of its box: x = (10 + 50) / 2 = 30, y = 10.
    EXPECT_EQ(b.g->elements()[5].p[0], (Sys::Gfx::Point{30, 10}));

    D2DGraphicsPath closed;
    closed.beginSubpath(Point(0, 0));
    closed.addLine(Point(10, 0));
    closed.closeSubpath();
    closed.addLine(Point(20, 20));  // after the close: no open figure
    EXPECT_EQ(build(closed).ops, (std::vector<Op>{Op::Move, Op::Line, Op::Close}));
}

TEST(D2DGeometry, BuiltOncePerFillMode) {
    D2DGraphicsPath p;
    p.addRect(Rect(0, 0, 10, 10));
    p.getPath(D2DGraphicsPath::kWinding);
    p.getPath(D2DGraphicsPath::kWinding);
    // A second request with the same fill mode reuses the geometry. A different mode or a new
    // element makes the path build it again.
    EXPECT_EQ(p.geometriesBuilt(), 1);
    p.getPath(D2DGraphicsPath::kAlternate);
    EXPECT_EQ(p.geometriesBuilt(), 2);
    p.getPath(D2DGraphicsPath::kAlternate);
    EXPECT_EQ(p.geometriesBuilt(), 2);
    p.addLine(Point(3, 3));
    p.getPath(D2DGraphicsPath::kAlternate);
    EXPECT_EQ(p.geometriesBuilt(), 3);
    EXPECT_EQ(p.fillMode(), D2DGraphicsPath::kAlternate);
    // The box is taken from the geometry at hand, so asking for it neither builds another nor
    // changes the fill mode. The point (3, 3) lies inside the rectangle and cannot widen it.
    EXPECT_EQ(p.getBoundingBox(), Rect(0, 0, 10, 10));
    EXPECT_EQ(p.geometriesBuilt(), 3);
}

TEST(D2DGeometry, AGradientKeepsItsStopsAndColours) {
    D2DGraphicsPath p;
    // The caller owns the returned gradient, hence the unique_ptr. The offsets can be compared
    // exactly because 0.25 and 0.75 have exact binary values.
    std::unique_ptr<D2DGraphicsPath::D2DGradient> g(
        p.createGradient(0.25, 0.75, Color(1, 2, 3, 4), Color(5, 6, 7, 8)));
    EXPECT_EQ(g->startOffset, 0.25);
    EXPECT_EQ(g->endOffset, 0.75);
    EXPECT_EQ(g->startColor, Color(1, 2, 3, 4));
    EXPECT_EQ(g->endColor, Color(5, 6, 7, 8));
}

// ---- against rsvg-convert ------------------------------------------------------

struct AgainstSvg : ::testing::Test {
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    MvTest::TempDir dir;

    // Draws with the context, renders the SVG body, and compares alpha
    // coverage: the mean difference stays small.
    void compare(const std::string& name, const std::function<void(DrawContext&)>& draw,
                 const std::string& svgBody) {
        // The context has the same 100 by 100 size as the SVG below, so the two images can be
        // compared pixel by pixel.
        auto ctx =
            MvLib::SharedRef<OffscreenContext>::adopt(support->createOffscreenContext(Point(100, 100)));
        ctx->beginDraw();
        ctx->setDrawMode(kAntiAliasing);
        ctx->setFrameColor(kBlackColor);
        ctx->setFillColor(kBlackColor);
        draw(*ctx);
        // Drawing is ended before the bitmap is fetched and encoded.
        ctx->endDraw();
        auto* bm = static_cast<D2DBitmap*>(ctx->getBitmap()->getPlatformBitmap());
        const std::string ours = (dir / (name + ".png")).string();
        MvTest::writeFile(ours, Sys::Gfx::encodePng(bm->createHBITMAP()));
        const std::string svg = (dir / (name + ".svg")).string();
        MvTest::writeFile(
            svg, "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" + svgBody + "</svg>");
        const std::string ref = (dir / (name + "-ref.png")).string();
        const MvTest::RunResult r = MvTest::run({"rsvg-convert", "-o", ref, svg});
        // A failed ASSERT leaves compare but not the calling test, so it skips the comparison that
        // would need the reference image.
        ASSERT_EQ(r.status, 0) << r.err;
        // Two limits work together. A mean below 2 over 10000 pixels would still allow some 78
        // pixels to be entirely wrong (2 * 10000 / 255), so fewer than 40 may differ by more than
        // 128. The last condition stops two blank images from passing.
        const MvTest::RunResult j = MvTest::python(
            "import sys\nimport numpy as np\nfrom PIL import Image\n"
            "a = np.asarray(Image.open(sys.argv[1]).convert('RGBA')).astype(float)[:, :, 3]\n"
            "b = np.asarray(Image.open(sys.argv[2]).convert('RGBA')).astype(float)[:, :, 3]\n"
            "d = np.abs(a - b)\n"
            "print('ok' if d.mean() < 2.0 and (d > 128).sum() < 40 and b.sum() > 0 else (d.mean(), (d > "
            "128).sum()))\n",
            {ours, ref});
        EXPECT_EQ(j.out, "ok\n") << name << ' ' << j.err;
    }
};

TEST_F(AgainstSvg, ArcsFilledAndStroked) {
    compare(
        "arc",
        [](DrawContext& c) {
            c.setLineWidth(3);
            c.drawArc(Rect(10, 10, 90, 90), 0, 90, kDrawStroked);
            // A filled arc is closed by the chord between its ends, not through the centre, as the
            // Z in the SVG shows. The end point for 250 degrees is 50 + 40 * cos 250 = 36.319 and
            // 50 + 40 * sin 250 = 12.412.
            c.drawArc(Rect(10, 10, 90, 90), 180, 250, kDrawFilled);
        },
        "<path d='M90,50 A40,40 0 0 1 50,90' fill='none' stroke='black' stroke-width='3'/>"
        "<path d='M10,50 A40,40 0 0 1 36.319,12.412 Z' fill='black'/>");
}

TEST_F(AgainstSvg, EvenOddAgainstNonZero) {
    // Draws a square inside a square, both wound the same way. The inner area then has winding
    // number 2: non-zero filling paints it, while even-odd filling leaves a hole. The x argument
    // puts the two results side by side.
    auto draw = [](DrawContext& c, PathDrawMode mode, double x) {
        MvLib::SharedRef<GraphicsPath> p = MvLib::SharedRef<GraphicsPath>::adopt(c.createGraphicsPath());
        auto& d = static_cast<D2DGraphicsPath&>(*p);
        d.addRect(Rect(x, 10, x + 40, 50));
        d.addRect(Rect(x + 10, 20, x + 30, 40));
        c.drawGraphicsPath(*p, mode, nullptr);
    };
    compare(
        "rules",
        [&](DrawContext& c) {
            draw(c, kPathFilled, 5);
            draw(c, kPathFilledEvenOdd, 55);
        },
        "<path d='M5,10 H45 V50 H5 Z M15,20 H35 V40 H15 Z' fill-rule='nonzero'/>"
        "<path d='M55,10 H95 V50 H55 Z M65,20 H85 V40 H65 Z' fill-rule='evenodd'/>");
}

TEST_F(AgainstSvg, DashesInUnitsOfTheWidth) {
    compare(
        "dashes",
        [](DrawContext& c) {
            c.setLineWidth(4);
            // Dash lengths are multiples of the line width: {3, 2} at width 4 gives the 12 and 8
            // of the SVG.
            c.setLineStyle(LineStyle(LineStyle::kLineCapButt, LineStyle::kLineJoinMiter, {3, 2}));
            MvLib::SharedRef<GraphicsPath> p = MvLib::SharedRef<GraphicsPath>::adopt(c.createGraphicsPath());
            auto& d = static_cast<D2DGraphicsPath&>(*p);
            d.beginSubpath(Point(5, 30));
            d.addLine(Point(95, 30));
            d.beginSubpath(Point(5, 70));
            d.addLine(Point(95, 70));
            // Closing sends the line back over itself, and the dashes run on through the turn. The
            // path is 180 long, and the dash from 100 to 112 falls on 80 down to 68, covering the
            // gap left between 72 and 80. The other gaps are covered likewise, so this line looks
            // solid while the one above shows its dashes.
            d.closeSubpath();
            c.drawGraphicsPath(*p, kPathStroked, nullptr);
        },
        "<path d='M5,30 H95' stroke='black' stroke-width='4' stroke-dasharray='12 8' fill='none'/>"
        "<path d='M5,70 H95 Z' stroke='black' stroke-width='4' stroke-dasharray='12 8' fill='none'/>");
}

}  // namespace
