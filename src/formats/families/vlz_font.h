#pragma once
// The program's own font files (VLZ): the VDX header with the font type,
// then the font data, loaded into a font slot through the context's drawing
// surface.

#include <cstddef>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

// The ten-byte header of a font file: "VDX", version, type 0x20, length.
inline constexpr std::size_t kVlzFontHeaderLength = 10;
// The most font data a slot takes: a height byte and 256 glyphs of 14 rows.
inline constexpr std::size_t kMaxFontData = 1 + 256 * 14;

// Loads into slot settings.variant (1 to 4).
std::unique_ptr<Reader> make_vlz_font_reader();
// A VELDRA font file: "VDX" and the font type.
Certainty sniff_vlz_font(std::span<const std::uint8_t> head);

}  // namespace veldra::formats
