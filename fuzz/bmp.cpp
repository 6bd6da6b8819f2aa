// Our BMP decoder: any input either decodes to a surface inside the size
// cap or fails in the decoder's own words.
#include "sys/gfx/Image.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Sys::Gfx;
    const bool keyed = size > 0 && (data[size - 1] & 1);
    try {
        const Surface s = decodeBmp({data, size}, "fuzz.bmp",
                                    keyed ? std::optional<Color>(Color{255, 0, 255, 255}) : std::nullopt);
        if (s.width() < 1 || s.height() < 1 || s.width() > Surface::kMaxSide ||
            s.height() > Surface::kMaxSide)
            std::abort();
        unsigned sum = 0;
        for (int y = 0; y < s.height(); ++y) sum += s.pixel(s.width() - 1, y);
        // Premultiplied: no channel above alpha.
        const std::uint32_t p = s.pixel(0, 0);
        if (((p >> 16) & 0xff) > (p >> 24) || ((p >> 8) & 0xff) > (p >> 24) || (p & 0xff) > (p >> 24))
            std::abort();
        (void)sum;
    } catch (const Error& e) {
        if (std::string(e.what()).rfind("Could not load image fuzz.bmp: BMP ", 0) != 0) std::abort();
    }
    return 0;
}
