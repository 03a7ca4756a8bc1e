#pragma once
// Amiga IFF interleaved bitmaps (FORM ILBM): the size, planes and colour map
// from the header chunks, and the BODY, stored or ByteRun1-packed.

#include <memory>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::size_t kIffHeaderLength = 48;

std::unique_ptr<Reader> make_iff_reader();
Certainty sniff_iff(std::span<const std::uint8_t> head);

}  // namespace veldra::formats
