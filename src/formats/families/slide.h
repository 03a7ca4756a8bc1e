#pragma once
// AutoCAD slides, drawn as lines through the context's drawing surface.

#include <cstddef>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kSlideHeaderLength = 31;

std::unique_ptr<Reader> make_slide_reader();
Certainty sniff_slide(std::span<const std::uint8_t> head);

// The page a slide is drawn onto: as wide and as high as its header says
// its dots go, never smaller than `usual` (nor wider than 8,192 pels or
// higher than 8,192 lines).
PictureSize slide_drawing_page(std::span<const std::uint8_t> file, PictureSize usual);

}  // namespace veldra::formats
