// The adapter's fonts: what they ask the text engine for, their metrics
// against the chosen font file's own tables (read by a script), widths
// against PIL's advances, and fonts carried as "DATA" resources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "mvlib/Text.h"
#include "mvui/platform/d2d/D2DSupport.h"
#include "resources/ResourceTable.h"
#include "tests/support/Fixtures.h"

using namespace MvUi;

namespace {

// Asks fontconfig which file it picks for a family, so the tests read the same file the text
// engine is expected to choose. The format "%{file}" prints the bare path with no newline, and the
// result can go straight into an argument list. fc-match answers with its nearest match even for a
// family that is not installed. The check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value.
std::string fileOf(const std::string& family) {
    const MvTest::RunResult r = MvTest::run({"fc-match", "-f", "%{file}", family});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The metrics as they are read from a font file: the typographic values
// when the OS/2 table says to use them, else the Windows ascent and descent
// with the line gap that keeps the hhea line height; the cap height of an
// OS/2 table of version 2 or later, else the top of the "H" glyph.
const char kMetrics[] = R"(import struct, sys
f = open(sys.argv[1], 'rb').read()
size = float(sys.argv[2])
n = struct.unpack('>H', f[4:6])[0]
t = {}
for i in range(n):
    tag, _, off, ln = struct.unpack('>4sIII', f[12 + 16 * i:28 + 16 * i])
    t[tag.decode()] = off
hd, hh, o = t['head'], t['hhea'], t['OS/2']
upem = struct.unpack('>H', f[hd + 18:hd + 20])[0]
asc, desc, gap = struct.unpack('>hhh', f[hh + 4:hh + 10])
desc = -desc
ver, = struct.unpack('>H', f[o:o + 2])
sel, = struct.unpack('>H', f[o + 62:o + 64])
if sel & 0x80:
    asc, desc, gap = struct.unpack('>hhh', f[o + 68:o + 74])
    desc = -desc
else:
    wa, wd = struct.unpack('>HH', f[o + 74:o + 78])
    gap = max(0, asc + desc + gap - wa - wd)
    asc, desc = wa, wd
if ver >= 2:
    cap, = struct.unpack('>h', f[o + 88:o + 90])
else:
    c = t['cmap']
    gid = None
    for k in range(struct.unpack('>H', f[c + 2:c + 4])[0]):
        pid, eid, sub = struct.unpack('>HHI', f[c + 4 + 8 * k:c + 12 + 8 * k])
        s = c + sub
        if pid == 3 and eid == 1 and struct.unpack('>H', f[s:s + 2])[0] == 4:
            seg = struct.unpack('>H', f[s + 6:s + 8])[0] // 2
            ends = struct.unpack('>%dH' % seg, f[s + 14:s + 14 + 2 * seg])
            starts = struct.unpack('>%dH' % seg, f[s + 16 + 2 * seg:s + 16 + 4 * seg])
            deltas = struct.unpack('>%dh' % seg, f[s + 16 + 4 * seg:s + 16 + 6 * seg])
            ro = s + 16 + 6 * seg
            ranges = struct.unpack('>%dH' % seg, f[ro:ro + 2 * seg])
            for j in range(seg):
                if starts[j] <= 72 <= ends[j]:
                    if ranges[j] == 0:
                        gid = (72 + deltas[j]) & 0xffff
                    else:
                        at = ro + 2 * j + ranges[j] + 2 * (72 - starts[j])
                        gid = (struct.unpack('>H', f[at:at + 2])[0] + deltas[j]) & 0xffff
    long_loca = struct.unpack('>h', f[hd + 50:hd + 52])[0] == 1
    lo = t['loca']
    at = struct.unpack('>I', f[lo + 4 * gid:lo + 4 * gid + 4])[0] if long_loca else 2 * struct.unpack('>H', f[lo + 2 * gid:lo + 2 * gid + 2])[0]
    cap = struct.unpack('>h', f[t['glyf'] + at + 8:t['glyf'] + at + 10])[0]
k = size / upem
print('%.9f %.9f %.9f %.9f %.12f' % (asc * k, desc * k, (asc + desc + gap) * k, cap * k, k))
)";

TEST(D2DFonts, StyleBitsAskForWeight600AndItalic) {
    // Declared before the fonts so that it outlives them: locals are destroyed in reverse order.
    auto support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    struct Case {
        int style, weight;
        bool italic;
    };
    // The underline bit in the last case must leave weight and slant alone: bold, italic and
    // underline together still ask for 600 and italic.
    for (const Case c : {Case{0, 400, false}, Case{Font::kBold, 600, false}, Case{Font::kItalic, 400, true},
                         Case{Font::kBold | Font::kItalic | Font::kUnderline, 600, true}}) {
        D2DFont f(Font(u"DejaVu Sans", 12, c.style), kNoFontResource);
        EXPECT_TRUE(f.isValid());
        EXPECT_EQ(f.request().weight, c.weight) << c.style;
        EXPECT_EQ(f.request().italic, c.italic) << c.style;
    }
    // A back-end font made through the toolkit font is ours.
    Font toolkit(u"Arial", 12, 0);
    // The cast gives null if the toolkit made some other kind of platform font. The pointer is
    // borrowed from the toolkit font and must not outlive it.
    auto* made = dynamic_cast<D2DFont*>(&toolkit.getPlatformFont());
    ASSERT_NE(made, nullptr);
    // Arial is expected to resolve to a substitute, so this check needs Liberation Sans on the
    // machine that runs it.
    EXPECT_EQ(made->font().resolvedFamily(), "Liberation Sans");
}

TEST(D2DFonts, MetricsAreTheChosenFilesTableValuesScaled) {
    auto support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    MvTest::TempDir dir;
    const std::string script = (dir / "metrics.py").string();
    MvTest::writeFile(script, std::string(kMetrics));
    // 13.2 shows that the metrics scale with the fractional size. The native font, by contrast, is
    // cut to whole pixels.
    for (const char* family : {"DejaVu Sans", "Liberation Sans", "DejaVu Serif"})
        for (double size : {12.0, 13.2}) {
            const std::u16string name = MvLib::fromUtf8(family);
            D2DFont f(Font(name.c_str(), size, 0), kNoFontResource);
            const MvTest::RunResult r =
                MvTest::run({"/usr/bin/python3", script, fileOf(family), std::to_string(size)});
            ASSERT_EQ(r.status, 0) << r.err;
            double a, d, l, c, k;
            // The script prints ascent, descent, line height, cap height and scale in this order.
            // Stopping unless all five were read keeps the checks below from using uninitialised
            // numbers.
            ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf %lf %lf %lf %lf", &a, &d, &l, &c, &k), 5) << r.out;
            EXPECT_NEAR(f.getAscent(), a, 1e-6) << family << ' ' << size;
            EXPECT_NEAR(f.getDescent(), d, 1e-6) << family << ' ' << size;
            EXPECT_NEAR(f.getLineHeight(), l, 1e-6) << family << ' ' << size;
            EXPECT_NEAR(f.getCapHeight(), c, 1e-6) << family << ' ' << size;
            // The scale is size over units per em, for example 12 / 2048 = 0.00586, so it gets a
            // tighter tolerance than the pixel values, and the script prints it with twelve
            // decimals instead of nine.
            EXPECT_NEAR(f.getUnitScale(), k, 1e-9) << family << ' ' << size;
        }
}

TEST(D2DFonts, WidthsCountTrailingBlanksAndMatchPilsAdvances) {
    auto support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    D2DFont f(Font(u"DejaVu Sans", 12, 0), kNoFontResource);
    // A blank in DejaVu Sans is about 0.318 of the size, some 3.8 pixels at 12, so a gain of more
    // than 3 means the trailing blank was counted.
    EXPECT_GT(f.calculateWidth(u"ab ", false), f.calculateWidth(u"ab", false) + 3);
    std::string texts, ours;
    for (const char16_t* t : {u"ab", u"ab ", u"Volume 12", u"Attack"}) {
        // The bar after each text protects the blank at the end of "ab " and leaves one empty
        // piece after the last bar, which the script drops with [:-1]. A text added here must not
        // contain a bar itself.
        texts += MvLib::toUtf8(t) + "|";
        ours += std::to_string(f.calculateWidth(t, true)) + " ";
    }
    const MvTest::RunResult r = MvTest::python(
        // At 100 times the size PIL's whole-pixel advances are exact to 0.01.
        "import sys\nfrom PIL import ImageFont\nf = ImageFont.truetype(sys.argv[1], 1200)\n"
        "want = [f.getlength(t) / 100 for t in sys.argv[2].split('|')[:-1]]\n"
        "ours = [float(v) for v in sys.argv[3].split()]\n"
        "bad = [(w, o) for w, o in zip(want, ours) if abs(w - o) > 0.5]\nprint('ok' if not bad else bad)\n",
        {fileOf("DejaVu Sans"), texts, ours});
    // The script reports through its output: "ok", or the pairs of wanted and measured widths that
    // differ by more than half a pixel, which then show up in the failure message.
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

TEST(D2DFonts, TheNativeFontIsOfTheTruncatedPixelSize) {
    auto support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    // 12.9 tells truncation from rounding: rounding would give 13, and both sizes must give 12.
    for (double size : {12.0, 12.9}) {
        D2DFont f(Font(u"DejaVu Sans", size, Font::kBold), kNoFontResource);
        const Sys::Gfx::Font native = f.createHFont();
        EXPECT_EQ(native.spec().pixelSize, 12);
        EXPECT_EQ(native.spec().weight, 600);
        EXPECT_EQ(native.resolvedFamily(), "DejaVu Sans");
    }
}

TEST(D2DFonts, LongFamilyNamesAndUnknownOnesFallBack) {
    auto support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    const std::u16string longName(300, u'x');
    D2DFont f(Font(longName.c_str(), 12, 0), kNoFontResource);
    // The request must carry all 300 characters, not a name cut to some fixed length.
    EXPECT_EQ(f.request().family, longName);
    // No such family exists, so a positive ascent means that a fallback font supplied the metrics.
    EXPECT_GT(f.getAscent(), 0);
}

// ---- fonts from resources ---------------------------------------------------------------

struct ResourceFonts : ::testing::Test {
    // The base of the ids used below: kId is a real font, kId + 1 is registered but holds no font,
    // and kId + 2 and kId + 9 are left unregistered to stand for missing resources. Keep them free
    // when adding entries.
    static constexpr int kId = 4711;
    // The font file is read once, on the first call. The resource table stores a pointer into this
    // vector, so nothing may resize or replace it after the table is set up.
    static std::vector<unsigned char>& bytes() {
        static std::vector<unsigned char> b = MvTest::readFile(fileOf("DejaVu Sans Mono"));
        return b;
    }
    // Runs once before the first test of the suite. Table, junk bytes and registration are static
    // because the tests use them after this function has returned. Filling the table calls bytes()
    // before the registration is constructed, so at exit the registration goes first and the bytes
    // later.
    static void SetUpTestSuite() {
        static const char kJunk[] = "not a font at all";
        static const MvRes::Entry entries[] = {
            {"DATA", "mono.ttf", kId, bytes().data(), bytes().size()},
            {"DATA", "junk.ttf", kId + 1, reinterpret_cast<const unsigned char*>(kJunk), sizeof kJunk},
            {nullptr, nullptr, -1, nullptr, 0}};
        static const MvRes::Registration reg(entries);
    }
    MvLib::SharedRef<UiSupport> support = MvLib::SharedRef<UiSupport>::adopt(new D2DSupport);
    // The cast holds because the member above is made as a D2DSupport. A new fixture object per
    // test means that every test starts with its own support.
    D2DSupport& d2d() { return static_cast<D2DSupport&>(*support); }
};

TEST_F(ResourceFonts, AResourceFontLoadsWithItsFamilyByIdAndByName) {
    // The family name given here must lose to the one inside the resource: both the resolved font
    // and the request report "DejaVu Sans Mono", not "Whatever".
    D2DFont byId(Font(u"Whatever", 12, 0), FontResourceKey(kId));
    EXPECT_EQ(byId.font().resolvedFamily(), "DejaVu Sans Mono");
    EXPECT_EQ(MvLib::toUtf8(byId.request().family), "DejaVu Sans Mono");
    // Monospaced: every letter advances alike.
    EXPECT_NEAR(byId.calculateWidth(u"iiii", false), byId.calculateWidth(u"MMMM", false), 1e-9);
    // The table spells the name in lower case, so finding it by this spelling shows that the
    // lookup ignores case.
    static const char16_t kName[] = u"MONO.TTF";
    Font toolkit(Font::Resource{kName}, 12, 0);
    auto* made = dynamic_cast<D2DFont*>(&toolkit.getPlatformFont());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->font().resolvedFamily(), "DejaVu Sans Mono");
    // The two names are separate arrays with equal text, so equal keys mean that the key follows
    // the text and not the address.
    EXPECT_EQ(fontResourceKey(MvLib::ResourceName(kName)), fontResourceKey(MvLib::ResourceName(u"MONO.TTF")));
    // Keys for names start at 0x10000, above any 16-bit id, so a named resource cannot be mistaken
    // for a numbered one such as 4711.
    EXPECT_GE(fontResourceKey(MvLib::ResourceName(kName)), 0x10000u);
}

TEST_F(ResourceFonts, AResourceWithoutAUsableFontFailsInOurWords) {
    // The first key finds bytes that are no font, the second finds no resource. Both must make the
    // constructor throw the same message.
    for (FontResourceKey key : {FontResourceKey(kId + 1), FontResourceKey(kId + 2)})
        EXPECT_EQ(MvTest::errorOf([&] { D2DFont f(Font(u"x", 12, 0), key); }),
                  "System call failed, mvui/platform/d2d/D2DFont:MvUi::D2DFont::D2DFont");
}

TEST_F(ResourceFonts, TheStreamReadsFragmentsInsideTheResourceOnly) {
    ResourceFontContext* context = d2d().getResourceFontContext();
    // Asking twice must give the same context, not a second set of loaders.
    ASSERT_EQ(context, d2d().getResourceFontContext());
    auto* loader = context->fileLoader();
    const FontResourceKey key = kId;
    // A non-null start value makes the later null checks meaningful: the loader itself has to
    // clear the pointer when it fails.
    IDWriteFontFileStream* stream = reinterpret_cast<IDWriteFontFileStream*>(1);
    const std::uint64_t wide[1] = {kId};
    // A key must be exactly four bytes long. This one is refused for its length, although its
    // value is that of a registered id.
    EXPECT_EQ(loader->CreateStreamFromKey(wide, 8, &stream), E_INVALIDARG);
    EXPECT_EQ(stream, nullptr);
    const FontResourceKey missing = kId + 9;
    EXPECT_EQ(loader->CreateStreamFromKey(&missing, 4, &stream), E_FONT_FAIL);
    EXPECT_EQ(stream, nullptr);
    ASSERT_EQ(loader->CreateStreamFromKey(&key, 4, &stream), MvLib::S_OK);
    // The time starts at 7 to show that the call zeroes it even while answering that it is not
    // implemented.
    std::uint64_t size = 0, time = 7;
    EXPECT_EQ(stream->GetFileSize(&size), MvLib::S_OK);
    EXPECT_EQ(size, bytes().size());
    EXPECT_EQ(stream->GetLastWriteTime(&time), E_NOTIMPL);
    EXPECT_EQ(time, 0u);
    struct Case {
        std::uint64_t offset, length;
        bool ok;
    };
    const std::uint64_t n = size;
    // The offset must lie below the size, so (n, 0) fails although it reads nothing. The last two
    // cases overflow 64 bits: 1 + (2^64 - 1) wraps to 0 and (2^64 - 1) + 2 wraps to 1, so a test
    // of offset + length against the size alone would let them through.
    for (const Case c :
         {Case{n - 1, 1, true}, Case{0, n, true}, Case{n, 1, false}, Case{n, 0, false}, Case{0, n + 1, false},
          Case{1, ~std::uint64_t(0), false}, Case{~std::uint64_t(0), 2, false}}) {
        const void* start = reinterpret_cast<const void*>(1);
        void* ctx = reinterpret_cast<void*>(1);
        const MvLib::HRESULT hr = stream->ReadFileFragment(&start, c.offset, c.length, &ctx);
        EXPECT_EQ(hr, c.ok ? MvLib::S_OK : E_FONT_FAIL) << c.offset << '+' << c.length;
        EXPECT_EQ(ctx, nullptr);
        if (c.ok) {
            // Comparing the last byte proves that the offset was applied and that the fragment
            // reaches its end. The accepted cases have a length of at least 1, so the index cannot
            // wrap.
            EXPECT_EQ(static_cast<const unsigned char*>(start)[c.length - 1],
                      bytes()[c.offset + c.length - 1]);
        } else {
            EXPECT_EQ(start, nullptr);
        }
    }
    // Gives back the reference that CreateStreamFromKey handed out. The context and its loader are
    // borrowed and are not released here.
    stream->Release();
}

TEST_F(ResourceFonts, TheEnumeratorHandsOutOneFile) {
    ResourceFontContext* context = d2d().getResourceFontContext();
    const FontResourceKey key = kId;
    IDWriteFontFileEnumerator* files = nullptr;
    const std::uint64_t wide[1] = {kId};
    EXPECT_EQ(context->collectionLoader()->CreateEnumeratorFromKey(context->factory(), wide, 8, &files),
              E_INVALIDARG);
    EXPECT_EQ(files, nullptr);
    ASSERT_EQ(context->collectionLoader()->CreateEnumeratorFromKey(context->factory(), &key, 4, &files),
              MvLib::S_OK);
    IDWriteFontFile* file = nullptr;
    // The enumerator starts before its first file, so MoveNext has to come first.
    EXPECT_EQ(files->GetCurrentFontFile(&file), E_FONT_FAIL);
    bool more = false;
    ASSERT_EQ(files->MoveNext(&more), MvLib::S_OK);
    EXPECT_TRUE(more);
    EXPECT_EQ(files->GetCurrentFontFile(nullptr), E_POINTER);
    ASSERT_EQ(files->GetCurrentFontFile(&file), MvLib::S_OK);
    FontResourceKey got = 0;
    ASSERT_EQ(file->key().size(), 4u);
    // The key is a plain run of bytes, and copying it out avoids assuming that it is aligned for a
    // FontResourceKey.
    std::memcpy(&got, file->key().data(), 4);
    EXPECT_EQ(got, key);
    EXPECT_EQ(file->loader(), context->fileLoader());
    file->Release();
    // Reaching the end is a success that sets the flag to false, not an error. After it there is
    // no current file again.
    EXPECT_EQ(files->MoveNext(&more), MvLib::S_OK);
    EXPECT_FALSE(more);
    EXPECT_EQ(files->GetCurrentFontFile(&file), E_FONT_FAIL);
    files->Release();
}

TEST_F(ResourceFonts, TheContextRegistersItsLoadersAndLetsGoOfThem) {
    // The test holds the first reference until the Release at the end, which lets it read the
    // counts after the contexts are gone.
    auto* factory = new DWriteFactory;
    {
        ResourceFontContext context(factory);
        // Ours, the collection loader's and the factory's.
        EXPECT_EQ(context.fileLoader()->refCount(), 3);
        EXPECT_EQ(context.collectionLoader()->refCount(), 2);
        EXPECT_EQ(factory->refCount(), 2);
        // The context has registered this loader already, and the factory refuses a second
        // registration.
        EXPECT_EQ(factory->RegisterFontFileLoader(context.fileLoader()), E_FONT_FAIL);
    }
    EXPECT_EQ(factory->refCount(), 1);
    factory->refuseRegistration = true;
    // A constructor that throws gets no destructor call, so the context must drop its factory
    // reference on the way out. The count of 1 below checks that.
    EXPECT_EQ(MvTest::errorOf([&] { ResourceFontContext c(factory); }),
              "System call failed, mvui/platform/d2d/D2DFont:MvUi::ResourceFontContext::ResourceFontContext");
    EXPECT_EQ(factory->refCount(), 1);
    factory->Release();
}

}  // namespace
