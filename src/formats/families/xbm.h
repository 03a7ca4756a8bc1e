#pragma once
// X Window System bitmaps (XBM): C source text, as pbmtoxbm, ImageMagick and
// the X bitmap editor write it:
//   #define NAME_width W
//   #define NAME_height H
//   static char NAME_bits[] = { 0x.., 0x.., ... };
// Each line of the picture is ceil(W / 8) values of eight pels, the first
// pel in the least significant bit, a set bit black. The older X10 form
// declares the array "short" and holds sixteen pels a value.

#include <cstdint>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

// Sure: the text starts with "#define" and names a "_width". Binary
// signatures cannot start that way, but the test runs after all of them.
Certainty sniff_xbm(std::span<const std::uint8_t> head);

std::unique_ptr<Reader> make_xbm_reader();

}  // namespace veldra::formats
