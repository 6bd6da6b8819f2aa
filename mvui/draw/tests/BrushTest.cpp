// Brushes, strips, nine-part images and fonts over the test back end.
#include <gtest/gtest.h>

#include "mvui/draw/Brush.h"
#include "mvui/draw/Font.h"
#include "mvui/testing/Recording.h"

using namespace MvUi;
using namespace MvUiTest;

namespace {

// The order of the members matters: the test back end is there before the context is built and
// goes after it.
struct BrushFixture : ::testing::Test {
    ScopedTestSupport support;
    MvLib::SharedRef<RecordingContext> ctx =
        MvLib::SharedRef<RecordingContext>::adopt(new RecordingContext(Rect(0, 0, 400, 400)));
};

TEST_F(BrushFixture, ColourBrushes) {
    ColorBrush clear(kTransparentColor);
    EXPECT_TRUE(clear.isTransparent());
    clear.draw(*ctx, Rect(0, 0, 5, 5), 0, Point(), 0);
    EXPECT_TRUE(ctx->calls.empty());
    ColorBrush red(kRedColor);
    red.draw(*ctx, Rect(1, 2, 3, 4), 0, Point(), 0);  // the alpha does not matter
    ASSERT_EQ(ctx->calls.size(), 1u);
    EXPECT_EQ(ctx->calls[0].style, kDrawFilled);
    EXPECT_EQ(ctx->calls[0].fillColor, kRedColor);
    EXPECT_EQ(ctx->calls[0].rect, Rect(1, 2, 3, 4));
    EXPECT_EQ(kMagentaBrush.getColor(), kMagentaColor);
    EXPECT_TRUE(kTransparentBrush.isTransparent());
    EXPECT_EQ(red.getFrameCount(), 1);
    EXPECT_EQ(red.getPreferredSize(), Point(0, 0));
}

TEST_F(BrushFixture, BitmapOutsideTheClipIssuesNoCall) {
    auto bmp = testBitmap(20, 20);
    EXPECT_EQ(bmp->getSize(), Point(20, 20));
    ctx->setClipRect(Rect(100, 100, 200, 200));
    bmp->draw(*ctx, Rect(0, 0, 20, 20), 0, Point(), 1);
    EXPECT_TRUE(ctx->calls.empty());
    // The bitmap's right and bottom edges at 100 are the clip's left and top edges. No pixel is
    // covered, but touchesClip counts a shared border, so the call is still issued.
    bmp->draw(*ctx, Rect(80, 80, 100, 100), 0, Point(), 1);  // shares an edge: touches
    EXPECT_EQ(ctx->calls.size(), 1u);
    // Makes a second Bitmap over the same platform bitmap with a size of its own; a plain copy
    // keeps the size 20 × 20.
    Bitmap shared(*bmp, Point(5, 6));
    EXPECT_EQ(shared.getPlatformBitmap(), bmp->getPlatformBitmap());
    EXPECT_EQ(shared.getSize(), Point(5, 6));
    EXPECT_EQ(Bitmap(*bmp).getSize(), Point(20, 20));
}

TEST_F(BrushFixture, StripFramesClampAndRefuseBadCounts) {
    auto strip = testBitmap(20, 80);
    auto m = MvLib::makeRef<MultiBitmap>(strip.get(), 4);
    EXPECT_EQ(m->getSize(), Point(20, 20));
    EXPECT_EQ(m->getFrameCount(), 4);
    EXPECT_EQ(m->getPreferredSize(), Point(20, 20));
    // The strip has frames 0 to 3, each 20 high. Frame 6 is clamped to 3, whose source starts at 3
    // × 20 = 60, and frame -1 is clamped to 0.
    m->draw(*ctx, Rect(0, 0, 20, 20), 6, Point(), 1);
    m->draw(*ctx, Rect(0, 0, 20, 20), -1, Point(), 1);
    ASSERT_EQ(ctx->calls.size(), 2u);
    EXPECT_EQ(ctx->calls[0].src, Rect(0, 60, 20, 80));
    EXPECT_EQ(ctx->calls[1].src, Rect(0, 0, 20, 20));

    // A double picks the constructor that takes a frame height, an int the one that takes a count.
    // A height of 30 fits twice into 80, and the last 20 rows belong to no frame.
    auto byHeight = MvLib::makeRef<MultiBitmap>(strip.get(), 30.0);
    EXPECT_EQ(byHeight->getFrameCount(), 2);
    EXPECT_EQ(byHeight->getSize(), Point(20, 30));
    EXPECT_THROW(MultiBitmap(strip.get(), 0), std::invalid_argument);
    EXPECT_THROW(MultiBitmap(strip.get(), -2), std::invalid_argument);
    // 0.0 tests the frame height, while the 0 above tests the frame count.
    EXPECT_THROW(MultiBitmap(strip.get(), 0.0), std::invalid_argument);
    EXPECT_THROW(MultiBitmap(strip.get(), std::nan("")), std::invalid_argument);
    EXPECT_THROW(MultiBitmap(strip.get(), 81.0), std::invalid_argument);  // no whole frame
    EXPECT_THROW(MultiBitmap(nullptr, 2), std::invalid_argument);
}

TEST_F(BrushFixture, NinePartsCutTileAndCollapse) {
    auto img = testBitmap(20, 16);
    NinePartTiledBitmap nine(*img, 8, 6, 8, 6);
    // The preferred size is the sum of opposite insets, 8 + 8 by 6 + 6, which leaves the centre no
    // room.
    EXPECT_EQ(nine.getPreferredSize(), Point(16, 12));
    EXPECT_EQ(nine.parts[4], Rect(8, 6, 12, 10));  // a 4 × 4 centre
    // The centre over 10 × 10: tiles of 4, 4 and 2 each way.
    nine.draw(*ctx, Rect(0, 0, 26, 22), 0, Point(), 1);
    std::vector<Rect> centre;
    // The centre's source starts at (8, 6), and a tile cut short at the right or bottom keeps that
    // corner, so this picks out the centre's tiles, row by row.
    for (const Call& c : ctx->of("drawBitmap"))
        if (c.src.left == 8 && c.src.top == 6) centre.push_back(c.rect);
    ASSERT_EQ(centre.size(), 9u);
    EXPECT_EQ(centre[0], Rect(8, 6, 12, 10));
    EXPECT_EQ(centre[2], Rect(16, 6, 18, 10));
    EXPECT_EQ(centre[8], Rect(16, 14, 18, 16));
    EXPECT_EQ(ctx->of("drawBitmap")[0].rect, Rect(0, 0, 8, 6));  // a corner at its natural size

    // A destination smaller than the insets: collapsed and normalised.
    const auto parts = NinePartTiledBitmap::cut(Rect(0, 0, 10, 8), {8, 6, 8, 6});
    // The left inset puts a cut at 8 and the right one at 10 − 8 = 2, so the two are swapped to
    // keep left below right. Vertically, 6 and 8 − 6 = 2 become 2 to 6.
    EXPECT_EQ(parts[4], Rect(2, 2, 8, 6));
    for (const Rect& p : parts) EXPECT_TRUE(p.left <= p.right && p.top <= p.bottom);
}

TEST_F(BrushFixture, NinePartVisitsOnlyTilesTouchingTheClip) {
    auto img = testBitmap(20, 16);
    NinePartTiledBitmap nine(*img, 8, 6, 8, 6);
    const Rect dest(0, 0, 2000, 1000);
    // This second context draws nothing; it answers touchesClip for the reference walk with the
    // same clip as the one drawn into.
    auto all = MvLib::SharedRef<RecordingContext>::adopt(new RecordingContext(Rect(0, 0, 5000, 5000)));
    all->setClipRect(Rect(301, 203, 340, 260));
    ctx->setClipRect(Rect(301, 203, 340, 260));
    nine.draw(*ctx, dest, 0, Point(), 1);
    // Reference: every tile of the plain walk, kept when it touches.
    std::vector<Rect> want;
    const auto d = NinePartTiledBitmap::cut(dest, nine.insets);
    // The lists are compared in order, so this walk must go part by part, then row by row, then
    // left to right, just as draw does.
    for (int i = 0; i < 9; ++i) {
        const Rect& s = nine.parts[i];
        for (double y = d[i].top; y < d[i].bottom; y += s.getHeight())
            for (double x = d[i].left; x < d[i].right; x += s.getWidth()) {
                const Rect t(x, y, std::min(x + s.getWidth(), d[i].right),
                             std::min(y + s.getHeight(), d[i].bottom));
                if (all->touchesClip(t)) want.push_back(t);
            }
    }
    std::vector<Rect> got;
    for (const Call& c : ctx->calls) got.push_back(c.rect);
    EXPECT_EQ(got, want);
    EXPECT_FALSE(got.empty());

    // A source part under a pixel and a huge view finish at once.
    NinePartTiledBitmap thin(*img, 9.75, 7.5, 9.75, 7.5);
    ctx->calls.clear();
    ctx->resetClipRect();
    thin.draw(*ctx, Rect(0, 0, 1e9, 1e9), 0, Point(), 1);
    // The centre's source is 0.5 × 1 pixel. The 400 × 400 clip alone would hold about 300,000 such
    // tiles, so skipping those outside the clip is not enough to stay below this limit.
    EXPECT_LT(ctx->calls.size(), 10000u);
}

TEST_F(BrushFixture, StripOfNineParts) {
    auto strip = testBitmap(20, 48);
    NinePartTiledBitmap nine(*strip, 4, 4, 4, 4);
    MultiBitmap m(&nine, 3);
    EXPECT_EQ(m.getPreferredSize(), Point(8, 8));  // the nine-part minimum
    // Each frame is 48 / 3 = 16 high, so frame 2 starts at row 32. The destination has the frame's
    // own size, which makes every part a single tile and gives nine calls.
    m.draw(*ctx, Rect(0, 0, 20, 16), 2, Point(), 1);
    const auto calls = ctx->of("drawBitmap");
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0].src, Rect(0, 32, 4, 36));    // frame 2's top-left corner
    EXPECT_EQ(calls[8].src, Rect(16, 44, 20, 48));  // its bottom-right corner, not the strip's
    EXPECT_EQ(calls[4].src, Rect(4, 36, 16, 44));   // its centre
}

TEST_F(BrushFixture, FontsMeasureThroughTheirPlatformFont) {
    Font f(u"Lucida Sans", 10, 0);
    EXPECT_EQ(f.getStringWidth(u"", true), 0);
    EXPECT_EQ(support->fontsMade, 0);  // an empty text makes no platform font
    // The test font advances 0.6 × size for each letter: 3 × 6 = 18.
    EXPECT_EQ(f.getStringWidth(u"abc", true), 18);
    EXPECT_EQ(f.getStringSize(u"", true), Point(0, 14));  // size + 4 over cap height 7
    EXPECT_EQ(f.getStringWidth(3), f.getStringWidth(u"AAA", true));
    EXPECT_EQ(f.getStringWidth(0), 0);
    Font big(u"X", 100, 0);
    EXPECT_EQ(big.getStringSize(u"a", false), Point(60, 104));
    EXPECT_EQ(big.getCapHeightOrAscent(), 70);
    EXPECT_EQ(support->fontsMade, 2);  // once per font
    Font copy(f);
    // The copy was made after f had its platform font, so the two share it. A copy made earlier
    // would get its own on first use.
    EXPECT_EQ(copy.platformFont.get(), f.platformFont.get());

    Font resource(Font::Resource{u"FONT1"}, 12, 0);
    Font plain(u"", 12, 0);
    // Equality leaves the resource name out: both families are empty, so a resource font equals a
    // system font of the same size and style.
    EXPECT_TRUE(resource == plain);
    EXPECT_FALSE(Font(u"Lucida Sans", 12, 0) == Font(u"Lucida Sans", 12, Font::kBold));
    EXPECT_FALSE(Font(u"A", std::nan(""), 0) == Font(u"A", std::nan(""), 0));
}

// Runs without the fixture, whose support object would install a back end. Building the Font
// succeeds; the first measurement is what throws.
TEST(MvUiFont, NoBackEndIsAClearError) {
    Font f(u"Lucida Sans", 10, 0);
    ASSERT_EQ(UiSupport::instance(), nullptr);
    try {
        f.getStringWidth(u"a", true);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No graphics back end for a font");
    }
    EXPECT_THROW(Bitmap(Point(3, 3)), std::runtime_error);
    {
        ScopedTestSupport s(false);
        EXPECT_EQ(UiSupport::instance(), &*s);
        Font g(u"Lucida Sans", 10, 0);
        EXPECT_EQ(g.getCapHeightOrAscent(), 8);  // no cap height: the ascent
    }
    EXPECT_EQ(UiSupport::instance(), nullptr);
}

}  // namespace
