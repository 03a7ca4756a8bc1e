#pragma once
// CompuServe RLE pictures: ESC "G" "H" (256 x 192 pels) or ESC "G" "M"
// (128 x 96), then runs of alternating colour, one byte each (the byte less
// 0x20 is the run length), until ESC "G" "N" or a control byte.

#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kRleHeaderLength = 3;

std::unique_ptr<Reader> make_rle_reader();
Certainty sniff_rle(std::span<const std::uint8_t> head);

}  // namespace veldra::formats
