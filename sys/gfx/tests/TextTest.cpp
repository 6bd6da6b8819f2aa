// Fonts and text against outside references: fontconfig's choice of face,
// Pango's own layout (pango-view) for widths, FreeType through PIL for
// metrics and for where the ink of a line lands.
#include "GfxTestSupport.h"
#include "sys/gfx/Context.h"

#include <gmock/gmock.h>

#include <cmath>
#include <thread>

using namespace Sys::Gfx;
using testing::HasSubstr;

namespace {

// PIL opens this file directly while the tests ask for the family by name, so the comparisons need
// the family to resolve to this same face.
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Ink {
    // Starts as an inverted box, so the first inked pixel sets all four sides. With no ink, right
    // stays at -1, below left.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
};

Ink inkOf(const Surface& s) {
    // Drawing may still be pending in cairo, so it is completed before the pixels are read.
    s.flush();
    Ink k;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if ((s.pixel(x, y) >> 24) > 64) {
                // Reached only for alpha above 64, which leaves out the faint fringe of
                // antialiased glyphs. The baseline test applies the same threshold to PIL's
                // picture.
                k.left = std::min(k.left, x);
                k.right = std::max(k.right, x);
                k.top = std::min(k.top, y);
                k.bottom = std::max(k.bottom, y);
            }
    return k;
}

}  // namespace

TEST(GfxFonts, WindowsFamiliesMapToDebianFonts) {
    // Two spellings of Arial check that case does not matter, and an installed family must map to
    // itself.
    const std::pair<const char16_t*, const char*> table[] = {
        {u"Arial", "Liberation Sans"},      {u"arial", "Liberation Sans"},
        {u"Tahoma", "DejaVu Sans"},         {u"Verdana", "DejaVu Sans"},
        {u"Lucida Sans", "DejaVu Sans"},    {u"Courier New", "Liberation Mono"},
        {u"Symbol", "Standard Symbols PS"}, {u"DejaVu Sans Mono", "DejaVu Sans Mono"},
    };
    for (const auto& [family, face] : table) {
        const Font f({family, 12});
        EXPECT_EQ(f.resolvedFamily(), face) << toUtf8(family);
    }
    // Bold letters are wider in this face, so the weight must have reached the font that is
    // measured.
    EXPECT_GT(Font({u"Arial", 12, 700}).textWidth(u"Bold"), Font({u"Arial", 12}).textWidth(u"Bold"));
    EXPECT_THAT(MvTest::errorOf([] { Font({u"Arial", -3}); }), HasSubstr("Cannot load font Arial: size"));
}

TEST(GfxFonts, WidthsWithinOnePixelOfPangosOwnLayout) {
    MvTest::TempDir dir;
    // The text is held twice because Font takes UTF-16 and the command line UTF-8. Likewise family
    // is what the caller asks for and pangoFamily the face it should map to.
    struct Case {
        const char16_t* text;
        const char* utf8;
        const char16_t* family;
        const char* pangoFamily;
        int size;
        bool bold, italic;
    };
    // The literal is split before its "e" because a hex escape takes every hex digit that follows,
    // and \x9fe would be read as one number.
    const Case cases[] = {
        {u"Hello, World", "Hello, World", u"DejaVu Sans", "DejaVu Sans", 20, false, false},
        {u"Cutoff 1.2 kHz", "Cutoff 1.2 kHz", u"Tahoma", "DejaVu Sans", 11, false, false},
        {u"Resonance", "Resonance", u"Arial", "Liberation Sans", 14, true, false},
        {u"Gr\u00fc\u00dfe \u00e9t\u00e9",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xc3\xa9t\xc3\xa9",
         u"Verdana", "DejaVu Sans", 13, false, true},
        {u"mono 0123", "mono 0123", u"Courier New", "Liberation Mono", 12, false, false},
        {u"AVAWAY To", "AVAWAY To", u"Arial", "Liberation Sans", 30, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const Font f({c.family, double(c.size), c.bold ? 700 : 400, c.italic});
        // Builds a Pango description such as "Liberation Sans Bold 14"; --pixels below makes the
        // number pixels instead of points.
        const std::string desc = std::string(c.pangoFamily) + (c.bold ? " Bold" : "") +
                                 (c.italic ? " Italic" : "") + " " + std::to_string(c.size);
        const std::string out = (dir / "t.png").string();
        // Hinting and rounded metrics are off so that the reference is the unrounded layout width.
        // Only the final picture size is rounded.
        const MvTest::RunResult r =
            MvTest::run({"pango-view", "-q", "--margin=0", "--hinting=none", "--hint-metrics=off", "--pixels",
                         "--font=" + desc, std::string("--text=") + c.utf8, "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const MvTest::RunResult w = MvTest::python(
            "import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).size[0])", {out});
        ASSERT_EQ(w.status, 0) << w.err;
        // pango-view makes its picture the logical width rounded up.
        EXPECT_NEAR(f.textWidth(c.text), std::stod(w.out), 1.0);
    }
    const Font f({u"Arial", 12});
    // A trailing blank has no ink but must still advance the width.
    EXPECT_GT(f.textWidth(u"ab "), f.textWidth(u"ab"));
    EXPECT_EQ(f.textWidth(u""), 0);
}

TEST(GfxFonts, MetricsAgreeWithFreeTypeThroughPil) {
    const MvTest::RunResult r = MvTest::python(R"(
import sys
from PIL import ImageFont
for size in (10, 13, 24):
    f = ImageFont.truetype(sys.argv[1], size)
    a, d = f.getmetrics()
    l, t, r, b = f.getbbox('H', anchor='ls')
    print(size, a, d, -t)
)",
                                               {kDejaVu});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    int size, ascent, descent, cap, n = 0;
    // The script prints the cap height as -t, since the top of a box anchored at the baseline is
    // negative.
    while (in >> size >> ascent >> descent >> cap) {
        SCOPED_TRACE(size);
        const Font f({u"DejaVu Sans", double(size)});
        EXPECT_NEAR(f.ascent(), ascent, 1.0);
        EXPECT_NEAR(f.descent(), descent, 1.0);
        EXPECT_NEAR(f.capHeight(), cap, 1.0);
        EXPECT_GE(f.lineHeight(), f.ascent() + f.descent());
        // The scale is size / 2048, so multiplying by 2048 must give the size back almost exactly,
        // unlike the rounded metrics above.
        EXPECT_NEAR(f.unitScale() * 2048, size, 1e-9);  // DejaVu has 2048 units to the em
        ++n;
    }
    // Without this, a script that printed nothing would let the test pass.
    EXPECT_EQ(n, 3);
}

TEST(GfxFonts, TablesOfTheChosenFace) {
    const Font f({u"Tahoma", 12});
    const std::vector<std::uint8_t> head = f.table(tableTag("head"));
    // The head table is 54 bytes long. This has to be an assert because the next lines index into
    // it.
    ASSERT_GE(head.size(), 54u);
    // Font tables are big-endian, so the bytes are joined from the highest down. Offset 18 below
    // holds the units per em, the 2048 used in the metrics test.
    EXPECT_EQ((head[12] << 24) | (head[13] << 16) | (head[14] << 8) | head[15], 0x5F0F3CF5);  // the magic
    EXPECT_EQ((head[18] << 8) | head[19], 2048);
    EXPECT_GE(f.table(tableTag("OS/2")).size(), 78u);
    EXPECT_TRUE(f.table(tableTag("zzzz")).empty());
}

TEST(GfxFonts, PrivateFontFromBytes) {
    // DejaVu Sans under a family name no installed font has.
    std::vector<std::uint8_t> bytes = MvTest::readFile(kDejaVu);
    // Replaces every occurrence in the font's bytes. Both names must be of equal length, here 11
    // characters, since the file's tables are found by offsets that may not shift.
    auto rename = [&bytes](const std::u16string& from, const std::u16string& to, bool wide) {
        std::string f, t;
        for (std::size_t i = 0; i < from.size(); ++i) {
            // Wide names are big-endian UTF-16, so each ASCII letter is preceded by a zero byte.
            if (wide) f += '\0', t += '\0';
            f += char(from[i]), t += char(to[i]);
        }
        std::string s(bytes.begin(), bytes.end());
        for (std::size_t at = s.find(f); at != std::string::npos; at = s.find(f, at + 1))
            s.replace(at, t.size(), t);
        bytes.assign(s.begin(), s.end());
    };
    // The name table may hold a name both in UTF-16 and in one byte per letter, so both forms are
    // replaced.
    rename(u"DejaVu Sans", u"Qzvmx Sansy", true);
    rename(u"DejaVu Sans", u"Qzvmx Sansy", false);
    // Checked before the font is added: the name must fall back to another face now, so the match
    // further down can only come from the added bytes.
    EXPECT_NE(Font({u"Qzvmx Sansy", 12}).resolvedFamily(), "Qzvmx Sansy");
    const std::vector<std::string> families = addPrivateFont(bytes, "fonts/qzvmx.ttf");
    EXPECT_THAT(families, testing::Contains("Qzvmx Sansy"));
    bytes.assign(bytes.size(), 0);  // the set keeps its own copy
    const Font f({u"Qzvmx Sansy", 17});
    EXPECT_EQ(f.resolvedFamily(), "Qzvmx Sansy");
    // Only the names differ between the two fonts, so the widths must be equal and not just close.
    EXPECT_DOUBLE_EQ(f.textWidth(u"Same glyphs"), Font({u"DejaVu Sans", 17}).textWidth(u"Same glyphs"));
    Surface s(120, 30);
    Context c(s);
    c.drawText(u"Same", f, {2, 20});
    EXPECT_GT(inkOf(s).right, 20);

    const std::string e =
        MvTest::errorOf([] { addPrivateFont(GfxTest::bytesOf("not a font at all"), "junk.ttf"); });
    EXPECT_EQ(e, "Could not load font junk.ttf: not a font file");
}

TEST(GfxText, InkSitsOnTheBaselineWhereFreeTypeDrawsIt) {
    MvTest::TempDir dir;
    const MvTest::RunResult r = MvTest::python(R"(
import sys
from PIL import Image, ImageDraw, ImageFont
f = ImageFont.truetype(sys.argv[1], 24)
im = Image.new('L', (200, 60))
ImageDraw.Draw(im).text((10, 40), 'Hxgl', font=f, fill=255, anchor='ls')
print(*im.point(lambda v: 255 if v > 64 else 0).getbbox())
)",
                                               {kDejaVu});
    ASSERT_EQ(r.status, 0) << r.err;
    int l, t, rr, b;
    // PIL's right and bottom are exclusive while Ink's are inclusive, hence the + 1 in the last
    // two checks.
    std::istringstream(r.out) >> l >> t >> rr >> b;
    Surface s(200, 60);
    Context c(s);
    c.setTextColor({0, 0, 0, 255});
    c.drawText(u"Hxgl", Font({u"DejaVu Sans", 24}), {10, 40});
    const Ink k = inkOf(s);
    EXPECT_NEAR(k.left, l, 1);
    EXPECT_NEAR(k.top, t, 1);
    EXPECT_NEAR(k.right + 1, rr, 1);
    EXPECT_NEAR(k.bottom + 1, b, 1);
}

TEST(GfxText, ColourAlphaAntialiasAndClip) {
    const Font f({u"DejaVu Sans", 20});
    Surface s(100, 30);
    Context c(s);
    c.setAntialias(false);
    c.setTextColor({0, 200, 0, 255});
    c.setGlobalAlpha(0.5);
    // Six capitals at size 20 run far beyond x = 30, so the clip really has something to cut off.
    c.setClip({0, 0, 30, 30});
    c.drawText(u"MMMMMM", f, {2, 22});
    c.flush();
    int partial = 0, coloured = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) {
            const Color k = s.color(x, y);
            if (k.a == 0) continue;
            EXPECT_LT(x, 30);
            // With antialiasing off a pixel is covered fully or not at all, so every inked one
            // must have exactly half alpha, 128.
            partial += k.a != 128;
            // The colour is divided back from premultiplied form and can lose a step or so, hence
            // above 190 and not equal to 200.
            coloured += k.g > 190 && k.r == 0;
        }
    EXPECT_EQ(partial, 0);
    EXPECT_GT(coloured, 20);
}

TEST(GfxText, MnemonicUnderlinesItsLetterOnly) {
    // The index counts in the text without its markers. A doubled & is a literal one, the first
    // single & wins and later ones are dropped, and one at the very end stays as text.
    const std::pair<const char16_t*, Mnemonic> table[] = {
        {u"&File", {u"File", 0}}, {u"Save &As", {u"Save As", 5}}, {u"R&&D", {u"R&D", -1}},
        {u"a&b&c", {u"abc", 1}},  {u"end&", {u"end&", -1}},       {u"none", {u"none", -1}},
    };
    for (const auto& [in, want] : table) {
        const Mnemonic m = splitMnemonic(in);
        EXPECT_EQ(m.text, want.text);
        EXPECT_EQ(m.index, want.index);
    }
    const Font f({u"DejaVu Sans", 20});
    // Letter 2 of "Save" is the v, so its underline should run from the width of "Sa" to the width
    // of "Sav".
    const double before = f.textWidth(u"Sa"), upTo = f.textWidth(u"Sav");
    auto underlineColumns = [&](int index) {
        Surface s(120, 40);
        Context c(s);
        c.drawText(u"Save", f, {0, 24}, index);
        c.flush();
        std::vector<int> cols;
        for (int x = 0; x < 120; ++x) {
            bool ink = false;
            // The baseline is at 24 and "Save" has no descenders, so ink in rows 25 to 29 can only
            // be the underline.
            for (int y = 25; y < 30; ++y) ink |= (s.pixel(x, y) >> 24) > 0;
            if (ink) cols.push_back(x);
        }
        return cols;
    };
    EXPECT_TRUE(underlineColumns(-1).empty());
    const std::vector<int> cols = underlineColumns(2);
    ASSERT_FALSE(cols.empty());
    EXPECT_NEAR(cols.front(), before, 1.5);
    EXPECT_NEAR(cols.back() + 1, upTo, 1.5);
}

TEST(GfxText, InstancesOnSeveralThreads) {
    // Editors of several plug-in instances may draw at once.
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element and the vector is not
    // reallocated under them.
    std::vector<double> widths(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &widths] {
            Surface s(200, 40);
            Context c(s);
            for (int i = 0; i < 30; ++i) {
                // The families alternate to keep threads asking for different fonts. The last
                // turn, i = 29, is Arial in all of them, so the widths left behind differ only by
                // size, 10 to 13.
                const Font f({i % 2 ? u"Arial" : u"Tahoma", 10.0 + t});
                c.drawText(u"Level -12.0 dB", f, {0, 30});
                widths[t] = f.textWidth(u"Level -12.0 dB");
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 1; t < 4; ++t) EXPECT_GT(widths[t], widths[t - 1]);
}

TEST(GfxText, ALineDrawnAgainFollowsTheContextsState) {
    // The second drawing of a line reuses its layout: antialiasing and
    // rotation set in between must still apply.
    const Font f({u"DejaVu Sans", 20});
    Surface s(80, 80);
    Context c(s);
    auto partial = [&] {
        c.flush();
        int n = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) n += (s.pixel(x, y) >> 24) % 255 != 0;
        return n;
    };
    c.drawText(u"MWM", f, {4, 30});
    EXPECT_GT(partial(), 10);
    c.clear({0, 0, 80, 80});
    c.setAntialias(false);
    c.drawText(u"MWM", f, {4, 30});
    EXPECT_EQ(partial(), 0);
    c.clear({0, 0, 80, 80});
    // Antialiasing is still off here. The turn sends the baseline at y = 30 to the column x = 50,
    // with the line running down from y = 4.
    c.rotate({40, 40}, 90);
    c.drawText(u"MWM", f, {4, 30});
    const Ink k = inkOf(s);
    EXPECT_GT(k.bottom - k.top, k.right - k.left);  // reads downwards
}
