#pragma once
// The PNG coding under the host pictures. The native build has it from
// libpng; the web page has no libpng and codes PNG through the browser's own
// image decoder and encoder (src/platform/web/images/), so the two builds
// give the same pels while the bytes of a written file may differ.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host_images.h"

namespace veldra::platform {

// Any PNG to grey levels: Rec. 601 luma of the colours, transparency over
// white, the resolution of its pHYs chunk. Empty with a message when the
// file is damaged or too large; with ShortData::KeepRows a file cut short
// gives the lines that arrived, where the coder can tell them.
std::optional<GreyImage> decode_png(std::span<const std::uint8_t> bytes, std::string& error, ShortData short_data);

// The kinds of picture the program writes as PNG.
enum class PngKind {
  OneBitGrey,  // rows of bits, most significant leftmost, a set bit white
  Palette,     // one colour index a pel
  Rgb,         // three bytes a pel
};
// `fill_row(y, row)` puts line y into `row` in the kind's own layout. Empty
// when the coder fails.
using PngRowFill = std::function<void(int y, std::vector<std::uint8_t>& row)>;
std::vector<std::uint8_t> encode_png(int width, int height, PngKind kind, const std::vector<PaletteColour>* palette,
                                     const PngRowFill& fill_row, double dpi = 0);

}  // namespace veldra::platform
