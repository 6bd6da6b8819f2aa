// The adapter's bitmaps: decoded pixels against PIL's, how often they are
// decoded and uploaded, the device bitmap cache's lifetimes, and the
// pixels drawn from them.
#include <gtest/gtest.h>

#include <cstdio>

#include "mvlib/Text.h"
#include "mvui/draw/Brush.h"
#include "mvui/platform/d2d/D2DSupport.h"
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;

namespace {

// Bitmaps are constructed in these tests without being handed a back end, yet must come out as
// D2DBitmap, so the support made here has to exist before the first of them. As a fixture member
// it also outlives the bitmaps and contexts local to a test body, whose destructors drop their
// entries in its device bitmap cache.
struct Bitmaps : ::testing::Test {
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    MvTest::TempDir dir;
    D2DSupport& d2d() { return static_cast<D2DSupport&>(*support); }

    // PIL writes the file; the script's lines end in a save to sys.argv[1].
    std::string make(const std::string& name, const std::string& script) {
        const std::string path = (dir / name).string();
        const MvTest::RunResult r = MvTest::python("import sys\nfrom PIL import Image\n" + script, {path});
        // A failed script is recorded with its error output and the path is returned all the same,
        // because the fatal ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }
    static MvLib::FS::FileInfo file(const std::string& path) {
        return MvLib::FS::FileInfo(MvLib::fromUtf8(path));
    }
    // The cast is unchecked: it holds because the fixture's support makes the platform bitmaps.
    // The result is borrowed from the bitmap and must not outlive it.
    static D2DBitmap& of(Bitmap& b) { return static_cast<D2DBitmap&>(*b.getPlatformBitmap()); }
    // Premultiplied 0xAARRGGBB as "a r g b" lines, row by row.
    static std::string dump(const Sys::Gfx::Surface& s) {
        std::string out;
        // Pending drawing has to reach the pixel memory before it is read directly.
        s.flush();
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                const std::uint32_t p = s.pixel(x, y);
                // Four numbers of at most three digits, three spaces, the newline and the
                // terminator need 17 bytes. A pixel 0x80402010 gives "128 64 32 16".
                char b[40];
                std::snprintf(b, sizeof b, "%u %u %u %u\n", p >> 24, (p >> 16) & 255, (p >> 8) & 255,
                              p & 255);
                out += b;
            }
        return out;
    }
    MvLib::SharedRef<DrawContext> windowContext(Sys::Gfx::Surface& s) {
        // The reference that createDrawContext returns is taken over, not counted again. Callers
        // declare the surface before the context, so that the context is destroyed first.
        return MvLib::SharedRef<DrawContext>::adopt(
            support->createDrawContext(nullptr, s.cairo(), Rect(0, 0, s.width(), s.height()), true));
    }
};

// Four alpha levels and colours: the premultiplied copy equals PIL's
// premultiplied image within a rounding step.
const char kAlphaPng[] =
    "im = Image.new('RGBA', (4, 3))\n"
    "for y in range(3):\n"
    "    for x in range(4):\n"
    "        im.putpixel((x, y), (40 + 60 * x, 200 - 50 * y, 90, [0, 64, 128, 255][x]))\n"
    "im.save(sys.argv[1])\n";

// PIL's RGBa mode is premultiplied but puts alpha last, so the script moves it to the front to
// match dump. Pixel (1, 0) has red 100 and alpha 64: 100 * 64 / 255 is 25.1, and the tolerance of
// 1 lets the two sides round such values differently.
TEST_F(Bitmaps, APngWithAlphaDecodesToPilsPremultipliedPixels) {
    const std::string png = make("alpha.png", kAlphaPng);
    Bitmap b(file(png));
    EXPECT_EQ(b.getSize(), Point(4, 3));
    const std::string ours = (dir / "ours.txt").string();
    MvTest::writeFile(ours, dump(of(b).createHBITMAP()));
    const MvTest::RunResult r = MvTest::python(
        "import sys\nimport numpy as np\nfrom PIL import Image\n"
        "p = np.asarray(Image.open(sys.argv[1]).convert('RGBa')).astype(int)\n"
        "ours = np.loadtxt(sys.argv[2], dtype=int).reshape(3, 4, 4)\n"
        "want = np.stack([p[:, :, 3], p[:, :, 0], p[:, :, 1], p[:, :, 2]], axis=2)\n"
        "d = np.abs(ours - want).max()\nprint('ok' if d <= 1 else d)\n",
        {png, ours});
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

TEST_F(Bitmaps, DrawnOverAColourTheColourShowsThroughAsPilComposites) {
    const std::string png = make("alpha.png", kAlphaPng);
    Bitmap b(file(png));
    Sys::Gfx::Surface s(4, 3);
    {
        // The context lives in its own block, so it is gone before the surface is encoded.
        auto ctx = windowContext(s);
        ctx->beginDraw();
        ctx->setFillColor(Color(0, 0, 255, 255));
        ctx->drawRect(Rect(0, 0, 4, 3), kDrawFilled);
        ctx->drawBitmap(b, Rect(0, 0, 4, 3), Rect(0, 0, 4, 3), 1);
        ctx->endDraw();
    }
    const std::string out = (dir / "over.png").string();
    MvTest::writeFile(out, Sys::Gfx::encodePng(s));
    // Column 0 has alpha 0, so blue must stay exactly 255 there. In column 1, with alpha 64, blue
    // becomes about 90 * 64 / 255 + 191 = 214. The tolerance of 2 leaves room for rounding in the
    // premultiplication and again in the blend.
    const MvTest::RunResult r = MvTest::python(
        "import sys\nimport numpy as np\nfrom PIL import Image\n"
        "top = Image.open(sys.argv[1]).convert('RGBA')\n"
        "want = np.asarray(Image.alpha_composite(Image.new('RGBA', top.size, (0, 0, 255, 255)), "
        "top)).astype(int)\n"
        "ours = np.asarray(Image.open(sys.argv[2]).convert('RGBA')).astype(int)\n"
        "d = np.abs(ours - want).max()\nprint('ok' if d <= 2 and ours[0, 0, 2] == 255 else d)\n",
        {png, out});
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

TEST_F(Bitmaps, PngBmpAndJpegFilesGiveTheirSizeAndTheCopyIsTopDown) {
    // Three columns red, green, blue on top; white below.
    const std::string rows =
        "im = Image.new('RGB', (3, 2), (255, 255, 255))\n"
        "for x, c in enumerate([(255, 0, 0), (0, 255, 0), (0, 0, 255)]): im.putpixel((x, 0), c)\n";
    // Both formats are lossless, so exact colours can be compared. BMP files usually store the
    // bottom row first, which makes them the case where a copy that is not turned over would show
    // white in row 0.
    for (const char* ext : {"png", "bmp"}) {
        Bitmap b(file(make(std::string("rows.") + ext, rows + "im.save(sys.argv[1])\n")));
        const Sys::Gfx::Surface copy = of(b).createHBITMAP();
        // Fatal checks come first, since reading pixels of an empty or smaller copy would be out
        // of bounds.
        ASSERT_TRUE(copy) << ext;
        ASSERT_EQ(copy.width(), 3);
        ASSERT_EQ(copy.height(), 2);
        EXPECT_EQ(copy.pixel(0, 0), 0xffff0000u) << ext;
        EXPECT_EQ(copy.pixel(1, 0), 0xff00ff00u) << ext;
        EXPECT_EQ(copy.pixel(2, 0), 0xff0000ffu) << ext;
        EXPECT_EQ(copy.pixel(1, 1), 0xffffffffu) << ext;
    }
    // JPEG is lossy, so the size is compared and the colours are not.
    Bitmap jpeg(file(make("big.jpg", "Image.new('RGB', (37, 21), (9, 9, 9)).save(sys.argv[1])\n")));
    EXPECT_EQ(jpeg.getSize(), Point(37, 21));
    EXPECT_EQ(Bitmap(Point(0, 5)).getPlatformBitmap()->getSize(), Point(0, 5));
    // An empty bitmap is valid and keeps its size, but its copy is a null surface. The reference
    // from makeRef lasts to the end of the expression, which gives the helper an object it can
    // bind to.
    EXPECT_FALSE(of(*MvLib::makeRef<Bitmap>(Point(0, 5))).createHBITMAP());
}

// The text after the last colon tells the failing step: the constructor for a file that cannot be
// opened or a size that is refused, init for content that is not a readable image.
TEST_F(Bitmaps, AMissingFileAndAFileThatIsNoImageFailInOurWords) {
    EXPECT_EQ(MvTest::errorOf([&] { Bitmap b(file((dir / "none.png").string())); }),
              "System call failed, mvui/platform/d2d/D2DBitmap:MvUi::D2DBitmap::D2DBitmap");
    const std::string text = (dir / "text.png").string();
    MvTest::writeFile(text, std::string("no picture here"));
    EXPECT_EQ(MvTest::errorOf([&] { Bitmap b(file(text)); }),
              "System call failed, mvui/platform/d2d/D2DBitmap:MvUi::D2DBitmap::init");
    // Six bytes are just the signature of a GIF, without the screen size that follows it, so
    // recognising the format is not enough to succeed.
    const std::string bytes = "GIF89a";
    MvLib::InputData data(u"gif", bytes.data(), 6);
    EXPECT_EQ(MvTest::errorOf([&] { Bitmap b(data); }),
              "System call failed, mvui/platform/d2d/D2DBitmap:MvUi::D2DBitmap::init");
    EXPECT_EQ(MvTest::errorOf([&] { Bitmap b(Point(20000, 4)); }),
              "System call failed, mvui/platform/d2d/D2DBitmap:MvUi::D2DBitmap::D2DBitmap");
}

TEST_F(Bitmaps, AFileIsDecodedOnceAndInputDataOncePerTargetUntilItIsInMemory) {
    const std::string png = make("alpha.png", kAlphaPng);
    Sys::Gfx::Surface s1(8, 8), s2(8, 8);
    auto w1 = windowContext(s1), w2 = windowContext(s2);
    auto drawBoth = [&](Bitmap& b) {
        // Each target is visited twice with the other one in between, so the second round shows
        // whether both device bitmaps stay cached side by side.
        for (DrawContext* c : {w1.get(), w2.get(), w1.get(), w2.get()})
            c->drawBitmap(b, Rect(0, 0, 4, 3), Rect(0, 0, 4, 3), 1);
    };

    // The decode counter is static and keeps counting across tests, so differences are compared
    // and not absolute values.
    int before = D2DBitmap::decodes();
    Bitmap fromFile(file(png));
    EXPECT_EQ(D2DBitmap::decodes(), before + 1);
    int uploads = d2d().uploads();
    drawBoth(fromFile);
    EXPECT_EQ(D2DBitmap::decodes(), before + 1);
    // Four draws on two targets cost two uploads, both from the pixels decoded at construction.
    EXPECT_EQ(d2d().uploads(), uploads + 2);

    // The bytes of a block the caller frees right after.
    auto bytes = std::make_unique<std::vector<unsigned char>>(MvTest::readFile(png));
    auto data = std::make_unique<MvLib::InputData>(u"block", bytes->data(), std::uint32_t(bytes->size()));
    before = D2DBitmap::decodes();
    Bitmap fromData(*data);
    data.reset();
    // The block is zeroed before it is freed, so a bitmap that still read the caller's memory
    // could not pass by finding the old bytes there.
    std::fill(bytes->begin(), bytes->end(), 0);
    bytes.reset();
    EXPECT_EQ(fromData.getSize(), Point(4, 3));
    // The size is known without a decode being counted.
    EXPECT_EQ(D2DBitmap::decodes(), before);
    uploads = d2d().uploads();
    drawBoth(fromData);
    // Until the pixels are held in memory, each new target's device bitmap costs a decode of its
    // own; the second round of draws costs none.
    EXPECT_EQ(D2DBitmap::decodes(), before + 2);
    EXPECT_EQ(d2d().uploads(), uploads + 2);
    EXPECT_EQ(d2d().deviceBitmapCount(&of(fromData)), 2u);

    // In memory: the device bitmaps of the decoder's pixels are forgotten.
    IWICBitmap* wic = nullptr;
    // Acquiring the bitmap decodes a third time, now into memory, and that copy becomes the
    // bitmap's source.
    ASSERT_TRUE(of(fromData).acquireWicBitmap(&wic));
    EXPECT_EQ(D2DBitmap::decodes(), before + 3);
    EXPECT_EQ(d2d().deviceBitmapCount(&of(fromData)), 0u);
    EXPECT_EQ(static_cast<IWICBitmapSource*>(wic), of(fromData).source());
    // The caller owns one reference and gives it back. The draws below still work, as the bitmap
    // holds its own.
    wic->Release();
    drawBoth(fromData);
    EXPECT_EQ(D2DBitmap::decodes(), before + 3);
    // Two uploads from before and two new ones, because the cached device bitmaps were dropped;
    // the pixels in memory spare another decode.
    EXPECT_EQ(d2d().uploads(), uploads + 4);
    s1.flush();
    // Column 3 is opaque, with red 40 + 60 * 3 = 220, so drawing it repeatedly leaves the same
    // value.
    EXPECT_EQ(s1.pixel(3, 0), Sys::Gfx::premultiply(220, 200, 90, 255));
}

TEST_F(Bitmaps, ClosingAWindowDropsOnlyItsDeviceBitmapAndTheBitmapDropsAll) {
    auto b = MvLib::makeRef<Bitmap>(Point(4, 4));
    // Taken while the bitmap lives; after its release the pointer serves as a map key and is not
    // dereferenced.
    const D2DBitmap* key = &of(*b);
    Sys::Gfx::Surface s1(8, 8), s2(8, 8);
    auto w1 = windowContext(s1), w2 = windowContext(s2);
    w1->drawBitmap(*b, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), 1);
    w2->drawBitmap(*b, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), 1);
    const auto* t2 = static_cast<D2DDrawContext&>(*w2).renderTarget();
    EXPECT_EQ(d2d().deviceBitmapCount(key), 2u);
    // Dropping the last reference destroys the context and its render target, which takes that
    // target's device bitmap out of the cache.
    w1 = nullptr;
    EXPECT_EQ(d2d().deviceBitmapCount(key), 1u);
    EXPECT_EQ(d2d().deviceBitmapCount(t2), 1u);
    // An empty entry stays until the bitmap goes.
    w2 = nullptr;
    EXPECT_TRUE(d2d().hasEntry(key));
    b = nullptr;
    EXPECT_FALSE(d2d().hasEntry(key));
}

TEST_F(Bitmaps, ABitmapThatCannotBeDecodedDrawsNothingAndStoresNothing) {
    // The header is whole, the image data cut off.
    std::vector<unsigned char> png = MvTest::readFile(make("alpha.png", kAlphaPng));
    // The PNG signature takes 8 bytes and the header chunk 25, so 33 bytes give the size; the 7
    // that remain end inside the next chunk's length and type.
    png.resize(40);
    MvLib::InputData data(u"cut", png.data(), std::uint32_t(png.size()));
    Bitmap b(data);
    EXPECT_EQ(b.getSize(), Point(4, 3));
    Sys::Gfx::Surface s(8, 8);
    auto w = windowContext(s);
    w->drawBitmap(b, Rect(0, 0, 4, 3), Rect(0, 0, 4, 3), 1);
    EXPECT_EQ(d2d().deviceBitmapCount(&of(b)), 0u);
    s.flush();
    // This pixel is opaque in the whole picture, so a zero here proves that nothing was drawn.
    EXPECT_EQ(s.pixel(3, 0), 0u);
    IWICBitmap* wic = nullptr;
    EXPECT_FALSE(of(b).acquireWicBitmap(&wic));
    EXPECT_EQ(wic, nullptr);
}

TEST_F(Bitmaps, OpacityAndGlobalAlphaMultiplyAndTheRotationApplies) {
    auto white = MvLib::makeRef<Bitmap>(Point(4, 4));
    {
        // Painting goes through a context over the bitmap itself; it is released before the bitmap
        // is used as a source.
        auto fill = MvLib::SharedRef<OffscreenContext>::adopt(new D2DDrawContext(white.get(), false));
        fill->beginDraw();
        fill->setFillColor(kWhiteColor);
        fill->drawRect(Rect(0, 0, 4, 4), kDrawFilled);
        fill->endDraw();
    }
    Sys::Gfx::Surface s(20, 20);
    auto w = windowContext(s);
    w->beginDraw();
    w->setGlobalAlpha(0.5f);
    w->drawBitmap(*white, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), 0.5f);
    w->setGlobalAlpha(1);
    // A quarter turn about (10, 10) takes (12, 2)-(16, 6) to (14, 12)-(18, 16).
    w->rotate(Point(10, 10), 90);
    w->drawBitmap(*white, Rect(12, 2, 16, 6), Rect(0, 0, 4, 4), 1);
    w->resetTransform();
    w->endDraw();
    s.flush();
    // 0.5 * 0.5 * 255 is 63.75, hence 64 within a rounding step.
    EXPECT_NEAR(int(s.pixel(1, 1) >> 24), 64, 1);
    EXPECT_EQ(s.pixel(15, 13), 0xffffffffu);
    // This point lies in the unrotated destination, so it would be white if the rotation were
    // ignored.
    EXPECT_EQ(s.pixel(13, 3), 0u);
}

TEST_F(Bitmaps, DrawingIntoABitmapAgainShowsTheNewPixelsInAWindow) {
    auto b = MvLib::makeRef<Bitmap>(Point(2, 2));
    Sys::Gfx::Surface s(4, 4);
    auto w = windowContext(s);
    // The first pass leaves a red device bitmap cached for the window. The second shows blue only
    // if painting into the bitmap makes that copy out of date.
    for (Color c : {kRedColor, kBlueColor}) {
        auto paint = MvLib::SharedRef<OffscreenContext>::adopt(new D2DDrawContext(b.get(), false));
        paint->beginDraw();
        paint->setFillColor(c);
        paint->drawRect(Rect(0, 0, 2, 2), kDrawFilled);
        // The new pixels must be visible once drawing has ended: the paint context is still alive
        // when the window draws the bitmap.
        paint->endDraw();
        w->drawBitmap(*b, Rect(0, 0, 2, 2), Rect(0, 0, 2, 2), 1);
        w->endDraw();
        s.flush();
        EXPECT_EQ(s.color(1, 1), (Sys::Gfx::Color{c.red, c.green, c.blue, 255}));
    }
}

}  // namespace
