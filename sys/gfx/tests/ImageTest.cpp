// Decoders against PIL: the fixtures are written at test time (by PIL, or
// byte by byte in Python where PIL writes no such file) and PIL's own
// decoding is the reference.
#include "GfxTestSupport.h"
#include "sys/gfx/Image.h"

#include <gmock/gmock.h>

#include <fstream>

using namespace Sys::Gfx;
using testing::HasSubstr;

namespace {

// Writes every fixture into dir and, beside each, PIL's decoding as raw
// RGBA (16-bit grey as its high byte); prints one "name width height" line
// per fixture.
const char* const kFixtures = R"PY(
import io, os, struct, sys, random
from PIL import Image
import numpy as np
out = sys.argv[1]
random.seed(7)

def ref(name, data, conv=None):
    open(os.path.join(out, name), 'wb').write(data)
    im = Image.open(io.BytesIO(data))
    if conv: a = conv(im)
    else: a = np.asarray(im.convert('RGBA'), dtype=np.uint8)
    open(os.path.join(out, name + '.rgba'), 'wb').write(a.tobytes())
    print(name, a.shape[1], a.shape[0])

def bmp(w, h, bits, rows, palette=b'', header=40, compression=0, masks=b'', colours=0, topdown=False, entry=4):
    if header == 12:
        dib = struct.pack('<IHHHH', 12, w, h, 1, bits)
    else:
        dib = struct.pack('<IiiHHIIiiII', header, w, -h if topdown else h, 1, bits, compression, 0, 2835, 2835,
                          colours, 0)
        dib += masks[:max(0, header - 40)]
        dib += b'\0' * (header - len(dib))
        if header == 40: dib += masks
    stride = (w * bits + 31) // 32 * 4
    pix = b''.join(r.ljust(stride, b'\0') for r in (rows if topdown else rows[::-1]))
    off = 14 + len(dib) + len(palette)
    return b'BM' + struct.pack('<IHHI', off + len(pix), 0, 0, off) + dib + palette + pix

def pal(n): return b''.join(bytes([random.randrange(256), random.randrange(256), random.randrange(256), 0]) for _ in range(n))
def packed(idx, bits):
    b, acc, n = bytearray(), 0, 0
    for v in idx:
        acc = (acc << bits) | v; n += bits
        if n == 8: b.append(acc); acc, n = 0, 0
    if n: b.append(acc << (8 - n))
    return bytes(b)
W, H = 13, 7
def idxrows(bits, n): return [[random.randrange(n) for _ in range(W)] for _ in range(H)]
for bits in (1, 4, 8):
    n = 1 << bits
    rows = idxrows(bits, n)
    ref('p%d.bmp' % bits, bmp(W, H, bits, [packed(r, bits) for r in rows], pal(n)))
rows = idxrows(8, 5)
ref('p8-short-palette.bmp', bmp(W, H, 8, [bytes(r) for r in rows], pal(5), colours=5))
ref('p8-topdown.bmp', bmp(W, H, 8, [bytes(r) for r in rows], pal(5), colours=5, topdown=True))
core = b''.join(bytes([random.randrange(256) for _ in range(3)]) for _ in range(256))
ref('p8-core.bmp', bmp(W, H, 8, [bytes(r) for r in idxrows(8, 256)], core, header=12))
def rgbrows(n): return [bytes(random.randrange(256) for _ in range(W * n)) for _ in range(H)]
rgb = rgbrows(3)
ref('rgb24.bmp', bmp(W, H, 24, rgb))
ref('rgb24-topdown.bmp', bmp(W, H, 24, rgb, topdown=True))
ref('rgb32.bmp', bmp(W, H, 32, rgbrows(4)))
m = lambda *v: struct.pack('<4I', *v)
ref('bgrx32-fields.bmp', bmp(W, H, 32, rgbrows(4), compression=3, masks=m(0xff0000, 0xff00, 0xff, 0)[:12]))
ref('bgra32-v5.bmp', bmp(W, H, 32, rgbrows(4), header=124, compression=3, masks=m(0xff0000, 0xff00, 0xff, 0xff000000)))
ref('rgba32-v4.bmp', bmp(W, H, 32, rgbrows(4), header=108, compression=3, masks=m(0xff, 0xff00, 0xff0000, 0xff000000)))
src = Image.frombytes('RGB', (W, H), bytes(random.randrange(256) for _ in range(W * H * 3)))
for mode in ('1', 'L', 'P', 'RGB'):
    b = io.BytesIO(); src.convert(mode).save(b, 'BMP'); ref('pil-%s.bmp' % mode, b.getvalue())

rgba = Image.frombytes('RGBA', (W, H), bytes(random.randrange(256) for _ in range(W * H * 4)))
for mode in ('1', 'L', 'LA', 'P', 'RGB', 'RGBA'):
    b = io.BytesIO(); (rgba if mode == 'RGBA' else rgba.convert(mode)).save(b, 'PNG'); ref('%s.png' % mode, b.getvalue())
b = io.BytesIO(); rgba.convert('P').save(b, 'PNG', transparency=3); ref('P-trns.png', b.getvalue())
b = io.BytesIO(); rgba.convert('RGB').quantize(16).save(b, 'PNG', bits=4); ref('P4.png', b.getvalue())
g16 = Image.fromarray(np.array([[random.randrange(65536) for _ in range(W)] for _ in range(H)], dtype=np.uint16))
b = io.BytesIO(); g16.save(b, 'PNG')
def high(im):
    a = (np.asarray(im, dtype=np.uint32) >> 8).astype(np.uint8)
    return np.dstack([a, a, a, np.full(a.shape, 255, np.uint8)])
ref('I16.png', b.getvalue(), high)
# Interlaced and 16-bit RGBA files, which PIL does not write: ImageMagick does.
import subprocess
rgba.save(os.path.join(out, 'src.png'))
for name, opts in (('interlaced.png', ['-interlace', 'PNG']), ('rgba64.png', ['-depth', '16'])):
    dst = os.path.join(out, 'im-' + name)
    subprocess.run(['convert', os.path.join(out, 'src.png')] + opts + [('PNG64:' if '64' in name else '') + dst], check=True)
    ref(name, open(dst, 'rb').read())

photo = Image.radial_gradient('L').resize((40, 30)).convert('RGB')
for name, im, kw in (('rgb.jpg', photo, {}), ('grey.jpg', photo.convert('L'), {}),
                     ('progressive.jpg', photo, {'progressive': True})):
    b = io.BytesIO(); im.save(b, 'JPEG', quality=90, **kw); ref(name, b.getvalue())
b = io.BytesIO(); Image.new('CMYK', (8, 8), (100, 0, 50, 0)).save(b, 'JPEG', quality=95); ref('cmyk.jpg', b.getvalue())
)PY";

// One output line of the fixture script. The name is also the file's name in the shared directory,
// and PIL's pixels lie beside it under the name plus ".rgba".
struct Fixture {
    std::string name;
    int w, h;
};

// The fixtures are generated once and shared by the tests of this suite. googletest builds a new
// object per test, so the directory and the list have to be static. Tests that damage a file work
// on a copy of its bytes.
class GfxImageFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new MvTest::TempDir;
        const MvTest::RunResult r = MvTest::python(kFixtures, {dir_->path().string()});
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        // The extraction splits on white space, so a fixture name may hold no blank, and whatever
        // the script prints must be name, width, height. The loop ends at the first incomplete
        // triple.
        Fixture f;
        while (in >> f.name >> f.w >> f.h) fixtures_.push_back(f);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Reads the file anew on every call and returns the bytes by value, so a caller may cut or
    // change them without touching what other tests see.
    static std::vector<std::uint8_t> bytes(const std::string& name) { return MvTest::readFile(*dir_ / name); }

    // Our decoding must equal PIL's, compared in premultiplied form.
    static void expectSameAsPil(const Fixture& f, const Surface& s, int tol) {
        // The asserts below leave only this helper, so the caller's loop goes on with the next
        // fixture; the trace tells which one failed.
        SCOPED_TRACE(f.name);
        // The sizes must agree before the loop starts, because f.w and f.h are the bounds for
        // reading both the surface and the reference.
        ASSERT_EQ(s.width(), f.w);
        ASSERT_EQ(s.height(), f.h);
        const std::vector<std::uint8_t> ref = bytes(f.name + ".rgba");
        // Four bytes a pixel, so 13 × 7 needs 364. A shorter reference would let the pointer below
        // run past its end.
        ASSERT_EQ(ref.size(), std::size_t(f.w) * f.h * 4);
        int misses = 0;
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                // Rows follow each other without padding: at width 13, pixel (2, 1) starts at byte
                // (13 + 2) * 4 = 60.
                const std::uint8_t* p = &ref[(std::size_t(y) * f.w + x) * 4];
                // PIL gives straight alpha while the surface holds premultiplied words, so the
                // reference is converted. Going the other way would lose precision at low alpha,
                // and colour under alpha 0 could not be recovered.
                const std::uint32_t want = premultiply(p[0], p[1], p[2], p[3]), got = s.pixel(x, y);
                bool same = true;
                // The tolerance holds for each 8-bit channel on its own. Subtracting whole words
                // would turn a difference of one in bits 16 to 23 into 65536.
                for (int sh = 0; sh < 32; sh += 8)
                    same &= std::abs(int((want >> sh) & 0xff) - int((got >> sh) & 0xff)) <= tol;
                // The counter moves only on a miss, and after the comparison, so the first five
                // are reported in full and the rest are just counted for the check below.
                if (!same && misses++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": got " << std::hex << got << " want "
                                  << want;
            }
        EXPECT_EQ(misses, 0);
    }

    static MvTest::TempDir* dir_;
    static std::vector<Fixture> fixtures_;
};

MvTest::TempDir* GfxImageFiles::dir_ = nullptr;
std::vector<Fixture> GfxImageFiles::fixtures_;

// The length test comes first because the subtraction is unsigned and would wrap for a short name.
// For "rgb.jpg" and ".jpg" the comparison starts at 7 - 4 = 3.
bool endsWith(const std::string& s, const char* e) {
    const std::string x(e);
    return s.size() >= x.size() && s.compare(s.size() - x.size(), x.size(), x) == 0;
}

}  // namespace

TEST_F(GfxImageFiles, BmpOfEveryDepthAndOrientationEqualsPil) {
    int n = 0;
    for (const Fixture& f : fixtures_)
        if (endsWith(f.name, ".bmp")) {
            // No tolerance: BMP stores its samples without loss, so each channel has to match
            // exactly.
            expectSameAsPil(f, decodeBmp(bytes(f.name), f.name), 0);
            ++n;
        }
    // Twelve files built by bmp() and four saved by PIL. The count keeps the test from passing on
    // an empty or short list, and has to change when a BMP fixture is added.
    EXPECT_EQ(n, 16);
}

TEST_F(GfxImageFiles, PngOfEveryColourTypeAndDepthEqualsPil) {
    int n = 0;
    for (const Fixture& f : fixtures_)
        if (endsWith(f.name, ".png")) {
            expectSameAsPil(f, decodePng(bytes(f.name), f.name), 0);
            ++n;
        }
    // Six plain modes, P-trns, P4, I16, interlaced and rgba64. For I16 the reference is the high
    // byte, so 0x12ff must come out as 0x12 and not be rounded up to 0x13.
    EXPECT_EQ(n, 11);
}

TEST_F(GfxImageFiles, JpegEqualsPilWithinRounding) {
    int n = 0;
    for (const Fixture& f : fixtures_)
        if (endsWith(f.name, ".jpg")) {
            // JPEG decoders may round differently in the inverse transform and the colour
            // conversion, so each channel may be off by up to 3.
            expectSameAsPil(f, decodeJpeg(bytes(f.name), f.name), 3);
            ++n;
        }
    // Colour, grey, progressive and CMYK; the last also compares the conversion from CMYK to RGB.
    EXPECT_EQ(n, 4);
}

TEST_F(GfxImageFiles, DecodeImageChoosesBySignature) {
    for (const char* name : {"rgb24.bmp", "RGBA.png", "rgb.jpg"}) {
        const Surface s = decodeImage(bytes(name), name);
        // The BMP and the PNG are 13 wide, the JPEG 13 + 27 = 40.
        EXPECT_EQ(s.width(), 13 + (endsWith(name, ".jpg") ? 27 : 0)) << name;
    }
    // A real image signature of a format that is not accepted, padded to 12 bytes; the error has
    // to carry the name passed in.
    EXPECT_THAT(MvTest::errorOf([] { decodeImage(GfxTest::bytesOf("GIF89a......"), "x.gif"); }),
                HasSubstr("Could not load image x.gif: not a PNG, JPEG or BMP file"));
}

TEST_F(GfxImageFiles, HeadersGiveTheDecodersSizesAndRefuseWhatTheyRefuse) {
    for (const Fixture& f : fixtures_) {
        const Surface s = decodeImage(bytes(f.name), f.name);
        // Runs over every fixture, including the top-down BMPs, whose header stores the height as
        // -7 while both calls must report 7.
        const ImageInfo info = imageInfo(bytes(f.name), f.name);
        EXPECT_EQ(info.width, s.width()) << f.name;
        EXPECT_EQ(info.height, s.height()) << f.name;
    }
    std::vector<std::uint8_t> wide = bytes("rgb24.bmp"), png = bytes("RGB.png"), jpg = bytes("rgb.jpg");
    // The width is a little-endian number at bytes 18 to 21, so a 1 in byte 20 adds 65536 and
    // gives 65549.
    wide[20] = 1;  // 65536 + 13 across
    // Eight signature bytes, four of chunk length, four of chunk type and four of width make 20,
    // so the cut falls just before the height.
    png.resize(20);
    jpg.resize(40);  // before its frame header
    // The first has a JPEG start and then nothing to parse; the second matches no accepted
    // signature.
    const std::vector<std::uint8_t> startOnly{0xff, 0xd8, 0xff}, gif = GfxTest::bytesOf("GIF89a......");
    // Pointers avoid copying the vectors. The element type is spelled out because three of them
    // are not const and two are, so the list's type could not be deduced.
    for (const std::vector<std::uint8_t>* d :
         std::initializer_list<const std::vector<std::uint8_t>*>{&wide, &png, &jpg, &startOnly, &gif})
        EXPECT_THAT(MvTest::errorOf([&] { imageInfo(*d, "art/x.img"); }),
                    HasSubstr("Could not load image art/x.img: "));
}

TEST_F(GfxImageFiles, BmpKeyColourBecomesTransparent) {
    const MvTest::RunResult r = MvTest::python(R"(
import sys
from PIL import Image
im = Image.new('RGB', (4, 2), (255, 0, 255)); im.putpixel((1, 0), (10, 20, 30)); im.putpixel((3, 1), (255, 0, 254))
im.save(sys.argv[1])
)",
                                               {(*dir_ / "key.bmp").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The key is passed as an opaque colour, though the file has no alpha channel of its own.
    const Surface s = decodeBmp(bytes("key.bmp"), "key.bmp", Color{255, 0, 255, 255});
    // The whole word must be 0, not just its alpha: premultiplied data may keep no magenta under a
    // transparent pixel.
    EXPECT_EQ(s.pixel(0, 0), 0u);
    EXPECT_EQ(s.pixel(2, 1), 0u);
    EXPECT_EQ(s.color(1, 0), (Color{10, 20, 30, 255}));
    // One step away from the key in blue and still opaque, so the match has to be exact.
    EXPECT_EQ(s.color(3, 1), (Color{255, 0, 254, 255}));
}

TEST_F(GfxImageFiles, CorruptAndTruncatedFilesFailWithTheirProblem) {
    // rgb24.bmp has 54 header bytes and 7 rows of 40 (39 of pixels, 1 of padding), 334 in all. Its
    // fields start at 10 for the pixel offset, 14 header size, 18 width, 22 height, 28 bit depth
    // and 30 compression.
    const std::vector<std::uint8_t> bmp = bytes("rgb24.bmp"), png = bytes("RGB.png"), jpg = bytes("rgb.jpg");
    // Takes the vector by value, so the good file stays whole for the next case. The length must
    // be below the file's size, as resize would otherwise pad with zeros.
    auto cut = [](std::vector<std::uint8_t> v, std::size_t n) {
        v.resize(n);
        return v;
    };
    // Overwrites in place and leaves the length alone. There is no bounds check: at plus the size
    // of b must stay within v.
    auto poke = [](std::vector<std::uint8_t> v, std::size_t at, std::vector<std::uint8_t> b) {
        for (std::size_t i = 0; i < b.size(); ++i) v[at + i] = b[i];
        return v;
    };
    // BMP numbers are little-endian: 100000 is 0x186a0 and becomes a0 86 01 00.
    auto le32 = [](std::uint32_t x) {
        return std::vector<std::uint8_t>{std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(x >> 16),
                                         std::uint8_t(x >> 24)};
    };
    struct Bad {
        const char* what;
        std::vector<std::uint8_t> data;
        // A plain function pointer lets one table hold all three decoders, so each entry must have
        // exactly these two parameters.
        Surface (*decode)(Bytes, const std::string&);
        const char* message;
    };
    // decodeBmp also accepts a key colour, and a default argument is not part of a function's
    // type, so it needs this wrapper. Without captures the lambda converts to the pointer.
    auto bmpDecode = [](Bytes d, const std::string& n) { return decodeBmp(d, n); };
    // Some values aim at arithmetic. Height 0x80000000 has no positive counterpart in 32 bits.
    // Pixel offset 0xfffffff0 plus 280 bytes of pixels wraps to 264 in 32 bits, which would seem
    // to fit in 334. PNG numbers are big-endian, so the bytes 80 01 00 00 at 16 read as a width of
    // 0x80010000. Dropping 12 bytes removes exactly the IEND chunk, and byte 29 starts the CRC of
    // the header chunk.
    const Bad cases[] = {
        {"bmp cut in its pixels", cut(bmp, bmp.size() - 5), bmpDecode, "BMP truncated: the pixel data needs"},
        {"bmp cut in its header", cut(bmp, 20), bmpDecode, "inside its header"},
        {"bmp without signature", poke(bmp, 0, {'X'}), bmpDecode, "not a BMP file"},
        {"bmp with odd header", poke(bmp, 14, le32(77)), bmpDecode, "unknown header size 77"},
        {"bmp zero wide", poke(bmp, 18, le32(0)), bmpDecode, "image size 0 x 7 is out of range"},
        {"bmp too wide", poke(bmp, 18, le32(100000)), bmpDecode, "image size 100000 x 7 is out of range"},
        {"bmp lowest height", poke(bmp, 22, le32(0x80000000u)), bmpDecode, "is out of range"},
        {"bmp 16 bits", poke(bmp, 28, {16, 0}), bmpDecode, "bit depth 16 is not supported"},
        {"bmp run-length", poke(bmp, 30, le32(1)), bmpDecode, "compression 1 is not supported"},
        {"bmp palette past the end", cut(bytes("p8.bmp"), 200), bmpDecode, "runs past the end of the file"},
        {"bmp huge pixel offset", poke(bmp, 10, le32(0xfffffff0u)), bmpDecode, "BMP truncated"},
        {"png cut in half", cut(png, png.size() / 2), decodePng, "PNG"},
        {"png without its end", cut(png, png.size() - 12), decodePng, "PNG"},
        {"png with a bad CRC", poke(png, 29, {0xde, 0xad}), decodePng, "CRC"},
        {"png bad signature", poke(png, 1, {'Q'}), decodePng, "not a PNG file"},
        {"png over the size cap", poke(png, 16, le32(0x00000180u)), decodePng, "PNG"},
        {"jpeg cut before its end", cut(jpg, jpg.size() - 100), decodeJpeg,
         "JPEG Premature end of JPEG file"},
        {"jpeg cut in its tables", cut(jpg, jpg.size() / 2), decodeJpeg, "JPEG"},
        {"jpeg garbage after its start", poke(jpg, 2, std::vector<std::uint8_t>(40, 0x17)), decodeJpeg,
         "JPEG"},
        {"jpeg only a start marker", {0xff, 0xd8, 0xff}, decodeJpeg, "JPEG"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.what);
        const std::string e = MvTest::errorOf([&] { b.decode(b.data, "art/x.img"); });
        // The prefix with the caller's name is common to all decoders; the line after it checks
        // the particular cause.
        EXPECT_THAT(e, HasSubstr("Could not load image art/x.img: "));
        EXPECT_THAT(e, HasSubstr(b.message));
    }
}

TEST(GfxImageEncode, PngRoundTripsThroughPil) {
    Surface s(3, 2);
    // Only three of the six pixels are written. The check of (0, 1) relies on a new surface
    // starting out transparent.
    s.row(0)[0] = premultiply(200, 100, 50, 255);
    s.row(0)[1] = premultiply(255, 0, 0, 128);
    s.row(1)[2] = premultiply(0, 0, 255, 64);
    // cairo has to be told when pixels were written directly to memory, as through row(), and not
    // by its own drawing.
    s.markDirty();
    // The PNG holds straight alpha, so colours are divided back. At alpha 64 one premultiplied
    // step is about 4 levels of colour, at alpha 128 about 2, hence the wider tolerance for
    // fainter pixels.
    EXPECT_EQ(GfxTest::checkWithPil(s, {{0, 0, {200, 100, 50, 255}},
                                        {1, 0, {255, 0, 0, 128}, 1},
                                        {2, 1, {0, 0, 255, 64}, 2},
                                        {0, 1, {0, 0, 0, 0}}}),
              "");
    // Compared as premultiplied words, so the trip through straight alpha and back must restore
    // the opaque and the half-transparent pixel bit for bit.
    const Surface back = decodePng(encodePng(s), "back.png");
    EXPECT_EQ(back.pixel(0, 0), s.pixel(0, 0));
    EXPECT_EQ(back.pixel(1, 0), s.pixel(1, 0));
}
