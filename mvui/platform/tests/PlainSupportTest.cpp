// The plain back end, judged by PIL and numpy on the PNGs it draws.
#include <gtest/gtest.h>

#include <fstream>

#include "mvlib/Text.h"
#include "mvui/draw/Brush.h"
#include "mvui/platform/PlainSupport.h"
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;

namespace {

// Draws small scenes through the plain back end and lets Python decide whether the pixels are
// right. A drawing case gets an offscreen context, issues its draw calls and saves the result as a
// PNG in the test's temporary directory; a script then checks that file against a reference it
// builds itself or against fixed bounds. Input pictures are written by a script too, which has to
// run before they are loaded. The last case stands outside the fixture, since it begins by
// requiring that no back end instance exists.
struct PlainFixture : ::testing::Test {
    // Lives as long as the fixture, so contexts and bitmaps local to a test body are released
    // before this reference is.
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new PlainSupport);
    MvTest::TempDir dir;

    MvLib::SharedRef<OffscreenContext> offscreen(double w, double h) {
        return MvLib::SharedRef<OffscreenContext>::adopt(support->createOffscreenContext(Point(w, h)));
    }
    std::string save(OffscreenContext& ctx, const std::string& name) {
        // Drawing ends here, so save comes once per context, after its last draw call.
        ctx.endDraw();
        // The cast is unchecked and holds because the fixture's support is a PlainSupport.
        auto* p = static_cast<PlainBitmap*>(ctx.getBitmap()->getPlatformBitmap());
        const std::string path = (dir / name).string();
        MvTest::writeFile(path, Sys::Gfx::encodePng(p->surface));
        return path;
    }
    // Runs a script that prints "ok" when its checks hold.
    void judge(const std::string& script, const std::vector<std::string>& args) {
        // load gives rows, columns and RGBA channels, widened from bytes to int so that
        // differences can go negative instead of wrapping.
        const std::string prelude =
            "import sys\nimport numpy as np\nfrom PIL import Image\n"
            "def load(p): return np.asarray(Image.open(p).convert('RGBA')).astype(int)\n";
        const MvTest::RunResult r = MvTest::python(prelude + script, args);
        EXPECT_EQ(r.status, 0) << r.err;
        // A script prints the offending pixels in place of "ok", so a failed comparison shows them
        // in the test's output.
        EXPECT_EQ(r.out, "ok\n") << r.err;
    }
    MvLib::SharedRef<Bitmap> picture(const std::string& path) {
        return MvLib::makeRef<Bitmap>(MvLib::FS::FileInfo(MvLib::fromUtf8(path)));
    }
};

TEST_F(PlainFixture, AWidthOneStrokeCoversTheOuterPixels) {
    auto ctx = offscreen(20, 20);
    ctx->setFrameColor(kRedColor);
    // The right and bottom edges are exclusive: the stroke fills rows and columns 0 and 9, not 10.
    // Alpha must be exactly 255, so a line centred on the edge and smeared over two pixels at half
    // strength would fail.
    ctx->drawRect(Rect(0, 0, 10, 10), kDrawStroked);
    judge(R"PY(
a = load(sys.argv[1])[:, :, 3]
want = np.zeros((20, 20), int)
want[0, 0:10] = want[9, 0:10] = want[0:10, 0] = want[0:10, 9] = 255
bad = np.argwhere(a != want)
print('ok' if len(bad) == 0 else bad[:10])
)PY",
          {save(*ctx, "rect.png")});
}

TEST_F(PlainFixture, NinePartsEqualThePartsCutAndTiledByPil) {
    const std::string src = (dir / "nine.png").string();
    // Going through RGB drops the random alpha. With opaque pixels no blending or rounding comes
    // in, and the tiles can be compared exactly.
    judge(R"PY(
rng = np.random.default_rng(3)
Image.fromarray(rng.integers(0, 256, (16, 20, 4), dtype=np.uint8) | np.uint8(0), 'RGBA').convert('RGB').convert('RGBA').save(sys.argv[1])
print('ok')
)PY",
          {src});
    auto img = picture(src);
    ASSERT_EQ(img->getSize(), Point(20, 16));
    // The insets run left, top, right, bottom. They leave a 9 by 9 centre in the 20 by 16 source,
    // while the target's centre is 89 by 33: nine whole tiles and 8 pixels across, three and 6
    // pixels down, so cut tiles are tested as well.
    NinePartTiledBitmap nine(*img, 5, 4, 6, 3);
    auto ctx = offscreen(100, 40);
    nine.draw(*ctx, Rect(0, 0, 100, 40), 0, Point(), 1);
    judge(R"PY(
src = Image.open(sys.argv[1]).convert('RGBA')
W, H, L, T, R, B = 100, 40, 5, 4, 6, 3
sx = [0, L, 20 - R, 20]; sy = [0, T, 16 - B, 16]
dx = [0, L, W - R, W]; dy = [0, T, H - B, H]
out = Image.new('RGBA', (W, H))
for j in range(3):
    for i in range(3):
        part = src.crop((sx[i], sy[j], sx[i + 1], sy[j + 1]))
        pw, ph = part.size
        for y in range(dy[j], dy[j + 1], ph):
            for x in range(dx[i], dx[i + 1], pw):
                tile = part.crop((0, 0, min(pw, dx[i + 1] - x), min(ph, dy[j + 1] - y)))
                out.paste(tile, (x, y))
got = load(sys.argv[2]); want = np.asarray(out).astype(int)
print('ok' if np.array_equal(got, want) else np.argwhere(got != want)[:5])
)PY",
          {src, save(*ctx, "nine-out.png")});
}

TEST_F(PlainFixture, AStripFrameEqualsPilsCrop) {
    const std::string src = (dir / "strip.png").string();
    judge(R"PY(
rng = np.random.default_rng(5)
Image.fromarray(rng.integers(0, 256, (30, 10, 3), dtype=np.uint8), 'RGB').save(sys.argv[1])
print('ok')
)PY",
          {src});
    auto img = picture(src);
    MultiBitmap strip(img.get(), 3);
    auto ctx = offscreen(10, 10);
    // Frames count from zero: 30 rows in 3 frames make 10 each, so frame 1 is rows 10 to 19.
    strip.draw(*ctx, Rect(0, 0, 10, 10), 1, Point(), 1);
    judge(R"PY(
want = np.asarray(Image.open(sys.argv[1]).convert('RGBA').crop((0, 10, 10, 20))).astype(int)
print('ok' if np.array_equal(load(sys.argv[2]), want) else 'differs')
)PY",
          {src, save(*ctx, "frame.png")});
}

TEST_F(PlainFixture, AnArcFrom300To60PassesZero) {
    auto ctx = offscreen(100, 100);
    ctx->setLineWidth(3);
    // The start angle is larger than the end, so the sweep must wrap through 0; the opposite way
    // round would hit the samples at 90, 180 and 270. Angles grow clockwise on screen. The 3-wide
    // line lies inside the rectangle, which puts its middle at radius 50 - 1.5 = 48.5.
    ctx->drawArc(Rect(0, 0, 100, 100), 300, 60, kDrawStroked);
    judge(R"PY(
a = load(sys.argv[1])[:, :, 3]
import math
def at(deg):
    r = math.radians(deg)
    x = 50 + 48.5 * math.cos(r); y = 50 + 48.5 * math.sin(r)
    return a[int(y), int(x)]
inside = [at(d) for d in (0, 330, 30, 300 + 2, 60 - 2)]
outside = [at(d) for d in (90, 180, 270, 75, 285)]
print('ok' if min(inside) > 0 and max(outside) == 0 else (inside, outside))
)PY",
          {save(*ctx, "arc.png")});
}

TEST_F(PlainFixture, VerticalTextShowsInsideItsRectangle) {
    auto ctx = offscreen(60, 120);
    auto f = MvLib::makeRef<Font>(u"DejaVu Sans", 14, 0);
    ctx->setFont(f.get());
    // The offset moves the rectangle to x 20 to 40 and y 10 to 100, the bounds the script checks.
    ctx->setOffset(Point(3, 2));
    ctx->drawStringFormatted(u"HHHHHHHHHH", Rect(17, 8, 37, 98), kLeftText, true);
    judge(R"PY(
a = load(sys.argv[1])[:, :, 3]
ys, xs = np.nonzero(a)
ok = len(xs) > 100 and xs.min() >= 20 and xs.max() < 40 and ys.min() >= 10 and ys.max() < 100
ok = ok and (ys.max() - ys.min()) > 3 * (xs.max() - xs.min())
print('ok' if ok else (len(xs), xs.min(), xs.max(), ys.min(), ys.max()))
)PY",
          {save(*ctx, "vertical.png")});
}

TEST_F(PlainFixture, UnderlineAndStrikethroughFollowTheFontsStyle) {
    auto ctx = offscreen(120, 40);
    auto plain = MvLib::makeRef<Font>(u"DejaVu Sans", 14, 0);
    auto ruled = MvLib::makeRef<Font>(u"DejaVu Sans", 14, Font::kUnderline | Font::kStrikethrough);
    ctx->setFont(plain.get());
    ctx->drawString(u"ace", Point(2, 20), true);
    ctx->setFont(ruled.get());
    // Text and baseline match the plain string, so a fully covered row can come only from the
    // style. The underline is sought below row 20, the strikethrough in rows 12 to 18.
    ctx->drawString(u"ace", Point(60, 20), true);
    // Rows where the ruled text covers its whole width while the plain one
    // leaves gaps: one under the baseline, one through the letters.
    judge(R"PY(
a = load(sys.argv[1])[:, :, 3] > 100
full = lambda x0, x1: [y for y in range(40) if a[y, x0 + 1:x1 - 1].all()]
plain, ruled = full(2, 2 + int(sys.argv[2])), full(60, 60 + int(sys.argv[2]))
print('ok' if plain == [] and any(y > 20 for y in ruled) and any(12 <= y <= 18 for y in ruled) else (plain, ruled))
)PY",
          {save(*ctx, "ruled.png"), std::to_string(int(plain->getStringWidth(u"ace", true)))});
}

TEST_F(PlainFixture, AShearedPathMatchesPilsAffineTransform) {
    auto ctx = offscreen(80, 60);
    ctx->setFillColor(kWhiteColor);
    // Hard edges suit the reference, which PIL samples by nearest neighbour.
    ctx->setDrawMode(kAliasing);
    auto path = MvLib::SharedRef<GraphicsPath>::adopt(ctx->createGraphicsPath());
    path->moveTo(Point(10, 10));
    path->lineTo(Point(40, 10));
    path->lineTo(Point(40, 40));
    path->lineTo(Point(10, 40));
    path->closeFigure();
    Transform t;
    t.m11 = 1.0;
    // m12 and m21 differ, so swapping them would show. Corner (10, 10) lands at (19, 10.5) and
    // (40, 40) at (64, 48), inside the context. The area is 900 * 0.875 = 787.5 pixels, hence the
    // script's floor of 700.
    t.m12 = 0.25;
    t.m21 = 0.5;
    t.m22 = 1.0;
    t.dx = 4;
    t.dy = -2;
    ctx->drawGraphicsPath(*path, kPathFilled, &t);
    judge(R"PY(
m11, m12, m21, m22, dx, dy = 1.0, 0.25, 0.5, 1.0, 4, -2
base = Image.new('L', (80, 60)); base.paste(255, (10, 10, 40, 40))
# PIL maps output to input: invert x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
M = np.linalg.inv(np.array([[m11, m21, dx], [m12, m22, dy], [0, 0, 1]]))
ref = base.transform((80, 60), Image.AFFINE, tuple(M[:2].flatten()), Image.NEAREST, fillcolor=0)
want = np.asarray(ref).astype(int) > 127
got = load(sys.argv[1])[:, :, 3] > 127
diff = np.count_nonzero(want != got)
print('ok' if want.sum() > 700 and diff <= 0.04 * want.sum() else (diff, want.sum()))
)PY",
          {save(*ctx, "sheared.png")});
}

TEST_F(PlainFixture, GlobalAlphaHalvesAFill) {
    auto ctx = offscreen(10, 10);
    ctx->setFillColor(kRedColor);
    // Half of 255 is 127.5, so either neighbour passes. Red must still be near 255, because PNG
    // stores colour not multiplied by alpha.
    ctx->setGlobalAlpha(0.5f);
    ctx->drawRect(Rect(0, 0, 10, 10), kDrawFilled);
    judge(R"PY(
a = load(sys.argv[1])
print('ok' if np.all(np.abs(a[:, :, 3] - 127.5) <= 1) and np.all(a[:, :, 0] >= 254) else a[0, 0])
)PY",
          {save(*ctx, "alpha.png")});
}

TEST_F(PlainFixture, BitmapsRefuseBadSizesByName) {
    EXPECT_THROW(support->createBitmap(Point(16385, 10)), std::runtime_error);
    auto empty = MvLib::SharedRef<PlatformBitmap>::adopt(support->createBitmap(Point(0, 0)));
    EXPECT_EQ(empty->getSize(), Point(0, 0));
    // Fractional sides round up: 3.2 becomes 4.
    auto bmp = MvLib::SharedRef<PlatformBitmap>::adopt(support->createBitmap(Point(3.2, 4)));
    EXPECT_EQ(bmp->getSize(), Point(4, 4));
    // A PNG header that claims a side over the limit.
    const std::string big = (dir / "huge.png").string();
    // The header claims 20000 by 1 pixels and its checksums are right, but no pixel data follows.
    judge(R"PY(
import struct, zlib
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 20000, 1, 8, 6, 0, 0, 0)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
print('ok')
)PY",
          {big});
    // The message has to name the file that was refused.
    const std::string e = MvTest::errorOf([&] { picture(big); });
    EXPECT_NE(e.find("huge.png"), std::string::npos) << e;
    EXPECT_NE(MvTest::errorOf([&] { picture((dir / "missing.png").string()); }), "(no error)");
}

TEST(MvUiPlainSupport, AcquireSharesOneBackEndUntilTheLastReference) {
    // A reference still held by an earlier test in the same process would stop this one here.
    ASSERT_EQ(UiSupport::instance(), nullptr);
    MvLib::SharedRef<UiSupport> a = UiSupport::acquire();
    MvLib::SharedRef<UiSupport> b = UiSupport::acquire();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(dynamic_cast<PlainSupport*>(a.get()), nullptr);
    // Just a and b are counted; the shared instance pointer adds no reference, or dropping both
    // would not clear it.
    EXPECT_EQ(a->refCount(), 2);
    a = nullptr;
    b = nullptr;
    EXPECT_EQ(UiSupport::instance(), nullptr);
    // Acquiring works again after the last release, and c then stays alive for the font
    // measurements below.
    MvLib::SharedRef<UiSupport> c = UiSupport::acquire();
    EXPECT_NE(c.get(), nullptr);
    EXPECT_EQ(UiSupport::instance(), c.get());
    // Fonts measure through the drawing layer.
    Font f(u"DejaVu Sans", 20, 0);
    // Loose bounds, since exact metrics depend on the font that is found.
    EXPECT_GT(f.getStringWidth(u"abc", true), 20);
    EXPECT_GT(f.getPlatformFont().getCapHeight(), 10);
    EXPECT_LT(f.getPlatformFont().getCapHeight(), 20);
}

}  // namespace
