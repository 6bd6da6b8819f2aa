// PNG through libpng, JPEG through libjpeg(-turbo), both with their error
// exits turned into our messages. Both libraries report errors by longjmp:
// only plain pointers and integers live across the setjmp points, and the
// pixels go into heap objects reached through them.
#include "sys/gfx/Image.h"

#include <cairo.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Sys::Gfx {
namespace {

// Does not return, so a function with a result may end on a call to it without a return statement.
[[noreturn]] void fail(const std::string& name, const std::string& what) {
    throw Error("Could not load image " + name + ": " + what);
}

// Compressed formats can claim huge sizes in a few bytes: the area is
// capped as well as each side (32 M pixels, 128 MB as a surface).
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 25;

std::string sizeProblem(std::uint64_t w, std::uint64_t h) {
    return "image size " + std::to_string(w) + " x " + std::to_string(h) + " is out of range (at most " +
           std::to_string(Surface::kMaxSide) + " a side and " + std::to_string(kMaxPixels) + " pixels)";
}

// ---- PNG

struct PngJob {
    // A view of the caller's bytes, not a copy: they must stay alive while pngDecode runs.
    Bytes data;
    // Moves only after a successful copy and so stays within data.size(), which keeps the
    // subtraction in pngRead from wrapping.
    std::size_t pos = 0;
    // Doubles as the status: still empty after pngDecode means success.
    char message[200] = {};
    std::unique_ptr<Surface> out;
    std::unique_ptr<std::uint8_t[]> rows;  // RGBA rows before premultiplying
    std::unique_ptr<png_bytep[]> rowPointers;
};

void pngRead(png_structp png, png_bytep to, png_size_t n) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // With 100 bytes in all and pos at 90, a request for 20 finds 10 left and fails. png_error
    // does not return, so the copy below never runs short.
    if (job->data.size() - job->pos < n) png_error(png, "the file is truncated");
    std::memcpy(to, job->data.data() + job->pos, n);
    job->pos += n;
}

// libpng requires that its error handler does not return. This one keeps the text, cut to the
// buffer if need be, and jumps to the setjmp in pngDecode, which frees the libpng structures.
void pngError(png_structp png, png_const_charp msg) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", msg);
    png_longjmp(png, 1);
}

// Does nothing, so a PNG that only draws warnings still loads. A handler is passed at all because
// libpng would otherwise print warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

// Leaves the message empty on success.
void pngDecode(PngJob* job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, pngError, pngWarning);
    if (!png) {
        std::snprintf(job->message, sizeof job->message, "out of memory");
        return;
    }
    png_infop info = png_create_info_struct(png);
    // Landing point of every later libpng error. png and info are set before setjmp and not
    // changed until the end, so both still hold their values after the jump. When info is null the
    // test stops before setjmp, and the empty message becomes "out of memory".
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (!job->message[0]) std::snprintf(job->message, sizeof job->message, "out of memory");
        return;
    }
    png_set_read_fn(png, job, pngRead);
    // Makes libpng refuse a wider or higher header inside png_read_info. The area needs its own
    // test below: 16384 x 16384 passes here yet has eight times kMaxPixels.
    png_set_user_limits(png, Surface::kMaxSide, Surface::kMaxSide);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    // From here to png_read_update_info the conversions are only requested; together they bring
    // every colour type to four 8-bit channels, RGBA. A 1-bit grey image, for example, is expanded
    // to 8-bit grey, then to RGB, then gets the filler byte 0xff as opaque alpha.
    png_set_strip_16(png);
    png_set_packing(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Applies the requests to info, so the row size read from it below is that of the converted
    // rows.
    png_read_update_info(png, info);
    if (std::uint64_t(w) * h > kMaxPixels) {
        std::snprintf(job->message, sizeof job->message,
                      "image size %u x %u is out of range (at most %llu pixels)", unsigned(w), unsigned(h),
                      static_cast<unsigned long long>(kMaxPixels));
        // Goes through the cleanup branch above, which leaves a message that is already set alone.
        png_longjmp(png, 1);
    }
    // The buffer and the row pointers below assume exactly four bytes a pixel; any other row size
    // would make libpng write past or short of a row.
    if (png_get_rowbytes(png, info) != std::size_t(w) * 4) png_error(png, "unexpected row layout");
    job->rows.reset(new std::uint8_t[std::size_t(w) * h * 4]);
    job->out = std::make_unique<Surface>(static_cast<int>(w), static_cast<int>(h));
    job->rowPointers.reset(new png_bytep[h]);
    for (png_uint_32 y = 0; y < h; ++y) job->rowPointers[y] = job->rows.get() + std::size_t(y) * w * 4;
    // Handles interlaced files too, which is why the whole image is in memory at once: each pass
    // fills in more pixels of the same rows.
    png_read_image(png, job->rowPointers.get());
    // Reads on to the end chunk, so a file cut off after its pixel data fails as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

// ---- JPEG

struct JpegJob {
    // Must stay the first member: the callbacks receive only c->err and cast that pointer back to
    // the JpegJob.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    // Apart from message because decoding goes on after a warning; decodeJpeg looks at it once the
    // decoder has returned.
    char warning[JMSG_LENGTH_MAX] = {};
    std::unique_ptr<Surface> out;
    std::unique_ptr<std::uint8_t[]> row;
};

// libjpeg requires that error_exit does not return. The jump lands in jpegDecode, which destroys
// the decoder.
void jpegError(j_common_ptr c) {
    auto* job = reinterpret_cast<JpegJob*>(c->err);
    c->err->format_message(c, job->message);
    std::longjmp(job->jump, 1);
}

// Warnings (a cut-off file, corrupt data that libjpeg skips) fail the load
// too; the first one is kept as the reason.
void jpegMessage(j_common_ptr c, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are dropped.
    if (level >= 0) return;
    auto* job = reinterpret_cast<JpegJob*>(c->err);
    if (job->pub.num_warnings++ == 0) c->err->format_message(c, job->warning);
}

void jpegDecode(JpegJob* job, Bytes data) {
    jpeg_decompress_struct cinfo;
    // Fills in the default handlers and clears the warning count, so our two handlers must be set
    // after it. The error manager in turn must be in place before jpeg_create_decompress, which
    // may already report errors.
    cinfo.err = jpeg_std_error(&job->pub);
    job->pub.error_exit = jpegError;
    job->pub.emit_message = jpegMessage;
    if (setjmp(job->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width > unsigned(Surface::kMaxSide) || cinfo.image_height > unsigned(Surface::kMaxSide) ||
        std::uint64_t(cinfo.image_width) * cinfo.image_height > kMaxPixels) {
        std::snprintf(job->message, sizeof job->message, "%s",
                      sizeProblem(cinfo.image_width, cinfo.image_height).c_str());
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // Set after jpeg_read_header, which chooses defaults, and before jpeg_start_decompress, which
    // acts on it. libjpeg turns YCCK into CMYK but not into RGB, so four-channel files are
    // converted by hand below; grey comes out as RGB.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const unsigned w = cinfo.output_width, h = cinfo.output_height;
    job->out = std::make_unique<Surface>(static_cast<int>(w), static_cast<int>(h));
    job->row.reset(new std::uint8_t[std::size_t(w) * cinfo.output_components]);
    while (cinfo.output_scanline < h) {
        JSAMPROW r = job->row.get();
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const unsigned y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &r, 1);
        std::uint32_t* dst = job->out->row(static_cast<int>(y));
        const std::uint8_t* s = job->row.get();
        for (unsigned x = 0; x < w; ++x) {
            if (cmyk) {
                // Adobe's CMYK JPEGs store inverted values.
                const unsigned k = s[4 * x + 3];
                // As the values are inverted, 255 means no ink and a plain product gives the
                // colour: 128 with k = 128 makes 128 * 128 / 255 = 64, and k = 0 makes black.
                dst[x] = premultiply(static_cast<std::uint8_t>(s[4 * x] * k / 255),
                                     static_cast<std::uint8_t>(s[4 * x + 1] * k / 255),
                                     static_cast<std::uint8_t>(s[4 * x + 2] * k / 255), 255);
            } else {
                dst[x] = premultiply(s[3 * x], s[3 * x + 1], s[3 * x + 2], 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

}  // namespace

Surface decodePng(Bytes data, const std::string& name) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (data.size() < 8 || std::memcmp(data.data(), sig, 8) != 0)
        fail(name, "not a PNG file (bad signature)");
    // On the heap, so that what the decoder has allocated is reached through the job and freed
    // with it, also when a libpng error jumps out of pngDecode.
    auto job = std::make_unique<PngJob>();
    job->data = data;
    try {
        pngDecode(job.get());
    } catch (const Error& e) {
        // The Surface constructor throws without knowing the file; this puts the image's name in
        // front.
        fail(name, std::string("PNG ") + e.what());
    }
    if (job->message[0]) fail(name, std::string("PNG ") + job->message);
    Surface& s = *job->out;
    const int w = s.width();
    for (int y = 0; y < s.height(); ++y) {
        const std::uint8_t* p = job->rows.get() + std::size_t(y) * w * 4;
        std::uint32_t* d = s.row(y);
        for (int x = 0; x < w; ++x) d[x] = premultiply(p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]);
    }
    // The rows were written directly, behind cairo's back.
    s.markDirty();
    return std::move(s);
}

Surface decodeJpeg(Bytes data, const std::string& name) {
    if (data.size() < 3 || data[0] != 0xff || data[1] != 0xd8)
        fail(name, "not a JPEG file (no start marker)");
    auto job = std::make_unique<JpegJob>();
    try {
        jpegDecode(job.get(), data);
    } catch (const Error& e) {
        fail(name, std::string("JPEG ") + e.what());
    }
    if (job->message[0]) fail(name, std::string("JPEG ") + job->message);
    // libjpeg pads a cut-off file with an end marker and only warns.
    if (job->pub.num_warnings > 0) fail(name, std::string("JPEG ") + job->warning);
    job->out->markDirty();
    return std::move(*job->out);
}

// Looks at just enough bytes to tell the formats apart; decodePng then checks the full signature.
// bmpKey reaches only the BMP decoder and is ignored for the others.
Surface decodeImage(Bytes data, const std::string& name, std::optional<Color> bmpKey) {
    if (data.size() >= 8 && data[0] == 0x89 && data[1] == 'P') return decodePng(data, name);
    if (data.size() >= 2 && data[0] == 0xff && data[1] == 0xd8) return decodeJpeg(data, name);
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return decodeBmp(data, name, bmpKey);
    fail(name, "not a PNG, JPEG or BMP file");
}

ImageInfo imageInfo(Bytes data, const std::string& name) {
    // These readers check no bounds; each use below comes after a test of the size.
    auto be16 = [&](std::size_t at) { return unsigned(data[at]) << 8 | data[at + 1]; };
    auto be32 = [&](std::size_t at) { return std::uint64_t(be16(at)) << 16 | be16(at + 2); };
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
               std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
    };
    std::int64_t w = -1, h = -1;
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (data.size() >= 8 && std::memcmp(data.data(), sig, 8) == 0) {
        // The 8 signature bytes are followed by a chunk length at 8, the chunk type at 12, the
        // width at 16 and the height at 20, hence 24 bytes.
        if (data.size() < 24 || std::memcmp(data.data() + 12, "IHDR", 4) != 0)
            fail(name, "PNG the file has no header chunk");
        w = std::int64_t(be32(16));
        h = std::int64_t(be32(20));
    } else if (data.size() >= 2 && data[0] == 0xff && data[1] == 0xd8) {
        std::size_t pos = 2;
        while (w < 0) {
            // Any number of 0xff fill bytes may precede a marker; this stops at the last one.
            while (pos < data.size() && data[pos] == 0xff && pos + 1 < data.size() && data[pos + 1] == 0xff)
                ++pos;
            if (pos + 4 > data.size() || data[pos] != 0xff) fail(name, "JPEG the file has no frame header");
            const unsigned m = data[pos + 1];
            // These markers stand alone, with no length field to skip by.
            if (m == 0x01 || (m >= 0xd0 && m <= 0xd8)) {
                pos += 2;
                continue;
            }
            // The frame headers, which carry the size. C4, C8 and CC lie in the same range but are
            // no frame headers. After the marker come a two-byte length, one byte of precision,
            // the height at pos + 5 and the width at pos + 7.
            if (m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
                if (pos + 9 > data.size()) fail(name, "JPEG the file is truncated");
                h = be16(pos + 5);
                w = be16(pos + 7);
                break;
            }
            if (m == 0xd9 || m == 0xda) fail(name, "JPEG the file has no frame header");
            // The length counts its own two bytes but not the marker: a segment at 2 with length
            // 16 leads to 2 + 2 + 16 = 20. A jump past the end is caught by the size test of the
            // next round.
            pos += 2 + be16(pos + 2);
        }
    } else if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
        if (data.size() < 26) fail(name, "BMP the file is truncated");
        // A header of 12 bytes is the old form with unsigned 16-bit sides; the others have signed
        // 32-bit ones.
        if (le32(14) == 12) {
            w = data[18] | data[19] << 8;
            h = data[20] | data[21] << 8;
        } else {
            w = std::int32_t(le32(18));
            h = std::int32_t(le32(22));
            // A negative height marks rows stored top-down. h has 64 bits, so even the lowest
            // 32-bit value can be negated.
            if (h < 0) h = -h;
        }
    } else {
        fail(name, "not a PNG, JPEG or BMP file");
    }
    // The sides are tested first, so the product is formed only from values up to kMaxSide and
    // cannot overflow. Negative sides are reported as 0.
    if (w < 1 || h < 1 || w > Surface::kMaxSide || h > Surface::kMaxSide ||
        std::uint64_t(w) * std::uint64_t(h) > kMaxPixels)
        fail(name, sizeProblem(std::uint64_t(std::max<std::int64_t>(w, 0)),
                               std::uint64_t(std::max<std::int64_t>(h, 0))));
    return ImageInfo{int(w), int(h)};
}

std::vector<std::uint8_t> encodePng(const Surface& s) {
    std::vector<std::uint8_t> out;
    if (!s) throw Error("Cannot write an empty image as PNG");
    s.flush();
    const cairo_status_t st = cairo_surface_write_to_png_stream(
        s.cairo(),
        [](void* closure, const unsigned char* data, unsigned int n) {
            // Called repeatedly with successive pieces of the file, which are appended in order.
            auto* v = static_cast<std::vector<std::uint8_t>*>(closure);
            v->insert(v->end(), data, data + n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    if (st != CAIRO_STATUS_SUCCESS)
        throw Error(std::string("Cannot write PNG: ") + cairo_status_to_string(st));
    return out;
}

}  // namespace Sys::Gfx
