#pragma once
// Apple MacPaint pictures: bare, behind a MacBinary header, or behind a
// MacBinary header blanked to zeros. Always 576 x 720 pels, rows packed with
// PackBits, 1 bits black (the reader inverts every byte on its way in).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::uint32_t kMacPaintWidthBytes = 72;
inline constexpr std::uint32_t kMacPaintLines = 720;

std::unique_ptr<Reader> make_macpaint_reader();
// Sure for a MacBinary header of a MacPaint document; weak for a bare
// MacPaint file (or one whose MacBinary header was blanked).
Certainty sniff_macpaint(std::span<const std::uint8_t> head);
// WriteContext::variant 1 puts a MacBinary header in front of the picture.
std::unique_ptr<Writer> make_macpaint_writer();

// True when the first 128 bytes of a file pass the MacBinary tests the
// reader makes: version byte at most 1 (signed), name and file type starting
// with a character from "A" to "z", no resource fork.
bool looks_like_macbinary(std::span<const std::uint8_t> header);

}  // namespace veldra::formats
