#pragma once
// Pictures without a bitmap body of their own kind: Lotus PIC graphs and
// AutoCAD slides, drawn as lines through the context's drawing surface,
// and PostScript files of scanner graphics, whose hexadecimal image data is
// read as rows.

#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kLotusHeaderLength = 17;
inline constexpr std::size_t kSlideHeaderLength = 31;
inline constexpr std::size_t kPostScriptHeaderLength = 2;

std::unique_ptr<Reader> make_lotus_reader();
std::unique_ptr<Reader> make_slide_reader();
std::unique_ptr<Reader> make_postscript_reader();
Certainty sniff_lotus(std::span<const std::uint8_t> head);
Certainty sniff_slide(std::span<const std::uint8_t> head);
Certainty sniff_postscript(std::span<const std::uint8_t> head);
// The page a slide is drawn onto: as wide and as high as its header says
// its dots go, never smaller than `usual` (nor wider than 8,192 pels or
// higher than 8,192 lines).
PictureSize slide_drawing_page(std::span<const std::uint8_t> file, PictureSize usual);

// Where a Lotus point (X from 0 to 3199, Y from 0 to 2310 growing upwards)
// lands in the placement window.
core::PagePoint lotus_point(const ReadSettings& settings, std::uint16_t x, std::uint16_t y);

}  // namespace veldra::formats
