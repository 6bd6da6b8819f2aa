// Our JPEG decoder over libjpeg: any input either decodes to a surface
// inside the size cap or fails in the decoder's own words.
#include "sys/gfx/Image.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Sys::Gfx;
    try {
        const Surface s = decodeJpeg({data, size}, "fuzz.jpg");
        if (s.width() < 1 || s.height() < 1 || s.width() > Surface::kMaxSide ||
            s.height() > Surface::kMaxSide)
            std::abort();
        unsigned sum = 0;
        for (int y = 0; y < s.height(); ++y) sum += s.pixel(s.width() - 1, y);
        (void)sum;
    } catch (const Error& e) {
        if (std::string(e.what()).rfind("Could not load image fuzz.jpg: ", 0) != 0) std::abort();
    }
    return 0;
}
