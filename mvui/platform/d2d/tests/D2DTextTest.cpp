// The adapter's text, path and gradient drawing, judged on pixels by PIL
// and numpy.
#include <gtest/gtest.h>

#include <map>

#include "mvui/platform/d2d/D2DSupport.h"
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;

namespace {

struct Drawn : ::testing::Test {
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    MvTest::TempDir dir;
    std::map<std::string, std::unique_ptr<Sys::Gfx::Surface>> images;

    // A window context on a new surface of that name, in white text.
    MvLib::SharedRef<DrawContext> canvas(const std::string& name, int w, int h, Font& font) {
        // The name keys the surface and names both the PNG and the script's array, so a test gives
        // each canvas its own; a repeated name would replace the earlier surface.
        images[name] = std::make_unique<Sys::Gfx::Surface>(w, h);
        auto ctx = MvLib::SharedRef<DrawContext>::adopt(
            support->createDrawContext(nullptr, images[name]->cairo(), Rect(0, 0, w, h), true));
        ctx->beginDraw();
        ctx->setFont(&font);
        ctx->setFontColor(kWhiteColor);
        return ctx;
    }
    // The script sees every image's alpha plane as a[name] and sets ok
    // (and why, when not).
    void judge(const std::string& code) {
        // Names and paths alternate, and the script pairs them up from argument 1 in steps of two.
        // cols and rows give the indexes of columns and rows with any drawn pixel, and code must
        // set ok.
        std::vector<std::string> args;
        for (auto& [name, s] : images) {
            const std::string path = (dir / (name + ".png")).string();
            MvTest::writeFile(path, Sys::Gfx::encodePng(*s));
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
        EXPECT_EQ(r.out, "ok\n") << r.err;
    }
};

TEST_F(Drawn, EmptyTextDrawsNothingAndWideTextIsCutAtTheEdgeWithoutAnEllipsis) {
    Font font(u"DejaVu Sans", 12, 0);
    canvas("empty", 80, 40, font)->drawString(u"", Rect(10, 10, 60, 30), kLeftText, true);
    // Same text and origin as the wide canvas, with the rectangle's right edge at 40 instead of
    // 200. Columns up to 39 must match the wide line pixel for pixel; an ellipsis would have
    // changed them. Ink in columns 38 and 39 shows the cut is at the edge itself.
    canvas("narrow", 220, 40, font)->drawString(u"WWWWWWWWWWWW", Rect(10, 10, 40, 30), kLeftText, true);
    canvas("wide", 220, 40, font)->drawString(u"WWWWWWWWWWWW", Rect(10, 10, 200, 30), kLeftText, true);
    judge(
        "n, w = a['narrow'], a['wide']\n"
        "ok = a['empty'].max() == 0 and n[:, 40:].max() == 0 and (n[:, :40] == w[:, :40]).all() "
        "and n[:, 38:40].max() > 0 and w[:, 40:].max() > 0\n"
        "why = (a['empty'].max(), n[:, 40:].max(), np.abs(n[:, :40] - w[:, :40]).max())");
}

TEST_F(Drawn, TheLineIsCentredDownTheRectangleAndAlignmentFiveKeepsTheLastOne) {
    Font shared(u"DejaVu Sans", 12, 0), fresh(u"DejaVu Sans", 12, 0);
    {
        auto c = canvas("right", 100, 60, shared);
        c->drawString(u"ab", Rect(0, 0, 100, 20), kRightText, true);
        // Five is none of the three alignments. After right-aligned text it stays at the right, so
        // both lines cover the same columns, while on a font and context that have drawn nothing
        // it starts at the left.
        c->drawString(u"ab", Rect(0, 30, 100, 50), TextAlign(5), true);
    }
    canvas("fresh", 100, 60, fresh)->drawString(u"ab", Rect(0, 30, 100, 50), TextAlign(5), true);
    canvas("centre", 100, 60, shared)->drawString(u"ab", Rect(0, 0, 100, 60), kCenterText, true);
    // The right canvas is split at row 25, between the rectangles at rows 0 to 20 and 30 to 50.
    // For the centre canvas the middle of the ink is compared with the middle of the rectangle, 50
    // across and 30 down.
    judge(
        "r, f, c = a['right'], a['fresh'], a['centre']\n"
        "top, low = cols(r[:25]), cols(r[25:])\n"
        "ok = top.max() >= 97 and (top == low).all() and cols(f)[0] <= 2 "
        "and abs((cols(c)[0] + cols(c)[-1]) / 2 - 50) <= 1.5 and abs((rows(c)[0] + rows(c)[-1]) / 2 - 30) <= "
        "3\n"
        "why = (top.tolist(), low.tolist(), cols(f)[:3].tolist(), cols(c)[[0, -1]].tolist(), "
        "rows(c)[[0, -1]].tolist())");
}

TEST_F(Drawn, UnderlineAndStrikeThroughShowAtAPointButNotInARectangle) {
    Font plain(u"DejaVu Sans", 12, 0), under(u"DejaVu Sans", 12, Font::kUnderline),
        strike(u"DejaVu Sans", 12, Font::kStrikethrough);
    canvas("p_plain", 80, 40, plain)->drawString(u"nnnn", Point(10, 20), true);
    canvas("p_under", 80, 40, under)->drawString(u"nnnn", Point(10, 20), true);
    canvas("p_strike", 80, 40, strike)->drawString(u"nnnn", Point(10, 20), true);
    canvas("r_plain", 80, 40, plain)->drawString(u"nnnn", Rect(0, 0, 80, 40), kLeftText, true);
    canvas("r_under", 80, 40, under)->drawString(u"nnnn", Rect(0, 0, 80, 40), kLeftText, true);
    // The letter n has no descender, so the last row of the plain text marks the baseline. An
    // underline must add its first row below that and a strike-through its last row above it. In a
    // rectangle the underlined font has to give the plain pixels exactly.
    judge(
        "p, u, s = a['p_plain'], a['p_under'], a['p_strike']\n"
        "base = rows(p)[-1]\n"
        "extra = lambda x: rows(np.where(x > p, x, 0))\n"
        "ok = len(extra(u)) > 0 and extra(u)[0] > base and len(extra(s)) > 0 and extra(s)[-1] < base "
        "and len(cols(u)) >= len(cols(p)) and (a['r_plain'] == a['r_under']).all()\n"
        "why = (base, extra(u).tolist(), extra(s).tolist())");
}

TEST_F(Drawn, VerticalTextReadsDownwardFromTheTopCentredAcross) {
    Font font(u"DejaVu Sans", 12, 0);
    // The rectangle is 20 wide and 100 high, the flat one 100 wide and 20 high, so the turned flat
    // plane has the shape of the part it is compared with. Differences up to 8 in alpha are let
    // pass.
    canvas("vertical", 40, 130, font)
        ->drawStringFormatted(u"Hello Hello", Rect(10, 10, 30, 110), kLeftText, true);
    canvas("flat", 100, 20, font)->drawString(u"Hello Hello", Rect(0, 0, 100, 20), kLeftText, true);
    // A quarter turn clockwise of the flat line is the vertical one, cut at
    // the rectangle's bottom.
    judge(
        "v, f = a['vertical'], a['flat']\n"
        "turned = np.rot90(f, -1)\n"
        "d = np.abs(v[10:110, 10:30] - turned)\n"
        "ok = d.max() <= 8 and v[110:].max() == 0 and rows(v)[0] in (10, 11, 12) "
        "and abs((cols(v)[0] + cols(v)[-1] + 1) / 2 - 20) <= 1.5 and v[:, :10].max() == 0\n"
        "why = (d.max(), rows(v)[0], cols(v).tolist())");
}

TEST_F(Drawn, AtAPointTheLineSitsAtItsBoxsTopLeftWhateverTheAlignment) {
    Font font(u"DejaVu Sans", 12, 0);
    canvas("before", 60, 50, font)->drawString(u"H", Point(20, 30), true);
    {
        auto c = canvas("after", 60, 50, font);
        // Centred text goes first so that a leftover alignment would move the H; clearing it
        // leaves the H as the sole ink, to be compared with the canvas drawn before any centring.
        c->drawString(u"x", Rect(0, 0, 60, 10), kCenterText, true);
        c->clearRect(Rect(0, 0, 60, 50));
        c->drawString(u"H", Point(20, 30), true);
    }
    auto& f = static_cast<D2DFont&>(font.getPlatformFont());
    // The box's top is 1 − the size below the point; the H's top stands
    // the ascent less the cap height below it, its left side one bearing
    // right of the point.
    const double top = 30 + 1 - 12 + f.getAscent() - f.getCapHeight();
    judge(
        "b = a['before']\n"
        "ok = (b == a['after']).all() and abs(rows(b)[0] - " +
        std::to_string(top) +
        ") <= 1 and 20 <= cols(b)[0] <= 22\n"
        "why = (rows(b)[0], cols(b)[0])");
}

TEST_F(Drawn, EvenOddLeavesTheInnerOfNestedRectanglesAndWindingFillsIt) {
    Font font(u"DejaVu Sans", 12, 0);
    for (int mode : {0, 1}) {
        auto c = canvas("mode" + std::to_string(mode), 60, 60, font);
        c->setFillColor(kRedColor);
        c->setOffset(Point(3, 4));
        auto path = MvLib::SharedRef<GraphicsPath>::adopt(c->createGraphicsPath());
        // Both rectangles are added the same way and wind in one direction: a point in the inner
        // one has a winding number of 2, which winding fills and even-odd leaves out.
        path->addRect(Rect(5, 5, 45, 45));
        path->addRect(Rect(15, 15, 35, 35));
        const Transform shift{1, 0, 0, 1, 2, 0};
        c->drawGraphicsPath(*path, PathDrawMode(mode), &shift);
    }
    // Offset (3, 4) and the transform's 2 across: the ring spans x 10 to 50
    // and y 9 to 49, the hole x 20 to 40 and y 19 to 39.
    judge(
        "w, e = a['mode0'], a['mode1']\n"
        "ring = np.zeros((60, 60), int); ring[9:49, 10:50] = 255\n"
        "hole = ring.copy(); hole[19:39, 20:40] = 0\n"
        "ok = (w == ring).all() and (e == hole).all()\n"
        "why = (np.argwhere(w != ring)[:4].tolist(), np.argwhere(e != hole)[:4].tolist())");
}

TEST_F(Drawn, AGradientHoldsItsColoursBeforeTheFirstStopAndAfterTheLast) {
    Font font(u"DejaVu Sans", 12, 0);
    auto c = canvas("gradient", 100, 10, font);
    auto path = MvLib::SharedRef<GraphicsPath>::adopt(c->createGraphicsPath());
    path->addRect(Rect(0, 0, 100, 10));
    Gradient g;
    // On an axis from 0 to 100 the blend runs from x = 25 to 75; the samples at 24 and 76 sit just
    // outside it, where the plain end colours must hold.
    g.startOffset = 0.25;
    g.endOffset = 0.75;
    g.startColor = Color(255, 0, 0, 255);
    g.endColor = Color(0, 0, 255, 255);
    c->fillLinearGradient(*path, g, Point(0, 0), Point(100, 0), false, nullptr);
    // The context is still alive at this point, so the pass is ended by hand before the pixels are
    // read.
    c->endDraw();
    Sys::Gfx::Surface& s = *images["gradient"];
    s.flush();
    for (int x : {0, 10, 24}) EXPECT_EQ(s.color(x, 5), (Sys::Gfx::Color{255, 0, 0, 255})) << x;
    for (int x : {76, 90, 99}) EXPECT_EQ(s.color(x, 5), (Sys::Gfx::Color{0, 0, 255, 255})) << x;
    // Pixel 50 has its centre at 50.5, which is 0.51 of the way from 25 to 75: red comes to about
    // 125 and blue to about 130, both inside the tolerance.
    const Sys::Gfx::Color mid = s.color(50, 5);
    EXPECT_NEAR(mid.r, 128, 3);
    EXPECT_NEAR(mid.b, 128, 3);
    judge("g = a['gradient']\nok = (g == 255).all()\nwhy = g.min()");
}

}  // namespace
