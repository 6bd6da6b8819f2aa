// Our own Windows bitmap reader. Every field is read by offset with bounds
// checks; sizes are capped before anything is allocated.
#include "sys/gfx/Image.h"

#include <array>
#include <bit>
#include <string>

namespace Sys::Gfx {
namespace {

// Carries just the reason; decodeBmp catches it and adds the image's name.
class BmpError {
  public:
    explicit BmpError(std::string what) : what(std::move(what)) {}
    std::string what;
};

std::uint32_t u32(Bytes d, std::size_t at) {
    // The first test keeps the subtraction from wrapping, and subtracting avoids the overflow that
    // at + 4 could have.
    if (at > d.size() || d.size() - at < 4)
        throw BmpError("the file ends at byte " + std::to_string(d.size()) + " inside its header");
    // The top byte is widened before its shift, since shifted by 24 it may not fit a signed int.
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (std::uint32_t(d[at + 3]) << 24);
}

std::uint16_t u16(Bytes d, std::size_t at) {
    if (at > d.size() || d.size() - at < 2)
        throw BmpError("the file ends at byte " + std::to_string(d.size()) + " inside its header");
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

// One channel of a bit-field pixel, scaled to 0..255.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    static Field of(std::uint32_t mask, const char* channel) {
        Field f;
        f.mask = mask;
        if (!mask) return f;
        f.shift = std::countr_zero(mask);
        const std::uint32_t bits = mask >> f.shift;
        // A run of ones starting at bit 0 shares no bit with its successor: 0111 & 1000 is 0,
        // while 101 & 110 leaves 100 and is refused.
        if (bits & (bits + 1)) throw BmpError(std::string("the ") + channel + " mask is not one run of bits");
        f.max = bits;
        return f;
    }
    std::uint8_t get(std::uint32_t p) const {
        // An absent channel has max 0, so this also keeps the division below from dividing by
        // zero.
        if (!mask) return 0;
        const std::uint32_t v = (p & mask) >> shift;
        // Scales with rounding: for a 5-bit channel, 16 becomes (16 * 255 + 15) / 31 = 132. The
        // product can exceed 32 bits.
        return static_cast<std::uint8_t>((std::uint64_t(v) * 255 + max / 2) / max);
    }
};

Surface decode(Bytes d, std::optional<Color> key) {
    if (d.size() < 2 || d[0] != 'B' || d[1] != 'M') throw BmpError("not a BMP file (no \"BM\" signature)");
    const std::uint32_t pixelOffset = u32(d, 10);
    const std::uint32_t headerSize = u32(d, 14);
    constexpr std::size_t h0 = 14;
    std::int64_t width = 0, height = 0;
    unsigned bits = 0;
    std::uint32_t compression = 0, colours = 0;
    std::size_t paletteAt = 0, entrySize = 4;
    // The layout of a 32-bit pixel without stated masks: blue in the lowest byte and no alpha,
    // which makes it opaque.
    std::uint32_t masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
    bool haveMasks = false;
    // The oldest header has 16-bit sizes, no compression field and palette entries of three bytes
    // instead of four.
    if (headerSize == 12) {
        width = u16(d, h0 + 4);
        height = static_cast<std::int16_t>(u16(d, h0 + 6));
        bits = u16(d, h0 + 10);
        paletteAt = h0 + 12;
        entrySize = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
               headerSize == 108 || headerSize == 124) {
        width = static_cast<std::int32_t>(u32(d, h0 + 4));
        height = static_cast<std::int32_t>(u32(d, h0 + 8));
        bits = u16(d, h0 + 14);
        compression = u32(d, h0 + 16);
        colours = u32(d, h0 + 32);
        paletteAt = h0 + headerSize;
        if (compression == 3 || compression == 6) {
            const unsigned n = compression == 6 ? 4 : 3;
            // Masks follow a 40-byte header; larger headers hold them at the
            // same place.
            for (unsigned i = 0; i < n; ++i) masks[i] = u32(d, h0 + 40 + 4 * i);
            // Headers of this size hold an alpha mask of their own, whichever compression brought
            // us here.
            if (headerSize >= 56) masks[3] = u32(d, h0 + 52);
            if (headerSize == 40) paletteAt += 4 * n;
            haveMasks = true;
        } else if (compression != 0) {
            throw BmpError("compression " + std::to_string(compression) + " is not supported");
        }
    } else {
        throw BmpError("unknown header size " + std::to_string(headerSize));
    }
    const bool topDown = height < 0;
    // A negative height marks rows stored from the top down. In 64 bits even the lowest 32-bit
    // value can be negated.
    if (topDown) height = -height;
    if (width < 1 || height < 1 || width > Surface::kMaxSide || height > Surface::kMaxSide)
        throw BmpError("image size " + std::to_string(width) + " x " + std::to_string(height) +
                       " is out of range (1 to " + std::to_string(Surface::kMaxSide) + ")");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        throw BmpError("bit depth " + std::to_string(bits) + " is not supported");
    if (haveMasks && bits != 32)
        throw BmpError("bit fields need 32 bits per pixel, not " + std::to_string(bits));

    std::array<std::uint32_t, 256> palette{};
    // A pixel may index past a short palette; such entries stay opaque black.
    palette.fill(0xff000000u);
    if (bits <= 8) {
        const std::uint32_t most = 1u << bits;
        if (colours == 0) colours = most;
        if (colours > 256) throw BmpError("palette of " + std::to_string(colours) + " colours is too large");
        // Colours beyond what the depth can index are ignored: a 1-bit image reads two at most.
        const std::uint32_t n = std::min(colours, most);
        // Dividing the remaining bytes by the entry size checks the room without a product that
        // could overflow.
        if (paletteAt > d.size() || (d.size() - paletteAt) / entrySize < n)
            throw BmpError("the palette of " + std::to_string(n) + " colours at byte " +
                           std::to_string(paletteAt) + " runs past the end of the file");
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* e = d.data() + paletteAt + i * entrySize;
            // Entries are stored as blue, green, red.
            palette[i] = premultiply(e[2], e[1], e[0], 255);
        }
    }

    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32
    // * 4 = 16 bytes.
    const std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
    const std::uint64_t need = stride * std::uint64_t(height);
    if (pixelOffset < paletteAt && bits <= 8)
        throw BmpError("pixel data at byte " + std::to_string(pixelOffset) + " overlaps the palette");
    // The row loops below read without checks of their own and depend on this one.
    if (pixelOffset > d.size() || d.size() - pixelOffset < need)
        throw BmpError("truncated: the pixel data needs " + std::to_string(need) + " bytes from byte " +
                       std::to_string(pixelOffset) + ", the file has " + std::to_string(d.size()));

    const Field r = Field::of(masks[0], "red"), g = Field::of(masks[1], "green"),
                b = Field::of(masks[2], "blue"), a = Field::of(masks[3], "alpha");
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    Surface out(w, h);
    for (int y = 0; y < h; ++y) {
        // Rows normally start at the bottom: with h = 3, output row 0 comes from stored row 2.
        const std::uint8_t* src =
            d.data() + pixelOffset + stride * static_cast<std::uint64_t>(topDown ? y : h - 1 - y);
        std::uint32_t* dst = out.row(y);
        switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
                for (int x = 0; x < w; ++x) dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                // An even x takes the high half of the byte, an odd x the low half.
                for (int x = 0; x < w; ++x) dst[x] = palette[(src[x >> 1] >> (x & 1 ? 0 : 4)) & 15];
                break;
            case 8:
                for (int x = 0; x < w; ++x) dst[x] = palette[src[x]];
                break;
            case 24:
                for (int x = 0; x < w; ++x)
                    dst[x] = premultiply(src[3 * x + 2], src[3 * x + 1], src[3 * x], 255);
                break;
            case 32:
                for (int x = 0; x < w; ++x) {
                    const std::uint8_t* q = src + 4 * x;
                    const std::uint32_t p = q[0] | (q[1] << 8) | (q[2] << 16) | (std::uint32_t(q[3]) << 24);
                    dst[x] = premultiply(r.get(p), g.get(p), b.get(p), a.mask ? a.get(p) : 255);
                }
                break;
        }
    }
    // The pixels were written directly to memory, which cairo has to be told before it uses the
    // surface again.
    out.markDirty();
    if (key) out.makeTransparent(*key);
    return out;
}

}  // namespace

Surface decodeBmp(Bytes data, const std::string& name, std::optional<Color> key) {
    try {
        return decode(data, key);
    } catch (const BmpError& e) {
        throw Error("Could not load image " + name + ": BMP " + e.what);
    }
}

}  // namespace Sys::Gfx
