// The second selectable back end's objects: paths with their sweeps, last
// points and bounds, bitmaps of whole pixels, and fonts with the resource
// cache that goes before the back end does.
#include <gtest/gtest.h>

#include "mvlib/Text.h"
#include "mvui/platform/gdiplus/GDISupport.h"
#include "resources/ResourceTable.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;

namespace {

// Gives the signed end minus start of the first arc in the built figures. A path without an arc
// gives -999, which is outside the -360 to 360 of the expected sweeps, so a missing arc fails
// every case.
double sweepOf(GdiplusGraphicsPath& p) {
    for (const auto& e : p.getPlatformPath().figures().elements())
        if (e.op == Sys::Gfx::Path::Op::Arc) return e.end - e.start;
    return -999;
}

TEST(GdiplusPath, ArcSweepsAreNormalisedByDirection) {
    struct Case {
        double start, end;
        bool clockwise;
        double sweep;
    };
    // A clockwise sweep comes out from 0 to 360 and the other direction from -360 to 0. From 0 to
    // -90 clockwise is -90 + 360 = 270. Two turns forward stay a full circle of 360, while a full
    // turn against the direction gives 0. 1e18 is exact as a double and leaves 280 when divided by
    // 360, so the last case shows that huge angles are reduced without losing degrees.
    const Case cases[] = {{0, -90, true, 270}, {0, 90, false, -270}, {0, 720, true, 360},
                          {30, 60, true, 30},  {60, 30, false, -30}, {0, -720, false, -360},
                          {0, -360, true, 0},  {0, 1e18, true, 280}};
    for (const Case& c : cases) {
        GdiplusGraphicsPath p;
        p.addArc(Rect(0, 0, 20, 20), c.start, c.end, c.clockwise);
        EXPECT_EQ(sweepOf(p), c.sweep) << c.start << ' ' << c.end << ' ' << c.clockwise;
    }
}

TEST(GdiplusPath, ATriangleClosesWithItsBoxAndTheLastPointFollowsTheElements) {
    GdiplusGraphicsPath p;
    p.beginSubpath(Point(10, 10));
    p.addLine(Point(20, 10));
    p.addLine(Point(20, 20));
    p.closeSubpath();
    EXPECT_EQ(p.getBoundingBox(), Rect(10, 10, 20, 20));
    // This refers into the built figures, so it is read only before the addLine below that drops
    // them.
    const auto& els = p.getPlatformPath().figures().elements();
    // One element starts the subpath, two are lines and one closes it.
    ASSERT_EQ(els.size(), 4u);
    EXPECT_EQ(els.back().op, Sys::Gfx::Path::Op::Close);
    EXPECT_TRUE(p.hasPlatformPath());
    p.addLine(Point(0, 0));  // a change drops the built figures
    EXPECT_FALSE(p.hasPlatformPath());

    GdiplusGraphicsPath q;
    q.beginSubpath(Point(5, 5));
    q.addLine(Point(8, 9));
    EXPECT_EQ(q.getCurrentPosition(), Point(8, 9));
    // A path with no elements answers with the origin and an empty box instead of failing.
    GdiplusGraphicsPath empty;
    EXPECT_EQ(empty.getCurrentPosition(), Point(0, 0));
    EXPECT_EQ(empty.getBoundingBox(), Rect(0, 0, 0, 0));
}

TEST(GdiplusBitmapTest, SizesTruncateAndBadDataFailsNamingIt) {
    GdiplusBitmap b(10.9, 4.2);
    EXPECT_EQ(b.getSize(), Point(10, 4));
    const Sys::Gfx::Surface copy = b.createHBITMAP();
    EXPECT_EQ(copy.width(), 10);
    EXPECT_EQ(copy.height(), 4);
    // A width of 0.5 truncates to 0, and a bitmap with no pixels is an error. There is no source
    // to name, so the message ends early.
    EXPECT_EQ(MvTest::errorOf([] { GdiplusBitmap(0.5, 3); }), "Could not load bitmap");
    static const unsigned char junk[] = "no picture";
    MvLib::InputData data(u"junk.png", junk, sizeof junk);
    // The braces matter: GdiplusBitmap(data); as a statement would declare a new variable called
    // data instead of making a bitmap from it.
    EXPECT_EQ(MvTest::errorOf([&] { GdiplusBitmap{data}; }), "Could not load bitmap junk.png");
    EXPECT_EQ(MvTest::errorOf([] { GdiplusBitmap(MvLib::FS::FileInfo(u"/no/such/file.png", 1, 1)); }),
              "Could not load bitmap /no/such/file.png");
}

// fc-match answers with the nearest font even when the family is not installed, so a status of 0
// does not prove that the file is the family asked for. The family check in the first font test
// shows that.
std::string fileOf(const std::string& family) {
    const MvTest::RunResult r = MvTest::run({"fc-match", "-f", "%{file}", family});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

struct GdiFonts : ::testing::Test {
    static void SetUpTestSuite() {
        // The table below points into these bytes. Everything here is static, so bytes, table and
        // registration outlive every test, and a repeated set-up does not register the entries
        // twice.
        static std::vector<unsigned char> mono = MvTest::readFile(fileOf("DejaVu Sans Mono"));
        static const char kJunk[] = "not a font at all";
        static const MvRes::Entry entries[] = {
            {"DATA", "gdimono.ttf", -1, mono.data(), mono.size()},
            {"DATA", "gdijunk.ttf", -1, reinterpret_cast<const unsigned char*>(kJunk), sizeof kJunk},
            {nullptr, nullptr, -1, nullptr, 0}};
        static const MvRes::Registration reg(entries);
    }
    // Each test gets its own fixture object and so a new back end, which is why the cache counts
    // below can be exact. Fonts local to a test body are destroyed before this member.
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new GDISupport);
    GdiplusFontCache& cache() { return static_cast<GDISupport&>(*support).fontCache(); }
};

TEST_F(GdiFonts, TwoSizesFromOneResourceShareOneCollection) {
    Font small(Font::Resource{u"gdimono.ttf"}, 10, 0), large(Font::Resource{u"gdimono.ttf"}, 20, Font::kBold);
    auto& a = static_cast<GdiPlusFont&>(small.getPlatformFont());
    // Both platform fonts must have been asked for before the counts are read, since a Font can
    // exist without one.
    auto& b = static_cast<GdiPlusFont&>(large.getPlatformFont());
    EXPECT_EQ(cache().collectionCount(), 1u);
    // The second size finds the collection of the first, so the resource is read once for both.
    EXPECT_EQ(cache().resourcesLoaded(), 1);
    EXPECT_EQ(a.getGdiplusFont()->font->resolvedFamily(), "DejaVu Sans Mono");
    EXPECT_EQ(b.getGdiplusFont()->style, Gdiplus::kFontStyleBold);
    // Ascent grows linearly with size, and 20 is twice 10.
    EXPECT_NEAR(b.getAscent(), 2 * a.getAscent(), 1e-4);
    EXPECT_EQ(a.getCapHeight(), -1);
}

// The junk entry is found but holds no font, while the other name is not in the table at all. The
// two messages keep these cases apart.
TEST_F(GdiFonts, AResourceWithNoFontOrNoneAtAllFailsInOurWords) {
    EXPECT_EQ(MvTest::errorOf([] { Font(Font::Resource{u"gdijunk.ttf"}, 12, 0).getPlatformFont(); }),
              "Could not load font resource gdijunk.ttf");
    EXPECT_EQ(MvTest::errorOf([] { Font(Font::Resource{u"gdinone.ttf"}, 12, 0).getPlatformFont(); }),
              "No such resource: gdinone.ttf");
}

TEST_F(GdiFonts, MetricsSizesAndTheFallbackFamily) {
    Font font(u"DejaVu Sans", 13.2, 0);
    auto& f = static_cast<GdiPlusFont&>(font.getPlatformFont());
    // The size is rounded up for the HFONT: 13.2 gives 14, where rounding to nearest would give
    // 13. The metrics below still use 13.2.
    EXPECT_EQ(f.createHFont().spec().pixelSize, 14);
    // The cell of DejaVu Sans: Windows ascent 1901, descent 483 of 2048.
    EXPECT_NEAR(f.getAscent(), 13.2 * 1901 / 2048, 1e-4);
    EXPECT_NEAR(f.getDescent(), 13.2 * 483 / 2048, 1e-4);
    EXPECT_NEAR(f.getUnitScale(), 13.2 / 2048, 1e-9);
    // The trailing space has to count towards the width. GDI+ leaves such spaces out of a measured
    // string unless told otherwise.
    EXPECT_GT(f.calculateWidth(u"ab ", false), f.calculateWidth(u"ab", false) + 3);

    Font missing(u"No Such Family At All", 12, 0);
    auto& m = static_cast<GdiPlusFont&>(missing.getPlatformFont());
    // The fallback belongs to the font: looking up the same name directly still reports that the
    // family was not found.
    EXPECT_EQ(m.getGdiplusFont()->family.name, Gdiplus::genericSansSerif().name);
    EXPECT_EQ(Gdiplus::familyFromName(u"No Such Family At All").lastStatus,
              Gdiplus::Status::FontFamilyNotFound);
    EXPECT_EQ(Gdiplus::familyFromName(u"Arial").lastStatus, Gdiplus::Status::Ok);
}

TEST(GdiplusFontLife, TheCacheEmptiesWithTheBackEndAndAFontMakesItsOwnAgain) {
    Font font(u"DejaVu Sans", 12, 0);
    GdiPlusFont* f = nullptr;
    {
        auto support = MvLib::SharedRef<UiSupport>::adopt(new GDISupport);
        auto& cache = static_cast<GDISupport&>(*support).fontCache();
        // The Font was made before any back end existed, and its platform font is made by this
        // call. The pointer stays usable after the block because the Font keeps the object,
        // although the GDI+ font inside it goes with the back end.
        f = &static_cast<GdiPlusFont&>(font.getPlatformFont());
        EXPECT_EQ(cache.liveCount(), 1u);
        {
            Font other(u"DejaVu Sans", 9, 0);
            other.getPlatformFont();
            EXPECT_EQ(cache.liveCount(), 2u);
        }
        EXPECT_EQ(cache.liveCount(), 1u);  // the dropped font forgot its own
    }
    EXPECT_EQ(f->getGdiplusFont(), nullptr);  // no back end: no font
    auto again = MvLib::SharedRef<UiSupport>::adopt(new GDISupport);
    // Asking again under a new back end makes the GDI+ font anew from what the platform font kept,
    // here the size 12, and enters it in the new cache.
    Gdiplus::GpFont* made = f->getGdiplusFont();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->size, 12);
    EXPECT_EQ(static_cast<GDISupport&>(*again).fontCache().liveCount(), 1u);
    // Dropping the platform font takes its entry out of the cache. f must not be used from here
    // on.
    font.platformFont = nullptr;
    EXPECT_EQ(static_cast<GDISupport&>(*again).fontCache().liveCount(), 0u);
}

}  // namespace
