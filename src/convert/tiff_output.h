#pragma once
// TIFF files written with libtiff: uncompressed, PackBits, CCITT Group 3
// (one-dimensional, with end-of-line codes) and Group 4.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/frame/bitmap.h"

namespace veldra::convert {

std::optional<std::vector<std::uint8_t>> encode_tiff(const formats::Bitmap& bitmap, const std::string& compression,
                                                     std::string& error);

}  // namespace veldra::convert
