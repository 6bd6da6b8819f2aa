// The drawing interface's state and composite operations, on the recording
// context of the test support.
#include <gtest/gtest.h>

#include "mvui/draw/Brush.h"
#include "mvui/draw/DrawContext.h"
#include "mvui/testing/Recording.h"

using namespace MvUi;
using namespace MvUiTest;

namespace {

// The test back end is declared first, so it outlives the context built over it.
struct DrawContextFixture : ::testing::Test {
    ScopedTestSupport support;
    MvLib::SharedRef<RecordingContext> ctx =
        MvLib::SharedRef<RecordingContext>::adopt(new RecordingContext(Rect(0, 0, 200, 100)));
};

TEST_F(DrawContextFixture, InitialAndDefaultState) {
    // A bare state has not been through initState, so its clip is empty, its line dotted and its
    // font null. The context checked further down shows the values that initState sets.
    DrawContextState fresh(Rect(0, 0, 5, 5));
    EXPECT_EQ(fresh.clipRect, Rect());
    EXPECT_EQ(fresh.lineStyle, kLineDotted);
    EXPECT_EQ(fresh.drawMode, kAntiAliasing);
    EXPECT_EQ(fresh.frameColor, kTransparentColor);
    EXPECT_EQ(fresh.lineWidth, 0);
    EXPECT_FALSE(fresh.font);

    EXPECT_EQ(ctx->frameColor, kWhiteColor);
    EXPECT_EQ(ctx->fillColor, kBlackColor);
    EXPECT_EQ(ctx->fontColor, kWhiteColor);
    EXPECT_EQ(ctx->lineStyle, kLineSolid);
    EXPECT_EQ(ctx->lineWidth, 1.0);
    EXPECT_EQ(ctx->drawMode, kAliasing);
    EXPECT_EQ(ctx->clipRect, Rect(0, 0, 200, 100));
    EXPECT_EQ(ctx->font.get(), &kDefaultFont);
    EXPECT_EQ(kDefaultFont.family, u"Lucida Sans");
    EXPECT_EQ(kDefaultFont.size, 12);
}

TEST_F(DrawContextFixture, OffsetClipAndPen) {
    ctx->setOffset(Point(10, 20));
    ctx->setClipRect(Rect(0, 0, 50, 50));
    EXPECT_EQ(ctx->clipRect, Rect(10, 20, 60, 70));  // device
    ctx->setClipRect(Rect(100, 0, 120, 10));         // replaces, no intersection
    EXPECT_EQ(ctx->clipRect, Rect(110, 20, 130, 30));
    ctx->setOffset(Point(0, 0));
    // getClipRect takes the current offset off the device clip. With the offset now zero both are
    // the same, which shows that setOffset left the stored clip alone.
    EXPECT_EQ(ctx->getClipRect(), Rect(110, 20, 130, 30));  // the clip did not move
    ctx->resetClipRect();
    EXPECT_EQ(ctx->clipRect, Rect(0, 0, 200, 100));
    EXPECT_TRUE(ctx->isPointInClip(Point(0, 0)));
    // The right edge is exclusive: x = 199 would still be inside, 200 is not.
    EXPECT_FALSE(ctx->isPointInClip(Point(200, 5)));

    ctx->setOffset(Point(5, 5));
    ctx->moveTo(Point(1, 1));
    ctx->lineTo(Point(3, 1));
    ASSERT_EQ(ctx->calls.size(), 1u);
    // The pen was stored as (1, 1) + (5, 5), and lineTo adds the same offset to its end point
    // before moving the pen there.
    EXPECT_EQ(ctx->calls[0].points, (std::vector<Point>{Point(6, 6), Point(8, 6)}));
    EXPECT_EQ(ctx->penPosition, Point(8, 6));
}

TEST_F(DrawContextFixture, ConcatClipsIntersectAndRestore) {
    ctx->setOffset(Point(10, 10));
    {
        ConcatClip a(*ctx, Rect(0, 0, 100, 50));
        EXPECT_EQ(ctx->clipRect, Rect(10, 10, 110, 60));
        {
            ConcatClip b(*ctx, Rect(50, 20, 300, 300));
            // In device coordinates the inner rectangle is (60, 30, 310, 310); cutting it with the
            // outer clip (10, 10, 110, 60) leaves this.
            EXPECT_EQ(ctx->clipRect, Rect(60, 30, 110, 60));
            {
                // Wholly outside: empty, collapsed, nothing is drawn through it.
                ConcatClip c(*ctx, Rect(500, 500, 600, 600));
                EXPECT_TRUE(ctx->clipRect.isEmpty());
                EXPECT_GE(ctx->clipRect.right, ctx->clipRect.left);
                EXPECT_GE(ctx->clipRect.bottom, ctx->clipRect.top);
                auto bmp = testBitmap(10, 10);
                // With the offset this lands on (70, 40, 80, 50), inside the clip of b, so it is
                // the collapsed clip of c that stops the drawing.
                bmp->draw(*ctx, Rect(60, 30, 70, 40), 0, Point(), 1);
                EXPECT_TRUE(ctx->of("drawBitmap").empty());
            }
            EXPECT_EQ(ctx->clipRect, Rect(60, 30, 110, 60));
        }
        EXPECT_EQ(ctx->clipRect, Rect(10, 10, 110, 60));
    }
    // The clip was saved in user coordinates as (-10, -10, 190, 90). Setting it again gives the
    // old device clip because the offset is still (10, 10); a ConcatClip relies on the offset
    // being the same at both ends of its scope.
    EXPECT_EQ(ctx->clipRect, Rect(0, 0, 200, 100));
}

TEST_F(DrawContextFixture, StateSaverRestoresInOrder) {
    auto big = MvLib::makeRef<Font>(u"Other", 30, 0);
    {
        DrawContextStateSaver saver(*ctx);
        ctx->setOffset(Point(3, 3));
        ctx->setClipRect(Rect(0, 0, 1, 1));
        ctx->setFont(big.get());
        ctx->setLineWidth(7);
        ctx->setFillColor(kRedColor);
        ctx->setGlobalAlpha(0.25f);
        ctx->moveTo(Point(9, 9));
        // Forgets the setter calls made so far, so that the list holds just those of the saver's
        // destructor.
        ctx->setters.clear();
    }
    // Surface, clip and offset are missing here because the saver assigns them directly. The
    // setters run even for values that did not change, such as the line style.
    EXPECT_EQ(ctx->setters,
              (std::vector<std::string>{"setFont", "setFontColor", "setLineWidth", "setFrameColor",
                                        "setFillColor", "setLineStyle", "setDrawMode", "setGlobalAlpha"}));
    EXPECT_EQ(ctx->offset, Point(0, 0));
    EXPECT_EQ(ctx->clipRect, Rect(0, 0, 200, 100));
    EXPECT_EQ(ctx->font.get(), &kDefaultFont);
    EXPECT_EQ(ctx->lineWidth, 1);
    EXPECT_EQ(ctx->fillColor, kBlackColor);
    EXPECT_EQ(ctx->globalAlpha, 1.0f);
    // moveTo added the offset (3, 3) in force at the time: 9 + 3 = 12.
    EXPECT_EQ(ctx->penPosition, Point(12, 12));  // the pen is not restored
}

TEST_F(DrawContextFixture, DrawPointLeavesTheState) {
    ctx->setLineWidth(3);
    ctx->setFrameColor(kBlueColor);
    ctx->moveTo(Point(40, 40));
    // The offset changes after moveTo, so the pen stays at device (40, 40) while the point moves
    // to (5 + 1, 6 + 2) = (6, 8).
    ctx->setOffset(Point(1, 2));
    ctx->drawPoint(Point(5, 6), kRedColor);
    ASSERT_EQ(ctx->calls.size(), 1u);
    // The point is recorded as a line one pixel long, drawn with width 1 and the given colour,
    // after which the old width, colour and pen return.
    EXPECT_EQ(ctx->calls[0].points, (std::vector<Point>{Point(6, 8), Point(7, 8)}));
    EXPECT_EQ(ctx->calls[0].frameColor, kRedColor);
    EXPECT_EQ(ctx->calls[0].lineWidth, 1);
    EXPECT_EQ(ctx->lineWidth, 3);
    EXPECT_EQ(ctx->frameColor, kBlueColor);
    EXPECT_EQ(ctx->penPosition, Point(40, 40));
}

TEST_F(DrawContextFixture, DrawBitmapAtIsOneScaledCallAndAlphaZeroDrawsNothing) {
    auto bmp = testBitmap(64, 64);
    ctx->setOffset(Point(2, 3));
    ctx->drawBitmapAt(*bmp, Rect(10, 10, 30, 20), Point(5, 7), 0.5f);
    ASSERT_EQ(ctx->calls.size(), 1u);
    const Call& c = ctx->calls[0];
    EXPECT_EQ(c.op, "drawBitmap");
    EXPECT_EQ(c.rect, Rect(12, 13, 32, 23));
    // The source takes the destination's size, 20 × 10, starting from (5, 7), so nothing is
    // scaled. The offset moves the destination but not the source, which is in bitmap pixels.
    EXPECT_EQ(c.src, Rect(5, 7, 25, 17));
    EXPECT_EQ(c.alpha, 0.5f);
    ctx->calls.clear();
    ctx->drawBitmapAt(*bmp, Rect(0, 0, 5, 5), Point(), 0);
    // Either factor alone is enough: first the call's alpha is 0, now the global one, with the
    // call's alpha at 1.
    ctx->setGlobalAlpha(0);
    ctx->drawBitmapAt(*bmp, Rect(0, 0, 5, 5), Point(), 1);
    EXPECT_TRUE(ctx->calls.empty());
}

TEST_F(DrawContextFixture, TextInARectangleSitsOnTheBaseline) {
    // Test font: advance 0.6 × size, cap height 0.7 × size.
    auto f = MvLib::makeRef<Font>(u"Face", 10, 0);
    ctx->setFont(f.get());
    ctx->setOffset(Point(1, 1));
    struct Case {
        TextAlign align;
        double x;
    };
    // "abcd" is 24 wide; the rectangle (10, 0, 110, 30): h 30, c 7.
    // Baseline 30 − floor(23 / 2) = 19.
    for (const Case& k : {Case{kLeftText, 10}, Case{kCenterText, 10 + 50 - 12}, Case{kRightText, 110 - 24}}) {
        ctx->calls.clear();
        ctx->drawString(u"abcd", Rect(10, 0, 110, 30), k.align, true);
        ASSERT_EQ(ctx->calls.size(), 1u);
        // The extra 1 on each axis is the context's offset, as calls are recorded in device
        // coordinates.
        EXPECT_EQ(ctx->calls[0].points[0], Point(k.x + 1, 19 + 1)) << k.align;
        EXPECT_EQ(ctx->calls[0].clip, Rect(11, 1, 111, 31));  // cut at the rectangle
    }
    // The cut at the rectangle lasted for each call alone; the clip from before is back.
    EXPECT_EQ(ctx->clipRect, Rect(0, 0, 200, 100));
    EXPECT_EQ(ctx->getStringWidth(u"abcd", true), 24);
    EXPECT_EQ(ctx->getStringWidth(u"", true), 0);

    // Nothing for an empty text or without a font.
    ctx->calls.clear();
    ctx->drawString(u"", Rect(0, 0, 10, 10), kLeftText, true);
    // Without a font both forms of drawString return quietly and the width is 0, so callers need
    // no font check.
    ctx->setFont(nullptr);
    ctx->drawString(u"x", Rect(0, 0, 10, 10), kLeftText, true);
    ctx->drawString(u"x", Point(0, 0), true);
    EXPECT_TRUE(ctx->calls.empty());
    EXPECT_EQ(ctx->getStringWidth(u"x", true), 0);
}

TEST(MvUiDrawContextText, WithoutCapHeightTheSizeCounts) {
    // The fixture's test font has a cap height, so this case builds its own back end without one.
    ScopedTestSupport support(false);
    auto ctx = MvLib::SharedRef<RecordingContext>::adopt(new RecordingContext(Rect(0, 0, 200, 100)));
    auto f = MvLib::makeRef<Font>(u"Face", 12, 0);
    ctx->setFont(f.get());
    ctx->drawString(u"ab", Rect(0, 10, 50, 40), kLeftText, true);
    // 40 − floor((30 − 12) × 2 / 3) = 28.
    ASSERT_EQ(ctx->calls.size(), 1u);
    EXPECT_EQ(ctx->calls[0].points[0], Point(0, 28));
}

TEST_F(DrawContextFixture, VerticalTextTurnsAboutTheCentre) {
    auto f = MvLib::makeRef<Font>(u"Face", 10, 0);
    ctx->setFont(f.get());
    ctx->setOffset(Point(5, 5));
    // r = (20, 10, 40, 90): W 20, H 80.
    ctx->drawStringFormatted(u"ab", Rect(20, 10, 40, 90), kLeftText, true);
    ASSERT_EQ(ctx->calls.size(), 3u);
    EXPECT_EQ(ctx->calls[0].op, "rotate");
    // The centre is given in device coordinates, hence the offset of 5 on both axes.
    EXPECT_EQ(ctx->calls[0].points[0], Point(20 + 10 + 5, 10 + 10 + 5));
    const Call& s = ctx->calls[1];
    EXPECT_EQ(s.op, "drawString");
    EXPECT_EQ(s.rotation, 90);
    // Drawn in R = (20, 10, 100, 30): baseline 30 − floor(13 / 2) = 24.
    EXPECT_EQ(s.points[0], Point(25, 29));
    // The clip: r's, exchanged about its top-left corner, then cut by R.
    EXPECT_EQ(s.clip, Rect(25, 15, 105, 35));
    EXPECT_EQ(ctx->calls[2].op, "resetTransform");
    EXPECT_EQ(ctx->clipRect, Rect(0, 0, 200, 100));

    ctx->calls.clear();
    ctx->setClipRect(Rect(0, 0, 30, 60));
    ctx->drawStringVariant(u"ab", Point(7, 8), true);
    ASSERT_EQ(ctx->calls.size(), 3u);
    // The turn is about the text's own start point, so that point stays where it is and the text
    // is drawn from the same coordinates.
    EXPECT_EQ(ctx->calls[0].points[0], Point(12, 13));
    EXPECT_EQ(ctx->calls[1].points[0], Point(12, 13));
    // The device clip (5, 5, 35, 65) is 30 × 60; with its sides exchanged about the top-left
    // corner it becomes 60 × 30 for the turned drawing.
    EXPECT_EQ(ctx->calls[1].clip, Rect(5, 5, 65, 35));
    EXPECT_EQ(ctx->getClipRect(), Rect(0, 0, 30, 60));
}

TEST_F(DrawContextFixture, RotateScopeAndRoundRectPath) {
    ctx->setOffset(Point(3, 4));
    {
        RotateScope r(*ctx, Point(10, 10));
        // The scope adds the offset itself, (10, 10) + (3, 4), because rotate expects a device
        // point. Its destructor then resets the transform.
        EXPECT_EQ(ctx->calls.back().points[0], Point(13, 14));
    }
    EXPECT_EQ(ctx->calls.back().op, "resetTransform");
    // The rectangle comes with left and right swapped and is normalised to (0, 0, 10, 20). With
    // radius 2 the figure starts at 10 − 2 = 8 and each arc's rectangle is 4 × 4. The offset (3,
    // 4) does not show, since paths hold user coordinates.
    auto path = MvLib::SharedRef<GraphicsPath>::adopt(ctx->createRoundRectPath(Rect(10, 0, 0, 20), 2));
    auto* t = static_cast<TestPath*>(path.get());
    EXPECT_EQ(t->ops, (std::vector<std::string>{"M 8,0", "A 6,0,10,4 270 360", "A 6,16,10,20 0 90",
                                                "A 0,16,4,20 90 180", "A 0,0,4,4 180 270", "Z"}));
}

TEST_F(DrawContextFixture, OffscreenCopyDrawsItsBitmap) {
    // The caller owns the one reference to the returned context, so it is adopted rather than
    // counted again.
    auto off = MvLib::SharedRef<OffscreenContext>::adopt(support->createOffscreenContext(Point(30, 20)));
    ASSERT_TRUE(off->getBitmap());
    EXPECT_EQ(off->getBitmap()->refCount(), 1);  // the context holds the only reference
    EXPECT_EQ(off->surfaceRect, Rect(0, 0, 30, 20));
    EXPECT_FALSE(off->windowTarget);
    off->copyTo(*ctx, Rect(5, 5, 35, 25), Point(0, 0));
    ASSERT_EQ(ctx->calls.size(), 1u);
    // A recorded call keeps the platform bitmap, not the Bitmap around it, so that is what must be
    // compared.
    EXPECT_EQ(ctx->calls[0].bitmap, off->getBitmap()->getPlatformBitmap());
    EXPECT_EQ(ctx->calls[0].src, Rect(0, 0, 30, 20));
}

}  // namespace
