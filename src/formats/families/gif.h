#pragma once
// GIF reader: the first image of the file. Colour is kept as bit planes:
// each picture row of b bits per pel becomes b page lines, bit 0 first, and
// the colour table is reported as EGA palette values and as colours.

#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kGifHeaderLength = 13;

std::unique_ptr<Reader> make_gif_reader();
Certainty sniff_gif(std::span<const std::uint8_t> head);

}  // namespace veldra::formats
