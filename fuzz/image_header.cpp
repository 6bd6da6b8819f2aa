// The image header reader: any input either gives a size inside the caps,
// the size the decoder then gives when it decodes, or fails in our words.
#include "sys/gfx/Image.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Sys::Gfx;
    ImageInfo info;
    try {
        info = imageInfo({data, size}, "fuzz.img");
    } catch (const Error& e) {
        if (std::string(e.what()).rfind("Could not load image fuzz.img: ", 0) != 0) std::abort();
        return 0;
    }
    if (info.width < 1 || info.height < 1 || info.width > Surface::kMaxSide ||
        info.height > Surface::kMaxSide)
        std::abort();
    try {
        const Surface s = decodeImage({data, size}, "fuzz.img");
        if (s.width() != info.width || s.height() != info.height) std::abort();
    } catch (const Error&) {
    }
    return 0;
}
