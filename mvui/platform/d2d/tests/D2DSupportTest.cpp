// The adapter's back-end choice, its COM-style base and its draw context:
// the resources it makes, judged on a recording target, and the pixels it
// draws, judged by PIL and numpy.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "mvui/draw/Brush.h"
#include "mvui/platform/d2d/D2DSupport.h"
#include "sys/gfx/Image.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;

namespace {

// ---- the COM-style base --------------------------------------------------------

class ILoader : public MvLib::IUnknown {
  public:
    static const MvLib::InterfaceId iid;
    virtual int load() = 0;
};
const MvLib::InterfaceId ILoader::iid{"ILoader"};
const MvLib::InterfaceId kOtherId{"IOther"};

// Atomic because ReleasesFromTwoThreadsDeleteOnce may run the destructor on either of its threads.
// It is never reset, so the tests compare it with a value read beforehand.
std::atomic<int> loaderDeletes{0};
class Loader : public MvLib::ComInterfaceBase<ILoader> {
  public:
    ~Loader() override { ++loaderDeletes; }
    int load() override { return 7; }
};

// A new object starts with one reference and each successful query adds one, so the count is 3
// after two queries. The failed query adds none, and three releases then return 2, 1 and 0, the
// last of them deleting the object.
TEST(ComInterfaceBase, QueriesGiveTheSamePointerWithAReferenceEach) {
    auto* l = new Loader;
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(l->QueryInterface(MvLib::IUnknown::iid, &a), MvLib::S_OK);
    ASSERT_EQ(l->QueryInterface(ILoader::iid, &b), MvLib::S_OK);
    EXPECT_EQ(a, static_cast<MvLib::IUnknown*>(static_cast<ILoader*>(l)));
    EXPECT_EQ(b, static_cast<ILoader*>(l));
    EXPECT_EQ(a, b);
    EXPECT_EQ(l->refCount(), 3);
    // Starts as a non-null value so that the null check below shows the failing query writes its
    // out parameter.
    void* c = reinterpret_cast<void*>(1);
    EXPECT_EQ(l->QueryInterface(kOtherId, &c), MvLib::E_NOINTERFACE);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(l->refCount(), 3);
    const int before = loaderDeletes;
    EXPECT_EQ(l->Release(), 2u);
    EXPECT_EQ(l->Release(), 1u);
    EXPECT_EQ(l->Release(), 0u);
    EXPECT_EQ(loaderDeletes, before + 1);
}

// Each round gives one object two references and lets two threads drop one each. Whichever release
// comes last must delete, and the count must rise by exactly one.
TEST(ComInterfaceBase, ReleasesFromTwoThreadsDeleteOnce) {
    for (int round = 0; round < 50; ++round) {
        const int before = loaderDeletes;
        auto* l = new Loader;
        l->AddRef();
        // Both threads spin on this flag until both have been created, which brings the two
        // releases close together in time.
        std::atomic<bool> go{false};
        auto drop = [&] {
            while (!go) {
            }
            l->Release();
        };
        std::thread t1(drop), t2(drop);
        go = true;
        t1.join();
        t2.join();
        ASSERT_EQ(loaderDeletes, before + 1);
    }
}

// ---- the back-end choice -------------------------------------------------------

TEST(D2DChoice, ForceGdiVersionAndProbeDecide) {
    struct Case {
        const char* force;
        int major;
        bool probeResult;
        bool want;
        bool probed;
    };
    // Among these texts only 1 and true, in any letter case, force the answer to false; yes, 0, 11
    // and true with a trailing space do not. Major version 5 is refused without a probe, while at
    // 6 the probe runs and its answer is the result.
    const Case cases[] = {
        {"1", 6, true, false, false},    {"true", 6, true, false, false}, {"TRUE", 6, true, false, false},
        {"tRuE", 6, true, false, false}, {"yes", 6, true, true, true},    {"0", 6, true, true, true},
        {"", 6, true, true, true},       {"", 5, true, false, false},     {"", 6, false, false, true},
        {"11", 6, true, true, true},     {"true ", 6, true, true, true},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const bool got = D2DSupport::decide(c.force, c.major, [&] {
            ++calls;
            return c.probeResult;
        });
        EXPECT_EQ(got, c.want) << '"' << c.force << "\" " << c.major;
        EXPECT_EQ(calls, c.probed ? 1 : 0) << '"' << c.force << "\" " << c.major;
    }
}

TEST(D2DChoice, TheAnswerIsKeptForTheProcess) {
    int calls = 0;
    D2DSupport::factoryProbe() = [&] {
        ++calls;
        return true;
    };
    const bool first = D2DSupport::isAvailable();
    ::setenv("ForceGDI", first ? "1" : "0", 1);
    // The variable now holds the value that speaks against the first answer, 1 after true and 0
    // after false, so an equal answer shows that it was kept and not worked out again.
    EXPECT_EQ(D2DSupport::isAvailable(), first);
    // Zero calls are right too: an earlier caller in the same process may have settled the answer
    // before this probe was installed.
    EXPECT_LE(calls, 1);
    ::unsetenv("ForceGDI");
    // The hook outlives the test and its lambda refers to the local calls, so it must be emptied
    // before calls goes out of scope.
    D2DSupport::factoryProbe() = nullptr;
}

TEST(D2DChoice, TheRealProbeMakesOurFactories) {
    EXPECT_TRUE(D2DSupport::createFactories());
    // A probe that throws has to count as a plain no: createFactories returns false and lets no
    // exception out.
    D2DSupport::factoryProbe() = []() -> bool { throw std::runtime_error("no library"); };
    EXPECT_FALSE(D2DSupport::createFactories());
    D2DSupport::factoryProbe() = nullptr;
}

// The maker is asked with an index, and each round refuses a different one of 0, 1 and 2.
// Whichever step fails, the constructor must throw the same message.
TEST(D2DSupportLife, AFailingFactoryThrowsAndLeavesNoBackEnd) {
    for (int failing = 0; failing < 3; ++failing) {
        D2DSupport::factoryMaker() = [failing](int i) { return i != failing; };
        const std::string e = MvTest::errorOf([] { delete new D2DSupport; });
        EXPECT_EQ(e, "System call failed, mvui/platform/d2d/D2DSupport:MvUi::D2DSupport::D2DSupport");
        // A support whose constructor threw must not stay registered as the current instance,
        // since the destructor of an object never fully built does not run to take it out again.
        EXPECT_EQ(UiSupport::instance(), nullptr);
    }
    D2DSupport::factoryMaker() = nullptr;
}

TEST(D2DSupportLife, TheOffscreenContextOwnsItsBitmapAlone) {
    auto support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    support->allowHardware = true;
    auto ctx = MvLib::SharedRef<OffscreenContext>::adopt(support->createOffscreenContext(Point(8, 4)));
    ASSERT_NE(ctx->getBitmap(), nullptr);
    EXPECT_EQ(ctx->getBitmap()->refCount(), 1);
    EXPECT_TRUE(static_cast<D2DDrawContext&>(*ctx).hardwareAcceleration());
}

TEST(D2DSupportLife, TargetsThatCannotBeMadeThrowInOurWords) {
    auto support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    EXPECT_EQ(MvTest::errorOf(
                  [&] { delete support->createDrawContext(nullptr, nullptr, Rect(0, 0, 4, 4), false); }),
              "System call failed, mvui/platform/d2d/D2DSupport:MvUi::D2DDrawContext::createRenderTarget");
    EXPECT_EQ(MvTest::errorOf([&] { delete support->createOffscreenContext(Point(0, 0)); }),
              "Could not aquire bitmap");
}

// ---- resources on a recording target -------------------------------------------

struct Log {
    std::vector<std::string> lines;
    // The result the next endDraw reports, once; after that it is S_OK again.
    MvLib::HRESULT nextEnd = MvLib::S_OK;
    int targetsMade = 0;
};

class RecordingTarget : public D2DRenderTarget {
  public:
    RecordingTarget(Sys::Gfx::Surface& s, Log& log) : D2DRenderTarget(s.cairo()), log_(log) {}
    D2DBrush* createSolidColorBrush(const ColorF& c) override {
        char b[80];
        std::snprintf(b, sizeof b, "brush %.3f %.3f %.3f %.3f", c.r, c.g, c.b, c.a);
        log_.lines.push_back(b);
        return D2DRenderTarget::createSolidColorBrush(c);
    }
    void setAntialiasMode(bool on) override {
        log_.lines.push_back(on ? "antialias" : "aliased");
        D2DRenderTarget::setAntialiasMode(on);
    }
    MvLib::HRESULT endDraw() override {
        D2DRenderTarget::endDraw();
        // The base has finished the pass, but its result is dropped. The exchange puts S_OK back,
        // so one planted loss cannot repeat on the target made to replace this one.
        return std::exchange(log_.nextEnd, MvLib::S_OK);
    }

  private:
    // Not owned: the log outlives the target, because the fixture declares it before ctx.
    Log& log_;
};

struct Recording : ::testing::Test {
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    Sys::Gfx::Surface surface{20, 20};
    Log log;
    // Declared last because the maker uses surface and log during construction and again after a
    // loss, and because members are destroyed in reverse, so the context goes while support,
    // surface and log still exist.
    MvLib::SharedRef<D2DDrawContext> ctx = MvLib::SharedRef<D2DDrawContext>::adopt(new D2DDrawContext(
        [this] {
            ++log.targetsMade;
            return std::make_unique<RecordingTarget>(surface, log);
        },
        Rect(0, 0, 20, 20), false));
    D2DSupport& d2d() { return static_cast<D2DSupport&>(*support); }
};

TEST_F(Recording, TheInitialStateMakesOneBrushPerColourOnce) {
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"brush 1.000 1.000 1.000 1.000", "brush 0.000 0.000 0.000 1.000",
                                        "brush 1.000 1.000 1.000 1.000", "aliased"}));
    // Now only one brush may follow: the second red equals the current fill, and white frame and
    // aliased mode are already the initial state. Drawing itself makes no brush.
    log.lines.clear();
    ctx->setFillColor(kRedColor);
    ctx->setFillColor(kRedColor);
    ctx->setFrameColor(kWhiteColor);
    ctx->setDrawMode(kAliasing);
    ctx->drawRect(Rect(1, 1, 5, 5), kDrawFilledAndStroked);
    EXPECT_EQ(log.lines, std::vector<std::string>{"brush 1.000 0.000 0.000 1.000"});
}

// Blue at full alpha becomes 0.5, and red at 128 becomes 128 / 255 x 0.5 = 0.251. The log also
// fixes the order, frame before font.
TEST_F(Recording, GlobalAlphaRemakesFrameFillAndFontBrushesInOrder) {
    ctx->setFrameColor(Color(0, 0, 255, 255));
    ctx->setFillColor(kTransparentColor);
    ctx->setFontColor(Color(255, 0, 0, 128));
    log.lines.clear();
    ctx->setGlobalAlpha(0.5f);
    // The transparent fill keeps its brush: it is transparent at any alpha.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"brush 0.000 0.000 1.000 0.500", "brush 1.000 0.000 0.000 0.251"}));
    ASSERT_NE(ctx->fillBrush(), nullptr);
    EXPECT_EQ(ctx->fillBrush()->color.a, 0.0f);
    log.lines.clear();
    ctx->setGlobalAlpha(0.5f);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Recording, AWidthChangeDropsTheStrokeStyleUntilItIsSetAgain) {
    const LineStyle dashed(LineStyle::kLineCapButt, LineStyle::kLineJoinMiter, {2, 1});
    ctx->setLineStyle(dashed);
    ASSERT_NE(ctx->strokeStyle(), nullptr);
    EXPECT_EQ(ctx->strokeStyle()->properties.dashes, (std::vector<float>{2, 1}));
    const int made = d2d().strokeStylesMade();
    ctx->setLineStyle(dashed);
    EXPECT_EQ(d2d().strokeStylesMade(), made);
    ctx->setLineWidth(3);
    EXPECT_EQ(ctx->strokeStyle(), nullptr);
    ctx->setLineWidth(3);
    // This style equals the one set before, yet it must not be skipped: the width change has
    // dropped what was made from it.
    ctx->setLineStyle(dashed);
    ASSERT_NE(ctx->strokeStyle(), nullptr);
    EXPECT_EQ(d2d().strokeStylesMade(), made + 1);
}

TEST_F(Recording, ADeviceLossRemakesTheTargetInTheInitialState) {
    ctx->setFrameColor(kRedColor);
    ctx->setFillColor(kBlueColor);
    ctx->setDrawMode(kAntiAliasing);
    ctx->setLineStyle(LineStyle(1, 1, {1, 2}));
    Bitmap bitmap(Point(2, 2));
    ASSERT_NE(d2d().getDeviceBitmap(static_cast<D2DBitmap*>(bitmap.getPlatformBitmap()), ctx->renderTarget()),
              nullptr);
    // Kept as a key for the lookups; the target it names is gone after the loss, so it must not be
    // dereferenced then.
    const D2DRenderTarget* lost = ctx->renderTarget();
    ASSERT_EQ(d2d().deviceBitmapCount(lost), 1u);

    ctx->beginDraw();
    ctx->endDraw();  // no loss: nothing remade
    EXPECT_EQ(log.targetsMade, 1);

    log.lines.clear();
    // Makes the next endDraw report a lost device. The context answers by making a new target,
    // forgetting the bitmaps made for the old one and going through the initial state again.
    log.nextEnd = kRecreateTarget;
    ctx->beginDraw();
    ctx->endDraw();
    EXPECT_EQ(log.targetsMade, 2);
    EXPECT_EQ(d2d().deviceBitmapCount(lost), 0u);
    EXPECT_GE(d2d().forgetCount(), 1);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"brush 1.000 1.000 1.000 1.000", "brush 0.000 0.000 0.000 1.000",
                                        "brush 1.000 1.000 1.000 1.000", "aliased"}));
    EXPECT_EQ(ctx->lineStyle, kLineSolid);
    ASSERT_NE(ctx->frameBrush(), nullptr);
    EXPECT_EQ(ctx->frameBrush()->color, (ColorF{1, 1, 1, 1}));

    // The next pass draws in the initial frame colour.
    surface.flush();
    ctx->beginDraw();
    ctx->moveTo(Point(0, 5));
    ctx->lineTo(Point(20, 5));
    ctx->endDraw();
    surface.flush();
    EXPECT_EQ(surface.pixel(10, 5), 0xffffffffu);
}

TEST_F(Recording, DestroyingTheContextForgetsItsDeviceBitmaps) {
    Bitmap bitmap(Point(2, 2));
    d2d().getDeviceBitmap(static_cast<D2DBitmap*>(bitmap.getPlatformBitmap()), ctx->renderTarget());
    const D2DRenderTarget* t = ctx->renderTarget();
    ASSERT_EQ(d2d().deviceBitmapCount(t), 1u);
    ctx = nullptr;
    EXPECT_EQ(d2d().deviceBitmapCount(t), 0u);
}

// ---- pixels --------------------------------------------------------------------

struct Pixels : ::testing::Test {
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    MvTest::TempDir dir;

    MvLib::SharedRef<OffscreenContext> offscreen(double w, double h) {
        auto c = MvLib::SharedRef<OffscreenContext>::adopt(support->createOffscreenContext(Point(w, h)));
        c->beginDraw();
        c->setFrameColor(kRedColor);
        c->setFillColor(kBlueColor);
        return c;
    }
    std::string save(OffscreenContext& ctx, const std::string& name) {
        // Ends the pass first so that the pixels are complete; the tests draw nothing on the
        // context after saving it.
        ctx.endDraw();
        auto* p = static_cast<D2DBitmap*>(ctx.getBitmap()->getPlatformBitmap());
        const std::string path = (dir / name).string();
        MvTest::writeFile(path, Sys::Gfx::encodePng(p->createHBITMAP()));
        return path;
    }
    // The script compares the alpha plane with `want` and prints "ok".
    void judge(const std::string& path, const std::string& want, int w, int h) {
        // Rows come before columns in numpy, hence h before w. The fragment in want sets the
        // expected alpha on a plane of zeros, and the match must be exact. A mismatch prints up to
        // 12 positions and a window of rows and columns 8 to 21.
        const std::string script =
            "import sys\nimport numpy as np\nfrom PIL import Image\n"
            "a = np.asarray(Image.open(sys.argv[1]).convert('RGBA')).astype(int)[:, :, 3]\n"
            "want = np.zeros((" +
            std::to_string(h) + ", " + std::to_string(w) + "), int)\n" + want +
            "\nbad = np.argwhere(a != want)\nprint('ok' if len(bad) == 0 else bad[:12].tolist())\n"
            "np.set_printoptions(linewidth=200)\nprint((a[8:22, 8:22] > 0).astype(int)) if len(bad) else "
            "None\n";
        const MvTest::RunResult r = MvTest::python(script, {path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ok\n") << r.err;
    }
};

// The width of one is centred on y = 5.5 and covers row 5; the width of two stays centred on y =
// 12 and covers rows 11 and 12. Both end before column 12.
TEST_F(Pixels, AWidthOneLineFillsItsRowAndWidthTwoIsNotShifted) {
    auto ctx = offscreen(20, 20);
    ctx->moveTo(Point(2, 5));
    ctx->lineTo(Point(12, 5));
    ctx->setLineWidth(2);
    ctx->moveTo(Point(2, 12));
    ctx->lineTo(Point(12, 12));
    judge(save(*ctx, "lines.png"), "want[5, 2:12] = 255\nwant[11:13, 2:12] = 255", 20, 20);
}

TEST_F(Pixels, AWidthChangeDrawsSolidUntilTheDashesAreSetAgain) {
    auto ctx = offscreen(20, 20);
    const LineStyle dashed(LineStyle::kLineCapButt, LineStyle::kLineJoinMiter, {2, 2});
    ctx->setLineStyle(dashed);
    ctx->moveTo(Point(0, 2));
    ctx->lineTo(Point(16, 2));
    // Going to 3 and back to 1 leaves the width as it was, but the first change has already
    // dropped the dashes, so row 8 is solid.
    ctx->setLineWidth(3);
    ctx->setLineWidth(1);
    ctx->moveTo(Point(0, 8));
    ctx->lineTo(Point(16, 8));
    ctx->setLineStyle(dashed);
    ctx->moveTo(Point(0, 14));
    ctx->lineTo(Point(16, 14));
    // Dashes of two widths on, two off.
    judge(save(*ctx, "dashes.png"),
          "for x in range(0, 16, 4): want[2, x:x + 2] = 255; want[14, x:x + 2] = 255\nwant[8, 0:16] = 255",
          20, 20);
}

TEST_F(Pixels, AStrokedRectangleCoversItsOutermostPixels) {
    auto ctx = offscreen(30, 30);
    ctx->drawRect(Rect(10, 10, 20, 20), kDrawStroked);
    // (11, 10, 20, 19) moved down half a pixel: the vertical edges on whole
    // x fall to the pixels left of them, so the frame is the rectangle's
    // outermost pixels, rows 10 and 19 and columns 10 and 19.
    judge(save(*ctx, "rect.png"),
          "want[10, 10:20] = 255\nwant[19, 10:20] = 255\nwant[10:20, 10] = 255\nwant[10:20, 19] = 255", 30,
          30);
}

// A quarter turn about (10, 10) would put the line in a column. It has to come out along row 3
// instead, and the rectangle after it where no transform moves it.
TEST_F(Pixels, ALineAfterRotateIsUnrotatedAndLeavesTheIdentity) {
    auto ctx = offscreen(20, 20);
    ctx->rotate(Point(10, 10), 90);
    ctx->moveTo(Point(2, 3));
    ctx->lineTo(Point(12, 3));
    ctx->setFillColor(kBlueColor);
    ctx->drawRect(Rect(0, 15, 4, 17), kDrawFilled);  // identity after the line
    judge(save(*ctx, "rotated.png"), "want[3, 2:12] = 255\nwant[15:17, 0:4] = 255", 20, 20);
    auto& d = static_cast<D2DDrawContext&>(*ctx);
    EXPECT_EQ(d.renderTarget()->transform().xy, 0);
}

TEST_F(Pixels, ClearRectWithAnOffsetKeepsTheClip) {
    auto ctx = offscreen(20, 20);
    ctx->drawRect(Rect(0, 0, 20, 20), kDrawFilled);
    ctx->setOffset(Point(3, 2));
    // With the offset of (3, 2) the clip starts at (4, 3), while the cleared block covers columns
    // 3 to 6 of rows 2 to 5. Its first row and column lie outside the clip and are still expected
    // to be clear.
    ctx->setClipRect(Rect(1, 1, 15, 15));
    const Rect kept = ctx->clipRect;
    ctx->clearRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(ctx->clipRect, kept);
    ctx->setOffset(Point(0, 0));
    judge(save(*ctx, "clear.png"), "want[:, :] = 255\nwant[2:6, 3:7] = 0", 20, 20);
}

// The missing side of the first triangle would run through (7, 7). The second has the same shape
// 20 pixels to the right and repeats its first point, so its diagonal shows at (27, 7).
TEST_F(Pixels, PolygonsAreOpenUnlessTheLastPointRepeatsTheFirst) {
    auto ctx = offscreen(40, 20);
    const Point tri[] = {Point(2, 2), Point(12, 2), Point(12, 12)};
    ctx->drawPolygon(tri, 3, kDrawStroked);
    const Point closed[] = {Point(22, 2), Point(32, 2), Point(32, 12), Point(22, 2)};
    ctx->drawPolygon(closed, 4, kDrawStroked);
    ctx->drawPolygon(tri, 1, kDrawStroked);  // fewer than two points: nothing
    const std::string path = save(*ctx, "poly.png");
    const MvTest::RunResult r = MvTest::python(
        "import sys\nimport numpy as np\nfrom PIL import Image\n"
        "a = np.asarray(Image.open(sys.argv[1]).convert('RGBA')).astype(int)[:, :, 3]\n"
        // The diagonal's midpoints: drawn only for the repeated first point.
        "print('ok' if a[7, 7] == 0 and a[7, 27] > 0 and a[1:3, 7].max() > 0 and a[7, 11:13].max() > 0 else "
        "a[5:10, 5:10].tolist())\n",
        {path});
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

TEST_F(Pixels, APaintSurfaceTargetDrawsInsideTheClipAndPointsAreOnePixel) {
    // Another widget's paint: a surface handed over, the window flag clear.
    Sys::Gfx::Surface s(16, 16);
    auto ctx = MvLib::SharedRef<DrawContext>::adopt(
        support->createDrawContext(nullptr, s.cairo(), Rect(0, 0, 16, 16), false));
    ctx->beginDraw();
    ctx->setOffset(Point(1, 1));
    // The offset makes this 3 to 7 both ways, so the larger fill is cut to 4 x 4 = 16 pixels.
    ctx->setClipRect(Rect(2, 2, 6, 6));
    ctx->setFillColor(kGreenColor);
    ctx->drawRect(Rect(0, 0, 14, 14), kDrawFilled);
    // The point lands at (11, 13), outside the clip just used.
    ctx->resetClipRect();
    const Color frame = ctx->frameColor;
    ctx->drawPoint(Point(10, 12), kRedColor);
    EXPECT_EQ(ctx->frameColor, frame);
    ctx->endDraw();
    s.flush();
    int green = 0, red = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const Sys::Gfx::Color c = s.color(x, y);
            if (c == Sys::Gfx::Color{0, 255, 0, 255}) {
                ++green;
                EXPECT_TRUE(x >= 3 && x < 7 && y >= 3 && y < 7) << x << ',' << y;
            }
            if (c == Sys::Gfx::Color{255, 0, 0, 255}) {
                ++red;
                EXPECT_TRUE(x == 11 && y == 13) << x << ',' << y;
            }
        }
    EXPECT_EQ(green, 16);
    EXPECT_EQ(red, 1);
}

TEST_F(Pixels, AWindowTargetDrawsIntoTheGivenSurface) {
    Sys::Gfx::Surface s(16, 16);
    auto ctx = MvLib::SharedRef<DrawContext>::adopt(
        support->createDrawContext(nullptr, s.cairo(), Rect(0, 0, 16, 16), true));
    ctx->beginDraw();
    ctx->setFillColor(kGreenColor);
    ctx->drawRect(Rect(4, 4, 8, 8), kDrawFilled);
    ctx->endDraw();
    s.flush();
    EXPECT_EQ(s.color(5, 5), (Sys::Gfx::Color{0, 255, 0, 255}));
    EXPECT_EQ(s.pixel(9, 9), 0u);
}

}  // namespace
