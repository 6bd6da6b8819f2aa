#pragma once
// Picture files to surfaces and back. Every decoder takes the whole file as
// bytes and a name for its messages (a path or a resource name), checks
// each size against the bytes present and kMaxSide before allocating, and
// throws Error "Could not load image <name>: <problem>" on bad input.
#include "sys/gfx/Surface.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Sys::Gfx {

using Bytes = std::span<const std::uint8_t>;

// PNG in any colour type and bit depth (16-bit samples keep their high
// byte); gamma chunks are not applied.
Surface decodePng(Bytes data, const std::string& name);
// JPEG, baseline or progressive, grey, RGB or CMYK.
Surface decodeJpeg(Bytes data, const std::string& name);
// Windows bitmap: 1, 4, 8 (palette), 24 and 32 bits, uncompressed or with
// bit fields, bottom-up or top-down. 32-bit pixels keep their fourth byte
// as alpha only when the header gives an alpha mask, as Windows reads them.
// Pixels of the key colour, when given, become transparent.
Surface decodeBmp(Bytes data, const std::string& name, std::optional<Color> key = std::nullopt);
// Width and height from the header alone (PNG, JPEG or BMP), checked as
// the decoders check them; the pixels are not read.
struct ImageInfo {
    int width = 0, height = 0;
};
ImageInfo imageInfo(Bytes data, const std::string& name);
// Chooses the decoder by the file's signature.
Surface decodeImage(Bytes data, const std::string& name, std::optional<Color> bmpKey = std::nullopt);

// 8-bit RGBA PNG of the surface (alpha straightened).
std::vector<std::uint8_t> encodePng(const Surface& s);

}  // namespace Sys::Gfx
