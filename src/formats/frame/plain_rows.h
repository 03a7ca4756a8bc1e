#pragma once
// Formats whose header gives the picture size and whose body is the picture
// lines as stored, one bit per pel, most significant bit leftmost (PIG, EFS,
// RAS, FONTASY, ART, CA). Each gives a rule that reads its header; the rest
// is this one reader. A body shorter than the picture keeps what came.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

// Reads the picture size from the header; anything but complete refuses it.
using HeaderRule = ReadResult (*)(std::span<const std::uint8_t> header, PictureSize& size);

// A header shorter than `header_length` is refused before the rule runs.
std::unique_ptr<Reader> make_plain_rows_reader(HeaderRule rule, std::size_t header_length);

}  // namespace veldra::formats
